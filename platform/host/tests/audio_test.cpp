/*
 * Drives the blocking audio output calls against a configurable host sink and checks return codes,
 * volume scaling, clock timing, held playback and the WAV file it writes. The sink is shared by
 * the tests, so each one configures it first and then reserves the channel before expecting output
 * to succeed.
 */
#include "platform/host/host_clock.h"
#include "platform/host/psp_audio.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
class Audio : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends a test early, so hold, real-time or file options do not carry
    // over into the next test.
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
    // Volume 0x8000 is full scale, so 0x4000 halves the samples: 1000 * 0x4000 / 0x8000 = 500. The
    // result is the frame count, not the sample count of 4096.
    EXPECT_EQ(sceAudioOutput2OutputBlocking(0x4000, Block.data()), 2048);
    // A null block plays as silence and still counts its 2048 frames, which brings the total to
    // 4096.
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

TEST_F(Audio, RealTimeOutputWaitsForTheBlockBefore)
{
    host::ScopedManualClock Clock(1000);
    host::AudioSinkOptions Options;
    Options.RealTime = true;
    host::ConfigureAudioSink(Options);
    ASSERT_EQ(sceAudioOutput2Reserve(2048), 0);
    sceAudioOutput2OutputBlocking(0x8000, nullptr);
    EXPECT_EQ(Clock->NowMicroseconds(), 1000u);
    // 2048 frames at 44100 Hz last 46439.9 microseconds; adding 44099 before dividing rounds this
    // up to 46440, so the clock ends at 47440.
    sceAudioOutput2OutputBlocking(0x8000, nullptr);
    // The block before has played once the clock has passed its 2048 frames.
    EXPECT_EQ(Clock->NowMicroseconds(), 1000u + (2048u * 1000000u + 44099u) / 44100u);
}

TEST_F(Audio, AHeldOutputMovesOnBlockByBlock)
{
    host::AudioSinkOptions Options;
    Options.Hold = true;
    host::ConfigureAudioSink(Options);
    // Asserted before the thread exists: returning past a joinable std::thread would terminate the
    // program.
    ASSERT_EQ(sceAudioOutput2Reserve(2048), 0);
    std::thread Player(
        []
        {
            while (sceAudioOutput2OutputBlocking(0x8000, nullptr) > 0)
            {
            }
        });
    // Without this wait the count below could be read before the player has output its first
    // block.
    host::AudioWaitHeld();
    EXPECT_EQ(host::AudioBlocksOutput(), 1u);
    EXPECT_TRUE(host::AudioReleaseBlock());
    EXPECT_EQ(host::AudioBlocksOutput(), 2u);
    EXPECT_TRUE(host::AudioReleaseBlock());
    EXPECT_EQ(host::AudioBlocksOutput(), 3u);
    // Stopping the output lets the held player go; its next output fails.
    host::AudioStopAll();
    // Joining before the stop would hang, since the player would still be held inside its output
    // call.
    Player.join();
    EXPECT_FALSE(host::AudioChannelReserved());
}

TEST_F(Audio, TheSinkWritesAWavFile)
{
    const std::string Path = ::testing::TempDir() + "halvorn_audio_test.wav";
    host::AudioSinkOptions Options;
    Options.WavPath = Path;
    host::ConfigureAudioSink(Options);
    ASSERT_EQ(sceAudioOutput2Reserve(64), 0);
    std::vector<int16_t> Block(64 * 2, 7);
    sceAudioOutput2OutputBlocking(0x8000, Block.data());
    // The sink is closed before the file is read back, so its contents are complete.
    host::CloseAudioSink();
    std::FILE* File = std::fopen(Path.c_str(), "rb");
    ASSERT_NE(File, nullptr);
    // A 44-byte header, then 64 frames * 2 channels * 2 bytes = 256 bytes of samples.
    uint8_t Bytes[44 + 256] = {};
    EXPECT_EQ(std::fread(Bytes, 1, sizeof(Bytes) + 1, File), sizeof(Bytes));
    std::fclose(File);
    std::remove(Path.c_str());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Bytes), 4), "RIFF");
    EXPECT_EQ(Bytes[40] | Bytes[41] << 8, 256);
    // Header fields are little-endian: 44100 is 0xAC44, stored as 0x44, 0xAC, 0x00.
    EXPECT_EQ(Bytes[24] | Bytes[25] << 8 | Bytes[26] << 16, 44100);
    EXPECT_EQ(Bytes[44], 7);
}
} // namespace
