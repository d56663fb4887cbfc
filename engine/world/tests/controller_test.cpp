// Controllers: the latent moves and their polls, sight (SeePawn, ShowSelf),
// the route cache and path natives, the controller list; the player
// controller's binding, view target, URL options and screen conversion; and
// the engine-package helpers the controllers and the renderer share.
#include "engine/actor/serialisation.h"
#include "engine/actor/tests/support/frand_script.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/mesh/tests/support/fake_mesh_instance.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "engine/runtime/input.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/controller.h"
#include "engine/world/package_helpers.h"
#include "engine/world/tests/support/actor_native_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"
#include "engine/world/tests/support/test_path_node.h"
#include "engine/world/tests/support/test_player.h"

#include "core/tests/support/memory_file_manager.h"
#include "core/math/math_constants.h"
#include "core/text/config_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A controller whose own slots are the controller's (FinishAnim, its poll,
// the state transition).
class ATestController : public TNeutralActorSlots<AAIController>
{
    DECLARE_CLASS(ATestController, AAIController, 0, Core)
public:
    ATestController() {}
    // Does nothing, so the tests that use this class drive the latent polls by hand and nothing
    // else moves the controller.
    s32 Tick(float, s32) override { return 1; }
    // Naming AController explicitly sends the call to the controller's own code, whatever the base
    // template does with the slot.
    void FinishAnim() override { AController::FinishAnim(); }
    s32 PollFinishAnim(s32 Channel) override { return AController::PollFinishAnim(Channel); }
};

// Controllers whose tick is their class's own.
class ATickingController : public TNeutralActorSlots<AAIController>
{
    DECLARE_CLASS(ATickingController, AAIController, 0, Core)
public:
    ATickingController() {}
};

class ATickingPlayer : public TNeutralActorSlots<APlayerController>
{
    DECLARE_CLASS(ATickingPlayer, APlayerController, 0, Core)
public:
    ATickingPlayer() {}
};

// A subclass that adds nothing. It lets a search by class meet a node that derives from the wanted
// class without being exactly of it.
class AOtherPathNode : public ATestPathNode
{
    DECLARE_CLASS(AOtherPathNode, ATestPathNode, 0, Core)
public:
    AOtherPathNode() {}
};

class AControllerTestLight : public TNeutralActorSlots<ALight>
{
    DECLARE_CLASS(AControllerTestLight, ALight, 0, Core)
public:
    AControllerTestLight() {}
};

class Controllers : public ActorNativeTest
{
protected:
    void SetUp() override
    {
        ActorNativeTest::SetUp();
        // Every line is clear and every spot free unless a test says otherwise.
        Traces = std::make_unique<FScriptedTraces>();
        Traces->bClearByDefault = true;
        Controller = MakeController("Ctl", {"SeePlayer", "SeeMonster", "LongFall", "PlayMoveToDest"});
        Pawn = MakePawn("Pawn", Controller);
    }
    void TearDown() override
    {
        Traces.reset();
        ActorNativeTest::TearDown();
    }

    // Builds a controller of a fresh class derived from T whose listed events are recorded. That
    // class is made at run time, so it is given T's defaults before the object is created from it.
    template <class T = ATestController>
    T* MakeController(const char* Name, std::initializer_list<const char*> Events)
    {
        UClass* Class = MakeRecordingClass((std::string("C") + Name).c_str(), Events, T::StaticClass());
        Class->Defaults = T::StaticClass()->Defaults;
        T* C = static_cast<T*>(
            UObject::CreateObject(Class, Package(), Named(Name), 0, nullptr, GErrorDevice, 0));
        // The object is created directly and not through the builder, so its level links are
        // filled in here.
        C->Level = Level;
        C->LevelInfo = Info;
        // Latent and Poll go through StateFrame without a check, so every controller needs one
        // before a test touches it.
        C->CreateStateFrame();
        return C;
    }
    // Links pawn and controller both ways; a null owner gives a pawn nobody controls. Visibility
    // 128 stands for a sight range of 2500 in the sight tests below, where 64 gives 1250.
    AReachPawn* MakePawn(const char* Name, AController* Owner)
    {
        AReachPawn* P = Builder->AddActor<AReachPawn>(Name);
        P->Visibility = 128;
        P->Controller = Owner;
        if (Owner) Owner->Pawn = P;
        return P;
    }
    // Nodes 100 units apart along X, each one's CameFrom naming the node before it, as a finished
    // search would leave them. They get no reach links and are not put on the level's navigation
    // list; tests that search add both.
    std::vector<ANavigationPoint*> Chain(s32 Count)
    {
        std::vector<ANavigationPoint*> Nodes;
        for (s32 i = 0; i < Count; i++)
        {
            auto* Node = Builder->AddActor<ATestPathNode>(("N" + std::to_string(Nodes.size())).c_str());
            Node->Location = V(100.0f * float(i), 0, 0);
            // Read before the new node is pushed, so back() is still the previous one; the first
            // node has no predecessor.
            Node->CameFrom = i ? Nodes.back() : nullptr;
            Nodes.push_back(Node);
        }
        return Nodes;
    }
    // A one-way link any test pawn may take.
    UReachSpec* Link(ANavigationPoint* From, ANavigationPoint* To)
    {
        UReachSpec* Spec = new (Package(), NAME_None) UReachSpec;
        Spec->FromPoint = From;
        Spec->ToPoint = To;
        // The length is cut to whole units: 100 between neighbours made by Chain.
        Spec->LinkLength = s32((To->Location - From->Location).Size());
        Spec->MaxRadius = Spec->MaxHeight = 200;
        Spec->LinkFlags = 0x100;
        // Only the starting node learns of the link, which is what makes it one-way.
        From->OutLinks.AddItem(Spec);
        return Spec;
    }
    // Runs a poll native once, as a tick would, with the elapsed time as the first float of its
    // parameter block. The other three floats are zero.
    template <class TExec> void Poll(AController* C, TExec Exec, float Delta)
    {
        alignas(16) float Parm[4] = {Delta};
        (C->*Exec)(*C->StateFrame, Parm);
    }
    // A reference, so tests can put a controller into a latent action as well as read it. Zero
    // means that nothing is being waited for.
    s32& Latent(AController* C) { return C->StateFrame->LatentAction; }
    // Member pointers of the derived classes have to be cast to the common native type before Call
    // can take them. The result may only be invoked on an object of the class it came from.
    static FExec X(u32 (AController::*Exec)(FScriptFrame&, void*)) { return static_cast<FExec>(Exec); }
    static FExec X(u32 (APlayerController::*Exec)(FScriptFrame&, void*)) { return static_cast<FExec>(Exec); }

    ATestController* Controller = nullptr;
    AReachPawn* Pawn = nullptr;
    std::unique_ptr<FScriptedTraces> Traces;
};

// A full turn is 65536 units. The wait ends when the desired yaw and the masked current yaw differ
// by less than 2000, or by more than 63535, which is nearly a full turn and so close again from
// the other side.
TEST_F(Controllers, FinishRotationEndsNearTheDesiredYawAsStored)
{
    struct
    {
        s32 Desired, Yaw;
        bool Ends;
    } Cases[] = {
        {70000, 4464, true},    // d = 65536: above 63535, the desired yaw is not masked
        {65000, 100, true},     // d = 64900
        {2000, 0, false},       // d = 2000 keeps waiting
        {1999, 0, true},        // d = 1999
        {0, 65536 + 500, true}, // the current yaw is masked: d = 500
    };
    for (const auto& Case : Cases)
    {
        // Started anew for each case, because a case that ended has set the latent action back to
        // zero.
        Call(Controller, X(&AController::execFinishRotation), "");
        ASSERT_EQ(Latent(Controller), LATENT_FinishRotation);
        Pawn->DesiredRotation.Yaw = Case.Desired;
        Pawn->Rotation.Yaw = Case.Yaw;
        Poll(Controller, &AController::execPollFinishRotation, 0.1f);
        EXPECT_EQ(Latent(Controller) == 0, Case.Ends) << Case.Desired << " " << Case.Yaw;
    }
    Controller->Pawn = nullptr;
    // Set by hand, so that the poll alone is tested with no pawn to look at.
    Latent(Controller) = LATENT_FinishRotation;
    Poll(Controller, &AController::execPollFinishRotation, 0.1f);
    EXPECT_EQ(Latent(Controller), 0) << "without a pawn the wait ends";
}

TEST_F(Controllers, WaitForLandingWaitsOnlyWhileFallingAndCallsLongFall)
{
    Pawn->PhysicsMode = PHYS_Walking;
    Call(Controller, X(&AController::execWaitForLanding), "");
    // The four seconds are set even for a walking pawn; only the latent action depends on falling.
    EXPECT_EQ(Controller->LatentValue, 4.0f);
    EXPECT_EQ(Latent(Controller), 0);

    Pawn->PhysicsMode = PHYS_Falling;
    Call(Controller, X(&AController::execWaitForLanding), "");
    EXPECT_EQ(Latent(Controller), LATENT_WaitForLanding);
    // Four seconds outlast one poll of 3 but not a second, so the first poll is silent and the
    // next two call LongFall once each. The event does not end the wait; only leaving the falling
    // mode does.
    Poll(Controller, &AController::execPollWaitForLanding, 3.0f);
    EXPECT_TRUE(EventsOf(Controller).empty());
    Poll(Controller, &AController::execPollWaitForLanding, 3.0f);
    Poll(Controller, &AController::execPollWaitForLanding, 1.0f);
    EXPECT_EQ(EventsOf(Controller), (std::vector<std::string>{"LongFall", "LongFall"}));
    EXPECT_EQ(Latent(Controller), LATENT_WaitForLanding);
    Pawn->PhysicsMode = PHYS_Walking;
    Poll(Controller, &AController::execPollWaitForLanding, 1.0f);
    EXPECT_EQ(Latent(Controller), 0);
}

