// LOD meshes: the saved form (placement, materials, faces, wedges and the
// LOD arrays nothing reads, unchanged through a package), the format word
// every save stores as 1, the legacy 16-bit arrays that load ignored, and the
// mesh vertex stream's stride, layout and vertex cap.
#include "engine/mesh/tests/support/test_meshes.h"

#include "tools/package_writer/tests/package_test_fixture.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

namespace
{

class LodMeshes : public PackageTest
{
protected:
    // Fills the fields with mostly distinct values, so that two fields swapped or skipped on the
    // way through an archive show up in the checks.
    UTestLodMesh* FilledMesh(const char* Name)
    {
        auto* Mesh = static_cast<UTestLodMesh*>(UObject::CreateObject(
            UTestLodMesh::StaticClass(), Scratch, N(Name), OF_Public, nullptr, GErrorDevice, 0));
        // Deliberately not 1, so a 1 found after saving must have come from the save.
        Mesh->LodFormat = 7;
        Mesh->LodCount = 3;
        Mesh->LodVerts.AddItem(0xDEADBEEF);
        // A plain test object stands in for the material, as only the reference is saved. It must
        // not be used as a UMaterial; the round trip casts it back to UObject to read its name.
        Mesh->Materials.AddItem(reinterpret_cast<UMaterial*>(Thing("Material")));
        // An empty material slot has to survive, since dropping it would shift the indices of the
        // slots after it.
        Mesh->Materials.AddItem(nullptr);
        Mesh->LodTriangles.AddItem(FLodTriangle{{1, 2, 3}, {4, 5, 6, 7, 8, 9, 10, 11}});
        Mesh->Scale = V(1, 2, 3);
        Mesh->Origin = V(-1, 0, 5);
        Mesh->RotOrigin = {16384, -2, 3};
        Mesh->LodIndices.AddItem(12);
        Mesh->LodFaces.AddItem(FLodFace{0, 1, 2, 99});
        Mesh->LodWedges.AddItem(FLodWedge{4, 0.25f, 0.75f});
        Mesh->LodPairs.AddItem(FLodPair{{21, 22}});
        Mesh->ScaledRadius = 1.5f;
        Mesh->LodValue1 = 1;
        Mesh->LodValue2 = 2;
        Mesh->LodValue3 = 3;
        Mesh->LodValue4 = 4;
        Mesh->LodValue5 = 5;
        return Mesh;
    }
};

TEST_F(LodMeshes, APackageRoundTripKeepsEveryField)
{
    UTestLodMesh* Mesh = FilledMesh("M");
    ASSERT_TRUE(Write(Scratch, {Mesh}, "Test.u"));
    // Saving changes the live mesh too, not just the stored bytes.
    EXPECT_EQ(Mesh->LodFormat, 1) << "saving sets the format";
    auto* Loaded = static_cast<UTestLodMesh*>(
        UObject::LoadObject(UTestLodMesh::StaticClass(), nullptr, "Test.M", nullptr, 0));
    ASSERT_NE(Loaded, nullptr);
    // The source mesh still exists, and finding it instead of reading the package would compare
    // the mesh with itself.
    ASSERT_NE(Loaded, Mesh);
    EXPECT_EQ(Loaded->LodFormat, 1);
    EXPECT_EQ(Loaded->LodCount, 3);
    ASSERT_EQ(Loaded->LodVerts.Num(), 1);
    EXPECT_EQ(Loaded->LodVerts[0], 0xDEADBEEFu);
    ASSERT_EQ(Loaded->Materials.Num(), 2);
    ASSERT_NE(Loaded->Materials[0], nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<UObject*>(Loaded->Materials[0])->GetName()), "Material");
    EXPECT_EQ(Loaded->Materials[1], nullptr);
    ASSERT_EQ(Loaded->LodTriangles.Num(), 1);
    EXPECT_EQ(Loaded->LodTriangles[0].Corners[2], 3);
    EXPECT_EQ(Loaded->LodTriangles[0].Values[7], 11u);
    EXPECT_EQ(Loaded->Scale, V(1, 2, 3));
    EXPECT_EQ(Loaded->Origin, V(-1, 0, 5));
    EXPECT_EQ(Loaded->RotOrigin.Pitch, 16384);
    EXPECT_EQ(Loaded->RotOrigin.Yaw, -2);
    ASSERT_EQ(Loaded->LodIndices.Num(), 1);
    EXPECT_EQ(Loaded->LodIndices[0], 12);
    ASSERT_EQ(Loaded->LodFaces.Num(), 1);
    EXPECT_EQ(Loaded->LodFaces[0].Wedge2, 2);
    EXPECT_EQ(Loaded->LodFaces[0].Value, 99);
    ASSERT_EQ(Loaded->LodWedges.Num(), 1);
    EXPECT_EQ(Loaded->LodWedges[0].PointIndex, 4);
    EXPECT_EQ(Loaded->LodWedges[0].V, 0.75f);
    ASSERT_EQ(Loaded->LodPairs.Num(), 1);
    EXPECT_EQ(Loaded->LodPairs[0].Values[1], 22u);
    EXPECT_EQ(Loaded->ScaledRadius, 1.5f);
    EXPECT_EQ(Loaded->LodValue1, 1u);
    EXPECT_EQ(Loaded->LodValue5, 5u);
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(LodMeshes, EverySaveStoresFormatOne)
{
    UTestLodMesh* Mesh = FilledMesh("M");
    // The format is set to 40 and then 41 before saving, so the second round shows that an already
    // saved mesh is normalised again.
    for (s32 Round = 0; Round < 2; Round++)
    {
        Mesh->LodFormat = 40 + Round;
        TArray<u8> Bytes = SaveObjectBytes(Mesh);
        auto* Loaded = static_cast<UTestLodMesh*>(UObject::CreateObject(
            UTestLodMesh::StaticClass(), Scratch, FName(NAME_None), 0, nullptr, GErrorDevice, 0));
        EXPECT_EQ(LoadObjectBytes(Bytes, Loaded), 0u);
        EXPECT_EQ(Loaded->LodFormat, 1) << "round " << Round;
    }
}

TEST_F(LodMeshes, LegacyShortArraysWithContentLoadIgnored)
{
    // The stored form written by hand, with both legacy arrays holding values.
    UTestLodMesh* Source = FilledMesh("Source");
    TArray<u8> Bytes;
    {
        // Repeats the order of the stored fields by hand, because a normal save leaves the two
        // legacy arrays empty. When LodMesh serialisation changes its order, this block has to
        // change with it.
        FObjectWriter W(Bytes);
        W.Persistent = 1;
        // The qualified call writes the base mesh part alone, without the LOD fields that follow
        // by hand.
        Source->UMesh::Serialize(W);
        s32 Format = 1, Count = 3;
        W << Format << Count << Source->LodVerts << Source->LodTriangles << Source->Materials << Source->Scale
          << Source->Origin << Source->RotOrigin;
        TArray<u16> Legacy;
        Legacy.AddItem(0x1111);
        Legacy.AddItem(0x2222);
        W << Legacy << Source->LodIndices << Source->LodFaces;
        // The second array has three values and the first had two, five in all, which is the count
        // used in the size check at the end.
        Legacy.AddItem(0x3333);
        W << Legacy << Source->LodWedges << Source->LodPairs;
        W << Source->ScaledRadius << Source->LodValue1 << Source->LodValue2 << Source->LodValue3
          << Source->LodValue4 << Source->LodValue5;
    }
    auto* Loaded = static_cast<UTestLodMesh*>(UObject::CreateObject(
        UTestLodMesh::StaticClass(), Scratch, N("Loaded"), 0, nullptr, GErrorDevice, 0));
    // A loader that did not read past the legacy values would take them for the fields behind
    // them, so the arrays after each one are checked as well as the final position.
    FObjectReader Reader(Bytes);
    Reader.Persistent = 1;
    Loaded->Serialize(Reader);
    EXPECT_EQ(Reader.Error, 0u);
    EXPECT_EQ(Reader.Tell(), Bytes.Num()) << "both arrays read past";
    ASSERT_EQ(Loaded->LodIndices.Num(), 1);
    EXPECT_EQ(Loaded->LodIndices[0], 12);
    ASSERT_EQ(Loaded->LodWedges.Num(), 1);
    EXPECT_EQ(Loaded->LodWedges[0].U, 0.25f);
    EXPECT_EQ(Loaded->LodValue5, 5u);

    // Saved again, both legacy arrays are empty: their five values are gone.
    TArray<u8> Again = SaveObjectBytes(Loaded);
    // The counts take the same room for 0 as for 2 or 3, so the saved form shrinks by the five
    // 2-byte values alone, 10 bytes.
    EXPECT_EQ(Again.Num(), Bytes.Num() - 5 * 2);
}

TEST(MeshVertexStream, StrideLayoutAndCap)
{
    FMeshVertexStream Full;
    Full.Vertices.Add(5);
    // Both arrays are filled with different counts, 3 and 9, so a method that looks at the wrong
    // one gives a wrong number.
    FMeshVertexStream Compact;
    Compact.bCompact = 1;
    Compact.CompactVertices.Add(3);
    Compact.Vertices.Add(9);

    EXPECT_EQ(Full.GetStride(), 48);
    EXPECT_EQ(Compact.GetStride(), 32);
    EXPECT_EQ(Full.GetByteSize(), 5 * 48);
    EXPECT_EQ(Compact.GetBaseCount(), 3) << "the array in use";
    FVertexComponent Layout[3];
    ASSERT_EQ(Full.GetFormat(Layout), 3);
    EXPECT_EQ(Layout[1].Type, 1);
    EXPECT_EQ(Layout[2].Type, 2);
    EXPECT_EQ(Layout[2].Function, 4);
    // Compact vertices keep the position type of the full layout; the normal and the texture
    // coordinates change to types 9 and 7.
    ASSERT_EQ(Compact.GetFormat(Layout), 3);
    EXPECT_EQ(Layout[0].Type, 1);
    EXPECT_EQ(Layout[0].Function, 0);
    EXPECT_EQ(Layout[1].Type, 9);
    EXPECT_EQ(Layout[1].Function, 1);
    EXPECT_EQ(Layout[2].Type, 7);
    // The address has to step through the compact array by its own vertex size: index 2 lies 64
    // bytes in.
    EXPECT_EQ(Compact.GetVertexAddress(2), Compact.CompactVertices.GetData() + 2);

    // The cap lowers the count that the stream reports, and with it the byte size, but the array
    // keeps its five vertices, as the later calls show.
    EXPECT_EQ(Full.SetVertexCap(2), 2);
    EXPECT_EQ(Full.GetVertexCount(), 2);
    EXPECT_EQ(Full.GetByteSize(), 2 * 48);
    EXPECT_EQ(Full.SetVertexCap(50), 5) << "a cap above the count is the count";
    EXPECT_EQ(Full.SetVertexCap(-1), 5) << "a negative cap gives the full count back";
    EXPECT_EQ(Full.GetVertexCount(), 5);
    EXPECT_EQ(Full.bCapped, 0);
    // Clearing reports the 48-byte array's count even for a compact stream.
    EXPECT_EQ(Compact.SetVertexCap(-1), 9);

    Full.Vertices[3].U = 0.5f;
    // Copies two vertices starting at index 2, so vertex 3 lands in Copied[1].
    FMeshVertex Copied[2];
    Full.CopyVertices(Copied, 2, 2);
    EXPECT_EQ(Copied[1].U, 0.5f);
}

} // namespace
