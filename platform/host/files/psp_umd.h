// The disc drive: the console's drive calls over a simulated drive that tests
// script through host::DiscDrive (remove, re-insert, spin-up time, transient
// read errors on "disc0:"). Scripted changes fall due against the host clock,
// so waits that advance a manual clock see them. Waiting calls poll the drive
// every millisecond of host time and never wait longer than
// kUmdLongestWaitMicroseconds. Every call is a mutex and a few comparisons.
#pragma once

#include "platform/host/kernel/psp_types.h"

// Drive-state bits.
constexpr int32_t PSP_UMD_NOT_PRESENT = 0x01;
constexpr int32_t PSP_UMD_PRESENT = 0x02;
constexpr int32_t PSP_UMD_CHANGED = 0x04;
constexpr int32_t PSP_UMD_INITING = 0x08;
constexpr int32_t PSP_UMD_INITED = 0x10;
constexpr int32_t PSP_UMD_READY = 0x20; // readable

constexpr uint64_t kUmdLongestWaitMicroseconds = 60ull * 1000000ull;

extern "C"
{
    // 1 when a disc is in the drive, else 0.
    int32_t sceUmdCheckMedium();
    // Mounts the disc under Alias ("disc0:"); readable after the spin-up time.
    int32_t sceUmdActivate(int32_t Mode, const char* Alias);
    int32_t sceUmdDeactivate(int32_t Mode, const char* Alias);
    int32_t sceUmdGetDriveStat();
    // Waits until the state has one of the bits of Stat.
    int32_t sceUmdWaitDriveStat(int32_t Stat);
    // The same with a time-out in microseconds (0: no time-out); kSceErrorWaitTimeout.
    int32_t sceUmdWaitDriveStatWithTimer(int32_t Stat, SceUInt TimeoutMicroseconds);
    // The error of the last failed disc read (0 when none since the last activation).
    int32_t sceUmdGetErrorStat();
}

namespace host
{
class DiscDrive
{
public:
    // A disc present and not yet activated, no spin-up time, no scripted errors.
    static void Reset();
    // Takes the disc out: every open "disc0:" handle becomes invalid.
    static void Remove();
    // Puts a disc in; it must be activated again.
    static void Insert();
    // Takes the disc out now and puts it back once the host clock has moved on by Microseconds.
    static void RemoveFor(uint64_t Microseconds);
    // Time from activation to the readable state.
    static void SetSpinUp(uint64_t Microseconds);
    // The next Count reads of "disc0:" files fail with Error.
    static void FailReads(int32_t Count, int32_t Error = kSceErrorIo);

    // For the file layer: 0 when "disc0:" may be used, else the error an open answers.
    static int32_t AccessError();
    // Counts removals: a handle opened under another generation is stale.
    static uint32_t Generation();
    // 0, or the scripted error the next read must answer.
    static int32_t TakeReadFailure();
};
} // namespace host
