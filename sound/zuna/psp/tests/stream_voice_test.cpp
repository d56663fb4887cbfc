// Streamed hardware voices: the 16 KB loop buffer SAS plays, refilled by
// halves from a byte stream as the audio thread's play-head estimate says SAS
// has left a half. The tests run the audio thread's quarter by hand (service,
// SAS mix of 512 frames, advance) and check, quarter by quarter, that the
// block SAS plays is the stream's block that is due.
#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_sas.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/files/snd_stream_cache.h"
#include "sound/zuna/files/snd_stream_file.h"
#include "sound/zuna/files/tests/support/stream_script.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/objects/snd_renderer_binding.h"
#include "sound/zuna/psp/snd_hardware_voice.h"
#include "sound/zuna/psp/snd_output.h"
#include "sound/zuna/psp/tests/support/renderer_fixture.h"
#include "tools/sound_fixtures/vag_builder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr u32 kBuffer = SND_C_ulStreamBufferBytes;
constexpr u32 kHalf = kBuffer / 2;
constexpr u32 kBlocksInBuffer = kBuffer / kVagBlockBytes;

// Resident stream data (a memory stream reads it through its address word).
alignas(64) u8 GData[96 * 1024];

SND_tdstSampleResource StreamSample(u32 ulBytes, bool bStreamed)
{
    SND_tdstSampleResource S = {};
    S.lType = SND_C_lTypeSample;
    S.ulSampleFlags = 44100u << 13 | 1u << 9;
    S.stLocation.lStreamed = bStreamed ? -1 : 0;
    S.stLocation.ulMemoryAddress = appPointerToWord(GData);
    S.stLocation.lDataRate = 25200;
    S.stLocation.ulByteLength = ulBytes;
    S.stLocation.ulFrameLength = ulBytes / 16 * 28;
    return S;
}

SND_tdstPlayRecord Centre()
{
    SND_tdstPlayRecord R = {};
    R.lPitch = 0x10000;
    R.ulPan = 64;
    R.ulFlags = SND_C_ulRecord2D;
    return R;
}

// One quarter of the audio thread: service, SAS mix, advance.
void RunQuarter()
{
    alignas(64) static s16 Out[512 * 2];
    HardwareStreamVoice::Service();
    ASSERT_EQ(__sceSasCoreWithMix(SND_fn_pGetSasCore(), Out, 0x1000, 0x1000), 0);
    HardwareStreamVoice::Advance(512);
}

// Follows the SAS voice through the loop buffer: the stream block it should
// play is the number of blocks it has moved through since key-on.
struct PlayTracker
{
    u32 ulWraps = 0;
    s32 lLastBlock = 0;
    // The stream block SAS is on now.
    u32 Due(s32 lBlock)
    {
        if (lBlock < lLastBlock) ++ulWraps;
        lLastBlock = lBlock;
        return ulWraps * kBlocksInBuffer + u32(lBlock) / kVagBlockBytes;
    }
};

class StreamVoices : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_EQ(__sceSasInit(SND_fn_pGetSasCore(), 512, 32, 0, 44100), 0);
        SND_fn_pCreateCriticalSection();
        host::ClearSasLog();
    }
    void TearDown() override
    {
        delete pVoice;
        EXPECT_TRUE(SND_g_lstStreamVoices.IsEmpty());
        SND_fn_vDeleteCriticalSection();
        __sceSasExit(SND_fn_pGetSasCore());
        SoundTest::TearDown();
    }
    // A voice over a memory stream of the numbered blocks 0 .. n-1.
    LockedHardwareVoice* Play(u32 ulBytes)
    {
        const std::string Blocks = BuildVagBlocks(ulBytes / kVagBlockBytes);
        std::memcpy(GData, Blocks.data(), Blocks.size());
        Sample = StreamSample(ulBytes, false);
        const SND_tdstPlayRecord R = Centre();
        pVoice = new LockedHardwareVoice(&Sample);
        EXPECT_EQ(pVoice->lPlay(&R, 0), 1);
        EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamInitialFill);
        return pVoice;
    }
    static void Quarter() { RunQuarter(); }
    host::SasVoiceState Sas() const { return host::SasVoice(pVoice->lSasVoice); }
    // Runs quarters until the voice has ended (at most Limit); at each one the
    // block SAS is on holds the stream block that is due, while that is real
    // data (below ulBlocks). The number of quarters run.
    u32 PlayOut(u32 ulBlocks, u32 ulLimit = 2000)
    {
        PlayTracker Track;
        u32 q = 0;
        for (; q < ulLimit && pVoice->bIsPlaying(); ++q)
        {
            Quarter();
            const host::SasVoiceState State = Sas();
            const u32 ulDue = Track.Due(State.Block);
            if (State.Sounding && ulDue < ulBlocks)
            {
                EXPECT_EQ(VagBlockNumber(pVoice->aBuffer + State.Block), ulDue) << "quarter " << q;
            }
        }
        return q;
    }
    u8 Flags(u32 ulBlock) const { return pVoice->aBuffer[ulBlock * 16 + 1]; }

    SND_tdstSampleResource Sample = {};
    LockedHardwareVoice* pVoice = nullptr;
};

