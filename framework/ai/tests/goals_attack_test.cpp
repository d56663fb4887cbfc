// The attack and movement goals: the firing turn that holds Attack back, its
// time limit and aim, the floor snap and chaining of MoveTo with its time
// limit, MoveAndAttack's fire delays, MoveToWhileAttacking's failed route,
// and the controller's target.
#include "framework/ai/goals.h"
#include "framework/ai/tests/support/goal_fixture.h"

#include <gtest/gtest.h>

namespace
{

class AttackGoalTest : public AIGoalTest
{
protected:
    std::vector<const char*> ExtraEvents() const override
    {
        return {"RotateTowardsRotator", "GetMoveSpeed", "PlayBlend", "BlendAnimOverCurrent"};
    }
    void SetUp() override
    {
        AIGoalTest::SetUp();
        Foe = World->AddMember("Foe", "FoePawn");
        FoePawn = static_cast<AEPawn*>(Foe->Pawn);
        FoePawn->Location = {400, 0, 0, 0};
        // Away from the pawn: a move toward either has a direction (a
        // facing without one would mark the frame as a perceiving one).
        World->PlayerPawn->Location = {300, 300, 0, 0};
    }
    // Runs Goal's executor as the goal runner does, the frame's flags
    // cleared first as the controller's tick clears them.
    s32 Tick(s32 (AEAIController::*Exec)(UEGoalMain*), UEGoalMain* Run)
    {
        AI->AIFlags &= ~u32(AIF_FrameAction);
        AI->FocusPoint = kZeroVector;
        return (AI->*Exec)(Run);
    }
    bool Fired() const { return (AI->AIFlags & AIF_FrameAction) != 0; }

