/*
 * Mixes scripted 16-bit inputs into one buffer and checks the samples, the frame count and the
 * merged result code. The fixture owns a mono mixer, its inputs and a buffer prefilled with
 * kUntouched; Add attaches an input and Render asks for kFrames frames. The render tests cover no
 * input, one, two and more, since these are mixed in different ways. A silent result leaves the
 * buffer as it was, while a result with frames clears what follows the longest input. The last
 * test drives the merging of result codes directly, without a mixer.
 */
#include "sound/zuna/sources/snd_mixer.h"
#include "sound/zuna/sources/tests/support/pattern_source.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr WaveFormat MixMono = {SND_C_ulFormatPcm, 16, 1, 44100};
constexpr WaveFormat MixStereo = {SND_C_ulFormatPcm, 16, 2, 44100};
constexpr u32 kFrames = 2048;
constexpr s16 kUntouched = 0x7777;

class Mixer : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_EQ(SND_fn_eCreateMixer(&pMixer, &MixMono), 0);
        Buffer.assign(kFrames, kUntouched);
    }
    void TearDown() override
    {
        // The mixer was given plain pointers to the inputs, so it is released before they are
        // destroyed.
        SND_fn_vReleaseMixer(&pMixer);
        Inputs.clear();
        Buffer = {};
        SoundTest::TearDown();
    }

    // A new input attached to the mixer, answering Script with Value.
    PatternSource* Add(std::vector<ScriptedSource::Step> Script, s16 Value,
                       const WaveFormat& Format = MixMono)
    {
        // A pattern of one sample makes each delivered frame equal Value, so the expected sums can
        // be worked out by hand.
        Inputs.push_back(std::make_unique<PatternSource>(Format, std::move(Script), std::vector<s16>{Value}));
        EXPECT_NE(pMixer->lAttachInput(Inputs.back().get()), -1);
        return Inputs.back().get();
    }

    // The buffer is not refilled between calls, so a second render writes over the result of the
    // first.
    s32 Render(u32* pCount)
    {
        SND_tdstBufferRequest Request = {kFrames, Buffer.data()};
        return pMixer->eRender(&Request, pCount, nullptr);
    }

    SSource* pMixer = nullptr;
    // Held by pointer, so an input keeps its address when the vector grows; the mixer and the
    // tests hold on to that address.
    std::vector<std::unique_ptr<PatternSource>> Inputs;
    std::vector<s16> Buffer;
};

TEST_F(Mixer, RefusesFormatsItCannotMix)
{
    SSource* pOther = nullptr;
    const WaveFormat EightBit = {SND_C_ulFormatPcm, 8, 1, 44100};
    EXPECT_EQ(SND_fn_eCreateMixer(&pOther, &EightBit), -1);
    // A refused format leaves the caller's pointer null.
    EXPECT_EQ(pOther, nullptr);
    PatternSource OtherRate({SND_C_ulFormatPcm, 16, 1, 22050}, {}, {});
    EXPECT_EQ(pMixer->lAttachInput(&OtherRate), -1);
}

TEST_F(Mixer, NoInputIsSilenceWithoutTouchingTheBuffer)
{
    u32 ulCount = 0;
    EXPECT_EQ(Render(&ulCount), C_SILENCE);
    EXPECT_EQ(ulCount, kFrames);
    EXPECT_EQ(Buffer, std::vector<s16>(kFrames, kUntouched));
}

TEST_F(Mixer, SingleInputEndingEarlyClearsTheTail)
{
    Add({{C_END_OF_STREAM, 100}}, 1000);
    u32 ulCount = 0;
    EXPECT_EQ(Render(&ulCount), C_END_OF_STREAM);
    // The count covers the input's own 100 frames, although the rest of the buffer is cleared too.
    EXPECT_EQ(ulCount, 100u);
    EXPECT_EQ(Buffer[0], 1000);
    EXPECT_EQ(Buffer[99], 1000);
    EXPECT_EQ(Buffer[100], 0);
    EXPECT_EQ(Buffer[kFrames - 1], 0);
    // Renders straight into the caller's buffer.
    EXPECT_EQ(Inputs[0]->Requests, std::vector<u32>{kFrames});
}

