// The engine heap against the C library's malloc and mimalloc, on three
// allocation traces made before timing starts (so the timed loop is the
// allocator calls and one byte written and checked per block):
// - mixed: the earlier trace, a few thousand live blocks whose small sizes
//   follow the pool configuration's per-size counts, a tenth larger;
// - map load and churn: the pools filled to about their configured counts
//   (some sizes past them, so those overflow into the heap) and a few thousand
//   long-lived heap blocks, then churn of mostly young blocks with some that
//   live longer, then everything freed as a map unload does;
// - array growth: script arrays grown eight elements at a time by Realloc,
//   with small blocks allocated in between.
// The three allocators run interleaved, every run checks that each block
// kept its byte, and the ratios are printed. mimalloc is opened at run time
// (never linked), so it cannot replace the C library's malloc in this
// process; without it that peer is skipped with a message.
#include "bench/engine_heap_setup.h"
#include "bench/peer_comparison.h"
#include "core/memory/heap_allocator.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char* const kMapName = "LVS09C1_PELLMAR";

struct FTraceOp
{
    enum EKind : u8
    {
        Allocate,
        Reallocate,
        Release,
    };
    EKind Kind;
    u32 Slot;
    u32 Size;
};

struct FTrace
{
    const char* Name;
    u32 Slots = 0;
    std::vector<FTraceOp> Ops;
};

// A deterministic generator, the same trace on every run.
class FRandom
{
public:
    explicit FRandom(u32 InSeed) : Seed(InSeed) {}
    u32 Next()
    {
        Seed = Seed * 1664525u + 1013904223u;
        return Seed >> 8;
    }
    u32 Below(u32 Limit) { return Next() % Limit; }

private:
    u32 Seed;
};

// Small sizes picked with the weights of the pool configuration.
class FPoolSizes
{
public:
    FPoolSizes() : Counts(FindPoolConfiguration(kMapName))
    {
        for (u32 i = 0; i < kPoolSizeCount; ++i)
            Total += Counts[i];
    }
    u32 Pick(FRandom& Random) const
    {
        u64 Pick = (u64(Random.Next()) << 8 | (Random.Next() & 0xFF)) % Total;
        u32 Class = 0;
        while (Pick >= Counts[Class])
            Pick -= Counts[Class++];
        return 4 * (Class + 1) - Random.Below(4);
    }
    const u32* Counts;
    u64 Total = 0;
};

// Records operations on slots, knowing which slots hold a block.
class FTraceBuilder
{
public:
    FTraceBuilder(FTrace& InTrace, u32 Slots) : Trace(InTrace), Live(Slots)
    {
        Trace.Slots = Slots;
        Trace.Ops.reserve(Slots * 4);
    }
    void Allocate(u32 Slot, u32 Size)
    {
        if (Live[Slot]) Release(Slot);
        Trace.Ops.push_back({FTraceOp::Allocate, Slot, Size});
        Live[Slot] = true;
    }
    void Reallocate(u32 Slot, u32 Size)
    {
        Trace.Ops.push_back({FTraceOp::Reallocate, Slot, Size});
        Live[Slot] = true;
    }
    void Release(u32 Slot)
    {
        if (!Live[Slot]) return;
        Trace.Ops.push_back({FTraceOp::Release, Slot, 0});
        Live[Slot] = false;
    }
    void ReleaseAll()
    {
        for (u32 Slot = 0; Slot < Live.size(); ++Slot)
            Release(Slot);
    }
    bool IsLive(u32 Slot) const { return Live[Slot]; }

private:
    FTrace& Trace;
    std::vector<bool> Live;
};

FTrace MixedTrace()
{
    FTrace Trace{"mixed"};
    constexpr u32 kSlots = 8192;
    FTraceBuilder Build(Trace, kSlots);
    FRandom Random(0x1234567u);
    FPoolSizes Sizes;
    for (u32 i = 0; i < 200000; ++i)
    {
        const u32 Slot = Random.Below(kSlots);
        if (Build.IsLive(Slot))
            Build.Release(Slot);
        else
            Build.Allocate(Slot, Random.Below(10) == 0 ? 129 + Random.Below(4000) : Sizes.Pick(Random));
    }
    Build.ReleaseAll();
    return Trace;
}

