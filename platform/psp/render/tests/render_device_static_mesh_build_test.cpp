// The static-mesh build: the four vertex layouts and their packing limits,
// 8- and 16-bit indices, one recorded draw per section, the engine copies
// left for the triangle rebuild and released after it, and the list offsets
// through the link-list archive.
#include "core/base/address_word.h"
#include "core/base/launcher_services.h"
#include "core/io/archive.h"
#include "core/io/link_list.h"
#include "core/tests/support/fatal_check.h"
#include "engine/mesh/static_mesh.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/render/static_mesh_build.h"
#include "platform/psp/tests/support/offline_lists_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace host::ge;

namespace
{
// The tests build small meshes by hand, pass them to the build and then read the results back from
// the recorded memory: vertices and indices as raw bytes, lists through the GE decoder. Most call
// L, the recording singleton of the base fixture, directly.
class StaticMeshBuild : public OfflineListsTest
{
protected:
    // A mesh of Count vertices along a line inside [-Extent, Extent].
    UStaticMesh* MakeMesh(s32 Count, float Extent = 10.0f)
    {
        // The running number gives each mesh of a test its own object name within the shared
        // package.
        UStaticMesh* Mesh = new (UObject::FindOrCreatePackage(nullptr, FName::FromText("BuildTests", 1)),
                                 FName::FromText(("M" + std::to_string(Made++)).c_str(), 1)) UStaticMesh;
        for (s32 i = 0; i < Count; i++)
        {
            // X runs evenly from -Extent to +Extent: four vertices with extent 10 lie at -10,
            // -3.33, 3.33 and 10. A single vertex divides by 1 instead of 0 and lands on -Extent.
            const float X = Extent * (2.0f * float(i) / float(Count > 1 ? Count - 1 : 1) - 1.0f);
            Mesh->CollisionVertexRecords.AddItem({{X, 1.0f, -1.0f, 0}, {0.5f, -0.5f, 1.0f, 0}, 0.25f, 0.5f});
        }
        return Mesh;
    }
    static void AddSection(UStaticMesh* Mesh, bool Strip, u16 Primitives, u16 First)
    {
        FStaticMeshSection Section;
        // bStrip also decides which of the two counts is filled. A strip of n triangles uses n + 2
        // indices and a list 3n, so 5 strip triangles take 7 indices and 4 list triangles take 12.
        Section.bStrip = Strip;
        (Strip ? Section.NumStripTriangles : Section.NumTriangles) = Primitives;
        Section.FirstIndex = First;
        Mesh->Sections.Array.AddItem(Section);
    }
    static void AddIndices(UStaticMesh* Mesh, s32 Count, s32 Vertices)
    {
        // The remainder keeps each index below Vertices, and the step of 7 mixes the order: ten
        // vertices give 0, 7, 4, 1, 8, 5, 2, 9, 6, 3 and then repeat.
        for (s32 i = 0; i < Count; i++)
            Mesh->CollisionIndexBuffers[0].Indices.AddItem(u16((i * 7) % Vertices));
    }
    static const u8* VertexBlock(const UStaticMesh* Mesh)
    {
        // The build leaves the address of the vertex block in BuildWords[1] as a word;
        // BuildWords[0] is the vertex count.
        return appWordToPointer<const u8>(Mesh->m_displayList->BuildWords[1]);
    }
    // The VTYPE and PRIM arguments of a section's recorded list.
    std::pair<u32, u32> Draw(const FStaticMeshSection& Section) const
    {
        // ListOffset counts from the start of the block. The section must have a display list, and
        // at(0) throws if that list holds no VTYPE or PRIM, so a missing draw fails the test.
        const auto List = DecodeList(host::GeAddress(L->Block() + Section.DisplayList->ListOffset));
        return {List.All(VTYPE).at(0).Argument, List.All(PRIM).at(0).Argument};
    }

