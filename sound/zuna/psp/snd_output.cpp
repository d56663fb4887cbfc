#include "sound/zuna/psp/snd_output.h"

#include "core/memory/heap_leftovers.h"

#include "platform/host/media/psp_audio.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/media/psp_sas.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/files/snd_stream_file.h"
#include "sound/zuna/psp/snd_hardware_voice.h"
#include "sound/zuna/psp/snd_renderer.h"
#include "sound/zuna/psp/snd_reverb.h"

#include <cstring>

SND_tdstOutputState SND_g_stOutput;
// The ring and the output halves hold sound samples, whose pairs may read as
// addresses in the engine heap's range: the soft restart's check passes
// them over.
static const bool SND_g_bOutputSamplesHoldNoEngineMemory =
    (appStaticHoldsNoEngineMemory(SND_g_stOutput.a8_aRing, u32(sizeof(SND_g_stOutput.a8_aRing))),
     appStaticHoldsNoEngineMemory(SND_g_stOutput.a2_aOutput, u32(sizeof(SND_g_stOutput.a2_aOutput))), true);

namespace
{
constexpr s32 kWorkerPriority = 16;
constexpr s32 kWorkerStack = 8192;
constexpr s32 kUnityVolume = 0x8000;
constexpr s32 kSasMixVolume = 0x1000;

alignas(64) u8 GSasCore[256];

u32 BlocksAhead()
{
    return SND_g_stOutput.ulMixedBlockCount.load() - SND_g_stOutput.ulPlayedBlockCount.load();
}

u8* RingSlot(u32 ulBlock)
{
    return SND_g_stOutput.a8_aRing[ulBlock % SND_C_ulRingBlocks];
}
} // namespace

void* SND_fn_pGetSasCore()
{
    return GSasCore;
}

// ---------------------------------------------------------------------------
// Ring mutex

void SND_fn_vLockRing()
{
    if (SND_g_stOutput.pRingMutex) sceKernelLockMutex(SND_g_stOutput.pRingMutex->lMutex, 1, nullptr);
}

void SND_fn_vUnlockRing()
{
    if (SND_g_stOutput.pRingMutex) sceKernelUnlockMutex(SND_g_stOutput.pRingMutex->lMutex, 1);
}

// ---------------------------------------------------------------------------
// Start and stop

void RPSP::Init(const SND_tdstRendererConfig& Config)
{
    SND_tdstOutputState& O = SND_g_stOutput;
    O.ulMixedBlockCount = 1;
    O.ulPlayedBlockCount = 0;
    O.ulSilentBlocks = 0;
    std::memset(O.a8_aRing, 0, sizeof(O.a8_aRing));
    std::memset(O.a2_aOutput, 0, sizeof(O.a2_aOutput));

    SND_fn_pCreateCriticalSection();
    SND_fn_vSetUmdMode(Config.lMode == 2 ? 0 : Config.lMode);
    if (SND_fn_lGetUmdMode() == 1) SND_fn_vActivateUmd();
    // The engine passes 0: nothing is loaded (on the host no module file is run in any case).
    if (Config.lLoadModules)
    {
        O.a2_lModules[0] = SND_fn_lLoadModule(Config.szSasCorePath);
        O.a2_lModules[1] = SND_fn_lLoadModule(Config.szAudioCodecPath);
    }
    if (Config.lMode == 2) SND_fn_vSetUmdMode(2);
    sceAudioOutput2Reserve(s32(SND_C_ulBlockFrames));
    __sceSasInit(GSasCore, s32(SND_C_ulQuarterFrames), SND_C_lSasVoiceCount, 0, 44100);
    O.lRunning = 1;
    O.lThread = sceKernelCreateThread("AudioWorkerThread", &SND_fn_lAudioWorkerThreadMain, kWorkerPriority,
                                      kWorkerStack, PSP_THREAD_ATTR_VFPU, nullptr);
    O.pRingMutex = SND_fn_pAllocFor<SND_tdstRingMutex>();
    O.pRingMutex->lMutex = sceKernelCreateMutex("SndCritSec", PSP_MUTEX_ATTR_ALLOW_RECURSIVE, 0, nullptr);
    sceKernelStartThread(O.lThread, 0, nullptr);
}

