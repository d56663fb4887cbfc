// Fuzz target: the engine's record loaders take package bytes as they stand.
// The first byte picks the archive's secondary version (which switches the
// triangle, surface, polygon and track layouts); every loader then reads the
// rest from its own fresh reader.
#include "core/memory/allocator.h"
#include "core/memory/heap_allocator.h"
#include "core/tests/support/lazy_array_list.h"
#include "engine/actor/resource_records.h"
#include "platform/host/kernel/host_memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// Reads the input like a package: names as 4-byte words, object references
// as packed indices (all null), lazy arrays attached to the reader. Past the
// end it yields zeros and sets Error.
class FInputReader : public FArchive
{
public:
    // Keeps only the pointer, so the input bytes must outlive the reader. The version is set here
    // because loaders choose their layout by it from their first read on.
    FInputReader(const uint8_t* InData, s32 InSize, s32 InSecondaryVersion) : Data(InData), Size(InSize)
    {
        Loading = 1;
        Persistent = 1;
        SecondaryVersion = InSecondaryVersion;
    }
    void Serialize(void* Out, s32 Length) override
    {
        // Comparing with Size - At avoids the overflow that At + Length could hit, and testing At
        // < 0 first keeps the subtraction in range. With Size 10 and At 8, a read of 4 fails (4 >
        // 2): it gives four zeros and leaves At at 8, so a later read of 2 still succeeds.
        if (Length < 0 || At < 0 || Length > Size - At)
        {
            // A negative Length must clear nothing; cast to size_t it would become a huge count.
            std::memset(Out, 0, Length > 0 ? size_t(Length) : 0);
            Error = 1;
            return;
        }
        std::memcpy(Out, Data + At, size_t(Length));
        At += Length;
    }
    s32 Tell() override { return At; }
    s32 TotalSize() override { return Size; }
    // Takes any position unchecked, even a negative one or one past the end; the next Serialize
    // refuses it there.
    void Seek(s32 Position) override { At = Position; }
    void AttachLazyArray(FLazyArrayRecord* Record) override { LazyArrays.Attach(this, Record, Tell()); }
    void DetachLazyArray(FLazyArrayRecord* Record) override { LazyArrays.Detach(Record); }
    FArchive& SerializeName(FName& Name) override
    {
        u32 Word = 0;
        *this << Word;
        // The mask keeps the number within 0 to 65535 whatever the input holds: 0x00012345 becomes
        // 0x2345. All four bytes are consumed either way.
        Name = FName::FromNumber(s32(Word & 0xFFFF));
        return *this;
    }
    FArchive& SerializeObjectRef(UObject*& Object) override
    {
        s32 Index = 0;
        // Read only to move past the index, so that the fields after it line up.
        SerializePackedIndex(*this, Index);
        Object = nullptr;
        return *this;
    }

private:
    const uint8_t* Data;
    s32 Size;
    s32 At = 0;
    FLazyArrayList LazyArrays;
};

template <class T> void Load(const uint8_t* Data, s32 Size, s32 Version)
{
    FInputReader Reader(Data, Size, Version);
    // Declared after Reader and so destroyed before it, while the list that lazy arrays attach to
    // still exists.
    T Value{};
    Reader << Value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    // Runs once per process. The heap must be set up and GAllocator pointed at it before the first
    // loader allocates.
    static const bool Ready = []
    {
        char Name[] = "engine_records_fuzz";
        char* Argv[] = {Name, nullptr};
        host::MemoryInit(1, Argv);
        GHeapAllocator.Setup(host::LauncherHeapArea(), u32(host::kLauncherHeapAreaSize));
        GAllocator = &GHeapAllocator;
        return true;
    }();
    (void)Ready;
    // An empty input has no version byte. The upper bound, 65536 bytes included, keeps the cast to
    // s32 below exact.
    if (Size < 1 || Size > 1 << 16) return 0;
    static const s32 Versions[] = {12, 18, 19, 20, 21, 24, 33, 35};
    // The divisor must match the table's length. A first byte of 10 gives index 2, version 19.
    const s32 Version = Versions[Data[0] % 8];
    const uint8_t* Bytes = Data + 1;
    const s32 Length = s32(Size - 1);

    Load<TArray<FVector>>(Bytes, Length, Version);
    Load<TArray<FColor>>(Bytes, Length, Version);
    Load<TArray<FConvexFace>>(Bytes, Length, Version);
    Load<TArray<FGlyphPage>>(Bytes, Length, Version);
    Load<TMap<u8, u8>>(Bytes, Length, Version);
    Load<TLazyArray<u8>>(Bytes, Length, Version);
    Load<TArray<FSkinVertex>>(Bytes, Length, Version);
    Load<TArray<FLodTriangle>>(Bytes, Length, Version);
    Load<TLazyArray<FStaticMeshTriangle>>(Bytes, Length, Version);
    Load<TLazyArray<FStaticCollisionNode>>(Bytes, Length, Version);
    Load<TLazyArray<FStaticMeshIndexBlock>>(Bytes, Length, Version);
    Load<TArray<FStaticMeshSection>>(Bytes, Length, Version);
    Load<FColorStream>(Bytes, Length, Version);
    Load<TArray<FModelNode>>(Bytes, Length, Version);
    Load<TArray<FModelSurface>>(Bytes, Length, Version);
    Load<TArray<FModelVertexStream>>(Bytes, Length, Version);
    Load<TArray<FModelLeaf>>(Bytes, Length, Version);
    Load<FModelFrameRecord>(Bytes, Length, Version);
    Load<FModelByteRecord>(Bytes, Length, Version);
    Load<TArray<FPolygon>>(Bytes, Length, Version);
    Load<FNetSession>(Bytes, Length, Version);
    Load<TArray<FMeshBone>>(Bytes, Length, Version);
    Load<TArray<FLodModel>>(Bytes, Length, Version);
    Load<FSkeletalCellGrid>(Bytes, Length, Version);
    Load<TArray<FInfluenceList>>(Bytes, Length, Version);
    Load<TArray<FMeshAnimSequence>>(Bytes, Length, Version);
    Load<TArray<FMotionChunk>>(Bytes, Length, Version);
    Load<TArray<FAnimChannel>>(Bytes, Length, Version);
    Load<TArray<FBoneScaleOverride>>(Bytes, Length, Version);
    Load<TArray<FBoneOverride>>(Bytes, Length, Version);
    Load<TArray<FAnimObjectList>>(Bytes, Length, Version);
    // Reads that ran past the end are no failure here, as Load drops the reader with its Error.
    return 0;
}
