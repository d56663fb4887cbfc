// The framework pawn's animation control: the default play rate, direct
// channel placement, a synchronised pair of sequences, aim modes, the bend
// away from a hit, the exit from physics mode 9, and the alert animation
// chosen by the direction of a stimulus. Natives 603 to 606, 608, 614 to 616.
#include "framework/gameplay/gameplay_objects.h"
#include "framework/pawn/pawns.h"

#include "engine/actor/actor_natives.h"
#include "engine/mesh/mesh_animation.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/runtime/viewport.h"
#include "engine/world/level.h"

#include "core/math/math_constants.h"

#include <cmath>

namespace
{
// A stimulus at most this far away is near.
constexpr float kAlertNearDistance = 10000.0f;

// A name looked up, not added: None when the table lacks the text.
FName FoundName(const char* Text)
{
    return FName::FromText(Text, 0);
}

// Unit length, or left as it is below the normalisation threshold.
FVector NormalOrUnchanged(const FVector& V)
{
    return V.SizeSquared() < kNormalThreshold ? V : V.NormalOrZero();
}

// The four direction records, near or far, in the order front, back,
// negative side, positive side.
void BuildAlertRecords(const AEPawn* Pawn, bool bNear, FAlertDirectionRecord (&Records)[4])
{
    // X and Y offsets per direction. Near records move 80 units along the direction they stand
    // for, far records 40 units the opposite way.
    const float Near[4][2] = {{80, 0}, {-80, 0}, {0, -80}, {0, 80}};
    const float Far[4][2] = {{-40, 0}, {40, 0}, {0, 40}, {0, -40}};
    // Yaw in Unreal's units, 65536 to the full turn: -16384 and 16384 are quarter turns either way
    // and 32768 is a half turn.
    const s32 Yaws[4] = {-16384, 16384, 32768, 0};
    // Each of the three name groups must lie in the name set as four neighbours in the same order
    // as the records, because i is simply added to the base.
    const s32 AnimBase = bNear ? PANIM_AlertNear : PANIM_AlertFar;
    for (s32 i = 0; i < 4; i++)
    {
        const float(&Offset)[2] = bNear ? Near[i] : Far[i];
        // Gives the bits 1, 2, 4 and 8, which together make the mask 15 that ChooseAlertAnim
        // passes.
        Records[i].Mask = u8(1 << i);
        Records[i].Offset = {Offset[0], Offset[1], 0.0f, 0.0f};
        Records[i].Turn = {0, Yaws[i], 0};
        Records[i].Anim = Pawn->AnimNameSet[AnimBase + i];
        Records[i].FollowUp = Pawn->AnimNameSet[PANIM_AlertFollowUp + i];
    }
}
} // namespace

// An instance can be shared between pawns through the class default, so it is pointed at this pawn
// before each use; otherwise it could work with another actor's data. Returns null without an
// instance or when it isn't skeletal.
USkeletalMeshInstance* AEPawn::BoundSkeletalInstance()
{
    if (!MeshInstance) return nullptr;
    MeshInstance->SetActor(this);
    return USkeletalMeshInstance::CastObject(MeshInstance);
}

void AEPawn::PlayAnim(s32 Channel, FName Sequence, s32 bLoop, s32 bReversed, s32 bKeepFrame, s32 bSyncToFrame,
                      float Rate, float TweenTime)
{
    // A rate of exactly 1.0 stands for the pawn's default, so callers can't ask for a plain 1.0
    // when the default differs. Other rates pass unchanged.
    if (Rate == 1.0f) Rate = DefaultAnimRate;
    AActor::PlayAnim(Channel, Sequence, bLoop, bReversed, bKeepFrame, bSyncToFrame, Rate, TweenTime);
}

// Writes the channel directly instead of going through PlayAnim, so there is no tween, and
// RateScale is used as given, without the default rate taking the place of 1.0.
void AEPawn::PlayChannelAnim(s32 Channel, FName Sequence, float Frame, float RateScale)
{
    USkeletalMeshInstance* Instance = BoundSkeletalInstance();
    if (!Instance) return;
    Instance->SetChannelSequence(Channel, Sequence);
    Instance->SetChannelFrame(Channel, Frame);
    Instance->SetChannelRateScale(Channel, RateScale);
}

