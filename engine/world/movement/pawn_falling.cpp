// Pawn falling and landing: sub-steps under the volume's gravity with a
// little air steering, sliding down walls and steep slopes, and the landing
// handler that raises the landing events, makes the pawn walk and spends
// the rest of the tick in the new mode.
#include "core/base/runtime_helpers.h"
#include "core/script/script.h"
#include "engine/actor/actor_events.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/mesh/static_mesh.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

namespace
{

// The count is handed on through LandOnFloor and StartNewPhysics, so a tick that changes mode
// keeps drawing on the same budget. Time still left when the budget runs out is dropped.
constexpr s32 kMaxFallingIterations = 8;
constexpr float kMinSteering = 0.05f;
constexpr float kSteeringBoostSpeed = 10.0f;
constexpr float kWallPushOff = 0.1f;
constexpr float kLandingProbeDepth = 8.0f;
constexpr float kLandingProbeHeightShare = 0.2f;
constexpr float kLandingProbeScale = 0.95f;
constexpr float kFreeSpotScale = 1.1f;
constexpr float kPawnLandingDamping = 0.25f;
constexpr u32 kSteeringTraceFlags = TRACE_WorldSight;
constexpr u32 kOverlapTraceFlags =
    TRACE_Movers | TRACE_Level | TRACE_ActorsB | TRACE_RespondingOnly | TRACE_ActorsC;
constexpr u32 kLandingProbeFlags = TRACE_Blocking | TRACE_SingleResult;

float HorizontalSize(const FVector& V)
{
    return std::sqrt(V.X * V.X + V.Y * V.Y);
}

} // namespace