// The remaining time is replaced by -1, which has already run out, only while the latent action is
// 384. A move in progress keeps both its value and its action.
TEST_F(Controllers, StopWaitingCutsOnlyASleepShort)
{
    Controller->LatentValue = 2.5f;
    Latent(Controller) = LATENT_MoveTo;
    Call(Controller, X(&AController::execStopWaiting), "");
    EXPECT_EQ(Controller->LatentValue, 2.5f);
    EXPECT_EQ(Latent(Controller), LATENT_MoveTo);
    Latent(Controller) = 384;
    Call(Controller, X(&AController::execStopWaiting), "");
    EXPECT_EQ(Controller->LatentValue, -1.0f);
}

TEST_F(Controllers, MoveToSetsUpTheMoveAndItsPollDetoursFirst)
{
    Pawn->MaxSpeedFactor = 0.6f;
    Pawn->SlowSpeedFraction = 0.3f;
    Pawn->WalkTopSpeed = 300.0f;
    // Left over from an earlier move, like the detour mark set below: a new move has to clear
    // both.
    Pawn->PawnFlags = PAWN_SpeedReduced;
    Pawn->AccelLimit = 100.0f;
    Controller->ControllerFlags = CTRL_Detouring;
    Var<FVector>(0) = V(300, 0, 0);
    // The second operand, the focus, is left out, so the focus point falls back to the
    // destination. The requested 0.9 is cut to MaxSpeedFactor 0.6, which is above the slow-walk
    // fraction of 0.3.
    Call(Controller, X(&AController::execMoveTo), "LocalVariable V0 Nothing FloatConst 0.9");
    EXPECT_EQ(Latent(Controller), LATENT_MoveTo);
    EXPECT_EQ(Pawn->SpeedFactor, 0.6f) << "clamped to the largest factor";
    EXPECT_EQ(Pawn->PawnFlags, 0u) << "not a slow walk; the reduced-speed mark cleared";
    EXPECT_EQ(Controller->Destination, V(300, 0, 0));
    EXPECT_EQ(Controller->FocusPoint, V(300, 0, 0));
    EXPECT_EQ(Controller->ControllerFlags & CTRL_Detouring, 0u);
    EXPECT_EQ(Pawn->Acceleration, V(100, 0, 0)) << "one steering step toward the destination";

    // A detour is walked first; the destination once the detour point is reached.
    Controller->DetourPoint = V(0, 50, 0);
    Controller->ControllerFlags |= CTRL_Detouring;
    Poll(Controller, &AController::execPollMoveTo, 0.1f);
    // All of the 100 units of acceleration point along Y, toward the detour, and none toward the
    // destination on X.
    EXPECT_EQ(Pawn->Acceleration, V(0, 100, 0));
    Pawn->Location = V(0, 50, 0);
    // One poll both drops the detour and steers on. From (0, 50) the way to (300, 0) is (300,
    // -50), about 304.1 long, so X gets 100 x 300 / 304.1 = 98.6.
    Poll(Controller, &AController::execPollMoveTo, 0.1f);
    EXPECT_EQ(Controller->ControllerFlags & CTRL_Detouring, 0u);
    EXPECT_NEAR(Pawn->Acceleration.X, 100.0f * 300.0f / std::sqrt(300.0f * 300.0f + 50.0f * 50.0f), 1e-3f);
    EXPECT_EQ(Latent(Controller), LATENT_MoveTo);
    Pawn->Location = V(300, 0, 0);
    Poll(Controller, &AController::execPollMoveTo, 0.1f);
    EXPECT_EQ(Latent(Controller), 0);
    EXPECT_EQ(Pawn->Acceleration, V(0, 0, 0)) << "stopped at the point";
}

// The controller looks along +X from the origin, so X alone decides between in range, out of range
// and behind. The checks depend on their order, as each one flips the toggle left by the one
// before.
TEST_F(Controllers, SeePawnRangeFollowsVisibility)
{
    ATestPawn* Other = MakePawn("Other", nullptr);
    Other->Visibility = 64; // range 1250
    Other->Location = V(1250, 0, 0);
    EXPECT_TRUE(Controller->SeePawn(Other, 0)) << "a distance equal to the range passes";
    EXPECT_EQ(Controller->SightStimulus, 1.0f);
    EXPECT_EQ(Controller->ControllerFlags & CTRL_SightToggle, CTRL_SightToggle);
    Other->Location = V(1251, 0, 0);
    EXPECT_FALSE(Controller->SeePawn(Other, 0));
    EXPECT_EQ(Controller->ControllerFlags & CTRL_SightToggle, 0u) << "flipped by every test";
    Other->Location = V(-100, 0, 0);
    EXPECT_FALSE(Controller->SeePawn(Other, 0)) << "behind the controller's facing";
    // Range and facing are settled before any trace is made, so the pawn too far away and the pawn
    // behind cost none.
    EXPECT_EQ(Traces->Traces.size(), 1u) << "one line of sight, for the pawn in range";

    // The tracked pawn: line of sight alone, the toggle untouched.
    Controller->TrackedPawn = Other;
    // Far out of range and behind the facing at once, so only the exemption for the tracked pawn
    // can let it be seen.
    Other->Location = V(-9000, 0, 0);
    const u32 Flags = Controller->ControllerFlags;
    EXPECT_TRUE(Controller->SeePawn(Other, 0));
    EXPECT_EQ(Controller->ControllerFlags, Flags);
    EXPECT_FALSE(Controller->SeePawn(nullptr, 0));
}

// Each block feeds the random stream exactly the values its gates should draw. The draw count then
// shows how far the test got before it answered.
TEST_F(Controllers, SeePawnRandomGatesWhenItMaySkip)
{
    ATestPawn* Other = MakePawn("Other", nullptr);
    Other->Location = V(2000, 0, 0); // beyond half the range of 2500
    // The same zone as the viewer's pawn, so the 1% acceptance applies here; the last block moves
    // the pawn to another zone.
    Other->Zone = Pawn->Zone;
    {
        ScopedFrandScript Frand({0.4f});
        EXPECT_FALSE(Controller->SeePawn(Other, 1)) << "the 50% gate";
        // One draw only: a failed gate answers at once, without the later tests.
        EXPECT_EQ(Frand.Draws(0), 1);
    }
    {
        // Past the gate, the 1% acceptance, then the height test.
        ScopedFrandScript Frand({0.6f, 0.0f});
        EXPECT_TRUE(Controller->SeePawn(Other, 1));
        EXPECT_EQ(Frand.Draws(0), 2);
    }
    {
        // Not accepted at 1%: the raised direction and the height gate.
        Other->Location = V(1000, 0, 1000);
        ScopedFrandScript Frand({0.9f, 0.9f, 0.3f});
        EXPECT_FALSE(Controller->SeePawn(Other, 1)) << "0.3 below h²/d² = 0.5";
        EXPECT_EQ(Frand.Draws(0), 3);
    }
    {
        // Other zones: seen only within the 4% acceptance.
        Other->Location = V(1200, 0, 0); // inside half the range: no 50% gate
        Other->Zone = Info;
        // A draw of 1.0 lies outside the 4%, and with a different zone there is no further test
        // that could still accept the pawn.
        ScopedFrandScript Frand({1.0f});
        EXPECT_FALSE(Controller->SeePawn(Other, 1));
    }
}

// ShowSelf offers the controller's pawn to the others in the level's controller list, so both
// controllers have to be added first. Who is told depends on the player marks and on each
// watcher's sight timer.
TEST_F(Controllers, ShowSelfLetsMonstersSeePlayers)
{
    Controller->ControllerFlags |= CTRL_Player;
    Call(Controller, X(&AController::execAddController), "");
    ATestController* Monster = MakeController("Monster", {"SeePlayer", "SeeMonster"});
    ATestPawn* MonsterPawn = MakePawn("MonsterPawn", Monster);
    MonsterPawn->Location = V(100, 0, 0);
    // Half a turn: the monster stands at X = 100 and has to look back along -X to the player at
    // the origin.
    Monster->Rotation.Yaw = 32768; // facing the player
    // Below zero, so the monster is due for a sight check; the last case sets it to 0.5 to show a
    // watcher that is not.
    Monster->SightTimer = -1.0f;
    Call(Monster, X(&AController::execAddController), "");
    {
        // Zero passes the random gates, which leaves the marks, timer and facing to decide.
        ScopedFrandScript Frand({0.0f});
        Controller->ShowSelf();
    }
    EXPECT_EQ(EventsOf(Monster), std::vector<std::string>{"SeePlayer"});
    // A monster's pawn is not shown to another monster, nor to one whose timer runs.
    Controller->ControllerFlags &= ~u32(CTRL_Player);
    Controller->ShowSelf();
    // With the watcher now a player the monster-to-monster rule no longer applies, so the running
    // timer alone keeps the event back.
    Monster->ControllerFlags |= CTRL_Player;
    Monster->SightTimer = 0.5f;
    Controller->ShowSelf();
    EXPECT_EQ(EventsOf(Monster).size(), 1u);
}

