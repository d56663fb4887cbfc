// The orbit and free-look cameras: the sideways orbit step back onto the
// follow circle, its slow-down close in, its collision trace and its
// always-negative pitch reading; the free look's turn by the look axes with
// the player's inversion, its pitch window, and its orbit point stopped at
// an obstacle but never below its own height.
#include "game/camera/tests/support/camera_fixture.h"

#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

namespace
{

using KPC = AKVTPlayerCam;

class KVTOrbitFreeLook : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        Pawn->Events.Vectors["GetCameraRefPosition"] = {0, 0, 0, 0};
        Pawn->Events.Vectors["GetCameraAimPoint"] = {0, 0, 50, 0};
        Cam->FollowDistance = 300.0f;
        Cam->FollowHeight = 100.0f;
        Cam->FollowOrbitSpeed = 1000.0f;
        Cam->PullBackSpeed = 500.0f;
        Cam->FollowFOV = 70.0f;
        Cam->FollowMinPitch = -20000.0f;
        Cam->FreeLookTurnRate = 10000.0f;
        Cam->FreeLookDistance = 400.0f;
        Cam->FollowSpeed = 1000.0f;
        SetView({-300, 0, 100, 0}, {0, 0, 0});
        Target = World->AddActor<ATestActor>("KCTarget");
        Symbols["KCTarget"] = Target;
    }
    void Orbit(const char* Side) { RunNative(&KPC::execOrbitFollow, Side); }
    void FreeLook() { RunNative(&KPC::execPlaceFreeLook, "ObjectConst KCTarget"); }
    ATestActor* Target = nullptr;
};

TEST_F(KVTOrbitFreeLook, AnOrbitStepSwingsSidewaysBackOntoTheFollowCircle)
{
    struct FCase
    {
        const char* Name;
        const char* Operands;
        FVector ViewStart;
        FVector Expected;
    };
    // 100 sideways this frame, then back onto the circle of 300 at 100 up.
    // Close in (150): half the speed, the radius grows by 50 to 200.
    const FVector Up{0, 0, 100, 0};
    const FCase Cases[] = {
        {"Side0",
         "IntConst 0 IntConst 9",
         {-300, 0, 100, 0},
         FVector{-300, 100, 0, 0}.NormalOrZero() * 300 + Up},
        {"Side1",
         "IntConst 1 IntConst 9",
         {-300, 0, 100, 0},
         FVector{-300, -100, 0, 0}.NormalOrZero() * 300 + Up},
        {"Close",
         "IntConst 0 IntConst 9",
         {-150, 0, 100, 0},
         FVector{-150, 50, 0, 0}.NormalOrZero() * 200 + Up},
        // Straight above the reference point: no speed, no direction.
        {"Above", "IntConst 0 IntConst 9", {0, 0, 700, 0}, {0, 0, 100, 0}},
    };
    for (const FCase& C : Cases)
    {
        SetView(C.ViewStart, {0, 0, 0});
        View->FieldOfView = 85.0f;
        World->Traces.Traces.clear();
        Orbit(C.Operands);
        ExpectView(C.Expected, C.Name);
        // Turned at once toward the aim point asked after the move.
        EXPECT_EQ(View->Rotation, (FVector{0, 0, 50, 0} - View->Location).ToRotator()) << C.Name;
        EXPECT_EQ(View->FieldOfView, 70.0f) << C.Name;
        // The trace runs at the view's height from above the aim point.
        ASSERT_EQ(World->Traces.Traces.size(), 1u) << C.Name;
        const FScriptedTraces::FTraceCall& T = World->Traces.Traces[0];
        EXPECT_EQ(T.Start, (FVector{0, 0, C.Expected.Z, 0})) << C.Name;
        EXPECT_EQ(T.Extent, (FVector{16, 16, 0, 0})) << C.Name;
        EXPECT_EQ(T.TraceFlags, KVTCAM_TRACE_FLAGS) << C.Name;
        EXPECT_EQ(T.Source, View) << C.Name;
    }
}

TEST_F(KVTOrbitFreeLook, AnOrbitStepStopsAtAnObstacleAtItsOwnHeight)
{
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {-200, 50, 0, 0}, {1, 0, 0, 0}, 0.5f));
    Orbit("IntConst 0 IntConst 9");
    ExpectView({-200, 50, 100, 0}, "blocked");
}

TEST_F(KVTOrbitFreeLook, AnOrbitStepReadsEveryAimAsBelowLevel)
{
    Cam->FollowMinPitch = -3000.0f;
    // An aim point above the view (an upward aim) and one far below it.
    for (const FVector& Aim : {FVector{0, 0, 200, 0}, FVector{0, 0, -900, 0}})
    {
        SetView({-300, 0, 100, 0}, {0, 0, 0});
        Pawn->Events.Vectors["GetCameraAimPoint"] = Aim;
        Orbit("IntConst 0 IntConst 9");
        EXPECT_EQ(View->Rotation.Pitch, -3000) << Aim.Z;
    }
}

