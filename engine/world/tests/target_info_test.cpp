// The target-info update (budget, sweep, wrap warning, one-player and
// no-player frames, dropped targets, the damage ring), the visible-spot pick
// from a sorted list, and sliding along walls.
#include "core/tests/support/build_matrix.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/ai_support.h"
#include "engine/world/tests/support/move_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{

bool Named(UFunction* Function, const char* Name)
{
    return Function && std::string(Function->GetName()) == Name;
}

// A level info whose script class declares "GetPlayer": answered from Players.
class ATargetLevelInfo : public ATestLevelInfo
{
    DECLARE_CLASS(ATargetLevelInfo, ATestLevelInfo, 0, Core)
public:
    ATargetLevelInfo() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (!Named(Function, "GetPlayer")) return ATestLevelInfo::CallEvent(Function, Parms);
        struct FParms
        {
            s32 Index;
            AController* Result;
        }* Block = static_cast<FParms*>(Parms);
        Block->Result = Players[Block->Index & 1];
    }
    AController* Players[2] = {};
};

// A manager whose script class declares "RemoveNode" and "TakeDamage"
// receivers: the test decides where the sweep goes on.
class UTestTargetInfoManager : public UTargetInfoManager
{
    DECLARE_CLASS(UTestTargetInfoManager, UTargetInfoManager, 0, Core)
public:
    UTestTargetInfoManager() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        if (!Named(Function, "RemoveNode")) return UTargetInfoManager::CallEvent(Function, Parms);
        struct FParms
        {
            UTargetInfoNode* Node;
            UTargetInfoNode* Result;
        }* Block = static_cast<FParms*>(Parms);
        Removed.push_back(Block->Node);
        if (Answer) Block->Result = Answer(Block->Node, Block->Result);
    }
    std::vector<UTargetInfoNode*> Removed;
    std::function<UTargetInfoNode*(UTargetInfoNode*, UTargetInfoNode*)> Answer;
};

class ATestTargetable : public TNeutralActorSlots<ATargetable>
{
    DECLARE_CLASS(ATestTargetable, ATargetable, 0, Core)
public:
    ATestTargetable() {}
};

class TargetInfo : public MoveFixture
{
protected:
    const char* Prefix() const override { return "TIn"; }
    void SetUp() override
    {
        MoveFixture::SetUp();
        UClass* InfoClass =
            MakeRecordingClass("TInLevelInfo", {"GetPlayer"}, ATargetLevelInfo::StaticClass());
        InfoClass->Defaults = ATargetLevelInfo::StaticClass()->Defaults;
        Targets = static_cast<ATargetLevelInfo*>(
            UObject::CreateObject(InfoClass, Package(), Named("Info"), 0, nullptr, GErrorDevice, 0));
        Targets->LevelInfo = Targets;
        Targets->Level = Level;
        Targets->ModeFlags |= LIF_EventsEnabled;
        UClass* ManagerClass =
            MakeRecordingClass("TInManager", {"RemoveNode"}, UTestTargetInfoManager::StaticClass());
        ManagerClass->Defaults = UTestTargetInfoManager::StaticClass()->Defaults;
        Manager = static_cast<UTestTargetInfoManager*>(
            UObject::CreateObject(ManagerClass, Package(), Named("Manager"), 0, nullptr, GErrorDevice, 0));
        Manager->LevelInfo = Targets;
        Targets->TargetInfoManager = Manager;
        for (s32 i = 0; i < 2; i++)
        {
            Players[i] = new (Package(), Named("Player" + std::to_string(i))) ATestPlayerController;
            ATestPawn* Pawn = new (Package(), Named("Pawn" + std::to_string(i))) ATestPawn;
            Pawn->Level = Level;
            Pawn->LevelInfo = Info;
            Pawn->Location = V(0, 100.0f * float(i));
            Players[i]->Pawn = Pawn;
        }
        SavedLog = GLogDevice;
        GLogDevice = &Log;
        Traces.bClearByDefault = true; // every line clear unless a test says otherwise
    }
    void TearDown() override
    {
        GLogDevice = SavedLog;
        MoveFixture::TearDown();
    }
    // Count nodes, each with a drawn, registered, traceable target, linked in order.
    std::vector<UTargetInfoNode*> MakeNodes(s32 Count)
    {
        std::vector<UTargetInfoNode*> Nodes;
        for (s32 i = 0; i < Count; i++)
        {
            ACollisionActor* Target = Cyl(V(500, float(i)));
            Target->ListFlags |= LF_RadiusQueryAll | LF_TargetTraceable;
            Target->DrawType = DT_Mesh;
            UTargetInfoNode* Node = new (Package(), Named("Node" + std::to_string(i))) UTargetInfoNode;
            Node->Target = Target;
            if (!Nodes.empty()) Nodes.back()->NextNode = Node;
            Nodes.push_back(Node);
        }
        Manager->FirstNode = Nodes.empty() ? nullptr : Nodes[0];
        Manager->NodeCount = Count;
        return Nodes;
    }
    // Both players known, so the update asks the level info for none.
    void KnowBothPlayers()
    {
        Manager->FirstPlayer = Players[0];
        Manager->SecondPlayer = Players[1];
    }
    // The players an update traces for: one in the single-player program.
    static size_t TracedPlayers() { return GBuildSinglePlayer ? 1u : 2u; }
    static u32 SeenBits() { return GBuildSinglePlayer ? 0x1u : 0x3u; }
    s32 LinesWith(const char* Text) const
    {
        s32 Count = 0;
        for (const std::string& Line : Log.Lines)
            Count += Line.find(Text) != std::string::npos;
        return Count;
    }

