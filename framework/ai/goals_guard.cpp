// The AI controller's calm routines: guard a post (Guard) and walk a patrol
// network pausing at its points (Patrol). Neither ends by itself; a patrol
// whose network ends becomes a guard. A tick is one route step or one point
// move and at most a few script events; nothing allocates.
#include "framework/ai/goal_steps.h"
#include "framework/ai/goals.h"
#include "framework/ai/navigation_points.h"

#include "framework/tarsis.h"

#include "engine/actor/actor_natives.h"

namespace
{
constexpr u8 kGuardRouteMoveKind = 2;
// The guard faces this far ahead of its post when given no focus, and walks
// back once pushed farther (squared) than kGuardLeashSquared.
constexpr float kGuardFocusDistance = 100.0f;
constexpr float kGuardLeashSquared = 10000.0f;
// A patrol pause this long or longer does not run out.
constexpr float kEndlessPatrolPause = 10000.0f;

// Whether the patrol point carries patrol information (none at a network's
// end).
bool HasPatrolInfo(ANavigationPoint* Point)
{
    APatrolPoint* Patrol = APatrolPoint::CastObject(Point);
    return Patrol && Patrol->PatrolInfo;
}

// The network ends: the goal becomes a guard that starts afresh.
s32 TurnPatrolIntoGuard(UEGoalMain* Goal)
{
    Goal->GoalType = GOAL_Guard;
    Goal->GoalFlags &= ~u32(GOALF_Initialized);
    return GR_Failed;
}
} // namespace

