// The mixer: a source with any number of inputs whose frames it adds. The
// routine follows the number of inputs so that the common cases cost little:
// one input renders straight into the caller's buffer, two add with 16-bit
// saturation in place, three or more accumulate in 32 bits and narrow once.
// Buffers only grow and live as long as the mixer. Game thread only.
#pragma once

#include "sound/zuna/base/snd_list.h"
#include "sound/zuna/sources/snd_source.h"

class SMixer : public SSource
{
public:
    ~SMixer() override;

    // Keys run 1, 2, 3, ... in attach order and are never reused; -1 when the
    // format is refused.
    s32 lAttachInput(SSource* pInput) override;
    bool bReplaceInput(SSource* pInput, s32 lKey) override;
    bool bDetachInput(s32 lKey) override;
    // Tag, bits and rate; the channel count is checked at render time.
    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    bool bSetFormat(const WaveFormat& Format) override;
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer) override;

    struct Input
    {
        SSource* pSource;
        s32 lKey;
        WaveFormat stFormat; // at attach time
        bool operator==(const Input& Other) const { return lKey == Other.lKey; }
    };

    SndList<Input> Inputs;
    s32 lChannelCount = 0;
    s32 lBytesPerFrame = 0;
    s32 lNextKey = 1;
    SND_tdstBufferRequest stScratch = {0, nullptr};
    s32* pAccumulator = nullptr;
    u32 ulScratchCapacity = 0;
    u32 ulAccumulatorCapacity = 0;
    s32 (SMixer::*pfnMix)(SND_tdstBufferRequest*, u32*) = &SMixer::lMixSingle;

private:
    void ChooseRoutine();
    // Renders one input into pBuffer; answers whether its frames count, and
    // false with *pError set when its channel count is not the mixer's.
    bool bRenderInput(const Input& In, void* pBuffer, u32 ulFrames, u32* pCount, s32* pMerged, bool* pError);
    void GrowScratch(u32 ulBytes);
    void GrowAccumulator(u32 ulBytes);
    s32 lMixSingle(SND_tdstBufferRequest* pRequest, u32* pCount);
    s32 lMixPair(SND_tdstBufferRequest* pRequest, u32* pCount);
    s32 lMixMany(SND_tdstBufferRequest* pRequest, u32* pCount);
};

// How one input's result changes the mixer's merged result (which starts as
// C_PAUSED); answers whether the input's frames are to be used.
bool SND_fn_bMergeMixResult(s32 lResult, s32* pMerged);
