/*
 * Checks what a source answers when it is rendered, paused, given a format or linked to an input,
 * and how a memory stream hands out a block of bytes. The first half drives ScriptedSource, whose
 * answers are listed in its constructor, so the results are known beforehand. The second half
 * opens SMemoryStream over a 1000-byte block that the MemoryStream fixture allocates. There, reads
 * move the position on, and the code that comes back depends on how many bytes are left.
 */
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/sources/snd_source.h"
#include "sound/zuna/sources/tests/support/scripted_source.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <cstring>

namespace
{
using Sources = SoundTest;

constexpr WaveFormat StereoPcm = {SND_C_ulFormatPcm, 16, 2, 22050};

TEST_F(Sources, IdleSourcesWriteNothing)
{
    struct Case
    {
        s32 lState;
        s32 lExpected;
    };
    // The state alone must decide here: the script holds a C_OK answer of 4 frames, yet none of it
    // may come out. State 3 is neither paused nor finished and gets C_ERROR.
    for (Case C :
         {Case{SND_C_lSourcePaused, C_PAUSED}, Case{SND_C_lSourceFinished, C_FINISHED}, Case{3, C_ERROR}})
    {
        ScriptedSource Source({{C_OK, 4}});
        Source.lState = C.lState;
        u8 Buffer[16] = {};
        SND_tdstBufferRequest Request = {4, Buffer};
        // Starts at 99 so that the check for 0 proves eRender writes the count even when it
        // delivers nothing.
        u32 ulCount = 99;
        EXPECT_EQ(Source.eRender(&Request, &ulCount, nullptr), C.lExpected);
        EXPECT_EQ(ulCount, 0u);
        for (u8 Byte : Buffer)
            EXPECT_EQ(Byte, 0);
    }
}

TEST_F(Sources, ScriptAnswersWithCodesAndCounts)
{
    // Each entry gives a result code, a frame count and, where there is one, the byte that fills
    // the delivered frames.
    ScriptedSource Source({{C_OK, 3, 0x11}, {C_SILENCE, 2}, {C_END_OF_STREAM, 1, 0x22}});
    ASSERT_TRUE(Source.bSetFormat(StereoPcm));
    u8 Buffer[16] = {};
    SND_tdstBufferRequest Request = {4, Buffer};
    u32 ulCount = 0;
    int Consumer = 0;
    EXPECT_EQ(Source.eRender(&Request, &ulCount, &Consumer), C_OK);
    EXPECT_EQ(ulCount, 3u);
    // A frame takes 2 channels of 16 bits, or 4 bytes, so 3 frames fill bytes 0 to 11. Byte 12 is
    // the first one past them and must keep its zero.
    EXPECT_EQ(Buffer[11], 0x11);
    EXPECT_EQ(Buffer[12], 0);
    EXPECT_EQ(Source.pLastConsumer, &Consumer);
    // Removes the 0x11 bytes of the first block, which would otherwise still be in Buffer[0] if
    // the silent answer left the buffer alone.
    memset(Buffer, 0, sizeof(Buffer));
    EXPECT_EQ(Source.eRender(&Request, &ulCount, nullptr), C_SILENCE);
    EXPECT_EQ(ulCount, 2u);
    EXPECT_EQ(Buffer[0], 0);
    EXPECT_EQ(Source.eRender(&Request, &ulCount, nullptr), C_END_OF_STREAM);
    EXPECT_TRUE(Source.bIsFinished());
    EXPECT_EQ(Source.eRender(&Request, &ulCount, nullptr), C_FINISHED);
    // The log holds the frames asked for, not the 3, 2 and 1 delivered. The fourth request is
    // logged too, although the source had already finished.
    EXPECT_EQ(Source.Requests, (std::vector<u32>{4, 4, 4, 4}));
}

TEST_F(Sources, BaseSlots)
{
    ScriptedSource Source;
    // Filled with ones so that the tag check fails if GetFormat leaves the structure untouched.
    WaveFormat Format = {1, 1, 1, 1};
    Source.GetFormat(&Format);
    EXPECT_EQ(Format.tag, SND_C_ulFormatNone);
    EXPECT_EQ(Source.pOwner, nullptr);
    EXPECT_EQ(Source.lInputCount, 0);
    EXPECT_EQ(Source.fGetPlayPosition(), -1.0f);
    EXPECT_EQ(Source.lTellBytes(), SND_C_lNoBytePosition);
    EXPECT_EQ(Source.lNotifyPassThrough(), 0);
    SND_tdstBufferRequest Request = {1, &Format};
    u32 ulCount = 0;
    // The qualified names bypass virtual dispatch, so these two calls reach the base versions and
    // not the overrides.
    EXPECT_EQ(Source.SSource::eRender(&Request, &ulCount, nullptr), C_ERROR);
    EXPECT_EQ(Source.SSource::eRead(&Request, &ulCount, nullptr, 1), C_ERROR);
}

TEST_F(Sources, SetFormatKeepsTheOldOneOnRefusal)
{
    ScriptedSource Source;
    ASSERT_TRUE(Source.bSetFormat({SND_C_ulFormatEncoded, 16, 2, 44100}));
    // These are refused for 8 bits, three channels, tag 0 and no channels. The current format is
    // read back after each one, so a partly stored format would show up.
    for (WaveFormat Bad : {WaveFormat{1, 8, 2, 8000}, WaveFormat{1, 16, 3, 8000}, WaveFormat{0, 16, 1, 8000},
                           WaveFormat{1, 16, 0, 8000}})
    {
        EXPECT_FALSE(Source.bSetFormat(Bad));
        WaveFormat Current;
        Source.GetFormat(&Current);
        EXPECT_EQ(Current.tag, SND_C_ulFormatEncoded);
        EXPECT_EQ(Current.bitsPerSample, 16u);
        EXPECT_EQ(Current.channels, 2u);
        EXPECT_EQ(Current.sampleRate, 44100u);
    }
}

// A source whose own validity rule allows only mono: bSetFormat asks it.
class MonoOnly : public ScriptedSource
{
public:
    bool bIsFormatValid(const WaveFormat& Format) override
    {
        return SSource::bIsFormatValid(Format) && Format.channels == 1;
    }
};

TEST_F(Sources, SetFormatUsesTheSourcesOwnRule)
{
    MonoOnly Source;
    // A plain ScriptedSource takes this format in ScriptAnswersWithCodesAndCounts, so the refusal
    // comes from the override.
    EXPECT_FALSE(Source.bSetFormat(StereoPcm));
    EXPECT_TRUE(Source.bSetFormat({SND_C_ulFormatPcm, 16, 1, 8000}));
}

TEST_F(Sources, PauseResumeAndReset)
{
    ScriptedSource Source;
    Source.vPause();
    // Pauses are not counted: a single vResume undoes both.
    Source.vPause();
    EXPECT_EQ(Source.lState, SND_C_lSourcePaused);
    Source.vResume();
    EXPECT_EQ(Source.lState, SND_C_lSourceRunning);
    Source.lState = SND_C_lSourceFinished;
    // Neither call may move a finished source out of its state. Only vReset, below, sets it
    // running again.
    Source.vResume();
    Source.vPause();
    EXPECT_TRUE(Source.bIsFinished());
    Source.vReset();
    EXPECT_EQ(Source.lState, SND_C_lSourceRunning);
}

TEST_F(Sources, SingleInput)
{
    ScriptedSource Consumer;
    ScriptedSource First, Second;
    EXPECT_FALSE(Consumer.bDetachInput(0));
    EXPECT_EQ(Consumer.lAttachInput(&First), 0);
    EXPECT_EQ(Consumer.lInputCount, 1);
    // There is one slot, with index 0. An occupied slot refuses a second attach with -1, so
    // changing the input takes bReplaceInput or a detach first.
    EXPECT_EQ(Consumer.lAttachInput(&Second), -1);
    EXPECT_FALSE(Consumer.bDetachInput(1));
    EXPECT_FALSE(Consumer.bReplaceInput(&Second, 1));
    EXPECT_TRUE(Consumer.bReplaceInput(&Second, 0));
    EXPECT_EQ(Consumer.pInput, &Second);
    EXPECT_EQ(Consumer.lInputCount, 1);
    EXPECT_TRUE(Consumer.bDetachInput(0));
    EXPECT_EQ(Consumer.pInput, nullptr);
    EXPECT_EQ(Consumer.lInputCount, 0);
}

TEST_F(Sources, RefusedReplacementKeepsTheOldInput)
{
    ScriptedSource Consumer;
    ScriptedSource First, Second;
    ASSERT_EQ(Consumer.lAttachInput(&First), 0);
    // From here the consumer turns down every input, so the replacement fails and so does the
    // attempt to put First back.
    Consumer.bAccepts = false;
    EXPECT_FALSE(Consumer.bReplaceInput(&Second, 0));
    EXPECT_EQ(Consumer.pInput, nullptr); // the old input is refused as well
    Consumer.bAccepts = true;
    // The slot was left empty, so attaching First succeeds with index 0 and needs no detach before
    // it.
    ASSERT_EQ(Consumer.lAttachInput(&First), 0);
    EXPECT_EQ(Consumer.lAttachInput(&Second), -1);
}

class MemoryStream : public SoundTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the allocation, and TearDown frees the block before
        // the base is torn down, so the block lives entirely within the base fixture's span.
        SoundTest::SetUp();
        pData = static_cast<u8*>(SND_fn_pAlloc(1000));
        // Each byte holds its own offset modulo 256, so a byte read back tells where it came from:
        // offset 399 gives 143 and offset 999 gives 231.
        for (u32 I = 0; I < 1000; ++I)
            pData[I] = static_cast<u8>(I);
    }
    void TearDown() override
    {
        SND_fn_vFree(pData);
        SoundTest::TearDown();
    }

    DataLocation Location(s32 lRate) const { return {0, appPointerToWord(pData), 0, lRate, 1000, 500}; }

    // Every read writes from the start of Buffer, so Buffer[0] is the first byte of the latest
    // read, not of the stream.
    s32 Read(SMemoryStream& Stream, u32 ulWanted, u32* pCount)
    {
        SND_tdstBufferRequest Request = {ulWanted, Buffer};
        return Stream.eRead(&Request, pCount, nullptr, 1);
    }

    u8* pData = nullptr;
    u8 Buffer[1000] = {};
};

