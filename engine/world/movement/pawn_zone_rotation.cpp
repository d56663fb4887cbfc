// The pawn's zone and volume update (the zone and volume events, the
// per-zone tick and audio lists, the controller's volume notification) and
// its rotation update (yaw and pitch toward the desired rotation, the
// controller's view in step, roll into turns).
#include "engine/actor/actor_events.h"
#include "engine/gameplay/info.h"
#include "engine/render/model.h"
#include "engine/world/controller.h"
#include "engine/world/movement/pawn_moves.h"

#include <cmath>

namespace
{

// Settles which zone and physics volume a pawn is in, raises the events for a change, and turns
// the pawn by limited steps. The zone is handled first, through steps shared with other actors,
// then the volume, whose stored pointer is replaced only after its events. The rotation update
// gathers yaw, pitch and roll in a local copy and gives the level one turning move, or none if
// nothing changed. Angles count 65536 to the full turn.
constexpr u32 kPawnStaticFlag = RF_TraceGroupSelect; // RuntimeFlags bit 15, the static flag
constexpr float kRollWalkSpeedSquared = 40000.0f;
constexpr float kRollMinAccelSquared = 10000.0f;
constexpr float kRollWalkFactor = 4096.0f;
constexpr float kRollOtherFactor = 28000.0f;
constexpr float kRollDecayRate = 8.0f;
constexpr float kRollBlendRate = 5.0f;

// A roll drifts back toward upright.
s32 DecayedRoll(s32 Roll, float DeltaTime)
{
    // Capped at 1 so that a long frame ends upright instead of swinging past it. With 0.05 s K is
    // 0.4, so a roll of 1000 becomes 600 and one of 60000 becomes 62214, each going the short way.
    const float K = std::fmin(DeltaTime * kRollDecayRate, 1.0f);
    if (Roll < 32768) return s32(float(Roll) * (1.0f - K));
    return s32(float(Roll) + float(65536 - Roll) * K);
}

} // namespace

void APawn::UpdateZoneAndVolume(s32 TestOnly, s32 ForceRefresh)
{
    if (IsBeingDeleted()) return;
    const FPointZone New = LocateActorZone(this, ForceRefresh);
    const bool bListed = !(RuntimeFlags & kPawnStaticFlag) && GZoneTickListsReady;

    // A forced refresh has just reset Zone to the level info and ZoneNumber to 0, so a pawn still
    // standing in zone 3 counts as moved here and is entered into that zone again.
    if (New.ZoneActor != Zone || New.Zone != ZoneNumber)
        MoveActorToZone(this, New, TestOnly);
    else
    {
        ZoneLeaf = New.Leaf;
        if (ZoneNumber == 0)
        {
            if (bListed && TickSlot == NO_TICK_LIST_SLOT) AddToLevelLists(0);
            Level->ZoneTickLists[0].RemoveAudioActor(this);
            Level->ZoneTickLists[0].AddAudioActor(this);
        }
    }

    const s32 bUseTouching = (CollisionFlags & CF_CollideActors) && !TestOnly && !ForceRefresh;
    APhysicsVolume* NewVolume =
        LevelInfo ? LevelInfo->FindPhysicsVolume(Location, this, bUseTouching) : nullptr;
    if (NewVolume == PhysicsVolume) return;
    // A test-only update raises no events but still stores the new volume below.
    if (!TestOnly)
    {
        // A pawn's first volume raises no volume events, but its controller hears of it.
        if (PhysicsVolume)
        {
            // The new volume hears before the old one, and PhysicsVolume still holds the old
            // volume while the handlers run. NewVolume may be null, which only this first event
            // has to skip.
            if (NewVolume) RaiseActorEvent(NewVolume, "PawnEnteredVolume", this);
            RaiseActorEvent(PhysicsVolume, "PawnLeavingVolume", this);
            RaiseActorEvent(this, "PhysicsVolumeChange", NewVolume);
        }
        if (Controller)
        {
            struct
            {
                APhysicsVolume* NewVolume;
                u32 Result; // not used
            } Parms{NewVolume, 0};
            RaiseNamedEvent(Controller, "NotifyPhysicsVolumeChange", &Parms);
        }
    }
    PhysicsVolume = NewVolume;
}

