// The approaches to a camera point: the delay counted by the aim natives,
// the at-once forms, the constant and eased steps with their field of view
// and bAnchorJump, the turn and its roll band, and the camera-point turn
// with and without the separate roll blend.
#include "game/camera/tests/support/camera_fixture.h"

#include <gtest/gtest.h>

namespace
{

using KPC = AKVTPlayerCam;

class KVTApproach : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        SetView({0, 0, 0, 0}, {0, 0, 0});
        View->FieldOfView = 90.0f;
        Cam->PlacedLocation = {100, 0, 0, 0};
        Cam->PlacedRotation = {0, 16384, 0};
        Cam->PlacementStartRotation = {0, 0, 0};
        Cam->ApproachSpeed = 200.0f;
        Cam->ApproachFOV = 60.0f;
        Cam->ApproachFOVRate = 100.0f;
        Cam->ApproachRate = 2.0f;
        Cam->ApproachRollRate = 100.0f;
    }
};

TEST_F(KVTApproach, TheConstantApproachStepsAfterTheDelayTheAimNativesCount)
{
    Cam->ApproachDelay = 0.15f;
    // Waiting: the place native changes nothing, the aim native counts.
    RunNative(&KPC::execPlaceApproach, "IntZero");
    EXPECT_EQ(View->Location, kZeroVector);
    EXPECT_EQ(View->FieldOfView, 90.0f);
    RunNative(&KPC::execAimApproach, "IntZero");
    EXPECT_FLOAT_EQ(Cam->ApproachTime, 0.1f);
    EXPECT_EQ(View->Rotation, (FRotator{0, 0, 0}));
    RunNative(&KPC::execPlaceApproach, "IntZero");
    EXPECT_EQ(View->Location, kZeroVector);
    RunNative(&KPC::execAimApproach, "IntZero");
    EXPECT_FLOAT_EQ(Cam->ApproachTime, 0.2f);

    // Moving: 20 units and 10 degrees a frame.
    RunNative(&KPC::execPlaceApproach, "IntZero");
    EXPECT_NEAR(View->Location.X, 20.0f, 1e-4f);
    EXPECT_EQ(View->FieldOfView, 80.0f);
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_AnchorJump);
    // The turn advances ApproachRate a second toward the placed rotation.
    for (int i = 0; i < 5; i++)
        RunNative(&KPC::execAimApproach, "IntZero");
    EXPECT_EQ(Cam->ApproachAlpha, 1.0f);
    EXPECT_EQ(View->Rotation, Cam->PlacedRotation);
    EXPECT_FLOAT_EQ(Cam->ApproachTime, 0.7f);
}

TEST_F(KVTApproach, NegativeSpeedAndRatePlaceAndTurnAtOnce)
{
    Cam->ApproachDelay = 5.0f;
    Cam->ApproachSpeed = -1.0f;
    Cam->ApproachRate = -1.0f;
    Cam->ApproachRoll = 1234.9f;
    for (int i = 0; i < 2; i++)
    {
        SetView({0, 0, 0, 0}, {0, 0, 0});
        View->FieldOfView = 90.0f;
        RunNative(&KPC::execPlaceApproach, "IntZero");
        EXPECT_EQ(View->Location, Cam->PlacedLocation);
        EXPECT_EQ(View->FieldOfView, 60.0f);
        SetView({0, 0, 0, 0}, {0, 0, 0});
        RunNative(&KPC::execPlaceApproachEased, "IntZero");
        EXPECT_EQ(View->Location, Cam->PlacedLocation);
        for (auto Aim : {&KPC::execAimApproach, &KPC::execAimApproachEased})
        {
            View->Rotation = {0, 0, 0};
            RunNative(Aim, "IntZero");
            EXPECT_EQ(View->Rotation, (FRotator{0, 16384, 1234}));
        }
    }
    EXPECT_EQ(Cam->ApproachTime, 0.0f);
}

TEST_F(KVTApproach, TheRollStaysWithinThirtyUnitsOfTheWantedRoll)
{
    Cam->PlacedRotation = {0, 0, 0};
    struct FCase
    {
        float Wanted;
        s32 Expected; // 100 units a second for 0.1 s
    };
    const FCase Cases[] = {{1020.0f, 1000}, {1030.0f, 1010}, {980.5f, 1000}, {970.0f, 990}, {1029.9f, 1000}};
    for (const FCase& C : Cases)
    {
        for (auto Aim : {&KPC::execAimApproach, &KPC::execAimApproachEased})
        {
            View->Rotation = {0, 0, 1000};
            Cam->ApproachRoll = C.Wanted;
            RunNative(Aim, "IntZero");
            EXPECT_EQ(View->Rotation.Roll, C.Expected) << C.Wanted;
        }
    }
}

