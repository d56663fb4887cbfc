// The program's entry. Until the launcher is complete, main does the steps
// that bring Core up: it maps the console memory, installs the callback pump
// and the arena lock, registers the exit callback, parses the command line,
// sets up the heap, creates the devices and the file managers, fills the
// native look-ups, starts Core, opens the start-up map's link list, takes the
// volatile memory and registers the power callback, runs the main loop when
// an engine is installed and ends the run as the launcher does at exit. A restart within the
// process (LauncherRestartCore) ends the run, resets the heap and starts Core
// again over it.
#include "build/build_switch.h"
#include "core/text/config_cache.h"
#include "core/core_startup.h"
#include "core/io/file_io.h"
#include "core/io/file_manager_psp.h"
#include "core/memory/heap_allocator.h"
#include "core/base/launcher_services.h"
#include "core/io/link_list.h"
#include "core/package/linker.h"
#include "core/text/localize.h"
#include "core/text/names.h"
#include "core/text/output_device.h"
#include "core/text/parse.h"
#include "core/base/runtime_helpers.h"
#include "core/script/script.h"
#include "core/object/utility_classes.h"
#include "engine/runtime/native_lookup.h"
#include "engine/world/controller.h"
#include "platform/host/host_memory.h"
#include "platform/host/psp_ctrl.h"
#include "platform/psp/communication_structure.h"
#include "platform/psp/host_pipe.h"
#include "platform/psp/launcher_arena.h"
#include "platform/psp/launcher_callbacks.h"
#include "platform/psp/launcher_command_line.h"
#include "platform/psp/launcher_main_loop.h"
#include "platform/psp/launcher_memory.h"
#include "platform/psp/streaming_loader.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/psp/snd_output.h"

#include <cstdio>
#include <cstring>
#include <string>

// Linked late, as the rest of the sound engine's launcher entries: a program
// without the sound engine's output runs without the flag.
SND_M_LateBound void SND_fn_vSetExternalLoadingFlag();
SND_M_LateBound void SND_fn_vClearExternalLoadingFlag();

namespace
{
// Every class that keeps a native name table answers in a fixed slot, all
// others stay empty; packages bind their natives by name through them.
void FillNativeLookups()
{
    for (FNativeLookup& Slot : GNativeLookups)
        Slot = nullptr;
    GNativeLookups[0] = &UObject::FindNative;
    GNativeLookups[1] = &UCommandlet::FindNative;
    FillEngineNativeLookups();
}

// In link-list mode the start-up map's link list serves the loading; with
// recording on, everything loaded is written to it instead.
void OpenStartupLinkList(const char* LinkList)
{
    if (GUseLinkList)
        GLinkListReader = GFileManagerMain->CreateFileReader(LinkList, 0, GErrorDevice);
    else if (GMakeLinkList)
        GLinkListRecorder = GFileManagerMain->CreateFileWriter(LinkList, FILEWRITE_NoFail, GErrorDevice);
}
// The sound engine reads the data source, the auto-exit switch and the disc
// state of the launcher through this record (the program holds both).
const SND_tdstLauncherHooks GSoundLauncherHooks = {&GDataSource, &GAutoExit, &GUmdActivated};
} // namespace

// Builds the launcher's command line from the arguments and parses it
// (launcher_command_line.h). "-usecrc" as an argument of its own switches to
// hashed names before anything else; "-ufl" also traces file opens.
std::string LauncherParseArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-usecrc") == 0)
        {
            DebugPrint("\x1b[31m===> Early change of g_bNoFName (before constructors)\n");
            g_bNoFName = 1;
        }
    BuildLauncherCommandLine(argc, argv);
    ParseCommandLine();
    if (GUseMemoryImage) GRkioTraceOpens = 1;
    return GLauncherCommandLine;
}

// One start of Core over the heap as it is now: the launcher's devices and
// file managers are made with operator new, so they live in that heap and are
// made again after every heap reset; they are never deleted.
void LauncherStartCore(const char* CommandLine)
{
    // Both load-context switches on: every linker accepts client and server
    // entries.
    GLinkerContextFlags = 0x10000 | 0x20000;
    GErrorGuarded = 1;
    GCoreStarted = 1;
    FOutputDevice* LogDevice = new FSilentOutputDevice;
    FOutputDeviceAnsiError* ErrorDevice = new FOutputDeviceAnsiError;
    FFeedbackContextAnsi* Feedback = new FFeedbackContextAnsi;
    char LinkList[kCurrentMapNameSize + 8];
    std::snprintf(LinkList, sizeof(LinkList), "%s.lin", GCurrentMapName);
    FFileManager* Files = new FFileManagerRedirect(new FFileManagerPSP, LinkList, LinkList);

    // The report device of the previous run went with it.
    if (GMemoryReport && !GMemoryReportDevice) GMemoryReportDevice = new FLogFileDevice;
    // The native look-ups are in place before any package loads.
    FillNativeLookups();
    ReadyForScripts = 1;

    appInitCore(appGetGameName(), CommandLine, 0, LogDevice, ErrorDevice, Feedback, Files, &CreateConfigCache,
                0);
    InitNameIndexCallback();
    OpenStartupLinkList(LinkList);
    // The link-list and memory-image modes ("-ul", "-ufl", "-mfl" all set
    // GUseLinkList) keep the display lists in volatile memory: the streaming
    // loader reloads them, from the console's files directly.
    if (GUseLinkList)
    {
        static FFileManagerPSP LoaderFiles;
        StreamingLoader* Loader = StreamingLoader::GetInstance();
        Loader->SetFileManager(&LoaderFiles);
        Loader->Enable();
    }
}

// The end of a run, exit and restart alike: the memory-report device and the
// package name map go.
void LauncherEndRun()
{
    delete GMemoryReportDevice;
    GMemoryReportDevice = nullptr;
    // The loader lives on the heap that a restart rebuilds.
    StreamingLoader::Forget();
    appExitCore();
}

// A restart within the process: ends the run, puts the service globals back,
// forgets what lived on the heap (Core's structures, the name table), resets
// and sets up the heap again and starts Core over it.
void LauncherRestartCore(const char* CommandLine)
{
    LauncherEndRun();
    appResetCoreForRestart();
    FName::ForgetNameTable();
    GHeapAllocator.Reset();
    SetupDynamicMemoryManager();
    LauncherStartCore(CommandLine);
}

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    if (!host::LoadPadScriptFromEnvironment())
        std::fprintf(stderr, "HALVORN_PAD_SCRIPT: the pad script cannot be read; the pad gives no input\n");
    InstallKernelCallbackPump();
    InstallVolatileArena();
    PowerCallback_RegisterExitCallback();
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
    const std::string CommandLine = LauncherParseArguments(argc, argv);
    if (!CommunicationStructureValid()) WriteProfileDefaults(CommunicationStructurePtr->UserConfig);
    UserConfigPtr = &CommunicationStructurePtr->UserConfig;

    SetupDynamicMemoryManager();
    LauncherStartCore(CommandLine.c_str());
    qelVolatileLock();
    PowerCallback_RegisterPowerCallback();
    ProcessKernelCallbacks();
    if (GAutoExit) appRequestQuit();
    if (GLauncherEngine && !GQuitRequested) MainLoop(GLauncherEngine);

    PowerCallback_UnregisterAll();
    qelVolatileUnlock(false);
    LauncherEndRun();
    return 0;
}