void AEPawn::PlaySyncedPair(FName Sequence0, FName Sequence1, float Tween0, float Tween1, float Blend)
{
    USkeletalMeshInstance* Instance = BoundSkeletalInstance();
    if (!Instance) return;
    const float Length0 = GetAnimDuration(Sequence0);
    const float Length1 = GetAnimDuration(Sequence1);
    // The common duration lies between the two lengths according to Blend. Lengths of 2.0 and 1.0
    // with a blend of 0.5 give 1.5, and so rates of about 1.33 and 0.67; each sequence then lasts
    // 1.5 and they stay in step.
    const float Together = Length0 + (Length1 - Length0) * Blend;
    // Mended: two sequences without length (or a blend that cancels them)
    // leave no common time to divide by; both then play at their own rate.
    const float Rate0 = Together > 0.0f ? Length0 / Together : 1.0f;
    const float Rate1 = Together > 0.0f ? Length1 / Together : 1.0f;
    PlayAnim(0, Sequence0, 0, 0, 0, 0, Rate0, Tween0);
    PlayAnim(1, Sequence1, 0, 0, 0, 0, Rate1, Tween1);
    // Channel 1 is laid over channel 0 with this weight. Only the weight is clamped to 0 to 1; the
    // common duration above uses Blend as passed.
    Instance->SetChannelBlendAlpha(1, std::fmin(1.0f, std::fmax(0.0f, Blend)));
}

void AEPawn::SelectAimMode(u8 Which, const FVector& A, const FVector& B, float Angle0, float Angle1,
                           float Angle2, float Angle3)
{
    // While the local player has the lock flag set, a player pawn keeps its present aim mode.
    // SelectAimModeEx makes no such check.
    if ((KindFlags & KF_PlayerKind) && LocalPlayer && (LocalPlayer->PlayerFlags & PLAYER_AimModeLocked))
        return;
    USkeletalMeshInstance* Instance = USkeletalMeshInstance::CastObject(MeshInstance);
    if (!Instance || !Mesh) return;
    // Which is an index, not the mode itself: 0 selects mode 1 and 1 selects mode 3. Larger values
    // change nothing.
    const s32 Modes[2] = {1, 3};
    if (Which < 2) Instance->SetAimControl(Modes[Which], A, B, Angle0, Angle1, Angle2, Angle3);
}

void AEPawn::SelectAimModeEx(u8 Which, const FVector& A, const FVector& B, float Angle0, float Angle1,
                             float Angle2, float Angle3)
{
    USkeletalMeshInstance* Instance = USkeletalMeshInstance::CastObject(MeshInstance);
    if (!Instance || !Mesh) return;
    // The remaining modes, again by index: 0 to 3 select 6, 2, 4 and 5. Larger values are ignored.
    const s32 Modes[4] = {6, 2, 4, 5};
    if (Which < 4) Instance->SetAimControl(Modes[Which], A, B, Angle0, Angle1, Angle2, Angle3);
}

