// The base actor's physics: the mode switch and dispatch, falling in
// sub-steps under the volume's gravity, projectile flight with bounces,
// animation root motion, rotation toward a desired rotation or at a fixed
// rate, landing and wall events, the step-up-and-slide move, the smooth move
// of script and the floor check that picks the base. Every move goes through
// the level's swept move.
#include "core/math/math_constants.h"
#include "engine/actor/actor.h"
#include "engine/actor/actor_events.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

namespace
{
// A longer frame is cut into sub-steps of at most this many seconds, so gravity and friction are
// integrated finely enough at low frame rates.
constexpr float kMaxFallingStep = 0.05f;
// Absorbs float rounding, so a remainder a hair over the maximum is taken as one step instead of
// being halved.
constexpr float kFallingStepSlack = 1e-6f;
// Caps the work of one frame: 8 steps of 0.05 s cover 0.4 s, and time beyond that is not
// simulated.
constexpr s32 kMaxFallingIterations = 8;
constexpr float kForcedWallNormalZ = 0.71f;
constexpr float kLandingPadLift = 80.0f;
constexpr float kStepHeight = 35.0f;
// A normal whose |Z| is under this counts as a vertical wall, about 4.6 degrees either side of
// upright.
constexpr float kWallNormalBand = 0.08f;
constexpr float kProjectileFriction = 0.2f;
// Floors tilted by less than about 18 degrees count as level when an actor is aligned to them.
constexpr float kFlatFloorZ = 0.95f;
constexpr float kFloorCheckDepth = 8.0f;
constexpr u32 kFloorCheckFlags = TRACE_Blocking | TRACE_RespondingOnly;
constexpr u32 kVolumeWater = 0x1;
constexpr u32 kVolumeLandingPad = 0x10;
constexpr u32 kControllerDestinationBits = CTRL_DestOptionA | CTRL_DestOptionB | CTRL_DestOptionC;

// The physics steps' moves: the level's swept move with no options.
s32 MoveBy(AActor* Actor, const FVector& Delta, const FRotator& NewRotation, FTraceHit& Hit)
{
    return Actor->Level->MoveActor(Actor, Delta, NewRotation, Hit, 0, 0, 0, 0);
}

void RaiseHitWall(AActor* Actor, const FVector& HitNormal, AActor* Wall)
{
    // The event receives this block as untyped memory, so the members and their order must match
    // the parameters of HitWall.
    struct
    {
        FVector HitNormal;
        AActor* Wall;
    } Parms{HitNormal, Wall};
    RaiseNamedEvent(Actor, "HitWall", &Parms);
}

FVector ZoneVelocityOf(const APhysicsVolume* Volume)
{
    return Volume ? Volume->FlowVelocity : kZeroVector;
}

FVector ForwardOf(const FRotator& Rotation)
{
    return GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis;
}

// The submerged fraction of the actor's height in Volume's brush: a trace
// down the actor's axis from its top to its bottom meets the surface at the
// hit time; no hit means wholly inside.
float SubmergedFraction(AActor* Actor, APhysicsVolume* Volume, bool& bHit)
{
    bHit = false;
    if (!Volume->Brush) return 1.0f;
    const FVector Half{0, 0, Actor->CollisionHeight, 0};
    FTraceHit Hit;
    // The end point comes first and the start second, so Hit.Time is the part of the height above
    // the surface. A hit at 0.25 leaves 0.75 submerged.
    if (Volume->Brush->CheckLine(Hit, Volume, Actor->Location - Half, Actor->Location + Half, kZeroVector, 0,
                                 0) != 0)
        return 1.0f;
    bHit = true;
    return 1.0f - Hit.Time;
}
} // namespace

