// The companion goals: the robot waits near its master out of its view,
// flies behind a target or to a place, appears next to a target, and takes
// its place at the master's hands, behind, in front of or above it, or dashes
// to its side. They steer directly (no route) with MoveAroundTarget, whose
// obstacle test turns the robot aside from a pawn in its way.
#include "framework/ai/ai_controller.h"
#include "framework/ai/goal_steps.h"
#include "framework/ai/goals.h"
#include "framework/ai/steering_events.h"
#include "framework/pawn/pawns.h"

#include "core/base/program_variant.h"

#include "engine/gameplay/info.h"
#include "engine/gameplay/mover.h"
#include "engine/gameplay/pawn.h"
#include "engine/mesh/skeletal_mesh.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

#include "core/math/math_constants.h"

namespace
{
enum ECompanionResult : s32
{
    CR_Running = 0,
    CR_Ended = 1,
    CR_Failed = 2,
};

const FVector kCompanionUp{0.0f, 0.0f, 1.0f, 0.0f};
constexpr u8 kCompanionPhysics = 3;
constexpr float kCompanionDefaultValue = 35.0f;
constexpr float kMoveToTargetDefaultValue = 10.0f;
// The obstacle probe reaches this far ahead; within it the point itself.
constexpr float kProbeReach = 200.0f;
constexpr u32 kProbeTraceFlags = TRACE_Pawns | TRACE_Level | TRACE_ActorsC;
constexpr u32 kSideTraceFlags = TRACE_Level | TRACE_ActorsC;
constexpr u32 kDeflectingCollision = 0x40000; // CollisionFlags bit of an actor the robot turns aside from
constexpr s32 kProbeSideAngle = 8192;
constexpr s32 kDeflectAngle = 25000;
constexpr float kCalmDistance = 100.0f;
constexpr u8 kCalmAlertLevel = 2;
// RobixWait: in front of the master when the robot's direction from it is
// more than this much against its facing.
constexpr float kInFrontDot = -0.3f;
constexpr float kWaitSpotFactor = 0.7f;
constexpr s32 kWaitSpotAngle = 7000;
constexpr float kWaitSideProbe = 75.0f;
// The positional spots.
constexpr float kSpotReach = 45.0f;
constexpr float kBehindHeight = 40.0f;
constexpr float kAboveHeight = 90.0f;
constexpr float kJumpReach = 100.0f;
constexpr float kJumpTime = 0.5f;
constexpr s32 kTeleportTilt = 8192;
constexpr float kTeleportRadii = 4.0f;

bool IsNeverFar(AEPawn* Pawn)
{
    return Pawn && (Pawn->PawnFlags & PAWN_NeverFar);
}

FVector FacingOf(const FRotator& Rotation)
{
    return GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis;
}

// The goal-start reset and the start-up the companion goals share: the next
// move measures its turn afresh, no fire request, no approach slowdown, the
// default value and move kind.
void StartCompanionGoal(AEAIController* AI, UEGoalMain* Goal, float DefaultValue)
{
    if (AI->AIPawn)
    {
        AI->AIPawn->TurnRemaining = 0;
        AI->AIPawn->TurnFlags &= ~EPAWNTURN_InProgress;
    }
    AI->AIFlags &= ~u32(AIF_FireSuppressed | AIF_Overshooting);
    if (Goal->GoalValue == 0.0f) Goal->GoalValue = DefaultValue;
    if (Goal->GoalWaitFlags == 0) Goal->GoalWaitFlags = Goal->GoalMoveFlags;
}

// The same start-up for the goals that follow a master.
void StartFollowingGoal(AEAIController* AI, UEGoalMain* Goal, float DefaultValue)
{
    StartCompanionGoal(AI, Goal, DefaultValue);
    AI->FollowedPawn = AEPawn::CastObject(Goal->GoalTarget);
}

// A flying robot (bNeverFar) is put into flight every call.
void KeepFlying(AEAIController* AI)
{
    if (IsNeverFar(AI->AIPawn)) AI->AIPawn->SetPhysics(kCompanionPhysics, nullptr, kCompanionUp, 0);
}

void TurnPawnToward(AEAIController* AI, const FRotator& Rotation)
{
    FRotateTowardsParms Parms{Rotation, AskTurnSpeed(AI), 0.0f, 0};
    RaiseTarsisEvent(AI->AIPawn, TARSIS_RotateTowardsRotator, &Parms);
}

// The probe point toward Point along Direction: Point itself within the
// probe's reach, else the reach along Direction flat, at Point's height.
FVector ProbePoint(const FVector& From, const FVector& Point, const FVector& Direction)
{
    if ((Point - From).Size() <= kProbeReach) return Point;
    FVector Probe = From + Direction * kProbeReach;
    Probe.Z = Point.Z;
    return Probe;
}

// The spots of the positional goals.
enum ECompanionSpot
{
    SPOT_Hands,
    SPOT_Behind,
    SPOT_InFront,
    SPOT_Above,
};

bool SpotOf(ECompanionSpot Kind, AEPawn* Master, FVector& Out)
{
    const FVector M = Master->Location;
    const FVector X = FacingOf(Master->Rotation);
    switch (Kind)
    {
    case SPOT_Hands:
    {
        // A master without a skeleton gives no spot; one without the bone
        // gives the zero frame's origin.
        if (!Master->GetSkeletalInstance()) return false;
        static const FName HandsBone = FName::FromText("TockAttachBone");
        FCoords Bone{};
        Master->GetBoneCoords(HandsBone, Bone, 0);
        Out = Bone.Origin;
        return true;
    }
    case SPOT_Behind:
        Out = M + FVector{0.0f, 0.0f, kBehindHeight, 0.0f} - X * kSpotReach;
        return true;
    case SPOT_InFront:
        Out = M + X * kSpotReach;
        return true;
    case SPOT_Above:
        Out = M + FVector{0.0f, 0.0f, kAboveHeight, 0.0f} - X * kSpotReach;
        return true;
    }
    return false;
}

// One tick of the positional goals 21-24.
s32 RunToSpot(AEAIController* AI, UEGoalMain* Goal, ECompanionSpot Kind)
{
    KeepFlying(AI);
    const bool bAlertFromGoal = Kind != SPOT_Hands;
    if (bAlertFromGoal && IsNeverFar(AI->AIPawn)) AI->AIPawn->AlertLevel = Goal->GoalMoveFlags;
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        StartFollowingGoal(AI, Goal, kCompanionDefaultValue);
        Goal->GoalFlags |= GOALF_Initialized;
    }
    if (!AI->FollowedPawn && bAlertFromGoal) AI->FollowedPawn = AEPawn::CastObject(Goal->GoalTarget);
    AEPawn* Master = AI->FollowedPawn;
    if (!Master || !AI->AIPawn || AEAIController::IsPawnDead(Master)) return CR_Failed;
    FVector Spot;
    if (!SpotOf(Kind, Master, Spot)) return CR_Failed;
    if ((AI->AIPawn->Location - Spot).Size() < Goal->GoalValue)
    {
        AI->MoveToDestination(Spot, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
        return CR_Ended;
    }
    TurnPawnToward(AI, (Spot - AI->AIPawn->Location).ToRotator());
    // The obstacle test runs while the robot must pass the master's body:
    // from behind to the hands or the front, from the front to behind or above.
    const bool bBehind = AI->IsBehindFollowedPawn();
    const bool bAvoid = (Kind == SPOT_Hands || Kind == SPOT_InFront) ? bBehind : !bBehind;
    if (AI->MoveAroundTarget(Spot, !bAvoid, 1, Goal->GoalValue) != 1) return CR_Running;
    AI->MoveToDestination(Spot, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
    return CR_Ended;
}
} // namespace

s32 AEAIController::MoveAroundTarget(const FVector& Point, s32 bNoAvoidance, s32 bKeepAlert, float Arrival)
{
    if (!AIPawn) return 0;
    const FVector L = AIPawn->Location;
    const FRotator Rotation = AIPawn->Velocity.ToRotator();
    FVector D = Point - L;
    if (D.SizeSquared() >= 1e-7f) D = D.NormalOrZero();
    if (!bNoAvoidance)
    {
        FTraceHit Hit;
        const bool bClear =
            Level->TraceLine(Hit, AIPawn, ProbePoint(L, Point, D), L, kProbeTraceFlags, kZeroVector);
        AActor* Blocker = bClear ? nullptr : Hit.Actor;
        if (Blocker && ((Blocker->KindFlags & KF_Pawn) || (Blocker->CollisionFlags & kDeflectingCollision)))
        {
            // The side test probes along D2 the way the first probe went
            // along D.
            const FVector D2 = (D + D.RotateAboutAxis(kProbeSideAngle, kCompanionUp)).NormalOrZero();
            FTraceHit SideHit;
            const bool bSideClear =
                Level->TraceLine(SideHit, AIPawn, ProbePoint(L, Point, D2), L, kSideTraceFlags, kZeroVector);
            D = (D + D.RotateAboutAxis(bSideClear ? kDeflectAngle : -kDeflectAngle, kCompanionUp))
                    .NormalOrZero();
        }
    }
    const float Distance = (Point - L).Size();
    if (Distance <= Arrival) return 1;
    if (Distance <= kCalmDistance && !bKeepAlert) AIPawn->AlertLevel = kCalmAlertLevel;
    SteerAlong(D, Rotation);
    return 0;
}

s32 AEAIController::PlacePawnAt(const FVector& Spot)
{
    return AIPawn && Level->SetActorLocation(AIPawn, Spot);
}

s32 AEAIController::ExecGoalRobixWait(UEGoalMain* Goal)
{
    KeepFlying(this);
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        StartFollowingGoal(this, Goal, kCompanionDefaultValue);
        Goal->GoalFlags |= GOALF_Initialized;
    }
    AEPawn* Master = FollowedPawn;
    if (!Master || IsPawnDead(Master) || !AIPawn) return CR_Failed;
    // The wait ends when the master walks away or rides a mover, so that
    // script can send the robot after it.
    if ((AIPawn->Location - Master->Location).Size() > Goal->GoalValue || AMover::CastObject(Master->Base))
    {
        LoopIdleAnim();
        return CR_Ended;
    }
    // A robot that keeps its own rotation keeps facing where it faces.
    const bool bOwnRotation = IsNeverFar(AIPawn) && AIPawn->WantsOwnRotation();
    TurnPawnToward(this, bOwnRotation ? AIPawn->Rotation : Master->Rotation);

