// Pawn walking: the floor snap band, walkable normals, backing off steep
// slopes, sliding on walkable ones, ledges, stepping over low walls, and the
// velocity update's braking and speed cap.
#include "engine/world/tests/support/pawn_fixture.h"

#include "engine/render/tests/support/model_fixture.h"
#include "engine/world/tests/support/bsp_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class PawnWalking : public PawnFixture
{
protected:
    const char* Prefix() const override { return "PWk"; }
    void Walk(float DeltaTime = 0.05f) { Pawn->StartNewPhysics(DeltaTime, 0); }
    // A unit normal with the given Z, tilted toward -X.
    static FVector Tilted(float Z) { return V(-std::sqrt(1.0f - Z * Z), 0, Z); }
};

TEST_F(PawnWalking, OnItsBaseThePawnSettlesBetweenOnePointNineAndTwoPointFourAboveTheFloor)
{
    ACollisionActor* Floor = Plane(V(0, 0), V(0, 0, 1));
    struct FCase
    {
        float Gap, AfterOne, AfterTwo;
    };
    // 1.0 lifts by 1.15; 2.0 stays; 3.0 goes down to the skin distance, then up.
    const FCase Cases[] = {{1.0f, 2.15f, 2.15f}, {2.0f, 2.0f, 2.0f}, {3.0f, 1.8f, 2.15f}};
    for (const FCase& C : Cases)
    {
        StandOn(Floor, 0, 0, C.Gap);
        Walk();
        EXPECT_NEAR(Pawn->Location.Z - 40.0f, C.AfterOne, 1e-3f) << C.Gap;
        Walk();
        EXPECT_NEAR(Pawn->Location.Z - 40.0f, C.AfterTwo, 1e-3f) << C.Gap;
        EXPECT_EQ(Pawn->Base, Floor);
        EXPECT_EQ(Pawn->FloorNormal, V(0, 0, 1));
        EXPECT_EQ(Pawn->Velocity, V(0, 0, 0));
    }
    // A floor that is not the base is always moved down to and becomes it.
    StandOn(Floor, 0, 0, 2.0f);
    Pawn->Base = nullptr;
    Walk();
    EXPECT_NEAR(Pawn->Location.Z - 40.0f, 1.8f, 1e-3f);
    EXPECT_EQ(Pawn->Base, Floor);
}

TEST_F(PawnWalking, ANormalZOfPointSixFiveIsWalkableAndJustBelowItIsNot)
{
    Volume->GroundFriction = 10.0f; // no sliding
    for (const float Z : {0.65f, 0.6499f})
    {
        ACollisionActor* Slope = Plane(V(0, 0, 0), Tilted(Z));
        StandOn(Slope, 0, 0, 2.15f);
        const FVector Start = Pawn->Location;
        Controller->MoveTimer = 5.0f;
        Walk();
        if (Z >= 0.65f)
        {
            EXPECT_EQ(Pawn->Location, Start);
            EXPECT_EQ(Controller->MoveTimer, 5.0f);
        }
        else
        {
            // Stepped off the steep slope and found no floor: put back.
            EXPECT_EQ(Pawn->Location, Start);
            EXPECT_EQ(Controller->MoveTimer, -1.0f);
        }
        EXPECT_EQ(Pawn->PhysicsMode, PHYS_Walking);
        Level->CollisionStructure->RemoveActor(Slope);
    }
}

TEST_F(PawnWalking, WalkingIntoASteepSlopeBacksTheRestOfTheStepLiftDownAlongIt)
{
    ACollisionActor* Slope = Plane(V(0, 0, 0), Tilted(0.5f));
    StandOn(Slope, 0, 0, 10.0f);
    Pawn->PawnFlags |= PAWN_LedgeFall; // falls where it ends, so the move stays
    Pawn->SpeedFactor = 1e-5f;         // a tiny step into the slope
    Pawn->Acceleration = V(1000, 0, 0);
    const FVector Start = Pawn->Location;
    Walk();
    const FVector Moved = Pawn->Location - Start;
    EXPECT_NEAR(Moved.Size(), 30.31f, 0.01f);
    EXPECT_LT(Moved.X, 0.0f);
    EXPECT_LT(Moved.Z, 0.0f);
    EXPECT_NEAR(Moved.Dot(Tilted(0.5f)), 0.0f, 1e-3f); // along the slope
    EXPECT_EQ(Pawn->PhysicsMode, PHYS_Falling);
}

