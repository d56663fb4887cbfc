// The level tick: the clock, the three tick rows with owners first and
// deferred ticks, the active-list pass, the pause pass and the per-frame
// services.
#include "engine/world/tests/support/test_level.h"

#include "core/tests/support/fatal_check.h"
#include "core/tests/support/build_matrix.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/tests/support/object_fixture.h"
#include "core/text/config_cache.h"
#include "engine/actor/tests/support/record_archives.h"
#include "engine/mesh/static_mesh.h"
#include "engine/world/ai_support.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/runtime/input.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/test_path_node.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace level_tick_test
{

// Has a weight of 1, so that placing the actor in a row shows in that row's total.
class AWeightedActor : public ATickRoadRecorder
{
    DECLARE_CLASS(AWeightedActor, ATickRoadRecorder, 0, Core)
public:
    AWeightedActor() {}
    s32 GetTickWeight() override { return 1; }
};

// Answers Done to UpdateTimer (its second parameter word) and records the
// delta and its place among the ticks.
class ALightRecorder : public ATickRoadRecorder
{
    DECLARE_CLASS(ALightRecorder, ATickRoadRecorder, 0, Core)
public:
    ALightRecorder() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        (void)Function;
        // Events without parameters are ignored, since both the delta and the answer live in the
        // parameter block: the delta in bytes 0 to 3, the answer in bytes 4 to 7.
        if (!Parms) return;
        Updates++;
        float Delta;
        std::memcpy(&Delta, Parms, sizeof(Delta));
        Deltas.push_back(Delta);
        Order().push_back(this);
        std::memcpy(static_cast<u8*>(Parms) + 4, &Done, 4);
    }
    s32 Updates = 0;
    // At 1 the light reports that it has finished and loses its slot after one update; a test sets
    // 0 to keep it listed.
    u32 Done = 1;
};

// Fixture that drives whole level ticks on a small built level. It starts in tick-row mode, and
// tests of the active-list pass set GTickListMode to 1 themselves.
class LevelTick : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        // The value found here is the program's own start value. It is put back in TearDown, and
        // one test below reads it to check the default mode.
        SavedMode = GTickListMode;
        GTickListMode = 0;
        GFrameCounter = 0;
        GTickDeltaTime = 0.0f;
        ATickRoadRecorder::Order().clear();
        Builder = std::make_unique<FTestLevelBuilder>(Outer(), "LT");
        Level = Builder->Level;
        Info = Builder->Info;
        // Actors built with a clear stamp have not ticked in this pass.
        for (FTickRow& R : Level->TickRows)
            R.Parity = 1;
    }
    void TearDown() override
    {
        // The builder goes first, while the object system its level was made in is still up.
        Builder.reset();
        GTickListMode = SavedMode;
        ObjectSystemTest::TearDown();
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("LevelTickTests", 1)); }
    // One frame of the main loop: the level tick, then the frame counter.
    void Frame(float Delta, s32 TickType = 2)
    {
        // The counter moves after the tick, so the first call runs as frame 0. Code that looks at
        // GFrameCounter after Frame has to subtract 1 to name the frame that just ran.
        Level->Tick(TickType, Delta);
        GFrameCounter++;
    }
    // Arms the level info's path-node scan with a local pawn and one point
    // out of its range: a scan then only moves the cursor to the chain's head.
    ANavigationPoint* ArmPathNodeScan()
    {
        auto Named = [](const char* Text) { return FName::FromText(Text, 1); };
        auto* Game = new (Outer(), Named("LTScanGame")) ATestGameInfo;
        auto* Player = new (Outer(), Named("LTScanPlayer")) ATestPlayerController;
        auto* Pawn = new (Outer(), Named("LTScanPawn")) ATestPawn;
        auto* Far = new (Outer(), Named("LTScanFar")) ATestPathNode;
        // At 5000 units along one axis the point is out of the pawn's range, so a scan has no
        // other effect a test must allow for.
        Far->Location = {5000, 0, 0, 0};
        Player->Pawn = Pawn;
        Game->PlayerController = Player;
        Info->Game = Game;
        Info->NavigationPointList = Far;
        return Far;
    }
    // Copies the row's actor indices in their stored order, since several tests check the order
    // and not just the content.
    std::vector<s32> Row(s32 R) const
    {
        const TArray<s32>& A = Level->TickRows[R].ActorIndices;
        return std::vector<s32>(A.GetData(), A.GetData() + A.Num());
    }
    std::unique_ptr<FTestLevelBuilder> Builder;
    UTestLevel* Level = nullptr;
    ALevelInfo* Info = nullptr;
    s32 SavedMode = 0;
};

