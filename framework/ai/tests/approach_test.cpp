// The actor approach and the route follower: arrival straight above the
// target, the stuck clock behind a blocking pawn, the stop while movement
// is refused, route popping with all 16 route points used, arrival at a
// point near a held cover point, and the route failure that sticks until
// the destination changes.
#include "framework/ai/tests/support/steering_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class ApproachTest : public AISteeringTest
{
protected:
    void SetUp() override
    {
        AISteeringTest::SetUp();
        Pawn->Location = {0, 0, 0, 0};
        AI->DetourMarker = World->AddActor<ATestActor>("AvoidMarker");
        AI->MoveMarker = World->AddActor<ATestActor>("DestinationMarker");
        for (AActor* Marker : {AI->DetourMarker, AI->MoveMarker})
            Marker->AttachFlags |= AF_Movable;
        Goal->Location = {300, 0, 0, 0};
    }
};

TEST_F(ApproachTest, ATargetStraightAboveOrBelowIsReachedAtOnce)
{
    for (const float Z : {500.0f, -80.0f})
    {
        Goal->Location = {0, 0, Z, 0};
        AI->AIFlags = AIF_FireSuppressed;
        EXPECT_EQ(AI->MoveToActor(Goal, 1, false, 0, false, false), 1);
        EXPECT_EQ(AI->AIFlags, 0u);
        EXPECT_TRUE(World->Traces.Traces.empty());
    }
}

TEST_F(ApproachTest, APawnThatMayNotMoveStopsAndWaits)
{
    Pawn->Velocity = {50, 0, 0, 0};
    Pawn->Acceleration = {5, 0, 0, 0};
    Pawn->TurnFlags = EPAWNTURN_InProgress;
    AI->AIFlags = AIF_MovementSuspended;
    EXPECT_EQ(AI->MoveToActor(Goal, 1, false, 0, false, false), 0);
    EXPECT_TRUE(IsZero(Pawn->Velocity));
    EXPECT_TRUE(IsZero(Pawn->Acceleration));
    EXPECT_EQ(Pawn->TurnFlags, 0u);
    // Without the avoid marker the approach refuses to run; a missing target
    // only stops the pawn.
    AI->AIFlags = 0;
    AI->DetourMarker = nullptr;
    Pawn->Velocity = {50, 0, 0, 0};
    EXPECT_EQ(AI->MoveToActor(Goal, 1, false, 0, false, false), 0);
    EXPECT_TRUE(IsZero(Pawn->Velocity));
    EXPECT_EQ(AI->MoveToActor(nullptr, 1, true, 0, false, false), 0);
    // While the latent walk runs, other approaches wait.
    AI->CreateStateFrame();
    AI->StateFrame->LatentAction = LATENT_AIPointMove;
    AI->DetourMarker = Goal;
    Pawn->Velocity = {50, 0, 0, 0};
    EXPECT_EQ(AI->MoveToActor(Goal, 1, false, 0, false, false), 0);
    EXPECT_EQ(Pawn->Velocity.X, 50.0f);
    AI->StateFrame->LatentAction = 0;
}

TEST_F(ApproachTest, APawnBehindABlockingPawnGivesUpAfterJustOver2Seconds)
{
    ATestEPawn* Blocker = World->AddActor<ATestEPawn>("Blocker");
    Blocker->KindFlags |= KF_Pawn;
    Blocker->Location = {60, 0, 0, 0};
    World->Traces.OnSegment(Pawn->Location, Goal->Location,
                            FScriptedTraces::Blocked(Blocker, {40, 0, 0, 0}, {-1, 0, 0, 0}, 0.1f));
    AI->PathHelperA = AI->DetourMarker; // the first frame forgets the detour point
    AI->DetourMarker->Location = {0, 50, 0, 0};
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Blocker, {40, 0, 0, 0}, {-1, 0, 0, 0}, 0.1f));
    const float Start = 1.0f;
    float Now = Start;
    World->Level->LevelTime = Now;
    EXPECT_EQ(AI->MoveToActor(Goal, 1, false, 0, false, false), 0);
    EXPECT_EQ(Now - AI->StuckStartTime, 0.5f); // the clock reads 0.5 s at once
    EXPECT_EQ(AI->PathHelperA, nullptr);
    Now += 0.125f;
    World->Level->LevelTime = Now;
    EXPECT_EQ(AI->MoveToActor(Goal, 1, false, 0, false, false), 0);
    EXPECT_EQ(Now - AI->StuckStartTime, 1.0f); // and 1 s behind a pawn
    s32 Result = 0;
    while (Result == 0 && Now < 10.0f)
    {
        Now += 0.125f;
        World->Level->LevelTime = Now;
        Result = AI->MoveToActor(Goal, 1, false, 0, false, false);
    }
    EXPECT_EQ(Result, 2);
    EXPECT_EQ(Now - Start, 2.25f); // the clock passed 3 s
    EXPECT_NE(AI->AIFlags & AIF_ReplanRoute, 0u);
    EXPECT_EQ(AI->StuckStartTime, 0.0f);
}

