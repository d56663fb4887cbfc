/*
 * Drives the hardware voice layer through a CRendererBinding against the host's SAS, then tests
 * the lock that guards the voices. The fixture initialises a 32-voice SAS core and fills a
 * resident sample. Each voice test creates voices from a sample and a play record, mixes if
 * needed, and then reads the binding's answers, the host's voice state or its call log. The log
 * also records setup calls, so tests clear it just before the step they check. The lock has a
 * semaphore form in the multiplayer build and a kernel mutex form in the single-player one, with a
 * fixture for each that skips in the other build.
 */
#include "core/tests/support/build_matrix.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/media/psp_sas.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/objects/snd_renderer_binding.h"
#include "sound/zuna/psp/snd_hardware_voice.h"
#include "sound/zuna/psp/snd_output.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
// 64 blocks of PS-ADPCM (1792 frames), every sample at full level, no flags.
alignas(64) u8 GLongData[64 * 16];
// One block that ends the voice after it.
alignas(64) u8 GShortData[16];

class HardwareVoices : public SoundTest
{
protected:
    // The log is cleared last, so the calls of __sceSasInit do not show up in a test's
    // expectations.
    void SetUp() override
    {
        SoundTest::SetUp();
        // A block is 16 bytes: a header byte, a flag byte and 14 bytes of two 4-bit samples each,
        // 28 frames in all. 64 blocks therefore give 64 * 28 = 1792 frames. Header 0 means no
        // shift and no prediction, so each nibble 7 decodes alone to 7 << 12 = 28672.
        for (u32 b = 0; b < 64; ++b)
        {
            GLongData[b * 16] = 0x00;
            GLongData[b * 16 + 1] = 0;
            for (u32 i = 2; i < 16; ++i)
                GLongData[b * 16 + i] = 0x77;
        }
        // Flag 1 in the second byte marks the last block of a sample that does not loop. The rest
        // of the block stays zero, which is silence.
        GShortData[1] = 1;
        // A grain of 512 frames, 32 voices, 44100 Hz. The grain must match the size of the buffer
        // in Mix.
        ASSERT_EQ(__sceSasInit(SND_fn_pGetSasCore(), 512, 32, 0, 44100), 0);
        host::ClearSasLog();
    }
    void TearDown() override
    {
        __sceSasExit(SND_fn_pGetSasCore());
        SoundTest::TearDown();
    }
    // A resident sample: rate, channels and format bits.
    SND_tdstSampleResource Sample(u32 ulFormatBits, u32 ulChannels = 1, const u8* pData = GLongData,
                                  u32 ulBytes = sizeof(GLongData))
    {
        SND_tdstSampleResource S = {};
        S.lType = SND_C_lTypeSample;
        // The word packs the rate from bit 13 up and the channel count from bit 9; the low bits
        // hold the format flags such as looping or reverb send.
        S.ulSampleFlags = 44100u << 13 | ulChannels << 9 | ulFormatBits;
        S.stLocation.ulMemoryAddress = appPointerToWord(pData);
        S.stLocation.ulByteLength = ulBytes;
        // For the full data this is 1024 / 16 * 28 = 1792 frames. The division drops a partial
        // block, so 20 bytes count as 28 frames.
        S.stLocation.ulFrameLength = ulBytes / 16 * 28;
        return S;
    }
    static SND_tdstPlayRecord Record(u32 ulPan = 64)
    {
        SND_tdstPlayRecord R = {};
        // Pitch is 16.16 fixed point, so 0x10000 plays at the sample's own rate. Pan runs from 0
        // at the left, with 64 as the centre.
        R.lPitch = 0x10000;
        R.ulPan = ulPan;
        R.ulFlags = SND_C_ulRecord2D;
        return R;
    }
    // Advances SAS by whole grains of 512 frames; this is the only thing that makes voices play
    // on. A failed ASSERT leaves only this helper, not the calling test.
    static void Mix(u32 ulQuarters)
    {
        alignas(64) static s16 Buffer[512 * 2];
        for (u32 q = 0; q < ulQuarters; ++q)
            ASSERT_EQ(__sceSasCoreWithMix(SND_fn_pGetSasCore(), Buffer, 0x1000, 0x1000), 0);
    }
    // The calls of the log that name the voice.
    static std::vector<std::string> Log() { return host::SasLog(); }

    CRendererBinding Binding;
};

