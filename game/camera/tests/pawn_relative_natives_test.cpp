// The pawn-relative place natives: each one's point around the followed
// actor, which of them trace and which take their own speed, the leash's
// radius, drop and step limit, the chase's snap behind the pawn's reference
// facing, the shared last location of motion follow and translate, and the
// calls that change nothing.
#include "game/camera/tests/support/camera_fixture.h"

#include <gtest/gtest.h>

namespace
{

using KPC = AKVTPlayerCam;
using FPlaceNative = u32 (AKVTPlayerCam::*)(FScriptFrame&, void*);

class KVTPawnRelative : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        // Facing +X, so "behind" is toward -X.
        Target = World->AddActor<ATestActor>("KCTarget");
        Target->Location = {1000, 0, 0, 0};
        Target->Rotation = {0, 0, 0};
        Symbols["KCTarget"] = Target;
        SetView({0, 0, 0, 0}, {0, 0, 0});
        Cam->FollowDistance = 200.0f;
        Cam->FollowHeight = 100.0f;
        Cam->FollowSpeed = 700.0f;
        Cam->LevelFollowDistance = 400.0f;
        Cam->LevelFollowSpeed = 600.0f;
        Cam->RaisedFollowDistance = 300.0f;
        Cam->RaisedFollowHeight = 250.0f;
        Cam->RaisedFollowSpeed = 500.0f;
        Cam->PullBackSpeed = 50.0f;
        Cam->LeashRadius = 300.0f;
        Cam->LeashDrop = 200.0f;
        Cam->ChaseDistance = 350.0f;
        Cam->LastPawnLocation = {900, 0, 50, 0};
    }
    void Place(FPlaceNative Native) { RunNative(Native, "ObjectConst KCTarget"); }
    ATestActor* Target = nullptr;
};

// Without bSmoothMove and with clear traces every move ends on its point.
TEST_F(KVTPawnRelative, EachPlacementGoesToItsPointAroundTheTarget)
{
    struct FCase
    {
        const char* Name;
        FPlaceNative Native;
        FVector ViewStart;
        FVector Expected;
    };
    const FCase Cases[] = {
        {"CloseBehind", &KPC::execPlaceCloseBehind, {0, 0, 0, 0}, {850, 0, 125, 0}},
        {"FixedDistance", &KPC::execPlaceFixedDistance, {0, 0, 0, 0}, {500, 0, 0, 0}},
        // On the target the direction is zero: the target's own location.
        {"FixedDistanceOnTarget", &KPC::execPlaceFixedDistance, {1000, 0, 0, 0}, {1000, 0, 0, 0}},
        {"Still", &KPC::execPlaceStill, {10, 20, 30, 0}, {10, 20, 30, 0}},
        // The view climbs 350 a second while it is at most 350 above.
        {"RisingLow", &KPC::execPlaceRising, {0, 0, 0, 0}, {915, 0, 35, 0}},
        {"RisingHigh", &KPC::execPlaceRising, {0, 0, 400, 0}, {915, 0, 350, 0}},
        // The target moved 100 along +X since the last call.
        {"MotionFollow", &KPC::execPlaceMotionFollow, {0, 0, 0, 0}, {800, 0, 100, 0}},
        {"Translate", &KPC::execPlaceTranslate, {5, 5, 5, 0}, {105, 5, -45, 0}},
        // Half a turn from the target's facing; the height drops 87.5.
        {"Behind", &KPC::execPlaceBehind, {0, 0, 0, 0}, {800, 0, 12.5f, 0}},
        {"SnapBehind", &KPC::execPlaceSnapBehind, {0, 0, 500, 0}, {700, 0, 0, 0}},
        // Along the view's horizontal bearing, at the view's height.
        {"LevelFollow", &KPC::execPlaceLevelFollow, {0, 0, 300, 0}, {600, 0, 300, 0}},
        {"RaisedFollow", &KPC::execPlaceRaisedFollow, {0, 0, 300, 0}, {700, 0, 250, 0}},
    };
    for (const FCase& C : Cases)
    {
        SetView(C.ViewStart, {0, 0, 0});
        Cam->LastPawnLocation = {900, 0, 50, 0};
        Place(C.Native);
        ExpectView(C.Expected, C.Name);
        // Motion follow and translate remember the target for the next call.
        const bool bRemembers =
            C.Native == &KPC::execPlaceMotionFollow || C.Native == &KPC::execPlaceTranslate;
        EXPECT_EQ(Cam->LastPawnLocation == Target->Location, bRemembers) << C.Name;
    }
}

TEST_F(KVTPawnRelative, RisingRampsItsAlphaToOne)
{
    Place(&KPC::execPlaceRising);
    EXPECT_FLOAT_EQ(Cam->RiseAlpha, 0.4f);
    Place(&KPC::execPlaceRising);
    Place(&KPC::execPlaceRising);
    EXPECT_FLOAT_EQ(Cam->RiseAlpha, 1.0f);
}

TEST_F(KVTPawnRelative, BehindTakesThePitchIntoTheDistanceButNotTheHeight)
{
    Target->Rotation = {8192, 0, 0}; // 45 degrees up
    Place(&KPC::execPlaceBehind);
    EXPECT_NEAR(View->Location.X, 1000.0f - 200.0f * 0.70711f, 0.5f);
    EXPECT_NEAR(View->Location.Z, 12.5f, 0.01f);
}

TEST_F(KVTPawnRelative, MotionFollowOfATargetThatStoodStillGoesStraightAboveIt)
{
    Cam->LastPawnLocation = Target->Location;
    Place(&KPC::execPlaceMotionFollow);
    ExpectView({1000, 0, 100, 0}, "above");
}