FTrace MapLoadAndChurnTrace()
{
    FTrace Trace{"map load and churn"};
    FPoolSizes Sizes;
    constexpr u32 kLongLived = 3000, kYoung = 256, kMedium = 2048, kChurn = 300000;
    u32 PoolBlocks = 0;
    for (u32 i = 0; i < kPoolSizeCount; ++i)
        PoolBlocks += Sizes.Counts[i] + Sizes.Counts[i] / 8;
    const u32 Slots = PoolBlocks + kLongLived + kYoung + kMedium;
    FTraceBuilder Build(Trace, Slots);
    FRandom Random(0xC0FFEEu);

    // The load: each pool size to 90-100% of its count, every fourth size an
    // eighth past it; long-lived heap blocks (129 bytes to 16 KB, mostly
    // small) in between, as objects and their data arrive together.
    u32 Slot = 0, LongLived = 0;
    for (u32 Class = 0; Class < kPoolSizeCount; ++Class)
    {
        const u32 Count = Sizes.Counts[Class];
        const u32 Fill = Class % 4 == 3 ? Count + Count / 8 : Count - Random.Below(Count / 10 + 1);
        for (u32 i = 0; i < Fill; ++i)
        {
            Build.Allocate(Slot++, 4 * (Class + 1) - Random.Below(4));
            if (Random.Below(32) == 0 && LongLived < kLongLived)
                Build.Allocate(PoolBlocks + LongLived++,
                               129 + (Random.Below(4) ? Random.Below(1024) : Random.Below(16384)));
        }
    }
    while (LongLived < kLongLived)
        Build.Allocate(PoolBlocks + LongLived++, 129 + Random.Below(2048));

    // The churn: most blocks die young (a ring of 256), one in twenty lives
    // in a longer-lived set; sizes as the pools weight them, one in eight
    // larger. Small blocks find their pools nearly full and overflow.
    const u32 YoungBase = PoolBlocks + kLongLived, MediumBase = YoungBase + kYoung;
    for (u32 i = 0; i < kChurn; ++i)
    {
        const u32 Size = Random.Below(8) == 0 ? 129 + Random.Below(2048) : Sizes.Pick(Random);
        if (Random.Below(20) == 0)
            Build.Allocate(MediumBase + Random.Below(kMedium), Size);
        else
            Build.Allocate(YoungBase + i % kYoung, Size);
        // A few of the map's own blocks are let go while it runs.
        if (Random.Below(64) == 0) Build.Release(Random.Below(PoolBlocks));
    }
    Build.ReleaseAll();
    return Trace;
}

FTrace ArrayGrowthTrace()
{
    FTrace Trace{"array growth by Realloc"};
    constexpr u32 kArrays = 1500, kSmall = 512, kSteps = 120000;
    FTraceBuilder Build(Trace, kArrays + kSmall);
    FRandom Random(0xA11A7u);
    std::vector<u32> Count(kArrays, 0), ElementSize(kArrays);
    for (u32 a = 0; a < kArrays; ++a)
        ElementSize[a] = a % 3 == 0 ? 4 : a % 3 == 1 ? 12 : 16;
    for (u32 i = 0; i < kSteps; ++i)
    {
        // Script arrays grow to their count plus eight; one that reached 4 KB
        // is emptied and starts again.
        const u32 a = Random.Below(kArrays);
        Count[a] += 8;
        if (Count[a] * ElementSize[a] > 4096)
        {
            Build.Release(a);
            Count[a] = 8;
            Build.Allocate(a, 8 * ElementSize[a]);
        }
        else if (Count[a] == 8)
            Build.Allocate(a, 8 * ElementSize[a]);
        else
            Build.Reallocate(a, Count[a] * ElementSize[a]);
        if (Random.Below(4) == 0) Build.Allocate(kArrays + Random.Below(kSmall), 4 + Random.Below(124));
    }
    Build.ReleaseAll();
    return Trace;
}

const std::vector<FTrace>& Traces()
{
    static const std::vector<FTrace> All = {MixedTrace(), MapLoadAndChurnTrace(), ArrayGrowthTrace()};
    return All;
}

// One allocator behind three plain functions.
struct FAllocatorSide
{
    const char* Name;
    void* (*Allocate)(size_t);
    void* (*Reallocate)(void*, size_t);
    void (*Release)(void*);
};

void* HeapAllocate(size_t Size)
{
    return GHeapAllocator.Malloc(u32(Size), "bench");
}
void* HeapReallocate(void* Ptr, size_t Size)
{
    return GHeapAllocator.Realloc(Ptr, u32(Size), "bench");
}
void HeapRelease(void* Ptr)
{
    GHeapAllocator.Free(Ptr);
}
void* NewAllocate(size_t Size)
{
    return ::operator new(Size);
}
void NewRelease(void* Ptr)
{
    ::operator delete(Ptr);
}

