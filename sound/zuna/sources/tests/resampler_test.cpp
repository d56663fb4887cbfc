/*
 * Runs known 16-bit signals through the resampler and compares the output with values worked out
 * independently of it. A FrameSource hands out frames and notes what was asked of it; a
 * ResampleChain creates a resampler, attaches that source, sets the pitch and gathers the rendered
 * frames. Interpolated recomputes the expected signal from position 0, so a slip in the history
 * carried between renders shows up as a mismatch. Pitch arguments have 16 fraction bits (0x10000
 * is 1.0), while the resampler's own pitch and step have 12 (4096 is 1.0).
 */
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/sources/snd_resampler.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <algorithm>
#include <vector>

// The resampler is reached through a late-bound constructor: a direct use of
// the class links it into this program.
SSource* LinkLinearResampler()
{
    // External linkage makes the compiler emit this body without a call; in the unnamed namespace
    // it could be dropped, and the reference to the class with it.
    return new SLinearResampler;
}

namespace
{
using Resampler = SoundTest;

constexpr WaveFormat ResampleMono = {SND_C_ulFormatPcm, 16, 1, 22050};

// Frames from a vector; the read that reaches the end answers C_END_OF_STREAM.
class FrameSource : public SSingleInputSource
{
public:
    // The sample count must be a multiple of the channel count. With a leftover half frame,
    // Position * Channels would never reach the size and eRender would go on answering C_OK with 0
    // frames.
    FrameSource(std::vector<s16> InSamples, const WaveFormat& Format) : Samples(std::move(InSamples))
    {
        bSetFormat(Format);
    }
    bool bAcceptsInputFormat(const WaveFormat&) override { return false; }
    s32 lNotifyPassThrough() override { return ++PassThroughs; }
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void*) override
    {
        Requests.push_back(pRequest->count);
        Buffers.push_back(pRequest->buffer);
        const size_t Channels = stFormat.channels;
        // Limited to what is left, so a read after the end copies nothing and reports 0 frames.
        const size_t Frames = std::min<size_t>(pRequest->count, Samples.size() / Channels - Position);
        std::copy_n(Samples.begin() + Position * Channels, Frames * Channels,
                    static_cast<s16*>(pRequest->buffer));
        Position += Frames;
        *pCount = u32(Frames);
        return Position * Channels < Samples.size() ? C_OK : C_END_OF_STREAM;
    }
    std::vector<s16> Samples;
    size_t Position = 0;
    std::vector<u32> Requests;
    std::vector<void*> Buffers;
    s32 PassThroughs = 0;
};

// Repeatable noise: the seed is fixed and the u32 arithmetic wraps, so a given Count yields the
// same samples again.
std::vector<s16> Noise(size_t Count)
{
    std::vector<s16> Out(Count);
    u32 Seed = 12345;
    for (s16& Sample : Out)
    {
        Seed = Seed * 1103515245u + 12345u;
        Sample = s16(Seed >> 16);
    }
    return Out;
}

// The interpolation formula over the whole mono signal from position 0.
std::vector<s16> Interpolated(const std::vector<s16>& Signal, u32 Step, size_t Frames)
{
    std::vector<s16> Out;
    for (size_t I = 0; I < Frames; ++I)
    {
        // Twelve fraction bits: step 2048 at I = 3 gives 6144, which is sample 1 plus 2048/4096,
        // halfway to sample 2.
        const u64 P = u64(Step) * I;
        // A position right on a sample needs no next one (the signal's last
        // sample may be the one).
        const s32 S0 = Signal.at(P >> 12), S1 = (P & 0xFFF) ? Signal.at((P >> 12) + 1) : S0;
        // The product is negated before the shift, so the term rounds towards minus infinity:
        // halfway from 3 to 0 it is -6144 >> 12 = -2 and the result is 1. A division would give -1
        // and so 2.
        Out.push_back(s16(S0 + ((-(s32(P & 0xFFF) * (S0 - S1))) >> 12)));
    }
    return Out;
}

struct ResampleChain
{
    // Input and output share one format, so the step comes from the pitch alone. The checks are
    // EXPECT because ASSERT returns from the function, which a constructor does not allow.
    ResampleChain(std::vector<s16> Signal, s32 Pitch16, const WaveFormat& Format = ResampleMono)
        : Input(std::move(Signal), Format)
    {
        EXPECT_EQ(SND_fn_eCreateResampler(&pNode, &Format), 0);
        pResampler = static_cast<SResampler*>(pNode);
        EXPECT_EQ(pResampler->lAttachInput(&Input), 0);
        pResampler->lSetPitch(Pitch16);
    }
    // Runs before the members are destroyed, so the resampler is gone before the Input attached to
    // it.
    ~ResampleChain() { SND_fn_vReleaseResampler(&pNode); }
    s32 Render(u32 Frames, std::vector<s16>* pOut, u32* pCount)
    {
        std::vector<s16> Buffer(Frames * Input.stFormat.channels);
        SND_tdstBufferRequest Request = {Frames, Buffer.data()};
        const s32 Result = pResampler->eRender(&Request, pCount, nullptr);
        // Appends just the frames delivered, so successive calls build one continuous signal and a
        // short render adds no padding.
        pOut->insert(pOut->end(), Buffer.begin(), Buffer.begin() + *pCount * Input.stFormat.channels);
        return Result;
    }
    FrameSource Input;
    SSource* pNode = nullptr;
    SResampler* pResampler = nullptr;
};

