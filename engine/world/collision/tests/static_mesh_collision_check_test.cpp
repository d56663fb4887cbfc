#include "engine/world/collision/static_mesh_collision_check.h"

#include "core/tests/support/object_fixture.h"
#include "engine/mesh/tests/support/static_mesh_fixture.h"
#include "engine/world/collision/trace_hit.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

FVector ReciprocalOf(const FVector& D)
{
    return {1.0f / D.X, 1.0f / D.Y, 1.0f / D.Z, 0.0f};
}

class StaticMeshCollisionCheck : public ObjectSystemTest
{
protected:
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("SMCCTests", 1)); }

    // The tree walk from the root with a fresh cache generation.
    bool Sweep(UStaticMesh* Mesh, FTraceHit& Hit, const FVector& Start, const FVector& End,
               const FVector& Extent)
    {
        AdvanceCollisionVertexCache();
        const FVector D = End - Start;
        return StaticMeshLineCheckNode(Hit, End, Start, D, ReciprocalOf(D), Extent, GIdentityMatrix, Mesh,
                                       COLLISION_NODE_REF);
    }
    bool Touches(UStaticMesh* Mesh, const FVector& Location, const FVector& Extent, FTraceHit& Hit)
    {
        AdvanceCollisionVertexCache();
        return PointCylinderVsTriangle(Hit, Location, Extent, GIdentityMatrix, Mesh, 0);
    }
    // A horizontal right triangle at z = 0 with legs of 100 along +X and +Y.
    UStaticMesh* Floor(const char* Name)
    {
        return MakeFlatMesh(Outer(), Name, {V(0, 0, 0), V(100, 0, 0), V(0, 100, 0)}, {{0, 1, 2, 0}});
    }
};

TEST_F(StaticMeshCollisionCheck, ZeroExtentIsASegmentAgainstTheTriangle)
{
    // A tilted triangle: z = 0.3 x + 0.2 y over the right triangle of legs 100.
    UStaticMesh* Mesh =
        MakeFlatMesh(Outer(), "Tilted", {V(0, 0, 0), V(100, 0, 30), V(0, 100, 20)}, {{0, 1, 2, 0}});
    const FVector Zero = V(0, 0, 0);
    FTraceHit Hit;
    ASSERT_TRUE(Sweep(Mesh, Hit, V(20, 20, 40), V(20, 20, -60), Zero));
    EXPECT_NEAR(Hit.Time, 0.3f, 1e-5f); // crosses at z = 10
    const FVector N = V(-0.3f, -0.2f, 1).NormalOrZero();
    EXPECT_NEAR(Hit.Normal.Dot(N), 1.0f, 1e-5f);
    EXPECT_EQ(Hit.Item, 0);
    EXPECT_EQ(Hit.Material, FakeMaterial(0));

    // Through the triangle's box but beyond the hypotenuse: no hit.
    FTraceHit Miss;
    EXPECT_FALSE(Sweep(Mesh, Miss, V(80, 80, 60), V(80, 80, -60), Zero));
    EXPECT_EQ(Miss.Time, 1.0f);
}

TEST_F(StaticMeshCollisionCheck, CylinderReachAlongThePlane)
{
    UStaticMesh* Mesh = Floor("ReachFloor");
    const FVector Extent = V(10, 10, 20);
    // Parallel to the plane and farther than the half height: no hit.
    FTraceHit Hit;
    EXPECT_FALSE(Sweep(Mesh, Hit, V(-50, 20, 30), V(150, 20, 30), Extent));
    // Starting within reach of the face: time 0.
    FTraceHit Touch;
    ASSERT_TRUE(Sweep(Mesh, Touch, V(20, 20, 10), V(20, 20, -50), Extent));
    EXPECT_EQ(Touch.Time, 0.0f);
    // From above: the cylinder's base meets the face 20 short of the centre.
    FTraceHit Fall;
    ASSERT_TRUE(Sweep(Mesh, Fall, V(20, 20, 120), V(20, 20, -80), Extent));
    EXPECT_FLOAT_EQ(Fall.Time, 0.5f);
    EXPECT_EQ(Fall.Normal, V(0, 0, 1));
}

