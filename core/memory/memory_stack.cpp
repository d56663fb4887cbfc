/*
 * Hands out scratch memory in two ways: stacks that grow by chunks and drop everything above a
 * mark at once, and a cache that fits sized items into one block by evicting neighbours. A chunk
 * goes from the heap to a stack, then to the shared unused list, where a stack that runs out of
 * room looks first. The cache keeps its block as an address-ordered list of items, free ones
 * included; Create evicts and splits, while flushing frees and joins. Item records come from a
 * fixed array and circulate through UnusedItems, so Init must run before Create.
 */
#include "core/memory/memory_stack.h"

#include "core/core_startup.h"

#include <new>

#include "core/memory/allocator.h"
#include "core/base/launcher_services.h"
#include "core/text/output_device.h"
#include "core/base/trace.h"

#include <cstdint>
#include <cstring>

FMemChunk* GUnusedMemChunks = nullptr;
FMemoryStack GMainMemoryStack;
FMemoryCache GCache;
// Its items and memory lie on the heap a soft restart discards (or in
// volatile memory): the cache is forgotten, not exited, and the next pass's
// engine sets it up again.
static const bool GCacheForgotten = (appForgetAtRestart([] { new (&GCache) FMemoryCache(); }), true);

// Takes no memory: the null Top makes the first PushBytes allocate a chunk. Chunks still on the
// stack are not released, so the stack must be empty.
void FMemoryStack::Init(s32 InDefaultChunkSize)
{
    DefaultChunkSize = InDefaultChunkSize;
    Top = nullptr;
    End = nullptr;
    TopChunk = nullptr;
}

// The room left in the previous top chunk stays unused until a release makes that chunk the top
// again.
void FMemoryStack::AllocateChunk(s32 MinSize)
{
    FMemChunk* Chunk = nullptr;
    // Link addresses the pointer that leads to the chunk, so unlinking the head and unlinking a
    // later chunk are the same write.
    for (FMemChunk** Link = &GUnusedMemChunks; *Link; Link = &(*Link)->Next)
    {
        if ((*Link)->DataSize >= MinSize)
        {
            Chunk = *Link;
            *Link = Chunk->Next;
            break;
        }
    }
    if (!Chunk)
    {
        // With a default of 65536 a small request gets 65524 data bytes, while a request for 70000
        // gets a chunk of exactly 70000.
        s32 DataSize = MinSize > DefaultChunkSize - 12 ? MinSize : DefaultChunkSize - 12;
        u8* Block = static_cast<u8*>(GAllocator->Malloc(
            static_cast<u32>(DataSize) + FMemChunk::kHeaderSize + FMemChunk::kAllocSlack, "MemChunk"));
        check(Block != nullptr);
        const uintptr_t Address = reinterpret_cast<uintptr_t>(Block);
        // A block at 0x1004 puts the chunk at 0x1008, Offset 4; one at 0x1008 gives 0. BlockOffset
        // keeps this so that FreeUnusedChunks can hand the heap its own address back.
        const u32 Offset =
            u32(((Address + alignof(FMemChunk) - 1) & ~uintptr_t(alignof(FMemChunk) - 1)) - Address);
        check(Offset <= FMemChunk::kAllocSlack);
        Chunk = reinterpret_cast<FMemChunk*>(Block + Offset);
        Chunk->DataSize = DataSize;
        Chunk->BlockOffset = Offset;
    }
    Chunk->Next = TopChunk;
    TopChunk = Chunk;
    Top = Chunk->Data();
    End = Top + Chunk->DataSize;
}

// NewTopChunk must be on this stack, or null to release every chunk.
void FMemoryStack::ReleaseChunksTo(FMemChunk* NewTopChunk)
{
    while (TopChunk != NewTopChunk)
    {
        check(TopChunk != nullptr); // the mark's chunk must be on this stack
        FMemChunk* Released = TopChunk;
        TopChunk = Released->Next;
        Released->Next = GUnusedMemChunks;
        GUnusedMemChunks = Released;
    }
    // Top returns to the start of the chunk's data; FMemMark::Pop then restores the exact
    // position. With no chunk left both are null, which sends the next push to AllocateChunk.
    Top = TopChunk ? TopChunk->Data() : nullptr;
    End = TopChunk ? Top + TopChunk->DataSize : nullptr;
}

