// The AI controller's goal runner: once a frame script asks it to run the
// current goal, which reaches script ("Execute") for the script goal types
// and a native executor otherwise; the executor's result becomes the goal's
// "End" or "Fail". The Idle and TakeTurret executors live here (Stun and
// ThrowGrenade in goals_stun_grenade.cpp). A run fires at most four script
// events and allocates nothing.
#include "framework/ai/goal_steps.h"
#include "framework/ai/goals.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/steering_events.h"
#include "framework/pawn/pawns.h"

#include "engine/actor/actor_natives.h"
#include "engine/gameplay/info.h"

namespace
{
constexpr u8 kGoalTakeTurret = 20;
// Goal types below this bound index the executor table and the rest go to script, so the table
// needs one entry for each value under GOAL_Main, in numeric order. A shorter list would still
// compile and leave null pointers at its end, which ExecuteGoal would call.
constexpr u8 kExecutorTypes = GOAL_Main;
// The turret is taken from within 100 units of its "GetLocationNearTurret".
constexpr float kTurretReachSquared = 10000.0f;
constexpr float kIdleBlendTime = 0.2f;

// Reports no flags and no controller, so neither state test in ExecGoalTakeTurret can refuse a
// turret while this reader is installed.
void ReadNoTurretState(AActor* Turret, FTurretState& Out)
{
    (void)Turret;
    Out = FTurretState{0, nullptr};
}

using FGoalExecutor = s32 (*)(AEAIController*, UEGoalMain*);
// Wraps a member function, fixed at compile time, in a plain function, so that methods and the two
// free functions below fit one table of pointers.
template <s32 (AEAIController::*Exec)(UEGoalMain*)> s32 RunExecutor(AEAIController* AI, UEGoalMain* Goal)
{
    return (AI->*Exec)(Goal);
}
// The two types without an executor: one runs, one ends at once.
s32 ExecGoalNoneRunning(AEAIController* AI, UEGoalMain* Goal)
{
    (void)AI, (void)Goal;
    // Running sends neither "End" nor "Fail", so such a goal stays current until something else
    // replaces it.
    return GR_Running;
}
s32 ExecGoalNoneEnded(AEAIController* AI, UEGoalMain* Goal)
{
    (void)AI, (void)Goal;
    return GR_Ended;
}

// The executors by goal type.
const FGoalExecutor kGoalExecutors[kExecutorTypes] = {
    RunExecutor<&AEAIController::ExecGoalIdle>,                 // 0
    RunExecutor<&AEAIController::ExecGoalRunAt>,                // 1
    RunExecutor<&AEAIController::ExecGoalGuard>,                // 2
    RunExecutor<&AEAIController::ExecGoalPatrol>,               // 3
    RunExecutor<&AEAIController::ExecGoalAction>,               // 4
    RunExecutor<&AEAIController::ExecGoalMoveTo>,               // 5
    ExecGoalNoneRunning,                                        // 6
    RunExecutor<&AEAIController::ExecGoalAttack>,               // 7
    RunExecutor<&AEAIController::ExecGoalWait>,                 // 8
    RunExecutor<&AEAIController::ExecGoalFollow>,               // 9
    RunExecutor<&AEAIController::ExecGoalMoveAndAttack>,        // 10
    RunExecutor<&AEAIController::ExecGoalStop>,                 // 11
    ExecGoalNoneEnded,                                          // 12
    RunExecutor<&AEAIController::ExecGoalFollowClosely>,        // 13
    RunExecutor<&AEAIController::ExecGoalRobixWait>,            // 14
    RunExecutor<&AEAIController::ExecGoalMoveToTarget>,         // 15
    RunExecutor<&AEAIController::ExecGoalTeleportToTarget>,     // 16
    RunExecutor<&AEAIController::ExecGoalMoveToWhileAttacking>, // 17
    RunExecutor<&AEAIController::ExecGoalStun>,                 // 18
    RunExecutor<&AEAIController::ExecGoalThrowGrenade>,         // 19
    RunExecutor<&AEAIController::ExecGoalTakeTurret>,           // 20
    RunExecutor<&AEAIController::ExecGoalGoToHands>,            // 21
    RunExecutor<&AEAIController::ExecGoalGoBehind>,             // 22
    RunExecutor<&AEAIController::ExecGoalGoInFront>,            // 23
    RunExecutor<&AEAIController::ExecGoalGoAbove>,              // 24
    RunExecutor<&AEAIController::ExecGoalJumpToWall>,           // 25
};
static_assert(kGoalTakeTurret < kExecutorTypes);

// Needs a non-null AIPawn, which ExecGoalIdle checks before it calls here.
void TurnPawnTo(AEAIController* AI, const FRotator& Rotation)
{
    FRotateTowardsParms Parms{Rotation, AskTurnSpeed(AI), 0.0f, 0};
    RaiseTarsisEvent(AI->AIPawn, TARSIS_RotateTowardsRotator, &Parms);
}
} // namespace