    FScriptedTraces Traces;
    ATargetLevelInfo* Targets = nullptr;
    UTestTargetInfoManager* Manager = nullptr;
    ATestPlayerController* Players[2] = {};
    FCapturingOutput Log;
    FOutputDevice* SavedLog = nullptr;
};

TEST_F(TargetInfo, TheNativesRunOneUpdateAndAnswerForThePlayers)
{
    Targets->Players[0] = Players[0];
    Targets->Players[1] = Players[1];
    Manager->TraceBudget = 1;
    Manager->TimeWarning = 5.0f;
    MakeNodes(3);
    alignas(16) u8 Result[32] = {};
    FNativeCallHarness Harness(Resolver());
    auto Run = [&](FNativeFunction Native, const char* Operands)
    {
        const FNativeCallResult R = Harness.Call(Manager, Native, Operands, Result);
        EXPECT_TRUE(R.EndStepped) << Operands;
        return *reinterpret_cast<u32*>(Result);
    };
    const FNativeFunction HasPlayer = static_cast<FNativeFunction>(&UTargetInfoManager::execHasPlayer);
    EXPECT_EQ(Run(HasPlayer, ""), 0u) << "no update has asked for the players yet";
    Run(static_cast<FNativeFunction>(&UTargetInfoManager::execUpdate), "FloatConst 0.25");
    EXPECT_EQ(Manager->FirstPlayer, Players[0]);
    EXPECT_EQ(Manager->PassTime, 0.25f);
    EXPECT_EQ(Traces.Traces.size(), TracedPlayers()) << "one update: one trace for each player";
    EXPECT_EQ(Run(HasPlayer, ""), 1u);
}

TEST_F(TargetInfo, AnEmptyListDoesNothingAndKeepsItsTime)
{
    KnowBothPlayers();
    Manager->PassTime = 0.5f;
    Manager->Update(0.05f);
    EXPECT_EQ(Manager->PassTime, 0.5f);
    EXPECT_TRUE(Log.Lines.empty());
}

