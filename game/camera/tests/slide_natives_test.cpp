// The wall and ceiling slides: the trailing step's speed, the resting pawn,
// the view pushed off the wall and its chase distance, the side view, and
// the sideways orbits with their side values, blocked traces and the cone
// behind the target.
#include "game/camera/tests/support/camera_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using KPC = AKVTPlayerCam;

class KVTSlides : public KVTCameraTest
{
protected:
    void SetUp() override
    {
        KVTCameraTest::SetUp();
        Symbols["KCPawn"] = Pawn;
        Pawn->Location = {0, 0, 0, 0};
        Pawn->CollisionRadius = 20.0f;
        Ceiling = World->AddActor<ATestActor>("KCCeiling");
        Ceiling->AttachFlags |= AF_ClingSurface;
        Cam->TrackedPawnLocation = Pawn->Location;
    }
    void QueueCeiling()
    {
        World->Traces.QueueTrace(FScriptedTraces::Blocked(Ceiling, {0, 0, 100, 0}, {0, 0, -1, 0}, 0.5f));
    }
    ATestActor* Ceiling = nullptr;
};

TEST_F(KVTSlides, TheTrailingStepSlowsBelowFifteenThousandSquaredUnits)
{
    // The leash point is 100 units toward the view, the trailing point
    // SlideOffset units the way the pawn came: both on the -X axis.
    Cam->LeashRadius = 100.0f;
    Cam->LeashDrop = 5.0f;
    Cam->SlideTrailSpeed = 300.0f;
    struct FCase
    {
        float SlideOffset;
        float ExpectedX; // 0.1 s at 200 (two thirds) or 300 units a second
    };
    const FCase Cases[] = {{200.0f, -120.0f}, {300.0f, -130.0f}, {100.0f, -100.0f}};
    for (const FCase& C : Cases)
    {
        Cam->SlideOffset = C.SlideOffset;
        Cam->TrackedPawnLocation = {-500, 0, 0, 0};
        SetView({-300, 0, 40, 0}, {0, 0, 0});
        QueueCeiling();
        RunNative(&KPC::execPlaceCeilingSlide, "ObjectConst KCPawn");
        ExpectView({C.ExpectedX, 0, -5, 0}, "trailing");
        EXPECT_EQ(Cam->TrackedPawnLocation, Pawn->Location);
        EXPECT_EQ(Cam->TrackedPawnMove.X, 500.0f);
    }
}

TEST_F(KVTSlides, TheCeilingSlideActsOnlyUnderACeilingAndForAMovedPawn)
{
    Cam->LeashRadius = 100.0f;
    Cam->SlideTrailSpeed = 300.0f;
    // A resting pawn leaves the view where it is.
    SetView({-300, 20, 40, 0}, {0, 0, 0});
    QueueCeiling();
    RunNative(&KPC::execPlaceCeilingSlide, "ObjectConst KCPawn");
    ExpectView({-300, 20, 40, 0}, "resting");

    // No ceiling, or no pawn: nothing at all.
    Cam->TrackedPawnLocation = {-500, 0, 0, 0};
    RunNative(&KPC::execPlaceCeilingSlide, "ObjectConst KCPawn");
    ExpectView({-300, 20, 40, 0}, "no ceiling");
    EXPECT_EQ(Cam->TrackedPawnLocation.X, -500.0f);
    Symbols["KCCeiling"] = Ceiling;
    QueueCeiling();
    RunNative(&KPC::execPlaceCeilingSlide, "ObjectConst KCCeiling");
    ExpectView({-300, 20, 40, 0}, "no pawn");
}

