// The walking follow camera: the bearing it keeps around the reference
// point, the tracking of the pawn with its big-rise speed, the cut behind
// the pawn, lock-on, the swing behind the controller's pawn with its side
// test, the field-of-view blend, the arrival reports, the three-frame pitch
// smoothing and the minimum pitch.
#include "game/camera/tests/support/camera_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using KPC = AKVTPlayerCam;

class KVTFollow : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        Symbols["KCPawn"] = Pawn;
        Pawn->Events.Vectors["GetCameraRefPosition"] = {0, 0, 0, 0};
        Pawn->Events.Vectors["GetCameraAimPoint"] = {0, 0, 50, 0};
        Pawn->Location = {0, 0, -40, 0};
        Pawn->Rotation = {0, 0, 0};
        Cam->FollowDistance = 300.0f;
        Cam->FollowHeight = 100.0f;
        Cam->FollowMoveSpeed = 100.0f;
        Cam->LockOnMoveSpeed = 200.0f;
        Cam->FollowFOV = 70.0f;
        Cam->FollowTurnRate = 1.0e6f;
        Cam->FollowMinPitch = -10000.0f;
        Cam->PullBackSpeed = 100.0f;
        Cam->TrackedPawnLocation = {0, 0, 0, 0};
        SetView({-500, 0, 300, 0}, {0, 0, 0});
        Locked = World->AddActor<ATestActor>("KCLocked");
    }
    void Place() { RunNative(&KPC::execPlaceFollow, "ObjectConst KCPawn"); }
    void Aim() { RunNative(&KPC::execAimFollow, "ObjectConst KCPawn"); }
    void LockOn(const FVector& AimPoint)
    {
        View->HudModeFlags |= KVTHUD_LockedOn;
        View->LockedTarget = Locked;
        View->Events.Vectors["GetLockedAimPoint"] = AimPoint;
    }
    ATestActor* Locked = nullptr;
};

TEST_F(KVTFollow, TheViewKeepsItsBearingAtTheFollowDistanceAndHeight)
{
    // The pawn stood still: no smooth move, the view goes straight there.
    Place();
    ExpectView({-300, 0, 100, 0}, "behind");
    EXPECT_FALSE(Cam->CamFlags2 & KVTCAM2_SmoothMove);
    // Straight above the reference point the bearing is zero.
    SetView({0, 0, 900, 0}, {0, 0, 0});
    Place();
    ExpectView({0, 0, 100, 0}, "above");
}

TEST_F(KVTFollow, AMovedPawnIsTrackedAndABigRiseFollowsAtOnce)
{
    struct FCase
    {
        const char* Name;
        float Rise;
        bool bArrives;
    };
    // 5.9 truncates to 5: no big rise, the view moves 10 this frame; 6.0
    // follows at 100000 units a second.
    const FCase Cases[] = {{"Small", 5.9f, false}, {"SmallDown", -5.9f, false}, {"Big", 6.0f, true}};
    for (const FCase& C : Cases)
    {
        SetView({-500, 0, 300, 0}, {0, 0, 0});
        Cam->TrackedPawnLocation = {0, 0, -C.Rise, 0};
        Place();
        EXPECT_TRUE(Cam->CamFlags2 & KVTCAM2_SmoothMove) << C.Name;
        EXPECT_EQ(Cam->TrackedPawnLocation, kZeroVector) << C.Name;
        EXPECT_FLOAT_EQ(Cam->TrackedPawnMove.Z, C.Rise) << C.Name;
        const float Moved = (View->Location - FVector{-500, 0, 300, 0}).Size();
        if (C.bArrives)
            ExpectView({-300, 0, 100, 0}, C.Name);
        else
            EXPECT_NEAR(Moved, 10.0f, 0.01f) << C.Name;
    }
    // Still again: no smooth move, the movement stays as it was.
    Place();
    EXPECT_FALSE(Cam->CamFlags2 & KVTCAM2_SmoothMove);
    EXPECT_FLOAT_EQ(Cam->TrackedPawnMove.Z, 6.0f);
}

