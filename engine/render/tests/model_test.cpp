// The level model: its stored form across package versions (byte-exact round
// trips, version-dependent surface fields, refused corrupt counts and
// indices), finish-load (node lists, old texture axes, polygon sets built,
// recorded and replayed through the link list), bounds and the release of
// projector entries.
#include "engine/render/material.h"
#include "engine/render/polys.h"
#include "engine/render/projector_render_info.h"
#include "engine/render/tests/support/memory_link_list.h"
#include "engine/render/tests/support/model_fixture.h"

#include "core/base/launcher_services.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/runtime/engine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Shared by all UTestRenderInfo objects and never reset on its own, so a test has to zero it right
// before the step whose destructions it counts.
s32 GDestroyedInfos = 0;

// A render info that needs no projector state: both overrides call UObject's version by name and
// so pass over UProjectorRenderInfo's own code.
class UTestRenderInfo : public UProjectorRenderInfo
{
    DECLARE_CLASS(UTestRenderInfo, UProjectorRenderInfo, 0, Core)
public:
    UTestRenderInfo() {}
    void Serialize(FArchive& Ar) override { UObject::Serialize(Ar); }
    void DestroyObject() override
    {
        GDestroyedInfos++;
        UObject::DestroyObject();
    }
};

// Fixture whose models all live in one package. Make gives an empty model and Cube the same with
// the six-walled room built into it. In the room node i lies on surface i, so a test can move a
// node by changing its SurfaceIndex.
class Models : public ObjectSystemTest
{
protected:
    FName N(const char* Text) { return FName::FromText(Text, 1); }
    UPackage* Outer() { return UObject::FindOrCreatePackage(nullptr, N("ModelTests")); }
    // The number keeps names apart within one test. GoogleTest builds a new fixture for each test,
    // so Count starts again at 0 there.
    UTestModel* Make() { return new (Outer(), N(("Model" + std::to_string(Count++)).c_str())) UTestModel; }
    UTestModel* Cube()
    {
        UTestModel* M = Make();
        BuildCubeRoom(*M);
        return M;
    }
    // Offset of the zone count: the stream holds SharedSideCount just before it.
    static s32 ZoneCountOffset(const TArray<u8>& Bytes, s32 Marker)
    {
        // The scan goes byte by byte because the marker need not be aligned. The bound of i + 8
        // leaves room for the marker and the four bytes of the count after it. The first match
        // wins, so the marker must be a value that occurs nowhere earlier in the stream.
        for (s32 i = 0; i + 8 <= Bytes.Num(); i++)
            if (std::memcmp(&Bytes[i], &Marker, 4) == 0) return i + 4;
        // Callers must test for -1 before they use the result as an index.
        return -1;
    }
    s32 Count = 0;
};

TEST_F(Models, NewModelIsEmptyWithOutsideEmpty)
{
    UTestModel* M = Make();
    EXPECT_EQ(M->OutsideEmpty, 1);
    EXPECT_EQ(M->Nodes.Num(), 0);
    EXPECT_EQ(M->BoundingBox.IsValid, 0);
    EXPECT_EQ(M->BoundingSphere.W, 0.0f);
    EXPECT_EQ(M->Polys, nullptr);
}

