// What the framework pawn's full tick and view-distance test do in each
// program: the animation and physics time (the tick's own in the
// multiplayer program, the frame's in the single-player one), the ridden
// Base and the tick-along actors the single-player tick runs after the pawn,
// and the single-player view test's player-controller check.
#include "framework/tests/support/framework_world.h"
#include "framework/tests/support/tick_noter.h"

#include "core/tests/support/build_matrix.h"
#include "engine/gameplay/info.h"
#include "engine/render/render_view.h"
#include "engine/world/level.h"
#include "engine/world/tests/support/test_player.h"

#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{

// A framework pawn that notes the time its animation and physics steps get.
class AFrameTimeNoterPawn : public TEPawnSlots<AEPawn>
{
    DECLARE_CLASS(AFrameTimeNoterPawn, AEPawn, 0, Core)
public:
    AFrameTimeNoterPawn() {}
    // Both overrides note their argument without calling the parent, so no animation or movement
    // runs, and the length of each vector tells how often the step was reached.
    void TickAnimation(float DeltaTime) override { AnimTimes.push_back(DeltaTime); }
    void PerformPhysics(float DeltaTime) override { PhysicsTimes.push_back(DeltaTime); }
    std::vector<float> AnimTimes;
    std::vector<float> PhysicsTimes;
};

using FNotedTicks = std::vector<std::pair<float, s32>>;

// Sets up a world with one falling pawn and known tick globals. The frame delta, 0.02 s, differs
// from the deltas the tests pass to Tick, so a noted time tells which source it came from. The
// globals outlive a test, so SetUp saves them and TearDown puts them back.
class PawnFrameTick : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Pkg = UObject::FindOrCreatePackage(nullptr, FName::FromText("PawnFrameTick", 1));
        World = std::make_unique<FFrameworkWorld>(Pkg, "PF");
        Pawn = AddPawn("Rider");
        SavedMode = GTickListMode;
        SavedDelta = GTickDeltaTime;
        SavedStamp = GTickFrameStamp;
        GTickListMode = 1;
        GTickDeltaTime = 0.02f;
        // The stamp of a level tick fills the upper 16 bits. An actor's TickSlot joins it with the
        // row number in the lower bits, so 9 << 16 with row 2 reads 0x00090002.
        GTickFrameStamp = 9u << 16;
        World->Level->CurrentTickRow = 2;
    }
    void TearDown() override
    {
        GTickListMode = SavedMode;
        GTickDeltaTime = SavedDelta;
        GTickFrameStamp = SavedStamp;
        // The world goes before the base teardown, while the object system its actors were created
        // in is still up.
        World.reset();
        ObjectSystemTest::TearDown();
    }
    AFrameTimeNoterPawn* AddPawn(const char* Name)
    {
        AFrameTimeNoterPawn* Added = World->AddActor<AFrameTimeNoterPawn>(Name);
        Added->KindFlags |= KF_Pawn;
        Added->PhysicsMode = PHYS_Falling;
        return Added;
    }
    ATickNoter* AddBase(const char* Name)
    {
        ATickNoter* Ridden = World->AddActor<ATickNoter>(Name);
        // A rider ticks its Base only when this kind bit is set. Slot 2 has an empty upper half,
        // so the Base counts as not yet ticked under any stamp used here.
        Ridden->KindFlags |= KF_MeshTouching;
        Ridden->TickSlot = 2;
        return Ridden;
    }
    UObject* Pkg = nullptr;
    std::unique_ptr<FFrameworkWorld> World;
    AFrameTimeNoterPawn* Pawn = nullptr;
    s32 SavedMode = 0;
    float SavedDelta = 0.0f;
    u32 SavedStamp = 0;
};

