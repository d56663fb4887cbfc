// The programs' entry: everything main does, kept out of main so that the
// tests and the traced programs run it in-process (program_entry.h); the
// programs' main (launcher_main.cpp) only calls ProgramEntry. It sets up the
// host (the log, the clock, memory, the start settings' check, the pad
// script, the desk over SDL, the launcher's and the sound engine's hooks)
// and hands over to the launcher's start-up, LauncherMain
// (launcher_start_up.cpp).
#include "programs/program_entry.h"

#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/setting_files.h"
#include "platform/host/sdl/sdl_desk.h"
#include "platform/psp/net/adhoc_network.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/base/host_pipe.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/launcher/state_hash_log.h"
#include "platform/psp/launcher/streaming_loader.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/psp/snd_output.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

// Linked late, as the rest of the sound engine's launcher entries: a program
// without the sound engine's output runs without the flag.
SND_M_LateBound void SND_fn_vSetExternalLoadingFlag();
SND_M_LateBound void SND_fn_vClearExternalLoadingFlag();

namespace
{
// The sound engine reads the data source, the auto-exit switch and the disc
// state of the launcher through this record (the program holds both).
const SND_tdstLauncherHooks GSoundLauncherHooks = {&GDataSource, &GAutoExit, &GUmdActivated};

// The traces by their level: 5 reports an error; 1 to 4 are the log (the
// warnings of level 4 are mostly the file searches' failed probes, which a
// working start makes by the dozen); 6, a failed check's text, is printed by
// the halt itself.
void PrintTraceToStandardError(s32 Level, const char* Text)
{
    const s32 Class = Level == 5 ? LOGV_Errors : LOGV_All;
    if (Level >= 6 || Class > GLauncherLogVerbosity) return;
    std::fprintf(stderr, "%s: %s\n",
                 Class == LOGV_Errors     ? "error"
                 : Class == LOGV_Warnings ? "warning"
                                          : "log",
                 Text);
}

// The debug console's output is the launcher's log.
void PrintDebugToStandardError(const char* Text)
{
    if (GLauncherLogVerbosity < LOGV_All) return;
    std::fprintf(stderr, "%s", Text);
}
} // namespace

// The settings that name the disc and the files a run writes, checked before
// anything reads them: a wrong disc root stops the start with the setting
// that named it (rather than as a missing ini file later), an output that
// cannot be written is said at once.
static void CheckStartSettings()
{
    const std::string Root = host::FileRoot();
    const char* RootSetting = std::getenv("HALVORN_ROOT");
    struct stat Info;
    const bool RootExists = stat(Root.c_str(), &Info) == 0;
    const mode_t RootKind = Info.st_mode;
    const bool RootIsFolder = RootExists && S_ISDIR(RootKind);
    const bool HoldsDisc =
        RootIsFolder && stat((Root + "/disc0").c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
    if (!HoldsDisc)
    {
        // What the path is, when it is there but no folder.
        const char* Kind = S_ISREG(RootKind)                        ? "a file"
                           : S_ISCHR(RootKind) || S_ISBLK(RootKind) ? "a device"
                           : S_ISFIFO(RootKind)                     ? "a named pipe"
                                                                    : "a special file";
        const std::string Why = !RootExists     ? "the folder " + Root + " does not exist"
                                : !RootIsFolder ? Root + " is " + Kind + ", not a folder"
                                                : "the folder " + Root + " holds no disc (no disc0 folder)";
        std::fprintf(stderr, "error: %s: %s\n",
                     RootSetting && *RootSetting ? "HALVORN_ROOT"
                                                 : "the default disc root (HALVORN_ROOT unset)",
                     Why.c_str());
        host::EndProgramNow(3);
    }
    if (const char* Log = std::getenv(kStateHashFileVariable); Log && *Log)
        if (std::string Why; !host::CanWriteSettingFile(Log, Why))
            std::fprintf(stderr, "%s: the file %s %s; no state log is written\n", kStateHashFileVariable, Log,
                         Why.c_str());
}

int ProgramEntry(int argc, char** argv)
{
    // Warnings by default: a start on a whole disc prints none, and a piece
    // the game plays on without (a font, the strings, the sound, a package a
    // map imports) is named to the player.
    const char* Verbosity = std::getenv("HALVORN_LOG");
    GLauncherLogVerbosity = Verbosity && *Verbosity ? appLogVerbosityFromText(Verbosity) : LOGV_Warnings;
    // Before anything reads the time (the pad script's start).
    if (std::string Why; !host::InstallClockFromEnvironment(&Why))
        std::fprintf(stderr, "%s; the real clock runs\n", Why.c_str());
    // A program that reads the traces itself (the traced test build) keeps
    // its own hooks.
    if (!GTraceHook) GTraceHook = &PrintTraceToStandardError;
    if (!GDebugPrintHook && GLauncherLogVerbosity >= LOGV_All) GDebugPrintHook = &PrintDebugToStandardError;
    host::MemoryInit(argc, argv);
    CheckStartSettings();
    if (std::string Why; !host::LoadPadScriptFromEnvironment(&Why))
        std::fprintf(stderr,
                     "HALVORN_PAD_SCRIPT: the pad script %s: it cannot be read; the pad gives no input\n",
                     Why.c_str());
    // The desk: the window (or PNG frames), the speakers and the keyboard and controllers.
    host::DeskOptions Desk;
    std::string DeskError;
    if (!host::DeskOptionsFromEnvironment(Desk, DeskError)) std::fprintf(stderr, "%s\n", DeskError.c_str());
    host::StartDesk(Desk, host::sdl::Backend());
    InstallKernelCallbackPump();
    InstallVolatileArena();
    InstallEdramCommandLine();
    if (SND_M_IsLinked(SND_fn_vInstallLauncherHooks)) SND_fn_vInstallLauncherHooks(&GSoundLauncherHooks);
    // The power handler mutes the sound output; the relaunch stops it.
    if (SND_M_IsLinked(SND_fn_vSetOutputMuted)) GSoundOutputMute = &SND_fn_vSetOutputMuted;
    // The streaming loader raises the sound engine's external-loading flag.
    if (SND_M_IsLinked(SND_fn_vSetExternalLoadingFlag) && SND_M_IsLinked(SND_fn_vClearExternalLoadingFlag))
        GSoundExternalLoading = [](s32 Loading)
        {
            if (Loading)
                SND_fn_vSetExternalLoadingFlag();
            else
                SND_fn_vClearExternalLoadingFlag();
        };
    if (SND_M_IsLinked(SND_fn_vStopAudioOutput)) GRelaunchHooks.StopWaveOutput = &SND_fn_vStopAudioOutput;
    // The script command that connects the host tuning tool.
    GConnectTuningTool = [](s32 Disconnect) { ConnectDialer(Disconnect != 0); };
    return LauncherMain(argc, argv);
}
