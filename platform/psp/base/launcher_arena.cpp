/*
 * Ties the lock and unlock of the volatile memory to the streaming loader's state. A lock takes
 * the power lock, then the kernel's memory, then starts the loader, which refills it; an unlock
 * stops the loader and then releases the memory. With no loader in GStreamingLoader, its state
 * restricts neither.
 */
#include "platform/psp/base/launcher_arena.h"

#include "core/base/trace.h"
#include "platform/host/kernel/psp_kernel.h"

FStreamingLoaderControl* GStreamingLoader = nullptr;

namespace
{
bool LoaderAllowsLock()
{
    if (!GStreamingLoader) return true;
    const s32 State = GStreamingLoader->GetState();
    return State == SLS_DelayRecovering || State == SLS_Stopped || State == SLS_StoppedHalted ||
           State == SLS_Started;
}

bool LoaderAllowsUnlock()
{
    if (!GStreamingLoader) return true;
    const s32 State = GStreamingLoader->GetState();
    return State == SLS_Idle || State == SLS_Recovering || State == SLS_DelayRecovering;
}
} // namespace

s32 qelVolatileLock()
{
    appTrace(1, "qelVolatileLock()");
    if (!LoaderAllowsLock())
    {
        appTrace(4, "qelVolatileLock: the streaming loader does not allow it");
        return 0;
    }
    // A second lock returns before the power lock is taken again, so the loader's one release
    // still balances it.
    if (g_writingPointer)
    {
        appTrace(4, "qelVolatileLock: already locked");
        return 0;
    }
    sceKernelPowerLock(0);
    const s32 Result = qelVolatileTakeKernelMemory();
    if (Result < 0)
    {
        appTrace(5, "cannot lock volatile memory [%X]", Result);
        return -1;
    }
    if (GStreamingLoader)
        GStreamingLoader->Start();
    else
        sceKernelPowerUnlock(0); // no loader will recover, so none would give the power lock back
    return 0;
}

s32 qelVolatileUnlock(bool Halt)
{
    appTrace(1, "qelVolatileUnlock( %d )", Halt ? 1 : 0);
    if (!LoaderAllowsUnlock()) return 0;
    // The loader has to stop before the memory it fills goes away.
    if (GStreamingLoader) GStreamingLoader->Stop(Halt);
    const s32 Result = qelVolatileRelease();
    if (Result < 0) appTrace(5, "cannot unlock volatile memory [%X]", Result);
    // 1 even when the kernel refused, so a suspend that tried the release locks again on resume.
    return 1;
}

bool qelVolatileIsLocked()
{
    return g_writingPointer != nullptr;
}

void qelVolatileResetTop()
{
    g_reverseWritingPointer = GVolatileEnd;
}

u32 qelVolatileUsed(bool Top)
{
    // Unlocked, both pointers are 0 and no byte is in use.
    if (!g_writingPointer) return 0;
    // Top allocations grow down from GVolatileEnd, bottom ones up from GVolatileBase.
    return static_cast<u32>(Top ? GVolatileEnd - g_reverseWritingPointer : g_writingPointer - GVolatileBase);
}

void InstallVolatileArena()
{
    GVolatileLock = &qelVolatileLock;
}
