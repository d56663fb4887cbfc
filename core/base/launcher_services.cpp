/*
 * Holds the launcher's shared flags, the hooked debug output and the volatile-memory arena. The
 * first allocation locks the arena through GVolatileLock, which sets the two writing pointers;
 * later ones move these pointers towards each other until a release clears them. A null
 * g_writingPointer is what marks the arena as unlocked, so a replacement lock has to set both
 * pointers.
 */
#include "core/base/launcher_services.h"

#include "core/memory/heap_allocator.h"
#include "core/base/trace.h"
#include "platform/host/kernel/psp_kernel.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

char GCurrentMapName[kCurrentMapNameSize] = {};
s32 GMainLoopRunning = 0;
s32 GUseLinkList = 0;
s32 GMakeLinkList = 0;
s32 GUseVolatileMemory = 1;
s32 GMapTransitionParameter = 0;

FDebugPrintHook GDebugPrintHook = nullptr;

int DebugPrint(const char* Format, ...)
{
    if (!GDebugPrintHook) return 0;
    // Longer output is cut to 2303 characters and the terminator.
    char Text[2304];
    va_list Arguments;
    va_start(Arguments, Format);
    std::vsnprintf(Text, sizeof(Text), Format, Arguments);
    va_end(Arguments);
    GDebugPrintHook(Text);
    return 0;
}

u8* GVolatileBase = nullptr;
u32 GVolatileSize = 0;
u8* GVolatileEnd = nullptr;
u8* g_writingPointer = nullptr;
u8* g_reverseWritingPointer = nullptr;

s32 qelVolatileTakeKernelMemory()
{
    void* Base = nullptr;
    int32_t Size = 0;
    const s32 Result = sceKernelVolatileMemLock(0, &Base, &Size);
    // A refusal leaves the arena globals as they were, so g_writingPointer stays null and the
    // allocator sees the failure.
    if (Result < 0) return Result;
    GVolatileBase = static_cast<u8*>(Base);
    GVolatileSize = static_cast<u32>(Size);
    GVolatileEnd = GVolatileBase + GVolatileSize;
    g_writingPointer = GVolatileBase;
    g_reverseWritingPointer = GVolatileEnd;
    return 0;
}

FVolatileLockHook GVolatileLock = &qelVolatileTakeKernelMemory;

bool qelVolatileContains(const void* Address)
{
    const u8* P = static_cast<const u8*>(Address);
    return P >= GVolatileBase && P < GVolatileEnd;
}

void* qelVolatileAllocAligned(u32 Size, u32 Alignment, s32 FromTop)
{
    if (!g_writingPointer) GVolatileLock();
    // The pointer, not the hook's result, decides whether the lock worked.
    if (!g_writingPointer) return nullptr;
    const uintptr_t Mask = uintptr_t(Alignment ? Alignment : 1) - 1;
    // Work on integers so that an oversized request cannot wrap a pointer.
    const uintptr_t Bottom = reinterpret_cast<uintptr_t>(g_writingPointer);
    const uintptr_t Top = reinterpret_cast<uintptr_t>(g_reverseWritingPointer);
    if (FromTop)
    {
        // Rounding goes down so that the block still ends at or below the old top: with Top
        // 0x1000, Size 10 and Alignment 16, 0xFF6 becomes 0xFF0. Zero marks a request larger than
        // the gap; rounding can still pass Bottom, hence the second test.
        const uintptr_t NewTop = Size > Top - Bottom ? 0 : ((Top - Size) & ~Mask);
        if (NewTop == 0 || NewTop < Bottom) appFailedCheck("g_writingPointer <= g_reverseWritingPointer");
        g_reverseWritingPointer = reinterpret_cast<u8*>(NewTop);
        return g_reverseWritingPointer;
    }
    // Rounds up: Bottom 0x1001 at Alignment 4 gives 0x1004. Result is compared with Top first,
    // because Top - Result would wrap if Result were beyond it.
    const uintptr_t Result = (Bottom + Mask) & ~Mask;
    if (Result > Top || Size > Top - Result) appFailedCheck("g_writingPointer <= g_reverseWritingPointer");
    g_writingPointer = reinterpret_cast<u8*>(Result + Size);
    return reinterpret_cast<void*>(Result);
}

void* qelVolatileAlloc(u32 Size, s32 FromTop)
{
    return qelVolatileAllocAligned(Size, 4, FromTop);
}

s32 qelVolatileRelease()
{
    // Noted before the pointers are cleared, so that the kernel is asked to unlock only what was
    // locked.
    const bool Locked = g_writingPointer != nullptr;
    g_writingPointer = nullptr;
    g_reverseWritingPointer = nullptr;
    return Locked ? sceKernelVolatileMemUnlock(0) : 0;
}

void* MallocAligned(u32 Alignment, u32 Size)
{
    return GHeapAllocator.AllocateAligned(Alignment, Size, nullptr);
}