TEST_F(TargetInfo, OneUpdateAFrameMakesASweepOfTwoHundredFrames)
{
    Targets->Players[0] = Players[0];
    Targets->Players[1] = Players[1];
    Manager->TraceBudget = 1;
    Manager->TimeWarning = 5.0f;
    std::vector<UTargetInfoNode*> Nodes = MakeNodes(200);
    for (s32 Frame = 0; Frame < 200; Frame++)
    {
        Manager->Update(0.05f);
        ASSERT_EQ(Traces.Traces.size(), TracedPlayers() * size_t(Frame + 1)) << Frame; // one node
        EXPECT_EQ(Nodes[Frame]->VisibleFlags & 3u, SeenBits());
    }
    EXPECT_EQ(Manager->ResumeNode, Nodes[0]);
    float Pass = 0.0f; // the time gathered over the first 199 frames
    for (s32 i = 0; i < 199; i++)
        Pass += 0.05f;
    char Expected[128];
    std::snprintf(Expected, sizeof(Expected), "TargetInfoManager completed in %f s, which is %f s too high.",
                  double(Pass), double(Pass - 5.0f));
    EXPECT_EQ(LinesWith(Expected), 1);
    EXPECT_EQ(Traces.Traces[0].TraceFlags, 70u | 0x80u); // full sight, stopping at the first hit
    EXPECT_EQ(Traces.Traces[0].Source, Players[0]->Pawn);
    // The next sweep warns again at its own end, once.
    for (s32 Frame = 0; Frame < 200; Frame++)
        Manager->Update(0.05f);
    EXPECT_EQ(LinesWith("too high"), 2);
}

TEST_F(TargetInfo, CheapVisitsAreWorthAnEightiethOfAnUpdate)
{
    KnowBothPlayers();
    Manager->TraceBudget = 2;
    std::vector<UTargetInfoNode*> Nodes = MakeNodes(500);
    for (UTargetInfoNode* Node : Nodes)
        Node->Target->DrawType = 0; // hidden: bits cleared without a trace
    Nodes[300]->Target->DrawType = DT_Mesh;
    Nodes[0]->VisibleFlags = 0x7;
    Manager->Update(0.05f);
    EXPECT_EQ(Manager->ResumeNode, Nodes[160]); // 2 × 80 cheap visits
    EXPECT_EQ(Nodes[0]->VisibleFlags, 0x4u);
    EXPECT_TRUE(Traces.Traces.empty());
    Manager->ResumeNode = Nodes[290];
    Manager->Update(0.05f);
    EXPECT_EQ(Manager->ResumeNode, Nodes[370]); // one update leaves 80 visits
    EXPECT_EQ(Traces.Traces.size(), TracedPlayers());
}

TEST_F(TargetInfo, WithOnlyTheFirstPlayerTheSecondBitIsClearedEachFrame)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    Targets->Players[0] = Players[0];
    Manager->TraceBudget = 1;
    std::vector<UTargetInfoNode*> Nodes = MakeNodes(2);
    Nodes[0]->VisibleFlags = 0x2;
    Nodes[1]->VisibleFlags = 0x2;
    Manager->Update(0.05f);
    Manager->Update(0.05f);
    EXPECT_EQ(Nodes[0]->VisibleFlags, 0x1u);
    EXPECT_EQ(Nodes[1]->VisibleFlags, 0x1u);
    EXPECT_EQ(LinesWith("TargetInfoManager: Update will only be partial - only one PLAYER found."), 2);
    EXPECT_EQ(Traces.Traces.size(), 2u); // the first player's line only

    // A pawn that is the target itself sees nothing; a blocked line clears the bit.
    Nodes[0]->Target = Players[0]->Pawn;
    Manager->TraceTarget(Nodes[0], 1);
    EXPECT_EQ(Nodes[0]->VisibleFlags, 0x0u);
    Traces.QueueTrace(FScriptedTraces::Blocked(Info, V(1, 1), V(0, 0, 1), 0.5f));
    Manager->TraceTarget(Nodes[1], 0);
    EXPECT_EQ(Nodes[1]->VisibleFlags, 0x0u);
    EXPECT_EQ(Traces.Traces.back().TraceFlags, 6u | 0x80u);
}

TEST_F(TargetInfo, WithoutPlayersOrLevelTheUpdateStops)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    std::vector<UTargetInfoNode*> Nodes = MakeNodes(1);
    Manager->Update(0.05f);
    EXPECT_EQ(LinesWith("TargetInfoManager: Aborting update due to no PLAYERS found."), 1);
    EXPECT_EQ(Manager->PassTime, 0.0f);
    Manager->LevelInfo = nullptr;
    Manager->Update(0.05f);
    EXPECT_EQ(LinesWith("TargetInfoManager: Aborting update due to no LEVEL found."), 1);
}