TEST_F(PawnWalking, AWalkableSlopeSlidesOnlyWhenItsFrictionIsLow)
{
    const FVector N = Tilted(0.9f);
    ACollisionActor* Slope = Plane(V(0, 0, 0), N);
    for (const float Friction : {8.0f, 2.0f})
    {
        Volume->GroundFriction = Friction;
        StandOn(Slope, 0, 0, 2.15f);
        const FVector Start = Pawn->Location;
        Walk(0.05f);
        FVector Expected = V(0, 0, 0);
        if (Friction < 3.3f / 0.9f)
        {
            const FVector S = V(0, 0, -1000.0f * 0.05f * 0.05f / 4.0f);
            Expected = S - N * S.Dot(N);
        }
        const FVector Moved = Pawn->Location - Start;
        EXPECT_NEAR(Moved.X, Expected.X, 1e-4f) << Friction;
        EXPECT_NEAR(Moved.Z, Expected.Z, 1e-4f) << Friction;
    }
}

TEST_F(PawnWalking, AtALedgeThePawnStopsOrFallsByItsFlags)
{
    // A floor whose edge is the plane x = 0.
    ACollisionActor* Floor = Wall(V(-500, 0, -50), V(500, 500, 50));
    struct FCase
    {
        u32 Flags;
        bool bMayFall, bFalls;
    };
    const FCase Cases[] = {
        {0, false, false},
        {PAWN_LedgeFall, true, true},
        {PAWN_LedgeFall | PAWN_SlowWalk, true, false},
    };
    for (const FCase& C : Cases)
    {
        Recorded.clear();
        Pawn->SetPhysics(PHYS_Walking, nullptr, V(0, 0, 1), 1);
        Pawn->PawnFlags = C.Flags;
        Pawn->Location = V(15, 0, 42.15f);
        Pawn->Base = Floor;
        Pawn->Velocity = V(400, 0, 0);
        Pawn->Acceleration = V(1000, 0, 0);
        Controller->MoveTimer = 5.0f;
        Walk();
        EXPECT_EQ(Count(Controller, "MayFall"), C.bMayFall ? 1 : 0) << C.Flags;
        if (C.bFalls)
        {
            EXPECT_EQ(Pawn->PhysicsMode, PHYS_Falling);
            EXPECT_EQ(Count(Pawn, "Falling"), 1);
            EXPECT_GT(Pawn->Location.X, 30.0f);
            EXPECT_EQ(Pawn->Velocity.Z, 0.0f);
        }
        else
        {
            EXPECT_EQ(Pawn->PhysicsMode, PHYS_Walking);
            EXPECT_EQ(Pawn->Location, V(15, 0, 42.15f));
            EXPECT_EQ(Pawn->Velocity, V(0, 0, 0));
            EXPECT_EQ(Pawn->Acceleration, V(0, 0, 0));
            EXPECT_EQ(Controller->MoveTimer, -1.0f);
        }
    }
}

TEST_F(PawnWalking, TheStepUpMoveClimbsALowWallWhenTheWayAtStepHeightIsClear)
{
    Plane(V(0, 0, 0), V(0, 0, 1));
    ACollisionActor* Step = Wall(V(70, 0, 10), V(10, 50, 10)); // 20 units high, from x = 60
    Step->RuntimeFlags |= RF_WorldGeometry;                    // what the step-over line check tests
    Pawn->Location = V(30, 0, 42.15f);
    Pawn->Velocity = V(400, 0, 0);
    Pawn->Acceleration = V(1000, 0, 0);
    Walk();
    EXPECT_NEAR(Pawn->Location.Z, 20.0f + 40.0f + 1.8f, 1e-3f);
    EXPECT_GT(Pawn->Location.X, 40.0f);
    EXPECT_EQ(Pawn->Base, Step);
    // The wall was reported on the way (no filter stopped it).
    EXPECT_EQ(Controller->Adjustments.size(), 1u);
    EXPECT_EQ(Count(Pawn, "HitWall"), 1);
}