void APawn::StepFallingPhysics(s32 Iterations, float DeltaTime)
{
    APhysicsVolume* Volume = PhysicsVolume;
    const FVector Gravity = Volume ? Volume->Gravity : kZeroVector;
    const FVector Flow = Volume ? Volume->FlowVelocity : kZeroVector;
    const FVector SavedAcceleration = Acceleration;
    // Steering is horizontal only, because gravity supplies the vertical part. The caller's
    // acceleration is put back after the loop if the pawn stays in the air.
    Acceleration.Z = 0.0f;
    float Steer = AirSteering;

    if (Steer > kMinSteering)
    {
        // No steering into something the pawn would reach this tick.
        FVector TestWalk = (Velocity + Acceleration.NormalOrZero() * (Steer * AccelLimit)) * DeltaTime;
        TestWalk.Z = 0.0f;
        FTraceHit Probe;
        Level->TraceLine(Probe, this, Location + TestWalk, Location, kSteeringTraceFlags, CylinderExtent());
        // With Steer at zero the limit below becomes 0, or 1 for a pawn at walking top speed or
        // above, so the pawn cannot press itself against the obstacle.
        if (Probe.Actor) Steer = 0.0f;
    }

    float Limit = AccelLimit * Steer;
    float Cap = 0.0f;
    const float HorizontalSpeed = HorizontalSize(Velocity);
    // A slow pawn gets extra steering. At speed 4 with a tick of 0.05 the limit grows by (10 - 4)
    // / 0.05 = 120, enough to close the gap to 10 within the tick.
    if (HorizontalSpeed < kSteeringBoostSpeed && Steer > 0.0f)
        Limit += (kSteeringBoostSpeed - HorizontalSpeed) / DeltaTime;
    else if (HorizontalSpeed >= WalkTopSpeed)
    {
        // Steering may turn a fast pawn but not speed it up.
        if (Steer <= kMinSteering)
            Limit = 1.0f;
        else
            Cap = HorizontalSpeed;
    }
    // Only shortens the vector, never lengthens it. A limit of 0 yields exactly the zero vector,
    // which the overlap test in the loop compares against.
    if (Acceleration.SizeSquared() > Limit * Limit) Acceleration = Acceleration.NormalOrZero() * Limit;

    while (DeltaTime > 0.0f && Iterations < kMaxFallingIterations)
    {
        Iterations++;
        const float Step = NextFallingStep(DeltaTime);
        DeltaTime -= Step;

        const FVector OldLocation = Location;
        // Cleared before the move so that, if set afterwards, it tells that the pawn was placed
        // somewhere and the distance covered says nothing about its speed.
        MotionFlags &= ~u32(MF_PlacedDirectly);
        FVector OldVelocity = Velocity;
        Velocity = CalcVelocityStep(OldVelocity, Acceleration + Gravity, Step);
        if (Cap != 0.0f)
        {
            const float Speed = HorizontalSize(Velocity);
            if (Speed > Cap)
            {
                // Scales X and Y alike, so the heading stays and the fall speed is untouched: with
                // a cap of 600 and a speed of 750 both are multiplied by 0.8.
                Velocity.X *= Cap / Speed;
                Velocity.Y *= Cap / Speed;
            }
        }

        const FVector Adjusted = (Velocity + Flow) * Step;
        FTraceHit Hit;
        Level->MoveActor(this, Adjusted, Rotation, Hit);
        // The move can end with the pawn deleted, so this check must come before anything else
        // uses it.
        if (IsBeingDeleted()) return;

        if (Hit.Time < 1.0f)
        {
            FVector N = Hit.Normal;
            bool bStartedInside = false;
            // A hit at time 0 can also be mere contact, so a zero-length trace at the current spot
            // decides whether the pawn really overlaps something.
            if (Hit.Time == 0.0f && Acceleration == kZeroVector)
            {
                FTraceHit Overlap;
                Level->TraceLine(Overlap, this, Location, Location, kOverlapTraceFlags, CylinderExtent());
                bStartedInside = Overlap.Time == 0.0f;
            }
            if (bStartedInside)
            {
                // Started inside something: landed and embedded.
                PawnFlags |= PAWN_Embedded;
                AActor* HitActor = Hit.Actor;
                UPrimitive* Primitive = Hit.Primitive;
                LandOnFloor(N, HitActor, 0.0f, Iterations);
                // Pushed out of the surface, along the normal that points away from it.
                if (Primitive && Primitive->IsA(UStaticMesh::StaticClass()) && !(N == kZeroVector) &&
                    !(RuntimeFlags & RF_AlignToFloor) && (PawnFlags & PAWN_CarriedWhenEmbedded))
                    Level->SetActorLocation(this, Location + N, 0, 1, 1);
                return;
            }
            if (N.Z >= kWalkableFloorZ)
            {
                // Gives back the unused part of the sub-step: with Step 0.05 and a hit at 0.6,
                // 0.02 returns to the time the next mode may spend.
                DeltaTime += Step * (1.0f - Hit.Time);
                // The speed of the part moved before the floor, when long enough to measure.
                if (!(MotionFlags & MF_PlacedDirectly) && Hit.Time > 0.1f && Hit.Time * Step > 0.003f)
                    Velocity = (Location - OldLocation) * (1.0f / (Step * Hit.Time));
                LandOnFloor(N, Hit.Actor, DeltaTime, Iterations);
                return;
            }

            // A wall or a steep slope: slide along it.
            RaiseHitWallEvent(N, Hit.Actor);
            const FVector OldNormal = N;
            // Removes the part of the move that runs into the surface and keeps the unspent share.
            // A move of (10, 0, -4) against normal (-1, 0, 0), hit at 0.5, leaves (0, 0, -2).
            FVector Delta = (Adjusted - N * Adjusted.Dot(N)) * (1.0f - Hit.Time);
            if (Delta.Dot(Adjusted) >= 0.0f)
            {
                // The small push along the normal keeps the slide from starting flush against the
                // wall.
                Delta = Delta + OldNormal * kWallPushOff;
                Level->MoveActor(this, Delta, Rotation, Hit);
                if (Hit.Time < 1.0f)
                {
                    N = Hit.Normal;
                    if (N.Z >= kWalkableFloorZ)
                    {
                        LandOnFloor(N, Hit.Actor, 0.0f, Iterations);
                        return;
                    }
                    RaiseHitWallEvent(N, Hit.Actor);
                    if (AActor* Other = Hit.Actor; Other && (Other->KindFlags & KF_Pawn))
                    {
                        // Pushes the pawn it slides against out of the way.
                        FTraceHit PushHit;
                        // One unit horizontally away from this pawn plus one unit up.
                        const FVector Push =
                            FVector{-N.X, -N.Y, 0.0f, 0.0f}.NormalOrZero() + FVector{0.0f, 0.0f, 1.0f, 0.0f};
                        Level->MoveActor(Other, Push, Other->Rotation, PushHit);
                    }
                    SlideAlongWalls(Adjusted.NormalOrZero(), Delta, N, OldNormal, Hit.Time);
                    // Two upward-facing slopes that lean toward each other, with no vertical move
                    // left, hold the pawn as a floor would. Normals (0.8, 0, 0.6) and (-0.8, 0,
                    // 0.6) have a dot product of -0.28 and qualify. Without this case the pawn
                    // would keep falling in place.
                    const bool bCrease =
                        OldNormal.Z > 0.0f && N.Z > 0.0f && Delta.Z == 0.0f && N.Dot(OldNormal) < 0.0f;
                    Level->MoveActor(this, Delta, Rotation, Hit);
                    if (bCrease || Hit.Normal.Z >= kWalkableFloorZ)
                    {
                        LandOnFloor(Hit.Normal, Hit.Actor, 0.0f, Iterations);
                        return;
                    }
                }
            }
            const FVector Moved = (Location - OldLocation) * (1.0f / Step);
            // The horizontal part becomes the speed really achieved, so without flow the
            // end-velocity formula below leaves it unchanged. Z keeps its old value because
            // gravity still has to be extrapolated.
            OldVelocity = {Moved.X, Moved.Y, OldVelocity.Z, 0.0f};
        }

        if (!(MotionFlags & MF_PlacedDirectly))
        {
            // The flow was added to the move, so it comes out again here; otherwise it would build
            // up in Velocity each sub-step. For a fall from rest averaging -19, the formula below
            // gives 2 * -19 - 0 = -38. It is skipped when a descent was slowed: -100 braked to -20
            // would turn into +60, a bounce.
            Velocity = (Location - OldLocation) * (1.0f / Step) - Flow;
            // The move used the mean velocity; this gives the end velocity.
            if (!(Velocity.Z >= OldVelocity.Z && OldVelocity.Z < 0.0f))
                Velocity = Velocity * 2.0f - OldVelocity;
            const float Terminal = Volume ? Volume->TerminalSpeed : 0.0f;
            if (Volume && Velocity.SizeSquared() > Terminal * Terminal)
                Velocity = Velocity.NormalOrZero() * Terminal;
        }
    }
    // Reached only when the loop ends in the air; the returns inside it leave the limited
    // acceleration in place.
    Acceleration = SavedAcceleration;
}

