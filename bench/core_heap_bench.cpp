// The engine heap against the C library's malloc and mimalloc, on the three
// allocation traces of core/tests/support/heap_traces.h, made before timing
// starts (so the timed loop is the allocator calls and one byte written and
// checked per block).
// The three allocators run interleaved, every run checks that each block
// kept its byte, and the ratios are printed. mimalloc is opened at run time
// (never linked), so it cannot replace the C library's malloc in this
// process; without it that peer is skipped with a message.
#include "bench/engine_heap_setup.h"
#include "bench/peer_comparison.h"
#include "core/memory/heap_allocator.h"
#include "core/tests/support/heap_traces.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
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
    const FTrace& Trace = HeapTraces()[size_t(State.range(0))];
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
    for (const FTrace& Trace : HeapTraces())
        if (GLive.size() < Trace.Slots) GLive.resize(Trace.Slots);
    bench::StartEngineHeap(argc, argv, kHeapTraceMapName);
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const FAllocatorSide* Mi = Mimalloc();
    if (!Mi)
        std::fprintf(bench::SummaryStream(),
                     "mimalloc comparison skipped: libmimalloc.so.2 is not installed\n");
    for (const FTrace& Trace : HeapTraces())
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
