/*
 * Builds a three-track 3D tool over an in-memory bank and checks it at both ends: the samples each
 * channel renders, and the state of the stages behind them. A channel's data runs through its own
 * source chain (decoder, resampler, gain, fade) and then its own track fade, which is the
 * channel's output; nothing is mixed. Tests call Create first, then drive the tool directly and
 * read single stages through ppChains and ppTrackFades. Text collected in Debug shows which
 * reports a call made, and an empty text shows that it made none.
 */
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/sources/snd_decoders.h"
#include "sound/zuna/sources/snd_gain.h"
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/sources/snd_mtt_source.h"
#include "sound/zuna/sources/snd_multitrack_tool.h"
#include "sound/zuna/sources/snd_resampler.h"
#include "sound/zuna/sources/tests/support/multitrack_bank.h"

#include <string>
#include <vector>

namespace
{
constexpr WaveFormat Mono44k = {SND_C_ulFormatPcm, 16, 1, 44100};
constexpr WaveFormat Stereo44k = {SND_C_ulFormatPcm, 16, 2, 44100};

// Three spatialised tracks of the values 1000, 2000 and 3000, of which the
// third is heard in stereo.
class MultiTrack3D : public SoundTest
{
protected:
    // The tool goes before the bank, because its chains read the bank's data, and the base fixture
    // is torn down last.
    void TearDown() override
    {
        delete pTool;
        pTool = nullptr;
        Bank = {};
        SoundTest::TearDown();
    }

    // Records may be shorter than the track list: the rest is filled with flat records. The last
    // track always gets the stereo format, so with two tracks it is channel 1 that is stereo.
    s32 Create(std::vector<TrackSpec> Tracks = ThreeTracks(), std::vector<SND_tdstPlayRecord> Records = {})
    {
        EXPECT_TRUE(Bank.Make(Tracks));
        Ref = {&Bank.Resource};
        std::vector<WaveFormat> Formats(Tracks.size(), Mono44k);
        Formats.back() = Stereo44k;
        Records.resize(Tracks.size(), FlatRecord());
        TTool* pMade = nullptr;
        const s32 lResult = TMultiTrack3DTool::lCreate(&pMade, Bank.Resource.stLocation, Formats.data(), &Ref,
                                                       Records.data());
        pTool = static_cast<TMultiTrack3DTool*>(pMade);
        return lResult;
    }

    static std::vector<TrackSpec> ThreeTracks()
    {
        std::vector<TrackSpec> Tracks(3);
        for (u32 i = 0; i < 3; ++i)
        {
            Tracks[i].ul3DMode = 0;
            Tracks[i].wValue = s16(1000 * (i + 1));
        }
        return Tracks;
    }

    // One block of the channel: the result; its sample at frame 5 in *pSample.
    s32 Render(u32 ulChannel, u32 ulFrames = 64, s16* pSample = nullptr, u32* pCount = nullptr)
    {
        // The sample is the first one of frame 5, so the index is scaled by the channel count: 5
        // in a mono block, 10 in a stereo one. A caller that passes pSample must therefore ask for
        // at least six frames; Render(0) with its default of 64 does.
        std::vector<s16> Out;
        u32 ulCount = 0;
        const s32 lResult = RenderBlock(pTool->pGetOutput(s32(ulChannel)), ulFrames,
                                        pTool->pFormats[ulChannel].channels, &Out, &ulCount);
        if (pSample) *pSample = Out[5 * pTool->pFormats[ulChannel].channels];
        if (pCount) *pCount = ulCount;
        return lResult;
    }

    // Reads the linear gain held by the chain's gain stage, not one measured from samples. It
    // expects both sides to be equal, so it suits only tracks without a pan.
    s32 GainOf(u32 ulChannel)
    {
        s32 lLeft, lRight;
        static_cast<SGain*>(pTool->ppChains[ulChannel]->pGainStage)->vGetGains(&lLeft, &lRight);
        EXPECT_EQ(lLeft, lRight);
        return lLeft;
    }

