/*
 * Blocks are pulled from the input straight into the consumer's buffer, and eRender does the rest
 * in three steps: it turns the input's results into callbacks, moves the heard position on, then
 * serves a pending stop. The position is in one of three phases: lead-in, countdown after an end,
 * or plain counting. The format and lNoLatency have to be set before an input is attached, since
 * the format test and the lead-in length depend on them.
 */
#include "sound/zuna/sources/snd_sequencer.h"

#include "sound/zuna/base/snd_fixed.h"

#include <cstring>

namespace
{
bool IsSilentResult(s32 lResult)
{
    return lResult == C_SILENCE || lResult == C_SILENT_END || lResult == C_SILENT_NEAR_END;
}

// The result that says the same of frames that were written.
s32 WrittenResult(s32 lResult)
{
    switch (lResult)
    {
    case C_SILENCE:
        return C_OK;
    case C_SILENT_END:
        return C_END_OF_STREAM;
    case C_SILENT_NEAR_END:
        return C_NEAR_END;
    default:
        return lResult;
    }
}
} // namespace

SSequencer::SSequencer() : lLatency(SND_fn_lGetOutputLatency()) {}

s32 SSequencer::lLatencyFrames() const
{
    // The latency is kept in seconds because the rate is not known at construction: 0x2000 (0.125
    // s) at 48000 Hz gives 6000 frames.
    return lNoLatency ? 0 : SND_fn_lMul16(lLatency, static_cast<s32>(stFormat.sampleRate));
}

s32 SSequencer::lAttachInput(SSource* pNewInput)
{
    if (pInput != nullptr || pNewInput->stFormat.tag != SND_C_ulFormatPcm ||
        !bAcceptsInputFormat(pNewInput->stFormat))
        return -1;
    // This sets only the length; it counts while lInLeadIn is set, which is at the start and after
    // a stop. An input attached in mid-play follows on without a new lead-in.
    lLeadIn = lLatencyFrames();
    pInput = pNewInput;
    ++lInputCount;
    return 0;
}

bool SSequencer::bReplaceInput(SSource*, s32)
{
    return false;
}

bool SSequencer::bDetachInput(s32)
{
    if (!pInput) return false;
    pInput = nullptr;
    --lInputCount;
    return true;
}

bool SSequencer::bAcceptsInputFormat(const WaveFormat& Format)
{
    return Format.tag == stFormat.tag && Format.bitsPerSample == stFormat.bitsPerSample &&
           Format.channels == stFormat.channels && Format.sampleRate == stFormat.sampleRate;
}

bool SSequencer::bSetFormat(const WaveFormat& Format)
{
    if (Format.bitsPerSample != 16 || !SSource::bSetFormat(Format)) return false;
    // The frame size follows from the 16-bit rule above: 4 bytes for stereo. eRender uses it to
    // step through the buffer.
    lBytesPerFrame = 2 * static_cast<s32>(Format.channels);
    return true;
}

void SSequencer::vSetPlayPosition(s32) {}

float SSequencer::fGetPlayPosition()
{
    if (lState == SND_C_lSourceFinished) return -2.0f;
    return static_cast<float>(lPosition) / static_cast<float>(stFormat.sampleRate);
}

void SSequencer::vReset()
{
    lState = SND_C_lSourceRunning;
    pInput = nullptr;
    lInputCount = 0;
}

void SSequencer::vSetEndCallback(tdfnCallback pfnCallback, void* pArgument)
{
    stEnd = {pfnCallback, pArgument};
}

void SSequencer::vSetStopCallback(tdfnCallback pfnCallback, void* pArgument)
{
    stStop = {pfnCallback, pArgument};
}

void SSequencer::vSetNearEndCallback(tdfnCallback pfnCallback, void* pArgument)
{
    stNearEnd = {pfnCallback, pArgument};
}

void SSequencer::vSetHeardEndCallback(tdfnCallback pfnCallback, void* pArgument)
{
    stHeardEnd = {pfnCallback, pArgument};
}

void SSequencer::vRequestStop(s32 lDuration, s32)
{
    lStopPending = 1;
    lStopElapsed = 0;
    // Rendering goes on until this many frames have been requested: 0x8000 at 44100 Hz is 22050
    // frames, reached in the 22nd block of 1024. A new request starts the count again.
    lStopFrames = SND_fn_lMul16(lDuration, static_cast<s32>(stFormat.sampleRate));
}