// Fills all 32 SAS voices, adds one more and follows it until it gets a SAS voice of its own. The
// extra voice is a valid handle throughout: it counts as alive at position 0 although nothing
// sounds.
TEST_F(HardwareVoices, AThirtyThirdVoiceWaitsSilentlyAndStartsWhenOneEnds)
{
    SND_tdstSampleResource Long = Sample(0);
    const SND_tdstSampleResource* pHolder = &Long;
    const SND_tdstPlayRecord R = Record();
    std::vector<s32> Voices;
    for (u32 i = 0; i < 32; ++i)
    {
        Voices.push_back(Binding.lCreateHardwareVoice(&pHolder, &R));
        ASSERT_NE(Voices.back(), -1);
    }
    Mix(1);
    // Seen sounding once: a voice never seen sounding counts as not started.
    for (s32 lVoice : Voices)
        EXPECT_TRUE(Binding.bIsHardwareVoiceAlive(lVoice));
    const s32 lWaiting = Binding.lCreateHardwareVoice(&pHolder, &R);
    ASSERT_NE(lWaiting, -1);
    // The handle is the voice object's address as a word, which lets the test look inside it. A
    // lSasVoice of -1 means no SAS voice is assigned.
    EXPECT_EQ(appWordToPointer<HardwareVoice>(u32(lWaiting))->lSasVoice, -1);
    EXPECT_TRUE(Binding.bIsHardwareVoiceAlive(lWaiting));
    EXPECT_EQ(Binding.fGetHardwareVoicePosition(lWaiting), 0.0f);
    // The 32 voices play out; the voice layer's alive checks destroy them.
    Mix(4);
    // Five grains, 2560 frames, have been mixed by now, more than the sample's 1792. The checks do
    // real work here: each one destroys its ended voice and so frees a SAS voice for the waiting
    // one.
    for (s32 lVoice : Voices)
        EXPECT_FALSE(Binding.bIsHardwareVoiceAlive(lVoice));
    // The first of the 32 voices also logged a "KeyOn 0", so the old log must go before the update
    // that is meant to produce a new one.
    host::ClearSasLog();
    EXPECT_TRUE(Binding.bUpdateHardwareVoice(lWaiting, &R));
    EXPECT_EQ(appWordToPointer<HardwareVoice>(u32(lWaiting))->lSasVoice, 0);
    const std::vector<std::string> Calls = Log();
    EXPECT_NE(std::find(Calls.begin(), Calls.end(), "KeyOn 0"), Calls.end());
    Mix(1);
    EXPECT_TRUE(Binding.bIsHardwareVoiceAlive(lWaiting));
    Binding.vDestroyHardwareVoice(lWaiting);
}

// The position comes from the system clock, not from SAS. It is given only for a voice that plays
// straight through at its start pitch; looping, a pause or a pitch change turns the answer into -1
// for good or while it lasts.
TEST_F(HardwareVoices, PositionsOfResidentSamples)
{
    host::ScopedManualClock Clock(1000000);
    const SND_tdstPlayRecord R = Record();
    SND_tdstSampleResource Plain = Sample(0);
    SND_tdstSampleResource Looping = Sample(SND_C_ulSampleLoops);
    const SND_tdstSampleResource* pPlain = &Plain;
    const SND_tdstSampleResource* pLooping = &Looping;
    const s32 lPlain = Binding.lCreateHardwareVoice(&pPlain, &R);
    const s32 lLooping = Binding.lCreateHardwareVoice(&pLooping, &R);
    const s32 lPaused = Binding.lCreateHardwareVoice(&pPlain, &R);
    Mix(1);
    for (s32 lVoice : {lPlain, lLooping, lPaused})
        ASSERT_TRUE(Binding.bIsHardwareVoiceAlive(lVoice));
    // The pair leaves the voice playing again, yet the time spent paused is not accounted for, so
    // its position stays unknown.
    Binding.vPauseHardwareVoice(lPaused);
    Binding.vResumeHardwareVoice(lPaused);
    // Only one grain was mixed, about 0.012 s, and the whole sample lasts about 0.04 s. An answer
    // of 0.25 can thus only come from the clock.
    Clock->Advance(250000);
    EXPECT_FLOAT_EQ(Binding.fGetHardwareVoicePosition(lPlain), 0.25f);
    EXPECT_EQ(Binding.fGetHardwareVoicePosition(lLooping), -1.0f);
    EXPECT_EQ(Binding.fGetHardwareVoicePosition(lPaused), -1.0f);
    // A pitch other than the start pitch makes the clock invalid too.
    SND_tdstPlayRecord Faster = R;
    Faster.lPitch = 0x18000;
    EXPECT_TRUE(Binding.bUpdateHardwareVoice(lPlain, &Faster));
    EXPECT_EQ(Binding.fGetHardwareVoicePosition(lPlain), -1.0f);
    // The plain voice was created first and holds SAS voice 0. SAS pitch 4096 is the normal rate,
    // so 0x18000, or 1.5, gives 4096 * 1.5 = 6144.
    EXPECT_EQ(host::SasVoice(0).Pitch, 6144);
    for (s32 lVoice : {lPlain, lLooping, lPaused})
        Binding.vDestroyHardwareVoice(lVoice);
}

