/*
 * Drives the software mixer behind the __sceSas calls with sound data built so that every expected
 * output sample can be worked out by hand. The fixture sets up one shared core for each test; a
 * test builds blocks, keys a voice on, mixes 512 stereo frames and checks the samples, the end
 * flags or the voice state. Voice state moves on from one mix to the next, so the order of key-on,
 * pause, key-off and mix calls matters.
 */
#include "platform/host/media/psp_sas.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
alignas(64) uint8_t GCore[256];

class Sas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log is cleared after the init, so a test that compares the whole log sees its own
        // calls only.
        ASSERT_EQ(__sceSasInit(GCore, 512, 32, 0, 44100), 0);
        host::ClearSasLog();
    }
    void TearDown() override { __sceSasExit(GCore); }

    // Blocks whose sample n is n & 7 (shift 12: the nibble itself), with the
    // given flags.
    static std::vector<uint8_t> Blocks(std::vector<uint8_t> Flags)
    {
        std::vector<uint8_t> Data(Flags.size() * 16, 0);
        for (size_t b = 0; b < Flags.size(); ++b)
        {
            Data[b * 16] = 12;
            Data[b * 16 + 1] = Flags[b];
            // Two samples a byte, low nibble first: byte 3 is 0x76 (samples 6 and 7), byte 4 is
            // 0x10 (samples 8 and 9, wrapped). A block holds 28 samples and the count starts again
            // at 0 in the next one.
            for (int i = 0; i < 14; ++i)
                Data[b * 16 + 2 + i] = uint8_t(((2 * i + 1) & 7) << 4 | ((2 * i) & 7));
        }
        return Data;
    }
    // Keys the voice on at full volume with an instant attack.
    static void Start(int32_t Voice, const std::vector<uint8_t>& Data, int32_t Loop = 0)
    {
        ASSERT_EQ(__sceSasSetVoice(GCore, Voice, Data.data(), int32_t(Data.size()), Loop), 0);
        ASSERT_EQ(__sceSasSetADSR(GCore, Voice, 15, 0x40000000, 0, 0, 0x40000000), 0);
        ASSERT_EQ(__sceSasSetVolume(GCore, Voice, 4096, 4096, 0, 0), 0);
        ASSERT_EQ(__sceSasSetKeyOn(GCore, Voice), 0);
    }
    static std::vector<int16_t> Mix()
    {
        alignas(64) static int16_t Buffer[1024];
        // The buffer is static and the call mixes into what it already holds, so the last mix must
        // be wiped first.
        std::fill(std::begin(Buffer), std::end(Buffer), 0);
        // EXPECT, because ASSERT needs a function that returns void.
        EXPECT_EQ(__sceSasCoreWithMix(GCore, Buffer, 4096, 4096), 0);
        return std::vector<int16_t>(std::begin(Buffer), std::end(Buffer));
    }
    // A set bit means the voice has ended or was never started. The cast keeps voice 31's bit from
    // making the shift signed.
    static bool Idle(int32_t Voice) { return (uint32_t(__sceSasGetEndFlag(GCore)) >> Voice) & 1; }
};

TEST_F(Sas, InitChecksItsSettings)
{
    EXPECT_EQ(__sceSasInit(GCore, 100, 32, 0, 44100), kSceErrorSasInvalidGrain);
    EXPECT_EQ(__sceSasInit(GCore, 512, 33, 0, 44100), kSceErrorSasInvalidVoiceCount);
    EXPECT_EQ(__sceSasInit(GCore, 512, 32, 1, 44100), kSceErrorSasInvalidOutputMode);
    EXPECT_EQ(__sceSasInit(GCore, 512, 32, 0, 48000), kSceErrorSasInvalidRate);
    ASSERT_EQ(__sceSasInit(GCore, 512, 32, 0, 44100), 0);
    EXPECT_EQ(uint32_t(__sceSasGetEndFlag(GCore)), 0xFFFFFFFFu);
}

TEST_F(Sas, VoicesDecodeAtTheirPitchAndVolume)
{
    // 40 blocks give 1,120 samples, enough for the 1,024 that one mix reads at double pitch, so
    // the voice cannot run out.
    const std::vector<uint8_t> Data = Blocks(std::vector<uint8_t>(40, 0));
    Start(0, Data);
    std::vector<int16_t> Out = Mix();
    // Frame 0 is the envelope's start; then sample n of the block.
    EXPECT_EQ(Out[0], 0);
    EXPECT_EQ(Out[2], 1);
    EXPECT_EQ(Out[3], 1);
    EXPECT_EQ(Out[2 * 7], 7);
    EXPECT_EQ(Out[2 * 8], 0);
    // Pitch 8192 steps two samples a frame; volume 2048 halves the left side.
    Start(1, Data);
    // Voice 0 would otherwise add its own samples to the sums below.
    ASSERT_EQ(__sceSasSetKeyOff(GCore, 0), 0);
    ASSERT_EQ(__sceSasSetPitch(GCore, 1, 8192), 0);
    ASSERT_EQ(__sceSasSetVolume(GCore, 1, 4096, 2048, 0, 0), 0);
    Out = Mix();
    EXPECT_EQ(Out[2 * 1], 2);
    EXPECT_EQ(Out[2 * 3], 6);
    // Frame 3 reads sample 6; the second volume, 2048 of 4096, makes it 3 at the odd index.
    EXPECT_EQ(Out[2 * 3 + 1], 3);
    EXPECT_EQ(__sceSasSetPitch(GCore, 1, 0), kSceErrorSasInvalidPitch);
    EXPECT_EQ(__sceSasSetVolume(GCore, 1, 4097, 0, 0, 0), kSceErrorSasInvalidVolume);
}

