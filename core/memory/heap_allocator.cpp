#include "core/memory/heap_allocator.h"

#include "core/base/address_word.h"
#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "platform/host/kernel/host_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// HALVORN_HEAP_POISONING is defined by the build for sanitizer builds.
#ifdef HALVORN_HEAP_POISONING
#include <sanitizer/asan_interface.h>
#endif

namespace
{
// With AddressSanitizer, everything of the heap but the bytes handed out is
// poisoned (free blocks, headers, alignment gaps, the slack of rounded
// requests), so overruns of engine-heap blocks are reported like those of the
// C library's. This file itself is built without the checks: the allocator
// reads and writes its own words in poisoned memory.
inline void Poison(const void* Ptr, size_t Size)
{
#ifdef HALVORN_HEAP_POISONING
    if (Size) __asan_poison_memory_region(Ptr, Size); // the macros are empty in this file
#else
    (void)Ptr, (void)Size;
#endif
}
inline void Unpoison(const void* Ptr, size_t Size)
{
#ifdef HALVORN_HEAP_POISONING
    if (Ptr && Size) __asan_unpoison_memory_region(Ptr, Size);
#else
    (void)Ptr, (void)Size;
#endif
}

// Pool sizing for the memory-heavy start-up map.
const FPoolConfiguration GPoolConfigurations[] = {
    {"LVS09C1_PELLMAR",
     {5790, 10482, 6052, 20089, 5878, 4328, 3112, 5417, 1907, 3263, 759, 3237, 1052, 1318, 829, 2931,
      844,  2220,  6403, 9807,  366,  949,  323,  5709, 79,   1045, 289, 1124, 112,  876,  722, 1521}},
};

// Used when no configuration matches: block size and count.
const u32 GFallbackPools[][2] = {{4, 19000}, {8, 9300}, {16, 5700}};

// Alignment of a heap request by its size: 16 for multiples of 16, 8 for
// sizes that are 8 more than one, 4 otherwise.
const u32 GAlignmentBySize[16] = {16, 4, 4, 4, 4, 4, 4, 4, 8, 4, 4, 4, 4, 4, 4, 4};

// The header word's length field is 28 bits; no request can be larger.
constexpr u32 kMaxRequest = 0x0FFFFFF0u;

// Set while a caller that copes with null (the nothrow forms of new, zlib)
// asks: a request the heap cannot serve then gives null instead of stopping
// the program. Main thread only, as the heap is.
bool GHeapRequestMayFail = false;
constexpr u32 kLengthMask = 0x0FFFFFFFu;

inline u32 RoundUp4(u32 Size)
{
    return (Size + 3) & ~3u;
}

inline FFreeBlock* BlockAt(u32 Word)
{
    return appWordToPointer<FFreeBlock>(Word);
}
inline u8* EndOf(const FFreeBlock* Block)
{
    return (u8*)Block + Block->Length;
}
} // namespace

