/*
 * A duration in seconds becomes a frame count in bStart and a 16.16 length in the source, which
 * then adds each requested block's time to its position until the length is passed. No sample is
 * ever written, so the consumer has to act on the silent result codes. The tool owns the source
 * and forwards position, pause and countdown to it; linking to another silence destroys the source
 * and builds a new one.
 */
#include "sound/zuna/sources/snd_silence.h"

#include "sound/zuna/base/snd_fixed.h"

// ---------------------------------------------------------------------------
// Silence source

s32 TSilenceSource::lAttachInput(SSource*)
{
    return -1;
}

bool TSilenceSource::bReplaceInput(SSource*, s32)
{
    return false;
}

bool TSilenceSource::bDetachInput(s32)
{
    return false;
}

bool TSilenceSource::bAcceptsInputFormat(const WaveFormat&)
{
    return false;
}

void TSilenceSource::vSetPlayPosition(s32 lTime16)
{
    lPosition = lTime16;
}

float TSilenceSource::fGetPlayPosition()
{
    return SND_fn_fSecondsFrom16(lPosition);
}

s32 TSilenceSource::eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void*)
{
    s32 lResult;
    if (SND_fn_bAnswerIdleSource(this, pCount, &lResult)) return lResult;
    const u32 n = pRequest->count;
    // The block's length in 16.16 seconds: 12000 frames at 48000 Hz are 0x4000.
    const s32 lChunk = SND_fn_lRatio16(static_cast<s32>(n), static_cast<s32>(ulRate));
    // With a length of 0x10000 and a position of 0xE000, a block of 0x4000 passes the end, and the
    // 0x2000 left give 6000 frames at 48000 Hz. A block that stops exactly at the end is still a
    // full one; the next call then ends with no frames.
    if (lLength < lPosition + lChunk)
    {
        // The 16.16 arithmetic decides the last block's frames, not the
        // exact frame count left.
        *pCount = static_cast<u32>(SND_fn_lMul16(lLength - lPosition, static_cast<s32>(ulRate)));
        // The end is reported once, by this call; later calls are answered with C_FINISHED by the
        // idle test above.
        lState = SND_C_lSourceFinished;
        lPosition = -0x20000;
        lNearEndSignalled = 0;
        return C_SILENT_END;
    }
    lPosition += lChunk;
    if (lCountdownActive)
    {
        // Running out only clears the flag; the silence itself goes on to its full length.
        lCountdownRemaining -= lChunk;
        if (lCountdownRemaining <= 0) lCountdownActive = 0;
    }
    *pCount = n;
    // The default threshold of 0x8000 is half a second, and exactly that much left is not yet near
    // the end. A shorter silence signals on its first block, unless that block already ends it.
    if (lLength - lPosition >= lNearEndThreshold || lNearEndSignalled) return C_SILENCE;
    lNearEndSignalled = 1;
    return C_SILENT_NEAR_END;
}

s32 SND_fn_lCreateSilenceSource(TSilenceSource** ppHolder, const WaveFormat& Format,
                                const SND_tdstSilenceFrames& Frames, u32 ulRate)
{
    TSilenceSource* pSource = new TSilenceSource;
    // The class's operator new is noexcept, so a failed allocation arrives here as null instead of
    // an exception.
    if (!pSource) return -1;
    const u32 ulCount = Frames.a3_ulWords[2];
    // Without a rate, or beyond the 16.16 range of seconds, the length has
    // no value: refused like an empty silence.
    if (!pSource->bSetFormat(Format) || ulCount == 0 || ulRate == 0 || ulCount / ulRate >= 0x7FFF)
    {
        delete pSource;
        return -1;
    }
    pSource->ulRate = ulRate;
    pSource->ulLengthFrames = ulCount;
    // The limit of 0x7FFF seconds above keeps this value inside a signed 16.16 number; 24000
    // frames at 48000 Hz give 0x8000.
    pSource->lLength = SND_fn_lRatio16(static_cast<s32>(ulCount), static_cast<s32>(ulRate));
    *ppHolder = pSource;
    return 0;
}