TEST_F(Sas, BlockFlagsLoopAndEndTheVoice)
{
    struct Case
    {
        const char* szWhat;
        std::vector<uint8_t> Flags;
        int32_t Loop;
        bool bSoundsOn;
    };
    // At most 84 samples a case, so one mix of 512 frames runs past the end and only a looping
    // voice still sounds.
    const Case Cases[] = {
        {"loop start, inside, loop end", {6, 2, 3}, 0, true},
        {"end after the block", {0, 1}, 0, false},
        {"end block", {0, 7}, 0, false},
        {"plain data, no loop", {0, 0}, 0, false},
        {"plain data, looped", {0, 0}, 1, true},
    };
    for (const Case& C : Cases)
    {
        const std::vector<uint8_t> Data = Blocks(C.Flags);
        Start(2, Data, C.Loop);
        EXPECT_FALSE(Idle(2)) << C.szWhat;
        Mix();
        EXPECT_EQ(!Idle(2), C.bSoundsOn) << C.szWhat;
        // Unchecked, since in three cases the voice has already ended; the mix then runs out the
        // release before the next case reuses voice 2.
        __sceSasSetKeyOff(GCore, 2);
        Mix();
    }
}

TEST_F(Sas, PauseKeyOffAndTheEnvelope)
{
    // The two blocks loop, so the voice can only end through its release.
    const std::vector<uint8_t> Data = Blocks({6, 3});
    Start(3, Data);
    ASSERT_EQ(__sceSasSetPause(GCore, 1u << 3, 1), 0);
    EXPECT_TRUE(host::SasVoice(3).Paused);
    EXPECT_EQ(Mix()[2 * 5], 0);
    // A paused voice does not take a key-off.
    EXPECT_EQ(__sceSasSetKeyOff(GCore, 3), kSceErrorSasVoicePaused);
    ASSERT_EQ(__sceSasSetPause(GCore, 1u << 3, 0), 0);
    EXPECT_NE(Mix()[2 * 5], 0);
    // A slow release sounds on after the key-off; a quick one stops at once.
    ASSERT_EQ(__sceSasSetADSR(GCore, 3, 8, 0, 0, 0, 0x100000), 0);
    ASSERT_EQ(__sceSasSetKeyOff(GCore, 3), 0);
    Mix();
    EXPECT_FALSE(Idle(3));
    EXPECT_LT(host::SasVoice(3).Envelope, kSasEnvelopeMax);
    // The new rate acts on the release already running; no second key-off is needed.
    ASSERT_EQ(__sceSasSetADSR(GCore, 3, 8, 0, 0, 0, 0x40000000), 0);
    Mix();
    EXPECT_TRUE(Idle(3));
}

TEST_F(Sas, MixRefusesABufferNotOn64Bytes)
{
    alignas(64) static int16_t Buffer[1024 + 32] = {};
    const std::vector<uint8_t> Data = Blocks({6, 3});
    Start(4, Data);
    // Eight samples are 16 bytes, off the 64-byte boundary. The 32 spare samples keep a full mix
    // from there inside the array.
    EXPECT_EQ(__sceSasCoreWithMix(GCore, Buffer + 8, 4096, 4096), kSceErrorSasInvalidAddress);
    for (int16_t Sample : Buffer)
        ASSERT_EQ(Sample, 0);
    EXPECT_EQ(__sceSasSetVoice(GCore, 4, Data.data(), 20, 0), kSceErrorSasInvalidAdpcmSize);
    // The size is valid here, so only the voice number can be refused.
    EXPECT_EQ(__sceSasSetVoice(GCore, 40, Data.data(), 32, 0), kSceErrorSasInvalidVoice);
}

TEST_F(Sas, CallsAreLoggedAndTheReverbKept)
{
    __sceSasRevType(GCore, 6);
    __sceSasRevParam(GCore, 64, 32);
    __sceSasRevEVOL(GCore, 1000, 2000);
    __sceSasRevVON(GCore, 1, 1);
    __sceSasSetKeyOff(GCore, 5);
    EXPECT_EQ(host::SasLog(), (std::vector<std::string>{"RevType 6", "RevParam 64 32", "RevEVOL 1000 2000",
                                                        "RevVON 1 1", "KeyOff 5"}));
    const host::SasReverbState Reverb = host::SasReverb();
    EXPECT_EQ(Reverb.Type, 6);
    EXPECT_EQ(Reverb.Delay, 64);
    EXPECT_EQ(Reverb.WetRight, 2000);
}
} // namespace
