#include "platform/host/kernel/host_clock.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/kernel/psp_kernel.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
class Audio : public ::testing::Test
{
protected:
    void TearDown() override { host::ConfigureAudioSink({}); }
};

TEST_F(Audio, TheBlockChannelKeepsScaledBlocks)
{
    host::AudioSinkOptions Options;
    Options.KeepBlocks = true;
    host::ConfigureAudioSink(Options);
    std::vector<int16_t> Block(2048 * 2, 1000);
    EXPECT_EQ(sceAudioOutput2OutputBlocking(0x8000, Block.data()), kSceErrorAudioChannelNotReserved);
    EXPECT_EQ(sceAudioOutput2Reserve(100), kSceErrorAudioInvalidSize);
    ASSERT_EQ(sceAudioOutput2Reserve(2048), 0);
    EXPECT_EQ(sceAudioOutput2Reserve(2048), kSceErrorAudioChannelAlreadyReserved);
    EXPECT_EQ(sceAudioOutput2OutputBlocking(0x4000, Block.data()), 2048);
    EXPECT_EQ(sceAudioOutput2OutputBlocking(0x8000, nullptr), 2048);
    const std::vector<std::vector<int16_t>> Kept = host::AudioKeptBlocks();
    ASSERT_EQ(Kept.size(), 2u);
    EXPECT_EQ(Kept[0][0], 500);
    EXPECT_EQ(Kept[1][4095], 0);
    EXPECT_EQ(host::AudioFramesOutput(), 4096u);
    EXPECT_EQ(sceAudioOutput2Release(), 0);
    EXPECT_FALSE(host::AudioChannelReserved());
    EXPECT_EQ(sceWaveAudioSetVolume(1, 0x8000, 0x4000), 0);
    int32_t Left = 0, Right = 0;
    host::AudioWaveVolume(1, &Left, &Right);
    EXPECT_EQ(Right, 0x4000);
    EXPECT_EQ(sceWaveAudioSetVolume(8, 0, 0), kSceErrorInvalidArgument);
}

// An output returns once no more than the lead is left to play, its own
// block included: with the sink's lead, or a lead of one block, the outputs
// that fit into the lead return at once, the next one once enough of the
// first block has played.
TEST_F(Audio, RealTimeOutputWaitsUntilOnlyTheLeadIsLeftToPlay)
{
    for (uint32_t Lead : {host::kClockLeadFrames, 2048u})
    {
        SCOPED_TRACE(Lead);
        const uint32_t AtOnce = Lead / 2048;
        host::ScopedManualClock Clock(1000);
        host::AudioSinkOptions Options;
        Options.RealTime = true;
        Options.ClockLeadFrames = Lead;
        host::ConfigureAudioSink(Options);
        ASSERT_EQ(sceAudioOutput2Reserve(2048), 0);
        for (uint32_t i = 0; i < AtOnce; ++i)
            sceAudioOutput2OutputBlocking(0x8000, nullptr);
        EXPECT_EQ(Clock->NowMicroseconds(), 1000u);
        sceAudioOutput2OutputBlocking(0x8000, nullptr);
        const uint64_t Played = (AtOnce + 1) * 2048u - Lead;
        EXPECT_EQ(Clock->NowMicroseconds(), 1000u + (Played * 1000000u + 44099u) / 44100u);
        host::ConfigureAudioSink({});
    }
}