// The two parts are independent: a positive SpineAmount shifts two spine bones, a positive
// NeckAngle turns neck and head. Zero or a negative value skips its part and leaves those bones as
// they are.
void AEPawn::BendFromHit(const FVector& Direction, float SpineAmount, float NeckAngle, float BoneParamC,
                         float BoneParamA, float BoneParamB)
{
    USkeletalMeshInstance* Instance = BoundSkeletalInstance();
    if (!Instance || !Mesh) return;
    if (SpineAmount > 0.0f)
    {
        // The amount is split one third to two thirds, and the minus sign moves the bones against
        // Direction: an amount of 30 shifts the first by about 10 and the second by about 20.
        const struct
        {
            const char* Bone;
            float Factor;
        } Spine[2] = {{"B spine1", -0.3333f}, {"B spine2", -0.6666f}};
        for (const auto& Part : Spine)
        {
            const FName Bone = FoundName(Part.Bone);
            // Takes the bone listed just before this one as its parent. That relies on the
            // skeleton's bone order, so a mesh with other bones in between would get the wrong
            // frame.
            const FCoords Parent = Instance->GetBoneCoords(Instance->FindBoneIndex(Bone) - 1);
            const FVector Offset = Direction.TransformDirection(Parent) * SpineAmount * Part.Factor;
            Instance->SetBoneLocation(Bone, Offset, BoneParamA, BoneParamB, BoneParamC);
        }
    }
    if (NeckAngle > 0.0f)
    {
        const FName Neck = FoundName("B neck");
        const FCoords NeckFrame = Instance->GetBoneCoords(Instance->FindBoneIndex(Neck));
        // Up crossed with the hit direction gives a horizontal axis at right angles to the hit:
        // (1, 0, 0) yields (0, 1, 0). It is then expressed in the neck's frame, and the same axis
        // serves for the head.
        const FVector Axis = FVector{0.0f, 0.0f, 1.0f, 0.0f}.Cross(Direction).TransformDirection(NeckFrame);
        const FCoords& Identity = GMathConstants.IdentityCoords;
        const FRotator NeckTurn = Identity.RotateAboutAxis(Axis, DegreesToRadians(-NeckAngle)).ToRotator();
        Instance->SetBoneRotation(Neck, NeckTurn, 0, BoneParamA, BoneParamB, BoneParamC);
        // The head turns the other way by four fifths of the angle, making up for most of the
        // neck's turn: with 20 degrees the neck gets -20 and the head 16.
        const FRotator HeadTurn =
            Identity.RotateAboutAxis(Axis, DegreesToRadians(0.8f * NeckAngle)).ToRotator();
        Instance->SetBoneRotation(FoundName("B head"), HeadTurn, 0, BoneParamA, BoneParamB, BoneParamC);
    }
}

void AEPawn::ExitSpecialPhysics(FName Sequence)
{
    // Does nothing unless the pawn is in root motion physics and a real sequence is given, so a
    // repeated call after the switch to walking has no effect.
    if (!MeshInstance || Sequence == FName(NAME_None) || PhysicsMode != PHYS_RootMotion) return;
    if (!BoundSkeletalInstance()) return;
    // Loops on channel 0 without a tween. The rate 1.0 becomes the pawn's default rate in
    // PlayAnim.
    PlayAnim(0, Sequence, 1, 0, 0, 0, 1.0f, 0.0f);
    Level->SetActorLocation(this, Location);
    SetPhysics(PHYS_Walking, nullptr, FVector{0.0f, 0.0f, 1.0f, 0.0f}, 0);
}

// Returns the animation to play and leaves the rest in the pawn: FollowUpAnim, PlacementTarget and
// PlacementTargetRotation. A stimulus mostly to the side goes through the four direction records;
// a steep one, above or below, is handled apart.
FName AEPawn::ChooseAlertAnim(UObject* Other, const FVector& Direction)
{
    (void)Other;
    // Measured before normalising, so Direction has to be the full offset to the stimulus; a unit
    // vector would count as near at any distance.
    const bool bNear = Direction.Size() <= kAlertNearDistance;
    // For a far stimulus the wanted rotation is set to the present one, so the pawn isn't asked to
    // turn further.
    if (!bNear) DesiredRotation = Rotation;
    const FVector U = NormalOrUnchanged(Direction);
    // A Z of 0.9 is about 64 degrees above or below the horizon. Beyond that the horizontal part
    // is too small to tell a side by.
    if (std::fabs(U.Z) <= 0.9f)
    {
        const FVector Local = U.TransformDirection(GetLocalToWorldCoords());
        const FVector Flat = NormalOrUnchanged({Local.X, Local.Y, 0.0f, 0.0f});
        FAlertDirectionRecord Records[4];
        BuildAlertRecords(this, bNear, Records);
        s32 Chosen;
        // The larger horizontal component decides: (0.6, -0.3) gives 0, front, and (0.2, -0.7)
        // gives 2, the negative side. Equal components count as a side.
        if (std::fabs(Flat.X) > std::fabs(Flat.Y))
            Chosen = Flat.X > 0.0f ? 0 : 1;
        else
            Chosen = Flat.Y > 0.0f ? 3 : 2;
        const FAlertDirectionRecord* Others[3];
        for (s32 i = 0, n = 0; i < 4; i++)
            if (i != Chosen) Others[n++] = &Records[i];
        // Mask 15 matches every record, so the first one passed wins; putting the chosen record
        // first is what selects it.
        return ApplyAlertRecord(15, Records[Chosen], *Others[0], *Others[1], *Others[2]);
    }
    // The back entry of the follow-up group, used unless the mesh has one of the special sequences
    // looked up below.
    FollowUpAnim = AnimNameSet[PANIM_AlertFollowUp + 1];
    PlacementTarget = kZeroVector;
    // Within about 8 degrees of straight down, or steep and far. The steep remainder, near and
    // either upward or less exactly downward, is handled after this block.
    if (U.Z < -0.99f || !bNear)
    {
        Velocity.Z = 0.0f;
        PlacementTargetRotation = {0, -16384, 0};
        const FName Back = FoundName("XxxxNtAlBk0");
        if (HasSequence(Back)) FollowUpAnim = Back;
        const FName Down = FoundName("XxxxCrAlDn0");
        // The special sequence is returned only if the mesh has it; otherwise the name set's
        // default entry stands in.
        return HasSequence(Down) ? Down : AnimNameSet[PANIM_AlertDefault];
    }
    const FName Down = FoundName("XxxxNtAlDn0");
    if (HasSequence(Down)) FollowUpAnim = Down;
    PlacementTargetRotation = {0, 0, 0};
    return AnimNameSet[PANIM_AlertDefault];
}

