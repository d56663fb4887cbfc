// The track follower: attaching to a scene (native 1906), the stop when the
// scene stops, the steering move in the yaw frame, the two springs, and the
// touch sweep of the attached actors (which appends its blocker every tick).
#include "game/player/tests/support/kvt_player_fixture.h"

#include "engine/gameplay/scene_manager.h"
#include "engine/world/level.h"

#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

namespace
{

// Runs the follower's tick against a scene and a world whose traces are scripted, and checks the
// exact numbers that come out. The fixture links nothing at first: a test calls Follow() to set
// the link and both running flags, then plants a steering offset, a spring value or an earlier
// place, and ticks. The follower's location, its previous location and the spring fields carry the
// state from one tick to the next. Traces that no test scripts answer clear.
class TrackFollowerTest : public KVTPlayerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerTest::SetUp();
        World->Traces.bClearByDefault = true;
        Scene = World->AddActor<ATestKVTScene>("TFScene");
        Follower = World->AddActor<ATestKVTTrackFollower>("TFFollower");
        // The two places start equal, so a test that wants a sweep with some length has to move
        // PrevLocation back itself.
        Follower->Location = Follower->PrevLocation = V(0, 0, 100);
        Follower->AttachFlags |= AF_Movable;
        // Sway has a gain of 4 / 2 = 2 and lag one of 1 / 1 = 1, with different damping, so a
        // mixed-up constant shows in the results.
        Follower->SwayStiffness = 4;
        Follower->SwayMass = 2;
        Follower->SwayDamping = 0.5f;
        Follower->LagStiffness = 1;
        Follower->LagMass = 1;
        Follower->LagDamping = 0.25f;
        Symbols["TFScene"] = Scene;
        Symbols["TFFollower"] = Follower;
    }
    // Sets by hand what attaching leaves open: the follower's own flag and the scene's running
    // flag are separate, and a tick moves the follower only with both set.
    void Follow()
    {
        Follower->TrackScene = Scene;
        Follower->FollowFlags = FOLLOW_Following;
        Scene->FollowSceneFlags = SCENE_FollowRunning;
    }
    ATestKVTScene* Scene = nullptr;
    ATestKVTTrackFollower* Follower = nullptr;
};

TEST_F(TrackFollowerTest, AttachingNamesTheFollowerOnTheSceneAndLeavesFollowingToScript)
{
    FNativeCallHarness Harness(Resolver(), Locals);
    alignas(16) u8 Result[32] = {};
    const FNativeCallResult R =
        Harness.Call(Follower, static_cast<FNativeFunction>(&AKVTTrackFollower::execAttachToScene),
                     "ObjectConst TFScene", Result);
    EXPECT_TRUE(R.EndStepped);
    EXPECT_EQ(R.Code, u32(NR_NoValue));
    EXPECT_EQ(Follower->TrackScene, Scene);
    EXPECT_EQ(Scene->bFollowerAttached, 1);
    EXPECT_EQ(Scene->Follower, Follower);
    EXPECT_EQ(Follower->FollowFlags, 0u);
}

TEST_F(TrackFollowerTest, AStoppedSceneEndsTheFollowingWithoutAnyMove)
{
    Follow();
    Scene->FollowSceneFlags = SCENE_RideActive; // not running
    Follower->SteerOffset = V(10, 20, 0);
    Follower->PrevLocation = V(5, 5, 5);
    Follower->Tick(0.1f, 0);
    EXPECT_EQ(Follower->FollowFlags, 0u);
    EXPECT_EQ(Follower->Location, V(0, 0, 100));
    EXPECT_EQ(Follower->PrevLocation, V(5, 5, 5));
    EXPECT_EQ(Follower->SwayPosition, 0.0f);
    EXPECT_EQ(Follower->SwayAccel, 0.0f);
    // Not following: nothing either, and the flag stays off.
    Scene->FollowSceneFlags = SCENE_FollowRunning;
    // The stop cleared the follower's flag, so a scene that runs again does not take it along by
    // itself.
    Follower->Tick(0.1f, 0);
    EXPECT_EQ(Follower->Location, V(0, 0, 100));
    EXPECT_EQ(Follower->FollowFlags, 0u);
}

