// The AI controller's facing and move steps: turning on the spot or walking,
// the bent heading of an on-screen pawn, the facing without a direction and
// with FaceTravelDirectly, and the acceleration the steps hand the pawn.
#include "framework/ai/tests/support/steering_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using SteeringTest = AISteeringTest;

// The limit is exclusive in both directions: a turn of 80 or -80 units still walks, while 81 or
// -81 holds the pawn in place. Either way the turn itself starts, so the turn state is expected in
// all four cases.
TEST_F(SteeringTest, AStandingPawnTurnsOnTheSpotBeyond80UnitsAndWalksWithin)
{
    Goal->Location = {500, 0, 0, 0}; // straight ahead: yaw 0
    AI->MoveRequest = Goal;
    for (const s32 Turn : {81, 80, -81, -80})
    {
        // One pawn serves all four turns, so what a step leaves behind is wiped first. Otherwise
        // the skip flag set at 81 would still be there when 80 is checked.
        Pawn->Events.clear();
        Pawn->Velocity = kZeroVector;
        Pawn->Acceleration = kZeroVector;
        // The goal lies at yaw 0, so facing -Turn leaves exactly Turn units to go: facing -81
        // leaves +81.
        Pawn->Rotation = {0, -Turn, 0};
        Pawn->TurnFlags = 0;
        Pawn->EPawnFlags = 0;
        // Starts non-zero so that clearing shows: the turn on the spot zeroes it, the walking step
        // leaves it alone.
        AI->IdleTurnStateA = {1, 2, 3, 0};
        AI->MoveStepToActor();
        const bool bOnSpot = Turn > 80 || Turn < -80;
        EXPECT_EQ(Pawn->TurnRemaining, Turn);
        EXPECT_EQ(Pawn->TurnFlags & EPAWNTURN_InProgress, EPAWNTURN_InProgress);
        EXPECT_EQ((Pawn->EPawnFlags & EPAWN_SkipTickTurn) != 0, bOnSpot) << Turn;
        EXPECT_EQ(IsZero(Pawn->Acceleration), bOnSpot) << Turn;
        EXPECT_EQ(IsZero(AI->IdleTurnStateA), bOnSpot) << Turn;
        ASSERT_FALSE(Pawn->Events.empty());
        EXPECT_EQ(Pawn->Events.front().Name, "RotateTowardsRotator");
        if (bOnSpot)
            EXPECT_EQ(Pawn->EventNamesSeen(), std::vector<std::string>{"RotateTowardsRotator"});
        else
        {
            EXPECT_EQ(Pawn->Acceleration.X, 1000.0f);
            EXPECT_EQ(Pawn->PhysicsMode, PHYS_Walking);
            // Standing (speed below 20): the slow turn rate.
            EXPECT_EQ(LastRotateYawAndRate().second, 2000);
        }
    }
}

// The steps build on each other: flags, velocity and physics mode carry over from one call to the
// next, so their order matters.
TEST_F(SteeringTest, TheAccelerationIsForcedOrFollowsTheVelocityOrTheHeading)
{
    Goal->Location = {0, 500, 0, 0};
    AI->MoveRequest = Goal;
    // Already facing the goal, so no turn on the spot holds back the acceleration.
    Pawn->Rotation = {0, 16383, 0};
    Pawn->Velocity = {0, 50, 0, 0};
    Pawn->Answers["GetMoveSpeed"] = {4, {0, 0, 0x48, 0x43}}; // 200.0f
    AI->MoveStepToActor();
    EXPECT_NEAR(Pawn->Acceleration.Y, 1000.0f, 0.1f);
    EXPECT_EQ(Pawn->WalkTopSpeed, 200.0f);
    EXPECT_EQ(Pawn->PreviousVelocity, Pawn->Velocity);
    EXPECT_EQ(LastRotateYawAndRate().second, 600000); // moving at 20 or more
    AI->AIFlags |= AIF_AccelerateAlongVelocity;
    AI->MoveStepToActor();
    // The velocity's 50 is scaled by 1000 here, where the heading alone gave a fixed length of
    // 1000.
    EXPECT_EQ(Pawn->Acceleration, (FVector{0, 50000, 0, 0}));
    // A non-zero step-aside velocity wins although the along-velocity flag is still set, and it is
    // handed over unscaled.
    AI->StepAsideVelocity = {2400, 0, 0, 0};
    AI->MoveStepToActor();
    EXPECT_EQ(Pawn->Acceleration, AI->StepAsideVelocity);
    // Overshooting halves what the step set.
    AI->AIFlags = AIF_Overshooting;
    // Must be zero again, or it would replace the heading's acceleration, whose 1000 is what gets
    // halved to 500 below.
    AI->StepAsideVelocity = kZeroVector;
    AI->MoveStepToActor();
    EXPECT_EQ(Pawn->Velocity, (FVector{0, 25, 0, 0}));
    EXPECT_EQ(Pawn->WalkTopSpeed, 100.0f);
    EXPECT_NEAR(Pawn->Acceleration.Y, 500.0f, 0.1f);
    // A pawn that may not start moving keeps its physics mode.
    Pawn->PhysicsMode = PHYS_None;
    Pawn->EPawnFlags |= EPAWN_CannotStartMoving;
    AI->MoveStepToActor();
    EXPECT_EQ(Pawn->PhysicsMode, PHYS_None);
    // Nor does a held pawn.
    Pawn->EPawnFlags &= ~EPAWN_CannotStartMoving;
    Pawn->HoldFlags = EPAWNHOLD_Held;
    AI->MoveStepToActor();
    EXPECT_EQ(Pawn->PhysicsMode, PHYS_None);
}