TEST_F(LevelTick, RowTwoEveryFrameAlternateRowsGatherTwoFrames)
{
    ATickRoadRecorder* Every = Builder->AddActor("Every", 2);
    ATickRoadRecorder* Even = Builder->AddActor("Even", 0);
    ATickRoadRecorder* Odd = Builder->AddActor("Odd", 1);
    // Frames 0 to 4 run. Row 1 is served on 0, 2 and 4, row 0 on 1 and 3, and row 2 on all five.
    for (s32 i = 0; i < 5; i++)
        Frame(0.05f);
    EXPECT_EQ(Every->Deltas, std::vector<float>(5, 0.05f));
    ASSERT_EQ(Odd->Deltas.size(), 3u);
    EXPECT_FLOAT_EQ(Odd->Deltas[0], 0.05f); // the first alternate tick
    EXPECT_FLOAT_EQ(Odd->Deltas[1], 0.1f);
    EXPECT_FLOAT_EQ(Odd->Deltas[2], 0.1f);
    // Row 0 first runs on frame 1, when two frames have already gathered, so even its first delta
    // is 0.05 + 0.05 = 0.1. Row 1 had gathered just one frame by its first tick.
    ASSERT_EQ(Even->Deltas.size(), 2u);
    EXPECT_FLOAT_EQ(Even->Deltas[0], 0.1f);
    EXPECT_FLOAT_EQ(Even->Deltas[1], 0.1f);
    // The post-row hook gets the same times.
    EXPECT_EQ(Every->HookDeltas, Every->Deltas);
    EXPECT_EQ(Odd->HookDeltas, Odd->Deltas);
    EXPECT_FLOAT_EQ(Info->FrameDeltaTime, 0.05f);
    EXPECT_FLOAT_EQ(GTickRealDeltaTime, 0.05f);
    // The in-tick mark must be down again once Tick returns.
    EXPECT_EQ(Level->bInTick, 0);
}

TEST_F(LevelTick, ChildBeforeOwnerIsDeferredAndTickedInTheSamePass)
{
    ATickRoadRecorder* Owner = Builder->AddActor("Owner", 3);
    ATickRoadRecorder* Child = Builder->AddActor("Child", 3, Owner);
    // Both actors were added with 3, which is none of the three rows, so that the test can list
    // them by hand with the child ahead of its owner. The slots must name row 2, or the actors
    // would be moved instead of deferred.
    Owner->TickSlot = Child->TickSlot = 2;
    Builder->ListInRow(Child, 2);
    Builder->ListInRow(Owner, 2);
    Frame(0.05f);
    EXPECT_EQ(ATickRoadRecorder::Order(), (std::vector<ATickRoadRecorder*>{Owner, Child}));
    // The row is rewritten in the order the actors ticked, so the owner now stands before the
    // child.
    EXPECT_EQ(Row(2), (std::vector<s32>{Owner->LevelIndex, Child->LevelIndex}));
}

TEST_F(LevelTick, ReadinessComparesTheOwnerStampAndRows)
{
    ATickRoadRecorder* Owner = Builder->AddActor("Owner", 2);
    ATickRoadRecorder* Child = Builder->AddActor("Child", 2, Owner);
    // Readiness is judged against the parity of the current row. SetUp left it at 1, so an owner
    // with RF_TickStamp set counts as ticked in this pass.
    Level->CurrentTickRow = 2; // parity 1
    struct
    {
        s32 OwnerOnly;
        u32 OwnerStamp;
        u32 OwnerRow, ChildRow;
        s32 Ready;
    } Cases[] = {
        {0, RF_TickStamp, 2, 2, 1}, {0, 0, 2, 2, 0}, {0, RF_TickStamp, 0, 2, 0}, {0, RF_TickStamp, 2, 1, 0},
        {1, RF_TickStamp, 0, 1, 1}, {1, 0, 2, 2, 0},
    };
    for (const auto& Case : Cases)
    {
        Info->OwnerOnlyTick = Case.OwnerOnly;
        // The whole flag word is replaced, so no stamp is left over from the case before.
        Owner->RuntimeFlags = Case.OwnerStamp;
        Owner->TickSlot = Case.OwnerRow;
        Child->TickSlot = Case.ChildRow;
        EXPECT_EQ(Child->IsReadyToTick(0.05f), Case.Ready);
    }
    GTickListMode = 1; // active-list mode: always ready
    EXPECT_EQ(Child->IsReadyToTick(0.05f), 1);
}

TEST_F(LevelTick, ActorsWaitingOnEachOtherKeepTheirIndicesMostRecentFirst)
{
    ATickRoadRecorder* A = Builder->AddActor("A", 2);
    ATickRoadRecorder* B = Builder->AddActor("B", 2, A);
    // The builder takes an owner that already exists, so the circle is closed by hand.
    A->Owner = B;
    // A waits for B and B for A, so a pass that ticks neither has to end. Both indices must go
    // back into the row, or the actors would drop out of later frames.
    Frame(0.05f);
    EXPECT_TRUE(ATickRoadRecorder::Order().empty());
    // Written back in deferred-list order, the most recently deferred first.
    EXPECT_EQ(Row(2), (std::vector<s32>{B->LevelIndex, A->LevelIndex}));
}

