// The route search: the best-first search over the links a pawn may take
// (costs, filters, the open list's limits) and the choice of the route's
// ends around it.
#include "engine/gameplay/navigation.h"
#include "engine/runtime/input.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/ai_support.h"
#include "engine/world/controller.h"
#include "engine/world/tests/support/actor_native_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"
#include "engine/world/tests/support/test_path_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class ARouteTestController : public TNeutralActorSlots<AAIController>
{
    DECLARE_CLASS(ARouteTestController, AAIController, 0, Core)
public:
    ARouteTestController() {}
    s32 Tick(float, s32) override { return 1; }
};

// A pawn whose candidate list is the list a test gives it.
class ARoutePawn : public AReachPawn
{
    DECLARE_CLASS(ARoutePawn, AReachPawn, 0, Core)
public:
    ARoutePawn() {}
    UESList* GetCandidateList() override { return Candidates; }
    UESList* Candidates = nullptr;
};

class RouteSearch : public ActorNativeTest
{
protected:
    void SetUp() override
    {
        ActorNativeTest::SetUp();
        Traces = std::make_unique<FScriptedTraces>();
        Traces->bClearByDefault = true;
        Controller = Builder->AddActor<ARouteTestController>("RCtl");
        Pawn = Builder->AddActor<ARoutePawn>("RPawn");
        Pawn->Controller = Controller;
        Controller->Pawn = Pawn;
        Pawn->CollisionRadius = 20.0f;
        Pawn->CollisionHeight = 40.0f;
        Pawn->SafeFallSpeed = 600.0f;
        Pawn->SlowSpeedFraction = 0.5f;
        Pawn->PawnFlags |= PAWN_CanWalk;
        Pawn->AttachFlags |= AF_Movable;
    }
    void TearDown() override
    {
        Traces.reset();
        ActorNativeTest::TearDown();
    }
    // A path node at Location, appended to the level's list.
    ATestPathNode* Node(const FVector& Location)
    {
        auto* N = Builder->AddActor<ATestPathNode>(("RN" + std::to_string(Nodes.size())).c_str());
        N->Location = Location;
        N->RuntimeFlags |= RF_TraceGroupSelect;
        if (Nodes.empty())
            Info->NavigationPointList = N;
        else
            Nodes.back()->NextNavPoint = N;
        Nodes.push_back(N);
        return N;
    }
    // A link that a 36 x 92 walker may take, Length long.
    UReachSpec* Link(ANavigationPoint* From, ANavigationPoint* To, s32 Length)
    {
        UReachSpec* Spec = new (Package(), NAME_None) UReachSpec;
        Spec->FromPoint = From;
        Spec->ToPoint = To;
        Spec->LinkLength = Length;
        Spec->MaxRadius = 36;
        Spec->MaxHeight = 92;
        Spec->LinkFlags = 0x100;
        From->OutLinks.AddItem(Spec);
        return Spec;
    }
    // The goal-mark search from Start toward Goal after a full reset.
    ANavigationPoint* Search(ANavigationPoint* Start, ANavigationPoint* Goal)
    {
        Pawn->ResetPathSearch();
        Goal->NavFlags |= NAV_SearchGoal;
        Start->SearchCost = 0;
        float Weight = 0.0f;
        return Pawn->BestPathSearch(&GoalMarkEvaluator, Start, Pawn->GetReachFlags(), Weight);
    }
    void Candidates(std::initializer_list<ANavigationPoint*> Points)
    {
        if (!Pawn->Candidates)
        {
            Pawn->Candidates = new (Package(), FName::FromText("Candidates", 1)) UESList;
            Pawn->Candidates->Head = nullptr;
        }
        Pawn->Candidates->Empty();
        for (ANavigationPoint* P : Points)
            Pawn->Candidates->Append(P);
    }

    std::unique_ptr<FScriptedTraces> Traces;
    ARouteTestController* Controller = nullptr;
    ARoutePawn* Pawn = nullptr;
    std::vector<ANavigationPoint*> Nodes;
};