TEST_F(Resampler, PassThroughUsesCallersBuffer)
{
    ResampleChain C(Noise(5000), 0x10000);
    s16 Buffer[2048];
    SND_tdstBufferRequest Request = {2048, Buffer};
    u32 ulCount = 0;
    EXPECT_EQ(C.pResampler->eRender(&Request, &ulCount, nullptr), C_OK);
    EXPECT_EQ(ulCount, 2048u);
    ASSERT_EQ(C.Input.Buffers.size(), 1u);
    // At pitch 1.0 the input writes straight into the caller's memory, with no buffer in between.
    EXPECT_EQ(C.Input.Buffers[0], Buffer);
    EXPECT_EQ(C.Input.PassThroughs, 1);
}

TEST_F(Resampler, HalfPitchAsksForHistoryFrames)
{
    ResampleChain C(Noise(5000), 0x8000);
    EXPECT_EQ(C.pResampler->lStep, 2048);
    std::vector<s16> Out;
    u32 ulCount = 0;
    EXPECT_EQ(C.Render(2048, &Out, &ulCount), C_OK);
    // The last of 2048 frames lies at 2047 x 2048 / 4096 = 1023.5 and needs samples 1023 and 1024,
    // hence 1025 frames. The next render starts on sample 1024, the frame kept.
    EXPECT_EQ(C.Input.Requests, std::vector<u32>{1025});
    EXPECT_EQ(C.Render(2048, &Out, &ulCount), C_OK);
    EXPECT_EQ(C.Input.Requests.back(), 1024u); // one frame kept
    EXPECT_EQ(C.pResampler->lLastPath, SND_C_lPathHalf);
    EXPECT_EQ(Out, Interpolated(C.Input.Samples, 2048, 4096));
}

TEST_F(Resampler, PitchLimits)
{
    ResampleChain C(Noise(16), 0x10000);
    // 128.0 is the highest pitch taken without a report; 129.0 is cut to it.
    EXPECT_EQ(C.pResampler->lSetPitch(0x800000), 128 * 4096);
    EXPECT_EQ(Debug.Text(), "");
    EXPECT_EQ(C.pResampler->lSetPitch(0x810000), 128 * 4096);
    EXPECT_EQ(C.pResampler->lPitch, 128 * 4096);
    EXPECT_EQ(Debug.Text(), std::string(SND_fn_szGetErrorText(29)) + ": \n");
    Debug.Clear();
    EXPECT_EQ(C.pResampler->lSetPitch(0x100), 33); // 0.008 x 4096 + 0.5
    EXPECT_NE(Debug.Text(), "");
}

TEST_F(Resampler, InterpolationCarriesAcrossCalls)
{
    // Each step over calls of uneven sizes equals the formula over the signal.
    for (s32 Pitch16 : {0x13333 /* 4915 */, 0x6000, 0x2345, 0x28000})
    {
        // The five renders give 2901 frames, which at the largest step of 2.5 use about 7250 of
        // the 20000 samples, so the input does not end and the result stays C_OK.
        ResampleChain C(Noise(20000), Pitch16);
        const u32 Step = u32(C.pResampler->lStep);
        std::vector<s16> Out;
        u32 ulCount = 0;
        for (u32 Frames : {1u, 333u, 2048u, 7u, 512u})
            ASSERT_EQ(C.Render(Frames, &Out, &ulCount), C_OK) << Step;
        EXPECT_EQ(Out, Interpolated(C.Input.Samples, Step, Out.size())) << Step;
    }
}