    const FVector X = FacingOf(Master->Rotation);
    const FVector M = Master->Location;
    if (X.Dot((M - AIPawn->Location).NormalOrZero()) >= kInFrontDot)
    {
        LoopIdleAnim();
        return CR_Running;
    }
    // In the master's view: fly behind-beside it, to the free side.
    const FVector Raise{0.0f, 0.0f, FollowHeight, 0.0f};
    const float Reach = kWaitSpotFactor * Goal->GoalValue;
    FVector Spot = M - X.RotateAboutAxis(-kWaitSpotAngle, kCompanionUp) * Reach + Raise;
    FTraceHit Hit;
    if (!Level->TraceLine(Hit, Master,
                          M + X.RotateAboutAxis(-kGoalQuarterTurn, kCompanionUp) * kWaitSideProbe, M,
                          kSideTraceFlags, kZeroVector))
    {
        FTraceHit Other;
        if (Level->TraceLine(Other, Master,
                             M + X.RotateAboutAxis(kGoalQuarterTurn, kCompanionUp) * kWaitSideProbe, M,
                             kSideTraceFlags, kZeroVector))
            Spot = M - X.RotateAboutAxis(kWaitSpotAngle, kCompanionUp) * Reach + Raise;
    }
    if (MoveAroundTarget(Spot, 0, 0, Reach) == 1)
    {
        LoopIdleAnim();
        // Arrived, the robot turns to face its master (the facing move is
        // given a point to face, the master's place, not its facing direction).
        MoveToDestination(M, Goal->GoalWaitFlags, AIPawn->AnimNameSet[PANIM_DefaultIdle], 0, 0);
    }
    return CR_Running;
}

