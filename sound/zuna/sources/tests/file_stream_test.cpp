/*
 * Plays a 200-byte range of a sound file through byte streams and watches the count of open
 * streams. Create opens a stream on the shared Location and records it for release in TearDown,
 * while Read repeats a request and polls the cache until data arrives. A stream holds its place in
 * the count only until its data is received, its read fails or it is released, and the tests
 * follow that place through each of these ways.
 */
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/sources/snd_file_stream.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/files/snd_stream_cache.h"
#include "sound/zuna/files/snd_stream_file.h"
#include "sound/zuna/files/tests/support/stream_script.h"

#include "core/base/address_word.h"

#include <cstring>
#include <string>

namespace
{
class FileStreams : public SoundFilesTest
{
protected:
    void SetUp() override
    {
        SoundFilesTest::SetUp();
        SND_fn_vInitSettings();
        SND_fn_vInitStreamFiles(1, 1.0e9f);
        SND_fn_vClearReportMarks();
        PutSound("music.str", Pattern(1000));
        char* szName = static_cast<char*>(SND_fn_pAlloc(16));
        std::strcpy(szName, "music.str");
        // The range is 200 bytes from offset 100 of the 1000-byte file, hence Pattern(200, 100) as
        // the expected data.
        Location = {1, appPointerToWord(szName), 100, -2, 200, 0};
        // The open-stream limit.
        SND_fn_vSetStreamPrefetchLength(2);
    }
    void TearDown() override
    {
        // Streams go before the stream files they read from. The loop takes references because the
        // release call clears the pointer it is given.
        for (SByteStream*& pStream : Streams)
            SND_fn_vReleaseByteStream(&pStream);
        SND_fn_vDesInitStreamFiles();
        SND_fn_vDesInitSettings();
        SoundFilesTest::TearDown();
    }
    SByteStream* Create()
    {
        SByteStream* pStream = nullptr;
        if (SND_fn_eCreateByteStream(&pStream, &Location, nullptr) != 0) return nullptr;
        Streams.push_back(pStream);
        return pStream;
    }
    // Reads, polling the cache while the stream starves.
    s32 Read(SByteStream* pStream, u32 Size, std::string* pOut)
    {
        // Requests must not exceed these 256 bytes.
        char Buffer[256];
        SND_tdstBufferRequest Request = {Size, Buffer};
        u32 Count = 0;
        // Starts as starving so that the loop runs at least once. It gives up after 50 reads and
        // returns C_STARVING. The cache is also polled once after the read that succeeds, and only
        // the last read's bytes are appended.
        s32 Result = C_STARVING;
        for (int Poll = 0; Poll < 50 && Result == C_STARVING; ++Poll, StreamingCache_Poll())
            Result = pStream->eRead(&Request, &Count, nullptr, 1);
        pOut->append(Buffer, Count);
        LastCount = Count;
        return Result;
    }
    static size_t Occurrences(const std::string& Text, const std::string& Part)
    {
        size_t Count = 0;
        for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
            ++Count;
        return Count;
    }
    DataLocation Location = {};
    std::vector<SByteStream*> Streams;
    u32 LastCount = 0;
};

TEST_F(FileStreams, LimitNearEndDrainAndEnd)
{
    SByteStream* pFirst = Create();
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(GOpenFileStreams, 2u);
    // The limit is 2, so both further attempts fail, yet the message appears once.
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(Create(), nullptr);
    EXPECT_EQ(Occurrences(Debug.Text(), "Too Many Streaming ::SStream"), 1u);

    // The whole range is small: the first read finds it received.
    std::string Data;
    // The place is given up as soon as the range is received, with 136 bytes still unread, which
    // lets another Create succeed.
    EXPECT_EQ(Read(pFirst, 64, &Data), C_NEAR_END);
    EXPECT_EQ(LastCount, 64u);
    EXPECT_EQ(GOpenFileStreams, 1u);
    EXPECT_NE(Create(), nullptr);
    EXPECT_EQ(Read(pFirst, 64, &Data), C_OK);
    // The seek has no effect here: the position stays at 128 and reading goes on from there.
    pFirst->vSeekBytes(0);
    EXPECT_EQ(pFirst->lTellBytes(), 128);
    EXPECT_EQ(Read(pFirst, 64, &Data), C_OK);
    // Three reads took 192 bytes, so the last 8 arrive together with the end.
    EXPECT_EQ(Read(pFirst, 64, &Data), C_END_OF_STREAM);
    EXPECT_EQ(LastCount, 8u);
    EXPECT_EQ(Data, Pattern(200, 100));
    EXPECT_EQ(pFirst->lTellBytes(), 200);
    EXPECT_EQ(Read(pFirst, 64, &Data), C_END_OF_STREAM);
    EXPECT_EQ(LastCount, 0u);
    // The position stays at 200 after the read that ends the stream and returns to 0 only after
    // the next, empty one.
    EXPECT_EQ(pFirst->lTellBytes(), 0);
}

TEST_F(FileStreams, FailedReadEndsTheStream)
{
    SND_tdstSampleResource Sample = {};
    Sample.lType = SND_C_lTypeSample;
    Sample.stLocation = Location;
    const void* OwnerRecord[1] = {&Sample};
    host::AsyncIo::FailReads(100);
    SByteStream* pStream = nullptr;
    ASSERT_EQ(SND_fn_eCreateByteStream(&pStream, &Location, OwnerRecord), 0);
    Streams.push_back(pStream);
    std::string Data;
    // A failed read looks like an end to the caller, not like C_ERROR, and later reads repeat it
    // with no bytes.
    EXPECT_EQ(Read(pStream, 64, &Data), C_END_OF_STREAM);
    // Code 13 prints once: the stream file has already reported the failed read.
    EXPECT_EQ(Occurrences(Debug.Text(), "Error reading file"), 1u) << Debug.Text();
    EXPECT_EQ(GOpenFileStreams, 0u);
    EXPECT_EQ(Read(pStream, 64, &Data), C_END_OF_STREAM);
    EXPECT_EQ(LastCount, 0u);
}

TEST_F(FileStreams, ReleaseLeavesTheCount)
{
    SByteStream* pStream = Create();
    ASSERT_NE(pStream, nullptr);
    EXPECT_EQ(GOpenFileStreams, 1u);
    // Streams holds a copy of this pointer, which the release below does not clear; left there,
    // TearDown would release the stream twice.
    Streams.clear();
    SND_fn_vReleaseByteStream(&pStream);
    EXPECT_EQ(pStream, nullptr);
    EXPECT_EQ(GOpenFileStreams, 0u);
}

TEST_F(FileStreams, MissingFileFailsCreation)
{
    char* szName = static_cast<char*>(SND_fn_pAlloc(16));
    std::strcpy(szName, "none.str");
    Location.ulMemoryAddress = appPointerToWord(szName);
    SByteStream* pStream = nullptr;
    // Creation itself reports the missing file, leaving the pointer null and taking no place in
    // the count.
    EXPECT_EQ(SND_fn_eCreateByteStream(&pStream, &Location, nullptr), -1);
    EXPECT_EQ(pStream, nullptr);
    EXPECT_EQ(GOpenFileStreams, 0u);
}
} // namespace
