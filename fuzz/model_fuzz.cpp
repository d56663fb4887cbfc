// The level model's stored form, its polygon list and the convex volume: the
// first byte picks the class and the archive's secondary version, the rest is
// read as that object's stored form (names as 4-byte words, references as
// packed indices into a small object list that holds a polygon list). A
// loaded model then runs its finish-load (node lists, polygon sets) and is
// saved again, after its queries ran on the loaded tree (points, cylinders,
// lines, swept cylinders, clear lines, leaves and facing nodes); a loaded
// polygon list clips each polygon.
#include "engine/actor/bsp_walks.h"
#include "engine/render/model.h"
#include "engine/render/polys.h"
#include "engine/world/collision/trace_hit.h"
#include "fuzz/support/fuzz_archive.h"
#include "fuzz/support/fuzz_record.h"
#include "fuzz/support/fuzz_support.h"

namespace
{
// Names as their 4-byte word, as the tests' record writer stores them; only None is known.
class FModelFuzzReader : public FFuzzReader
{
public:
    using FFuzzReader::FFuzzReader;
    FArchive& SerializeName(FName& Name) override
    {
        u32 Word = 0;
        *this << Word;
        if (Word != FName(NAME_None).GetIndex()) Error = 1;
        Name = FName(NAME_None);
        return *this;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FFuzzInput In(Data, Size);
    const u8 Pick = In.Byte();
    FFuzzCore Core;
    FuzzGuarded(
        [&]
        {
            const s32 Versions[] = {19, 24, 31, 33, 35};
            UClass* const Classes[] = {UModel::StaticClass(), UPolys::StaticClass(),
                                       UConvexVolume::StaticClass()};
            UPolys* Polys = static_cast<UPolys*>(MakeFuzzObject(UPolys::StaticClass(), "Polys"));
            UObject* Object = MakeFuzzObject(Classes[(Pick >> 4) % 3], "Loaded");
            if (!Polys || !Object) return;
            Polys->Polygons.AddZeroed(1);
            TArray<u8> Bytes;
            FuzzBytes(Bytes, In.Rest(), In.Left());
            FModelFuzzReader Reader(Bytes, {FName(NAME_None)}, {Polys});
            Reader.Transacting = 0;
            Reader.SecondaryVersion = Versions[(Pick & 0xF) % 5];
            Object->Serialize(Reader);
            if (UModel* Model = UModel::CastObject(Object))
            {
                Model->FinishLoad();
                (void)Model->GetCollisionExtent(nullptr);
                const FVector A = {5, -7, 3, 0}, B = {-40, 25, -10, 0}, Extent = {8, 8, 16, 0};
                FTraceHit Hit;
                (void)Model->LocatePoint(nullptr, A);
                (void)Model->CheckPoint(Hit, nullptr, A, {0, 0, 0, 0});
                (void)Model->CheckPoint(Hit, nullptr, A, Extent);
                (void)Model->CheckLine(Hit, nullptr, B, A, {0, 0, 0, 0}, 0x200, 0);
                (void)Model->CheckLine(Hit, nullptr, B, A, Extent, 0, 0);
                (void)Model->IsLineClear(B, A);
                FBox Box;
                Box.Min = B;
                Box.Max = A;
                // The leaf list is one array kept for the program's life; its
                // storage would point into this input's heap, which the next
                // input resets, so it is let go here.
                Model->LeavesInBox(Box).Empty();
                TArray<s32> Facing;
                if (Model->Nodes.Num() > 0) BspGatherFacingNodes(Model, 0, A, Extent, {1, 0, 0, 0}, Facing);
            }
            if (UPolys* Loaded = UPolys::CastObject(Object))
                for (s32 i = 0; i < Loaded->Polygons.Num(); i++)
                    ClipPolygon(Loaded->Polygons[i], {0, 0, 1, 0}, {0, 0, 0, 0}, 0, 1);
            TArray<u8> Written;
            FArrayWriter Writer(Written);
            Object->Serialize(Writer);
        });
    return 0;
}
