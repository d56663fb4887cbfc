// The volatile-memory arena: two-ended allocation and the lock rules that
// the streaming loader's state sets.
#include "platform/psp/base/launcher_arena.h"

#include "core/tests/support/fatal_check.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/tests/support/fake_streaming_loader.h"

#include <gtest/gtest.h>

namespace
{
// Checks the arena through its global state, so the fixture releases it before and after every
// test. Allocation takes the lock itself on first use, hands out blocks from the low and the high
// end, and stops fatally when the two ends cross. The lock tests put a fake loader in a chosen
// state, then compare the return value, the locked flag and the loader's start count. The refusal
// test does without a loader and counts the power locks instead.
class Arena : public testing::Test
{
protected:
    void SetUp() override
    {
        qelVolatileRelease();
        InstallVolatileArena();
    }
    void TearDown() override
    {
        qelVolatileRelease();
        // Refusal is a host-wide setting; left on by a test that stopped early, it would make the
        // locks of later tests fail.
        host::RefuseVolatileMemory(false);
        GVolatileLock = &qelVolatileTakeKernelMemory;
    }
};

TEST_F(Arena, BothEndsAllocateAtTheirAlignment)
{
    u8* Low1 = static_cast<u8*>(qelVolatileAllocAligned(10, 64, 0));
    // The first block ends at offset 10 and the next multiple of 64 is 64, so this block starts
    // there.
    u8* Low2 = static_cast<u8*>(qelVolatileAllocAligned(10, 64, 0));
    EXPECT_EQ(Low2 - Low1, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Low1), host::kVolatileMemoryBase) << "the first use locks";
    u8* High1 = static_cast<u8*>(qelVolatileAlloc(10, 1));
    u8* High2 = static_cast<u8*>(qelVolatileAlloc(10, 1));
    // Blocks at the high end grow downward, so the first has the higher address. The 10 bytes take
    // 12 here.
    EXPECT_EQ(High1 - High2, 12);
    // The padding before the second block counts, 64 + 10 = 74, but nothing is added after it.
    EXPECT_EQ(qelVolatileUsed(false), 74u);
    EXPECT_EQ(qelVolatileUsed(true), 24u);
    qelVolatileResetTop();
    EXPECT_EQ(qelVolatileUsed(true), 0u);
    EXPECT_EQ(qelVolatileAlloc(10, 1), High1);

    ScopedThrowingHalt Throwing;
    try
    {
        // Both ends are already in use, so a request for the whole memory size carries the low
        // pointer past the high one.
        qelVolatileAlloc(u32(host::kVolatileMemorySize), 0);
        ADD_FAILURE() << "the arena is smaller";
    }
    catch (const FFatalCheckFailed& Failed)
    {
        EXPECT_STREQ(Failed.what(), "g_writingPointer <= g_reverseWritingPointer");
    }
}

TEST_F(Arena, LockAndUnlockFollowTheLoaderState)
{
    struct Case
    {
        s32 State;
        bool LockAllowed, UnlockAllowed;
    } Cases[] = {
        {SLS_Idle, false, true},    {SLS_Recovering, false, true},    {SLS_DelayRecovering, true, true},
        {SLS_Stopped, true, false}, {SLS_StoppedHalted, true, false}, {SLS_Started, true, false},
    };
    for (const Case& C : Cases)
    {
        qelVolatileRelease();
        FFakeStreamingLoader Loader(C.State);
        // The return value is 0 even in the states that refuse the lock, so only
        // qelVolatileIsLocked tells whether it was taken.
        EXPECT_EQ(qelVolatileLock(), 0) << C.State;
        EXPECT_EQ(qelVolatileIsLocked(), C.LockAllowed) << C.State;
        EXPECT_EQ(Loader.Starts, C.LockAllowed ? 1 : 0) << C.State;
        qelVolatileTakeKernelMemory(); // locked either way for the unlock
        // The lock above may have moved the loader to another state, so the state under test is
        // set again before the unlock.
        Loader.State = C.State;
        EXPECT_EQ(qelVolatileUnlock(true), C.UnlockAllowed ? 1 : 0) << C.State;
        EXPECT_EQ(qelVolatileIsLocked(), !C.UnlockAllowed) << C.State;
        EXPECT_EQ(host::VolatileMemoryLocked(), !C.UnlockAllowed) << C.State;
        if (C.UnlockAllowed)
        {
            // With true the loader ends halted; the next test passes false and finds it in
            // SLS_Stopped.
            EXPECT_EQ(Loader.State, SLS_StoppedHalted) << C.State;
        }
    }
}

TEST_F(Arena, ASecondLockChangesNothingAndTheOldRangeStaysKnown)
{
    FFakeStreamingLoader Loader(SLS_Stopped);
    ASSERT_EQ(qelVolatileLock(), 0);
    void* First = qelVolatileAlloc(100, 0);
    EXPECT_EQ(qelVolatileLock(), 0);
    // A lock that started afresh would have dropped the 100 bytes to 0.
    EXPECT_EQ(qelVolatileUsed(false), 100u);
    EXPECT_EQ(Loader.Starts, 1);

    // While the loader is Stopped the arena cannot be given back.
    Loader.State = SLS_Stopped;
    EXPECT_EQ(qelVolatileUnlock(false), 0);
    EXPECT_TRUE(qelVolatileIsLocked());

    Loader.State = SLS_Idle;
    EXPECT_EQ(qelVolatileUnlock(false), 1);
    EXPECT_EQ(Loader.State, SLS_Stopped);
    EXPECT_FALSE(qelVolatileIsLocked());
    EXPECT_EQ(qelVolatileUsed(false), 0u);
    EXPECT_TRUE(qelVolatileContains(First)) << "until the next lock changes the range";
}

TEST_F(Arena, ARefusedLockLeavesTheArenaUnlocked)
{
    // The count is host-wide, so the test compares against its value at the start.
    const int32_t PowerLocks = host::PowerLockCount();
    host::RefuseVolatileMemory(true);
    EXPECT_EQ(qelVolatileLock(), -1);
    EXPECT_FALSE(qelVolatileIsLocked());
    // Allocating from an unlocked arena tries the lock once more, so this is the second refusal
    // and adds the second power lock counted below.
    EXPECT_EQ(qelVolatileAlloc(16, 0), nullptr);
    EXPECT_EQ(host::PowerLockCount(), PowerLocks + 2) << "a refused lock keeps its power lock";
    // Balances the two refused attempts, so that the last check can compare with the starting
    // count.
    sceKernelPowerUnlock(0);
    sceKernelPowerUnlock(0);

    host::RefuseVolatileMemory(false);
    EXPECT_EQ(qelVolatileLock(), 0);
    EXPECT_EQ(host::PowerLockCount(), PowerLocks) << "without a loader nothing is left to recover";
}
} // namespace