TEST(StreamBlockMarks, EveryKindOnItsRegion)
{
    struct Case
    {
        u32 ulSize;
        s32 lKind;
        std::vector<std::pair<u32, u8>> Expected; // {block, flags}; 0xAA: left alone
    };
    const Case Cases[] = {
        {48, SND_E_MARKS_WHOLE, {{0, 7}, {1, 0xAA}, {2, 0xAA}}},
        {48, SND_E_MARKS_END, {{0, 2}, {1, 0xAA}, {2, 7}}},
        {16384, SND_E_MARKS_END, {{0, 2}, {1021, 2}, {1022, 1}, {1023, 7}}},
        {8192, SND_E_MARKS_END, {{0, 2}, {509, 2}, {510, 1}, {511, 7}, {512, 0xAA}}},
        {8192, SND_E_MARKS_FIRST_HALF, {{0, 6}, {1, 2}, {511, 2}, {512, 0xAA}}},
        {8192, SND_E_MARKS_SECOND_HALF, {{0, 2}, {510, 2}, {511, 3}, {512, 0xAA}}},
        {16384, SND_E_MARKS_WHOLE, {{0, 6}, {1, 2}, {1022, 2}, {1023, 3}}},
    };
    for (const Case& C : Cases)
    {
        std::vector<u8> Buffer(kBuffer, 0xAA);
        HardwareStreamVoice::MarkBlocks(Buffer.data(), C.ulSize, C.lKind);
        for (const auto& [ulBlock, ucFlags] : C.Expected)
            EXPECT_EQ(Buffer[ulBlock * 16 + 1], ucFlags)
                << C.ulSize << " kind " << C.lKind << " block " << ulBlock;
        // Only byte 1 of a block is written.
        for (u32 i = 0; i < kBuffer; ++i)
        {
            if (i % 16 != 1)
            {
                ASSERT_EQ(Buffer[i], 0xAA) << i;
            }
        }
        if (C.ulSize == 16384 && C.lKind == SND_E_MARKS_END)
        {
            for (u32 b = 0; b < 1022; ++b)
                ASSERT_EQ(Buffer[b * 16 + 1], 2) << b;
        }
    }
}

TEST_F(StreamVoices, TheInitialFillMarksTheWholeBufferAsALoopAndKeysOn)
{
    Play(4 * kBuffer);
    EXPECT_EQ(Sas().KeyedOn, false);
    Quarter();
    EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamStreaming);
    EXPECT_TRUE(Sas().KeyedOn);
    EXPECT_EQ(Flags(0), 6);
    EXPECT_EQ(Flags(1), 2);
    EXPECT_EQ(Flags(kBlocksInBuffer - 1), 3);
    EXPECT_EQ(VagBlockNumber(pVoice->aBuffer + kBuffer - 16), kBlocksInBuffer - 1);
    // 512 frames at pitch 1.0: 512 x 2 / 3.5 bytes.
    EXPECT_NEAR(pVoice->fPlayPos, 292.571f, 0.001f);
    EXPECT_NEAR(pVoice->fBytesPlayed, 292.571f, 0.001f);
    EXPECT_NEAR(pVoice->fGetPosition(), 292.571f * 1.75f / 44100.0f, 1e-6f);
    // SAS really is where the estimate says: 18 whole blocks in.
    EXPECT_EQ(Sas().Block, 18 * 16);
}

