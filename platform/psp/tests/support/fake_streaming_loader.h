// Test double of the streaming loader: a state the test sets, and a log of
// what the launcher asked of it. Installs itself in GStreamingLoader for its
// lifetime. Start leaves the power lock as the real loader does when it has
// nothing to recover.
#pragma once

#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/base/launcher_arena.h"

#include <atomic>
#include <vector>

class FFakeStreamingLoader : public FStreamingLoaderControl
{
public:
    explicit FFakeStreamingLoader(s32 InState = SLS_Idle) : State(InState) { GStreamingLoader = this; }
    ~FFakeStreamingLoader() override { GStreamingLoader = nullptr; }
    s32 GetState() override { return State; }
    void Start() override
    {
        ++Starts;
        sceKernelPowerUnlock(0);
        State = State == SLS_Started ? SLS_Idle : SLS_Recovering;
    }
    void Stop(bool Halted) override
    {
        ++Stops;
        State = Halted ? SLS_StoppedHalted : SLS_Stopped;
    }
    void DelayRecovering() override
    {
        ++Delays;
        State = SLS_DelayRecovering;
    }
    // Plays the scripted states, then stays idle.
    s32 Step() override
    {
        if (!Script.empty())
        {
            State = Script.front();
            Script.erase(Script.begin());
        }
        else if (State == SLS_Recovering || State == SLS_DelayRecovering)
            State = SLS_Idle;
        return State;
    }

    s32 State;
    std::vector<s32> Script;
    int Starts = 0, Stops = 0;
    std::atomic<int> Delays{0}; // watched by a test's console thread
};
