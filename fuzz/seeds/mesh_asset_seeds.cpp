// Seeds of the mesh asset fuzz target: a LOD mesh, a skeletal mesh (from a
// package file, from a non-persistent archive, and saved for "-ul") and a
// sound, each as its selector byte and the bytes its export stores.
#include "engine/audio/audio_subsystem.h"
#include "engine/mesh/tests/support/test_meshes.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_meshes.h"
#include "fuzz/support/fuzz_support.h"
#include "core/base/launcher_services.h"

#include <string>
#include <vector>

void PutSeed(const char* Target, const char* Name, const std::vector<u8>& Bytes);

namespace
{
void PutAsset(const char* Name, u8 Selector, UObject* Asset)
{
    TArray<u8> Bytes;
    FFuzzWriter Writer(Bytes, FuzzMeshNames(), {});
    Writer.Persistent = (Selector & FMK_NonPersistent) ? 0 : 1;
    Asset->Serialize(Writer);
    std::vector<u8> Seed(Bytes.GetData(), Bytes.GetData() + Bytes.Num());
    Seed.insert(Seed.begin(), Selector);
    PutSeed("mesh_asset", Name, Seed);
}
} // namespace

void WriteMeshAssetSeeds()
{
    FFuzzCore Core;
    UObject* Outer = UObject::FindOrCreatePackage(nullptr, FName::FromText("Fuzz", 1));

    UTestLodMesh* Lod = new (Outer, FName::FromText("Lod", 1)) UTestLodMesh;
    Lod->LodVerts.AddItem(7);
    Lod->LodTriangles.AddItem(FLodTriangle{{0, 1, 2}, {1, 2, 3, 4, 5, 6, 7, 8}});
    Lod->LodFaces.AddItem(FLodFace{0, 1, 2, 0});
    for (u16 Point = 0; Point < 3; Point++)
        Lod->LodWedges.AddItem(FLodWedge{Point, 0.5f, 0.25f});
    Lod->LodPairs.AddItem(FLodPair{{1, 2}});
    Lod->Scale = {1, 1, 1, 0};
    PutAsset("lod-mesh", FMK_LodMesh, Lod);

    const std::vector<const char*> Bones = {"Root", "B Spine2", "B Neck", "B Head"};
    auto Skeletal = [&]
    {
        UTestSkeletalMesh* Mesh = new (Outer, FName(NAME_None)) UTestSkeletalMesh;
        BuildTestSkeleton(*Mesh, Bones);
        return Mesh;
    };
    PutAsset("skeletal-mesh", FMK_SkeletalMesh, Skeletal());
    PutAsset("skeletal-mesh-non-persistent", FMK_SkeletalMesh | FMK_NonPersistent, Skeletal());
    // Indices the load-time checks refuse: a wedge past the points, a parent
    // that is not an earlier bone, influences past the pair list.
    UTestSkeletalMesh* BadWedge = Skeletal();
    BadWedge->LodWedges[2].PointIndex = 200;
    PutAsset("skeletal-mesh-bad-wedge", FMK_SkeletalMesh, BadWedge);
    UTestSkeletalMesh* BadParent = Skeletal();
    BadParent->RefSkeleton[2].ParentIndex = 3;
    PutAsset("skeletal-mesh-bad-parent", FMK_SkeletalMesh, BadParent);
    UTestSkeletalMesh* BadPairs = Skeletal();
    BadPairs->InfluenceLists[1].FirstPair = 5;
    PutAsset("skeletal-mesh-bad-pairs", FMK_SkeletalMesh, BadPairs);
    GUseLinkList = 1;
    PutAsset("skeletal-mesh-link-list", FMK_SkeletalMeshLinkList, Skeletal());
    GUseLinkList = 0;

    USound* Sound = new (Outer, FName::FromText("Sound", 1)) USound;
    Sound->SoundId = 42;
    Sound->SoundFlags = 1;
    Sound->SoundData = "data";
    PutAsset("sound", FMK_Sound, Sound);
}