TEST_F(TargetInfo, TheSinglePlayerUpdateAsksForPlayerZeroOnlyAndTracesOneLine)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Targets->Players[0] = Players[0];
    Targets->Players[1] = Players[1];
    Manager->SecondPlayer = Players[1]; // dropped when the first player is looked up
    Manager->TraceBudget = 1;
    std::vector<UTargetInfoNode*> Nodes = MakeNodes(2);
    Nodes[0]->VisibleFlags = 0x6;
    Manager->Update(0.05f);
    EXPECT_EQ(Manager->FirstPlayer, Players[0]);
    EXPECT_EQ(Manager->SecondPlayer, nullptr);
    EXPECT_EQ(Nodes[0]->VisibleFlags, 0x5u) << "bit 0 seen, bit 1 cleared, others kept";
    ASSERT_EQ(Traces.Traces.size(), 1u);
    EXPECT_EQ(Traces.Traces[0].Source, Players[0]->Pawn);
    EXPECT_TRUE(Log.Lines.empty()) << "one player is the whole update";

    // A second player set elsewhere is never traced: bit 1 stays clear.
    Manager->SecondPlayer = Players[1];
    Nodes[1]->VisibleFlags = 0x2;
    Manager->TraceTarget(Nodes[1], 1);
    EXPECT_EQ(Nodes[1]->VisibleFlags, 0x1u);
    EXPECT_EQ(Traces.Traces.size(), 2u);

    // A node whose target is the player's own pawn ends with both bits clear.
    Nodes[1]->Target = Players[0]->Pawn;
    Nodes[1]->VisibleFlags = 0x3;
    Manager->TraceTarget(Nodes[1], 1);
    EXPECT_EQ(Nodes[1]->VisibleFlags, 0x0u);
    EXPECT_EQ(Traces.Traces.size(), 2u);
}

TEST_F(TargetInfo, TheSinglePlayerUpdateWithoutAPlayerStopsEveryFrame)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    Targets->Players[1] = Players[1]; // index 1 is never asked for
    Manager->TraceBudget = 1;
    std::vector<UTargetInfoNode*> Nodes = MakeNodes(1);
    Nodes[0]->VisibleFlags = 0x3;
    Manager->QueueFlags = 1;
    Manager->Update(0.05f);
    Manager->Update(0.05f);
    EXPECT_EQ(LinesWith("TargetInfoManager: Aborting update due to no PLAYER found."), 2);
    EXPECT_EQ(LinesWith("PLAYERS"), 0);
    EXPECT_EQ(Manager->FirstPlayer, nullptr);
    EXPECT_EQ(Nodes[0]->VisibleFlags, 0x3u);
    EXPECT_EQ(Manager->QueueFlags, 1u);
    EXPECT_EQ(Manager->PassTime, 0.0f);
    EXPECT_TRUE(Traces.Traces.empty());
    Manager->LevelInfo = nullptr;
    Manager->Update(0.05f);
    EXPECT_EQ(LinesWith("TargetInfoManager: Aborting update due to no LEVEL found."), 1);
}

TEST_F(TargetInfo, ADeadTargetIsHandedToRemoveNodeAndTheSweepGoesOnWhereItSays)
{
    KnowBothPlayers();
    Manager->TraceBudget = 3;
    std::vector<UTargetInfoNode*> Nodes = MakeNodes(4);
    Manager->NodeCount = 3; // one sweep: nodes 0, 2 and 3
    ATestTargetable* Dead = new (Package(), Named("Dead")) ATestTargetable;
    Dead->ListFlags |= LF_RadiusQueryAll | LF_TargetTraceable;
    Dead->DrawType = DT_Mesh;
    Dead->Health = 0;
    Nodes[0]->Target = Dead;
    Manager->Answer = [&](UTargetInfoNode*, UTargetInfoNode*) { return Nodes[2]; }; // skips node 1
    Manager->Update(0.05f);
    ASSERT_EQ(Manager->Removed.size(), 1u);
    EXPECT_EQ(Manager->Removed[0], Nodes[0]);
    EXPECT_EQ(Nodes[1]->VisibleFlags, 0u);
    EXPECT_EQ(Nodes[2]->VisibleFlags, SeenBits());
    EXPECT_EQ(Nodes[3]->VisibleFlags, SeenBits());

    // A handler that empties the list ends the walk.
    Manager->FirstNode = Nodes[0];
    Manager->ResumeNode = nullptr;
    Manager->Answer = [&](UTargetInfoNode*, UTargetInfoNode*)
    {
        Manager->FirstNode = nullptr;
        return static_cast<UTargetInfoNode*>(nullptr);
    };
    Manager->Update(0.05f);
    EXPECT_EQ(Manager->ResumeNode, nullptr);
}

