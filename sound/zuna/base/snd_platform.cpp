/*
 * Gives the sound engine the disc, the system clock, random numbers and memory transfers. A module
 * load brings the disc up and then only hands out a number. A platform transfer is a table record
 * around a generic transfer: the caller holds a handle in pointer form, which must not be
 * dereferenced, and polls it until the transfer ends. Stopwatches are separate records that
 * callers create and destroy. The disc mode, the module counter and the transfer table are shared
 * without a lock.
 */
#include "sound/zuna/base/snd_platform.h"

#include "core/base/trace.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/files/psp_umd.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_handle_table.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_transfer.h"

#include <cstdlib>

struct SND_tdstPlatformTransfer
{
    u32 ulMarker;
    SND_tdstSoundTransfer* pTransfer; // the generic kind-1 transfer
};

namespace
{
constexpr u32 kPlatformLive = 0x77996688;
constexpr u32 kPlatformDead = 0x44552233;
constexpr s32 kUmdReadable = 0x20;
const char* const kSystemFolder = "disc0:/PSP_GAME/USRDIR/SYSTEM";

struct SND_tdstStopwatch
{
    u32 ulPaused;
    u32 ulWord;
    u64 ullStart;
    // Clock reading at the pause; it has meaning only while ulPaused is set.
    u64 ullPause;
};

s32 GUmdMode = 1;
// Numbers start at 1 and count up, so the 0 that SND_fn_vUnloadModule leaves behind does not name
// a loaded module.
s32 GNextModuleId = 1;
SndHandleTable<SND_tdstPlatformTransfer, 128, 3> GPlatformTransfers;

u64 Now()
{
    return u64(sceKernelGetSystemTimeWide());
}

SND_tdstStopwatch* AsStopwatch(void* pStopwatch)
{
    // Creation answers SND_C_iNoStopwatch when it gets no memory, so callers may pass its result
    // on unchecked.
    if (!pStopwatch || reinterpret_cast<intptr_t>(pStopwatch) == SND_C_iNoStopwatch) return nullptr;
    return static_cast<SND_tdstStopwatch*>(pStopwatch);
}

u32 ReadWord(const void* pRecord, u32 ulOffset)
{
    u32 Word;
    SND_fn_vCopyMemory(&Word, static_cast<const u8*>(pRecord) + ulOffset, 4);
    return Word;
}
} // namespace

void SND_fn_vDebugPrintf(const char*, ...) {}

// ---------------------------------------------------------------------------
// Disc and modules

void SND_fn_vSetUmdMode(s32 lMode)
{
    GUmdMode = lMode;
}

s32 SND_fn_lGetUmdMode()
{
    return GUmdMode;
}

void SND_fn_vActivateUmd()
{
    // A disc that is already readable ends the call here, and the current folder then stays as it
    // is.
    if (GUmdMode != 1 || (sceUmdGetDriveStat() & kUmdReadable)) return;
    SND_fn_vDebugPrintf("...Media activation");
    sceUmdActivate(1, "disc0:");
    sceUmdGetErrorStat();
    SND_fn_vDebugPrintf("...Waiting for SCE_UMD_READABLE state");
    // Blocks until the disc can be read, which the folder change below depends on.
    sceUmdWaitDriveStat(kUmdReadable);
    sceUmdGetErrorStat();
    SND_fn_vDebugPrintf("...SCE_UMD_READABLE state OK");
    const s32 Result = sceIoChdir(kSystemFolder);
    if (Result >= 0)
        SND_fn_vDebugPrintf("...Setting current path to %s", kSystemFolder);
    else
        SND_fn_vDebugPrintf("...Error while setting current path to %s, error code %d", kSystemFolder,
                            Result);
}

s32 SND_fn_lLoadModule(const char* szPath)
{
    SND_fn_vActivateUmd();
    appTrace(1, "ZUNA LoadModule (%s)", szPath ? szPath : "");
    // The audio runtime modules are part of the host: a load succeeds without
    // reading or running any file (development paths point at "host0:").
    const s32 Module = GNextModuleId++;
    appTrace(2, "ZUNA LoadModule");
    return Module;
}

