/*
 * Checks the sound allocator: a pool of 512 blocks of 12 bytes for small requests, and a heap
 * behind it for larger ones or when the pool is empty. The pool's top is the index of the next
 * block to hand out, so 511 means all are free and -1 means none are. Further tests cover
 * resizing, aligned blocks, memory filling, a heap that runs dry and the object families' operator
 * new. Most end by checking contents, neighbouring bytes or the pool's top.
 */
#include "platform/host/kernel/host_memory.h"
#include "sound/zuna/zuna.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <cstring>
#include <vector>

namespace
{
using SoundMemory = SoundTest;

// Reads the 32-bit size kept just before a heap block. It means nothing for a pool block, where
// those bytes belong to the neighbouring block.
u32 HeapSizeWord(const void* Block)
{
    u32 Word;
    std::memcpy(&Word, static_cast<const u8*>(Block) - 4, 4);
    return Word;
}

bool InPool(const void* Block)
{
    const u8* P = static_cast<const u8*>(Block);
    return P >= SND_fn_pGetPoolStart() &&
           P < SND_fn_pGetPoolStart() + SND_C_ulPoolBlockSize * SND_C_ulPoolBlockCount;
}

TEST_F(SoundMemory, PoolHandsOutTheLastBlockFirstAndIsLifo)
{
    void* First = SND_fn_pAlloc(4);
    // Blocks are numbered 0 to 511 and the highest goes first, at byte 511 x 12 = 6132.
    EXPECT_EQ(First, SND_fn_pGetPoolStart() + 511 * 12);
    SND_fn_vFree(First);
    EXPECT_EQ(SND_fn_pAlloc(4), First);
    // A request for 0 bytes still takes a block of its own.
    void* Second = SND_fn_pAlloc(0);
    EXPECT_EQ(Second, SND_fn_pGetPoolStart() + 510 * 12);
}

TEST_F(SoundMemory, SizesAboveTwelveGoToTheHeapBehindASizeWord)
{
    void* Twelve = SND_fn_pAlloc(12);
    void* Thirteen = SND_fn_pAlloc(13);
    EXPECT_TRUE(InPool(Twelve));
    EXPECT_FALSE(InPool(Thirteen));
    EXPECT_EQ(HeapSizeWord(Thirteen), 13u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Thirteen) % 8, 0u) << "records with pointers keep their alignment";
    SND_fn_vFree(Thirteen);
    SND_fn_vFree(Twelve);
    // Freeing null is allowed and must not move the pool's top.
    SND_fn_vFree(nullptr);
    EXPECT_EQ(SND_fn_lGetPoolTop(), 511);
}

TEST_F(SoundMemory, FullPoolFallsBackToTheHeapAndExtraFreesStop)
{
    std::vector<void*> Blocks;
    for (u32 i = 0; i < SND_C_ulPoolBlockCount; ++i)
        Blocks.push_back(SND_fn_pAlloc(8));
    // 512 allocations bring the top from 511 down to -1.
    EXPECT_EQ(SND_fn_lGetPoolTop(), -1);
    void* Overflow = SND_fn_pAlloc(4);
    EXPECT_FALSE(InPool(Overflow));
    EXPECT_EQ(HeapSizeWord(Overflow), 4u);
    SND_fn_vFree(Overflow);
    // The block is small enough for the pool but came from the heap, so freeing it must not raise
    // the pool's top.
    EXPECT_EQ(SND_fn_lGetPoolTop(), -1);
    for (void* Block : Blocks)
        SND_fn_vFree(Block);
    EXPECT_EQ(SND_fn_lGetPoolTop(), 511);

    // The 513th free of a pool block.
    EXPECT_THROW(SND_fn_vFree(Blocks[0]), FFatalCheckFailed);
    EXPECT_EQ(Debug.Text(), "panic: too many frees from the baby pool!\n");
}