// Controllers are added at the head, so Other, added second, comes first. The repeated add must
// change nothing: putting Controller at the head again would make it point to Other while Other
// still points to it.
TEST_F(Controllers, TheControllerListRefusesDuplicatesAndIgnoresStrangers)
{
    ATestController* Other = MakeController("Other", {});
    ATestController* Stranger = MakeController("Stranger", {});
    Call(Controller, X(&AController::execAddController), "");
    Call(Other, X(&AController::execAddController), "");
    Call(Controller, X(&AController::execAddController), "");
    ASSERT_EQ(Info->ControllerList, Other);
    EXPECT_EQ(Other->NextController, Controller);
    EXPECT_EQ(Controller->NextController, nullptr) << "a second add would have made the list circular";

    // Removing a controller that was never added has to run off the end of the list and leave both
    // links alone.
    Call(Stranger, X(&AController::execRemoveController), "");
    EXPECT_EQ(Info->ControllerList, Other);
    EXPECT_EQ(Other->NextController, Controller);
    // The last entry goes first and the head after it, so both ways of unlinking are used.
    Call(Controller, X(&AController::execRemoveController), "");
    EXPECT_EQ(Other->NextController, nullptr);
    Call(Other, X(&AController::execRemoveController), "");
    EXPECT_EQ(Info->ControllerList, nullptr);
}

// The cache is filled by following CameFrom back from the end node. Of 20 nodes the start is
// dropped and the next 16 are kept, 1 to 16, so 17 to 19 do not fit, while RouteEnd still names
// the last.
TEST_F(Controllers, RouteCacheFillsSixteenEntriesNearestFirst)
{
    const std::vector<ANavigationPoint*> Long = Chain(20);
    Controller->SetRouteCache(Long.back(), 0.0f, 7.0f);
    EXPECT_EQ(Controller->RouteEnd, Long.back());
    EXPECT_EQ(Controller->RouteLength, float(Long.back()->SearchCost) + 7.0f);
    for (s32 i = 0; i < 16; i++)
        EXPECT_EQ(Controller->RoutePath[i], Long[i + 1]) << "the start node is dropped at distance 0";

    const std::vector<ANavigationPoint*> Short = Chain(3);
    Controller->SetRouteCache(Short.back(), 0.0f, 0.0f);
    EXPECT_EQ(Controller->RoutePath[0], Short[1]);
    EXPECT_EQ(Controller->RoutePath[1], Short[2]);
    // The entries past a short route must be emptied, or nodes of the long route before it would
    // still be followed.
    for (s32 i = 2; i < 16; i++)
        EXPECT_EQ(Controller->RoutePath[i], nullptr);

    // With a start distance the start stays unless the second node is a near shortcut.
    Pawn->Location = V(5000, 0, 0);
    Controller->SetRouteCache(Short.back(), 10.0f, 0.0f);
    EXPECT_EQ(Controller->RoutePath[0], Short[0]);
    EXPECT_EQ(Controller->RoutePath[2], Short[2]);

    Controller->SetRouteCache(nullptr, 0.0f, 0.0f);
    EXPECT_EQ(Controller->RouteEnd, nullptr);
}

// The only way is Other, N0, N1, N2, at X = -100, 0, 100 and 200, with one-way links. The pawn
// stands at Other, so every route starts there and that node itself is left out of the cache.
TEST_F(Controllers, PathNativesSearchTowardTheirGoals)
{
    const std::vector<ANavigationPoint*> Nodes = Chain(3);
    auto* Other = Builder->AddActor<AOtherPathNode>("Other");
    Info->NavigationPointList = Nodes[0];
    Nodes[0]->NextNavPoint = Nodes[1];
    // The list order differs from the walking order: Other sits between two nodes of the class, so
    // marking has to pass over it and go on to reach the last one.
    Nodes[1]->NextNavPoint = Other;
    Other->NextNavPoint = Nodes[2];
    Other->Location = V(-100, 0, 0);
    Link(Other, Nodes[0]);
    Link(Nodes[0], Nodes[1]);
    Link(Nodes[1], Nodes[2]);
    Pawn->CurrentNavPoint = Other;
    Pawn->Location = Other->Location; // stands at its anchor
    Other->RuntimeFlags |= RF_TraceGroupSelect;

    // Three points of the class: all marked, the search stops at the
    // nearest; the point of a subclass is not of the class.
    Symbols["NodeClass"] = ATestPathNode::StaticClass();
    Call(Controller, X(&AController::execFindPathTowardNearest), "ObjectConst NodeClass");
    EXPECT_TRUE(Nodes[1]->NavFlags & NAV_SearchGoal);
    EXPECT_TRUE(Nodes[2]->NavFlags & NAV_SearchGoal);
    EXPECT_FALSE(Other->NavFlags & NAV_SearchGoal);
    // Three nodes are marked as goals, but the first one reached from Other ends the search, 100
    // units away.
    EXPECT_EQ(Controller->RouteEnd, Nodes[0]);
    EXPECT_EQ(ResultAs<AActor*>(), Nodes[0]);

    // Toward the far node the route runs through the others.
    Symbols["Goal"] = Nodes[2];
    // The same nodes are searched again, so the pawn's search is reset before each new one.
    Pawn->ResetPathSearch();
    Call(Controller, X(&AController::execFindPathToward), "ObjectConst Goal");
    EXPECT_EQ(Controller->RouteEnd, Nodes[2]);
    EXPECT_EQ(Controller->RoutePath[0], Nodes[0]);
    EXPECT_EQ(Controller->RoutePath[1], Nodes[1]);
    EXPECT_EQ(Controller->RoutePath[2], Nodes[2]);
    // Three links of 100 units each; the pawn stands on its anchor and adds no distance of its
    // own.
    EXPECT_EQ(Controller->RouteLength, 300.0f);

    // A search that finds nothing leaves the route and answers None.
    Nodes[1]->OutLinks.Empty();
    Pawn->ResetPathSearch();
    Call(Controller, X(&AController::execFindPathToward), "ObjectConst Goal");
    EXPECT_EQ(ResultAs<AActor*>(), nullptr);
    EXPECT_EQ(Controller->RouteEnd, Nodes[2]);
    // The result is already null from the call before. It is marked first, so that a native which
    // wrote nothing would not pass.
    MarkResult();
    Call(Controller, X(&AController::execFindPathToward), "NoObject");
    EXPECT_EQ(ResultAs<AActor*>(), nullptr) << "no search for a null goal";

    Controller->Pawn = nullptr;
    MarkResult();
    Call(Controller, X(&AController::execFindRandomDest), "");
    EXPECT_EQ(ResultAs<AActor*>(), nullptr);
}

// SetPath returns the next node to walk to and keeps the goals in PendingGoals. Its argument
// separates the main route, 1, from a search made on the way, 0. The main goal takes the first
// place and the others follow it.
TEST_F(Controllers, SetPathKeepsTheGoalsMetOnTheWay)
{
    const std::vector<ANavigationPoint*> Nodes = Chain(3);
    Pawn->CurrentNavPoint = Nodes[0];
    Pawn->Location = Nodes[0]->Location; // stands at its navigation point
    Pawn->PawnFlags |= PAWN_CanWalk;
    Nodes[0]->RuntimeFlags |= RF_TraceGroupSelect;

    Controller->SetRouteCache(Nodes[2], 0.0f, 0.0f);
    EXPECT_EQ(Controller->SetPath(1), Nodes[1]);
    EXPECT_EQ(Controller->PendingGoals[0], Nodes[2]) << "the route's end is the goal";
    // A search on the way adds its end once.
    Controller->RouteEnd = Nodes[1];
    // Called twice with the same end to show that a goal already listed is not added again: the
    // place after it stays empty.
    EXPECT_EQ(Controller->SetPath(0), Nodes[1]);
    EXPECT_EQ(Controller->SetPath(0), Nodes[1]);
    EXPECT_EQ(Controller->PendingGoals[1], Nodes[1]);
    EXPECT_EQ(Controller->PendingGoals[2], nullptr);
    // Back on the main route, a reachable goal met on the way comes first.
    Pawn->ReachableX = {Nodes[1]->Location.X};
    Controller->RouteEnd = Nodes[2];
    EXPECT_EQ(Controller->SetPath(1), Nodes[1]);
    // Starting from the main route again drops what was gathered on the way.
    EXPECT_EQ(Controller->PendingGoals[1], nullptr);
    // A pawn away from its navigation point gets the first route node as it is.
    Pawn->CurrentNavPoint = nullptr;
    // Without a current navigation point there is no anchor to skip, so even the start node N0
    // comes back unchanged.
    Controller->RoutePath[0] = Nodes[0];
    EXPECT_EQ(Controller->SetPath(1), Nodes[0]);
}

