// The framework pawn's turn animations by the remaining turn and the yaw
// speed, and its special timer after the tick.
#include "framework/tests/support/epawn_fixture.h"

#include "engine/world/level.h"

#include <gtest/gtest.h>

namespace
{

class PawnTurnAnims : public EPawnTest
{
protected:
    const char* Prefix() const override { return "PTA"; }
    void SetUp() override
    {
        EPawnTest::SetUp();
        SavedDelta = GTickDeltaTime;
        GTickDeltaTime = 0.1f;
        GiveSkeleton({"Root"});
        // Each lasts one second: 17 frames at 16 a second.
        for (const char* Name : {"Idle", "TurnLoop", "TurnMedPos", "TurnBigPos", "TurnMedNeg", "TurnBigNeg"})
            AddSequence(Name, 17, 16.0f);
        Pawn->AnimName(PANIM_TurnInPlace) = N("TurnLoop");
        Pawn->AnimName(PANIM_TurnMedPos) = N("TurnMedPos");
        Pawn->AnimName(PANIM_TurnBigPos) = N("TurnBigPos");
        Pawn->AnimName(PANIM_TurnMedNeg) = N("TurnMedNeg");
        Pawn->AnimName(PANIM_TurnBigNeg) = N("TurnBigNeg");
        Pawn->PhysicsMode = PHYS_Walking;
        // Channels 0 to 3 in use.
        Pawn->PlayAnim(3, N("Idle"), 1, 0, 0, 0, 1.0f, 0.0f);
    }
    void TearDown() override
    {
        GTickDeltaTime = SavedDelta;
        EPawnTest::TearDown();
    }
    // One call with TurnRemaining and the yaw moved by YawStep since the last.
    void TurnBy(s32 Remaining, s32 YawStep)
    {
        Skeletal()->SetChannelSequence(0, N("Idle"));
        for (s32 Channel : {2, 3})
            Skeletal()->SetChannelSequence(Channel, FName(NAME_None));
        Pawn->TurnRemaining = Remaining;
        Pawn->PrevYaw = 1000;
        Pawn->Rotation.Yaw = 1000 + YawStep;
        Pawn->UpdateTurnAnims();
    }
    std::string Channel(s32 C) { return *Skeletal()->GetChannelSequence(C); }
    float SavedDelta = 0.0f;
};

TEST_F(PawnTurnAnims, TheRemainingTurnChoosesTheAnimation)
{
    // 200 units in 0.1 s: 2000 a second.
    struct FCase
    {
        s32 Remaining;
        s32 YawStep;
        const char* Channel0;
        const char* Channel2;
        const char* Channel3;
    };
    const FCase Cases[] = {
        {5, 200, "Idle", "None", "None"},            // no turn
        {6, 200, "Idle", "None", "TurnLoop"},        // the loop toward increasing yaw
        {8191, 200, "Idle", "None", "TurnLoop"},     //
        {8192, 200, "TurnMedPos", "None", "None"},   // the medium turn, not the loop
        {-19999, 200, "TurnMedPos", "None", "None"}, //
        {20000, 200, "TurnBigPos", "None", "None"},  // the big turn
        {100, -200, "Idle", "TurnLoop", "None"},     // the loop toward decreasing yaw
        {8192, -200, "TurnMedNeg", "None", "None"},  //
        {20000, -200, "TurnBigNeg", "None", "None"}, //
        {100, 100, "Idle", "None", "None"},          // exactly 1000 a second is no turn
        {100, -100, "Idle", "None", "None"},         // nor -1000
    };
    for (const FCase& Case : Cases)
    {
        TurnBy(Case.Remaining, Case.YawStep);
        EXPECT_EQ(Channel(0), Case.Channel0) << Case.Remaining << " " << Case.YawStep;
        EXPECT_EQ(Channel(2), Case.Channel2) << Case.Remaining << " " << Case.YawStep;
        EXPECT_EQ(Channel(3), Case.Channel3) << Case.Remaining << " " << Case.YawStep;
        EXPECT_EQ(Pawn->PrevYaw, Pawn->Rotation.Yaw);
    }
}

TEST_F(PawnTurnAnims, TheLoopRunsAtTheYawSpeedAndBigTurnsAtTheControllersSpeed)
{
    TurnBy(100, 200);
    // 2000 units a second over a one-second loop.
    const FAnimChannel& Loop = Skeletal()->Channels[3];
    ASSERT_NE(Loop.NormRate, 0.0f);
    EXPECT_FLOAT_EQ(Loop.Rate / Loop.NormRate, 2000.0f / 16384.0f);
    EXPECT_GT(Skeletal()->GetChannelBlendAlpha(3), 0.0f);
    // No controller answers "GetTurnSpeed": the big turn plays at rate 0.
    TurnBy(20000, 200);
    EXPECT_EQ(Channel(0), "TurnBigPos");
    // Channel 0 already turning: not restarted.
    Skeletal()->SetChannelSequence(0, N("TurnMedPos"));
    Pawn->TurnRemaining = 20000;
    Pawn->PrevYaw = 0;
    Pawn->Rotation.Yaw = 200;
    Pawn->UpdateTurnAnims();
    EXPECT_EQ(Channel(0), "TurnMedPos");
}

TEST_F(PawnTurnAnims, NoTurnWhileMovingBusyOrInAFrameOfNoTime)
{
    Pawn->Velocity = {1, 0, 0, 0};
    TurnBy(100, 200);
    EXPECT_EQ(Channel(3), "None");
    Pawn->Velocity = kZeroVector;
    Pawn->PhysicsMode = PHYS_Falling;
    TurnBy(100, 200);
    EXPECT_EQ(Channel(3), "None");
    Pawn->PhysicsMode = PHYS_Walking;
    Pawn->EPawnFlags2 = EPAWN2_Busy;
    TurnBy(100, 200);
    EXPECT_EQ(Channel(3), "None");
    Pawn->EPawnFlags2 = 0;
    GTickDeltaTime = 0.0f;
    TurnBy(100, 200);
    EXPECT_EQ(Channel(3), "None") << "a frame of no time turns nothing";
    EXPECT_EQ(Pawn->PrevYaw, 1200);
}

TEST_F(PawnTurnAnims, TheSpecialTimerRunsOnTheSumOfItsRates)
{
    Pawn->SpecialTimer = 3.0f;
    Pawn->PostTick(0.5f);
    EXPECT_EQ(Pawn->SpecialTimer, 0.0f) << "rates adding to 0 reset it";
    Pawn->SpecialRateA = 1.0f;
    Pawn->SpecialRateB = 3.0f;
    Pawn->PostTick(0.5f);
    EXPECT_FLOAT_EQ(Pawn->SpecialTimer, 2.0f);
    Pawn->SpecialRateB = -5.0f;
    Pawn->PostTick(1.0f);
    EXPECT_FLOAT_EQ(Pawn->SpecialTimer, -2.0f);
}

} // namespace
