#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/sources/snd_mtt_source.h"
#include "sound/zuna/sources/snd_multitrack_tool.h"
#include "sound/zuna/sources/snd_resampler.h"
#include "sound/zuna/sources/snd_sample_tool.h"
#include "sound/zuna/sources/snd_sequencer.h"
#include "sound/zuna/sources/snd_stream_tool.h"
#include "sound/zuna/sources/tests/support/multitrack_bank.h"
#include "sound/zuna/sources/tests/support/pcm_sample.h"

#include <string>
#include <vector>

namespace
{
constexpr u32 kRate = 8000;
constexpr WaveFormat Mono8k = {SND_C_ulFormatPcm, 16, 1, kRate};
constexpr WaveFormat StreamMono44k = {SND_C_ulFormatPcm, 16, 1, 44100};

std::string Reported(const std::string& Detail)
{
    return std::string(SND_fn_szGetErrorText(29)) + ": " + Detail + "\n";
}

// A looping mono PCM sample at 8000 Hz whose every frame holds its own index,
// so that what is heard tells where it comes from.
class StreamTool : public SoundTest
{
protected:
    void TearDown() override
    {
        delete pTool;
        pTool = nullptr;
        Data = {};
        SoundTest::TearDown();
    }

    s32 Create(u32 ulIntroFrames, u32 ulLoopFrames, s32 lPitch = 0x10000)
    {
        std::vector<s16> Frames(ulIntroFrames + ulLoopFrames);
        for (u32 i = 0; i < Frames.size(); ++i)
            Frames[i] = s16(i);
        MakePcmSample(&Sample, &Data, kRate, Frames, ulIntroFrames);
        Ref = {&Sample};
        const SND_tdstPlayRecord Play = FlatRecord(lPitch);
        TTool* pMade = nullptr;
        const s32 lResult = TStreamTool::lCreate(&pMade, &Mono8k, &Ref, &Play);
        pTool = static_cast<TStreamTool*>(pMade);
        return lResult;
    }

    TSampleTool* Inner() const { return static_cast<TSampleTool*>(pTool->pInner); }

    // Renders blocks of the size until Frames frames came; the frames heard.
    std::vector<s16> Play(u32 ulFrames, u32 ulBlock = 700)
    {
        std::vector<s16> Heard;
        while (Heard.size() < ulFrames)
        {
            std::vector<s16> Out;
            u32 ulCount = 0;
            RenderBlock(pTool->pGetOutput(0), std::min<u32>(ulBlock, ulFrames - u32(Heard.size())), 1, &Out,
                        &ulCount);
            if (ulCount == 0) break;
            Heard.insert(Heard.end(), Out.begin(), Out.begin() + ulCount);
        }
        return Heard;
    }