TEST_F(ApproachTest, AnApproachStepsTowardTheAimAtHalfTheFrameTime)
{
    World->Info->FrameDeltaTime = 0.5f;
    EXPECT_EQ(AI->MoveToActor(Goal, 2, false, 0, false, false), 0);
    EXPECT_EQ(AI->MoveRequest, Goal);
    EXPECT_EQ(AI->MoveKind, 2);
    EXPECT_EQ(World->Info->FrameDeltaTime, 0.5f);
    EXPECT_EQ(Pawn->Acceleration.X, 1000.0f);
}

TEST_F(ApproachTest, PoppingAFullRouteLeavesTheLastEntryEmpty)
{
    ATestPatrolPoint* Points[16];
    for (s32 i = 0; i < 16; i++)
    {
        const std::string Name = "RoutePoint" + std::to_string(i);
        Points[i] = World->AddPatrolPoint(Name.c_str(), FVector{100.0f * float(i + 1), 500, 0, 0});
        AI->RoutePath[i] = Points[i];
    }
    const FVector Destination{2000, 500, 0, 0};
    AI->MoveDestination = Destination; // no re-plan
    AI->RouteTarget = nullptr;
    AI->LastShortcutTime = World->Level->LevelTime; // no corner cutting this frame
    AI->FollowRouteStep(Destination, 1, nullptr, 0, 0, 0);
    for (s32 i = 0; i < 15; i++)
        EXPECT_EQ(AI->RoutePath[i], Points[i + 1]) << i;
    EXPECT_EQ(AI->RoutePath[15], nullptr);
    EXPECT_EQ(AI->RouteTarget, Points[1]);

    // A shorter route moves down up to its end.
    AI->RoutePath[3] = nullptr;
    AI->RouteTarget = nullptr;
    AI->FollowRouteStep(Destination, 1, nullptr, 0, 0, 0);
    EXPECT_EQ(AI->RoutePath[0], Points[2]);
    EXPECT_EQ(AI->RoutePath[1], Points[3]);
    EXPECT_EQ(AI->RoutePath[2], nullptr);
}