const FAllocatorSide kEngineHeap{"engine heap", HeapAllocate, HeapReallocate, HeapRelease};
const FAllocatorSide kCLibrary{"malloc", std::malloc, std::realloc, std::free};
// The global operators route by address to the engine heap: shows what the
// routing adds (no reallocation through them).
const FAllocatorSide kGlobalNew{"global new", NewAllocate, nullptr, NewRelease};

// mimalloc's own entry points, from the library opened on first use.
const FAllocatorSide* Mimalloc()
{
    static FAllocatorSide Side{"mimalloc", nullptr, nullptr, nullptr};
    static bool Tried = false;
    if (!Tried)
    {
        Tried = true;
        if (void* Library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL))
        {
            Side.Allocate = reinterpret_cast<void* (*)(size_t)>(dlsym(Library, "mi_malloc"));
            Side.Reallocate = reinterpret_cast<void* (*)(void*, size_t)>(dlsym(Library, "mi_realloc"));
            Side.Release = reinterpret_cast<void (*)(void*)>(dlsym(Library, "mi_free"));
        }
    }
    return Side.Allocate && Side.Reallocate && Side.Release ? &Side : nullptr;
}

// The blocks of the running trace by slot; sized for every trace before the
// engine heap starts, so the bench's own memory comes from the C library.
std::vector<u8*> GLive;

// Runs a trace once; false when a block lost its byte.
bool RunTrace(const FTrace& Trace, const FAllocatorSide& Side)
{
    std::vector<u8*>& Live = GLive;
    u32 Wrong = 0;
    for (const FTraceOp& Op : Trace.Ops)
    {
        u8*& Block = Live[Op.Slot];
        const u8 Mark = u8(Op.Slot * 31u + 7u);
        switch (Op.Kind)
        {
        case FTraceOp::Allocate:
            Block = static_cast<u8*>(Side.Allocate(Op.Size));
            Block[0] = Mark;
            break;
        case FTraceOp::Reallocate:
            Wrong += Block[0] != Mark;
            Block = static_cast<u8*>(Side.Reallocate(Block, Op.Size));
            Wrong += Block[0] != Mark;
            break;
        case FTraceOp::Release:
            Wrong += Block[0] != Mark;
            Side.Release(Block);
            Block = nullptr;
            break;
        }
    }
    return Wrong == 0;
}

void BM_Trace(benchmark::State& State, const FAllocatorSide* Side)
{
    const FTrace& Trace = Traces()[size_t(State.range(0))];
    if (!Side)
    {
        State.SkipWithError("mimalloc (libmimalloc-dev) is not installed");
        return;
    }
    for (auto _ : State)
        if (!RunTrace(Trace, *Side))
        {
            State.SkipWithError("a block lost its contents");
            break;
        }
    State.SetLabel(Trace.Name);
    State.SetItemsProcessed(s64(State.iterations()) * s64(Trace.Ops.size()));
}
void BM_EngineHeap(benchmark::State& State)
{
    BM_Trace(State, &kEngineHeap);
}
void BM_CLibraryMalloc(benchmark::State& State)
{
    BM_Trace(State, &kCLibrary);
}
void BM_Mimalloc(benchmark::State& State)
{
    BM_Trace(State, Mimalloc());
}
void BM_GlobalNewDelete(benchmark::State& State)
{
    BM_Trace(State, &kGlobalNew);
}

BENCHMARK(BM_EngineHeap)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CLibraryMalloc)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mimalloc)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobalNewDelete)->Arg(0)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The traces and the slot table are made first, from the C library.
    for (const FTrace& Trace : Traces())
        if (GLive.size() < Trace.Slots) GLive.resize(Trace.Slots);
    bench::StartEngineHeap(argc, argv, kMapName);
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const FAllocatorSide* Mi = Mimalloc();
    if (!Mi)
        std::fprintf(bench::SummaryStream(),
                     "mimalloc comparison skipped: libmimalloc.so.2 is not installed\n");
    for (const FTrace& Trace : Traces())
    {
        std::vector<bench::FPeer> Peers = {{"malloc", [&Trace] { return RunTrace(Trace, kCLibrary); }}};
        if (Mi) Peers.push_back({"mimalloc", [&Trace, Mi] { return RunTrace(Trace, *Mi); }});
        bench::CompareInterleaved(
            std::string("Heap trace, ") + Trace.Name + " (" + std::to_string(Trace.Ops.size()) +
                " operations)",
            [&Trace] { return RunTrace(Trace, kEngineHeap); }, Peers);
    }
    return 0;
}