TEST_F(LevelTick, ActorWithOwnerInAnotherRowMovesThere)
{
    ATickRoadRecorder* Owner = Builder->AddActor("Owner", 0);
    ATickRoadRecorder* Child = Builder->AddActor("Child", 2, Owner);
    // The child's owner has its place in row 0, so the walk over row 2 moves the child there
    // without ticking it. Row 0 is not served in this frame, so the child waits for the next one.
    Frame(0.05f); // row 2, then row 1
    EXPECT_TRUE(Child->Deltas.empty());
    EXPECT_EQ(Child->TickSlot, 0u);
    EXPECT_TRUE(Row(2).empty());
    EXPECT_EQ(Row(0), (std::vector<s32>{Owner->LevelIndex, Child->LevelIndex}));
    Frame(0.05f); // row 0: owner first, then the child
    EXPECT_EQ(ATickRoadRecorder::Order(), (std::vector<ATickRoadRecorder*>{Owner, Child}));
}

TEST_F(LevelTick, UnplacedActorsGoToTheLighterAlternateRow)
{
    struct
    {
        u8 Weight0, Weight1;
        // The weights compare as follows: 0 against 1 picks row 0, 1 against 1 picks row 1, and 2
        // against 1 picks row 1. Row 0 must be strictly lighter to win.
        s32 Expected;
    } Cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 1, 1}};
    const char* Names[] = {"Lighter0", "Equal", "Lighter1"};
    s32 Next = 0;
    for (const auto& Case : Cases)
    {
        Level->TickRows[0].Weight = Case.Weight0;
        Level->TickRows[1].Weight = Case.Weight1;
        AWeightedActor* Actor = Builder->AddActor<AWeightedActor>(Names[Next++], 3);
        Builder->ListInRow(Actor, 2);
        // TickGroupActors is called here without Level->Tick, so the test has to set the current
        // row itself.
        Level->CurrentTickRow = 2;
        Level->TickGroupActors(2, 0.05f);
        EXPECT_EQ(Actor->TickSlot, u32(Case.Expected));
        // The chosen row grows by the actor's weight of 1, so {2, 1} leaves row 1 at 2.
        EXPECT_EQ(Level->TickRows[Case.Expected].Weight, (Case.Expected ? Case.Weight1 : Case.Weight0) + 1);
        EXPECT_TRUE(Actor->Deltas.empty());
        EXPECT_TRUE(Row(2).empty());
        // The moved actor is taken out again so that the next case starts with an empty row; the
        // weights are set anew at the top of the loop.
        Level->TickRows[Case.Expected].ActorIndices.Empty();
    }
}

TEST_F(LevelTick, DeferredIndexBeyondSixteenBitsIsAFatalCheck)
{
    ATickRoadRecorder* Owner = Builder->AddActor("Owner", 2);
    // The empty entries push the child's index past 65535, the largest a 16-bit field can hold.
    Level->Actors.AddZeroed(70000);
    ATickRoadRecorder* Child = Builder->AddActor("Child", 3, Owner);
    Child->TickSlot = 2;
    Level->TickRows[2].ActorIndices.Empty();
    // The child comes first, so its owner has not ticked when it is met and the child must be
    // deferred. That is the step which stores the index.
    Builder->ListInRow(Child, 2);
    Builder->ListInRow(Owner, 2);
    Level->CurrentTickRow = 2;
    // Turns the fatal halt into an exception, so that the check can be observed without ending the
    // test program.
    ScopedThrowingHalt Halt;
    EXPECT_THROW(Level->TickGroupActors(2, 0.05f), FFatalCheckFailed);
    // The throw left the pass halfway, with its deferred list still set. It is cleared so that
    // nothing later follows it.
    Level->DeferredTicks = nullptr;
}

TEST_F(LevelTick, PausedOnlyPauseTickActorsRun)
{
    ATickRoadRecorder* Plain = Builder->AddActor("Plain", 2);
    ATickRoadRecorder* Paused = Builder->AddActor("PauseTick", 2);
    Paused->RuntimeFlags |= RF_TicksWhilePaused;
    ArmPathNodeScan();
    Level->FirstDynamicActor = 1;
    Info->PauseState = 1;
    // A clock value other than 0 shows that the paused frames leave it alone and do not reset it.
    Level->LevelTime = 3.0f;
    Frame(0.05f);
    Frame(0.05f);
    EXPECT_EQ(Level->LevelTime, 3.0f);
    EXPECT_TRUE(Plain->Deltas.empty());
    EXPECT_EQ(Paused->Deltas.size(), 2u);
    EXPECT_EQ(Info->PathNodeCursor, nullptr); // no path-node scan

    // The tick-while-paused flag makes a frame a full tick.
    Info->ModeFlags2 |= LIF2_TickWhilePaused;
    // The flag serves for one frame: the tick uses it up, Plain runs once, and the level clock
    // still stands at 3.
    Frame(0.05f);
    EXPECT_EQ(Plain->Deltas.size(), 1u);
    EXPECT_EQ(Info->ModeFlags2 & LIF2_TickWhilePaused, 0u);
    EXPECT_EQ(Level->LevelTime, 3.0f);
}