const u32* FindPoolConfiguration(const char* MapName)
{
    char Upper[64];
    u32 Length = 0;
    for (; MapName && MapName[Length] && Length < sizeof(Upper) - 1; ++Length)
    {
        char C = MapName[Length];
        Upper[Length] = (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C;
    }
    Upper[Length] = 0;
    for (const FPoolConfiguration& Configuration : GPoolConfigurations)
        if (std::strstr(Upper, Configuration.Key)) return Configuration.Counts;
    return nullptr;
}

FHeapAllocator::~FHeapAllocator()
{
    SharedArea.store(0, std::memory_order_release);
    // Detach the pools first, so that their memory goes back to the heap and
    // not into a pool whose range still covers it.
    FMemoryPool* Pool = PoolList.Next;
    PoolList = FMemoryPool();
    ResetPoolTables();
    while (Pool)
    {
        FMemoryPool* Next = Pool->Next;
        if (Pool->Start && GAllocator == this) GAllocator->Free(Pool->Start);
        Pool->Next = Pool->Prev = nullptr;
        Pool = Next;
    }
    Unpoison(HeapBase, HeapSize); // the area goes back to the launcher
    HeapBase = nullptr;
    HeapSize = 0;
    FreeHead = FreeTail = nullptr;
    // Exit handlers that run after this destructor (a memory stack returning
    // its unused chunks, say) must not free into a heap that is gone.
    if (GAllocator == this) GAllocator = &GNullAllocator;
}

void FHeapAllocator::Init()
{
    GAllocatorReady = 1;
}

void FHeapAllocator::PublishArea()
{
    SharedArea.store(HeapSize ? (u64(appPointerToWord(HeapBase)) << 32) | HeapSize : 0,
                     std::memory_order_release);
}

void FHeapAllocator::Setup(u8* Base, u32 Size, u32)
{
    SharedArea.store(0, std::memory_order_release);
    Init();
    Unpoison(HeapBase, HeapSize); // an earlier heap's area is no longer the heap's
    Size &= ~3u;
    check(Base && (reinterpret_cast<uintptr_t>(Base) & 3) == 0 && appPointerFitsWord(Base + Size));
    check(Size >= sizeof(FFreeBlock) && Size < kMaxHeapSize);

    HeapBase = Base;
    HeapSize = Size;
    Poison(Base, Size);
    FFreeBlock* Whole = reinterpret_cast<FFreeBlock*>(Base);
    Whole->Length = Size;
    Whole->Next = Whole->Prev = 0;
    FreeHead = FreeTail = Whole;
    // The smallest granules that keep the index within its tables.
    GranuleShift = kMinGranuleShift;
    while (((Size - 1) >> GranuleShift) >= kHeapGranuleCount)
        ++GranuleShift;
    ClearIndex();
    IndexEnter(Whole);
    // Pools of an earlier heap are forgotten, like the heap itself.
    PoolList = FMemoryPool();
    ResetPoolTables();
    // Built: from here on deletes route the heap's blocks to it (the pools'
    // records below are its first).
    PublishArea();

    if (const u32* Counts = FindPoolConfiguration(GCurrentMapName))
    {
        for (u32 i = 0; i < kPoolSizeCount; ++i)
            AddPool(4 * (i + 1), s32(Counts[i]));
    }
    else
    {
        DebugPrint("CANNOT FIND POOL CONFIGURATION !!!\n");
        for (const auto& Pool : GFallbackPools)
            AddPool(Pool[0], s32(Pool[1]));
    }
}

void FHeapAllocator::AddPool(u32 BlockSize, s32 Count)
{
    FMemoryPool* Pool = new FMemoryPool();
    Pool->BlockSize = BlockSize;
    Pool->BlockCount = Count;
    if (BlockSize && Count > 0)
    {
        const u64 Bytes = u64(BlockSize) * u64(Count);
        if (Bytes > kMaxRequest) OutOfMemory();
        u8* Memory = static_cast<u8*>(Malloc(u32(Bytes), "POOL"));
        Pool->Start = Memory;
        Pool->End = Memory + Bytes;
        // Chain the blocks in ascending address order.
        for (u8* Block = Memory; Block < Pool->End; Block += BlockSize)
        {
            u8* Next = Block + BlockSize;
            *reinterpret_cast<u32*>(Block) = Next < Pool->End ? appPointerToWord(Next) : 0;
        }
        Pool->FirstFree = Memory;
        Poison(Memory, size_t(Bytes));
    }

    // Before the first pool of equal or larger block size, else at the end.
    FMemoryPool* Before = &PoolList;
    while (Before->Next && Before->Next->BlockSize < BlockSize)
        Before = Before->Next;
    Pool->Next = Before->Next;
    Pool->Prev = Before;
    if (Before->Next) Before->Next->Prev = Pool;
    Before->Next = Pool;

    if (BlockSize > PoolList.LargestBlockSize) PoolList.LargestBlockSize = BlockSize;
    if (Pool->Start)
    {
        if (!PoolList.Start || Pool->Start < PoolList.Start) PoolList.Start = Pool->Start;
        if (Pool->End > PoolList.End) PoolList.End = Pool->End;
    }
    RebuildPoolTables();
}

void FHeapAllocator::ResetPoolTables()
{
    PoolTablesValid = true;
    PoolCount = PoolRangeCount = 0;
    PoolsWithFreeBlocks = 0;
    std::memset(FirstPoolForSize, 0, sizeof(FirstPoolForSize));
}

void FHeapAllocator::RebuildPoolTables()
{
    ResetPoolTables();
    u32 Count = 0;
    for (FMemoryPool* Pool = PoolList.Next; Pool; Pool = Pool->Next)
    {
        if (Count == kMaxIndexedPools)
        {
            PoolTablesValid = false;
            return;
        }
        PoolInOrder[Count] = Pool;
        if (Pool->FirstFree) PoolsWithFreeBlocks |= u64(1) << Count;
        if (Pool->Start)
        {
            // Insertion sort by address; a handful of pools, rebuilt rarely.
            u32 At = PoolRangeCount++;
            while (At > 0 && PoolRanges[At - 1].Start > Pool->Start)
            {
                PoolRanges[At] = PoolRanges[At - 1];
                --At;
            }
            PoolRanges[At] = {Pool->Start, Pool->End, Pool, Count};
        }
        ++Count;
    }
    PoolCount = Count;

    // The list is sorted by block size, so the pools that can serve a size
    // are a suffix of it.
    u32 First = 0;
    for (u32 Quads = 0; Quads <= kPoolSizeCount; ++Quads)
    {
        while (First < Count && PoolInOrder[First]->BlockSize < 4 * Quads)
            ++First;
        FirstPoolForSize[Quads] = u8(First);
    }

    // Pool memory normally comes straight from the heap, so ranges are
    // disjoint; a pool carved from another pool's block nests instead, and
    // then only the list walk gives the list-order answer.
    for (u32 i = 1; i < PoolRangeCount; ++i)
        if (PoolRanges[i - 1].End > PoolRanges[i].Start)
        {
            PoolTablesValid = false;
            return;
        }
    if (PoolRangeCount == 0) return;
    const u32 FirstPage = u32((PoolList.Start - HeapBase) >> kPoolPageShift);
    const u32 LastPage = u32((PoolList.End - 1 - HeapBase) >> kPoolPageShift);
    u32 Range = 0;
    for (u32 Page = FirstPage; Page <= LastPage; ++Page)
    {
        const u8* PageStart = HeapBase + (uintptr_t(Page) << kPoolPageShift);
        while (Range < PoolRangeCount && PoolRanges[Range].End <= PageStart)
            ++Range;
        PoolRangeByPage[Page] = u8(Range);
    }
}

void* FHeapAllocator::Malloc(u32 Size, const char* Tag)
{
    // The common pool-sized request, without the general path's checks (a size
    // this small needs none of them).
    void* Block;
    if (Size - 1 < PoolList.LargestBlockSize && Size <= kMaxRequest)
    {
        const u32 Rounded = RoundUp4(Size);
        Block = AllocateFromPools(Rounded);
        if (!Block) Block = AllocateFromHeap(GAlignmentBySize[Size & 15], Rounded < 16 ? 16 : Rounded);
    }
    else
        Block = AllocateAligned(0, Size, Tag);
    Unpoison(Block, Size);
    return Block;
}

void* FHeapAllocator::AllocateForNew(u32 Size)
{
    if (Size > kMaxRequest)
    {
        if (GHeapRequestMayFail) return nullptr;
        OutOfMemory();
    }
    const u32 Rounded = Size ? (Size + 15) & ~15u : 16;
    if (Rounded <= PoolList.LargestBlockSize)
        if (void* Block = AllocateFromPools(Rounded))
        {
            if (!(reinterpret_cast<uintptr_t>(Block) & 15))
            {
                Unpoison(Block, Size ? Size : 1);
                return Block;
            }
            Free(Block); // a pool of another block size: not on a 16-byte line
        }
    void* Block = AllocateFromHeap(16, Rounded);
    if (Block) Unpoison(Block, Size ? Size : 1);
    return Block;
}

void* FHeapAllocator::AllocateAligned(u32 Alignment, u32 Size, const char*)
{
    if (Size == 0) return nullptr;
    if (Size > kMaxRequest) OutOfMemory();
    if (Alignment == 0)
        Alignment = GAlignmentBySize[Size & 15];
    else if (Alignment < 4)
        Alignment = 4;
    // The header keeps at most 15 gap words.
    check(Alignment <= 64 && (Alignment & (Alignment - 1)) == 0);

    u32 Rounded = RoundUp4(Size);
    void* Block = nullptr;
    if (Rounded <= PoolList.LargestBlockSize)
    {
        Block = AllocateFromPools(Rounded);
        if (Rounded < 16) Rounded = 16;
    }
    if (!Block) Block = AllocateFromHeap(Alignment, Rounded);
    Unpoison(Block, Size);
    return Block;
}

void* FHeapAllocator::AllocateFromPools(u32 Size)
{
    if (!PoolTablesValid) return AllocateFromPoolList(Size);
    u32 First;
    if (Size <= 4 * kPoolSizeCount)
        First = FirstPoolForSize[Size >> 2];
    else
    {
        // Larger pools than any configuration has: search the sorted list.
        u32 Low = 0, High = PoolCount;
        while (Low < High)
        {
            const u32 Mid = (Low + High) / 2;
            if (PoolInOrder[Mid]->BlockSize < Size)
                Low = Mid + 1;
            else
                High = Mid;
        }
        First = Low;
    }
    if (First >= kMaxIndexedPools) return nullptr;
    // The first pool at or after First in list order that has a free block:
    // the same pool the list walk would reach, overflow included.
    const u64 Candidates = PoolsWithFreeBlocks & (~u64(0) << First);
    if (!Candidates) return nullptr;
    const u32 Index = u32(__builtin_ctzll(Candidates));
    FMemoryPool* Pool = PoolInOrder[Index];
    u8* Block = Pool->FirstFree;
    Pool->FirstFree = appWordToPointer<u8>(*reinterpret_cast<u32*>(Block));
    ++Pool->BlocksInUse;
    if (!Pool->FirstFree) PoolsWithFreeBlocks &= ~(u64(1) << Index);
    return Block;
}

void* FHeapAllocator::AllocateFromPoolList(u32 Size)
{
    // Pools are in ascending block size: a full pool overflows into larger ones.
    for (FMemoryPool* Pool = PoolList.Next; Pool; Pool = Pool->Next)
    {
        if (Pool->BlockSize >= Size && Pool->FirstFree)
        {
            u8* Block = Pool->FirstFree;
            Pool->FirstFree = appWordToPointer<u8>(*reinterpret_cast<u32*>(Block));
            ++Pool->BlocksInUse;
            return Block;
        }
    }
    return nullptr;
}

void* FHeapAllocator::AllocateFromHeap(u32 Alignment, u32 Size)
{
    // First fit in address order. A block can only fit when it holds the header
    // word and the payload: the tree leads to the lowest granule that has a
    // block that long, whose blocks are tried in list order; when the alignment
    // gap leaves none of them room, the search goes on at the next such granule.
    const u32 Needed = Size + 4;
    for (u32 Granule = FindGranule(kLongestLevels - 1, 0, Needed); Granule < kHeapGranuleCount;
         Granule = FindGranule(0, Granule + 1, Needed))
    {
        for (FFreeBlock* Block = FirstInGranule(Granule); Block && GranuleOf(Block) == Granule;
             Block = BlockAt(Block->Next))
        {
            const u32 Length = Block->Length;
            if (Length < Needed) continue;
            const uintptr_t Start = reinterpret_cast<uintptr_t>(Block);
            const uintptr_t Payload = (Start + 4 + Alignment - 1) & ~uintptr_t(Alignment - 1);
            if (Payload + Size > Start + Length) continue;
            return TakeHeapBlock(Block, Payload, Size);
        }
    }
    if (GHeapRequestMayFail) return nullptr;
    OutOfMemory();
}

void* FHeapAllocator::TakeHeapBlock(FFreeBlock* Block, uintptr_t Payload, u32 Size)
{
    const uintptr_t Start = reinterpret_cast<uintptr_t>(Block);
    const uintptr_t End = Start + Block->Length;
    const uintptr_t PayloadEnd = Payload + Size;
    u32 Length = Block->Length;
    if (End - PayloadEnd > SplitThreshold())
    {
        // The remainder takes the block's place in the list and the index.
        FFreeBlock* Rest = reinterpret_cast<FFreeBlock*>(PayloadEnd);
        Rest->Length = u32(End - PayloadEnd);
        Rest->Next = Block->Next;
        Rest->Prev = Block->Prev;
        const u32 RestWord = appPointerToWord(Rest);
        if (Rest->Prev)
            BlockAt(Rest->Prev)->Next = RestWord;
        else
            FreeHead = Rest;
        if (Rest->Next)
            BlockAt(Rest->Next)->Prev = RestWord;
        else
            FreeTail = Rest;
        IndexReplace(Block, Rest);
        Length = u32(PayloadEnd - Start);
    }
    else
    {
        UnlinkFreeBlock(Block);
    }
    const u32 GapWords = u32((Payload - 4 - Start) / 4);
    *reinterpret_cast<u32*>(Payload - 4) = Length | (GapWords << 28);
    return reinterpret_cast<void*>(Payload);
}

void FHeapAllocator::OutOfMemory() const
{
    DebugPrint("OUT OF MEMORY!!!!!!!!!!!\n");
    appFailedCheck("0");
}

FMemoryPool* FHeapAllocator::LocatePool(const void* Ptr, u32& ListIndex) const
{
    const u8* P = static_cast<const u8*>(Ptr);
    if (P < PoolList.Start || P >= PoolList.End) return nullptr;
    if (PoolTablesValid)
    {
        // Ranges are disjoint and sorted, so the first one ending above P is the
        // only candidate; the page table starts the search at most a page away.
        u32 Range = PoolRangeByPage[(P - HeapBase) >> kPoolPageShift];
        while (Range < PoolRangeCount && PoolRanges[Range].End <= P)
            ++Range;
        if (Range == PoolRangeCount || P < PoolRanges[Range].Start) return nullptr;
        ListIndex = PoolRanges[Range].ListIndex;
        return PoolRanges[Range].Pool;
    }
    ListIndex = 0;
    for (FMemoryPool* Pool = PoolList.Next; Pool; Pool = Pool->Next)
        if (P >= Pool->Start && P < Pool->End) return Pool;
    return nullptr;
}

FMemoryPool* FHeapAllocator::FindPoolMutable(const void* Ptr) const
{
    u32 ListIndex;
    return LocatePool(Ptr, ListIndex);
}

const FMemoryPool* FHeapAllocator::FindPool(const void* Ptr) const
{
    return FindPoolMutable(Ptr);
}

void FHeapAllocator::ReturnToPool(FMemoryPool* Pool, u32 ListIndex, void* Ptr)
{
    *static_cast<u32*>(Ptr) = appPointerToWord(Pool->FirstFree);
    Pool->FirstFree = static_cast<u8*>(Ptr);
    --Pool->BlocksInUse;
    if (PoolTablesValid) PoolsWithFreeBlocks |= u64(1) << ListIndex;
}

u8* FHeapAllocator::HeapBlockStart(const void* Ptr) const
{
    const u32 Header = static_cast<const u32*>(Ptr)[-1];
    return (u8*)Ptr - 4 - 4 * (Header >> 28);
}

u32 FHeapAllocator::HeapBlockCapacity(const void* Ptr) const
{
    const u32 Length = static_cast<const u32*>(Ptr)[-1] & kLengthMask;
    return u32(HeapBlockStart(Ptr) + Length - static_cast<const u8*>(Ptr));
}

u32 FHeapAllocator::UsableSize(const void* Ptr) const
{
    if (const FMemoryPool* Pool = FindPool(Ptr)) return Pool->BlockSize;
    return HeapBlockCapacity(Ptr);
}

void FHeapAllocator::Free(void* Ptr)
{
    if (!Ptr) return;
    // Volatile memory is never the heap's; its blocks are not freed one by one.
    if (GUseLinkList && qelVolatileContains(Ptr)) return;
    u32 ListIndex;
    if (FMemoryPool* Pool = LocatePool(Ptr, ListIndex))
    {
        Poison(Ptr, Pool->BlockSize);
        ReturnToPool(Pool, ListIndex, Ptr);
        return;
    }
    FreeHeapBlock(Ptr);
}

void FHeapAllocator::FreeHeapBlock(void* Ptr)
{
    const u32 Length = static_cast<u32*>(Ptr)[-1] & kLengthMask;
    FFreeBlock* Block = reinterpret_cast<FFreeBlock*>(HeapBlockStart(Ptr));
    Poison(Ptr, size_t(reinterpret_cast<u8*>(Block) + Length - static_cast<u8*>(Ptr)));
    Block->Length = Length;
    Block->Next = Block->Prev = 0;
    InsertFreeBlock(Block);
}

void* FHeapAllocator::Realloc(void* Ptr, u32 Size, const char* Tag)
{
    if (!Ptr) return Malloc(Size, nullptr);
    if (Size == 0)
    {
        Free(Ptr);
        return nullptr;
    }
    if (Size > kMaxRequest) OutOfMemory();
    const u32 Rounded = RoundUp4(Size);
    u32 ListIndex = 0;
    FMemoryPool* Pool = LocatePool(Ptr, ListIndex);

    if (Rounded <= PoolList.LargestBlockSize)
    {
        // Small results always move, even out of the heap into a pool.
        void* New = Malloc(Rounded, Tag);
        const u32 Capacity = Pool ? Pool->BlockSize : HeapBlockCapacity(Ptr);
        Unpoison(Ptr, Capacity); // the old slack is copied along, then freed
        std::memcpy(New, Ptr, Capacity < Rounded ? Capacity : Rounded);
        Poison(static_cast<u8*>(New) + Size, Rounded - Size);
        Free(Ptr);
        return New;
    }
    if (Pool)
    {
        void* New = Malloc(Rounded, Tag);
        Unpoison(Ptr, Pool->BlockSize);
        std::memcpy(New, Ptr, Pool->BlockSize);
        Poison(static_cast<u8*>(New) + Size, Rounded - Size);
        Poison(Ptr, Pool->BlockSize);
        ReturnToPool(Pool, ListIndex, Ptr);
        return New;
    }
    const u32 Capacity = HeapBlockCapacity(Ptr);
    if (Capacity >= Rounded)
    {
        // Shrink in place; the tail is only worth freeing above the threshold.
        u8* Start = HeapBlockStart(Ptr);
        u32* Header = static_cast<u32*>(Ptr) - 1;
        u8* BlockEnd = Start + (*Header & kLengthMask);
        u8* NewEnd = static_cast<u8*>(Ptr) + Rounded;
        const u32 Tail = u32(BlockEnd - NewEnd);
        if (Tail > SplitThreshold())
        {
            *Header = (*Header & ~kLengthMask) | u32(NewEnd - Start);
            FFreeBlock* TailBlock = reinterpret_cast<FFreeBlock*>(NewEnd);
            TailBlock->Length = Tail;
            TailBlock->Next = TailBlock->Prev = 0;
            InsertFreeBlock(TailBlock);
        }
        // The tail given up (split off or kept as slack) was handed out before.
        Unpoison(Ptr, Size);
        Poison(static_cast<u8*>(Ptr) + Size, size_t(BlockEnd - (static_cast<u8*>(Ptr) + Size)));
        return Ptr;
    }
    void* New = AllocateAligned(0, Rounded, Tag);
    Unpoison(Ptr, Capacity);
    std::memcpy(New, Ptr, Capacity);
    Poison(static_cast<u8*>(New) + Size, Rounded - Size);
    if (GUseLinkList && qelVolatileContains(Ptr)) return New; // as Free: never the heap's
    FreeHeapBlock(Ptr);
    return New;
}

void FHeapAllocator::UnlinkFreeBlock(FFreeBlock* Block)
{
    if (Block->Prev)
        BlockAt(Block->Prev)->Next = Block->Next;
    else
        FreeHead = BlockAt(Block->Next);
    if (Block->Next)
        BlockAt(Block->Next)->Prev = Block->Prev;
    else
        FreeTail = BlockAt(Block->Prev);
    IndexRemove(Block, BlockAt(Block->Next));
}

void FHeapAllocator::InsertFreeBlock(FFreeBlock* Block)
{
    const u32 BlockWord = appPointerToWord(Block);
    if (!FreeHead)
    {
        FreeHead = FreeTail = Block;
        IndexEnter(Block);
        return;
    }
    if (Block < FreeHead)
    {
        FFreeBlock* OldHead = FreeHead;
        if (EndOf(Block) == (u8*)OldHead)
        {
            TakeOverFollowing(Block, OldHead);
            return;
        }
        Block->Next = appPointerToWord(OldHead);
        OldHead->Prev = BlockWord;
        FreeHead = Block;
        IndexEnter(Block);
        return;
    }

    FFreeBlock* Preceding = FindPreceding(Block);
    FFreeBlock* Following = BlockAt(Preceding->Next);

    if (EndOf(Preceding) == (u8*)Block)
    {
        // The block only lengthens the one before it (and takes in the one
        // after it when that touches it): it never enters the list itself.
        u32 Length = Block->Length;
        if (Following && EndOf(Block) == (u8*)Following)
        {
            Length += Following->Length;
            UnlinkFreeBlock(Following);
        }
        Preceding->Length += Length;
        IndexEnter(Preceding);
        return;
    }

    if (Following && EndOf(Block) == (u8*)Following)
    {
        TakeOverFollowing(Block, Following);
        return;
    }
    Block->Prev = appPointerToWord(Preceding);
    Block->Next = appPointerToWord(Following);
    Preceding->Next = BlockWord;
    if (Following)
        Following->Prev = BlockWord;
    else
        FreeTail = Block;
    IndexEnter(Block);
}

void FHeapAllocator::TakeOverFollowing(FFreeBlock* Block, FFreeBlock* Following)
{
    // Block, not in the list, ends where Following starts: it takes
    // Following's place in the list, and in the index its granule's entry
    // only grows when both start in one granule.
    const u32 BlockWord = appPointerToWord(Block);
    const u32 FollowingWord = appPointerToWord(Following);
    Block->Length += Following->Length;
    Block->Prev = Following->Prev;
    Block->Next = Following->Next;
    if (Block->Prev)
        BlockAt(Block->Prev)->Next = BlockWord;
    else
        FreeHead = Block;
    if (Block->Next)
        BlockAt(Block->Next)->Prev = BlockWord;
    else
        FreeTail = Block;
    const u32 Granule = GranuleOf(Following);
    if (GranuleOf(Block) != Granule)
    {
        // Following was its granule's first free block; the one after it in
        // the list follows it there when it starts in that granule.
        IndexRemove(Following, BlockAt(Block->Next));
        IndexEnter(Block);
        return;
    }
    FGranule& G = Granules[Granule];
    if (G.First == FollowingWord) G.First = BlockWord;
    if (G.Last == FollowingWord) G.Last = BlockWord;
    RaiseLongest(0, Granule, Block->Length);
}

FFreeBlock* FHeapAllocator::FirstInGranule(u32 Granule) const
{
    return BlockAt(Granules[Granule].First);
}

void FHeapAllocator::ClearIndex()
{
    std::memset(Granules, 0, sizeof(Granules));
    std::memset(GranuleBits, 0, sizeof(GranuleBits));
    std::memset(GranuleSummary, 0, sizeof(GranuleSummary));
    std::memset(Longest, 0, sizeof(Longest));
}

namespace
{
// Bit i set: Row[i] >= Needed, for the 16 entries of one node. Entries are
// lengths below 2^28, so signed compares order them.
inline u32 AtLeastMask(const u32* Row, u32 Needed)
{
#ifdef __SSE2__
    const __m128i Below = _mm_set1_epi32(s32(Needed) - 1);
    u32 Mask = 0;
    for (u32 i = 0; i < 4; ++i)
    {
        const __m128i Entries = _mm_load_si128(reinterpret_cast<const __m128i*>(Row) + i);
        Mask |= u32(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(Entries, Below)))) << (4 * i);
    }
    return Mask;
#else
    u32 Mask = 0;
    for (u32 i = 0; i < 16; ++i)
        Mask |= u32(Row[i] >= Needed) << i;
    return Mask;
#endif
}
// The longest of the 16 entries of one node, entry Lane taken as Value. The
// caller stores Value only afterwards: a wide load of a row just written
// narrowly would wait for the store.
inline u32 RowMaximumWith(const u32* Row, u32 Lane, u32 Value)
{
#ifdef __SSE2__
    const __m128i* Rows = reinterpret_cast<const __m128i*>(Row);
    const __m128i LaneIndex = _mm_set1_epi32(s32(Lane)), NewValue = _mm_set1_epi32(s32(Value));
    auto Entries = [&](u32 i)
    {
        const __m128i Here =
            _mm_cmpeq_epi32(_mm_setr_epi32(4 * i, 4 * i + 1, 4 * i + 2, 4 * i + 3), LaneIndex);
        return _mm_or_si128(_mm_and_si128(Here, NewValue), _mm_andnot_si128(Here, _mm_load_si128(Rows + i)));
    };
    auto Max = [](__m128i A, __m128i B)
    {
        const __m128i Greater = _mm_cmpgt_epi32(A, B);
        return _mm_or_si128(_mm_and_si128(Greater, A), _mm_andnot_si128(Greater, B));
    };
    __m128i M = Max(Max(Entries(0), Entries(1)), Max(Entries(2), Entries(3)));
    M = Max(M, _mm_shuffle_epi32(M, _MM_SHUFFLE(1, 0, 3, 2)));
    M = Max(M, _mm_shuffle_epi32(M, _MM_SHUFFLE(2, 3, 0, 1)));
    return u32(_mm_cvtsi128_si32(M));
#else
    u32 Maximum = 0;
    for (u32 i = 0; i < 16; ++i)
    {
        const u32 Entry = i == Lane ? Value : Row[i];
        Maximum = Entry > Maximum ? Entry : Maximum;
    }
    return Maximum;
#endif
}
inline u32 RowMaximum(const u32* Row)
{
    return RowMaximumWith(Row, 0, Row[0]);
}
constexpr u32 LevelSize(u32 Level)
{
    return kLongestLevelStart[Level + 1] - kLongestLevelStart[Level];
}
} // namespace