TEST_F(Controllers, DestinationMoveStepsWithoutPassingThePoint)
{
    Pawn->MoveDestination = V(10, 0, 0);
    Pawn->MoveToPointSpeed = 600.0f;
    Controller->ControllerFlags = CTRL_DestOptionD;
    // At 600 units a second a step of 0.1 s covers 60, more than the 10 that are left, so the
    // value is cut to 10 / 0.1 = 100. With 1000 units to go, further down, the full 600 stands.
    EXPECT_TRUE(MoveTowardDestinationStep(Pawn, 0.1f));
    EXPECT_EQ(Pawn->Acceleration, V(10.0f / 0.1f, 0, 0)) << "D / 0.1: one step would pass the point";
    Pawn->MoveDestination = V(1000, 0, 0);
    EXPECT_TRUE(MoveTowardDestinationStep(Pawn, 0.1f));
    EXPECT_NEAR(Pawn->Acceleration.X, 600.0f, 1e-3f);
    // So close that it counts as being there: the step answers false and does not write the
    // acceleration.
    Pawn->MoveDestination = V(0.005f, 0, 0);
    Pawn->Acceleration = V(1, 2, 3);
    EXPECT_FALSE(MoveTowardDestinationStep(Pawn, 0.1f));
    EXPECT_EQ(Pawn->Acceleration, V(1, 2, 3)) << "untouched at the point";

    // Native 772: flags from the options (B sets A), then the move; a
    // pawn at its point stops at once and drops A, B and C.
    const float SavedDelta = GTickDeltaTime;
    // The native takes its step time from this global and not from an operand. Only EXPECT checks
    // stand between here and the restore, and those do not leave the test early.
    GTickDeltaTime = 0.1f;
    Pawn->MoveDestination = V(10, 0, 0);
    // After the speed the four operands are the options A to D. Only B and D are asked for, and A
    // appears because B brings it along.
    Call(Controller, X(&AController::execMovePawnToDestination), "FloatConst 600.0 False True False True");
    EXPECT_EQ(Controller->ControllerFlags, u32(CTRL_DestOptionA | CTRL_DestOptionB | CTRL_DestOptionD));
    EXPECT_EQ(Latent(Controller), LATENT_MoveToDestination);
    Pawn->MoveDestination = Pawn->Location;
    // A, C and D are asked for, but the pawn is already at its point, so D is the only option left
    // when the call returns.
    Call(Controller, X(&AController::execMovePawnToDestination), "FloatConst 600.0 True False True True");
    GTickDeltaTime = SavedDelta;
    EXPECT_EQ(Latent(Controller), 0);
    EXPECT_EQ(Controller->ControllerFlags, u32(CTRL_DestOptionD));
    EXPECT_EQ(Pawn->Acceleration, V(0, 0, 0));
}

// A lookup needs the full export name, with the class and the exact spelling of the native.
// Natives bound by number alone answer null, which is the right result for them.
TEST_F(Controllers, NamedNativesAreFoundByTheirExportNames)
{
    EXPECT_NE(AController::FindNative("intAControllerexecMoveTo"), nullptr);
    EXPECT_NE(AController::FindNative("intAControllerexecpointReachable"), nullptr);
    EXPECT_EQ(AController::FindNative("intAControllerexecMovePawnToDestination"), nullptr)
        << "by number only";
    EXPECT_NE(APlayerController::FindNative("intAPlayerControllerexecConsoleCommand"), nullptr);
    EXPECT_EQ(APlayerController::FindNative("intAPlayerControllerexecWorldPointToScreen"), nullptr);
}

TEST_F(Controllers, FinishAnimWaitsForThePawnsChannel)
{
    UTestLodMesh* Mesh = new (Package(), Named("LodMesh")) UTestLodMesh;
    UFakeMeshInstance* Fake = new (Package(), Named("Fake")) UFakeMeshInstance;
    Fake->SetMesh(Mesh);
    Fake->SetActor(Pawn);
    Pawn->Mesh = Mesh;
    Pawn->MeshInstance = Fake;
    Pawn->DrawType = DT_Mesh;
    // FinishAnim has no parameter: the channel number comes from LatentValue, here channel 2.
    Controller->LatentValue = 2.0f;

    // Animating and not yet at its end is the one state here that is waited for; the poll answers
    // false until AtEnd is set.
    Fake->Channels[2] = {.Animating = 1, .AtEnd = 0};
    Controller->FinishAnim();
    EXPECT_EQ(Latent(Controller), 385);
    EXPECT_FALSE(Controller->PollFinishAnim(2));
    Fake->Channels[2].AtEnd = 1;
    EXPECT_TRUE(Controller->PollFinishAnim(2));

    Latent(Controller) = 0;
    Controller->FinishAnim();
    EXPECT_EQ(Latent(Controller), 0) << "an ended channel is not waited for";
    Pawn->Mesh = nullptr;
    // The channel is put back to unfinished, so the poll can only answer true because the mesh is
    // gone.
    Fake->Channels[2].AtEnd = 0;
    EXPECT_TRUE(Controller->PollFinishAnim(2)) << "no mesh: nothing to wait for";
    Controller->Pawn = nullptr;
    Controller->FinishAnim();
    EXPECT_EQ(Latent(Controller), 0);
}

// One field serves both sides of a change: with a last argument of 1 it takes the new state, with
// 0 the old one.
TEST_F(Controllers, StateChangesAreRecordedOnBothSides)
{
    const FName Old = Named("Walking"), New = Named("Hunting");
    Controller->NotifyStateChange(Old, New, 1);
    EXPECT_EQ(Controller->TransitionState, New);
    Controller->NotifyStateChange(Old, New, 0);
    EXPECT_EQ(Controller->TransitionState, Old);
}

TEST_F(Controllers, RenderRecordsSkipStaticLights)
{
    AControllerTestLight* Light = Builder->AddActor<AControllerTestLight>("Light");
    Light->RuntimeFlags = 0x800; // bit 11 only
    Light->LightType = 1;
    struct
    {
        u8 Effect;
        // The pairs 8 and 9, and 20 and 21, lie on the two sides of a change in the answer; the
        // type and the flags stay the same throughout.
        bool Needs;
    } Cases[] = {{8, false}, {9, true}, {0, false}, {21, true}, {20, false}};
    for (const auto& Case : Cases)
    {
        Light->LightEffect = Case.Effect;
        EXPECT_EQ(NeedsRenderRecord(Light), Case.Needs) << int(Case.Effect);
    }
    Light->RuntimeFlags = 0;
    // An effect that needed a record a moment ago needs none once the runtime flags are clear, so
    // the effect is not enough alone.
    Light->LightEffect = 9;
    EXPECT_FALSE(NeedsRenderRecord(Light)) << "a light that neither moves nor flickers";
    Light->RuntimeFlags = 0x100;
    EXPECT_TRUE(NeedsRenderRecord(Light));
    // Self is not a light and gets a record by default, until the motion flag below takes it away.
    EXPECT_TRUE(NeedsRenderRecord(Self));
    Self->MotionFlags |= 0x20;
    EXPECT_FALSE(NeedsRenderRecord(Self));
    EXPECT_FALSE(NeedsRenderRecord(Chain(1)[0])) << "navigation points have none";
}

TEST_F(Controllers, RandomUnitVectorsComeFromTheShell)
{
    // (0.5, 0.5, 0.5) maps to the zero vector, which is redrawn.
    ScopedFrandScript Frand({}, {0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f});
    FVector Out;
    RandomUnitVector(Out);
    EXPECT_EQ(Out, V(1, 0, 0));
    // Both tries were taken from the second random stream, three draws each.
    EXPECT_EQ(Frand.Draws(1), 6);
}

TEST(PackageHelpers, UrlScannersAndTheSixOrSevenTest)
{
    EXPECT_TRUE(HasNoSpace("Map.vnt?Name=Kara"));
    EXPECT_TRUE(HasNoSpace(""));
    EXPECT_FALSE(HasNoSpace("Map .vnt"));
    const char* Text = "a?b#c";
    EXPECT_EQ(FindFirstOf(Text, '#', '?'), Text + 1); // the first of either, whichever is asked first
    EXPECT_EQ(FindFirstOf(Text, '#', 'x'), Text + 3);
    EXPECT_EQ(FindFirstOf(Text, 'x', 'y'), nullptr);
    // The nearest neighbours 5 and 8, and a value whose low bits alone are 6: the whole 32-bit
    // value has to match.
    for (u32 Value : {0u, 5u, 8u, 0xFFFFFFFFu, 0x80000006u})
        EXPECT_FALSE(IsValueSixOrSeven(Value)) << Value;
    EXPECT_TRUE(IsValueSixOrSeven(6));
    EXPECT_TRUE(IsValueSixOrSeven(7));
}

