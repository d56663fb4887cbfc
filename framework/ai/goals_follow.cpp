// The AI controller's following and approach goals: escort a pawn from a
// distance between navigation points around it (Follow), keep glued to a
// spot behind or beside an actor (FollowClosely), and run at a target to
// detonate there (the run-at goal). A tick is one route step or one steering
// step, at most three traces and a few script events; only Follow's first
// marker is spawned.
#include "framework/ai/goal_steps.h"
#include "framework/ai/goals.h"
#include "framework/ai/navigation_points.h"
#include "framework/ai/steering_events.h"

#include "core/base/program_variant.h"

#include "engine/actor/actor_natives.h"
#include "engine/gameplay/mover.h"

#include "core/math/math_constants.h"

#include <algorithm>
#include <cmath>

namespace
{
// Follow: the search radius by default, the release distances of a chosen
// point (the followed pawn standing, and moving), the marker's place behind
// the followed pawn, the look-ahead while pausing, the extra pause near the
// followed pawn, and the distances that switch the walk between move kinds
// 3 and 4 (squared).
constexpr float kFollowDefaultRadius = 600.0f;
constexpr float kReleaseStandingDistance = 150.0f;
constexpr float kReleaseMovingDistance = 500.0f;
constexpr float kFollowMarkerBehind = 200.0f;
constexpr float kPauseLookAhead = 500.0f;
constexpr float kNearFollowedDistance = 300.0f;
constexpr float kNearFollowedPause = 2.0f;
constexpr float kFastWalkSquared = 160000.0f;
constexpr float kSlowWalkSquared = 40000.0f;
constexpr float kFollowFirstPick = 0.15f;
constexpr u8 kFollowWalkKind = 3;
constexpr u8 kFollowFastKind = 4;
constexpr u8 kFollowAlertLevel = 3;
constexpr u32 kFollowSightTraceFlags = TRACE_Blocking;

// FollowClosely: the default distance, the side spots' turns, the probe
// length beside and behind the target, arrival, the slow-down range, the
// speed step and the physics of a never-far pawn.
constexpr float kCloseDefaultDistance = 35.0f;
constexpr s32 kSideSpotTurn = 14000;
constexpr float kSideProbeLength = 150.0f;
constexpr u32 kCloseTraceFlags = TRACE_Level | TRACE_ActorsC | TRACE_SingleResult;
constexpr float kCloseArrival = 10.0f;
constexpr float kCloseSlowRange = 50.0f;
constexpr float kCloseMoverDivisor = 10.0f;
constexpr float kCloseSpeedStep = 1000.0f;
constexpr float kCloseBlendTime = 0.2f;
constexpr u8 kCloseRunKind = 3;
constexpr u8 kCloseWalkKind = 2;
constexpr u8 kNeverFarPhysics = 3;
constexpr float kDirectionEpsilonSquared = 1e-7f;

// The run-at goal: its default move kind, the farthest target it starts
// for, and its re-aim timer.
constexpr u8 kRunAtMoveKind = 4;
constexpr float kRunAtMaxDistance = 5000.0f;
constexpr float kRunAtFirstAim = 0.25f;
constexpr float kRunAtAimInterval = 0.1f;

const FVector kUpAxis{0.0f, 0.0f, 1.0f, 0.0f};

float FlatDistanceSquared(const FVector& A, const FVector& B)
{
    const float X = A.X - B.X;
    const float Y = A.Y - B.Y;
    return X * X + Y * Y;
}

FVector FacingOfActor(const AActor* Actor)
{
    return GMathConstants.IdentityCoords.DivideByRotator(Actor->Rotation).XAxis;
}

// Follow's end of a pause, and its release of a point: the next pick, walking.
void EndFollowPause(AEPawn* Pawn, UEGoalMain* Goal)
{
    Goal->GoalTarget = nullptr;
    Goal->GoalFlags &= ~u32(GOALF_FlagB);
    Goal->GoalWaitFlags = kFollowWalkKind;
    Pawn->EPawnFlags &= ~u32(EPAWN_SuppressTurnAnims);
    Pawn->SetAlertLevel(kFollowAlertLevel, 0);
}

// Places the follow marker at Point, spawning it on first need; null when it
// cannot be spawned.
AActor* PlaceFollowMarker(AEAIController* AI, const FVector& Point)
{
    if (!AI->FollowMarker)
        AI->FollowMarker = AEDynamicNavPoint::CastObject(
            AI->Level->SpawnActor(AEDynamicNavPoint::StaticClass(), FName(NAME_None), Point,
                                  FRotator{0, 0, 0}, nullptr, 1, nullptr, nullptr));
    else
        AI->Level->SetActorLocation(AI->FollowMarker, Point, 0, 1);
    return AI->FollowMarker;
}

void RaiseDetonate(AEPawn* Pawn, AActor* Target)
{
    struct
    {
        AActor* Target;
    } Parms{Target};
    RaiseTarsisEvent(Pawn, TARSIS_Detonate, &Parms);
}
} // namespace