TEST_F(MemoryStream, ReadsInRequests)
{
    struct Case
    {
        s32 lRate;
        s32 lSecond; // result of the second read of 400
    };
    // The near-end threshold is half the rate, compared with the bytes left after the read. The
    // second read leaves 200: rate 400 gives 200 and announces the end, rate 398 gives 199 and
    // does not. Rates 0 and -2 never announce it. At rate 1000 the first read still leaves 600,
    // above the threshold of 500.
    for (Case C :
         {Case{0, C_OK}, Case{-2, C_OK}, Case{1000, C_NEAR_END}, Case{400, C_NEAR_END}, Case{398, C_OK}})
    {
        SMemoryStream Stream;
        DataLocation Where = Location(C.lRate);
        ASSERT_TRUE(Stream.bOpenMemory(&Where, nullptr));
        EXPECT_EQ(Stream.stFormat.tag, SND_C_ulFormatEncoded);
        u32 ulCount = 0;
        EXPECT_EQ(Read(Stream, 400, &ulCount), C_OK);
        EXPECT_EQ(ulCount, 400u);
        EXPECT_EQ(Buffer[399], static_cast<u8>(399));
        EXPECT_EQ(Read(Stream, 400, &ulCount), C.lSecond) << C.lRate;
        EXPECT_EQ(ulCount, 400u);
        EXPECT_EQ(Buffer[0], static_cast<u8>(400));
        EXPECT_EQ(Stream.lTellBytes(), 800);
        // Only 200 bytes remain of the 400 asked for. The short read already carries the end code,
        // and C_FINISHED follows on the next read with a count of 0.
        EXPECT_EQ(Read(Stream, 400, &ulCount), C_END_OF_STREAM);
        EXPECT_EQ(ulCount, 200u);
        EXPECT_EQ(Buffer[199], static_cast<u8>(999));
        EXPECT_EQ(Read(Stream, 400, &ulCount), C_FINISHED);
        EXPECT_EQ(ulCount, 0u);
        EXPECT_EQ(Stream.lTellBytes(), SND_C_lFinishedBytePosition);
    }
}

