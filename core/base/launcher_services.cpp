#include "core/base/launcher_services.h"

#include "core/memory/heap_allocator.h"
#include "core/base/trace.h"
#include "platform/host/host_memory.h"

#include <cstdint>

char GStartupMapName[kStartupMapNameSize] = {};
s32 GMainLoopRunning = 0;
s32 GLinkListMode = 0;
s32 GLinkListRecording = 0;
s32 GUseVolatileMemory = 1;

int DebugPrint(const char*, ...)
{
    return 0;
}

u8* GVolatileBase = nullptr;
u32 GVolatileSize = 0;
u8* GVolatileEnd = nullptr;
u8* g_writingPointer = nullptr;
u8* g_reverseWritingPointer = nullptr;

namespace
{
// On this host the kernel's volatile memory is a fixed range of main memory.
void LockVolatileMemory()
{
    GVolatileBase = reinterpret_cast<u8*>(host::kVolatileMemoryBase);
    GVolatileSize = static_cast<u32>(host::kVolatileMemorySize);
    GVolatileEnd = GVolatileBase + GVolatileSize;
    g_writingPointer = GVolatileBase;
    g_reverseWritingPointer = GVolatileEnd;
}
} // namespace

bool qelVolatileContains(const void* Address)
{
    const u8* P = static_cast<const u8*>(Address);
    return g_writingPointer != nullptr && P >= GVolatileBase && P < GVolatileEnd;
}

void* qelVolatileAllocAligned(u32 Size, u32 Alignment, s32 FromTop)
{
    if (!g_writingPointer) LockVolatileMemory();
    const uintptr_t Mask = uintptr_t(Alignment ? Alignment : 1) - 1;
    // Work on integers so that an oversized request cannot wrap a pointer.
    const uintptr_t Bottom = reinterpret_cast<uintptr_t>(g_writingPointer);
    const uintptr_t Top = reinterpret_cast<uintptr_t>(g_reverseWritingPointer);
    if (FromTop)
    {
        uintptr_t NewTop = Size > Top - Bottom ? 0 : ((Top - Size) & ~Mask);
        check(NewTop != 0 && Bottom <= NewTop);
        g_reverseWritingPointer = reinterpret_cast<u8*>(NewTop);
        return g_reverseWritingPointer;
    }
    uintptr_t Result = (Bottom + Mask) & ~Mask;
    check(Result <= Top && Size <= Top - Result);
    g_writingPointer = reinterpret_cast<u8*>(Result + Size);
    return reinterpret_cast<void*>(Result);
}

void* qelVolatileAlloc(u32 Size, s32 FromTop)
{
    return qelVolatileAllocAligned(Size, 4, FromTop);
}

void qelVolatileRelease()
{
    g_writingPointer = nullptr;
    g_reverseWritingPointer = nullptr;
}

void* MallocAligned(u32 Alignment, u32 Size)
{
    return GHeapAllocator.AllocateAligned(Alignment, Size, nullptr);
}
