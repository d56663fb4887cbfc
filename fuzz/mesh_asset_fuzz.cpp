// Fuzz target: LOD meshes, skeletal meshes and sounds load from package bytes
// as they stand (the selector byte of fuzz/support/fuzz_meshes.h first). A
// skeletal mesh that loads builds its sections at once through a converter
// that traps any index outside what it was given, so an index the load-time
// checks let through is a finding; its post-load step then runs too.
#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "engine/audio/audio_subsystem.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_meshes.h"
#include "fuzz/support/fuzz_support.h"

#include <cstdlib>

namespace
{
// Checks every index against the counts the mesh gave before it.
class FCheckingSkinConverter : public FSkinConverter
{
public:
    void ResizePoints(s32 Count) override { Points = Count; }
    void SetPoint(s32 Index, const FVector&, const FVector&, float) override { Check(Index, Points); }
    void AddInfluence(s32 Index, u16, u16) override { Check(Index, Points); }
    void NormalizeWeights(s32 Index) override { Check(Index, Points); }
    void ReserveVertices(s32 Count) override { Vertices = Count; }
    void AddVertex(s32 PointIndex, float, float) override { Check(PointIndex, Points); }
    void ClearPoints() override {}
    void AddTriangles(s32 Count, const u16* Indices) override
    {
        for (s32 i = 0; i < Count * 3; i++)
            Check(Indices[i], Vertices);
    }
    void BuildBatches(s32, TArray<FSkinBatch>& Batches) override { Batches.Add(); }
    void ClearVertices() override {}

private:
    static void Check(s32 Index, s32 Count)
    {
        if (Index < 0 || Index >= Count) std::abort();
    }
    s32 Points = 0;
    s32 Vertices = 0;
};
FCheckingSkinConverter GConverter;

// Restores the link-list switches whatever the input did.
struct FLinkListScope
{
    ~FLinkListScope()
    {
        GUseLinkList = 0;
        GLinkListArchive = nullptr;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1 || Size > 1 << 16) return 0;
    FFuzzCore Core;
    FLinkListScope LinkList;
    GPSPSkinConverter = &GConverter;
    FuzzGuarded(
        [&]
        {
            const u8 Selector = Data[0];
            TArray<u8> Bytes;
            FuzzBytes(Bytes, Data + 1, Size - 1);
            FFuzzReader Ar(Bytes, FuzzMeshNames(), {});
            Ar.Persistent = (Selector & FMK_NonPersistent) ? 0 : 1;
            UObject* Outer = UObject::FindOrCreatePackage(nullptr, FName::FromText("Fuzz", 1));
            switch (Selector & 3)
            {
            case FMK_LodMesh:
                (new (Outer, FName::FromText("Lod", 1)) UTestLodMesh)->Serialize(Ar);
                break;
            case FMK_SkeletalMeshLinkList:
            case FMK_SkeletalMesh:
            {
                FFuzzReader LinkListReader(Bytes, FuzzMeshNames(), {});
                if ((Selector & 3) == FMK_SkeletalMeshLinkList)
                {
                    GUseLinkList = 1;
                    GLinkListArchive = &LinkListReader;
                }
                UTestSkeletalMesh* Mesh = new (Outer, FName::FromText("Skel", 1)) UTestSkeletalMesh;
                Mesh->Serialize(Ar);
                GLinkListArchive = nullptr;
                Mesh->FinishLoad();
                break;
            }
            case FMK_Sound:
                (new (Outer, FName::FromText("Sound", 1)) USound)->Serialize(Ar);
                break;
            }
        });
    GPSPSkinConverter = nullptr;
    return 0;
}
