/*
 * Checks the tool that mixes a multitrack resource into one output, and the creation function that
 * picks it or the 3D tool. Each track passes through its chain and its track fade at a common
 * rate; the mixer adds them, and one resampler, gain and final fade follow. Tests create the tool
 * over an in-memory bank, then compare rendered samples with sums of the tracks' constant values,
 * or read single stages directly. Because the tool reads the bank's data, a bank may be rebuilt
 * only when no tool is playing from it.
 */
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/sources/snd_gain.h"
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/sources/snd_mixer.h"
#include "sound/zuna/sources/snd_mtt_source.h"
#include "sound/zuna/sources/snd_multitrack_tool.h"
#include "sound/zuna/sources/snd_resampler.h"
#include "sound/zuna/sources/tests/support/multitrack_bank.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr WaveFormat MultiMono44k = {SND_C_ulFormatPcm, 16, 1, 44100};

// Bank holds the resource a tool is created on, and Next a second one to link to, so that both
// exist while the tool changes over.
class MultiTrack : public SoundTest
{
protected:
    // The tool is deleted before the settings and banks it may refer to. The settings are taken
    // down after every test, also those that never set them up.
    void TearDown() override
    {
        delete pTool;
        pTool = nullptr;
        SND_fn_vDesInitSettings();
        Bank = {};
        Next = {};
        SoundTest::TearDown();
    }

    // A tool for the bank's resource through the voice's creation function.
    s32 Create(const std::vector<TrackSpec>& Tracks, const WaveFormat& Format = MultiMono44k,
               const SND_tdstPlayRecord& Record = FlatRecord())
    {
        EXPECT_TRUE(Bank.Make(Tracks));
        Ref = {&Bank.Resource};
        // Every track gets the same output format and play record; differences between tracks come
        // from their TrackSpec alone.
        const std::vector<WaveFormat> Formats(Tracks.size(), Format);
        const std::vector<SND_tdstPlayRecord> Records(Tracks.size(), Record);
        return SND_fn_lCreateTool(&pTool, Bank.Resource.stLocation, Formats.data(), &Ref, Records.data());
    }

    // Gives null when creation chose the 3D tool, which is what lets a test tell the two kinds
    // apart.
    TMultiTrackTool* Tool() { return dynamic_cast<TMultiTrackTool*>(pTool); }

    // Renders the output in blocks until it finishes: the frames, and in
    // *pAt the sample at frame At.
    u32 PlayToTheEnd(u32 ulAt = 0, s16* pAt = nullptr)
    {
        u32 ulFrames = 0;
        std::vector<s16> Out;
        // The limit of 200 blocks, 51200 frames, keeps a tool that never finishes from hanging the
        // test.
        for (int i = 0; i < 200 && !pTool->bIsFinished(); ++i)
        {
            u32 ulCount = 0;
            const s32 lResult =
                RenderBlock(pTool->pGetOutput(0), 256, pTool->stFormat.channels, &Out, &ulCount);
            EXPECT_TRUE(lResult == C_OK || lResult == C_NEAR_END || lResult == C_END_OF_STREAM) << lResult;
            // Turns a frame counted from the start into an index in this block: with full blocks
            // of 256, frame 1600 falls in the seventh, which starts at 1536, at index 64.
            if (pAt && ulAt >= ulFrames && ulAt < ulFrames + ulCount)
                *pAt = Out[(ulAt - ulFrames) * pTool->stFormat.channels];
            ulFrames += ulCount;
        }
        return ulFrames;
    }

    // Each call renders the next 64 frames, so a second call hears later sound, not the same
    // again. Index 40 counts samples, not frames: in a stereo block it is the first sample of
    // frame 20.
    s16 FirstSample()
    {
        std::vector<s16> Out;
        u32 ulCount = 0;
        RenderBlock(pTool->pGetOutput(0), 64, pTool->stFormat.channels, &Out, &ulCount);
        EXPECT_EQ(ulCount, 64u);
        return Out[40];
    }

    MultitrackBank Bank;
    MultitrackBank Next;
    ResourceReference Ref = {};
    TTool* pTool = nullptr;
};

