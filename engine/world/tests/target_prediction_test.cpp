// Moving-target prediction: when there is no lead, the intercept within the
// largest angle, the clamp to that angle, and the player's distance damping.
#include "engine/world/tests/support/pawn_fixture.h"

#include "core/tests/support/capture_device.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class TargetLead : public PawnFixture
{
protected:
    const char* Prefix() const override { return "TLd"; }
    void SetUp() override
    {
        PawnFixture::SetUp();
        Pawn->Base = nullptr;
        SavedLog = GLogDevice;
        GLogDevice = &Log;
    }
    void TearDown() override
    {
        GLogDevice = SavedLog;
        PawnFixture::TearDown();
    }
    // The lead for a shot from the origin at the pawn standing at Where with Velocity.
    FVector Lead(const FVector& Where, const FVector& Velocity, float ShotSpeed, float MaxAngle = 15.0f)
    {
        Pawn->Location = Where;
        Pawn->Velocity = Velocity;
        return Controller->CompensateMovement(V(0, 0, 0), Pawn, ShotSpeed, MaxAngle);
    }
    static float Deg(float Degrees) { return Degrees * 3.14159265f / 180.0f; }

    FCaptureDevice Log;
    FOutputDevice* SavedLog = nullptr;
};

TEST_F(TargetLead, NearStillOrUnreachableTargetsGetNoLead)
{
    struct FCase
    {
        const char* What;
        FVector Where, Velocity;
        float ShotSpeed, MaxAngle;
    };
    const FCase Cases[] = {
        {"closer than 200", V(199, 0, 0), V(0, 100, 0), 1000.0f, 15.0f},
        {"standing still", V(1000, 0, 0), V(0.9f, -0.9f, 0.5f), 1000.0f, 15.0f},
        {"shot too slow to count", V(1000, 0, 0), V(0, 100, 0), 0.5f, 15.0f},
        {"no angle allowed", V(1000, 0, 0), V(0, 100, 0), 1000.0f, 0.005f},
        // Slower shot at a target running away: both roots negative.
        {"running away from a slow shot", V(1000, 0, 0), V(500, 0, 0), 100.0f, 15.0f},
    };
    for (const FCase& C : Cases)
        EXPECT_EQ(Lead(C.Where, C.Velocity, C.ShotSpeed, C.MaxAngle), V(0, 0, 0)) << C.What;
    EXPECT_TRUE(Log.Lines.empty());
    EXPECT_EQ(Controller->CompensateMovement(V(0, 0, 0), nullptr, 1000.0f, 15.0f), V(0, 0, 0));
}

TEST_F(TargetLead, AShotAsFastAsATargetCrossingTheLineLogsAWarningAndGivesNoLead)
{
    // A = 300² - 300² = 0 and B = 2 (1000, 0, 0)·(0, 300, 0) = 0.
    EXPECT_EQ(Lead(V(1000, 0, 0), V(0, 300, 0), 300.0f), V(0, 0, 0));
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_EQ(Log.Lines[0].Text, "WARNING: CompensateMovement could not compute future target position.");
    // Closing in at the shot's speed (A = 0, B < 0): t = -C / B.
    const FVector Closing = Lead(V(1000, 0, 0), V(-300, 0, 0), 300.0f);
    EXPECT_NEAR(Closing.X, -300.0f * (1000.0f * 1000.0f / (2.0f * 1000.0f * 300.0f)), 0.01f);
    EXPECT_EQ(Log.Lines.size(), 1u);
}

TEST_F(TargetLead, APredictionWithinTheAngleIsKeptAndOneBeyondIsClampedToIt)
{
    // A target crossing the line of sight at v with a shot of speed s is met
    // asin(v / s) off the line.
    const float Speed = 1000.0f;
    const FVector Kept = Lead(V(1000, 0, 0), V(0, Speed * std::sin(Deg(14.0f)), 0), Speed);
    EXPECT_NEAR(Kept.X, 0.0f, 1e-3f);
    EXPECT_NEAR(Kept.Y, 1000.0f * std::tan(Deg(14.0f)), 0.05f);

    const FVector Clamped = Lead(V(1000, 0, 0), V(0, Speed * std::sin(Deg(20.0f)), 0), Speed);
    EXPECT_NEAR(Clamped.X, 0.0f, 1e-3f);
    // On the target's path where it crosses the 15-degree plane, turned by
    // 15 / 360 x 65535 = 2730 units of the 65536-unit turn: a hair inside.
    EXPECT_NEAR(Clamped.Y, 1000.0f * std::tan(2730.0f * 2.0f * 3.14159265f / 65536.0f), 0.01f);
    EXPECT_LT(std::atan2(Clamped.Y, 1000.0f), Deg(15.0f));

    // A negative largest angle counts by its size; the base's velocity adds in.
    const FVector Negative = Lead(V(1000, 0, 0), V(0, Speed * std::sin(Deg(14.0f)), 0), Speed, -15.0f);
    EXPECT_NEAR(Negative.Y, Kept.Y, 1e-3f);
    ACollisionActor* Platform = Wall(V(0, 0, -500), V(10, 10, 10));
    Platform->Velocity = V(0, Speed * std::sin(Deg(14.0f)), 0);
    Pawn->Base = Platform;
    const FVector Carried = Lead(V(1000, 0, 0), V(0, 0, 0), Speed);
    EXPECT_NEAR(Carried.Y, Kept.Y, 1e-3f);
}

TEST_F(TargetLead, APlayerControllerDampsTheLeadByDistance)
{
    const float Speed = 1000.0f;
    const FVector Velocity = V(0, Speed * std::sin(Deg(10.0f)), 0);
    const FVector Full = Lead(V(1400, 0, 0), Velocity, Speed);
    Controller->ControllerFlags |= CTRL_Player;
    const FVector Far = Lead(V(1400, 0, 0), Velocity, Speed);
    EXPECT_NEAR(Far.Y, Full.Y / 2.0f, 1e-3f); // 1400 / 700 = 2
    const FVector FullNear = Lead(V(300, 0, 0), Velocity, Speed);
    EXPECT_NEAR(FullNear.Y, 300.0f * std::tan(Deg(10.0f)) / 0.8f, 0.02f); // clamped at 0.8
    const FVector VeryFar = Lead(V(3000, 0, 0), Velocity, Speed);
    EXPECT_NEAR(VeryFar.Y, 3000.0f * std::tan(Deg(10.0f)) / 2.2f, 0.1f); // clamped at 2.2
}

} // namespace