void FMemoryStack::FreeUnusedChunks()
{
    while (GUnusedMemChunks)
    {
        // Read before the Free, since the header lies inside the block being freed.
        FMemChunk* Next = GUnusedMemChunks->Next;
        GAllocator->Free(reinterpret_cast<u8*>(GUnusedMemChunks) - GUnusedMemChunks->BlockOffset);
        GUnusedMemChunks = Next;
    }
}

// ---------------------------------------------------------------------------

void FMemoryCache::Init(s32 BytesToAllocate, s32 MaxItems, void* Memory, s32 SegSize)
{
    CacheSize = BytesToAllocate;
    ItemCount = MaxItems;
    MruId = 0;
    MruItem = nullptr;

    CacheMemory =
        Memory ? static_cast<u8*>(Memory)
               : static_cast<u8*>(GAllocator->Malloc(static_cast<u32>(BytesToAllocate), "CacheMemory"));
    Items = static_cast<FCacheItem*>(
        GAllocator->Malloc(static_cast<u32>(MaxItems) * static_cast<u32>(sizeof(FCacheItem)), "CacheItems"));
    check(CacheMemory != nullptr && Items != nullptr);

    UnusedItems = nullptr;
    // Linked from the back, so records are handed out in index order.
    for (s32 i = MaxItems - 1; i >= 0; i--)
    {
        Items[i].Next = UnusedItems;
        UnusedItems = &Items[i];
    }

    First = nullptr;
    FCacheItem* Tail = nullptr;
    u8 Segment = 0;
    auto Append = [&](u8* Data, u8 Seg) { return Tail = LinkUnusedItem(Data, Seg, Tail, nullptr); };
    if (SegSize > 0)
    {
        // 1000 bytes with a SegSize of 256 give items at 0, 256, 512 and 768, the last 232 bytes
        // long. With the end item that takes five records, so MaxItems must be at least 5.
        for (s32 Offset = 0; Offset < BytesToAllocate; Offset += SegSize)
            Append(CacheMemory + Offset, Segment++);
    }
    else
    {
        Append(CacheMemory, Segment++);
    }
    // The end item's segment follows the last, so nothing merges with it.
    Last = Append(CacheMemory + BytesToAllocate, Segment);

    std::memset(Hash, 0, sizeof(Hash));
    Initialized = 1;
}

// Relies on CacheSize and ItemCount from an earlier Init, which Exit leaves set. Init does not
// free the old Items, so a live cache must be exited first.
void FMemoryCache::InitInVolatileMemory()
{
    void* Memory = GUseVolatileMemory ? qelVolatileAlloc(static_cast<u32>(CacheSize), 0)
                                      : MallocAligned(4, static_cast<u32>(CacheSize));
    Init(CacheSize, ItemCount, Memory, CacheSize);
}

// FreeMemory passes the block to GAllocator, so it suits only memory that came from there.
void FMemoryCache::Exit(bool FreeMemory)
{
    if (!Initialized) return;
    GAllocator->Free(Items);
    Items = nullptr;
    if (FreeMemory) GAllocator->Free(CacheMemory);
    CacheMemory = nullptr;
    Initialized = 0;
}

// Free space joins a free neighbour of the same segment where it can, and takes a record only when
// neither side qualifies.
void FMemoryCache::CreateFreeItem(u8* Data, FCacheItem* Prev, FCacheItem* Next, u8 Segment)
{
    if (Prev && Prev->Id == 0 && Prev->Segment == Segment) return; // Prev already reaches up to Next
    if (Next && Next->Id == 0 && Next->Segment == Segment)
    {
        Next->Data = Data;
        return;
    }
    LinkUnusedItem(Data, Segment, Prev, Next);
}