void RPSP::Shutdown()
{
    SND_tdstOutputState& O = SND_g_stOutput;
    // Stops what Init started whether or not the renderer became the global one,
    // so that a failed creation leaves no thread or channel behind.
    if (O.lThread > 0)
    {
        O.lRunning = 0;
        sceKernelWaitThreadEnd(O.lThread, nullptr);
        sceWaveAudioSetVolume(0, kUnityVolume, kUnityVolume);
        sceWaveAudioSetVolume(1, kUnityVolume, kUnityVolume);
        sceKernelDeleteThread(O.lThread);
        __sceSasExit(GSasCore);
        sceAudioOutput2OutputBlocking(kUnityVolume, nullptr);
        sceAudioOutput2Release();
        if (O.a2_lModules[1]) SND_fn_vUnloadModule(&O.a2_lModules[1]);
        if (O.a2_lModules[0]) SND_fn_vUnloadModule(&O.a2_lModules[0]);
        if (O.pRingMutex)
        {
            sceKernelDeleteMutex(O.pRingMutex->lMutex);
            SND_fn_vFreeFor(O.pRingMutex);
        }
        O.lThread = 0;
        O.a2_lModules[0] = O.a2_lModules[1] = 0;
        O.pRingMutex = nullptr;
    }
    // Deleted once the audio thread has ended: it takes the lock while it runs.
    SND_fn_vDeleteCriticalSection();
}

void SND_fn_vStopAudioOutput()
{
    SND_tdstOutputState& O = SND_g_stOutput;
    O.lRunning = 0;
    host::AudioStopAll();
    if (O.lThread > 0)
    {
        // The program ends or relaunches next: the ended thread is deleted,
        // which joins its host thread. lThread stays, so that a shutdown
        // after this still releases the channel and the rest (its wait and
        // delete of the thread find none).
        sceKernelWaitThreadEnd(O.lThread, nullptr);
        sceKernelDeleteThread(O.lThread);
    }
}

// ---------------------------------------------------------------------------
// Game thread: mixing

void RPSP::Update()
{
    StreamingCache_Poll();
    MixPendingBlocks();
}

void RPSP::vSetReverbPreset(s32 lPresetId)
{
    // The audio thread creates and updates the controller too.
    SND_fn_vLockRing();
    SND_fn_pGetReverbFader()->vSelectPreset(lPresetId);
    SND_fn_vUnlockRing();
}

void RPSP::MixPendingBlocks()
{
    SND_fn_vLockRing();
    const u32 ulAhead = BlocksAhead();
    SND_fn_vUnlockRing();
    if (ulAhead == 0) return;
    const s32 lCount = s32(SND_C_ulBlocksAhead) - s32(ulAhead);
    if (lCount > 0) MixBlocks(lCount);
}

void RPSP::MixBlocks(s32 lCount)
{
    SND_tdstOutputState& O = SND_g_stOutput;
    if (!pRootSource) return;
    for (s32 i = 0; i < lCount; ++i)
    {
        SND_fn_vLockRing();
        const u32 ulAhead = BlocksAhead();
        SND_fn_vUnlockRing();
        if (ulAhead >= SND_C_ulBlocksAhead) break;
        // While three blocks are queued, stream files starting up read first.
        if (ulAhead >= 3 && SND_fn_bIsAnyStreamPrefetching())
        {
            SND_fn_vPumpPrefetchingStreams();
            break;
        }
        SND_fn_vLockRing();
        u8* pSlot = RingSlot(O.ulMixedBlockCount.load());
        SND_fn_vUnlockRing();
        SND_tdstBufferRequest Request = {SND_C_ulBlockFrames, pSlot};
        u32 ulFrames = 0;
        const s32 lResult = pRootSource->eRender(&Request, &ulFrames, this);
        // A source reporting more than it was asked for must not make the clearing run past the slot.
        const u32 ulBytes = (ulFrames < SND_C_ulBlockFrames ? ulFrames : SND_C_ulBlockFrames) * 4;
        bool bSilent = false;
        switch (lResult)
        {
        case C_OK:
        case C_NEAR_END:
            O.ulSilentBlocks = 0;
            break;
        case C_PAUSED:
        case C_FINISHED:
        case C_END_OF_STREAM:
        case C_STARVING:
            if (ulBytes == 0)
                bSilent = true;
            else
            {
                std::memset(pSlot + ulBytes, 0, SND_C_ulBlockBytes - ulBytes);
                O.ulSilentBlocks = 0;
            }
            break;
        case C_SILENCE:
        case C_SILENT_END:
        case C_SILENT_NEAR_END:
            bSilent = true;
            break;
        default:
            // An error: the block goes out as the source left it.
            break;
        }
        if (bSilent)
        {
            // After eight silent blocks in a row every slot is already zero.
            if (O.ulSilentBlocks < SND_C_ulRingBlocks) std::memset(pSlot, 0, SND_C_ulBlockBytes);
            ++O.ulSilentBlocks;
        }
        SND_fn_vLockRing();
        O.ulMixedBlockCount.fetch_add(1);
        SND_fn_vUnlockRing();
        SND_fn_vRunDeferredCalls();
    }
}