// Releases the root lock of the old mode, stores the new mode, then finds a base for the modes
// that rest on something. Other modes leave Base as it is here. Asking for the current mode
// returns at once, so it cannot be used to refresh the base or to zero the velocity.
void AActor::SetPhysics(u8 NewMode, AActor* NewBase, const FVector& FloorNormal, s32 SkipFloorCheck)
{
    if (NewMode == PhysicsMode) return;
    if (NewMode == PHYS_Last && (KindFlags & KF_Pawn))
        if (AController* Controller = static_cast<APawn*>(this)->Controller)
            Controller->ControllerFlags &= ~kControllerDestinationBits;
    const bool Skeletal = Mesh && Mesh->IsA(USkeletalMesh::StaticClass());
    // Must run while PhysicsMode still holds the old mode, because that is what tells whether a
    // root lock has to be released.
    if (PhysicsMode == PHYS_RootMotion && Skeletal)
    {
        auto* Instance = static_cast<USkeletalMeshInstance*>(Mesh->GetInstanceForActor(this));
        Instance->LockRootMotion(0, Instance->RootLockParam);
    }
    PhysicsMode = NewMode;
    if (NewMode == PHYS_None || NewMode == PHYS_Walking || NewMode == 4 || NewMode == PHYS_RootMotion)
    {
        // A base handed in by the caller saves the floor trace. Without one the floor is probed,
        // unless the caller asked to skip that, in which case the old base stays.
        if (NewBase)
        {
            if (NewBase != Base) SetBase(NewBase, FloorNormal, 1, 0);
        }
        else if (!SkipFloorCheck)
            UpdateBaseFromFloor();
        if (NewMode == PHYS_RootMotion && Skeletal)
        {
            // The lock keeps the option the last lock was given (script locks
            // with its own option before it switches to root motion).
            auto* Instance = static_cast<USkeletalMeshInstance*>(Mesh->GetInstanceForActor(this));
            Instance->LockRootMotion(1, Instance->RootLockParam);
        }
    }
    if (NewMode == PHYS_None || NewMode == 4)
    {
        // These modes do not move by velocity, so leftover speed must not come back when a later
        // switch starts moving the actor again.
        Velocity = kZeroVector;
        Acceleration = kZeroVector;
    }
}

void AActor::PerformPhysics(float DeltaTime)
{
    switch (PhysicsMode)
    {
    case PHYS_Falling:
        StepFallingPhysics(0, DeltaTime);
        break;
    case PHYS_Projectile:
        StepProjectilePhysics(0, DeltaTime);
        break;
    case PHYS_RootMotion:
        StepRootMotionPhysics(DeltaTime);
        break;
    default: // mode 8 and the pawn modes do nothing here
        break;
    }
    // Runs after every mode, including those that move nothing above, so rotation and pending
    // touches do not depend on the kind of movement.
    FinishPhysicsStep(DeltaTime);
}

void AActor::FinishPhysicsStep(float DeltaTime)
{
    // Rates are compared as 16-bit angles: 65536 is a whole turn and masks to 0, so it counts as
    // no rotation.
    const bool Spins =
        (RotationRate.Pitch & 0xFFFF) || (RotationRate.Yaw & 0xFFFF) || (RotationRate.Roll & 0xFFFF);
    if (Spins && !(MotionFlags & MF_Interpolating)) StepRotationPhysics(DeltaTime);

    // One pending touch is served per frame.
    if (AActor* Pending = PendingTouch)
    {
        RaiseActorEvent(Pending, "PostTouch", this);
        // Pending touches form a chain through the actors' own PendingTouch fields. The head is
        // unlinked here and the next link waits for the next frame; the link is read after the
        // event, so changes the handler made to it count.
        PendingTouch = Pending->PendingTouch;
        Pending->PendingTouch = nullptr;
    }
}

