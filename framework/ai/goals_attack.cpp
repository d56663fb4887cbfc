// The AI controller's attack and movement goals: walk to a point (MoveTo),
// hold position and fire (Attack), walk while aiming at the player and stop
// to fire (MoveAndAttack), and walk while firing (MoveToWhileAttacking).
// Each tick is one route step or one point move, at most two traces at a
// goal's start, and a handful of script events; nothing allocates.
#include "framework/ai/goal_steps.h"
#include "framework/ai/goals.h"
#include "framework/ai/steering_events.h"

#include "engine/actor/actor_natives.h"

#include "core/math/math_constants.h"
#include "core/object/properties.h"

#include <cstring>

namespace
{
// MoveTo: a goal point floating above a floor is lowered onto it; the trace
// looks this many collision heights down.
constexpr float kFloorSnapHeights = 5.0f;
constexpr u32 kFloorSnapTraceFlags = TRACE_Blocking | TRACE_RespondingOnly;
constexpr u8 kDefaultRouteMoveKind = 2;
// A chained MoveTo runs on into the next leg at this acceleration per unit.
constexpr float kChainAcceleration = 1000.0f;
// MoveAndAttack's fire delays: the first shot, and a shot after sight returns.
constexpr float kFirstFireDelay = 0.8f;
constexpr float kResightFireDelay = 1.0f;
// A player controller whose PlayerFlags hold bit 31 is aimed at half its
// pawn's collision height lower.
constexpr u32 kPlayerAimLowFlag = 0x80000000u;

// The eye point of a framework pawn; any other actor's location.
FVector EyePointOf(AActor* Actor)
{
    if (AEPawn* Pawn = AEPawn::CastObject(Actor))
    {
        FVector Point = kZeroVector;
        FVector Direction = kZeroVector;
        Pawn->GetEyePoint(Point, Direction);
        return Point;
    }
    return Actor ? Actor->Location : kZeroVector;
}

// The assignment's "AssignedPoint" (a script vector), zero without one.
FVector AssignedPointOf(UObject* Assignment)
{
    FVector Point = kZeroVector;
    if (!Assignment) return Point;
    static const FName PointName = FName::FromText("AssignedPoint", 1);
    const UStructProperty* Property = FindFieldOfClass<UStructProperty>(Assignment->GetClass(), PointName);
    if (Property && Property->ElementSize >= s32(3 * sizeof(float)))
        std::memcpy(&Point, reinterpret_cast<const u8*>(Assignment) + Property->Offset, 3 * sizeof(float));
    return Point;
}

bool IsTargetDead(AActor* Target)
{
    return AEAIController::IsPawnDead(APawn::CastObject(Target));
}

// (E): arriving on the held navigation point takes its move kind.
void TakePointMoveKind(AEAIController* AI, UEGoalMain* Goal)
{
    ANavigationPoint* Point = AI->CurrentNavPoint;
    if (Point && Point->Location == Goal->GoalLocation && Point->PointMoveKind != 0)
        Goal->GoalWaitFlags = Point->PointMoveKind;
}

// (F): the final move, toward the focus or straight ahead (D).
void FinalMove(AEAIController* AI, UEGoalMain* Goal)
{
    FVector Point = AI->FocusPoint;
    if (IsZero(Point)) Point = GoalPointAhead(AI);
    AI->MoveToDestination(Point, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
}

// (G): the focus on the target: a pawn without a player-like controller is
// aimed at its eyes while the enemy is visible; the strategy's assigned
// point wins.
void UpdateGoalAim(AEAIController* AI, UEGoalMain* Goal)
{
    AActor* Target = Goal->GoalTarget;
    const bool bPawn = (Target->KindFlags & KF_Pawn) != 0;
    if (bPawn)
    {
        AController* Controller = static_cast<APawn*>(Target)->Controller;
        if (!Controller || (Controller->ControllerFlags & CTRL_Player))
            AI->FocusPoint = (AI->AIFlags & AIF_EnemyVisible) ? EyePointOf(Target) : Target->Location;
        else
            AI->FocusPoint = Target->Location;
    }
    else
        Goal->GoalFocus = AI->FocusPoint = Target->Location;
    if (bPawn && (Goal->GoalFlags & GOALF_UpdatePlayerPos)) AI->FocusPoint = EyePointOf(Target);
    const FVector Assigned = AssignedPointOf(AI->StrategyAssignment);
    if (!IsZero(Assigned)) AI->FocusPoint = Assigned;
}

// (H): whether a roll took the pawn over this tick.
bool SidestepTakesOver(AEAIController* AI, UEGoalMain* Goal)
{
    AEPawn* Pawn = AI->AIPawn;
    return (Pawn->EPawnFlags0 & EPAWN0_CanSidestep) && !(Pawn->EPawnFlags & EPAWN_NoSidestep) &&
           AI->TryRoll(Goal);
}

// (I): the fire call at the goal's target.
void FireAtGoalTarget(AEAIController* AI, UEGoalMain* Goal)
{
    AI->OnPerceiveActor(Goal->GoalTarget, (Goal->GoalFlags & GOALF_Flag) ? 1 : 0,
                        Goal->GoalAnim != NAME_None);
}

// The start-up alert level of the attack goals, unless the pawn's is locked.
void ApplyAttackAlertLevel(AEPawn* Pawn, u8 Level)
{
    if (Pawn->EPawnFlags & EPAWN_AlertLevelLocked) return;
    Pawn->AlertLevel = Level;
    Pawn->SetAlertLevel(Pawn->AlertLevel, 1);
}

// The start-up both attack goals share: the goal's point (the pawn's own
// when it has none), its wait kind and time limit, and the focus on its
// target; false without a target.
bool StartAttackGoal(AEAIController* AI, UEGoalMain* Goal)
{
    ResetGoalTurn(AI->AIPawn);
    AI->AIFlags &= ~u32(AIF_Overshooting);
    if (IsZero(Goal->GoalLocation)) Goal->GoalLocation = AI->AIPawn->Location;
    if (Goal->GoalWaitFlags == 0) Goal->GoalWaitFlags = Goal->GoalMoveFlags;
    if (Goal->GoalValue > 0.0f) Goal->GoalTimer = Goal->GoalValue;
    if (!Goal->GoalTarget) return false;
    Goal->GoalFocus = Goal->GoalTarget->Location;
    return true;
}

// Each attack tick gives the pawn's turning back to the controller's tick;
// a target script took away ends the goal without a fire request.
bool AttackTargetGone(AEAIController* AI, UEGoalMain* Goal)
{
    AI->AIPawn->EPawnFlags &= ~u32(EPAWN_SkipTickTurn);
    if (Goal->GoalTarget) return false;
    AI->AIFlags &= ~u32(AIF_FireSuppressed);
    return true;
}

// A chained MoveTo's destination: its point, or its subject's (looked up by
// tag when it has none yet); zero when it has neither.
FVector NextLegPoint(AEAIController* AI, UEGoalMain* Next)
{
    if (!IsZero(Next->GoalLocation)) return Next->GoalLocation;
    if (Next->GoalTag != NAME_None && !Next->GoalSubject)
        Next->GoalSubject = FindGoalTagActor(AI, Next->GoalTag);
    if (Next->GoalSubject) Next->GoalLocation = Next->GoalSubject->Location;
    return Next->GoalLocation;
}
} // namespace

bool AEAIController::SetTarget(AActor* Actor)
{
    if (Actor)
    {
        TargetLocation = Actor->Location;
        APawn* TargetPawn = APawn::CastObject(Actor);
        AEPlayerController* Player =
            TargetPawn ? AEPlayerController::CastObject(TargetPawn->Controller) : nullptr;
        if (Player && (Player->PlayerFlags & kPlayerAimLowFlag))
            TargetLocation.Z -= TargetPawn->CollisionHeight * 0.5f;
    }
    Target = Actor;
    return (ControllerFlags & CTRL_PlayerSeen) != 0;
}

s32 AEAIController::ExecGoalMoveTo(UEGoalMain* Goal)
{
    if (!AIPawn) return GR_Running;
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        ResetGoalTurn(AIPawn);
        AIFlags &= ~u32(AIF_FireSuppressed | AIF_Overshooting);
        if (Goal->GoalValue > 0.0f) Goal->GoalTimer = Goal->GoalValue;
        if (Goal->GoalTag != NAME_None && !Goal->GoalSubject)
            Goal->GoalSubject = FindGoalTagActor(this, Goal->GoalTag);
        if (Goal->GoalSubject) Goal->GoalLocation = Goal->GoalSubject->Location;
        if (IsZero(Goal->GoalLocation))
        {
            ClearRoute();
            return GR_Failed;
        }
        if (Goal->GoalTarget) Goal->GoalFocus = Goal->GoalTarget->Location;
        if (Goal->GoalMoveFlags == 0) Goal->GoalMoveFlags = kDefaultRouteMoveKind;
        if (Goal->GoalWaitFlags == 0) Goal->GoalWaitFlags = Goal->GoalMoveFlags;
        const float Height = AIPawn->CollisionHeight;
        FTraceHit Hit;
        const FVector Below = Goal->GoalLocation - FVector{0.0f, 0.0f, kFloorSnapHeights * Height, 0.0f};
        if (!Level->TraceLine(Hit, AIPawn, Below, Goal->GoalLocation, kFloorSnapTraceFlags, kZeroVector) &&
            Goal->GoalLocation.Z - Hit.Location.Z > Height)
            Goal->GoalLocation.Z = Hit.Location.Z + Height;
        ResetPathState();
        Goal->GoalFlags |= GOALF_Initialized;
    }