u32 FHeapAllocator::FindGranule(u32 Level, u32 Index, u32 Needed) const
{
    // Up while the rest of the node holds nothing long enough, then down to
    // the first entry that does at each level below.
    for (;; ++Level)
    {
        if (Level == kLongestLevels) return kHeapGranuleCount;
        if (Index >= LevelSize(Level))
        {
            Index = LevelSize(Level) / 16;
            continue;
        }
        const u32 Mask =
            AtLeastMask(Longest + kLongestLevelStart[Level] + (Index & ~15u), Needed) >> (Index & 15);
        if (Mask)
        {
            Index += u32(__builtin_ctz(Mask));
            break;
        }
        Index = Index / 16 + 1;
    }
    while (Level-- > 0)
    {
        Index *= 16;
        Index += u32(__builtin_ctz(AtLeastMask(Longest + kLongestLevelStart[Level] + Index, Needed)));
    }
    return Index;
}

FFreeBlock* FHeapAllocator::FindPreceding(const FFreeBlock* Block) const
{
    // Within the block's own granule when a free block below it starts there,
    // else the highest free block of the nearest granule below that has one.
    const u32 Granule = GranuleOf(Block);
    const FGranule& Own = Granules[Granule];
    const u32 Word = appPointerToWord(Block);
    if (Own.First && Own.First < Word)
    {
        if (Own.Last < Word) return BlockAt(Own.Last);
        FFreeBlock* Before = BlockAt(Own.First);
        for (FFreeBlock* Next = BlockAt(Before->Next); Next < Block; Next = BlockAt(Next->Next))
            Before = Next;
        return Before;
    }
    // The list's head lies below Block, so such a granule exists.
    u32 WordIndex = Granule / 64;
    u64 Bits = GranuleBits[WordIndex] & ((u64(1) << (Granule % 64)) - 1);
    if (!Bits)
    {
        u32 SummaryIndex = WordIndex / 64;
        u64 Summary = GranuleSummary[SummaryIndex] & ((u64(1) << (WordIndex % 64)) - 1);
        while (!Summary)
        {
            check(SummaryIndex > 0);
            Summary = GranuleSummary[--SummaryIndex];
        }
        WordIndex = SummaryIndex * 64 + 63 - u32(__builtin_clzll(Summary));
        Bits = GranuleBits[WordIndex];
    }
    return BlockAt(Granules[WordIndex * 64 + 63 - u32(__builtin_clzll(Bits))].Last);
}

