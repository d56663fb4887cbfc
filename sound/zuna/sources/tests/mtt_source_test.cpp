#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/sources/snd_mtt_source.h"
#include "tools/sound_fixtures/mtt_builder.h"
#include "sound/zuna/sources/tests/support/vector_byte_stream.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using MttSource = SoundTest;

std::vector<u8> Counting(u8 ucFirst, u32 ulCount)
{
    std::vector<u8> Out(ulCount);
    for (u32 i = 0; i < ulCount; ++i)
        Out[i] = static_cast<u8>(ucFirst + i);
    return Out;
}

// A byte stream over a vector whose answers can be bent: the read that
// reaches the end may answer C_OK (the end then comes with no data on the
// next read), and one read may starve.
class BentByteStream : public VectorByteStream
{
public:
    using VectorByteStream::VectorByteStream;

    s32 eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer, s32 lMustDeliver) override
    {
        if (Requests.size() == ulStarveAt)
        {
            Requests.push_back(pRequest->count);
            *pCount = 0;
            ulStarveAt = ~0u; // once
            return C_STARVING;
        }
        const s32 lResult = VectorByteStream::eRead(pRequest, pCount, pConsumer, lMustDeliver);
        if (lResult == C_END_OF_STREAM && *pCount > 0 && bEndComesLater)
        {
            lState = SND_C_lSourceRunning;
            return C_OK;
        }
        return lResult;
    }

    bool bEndComesLater = false;
    u32 ulStarveAt = ~0u;
};

// Two readers (any objects serve as keys) over a source built from the stream description.
struct Rig
{
    explicit Rig(const MttStreamSpec& Spec, u32 ulTracks = 0) : Stream(BuildMttStream(Spec))
    {
        const u32 ulCount = ulTracks ? ulTracks : u32(Spec.Preload.size());
        EXPECT_EQ(SND_fn_lCreateMttSource(&pSource, ulCount), 0);
        EXPECT_EQ(pSource->lAttachInput(&Stream), 0);
        for (u32 i = 0; i < ulCount; ++i)
            EXPECT_TRUE(pSource->bSetReader(&Keys[i], i));
    }
    ~Rig() { SND_fn_vReleaseMttSource(&pSource); }

    // Reads Count bytes for the track; the bytes delivered go to Got.
    s32 Read(u32 ulTrack, u32 ulCount, std::vector<u8>* pGot = nullptr)
    {
        std::vector<u8> Buffer(ulCount, 0xEE);
        SND_tdstBufferRequest Request = {ulCount, Buffer.data()};
        u32 ulGot = 0;
        const s32 lResult = pSource->eRead(&Request, &ulGot, &Keys[ulTrack], 1);
        Buffer.resize(ulGot);
        if (pGot) *pGot = Buffer;
        LastCount = ulGot;
        return lResult;
    }

    BentByteStream Stream;
    TMttSource* pSource = nullptr;
    int Keys[SND_C_ulMttMaxTracks] = {};
    u32 LastCount = 0;
};

// Track t's bytes: preload 10 x (t+1) bytes, then chunks of 20 and 30.
MttStreamSpec TwoChunkSpec(u32 ulTracks)
{
    MttStreamSpec Spec;
    Spec.Chunks.resize(2);
    for (u32 t = 0; t < ulTracks; ++t)
    {
        const u8 ucBase = static_cast<u8>(t * 64);
        Spec.Preload.push_back(Counting(ucBase, 10));
        Spec.Chunks[0].push_back(Counting(ucBase + 10, 20));
        Spec.Chunks[1].push_back(Counting(ucBase + 30, 30));
    }
    return Spec;
}

TEST_F(MttSource, BuilderWritesTheLayoutByteForByte)
{
    MttStreamSpec Spec;
    Spec.Preload = {{0xA0, 0xA1}, {0xB0}};
    Spec.Chunks = {{{0xC0, 0xC1, 0xC2}, {}}};
    const std::vector<u8> Golden = {
        0x08, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, // identifier, unused
        0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // 2 tracks, 1 chunk
        0x10, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, // chunk header 16, preload 11
        0x13, 0x00, 0x00, 0x00,                         // first chunk 19
        0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, // preload sizes
        0xA0, 0xA1, 0xB0,                               // preload bytes
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // chunk 3, no next chunk
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // track bytes 3 and 0
        0xC0, 0xC1, 0xC2,
    };
    EXPECT_EQ(BuildMttStream(Spec), Golden);
    std::vector<u8> Bent = BuildMttStream(MttWithHeaderTrackCount(MttEndingEarly(Spec), 3));
    EXPECT_EQ(Bent[8], 3);
    EXPECT_EQ(Bent[12], 2);
}