TEST_F(TargetInfo, TheDamageRingDeliversOneRecordAFrame)
{
    KnowBothPlayers();
    ACollisionActor* Receiver = Cyl(V(0, 0), 10, 10, RecordingClass({"TakeDamage"}));
    Manager->DamageQueue[14].Receiver = Receiver;
    Manager->DamageQueue[14].Amount = 5;
    Manager->QueueRead = 14;
    Manager->QueueWrite = 1;
    Manager->QueueFlags = 1;
    Manager->Update(0.05f);
    EXPECT_EQ(EventsOf(Receiver), std::vector<std::string>{"TakeDamage"});
    EXPECT_EQ(Manager->QueueRead, 0);
    EXPECT_EQ(Manager->QueueFlags, 1u);
    Manager->Update(0.05f); // record 0 has no receiver: skipped, ring empty
    EXPECT_EQ(Manager->QueueRead, 1);
    EXPECT_EQ(Manager->QueueFlags, 0u);
    EXPECT_EQ(EventsOf(Receiver).size(), 1u);
}

class VisibleSpot : public TargetInfo
{
protected:
    void SetUp() override
    {
        TargetInfo::SetUp();
        Viewer = new (Package(), Named("Viewer")) AReachPawn;
        Viewer->Level = Level;
        Viewer->LevelInfo = Info;
        Viewer->AttachFlags |= AF_Movable;
        Viewer->Location = V(-300, 0, 44);
        Viewer->CollisionHeight = 44;
        for (s32 i = 0; i < 5; i++)
        {
            ACollisionActor* Node = Cyl(V(100.0f * float(i), 0, 20), 10, 20);
            List.Insert(Node, i);
        }
    }
    AReachPawn* Viewer = nullptr;
    FSortedActorList List{};
};

TEST_F(VisibleSpot, TheFirstCandidateThatSeesAndReachesWinsAndTheViewerIsPutBack)
{
    // The pawn's own point test: a floor under the point (its probe reaches
    // collision height + 100 down), then the pawn's reachability answer.
    Viewer->ReachableX = {1000.0f};
    Traces.OnSegment(V(1000, 0), V(1000, 0, -144),
                     FScriptedTraces::Blocked(Info, V(1000, 0, -100), V(0, 0, 1), 0.7f));
    Traces.QueueTrace(FScriptedTraces::Blocked(Info, V(0, 0), V(1, 0), 0.5f)); // node 0: both lines
    Traces.QueueTrace(FScriptedTraces::Blocked(Info, V(0, 0), V(1, 0), 0.5f));
    EXPECT_EQ(List.FindFirstVisibleFrom(Viewer, nullptr, V(1000, 0), 0), List.Entries[1]);
    // Tested standing on node 1 (feet on its feet), then put back.
    ASSERT_EQ(Viewer->Asked.size(), 1u);
    EXPECT_EQ(Viewer->Asked[0].first, V(100, 0, 44));
    EXPECT_EQ(Viewer->Asked[0].second, V(1000, 0));
    EXPECT_EQ(Viewer->Location, V(-300, 0, 44));
    // The raised second line: from node 0's top to the point (no goal).
    ASSERT_GE(Traces.Traces.size(), 3u);
    EXPECT_EQ(Traces.Traces[1].Start, V(0, 0, 40));
    EXPECT_EQ(Traces.Traces[1].End, V(1000, 0));
    EXPECT_EQ(Traces.Traces[1].TraceFlags, 198u);
}