TEST_F(Resampler, FastPathFormulas)
{
    struct Case
    {
        s32 Pitch16;
        std::vector<s16> Input;
        std::vector<s16> Expected;
        s32 Path;
    };
    // The fast paths do not match Interpolated bit for bit. At a quarter, the rise from 0 to 3
    // stays at 0 for four frames where the formula gives 0, 0, 1, 2. At 0xCCC0 the step is 3276,
    // but the path works at exactly 4:5, so frame 1 of the ramp is 80 and not 79.
    const Case Cases[] = {
        {0x4000, {0, 3, 3, 3, 3, 3, 3}, {0, 0, 0, 0, 3, 3, 3, 3}, SND_C_lPathQuarter},
        {0xCCC0,
         {0,    100,  200,  300,  400,  500,  600,  700,  800,  900,  1000, 1100,
          1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100, 2200, 2300},
         {0,   80,  160, 240,  320,  400,  480,  560,  640,  720,
          800, 880, 960, 1040, 1120, 1200, 1280, 1360, 1440, 1520},
         SND_C_lPathVector},
        {0xCCC0, std::vector<s16>(24, -7), std::vector<s16>(20, -7), SND_C_lPathVector},
    };
    for (const Case& K : Cases)
    {
        ResampleChain C(K.Input, K.Pitch16);
        std::vector<s16> Out;
        u32 ulCount = 0;
        EXPECT_EQ(C.Render(u32(K.Expected.size()), &Out, &ulCount), C_OK);
        EXPECT_EQ(Out, K.Expected);
        EXPECT_EQ(C.pResampler->lLastPath, K.Path);
    }
    // The 4:5 weights round to nearest in single precision.
    ResampleChain C({0, 1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584}, 0xCCC0);
    std::vector<s16> Out;
    u32 ulCount = 0;
    C.Render(20, &Out, &ulCount);
    // Frame 1 lies at 0.8, with weights 0.2 and 0.8 on samples 0 and 1; cutting off the fraction
    // would give 0.
    EXPECT_EQ(Out[1], 1);    // 0.8
    EXPECT_EQ(Out[2], 1);    // 0.4 + 0.6
    EXPECT_EQ(Out[3], 1);    // 0.6 + 0.8
    EXPECT_EQ(Out[4], 2);    // 1.6 + 0.6
    EXPECT_EQ(Out[19], 685); // 0.8 x 610 + 0.2 x 987
}

TEST_F(Resampler, CopyPathTakesEveryOtherFrame)
{
    std::vector<s16> Signal(64);
    for (size_t I = 0; I < Signal.size(); ++I)
        Signal[I] = s16(I * 10);
    ResampleChain C(Signal, 0x20000);
    EXPECT_TRUE(C.pResampler->bSetCopyMode(1));
    std::vector<s16> Out;
    u32 ulCount = 0;
    C.Render(5, &Out, &ulCount);
    // The second render has to go on at 100, so the position is kept between calls in copy mode
    // too.
    C.Render(5, &Out, &ulCount);
    EXPECT_EQ(Out, (std::vector<s16>{0, 20, 40, 60, 80, 100, 120, 140, 160, 180}));
    EXPECT_EQ(C.pResampler->lLastPath, SND_C_lPathCopy);
    C.pResampler->lSetPitch(0x18000);
    EXPECT_FALSE(C.pResampler->bSetCopyMode(1));
    EXPECT_TRUE(C.pResampler->bSetCopyMode(0));
}

TEST_F(Resampler, InputEndingMidRenderGivesFewerFrames)
{
    ResampleChain C(Noise(101), 0x8000);
    std::vector<s16> Out;
    u32 ulCount = 0;
    EXPECT_EQ(C.Render(2048, &Out, &ulCount), C_END_OF_STREAM);
    // The last frame sits at 200 x 2048, right on sample 100. One more would lie at 100.5 and need
    // a sample 101 that does not exist.
    EXPECT_EQ(ulCount, 201u); // (101 x 4096 / 2048) - 1
    EXPECT_EQ(Out, Interpolated(C.Input.Samples, 2048, 201));
}

TEST_F(Resampler, StereoAndRateRatio)
{
    const WaveFormat Stereo = {SND_C_ulFormatPcm, 16, 2, 22050};
    WaveFormat Half = Stereo;
    Half.sampleRate = 11025;
    std::vector<s16> Signal = Noise(2 * 300);
    // Built by hand because ResampleChain gives both sides the same format. No pitch is set, so
    // the step of 2048 comes from the rate ratio 11025 / 22050.
    FrameSource Input(Signal, Half);
    SSource* pNode = nullptr;
    ASSERT_EQ(SND_fn_eCreateResampler(&pNode, &Stereo), 0);
    SResampler* pResampler = static_cast<SResampler*>(pNode);
    ASSERT_EQ(pResampler->lAttachInput(&Input), 0);
    EXPECT_EQ(pResampler->lRateRatio, 0x8000);
    EXPECT_EQ(pResampler->lStep, 2048);
    std::vector<s16> Out(2 * 100);
    SND_tdstBufferRequest Request = {100, Out.data()};
    u32 ulCount = 0;
    EXPECT_EQ(pResampler->eRender(&Request, &ulCount, nullptr), C_OK);
    // Interpolated takes a mono signal, so the interleaved channels are pulled apart first.
    for (u32 Channel = 0; Channel < 2; ++Channel)
    {
        std::vector<s16> In, Got;
        for (size_t I = Channel; I < Signal.size(); I += 2)
            In.push_back(Signal[I]);
        for (size_t I = Channel; I < Out.size(); I += 2)
            Got.push_back(Out[I]);
        EXPECT_EQ(Got, Interpolated(In, 2048, 100));
    }
    SND_fn_vReleaseResampler(&pNode);
}
} // namespace