    MultitrackBank Bank;
    ResourceReference Ref = {};
    TMultiTrack3DTool* pTool = nullptr;
};

TEST_F(MultiTrack3D, EveryTrackIsAnOutputOfItsOwn)
{
    ASSERT_EQ(Create(), 0);
    EXPECT_EQ(pTool->ulChannelCount, 3u);
    EXPECT_EQ(pTool->pGetOutput(2), pTool->ppTrackFades[2]);
    EXPECT_EQ(pTool->ppTrackFades[2]->stFormat.channels, 2u);
    // Each track fade must take its input from the chain of the same index, and the distinct
    // values 1000, 2000 and 3000 would show up a swapped pair. The tolerance of 16 allows for the
    // loss in the ADPCM coding.
    for (u32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(pTool->ppTrackFades[i]->pInput, pTool->ppChains[i]->pGetOutput()) << i;
        s16 wSample = 0;
        EXPECT_EQ(Render(i, 64, &wSample), C_OK) << i;
        EXPECT_NEAR(wSample, 1000 * s32(i + 1), 16) << i;
    }
    s32 lLeft, lRight;
    pTool->vGetGains(&lLeft, &lRight, 1);
    EXPECT_EQ(lLeft, GainOf(1));
    EXPECT_FALSE(pTool->bIsFinished());
    // This tool refuses to link to another resource, and the refusal must leave the present
    // outputs in place.
    EXPECT_FALSE(pTool->bLinkNext(Bank.Resource.stLocation, &Ref));
    EXPECT_EQ(pTool->pGetOutput(0), pTool->ppTrackFades[0]);
    EXPECT_EQ(Debug.Text(), "");
}

// Any pitch but 1.0 is reported and replaced by 1.0, both at creation and later. The two places
// use different wording, so each text is compared in full.
TEST_F(MultiTrack3D, PitchStaysOne)
{
    std::vector<SND_tdstPlayRecord> Records(3, FlatRecord());
    Records[1].lPitch = 0x8000;
    ASSERT_EQ(Create(ThreeTracks(), Records), 0);
    const std::string At3D =
        "Pitch factor cannot be different from 1.0 for MultiTrack 3D resources.\nPitch ratio will "
        "be clamp to 1.0)";
    EXPECT_EQ(Debug.Text(), std::string(SND_fn_szGetErrorText(29)) + ": " + At3D + "\n");
    EXPECT_EQ(pTool->pChannelParams[1].lPitch, 0x10000);

    // Both the marks and the collected text are cleared, so that the checks below do not depend on
    // what creation has already reported.
    SND_fn_vClearReportMarks();
    Debug.Clear();
    pTool->vSetParams(FlatRecord(0x10000), 1);
    EXPECT_EQ(Debug.Text(), "");
    pTool->vSetParams(FlatRecord(0x8000), 1);
    EXPECT_EQ(Debug.Text(),
              std::string(SND_fn_szGetErrorText(29)) +
                  ": Pitch factor cannot be different from 1.0 for MultiTrack resources.\nPitch "
                  "ratio will be clamp to 1.0)\n");
    // The resampler keeps its pitch in units of 1/4096: 0x10000 / 16 = 4096 is 1.0, so the refused
    // 0x8000 has not reached it as 2048.
    EXPECT_EQ(static_cast<SResampler*>(pTool->ppChains[1]->pResampler)->lPitch, 4096);
}

TEST_F(MultiTrack3D, VoiceAndTrackVolumesAddWithinMinus96To0Db)
{
    std::vector<TrackSpec> Tracks = ThreeTracks();
    Tracks[0].lVolume = -10 * kDb;
    Tracks[1].lVolume = -4 * kDb;
    Tracks[2].lVolume = -2 * kDb;
    ASSERT_EQ(Create(Tracks), 0);
    EXPECT_EQ(pTool->pTrackVolume[1], -4 * kDb);
    EXPECT_EQ(GainOf(1), SND_fn_lDecibelToLinear(-4 * kDb));
    // The conversion itself must tell 3 dB from full scale; otherwise the last case below would
    // pass even if the tool did not limit the sum.
    ASSERT_NE(SND_fn_lDecibelToLinear(3 * kDb), 0x10000);
    struct Case
    {
        u32 ulChannel;
        s32 lVoice;
        s32 lHeard;
    };
    // Each sum is limited only after the addition: -10 - 90 = -100 becomes -96, -4 - 6 = -10
    // stays, and -2 + 5 = 3 becomes 0.
    const Case Cases[] = {
        {0, -90 * kDb, -96 * kDb},
        {1, -6 * kDb, -10 * kDb},
        {2, 5 * kDb, 0},
    };
    for (const Case& C : Cases)
    {
        pTool->vSetParams(FlatRecord(0x10000, C.lVoice), s32(C.ulChannel));
        // The voice volume is kept as given, even at 5 dB; only the gain made from the sum is
        // limited.
        EXPECT_EQ(pTool->pVoiceVolume[C.ulChannel], C.lVoice) << C.ulChannel;
        EXPECT_EQ(GainOf(C.ulChannel), SND_fn_lDecibelToLinear(C.lHeard)) << C.ulChannel;
    }
}

TEST_F(MultiTrack3D, PositionIsTheEarliestOfTheTracksStillPlaying)
{
    ASSERT_EQ(Create(), 0);
    // -2.0 is the position a finished chain reports, so track 0 is finished rather than moved. The
    // others get a decoded frame count that includes the chain's latency, since the chain takes
    // that off again.
    const float a3_fAt[3] = {-2.0f, 1.5f, 1.4f};
    for (u32 i = 0; i < 3; ++i)
    {
        TImaAdpcm* pDecoder = static_cast<TImaAdpcm*>(pTool->ppChains[i]->pDecoder);
        if (a3_fAt[i] == -2.0f)
            pDecoder->lState = SND_C_lSourceFinished;
        else
            pDecoder->ulFramesDecoded = u32((a3_fAt[i] + pTool->ppChains[i]->fLatency) * 44100.0f);
        EXPECT_NEAR(pTool->ppChains[i]->fGetPosition(), a3_fAt[i], 0.001f) << i;
    }
    // Track 2 at 1.4 wins over track 1 at 1.5. The finished track's -2.0 is lower still but must
    // not count as the earliest.
    EXPECT_EQ(pTool->fGetPosition(), pTool->ppChains[2]->fGetPosition());
    for (u32 i = 1; i < 3; ++i)
        pTool->ppChains[i]->pDecoder->lState = SND_C_lSourceFinished;
    EXPECT_EQ(pTool->fGetPosition(), -2.0f);

    // With no chains at all the answer is -1.0, distinct from the -2.0 of chains that have all
    // finished. The chains are put back afterwards so that the tool still owns them when it is
    // deleted.
    TSourceChain* a3_pChains[3];
    for (u32 i = 0; i < 3; ++i)
    {
        a3_pChains[i] = pTool->ppChains[i];
        pTool->ppChains[i] = nullptr;
    }
    EXPECT_EQ(pTool->fGetPosition(), -1.0f);
    for (u32 i = 0; i < 3; ++i)
        pTool->ppChains[i] = a3_pChains[i];
}

TEST_F(MultiTrack3D, PauseTrackFadesAndTheToolsOwnFadesThatDoNothing)
{
    ASSERT_EQ(Create(), 0);
    pTool->vPause();
    for (SSource* pStage : std::vector<SSource*>{pTool->pStream, pTool->pMtt, pTool->ppChains[1]->pDecoder,
                                                 pTool->ppTrackFades[2]})
        EXPECT_EQ(pStage->lState, SND_C_lSourcePaused);
    // A paused output answers C_PAUSED instead of rendering, so the block's result alone tells the
    // two states apart.
    EXPECT_EQ(Render(0), C_PAUSED);
    pTool->vResume();
    EXPECT_EQ(Render(0), C_OK);

    pTool->vFadeTrackOutput(-96 * kDb, 0, 0, 1, 77);
    s16 wSample = 0;
    Render(1, 64, &wSample);
    EXPECT_EQ(wSample, 0);
    pTool->vFadeTrack(-20 * kDb, 0x10000, 0, 2, 77);
    EXPECT_EQ(pTool->ppChains[2]->pFadeStage->lRamping, 1);
    // Key 76 is not the key of this resource, so the fade is ignored although track 0 exists.
    pTool->vFadeTrack(-20 * kDb, 0x10000, 0, 0, 76);
    EXPECT_EQ(pTool->ppChains[0]->pFadeStage->lRamping, 0);

    // Neither call may touch a track fade: track 1 keeps the -96 dB set above and the others stay
    // at 0.
    pTool->vFade(0x10000, 0, -20 * kDb, nullptr, nullptr);
    pTool->vSetLevel(-20 * kDb);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(pTool->ppTrackFades[i]->lTarget, i == 1 ? -96 * kDb : 0) << i;
}

// The way a looping owner uses the tool: at a channel's end the data starts
// again and the channel is seated on it, the others following at their own
// ends.
TEST_F(MultiTrack3D, ChannelsAreSeatedAgainOnTheRestartedData)
{
    std::vector<TrackSpec> Tracks = ThreeTracks();
    Tracks.pop_back();
    ASSERT_EQ(Create(Tracks), 0);
    EXPECT_TRUE(pTool->bPrepareRestart());
    s32 lResult = C_OK;
    u32 ulFrames = 0, ulCount = 0;
    // The count of the block that ends the stream is included, because the loop's step runs before
    // its condition. The limit of 100 blocks keeps a channel that never ends from hanging the
    // test.
    for (int i = 0; i < 100 && lResult == C_OK; ++i, ulFrames += ulCount)
        lResult = Render(0, 256, nullptr, &ulCount);
    ASSERT_EQ(lResult, C_END_OF_STREAM);
    EXPECT_EQ(ulFrames, 4410u);
    // Channel 1 is left 512 frames into its first pass, so that the restart happens while it is
    // still playing.
    EXPECT_EQ(Render(1, 512), C_OK);

    // The data is restarted first and the channel seated on it second.
    ASSERT_TRUE(pTool->bRestart());
    ASSERT_TRUE(pTool->bReattachChannel(0));
    EXPECT_EQ(pTool->pGetOutput(0), pTool->ppTrackFades[0]);
    s16 wSample = 0;
    EXPECT_EQ(Render(0, 64, &wSample), C_OK);
    EXPECT_NEAR(wSample, 1000, 16);

    // Channel 1 finishes its first pass, then starts its second.
    lResult = C_OK;
    // Counting goes on from the 512 frames already heard. A total of 4410 shows that the restart
    // for channel 0 neither cut nor repeated channel 1's first pass.
    ulFrames = 512;
    for (int i = 0; i < 100 && lResult == C_OK; ++i, ulFrames += ulCount)
        lResult = Render(1, 256, nullptr, &ulCount);
    ASSERT_EQ(lResult, C_END_OF_STREAM);
    EXPECT_EQ(ulFrames, 4410u);
    ASSERT_TRUE(pTool->bReattachChannel(1));
    EXPECT_EQ(Render(1, 64, &wSample), C_OK);
    EXPECT_NEAR(wSample, 2000, 16);
    EXPECT_EQ(Debug.Text(), "");

    // A channel that cannot be seated again releases the whole path.
    pTool->ppChains[1]->bDetachStream(0);
    // Channel 1's failure also takes channel 0's output away, and from then on both restart calls
    // refuse.
    EXPECT_FALSE(pTool->bReattachChannel(1));
    EXPECT_EQ(pTool->pGetOutput(0), nullptr);
    EXPECT_EQ(pTool->fGetPosition(), -1.0f);
    EXPECT_FALSE(pTool->bRestart());
    EXPECT_FALSE(pTool->bPrepareRestart());
}
} // namespace