// The timer and the life span run on the argument in both builds: 0 + 0.05 = 0.05 and 1.0 - 0.05 =
// 0.95. Only the animation and physics steps switch to GTickDeltaTime, 0.02, in the single-player
// build.
TEST_F(PawnFrameTick, TheSectorModeAnimatesAndMovesByTheFrameDeltaAndRunsTimersByTheTicks)
{
    Pawn->TimerInterval = 1.0f;
    Pawn->LifeRemaining = 1.0f;
    EXPECT_EQ(Pawn->Tick(0.05f, 0), 1);
    const float Frame = GBuildSinglePlayer ? 0.02f : 0.05f;
    // Comparing whole vectors also checks that the step ran exactly once.
    EXPECT_EQ(Pawn->AnimTimes, std::vector<float>{Frame});
    EXPECT_EQ(Pawn->PhysicsTimes, std::vector<float>{Frame});
    EXPECT_FLOAT_EQ(Pawn->TimerElapsed, 0.05f);
    EXPECT_FLOAT_EQ(Pawn->LifeRemaining, 0.95f);
}

TEST_F(PawnFrameTick, TheGroupModeTakesTheFrameDeltaTheLevelTickStoredNotTheRowsGatheredTime)
{
    // The second group pass: the alternate row's gathered 0.1 s is the
    // tick's delta while row 2 holds the frame's 0.04 s.
    GTickListMode = 0;
    World->Level->CurrentTickRow = 1;
    Pawn->TickSlot = 1;
    // GTickDeltaTime still holds 0.02, so a noted 0.02 would mean that the group mode read the
    // global instead of row 2.
    World->Level->TickRows[2].AccumulatedTime = 0.04f;
    EXPECT_EQ(Pawn->Tick(0.1f, 0), 1);
    const float Frame = GBuildSinglePlayer ? 0.04f : 0.1f;
    EXPECT_EQ(Pawn->AnimTimes, std::vector<float>{Frame});
    EXPECT_EQ(Pawn->PhysicsTimes, std::vector<float>{Frame});
}

TEST_F(PawnFrameTick, TwoRidersTickTheirBaseOnceAndTheTickAlongActorsUpToTheFirstGap)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    ATickNoter* Ridden = AddBase("Lift");
    // The upper half, 3, is a stale stamp and the lower half is row 2. The first rider's tick
    // replaces the 3 with the current 9 and keeps the row.
    Ridden->TickSlot = 0x00030002u;
    AFrameTimeNoterPawn* Second = AddPawn("SecondRider");
    Pawn->Base = Ridden;
    Second->Base = Ridden;
    ATickNoter* Along[3] = {World->AddActor<ATickNoter>("AlongA"), World->AddActor<ATickNoter>("AlongB"),
                            World->AddActor<ATickNoter>("AlongD")};
    // Slots 0, 1 and 3 are filled. The walk stops at the empty slot 2, so the actor in slot 3 is
    // not reached.
    Pawn->TickedAttachments[0] = Along[0];
    Pawn->TickedAttachments[1] = Along[1];
    Pawn->TickedAttachments[3] = Along[2];
    Along[0]->TickSlot = GTickFrameStamp | 5u; // stamped already: still ticked

    EXPECT_EQ(Pawn->Tick(0.05f, 3), 1);
    // The second rider finds the current stamp on the shared Base and leaves it alone. It has no
    // tick-along actors of its own, so theirs stay at one tick each.
    EXPECT_EQ(Second->Tick(0.05f, 3), 1);
    EXPECT_EQ(Ridden->Ticks, (FNotedTicks{{0.05f, 3}})) << "by the first rider only";
    EXPECT_EQ(Ridden->TickSlot, GTickFrameStamp | 2u);
    // Tick-along actors get the tick's own 0.05 and its second argument, not the frame's 0.02.
    // Their stamp is neither asked nor written.
    EXPECT_EQ(Along[0]->Ticks, (FNotedTicks{{0.05f, 3}}));
    EXPECT_EQ(Along[0]->TickSlot, GTickFrameStamp | 5u);
    EXPECT_EQ(Along[1]->Ticks.size(), 1u);
    EXPECT_TRUE(Along[2]->Ticks.empty()) << "behind the empty slot";

    // The next level tick ticks the Base again; a Base without the kind bit
    // is left to the level.
    GTickFrameStamp = 10u << 16;
    EXPECT_EQ(Second->Tick(0.05f, 3), 1);
    EXPECT_EQ(Ridden->Ticks.size(), 2u);
    // The Base still carries stamp 10 while the next tick uses 11, so the stamp would allow
    // another tick and the cleared bit alone prevents it.
    Ridden->KindFlags &= ~u32(KF_MeshTouching);
    GTickFrameStamp = 11u << 16;
    EXPECT_EQ(Second->Tick(0.05f, 3), 1);
    EXPECT_EQ(Ridden->Ticks.size(), 2u);
}