TEST_F(Models, RoundTripsByteForByteAtEveryVersion)
{
    // The versions lie on both sides of the format's changes: 19 and 24 load with NewFormat 0 and
    // the others with 1, while 33 and 35 also store SurfaceValue.
    for (s32 Version : {19, 24, 31, 33, 35})
    {
        UTestModel* Source = Cube();
        TArray<u8> First = SaveModel(*Source, Version);
        UTestModel* Loaded = Make();
        ASSERT_TRUE(LoadModel(First, *Loaded, Version)) << Version;
        // Saving the loaded model again shows that reading and writing agree. A field that both
        // sides leave out would still pass, which is why single fields are checked below as well.
        TArray<u8> Second = SaveModel(*Loaded, Version);
        // The sizes must match before the memcmp, which reads First.Num() bytes from both arrays.
        ASSERT_EQ(First.Num(), Second.Num()) << Version;
        EXPECT_EQ(std::memcmp(First.GetData(), Second.GetData(), size_t(First.Num())), 0) << Version;
        EXPECT_EQ(Loaded->NewFormat, Version >= 29 ? 1 : 0);
        EXPECT_EQ(Loaded->ZoneCount, 2);
        EXPECT_EQ(Loaded->Zones[1].VisibleZones, 0x2u);
        EXPECT_EQ(Loaded->Zones[1].ZoneValue, 9u);
        // Each wall has four corners in the stream, so node 5 starts at vertex 5 * 4 = 20.
        EXPECT_EQ(Loaded->Nodes[5].StreamVertexIndex, 20);
        EXPECT_EQ(Loaded->Nodes[5].FrontLeaf, 1);
        EXPECT_EQ(Loaded->CollisionHulls.Num(), 13);
        EXPECT_EQ(Loaded->VertexStreams[0].Vertices[7].Position,
                  Source->VertexStreams[0].Vertices[7].Position);
        EXPECT_EQ(Loaded->FrameRecords[0].IndexD, 300);
        EXPECT_EQ(Loaded->ByteRecords[0].Data.Num(), 2);
        EXPECT_EQ(Loaded->Reserved, 42);
        EXPECT_EQ(Loaded->OutsideEmpty, 0);
        // SurfaceValue is stored from version 33 on.
        EXPECT_EQ(Loaded->Surfaces[3].SurfaceValue, Version >= 33 ? 33 : 0) << Version;
    }
}

TEST_F(Models, SurfaceRecordSizeFollowsTheVersion)
{
    // Per surface over version 19: an empty dropped string (1 byte) from 20
    // to 32, the 4 ignored bytes at 23 and 24, the 2-byte value from 33.
    const struct
    {
        s32 Version;
        s32 ExtraPerSurface;
    } Cases[] = {{19, 0}, {20, 1}, {24, 5}, {25, 1}, {31, 1}, {33, 2}};
    // Subtracting the version 19 size cancels everything that does not change with the version.
    // For version 24 the six surfaces add 6 * (1 + 4) = 30 bytes. The test thus also expects no
    // other part of the model to change size between these versions.
    const s32 Base = SaveModel(*Cube(), 19).Num();
    for (const auto& C : Cases)
        EXPECT_EQ(SaveModel(*Cube(), C.Version).Num() - Base, 6 * C.ExtraPerSurface) << C.Version;
}

TEST_F(Models, LoadingClearsTransientFlagBits)
{
    UTestModel* Source = Cube();
    // 0xE1 is 0xE0 plus 0x01: the upper three bits must be gone after the load, and the lowest
    // must survive.
    Source->Nodes[2].Flags = 0xE1;
    Source->Surfaces[2].SurfaceFlags |= MSF_ClearedAtLoad;
    TArray<u8> Bytes = SaveModel(*Source, 35);
    UTestModel* Loaded = Make();
    ASSERT_TRUE(LoadModel(Bytes, *Loaded, 35));
    EXPECT_EQ(Loaded->Nodes[2].Flags, 0x01);
    EXPECT_EQ(Loaded->Surfaces[2].SurfaceFlags & MSF_ClearedAtLoad, 0u);
}

TEST_F(Models, RefusesZoneCountPastTheTable)
{
    // 64 is the largest count allowed, 65 the first one past it, and -1 shows that the lower bound
    // is checked too.
    for (s32 Zones : {64, 65, -1})
    {
        UTestModel* Source = Cube();
        Source->SharedSideCount = 0x5A5A5A5A;
        // With no zones saved, a count of 64 patched in later promises more data than the stream
        // holds.
        Source->ZoneCount = 0;
        TArray<u8> Bytes = SaveModel(*Source, 35);
        const s32 At = ZoneCountOffset(Bytes, 0x5A5A5A5A);
        // Stops the test if the marker was not found, since -1 would index before the array.
        ASSERT_GT(At, 0);
        // The count is changed in the saved bytes, so the writer works on a valid model and just
        // the reader meets the bad value.
        std::memcpy(&Bytes[At], &Zones, 4);
        UTestModel* Loaded = Make();
        FRecordReader Reader(Bytes, 35);
        Reader.Loading = 1;
        Loaded->Serialize(Reader);
        if (Zones == 64)
        {
            // 64 is the table's size: read on (the stream is then short).
            EXPECT_EQ(Loaded->ZoneCount, 64);
            continue;
        }
        EXPECT_TRUE(Reader.GetError()) << Zones;
        // A refused count must not stay in the model, and the arrays must be empty, so that no
        // later code walks a half-loaded model.
        EXPECT_EQ(Loaded->ZoneCount, 0);
        EXPECT_EQ(Loaded->Nodes.Num(), 0);
        EXPECT_EQ(Loaded->Surfaces.Num(), 0);
    }
}

