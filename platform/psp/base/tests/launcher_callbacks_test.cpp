// Power and exit events, the callback pump and the disc.
#include "platform/psp/base/launcher_callbacks.h"

#include "core/base/launcher_services.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/host/files/psp_umd.h"
#include "platform/host/test_support/test_support.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/tests/support/fake_streaming_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Sends power events, an exit request and disc reads through the host kernel and checks what the
// launcher does with them. Events are only noted when sent; their callbacks run once a thread
// checks, either in Deliver or in ProcessKernelCallbacks. The power tests start from a locked
// arena and an idle loader, then read the launcher's globals and the loader's counters. GMutes and
// GPauses record the calls to the two hooks that the fixture installs. Waits run on a manual
// clock, which lets the tests measure them.
int GMutes = 0;
int GPauses = 0;

u8 PauseForTest()
{
    ++GPauses;
    return 1;
}

void MuteForTest(s32 Muted)
{
    // Summing the argument counts a mute of 1, while a call with 0 leaves the total alone.
    GMutes += Muted;
}

class PowerEvents : public testing::Test
{
protected:
    void SetUp() override
    {
        host::ResetPowerCallbacks();
        qelVolatileRelease();
        InstallVolatileArena();
        GConsoleSuspended = GVolatileReleasedBySuspend = GImageLoading = GMoviePausedBySuspend = 0;
        GMoviePauseForSuspend = &PauseForTest;
        GSoundOutputMute = &MuteForTest;
        GMutes = GPauses = 0;
        ASSERT_EQ(PowerCallback_RegisterPowerCallback(), 0);
        // The two states are needed in this order: a stopped loader permits the lock, and an idle
        // one permits the unlock that a suspend makes. This lock is the first of the loader's
        // Starts, so the tests count from 1.
        Loader.State = SLS_Stopped;
        ASSERT_EQ(qelVolatileLock(), 0);
        Loader.State = SLS_Idle;
    }
    void TearDown() override
    {
        PowerCallback_UnregisterAll();
        sceKernelDeleteCallback(GPowerCallbackId);
        GMoviePauseForSuspend = nullptr;
        GSoundOutputMute = nullptr;
        GMainLoopRunning = 0;
        GConsoleSuspended = GImageLoading = 0;
        qelVolatileRelease();
        GVolatileLock = &qelVolatileTakeKernelMemory;
    }
    // Delivers one event as the console does: notified, then run when this
    // thread checks.
    static void Deliver(u32 Event)
    {
        ASSERT_EQ(host::SendPowerEvent(Event), 1);
        sceKernelCheckCallback();
    }
    host::ScopedManualClock Clock;
    // Constructed before SetUp runs, which sets its state and locks the arena through it.
    FFakeStreamingLoader Loader;
};

TEST_F(PowerEvents, SuspendGivesTheArenaBackAndResumeTakesItAgain)
{
    GMainLoopRunning = 1;
    auto* Video = static_cast<u8*>(sceGeEdramGetAddr());
    // Marks the first and last byte of the range that the suspend clears; the next byte, at
    // 0x110000, lies just outside and must keep its value.
    Video[0] = Video[0x10FFFF] = 0x5A;
    Video[0x110000] = 0x5A; // the communication structure stays

    // The battery level travels in the low bits of the event word beside the flags, so the 80 here
    // comes out in GBatteryPercent.
    Deliver(PSP_POWER_CB_SUSPENDING | PSP_POWER_CB_BATTERY_EXIST | 80);
    EXPECT_EQ(GConsoleSuspended, 1);
    EXPECT_EQ(GVolatileReleasedBySuspend, 1);
    EXPECT_FALSE(qelVolatileIsLocked());
    EXPECT_EQ(Loader.State, SLS_StoppedHalted);
    EXPECT_EQ(GMoviePausedBySuspend, 1);
    EXPECT_EQ(GMutes, 1);
    EXPECT_EQ(GBatteryPercent, 80);
    EXPECT_EQ(Video[0] | Video[0x10FFFF], 0);
    EXPECT_EQ(Video[0x110000], 0x5A);

    // A second suspending event before the resume completes does nothing.
    Deliver(PSP_POWER_CB_SUSPENDING);
    EXPECT_EQ(GPauses, 1);
    EXPECT_EQ(Loader.Stops, 1);

    // "user_main" stays in the pump until the resume completes.
    std::atomic<bool> Done{false};
    // This thread will be held in the pump, so the resume events have to come from another one. It
    // waits for the loader's delay, which shows that the first event has been handled, before it
    // sends the completion.
    std::thread Console(
        [&]
        {
            host::SendPowerEvent(PSP_POWER_CB_RESUMING);
            while (Loader.Delays == 0)
                std::this_thread::yield();
            host::SendPowerEvent(PSP_POWER_CB_RESUME_COMPLETE);
            Done = true;
        });
    ProcessKernelCallbacks();
    Console.join();
    EXPECT_TRUE(Done.load());
    EXPECT_EQ(GConsoleSuspended, 0);
    EXPECT_EQ(Loader.Delays, 1);
    EXPECT_TRUE(qelVolatileIsLocked()) << "the resume locks the arena again";
    // One start came from the lock in SetUp and the second from the resume.
    EXPECT_EQ(Loader.Starts, 2);
    // Video memory outlives the test, and this marker is the one that the suspend did not clear.
    Video[0x110000] = 0;
}

