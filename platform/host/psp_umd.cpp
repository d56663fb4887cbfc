#include "platform/host/psp_umd.h"
#include "platform/host/host_memory.h"

#include "platform/host/host_clock.h"

#include <cctype>
#include <mutex>

namespace host
{
namespace
{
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

int32_t StateBits(DriveState& D)
{
    uint64_t Now = Clock().NowMicroseconds();
    Settle(D, Now);
    if (!D.Present) return PSP_UMD_NOT_PRESENT;
    int32_t Bits = PSP_UMD_PRESENT;
    if (D.Changed) Bits |= PSP_UMD_CHANGED;
    if (D.Activated) Bits |= Now >= D.ReadableAt ? PSP_UMD_INITED | PSP_UMD_READY : PSP_UMD_INITING;
    return Bits;
}

bool IsDiscAlias(const char* Alias)
{
    if (!Alias) return false;
    const char* Want = "disc0:";
    for (; *Want; ++Want, ++Alias)
        if (std::tolower(static_cast<unsigned char>(*Alias)) != *Want) return false;
    return *Alias == 0;
}

int32_t WaitFor(int32_t Stat, uint64_t Timeout)
{
    const uint64_t Start = Clock().NowMicroseconds();
    const uint64_t Limit = Timeout ? Timeout : kUmdLongestWaitMicroseconds;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> Lock(GDriveLock);
            if (StateBits(GDrive) & Stat) return 0;
        }
        uint64_t Waited = Clock().NowMicroseconds() - Start;
        if (Waited >= Limit) return kSceErrorWaitTimeout;
        uint64_t Step = Limit - Waited < 1000 ? Limit - Waited : 1000;
        Clock().Delay(Step);
    }
}
} // namespace

void DiscDrive::Reset()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    uint32_t Generation = GDrive.Generation + 1;
    GDrive = DriveState();
    GDrive.Generation = Generation;
}

void DiscDrive::Remove()
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    GDrive.ReinsertPending = false;
    TakeOut(GDrive);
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
}

void DiscDrive::RemoveFor(uint64_t Microseconds)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    TakeOut(GDrive);
    GDrive.ReinsertPending = true;
    GDrive.ReinsertAt = Clock().NowMicroseconds() + Microseconds;
}

void DiscDrive::SetSpinUp(uint64_t Microseconds)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Lock(GDriveLock);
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
    if (!GDrive.Activated)
    {
        GDrive.Activated = true;
        GDrive.Changed = false;
        GDrive.LastError = 0;
        GDrive.ReadableAt = host::Clock().NowMicroseconds() + GDrive.SpinUp;
    }
    return 0;
}

int32_t sceUmdDeactivate(int32_t Mode, const char* Alias)
{
    host::SystemAllocationScope HostScope;
    if (Mode != 1 || !host::IsDiscAlias(Alias)) return kSceErrorInvalidArgument;
    std::lock_guard<std::mutex> Lock(GDriveLock);
    GDrive.Activated = false;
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
