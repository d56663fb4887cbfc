// The anchor views: the camera point asked of the jump anchor with its yaw
// and visibility jumps, the anchor-point view's cases (and the level, near
// case none covers), and the mounted view's eased field of view, distance
// and height.
#include "game/camera/tests/support/camera_fixture.h"

#include <gtest/gtest.h>

namespace
{

using KPC = AKVTPlayerCam;

// Operands are read in order: two vectors, the request rotation, and a flag. With True in the last
// place the anchor ignores its forced camera mode.
constexpr const char* kAtAnchorOperands = "VectorConst 0 0 0 VectorConst 0 0 100 RotationConst 0 0 0 False";

// Puts the jump anchor and the view at the origin and a fixed view 500 ahead and 100 up. While the
// anchor has a fixed view, the placement is that actor's location and rotation, so a test picks
// the placed yaw by turning FixedView.
class KVTAnchorViews : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since World, Cam, View and Pawn are used below
        // without being made here.
        KVTCameraTest::SetUp();
        Anchor = World->AddActor<ATestKVTJumpAnchor>("KCAnchorV");
        Anchor->Location = {0, 0, 0, 0};
        Cam->Anchor = Anchor;
        FixedView = World->AddActor<ATestActor>("KCFixedView");
        FixedView->Location = {500, 0, 100, 0};
        Anchor->FixedView = FixedView;
        SetView({0, 0, 0, 0}, {0, 0, 0});
        // Lets operand text name the pawn, as in "ObjectConst KCPawn".
        Symbols["KCPawn"] = Pawn;
    }
    ATestKVTJumpAnchor* Anchor = nullptr;
    ATestActor* FixedView = nullptr;
};

// A full turn is 65536 units, so 90 degrees is 16384 and 45 is 8192. The turn is measured the
// shorter way: from 0 to 49152 is 16384 and jumps, while 49153 is only 16383 and does not. A snap
// angle of 0 jumps even with no turn, because an equal angle counts.
TEST_F(KVTAnchorViews, TheCameraPointJumpsWhenTurnedAtLeastTheSnapAngle)
{
    struct FCase
    {
        s32 Snap;
        s32 ViewYaw;
        s32 PlacedYaw;
        bool bJump;
    };
    const FCase Cases[] = {
        {90, 0, 16384, true},    {90, 0, 16383, false}, {90, 16384, 0, true}, {90, 0, 49152, true},
        {90, 0, 49153, false},   {90, 0, -16384, true}, {0, 0, 0, true},      {0, 100, 100, true},
        {45, 65000, 500, false}, // the shorter way round is 1036 units
    };
    for (const FCase& C : Cases)
    {
        Cam->SnapYawAngle = C.Snap;
        // Reached is set beforehand so that the cases without a jump show the native clearing it,
        // not merely leaving it unset.
        Cam->CamFlags = KVTCAM_CameraPointReached;
        // Both alphas start away from zero, so the checks below prove a restart with a jump and
        // without one.
        Cam->CameraPointBlendAlpha = Cam->CameraPointTurnAlpha = 0.5f;
        View->Rotation = {0, C.ViewYaw, 0};
        FixedView->Rotation = {0, C.PlacedYaw, 0};
        RunNative(&KPC::execPlaceAtAnchor, kAtAnchorOperands);
        EXPECT_EQ(Cam->PlacedLocation, FixedView->Location);
        EXPECT_EQ(Cam->PlacedRotation, FixedView->Rotation);
        const u32 Jump = KVTCAM_Cut | KVTCAM_CameraPointReached;
        EXPECT_EQ(Cam->CamFlags & Jump, C.bJump ? Jump : 0u)
            << C.Snap << " " << C.ViewYaw << " " << C.PlacedYaw;
        EXPECT_EQ(Cam->CameraPointBlendAlpha, 0.0f);
        EXPECT_EQ(Cam->CameraPointTurnAlpha, 0.0f);
    }
}

