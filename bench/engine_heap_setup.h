// Benchmarks of engine code run on the engine heap, as the program does: the
// console's memory mapped, the heap set up in the launcher's heap area with
// the pool configuration of MapName, and GAllocator pointing at it.
#pragma once

#include "core/base/launcher_services.h"
#include "core/memory/heap_allocator.h"
#include "platform/host/kernel/host_memory.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace bench
{
inline void StartEngineHeap(int argc, char** argv, const char* MapName)
{
    host::MemoryInit(argc, argv);
    std::strncpy(GCurrentMapName, MapName, sizeof(GCurrentMapName) - 1);
    GHeapAllocator.Setup(host::LauncherHeapArea(), u32(host::kLauncherHeapAreaSize));
    GAllocator = &GHeapAllocator;
}

// The whole main of a benchmark program of engine code: the engine heap,
// then Prepare (when given), then every benchmark the arguments select.
inline int RunOnEngineHeap(int argc, char** argv, const char* MapName, void (*Prepare)() = nullptr)
{
    StartEngineHeap(argc, argv, MapName);
    if (Prepare) Prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The whole main of a benchmark program whose code finds the console's
// memory mapped and sets up its own heap.
inline int RunInConsoleMemory(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace bench
