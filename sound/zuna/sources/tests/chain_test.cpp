/*
 * Tests the source chain (decoder, resampler, gain stage, fade stage) and the fade source that
 * forms its output. The Chain fixture builds a chain over constant PCM in a memory block, so
 * expected samples and gains can be worked out by hand. The Fade fixture drives a fade source
 * alone from scripted inputs that record the volume of each block. Levels are decibels in 16.16
 * and times are seconds in 16.16.
 */
#include "sound/zuna/sources/snd_chain.h"
#include "sound/zuna/sources/snd_decoders.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/sources/snd_gain.h"
#include "sound/zuna/objects/snd_levels.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/sources/snd_resampler.h"
#include "sound/zuna/sources/tests/support/pattern_source.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/voices/tests/support/voice_fixture.h"

#include <vector>

// The decoders and the resampler are reached through late-bound
// constructors: a direct use links them into this program.
void LinkChainStages()
{
    delete new TPcm;
    delete new SLinearResampler;
}

namespace
{
constexpr WaveFormat MonoIn = {SND_C_ulFormatPcm, 16, 1, 22050};
constexpr WaveFormat StereoIn = {SND_C_ulFormatPcm, 16, 2, 22050};
constexpr WaveFormat MonoOut = {SND_C_ulFormatPcm, 16, 1, 44100};
constexpr WaveFormat StereoOut = {SND_C_ulFormatPcm, 16, 2, 44100};

// The sources take the pointer held here as their owner, not the context's own address: Ctx gives
// &Resource, and a context holding &Ctx gives &Ctx.
struct Context
{
    void* pResource;
};

// The voice layer is up: the chains read the renderer's output latency.
class Chain : public VoiceLayerTest
{
protected:
    void SetUp() override
    {
        VoiceLayerTest::SetUp();
        LinkChainStages();
    }
    void TearDown() override
    {
        // The chain is attached to the stream, so it goes first, and the voice layer is taken down
        // last. Tests that never call Build arrive with pStream null.
        delete pChain;
        pChain = nullptr;
        SND_fn_vReleaseByteStream(&pStream);
        VoiceLayerTest::TearDown();
    }

    // A chain over two seconds of mono PCM at 22050 Hz, all samples Value.
    void Build(const WaveFormat& Output, s16 Value = 1000)
    {
        // A failed ASSERT leaves only Build, not the calling test, which then runs on with
        // whatever was made.
        ASSERT_EQ(SND_fn_lBuildChain(&pChain, MonoIn, Output, SND_C_lDecoderPcm, &Ctx), 0);
        const u32 ulFrames = 44100;
        s16* pData = static_cast<s16*>(SND_fn_pAlloc(ulFrames * 2));
        for (u32 i = 0; i < ulFrames; ++i)
            pData[i] = Value;
        DataLocation Location = {0, appPointerToWord(pData), 0, 44100, ulFrames * 2, ulFrames};
        ASSERT_EQ(SND_fn_eCreateByteStream(&pStream, &Location, &Ctx), 0);
        ASSERT_EQ(pChain->lAttachStream(pStream), 0);
    }

    s32 Render(u32 ulFrames, std::vector<s16>* pOut, u32* pCount)
    {
        // The request counts frames, so the buffer needs frames times channels samples. The fill
        // value differs from the 1000 that Build writes, so samples left unrendered stand out.
        pOut->assign(ulFrames * pChain->stOutputFormat.channels, 0x7777);
        SND_tdstBufferRequest Request = {ulFrames, pOut->data()};
        return pChain->pGetOutput()->eRender(&Request, pCount, nullptr);
    }