// The reader can be exchanged through this pointer, but it must never be null: ExecGoalTakeTurret
// calls it without a test.
void (*GReadTurretState)(AActor* Turret, FTurretState& Out) = ReadNoTurretState;

bool AEAIController::RunCurrentGoal()
{
    UEGoal* Goal = GoalList ? GoalList->CurrentGoal : nullptr;
    if (!Goal) return false;
    // The events and executors below may drop this goal from the list, so a reference is held
    // until the result has been read.
    Goal->AddRef();
    bool bResult;
    if (Goal->GoalType >= GOAL_Main)
    {
        // The fields follow the order of the script function's parameters with the return value
        // last; script booleans take a whole u32.
        struct
        {
            AEAIController* Controller;
            float FrameTime;
            u32 ReturnValue;
        } Parms{this, LevelInfo->GetFrameDeltaTime(), 0};
        RaiseTarsisEvent(Goal, TARSIS_Execute, &Parms);
        bResult = Parms.ReturnValue != 0;
    }
    else
    {
        UEGoalMain* Main = UEGoalMain::CastObject(Goal);
        // The start event is repeated on each run until GOALF_Initialized is set, as ExecGoalIdle
        // does. A goal that is not a UEGoalMain has no such flag to read and gets the event every
        // time.
        if (!Main || !(Main->GoalFlags & GOALF_Initialized)) Goal->NotifyStart();
        bResult = ExecuteGoal(Goal);
    }
    Goal->Release();
    return bResult;
}

// Script can also call this directly with any goal, hence its own null test and reference; that
// path sends no start event.
bool AEAIController::ExecuteGoal(UEGoal* Goal)
{
    if (!Goal) return false;
    // Time is added before the executor runs, so an executor that reads it already sees this frame
    // included.
    Goal->ElapsedTime += LevelInfo->GetFrameDeltaTime();
    Goal->AddRef();
    s32 Outcome = GR_Running;
    // Only the main goal class carries the parameters an executor reads;
    // another goal of a native type counts as running.
    if (UEGoalMain* Main = UEGoalMain::CastObject(Goal); Main && Goal->GoalType < kExecutorTypes)
        Outcome = kGoalExecutors[Goal->GoalType](this, Main);
    // A running goal gives false; otherwise the answer of the end or fail event decides. Any code
    // other than GR_Running and GR_Ended counts as a failure.
    bool bResult = false;
    if (Outcome == GR_Ended)
        bResult = Goal->NotifyEnd() != 0;
    else if (Outcome != GR_Running)
        bResult = Goal->NotifyFail() != 0;
    Goal->Release();
    return bResult;
}