TEST_F(TrackFollowerTest, AFollowerWithoutPassengersMovesAndRunsBothSprings)
{
    Follow();
    Follower->SteerOffset = V(0, 10, 0);
    Follower->SwayVelocity = 1;
    Follower->Tick(0.5f, 0);
    // Sway: 4 / 2 x (10 - 0) - 0.5 x 1 = 19.5; velocity 20.5; position 10.25.
    EXPECT_FLOAT_EQ(Follower->SwayAccel, 19.5f);
    // The velocity takes the whole acceleration, 1 + 19.5; the tick's 0.5 scales only the position
    // step, 20.5 x 0.5.
    EXPECT_FLOAT_EQ(Follower->SwayVelocity, 20.5f);
    EXPECT_FLOAT_EQ(Follower->SwayPosition, 10.25f);
    // Lag chases the new sway position: 1 x 10.25 - 0 = 10.25; position 5.125.
    EXPECT_FLOAT_EQ(Follower->LagAccel, 10.25f);
    EXPECT_FLOAT_EQ(Follower->LagVelocity, 10.25f);
    EXPECT_FLOAT_EQ(Follower->LagPosition, 5.125f);
    // The steering offset is the move itself, 10 units in this tick, and is not scaled by the 0.5.
    EXPECT_NEAR(Follower->Location.Y, 10.0f, 1e-3f);
    EXPECT_EQ(Follower->PrevLocation, Follower->Location);
    EXPECT_EQ(Follower->FollowFlags, FOLLOW_Following);
}

TEST_F(TrackFollowerTest, SteeringAlongXFollowsTheYawWhateverThePitch)
{
    Follow();
    Follower->Rotation = FRotator{8000, 16384, 3000}; // a quarter turn left, pitched and rolled
    Follower->SteerOffset = V(10, 0, 0);
    Follower->Tick(0.1f, 0);
    EXPECT_NEAR(Follower->Location.X, 0.0f, 1e-3f);
    EXPECT_NEAR(Follower->Location.Y, 10.0f, 1e-3f);
    EXPECT_NEAR(Follower->Location.Z, 100.0f, 1e-3f);
    EXPECT_EQ(Follower->Rotation, (FRotator{8000, 16384, 3000}));
}

TEST_F(TrackFollowerTest, TheSameBlockerOnTwoTicksIsAppendedAndTouchedTwice)
{
    Follow();
    auto* Rider = AddEventActor<AEventTestActor>("TFRider", {"Touch"});
    auto* Wall = AddEventActor<AEventTestActor>("TFWall", {"Touch"});
    Rider->Location = V(0, 0, 150);
    // The sweep starts at PrevLocation plus this offset: (-30, 0, 100) + (0, 0, 50) gives the
    // scripted segment's start at height 150.
    Rider->RelativeLocation = V(0, 0, 50);
    Rider->CollisionRadius = 20;
    Rider->CollisionHeight = 40;
    Follower->Attached.AddItem(Rider);
    Follower->PrevLocation = V(-30, 0, 100);
    World->Traces.OnSegment(V(-30, 0, 150), V(0, 0, 150),
                            FScriptedTraces::Blocked(Wall, V(-10, 0, 150), V(-1, 0, 0), 0.5f));
    Follower->Tick(0.1f, 0);
    // The sweep from where the follower was: the rider as source, its cylinder as extent.
    ASSERT_FALSE(World->Traces.Traces.empty());
    const auto& Sweep = World->Traces.Traces.back();
    EXPECT_EQ(Sweep.Source, Rider);
    EXPECT_EQ(Sweep.Extent, V(20, 20, 40));
    EXPECT_EQ(Sweep.TraceFlags, 0x40D7u);
    EXPECT_EQ(Follower->PrevLocation, V(0, 0, 100));
    // The next tick sweeps from there: the same segment again.
    Follower->PrevLocation = V(-30, 0, 100);
    Follower->Tick(0.1f, 0);
    // The list has no check for an entry already there, so its length counts ticks with a hit, not
    // different actors.
    ASSERT_EQ(Rider->Touching.Num(), 2);
    EXPECT_EQ(Rider->Touching[0], Wall);
    EXPECT_EQ(Rider->Touching[1], Wall);
    ASSERT_EQ(Rider->Log.Events.size(), 2u);
    EXPECT_EQ(Rider->Log.Names(), (std::vector<std::string>{"Touch", "Touch"}));
    EXPECT_EQ(Rider->Log.Events[0].Words[0], u32(uintptr_t(Wall)));
    EXPECT_EQ(Wall->Log.Names(), (std::vector<std::string>{"Touch", "Touch"}));
    EXPECT_EQ(Wall->Log.Events[1].Words[0], u32(uintptr_t(Rider)));
    // Both actors get the event, but only the rider's list records the contact.
    EXPECT_TRUE(Wall->Touching.Num() == 0);
}

} // namespace
