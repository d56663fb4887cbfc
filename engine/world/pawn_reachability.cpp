// Reachability: whether a pawn has arrived, whether it can walk (or fly) to
// a point or an actor, where a falling pawn comes down, and whether a
// controller sees an actor. The walks are simulated with the level's real
// test moves, and every test puts the pawn back where it stood.
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/volumes.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kReachNavHeightMargin = 37.0f;
constexpr float kReachSlopeProbe = 6.0f;
constexpr float kReachSteepSlopeZ = 0.95f;
constexpr float kReachDefaultGoalRadius = 80.0f;
constexpr float kReachGoalRadiusMargin = 15.0f;
constexpr float kReachAnchorRadius = 36.0f;
constexpr float kReachAnchorDistanceSquared = 48.0f * 48.0f;
constexpr float kReachRangeLimitSquared = 2560000.0f; // 1600 units
constexpr float kReachMinStepLength = 128.0f;
constexpr float kReachLedgeStepLength = 35.0f;
constexpr float kReachWholeStepMinMove = 8.0f;
constexpr float kReachStepMinMove = 4.1f;
constexpr s32 kReachSteps = 100;
constexpr s32 kReachPawnFlagSteps = 40;
constexpr float kReachStepUp = 35.0f;
constexpr float kReachLedgeProbe = 37.0f;
constexpr float kReachDropMargin = 4.0f;
constexpr u32 kReachProbeFlags = TRACE_World;
constexpr u32 kReachDropFlags = TRACE_Blocking | TRACE_RespondingOnly | TRACE_SingleResult;
constexpr u32 kLineOfSightFlags = TRACE_WorldSight;
// Simulated seconds per step of PredictLanding; 36 such steps cover 3.6 seconds of falling.
constexpr float kLandingStep = 0.1f;
constexpr s32 kLandingSteps = 36;
constexpr float kLandingSpeedLimitSquared = 2500000.0f;
constexpr u32 kWaterVolume = 0x1;
// Actor flag bits of a push-through obstacle, word 3.
constexpr u32 kPushThroughExcluded = 0x200 | 0x1000 | 0x40000; // bits 9, 12 and 18
constexpr float kSightFarSquared = 64000000.0f;                // 8000 units
constexpr float kSightNearSquared = 4000000.0f;                // 2000 units
constexpr float kSightHeadShare = 0.8f;
// Squared ratio of target radius to distance, so the radius must be at least a hundredth of the
// distance.
constexpr float kSightMinAngleRatio = 0.0001f;

// The step results of the walk.
enum EReachStep : s32
{
    STEP_Stuck = 0,
    STEP_Moved = 1,
    STEP_Ledge = 2,
    // CheckReachability has no branch for this result, so it ends the walk without success.
    STEP_PushThrough = 3,
    STEP_Goal = 5,
};

bool InWaterVolume(const AActor* Actor)
{
    // An actor without a physics volume counts as dry.
    return Actor->PhysicsVolume && (Actor->PhysicsVolume->VolumeFlags & kWaterVolume);
}

// The test move of every reachability step: the pawn's own rotation, test
// only, pawns skipped. The record starts with defaults, so a move too small
// to sweep reports a free move.
void TestMove(APawn* Pawn, const FVector& Delta, FTraceHit& Hit)
{
    Hit = FTraceHit();
    Pawn->Level->MoveActor(Pawn, Delta, Pawn->Rotation, Hit, 1, 1);
}

// Placement without tests, for putting a test pawn back.
void PutBack(APawn* Pawn, const FVector& Location)
{
    Pawn->Level->SetActorLocation(Pawn, Location, 1, 1);
}

} // namespace