TEST_F(LevelTick, TickTypeZeroOnlyAdvancesTheClock)
{
    ATickRoadRecorder* Actor = Builder->AddActor("Actor", 2);
    ArmPathNodeScan();
    // A value that no frame in this test would produce: adding one delta would give 0.3, and
    // serving the row would change it as well.
    Level->TickRows[0].AccumulatedTime = 0.25f;
    const u8 Parity = Level->TickRows[2].Parity;
    Frame(0.05f, 0);
    EXPECT_TRUE(Actor->Deltas.empty());
    EXPECT_FLOAT_EQ(Level->LevelTime, 0.05f);
    EXPECT_FLOAT_EQ(Info->LevelTimeCopy, 0.05f);
    EXPECT_FLOAT_EQ(Info->FrameDeltaTime, 0.05f);
    EXPECT_NE(Info->Year, 0);
    EXPECT_EQ(Level->TickRows[0].AccumulatedTime, 0.25f);
    EXPECT_EQ(Level->TickRows[2].Parity, Parity);
    // The value is still the 0 from SetUp, so this tick type returns before the actor passes set
    // their delta.
    EXPECT_EQ(GTickDeltaTime, 0.0f);
    EXPECT_EQ(Info->PathNodeCursor, nullptr);
}

// Ticks natively and notes each delta.
class UTickNotingInteraction : public UInteraction
{
    DECLARE_CLASS(UTickNotingInteraction, UInteraction, 0, Core)
public:
    UTickNotingInteraction() {}
    // Overrides the native path, which is why the test below sets INTERACT_Native along with
    // INTERACT_WantsTick.
    void NativeTick(float DeltaSeconds) override { Deltas.push_back(DeltaSeconds); }
    std::vector<float> Deltas;
};

TEST_F(LevelTick, TheEnginesInteractionMasterTicksOnceAFrame)
{
    auto Named = [](const char* Text) { return FName::FromText(Text, 1); };
    UFakeEngine* Engine = new (Outer(), Named("LTEngine")) UFakeEngine;
    UTestClient* Client = new (Outer(), Named("LTClient")) UTestClient;
    UInteractionMaster* Master = new (Outer(), Named("LTMaster")) UInteractionMaster;
    UTickNotingInteraction* Interaction = new (Outer(), Named("LTInteraction")) UTickNotingInteraction;
    Interaction->InteractionFlags = INTERACT_Native | INTERACT_WantsTick;
    Master->Client = Client;
    Master->GlobalInteractions.AddItem(Interaction);
    Engine->Client = Client;
    Level->Engine = Engine;
    // The client exists but has no interaction master, so the tick must cope with the null and
    // call nothing.
    Frame(0.05f);
    EXPECT_TRUE(Interaction->Deltas.empty()); // no master yet
    Client->InteractionMaster = Master;
    Frame(0.05f);
    // Tick type 0 skips the actors but still reaches the interaction master, so the second delta
    // is this frame's 0.1.
    Frame(0.1f, 0);
    ASSERT_EQ(Interaction->Deltas.size(), 2u);
    EXPECT_FLOAT_EQ(Interaction->Deltas[0], 0.05f);
    EXPECT_FLOAT_EQ(Interaction->Deltas[1], 0.1f);
}

TEST_F(LevelTick, PlayersOnlyRunsWithoutThePathNodeScan)
{
    ANavigationPoint* Head = ArmPathNodeScan();
    Info->ModeFlags |= LIF_PlayersOnly;
    Frame(0.05f);
    EXPECT_EQ(Info->PathNodeCursor, nullptr);
    // The same armed level now scans, which shows that the flag alone held the scan back in the
    // frame before.
    Info->ModeFlags &= ~LIF_PlayersOnly;
    Frame(0.05f);
    EXPECT_EQ(Info->PathNodeCursor, Head);
}

TEST_F(LevelTick, ActiveListModeTicksZoneActorsOnAlternateFrames)
{
    GTickListMode = 1;
    ATickRoadRecorder* Zoned = Builder->AddActor("Zoned", 3);
    // The upper half of TickSlot holds the frame stamp, and frame 0 has stamp 0. Setting all bits
    // keeps the actor from looking as if it had already ticked.
    Zoned->TickSlot = ~u32(0);
    Zoned->ListFlags = LF_ZoneTickList;
    for (const char* Name : {"Filler0", "Filler1", "Filler2", "Filler3"})
        Level->ZoneTickLists[0].AddActor(Builder->AddActor(Name, 3));
    // The slot fixes the frames an actor runs on. The four fillers take slots 0 to 3, and slot 4
    // is served on frames 1 and 3 of the four run here.
    Level->ZoneTickLists[0].AddActor(Zoned); // slot 4
    std::vector<u64> Frames;
    for (s32 i = 0; i < 4; i++)
    {
        const size_t Before = Zoned->Deltas.size();
        Frame(0.05f);
        if (Zoned->Deltas.size() > Before) Frames.push_back(GFrameCounter - 1);
    }
    EXPECT_EQ(Frames, (std::vector<u64>{1, 3}));
    // Skipped the previous pass: it gets the skipped time too.
    ASSERT_EQ(Zoned->Deltas.size(), 2u);
    EXPECT_FLOAT_EQ(Zoned->Deltas[1], 0.1f);
}

