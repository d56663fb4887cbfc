/*
 * Fills a skeletal mesh with small, hand-picked data and moves objects to and from byte arrays.
 * Both byte helpers run the object's own Serialize, one through a writer and one through a reader,
 * so a mesh can be built, saved and loaded into a second object for comparison.
 */
#include "engine/mesh/tests/support/test_meshes.h"

#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

namespace
{
} // namespace

// BoneNames must not be empty, since the alias reads a name from it. The influences name bones 0
// to 2, so three names are needed for all of them to exist. Arrays are appended to, so the mesh
// should start empty.
void BuildTestSkeleton(USkeletalMesh& Mesh, const std::vector<const char*>& BoneNames)
{
    const s32 Bones = s32(BoneNames.size());
    for (s32 i = 0; i < Bones; i++)
    {
        FMeshBone& Bone = Mesh.RefSkeleton[Mesh.RefSkeleton.Add()];
        Bone.Name = N(BoneNames[size_t(i)]);
        Bone.Joint.Orientation = {0, 0, 0, 1};
        Bone.Joint.Position = V(10.0f * float(i), 0, 0);
        Bone.Joint.Length = 10.0f;
        // The root names itself as parent: three bones get parents 0, 0, 1 and child counts 1, 1,
        // 0.
        Bone.ParentIndex = i > 0 ? i - 1 : 0;
        Bone.NumChildren = i + 1 < Bones ? 1 : 0;
    }
    Mesh.BoneAliases.AddItem(N("Alias"));
    Mesh.BoneAliasTargets.AddItem(N(BoneNames[Bones > 1 ? 1 : 0]));
    Mesh.AliasCoords.AddItem(FCoords{V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)});
    Mesh.BoundPoints.AddItem(FBoundPoint{1, V(1, 2, 3)});
    Mesh.BoundPoints.AddItem(FBoundPoint{2, V(0, 0, 0)});
    Mesh.BoundCapsules.AddItem(FBoundCapsule{0, 1, 5, 2, 4.0f});
    Mesh.BoundSpheres.AddItem(FBoundSphere{0, 7, 1, 3.0f});

    for (const FVector& P : {V(0, 0, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)})
        Mesh.SkinPoints.AddItem(P);
    // Points 0 and 2 have one influence each, points 1 and 3 two.
    FInfluenceList One;
    One.PointIndices.AddItem(0);
    One.PointIndices.AddItem(2);
    One.FirstPair = 0;
    FInfluenceList Two;
    Two.PointIndices.AddItem(1);
    Two.PointIndices.AddItem(3);
    // The single influences take pairs 0 and 1, so this list starts at 2 and its two points use
    // the other four. Pairs 2 and 3 add up to 35000, pairs 4 and 5 to 65535.
    Two.FirstPair = 2;
    Mesh.InfluenceLists.AddItem(One);
    Mesh.InfluenceLists.AddItem(Two);
    for (const FInfluencePair& Pair :
         {FInfluencePair{65535, 0}, FInfluencePair{65535, 1}, FInfluencePair{30000, 1},
          FInfluencePair{5000, 2}, FInfluencePair{32768, 0}, FInfluencePair{32767, 2}})
        Mesh.InfluencePairs.AddItem(Pair);

    // Wedge 0 lies outside the section; wedges 1-4 are the square's corners.
    Mesh.LodWedges.AddItem(FLodWedge{0, 0.5f, 0.5f});
    Mesh.LodWedges.AddItem(FLodWedge{0, 0.0f, 0.0f});
    Mesh.LodWedges.AddItem(FLodWedge{1, 1.0f, 0.0f});
    Mesh.LodWedges.AddItem(FLodWedge{2, 1.0f, 1.0f});
    Mesh.LodWedges.AddItem(FLodWedge{3, 0.0f, 1.0f});
    Mesh.LodFaces.AddItem(FLodFace{1, 2, 3, 0});
    Mesh.LodFaces.AddItem(FLodFace{1, 3, 4, 0});
    FLodSection& Section = Mesh.Sections[Mesh.Sections.Add()];
    Section.FirstWedge = 1;
    Section.NumWedges = 4;
    Section.FirstFace = 0;
    Section.NumFaces = 2;
    Section.Values[0] = 0x1234;

    Mesh.CellTable.AllocateCells(1, 2);
    Mesh.CellTable.Cells[0][1].Values[2] = 9;
    Mesh.CellTable.Cells[0][1].Rotation = {0, 0, 0, 1};
    Mesh.CellTable.Names.AddItem(FString("Cell"));
    Mesh.CellTable.Text = "Label";

    Mesh.Scale = V(1, 1, 1);
    // Set by hand, not computed from the points: the square ends at 1, the box at 2.
    Mesh.BoundingBox = FBox{V(0, 0, 0), V(2, 2, 2), 1};
    Mesh.BoundingSphere = FSphere{1, 1, 1, 2};
    Mesh.RawWord = 0xA1B2C3D4;
}

TArray<u8> SaveObjectBytes(UObject* Object, bool Persistent)
{
    TArray<u8> Bytes;
    FObjectWriter Writer(Bytes);
    Writer.Persistent = Persistent ? 1 : 0;
    Object->Serialize(Writer);
    return Bytes;
}

u32 LoadObjectBytes(TArray<u8>& Bytes, UObject* Object, bool Persistent)
{
    FObjectReader Reader(Bytes);
    // Set before Serialize, so that it holds for the whole load.
    Reader.Persistent = Persistent ? 1 : 0;
    Object->Serialize(Reader);
    return Reader.Error;
}