void SND_fn_vUnloadModule(s32* pModule)
{
    appTrace(1, "ZUNA UnLoadModule");
    appTrace(2, "ZUNA UnLoadModule");
    *pModule = 0;
}

// ---------------------------------------------------------------------------
// Random numbers

void SND_fn_vSeedRandom()
{
    // std::rand has one state for the whole process, and two seedings within the same second start
    // the same sequence.
    std::srand(unsigned(host::Clock().WallSeconds()));
}

s32 SND_fn_lRandom16(s32 lLimit)
{
    const s32 R = s32(float(std::rand()) / float(0x7FFFFFFF) * 65536.0f);
    // Shifting both factors down by 8 before the product keeps it within 32 bits: with a limit of
    // 65536, R = 32768 gives 128 * 256 = 32768. The low byte of the limit is lost, so limits of 0
    // to 255 give 0.
    return (R >> 8) * (lLimit >> 8);
}

// ---------------------------------------------------------------------------
// Resource checks

s32 SND_fn_lGetResourceEncoding(const void* pBinaryRecord)
{
    // The flags lie at offset 32 in a sample and at 36 in a multitrack, and the value 8 differs
    // between them: it is the encoding of a sample but marks a multitrack as streamed. Sample
    // flags of 8 give 1, while 12 gives -2 because the streamed flag 4 is tested first.
    const u32 Type = ReadWord(pBinaryRecord, 4);
    if (Type == u32(SND_C_lTypeSample))
    {
        const u32 Flags = ReadWord(pBinaryRecord, 32);
        if (Flags & 4)
        {
            SND_fn_vPrintError(24, "\nResource must not be streamed!\n");
            return -2;
        }
        return s32((Flags >> 3) & 1);
    }
    if (Type == u32(SND_C_lTypeMultitrack))
    {
        if (ReadWord(pBinaryRecord, 36) & 8)
        {
            SND_fn_vPrintError(24, "\nResource must not be streamed!\n");
            return -2;
        }
        return 1;
    }
    SND_fn_vPrintError(24, "");
    return -2;
}

bool SND_fn_bIsSecondSubBlock(s32 lSubBlock)
{
    if (lSubBlock == 0 || lSubBlock == 1) return false;
    if (lSubBlock == 2) return true;
    // An unknown number is reported and then treated as not the second.
    SND_fn_vPrintError(0, "ERROR: Invalid SubBlock Id.");
    return false;
}

// ---------------------------------------------------------------------------
// Platform memory and transfers

void* SND_fn_pAllocPlatformMemory(u32 ulSize)
{
    return SND_fn_pAllocTransferMemory(ulSize, 0, SND_C_lMainMemoryKind);
}

void SND_fn_vFreePlatformMemory(void* pBlock)
{
    SND_fn_vFreeTransferMemory(pBlock, SND_C_lMainMemoryKind);
}

SND_tdstPlatformTransfer* SND_fn_pBeginPlatformTransfer(const void* pSource, void* pDestination, u32 ulSize)
{
    u32 Handle = 0;
    SND_tdstPlatformTransfer* Transfer = GPlatformTransfers.TakeOrReport(&Handle);
    if (!Transfer) return nullptr;
    Transfer->ulMarker = kPlatformLive;
    Transfer->pTransfer = SND_fn_pCreateSoundTransfer(pSource, pDestination, ulSize, SND_C_lMainMemoryKind);
    // The handle has not left this function yet, so the slot goes straight back and the caller
    // sees only null.
    if (!Transfer->pTransfer)
    {
        GPlatformTransfers.Release(Handle);
        return nullptr;
    }
    return SND_fn_pHandleToPointer<SND_tdstPlatformTransfer>(Handle);
}

