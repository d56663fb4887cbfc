// The camera's view motion: the angle helpers, the stepped and blended
// turns, transitions and cuts, the collision-tested placement (speed
// choice, flat comparison, trace set-up by state, pull-in, no trace) and the
// mounted aim offset; a camera without its view or pawn changes nothing.
#include "game/camera/tests/support/camera_fixture.h"

namespace
{

using KCM = KVTCameraTest;

TEST(KVTCameraAngles, UnwindAndStepTakeTheShorterWay)
{
    struct FUnwind
    {
        s32 A, B, OutA, OutB;
    };
    const FUnwind Unwinds[] = {
        {-32000, 32000, 33536, 32000},                          // 1536 apart across the half turn
        {32000, -32000, 32000, 33536}, {65000, 100, -536, 100}, // reduced to signed 16 bits, already near
        {-100, 100, -100, 100},        {-16384, 16384, -16384, 16384}, // exactly a half turn apart: unchanged
    };
    for (const FUnwind& U : Unwinds)
    {
        s32 A = U.A, B = U.B;
        AKVTPlayerCam::UnwindAnglePair(A, B);
        EXPECT_EQ(A, U.OutA) << U.A << " " << U.B;
        EXPECT_EQ(B, U.OutB) << U.A << " " << U.B;
    }
    struct FStep
    {
        s32 Current, Target;
        float Rate, Delta;
        s32 Result;
    };
    const FStep Steps[] = {
        {32000, -32000, 1000.0f, 1.0f, -32536}, // over the boundary
        {0, 5000, 1000.0f, 0.5f, 500},
        {0, -5000, 1000.0f, 0.5f, -500},
        {0, 300, 1000.0f, 1.0f, 300},   // lands within the step
        {0, 1001, 1000.0f, 1.0f, 1000}, //
        {100, 100, 0.0f, 1.0f, 100},    // no step at all
    };
    for (const FStep& S : Steps)
        EXPECT_EQ(AKVTPlayerCam::StepAngle(S.Current, S.Target, S.Rate, S.Delta), S.Result)
            << S.Current << " -> " << S.Target;
}

TEST_F(KCM, ApproachTurnsEachAxisByTheRateAndComparesYawAndPitchOnly)
{
    SetView({0, 0, 0, 0}, {0, 0, 0});
    // 1000 units a second at 0.1 s: 100 a frame per axis.
    EXPECT_FALSE(Cam->ApproachViewRotation({1000, -1000, 300}, 1000, 0.0f));
    EXPECT_EQ(View->Rotation.Pitch, 100);
    EXPECT_EQ(View->Rotation.Yaw, 65536 - 100);
    EXPECT_EQ(View->Rotation.Roll, 100);
    // The same angle a turn apart, and a roll that differs: arrived.
    SetView({0, 0, 0, 0}, {0, 65000, 0});
    EXPECT_TRUE(Cam->ApproachViewRotation({0, -536, 4000}, 0, 0.0f));
    // Keep 0.5 goes half way from the view to the stepped rotation.
    SetView({0, 0, 0, 0}, {0, 0, 0});
    Cam->ApproachViewRotation({0, 4000, 0}, 1000, 0.5f);
    EXPECT_NEAR(View->Rotation.Yaw, 50, 1);
}

TEST_F(KCM, ACutDuringATransitionLandsOnThisFramesBlendAndTurnsAtOnceUnblended)
{
    SetView({0, 0, 0, 0}, {0, 0, 0});
    Cam->CamFlags2 |= KVTCAM2_SmoothMove;
    Cam->BeginTransition(2.0f);
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Blending);
    EXPECT_EQ(Cam->BlendStartFOV, 85.0f);
    EXPECT_EQ(Cam->TransitionFOV, 85.0f);
    EXPECT_EQ(Cam->BlendAlpha, 0.0f);
    Cam->CamFlags |= KVTCAM_Cut;
    const FVector Desired{100, 0, 0, 0};
    Cam->TraceCameraCollision(Desired, Desired, Desired, 0, 1, 10.0f);
    // The location pass took the rate: alpha 0.2 of the way.
    EXPECT_EQ(Cam->LocationBlendRate, 2.0f);
    EXPECT_EQ(Cam->RotationBlendRate, 0.0f);
    EXPECT_FLOAT_EQ(Cam->BlendAlpha, 0.2f);
    EXPECT_FLOAT_EQ(View->Location.X, 20.0f);
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_Blending);

    Cam->CamFlags |= KVTCAM_Blending;
    Cam->ApplyViewRotation({0, 8000, 0}, 10.0f);
    EXPECT_EQ(View->Rotation, (FRotator{0, 8000, 0}));
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_Blending);
}

