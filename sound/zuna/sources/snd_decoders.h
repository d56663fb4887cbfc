// Decoders: single-input sources turning the byte stream of a resource into
// 16-bit PCM frames. TPcm passes stored PCM through; TImaAdpcm expands IMA
// ADPCM data (a 28-byte header, 10 raw frames, then 4-bit codes).
#pragma once

#include "sound/zuna/sources/snd_source.h"

class TPcm : public TDecoder
{
public:
    TPcm();

    // Encoded bytes only.
    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    bool bSetFormat(const WaveFormat& Format) override;
    // 16.16 seconds: seeks the input to the byte of that frame.
    void vSetPlayPosition(s32 lTime16) override;
    float fGetPlayPosition() override;
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer) override;

    SND_tdstBufferRequest stByteRequest = {0, nullptr};
    s32 lFrameShift = 0; // bytes = frames << lFrameShift
};

// The IMA-ADPCM resource header.
constexpr u32 SND_C_ulImaHeaderSize = 28;
constexpr u32 SND_C_ulImaRawFrames = 10;
constexpr u8 SND_C_ucImaVersion = 5;

struct SND_tdstImaChannel
{
    s16 wPredictor;
    s8 cStepIndex;
    u8 ucPad;
};

// The standard IMA step table.
extern const s16 SND_a_wImaStepTable[89];

// Decodes one 4-bit code against the channel's state and answers the sample.
s16 SND_fn_wDecodeImaNibble(SND_tdstImaChannel* pChannel, u8 ucNibble);

class TImaAdpcm : public TDecoder
{
public:
    TImaAdpcm();
    ~TImaAdpcm() override;

    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    bool bSetFormat(const WaveFormat& Format) override;
    // No seeking.
    void vSetPlayPosition(s32 lTime16) override;
    float fGetPlayPosition() override;
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer) override;
    void vReset() override;

    // The first input buffer: (1024 << channels) / 4 bytes.
    bool bAllocInput();

    s32 lChannelShift = 0;
    u32 ulFramesDecoded = 0;
    s32 lRawFrames = SND_C_ulImaRawFrames;
    u32 ulInputSize = 0;
    u8* pInputBuffer = nullptr;
    SND_tdstImaChannel a_stState[2] = {};
    s32 lStereo = 0;
    u8 a_ucHeader[SND_C_ulImaHeaderSize] = {};
    s16 wCarrySample = 0;
    s32 lCarry = 0;
    s32 lHeaderRead = 0;
    s32 lFlushPending = 0;

private:
    // Takes the header from the first read; false (decoder finished) when
    // it is refused.
    bool bTakeHeader(const u8* pHeader);
    // Writes the carried sample, then the trailing one, while they fit; true
    // when both are out.
    bool bFlushTail(s16* pOut, u32 ulCapacity, u32* pWritten);
};