// ---------------------------------------------------------------------------
// Audio thread

void SND_fn_vAudioWorkerStep(SND_tdstWorkerState* pState)
{
    SND_tdstOutputState& O = SND_g_stOutput;
    HardwareStreamVoice::Service();
    const u32 ulOffset = pState->ulQuarter * SND_C_ulQuarterBytes;
    u8* pQuarter = O.a2_aOutput[pState->ulHalf] + ulOffset;
    std::memcpy(pQuarter, RingSlot(O.ulPlayedBlockCount.load()) + ulOffset, SND_C_ulQuarterBytes);
    __sceSasCoreWithMix(GSasCore, pQuarter, kSasMixVolume, kSasMixVolume);
    if (++pState->ulQuarter == 4)
    {
        pState->ulQuarter = 0;
        if (!O.ucMuted.load())
            sceAudioOutput2OutputBlocking(kUnityVolume, O.a2_aOutput[pState->ulHalf]);
        else
            // Nothing paces a muted block: wait as long as it would have played.
            sceKernelDelayThread(SND_C_ulBlockMicroseconds);
        if (BlocksAhead() >= 3) O.ulPlayedBlockCount.fetch_add(1);
        pState->ulHalf = 1 - pState->ulHalf;
    }
    HardwareStreamVoice::Advance(SND_C_ulQuarterFrames);
    SND_fn_vEnterApi();
    // vSetReverbPreset creates and selects on the game thread.
    SND_fn_vLockRing();
    SND_fn_pGetReverbFader()->vUpdate();
    SND_fn_vUnlockRing();
    SND_fn_vLeaveApi();
}

s32 SND_fn_lAudioWorkerThreadMain(u32, void*)
{
    SND_tdstWorkerState State;
    while (SND_g_stOutput.lRunning.load())
        SND_fn_vAudioWorkerStep(&State);
    SND_fn_vEnterApi();
    SND_fn_vLockRing();
    SND_fn_vDestroyReverbFader();
    SND_fn_vUnlockRing();
    SND_fn_vLeaveApi();
    sceKernelExitThread(0);
    return 0;
}

// ---------------------------------------------------------------------------
// Mute and loading flags

void SND_fn_vSetOutputMuted(s32 lMuted)
{
    SND_g_stOutput.ucMuted = u8(lMuted);
    if (!lMuted) return;
    SND_fn_vLockRing();
    std::memset(SND_g_stOutput.a8_aRing, 0, sizeof(SND_g_stOutput.a8_aRing));
    SND_fn_vUnlockRing();
}

bool SND_fn_bIsOutputMuted()
{
    return SND_g_stOutput.ucMuted.load() != 0;
}

void SND_fn_vSetExternalLoadingFlag()
{
    SND_g_stOutput.ucExternalLoading = 1;
}

void SND_fn_vClearExternalLoadingFlag()
{
    SND_g_stOutput.ucExternalLoading = 0;
}

bool SND_fn_bIsExternalLoading()
{
    return SND_g_stOutput.ucExternalLoading != 0;
}
