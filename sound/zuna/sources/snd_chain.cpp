/*
 * Builds and drives the row of sources that turns one stream of bytes into output PCM. Data is
 * pulled: a consumer renders the fade source, which sets a level on the gain stage and then
 * renders it, with the resampler and the decoder linked behind. A stream can be attached once
 * bInit has succeeded. For new data the order is bRelink, then bInit, which recreates the stages
 * bRelink released. Between the two a stage may be missing, so the control methods test their
 * pointers. A failed bInit or bRelink leaves no stage behind.
 */
#include "sound/zuna/sources/snd_chain.h"

#include "sound/zuna/base/snd_fixed.h"
#include "sound/zuna/sources/snd_gain.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_resampler.h"

namespace
{
bool IsChainFormat(const WaveFormat& Format)
{
    return Format.tag == SND_C_ulFormatPcm && Format.bitsPerSample == 16 &&
           (Format.channels == 1 || Format.channels == 2);
}
} // namespace

// ---------------------------------------------------------------------------
// Fade source

bool TFadeSource::bAcceptsInputFormat(const WaveFormat&)
{
    return true;
}

// The offset stays apart from the ramp: eRender adds it after lCurrent is stored, so a later fade
// does not start from a level that already contains it.
void TFadeSource::vSetVolume(s32 lLevel)
{
    lLevelOffset = lLevel;
}

float TFadeSource::fGetPlayPosition()
{
    return pInput ? pInput->fGetPlayPosition() : -1.0f;
}

// The level is worked out once for the whole block, from the frames left at its start, and is
// given to the input before the input renders, so it applies to this same block.
s32 TFadeSource::eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void*)
{
    s32 lResult;
    if (SND_fn_bAnswerIdleSource(this, pCount, &lResult)) return lResult;
    if (!pInput)
    {
        *pCount = 0;
        return C_ERROR;
    }
    s32 lLevel;
    if (lRamping)
    {
        // Example: 0.5 s is 0x8000, which at 48000 Hz makes 24000 frames. With 18000 of them left
        // the ratio is 0xC000, and the curve is taken at 0x4000, a quarter of the way.
        const s32 lTotal = SND_fn_lMul16(lRampDuration, static_cast<s32>(stFormat.sampleRate));
        // A ramp shorter than a frame (or one received without a duration of
        // its own) has nothing to divide by: it stands at its target.
        lLevel = lTotal > 0 ? SND_fn_lInterpolateCurve(0x10000 - SND_fn_lRatio16(lRampRemaining, lTotal),
                                                       lCurve, lRampStart, lTarget)
                            : lTarget;
        lCurrent = lLevel;
        lRampRemaining -= static_cast<s32>(pRequest->count);
        // Only a negative rest ends the ramp. At exactly 0 it stays on for one more block, taken
        // at the curve's end; with 900 frames left, a block of 1024 gives -124 and the next block
        // uses lTarget.
        if (lRampRemaining < 0) lRamping = 0;
    }
    else
        lLevel = lTarget;
    if (lLevelOffset != 0) lLevel += lLevelOffset;
    pInput->vSetVolume(lLevel);
    lResult = pInput->eRender(pRequest, pCount, this);
    if (lResult == C_FINISHED || lResult == C_END_OF_STREAM) lState = SND_C_lSourceFinished;
    return lResult;
}

void TFadeSource::vFadeTo(s32 lDuration, s32 lNewCurve, s32 lNewTarget)
{
    if (lDuration == 0)
    {
        lRamping = 0;
        lTarget = lNewTarget;
        return;
    }
    lRampDuration = lDuration;
    lCurve = lNewCurve;
    // Blocks without a ramp do not update lCurrent, so an idle source starts from lTarget instead.
    // During a ramp lCurrent is the level of the last block, and the new fade carries on from it
    // without a jump. Both must be read before lTarget is overwritten below.
    if (!lRamping) lCurrent = lTarget;
    lRampStart = lCurrent;
    lRampRemaining = SND_fn_lMul16(lDuration, static_cast<s32>(stFormat.sampleRate));
    lTarget = lNewTarget;
    lRamping = 1;
}