    int Made = 0;
};

TEST_F(StaticMeshBuild, IndexWidthFollowsTheVertexCount)
{
    // With 256 vertices the highest index is 255, which still fits a byte; one vertex more needs
    // 16 bits.
    for (const s32 Count : {256, 257})
    {
        UStaticMesh* Mesh = MakeMesh(Count);
        AddIndices(Mesh, 6, Count);
        // The pattern alone reaches no further than 35, so the last index is set to the highest
        // vertex, 255 or 256, to test the width at its limit.
        Mesh->CollisionIndexBuffers[0].Indices[5] = u16(Count - 1);
        AddSection(Mesh, false, 2, 0);
        RenderBackendFor(RBP_OfflineLists)->BuildStaticMesh(Mesh, 0.1f, true);

        const FStaticMeshSection& Section = Mesh->Sections.Array[0];
        const bool Bytes = Count == 256;
        // In the vertex type, 0x800 means 8-bit and 0x1000 16-bit indices. The rest, 0x121, is
        // 8-bit texture coordinates (0x1), 8-bit normals (0x20) and 16-bit positions (0x100).
        EXPECT_EQ(Draw(Section).first, (Bytes ? 0x800u : 0x1000u) | 0x121u) << Count;
        EXPECT_EQ(Draw(Section).second, u32(GU_TRIANGLES) << 16 | 6u) << Count;
        EXPECT_EQ(Mesh->m_displayList->BuildWords[0], u32(Count));
        EXPECT_EQ(Mesh->m_displayList->m_MeshDisplayList, 1u);
        const u8* Block = appWordToPointer<const u8>(Section.DisplayList->IndexBlock);
        if (Bytes)
            EXPECT_EQ(Block[5], 255);
        else
        {
            // The sixth 16-bit index starts at byte 10. In a single byte, 256 would have wrapped
            // to 0.
            u16 Last = 0;
            std::memcpy(&Last, Block + 10, 2);
            EXPECT_EQ(Last, 256);
        }
    }
}

TEST_F(StaticMeshBuild, TextureCoordinatesPackUpToOnePointOne)
{
    // 1.05 is pulled back to 1 and stored as 127.
    UStaticMesh* Packed = MakeMesh(2);
    Packed->CollisionVertexRecords[1].U = 1.05f;
    Packed->CollisionVertexRecords[1].V = -1.0f;
    L->BuildStaticMesh(Packed, 0.1f, true);
    // The pull-back is written to the engine's own record, not just to the packed vertex.
    EXPECT_EQ(Packed->CollisionVertexRecords[1].U, 1.0f);
    // A fully packed vertex is 12 bytes long and starts with U and V, so byte 12 is the second
    // vertex's U and byte 13 its V.
    EXPECT_EQ(VertexBlock(Packed)[12 + 0], 127);
    EXPECT_EQ(s8(VertexBlock(Packed)[12 + 1]), -127);

    // 1.2 anywhere turns packing off for the whole mesh; a 1.05 met before
    // stays pulled back.
    UStaticMesh* Floats = MakeMesh(3);
    // Vertex 0 is met before the 1.2 on vertex 1, so it has already been changed when packing is
    // given up.
    Floats->CollisionVertexRecords[0].V = 1.05f;
    Floats->CollisionVertexRecords[1].U = 1.2f;
    AddIndices(Floats, 3, 3);
    AddSection(Floats, false, 1, 0);
    L->BuildStaticMesh(Floats, 0.1f, true);
    EXPECT_EQ(Floats->CollisionVertexRecords[0].V, 1.0f);
    EXPECT_EQ(Draw(Floats->Sections.Array[0]).first, 0x800u | 0x20u | 0x100u | 0x3u);
    float U = 0;
    // Float texture coordinates with packed positions make a stride of 20, so the second vertex's
    // U is at byte 20. It is stored as 1.2, not pulled back.
    std::memcpy(&U, VertexBlock(Floats) + 20, 4);
    EXPECT_EQ(U, 1.2f);
}

TEST_F(StaticMeshBuild, TheFourLayouts)
{
    struct Case
    {
        bool P, T;
        s32 Stride, Normal, Position;
        u32 Type;
    };
    // P packs positions and T texture coordinates. Fully packed: 2 + 4 + 6 = 12 bytes. Float
    // positions must start on a multiple of 4, so they move from 6 to 8 and end at 20. Float
    // texture coordinates with packed positions end at 18 and are padded to 20. All floats: 8 + 4
    // + 12 = 24.
    const Case Cases[] = {{true, true, 12, 2, 6, 0x121},
                          {false, true, 20, 2, 8, 0x1A1},
                          {true, false, 20, 8, 12, 0x123},
                          {false, false, 24, 8, 12, 0x1A3}};
    for (const Case& C : Cases)
    {
        UStaticMesh* Mesh = MakeMesh(2);
        Mesh->CollisionVertexRecords[0].Position = {0.0001f, -0.0001f, 5.0f, 0};
        // A coordinate of 2 is past the packing limit, and one such vertex turns the whole mesh to
        // float coordinates.
        if (!C.T) Mesh->CollisionVertexRecords[1].U = 2.0f;
        AddIndices(Mesh, 3, 2);
        AddSection(Mesh, false, 1, 0);
        L->BuildStaticMesh(Mesh, 0.1f, C.P);
        const u8* V = VertexBlock(Mesh);
        EXPECT_EQ(PSPStaticMeshBuilder::Stride(C.P, C.T), C.Stride);
        EXPECT_EQ(Draw(Mesh->Sections.Array[0]).first, 0x800u | C.Type);
        // Normal (0.5, -0.5, 1) as bytes, then a zero byte.
        EXPECT_EQ(s8(V[C.Normal]), 63);
        // 0.5 * 127 is 63.5 and the fraction is dropped toward zero, giving 63 and -63; rounding
        // down would give -64 here.
        EXPECT_EQ(s8(V[C.Normal + 1]), -63);
        EXPECT_EQ(s8(V[C.Normal + 2]), 127);
        EXPECT_EQ(V[C.Normal + 3], 0);
        if (C.P)
        {
            s16 Position[3];
            std::memcpy(Position, V + C.Position, 6);
            // At scale 0.1 a unit is 3276.8 steps, so 0.0001 comes to about 0.33. Plain truncation
            // would make that 0, yet the positive value is stored as 1.
            EXPECT_EQ(Position[0], 1) << "a tiny positive coordinate stays off zero";
            EXPECT_EQ(Position[1], 0) << "a tiny negative one packs to 0";
            // 5 * 32768 * 0.1 is 16384, half of the 16-bit range.
            EXPECT_EQ(Position[2], s16(5.0f * 32768.0f * 0.1f));
        }
        else
        {
            float Z = 0;
            std::memcpy(&Z, V + C.Position + 8, 4);
            EXPECT_EQ(Z, 5.0f);
        }
        // The second vertex starts one stride on: its first texture coordinate.
        if (C.T)
        {
            // 0.25 * 127 is 31.75, stored as 31.
            EXPECT_EQ(V[C.Stride], u8(s32(0.25f * 127)));
        }
    }
}

TEST_F(StaticMeshBuild, SectionsRecordStripsListsAndNothingForEmptyOnes)
{
    UStaticMesh* Mesh = MakeMesh(10);
    AddIndices(Mesh, 40, 10);
    AddSection(Mesh, false, 0, 0);  // no primitives
    AddSection(Mesh, true, 5, 0);   // 7 indices
    AddSection(Mesh, false, 4, 7);  // 12 indices
    AddSection(Mesh, false, 20, 0); // reaches past the index buffer
    AddSection(Mesh, false, 1, 40); // names a vertex past the ten
    // These land at positions 40 to 42, where the last section starts. Vertex 10 is one past the
    // last, so that section is refused, while the 20-triangle one asks for 60 indices and only 43
    // exist.
    for (u16 i : {1, 2, 10})
        Mesh->CollisionIndexBuffers[0].Indices.AddItem(i);
    L->BuildStaticMesh(Mesh, 0.1f, true);
    const TArray<FStaticMeshSection>& S = Mesh->Sections.Array;
    // A refused or empty section gets a null display list, and the build goes on with the others.
    EXPECT_EQ(S[0].DisplayList, nullptr);
    EXPECT_EQ(S[3].DisplayList, nullptr);
    EXPECT_EQ(S[4].DisplayList, nullptr);
    ASSERT_NE(S[1].DisplayList, nullptr);
    ASSERT_NE(S[2].DisplayList, nullptr);
    EXPECT_EQ(Draw(S[1]).second, u32(GU_TRIANGLE_STRIP) << 16 | 7u);
    EXPECT_EQ(Draw(S[2]).second, u32(GU_TRIANGLES) << 16 | 12u);
    // Sections are recorded in their order in the array, so later ones have higher offsets.
    EXPECT_LT(S[1].DisplayList->ListOffset, S[2].DisplayList->ListOffset);
    const u8* Second = appWordToPointer<const u8>(S[2].DisplayList->IndexBlock);
    // The index block starts at the section's own FirstIndex: entry 7 of the pattern is 49 % 10 =
    // 9.
    EXPECT_EQ(Second[0], Mesh->CollisionIndexBuffers[0].Indices[7]);

    // The engine copies stay for the triangle rebuild.
    EXPECT_EQ(Mesh->SourceVertices, Mesh->CollisionVertexRecords.GetData());
    EXPECT_EQ(Mesh->NumSourceVertices, 10);
    EXPECT_EQ(Mesh->SourceIndices, Mesh->CollisionIndexBuffers[0].Indices.GetData());
    EXPECT_EQ(Mesh->NumSourceIndices, 43);

    // Building the same mesh twice is a fatal error. The guard turns the halt into an exception
    // that the test can catch.
    ScopedThrowingHalt Halt;
    EXPECT_THROW(L->BuildStaticMesh(Mesh, 0.1f, true), FFatalCheckFailed);
}

TEST_F(StaticMeshBuild, LoadRebuildsTrianglesThenRecordsAndReleases)
{
    UStaticMesh* Mesh = MakeMesh(4);
    Mesh->CollisionIndexBuffers[0].Indices = {};
    // Two triangles that share the edge between vertices 1 and 2. The last corner is vertex 3, the
    // end of the line, hence the X of 10 checked below.
    for (u16 i : {0, 1, 2, 2, 1, 3})
        Mesh->CollisionIndexBuffers[0].Indices.AddItem(i);
    AddSection(Mesh, false, 2, 0);
    Mesh->TriangleMarker = -1;
    L->BuildStaticMesh(Mesh, 0.1f, true);
    // FinishLoad comes after the build: it makes the triangles from the engine copies and then
    // empties them. The source pointers are cleared too, since the arrays they pointed into are
    // gone.
    Mesh->FinishLoad();

    ASSERT_EQ(Mesh->Triangles.Array.Num(), 2);
    EXPECT_EQ(Mesh->Triangles.Array[1].Vertices[2].Position.X, 10.0f);
    EXPECT_EQ(Mesh->SourceVertices, nullptr);
    EXPECT_EQ(Mesh->SourceIndices, nullptr);
    EXPECT_EQ(Mesh->CollisionVertexRecords.Num(), 0);
    EXPECT_EQ(Mesh->CollisionIndexBuffers[0].Indices.Num(), 0);
    // The whole-mesh list calls the section's list.
    L->ApplyCallFixups();
    const auto Whole = DecodeList(host::GeAddress(L->Block() + Mesh->m_displayList->ListOffset));
    EXPECT_EQ(Whole.Count(CALL), 1u);
    // The draw is recorded in the section's list; finding it here shows that the decoder followed
    // the call.
    EXPECT_EQ(Whole.Count(PRIM), 1u);
}

// A mesh recorded once the fixup tables were applied (one loaded after the
// engine's start) is patched as its lists end: its whole-mesh list calls its
// section's list, which draws from its vertices, instead of both pointing at
// address 0.
TEST_F(StaticMeshBuild, AMeshRecordedAfterTheTablesWereAppliedIsPatchedAtOnce)
{
    auto Record = [&]
    {
        UStaticMesh* Mesh = MakeMesh(4);
        Mesh->CollisionIndexBuffers[0].Indices = {};
        for (u16 i : {0, 1, 2, 2, 1, 3})
            Mesh->CollisionIndexBuffers[0].Indices.AddItem(i);
        AddSection(Mesh, false, 2, 0);
        Mesh->TriangleMarker = -1;
        L->BuildStaticMesh(Mesh, 0.1f, true);
        Mesh->FinishLoad();
        return Mesh;
    };
    Record();
    // From here on the tables count as applied, so the mesh recorded next cannot wait for a later
    // pass over them.
    L->Finalize();
    UStaticMesh* Late = Record();
    // Decoded with no ApplyCallFixups in between, unlike in the load test above.
    const auto Whole = DecodeList(host::GeAddress(L->Block() + Late->m_displayList->ListOffset));
    EXPECT_EQ(Whole.Count(CALL), 1u);
    ASSERT_EQ(Whole.Count(PRIM), 1u);
    ASSERT_EQ(Whole.Count(VADDR), 1u);
    EXPECT_EQ(Whole.All(VADDR)[0].Argument, host::GeAddress(VertexBlock(Late)) & 0xFFFFFFu);
}

TEST_F(StaticMeshBuild, LinkListOffsetsReplayTheRecording)
{
    TArray<u8> Bytes;
    FArrayWriter Writer(Bytes);
    // Both globals are saved because the archive pointer is aimed at locals of this test and would
    // dangle after it.
    FArchive* SavedArchive = GLinkListArchive;
    const s32 SavedMake = GMakeLinkList;
    GLinkListArchive = &Writer;
    GMakeLinkList = 1;
    UStaticMesh* Recorded = MakeMesh(4);
    AddIndices(Recorded, 12, 4);
    AddSection(Recorded, false, 1, 0);
    // A strip without triangles records nothing and writes no offset, so the replay must skip it
    // as well to stay in step with the archive.
    AddSection(Recorded, true, 0, 0);
    AddSection(Recorded, true, 2, 3);
    L->BuildStaticMesh(Recorded, 0.1f, true);
    L->FinishStaticMesh(Recorded);
    GMakeLinkList = SavedMake;
    // Three offsets of 4 bytes: section 0, section 2 and the whole mesh.
    EXPECT_EQ(Bytes.Num(), 12);

    FArrayReader Reader(Bytes);
    GLinkListArchive = &Reader;
    // The replayed mesh has no vertices, because the offsets come from the archive and nothing is
    // recorded again.
    UStaticMesh* Replayed = MakeMesh(0);
    Replayed->Sections.Array = Recorded->Sections.Array;
    L->RegisterLinkListMesh(Replayed);
    // Restored ahead of the checks, since a failed ASSERT would leave the function with the
    // pointer still on the local reader.
    GLinkListArchive = SavedArchive;
    const TArray<FStaticMeshSection>& S = Replayed->Sections.Array;
    ASSERT_NE(S[0].DisplayList, nullptr);
    EXPECT_EQ(S[1].DisplayList, nullptr);
    // The two sections must not share one display list object, or the second offset read would
    // overwrite the first.
    ASSERT_NE(S[2].DisplayList, S[0].DisplayList);
    EXPECT_EQ(S[0].DisplayList->ListOffset, Recorded->Sections.Array[0].DisplayList->ListOffset);
    EXPECT_EQ(S[2].DisplayList->ListOffset, Recorded->Sections.Array[2].DisplayList->ListOffset);
    EXPECT_EQ(Replayed->m_displayList->ListOffset, Recorded->m_displayList->ListOffset);
    EXPECT_EQ(Replayed->m_displayList->m_MeshDisplayList, 1u);
}
} // namespace