    std::vector<u8> Data;
    SND_tdstSampleResource Sample = {};
    ResourceReference Ref = {};
    TStreamTool* pTool = nullptr;
};

// Frames First, First + 1, ... up to (not including) End.
std::vector<s16> Frames(u32 ulFirst, u32 ulEnd)
{
    std::vector<s16> Out;
    for (u32 i = ulFirst; i < ulEnd; ++i)
        Out.push_back(s16(i));
    return Out;
}

TEST_F(StreamTool, IntroOnceThenTheLoopPartWithoutAGap)
{
    ASSERT_EQ(Create(12000, 8000), 0); // loop start at 1.5 s
    EXPECT_EQ(pTool->ulChannelCount, 1u);
    EXPECT_FLOAT_EQ(pTool->fLoopStart, 1.5f);
    EXPECT_EQ(pTool->stIntroLocation.ulByteLength, 24000u);
    EXPECT_EQ(pTool->stIntroLocation.ulFrameLength, 12000u);
    EXPECT_EQ(pTool->stLoopLocation.ulMemoryAddress, Sample.stLocation.ulMemoryAddress + 24000);
    EXPECT_EQ(pTool->stLoopLocation.ulByteLength, 16000u);
    EXPECT_EQ(pTool->stLoopLocation.ulFrameLength, 8000u);
    EXPECT_EQ(Inner()->stDataLocation.ulByteLength, 24000u);
    EXPECT_EQ(pTool->pGetOutput(0), pTool->pSequencer);
    EXPECT_EQ(pTool->pSequencer->lNoLatency, 1);

    // Intro positions are the inner tool's.
    EXPECT_EQ(Play(6000), Frames(0, 6000));
    EXPECT_EQ(pTool->lInLoop, 0);
    EXPECT_EQ(pTool->fGetPosition(), Inner()->fGetPosition());

    std::vector<s16> Expected = Frames(6000, 20000);
    for (int Pass = 0; Pass < 2; ++Pass)
    {
        const std::vector<s16> Loop = Frames(12000, 20000);
        Expected.insert(Expected.end(), Loop.begin(), Loop.end());
    }
    EXPECT_EQ(Play(u32(Expected.size())), Expected);
    EXPECT_EQ(pTool->lInLoop, 1);
    EXPECT_FALSE(pTool->bIsFinished());
    // The last block ended on the loop end: the loop part is already relinked.
    EXPECT_EQ(pTool->lNextPrepared, 0);
    EXPECT_EQ(Inner()->stDataLocation.ulMemoryAddress, pTool->stLoopLocation.ulMemoryAddress);

    Play(4000);
    const float fInner = Inner()->fGetPosition();
    ASSERT_GT(fInner, 0.0f);
    EXPECT_FLOAT_EQ(pTool->fGetPosition(), fInner + 1.5f);
    EXPECT_EQ(Debug.Text(), "");
}

TEST_F(StreamTool, PositionsInTheLoopPartAreSeekedWithinIt)
{
    ASSERT_EQ(Create(12000, 8000), 0);
    pTool->vSetPosition(0x8000); // 0.5 s of the intro
    EXPECT_EQ(Play(10), Frames(4000, 4010));
    Play(16000 - 4010);
    ASSERT_EQ(pTool->lInLoop, 1);
    pTool->vSetPosition(0x20000); // 2.0 s: 0.5 s into the loop part
    EXPECT_EQ(Play(10), Frames(16000, 16010));
}

TEST_F(StreamTool, WithoutAnIntroTheLoopPartPlaysFromTheStart)
{
    ASSERT_EQ(Create(0, 8000), 0);
    EXPECT_EQ(pTool->fLoopStart, 0.0f);
    EXPECT_EQ(Inner()->stDataLocation.ulByteLength, 16000u);
    EXPECT_EQ(Inner()->stDataLocation.ulMemoryAddress, Sample.stLocation.ulMemoryAddress);
    std::vector<s16> Expected = Frames(0, 8000);
    const std::vector<s16> Start = Frames(0, 3000);
    Expected.insert(Expected.end(), Start.begin(), Start.end());
    EXPECT_EQ(Play(11000), Expected);
    EXPECT_EQ(pTool->lInLoop, 1);
    EXPECT_EQ(pTool->fGetPosition(), Inner()->fGetPosition());
}

TEST_F(StreamTool, StreamedResourcesPlayAtMostAtTheirOwnPitch)
{
    ASSERT_EQ(Create(12000, 8000), 0);
    const s32 lPitch12 = 0x13333; // 1.2
    auto PitchAtTheResampler = [&] { return static_cast<SResampler*>(Inner()->pChain->pResampler)->lPitch; };

    pTool->vSetParams(FlatRecord(lPitch12), 0);
    EXPECT_EQ(pTool->stPlayRecord.lPitch, lPitch12);
    EXPECT_EQ(PitchAtTheResampler(), (lPitch12 >> 4));
    EXPECT_EQ(Debug.Text(), "");

    // Streaming is judged by the descriptor; the data stays in memory here.
    Sample.stLocation.lStreamed = -1;
    pTool->vSetParams(FlatRecord(lPitch12), 0);
    EXPECT_EQ(pTool->stPlayRecord.lPitch, 0x10000);
    EXPECT_EQ(PitchAtTheResampler(), 4096);
    EXPECT_EQ(Debug.Text(),
              Reported("Pitch factor cannot be greater than 1.0 for streamed resources 0x10001.\n"
                       "Pitch ratio will be clamp to 1.0)"));
    Sample.stLocation.lStreamed = 0;
}

// The inner tool releases its chain when it cannot move to the loop part:
// nothing is left to hear, and the tool finishes.
TEST_F(StreamTool, ARefusedLinkAtTheLoopPointFinishesTheTool)
{
    ASSERT_EQ(Create(1000, 1000), 0);
    pTool->stLoopLocation.ulMemoryAddress = 0;
    EXPECT_EQ(Play(1500), Frames(0, 1000));
    EXPECT_EQ(pTool->lSequencerInput, -1);
    EXPECT_EQ(Inner()->pGetOutput(0), nullptr);
    EXPECT_TRUE(pTool->bIsFinished());
    EXPECT_EQ(pTool->fGetPosition(), -1.0f);
    u32 ulCount = 0;
    std::vector<s16> Out;
    EXPECT_EQ(RenderBlock(pTool->pGetOutput(0), 100, 1, &Out, &ulCount), C_FINISHED);
}

TEST_F(StreamTool, CreationRefusals)
{
    TTool* pMade = nullptr;
    ResourceReference None = {nullptr};
    const SND_tdstPlayRecord Play = FlatRecord();
    EXPECT_EQ(TStreamTool::lCreate(&pMade, &Mono8k, &None, &Play), -1);
    // Data in memory at a null address.
    ASSERT_EQ(Create(100, 100), 0);
    delete pTool;
    pTool = nullptr;
    Sample.stLocation.ulMemoryAddress = 0;
    EXPECT_EQ(TStreamTool::lCreate(&pMade, &Mono8k, &Ref, &Play), -1);
    // A loop start past the data.
    ASSERT_EQ(Create(100, 100), 0);
    delete pTool;
    pTool = nullptr;
    Sample.ulLoopStartBytes = 402;
    EXPECT_EQ(TStreamTool::lCreate(&pMade, &Mono8k, &Ref, &Play), -1);
    EXPECT_EQ(pMade, nullptr);
}

// A multitrack without 3D tracks loops through an inner multitrack tool that
// links to its own data again at every end.
TEST_F(StreamTool, MultitrackLoopsThroughItsMix)
{
    MultitrackBank Bank;
    ASSERT_TRUE(Bank.Make({TrackSpec{}, TrackSpec{44100, 2000}}));
    ResourceReference MtRef = {&Bank.Resource};
    const SND_tdstPlayRecord Play = FlatRecord();
    TTool* pMade = nullptr;
    ASSERT_EQ(TStreamTool::lCreate(&pMade, &StreamMono44k, &MtRef, &Play), 0);
    pTool = static_cast<TStreamTool*>(pMade);
    EXPECT_EQ(pTool->fLoopStart, 0.0f);
    EXPECT_EQ(pTool->stIntroLocation.ulByteLength, 0u);
    EXPECT_EQ(pTool->stLoopLocation.ulByteLength, Bank.Resource.stLocation.ulByteLength);
    TMultiTrackTool* pInner = static_cast<TMultiTrackTool*>(pTool->pInner);
    ASSERT_NE(pInner, nullptr);

    u32 ulHeard = 0;
    s32 lLast = 0;
    while (ulHeard < 3 * 4410 + 100)
    {
        std::vector<s16> Out;
        u32 ulCount = 0;
        lLast = RenderBlock(pTool->pGetOutput(0), 512, 1, &Out, &ulCount);
        ASSERT_GT(ulCount, 0u) << ulHeard;
        // Both tracks mixed at every moment, the loop joins included.
        for (u32 i = 0; i < ulCount; ++i)
            ASSERT_NEAR(Out[i], 3000, 40) << ulHeard + i;
        ulHeard += ulCount;
    }
    EXPECT_NE(lLast, C_FINISHED);
    EXPECT_EQ(pTool->lInLoop, 1);
    EXPECT_EQ(pTool->pInner, pInner);
    EXPECT_FALSE(pTool->bIsFinished());
    pTool->vFadeTrackOutput(-96 * kDb, 0, 0, 1, 77);
    EXPECT_EQ(pInner->ppTrackFades[1]->lTarget, -96 * kDb);
    EXPECT_EQ(Debug.Text(), "");
}

// ---------------------------------------------------------------------------

class StreamMultiTrack3D : public SoundTest
{
protected:
    void TearDown() override
    {
        delete pTool;
        pTool = nullptr;
        Bank = {};
        SoundTest::TearDown();
    }