TEST_F(Mixer, SingleSilentInputLeavesTheClearingToTheCaller)
{
    Add({{C_SILENCE, 2048}}, 1000);
    u32 ulCount = 0;
    EXPECT_EQ(Render(&ulCount), C_SILENCE);
    EXPECT_EQ(ulCount, kFrames);
    EXPECT_EQ(Buffer[0], kUntouched);
}

TEST_F(Mixer, PairSaturatesAndReportsTheLongerInput)
{
    // Frames 0 to 49 sum to 60000 and clamp to 32767; frames 50 to 99 hold the second input alone.
    Add({{C_OK, 50}, {C_OK, 2048}}, 30000);
    Add({{C_OK, 100}, {C_OK, 2048}}, 30000);
    u32 ulCount = 0;
    EXPECT_EQ(Render(&ulCount), C_OK);
    EXPECT_EQ(ulCount, 100u);
    EXPECT_EQ(Buffer[0], 32767);
    EXPECT_EQ(Buffer[49], 32767);
    EXPECT_EQ(Buffer[50], 30000); // the first input's tail was cleared
    EXPECT_EQ(Buffer[100], 0);

    // The second script step delivers full buffers, so -60000 clamps to -32768 right up to the
    // last frame.
    Inputs[0]->Pattern = {-30000};
    Inputs[1]->Pattern = {-30000};
    EXPECT_EQ(Render(&ulCount), C_OK);
    EXPECT_EQ(Buffer[kFrames - 1], -32768);
}

TEST_F(Mixer, PairStartsFromTheFirstInputWhoseFramesCount)
{
    // The silent input must add nothing: frame 0 is 2000, not 3000, and the count is the second
    // input's 10.
    Add({{C_SILENCE, 2048}}, 1000);
    Add({{C_NEAR_END, 10}}, 2000);
    u32 ulCount = 0;
    EXPECT_EQ(Render(&ulCount), C_NEAR_END);
    EXPECT_EQ(ulCount, 10u);
    EXPECT_EQ(Buffer[0], 2000);
    EXPECT_EQ(Buffer[10], 0);
}

TEST_F(Mixer, ManyAccumulateBeforeNarrowing)
{
    // 20000 + 20000 - 30000 gives 10000. Clamping after the first two would give 32767 - 30000 =
    // 2767 instead. From frame 300 on, the 40000 left over clamps to 32767.
    Add({{C_OK, 2048}}, 20000);
    Add({{C_OK, 2048}}, 20000);
    Add({{C_OK, 300}}, -30000);
    u32 ulCount = 0;
    EXPECT_EQ(Render(&ulCount), C_OK);
    EXPECT_EQ(ulCount, kFrames);
    EXPECT_EQ(Buffer[0], 10000);
    EXPECT_EQ(Buffer[299], 10000);
    EXPECT_EQ(Buffer[300], 32767);
}

