// The level's tick rows, slot lists, zone tick lists and the per-actor step
// of the active-list pass.
#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/runtime/tests/support/test_pawn.h"
#include "engine/world/tests/support/test_level.h"

#include "core/tests/support/object_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

// The class name the row assignment looks for.
class AEAIController : public ATestActor
{
    DECLARE_CLASS(AEAIController, ATestActor, 0, Core)
public:
    AEAIController() {}
    s32 GetTickWeight() override { return Weight; }
    // Weight is what a controller adds to its row's total; at 1, the row weights in the tests
    // below simply count controllers.
    s32 Weight = 1;
};

// Takes the place of GLogDevice so that a test can count the lines written; the name argument is
// dropped.
class FCapturingLog : public FOutputDevice
{
public:
    void Serialize(const char* Text, FName) override { Lines.emplace_back(Text); }
    std::vector<std::string> Lines;
};

// Fixture for calling the list and actor steps directly, without Level->Tick: SetUp fixes the tick
// globals and BeginPass plays the part of the frame clock. The delta and the skipped time are both
// 0.05, so an actor that missed the pass before shows up with 0.1.
class LevelTickLists : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Level = new (Outer(), N("Level")) UTestLevel;
        Level->ResetZoneTickLists();
        ATickRecorder::Order().clear();
        GTickFrameStamp = 0;
        GPrevTickFrameStamp = 0;
        GTickDeltaTime = 0.05f;
        GTickSkippedTime = 0.05f;
        GTickFirstPass = 1;
        GTickType = 2;
    }
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, N("TickListTests")); }
    template <class T = ATickRecorder> T* Spawn(const char* Name)
    {
        T* Actor = new (Outer(), N(Name)) T;
        Actor->Level = Level;
        // With all bits set, the upper half is 0xFFFF, which matches no frame stamp: BeginPass
        // yields at most 65534 there. A new actor therefore counts as not yet ticked, whatever
        // frame a test picks.
        Actor->TickSlot = ~u32(0);
        return Actor;
    }
    // The stamps of frame Frame, as the level tick sets them before a pass.
    void BeginPass(u64 Frame)
    {
        // The old stamp must be saved before the new one overwrites it, because an actor's delta
        // depends on whether it carries the previous pass's stamp. Frame 11 gives 11 << 16, or
        // 0x000B0000, which leaves the low 16 bits for slot and zone.
        GPrevTickFrameStamp = GTickFrameStamp;
        GFrameCounter = Frame;
        GTickFrameStamp = u32(Frame % 65535) << 16;
    }
    UTestLevel* Level = nullptr;
};

TEST_F(LevelTickLists, SlotListsReuseFreedSlots)
{
    FActorSlotList List;
    ATickRecorder* A = Spawn("A");
    ATickRecorder* B = Spawn("B");
    EXPECT_EQ(List.Add(A, false), 0);
    EXPECT_TRUE(List.Remove(A));
    EXPECT_FALSE(List.Remove(A));
    EXPECT_EQ(List.FreeCount, 1);
    EXPECT_EQ(List.Add(B, false), 0); // the freed slot
    // With true, Add looks for the actor first and returns its present slot. With false it takes a
    // slot without looking, which the loop below uses to list B many times.
    EXPECT_EQ(List.Add(B, true), 0);  // already listed
    EXPECT_EQ(List.Add(A, false), 1);
    s32 Index = -1;
    // Slot 0 holds B by now, so Find has to compare the entry with the actor before it believes
    // the cached number.
    A->TickSlot = 0; // a stale cached slot falls back to the search
    EXPECT_TRUE(List.Find(A, Index));
    EXPECT_EQ(Index, 1);
    List.Clear();
    EXPECT_EQ(List.Add(A, false), 0);
    // With A in slot 0, the 32 entries of B take indices 1 to 32. One word of free bits covers 0
    // to 31.
    for (s32 i = 1; i < 33; i++)
        List.Add(B, false);
    EXPECT_EQ(List.FreeBits.Num(), 2); // index 32 needed a second word
}