// Takes the first of R1 to R3 that shares a bit with Mask. R4 is never tested: it is the answer
// when the others don't match.
FName AEPawn::ApplyAlertRecord(s32 Mask, const FAlertDirectionRecord& R1, const FAlertDirectionRecord& R2,
                               const FAlertDirectionRecord& R3, const FAlertDirectionRecord& R4)
{
    const FAlertDirectionRecord* Chosen = &R4;
    for (const FAlertDirectionRecord* R : {&R1, &R2, &R3})
        if (R->Mask & Mask)
        {
            Chosen = R;
            break;
        }
    FollowUpAnim = Chosen->FollowUp;
    PlacementTarget = Chosen->Offset;
    PlacementTargetRotation = Chosen->Turn;
    return Chosen->Anim;
}

s32 AEPawn::HasSequence(FName Sequence)
{
    if (!MeshInstance) return 0;
    // Bound to this pawn first, as in BoundSkeletalInstance, but without requiring a skeletal
    // instance.
    MeshInstance->SetActor(this);
    return MeshInstance->FindSequence(Sequence) != nullptr;
}

// The animation on channel 0 gives the permission: its sequence record must carry flag 0x2. A busy
// pawn, a missing weapon, a tween in progress or a sequence without a record refuses.
s32 AEPawn::CanUseWeaponNow()
{
    if ((EPawnFlags2 & EPAWN2_Busy) || !AEWeapon::CastObject(Weapon)) return 0;
    USkeletalMeshInstance* Instance = USkeletalMeshInstance::CastObject(MeshInstance);
    if (!Instance || Instance->IsChannelTweening(0)) return 0;
    const FName Sequence = Instance->GetChannelSequence(0);
    UMeshAnimation* Anim = Instance->FindAnimationForSequence(Sequence);
    const FMeshAnimSequence* Record = Anim ? Anim->FindSequenceByName(Sequence) : nullptr;
    return Record && (Record->SequenceFlag & 0x2);
}

u32 AEPawn::execExitSpecialPhysics(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FName Sequence = ReadParamOr<FName>(Stack, FName(NAME_None));
    FinishParms(Stack);
    ExitSpecialPhysics(Sequence);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPawn, ExitSpecialPhysics, 603)

u32 AEPawn::execPlayChannelAnim(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Channel = ReadParam<s32>(Stack);
    const FName Sequence = ReadParamOr<FName>(Stack, FName(NAME_None));
    const float Frame = ReadParam<float>(Stack);
    const float RateScale = ReadParam<float>(Stack);
    FinishParms(Stack);
    if (MeshInstance) PlayChannelAnim(Channel, Sequence, Frame, RateScale);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPawn, PlayChannelAnim, 604)