TEST_F(PowerEvents, ASuspendWhileAnImageLoadsLeavesTheArenaAlone)
{
    GImageLoading = 1;
    Deliver(PSP_POWER_CB_SUSPENDING);
    EXPECT_EQ(GConsoleSuspended, 1);
    // This stays 0 because the suspend released nothing, and so the resume below has nothing to
    // take back.
    EXPECT_EQ(GVolatileReleasedBySuspend, 0);
    EXPECT_TRUE(qelVolatileIsLocked());
    Deliver(PSP_POWER_CB_RESUMING);
    Deliver(PSP_POWER_CB_RESUME_COMPLETE);
    EXPECT_EQ(GConsoleSuspended, 0);
    EXPECT_EQ(Loader.Delays, 0);
    EXPECT_EQ(Loader.Starts, 1) << "the resume does not lock it";
}

TEST_F(PowerEvents, StandbyAndTheHoldSwitch)
{
    // With the hold bit set GHoldSwitchOff is 0; the standby event below comes without the bit and
    // turns it to 1. The battery level is read from this event too, although it is not a suspend.
    Deliver(PSP_POWER_CB_HOLD_SWITCH | 33);
    EXPECT_EQ(GHoldSwitchOff, 0);
    EXPECT_EQ(GBatteryPercent, 33);
    EXPECT_EQ(GConsoleSuspended, 0);
    EXPECT_TRUE(qelVolatileIsLocked());
    EXPECT_EQ(GPauses, 0);
    Deliver(PSP_POWER_CB_STANDBY);
    EXPECT_EQ(GHoldSwitchOff, 1);
    EXPECT_FALSE(qelVolatileIsLocked());
    EXPECT_EQ(GVolatileReleasedBySuspend, 1);
    EXPECT_EQ(GPauses, 1);
    EXPECT_EQ(GConsoleSuspended, 0) << "standby alone does not park the loop";
}

TEST(ExitCallback, TheQuitRequestEndsTheProgram)
{
    int Exits = 0;
    host::SetExitGameHook([&] { ++Exits; });
    ASSERT_EQ(PowerCallback_RegisterExitCallback(), 0);
    EXPECT_TRUE(host::RequestExit());
    // The request alone does not end anything; the exit hook runs when the pump delivers the
    // callback.
    EXPECT_EQ(Exits, 0);
    ProcessKernelCallbacks();
    EXPECT_EQ(Exits, 1);
    // The hook refers to the local Exits, so it must be removed before the test returns.
    host::SetExitGameHook(nullptr);
    sceKernelDeleteCallback(GExitCallbackId);
}

TEST(Disc, ActivationWaitsOnTheHostClock)
{
    host::ScopedManualClock Clock(0);
    host::ScopedFileRoot Root;
    Root.Put("disc0/PSP_GAME/USRDIR/Data.bin", "disc data");
    host::DiscDrive::SetSpinUp(2000000);
    GUmdActivated = 0;
    ActivateUMD();
    EXPECT_EQ(GUmdActivated, 1);
    // The clock started at 0, so a reading of at least 2000000 microseconds shows that the
    // activation waited out the two-second spin-up.
    EXPECT_GE(Clock->NowMicroseconds(), 2000000u);
    EXPECT_TRUE(sceUmdGetDriveStat() & PSP_UMD_READY);
    const SceUID File = sceIoOpen("Data.bin", PSP_O_RDONLY, 0);
    EXPECT_GE(File, 0) << "the disc folder is the current folder";
    sceIoClose(File);

    const uint64_t Before = Clock->NowMicroseconds();
    ActivateUMD();
    EXPECT_EQ(Clock->NowMicroseconds(), Before) << "a readable disc is not activated again";

    // A disc taken out for a while: reads are recovered without a limit,
    // every wait on the host clock.
    GDataSource = DATASOURCE_Umd;
    // Without a spin-up time, the delay measured below comes from the absent disc.
    host::DiscDrive::SetSpinUp(0);
    host::DiscDrive::RemoveFor(750000);
    int Tries = 0;
    // The operation returns false to ask for another try and true to finish. The first open fails
    // while the disc is out, so at least two tries are needed, and the last one falls 750000
    // microseconds or more after the removal.
    EXPECT_TRUE(RetryDiscOperation(
        [&]
        {
            ++Tries;
            const SceUID F = sceIoOpen("disc0:/PSP_GAME/USRDIR/Data.bin", PSP_O_RDONLY, 0);
            if (F < 0) return false;
            sceIoClose(F);
            return true;
        }));
    EXPECT_GT(Tries, 1);
    EXPECT_GE(Clock->NowMicroseconds(), Before + 750000);

    GDataSource = DATASOURCE_Host;
    // This operation fails on every call, so the test ends only because a source other than the
    // disc is not retried.
    EXPECT_FALSE(RetryDiscOperation([] { return false; })) << "nothing to recover off the disc";
    GDataSource = DATASOURCE_Umd;
    GUmdActivated = 0;
}
} // namespace
