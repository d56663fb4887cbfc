// The framework pawn's placement probes: room along the facing (open space,
// a wall behind), along the nearest world axes (the yaw edges), and the four
// free directions on floor, at a ledge and at a step down.
#include "framework/tests/support/epawn_fixture.h"

#include <gtest/gtest.h>

namespace
{

class PawnProbes : public EPawnTest
{
protected:
    const char* Prefix() const override { return "PP"; }
    void SetUp() override
    {
        EPawnTest::SetUp();
        World->Traces.bClearByDefault = true;
        Pawn->Location = {0, 0, 100, 0};
        Pawn->Rotation = {0, 0, 0};
        Pawn->CollisionHeight = 50.0f;
        Pawn->CollisionRadius = 20.0f;
    }
    // The room probes' start: 7.5 units above the cylinder's bottom.
    FVector ProbeStart() const { return {0, 0, 57.5f, 0}; }
    static FScriptedTraces::FTraceAnswer Wall(const FVector& At)
    {
        return FScriptedTraces::Blocked(nullptr, At, {1, 0, 0, 0}, 0.5f);
    }
    bool Room(float Distance)
    {
        alignas(16) u8 Result[32] = {};
        const std::string Operands = "FloatConst " + std::to_string(Distance);
        EXPECT_TRUE(Call(Pawn, &AEPawn::execFindRoomAlongAxis, Operands.c_str(), Result).EndStepped);
        return *reinterpret_cast<u32*>(Result) != 0;
    }
};

TEST_F(PawnProbes, OpenSpaceHasNoRoomToFind)
{
    Pawn->Rotation = {10, 2000, 30};
    Pawn->PlacementTarget = {9, 9, 9, 0};
    Pawn->PlacementTargetRotation = {9, 9, 9};
    EXPECT_FALSE(Room(100.0f));
    EXPECT_EQ(Pawn->PlacementTarget, Pawn->Location);
    EXPECT_EQ(Pawn->PlacementStart, Pawn->Location);
    EXPECT_EQ(Pawn->PlacementTargetRotation, Pawn->Rotation);
    EXPECT_EQ(Pawn->PlacementStartRotation, Pawn->Rotation);
    ASSERT_EQ(World->Traces.Traces.size(), 2u);
    for (const auto& T : World->Traces.Traces)
    {
        EXPECT_EQ(T.TraceFlags, 1150u);
        EXPECT_EQ(T.Extent, kZeroVector);
        EXPECT_EQ(T.Source, Pawn);
    }
}

TEST_F(PawnProbes, AWallBehindMovesTheTargetForward)
{
    // Facing +x: the wall 60 units behind, 40 closer than the room asked for.
    World->Traces.OnSegment(ProbeStart(), {-100, 0, 57.5f, 0}, Wall({-60, 0, 57.5f, 0}));
    EXPECT_TRUE(Room(100.0f));
    EXPECT_EQ(Pawn->PlacementTarget, (FVector{40, 0, 100, 0}));
    EXPECT_EQ(Pawn->PlacementTargetRotation, Pawn->Rotation);
    ASSERT_EQ(World->Traces.Traces.size(), 4u);
    EXPECT_EQ(World->Traces.Traces[2].Start, (FVector{40, 0, 57.5f, 0}));
    EXPECT_EQ(World->Traces.Traces[3].End, (FVector{-60, 0, 57.5f, 0}));

    // The shifted pair blocked as well: axis 0 is the facing again and
    // fails the same way; axis 1 (the neighbour) is open.
    World->Traces.Traces.clear();
    World->Traces.OnSegment({40, 0, 57.5f, 0}, {140, 0, 57.5f, 0}, Wall({120, 0, 57.5f, 0}));
    EXPECT_TRUE(Room(100.0f));
    EXPECT_EQ(Pawn->PlacementTarget, Pawn->Location);
    EXPECT_EQ(Pawn->PlacementTargetRotation, (FRotator{0, 16384, 0}));
    EXPECT_EQ(World->Traces.Traces.size(), 2u + 1u + 2u + 1u + 2u) << "a blocked shifted trace ends its pair";
}

TEST_F(PawnProbes, BetweenTwoWallsTheNearestWorldAxisIsTaken)
{
    // Yaw 20000 faces nearest to +y (axis 1); the facing pair is blocked.
    Pawn->Rotation = {0, 20000, 0};
    World->Traces.QueueTrace(Wall({0, 0, 0, 0}));
    World->Traces.QueueTrace(Wall({0, 0, 0, 0}));
    EXPECT_TRUE(Room(100.0f));
    EXPECT_EQ(Pawn->PlacementTarget, Pawn->Location);
    EXPECT_EQ(Pawn->PlacementTargetRotation, (FRotator{0, 16384, 0}));
    ASSERT_EQ(World->Traces.Traces.size(), 4u);
    EXPECT_EQ(World->Traces.Traces[2].End, (FVector{0, 100, 57.5f, 0}));
    EXPECT_EQ(World->Traces.Traces[3].End, (FVector{0, -100, 57.5f, 0}));
}

TEST_F(PawnProbes, TheYawPicksTheNearestAxisAndItsNeighbour)
{
    // The facing and the nearest axis blocked: the other neighbour answers.
    struct FCase
    {
        s32 Yaw;
        FVector NearestEnd;
        s32 OtherYaw;
    };
    const FCase Cases[] = {
        {8192, {0, 100, 57.5f, 0}, 0},      // half-way counts toward the next axis
        {8191, {100, 0, 57.5f, 0}, 16384},  // just short of it
        {0, {100, 0, 57.5f, 0}, 16384},     // as 65536
        {-16384, {0, -100, 57.5f, 0}, 0},   // as 49152
        {-81920, {0, -100, 57.5f, 0}, 0},   // more than a turn below 0: as 49152
        {57344, {100, 0, 57.5f, 0}, 49152}, // 3.5 quarters: axis 4 is axis 0
    };
    for (const FCase& Case : Cases)
    {
        World->Traces.Traces.clear();
        Pawn->Rotation = {0, Case.Yaw, 0};
        for (int i = 0; i < 4; i++)
            World->Traces.QueueTrace(Wall({0, 0, 0, 0}));
        EXPECT_TRUE(Room(100.0f)) << Case.Yaw;
        ASSERT_EQ(World->Traces.Traces.size(), 6u) << Case.Yaw;
        EXPECT_EQ(World->Traces.Traces[2].End, Case.NearestEnd) << Case.Yaw;
        EXPECT_EQ(Pawn->PlacementTargetRotation.Yaw, Case.OtherYaw) << Case.Yaw;
    }
}

class PawnFreeDirections : public PawnProbes
{
protected:
    // Floor under every probe of the four directions, except those named.
    void FloorEverywhere(const std::vector<FVector>& Holes = {})
    {
        const FVector Axes[] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 1, 0, 0}};
        for (const FVector& D : Axes)
        {
            const FVector Near = Pawn->Location + D * 80.0f;
            const FVector Far = Pawn->Location + D * 120.0f;
            const std::pair<FVector, float> Probes[] = {{Far, 8.0f}, {Near, 24.0f}, {Far, 24.0f}};
            for (const auto& [From, Depth] : Probes)
            {
                bool bHole = false;
                for (const FVector& H : Holes)
                    bHole |= H == From - FVector{0, 0, Depth, 0};
                if (!bHole)
                    World->Traces.OnSegment(From, From - FVector{0, 0, Depth, 0},
                                            Wall(From - FVector{0, 0, Depth, 0}));
            }
        }
    }
};

