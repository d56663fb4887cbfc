/*
 * Builds the containers' lock over one kernel semaphore that starts free, and deletes that
 * semaphore on destruction.
 */
#include "sound/zuna/base/blocking_lock.h"

#include "platform/host/kernel/psp_kernel.h"
#include "sound/zuna/base/snd_errors.h"

NexoBlockingLock GNexoBlockingLock;

NexoBlockingLock::NexoBlockingLock() : pRecord(&stRecord)
{
    pRecord->Semaphore = sceKernelCreateSema("NEXO_BLOCKINGLOCK_SEMA", 0, 1, 1, nullptr);
    pRecord->OwnerThread = -1;
    pRecord->RecursionCount = 0;
    // A lock without a semaphore would block nobody: say so.
    if (pRecord->Semaphore < 0)
        SND_fn_vPrintError(SND_E_uwWarning, "Cannot create the blocking lock semaphore.");
}

NexoBlockingLock::~NexoBlockingLock()
{
    // A failed creation left a negative id, so there is nothing to delete then.
    if (pRecord->Semaphore >= 0) sceKernelDeleteSema(pRecord->Semaphore);
}
