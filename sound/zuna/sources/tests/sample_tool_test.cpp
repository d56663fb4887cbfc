/*
 * Builds sample descriptors over a block of PCM bytes in memory, creates a sample tool for them
 * and checks what comes out of its chain. MakeSample fills Data and a descriptor, Create makes the
 * tool, and the tests then render, change parameters or link a following block. A sample holds one
 * constant value, so the value rendered tells which block is playing. Descriptors point into Data,
 * which makes the order of MakeSample calls matter. The file stream constructor is replaced by one
 * that counts its calls and reads from memory.
 */
#include "sound/zuna/sources/snd_decoders.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/sources/snd_resampler.h"
#include "sound/zuna/sources/snd_sample_tool.h"
#include "sound/zuna/psp/snd_hardware_voice.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "tools/sound_fixtures/bank_records.h"

#include <string>
#include <vector>

namespace
{
s32 GFileStreamsMade = 0;
}

// The decoders and the resampler are reached through late-bound
// constructors: a direct use links them into this program.
void LinkSampleChainStages()
{
    delete new TPcm;
    delete new SLinearResampler;
}

// Streamed blocks come from memory here: the tool only has to see a second
// stream made for them.
s32 SND_fn_lCreateFileStream(SByteStream** ppHolder, const DataLocation* pLocation, const void* pOwnerRecord)
{
    ++GFileStreamsMade;
    SMemoryStream* pStream = new SMemoryStream;
    // A location marked as streamed still carries its address inside Data in these tests, so the
    // block can be opened from memory.
    pStream->bOpenMemory(pLocation, pOwnerRecord);
    *ppHolder = pStream;
    return 0;
}

namespace
{
constexpr WaveFormat StereoOut = {SND_C_ulFormatPcm, 16, 2, 44100};
// A tenth of a second at 44100 Hz, 8820 bytes in mono, which is more than the 512 frames
// RenderFirstSample asks for.
constexpr u32 kFrames = 4410;

// Its first word is the resource, and the tool takes it from there: after a link with Next,
// pResource is &Second.
struct Reference
{
    _SND_tdstResource* pResource;
};

class SampleTool : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        LinkSampleChainStages();
        GFileStreamsMade = 0;
    }
    void TearDown() override
    {
        // The tool goes before the data block its stream reads from.
        delete pTool;
        pTool = nullptr;
        Data = {};
        SoundTest::TearDown();
    }

    // A software-mixed mono PCM sample at 44100 Hz whose samples are Value,
    // placed at Offset in the data block.
    void MakeSample(SND_tdstSampleResource* pSample, u32 ulOffset, s16 Value, bool bStreamed = false,
                    u32 ulChannels = 1)
    {
        // Growing the block can move it, and descriptors made earlier then point at the old
        // memory. Tests with two samples therefore make the first one again once the block has its
        // full 17640 bytes.
        if (Data.size() < ulOffset + kFrames * 2) Data.resize(ulOffset + kFrames * 2);
        for (u32 i = 0; i < kFrames; ++i)
        {
            // Low byte first: 1234 is 0x04D2 and is stored as D2, 04.
            Data[ulOffset + 2 * i] = u8(Value);
            Data[ulOffset + 2 * i + 1] = u8(u16(Value) >> 8);
        }
        BankSample S;
        S.ulOptions = 0x8;
        // Changes the record alone; the data written above stays mono. That is enough for the
        // 3-channel sample, which is refused at creation.
        S.ulChannels = ulChannels;
        S.ulDataOffset = ulOffset;
        S.ulIntroFrames = kFrames;
        S.ulIntroBytes = kFrames * 2;
        S.ulCodec = SND_C_lDecoderPcm;
        const std::vector<u8> Record = MakeSampleRecord(S);
        *pSample = {};
        SND_fn_vFillSampleDescriptor(Record.data(), pSample, Data.data(), Data.data());
        // The tool judges streaming by the descriptor; its data stays in memory.
        if (bStreamed) pSample->stLocation.lStreamed = -1;
    }

    s32 Create(SND_tdstSampleResource* pSample, s32 lPitch = 0x10000)
    {
        Ref = {pSample};
        SND_tdstPlayRecord Record = {};
        Record.lPitch = lPitch;
        Record.ulPan = 64;
        Record.ulFlags = SND_C_ulRecord2D;
        const WaveFormat Formats[1] = {StereoOut};
        // The copy is marked as resident, so a sample whose descriptor says streamed is still
        // opened from memory, while the tool finds the streamed mark through Ref.
        DataLocation Location = pSample->stLocation;
        Location.lStreamed = 0;
        return SND_fn_lCreateTool(&pTool, Location, Formats, &Ref, &Record);
    }

    s32 PitchAtTheResampler()
    {
        // Twelve fraction bits, as the resampler keeps it: 0x10000 in the play record reads 4096
        // here.
        return static_cast<SResampler*>(static_cast<TSampleTool*>(pTool)->pChain->pResampler)->lPitch;
    }

    s16 RenderFirstSample()
    {
        // Two output channels, so 512 frames take 1024 samples; the value returned is the first
        // channel of the first frame.
        std::vector<s16> Out(2 * 512);
        SND_tdstBufferRequest Request = {512, Out.data()};
        u32 ulCount = 0;
        pTool->pGetOutput(0)->eRender(&Request, &ulCount, nullptr);
        EXPECT_GT(ulCount, 0u);
        return Out[0];
    }

    std::vector<u8> Data;
    Reference Ref = {};
    TTool* pTool = nullptr;
};

