#include "engine/actor/geometry.h"
#include "engine/render/model.h"

#include "core/tests/support/heap_fixture.h"
#include "core/tests/support/math_expect.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

namespace
{

FVector Reciprocal(const FVector& D)
{
    auto Inv = [](float X) { return X != 0 ? 1 / X : SignedFloatMax(X); };
    return {Inv(D.X), Inv(D.Y), Inv(D.Z), 0};
}

const FBox UnitBox = {V(-1, -1, -1), V(1, 1, 1), 1};

TEST(PointSegment, CasesOfTheSplit)
{
    EXPECT_FLOAT_EQ(PointDistanceToSegment(V(3, 4, 0), V(0, 0, 0), V(0, 0, 0)), 5.0f);
    EXPECT_FLOAT_EQ(PointDistanceToSegment(V(5, 2, 0), V(0, 0, 0), V(10, 0, 0)), 2.0f);
    EXPECT_FLOAT_EQ(PointDistanceToSegment(V(-3, 4, 0), V(0, 0, 0), V(10, 0, 0)), 5.0f);

    float T = -1;
    EXPECT_FLOAT_EQ(PointDistanceToSegmentParam(V(0, 0, 0), V(10, 0, 0), V(13, 4, 0), T), 5.0f);
    EXPECT_EQ(T, 1.0f);
    EXPECT_FLOAT_EQ(PointDistanceToSegmentParam(V(0, 0, 0), V(10, 0, 0), V(2.5f, 1, 0), T), 1.0f);
    EXPECT_FLOAT_EQ(T, 0.25f);
    EXPECT_FLOAT_EQ(PointDistanceToSegmentParam(V(1, 1, 1), V(1, 1, 1), V(1, 1, 3), T), 2.0f);
    EXPECT_EQ(T, 0.0f);

    // The end points are copied whole, the interior point gets a zero fourth word.
    FVector Closest;
    const FVector Start = {0, 0, 0, 7}, End = {10, 0, 0, 9};
    ClosestPointOnSegment(V(-1, 1, 0), Start, End, Closest);
    EXPECT_EQ(Closest.W, 7.0f);
    ClosestPointOnSegment(V(11, 1, 0), Start, End, Closest);
    EXPECT_EQ(Closest.W, 9.0f);
    EXPECT_FLOAT_EQ(ClosestPointOnSegment(V(4, 3, 0), Start, End, Closest), 3.0f);
    ExpectVectorNear(Closest, V(4, 0, 0), 1e-6f);
    EXPECT_EQ(Closest.W, 0.0f);
}

TEST(Planes, LineCrossingAndPlanePairs)
{
    ExpectVectorNear(LinePlaneIntersection(V(0, 0, -5), V(0, 0, 5), FPlane{0, 0, 1, 2}), V(0, 0, 2), 1e-6f);
    ExpectVectorNear(LinePlaneIntersectionByPoint(V(1, 1, -5), V(1, 1, 5), V(0, 0, 3), V(0, 0, 1)),
                     V(1, 1, 3), 1e-6f);

    FVector Point = V(9, 9, 9), Direction = V(9, 9, 9);
    EXPECT_FALSE(IntersectWithPlane(FPlane{0, 0, 1, 1}, FPlane{0, 0, 1, 5}, Point, Direction));
    ExpectVectorNear(Point, V(0, 0, 0), 0);
    ExpectVectorNear(Direction, V(0, 0, 0), 0);

    // x = 2 and y = 3 meet on the vertical line through (2, 3).
    ASSERT_TRUE(IntersectWithPlane(FPlane{1, 0, 0, 2}, FPlane{0, 1, 0, 3}, Point, Direction));
    ExpectVectorNear(Point, V(2, 3, 0), 1e-6f);
    ExpectVectorNear(Direction, V(0, 0, 1), 1e-6f);
}

TEST(RaySphere, EntryExitAndMisses)
{
    float Distance = -1;
    ASSERT_TRUE(RaySphereIntersection(V(0, 0, 0), V(0, 0, 3), V(0, 0, 0), 4.0f, Distance));
    EXPECT_FLOAT_EQ(Distance, 4.0f); // from the centre: the exit distance
    ASSERT_TRUE(RaySphereIntersection(V(-10, 0, 0), V(2, 0, 0), V(0, 0, 0), 4.0f, Distance));
    EXPECT_FLOAT_EQ(Distance, 6.0f);
    EXPECT_FALSE(RaySphereIntersection(V(10, 0, 0), V(1, 0, 0), V(0, 0, 0), 4.0f, Distance));  // behind
    EXPECT_FALSE(RaySphereIntersection(V(-10, 5, 0), V(1, 0, 0), V(0, 0, 0), 4.0f, Distance)); // missed
}

TEST(LineBox, InsideAwayAndTolerance)
{
    struct Case
    {
        const char* What;
        FVector Start;
        FVector Direction;
        bool Hit;
    };
    const Case Cases[] = {
        {"start inside, any direction", V(0.5f, 0, 0), V(0, 0, -1), true},
        {"start on a face counts as inside", V(1, 0, 0), V(1, 0, 0), true},
        {"outside, moving away", V(2, 0, 0), V(1, 0, 0), false},
        {"outside, parallel to the slab", V(2, 0, 0), V(0, 1, 0), false},
        {"straight through", V(-3, 0, 0), V(6, 0, 0), true},
        {"too short to reach", V(-3, 0, 0), V(1, 0, 0), false},
        // Entering the X slab, the line has drifted 0.05 or 0.2 past the Y face.
        {"hit point 0.05 outside a face", V(-3, 0.9f, 0), V(6, 0.45f, 0), true},
        {"hit point 0.2 outside a face", V(-3, 0.9f, 0), V(6, 0.9f, 0), false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(
            LineBoxIntersects(UnitBox, C.Start, C.Start + C.Direction, C.Direction, Reciprocal(C.Direction)),
            C.Hit)
            << C.What;
    EXPECT_TRUE(LineBoxIntersectsPreloaded(UnitBox, V(-3, 0.9f, 0), V(3, 1.35f, 0), V(6, 0.45f, 0),
                                           Reciprocal(V(6, 0.45f, 0))));
}

TEST(LineBox, ClippedOverlap)
{
    const FVector Centre = V(0, 0, 0), Extent = V(1, 1, 1);
    // Zero direction component with the start exactly on the slab boundary.
    EXPECT_TRUE(LineBoxOverlapClipped(Centre, Extent, V(-3, 1, 0), V(6, 0, 0), Reciprocal(V(6, 0, 0))));
    EXPECT_TRUE(LineBoxOverlapClipped(Centre, Extent, V(-3, 0, -1), V(6, 0, 0), Reciprocal(V(6, 0, 0))));
    EXPECT_FALSE(LineBoxOverlapClipped(Centre, Extent, V(-3, 1.01f, 0), V(6, 0, 0), Reciprocal(V(6, 0, 0))));
    // An interval shrunk to one point still overlaps: the segment ends on the face.
    EXPECT_TRUE(LineBoxOverlapClipped(Centre, Extent, V(-3, 0, 0), V(2, 0, 0), Reciprocal(V(2, 0, 0))));
    EXPECT_FALSE(
        LineBoxOverlapClipped(Centre, Extent, V(-3, 0, 0), V(1.5f, 0, 0), Reciprocal(V(1.5f, 0, 0))));
    // Diagonal past the corner: each slab alone is crossed, their intervals do not meet.
    EXPECT_FALSE(LineBoxOverlapClipped(Centre, Extent, V(-2, 0.5f, 0), V(2, 2, 0), Reciprocal(V(2, 2, 0))));
}

TEST(SegmentSegment, RegionsAndParallel)
{
    struct Case
    {
        const char* What;
        FVector A0, A1, B0, B1;
        float Distance;
    };
    const Case Cases[] = {
        {"crossing above each other", V(-1, 0, 0), V(1, 0, 0), V(0, -1, 2), V(0, 1, 2), 2.0f},
        {"closest at two ends", V(0, 0, 0), V(1, 0, 0), V(4, 4, 0), V(4, 8, 0), 5.0f},
        {"end against interior", V(-1, 0, 0), V(1, 0, 0), V(3, -1, 0), V(3, 1, 0), 2.0f},
        {"parallel, overlapping", V(0, 0, 0), V(4, 0, 0), V(2, 3, 0), V(6, 3, 0), 3.0f},
        {"parallel, apart", V(0, 0, 0), V(1, 0, 0), V(4, 4, 0), V(5, 4, 0), 5.0f},
        {"both points", V(0, 0, 0), V(0, 0, 0), V(0, 3, 4), V(0, 3, 4), 5.0f},
    };
    for (const Case& C : Cases)
        EXPECT_NEAR(SegmentSegmentDistance(C.A0, C.A1, C.B0, C.B1), C.Distance, 1e-5f) << C.What;
}

TEST(Capsule, PerpendicularAxesAndHits)
{
    FVector U, V2;
    for (const FVector& Dir : {V(0, 0, 1), V(1, 0, 0), V(0, 1, 0), V(0.6f, 0, 0.8f)})
    {
        MakePerpendicularAxes(Dir, U, V2);
        EXPECT_NEAR(U.Dot(Dir), 0, 1e-6f);
        EXPECT_NEAR(V2.Dot(Dir), 0, 1e-6f);
        EXPECT_NEAR(U.Dot(V2), 0, 1e-6f);
        EXPECT_NEAR(U.SizeSquared(), 1, 1e-6f);
    }

    // Capsule of radius 1 around the Z axis from 0 to 10.
    const FVector AxisStart = V(0, 0, 0), Axis = V(0, 0, 10);
    float T[2] = {-9, -9};
    EXPECT_EQ(LineCapsuleIntersections(V(5, 0, -20), V(0, 0, 1), AxisStart, Axis, T, 1.0f), 0);
    ASSERT_EQ(LineCapsuleIntersections(V(-5, 0, 5), V(1, 0, 0), AxisStart, Axis, T, 1.0f), 2);
    EXPECT_FLOAT_EQ(T[0], 4.0f);
    EXPECT_FLOAT_EQ(T[1], 6.0f);
    // A parameter along the caller's (unnormalised) direction.
    ASSERT_EQ(LineCapsuleIntersections(V(-5, 0, 5), V(2, 0, 0), AxisStart, Axis, T, 1.0f), 2);
    EXPECT_FLOAT_EQ(T[0], 2.0f);
    // Along the axis: through both caps.
    ASSERT_EQ(LineCapsuleIntersections(V(0, 0, -5), V(0, 0, 1), AxisStart, Axis, T, 1.0f), 2);
    EXPECT_FLOAT_EQ(T[0], 4.0f);
    EXPECT_FLOAT_EQ(T[1], 16.0f);
    // Slanted through the start cap only, below the wall.
    ASSERT_EQ(LineCapsuleIntersections(V(-5, 0, -0.5f), V(1, 0, 0), AxisStart, Axis, T, 1.0f), 2);
    EXPECT_NEAR(T[0], 5.0f - 0.8660254f, 1e-5f);

    float Hit = -1;
    EXPECT_TRUE(SegmentHitsCapsule(V(-5, 0, 5), V(5, 0, 5), AxisStart, Axis, Hit, 1.0f));
    EXPECT_FLOAT_EQ(Hit, 0.4f);
    EXPECT_FALSE(SegmentHitsCapsule(V(-5, 0, 5), V(-3, 0, 5), AxisStart, Axis, Hit, 1.0f));
    EXPECT_EQ(Hit, 2.0f);
}

class BspLeaves : public EngineHeapTest
{
protected:
    // A node splitting at x = W; children −1 use the leaf ids.
    static FModelNode Node(float W, s32 Back, s32 Front, s32 BackLeaf, s32 FrontLeaf)
    {
        FModelNode N{};
        N.Plane = {1, 0, 0, W};
        N.BackChild = Back;
        N.FrontChild = Front;
        N.BackLeaf = BackLeaf;
        N.FrontLeaf = FrontLeaf;
        return N;
    }
    TArray<FModelNode> Nodes;
    TArray<s32> Leaves;
};

TEST_F(BspLeaves, CollectsEachLeafOnceInTreeOrder)
{
    // Root at x = 0; behind it a node at x = −10 with leaves 1 and 2; in front
    // leaf 3. Leaf 2 is also the front leaf of a second node below.
    Nodes.AddItem(Node(0, 1, -1, -1, 3));
    Nodes.AddItem(Node(-10, -1, 2, 1, -1));
    Nodes.AddItem(Node(-5, -1, -1, 2, 2));
    BspCollectLeavesInBox(Nodes, 0, V(-4, 0, 0), V(8, 1, 1), Leaves);
    ASSERT_EQ(Leaves.Num(), 3);
    EXPECT_EQ(Leaves[0], 1);
    EXPECT_EQ(Leaves[1], 2);
    EXPECT_EQ(Leaves[2], 3);

    // A box wholly behind the root never reaches the front; −1 leaves are skipped.
    Leaves.Empty();
    Nodes[1].BackLeaf = -1;
    BspCollectLeavesInBox(Nodes, 0, V(-20, 0, 0), V(1, 1, 1), Leaves);
    EXPECT_EQ(Leaves.Num(), 0);
}

TEST_F(BspLeaves, BadIndicesStopTheWalk)
{
    // A child past the array and a cycle back to the root.
    Nodes.AddItem(Node(0, 7, 0, -1, -1));
    BspCollectLeavesInBox(Nodes, 0, V(0, 0, 0), V(1, 1, 1), Leaves);
    EXPECT_EQ(Leaves.Num(), 0);
    BspCollectLeavesInBox(Nodes, 5, V(0, 0, 0), V(1, 1, 1), Leaves);
    BspCollectLeavesInBox(Nodes, -3, V(0, 0, 0), V(1, 1, 1), Leaves);
    EXPECT_EQ(Leaves.Num(), 0);
}

TEST_F(BspLeaves, SubsetTest)
{
    TArray<s32> A, B;
    EXPECT_TRUE(IsSubsetOf(A, B));
    for (s32 V : {3, 1, 2})
        B.AddItem(V);
    A.AddItem(2);
    A.AddItem(3);
    EXPECT_TRUE(IsSubsetOf(A, B));
    A.AddItem(4);
    EXPECT_FALSE(IsSubsetOf(A, B));
}

} // namespace