FCacheItem* FMemoryCache::LinkUnusedItem(u8* Data, u8 Segment, FCacheItem* Prev, FCacheItem* Next)
{
    check(UnusedItems != nullptr);
    FCacheItem* Item = UnusedItems;
    UnusedItems = Item->Next;
    Item->Id = 0;
    Item->Data = Data;
    Item->Time = 0;
    Item->Segment = Segment;
    Item->Cost = 0;
    Item->HashNext = nullptr;
    Item->Prev = Prev;
    Item->Next = Next;
    if (Prev)
        Prev->Next = Item;
    else
        First = Item;
    if (Next) Next->Prev = Item;
    return Item;
}

// An item's extent ends at the next item's Data, so unlinking the victim is enough to hand over
// its bytes. The victim must already be out of the hash, as its record is reused.
void FMemoryCache::MergeWithNext(FCacheItem* Item)
{
    FCacheItem* Victim = Item->Next;
    Item->Next = Victim->Next;
    if (Item->Next) Item->Next->Prev = Item;
    Victim->Next = UnusedItems;
    UnusedItems = Victim;
}

void FMemoryCache::Unhash(u64 Id)
{
    for (FCacheItem** Link = &Hash[HashOf(Id)]; *Link; Link = &(*Link)->HashNext)
    {
        if ((*Link)->Id == Id)
        {
            *Link = (*Link)->HashNext;
            return;
        }
    }
}

// Call Unhash first: the Id that finds the bucket is cleared here. The item may be merged into its
// predecessor, so callers walking the list must go on from the returned item.
FCacheItem* FMemoryCache::FlushItem(FCacheItem* Item)
{
    if (Item->Cost >= kLockCost) return Item->Next;
    Item->Id = 0;
    Item->Cost = 0;
    if (Item->Prev && Item->Prev->Id == 0 && Item->Prev->Segment == Item->Segment)
    {
        FCacheItem* Prev = Item->Prev;
        MergeWithNext(Prev);
        Item = Prev;
    }
    // Last also has Id 0, but list walks stop at it, so it must stay linked.
    if (Item->Next != Last && Item->Next->Id == 0 && Item->Next->Segment == Item->Segment)
        MergeWithNext(Item);
    return Item->Next;
}

u8* FMemoryCache::Get(u64 Id, FCacheItem*& OutItem, s32 Alignment)
{
    FCacheItem* Item = nullptr;
    if (MruItem && MruId == Id)
        Item = MruItem;
    else
        for (Item = Hash[HashOf(Id)]; Item && Item->Id != Id; Item = Item->HashNext)
        {
        }
    OutItem = Item;
    if (!Item) return nullptr;
    Item->Cost += kLockCost;
    Item->Time = static_cast<u16>(Time);
    MruId = Id;
    MruItem = Item;
    // Data may start below the aligned address, so the caller must pass the alignment given to
    // Create to get the same pointer.
    return reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(Item->Data) + Alignment - 1) &
                                 ~uintptr_t(Alignment - 1));
}