TEST_F(KVTFollow, ACutPutsTheViewBehindThePawnAndRestartsTracking)
{
    Pawn->Rotation = {0, 16384, 0}; // facing +Y
    Cam->CamFlags |= KVTCAM_Cut | KVTCAM_ReportArrival;
    Cam->CamFlags2 |= KVTCAM2_SmoothMove;
    Cam->TrackedPawnLocation = {5, 5, 5, 0};
    Cam->BlendStartFOV = 90.0f;
    Place();
    ExpectView({0, -300, 100, 0}, "cut");
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_ReportArrival);
    EXPECT_EQ(Cam->TrackedPawnLocation, kZeroVector);
    EXPECT_NEAR(Cam->TrackedPawnMove.Y, 1.0f, 1e-4f);
    EXPECT_EQ(Cam->BlendStartFOV, 70.0f);
    EXPECT_EQ(View->FieldOfView, 70.0f);
}

TEST_F(KVTFollow, LockOnFramesTheLockedPointOverThePawnsShoulderAndCutsEveryFrame)
{
    // Behind the pawn on the line from the locked point, and 0.4 of the
    // follow distance to its right (facing +Y, the right is -X): the target
    // stands beside the pawn in the view, not behind it.
    LockOn({0, 1000, 0, 0});
    Cam->CamFlags |= KVTCAM_ReportArrival;
    Cam->TrackedPawnLocation = {1, 1, 1, 0};
    Place();
    ExpectView({-120, -300, 100, 0}, "lock-on");
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Cut);
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_LocationReached);
    EXPECT_EQ(Cam->TrackedPawnLocation, (FVector{1, 1, 1, 0}));
    EXPECT_EQ(View->FieldOfView, 70.0f);
    EXPECT_EQ(View->Events.Raised, (std::vector<std::string>{"GetLockedAimPoint"}));

    // The flag without a locked target is no lock-on (the pawn stands:
    // the view keeps its bearing).
    Cam->CamFlags &= ~KVTCAM_Cut;
    View->LockedTarget = nullptr;
    Cam->TrackedPawnLocation = kZeroVector;
    SetView({-500, 0, 300, 0}, {0, 0, 0});
    Place();
    ExpectView({-300, 0, 100, 0}, "flag alone");
}

// Walking on (the reference point moved along the floor this frame), the
// view turns its bearing toward the point behind the pawn's heading (the
// pawn faces +X: behind is -X) by a share of 3 a second (0.3 in this
// frame's 0.1 s): within a quarter turn straight between the two bearings,
// beyond it about the pawn by the share's tangent (to the left where it
// stands straight in front); a pawn that stands, or only rises, keeps the
// bearing.
TEST_F(KVTFollow, WalkingOnTurnsTheViewTowardThePointBehindThePawn)
{
    Cam->FollowMoveSpeed = Cam->PullBackSpeed = 1.0e6f;
    struct FCase
    {
        const char* Name;
        FVector From;    // the view before the frame
        FVector Moved;   // the reference point's move this frame
        FVector Bearing; // the view's expected bearing after it
    };
    const float Share = 0.3f;
    const auto Unit = [](const FVector& V) { return V * (1.0f / V.Size()); };
    const FVector Half = Unit({-1, 1, 0, 0}); // 45 degrees off behind
    const FCase Cases[] = {
        {"behind already", {-500, 0, 300, 0}, {10, 0, 0, 0}, {-1, 0, 0, 0}},
        {"45 degrees off",
         {-500, 500, 300, 0},
         {0, 10, 0, 0},
         Unit(Half + (FVector{-1, 0, 0, 0} - Half) * Share)},
        {"beside", {0, 500, 300, 0}, {0, 10, 0, 0}, Unit({-Share, 1, 0, 0})},
        {"beside, the other side", {0, -500, 300, 0}, {0, -10, 0, 0}, Unit({-Share, -1, 0, 0})},
        {"in front", {500, 0, 300, 0}, {-10, 0, 0, 0}, Unit({1, Share, 0, 0})},
        {"standing", {0, 500, 300, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}},
        {"only rising", {0, 500, 300, 0}, {0, 0, 3, 0}, {0, 1, 0, 0}},
    };
    for (const FCase& C : Cases)
    {
        SetView(C.From, {0, 0, 0});
        Cam->TrackedPawnLocation = FVector{0, 0, 0, 0} - C.Moved;
        Place();
        const FVector Expected = C.Bearing * 300.0f + FVector{0, 0, 100, 0};
        ExpectView(Expected, C.Name);
    }
}

