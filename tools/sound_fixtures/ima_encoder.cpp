/*
 * Turns 16-bit samples into a resource of header, raw frames and packed 4-bit codes.
 * EncodeImaResource seeds one decoder state per channel from the last raw frame, then EncodeSample
 * picks each code and runs the decoder on it, so the next difference is taken from the decoder's
 * own output and rounding errors do not build up. Samples must therefore be encoded in playing
 * order.
 */
#include "tools/sound_fixtures/ima_encoder.h"

#include "sound/zuna/sources/snd_decoders.h"

#include <algorithm>
#include <cstdlib>

namespace
{
void PutS16(std::vector<u8>& Out, size_t Offset, s16 Value)
{
    Out[Offset] = u8(Value & 0xFF);
    Out[Offset + 1] = u8((Value >> 8) & 0xFF);
}

u8 EncodeSample(SND_tdstImaChannel* pChannel, s16 Sample)
{
    s32 Delta = s32(Sample) - pChannel->wPredictor;
    u8 Code = 0;
    if (Delta < 0)
    {
        Code = 8;
        Delta = -Delta;
    }
    // Bit 8 is the sign; 4, 2 and 1 stand for the step, its half and its quarter. Delta -20 at
    // step 16 gives 8, then 4 (4 left), then 1: code 13.
    s32 Step = SND_a_wImaStepTable[pChannel->cStepIndex];
    for (u8 Bit = 4; Bit != 0; Bit >>= 1, Step >>= 1)
        if (Delta >= Step)
        {
            Code |= Bit;
            Delta -= Step;
        }
    SND_fn_wDecodeImaNibble(pChannel, Code);
    return Code;
}
} // namespace

std::vector<u8> EncodeImaResource(const std::vector<s16>& Frames, const ImaResourceOptions& Options)
{
    const size_t Channels = Options.ucChannels;
    const size_t RawSamples = std::min(Frames.size(), SND_C_ulImaRawFrames * Channels);
    std::vector<u8> Out(SND_C_ulImaHeaderSize + 2 * RawSamples, 0);
    Out[0] = Options.ucVersion;
    Out[12] = Channels == 2 ? 1 : 0;
    SND_tdstImaChannel State[2] = {};
    for (size_t Channel = 0; Channel < Channels && RawSamples >= Channels; ++Channel)
        State[Channel].wPredictor = Frames[RawSamples - Channels + Channel];
    PutS16(Out, 16, State[0].wPredictor);
    PutS16(Out, 20, State[1].wPredictor);
    Out[24] = Options.bTrailing ? 1 : 0;
    PutS16(Out, 26, Options.wTrailing);
    for (size_t Sample = 0; Sample < RawSamples; ++Sample)
        PutS16(Out, SND_C_ulImaHeaderSize + 2 * Sample, Frames[Sample]);
    for (size_t Sample = RawSamples; Sample + 1 < Frames.size() + 1; Sample += 2)
    {
        // Mono: two successive samples, high nibble first; stereo: left, right.
        const u8 High = EncodeSample(&State[0], Frames[Sample]);
        // An odd remainder gets a zero sample to fill the last byte.
        const s16 Next = Sample + 1 < Frames.size() ? Frames[Sample + 1] : 0;
        const u8 Low = EncodeSample(&State[Channels == 2 ? 1 : 0], Next);
        Out.push_back(u8(High << 4 | Low));
    }
    return Out;
}