TEST_F(StreamVoices, AStreamIsPlayedInOrderAndEndsAfterItsLastBytes)
{
    // The stream ends with a full read into half 1, part of half 1, a full
    // read into half 0 and part of half 0. SAS stops on the end block of the
    // half the stream ended in, so everything before it has played.
    struct Case
    {
        u32 ulBytes;
        u32 ulEndBlock; // the block SAS stops on (flags 1)
    };
    const Case Cases[] = {
        {kBuffer + 2 * kHalf, kBlocksInBuffer - 2},
        {kBuffer + kHalf + 1024, kBlocksInBuffer - 2},
        {kBuffer + 3 * kHalf, kBlocksInBuffer / 2 - 2},
        {kBuffer + 2 * kHalf + 1024, kBlocksInBuffer / 2 - 2},
    };
    for (const Case& C : Cases)
    {
        Play(C.ulBytes);
        const u32 ulBlocks = C.ulBytes / kVagBlockBytes;
        PlayOut(ulBlocks);
        EXPECT_FALSE(pVoice->bIsPlaying()) << C.ulBytes;
        EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamEnding) << C.ulBytes;
        const host::SasVoiceState State = Sas();
        EXPECT_FALSE(State.Sounding) << C.ulBytes;
        EXPECT_EQ(u32(State.Block), C.ulEndBlock * 16) << C.ulBytes;
        EXPECT_EQ(Flags(C.ulEndBlock), 1);
        EXPECT_EQ(Flags(C.ulEndBlock + 1), 7);
        // Silence after the last bytes up to the end markers.
        const u32 ulLast = (ulBlocks - 1) % kBlocksInBuffer;
        EXPECT_EQ(VagBlockNumber(pVoice->aBuffer + ulLast * 16), ulBlocks - 1);
        for (u32 b = ulLast + 1; b <= C.ulEndBlock + 1; ++b)
            ASSERT_EQ(pVoice->aBuffer[b * 16 + 2], 0) << b;
        delete pVoice;
        pVoice = nullptr;
    }
}

TEST_F(StreamVoices, StreamsThatFitTheBufferPlayFromTheFirstFill)
{
    for (u32 ulBytes : {1600u, kBuffer, 0u})
    {
        Play(ulBytes);
        Quarter();
        EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamEnding) << ulBytes;
        EXPECT_TRUE(Sas().KeyedOn) << ulBytes;
        EXPECT_EQ(Flags(kBlocksInBuffer - 2), 1);
        EXPECT_EQ(Flags(kBlocksInBuffer - 1), 7);
        if (ulBytes < kBuffer)
        {
            EXPECT_EQ(pVoice->aBuffer[ulBytes + 2], 0); // cleared after the data
        }
        PlayOut(ulBytes / kVagBlockBytes);
        EXPECT_FALSE(pVoice->bIsPlaying()) << ulBytes;
        EXPECT_EQ(Sas().Block, s32(kBuffer - 32)) << ulBytes;
        delete pVoice;
        pVoice = nullptr;
    }
}

TEST_F(StreamVoices, PauseAndResumeKeepTheStateTheyInterrupted)
{
    Play(4 * kBuffer);
    // Paused before the first fill: no fill, no key-on until the resume.
    pVoice->vPause();
    Quarter();
    EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamPaused);
    EXPECT_FALSE(Sas().KeyedOn);
    pVoice->vResume();
    EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamInitialFill);
    Quarter();
    EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamStreaming);
    // Paused while streaming: the estimate holds still with SAS.
    pVoice->vPause();
    const float fPosition = pVoice->fGetPosition();
    const s32 lBlock = Sas().Block;
    for (int q = 0; q < 10; ++q)
        Quarter();
    EXPECT_EQ(pVoice->fGetPosition(), fPosition);
    EXPECT_EQ(Sas().Block, lBlock);
    pVoice->vPause(); // twice: still resumes into streaming
    pVoice->vResume();
    EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamStreaming);
    // Paused while ending: resumed, it still ends.
    while (pVoice->lStreamState == SND_C_lStreamStreaming)
        Quarter();
    pVoice->vPause();
    Quarter();
    pVoice->vResume();
    EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamEnding);
    for (int q = 0; q < 200 && pVoice->bIsPlaying(); ++q)
        Quarter();
    EXPECT_FALSE(pVoice->bIsPlaying());
}

TEST_F(StreamVoices, AVoicePausedWhileWaitingForASasVoiceFillsOnceResumed)
{
    // Every SAS voice taken: the voice waits without one.
    for (s32& lOwned : SND_g_a32_lSasVoiceTable)
        lOwned = 1;
    const std::string Blocks = BuildVagBlocks(4 * kBlocksInBuffer);
    std::memcpy(GData, Blocks.data(), Blocks.size());
    Sample = StreamSample(4 * kBuffer, false);
    const SND_tdstPlayRecord R = Centre();
    pVoice = new LockedHardwareVoice(&Sample);
    EXPECT_EQ(pVoice->lPlay(&R, 0), 1);
    EXPECT_EQ(pVoice->lSasVoice, -1);
    pVoice->vPause();
    for (s32& lOwned : SND_g_a32_lSasVoiceTable)
        lOwned = 0;
    // It takes a SAS voice and opens its stream, but stays paused.
    EXPECT_EQ(pVoice->lUpdate(&R, 0), 1);
    EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamPaused);
    Quarter();
    EXPECT_FALSE(Sas().KeyedOn);
    pVoice->vResume();
    Quarter();
    EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamStreaming);
    EXPECT_TRUE(Sas().KeyedOn);
    EXPECT_FALSE(Sas().Paused);
}