    s32 Create(u32 ulTracks, bool bTrailing = false, std::vector<SND_tdstPlayRecord> Records = {})
    {
        std::vector<TrackSpec> Tracks(ulTracks);
        for (u32 i = 0; i < ulTracks; ++i)
        {
            Tracks[i].ul3DMode = 0;
            Tracks[i].wValue = s16(1000 * (i + 1));
            Tracks[i].bTrailing = bTrailing;
        }
        EXPECT_TRUE(Bank.Make(Tracks));
        Ref = {&Bank.Resource};
        std::vector<WaveFormat> Formats(ulTracks, StreamMono44k);
        Records.resize(ulTracks, FlatRecord());
        TTool* pMade = nullptr;
        const s32 lResult = TStreamMultiTrack3DTool::lCreate(&pMade, Formats.data(), &Ref, Records.data());
        pTool = static_cast<TStreamMultiTrack3DTool*>(pMade);
        return lResult;
    }

    // One block of the channel: the result; the frames in *pCount and the
    // samples in *pOut.
    s32 Render(u32 ulChannel, u32 ulFrames, u32* pCount = nullptr, std::vector<s16>* pOut = nullptr)
    {
        std::vector<s16> Out;
        u32 ulCount = 0;
        const s32 lResult = RenderBlock(pTool->pGetOutput(s32(ulChannel)), ulFrames, 1, &Out, &ulCount);
        if (pCount) *pCount = ulCount;
        if (pOut) *pOut = Out;
        return lResult;
    }