// Offset runs from the pawn to the point. The test is a cylinder around the pawn: first the
// horizontal radius, then a height limit that differs for up and down, and last some extra height
// on sloping ground. The kind of Goal widens these limits; a null Goal leaves the pawn's own.
s32 APawn::HasReachedPoint(const FVector& Offset, AActor* Goal)
{
    // The class's default data is no constructed pawn: read through its bytes.
    const UObject* Defaults = GetClass()->GetDefaultObject();
    const float H0 = Defaults ? appObjectField(Defaults, &AActor::CollisionHeight) : CollisionHeight;
    const float R = CollisionRadius, H = CollisionHeight;
    // Measured against the class's default height, so a pawn that is lower now may reach higher:
    // with a default of 78 and a present height of 50 the limit upward is 106 and downward 50.
    float UpLimit = 2.0f * H0 - H, DownLimit = H, Radius = R;
    if (Goal)
    {
        const float GoalHeight = Goal->CollisionHeight;
        if (Goal->KindFlags & KF_NavigationPoint)
        {
            // A navigation point only raises a limit, never lowers it. With both pawn heights at
            // 78, a point of height 80 gives 39 and changes nothing, while one of height 120 gives
            // 79 and takes over.
            UpLimit = std::max(UpLimit, GoalHeight - H + kReachNavHeightMargin);
            DownLimit = std::max(DownLimit, H + kReachNavHeightMargin - GoalHeight);
        }
        else if (Goal->KindFlags & KF_Pawn)
        {
            UpLimit = std::max(UpLimit, GoalHeight);
            DownLimit = std::max(DownLimit, GoalHeight);
            // Another pawn counts as reached from contact range. With both radii 34 and a
            // ContactRange of 100 this is 34 + 51 + 34 = 119. CanReachActor uses the same sum.
            Radius = R + std::min(1.5f * R, ContactRange) + Goal->CollisionRadius;
        }
        else
        {
            UpLimit += GoalHeight;
            DownLimit += GoalHeight;
            // A goal that blocks keeps the pawn's centre away by its own radius; one that does not
            // block can be walked into, so it adds nothing.
            if (Goal->CollisionFlags & CF_BlockActors) Radius += Goal->CollisionRadius;
        }
    }
    if (Offset.X * Offset.X + Offset.Y * Offset.Y > Radius * Radius) return 0;

    const float Dz = Offset.Z;
    const float Limit = Dz > 0.0f ? UpLimit : DownLimit;
    if (std::fabs(Dz) <= Limit) return 1;
    if (std::fabs(Dz) > 2.0f * Limit) return 0;

    // Between one and two limits the slope under the pawn decides.
    FTraceHit Hit;
    const FVector Below = Location - FVector{0.0f, 0.0f, kReachSlopeProbe, 0.0f};
    // TraceLine returns nonzero for a clear line. No floor then gives 0, which fails the slope
    // test below.
    const float N = Level->TraceLine(Hit, this, Below, Location, kReachProbeFlags, CylinderExtent())
                        ? 0.0f
                        : Hit.Normal.Z;
    // Flat ground has a normal of 1 and is refused here: only a walkable slope excuses the extra
    // height.
    if (!(N >= kWalkableFloorZ && N < kReachSteepSlopeZ)) return 0;
    // Rise per unit of horizontal distance, from the floor normal: 0.8 gives the root of 1.5625 -
    // 1, which is 0.75.
    const float Tangent = std::sqrt(1.0f / (N * N) - 1.0f);
    // On that slope a pawn of radius 34 and default height 78 accepts a point up to 78 + 25.5 =
    // 103.5 below it.
    if (Dz < 0.0f && -Dz < H0 + R * Tangent) return 1;
    const float A = Goal ? Goal->CollisionRadius : kReachDefaultGoalRadius;
    if (R >= A) return 0;
    return Dz < H0 + (A + kReachGoalRadiusMargin - R) * Tangent;
}

// Runs the cheap refusals and shortcuts first and the simulated walk last, because the walk costs
// many test moves. The result is 0 for no, 1 from a shortcut, or else what CheckPointReachability
// returns.
s32 APawn::CanReachActor(AActor* Goal, s32 NoSightCheck, s32 NoAnchorShortcut, s32 FlyTest)
{
    if (!Goal) return 0;
    // A pawn close to the navigation point it is already anchored to needs no walk. The 48 units
    // are horizontal; height is left to CanReachCurrentNavPoint.
    if (!NoAnchorShortcut && (Goal->KindFlags & KF_NavigationPoint) &&
        CollisionRadius <= kReachAnchorRadius && CurrentNavPoint == Goal && CanReachCurrentNavPoint())
    {
        const float Dx = Goal->Location.X - Location.X, Dy = Goal->Location.Y - Location.Y;
        if (Dx * Dx + Dy * Dy < kReachAnchorDistanceSquared) return 1;
    }
    const float DistanceSquared = (Goal->Location - Location).SizeSquared();
    if (DistanceSquared > kReachRangeLimitSquared) return 0;
    if (IsNodeRejected(Goal)) return 0;
    // Applies to the fly test as well: a goal in water, or a pawn without PAWN_CanWalk, is refused
    // whatever FlyTest says.
    if (InWaterVolume(Goal) || !(PawnFlags & PAWN_CanWalk)) return 0;
    if (!NoSightCheck)
    {
        FTraceHit Hit;
        const FVector Eye = Location + FVector{0.0f, 0.0f, ViewHeight, 0.0f};
        // A blocked line still passes when the thing it hit is the goal itself.
        if (!Level->TraceLine(Hit, this, Goal->Location, Eye, kReachProbeFlags, kZeroVector) &&
            Hit.Actor != Goal)
            return 0;
    }
    if (Goal->KindFlags & KF_Pawn)
    {
        const float Reach =
            CollisionRadius + std::min(1.5f * CollisionRadius, ContactRange) + Goal->CollisionRadius;
        if (Reach * Reach >= DistanceSquared) return 1;
    }
    // Where the pawn would stand at the goal.
    FVector Dest = Goal->Location;
    const FVector Start = Location;
    if (Level->SetActorLocation(this, Dest, 1))
    {
        // The placement may have shifted the pawn, so the place it really took becomes the
        // destination. If it does not fit at all, the goal's own location stays. The pawn must be
        // back at Start before the walk begins.
        Dest = Location;
        PutBack(this, Start);
    }
    return CheckPointReachability(Dest, Goal, FlyTest);
}

