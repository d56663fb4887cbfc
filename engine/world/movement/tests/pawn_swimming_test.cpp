// Pawn swimming and direct-velocity movement: fluid friction without
// gravity, leaving the level, the exact velocity of a free move, the
// landing/wall split of the controller's notifications, the slide mode's
// ground snap, and the destination-move options that double as mode 10's.
#include "engine/world/tests/support/pawn_fixture.h"

#include "engine/actor/tests/support/native_call.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr u8 kSwimTestMode = 3;
constexpr u8 kDirectTestMode = 10;

class PawnSwimming : public PawnFixture
{
protected:
    const char* Prefix() const override { return "PSw"; }
    void Step(u8 Mode, float DeltaTime)
    {
        Pawn->PhysicsMode = Mode;
        Pawn->StartNewPhysics(DeltaTime, 0);
    }
    // A unit normal with the given Z, tilted toward -X.
    static FVector Tilted(float Z) { return V(-std::sqrt(1.0f - Z * Z), 0, Z); }
};

TEST_F(PawnSwimming, ASwimmerIsSlowedByHalfTheFluidFrictionAndFeelsNoGravity)
{
    Pawn->Location = V(0, 0, 500);
    Volume->FluidFriction = 4.0f;
    Pawn->Velocity = V(100, 0, 0);
    Pawn->Acceleration = V(0, 0, 0);
    Step(kSwimTestMode, 0.1f);
    // Friction 2 twice over 0.1 s: 100 x 0.8 x 0.8; friction 4 would give 36.
    EXPECT_NEAR(Pawn->Velocity.X, 64.0f, 1e-3f);
    EXPECT_NEAR(Pawn->Location.X, 6.4f, 1e-4f);
    EXPECT_EQ(Pawn->Velocity.Z, 0.0f);
    EXPECT_EQ(Pawn->Location.Z, 500.0f);
    EXPECT_EQ(Pawn->FloorNormal, V(0, 0, 1));

    // With the step-over veto it brakes like a walker (ground friction, no fluid term).
    Pawn->PawnFlags |= PAWN_StepOverVeto;
    Volume->GroundFriction = 8.0f;
    Pawn->Velocity = V(100, 0, 0);
    Step(kSwimTestMode, 0.1f);
    EXPECT_LT(Pawn->Velocity.X, 64.0f);
    EXPECT_EQ(Pawn->Velocity.Z, 0.0f);
}

TEST_F(PawnSwimming, ASwimmerOutsideTheLevelIsDestroyedUnlessItsControllerKeepsIt)
{
    Pawn->Location = V(0, 0, 500);
    Pawn->ZoneNumber = 0;
    Pawn->Velocity = V(100, 0, 0);
    Controller->ControllerFlags |= CTRL_Player;
    Step(kSwimTestMode, 0.1f);
    EXPECT_FALSE(Pawn->IsBeingDeleted());
    EXPECT_EQ(Pawn->Location, V(0, 0, 500)) << "kept, but not moved";
    Controller->ControllerFlags &= ~u32(CTRL_Player);
    Step(kSwimTestMode, 0.1f);
    EXPECT_TRUE(Pawn->IsBeingDeleted());
}

TEST_F(PawnSwimming, SwimmingLevelIntoALowWallStepsOverIt)
{
    // World geometry whose top is 20 units above the pawn's feet.
    Wall(V(100, 0, -480), V(50, 500, 500))->RuntimeFlags |= RF_WorldGeometry;
    Pawn->Location = V(0, 0, 40);
    Volume->FluidFriction = 0.0f;
    Pawn->Velocity = V(300, 0, 0);
    Pawn->Acceleration = V(0, 0, 0);
    Step(kSwimTestMode, 0.2f);
    EXPECT_GT(Pawn->Location.X, 31.0f) << "on past the wall's face";
    EXPECT_GT(Pawn->Location.Z, 60.0f) << "up over the wall";
    EXPECT_NEAR(Pawn->Velocity.Z, 0.0f, 1e-3f) << "the climb is no velocity";
    EXPECT_EQ(Pawn->FloorNormal, V(-1, 0, 0));
}

TEST_F(PawnSwimming, SwimmingUpIntoACeilingSlidesAlongIt)
{
    Plane(V(0, 0, 100), V(0, 0, -1)); // solid above z = 100
    Pawn->Location = V(0, 0, 50);
    Volume->FluidFriction = 0.0f;
    Pawn->Velocity = V(100, 0, 300);
    Pawn->Acceleration = V(0, 0, 0);
    Step(kSwimTestMode, 0.1f);
    EXPECT_LT(Pawn->Location.Z, 60.0f);
    EXPECT_GT(Pawn->Location.X, 5.0f) << "the horizontal part slides on";
    EXPECT_EQ(Pawn->FloorNormal, V(0, 0, -1));
}