    int Resource = 0;
    Context Ctx = {&Resource};
    TSourceChain* pChain = nullptr;
    SByteStream* pStream = nullptr;
};

TEST_F(Chain, MonoIntoStereoResamplesMonoAndPansInTheGainStage)
{
    Build(StereoOut);
    // The resampler already runs at the output rate but still with one channel; the second channel
    // first appears in the gain stage.
    EXPECT_EQ(pChain->pResampler->stFormat.channels, 1u);
    EXPECT_EQ(pChain->pResampler->stFormat.sampleRate, 44100u);
    EXPECT_EQ(pChain->pGainStage->stFormat.channels, 2u);
    EXPECT_EQ(pChain->pGetOutput(), pChain->pFadeStage);
    EXPECT_EQ(pChain->pGetDecoder()->pOwner, &Resource);
    EXPECT_EQ(pChain->lFadeInput, 0);
    MixParams Params;
    // Default parameters mean unity gain on both sides, so the constant 1000 must come through
    // unchanged in left and right.
    pChain->vSetParams(Params);
    std::vector<s16> Out;
    u32 ulCount = 0;
    EXPECT_EQ(Render(512, &Out, &ulCount), C_OK);
    ASSERT_GT(ulCount, 256u);
    EXPECT_EQ(Out[0], 1000);
    EXPECT_EQ(Out[1], 1000);
    // ulCount is in frames, so the last right sample is at 2 * ulCount - 1.
    EXPECT_EQ(Out[2 * ulCount - 1], 1000);
}

TEST_F(Chain, PositionIsHeldBackByTheLatency)
{
    Build(MonoOut);
    // 12124 / 65536 is about 0.185 seconds.
    EXPECT_FLOAT_EQ(pChain->fLatency, 12124.0f / 65536.0f);
    std::vector<s16> Out;
    u32 ulCount = 0;
    Render(2048, &Out, &ulCount);
    EXPECT_GT(pChain->pGetDecoder()->fGetPlayPosition(), 0.0f);
    // 2048 frames at 44100 Hz are about 0.046 seconds, less than the latency, so the position is
    // held at 0 although the decoder has moved on.
    EXPECT_EQ(pChain->fGetPosition(), 0.0f);
    pChain->vSeek(0x10000);
    // The seek goes to 0x10000, one second; less the latency, about 0.815 is reported.
    EXPECT_NEAR(pChain->fGetPosition(), 1.0f - 0.185f, 0.001f);
    pChain->pGetDecoder()->lState = SND_C_lSourceFinished;
    // A finished decoder takes precedence over the time: -2 is returned, not a position.
    EXPECT_EQ(pChain->fGetPosition(), -2.0f);
}

TEST_F(Chain, ParamsSetGainsByPanModeAndPitch)
{
    struct Case
    {
        const WaveFormat* pOutput;
        s32 lPanMode;
        s32 lPanWord;
        s32 lFirst, lSecond;
    };
    const s32 lHalf = SND_fn_lDecibelToLinear(-6 * 65536);
    // The gains are compared exactly, so the angle gain is first cut to 16.16 and then multiplied
    // in fixed point; another order could round differently.
    const s32 lFirstAngle = SND_fn_lMul16(s32(SND_fn_fGetFirstAngleGain(0) * 65536.0f), lHalf);
    const s32 lSecondAngle = SND_fn_lMul16(s32(SND_fn_fGetSecondAngleGain(0) * 65536.0f), lHalf);
    // Pan word 64 is the centre in stereo mode and 0 is fully on the first channel. Front/back
    // mode at 64 silences a stereo output but leaves the plain volume on a mono one.
    const Case Cases[] = {
        {&StereoOut, SND_C_lPanStereo, 64, lHalf, lHalf},
        {&StereoOut, SND_C_lPanStereo, 0, lHalf, 0},
        {&StereoOut, SND_C_lPanFrontBack, 64, 0, 0},
        {&MonoOut, SND_C_lPanFrontBack, 64, lHalf, lHalf},
        {&StereoOut, SND_C_lPanDirection, 0, lFirstAngle, lSecondAngle},
    };
    for (const Case& C : Cases)
    {
        ASSERT_EQ(SND_fn_lBuildChain(&pChain, MonoIn, *C.pOutput, SND_C_lDecoderPcm, &Ctx), 0) << C.lPanMode;
        MixParams Params;
        Params.lVolume = -6 * 65536;
        Params.lPanMode = C.lPanMode;
        Params.lPanWord = C.lPanWord;
        // 1.5 in 16.16. The resampler holds pitch with 12 fraction bits, hence the 6144 below: 1.5
        // * 4096.
        Params.lPitch = 0x18000;
        pChain->vSetParams(Params);
        s32 lFirst = 0, lSecond = 0;
        static_cast<SGain*>(pChain->pGainStage)->vGetGains(&lFirst, &lSecond);
        EXPECT_EQ(lFirst, C.lFirst) << C.lPanMode;
        EXPECT_EQ(lSecond, C.lSecond) << C.lPanMode;
        EXPECT_EQ(static_cast<SResampler*>(pChain->pResampler)->lPitch, 6144) << C.lPanMode;
        delete pChain;
        // Cleared so that a failed assertion in the next pass does not make TearDown delete the
        // same chain twice.
        pChain = nullptr;
    }
    // Without a gain stage the chain reports unity.
    TSourceChain Empty;
    s32 lLeft = 0, lRight = 0;
    Empty.vGetGains(&lLeft, &lRight);
    EXPECT_EQ(lLeft, 0x10000);
    EXPECT_EQ(lRight, 0x10000);
    EXPECT_EQ(Empty.pGetOutput(), nullptr);
    // With no decoder there is no position to give: -1, as opposed to -2 for a finished one.
    EXPECT_EQ(Empty.fGetPosition(), -1.0f);
}

TEST_F(Chain, RelinkKeepsTheFadeSourceAndReplacesWhatNoLongerFits)
{
    Build(StereoOut);
    SSource* pFade = pChain->pGetOutput();
    SSource* pGain = pChain->pGainStage;
    ASSERT_TRUE(pChain->bDetachStream(0));
    // Paused on purpose: the check for the running state below then shows that bRelink itself
    // restarts the fade source.
    pFade->vPause();
    Context Next = {&Ctx};
    // Relinking works in two steps. bRelink keeps the stages that still fit, removes the others
    // and unhooks the resampler input; bInit then creates what is absent and connects it again.
    // Throughout, the fade source stays the same object, so whatever is attached to the chain's
    // output need not change.
    ASSERT_TRUE(pChain->bRelink(StereoIn, StereoOut, SND_C_lDecoderPcm, &Next));
    EXPECT_EQ(pChain->lResamplerInput, -1);
    EXPECT_EQ(pChain->pResampler, nullptr); // channel count changed
    EXPECT_NE(pChain->pGetDecoder(), nullptr);
    EXPECT_EQ(pFade->lState, SND_C_lSourceRunning);
    EXPECT_EQ(pFade->pOwner, &Ctx);
    ASSERT_TRUE(pChain->bInit(StereoIn, StereoOut, SND_C_lDecoderPcm, &Next));
    EXPECT_EQ(pChain->pGetOutput(), pFade);
    // The output format is unchanged, so the gain stage is kept too.
    EXPECT_EQ(pChain->pGainStage, pGain);
    EXPECT_EQ(pChain->pResampler->stFormat.channels, 2u);
    // Back from -1 to input 0: the decoder feeds the resampler again.
    EXPECT_EQ(pChain->lResamplerInput, 0);
    // A new codec kind gives a new decoder.
    ASSERT_TRUE(pChain->bRelink(StereoIn, StereoOut, SND_C_lDecoderImaAdpcm, &Next));
    // Without a following bInit the decoder's place stays empty. The resampler survives this time
    // because the channel count is still two.
    EXPECT_EQ(pChain->pGetDecoder(), nullptr);
    EXPECT_NE(pChain->pResampler, nullptr);
}

TEST_F(Chain, FailedBuildsLeaveNothing)
{
    const WaveFormat EightBit = {SND_C_ulFormatPcm, 8, 2, 44100};
    const WaveFormat Encoded = {SND_C_ulFormatEncoded, 16, 2, 44100};
    // The three refusals differ: an 8-bit output, an input that is not PCM for the PCM decoder,
    // and a decoder kind that does not exist.
    EXPECT_EQ(SND_fn_lBuildChain(&pChain, MonoIn, EightBit, SND_C_lDecoderPcm, &Ctx), -1);
    EXPECT_EQ(SND_fn_lBuildChain(&pChain, Encoded, StereoOut, SND_C_lDecoderPcm, &Ctx), -1);
    EXPECT_EQ(SND_fn_lBuildChain(&pChain, MonoIn, StereoOut, 7, &Ctx), -1);
    EXPECT_EQ(pChain, nullptr);
    // A chain that is built keeps its formats when given an invalid one.
    Build(StereoOut);
    EXPECT_FALSE(pChain->bInit(MonoIn, EightBit, SND_C_lDecoderPcm, &Ctx));
    EXPECT_EQ(pChain->stOutputFormat.channels, 2u);
    // The formats survive the failed bInit but the output does not, so the chain cannot be
    // rendered until a bInit succeeds.
    EXPECT_EQ(pChain->pGetOutput(), nullptr);
}

// Works on a bare fade source with a mono 44100 Hz format, without a chain or the voice layer.
class Fade : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_EQ(SND_fn_lCreateFadeSource(&pFade, MonoOut), 0);
    }
    void TearDown() override
    {
        SND_fn_vReleaseFadeSource(&pFade);
        SoundTest::TearDown();
    }
    // One call is one block. The fade source passes a single volume per block to its input, so the
    // number of calls decides how finely a ramp is stepped.
    s32 Render(u32 ulFrames = 2048)
    {
        std::vector<s16> Out(ulFrames);
        SND_tdstBufferRequest Request = {ulFrames, Out.data()};
        u32 ulCount = 0;
        return pFade->eRender(&Request, &ulCount, nullptr);
    }
    TFadeSource* pFade = nullptr;
};