// Inside a water volume the friction is scaled by the submerged fraction. Otherwise the touched
// volumes are searched for the one whose surface cuts the actor highest, and its friction counts
// at half weight: a surface hit at time 0.75 gives 0.25 * 0.5, an eighth of the volume's friction.
float AActor::FluidFriction()
{
    APhysicsVolume* Volume = PhysicsVolume;
    if (Volume && (Volume->VolumeFlags & kVolumeWater))
    {
        bool bHit;
        return Volume->FluidFriction * SubmergedFraction(this, Volume, bHit);
    }
    APhysicsVolume* Best = nullptr;
    float BestTime = 1.0f;
    for (AActor* Other : Touching)
    {
        if (!Other || !Other->IsA(APhysicsVolume::StaticClass()) || !Other->Brush) continue;
        bool bHit;
        const float Time = 1.0f - SubmergedFraction(this, static_cast<APhysicsVolume*>(Other), bHit);
        // A volume without a surface hit reports a fraction of 1 but says nothing about a partial
        // dip, so bHit has to be tested too.
        if (bHit && Time < BestTime)
        {
            BestTime = Time;
            Best = static_cast<APhysicsVolume*>(Other);
        }
    }
    return Best ? Best->FluidFriction * (1.0f - BestTime) * 0.5f : 0.0f;
}

// Splits the last stretch evenly rather than leaving a sliver. 0.12 s becomes 0.05, 0.035 and
// 0.035, while 0.08 s becomes two steps of 0.04.
float NextFallingStep(float Remaining)
{
    if (Remaining <= kMaxFallingStep + kFallingStepSlack) return Remaining;
    return Remaining * 0.5f < kMaxFallingStep ? Remaining * 0.5f : kMaxFallingStep;
}