s32 AEAIController::ExecGoalFollow(UEGoalMain* Goal)
{
    if (!AIPawn) return GR_Running;
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        ResetGoalTurn(AIPawn);
        AIFlags &= ~u32(AIF_FireSuppressed | AIF_Overshooting);
        if (!FollowedPawn && Goal->GoalTag != NAME_None)
            FollowedPawn = AEPawn::CastObject(FindLevelActorByTag(Goal->GoalTag));
        if (IsZero(Goal->GoalLocation)) Goal->GoalLocation = FVector{-1.0f, 0.0f, 0.0f, 0.0f};
        if (Goal->GoalValue == 0.0f) Goal->GoalValue = kFollowDefaultRadius;
        Goal->GoalMoveFlags = kFollowWalkKind;
        if (Goal->GoalWaitFlags == 0) Goal->GoalWaitFlags = kFollowWalkKind;
        Goal->GoalTimer = kFollowFirstPick;
        ResetPathState();
        Goal->GoalFlags |= GOALF_Initialized;
    }

    AEPawn* Followed = FollowedPawn;
    if (!Followed || IsPawnDead(Followed)) return GR_Failed;
    const bool bFollowedStands = IsZero(Followed->Velocity);
    if (AActor* Point = Goal->GoalTarget)
    {
        const float Distance = std::sqrt(FlatDistanceSquared(Followed->Location, Point->Location));
        if (bFollowedStands ? Distance < kReleaseStandingDistance : Distance > kReleaseMovingDistance)
        {
            EndFollowPause(AIPawn, Goal);
            Goal->GoalTimer = -1.0f;
            if (IsZero(AIPawn->Velocity)) AIPawn->TurnFlags &= ~EPAWNTURN_InProgress;
        }
    }
    if (!Goal->GoalTarget && Goal->GoalTimer < 0.0f)
    {
        Goal->GoalTimer = 1.0f + appFrand();
        const FVector Centre = bFollowedStands
                                   ? Followed->Location + FacingOfActor(Followed) * Goal->GoalValue
                                   : Followed->Location;
        AEAIController* Other = AEAIController::CastObject(Followed->Controller);
        Goal->GoalTarget =
            PickRandomNavPointNear(Centre, Goal->GoalValue, Other ? Other->RouteTarget : nullptr);
    }
    if (AActor* Point = Goal->GoalTarget)
        if (!IsGoalLineClear(this, AIPawn, AIPawn->Location, Point->Location, kFollowSightTraceFlags) ||
            !IsGoalLineClear(this, Followed, Followed->Location, Point->Location, kFollowSightTraceFlags))
            Goal->GoalTarget = nullptr;
    if (!Goal->GoalTarget)
    {
        Goal->GoalTarget =
            PlaceFollowMarker(this, Followed->Location - FacingOfActor(Followed) * kFollowMarkerBehind);
        // Without a marker there is nowhere to walk this tick.
        if (!Goal->GoalTarget) return GR_Running;
    }
    if (FollowMarker && FollowMarker != Goal->GoalTarget)
        Level->SetActorLocation(FollowMarker, Goal->GoalTarget->Location, 0, 1);

    const u8 Step = FollowRouteStep(Goal->GoalTarget->Location, Goal->GoalMoveFlags, nullptr, 1, 0, 0);
    if (Step == 1 || Step == 2)
    {
        RouteTarget = nullptr;
        if (FollowMarker) Level->SetActorLocation(FollowMarker, AIPawn->Location, 0, 1);
        Goal->GoalTarget = FollowMarker;
        Goal->GoalFocus = AIPawn->Location + FacingOfActor(AIPawn) * kPauseLookAhead;
        Goal->GoalTimer -= GoalFrameTime(this);
        if (!(Goal->GoalFlags & GOALF_FlagB))
        {
            Goal->GoalTimer = 0.0f;
            const float Near = kNearFollowedDistance * kNearFollowedDistance;
            if (FlatDistanceSquared(AIPawn->Location, Followed->Location) < Near)
            {
                // The long pause near the followed pawn comes every other arrival.
                if (!(Goal->GoalFlags & GOALF_Flag))
                {
                    AIPawn->EPawnFlags |= EPAWN_SuppressTurnAnims;
                    Goal->GoalTimer += kNearFollowedPause;
                    Goal->GoalFlags |= GOALF_Flag;
                }
                else
                    Goal->GoalFlags &= ~u32(GOALF_Flag);
            }
            struct
            {
                FName Anim;
            } Wait{Goal->GoalAnim};
            RaiseTarsisEvent(AIPawn, TARSIS_GetRandomWaitAnim, &Wait);
            Goal->GoalAnim = Wait.Anim;
            if (Goal->GoalAnim != NAME_None) Goal->GoalTimer += AIPawn->GetAnimDuration(Goal->GoalAnim);
            Goal->GoalFlags |= GOALF_FlagB;
        }
        MoveToDestination(Goal->GoalFocus, Goal->GoalWaitFlags, Goal->GoalAnim, 0, 0);
        if (Goal->GoalTimer <= 0.0f)
        {
            EndFollowPause(AIPawn, Goal);
            AIPawn->TurnFlags &= ~EPAWNTURN_InProgress;
        }
    }
    else if (Step == 0)
    {
        const float D = FlatDistanceSquared(AIPawn->Location, Goal->GoalTarget->Location);
        if (Goal->GoalMoveFlags == kFollowWalkKind && D > kFastWalkSquared)
            Goal->GoalMoveFlags = kFollowFastKind;
        else if (Goal->GoalMoveFlags == kFollowFastKind && D < kSlowWalkSquared)
            Goal->GoalMoveFlags = kFollowWalkKind;
    }
    return GR_Running;
}