TEST_F(KCM, TheRotationPassFollowsTheLocationPassAlphaWithoutAdvancingIt)
{
    SetView({0, 0, 0, 0}, {0, 0, 0});
    Cam->CamFlags2 |= KVTCAM2_SmoothMove;
    Cam->BeginTransition(5.0f);
    // Begun and not yet advanced: the desired rotation itself.
    Cam->ApplyViewRotation({0, 4000, 0}, 1000000.0f);
    EXPECT_EQ(View->Rotation.Yaw, 4000);
    View->Rotation = {0, 0, 0};
    Cam->TraceCameraCollision({0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 1, 0.0f);
    EXPECT_FLOAT_EQ(Cam->BlendAlpha, 0.5f);
    Cam->ApplyViewRotation({0, 4000, 0}, 1000000.0f);
    EXPECT_NEAR(View->Rotation.Yaw, 2000, 2);
    EXPECT_FLOAT_EQ(Cam->BlendAlpha, 0.5f);
    // A rotation pass with its own rate advances and ends the blend.
    Cam->RotationBlendRate = 10.0f;
    Cam->ApplyViewRotation({0, 4000, 0}, 1000000.0f);
    EXPECT_EQ(Cam->BlendAlpha, 1.0f);
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_Blending);
    EXPECT_NEAR(View->Rotation.Yaw, 4000, 1); // through the quaternions
}

TEST_F(KCM, WithoutSmoothMoveTheViewJumpsAndAnyTransitionStops)
{
    SetView({0, 0, 0, 0}, {0, 0, 0});
    Cam->BeginTransition(1.0f);
    Cam->TraceCameraCollision({300, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 1, 1.0f);
    EXPECT_FLOAT_EQ(View->Location.X, 30.0f); // the blended target of alpha 0.1
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_Blending);
}

TEST_F(KCM, ASmoothMovePullingAwayFromThePivotTakesThePullBackSpeed)
{
    Cam->CamFlags2 |= KVTCAM2_SmoothMove;
    Cam->PullBackSpeed = 500.0f; // 50 a frame
    AActor* Base = World->AddActor<ATestActor>("KCBase");
    struct FCase
    {
        FVector View, Target;
        u8 bGivenSpeed;
        AActor* Base;
        u32 BaseFlags;
        float Moved; // distance covered this frame
    };
    const FCase Cases[] = {
        {{100, 0, 0, 0}, {300, 0, 0, 0}, 0, nullptr, 0, 50.0f}, // away: pull-back speed
        {{100, 0, 0, 0}, {300, 0, 0, 0}, 1, nullptr, 0, 10.0f}, // given speed
        {{300, 0, 0, 0}, {100, 0, 0, 0}, 0, nullptr, 0, 10.0f}, // nearer: speed
        // Straight above the pivot: no distance without height, 3D with a base.
        {{0, 0, 100, 0}, {0, 60, 0, 0}, 0, nullptr, 0, 50.0f},
        {{0, 0, 100, 0}, {0, 60, 0, 0}, 0, Base, 0, 10.0f},
        {{0, 0, 100, 0}, {0, 60, 0, 0}, 0, Base, 0x2000, 50.0f},
    };
    for (const FCase& C : Cases)
    {
        SetView(C.View, {0, 0, 0});
        Pawn->Base = C.Base;
        Base->KindFlags = C.BaseFlags;
        Cam->TraceCameraCollision(C.Target, {0, 0, 0, 0}, {0, 0, 0, 0}, C.bGivenSpeed, 1, 100.0f);
        EXPECT_NEAR((View->Location - C.View).Size(), C.Moved, 0.01f)
            << C.View.X << "," << C.View.Z << " given " << int(C.bGivenSpeed) << " flags " << C.BaseFlags;
    }
}

