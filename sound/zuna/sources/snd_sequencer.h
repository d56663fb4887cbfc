// The sequencer: a single-input source that passes its input's frames through
// and keeps time as the listener hears it. It holds its position back by the
// renderer's output latency (a lead-in before anything is heard, a countdown
// after the input ends) and calls its owner at the moments that matter: the
// input ended, its end is near, the end reached the speaker, a requested
// stop has run its course. The theme and stream tools chain parts with it.
#pragma once

#include "sound/zuna/sources/snd_source.h"

class SSequencer : public SSource
{
public:
    typedef void (*tdfnCallback)(void* pArgument);

    SSequencer();

    // Tag 1 with bits, channels and rate equal to the sequencer's; starts
    // the lead-in.
    s32 lAttachInput(SSource* pInput) override;
    bool bReplaceInput(SSource* pInput, s32 lKey) override;
    bool bDetachInput(s32 lKey) override;
    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    bool bSetFormat(const WaveFormat& Format) override;
    void vSetPlayPosition(s32 lTime16) override;
    // Seconds heard; -2 when finished.
    float fGetPlayPosition() override;
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer) override;
    // Running again, without an input.
    void vReset() override;

    void vSetEndCallback(tdfnCallback pfnCallback, void* pArgument);
    void vSetStopCallback(tdfnCallback pfnCallback, void* pArgument);
    void vSetNearEndCallback(tdfnCallback pfnCallback, void* pArgument);
    void vSetHeardEndCallback(tdfnCallback pfnCallback, void* pArgument);
    // The stop callback runs once the duration (16.16 s) has been rendered;
    // the value is not used.
    void vRequestStop(s32 lDuration, s32 lValue);

    struct Callback
    {
        tdfnCallback pfn = nullptr;
        void* pArgument = nullptr;
        void operator()() const
        {
            if (pfn) pfn(pArgument);
        }
    };

    s32 lNoLatency = 0; // set by the stream tools: no lead-in, no countdown
    SSource* pInput = nullptr;
    Callback stEnd, stStop, stNearEnd, stHeardEnd;
    s32 lStopPending = 0;
    s32 lStopFrames = 0;
    s32 lStopElapsed = 0;
    s32 lInputDone = 0;
    s32 lEndCountdown = 0;
    s32 lNearEndDeferred = 0;
    s32 lLatencyLeft = 0;
    s32 lNearEndFired = 0;
    s32 lBytesPerFrame = 0;
    s32 lPosition = 0;
    s32 lLeadIn = 0;
    s32 lInLeadIn = 1;
    s32 lLatency; // 16.16 seconds, read at construction

private:
    // Latency in frames at the sequencer's rate; 0 with no latency.
    s32 lLatencyFrames() const;
};