namespace
{
// The pawn whose controller and movement the close follow's step goes by:
// the goal's target, or in the single-player program the player's pawn
// (the spot itself stays around the goal's target).
AActor* CloselyFollowedActor(AEAIController* AI, UEGoalMain* Goal)
{
    return GBuildSinglePlayer ? GoalPlayerPawn(AI) : Goal->GoalTarget;
}
} // namespace

s32 AEAIController::ExecGoalFollowClosely(UEGoalMain* Goal)
{
    if (!AIPawn) return GR_Running;
    if (AIPawn->PawnFlags & PAWN_NeverFar) AIPawn->SetPhysics(kNeverFarPhysics, nullptr, kUpAxis, 0);
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        ResetGoalTurn(AIPawn);
        AIFlags &= ~u32(AIF_FireSuppressed | AIF_Overshooting);
        AIPawn->EPawnFlags |= EPAWN_SkipTickTurn;
        Goal->GoalTimer = 0.0f;
        if (Goal->GoalValue == 0.0f) Goal->GoalValue = kCloseDefaultDistance;
        if (Goal->GoalWaitFlags == 0) Goal->GoalWaitFlags = Goal->GoalMoveFlags;
        FollowedPawn = AEPawn::CastObject(Goal->GoalTarget);
        Goal->GoalFlags |= GOALF_Initialized;
    }

    AActor* Target = Goal->GoalTarget;
    // Mended: a target script cleared since the start fails the goal like a
    // missing followed pawn, before its place is read.
    if (!FollowedPawn || IsPawnDead(FollowedPawn) || !Target) return GR_Failed;
    const FVector Facing = FacingOfActor(Target);
    const FVector Raise{0.0f, 0.0f, FollowHeight, 0.0f};
    auto SpotAt = [&](const FVector& Direction)
    { return Target->Location - Direction * Goal->GoalValue + Raise; };
    auto ProbeClear = [&](const FVector& Direction)
    {
        return IsGoalLineClear(this, Target, Target->Location,
                               Target->Location + Direction * kSideProbeLength, kCloseTraceFlags);
    };
    FVector Spot = Target->Location;
    bool bSpotChosen = false;
    if (AIFlags2 & AIF2_PreferBehind)
    {
        Spot = SpotAt(Facing);
        bSpotChosen = ProbeClear(-Facing);
    }
    if (!bSpotChosen)
    {
        Spot = SpotAt(Facing.RotateAboutAxis(-kSideSpotTurn, kUpAxis));
        if (!ProbeClear(Facing.RotateAboutAxis(kGoalQuarterTurn, kUpAxis)) &&
            ProbeClear(Facing.RotateAboutAxis(-kGoalQuarterTurn, kUpAxis)))
            Spot = SpotAt(Facing.RotateAboutAxis(kSideSpotTurn, kUpAxis));
    }

    APawn* Followed = APawn::CastObject(CloselyFollowedActor(this, Goal));
    if (Followed && Followed->Controller)
    {
        if (FollowCloselyStep(Goal, Spot, Goal->GoalValue) != 1) return GR_Running;
        MoveToDestination(AIPawn->Location, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
        return GR_Ended;
    }
    MoveToDestination(Target->Location, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
    return GR_Ended;
}

s32 AEAIController::FollowCloselyStep(UEGoalMain* Goal, const FVector& Spot, float Distance)
{
    (void)Distance; // the spot already stands that far from the target
    AActor* Target = CloselyFollowedActor(this, Goal);
    if (!AIPawn || !Target) return 0;
    // Mended: a pawn that keeps its own rotation is handed that rotation
    // instead of none.
    FRotator Desired = (AIPawn->PawnFlags & PAWN_NeverFar) && AIPawn->WantsOwnRotation() ? AIPawn->Rotation
                                                                                         : Target->Rotation;
    FVector Direction = Spot - AIPawn->Location;
    if (Direction.SizeSquared() >= kDirectionEpsilonSquared) Direction = Direction.NormalOrZero();
    FRotateTowardsParms Rotate{Desired, AskTurnSpeed(this), 0.0f, 0};
    RaiseTarsisEvent(AIPawn, TARSIS_RotateTowardsRotator, &Rotate);

    const float Gap = (Spot - AIPawn->Location).Size();
    if (Gap <= kCloseArrival && IsZero(Target->Velocity) &&
        std::abs(AIPawn->Location.Z - Spot.Z) < kCloseArrival)
        return 1;
    AIPawn->AlertLevel = kCloseRunKind;
    float Speed;
    const float TargetSpeed = Target->Velocity.Size();
    if (Gap > kCloseSlowRange)
        Speed = AskMoveSpeed(AIPawn, kCloseRunKind);
    else if (TargetSpeed > 0.0f)
    {
        const float Divisor = AMover::CastObject(Target->Base) ? kCloseMoverDivisor : kCloseSlowRange;
        Speed = std::min(TargetSpeed * Gap / Divisor, AskMoveSpeed(AIPawn, kCloseRunKind));
    }
    else
        Speed = AskMoveSpeed(AIPawn, kCloseWalkKind);
    AIPawn->WalkTopSpeed =
        StepTowardsFloat(AIPawn->WalkTopSpeed, Speed, GoalFrameTime(this), kCloseSpeedStep);

    const s32 Turn = YawDifference(Desired, AIPawn->Rotation);
    if (!(AIPawn->TurnFlags & EPAWNTURN_InProgress))
    {
        AIPawn->TurnFlags |= EPAWNTURN_InProgress;
        AIPawn->TurnRemaining = Turn;
    }
    AIPawn->SetAlertLevel(AIPawn->AlertLevel, 0);
    PlayPawnBlend(AIPawn, Direction, kCloseBlendTime);
    AIPawn->Acceleration = Direction * AIPawn->AccelLimit;
    if (IsZero(AIPawn->Velocity)) RaiseTarsisEvent(this, TARSIS_StartedMoving);
    return 0;
}

s32 AEAIController::ExecGoalRunAt(UEGoalMain* Goal)
{
    if (!AIPawn) return GR_Running;
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        ResetGoalTurn(AIPawn);
        AIFlags &= ~u32(AIF_FireSuppressed | AIF_Overshooting);
        Goal->GoalFlags &= ~u32(GOALF_FlagB);
        if (Goal->GoalMoveFlags == 0) Goal->GoalMoveFlags = kRunAtMoveKind;
        if (Goal->GoalWaitFlags == 0) Goal->GoalWaitFlags = Goal->GoalMoveFlags;
        if (IsZero(Goal->GoalLocation))
        {
            if (!Goal->GoalTarget) Goal->GoalTarget = FindGoalTagActor(this, Goal->GoalTag);
            if (!Goal->GoalTarget) return GR_Failed;
            Goal->GoalFlags |= GOALF_FlagB;
            Goal->GoalLocation = Goal->GoalTarget->Location;
            if ((Goal->GoalLocation - AIPawn->Location).Size() > kRunAtMaxDistance) return GR_Failed;
        }
        // A point without a target leaves nothing to run at: the goal fails.
        if (!Goal->GoalTarget) return GR_Failed;
        ApproachTime = 0.0f;
        AIFlags |= AIF_UpperBodyAim;
        Goal->GoalTimer = kRunAtFirstAim;
        ResetPathState();
        Goal->GoalFlags |= GOALF_Initialized;
    }

    AActor* Target = Goal->GoalTarget;
    if (!Target) return GR_Failed; // cleared by script since the start
    if (IsPawnDead(APawn::CastObject(Target))) return GR_Ended;
    Goal->GoalTimer -= GoalFrameTime(this);
    if (Goal->GoalTimer < 0.0f)
    {
        Goal->GoalTimer = kRunAtAimInterval;
        if ((Goal->GoalFlags & GOALF_FlagB) && (Target->KindFlags & KF_Pawn))
            Goal->GoalLocation = Target->Location;
    }
    FocusPoint = Goal->GoalLocation;
    APawn* Player = GameInfo && GameInfo->PlayerController ? GameInfo->PlayerController->Pawn : nullptr;
    const u8 Step = FollowRouteStep(Target->Location, Goal->GoalMoveFlags, Player, 1, 1, 1);
    if (Step == 1)
    {
        RaiseDetonate(AIPawn, Target);
        return GR_Ended;
    }
    if (Step == 2)
    {
        MoveToDestination(AIPawn->Location, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
        return GR_Failed;
    }
    if (Step != 0) return GR_Running;
    PenaliseRoutePoints();
    if (!(Goal->GoalFlags & GOALF_Flag) && !AIPawn->PassThroughActor &&
        std::sqrt(FlatDistanceSquared(AIPawn->Location, Target->Location)) < Goal->GoalValue)
    {
        RaiseDetonate(AIPawn, Target);
        return GR_Ended;
    }
    return GR_Running;
}