void FHeapAllocator::RaiseLongest(u32 Level, u32 Index, u32 Length)
{
    for (; Level < kLongestLevels; ++Level, Index /= 16)
    {
        u32& Entry = Longest[kLongestLevelStart[Level] + Index];
        if (Entry >= Length) return;
        Entry = Length;
    }
}

void FHeapAllocator::SetLongest(u32 Granule, u32 Length)
{
    u32 Index = Granule;
    for (u32 Level = 0;; ++Level)
    {
        u32* Entry = Longest + kLongestLevelStart[Level] + Index;
        const u32 Old = *Entry;
        if (Old == Length) return;
        if (Level + 1 == kLongestLevels || Length > Old)
        {
            // A longer entry only raises the ones above it.
            *Entry = Length;
            if (Length > Old) RaiseLongest(Level + 1, Index / 16, Length);
            return;
        }
        // A shorter one changes the entry above only when it was its longest.
        const u32 Above = Longest[kLongestLevelStart[Level + 1] + Index / 16];
        if (Old < Above)
        {
            *Entry = Length;
            return;
        }
        const u32 Maximum = RowMaximumWith(Entry - Index % 16, Index % 16, Length);
        *Entry = Length;
        Index /= 16;
        Length = Maximum;
    }
}

void FHeapAllocator::IndexEnter(FFreeBlock* Block)
{
    const u32 Granule = GranuleOf(Block);
    const u32 Word = appPointerToWord(Block);
    FGranule& G = Granules[Granule];
    if (!G.First)
    {
        G.First = G.Last = Word;
        GranuleBits[Granule / 64] |= u64(1) << (Granule % 64);
        GranuleSummary[Granule / 4096] |= u64(1) << (Granule / 64 % 64);
    }
    else if (Word < G.First)
        G.First = Word;
    else if (Word > G.Last)
        G.Last = Word;
    RaiseLongest(0, Granule, Block->Length);
}