// Whether the pawn walks on is a matter of its speed, not of how far it
// got in one frame: a pawn creeping along a wall at 20 units a second,
// the view beside it, turns the view toward the point behind it about as
// far in 0.2 s at 200, 20 or 10 frames a second (a fifth of a unit a frame
// at the fastest), and one that barely drifts (5 units a second) leaves the
// bearing as it is at every frame rate.
TEST_F(KVTFollow, TheSwingBehindAWalkingPawnDoesNotDependOnTheFrameRate)
{
    Cam->FollowMoveSpeed = Cam->PullBackSpeed = 1.0e6f;
    const float FrameLengths[] = {0.005f, 0.05f, 0.1f};
    struct FCase
    {
        float Speed;      // the pawn's, along the floor (units a second)
        float MinBearing; // the least the view's bearing turns in 0.2 s (degrees)
        float MaxBearing; // and the most
    };
    const FCase Cases[] = {{20.0f, 30.0f, 40.0f}, {5.0f, 0.0f, 0.01f}};
    for (const FCase& C : Cases)
        for (float Dt : FrameLengths)
        {
            GTickDeltaTime = Dt;
            SetView({0, 500, 300, 0}, {0, 0, 0}); // beside the pawn, which faces +X
            for (s32 Frame = 0; Frame < s32(0.2f / Dt + 0.5f); Frame++)
            {
                Cam->TrackedPawnLocation = {0, -C.Speed * Dt, 0, 0};
                Place();
            }
            // The turn from the view's first bearing (+Y) toward behind (-X).
            const float Turned = std::atan2(-View->Location.X, View->Location.Y) * 180.0f / 3.14159265f;
            EXPECT_GE(Turned, C.MinBearing) << C.Speed << " units a second, frames of " << Dt << " s";
            EXPECT_LE(Turned, C.MaxBearing) << C.Speed << " units a second, frames of " << Dt << " s";
        }
}

TEST_F(KVTFollow, TheSwingGoesBehindTheControllersPawnAndEndsThere)
{
    Pawn->Rotation = {0, -16384, 0}; // facing -Y: behind is +Y
    Cam->CamFlags |= KVTCAM_SwingBehind;
    // From the other side of the pawn: the side test cuts.
    SetView({0, -500, 300, 0}, {0, 0, 0});
    Place();
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Cut);
    ExpectView({0, 300, 100, 0}, "swung");
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_SwingBehind);

    // On its own side it sweeps at 1500 a second and keeps swinging.
    Cam->CamFlags = KVTCAM_SwingBehind;
    Cam->CamFlags2 |= KVTCAM2_SmoothMove;
    SetView({300, 300, 100, 0}, {0, 0, 0});
    Place();
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_Cut);
    EXPECT_NEAR(View->Location.X, 150.0f, 0.01f);
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_SwingBehind);

    // Without the controller's pawn the swing does nothing.
    View->EPawn = nullptr;
    SetView({300, 300, 100, 0}, {0, 0, 0});
    Place();
    ExpectView({300, 300, 100, 0}, "no pawn");
}

TEST_F(KVTFollow, TheFieldOfViewBlendsFromTheTransitionsStart)
{
    // A first frame with BlendStartFOV still 0 takes FollowFOV unblended.
    Cam->BlendAlpha = 0.5f;
    Place();
    EXPECT_EQ(View->FieldOfView, 70.0f);
    EXPECT_EQ(Cam->BlendStartFOV, 70.0f);
    Cam->BlendStartFOV = 90.0f;
    Cam->BlendAlpha = 0.25f;
    Place();
    EXPECT_FLOAT_EQ(View->FieldOfView, 85.0f);
    EXPECT_EQ(Cam->BlendStartFOV, 90.0f);
}

TEST_F(KVTFollow, ArrivalIsReportedOnlyAtTheExactPoint)
{
    Cam->CamFlags |= KVTCAM_ReportArrival;
    Place();
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_LocationReached);
    Cam->TrackedPawnLocation = {0, 0, -1, 0}; // moved: 10 this frame
    SetView({-500, 0, 300, 0}, {0, 0, 0});
    Place();
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_LocationReached);
}

TEST_F(KVTFollow, ThePitchIsSmoothedOverThreeFrames)
{
    // The aim point straight ahead: look-at pitch 0, plus the offset 600.
    Pawn->Events.Vectors["GetCameraAimPoint"] = {0, 0, 300, 0};
    Cam->FollowPitchOffset = 600.0f;
    Cam->PitchHistory0 = 65000;
    Cam->PitchHistory1 = 0;
    Aim();
    // (600 - 536 + 0) / 3.
    EXPECT_EQ(View->Rotation.Pitch, 21);
    EXPECT_EQ(Cam->PitchHistory1, 65000);
    EXPECT_EQ(Cam->PitchHistory0, 21);
    EXPECT_EQ(Cam->LastFocusPoint, (FVector{0, 0, 300, 0}));

    // A cut turns at once, unsmoothed, and resets the history.
    Cam->CamFlags |= KVTCAM_Cut | KVTCAM_ReportArrival;
    Aim();
    EXPECT_EQ(View->Rotation.Pitch, 600);
    EXPECT_EQ(Cam->PitchHistory0, 600);
    EXPECT_EQ(Cam->PitchHistory1, 600);
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_ReportArrival);
}