TEST_F(LevelTick, WaitListAndSpawnableLights)
{
    ATickRoadRecorder* Waiting = Builder->AddActor("Waiting", 2);
    // After two frames the timer has gathered 0.05 + 0.06 = 0.11, which passes 0.1. The other
    // actor's 5 seconds are far off.
    Waiting->TimerInterval = 0.1f;
    Waiting->RuntimeFlags |= 0x20000;
    ATickRoadRecorder* Other = Builder->AddActor("OtherWaiting", 2);
    Other->TimerInterval = 5.0f;
    UESList* List = new (Outer(), FName::FromText("WaitList", 1)) UESList;
    List->Head = nullptr;
    List->Append(Waiting);
    List->Append(Other);
    Info->TimerWaitList = List;

    // A light whose UpdateTimer answers true leaves its slot in the same tick.
    ALightRecorder* Light = Builder->AddActor<ALightRecorder>("Light", 2);
    Light->LightSlotFlags = 0x10;
    // The other seven slots stay null, so the walk also has to step over empty entries.
    Level->SpawnableLights.AddZeroed(8);
    Level->SpawnableLights[3] = Light;
    Frame(0.05f);
    EXPECT_EQ(List->Count(), 2);
    Frame(0.06f);
    // The due actor leaves the list; the other keeps waiting.
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(List->Front(), Other);
    EXPECT_EQ(Waiting->TimerInterval, 0.0f);
    // The time beyond the interval is kept and not dropped: 0.11 - 0.1 = 0.01.
    EXPECT_NEAR(Waiting->TimerElapsed, 0.01f, 1e-5f);
    EXPECT_EQ(Waiting->RuntimeFlags & 0x20000u, 0u);
    // The group pass serves the timer objects in the multiplayer program only.
    if (GBuildSinglePlayer)
    {
        EXPECT_EQ(Light->Updates, 0);
        EXPECT_EQ(Level->SpawnableLights[3], Light);
        EXPECT_EQ(Light->LightSlotFlags, 0x10u);
        return;
    }
    // Two frames ran but the light was updated once, since its slot was already null in the
    // second.
    EXPECT_EQ(Light->Updates, 1);
    EXPECT_EQ(Level->SpawnableLights[3], nullptr);
    EXPECT_EQ(Light->LightSlotFlags, 0u);
}

TEST_F(LevelTick, TheSectorPassServesTheTimerObjectsOnceBeforeAnyActor)
{
    GTickListMode = 1;
    GGameSpeed = 1.0f;
    // The factor doubles the frame time, so lights are handed 0.05 * 2 = 0.1, which tells the
    // scaled delta from the raw one.
    GDebugGameSpeedFactor = 2.0f;
    ATickRoadRecorder* Flagged = Builder->AddActor("Flagged", 3);
    Flagged->TickSlot = ~u32(0); // not stamped for frame 0
    Level->FlaggedTickActors.AddItem(Flagged);
    ALightRecorder* Kept = Builder->AddActor<ALightRecorder>("KeptLight", 3);
    Kept->Done = 0;
    ALightRecorder* Finished = Builder->AddActor<ALightRecorder>("FinishedLight", 3);
    // Two bits are set so that the end of the test can show that 0x10 is cleared and 0x1 is left
    // alone.
    Finished->LightSlotFlags = 0x11;
    Level->SpawnableLights.AddItem(Kept);
    // A null entry between two lights checks that the walk goes on past it to the one behind.
    Level->SpawnableLights.AddItem(nullptr);
    Level->SpawnableLights.AddItem(Finished);
    Frame(0.05f);
    Frame(0.05f);
    // The factor is a global, so it is put back before a failing check can leave the test.
    GDebugGameSpeedFactor = 1.0f;
    // One update a frame, with the scaled delta, ahead of the flagged actor.
    EXPECT_EQ(Kept->Deltas, (std::vector<float>{0.1f, 0.1f}));
    EXPECT_EQ(Finished->Updates, 1);
    ASSERT_GE(ATickRoadRecorder::Order().size(), 3u);
    EXPECT_EQ(ATickRoadRecorder::Order()[0], Kept);
    EXPECT_EQ(ATickRoadRecorder::Order()[1], Finished);
    EXPECT_EQ(ATickRoadRecorder::Order()[2], Flagged);
    // A finished timer leaves its entry null; the list keeps its length.
    ASSERT_EQ(Level->SpawnableLights.Num(), 3);
    EXPECT_EQ(Level->SpawnableLights[0], Kept);
    EXPECT_EQ(Level->SpawnableLights[2], nullptr);
    EXPECT_EQ(Finished->LightSlotFlags, 0x1u);
}