TEST_F(Fade, TakesOneInputOfAnyFormat)
{
    PatternSource A(StereoIn, {}, {}), B(MonoOut, {}, {});
    // A differs from the fade source in both channels and rate and is still accepted.
    EXPECT_EQ(pFade->lAttachInput(&A), 0);
    // Refused because the only input is taken, not because of the format; bReplaceInput swaps it
    // without a detach.
    EXPECT_EQ(pFade->lAttachInput(&B), -1);
    EXPECT_FALSE(pFade->bDetachInput(1));
    EXPECT_TRUE(pFade->bReplaceInput(&B, 0));
    EXPECT_EQ(pFade->pInput, &B);
}

TEST_F(Fade, RampRunsBlockByBlockAndEndsAtItsTarget)
{
    PatternSource In(MonoOut, std::vector<ScriptedSource::Step>(6, {C_OK, 2048}), {1});
    pFade->lAttachInput(&In);
    // 6088 in 16.16 seconds is 4096 frames at 44100 Hz.
    pFade->vFadeTo(6088, 0, -20 * 65536);
    EXPECT_EQ(pFade->lRampRemaining, 4096);
    for (s32 i = 0; i < 4; ++i)
        Render();
    ASSERT_EQ(In.Volumes.size(), 4u);
    // Each block at the level of its start along the curve.
    EXPECT_EQ(In.Volumes[0], SND_fn_lInterpolateCurve(0, 0, 0, -20 * 65536));
    // 2048 of the 4096 frames are done, so this block starts halfway along the curve, at 0x8000.
    EXPECT_EQ(In.Volumes[1], SND_fn_lInterpolateCurve(0x8000, 0, 0, -20 * 65536));
    EXPECT_LT(In.Volumes[1], In.Volumes[0]);
    // Remaining exactly 0: at the end of the curve; then the target itself.
    EXPECT_EQ(In.Volumes[2], SND_fn_lInterpolateCurve(0x10000, 0, 0, -20 * 65536));
    EXPECT_EQ(In.Volumes[3], -20 * 65536);
    EXPECT_EQ(pFade->lRamping, 0);
    // The offset is added to every level.
    pFade->vSetVolume(-65536);
    Render();
    EXPECT_EQ(In.Volumes.back(), -21 * 65536);
}