TEST_F(HardwareVoices, PanOfMultichannelSamples)
{
    // Pan 0 (left) on a mono sample, a stereo one without bit 0 (centred) and
    // a stereo one with it.
    const SND_tdstPlayRecord Left = Record(0);
    SND_tdstSampleResource Mono = Sample(0, 1);
    SND_tdstSampleResource Centred = Sample(0, 2);
    SND_tdstSampleResource Kept = Sample(SND_C_ulSampleKeepsPan, 2);
    for (SND_tdstSampleResource* pSample : {&Mono, &Centred, &Kept})
    {
        const SND_tdstSampleResource* pHolder = pSample;
        const s32 lVoice = Binding.lCreateHardwareVoice(&pHolder, &Left);
        // The state is copied out before the voice is destroyed, since destroying it changes the
        // volumes. Entries 0 and 1 are the dry left and right levels, 2 and 3 the effect ones.
        const host::SasVoiceState State =
            host::SasVoice(appWordToPointer<HardwareVoice>(u32(lVoice))->lSasVoice);
        if (pSample == &Centred)
        {
            EXPECT_EQ(State.Volume[0], State.Volume[1]);
            EXPECT_GT(State.Volume[0], 0);
        }
        else
        {
            EXPECT_GT(State.Volume[0], 0);
            EXPECT_EQ(State.Volume[1], 0);
        }
        // No reverb send: the effect levels stay 0.
        EXPECT_EQ(State.Volume[2], 0);
        Binding.vDestroyHardwareVoice(lVoice);
    }
    SND_tdstSampleResource Send = Sample(SND_C_ulSampleReverbSend);
    const SND_tdstSampleResource* pSend = &Send;
    const SND_tdstPlayRecord Centre = Record();
    const s32 lVoice = Binding.lCreateHardwareVoice(&pSend, &Centre);
    const host::SasVoiceState State = host::SasVoice(appWordToPointer<HardwareVoice>(u32(lVoice))->lSasVoice);
    // With a reverb send the effect levels equal the dry ones, so the reverb unit gets the voice
    // with the same pan.
    EXPECT_EQ(State.Volume[2], State.Volume[0]);
    EXPECT_EQ(State.Volume[3], State.Volume[1]);
    EXPECT_EQ(State.Volume[0], 4095);
    Binding.vDestroyHardwareVoice(lVoice);
}

// The log was cleared after the pause, so it holds the destroy's calls alone, and the whole list
// is compared, order included. "Pause 00000001 0" is the mask of voice 0 with the pause switched
// off. A zero table entry marks the SAS voice as free.
TEST_F(HardwareVoices, DestroyingAPausedVoiceResumesKeysOffThenSilences)
{
    SND_tdstSampleResource Long = Sample(0);
    const SND_tdstSampleResource* pHolder = &Long;
    const SND_tdstPlayRecord R = Record();
    const s32 lVoice = Binding.lCreateHardwareVoice(&pHolder, &R);
    Binding.vPauseHardwareVoice(lVoice);
    host::ClearSasLog();
    Binding.vDestroyHardwareVoice(lVoice);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Pause 00000001 0", "KeyOff 0", "Volume 0 0 0 0 0"}));
    EXPECT_EQ(SND_g_a32_lSasVoiceTable[0], 0);
}