u32 FHeapAllocator::LongestInGranule(u32 Granule) const
{
    u32 Length = 0;
    for (const FFreeBlock* Block = FirstInGranule(Granule); Block && GranuleOf(Block) == Granule;
         Block = BlockAt(Block->Next))
        Length = Block->Length > Length ? Block->Length : Length;
    return Length;
}

void FHeapAllocator::IndexReplace(FFreeBlock* Block, FFreeBlock* Rest)
{
    const u32 Granule = GranuleOf(Block);
    if (GranuleOf(Rest) != Granule)
    {
        IndexRemove(Block, Rest);
        IndexEnter(Rest);
        return;
    }
    // The granule keeps its blocks: Rest stands where Block stood.
    FGranule& G = Granules[Granule];
    const u32 Word = appPointerToWord(Block);
    if (G.First == Word) G.First = appPointerToWord(Rest);
    if (G.Last == Word) G.Last = appPointerToWord(Rest);
    if (Block->Length < Longest[Granule]) return;
    SetLongest(Granule, LongestInGranule(Granule));
}

void FHeapAllocator::IndexRemove(FFreeBlock* Block, FFreeBlock* Successor)
{
    const u32 Granule = GranuleOf(Block);
    const u32 Word = appPointerToWord(Block);
    FGranule& G = Granules[Granule];
    if (G.First == Word && G.Last == Word)
    {
        G.First = G.Last = 0;
        u64& Bits = GranuleBits[Granule / 64];
        Bits &= ~(u64(1) << (Granule % 64));
        if (!Bits) GranuleSummary[Granule / 4096] &= ~(u64(1) << (Granule / 64 % 64));
        SetLongest(Granule, 0);
        return;
    }
    // Other blocks of the granule lie between its first and last.
    if (G.First == Word)
        G.First = appPointerToWord(Successor);
    else if (G.Last == Word)
        G.Last = Block->Prev;
    // Only the granule's longest block changes its entry: the others are
    // looked at again to find the new longest.
    if (Block->Length < Longest[Granule]) return;
    SetLongest(Granule, LongestInGranule(Granule));
}