TEST_F(Fade, ZeroDurationDuringARampJumpsAtTheNextBlock)
{
    PatternSource In(MonoOut, std::vector<ScriptedSource::Step>(4, {C_OK, 2048}), {1});
    pFade->lAttachInput(&In);
    // One second is 44100 frames; the two blocks below cover 4096, so the ramp is still running
    // when the next fade arrives.
    pFade->vFadeTo(0x10000, 0, -40 * 65536);
    Render();
    Render();
    pFade->vFadeTo(0, 0, -3 * 65536);
    // The ramp flag drops inside vFadeTo, but the input sees the new level only with the next
    // block.
    EXPECT_EQ(pFade->lRamping, 0);
    Render();
    EXPECT_EQ(In.Volumes.back(), -3 * 65536);
    // A new ramp while one runs starts from the level last rendered.
    pFade->vFadeTo(0x10000, 0, -40 * 65536);
    pFade->vFadeTo(0x10000, 0, 0);
    // No block was rendered between the two calls, so the first ramp never left -3 dB and the
    // second starts there.
    EXPECT_EQ(pFade->lRampStart, -3 * 65536);
}

TEST_F(Fade, EndResultsFinishTheFadeSource)
{
    // Only C_END_OF_STREAM and C_FINISHED finish the fade source. The near-end and silent results
    // are passed up unchanged and leave it running.
    const struct
    {
        s32 lResult;
        bool bFinishes;
    } Cases[] = {{C_END_OF_STREAM, true},    {C_FINISHED, true},    {C_NEAR_END, false},
                 {C_SILENT_NEAR_END, false}, {C_SILENT_END, false}, {C_OK, false}};
    for (const auto& C : Cases)
    {
        PatternSource In(MonoOut, {{C.lResult, 100}}, {1});
        // The same fade source serves every case, so the finished state must be cleared and its
        // single input freed before the next source is attached. In the first pass there is
        // nothing to detach, and the result is ignored.
        pFade->vReset();
        pFade->bDetachInput(0);
        pFade->lAttachInput(&In);
        EXPECT_EQ(Render(), C.lResult) << C.lResult;
        EXPECT_EQ(pFade->bIsFinished(), C.bFinishes) << C.lResult;
    }
}

