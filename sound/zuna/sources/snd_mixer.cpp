/*
 * Adds the frames of the attached inputs into one 16-bit buffer. Attaching, replacing and
 * detaching choose pfnMix anew from the input count, and eRender calls through it. The routines
 * pull the inputs in list order through bRenderInput, which folds each result into one merged
 * result and tells whether the frames count. Inputs may deliver fewer frames than asked: the
 * longest one sets the reported count and the rest of the buffer is cleared. bSetFormat has to
 * come before attaching, since inputs are compared with the mixer's own format.
 */
#include "sound/zuna/sources/snd_mixer.h"

#include "sound/zuna/base/snd_memory.h"

#include <algorithm>
#include <cstring>

namespace
{
// 30000 + 10000 gives 32767 instead of wrapping to -25536.
inline s16 Saturate(s32 lValue)
{
    return static_cast<s16>(std::clamp(lValue, -32768, 32767));
}

// Clears the frames from ulFrom up to ulTo.
void ClearTail(void* pBuffer, u32 ulFrom, u32 ulTo, s32 lBytesPerFrame)
{
    // Without this test a ulFrom above ulTo would wrap the unsigned length.
    if (ulFrom < ulTo)
        std::memset(static_cast<u8*>(pBuffer) + ulFrom * lBytesPerFrame, 0, (ulTo - ulFrom) * lBytesPerFrame);
}
} // namespace

// An ended input and one that answers C_OK merge to C_OK in either order, so the mix does not end
// while another input still plays.
bool SND_fn_bMergeMixResult(s32 lResult, s32* pMerged)
{
    s32& m = *pMerged;
    switch (lResult)
    {
    case C_OK:
    case C_PAUSED:
        // A paused input counts like a running one here, but neither overwrites a near-end notice
        // or an error.
        if (m != C_NEAR_END && m != C_ERROR) m = C_OK;
        return true;
    case C_FINISHED:
        if (m == C_PAUSED) m = C_FINISHED;
        return true;
    case C_SILENCE:
        m = C_OK;
        return false;
    case C_END_OF_STREAM:
        if (m == C_PAUSED || m == C_FINISHED) m = C_END_OF_STREAM;
        return true;
    case C_NEAR_END:
        m = C_NEAR_END;
        return true;
    case C_STARVING:
        if (m == C_PAUSED) m = C_STARVING;
        return true;
    case C_SILENT_END:
        // Merged like C_END_OF_STREAM; the difference is that the frames are dropped.
        if (m == C_PAUSED || m == C_FINISHED) m = C_END_OF_STREAM;
        return false;
    case C_SILENT_NEAR_END:
        m = C_NEAR_END;
        return false;
    case C_ERROR:
        m = C_ERROR;
        return true;
    default:
        return false;
    }
}

SMixer::~SMixer()
{
    // Only the entries go: the sources are not owned by the mixer and must be destroyed elsewhere.
    Inputs.Clear();
    if (stScratch.buffer) SND_fn_vFreeAligned(stScratch.buffer);
    if (pAccumulator) SND_fn_vFreeAligned(pAccumulator);
}

s32 SMixer::lAttachInput(SSource* pInput)
{
    if (!bAcceptsInputFormat(pInput->stFormat)) return -1;
    // A failed push uses up no key and leaves the count as it was.
    if (!Inputs.PushBack({pInput, lNextKey, pInput->stFormat})) return -1;
    ++lInputCount;
    ChooseRoutine();
    return lNextKey++;
}

bool SMixer::bReplaceInput(SSource* pInput, s32 lKey)
{
    if (!bAcceptsInputFormat(pInput->stFormat)) return false;
    // Input compares by key alone, so the null source and empty format in the search value do not
    // matter.
    SndList<Input>::Node* pNode = Inputs.Find({nullptr, lKey, {}});
    if (!pNode) return false;
    pNode->Value.pSource = pInput;
    // bRenderInput checks this copy, so a source that changes its channel count later is still
    // judged by the old one until it is replaced.
    pNode->Value.stFormat = pInput->stFormat;
    ChooseRoutine();
    return true;
}

bool SMixer::bDetachInput(s32 lKey)
{
    SndList<Input>::Node* pNode = Inputs.Find({nullptr, lKey, {}});
    if (!pNode) return false;
    Inputs.Erase(pNode);
    --lInputCount;
    ChooseRoutine();
    return true;
}

bool SMixer::bAcceptsInputFormat(const WaveFormat& Format)
{
    return Format.tag == stFormat.tag && Format.bitsPerSample == stFormat.bitsPerSample &&
           Format.sampleRate == stFormat.sampleRate;
}

bool SMixer::bSetFormat(const WaveFormat& Format)
{
    // The routines add s16 samples, so no other width can be taken.
    if (Format.bitsPerSample != 16 || !SSource::bSetFormat(Format)) return false;
    lChannelCount = static_cast<s32>(Format.channels);
    lBytesPerFrame = 2 * lChannelCount;
    return true;
}

