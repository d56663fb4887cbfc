// The resampler: a single-input source that converts its input's rate to its
// own and applies a pitch factor by linear interpolation in 20.12 fixed
// point. Steps of 1/2, 1/4 and 4/5 and whole steps have block paths.
#pragma once

#include "sound/zuna/sources/snd_source.h"

constexpr s32 SND_C_lResamplerUnit = 4096; // step 1.0 in 20.12

class SResampler : public SSingleInputSource
{
public:
    ~SResampler() override;

    // The input's rate may differ; sets the rate ratio and the step.
    s32 lAttachInput(SSource* pInput) override;
    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    bool bSetFormat(const WaveFormat& Format) override;
    void vSetPlayPosition(s32 lTime16) override;
    float fGetPlayPosition() override;

    virtual bool bSetCopyMode(s32 lMode);
    virtual void vSetSmoothing(s32 lValue);
    // 16.16 factor, clamped to [0.008, 128]; answers the new step.
    virtual s32 lSetPitch(s32 lPitch16);
    virtual s32 lRenderCopy(SND_tdstBufferRequest* pRequest) = 0;
    virtual s32 lRenderReserved() = 0;
    virtual s32 lRenderInterpolated(SND_tdstBufferRequest* pRequest) = 0;

    s32 lStep = SND_C_lResamplerUnit;
    s32 lPitch = SND_C_lResamplerUnit;
    s32 lRateRatio = 0x10000;
    s32 lChannelCount = 0;
    u32 ulFrac = 0;
    s32 lCopyMode = 1;
    u32 ulHistoryCapacity = 0;
    s32 lDirectMode = 1;
    s32 lBytesPerFrame = 0;
    s32 lSmoothing = 1;
    s16 a_wHistory[4] = {}; // prevLeft, lastLeft, prevRight, lastRight
    s32 lLastPath = 0;
    SND_tdstBufferRequest stHistoryRequest = {0, nullptr};
};

// Rendering paths, as kept in lLastPath.
constexpr s32 SND_C_lPathVector = 1;
constexpr s32 SND_C_lPathHalf = 2;
constexpr s32 SND_C_lPathQuarter = 3;
constexpr s32 SND_C_lPathInterpolated = 4;
constexpr s32 SND_C_lPathCopy = 5;

class SLinearResampler : public SResampler
{
public:
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer) override;
    // Frame i is input frame i x (step / 4096) from the current position.
    s32 lRenderCopy(SND_tdstBufferRequest* pRequest) override;
    s32 lRenderReserved() override;
    s32 lRenderInterpolated(SND_tdstBufferRequest* pRequest) override;

private:
    // Renders pRequest->count frames from the history buffer and moves the
    // position on.
    void RenderFrames(SND_tdstBufferRequest* pRequest, u32 ulBufferFrames);
    // Keeps the last two of the buffer's first ulFrames frames as history.
    void KeepHistory(u32 ulFrames);

    u32 ulPosition = 0; // 20.12 position within the history buffer
};
