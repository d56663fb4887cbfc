// The volatile-memory arena's lock and unlock, with the streaming loader's
// rules: the arena is taken only while the loader allows it and given back
// only while the loader is idle or recovering; giving it back stops the
// loader, taking it starts the loader (which reloads what was lost). The
// bump allocation itself is Core's (core/base/launcher_services.h).
//
// The arena is changed from "user_main" only: directly and from the power
// callback, which runs on the same thread when it checks for callbacks.
#pragma once

#include "core/base/core_types.h"
#include "core/base/launcher_services.h"

// States of the streaming loader, which reloads the volatile data.
enum EStreamingLoaderState : s32
{
    SLS_Idle = 0,
    SLS_Recovering = 1,
    SLS_DelayRecovering = 2,
    SLS_Stopped = 3,
    SLS_StoppedHalted = 4,
    SLS_Started = 5,
};

// What the launcher asks of the streaming loader; the loader installs
// itself in GStreamingLoader when it is enabled.
class FStreamingLoaderControl
{
public:
    virtual ~FStreamingLoaderControl() = default;
    virtual s32 GetState() = 0;
    // From Started to idle; from a stopped state: allocate the volatile data
    // again and begin recovering it. Releases the power lock that the arena
    // lock took when no recovery is needed, or when recovery ends.
    virtual void Start() = 0;
    // To StoppedHalted (Halted) or Stopped.
    virtual void Stop(bool Halted) = 0;
    // To DelayRecovering (on resume).
    virtual void DelayRecovering() = 0;
    // One step of loading; returns the state after it.
    virtual s32 Step() = 0;
};
// Null while the loader is disabled.
extern FStreamingLoaderControl* GStreamingLoader;

// 0 on success and when nothing had to be done; -1 when the kernel refused.
s32 qelVolatileLock();
// 1 when the memory was released (or the release attempted), 0 when the
// streaming loader's state did not allow it.
s32 qelVolatileUnlock(bool Halt);
bool qelVolatileIsLocked();
// Frees every top allocation at once.
void qelVolatileResetTop();
// Bytes in use at the top (Top) or at the bottom; 0 while unlocked.
u32 qelVolatileUsed(bool Top);
// Installs qelVolatileLock as Core's arena lock.
void InstallVolatileArena();