TEST_F(KVTSlides, TheWallSlideViewStandsOffTheWallBesideThePawn)
{
    // The wall's normal points -Y (kept from the last frame: no wall ahead).
    Cam->SurfaceStandOff = 100.0f;
    Cam->SlideOffset = 500.0f;
    struct FCase
    {
        const char* Name;
        float ChaseDistance;
        FVector Expected;
    };
    const FCase Cases[] = {
        // The view's offset along the wall is (-200, 0, 0); pushed 120 off.
        {"StandOff", 150.0f, {-200, -120, 0, 0}},
        // Closer than the chase distance: sqrt(300^2 - 200^2) off the wall.
        {"Chase", 300.0f, {-200, -std::sqrt(50000.0f), 0, 0}},
    };
    for (const FCase& C : Cases)
    {
        Cam->ChaseDistance = C.ChaseDistance;
        Cam->SurfaceNormal = {0, -1, 0, 0};
        Cam->TrackedPawnMove = kZeroVector;
        Cam->CamFlags = 0;
        SetView({-200, -50, 0, 0}, {0, 0, 0});
        RunNative(&KPC::execPlaceWallSlide, "ObjectConst KCPawn");
        ExpectView(C.Expected, C.Name);
        EXPECT_FALSE(Cam->CamFlags & KVTCAM_Cut) << C.Name;
    }

    // An orbit step holds the view until the pawn moves.
    Cam->CamFlags = KVTCAM_Orbiting;
    SetView({-200, -50, 0, 0}, {0, 0, 0});
    RunNative(&KPC::execPlaceWallSlide, "ObjectConst KCPawn");
    ExpectView({-200, -50, 0, 0}, "orbiting");
    Cam->TrackedPawnLocation = {0, 0, 10, 0};
    RunNative(&KPC::execPlaceWallSlide, "ObjectConst KCPawn");
    EXPECT_FALSE(Cam->CamFlags & KVTCAM_Orbiting);
}

TEST_F(KVTSlides, TheWallSlideJumpsOnASwingOfSixtyDegrees)
{
    // A non-pawn takes its own back as the wall's normal: +X for yaw 32768.
    ATestActor* Box = World->AddActor<ATestActor>("KCBox");
    Box->Rotation = {0, 32768, 0};
    Box->CollisionRadius = 0.0f;
    Symbols["KCBox"] = Box;
    Cam->SurfaceStandOff = 100.0f;
    Cam->SlideOffset = 1000.0f;
    Cam->TrackedPawnLocation = Box->Location;
    // From (-100, 100) the view goes to (100, 100): a 90 degree swing.
    SetView({-100, 100, 0, 0}, {0, 0, 0});
    RunNative(&KPC::execPlaceWallSlide, "ObjectConst KCBox");
    EXPECT_NEAR(Cam->SurfaceNormal.X, 1.0f, 1e-4f);
    ExpectView({100, 100, 0, 0}, "swung");
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Cut);
}

TEST_F(KVTSlides, TheSideViewStepsBesideTheTargetWhenTheWayIsClear)
{
    Cam->SurfaceNormal = {0, -1, 0, 0}; // along the wall: +X
    Cam->SlideOffset = 100.0f;
    Cam->LeashDrop = 10.0f;
    Cam->LeashRadius = 200.0f;
    Cam->SlideSideMoveSpeed = 100000.0f;
    SetView({-200, -100, 0, 0}, {0, 0, 0});
    // Behind the target by CollisionExtent, 100 to its +Y side, 10 down.
    const FVector G{-16, 100, -10, 0};
    const float R = std::sqrt(50000.0f) - 20.0f;
    const FVector Expected = G.NormalOrZero() * R;
    RunNative(&KPC::execPlaceSlideSide, "ObjectConst KCPawn");
    ExpectView(Expected, "clear");

    SetView({-200, -100, 0, 0}, {0, 0, 0});
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {-100, 0, 0, 0}, {1, 0, 0, 0}, 0.5f));
    RunNative(&KPC::execPlaceSlideSide, "ObjectConst KCPawn");
    ExpectView({-200, -100, 0, 0}, "blocked");
}