s32 AEAIController::ExecGoalMoveToTarget(UEGoalMain* Goal)
{
    KeepFlying(this);
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        StartFollowingGoal(this, Goal, kMoveToTargetDefaultValue);
        Goal->GoalFlags |= GOALF_Initialized;
    }
    if (!AIPawn) return CR_Running;
    AActor* Target = Goal->GoalTarget;
    // With neither a target nor a place there is nowhere to fly: done.
    if (!Target && IsZero(Goal->GoalLocation)) return CR_Ended;
    const FVector Point =
        Target ? Target->Location - FacingOf(Target->Rotation) * Goal->GoalValue : Goal->GoalLocation;
    AIPawn->AlertLevel = Goal->GoalMoveFlags;
    const bool bStraight = Goal->GoalMoveFlags == 11 || Goal->GoalMoveFlags == 12;
    const bool bKeepAlert = Goal->GoalMoveFlags == 12;
    if (MoveAroundTarget(Point, bStraight, bKeepAlert, Goal->GoalValue) != 1) return CR_Running;
    if (Target)
        MoveToDestination(Target->Location, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
    else
        MoveToDestination(Goal->GoalLocation, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
    return CR_Ended;
}

s32 AEAIController::ExecGoalTeleportToTarget(UEGoalMain* Goal)
{
    KeepFlying(this);
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        StartCompanionGoal(this, Goal, Goal->GoalValue);
        Goal->GoalFlags |= GOALF_Initialized;
    }
    AActor* Target = Goal->GoalTarget;
    if (!Target)
    {
        if (IsZero(Goal->GoalLocation)) return CR_Ended;
        return PlacePawnAt(Goal->GoalLocation) ? CR_Ended : CR_Failed;
    }
    FVector Anchor = Target->Location;
    if (ATargetable::CastObject(Target))
    {
        struct
        {
            FVector Point;
        } AimPoint{Anchor};
        RaiseTarsisEvent(Target, ENGINE_getAimPoint, &AimPoint);
        Anchor = AimPoint.Point;
    }
    const FRotator Tilted{Target->Rotation.Pitch + kTeleportTilt, Target->Rotation.Yaw + kTeleportTilt,
                          Target->Rotation.Roll + kTeleportTilt};
    const FVector F = FacingOf(Tilted);
    const float Reach = kTeleportRadii * Target->CollisionRadius;
    // One side, the other, then straight ahead (a fourth try at the same
    // spot could not succeed where the third failed).
    const FVector Spots[3] = {Anchor + F.Cross(kCompanionUp).NormalOrZero() * Reach,
                              Anchor + F.Cross(-kCompanionUp).NormalOrZero() * Reach, Anchor + F * Reach};
    for (const FVector& Spot : Spots)
        if (PlacePawnAt(Spot)) return CR_Ended;
    return CR_Failed;
}