TEST_F(PawnFrameTick, ABaseTheLevelStampedAndTheMultiplayerTickAreLeftAlone)
{
    ATickNoter* Ridden = AddBase("Platform");
    // The current stamp says the level has ticked this Base already. That check covers the Base
    // alone, so the single-player build still runs the tick-along actor.
    Ridden->TickSlot = GTickFrameStamp | 2u;
    Pawn->Base = Ridden;
    ATickNoter* Along = World->AddActor<ATickNoter>("Along");
    Pawn->TickedAttachments[0] = Along;
    EXPECT_EQ(Pawn->Tick(0.05f, 0), 1);
    EXPECT_TRUE(Ridden->Ticks.empty());
    EXPECT_EQ(Along->Ticks.size(), GBuildSinglePlayer ? 1u : 0u);
    // With the stamp removed the same pawn ticks the Base under an unchanged GTickFrameStamp.
    Ridden->TickSlot = 2u;
    EXPECT_EQ(Pawn->Tick(0.05f, 0), 1);
    EXPECT_EQ(Ridden->Ticks.size(), GBuildSinglePlayer ? 1u : 0u);
}

TEST_F(PawnFrameTick, ATickThatEndsEarlyTicksNeitherBaseNorTickAlongActors)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    ATickNoter* Ridden = AddBase("Crate");
    ATickNoter* Along = World->AddActor<ATickNoter>("Along");
    Pawn->Base = Ridden;
    Pawn->TickedAttachments[0] = Along;
    struct FCase
    {
        const char* What;
        void (*Arrange)(AEPawn* Pawn);
        s32 Answer;
    };
    // Each case gets a fresh rider, because Arrange changes it for good, while the Base and the
    // tick-along actor are shared and must stay unticked throughout. A life span of 0.01 s is used
    // up by the 0.05 s tick and answers 0; the other two early ends answer 1.
    const FCase Cases[] = {
        {"tick suspended", [](AEPawn* P) { P->PawnFlags |= PAWN_TickSuspended; }, 1},
        {"deleted in its tick", [](AEPawn* P) { P->RuntimeFlags |= RF_Deleted; }, 1},
        {"life span ran out", [](AEPawn* P) { P->LifeRemaining = 0.01f; }, 0},
    };
    for (const FCase& C : Cases)
    {
        AFrameTimeNoterPawn* Rider = AddPawn(C.What);
        Rider->Base = Ridden;
        Rider->TickedAttachments[0] = Along;
        C.Arrange(Rider);
        EXPECT_EQ(Rider->Tick(0.05f, 0), C.Answer) << C.What;
        EXPECT_TRUE(Ridden->Ticks.empty()) << C.What;
        EXPECT_TRUE(Along->Ticks.empty()) << C.What;
        EXPECT_EQ(Rider->MotionFlags & MF_SkipReducedTick, 0u) << C.What;
    }
    // Not ready: its controller has not ticked in this pass yet.
    Pawn->Controller = World->AI;
    const bool bRowParity = (World->Level->TickRows[World->Level->CurrentTickRow].Parity & 1) != 0;
    // A controller has ticked in this pass when its RF_TickStamp bit equals the row's parity bit.
    // The bit is set to the opposite, clear for parity 1 and set for parity 0, and the pawn's tick
    // answers 0.
    World->AI->RuntimeFlags = bRowParity ? (World->AI->RuntimeFlags & ~u32(RF_TickStamp))
                                         : (World->AI->RuntimeFlags | RF_TickStamp);
    EXPECT_EQ(Pawn->Tick(0.05f, 0), 0);
    EXPECT_TRUE(Ridden->Ticks.empty());
    EXPECT_TRUE(Along->Ticks.empty());
}