TEST_F(SampleTool, MemorySamplePlaysThroughItsChain)
{
    SND_tdstSampleResource Sample;
    MakeSample(&Sample, 0, 1234);
    ASSERT_EQ(Create(&Sample), 0);
    TSampleTool* pSampleTool = static_cast<TSampleTool*>(pTool);
    EXPECT_EQ(pSampleTool->ulChannelCount, 1u);
    EXPECT_EQ(pSampleTool->lDecoderInput, 0);
    EXPECT_EQ(pSampleTool->pChain->stInputFormat.channels, 1u);
    EXPECT_EQ(pSampleTool->pChain->stInputFormat.sampleRate, 44100u);
    EXPECT_EQ(pTool->pGetOutput(0), pSampleTool->pChain->pGetOutput());
    EXPECT_EQ(RenderFirstSample(), 1234);
    EXPECT_GE(pTool->fGetPosition(), 0.0f);
    s32 lLeft = 0, lRight = 0;
    pTool->vGetGains(&lLeft, &lRight, 0);
    // Pan 64 gives both sides the same gain, 0x10000, in line with the 1234 that came through
    // unchanged.
    EXPECT_EQ(lLeft, 0x10000);
    EXPECT_EQ(lRight, 0x10000);
    pTool->vPause();
    // Pausing has to reach both ends of the chain, the output that is pulled and the stream that
    // feeds it.
    EXPECT_EQ(pTool->pGetOutput(0)->lState, SND_C_lSourcePaused);
    EXPECT_EQ(pSampleTool->pStream->lState, SND_C_lSourcePaused);
    pTool->vResume();
    EXPECT_EQ(pTool->pGetOutput(0)->lState, SND_C_lSourceRunning);
}

TEST_F(SampleTool, PitchAboveOneOnlyForSamplesInMemory)
{
    SND_tdstSampleResource Memory;
    MakeSample(&Memory, 0, 1);
    ASSERT_EQ(Create(&Memory, 0x18000), 0);
    EXPECT_EQ(PitchAtTheResampler(), 6144); // 1.5
    EXPECT_EQ(Debug.Text(), "");
    // Create overwrites pTool, so the first tool is deleted by hand; TearDown sees just the last
    // one.
    delete pTool;
    pTool = nullptr;

    SND_tdstSampleResource Streamed;
    MakeSample(&Streamed, 0, 1, true);
    ASSERT_EQ(Create(&Streamed, 0x18000), 0);
    EXPECT_EQ(PitchAtTheResampler(), 4096);
    // The report comes once a run, so a test that set it off earlier in this program would leave
    // the text empty here.
    const std::string Text = Debug.Text();
    EXPECT_NE(Text.find("Pitch factor cannot be greater than 1.0 for streamed resource 0x10001.\nPitch ratio "
                        "will be clamp to 1.0)"),
              std::string::npos)
        << Text;
    // With position 0, rfind can match at the start alone, so this checks that the text begins
    // with message 29.
    EXPECT_EQ(Text.rfind(SND_fn_szGetErrorText(29), 0), 0u) << Text;
    // Reported once a run; the pitch is still limited.
    Debug.Clear();
    SND_tdstPlayRecord Record = {};
    Record.lPitch = 0x10001;
    Record.ulFlags = SND_C_ulRecord2D;
    pTool->vSetParams(Record, 0);
    EXPECT_EQ(PitchAtTheResampler(), 4096);
    EXPECT_EQ(Debug.Text(), "");
    // 0.5 is below the limit and passes unchanged, which shows that the limit does not stick.
    Record.lPitch = 0x8000;
    pTool->vSetParams(Record, 0);
    EXPECT_EQ(PitchAtTheResampler(), 2048);
}

