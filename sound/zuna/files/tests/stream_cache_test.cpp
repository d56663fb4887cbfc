/*
 * Drives the streaming cache through a scripted asynchronous host and checks handles, reads,
 * retries and closing. A test opens a file by name, queues reads under a key, and polls until the
 * result for that key can be collected; nothing completes without a poll or an explicit wait. The
 * call counts of the script show what the cache did, such as how often it sought or waited. Some
 * tests also look into GCacheOperations, GCacheQueue and GCachedFiles, so they depend on how the
 * cache lays out its slots.
 */
#include "sound/zuna/files/snd_stream_cache.h"
#include "sound/zuna/files/tests/support/stream_script.h"

#include <string>

namespace
{
using host::AsyncIo;

class StreamingCache : public SoundFilesTest
{
protected:
    void SetUp() override
    {
        // The base setup has to come first: it starts the cache and puts the disc in. The counts
        // are cleared last, so the tests see just their own host calls.
        SoundFilesTest::SetUp();
        PutSound("music.str", Pattern(1000));
        AsyncIo::ClearCounts();
    }
    // Polls once per frame until the key's read is collected; the bytes read.
    s32 Collect(u32 Key, int Frames = 100)
    {
        // A result of -7 means the cache reported the key as finished without writing a byte
        // count, as it does for a cancelled read. The -99 below means the read was still pending
        // after all the frames.
        s32 Bytes = -7;
        for (int i = 0; i < Frames; ++i)
        {
            if (StreamingCache_GetReadResult(Key, &Bytes)) return Bytes;
            StreamingCache_Poll();
        }
        return -99;
    }
    // Queued reads write here after the test body has moved on, so the buffers belong to the
    // fixture, whose teardown waits for reads in flight. Separate rows keep the results of several
    // reads apart.
    char Buffer[4][256] = {};
};

TEST_F(StreamingCache, NamesHashWithTheElfHashOfTheUpperCasedName)
{
    EXPECT_EQ(StreamingCache_HashName(nullptr), 0u);
    EXPECT_EQ(StreamingCache_HashName(""), 0u);
    EXPECT_EQ(StreamingCache_HashName("AB"), 65u * 16 + 66);
    EXPECT_EQ(StreamingCache_HashName("ab"), StreamingCache_HashName("AB"));
    // Each character adds to the hash shifted left by four bits: "AB" gives 65 x 16 + 66 = 1106
    // and "B2" gives 66 x 16 + 50 = 1106. The next test builds two file names on this clash.
    EXPECT_EQ(StreamingCache_HashName("B2"), StreamingCache_HashName("AB"));
    // Past seven characters the high nibble folds back in.
    EXPECT_LT(StreamingCache_HashName("ABCDEFGHIJKLMNOP"), 0x10000000u);
}

TEST_F(StreamingCache, OpeningANameTwiceGivesOneHandleAndOneOpen)
{
    const s32 Handle = StreamingCache_OpenFile("music.str", 1);
    ASSERT_GT(Handle, 0);
    EXPECT_EQ(StreamingCache_OpenFile("MUSIC.STR", 2), Handle);
    EXPECT_EQ(AsyncIo::Get().Opens, 1u);
    // A name that cannot be opened gives 0 here, where SND_fn_lOpenSoundFile gives -1.
    EXPECT_EQ(StreamingCache_OpenFile("missing.str", 3), 0);
    EXPECT_NE(Debug.Text().find("open async missing.str as disc0:/PSP_GAME/USRDIR/DATAPSP/SOUNDS/MISSING.STR "
                                "failed!"),
              std::string::npos);
}

TEST_F(StreamingCache, NamesOfOneHashAreToldApart)
{
    PutSound("ab.str", "first");
    PutSound("b2.str", "second");
    ASSERT_EQ(StreamingCache_HashName("ab.str"), StreamingCache_HashName("b2.str"));
    const s32 First = StreamingCache_OpenFile("ab.str", 1);
    const s32 Second = StreamingCache_OpenFile("b2.str", 1);
    ASSERT_GT(First, 0);
    ASSERT_GT(Second, 0);
    EXPECT_NE(First, Second);
    // Reading through the second handle proves that the cache compares names and not just hashes;
    // a match by hash alone would bring "first".
    StreamingCache_QueueRead(Second, 0, 6, Buffer[0], 5);
    EXPECT_EQ(Collect(5), 6);
    EXPECT_EQ(std::string(Buffer[0], 6), "second");
}

TEST_F(StreamingCache, ConsecutiveReadsOfACachedFileSeekOnlyWhenThePositionDiffers)
{
    AsyncIo::SetPollsUntilDone(2);
    const s32 Handle = StreamingCache_OpenFile("music.str", 1);
    StreamingCache_QueueRead(Handle, 0, 100, Buffer[0], 10);
    StreamingCache_QueueRead(Handle, 100, 100, Buffer[1], 11);
    s32 Pending = -1;
    EXPECT_EQ(StreamingCache_GetReadResult(10, &Pending), 0);
    EXPECT_EQ(Pending, 0);

    // The open is polled until done; then one step a frame, at most one call in flight.
    EXPECT_EQ(Collect(10), 100);
    EXPECT_EQ(AsyncIo::Get().Seeks, 0u);
    EXPECT_EQ(Collect(11), 100);
    EXPECT_EQ(AsyncIo::Get().Seeks, 0u);
    // The two reads before ended at 200, so a read at 500 needs the first seek. The read at 100
    // needed none because the one before it stopped there.
    StreamingCache_QueueRead(Handle, 500, 100, Buffer[2], 12);
    EXPECT_EQ(Collect(12), 100);
    EXPECT_EQ(AsyncIo::Get().Seeks, 1u);
    EXPECT_EQ(AsyncIo::Get().Busy, 0u);
    EXPECT_EQ(std::string(Buffer[1], 100), Pattern(100, 100));
    EXPECT_EQ(std::string(Buffer[2], 100), Pattern(100, 500));
    EXPECT_NE(Debug.Text().find("Polling Open for fd"), std::string::npos);
}

TEST_F(StreamingCache, TheEleventhOpenWaitsAndWorksUncachedWithASeekEveryRead)
{
    s32 Handles[11];
    for (int i = 0; i < 11; ++i)
    {
        const std::string Name = "f" + std::to_string(i) + ".str";
        PutSound(Name, Pattern(300, i));
        Handles[i] = StreamingCache_OpenFile(Name.c_str(), 1);
        ASSERT_GT(Handles[i], 0) << i;
    }
    // Ten files fill the cache, so the eleventh open is waited for on the spot. Its two reads
    // follow on from each other, yet each one seeks, since no position is kept for an uncached
    // file.
    EXPECT_EQ(AsyncIo::Get().Waits, 1u);
    EXPECT_EQ(AsyncIo::PendingCount(), 10u); // the cached opens wait for their first read
    StreamingCache_QueueRead(Handles[10], 0, 50, Buffer[0], 20);
    StreamingCache_QueueRead(Handles[10], 50, 50, Buffer[1], 21);
    EXPECT_EQ(Collect(20), 50);
    EXPECT_EQ(Collect(21), 50);
    EXPECT_EQ(AsyncIo::Get().Seeks, 2u);
    // File i starts its pattern at i, so offset 50 of file 10 begins with 60. Bytes from another
    // file would show up here.
    EXPECT_EQ(std::string(Buffer[1], 50), Pattern(50, 60));

    Debug.Clear();
    StreamingCache_CloseFile(Handles[10], 21);
    EXPECT_NE(Debug.Text().find("UNCACHED CLOSE"), std::string::npos);
    StreamingCache_CloseFile(Handles[0], 1);
    EXPECT_EQ(host::OpenHandleCount(), 10); // cached files stay open
    StreamingCache_CloseAll();
    EXPECT_EQ(host::OpenHandleCount(), 0);
    for (const SND_tdstCachedFile& File : GCachedFiles)
    {
        EXPECT_EQ(File.ulNameHash, 0xFFFFFFFFu);
        EXPECT_EQ(File.lHandle, -1);
    }
}

TEST_F(StreamingCache, TheSixtyFifthReadIsRefusedAndReported)
{
    const s32 Handle = StreamingCache_OpenFile("music.str", 1);
    // No poll runs in this loop, so no read can finish and free its slot before the array is full.
    for (u32 i = 0; i < SND_C_ulCacheOperations; ++i)
        ASSERT_EQ(StreamingCache_QueueRead(Handle, 0, 1, Buffer[0], 100 + i), 1);
    EXPECT_EQ(StreamingCache_QueueRead(Handle, 0, 1, Buffer[0], 999), 0);
    EXPECT_NE(Debug.Text().find("NO ROOM IN THE STREAMING CACHE ARRAY\n"), std::string::npos);
    EXPECT_NE(Debug.Text().find("can't alloc async op!\n"), std::string::npos);
}

TEST_F(StreamingCache, ClosingAKeyWithAReadInFlightWaitsForItOnce)
{
    AsyncIo::SetPollsUntilDone(3);
    const s32 Handle = StreamingCache_OpenFile("music.str", 1);
    StreamingCache_QueueRead(Handle, 0, 100, Buffer[0], 30);
    // Polls until the read itself is in flight, past the open. The limit keeps a stuck state from
    // hanging the test, and the assertion after the loop catches it.
    for (int i = 0; i < 20 && GCacheOperations[0].lState != SND_E_CacheReading; ++i)
        StreamingCache_Poll();
    ASSERT_EQ(GCacheOperations[0].lState, SND_E_CacheReading);
    const u32 WaitsBefore = AsyncIo::Get().Waits;
    StreamingCache_CloseFile(Handle, 30);
    EXPECT_EQ(AsyncIo::Get().Waits, WaitsBefore + 1);
    EXPECT_EQ(AsyncIo::PendingCount(), 0u);
    EXPECT_EQ(GCacheQueue, nullptr);
    // The cancelled key counts as finished, but its byte count is not written, so 1234 survives.
    s32 Bytes = 1234;
    EXPECT_EQ(StreamingCache_GetReadResult(30, &Bytes), 1);
    EXPECT_EQ(Bytes, 1234);

    // The cancelled read moved the file on: the next read from 0 seeks.
    StreamingCache_QueueRead(Handle, 0, 10, Buffer[1], 31);
    EXPECT_EQ(Collect(31), 10);
    EXPECT_EQ(AsyncIo::Get().Seeks, 1u);
    EXPECT_EQ(std::string(Buffer[1], 10), Pattern(10));
}

TEST_F(StreamingCache, FailedAndShortReadsAreRetriedABoundedNumberOfTimes)
{
    const s32 Handle = StreamingCache_OpenFile("music.str", 1);
    // One failure fewer than the limit lets the last attempt succeed, so the number of reads
    // equals the limit.
    AsyncIo::FailReads(SND_C_lCacheAttempts - 1);
    StreamingCache_QueueRead(Handle, 0, 100, Buffer[0], 40);
    EXPECT_EQ(Collect(40), 100);
    EXPECT_EQ(AsyncIo::Get().Reads, u32(SND_C_lCacheAttempts));

    // Past the end of the file every read brings nothing: it completes empty.
    StreamingCache_QueueRead(Handle, 1000, 100, Buffer[0], 41);
    EXPECT_EQ(Collect(41), 0);
    EXPECT_NE(Debug.Text().find("Error reading file: Streaming read failed."), std::string::npos);

    // A short read completes with what it brought.
    AsyncIo::ShortenReads(1, 30);
    StreamingCache_QueueRead(Handle, 0, 100, Buffer[0], 42);
    EXPECT_EQ(Collect(42), 30);
}

TEST_F(StreamingCache, AFileWhoseOpenFailsFailsItsReads)
{
    AsyncIo::FailOpens(1);
    const s32 Handle = StreamingCache_OpenFile("music.str", 1);
    // The open fails later, while it is polled, so the caller still gets a valid-looking handle.
    // The failure reaches it through the reads, which complete with 0 bytes without a host read
    // being made.
    ASSERT_GT(Handle, 0);
    StreamingCache_QueueRead(Handle, 0, 100, Buffer[0], 50);
    StreamingCache_QueueRead(Handle, 100, 100, Buffer[1], 51);
    EXPECT_EQ(Collect(50), 0);
    EXPECT_EQ(Collect(51), 0);
    EXPECT_EQ(AsyncIo::Get().Reads, 0u);
    StreamingCache_CloseAll();
    EXPECT_EQ(host::OpenHandleCount(), 0);
}

TEST_F(StreamingCache, WaitAllAndResetEmptiesTheQueue)
{
    AsyncIo::SetPollsUntilDone(5);
    const s32 Handle = StreamingCache_OpenFile("music.str", 1);
    // Both reads share one buffer because their bytes are not checked; what matters is that the
    // wait empties the queue with the open still busy.
    StreamingCache_QueueRead(Handle, 0, 10, Buffer[0], 60);
    StreamingCache_QueueRead(Handle, 10, 10, Buffer[0], 61);
    StreamingCache_Poll();
    StreamingCache_WaitAllAndReset();
    EXPECT_EQ(GCacheQueue, nullptr);
    EXPECT_EQ(AsyncIo::PendingCount(), 0u);
    for (const SND_tdstCacheOperation& Operation : GCacheOperations)
        EXPECT_EQ(Operation.lState, SND_E_CacheFree);
    // The open it collected counts: the file reads on.
    StreamingCache_QueueRead(Handle, 10, 10, Buffer[1], 62);
    EXPECT_EQ(Collect(62), 10);
    EXPECT_EQ(std::string(Buffer[1], 10), Pattern(10, 10));
}
} // namespace