TEST_F(VisibleSpot, AnUnreachableSpotIsTheFallbackOnlyWhenAccepted)
{
    // The pawn's own actor reach test: a walker within 1600 units walks to
    // the goal (its slot 112 records the walk and refuses it).
    ACollisionActor* Goal = Cyl(V(1000, 0), 10, 30);
    Viewer->PawnFlags |= PAWN_CanWalk;
    EXPECT_EQ(List.FindFirstVisibleFrom(Viewer, Goal, Goal->Location, 0), nullptr);
    ASSERT_EQ(Viewer->Asked.size(), 5u);
    EXPECT_EQ(Viewer->Asked[2].first, V(200, 0, 44)) << "asked standing on the candidate";
    EXPECT_EQ(Viewer->Asked[2].second, V(1000, 0));
    EXPECT_EQ(List.FindFirstVisibleFrom(Viewer, Goal, Goal->Location, 1), List.Entries[0]);
    EXPECT_EQ(Viewer->Location, V(-300, 0, 44));
    Viewer->KindFlags |= KF_PlayerKind; // tries three at most
    Viewer->Asked.clear();
    List.FindFirstVisibleFrom(Viewer, Goal, Goal->Location, 0);
    EXPECT_EQ(Viewer->Asked.size(), 3u);

    // A reachable goal picks the first candidate; one beyond 1600 units is
    // never walked to, though every line is clear.
    Viewer->ReachableX = {1000.0f};
    EXPECT_EQ(List.FindFirstVisibleFrom(Viewer, Goal, Goal->Location, 0), List.Entries[0]);
    ACollisionActor* Far = Cyl(V(2500, 0), 10, 30);
    Viewer->Asked.clear();
    EXPECT_EQ(List.FindFirstVisibleFrom(Viewer, Far, Far->Location, 0), nullptr);
    EXPECT_TRUE(Viewer->Asked.empty());
    // A pawn that cannot walk reaches nothing.
    Viewer->PawnFlags &= ~u32(PAWN_CanWalk);
    EXPECT_EQ(List.FindFirstVisibleFrom(Viewer, Goal, Goal->Location, 0), nullptr);
    EXPECT_TRUE(Viewer->Asked.empty());
}

TEST_F(TargetInfo, SlidingAlongWallsFollowsTheCreaseAndNeverRunsBackward)
{
    struct FCase
    {
        FVector Desired, Delta, Normal, OldNormal;
        float Time;
        FVector Expected;
    };
    const float R = 0.70710678f;
    const FCase Cases[] = {
        // A wedge whose normals point against each other: along the crease
        // (Z), turned to follow DesiredDir.
        {V(0, 0, 1), V(4, 0, -2), V(-0.8f, 0.6f), V(0.8f, 0.6f), 0.5f, V(0, 0, 1)},
        {V(0, 0, -1), V(4, 0, -2), V(-0.8f, 0.6f), V(0.8f, 0.6f), 0.5f, V(0, 0, -1)},
        // A right-angle corner: along the crease again.
        {V(1, 1, 1), V(2, 2, 4), V(-1, 0), V(0, -1), 0.0f, V(0, 0, 4)},
        // One wall (normals alike): the part along the wall, scaled by the rest.
        {V(R, R), V(10, 10), V(-1, 0), V(-1, 0), 0.25f, V(0, 7.5f)},
        // A slide that would run against DesiredDir becomes zero.
        {V(1, -1), V(10, 10), V(-1, 0), V(-1, 0), 0.25f, V(0, 0)},
    };
    ACollisionActor* Actor = Cyl(V(0, 0));
    for (const FCase& C : Cases)
    {
        FVector Delta = C.Delta;
        Actor->SlideAlongWalls(C.Desired, Delta, C.Normal, C.OldNormal, C.Time);
        EXPECT_NEAR(Delta.X, C.Expected.X, 1e-5f);
        EXPECT_NEAR(Delta.Y, C.Expected.Y, 1e-5f);
        EXPECT_NEAR(Delta.Z, C.Expected.Z, 1e-5f);
        EXPECT_GE(Delta.Dot(C.Desired), 0.0f);
    }
}

} // namespace