TEST_F(MttSource, TracksReadTheirOwnBytesAtTheirOwnSpeedToTheEnd)
{
    Rig R(TwoChunkSpec(2));
    std::vector<u8> Got;
    // Served from the preload: the input only gave header and preload.
    EXPECT_EQ(R.Read(0, 6, &Got), C_OK);
    EXPECT_EQ(Got, Counting(0, 6));
    EXPECT_EQ(R.Stream.Requests, (std::vector<u32>{28, 28}));

    // Track 1 runs ahead: preload, then both chunks; its own end arrives.
    EXPECT_EQ(R.Read(1, 40, &Got), C_OK);
    EXPECT_EQ(Got, Counting(64, 40));
    EXPECT_EQ(R.pSource->lTellBytes(&R.Keys[1]), 30); // bytes from the chunks
    EXPECT_EQ(R.Read(1, 100, &Got), C_END_OF_STREAM);
    EXPECT_EQ(Got, Counting(104, 20));
    EXPECT_EQ(R.pSource->lTellBytes(&R.Keys[1]), SND_C_lFinishedBytePosition);
    EXPECT_EQ(R.Stream.Requests.size(), 4u); // header, preload, two chunks

    // Track 0's bytes waited in its queue: one buffer per chunk read.
    EXPECT_EQ(R.pSource->pQueues[0].lQueuedBytes, 50);
    EXPECT_FALSE(R.pSource->bIsFinished());
    EXPECT_EQ(R.Read(0, 54, &Got), C_END_OF_STREAM);
    EXPECT_EQ(Got, Counting(6, 54));
    EXPECT_EQ(R.pSource->lState, SND_C_lSourceFinished);
    EXPECT_EQ(R.Read(0, 4), C_FINISHED);
    EXPECT_EQ(Debug.Text(), "");
}

TEST_F(MttSource, ATrackWithoutBytesInAChunkGetsNoBuffer)
{
    MttStreamSpec Spec = TwoChunkSpec(3);
    Spec.Chunks[0][1].clear();
    Rig R(Spec);
    R.Read(0, 20);
    EXPECT_EQ(R.pSource->BufferPool.Records.Count(), 2);
    EXPECT_EQ(R.pSource->pQueues[1].lQueuedBytes, 0);
    EXPECT_EQ(R.pSource->pQueues[2].lQueuedBytes, 20);
}

TEST_F(MttSource, ReaderAndStateFailures)
{
    Rig R(TwoChunkSpec(2));
    int Stranger = 0;
    SND_tdstBufferRequest Request = {4, nullptr};
    u32 ulCount = 9;
    EXPECT_EQ(R.pSource->eRead(&Request, &ulCount, &Stranger, 1), C_ERROR);
    EXPECT_EQ(ulCount, 0u);
    EXPECT_EQ(R.pSource->lTellBytes(&Stranger), -1);
    const std::vector<std::string> Lines = Debug.Lines();
    EXPECT_EQ(std::count(Lines.begin(), Lines.end(),
                         std::string(SND_fn_szGetErrorText(8)) + ": Problem associating tracks!\n"),
              2);

    EXPECT_FALSE(R.pSource->bSetReader(&Stranger, 1)); // taken
    EXPECT_FALSE(R.pSource->bSetReader(&Stranger, 2)); // no such track
    EXPECT_FALSE(R.pSource->bSetReader(nullptr, 0));
    EXPECT_TRUE(R.pSource->bRemoveReader(&R.Keys[1]));
    EXPECT_FALSE(R.pSource->bRemoveReader(&R.Keys[1]));
    EXPECT_TRUE(R.pSource->bSetReader(&Stranger, 1));

    R.pSource->lState = 7;
    EXPECT_EQ(R.Read(0, 4), C_ERROR);
    EXPECT_NE(Debug.Text().find("Invalid Tool state"), std::string::npos);
    R.pSource->lState = SND_C_lSourcePaused;
    EXPECT_EQ(R.Read(0, 4), C_PAUSED);

    TMttSource* pNone = nullptr;
    EXPECT_EQ(SND_fn_lCreateMttSource(&pNone, 0), -1);
    EXPECT_EQ(pNone, nullptr);
    EXPECT_FALSE(R.pSource->bSetTrackCount(1));
    EXPECT_FALSE(R.pSource->bSetTrackCount(12));
    EXPECT_TRUE(R.pSource->bSetTrackCount(5));
    EXPECT_TRUE(R.pSource->bSetReader(&Stranger, 4));
}