// One spatialised track among plain ones is enough to get the 3D tool, and then every track
// becomes a channel, the plain ones too.
TEST_F(MultiTrack, CreationChoosesTheToolByThe3DTracks)
{
    ASSERT_EQ(Create({{}, {}, {}}), 0);
    ASSERT_NE(Tool(), nullptr);
    EXPECT_EQ(pTool->ulChannelCount, 1u);
    EXPECT_EQ(Tool()->ulTrackCount, 3u);
    EXPECT_EQ(pTool->pGetOutput(0), Tool()->pFinalFade);
    EXPECT_EQ(Tool()->ulResourceKey, 77u);
    // Create overwrites pTool and rebuilds the bank, so the first tool has to go before the second
    // is made.
    delete pTool;
    pTool = nullptr;

    TrackSpec Spatialised;
    Spatialised.ul3DMode = 0;
    ASSERT_EQ(Create({{}, Spatialised, {}}), 0);
    TMultiTrack3DTool* p3D = dynamic_cast<TMultiTrack3DTool*>(pTool);
    ASSERT_NE(p3D, nullptr);
    EXPECT_EQ(pTool->ulChannelCount, 3u);
    EXPECT_EQ(pTool->pGetOutput(2), p3D->ppTrackFades[2]);
}

TEST_F(MultiTrack, TrackCountsOutsideTwoToElevenAreRefused)
{
    // 1 and 12 are the nearest counts outside the range, tried for plain and for 3D tracks because
    // each kind has a tool of its own.
    for (u32 ulTracks : {1u, 12u})
        for (u32 ul3DMode : {SND_C_ulTrackNotSpatialised, 0u})
        {
            TrackSpec Track;
            Track.ul3DMode = ul3DMode;
            // A non-null start value shows that a refused creation writes null itself. TearDown
            // deletes whatever is left here, so the null matters to it as well.
            pTool = reinterpret_cast<TTool*>(1);
            EXPECT_EQ(Create(std::vector<TrackSpec>(ulTracks, Track)), -1) << ulTracks << " " << ul3DMode;
            EXPECT_EQ(pTool, nullptr);
        }
}

// The common rate is the highest rate among the tracks, not the output's. The 22050 Hz track is
// raised to 44100 in its chain, the mix is made there, and only the mix is brought down to 32000.
TEST_F(MultiTrack, TracksAtTwoRatesAreMixedAtTheHighest)
{
    TrackSpec Low, High;
    Low.ulRate = 22050;
    Low.ulFrames = 2210;
    Low.wValue = 1000;
    High.ulFrames = 4420;
    High.wValue = 3000;
    const WaveFormat Out32k = {SND_C_ulFormatPcm, 16, 1, 32000};
    ASSERT_EQ(Create({Low, High}, Out32k), 0);
    TMultiTrackTool* T = Tool();
    EXPECT_EQ(T->ulCommonRate, 44100u);
    EXPECT_EQ(T->ppChains[0]->stInputFormat.sampleRate, 22050u);
    for (u32 i = 0; i < 2; ++i)
    {
        EXPECT_EQ(T->ppChains[i]->stOutputFormat.sampleRate, 44100u) << i;
        EXPECT_EQ(T->ppTrackFades[i]->stFormat.sampleRate, 44100u) << i;
    }
    EXPECT_EQ(T->pMixer->stFormat.sampleRate, 44100u);
    EXPECT_EQ(T->pResampler->stFormat.sampleRate, 32000u);
    EXPECT_EQ(T->pFinalFade->stFormat.sampleRate, 32000u);

    // A tenth of a second at 32000 Hz: both tracks' values, added.
    s16 wMiddle = 0;
    // Both tracks last about the same time, 2210 / 22050 and 4420 / 44100 seconds, which gives
    // some 3207 frames at 32000 Hz. Frame 1600 lies in the middle, clear of either end, where 1000
    // + 3000 = 4000 is heard.
    const u32 ulFrames = PlayToTheEnd(1600, &wMiddle);
    EXPECT_NEAR(ulFrames, 3200u, 40u);
    EXPECT_NEAR(wMiddle, 4000, 64);
    EXPECT_TRUE(pTool->bIsFinished());
    EXPECT_EQ(Debug.Text(), "");
}

