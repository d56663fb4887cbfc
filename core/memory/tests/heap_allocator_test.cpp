#include "core/base/address_word.h"
#include "core/memory/allocator.h"
#include "core/memory/heap_allocator.h"
#include "core/base/launcher_services.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/heap_fixture.h"
#include "core/tests/support/heap_traces.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_ge.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

namespace
{
constexpr const char* kConfiguredMap = "Maps/LvS09C1_PellMar_Streamed";
constexpr const char* kOtherMap = "LvS00A1_Menu";

uintptr_t Addr(const void* P)
{
    return reinterpret_cast<uintptr_t>(P);
}

struct FreeListSummary
{
    u32 Count = 0;
    u64 Bytes = 0;
    bool operator==(const FreeListSummary&) const = default;
};

FreeListSummary SummariseFreeList()
{
    FreeListSummary S;
    for (const FFreeBlock* B = GHeapAllocator.FirstFreeBlock(); B; B = FHeapAllocator::NextFreeBlock(B))
    {
        ++S.Count;
        S.Bytes += B->Length;
    }
    return S;
}

// The free block that starts at Address, or null.
const FFreeBlock* FreeBlockAt(const void* Address)
{
    for (const FFreeBlock* B = GHeapAllocator.FirstFreeBlock(); B; B = FHeapAllocator::NextFreeBlock(B))
        if (Addr(B) == Addr(Address)) return B;
    return nullptr;
}

// The free block whose bytes include Address, or null.
const FFreeBlock* FreeBlockHolding(const void* Address)
{
    for (const FFreeBlock* B = GHeapAllocator.FirstFreeBlock(); B; B = FHeapAllocator::NextFreeBlock(B))
        if (Addr(Address) >= Addr(B) && Addr(Address) < Addr(B) + B->Length) return B;
    return nullptr;
}

class ConfiguredHeapTest : public EngineHeapTest
{
protected:
    const char* StartupMapName() const override { return kConfiguredMap; }
};

class FallbackHeapTest : public EngineHeapTest
{
protected:
    const char* StartupMapName() const override { return kOtherMap; }
};
} // namespace

