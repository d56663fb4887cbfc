// Pawn falling and landing: the sub-steps and the eight-iteration limit, air
// steering and its limits, landing events and modes, and the push out of a
// static mesh the pawn is embedded in.
#include "engine/mesh/tests/support/static_mesh_fixture.h"
#include "engine/world/tests/support/pawn_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"

#include <gtest/gtest.h>

namespace
{

class PawnFalling : public PawnFixture
{
protected:
    const char* Prefix() const override { return "PFl"; }
    void SetUp() override
    {
        PawnFixture::SetUp();
        Pawn->PhysicsMode = PHYS_Falling;
        Pawn->Location = V(0, 0, 500);
    }
};

TEST_F(PawnFalling, SubStepsAreAtMostAFiftiethAndEightAreTheLimit)
{
    // The velocity gained shows the time the sub-steps covered: each sub-step
    // counts one iteration of the eight.
    struct FCase
    {
        s32 Iterations;
        float DeltaTime, TimeCovered;
    };
    const FCase Cases[] = {
        {4, 0.2f, 0.2f},                      // four of 0.05, the last remainder taken whole
        {7, 0.06f, 0.03f},                    // 0.03 and then 0.03: only the first fits
        {6, 0.06f, 0.06f}, {7, 0.04f, 0.04f}, // one
        {8, 0.2f, 0.0f},                      // none
    };
    for (const FCase& C : Cases)
    {
        Pawn->Location = V(0, 0, 500);
        Pawn->Velocity = V(0, 0, 0);
        Pawn->Acceleration = V(5, 0, 7);
        Pawn->AccelLimit = 0.0f;
        Pawn->StepFallingPhysics(C.Iterations, C.DeltaTime);
        EXPECT_NEAR(Pawn->Velocity.Z, -1000.0f * C.TimeCovered, 1e-2f) << C.Iterations << " " << C.DeltaTime;
        EXPECT_NEAR(Pawn->Location.Z, 500.0f - 500.0f * C.TimeCovered * C.TimeCovered, 1e-2f);
        EXPECT_EQ(Pawn->Acceleration, V(5, 0, 7)); // restored after the loop
    }
}

TEST_F(PawnFalling, AirSteeringIsTracedAndLimitedByItsShare)
{
    FScriptedTraces Traces;
    struct FCase
    {
        float Steering, Speed, ExpectedSpeed;
        size_t SteeringTraces;
    };
    const FCase Cases[] = {
        {0.05f, 20.0f, 20.0f + 50.0f * 0.05f, 0},          // no trace, limit 0.05 x AccelLimit
        {0.5f, 20.0f, 20.0f + 500.0f * 0.05f, 1},          // traced, limit 0.5 x AccelLimit
        {0.05f, 400.0f, 400.0f + 1.0f * 0.05f, 0},         // at WalkTopSpeed the limit is 1
        {0.5f, 400.0f, 400.0f, 1},                         // steering may not speed it up
        {0.5f, 0.0f, (500.0f + 10.0f / 0.05f) * 0.05f, 1}, // below 10 a boost toward 10
    };
    for (const FCase& C : Cases)
    {
        Traces.Traces.clear();
        Pawn->Location = V(0, 0, 500);
        Pawn->AirSteering = C.Steering;
        Pawn->Velocity = V(C.Speed, 0, 0);
        Pawn->Acceleration = V(1000, 0, 0);
        Pawn->StepFallingPhysics(0, 0.05f);
        EXPECT_NEAR(Pawn->Velocity.X, C.ExpectedSpeed, 1e-2f) << C.Steering << " " << C.Speed;
        size_t Steering = 0;
        for (const auto& Call : Traces.Traces)
            Steering += Call.TraceFlags == 0xC6u ? 1 : 0;
        EXPECT_EQ(Steering, C.SteeringTraces);
        EXPECT_EQ(Pawn->Acceleration, V(1000, 0, 0));
    }
}

TEST_F(PawnFalling, LandingRaisesItsEventsAndWalksOrStopsByHealth)
{
    ACollisionActor* Floor = Plane(V(0, 0, 0), V(0, 0, 1));
    struct FCase
    {
        bool bControllerTakesIt;
        s32 Health;
        s32 Landed;
        u8 Mode;
    };
    const FCase Cases[] = {
        {false, 100, 1, PHYS_Walking},
        {true, 100, 0, PHYS_Walking}, // NotifyLanded true: no Landed, walking all the same
        {false, 0, 1, PHYS_None},
    };
    for (const FCase& C : Cases)
    {
        Recorded.clear();
        Controller->Answers["NotifyLanded"] = C.bControllerTakesIt;
        Pawn->SetPhysics(PHYS_Falling, nullptr, V(0, 0, 1), 1);
        Pawn->Base = nullptr;
        Pawn->Health = C.Health;
        Pawn->Location = V(0, 0, 45);
        Pawn->Velocity = V(0, 0, -200);
        Pawn->AirSteering = 0.5f; // lets the acceleration through
        Pawn->Acceleration = V(300, 0, 0);
        Pawn->StartNewPhysics(0.05f, 0);
        EXPECT_EQ(Count(Controller, "NotifyLanded"), 1);
        EXPECT_EQ(Count(Pawn, "Landed"), C.Landed);
        EXPECT_EQ(Pawn->PhysicsMode, C.Mode);
        EXPECT_EQ(Pawn->FloorNormal, V(0, 0, 1));
        EXPECT_EQ(Pawn->Base, Floor);
        EXPECT_NEAR(Pawn->Location.Z, 41.8f, 0.4f); // on the floor
        if (C.Mode == PHYS_Walking)
        {
            EXPECT_EQ(Pawn->Acceleration, V(1, 0, 0));
        } // normalised on landing
        if (C.Mode == PHYS_None)
        {
            EXPECT_EQ(Pawn->Velocity, V(0, 0, 0));
        }
    }
}

TEST_F(PawnFalling, AnEmbeddedPawnLandsAndIsPushedOutOfTheMeshSurface)
{
    // A static-mesh surface the pawn already sits one unit deep in.
    ACollisionActor* Surface = Plane(V(0, 0, 0), V(0, 0, 1));
    PlaneOf(Surface)->Reported = MakeCubeMesh(Package(), "PFlCube");
    for (const bool bCarried : {true, false})
    {
        Pawn->SetPhysics(PHYS_Falling, nullptr, V(0, 0, 1), 1);
        Pawn->PawnFlags = bCarried ? u32(PAWN_CarriedWhenEmbedded) : 0u;
        Pawn->Location = V(0, 0, 39);
        Pawn->Velocity = V(0, 0, 0);
        Pawn->Acceleration = V(0, 0, 0);
        Pawn->StartNewPhysics(0.05f, 0);
        EXPECT_TRUE(Pawn->PawnFlags & PAWN_Embedded);
        EXPECT_EQ(Pawn->PhysicsMode, PHYS_Walking);
        // Out of the surface: along the normal, away from the mesh.
        EXPECT_EQ(Pawn->Location, V(0, 0, bCarried ? 40.0f : 39.0f)) << bCarried;
    }
}

TEST_F(PawnFalling, AFallOntoASteepSlopeSlidesAndOneOntoAWalkableSlopeLands)
{
    Pawn->Controller = nullptr; // HitWall straight to the pawn
    for (const float Z : {0.65f, 0.64f})
    {
        Recorded.clear();
        ACollisionActor* Slope = Plane(V(0, 0, 0), V(-std::sqrt(1.0f - Z * Z), 0, Z));
        Pawn->SetPhysics(PHYS_Falling, nullptr, V(0, 0, 1), 1);
        Pawn->Location = V(0, 0, 70);
        Pawn->Velocity = V(0, 0, -400);
        Pawn->StepFallingPhysics(0, 0.05f);
        EXPECT_EQ(Pawn->PhysicsMode, Z >= 0.65f ? PHYS_Walking : PHYS_Falling) << Z;
        EXPECT_EQ(Count(Pawn, "HitWall"), Z >= 0.65f ? 0 : 1) << Z;
        Level->CollisionStructure->RemoveActor(Slope);
    }
}

} // namespace