TEST_F(RouteSearch, TheCheapestRouteWinsAndLeavesItsBackLinks)
{
    ANavigationPoint* A = Node(V(0, 0, 0));
    ANavigationPoint* B = Node(V(100, 0, 0));
    ANavigationPoint* C = Node(V(100, 100, 0));
    ANavigationPoint* D = Node(V(200, 0, 0));
    Link(A, D, 500); // direct but long
    Link(A, B, 100);
    Link(B, D, 100);
    Link(A, C, 50);
    Link(C, D, 100);
    C->DefaultEntryCost = 100; // entering C costs extra
    EXPECT_EQ(Search(A, D), D);
    EXPECT_EQ(D->SearchCost, 200);
    EXPECT_EQ(D->CameFrom, B);
    EXPECT_EQ(B->CameFrom, A);
    EXPECT_EQ(C->SearchCost, 150);
}

TEST_F(RouteSearch, LinksOutsideThePawnsMaskSizeOrLandingSpeedAreNeverTaken)
{
    ANavigationPoint* A = Node(V(0, 0, 0));
    ANavigationPoint* B = Node(V(100, 0, 0));
    UReachSpec* L = Link(A, B, 100);
    struct FCase
    {
        s32 Flags, Radius, Height, Landing;
        bool Taken;
    } Cases[] = {
        {0x100, 36, 92, 0, true},   {0x101, 36, 92, 0, true},    {0x102, 36, 92, 0, false}, // flying
        {0x108, 36, 92, 0, false},  {0x180, 36, 92, 0, false},                              // drop, blocked
        {0x120, 36, 92, 0, false}, // needs 0x80 controller
        {0x100, 20, 40, 0, true},   {0x100, 19, 92, 0, false},   {0x100, 36, 39, 0, false},
        {0x100, 36, 92, 600, true}, {0x100, 36, 92, 601, false},
    };
    for (const FCase& Case : Cases)
    {
        L->LinkFlags = Case.Flags;
        L->MaxRadius = Case.Radius;
        L->MaxHeight = Case.Height;
        L->LandingSpeed = Case.Landing;
        EXPECT_EQ(Search(A, B) == B, Case.Taken) << std::hex << Case.Flags << std::dec << " " << Case.Radius
                                                 << " " << Case.Height << " " << Case.Landing;
    }
    // A controller with special handling admits 0x20 links.
    Controller->ControllerFlags |= CTRL_SpecialHandling;
    L->LinkFlags = 0x120;
    L->MaxRadius = 36;
    L->MaxHeight = 92;
    L->LandingSpeed = 0;
    EXPECT_EQ(Search(A, B), B);
}

TEST_F(RouteSearch, ALinkLowerThanTheClassHeightCostsMoreBySlowSpeed)
{
    float& DefaultHeight = appObjectField(Pawn->GetClass()->GetDefaultObject(), &AActor::CollisionHeight);
    const float SavedHeight = DefaultHeight;
    DefaultHeight = 60.0f;
    ANavigationPoint* A = Node(V(0, 0, 0));
    ANavigationPoint* B = Node(V(100, 0, 0));
    UReachSpec* L = Link(A, B, 100);
    B->DefaultEntryCost = 10;
    L->MaxHeight = 50; // fits the pawn (40) but not its class (60)
    EXPECT_EQ(Search(A, B), B);
    EXPECT_EQ(B->SearchCost, s32(1.1f / 0.5f * 100.0f + 10.0f));
    L->MaxHeight = 60;
    EXPECT_EQ(Search(A, B), B);
    EXPECT_EQ(B->SearchCost, 110);
    DefaultHeight = SavedHeight;
}

// Scores of the repeat-limit test: the evaluations seen, and the point that
// scores a little.
struct FRouteScoreLog
{
    static inline s32 Calls = 0;
    static inline ANavigationPoint* Scored = nullptr;
    static float Evaluate(ANavigationPoint* Point, APawn*, float)
    {
        Calls++;
        return Point == Scored ? 0.5f : 0.0f;
    }
};

