/*
 * Ends the software graph in a single source slot. A source is taken only when its format equals
 * the output format, so bSetOutputFormat must run before the first attach. RPSP starts the audio
 * output in its constructor and stops it in its destructor; in between, MixBlocks pulls whatever
 * pRootSource holds. Creation publishes the renderer in SND_g_pRenderer once the format is
 * accepted, and the transfer functions at the end forward to that global.
 */
#include "sound/zuna/psp/snd_renderer.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/psp/snd_hardware_voice.h"
#include "sound/zuna/psp/snd_output.h"
#include "sound/zuna/sources/snd_descriptors.h"

#include <new>

SndRenderer* SND_g_pRenderer = nullptr;

namespace
{
// The one pool of hardware voices that vGetHardwareVoiceLimits lists.
s32 GHardwareVoicePool = 0;

// Detaches the current source by its key and attaches the new one; on refusal
// the old one goes back.
bool ReplaceSource(SndRenderer* pRenderer, SSource* pOld, SSource* pNew, s32 lKey)
{
    // A wrong key stops here with nothing changed. pOld is the caller's copy of the slot's
    // pointer, so it survives the detach that clears the slot.
    if (!pRenderer->bDetachSource(lKey)) return false;
    // Compared with -1 because success returns the key, which is 0 for RPSP.
    if (pRenderer->lAttachSource(pNew) != -1) return true;
    pRenderer->lAttachSource(pOld);
    return false;
}

bool SameFormat(const WaveFormat& A, const WaveFormat& B)
{
    return A.tag == B.tag && A.bitsPerSample == B.bitsPerSample && A.channels == B.channels &&
           A.sampleRate == B.sampleRate;
}
} // namespace

// ---------------------------------------------------------------------------
// SndRenderer

SndRenderer::SndRenderer() {}

SndRenderer::~SndRenderer() {}

// Being noexcept, it may return null, and the new expression then skips the constructor;
// SND_fn_eCreateRenderer relies on this for its null check.
void* SndRenderer::operator new(size_t Size) noexcept
{
    return SND_fn_pAllocObject(Size);
}

void SndRenderer::operator delete(void* pBlock) noexcept
{
    SND_fn_vFreeObject(pBlock);
}

s32 SndRenderer::lAttachSource(SSource* pSource)
{
    if (lSourceCount != 0 || !pSource) return -1;
    WaveFormat Format;
    pSource->GetFormat(&Format);
    if (!bAcceptsSourceFormat(Format)) return -1;
    pAttachedSource = pSource;
    ++lSourceCount;
    return lGetSourceKey();
}

bool SndRenderer::bReplaceSource(SSource* pSource, s32 lKey)
{
    return ReplaceSource(this, pAttachedSource, pSource, lKey);
}

bool SndRenderer::bDetachSource(s32 lKey)
{
    if (lSourceCount == 0 || lKey != lGetSourceKey()) return false;
    pAttachedSource = nullptr;
    --lSourceCount;
    return true;
}

s32 SndRenderer::lGetLatency()
{
    return 0;
}

// Goes through the virtual call, so on RPSP it returns the override's 185 ms and not the base's 0.
s32 SndRenderer::lGetLatencyAlias()
{
    return lGetLatency();
}

void SndRenderer::vHardwareHookA() {}
void SndRenderer::vHardwareHookB() {}

bool SndRenderer::bHasDirectVoices()
{
    return false;
}

s32 SndRenderer::lSetDirectListener(const void*)
{
    return 0;
}

s32 SndRenderer::lCreateDirectVoice(const void*, const SND_tdstPlayRecord*)
{
    return 0;
}

bool SndRenderer::bAcceptsDirectVoice(u32)
{
    return false;
}

s32 SndRenderer::lStopDirectVoice(s32)
{
    return 0;
}

s32 SndRenderer::lUpdateDirectVoice(s32, const SND_tdstPlayRecord*)
{
    return 0;
}

s32 SndRenderer::lGetTransferCount()
{
    return 0;
}

void SndRenderer::vTransferHook() {}

void SndRenderer::vTransferNotify(_SND_tdstResource*) {}

bool SndRenderer::bSetOutputFormat(const WaveFormat& Format)
{
    if (!SND_fn_bIsFormatValid(Format)) return false;
    stFormat = Format;
    return true;
}

void SndRenderer::GetFormat(WaveFormat* pFormat) const
{
    *pFormat = stFormat;
}

// ---------------------------------------------------------------------------
// RPSP

RPSP::RPSP(const SND_tdstRendererConfig& Config)
{
    // The audio thread is already running when this returns, before a format is set or a source
    // attached.
    Init(Config);
}

RPSP::~RPSP()
{
    Shutdown();
}

s32 RPSP::lAttachSource(SSource* pSource)
{
    // Fills pRootSource and not the base's pAttachedSource, since MixBlocks reads the former. A
    // second attach gets -1 until bDetachSource has emptied the slot.
    if (pRootSource || !pSource) return -1;
    WaveFormat Format;
    pSource->GetFormat(&Format);
    if (!bAcceptsSourceFormat(Format)) return -1;
    pRootSource = pSource;
    lSourceCount = 1;
    return 0;
}

bool RPSP::bReplaceSource(SSource* pSource, s32 lKey)
{
    return ReplaceSource(this, pRootSource, pSource, lKey);
}

bool RPSP::bDetachSource(s32 lKey)
{
    // The key is 0 for every source, so detaching an empty slot also succeeds.
    if (lKey != 0) return false;
    // Queued blocks stay in the ring. With four ahead, the audio thread retires two, then repeats
    // its current block because MixBlocks adds no more.
    pRootSource = nullptr;
    lSourceCount = 0;
    return true;
}