s32 AEAIController::ExecGoalGoToHands(UEGoalMain* Goal)
{
    return RunToSpot(this, Goal, SPOT_Hands);
}

s32 AEAIController::ExecGoalGoBehind(UEGoalMain* Goal)
{
    return RunToSpot(this, Goal, SPOT_Behind);
}

s32 AEAIController::ExecGoalGoInFront(UEGoalMain* Goal)
{
    return RunToSpot(this, Goal, SPOT_InFront);
}

s32 AEAIController::ExecGoalGoAbove(UEGoalMain* Goal)
{
    return RunToSpot(this, Goal, SPOT_Above);
}

namespace
{
// Where the dash to the master's side aims: 100 units ahead of the master
// on its right side (behind it on its left); in the single-player program
// the approach bone of the master's skeleton on that side, the origin when
// it has no skeletal mesh or lacks the bone.
FVector JumpApproachPoint(AEPawn* Master, const FCoords& Frame, bool bLeftSide)
{
    if (!GBuildSinglePlayer) return Master->Location + Frame.XAxis * (bLeftSide ? -kJumpReach : kJumpReach);
    static const FName Left = FName::FromText("TockApproachL", 1);
    static const FName Right = FName::FromText("TockApproachR", 1);
    FCoords Bone{};
    Master->GetBoneCoords(bLeftSide ? Left : Right, Bone, 0);
    return Bone.Origin;
}
} // namespace

s32 AEAIController::ExecGoalJumpToWall(UEGoalMain* Goal)
{
    KeepFlying(this);
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        StartFollowingGoal(this, Goal, kCompanionDefaultValue);
        Goal->GoalTimer = kJumpTime;
        if (AEPawn* Master = FollowedPawn; Master && AIPawn)
        {
            const FCoords Frame =
                GMathConstants.IdentityCoords.DivideByRotator(FRotator{0, Master->Rotation.Yaw, 0});
            const bool bNegativeSide = (AIPawn->Location - Master->Location).Dot(Frame.YAxis) <= 0.0f;
            Goal->GoalDirection = bNegativeSide ? Frame.YAxis : -Frame.YAxis;
            Goal->GoalLocation = JumpApproachPoint(Master, Frame, bNegativeSide);
        }
        Goal->GoalFlags |= GOALF_Initialized;
    }
    if (!FollowedPawn || IsPawnDead(FollowedPawn) || !AIPawn) return CR_Failed;
    // The final move goes to the dash spot.
    if (Goal->GoalTimer <= 0.0f)
    {
        MoveToDestination(Goal->GoalLocation, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
        return CR_Ended;
    }
    Goal->GoalTimer -= LevelInfo->GetFrameDeltaTime();
    if (RunTowardPoint(Goal->GoalLocation, Goal->GoalDirection, Goal->GoalTimer, Goal->GoalValue) != 1)
        return CR_Running;
    MoveToDestination(Goal->GoalLocation, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
    return CR_Ended;
}