s32 SMixer::eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void*)
{
    // Tested before the state, so a mixer without inputs answers silence even when it is idle. The
    // buffer is not written; the consumer has to go by the result.
    if (Inputs.IsEmpty())
    {
        *pCount = pRequest->count;
        return C_SILENCE;
    }
    s32 lResult;
    if (SND_fn_bAnswerIdleSource(this, pCount, &lResult)) return lResult;
    return (this->*pfnMix)(pRequest, pCount);
}

void SMixer::ChooseRoutine()
{
    if (lInputCount <= 1)
        pfnMix = &SMixer::lMixSingle;
    else if (lInputCount == 2)
        pfnMix = &SMixer::lMixPair;
    else
        pfnMix = &SMixer::lMixMany;
}

bool SMixer::bRenderInput(const Input& In, void* pBuffer, u32 ulFrames, u32* pCount, s32* pMerged,
                          bool* pError)
{
    if (static_cast<s32>(In.stFormat.channels) != lChannelCount)
    {
        *pError = true;
        return false;
    }
    SND_tdstBufferRequest stRequest = {ulFrames, pBuffer};
    *pCount = 0;
    const s32 lResult = In.pSource->eRender(&stRequest, pCount, this);
    // The merge stands first so that it runs even when no frames came: an input that delivers
    // nothing still changes the merged result.
    return SND_fn_bMergeMixResult(lResult, pMerged) && *pCount != 0;
}

// The scratch and the accumulator start on cache lines: the sums run over
// them in vector steps, which a 4-byte start would split across lines.
void SMixer::GrowScratch(u32 ulBytes)
{
    // Growing drops the old contents, as the buffers carry nothing from one render to the next.
    if (ulBytes <= ulScratchCapacity) return;
    if (stScratch.buffer) SND_fn_vFreeAligned(stScratch.buffer);
    stScratch.buffer = SND_fn_pAllocAligned(ulBytes, 64);
    ulScratchCapacity = ulBytes;
}

void SMixer::GrowAccumulator(u32 ulBytes)
{
    if (ulBytes <= ulAccumulatorCapacity) return;
    if (pAccumulator) SND_fn_vFreeAligned(pAccumulator);
    pAccumulator = static_cast<s32*>(SND_fn_pAllocAligned(ulBytes, 64));
    ulAccumulatorCapacity = ulBytes;
}

s32 SMixer::lMixSingle(SND_tdstBufferRequest* pRequest, u32* pCount)
{
    const u32 n = pRequest->count;
    s32 lMerged = C_PAUSED;
    for (SndList<Input>::Node* pNode = Inputs.Head(); pNode; pNode = pNode->pNext)
    {
        if (!pNode->Value.pSource) continue;
        u32 ulGot = 0;
        bool bError = false;
        const bool bUsed = bRenderInput(pNode->Value, pRequest->buffer, n, &ulGot, &lMerged, &bError);
        if (bError)
        {
            *pCount = 0;
            return C_ERROR;
        }
        // This routine is chosen for at most one input, so there is nothing further to try.
        if (!bUsed) break;
        ClearTail(pRequest->buffer, ulGot, n, lBytesPerFrame);
        *pCount = ulGot;
        return lMerged;
    }
    *pCount = n;
    return C_SILENCE;
}

s32 SMixer::lMixPair(SND_tdstBufferRequest* pRequest, u32* pCount)
{
    const u32 n = pRequest->count;
    s16* pOut = static_cast<s16*>(pRequest->buffer);
    s32 lMerged = C_PAUSED;
    bool bAny = false;
    u32 ulOut = 0;
    for (SndList<Input>::Node* pNode = Inputs.Head(); pNode; pNode = pNode->pNext)
    {
        if (!pNode->Value.pSource) continue;
        u32 ulGot = 0;
        bool bError = false;
        // Until one input has counted, each renders straight into the caller's buffer and
        // overwrites what an unused one left there.
        if (!bAny)
        {
            bAny = bRenderInput(pNode->Value, pOut, n, &ulGot, &lMerged, &bError);
            if (bAny)
            {
                // The tail must be zero before the next input is added, since that one may be
                // longer: after 60 of 100 frames, a second input with 100 adds its last 40 to
                // silence.
                ClearTail(pOut, ulGot, n, lBytesPerFrame);
                ulOut = ulGot;
            }
        }
        else
        {
            GrowScratch(n * lBytesPerFrame);
            const s16* pIn = static_cast<const s16*>(stScratch.buffer);
            if (bRenderInput(pNode->Value, stScratch.buffer, n, &ulGot, &lMerged, &bError))
            {
                const u32 ulSamples = ulGot * lChannelCount;
                for (u32 i = 0; i < ulSamples; ++i)
                    pOut[i] = Saturate(s32(pOut[i]) + pIn[i]);
                ulOut = std::max(ulOut, ulGot);
            }
        }
        if (bError)
        {
            *pCount = 0;
            return C_ERROR;
        }
    }
    if (!bAny)
    {
        *pCount = n;
        return C_SILENCE;
    }
    *pCount = ulOut;
    return lMerged;
}