// Each sub-step moves by the mean velocity, resolves a hit as a forced wall event, a bounce, a
// landing or a slide, then derives the end velocity from the distance really covered. Iterations
// comes from the caller, so steps it has already spent count against the limit.
void AActor::StepFallingPhysics(s32 Iterations, float DeltaTime)
{
    // Zone 0 is treated as outside the world: the script is told and nothing moves.
    if (ZoneNumber == 0)
    {
        RaiseNamedEvent(this, "FellOutOfWorld");
        return;
    }
    // Event handlers and the switch to PHYS_None can change Acceleration during the loop, so the
    // value from the start is put back on landing and at the normal end.
    const FVector SavedAcceleration = Acceleration;
    float Remaining = DeltaTime;
    s32 Bounces = 0;
    while (Remaining > 0.0f && Iterations < kMaxFallingIterations)
    {
        Iterations++;
        const float Step = NextFallingStep(Remaining);
        Remaining -= Step;

        const FVector OldLocation = Location;
        FVector OldVelocity = Velocity;
        // Cleared before the move so that, if set afterwards, it means the actor was placed
        // somewhere during this step. The distance from OldLocation is then no measure of speed.
        MotionFlags &= ~u32(MF_PlacedDirectly);
        const FVector ZoneVelocity = ZoneVelocityOf(PhysicsVolume);
        // The buoyancy term over the mass is always 0, so gravity applies
        // whole (and a massless actor divides nothing).
        const FVector Gravity = PhysicsVolume ? PhysicsVolume->Gravity : kZeroVector;
        // Half the step's acceleration gives the mean velocity over the step. With gravity -10 and
        // a step of 0.05 from rest this is -0.25, and the doubling further down turns it into the
        // end velocity of -0.5.
        Velocity = OldVelocity * (1.0f - FluidFriction() * Step) + (Acceleration + Gravity) * (0.5f * Step);

        const FVector Move = (Velocity + ZoneVelocity) * Step;
        FTraceHit Hit;
        MoveBy(this, Move, Rotation, Hit);
        // The move can raise events that delete the actor, so nothing more may be done with it
        // here.
        if (IsBeingDeleted()) return;

        if (Hit.Time == 0.0f && (KindFlags & KF_StaticMeshHitWall) && Hit.Primitive &&
            Hit.Primitive->IsA(UStaticMesh::StaticClass()))
        {
            FVector Normal = Hit.Normal;
            // Only Z is raised, so the handler sees an upward-leaning surface, and the vector is
            // no longer of unit length. This case is tested before bouncing and landing, so
            // neither happens in such a step.
            if (Normal.Z < kForcedWallNormalZ) Normal.Z = kForcedWallNormalZ;
            RaiseHitWall(this, Normal, Hit.Actor);
        }
        else if (Hit.Time < 1.0f && (MotionFlags & MF_Bounce))
        {
            // Nothing here reflects the velocity: a bounce is whatever the HitWall handler makes
            // of Velocity. The handler may also stop the actor by setting PHYS_None, which the
            // next line respects.
            RaiseHitWall(this, Hit.Normal, Hit.Actor);
            if (PhysicsMode == PHYS_None) return;
            // The unused part of the step is handed back for the first two bounces, e.g. 0.03 s
            // for a step of 0.04 hit at 0.25. Later bounces lose it, so an actor caught in a
            // corner cannot keep refilling the frame.
            if (Bounces++ < 2) Remaining += Step * (1.0f - Hit.Time);
        }
        else if (Hit.Time < 1.0f)
        {
            if (Hit.Normal.Z >= kWalkableFloorZ)
            {
                // The speed of the part moved before the floor, when that
                // part is long enough to measure.
                if (!(MotionFlags & MF_PlacedDirectly) && Hit.Time > 0.1f && Step * Hit.Time > 0.003f)
                    Velocity = (Location - OldLocation) * (1.0f / (Step * Hit.Time));
                // Landing ends the frame's fall even if time remains, since the handler may have
                // chosen another mode.
                HandleLanded(Hit.Normal, Hit.Actor);
                Acceleration = SavedAcceleration;
                return;
            }
            RaiseHitWallEvent(Hit.Normal, Hit.Actor);
            // Copied because Hit is reused by the next move, while the slide and the crease test
            // still need the first normal.
            const FVector OldNormal = Hit.Normal;
            // Takes out the part of the move that goes into the wall and keeps the unused share. A
            // move of (10, 0, -4) against normal (-1, 0, 0) at time 0.5 leaves (0, 0, -2).
            FVector Adjusted = (Move - OldNormal * Move.Dot(OldNormal)) * (1.0f - Hit.Time);
            if (Adjusted.Dot(Move) >= 0.0f)
            {
                // Halving the upward part keeps a fast actor from climbing far up a steep slope by
                // sliding.
                if (Adjusted.Z > 0.0f) Adjusted = Adjusted * 0.5f;
                MoveBy(this, Adjusted, Rotation, Hit);
                if (Hit.Time < 1.0f)
                {
                    if (Hit.Normal.Z >= kWalkableFloorZ)
                    {
                        HandleLanded(Hit.Normal, Hit.Actor);
                        Acceleration = SavedAcceleration;
                        return;
                    }
                    RaiseHitWallEvent(Hit.Normal, Hit.Actor);
                    const FVector SecondNormal = Hit.Normal;
                    const FVector DesiredDir = Adjusted.NormalOrZero();
                    SlideAlongWalls(DesiredDir, Adjusted, SecondNormal, OldNormal, Hit.Time);
                    // Two upward-leaning surfaces that face each other, with no vertical slide
                    // left, form a trough the actor cannot fall out of. It counts as landed even
                    // though neither side is walkable; otherwise it would go on falling in place.
                    const bool Crease = OldNormal.Z > 0.0f && SecondNormal.Z > 0.0f && Adjusted.Z == 0.0f &&
                                        SecondNormal.Dot(OldNormal) < 0.0f;
                    MoveBy(this, Adjusted, Rotation, Hit);
                    if (Crease || Hit.Normal.Z >= kWalkableFloorZ)
                    {
                        HandleLanded(Hit.Normal, Hit.Actor);
                        Acceleration = SavedAcceleration;
                        return;
                    }
                }
            }
            const FVector Moved = (Location - OldLocation) * (1.0f / Step);
            // Puts the horizontal speed really achieved in place of the old one, so the doubling
            // below returns that same speed: in still air 2 * 3 - 3 is 3. Using the speed from
            // before the wall would push the result backwards. Z stays, so gravity is still
            // integrated.
            OldVelocity = {Moved.X, Moved.Y, OldVelocity.Z, 0.0f};
        }

        if (!(MotionFlags & (MF_Bounce | MF_PlacedDirectly)))
        {
            Velocity = (Location - OldLocation) * (1.0f / Step) - ZoneVelocity;
            // The move used the mean velocity; this gives the end velocity.
            if (Velocity.Z < OldVelocity.Z || OldVelocity.Z >= 0.0f) Velocity = Velocity * 2.0f - OldVelocity;
            const float Terminal = PhysicsVolume ? PhysicsVolume->TerminalSpeed : 0.0f;
            // The limit applies to the whole vector, so sideways speed is scaled down together
            // with the fall.
            if (PhysicsVolume && Velocity.SizeSquared() > Terminal * Terminal)
                Velocity = Velocity.NormalOrZero() * Terminal;
        }
    }
    Acceleration = SavedAcceleration;
}