s32 AEAIController::ExecGoalGuard(UEGoalMain* Goal)
{
    if (!AIPawn) return GR_Running;
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        ResetGoalTurn(AIPawn);
        AIFlags &= ~u32(AIF_FireSuppressed | AIF_Overshooting);
        if (Goal->GoalTag != NAME_None)
        {
            Goal->GoalTarget = FindGoalTagActor(this, Goal->GoalTag);
            if (Goal->GoalTarget) Goal->GoalLocation = Goal->GoalTarget->Location;
        }
        if (IsZero(Goal->GoalLocation)) Goal->GoalLocation = AIPawn->Location;
        if (IsZero(Goal->GoalFocus))
            Goal->GoalFocus = Goal->GoalLocation + AIPawn->ForwardAxis() * kGuardFocusDistance;
        else
            Goal->GoalFlags |= GOALF_FlagB;
        if (Goal->GoalMoveFlags == 0) Goal->GoalMoveFlags = kGuardRouteMoveKind;
        if (Goal->GoalWaitFlags == 0) Goal->GoalWaitFlags = kGuardRouteMoveKind;
        Goal->GoalFlags &= ~u32(GOALF_Flag);
        PersonalityTime = 0.0f;
        ResetPathState();
        Goal->GoalFlags |= GOALF_Initialized;
    }

    if (Goal->GoalFlags & GOALF_FlagB) FocusPoint = Goal->GoalFocus;
    if (!AIPawn->CanStartMoving()) Goal->GoalLocation = AIPawn->Location;
    if (!(Goal->GoalFlags & GOALF_Flag))
    {
        // Without a route the guard takes its post where it stands.
        const u8 Step = FollowRouteStep(Goal->GoalLocation, Goal->GoalMoveFlags, Goal->GoalTarget, 1, 0, 0);
        if (Step == 1 || Step == 2)
        {
            Goal->GoalFlags |= GOALF_Flag;
            MoveToDestination(Goal->GoalFocus, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
        }
        return GR_Running;
    }
    if (!PlayPersonalityIdle())
        MoveToDestination(Goal->GoalFocus, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
    if ((AIPawn->Location - Goal->GoalLocation).SizeSquared() > kGuardLeashSquared)
    {
        AIFlags &= ~u32(AIF_RouteFailed);
        Goal->GoalFlags &= ~u32(GOALF_Flag);
    }
    return GR_Running;
}

s32 AEAIController::ExecGoalPatrol(UEGoalMain* Goal)
{
    if (!AIPawn) return GR_Running;
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        ResetGoalTurn(AIPawn);
        AIFlags &= ~u32(AIF_FireSuppressed | AIF_Overshooting);
        ResetPathState();
        struct
        {
            FName Tag;
        } Init{Goal->GoalTag};
        RaiseTarsisEvent(this, TARSIS_InitPatrolNetwork, &Init);
        if (!HasPatrolInfo(PatrolPoint)) return GR_Failed;
        SetPatrolFocus(Goal, 1);
        if (Goal->GoalMoveFlags == 0) Goal->GoalMoveFlags = kGuardRouteMoveKind;
        if (Goal->GoalWaitFlags == 0) Goal->GoalWaitFlags = Goal->GoalMoveFlags;
        Goal->GoalFlags &= ~u32(GOALF_Flag);
        Goal->GoalValue = 0.0f;
        PersonalityTime = 0.0f;
        Goal->GoalFlags |= GOALF_FlagB | GOALF_Initialized;
    }

    if (Goal->GoalValue > 0.0f)
    {
        if (Goal->GoalValue < kEndlessPatrolPause) Goal->GoalValue -= GoalFrameTime(this);
        if (Goal->GoalAnim != NAME_None && ChannelZeroAnim(AIPawn) == Goal->GoalAnim &&
            !AIPawn->IsAnimating(0))
            Goal->GoalAnim = FName(NAME_None);
        if (Goal->GoalValue <= 0.0f)
        {
            if (AIFlags & AIF_AdvancePatrol)
            {
                AIFlags &= ~u32(AIF_AdvancePatrol);
                Goal->GoalAnim = FName(NAME_None);
                AdvancePatrolPoint(Goal);
                SetPatrolFocus(Goal, 0);
            }
            else if (PendingPatrolName != NAME_None)
            {
                // The point is not left: the next tick walks to it again and
                // reaches it at once.
                PendingPatrolName = FName(NAME_None);
                AIFlags &= ~u32(AIF_AdvancePatrol);
                Goal->GoalAnim = FName(NAME_None);
            }
            else
            {
                AdvancePatrolPoint(Goal);
                SetPatrolFocus(Goal, 0);
            }
        }
        else
        {
            SetPatrolFocus(Goal, 0);
            const u8 PointKind = PatrolPoint ? PatrolPoint->PointMoveKind : 0;
            const u8 MoveKind = PointKind ? PointKind : Goal->GoalWaitFlags;
            if (Goal->GoalValue < kEndlessPatrolPause || !PlayPersonalityIdle())
                MoveToDestination(Goal->GoalFocus, MoveKind, Goal->GoalAnim, 0, 0);
        }
        return GR_Running;
    }

    if (!PatrolPoint) return TurnPatrolIntoGuard(Goal);
    if (!(Goal->GoalFlags & GOALF_Flag))
    {
        const s32 bNeverFar = (AIPawn->PawnFlags & PAWN_NeverFar) ? 1 : 0;
        const u8 Step =
            FollowRouteStep(PatrolPoint->Location, Goal->GoalMoveFlags, PatrolPoint, 0, 0, bNeverFar);
        if (Step == 0) return GR_Running;
        if (Step == 1)
        {
            Goal->GoalFlags |= GOALF_Flag;
            ArriveAtPatrolPoint(Goal);
            return GR_Running;
        }
        if (Step == 2)
        {
            // The first failure searches again; the second starts the goal
            // over when it is current, else fails it.
            const bool bRetry = (Goal->GoalFlags & GOALF_FlagB) != 0;
            Goal->GoalFlags ^= GOALF_FlagB;
            if (bRetry)
            {
                AIFlags |= AIF_ReplanRoute;
                return GR_Running;
            }
            if (GoalList && GoalList->CurrentGoal == Goal)
            {
                Goal->GoalFlags &= ~u32(GOALF_Initialized);
                return GR_Running;
            }
            Goal->GoalFlags &= ~u32(GOALF_FlagB);
            return GR_Failed;
        }
    }
    SetPatrolFocus(Goal, 0);
    if (!HasPatrolInfo(PatrolPoint)) return TurnPatrolIntoGuard(Goal);
    const u8 Walk = FollowRouteToActor(PatrolPoint, Goal->GoalMoveFlags, 0);
    if (Walk == 1)
        ArriveAtPatrolPoint(Goal);
    else if (Walk == 2)
        Goal->GoalFlags &= ~u32(GOALF_Flag);
    return GR_Running;
}
