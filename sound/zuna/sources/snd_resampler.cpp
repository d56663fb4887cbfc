/*
 * Converts 16-bit PCM from an input source to this source's rate, with a pitch factor on top. The
 * format has to be set before an input is attached, since the rate ratio is taken against it;
 * ratio and pitch together give one step, the distance in input frames between two output frames,
 * with 4096 as 1.0. A render either hands the request straight to the input at step 1.0, or reads
 * the frames it needs behind a few kept ones in the history buffer and renders from there. The
 * fraction of the position and the last two input frames carry over between renders, so
 * consecutive requests join without a gap.
 */
#include "sound/zuna/sources/snd_resampler.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_fixed.h"
#include "sound/zuna/base/snd_memory.h"

#include <algorithm>
#include <cmath>

namespace
{
// Steps are 20.12 values: a 24000 Hz input to a 48000 Hz output at pitch 1.0 gives 2048. 0.8 x
// 4096 is 3276.8, cut to 3276, so the 4:5 step is slightly short of the true ratio.
constexpr s32 kHalfStep = 2048;
constexpr s32 kQuarterStep = 1024;
constexpr s32 kFourFifthsStep = 3276;

bool IsWholeRatio(s32 lRatio)
{
    return lRatio == 0x4000 || lRatio == 0x8000 || (lRatio & 0xFFFF) == 0;
}

// One output sample between s0 and s1 at the 12-bit fraction f.
inline s16 Interpolate(s32 s0, s32 s1, u32 f)
{
    // The product stays within 32 bits, as f is at most 4095 and two 16-bit samples differ by at
    // most 65535. For s0 = 100, s1 = 200 and f = 1024 the result is 100 + (102400 >> 12) = 125.
    return static_cast<s16>(s0 + ((-(static_cast<s32>(f) * (s0 - s1))) >> 12));
}

// One output sample of the 4:5 path: single precision, rounded to nearest.
inline s16 Weigh(s32 lA, float fA, s32 lB, float fB)
{
    return static_cast<s16>(lrintf(static_cast<float>(lA) * fA + static_cast<float>(lB) * fB));
}
} // namespace

SResampler::~SResampler()
{
    // The buffer is owned here and comes from the aligned allocator in eRender, so it must go back
    // through the matching free.
    if (stHistoryRequest.buffer) SND_fn_vFreeAligned(stHistoryRequest.buffer);
}

s32 SResampler::lAttachInput(SSource* pNewInput)
{
    if (SSingleInputSource::lAttachInput(pNewInput) != 0) return -1;
    // Reached only after the base class took the input, so a refused input leaves ratio and step
    // as they were. The step is built from the stored pitch, which lets a pitch set earlier
    // survive a change of input.
    lRateRatio = SND_fn_lRatio16(static_cast<s32>(pNewInput->stFormat.sampleRate),
                                 static_cast<s32>(stFormat.sampleRate));
    lCopyMode = IsWholeRatio(lRateRatio) ? 1 : 0;
    lStep = SND_fn_lMul16(lPitch, lRateRatio);
    return 0;
}

bool SResampler::bAcceptsInputFormat(const WaveFormat& Format)
{
    // The sample rate is left out of the comparison because converting it is this source's work;
    // everything else must match, as samples are read and written with one layout.
    return Format.tag == stFormat.tag && Format.bitsPerSample == stFormat.bitsPerSample &&
           Format.channels == stFormat.channels;
}

bool SResampler::bSetFormat(const WaveFormat& Format)
{
    // The width is tested first, so a format that is not 16-bit never reaches the base class.
    if (Format.bitsPerSample != 16 || !SSource::bSetFormat(Format)) return false;
    lChannelCount = static_cast<s32>(Format.channels);
    lBytesPerFrame = 2 * lChannelCount;
    return true;
}

void SResampler::vSetPlayPosition(s32 lTime16)
{
    if (pInput) pInput->vSetPlayPosition(lTime16);
}

float SResampler::fGetPlayPosition()
{
    return pInput ? pInput->fGetPlayPosition() : -1.0f;
}

bool SResampler::bSetCopyMode(s32 lMode)
{
    if (lMode != 1)
    {
        // Modes other than 1 are stored without a check; only a request for copying can be
        // refused, and a refusal leaves the mode at 0.
        lCopyMode = lMode;
        return true;
    }
    const s64 llEffective = (static_cast<s64>(lStep) * lRateRatio) >> 16;
    if (llEffective == kQuarterStep || llEffective == kHalfStep || (llEffective % SND_C_lResamplerUnit) == 0)
    {
        lCopyMode = 1;
        return true;
    }
    lCopyMode = 0;
    return false;
}