TEST_F(StreamVoices, ARefusedKeyOnEndsTheVoice)
{
    Play(4 * kBuffer);
    // SAS refuses every call while it is shut.
    __sceSasExit(SND_fn_pGetSasCore());
    HardwareStreamVoice::Service();
    ASSERT_EQ(__sceSasInit(SND_fn_pGetSasCore(), 512, 32, 0, 44100), 0);
    EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamEnding);
    EXPECT_EQ(pVoice->lSeenSounding, 1);
    EXPECT_FALSE(pVoice->bIsPlaying());
}

TEST_F(StreamVoices, TheRefillFollowsThePlayHeadAndTheGuard)
{
    Play(4 * kBuffer);
    Quarter();
    LockedHardwareVoice& V = *pVoice;
    // Half 0 is next: due once the head has left [guard, guard + half).
    struct Case
    {
        u32 ulPlayByte;
        s32 lNextHalf;
        s32 lPending;
        s32 lUnderrun;
    };
    const Case Cases[] = {
        {0, 0, 1, 1},    {127, 0, 1, 1},   {128, 0, 0, 1},   {8319, 0, 0, 0},
        {8320, 0, 1, 0}, {16255, 0, 1, 0}, {16256, 0, 1, 1}, {4000, 1, 1, 0},
        {8064, 1, 1, 1}, {8063, 1, 1, 0},  {9000, 1, 0, 1},  {16300, 1, 0, 0},
    };
    for (const Case& C : Cases)
    {
        V.ulPlayByte = C.ulPlayByte;
        V.lNextHalf = C.lNextHalf;
        V.lUnderrun = 0;
        V.CheckRefill();
        EXPECT_EQ(V.lRefillPending, C.lPending) << C.ulPlayByte << " next " << C.lNextHalf;
        EXPECT_EQ(V.CheckUnderrun(), C.lUnderrun != 0) << C.ulPlayByte << " next " << C.lNextHalf;
        EXPECT_EQ(V.lUnderrun, C.lUnderrun);
    }
    // A false answer leaves an underrun in progress to play out its half.
    V.lUnderrun = 1;
    V.fUnderrunBytes = 100.0f;
    V.ulPlayByte = 0;
    V.lNextHalf = 1;
    EXPECT_FALSE(V.CheckUnderrun());
    EXPECT_EQ(V.lUnderrun, 1);
    EXPECT_EQ(V.fUnderrunBytes, 100.0f);
}
class StreamVoiceFiles : public SoundFilesTest
{
protected:
    void SetUp() override
    {
        SoundFilesTest::SetUp();
        SND_fn_vInitSettings();
        SND_fn_vInitStreamFiles(1, 1.0e9f);
        SND_fn_vSetStreamPrefetchLength(2);
        ASSERT_EQ(__sceSasInit(SND_fn_pGetSasCore(), 512, 32, 0, 44100), 0);
        SND_fn_pCreateCriticalSection();
    }
    void TearDown() override
    {
        Binding.vDestroyHardwareVoice(lVoice);
        SND_fn_vDesInitStreamFiles();
        SND_fn_vDesInitSettings();
        SND_fn_vDeleteCriticalSection();
        __sceSasExit(SND_fn_pGetSasCore());
        SoundFilesTest::TearDown();
    }
    static void Quarter() { RunQuarter(); }

    CRendererBinding Binding;
    s32 lVoice = -1;
};