// Walks the real pawn toward Dest in test moves until it arrives, gets stuck or runs out of steps.
// On success it returns ReachFlags with the walk or fly bit and possibly REACH_Drop added,
// otherwise 0. Each way out of the loop passes the restore of location and velocity at the end.
s32 APawn::CheckReachability(const FVector& Dest, AActor* Goal, s32 ReachFlags, s32 FlyTest)
{
    s32 Result = ReachFlags | (FlyTest ? REACH_FlyTest : REACH_Walk);
    const FVector StartLocation = Location;
    const FVector StartVelocity = Velocity;
    float StepLength = std::max(CollisionRadius, kReachMinStepLength);
    // The count is checked after a step, so 100 allows 101 steps. At the full length of 128 that
    // is 12928 units, well beyond the 1600 CanReachActor admits.
    s32 StepsLeft = IsPawnFlagSet() ? kReachPawnFlagSteps : kReachSteps;
    bool bSuccess = false;
    for (;;)
    {
        FVector Offset = Dest - Location;
        if (HasReachedPoint(Offset, Goal))
        {
            bSuccess = true;
            break;
        }
        // A walk steers horizontally only. The arrival test above has already used the full
        // offset, height included.
        if (!FlyTest) Offset.Z = 0.0f;
        FTraceHit Hit;
        FVector Delta = Offset;
        float MinMove = kReachWholeStepMinMove;
        // Limits a step to StepLength. The final, shorter step keeps its whole offset and the
        // larger minimum of 8 units.
        if (Offset.SizeSquared() >= StepLength * StepLength)
        {
            Delta = Offset.NormalOrZero() * StepLength;
            MinMove = kReachStepMinMove;
        }
        const s32 Step =
            FlyTest ? StepUpMoveTest(Delta, Hit, Goal, MinMove) : WalkStepTest(Delta, Hit, Goal, MinMove);

        bool bGoOn = false;
        if (Step == STEP_Moved)
        {
            // A drop: no floor under the middle of the pawn after this step.
            FTraceHit Drop;
            // Sweeps a box of half the pawn's size to 39 units below its feet. At height 78 the
            // centre goes down 78 and the box adds 39, which makes 117, or 78 + 39.
            const FVector Down{0.0f, 0.0f, CollisionHeight * 0.5f + kReachStepUp + kReachDropMargin, 0.0f};
            const FVector Extent{CollisionRadius * 0.5f, CollisionRadius * 0.5f, CollisionHeight * 0.5f,
                                 0.0f};
            if (Level->TraceLine(Drop, this, Location - Down, Location, kReachDropFlags, Extent))
                Result |= REACH_Drop;
            bGoOn = true;
        }
        else if (Step == STEP_Goal)
            bSuccess = true;
        else if (Step == STEP_Ledge && ZoneNumber != 0 && StepLength > kReachLedgeStepLength)
        {
            // A shorter step may find the way along the ledge.
            StepLength = kReachLedgeStepLength;
            bGoOn = true;
        }
        // Asked of the pawn at its simulated place, and it overrules even a goal touched in this
        // same step.
        if (IsNodeRejected(this))
        {
            bSuccess = false;
            bGoOn = false;
        }
        if (--StepsLeft < 0 || !bGoOn) break;
    }
    PutBack(this, StartLocation);
    Velocity = StartVelocity;
    return bSuccess ? Result : 0;
}

