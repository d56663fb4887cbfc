/*
 * Runs the ADPCM and PCM decoders over byte streams held in memory. The ADPCM tests encode a wave
 * with EncodeImaResource, pull it through the decoder in chosen request sizes and compare the
 * joined output with ReferenceDecode, a separate decoder that works on the complete resource at
 * once. DecodeChain holds stream and decoder for one test. The request sizes cut into the ten raw
 * frames, the pairs of codes in a byte and the optional last sample, where state must pass from
 * one render to the next.
 */
#include "sound/zuna/sources/snd_decoders.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_fixed.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/sources/tests/support/vector_byte_stream.h"
#include "tools/sound_fixtures/ima_encoder.h"

#include <cmath>
#include <vector>

namespace
{
using Decoders = SoundTest;

constexpr WaveFormat Mono = {SND_C_ulFormatPcm, 16, 1, 22050};
constexpr WaveFormat Stereo = {SND_C_ulFormatPcm, 16, 2, 22050};

// A plain IMA decoder of a whole resource: raw frames, codes, trailing sample.
std::vector<s16> ReferenceDecode(const std::vector<u8>& Data, u32 Channels)
{
    // Bit 8 is the sign and has no say in the step change, so both halves are equal: codes 7 and
    // 15 each raise the index by 8.
    const int Index[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
    std::vector<s16> Out;
    // Low byte first: F9 FF gives 0xFFF9, which is -7 as s16.
    auto S16 = [&](size_t At) { return s16(Data[At] | Data[At + 1] << 8); };
    // Each channel has a predictor and a step index, at 16 and 18, then at 20 and 22. Both pairs
    // are read even for mono, where the second goes unused.
    int Predictor[2] = {S16(16), S16(20)};
    int Step[2] = {std::clamp(int(s8(Data[18])), 0, 88), std::clamp(int(s8(Data[22])), 0, 88)};
    size_t At = 28;
    // Ten raw frames at two bytes a sample, so codes start at byte 48 in mono and 68 in stereo.
    for (; At < 28 + 20 * Channels; At += 2)
        Out.push_back(S16(At));
    auto Decode = [&](int Channel, int Code)
    {
        // One product and one shift, truncated once. Step 7 with code 7 gives 7 * 15 >> 3 = 13;
        // summing separately shifted parts would give 7 + 3 + 1 + 0 = 11 and part from the
        // decoder.
        const int Diff = (SND_a_wImaStepTable[Step[Channel]] * (2 * (Code & 7) + 1)) >> 3;
        Predictor[Channel] = std::clamp(Predictor[Channel] + ((Code & 8) ? -Diff : Diff), -32768, 32767);
        // Changed only after Diff is taken, as a code is scaled by the index its predecessor left.
        Step[Channel] = std::clamp(Step[Channel] + Index[Code], 0, 88);
        Out.push_back(s16(Predictor[Channel]));
    };
    for (; At < Data.size(); ++At)
    {
        // High nibble first. A stereo byte is one frame, a mono byte two successive samples.
        Decode(0, Data[At] >> 4);
        Decode(Channels == 2 ? 1 : 0, Data[At] & 15);
    }
    if (Data[24] == 1)
        for (u32 Channel = 0; Channel < Channels; ++Channel)
            Out.push_back(S16(26));
    return Out;
}

// The two sines add up to 15000 at most, which stays inside s16. Stereo tests take the samples as
// interleaved.
std::vector<s16> Wave(size_t Samples, int Period)
{
    std::vector<s16> Out(Samples);
    for (size_t I = 0; I < Samples; ++I)
        Out[I] = s16(12000 * std::sin(6.2831853 * double(I) / Period) + 3000 * std::sin(double(I) * 0.9));
    return Out;
}

// The decoder over a vector stream, made through the creation function.
struct DecodeChain
{
    DecodeChain(std::vector<u8> Bytes, const WaveFormat& Format, const void* pOwnerRecord = nullptr)
        : pStream(new VectorByteStream(std::move(Bytes)))
    {
        EXPECT_EQ(SND_fn_eCreateDecoder(&pDecoder, &Format, SND_C_lDecoderImaAdpcm, pOwnerRecord), 0);
        EXPECT_EQ(pDecoder->lAttachInput(pStream), 0);
    }
    // The decoder goes first, while the stream attached to it still exists; the stream is the
    // chain's own to delete.
    ~DecodeChain()
    {
        SND_fn_vReleaseDecoder(&pDecoder);
        delete pStream;
    }
    s32 Render(u32 Frames, std::vector<s16>* pOut, u32* pCount)
    {
        std::vector<s16> Buffer(Frames * pDecoder->stFormat.channels, -1);
        SND_tdstBufferRequest Request = {Frames, Buffer.data()};
        const s32 lResult = pDecoder->eRender(&Request, pCount, nullptr);
        // Only the frames counted by the decoder are kept, so a short render leaves none of the -1
        // filler in pOut, which grows from call to call.
        pOut->insert(pOut->end(), Buffer.begin(), Buffer.begin() + *pCount * pDecoder->stFormat.channels);
        return lResult;
    }
    VectorByteStream* pStream;
    TDecoder* pDecoder = nullptr;
};

TEST_F(Decoders, EncoderMatchesGolden)
{
    std::vector<s16> Frames(12, 0);
    Frames[10] = 100;
    Frames[11] = 100;
    std::vector<u8> Expected(28 + 20, 0);
    Expected[0] = 5;
    Expected.push_back(0x77); // 100 from 0 at index 0: code 7 -> 13; at index 8: code 7 -> 43
    EXPECT_EQ(EncodeImaResource(Frames), Expected);
    // The same codes through the decoder's own step: 7 * 15 >> 3 = 13 and index 8, then 16 * 15 >>
    // 3 = 30, so 13 + 30 = 43 and index 16.
    SND_tdstImaChannel State = {0, 0, 0};
    EXPECT_EQ(SND_fn_wDecodeImaNibble(&State, 7), 13);
    EXPECT_EQ(SND_fn_wDecodeImaNibble(&State, 7), 43);
    EXPECT_EQ(State.cStepIndex, 16);
}

TEST_F(Decoders, MonoFirstRenderIsRawThenDecoded)
{
    const std::vector<s16> Signal = Wave(4010, 37);
    const std::vector<u8> Data = EncodeImaResource(Signal);
    const std::vector<s16> Reference = ReferenceDecode(Data, 1);
    DecodeChain C(Data, Mono);
    std::vector<s16> Out;
    u32 ulCount = 0;
    EXPECT_EQ(C.Render(2048, &Out, &ulCount), C_OK);
    EXPECT_EQ(ulCount, 2048u);
    EXPECT_EQ(std::vector<s16>(Out.begin(), Out.begin() + 10),
              std::vector<s16>(Signal.begin(), Signal.begin() + 10));
    // Header, raw frames and codes come in one read: 2048 - 10 = 2038 samples need 1019 bytes.
    EXPECT_EQ(C.pStream->Requests[0], 28u + 20u + 1019u);
    // 4010 - 2048 = 1962 samples are left, so this render is short and reports the end. The
    // position is then -2 instead of a time.
    EXPECT_EQ(C.Render(2048, &Out, &ulCount), C_END_OF_STREAM);
    EXPECT_EQ(Out, Reference);
    EXPECT_FLOAT_EQ(C.pDecoder->fGetPlayPosition(), -2.0f);
}

TEST_F(Decoders, StereoMatchesReferenceAcrossOddRequests)
{
    const std::vector<s16> Signal = Wave(2 * 700, 23);
    const std::vector<u8> Data = EncodeImaResource(Signal, {5, 2, true, -7});
    DecodeChain C(Data, Stereo);
    std::vector<s16> Out;
    u32 ulCount = 0;
    s32 lResult = C_OK;
    // 7 + 3 use up the raw frames over two calls. The resource holds 700 frames and a trailing
    // one, so the last request gets 701 - 261 = 440 and the end.
    for (u32 Frames : {7u, 3u, 251u, 1000u})
        if ((lResult = C.Render(Frames, &Out, &ulCount)) != C_OK) break;
    EXPECT_EQ(lResult, C_END_OF_STREAM);
    EXPECT_EQ(Out, ReferenceDecode(Data, 2));
}

TEST_F(Decoders, MonoOddRequestCarriesOneSample)
{
    const std::vector<s16> Signal = Wave(210, 11);
    const std::vector<u8> Data = EncodeImaResource(Signal);
    const std::vector<s16> Reference = ReferenceDecode(Data, 1);
    DecodeChain C(Data, Mono);
    std::vector<s16> Out;
    u32 ulCount = 0;
    EXPECT_EQ(C.Render(15, &Out, &ulCount), C_OK); // 10 raw + 5 decoded: one held back
    EXPECT_EQ(ulCount, 15u);
    // Five samples need three bytes, which hold six codes.
    EXPECT_EQ(C.pStream->Requests.back(), 28u + 20u + 3u);
    EXPECT_EQ(C.Render(4, &Out, &ulCount), C_OK); // the carried sample, then 3 more
    // Three new samples need two bytes, so a fourth code is carried again.
    EXPECT_EQ(C.pStream->Requests.back(), 2u);
    EXPECT_EQ(std::vector<s16>(Reference.begin(), Reference.begin() + 19), Out);
}

TEST_F(Decoders, TrailingSampleComesAloneAfterExactEnd)
{
    const std::vector<s16> Signal = Wave(110, 13);
    const std::vector<u8> Data = EncodeImaResource(Signal, {5, 1, true, 1234});
    DecodeChain C(Data, Mono);
    std::vector<s16> Out;
    u32 ulCount = 0;
    EXPECT_EQ(C.Render(110, &Out, &ulCount), C_OK);
    EXPECT_EQ(ulCount, 110u);
    // All 50 code bytes are used up, but the trailing sample is still owed.
    EXPECT_FALSE(C.pDecoder->bIsFinished());
    EXPECT_EQ(C.Render(64, &Out, &ulCount), C_END_OF_STREAM);
    EXPECT_EQ(ulCount, 1u);
    EXPECT_EQ(Out.back(), 1234);
    EXPECT_EQ(Out, ReferenceDecode(Data, 1));
    EXPECT_EQ(C.Render(64, &Out, &ulCount), C_FINISHED);
}

TEST_F(Decoders, CarryAndTrailingFlushOverTwoCalls)
{
    // The last read ends on an odd count: the carried sample and the trailing
    // one no longer fit and follow in the next call.
    const std::vector<s16> Signal = Wave(110, 13);
    const std::vector<u8> Data = EncodeImaResource(Signal, {5, 1, true, -99});
    DecodeChain C(Data, Mono);
    std::vector<s16> Out;
    u32 ulCount = 0;
    // 99 samples after the raw ten take 50 bytes, or 100 codes, leaving one carried. The next call
    // hands it over with C_OK, since the trailing sample is still to come with the end.
    EXPECT_EQ(C.Render(109, &Out, &ulCount), C_OK);
    EXPECT_EQ(C.Render(1, &Out, &ulCount), C_OK);
    EXPECT_EQ(C.Render(1, &Out, &ulCount), C_END_OF_STREAM);
    EXPECT_EQ(Out, ReferenceDecode(Data, 1));
}

TEST_F(Decoders, RefusedHeaders)
{
    struct Case
    {
        u8 ucVersion;
        u8 ucStereoFlag;
        const char* szMessage;
    };
    // The owner record's first slot points to the resource, whose first word is the id in the
    // messages.
    const u32 Resource[2] = {0x2A0017, 1};
    const void* pOwnerRecord = Resource;
    const void* OwnerRecord[1] = {pOwnerRecord};
    // The second case has an accepted version but flags stereo data under the Mono format.
    for (Case K : {Case{4, 0, "TImaAdpcm: IMA-ADPCM version seems to be too old (res id 0x2a0017)."},
                   Case{5, 1, "TImaAdpcm: Incoherency in IMA-ADPCM resource header (res id 0x2a0017)."}})
    {
        Debug.Clear();
        std::vector<u8> Data = EncodeImaResource(Wave(40, 9));
        Data[0] = K.ucVersion;
        Data[12] = K.ucStereoFlag;
        DecodeChain C(Data, Mono, OwnerRecord);
        std::vector<s16> Out;
        u32 ulCount = 7;
        EXPECT_EQ(C.Render(2048, &Out, &ulCount), C_ERROR);
        EXPECT_EQ(ulCount, 0u);
        EXPECT_TRUE(C.pDecoder->bIsFinished());
        EXPECT_NE(Debug.Text().find(std::string(SND_fn_szGetErrorText(8)) + ": " + K.szMessage),
                  std::string::npos)
            << Debug.Text();
    }
}

TEST_F(Decoders, OutOfRangeStepIndexIsClamped)
{
    // -5 becomes 0, where code 7 gives 13. 120 becomes 88, where step 32767 gives 61438 and the
    // predictor stops at 32767. Unclamped, both would index outside the step table.
    for (s8 cIndex : {s8(-5), s8(120)})
    {
        std::vector<u8> Data = EncodeImaResource(std::vector<s16>(10, 0));
        Data.insert(Data.end(), {0x7F, 0x80, 0x31});
        Data[18] = u8(cIndex);
        DecodeChain C(Data, Mono);
        std::vector<s16> Out;
        u32 ulCount = 0;
        EXPECT_EQ(C.Render(64, &Out, &ulCount), C_END_OF_STREAM);
        EXPECT_EQ(Out, ReferenceDecode(Data, 1));
    }
}

TEST_F(Decoders, ShortResourceEnds)
{
    // Twenty bytes cannot fill the 28-byte header; that is an end with no frames, not C_ERROR.
    DecodeChain C(std::vector<u8>(20, 5), Mono);
    std::vector<s16> Out;
    u32 ulCount = 3;
    EXPECT_EQ(C.Render(64, &Out, &ulCount), C_END_OF_STREAM);
    EXPECT_EQ(ulCount, 0u);
    EXPECT_TRUE(C.pDecoder->bIsFinished());
}

TEST_F(Decoders, PcmPassesBytesAndPositions)
{
    // 100 stereo frames. Each byte holds its own offset modulo 256, so the output shows where it
    // was read from.
    std::vector<u8> Bytes(4 * 100);
    for (size_t I = 0; I < Bytes.size(); ++I)
        Bytes[I] = u8(I);
    VectorByteStream Stream(Bytes);
    TDecoder* pDecoder = nullptr;
    ASSERT_EQ(SND_fn_eCreateDecoder(&pDecoder, &Stereo, SND_C_lDecoderPcm, nullptr), 0);
    ASSERT_EQ(pDecoder->lAttachInput(&Stream), 0);
    std::vector<u8> Out(4 * 64);
    SND_tdstBufferRequest Request = {64, Out.data()};
    u32 ulCount = 0;
    EXPECT_EQ(pDecoder->eRender(&Request, &ulCount, nullptr), C_OK);
    EXPECT_EQ(ulCount, 64u);
    EXPECT_EQ(Out[255], 255);
    EXPECT_FLOAT_EQ(pDecoder->fGetPlayPosition(), 64.0f / 22050.0f);
    pDecoder->vSetPlayPosition(0x8000); // half a second, beyond the data
    EXPECT_EQ(Stream.ulPosition, 400u);
    // Ten frames are 29.72 units of 16.16, and 29 units would be only 9.76 frames. The extra unit
    // carries the seek to frame 10, byte 40, once fractions are dropped.
    pDecoder->vSetPlayPosition(SND_fn_lSecondsTo16(10.0f / 22050.0f) + 1);
    EXPECT_EQ(Stream.ulPosition, 40u);
    EXPECT_EQ(pDecoder->eRender(&Request, &ulCount, nullptr), C_OK);
    EXPECT_EQ(Out[0], 40);
    // The stream has ended but the decoder has not seen it yet.
    Stream.lState = SND_C_lSourceFinished;
    EXPECT_FLOAT_EQ(pDecoder->fGetPlayPosition(), -2.0f);
    Stream.lState = SND_C_lSourceRunning;
    // The render from frame 10 stopped at frame 74, which leaves 26.
    EXPECT_EQ(pDecoder->eRender(&Request, &ulCount, nullptr), C_END_OF_STREAM);
    EXPECT_EQ(ulCount, 26u);
    EXPECT_TRUE(pDecoder->bIsFinished());
    SND_fn_vReleaseDecoder(&pDecoder);
    EXPECT_EQ(pDecoder, nullptr);
}
} // namespace