void FHeapAllocator::ClearFreeMemory()
{
    for (FFreeBlock* Block = FreeHead; Block; Block = BlockAt(Block->Next))
    {
        u8* Rest = reinterpret_cast<u8*>(Block) + sizeof(FFreeBlock);
        Unpoison(Rest, Block->Length - sizeof(FFreeBlock));
        std::memset(Rest, 0, Block->Length - sizeof(FFreeBlock));
        Poison(Rest, Block->Length - sizeof(FFreeBlock));
    }
}

void FHeapAllocator::Reset()
{
    SharedArea.store(0, std::memory_order_release);
    Unpoison(HeapBase, HeapSize);
    HeapBase = nullptr;
    HeapSize = 0;
    FreeHead = FreeTail = nullptr;
    ClearIndex();
    GranuleShift = kMinGranuleShift;
    PoolList = FMemoryPool();
    ResetPoolTables();
    // The pools' records lay in the forgotten area: no table keeps them.
    std::memset(PoolInOrder, 0, sizeof(PoolInOrder));
    std::memset(PoolRanges, 0, sizeof(PoolRanges));
}

const FFreeBlock* FHeapAllocator::NextFreeBlock(const FFreeBlock* Block)
{
    return BlockAt(Block->Next);
}

bool FHeapAllocator::Validate() const
{
    const FFreeBlock* Prev = nullptr;
    const u8* HeapEnd = HeapBase + HeapSize;
    for (const FFreeBlock* Block = FreeHead; Block; Prev = Block, Block = BlockAt(Block->Next))
    {
        const u8* Start = reinterpret_cast<const u8*>(Block);
        if (Start < HeapBase || Block->Length < sizeof(FFreeBlock) || (Block->Length & 3) ||
            Block->Length > u32(HeapEnd - Start))
            return false;
        if (BlockAt(Block->Prev) != Prev) return false;
        if (Prev && EndOf(Prev) >= Start) return false; // unordered, overlapping or left unmerged
        // The granule's slot holds the lowest free block starting in it.
        const FFreeBlock* Slot = FirstInGranule(GranuleOf(Block));
        const bool FirstOfGranule = !Prev || GranuleOf(Prev) != GranuleOf(Block);
        if (FirstOfGranule ? Slot != Block : Slot > Block) return false;
    }
    if (FreeTail != Prev) return false;
    // Per granule: its first and last free block, its bit, and its longest
    // block exactly; each entry above the longest of the 16 below it.
    if (!HeapSize) return true;
    for (u32 Granule = 0; Granule < kHeapGranuleCount; ++Granule)
    {
        const FGranule& G = Granules[Granule];
        const bool Bit = (GranuleBits[Granule / 64] >> (Granule % 64)) & 1;
        if (Bit != (G.First != 0)) return false;
        u32 Length = 0;
        const FFreeBlock* Last = nullptr;
        for (const FFreeBlock* Block = FirstInGranule(Granule); Block && GranuleOf(Block) == Granule;
             Block = BlockAt(Block->Next))
        {
            Length = Block->Length > Length ? Block->Length : Length;
            Last = Block;
        }
        if (G.First && (GranuleOf(BlockAt(G.First)) != Granule ||
                        (BlockAt(G.First)->Prev && GranuleOf(BlockAt(BlockAt(G.First)->Prev)) == Granule)))
            return false;
        if (BlockAt(G.Last) != Last || Longest[Granule] != Length) return false;
    }
    for (u32 Word = 0; Word < kHeapGranuleCount / 64; ++Word)
        if (((GranuleSummary[Word / 64] >> (Word % 64)) & 1) != (GranuleBits[Word] != 0)) return false;
    for (u32 Level = 1; Level < kLongestLevels; ++Level)
        for (u32 Index = 0; Index < LevelSize(Level - 1) / 16; ++Index)
            if (Longest[kLongestLevelStart[Level] + Index] !=
                RowMaximum(Longest + kLongestLevelStart[Level - 1] + 16 * Index))
                return false;
    return true;
}

