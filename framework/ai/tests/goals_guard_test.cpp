// The guard and patrol goals: the guard's post, default facing and walk
// back when pushed; the patrol's start, its pauses (endless, advancing or
// held on the point), its retried first route and its end as a guard.
#include "framework/ai/goals.h"
#include "framework/ai/tests/support/goal_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class GuardGoalTest : public AIGoalTest
{
protected:
    void SetUp() override
    {
        AIGoalTest::SetUp();
        GiveMarkers();
        StandOnReachableFloor();
        Info = new (Pkg, N("PatrolInfo")) UEPatrolInfo;
    }
    s32 Run(s32 (AEAIController::*Exec)(UEGoalMain*), UEGoalMain* Run) { return (AI->*Exec)(Run); }
    ATestPatrolPoint* PatrolAt(const char* Name, const FVector& Location)
    {
        ATestPatrolPoint* Point = World->AddPatrolPoint(Name, Location);
        Point->PatrolInfo = Info;
        AI->PatrolPoint = Point;
        return Point;
    }

    UEPatrolInfo* Info = nullptr;
};

TEST_F(GuardGoalTest, AGuardTakesItsPostFacingAheadAndWalksBackOnlyWhenPushedPast100Units)
{
    Pawn->Rotation = {0, 16384, 0};
    AI->PersonalityTime = 5.0f;
    UEGoalMain* Guard = MakeGoal("Guard", GOAL_Guard);
    EXPECT_EQ(Run(&AEAIController::ExecGoalGuard, Guard), 0);
    EXPECT_EQ(Guard->GoalLocation, Pawn->Location);
    EXPECT_NEAR(Guard->GoalFocus.X, 0.0f, 0.01f);
    EXPECT_NEAR(Guard->GoalFocus.Y, 100.0f, 0.01f);
    EXPECT_EQ(Guard->GoalFlags & GOALF_FlagB, 0u) << "no focus given";
    EXPECT_EQ(Guard->GoalMoveFlags, 2);
    EXPECT_EQ(Guard->GoalWaitFlags, 2);
    EXPECT_EQ(AI->PersonalityTime, 0.0f);
    EXPECT_NE(Guard->GoalFlags & GOALF_Flag, 0u) << "at its post at once";

    struct FCase
    {
        float Push;
        bool bWalksBack;
    };
    for (const FCase& C : {FCase{99.0f, false}, FCase{101.0f, true}})
    {
        AI->AIFlags |= AIF_RouteFailed;
        Pawn->Location = {C.Push, 0, 0, 0};
        for (s32 i = 0; i < 5; i++)
            ASSERT_EQ(Run(&AEAIController::ExecGoalGuard, Guard), 0) << C.Push;
        EXPECT_EQ((Guard->GoalFlags & GOALF_Flag) == 0, C.bWalksBack) << C.Push;
        EXPECT_EQ((AI->AIFlags & AIF_RouteFailed) == 0, C.bWalksBack) << C.Push;
    }
}

TEST_F(GuardGoalTest, AGuardPostsAtItsTaggedActorKeepsAGivenFocusAndWithoutARouteStaysWhereItIs)
{
    Goal->Tag = N("Post");
    Goal->Location = {900, 0, 0, 0};
    UEGoalMain* Guard = MakeGoal("Guard", GOAL_Guard);
    Guard->GoalTag = N("Post");
    Guard->GoalFocus = {0, 300, 0, 0};
    Guard->GoalMoveFlags = 3;
    EXPECT_EQ(Run(&AEAIController::ExecGoalGuard, Guard), 0);
    EXPECT_EQ(Guard->GoalTarget, Goal);
    EXPECT_EQ(Guard->GoalLocation, Goal->Location);
    EXPECT_NE(Guard->GoalFlags & GOALF_FlagB, 0u);
    EXPECT_EQ(AI->FocusPoint, Guard->GoalFocus);
    EXPECT_EQ(Guard->GoalMoveFlags, 3);
    // No route to the post: the guard takes it where it stands.
    EXPECT_NE(Guard->GoalFlags & GOALF_Flag, 0u);

    // A pawn that may not start moving guards where it stands.
    Pawn->EPawnFlags |= EPAWN_CannotStartMoving;
    UEGoalMain* Held = MakeGoal("Held", GOAL_Guard);
    Held->GoalLocation = {900, 0, 0, 0};
    Run(&AEAIController::ExecGoalGuard, Held);
    EXPECT_EQ(Held->GoalLocation, Pawn->Location);
}

TEST_F(GuardGoalTest, APatrolFailsToStartWithoutAPointOrItsPatrolInformation)
{
    UEGoalMain* None = MakeGoal("None", GOAL_Patrol);
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, None), 2);
    ATestPatrolPoint* Bare = PatrolAt("Bare", {0, 0, 0, 0});
    Bare->PatrolInfo = nullptr;
    UEGoalMain* NoInfo = MakeGoal("NoInfo", GOAL_Patrol);
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, NoInfo), 2);
    EXPECT_EQ(NoInfo->GoalFlags & GOALF_Initialized, 0u);
    EXPECT_EQ(NoInfo->GoalType, GOAL_Patrol);
}