TEST_F(Models, RefusesNodeWithSurfacePastTheSurfaces)
{
    // The cube has surfaces 0 to 5, so 6 is the first index past the end and -1 the first before
    // the start.
    for (s32 Surface : {6, -1})
    {
        UTestModel* Source = Cube();
        Source->Nodes[3].SurfaceIndex = Surface;
        TArray<u8> Bytes = SaveModel(*Source, 35);
        UTestModel* Loaded = Make();
        EXPECT_FALSE(LoadModel(Bytes, *Loaded, 35)) << Surface;
        EXPECT_EQ(Loaded->Nodes.Num(), 0);
        Loaded->FinishLoad(); // nothing left to index with
        EXPECT_EQ(Loaded->Surfaces.Num(), 0);
    }
}

TEST_F(Models, TransactingSkipsVectorsPointsNodesSurfacesAndVertexRefs)
{
    UTestModel* Source = Cube();
    TArray<u8> Bytes;
    {
        FRecordWriter Writer(Bytes, 35);
        Writer.Saving = 1;
        Writer.Transacting = 1;
        // The reader below gets the same objects in the same order, so that an object reference
        // means the same on both sides.
        Writer.Table.Objects = {Outer(), UTestModel::StaticClass()};
        Source->Serialize(Writer);
    }
    UTestModel* Target = Make();
    // The counts 2, 1 and 3 differ from the cube's, so finding them unchanged shows that the load
    // left these arrays alone.
    Target->Nodes.AddZeroed(2);
    Target->Surfaces.AddZeroed(1);
    Target->VertexRefs.AddZeroed(3);
    FRecordReader Reader(Bytes, 35);
    Reader.Loading = 1;
    Reader.Transacting = 1;
    Reader.Table.Objects = {Outer(), UTestModel::StaticClass()};
    Target->Serialize(Reader);
    EXPECT_FALSE(Reader.GetError());
    // The reader must end exactly at the last byte. If just one side skipped the arrays, the two
    // would drift apart and this would fail.
    EXPECT_EQ(Reader.Tell(), Bytes.Num());
    // Kept as they were: the stream holds none of them.
    EXPECT_EQ(Target->Nodes.Num(), 2);
    EXPECT_EQ(Target->Points.Num(), 0);
    EXPECT_EQ(Target->Surfaces.Num(), 1);
    EXPECT_EQ(Target->VertexRefs.Num(), 3);
    EXPECT_EQ(Target->ZoneCount, 2);
    EXPECT_EQ(Target->VertexStreams.Num(), 1);
}

TEST_F(Models, FinishLoadBuildsNodeListsInNodeOrder)
{
    UTestModel* M = Cube();
    // Surface 1 now has nodes 1, 4 and 5, while surface 4 has lost its single node and must end
    // with an empty list.
    M->Nodes[4].SurfaceIndex = 1;
    M->Nodes[5].SurfaceIndex = 1;
    M->FinishLoad();
    ASSERT_EQ(M->Surfaces[1].NodeList.Num(), 3);
    EXPECT_EQ(M->Surfaces[1].NodeList[0], 1);
    EXPECT_EQ(M->Surfaces[1].NodeList[1], 4);
    EXPECT_EQ(M->Surfaces[1].NodeList[2], 5);
    EXPECT_EQ(M->Surfaces[4].NodeList.Num(), 0);
    EXPECT_EQ(M->Surfaces[0].NodeList.Num(), 1);
}