// Moves by velocity without gravity. A hit raises HitWall and ends the frame unless the actor
// bounces, and speed is measured from the whole displacement at the end for actors that do not
// bounce.
void AActor::StepProjectilePhysics(s32 Iterations, float DeltaTime)
{
    if (ZoneNumber == 0)
    {
        Level->DestroyActor(this, 0);
        return;
    }
    const FVector Start = Location;
    MotionFlags &= ~u32(MF_PlacedDirectly);
    float Remaining = DeltaTime;
    s32 Bounces = 0;
    while (Remaining > 0.0f)
    {
        const bool InWater = PhysicsVolume && (PhysicsVolume->VolumeFlags & kVolumeWater);
        const float Friction = InWater ? PhysicsVolume->FluidFriction : 0.0f;
        Velocity = Velocity * (1.0f - Friction * kProjectileFriction * Remaining);
        Velocity = Velocity + Acceleration * Remaining;
        LimitVelocity();
        // Every re-step moves by the whole frame's time, not the time left:
        // kept, it is how the game's projectiles have always moved.
        FTraceHit Hit;
        MoveBy(this, Velocity * DeltaTime, Rotation, Hit);
        // The count matters only when the actor goes over to falling below, where it uses up part
        // of the sub-step limit.
        Iterations++;
        if (Hit.Time >= 1.0f || IsBeingDeleted() || (MotionFlags & MF_PlacedDirectly))
        {
            Remaining = 0.0f;
            continue;
        }
        RaiseHitWall(this, Hit.Normal, Hit.Actor);
        if (!(MotionFlags & MF_Bounce))
        {
            Remaining = 0.0f;
            continue;
        }
        // Two bounces keep the unused share, so 0.04 s hit halfway leaves 0.02. The third hit sets
        // zero, which bounds the loop.
        Remaining = Bounces < 2 ? Remaining * (1.0f - Hit.Time) : 0.0f;
        Bounces++;
        if (PhysicsMode == PHYS_Falling) StepFallingPhysics(Iterations, Remaining);
    }
    // A frame of no time measures no speed.
    if (!(MotionFlags & (MF_Bounce | MF_PlacedDirectly)) && DeltaTime > 0.0f)
        Velocity = (Location - Start) * (1.0f / DeltaTime);
}

// The animation's root displacement drives the move, and Velocity is a result of it rather than
// its cause. If something blocks the actor, the measured speed drops accordingly.
void AActor::StepRootMotionPhysics(float DeltaTime)
{
    USkeletalMeshInstance* Instance = nullptr;
    if (Mesh && Mesh->IsA(USkeletalMesh::StaticClass()))
    {
        UMeshInstance* Found = Mesh->GetInstanceForActor(this);
        if (Found && Found->IsA(USkeletalMeshInstance::StaticClass()))
            Instance = static_cast<USkeletalMeshInstance*>(Found);
    }
    // Without a skeletal instance there is no root to follow, so stale speed is cleared and the
    // actor stands still.
    if (!Instance)
    {
        Velocity = kZeroVector;
        Acceleration = kZeroVector;
        return;
    }
    const FVector Start = Location;
    const FVector Delta = Instance->GetRootLocationDelta();
    FRotator NewRotation = Rotation;
    // A lock with a non-zero option takes the root's turn along too.
    if (Instance->RootLockParam) NewRotation = NewRotation + Instance->GetRootRotationDelta();
    FTraceHit Hit;
    // Goes to the level directly because this move sets an option that MoveBy leaves at 0.
    Level->MoveActor(this, Delta, NewRotation, Hit, 0, 1, 0, 0);
    if (!(MotionFlags & MF_PlacedDirectly) && DeltaTime > 0.0f)
        Velocity = (Location - Start) * (1.0f / DeltaTime);
}