TEST_F(MultiTrack, TrackFadesActOnTheirOwnTrackOfTheirOwnResource)
{
    TrackSpec A, B;
    A.wValue = 1000;
    B.wValue = 3000;
    ASSERT_EQ(Create({A, B}), 0);
    TMultiTrackTool* T = Tool();
    struct Case
    {
        s32 lTrack;
        u32 ulKey;
    };
    // One case has another resource's key, one a track just past the last, and one a negative
    // track. None may start a ramp in either set of fades.
    for (const Case& C : {Case{1, 78}, Case{2, 77}, Case{-1, 77}})
    {
        pTool->vFadeTrack(-20 * kDb, 0x10000, 0, C.lTrack, C.ulKey);
        pTool->vFadeTrackOutput(-20 * kDb, 0x10000, 0, C.lTrack, C.ulKey);
        for (u32 i = 0; i < 2; ++i)
        {
            EXPECT_EQ(T->ppChains[i]->pFadeStage->lRamping, 0) << C.lTrack << " " << C.ulKey;
            EXPECT_EQ(T->ppTrackFades[i]->lRamping, 0) << C.lTrack << " " << C.ulKey;
        }
    }
    // The two calls act on different stages: vFadeTrack on the fade inside the chain,
    // vFadeTrackOutput on the track fade after it. Each must leave the other stage alone.
    pTool->vFadeTrack(-20 * kDb, 0x10000, 0, 1, 77);
    EXPECT_EQ(T->ppChains[1]->pFadeStage->lRamping, 1);
    EXPECT_EQ(T->ppChains[1]->pFadeStage->lTarget, -20 * kDb);
    EXPECT_EQ(T->ppTrackFades[1]->lRamping, 0);
    EXPECT_EQ(T->ppChains[0]->pFadeStage->lRamping, 0);

    // Track 1's output silenced at once: only track 0 is heard.
    EXPECT_NEAR(FirstSample(), 4000, 64);
    pTool->vFadeTrackOutput(-96 * kDb, 0, 0, 1, 77);
    EXPECT_EQ(T->ppTrackFades[1]->lTarget, -96 * kDb);
    // The first block after the change is thrown away, and the check reads the one after it, where
    // only track 0's 1000 is left.
    FirstSample();
    EXPECT_NEAR(FirstSample(), 1000, 32);
}

TEST_F(MultiTrack, StoredTrackLevelsAndTrackVolumesReachTheChains)
{
    SND_fn_vInitSettings();
    // The record is laid out by hand: the name with its terminator at the start, the resource key
    // right after the name field. That key must equal the bank's, 77, for the tool to find the
    // list.
    u8 Record[SND_C_ulTrackValueRecordSize] = {};
    std::memcpy(Record, "Music", 6);
    const u32 ulKey = 77;
    std::memcpy(Record + SND_C_ulTrackValueNameSize, &ulKey, 4);
    SND_fn_vSetTrackValueLists(Record, 1);
    // The list will point at this local array, so it is emptied again at the end of the test,
    // before TearDown takes the settings down.
    s32 a1_lStored[1] = {-6 * kDb}; // none for the second track
    SND_tdstValueList* pList = SND_fn_pFindValueList(77);
    ASSERT_NE(pList, nullptr);
    *pList = {a1_lStored, 1};

    TrackSpec Quiet;
    Quiet.lVolume = -12 * kDb;
    ASSERT_EQ(Create({{}, Quiet}), 0);
    TMultiTrackTool* T = Tool();
    // A stored level goes to the chain's fade, while a track's own volume goes to its gain stage.
    // A track beyond the end of the stored list starts at 0 dB.
    EXPECT_EQ(T->ppChains[0]->pFadeStage->lTarget, -6 * kDb);
    EXPECT_EQ(T->ppChains[1]->pFadeStage->lTarget, 0);
    EXPECT_EQ(T->ppTrackFades[0]->lTarget, 0);
    EXPECT_EQ(T->pFresh[0], 0);
    s32 lLeft, lRight;
    static_cast<SGain*>(T->ppChains[1]->pGainStage)->vGetGains(&lLeft, &lRight);
    EXPECT_EQ(lLeft, SND_fn_lDecibelToLinear(-12 * kDb));
    // Track 0's gain is still that of 0 dB, so its stored -6 dB is not applied a second time here.
    static_cast<SGain*>(T->ppChains[0]->pGainStage)->vGetGains(&lLeft, &lRight);
    EXPECT_EQ(lLeft, SND_fn_lDecibelToLinear(0));
    *pList = {nullptr, 0};
}