TEST_F(LevelTickLists, TickRowsFollowOwnersAndBalanceAIControllers)
{
    AEAIController* AI = Spawn<AEAIController>("AI");
    Level->AssignTickRow(AI, 5); // equal weights: row 1
    EXPECT_EQ(AI->TickSlot, 1u);
    // Row 1 now weighs 1 against row 0's 0, which decides the second controller's row.
    AEAIController* Second = Spawn<AEAIController>("AI2");
    Level->AssignTickRow(Second, 6); // row 0 is now lighter
    EXPECT_EQ(Second->TickSlot, 0u);
    ATickRecorder* Weapon = Spawn("Weapon");
    // An owned actor takes its owner's row, so both are served in the same frames. Plain, with no
    // owner, goes to row 2.
    Weapon->Owner = Second;
    Level->AssignTickRow(Weapon, 7);
    EXPECT_EQ(Weapon->TickSlot, 0u);
    ATickRecorder* Plain = Spawn("Plain");
    Level->AssignTickRow(Plain, 8);
    EXPECT_EQ(Plain->TickSlot, 2u);
    EXPECT_EQ(Level->TickRows[0].ActorIndices.Num(), 2);

    // The move takes Second's weight of 1 from row 0 and adds it to row 1: 1 - 1 = 0, and 255 + 1
    // = 256, which an 8-bit field stores as 0.
    Level->TickRows[1].Weight = 255;
    Level->MoveToTickRow(Second, 6, 0, 1);
    EXPECT_EQ(Level->TickRows[1].Weight, 0); // 8-bit wrap
    EXPECT_EQ(Level->TickRows[0].Weight, 0);
}

// In hashed-name mode the class name prints as its hash: the AI controller
// is still known by the hash of its name.
class LevelTickListsHashed : public LevelTickLists
{
protected:
    bool HashedNames() const override { return true; }
};

// The rows 1, 0 and 2 match those of the plain-name test. A controller that was not recognised
// would land in row 2 like Plain.
TEST_F(LevelTickListsHashed, AIControllersAreKnownByTheirNameHash)
{
    AEAIController* AI = Spawn<AEAIController>("AI");
    Level->AssignTickRow(AI, 5);
    EXPECT_EQ(AI->TickSlot, 1u);
    AEAIController* Second = Spawn<AEAIController>("AI2");
    Level->AssignTickRow(Second, 6);
    EXPECT_EQ(Second->TickSlot, 0u);
    ATickRecorder* Plain = Spawn("Plain");
    Level->AssignTickRow(Plain, 8);
    EXPECT_EQ(Plain->TickSlot, 2u);
}

TEST_F(LevelTickLists, ZoneListActorsTickOnAlternateFramesWithTheSkippedTime)
{
    FZoneTickList& Zone = Level->ZoneTickLists[3];
    std::vector<ATickRecorder*> Actors;
    // Four fillers take slots 0 to 3, so that the actor under test gets slot 4.
    for (s32 i = 0; i < 5; i++)
    {
        Actors.push_back(Spawn(("Z" + std::to_string(i)).c_str()));
        Actors.back()->ListFlags |= LF_ZoneTickList;
        Zone.AddActor(Actors.back());
    }
    ATickRecorder* Slot4 = Actors[4];
    // The low half packs the slot above six bits of zone number: 4 * 64 + 3 = 259. The mask leaves
    // out the upper half, which holds the frame stamp.
    EXPECT_EQ(Slot4->TickSlot & 0xFFFF, (4u << 6) | 3u);
    for (u64 Frame = 10; Frame < 14; Frame++)
    {
        BeginPass(Frame);
        Zone.Tick(nullptr);
    }
    // At frame 13 the actor still carries the stamp of 11, not of 12, so it gets 0.05 plus the
    // skipped 0.05.
    ASSERT_EQ(Slot4->Ticks.size(), 2u);
    EXPECT_EQ(Slot4->Ticks[0].Frame, 11u);
    EXPECT_EQ(Slot4->Ticks[1].Frame, 13u);
    EXPECT_FLOAT_EQ(Slot4->Ticks[1].Delta, 0.1f); // skipped the frame before

    // With this flag the actor also ticks on frame 14, which is not its turn. At 15 its stamp
    // equals the previous one, so no skipped time is added.
    Slot4->ListFlags |= LF_EveryFrame;
    BeginPass(14);
    Zone.Tick(nullptr);
    BeginPass(15);
    Zone.Tick(nullptr);
    ASSERT_EQ(Slot4->Ticks.size(), 4u);
    EXPECT_FLOAT_EQ(Slot4->Ticks[3].Delta, 0.05f); // ticked in the previous pass
}

