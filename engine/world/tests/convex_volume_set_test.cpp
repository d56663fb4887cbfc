// The renderer's convex volume sets and vertex sources: region tests, list
// ownership, the static, trail, pooled and inline sources and the dynamic
// vertex pool.
#include "engine/world/convex_volume_set.h"
#include "engine/world/vertex_sources.h"

#include "core/io/block_file.h"
#include "core/tests/support/heap_fixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// The box |x|, |y|, |z| <= Half around (CX, 0, 0) as six outward planes.
FFrustumPlanes Cube(float CX, float Half)
{
    FFrustumPlanes Set;
    const float Normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // A point is inside a plane when its dot product with the normal is at most the fourth
    // component, so moving the centre changes only the X pair. Cube(100, 5) gives 105 for +X and
    // -95 for -X, that is 95 <= x <= 105, while the other four stay at 5.
    for (s32 i = 0; i < 6; i++)
        Set.Planes[i] = {Normals[i][0], Normals[i][1], Normals[i][2], Half + Normals[i][0] * CX};
    Set.NumPlanes = 6;
    return Set;
}

// A cube centred on (X, 0, 0). Box(50, 1) spans x from 49 to 51.
FBox Box(float X, float Half)
{
    return FBox{{X - Half, -Half, -Half, 0}, {X + Half, Half, Half, 0}, 1};
}

TEST(ConvexVolumeSet, IncludedMinusExcluded)
{
    // On the X axis Big covers -10 to 10, Small sits inside it at -2 to 2, and Far stands apart at
    // 95 to 105. The checks below depend on this nesting and on the gap between Big and Far.
    FFrustumPlanes Big = Cube(0, 10), Small = Cube(0, 2), Far = Cube(100, 5);
    FConvexVolumeSet Set;
    // No included volume rejects everything.
    EXPECT_FALSE(Set.IntersectBox(Box(0, 1)));
    EXPECT_FALSE(Set.IntersectSphere(FSphere{0, 0, 0, 1}));

    // Two disjoint volumes are included so that, whichever the set asks first, one of the two hits
    // below has to get past a volume that rejects it.
    Set.Include(&Far);
    Set.Include(&Big);
    EXPECT_TRUE(Set.IntersectBox(Box(0, 1)));
    EXPECT_TRUE(Set.IntersectBox(Box(100, 1))) << "any included volume will do";
    EXPECT_FALSE(Set.IntersectBox(Box(50, 1)));
    // The centre is outside Big's face at x = 10, but the radius reaches back to x = 9.
    EXPECT_TRUE(Set.IntersectSphere(FSphere{11, 0, 0, 2})) << "partly inside";

    // An excluded volume rejects only what it holds entirely. Box(2, 1) spans x from 1 to 3 and
    // crosses Small's face at 2, so it still passes, and the sphere at 5 spans 4 to 6 and misses
    // Small altogether.
    Set.Exclude(&Small);
    EXPECT_FALSE(Set.IntersectBox(Box(0, 1))) << "wholly inside the excluded volume";
    EXPECT_FALSE(Set.IntersectSphere(FSphere{0, 0, 0, 1}));
    EXPECT_TRUE(Set.IntersectBox(Box(2, 1))) << "across the excluded volume's face";
    EXPECT_TRUE(Set.IntersectSphere(FSphere{5, 0, 0, 1}));

    // Boxes only ask the included volumes.
    FBoxCorners Solid;
    // Bit 0 picks X and bit 2 picks Z, while Y is bit 1 flipped by bit 2. Corners 0 to 3 therefore
    // have Y of -, -, +, + and corners 4 to 7 have +, +, -, -, which still gives eight distinct
    // corners.
    for (s32 i = 0; i < 8; i++)
        Solid.Corners[i] = {(i & 1) ? 0.5f : -0.5f, ((i >> 1) ^ (i >> 2)) & 1 ? 0.5f : -0.5f,
                            (i & 4) ? 0.5f : -0.5f, 0.0f};
    // The solid reaches only 0.5 from the origin and so lies wholly within Small. IntersectBox
    // would reject the same extent.
    EXPECT_TRUE(Set.IntersectSolid(Solid)) << "the excluded volume is not asked";
    // Moved to x from 49.5 to 50.5, the solid is in the gap between Big and Far.
    for (FVector& Corner : Solid.Corners)
        Corner.X += 50.0f;
    EXPECT_FALSE(Set.IntersectSolid(Solid));

    // The set owns its nodes: emptying frees both lists.
    Set.Empty();
    EXPECT_EQ(Set.IncludeList, nullptr);
    EXPECT_EQ(Set.ExcludeList, nullptr);
    EXPECT_FALSE(Set.IntersectBox(Box(0, 1)));
}

