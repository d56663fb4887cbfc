/*
 * Tests two allocators on the engine heap: a stack that hands out bytes from chained chunks and
 * rolls back to marks, and a fixed-size cache that evicts items to make room. The stack tests
 * follow chunks from a push, through the global list of unused chunks, and back into use. In the
 * cache tests Create and Get both return their item locked, and flushing or eviction passes over
 * it until Unlock. Both fixtures bring up the base heap before their allocator and take it down
 * afterwards.
 */
#include "core/memory/memory_stack.h"

#include "core/tests/support/heap_fixture.h"

#include <gtest/gtest.h>

#include <memory>

class MemoryStackTest : public EngineHeapTest
{
protected:
    void SetUp() override
    {
        EngineHeapTest::SetUp();
        // The list is a global, so a chunk left on it from elsewhere could satisfy a push here and
        // upset the checks on sizes and list order.
        GUnusedMemChunks = nullptr;
        Stack.Init(65536);
    }
    void TearDown() override
    {
        FMemMark(Stack).Pop();
        // Releasing puts the chunks on the unused list and the next call frees that list, so the
        // two must run in this order, before the base TearDown.
        Stack.ReleaseChunksTo(nullptr);
        FMemoryStack::FreeUnusedChunks();
        EngineHeapTest::TearDown();
    }
    FMemoryStack Stack;
};

TEST_F(MemoryStackTest, ChunkSizesFollowTheDefaultAndTheRequest)
{
    u8* Small = Stack.PushBytes(16, 8);
    ASSERT_NE(Stack.TopChunk, nullptr);
    EXPECT_EQ(Stack.TopChunk->DataSize, 65524); // 65536 - 12, as on the console
    EXPECT_EQ(Small, Stack.TopChunk->Data());

    FMemChunk* SmallChunk = Stack.TopChunk;
    u8* Big = Stack.PushBytes(70000, 16);
    EXPECT_NE(Stack.TopChunk, SmallChunk);
    EXPECT_EQ(Stack.TopChunk->DataSize, 70016); // a chunk of its own: request plus alignment
    EXPECT_EQ(Stack.TopChunk->Next, SmallChunk);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Big) % 16, 0u);
    // Aligning to 16 moves the block up by at most 15 bytes, so 70000 bytes still end inside the
    // 70016.
    EXPECT_LE(Big + 70000, Stack.End);
}

TEST_F(MemoryStackTest, ReleasingToAMarkReusesChunksFirstFit)
{
    // Taken before the first push, the mark holds no chunk, so popping it leaves both TopChunk and
    // Top null.
    FMemMark Start(Stack);
    Stack.PushBytes(100, 4);
    FMemChunk* Small = Stack.TopChunk;
    Stack.PushBytes(70000, 4);
    FMemChunk* Big = Stack.TopChunk;
    Start.Pop();
    EXPECT_EQ(Stack.TopChunk, nullptr);
    EXPECT_EQ(Stack.Top, nullptr);
    // Released top first: the big chunk heads the list, then the small one.
    ASSERT_EQ(GUnusedMemChunks, Small);
    // The big chunk was released first and the small one then went in front of it, so the list
    // runs Small, Big.
    EXPECT_EQ(GUnusedMemChunks->Next, Big);

    // 66000 bytes only fit the big chunk; the small one stays on the list.
    Stack.PushBytes(66000, 4);
    EXPECT_EQ(Stack.TopChunk, Big);
    EXPECT_EQ(GUnusedMemChunks, Small);
    EXPECT_EQ(Small->Next, nullptr);
    // A small push that overflows takes the first chunk big enough.
    Stack.PushBytes(5000, 4);
    // With 66000 of its 70004 bytes used, the big chunk has 4004 left, too few for 5000.
    EXPECT_EQ(Stack.TopChunk, Small);
    EXPECT_EQ(GUnusedMemChunks, nullptr);
}

TEST_F(MemoryStackTest, MarkInsideAChunkRestoresTop)
{
    Stack.PushBytes(10, 4);
    FMemMark Mark(Stack);
    u8* SavedTop = Stack.Top;
    FMemChunk* SavedChunk = Stack.TopChunk;
    Stack.PushBytes(60000, 4);
    Stack.PushBytes(60000, 4); // spills into a second chunk
    EXPECT_NE(Stack.TopChunk, SavedChunk);
    Mark.Pop();
    EXPECT_EQ(Stack.TopChunk, SavedChunk);
    EXPECT_EQ(Stack.Top, SavedTop);
    // End pointed into the second chunk, so Pop has to restore it along with Top.
    EXPECT_EQ(Stack.End, SavedChunk->Data() + SavedChunk->DataSize);
}

// ---------------------------------------------------------------------------

class MemoryCacheTest : public EngineHeapTest
{
protected:
    void SetUp() override
    {
        EngineHeapTest::SetUp();
        Cache = std::make_unique<FMemoryCache>();
        Cache->Init(4096, 64);
    }
    void TearDown() override
    {
        Cache->Exit(true);
        Cache.reset();
        EngineHeapTest::TearDown();
    }
    u8* Add(u64 Id, s32 Size, bool Unlock = true)
    {
        FCacheItem* Item = nullptr;
        u8* Data = Cache->Create(Id, Item, Size, 16);
        if (Item && Unlock) FMemoryCache::Unlock(Item);
        return Data;
    }
    // Counts free stretches as well as items in use, and stops before Last, which is not counted.
    s32 CountItems() const
    {
        s32 N = 0;
        for (FCacheItem* I = Cache->First; I != Cache->Last; I = I->Next)
            N++;
        return N;
    }
    std::unique_ptr<FMemoryCache> Cache;
};

