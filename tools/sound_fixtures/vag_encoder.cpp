/*
 * Encodes by exhaustive search: each block is tried with 5 filters and 13 shifts, 65 trials, and
 * the pair with the least squared error is kept. Every trial runs on a copy of the history; the
 * winner is then encoded again on the real one, which carries over to the next block. Encoder and
 * decoder share DecodeVagSample, so both follow the same history.
 */
#include "tools/sound_fixtures/vag_encoder.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr u32 kVagSamplesPerBlock = 28;
constexpr u32 kVagBytesPerBlock = 16;
constexpr s32 kVagFilters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
constexpr s32 kVagMaxShift = 12;
constexpr u8 kVagFlagEnd = 1;
constexpr u8 kVagFlagLoopEnd = 3; // end, repeat
constexpr u8 kVagFlagLoopStart = 4;

// One decoded sample: the nibble scaled by the shift plus the filter's
// prediction from the two samples before, as the SAS core computes it.
s32 DecodeVagSample(s32 Nibble, s32 Filter, s32 Shift, s32 History[2])
{
    // The nibble moves to the top of a 16-bit word to gain its sign: 0xF at shift 12 becomes -4096
    // >> 12 = -1, and 7 at shift 0 becomes 28672. The mask drops the neighbouring nibble that
    // DecodeVag may pass along.
    s32 S = s32(s16(u16(u32(Nibble & 0xF) << 12))) >> Shift;
    // The filter weights are in 64ths and 32 rounds: with filter 1 and a last sample of 640,
    // (38400 + 32) >> 6 = 600.
    S += (History[0] * kVagFilters[Filter][0] + History[1] * kVagFilters[Filter][1] + 32) >> 6;
    S = std::clamp(S, -32768, 32767);
    History[1] = History[0];
    History[0] = S;
    return S;
}

// Encodes one block with the filter and shift given from History (left as
// the decoder leaves it); the squared error summed over the block.
u64 EncodeVagBlock(const s16* Input, s32 Filter, s32 Shift, s32 History[2], u8* Nibbles)
{
    u64 Error = 0;
    for (u32 i = 0; i < kVagSamplesPerBlock; ++i)
    {
        const s32 Predicted =
            (History[0] * kVagFilters[Filter][0] + History[1] * kVagFilters[Filter][1] + 32) >> 6;
        // The value of one nibble unit: 4096 at shift 0, 1 at shift 12.
        const s32 Step = 1 << (12 - Shift);
        const s32 Residual = s32(Input[i]) - Predicted;
        // Rounded to the nearest step.
        s32 Nibble = (Residual >= 0 ? Residual + Step / 2 : Residual - Step / 2) / Step;
        Nibble = std::clamp(Nibble, -8, 7);
        // The history advances with the decoded sample, not the input, so the next prediction
        // allows for this one's rounding error.
        const s32 Out = DecodeVagSample(Nibble, Filter, Shift, History);
        const s64 Difference = s64(Out) - Input[i];
        Error += u64(Difference * Difference);
        Nibbles[i] = u8(Nibble & 0xF);
    }
    return Error;
}
} // namespace

std::vector<u8> EncodeVag(const std::vector<s16>& Samples, bool bLoop)
{
    // Rounds up, so 29 samples take two blocks; empty input still gives one silent block to carry
    // the flags.
    const u32 Blocks =
        std::max<u32>(1, u32((Samples.size() + kVagSamplesPerBlock - 1) / kVagSamplesPerBlock));
    std::vector<s16> Input(Samples);
    Input.resize(size_t(Blocks) * kVagSamplesPerBlock, 0);
    std::vector<u8> Out(size_t(Blocks) * kVagBytesPerBlock, 0);
    s32 History[2] = {0, 0};
    for (u32 b = 0; b < Blocks; ++b)
    {
        const s16* In = Input.data() + size_t(b) * kVagSamplesPerBlock;
        u64 Best = UINT64_MAX;
        s32 BestFilter = 0, BestShift = 0;
        for (s32 Filter = 0; Filter < 5; ++Filter)
            for (s32 Shift = 0; Shift <= kVagMaxShift; ++Shift)
            {
                s32 Trial[2] = {History[0], History[1]};
                u8 Nibbles[kVagSamplesPerBlock];
                const u64 Error = EncodeVagBlock(In, Filter, Shift, Trial, Nibbles);
                // The strict comparison keeps the first of equal candidates, so a silent block
                // after silence takes filter 0, shift 0.
                if (Error < Best) Best = Error, BestFilter = Filter, BestShift = Shift;
            }
        u8 Nibbles[kVagSamplesPerBlock];
        EncodeVagBlock(In, BestFilter, BestShift, History, Nibbles);
        u8* Block = Out.data() + size_t(b) * kVagBytesPerBlock;
        Block[0] = u8(BestFilter << 4 | BestShift);
        // The earlier sample of each pair goes in the low nibble, the order DecodeVag reads.
        for (u32 i = 0; i < kVagSamplesPerBlock; i += 2)
            Block[2 + i / 2] = u8(Nibbles[i] | Nibbles[i + 1] << 4);
    }
    if (bLoop) Out[1] |= kVagFlagLoopStart;
    // OR keeps the start flag when a loop is a single block: 4 | 3 = 7.
    Out[Out.size() - kVagBytesPerBlock + 1] |= bLoop ? kVagFlagLoopEnd : kVagFlagEnd;
    return Out;
}

std::vector<s16> DecodeVag(const std::vector<u8>& Data)
{
    std::vector<s16> Out;
    s32 History[2] = {0, 0};
    // An incomplete block at the end is ignored.
    for (size_t At = 0; At + kVagBytesPerBlock <= Data.size(); At += kVagBytesPerBlock)
    {
        const s32 Shift = Data[At] & 0xF;
        // Filter numbers above 4 are held at 4 to stay within the table.
        const s32 Filter = std::min(Data[At] >> 4, 4);
        for (u32 i = 0; i < kVagSamplesPerBlock; ++i)
            Out.push_back(
                s16(DecodeVagSample(Data[At + 2 + i / 2] >> ((i & 1) * 4), Filter, Shift, History)));
    }
    return Out;
}