FWideVertex Wide(float X)
{
    return FWideVertex{{X, 0, 0, 0}, FColor{}, 0, 0};
}

TEST(VertexSources, StaticListsAndTheInlineBlock)
{
    FWideVertex Vertices[4] = {Wide(0), Wide(1), Wide(2), Wide(3)};
    FStaticVertexList List;
    List.Vertices = Vertices;
    List.Count = 4;
    // The key needs more than 32 bits, so cutting it to 32 bits anywhere on the way would fail the
    // check below.
    List.CacheKey = 0x1234567890ull;
    EXPECT_EQ(List.GetStride(), 32);
    EXPECT_EQ(List.GetSize(), 128);
    EXPECT_EQ(List.GetCacheId(), -1);
    EXPECT_EQ(List.GetCacheKey(), 0x1234567890ull);
    EXPECT_EQ(List.SourceQuery(), 1);
    FVertexComponent C[3];
    ASSERT_EQ(List.GetComponents(C), 3);
    EXPECT_EQ(C[0].Type, CT_Float3);
    EXPECT_EQ(C[1].Function, FVF_Diffuse);
    EXPECT_EQ(C[2].Type, CT_Float2);
    FWideVertex Copy[2];
    // First counts in source vertices and the copy starts at element 0 of the destination, so two
    // elements are enough room for vertices 1 and 2.
    List.CopyVertices(Copy, 1, 2);
    EXPECT_EQ(Copy[0].Position.X, 1.0f);
    EXPECT_EQ(Copy[1].Position.X, 2.0f);
    void* Pointer = nullptr;
    // The static list hands out an address inside the caller's own array, not a copy, so that
    // array has to outlive the use of the pointer.
    List.GetVertexPointer(&Pointer, 3);
    EXPECT_EQ(Pointer, &Vertices[3]);

    // The position comes last in this layout, so the fourth initializer is X: 1, 2 and 3 tell the
    // vertices apart.
    FCompactVertex Compact[3] = {{0, 0, 0, 1, 0, 0}, {0, 0, 0, 2, 0, 0}, {0, 0, 0, 3, 0, 0}};
    FStaticVertexList24 List24;
    List24.Vertices = Compact;
    List24.Count = 3;
    EXPECT_EQ(List24.GetStride(), 24);
    EXPECT_EQ(List24.GetSize(), 72);
    ASSERT_EQ(List24.GetComponents(C), 3);
    EXPECT_EQ(C[0].Type, CT_Float2);
    EXPECT_EQ(C[2].Function, FVF_Position);
    FCompactVertex One;
    List24.CopyVertices(&One, 2, 1);
    EXPECT_EQ(One.X, 3.0f);

    FInlineVertexBlock Block;
    // 4096 bytes at 32 a vertex make 128 vertices, so 127 is the last valid index.
    Block.Vertices[127] = Wide(9);
    EXPECT_EQ(Block.GetSize(), 4096);
    Block.GetVertexPointer(&Pointer, 127);
    EXPECT_EQ(static_cast<FWideVertex*>(Pointer)->Position.X, 9.0f);
}