// The sound thread of a busy machine is woken late: the clock-paced speakers
// play out what it queued ahead, and only a thread later than that lead
// leaves silence in the sound (the WAV file, as played, holds it). Each case:
// how late the fourth of six blocks comes, and the silence heard.
TEST_F(Audio, AProducerWokenLateWithinTheLeadLeavesNoSilence)
{
    constexpr uint64_t kBlock = (2048u * 1000000u + 44099u) / 44100u;
    const struct
    {
        uint64_t LateMicroseconds;
        bool Silence;
    } Cases[] = {{0, false}, {30000, false}, {60000, false}, {90000, false}, {140000, true}};
    const std::string Wav = ::testing::TempDir() + "halvorn-audio-lead-" + std::to_string(getpid()) + ".wav";
    std::vector<int16_t> Block(2048 * 2, 1000);
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(Case.LateMicroseconds);
        host::ScopedManualClock Clock(0);
        host::AudioSinkOptions Options;
        Options.RealTime = true;
        Options.WavPath = Wav;
        host::ConfigureAudioSink(Options);
        ASSERT_EQ(sceAudioOutput2Reserve(2048), 0);
        for (int i = 0; i < 6; ++i)
        {
            if (i == 3) Clock->Advance(Case.LateMicroseconds);
            sceAudioOutput2OutputBlocking(0x8000, Block.data());
        }
        Clock->Advance(4 * kBlock);
        host::CloseAudioSink();
        const host::AudioLeadRecord Lead = host::AudioClockLead();
        host::ConfigureAudioSink({});
        // The frames as played, from the first sounding one to the last.
        std::vector<int16_t> Played;
        if (std::FILE* File = std::fopen(Wav.c_str(), "rb"))
        {
            std::fseek(File, 44, SEEK_SET);
            int16_t Frame[2];
            while (std::fread(Frame, sizeof(int16_t), 2, File) == 2)
                Played.push_back(Frame[0]);
            std::fclose(File);
        }
        std::remove(Wav.c_str());
        size_t First = 0, Last = Played.size();
        while (First < Last && Played[First] == 0)
            ++First;
        while (Last > First && Played[Last - 1] == 0)
            --Last;
        size_t Silent = 0;
        for (size_t i = First; i < Last; ++i)
            Silent += Played[i] == 0;
        EXPECT_EQ(Last - First - Silent, 6u * 2048u);
        EXPECT_EQ(Silent > 0, Case.Silence) << Silent << " silent frames";
        EXPECT_EQ(Lead.Outputs, 3u); // the first three blocks fill the lead
        EXPECT_EQ(Lead.Dropouts, Case.Silence ? 1u : 0u);
        EXPECT_EQ(Lead.MissedFrames, Silent);
    }
}

// A program's thread that feeds the output (the audio worker) waits for the
// room of its next block as others move a test's clock, and never moves the
// clock itself: the clock moved a block on lets its second output go; a wait
// for its end lets it drive the clock to the block's time (nobody else
// would); a stop ends its output where the clock stands.
std::atomic<int> GOutputsDone{0};
int32_t OutputTwoBlocks(SceSize, void*)
{
    for (int i = 0; i < 2; ++i)
    {
        sceAudioOutput2OutputBlocking(0x8000, nullptr);
        ++GOutputsDone;
    }
    return 0;
}

TEST_F(Audio, AProgramsOutputThreadFollowsTheTestsClock)
{
    constexpr uint64_t kBlock = (2048u * 1000000u + 44099u) / 44100u;
    enum class Then
    {
        MoveTheClock,
        WaitForItsEnd,
        StopTheOutput
    };
    const struct
    {
        Then What;
        uint64_t ClockAfter;
    } Cases[] = {{Then::MoveTheClock, kBlock}, {Then::WaitForItsEnd, kBlock}, {Then::StopTheOutput, 0}};
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(int(Case.What));
        host::ScopedManualClock Clock(0);
        host::AudioSinkOptions Options;
        Options.RealTime = true;
        // A lead of one block: the second output waits for the first block.
        Options.ClockLeadFrames = 2048;
        host::ConfigureAudioSink(Options);
        ASSERT_EQ(sceAudioOutput2Reserve(2048), 0);
        GOutputsDone = 0;
        const SceUID Thread = sceKernelCreateThread("output", OutputTwoBlocks, 0x20, 0x4000, 0, nullptr);
        ASSERT_GT(Thread, 0);
        ASSERT_EQ(sceKernelStartThread(Thread, 0, nullptr), 0);
        // In its second output: the first block has yet to play.
        while (host::AudioBlocksOutput() < 2)
            std::this_thread::yield();
        EXPECT_EQ(GOutputsDone.load(), 1);
        if (Case.What == Then::MoveTheClock)
        {
            Clock->Advance(kBlock);
            while (GOutputsDone.load() < 2)
                std::this_thread::yield();
        }
        if (Case.What == Then::StopTheOutput) host::AudioStopAll();
        EXPECT_EQ(sceKernelWaitThreadEnd(Thread, nullptr), 0);
        EXPECT_EQ(GOutputsDone.load(), 2);
        EXPECT_EQ(Clock->NowMicroseconds(), Case.ClockAfter);
        EXPECT_EQ(sceKernelDeleteThread(Thread), 0);
        host::ConfigureAudioSink({});
    }
}