// Inputs are summed two at a time: odd and even counts of used inputs, of
// different lengths in either order of a pair, with unused ones between
// them, give the plain sums over each input's own frames, narrowed once,
// the frames past the longest cleared.
TEST_F(Mixer, ManySumEachInputOverItsOwnFrames)
{
    struct Entry
    {
        s32 lResult;
        u32 ulFrames;
        s16 Value;
    };
    // In the last case the lengths differ by one frame, so the sum falls step by step: 31 up to
    // frame 63, then 30, 28, 24 and 16, then cleared frames from 68. Its C_OK input with 0 frames
    // adds nothing.
    const std::vector<std::vector<Entry>> Cases = {
        {{C_OK, 100, 1000}, {C_OK, 700, -3}, {C_OK, 400, 20000}},
        {{C_OK, 900, 7}, {C_OK, 50, 11}, {C_SILENCE, 2048, 5}, {C_OK, 1200, 20000}},
        {{C_SILENCE, 2048, 5}, {C_OK, 10, -7}, {C_OK, 2000, 30000}, {C_OK, 2000, 30000}, {C_OK, 3, -1}},
        {{C_OK, 64, 1}, {C_OK, 65, 2}, {C_OK, 66, 4}, {C_OK, 67, 8}, {C_OK, 68, 16}, {C_OK, 0, 99}},
    };
    for (const auto& Case : Cases)
    {
        // Each case starts with a new mixer, again released before its inputs go.
        SND_fn_vReleaseMixer(&pMixer);
        Inputs.clear();
        ASSERT_EQ(SND_fn_eCreateMixer(&pMixer, &MixMono), 0);
        Buffer.assign(kFrames, kUntouched);
        // Sums are kept in 32 bits and clamped only in the comparison, so the order of the inputs
        // cannot change the expected value.
        std::vector<s32> Sums(kFrames, 0);
        u32 ulLongest = 0;
        for (const Entry& In : Case)
        {
            Add({{In.lResult, In.ulFrames}}, In.Value);
            // A silent input counts neither towards the sum nor towards the longest length, even
            // though its step names 2048 frames.
            if (In.lResult == C_SILENCE) continue;
            for (u32 i = 0; i < In.ulFrames; ++i)
                Sums[i] += In.Value;
            ulLongest = std::max(ulLongest, In.ulFrames);
        }
        u32 ulCount = 0;
        EXPECT_EQ(Render(&ulCount), C_OK);
        EXPECT_EQ(ulCount, ulLongest);
        // Runs over the whole buffer: past the longest input the sum is 0, so a leftover
        // kUntouched fails.
        for (u32 i = 0; i < kFrames; ++i)
            ASSERT_EQ(Buffer[i], s16(std::clamp(Sums[i], -32768, 32767)))
                << "case " << (&Case - &Cases[0]) << " frame " << i;
    }
}

TEST_F(Mixer, ManyWithNothingUsedIsSilence)
{
    Add({{C_SILENCE, 2048}}, 1);
    Add({{C_SILENT_NEAR_END, 2048}}, 2);
    // C_OK with no frames counts as unused as well. With nothing used the answer is plain
    // C_SILENCE, even though one input reported C_SILENT_NEAR_END.
    Add({{C_OK, 0}}, 3);
    u32 ulCount = 0;
    EXPECT_EQ(Render(&ulCount), C_SILENCE);
    EXPECT_EQ(ulCount, kFrames);
    EXPECT_EQ(Buffer[0], kUntouched);
}

TEST_F(Mixer, StereoInputOnAMonoMixerFailsEveryRender)
{
    // With one, two and three inputs (each routine).
    for (s32 lOthers = 0; lOthers < 3; ++lOthers)
    {
        SND_fn_vReleaseMixer(&pMixer);
        ASSERT_EQ(SND_fn_eCreateMixer(&pMixer, &MixMono), 0) << lOthers;
        for (s32 i = 0; i < lOthers; ++i)
            Add({{C_OK, 2048}, {C_OK, 2048}}, 5);
        // Attaching succeeds, as Add checks; the mismatch comes out only when rendering.
        Add({{C_OK, 2048}, {C_OK, 2048}}, 5, MixStereo);
        // Starts at 99 so that the 0 expected below must have been written by the render.
        u32 ulCount = 99;
        EXPECT_EQ(Render(&ulCount), C_ERROR) << lOthers;
        // The second call shows that the failure repeats and does not turn into a finished or
        // silent mixer.
        EXPECT_EQ(Render(&ulCount), C_ERROR) << lOthers;
        EXPECT_EQ(ulCount, 0u) << lOthers;
    }
}