TEST_F(StaticMeshCollisionCheck, NearestFaceOfAllChildrenWins)
{
    UStaticMesh* Cube = MakeCubeMesh(Outer(), "NearCube");
    const FVector Small = V(1, 1, 1);
    // Along +X the -X face (node 1, first child) is nearer than the +X face.
    FTraceHit Forward;
    ASSERT_TRUE(Sweep(Cube, Forward, V(-100, 10, 20), V(100, 10, 20), Small));
    EXPECT_FLOAT_EQ(Forward.Time, 0.245f);
    EXPECT_EQ(Forward.Normal, V(-1, 0, 0));
    EXPECT_TRUE(Forward.Item == 4 || Forward.Item == 5) << Forward.Item;
    // Along -X the later child holds the nearer face and replaces the hit.
    FTraceHit Back;
    ASSERT_TRUE(Sweep(Cube, Back, V(100, 10, 20), V(-100, 10, 20), Small));
    EXPECT_FLOAT_EQ(Back.Time, 0.245f);
    EXPECT_TRUE(Back.Item == 6 || Back.Item == 7) << Back.Item;
    EXPECT_EQ(Back.Material, FakeMaterial(1));
    // A swept cylinder stops when its side meets the face.
    FTraceHit Swept;
    ASSERT_TRUE(Sweep(Cube, Swept, V(-100, 10, 20), V(100, 10, 20), V(10, 10, 10)));
    EXPECT_FLOAT_EQ(Swept.Time, 0.2f);
    // A hit no nearer than the record's time does not replace it.
    FTraceHit Bounded;
    Bounded.Time = 0.245f;
    EXPECT_FALSE(Sweep(Cube, Bounded, V(-100, 10, 20), V(100, 10, 20), Small));
    EXPECT_EQ(Bounded.Item, -1);

    // Two coincident faces: the second, at the same time, keeps the first.
    UStaticMesh* Twice = MakeFlatMesh(Outer(), "Twice", {V(0, 0, 0), V(100, 0, 0), V(0, 100, 0)},
                                      {{0, 1, 2, 0}, {0, 1, 2, 0}});
    FTraceHit First;
    ASSERT_TRUE(Sweep(Twice, First, V(20, 20, 40), V(20, 20, -60), Small));
    EXPECT_EQ(First.Item, 0);
}

TEST_F(StaticMeshCollisionCheck, MaterialIndexPastTheTableNamesNoMaterial)
{
    UStaticMesh* Mesh =
        MakeFlatMesh(Outer(), "NoMat", {V(0, 0, 0), V(100, 0, 0), V(0, 100, 0)}, {{0, 1, 2, 9}});
    FTraceHit Hit;
    Hit.Material = FakeMaterial(3);
    ASSERT_TRUE(Sweep(Mesh, Hit, V(20, 20, 40), V(20, 20, -60), V(1, 1, 1)));
    EXPECT_EQ(Hit.Material, nullptr);
}

TEST_F(StaticMeshCollisionCheck, SelfReferenceEndsAtTheDepthBound)
{
    UStaticMesh* Mesh = Floor("Loop");
    Mesh->CollisionNodes.Array[0].Children.AddItem(COLLISION_NODE_REF);
    FTraceHit Hit;
    EXPECT_TRUE(Sweep(Mesh, Hit, V(20, 20, 40), V(20, 20, -60), V(1, 1, 1)));
    FTraceHit Touch;
    AdvanceCollisionVertexCache();
    EXPECT_FALSE(StaticMeshTreePointCheck(Touch, V(500, 500, 500), V(1, 1, 1), GIdentityMatrix, Mesh,
                                          Mesh->CollisionNodes.Array[0]));
}

TEST_F(StaticMeshCollisionCheck, NearlyVerticalEdgeGivesNoEdgeAxes)
{
    // A triangle in the XZ plane whose first edge leans by S: the cylinder
    // stands beside that edge, inside the box and within the first corner's
    // radius; only the edge's own axis can separate it.
    auto Leaning = [&](const char* Name, float S)
    {
        const float C = std::sqrt(1.0f - S * S);
        return MakeFlatMesh(Outer(), Name, {V(0, 0, 0), V(100 * S, 0, 100 * C), V(100, 0, 0)},
                            {{0, 1, 2, 0}});
    };
    const FVector Extent = V(10, 10, 10);
    FTraceHit Hit;
    EXPECT_TRUE(Touches(Leaning("Upright", std::sqrt(0.0009f)), V(-9.9f, 0, 50), Extent, Hit));
    EXPECT_FALSE(Touches(Leaning("Leaning", std::sqrt(0.0011f)), V(-9.9f, 0, 50), Extent, Hit));
}