u32 AEPawn::execUsesAnimationOf(FScriptFrame& Stack, void* Result)
{
    const FName Sequence = ReadParamOr<FName>(Stack, FName(NAME_None));
    FinishParms(Stack);
    bool bUses = false;
    if (USkeletalMeshInstance* Instance = BoundSkeletalInstance())
    {
        UMeshAnimation* Holder = Instance->FindAnimationForSequence(Sequence);
        // Compares the animation objects, not the sequences: true when channel 0 plays anything
        // from the object that holds Sequence.
        bUses = Holder && Instance->GetChannelAnimation(0) == Holder;
    }
    return WriteBool(Result, bUses);
}
IMPLEMENT_INDEX_NATIVE(AEPawn, UsesAnimationOf, 605)

u32 AEPawn::execPlaySyncedPair(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Both unused integers must still be read in their places, or the names and tweens after them
    // would be taken from the wrong arguments.
    ReadParam<s32>(Stack); // read, no effect
    const FName Sequence0 = ReadParamOr<FName>(Stack, FName(NAME_None));
    const float Tween0 = ReadParam<float>(Stack);
    ReadParam<s32>(Stack); // read, no effect
    const FName Sequence1 = ReadParamOr<FName>(Stack, FName(NAME_None));
    const float Tween1 = ReadParam<float>(Stack);
    const float Blend = ReadParam<float>(Stack);
    FinishParms(Stack);
    PlaySyncedPair(Sequence0, Sequence1, Tween0, Tween1, Blend);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPawn, PlaySyncedPair, 606)

u32 AEPawn::execChooseAlertAnim(FScriptFrame& Stack, void* Result)
{
    UObject* Other = ReadParam<UObject*>(Stack);
    alignas(16) u8 Local[16];
    const FVector& Direction = ReadStructRefAs<FVector>(Stack, Local);
    FinishParms(Stack);
    return WriteResult<FName>(Result, ChooseAlertAnim(Other, Direction));
}
IMPLEMENT_INDEX_NATIVE(AEPawn, ChooseAlertAnim, 608)

namespace
{
using FAimModeSelect = void (AEPawn::*)(u8, const FVector&, const FVector&, float, float, float, float);
// Natives 614 and 615: Which, A and B by reference, four angles, then the selection.
u32 SelectAimModeFromScript(AEPawn* Pawn, FScriptFrame& Stack, FAimModeSelect Select)
{
    // One reader serves both natives because the two methods share a signature. The member pointer
    // picks the method once all the parameters are read.
    const u8 Which = ReadParam<u8>(Stack);
    alignas(16) u8 LocalA[16];
    alignas(16) u8 LocalB[16];
    const FVector& A = ReadStructRefAs<FVector>(Stack, LocalA);
    const FVector& B = ReadStructRefAs<FVector>(Stack, LocalB);
    float Angles[4];
    for (float& Angle : Angles)
        Angle = ReadParam<float>(Stack);
    FinishParms(Stack);
    (Pawn->*Select)(Which, A, B, Angles[0], Angles[1], Angles[2], Angles[3]);
    return NR_NoValue;
}
} // namespace

u32 AEPawn::execSelectAimMode(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return SelectAimModeFromScript(this, Stack, &AEPawn::SelectAimMode);
}
IMPLEMENT_INDEX_NATIVE(AEPawn, SelectAimMode, 614)

u32 AEPawn::execSelectAimModeEx(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return SelectAimModeFromScript(this, Stack, &AEPawn::SelectAimModeEx);
}
IMPLEMENT_INDEX_NATIVE(AEPawn, SelectAimModeEx, 615)

u32 AEPawn::execBendFromHit(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    alignas(16) u8 Local[16];
    const FVector& Direction = ReadStructRefAs<FVector>(Stack, Local);
    const float SpineAmount = ReadParam<float>(Stack);
    const float NeckAngle = ReadParam<float>(Stack);
    // Script passes C before A and B. The reads keep that order, and BendFromHit hands the values
    // to the bones as A, B, C.
    const float BoneParamC = ReadParam<float>(Stack);
    const float BoneParamA = ReadParam<float>(Stack);
    const float BoneParamB = ReadParam<float>(Stack);
    FinishParms(Stack);
    BendFromHit(Direction, SpineAmount, NeckAngle, BoneParamC, BoneParamA, BoneParamB);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AEPawn, BendFromHit, 616)
