// The noises of played sounds and the movement classing of the player's
// sounds.
#include "framework/gameplay/sound_noise.h"

#include "framework/game_info.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"

#include "engine/mesh/mesh.h"
#include "engine/runtime/viewport.h"

namespace
{

// Animations that make no walking noise (the carry pair aside).
const char* const kQuietAnimTexts[] = {
    "carycralQk0", "carystaldn0", "fragstalbk0", "fragstalfd0", "fragstallt0", "fragstalrt0",
    "landstnmxx0", "TripStAlFd2", "CaryCrALQk0", "CaryStALQk0", "starstalbg0", "XxxxChAlLt0",
    "XxxxChAlRt0", "XxxxChalFd0", "XxxxStAlDn0", "XxxxCrAlDn0", "FallAsNmLt0", "FallAsNmRt0"};
constexpr s32 kQuietAnimCount = sizeof(kQuietAnimTexts) / sizeof(kQuietAnimTexts[0]);
// The two carry animations of the quiet table, noisy on pawns no player controls.
constexpr s32 kCarryCrouchIndex = 8;
// Both indexes count from 0 into kQuietAnimTexts. A text inserted or removed before them shifts
// the pair and has to be followed here.
constexpr s32 kCarryStandIndex = 9;

const char* const kRollAnimTexts[] = {"DiveRoll",      "DiveRollBg",  "DiveRollC",  "DodgeRollFd",
                                      "DodgeRollFdBg", "DodgeRollLt", "DodgeRollRt"};
// Climbing animations never make the walking noise.
const char* const kClimbAnimTexts[] = {"prsostaldd0", "laddstaleu0", "laddstalbu0", "ledgcralqk0",
                                       "ledgcralup0", "ledgstalqk0", "ledgstalup0"};

constexpr float kCarryNoiseRadius = 400.0f;
constexpr float kSlowSoundSpeed = 0.65f;

// The names are made once, on the first call, and keep the order of the texts, which is what lets
// the carry indexes be used on the returned array. Later calls cost only the check of the static.
const FName* QuietAnimNames()
{
    static FName Names[kQuietAnimCount];
    static const bool Made = []
    {
        for (s32 i = 0; i < kQuietAnimCount; i++)
            Names[i] = FName::FromText(kQuietAnimTexts[i]);
        return true;
    }();
    (void)Made;
    return Names;
}

// Whether Anim is one of the texts, each looked up as a name now; a text
// that is no name yet names no animation.
template <s32 Count> bool IsAnimOneOf(FName Anim, const char* const (&Texts)[Count])
{
    for (const char* Text : Texts)
    {
        const FName Name = FName::FromText(Text, 0);
        if (Name != FName(NAME_None) && Name == Anim) return true;
    }
    return false;
}

// Only leaves a mark; MakeSoundNoise turns it into a noise. The type bit is written both ways, so
// the type of an earlier mark cannot survive into this one.
void MarkNoise(AActor* Actor, float Radius, bool bTypeOne)
{
    Actor->MotionFlags |= MF_SoundNoisePending;
    Actor->SoundNoiseRadius = Radius;
    if (bTypeOne)
        Actor->MotionFlags |= MF_SoundNoiseTypeOne;
    else
        Actor->MotionFlags &= ~u32(MF_SoundNoiseTypeOne);
}

} // namespace

FNoiseRadii GetNoiseRadii(AEPawn* Pawn)
{
    // Starts at all zeros, which a broken chain returns. A walking player then makes no noise, as
    // 0 never exceeds twice a positive collision radius, while a roll is still marked, with radius
    // 0.
    FNoiseRadii Radii{};
    APlayerController* Controller = Pawn->LocalPlayer ? Pawn->LocalPlayer->Actor : nullptr;
    ALevelInfo* Info = Controller ? Controller->LevelInfo : nullptr;
    if (ATarsisGameInfo* Game = Info ? ATarsisGameInfo::CastObject(Info->Game) : nullptr)
        Radii = {Game->NoiseRadii[0], Game->NoiseRadii[1], Game->NoiseRadii[2], Game->NoiseRadii[3]};
    return Radii;
}