void AActor::StepRotationPhysics(float DeltaTime)
{
    const bool ToDesired = (MotionFlags & MF_RotateToDesired) != 0;
    if (!ToDesired && !(MotionFlags & MF_FixedRotation)) return;
    // Leaving early when already aligned means EndedRotation is raised on arrival and not again
    // every frame.
    if (ToDesired && Rotation == DesiredRotation) return;

    // The cast drops the fraction: a rate of 40 over 0.02 s gives 0.8, so the step is 0 and the
    // axis stays put this frame.
    const s32 StepPitch = s32(float(RotationRate.Pitch) * DeltaTime);
    const s32 StepYaw = s32(float(RotationRate.Yaw) * DeltaTime);
    const s32 StepRoll = s32(float(RotationRate.Roll) * DeltaTime);
    FRotator NewRotation = Rotation;
    if (StepYaw && !(ToDesired && Rotation.Yaw == DesiredRotation.Yaw))
        NewRotation.Yaw = StepRotationAxis(Rotation.Yaw, DesiredRotation.Yaw, StepYaw);
    if (StepPitch && !(ToDesired && Rotation.Pitch == DesiredRotation.Pitch))
        NewRotation.Pitch = StepRotationAxis(Rotation.Pitch, DesiredRotation.Pitch, StepPitch);
    if (StepRoll && !(ToDesired && Rotation.Roll == DesiredRotation.Roll))
        NewRotation.Roll = StepRotationAxis(Rotation.Roll, DesiredRotation.Roll, StepRoll);

    if (!(NewRotation == Rotation))
    {
        FTraceHit Hit;
        // A move of no distance lets the level apply the turn. Rotation may therefore differ from
        // NewRotation afterwards, which is why the arrival test below reads Rotation.
        MoveBy(this, kZeroVector, NewRotation, Hit);
    }
    if (ToDesired && Rotation == DesiredRotation) RaiseNamedEvent(this, "EndedRotation");
}

// Angles are 16-bit, 65536 to a turn. With only the fixed flag the axis spins on without end; with
// both flags it turns in the direction of the step's sign and stops at Desired; with only the
// desired flag it takes the short arc and the sign is ignored.
u16 AActor::StepRotationAxis(s32 Current, s32 Desired, s32 Step)
{
    const bool ToDesired = (MotionFlags & MF_RotateToDesired) != 0;
    const bool Fixed = (MotionFlags & MF_FixedRotation) != 0;
    const s32 From = Current & 0xFFFF;
    const s32 To = Desired & 0xFFFF;
    if (Step == 0 || (!Fixed && !ToDesired)) return u16(From);
    if (Fixed && !ToDesired) return u16((From + Step) & 0xFFFF);
    if (Fixed)
    {
        if (Step > 0)
        {
            // The distance going upward, across the wrap if needed. From 65000 to 500 it is 1036,
            // so a step of 2000 is cut to 1036 and lands exactly on 500.
            const s32 Forward = To >= From ? To - From : To - From + 65536;
            return u16((From + (Step < Forward ? Step : Forward)) & 0xFFFF);
        }
        // The mirror case with negative numbers: from 500 to 65000 gives -1036, and the larger of
        // two negative values is the shorter turn.
        const s32 Back = To - (From < To ? From + 65536 : From);
        return u16((From + (Step > Back ? Step : Back)) & 0xFFFF);
    }
    return StepAngleAlongShortArc(From, To, Step < 0 ? -Step : Step);
}