    if (Goal->GoalTarget) Goal->GoalFocus = Goal->GoalTarget->Location;
    if (!IsZero(Goal->GoalFocus)) FocusPoint = Goal->GoalFocus;
    bool bTimedOut = false;
    if (Goal->GoalValue > 0.0f)
    {
        Goal->GoalTimer -= GoalFrameTime(this);
        bTimedOut = Goal->GoalTimer <= 0.0f;
    }
    const u8 Step = FollowRouteStep(Goal->GoalLocation, Goal->GoalMoveFlags, Goal->GoalSubject,
                                    (Goal->GoalFlags & GOALF_UpdatePlayerPos) ? 1 : 0, 0, 0);
    if (Step == 2)
    {
        ClearRoute();
        return GR_Failed;
    }
    if (Step != 1) return bTimedOut ? GR_Failed : GR_Running;

    TakePointMoveKind(this, Goal);
    UEGoal* Current = GoalList ? GoalList->CurrentGoal : nullptr;
    UEGoalMain* Next = Current ? UEGoalMain::CastObject(Current->LinkedGoal) : nullptr;
    if (!(Goal->GoalFlags & GOALF_Flag) && Next && Next->GoalType == GOAL_MoveTo)
    {
        const FVector Point = NextLegPoint(this, Next);
        if (!IsZero(Point))
            AIPawn->Acceleration = (Point - AIPawn->Location) * kChainAcceleration;
        else
            MoveToDestination(Goal->GoalLocation, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
    }
    else
        MoveToDestination(Goal->GoalLocation, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
    ClearRoute();
    return GR_Ended;
}

s32 AEAIController::ExecGoalAttack(UEGoalMain* Goal)
{
    AIFlags &= ~u32(AIF_FiringTurn);
    if (!IsFiringTurnFree() || !AIPawn) return GR_Running;
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        if (CurrentNavPoint && (CurrentNavPoint->NavFlags & NAV_FiringPoint) &&
            !(AIPawn->EPawnFlags & EPAWN_AlertLevelLocked))
        {
            AIFlags &= ~u32(AIF_DelayAttack);
            FireTimeStamp = Level->LevelTime - 1.0f;
        }
        if (!StartAttackGoal(this, Goal)) return GR_Failed;
        if (Goal->GoalTarget == GoalPlayerPawn(this))
        {
            const UObject* Default = AIPawn->GetClass()->GetDefaultObject();
            if (AIPawn->PlayerAttackParam == 0.0f && Default)
                AIPawn->PlayerAttackParam = appObjectField(Default, &AEPawn::PlayerAttackParam);
        }
        else
            AIPawn->PlayerAttackParam = 0.0f;
        AIFlags |= AIF_UpperBodyAim;
        ApplyAttackAlertLevel(AIPawn, Goal->GoalMoveFlags);
        Goal->GoalFlags |= GOALF_Initialized;
    }

    if (AttackTargetGone(this, Goal)) return GR_Ended;
    if (CurrentNavPoint && (CurrentNavPoint->NavFlags & NAV_PointSuspended)) return GR_Failed;
    bool bFinished = IsTargetDead(Goal->GoalTarget);
    const float DeltaTime = GoalFrameTime(this);
    if (Goal->GoalValue > 0.0f)
    {
        Goal->GoalTimer -= DeltaTime;
        bFinished = bFinished || Goal->GoalTimer <= 0.0f;
    }
    UpdateGoalAim(this, Goal);
    if (SidestepTakesOver(this, Goal))
    {
        // The time limit pauses while the pawn rolls.
        Goal->GoalTimer += DeltaTime;
        return GR_Running;
    }
    TakePointMoveKind(this, Goal);
    FinalMove(this, Goal);
    FireAtGoalTarget(this, Goal);
    if (!bFinished) return GR_Running;
    AIFlags &= ~u32(AIF_FireSuppressed);
    return GR_Ended;
}

s32 AEAIController::ExecGoalMoveToWhileAttacking(UEGoalMain* Goal)
{
    if (!AIPawn) return GR_Running;
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        if (!StartAttackGoal(this, Goal)) return GR_Failed;
        AIPawn->PlayerAttackParam = 0.0f;
        AIFlags |= AIF_UpperBodyAim;
        ResetPathState();
        ApplyAttackAlertLevel(AIPawn, Goal->GoalMoveFlags);
        Goal->GoalFlags |= GOALF_Initialized;
    }