TEST_F(GuardGoalTest, APatrolPausesAtItsPointsAndBecomesAGuardWhereTheNetworkEnds)
{
    ATestPatrolPoint* Point = PatrolAt("First", {0, 0, 0, 0});
    AI->PersonalityTime = 3.0f;
    UEGoalMain* Patrol = MakeGoal("Patrol", GOAL_Patrol);
    Patrol->GoalValue = 7.0f;
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, Patrol), 0);
    EXPECT_EQ(Patrol->GoalMoveFlags, 2);
    EXPECT_EQ(Patrol->GoalWaitFlags, 2);
    EXPECT_EQ(AI->PersonalityTime, 0.0f);
    EXPECT_NE(Patrol->GoalFlags & GOALF_FlagB, 0u);
    EXPECT_NE(Patrol->GoalFlags & GOALF_Flag, 0u) << "on the network: its first point reached";
    // The point asks for no wait, so the patrol moves on at once; the
    // network has one point, so none follows it.
    EXPECT_EQ(Patrol->GoalValue, 0.0f);
    EXPECT_EQ(AI->PatrolPoint, nullptr);
    AI->PatrolPoint = Point;

    // A pause of 10000 never runs out; meanwhile the personality idle is
    // tried every tick (this pawn has none to play, so it faces the focus).
    Patrol->GoalValue = 10000.0f;
    Patrol->GoalFocus = {0, 400, 0, 0};
    AI->PersonalityTime = 3.0f;
    for (s32 i = 0; i < 50; i++)
        ASSERT_EQ(Run(&AEAIController::ExecGoalPatrol, Patrol), 0) << i;
    EXPECT_EQ(Patrol->GoalValue, 10000.0f);
    EXPECT_EQ(AI->PersonalityTime, 0.0f);
    // A pause that runs down tries no idle and faces the focus at the
    // point's move kind, else the goal's (the pawn stands on its point, so
    // the focus stays).
    AI->AIPawn->Location = Point->Location;
    Point->PointMoveKind = 5;
    Patrol->GoalValue = 100.0f;
    AI->PersonalityTime = 3.0f;
    Run(&AEAIController::ExecGoalPatrol, Patrol);
    EXPECT_EQ(AI->MoveKind, 5);
    EXPECT_EQ(AI->PersonalityTime, 3.0f);
    Point->PointMoveKind = 0;
    Patrol->GoalValue = 1.0f;
    Run(&AEAIController::ExecGoalPatrol, Patrol);
    EXPECT_EQ(Patrol->GoalValue, 0.75f);
    EXPECT_EQ(AI->MoveKind, 2);

    // A pause that runs out with bAdvancePatrol clears it and the animation.
    Patrol->GoalValue = 0.5f;
    Patrol->GoalAnim = N("Look");
    AI->AIFlags |= AIF_AdvancePatrol;
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, Patrol), 0);
    EXPECT_EQ(Patrol->GoalAnim, N("Look"));
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, Patrol), 0);
    EXPECT_EQ(AI->AIFlags & AIF_AdvancePatrol, 0u);
    EXPECT_EQ(Patrol->GoalAnim, FName(NAME_None));
    EXPECT_EQ(AI->PatrolPoint, nullptr) << "moved on past the network's one point";
    AI->PatrolPoint = Point;
    // A pending name holds the pawn on its point, and is used up.
    Patrol->GoalValue = 0.25f;
    Patrol->GoalAnim = N("Look");
    AI->PendingPatrolName = N("Pending");
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, Patrol), 0);
    EXPECT_EQ(AI->PendingPatrolName, FName(NAME_None));
    EXPECT_EQ(Patrol->GoalAnim, FName(NAME_None));
    EXPECT_EQ(AI->PatrolPoint, Point);
    // The next tick walks to it again and reaches it at once: a point that
    // now asks for a wait holds the pawn there.
    Info->WaitTime = 3.0f;
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, Patrol), 0);
    EXPECT_EQ(Patrol->GoalValue, 3.0f);
    EXPECT_EQ(AI->PatrolPoint, Point);

    // Walking on: a point without patrol information ends the network.
    Patrol->GoalValue = 0.0f;
    Point->PatrolInfo = nullptr;
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, Patrol), 2);
    EXPECT_EQ(Patrol->GoalType, GOAL_Guard);
    EXPECT_EQ(Patrol->GoalFlags & GOALF_Initialized, 0u);
    EXPECT_EQ(AI->PatrolPoint, Point);
    // So does no point at all: past the network's one point there is none.
    Point->PatrolInfo = Info;
    Info->WaitTime = 0.0f;
    UEGoalMain* Lost = MakeGoal("Lost", GOAL_Patrol);
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, Lost), 0);
    EXPECT_EQ(AI->PatrolPoint, nullptr);
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, Lost), 2);
    EXPECT_EQ(Lost->GoalType, GOAL_Guard);
}

TEST_F(GuardGoalTest, APatrolRetriesItsFirstRouteOnceThenStartsOverWhenCurrentAndFailsOtherwise)
{
    PatrolAt("Far", {900, 0, 0, 0});
    UEGoalMain* Patrol = MakeGoal("Patrol", GOAL_Patrol);
    List->CurrentGoal = Patrol;
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, Patrol), 0);
    EXPECT_NE(AI->AIFlags & AIF_ReplanRoute, 0u) << "the next route step searches again";
    EXPECT_EQ(Patrol->GoalFlags & GOALF_FlagB, 0u);
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, Patrol), 0);
    EXPECT_EQ(Patrol->GoalFlags & GOALF_Initialized, 0u) << "the current goal starts over";

    // Not the current goal: the second failure fails it.
    List->CurrentGoal = nullptr;
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, Patrol), 0);
    EXPECT_EQ(Run(&AEAIController::ExecGoalPatrol, Patrol), 2);
    EXPECT_EQ(Patrol->GoalFlags & GOALF_FlagB, 0u);
    EXPECT_EQ(Patrol->GoalType, GOAL_Patrol);
}

} // namespace
