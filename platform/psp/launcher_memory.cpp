/*
 * Puts the engine heap over the launcher's static area and makes it the global allocator.
 */
#include "platform/psp/launcher_memory.h"

#include "platform/psp/launcher_command_line.h"

#include "core/memory/allocator.h"
#include "core/memory/heap_allocator.h"
#include "platform/host/host_memory.h"

#include <cstdint>
#include <cstring>

void SetupDynamicMemoryManager()
{
    u8* Area = host::LauncherHeapArea();
    // Rounds up: an address ending in 0x4 moves to the next one ending in 0x0, and Size loses
    // those 12 bytes.
    const uintptr_t Start = (reinterpret_cast<uintptr_t>(Area) + 15) & ~uintptr_t(15);
    const u32 Size =
        static_cast<u32>(host::kLauncherHeapAreaSize - (Start - reinterpret_cast<uintptr_t>(Area)));
    u8* Heap = reinterpret_cast<u8*>(Start);
    if (!GUseMemoryImage) std::memset(Heap, 0, Size);
    GHeapAllocator.Setup(Heap, Size, 0);
    GAllocator = &GHeapAllocator;
}