// The player controller against a game engine with a User.ini.
class PlayerControllers : public Controllers
{
protected:
    void SetUp() override
    {
        Controllers::SetUp();
        Files.SetText("Game.ini", "[URL]\r\nMap=Index.vnt\r\n");
        // Names stands before Name, so a lookup that compared only the beginning of the key would
        // find Many first.
        Files.SetText("User.ini", "[DefaultPlayer]\r\nNames=Many\r\nName=Kara\r\n");
        Cache.Init("Game.ini", "User.ini", 0);
        SavedCache = GConfigCache;
        // The natives read the global cache, so it points at the in-memory one until TearDown puts
        // the former back.
        GConfigCache = &Cache;
        Engine = new (Package(), Named("Engine")) UFakeEngine;
        // The URL and console natives are checked against this engine, which they find through the
        // controller's level.
        Level->Engine = Engine;
        Player = MakeController<ATestPlayerController>("Player", {"InitInputSystem", "PlayerCalcView"});
        PlayerPawn = MakePawn("PlayerPawn", Player);
        // String operands come from the variables S0 and S1 (the call harness
        // runs no function whose code a string constant could be read from),
        // which take the places of V6 and V7.
        UFunction* Texts = AddFunction(MakeClass("PlayerControllerTexts"), "Texts");
        // Each local takes 16 bytes, so the places of V6 and V7 start at 6 x 16 = 96 and 112. Text
        // computes the same addresses, and the two have to be changed together.
        AddProperty<UStrProperty>(Texts, "S0")->Offset = 96;
        AddProperty<UStrProperty>(Texts, "S1")->Offset = 112;
        // The locals are raw memory. A string has to be constructed there before a test assigns to
        // it or a native reads it, and TearDown destroys it again.
        new (&Text(0)) FString();
        new (&Text(1)) FString();
    }
    void TearDown() override
    {
        // Before the base tear-down, while the memory of the locals and the heap behind the
        // strings are still there.
        Text(0).~FString();
        Text(1).~FString();
        // Cache is a member and dies with the fixture, so the global must not keep its address.
        GConfigCache = SavedCache;
        Controllers::TearDown();
    }
    FString& Text(s32 Index) { return *reinterpret_cast<FString*>(Locals + 96 + 16 * Index); }
    // Valid only after a test has constructed a string in Result. The first star takes the string
    // object, the second its characters.
    std::string StringResult() const { return **reinterpret_cast<const FString*>(Result); }

    FMemoryFileManager Files;
    // Declared after Files, which it refers to, and before Cache: members are built in this order
    // and destroyed in the reverse one.
    ScopedMainFileManager Main{Files};
    FIniConfigCache Cache;
    FConfigCache* SavedCache = nullptr;
    UFakeEngine* Engine = nullptr;
    ATestPlayerController* Player = nullptr;
    ATestPawn* PlayerPawn = nullptr;
};

TEST_F(PlayerControllers, DefaultURLOptionsMatchTheWholeName)
{
    // The native assigns its answer to a string that must already exist, so the test constructs it
    // here and destroys it at the end.
    new (Result) FString();
    Text(0) = "Name";
    Call(Player, X(&APlayerController::execGetDefaultURL), "LocalVariable S0");
    EXPECT_EQ(StringResult(), "Kara") << "Names=Many does not match";
    Text(0) = "Team";
    Call(Player, X(&APlayerController::execGetDefaultURL), "LocalVariable S0");
    EXPECT_EQ(StringResult(), "");
    reinterpret_cast<FString*>(Result)->~FString();
}

TEST_F(PlayerControllers, UpdateURLReplacesAndSavesOneClearLine)
{
    // The stored key is spelt Name and the update below uses name. The match ignores case, so the
    // line is replaced and takes the new spelling.
    Engine->LastURL.Options.AddItem(FString("Name=Old"));
    Text(0) = "name";
    Text(1) = "New";
    Call(Player, X(&APlayerController::execUpdateURL), "LocalVariable S0 LocalVariable S1");
    ASSERT_EQ(Engine->LastURL.Options.Num(), 1);
    EXPECT_STREQ(*Engine->LastURL.Options[0], "name=New");

    // Saved text loses the line break, the brackets and any '='.
    Text(0) = "Skin";
    // Written out as it is, this text would end its line and open a section of its own in
    // User.ini. Only the characters that could do so are removed; the letters stay.
    Text(1) = "A\n[Engine]=x";
    Call(Player, X(&APlayerController::execUpdateURL), "LocalVariable S0 LocalVariable S1 True");
    char Value[64];
    ASSERT_TRUE(Cache.GetString("DefaultPlayer", "Skin", Value, sizeof(Value), "User.ini"));
    EXPECT_STREQ(Value, "AEnginex");
    // Skin was not among the options, so it is added next to the name line already there.
    EXPECT_EQ(Engine->LastURL.Options.Num(), 2);
}

TEST_F(PlayerControllers, SetViewTargetFallsBackToThePawnOrSelf)
{
    Symbols["Target"] = Pawn;
    Call(Player, X(&APlayerController::execSetViewTarget), "ObjectConst Target");
    EXPECT_EQ(Player->ViewTarget, Pawn);
    EXPECT_EQ(Player->GetViewTarget(), Pawn);
    // With no target given the controller follows its own pawn. The pawn's deletion mark, set
    // next, leaves the controller itself as the last resort.
    Call(Player, X(&APlayerController::execSetViewTarget), "");
    EXPECT_EQ(Player->ViewTarget, PlayerPawn);
    PlayerPawn->RuntimeFlags |= RF_Deleted;
    Call(Player, X(&APlayerController::execSetViewTarget), "");
    EXPECT_EQ(Player->ViewTarget, Player) << "a pawn being deleted is not followed";
}

// A viewport and its controller point at each other. Binding a second controller must also clear
// the first one's pointer, or both would take the same viewport for theirs.
TEST_F(PlayerControllers, SetPlayerUnbindsTheFormerController)
{
    auto* Viewport = new (Package(), Named("Viewport")) UTestViewport;
    ATestPlayerController* Second = MakeController<ATestPlayerController>("Second", {"InitInputSystem"});
    Player->SetPlayer(Viewport);
    EXPECT_EQ(Player->Player, Viewport);
    EXPECT_EQ(Viewport->Actor, Player);
    EXPECT_EQ(EventsOf(Player), std::vector<std::string>{"InitInputSystem"});
    Second->SetPlayer(Viewport);
    EXPECT_EQ(Player->Player, nullptr);
    EXPECT_EQ(Second->Player, Viewport);
    Player->SetPlayer(Viewport);
    EXPECT_EQ(Second->Player, nullptr) << "a second bind of the same player";
}

// The conversions look from the camera through the player's viewport: the
// projection at the viewport's own size, the deprojection at 480 x 272.
TEST_F(PlayerControllers, WorldPointToScreenSeesFromThePointUnlessTold)
{
    auto* Viewport = new (Package(), Named("View")) UTestViewport;
    Viewport->SizeX = 960;
    Viewport->SizeY = 544;
    Viewport->ScaleX = Viewport->ScaleY = 1.0f;
    // Linked by hand and not through SetPlayer, which would have called InitInputSystem and put it
    // among the events compared at the end.
    Player->Player = Viewport;
    Viewport->Actor = Player;
    Player->Rotation = {};
    Player->FieldOfView = 90.0f;
    static_cast<AZoneInfo*>(static_cast<AActor*>(Level->Actors[0]))->NearDistance = 150;
    static_cast<AZoneInfo*>(static_cast<AActor*>(Level->Actors[0]))->FarDistance = 32765;
    // Point and camera share Y and Z and the rotation is zero, so the point lies straight along
    // the view axis, 499 units ahead.
    Var<FVector>(0) = V(500, 1, 1);
    Var<FVector>(1) = V(1, 1, 1);

    // The second operand is the camera's place. Left out, the point itself is used, and the
    // projection divides by a depth of zero.
    Call(Player, X(&APlayerController::execWorldPointToScreen), "LocalVariable V0");
    EXPECT_FALSE(std::isfinite(ResultAs<FVector>().X))
        << "the camera at the point itself: on its camera plane";
    Call(Player, X(&APlayerController::execWorldPointToScreen), "LocalVariable V0 LocalVariable V1");
    // The centre is half the size plus half a pixel: 960 / 2 + 0.5 = 480.5 and 544 / 2 + 0.5 =
    // 272.5.
    EXPECT_NEAR(ResultAs<FVector>().X, 480.5f, 1e-3f) << "straight ahead: the centre of 960 x 544";
    EXPECT_NEAR(ResultAs<FVector>().Y, 272.5f, 1e-3f);

    // The screen-to-world conversion computes at 480 x 272 and restores the size.
    Var<FVector>(2) = V(240.5f, 136.5f, 0);
    Call(Player, X(&APlayerController::execScreenPointToWorld), "LocalVariable V2 LocalVariable V1");
    const FVector World = ResultAs<FVector>();
    EXPECT_NEAR(World.X, 151.0f, 2e-3f) << "150 ahead of the camera";
    EXPECT_NEAR(World.Y, 1.0f, 2e-3f);
    EXPECT_NEAR(World.Z, 1.0f, 2e-3f);
    EXPECT_EQ(Viewport->SizeX, 960);
    EXPECT_EQ(EventsOf(Player), std::vector<std::string>{"PlayerCalcView"});
}

