/*
 * Keeps one simulated disc drive in a single record guarded by one mutex; the scripting calls
 * change the record and the console calls answer from it. No thread or timer moves the drive: a
 * due re-insertion is applied, and readiness worked out, from the clock when the state is read.
 * Waiting calls sleep on a condition variable until a notification or the next moment the clock
 * will bring. Taking the disc out drops the activation, so a disc that comes back has to be
 * activated again.
 */
#include "platform/host/files/psp_umd.h"
#include "platform/host/kernel/host_memory.h"

#include "platform/host/kernel/host_clock.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace host
{
namespace
{
// ReadableAt and ReinsertAt are moments on the host clock, while SpinUp is a duration that
// activation adds to the current time.
struct DriveState
{
    bool Present = true;
    bool Activated = false;
    bool Changed = false;
    uint64_t ReadableAt = 0; // host time at which an activated disc becomes readable
    bool ReinsertPending = false;
    uint64_t ReinsertAt = 0;
    uint64_t SpinUp = 0;
    int32_t FailuresLeft = 0;
    int32_t FailureError = kSceErrorIo;
    int32_t LastError = 0;
    uint32_t Generation = 0;
};

std::mutex GDriveLock;
DriveState GDrive;
// Notified (under the lock) when a disc goes in or out or the drive is set up
// afresh: the changes no clock brings.
std::condition_variable GDriveChanged;

// Leaves ReinsertPending alone: Remove clears it and RemoveFor sets it. The generation rises even
// when the drive was already empty.
void TakeOut(DriveState& D)
{
    D.Present = false;
    D.Activated = false;
    ++D.Generation;
}

// Applies a scripted re-insertion that has fallen due. Caller holds the lock.
void Settle(DriveState& D, uint64_t Now)
{
    if (D.ReinsertPending && Now >= D.ReinsertAt)
    {
        D.ReinsertPending = false;
        D.Present = true;
        D.Changed = true;
    }
}

// The caller holds GDriveLock, because reading the state can also change it through Settle. An
// empty drive answers its one bit alone, even while Changed is set.
int32_t StateBits(DriveState& D)
{
    uint64_t Now = Clock().NowMicroseconds();
    Settle(D, Now);
    if (!D.Present) return PSP_UMD_NOT_PRESENT;
    int32_t Bits = PSP_UMD_PRESENT;
    if (D.Changed) Bits |= PSP_UMD_CHANGED;
    // With ReadableAt at 1500, a look at 1499 adds INITING (0x08) and a look at 1500 adds INITED
    // and READY (0x30).
    if (D.Activated) Bits |= Now >= D.ReadableAt ? PSP_UMD_INITED | PSP_UMD_READY : PSP_UMD_INITING;
    return Bits;
}

bool IsDiscAlias(const char* Alias)
{
    if (!Alias) return false;
    const char* Want = "disc0:";
    // An alias that is too short fails at its own terminating zero, which matches no character of
    // Want, so nothing past its end is read.
    for (; *Want; ++Want, ++Alias)
        if (std::tolower(static_cast<unsigned char>(*Alias)) != *Want) return false;
    return *Alias == 0;
}

int32_t WaitFor(int32_t Stat, uint64_t Timeout)
{
    ClockSource& C = Clock();
    const uint64_t Start = C.NowMicroseconds();
    const uint64_t Limit = Timeout ? Timeout : kUmdLongestWaitMicroseconds;
    const std::function<bool()> Reached = [Stat] { return (StateBits(GDrive) & Stat) != 0; };
    std::unique_lock<std::mutex> Lock(GDriveLock);
    for (;;)
    {
        // Tested before the deadline, so a state reached just as the time runs out still counts as
        // success.
        if (Reached()) return 0;
        const uint64_t Now = C.NowMicroseconds();
        const uint64_t Waited = Now - Start;
        if (Waited >= Limit) return kSceErrorWaitTimeout;
        // Blocks until the deadline, the drive's next change on the clock (a
        // scripted re-insertion, a disc that turns readable) or a disc put in
        // or taken out; a test's clock moves at most a millisecond a look.
        uint64_t Wait = Limit - Waited;
        // A moment already past is skipped, which keeps the unsigned subtraction from wrapping.
        // With 4000 left to wait and a re-insertion due in 1500, the sleep is cut to 1500 and the
        // state is looked at again.
        if (GDrive.ReinsertPending && GDrive.ReinsertAt > Now) Wait = std::min(Wait, GDrive.ReinsertAt - Now);
        if (GDrive.Activated && GDrive.ReadableAt > Now) Wait = std::min(Wait, GDrive.ReadableAt - Now);
        C.WaitForSignal(GDriveChanged, Lock, Wait, std::min<uint64_t>(Wait, 1000), Reached);
    }
}
} // namespace

void DiscDrive::Reset()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    // The generation is carried over the reset and raised, so that a handle opened before it does
    // not match the fresh drive.
    uint32_t Generation = GDrive.Generation + 1;
    GDrive = DriveState();
    GDrive.Generation = Generation;
    GDriveChanged.notify_all();
}