// Unlike the 3D tool, this one accepts pitches below 1.0 and limits only those above: 0x18000,
// which is 1.5, is kept as 0x10000. The pitch acts once, on the resampler after the mixer.
TEST_F(MultiTrack, PitchAboveOneIsRefusedAndReachesTheMixResampler)
{
    ASSERT_EQ(Create({{}, {}}, MultiMono44k, FlatRecord(0x18000)), 0);
    const std::string Message = "Pitch factor cannot be greater than 1.0 for MultiTrack resources.\nPitch "
                                "ratio will be clamp to 1.0)";
    EXPECT_EQ(Debug.Text(), std::string(SND_fn_szGetErrorText(29)) + ": " + Message + "\n");
    EXPECT_EQ(Tool()->stParams.lPitch, 0x10000);
    SResampler* pResampler = static_cast<SResampler*>(Tool()->pResampler);
    EXPECT_EQ(pResampler->lPitch, 4096);

    Debug.Clear();
    pTool->vSetParams(FlatRecord(0x8000), 0);
    // The resampler's value is the pitch divided by 16, so 0x8000 becomes 2048 and 1.0 becomes
    // 4096. Neither may cause a report, as 1.0 is itself allowed.
    EXPECT_EQ(pResampler->lPitch, 2048);
    pTool->vSetParams(FlatRecord(0x10000), 0);
    EXPECT_EQ(pResampler->lPitch, 4096);
    EXPECT_EQ(Debug.Text(), "");
    SND_fn_vClearReportMarks();
    // The smallest step above 1.0 is already refused. The marks were cleared first, so the report
    // made at creation does not affect this one.
    pTool->vSetParams(FlatRecord(0x10001), 0);
    EXPECT_EQ(pResampler->lPitch, 4096);
    EXPECT_NE(Debug.Text().find(Message), std::string::npos);
}

TEST_F(MultiTrack, PanAndGainsOfTheMix)
{
    const WaveFormat Stereo = {SND_C_ulFormatPcm, 16, 2, 44100};
    SND_tdstPlayRecord Left = FlatRecord();
    // Pan 0 puts everything on the first side: full gain there and none on the other.
    Left.ulPan = 0;
    TrackSpec Quiet;
    Quiet.lVolume = -6 * kDb;
    ASSERT_EQ(Create({{}, Quiet}, Stereo, Left), 0);
    TMultiTrackTool* T = Tool();
    // A mono multitrack takes the caller's pan.
    s32 lFirst, lSecond;
    static_cast<SGain*>(T->pGain)->vGetGains(&lFirst, &lSecond);
    EXPECT_EQ(lFirst, 0x10000);
    EXPECT_EQ(lSecond, 0);

    FirstSample();
    s32 lLeft, lRight;
    pTool->vGetGains(&lLeft, &lRight, 0);
    s32 a2_lTrack[2][2];
    for (u32 i = 0; i < 2; ++i)
        T->ppChains[i]->vGetGains(&a2_lTrack[i][0], &a2_lTrack[i][1]);
    // The mix's gain is the mean of the track gains, here under a left gain of 1.0. With one track
    // at full level and one at -6 dB, about half, the mean is near 0.75, hence the bounds of
    // 0x8000 and 0x10000.
    EXPECT_EQ(lLeft, (a2_lTrack[0][0] + a2_lTrack[1][0]) / 2);
    EXPECT_EQ(lRight, 0);
    EXPECT_LT(lLeft, 0x10000);
    EXPECT_GT(lLeft, 0x8000);

    // A track without a chain: no gains to tell.
    TSourceChain* pChain = T->ppChains[1];
    // A single missing chain makes both gains 0, rather than a mean over the chains that are left.
    // The chain is put back below so that the tool deletes it.
    T->ppChains[1] = nullptr;
    pTool->vGetGains(&lLeft, &lRight, 0);
    EXPECT_EQ(lLeft, 0);
    EXPECT_EQ(lRight, 0);
    T->ppChains[1] = pChain;
}

TEST_F(MultiTrack, PauseReachesEveryStageAndPositionIsTrackZeros)
{
    ASSERT_EQ(Create({{}, {}}), 0);
    TMultiTrackTool* T = Tool();
    FirstSample();
    // The stages are listed in the order the data passes them, so the index in a failure message
    // tells how far along the path the pause got.
    const std::vector<SSource*> Stages = {T->pStream,
                                          T->pMtt,
                                          T->ppChains[0]->pFadeStage,
                                          T->ppChains[1]->pDecoder,
                                          T->ppTrackFades[0],
                                          T->ppTrackFades[1],
                                          T->pMixer,
                                          T->pResampler,
                                          T->pGain,
                                          T->pFinalFade};
    pTool->vPause();
    for (size_t i = 0; i < Stages.size(); ++i)
        EXPECT_EQ(Stages[i]->lState, SND_C_lSourcePaused) << i;
    pTool->vResume();
    for (size_t i = 0; i < Stages.size(); ++i)
        EXPECT_EQ(Stages[i]->lState, SND_C_lSourceRunning) << i;

    // The position comes from track 0's chain alone, where the 3D tool looks for the earliest
    // track. It still does so after vSetPosition.
    EXPECT_EQ(pTool->fGetPosition(), T->ppChains[0]->fGetPosition());
    pTool->vSetPosition(0x8000);
    EXPECT_EQ(pTool->fGetPosition(), T->ppChains[0]->fGetPosition());
    pTool->vFade(0, 0, -10 * kDb, nullptr, nullptr);
    FadeState State;
    pTool->vGetFadeState(&State);
    EXPECT_EQ(State.lTarget, -10 * kDb);
}

