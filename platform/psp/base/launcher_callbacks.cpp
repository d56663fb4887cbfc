/*
 * Answers the console's power and exit events and waits for the disc. The handlers run when the
 * thread that created them checks for callbacks, so the program has to call ProcessKernelCallbacks
 * or RunKernelCallbacks regularly; both then hold the thread while the console is suspended. A
 * suspend pauses the movie, gives the volatile memory back and clears video memory, and the resume
 * events take the memory again. The disc functions wait in 100 ms slices.
 */
#include "platform/psp/base/launcher_callbacks.h"

#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/io/file_io.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/host/files/psp_umd.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_command_line.h"

#include <cstring>

u8 GConsoleSuspended = 0;
// Remembers that the suspend released the memory, so the resume locks only what the suspend gave
// up.
u8 GVolatileReleasedBySuspend = 0;
s32 GBatteryPercent = 0;
// Off until a power event reports the switch on: a program that has had no
// power event yet reads the stick.
s32 GHoldSwitchOff = 1;
u8 GMoviePausedBySuspend = 0;
u8 GUmdActivated = 0;
u8 GImageLoading = 0;
s32 GPowerCallbackId = 0;
s32 GExitCallbackId = 0;
FMoviePauseHook GMoviePauseForSuspend = nullptr;
FSoundMuteHook GSoundOutputMute = nullptr;
FSoundExternalLoadingHook GSoundExternalLoading = nullptr;
FExitRequestHook GTakeExitRequest = nullptr;

namespace
{
// Video memory below the communication structure, cleared on suspend.
constexpr u32 kVideoBytesBelowCommunication = 0x110000;
constexpr const char* kDiscFolder = "disc0:/PSP_GAME/USRDIR/";
constexpr SceUInt kDiscWaitMicroseconds = 100000;

s32 ExitHandler(s32, s32, void*)
{
    // A nonzero answer means the hook took the request over, and the program is not ended here.
    if (GTakeExitRequest && GTakeExitRequest()) return 0;
    sceKernelExitGame();
    return 0;
}

// Mutes the sound and pauses a playing movie; the movie player's answer.
u8 PauseMovie()
{
    if (!GMoviePauseForSuspend) return 0;
    if (GSoundOutputMute) GSoundOutputMute(1);
    return GMoviePauseForSuspend();
}

// Gives the volatile memory back, unless a memory image is being read.
void ReleaseVolatileForSuspend()
{
    GVolatileReleasedBySuspend = GImageLoading ? 0 : static_cast<u8>(qelVolatileUnlock(true));
}
} // namespace

// One event word can carry several flags, so each is tested by itself; battery and hold switch are
// refreshed on every event.
s32 PowerCallbackHandler(s32, s32 EventWord, void*)
{
    const u32 Event = static_cast<u32>(EventWord);
    GBatteryPercent = static_cast<s32>(Event & PSP_POWER_CB_BATTPOWER);
    GHoldSwitchOff = (Event & PSP_POWER_CB_HOLD_SWITCH) ? 0 : 1;
    if (Event & PSP_POWER_CB_STANDBY)
    {
        PauseMovie();
        ReleaseVolatileForSuspend();
    }
    if (Event & PSP_POWER_CB_RESUME_COMPLETE)
    {
        if (GVolatileReleasedBySuspend) qelVolatileLock();
        GConsoleSuspended = 0;
    }
    if (Event & PSP_POWER_CB_RESUMING)
    {
        // Only prepares the loader; the memory itself is taken at RESUME_COMPLETE, where
        // qelVolatileLock starts the recovery.
        if (GVolatileReleasedBySuspend && GStreamingLoader) GStreamingLoader->DelayRecovering();
    }
    // Guarded against a repeated event: a second pass would overwrite both notes of the first, and
    // with the loader already halted qelVolatileUnlock answers 0, so the resume would not lock
    // again.
    if ((Event & PSP_POWER_CB_SUSPENDING) && !GConsoleSuspended)
    {
        GMoviePausedBySuspend = PauseMovie();
        ReleaseVolatileForSuspend();
        // Stops at 0x110000, where the communication structure starts, so a record lying there
        // survives.
        if (GMainLoopRunning) std::memset(sceGeEdramGetAddr(), 0, kVideoBytesBelowCommunication);
        GConsoleSuspended = 1;
    }
    return 0;
}