TEST_F(LevelTickLists, OwnersTickFirstAndRefusingOwnersHoldTheirActors)
{
    ATickRecorder* Owner = Spawn("Owner");
    ATickRecorder* Child = Spawn("Child");
    Child->Owner = Owner;
    BeginPass(20);
    EXPECT_TRUE(Level->TickActorAndParents(Child));
    ASSERT_EQ(ATickRecorder::Order().size(), 2u);
    EXPECT_EQ(ATickRecorder::Order()[0], Owner);
    // The owner is stamped: a second child does not tick it again.
    ATickRecorder* Sibling = Spawn("Sibling");
    Sibling->Owner = Owner;
    Level->TickActorAndParents(Sibling);
    EXPECT_EQ(Owner->Ticks.size(), 1u);

    // A pawn met outside the first pass refuses, so its actor waits unstamped.
    ATickRecorder* PawnOwner = Spawn("PawnOwner");
    // The kind flag alone makes the step treat this recorder as a pawn; its class is not one.
    PawnOwner->KindFlags |= KF_Pawn;
    ATickRecorder* Held = Spawn("Held");
    Held->Owner = PawnOwner;
    GTickFirstPass = 0;
    EXPECT_FALSE(Level->TickActorAndParents(Held));
    EXPECT_TRUE(Held->Ticks.empty());
    // Held keeps its old stamp, so it does not pass for an actor that has ticked in this frame.
    EXPECT_NE(Held->TickSlot & 0xFFFF0000u, GTickFrameStamp);
}

TEST_F(LevelTickLists, FirstPassPawnsAlternateFullTicksAndOffFrameUpdates)
{
    ATestPawn* First = Spawn<ATestPawn>("PawnA");
    ATestPawn* Second = Spawn<ATestPawn>("PawnB");
    ATestPawn* Driven = Spawn<ATestPawn>("PawnC");
    ATickRecorder* Controller = Spawn("Controller");
    for (ATestPawn* P : {First, Second, Driven})
        P->KindFlags |= KF_Pawn;
    Driven->ListFlags |= LF_AlternateFrames;
    // The recorder is not an AController. The inner cast settles the address on its AActor part,
    // so the pointer holds good just for use as an actor.
    Driven->Controller = reinterpret_cast<AController*>(static_cast<AActor*>(Controller));
    BeginPass(51);
    // First takes the counter to 1, odd like frame 51, and gets the off-frame update; Second takes
    // it to 2 and gets a full tick. Starting from 0 fixes which pawn gets which.
    GPawnTickAlternator = 0;
    EXPECT_TRUE(Level->TickActorAndParents(First)); // counter 1 matches the odd frame
    EXPECT_TRUE(Level->TickActorAndParents(Second));
    EXPECT_TRUE(Level->TickActorAndParents(Driven));
    EXPECT_EQ(First->OffFrameUpdates, (std::vector<float>{0.05f}));
    EXPECT_TRUE(First->Ticks.empty());
    ASSERT_EQ(Second->Ticks.size(), 1u);
    EXPECT_FLOAT_EQ(Second->Ticks[0], 0.1f); // a pawn off the alternate frames gets the skipped time
    ASSERT_EQ(Controller->Ticks.size(), 1u); // the controller first
    ASSERT_EQ(Driven->Ticks.size(), 1u);
    EXPECT_FLOAT_EQ(Driven->Ticks[0], 0.05f);
    // Outside the first pass a pawn only answers whether it ticked.
    GTickFirstPass = 0;
    // First was served in the first pass, so the answer is true and no second update runs.
    EXPECT_TRUE(Level->TickActorAndParents(First));
    EXPECT_EQ(First->OffFrameUpdates.size(), 1u);
}

