// The engine heap against the C library's malloc on one allocation trace: a
// deterministic mix of allocations and frees whose small sizes follow the pool
// configuration's per-size counts, with a tenth of larger requests, over a live
// set of a few thousand blocks. The trace is made before timing starts, so the
// timed loop is the allocator calls and one byte written per block. Prints both
// times and their ratio, and the same trace through global new and delete.
#include "core/memory/allocator.h"
#include "core/memory/heap_allocator.h"
#include "core/base/launcher_services.h"
#include "platform/host/host_memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
struct TraceOp
{
    u32 Slot;
    u32 Size; // 0 frees the slot
};

constexpr u32 kSlots = 8192;
constexpr u32 kOps = 200000;

std::vector<TraceOp> GTrace;
std::vector<void*> GLive(kSlots);

void BuildTrace()
{
    const u32* Counts = FindPoolConfiguration("LVS09C1_PELLMAR");
    u64 Total = 0;
    for (u32 i = 0; i < kPoolSizeCount; ++i)
        Total += Counts[i];
    u32 Seed = 0x1234567u;
    auto Next = [&Seed]
    {
        Seed = Seed * 1664525u + 1013904223u;
        return Seed >> 8;
    };
    std::vector<bool> Occupied(kSlots);
    GTrace.reserve(kOps);
    for (u32 i = 0; i < kOps; ++i)
    {
        const u32 Slot = Next() % kSlots;
        if (Occupied[Slot])
        {
            GTrace.push_back({Slot, 0});
            Occupied[Slot] = false;
            continue;
        }
        u32 Size;
        if (Next() % 10 == 0)
            Size = 129 + Next() % 4000;
        else
        {
            // Pick a block size with the configuration's weights.
            u64 Pick = (u64(Next()) << 8 | (Next() & 0xFF)) % Total;
            u32 Class = 0;
            while (Pick >= Counts[Class])
                Pick -= Counts[Class++];
            Size = 4 * (Class + 1) - Next() % 4;
        }
        GTrace.push_back({Slot, Size});
        Occupied[Slot] = true;
    }
}

template <typename AllocFn, typename FreeFn>
void RunTrace(benchmark::State& State, AllocFn Alloc, FreeFn Free)
{
    for (auto _ : State)
    {
        for (const TraceOp& Op : GTrace)
        {
            void*& Slot = GLive[Op.Slot];
            if (Op.Size == 0)
            {
                Free(Slot);
                Slot = nullptr;
            }
            else
            {
                Slot = Alloc(Op.Size);
                static_cast<u8*>(Slot)[0] = u8(Op.Size);
            }
        }
        for (void*& Slot : GLive)
            if (Slot)
            {
                Free(Slot);
                Slot = nullptr;
            }
        benchmark::ClobberMemory();
    }
    State.SetItemsProcessed(s64(State.iterations()) * s64(GTrace.size()));
}

void BM_EngineHeapTrace(benchmark::State& State)
{
    RunTrace(
        State, [](u32 Size) { return GHeapAllocator.Malloc(Size, "bench"); },
        [](void* P) { GHeapAllocator.Free(P); });
}

void BM_CLibraryMallocTrace(benchmark::State& State)
{
    RunTrace(
        State, [](u32 Size) { return std::malloc(Size); }, [](void* P) { std::free(P); });
}

// The same trace through the global operators, which route by address to the
// engine heap: shows what the routing adds to the heap's own cost.
void BM_GlobalNewDeleteTrace(benchmark::State& State)
{
    RunTrace(
        State, [](u32 Size) { return ::operator new(Size); }, [](void* P) { ::operator delete(P); });
}

BENCHMARK(BM_EngineHeapTrace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobalNewDeleteTrace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CLibraryMallocTrace)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& Runs) override
    {
        for (const Run& R : Runs)
            if (R.run_type == Run::RT_Iteration) Times[R.benchmark_name()] = R.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(Runs);
    }
    std::map<std::string, double> Times;
};
} // namespace

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    BuildTrace();
    std::strcpy(GCurrentMapName, "LVS09C1_PELLMAR");
    GHeapAllocator.Setup(host::LauncherHeapArea(), u32(host::kLauncherHeapAreaSize));
    GAllocator = &GHeapAllocator;

    benchmark::Initialize(&argc, argv);
    RatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    const auto Heap = Reporter.Times.find("BM_EngineHeapTrace");
    const auto CLib = Reporter.Times.find("BM_CLibraryMallocTrace");
    if (Heap != Reporter.Times.end() && CLib != Reporter.Times.end())
        std::printf("engine heap %.3f ms, C library malloc %.3f ms per trace of %u operations: ratio %.2f\n",
                    Heap->second, CLib->second, unsigned(GTrace.size()), Heap->second / CLib->second);
    benchmark::Shutdown();
    return 0;
}
