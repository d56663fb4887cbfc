// The engine heap: one contiguous area that the launcher hands over at start-up
// and that is never grown. Requests up to the largest pool block size are served
// from fixed-size block pools carved out of the heap itself (constant time, no
// header). Everything else, and small requests whose pools are full, comes from
// an address-ordered first-fit free list whose blocks merge with both neighbours
// when freed. A heap block costs a 4-byte header plus its alignment gap, and a
// split only happens when the tail left over is larger than any pool block, so
// the heap never produces fragments the pools could serve.
// No lock is taken: callers must never use one heap from two threads at once.
// Only the heap's area is published to every thread (SharedAreaContains), so
// that a host thread which frees its own blocks while the main thread sets the
// heap up tells them apart from the heap's without reading the heap's state.
//
// Side tables keep every operation cheap without changing which block a request
// gets: the pools in list order with a bitmap of those that have a free block
// and a table from request size to the first pool large enough (pool allocation
// is a bit scan), the pools' memory ranges sorted by address with a 4 KB page
// table over them (freeing a pool block is a table look-up), and a free-block
// index over granules of the heap (1 KB, or larger for heaps over 32 MB): per
// granule the lowest and highest free block that start in it, a bitmap of the
// granules that have one, and a 16-way tree of maxima over the granules, each
// entry the length of the longest free block below it. The first-fit search
// descends that tree to the lowest granule with a block long enough and tries
// that granule's blocks in list order; freeing takes the highest free block of
// the nearest granule below from the bitmap. Both touch a few cache lines of
// the tables and the blocks of one granule. The pool tables cost about 16 KB
// inside the allocator object and are rebuilt whenever a pool is added; with
// more than 64 pools, or pools whose memory nests, the plain list walks are
// used instead. The free-block index costs about 400 KB inside the object.
//
// All words inside heap memory are 32-bit: free-block links and pool free-chain
// links are addresses kept through core/base/address_word.h (the heap lies in the
// console's main memory, below 4 GB).
#pragma once

#include "core/memory/allocator.h"

#include <atomic>

// Number of pool block sizes a configuration describes: 4, 8, ..., 128 bytes.
constexpr u32 kPoolSizeCount = 32;
// The largest heap: 48 MB.
constexpr u32 kMaxHeapSize = 768u << 16;
// The free-block index: at most this many granules, each at least 1 KB.
constexpr u32 kHeapGranuleCount = 32768;
constexpr u32 kMinGranuleShift = 10;
// Its tree of maxima: 16 entries per node, four levels over the granules
// (the top one has 8 entries and 8 that stay 0).
constexpr u32 kLongestLevels = 4;
constexpr u32 kLongestLevelStart[kLongestLevels + 1] = {0, 32768, 32768 + 2048, 32768 + 2048 + 128,
                                                        32768 + 2048 + 128 + 16};
// Pools beyond this many are served by walking the pool list.
constexpr u32 kMaxIndexedPools = 64;
// Granularity of the page table that finds a pool by address.
constexpr u32 kPoolPageShift = 12;

// Per-map pool sizing: the key is matched as a substring of the upper-cased
// start-up map name; Counts[i] is the block count for block size 4 * (i + 1).
struct FPoolConfiguration
{
    const char* Key;
    u32 Counts[kPoolSizeCount];
};

// The block counts of the first configuration whose key occurs in MapName (case
// does not matter; up to 63 characters are looked at), or null.
const u32* FindPoolConfiguration(const char* MapName);

// One pool of equal-size blocks. The list head embedded in the allocator keeps,
// over all pools, the largest block size and the lowest start and highest end
// of pool memory. A free block holds the 32-bit address of the next free block
// of its pool in its first word (0 ends the chain).
struct FMemoryPool
{
    u32 LargestBlockSize = 0;
    u32 BlockSize = 0;
    FMemoryPool* Next = nullptr;
    u8* Start = nullptr;
    u8* End = nullptr;
    s32 BlockCount = 0;
    s32 BlocksInUse = 0;
    u8* FirstFree = nullptr;
    FMemoryPool* Prev = nullptr;
};

// A free heap block as laid out in heap memory: at least 16 bytes, links to the
// neighbouring free blocks as 32-bit addresses (0 at either end of the list).
struct FFreeBlock
{
    u32 Unused;
    u32 Length;
    u32 Next;
    u32 Prev;
};
static_assert(sizeof(FFreeBlock) == 16);

