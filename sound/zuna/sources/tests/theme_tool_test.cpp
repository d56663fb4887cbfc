/*
 * Exercises TThemeTool, which plays one part after another through a sequencer for each output
 * channel. The parts are constant signals, so a sample's value tells which part and track it came
 * from. Rendering drives the changes: near a part's end the next part gets its tool and the
 * transition hook, if set, is posted; at the end each channel's sequencer moves over to the new
 * tool. The posted calls stay in the deferred queue, where the tests inspect them.
 */
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/voices/tests/support/voice_fixture.h"
#include "sound/zuna/sources/snd_mtt_source.h"
#include "sound/zuna/sources/snd_multitrack_tool.h"
#include "sound/zuna/sources/snd_sample_tool.h"
#include "sound/zuna/sources/snd_sequencer.h"
#include "sound/zuna/sources/snd_theme_tool.h"
#include "sound/zuna/sources/tests/support/multitrack_bank.h"
#include "sound/zuna/sources/tests/support/pcm_sample.h"

#include <vector>

namespace
{
// What waits in the voice manager's deferred call queue, oldest first.
std::vector<SND_tdstDeferredCall> Posted()
{
    // Copies the calls without taking them off the queue, so sizes checked later in a test include
    // the earlier calls.
    std::vector<SND_tdstDeferredCall> Calls;
    for (auto* N = SND_g_DeferredCalls.Head(); N; N = N->pNext)
        Calls.push_back(N->Value);
    return Calls;
}

constexpr u32 kThemeRate = 8000;
// A quarter of a second at 8000 Hz, and longer than the 1479 frames of output latency, so a part
// is still playing when the end of the one before it is heard.
constexpr u32 kPartFrames = 2000;
constexpr WaveFormat ThemeMono8k = {SND_C_ulFormatPcm, 16, 1, kThemeRate};
constexpr WaveFormat ThemeMono44k = {SND_C_ulFormatPcm, 16, 1, 44100};

void OnTransition(void*) {}
void OnEnd(void*) {}

u32 GDone = 0;
void OnFadeDone(void* pData)
{
    EXPECT_EQ(pData, &GDone);
    ++GDone;
}

int GCallbackArgument = 0;

// The voice layer is up: the chains read the renderer's output latency.
class ThemeTool : public VoiceLayerTest
{
protected:
    void SetUp() override
    {
        VoiceLayerTest::SetUp();
        // Globals outlive the fixture object, so a count or hook left by an earlier test has to be
        // cleared here.
        GDone = 0;
        SND_fn_vSetThemeTransitionHook(nullptr);
        SND_fn_vSetThemeEndHook(nullptr);
    }
    void TearDown() override
    {
        // The tool goes first because its parts point into Samples and Banks, whose bytes are
        // released next; the voice layer goes down last. After a refused creation the pointer is
        // null and the delete does nothing.
        delete pTool;
        pTool = nullptr;
        for (std::vector<u8>& Data : SampleData)
            Data = {};
        Banks[0] = Banks[1] = {};
        SND_fn_vSetThemeTransitionHook(nullptr);
        SND_fn_vSetThemeEndHook(nullptr);
        VoiceLayerTest::TearDown();
    }

    // Parts A, B, C and D: mono samples whose frames are 1000, 2000, 3000 and
    // 4000.
    void MakeSamples()
    {
        for (u32 i = 0; i < 4; ++i)
        {
            MakePcmSample(&Samples[i], &SampleData[i], kThemeRate,
                          std::vector<s16>(kPartFrames, s16(1000 * (i + 1))), 0, 0x10001 + i);
            Refs[i] = {&Samples[i]};
        }
    }

    s32 CreateOneChannel(const ResourceReference* pNext)
    {
        // This refills the descriptors and references, so a tool from an earlier call must be
        // deleted before the next one, and a test that alters a sample's type has to do so
        // afterwards.
        MakeSamples();
        const SND_tdstPlayRecord Record = FlatRecord();
        TTool* pMade = nullptr;
        const s32 lResult = TThemeTool::lCreate(&pMade, &ThemeMono8k, &Refs[0], pNext, &Record, 1);
        pTool = static_cast<TThemeTool*>(pMade);
        if (pTool) pTool->vSetCallbackArgument(&GCallbackArgument);
        return lResult;
    }