// A room's wall in the level's own model, as the sample disc's start room
// has it (the solid beyond y = 512, from below the floor to above the
// ceiling): walked into at an angle, at the console's frame rate or at the
// host's faster ones, from a run or from a standstill against it, the pawn
// slides along the wall every frame; walked into head on it stops there.
TEST_F(PawnWalking, WalkingIntoALevelWallAtAnAngleSlidesAlongIt)
{
    UModel* Model = new (Package(), Named("RoomWall")) UModel;
    AddBspSurface(*Model, {0, 0, 1, 0});
    AddSolidBox(*Model, V(-1100, 512, -64), V(100, 640, 448));
    Level->Model = Model;
    Info->CollisionFlags |= CF_BlockActors;
    Plane(V(0, 0, 0), V(0, 0, 1));
    struct FCase
    {
        float Degrees;       // the heading's angle with the wall
        float FrameRate;     // steps a second
        float Gap;           // the start's distance from the wall, at a run
        float MinAlongSpeed; // units a second along the wall over the last half second
    };
    const FCase Cases[] = {
        {30.0f, 60.0f, 30.0f, 250.0f},  {30.0f, 60.0f, 0.0f, 200.0f},   {30.0f, 200.0f, 30.0f, 250.0f},
        {30.0f, 200.0f, 0.0f, 200.0f},  {60.0f, 200.0f, 30.0f, 100.0f}, {60.0f, 30.0f, 30.0f, 100.0f},
        {10.0f, 200.0f, 30.0f, 200.0f}, {10.0f, 60.0f, 0.0f, 200.0f},   {90.0f, 60.0f, 30.0f, 0.0f},
    };
    for (const FCase& C : Cases)
    {
        const std::string Name = std::to_string(s32(C.Degrees)) + " degrees at " +
                                 std::to_string(s32(C.FrameRate)) + " Hz from " + std::to_string(s32(C.Gap));
        const float A = C.Degrees * 3.14159265f / 180.0f;
        const FVector Heading = V(std::cos(A), std::sin(A), 0);
        const float Step = 1.0f / C.FrameRate;
        // On the floor, Gap units from the wall: walking at full speed, or
        // standing against it.
        Pawn->Location = V(-512, 512 - 20 - std::max(C.Gap, 1.8f), 42.15f);
        Pawn->Velocity = C.Gap > 0.0f ? Heading * 400.0f : V(0, 0, 0);
        const s32 Frames = s32(C.FrameRate);
        std::vector<float> Xs;
        for (s32 Frame = 0; Frame < Frames; Frame++)
        {
            Pawn->Acceleration = Heading * 1000.0f;
            Walk(Step);
            Xs.push_back(Pawn->Location.X);
            ASSERT_LE(Pawn->Location.Y, 512.0f - 20.0f) << Name << ", frame " << Frame;
        }
        EXPECT_GT(Pawn->Location.Y, 512.0f - 20.0f - 2.5f) << Name << ": against the wall";
        const size_t Half = Xs.size() / 2;
        if (C.MinAlongSpeed > 0.0f)
        {
            for (size_t Frame = Half; Frame < Xs.size(); Frame++)
                ASSERT_GT(Xs[Frame], Xs[Frame - 1]) << Name << ", frame " << Frame;
            EXPECT_GT(Xs.back() - Xs[Half - 1], C.MinAlongSpeed * 0.5f) << Name;
        }
        else
            EXPECT_NEAR(Xs.back(), -512.0f, 0.01f) << Name;
    }
    Level->Model = nullptr;
}

TEST_F(PawnWalking, BrakingStopsSlowPawnsAndNeverRunsBackward)
{
    struct FCase
    {
        float Speed, Friction, DeltaTime, Expected;
    };
    const FCase Cases[] = {
        {8.0f, 0.0f, 0.05f, 0.0f},      // below 10: stops dead
        {1000.0f, 30.0f, 0.05f, 64.0f}, // the sub-step that points backward adds nothing
        {1000.0f, 20.0f, 0.05f, 0.0f},  // every sub-step backward: stops
        // Three sub-steps of 0.03 (x 0.88 each) and one of 0.01 (x 0.96), averaged.
        {1000.0f, 2.0f, 0.1f,
         1000.0f * (0.88f * 0.3f + 0.7744f * 0.3f + 0.681472f * 0.3f + 0.681472f * 0.96f * 0.1f)},
    };
    for (const FCase& C : Cases)
    {
        Pawn->Velocity = V(C.Speed, 0, 0);
        Pawn->Acceleration = V(0, 0, 0);
        Pawn->UpdateVelocity(V(0, 0, 0), 0, 1, C.DeltaTime, 5000.0f, C.Friction);
        EXPECT_NEAR(Pawn->Velocity.X, C.Expected, 1e-2f) << C.Speed << " " << C.Friction;
        EXPECT_GE(Pawn->Velocity.X, 0.0f);
    }
}

TEST_F(PawnWalking, TheSpeedCapFollowsSpeedFactorUnlessThePawnFlagIsSet)
{
    Pawn->SpeedFactor = 0.5f;
    for (const bool bFlag : {false, true})
    {
        Pawn->KindFlags = bFlag ? (Pawn->KindFlags | KF_PlayerKind) : (Pawn->KindFlags & ~u32(KF_PlayerKind));
        Pawn->Velocity = V(1000, 0, 0);
        Pawn->Acceleration = V(3000, 0, 0); // longer than AccelLimit: cut to it
        Pawn->UpdateVelocity(V(1, 0, 0), 0, 0, 0.05f, 400.0f, 0.0f);
        EXPECT_FLOAT_EQ(Pawn->Velocity.X, bFlag ? 400.0f : 200.0f);
        EXPECT_EQ(Pawn->Acceleration, V(1000, 0, 0));
    }
}

} // namespace