s32 PowerCallback_RegisterPowerCallback()
{
    const SceUID Callback = sceKernelCreateCallback("QEL_POWERCB", PowerCallbackHandler, nullptr);
    if (Callback < 0)
    {
        DebugPrint("PowerCallback_RegisterPowerCallback: Cannot create QelPowerCallback (%d)...\n", Callback);
        return -1;
    }
    const s32 Result = scePowerRegisterCallback(0, Callback);
    if (Result < 0)
    {
        DebugPrint("PowerCallback_RegisterPowerCallback: Cannot registrate QelPowerCallback (%d)...\n",
                   Result);
        return -1;
    }
    GPowerCallbackId = Callback;
    return 0;
}

s32 PowerCallback_RegisterExitCallback()
{
    DebugPrint("PowerCallback_RegisterExitCallback\n");
    const SceUID Callback = sceKernelCreateCallback("QEL_EXITGAME", ExitHandler, nullptr);
    if (Callback < 0 || sceKernelRegisterExitCallback(Callback) < 0) return -1;
    GExitCallbackId = Callback;
    return 0;
}

s32 PowerCallback_UnregisterAll()
{
    DebugPrint("PowerCallback_UnregisterAll\n");
    scePowerUnregisterCallback(0);
    return 0;
}

namespace
{
// Parked while suspended: blocks until the power service notifies its next
// event (the resume), which runs here.
void StayWhileSuspended()
{
    // Only RESUME_COMPLETE clears the flag, in the power handler that runs during this wait. The 1
    // ms delay keeps a failing wait from spinning.
    while (GConsoleSuspended)
        if (host::WaitForCallbackNotification() < 0) sceKernelDelayThread(1000);
}
} // namespace

void ProcessKernelCallbacks()
{
    sceKernelCheckCallback();
    sceKernelDelayThread(1000);
    StayWhileSuspended();
}

void RunKernelCallbacks()
{
    sceKernelCheckCallback();
    StayWhileSuspended();
}

void InstallKernelCallbackPump()
{
    GProcessKernelCallbacks = &ProcessKernelCallbacks;
}

void ActivateUMD()
{
    DebugPrint("ActivateUMD()");
    // Both tests are needed: once the drive stops being ready the flag is still 1, and activation
    // has to run again.
    if (GUmdActivated && (sceUmdGetDriveStat() & PSP_UMD_READY)) return;
    DebugPrint("...Media activation");
    sceUmdActivate(1, "disc0:");
    DebugPrint("...Waiting for SCE_UMD_READABLE state");
    // No time limit, in 100 ms waits on the host clock.
    while (!(sceUmdGetDriveStat() & PSP_UMD_READY))
        sceUmdWaitDriveStatWithTimer(PSP_UMD_READY, kDiscWaitMicroseconds);
    DebugPrint("...SCE_UMD_READABLE state OK");
    const s32 Result = sceIoChdir(kDiscFolder);
    if (Result >= 0)
        DebugPrint("...Setting current path to %s", kDiscFolder);
    else
        DebugPrint("...Error while setting current path to %s, error code %d", kDiscFolder, Result);
    GUmdActivated = 1;
}

bool RecoverDiscAccess()
{
    // False when the data does not come from the disc, where waiting for the drive would not help.
    if (GDataSource != DATASOURCE_Umd) return false;
    // The caller retries without limit.
    WaitForDiscPass();
    return true;
}

// One bounded try: with no disc, each of the two waits ends after 100 ms, so the callbacks still
// run and a suspend or exit is handled between the caller's retries.
void WaitForDiscPass()
{
    // Every wait here is on the host clock.
    sceUmdWaitDriveStatWithTimer(PSP_UMD_PRESENT, kDiscWaitMicroseconds);
    sceUmdActivate(1, "disc0:");
    sceUmdWaitDriveStatWithTimer(PSP_UMD_READY, kDiscWaitMicroseconds);
    ProcessKernelCallbacks();
}