bool RPSP::bAcceptsSourceFormat(const WaveFormat& Format)
{
    return SameFormat(Format, stFormat);
}

bool RPSP::SetAudioModeHW(s32 lMode)
{
    if (lMode == SND_E_STEREO) return true;
    SND_fn_vPrintError(15, "RPSP::SetAudioModeHW() -> Only SND_E_STEREO mode supported on PSP");
    return false;
}

s32 RPSP::lGetPreferredAudioModeHW()
{
    return SND_E_STEREO;
}

s32 RPSP::lGetAudioModeHW()
{
    return SND_E_STEREO;
}

void RPSP::vGetHardwareVoiceLimits(const s32** ppList, s32* pCount)
{
    // The caller receives a pointer to this static, so the list stays readable after the return.
    GHardwareVoicePool = lGetHardwareVoiceCount();
    *ppList = &GHardwareVoicePool;
    *pCount = 1;
}

bool RPSP::bUseResourceLayout()
{
    return false;
}

s32 RPSP::lGetLayoutForType(s32 lLayoutType)
{
    if (lLayoutType == 1 || lLayoutType == 2) return 3;
    if (lLayoutType == 3 || lLayoutType == 4) return 4;
    return 0;
}

// 185 in 16.16 is 0xB90000; shifting it by 16 and dividing by 65536000 (1000 in 16.16) gives
// 12124, and 12124/65536 is about 0.185. The shifted value exceeds 32 bits, hence the 64-bit cast.
s32 RPSP::lGetLatency()
{
    // Four blocks of 2048 frames at 44100 Hz: 185/1000 s in 16.16.
    return s32((s64(0xB90000) << 16) / 65536000);
}

s32 RPSP::lGetHardwareVoiceCount()
{
    return SND_C_lSasVoiceCount;
}

void RPSP::vOnResourceEventA(const void*) {}
void RPSP::vOnResourceEventB(const void*) {}
void RPSP::vOnResourceEventC(const void*) {}
void RPSP::vOnResourceEventD(const void*) {}
void RPSP::vOnResourceEventE(const void*) {}

bool RPSP::bOnProjectLoaded()
{
    return true;
}

void RPSP::vOnProjectUnloaded() {}

bool RPSP::bOnSettingsLoaded(const void*)
{
    return true;
}

bool RPSP::bFillHardwareDesc(const u8* pEntry, SND_tdstSampleResource* pDescriptor, u8* pDataBase,
                             u8* pStreamBase)
{
    SND_fn_vFillSampleDescriptor(pEntry, pDescriptor, pDataBase, pStreamBase);
    return true;
}

void RPSP::vEndTransfer(_SND_tdstResource* pDescriptor)
{
    pDescriptor->lType = 0;
}

s32 RPSP::lBeginTransfer(const u8* pEntry, SND_tdstSampleResource* pDescriptor, u8* pDataBase,
                         u8* pStreamBase)
{
    return bFillHardwareDesc(pEntry, pDescriptor, pDataBase, pStreamBase) ? 0 : -1;
}

s32 RPSP::lGetTransferStatus(const _SND_tdstResource*)
{
    // The transfer completes inside lBeginTransfer.
    return 3;
}

s32 RPSP::lGetSourceKey()
{
    return 0;
}

bool RPSP::bSetOutputFormat(const WaveFormat& Format)
{
    // A tag other than PCM is refused before the base can store it, so the previous format stays.
    return Format.tag == SND_C_ulFormatPcm && SndRenderer::bSetOutputFormat(Format);
}

// ---------------------------------------------------------------------------
// Creation and the transfer entries of the descriptors

s32 SND_fn_eCreateRenderer(SndRenderer** ppHolder, const WaveFormat* pFormat,
                           const SND_tdstRendererConfig* pConfig)
{
    RPSP* pRenderer = new RPSP(*pConfig);
    if (!pRenderer) return -1;
    // The output is already running here, so a refusal must delete the renderer: its destructor
    // runs Shutdown, which ends the thread and releases the channel. Neither the holder nor the
    // global has been written yet.
    if (!pRenderer->bSetOutputFormat(*pFormat))
    {
        delete pRenderer;
        return -1;
    }
    *ppHolder = pRenderer;
    SND_g_pRenderer = pRenderer;
    return 0;
}

void SND_fn_vDestroyRenderer(SndRenderer** ppHolder)
{
    // The global still points at the renderer while Shutdown waits for the audio thread. An empty
    // holder is allowed, as deleting null does nothing.
    delete *ppHolder;
    *ppHolder = nullptr;
    SND_g_pRenderer = nullptr;
}

s32 SND_fn_lRendererBeginTransfer(const u8* pEntry, SND_tdstSampleResource* pDescriptor, u8* pDataBase,
                                  u8* pStreamBase)
{
    return SND_g_pRenderer ? SND_g_pRenderer->lBeginTransfer(pEntry, pDescriptor, pDataBase, pStreamBase)
                           : -1;
}

s32 SND_fn_lRendererTransferStatus(const _SND_tdstResource* pDescriptor)
{
    // Without a renderer the result is 0, distinct from the 3 that RPSP reports.
    return SND_g_pRenderer ? SND_g_pRenderer->lGetTransferStatus(pDescriptor) : 0;
}

void SND_fn_vRendererEndTransfer(_SND_tdstResource* pDescriptor)
{
    if (SND_g_pRenderer) SND_g_pRenderer->vEndTransfer(pDescriptor);
}

void SND_fn_vRendererTransferNotify(_SND_tdstResource* pDescriptor)
{
    if (SND_g_pRenderer) SND_g_pRenderer->vTransferNotify(pDescriptor);
}