    // Renders the channel until its loop point has passed and a block of the
    // next pass came; false when the channel stops first.
    bool PlayPastTheLoop(u32 ulChannel)
    {
        for (int i = 0; i < 100 && !pTool->pLooped[ulChannel]; ++i)
        {
            u32 ulCount = 0;
            Render(ulChannel, 256, &ulCount);
            if (ulCount == 0) return false;
        }
        return pTool->pLooped[ulChannel] != 0;
    }

    MultitrackBank Bank;
    ResourceReference Ref = {};
    TStreamMultiTrack3DTool* pTool = nullptr;
};

// The channels are mixed block by block, here in the order 2, 0, 1: each
// one is seated again at its own end, without a gap, pass after pass.
TEST_F(StreamMultiTrack3D, EveryTrackLoopsAtItsOwnEnd)
{
    ASSERT_EQ(Create(3), 0);
    EXPECT_EQ(pTool->ulChannelCount, 3u);
    EXPECT_EQ(pTool->ulTrackCount, 3u);
    for (u32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(pTool->ppSequencers[i]->pInput, pTool->pInner->pGetOutput(s32(i))) << i;
        EXPECT_EQ(pTool->ppSequencers[i]->lNoLatency, 1) << i;
        EXPECT_EQ(pTool->ppSequencers[i]->lLeadIn, 0) << i;
    }

    u32 ulLoops = 0;
    for (u32 ulFrame = 0; ulFrame < 3 * 4410; ulFrame += 256)
    {
        for (u32 i : {2u, 0u, 1u})
        {
            const s32 lLooped = pTool->pLooped[i];
            pTool->pLooped[i] = 0;
            u32 ulCount = 0;
            std::vector<s16> Out;
            ASSERT_EQ(Render(i, 256, &ulCount, &Out), C_OK) << ulFrame << " " << i;
            ASSERT_EQ(ulCount, 256u) << ulFrame << " " << i;
            for (u32 f = 0; f < 256; ++f)
                ASSERT_NEAR(Out[f], 1000 * s32(i + 1), 16) << ulFrame + f << " " << i;
            ulLoops += pTool->pLooped[i];
            pTool->pLooped[i] |= lLooped;
        }
    }
    EXPECT_EQ(ulLoops, 9u); // 52 blocks of 256 frames: three passes of 4410
    EXPECT_EQ(pTool->lRestartPrepared, 0);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(pTool->pNearEnd[i], 0) << i;
    EXPECT_FALSE(pTool->bIsFinished());
    EXPECT_GE(pTool->fGetPosition(), 0.0f);
    EXPECT_EQ(Debug.Text(), "");
}

TEST_F(StreamMultiTrack3D, OnlyTheFirstAnnouncementPreparesTheRestart)
{
    ASSERT_EQ(Create(3), 0);
    auto NearEnd = [&](u32 i) { TStreamMultiTrack3DTool::vOnNearEnd(&pTool->pCallbackData[i]); };
    NearEnd(2);
    EXPECT_EQ(pTool->lRestartPrepared, 1);
    // Taken back here: a later announcement would prepare it again.
    pTool->lRestartPrepared = 0;
    NearEnd(0);
    NearEnd(1);
    EXPECT_EQ(pTool->lRestartPrepared, 0);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(pTool->pNearEnd[i], 1) << i;

    pTool->lRestartPrepared = 1;
    ASSERT_TRUE(PlayPastTheLoop(2));
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(pTool->pNearEnd[i], 0) << i;
    EXPECT_EQ(pTool->lRestartPrepared, 0);
}

// Decoders may read their track's end before they hand out its last frame:
// when every track has read its end before the first loop point, the
// restart still brings the finished stream source back.
TEST_F(StreamMultiTrack3D, LoopsWhenEveryTrackReadItsEndBeforeTheFirstLoopPoint)
{
    ASSERT_EQ(Create(2, true), 0);
    for (u32 i = 0; i < 2; ++i)
    {
        u32 ulCount = 0;
        EXPECT_EQ(Render(i, 4410, &ulCount), C_OK) << i;
        EXPECT_EQ(ulCount, 4410u) << i;
    }
    ASSERT_EQ(pTool->pGetInner()->pMtt->lState, SND_C_lSourceFinished);
    for (u32 i = 0; i < 2; ++i)
    {
        u32 ulCount = 0;
        std::vector<s16> Out;
        EXPECT_EQ(Render(i, 64, &ulCount, &Out), C_OK) << i;
        EXPECT_EQ(ulCount, 64u) << i;
        EXPECT_EQ(pTool->pLooped[i], 1) << i;
        EXPECT_NEAR(Out[5], 1000 * s32(i + 1), 16) << i;
        EXPECT_NEAR(Out[63], 1000 * s32(i + 1), 16) << i;
    }
    EXPECT_EQ(pTool->pGetInner()->pMtt->lState, SND_C_lSourceRunning);
    EXPECT_FALSE(pTool->bIsFinished());
    EXPECT_EQ(Debug.Text(), "");
}

// A channel that cannot be seated again takes the inner tool's outputs with
// it: no sequencer may keep one, and the tool finishes.
TEST_F(StreamMultiTrack3D, AFailedReseatFinishesEveryChannel)
{
    ASSERT_EQ(Create(2), 0);
    pTool->pGetInner()->ppChains[0]->bDetachStream(0);
    TStreamMultiTrack3DTool::vOnLoopPoint(&pTool->pCallbackData[0]);
    EXPECT_EQ(pTool->pInner->pGetOutput(1), nullptr);
    for (u32 i = 0; i < 2; ++i)
    {
        EXPECT_EQ(pTool->ppSequencers[i]->pInput, nullptr) << i;
        EXPECT_EQ(Render(i, 64), C_FINISHED) << i;
    }
    EXPECT_TRUE(pTool->bIsFinished());
}

TEST_F(StreamMultiTrack3D, PitchStaysOneOnStreamedResources)
{
    ASSERT_EQ(Create(2), 0);
    SND_fn_vClearReportMarks();
    Debug.Clear();
    Bank.Resource.stLocation.lStreamed = -1;
    pTool->vSetParams(FlatRecord(0x20000), 1);
    EXPECT_EQ(pTool->pPlayRecords[1].lPitch, 0x10000);
    EXPECT_EQ(pTool->pGetInner()->pChannelParams[1].lPitch, 0x10000);
    // The inner tool's own message has the same code: reported once a run.
    EXPECT_EQ(Debug.Text(), Reported("Pitch factor cannot be different than 1.0 for streamed resources "
                                     "0x60001.\nPitch ratio will be clamp to 1.0)"));
    Bank.Resource.stLocation.lStreamed = 0;

    // Nothing repositions it; the inner tool's position is the tool's.
    const float fBefore = pTool->fGetPosition();
    pTool->vSetPosition(0x20000);
    EXPECT_EQ(pTool->fGetPosition(), fBefore);
    pTool->vPause();
    EXPECT_EQ(pTool->ppSequencers[1]->lState, SND_C_lSourcePaused);
    EXPECT_EQ(pTool->pGetInner()->pMtt->lState, SND_C_lSourcePaused);
    pTool->vResume();
    EXPECT_EQ(Render(1, 64), C_OK);
}

TEST_F(StreamMultiTrack3D, CreationRefusals)
{
    EXPECT_EQ(Create(1), -1);
    EXPECT_EQ(pTool, nullptr);
    TTool* pMade = nullptr;
    ResourceReference None = {nullptr};
    const SND_tdstPlayRecord Records[2] = {FlatRecord(), FlatRecord()};
    const WaveFormat Formats[2] = {StreamMono44k, {2, 16, 1, 44100}};
    EXPECT_EQ(TStreamMultiTrack3DTool::lCreate(&pMade, Formats, &None, Records), -1);
    ASSERT_TRUE(Bank.Make({TrackSpec{}, TrackSpec{}}));
    Ref = {&Bank.Resource};
    EXPECT_EQ(TStreamMultiTrack3DTool::lCreate(&pMade, Formats, &Ref, Records), -1);
    EXPECT_EQ(pMade, nullptr);
}
} // namespace