s32 SND_fn_eGetPlatformTransferStatus(SND_tdstPlatformTransfer* pTransfer)
{
    // Handles carry a generation: a handle whose transfer ended is refused
    // without reading the record it named.
    const u32 Handle = SND_fn_ulPointerToHandle(pTransfer);
    SND_tdstPlatformTransfer* Transfer = GPlatformTransfers.FindOrReport(Handle, kPlatformLive, true);
    if (!Transfer) return SND_C_lTransferFailed;
    const s32 Status = SND_fn_lFinishSoundTransfer(Transfer->pTransfer);
    // With any other status the handle stays live and the caller can ask again; after one of these
    // three the next query fails at the lookup above.
    if (Status == 0 || Status == 1 || Status == SND_C_lTransferDone)
    {
        GPlatformTransfers.End(Handle, kPlatformDead);
    }
    return Status;
}

// ---------------------------------------------------------------------------
// Stopwatches

void* SND_fn_pCreateStopwatch()
{
    SND_tdstStopwatch* Stopwatch = SND_fn_pAllocFor<SND_tdstStopwatch>();
    if (!Stopwatch) return reinterpret_cast<void*>(SND_C_iNoStopwatch);
    *Stopwatch = {0, 0, Now(), 0};
    return Stopwatch;
}

void SND_fn_vRestartStopwatch(void* pStopwatch)
{
    if (SND_tdstStopwatch* Stopwatch = AsStopwatch(pStopwatch))
    {
        Stopwatch->ullStart = Now();
        Stopwatch->ulPaused = 0;
    }
}

void SND_fn_vPauseStopwatch(void* pStopwatch)
{
    SND_tdstStopwatch* Stopwatch = AsStopwatch(pStopwatch);
    // A second pause must not move ullPause, or time already spent paused would count.
    if (!Stopwatch || Stopwatch->ulPaused) return;
    Stopwatch->ullPause = Now();
    Stopwatch->ulPaused = 1;
}

void SND_fn_vResumeStopwatch(void* pStopwatch)
{
    SND_tdstStopwatch* Stopwatch = AsStopwatch(pStopwatch);
    if (!Stopwatch || !Stopwatch->ulPaused) return;
    Stopwatch->ulPaused = 0;
    // Moving the start by the length of the pause takes it out of the total: start 1000000, pause
    // at 3000000 and resume at 10000000 give a start of 8000000, so a reading at 11000000 is 3
    // seconds.
    Stopwatch->ullStart += Now() - Stopwatch->ullPause;
}

float SND_fn_fGetStopwatchSeconds(void* pStopwatch)
{
    const SND_tdstStopwatch* Stopwatch = AsStopwatch(pStopwatch);
    if (!Stopwatch) return 0.0f;
    const u64 End = Stopwatch->ulPaused ? Stopwatch->ullPause : Now();
    // A float holds 24 significant bits, so beyond about 16.8 seconds single microseconds are
    // lost.
    return float(s64(End - Stopwatch->ullStart)) / 1000000.0f;
}

s32 SND_fn_lGetStopwatch16(void* pStopwatch)
{
    // Seconds in 16.16 form: 1.5 gives 98304. The s32 has room for times below 32768 seconds.
    return s32(SND_fn_fGetStopwatchSeconds(pStopwatch) * 65536.0f);
}

s32 SND_fn_lDestroyStopwatch(void* pStopwatch)
{
    SND_tdstStopwatch* Stopwatch = AsStopwatch(pStopwatch);
    // Must mirror the SND_fn_pAllocFor of the creation: the alignment of the type decides which
    // free fits the block.
    if (Stopwatch) SND_fn_vFreeFor(Stopwatch);
    return 0;
}

// ---------------------------------------------------------------------------
// Hooks: nothing to lock or time on this platform.

void SND_fn_vInitPlatformHook() {}
void SND_fn_vDesInitPlatformHook() {}
void SND_fn_vEnterApi() {}
void SND_fn_vLeaveApi() {}
void SND_fn_vEnterVoiceLayer() {}
void SND_fn_vLeaveVoiceLayer() {}
void SND_fn_vCreateApiLock() {}
void SND_fn_vDeleteApiLock() {}
void SND_fn_vUpdateTimers() {}