// The untraced placements ignore an obstacle, the traced ones are pulled in.
TEST_F(KVTPawnRelative, OnlyTheTracedPlacementsStopAtAnObstacle)
{
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {900, 10, 0, 0}, {-1, 0, 0, 0}, 0.5f));
    Place(&KPC::execPlaceCloseBehind);
    ExpectView({850, 0, 125, 0}, "untraced");
    EXPECT_TRUE(World->Traces.Traces.empty());

    SetView({0, 0, 0, 0}, {0, 0, 0});
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {900, 10, 0, 0}, {-1, 0, 0, 0}, 0.5f));
    Place(&KPC::execPlaceFixedDistance);
    ExpectView({900, 10, 0, 0}, "traced");
}

// While the view moves smoothly a placement that must move away from the
// target uses its own speed only with the given-speed flag.
TEST_F(KVTPawnRelative, OnlyTheFollowsWithPullBackSlowDownAwayFromTheTarget)
{
    Cam->CamFlags2 |= KVTCAM2_SmoothMove;
    SetView({900, 0, 300, 0}, {0, 0, 0});
    Place(&KPC::execPlaceLevelFollow); // out to 600 at PullBackSpeed: 5 this frame
    ExpectView({895, 0, 300, 0}, "pull-back");

    SetView({900, 0, 0, 0}, {0, 0, 0});
    Place(&KPC::execPlaceFixedDistance); // out to 500 at its own 1000: 100 this frame
    ExpectView({800, 0, 0, 0}, "given speed");

    SetView({0, 0, 0, 0}, {0, 0, 0});
    Place(&KPC::execPlaceBehind); // toward the target at FollowSpeed, untraced
    EXPECT_NEAR(View->Location.Size(), 70.0f, 0.01f);
}

TEST_F(KVTPawnRelative, LeashFollowsOnlyBeyondItsRadiusOrDropAndAtMost1000ASecond)
{
    struct FCase
    {
        const char* Name;
        FVector ViewStart, TargetAt, Expected;
        float Delta;
    };
    const FCase Cases[] = {
        // 500 away: toward (200, 0, 100), 50 this frame.
        {"Beyond", {0, 0, 100, 0}, {500, 0, 0, 0}, {50, 0, 100, 0}, 0.05f},
        {"Inside", {0, 0, 100, 0}, {200, 0, 0, 0}, {0, 0, 100, 0}, 0.05f},
        // 250 above the view: down to 200 below the target, so up by 50.
        {"Dropped", {0, 0, 0, 0}, {100, 0, 250, 0}, {0, 0, 50, 0}, 0.1f},
        // Far away: still 1000·dt.
        {"Far", {0, 0, 0, 0}, {100000, 0, 0, 0}, {100, 0, 0, 0}, 0.1f},
    };
    for (const FCase& C : Cases)
    {
        GTickDeltaTime = C.Delta;
        SetView(C.ViewStart, {0, 0, 0});
        Target->Location = C.TargetAt;
        World->Traces.Traces.clear();
        Place(&KPC::execPlaceLeash);
        ExpectView(C.Expected, C.Name);
        EXPECT_TRUE(World->Traces.Traces.empty()) << C.Name;
    }
}

TEST_F(KVTPawnRelative, ChaseSnapsBehindThePawnsFacingOrKeepsItsDistance)
{
    Target->CollisionRadius = 50.0f; // k = 300
    Pawn->ReferenceFacing = {0, 0, 0};
    // Ahead of the facing: behind the target at once, with a cut.
    SetView({1500, 0, 0, 0}, {0, 0, 0});
    Place(&KPC::execPlaceChase);
    ExpectView({700, 0, 0, 0}, "ahead");
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Cut);
    // Behind it: the distance 1000 steps toward 300 by 20, no cut.
    SetView({0, 0, 0, 0}, {0, 0, 0});
    Place(&KPC::execPlaceChase);
    ExpectView({20, 0, 0, 0}, "behind");
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_Cut);
    // On the target: dot 0, the second branch, at the target.
    SetView(Target->Location, {0, 0, 0});
    Place(&KPC::execPlaceChase);
    ExpectView(Target->Location, "on the target");
    // Keep distance steps the same way and leaves the cut alone.
    Cam->CamFlags |= KVTCAM_Cut;
    SetView({1500, 0, 0, 0}, {0, 0, 0});
    Place(&KPC::execPlaceKeepDistance);
    ExpectView({1480, 0, 0, 0}, "keep distance");
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Cut);
}

TEST_F(KVTPawnRelative, CallsWithoutTheirActorsOrWhileOrbitingChangeNothing)
{
    Cam->CamFlags |= KVTCAM_Orbiting;
    SetView({0, 0, 500, 0}, {0, 0, 0});
    Place(&KPC::execPlaceSnapBehind);
    ExpectView({0, 0, 500, 0}, "orbiting");

    RunNative(&KPC::execPlaceCloseBehind, "NoObject");
    RunNative(&KPC::execPlaceRising, "NoObject");
    EXPECT_EQ(Cam->RiseAlpha, 0.0f);
    ExpectView({0, 0, 500, 0}, "no target");

    View->EPawn = nullptr;
    Place(&KPC::execPlaceChase);
    ExpectView({0, 0, 500, 0}, "no pawn");

    Cam->PlayerController = nullptr;
    Place(&KPC::execPlaceLeash);
    Place(&KPC::execPlaceMotionFollow);
    EXPECT_EQ(Cam->LastPawnLocation, (FVector{900, 0, 50, 0}));
    ExpectView({0, 0, 500, 0}, "no view");
}

} // namespace