void SND_fn_vReleaseSilenceSource(TSilenceSource** ppHolder)
{
    delete *ppHolder;
    *ppHolder = nullptr;
}

// ---------------------------------------------------------------------------
// Silence tool

s32 TSilenceTool::lCreate(TTool** ppTool, const WaveFormat* pFormats, const void* pResourceReference,
                          const SND_tdstPlayRecord* pRecords)
{
    return SND_fn_lCreateSingleTool<TSilenceTool>(ppTool, pFormats, pResourceReference, pRecords,
                                                  [](TSilenceTool*) {});
}

TSilenceTool::TSilenceTool() : TLinkableTool(1) {}

TSilenceTool::~TSilenceTool()
{
    vReleaseAll();
}

bool TSilenceTool::bStart()
{
    // Channels and rate come from the tool, as the resource is only asked for a duration.
    const WaveFormat Format = {SND_C_ulFormatPcm, 16, stFormat.channels, stFormat.sampleRate};
    const float fFrames = static_cast<const SND_tdstSilenceResource*>(pResource)->fDuration *
                          static_cast<float>(stFormat.sampleRate);
    // A duration from the bank that is negative, not a number or too long
    // for a frame count gives no frames (and no silence).
    const u32 ulFrames = fFrames >= 0.0f && fFrames < 4294967296.0f ? static_cast<u32>(fFrames) : 0;
    // The holder is written only on success, so pSilence must be null on entry: the test below
    // would take an older source for a new one.
    SND_fn_lCreateSilenceSource(&pSilence, Format, {{0, 0, ulFrames}}, stFormat.sampleRate);
    return pSilence != nullptr;
}

void TSilenceTool::vReleaseAll()
{
    SND_fn_vReleaseSilenceSource(&pSilence);
}

void TSilenceTool::vPause()
{
    if (pSilence) pSilence->vPause();
}

void TSilenceTool::vResume()
{
    if (pSilence) pSilence->vResume();
}

void TSilenceTool::vSetPosition(s32 lTime16)
{
    if (pSilence) pSilence->vSetPlayPosition(lTime16);
}

void TSilenceTool::vFade(s32 lDuration, s32, s32, void (*)(void*), void*)
{
    if (!pSilence) return;
    // Silence has no level to fade, so only the duration is kept, as a countdown.
    pSilence->lCountdownActive = 1;
    pSilence->lCountdownRemaining = lDuration;
}

void TSilenceTool::vSetLevel(s32)
{
    if (pSilence) pSilence->lCountdownActive = 0;
}

float TSilenceTool::fGetPosition()
{
    return pSilence ? pSilence->fGetPlayPosition() : -1.0f;
}

void TSilenceTool::vGetGains(s32* pLeft, s32* pRight, s32)
{
    *pLeft = *pRight = 0x10000;
}

SSource* TSilenceTool::pGetOutput(s32)
{
    return pSilence;
}

void TSilenceTool::vSetParams(const SND_tdstPlayRecord&, s32) {}

void TSilenceTool::vGetFadeState(FadeState*) {}

void TSilenceTool::vSetFadeState(const FadeState&) {}

bool TSilenceTool::bPrepareNext(const DataLocation&, const void*)
{
    // There is no data to open ahead; bLinkNext needs nothing but the next resource.
    return true;
}

bool TSilenceTool::bLinkNext(const DataLocation&, const void* pContext)
{
    // The old source is destroyed, so a pointer taken from pGetOutput before this call is no
    // longer valid. The context must lead to a silence resource, because bStart reads its duration
    // at once.
    vReleaseAll();
    pResource = static_cast<_SND_tdstResource*>(SND_fn_pOwnerOf(pContext));
    return bStart();
}