// Feeds the trail source from a plain vector, with two vertices for each sample. Tests may change
// Samples and Particles between calls to make the source grow.
class FTestTrailEmitter : public FTrailEmitter
{
public:
    s32 GetTrailSamples() override { return Samples; }
    s32 GetVerticesPerElement() override { return 2 * Samples; }
    FVector GetAcceleration() override { return Acceleration; }
    s32 GetParticleCount() override { return s32(Particles.size()); }
    FTrailParticle GetParticle(s32 Index) override { return Particles[size_t(Index)]; }

    s32 Samples = 2;
    FVector Acceleration = {0, 0, 0, 0};
    std::vector<FTrailParticle> Particles;
};

// Particles move at 10 along X, so a vertex at time t has X = StartX + 10 * t before any
// acceleration along X. Flags of 0 make a dead particle.
FTrailParticle Particle(float StartX, float Age, float Step, u32 Flags = 1)
{
    return FTrailParticle{Flags, Age, FColor{0x11, 0x22, 0x33, 0x44}, Step, {StartX, 0, 0, 0}, {10, 0, 0, 0}};
}

TEST(VertexSources, TrailsFollowTheirParticles)
{
    ScopedEngineHeap Heap; // the trail's buffer comes from the global allocator
    FTestTrailEmitter Emitter;
    Emitter.Acceleration = {0, 0, -1, 0};
    Emitter.Particles = {Particle(0, 0.25f, 0.5f), Particle(99, 1.0f, 0.1f, 0), Particle(100, 1.5f, 0.5f)};
    // Two elements for three particles, because the dead one gets no vertices. Each element has 2
    // * 2 vertices of 32 bytes.
    FTrailVertexSource Trail(&Emitter, 2);
    EXPECT_EQ(Trail.GetSize(), 2 * 4 * 32);

    std::vector<FWideVertex> All(8);
    Trail.CopyVertices(All.data(), 0, 8);
    // Age below Step: the later vertex of each pair sits at the start.
    EXPECT_FLOAT_EQ(All[0].Position.X, 2.5f);
    // The acceleration is multiplied by the time squared without a half: -1 * 0.25 * 0.25 =
    // -0.0625.
    EXPECT_FLOAT_EQ(All[0].Position.Z, -0.0625f);
    EXPECT_FLOAT_EQ(All[1].Position.X, 0.0f);
    EXPECT_FLOAT_EQ(All[1].Position.Z, 0.0f);
    EXPECT_FLOAT_EQ(All[2].Position.X, 0.0f);
    EXPECT_EQ(All[1].U, 1.0f);
    EXPECT_EQ(All[2].V, 0.5f);
    // Colour bytes 2, 1, 0, 3 from the low byte up.
    EXPECT_EQ(All[0].Color, (FColor{0x33, 0x22, 0x11, 0x44}));
    // The dead particle takes no index: the third particle follows at 4.
    EXPECT_FLOAT_EQ(All[4].Position.X, 115.0f);
    // Each pair spans one Step back in time. At age 1.5 with Step 0.5, vertices 4, 5 and 7 lie at
    // times 1.5, 1.0 and 0.5, giving 115, 110 and 105.
    EXPECT_FLOAT_EQ(All[5].Position.X, 110.0f);
    EXPECT_FLOAT_EQ(All[7].Position.X, 105.0f);

    // A range lands at the start of the destination.
    std::vector<FWideVertex> Part(3, Wide(-1));
    // The third element keeps its -1 unless the copy writes past the two vertices asked for.
    Trail.CopyVertices(Part.data(), 4, 2);
    EXPECT_FLOAT_EQ(Part[0].Position.X, 115.0f);
    EXPECT_FLOAT_EQ(Part[1].Position.X, 110.0f);
    EXPECT_EQ(Part[2].Position.X, -1.0f) << "nothing beyond the range";

    // The pointer's buffer holds the vertices from First on, and grows with the source.
    void* Pointer = nullptr;
    Trail.GetVertexPointer(&Pointer, 4);
    ASSERT_NE(Pointer, nullptr);
    EXPECT_FLOAT_EQ(static_cast<FWideVertex*>(Pointer)[0].Position.X, 115.0f);
    // Four samples make eight vertices an element, and the pushed particle is the third live one,
    // so Elements must rise to 3 as well. The new particle has age 0, so its vertices, up to the
    // last at 23, stay at the start, X = 200.
    Emitter.Samples = 4;
    Emitter.Particles.push_back(Particle(200, 0.0f, 0.5f));
    Trail.Elements = 3;
    EXPECT_EQ(Trail.GetSize(), 3 * 8 * 32);
    Trail.GetVertexPointer(&Pointer, 0);
    EXPECT_EQ(Trail.BufferBytes, Trail.GetSize());
    EXPECT_FLOAT_EQ(static_cast<FWideVertex*>(Pointer)[23].Position.X, 200.0f);
}

