// The gain and pan stage: a single-input source that applies a left and a
// right gain and a master volume to its input, and spreads a mono input over
// both channels when its own format is stereo. The channel chains place one
// after the resampler. Stereo output into a 16-byte aligned buffer goes
// through floats in whole groups (rounded to nearest), as the vector unit
// did; the rest uses the integer formulas.
#pragma once

#include "sound/zuna/sources/snd_source.h"

class SGain : public SSingleInputSource
{
public:
    // Records the input's channel count.
    s32 lAttachInput(SSource* pInput) override;
    // Tag, bits and rate equal; a mono input may feed a stereo stage.
    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    bool bSetFormat(const WaveFormat& Format) override;
    // Master gain from a level (dB 16.16).
    void vSetVolume(s32 lVolume) override;
    void vSetPlayPosition(s32 lTime16) override;
    float fGetPlayPosition() override;
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer) override = 0;

    // 16.16 linear gains.
    virtual void vSetGains(s32 lLeft, s32 lRight);
    virtual void vGetGains(s32* pLeft, s32* pRight);
    // The gains the last render used (master gain applied).
    virtual void vGetAppliedGains(s32* pLeft, s32* pRight);

    s32 lInputBytesPerFrame = 0;
    s32 lOutputBytesPerFrame = 0;
    s32 lInputChannels = 1;
    s32 lMasterGain = 0x10000;
    s32 lAppliedLeft = 0x10000;
    s32 lAppliedRight = 0x10000;
    s32 lShortLeft = 0x4000; // 2.14
    s32 lShortRight = 0x4000;
    s32 lGainLeft = 0x10000;
    s32 lGainRight = 0x10000;
};

class SPanGain : public SGain
{
public:
    ~SPanGain() override;
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer) override;

    SND_tdstBufferRequest stInput = {0, nullptr};
    u32 ulInputCapacity = 0;
};