TEST_F(MemoryCacheTest, CreateGetAndUnlock)
{
    FCacheItem* Item = nullptr;
    u8* Data = Cache->Create(7, Item, 100, 16);
    ASSERT_NE(Data, nullptr);
    // A lock is held as an extra amount on the cost, so an unlocked item's starting cost is its
    // size alone.
    EXPECT_EQ(Item->Cost, 100 + FMemoryCache::kLockCost);
    FMemoryCache::Unlock(Item);
    FCacheItem* Found = nullptr;
    EXPECT_EQ(Cache->Get(7, Found), Data);
    EXPECT_EQ(Found, Item);
    FMemoryCache::Unlock(Found);
    FCacheItem* Missing = nullptr;
    EXPECT_EQ(Cache->Get(8, Missing), nullptr);
}

TEST_F(MemoryCacheTest, TickAgesOnlyItemsNotUsedThisTick)
{
    FCacheItem* Old = nullptr;
    Cache->Create(1, Old, 64, 16);
    FMemoryCache::Unlock(Old);
    Cache->Tick(); // used in the current tick: kept
    EXPECT_EQ(Old->Cost, 64);
    FCacheItem* Fresh = nullptr;
    Cache->Create(2, Fresh, 64, 16);
    FMemoryCache::Unlock(Fresh);
    Cache->Tick();
    EXPECT_EQ(Fresh->Cost, 64);
    EXPECT_EQ(Old->Cost, 62); // not used since the last tick: loses 1/32
    Cache->Tick();
    // 62 >> 5 is 1, so the cost falls to 61.
    EXPECT_EQ(Old->Cost, 62 - (62 >> 5));
    EXPECT_EQ(Fresh->Cost, 62);
}

TEST_F(MemoryCacheTest, FlushAllKeepsLockedItems)
{
    Add(1, 100);
    FCacheItem* Locked = nullptr;
    Cache->Create(2, Locked, 100, 16);
    Add(3, 100);
    Cache->Flush(0, 0);
    FCacheItem* Found = nullptr;
    EXPECT_EQ(Cache->Get(1, Found), nullptr);
    EXPECT_EQ(Cache->Get(3, Found), nullptr);
    EXPECT_NE(Cache->Get(2, Found), nullptr);
    EXPECT_EQ(Found, Locked);
    // Free neighbours merged: before the locked item, the item, after it.
    EXPECT_EQ(CountItems(), 3);
}

TEST_F(MemoryCacheTest, CreateEvictsTheCheapestNeighbouringRun)
{
    // Fill the cache with four items of 1024 bytes; items 1 and 2 are cheap.
    Add(10, 1024);
    Add(11, 1024);
    Add(12, 1024);
    FCacheItem* Item = nullptr;
    Cache->Create(13, Item, 1000, 16); // the last item stays locked
    FCacheItem* Found = nullptr;
    Cache->Get(10, Found);
    // The item is still locked by Get, so the new cost includes the lock amount; Unlock then
    // leaves 5000.
    Found->Cost = 5000 + FMemoryCache::kLockCost;
    FMemoryCache::Unlock(Found);
    Cache->Get(11, Found);
    Found->Cost = 1;
    FMemoryCache::Unlock(Found);
    Cache->Get(12, Found);
    Found->Cost = 1;
    FMemoryCache::Unlock(Found);

    s32 Before = CountItems();
    // No single unlocked item holds 2000 bytes. Items 11 and 12 together give 2048, which leaves
    // 48 over, while item 10 is dear and item 13 is locked.
    u8* Data = Cache->Create(20, Item, 2000, 16);
    ASSERT_NE(Data, nullptr);
    EXPECT_EQ(Cache->Get(11, Found), nullptr);
    EXPECT_EQ(Cache->Get(12, Found), nullptr);
    EXPECT_NE(Cache->Get(10, Found), nullptr);
    FMemoryCache::Unlock(Found);
    EXPECT_EQ(CountItems(), Before); // two merged into one, plus the free rest
}

TEST_F(MemoryCacheTest, CreateWithNoRoomReturnsNull)
{
    FCacheItem* Item = nullptr;
    ASSERT_NE(Cache->Create(1, Item, 3000, 16), nullptr); // stays locked
    // Starts as a non-null value to prove that a failed Create sets the item pointer to null.
    FCacheItem* None = reinterpret_cast<FCacheItem*>(1);
    // The locked item cannot be evicted, and beside it at most 1096 of the 4096 bytes remain.
    EXPECT_EQ(Cache->Create(2, None, 2000, 16), nullptr);
    EXPECT_EQ(None, nullptr);
    EXPECT_EQ(Cache->Create(3, None, 8000, 16), nullptr); // bigger than the cache
}

TEST_F(MemoryCacheTest, SegmentsNeverMerge)
{
    Cache->Exit(true);
    Cache->Init(4096, 64, nullptr, 1024);
    FCacheItem* Item = nullptr;
    EXPECT_NE(Cache->Create(1, Item, 1000, 16), nullptr);
    // Three of the four 1024-byte segments are still empty, yet a request must fit within one of
    // them.
    EXPECT_EQ(Cache->Create(2, Item, 1500, 16), nullptr); // would span two segments
}