// The one engine heap, empty until the launcher sets it up.
constinit FHeapAllocator GHeapAllocator;

// ---------------------------------------------------------------------------
// Global allocation. The engine heap serves new once it is set up; delete routes
// by address, because memory taken from the C library before set-up (static
// constructors, test runners) is freed later.

namespace
{
// The host layer's own state never lives in the engine heap. Its threads (the
// display thread among them, which runs while the main thread sets the heap
// up) are answered by their own scope before anything of the heap is read.
inline bool HeapServesNew()
{
    return !host::InSystemAllocationScope() && GAllocatorReady && GHeapAllocator.IsSetUp();
}

// C++ promises blocks aligned for any fundamental type (16 bytes here), and
// the compiler relies on it, so new never gets the heap's 4-byte blocks.
void* HeapNew(size_t Size, const char* Tag)
{
    if (Size > kMaxRequest) GHeapAllocator.Malloc(~0u, Tag); // reports out of memory
    return GHeapAllocator.AllocateForNew(u32(Size));
}

void* AllocateForNewOrNull(size_t Size)
{
    GHeapRequestMayFail = true;
    void* Block = GHeapAllocator.AllocateForNew(u32(Size));
    GHeapRequestMayFail = false;
    return Block;
}

void* RoutedNew(size_t Size, const char* Tag)
{
    if (HeapServesNew()) return HeapNew(Size, Tag);
    if (void* P = std::malloc(Size ? Size : 1)) return P;
    throw std::bad_alloc();
}

void* RoutedAlignedNew(size_t Size, std::align_val_t AlignValue)
{
    const size_t Alignment = static_cast<size_t>(AlignValue);
    if (HeapServesNew() && Alignment <= 64)
    {
        // Pool blocks are only 4-byte aligned: ask for more than any pool holds.
        const size_t AboveThePools = size_t(GHeapAllocator.LargestPoolBlockSize()) + 4;
        if (Size > kMaxRequest) HeapNew(Size, "new");
        return GHeapAllocator.AllocateAligned(u32(Alignment),
                                              u32(Size < AboveThePools ? AboveThePools : Size), "new");
    }
    void* P = nullptr;
    if (posix_memalign(&P, Alignment < sizeof(void*) ? sizeof(void*) : Alignment, Size ? Size : 1) != 0)
        throw std::bad_alloc();
    return P;
}

void RoutedDelete(void* Ptr) noexcept
{
    if (!Ptr) return;
    if (GHeapAllocator.SharedAreaContains(Ptr))
        GHeapAllocator.Free(Ptr);
    else if (!host::IsConsoleAddress(Ptr)) // console memory of a heap since reset is left alone
        std::free(Ptr);
}
} // namespace

