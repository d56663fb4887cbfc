// The console's power service: callbacks told about suspend, standby,
// resume, the hold switch and the battery. A registered callback is only
// notified; it runs on the thread that created it, when that thread checks
// for callbacks (see psp_kernel.h). host::SendPowerEvent stands in for the
// console raising an event.
#pragma once

#include "platform/host/kernel/psp_types.h"

// Bits of the event word a power callback receives.
constexpr uint32_t PSP_POWER_CB_POWER_SWITCH = 0x80000000;
constexpr uint32_t PSP_POWER_CB_HOLD_SWITCH = 0x40000000;
constexpr uint32_t PSP_POWER_CB_STANDBY = 0x00080000;
constexpr uint32_t PSP_POWER_CB_RESUME_COMPLETE = 0x00040000;
constexpr uint32_t PSP_POWER_CB_RESUMING = 0x00020000;
constexpr uint32_t PSP_POWER_CB_SUSPENDING = 0x00010000;
constexpr uint32_t PSP_POWER_CB_AC_POWER = 0x00001000;
constexpr uint32_t PSP_POWER_CB_BATTERY_EXIST = 0x00000080;
constexpr uint32_t PSP_POWER_CB_BATTPOWER = 0x0000007F;

constexpr int32_t kPowerCallbackSlots = 16;

extern "C"
{
    // Slot 0..15, or -1 for the first free one; returns the slot.
    int32_t scePowerRegisterCallback(int32_t Slot, SceUID Callback);
    int32_t scePowerUnregisterCallback(int32_t Slot);
    // Tells the power service the user is active (no automatic sleep); counted.
    int32_t scePowerTick(int32_t Type);
    // Holds suspend off until the matching unlock; nested locks count.
    int32_t scePowerLock(int32_t Unused);
    int32_t scePowerUnlock(int32_t Unused);
}

namespace host
{
// Notifies every registered power callback with Event; returns how many.
int32_t SendPowerEvent(uint32_t Event);
// Forgets every registration (tests).
void ResetPowerCallbacks();
uint32_t PowerTicks();
// The power locks held now.
int32_t PowerLocks();
} // namespace host