TEST_F(Audio, AHeldOutputMovesOnBlockByBlock)
{
    host::AudioSinkOptions Options;
    Options.Hold = true;
    host::ConfigureAudioSink(Options);
    ASSERT_EQ(sceAudioOutput2Reserve(2048), 0);
    std::thread Player(
        []
        {
            while (sceAudioOutput2OutputBlocking(0x8000, nullptr) > 0)
            {
            }
        });
    host::AudioWaitHeld();
    EXPECT_EQ(host::AudioBlocksOutput(), 1u);
    EXPECT_TRUE(host::AudioReleaseBlock());
    EXPECT_EQ(host::AudioBlocksOutput(), 2u);
    EXPECT_TRUE(host::AudioReleaseBlock());
    EXPECT_EQ(host::AudioBlocksOutput(), 3u);
    // Stopping the output lets the held player go; its next output fails.
    host::AudioStopAll();
    Player.join();
    EXPECT_FALSE(host::AudioChannelReserved());
}

// One block of 64 frames of 7s through a sink set up with Options, then
// closed.
void OutputOneBlock(const host::AudioSinkOptions& Options)
{
    host::ConfigureAudioSink(Options);
    ASSERT_EQ(sceAudioOutput2Reserve(64), 0);
    std::vector<int16_t> Block(64 * 2, 7);
    sceAudioOutput2OutputBlocking(0x8000, Block.data());
    host::CloseAudioSink();
}

TEST_F(Audio, TheSinkWritesAWavFile)
{
    const std::string Path = ::testing::TempDir() + "halvorn_audio_test.wav";
    host::AudioSinkOptions Options;
    Options.WavPath = Path;
    OutputOneBlock(Options);
    std::FILE* File = std::fopen(Path.c_str(), "rb");
    ASSERT_NE(File, nullptr);
    uint8_t Bytes[44 + 256] = {};
    EXPECT_EQ(std::fread(Bytes, 1, sizeof(Bytes) + 1, File), sizeof(Bytes));
    std::fclose(File);
    std::remove(Path.c_str());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Bytes), 4), "RIFF");
    EXPECT_EQ(Bytes[40] | Bytes[41] << 8, 256);
    EXPECT_EQ(Bytes[24] | Bytes[25] << 8 | Bytes[26] << 16, 44100);
    EXPECT_EQ(Bytes[44], 7);
}

// A relaunched program continues the WAV file after the frames its header
// counts, never past the file's end: a header that claims more than the
// file holds (or so much that the place wraps) neither leaves a hole nor
// writes over the header.
TEST_F(Audio, AContinuedWavResumesAfterTheFramesTheFileHolds)
{
    const std::string Path = ::testing::TempDir() + "halvorn_audio_continued.wav";
    const struct
    {
        uint32_t Claimed; // the data size the header says
        size_t Held;      // the frame bytes the file holds
        size_t Kept;      // those the continued file keeps
    } Cases[] = {{256, 256, 256}, {0xFFFFFFF0u, 256, 256}, {1u << 30, 8, 8}, {258, 300, 256}};
    for (const auto& C : Cases)
    {
        host::AudioSinkOptions Options;
        Options.WavPath = Path;
        host::ConfigureAudioSink(Options); // a file of the sink's own form
        host::CloseAudioSink();
        {
            std::FILE* File = std::fopen(Path.c_str(), "r+b");
            ASSERT_NE(File, nullptr);
            std::fseek(File, 40, SEEK_SET);
            const uint8_t Size[4] = {uint8_t(C.Claimed), uint8_t(C.Claimed >> 8), uint8_t(C.Claimed >> 16),
                                     uint8_t(C.Claimed >> 24)};
            std::fwrite(Size, 1, 4, File);
            const std::vector<uint8_t> Held(C.Held, 5);
            std::fwrite(Held.data(), 1, Held.size(), File);
            std::fclose(File);
        }
        Options.WavAppend = true;
        OutputOneBlock(Options);
        std::FILE* File = std::fopen(Path.c_str(), "rb");
        ASSERT_NE(File, nullptr);
        std::vector<uint8_t> Bytes(44 + C.Kept + 256 + 1);
        const size_t Read = std::fread(Bytes.data(), 1, Bytes.size(), File);
        std::fclose(File);
        EXPECT_EQ(Read, 44 + C.Kept + 256) << C.Claimed;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(Bytes.data()), 4), "RIFF") << C.Claimed;
        EXPECT_EQ(uint32_t(Bytes[40] | Bytes[41] << 8 | Bytes[42] << 16 | Bytes[43] << 24), C.Kept + 256)
            << C.Claimed;
        EXPECT_EQ(Bytes[44 + C.Kept - 1], 5) << C.Claimed;
        EXPECT_EQ(Bytes[44 + C.Kept], 7) << C.Claimed;
    }
    std::remove(Path.c_str());
}
} // namespace
