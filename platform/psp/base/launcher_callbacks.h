// Power and exit events, the one callback pump of the program, and the disc.
//
// The console reports suspend, standby, resume, the hold switch and the
// battery through the power callback, and the user's request to quit through
// the exit callback. Both run on "user_main" itself, only when it checks for
// callbacks (ProcessKernelCallbacks, callback-enabled waits), so they never
// interrupt an engine operation. The power handler gives the volatile memory
// back for a suspend or standby and takes it again on resume; while the
// console is suspended, ProcessKernelCallbacks keeps "user_main" inside it.
#pragma once

#include "core/base/core_types.h"

extern u8 GConsoleSuspended;
extern u8 GVolatileReleasedBySuspend;
extern s32 GBatteryPercent;
extern s32 GHoldSwitchOff;
extern u8 GMoviePausedBySuspend;
extern u8 GUmdActivated;
// 1 while a memory image is read: suspends then leave the volatile memory alone.
extern u8 GImageLoading;
extern s32 GPowerCallbackId;
extern s32 GExitCallbackId;

// What the power handler asks of the movie player and the sound output.
// The movie player installs Pause while it exists (it answers whether a
// movie was paused); the sound engine installs the mute.
typedef u8 (*FMoviePauseHook)();
extern FMoviePauseHook GMoviePauseForSuspend;
typedef void (*FSoundMuteHook)(s32 Muted);
extern FSoundMuteHook GSoundOutputMute;
// The sound engine's external-loading flag, raised while the streaming
// loader owns the volatile memory's reload; installed with the mute.
typedef void (*FSoundExternalLoadingHook)(s32 Loading);
extern FSoundExternalLoadingHook GSoundExternalLoading;

// Creates "QEL_POWERCB" and registers it in the power service's slot 0;
// 0, or -1 with a message.
s32 PowerCallback_RegisterPowerCallback();
// Creates "QEL_EXITGAME" (ends the program at once) as the exit callback.
s32 PowerCallback_RegisterExitCallback();
// Asked first by the exit callback (on "user_main"): true when the caller
// takes the quit over and ends the program itself soon (the main loop, which
// tells a match's peer first); false or null: the program ends at once.
typedef bool (*FExitRequestHook)();
extern FExitRequestHook GTakeExitRequest;
// Unregisters the power service's slot 0; returns 0.
s32 PowerCallback_UnregisterAll();
// The power handler: the event word's bits, in the order standby, resume
// complete, resuming, suspending. Always 0.
s32 PowerCallbackHandler(s32 Count, s32 Event, void* Common);

// Runs pending callbacks and sleeps 1 ms, again and again while the console
// is suspended. Installed as Core's callback pump.
void ProcessKernelCallbacks();
// The same without the sleep, for a loop that waits on what it waits for
// itself (the network sync loop waits on its sockets and events instead).
void RunKernelCallbacks();
void InstallKernelCallbackPump();

// Makes the disc readable (waiting without limit) and "disc0:/PSP_GAME/USRDIR/"
// the current folder.
void ActivateUMD();
// After a failed open or read from the disc: waits for the disc to be in the
// drive and readable again (100 ms timers, on the host clock), activating it
// and running pending callbacks. Returns false when the data source is not
// the disc, so there is nothing to recover.
bool RecoverDiscAccess();
// One pass of that wait, whatever the data source: wait for the disc to be
// in the drive, activate it, wait for it to be readable, run pending
// callbacks.
void WaitForDiscPass();
// Runs Operation until it succeeds, recovering the disc after each failure
// while the data source is the disc; without limit, as the console does.
template <typename TOperation> bool RetryDiscOperation(TOperation&& Operation)
{
    while (!Operation())
        if (!RecoverDiscAccess()) return false;
    return true;
}