TEST_F(SteeringTest, TheStepAlongADirectionAsksForMoveSpeed13AndPlaysNoBlend)
{
    Pawn->Velocity = {0, 0, 0, 0};
    AI->MoveStepAlong({0, -300, 0, 0});
    // -16384 units is more than 80 away from yaw 0: a turn on the spot.
    EXPECT_TRUE(IsZero(Pawn->Acceleration));
    Pawn->Rotation = {0, -16384, 0};
    // Drops the turn the first call began, so the second call starts afresh, now facing the
    // direction.
    Pawn->TurnFlags = 0;
    Pawn->Events.clear();
    AI->MoveStepAlong({0, -300, 0, 0});
    // The direction's length of 300 has no effect on the size of the acceleration, which stays
    // 1000.
    EXPECT_NEAR(Pawn->Acceleration.Y, -1000.0f, 0.1f);
    std::vector<std::string> Names = Pawn->EventNamesSeen();
    EXPECT_EQ(std::count(Names.begin(), Names.end(), "PlayBlend"), 0);
    for (const auto& Event : Pawn->Events)
        if (Event.Name == "GetMoveSpeed")
        {
            EXPECT_EQ(Event.Parms[0], 13);
        }
}

TEST_F(SteeringTest, TheHeadingBendsOnlyOnScreenFastAndFar)
{
    Pawn->TurnInPlaceThreshold = 0.0f;
    Pawn->Velocity = {100, 0, 0, 0}; // travel yaw 0
    const s32 TargetYaw = FVector{0, 1, 0, 0}.ToRotator().Yaw;
    struct FCase
    {
        // Factor is the expected turn speed before scaling by the pawn's speed. It is 600 from a
        // distance of 700 up and grows as the target gets nearer: at 100 it is 600 + 450 * 6/7,
        // about 986.
        float LastDrawn, Speed, Distance, Factor; // Factor 0: the heading snaps
    };
    const FCase Cases[] = {
        {10.0f, 100.0f, 700.0f, 600.0f},
        {10.0f, 100.0f, 1400.0f, 600.0f},
        {10.0f, 100.0f, 100.0f, 600.0f + 450.0f * 6.0f / 7.0f},
        {9.75f, 100.0f, 700.0f, 0.0f}, // drawn 0.25 s ago: off screen
        {10.0f, 74.0f, 700.0f, 0.0f},
        {10.0f, 100.0f, 99.0f, 0.0f},
    };
    for (const FCase& C : Cases)
    {
        Pawn->LastDrawnTime = C.LastDrawn;
        Pawn->Velocity = {C.Speed, 0, 0, 0};
        FRotator Out{1, 2, 3};
        AI->SmoothTurnHeading(Out, {0, C.Distance, 0, 0});
        // A bent heading is one limited step from the travel yaw 0 toward the target. With factor
        // 600 and speed 100 the step is 600 * 100 * 0.01 + 100 = 700 units.
        const s32 Expected =
            C.Factor == 0.0f ? TargetYaw
                             : AActor::StepAngleTowards(0, TargetYaw, C.Factor * C.Speed * 0.01f + 100.0f);
        EXPECT_EQ(Out.Yaw, Expected) << C.Distance << " " << C.Speed;
        EXPECT_EQ(Out.Pitch, 0);
    }
    // A bent heading that would run into something snaps after all.
    Pawn->LastDrawnTime = 10.0f;
    Pawn->Velocity = {100, 0, 0, 0};
    // Speed, distance and draw time match the first bending case above, so the blocked trace alone
    // causes the snap.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Goal, {50, 50, 0, 0}, {-1, 0, 0, 0}, 0.5f));
    FRotator Out;
    AI->SmoothTurnHeading(Out, {0, 700, 0, 0});
    EXPECT_EQ(Out.Yaw, TargetYaw);
    ASSERT_FALSE(World->Traces.Traces.empty());
    EXPECT_EQ(World->Traces.Traces.back().TraceFlags, 0x477u);
    // The probe has the pawn's own size, so a gap too narrow for the pawn counts as blocked.
    EXPECT_EQ(World->Traces.Traces.back().Extent, Pawn->CylinderExtent());
}