TEST_F(KVTFollow, TheMinimumPitchHoldsUnlessArrivalIsReportedWithoutLockOn)
{
    // Looking down at 45 degrees.
    Pawn->Events.Vectors["GetCameraAimPoint"] = {0, 0, -500, 0};
    const s32 Down = KPC::SignedAngle(FVector{500, 0, -500, 0}.ToRotator().Pitch, 0x8000);
    ASSERT_NEAR(Down, -8192, 1);
    Cam->FollowMinPitch = -3000.5f;
    struct FCase
    {
        const char* Name;
        u32 Flags;
        bool bLockFlag;
        s32 Pitch;
    };
    const FCase Cases[] = {
        {"Plain", KVTCAM_SwingBehind, false, -3000},
        {"Reporting", KVTCAM_SwingBehind | KVTCAM_ReportArrival, false, Down},
        // The lock-on flag alone is enough here.
        {"ReportingLocked", KVTCAM_SwingBehind | KVTCAM_ReportArrival, true, -3000},
    };
    for (const FCase& C : Cases)
    {
        SetView({-500, 0, 0, 0}, {0, 0, 0});
        Cam->CamFlags = C.Flags;
        View->HudModeFlags = C.bLockFlag ? u32(KVTHUD_LockedOn) : 0u;
        Aim();
        EXPECT_EQ(KPC::SignedAngle(View->Rotation.Pitch, 0x8000), C.Pitch) << C.Name;
        // The swing turns at once and resets the history to the new pitch.
        EXPECT_EQ(Cam->PitchHistory0, View->Rotation.Pitch & 0xFFFF) << C.Name;
        EXPECT_EQ(Cam->PitchHistory1, View->Rotation.Pitch & 0xFFFF) << C.Name;
        if (C.Flags & KVTCAM_ReportArrival)
        {
            EXPECT_TRUE(Cam->CamFlags & KVTCAM_RotationReached) << C.Name;
        }
    }
}

TEST_F(KVTFollow, LockOnAimsBetweenTheAimPointAndTheLockedPoint)
{
    SetView({0, 0, 0, 0}, {0, 0, 0});
    Pawn->Events.Vectors["GetCameraAimPoint"] = {1000, 0, 0, 0};
    LockOn({1000, 1000, 0, 0});
    Cam->LockOnAimWeight = 0.5f;
    Cam->LockOnPitchOffset = -200.0f;
    Cam->CamFlags |= KVTCAM_Cut;
    Aim();
    EXPECT_EQ(View->Rotation.Yaw, (FVector{1000, 500, 0, 0}.ToRotator().Yaw));
    EXPECT_EQ(View->Rotation.Pitch, -200);
}

TEST_F(KVTFollow, ArrivalOfTheRotationIsReportedUntilTheTurnFallsShort)
{
    Pawn->Events.Vectors["GetCameraAimPoint"] = {0, 1000, 0, 0};
    SetView({0, 0, 0, 0}, {0, 0, 0});
    Cam->CamFlags |= KVTCAM_ReportArrival;
    Cam->FollowTurnRate = 1000.0f; // 100 this frame: short of the quarter turn
    Aim();
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_RotationReached);
    Cam->FollowTurnRate = 1.0e6f;
    Aim();
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_RotationReached);
}

TEST_F(KVTFollow, AnActorThatIsNoPawnIsFollowedByItsLocation)
{
    ATestActor* Plain = World->AddActor<ATestActor>("KCPlain");
    Plain->Location = {0, 0, 0, 0};
    Symbols["KCPlain"] = Plain;
    RunNative(&KPC::execPlaceFollow, "ObjectConst KCPlain");
    ExpectView({-300, 0, 100, 0}, "plain");
    EXPECT_TRUE(Pawn->Events.Raised.empty());
    RunNative(&KPC::execPlaceFollow, "NoObject");
    ExpectView({-300, 0, 100, 0}, "no actor");
}

} // namespace