void DiscDrive::Remove()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    GDrive.ReinsertPending = false;
    TakeOut(GDrive);
    GDriveChanged.notify_all();
}

void DiscDrive::Insert()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    GDrive.ReinsertPending = false;
    if (!GDrive.Present)
    {
        GDrive.Present = true;
        GDrive.Changed = true;
    }
    GDriveChanged.notify_all();
}

void DiscDrive::RemoveFor(uint64_t Microseconds)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    // A second call while a re-insertion is pending replaces its due time; the notification makes
    // sleeping waiters work out their wait anew.
    TakeOut(GDrive);
    GDrive.ReinsertPending = true;
    GDrive.ReinsertAt = Clock().NowMicroseconds() + Microseconds;
    GDriveChanged.notify_all();
}

void DiscDrive::SetSpinUp(uint64_t Microseconds)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    // Takes effect at the next activation, which computes ReadableAt; a disc already spinning up
    // keeps its time.
    GDrive.SpinUp = Microseconds;
}

void DiscDrive::FailReads(int32_t Count, int32_t Error)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    GDrive.FailuresLeft = Count > 0 ? Count : 0;
    GDrive.FailureError = Error;
}

int32_t DiscDrive::AccessError()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    // Must come before Activated is looked at, since it applies a re-insertion that has fallen
    // due.
    int32_t Bits = StateBits(GDrive);
    if (Bits & PSP_UMD_NOT_PRESENT) return kSceErrorUmdNoDisc;
    if (!GDrive.Activated) return kSceErrorNoDevice;
    if (!(Bits & PSP_UMD_READY)) return kSceErrorUmdNotReady;
    return 0;
}

uint32_t DiscDrive::Generation()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    return GDrive.Generation;
}

int32_t DiscDrive::TakeReadFailure()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    // Each call uses up one scripted failure, so the file layer has to ask once per read.
    if (GDrive.FailuresLeft <= 0) return 0;
    --GDrive.FailuresLeft;
    GDrive.LastError = GDrive.FailureError;
    return GDrive.FailureError;
}
} // namespace host

using host::GDrive;
using host::GDriveLock;

int32_t sceUmdCheckMedium()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    return (host::StateBits(GDrive) & PSP_UMD_NOT_PRESENT) ? 0 : 1;
}

int32_t sceUmdActivate(int32_t Mode, const char* Alias)
{
    host::SystemAllocationScope HostScope;
    if (Mode != 1 || !host::IsDiscAlias(Alias)) return kSceErrorInvalidArgument;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    if (host::StateBits(GDrive) & PSP_UMD_NOT_PRESENT) return kSceErrorUmdNoDisc;
    // Activating an active disc succeeds without restarting the spin-up or clearing the last
    // error.
    if (!GDrive.Activated)
    {
        GDrive.Activated = true;
        GDrive.Changed = false;
        GDrive.LastError = 0;
        GDrive.ReadableAt = host::Clock().NowMicroseconds() + GDrive.SpinUp;
        host::GDriveChanged.notify_all();
    }
    return 0;
}

int32_t sceUmdDeactivate(int32_t Mode, const char* Alias)
{
    host::SystemAllocationScope HostScope;
    if (Mode != 1 || !host::IsDiscAlias(Alias)) return kSceErrorInvalidArgument;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    GDrive.Activated = false;
    host::GDriveChanged.notify_all();
    return 0;
}

int32_t sceUmdGetDriveStat()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    return host::StateBits(GDrive);
}

int32_t sceUmdWaitDriveStat(int32_t Stat)
{
    host::SystemAllocationScope HostScope;
    return host::WaitFor(Stat, 0);
}

int32_t sceUmdWaitDriveStatWithTimer(int32_t Stat, SceUInt TimeoutMicroseconds)
{
    host::SystemAllocationScope HostScope;
    return host::WaitFor(Stat, TimeoutMicroseconds);
}

int32_t sceUmdGetErrorStat()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    return GDrive.LastError;
}
