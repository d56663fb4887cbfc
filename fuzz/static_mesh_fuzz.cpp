// Fuzz target: a static mesh's stored form as a package holds it, then its
// collision data loaded on demand and queried. The first byte picks the
// package and secondary versions, the second the mesh's switches and the
// link-list mode; the rest is the mesh's stream.
#include "core/base/launcher_services.h"
#include "core/memory/allocator.h"
#include "core/tests/support/lazy_array_list.h"
#include "engine/mesh/static_mesh.h"
#include "engine/world/collision/trace_hit.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_support.h"

namespace
{
// Reads like a package: names as 4-byte words (all None here), object
// references as packed indices (all null), lazy arrays attached.
class FMeshReader : public FArrayReader
{
public:
    explicit FMeshReader(TArray<u8>& Bytes) : FArrayReader(Bytes)
    {
        Loading = 1;
        Persistent = 1;
    }
    FArchive& SerializeName(FName& Name) override
    {
        u32 Word = 0;
        *this << Word;
        Name = FName(NAME_None);
        return *this;
    }
    FArchive& SerializeObjectRef(UObject*& Object) override
    {
        s32 Index = 0;
        SerializePackedIndex(*this, Index);
        Object = nullptr;
        return *this;
    }
    void AttachLazyArray(FLazyArrayRecord* Record) override { LazyArrays.Attach(this, Record, Tell()); }
    void DetachLazyArray(FLazyArrayRecord* Record) override { LazyArrays.Detach(Record); }
    FLazyArrayList LazyArrays;
};

FVector V(float X, float Y, float Z)
{
    return {X, Y, Z, 0.0f};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size > 1 << 16) return 0;
    FFuzzInput In(Data, Size);
    const u8 Versions = In.Byte();
    const u8 Switches = In.Byte();
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            static const s32 PackageVersions[] = {90, 100, 101, 102};
            static const s32 SecondaryVersions[] = {13, 14, 16, 20, 21, 24, 35, 35};
            TArray<u8> Bytes;
            FuzzBytes(Bytes, In.Rest(), In.Left());
            FMeshReader Reader(Bytes);
            Reader.Version = PackageVersions[Versions & 3];
            Reader.SecondaryVersion = SecondaryVersions[(Versions >> 2) & 7];
            UObject* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("FuzzMeshes", 1));
            UStaticMesh* Mesh = new (Package, FName::FromText("Mesh", 1)) UStaticMesh;
            Mesh->MeshOptions = Switches & 0x3F;
            GUseLinkList = (Switches & 0x80) ? 1 : 0;
            struct FRestore
            {
                ~FRestore() { GUseLinkList = 0; }
            } Restore;
            Mesh->Serialize(Reader);
            Mesh->FinishLoad();
            Mesh->LoadDeferredData();
            FTraceHit Hit;
            Mesh->CheckLine(Hit, nullptr, V(300, 20, 10), V(-300, -10, 5), V(0, 0, 0), 0, 0);
            Mesh->CheckLine(Hit, nullptr, V(10, 300, -40), V(-20, -300, 30), V(10, 10, 20), 0, 0);
            Mesh->CheckPoint(Hit, nullptr, V(1, 2, 3), V(10, 10, 20));
        });
    return 0;
}