TEST_F(PlayerControllers, ConsoleCommandsReturnWhatTheyPrinted)
{
    // Starts with text in it, so the check shows that the native replaces the string and does not
    // add to it.
    new (Result) FString("stale");
    Text(0) = "STAT NONE";
    Call(Player, X(&APlayerController::execConsoleCommand), "LocalVariable S0");
    EXPECT_EQ(StringResult(), "");
    EXPECT_EQ(Engine->Commands, std::vector<std::string>{"STAT NONE"}) << "no player: the engine runs it";
    reinterpret_cast<FString*>(Result)->~FString();

    // The tuning tool: nothing without the launcher's connection routine,
    // which is called with 1 each time.
    Call(Player, X(&APlayerController::execConnectDialer), "");
    s32 Connects = 0;
    // The routine is a plain function pointer, so the lambda cannot capture the local count and
    // reaches it through a static. It is assigned in a statement of its own, because a static's
    // initialiser runs only once.
    static s32* Counter = nullptr;
    Counter = &Connects;
    GConnectTuningTool = [](s32 Argument) { *Counter += Argument; };
    Call(Player, X(&APlayerController::execConnectDialer), "");
    Call(Player, X(&APlayerController::execConnectDialer), "");
    // Taken out before the count goes out of scope; a later call would otherwise write through a
    // dead address.
    GConnectTuningTool = nullptr;
    EXPECT_EQ(Connects, 2);
}

// --- Controller movement: MoveToward, steering, the move-to-point poll and the ticks.

class ControllerMovement : public Controllers
{
protected:
    void SetUp() override
    {
        Controllers::SetUp();
        // A second controller and pawn beside the base fixture's pair, with the events that
        // movement raises.
        Mover = MakeController("Mover", {"UpdateTactics", "PrepareForMove", "MoveToDestinationSucceeded",
                                         "MoveToDestinationFailed", "PlayMoveToDest"});
        Walker = MakePawn("Walker", Mover);
        Walker->PhysicsMode = PHYS_Walking;
        Walker->CollisionRadius = 20.0f;
        Walker->CollisionHeight = 40.0f;
        // A steering step gives an acceleration of exactly this length, so the expected vectors
        // below are a direction times 100.
        Walker->AccelLimit = 100.0f;
        Walker->WalkTopSpeed = 300.0f;
        Walker->MaxSpeedFactor = 1.0f;
        Walker->AttachFlags |= AF_Movable;
        Goal = Builder->AddActor<ATestActor>("Goal");
        Goal->Location = V(600, 0, 0);
        // Makes the actor known to the script text under this name, for operands such as
        // ObjectConst Goal.
        Symbols["Goal"] = Goal;
    }
    ATestController* Mover = nullptr;
    AReachPawn* Walker = nullptr;
    ATestActor* Goal = nullptr;
};

TEST_F(ControllerMovement, MoveTowardClampsTheSpeedAndTimesTheMove)
{
    struct FCase
    {
        float MaxSpeedFactor, Speed, SpeedFactor;
    };
    // Cut to the maximum, raised from a negative maximum to zero, and left alone within the
    // limits. The last case leaves 0.5, which the timer check after the loop relies on.
    const FCase Cases[] = {{0.6f, 0.9f, 0.6f}, {-1.0f, 0.9f, 0.0f}, {1.0f, 0.5f, 0.5f}};
    for (const FCase& C : Cases)
    {
        Walker->MaxSpeedFactor = C.MaxSpeedFactor;
        Call(Mover, X(&AController::execMoveToward), "ObjectConst Goal Nothing FloatConst 0.9");
        // The speed is part of the script text, so the case with another speed makes a second call
        // that overrides the first.
        if (C.Speed != 0.9f)
            Call(Mover, X(&AController::execMoveToward), "ObjectConst Goal Nothing FloatConst 0.5");
        EXPECT_EQ(Walker->SpeedFactor, C.SpeedFactor) << C.MaxSpeedFactor;
        EXPECT_EQ(Latent(Mover), LATENT_MoveToward);
        EXPECT_EQ(Mover->MoveTargetActor, Goal);
        EXPECT_EQ(Mover->FocusActor, Goal) << "looks at its goal unless told";
        EXPECT_EQ(Mover->Destination, V(600, 0, 0));
    }
    // The move timer follows the distance at the walking speed: 600 x 1.5 / 150 + 1.
    EXPECT_EQ(Mover->MoveTimer, 7.0f);
    EXPECT_EQ(Walker->Acceleration, V(100, 0, 0)) << "one steering step at once";

    // A pawn goal gets exactly 1.2 s, however far it is.
    AReachPawn* Other = MakePawn("Other", nullptr);
    Other->KindFlags |= KF_Pawn;
    Other->Location = V(5000, 0, 0);
    Symbols["Other"] = Other;
    // The second operand is the focus, so the pawn walks to Other while it looks at Goal.
    Call(Mover, X(&AController::execMoveToward), "ObjectConst Other ObjectConst Goal");
    EXPECT_EQ(Mover->MoveTimer, 1.2f);
    EXPECT_EQ(Mover->FocusActor, Goal);
    // A slow walk, and no steering step while suspended.
    Walker->SlowSpeedFraction = 0.3f;
    Walker->Acceleration = V(1, 2, 3);
    Mover->ControllerFlags |= CTRL_Suspended;
    // 0.2 is below the slow-walk fraction of 0.3, so the move is marked as a slow walk. The
    // suspension holds back the steering only; the move itself is still set up.
    Call(Mover, X(&AController::execMoveToward), "ObjectConst Goal Nothing FloatConst 0.2");
    EXPECT_EQ(Walker->PawnFlags & PAWN_SlowWalk, u32(PAWN_SlowWalk));
    EXPECT_EQ(Walker->Acceleration, V(1, 2, 3));
    Poll(Mover, &AController::execPollMoveToward, 0.1f);
    EXPECT_EQ(Walker->Acceleration, V(1, 2, 3)) << "the poll idles too";
    EXPECT_EQ(Latent(Mover), LATENT_MoveToward);
    // Without a goal the poll ends the move.
    Mover->MoveTargetActor = nullptr;
    Poll(Mover, &AController::execPollMoveToward, 0.1f);
    EXPECT_EQ(Latent(Mover), 0);
}

// Moving to a navigation point looks through the links from the pawn's anchor to that point. A
// link the pawn cannot take makes the controller prepare, but only while the pawn stands at the
// anchor.
TEST_F(ControllerMovement, ALinkThePawnCannotUseAsksToPrepare)
{
    UClass* NavClass = MakeRecordingClass("CMNav", {"SuggestMovePreparation"}, ATestPathNode::StaticClass());
    NavClass->Defaults = ATestPathNode::StaticClass()->Defaults;
    // Its class exists only at run time, so the object is created directly and its level links are
    // set by hand.
    auto* Target = static_cast<ATestPathNode*>(
        UObject::CreateObject(NavClass, Package(), Named("Target"), 0, nullptr, GErrorDevice, 0));
    Target->Level = Level;
    Target->LevelInfo = Info;
    Target->Location = V(400, 0, 0);
    Target->NavFlags = 0x100 | 0x40;
    ATestPathNode* Anchor = Builder->AddActor<ATestPathNode>("Anchor");
    Anchor->KindFlags |= KF_NavigationPoint;
    Anchor->RuntimeFlags |= RF_TraceGroupSelect;
    Walker->CurrentNavPoint = Anchor;
    // The limit lies between the landing speeds of the first two links: 400 is within it and 600
    // is not.
    Walker->SafeFallSpeed = 500.0f;
    Walker->PawnFlags |= PAWN_CanWalk;
    auto Link = [&](const char* Name, s32 LandingSpeed, s32 Flags)
    {
        UReachSpec* Spec = new (Package(), Named(Name)) UReachSpec;
        Spec->ToPoint = Target;
        // Wide and high enough for the walker's 20 by 40, so size is never the reason to refuse a
        // link.
        Spec->MaxRadius = 50;
        Spec->MaxHeight = 100;
        Spec->LinkFlags = Flags;
        Spec->LandingSpeed = LandingSpeed;
        Anchor->OutLinks.AddItem(Spec);
    };
    // The order counts: the usable link is passed over, TooFast raises the event, and Special
    // after it must not raise a second one.
    Link("Usable", 400, 0x1);
    Link("TooFast", 600, 0x1);
    Link("Special", 0, 0x20);
    Symbols["Target"] = Target;
    Mover->ControllerFlags |= CTRL_TacticalApproach;
    Call(Mover, X(&AController::execMoveToward), "ObjectConst Target");
    EXPECT_EQ(EventsOf(Target), std::vector<std::string>{"SuggestMovePreparation"});
    EXPECT_EQ(EventsOf(Mover), std::vector<std::string>{"PrepareForMove"})
        << "for the first unusable link only";
    EXPECT_EQ(Mover->ControllerFlags & CTRL_TacticalApproach, 0u) << "the point ends the approach";
    // Away from its anchor the links are not looked at.
    Walker->Location = V(100, 0, 0);
    Call(Mover, X(&AController::execMoveToward), "ObjectConst Target");
    EXPECT_EQ(EventsOf(Mover).size(), 1u);
}

