// Scratch memory beside the heap.
// FMemoryStack: a mark-and-release stack made of chunks. A push is a pointer
// bump; releasing to a mark drops everything pushed since at once. Released
// chunks wait on one global list shared by all stacks and are reused
// first-fit; they return to the heap only through FreeUnusedChunks.
// FMemoryCache: variable-size items in one fixed block, found by 64-bit
// identifiers through a most-recently-used check and 16384 hash buckets.
// Items carry a lock count and a cost that ages every tick; room is made by
// evicting the cheapest run of neighbouring unlocked items.
#pragma once

#include "core/base/core_types.h"

class FOutputDevice;

// A chunk of a memory stack; its data follows the header.
struct FMemChunk
{
    FMemChunk* Next; // the chunk below in the stack, or the next unused chunk
    s32 DataSize;    // usable bytes
    u32 BlockOffset; // bytes from the heap block to the chunk (0 or 4)
    u8* Data() { return reinterpret_cast<u8*>(this) + kHeaderSize; }
    // The console's header was 8 bytes and a chunk took DataSize + 12; the
    // native pointer widens the header, and the allocation grows with it.
    static constexpr u32 kHeaderSize = (sizeof(void*) + sizeof(s32) + 7) & ~7u;
    static constexpr u32 kAllocSlack = 12 - 8;
    // Heap blocks are only 4-byte aligned for some sizes; the header holds a
    // pointer, so a chunk starts at the block's first 8-byte boundary, inside
    // the slack.
    static_assert(sizeof(void*) - 4 <= kAllocSlack);
};
static_assert(sizeof(FMemChunk) == FMemChunk::kHeaderSize);

// Released chunks of every stack, waiting for reuse.
extern FMemChunk* GUnusedMemChunks;

class FMemoryStack
{
public:
    u8* Top = nullptr;
    u8* End = nullptr;
    s32 DefaultChunkSize = 0;
    FMemChunk* TopChunk = nullptr;

    void Init(s32 InDefaultChunkSize);

    // Pushes Size bytes aligned to Align (a power of two); never fails short
    // of the heap.
    u8* PushBytes(s32 Size, s32 Align)
    {
        u8* Result = AlignUp(Top, Align);
        u8* NewTop = Result + Size;
        if (NewTop > End || Top == nullptr)
        {
            AllocateChunk(Size + Align);
            Result = AlignUp(Top, Align);
            NewTop = Result + Size;
        }
        Top = NewTop;
        return Result;
    }

    // Makes a chunk of at least MinSize bytes the top chunk.
    void AllocateChunk(s32 MinSize);
    // Moves every chunk above NewTopChunk to the unused list; Top and End then
    // span NewTopChunk's whole data.
    void ReleaseChunksTo(FMemChunk* NewTopChunk);
    // Gives every unused chunk back to the heap.
    static void FreeUnusedChunks();

private:
    static u8* AlignUp(u8* P, s32 Align)
    {
        return reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(P) + Align - 1) & ~uintptr_t(Align - 1));
    }
};

// A position on a stack; Pop releases everything pushed after it.
class FMemMark
{
public:
    explicit FMemMark(FMemoryStack& InStack) : Stack(&InStack), Top(InStack.Top), Chunk(InStack.TopChunk) {}
    void Pop()
    {
        if (Chunk != Stack->TopChunk) Stack->ReleaseChunksTo(Chunk);
        Stack->Top = Top;
    }

private:
    FMemoryStack* Stack;
    u8* Top;
    FMemChunk* Chunk;
};

// Core's per-frame scratch stack (64 KB chunks, set up by Core start-up).
extern FMemoryStack GMainMemoryStack;

// One item of the cache. Id 0 marks free memory; an item owns its memory up
// to the next item's Data.
struct FCacheItem
{
    u64 Id;
    u8* Data;
    u16 Time;
    u8 Segment;
    s32 Cost; // size plus kLockCost per lock
    FCacheItem* Next;
    FCacheItem* Prev;
    FCacheItem* HashNext;
};

class FMemoryCache
{
public:
    static constexpr s32 kLockCost = 0x1000000;
    static constexpr s32 kHashCount = 16384;

    s32 Initialized = 0;
    s32 Time = 0;
    u64 MruId = 0;
    FCacheItem* MruItem = nullptr;
    FCacheItem* Items = nullptr;
    FCacheItem* First = nullptr;
    FCacheItem* Last = nullptr; // end sentinel at the end of the cache memory
    FCacheItem* UnusedItems = nullptr;
    FCacheItem* Hash[kHashCount] = {};
    u8* CacheMemory = nullptr;
    s32 NumCreates = 0;
    s32 TickStats[5] = {};
    s32 ItemCount = 0;
    s32 CacheSize = 0;

    // Memory may be null (then the cache allocates it); a segment size cuts
    // it into segments whose items never merge.
    void Init(s32 BytesToAllocate, s32 MaxItems, void* Memory = nullptr, s32 SegSize = 0);
    // Init again with the same sizes in fresh memory: volatile memory while
    // GUseVolatileMemory is on, else the heap.
    void InitInVolatileMemory();
    void Exit(bool FreeMemory);
    // Makes room and locks a new item once. Returns the aligned data, or null
    // (with *OutItem null) when no run of unlocked items can hold the request.
    u8* Create(u64 Id, FCacheItem*& OutItem, s32 Size, s32 Alignment = 16, s32 SafetyPad = 0);
    // Id 0 flushes everything unlocked; mask ~0 flushes exactly Id; any other
    // mask flushes unlocked items whose low 32 bits match Id under it.
    void Flush(u64 Id = 0, u32 Mask = ~0u);
    void Tick();
    s32 Exec(const char* Cmd, FOutputDevice& Ar);

    // Finds and locks an item; null when absent.
    u8* Get(u64 Id, FCacheItem*& OutItem, s32 Alignment = 16);
    static void Unlock(FCacheItem* Item) { Item->Cost -= kLockCost; }

    static u32 HashOf(u64 Id)
    {
        u32 L = static_cast<u32>(Id);
        return (L ^ (L >> 12) ^ (L >> 24)) & (kHashCount - 1);
    }

private:
    void CreateFreeItem(u8* Data, FCacheItem* Prev, FCacheItem* Next, u8 Segment);
    // Takes an unused record, makes it a free item at Data and links it
    // between Prev and Next (Prev null: it becomes the first item).
    FCacheItem* LinkUnusedItem(u8* Data, u8 Segment, FCacheItem* Prev, FCacheItem* Next);
    void MergeWithNext(FCacheItem* Item);
    FCacheItem* FlushItem(FCacheItem* Item);
    void Unhash(u64 Id);
};

// The engine's cache.
extern FMemoryCache GCache;