TEST_F(KCM, TheTraceSetUpFollowsTheCameraAndPlayerStates)
{
    const FVector Desired{200, 0, 50, 0}, LookAt{0, 0, 80, 0};
    struct FCase
    {
        const char* CamState;
        const char* ViewState; // nullptr: none
        const char* PawnState;
        FVector Start, End, Extent;
    };
    const FCase Cases[] = {
        // Walking: lowered by a quarter extent, started 30 lower still.
        {"s_WalkingCam", nullptr, nullptr, {0, 0, 16, 0}, {200, 0, 46, 0}, {16, 16, 4, 0}},
        // The variants and any other state: a thin horizontal sweep.
        {"s_WalkRoofToWallSlideCam", nullptr, nullptr, {0, 0, 50, 0}, {200, 0, 50, 0}, {20, 20, 1, 0}},
        {"s_AnchorPointAnticipation", nullptr, nullptr, {0, 0, 50, 0}, {200, 0, 50, 0}, {20, 20, 1, 0}},
        {"s_OrbitCam", nullptr, nullptr, {0, 0, 50, 0}, {200, 0, 50, 0}, {20, 20, 1, 0}},
        // The player states keep the points as given.
        {"s_WalkingCam", "s_PlayerFall", nullptr, LookAt, Desired, {16, 16, 4, 0}},
        {"s_WalkingCam", "s_PlayerDiveRoll", nullptr, LookAt, Desired, {16, 16, 4, 0}},
        {"s_WalkingCam", nullptr, "s_CollisionFix", LookAt, Desired, {16, 16, 4, 0}},
        {"s_WalkingCam", "s_PlayerRun", "s_Standing", {0, 0, 16, 0}, {200, 0, 46, 0}, {16, 16, 4, 0}},
    };
    for (const FCase& C : Cases)
    {
        World->Traces.Traces.clear();
        Cam->GotoState(N(C.CamState));
        View->GotoState(C.ViewState ? N(C.ViewState) : FName(NAME_None));
        Pawn->GotoState(C.PawnState ? N(C.PawnState) : FName(NAME_None));
        SetView({0, 0, 0, 0}, {0, 0, 0});
        Cam->TraceCameraCollision(Desired, LookAt, LookAt, 0, 0, 0.0f);
        ASSERT_EQ(World->Traces.Traces.size(), 1u) << C.CamState;
        const FScriptedTraces::FTraceCall& T = World->Traces.Traces[0];
        const std::string Label = std::string(C.CamState) + " " + (C.ViewState ? C.ViewState : "") + " " +
                                  (C.PawnState ? C.PawnState : "");
        EXPECT_EQ(T.Source, View) << Label;
        EXPECT_EQ(T.TraceFlags, KVTCAM_TRACE_FLAGS) << Label;
        for (s32 Axis = 0; Axis < 3; Axis++)
        {
            EXPECT_FLOAT_EQ((&T.Start.X)[Axis], (&C.Start.X)[Axis]) << Label << " start " << Axis;
            EXPECT_FLOAT_EQ((&T.End.X)[Axis], (&C.End.X)[Axis]) << Label << " end " << Axis;
            EXPECT_FLOAT_EQ((&T.Extent.X)[Axis], (&C.Extent.X)[Axis]) << Label << " extent " << Axis;
        }
        EXPECT_EQ(View->Location.X, Desired.X) << Label;
    }
}