void SResampler::vSetSmoothing(s32 lValue)
{
    lSmoothing = lValue;
}

s32 SResampler::lSetPitch(s32 lPitch16)
{
    float fPitch = static_cast<float>(lPitch16) / 65536.0f;
    if (fPitch < 0.008f || fPitch > 128.0f)
    {
        SND_fn_vPrintError(29, "");
        fPitch = std::clamp(fPitch, 0.008f, 128.0f);
    }
    // Adding 0.5 rounds to the nearest 20.12 value: 1.5 becomes 6144. A zero or negative factor
    // was raised to 0.008 above and becomes 33.
    lPitch = static_cast<s32>(fPitch * 4096.0f + 0.5f);
    lStep = SND_fn_lMul16(lPitch, lRateRatio);
    // A step other than 1.0 turns copying off, even a whole one such as 8192. Interpolation then
    // gives the same samples wherever the fraction is 0, and bSetCopyMode can be called afterwards
    // to ask for copying again.
    if (lStep != SND_C_lResamplerUnit) lCopyMode = 0;
    return lStep;
}

// ---------------------------------------------------------------------------

s32 SLinearResampler::lRenderReserved()
{
    return 0;
}

s32 SLinearResampler::lRenderCopy(SND_tdstBufferRequest* pRequest)
{
    const s16* pIn = static_cast<const s16*>(stHistoryRequest.buffer);
    s16* pOut = static_cast<s16*>(pRequest->buffer);
    const u32 ulChannels = static_cast<u32>(lChannelCount);
    // Step 8192 gives a stride of 2, so every second input frame is taken. The fraction of the
    // position is ignored for picking frames but kept in ulPosition.
    const u32 ulStride = static_cast<u32>(lStep) / SND_C_lResamplerUnit;
    u32 ulFrame = ulPosition >> 12;
    for (u32 ulOut = 0; ulOut < pRequest->count; ++ulOut, ulFrame += ulStride)
        for (u32 ulChannel = 0; ulChannel < ulChannels; ++ulChannel)
            pOut[ulOut * ulChannels + ulChannel] = pIn[ulFrame * ulChannels + ulChannel];
    ulPosition += pRequest->count * static_cast<u32>(lStep);
    return static_cast<s32>(pRequest->count);
}

s32 SLinearResampler::lRenderInterpolated(SND_tdstBufferRequest* pRequest)
{
    const s16* pIn = static_cast<const s16*>(stHistoryRequest.buffer);
    s16* pOut = static_cast<s16*>(pRequest->buffer);
    const u32 ulChannels = static_cast<u32>(lChannelCount);
    for (u32 ulOut = 0; ulOut < pRequest->count; ++ulOut, ulPosition += static_cast<u32>(lStep))
    {
        const u32 ulFrame = ulPosition >> 12;
        const u32 f = ulPosition & 0xFFF;
        // The frame after the current one is read even when f is 0, so the buffer must hold one
        // frame beyond the last position rendered.
        for (u32 ulChannel = 0; ulChannel < ulChannels; ++ulChannel)
            pOut[ulOut * ulChannels + ulChannel] = Interpolate(
                pIn[ulFrame * ulChannels + ulChannel], pIn[(ulFrame + 1) * ulChannels + ulChannel], f);
    }
    return static_cast<s32>(pRequest->count);
}