void APawn::UpdateRotation(const FVector& OldVelocity, float DeltaTime)
{
    FRotator NewRot = Rotation;
    const bool bFlat = PhysicsMode == PHYS_Walking || PhysicsMode == PHYS_RootMotion;
    MotionFlags &= ~u32(MF_FixedRotation);
    // The yaw rate also limits pitch, for pawn and controller alike: a rate of 20000 over 0.05 s
    // allows 1000 units on each axis.
    const s32 YawStep = s32(std::round(float(RotationRate.Yaw) * DeltaTime));
    if (Controller)
    {
        MotionFlags |= MF_RotateToDesired;
        if (DesiredRotation.Yaw != NewRot.Yaw)
            NewRot.Yaw = StepRotationAxis(NewRot.Yaw, DesiredRotation.Yaw, YawStep);
        // A falling pawn is stepped back to level pitch, while a walking or root-motion pawn keeps
        // the pitch it has, because the step below leaves flat modes out.
        if (bFlat || PhysicsMode == PHYS_Falling) DesiredRotation.Pitch = 0;
        if (!bFlat && DesiredRotation.Pitch != NewRot.Pitch)
            NewRot.Pitch = StepRotationAxis(NewRot.Pitch, DesiredRotation.Pitch, YawStep);
        if (Controller->MotionFlags & MF_RotateToDesired)
        {
            // Yaw is copied from the pawn, but pitch steps toward the controller's own desired
            // value, so the view can tilt while a walking pawn's pitch stays put.
            Controller->Rotation.Yaw = NewRot.Yaw;
            // Turned by this pawn's turn flags.
            Controller->Rotation.Pitch =
                StepRotationAxis(Controller->Rotation.Pitch, Controller->DesiredRotation.Pitch, YawStep);
        }
    }
    else
        MotionFlags &= ~u32(MF_RotateToDesired);

    if (RotationRate.Roll > 0)
    {
        if (PhysicsMode == PHYS_Walking && Velocity.SizeSquared() < kRollWalkSpeedSquared)
            NewRot.Roll = DecayedRoll(Rotation.Roll, DeltaTime);
        else
        {
            const FVector Moved = Velocity - OldVelocity;
            const FVector Accel{Moved.X / DeltaTime, Moved.Y / DeltaTime, Moved.Z / DeltaTime, 0.0f};
            if (Accel.SizeSquared() <= kRollMinAccelSquared)
                NewRot.Roll = DecayedRoll(Rotation.Roll, DeltaTime);
            else
            {
                const float F = PhysicsMode == PHYS_Walking ? kRollWalkFactor : kRollOtherFactor;
                // The right axis is taken with zero roll, so the present bank does not affect how
                // much of the acceleration counts as sideways.
                const FVector Right =
                    GMathConstants.IdentityCoords.DivideByRotator({NewRot.Pitch, NewRot.Yaw, 0}).YAxis;
                const float Side = Accel.Dot(Right);
                s32 Target;
                if (Side > 0.0f)
                {
                    // RotationRate.Roll serves as the largest bank angle, not a speed. Walking
                    // with Side 500 and AccelLimit 2000 gives 1024; Side -500 gives 64512, the
                    // same bank the other way. A limit of 800 would cut these to 800 and 64736.
                    Target = s32(Side * F / AccelLimit);
                    if (Target > RotationRate.Roll) Target = RotationRate.Roll;
                }
                else
                {
                    Target = s32(Side * F / AccelLimit + 65536.0f);
                    if (Target < 65536 - RotationRate.Roll) Target = 65536 - RotationRate.Roll;
                }
                // The current roll on the same side of the half turn as the target.
                Rotation.Roll &= 0xFFFF;
                // Without this shift the blend would pass through upside down. For target 64512
                // and roll 300, the roll becomes 65836, and a K of 0.5 gives 65174, where the
                // unshifted values would give 32406.
                if (Target > 32768 && Rotation.Roll < 32768)
                    Rotation.Roll += 65536;
                else if (Target <= 32768 && Rotation.Roll > 32768)
                    Rotation.Roll -= 65536;
                const float K = std::fmin(DeltaTime * kRollBlendRate, 1.0f);
                NewRot.Roll = s32(float(Target) * K + float(Rotation.Roll) * (1.0f - K));
            }
        }
    }
    else
        NewRot.Roll = 0;

    if (NewRot == Rotation) return;
    FTraceHit Hit;
    Level->MoveActor(this, kZeroVector, NewRot, Hit);
}
