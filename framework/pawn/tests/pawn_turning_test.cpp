// The framework pawn's start test on moving bases, its lean, its turn about
// the up axis and its anchor and nearby navigation point searches.
#include "framework/tests/support/epawn_fixture.h"

#include "engine/render/model.h"
#include "engine/world/level.h"

#include <gtest/gtest.h>

namespace
{

// A zone actor with flags of its own, so that the reachability test can switch direct reach for
// zone 1 apart from World->Info in zone 0.
class AEZoneInfoForReach : public TNeutralActorSlots<AEZoneInfo>
{
    DECLARE_CLASS(AEZoneInfoForReach, AEZoneInfo, 0, Core)
public:
    AEZoneInfoForReach() {}
};

class PawnTurning : public EPawnTest
{
protected:
    const char* Prefix() const override { return "PT"; }
    void SetUp() override
    {
        EPawnTest::SetUp();
        SavedDelta = GTickDeltaTime;
        // A trace that no test scripts comes back clear, so a sweep succeeds unless a block was
        // queued for it.
        World->Traces.bClearByDefault = true;
        Pawn->AttachFlags |= AF_Movable;
    }
    void TearDown() override
    {
        GTickDeltaTime = SavedDelta;
        EPawnTest::TearDown();
    }
    float SavedDelta = 0.0f;
};

TEST_F(PawnTurning, APawnOnAMovingBaseCannotStartMoving)
{
    ATestActor* Platform = World->AddActor<ATestActor>("Platform");
    struct FCase
    {
        bool bOnBase;
        u32 BaseKind;
        FVector BaseVelocity;
        u32 PawnFlags;
        s32 Expected;
    };
    // A base holds the pawn back only when it has kind bit 0x2000 and also moves: a speed of 1 is
    // enough with the bit, while 5 without it is ignored. EPAWN_CannotStartMoving refuses alone,
    // on a base or off it.
    const FCase Cases[] = {
        {false, 0, {0, 0, 0, 0}, 0, 1},     {false, 0, {0, 0, 0, 0}, EPAWN_CannotStartMoving, 0},
        {true, 0x2000, {0, 0, 1, 0}, 0, 0}, {true, 0x2000, {0, 0, 0, 0}, 0, 1},
        {true, 0, {5, 0, 0, 0}, 0, 1},      {true, 0x2000, {0, 0, 0, 0}, EPAWN_CannotStartMoving, 0},
    };
    for (const FCase& Case : Cases)
    {
        Pawn->Base = Case.bOnBase ? Platform : nullptr;
        Platform->KindFlags = Case.BaseKind;
        Platform->Velocity = Case.BaseVelocity;
        Pawn->EPawnFlags = Case.PawnFlags;
        // The row's index is printed on failure, which works because Case is a reference into the
        // array and not a copy.
        EXPECT_EQ(Pawn->CanStartMoving(), Case.Expected) << &Case - Cases;
    }
    Pawn->Base = nullptr;
}

TEST_F(PawnTurning, TheLeanStepsTheRollAndEasesThePitch)
{
    GTickDeltaTime = 0.5f;
    // At 1000 units a second, the half-second frame allows a roll step of 500.
    Pawn->LeanRate = 1000.0f;
    Pawn->Rotation = {1000, 200, 0};
    alignas(16) u8 Result[32] = {};
    // This call goes through the script native with its operand as text. The second half of the
    // test calls UpdateLean directly.
    EXPECT_TRUE(Call(Pawn, &AEPawn::execLeanTowards, "IntConst 2000", Result).EndStepped);
    // Roll 0 steps 500 toward 2000; half of that is kept.
    EXPECT_EQ(Pawn->Rotation, (FRotator{950, 200, 250}));
    EXPECT_TRUE(Pawn->EPawnTickFlags & EPAWNTICK_LeanUpdated);

    // A roll past 32767 is the negative one.
    Pawn->Rotation = {0, 0, 65036};
    // 65036 is read as 65036 - 65536 = -500, so one step of 500 reaches 0. Taken as a large
    // positive roll it would step to 64536 instead, the long way round.
    Pawn->UpdateLean(0);
    EXPECT_EQ(Pawn->Rotation.Roll, -250) << "-500 stepped to 0, averaged with -500";
}

TEST_F(PawnTurning, TurningAboutTheUpAxisTurnsTheYaw)
{
    alignas(16) u8 Result[32] = {};
    Pawn->Rotation = {0, 1000, 0};
    EXPECT_TRUE(Call(Pawn, &AEPawn::execTurnAboutUpAxis, "IntConst 8192", Result).EndStepped);
    // The cast folds the yaw to a signed 16-bit value, so a result stored a whole turn away still
    // compares equal. The 2 units allow for rounding.
    EXPECT_NEAR(s16(Pawn->Rotation.Yaw), 1000 + 8192, 2);
    EXPECT_EQ(Pawn->Rotation.Pitch, 0);
    // Starts from the yaw the first call left, so the rounding of both turns together has to stay
    // within 2 units.
    Pawn->TurnAboutUpAxis(-8192);
    EXPECT_NEAR(s16(Pawn->Rotation.Yaw), 1000, 2);
}

TEST_F(PawnTurning, TheAnchorIsSearchedWithin1600UnitsAndKept)
{
    Pawn->Location = {0, 0, 0, 0};
    World->AddPatrolPoint("Edge", {1600, 0, 0, 0});
    alignas(16) u8 Result[32] = {};
    EXPECT_TRUE(Call(Pawn, &AEPawn::execFindAnchor, "", Result).EndStepped);
    EXPECT_EQ(*reinterpret_cast<ANavigationPoint**>(Result), nullptr);
    // No trace at all means the point was dropped by its distance, before any sight test.
    EXPECT_TRUE(World->Traces.Traces.empty()) << "exactly 1600 units is too far";
    EXPECT_EQ(Pawn->FindNavPointNear({0, 0, 0, 0}), nullptr);
    EXPECT_TRUE(World->Traces.Traces.empty());

    // Just inside: the sight test is asked about it.
    ANavigationPoint* Near = World->AddPatrolPoint("Near", {1599, 0, 0, 0});
    Pawn->FindAnchor();
    ASSERT_FALSE(World->Traces.Traces.empty());
    // The first trace ends at the nearer point, so the one at 1600 is still left out.
    EXPECT_EQ(World->Traces.Traces[0].End, Near->Location);

    // A kept anchor is answered without a search.
    Pawn->CurrentNavPoint = Near;
    // Cleared so that an empty list afterwards can only mean that no search ran.
    World->Traces.Traces.clear();
    EXPECT_EQ(Pawn->FindAnchor(), Near);
    EXPECT_TRUE(World->Traces.Traces.empty());
}

TEST_F(PawnTurning, InDirectReachZonesASweepDecidesReachability)
{
    // Zone 0 (x < 100) and zone 1 both allow direct reach, zone 2 does not.
    UModel* Model = World->Level->Model;
    Model->ZoneCount = 3;
    // The node parts the world in two: its back side is zone 0, its front side zone 1.
    Model->Nodes[0].BackZone = 0;
    Model->Nodes[0].FrontZone = 1;
    auto* Other = World->AddActor<AEZoneInfoForReach>("OtherZone");
    Model->Zones[0].ZoneActor = World->Info;
    Model->Zones[1].ZoneActor = Other;
    World->Info->ZoneFlags |= 0x1;
    Other->ZoneFlags |= 0x1;
    Pawn->Location = {0, 0, 0, 0};
    Pawn->ZoneNumber = 0;
    // Counts the direct sweeps by their trace flags, which keeps them apart from traces the walk
    // test may add.
    auto DirectSweeps = [&]
    {
        s32 N = 0;
        for (const auto& T : World->Traces.Traces)
            N += T.TraceFlags == 1143u;
        return N;
    };

    // The flags passed in come back with bit 0 added on success: 0x100 becomes 0x101, and 0
    // becomes 1 in the calls below.
    EXPECT_EQ(Pawn->CheckReachability({50, 0, 100, 0}, nullptr, 0x100, 0), 0x101) << "100 above: the sweep";
    ASSERT_EQ(DirectSweeps(), 1);
    EXPECT_EQ(World->Traces.Traces.back().Extent, (FVector{20, 20, 25, 0}));
    EXPECT_EQ(World->Traces.Traces.back().End, (FVector{50, 0, 100, 0}));
    EXPECT_EQ(Pawn->CheckReachability({150, 0, 0, 0}, nullptr, 0, 0), 1) << "into the other flagged zone";

    // Blocked: by the player it still counts, by anything else not.
    ATestActor* Player = World->AddActor<ATestActor>("Blocker");
    Player->KindFlags |= KF_PlayerKind;
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Player, {25, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f));
    EXPECT_EQ(Pawn->CheckReachability({50, 0, 0, 0}, nullptr, 0, 0), 1);
    Player->KindFlags &= ~u32(KF_PlayerKind);
    // The same actor blocks at the same point, and only its player flag is gone, so that flag
    // alone turns the answer from 1 to 0.
    World->Traces.QueueTrace(FScriptedTraces::Blocked(Player, {25, 0, 0, 0}, {-1, 0, 0, 0}, 0.5f));
    EXPECT_EQ(Pawn->CheckReachability({50, 0, 0, 0}, nullptr, 0, 0), 0);

    // 100.01 above, or a zone without the flag, or a zone number past the
    // model's table: the walk test instead.
    const s32 Before = DirectSweeps();
    // Just over the limit that the first call met exactly at 100.
    Pawn->CheckReachability({50, 0, 100.01f, 0}, nullptr, 0, 0);
    Other->ZoneFlags = 0;
    // The pawn's own zone still has the flag here, so it is the destination's zone that rules the
    // sweep out.
    Pawn->CheckReachability({150, 0, 0, 0}, nullptr, 0, 0);
    Pawn->ZoneNumber = 200;
    // The destination is back in flagged zone 0. Only the pawn's zone number, 200 against a count
    // of 3, prevents the sweep.
    Pawn->CheckReachability({50, 0, 0, 0}, nullptr, 0, 0);
    // Only the number of sweeps is compared. What the walk test answers in these three calls is
    // left open.
    EXPECT_EQ(DirectSweeps(), Before);
}

} // namespace