class FHeapAllocator final : public FAllocator
{
public:
    // An empty allocator: no heap, no pools. Constant-initialised, so the global
    // object is usable (and empty) before any static constructor runs.
    constexpr FHeapAllocator() = default;
    // Gives the pools' block memory back (when this heap is GAllocator) and
    // forgets the heap area, which belongs to the launcher.
    ~FHeapAllocator();

    void* Malloc(u32 Size, const char* Tag) override;
    void* Realloc(void* Ptr, u32 Size, const char* Tag) override;
    void Free(void* Ptr) override;
    // Marks the allocator system ready (GAllocatorReady).
    void Init() override;

    // Builds the heap over [Base, Base + Size) as one free block and creates the
    // pools chosen by GCurrentMapName. The third argument is not used.
    void Setup(u8* Base, u32 Size, u32 Unused = 0);
    // Adds a pool of Count blocks of BlockSize bytes, its memory taken from the heap.
    void AddPool(u32 BlockSize, s32 Count);
    // Malloc with a given alignment (0: by request size; at most 64). Pools are
    // tried as for Malloc, and pool blocks are only 4-byte aligned.
    void* AllocateAligned(u32 Alignment, u32 Size, const char* Tag);
    // A block for the global operator new: 16-byte aligned (C++'s promise on
    // this host), from a pool only when the pool block lies on a 16-byte line.
    void* AllocateForNew(u32 Size);
    // Zeroes every free block except its first 16 bytes (its list words).
    void ClearFreeMemory();
    // Forgets the heap and all pools without freeing anything.
    void Reset();

    // Read-only inspection.
    bool IsSetUp() const { return HeapSize != 0; }
    u8* GetHeapBase() const { return HeapBase; }
    u32 GetHeapSize() const { return HeapSize; }
    bool HeapContains(const void* Ptr) const
    {
        const u8* P = static_cast<const u8*>(Ptr);
        return HeapSize != 0 && P >= HeapBase && P < HeapBase + HeapSize;
    }
    // HeapContains for any thread: reads only the area published when the heap
    // was set up (after it was built) and withdrawn before it is taken down.
    bool SharedAreaContains(const void* Ptr) const
    {
        const u64 Area = SharedArea.load(std::memory_order_acquire);
        const uintptr_t Base = uintptr_t(Area >> 32), At = reinterpret_cast<uintptr_t>(Ptr);
        return At >= Base && At - Base < uintptr_t(u32(Area));
    }
    u32 LargestPoolBlockSize() const { return PoolList.LargestBlockSize; }
    // A free remainder is split off only when it is larger than this.
    u32 SplitThreshold() const { return (PoolList.LargestBlockSize + 19) & ~15u; }
    const FMemoryPool* FirstPool() const { return PoolList.Next; }
    // The pool whose memory holds Ptr, or null for a heap block.
    const FMemoryPool* FindPool(const void* Ptr) const;
    const FFreeBlock* FirstFreeBlock() const { return FreeHead; }
    static const FFreeBlock* NextFreeBlock(const FFreeBlock* Block);
    // Bytes usable at an allocated address: its pool's block size, or from the
    // payload to the end of its heap block.
    u32 UsableSize(const void* Ptr) const;
    // Checks the free list (ascending, linked both ways, no two neighbours
    // unmerged, inside the heap, tail correct) and the free-block index.
    bool Validate() const;

private:
    // One pool's block memory, in the address-sorted table.
    struct FPoolRange
    {
        u8* Start;
        u8* End;
        FMemoryPool* Pool;
        u32 ListIndex;
    };