TEST_F(KVTAnchorViews, ACameraPointHiddenFromThePawnsAimPointJumps)
{
    // A yaw of 100 is far below the 16384 units of 90 degrees, so only the blocked trace can cause
    // the jump here.
    Cam->SnapYawAngle = 90;
    FixedView->Rotation = {0, 100, 0};
    Pawn->Events.Vectors["GetCameraAimPoint"] = {10, 20, 30, 0};
    // Only one hit is queued. The first placement uses it up, which is why the second run further
    // down finds a clear line.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {200, 0, 50, 0}, {-1, 0, 0, 0}, 0.4f));
    RunNative(&KPC::execPlaceAtAnchor, kAtAnchorOperands);
    EXPECT_EQ(Cam->CamFlags & (KVTCAM_Cut | KVTCAM_CameraPointReached),
              KVTCAM_Cut | KVTCAM_CameraPointReached);
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    const FScriptedTraces::FTraceCall& T = World->Traces.Traces[0];
    // The trace belongs to the view and runs from the pawn's aim point, X 10, to the placed
    // location, X 500.
    EXPECT_EQ(T.Source, View);
    EXPECT_EQ(T.Start.X, 10.0f);
    EXPECT_EQ(T.End.X, 500.0f);
    EXPECT_EQ(T.Extent.Z, Cam->CollisionExtent);
    EXPECT_EQ(T.TraceFlags, KVTCAM_TRACE_FLAGS);

    // A clear line leaves the small turn blended.
    Cam->CamFlags = 0;
    RunNative(&KPC::execPlaceAtAnchor, kAtAnchorOperands);
    EXPECT_EQ(Cam->CamFlags & (KVTCAM_Cut | KVTCAM_CameraPointReached), 0u);
}

TEST_F(KVTAnchorViews, TheRequestAndForcedModeReachTheAnchorsPlacement)
{
    // Mode 1 turns to the side the request rotation faces.
    Anchor->FixedView = nullptr;
    Anchor->CameraMode = 1;
    Anchor->AnchorFlags = JUMPANCHOR_ForceCameraMode;
    Anchor->Links.AddItem(FixedView); // not all null: only the forced mode selects mode 1
    FVector Location;
    FRotator Rotation;
    // The expected placement comes from the anchor itself, so this test checks what the native
    // passes on, not the placement arithmetic. The closing 0 matches the False operand, and 1
    // below matches True.
    Anchor->PlaceCamera(View->Location, Location, Rotation, kZeroVector, kZeroVector, {0, 32768, 0}, 0);
    RunNative(&KPC::execPlaceAtAnchor, "VectorConst 0 0 0 VectorConst 0 0 0 RotationConst 0 32768 0 False");
    EXPECT_EQ(Cam->PlacedLocation, Location);
    EXPECT_EQ(Cam->PlacedRotation, Rotation);

    // Ignoring the forced mode takes the links' placement instead.
    FVector Ignored;
    Anchor->PlaceCamera(View->Location, Ignored, Rotation, kZeroVector, kZeroVector, {0, 32768, 0}, 1);
    RunNative(&KPC::execPlaceAtAnchor, "VectorConst 0 0 0 VectorConst 0 0 0 RotationConst 0 32768 0 True");
    EXPECT_EQ(Cam->PlacedLocation, Ignored);
    // If both modes gave the same location, the checks above would pass whichever one ran.
    EXPECT_NE(Cam->PlacedLocation, Location);
}