TEST_F(PawnSwimming, AFreeDirectMoveTakesTheControllersVelocityExactly)
{
    Pawn->Location = V(0, 0, 500);
    Pawn->Acceleration = V(100, -50, 20);
    Step(kDirectTestMode, 0.5f);
    EXPECT_EQ(Pawn->Velocity, Pawn->Acceleration);
    EXPECT_EQ(Pawn->Location, V(50, -25, 510));
    EXPECT_EQ(Pawn->FloorNormal, V(0, 0, 1));
    // Without acceleration it stops dead where it is.
    Pawn->Acceleration = V(0, 0, 0);
    Step(kDirectTestMode, 0.5f);
    EXPECT_EQ(Pawn->Velocity, V(0, 0, 0));
    EXPECT_EQ(Pawn->Location, V(50, -25, 510));
    EXPECT_TRUE(EventsOf(Controller).empty());
}

TEST_F(PawnSwimming, ADirectMoveTellsTheControllerItLandedAboveNormalZPointSevenOSeven)
{
    struct FCase
    {
        float NormalZ;
        const char* Event;
    };
    const FCase Cases[] = {{0.75f, "NotifyLanded"}, {0.707f, "NotifyHitWall"}};
    for (const FCase& C : Cases)
    {
        ACollisionActor* Surface = Plane(V(0, 0, 0), Tilted(C.NormalZ));
        StandOn(Surface, 0, 0, 5.0f);
        Pawn->Acceleration = Tilted(C.NormalZ) * -400.0f;
        const s32 Landed = Count(Controller, "NotifyLanded"), Walls = Count(Controller, "NotifyHitWall");
        Step(kDirectTestMode, 0.1f);
        EXPECT_EQ(Count(Controller, "NotifyLanded") - Landed, std::string(C.Event) == "NotifyLanded" ? 1 : 0)
            << C.NormalZ;
        EXPECT_EQ(Count(Controller, "NotifyHitWall") - Walls, std::string(C.Event) == "NotifyHitWall" ? 1 : 0)
            << C.NormalZ;
        EXPECT_NEAR(Pawn->FloorNormal.Z, C.NormalZ, 1e-6f);
        Level->CollisionStructure->RemoveActor(Surface);
    }
}

TEST_F(PawnSwimming, InSlideModeADirectMoveSnapsDownAtMostThirtyUnits)
{
    ACollisionActor* Floor = Plane(V(0, 0, 0), V(0, 0, 1));
    Controller->ControllerFlags |= CTRL_DestOptionA;
    Pawn->Acceleration = V(100, 0, 0);
    StandOn(Floor, 0, 0, 10.0f);
    Step(kDirectTestMode, 0.1f);
    EXPECT_NEAR(Pawn->Location.X, 10.0f, 1e-4f);
    EXPECT_LT(Pawn->Location.Z - 40.0f, 2.0f) << "pulled down onto the floor";
    EXPECT_GE(Pawn->Location.Z - 40.0f, 0.0f);
    EXPECT_TRUE(EventsOf(Controller).empty()) << "slide mode notifies nothing";

    StandOn(Floor, 0, 0, 40.0f); // deeper than the snap
    Step(kDirectTestMode, 0.1f);
    EXPECT_EQ(Pawn->Location.Z, 80.0f);
    EXPECT_EQ(Pawn->Velocity, V(100, 0, 0));
}

TEST_F(PawnSwimming, AMoveToPointRequestSwitchesADirectMoverIntoSlideMode)
{
    // Native 772's options are stored in the controller flags that mode 10
    // reads as its own options: the two uses are coupled on purpose.
    Plane(V(30, 0, 0), V(-1, 0, 0)); // a wall at x = 30
    Pawn->Location = V(0, 0, 500);
    Pawn->Acceleration = V(400, 0, 0);
    Step(kDirectTestMode, 0.1f);
    EXPECT_EQ(Count(Controller, "NotifyHitWall"), 1);

    Pawn->Location = V(0, 0, 500);
    Pawn->MoveDestination = V(5000, 0, 500);
    u8 Result[96] = {};
    FNativeCallHarness Harness([](const std::string&) -> UObject* { return nullptr; });
    const FNativeCallResult R =
        Harness.Call(Controller, static_cast<FNativeFunction>(&AController::execMovePawnToDestination),
                     "FloatConst 600.0 True False False False", Result);
    ASSERT_TRUE(R.Error.empty()) << R.Error;
    ASSERT_TRUE(Controller->ControllerFlags & CTRL_DestOptionA);
    Pawn->Acceleration = V(400, 0, 0);
    Step(kDirectTestMode, 0.1f);
    EXPECT_EQ(Count(Controller, "NotifyHitWall"), 1) << "slide mode: no further notification";
}

} // namespace
