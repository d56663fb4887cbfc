// Power events reach a registered callback only through its own thread's
// callback check, and thread priorities are recorded.
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_power.h"

#include <atomic>
#include <gtest/gtest.h>

namespace
{
// Shared by the test and T, the thread it starts. It lives on the test's stack, so T has to end
// before the test returns. The results are atomic because T writes them and the test reads them.
struct PowerProbe
{
    SceUID Registered; // signalled by T once its callback is registered
    SceUID Check;      // T checks its callbacks when this is signalled
    SceUID Checked;    // signalled by T after the check
    std::atomic<int> Calls{0};
    std::atomic<int32_t> Event{0};
    std::atomic<SceUID> RanOn{0};
    SceUID Thread = 0;
};

// Common is the pointer given to sceKernelCreateCallback. Calls goes up last, after the event and
// the thread id are stored.
int32_t PowerHandler(int32_t, int32_t Event, void* Common)
{
    auto* P = static_cast<PowerProbe*>(Common);
    P->Event = Event;
    P->RanOn = sceKernelGetThreadId();
    ++P->Calls;
    return 0;
}

int32_t PowerThread(SceSize, void* Arguments)
{
    // The test passes the address and size of its pointer, so Arguments leads to a PowerProbe*,
    // not to the probe itself.
    PowerProbe* P = *static_cast<PowerProbe**>(Arguments);
    SceUID Callback = sceKernelCreateCallback("QEL_POWERCB", PowerHandler, P);
    if (scePowerRegisterCallback(0, Callback) != 0) return -1;
    sceKernelSignalSema(P->Registered, 1);
    // The event is sent while T sits in this wait. It must not run the callback, or Calls would
    // already be 1 when the test expects 0.
    sceKernelWaitSema(P->Check, 1, nullptr);
    sceKernelCheckCallback();
    sceKernelSignalSema(P->Checked, 1);
    scePowerUnregisterCallback(0);
    sceKernelDeleteCallback(Callback);
    return 0;
}

TEST(PowerCallbacks, RunOnlyWhenTheirThreadChecks)
{
    host::ResetPowerCallbacks();
    PowerProbe P;
    P.Registered = sceKernelCreateSema("registered", 0, 0, 1, nullptr);
    P.Check = sceKernelCreateSema("check", 0, 0, 1, nullptr);
    P.Checked = sceKernelCreateSema("checked", 0, 0, 1, nullptr);
    P.Thread = sceKernelCreateThread("user_main", PowerThread, 0x60, 204800, 0, nullptr);
    PowerProbe* Pointer = &P;
    ASSERT_EQ(sceKernelStartThread(P.Thread, sizeof(Pointer), &Pointer), 0);
    // Slot 0 is filled from here on. Without this wait the event could be sent before T registers
    // and would then notify no callback.
    ASSERT_EQ(sceKernelWaitSema(P.Registered, 1, nullptr), 0);

    const uint32_t Suspend = PSP_POWER_CB_SUSPENDING | PSP_POWER_CB_BATTERY_EXIST | 57;
    EXPECT_EQ(host::SendPowerEvent(Suspend), 1);
    sceKernelCheckCallback(); // this thread's check does not run T's callback
    EXPECT_EQ(P.Calls.load(), 0) << "a notified callback waits for its thread";

    sceKernelSignalSema(P.Check, 1);
    // T signals Checked only after its check has returned, so the handler's results are complete
    // when they are read below.
    ASSERT_EQ(sceKernelWaitSema(P.Checked, 1, nullptr), 0);
    EXPECT_EQ(P.Calls.load(), 1);
    EXPECT_EQ(uint32_t(P.Event.load()), Suspend);
    EXPECT_EQ(P.RanOn.load(), P.Thread);
    // T unregisters after it signals Checked, so only its end guarantees an empty slot 0 and a
    // count of 0 from the next send.
    EXPECT_EQ(sceKernelWaitThreadEnd(P.Thread, nullptr), 0);
    EXPECT_EQ(host::SendPowerEvent(Suspend), 0) << "unregistered";
    sceKernelDeleteThread(P.Thread);
    for (SceUID S : {P.Registered, P.Check, P.Checked})
        sceKernelDeleteSema(S);
}

TEST(PowerCallbacks, SlotsAreCheckedAndHeldOnce)
{
    host::ResetPowerCallbacks();
    // PowerHandler would dereference this null Common, so no event may be sent while the callback
    // is registered here.
    SceUID Callback = sceKernelCreateCallback("probe", PowerHandler, nullptr);
    EXPECT_EQ(scePowerRegisterCallback(16, Callback), kSceErrorInvalidArgument);
    EXPECT_EQ(scePowerRegisterCallback(0, 0x7FFFFFF0), kSceErrorUnknownCallback);
    EXPECT_EQ(scePowerRegisterCallback(3, Callback), 3);
    EXPECT_EQ(scePowerRegisterCallback(3, Callback), kSceErrorPowerSlotBusy);
    // Only slot 3 is held at this point, so the search ends at slot 0.
    EXPECT_EQ(scePowerRegisterCallback(-1, Callback), 0) << "the first free slot";
    EXPECT_EQ(scePowerUnregisterCallback(3), 0);
    EXPECT_EQ(scePowerUnregisterCallback(3), kSceErrorPowerSlotEmpty);
    // Slot 0 still holds the callback, so the slots are emptied before it is deleted.
    host::ResetPowerCallbacks();
    sceKernelDeleteCallback(Callback);
}

// Hands the priority back as the thread's exit status, which sceKernelWaitThreadEnd returns to the
// test.
int32_t ReportPriority(SceSize, void*)
{
    return sceKernelGetThreadCurrentPriority();
}

TEST(KernelThreads, PrioritiesAreRecorded)
{
    SceUID T = sceKernelCreateThread("user_main", ReportPriority, 0x60, 0x4000, 0, nullptr);
    EXPECT_EQ(host::ThreadPriority(T), 0x60);
    EXPECT_EQ(sceKernelChangeThreadPriority(T, 0x20), 0);
    EXPECT_EQ(host::ThreadPriority(T), 0x20);
    // A refused change leaves the old priority in place: the thread still reports 0x20 when it
    // runs.
    EXPECT_EQ(sceKernelChangeThreadPriority(T, 0), kSceErrorIllegalPriority);
    ASSERT_EQ(sceKernelStartThread(T, 0, nullptr), 0);
    EXPECT_EQ(sceKernelWaitThreadEnd(T, nullptr), 0x20);
    sceKernelDeleteThread(T);
    EXPECT_EQ(sceKernelChangeThreadPriority(0, 0x30), 0) << "0 is the calling thread";
    EXPECT_EQ(sceKernelGetThreadCurrentPriority(), 0x30);
    EXPECT_EQ(sceKernelRotateThreadReadyQueue(32), 0);
    EXPECT_EQ(host::ThreadPriority(0x7FFFFFF0), kSceErrorUnknownThread);
}
} // namespace
