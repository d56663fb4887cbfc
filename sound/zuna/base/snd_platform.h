// The sound engine's platform services: bringing the disc drive up, module
// loads (the audio runtime modules are part of the host, so a load only
// brackets itself with traces), the platform memory kinds and their
// transfers, stopwatches on the system clock, the random generator, two
// checks of bank resource records, and the engine's lock and timing hooks,
// which are empty on this platform.
#pragma once

#include "sound/zuna/base/interface.h"

struct SND_tdstPlatformTransfer;

// The platform's debug print; prints nothing in this configuration.
void SND_fn_vDebugPrintf(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));

// Disc activation is enabled by mode 1 only (the initial mode).
void SND_fn_vSetUmdMode(s32 lMode);
s32 SND_fn_lGetUmdMode();
// Activates the disc when enabled and not yet readable, waits until it is and
// enters the game's system folder on it.
void SND_fn_vActivateUmd();

s32 SND_fn_lLoadModule(const char* szPath);
void SND_fn_vUnloadModule(s32* pModule);

// Random numbers: seeded from the calendar time; a 16.16 value 0..limit in
// steps of limit / 256.
void SND_fn_vSeedRandom();
s32 SND_fn_lRandom16(s32 lLimit);

// Resource checks of the loaders: a bank resource record's encoding (1, 0 or
// -2 when streamed or of another type) and whether a sub-block is the second.
s32 SND_fn_lGetResourceEncoding(const void* pBinaryRecord);
bool SND_fn_bIsSecondSubBlock(s32 lSubBlock);

// Platform memory: main memory through the generic kind 1.
void* SND_fn_pAllocPlatformMemory(u32 ulSize);
void SND_fn_vFreePlatformMemory(void* pBlock);
// A transfer wrapping a generic kind-1 transfer; null on failure.
SND_tdstPlatformTransfer* SND_fn_pBeginPlatformTransfer(const void* pSource, void* pDestination, u32 ulSize);
// The wrapped transfer's status (3 once copied); 0 and error 8 for a handle
// that is not live. Statuses 0, 1 and 3 end the handle.
s32 SND_fn_eGetPlatformTransferStatus(SND_tdstPlatformTransfer* pTransfer);

// Stopwatches on the system clock. Null and -2 are no stopwatch; every
// operation ignores them.
constexpr intptr_t SND_C_iNoStopwatch = -2;
void* SND_fn_pCreateStopwatch();
void SND_fn_vRestartStopwatch(void* pStopwatch);
void SND_fn_vPauseStopwatch(void* pStopwatch);
void SND_fn_vResumeStopwatch(void* pStopwatch);
float SND_fn_fGetStopwatchSeconds(void* pStopwatch);
s32 SND_fn_lGetStopwatch16(void* pStopwatch);
s32 SND_fn_lDestroyStopwatch(void* pStopwatch);

// Lock and timing hooks: empty.
void SND_fn_vInitPlatformHook();
void SND_fn_vDesInitPlatformHook();
void SND_fn_vEnterApi();
void SND_fn_vLeaveApi();
void SND_fn_vEnterVoiceLayer();
void SND_fn_vLeaveVoiceLayer();
void SND_fn_vCreateApiLock();
void SND_fn_vDeleteApiLock();
void SND_fn_vUpdateTimers();
