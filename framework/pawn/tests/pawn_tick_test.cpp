// The framework pawn's full tick: suspension, the bookkeeping done before the
// ready test, the actor's tick road (parity, script Tick, timer, life span,
// physics, post-tick), the rotation eased toward DesiredRotation and the
// reduced-tick mark, and the distance-skip switch "-nozd" clears.
#include "framework/tests/support/epawn_fixture.h"

#include "engine/world/level.h"
#include "platform/psp/base/launcher_command_line.h"

#include <gtest/gtest.h>

namespace
{

// A pawn whose physics only notes its steps, so the tick's own work shows.
class APhysicsNotingEPawn : public AEventEPawn
{
    DECLARE_CLASS(APhysicsNotingEPawn, AEventEPawn, 0, Core)
public:
    APhysicsNotingEPawn() {}
    // The override doesn't call the base, so nothing here moves the pawn. Each entry is the delta
    // handed to one physics step, and an empty vector means the tick never got that far.
    void PerformPhysics(float DeltaTime) override { PhysicsSteps.push_back(DeltaTime); }
    std::vector<float> PhysicsSteps;
};

class PawnTick : public EPawnTest
{
protected:
    const char* Prefix() const override { return "PK"; }
    // SetUp's downcast to APhysicsNotingEPawn depends on this being the class that is spawned.
    UClass* PawnClass() const override { return APhysicsNotingEPawn::StaticClass(); }
    // A tick that runs to its end shows both names in Seen(). One that stops at the life span
    // shows "Tick" alone.
    std::vector<const char*> ExtraEvents() const override { return {"Tick", "SpecialTick"}; }
    void SetUp() override
    {
        EPawnTest::SetUp();
        // The static casts check nothing at run time and hold only as long as PawnClass() names
        // this class.
        Noting = static_cast<APhysicsNotingEPawn*>(static_cast<AEventEPawn*>(Pawn));
        Pawn->AttachFlags |= AF_Movable;
        World->Traces.bClearByDefault = true;
        for (FTickRow& Row : World->Level->TickRows)
            Row.Parity = 1;
        // With every row's parity at 1 and the pawn's own stamp cleared, a stamp found set after
        // Tick shows that the pawn passed the ready test.
        Pawn->RuntimeFlags &= ~u32(RF_TickStamp);
        // SetFrameTime overwrites this global, so TearDown has to put it back for the tests that
        // follow.
        SavedFrameDelta = GTickDeltaTime;
    }
    void TearDown() override
    {
        GTickDeltaTime = SavedFrameDelta;
        EPawnTest::TearDown();
    }
    // The single-player program animates and moves by the frame's time
    // (either tick mode's): here the tick's own.
    void SetFrameTime(float Seconds)
    {
        GTickDeltaTime = Seconds;
        World->Level->TickRows[2].AccumulatedTime = Seconds;
    }
    std::vector<std::string> Seen() const { return Pawn->EventNamesSeen(); }
    APhysicsNotingEPawn* Noting = nullptr;
    float SavedFrameDelta = 0.0f;
};

TEST_F(PawnTick, ASuspendedPawnTicksWithoutDoingAnything)
{
    Pawn->PawnFlags |= PAWN_TickSuspended | PAWN_SkipRotationSmoothing;
    // This flag and PAWN_SkipRotationSmoothing are the ones an ordinary tick clears, even when the
    // pawn isn't ready. Finding both still set shows that suspension is tested before the
    // bookkeeping.
    Pawn->EPawnTickFlags = EPAWNTICK_LeanUpdated;
    // A place other than zero is needed: PrevLocation staying zero then proves that it wasn't
    // copied.
    Pawn->Location = {5, 6, 7, 0};
    // A suspended tick answers 1, unlike the 0 of a pawn that isn't ready.
    EXPECT_EQ(Pawn->Tick(0.1f, 0), 1);
    EXPECT_EQ(Pawn->TickCount, 0);
    EXPECT_EQ(Pawn->EPawnTickFlags, EPAWNTICK_LeanUpdated);
    EXPECT_EQ(Pawn->PrevLocation, kZeroVector);
    EXPECT_NE(Pawn->PawnFlags & PAWN_SkipRotationSmoothing, 0u);
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(Pawn->MotionFlags & MF_SkipReducedTick, 0u);
}

TEST_F(PawnTick, APawnNotReadyStillCountsTheTickAndKeepsItsPlace)
{
    // The controller has not ticked in this pass yet.
    Pawn->Controller = World->AI;
    // The rows' parity is 1, so a clear stamp marks the controller as not yet ticked, and the pawn
    // has to wait for it.
    World->AI->RuntimeFlags &= ~u32(RF_TickStamp);
    Pawn->Location = {5, 6, 7, 0};
    Pawn->Rotation = {1, 2, 3};
    Pawn->EPawnTickFlags = EPAWNTICK_LeanUpdated;
    Pawn->PawnFlags |= PAWN_SkipRotationSmoothing;
    // Walking physics would leave an entry in PhysicsSteps if the tick went past the ready test.
    Pawn->PhysicsMode = PHYS_Walking;
    EXPECT_EQ(Pawn->Tick(0.1f, 0), 0);
    EXPECT_EQ(Pawn->TickCount, 1);
    // The previous place and rotation are copied before the ready test, so they are current even
    // though the tick answered 0.
    EXPECT_EQ(Pawn->PrevLocation, Pawn->Location);
    EXPECT_EQ(Pawn->PrevRotation, Pawn->Rotation);
    EXPECT_EQ(Pawn->EPawnTickFlags & EPAWNTICK_LeanUpdated, 0u);
    EXPECT_EQ(Pawn->PawnFlags & PAWN_SkipRotationSmoothing, 0u);
    // The pawn's own stamp stays clear too, since it hasn't ticked in this pass.
    EXPECT_EQ(Pawn->RuntimeFlags & RF_TickStamp, 0u);
    EXPECT_TRUE(Seen().empty());
    EXPECT_TRUE(Noting->PhysicsSteps.empty());
    EXPECT_EQ(Pawn->MotionFlags & MF_SkipReducedTick, 0u);
}

TEST_F(PawnTick, AReadyPawnRunsTheActorsTickRoadThenMarksTheReducedTick)
{
    // Falling gives the tick a physics step while keeping the rotation easing out, which needs
    // walking.
    Pawn->PhysicsMode = PHYS_Falling;
    Pawn->SpecialRateA = 2.0f;
    // The interval is longer than the 0.25 tick, so the timer only adds up and no timer event
    // joins the two expected ones.
    Pawn->TimerInterval = 0.5f;
    Pawn->TimerElapsed = 0.0f;
    Pawn->LifeRemaining = 5.0f;
    SetFrameTime(0.25f);
    EXPECT_EQ(Pawn->Tick(0.25f, 0), 1);
    EXPECT_NE(Pawn->RuntimeFlags & RF_TickStamp, 0u) << "the row's parity";
    ASSERT_EQ(Seen(), (std::vector<std::string>{"Tick", "SpecialTick"}));
    float Delta = 0.0f;
    // The event's parameter block starts with the delta. It is raw bytes, so the float is copied
    // out rather than read through a cast pointer.
    std::memcpy(&Delta, Pawn->Events[0].Parms, sizeof(Delta));
    EXPECT_FLOAT_EQ(Delta, 0.25f);
    EXPECT_FLOAT_EQ(Pawn->TimerElapsed, 0.25f);
    EXPECT_FLOAT_EQ(Pawn->LifeRemaining, 4.75f);
    EXPECT_EQ(Noting->PhysicsSteps, (std::vector<float>{0.25f}));
    // Rate 2 over 0.25 seconds gives 0.5.
    EXPECT_FLOAT_EQ(Pawn->SpecialTimer, 0.5f) << "the post-tick ran";
    EXPECT_NE(Pawn->MotionFlags & MF_SkipReducedTick, 0u);

    // Without physics nothing is stepped.
    Pawn->PhysicsMode = PHYS_None;
    EXPECT_EQ(Pawn->Tick(0.25f, 0), 1);
    EXPECT_EQ(Noting->PhysicsSteps.size(), 1u);
    EXPECT_EQ(Pawn->TickCount, 2);
}

TEST_F(PawnTick, APawnWhoseLifeRunsOutIsDestroyedAndTheTickStops)
{
    Pawn->PhysicsMode = PHYS_Falling;
    Pawn->SpecialRateA = 2.0f;
    // A life equal to the tick's delta is enough: 0.1 - 0.1 leaves 0, which already counts as run
    // out.
    Pawn->LifeRemaining = 0.1f;
    EXPECT_EQ(Pawn->Tick(0.1f, 0), 0);
    EXPECT_NE(Pawn->RuntimeFlags & RF_Deleted, 0u);
    EXPECT_TRUE(Noting->PhysicsSteps.empty());
    // The script Tick comes before the life span and so is still seen. Physics, SpecialTick and
    // the reduced-tick mark come after it and are skipped.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"Tick"})) << "no post-tick";
    EXPECT_EQ(Pawn->MotionFlags & MF_SkipReducedTick, 0u);
}

TEST_F(PawnTick, AWalkingPawnOnAFloorEasesItsRotationTowardTheDesiredOne)
{
    struct FCase
    {
        bool bSmooth;
        float FloorZ;
        u8 Physics;
        FRotator Desired;
        bool bEased;
    };
    const FRotator Start{0, 1000, 0};
    // The first two rows ease, and each later row breaks one condition. The floor limit lies
    // between 0.7 and 0.71. In the last row 1000 + 65536 has the same low 16 bits as 1000, so
    // there is no turn left to ease.
    const FCase Cases[] = {
        {true, 1.0f, PHYS_Walking, {0, 9000, 0}, true},
        {true, 0.71f, PHYS_Walking, {0, 9000, 0}, true},
        {true, 0.7f, PHYS_Walking, {0, 9000, 0}, false},         // too steep
        {true, 1.0f, PHYS_Falling, {0, 9000, 0}, false},         // not walking
        {false, 1.0f, PHYS_Walking, {0, 9000, 0}, false},        // no smoothing
        {true, 1.0f, PHYS_Walking, {0, 1000 + 65536, 0}, false}, // the same as 16-bit values
    };
    for (const FCase& Case : Cases)
    {
        // Set again for each row, because an eased row leaves the rotation changed.
        Pawn->Rotation = Start;
        Pawn->DesiredRotation = Case.Desired;
        Pawn->FloorNormal = {0, 0, Case.FloorZ, 0};
        Pawn->PhysicsMode = Case.Physics;
        if (Case.bSmooth)
            Pawn->RuntimeFlags |= RF_PawnSmoothRotation;
        else
            Pawn->RuntimeFlags &= ~u32(RF_PawnSmoothRotation);
        ASSERT_EQ(Pawn->Tick(0.1f, 0), 1);
        FRotator Expected = Start;
        if (Case.bEased) AActor::SlerpRotators(Expected, Start, Case.Desired, 0.85f);
        // The 0.85 is the share of the start rotation that is kept, so each tick covers the
        // remaining 15% of the way.
        EXPECT_EQ(Pawn->Rotation, Expected) << "floor " << Case.FloorZ << " physics " << int(Case.Physics);
    }
    // A step of 8000 eases by about 15% of it.
    Pawn->Rotation = Start;
    Pawn->DesiredRotation = {0, 9000, 0};
    Pawn->FloorNormal = {0, 0, 1, 0};
    Pawn->PhysicsMode = PHYS_Walking;
    Pawn->RuntimeFlags |= RF_PawnSmoothRotation;
    // The table takes its expectation from SlerpRotators itself, so this step checks a plain
    // number: 15% of 8000 is 1200, giving a yaw near 2200. The tolerance of 20 allows for
    // rounding.
    Pawn->Tick(0.1f, 0);
    EXPECT_NEAR(Pawn->Rotation.Yaw, 1000 + 1200, 20);
}

TEST_F(PawnTick, TheDistanceSkipIsOnUntilNozdClearsIt)
{
    EXPECT_EQ(GDistanceSkip, 1);
    // Addresses are compared, not values: a write through the launcher's pointer must land in the
    // very variable the reduced tick reads.
    EXPECT_EQ(GDistanceSkipSwitch, &GDistanceSkip) << "the launcher reaches the framework's switch";
}

} // namespace