namespace
{
// Adds (or, when bFirst, stores) the samples of two rendered inputs into the
// sums in one pass, A's first ulA samples and B's first ulB; a first store
// clears the sums from the longer one's end to ulAll. One pass over the sums
// for every two inputs halves their loads and stores.
void AccumulatePair(s32* pSum, const s16* pA, u32 ulA, const s16* pB, u32 ulB, bool bFirst, u32 ulAll)
{
    const u32 ulBoth = std::min(ulA, ulB);
    const u32 ulLonger = std::max(ulA, ulB);
    // With equal lengths either pointer will do, as the loops over the rest then do not run.
    const s16* pRest = ulA > ulB ? pA : pB;
    // The accumulator still holds the sums of an earlier render, so the first pass has to store
    // rather than add.
    if (bFirst)
    {
        for (u32 i = 0; i < ulBoth; ++i)
            pSum[i] = s32(pA[i]) + pB[i];
        for (u32 i = ulBoth; i < ulLonger; ++i)
            pSum[i] = pRest[i];
        for (u32 i = ulLonger; i < ulAll; ++i)
            pSum[i] = 0;
        return;
    }
    for (u32 i = 0; i < ulBoth; ++i)
        pSum[i] += s32(pA[i]) + pB[i];
    for (u32 i = ulBoth; i < ulLonger; ++i)
        pSum[i] += pRest[i];
}

void AccumulateOne(s32* pSum, const s16* pIn, u32 ulSamples, bool bFirst, u32 ulAll)
{
    if (bFirst)
    {
        for (u32 i = 0; i < ulSamples; ++i)
            pSum[i] = pIn[i];
        for (u32 i = ulSamples; i < ulAll; ++i)
            pSum[i] = 0;
        return;
    }
    for (u32 i = 0; i < ulSamples; ++i)
        pSum[i] += pIn[i];
}
} // namespace

s32 SMixer::lMixMany(SND_tdstBufferRequest* pRequest, u32* pCount)
{
    const u32 n = pRequest->count;
    const u32 ulScratchBytes = n * lBytesPerFrame;
    // Two scratch blocks, the second on its own cache line: inputs are
    // rendered two at a time and summed in one pass.
    const u32 ulSecond = (ulScratchBytes + 63) & ~63u;
    // For 100 stereo frames a block takes 400 bytes, the second starts at byte 448, and the 200
    // sums of 4 bytes take 800.
    GrowScratch(ulSecond + ulScratchBytes);
    GrowAccumulator(2 * ulScratchBytes);
    // Taken only after GrowScratch, which may replace the buffer.
    s16* const apScratch[2] = {static_cast<s16*>(stScratch.buffer),
                               reinterpret_cast<s16*>(static_cast<u8*>(stScratch.buffer) + ulSecond)};
    const u32 ulAll = n * lChannelCount;
    s32 lMerged = C_PAUSED;
    bool bAny = false;
    u32 ulOut = 0;
    u32 ulPending = 0; // samples of an input rendered into the first scratch, waiting for a second
    bool bPending = false;
    for (SndList<Input>::Node* pNode = Inputs.Head(); pNode; pNode = pNode->pNext)
    {
        if (!pNode->Value.pSource) continue;
        u32 ulGot = 0;
        bool bError = false;
        const bool bUsed =
            bRenderInput(pNode->Value, apScratch[bPending ? 1 : 0], n, &ulGot, &lMerged, &bError);
        if (bError)
        {
            *pCount = 0;
            return C_ERROR;
        }
        // bPending stays as it is, so the next input overwrites the block this one was given.
        if (!bUsed) continue;
        ulOut = std::max(ulOut, ulGot);
        const u32 ulSamples = ulGot * lChannelCount;
        if (!bPending)
        {
            ulPending = ulSamples;
            bPending = true;
            continue;
        }
        AccumulatePair(pAccumulator, apScratch[0], ulPending, apScratch[1], ulSamples, !bAny, ulAll);
        bAny = true;
        bPending = false;
    }
    // An odd number of counted inputs leaves one over: of five, two pairs are summed above and the
    // fifth is added here.
    if (bPending)
    {
        AccumulateOne(pAccumulator, apScratch[0], ulPending, !bAny, ulAll);
        bAny = true;
    }
    if (!bAny)
    {
        *pCount = n;
        return C_SILENCE;
    }
    s16* pOut = static_cast<s16*>(pRequest->buffer);
    const s32* pSum = pAccumulator;
    const u32 ulSamples = ulOut * lChannelCount;
    // Narrowing once at the end keeps the order of inputs from mattering: 30000 + 30000 - 30000
    // gives 30000, where saturating after each step would give 2767.
    for (u32 i = 0; i < ulSamples; ++i)
        pOut[i] = Saturate(pSum[i]);
    ClearTail(pOut, ulOut, n, lBytesPerFrame);
    *pCount = ulOut;
    return lMerged;
}

SND_M_LateBound SSource* SND_fn_pNewMixer()
{
    return new SMixer;
}