// 20 bytes are one block and a quarter. After the refusal the SAS voice taken for the attempt must
// be free again, and the returned -1 must be a handle that the queries accept.
TEST_F(HardwareVoices, ARefusedSampleIsNotCreated)
{
    // A byte length that is not whole blocks: SAS refuses the data.
    SND_tdstSampleResource Odd = Sample(0, 1, GLongData, 20);
    const SND_tdstSampleResource* pHolder = &Odd;
    const SND_tdstPlayRecord R = Record();
    EXPECT_EQ(Binding.lCreateHardwareVoice(&pHolder, &R), -1);
    EXPECT_EQ(SND_g_a32_lSasVoiceTable[0], 0);
    EXPECT_FALSE(Binding.bIsHardwareVoiceAlive(-1));
    EXPECT_EQ(Binding.fGetHardwareVoicePosition(-1), -1.0f);
}

TEST_F(HardwareVoices, AShortSampleEndsByItsEndFlag)
{
    SND_tdstSampleResource Short = Sample(0, 1, GShortData, sizeof(GShortData));
    const SND_tdstSampleResource* pHolder = &Short;
    const SND_tdstPlayRecord R = Record();
    const s32 lVoice = Binding.lCreateHardwareVoice(&pHolder, &R);
    // This check must come before the mix: it lets the voice be seen sounding. The 28 frames then
    // end inside the first grain, and the second check destroys the voice, so the handle is dead
    // afterwards.
    EXPECT_TRUE(Binding.bIsHardwareVoiceAlive(lVoice)); // sounding
    Mix(1);
    EXPECT_FALSE(Binding.bIsHardwareVoiceAlive(lVoice)); // ended and destroyed
}

// For a streamed sample the address word holds the file name instead of sample data. The file does
// not exist, so creation fails after the SAS voice was set up and everything has to be undone.
TEST_F(HardwareVoices, AStreamedSampleWithoutItsStreamIsNotCreated)
{
    SND_fn_pCreateCriticalSection();
    static const char szName[] = "missing.str";
    SND_tdstSampleResource Streamed = Sample(0);
    Streamed.stLocation.lStreamed = -1;
    Streamed.stLocation.ulMemoryAddress = appPointerToWord(szName);
    const SND_tdstSampleResource* pHolder = &Streamed;
    const SND_tdstPlayRecord R = Record();
    host::ClearSasLog();
    EXPECT_EQ(Binding.lCreateHardwareVoice(&pHolder, &R), -1);
    // It had its SAS voice, on its own buffer as a loop, and gave it back.
    const std::vector<std::string> Calls = Log();
    EXPECT_NE(std::find(Calls.begin(), Calls.end(), "SetVoice 0 16384 1"), Calls.end());
    EXPECT_EQ(SND_g_a32_lSasVoiceTable[0], 0);
    EXPECT_TRUE(SND_g_lstStreamVoices.IsEmpty());
    // Every entry into the lock was matched by a leave. The single-player lock does not use this
    // count, so there it is 0 in any case.
    EXPECT_EQ(SND_fn_pGetCriticalSection()->lCount, 0);
    SND_fn_vDeleteCriticalSection();
}

// Gives each test a fresh lock. Tests that delete its kernel object create another under the same
// name before they end, so that TearDown has one to delete.
class VoiceLockTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        pLock = SND_fn_pCreateCriticalSection();
    }
    void TearDown() override
    {
        SND_fn_vDeleteCriticalSection();
        SoundTest::TearDown();
    }
    VoiceLock* pLock = nullptr;
};

// The build is checked before the engine heap exists: the skip's record must
// not live in it.
class MultiplayerVoiceLockTest : public VoiceLockTest
{
protected:
    void SetUp() override
    {
        HALVORN_NEEDS_MULTIPLAYER_BUILD();
        VoiceLockTest::SetUp();
    }
};

class SinglePlayerVoiceLockTest : public VoiceLockTest
{
protected:
    void SetUp() override
    {
        HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
        VoiceLockTest::SetUp();
    }
    // Whether another thread finds the lock taken.
    bool HeldForOthers()
    {
        // The probe needs a second thread because the mutex is recursive: a try from the holder's
        // own thread would succeed. A successful try is undone at once, so probing leaves the lock
        // as it was.
        bool bHeld = false;
        std::thread Other(
            [this, &bHeld]
            {
                bHeld = sceKernelTryLockMutex(pLock->lSemaphore, 1) != 0;
                if (!bHeld) sceKernelUnlockMutex(pLock->lSemaphore, 1);
            });
        Other.join();
        return bHeld;
    }
};