void APawn::HandleLanded(const FVector& HitNormal, AActor* Floor)
{
    // Passes no remaining time and a spent iteration budget, so this landing hands no further
    // movement to the new mode.
    LandOnFloor(HitNormal, Floor, 0.0f, kMaxFallingIterations);
}

// Confirms a floor below, raises the events, then switches mode and continues with RemainingTime.
// It may return without landing, so callers must not assume the pawn walks afterwards.
void APawn::LandOnFloor(const FVector& HitNormal, AActor* HitActor, float RemainingTime, s32 Iterations)
{
    const FVector Extent = CylinderExtent();
    FTraceHit Probe;
    // The probe reaches 8 units plus a fifth of CollisionHeight: 23.6 units for a height of 78.
    const FVector Below =
        Location - FVector{0.0f, 0.0f, kLandingProbeHeightShare * CollisionHeight + kLandingProbeDepth, 0.0f};
    // The narrower cylinder keeps a wall touching the pawn's side from passing as floor.
    Level->TraceLine(Probe, this, Below, Location, kLandingProbeFlags, Extent * kLandingProbeScale);
    if (Probe.Time == 1.0f)
    {
        // No floor under the slightly narrower cylinder: nudged to a free
        // spot instead, it falls on next tick.
        FVector Spot = Location;
        // A landing still goes ahead when no free spot is found or the spot found is the present
        // one.
        if (Level->AdjustSpotForExtent(Extent * kFreeSpotScale, Spot) && !(Spot == Location))
        {
            // Shifts by up to one unit either way; a random value of 0.75 adds 0.5. No event is
            // raised and the mode stays as it was.
            Spot.X += (appFrand() - 0.5f) * 2.0f;
            Spot.Y += (appFrand() - 0.5f) * 2.0f;
            Level->SetActorLocation(this, Spot);
            return;
        }
    }

    // Set before the events so that their handlers already see the new floor.
    FloorNormal = HitNormal;
    bool bNotified = false;
    if (Controller && appProbeDelivers(Controller, FName(NAME_NotifyLanded)))
    {
        // Serves as the script function's parameter frame, so field order matters; the handler's
        // answer comes back in Result.
        struct
        {
            FVector HitNormal;
            AActor* HitActor;
            u32 Result;
        } Parms{HitNormal, HitActor, 0};
        Controller->CallEvent(Controller->FindEventFunction(FName(NAME_NotifyLanded), 0), &Parms);
        bNotified = Parms.Result != 0;
    }
    // A nonzero answer from the controller suppresses the pawn's own Landed event.
    if (!bNotified)
    {
        struct
        {
            FVector HitNormal;
        } Parms{HitNormal};
        RaiseNamedEvent(this, "Landed", &Parms);
    }

    // Landing on another pawn keeps the mode and quarters the velocity, 400 to 100. Otherwise the
    // mode changes only if it is still falling, since a handler may already have chosen another.
    if (IsPawnFlagSet() && HitActor && (HitActor->KindFlags & KF_Pawn))
        Velocity = Velocity * kPawnLandingDamping;
    else if (PhysicsMode == PHYS_Falling)
        SetPhysics(Health > 0 ? PHYS_Walking : PHYS_None, HitActor, HitNormal, 0);
    // Keeps only the direction, at length one.
    if (PhysicsMode == PHYS_Walking) Acceleration = Acceleration.NormalOrZero();
    // Must stay last, as it runs whichever mode the events and the switch above left behind.
    StartNewPhysics(RemainingTime, Iterations);
}