TEST_F(PawnFreeDirections, OnFloorEveryDirectionIsFree)
{
    FloorEverywhere();
    EXPECT_EQ(Pawn->FindFreeDirections(), 15);
    EXPECT_EQ(World->Traces.Traces.size(), 1u + 4u * 4u) << "the floor probe and four sweeps a direction";
    const auto& Sweep = World->Traces.Traces[1];
    EXPECT_EQ(Sweep.TraceFlags, 119u);
    EXPECT_EQ(Sweep.Extent, (FVector{20, 20, 50, 0}));
    EXPECT_EQ(Sweep.End, (FVector{120, 0, 100, 0}));
    EXPECT_EQ(World->Traces.Traces[4].Extent, (FVector{10, 10, 50, 0})) << "the last probe is half as wide";
    EXPECT_EQ(Pawn->DesiredRotation, Pawn->Rotation);
}

TEST_F(PawnFreeDirections, ALedgeAStepDownOrAWallClearsTheirDirection)
{
    // Forward: the floor ends before 120 (the 8- and 24-unit probes there find nothing).
    // Backward: a step down of 8 to 24 units at 120 (only the 8-unit probe misses).
    // -y: floor ends before 80. +y: a wall.
    FloorEverywhere({{120, 0, 92, 0}, {120, 0, 76, 0}, {-120, 0, 92, 0}, {0, -80, 76, 0}});
    World->Traces.OnSegment(Pawn->Location, {0, 120, 100, 0}, Wall({0, 60, 100, 0}));
    EXPECT_EQ(Pawn->FindFreeDirections(), 0);

    World->Traces.ForgetSegments();
    World->Traces.Traces.clear();
    FloorEverywhere({{-120, 0, 92, 0}});
    EXPECT_EQ(Pawn->FindFreeDirections(), 1 | 4 | 8);
}

} // namespace