TEST_F(KCM, ABlockedTracePullsTheViewInHorizontallyAtItsOwnHeight)
{
    SetView({0, 0, 0, 0}, {0, 0, 0});
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {120, 10, 30, 0}, {-1, 0, 0, 0}, 0.6f));
    Cam->TraceCameraCollision({200, 0, 50, 0}, {0, 0, 80, 0}, {0, 0, 80, 0}, 0, 0, 0.0f);
    EXPECT_EQ(View->Location.X, 120.0f);
    EXPECT_EQ(View->Location.Y, 10.0f);
    EXPECT_EQ(View->Location.Z, 50.0f); // the unlowered height
    // No trace: the view ends inside the geometry, and no trace is made.
    World->Traces.Traces.clear();
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {120, 10, 30, 0}, {-1, 0, 0, 0}, 0.6f));
    Cam->TraceCameraCollision({200, 0, 50, 0}, {0, 0, 80, 0}, {0, 0, 80, 0}, 0, 1, 0.0f);
    EXPECT_EQ(View->Location.X, 200.0f);
    EXPECT_TRUE(World->Traces.Traces.empty());
}

TEST_F(KCM, WithoutItsViewOrPawnTheCameraChangesNothing)
{
    SetView({5, 6, 7, 0}, {1, 2, 3});
    View->EPawn = nullptr;
    Cam->BeginTransition(1.0f);
    const float Alpha = Cam->BlendAlpha;
    Cam->TraceCameraCollision({200, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 10.0f);
    EXPECT_EQ(View->Location.X, 5.0f);
    EXPECT_EQ(Cam->BlendAlpha, Alpha);
    EXPECT_TRUE(World->Traces.Traces.empty());
    View->EPawn = Pawn;
    Cam->PlayerController = nullptr;
    Cam->CamFlags = KVTCAM_Blending;
    Cam->BeginTransition(3.0f);
    Cam->TraceCameraCollision({200, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 10.0f);
    Cam->ApplyViewRotation({0, 100, 0}, 1000.0f);
    EXPECT_FALSE(Cam->ApproachViewRotation({0, 100, 0}, 1000, 0.0f));
    EXPECT_EQ(Cam->BlendRate, 1.0f);
    EXPECT_EQ(View->Location.X, 5.0f);
    EXPECT_EQ(View->Rotation, (FRotator{1, 2, 3}));
}

// A mount: an actor whose script class declares the vector MountOffset.
class KVTMountAim : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        Mount = MakeMount("KVTMountScript", "KCMount", {0, 0, 100, 0});
        Target = World->AddActor<ATestActor>("KCAimTarget");
        Cam->Anchor = Mount;
        Cam->AimTarget = Target;
        Cam->AimYawDeadZone = 500;
        Cam->AimPitchDeadZone = 500;
        Cam->AimYawScale = Cam->AimPitchScale = 1.0f;
        Cam->AimYawLimit = 4000;
        Cam->AimPitchLimit = 2000;
        Cam->AimYawSpeed = 10000; // 1000 a frame
        Cam->AimPitchSpeed = 10000;
    }
    ATestActor* Mount = nullptr;
    ATestActor* Target = nullptr;
};

TEST_F(KVTMountAim, TheOffsetEasesTowardTheClampedAimAndBackInsideTheDeadZone)
{
    Mount->Location = {0, 0, 0, 0};
    Mount->Rotation = {0, 0, 0};
    // A target 90 degrees to the left: the yaw clamps at 4000, stepped 1000
    // a frame.
    Target->Location = {0, 1000, 0, 0};
    const FVector From{0, 0, 100, 0};
    FRotator A = Cam->ComputeMountAim(From);
    EXPECT_EQ(A.Yaw, 1000);
    EXPECT_EQ(A.Pitch, 0);
    for (s32 i = 0; i < 5; i++)
        A = Cam->ComputeMountAim(From);
    EXPECT_EQ(A.Yaw, 4000);
    EXPECT_EQ(Cam->MountAimOffset.Yaw, 4000);
    // Straight ahead (inside the dead zones): back toward 0.
    Target->Location = {1000, 0, 0, 0};
    A = Cam->ComputeMountAim(From);
    EXPECT_EQ(A.Yaw, 3000);
    EXPECT_EQ(A.Roll, 0);
    // Without an aim target the offset stays.
    Cam->AimTarget = nullptr;
    A = Cam->ComputeMountAim(From);
    EXPECT_EQ(A.Yaw, 3000);
}

} // namespace