    FMemoryPool* FindPoolMutable(const void* Ptr) const;
    // The pool holding Ptr and its position in the list (for the bitmap), or null.
    FMemoryPool* LocatePool(const void* Ptr, u32& ListIndex) const;
    void* AllocateFromPools(u32 Size);
    void* AllocateFromPoolList(u32 Size);
    void* AllocateFromHeap(u32 Alignment, u32 Size);
    void* TakeHeapBlock(FFreeBlock* Block, uintptr_t Payload, u32 Size);
    void ReturnToPool(FMemoryPool* Pool, u32 ListIndex, void* Ptr);
    // Free of a block known to be a heap block.
    void FreeHeapBlock(void* Ptr);
    void RebuildPoolTables();
    void ResetPoolTables();
    u8* HeapBlockStart(const void* Ptr) const;
    // Bytes from the payload at Ptr to the end of its heap block.
    u32 HeapBlockCapacity(const void* Ptr) const;
    void InsertFreeBlock(FFreeBlock* Block);
    // Block, outside the list, ends where the listed Following starts: Block
    // takes its place, lengthened by it.
    void TakeOverFollowing(FFreeBlock* Block, FFreeBlock* Following);
    void UnlinkFreeBlock(FFreeBlock* Block);
    u32 GranuleOf(const void* Address) const
    {
        return u32(static_cast<const u8*>(Address) - HeapBase) >> GranuleShift;
    }
    FFreeBlock* FirstInGranule(u32 Granule) const;
    void ClearIndex();
    void IndexEnter(FFreeBlock* Block);
    // Block has left the list, or a block that took its place in it
    // (Successor: the block after it then, or null) is entered next.
    void IndexRemove(FFreeBlock* Block, FFreeBlock* Successor);
    u32 LongestInGranule(u32 Granule) const;
    // Rest, the tail of Block split off, has taken Block's place in the list.
    void IndexReplace(FFreeBlock* Block, FFreeBlock* Rest);
    // Entry Index of tree level Level and those above it become at least Length.
    void RaiseLongest(u32 Level, u32 Index, u32 Length);
    void SetLongest(u32 Granule, u32 Length);
    // The lowest granule from entry Index of tree level Level on whose
    // longest free block is at least Needed long; kHeapGranuleCount if none.
    u32 FindGranule(u32 Level, u32 Index, u32 Needed) const;
    // The last free block below Block, which is not the list's head.
    FFreeBlock* FindPreceding(const FFreeBlock* Block) const;
    [[noreturn]] void OutOfMemory() const;

    // The area published for other threads: the address word of its base in
    // the high half, its size in the low half (0: no heap).
    void PublishArea();
    std::atomic<u64> SharedArea{0};

    u8* HeapBase = nullptr;
    u32 HeapSize = 0;
    FFreeBlock* FreeHead = nullptr;
    FFreeBlock* FreeTail = nullptr;
    // The free-block index: granule i covers the heap bytes from
    // i << GranuleShift on.
    u32 GranuleShift = kMinGranuleShift;
    // Per granule, the address words of the lowest and the highest free block
    // that start in it (0: none).
    struct FGranule
    {
        u32 First;
        u32 Last;
    };
    FGranule Granules[kHeapGranuleCount] = {};
    // Bit i: granule i has a free block; summary bit j: word j has a bit.
    u64 GranuleBits[kHeapGranuleCount / 64] = {};
    u64 GranuleSummary[kHeapGranuleCount / 64 / 64] = {};
    // Level 0: per granule, the length of its longest free block (0: none);
    // entry i of level l + 1: the longest of entries 16i .. 16i + 15 of level l.
    alignas(64) u32 Longest[kLongestLevelStart[kLongestLevels]] = {};
    FMemoryPool PoolList;

    // Pool look-up tables; only used while PoolTablesValid.
    bool PoolTablesValid = true;
    u32 PoolCount = 0;
    u32 PoolRangeCount = 0;
    // Bit i: PoolInOrder[i] has a free block.
    u64 PoolsWithFreeBlocks = 0;
    FMemoryPool* PoolInOrder[kMaxIndexedPools] = {};
    // For a request of 4 * k bytes, the list position of the first pool whose
    // block size is at least that (PoolCount when none is).
    u8 FirstPoolForSize[kPoolSizeCount + 1] = {};
    FPoolRange PoolRanges[kMaxIndexedPools] = {};
    // Per 4 KB page of the heap, the first range in PoolRanges that ends above
    // the page's start.
    u8 PoolRangeByPage[kMaxHeapSize >> kPoolPageShift] = {};
};

// The one engine heap. The global operators new and delete use it directly once
// it is set up; before that, and for any address outside its area, they use the
// C library, so static constructors and test runners work.
extern constinit FHeapAllocator GHeapAllocator;

// zlib's memory hooks (its alloc_func/free_func signatures): the engine heap
// once it is ready, the C library before. Memory is not cleared.
void* appZlibAlloc(void* Opaque, u32 Items, u32 Size);
void appZlibFree(void* Opaque, void* Ptr);