// The first match decides, in the order quiet, roll, special, ordinary movement. Beyond the
// returned class it updates the player's state texts and may mark a noise, so even a caller that
// wants only the class causes these effects.
s32 ClassifyMovementSound(AActor* Actor)
{
    AEPawn* Pawn = AEPawn::CastObject(Actor);
    if (!Pawn) return 2;
    const bool bPlayer = Pawn->Controller && APlayerController::CastObject(Pawn->Controller);
    // The player controller's state texts follow every classed sound.
    if (AEPlayerController* Player = AEPlayerController::CastObject(Pawn->Controller))
    {
        // The old text moves down before the new one is stored; swapped, both fields would hold
        // the current state.
        Player->PreviousStateText = Player->StateText;
        Player->StateText = *Player->UObject::GetStateName();
    }
    if (!Pawn->MeshInstance) return 2;
    const FName Anim = Pawn->MeshInstance->GetChannelSequence(0);

    // Besides the fixed table, four of the pawn's own animations are quiet. They are reached by
    // counting up from PANIM_AlertNear, so those four entries must stay adjacent.
    bool bQuiet = false;
    for (s32 i = 0; i < 4 && !bQuiet; i++)
        bQuiet = Anim == Pawn->AnimName(PANIM_AlertNear + i);
    const FName* Quiet = QuietAnimNames();
    for (s32 i = 0; i < kQuietAnimCount && !bQuiet; i++)
        bQuiet = Anim == Quiet[i];
    if (bQuiet)
    {
        // The one place where a pawn without a player controller is marked: the two carry
        // animations carry 400 units and are not of type one. For a player they are silent.
        if ((Anim == Quiet[kCarryCrouchIndex] || Anim == Quiet[kCarryStandIndex]) && !bPlayer)
            MarkNoise(Pawn, kCarryNoiseRadius, false);
        return 0;
    }
    if (Anim == Pawn->AnimName(PANIM_Roll) || IsAnimOneOf(Anim, kRollAnimTexts))
    {
        if (bPlayer) MarkNoise(Pawn, GetNoiseRadii(Pawn).RollNoise, true);
        return 1;
    }
    if (Anim == Pawn->AnimName(PANIM_Special))
    {
        if (bPlayer) MarkNoise(Pawn, GetNoiseRadii(Pawn).SpecialNoise, false);
        return 1;
    }
    if (bPlayer)
    {
        const FNoiseRadii Radii = GetNoiseRadii(Pawn);
        // The radius grows linearly with the move speed scale: with a minimum of 100, a maximum of
        // 500 and a scale of 0.5 it is 100 + 400 * 0.5 = 300. It is stored even if no noise is
        // marked, so the field counts only while the pending bit is set.
        Pawn->SoundNoiseRadius =
            Radii.WalkNoiseMin + (Radii.WalkNoiseMax - Radii.WalkNoiseMin) * Pawn->MoveSpeedScale;
        // A radius within twice the collision radius is dropped: a pawn of radius 24 needs more
        // than 48. At a scale of 0.65 or less the noise is of type one.
        if (Pawn->SoundNoiseRadius > 2.0f * Pawn->CollisionRadius && !IsAnimOneOf(Anim, kClimbAnimTexts))
            MarkNoise(Pawn, Pawn->SoundNoiseRadius, Pawn->MoveSpeedScale <= kSlowSoundSpeed);
    }
    // This tests SoundSpeedFactor, not the MoveSpeedScale used for the noise above, so class 4 and
    // a noise of type one need not coincide.
    return Pawn->SoundSpeedFactor <= kSlowSoundSpeed ? 4 : 3;
}

void MakeSoundNoise(AActor* Actor)
{
    // Cleared first, so that a mark left by a classing for its own sake is not turned into a noise
    // here. Only a mark set by the next call counts; its returned class is not needed.
    Actor->MotionFlags &= ~u32(MF_SoundNoisePending);
    ClassifyMovementSound(Actor);
    if (!(Actor->MotionFlags & MF_SoundNoisePending)) return;
    Actor->MakeNoise((Actor->MotionFlags & MF_SoundNoiseTypeOne) ? 1 : 10, Actor->Location,
                     Actor->SoundNoiseRadius, Actor->SoundNoiseRadius);
}

// The hooks are set with the framework's natives, before main, and stay set.
[[maybe_unused]] static const bool GSoundNoiseHooksInstalled = []
{
    GActorSoundHook = &MakeSoundNoise;
    GSoundClassHook = &ClassifyMovementSound;
    return true;
}();