TEST_F(KVTOrbitFreeLook, AnOrbitStepDoesNothingOnAnotherSideDuringLockOnOrASwing)
{
    View->FieldOfView = 85.0f;
    SetView({-300, 0, 100, 0}, {1, 2, 3});
    Orbit("IntConst 2 IntConst 9");
    View->HudModeFlags |= KVTHUD_LockedOn; // the flag alone
    Orbit("IntConst 0 IntConst 9");
    View->HudModeFlags = 0;
    Cam->CamFlags |= KVTCAM_SwingBehind;
    Orbit("IntConst 0 IntConst 9");
    Cam->CamFlags = 0;
    View->EPawn = nullptr;
    Orbit("IntConst 0 IntConst 9");
    EXPECT_EQ(View->Location, (FVector{-300, 0, 100, 0}));
    EXPECT_EQ(View->Rotation, (FRotator{1, 2, 3}));
    EXPECT_EQ(View->FieldOfView, 85.0f);
    EXPECT_TRUE(World->Traces.Traces.empty());
}

TEST_F(KVTOrbitFreeLook, TheFreeLookTurnsByTheLookAxesAndThePlayersInversion)
{
    Target->Location = {0, 0, 0, 0};
    View->InputAxes[0] = 0.5f;
    View->InputAxes[1] = 0.25f;
    SetView({-300, 0, 100, 0}, {0, 1000, 7});
    FreeLook();
    EXPECT_EQ(Cam->FreeLookRotation, (FRotator{-250, 1500, 7}));
    // The native moves the view but leaves its rotation to the aim.
    EXPECT_EQ(View->Rotation, (FRotator{0, 1000, 7}));

    auto* Player = new (Pkg, N("KCPlayer")) UTestViewport;
    View->Player = Player;
    for (const auto& [Flags, Expected] :
         {std::pair{0x1u, FRotator{-250, 500, 7}}, std::pair{0x2u, FRotator{250, 1500, 7}},
          std::pair{0x3u, FRotator{250, 500, 7}}})
    {
        Player->PlayerFlags = Flags;
        FreeLook();
        EXPECT_EQ(Cam->FreeLookRotation, Expected) << Flags;
    }
    View->Player = nullptr;
}

TEST_F(KVTOrbitFreeLook, TheFreeLookPitchStaysInsideItsWindow)
{
    Target->Location = {0, 0, 0, 0};
    struct FCase
    {
        const char* Name;
        s32 ViewPitch;
        float Vertical; // 1000 units of pitch down per unit this frame
        s32 Expected;
    };
    const FCase Cases[] = {
        {"UpTo12000", 10000, -2.0f, 11000}, {"DownTo51000", 60000, 9.0f, 52000},
        {"Edge11000", 10000, -1.0f, 11000}, {"Edge52000", 60000, 8.0f, 52000},
        {"Inside", 1000, -1.0f, 2000},
    };
    for (const FCase& C : Cases)
    {
        SetView({-300, 0, 100, 0}, {C.ViewPitch, 0, 0});
        View->InputAxes[0] = 0.0f;
        View->InputAxes[1] = C.Vertical;
        FreeLook();
        EXPECT_EQ(Cam->FreeLookRotation.Pitch, C.Expected) << C.Name;
    }
}

TEST_F(KVTOrbitFreeLook, TheFreeLookOrbitStopsAtAnObstacleButNotBelowItsPoint)
{
    // A pawn target is framed by its aim point.
    Pawn->Location = {0, 0, 0, 0};
    Symbols["KCPawn"] = Pawn;
    SetView({-300, 0, 100, 0}, {0, 0, 0});
    RunNative(&KPC::execPlaceFreeLook, "ObjectConst KCPawn");
    ExpectView({-400, 0, 50, 0}, "clear");
    ASSERT_EQ(World->Traces.Traces.size(), 1u);
    EXPECT_EQ(World->Traces.Traces[0].Start, (FVector{0, 0, 50, 0}));
    EXPECT_EQ(World->Traces.Traces[0].Extent, (FVector{16, 16, 16, 0}));

    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {-200, 10, 20, 0}, {1, 0, 0, 0}, 0.5f));
    RunNative(&KPC::execPlaceFreeLook, "ObjectConst KCPawn");
    ExpectView({-200, 10, 50, 0}, "hit below");
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {-200, 10, 80, 0}, {1, 0, 0, 0}, 0.5f));
    RunNative(&KPC::execPlaceFreeLook, "ObjectConst KCPawn");
    ExpectView({-200, 10, 80, 0}, "hit above");

    RunNative(&KPC::execPlaceFreeLook, "NoObject");
    ExpectView({-200, 10, 80, 0}, "no target");
}

} // namespace
