/*
 * Answers controller reads from a timed script instead of a device. Each read picks the script
 * state for the current host time, adjusts it to the sampling mode and repeats it for the samples
 * asked. One lock guards the script and the mode.
 */
#include "platform/host/psp_ctrl.h"

#include "platform/host/host_clock.h"
#include "platform/host/host_memory.h"

#include <mutex>

namespace
{
std::mutex GPadLock;
int32_t GSamplingMode = PSP_CTRL_MODE_DIGITAL;
std::vector<host::PadState>* GScript = nullptr;

int32_t Read(SceCtrlData* Data, int32_t Count)
{
    if (!Data || Count < 1 || Count > 64) return kSceErrorInvalidArgument;
    const uint64_t Now = host::Clock().NowMicroseconds();
    host::PadState State{0, 0};
    {
        std::lock_guard<std::mutex> Held(GPadLock);
        // The last entry in script order whose time has come wins, so entries belong in rising
        // time order: with entries at 0 and 500, a read at 600 gives the second. Before the first,
        // no button is down.
        if (GScript)
            for (const host::PadState& Entry : *GScript)
                if (Entry.FromMicroseconds <= Now) State = Entry;
        // Digital mode overrides the scripted stick position with 128 on both axes.
        if (GSamplingMode == PSP_CTRL_MODE_DIGITAL) State.Lx = State.Ly = 128;
    }
    // The time stamp keeps the low 32 bits and wraps after about 71 minutes.
    for (int32_t I = 0; I < Count; ++I)
        Data[I] = SceCtrlData{uint32_t(Now), State.Buttons, State.Lx, State.Ly, {}};
    return Count;
}
} // namespace

int32_t sceCtrlSetSamplingMode(int32_t Mode)
{
    if (Mode != PSP_CTRL_MODE_DIGITAL && Mode != PSP_CTRL_MODE_ANALOG) return kSceErrorInvalidArgument;
    std::lock_guard<std::mutex> Held(GPadLock);
    const int32_t Previous = GSamplingMode;
    GSamplingMode = Mode;
    return Previous;
}

int32_t sceCtrlGetSamplingMode(int32_t* Mode)
{
    if (!Mode) return kSceErrorInvalidArgument;
    std::lock_guard<std::mutex> Held(GPadLock);
    *Mode = GSamplingMode;
    return 0;
}

int32_t sceCtrlSetSamplingCycle(int32_t Cycle)
{
    // Checked but not stored; reads do not depend on it.
    return Cycle == 0 || (Cycle >= 5555 && Cycle <= 20000) ? 0 : kSceErrorInvalidArgument;
}

int32_t sceCtrlReadBufferPositive(SceCtrlData* Data, int32_t Count)
{
    return Read(Data, Count);
}

int32_t sceCtrlPeekBufferPositive(SceCtrlData* Data, int32_t Count)
{
    return Read(Data, Count);
}

void host::SetPadScript(const std::vector<PadState>& Script)
{
    SystemAllocationScope System;
    std::lock_guard<std::mutex> Held(GPadLock);
    delete GScript;
    GScript = Script.empty() ? nullptr : new std::vector<PadState>(Script);
}

void host::ResetPad()
{
    // Before taking the lock, since SetPadScript takes the same non-recursive mutex.
    SetPadScript({});
    std::lock_guard<std::mutex> Held(GPadLock);
    GSamplingMode = PSP_CTRL_MODE_DIGITAL;
}