void* operator new(size_t Size)
{
    return RoutedNew(Size, "new");
}
void* operator new[](size_t Size)
{
    return RoutedNew(Size, "new");
}
void* operator new(size_t Size, FAllocTag Tag)
{
    return RoutedNew(Size, Tag.Text);
}
void* operator new[](size_t Size, FAllocTag Tag)
{
    return RoutedNew(Size, Tag.Text);
}
void* operator new(size_t Size, const std::nothrow_t&) noexcept
{
    // On the engine heap a request it cannot serve gives null, as the
    // nothrow form promises, instead of stopping the program.
    if (HeapServesNew()) return Size > kMaxRequest ? nullptr : AllocateForNewOrNull(Size);
    try
    {
        return RoutedNew(Size, "new");
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[](size_t Size, const std::nothrow_t& Tag) noexcept
{
    return operator new(Size, Tag);
}
void* operator new(size_t Size, std::align_val_t Alignment)
{
    return RoutedAlignedNew(Size, Alignment);
}
void* operator new[](size_t Size, std::align_val_t Alignment)
{
    return RoutedAlignedNew(Size, Alignment);
}
void* operator new(size_t Size, std::align_val_t Alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return RoutedAlignedNew(Size, Alignment);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[](size_t Size, std::align_val_t Alignment, const std::nothrow_t& Tag) noexcept
{
    return operator new(Size, Alignment, Tag);
}

void operator delete(void* Ptr) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete[](void* Ptr) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete(void* Ptr, size_t) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete[](void* Ptr, size_t) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete(void* Ptr, const std::nothrow_t&) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete[](void* Ptr, const std::nothrow_t&) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete(void* Ptr, std::align_val_t) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete[](void* Ptr, std::align_val_t) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete(void* Ptr, size_t, std::align_val_t) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete[](void* Ptr, size_t, std::align_val_t) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete(void* Ptr, std::align_val_t, const std::nothrow_t&) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete[](void* Ptr, std::align_val_t, const std::nothrow_t&) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete(void* Ptr, FAllocTag) noexcept
{
    RoutedDelete(Ptr);
}
void operator delete[](void* Ptr, FAllocTag) noexcept
{
    RoutedDelete(Ptr);
}

void* appZlibAlloc(void*, u32 Items, u32 Size)
{
    const u64 Bytes = u64(Items) * u64(Size);
    if (Bytes > kMaxRequest) return nullptr; // zlib reports a memory error
    if (HeapServesNew()) return AllocateForNewOrNull(size_t(Bytes));
    return std::malloc(size_t(Bytes));
}

void appZlibFree(void*, void* Ptr)
{
    RoutedDelete(Ptr);
}