TEST_F(ApproachTest, ADestinationNearTheHeldCoverPointElsewhereIsReachedOnRePlan)
{
    ATestPatrolPoint* Cover = World->AddPatrolPoint("Cover", FVector{400, 400, 0, 0});
    AI->CurrentNavPoint = Cover;
    Pawn->Location = {5, 5, 0, 0};
    const FVector Near{24, 5, 0, 0};
    AI->MoveDestination = {1, 2, 3, 0};
    EXPECT_EQ(AI->FollowRouteStep(Near, 1, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(AI->MoveDestination, Near);
    EXPECT_EQ(AI->MoveMarker->Location, Pawn->Location);
}

TEST_F(ApproachTest, ARouteThatFailsFailsAtOnceUntilTheDestinationChanges)
{
    // Unreachable (no floor under it) and no route found.
    const FVector Far{900, 0, 0, 0};
    EXPECT_EQ(AI->FollowRouteStep(Far, 1, nullptr, 0, 0, 0), 2);
    EXPECT_NE(AI->AIFlags & AIF_RouteFailed, 0u);
    World->Traces.Traces.clear();
    EXPECT_EQ(AI->FollowRouteStep(Far, 1, nullptr, 0, 0, 0), 2);
    EXPECT_TRUE(World->Traces.Traces.empty());
    // A reachable destination that fits: the destination marker goes there
    // and the pawn walks to it.
    const FVector Reachable{200, 0, 0, 0};
    World->Traces.OnSegment(Reachable, Reachable - FVector{0, 0, 150, 0},
                            FScriptedTraces::Blocked(nullptr, Reachable, {0, 0, 1, 0}, 0.5f));
    Pawn->ReachableX.push_back(200.0f);
    EXPECT_EQ(AI->FollowRouteStep(Reachable, 1, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(AI->AIFlags & AIF_RouteFailed, 0u);
    EXPECT_EQ(AI->RouteTarget, AI->MoveMarker);
    EXPECT_EQ(AI->MoveMarker->Location, Reachable);
    EXPECT_EQ(AI->MoveRequest, AI->MoveMarker);
}

TEST_F(ApproachTest, AStandingPawnArrivesOnThePointAndADetourPointAsksForANewRoute)
{
    Pawn->AttachFlags |= AF_Movable;
    ATestPatrolPoint* Point = World->AddPatrolPoint("Arrival", FVector{5, 5, 0, 0});
    Point->NavFlags |= NAV_ReachRemembered;
    Pawn->TurnFlags = EPAWNTURN_InProgress;
    // The snap trace runs down 8 units below the point at the pawn's height.
    World->Traces.OnSegment({5, 5, 0, 0}, {5, 5, -8, 0},
                            FScriptedTraces::Blocked(nullptr, {5, 5, -4, 0}, {0, 0, 1, 0}, 0.5f));
    EXPECT_EQ(AI->MoveToActor(Point, 1, false, 0, false, false), 1);
    EXPECT_EQ(Pawn->Location, (FVector{5, 5, -3, 0}));
    EXPECT_EQ(Pawn->LastReachedNavPoint, Point);
    EXPECT_EQ(Pawn->TurnFlags, 0u);
    EXPECT_EQ(World->Traces.Traces.back().TraceFlags, 0x77u);

    // Arriving at the detour point: it joins the route, and both side points
    // are dropped for a new route.
    AI->PathHelperA = AI->DetourMarker;
    AI->DetourMarker->Location = Pawn->Location + FVector{4, 4, 0, 0};
    World->Traces.Traces.clear();
    EXPECT_EQ(AI->MoveToActor(Goal, 1, false, 0, false, false), 0);
    EXPECT_EQ(World->Traces.Traces.front().TraceFlags, 0x401u); // the way to the detour point, clear
    EXPECT_EQ(AI->RoutePath[0], AI->DetourMarker);
    EXPECT_EQ(AI->PathHelperA, nullptr);
    EXPECT_NE(AI->AIFlags & AIF_ReplanRoute, 0u);
}

TEST_F(ApproachTest, ACuttableRoutePointInClearViewIsCutToAtMostEvery015Seconds)
{
    ATestPatrolPoint* Route[3];
    for (s32 i = 0; i < 3; i++)
    {
        Route[i] = World->AddPatrolPoint(("Cut" + std::to_string(i)).c_str(),
                                         FVector{200.0f * float(i + 1), 0, 0, 0});
        AI->RoutePath[i] = Route[i];
    }
    const FVector Destination{1000, 0, 0, 0};
    AI->MoveDestination = Destination;
    AI->RouteTarget = Route[0];
    AI->LastShortcutTime = World->Level->LevelTime - 0.1f;
    // Not cuttable, or too soon: the route stays.
    AI->FollowRouteStep(Destination, 1, nullptr, 0, 0, 0);
    EXPECT_EQ(AI->RouteTarget, Route[0]);
    Route[1]->NavFlags |= NAV_Cuttable;
    AI->FollowRouteStep(Destination, 1, nullptr, 0, 0, 0);
    EXPECT_EQ(AI->RouteTarget, Route[0]);
    Route[1]->KindFlags |= KF_NoCornerCut;
    AI->LastShortcutTime = World->Level->LevelTime - 0.25f;
    AI->FollowRouteStep(Destination, 1, nullptr, 0, 0, 0);
    EXPECT_EQ(AI->RouteTarget, Route[0]);
    EXPECT_EQ(AI->LastShortcutCandidate, Route[1]);
    EXPECT_EQ(AI->LastShortcutTime, World->Level->LevelTime);

    Route[1]->KindFlags &= ~u32(KF_NoCornerCut);
    AI->LastShortcutTime = World->Level->LevelTime - 0.25f;
    World->Traces.Traces.clear();
    AI->FollowRouteStep(Destination, 1, nullptr, 0, 0, 0);
    EXPECT_EQ(AI->RouteTarget, AI->MoveMarker);
    EXPECT_EQ(AI->MoveMarker->Location, Route[1]->Location);
    EXPECT_EQ(AI->RoutePath[0], Route[1]);
    EXPECT_EQ(AI->RoutePath[1], Route[2]);
    EXPECT_EQ(AI->RoutePath[2], nullptr);
    ASSERT_FALSE(World->Traces.Traces.empty());
    EXPECT_EQ(World->Traces.Traces[0].TraceFlags, 0x20E6u);
    EXPECT_EQ(World->Traces.Traces[0].Extent, (FVector{15, 15, 24, 0}));
}

TEST_F(ApproachTest, APlacementThatDoesNotFitIsNudgedOffTheWallsOrRefused)
{
    using FSpot = FScriptedTraces;
    const FVector Extent{20, 20, 50, 0};
    FVector Location{100, 0, 0, 0};
    EXPECT_TRUE(AI->FindFreePlacement(Extent, Location, 0));
    EXPECT_EQ(Location, (FVector{100, 0, 0, 0}));
    // A wall on the -X side at half the nudge: moved 0.55 x 20 away from it.
    World->Traces.QueueSpot(FSpot::SPOT_Nearest, FSpot::Taken());
    World->Traces.QueueTrace(FSpot::Blocked(nullptr, {90, 0, 0, 0}, {1, 0, 0, 0}, 0.5f));
    EXPECT_TRUE(AI->FindFreePlacement(Extent, Location, 0));
    EXPECT_NEAR(Location.X, 111.0f, 0.001f);
    EXPECT_EQ(World->Traces.Traces[0].End, (FVector{80, 0, 0, 0}));
    EXPECT_EQ(World->Traces.Traces[0].TraceFlags, 0x46u);
    // Still taken after every nudge: refused, the location as it was.
    for (s32 i = 0; i < 3; i++)
        World->Traces.QueueSpot(FSpot::SPOT_Nearest, FSpot::Taken());
    FVector Kept{300, 0, 0, 0};
    EXPECT_FALSE(AI->FindFreePlacement(Extent, Kept, 0));
    EXPECT_EQ(Kept, (FVector{300, 0, 0, 0}));
    // A zero extent only asks whether the point is free.
    World->Traces.QueueSpot(FSpot::SPOT_Nearest, FSpot::Taken());
    EXPECT_FALSE(AI->FindFreePlacement(kZeroVector, Kept, 0));
}

TEST_F(ApproachTest, AnAimMoreThan35UnitsBehindTheTravelTurnsThePawnInsteadOfStepping)
{
    Pawn->Velocity = {100, 0, 0, 0};
    struct FCase
    {
        FVector Aim;
        bool bTurns;
    };
    const FCase Cases[] = {{{-36, 0, 0, 0}, true},
                           {{-35, 0, 0, 0}, false},    // not beyond 35 units
                           {{-100, 100, 0, 0}, false}, // dot -0.707: not behind enough
                           {{-100, 0, 500, 0}, true}}; // height does not count
    for (const FCase& C : Cases)
    {
        Pawn->Velocity = {100, 0, 0, 0}; // the point move stops a turning pawn
        Goal->Location = C.Aim;
        World->Traces.Traces.clear();
        AI->MoveRequest = nullptr;
        EXPECT_EQ(AI->MoveToActor(Goal, 1, false, 0, false, false), 0);
        // Turning hands the aim to the point move; stepping traces for blockers first.
        EXPECT_EQ(World->Traces.Traces.empty(), C.bTurns) << C.Aim.X;
    }
    // With the height kept, an aim high above is not behind the travel: a step.
    Pawn->Velocity = {100, 0, 0, 0};
    Goal->Location = {-10, 0, 500, 0};
    World->Traces.Traces.clear();
    AI->MoveToActor(Goal, 1, false, 0, false, true);
    EXPECT_FALSE(World->Traces.Traces.empty());
}

} // namespace