TEST_F(MultiTrack, LinksToMultitracksOfOtherTrackCountsWithTheSameOutput)
{
    TrackSpec A, B;
    A.wValue = 1000;
    B.wValue = 2000;
    ASSERT_EQ(Create({A, B}), 0);
    TMultiTrackTool* T = Tool();
    // The output and one chain are remembered because linking must keep them: whoever holds the
    // output goes on using the same pointer.
    SSource* pOutput = pTool->pGetOutput(0);
    TSourceChain* pKept = T->ppChains[1];
    PlayToTheEnd();
    ASSERT_TRUE(pTool->bIsFinished());

    // Three tracks: the two chains stay, the third is new.
    TrackSpec C;
    C.wValue = 500;
    ASSERT_TRUE(Next.Make({A, B, C}, 77, 0x60002));
    ResourceReference NextRef = {&Next.Resource};
    // Data in memory needs nothing opened ahead, so preparing succeeds without leaving a next
    // stream behind.
    EXPECT_TRUE(T->bPrepareNext(Next.Resource.stLocation, &NextRef));
    EXPECT_EQ(T->pNextStream, nullptr);
    ASSERT_TRUE(T->bLinkNext(Next.Resource.stLocation, &NextRef));
    EXPECT_EQ(pTool->pResource, &Next.Resource);
    EXPECT_EQ(T->ulTrackCount, 3u);
    EXPECT_EQ(T->pMtt->ulTrackCount, 3u);
    EXPECT_EQ(T->ppChains[1], pKept);
    EXPECT_NE(T->ppChains[2], nullptr);
    EXPECT_EQ(pTool->pGetOutput(0), pOutput);
    // Linking also clears the finished state, so playing goes on: 1000 + 2000 + 500 = 3500.
    EXPECT_FALSE(pTool->bIsFinished());
    EXPECT_NEAR(FirstSample(), 3500, 64);
    PlayToTheEnd();
    EXPECT_TRUE(pTool->bIsFinished());

    // Back to two tracks: the third track's chain and fade go.
    ASSERT_TRUE(Bank.Make({B, C}));
    // The first bank can be rebuilt by now, since the tool has been playing from Next since the
    // last link.
    NextRef = {&Bank.Resource};
    ASSERT_TRUE(T->bLinkNext(Bank.Resource.stLocation, &NextRef));
    EXPECT_EQ(T->ulTrackCount, 2u);
    EXPECT_EQ(T->ppChains[1], pKept);
    // The remaining chains now carry the new tracks, 2000 + 500 = 2500; the old third track must
    // no longer be heard.
    EXPECT_NEAR(FirstSample(), 2500, 64);
    EXPECT_EQ(Debug.Text(), "");
}

TEST_F(MultiTrack, AFailedLinkLeavesNoOutput)
{
    ASSERT_EQ(Create({{}, {}}), 0);
    TMultiTrackTool* T = Tool();
    // A streamed block needs a file stream, which this program does not hold.
    DataLocation Streamed = Bank.Resource.stLocation;
    Streamed.lStreamed = -1;
    // A failed preparation leaves no next stream, and the current path is not yet affected.
    EXPECT_FALSE(T->bPrepareNext(Streamed, &Ref));
    EXPECT_EQ(T->pNextStream, nullptr);

    DataLocation Nowhere = {};
    // A failed link, by contrast, releases the current path. The tool then has no output and no
    // position, yet does not count as finished, so a caller must look at the link's result.
    EXPECT_FALSE(T->bLinkNext(Nowhere, &Ref));
    EXPECT_EQ(pTool->pGetOutput(0), nullptr);
    EXPECT_EQ(pTool->fGetPosition(), -1.0f);
    EXPECT_FALSE(pTool->bIsFinished());
    // Even a valid resource is refused once the path is gone; such a tool cannot be brought back
    // by linking.
    EXPECT_FALSE(T->bPrepareNext(Bank.Resource.stLocation, &Ref));
    EXPECT_FALSE(T->bLinkNext(Bank.Resource.stLocation, &Ref));
    // Nothing is left for these calls to act on; the test only asks that they return.
    pTool->vFadeTrack(0, 0, 0, 0, 77);
    pTool->vPause();
}
} // namespace