// Either launches the actor again from a landing pad, or raises Landed and puts it to rest on the
// floor. The falling step returns straight after this call.
void AActor::HandleLanded(const FVector& HitNormal, AActor* Floor)
{
    if (PhysicsVolume && (PhysicsVolume->VolumeFlags & kVolumeLandingPad) &&
        !(PhysicsVolume->FlowVelocity == kZeroVector))
    {
        // A pad sends the actor off with the flow velocity plus 80 upward. No Landed event is
        // raised and the mode is not changed, so a falling actor keeps falling with its new speed.
        Velocity = PhysicsVolume->FlowVelocity + FVector{0, 0, kLandingPadLift, 0};
        return;
    }
    struct
    {
        FVector HitNormal;
    } Parms{HitNormal};
    RaiseNamedEvent(this, "Landed", &Parms);
    // The Landed handler may have picked another mode or a new velocity, and only an actor still
    // falling is brought to rest.
    if (PhysicsMode == PHYS_Falling)
    {
        SetPhysics(PHYS_None, Floor, HitNormal, 0);
        Velocity = kZeroVector;
    }
    if ((RuntimeFlags & RF_AlignToFloor) && PhysicsMode == PHYS_None)
    {
        FTraceHit Hit;
        MoveBy(this, kZeroVector, FloorAlignedRotation(HitNormal, Rotation), Hit);
    }
}

// Keeps the yaw and finds the pitch and roll that lay the actor on the floor plane. Level floors
// and a near-zero normal, which has no usable direction, give an upright rotation.
FRotator AActor::FloorAlignedRotation(const FVector& FloorNormal, const FRotator& InRotation)
{
    const bool Tiny = std::fabs(FloorNormal.X) < 0.00001f && std::fabs(FloorNormal.Y) < 0.00001f &&
                      std::fabs(FloorNormal.Z) < 0.00001f;
    if (FloorNormal.Z >= kFlatFloorZ || Tiny) return {0, InRotation.Yaw, 0};
    FVector Forward = ForwardOf({0, InRotation.Yaw, InRotation.Roll});
    // Projecting the forward axis onto the floor plane gives the slope along the heading; the
    // cross product with the normal gives the sideways axis, whose pitch serves as the roll.
    Forward = (Forward - FloorNormal * Forward.Dot(FloorNormal)).NormalOrZero();
    return {Forward.ToRotator().Pitch, InRotation.Yaw, Forward.Cross(FloorNormal).ToRotator().Pitch};
}

void AActor::RaiseHitWallEvent(const FVector& HitNormal, AActor* Wall)
{
    // Running into a pawn is not reported as hitting a wall on this road.
    if (Wall && (Wall->KindFlags & KF_Pawn)) return;
    RaiseHitWall(this, HitNormal, Wall);
}

void AActor::RaiseHitWallEventUnfiltered(const FVector& HitNormal, AActor* Wall)
{
    RaiseHitWall(this, HitNormal, Wall);
}

