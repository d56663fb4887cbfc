// The anchor, orbit, camera-point and transition natives: the anchor view
// and its swing test, the three offset cases of the anchor-point aim and
// the case none covers, the approach preparations with their whole-unit
// distance and rate, the orbit step around its centre, the camera point's
// blend, and the transition start.
#include "game/camera/tests/support/camera_fixture.h"

#include <gtest/gtest.h>

namespace
{

using KPC = AKVTPlayerCam;

class KVTAnchorOrbit : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        Anchor = World->AddActor<ATestKVTJumpAnchor>("KCAnchor");
        Anchor->Location = {1000, 0, 0, 0};
        Anchor->Rotation = {0, 32768, 0}; // facing -X, toward the view
        Cam->Anchor = Anchor;
        Target = World->AddActor<ATestActor>("KCTarget");
        Target->CollisionRadius = 20.0f;
        Symbols["KCTarget"] = Target;
        SetView({0, 0, 0, 0}, {0, 0, 0});
        Cam->RotationRate = 10000.0f;
        Cam->SurfaceStandOff = 100.0f;
        Cam->SlideOffset = 50.0f;
        Cam->AnchorApproachDistance = 200.0f;
        Cam->ApproachSpeed = 400.0f;
    }
    ATestKVTJumpAnchor* Anchor = nullptr;
    ATestActor* Target = nullptr;
};

TEST_F(KVTAnchorOrbit, TheAnchorAimTakesTheViewPointsRotationOrFacesTheAnchor)
{
    // Stepped at RotationRate: 1000 this frame toward yaw 0... of the anchor.
    Anchor->Location = {0, 1000, 0, 0};
    RunNative(&KPC::execAimAnchor, "NoObject");
    EXPECT_EQ(View->Rotation.Yaw, 1000);

    ATestActor* ViewPoint = World->AddActor<ATestActor>("KCViewPoint");
    ViewPoint->Rotation = {-300, 40000, 0};
    Anchor->ViewPoint = ViewPoint;
    Cam->CamFlags |= KVTCAM_Cut;
    RunNative(&KPC::execAimAnchor, "NoObject");
    EXPECT_EQ(View->Rotation, ViewPoint->Rotation);
}

TEST_F(KVTAnchorOrbit, TheAnchorViewStandsOffTheAnchorAndJumpsOnAWideSwing)
{
    struct FCase
    {
        const char* Name;
        FVector ViewStart;
        bool bCut;
    };
    // In front of the anchor at 100 + 20 along its forward axis, 50 up.
    const FVector Desired{880, 0, 50, 0};
    const FCase Cases[] = {
        {"InFront", {0, 0, 0, 0}, false},
        {"OnTheAnchor", {1000, 0, 0, 0}, true}, // zero direction: dot 0
        {"Behind", {2000, 0, 0, 0}, true},
    };
    for (const FCase& C : Cases)
    {
        SetView(C.ViewStart, {0, 0, 0});
        Cam->CamFlags = KVTCAM_Blending;
        Cam->SurfaceNormal = kZeroVector;
        RunNative(&KPC::execPlaceAnchor, "ObjectConst KCTarget");
        ExpectView(Desired, C.Name);
        EXPECT_EQ((Cam->CamFlags & KVTCAM_Cut) != 0, C.bCut) << C.Name;
        if (C.bCut)
        {
            EXPECT_FALSE(Cam->CamFlags & KVTCAM_Blending) << C.Name;
        }
        EXPECT_NEAR(Cam->SurfaceNormal.X, -1.0f, 1e-4f) << C.Name;
    }
    // A view point is the view, and the normal is still the anchor's axis.
    ATestActor* ViewPoint = World->AddActor<ATestActor>("KCViewPoint");
    ViewPoint->Location = {500, 500, 500, 0};
    Anchor->ViewPoint = ViewPoint;
    Cam->SurfaceNormal = kZeroVector;
    RunNative(&KPC::execPlaceAnchor, "ObjectConst KCTarget");
    ExpectView(ViewPoint->Location, "view point");
    EXPECT_NEAR(Cam->SurfaceNormal.X, -1.0f, 1e-4f);
}