void TFadeSource::vSetLevel(s32 lLevel)
{
    lTarget = lLevel;
    lRamping = 0;
}

void TFadeSource::vGetState(FadeState* pState) const
{
    *pState = {lRampRemaining, lTarget, lRamping, lCurrent};
}

// Duration, curve and start of the ramp are not part of the state; this source keeps its own. On a
// new source lRampDuration is 0, so a ramp taken over plays at lTarget while its remaining frames
// run down.
void TFadeSource::vSetState(const FadeState& State)
{
    lRampRemaining = State.lRampRemaining;
    lTarget = State.lTarget;
    lRamping = State.lRamping;
    lCurrent = State.lCurrent;
}

s32 SND_fn_lCreateFadeSource(TFadeSource** ppHolder, const WaveFormat& Format)
{
    TFadeSource* pFade = new TFadeSource;
    if (!pFade) return -1;
    // The holder is written only on success, so a refused format leaves it as it was.
    if (!pFade->bSetFormat(Format))
    {
        delete pFade;
        return -1;
    }
    *ppHolder = pFade;
    return 0;
}

void SND_fn_vReleaseFadeSource(TFadeSource** ppHolder)
{
    // Deleting null does nothing and the holder is cleared, so a second release is harmless, as
    // when bInit fails and the destructor follows.
    delete *ppHolder;
    *ppHolder = nullptr;
}

// ---------------------------------------------------------------------------
// Chain

TSourceChain::TSourceChain() : fLatency(static_cast<float>(SND_fn_lGetOutputLatency()) / 65536.0f) {}

TSourceChain::~TSourceChain()
{
    vRelease();
}

// Records holding native pointers need 8-byte alignment; plain sound memory gives only 4.
void* TSourceChain::operator new(size_t Size) noexcept
{
    return SND_fn_pAllocObject(Size);
}

void TSourceChain::operator delete(void* pBlock) noexcept
{
    SND_fn_vFreeObject(pBlock);
}

bool TSourceChain::bSetInputFormat(const WaveFormat& Format)
{
    if (!IsChainFormat(Format)) return false;
    stInputFormat = Format;
    return true;
}

bool TSourceChain::bSetOutputFormat(const WaveFormat& Format)
{
    if (!IsChainFormat(Format)) return false;
    stOutputFormat = Format;
    return true;
}

bool TSourceChain::bInit(const WaveFormat& InputFormat, const WaveFormat& OutputFormat, s32 lKind,
                         const void* pContext)
{
    if (!bSetInputFormat(InputFormat) || !bSetOutputFormat(OutputFormat))
    {
        vRelease();
        return false;
    }
    // Stored before bBuild, which picks the decoder by it when it has to create one.
    lCodecKind = lKind;
    if (bBuild(pContext)) return true;
    vRelease();
    return false;
}

// An existing stage only takes the new format; a missing one is created. The links are then made
// from the output back to the decoder, and each must get key 0. The decoder's own input stays open
// for lAttachStream.
bool TSourceChain::bBuild(const void* pContext)
{
    if (!pDecoder)
    {
        if (SND_fn_eCreateDecoder(&pDecoder, &stInputFormat, lCodecKind, pContext) != 0) return false;
    }
    else if (!pDecoder->bSetFormat(stInputFormat))
        return false;

    // The resampler keeps the input's channels; the gain stage makes the
    // output's.
    WaveFormat stIntermediate = stOutputFormat;
    // Example: mono input at 22050 Hz and stereo output at 48000 Hz give a mono resampler running
    // at 48000 Hz.
    stIntermediate.channels = stInputFormat.channels;
    if (!pResampler)
    {
        if (SND_fn_eCreateResampler(&pResampler, &stIntermediate) != 0) return false;
    }
    else if (!pResampler->bSetFormat(stIntermediate))
        return false;

    if (!pGainStage)
    {
        if (SND_fn_eCreateGain(&pGainStage, &stOutputFormat) != 0) return false;
    }
    else if (!pGainStage->bSetFormat(stOutputFormat))
        return false;

    if (!pFadeStage)
    {
        if (SND_fn_lCreateFadeSource(&pFadeStage, stOutputFormat) != 0) return false;
    }
    else if (!pFadeStage->bSetFormat(stOutputFormat))
        return false;

    lFadeInput = pFadeStage->lAttachInput(pGainStage);
    lGainInput = pGainStage->lAttachInput(pResampler);
    lResamplerInput = pResampler->lAttachInput(pDecoder);
    return lFadeInput == 0 && lGainInput == 0 && lResamplerInput == 0;
}