TEST_F(SampleTool, NextBlockOfTheSameKindUsesTheSameStream)
{
    SND_tdstSampleResource First, Second;
    MakeSample(&First, 0, 100);
    MakeSample(&Second, kFrames * 2, 200);
    MakeSample(&First, 0, 100); // the data block may have moved
    ASSERT_EQ(Create(&First), 0);
    TSampleTool* pSampleTool = static_cast<TSampleTool*>(pTool);
    SByteStream* pStream = pSampleTool->pStream;
    SSource* pOutput = pTool->pGetOutput(0);
    Reference Next = {&Second};
    // A resident block after a resident one needs no second stream: preparing succeeds with
    // pNextStream still null, and bLinkNext turns the current stream to the new data.
    EXPECT_TRUE(pSampleTool->bPrepareNext(Second.stLocation, &Next));
    EXPECT_EQ(pSampleTool->pNextStream, nullptr);
    ASSERT_TRUE(pSampleTool->bLinkNext(Second.stLocation, &Next));
    EXPECT_EQ(pSampleTool->pStream, pStream);
    // The output is the same object as before, so a pointer to it taken before the link can still
    // be used.
    EXPECT_EQ(pTool->pGetOutput(0), pOutput);
    EXPECT_EQ(pTool->pResource, &Second);
    EXPECT_EQ(RenderFirstSample(), 200);
    EXPECT_EQ(GFileStreamsMade, 0);
}

TEST_F(SampleTool, StreamedNextBlockGetsItsOwnStream)
{
    SND_tdstSampleResource First, Second;
    MakeSample(&First, 0, 100);
    MakeSample(&Second, kFrames * 2, 300);
    MakeSample(&First, 0, 100);
    ASSERT_EQ(Create(&First), 0);
    TSampleTool* pSampleTool = static_cast<TSampleTool*>(pTool);
    SSource* pOutput = pTool->pGetOutput(0);
    DataLocation NextLocation = Second.stLocation;
    NextLocation.lStreamed = -1;
    Reference Next = {&Second};
    // Preparing makes the stream and parks it in pNextStream; linking moves that same object to
    // pStream and clears the field, so the stream is not held twice.
    ASSERT_TRUE(pSampleTool->bPrepareNext(NextLocation, &Next));
    EXPECT_EQ(GFileStreamsMade, 1);
    SByteStream* pPrepared = pSampleTool->pNextStream;
    ASSERT_NE(pPrepared, nullptr);
    ASSERT_TRUE(pSampleTool->bLinkNext(NextLocation, &Next));
    EXPECT_EQ(pSampleTool->pStream, pPrepared);
    EXPECT_EQ(pSampleTool->pNextStream, nullptr);
    EXPECT_EQ(pSampleTool->stDataLocation.lStreamed, -1);
    EXPECT_EQ(pTool->pGetOutput(0), pOutput);
    EXPECT_EQ(RenderFirstSample(), 300);
}

TEST_F(SampleTool, SamplesThatCannotBeChainedAreNotCreated)
{
    SND_tdstSampleResource Odd;
    MakeSample(&Odd, 0, 1, false, 3);
    EXPECT_EQ(Create(&Odd), -1);
    // A failed creation leaves pTool null, which TearDown can delete without harm.
    EXPECT_EQ(pTool, nullptr);
    SND_tdstSampleResource NoCodec;
    MakeSample(&NoCodec, 0, 1);
    // Clears bits 5 to 8 (mask 0x1E0), which leaves the sample without a codec the chain can use.
    NoCodec.ulSampleFlags &= ~(0xFu << 5);
    EXPECT_EQ(Create(&NoCodec), -1);
    EXPECT_EQ(pTool, nullptr);
}

TEST_F(SampleTool, FailedLinkLeavesNoOutput)
{
    SND_tdstSampleResource First;
    MakeSample(&First, 0, 100);
    ASSERT_EQ(Create(&First), 0);
    TSampleTool* pSampleTool = static_cast<TSampleTool*>(pTool);
    DataLocation Nowhere = {};
    Reference Next = {&First};
    EXPECT_FALSE(pSampleTool->bLinkNext(Nowhere, &Next));
    // A failed link is final for the tool: the output is gone, the position reads -1.0, it does
    // not count as finished, and even a good block can no longer be prepared.
    EXPECT_EQ(pTool->pGetOutput(0), nullptr);
    EXPECT_EQ(pTool->fGetPosition(), -1.0f);
    EXPECT_FALSE(pTool->bIsFinished());
    EXPECT_FALSE(pSampleTool->bPrepareNext(First.stLocation, &Next));
}
} // namespace