s32 AEAIController::ExecGoalIdle(UEGoalMain* Goal)
{
    if (!(Goal->GoalFlags & GOALF_Initialized))
    {
        StopPawn();
        Goal->GoalFlags |= GOALF_Initialized;
    }
    if (!AIPawn) return GR_Running;
    AIPawn->SetAlertLevel(AIPawn->AlertLevel, 0);
    PlayPawnBlend(AIPawn, kZeroVector, kIdleBlendTime);
    // A non-zero focus wins while the flag is clear: from (100, 0, 0) a focus of (100, 300, 0)
    // turns the pawn along (0, 300, 0). With the flag set the pawn turns toward the target's
    // location; with no focus and no flag it copies the target's own rotation.
    const bool bFlag = (Goal->GoalFlags & GOALF_Flag) != 0;
    if (!IsZero(Goal->GoalFocus) && !bFlag)
        TurnPawnTo(this, (Goal->GoalFocus - AIPawn->Location).ToRotator());
    else if (AActor* Target = Goal->GoalTarget)
        TurnPawnTo(this, bFlag ? (Target->Location - AIPawn->Location).ToRotator() : Target->Rotation);
    return GR_Running;
}

s32 AEAIController::ExecGoalTakeTurret(UEGoalMain* Goal)
{
    (void)Goal;
    AEAIPawn* Taker = AEAIPawn::CastObject(Pawn);
    AActor* Turret = Taker ? Taker->ReservedTurret : nullptr;
    // Tested on every run, so losing the turret, the controller or the last health also fails a
    // goal already under way.
    if (!Taker || Taker->Health <= 0 || !Taker->Controller || !Turret) return GR_Failed;
    FTurretState State{0, nullptr};
    GReadTurretState(Turret, State);
    if ((State.Flags & TURRET_Unusable) || State.Controller == this) return GR_Failed;

    // Zero means not yet begun, a positive value in use, and a negative one makes the next run
    // fail and go back to zero.
    if (TurretUseState == 0)
    {
        struct
        {
            FVector ReturnValue;
        } Near{kZeroVector};
        RaiseTarsisEvent(Turret, TARSIS_GetLocationNearTurret, &Near);
        // The distance includes height, and the limit itself passes: an offset of (60, 80, 0)
        // gives 3600 + 6400 = 10000 and is accepted, while (60, 81, 0) gives 10161 and fails.
        if ((Taker->Location - Near.ReturnValue).SizeSquared() > kTurretReachSquared) return GR_Failed;
        TurretUseState = 1;
        if (AEGroupAI* Group = Taker->AIGroup)
        {
            // The pawn leaves before the strategy is reinitialized, so that the strategy sets
            // itself up again without it.
            Group->RemoveFromStrategy(Taker);
            Group->StrategyRequestFlags |= GROUPREQ_Update;
            if (Group->CurrentStrategy) RaiseTarsisEvent(Group->CurrentStrategy, TARSIS_ReInitialize);
        }
        UsedTurret = Turret;
        struct
        {
            AEAIController* Controller;
            u32 ReturnValue;
        } Reserve{this, 0};
        // The use state and UsedTurret are already set when the turret's script runs; a refusal
        // clears both again below.
        RaiseTarsisEvent(Turret, TARSIS_ReserveTurret, &Reserve);
        if (Reserve.ReturnValue)
        {
            static const FName UseTurret = FName::FromText("s_UseTurret");
            GotoStateAndLabel(UseTurret, FName(NAME_None));
            return GR_Running;
        }
        TurretUseState = 0;
        UsedTurret = nullptr;
        return GR_Failed;
    }
    if (TurretUseState < 0)
    {
        TurretUseState = 0;
        UsedTurret = nullptr;
        return GR_Failed;
    }
    return GR_Running;
}

// --- Natives.

u32 AEAIController::execRunCurrentGoal(FScriptFrame& Stack, void* Result)
{
    // The parameter list must be finished before the goal runs, since the run can itself enter
    // script.
    FinishParms(Stack);
    return WriteBool(Result, RunCurrentGoal());
}
// The number is the index by which compiled script calls this native, so it must agree with the
// script declaration.
IMPLEMENT_INDEX_NATIVE(AEAIController, RunCurrentGoal, 523)

u32 AEAIController::execExecuteGoal(FScriptFrame& Stack, void* Result)
{
    // Parameters are read from the script stream in order, so this comes before FinishParms.
    UEGoal* Goal = ReadParam<UEGoal*>(Stack);
    FinishParms(Stack);
    return WriteBool(Result, ExecuteGoal(Goal));
}
IMPLEMENT_INDEX_NATIVE(AEAIController, ExecuteGoal, 524)