TEST_F(LevelTick, TheSinglePlayerProgramTicksBySectorsUnlessStartedWithGrtick)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // SetUp forced the mode to 0; this test is about the mode the program starts with.
    GTickListMode = SavedMode; // the program's start value
    ALightRecorder* Light = Builder->AddActor<ALightRecorder>("SectorLight", 3);
    Light->Done = 0;
    Level->SpawnableLights.AddItem(Light);
    ATickRoadRecorder* Zoned = Builder->AddActor("SectorZoned", 3);
    Zoned->ListFlags = LF_ZoneTickList;
    Level->ZoneTickLists[0].AddActor(Zoned);
    ATickRoadRecorder* Grouped = Builder->AddActor("Grouped", 2);
    Frame(0.05f);
    // Two frames cover both halves of the alternation, so the zoned actor gets its single turn
    // whichever frame that is.
    Frame(0.05f);
    EXPECT_EQ(Light->Updates, 2);
    EXPECT_EQ(Zoned->Deltas.size(), 1u) << "the zone list, on its frame";
    EXPECT_TRUE(Grouped->Deltas.empty()) << "tick rows are not served";

    // With mode 0 the roles swap: the row actor ticks, while the light and the zone list are left
    // out.
    GTickListMode = 0; // what "-grtick" leaves
    Frame(0.05f);
    EXPECT_EQ(Light->Updates, 2) << "no UpdateTimer in the group pass";
    EXPECT_EQ(Grouped->Deltas.size(), 1u);
    EXPECT_EQ(Zoned->Deltas.size(), 1u);
}

TEST_F(LevelTick, TheSectorPassServesThePlayerControllersOwnZoneThenZoneZero)
{
    GTickListMode = 1;
    auto Zoned = [&](const char* Name, s32 Zone)
    {
        ATickRoadRecorder* Actor = Builder->AddActor(Name, 3);
        Actor->ListFlags = LF_ZoneTickList;
        Level->ZoneTickLists[Zone].AddActor(Actor);
        return Actor;
    };
    ATickRoadRecorder* InZero = Zoned("InZero", 0);
    ATickRoadRecorder* InOwn = Zoned("InOwn", 5);
    ATickRoadRecorder* InViewed = Zoned("InViewed", 7);
    auto* Game = new (Outer(), FName::FromText("LTZoneGame", 1)) ATestGameInfo;
    auto* Player = new (Outer(), FName::FromText("LTZonePlayer", 1)) ATestPlayerController;
    // The view target stands in zone 7 and the controller in zone 5, so the two possible sources
    // of the zone number give different results.
    auto* Viewed = Builder->AddActor("Viewed", 3);
    Viewed->ZoneNumber = 7;
    Player->ZoneNumber = 5;
    Player->ViewTarget = Viewed;
    Game->PlayerController = Player;
    Info->Game = Game;
    for (s32 i = 0; i < 2; i++)
        Frame(0.05f);
    EXPECT_EQ(InOwn->Deltas.size(), 1u);
    EXPECT_TRUE(InViewed->Deltas.empty()) << "the view target's zone is not the player's";
    ASSERT_EQ(InZero->Deltas.size(), 1u);
    const std::vector<ATickRoadRecorder*>& Order = ATickRoadRecorder::Order();
    // Both actors are known to have ticked from the checks above, so each search finds a real
    // entry and the positions can be compared.
    EXPECT_LT(std::find(Order.begin(), Order.end(), InOwn), std::find(Order.begin(), Order.end(), InZero));

    // Without a game controller only zone 0 is served.
    Game->PlayerController = nullptr;
    // Zone 0 gains one tick over the two frames, while the actor in zone 5 keeps its count of 1.
    for (s32 i = 0; i < 2; i++)
        Frame(0.05f);
    EXPECT_EQ(InOwn->Deltas.size(), 1u);
    EXPECT_EQ(InZero->Deltas.size(), 2u);
}

TEST_F(LevelTick, ZoneLinksAreRebuiltWithoutSelfLinksOrDuplicates)
{
    GTickListMode = 1;
    // Zone 3 names itself and zone 5, so its list must end up with one child. The masks are 64
    // bits wide, hence the 1ull.
    Level->Model->Zones[3].ConnectedZones = (1ull << 3) | (1ull << 5);
    Level->Model->Zones[5].ConnectedZones = 1ull << 3;
    ATickRoadRecorder* Child = Builder->AddActor("ChildZoned", 3);
    Child->ListFlags = LF_ZoneTickList;
    Level->ZoneTickLists[5].AddActor(Child);
    // The second pass repeats the rebuild over links that already exist. If the old ones were not
    // dropped or checked, each list would hold two children.
    for (s32 Pass = 0; Pass < 2; Pass++)
    {
        // The links are rebuilt when this is set, and the tick clears it afterwards, so it has to
        // be raised again for each pass.
        Level->ZoneListsDirty = 1;
        Frame(0.05f);
        EXPECT_EQ(Level->ZoneListsDirty, 0);
        ASSERT_EQ(Level->ZoneTickLists[3].ChildLists.Num(), 1) << Pass;
        EXPECT_EQ(Level->ZoneTickLists[3].ChildLists[0], &Level->ZoneTickLists[5]);
        ASSERT_EQ(Level->ZoneTickLists[5].ChildLists.Num(), 1);
        EXPECT_EQ(Level->ZoneTickLists[5].ChildLists[0], &Level->ZoneTickLists[3]);
        EXPECT_EQ(Level->ZoneTickLists[0].ChildLists.Num(), 0);
    }
}

} // namespace level_tick_test
using namespace level_tick_test;