    ATestEAIController* Foe = nullptr;
    AEPawn* FoePawn = nullptr;
};

TEST_F(AttackGoalTest, AttackWaitsUninitialisedWhileAPartnerHoldsTheFiringTurn)
{
    UEGoalMain* Attack = MakeGoal("Attack", GOAL_Attack);
    Attack->GoalTarget = FoePawn;
    Attack->GoalValue = 3.0f;
    Foe->AIFlags |= AIF_FiringTurn;
    AI->AIFlags |= AIF_FiringTurn;
    for (s32 i = 0; i < 3; i++)
        EXPECT_EQ(Tick(&AEAIController::ExecGoalAttack, Attack), 0);
    EXPECT_EQ(Attack->GoalFlags & GOALF_Initialized, 0u);
    EXPECT_EQ(Attack->GoalTimer, 0.0f);
    EXPECT_EQ(AI->AIFlags & AIF_FiringTurn, 0u); // its own turn is given up
    EXPECT_FALSE(Fired());

    Foe->AIFlags &= ~u32(AIF_FiringTurn);
    EXPECT_EQ(Tick(&AEAIController::ExecGoalAttack, Attack), 0);
    EXPECT_NE(Attack->GoalFlags & GOALF_Initialized, 0u);
    EXPECT_EQ(Attack->GoalTimer, 2.75f);
    EXPECT_TRUE(Fired());
}

TEST_F(AttackGoalTest, AttackWithATimeLimitEndsAfterItAndWithoutOneWhenTheTargetDies)
{
    UEGoalMain* Timed = MakeGoal("Timed", GOAL_Attack);
    Timed->GoalTarget = FoePawn;
    Timed->GoalValue = 3.0f;
    for (s32 i = 1; i < 12; i++)
    {
        ASSERT_EQ(Tick(&AEAIController::ExecGoalAttack, Timed), 0) << i;
        EXPECT_TRUE(Fired()) << i;
    }
    AI->AIFlags |= AIF_FireSuppressed;
    EXPECT_EQ(Tick(&AEAIController::ExecGoalAttack, Timed), 1); // 12 ticks of 0.25 s
    EXPECT_EQ(AI->AIFlags & AIF_FireSuppressed, 0u);
    EXPECT_GT(FoePawn->Health, 0);

    // No limit: it runs until the target has no health left.
    UEGoalMain* Open = MakeGoal("Open", GOAL_Attack);
    Open->GoalTarget = FoePawn;
    for (s32 i = 0; i < 40; i++)
        ASSERT_EQ(Tick(&AEAIController::ExecGoalAttack, Open), 0) << i;
    FoePawn->Health = 0;
    EXPECT_EQ(Tick(&AEAIController::ExecGoalAttack, Open), 1);
    // A target that script takes away ends it too.
    UEGoalMain* Gone = MakeGoal("Gone", GOAL_Attack);
    Gone->GoalTarget = World->PlayerPawn;
    EXPECT_EQ(Tick(&AEAIController::ExecGoalAttack, Gone), 0);
    Gone->GoalTarget = nullptr;
    EXPECT_EQ(Tick(&AEAIController::ExecGoalAttack, Gone), 1);
}

TEST_F(AttackGoalTest, AttackStartsFromItsPointAndAimsAtTheTarget)
{
    // No target: fails at start, uninitialised.
    UEGoalMain* Missing = MakeGoal("Missing", GOAL_Attack);
    EXPECT_EQ(Tick(&AEAIController::ExecGoalAttack, Missing), 2);
    EXPECT_EQ(Missing->GoalFlags & GOALF_Initialized, 0u);

    // From a firing point: the delay cleared and the fire stamp a second
    // back; the alert level from the move flags; the pawn's own location.
    ATestPatrolPoint* Point = World->AddPatrolPoint("Firing", FVector{0, 0, 0, 0});
    Point->NavFlags |= NAV_FiringPoint;
    AI->CurrentNavPoint = Point;
    AI->AIFlags |= AIF_DelayAttack | AIF_Overshooting;
    Pawn->PlayerAttackParam = 7.0f;
    Pawn->EPawnFlags |= EPAWN_SkipTickTurn;
    UEGoalMain* Attack = MakeGoal("Attack", GOAL_Attack);
    Attack->GoalTarget = FoePawn;
    Attack->GoalMoveFlags = 5;
    Pawn->Location = {0, 0, 10, 0};
    EXPECT_EQ(Tick(&AEAIController::ExecGoalAttack, Attack), 0);
    EXPECT_EQ(AI->AIFlags & (AIF_DelayAttack | AIF_Overshooting), 0u);
    EXPECT_NE(AI->AIFlags & AIF_UpperBodyAim, 0u);
    EXPECT_EQ(AI->FireTimeStamp, World->Level->LevelTime - 1.0f);
    EXPECT_EQ(Attack->GoalLocation, (FVector{0, 0, 10, 0}));
    EXPECT_EQ(Attack->GoalWaitFlags, 5);
    EXPECT_EQ(Pawn->AlertLevel, 5);
    EXPECT_EQ(Pawn->PlayerAttackParam, 0.0f); // not the player
    EXPECT_EQ(Pawn->EPawnFlags & EPAWN_SkipTickTurn, 0u);
    // A pawn with another controller is aimed at where it stands.
    EXPECT_EQ(AI->FocusPoint, FoePawn->Location);

    // A pawn without a controller is aimed at its eyes while the enemy is
    // visible, at its feet otherwise; the assigned point would win.
    Foe->Pawn = nullptr;
    FoePawn->Controller = nullptr;
    FVector Eyes, Direction;
    FoePawn->GetEyePoint(Eyes, Direction);
    Tick(&AEAIController::ExecGoalAttack, Attack);
    EXPECT_EQ(AI->FocusPoint, FoePawn->Location);
    AI->AIFlags |= AIF_EnemyVisible;
    Tick(&AEAIController::ExecGoalAttack, Attack);
    EXPECT_EQ(AI->FocusPoint, Eyes);

    // A non-pawn target: the focus and the goal's focus follow it.
    Goal->Location = {0, 300, 0, 0};
    Attack->GoalTarget = Goal;
    Tick(&AEAIController::ExecGoalAttack, Attack);
    EXPECT_EQ(AI->FocusPoint, Goal->Location);
    EXPECT_EQ(Attack->GoalFocus, Goal->Location);

    // A suspended point fails the goal.
    Point->NavFlags |= NAV_PointSuspended;
    EXPECT_EQ(Tick(&AEAIController::ExecGoalAttack, Attack), 2);
}

TEST_F(AttackGoalTest, AnAttackOnThePlayerTakesTheClassDefaultForAnUnsetPlayerParameter)
{
    UObject* Default = Pawn->GetClass()->GetDefaultObject();
    ASSERT_NE(Default, nullptr);
    appObjectField(Default, &AEPawn::PlayerAttackParam) = 4.5f;
    for (const float Own : {0.0f, 2.0f})
    {
        Pawn->PlayerAttackParam = Own;
        UEGoalMain* Attack = MakeGoal("OnPlayer", GOAL_Attack);
        Attack->GoalTarget = World->PlayerPawn;
        EXPECT_EQ(Tick(&AEAIController::ExecGoalAttack, Attack), 0);
        EXPECT_EQ(Pawn->PlayerAttackParam, Own == 0.0f ? 4.5f : Own);
    }
    appObjectField(Default, &AEPawn::PlayerAttackParam) = 0.0f;
}

TEST_F(AttackGoalTest, MoveToSnapsOntoAFloorWithinFiveHeightsOnly)
{
    // Collision height 50: the trace looks 250 units down. A floor at 0.
    struct FCase
    {
        float Above;
        float Expected;
    };
    for (const FCase C : {FCase{200.0f, 50.0f}, FCase{300.0f, 300.0f}, FCase{40.0f, 40.0f}})
    {
        World->Traces.Traces.clear();
        const FVector Start{500, 0, C.Above, 0};
        const FVector End{500, 0, C.Above - 250.0f, 0};
        if (End.Z <= 0.0f)
            World->Traces.OnSegment(
                Start, End, FScriptedTraces::Blocked(nullptr, FVector{500, 0, 0, 0}, {0, 0, 1, 0}, 0.5f));
        UEGoalMain* Move = MakeGoal("Move", GOAL_MoveTo);
        Move->GoalLocation = Start;
        EXPECT_EQ(Tick(&AEAIController::ExecGoalMoveTo, Move), 0) << C.Above;
        EXPECT_EQ(Move->GoalLocation.Z, C.Expected) << C.Above;
        ASSERT_FALSE(World->Traces.Traces.empty());
        EXPECT_EQ(World->Traces.Traces[0].Start, Start);
        EXPECT_EQ(World->Traces.Traces[0].End, End);
        EXPECT_EQ(World->Traces.Traces[0].TraceFlags, 0x77u);
        EXPECT_EQ(World->Traces.Traces[0].Source, Pawn);
        EXPECT_EQ(Move->GoalMoveFlags, 2); // 0 becomes 2, and the wait kind takes it
        EXPECT_EQ(Move->GoalWaitFlags, 2);
    }
}

TEST_F(AttackGoalTest, MoveToFailsWithoutADestinationOrAfterItsTimeAndFindsTaggedActors)
{
    UEGoalMain* Nowhere = MakeGoal("Nowhere", GOAL_MoveTo);
    EXPECT_EQ(Tick(&AEAIController::ExecGoalMoveTo, Nowhere), 2);
    EXPECT_EQ(Nowhere->GoalFlags & GOALF_Initialized, 0u);

    // The tagged actor is the subject and the destination; the target's
    // place is the focus.
    Goal->Tag = N("Spot");
    Goal->Location = {600, 0, 0, 0};
    UEGoalMain* Timed = MakeGoal("Timed", GOAL_MoveTo);
    Timed->GoalTag = N("Spot");
    Timed->GoalTarget = FoePawn;
    Timed->GoalValue = 2.0f;
    Timed->GoalMoveFlags = 3;
    for (s32 i = 1; i < 8; i++)
        ASSERT_EQ(Tick(&AEAIController::ExecGoalMoveTo, Timed), 0) << i;
    EXPECT_EQ(Timed->GoalSubject, Goal);
    EXPECT_EQ(Timed->GoalLocation, Goal->Location);
    EXPECT_EQ(Timed->GoalWaitFlags, 3);
    EXPECT_EQ(AI->FocusPoint, FoePawn->Location);
    EXPECT_EQ(Tick(&AEAIController::ExecGoalMoveTo, Timed), 2); // 2 s without arriving

    // A route that fails fails the goal at once.
    GiveMarkers();
    UEGoalMain* Unreachable = MakeGoal("Unreachable", GOAL_MoveTo);
    Unreachable->GoalLocation = {900, 0, 0, 0};
    EXPECT_EQ(Tick(&AEAIController::ExecGoalMoveTo, Unreachable), 2);
}

TEST_F(AttackGoalTest, AChainedMoveToRunsOnIntoTheNextLegWithoutStopping)
{
    GiveMarkers();
    Pawn->Location = {100, 0, 0, 0};
    StandOnReachableFloor();
    Goal->Tag = N("Leg");
    Goal->Location = {100, 700, 0, 0};
    struct FCase
    {
        bool bStopExactly;
        bool bNextByTag;
    };
    for (const FCase C : {FCase{false, false}, FCase{false, true}, FCase{true, false}})
    {
        UEGoalMain* First = MakeGoal("First", GOAL_MoveTo);
        First->GoalLocation = {100, 0, 0, 0};
        if (C.bStopExactly) First->GoalFlags |= GOALF_Flag;
        UEGoalMain* Next = MakeGoal("Next", GOAL_MoveTo);
        if (C.bNextByTag)
            Next->GoalTag = N("Leg");
        else
            Next->GoalLocation = {500, 0, 0, 0};
        First->LinkedGoal = Next;
        List->CurrentGoal = First;
        Pawn->Velocity = {100, 0, 0, 0};
        Pawn->Acceleration = kZeroVector;
        AI->MoveDestination = kZeroVector;

        EXPECT_EQ(Tick(&AEAIController::ExecGoalMoveTo, First), 1);
        if (C.bStopExactly)
        {
            EXPECT_TRUE(IsZero(Pawn->Velocity)); // the final move stops it first
            continue;
        }
        const FVector Leg = C.bNextByTag ? Goal->Location : FVector{500, 0, 0, 0};
        EXPECT_EQ(Pawn->Acceleration, (Leg - Pawn->Location) * 1000.0f);
        EXPECT_EQ(Pawn->Velocity, (FVector{100, 0, 0, 0}));
        if (C.bNextByTag)
        {
            EXPECT_EQ(Next->GoalSubject, Goal);
            EXPECT_EQ(Next->GoalLocation, Goal->Location);
        }
    }
}

TEST_F(AttackGoalTest, MoveAndAttackFiresAfterAFullDelayOfSight)
{
    UEGoalMain* Run = MakeGoal("Run", GOAL_MoveAndAttack);
    Run->GoalLocation = {900, 0, 0, 0};
    Run->GoalAnim = N("Aiming");
    AI->AIFlags |= AIF_EnemyVisible;
    AI->ControllerFlags |= CTRL_PlayerSeen;
    // 0.4 s ticks: the first shot at 0.8 s.
    GTickDeltaTime = 0.4f;
    EXPECT_EQ(Tick(&AEAIController::ExecGoalMoveAndAttack, Run), 0);
    EXPECT_FALSE(Fired());
    EXPECT_EQ(Run->GoalSubject, World->PlayerPawn);
    EXPECT_EQ(AI->Target, World->PlayerPawn);
    EXPECT_EQ(Pawn->EventNamesSeen().front(), "BlendAnimOverCurrent");
    EXPECT_EQ(Tick(&AEAIController::ExecGoalMoveAndAttack, Run), 0);
    EXPECT_TRUE(Fired());
    FVector Eyes, Direction;
    World->PlayerPawn->GetEyePoint(Eyes, Direction);
    EXPECT_EQ(AI->FocusPoint, Eyes);
    Tick(&AEAIController::ExecGoalMoveAndAttack, Run);
    EXPECT_TRUE(Fired()); // it goes on firing while it sees the player

    // One tick without sight, then 1.0 s of sight before the next shot.
    GTickDeltaTime = 0.25f;
    AI->ControllerFlags &= ~u32(CTRL_PlayerSeen);
    Tick(&AEAIController::ExecGoalMoveAndAttack, Run);
    EXPECT_FALSE(Fired());
    EXPECT_EQ(Run->GoalTimer, 1.0f);
    AI->ControllerFlags |= CTRL_PlayerSeen;
    for (s32 i = 0; i < 3; i++)
    {
        Tick(&AEAIController::ExecGoalMoveAndAttack, Run);
        EXPECT_FALSE(Fired()) << i;
    }
    Tick(&AEAIController::ExecGoalMoveAndAttack, Run);
    EXPECT_TRUE(Fired());
    // A pawn passing through a blocker holds its fire.
    Pawn->PassThroughActor = Goal;
    Tick(&AEAIController::ExecGoalMoveAndAttack, Run);
    EXPECT_FALSE(Fired());
}

TEST_F(AttackGoalTest, MoveAndAttackFailsWithoutItsTaggedActorOrADestination)
{
    UEGoalMain* Tagged = MakeGoal("Tagged", GOAL_MoveAndAttack);
    Tagged->GoalTag = N("Nobody");
    EXPECT_EQ(Tick(&AEAIController::ExecGoalMoveAndAttack, Tagged), 2);
    UEGoalMain* Nowhere = MakeGoal("Nowhere", GOAL_MoveAndAttack);
    EXPECT_EQ(Tick(&AEAIController::ExecGoalMoveAndAttack, Nowhere), 2);
    // The tagged actor is the destination; a failing route fails the goal.
    GiveMarkers();
    Goal->Tag = N("There");
    Goal->Location = {900, 0, 0, 0};
    Tagged->GoalTag = N("There");
    EXPECT_EQ(Tick(&AEAIController::ExecGoalMoveAndAttack, Tagged), 2);
    EXPECT_EQ(Tagged->GoalTarget, Goal);
    EXPECT_EQ(Tagged->GoalLocation, Goal->Location);
}

TEST_F(AttackGoalTest, MoveToWhileAttackingWithAFailedRouteEndsInTheSameTickWhenTheTurnIsFree)
{
    GiveMarkers();
    UEGoalMain* Missing = MakeGoal("Missing", GOAL_MoveToWhileAttacking);
    EXPECT_EQ(Tick(&AEAIController::ExecGoalMoveToWhileAttacking, Missing), 2);

    for (const bool bPartnerFires : {true, false})
    {
        Foe->AIFlags = bPartnerFires ? AIF_FiringTurn : 0u;
        UEGoalMain* Run = MakeGoal("Run", GOAL_MoveToWhileAttacking);
        Run->GoalLocation = {900, 0, 0, 0}; // no route there
        Run->GoalTarget = World->PlayerPawn;
        Run->GoalMoveFlags = 4;
        AI->AIFlags |= AIF_FireSuppressed;
        AI->MoveDestination = kZeroVector;
        const s32 Result = Tick(&AEAIController::ExecGoalMoveToWhileAttacking, Run);
        EXPECT_EQ(Result, bPartnerFires ? 0 : 1);
        EXPECT_EQ(Run->GoalLocation, Pawn->Location);
        EXPECT_EQ(AI->AIFlags & AIF_RouteFailed, 0u);
        EXPECT_EQ(Fired(), !bPartnerFires);
        EXPECT_EQ(Run->GoalWaitFlags, 4);
        EXPECT_EQ(Pawn->AlertLevel, 4);
        if (!bPartnerFires)
        {
            EXPECT_EQ(AI->AIFlags & AIF_FireSuppressed, 0u);
        }
    }
}

TEST_F(AttackGoalTest, TheTargetIsSetAndACrouchingPlayerIsAimedLower)
{
    World->PlayerPawn->Location = {10, 20, 30, 0};
    World->PlayerPawn->CollisionHeight = 40.0f;
    EXPECT_FALSE(AI->SetTarget(World->PlayerPawn));
    EXPECT_EQ(AI->Target, World->PlayerPawn);
    EXPECT_EQ(AI->TargetLocation, (FVector{10, 20, 30, 0}));
    World->Player->PlayerFlags |= 0x80000000u;
    AI->ControllerFlags |= CTRL_PlayerSeen;
    EXPECT_TRUE(AI->SetTarget(World->PlayerPawn));
    EXPECT_EQ(AI->TargetLocation, (FVector{10, 20, 10, 0}));
    // Another actor is aimed at where it stands.
    Goal->Location = {1, 2, 3, 0};
    AI->SetTarget(Goal);
    EXPECT_EQ(AI->TargetLocation, (FVector{1, 2, 3, 0}));
    EXPECT_EQ(AI->Target, Goal);
}

} // namespace
