/*
 * Tests streams that deliver a byte range of a file in order, on top of the streaming cache. A
 * test opens a stream, requests an offset and size, then alternates synchronising with cache polls
 * until bytes or an end status arrive. The streams share a limited pool of chunks and a registry
 * of fixed size, and several tests fill one of these to see what a stream left out can still do.
 * The fixture keeps the opened streams so that teardown can close them before the layer shuts
 * down.
 */
#include "sound/zuna/files/snd_stream_cache.h"
#include "sound/zuna/files/snd_stream_file.h"
#include "sound/zuna/files/tests/support/stream_script.h"

#include <string>
#include <vector>

namespace
{
class StreamFiles : public SoundFilesTest
{
protected:
    void SetUp() override
    {
        SoundFilesTest::SetUp();
        // The huge limit keeps the prefetch warning out of the debug text, which a later test
        // compares as a whole.
        SND_fn_vInitStreamFiles(1, 1.0e9f);
        PutSound("music.str", Pattern(1000));
    }
    void TearDown() override
    {
        // Streams are closed while the layer still runs, and the base teardown, which empties the
        // cache beneath them, comes last.
        for (SndStrmFile* Stream : Open)
            SND_fn_vCloseStreamSnd(Stream);
        SND_fn_vDesInitStreamFiles();
        SoundFilesTest::TearDown();
    }
    SndStrmFile* OpenStream(const char* Name = "music.str", s32 DataRate = -2)
    {
        SndStrmFile* Stream = SND_fn_pOpenStreamSnd(Name, DataRate);
        if (Stream != SND_C_pNoStream) Open.push_back(Stream);
        return Stream;
    }
    void Close(SndStrmFile* Stream)
    {
        // Taken off the list first, or teardown would close the same stream a second time.
        std::erase(Open, Stream);
        SND_fn_vCloseStreamSnd(Stream);
    }
    // Synchronises until something is delivered or the stream ends.
    s32 SynchUntilData(SndStrmFile* Stream, u32 Size, char* Out, u32* Delivered)
    {
        s32 Status = SND_C_eStreamWaiting;
        for (int Frame = 0; Frame < 50; ++Frame)
        {
            // Synchronising comes before the poll, because it hands the reader's reads to the
            // cache and the poll moves them on. After 50 frames without data the status is still
            // "waiting", which one test expects.
            Status = SND_fn_eSynchStreamAsyncSnd(Stream, Size, Out, Delivered);
            if (Status != SND_C_eStreamWaiting) break;
            StreamingCache_Poll();
        }
        return Status;
    }
    std::vector<SndStrmFile*> Open;
};

TEST_F(StreamFiles, ThePrefetchFollowsTheDataRate)
{
    struct Case
    {
        s32 Rate;
        u32 Length;
        u32 Prefetch;
    };
    // The size is rate x length x 0.7, with a floor of 16000: 100000 x 2 gives 140000, while 20000
    // x 1 gives 14000 and is raised. 30001 x 1 gives 21000.7 and comes down to 20992, a multiple
    // of 32.
    for (const Case& C : {Case{-2, 1, 71680}, Case{20000, 1, 16000}, Case{-2, 0, 16000},
                          Case{100000, 2, 140000}, Case{30001, 1, 20992}})
        EXPECT_EQ(SND_fn_ulStreamPrefetchSize(C.Rate, C.Length), C.Prefetch) << C.Rate << " x " << C.Length;
    SndStrmFile* Stream = OpenStream("music.str", -2);
    ASSERT_NE(Stream, SND_C_pNoStream);
    EXPECT_EQ(Stream->Reader.ulPrefetchSize, 71680u);
    EXPECT_EQ(Stream->Reader.ulLength, SND_C_ulStreamFileSize);
}

TEST_F(StreamFiles, InitialisingWarnsWhenThePrefetchExceedsTheLimit)
{
    SND_fn_vInitStreamFiles(1000, 100.0f);
    EXPECT_EQ(Debug.Text(),
              "Warning: an error occured in SND library: The sound project's streaming prefetch buffer "
              "length is too small. N1 Current : 700.0 > Max : 100.0\n");
}

TEST_F(StreamFiles, ARangeIsDeliveredAfterItsFirstFillAndEndsWithStatusOne)
{
    SndStrmFile* Stream = OpenStream();
    ASSERT_NE(Stream, SND_C_pNoStream);
    SND_fn_vRequestStreamAsyncSnd(Stream, 200, 100);
    char Out[64];
    u32 Delivered = 99;
    EXPECT_EQ(SND_fn_eSynchStreamAsyncSnd(Stream, 64, Out, &Delivered), SND_C_eStreamWaiting);
    EXPECT_EQ(Delivered, 0u);
    EXPECT_TRUE(SND_fn_bIsAnyStreamPrefetching());

    EXPECT_EQ(SynchUntilData(Stream, 64, Out, &Delivered), SND_C_eStreamDelivering);
    EXPECT_EQ(Delivered, 64u);
    EXPECT_EQ(std::string(Out, 64), Pattern(64, 200));
    // The end is reported once the whole range has been received, although 36 of the 100 bytes are
    // still to be delivered. A caller has to go on until the status says "end".
    EXPECT_TRUE(SND_fn_bIsEndOfStreamSnd(Stream));
    EXPECT_FALSE(SND_fn_bIsAnyStreamPrefetching());
    EXPECT_EQ(SND_fn_eSynchStreamAsyncSnd(Stream, 64, Out, &Delivered), SND_C_eStreamEnd);
    EXPECT_EQ(Delivered, 36u);
    EXPECT_EQ(std::string(Out, 36), Pattern(36, 264));
}

TEST_F(StreamFiles, ShortReadsFillTheChunkOnSoTheBytesStayInOrder)
{
    // Two reads bring 30 bytes each and the third the remaining 140, which makes the three reads
    // counted below. Each has to continue where the last one stopped, or the pattern would break.
    host::AsyncIo::ShortenReads(2, 30);
    SndStrmFile* Stream = OpenStream();
    SND_fn_vRequestStreamAsyncSnd(Stream, 0, 200);
    char Out[200];
    u32 Delivered = 0;
    EXPECT_EQ(SynchUntilData(Stream, 200, Out, &Delivered), SND_C_eStreamEnd);
    EXPECT_EQ(Delivered, 200u);
    EXPECT_EQ(std::string(Out, 200), Pattern(200));
    EXPECT_EQ(host::AsyncIo::Get().Reads, 3u);
}

TEST_F(StreamFiles, ARangeRunningPastTheEndOfTheFileEndsTooSoon)
{
    SndStrmFile* Stream = OpenStream();
    SND_fn_vRequestStreamAsyncSnd(Stream, 950, 100);
    char Out[100];
    u32 Delivered = 0;
    // The range ends at 1050 in a file of 1000 bytes. The 50 bytes received are not handed out, so
    // the caller gets the status and nothing else.
    EXPECT_EQ(SynchUntilData(Stream, 100, Out, &Delivered), SND_C_eStreamEndTooSoon);
    EXPECT_EQ(Delivered, 0u);
    EXPECT_EQ(Stream->Reader.ulReceived, 50u);
    // A new range of the file reads on.
    SND_fn_vRequestStreamAsyncSnd(Stream, 0, 10);
    EXPECT_EQ(Stream->Reader.bFailed, false);
}

TEST_F(StreamFiles, OpenFailuresAndMissingHandlesAreHarmless)
{
    EXPECT_EQ(OpenStream("missing.str"), SND_C_pNoStream);
    EXPECT_EQ(GStreamRegistryCount, 0u);
    char Out[4];
    u32 Delivered = 5;
    // Delivered is set to 0 even without a stream, so a caller can use it without looking at the
    // status first.
    EXPECT_EQ(SND_fn_eSynchStreamAsyncSnd(SND_C_pNoStream, 4, Out, &Delivered), SND_C_eStreamWaiting);
    EXPECT_EQ(Delivered, 0u);
    SND_fn_vCloseStreamSnd(SND_C_pNoStream);
    SND_fn_vCloseStreamSnd(nullptr);
    SND_fn_vResetStreamSnd(SND_C_pNoStream);
    SND_fn_vRequestStreamAsyncSnd(nullptr, 0, 4);
    EXPECT_FALSE(SND_fn_bIsEndOfStreamSnd(SND_C_pNoStream));
}

TEST_F(StreamFiles, TheSeventeenthStreamIsNotPumpedByTheMixingLoop)
{
    std::vector<SndStrmFile*> Streams;
    for (int i = 0; i < 17; ++i)
        Streams.push_back(OpenStream());
    EXPECT_EQ(GStreamRegistryCount, SND_C_ulStreamRegistrySize);
    SndStrmFile* Last = Streams.back();
    for (SndStrmFile* Registered : GStreamRegistry)
        EXPECT_NE(Registered, Last);

    SND_fn_vRequestStreamAsyncSnd(Last, 0, 10);
    for (int i = 0; i < 5; ++i)
        StreamingCache_Poll();
    // The polls have completed the read in the cache, but the pump visits registered streams only,
    // so nothing has reached the reader. Synchronising the stream itself then collects all 10
    // bytes.
    SND_fn_vPumpPrefetchingStreams();
    EXPECT_EQ(Last->Reader.ulReceived, 0u);
    EXPECT_TRUE(Last->Reader.NeedsPrefetch());
    char Out[10];
    u32 Delivered = 0;
    EXPECT_EQ(SND_fn_eSynchStreamAsyncSnd(Last, 10, Out, &Delivered), SND_C_eStreamEnd);
    EXPECT_EQ(Delivered, 10u);

    Close(Streams[0]);
    // The freed place stays empty: the seventeenth stream does not move up into it.
    EXPECT_EQ(GStreamRegistryCount, SND_C_ulStreamRegistrySize - 1);
}

TEST_F(StreamFiles, FourteenChunksAreShared)
{
    std::vector<SndStrmFile*> Streams;
    for (u32 i = 0; i < SND_C_ulStreamChunkLimit + 1; ++i)
    {
        Streams.push_back(OpenStream());
        // Stream i starts at offset i, so the starved one, last to ask, must later deliver bytes
        // from SND_C_ulStreamChunkLimit on.
        SND_fn_vRequestStreamAsyncSnd(Streams.back(), i, 10);
    }
    EXPECT_EQ(SND_fn_ulStreamChunksObtained(), SND_C_ulStreamChunkLimit);
    SndStrmFile* Starved = Streams.back();
    EXPECT_EQ(Starved->Reader.pChunks, nullptr);
    char Out[10];
    u32 Delivered = 0;
    EXPECT_EQ(SynchUntilData(Starved, 10, Out, &Delivered), SND_C_eStreamWaiting);
    EXPECT_EQ(Delivered, 0u);

    // A chunk comes back when a reader closes; the starved one reads on.
    Close(Streams[0]);
    // The starved stream asks for a chunk again as it synchronises, so it needs no new request.
    // The count is back at the limit because it took the one returned.
    EXPECT_EQ(SynchUntilData(Starved, 10, Out, &Delivered), SND_C_eStreamEnd);
    EXPECT_EQ(std::string(Out, 10), Pattern(10, SND_C_ulStreamChunkLimit));
    EXPECT_EQ(SND_fn_ulStreamChunksObtained(), SND_C_ulStreamChunkLimit);
}

TEST_F(StreamFiles, ResettingClearsTheRequestAndClosingLeavesNoHandle)
{
    SndStrmFile* Stream = OpenStream();
    SND_fn_vRequestStreamAsyncSnd(Stream, 5, 10);
    EXPECT_EQ(Stream->ulRequestOffset, 5u);
    EXPECT_EQ(Stream->ulRequestSize, 10u);
    SND_fn_vResetStreamSnd(Stream);
    EXPECT_EQ(Stream->ulRequestOffset, 0u);
    EXPECT_EQ(Stream->ulRequestSize, 0u);
    EXPECT_STREQ(Stream->szName, "music.str");
    Close(Stream);
    EXPECT_EQ(GStreamRegistryCount, 0u);
    // Teardown calls this once more, so shutting down twice has to be allowed.
    SND_fn_vDesInitStreamFiles();
    EXPECT_EQ(host::OpenHandleCount(), 0);
}
} // namespace