TEST_F(RouteSearch, AnEvaluatorThatNeverReachesOneEndsAfter250ExpansionsWhenSomethingScored)
{
    // A chain of 400 points.
    for (s32 i = 0; i < 400; i++)
    {
        Node(V(10.0f * float(i), 0, 0));
        if (i) Link(Nodes[i - 1], Nodes[i], 10);
    }
    Pawn->ResetPathSearch();
    Nodes[0]->SearchCost = 0;
    FRouteScoreLog::Calls = 0;
    FRouteScoreLog::Scored = Nodes[3];
    float Weight = 0.0f;
    EXPECT_EQ(Pawn->BestPathSearch(&FRouteScoreLog::Evaluate, Nodes[0], 0x101, Weight), Nodes[3]);
    EXPECT_EQ(Weight, 0.5f);
    EXPECT_EQ(FRouteScoreLog::Calls, 252);

    // Nothing above 0: the search runs to the end of the open list.
    Pawn->ResetPathSearch();
    Nodes[0]->SearchCost = 0;
    FRouteScoreLog::Calls = 0;
    FRouteScoreLog::Scored = nullptr;
    Weight = 0.0f;
    EXPECT_EQ(Pawn->BestPathSearch(&FRouteScoreLog::Evaluate, Nodes[0], 0x101, Weight), nullptr);
    EXPECT_EQ(FRouteScoreLog::Calls, 400);
}

TEST_F(RouteSearch, AnInsertionNeedingA502ndStepGivesUp)
{
    // An open list left behind (no reset) with Ahead points cheaper than the
    // new one: the insertion walks past all of them.
    for (s32 Ahead : {501, 502})
    {
        Nodes.clear();
        Info->NavigationPointList = nullptr;
        ANavigationPoint* Start = Node(V(0, 0, 0));
        ANavigationPoint* Goal = Node(V(100, 0, 0));
        Link(Start, Goal, 100);
        Pawn->ResetPathSearch();
        Goal->NavFlags |= NAV_SearchGoal;
        Start->SearchCost = 0;
        ANavigationPoint* Last = Start;
        for (s32 i = 0; i < Ahead; i++)
        {
            ANavigationPoint* P = Node(V(0, 10, 0));
            P->SearchCost = 0;
            P->OpenPrev = Last;
            Last->OpenNext = P;
            Last = P;
        }
        float Weight = 0.0f;
        EXPECT_EQ(Pawn->BestPathSearch(&GoalMarkEvaluator, Start, 0x101, Weight),
                  Ahead == 501 ? Goal : nullptr)
            << Ahead;
    }

    // A cyclic list cannot hold the search.
    Nodes.clear();
    Info->NavigationPointList = nullptr;
    ANavigationPoint* Start = Node(V(0, 0, 0));
    ANavigationPoint* Goal = Node(V(100, 0, 0));
    ANavigationPoint* P = Node(V(0, 10, 0));
    ANavigationPoint* Q = Node(V(0, 20, 0));
    Link(Start, Goal, 100);
    Pawn->ResetPathSearch();
    Start->SearchCost = P->SearchCost = Q->SearchCost = 0;
    Start->OpenNext = P;
    P->OpenNext = Q;
    Q->OpenNext = P;
    float Weight = 0.0f;
    EXPECT_EQ(Pawn->BestPathSearch(&GoalMarkEvaluator, Start, 0x101, Weight), nullptr);
}

TEST_F(RouteSearch, FindRouteWithoutNavigationPointsAnswersZero)
{
    Info->NavigationPointList = nullptr;
    EXPECT_EQ(Pawn->FindRoute(nullptr, V(100, 0, 0), nullptr, 1, 0.0f), 0.0f);
}