// Writes the fill argument to X and the vertex index to Y, so a reader can tell which fill and
// which vertex it sees. Writes counts the fills.
class FTestQuadOwner : public FPooledVertexOwner
{
public:
    void WriteVertices(void* Dest, s32 QuadCount, s32 FillArgument) override
    {
        auto* V = static_cast<FCompactVertex*>(Dest);
        // Dest must have room for six 24-byte vertices a quad: two quads take 12 vertices, or 288
        // bytes.
        for (s32 i = 0; i < QuadCount * 6; i++)
            V[i] = FCompactVertex{0, 0, 0, float(FillArgument), float(i), 0};
        Writes++;
    }
    s32 Writes = 0;
};

TEST(VertexSources, DynamicPoolFitsExactlyAndAlternates)
{
    // The frame counter is global and selects the pool's half, so its value is kept to be put back
    // at the end.
    const u64 SavedFrame = GFrameCounter;
    GFrameCounter = 2;
    ResetDynamicVertexPool();
    u8* First = AllocateDynamicVertices(65520 - 144);
    ASSERT_NE(First, nullptr);
    // The refused request must take nothing from the pool, or the exact fit of 144 bytes after it
    // would fail too.
    EXPECT_EQ(AllocateDynamicVertices(145), nullptr) << "one byte more than is left";
    u8* Last = AllocateDynamicVertices(144);
    EXPECT_EQ(Last, First + 65520 - 144) << "an exact fit";
    EXPECT_EQ(AllocateDynamicVertices(1), nullptr);

    // A pooled source without room gets no data this frame.
    FTestQuadOwner Owner;
    FPooledVertexSource Source;
    Source.Owner = &Owner;
    Source.QuadCount = 2;
    Source.FillArgument = 7;
    EXPECT_EQ(Source.GetSize(), 288);
    // Starts out non-null, so the null found below must have been stored by the source.
    void* Pointer = &Owner;
    Source.GetVertexPointer(&Pointer, 0);
    EXPECT_EQ(Pointer, nullptr);
    EXPECT_EQ(Owner.Writes, 0);

    // The next frame uses the other half from its start.
    GFrameCounter = 3;
    ResetDynamicVertexPool();
    // The same source failed in the frame before; that failure must not keep it from getting room
    // now.
    Source.GetVertexPointer(&Pointer, 0);
    ASSERT_NE(Pointer, nullptr);
    EXPECT_NE(Pointer, First);
    EXPECT_EQ(Owner.Writes, 1);
    EXPECT_EQ(static_cast<FCompactVertex*>(Pointer)[11].Y, 11.0f);
    void* Again = nullptr;
    // Vertex 1 is 24 bytes into the block already filled, and the unchanged Writes shows that the
    // owner was not asked again.
    Source.GetVertexPointer(&Again, 1);
    EXPECT_EQ(Again, static_cast<u8*>(Pointer) + 24) << "taken once a frame";
    EXPECT_EQ(Owner.Writes, 1);
    FCompactVertex Streamed[12];
    Source.CopyVertices(Streamed, 0, 12);
    EXPECT_EQ(Streamed[0].X, 7.0f);

    ResetDynamicVertexPool();
    GFrameCounter = SavedFrame;
}
} // namespace
