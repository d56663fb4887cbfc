#include "core/tests/support/heap_fixture.h"

#include "core/memory/allocator.h"
#include "core/memory/heap_allocator.h"
#include "core/base/launcher_services.h"
#include "platform/host/host_memory.h"

#include <cstring>

ScopedEngineHeap::ScopedEngineHeap(const char* MapName, u32 Size)
{
    std::memcpy(SavedMapName, GCurrentMapName, sizeof(SavedMapName));
    std::strncpy(GCurrentMapName, MapName ? MapName : "", kCurrentMapNameSize - 1);
    GCurrentMapName[kCurrentMapNameSize - 1] = 0;
    if (Size == 0 || Size > host::kLauncherHeapAreaSize) Size = u32(host::kLauncherHeapAreaSize);
    GHeapAllocator.Reset();
    GHeapAllocator.Setup(host::LauncherHeapArea(), Size);
    GAllocator = &GHeapAllocator;
}

ScopedEngineHeap::~ScopedEngineHeap()
{
    GAllocator = &GNullAllocator;
    GHeapAllocator.Reset();
    GAllocatorReady = 0;
    std::memcpy(GCurrentMapName, SavedMapName, sizeof(SavedMapName));
}