TEST_F(RouteSearch, AGoalNextToTheAnchorIsReachedWithoutASearch)
{
    // The anchor at the origin; the pawn comes from -X. A destination on the
    // pawn's side (dot above 0.9) is the next point itself; one on the other
    // side sends the pawn through the anchor first.
    ANavigationPoint* Anchor = Node(V(0, 0, 0));
    Candidates({Anchor});
    Pawn->ReachableX = {0.0f, -100.0f, 100.0f};
    auto* Goal = Builder->AddActor<ARouteTestController>("RGoal"); // any actor that is not a pawn
    struct FCase
    {
        FVector GoalAt;
        bool GoalFirst;
    } Cases[] = {
        {V(-100, 0, 0), true},    // same side
        {V(-100, 40, 0), true},   // dot 0.928
        {V(-100, 60, 0), false},  // dot 0.857
        {V(-100, 100, 0), false}, // dot 0.707
        {V(100, 0, 0), false},    // beyond the anchor
    };
    for (const FCase& Case : Cases)
    {
        Pawn->Location = V(-200, 0, 0);
        Pawn->CurrentNavPoint = nullptr;
        Goal->Location = Case.GoalAt;
        Controller->RoutePath[0] = nullptr;
        const float Result = Pawn->FindRoute(Goal, Goal->Location, nullptr, 1, 0.0f);
        EXPECT_FLOAT_EQ(Result, (Case.GoalAt - Pawn->Location).Size()) << Case.GoalAt.Y;
        EXPECT_EQ(Controller->RoutePath[0], Case.GoalFirst ? static_cast<AActor*>(Goal) : Anchor)
            << Case.GoalAt.X << " " << Case.GoalAt.Y;
        EXPECT_EQ(Pawn->CurrentNavPoint, Anchor);
    }
}

TEST_F(RouteSearch, FindRouteSearchesFromTheVisibleAnchorToThePointNearTheDestination)
{
    ANavigationPoint* A = Node(V(0, 0, 0));
    ANavigationPoint* B = Node(V(500, 0, 0));
    ANavigationPoint* C = Node(V(1000, 0, 0));
    Link(A, B, 500);
    Link(B, C, 500);
    Candidates({A, B, C});
    Pawn->ReachableX = {0.0f, 1100.0f}; // the anchor from the pawn, the goal from the end
    Pawn->Location = V(-100, 0, 0);
    Pawn->PhysicsMode = PHYS_None; // no drop of the destination
    auto* Goal = Builder->AddActor<ARouteTestController>("RGoal2");
    Goal->Location = V(1100, 0, 0);
    const float Result = Pawn->FindRoute(Goal, V(0, 0, 0), nullptr, 1, 0.0f);
    EXPECT_EQ(Result, 1.0f);
    EXPECT_EQ(Pawn->CurrentNavPoint, A);
    EXPECT_EQ(Controller->RouteEnd, C);
    EXPECT_FLOAT_EQ(Controller->RouteLength, 1000.0f + 100.0f + 100.0f); // start distance 100, end 100
    EXPECT_TRUE(C->NavFlags & NAV_SearchGoal);

    // Out of 1600 units nothing is a candidate.
    Pawn->CurrentNavPoint = nullptr;
    Pawn->Location = V(-1700, 0, 0);
    EXPECT_EQ(Pawn->FindRoute(Goal, V(0, 0, 0), nullptr, 1, 0.0f), 0.0f);
}