TEST_F(Models, OldVersionsRescalePolygonTextureAxesOnce)
{
    for (s32 Version : {24, 31})
    {
        UPolys* Polys = new (Outer(), N(("Polys" + std::to_string(Version)).c_str())) UPolys;
        UProxyBitmapMaterial* Material =
            new (Outer(), N(("Mat" + std::to_string(Version)).c_str())) UProxyBitmapMaterial;
        Material->USize = 64;
        Material->VSize = 32;
        // Both polygons are added before references to them are taken, because a later Add could
        // move the array.
        Polys->Polygons.Add(2);
        FPolygon& P = Polys->Polygons[0];
        P.Material = Material;
        // Before version 29 the U axis is divided by USize and the V axis by VSize: 64 / 64 = 1,
        // 128 / 64 = 2 and 16 / 32 = 0.5.
        P.TextureU = {64, 128, 0, 0};
        P.TextureV = {0, 32, 16, 0};
        FPolygon& Bare = Polys->Polygons[1];
        Bare.TextureU = {5, 0, 0, 0};

        UTestModel* Source = Cube();
        Source->Polys = Polys;
        TArray<u8> Bytes = SaveModel(*Source, Version, {Polys});
        UTestModel* Loaded = Make();
        ASSERT_TRUE(LoadModel(Bytes, *Loaded, Version, {Polys}));
        ASSERT_EQ(Loaded->Polys, Polys);
        // Loaded shares the Polys object through the object table, so this changes the very
        // polygons that P and Bare refer to.
        Loaded->FinishLoad();
        // From version 29 on the axes stay as they were; the factor of 64 turns the rescaled
        // values 1 and 2 back into 64 and 128.
        const float Scale = Version < 29 ? 1.0f : 64.0f;
        EXPECT_EQ(P.TextureU.X, 1.0f * Scale) << Version;
        EXPECT_EQ(P.TextureU.Y, 2.0f * Scale) << Version;
        EXPECT_EQ(P.TextureV.Z, Version < 29 ? 0.5f : 16.0f) << Version;
        EXPECT_EQ(Bare.TextureU.X, 5.0f); // no material, no rescale
    }
}

TEST_F(Models, BuildsPolygonSetsFromTheVertexStream)
{
    UTestModel* M = Cube();
    M->Nodes[3].SurfaceIndex = 1; // surface 1 now has nodes 1 and 3
    M->Nodes[3].StreamIndex = -1; // the build stops there
    M->FinishLoad();
    const FSurfacePolygonSet* Set = M->Surfaces[1].PolygonSets;
    ASSERT_NE(Set, nullptr);
    ASSERT_EQ(Set->Count, 2);
    EXPECT_EQ(Set->Polygons[0].PointCount, 4);
    // Node 1 starts at stream vertex 4, so its corner 2 is vertex 6.
    EXPECT_EQ(Set->Polygons[0].Points[2], M->VertexStreams[0].Vertices[6].Position);
    EXPECT_EQ(Set->Polygons[0].Edges.Num(), 0);
    EXPECT_EQ(Set->Polygons[1].PointCount, 4); // counted, not copied
    EXPECT_EQ(Set->Polygons[1].Points[0], (FVector{0, 0, 0, 0}));
    EXPECT_EQ(M->Surfaces[0].PolygonSets, nullptr);
    // A build from the vertex stream leaves this list empty, and the edges too; both are filled
    // when the sets are replayed.
    EXPECT_EQ(M->PolygonSetSurfaces.Num(), 0);
}

TEST_F(Models, SurfaceVertexCacheIsRebuiltOrDroppedByTheSurfaceFlag)
{
    UTestModel* M = Cube();
    M->FinishLoad();
    ASSERT_NE(M->Surfaces[1].PolygonSets, nullptr);
    // A moved vertex reaches the cache only through a rebuild.
    const s32 First = M->Nodes[M->Surfaces[1].NodeList[0]].StreamVertexIndex;
    M->VertexStreams[0].Vertices[First].Position = {7, 8, 9, 0};
    M->BuildSurfaceVertexCache(1);
    ASSERT_NE(M->Surfaces[1].PolygonSets, nullptr);
    EXPECT_EQ(M->Surfaces[1].PolygonSets->Polygons[0].Points[0], (FVector{7, 8, 9, 0}));
    // Without the flag a rebuild drops the set that is already there instead of refreshing it.
    M->Surfaces[1].SurfaceFlags &= ~MSF_PolygonSets;
    M->BuildSurfaceVertexCache(1);
    EXPECT_EQ(M->Surfaces[1].PolygonSets, nullptr);
    M->BuildSurfaceVertexCache(99); // no such surface: nothing
}