// Covers three ways to choose the facing: the caller's rotation when the direction is zero, the
// travel direction at once, and a rate-limited step toward it.
TEST_F(SteeringTest, TheFacingWithoutADirectionIsTheCallersAndFaceTravelFollowsAtOnce)
{
    AI->TickRotation = {5, 6, 7};
    FRotator Wanted{100, 2000, 300};
    AI->UpdateFacing(Wanted, kZeroVector, 1);
    EXPECT_NE(AI->AIFlags & AIF_FrameAction, 0u);
    EXPECT_EQ(AI->TickRotation, (FRotator{100, 2000, 300}));
    EXPECT_EQ(Wanted, (FRotator{100, 2000, 300}));

    AI->AIFlags = AIF_FaceTravelDirectly;
    FRotator Passed{1, 1, 1};
    AI->UpdateFacing(Passed, {0, 10, 0, 0}, 1);
    EXPECT_EQ(AI->TickRotation, (FVector{0, 10, 0, 0}.ToRotator()));
    // Direct facing writes TickRotation and leaves the caller's rotation as it was, unlike the
    // stepped facing below, which updates both.
    EXPECT_EQ(Passed, (FRotator{1, 1, 1}));

    // Otherwise the facing steps toward the travel at TurnRate.
    AI->AIFlags = 0;
    AI->TickRotation = {0, 0, 0};
    AI->TurnRate = 10000.0f; // 100 units in the frame's 0.01 s
    FRotator Out{0, 0, 0};
    AI->UpdateFacing(Out, {0, 10, 0, 0}, 0);
    EXPECT_EQ(Out.Yaw, 100);
    EXPECT_EQ(AI->TickRotation.Yaw, 100);
}

TEST_F(SteeringTest, ALargeTurnSnapsToTheTravelByMoveKind)
{
    struct FCase
    {
        u8 Kind;
        s32 Yaw;
        bool bSnaps;
    };
    // The pairs sit on either side of each kind's limit, and the upper value already snaps: 15471
    // for kind 1, 16381 for kind 4, 15835 for kind 6. Kind 5 does not snap even at 30000.
    const FCase Cases[] = {{1, 15470, false}, {1, 15471, true}, {4, 16380, false}, {4, 16381, true},
                           {6, 15834, false}, {6, 15835, true}, {5, 30000, false}};
    for (const FCase& C : Cases)
    {
        FRotator Facing{0, C.Yaw, 0};
        EXPECT_EQ(AI->SnapLargeTurn(Facing, FRotator{0, 0, 0}, C.Kind), C.bSnaps)
            << int(C.Kind) << " " << C.Yaw;
        EXPECT_EQ(Facing.Yaw, C.bSnaps ? 0 : C.Yaw);
    }
    FRotator Facing{0, 30000, 0};
    // A focus point that is not zero suppresses the snap, although 30000 is far beyond kind 1's
    // limit.
    AI->FocusPoint = {1, 0, 0, 0};
    EXPECT_FALSE(AI->SnapLargeTurn(Facing, FRotator{0, 0, 0}, 1));
    // This flag overrides the focus point, which is still set, and the facing takes the travel yaw
    // of 7.
    Pawn->EPawnFlags |= EPAWN_AlertTenApplied;
    EXPECT_TRUE(AI->SnapLargeTurn(Facing, FRotator{0, 7, 0}, 0));
    EXPECT_EQ(Facing.Yaw, 7);
}

} // namespace
