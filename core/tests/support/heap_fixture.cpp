/*
 * Swaps the engine heap in as the program's allocator and takes it out again, in an order that
 * leaves no global on a heap already reset.
 */
#include "core/tests/support/heap_fixture.h"

#include "core/memory/allocator.h"
#include "core/memory/heap_allocator.h"
#include "core/memory/memory_stack.h"
#include "core/base/launcher_services.h"
#include "platform/host/kernel/host_memory.h"

#include <cstring>

ScopedEngineHeap::ScopedEngineHeap(const char* MapName, u32 Size)
{
    std::memcpy(SavedMapName, GCurrentMapName, sizeof(SavedMapName));
    std::strncpy(GCurrentMapName, MapName ? MapName : "", kCurrentMapNameSize - 1);
    GCurrentMapName[kCurrentMapNameSize - 1] = 0;
    // A zero or oversized request takes the whole launcher area, so Setup gets no more bytes than
    // exist.
    if (Size == 0 || Size > host::kLauncherHeapAreaSize) Size = u32(host::kLauncherHeapAreaSize);
    // Chunks a memory stack released into the previous heap are not this heap's.
    GUnusedMemChunks = nullptr;
    GHeapAllocator.Reset();
    GHeapAllocator.Setup(host::LauncherHeapArea(), Size);
    GAllocator = &GHeapAllocator;
}

ScopedEngineHeap::~ScopedEngineHeap()
{
    // GAllocator moves off the heap before the reset. Blocks still held from it must not be used
    // afterwards.
    GAllocator = &GNullAllocator;
    GUnusedMemChunks = nullptr;
    GHeapAllocator.Reset();
    GAllocatorReady = 0;
    std::memcpy(GCurrentMapName, SavedMapName, sizeof(SavedMapName));
}