    // Two 3D multitracks of two tracks: A's tracks hold 1000 and 2000, B's
    // 3000 and 4000.
    s32 CreateTwoChannels(bool bWithNext)
    {
        for (u32 b = 0; b < 2; ++b)
        {
            std::vector<TrackSpec> Tracks(2);
            for (u32 t = 0; t < 2; ++t)
            {
                // Replaces the default SND_C_ulTrackNotSpatialised, so that the part is played by
                // a TMultiTrack3DTool, with one output for each track.
                Tracks[t].ul3DMode = 0;
                // Bank 1, track 0 gets 1000 * (2 * 1 + 0 + 1) = 3000, so no two tracks share a
                // value.
                Tracks[t].wValue = s16(1000 * (2 * b + t + 1));
            }
            EXPECT_TRUE(Banks[b].Make(Tracks, 77 + b, 0x60001 + b));
            BankRefs[b] = {&Banks[b].Resource};
        }
        const SND_tdstPlayRecord Records[2] = {FlatRecord(), FlatRecord()};
        const WaveFormat Formats[2] = {ThemeMono44k, ThemeMono44k};
        TTool* pMade = nullptr;
        const s32 lResult = TThemeTool::lCreate(&pMade, Formats, &BankRefs[0],
                                                bWithNext ? &BankRefs[1] : nullptr, Records, 2);
        pTool = static_cast<TThemeTool*>(pMade);
        if (pTool) pTool->vSetCallbackArgument(&GCallbackArgument);
        return lResult;
    }

    // A block of the channel (mono): the frames it brought.
    std::vector<s16> Render(u32 ulChannel, u32 ulFrames)
    {
        std::vector<s16> Out;
        u32 ulCount = 0;
        RenderBlock(pTool->pGetOutput(s32(ulChannel)), ulFrames, 1, &Out, &ulCount);
        // Cut to the delivered count, so an empty vector means that the block brought no frames.
        Out.resize(ulCount);
        return Out;
    }

    // Blocks of the channel until the frames came, or one brought none.
    std::vector<s16> Play(u32 ulFrames, u32 ulBlock = 300, u32 ulChannel = 0)
    {
        std::vector<s16> Heard;
        // The last block is shortened to meet the total: 2500 frames in blocks of 300 take eight
        // full blocks and one of 100. A channel that falls silent gives a shorter result, which is
        // how the tests see an end. The cap of 1000 blocks bounds the loop.
        for (int i = 0; i < 1000 && Heard.size() < ulFrames; ++i)
        {
            const std::vector<s16> Out =
                Render(ulChannel, std::min<u32>(ulBlock, ulFrames - u32(Heard.size())));
            if (Out.empty()) break;
            Heard.insert(Heard.end(), Out.begin(), Out.end());
        }
        return Heard;
    }