TEST_F(LevelTick, PausedPlayerReadsInputAndMayStepTheGame)
{
    ATestPlayerController* Player = Builder->AddActor<ATestPlayerController>("Player", 2);
    UTestViewport* Viewport = new (Outer(), FName::FromText("LTViewport", 1)) UTestViewport;
    UTestInputObject* Input = new (Outer(), FName::FromText("LTInput", 1)) UTestInputObject;
    Player->Player = Viewport;
    Player->InputObject = Input;
    Level->FirstDynamicActor = 1;
    Info->PauseState = 1;
    // Bit 8 of InputFlags becomes the argument of the read: 0 gives 0, 0x100 gives 0x100, and
    // 0x2FF gives 0 because it has its neighbours set but not bit 8.
    for (u32 Option : {0u, 0x100u, 0x2FFu})
    {
        Player->InputFlags = Option;
        // The controller's own flags hold the opposite bits, so reading the wrong field would give
        // the wrong argument in all three cases.
        Player->ControllerFlags = ~Option; // the controller's own flags are not the input's
        Player->InputState = 1;
        // The buttons start non-zero so that clearing them shows; the state and the buttons are
        // both reset by the paused frame.
        std::memset(Player->InputButtons, 7, sizeof(Player->InputButtons));
        Frame(0.05f);
        ASSERT_FALSE(Viewport->Reads.empty());
        EXPECT_EQ(Viewport->Reads.back().Argument, s32(Option & 0x100));
        EXPECT_EQ(Viewport->Reads.back().Delta, 0.05f);
        EXPECT_EQ(Player->InputState, 0);
        for (u8 Button : Player->InputButtons)
            EXPECT_EQ(Button, 0);
    }
    EXPECT_EQ(Input->Deltas, (std::vector<float>{0.05f, 0.05f, 0.05f})); // "PlayerInput" each frame
    EXPECT_TRUE(Player->Ticks.empty());                                  // input only, no tick
    EXPECT_EQ(Info->ModeFlags2 & LIF2_TickWhilePaused, 0u);

    // A controller that steps while paused asks for one full tick.
    Player->StepWhilePaused = 1;
    // The paused frame just raises the request. The full tick comes with the next frame, which is
    // why Ticks is checked after that one.
    Frame(0.05f);
    EXPECT_NE(Info->ModeFlags2 & LIF2_TickWhilePaused, 0u);
    // Taken back at once, so that the controller does not ask for a further step.
    Player->StepWhilePaused = 0;
    Frame(0.05f);
    EXPECT_EQ(Player->Ticks.size(), 1u);
    // Without an input object no event goes anywhere.
    Player->InputObject = nullptr;
    Frame(0.05f);
    // Three frames of the loop and the stepping frame sent one event each, which makes 4. The full
    // tick and the frame without an input object added none.
    EXPECT_EQ(Input->Deltas.size(), 4u);
}

