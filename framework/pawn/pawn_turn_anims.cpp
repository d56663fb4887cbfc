// The framework pawn's post-tick special timer and its turn-on-the-spot
// animations: a looping turn on channel 3 (increasing yaw) or 2 (decreasing
// yaw) for turns under a quarter, a medium or big turn on channel 0 for
// larger ones, the unused channel faded out.
#include "framework/pawn/pawns.h"

#include "engine/actor/actor_events.h"
#include "engine/mesh/skeletal_mesh.h"
#include "framework/tarsis.h"

#include <cmath>

namespace
{
// |TurnRemaining| at or below this is no turn.
constexpr s32 kTurnDeadZone = 5;
// Smaller turns loop the turn-in-place animation.
constexpr s32 kSmallTurnLimit = 8192;
// Smaller large turns play the medium animation, others the big one.
constexpr s32 kMediumTurnLimit = 20000;
// Yaw units a second beyond which the pawn is turning.
constexpr float kTurningYawSpeed = 1000.0f;
constexpr float kTurnFadeSeconds = 0.15f;
constexpr float kQuarterTurnUnits = 16384.0f;
constexpr u8 kTurnPhysSwimming = 3;
constexpr s32 kIncreasingYawChannel = 3;
constexpr s32 kDecreasingYawChannel = 2;

s32 SignedYaw(s32 Yaw)
{
    return s16(Yaw);
}
} // namespace

void AEPawn::PostTick(float DeltaTime)
{
    APawn::PostTick(DeltaTime);
    const float Rate = SpecialRateA + SpecialRateB;
    if (Rate == 0.0f)
    {
        SpecialTimer = 0.0f;
        return;
    }
    SpecialTimer += Rate * DeltaTime;
    if (SpecialTimer <= 0.0f) return;
    struct
    {
        float Timer;
    } Parms{SpecialTimer};
    RaiseTarsisEvent(this, TARSIS_SpecialTick, &Parms);
}

void AEPawn::UpdateTurnAnims()
{
    if (!CanStartMoving() || !MeshInstance) return;
    USkeletalMeshInstance* Instance = BoundSkeletalInstance();
    if (!Instance) return;
    if (!(EPawnTickFlags & EPAWNTICK_LeanUpdated) && !(RuntimeFlags & RF_PawnSmoothRotation)) UpdateLean(0);
    const float FrameDelta = LevelInfo->GetFrameDeltaTime();
    const float Step = FrameDelta / kTurnFadeSeconds;
    auto Fade = [&](s32 Channel) { FadeOutAnimChannels(Channel, Channel + 1, Step); };

    const s32 Remaining = std::abs(TurnRemaining);
    const bool bTurningInPlace =
        !(EPawnFlags & (EPAWN_SuppressTurnAnims | EPAWN_AlertLevelLocked)) && !(EPawnFlags2 & EPAWN2_Busy) &&
        (PhysicsMode == PHYS_Walking || PhysicsMode == kTurnPhysSwimming) && Velocity == kZeroVector &&
        !(RuntimeFlags & RF_PawnSmoothRotation) && Remaining > kTurnDeadZone;
    if (!bTurningInPlace)
    {
        Fade(kIncreasingYawChannel);
        Fade(kDecreasingYawChannel);
    }
    else
    {
        Rotation.Yaw = SignedYaw(Rotation.Yaw);
        PrevYaw = SignedYaw(PrevYaw);
        // Mended: a frame of no time turns nothing (no division by zero).
        const float YawSpeed =
            FrameDelta != 0.0f ? float(SignedYaw(Rotation.Yaw - PrevYaw)) / FrameDelta : 0.0f;
        auto Turn = [&](s32 Channel, bool bReversed, float TweenTime, s32 MediumPlace, s32 BigPlace)
        {
            if (Remaining < kSmallTurnLimit)
            {
                const FName Loop = AnimName(PANIM_TurnInPlace);
                PlayAnim(Channel, Loop, 1, bReversed, 0, 0, 1.0f, TweenTime);
                Instance->SetChannelSequence(Channel, Loop);
                Instance->StepChannelBlendAlpha(Channel, 1.0f, Step);
                Instance->SetChannelRateScale(Channel, std::fabs(YawSpeed) * GetAnimDuration(Loop) /
                                                           kQuarterTurnUnits);
                return;
            }
            const FName Playing = Instance->GetChannelSequence(0);
            if (Playing == AnimName(MediumPlace) || Playing == AnimName(BigPlace)) return;
            Fade(kIncreasingYawChannel);
            Fade(kDecreasingYawChannel);
            const FName Anim = AnimName(Remaining < kMediumTurnLimit ? MediumPlace : BigPlace);
            struct
            {
                s32 Speed;
            } Parms{0};
            if (Controller) RaiseNamedEvent(Controller, "GetTurnSpeed", &Parms);
            PlayAnim(0, Anim, 0, 0, 0, 0, float(Parms.Speed) * GetAnimDuration(Anim) / float(Remaining),
                     0.1f);
        };
        if (YawSpeed > kTurningYawSpeed)
            Turn(kIncreasingYawChannel, false, 0.0f, PANIM_TurnMedPos, PANIM_TurnBigPos);
        else
            Fade(kIncreasingYawChannel);
        if (YawSpeed < -kTurningYawSpeed)
            Turn(kDecreasingYawChannel, true, 0.1f, PANIM_TurnMedNeg, PANIM_TurnBigNeg);
        else
            Fade(kDecreasingYawChannel);
    }
    if (PrevYaw != SignedYaw(Rotation.Yaw)) PrevYaw = SignedYaw(Rotation.Yaw);
}