TEST_F(MemoryStream, NearEndComesOnce)
{
    SMemoryStream Stream;
    DataLocation Where = Location(2000); // threshold 1000: every read is near the end
    ASSERT_TRUE(Stream.bOpenMemory(&Where, nullptr));
    u32 ulCount = 0;
    EXPECT_EQ(Read(Stream, 100, &ulCount), C_NEAR_END);
    // 800 bytes are left, still under the threshold, but the announcement was already made by the
    // first read.
    EXPECT_EQ(Read(Stream, 100, &ulCount), C_OK);
    EXPECT_EQ(Read(Stream, 800, &ulCount), C_END_OF_STREAM); // exactly the rest
    EXPECT_EQ(ulCount, 800u);
}

TEST_F(MemoryStream, SeekAndReopen)
{
    SMemoryStream Stream;
    DataLocation Where = Location(0);
    ASSERT_TRUE(Stream.bOpenMemory(&Where, nullptr));
    u32 ulCount = 0;
    EXPECT_EQ(Read(Stream, 1000, &ulCount), C_END_OF_STREAM);
    // Seeking also revives a stream that has reached its end: the next read delivers again.
    Stream.vSeekBytes(0);
    EXPECT_EQ(Stream.lTellBytes(), 0);
    EXPECT_EQ(Read(Stream, 10, &ulCount), C_OK);
    EXPECT_EQ(Buffer[0], 0);
    Stream.vSeekBytes(990);
    EXPECT_EQ(Read(Stream, 10, &ulCount), C_END_OF_STREAM);
    EXPECT_EQ(Buffer[9], static_cast<u8>(999));

    ASSERT_TRUE(Stream.bOpenMemory(&Where, nullptr));
    Stream.vSeekBytes(1500); // within 500 bytes of the end: to the end
    EXPECT_EQ(Stream.lTellBytes(), 1000);
    EXPECT_TRUE(Debug.Lines().empty());
    // Moves to a position other than the end, so that a refused seek can be told from one cut back
    // to 1000.
    Stream.vSeekBytes(300);
    Stream.vSeekBytes(1501); // too far: reported, nothing changes
    Stream.vSeekBytes(5000);
    EXPECT_EQ(Stream.lTellBytes(), 300);
    // Two seeks were refused, yet the report appears once.
    EXPECT_EQ(Debug.Lines().size(), 1u);
}

TEST_F(MemoryStream, OpenAndRelease)
{
    SMemoryStream* pStream = new SMemoryStream;
    ASSERT_NE(pStream, nullptr);
    EXPECT_FALSE(pStream->bAcceptsInputFormat(StereoPcm));
    EXPECT_TRUE(pStream->bOpenResource(nullptr));
    ScriptedSource Other;
    EXPECT_EQ(pStream->lAttachInput(&Other), -1);
    EXPECT_FALSE(pStream->bReplaceInput(&Other, 0));
    EXPECT_FALSE(pStream->bDetachInput(0));
    // Set by hand to show that bOpenMemory puts the state back to running even when it refuses the
    // null address.
    pStream->lState = SND_C_lSourceFinished;
    DataLocation Null = Location(0);
    Null.ulMemoryAddress = 0;
    EXPECT_FALSE(pStream->bOpenMemory(&Null, nullptr));
    EXPECT_EQ(pStream->lState, SND_C_lSourceRunning);
    SByteStream* pHolder = pStream;
    // Takes the address of the holder so that it can clear it. pStream keeps the old address and
    // must not be used afterwards.
    pStream->pfnRelease(&pHolder);
    EXPECT_EQ(pHolder, nullptr);
}
} // namespace