// Moves the pawn one step and leaves it where the step ended, so the caller's next step continues
// from there. A blocked move is retried over a step of 35 units; a free one must find a floor
// below. Height in InDelta is ignored, and touching Goal in a checked move ends the step at once.
s32 APawn::WalkStepTest(const FVector& InDelta, FTraceHit& Hit, AActor* Goal, float MinMove)
{
    const FVector Start = Location;
    FVector Delta{InDelta.X, InDelta.Y, 0.0f, 0.0f};
    const bool bGravityUp = PhysicsVolume && PhysicsVolume->Gravity.Z > 0.0f;
    const FVector Down{0.0f, 0.0f, bGravityUp ? 1.0f : -1.0f, 0.0f};
    const FVector StepDown = Down * kReachStepUp;

    TestMove(this, Delta, Hit);
    if (Goal && Hit.Actor == Goal) return STEP_Goal;
    if (Hit.Time < 1.0f)
    {
        const FVector FirstStop = Location;
        AActor* Blocker = Hit.Actor;
        if (Blocker && (Blocker->MotionFlags & MF_PushThrough) &&
            (Blocker->CollisionFlags & (CF_CollideActors | CF_BlockActors)) ==
                (CF_CollideActors | CF_BlockActors) &&
            !(Blocker->CollisionFlags & kPushThroughExcluded))
        {
            PutBack(this, FirstStop);
            return STEP_PushThrough;
        }
        // Up a step, on, and down again.
        Delta = Delta * (1.0f - Hit.Time);
        TestMove(this, -StepDown, Hit);
        TestMove(this, Delta, Hit);
        if (Goal && Hit.Actor == Goal) return STEP_Goal;
        // Undoes the rise. Landing on ground too steep to stand on cancels the whole detour and
        // returns the pawn to where it was first stopped.
        TestMove(this, StepDown, Hit);
        if (Hit.Time < 1.0f && Hit.Normal.Z < kWalkableFloorZ)
        {
            PutBack(this, FirstStop);
            return STEP_Stuck;
        }
    }
    else if (PhysicsMode != PHYS_RootMotion)
    {
        // A floor within reach ahead, or a ledge.
        const FVector BeforeProbe = Location;
        // Reaches 2 units further than a step. When it finds a floor the pawn stays lowered onto
        // it, which lets the walk follow ground that falls away.
        TestMove(this, Down * kReachLedgeProbe, Hit);
        if (Hit.Time == 1.0f || Hit.Normal.Z < kWalkableFloorZ)
        {
            // Undoes only the probe. The forward move stays, so after a ledge the walk continues
            // from its far end.
            PutBack(this, BeforeProbe);
            return STEP_Ledge;
        }
        if (Goal && Hit.Actor == Goal) return STEP_Goal;
    }
    // Measured from the start of the step and in all three axes, so height gained on a step counts
    // too.
    return (Location - Start).SizeSquared() < MinMove * MinMove ? STEP_Stuck : STEP_Moved;
}

// Simulates a fall in steps of a tenth of a second and returns whether the pawn ended somewhere
// other than its start. Failure is expressed by putting the pawn back at Start, which makes the
// final comparison give 0. With KeepFinalLocation a successful landing leaves the pawn at the
// landing place.
s32 APawn::PredictLanding(const FVector& InVelocity, s32 KeepFinalLocation)
{
    const FVector Start = Location;
    FVector V = InVelocity;
    s32 Steps = 0;
    for (;;)
    {
        const FVector StepStart = Location;
        const FVector Gravity = PhysicsVolume ? PhysicsVolume->Gravity : kZeroVector;
        const FVector Flow = PhysicsVolume ? PhysicsVolume->FlowVelocity : kZeroVector;
        V = CalcVelocityStep(V, Gravity, kLandingStep);
        const FVector Move = (V + Flow) * kLandingStep;
        FTraceHit Hit;
        TestMove(this, Move, Hit);

        bool bLast = false;
        // Tested before the fall speed, so water ends the fall well at any downward speed.
        if (InWaterVolume(this))
            bLast = true;
        else if (V.Z < -SafeFallSpeed)
        {
            PutBack(this, Start);
            bLast = true;
        }
        else if (Hit.Time < 1.0f)
        {
            if (Hit.Normal.Z >= kWalkableFloorZ)
                bLast = true;
            else
            {
                // Along the wall, then along both walls where a second one stops it.
                const FVector OldNormal = Hit.Normal;
                // Removes the part of the move that goes into the wall and keeps the unused share.
                // A move of (10, 0, -10) against a wall with normal (-1, 0, 0), stopped halfway,
                // slides by (0, 0, -5).
                FVector Slide = (Move - OldNormal * Move.Dot(OldNormal)) * (1.0f - Hit.Time);
                if (Slide.Dot(Move) >= 0.0f)
                {
                    TestMove(this, Slide, Hit);
                    if (Hit.Time < 1.0f)
                    {
                        // Must be read now: the next TestMove resets Hit, and the floor found by
                        // this slide would be lost.
                        if (Hit.Normal.Z >= kWalkableFloorZ) bLast = true;
                        SlideAlongWalls(Move.NormalOrZero(), Slide, Hit.Normal, OldNormal, Hit.Time);
                        TestMove(this, Slide, Hit);
                        if (Hit.Normal.Z >= kWalkableFloorZ) bLast = true;
                    }
                }
            }
            // After a collision the speed is what the pawn really covered: 20 units in this step
            // make 200 per second.
            V = (Location - StepStart) * (1.0f / kLandingStep);
        }
        Steps++;
        // Comes before the bLast test, so a landing on the 36th step still counts as none.
        if (ZoneNumber == 0 || Steps == kLandingSteps || V.SizeSquared() > kLandingSpeedLimitSquared)
        {
            PutBack(this, Start);
            break;
        }
        if (bLast) break;
    }
    if (AScout* Scout = AScout::CastObject(this))
        Scout->MaxLandingSpeed = std::max(Scout->MaxLandingSpeed, -V.Z);
    const FVector Final = Location;
    if (!KeepFinalLocation) PutBack(this, Start);
    return !(Final == Start);
}