TEST_F(SoundMemory, ReallocMovesPoolBlocksAndKeepsHeapBlocksOnTheHeap)
{
    u32* Small = static_cast<u32*>(SND_fn_pAlloc(12));
    Small[0] = 1, Small[1] = 2, Small[2] = 3;
    // 16 bytes no longer fit a pool block, so the three words must be carried over to the heap.
    u32* Grown = static_cast<u32*>(SND_fn_pRealloc(Small, 16));
    ASSERT_FALSE(InPool(Grown));
    EXPECT_EQ(Grown[0], 1u);
    EXPECT_EQ(Grown[1], 2u);
    EXPECT_EQ(Grown[2], 3u);
    EXPECT_EQ(HeapSizeWord(Grown), 16u);
    EXPECT_EQ(SND_fn_lGetPoolTop(), 511); // the pool block went back

    // 8 bytes would fit the pool, but a block already on the heap stays there and only its size
    // word changes to match.
    void* Shrunk = SND_fn_pRealloc(Grown, 8);
    EXPECT_FALSE(InPool(Shrunk));
    EXPECT_EQ(HeapSizeWord(Shrunk), 8u);
    EXPECT_EQ(static_cast<u32*>(Shrunk)[1], 2u);
    SND_fn_vFree(Shrunk);
}

TEST_F(SoundMemory, AlignedBlocksKeepTheirSizeAndOwner)
{
    u8* Aligned = static_cast<u8*>(SND_fn_pAllocAligned(100, 64));
    ASSERT_NE(Aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Aligned) % 64, 0u);
    u32 Size;
    // An aligned block keeps its requested size 8 bytes before its start, not 4 as a plain heap
    // block does.
    std::memcpy(&Size, Aligned - 8, 4);
    EXPECT_EQ(Size, 100u);
    // A request for 0 aligned bytes answers null, unlike the plain allocator, which hands out a
    // block.
    EXPECT_EQ(SND_fn_pAllocAligned(0, 16), nullptr);

    // An alignment that is not a multiple of 4 is rounded up.
    void* Odd = SND_fn_pAllocAligned(3, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Odd) % 4, 0u);
    SND_fn_vFreeAligned(Odd);

    for (u32 i = 0; i < 100; ++i)
        Aligned[i] = u8(i);
    u8* Moved = static_cast<u8*>(SND_fn_pReallocAligned(Aligned, 40, 16));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Moved) % 16, 0u);
    // Byte 39 is the last one that survives the cut from 100 to 40 bytes.
    EXPECT_EQ(Moved[39], 39);
    // A new size of 0 answers null, for an existing block as well as for null.
    EXPECT_EQ(SND_fn_pReallocAligned(Moved, 0, 16), nullptr);
    EXPECT_EQ(SND_fn_pReallocAligned(nullptr, 0, 16), nullptr);
}

TEST_F(SoundMemory, FillCoversEveryByteAroundWholeLines)
{
    alignas(64) u8 Buffer[320];
    struct Case
    {
        u32 Offset;
        u32 Count;
    };
    // The cases vary how a fill meets 64-byte boundaries. 1 + 10 covers no whole line and 3 + 61
    // ends exactly on a boundary. 5 + 200 is 59 bytes, two whole lines and 13 more; 63 + 130 has a
    // single byte on either side of two lines.
    const Case Cases[] = {{0, 0}, {1, 10}, {3, 61}, {0, 64}, {5, 200}, {63, 130}};
    for (const Case& C : Cases)
    {
        // The background differs from the fill value, so a missed byte and a stray one both show.
        std::memset(Buffer, 0xEE, sizeof(Buffer));
        SND_fn_vFillMemory(Buffer + C.Offset, 0x5A, C.Count);
        for (u32 i = 0; i < sizeof(Buffer); ++i)
        {
            const bool Inside = i >= C.Offset && i < C.Offset + C.Count;
            ASSERT_EQ(Buffer[i], Inside ? 0x5A : 0xEE) << C.Offset << "+" << C.Count << " at " << i;
        }
    }
}