TEST_F(MttSource, BrokenStreamsFinishTheSourceWithTheirMessage)
{
    struct Case
    {
        const char* szName;
        MttStreamSpec Spec;
        u32 ulSourceTracks;
        bool bEndComesLater;
        const char* szMessage;
        u32 ulCode;
    };
    const std::string Never = "Problem found with stream source, C_END_OF_STREAM never returned!!";
    const std::string Without =
        "Problem found with stream source, C_END_OF_STREAM returned without last chunck retrieved!!";
    const Case Cases[] = {
        {"track count", MttWithHeaderTrackCount(TwoChunkSpec(3), 3), 4, false, "invalid MTT file format", 13},
        {"end before the last chunk", MttEndingEarly(TwoChunkSpec(2)), 2, false, Never.c_str(), 8},
        {"end without data", MttEndingEarly(TwoChunkSpec(2)), 2, true, Without.c_str(), 8},
    };
    for (const Case& C : Cases)
    {
        Debug.Clear();
        Rig R(C.Spec, C.ulSourceTracks);
        R.Stream.bEndComesLater = C.bEndComesLater;
        s32 lResult = C_OK;
        for (int i = 0; i < 8 && lResult == C_OK; ++i)
            lResult = R.Read(0, 25);
        EXPECT_EQ(lResult, C_ERROR) << C.szName;
        EXPECT_NE(Debug.Text().find(std::string(SND_fn_szGetErrorText(C.ulCode)) + ": " + C.szMessage),
                  std::string::npos)
            << C.szName << ": " << Debug.Text();
    }
}

// Sizes taken from the stream are checked before they are used.
TEST_F(MttSource, SizesThatBreakTheStreamAreFormatErrors)
{
    struct Case
    {
        const char* szName;
        u32 ulOffset; // byte patched in the two-track stream
        u32 ulValue;
    };
    // Two tracks: header 28, preload 8 + 20 bytes, chunk header 16.
    const Case Cases[] = {
        {"preload sizes beyond the block", 28, 11},
        {"preload smaller than its table", 20, 4},
        {"next chunk beyond any real chunk", 56 + 4, 0x7FFFFFF0},
        {"next chunk smaller than its header", 56 + 4, 8},
        {"track bytes beyond the chunk", 56 + 8, 200},
        {"first chunk beyond any real chunk", 24, 0x40000000},
    };
    for (const Case& C : Cases)
    {
        Debug.Clear();
        Rig R(TwoChunkSpec(2));
        R.Stream.Bytes[C.ulOffset] = static_cast<u8>(C.ulValue);
        R.Stream.Bytes[C.ulOffset + 1] = static_cast<u8>(C.ulValue >> 8);
        R.Stream.Bytes[C.ulOffset + 2] = static_cast<u8>(C.ulValue >> 16);
        R.Stream.Bytes[C.ulOffset + 3] = static_cast<u8>(C.ulValue >> 24);
        s32 lResult = C_OK;
        for (int i = 0; i < 4 && lResult == C_OK; ++i)
            lResult = R.Read(0, 25);
        EXPECT_EQ(lResult, C_ERROR) << C.szName;
        EXPECT_NE(Debug.Text().find("invalid MTT file format"), std::string::npos)
            << C.szName << ": " << Debug.Text();
        EXPECT_EQ(R.pSource->lState, SND_C_lSourceFinished) << C.szName;
    }
}

TEST_F(MttSource, AStarvingInputGivesThePreloadBytesBack)
{
    Rig R(TwoChunkSpec(2));
    R.Stream.ulStarveAt = 2; // the first chunk read
    std::vector<u8> Got;
    EXPECT_EQ(R.Read(0, 15, &Got), C_STARVING);
    EXPECT_EQ(R.LastCount, 0u);
    EXPECT_EQ(R.Read(0, 15, &Got), C_OK);
    EXPECT_EQ(Got, Counting(0, 15));
    EXPECT_EQ(R.pSource->lTellBytes(&R.Keys[0]), 5);
}