// Offsets count from the pawn, not the anchor: below gives Z 60, not 49.5. A far anchor swaps the
// axes, so the shift of 20 runs along its forward axis and the distance of 100 goes to the pawn's
// side away from the anchor. Far also wins over above, as the case at height 200 shows.
TEST_F(KVTAnchorViews, TheAnchorPointViewPlacesByWhereTheAnchorLies)
{
    Pawn->Location = {0, 0, 0, 0};
    Anchor->Rotation = {0, 0, 0}; // forward +X, side +Y
    Cam->AnchorViewDistance = 100.0f;
    Cam->AnchorViewShift = 20.0f;
    Cam->AnchorViewHeight = 30.0f;
    Cam->AnchorViewDistanceBelow = -200.0f;
    Cam->AnchorViewShiftBelow = 40.0f;
    Cam->AnchorViewHeightBelow = 60.0f;
    struct FCase
    {
        const char* Name;
        FVector AnchorAt;
        FVector Expected;
    };
    const FCase Cases[] = {
        {"Below", {0, 0, -10.5f, 0}, {-200, 40, 60, 0}},
        {"NearAbove", {100, 100, 50, 0}, {100, 20, 30, 0}},
        {"FarLevelOnThePlusSide", {0, 400, -10, 0}, {20, -100, 30, 0}},
        {"FarOnTheMinusSide", {0, -400, 200, 0}, {20, 100, 30, 0}},
        {"NearAndLevelStays", {100, 100, 10, 0}, {-50, 0, 0, 0}},
    };
    for (const FCase& C : Cases)
    {
        // Each case needs the same start, because the near, level one is recognised by the view
        // still being at X -50.
        SetView({-50, 0, 0, 0}, {0, 0, 0});
        Anchor->Location = C.AnchorAt;
        RunNative(&KPC::execPlaceAnchorPoint, "ObjectConst KCPawn");
        ExpectView(C.Expected, C.Name);
    }

    Cam->CamFlags = KVTCAM_UseAnchorView;
    // Near and level, this anchor would leave the view at X -50 without the flag; with it the view
    // goes to the anchor's own location.
    Anchor->Location = {-70, 5, 8, 0};
    RunNative(&KPC::execPlaceAnchorPoint, "ObjectConst KCPawn");
    ExpectView(Anchor->Location, "UseAnchorView");
}

TEST_F(KVTAnchorViews, TheAnchorPointViewJumpsWhenCrossingThePawn)
{
    Pawn->Location = {0, 0, 0, 0};
    Anchor->Location = {0, 0, -50, 0};
    Anchor->Rotation = {0, 0, 0};
    // The anchor 50 below selects the below distance, which takes the view from X -100 to X 200,
    // past the pawn at 0.
    Cam->AnchorViewDistanceBelow = 200.0f; // ahead of the pawn, the view behind it
    SetView({-100, 0, 0, 0}, {0, 0, 0});
    RunNative(&KPC::execPlaceAnchorPoint, "ObjectConst KCPawn");
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Cut);
    ExpectView({200, 0, 0, 0}, "crossed");
}

TEST_F(KVTAnchorViews, TheMountViewEasesFieldOfViewDistanceAndHeight)
{
    // An eighth of a second is exact in binary, so each field of view step is exactly 10 degrees
    // and can be compared for equality.
    GTickDeltaTime = 0.125f;
    Anchor->Rotation = {0, 16384, 0}; // facing +Y
    Anchor->Location = {0, 0, 0, 0};
    View->FieldOfView = 90.0f;
    Cam->DesiredDistance = 300.0f;
    Cam->CurrentDistance = 100.0f;
    Cam->DistanceEaseRate = 400.0f;
    Cam->DesiredHeight = 50.0f;
    Cam->CurrentHeight = 0.0f;
    Cam->HeightEaseRate = 100.0f;
    // The pawn stands off the mount, so the final location also shows that distance and height
    // count from the anchor: from the pawn they would give Y -290 and Z 90.
    Pawn->Location = {0, 10, 40, 0};
    // Frames of 0.125 s: 80 degrees a second reach 40 after 0.625 s.
    const float FOVs[] = {80, 70, 60, 50, 40, 40};
    for (float FOV : FOVs)
    {
        RunNative(&KPC::execPlaceMountCamera, "FloatConst 40");
        EXPECT_EQ(View->FieldOfView, FOV);
    }
    // Six frames last 0.75 s, time for 300 units of distance and 75 of height at these rates. Only
    // 200 and 50 are needed, so both must stop at their goals without overshooting.
    EXPECT_EQ(Cam->CurrentDistance, 300.0f);
    EXPECT_EQ(Cam->CurrentHeight, 50.0f);
    // Behind the mount along its forward axis (no aim target: no turn).
    ExpectView({0, -300, 50, 0}, "behind the mount");
}

} // namespace