TEST(PoolConfiguration, KeyMatchesAnywhereInAnyCase)
{
    const std::string Long(70, 'x');
    const struct
    {
        std::string Name;
        bool Matches;
    } Cases[] = {
        {"lvs09c1_pellmar", true},
        {"LvS09C1_PellMar", true},
        {"maps/xLVS09C1_PELLMARy.vnt", true},
        {"LVS09C1_PELLMA", false},
        {"LvS00A1_Menu", false},
        {"", false},
        {"lvs09c1_pellmar" + Long, true},
        // Only the first 63 characters are looked at.
        {Long + "lvs09c1_pellmar", false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(FindPoolConfiguration(Case.Name.c_str()) != nullptr, Case.Matches) << Case.Name;
}

TEST_F(ConfiguredHeapTest, PoolsFollowTheConfiguration)
{
    u32 Pools = 0, ExpectedSize = 4;
    s64 Blocks = 0, Bytes = 0;
    for (const FMemoryPool* Pool = GHeapAllocator.FirstPool(); Pool; Pool = Pool->Next, ExpectedSize += 4)
    {
        EXPECT_EQ(Pool->BlockSize, ExpectedSize);
        EXPECT_EQ(Addr(Pool->End) - Addr(Pool->Start), u64(Pool->BlockSize) * u64(Pool->BlockCount));
        EXPECT_TRUE(GHeapAllocator.HeapContains(Pool->Start));
        ++Pools;
        Blocks += Pool->BlockCount;
        Bytes += s64(Pool->BlockSize) * Pool->BlockCount;
    }
    EXPECT_EQ(Pools, 32u);
    EXPECT_EQ(Blocks, 108833);
    EXPECT_EQ(Bytes, 4593220);
    EXPECT_EQ(GHeapAllocator.LargestPoolBlockSize(), 128u);
    EXPECT_EQ(GHeapAllocator.SplitThreshold(), 144u);
    EXPECT_TRUE(GHeapAllocator.Validate());
}

TEST_F(ConfiguredHeapTest, SmallRequestsUsePoolsLargeOnesTheHeap)
{
    EXPECT_EQ(GHeapAllocator.Malloc(0, "t"), nullptr);
    const FreeListSummary Before = SummariseFreeList();
    GHeapAllocator.Free(nullptr);
    EXPECT_EQ(SummariseFreeList(), Before);

    void* One = GHeapAllocator.Malloc(1, "t");
    ASSERT_NE(GHeapAllocator.FindPool(One), nullptr);
    EXPECT_EQ(GHeapAllocator.FindPool(One)->BlockSize, 4u);

    void* Big = GHeapAllocator.Malloc(129, "t");
    EXPECT_EQ(GHeapAllocator.FindPool(Big), nullptr);
    EXPECT_TRUE(GHeapAllocator.HeapContains(Big));
    EXPECT_EQ(Addr(Big) % 4, 0u);
    EXPECT_GE(GHeapAllocator.UsableSize(Big), 132u);
    GHeapAllocator.Free(Big);
    GHeapAllocator.Free(One);
    EXPECT_EQ(SummariseFreeList(), Before);
}

TEST_F(ConfiguredHeapTest, FullPoolOverflowsIntoTheNextSize)
{
    const FMemoryPool* Pool16 = GHeapAllocator.FindPool(GHeapAllocator.Malloc(16, "t"));
    ASSERT_NE(Pool16, nullptr);
    ASSERT_EQ(Pool16->BlockSize, 16u);
    while (Pool16->FirstFree)
        GHeapAllocator.Malloc(16, "t");
    EXPECT_EQ(Pool16->BlocksInUse, Pool16->BlockCount);
    const FMemoryPool* Next = GHeapAllocator.FindPool(GHeapAllocator.Malloc(16, "t"));
    ASSERT_NE(Next, nullptr);
    EXPECT_EQ(Next->BlockSize, 20u);
}

TEST_F(FallbackHeapTest, FallbackPoolsAndTheirOverflow)
{
    const u32 Expected[][2] = {{4, 19000}, {8, 9300}, {16, 5700}};
    const FMemoryPool* Pool = GHeapAllocator.FirstPool();
    for (const auto& E : Expected)
    {
        ASSERT_NE(Pool, nullptr);
        EXPECT_EQ(Pool->BlockSize, E[0]);
        EXPECT_EQ(Pool->BlockCount, s32(E[1]));
        Pool = Pool->Next;
    }
    EXPECT_EQ(Pool, nullptr);
    EXPECT_EQ(GHeapAllocator.SplitThreshold(), 32u);

    EXPECT_EQ(GHeapAllocator.FindPool(GHeapAllocator.Malloc(12, "t"))->BlockSize, 16u);
    void* Twenty = GHeapAllocator.Malloc(20, "t");
    EXPECT_EQ(GHeapAllocator.FindPool(Twenty), nullptr);
    EXPECT_GE(GHeapAllocator.UsableSize(Twenty) + 4, 24u);
}

TEST_F(FallbackHeapTest, HeapAlignmentFollowsRequestSize)
{
    const u32 Cases[][2] = {{32, 16}, {24, 8}, {20, 4}, {48, 16}, {40, 8}, {37, 4}, {200, 8}, {1024, 16}};
    // Several rounds, so that the blocks start at varied offsets.
    for (int Round = 0; Round < 8; ++Round)
        for (const auto& Case : Cases)
        {
            void* P = GHeapAllocator.Malloc(Case[0], "t");
            EXPECT_EQ(GHeapAllocator.FindPool(P), nullptr);
            EXPECT_EQ(Addr(P) % Case[1], 0u) << "size " << Case[0];
        }
    EXPECT_TRUE(GHeapAllocator.Validate());
}

TEST_F(FallbackHeapTest, ExplicitAlignmentUpToSixtyFourBytes)
{
    std::vector<void*> Blocks;
    Blocks.reserve(64);
    const FreeListSummary WithVector = SummariseFreeList();
    for (u32 Alignment : {16u, 32u, 64u})
        for (u32 Size : {100u, 17u, 333u})
        {
            void* P = MallocAligned(Alignment, Size + 200);
            EXPECT_EQ(Addr(P) % Alignment, 0u);
            std::memset(P, 0x5A, Size + 200);
            Blocks.push_back(P);
        }
    for (void* P : Blocks)
        GHeapAllocator.Free(P);
    EXPECT_TRUE(GHeapAllocator.Validate());
    EXPECT_EQ(SummariseFreeList(), WithVector);
}

// A free block of 104 bytes between allocated ones; a request that leaves
// exactly the threshold (32) takes it whole, one that leaves 36 splits it.
TEST_F(FallbackHeapTest, RemainderAboveThresholdIsSplit)
{
    const struct
    {
        u32 Request;
        bool Split;
    } Cases[] = {{67, false}, {63, true}};
    for (const auto& Case : Cases)
    {
        void* A = GHeapAllocator.Malloc(100, "t"); // block of 4 + 100 bytes
        void* Guard = GHeapAllocator.Malloc(100, "t");
        GHeapAllocator.Free(A);
        const FFreeBlock* Hole = GHeapAllocator.FirstFreeBlock();
        ASSERT_EQ(Addr(Hole), Addr(A) - 4);
        ASSERT_EQ(Hole->Length, 104u);

        void* P = GHeapAllocator.Malloc(Case.Request, "t");
        ASSERT_EQ(P, A);
        const u32 Rounded = (Case.Request + 3) & ~3u;
        EXPECT_EQ(GHeapAllocator.UsableSize(P), Case.Split ? Rounded : 100u);
        const FFreeBlock* Rest = FreeBlockAt(static_cast<u8*>(P) + Rounded);
        EXPECT_EQ(Rest != nullptr, Case.Split);
        if (Rest)
        {
            EXPECT_EQ(Rest->Length, 104u - 4 - Rounded);
        }
        EXPECT_TRUE(GHeapAllocator.Validate());
        GHeapAllocator.Free(P);
        GHeapAllocator.Free(Guard);
    }
}

TEST_F(FallbackHeapTest, FreeingThreeNeighboursInAnyOrderLeavesOneBlock)
{
    const int Orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& Order : Orders)
    {
        void* Blocks[3] = {GHeapAllocator.Malloc(300, "t"), GHeapAllocator.Malloc(500, "t"),
                           GHeapAllocator.Malloc(700, "t")};
        void* Guard = GHeapAllocator.Malloc(100, "t");
        const uintptr_t Start = Addr(Blocks[0]) - 4;
        const uintptr_t End = Addr(Guard) - 4;
        const u32 FreeBefore = SummariseFreeList().Count;
        for (int i = 0; i < 3; ++i)
        {
            GHeapAllocator.Free(Blocks[Order[i]]);
            ASSERT_TRUE(GHeapAllocator.Validate()) << Order[0] << Order[1] << Order[2] << " step " << i;
        }
        const FFreeBlock* Merged = FreeBlockAt(reinterpret_cast<void*>(Start));
        ASSERT_NE(Merged, nullptr) << Order[0] << Order[1] << Order[2];
        EXPECT_EQ(Addr(Merged) + Merged->Length, End);
        EXPECT_EQ(SummariseFreeList().Count, FreeBefore + 1);
        GHeapAllocator.Free(Guard);
    }
}

TEST_F(FallbackHeapTest, BlockFreedBelowTheHeadBecomesTheHead)
{
    void* Low = GHeapAllocator.Malloc(300, "t");
    void* Middle = GHeapAllocator.Malloc(300, "t");
    void* High = GHeapAllocator.Malloc(300, "t");
    GHeapAllocator.Free(High); // merges into the tail
    GHeapAllocator.Free(Low);
    const FFreeBlock* Head = GHeapAllocator.FirstFreeBlock();
    EXPECT_EQ(Addr(Head), Addr(Low) - 4);
    EXPECT_TRUE(GHeapAllocator.Validate());
    GHeapAllocator.Free(Middle);
    EXPECT_EQ(Addr(GHeapAllocator.FirstFreeBlock()), Addr(Low) - 4);
    EXPECT_EQ(GHeapAllocator.FirstFreeBlock()->Next, 0u) << "all three merged into the tail";
}

TEST_F(FallbackHeapTest, ReallocMovesShrinksInPlaceOrGrows)
{
    auto Fill = [](void* P, u32 Size)
    {
        for (u32 i = 0; i < Size; ++i)
            static_cast<u8*>(P)[i] = u8(i * 7 + 1);
    };
    auto Holds = [](const void* P, u32 Size)
    {
        for (u32 i = 0; i < Size; ++i)
            if (static_cast<const u8*>(P)[i] != u8(i * 7 + 1)) return false;
        return true;
    };

    // To 8 bytes: into an 8-byte pool block; the heap block is freed.
    void* P = GHeapAllocator.Malloc(1000, "t");
    void* Guard = GHeapAllocator.Malloc(100, "t");
    Fill(P, 1000);
    void* Small = GHeapAllocator.Realloc(P, 8, "t");
    ASSERT_NE(GHeapAllocator.FindPool(Small), nullptr);
    EXPECT_EQ(GHeapAllocator.FindPool(Small)->BlockSize, 8u);
    EXPECT_TRUE(Holds(Small, 8));
    EXPECT_NE(FreeBlockHolding(P), nullptr);
    GHeapAllocator.Free(Small);
    GHeapAllocator.Free(Guard);

    // To 500 bytes: same address, the tail goes back to the free list.
    P = GHeapAllocator.Malloc(1000, "t");
    Guard = GHeapAllocator.Malloc(100, "t");
    Fill(P, 1000);
    EXPECT_EQ(GHeapAllocator.Realloc(P, 500, "t"), P);
    EXPECT_EQ(GHeapAllocator.UsableSize(P), 500u);
    EXPECT_TRUE(Holds(P, 500));
    const FFreeBlock* Tail = FreeBlockAt(static_cast<u8*>(P) + 500);
    ASSERT_NE(Tail, nullptr);
    EXPECT_EQ(Tail->Length, 500u);
    // A shrink that leaves no more than the threshold keeps the block whole.
    EXPECT_EQ(GHeapAllocator.Realloc(P, 480, "t"), P);
    EXPECT_EQ(GHeapAllocator.UsableSize(P), 500u);

    // To 2000 bytes: moves, keeps the contents, frees the old block.
    void* Grown = GHeapAllocator.Realloc(P, 2000, "t");
    EXPECT_NE(Grown, P);
    EXPECT_TRUE(Holds(Grown, 480));
    EXPECT_NE(FreeBlockHolding(P), nullptr);
    EXPECT_TRUE(GHeapAllocator.Validate());

    // A pool block grown past the pools moves and goes back to its pool.
    void* Pooled = GHeapAllocator.Malloc(16, "t");
    Fill(Pooled, 16);
    const FMemoryPool* Pool = GHeapAllocator.FindPool(Pooled);
    const s32 InUse = Pool->BlocksInUse;
    void* Out = GHeapAllocator.Realloc(Pooled, 64, "t");
    EXPECT_EQ(GHeapAllocator.FindPool(Out), nullptr);
    EXPECT_TRUE(Holds(Out, 16));
    EXPECT_EQ(Pool->BlocksInUse, InUse - 1);

    // Null and zero.
    void* Fresh = GHeapAllocator.Realloc(nullptr, 300, "t");
    EXPECT_TRUE(GHeapAllocator.HeapContains(Fresh));
    EXPECT_EQ(GHeapAllocator.Realloc(Fresh, 0, "t"), nullptr);
    EXPECT_NE(FreeBlockHolding(Fresh), nullptr);
}

TEST_F(ConfiguredHeapTest, AddressesFitWordsAndShowThroughBothMirrors)
{
    const u32 Sizes[] = {1, 7, 64, 128, 129, 1000, 70000, 300000};
    for (u32 Size : Sizes)
    {
        u8* P = static_cast<u8*>(GHeapAllocator.Malloc(Size, "t"));
        EXPECT_TRUE(appPointerFitsWord(P));
        EXPECT_TRUE(GHeapAllocator.HeapContains(P + Size - 1));
        auto* Mirror = reinterpret_cast<volatile u8*>(Addr(P) | host::kUncachedBit);
        P[Size - 1] = 0x22;
        EXPECT_EQ(Mirror[Size - 1], 0x22);
        P[0] = 0x11;
        EXPECT_EQ(Mirror[0], 0x11);
        Mirror[0] = 0x33;
        EXPECT_EQ(P[0], 0x33);
    }
}

TEST(HeapOutOfMemory, IsAFatalCheckAndLeavesTheHeapIntact)
{
    ScopedEngineHeap Heap(kOtherMap, 1024 * 1024);
    ScopedThrowingHalt Halt;
    void* Kept = GHeapAllocator.Malloc(4000, "t");
    const FreeListSummary Before = SummariseFreeList();
    EXPECT_THROW(GHeapAllocator.Malloc(2 * 1024 * 1024, "t"), FFatalCheckFailed);
    EXPECT_THROW(GHeapAllocator.Malloc(0xFFFFFFFFu, "t"), FFatalCheckFailed);
    EXPECT_THROW(GHeapAllocator.Realloc(Kept, 2 * 1024 * 1024, "t"), FFatalCheckFailed);
    EXPECT_EQ(SummariseFreeList(), Before);
    EXPECT_TRUE(GHeapAllocator.Validate());
    // A request that fits still succeeds.
    EXPECT_NE(GHeapAllocator.Malloc(100000, "t"), nullptr);
}

TEST(HeapOutOfMemory, TheNothrowFormsOfNewGetNull)
{
    ScopedEngineHeap Heap(kOtherMap, 1024 * 1024);
    ScopedThrowingHalt Halt;
    const FreeListSummary Before = SummariseFreeList();
    u8* volatile Big = new (std::nothrow) u8[2 * 1024 * 1024];
    EXPECT_EQ(Big, nullptr);
    void* volatile Huge = ::operator new(size_t(0x7FFFFFFF), std::nothrow);
    EXPECT_EQ(Huge, nullptr);
    EXPECT_EQ(SummariseFreeList(), Before);
    // The throwing form still stops, and a request that fits still succeeds.
    void* volatile Thrown = nullptr;
    EXPECT_THROW(Thrown = ::operator new(size_t(2 * 1024 * 1024)), FFatalCheckFailed);
    EXPECT_EQ(Thrown, nullptr);
    u8* Small = new (std::nothrow) u8[1000];
    ASSERT_NE(Small, nullptr);
    EXPECT_TRUE(GHeapAllocator.HeapContains(Small));
    delete[] Small;
    EXPECT_TRUE(GHeapAllocator.Validate());
}

// At exit, handlers may run after the heap's destructor (the memory stacks
// return their unused chunks then): a destroyed heap that was installed hands
// over to the null allocator, so those late frees do nothing.
TEST(HeapLifetime, ADestroyedInstalledHeapLeavesTheNullAllocator)
{
    ScopedEngineHeap Outer(kOtherMap, 1024 * 1024);
    alignas(16) static u8 Area[256 * 1024];
    void* Late = nullptr;
    {
        FHeapAllocator Local;
        Local.Setup(Area, sizeof(Area));
        GAllocator = &Local;
        Late = GAllocator->Malloc(200, "t");
        ASSERT_NE(Late, nullptr);
    }
    EXPECT_EQ(GAllocator, &GNullAllocator);
    GAllocator->Free(Late); // ignored

    // A heap that is not installed leaves the installed one alone.
    GAllocator = &GHeapAllocator;
    {
        FHeapAllocator Other;
        Other.Setup(Area, sizeof(Area));
    }
    EXPECT_EQ(GAllocator, &GHeapAllocator);
}

// A deterministic mix of allocations, reallocations and frees of every size
// class, each block filled with its own byte: overlaps and lost bytes show as
// a changed fill, list and index damage through Validate, leaks through the
// free list not coming back to where it started.
class HeapTraceTest : public testing::TestWithParam<const char*>
{
};

TEST_P(HeapTraceTest, MixedTraceKeepsBlocksApartAndMergesBack)
{
    ScopedEngineHeap Heap(GetParam());
    struct Live
    {
        u8* P;
        u32 Size;
        u8 Fill;
    };
    std::vector<Live> Blocks;
    Blocks.reserve(4096);
    const FreeListSummary Start = SummariseFreeList();

    u32 Seed = 12345;
    auto Next = [&Seed]
    {
        Seed = Seed * 1664525u + 1013904223u;
        return Seed >> 8;
    };
    auto RandomSize = [&]
    {
        const u32 R = Next() % 100;
        if (R < 70) return 1 + Next() % 128;
        if (R < 95) return 129 + Next() % 2000;
        return 2200 + Next() % 40000; // some span several 64 KB slices together
    };
    auto Intact = [](const Live& L)
    {
        for (u32 i = 0; i < L.Size; ++i)
            if (L.P[i] != L.Fill) return false;
        return true;
    };

    u8 FillByte = 1;
    for (int Step = 0; Step < 30000; ++Step)
    {
        const u32 Op = Next() % 10;
        if (Blocks.size() < 64 || (Op < 5 && Blocks.size() < 4000))
        {
            const u32 Size = RandomSize();
            u8* P = static_cast<u8*>(GHeapAllocator.Malloc(Size, "t"));
            ASSERT_GE(GHeapAllocator.UsableSize(P), Size);
            std::memset(P, FillByte, Size);
            Blocks.push_back({P, Size, FillByte++});
        }
        else if (Op < 8)
        {
            const size_t Index = Next() % Blocks.size();
            ASSERT_TRUE(Intact(Blocks[Index])) << "step " << Step;
            GHeapAllocator.Free(Blocks[Index].P);
            Blocks[Index] = Blocks.back();
            Blocks.pop_back();
        }
        else
        {
            Live& L = Blocks[Next() % Blocks.size()];
            ASSERT_TRUE(Intact(L)) << "step " << Step;
            const u32 Size = RandomSize();
            L.P = static_cast<u8*>(GHeapAllocator.Realloc(L.P, Size, "t"));
            L.Size = Size < L.Size ? Size : L.Size;
            ASSERT_TRUE(Intact(L)) << "realloc lost bytes at step " << Step;
            std::memset(L.P, FillByte, Size);
            L.Size = Size;
            L.Fill = FillByte++;
        }
        if (Step % 97 == 0)
        {
            ASSERT_TRUE(GHeapAllocator.Validate()) << "step " << Step;
        }
    }
    for (const Live& L : Blocks)
    {
        ASSERT_TRUE(Intact(L));
        GHeapAllocator.Free(L.P);
    }
    EXPECT_TRUE(GHeapAllocator.Validate());
    EXPECT_EQ(SummariseFreeList(), Start);
    for (const FMemoryPool* Pool = GHeapAllocator.FirstPool(); Pool; Pool = Pool->Next)
    {
        if (Pool->BlockSize != ((sizeof(FMemoryPool) + 15) & ~15u)) // pool records (from new) live there
        {
            EXPECT_EQ(Pool->BlocksInUse, 0) << Pool->BlockSize;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothPoolSets, HeapTraceTest, testing::Values(kConfiguredMap, kOtherMap));

TEST_F(FallbackHeapTest, ClearFreeMemoryZeroesAllButTheListWords)
{
    u8* Before = static_cast<u8*>(GHeapAllocator.Malloc(200, "t"));
    u8* Hole = static_cast<u8*>(GHeapAllocator.Malloc(400, "t"));
    u8* After = static_cast<u8*>(GHeapAllocator.Malloc(200, "t"));
    std::memset(Before, 0xAA, 200);
    std::memset(Hole, 0xAA, 400);
    std::memset(After, 0xAA, 200);
    GHeapAllocator.Free(Hole);
    GHeapAllocator.ClearFreeMemory();
    const FFreeBlock* Block = FreeBlockHolding(Hole);
    ASSERT_NE(Block, nullptr);
    const u8* Bytes = reinterpret_cast<const u8*>(Block);
    for (u32 i = 16; i < Block->Length; ++i)
        ASSERT_EQ(Bytes[i], 0) << i;
    EXPECT_EQ(Before[199], 0xAA);
    EXPECT_EQ(After[0], 0xAA);
    EXPECT_TRUE(GHeapAllocator.Validate());
}

TEST_F(FallbackHeapTest, GlobalNewUsesTheHeapAndDeleteRoutesByAddress)
{
    int* Plain = new int(5);
    char* Array = new char[300];
    auto* Tagged = new ("TestTag") double(1.5);
    struct alignas(64) Wide
    {
        u8 Bytes[64];
    };
    Wide* Aligned = new Wide;
    for (const void* P : {(const void*)Plain, (const void*)Array, (const void*)Tagged, (const void*)Aligned})
        EXPECT_TRUE(GHeapAllocator.HeapContains(P));
    EXPECT_EQ(Addr(Aligned) % 64, 0u);
    void* Zlib = appZlibAlloc(nullptr, 10, 100);
    EXPECT_TRUE(GHeapAllocator.HeapContains(Zlib));
    appZlibFree(nullptr, Zlib);
    delete Plain;
    delete[] Array;
    delete Tagged;
    delete Aligned;
    EXPECT_TRUE(GHeapAllocator.Validate());
}

// C++ promises 16-byte alignment from new on this host: every size, also
// once the pools of that size are full and requests spill over.
TEST_F(FallbackHeapTest, GlobalNewBlocksAreSixteenByteAligned)
{
    std::vector<void*> Blocks;
    for (size_t Size : {size_t(0), size_t(1), size_t(4), size_t(8), size_t(12), size_t(16), size_t(20),
                        size_t(40), size_t(100), size_t(128), size_t(129), size_t(1000)})
        for (int i = 0; i < 600; i++)
        {
            void* P = ::operator new(Size);
            ASSERT_EQ(Addr(P) % 16, 0u) << Size << " #" << i;
            Blocks.push_back(P);
        }
    for (void* P : Blocks)
        ::operator delete(P);
    EXPECT_TRUE(GHeapAllocator.Validate());
    // The engine's own Malloc keeps its size-based alignment and its pools.
    void* Small = GHeapAllocator.Malloc(8, "Test");
    EXPECT_NE(GHeapAllocator.FindPool(Small), nullptr);
    GHeapAllocator.Free(Small);
}

TEST_F(FallbackHeapTest, HostServicesAllocateOutsideTheHeap)
{
    int* Engine = new int(1);
    int* Host = nullptr;
    {
        host::SystemAllocationScope Scope;
        Host = new int(2);
    }
    EXPECT_TRUE(GHeapAllocator.HeapContains(Engine));
    EXPECT_FALSE(GHeapAllocator.HeapContains(Host));
    EXPECT_FALSE(host::IsConsoleAddress(Host));
    delete Host; // routed to the C library by its address
    delete Engine;
    EXPECT_TRUE(GHeapAllocator.Validate());
}

// A host thread (the display thread is one) allocates and frees while the
// main thread sets the heap up and takes it down: its blocks come from the C
// library throughout, and it reads nothing of the heap that the set-up
// writes without ordering (the instrumented build reports any such read).
TEST(GlobalNew, AHostThreadAllocatesWhileTheHeapIsSetUp)
{
    std::atomic<bool> Started{false}, Done{false};
    std::atomic<u32> InHeap{0}, Rounds{0};
    std::thread Host(
        [&]
        {
            host::SystemAllocationScope Scope;
            Started = true;
            while (!Done.load() || Rounds.load() < 64)
            {
                std::string* Text = new std::string(64, 'h');
                if (host::IsConsoleAddress(Text)) ++InHeap;
                delete Text;
                ++Rounds;
            }
        });
    while (!Started.load())
        std::this_thread::yield();
    for (int Round = 0; Round < 3; ++Round)
    {
        ScopedEngineHeap Heap(kOtherMap);
        delete new int(Round); // the main thread's own go through the heap
    }
    Done = true;
    Host.join();
    EXPECT_EQ(InHeap.load(), 0u);
}

// The GE's queue is the host's: lists queued and run while the engine heap is
// up take none of it. (Its nodes once came from the heap, outlived a restart's
// reset, and were written into and freed into the next heap.)
TEST_F(FallbackHeapTest, TheGraphicsQueueTakesNothingFromTheHeap)
{
    host::ResetGe();
    u32* List = static_cast<u32*>(host::VideoMemoryAt(0x1F0000));
    List[0] = 0x0C000000; // END
    const FreeListSummary Before = SummariseFreeList();
    // Each list stalls at its start, so all of them stay queued.
    s32 Ids[64];
    for (s32& Id : Ids)
        Id = sceGeListEnQueue(List, List, 0, nullptr);
    EXPECT_EQ(sceGeListSync(Ids[63], 1), PSP_GE_LIST_QUEUED);
    EXPECT_EQ(SummariseFreeList(), Before);
    for (s32 Id : Ids)
        EXPECT_EQ(sceGeListUpdateStallAddr(Id, nullptr), 0);
    EXPECT_EQ(sceGeDrawSync(1), PSP_GE_LIST_DONE);
    EXPECT_EQ(SummariseFreeList(), Before);
    host::ResetGe();
}

TEST(GlobalNew, UsesTheCLibraryWithoutAHeapAndAcrossItsLifetime)
{
    std::string* Early = new std::string(200, 'e'); // before set-up: C library
    EXPECT_FALSE(host::IsConsoleAddress(Early));
    std::string* Inside = nullptr;
    {
        ScopedEngineHeap Heap(kOtherMap);
        EXPECT_FALSE(GHeapAllocator.HeapContains(Early));
        Inside = new std::string(300, 'i');
        EXPECT_TRUE(GHeapAllocator.HeapContains(Inside));
        delete Early; // C library memory freed while the heap is up
    }
    EXPECT_TRUE(host::IsConsoleAddress(Inside));
    delete Inside; // heap memory after the heap was reset: left alone
    void* Zlib = appZlibAlloc(nullptr, 4, 4);
    EXPECT_FALSE(host::IsConsoleAddress(Zlib));
    appZlibFree(nullptr, Zlib);
}

TEST_F(FallbackHeapTest, ZlibRoundTripThroughTheHeapHooks)
{
    std::vector<u8> Source(20000);
    for (size_t i = 0; i < Source.size(); ++i)
        Source[i] = u8((i * 31) ^ (i >> 5));
    std::vector<u8> Packed(30000), Unpacked(Source.size());
    z_stream Stream = {};
    Stream.zalloc = appZlibAlloc;
    Stream.zfree = appZlibFree;
    ASSERT_EQ(deflateInit(&Stream, 1), Z_OK);
    Stream.next_in = Source.data();
    Stream.avail_in = u32(Source.size());
    Stream.next_out = Packed.data();
    Stream.avail_out = u32(Packed.size());
    ASSERT_EQ(deflate(&Stream, Z_FINISH), Z_STREAM_END);
    const u32 PackedSize = u32(Stream.total_out);
    deflateEnd(&Stream);

    Stream = {};
    Stream.zalloc = appZlibAlloc;
    Stream.zfree = appZlibFree;
    ASSERT_EQ(inflateInit(&Stream), Z_OK);
    Stream.next_in = Packed.data();
    Stream.avail_in = PackedSize;
    Stream.next_out = Unpacked.data();
    Stream.avail_out = u32(Unpacked.size());
    ASSERT_EQ(inflate(&Stream, Z_FINISH), Z_STREAM_END);
    inflateEnd(&Stream);
    EXPECT_EQ(Unpacked, Source);
    EXPECT_TRUE(GHeapAllocator.Validate());
}

TEST_F(FallbackHeapTest, VolatileArenaIsNotTheHeaps)
{
    qelVolatileRelease();
    EXPECT_EQ(g_writingPointer, nullptr);
    u8* Low1 = static_cast<u8*>(qelVolatileAlloc(10, 0));
    u8* Low2 = static_cast<u8*>(qelVolatileAlloc(10, 0));
    u8* High1 = static_cast<u8*>(qelVolatileAlloc(10, 1));
    u8* High2 = static_cast<u8*>(qelVolatileAlloc(10, 1));
    EXPECT_EQ(Addr(Low1), host::kVolatileMemoryBase);
    EXPECT_EQ(Low2 - Low1, 12);
    EXPECT_EQ(Addr(High1), host::kVolatileMemoryBase + host::kVolatileMemorySize - 12);
    EXPECT_EQ(High1 - High2, 12);
    EXPECT_TRUE(qelVolatileContains(Low1));
    EXPECT_FALSE(
        qelVolatileContains(reinterpret_cast<void*>(host::kVolatileMemoryBase + host::kVolatileMemorySize)));

    // In link-list mode the heap leaves arena addresses alone.
    const FreeListSummary Before = SummariseFreeList();
    GUseLinkList = 1;
    GHeapAllocator.Free(Low2);
    GUseLinkList = 0;
    EXPECT_EQ(SummariseFreeList(), Before);

    {
        ScopedThrowingHalt Halt;
        u8* const Bottom = g_writingPointer;
        u8* const Top = g_reverseWritingPointer;
        EXPECT_THROW(qelVolatileAlloc(u32(host::kVolatileMemorySize), 0), FFatalCheckFailed);
        EXPECT_THROW(qelVolatileAlloc(u32(host::kVolatileMemorySize), 1), FFatalCheckFailed);
        EXPECT_EQ(g_writingPointer, Bottom);
        EXPECT_EQ(g_reverseWritingPointer, Top);
    }
    qelVolatileRelease();
    // The old range still answers until the next lock changes it.
    EXPECT_TRUE(qelVolatileContains(Low1));
    EXPECT_EQ(g_writingPointer, nullptr);
}

// The heap finds pools and free blocks through side tables; these must pick
// exactly the block that the plain walks pick. The oracle below walks the pool
// list and the free list as they stand before each call, over a random trace
// on pool layouts that exercise overflow between many equal-size pools, more
// pools than the tables index, and a pool whose memory is a block of another
// pool, and over the benchmark's three traces.
namespace
{
u32 AlignmentBySize(u32 Size)
{
    return Size % 16 == 0 ? 16 : Size % 16 == 8 ? 8 : 4;
}

// The first pool in list order whose memory holds P.
const FMemoryPool* PoolByListWalk(const void* P, const FHeapAllocator& Heap = GHeapAllocator)
{
    for (const FMemoryPool* Pool = Heap.FirstPool(); Pool; Pool = Pool->Next)
        if (Addr(P) >= Addr(Pool->Start) && Addr(P) < Addr(Pool->End)) return Pool;
    return nullptr;
}

// Where Realloc(P, Size) must leave the block: in place when it shrinks a
// heap block above the pools' range, else where Malloc puts a new one.
uintptr_t ExpectedBlock(u32 Size, const FHeapAllocator& Heap = GHeapAllocator, u32 Alignment = 0);
uintptr_t ExpectedRealloc(u8* P, u32 Size, const FHeapAllocator& Heap = GHeapAllocator)
{
    const u32 Rounded = (Size + 3) & ~3u;
    const bool InPlace =
        Rounded > Heap.LargestPoolBlockSize() && !Heap.FindPool(P) && Heap.UsableSize(P) >= Rounded;
    return InPlace ? Addr(P) : ExpectedBlock(Rounded, Heap);
}

// Where Malloc(Size) (or AllocateAligned(Alignment, Size)) must put its
// block: the first pool in list order that is large enough and has a free
// block, else the first free block that fits.
uintptr_t ExpectedBlock(u32 Size, const FHeapAllocator& Heap, u32 Alignment)
{
    u32 Rounded = (Size + 3) & ~3u;
    if (Rounded <= Heap.LargestPoolBlockSize())
    {
        for (const FMemoryPool* Pool = Heap.FirstPool(); Pool; Pool = Pool->Next)
            if (Pool->BlockSize >= Rounded && Pool->FirstFree) return Addr(Pool->FirstFree);
        Rounded = Rounded < 16 ? 16 : Rounded;
    }
    if (!Alignment) Alignment = AlignmentBySize(Size);
    for (const FFreeBlock* B = Heap.FirstFreeBlock(); B; B = FHeapAllocator::NextFreeBlock(B))
    {
        if (Rounded >= B->Length) continue;
        const uintptr_t Payload = (Addr(B) + 4 + Alignment - 1) & ~uintptr_t(Alignment - 1);
        if (Payload + Rounded <= Addr(B) + B->Length) return Payload;
    }
    return 0;
}

struct PoolLayout
{
    const char* Name;
    const char* MapName;
    u32 SmallPools;   // extra pools of three 12-byte blocks
    u32 MediumPools;  // extra pools of two 64-byte blocks
    bool NestedPool;  // a pool whose 8 bytes of memory come from the 8-byte pool
    u32 HeapSize = 0; // a heap of this many bytes outside the launcher's area (0: none)
};

// An area below 2 GB (as every heap address must be), larger than the
// launcher's, for a heap of its own: its free-block index uses granules
// coarser than 1 KB.
class ScopedLowArea
{
public:
    explicit ScopedLowArea(u32 InSize) : Size(InSize)
    {
        if (!Size) return;
        void* Mapped =
            mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        Base = Mapped == MAP_FAILED ? nullptr : static_cast<u8*>(Mapped);
    }
    ~ScopedLowArea()
    {
        if (Base) munmap(Base, Size);
    }
    u8* Base = nullptr;
    u32 Size;
};

void PrintTo(const PoolLayout& Layout, std::ostream* Out)
{
    *Out << Layout.Name;
}

class HeapPlacementTest : public testing::TestWithParam<PoolLayout>
{
};
} // namespace

TEST_P(HeapPlacementTest, EveryRequestGetsTheBlockThePlainWalksPick)
{
    const PoolLayout& Layout = GetParam();
    ScopedEngineHeap Engine(Layout.MapName);
    ScopedLowArea Area(Layout.HeapSize);
    FHeapAllocator Large;
    FHeapAllocator& Heap = Layout.HeapSize ? Large : GHeapAllocator;
    if (Layout.HeapSize)
    {
        ASSERT_NE(Area.Base, nullptr);
        Large.Setup(Area.Base, Area.Size);
    }
    for (u32 i = 0; i < Layout.SmallPools; ++i)
        Heap.AddPool(12, 3);
    for (u32 i = 0; i < Layout.MediumPools; ++i)
        Heap.AddPool(64, 2);
    if (Layout.NestedPool)
    {
        // Two blocks taken first put the new pool inside the 8-byte pool's
        // memory rather than at its start.
        Heap.Malloc(8, "t");
        Heap.Malloc(8, "t");
        Heap.AddPool(4, 2);
        const FMemoryPool* Nested = Heap.FirstPool();
        ASSERT_EQ(Nested->BlockSize, 4u);
        ASSERT_EQ(Heap.FindPool(Nested->Start), Nested); // not the pool it was carved from
    }

    std::vector<u8*> Live;
    Live.reserve(4096);
    u32 Seed = 777;
    auto Next = [&Seed]
    {
        Seed = Seed * 1664525u + 1013904223u;
        return Seed >> 8;
    };
    auto RandomSize = [&]
    {
        const u32 R = Next() % 10;
        if (R < 6) return 1 + Next() % 16;
        if (R < 9) return 1 + Next() % 128;
        return 129 + Next() % 3000;
    };
    for (int Step = 0; Step < 20000; ++Step)
    {
        const u32 Op = Next() % 20;
        if (Live.empty() || (Op < 10 && Live.size() < 4000))
        {
            // Now and then a block on a 32- or 64-byte line, whose gap can
            // leave a long enough free block without room.
            const u32 Size = RandomSize();
            const u32 Alignment = Op == 0 && Size > 128 ? 32u << (Next() % 2) : 0;
            const uintptr_t Expected = ExpectedBlock(Size, Heap, Alignment);
            u8* P = static_cast<u8*>(Alignment ? Heap.AllocateAligned(Alignment, Size, "t")
                                               : Heap.Malloc(Size, "t"));
            ASSERT_EQ(Addr(P), Expected)
                << "malloc " << Size << " aligned " << Alignment << " at step " << Step;
            Live.push_back(P);
            continue;
        }
        const size_t Index = Next() % Live.size();
        u8* P = Live[Index];
        ASSERT_EQ(Heap.FindPool(P), PoolByListWalk(P, Heap)) << "step " << Step;
        if (Op < 17)
        {
            Heap.Free(P);
            Live[Index] = Live.back();
            Live.pop_back();
            continue;
        }
        // A realloc that moves allocates first, then frees the old block.
        const u32 Size = RandomSize();
        const uintptr_t Expected = ExpectedRealloc(P, Size, Heap);
        Live[Index] = static_cast<u8*>(Heap.Realloc(P, Size, "t"));
        ASSERT_EQ(Addr(Live[Index]), Expected) << "realloc " << Size << " at step " << Step;
    }
    for (u8* P : Live)
        Heap.Free(P);
    EXPECT_TRUE(Heap.Validate());
}

INSTANTIATE_TEST_SUITE_P(PoolLayouts, HeapPlacementTest,
                         testing::Values(PoolLayout{"Configured", kConfiguredMap, 0, 0, false},
                                         PoolLayout{"ManyEqualPools", kOtherMap, 30, 10, false},
                                         PoolLayout{"MorePoolsThanIndexed", kOtherMap, 60, 10, false},
                                         PoolLayout{"NestedPoolMemory", kOtherMap, 0, 0, true},
                                         PoolLayout{"FortyMegabyteHeap", kConfiguredMap, 0, 0, false,
                                                    40u << 20}),
                         [](const testing::TestParamInfo<PoolLayout>& Info)
                         { return std::string(Info.param.Name); });

TEST(HeapPlacement, BenchmarkTracesGetTheBlocksThePlainWalksPick)
{
    // The traces and the slot table come from the C library, as in the
    // benchmark, so the heap holds only the traces' own blocks.
    const std::vector<FTrace>& Traces = HeapTraces();
    std::vector<u8*> Live;
    for (const FTrace& Trace : Traces)
        Live.resize(std::max<size_t>(Live.size(), Trace.Slots));
    ScopedEngineHeap Heap(kHeapTraceMapName);
    for (const FTrace& Trace : Traces)
    {
        std::fill(Live.begin(), Live.end(), nullptr);
        const FreeListSummary Before = SummariseFreeList();
        for (size_t Step = 0; Step < Trace.Ops.size(); ++Step)
        {
            const FTraceOp& Op = Trace.Ops[Step];
            u8*& Block = Live[Op.Slot];
            switch (Op.Kind)
            {
            case FTraceOp::Allocate:
            {
                const uintptr_t Expected = ExpectedBlock(Op.Size);
                Block = static_cast<u8*>(GHeapAllocator.Malloc(Op.Size, "t"));
                ASSERT_EQ(Addr(Block), Expected)
                    << Trace.Name << ": malloc " << Op.Size << " at step " << Step;
                break;
            }
            case FTraceOp::Reallocate:
            {
                const uintptr_t Expected = ExpectedRealloc(Block, Op.Size);
                Block = static_cast<u8*>(GHeapAllocator.Realloc(Block, Op.Size, "t"));
                ASSERT_EQ(Addr(Block), Expected)
                    << Trace.Name << ": realloc " << Op.Size << " at step " << Step;
                break;
            }
            case FTraceOp::Release:
                GHeapAllocator.Free(Block);
                Block = nullptr;
                break;
            }
        }
        EXPECT_TRUE(GHeapAllocator.Validate()) << Trace.Name;
        // Every trace ends with everything freed: the free list merged back.
        EXPECT_EQ(SummariseFreeList(), Before) << Trace.Name;
    }
}
