/*
 * Runs the sound engine's platform layer on the host and checks both what its calls return and
 * what they leave behind. Time comes from a manual clock and files from a scoped root, so the
 * timed results do not depend on the machine. The fixture's debug capture supplies the printed
 * texts that the resource checks compare. The lock test runs without the fixture and asks the
 * kernel's semaphore calls directly.
 */
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/files/psp_umd.h"
#include "platform/host/test_support/test_support.h"
#include "sound/zuna/base/blocking_lock.h"
#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
using SoundPlatform = SoundTest;

TEST_F(SoundPlatform, StopwatchLeavesOutPauses)
{
    // The clock counts microseconds, so an advance of 3000000 is 3 s. The expected 3.0 and 3.5
    // have exact binary forms, which is why the floats can be compared for equality.
    host::ScopedManualClock Clock(1000);
    void* Stopwatch = SND_fn_pCreateStopwatch();
    (*Clock).Advance(3000000);
    SND_fn_vPauseStopwatch(Stopwatch);
    (*Clock).Advance(2000000);
    EXPECT_EQ(SND_fn_fGetStopwatchSeconds(Stopwatch), 3.0f); // frozen while paused
    SND_fn_vPauseStopwatch(Stopwatch);                       // a second pause changes nothing
    SND_fn_vResumeStopwatch(Stopwatch);
    (*Clock).Advance(500000);
    // 5.5 s since creation, 2 s of them paused.
    EXPECT_EQ(SND_fn_fGetStopwatchSeconds(Stopwatch), 3.5f);
    // The same time in 16.16 fixed point: 3.5 * 65536 = 229376 = 0x38000.
    EXPECT_EQ(SND_fn_lGetStopwatch16(Stopwatch), 0x38000);
    SND_fn_vResumeStopwatch(Stopwatch);
    EXPECT_EQ(SND_fn_fGetStopwatchSeconds(Stopwatch), 3.5f);
    SND_fn_vRestartStopwatch(Stopwatch);
    EXPECT_EQ(SND_fn_lGetStopwatch16(Stopwatch), 0);
    EXPECT_EQ(SND_fn_lDestroyStopwatch(Stopwatch), 0);

    void* const None = reinterpret_cast<void*>(SND_C_iNoStopwatch);
    // Null and the no-stopwatch value both count as no stopwatch: every call has to return, with 0
    // as the time and as the result.
    for (void* Invalid : {static_cast<void*>(nullptr), None})
    {
        SND_fn_vPauseStopwatch(Invalid);
        SND_fn_vResumeStopwatch(Invalid);
        SND_fn_vRestartStopwatch(Invalid);
        EXPECT_EQ(SND_fn_fGetStopwatchSeconds(Invalid), 0.0f);
        EXPECT_EQ(SND_fn_lDestroyStopwatch(Invalid), 0);
    }
}

TEST_F(SoundPlatform, RandomStepsOf256)
{
    std::set<s32> Seen;
    for (s32 i = 0; i < 2000; ++i)
    {
        // The limit itself can be drawn, so steps of 256 up to 0x10000 leave 257 possible values,
        // of which 2000 draws must hit more than 100.
        const s32 Value = SND_fn_lRandom16(0x10000);
        ASSERT_GE(Value, 0);
        ASSERT_LE(Value, 0x10000);
        ASSERT_EQ(Value % 256, 0);
        Seen.insert(Value);
    }
    EXPECT_GT(Seen.size(), 100u);
    EXPECT_EQ(SND_fn_lRandom16(0), 0);
}

TEST_F(SoundPlatform, DiscActivationOnlyInModeOne)
{
    host::ScopedFileRoot Root;
    host::ScopedManualClock Clock;
    // The modes that must leave the drive alone come first, while nothing has made it ready. After
    // mode 1 a set ready bit would say nothing about them.
    for (s32 Mode : {0, 2})
    {
        SND_fn_vSetUmdMode(Mode);
        SND_fn_vActivateUmd();
        EXPECT_EQ(sceUmdGetDriveStat() & PSP_UMD_READY, 0) << Mode;
    }
    SND_fn_vSetUmdMode(1);
    EXPECT_EQ(SND_fn_lGetUmdMode(), 1);
    SND_fn_vActivateUmd();
    EXPECT_NE(sceUmdGetDriveStat() & PSP_UMD_READY, 0);
}