bool TSourceChain::bRelink(const WaveFormat& InputFormat, const WaveFormat& OutputFormat, s32 lKind,
                           const void* pContext)
{
    // The links are undone while their keys are still known. The decoder's stream is not among
    // them: lAttachStream gives that key to its caller, who passes it to bDetachStream.
    if ((pResampler && !pResampler->bDetachInput(lResamplerInput)) ||
        (pGainStage && !pGainStage->bDetachInput(lGainInput)) ||
        (pFadeStage && !pFadeStage->bDetachInput(lFadeInput)))
    {
        vRelease();
        return false;
    }
    lResamplerInput = lGainInput = lFadeInput = -1;
    void* pResource = SND_fn_pOwnerOf(pContext);
    SSource* a4_pStages[4] = {pDecoder, pResampler, pGainStage, pFadeStage};
    for (SSource* pStage : a4_pStages)
        if (pStage)
        {
            pStage->vReset();
            pStage->pOwner = pResource;
        }
    // Both tests need the values of the old data, so they come before bSetInputFormat stores the
    // new format and before bInit stores the new kind. A change from mono to stereo releases the
    // resampler; a change of sample rate alone keeps it.
    if (lCodecKind != lKind) SND_fn_vReleaseDecoder(&pDecoder);
    if (stInputFormat.channels != InputFormat.channels) SND_fn_vReleaseResampler(&pResampler);
    if (!bSetOutputFormat(OutputFormat) || !bSetInputFormat(InputFormat))
    {
        vRelease();
        return false;
    }
    return true;
}

s32 TSourceChain::lAttachStream(SSource* pStream)
{
    return pDecoder ? pDecoder->lAttachInput(pStream) : -1;
}

bool TSourceChain::bDetachStream(s32 lKey)
{
    return pDecoder && pDecoder->bDetachInput(lKey);
}

void TSourceChain::vPause()
{
    SSource* a4_pStages[4] = {pDecoder, pResampler, pGainStage, pFadeStage};
    for (SSource* pStage : a4_pStages)
        if (pStage) pStage->vPause();
}

void TSourceChain::vResume()
{
    SSource* a4_pStages[4] = {pDecoder, pResampler, pGainStage, pFadeStage};
    for (SSource* pStage : a4_pStages)
        if (pStage) pStage->vResume();
}

void TSourceChain::vSetParams(const MixParams& Params)
{
    if (pGainStage)
    {
        s32 lFirst, lSecond;
        // lPanAngle outlives the call, so in direction mode each call moves the angle on from
        // where the previous one left it.
        SND_fn_vComputeStageGains(Params, stOutputFormat.channels, Params.a4_ucPan[0], &lPanAngle, &lFirst,
                                  &lSecond);
        static_cast<SGain*>(pGainStage)->vSetGains(lFirst, lSecond);
    }
    if (pResampler) static_cast<SResampler*>(pResampler)->lSetPitch(Params.lPitch);
}

void TSourceChain::vSeek(s32 lPosition16)
{
    // The position is in 16.16 seconds. Its effect depends on the decoder: TPcm turns it into a
    // byte seek, while TImaAdpcm ignores it.
    if (pDecoder) pDecoder->vSetPlayPosition(lPosition16);
}

float TSourceChain::fGetPosition()
{
    if (!pDecoder) return -1.0f;
    const float fPosition = pDecoder->fGetPlayPosition();
    // These two values are marks and not times; without this test the clamp below would turn them
    // into 0, the start of the track. With a latency of 0.05 s, a position of 0.03 gives 0 and
    // 1.25 gives 1.2.
    if (fPosition == -1.0f || fPosition == -2.0f) return fPosition;
    return fPosition < fLatency ? 0.0f : fPosition - fLatency;
}