TEST_F(KVTAnchorOrbit, TheAnchorPointAimAddsTheOffsetsOfItsCase)
{
    Cam->AnchorPitchOffsetBelow = 100.0f, Cam->AnchorYawOffsetBelow = 200.0f;
    Cam->AnchorPitchOffsetFar = 300.0f, Cam->AnchorYawOffsetFar = 400.0f;
    Cam->AnchorPitchOffsetAbove = 500.0f, Cam->AnchorYawOffsetAbove = -600.7f;
    // The view looks along +X at the target: look-at pitch and yaw 0.
    Target->Location = {1000, 0, 0, 0};
    const FRotator Kept{7, 7, 7};
    struct FCase
    {
        const char* Name;
        FVector AnchorOffset; // from the target
        FRotator Expected;
    };
    const FCase Cases[] = {
        {"Below", {0, 0, -11, 0}, {100, 200, 0}},
        {"Far", {301, 0, -10, 0}, {300, 400, 0}},
        {"Above", {0, 0, 11, 0}, {500, -600, 0}},
        // d.Z = -10 is not below and 300 apart is not far: none holds, the
        // view keeps its rotation.
        {"EdgeOfBoth", {300, 0, -10, 0}, Kept},
        {"Level", {0, 0, 0, 0}, Kept},
    };
    Cam->CamFlags |= KVTCAM_Cut;
    for (const FCase& C : Cases)
    {
        SetView({0, 0, 0, 0}, Kept);
        Anchor->Location = Target->Location + C.AnchorOffset;
        RunNative(&KPC::execAimAnchorPoint, "ObjectConst KCTarget");
        EXPECT_EQ(View->Rotation, C.Expected) << C.Name;
    }
    // The anchor's own rotation with bUseAnchorView.
    Cam->CamFlags |= KVTCAM_UseAnchorView;
    Anchor->Location = Target->Location;
    RunNative(&KPC::execAimAnchorPoint, "ObjectConst KCTarget");
    EXPECT_EQ(View->Rotation, Anchor->Rotation);
}

TEST_F(KVTAnchorOrbit, AnApproachStopsTheApproachDistanceShortOfTheAnchor)
{
    struct FCase
    {
        const char* Name;
        FVector AnchorAt;
        const char* Offset;
        FVector Placed;
        float Rate;
        float Speed;
    };
    const FCase Cases[] = {
        // 1000 away: 800 on, which takes 2 s at 400.
        {"Far", {1000, 0, 0, 0}, "VectorConst 0 0 0", {800, 0, 0, 0}, 0.5f, 400.0f},
        // Closer than the distance: the missing 50 on toward the anchor.
        {"Close", {0, 150, 0, 0}, "VectorConst 0 0 0", {0, 50, 0, 0}, 8.0f, 400.0f},
        // A difference of 0.9 is no whole unit: the point is the base.
        {"Fraction", {10, 200.9f, 0, 0}, "VectorConst 10 0 0", {10, 0, 0, 0}, 40.0f, 400.0f},
        // Already there: q = 0, rate 1.
        {"There", {0, 200, 0, 0}, "VectorConst 0 0 0", {0, 0, 0, 0}, 1.0f, 400.0f},
        {"NegativeSpeed", {1000, 0, 0, 0}, "VectorConst 0 0 0", {800, 0, 0, 0}, 1.0f, -400.0f},
    };
    for (const FCase& C : Cases)
    {
        SetView({0, 0, 0, 0}, {1, 2, 3});
        Anchor->Location = C.AnchorAt;
        Cam->ApproachSpeed = C.Speed;
        Cam->ApproachAlpha = 0.7f;
        RunNative(&KPC::execBeginAnchorApproach, C.Offset);
        EXPECT_NEAR(Cam->PlacedLocation.X, C.Placed.X, 1e-3f) << C.Name;
        EXPECT_NEAR(Cam->PlacedLocation.Y, C.Placed.Y, 1e-3f) << C.Name;
        EXPECT_NEAR(Cam->ApproachRate, C.Rate, 1e-4f) << C.Name;
        EXPECT_EQ(
            Cam->PlacedRotation,
            (C.AnchorAt - (C.Placed.X == 10 ? FVector{10, 0, 0, 0} : kZeroVector)).NormalOrZero().ToRotator())
            << C.Name;
        EXPECT_EQ(Cam->ApproachAlpha, 0.0f) << C.Name;
        EXPECT_EQ(Cam->PlacementStartRotation, (FRotator{1, 2, 3})) << C.Name;
        EXPECT_EQ(Cam->BlendStartLocation, kZeroVector) << C.Name;
    }
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_AnchorJump);
}

TEST_F(KVTAnchorOrbit, AJumpApproachStartsAtTheViewAndBlocksTheOtherPreparation)
{
    Cam->ApproachRoll = 300.0f;
    SetView({0, 0, 0, 0}, {0, 0, 0});
    RunNative(&KPC::execBeginAnchorJump, "NoObject");
    EXPECT_EQ(Cam->PlacedLocation, (FVector{800, 0, 0, 0}));
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_AnchorJump);
    EXPECT_EQ(Cam->ApproachRoll, 0.0f);
    EXPECT_EQ(Cam->ApproachFOV, 90.0f);
    // While it stays set the approach preparation does nothing.
    Anchor->Location = {0, 1000, 0, 0};
    RunNative(&KPC::execBeginAnchorApproach, "VectorConst 0 0 0");
    EXPECT_EQ(Cam->PlacedLocation, (FVector{800, 0, 0, 0}));
    // The jump itself prepares again whatever the flag.
    RunNative(&KPC::execBeginAnchorJump, "NoObject");
    EXPECT_NEAR(Cam->PlacedLocation.Y, 800.0f, 1e-3f);
}