TEST_F(Mixer, KeysAreNeverReused)
{
    PatternSource A(MixMono, {}, {}), B(MixMono, {}, {}), C(MixMono, {}, {}), D(MixMono, {}, {});
    EXPECT_EQ(pMixer->lAttachInput(&A), 1);
    EXPECT_EQ(pMixer->lAttachInput(&B), 2);
    EXPECT_TRUE(pMixer->bDetachInput(1));
    EXPECT_FALSE(pMixer->bDetachInput(1));
    // Key 1 is free again by now, but the next input still gets 3.
    EXPECT_EQ(pMixer->lAttachInput(&C), 3);
    EXPECT_EQ(pMixer->lInputCount, 2);
    // Replacing keeps the key: D now answers to 2, and detaching 2 below removes it.
    EXPECT_TRUE(pMixer->bReplaceInput(&D, 2));
    EXPECT_FALSE(pMixer->bReplaceInput(&D, 1));
    EXPECT_TRUE(pMixer->bDetachInput(2));
    EXPECT_TRUE(pMixer->bDetachInput(3));
    EXPECT_EQ(pMixer->lInputCount, 0);
}

TEST_F(Mixer, IdleMixerAnswersWithoutAskingItsInputs)
{
    PatternSource* pInput = Add({{C_OK, 2048}}, 1);
    u32 ulCount = 5;
    pMixer->vPause();
    EXPECT_EQ(Render(&ulCount), C_PAUSED);
    EXPECT_EQ(ulCount, 0u);
    // The state is set by hand, so the finished answer comes from the mixer itself and not from an
    // input.
    pMixer->lState = SND_C_lSourceFinished;
    EXPECT_EQ(Render(&ulCount), C_FINISHED);
    EXPECT_TRUE(pInput->Requests.empty());
}

TEST(MixerMerge, EachResultMovesTheMergedResult)
{
    struct Case
    {
        // lStart is the merged result so far, lResult what the next input answered, and lMerged
        // the value expected afterwards. bUsed tells whether that input's frames go into the mix.
        s32 lStart, lResult, lMerged;
        bool bUsed;
    };
    // In these rows C_NEAR_END outlasts C_OK and C_SILENT_END but gives way to C_ERROR.
    // C_FINISHED, C_END_OF_STREAM and C_STARVING replace a weaker start such as C_PAUSED, yet
    // leave C_OK standing, so one input that ends does not end the mix. The silent results are the
    // ones that return false, but they can still move the merged value.
    const Case Cases[] = {
        {C_PAUSED, C_OK, C_OK, true},
        {C_NEAR_END, C_OK, C_NEAR_END, true},
        {C_ERROR, C_PAUSED, C_ERROR, true},
        {C_PAUSED, C_FINISHED, C_FINISHED, true},
        {C_OK, C_FINISHED, C_OK, true},
        {C_ERROR, C_SILENCE, C_OK, false},
        {C_FINISHED, C_END_OF_STREAM, C_END_OF_STREAM, true},
        {C_OK, C_END_OF_STREAM, C_OK, true},
        {C_OK, C_NEAR_END, C_NEAR_END, true},
        {C_PAUSED, C_STARVING, C_STARVING, true},
        {C_OK, C_STARVING, C_OK, true},
        {C_PAUSED, C_SILENT_END, C_END_OF_STREAM, false},
        {C_NEAR_END, C_SILENT_END, C_NEAR_END, false},
        {C_OK, C_SILENT_NEAR_END, C_NEAR_END, false},
        {C_NEAR_END, C_ERROR, C_ERROR, true},
    };
    for (const Case& C : Cases)
    {
        // The function reads and updates this value in place, so each row starts from a fresh
        // copy.
        s32 lMerged = C.lStart;
        EXPECT_EQ(SND_fn_bMergeMixResult(C.lResult, &lMerged), C.bUsed) << C.lStart << " " << C.lResult;
        EXPECT_EQ(lMerged, C.lMerged) << C.lStart << " " << C.lResult;
    }
}
} // namespace