TEST_F(Fade, StateTravelsToAnotherFadeSource)
{
    PatternSource In(MonoOut, std::vector<ScriptedSource::Step>(2, {C_OK, 2048}), {1});
    pFade->lAttachInput(&In);
    pFade->vFadeTo(0x10000, 0, -10 * 65536);
    Render();
    Render();
    FadeState State;
    pFade->vGetState(&State);
    // One second less the two rendered blocks: 40004 frames to go.
    EXPECT_EQ(State.lRampRemaining, 44100 - 4096);
    EXPECT_EQ(State.lTarget, -10 * 65536);
    EXPECT_EQ(State.lRamping, 1);
    // lCurrent is the level at which the latest block was rendered, not the level the next one
    // will have.
    EXPECT_EQ(State.lCurrent, In.Volumes[1]);

    // One that never ramped has no ramp length of its own: it stands at the
    // target.
    TFadeSource* pOther = nullptr;
    ASSERT_EQ(SND_fn_lCreateFadeSource(&pOther, MonoOut), 0);
    PatternSource Next(MonoOut, {{C_OK, 2048}}, {1});
    pOther->lAttachInput(&Next);
    pOther->vSetState(State);
    std::vector<s16> Out(2048);
    SND_tdstBufferRequest Request = {2048, Out.data()};
    u32 ulCount = 0;
    pOther->eRender(&Request, &ulCount, nullptr);
    // The copied state says that a ramp is running, yet the first block is already at -10 dB.
    EXPECT_EQ(Next.Volumes, std::vector<s32>{-10 * 65536});
    SND_fn_vReleaseFadeSource(&pOther);
    // The release function takes the pointer's address and sets it to null.
    EXPECT_EQ(pOther, nullptr);
}
} // namespace