TEST_F(StaticMeshCollisionCheck, PointTestBoundaries)
{
    UStaticMesh* Mesh = Floor("PointFloor");
    const FVector Extent = V(10, 10, 20);
    const struct
    {
        FVector Location;
        bool bTouch;
    } Cases[] = {
        {V(-10, 20, 0), true},      // on the grown box's boundary
        {V(-10.01f, 20, 0), false}, // just outside it
        {V(20, 20, 20), false},     // plane distance equal to the reach
        {V(20, 20, 19.99f), true},  // just within
        {V(20, 20, -19.99f), true}, // below
        {V(90, 90, 0), false},      // beyond the hypotenuse
    };
    for (const auto& Case : Cases)
    {
        FTraceHit Hit;
        EXPECT_EQ(Touches(Mesh, Case.Location, Extent, Hit), Case.bTouch)
            << Case.Location.X << " " << Case.Location.Z;
    }
    FTraceHit Hit;
    ASSERT_TRUE(Touches(Mesh, V(20, 20, 5), Extent, Hit));
    EXPECT_EQ(Hit.Location, V(20, 20, 20)); // pushed out along the normal
    EXPECT_EQ(Hit.Normal, V(0, 0, 1));
    EXPECT_EQ(Hit.Material, FakeMaterial(0));
    EXPECT_EQ(Hit.Time, 1.0f);
    EXPECT_EQ(Hit.Item, -1);
}

TEST_F(StaticMeshCollisionCheck, VertexCacheKeepsAGenerationAndFlushesAtTheLast)
{
    UStaticMesh* Mesh = Floor("CacheFloor");
    FMatrix Shift = GIdentityMatrix;
    Shift.M[3][0] = 1000.0f;
    AdvanceCollisionVertexCache();
    EXPECT_EQ(CachedCollisionVertex(Mesh, 1, Shift), V(1100, 0, 0));
    Mesh->CollisionVertices.Array[1].X = 200.0f;
    EXPECT_EQ(CachedCollisionVertex(Mesh, 1, Shift), V(1100, 0, 0)) << "the same generation reuses the entry";
    AdvanceCollisionVertexCache();
    EXPECT_EQ(CachedCollisionVertex(Mesh, 1, Shift), V(1200, 0, 0));

    // Keys survive a new generation (they merely stop matching) until the
    // generation has reached 0x3ffc.
    GCollisionVertexCache[300].Key = 0x1234;
    AdvanceCollisionVertexCache();
    EXPECT_EQ(GCollisionVertexCache[300].Key, 0x1234u);
    while (GCollisionCacheGeneration < COLLISION_LAST_GENERATION)
        AdvanceCollisionVertexCache();
    EXPECT_EQ(GCollisionVertexCache[300].Key, 0x1234u);
    AdvanceCollisionVertexCache();
    EXPECT_EQ(GCollisionVertexCache[300].Key, 0u);
    EXPECT_EQ(GCollisionCacheGeneration, 1);
}

TEST_F(StaticMeshCollisionCheck, BoxSweepUsesTheCornerOnTheStartsSide)
{
    FBox Box;
    Box.Min = V(0, 0, 0);
    Box.Max = V(100, 100, 100);
    Box.IsValid = 1;
    // Moving diagonally toward the (0, 0) edge: the diagonal axis enters last.
    const FVector Start = V(-50, -50, 50), Dir = V(100, 100, 0);
    float Entry = 0.0f, Exit = 1.0f;
    FPlane Normal = {};
    ASSERT_TRUE(
        SweepCylinderVsBox(Box, Start, Dir, V(10, 10, 10), Entry, Exit, Normal, Start - V(50, 50, 50)));
    // The faces alone would let it in at 0.4; the edge holds it off until
    // its axis is 10 from the edge: (70.71 - 10) / 141.42.
    EXPECT_NEAR(Entry, 0.4293f, 1e-4f);
    EXPECT_NEAR(Normal.X, -0.7071f, 1e-4f);
    EXPECT_NEAR(Normal.Y, -0.7071f, 1e-4f);
    EXPECT_EQ(Exit, 1.0f);
}

} // namespace