TEST_F(LevelTickLists, OwnerCycleStopsAtTheRepeatedActor)
{
    ATickRecorder* A = Spawn("CycleA");
    ATickRecorder* B = Spawn("CycleB");
    A->Owner = B;
    B->Owner = A;
    BeginPass(30);
    // The climb goes from A to B and back to A, where it stops. B then ticks first, as A's owner.
    EXPECT_TRUE(Level->TickActorAndParents(A));
    EXPECT_EQ(A->Ticks.size(), 1u);
    EXPECT_EQ(B->Ticks.size(), 1u);
    EXPECT_EQ(ATickRecorder::Order()[0], B);
}

TEST_F(LevelTickLists, FullZoneListsRefuseWithALogLine)
{
    FCapturingLog Log;
    FOutputDevice* Saved = GLogDevice;
    GLogDevice = &Log;
    FZoneTickList& Zone = Level->ZoneTickLists[5];
    // Growing the slot arrays directly leaves FreeCount alone, so the null entries do not count as
    // free and both lists look full.
    Zone.TickActors.Slots.AddZeroed(ZONE_LIST_MAX_ACTORS);
    Zone.AudioActors.Slots.AddZeroed(ZONE_LIST_MAX_ACTORS);
    ATickRecorder* Late = Spawn("Late");
    // Without both audio words the actor would be passed over before the size limit is reached,
    // and no second log line would come.
    Late->AudioWordA = Late->AudioWordB = 1;
    Zone.AddActor(Late);
    Zone.AddAudioActor(Late);
    GLogDevice = Saved;
    EXPECT_EQ(Zone.TickActors.Slots.Num(), ZONE_LIST_MAX_ACTORS);
    EXPECT_EQ(Zone.AudioActors.Slots.Num(), ZONE_LIST_MAX_ACTORS);
    EXPECT_EQ(Late->TickSlot, ~u32(0));
    EXPECT_EQ(Log.Lines.size(), 2u);
}

TEST_F(LevelTickLists, AudioListsUpdateLiveActorsAndDropDeletedOnes)
{
    UFakeEngine* Engine = new (Outer(), N("Engine")) UFakeEngine;
    UFakeAudioSubsystem* Audio = new (Outer(), N("Audio")) UFakeAudioSubsystem;
    Engine->Audio = Audio;
    Level->Engine = Engine;
    FZoneTickList& Zone = Level->ZoneTickLists[0];
    ATickRecorder* Loud = Spawn("Loud");
    ATickRecorder* Gone = Spawn("Gone");
    ATickRecorder* Quiet = Spawn("Quiet");
    for (ATickRecorder* A : {Loud, Gone})
        A->AudioWordA = A->AudioWordB = 7;
    for (ATickRecorder* A : {Loud, Gone, Quiet})
        Zone.AddAudioActor(A);
    EXPECT_EQ(Zone.AudioActors.Slots.Num(), 2); // only with both audio words
    // Gone is marked after it was listed, so the pass itself meets the dead entry: it frees the
    // slot and makes no audio call for it.
    Gone->RuntimeFlags |= RF_Deleted;
    BeginPass(40);
    Zone.Tick(nullptr);
    ASSERT_EQ(Audio->CountOf(35), 1);
    EXPECT_EQ(Audio->Calls[0].Actor, Loud);
    EXPECT_EQ(Zone.AudioActors.FreeCount, 1);
}

} // namespace