TEST_F(KVTAnchorOrbit, AnOrbitStepMovesTheViewSidewaysOnTheCircleFacingTheCentre)
{
    Pawn->Events.Vectors["GetCameraRefPosition"] = {0, 0, 40, 0};
    Symbols["KCCenter"] = Target;
    // Level with the reference height: the step has no pitch.
    Target->Location = {0, 0, 40, 0};
    for (s32 Side : {0, 1})
    {
        SetView({-300, 0, 40, 0}, {0, 0, 0});
        Cam->CamFlags = 0;
        RunNative(&KPC::execOrbitStep,
                  Side == 0 ? "IntConst 0 ObjectConst KCCenter" : "IntConst 1 ObjectConst KCCenter");
        // 50 sideways (+Y for side 0), then back onto the circle of 300.
        const FVector Expected =
            Target->Location + FVector{-300, Side == 0 ? 50.0f : -50.0f, 0, 0}.NormalOrZero() * 300.0f;
        ExpectView(Expected, Side == 0 ? "side 0" : "side 1");
        EXPECT_EQ(View->Rotation, (Target->Location - View->Location).ToRotator());
        EXPECT_TRUE(Cam->CamFlags & KVTCAM_Orbiting);
    }
    EXPECT_EQ(Pawn->Events.Raised,
              (std::vector<std::string>{"GetCameraRefPosition", "GetCameraRefPosition"}));

    // Side 2 raises the event and changes nothing else.
    SetView({-300, 0, 40, 0}, {1, 2, 3});
    Cam->CamFlags = 0;
    RunNative(&KPC::execOrbitStep, "IntConst 2 ObjectConst KCCenter");
    EXPECT_EQ(Pawn->Events.Raised.size(), 3u);
    EXPECT_EQ(View->Location, (FVector{-300, 0, 40, 0}));
    EXPECT_EQ(View->Rotation, (FRotator{1, 2, 3}));
    EXPECT_EQ(Cam->CamFlags, 0u);
}

TEST_F(KVTAnchorOrbit, TheCameraPointBlendsTowardThePlacedLocationWhileItMoves)
{
    Target->Location = {50, 50, 0, 0};
    Cam->CameraPointBlendRate = 2.0f;
    Cam->BlendStartLocation = {0, 0, 0, 0};
    Cam->PlacedLocation = {100, 0, 0, 0};
    // Without bCameraPointMove: the cut and the alpha, no move.
    RunNative(&KPC::execPlaceCameraPoint, "ObjectConst KCTarget");
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Cut);
    EXPECT_FLOAT_EQ(Cam->CameraPointBlendAlpha, 0.2f);
    ExpectView({0, 0, 0, 0}, "still");

    Cam->CamFlags |= KVTCAM_CameraPointMove;
    RunNative(&KPC::execPlaceCameraPoint, "ObjectConst KCTarget");
    ExpectView({40, 0, 0, 0}, "blended");
    Cam->CameraPointBlendAlpha = 0.95f;
    RunNative(&KPC::execPlaceCameraPoint, "ObjectConst KCTarget");
    EXPECT_EQ(Cam->CameraPointBlendAlpha, 1.0f);
    ExpectView({100, 0, 0, 0}, "end");

    Cam->CameraPointBlendAlpha = 0.0f;
    Cam->CamFlags |= KVTCAM_CameraPointReached;
    SetView({0, 0, 0, 0}, {0, 0, 0});
    RunNative(&KPC::execPlaceCameraPoint, "ObjectConst KCTarget");
    ExpectView({100, 0, 0, 0}, "reached");
}

TEST_F(KVTAnchorOrbit, AStartedTransitionRecordsTheView)
{
    SetView({1, 2, 3, 0}, {4, 5, 6});
    Cam->BlendAlpha = 0.5f;
    RunNative(&KPC::execStartTransition, "FloatConst 3");
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Blending);
    EXPECT_EQ(Cam->BlendRate, 3.0f);
    EXPECT_EQ(Cam->BlendAlpha, 0.0f);
    EXPECT_EQ(Cam->BlendStartLocation, (FVector{1, 2, 3, 0}));
    EXPECT_EQ(Cam->BlendStartRotation, (FRotator{4, 5, 6}));
    EXPECT_EQ(Cam->BlendStartFOV, View->FieldOfView);
}

TEST_F(KVTAnchorOrbit, WithoutTheAnchorOrTheCentreNothingChanges)
{
    Cam->Anchor = nullptr;
    Cam->CamFlags |= KVTCAM_Cut;
    RunNative(&KPC::execAimAnchor, "NoObject");
    RunNative(&KPC::execPlaceAnchor, "ObjectConst KCTarget");
    RunNative(&KPC::execAimAnchorPoint, "ObjectConst KCTarget");
    RunNative(&KPC::execBeginAnchorApproach, "VectorConst 0 0 0");
    RunNative(&KPC::execBeginAnchorJump, "NoObject");
    RunNative(&KPC::execOrbitStep, "IntConst 0 NoObject");
    EXPECT_EQ(View->Location, kZeroVector);
    EXPECT_EQ(View->Rotation, (FRotator{0, 0, 0}));
    EXPECT_EQ(Cam->CamFlags, u32(KVTCAM_Cut));
    EXPECT_TRUE(Pawn->Events.Raised.empty());
}

} // namespace