class PawnViewDistance : public PawnFrameTick
{
protected:
    void SetUp() override
    {
        PawnFrameTick::SetUp();
        Viewport = new (Pkg, N("PFViewport")) UTestViewport;
        Viewport->Actor = World->Player;
        View = std::make_unique<FLevelRenderView>(Viewport);
        // With the view at the origin and the pawn placed along X, the X coordinate is the
        // distance.
        View->Origin = {0, 0, 0, 0};
        View->FlatFrame = 0;
    }
    // The answer at Distance along X, with the far bit noted.
    s32 AnswerAt(float Distance, bool* FarBit)
    {
        Pawn->Location = {Distance, 0, 0, 0};
        // The far bit is a side effect of this call, so it is read afterwards.
        const s32 Answer = Pawn->IsOutOfGroupRange(View.get());
        *FarBit = (Pawn->MotionFlags & MF_SkipReducedTick) != 0;
        return Answer;
    }
    UTestViewport* Viewport = nullptr;
    std::unique_ptr<FLevelRenderView> View;
};

TEST_F(PawnViewDistance, TheNearAndFarLimitsHoldInBothPrograms)
{
    struct FCase
    {
        float Distance;
        u32 Motion;
        s32 Answer;
        bool bFar;
    };
    // Beyond 2700 the far bit is set; beyond 3800 the answer is 1 as well, but only with
    // MF_FarDrawAllowed. Both limits themselves still count as inside. The first row starts with
    // the bit set to show that a near pawn loses it.
    const FCase Cases[] = {
        {2700.0f, MF_SkipReducedTick, 0, false}, {2700.1f, 0, 0, true}, {3800.0f, MF_FarDrawAllowed, 0, true},
        {3800.1f, MF_FarDrawAllowed, 1, true},   {3800.1f, 0, 0, true},
    };
    for (const FCase& C : Cases)
    {
        Pawn->MotionFlags = C.Motion;
        bool bFar = false;
        EXPECT_EQ(AnswerAt(C.Distance, &bFar), C.Answer) << C.Distance;
        EXPECT_EQ(bFar, C.bFar) << C.Distance;
    }
}

TEST_F(PawnViewDistance, TheSinglePlayerTestAsksThePlayerController)
{
    // The far bit starts set, so the single-player build's early answers can be seen to clear it.
    Pawn->MotionFlags = MF_FarDrawAllowed | MF_SkipReducedTick;
    bool bFar = false;
    // Loading: no player controller yet.
    World->Game->PlayerController = nullptr;
    EXPECT_EQ(AnswerAt(9000.0f, &bFar), GBuildSinglePlayer ? 0 : 1);
    EXPECT_EQ(bFar, !GBuildSinglePlayer) << "cleared first";
    // No game information at all.
    World->Game->PlayerController = World->Player;
    World->Info->Game = nullptr;
    EXPECT_EQ(AnswerAt(9000.0f, &bFar), GBuildSinglePlayer ? 0 : 1);
    // The game information is put back first, since its absence alone would give the single-player
    // answer of 0 and hide the effect of the controller's bit.
    World->Info->Game = World->Game;
    // The controller's bit keeps every pawn near.
    World->Player->StateFlags = EPLAYERSTATE_NoFarPawns;
    EXPECT_EQ(AnswerAt(9000.0f, &bFar), GBuildSinglePlayer ? 0 : 1);
    EXPECT_EQ(bFar, !GBuildSinglePlayer);
    World->Player->StateFlags = 0;
    EXPECT_EQ(AnswerAt(9000.0f, &bFar), 1);
    EXPECT_TRUE(bFar);
    // The earlier steps come first: a tick-suspended pawn is out either way.
    World->Game->PlayerController = nullptr;
    Pawn->PawnFlags |= PAWN_TickSuspended;
    // At 10 units neither limit applies, and the missing controller would give 0 in the
    // single-player build, so the 1 can come only from the suspended check.
    EXPECT_EQ(AnswerAt(10.0f, &bFar), 1);
}

} // namespace
