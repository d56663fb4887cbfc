/*
 * Turns the launcher's static area into the engine heap, recording its range in two globals before
 * GAllocator points to it.
 */
#include "platform/psp/launcher/launcher_memory.h"

#include "platform/psp/base/launcher_command_line.h"

#include "core/memory/allocator.h"
#include "core/memory/heap_allocator.h"
#include "platform/host/kernel/host_memory.h"

#include <cstdint>
#include <cstring>

u8* GEngineHeapStart = nullptr;
u32 GEngineHeapSize = 0;

void SetupDynamicMemoryManager()
{
    u8* Area = host::LauncherHeapArea();
    const uintptr_t Start = (reinterpret_cast<uintptr_t>(Area) + 15) & ~uintptr_t(15);
    // The skipped bytes come off the size, so the end stays put: an area at 0x1008 starts at
    // 0x1010 and loses 8.
    const u32 Size =
        static_cast<u32>(host::kLauncherHeapAreaSize - (Start - reinterpret_cast<uintptr_t>(Area)));
    GEngineHeapStart = reinterpret_cast<u8*>(Start);
    GEngineHeapSize = Size;
    if (!GUseMemoryImage) host::ZeroConsoleMemory(GEngineHeapStart, Size);
    GHeapAllocator.Setup(GEngineHeapStart, Size, 0);
    GAllocator = &GHeapAllocator;
}