s32 SSequencer::eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void*)
{
    s32 lResult;
    if (SND_fn_bAnswerIdleSource(this, pCount, &lResult)) return lResult;
    const u32 n = pRequest->count;
    u8* pBuffer = static_cast<u8*>(pRequest->buffer);
    u32 b = 0;
    // The answer when there is no input left to ask.
    lResult = C_FINISHED;
    bool bWritten = false;
    // After an end the loop asks again for the rest of the block, so a part linked by a callback
    // follows without a gap. The callbacks may also detach the input, so it is tested on each
    // pass.
    while (n > b && !lInputDone && pInput)
    {
        SND_tdstBufferRequest stRest = {n - b, pBuffer + b * lBytesPerFrame};
        u32 ulGot = 0;
        const s32 lInput = pInput->eRender(&stRest, &ulGot, this);
        lResult = lInput;
        switch (lInput)
        {
        case C_FINISHED:
            lInputDone = 1;
            // With a countdown running, the listener has not heard the end yet; the state changes
            // when the countdown is over.
            if (!lEndCountdown) lState = SND_C_lSourceFinished;
            break;
        case C_END_OF_STREAM:
        case C_SILENT_END:
            // The owner gets a near-end call before each end, even from an input that never
            // announced one.
            if (!lNearEndFired) stNearEnd();
            stEnd();
            lNearEndFired = 0;
            if (!lNoLatency)
            {
                lEndCountdown = 1;
                lLatencyLeft = lLatencyFrames();
            }
            break;
        case C_NEAR_END:
        case C_SILENT_NEAR_END:
            if (lEndCountdown && !lNoLatency)
            {
                // The listener still hears the previous part, so this call waits until the
                // heard-end callback has run.
                lNearEndDeferred = 1;
                lResult = C_OK;
            }
            else
            {
                stNearEnd();
                lNearEndFired = 1;
            }
            break;
        default:
            break;
        }
        // Silent frames are cleared: a block may go on with the next part's
        // sound, and one result has to describe the whole block.
        if (IsSilentResult(lInput))
            std::memset(stRest.buffer, 0, ulGot * lBytesPerFrame);
        else if (ulGot != 0)
            bWritten = true;
        b += ulGot;
        if (lInput == C_ERROR || lInput == C_STARVING) break;
        // An input that brings neither frames nor its end would be asked
        // again forever (a paused input): the block ends here.
        if (ulGot == 0 && lInput != C_END_OF_STREAM && lInput != C_SILENT_END) break;
    }
    // A silent result is returned only if no input wrote sound in this block: 100 frames of sound
    // followed by 412 of C_SILENCE give C_OK.
    if (bWritten || !IsSilentResult(lResult)) lResult = WrittenResult(lResult);

    if (lInLeadIn)
    {
        lLeadIn -= static_cast<s32>(b);
        if (lLeadIn <= 0)
        {
            // What goes beyond the lead-in has been heard: 6000 frames of lead-in less six blocks
            // of 1024 leave -144, so the position starts at 144.
            lPosition = -lLeadIn;
            lInLeadIn = 0;
        }
    }
    else if (lEndCountdown)
    {
        // Counts the requested frames, not the rendered ones, because time passes even when the
        // input has nothing more to give.
        lLatencyLeft -= static_cast<s32>(n);
        if (lLatencyLeft > 0)
            lPosition += static_cast<s32>(n);
        else
        {
            stHeardEnd();
            if (lNearEndDeferred)
            {
                lNearEndDeferred = 0;
                stNearEnd();
                lNearEndFired = 1;
            }
            // The overshoot already belongs to the next part: with 500 frames left and a block of
            // 1024 its position starts at 524.
            lPosition = -lLatencyLeft;
            if (lInputDone || !pInput) lState = SND_C_lSourceFinished;
            lEndCountdown = 0;
        }
    }
    else
        lPosition += static_cast<s32>(b);

    *pCount = b;

    if (lStopPending)
    {
        lStopElapsed += static_cast<s32>(n);
        if (lStopElapsed >= lStopFrames || !pInput)
        {
            // The callback runs first; the resets after it then prepare a fresh start with a full
            // lead-in, whatever the callback attached.
            stStop();
            lStopPending = 0;
            lEndCountdown = 0;
            lInputDone = 0;
            lPosition = 0;
            lLeadIn = lLatencyFrames();
            lInLeadIn = 1;
        }
    }
    // The end of the input is not passed on as finished while its last frames are still on their
    // way to the listener.
    if (lResult == C_FINISHED && lEndCountdown) return C_STARVING;
    return lResult;
}

SND_M_LateBound SSource* SND_fn_pNewSequencer()
{
    return new SSequencer;
}