// The chain A -> B -> C along +X, the pawn 100 short of A and the destination
// beyond C, reachable from the end at X 1100.
class RouteToDestination : public RouteSearch
{
protected:
    void SetUp() override
    {
        RouteSearch::SetUp();
        ANavigationPoint* A = Node(V(0, 0, 0));
        ANavigationPoint* B = Node(V(500, 0, 0));
        End = Node(V(1000, 0, 0));
        Link(A, B, 500);
        Link(B, End, 500);
        Candidates({A, B, End});
        Pawn->ReachableX = {0.0f, 1100.0f};
    }
    // Searches from the start spot to Goal; the route's length beyond the
    // end point shows where the search took the destination to be, here
    // below or at (1100, 0, DestZ).
    void ExpectDestinationAt(AActor* Goal, float DestZ)
    {
        Pawn->Location = V(-100, 0, 0);
        Pawn->CurrentNavPoint = nullptr;
        Controller->RouteEnd = nullptr;
        EXPECT_EQ(Pawn->FindRoute(Goal, V(0, 0, 0), nullptr, 1, 0.0f), 1.0f);
        EXPECT_EQ(Controller->RouteEnd, End);
        EXPECT_EQ(Pawn->Location, V(-100, 0, 0)) << "the pawn is back where it stood";
        const float EndDistance = (V(1100, 0, DestZ) - End->Location).Size();
        EXPECT_NEAR(Controller->RouteLength, 1000.0f + 100.0f + EndDistance, 0.5f);
    }
    ANavigationPoint* End = nullptr;
};

TEST_F(RouteToDestination, AGoalsDestinationDropsWhereAWalkingOrMode3PawnFitsThere)
{
    // No floor below: the drop goes the whole 1000 units.
    auto* Goal = Builder->AddActor<ARouteTestController>("RDropGoal");
    Goal->Location = V(1100, 0, 200);
    Traces->OnSpot(FScriptedTraces::SPOT_AdjustExtent, Goal->Location, FScriptedTraces::Taken());
    struct FCase
    {
        u8 Mode;
        bool bFitChecked; // the placement test runs and finds the spot taken
        float DestZ;
    } Cases[] = {
        {PHYS_Walking, false, -800.0f}, {3, false, -800.0f},          {PHYS_None, false, 200.0f},
        {PHYS_Falling, false, 200.0f},  {PHYS_Walking, true, 200.0f},
    };
    const auto Flags = Pawn->CollisionFlags;
    for (const FCase& Case : Cases)
    {
        Pawn->PhysicsMode = Case.Mode;
        Pawn->CollisionFlags = Case.bFitChecked ? Flags | CF_CollideWorld : Flags;
        SCOPED_TRACE(testing::Message() << int(Case.Mode) << " " << Case.bFitChecked);
        ExpectDestinationAt(Goal, Case.DestZ);
    }
}

TEST_F(RouteToDestination, AFallingPawnGoalIsSearchedToAsAPointWhereItIsNow)
{
    auto* Faller = Builder->AddActor<ARoutePawn>("RFaller");
    Faller->AttachFlags |= AF_Movable;
    Faller->KindFlags |= KF_Pawn; // the flag a pawn class's defaults carry
    Faller->CollisionRadius = 20.0f;
    Faller->CollisionHeight = 40.0f;
    Faller->SafeFallSpeed = 600.0f;
    // A floor 100 below it for the reachability probe at a plain destination.
    Traces->OnSegment(V(1100, 0, 200), V(1100, 0, 60),
                      FScriptedTraces::Blocked(Info, V(1100, 0, 100), V(0, 0, 1), 100.0f / 140.0f));
    struct FCase
    {
        u8 SearcherMode, GoalMode;
        float DestZ; // -800: kept as a goal, its destination dropped
    } Cases[] = {
        {PHYS_Walking, PHYS_Falling, 200.0f},
        {3, PHYS_Falling, -800.0f}, // a mode 3 searcher keeps the goal
        {PHYS_Walking, PHYS_Walking, -800.0f},
    };
    for (const FCase& Case : Cases)
    {
        Faller->Location = V(1100, 0, 200);
        Faller->Velocity = V(0, 0, -300);
        Faller->PhysicsMode = Case.GoalMode;
        Pawn->PhysicsMode = Case.SearcherMode;
        SCOPED_TRACE(testing::Message() << int(Case.SearcherMode) << " " << int(Case.GoalMode));
        ExpectDestinationAt(Faller, Case.DestZ);
        EXPECT_EQ(Faller->Location, V(1100, 0, 200)) << "the predicted landing is not kept";
        EXPECT_EQ(Faller->Velocity, V(0, 0, -300));
    }
}