// Two entries by one thread raise the count to 2 without blocking. A leave from a thread that is
// not the owner has no effect, and only the second leave of the owner clears lOwner and frees the
// semaphore.
TEST_F(MultiplayerVoiceLockTest, TheHolderTakesItAgainAndOthersCannotReleaseIt)
{
    EXPECT_EQ(host::KernelObjectName(pLock->lSemaphore), "SndCritSec");
    SND_fn_vEnterCriticalSection();
    SND_fn_vEnterCriticalSection();
    EXPECT_EQ(pLock->lCount, 2);
    std::thread Other([] { SND_fn_vLeaveCriticalSection(); });
    Other.join();
    EXPECT_EQ(pLock->lCount, 2);
    EXPECT_EQ(pLock->lOwner, sceKernelGetThreadId());
    SND_fn_vLeaveCriticalSection();
    SND_fn_vLeaveCriticalSection();
    EXPECT_EQ(pLock->lOwner, 0);
    // Polling takes the semaphore when it is free, so the signal on the next line has to give it
    // back.
    EXPECT_EQ(sceKernelPollSema(pLock->lSemaphore, 1), 0); // free
    sceKernelSignalSema(pLock->lSemaphore, 1);
}

// Entering must end in a fatal check instead of retrying forever, and must not record an owner for
// a lock it never got.
TEST_F(MultiplayerVoiceLockTest, AWaitThatKeepsFailingStops)
{
    // A semaphore that is gone fails every wait.
    sceKernelDeleteSema(pLock->lSemaphore);
    EXPECT_THROW(SND_fn_vEnterCriticalSection(), FFatalCheckFailed);
    EXPECT_EQ(pLock->lOwner, 0);
    pLock->lSemaphore = sceKernelCreateSema("SndCritSec", PSP_SEMA_ATTR_PRIORITY, 1, 1, nullptr);
}
// The single-player lock is a recursive kernel mutex: its holder takes it
// again, another thread's unlock changes nothing, and two threads locking
// it in turn are never inside at once.
TEST_F(SinglePlayerVoiceLockTest, TheSinglePlayerLockIsARecursiveMutex)
{
    EXPECT_EQ(host::KernelObjectName(pLock->lSemaphore), "SndCritSec");
    SND_fn_vEnterCriticalSection();
    SND_fn_vEnterCriticalSection();
    std::thread Other([] { SND_fn_vLeaveCriticalSection(); });
    Other.join();
    EXPECT_TRUE(HeldForOthers()) << "still held after the other thread's unlock";
    EXPECT_EQ(pLock->lOwner, 0) << "the other words stay unused";
    EXPECT_EQ(pLock->lCount, 0);
    SND_fn_vLeaveCriticalSection();
    EXPECT_TRUE(HeldForOthers()) << "one level still held";
    SND_fn_vLeaveCriticalSection();
    EXPECT_FALSE(HeldForOthers());

    // Counts the threads between the enter and leave pairs. fetch_add returns the value before the
    // addition, so anything but 0 means the other thread was inside as well.
    std::atomic<s32> lInside{0};
    std::atomic<bool> bOverlap{false};
    auto Work = [&]
    {
        for (s32 i = 0; i < 2000; ++i)
        {
            SND_fn_vEnterCriticalSection();
            SND_fn_vEnterCriticalSection();
            if (lInside.fetch_add(1) != 0) bOverlap = true;
            // Gives the other thread a chance to run while this one is inside; otherwise the two
            // might seldom meet.
            std::this_thread::yield();
            lInside.fetch_sub(1);
            SND_fn_vLeaveCriticalSection();
            SND_fn_vLeaveCriticalSection();
        }
    };
    std::thread Worker(Work);
    Work();
    Worker.join();
    EXPECT_FALSE(bOverlap);
}

TEST_F(SinglePlayerVoiceLockTest, ASinglePlayerLockThatKeepsFailingStops)
{
    sceKernelDeleteMutex(pLock->lSemaphore);
    EXPECT_THROW(SND_fn_vEnterCriticalSection(), FFatalCheckFailed);
    pLock->lSemaphore = sceKernelCreateMutex("SndCritSec", PSP_MUTEX_ATTR_ALLOW_RECURSIVE, 0, nullptr);
}
} // namespace