    SND_tdstSampleResource Samples[4] = {};
    std::vector<u8> SampleData[4];
    ResourceReference Refs[4] = {};
    MultitrackBank Banks[2];
    ResourceReference BankRefs[2] = {};
    TThemeTool* pTool = nullptr;
};

std::vector<s16> Constant(s16 wValue, u32 ulFrames)
{
    return std::vector<s16>(ulFrames, wValue);
}

TEST_F(ThemeTool, WithoutATransitionCallbackTheThemeEndsWithItsFirstPart)
{
    // The next part is known from the start, yet with no transition hook set it is dropped when
    // the first part ends.
    ASSERT_EQ(CreateOneChannel(&Refs[1]), 0);
    EXPECT_EQ(pTool->pCurrentPart, &Samples[0]);
    EXPECT_EQ(pTool->pNextPart, &Samples[1]);
    EXPECT_EQ(pTool->pGetOutput(0), pTool->ppSequencers[0]);

    // The channel brings nothing more once the part has ended.
    EXPECT_EQ(Play(4000), Constant(1000, kPartFrames));
    EXPECT_EQ(pTool->pCurrentPart, nullptr);
    EXPECT_EQ(pTool->pNextPart, nullptr);
    EXPECT_EQ(pTool->pPreviousPart, &Samples[0]);
    EXPECT_EQ(pTool->pResource, nullptr);
    // The last channel to fall silent lets the part's tool go.
    EXPECT_EQ(pTool->pCurrentTool, nullptr);
    EXPECT_EQ(pTool->lTransitionRequested, 0);
    EXPECT_EQ(Posted().size(), 0u);
    // The end is heard one latency (1479 frames) later; then the channel
    // finishes.
    EXPECT_FALSE(pTool->bIsFinished());
    // Three blocks of 500 ask for 1500 frames, which covers the latency even without counting the
    // empty block that ended Play.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Render(0, 500).empty()) << i;
    EXPECT_TRUE(pTool->bIsFinished());
    EXPECT_EQ(pTool->fGetPosition(), 0.0f);
}

TEST_F(ThemeTool, ASecondNextPartReplacesTheFirstUntilTheEndIsNear)
{
    ASSERT_EQ(CreateOneChannel(&Refs[1]), 0);
    EXPECT_TRUE(pTool->bSetNextPart(&Refs[2]));
    EXPECT_EQ(pTool->pNextPart, &Samples[2]);
    EXPECT_EQ(pTool->pQueuedPart, nullptr);
    EXPECT_EQ(pTool->pNextTool, nullptr);

    SND_fn_vSetThemeTransitionHook(OnTransition);
    // Called directly instead of rendering up to the near end; it makes the next part's tool and
    // posts the hook.
    TThemeTool::vOnNearEnd(&pTool->pCallbackData[0]);
    ASSERT_NE(pTool->pNextTool, nullptr);
    EXPECT_EQ(pTool->pNextTool->pResource, &Samples[2]);
    ASSERT_EQ(Posted().size(), 1u);
    EXPECT_EQ(Posted()[0].pfnCall, &OnTransition);
    EXPECT_EQ(Posted()[0].pArgument, &GCallbackArgument);
    // Posted once for the part.
    TThemeTool::vOnNearEnd(&pTool->pCallbackData[0]);
    EXPECT_EQ(Posted().size(), 1u);

    // The next part now has its tool and is no longer replaced, so a further part goes into the
    // queue slot.
    EXPECT_TRUE(pTool->bSetNextPart(&Refs[3]));
    EXPECT_EQ(pTool->pNextPart, &Samples[2]);
    EXPECT_EQ(pTool->pQueuedPart, &Samples[3]);
}

TEST_F(ThemeTool, APartQueuedBehindTheNextFollowsItAcrossAToolSwitch)
{
    // With the hook set, the near end requests the transition, so B follows A instead of being
    // dropped.
    SND_fn_vSetThemeTransitionHook(OnTransition);
    ASSERT_EQ(CreateOneChannel(&Refs[1]), 0);
    // Near A's end B gets its tool; C, handed then, waits behind B.
    TThemeTool::vOnNearEnd(&pTool->pCallbackData[0]);
    ASSERT_NE(pTool->pNextTool, nullptr);
    EXPECT_TRUE(pTool->bSetNextPart(&Refs[2]));
    EXPECT_EQ(pTool->pQueuedPart, &Samples[2]);

    // At A's end B's tool takes over and C becomes the next part.
    std::vector<s16> Expected = Constant(1000, kPartFrames);
    const std::vector<s16> B = Constant(2000, 500);
    Expected.insert(Expected.end(), B.begin(), B.end());
    EXPECT_EQ(Play(kPartFrames + 500), Expected);
    EXPECT_EQ(pTool->pCurrentPart, &Samples[1]);
    EXPECT_EQ(pTool->pNextPart, &Samples[2]);
    EXPECT_EQ(pTool->pQueuedPart, nullptr);

    // C plays after B once its transition is requested.
    std::vector<s16> Rest = Constant(2000, kPartFrames - 500);
    const std::vector<s16> C = Constant(3000, 500);
    Rest.insert(Rest.end(), C.begin(), C.end());
    // 500 frames of B were heard above, so 2000 more take its last 1500 and the first 500 of C.
    EXPECT_EQ(Play(kPartFrames), Rest);
    EXPECT_EQ(pTool->pCurrentPart, &Samples[2]);
    EXPECT_EQ(pTool->pPreviousPart, &Samples[1]);
}

TEST_F(ThemeTool, OneChannelSwitchesToolsAtThePartEnd)
{
    SND_fn_vSetThemeTransitionHook(OnTransition);
    SND_fn_vSetThemeEndHook(OnEnd);
    ASSERT_EQ(CreateOneChannel(&Refs[1]), 0);
    TTool* pFirst = pTool->pCurrentTool;

    std::vector<s16> Expected = Constant(1000, kPartFrames);
    const std::vector<s16> Next = Constant(2000, 1000);
    Expected.insert(Expected.end(), Next.begin(), Next.end());
    // Stopping at 3000 leaves the second part 1000 frames in, short of the latency, so the first
    // part's end has not been heard yet and the transition is the one call posted.
    EXPECT_EQ(Play(3000), Expected);
    EXPECT_NE(pTool->pCurrentTool, pFirst);
    ASSERT_NE(pTool->pCurrentTool, nullptr);
    EXPECT_EQ(pTool->pCurrentTool->pResource, &Samples[1]);
    EXPECT_EQ(pTool->pNextTool, nullptr);
    EXPECT_EQ(pTool->pNextPart, nullptr);
    EXPECT_EQ(pTool->pCurrentPart, &Samples[1]);
    EXPECT_EQ(pTool->pResource, &Samples[1]);
    EXPECT_EQ(pTool->pPreviousPart, &Samples[0]);
    EXPECT_EQ(pTool->lTransitionRequested, 0);
    EXPECT_EQ(pTool->pChannelDone[0], 0);
    ASSERT_EQ(Posted().size(), 1u);
    EXPECT_EQ(Posted()[0].pfnCall, &OnTransition);

    // The first part's end is heard one latency (1479 frames at 8000 Hz)
    // after it was rendered: then the end callback is posted, and the next
    // part's own near end, which came during that time, is announced.
    Play(500);
    ASSERT_EQ(Posted().size(), 3u);
    EXPECT_EQ(Posted()[1].pfnCall, &OnEnd);
    EXPECT_EQ(Posted()[1].pArgument, &GCallbackArgument);
    EXPECT_EQ(Posted()[2].pfnCall, &OnTransition);
    EXPECT_EQ(pTool->lTransitionRequested, 1);
    EXPECT_EQ(pTool->ulEndCounter, 0u);
    EXPECT_GT(pTool->fGetPosition(), 0.0f);
}

TEST_F(ThemeTool, ChannelsSwitchOneByOneAndTheLastHandsTheToolsOver)
{
    SND_fn_vSetThemeTransitionHook(OnTransition);
    ASSERT_EQ(CreateTwoChannels(true), 0);
    TTool* pFirst = pTool->pCurrentTool;
    EXPECT_EQ(pTool->ppSequencers[1]->pInput, pFirst->pGetOutput(1));

    // Channel 0 plays its part to the end and on into the next.
    std::vector<s16> Heard = Play(4410 + 256, 256, 0);
    ASSERT_EQ(Heard.size(), 4410u + 256);
    // IMA-ADPCM is lossy, so samples are compared within 16, far less than the 1000 or more
    // between any two tracks.
    for (u32 f = 0; f < Heard.size(); ++f)
        ASSERT_NEAR(Heard[f], f < 4410 ? 1000 : 3000, 16) << f;
    EXPECT_EQ(pTool->pCurrentPart, &Banks[1].Resource);
    EXPECT_EQ(pTool->pPreviousPart, &Banks[0].Resource);
    // Channel 1 still reads the first tool, so the tool pointers stay as they are although the
    // part pointers have moved on. The handover waits for the last channel to switch.
    EXPECT_EQ(pTool->pCurrentTool, pFirst);
    ASSERT_NE(pTool->pNextTool, nullptr);
    TTool* pSecond = pTool->pNextTool;
    EXPECT_EQ(pTool->ppSequencers[0]->pInput, pSecond->pGetOutput(0));
    EXPECT_EQ(pTool->pChannelDone[0], 1);

    Heard = Play(4410 + 256, 256, 1);
    ASSERT_EQ(Heard.size(), 4410u + 256);
    for (u32 f = 0; f < Heard.size(); ++f)
        ASSERT_NEAR(Heard[f], f < 4410 ? 2000 : 4000, 16) << f;
    EXPECT_EQ(pTool->pCurrentTool, pSecond);
    EXPECT_EQ(pTool->pNextTool, nullptr);
    EXPECT_EQ(pTool->pNextPart, nullptr);
    EXPECT_EQ(pTool->ppSequencers[1]->pInput, pSecond->pGetOutput(1));
    EXPECT_EQ(pTool->pChannelDone[0], 0);
    EXPECT_EQ(pTool->pChannelDone[1], 0);
    // One post for two channels: the transition is announced once for the part, not once for each
    // channel that nears its end.
    EXPECT_EQ(Posted().size(), 1u);
    EXPECT_EQ(Debug.Text(), "");
}

TEST_F(ThemeTool, AFadeEndsEveryChannelAndCallsBackOncePerChannel)
{
    ASSERT_EQ(CreateTwoChannels(true), 0);
    // Three blocks of 1024 are 3072 frames, enough to carry both channels past the end of the
    // fade.
    pTool->vFade(0x1000, 0, -96 * 65536, OnFadeDone, &GDone); // 1/16 s: 2757 frames
    EXPECT_EQ(pTool->lFading, 1);
    for (int i = 0; i < 3; ++i)
    {
        Render(0, 1024);
        Render(1, 1024);
    }
    EXPECT_EQ(GDone, 2u);
    EXPECT_EQ(pTool->lFading, 0);
    EXPECT_EQ(pTool->pCurrentTool, nullptr);
    EXPECT_EQ(pTool->pNextTool, nullptr);
    EXPECT_EQ(pTool->pCurrentPart, nullptr);
    for (u32 i = 0; i < 2; ++i)
        EXPECT_EQ(pTool->ppSequencers[i]->pInput, nullptr) << i;
    Render(0, 1024);
    Render(1, 1024);
    EXPECT_EQ(GDone, 2u);
    s32 lLeft = -1, lRight = -1;
    // Both gains start at -1, so the zeros show that they are written even when no part is
    // playing.
    pTool->vGetGains(&lLeft, &lRight, 0);
    EXPECT_EQ(lLeft, 0);
    EXPECT_EQ(lRight, 0);
}

TEST_F(ThemeTool, PositionIsTheFurthestHeardAndNeverBelowZero)
{
    ASSERT_EQ(CreateTwoChannels(false), 0);
    EXPECT_EQ(pTool->fGetPosition(), 0.0f);
    for (u32 i = 0; i < 2; ++i)
        pTool->ppSequencers[i]->lState = SND_C_lSourceFinished;
    // A finished sequencer answers -2.0, which is a marker and not a time; the tool reports 0 in
    // its place.
    EXPECT_EQ(pTool->ppSequencers[0]->fGetPlayPosition(), -2.0f);
    EXPECT_EQ(pTool->fGetPosition(), 0.0f);
    pTool->ppSequencers[1]->lState = SND_C_lSourceRunning;
    // 22050 frames at 44100 Hz are 0.5 s, and the finished channel 0 does not pull the result
    // down.
    pTool->ppSequencers[1]->lPosition = 22050;
    EXPECT_EQ(pTool->fGetPosition(), 0.5f);
}

TEST_F(ThemeTool, ANextPartWithNothingPlayingStartsAtOnce)
{
    ASSERT_EQ(CreateOneChannel(nullptr), 0);
    EXPECT_EQ(pTool->pNextPart, nullptr);
    // Asks for 100 frames more than the part has, so that Play runs into the empty block after its
    // end.
    Play(kPartFrames + 100);
    ASSERT_EQ(pTool->pCurrentPart, nullptr);
    EXPECT_TRUE(pTool->bSetNextPart(&Refs[2]));
    EXPECT_EQ(pTool->pCurrentPart, &Samples[2]);
    EXPECT_EQ(pTool->pResource, &Samples[2]);
    ASSERT_NE(pTool->pCurrentTool, nullptr);
    EXPECT_EQ(pTool->ppSequencers[0]->pInput, pTool->pCurrentTool->pGetOutput(0));
    EXPECT_EQ(Play(100), Constant(3000, 100));

    // A part that cannot start leaves the channels as they were.
    delete pTool;
    pTool = nullptr;
    ASSERT_EQ(CreateOneChannel(nullptr), 0);
    Play(kPartFrames + 100);
    ResourceReference Theme = {&Samples[3]};
    // Set after creation, because MakeSamples resets the type. A theme is refused as a part of a
    // theme.
    Samples[3].lType = SND_C_lTypeTheme;
    EXPECT_FALSE(pTool->bSetNextPart(&Theme));
    EXPECT_EQ(pTool->pCurrentPart, nullptr);
    EXPECT_EQ(pTool->ppSequencers[0]->pInput, nullptr);
}

TEST_F(ThemeTool, ParamsPauseAndTrackFadesReachThePartsTools)
{
    ASSERT_EQ(CreateTwoChannels(true), 0);
    // Gives the next part its tool at once, so the commands below can be checked on both tools
    // while the first part plays.
    TThemeTool::vOnNearEnd(&pTool->pCallbackData[0]);
    TMultiTrack3DTool* pCurrent = static_cast<TMultiTrack3DTool*>(pTool->pCurrentTool);
    TMultiTrack3DTool* pNext = static_cast<TMultiTrack3DTool*>(pTool->pNextTool);
    ASSERT_NE(pNext, nullptr);

    pTool->vSetParams(FlatRecord(0x10000, -6 * 65536), 1);
    EXPECT_EQ(pTool->pPlayRecords[1].lVolume, -6 * 65536);
    EXPECT_EQ(pCurrent->pVoiceVolume[1], 0); // only channel 0's record reaches the part
    pTool->vSetParams(FlatRecord(0x10000, -3 * 65536), 0);
    EXPECT_EQ(pCurrent->pVoiceVolume[0], -3 * 65536);

    // The last argument matches the key a bank was made with: 77 is the playing part, 78 the next
    // one, whose tool takes the fade before it is heard.
    pTool->vFadeTrackOutput(-96 * 65536, 0, 0, 1, 77);
    EXPECT_EQ(pCurrent->ppTrackFades[1]->lTarget, -96 * 65536);
    pTool->vFadeTrackOutput(-96 * 65536, 0, 0, 1, 78);
    EXPECT_EQ(pNext->ppTrackFades[1]->lTarget, -96 * 65536);

    pTool->vPause();
    EXPECT_EQ(pTool->ppSequencers[1]->lState, SND_C_lSourcePaused);
    EXPECT_EQ(pCurrent->pMtt->lState, SND_C_lSourcePaused);
    EXPECT_TRUE(Render(1, 64).empty());
    pTool->vResume();
    EXPECT_EQ(Render(1, 64).size(), 64u);
    // The two pairs start from different values, so calls that wrote nothing would not compare
    // equal.
    s32 lLeft = 0, lRight = 0, lPartLeft = -1, lPartRight = -1;
    pTool->vGetGains(&lLeft, &lRight, 1);
    pCurrent->vGetGains(&lPartLeft, &lPartRight, 1);
    EXPECT_EQ(lLeft, lPartLeft);
    EXPECT_EQ(lRight, lPartRight);
}

TEST_F(ThemeTool, CreationRefusals)
{
    MakeSamples();
    const SND_tdstPlayRecord Record = FlatRecord();
    TTool* pMade = nullptr;
    ResourceReference None = {nullptr};
    // Each refusal has one cause: no resource behind the reference, no channels, 8-bit samples,
    // and a theme as its own part. The last spoils Samples[0], so it has to come after the others.
    EXPECT_EQ(TThemeTool::lCreate(&pMade, &ThemeMono8k, &None, nullptr, &Record, 1), -1);
    EXPECT_EQ(TThemeTool::lCreate(&pMade, &ThemeMono8k, &Refs[0], nullptr, &Record, 0), -1);
    const WaveFormat Eight = {SND_C_ulFormatPcm, 8, 1, kThemeRate};
    EXPECT_EQ(TThemeTool::lCreate(&pMade, &Eight, &Refs[0], nullptr, &Record, 1), -1);
    Samples[0].lType = SND_C_lTypeTheme;
    EXPECT_EQ(TThemeTool::lCreate(&pMade, &ThemeMono8k, &Refs[0], nullptr, &Record, 1), -1);
    EXPECT_EQ(pMade, nullptr);
}
} // namespace
