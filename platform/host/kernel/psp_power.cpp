/*
 * Keeps one callback id per slot and passes an event word to the kernel's callback notification
 * for each slot in use. A slot holding 0 is free, so registering, unregistering and resetting only
 * change that table, under GPowerLock. The tick and lock counts are separate atomics that sending
 * an event does not consult.
 */
#include "platform/host/kernel/psp_power.h"

#include "platform/host/kernel/host_memory.h"
#include "platform/host/kernel/psp_kernel_objects.h"

#include <array>
#include <atomic>
#include <mutex>

namespace
{
std::mutex GPowerLock;
std::array<SceUID, kPowerCallbackSlots> GPowerSlots{};
std::atomic<uint32_t> GPowerTicks{0};
std::atomic<int32_t> GPowerLocks{0};
} // namespace

int32_t scePowerRegisterCallback(int32_t Slot, SceUID Callback)
{
    host::SystemAllocationScope HostScope;
    if (Slot < -1 || Slot >= kPowerCallbackSlots) return kSceErrorInvalidArgument;
    {
        // This lock is released before GPowerLock is taken, so the two are not held together and
        // need no order between them.
        std::lock_guard<std::mutex> Kernel(host::kernel::Lock());
        if (!host::kernel::Find(Callback, host::kernel::Kind::Callback)) return kSceErrorUnknownCallback;
    }
    std::lock_guard<std::mutex> Held(GPowerLock);
    if (Slot == -1)
    {
        // Finding a slot ends the loop: with 0 and 1 taken, Slot becomes 2.
        for (int32_t I = 0; I < kPowerCallbackSlots && Slot == -1; ++I)
            if (GPowerSlots[I] == 0) Slot = I;
        if (Slot == -1) return kSceErrorPowerSlotBusy;
    }
    if (GPowerSlots[Slot] != 0) return kSceErrorPowerSlotBusy;
    GPowerSlots[Slot] = Callback;
    return Slot;
}

int32_t scePowerUnregisterCallback(int32_t Slot)
{
    host::SystemAllocationScope HostScope;
    if (Slot < 0 || Slot >= kPowerCallbackSlots) return kSceErrorInvalidArgument;
    std::lock_guard<std::mutex> Held(GPowerLock);
    if (GPowerSlots[Slot] == 0) return kSceErrorPowerSlotEmpty;
    GPowerSlots[Slot] = 0;
    return 0;
}

namespace host
{
int32_t SendPowerEvent(uint32_t Event)
{
    SystemAllocationScope HostScope;
    std::array<SceUID, kPowerCallbackSlots> Slots;
    {
        std::lock_guard<std::mutex> Held(GPowerLock);
        // Notifying from a copy keeps GPowerLock free during the kernel calls; a callback
        // unregistered after the copy is still notified.
        Slots = GPowerSlots;
    }
    int32_t Notified = 0;
    for (SceUID Callback : Slots)
        if (Callback != 0 && sceKernelNotifyCallback(Callback, static_cast<int32_t>(Event)) == 0) ++Notified;
    return Notified;
}

void ResetPowerCallbacks()
{
    std::lock_guard<std::mutex> Held(GPowerLock);
    GPowerSlots.fill(0);
}
} // namespace host

int32_t scePowerTick(int32_t)
{
    GPowerTicks.fetch_add(1);
    return 0;
}

uint32_t host::PowerTicks()
{
    return GPowerTicks.load();
}

int32_t scePowerLock(int32_t)
{
    GPowerLocks.fetch_add(1);
    return 0;
}

int32_t scePowerUnlock(int32_t)
{
    // An unlock without a lock changes nothing.
    int32_t Held = GPowerLocks.load();
    // A failed exchange reloads Held, so zero is tested again: two unlocks racing on a count of 1
    // leave 0, not -1.
    while (Held > 0 && !GPowerLocks.compare_exchange_weak(Held, Held - 1))
    {
    }
    return 0;
}

int32_t host::PowerLocks()
{
    return GPowerLocks.load();
}