// Hit must come in holding the block that stopped the caller's move, since its normal picks
// between stepping up and following a slope. On return it holds the result of the last move made
// here.
void AActor::MoveAndSlide(const FVector& GravityDir, const FVector& DesiredDir, const FVector& Delta,
                          FTraceHit& Hit, s32 StopAfterFirstBlock)
{
    const FVector StepDown = GravityDir * kStepHeight;
    if (std::fabs(Hit.Normal.Z) < kWallNormalBand)
    {
        MoveBy(this, -StepDown, Rotation, Hit);
        MoveBy(this, Delta, Rotation, Hit);
    }
    else
        MoveBy(this, Delta + FVector{0, 0, Delta.Size() * Hit.Normal.Z, 0}, Rotation, Hit);

    if (Hit.Time < 1.0f)
    {
        if (StopAfterFirstBlock) return;
        if (std::fabs(Hit.Normal.Z) < kWallNormalBand && Hit.Time * Delta.SizeSquared() > 144.0f)
        {
            MoveBy(this, StepDown, Rotation, Hit);
            MoveAndSlide(GravityDir, DesiredDir, Delta * (1.0f - Hit.Time), Hit, 0);
            return;
        }
        RaiseHitWallEvent(Hit.Normal, Hit.Actor);
        // The handler may have made the actor fall, and pressing it down to the floor would then
        // undo that.
        if (PhysicsMode == PHYS_Falling) return;
        FVector Normal = Hit.Normal;
        // With Z removed, the slide stays level for a horizontal Delta. A purely vertical normal
        // becomes zero and takes nothing away.
        Normal.Z = 0.0f;
        Normal = Normal.NormalOrZero();
        FVector Rest = (Delta - Normal * Delta.Dot(Normal)) * (1.0f - Hit.Time);
        if (Rest.Dot(DesiredDir) >= 0.0f)
        {
            MoveBy(this, Rest, Rotation, Hit);
            if (Hit.Time < 1.0f)
            {
                RaiseHitWallEvent(Hit.Normal, Hit.Actor);
                if (PhysicsMode == PHYS_Falling) return;
                SlideAlongWalls(DesiredDir, Rest, Hit.Normal, Normal, Hit.Time);
                MoveBy(this, Rest, Rotation, Hit);
            }
        }
    }
    // Gives back the height gained by stepping up. It also runs after the slope branch, where it
    // presses the actor down onto the floor.
    MoveBy(this, StepDown, Rotation, Hit);
}

// The return value is that of the first move; how far the slide got is not reported.
s32 AActor::MoveSmooth(const FVector& Delta)
{
    FTraceHit Hit;
    const s32 Moved = MoveBy(this, Delta, Rotation, Hit);
    if (Hit.Time >= 1.0f) return Moved;
    const FVector GravityDir{0, 0, PhysicsVolume && PhysicsVolume->Gravity.Z > 0.0f ? 1.0f : -1.0f, 0};
    const FVector DesiredDir = Delta.NormalOrZero();
    const float Along = GravityDir.Dot(DesiredDir);
    // Stepping up suits a near-vertical obstacle met while moving mostly across gravity. A level
    // move has Along 0 and qualifies, while one straight down has 1 and takes the plain slide.
    if (std::fabs(Hit.Normal.Z) < 0.2f && Along > -0.2f && Along < 0.5f)
    {
        MoveAndSlide(GravityDir, DesiredDir, Delta * (1.0f - Hit.Time), Hit, 0);
        return Moved;
    }
    const FVector Normal = Hit.Normal;
    FVector Rest = (Delta - Normal * Delta.Dot(Normal)) * (1.0f - Hit.Time);
    if (Rest.Dot(Delta) >= 0.0f)
    {
        MoveBy(this, Rest, Rotation, Hit);
        if (Hit.Time < 1.0f)
        {
            RaiseHitWallEventUnfiltered(Hit.Normal, Hit.Actor);
            SlideAlongWalls(DesiredDir, Rest, Hit.Normal, Normal, Hit.Time);
            MoveBy(this, Rest, Rotation, Hit);
        }
    }
    return Moved;
}

// Sweeps the actor's own collision size 8 units down and makes what it meets the base. The result
// is false only when the floor found has no collision response to this actor, and then the old
// base stays.
bool AActor::UpdateBaseFromFloor()
{
    const FVector Extent{CollisionRadius, CollisionRadius, CollisionHeight, 0};
    FTraceHit Hit;
    Level->TraceLine(Hit, this, Location - FVector{0, 0, kFloorCheckDepth, 0}, Location, kFloorCheckFlags,
                     Extent, nullptr, false);
    // Also covers finding nothing while having no base, so an unchanged situation does not run
    // SetBase again.
    if (Hit.Actor == Base) return true;
    if (Hit.Actor && GetCollisionResponseTo(Hit.Actor) == 0) return false;
    // Hit.Actor can be null here, which clears the base of an actor that no longer has a floor
    // below it.
    SetBase(Hit.Actor, Hit.Normal, 1, 0);
    return true;
}