// Does not look for an existing item with this Id; the new one goes to the head of its bucket and
// is found first.
u8* FMemoryCache::Create(u64 Id, FCacheItem*& OutItem, s32 Size, s32 Alignment, s32 SafetyPad)
{
    NumCreates++;
    auto AlignedOf = [Alignment](const u8* P)
    {
        return reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(P) + Alignment - 1) &
                                     ~uintptr_t(Alignment - 1));
    };
    const s64 Needed = static_cast<s64>(Size) + SafetyPad;
    // Room is measured from the aligned start: a run from 0x1004 to 0x1100 at alignment 16 holds
    // 240 bytes, not 252.
    auto Qualifies = [&](FCacheItem* RunFirst, FCacheItem* RunLast)
    { return RunLast->Next->Data - AlignedOf(RunFirst->Data) >= Needed; };

    // Slide a run over the item list: grow at the end, shrink at the front
    // while the run still holds the request, keep the cheapest.
    FCacheItem* BestFirst = nullptr;
    FCacheItem* BestLast = nullptr;
    // Starting at the price of one lock, with a strict comparison below, rules out a run
    // containing a locked item. Among equally cheap runs the first wins.
    s64 BestCost = kLockCost;
    FCacheItem* RunFirst = First;
    s64 RunCost = 0;
    // Take three 128-byte items costing 50, 10 and 20, and a request for 256. The first two
    // qualify at 60; adding the third lets the first drop out, and the last two win at 30.
    for (FCacheItem* RunLast = First; RunLast != Last; RunLast = RunLast->Next)
    {
        RunCost += RunLast->Cost;
        while (RunFirst != RunLast && Qualifies(RunFirst->Next, RunLast))
        {
            RunCost -= RunFirst->Cost;
            RunFirst = RunFirst->Next;
        }
        if (RunCost < BestCost && RunFirst->Segment == RunLast->Segment && Qualifies(RunFirst, RunLast))
        {
            BestCost = RunCost;
            BestFirst = RunFirst;
            BestLast = RunLast;
        }
    }
    if (!BestFirst)
    {
        // Nothing unlocked can hold the request: report it and hand out nothing.
        Exec("DUMPCACHE", *GLogDevice);
        appTrace(4, "FMemoryCache::Create: no room for %d bytes", Size);
        OutItem = nullptr;
        return nullptr;
    }

    // Evict the run into its first item.
    for (FCacheItem* Item = BestFirst;; Item = Item->Next)
    {
        if (Item->Id) Unhash(Item->Id);
        if (Item == BestLast) break;
    }
    FCacheItem* const After = BestLast->Next;
    while (BestFirst->Next != After)
        MergeWithNext(BestFirst);

    FCacheItem* Item = BestFirst;
    Item->Time = static_cast<u16>(Time);
    Item->Id = Id;
    // One Unlock leaves the plain size as the eviction price. A size of kLockCost or more would
    // still read as locked.
    Item->Cost = Size + kLockCost;
    u32 Bucket = HashOf(Id);
    Item->HashNext = Hash[Bucket];
    Hash[Bucket] = Item;

    u8* Aligned = AlignedOf(Item->Data);
    // Without a spare record the tail simply stays part of this item.
    if (UnusedItems && Aligned + Size < Item->Next->Data)
        CreateFreeItem(Aligned + Size, Item, Item->Next, Item->Segment);
    if (UnusedItems && Aligned - Item->Data >= 256)
    {
        // Runs before Data moves up, because the gap starts at the old Data. If the previous item
        // is free in the same segment, moving Data alone extends it over the gap.
        CreateFreeItem(Item->Data, Item->Prev, Item, Item->Segment);
        Item->Data = Aligned;
    }

    OutItem = Item;
    MruItem = Item;
    MruId = Id;
    return Aligned;
}

void FMemoryCache::Flush(u64 Id, u32 Mask)
{
    // Cleared first, since a flushed item's record may be reused and Get trusts this shortcut
    // without checking the hash.
    MruItem = nullptr;
    MruId = 0;
    if (!Initialized) return;
    // A zero mask makes the comparison below match whatever the Id.
    if (Id == 0) Mask = 0;
    if (Mask == ~0u)
    {
        for (FCacheItem* Item = Hash[HashOf(Id)]; Item; Item = Item->HashNext)
        {
            if (Item->Id == Id)
            {
                if (Item->Cost < kLockCost)
                {
                    Unhash(Id);
                    FlushItem(Item);
                }
                return;
            }
        }
        return;
    }
    for (FCacheItem* Item = First; Item != Last;)
    {
        if (Item->Id && Item->Cost < kLockCost &&
            ((static_cast<u32>(Item->Id) ^ static_cast<u32>(Id)) & Mask) == 0)
        {
            Unhash(Item->Id);
            Item = FlushItem(Item);
        }
        else
        {
            Item = Item->Next;
        }
    }
}

void FMemoryCache::Tick()
{
    if (!Initialized) return;
    MruId = 0;
    MruItem = nullptr;
    std::memset(TickStats, 0, sizeof(TickStats));
    // An aged item costing 3200 without locks loses 3200 >> 5 = 100 and drops to 3100; below 32
    // the shift gives 0 and the cost stays put.
    for (FCacheItem* Item = First; Item != Last; Item = Item->Next)
        if (Item->Id && Item->Time < Time) Item->Cost -= Item->Cost >> 5;
    Time++;
}

s32 FMemoryCache::Exec(const char*, FOutputDevice&)
{
    return 0;
}