TEST_F(ControllerMovement, ATacticalApproachSidestepsUntilItIsNear)
{
    Mover->ControllerFlags |= CTRL_TacticalApproach;
    // Target and latent action are set by hand, so the poll runs without the steering step that
    // MoveToward itself would take.
    Mover->MoveTargetActor = Goal;
    Goal->Location = V(1000, 0, 0);
    Latent(Mover) = LATENT_MoveToward;
    Level->LevelTime = 10.0f;
    Poll(Mover, &AController::execPollMoveToward, 0.1f);
    EXPECT_EQ(EventsOf(Mover), std::vector<std::string>{"UpdateTactics"});
    EXPECT_EQ(Mover->LastTacticsTime, 10.0f);
    // Steered toward a point 1.2 x 1000 to the side (the negative side),
    // then the destination is the goal again.
    const FVector Side = V(1000, 1200, 0) * (100.0f / std::sqrt(1000.0f * 1000.0f + 1200.0f * 1200.0f));
    EXPECT_NEAR(Walker->Acceleration.X, Side.X, 1e-3f);
    EXPECT_NEAR(Walker->Acceleration.Y, Side.Y, 1e-3f);
    EXPECT_EQ(Mover->Destination, V(1000, 0, 0));
    Mover->ControllerFlags |= CTRL_SidestepPositive;
    // 0.4 s after the last update, so no event is due, yet the pawn is still steered on every
    // poll.
    Level->LevelTime = 10.4f;
    Poll(Mover, &AController::execPollMoveToward, 0.1f);
    EXPECT_EQ(EventsOf(Mover).size(), 1u) << "at most every half second";
    EXPECT_NEAR(Walker->Acceleration.Y, -Side.Y, 1e-3f);
    EXPECT_EQ(Mover->ControllerFlags & CTRL_TacticalApproach, u32(CTRL_TacticalApproach));
    // Within 120 units the approach ends.
    Goal->Location = V(119, 0, 0);
    // One unit inside the limit of 120.
    Poll(Mover, &AController::execPollMoveToward, 0.1f);
    EXPECT_EQ(Mover->ControllerFlags & CTRL_TacticalApproach, 0u);
}

TEST_F(ControllerMovement, SteeringArrivesBrakesAndLeavesAFallingPawnAlone)
{
    // Arrival at a navigation point makes it the pawn's current one.
    ATestPathNode* Node = Builder->AddActor<ATestPathNode>("Node");
    Node->KindFlags |= KF_NavigationPoint;
    Node->Location = V(10, 0, 0);
    Walker->Acceleration = V(5, 5, 5);
    // A result of true means that the move is over. Ten units away counts as arrived, which also
    // stops the pawn.
    EXPECT_TRUE(Walker->SteerToward(Node->Location, Node));
    EXPECT_EQ(Walker->Acceleration, V(0, 0, 0));
    EXPECT_EQ(Walker->CurrentNavPoint, Node);

    // Near the point at speed: the speed factor is halved once, then capped.
    Mover->MoveTimer = 5.0f;
    Walker->SpeedFactor = 1.0f;
    Walker->SmoothedStepTime = 0.5f;
    Walker->Velocity = V(400, 0, 0);
    // At 400 units a second the braking distance is 280, so 200 units out the factor drops from 1
    // to 0.5 and the reduced-speed mark is set. That mark is what keeps the next call from halving
    // it again.
    EXPECT_FALSE(Walker->SteerToward(V(200, 0, 0), nullptr)); // 200 < 0.5 x 1.4 x 400
    EXPECT_EQ(Walker->SpeedFactor, 0.5f);
    EXPECT_TRUE(Walker->PawnFlags & PAWN_SpeedReduced);
    Walker->Velocity = V(800, 0, 0);
    Walker->SteerToward(V(200, 0, 0), nullptr);
    EXPECT_EQ(Walker->SpeedFactor, 0.25f) << "200 / 800, not halved again";
    // Time up: over.
    Mover->MoveTimer = -0.1f;
    EXPECT_TRUE(Walker->SteerToward(V(5000, 0, 0), nullptr));

    // Falling under the volume class's own gravity: no steering, not arrived.
    ATestPhysicsVolume* Air = Builder->AddActor<ATestPhysicsVolume>("Air");
    UObject* AirDefaults = Air->GetClass()->GetDefaultObject();
    ASSERT_NE(AirDefaults, nullptr);
    // Steering compares the volume's gravity with that of its class defaults. The defaults are
    // shared by the whole class, so the value is saved here and put back at the end.
    FVector& DefaultGravity = appObjectField(AirDefaults, &APhysicsVolume::Gravity);
    const FVector SavedGravity = DefaultGravity;
    DefaultGravity = V(0, 0, -1000);
    Air->Gravity = V(0, 0, -1000);
    Walker->PhysicsVolume = Air;
    Walker->PhysicsMode = PHYS_Falling;
    Walker->Acceleration = V(1, 2, 3);
    Mover->MoveTimer = 5.0f;
    EXPECT_FALSE(Walker->SteerToward(V(5000, 0, 500), nullptr));
    EXPECT_EQ(Walker->Acceleration, V(1, 2, 3));
    // Under weak gravity it steers level; a point well above ends a fall.
    Air->Gravity = V(0, 0, -500);
    Walker->Velocity = V(0, 0, -10);
    EXPECT_TRUE(Walker->SteerToward(V(0, 5000, 500), nullptr));
    EXPECT_EQ(Walker->Acceleration, V(0, 100, 0));
    EXPECT_FALSE(Walker->SteerToward(V(0, 5000, 50), nullptr));
    DefaultGravity = SavedGravity;
}

TEST_F(ControllerMovement, TheMoveToPointPollSucceedsFailsAndTurns)
{
    Walker->MoveToPointSpeed = 600.0f; // a moving pawn has a squared speed of at least 600 / 50
    // Straight above the pawn: no distance on the level, 50 in three dimensions, so the two ways
    // of judging arrival disagree.
    Walker->MoveDestination = V(0, 0, 50);
    Walker->DesiredYaw = 0;
    // Arrival judged horizontally: the point above counts.
    // A player's arrival plays its animation first.
    Mover->ControllerFlags = CTRL_Player | CTRL_DestOptionA | CTRL_DestOptionD | CTRL_PlayMoveToDest;
    Latent(Mover) = LATENT_MoveToDestination;
    Poll(Mover, &AController::execPollMoveToPoint, 0.1f);
    EXPECT_EQ(Latent(Mover), 0);
    EXPECT_EQ(EventsOf(Mover), (std::vector<std::string>{"PlayMoveToDest", "MoveToDestinationSucceeded"}));
    // The arrival clears option A and the animation request. The player mark and option D stay.
    EXPECT_EQ(Mover->ControllerFlags, u32(CTRL_Player | CTRL_DestOptionD));
    Mover->ControllerFlags = CTRL_DestOptionD;
    // Judged in three dimensions it is missed.
    Latent(Mover) = LATENT_MoveToDestination;
    Poll(Mover, &AController::execPollMoveToPoint, 0.1f);
    EXPECT_EQ(EventsOf(Mover).back(), "MoveToDestinationFailed");

    // The speed test compares the squared speed with 600 / 50 = 12 itself:
    // 10 units a second (100) still moves, 3 (9) has stopped.
    Walker->MoveDestination = V(1000, 0, 0);
    Walker->Velocity = V(10, 0, 0);
    Latent(Mover) = LATENT_MoveToDestination;
    Poll(Mover, &AController::execPollMoveToPoint, 0.5f);
    EXPECT_EQ(Latent(Mover), LATENT_MoveToDestination);
    // Within 2 units of one spot for more than 2 seconds: failed.
    for (s32 i = 0; i < 4; i++)
        Poll(Mover, &AController::execPollMoveToPoint, 0.5f);
    EXPECT_EQ(Latent(Mover), LATENT_MoveToDestination) << Walker->StuckTime;
    EXPECT_EQ(Walker->StuckTime, 2.5f);
    Poll(Mover, &AController::execPollMoveToPoint, 0.5f);
    EXPECT_EQ(Latent(Mover), 0);
    EXPECT_EQ(EventsOf(Mover).back(), "MoveToDestinationFailed");
    EXPECT_EQ(Walker->StuckTime, 0.0f);
    EXPECT_EQ(Walker->StuckCheckLocation, V(0, 0, 0));
    // Moving away from the spot restarts the watch.
    Latent(Mover) = LATENT_MoveToDestination;
    Walker->StuckTime = 1.9f;
    // Three units from the watched spot is more than the 2 allowed, so the time goes back to zero
    // and the new place is watched.
    Walker->Location = V(3, 0, 0);
    Poll(Mover, &AController::execPollMoveToPoint, 0.5f);
    EXPECT_EQ(Walker->StuckTime, 0.0f);
    EXPECT_EQ(Walker->StuckCheckLocation, V(3, 0, 0));

    // Stopped at the point short of the final yaw: turned by at most 3000 a
    // tick, then done.
    Walker->Velocity = V(3, 0, 0);
    // The pawn is at its point and slow enough to count as stopped, so only the yaw is left to
    // finish.
    Walker->MoveDestination = Walker->Location;
    Walker->DesiredYaw = 8000;
    Mover->ControllerFlags = 0;
    // The steps are 3000, 3000 and the remaining 2000. The poll that reaches the final yaw still
    // leaves the move running; the next one finds nothing to turn and reports success.
    for (const s32 Yaw : {3000, 6000, 8000})
    {
        Poll(Mover, &AController::execPollMoveToPoint, 0.5f);
        EXPECT_EQ(Walker->Rotation.Yaw, Yaw);
        EXPECT_EQ(Latent(Mover), LATENT_MoveToDestination);
    }
    EXPECT_EQ(Walker->Acceleration, V(0, 0, 0));
    Poll(Mover, &AController::execPollMoveToPoint, 0.5f);
    EXPECT_EQ(Latent(Mover), 0);
    EXPECT_EQ(EventsOf(Mover).back(), "MoveToDestinationSucceeded");
}