TEST_F(LevelTick, FinishLoadFixesLevelPointersAndLoadsMeshData)
{
    FMemoryFileManager Files;
    Files.SetText("LevelTick.ini", "[Engine.GameInfo]\nBrightnessOffset=7\n");
    ScopedMainFileManager Main(Files);
    FIniConfigCache Cache;
    Cache.Init("LevelTick.ini", "LevelTickUser.ini", 0);
    FConfigCache* SavedCache = GConfigCache;
    // The tick code reads its settings through this global, so it is pointed at the local cache
    // and has to be put back before the cache goes away.
    GConfigCache = &Cache;

    ATickRoadRecorder* Listed = Builder->AddActor("Listed", 2);
    ATickRoadRecorder* Unlisted = new (Outer(), FName::FromText("LTUnlisted", 1)) ATickRoadRecorder;
    ATestPlayerController* Keeper = new (Outer(), FName::FromText("LTKeeper", 1)) ATestPlayerController;
    ATestPlayerController* Joiner = new (Outer(), FName::FromText("LTJoiner", 1)) ATestPlayerController;
    UObject* Elsewhere = UObject::FindOrCreatePackage(nullptr, FName::FromText("LevelTickElsewhere", 1));
    ATickRoadRecorder* Foreign = new (Elsewhere, FName::FromText("LTForeign", 1)) ATickRoadRecorder;
    // This flag makes FinishLoad leave the controller's level pointer alone. Joiner, without it,
    // is the counterpart that gets fixed.
    Keeper->ControllerFlags = 0x100;
    // All pointers start null, so a set one must come from FinishLoad. Unlisted is in the level's
    // package but not in its actor list, and Foreign is in another package: the package decides,
    // not the list.
    Listed->Level = Unlisted->Level = Keeper->Level = Joiner->Level = Foreign->Level = nullptr;
    // Hidden, so that its render leaves never read the stand-in meshes below.
    Listed->MotionFlags |= MF_Hidden;

    // Each mesh's collision vertices wait in a memory file, the drawn mesh's
    // at position 1 and the collision mesh's at 2: the reader's seeks show
    // which meshes loaded their data, in order.
    TArray<u8> Bytes = MakeBytes({0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    FRecordReader Reader(Bytes);
    UStaticMesh* Drawn = new (Outer(), FName::FromText("LTDrawn", 1)) UStaticMesh;
    UStaticMesh* Collision = new (Outer(), FName::FromText("LTCollision", 1)) UStaticMesh;
    // Puts a mesh back into the state of not yet loaded: no vertices, and a saved archive and
    // position from which a load would read them.
    auto Pend = [&](UStaticMesh* Mesh, s32 Position)
    {
        Mesh->CollisionVertices.Array.Empty();
        Mesh->CollisionVertices.SavedArchive = &Reader;
        Mesh->CollisionVertices.SavedPosition = Position;
    };
    auto LoadedMeshes = [&]
    {
        std::vector<UStaticMesh*> Loads;
        // Other positions are seeks that do not start a mesh's data, so they are left out; the
        // order of the rest is the loading order.
        for (s32 Seek : Reader.Seeks)
            if (Seek == 1 || Seek == 2) Loads.push_back(Seek == 1 ? Drawn : Collision);
        return Loads;
    };
    struct
    {
        UStaticMesh* Mesh;
        bool bCollision;
        u32 Flags;
        std::vector<UStaticMesh*> Loads;
    } Cases[] = {
        {nullptr, true, 0xFFFFFFFFu, {}},               // no mesh: nothing
        {Drawn, true, 0x00100000u, {Collision}},        // bit 20: the collision mesh only
        {Drawn, false, 0x00100000u, {}},                // ...when there is one
        {Drawn, true, 0x00040000u, {Drawn}},            // bit 18: the drawn mesh
        {Drawn, true, 0x01000000u | 0x100u, {}},        // bits 24 and 8 ask for nothing
        {Drawn, true, 0x10000200u, {Collision, Drawn}}, // bits 28 and 9: both, collision first
    };
    for (const auto& Case : Cases)
    {
        Reader.Seeks.Empty();
        // Both meshes are made pending again for each case, as one that loaded in an earlier case
        // has no reason to seek again.
        Pend(Drawn, 1);
        Pend(Collision, 2);
        Listed->StaticMesh = Case.Mesh;
        Listed->CollisionPrimitive = Case.bCollision ? Collision : nullptr;
        Listed->CollisionFlags = Case.Flags;
        // Naming the class makes the call non-virtual, so ULevel's own FinishLoad runs even if
        // UTestLevel overrides it.
        Level->ULevel::FinishLoad();
        EXPECT_EQ(LoadedMeshes(), Case.Loads) << std::hex << Case.Flags;
    }
    // The last case loaded both meshes, so the drawn one has its single vertex.
    EXPECT_EQ(Drawn->CollisionVertices.Array.Num(), 1);
    EXPECT_EQ(Info->BrightnessOffset, 7);
    EXPECT_EQ(Listed->Level, Level);
    EXPECT_EQ(Unlisted->Level, Level);
    EXPECT_EQ(Joiner->Level, Level);
    EXPECT_EQ(Keeper->Level, nullptr);
    EXPECT_EQ(Foreign->Level, nullptr);
    EXPECT_NE(Level->ObjectFlags & OF_FinishLoadReached, 0u);
    // Render leaves of the listed actors only: the level info's, not the hidden one's.
    EXPECT_GE(Info->RenderLeaves.Num(), 1);
    EXPECT_EQ(Listed->RenderLeaves.Num(), 0);

    // Restoring a saved game loads no mesh data; a missing key keeps the value.
    Reader.Seeks.Empty();
    Pend(Drawn, 1);
    // The flags below asked for the drawn mesh in an earlier case, so an empty list now can be put
    // down to the restore.
    GIsRestoringSavedGame = 1;
    Listed->StaticMesh = Drawn;
    Listed->CollisionFlags = 0x00040000u;
    Files.SetText("LevelTick.ini", "[Engine.GameInfo]\n");
    // The file changed after the cache had read it, so the cache must drop its copy for the
    // missing key to be noticed.
    Cache.Flush(1);
    Level->ULevel::FinishLoad();
    EXPECT_TRUE(LoadedMeshes().empty());
    GIsRestoringSavedGame = 0;
    // The saved position is still set, so the data stays pending and can be loaded later.
    EXPECT_GT(Drawn->CollisionVertices.SavedPosition, 0);
    EXPECT_EQ(Info->BrightnessOffset, 7);
    GConfigCache = SavedCache;
}