TEST_F(KVTApproach, TheEasedApproachSetsItsSpeedByDistanceAndSharesItsProgress)
{
    Cam->PlacedLocation = {1000, 0, 0, 0};
    Cam->BlendStartLocation = kZeroVector;
    Cam->ApproachMinSpeed = 100.0f;
    Cam->ApproachSpeedScale = 0.5f;
    // 100 + (1000 - 100) x 0.5 = 550 units a second: 55 this frame.
    RunNative(&KPC::execPlaceApproachEased, "IntZero");
    EXPECT_NEAR(View->Location.X, 55.0f, 1e-3f);
    EXPECT_NEAR(Cam->ApproachAlpha, 0.055f, 1e-6f);
    EXPECT_EQ(View->FieldOfView, 80.0f);
    // The eased turn follows that progress, not ApproachRate.
    FRotator Expected;
    AActor::SlerpRotators(Expected, Cam->PlacedRotation, Cam->PlacementStartRotation, Cam->ApproachAlpha);
    RunNative(&KPC::execAimApproachEased, "IntZero");
    EXPECT_EQ(View->Rotation.Yaw, Expected.Yaw);
    EXPECT_NEAR(Cam->ApproachAlpha, 0.055f, 1e-6f);

    // Coinciding ends: arrived at once.
    Cam->PlacedLocation = Cam->BlendStartLocation = View->Location;
    RunNative(&KPC::execPlaceApproachEased, "IntZero");
    EXPECT_EQ(Cam->ApproachAlpha, 1.0f);
}

TEST_F(KVTApproach, AViewThatCannotMoveIsMarkedAsNotArrived)
{
    View->AttachFlags &= ~AF_Movable;
    Cam->ApproachMinSpeed = 200.0f; // the eased step's speed too
    for (auto Place : {&KPC::execPlaceApproach, &KPC::execPlaceApproachEased})
    {
        Cam->CamFlags = 0;
        RunNative(Place, "IntZero");
        EXPECT_EQ(View->Location, kZeroVector);
        EXPECT_TRUE(Cam->CamFlags & KVTCAM_AnchorJump);
    }
    View->AttachFlags |= AF_Movable;
    RunNative(&KPC::execPlaceApproach, "IntZero");
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_AnchorJump);
}

TEST_F(KVTApproach, TheCameraPointTurnFollowsItsAlphaOrJumps)
{
    Cam->CameraPointTurnRate = 2.0f;
    Cam->PlacedRotation = {0, 16384, 0};
    // Without the move only the alpha runs (and the cut is set).
    RunNative(&KPC::execAimCameraPoint, "IntZero");
    EXPECT_FLOAT_EQ(Cam->CameraPointTurnAlpha, 0.2f);
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Cut);
    EXPECT_EQ(View->Rotation, (FRotator{0, 0, 0}));

    Cam->CamFlags = KVTCAM_CameraPointMove;
    RunNative(&KPC::execAimCameraPoint, "IntZero");
    FRotator Expected;
    AActor::SlerpRotators(Expected, Cam->PlacedRotation, Cam->PlacementStartRotation, 0.4f);
    EXPECT_EQ(View->Rotation, Expected);

    Cam->CamFlags = KVTCAM_CameraPointMove | KVTCAM_CameraPointReached;
    Cam->CamFlags2 = KVTCAM2_BlendViewRoll; // ignored once reached
    Cam->PlacedRotation = {100, 200, 300};
    RunNative(&KPC::execAimCameraPoint, "IntZero");
    EXPECT_EQ(View->Rotation, Cam->PlacedRotation);
}

TEST_F(KVTApproach, TheBlendedRollCoversAFractionOfTheWayEachFrame)
{
    Cam->CameraPointTurnRate = 10.0f; // alpha 1: pitch and yaw at the point
    Cam->CamFlags = KVTCAM_CameraPointMove;
    Cam->CamFlags2 = KVTCAM2_BlendViewRoll;
    Cam->PlacedRotation = {-2000, 16384, 4000};
    Cam->PlacementStartRotation = {0, 65536 + 1000, 0}; // wound: read as 1000
    RunNative(&KPC::execAimCameraPoint, "IntZero");
    EXPECT_EQ(View->Rotation.Pitch & 0xFFFF, (-2000) & 0xFFFF);
    EXPECT_EQ(View->Rotation.Yaw & 0xFFFF, 16384);
    // 0.05 of the way from 0 to 4000.
    EXPECT_NEAR(View->Rotation.Roll, 200, 2);
}

} // namespace