TEST_F(ControllerMovement, TheControllerTickRunsSightAndTurnsThePawn)
{
    ATickingController* Brain = MakeController<ATickingController>("Brain", {"Tick"});
    AReachPawn* Body = MakePawn("Body", Brain);
    // Every probe is on, so events that are skipped when nobody listens are raised too.
    Brain->StateFrame->ProbeMask = ~0ull;
    Body->MotionFlags |= MF_RotateToDesired;
    // Three different values, so that the controller taking over its pawn's rotation cannot match
    // by chance.
    Body->Rotation = FRotator{1, 2, 3};
    ATestActor* Focus = Builder->AddActor<ATestActor>("Focus");
    Focus->Location = V(0, 100, 0);
    Brain->FocusActor = Focus;
    Brain->SightTimer = -0.05f;
    // The sight timer is counted down and set forward: -0.05 - 0.02 + 0.1 = 0.03.
    EXPECT_EQ(Brain->Tick(0.02f, 2), 1);
    EXPECT_EQ(EventsOf(Brain), std::vector<std::string>{"Tick"});
    EXPECT_NEAR(Brain->SightTimer, 0.03f, 1e-6f) << "probing EnemyNotVisible: checked again in 0.1 s";
    EXPECT_EQ(Brain->FocusPoint, V(0, 100, 0));
    // The focus lies on +Y, a quarter turn of 65536 / 4 = 16384. One unit is allowed for rounding.
    EXPECT_NEAR(Body->DesiredRotation.Yaw, 16384, 1);
    EXPECT_EQ(Brain->Rotation, Body->Rotation);
    // The expected mark is read from the level's current tick row, so the check holds for either
    // parity.
    const u32 Parity = Level->TickRows[Level->CurrentTickRow].Parity & 1u;
    EXPECT_EQ((Brain->RuntimeFlags & RF_TickStamp) != 0, Parity != 0);

    // Probe bits count from event 300, so this clears bit 41. With nobody listening the next check
    // is 0.2 s away: -0.05 - 0.02 + 0.2 = 0.13.
    Brain->StateFrame->ProbeMask &= ~(1ull << (341 - 300)); // EnemyNotVisible
    Brain->SightTimer = -0.05f;
    Brain->Tick(0.02f, 2);
    EXPECT_NEAR(Brain->SightTimer, 0.13f, 1e-6f);
    Brain->Tick(0.02f, 1);
    EXPECT_NEAR(Brain->SightTimer, 0.13f, 1e-6f) << "only full ticks count";

    // Dormant: nothing but the parity, for the controller's own mark or a
    // pawn out of use and undrawn for over 5 seconds.
    Recorded.clear();
    Brain->RuntimeFlags |= RF_DormancyMark;
    Brain->Tick(0.02f, 2);
    // The controller's own mark is taken away again, so the second dormant tick rests on the pawn
    // alone.
    Brain->RuntimeFlags &= ~u32(RF_DormancyMark);
    Body->RuntimeFlags |= RF_DormancyMark;
    Level->LevelTime = 5.5f;
    Brain->Tick(0.02f, 2);
    EXPECT_TRUE(EventsOf(Brain).empty());
    // Under the 5 seconds the pawn's mark no longer makes the controller dormant, and one tick
    // event comes through.
    Level->LevelTime = 4.5f;
    Brain->Tick(0.02f, 2);
    EXPECT_EQ(EventsOf(Brain).size(), 1u);
}

TEST_F(ControllerMovement, ThePlayerTickReadsInputBeforeItsStateCode)
{
    ATickingPlayer* Player = MakeController<ATickingPlayer>("Player", {"InitInputSystem", "PlayerTick"});
    Player->StateFrame->ProbeMask = ~0ull;
    UTestViewport* Viewport = new (Package(), Named("Viewport")) UTestViewport;
    Player->Player = Viewport;
    Player->InputFlags = 0x1FF;
    // Left over from an earlier frame, so the zeros at the end show that the axes were cleared.
    Player->InputAxes[0] = Player->InputAxes[1] = 3.0f;
    Player->SightTimer = -0.05f;
    // Without an input object the tick asks for one and reads nothing. The timer gives -0.05 -
    // 0.05 + 0.2 = 0.1: a player's next check is 0.2 s away even with every probe on.
    Player->Tick(0.05f, 2);
    EXPECT_EQ(EventsOf(Player), std::vector<std::string>{"InitInputSystem"}) << "no input object yet";
    EXPECT_TRUE(Viewport->Reads.empty());
    EXPECT_NEAR(Player->SightTimer, 0.1f, 1e-6f);

    UTestInputObject* Input = new (Package(), Named("Input")) UTestInputObject;
    Player->InputObject = Input;
    Player->Tick(0.05f, 1);
    EXPECT_EQ(EventsOf(Player).back(), "PlayerTick");
    // Two reads in a fixed order: the clearing one, then the one that carries the frame's time.
    ASSERT_EQ(Viewport->Reads.size(), 2u);
    EXPECT_EQ(Viewport->Reads[0].Argument, -1) << "the axes cleared first";
    EXPECT_EQ(Viewport->Reads[1].Argument, 0x100);
    EXPECT_EQ(Viewport->Reads[1].Delta, 0.05f);
    EXPECT_EQ(Player->InputAxes[0], 0.0f);
    EXPECT_EQ(Player->InputAxes[1], 0.0f);
    EXPECT_NEAR(Player->SightTimer, 0.1f, 1e-6f) << "only full ticks count";
}

TEST_F(ControllerMovement, TheSightReachAndDetourNativesAskThePawn)
{
    Walker->PawnFlags |= PAWN_CanWalk;
    // The goal's X, which is where this pawn says it can walk to.
    Walker->ReachableX = {600.0f};
    MarkResult();
    Call(Mover, X(&AController::execactorReachable), "ObjectConst Goal");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    ASSERT_EQ(Walker->Asked.size(), 1u) << "walked to, without the anchor shortcut";
    Goal->Location = V(1700, 0, 0);
    Call(Mover, X(&AController::execactorReachable), "ObjectConst Goal");
    EXPECT_EQ(ResultAs<u32>(), 0u) << "beyond 1600 units";
    Call(Mover, X(&AController::execactorReachable), "NoObject");
    EXPECT_EQ(ResultAs<u32>(), 0u);

    // Sight from the pawn: every line is clear here.
    Call(Mover, X(&AController::execLineOfSightTo), "ObjectConst Goal");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    // The line starts from the pawn and not from the controller that asked.
    EXPECT_EQ(Traces->Traces.back().Source, Walker);
    Call(Mover, X(&AController::execLineOfSightTo), "NoObject");
    EXPECT_EQ(ResultAs<u32>(), 0u);

    // The detour search around the pawn (the normal is not used).
    Mover->Destination = V(500, 0, 0);
    Var<FVector>(0) = V(-1, 0, 0);
    Call(Mover, X(&AController::execPickWallAdjust), "LocalVariable V0");
    EXPECT_EQ(ResultAs<u32>(), 1u);
    // The destination lies along +X, so the way round leads straight to the side, here toward -Y.
    EXPECT_EQ(Mover->DetourPoint, V(0, -46, 0));
    EXPECT_EQ(Mover->ControllerFlags & CTRL_Detouring, u32(CTRL_Detouring));
    // Without a pawn there is nothing to lead around an obstacle, and the native answers no.
    Mover->Pawn = nullptr;
    Call(Mover, X(&AController::execPickWallAdjust), "LocalVariable V0");
    EXPECT_EQ(ResultAs<u32>(), 0u);
}

TEST_F(Controllers, LazyArraysLoadAtOnceWhenAsked)
{
    TLazyArray<u8> Written;
    Written.Array.AddItem(7);
    Written.Array.AddItem(9);
    TArray<u8> Bytes;
    {
        FArrayWriter Writer(Bytes);
        Writer << Written;
    }
    const u32 SavedFlags = GLazyLoadFlags, SavedDefer = GDeferLazyLoads;
    // Deferring is switched on as well, so the test shows that loading at once wins over it.
    GLazyLoadFlags = LAZY_LoadAtOnce;
    GDeferLazyLoads = 1;
    TLazyArray<u8> Read;
    {
        // The reader ends with this block while the array lives on. The elements read afterwards
        // must therefore have been copied already.
        FArrayReader Reader(Bytes);
        Reader << Read;
        EXPECT_EQ(Read.SavedArchive, nullptr) << "not attached";
        // All bytes were taken from the archive, so nothing was left for a later load.
        EXPECT_EQ(Reader.Tell(), Bytes.Num());
    }
    // Restored before the next ASSERT, which may leave the test early and would otherwise pass the
    // changed globals on to later tests.
    GLazyLoadFlags = SavedFlags;
    GDeferLazyLoads = SavedDefer;
    ASSERT_EQ(Read.Array.Num(), 2);
    EXPECT_EQ(Read.Array[1], 9);
}

} // namespace