void SLinearResampler::RenderFrames(SND_tdstBufferRequest* pRequest, u32 ulFrames)
{
    const u32 ulChannels = static_cast<u32>(lChannelCount);
    const s16* pIn = static_cast<const s16*>(stHistoryRequest.buffer);
    s16* pOut = static_cast<s16*>(pRequest->buffer);
    const u32 ulCount = pRequest->count;
    // Both render methods start from ulPosition and move it on; eRender takes the new fraction
    // from it after this method returns.
    ulPosition = ulFrac;

    s32 lPath;
    u32 ulBlockIn = 0, ulBlockOut = 0;
    // The block steps are chosen whatever the copy mode is; the mode only decides between copying
    // and interpolating for whole steps.
    if (lStep == kHalfStep)
        lPath = SND_C_lPathHalf, ulBlockIn = 1, ulBlockOut = 2;
    else if (lStep == kQuarterStep)
        lPath = SND_C_lPathQuarter, ulBlockIn = 1, ulBlockOut = 4;
    else if (lStep == kFourFifthsStep)
        lPath = SND_C_lPathVector, ulBlockIn = 16, ulBlockOut = 20;
    else if (lStep % SND_C_lResamplerUnit == 0 && lCopyMode == 1)
        lPath = SND_C_lPathCopy;
    else
        lPath = SND_C_lPathInterpolated;
    lLastPath = lPath;

    if (lPath == SND_C_lPathCopy)
    {
        lRenderCopy(pRequest);
        return;
    }
    u32 ulDone = 0;
    if (ulBlockOut != 0)
    {
        // Up to a whole input frame by interpolation, then blocks.
        SND_tdstBufferRequest stPart = {0, pOut};
        // Blocks must start on a whole input frame. This lead-in can use up the entire request: at
        // step 2048 a fraction of 1000 alternates between 1000 and 3048 and never reaches 0.
        while ((ulPosition & 0xFFF) != 0 && ulDone < ulCount)
        {
            stPart = {1, pOut + ulDone * ulChannels};
            lRenderInterpolated(&stPart);
            ++ulDone;
        }
        for (; ulCount - ulDone >= ulBlockOut; ulDone += ulBlockOut)
        {
            const u32 ulFrame = ulPosition >> 12;
            // The 4:5 blocks run slightly ahead of the 3276 step: a block is
            // only taken while the rest of the render stays within the buffer.
            const u32 ulRest = ulCount - ulDone - ulBlockOut;
            // The index of the last input frame that this block and an interpolated remainder
            // would read. Twenty steps of 3276 make 65520, while a 4:5 block moves on by 65536, so
            // the frame count worked out from the step can run out after many blocks; the loop
            // then ends and interpolation finishes the request.
            const u32 ulLastNeeded =
                ulFrame + ulBlockIn + (ulRest ? (((ulRest - 1) * static_cast<u32>(lStep)) >> 12) + 1 : 0);
            if (ulLastNeeded >= ulFrames) break;
            s16* pBlock = pOut + ulDone * ulChannels;
            for (u32 ulChannel = 0; ulChannel < ulChannels; ++ulChannel)
            {
                const s16* s = pIn + ulFrame * ulChannels + ulChannel;
                auto In = [&](u32 ulIndex) { return static_cast<s32>(s[ulIndex * ulChannels]); };
                auto Out = [&](u32 ulIndex) -> s16& { return pBlock[ulIndex * ulChannels + ulChannel]; };
                if (lPath == SND_C_lPathHalf)
                {
                    Out(0) = static_cast<s16>(In(0));
                    Out(1) = static_cast<s16>(In(0) + ((In(1) - In(0)) >> 1));
                }
                else if (lPath == SND_C_lPathQuarter)
                {
                    // The quarter difference is cut once and then multiplied, so the result can
                    // differ slightly from interpolation: from 100 to 110 this gives 100, 102,
                    // 104, 106, where Interpolate gives 100, 102, 105, 107.
                    const s32 d = (In(1) - In(0)) >> 2;
                    for (u32 ulStepIndex = 0; ulStepIndex < 4; ++ulStepIndex)
                        Out(ulStepIndex) = static_cast<s16>(In(0) + static_cast<s32>(ulStepIndex) * d);
                }
                else
                    for (u32 ulGroup = 0; ulGroup < 4; ++ulGroup)
                    {
                        // Each group turns 4 input frames into 5 at positions 0, 0.8, 1.6, 2.4 and
                        // 3.2; the weights are the distances to the two neighbours. The last
                        // output also reads the first frame of the next group, so a block needs 17
                        // frames though it consumes 16.
                        const u32 b = 4 * ulGroup, o = 5 * ulGroup;
                        Out(o) = static_cast<s16>(In(b));
                        Out(o + 1) = Weigh(In(b), 0.2f, In(b + 1), 0.8f);
                        Out(o + 2) = Weigh(In(b + 1), 0.4f, In(b + 2), 0.6f);
                        Out(o + 3) = Weigh(In(b + 2), 0.6f, In(b + 3), 0.4f);
                        Out(o + 4) = Weigh(In(b + 3), 0.8f, In(b + 4), 0.2f);
                    }
            }
            ulPosition += ulBlockIn << 12;
        }
    }
    SND_tdstBufferRequest stRest = {ulCount - ulDone, pOut + ulDone * ulChannels};
    lRenderInterpolated(&stRest);
}

void SLinearResampler::KeepHistory(u32 ulFrames)
{
    const s16* pIn = static_cast<const s16*>(stHistoryRequest.buffer);
    for (u32 ulChannel = 0; ulChannel < static_cast<u32>(lChannelCount); ++ulChannel)
    {
        s16* pKept = a_wHistory + 2 * ulChannel;
        if (ulFrames >= 2)
        {
            pKept[0] = pIn[(ulFrames - 2) * lChannelCount + ulChannel];
            pKept[1] = pIn[(ulFrames - 1) * lChannelCount + ulChannel];
        }
        else if (ulFrames == 1)
        {
            // With a single frame in the buffer, the former last frame moves to the older place so
            // that the pair stays consecutive.
            pKept[0] = pKept[1];
            pKept[1] = pIn[ulChannel];
        }
    }
}