TEST_F(KVTSlides, TheSlideOrbitCirclesAtTheLeashAndTurnsToThePawn)
{
    ATestActor* Target = World->AddActor<ATestActor>("KCOrbitTarget");
    Target->Location = {0, 0, 50, 0};
    Symbols["KCOrbitTarget"] = Target;
    Pawn->Location = {0, 0, 0, 0};
    Cam->LeashRadius = 300.0f;
    Cam->SlideOrbitSpeed = 1000.0f;

    // Side 3 and a running transition change nothing.
    SetView({-300, 0, 80, 0}, {0, 0, 0});
    RunNative(&KPC::execPlaceSlideOrbit, "IntConst 3 ObjectConst KCOrbitTarget");
    Cam->CamFlags = KVTCAM_Blending;
    RunNative(&KPC::execPlaceSlideOrbit, "IntConst 0 ObjectConst KCOrbitTarget");
    EXPECT_EQ(Cam->CamFlags, u32(KVTCAM_Blending));
    ExpectView({-300, 0, 80, 0}, "unchanged");
    EXPECT_EQ(View->Rotation, (FRotator{0, 0, 0}));

    // Side 0 steps 100 units toward +Y and comes back out to the leash.
    Cam->CamFlags = 0;
    RunNative(&KPC::execPlaceSlideOrbit, "IntConst 0 ObjectConst KCOrbitTarget");
    const FVector Out = FVector{-300, 100, 0, 0}.NormalOrZero() * 300.0f;
    ExpectView({Out.X, Out.Y, 80, 0}, "side 0");
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Orbiting);
    EXPECT_EQ(View->Rotation, (Pawn->Location - View->Location).ToRotator());

    // A blocked way leaves the view but still turns it and marks the orbit.
    Cam->CamFlags = 0;
    SetView({-300, 0, 80, 0}, {0, 0, 0});
    World->Traces.QueueTrace(FScriptedTraces::Blocked(nullptr, {-290, 0, 80, 0}, {1, 0, 0, 0}, 0.1f));
    RunNative(&KPC::execPlaceSlideOrbit, "IntConst 1 ObjectConst KCOrbitTarget");
    ExpectView({-300, 0, 80, 0}, "blocked");
    EXPECT_TRUE(Cam->CamFlags & KVTCAM_Orbiting);
    EXPECT_EQ(View->Rotation, (Pawn->Location - View->Location).ToRotator());
}

TEST_F(KVTSlides, TheLimitedOrbitMovesOnlyWithinHalfTheConeBehindTheTarget)
{
    ATestActor* Target = World->AddActor<ATestActor>("KCConeTarget");
    Target->Location = {0, 0, 0, 0};
    Target->Rotation = {0, 0, 0}; // behind it is -X
    Symbols["KCConeTarget"] = Target;
    Cam->SlideOrbitMaxAngle = 90.0f;
    Cam->SlideOrbitSpeed = 10.0f; // about 0.19 degrees a frame at 300 units
    struct FCase
    {
        float Degrees; // the view's angle from directly behind, toward +Y
        const char* Operands;
        bool bMoves;
    };
    const FCase Cases[] = {
        {30.0f, "IntConst 0 ObjectConst KCConeTarget", true},
        {30.0f, "IntConst 1 ObjectConst KCConeTarget", true},
        {44.9f, "IntConst 0 ObjectConst KCConeTarget", false}, // outward past 45
        {44.9f, "IntConst 1 ObjectConst KCConeTarget", true},  // back inward
        {50.0f, "IntConst 1 ObjectConst KCConeTarget", false},
    };
    for (const FCase& C : Cases)
    {
        const float A = C.Degrees * 3.14159265f / 180.0f;
        const FVector Start{-300.0f * std::cos(A), 300.0f * std::sin(A), 0, 0};
        SetView(Start, {0, 0, 0});
        RunNative(&KPC::execPlaceSlideOrbitLimited, C.Operands);
        EXPECT_EQ(!(View->Location == Start), C.bMoves) << C.Degrees << " " << C.Operands;
        // The present distance is kept.
        EXPECT_NEAR(View->Location.Size(), 300.0f, 0.05f);
    }
}

} // namespace