TEST_F(MttSource, RestartReadsTheHeaderAgainAndKeepsTheSourceAlive)
{
    Rig R(TwoChunkSpec(2));
    std::vector<u8> Got;
    EXPECT_EQ(R.Read(0, 60), C_END_OF_STREAM);
    EXPECT_EQ(R.Read(1, 60), C_END_OF_STREAM);
    EXPECT_EQ(R.pSource->lTellBytes(&R.Keys[1]), SND_C_lFinishedBytePosition);

    // Every track read its end before the owner looped: the restart revives
    // the finished source, and a track's next pass counts from 0.
    R.pSource->vRestart();
    EXPECT_EQ(R.pSource->lState, SND_C_lSourceRunning);
    R.Stream.vSeekBytes(0);
    R.Stream.lState = SND_C_lSourceRunning;
    EXPECT_EQ(R.Read(1, 15, &Got), C_OK);
    EXPECT_EQ(R.pSource->lTellBytes(&R.Keys[1]), 5); // the chunk bytes, as in the first pass
    EXPECT_EQ(R.Read(1, 45, &Got), C_END_OF_STREAM);
    EXPECT_EQ(Got, Counting(64 + 15, 45));
    EXPECT_EQ(R.Read(0, 60), C_END_OF_STREAM);
    EXPECT_EQ(R.pSource->lState, SND_C_lSourceRunning);
}
// A multitrack tool that moves to other data resets its source, finished or not.
TEST_F(MttSource, AResetSourceRunsAgain)
{
    Rig R(TwoChunkSpec(2));
    EXPECT_EQ(R.Read(0, 60), C_END_OF_STREAM);
    EXPECT_EQ(R.Read(1, 60), C_END_OF_STREAM);
    EXPECT_EQ(R.pSource->lState, SND_C_lSourceFinished);

    ASSERT_TRUE(R.pSource->bSetTrackCount(2));
    EXPECT_EQ(R.pSource->lState, SND_C_lSourceRunning);
    EXPECT_EQ(R.pSource->ppReaders[0], nullptr);
    R.Stream.vSeekBytes(0);
    R.Stream.lState = SND_C_lSourceRunning;
    EXPECT_TRUE(R.pSource->bSetReader(&R.Keys[0], 0));
    std::vector<u8> Got;
    EXPECT_EQ(R.Read(0, 10, &Got), C_OK);
    EXPECT_EQ(Got, Counting(0, 10));
}

// Bytes queued for a slower track belong to the data read before the reset:
// after it the track reads the new data only.
TEST_F(MttSource, AResetDropsTheBytesQueuedForTheOldData)
{
    Rig R(TwoChunkSpec(2));
    EXPECT_EQ(R.Read(0, 60), C_END_OF_STREAM);
    EXPECT_EQ(R.pSource->pQueues[1].lQueuedBytes, 50);

    MttStreamSpec Next = TwoChunkSpec(2);
    for (auto& Chunk : Next.Chunks)
        for (auto& Bytes : Chunk)
            for (u8& ucByte : Bytes)
                ucByte ^= 0x80;
    BentByteStream NextStream(BuildMttStream(Next));
    ASSERT_TRUE(R.pSource->bDetachInput(0));
    ASSERT_EQ(R.pSource->lAttachInput(&NextStream), 0);
    ASSERT_TRUE(R.pSource->bSetTrackCount(2));
    EXPECT_EQ(R.pSource->pQueues[1].lQueuedBytes, 0);
    EXPECT_EQ(R.pSource->pQueues[1].lBytesToEnd, -1);
    for (u32 i = 0; i < 2; ++i)
        EXPECT_TRUE(R.pSource->bSetReader(&R.Keys[i], i));
    std::vector<u8> Got;
    EXPECT_EQ(R.Read(1, 60, &Got), C_END_OF_STREAM);
    std::vector<u8> Expected = Next.Preload[1];
    for (const auto& Chunk : Next.Chunks)
        Expected.insert(Expected.end(), Chunk[1].begin(), Chunk[1].end());
    EXPECT_EQ(Got, Expected);
    EXPECT_EQ(Debug.Text(), "");
}
} // namespace