TEST_F(SoundMemory, FillThroughTheUncachedViewReachesTheSameBytes)
{
    // Heap blocks lie in main memory, which the uncached mirror shows again.
    u8* Block = static_cast<u8*>(SND_fn_pAlloc(200));
    std::memset(Block, 0, 200);
    // Setting this address bit gives the uncached view of the same block.
    u8* Uncached = reinterpret_cast<u8*>(reinterpret_cast<uintptr_t>(Block) | host::kUncachedBit);
    SND_fn_vFillMemory(Uncached + 3, 0x77, 150);
    EXPECT_EQ(Block[2], 0);
    EXPECT_EQ(Block[3], 0x77);
    // The fill starts at 3 and covers 150 bytes, so 152 is the last one written and 153 must stay
    // 0.
    EXPECT_EQ(Block[152], 0x77);
    EXPECT_EQ(Block[153], 0);
    SND_fn_vFree(Block);
}

TEST_F(SoundMemory, AHeapThatAnswersNullStops)
{
    // Taken while the heap still works, so that the later resize has a real heap block to start
    // from.
    void* Block = SND_fn_pAlloc(40);
    Heap.reset(); // back to the allocator that hands out nothing
    EXPECT_THROW(SND_fn_pAlloc(13), FFatalCheckFailed);
    EXPECT_THROW(SND_fn_pRealloc(Block, 80), FFatalCheckFailed);
    // The warning appears twice, once for the failed allocation and once for the failed resize.
    EXPECT_EQ(Debug.Text(),
              "Warning, not enough RAM in DMM Pool !!!!\nWarning, not enough RAM in DMM Pool !!!!\n");
    EXPECT_TRUE(SND_fn_pAlloc(12) != nullptr); // the pool still serves
}

// Each class family's operator new serves derived records holding native
// pointers, so its blocks are aligned for them whatever the pool and heap
// handed out before (plain sound memory is only 4-byte aligned).
TEST_F(SoundMemory, ObjectFamiliesGetBlocksAlignedForHostRecords)
{
    struct Family
    {
        const char* szName;
        void* (*pfnNew)(size_t);
        void (*pfnDelete)(void*);
    };
    // The operators are called directly, so raw blocks are tested without constructing any object
    // of these classes.
    const Family Families[] = {
        {"source", [](size_t Size) { return SSource::operator new(Size); },
         [](void* P) { SSource::operator delete(P); }},
        {"tool", [](size_t Size) { return TTool::operator new(Size); },
         [](void* P) { TTool::operator delete(P); }},
        {"chain", [](size_t Size) { return TSourceChain::operator new(Size); },
         [](void* P) { TSourceChain::operator delete(P); }},
        {"container object", [](size_t Size) { return CZunaPublicAllocator::operator new(Size); },
         [](void* P) { CZunaPublicAllocator::operator delete(P); }},
    };
    // 8 and 12 bytes are sizes the plain allocator serves from its pool; 24 and 260 are heap
    // sizes.
    for (const Family& F : Families)
        for (size_t Size : {size_t(8), size_t(12), size_t(24), size_t(260)})
        {
            // A 4-byte pool block and an odd heap block shift what comes next.
            void* Pool = SND_fn_pAlloc(4);
            // This local hides the fixture's member of the same name inside the loop.
            void* Heap = SND_fn_pAlloc(13);
            void* Object = F.pfnNew(Size);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(Object) % SND_C_ulObjectAlignment, 0u)
                << F.szName << " " << Size;
            // Writing the whole size makes use of every byte the caller was promised before the
            // block is given back.
            std::memset(Object, 0xA5, Size);
            F.pfnDelete(Object);
            SND_fn_vFree(Heap);
            SND_fn_vFree(Pool);
        }
    // Every pool block taken in the loops, directly or by a family, must have come back.
    EXPECT_EQ(SND_fn_lGetPoolTop(), 511);
}
} // namespace