TEST_F(SoundPlatform, ModulesLoadWithoutFiles)
{
    host::ScopedFileRoot Root;
    SND_fn_vSetUmdMode(0);
    // A module without a file still gets a positive handle, and unloading writes 0 back through
    // the pointer.
    s32 Module = SND_fn_lLoadModule("host0:/modules/NOSUCH.PRX");
    EXPECT_GT(Module, 0);
    SND_fn_vUnloadModule(&Module);
    EXPECT_EQ(Module, 0);
    SND_fn_vSetUmdMode(1);
}

TEST_F(SoundPlatform, ResourceChecks)
{
    struct Case
    {
        // Type 1 is judged by the word at byte 32 and type 6 by the one at byte 36: for type 1, 8
        // gives encoding 1 while 12 is refused as streamed.
        u32 Type, Word32, Word36;
        s32 Encoding;
        const char* Printed;
    };
    const char* const Streamed = " Invalid type of Sound Resource : \nResource must not be streamed!\n\n";
    const Case Cases[] = {
        {1, 0, 0, 0, ""}, {1, 8, 0, 1, ""},        {1, 12, 0, -2, Streamed},
        {6, 0, 0, 1, ""}, {6, 0, 8, -2, Streamed}, {7, 0, 0, -2, " Invalid type of Sound Resource : \n"},
    };
    for (const Case& C : Cases)
    {
        u8 Record[84] = {};
        std::memcpy(Record + 4, &C.Type, 4);
        std::memcpy(Record + 32, &C.Word32, 4);
        std::memcpy(Record + 36, &C.Word36, 4);
        Debug.Clear();
        EXPECT_EQ(SND_fn_lGetResourceEncoding(Record), C.Encoding) << C.Type << " " << C.Word32;
        EXPECT_EQ(Debug.Text(), C.Printed);
    }
    EXPECT_FALSE(SND_fn_bIsSecondSubBlock(0));
    EXPECT_FALSE(SND_fn_bIsSecondSubBlock(1));
    EXPECT_TRUE(SND_fn_bIsSecondSubBlock(2));
    Debug.Clear();
    EXPECT_FALSE(SND_fn_bIsSecondSubBlock(3));
    EXPECT_EQ(Debug.Text(), "Sound Engine Fatal Error: ERROR: Invalid SubBlock Id.\n");
}

TEST(SoundBlockingLock, OneSemaphoreOfCountOneDeletedWithTheLock)
{
    // The unit's instance exists from start-up, free.
    const NexoLockRecord* Global = GNexoBlockingLock.Record();
    ASSERT_GT(Global->Semaphore, 0);
    EXPECT_EQ(Global->OwnerThread, -1);
    EXPECT_EQ(Global->RecursionCount, 0);

    // Declared outside the block because the id is polled once more after the lock is gone.
    SceUID Semaphore;
    {
        NexoBlockingLock Lock;
        Semaphore = Lock.Record()->Semaphore;
        ASSERT_GT(Semaphore, 0);
        EXPECT_EQ(sceKernelSignalSema(Semaphore, 1), kSceErrorSemaOverflow); // maximum 1
        EXPECT_EQ(sceKernelPollSema(Semaphore, 1), 0);                       // count 1
        EXPECT_EQ(sceKernelPollSema(Semaphore, 1), kSceErrorSemaZero);
        // Puts back the count taken by the first poll, so the lock is free when it is destroyed.
        EXPECT_EQ(sceKernelSignalSema(Semaphore, 1), 0);
    }
    EXPECT_EQ(sceKernelPollSema(Semaphore, 1), kSceErrorUnknownSema);
}
} // namespace