TEST_F(Models, PolygonSetStopsAtAStreamPositionPastItsStream)
{
    UTestModel* M = Cube();
    M->Nodes[1].StreamVertexIndex = 22; // 22 + 4 corners > 24 vertices
    M->Nodes[4].StreamIndex = 3;        // no such stream
    M->FinishLoad();
    for (s32 Surface : {1, 4})
    {
        ASSERT_NE(M->Surfaces[Surface].PolygonSets, nullptr);
        // The last corner is the telling one: for node 1 it would be vertex 22 + 3 = 25, past the
        // stream's end, and node 4 has no stream at all. The set itself still exists, with that
        // corner left at zero.
        EXPECT_EQ(M->Surfaces[Surface].PolygonSets->Polygons[0].Points[3], (FVector{0, 0, 0, 0}));
    }
}

TEST_F(Models, PolygonSetsReplayFromTheLinkList)
{
    FMemoryLinkList LinkList;
    LinkList.Record();
    UTestModel* Recorded = Cube();
    Recorded->FinishLoad();
    EXPECT_GT(LinkList.Stream.Num(), 0);

    LinkList.Replay();
    // Built the same way as the recorded cube, so it asks for the same sets that the link list
    // holds.
    UTestModel* Replayed = Cube();
    Replayed->VertexStreams.Empty(); // the replay needs no streams
    Replayed->FinishLoad();
    ASSERT_EQ(Replayed->PolygonSetSurfaces.Num(), 2);
    EXPECT_EQ(Replayed->PolygonSetSurfaces[0], 1);
    EXPECT_EQ(Replayed->PolygonSetSurfaces[1], 4);
    const FSurfacePolygon& Poly = Replayed->Surfaces[4].PolygonSets->Polygons[0];
    const FSurfacePolygon& Source = Recorded->Surfaces[4].PolygonSets->Polygons[0];
    ASSERT_EQ(Poly.PointCount, 4);
    for (s32 k = 0; k < 4; k++)
        EXPECT_EQ(Poly.Points[k], Source.Points[k]);
    // Edge k is the 2D line through corners k and k + 1.
    ASSERT_EQ(Poly.Edges.Num(), 4);
    for (s32 k = 0; k < 4; k++)
    {
        const FVector& P = Poly.Points[k];
        // The remainder closes the outline: edge 3 runs from corner 3 back to corner 0.
        const FVector& Q = Poly.Points[(k + 1) % 4];
        const FSurfacePolygonEdge& E = Poly.Edges[k];
        EXPECT_EQ(E.A * P.X + E.B * P.Y + E.C, 0.0f) << k;
        EXPECT_EQ(E.A * Q.X + E.B * Q.Y + E.C, 0.0f) << k;
        // The two equations above would also hold with all signs flipped or scaled; A fixes both
        // unless the corners share a Y. For example, P = (100, -100) and Q = (100, 100) give A =
        // -200, B = 0 and C = 20000.
        EXPECT_EQ(E.A, P.Y - Q.Y);
    }
}

TEST_F(Models, ReplayRefusesACountPastTheLinkList)
{
    FMemoryLinkList LinkList;
    LinkList.Record();
    LinkListValues::Write(0x10000000u); // a polygon count no stream could hold
    LinkList.Replay();
    UTestModel* M = Cube();
    // Must be in place before FinishLoad, as it makes the fatal check throw an exception that the
    // test can catch.
    ScopedThrowingHalt Halt;
    EXPECT_THROW(M->FinishLoad(), FFatalCheckFailed);
    // The count has to be refused before a set is attached to the surface.
    EXPECT_EQ(M->Surfaces[1].PolygonSets, nullptr);
}

TEST_F(Models, SavedGameLoadStopsAfterTheNodeLists)
{
    UTestModel* M = Cube();
    GLoadingSavedGame = 1;
    M->FinishLoad();
    // The flag is global, so it must go back to 0 or later loads would stop early too.
    GLoadingSavedGame = 0;
    EXPECT_EQ(M->Surfaces[1].NodeList.Num(), 1);
    EXPECT_EQ(M->Surfaces[1].PolygonSets, nullptr);
}