void TSourceChain::vFade(s32 lDuration, s32 lCurve, s32 lLevel)
{
    if (pFadeStage) pFadeStage->vFadeTo(lDuration, lCurve, lLevel);
}

void TSourceChain::vSetLevel(s32 lLevel)
{
    if (pFadeStage) pFadeStage->vSetLevel(lLevel);
}

void TSourceChain::vGetFadeState(FadeState* pState)
{
    if (pFadeStage)
        pFadeStage->vGetState(pState);
    else
        *pState = {};
}

void TSourceChain::vSetFadeState(const FadeState& State)
{
    if (pFadeStage) pFadeStage->vSetState(State);
}

void TSourceChain::vGetGains(s32* pLeft, s32* pRight)
{
    if (pGainStage)
        static_cast<SGain*>(pGainStage)->vGetAppliedGains(pLeft, pRight);
    else
        *pLeft = *pRight = 0x10000;
}

SSource* TSourceChain::pGetOutput()
{
    // After a successful bInit this is the fade source. A successful bRelink keeps the same
    // object, so a pointer to it holds until vRelease.
    if (pFadeStage) return pFadeStage;
    if (pGainStage) return pGainStage;
    return pDecoder;
}

TDecoder* TSourceChain::pGetDecoder()
{
    return pDecoder;
}

void TSourceChain::vRelease()
{
    SND_fn_vReleaseDecoder(&pDecoder);
    SND_fn_vReleaseResampler(&pResampler);
    SND_fn_vReleaseGain(&pGainStage);
    SND_fn_vReleaseFadeSource(&pFadeStage);
}

// The pan law answers in decibels, so its two levels are converted afterwards. The direction gains
// are linear fractions, scaled to 16.16 and multiplied by the volume: a gain of 0.5 (0x8000) at a
// linear volume of 0x8000 gives 0x4000. The angle is touched in direction mode only.
void SND_fn_vComputeStageGains(const MixParams& Params, u32 ulChannels, u8 ucPan, s32* pPanAngle, s32* pFirst,
                               s32* pSecond)
{
    const s32 lLinear = SND_fn_lDecibelToLinear(Params.lVolume);
    *pFirst = *pSecond = 0;
    if (ulChannels == 1)
        *pFirst = *pSecond = lLinear;
    else if (Params.lPanMode == SND_C_lPanStereo)
    {
        s32 lFirstLevel, lSecondLevel;
        SND_fn_vPanLaw(Params.lVolume, ucPan, &lFirstLevel, &lSecondLevel);
        *pFirst = SND_fn_lDecibelToLinear(lFirstLevel);
        *pSecond = SND_fn_lDecibelToLinear(lSecondLevel);
    }
    else if (Params.lPanMode == SND_C_lPanDirection)
    {
        *pPanAngle = SND_fn_lSmoothPanAngle(*pPanAngle, Params.lPanWord);
        *pFirst = SND_fn_lMul16(static_cast<s32>(SND_fn_fGetFirstAngleGain(*pPanAngle) * 65536.0f), lLinear);
        *pSecond =
            SND_fn_lMul16(static_cast<s32>(SND_fn_fGetSecondAngleGain(*pPanAngle) * 65536.0f), lLinear);
    }
}

s32 SND_fn_lBuildChain(TSourceChain** ppHolder, const WaveFormat& InputFormat, const WaveFormat& OutputFormat,
                       s32 lCodecKind, const void* pContext)
{
    TSourceChain* pChain = new TSourceChain;
    // The class's operator new is noexcept, so a failed allocation arrives here as null and the
    // constructor has not run.
    if (!pChain) return -1;
    if (!pChain->bInit(InputFormat, OutputFormat, lCodecKind, pContext))
    {
        delete pChain;
        return -1;
    }
    *ppHolder = pChain;
    return 0;
}