// Tries the cheapest line first and adds more only where the distance justifies them. Without a
// pawn the controller itself is the viewer. The current enemy has its own branch, with no distance
// limit and no tests of its edges.
bool AController::LineOfSightTest(AActor* Target, s32 Quick)
{
    if (!Target) return false;
    AActor* Viewer = Pawn ? static_cast<AActor*>(Pawn) : this;
    FVector ViewPoint = Viewer->Location;
    if (Pawn) ViewPoint.Z += Pawn->ViewHeight;
    // A line that reaches no actor, or the target, sees it.
    auto Sees = [&](const FVector& End)
    {
        FTraceHit Hit;
        Level->TraceLine(Hit, Viewer, End, ViewPoint, kLineOfSightFlags, kZeroVector);
        return !Hit.Actor || Hit.Actor == Target;
    };

    if (Target == CurrentEnemy)
    {
        if (!Sees(Target->Location) &&
            !Sees(Target->Location + FVector{0.0f, 0.0f, CurrentEnemy->ViewHeight, 0.0f}))
            return false;
        // Both places are stored only on success, so after a failed test they still describe the
        // last sighting through this branch.
        ViewerSeenFrom = Viewer->Location;
        EnemySeenAt = Target->Location;
        return true;
    }
    if (Sees(Target->Location)) return true;

    const float DistanceSquared = (Target->Location - ViewPoint).SizeSquared();
    if (DistanceSquared > kSightFarSquared) return false;
    // Between 2000 and 8000 units only a player controller looking at a pawn goes on to the extra
    // lines.
    if (DistanceSquared > kSightNearSquared &&
        !((ControllerFlags & CTRL_Player) && (Target->KindFlags & KF_Pawn)))
        return false;

    auto Head = [&] {
        return Sees(Target->Location + FVector{0.0f, 0.0f, kSightHeadShare * Target->CollisionHeight, 0.0f});
    };
    auto Sides = [&]
    {
        const float R = Target->CollisionRadius;
        // A target too narrow for its distance is skipped: a radius of 34 passes up to 3400 units.
        if (R * R / DistanceSquared < kSightMinAngleRatio) return false;
        // The two corners that are neither the nearest nor the farthest from
        // the view point: the box's left and right edges as the viewer sees
        // them (the order of equal distances is the corners' own).
        FVector Corners[4];
        float Distances[4];
        s32 Order[4];
        for (s32 i = 0; i < 4; i++)
        {
            Corners[i] = Target->Location + FVector{(i & 1) ? R : -R, (i & 2) ? R : -R, 0.0f, 0.0f};
            Distances[i] = (Corners[i] - ViewPoint).SizeSquared();
            Order[i] = i;
        }
        // All corners have the same height, so horizontal distance alone sets the order. Seen
        // along X from the negative side, the order is 0, 2, 1, 3, and the middle two, 1 and 2,
        // lie diagonally across the box.
        std::stable_sort(Order, Order + 4, [&](s32 A, s32 B) { return Distances[A] < Distances[B]; });
        const s32 First = std::min(Order[1], Order[2]), Second = std::max(Order[1], Order[2]);
        return Sees(Corners[First]) || Sees(Corners[Second]);
    };
    // The full test tries the sides only if the head is hidden. The quick one does a single kind,
    // chosen by CTRL_SightToggle, which is not changed here.
    if (!Quick) return Head() || Sides();
    return (ControllerFlags & CTRL_SightToggle) ? Sides() : Head();
}