TEST_F(Models, DestroyReleasesProjectorEntriesLastToFirst)
{
    UTestModel* M = Cube();
    UTestRenderInfo* Shared = new (Outer(), N("Shared")) UTestRenderInfo;
    UTestRenderInfo* Kept = new (Outer(), N("Kept")) UTestRenderInfo;
    // Shared is held by two node entries, so its count goes from 2 to 0 and it is destroyed once.
    // Kept has one entry and a count of 2, so it survives with 1.
    Shared->RefCount = 2;
    Kept->RefCount = 2;
    for (s32 Node : {0, 3})
    {
        FNodeProjector& E = M->Nodes[Node].Projectors[M->Nodes[Node].Projectors.Add()];
        E.RenderInfo = Shared;
        E.Polygon.AddItem({1, 2, 3, 0});
    }
    M->Nodes[5].Projectors[M->Nodes[5].Projectors.Add()].RenderInfo = Kept;
    M->FinishLoad();
    // Zeroed here so that just the destructions caused by deleting the model are counted.
    GDestroyedInfos = 0;
    UObject::DeleteObject(M, 3);
    EXPECT_EQ(GDestroyedInfos, 1);
    EXPECT_EQ(Kept->RefCount, 1);
}

TEST_F(Models, BoundsIgnoreOrCarryTheOwner)
{
    UTestModel* M = Cube();
    ATestActor* Owner = new (Outer(), N("Owner")) ATestActor;
    Owner->Location = {10, 20, 30, 0};
    Owner->Rotation = {0, 0, 0};
    const FBox Draw = M->GetDrawBox(Owner);
    // The draw box stays in the model's own frame; with the owner's offset it would start at -90.
    EXPECT_EQ(Draw.Min.X, -100.0f);
    const FBox Collision = M->GetCollisionBox(Owner);
    // The corners go through the owner's world-to-local frame as the
    // collision code hands it over.
    EXPECT_EQ(Collision.Min, (FVector{-90, -80, -70, 0}));
    EXPECT_EQ(Collision.Max, (FVector{110, 120, 130, 0}));
    // The extent is half the box, (110 - (-90)) / 2 = 100, and does not change with the owner's
    // location. The centre does: (110 + (-90)) / 2 = 10.
    EXPECT_EQ(M->GetCollisionExtent(Owner), (FVector{100, 100, 100, 0}));
    EXPECT_EQ(M->GetCollisionCentre(Owner), (FVector{10, 20, 30, 0}));
    EXPECT_EQ(M->GetCollisionCentre(nullptr), (FVector{0, 0, 0, 0}));
}

TEST_F(Models, VertexStreamAnswersItsLayout)
{
    UTestModel* M = Cube();
    FVertexStreamInterface& S = M->VertexStreams[0];
    EXPECT_EQ(S.GetStride(), 32);
    EXPECT_EQ(S.GetSize(), 24 * 32);
    EXPECT_EQ(S.GetCacheId(), -1);
    FVertexComponent C[3];
    ASSERT_EQ(S.GetComponents(C), 3);
    EXPECT_EQ(C[0].Type, CT_Float3);
    EXPECT_EQ(C[1].Function, FVF_TexCoord0);
    EXPECT_EQ(C[2].Type, CT_Float2);
    EXPECT_EQ(C[2].Function, FVF_TexCoord1);
    void* At = nullptr;
    S.GetVertexPointer(&At, 5);
    // The stream hands out the address of its own vertex, not of a copy, so the pointer holds just
    // as long as the vertex array stays in place.
    EXPECT_EQ(At, &M->VertexStreams[0].Vertices[5]);
    FModelVertex Copy[2];
    // Copies vertices 5 and 6, which are corners 1 and 2 of wall 1, as that wall starts at vertex
    // 4.
    S.CopyVertices(Copy, 5, 2);
    EXPECT_EQ(Copy[0].U, 1.0f); // wall 1, corner 1
    EXPECT_EQ(Copy[1].U, 2.0f);
    EXPECT_EQ(Copy[1].V, 1.0f);
}
} // namespace