s32 SLinearResampler::eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer)
{
    (void)pConsumer;
    s32 lResult;
    if (SND_fn_bAnswerIdleSource(this, pCount, &lResult)) return lResult;
    if (lStep == SND_C_lResamplerUnit)
    {
        // Direct mode marks the kept frames as outdated, since the input moves on without them;
        // the next resampled render then starts with no history.
        lDirectMode = 1;
        pInput->lNotifyPassThrough();
        return pInput->eRender(pRequest, pCount, this);
    }

    // Input frames for n output frames, the kept history included.
    const u32 ulWanted = pRequest->count;
    // The last frame read is the one the next render starts from, or its right neighbour. At step
    // 6144, fraction 0 and 3 output frames: (18431 >> 12) + 2 = 6 frames, and the end position 4.5
    // needs frames 4 and 5 again.
    const s64 llNeeded = ((static_cast<s64>(ulFrac) + static_cast<s64>(lStep) * ulWanted - 1) >> 12) + 2;
    const u32 ulNeeded = static_cast<u32>(llNeeded);
    const u32 ulBytes = ulNeeded * static_cast<u32>(lBytesPerFrame);
    // The buffer only grows. Its old content can be dropped because the frames still needed are
    // held in a_wHistory.
    if (ulHistoryCapacity < ulBytes)
    {
        if (stHistoryRequest.buffer) SND_fn_vFreeAligned(stHistoryRequest.buffer);
        stHistoryRequest.buffer = SND_fn_pAllocAligned(ulBytes, 16);
        ulHistoryCapacity = ulBytes;
    }
    s16* pHistory = static_cast<s16*>(stHistoryRequest.buffer);
    const u32 ulChannels = static_cast<u32>(lChannelCount);
    u32 ulKept = 0;
    if (!lDirectMode)
    {
        // A position between two frames needs both of them again; one exactly on a frame needs
        // only that frame.
        ulKept = ulFrac != 0 ? 2 : 1;
        for (u32 ulChannel = 0; ulChannel < ulChannels; ++ulChannel)
        {
            if (ulKept == 2)
            {
                pHistory[ulChannel] = a_wHistory[2 * ulChannel];
                pHistory[ulChannels + ulChannel] = a_wHistory[2 * ulChannel + 1];
            }
            else
                pHistory[ulChannel] = a_wHistory[2 * ulChannel + 1];
        }
    }
    const u32 ulAsked = ulNeeded > ulKept ? ulNeeded - ulKept : 0;
    u32 ulGot = 0;
    lResult = C_OK;
    // At small steps the kept frames can cover the whole request, and the input is then not read.
    if (ulAsked > 0)
    {
        SND_tdstBufferRequest stRead = {ulAsked, pHistory + ulKept * ulChannels};
        lResult = pInput->eRender(&stRead, &ulGot, this);
        ulGot = std::min(ulGot, ulAsked);
    }

    // An end of stream that still delivered every frame asked for is rendered in full, and its
    // status is passed on with the frames.
    if (lResult == C_OK || lResult == C_NEAR_END || (lResult == C_END_OF_STREAM && ulGot == ulAsked))
    {
        KeepHistory(ulNeeded < 2 ? 1 : ulNeeded);
        lDirectMode = 0;
        SND_tdstBufferRequest stOut = {ulWanted, pRequest->buffer};
        RenderFrames(&stOut, ulNeeded);
        ulFrac = ulPosition & 0xFFF;
        *pCount = ulWanted;
        return lResult;
    }
    const bool bShort =
        lResult == C_PAUSED || lResult == C_FINISHED || lResult == C_END_OF_STREAM || lResult == C_STARVING;
    // Fraction, history and direct mode are untouched here, so the next render resumes at the same
    // position.
    if (!bShort || ulGot == 0)
    {
        *pCount = 0;
        return lResult;
    }
    // Part of the input came: render what it covers.
    s64 llFrames = (static_cast<s64>(ulGot) * 4096 - ulFrac) / lStep;
    if (llFrames > 0) --llFrames;
    const u32 ulFrames = llFrames > 0 ? static_cast<u32>(llFrames) : 0;
    KeepHistory(ulKept + ulGot);
    lDirectMode = 0;
    SND_tdstBufferRequest stOut = {ulFrames, pRequest->buffer};
    RenderFrames(&stOut, ulKept + ulGot);
    ulFrac = ulPosition & 0xFFF;
    *pCount = ulFrames;
    return lResult;
}

SSource* SND_fn_pNewResampler()
{
    return new SLinearResampler;
}