TEST_F(StreamVoiceFiles, AStarvingStreamPlaysAHalfOfSilenceThatThePositionDoesNotCount)
{
    // One chunk of the stream files' cache and four halves more: the chunk
    // arrives before the first fill, the rest only once the cache is polled.
    const u32 ulBytes = SND_C_ulStreamChunkSize + 4 * kHalf;
    const u32 ulBlocks = ulBytes / kVagBlockBytes;
    PutSound("voice.str", BuildVagBlocks(ulBlocks));
    char* szName = static_cast<char*>(SND_fn_pAlloc(16));
    std::strcpy(szName, "voice.str");
    SND_tdstSampleResource Sample = StreamSample(ulBytes, true);
    Sample.stLocation.ulMemoryAddress = appPointerToWord(szName);
    Sample.stLocation.lDataRate = -2;
    const SND_tdstSampleResource* pHolder = &Sample;
    const SND_tdstPlayRecord R = Centre();
    lVoice = Binding.lCreateHardwareVoice(&pHolder, &R);
    ASSERT_NE(lVoice, -1);
    LockedHardwareVoice& V = *appWordToPointer<LockedHardwareVoice>(u32(lVoice));

    // Nothing has arrived: the first fill waits.
    Quarter();
    EXPECT_EQ(V.lStreamState, SND_C_lStreamInitialFill);
    PollUntilIdle();
    Quarter();
    ASSERT_EQ(V.lStreamState, SND_C_lStreamStreaming);

    // SAS meets the stream's blocks in order, none skipped; the halves given
    // up hold silence.
    u32 ulLastSeen = 2 * 18; // two quarters played
    u32 ulUnderrunQuarters = 0;
    bool bPolled = false;
    bool bEnded = false;
    for (u32 q = 0; q < 3000 && !bEnded; ++q)
    {
        const bool bWasUnderrun = V.lUnderrun != 0;
        const float fBefore = V.fGetPosition();
        Quarter();
        if (bWasUnderrun && V.lUnderrun)
        {
            // Silence played during the underrun does not count.
            EXPECT_EQ(V.fGetPosition(), fBefore);
            ++ulUnderrunQuarters;
        }
        // Two halves given up in a row, then the cache is polled again.
        if (!bPolled && ulUnderrunQuarters >= 40)
        {
            PollUntilIdle();
            bPolled = true;
        }
        const host::SasVoiceState State = host::SasVoice(V.lSasVoice);
        // The alive check destroys an ended voice.
        if (!Binding.bIsHardwareVoiceAlive(lVoice))
        {
            bEnded = true;
            lVoice = -1;
            continue;
        }
        if (!State.Sounding) continue;
        const u8* pBlock = V.aBuffer + State.Block;
        if (pBlock[4] == 0)
        {
            EXPECT_EQ(pBlock[2], 0); // silence throughout
            continue;
        }
        const u32 ulNumber = VagBlockNumber(pBlock);
        EXPECT_GE(ulNumber, ulLastSeen) << "quarter " << q;
        EXPECT_LE(ulNumber, ulLastSeen + 19) << "quarter " << q;
        ulLastSeen = ulNumber;
    }
    EXPECT_TRUE(bPolled);
    EXPECT_GT(ulUnderrunQuarters, 0u);
    EXPECT_GE(ulLastSeen + 19, ulBlocks - 1);
    EXPECT_TRUE(bEnded);
}

TEST_F(StreamVoices, TheAudioThreadFeedsAStreamedVoiceUntilItEnds)
{
    // The renderer starts SAS and the audio thread (held at each block's
    // output) over the fixture's.
    __sceSasExit(SND_fn_pGetSasCore());
    SND_fn_vDeleteCriticalSection();
    auto Renderer = std::make_unique<ScopedTestRenderer>();
    Play(2 * kBuffer);
    const u32 ulBefore = host::AudioBlocksOutput();
    u32 ulBlocks = 0;
    for (; ulBlocks < 40 && pVoice->bIsPlaying(); ++ulBlocks)
        Renderer->Step();
    EXPECT_FALSE(pVoice->bIsPlaying());
    // 2048 blocks of 28 frames: 28 output blocks of 2048 frames and a little.
    EXPECT_GE(ulBlocks, 28u);
    EXPECT_LE(ulBlocks, 31u);
    EXPECT_EQ(pVoice->lStreamState, SND_C_lStreamEnding);
    bool bHeard = false;
    const std::vector<std::vector<int16_t>> Kept = host::AudioKeptBlocks();
    for (size_t b = ulBefore; b < Kept.size(); ++b)
        bHeard = bHeard || std::any_of(Kept[b].begin(), Kept[b].end(), [](int16_t v) { return v != 0; });
    EXPECT_TRUE(bHeard);
    delete pVoice;
    pVoice = nullptr;
    Renderer.reset();
    SND_fn_pCreateCriticalSection();
    ASSERT_EQ(__sceSasInit(SND_fn_pGetSasCore(), 512, 32, 0, 44100), 0);
}
} // namespace