    if (AttackTargetGone(this, Goal)) return GR_Ended;
    bool bFinished = IsTargetDead(Goal->GoalTarget);
    UpdateGoalAim(this, Goal);
    if (!AIPawn->CanStartMoving()) Goal->GoalLocation = AIPawn->Location;
    if (SidestepTakesOver(this, Goal)) return GR_Running;
    const u8 Step = FollowRouteStep(Goal->GoalLocation, Goal->GoalMoveFlags, nullptr, 1, 0, 0);
    if (Step == 0)
        PenaliseRoutePoints();
    else if (Step == 1 || Step == 2)
    {
        if (Step == 2)
        {
            Goal->GoalLocation = AIPawn->Location;
            AIFlags &= ~u32(AIF_RouteFailed);
        }
        TakePointMoveKind(this, Goal);
        FinalMove(this, Goal);
        bFinished = true;
    }
    AIFlags &= ~u32(AIF_FiringTurn);
    if (!IsFiringTurnFree()) return GR_Running;
    FireAtGoalTarget(this, Goal);
    if (!bFinished) return GR_Running;
    AIFlags &= ~u32(AIF_FireSuppressed);
    return GR_Ended;
}

s32 AEAIController::ExecGoalMoveAndAttack(UEGoalMain* Goal)
{
    if (!AIPawn) return GR_Running;
    AEPawn* Player = GoalPlayerPawn(this);
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        ResetGoalTurn(AIPawn);
        AIFlags &= ~u32(AIF_FireSuppressed | AIF_Overshooting);
        if (Goal->GoalAnim != NAME_None)
        {
            static const FName Spine = FName::FromText("B Spine2");
            FBlendOverCurrentParms Blend{Goal->GoalAnim, 0.5f, Spine, 1.0f, 0.2f, 5, 0};
            RaiseTarsisEvent(AIPawn, TARSIS_BlendAnimOverCurrent, &Blend);
        }
        if (Goal->GoalTag != NAME_None)
        {
            Goal->GoalTarget = FindGoalTagActor(this, Goal->GoalTag);
            if (!Goal->GoalTarget) return GR_Failed;
            Goal->GoalLocation = Goal->GoalTarget->Location;
        }
        if (IsZero(Goal->GoalLocation)) return GR_Failed;
        if (Goal->GoalWaitFlags == 0) Goal->GoalWaitFlags = Goal->GoalMoveFlags;
        Goal->GoalTimer = kFirstFireDelay;
        Goal->GoalSubject = Player;
        AIFlags |= AIF_UpperBodyAim;
        ResetPathState();
        Goal->GoalFlags |= GOALF_Initialized;
    }

    if (Goal->GoalTimer > 0.0f) Goal->GoalTimer -= GoalFrameTime(this);
    bool bFire = false;
    if (!(AIFlags & AIF_EnemyVisible) || !SetTarget(Player))
        Goal->GoalTimer = kResightFireDelay;
    else
        bFire = Goal->GoalTimer <= 0.0f && !AIPawn->PassThroughActor;
    const FVector PlayerEyes = Player ? EyePointOf(Player) : kZeroVector;
    if (bFire)
    {
        FocusPoint = PlayerEyes;
        OnPerceiveActor(Goal->GoalSubject, 1, 0);
        MoveToDestination(FocusPoint, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
        return GR_Running;
    }
    AIFlags &= ~u32(AIF_FireSuppressed);
    FocusPoint = PlayerEyes;
    const u8 Step = FollowRouteStep(Goal->GoalLocation, Goal->GoalMoveFlags, Goal->GoalTarget, 1, 0, 0);
    if (Step == 1)
    {
        MoveToDestination(Goal->GoalLocation, Goal->GoalWaitFlags, FName(NAME_None), 0, 0);
        return GR_Ended;
    }
    if (Step == 2) return GR_Failed;
    if (Step == 0) PenaliseRoutePoints();
    return GR_Running;
}
