// The launcher's start-up, which the programs' entry (program_entry.cpp)
// hands over to once the host is set up: LauncherMain runs the steps taken
// once a process in their fixed order:
// the "-log" dump, the command line (the peer-start line in a development
// build), hashed names, the exit callback, the peer-start record, the AV
// modules; then, on every start-up pass, the command-line parse, the heap,
// the communication structure's profile and network image, Core with its
// devices, file managers, native look-ups and every package's native
// classes, the file-server join of the network-file-system mode, the
// streaming loader, the volatile memory, the render interface's set-up, the
// power callback, the loading display, the network session, InitEngine, the
// ad hoc manager and the network device's start role, and the main loop.
// When the loop ends, a program started without "-ufl" returns; with it,
// it tears the engine down and runs the pass again with the command line
// the communication structure holds (a soft restart). A map change that
// stays in this program (RestartPSP bypassed the relaunch) restarts softly
// with or without "-ufl", so the travel state kept in memory goes with it.
//
// On this host Core is started on every pass, "-ufl" included: a memory
// image restores video memory here, not the program's own data areas.
#include "programs/program_entry.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/core_startup.h"
#include "core/io/file_io.h"
#include "core/io/file_manager_psp.h"
#include "core/io/link_list.h"
#include "core/memory/heap_allocator.h"
#include "core/memory/heap_leftovers.h"
#include "core/object/utility_classes.h"
#include "core/package/linker.h"
#include "core/script/script.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "core/text/names.h"
#include "core/text/output_device.h"
#include "core/text/parse.h"
#include "engine/runtime/adhoc_file_link.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/engine_classes.h"
#include "engine/runtime/native_lookup.h"
#include "engine/runtime/relaunch_hook.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/host/kernel/psp_rtc.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/host/kernel/setting_files.h"
#include "platform/host/sdl/sdl_desk.h"
#include "platform/psp/net/adhoc_network.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/base/host_pipe.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/launcher/launcher_engine.h"
#include "platform/psp/launcher/launcher_main_loop.h"
#include "platform/psp/launcher/launcher_memory.h"
#include "platform/psp/launcher/launcher_startup.h"
#include "platform/psp/launcher/loading_screen.h"
#include "platform/psp/render/offline_display_list.h"
#include "platform/psp/psp_client.h"
#include "platform/psp/render/render_device.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/save/save_game_device.h"
#include "platform/psp/launcher/state_hash_log.h"
#include "platform/psp/launcher/streaming_loader.h"
#include "platform/psp/base/travel_state.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/psp/snd_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// The packages built after the console layer, linked late as well: a program
// without them registers what it has.
__attribute__((weak)) void RegisterZunaAudioClasses();
__attribute__((weak)) void RegisterTarsisClasses();
__attribute__((weak)) void RegisterTarsisEventNames();
__attribute__((weak)) void RegisterKorvathClasses();
__attribute__((weak)) void RegisterKorvathEventNames();
__attribute__((weak)) FPlayerControllerAccess* GetKorvathControllerAccess();
__attribute__((weak)) void RestoreKorvathTravelState(UGameEngine* Engine);
__attribute__((weak)) FUiHost* CreateUiManager();

// How much of the log reaches standard error (HALVORN_LOG: "errors",
// "warnings", the default, or "all").
s32 GLauncherLogVerbosity = LOGV_Warnings;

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
// recording on, everything loaded is written to it instead. The meshes'
// built data travel in the same stream (GLinkListArchive), in load order.
void OpenStartupLinkList(const char* LinkList)
{
    if (GUseLinkList)
        GLinkListReader = GFileManagerMain->CreateFileReader(LinkList, 0, GErrorDevice);
    else if (GMakeLinkList)
        GLinkListRecorder = GFileManagerMain->CreateFileWriter(LinkList, FILEWRITE_NoFail, GErrorDevice);
    GLinkListArchive = GLinkListReader ? GLinkListReader : GLinkListRecorder;
}

// Every native class of every package, package by package: Engine, PSPDrv,
// PSPRender, ZunaAudio, Tarsis, Korvath. Asking a class for its class object
// builds and links it once.
void RegisterNativeClasses()
{
    if (GRegisterEngineClasses) GRegisterEngineClasses();
    UPSPClient::StaticClass();
    UPSPViewport::StaticClass();
    UPSPSaveGameDevice::StaticClass();
    UPSPRenderDevice::StaticClass();
    if (&RegisterZunaAudioClasses) RegisterZunaAudioClasses();
    if (&RegisterTarsisClasses) RegisterTarsisClasses();
    if (&RegisterKorvathClasses) RegisterKorvathClasses();
}

// The packages whose script classes the game cannot start without, each
// read and its classes made before the engine starts: one that cannot be
// stops the start with a message naming it. (The link-list modes read them
// from the start map's link list, as the engine asks for them.)
void LoadScriptPackages()
{
    if (GUseLinkList || GMakeLinkList) return;
    const char* Required[] = {"Core", "Engine", &RegisterTarsisClasses ? "Tarsis" : nullptr,
                              &RegisterKorvathClasses ? "Korvath" : nullptr};
    for (const char* Package : Required)
    {
        char Fault[640];
        if (Package && !LoadRequiredPackage(Package, Fault, sizeof(Fault)))
            appFatalError("the package %s cannot be loaded: %s", Package, Fault);
    }
}

// The file manager of the console's own files, kept for the streaming
// loader and the offline display lists.
FFileManagerPSP* GConsoleFiles = nullptr;
FFileManager* GRedirectFiles = nullptr;
AdhocNetworkManager* GAdhocManager = nullptr;
// Made on the heap a soft restart rebuilds; the next start makes them again.
const bool GLauncherFilesForgotten = (appForgetAtRestart(
                                          []
                                          {
                                              GConsoleFiles = nullptr;
                                              GRedirectFiles = nullptr;
                                              GAdhocManager = nullptr;
                                              GNetwork = nullptr;
                                          }),
                                      true);

void PrintNameHash()
{
    if (g_bNoFName) return;
    DebugPrint("Name Hash :\n");
    for (s32 Index = 0; Index < GNames.Num(); ++Index)
        if (FNameEntry* Entry = GNames[Index]) DebugPrint("%s\n", Entry->Text);
}

// "-ml": the start time in white at the top-left corner, in a list of its own.
void ShowRecordingStartTime()
{
    ScePspDateTime Now{};
    sceRtcGetCurrentClockLocalTime(&Now);
    char Text[32];
    std::snprintf(Text, sizeof(Text), "Started:%.2d:%.2d:%.2d", Now.hour, Now.minute, Now.second);
    PSPDisplayListManager::Start();
    sceGuDebugPrint(0, 0, 0xFFFFFFFF, Text);
    sceGuDebugFlush();
    PSPDisplayListManager::Finish();
}
} // namespace

// Builds the launcher's command line from the arguments: "-usecrc" as an
// argument of its own switches to hashed names before anything else; in
// peer-start mode the second argument is the file server's address.
void LauncherBuildArguments(int argc, char** argv)
{
    BuildLauncherCommandLine(argc, argv);
    if (IsPeerStart(argc, argv)) appStrncpy(GNetHostAddress, argv[1], kNetHostAddressSize);
    if (HasExactArgument(argc, argv, "-usecrc"))
    {
        DebugPrint("\x1b[31m===> Early change of g_bNoFName (before constructors)\n");
        g_bNoFName = 1;
    }
}

// The command line's parse of one start-up pass; "-ufl" also traces file opens.
std::string LauncherParseCommandLine()
{
    ParseCommandLine();
    if (GUseMemoryImage) GRkioTraceOpens = 1;
    return GLauncherCommandLine;
}

// Steps 4, 5 and 10 in one (the tests' entry to the command line).
std::string LauncherParseArguments(int argc, char** argv)
{
    LauncherBuildArguments(argc, argv);
    return LauncherParseCommandLine();
}

// One start of Core over the heap as it is now: the launcher's devices and
// file managers are made with operator new, so they live in that heap and are
// made again after every heap reset; they are never deleted.
void LauncherStartCore(const char* CommandLine)
{
    FOutputDevice* LogDevice = new FStandardErrorDevice(GLauncherLogVerbosity);
    FOutputDeviceAnsiError* ErrorDevice = new FOutputDeviceAnsiError;
    FFeedbackContextAnsi* Feedback = new FFeedbackContextAnsi;
    GConsoleFiles = new FFileManagerPSP;
    GAdhocManager = new AdhocNetworkManager;
    GNetwork = GAdhocManager;
    if (PrepareNetworkFileSystem()) GAdhocManager->Init();
    char LinkList[kCurrentMapNameSize + 8];
    std::snprintf(LinkList, sizeof(LinkList), "%s.lin", GCurrentMapName);
    GRedirectFiles = new FFileManagerRedirect(GConsoleFiles, LinkList, LinkList);

    // The report device of the previous run went with it.
    if (GMemoryReport && !GMemoryReportDevice) GMemoryReportDevice = new FLogFileDevice;
    // The native look-ups are in place before any package loads.
    FillNativeLookups();
    // Both load-context switches on: every linker accepts client and server
    // entries.
    GLinkerContextFlags = 0x10000 | 0x20000;
    GErrorGuarded = 1;
    GCoreStarted = 1;
    ReadyForScripts = 1;
    GNetFileLink = nullptr;
    if (GNetFileSystem)
    {
        GNetFileLink = new FAdhocFileLink;
        // Without its file server the program has no data.
        const bool Connected = JoinFileServer(GNetFileLink);
        if (!Connected) DebugPrint("--- The file server cannot be reached\n");
        check(Connected);
    }

    appInitCore(appGetGameName(), CommandLine, 0, LogDevice, ErrorDevice, Feedback, GRedirectFiles,
                &CreateConfigCache, 0);
    InitNameIndexCallback();
    ReadClientProductValues();
    OpenStartupLinkList(LinkList);
    RegisterNativeClasses();
    // The link-list and memory-image modes ("-ul", "-ufl", "-mfl" all set
    // GUseLinkList) keep the display lists in volatile memory: the streaming
    // loader reloads them, from the console's files directly.
    if (GUseLinkList)
    {
        StreamingLoader* Loader = StreamingLoader::GetInstance();
        Loader->SetFileManager(GConsoleFiles);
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

namespace
{
// The heap is rebuilt by the next pass: Core and the launcher forget what
// lived on it (with every registered forget, appResetCoreForRestart), the
// travel state's texts set aside; a static left pointing into it halts the
// restart (appResetHeapForRestart). The soft restart and the tests' restart
// of Core both end with it.
void ForgetTheHeapForRestart()
{
    SetTravelGoalTablesAside();
    ForgetLauncherHeapObjects();
    LauncherEndRun();
    appResetCoreForRestart();
    FName::ForgetNameTable();
    appResetHeapForRestart();
}
} // namespace

// A restart within the process: ends the run, forgets what lived on the heap
// as the soft restart does, sets up the heap again and starts Core over it,
// as the next start-up pass would.
void LauncherRestartCore(const char* CommandLine)
{
    ForgetTheHeapForRestart();
    SetupDynamicMemoryManager();
    LauncherStartCore(CommandLine);
}

// The soft restart's clean-up: engine exit, launcher state, the render
// interface and the volatile memory; the command line comes from the
// communication structure.
void LauncherSoftRestart()
{
    appTrace(1, "system cleanup begin");
    DebugPrint("Unregister callbacks - 1\n");
    ProcessKernelCallbacks();
    scePowerUnregisterCallback(GPowerCallbackId);
    DebugPrint("Unregister callbacks - 2\n");
    if (GGameEngine)
    {
        GGameEngine->Exit();
        // The engine's own end and its save-game device's: what they made
        // outside the object system (the menus' host, the save-data manager)
        // goes with them, freed while their heap stands.
        if (GGameEngine->SaveGameDevice) UObject::DeleteObject(GGameEngine->SaveGameDevice, 3);
        GGameEngine->SaveGameDevice = nullptr;
        UObject::DeleteObject(GGameEngine, 3);
    }
    // The audio thread mixes from the heap that this restart rebuilds: it
    // stops first, as before a relaunch, and the next pass starts it again.
    if (GRelaunchHooks.StopWaveOutput) GRelaunchHooks.StopWaveOutput();

    GNetworkStartMode = 0;
    GNetworkGroupName[0] = 0;
    GLinkListReader = nullptr;
    GLinkListRecorder = nullptr;
    GLinkListArchive = nullptr;
    // Memory images stay as this pass had them: a program without them
    // restarts softly without them too.
    GMakeMemoryImage = 0;
    GUsingEdram = 0;
    // The console's image gives these back as the start map had them; the
    // host's images hold video memory only, so the map change's quit and
    // travel marks are cleared here, or the next pass would neither play nor
    // travel.
    GRelaunchBypassed = 0;
    GQuitRequested = 0;
    GTravelStarted = 0;
    // The engine's tick count starts again as at program load: a map's first
    // tick gives its static meshes their records, and the player's start is
    // staged over its first ticks.
    GEngineTickCount = 1;

    FadeScreenToBlack();
    FPSPRenderInterface::Term();
    DebugPrint("RenderInterface\tEXIT\n");
    qelVolatileUnlock(false);
    if (CommunicationStructureValid())
    {
        InitCommunicationStructure(false);
        GLauncherCommandLine[0] = 0;
        AppendToLauncherCommandLine(CommunicationStructurePtr->CommandLine);
        // The frame limit is the program's: the next map plays what is left.
        if (GFrameLimit > 0)
        {
            char Limit[32];
            std::snprintf(Limit, sizeof(Limit), " -framelimit %d", std::max(1, GFrameLimit - GFramesPlayed));
            AppendToLauncherCommandLine(Limit);
        }
        appTrace(3, "using fake commandline without reset [%s]", GLauncherCommandLine);
    }
    ForgetTheHeapForRestart();
    appTrace(2, "system cleanup begin");
    GFirstStart = 0;
}

// A map change that bypassed the relaunch is followed by the soft restart;
// with memory images so is every other end of the main loop but a quit.
bool LauncherSoftRestartFollows()
{
    return GRelaunchBypassed || (GUseMemoryImage && !GQuitRequested);
}

// A start by the loader ("-uEdram") takes its command line, profile and
// next-start switches from the record the loader left in video memory. A
// record that is missing (a video-memory file made empty, cut before the
// record, or none at all), cut short or unusable stops the start with the
// file and the reason; fields put back to their defaults are named.
static void RefuseUnusableLoaderRecord()
{
    // The record was read and checked by the "-uEdram" command-line hook;
    // the file's size at start tells a record that was never there.
    char Message[640];
    if (const char* Fault = LoaderStartFault(host::VideoMemoryFileBytesAtStart(), LoaderRecordFault(),
                                             std::getenv("HALVORN_VRAM_FILE"), Message, sizeof(Message)))
        appFatalError("%s", Fault);
    if (GLauncherLogVerbosity < LOGV_Warnings) return;
    for (const char* Line = LoaderRecordNotes(); *Line;)
    {
        const char* End = std::strchr(Line, '\n');
        const int Length = End ? int(End - Line) : int(std::strlen(Line));
        std::fprintf(stderr, "warning: the loader's record: %.*s\n", Length, Line);
        Line += Length + (End ? 1 : 0);
    }
}

// The recording modes make files for the console's development tools: "-ml"
// records the map's link list as the loader reads the disc under upper-case
// names, "-mfl" writes a memory image. Neither is served on this host (its
// disc folders keep their names' case; images are made by the image writer
// tool), and so are not the modes that load from what they make: "-ul"
// loads every package of the map from its link list, "-ufl" starts from the
// map's memory image over that link list. A start asking for one stops here
// with the reason, not later on a check or waiting for a file that no disc
// of this host holds. The options are found anywhere in the line, a map
// name included. A line cut to fit has lost what followed (a frame limit,
// say); a map name holding a folder is no map's name; a frame limit that is
// no number would otherwise mean no limit.
static void RefuseUnservedStartOptions()
{
    if (GUsingEdram) RefuseUnusableLoaderRecord();
    if (GLauncherCommandLineCutBytes > 0)
        appFatalError(
            "the command line is longer than the %u characters the launcher holds (with the ini "
            "options it adds): its last %u characters would be cut off, and any option among them lost",
            kLauncherCommandLineSize - 1, GLauncherCommandLineCutBytes);
    if (std::strpbrk(GCurrentMapName, "/\\"))
        appFatalError(
            "the map name \"%s\" (before .vnt in the command line) holds a folder separator: a start "
            "map is named by its file name alone",
            GCurrentMapName);
    // The engine starts the line's first word as the map, with or without
    // ".vnt": a path there is refused under its own name.
    if (GLauncherCommandLine[0] != '-' && GLauncherCommandLine[0] != ' ')
    {
        const size_t Word = std::strcspn(GLauncherCommandLine, " ");
        const size_t Map = std::strcspn(GLauncherCommandLine, " ?");
        if (std::find_if(GLauncherCommandLine, GLauncherCommandLine + Map,
                         [](char C) { return C == '/' || C == '\\'; }) != GLauncherCommandLine + Map)
            appFatalError(
                "the start map \"%.*s\" (the command line's first word) holds a folder separator: a "
                "start map is named by its file name alone",
                int(Word), GLauncherCommandLine);
    }
    if (const char* Limit = std::strstr(GLauncherCommandLine, "-framelimit"))
    {
        const char* Number = Limit + std::strlen("-framelimit");
        while (*Number == ' ')
            ++Number;
        const char* End = Number;
        while (*End >= '0' && *End <= '9')
            ++End;
        if (End == Number || (*End && *End != ' '))
        {
            const char* Word = Number;
            while (*End && *End != ' ')
                ++End;
            appFatalError("the option -framelimit needs a whole number of frames after it, not \"%.*s\"",
                          int(End - Word), Word);
        }
        // No limit at all, or more frames than the count holds, would each
        // read as no limit.
        const char* First = Number;
        while (First + 1 < End && *First == '0')
            ++First;
        if ((End - First == 1 && *First == '0') || End - First > 10 ||
            (End - First == 10 && std::strncmp(First, "2147483647", 10) > 0))
            appFatalError(
                "the option -framelimit needs a number of frames from 1 to 2147483647 after it, not "
                "\"%.*s\"",
                int(End - Number), Number);
    }
    if (GMakeMemoryImage)
        appFatalError("the option -mfl (make a memory image), found in the command line \"%s\", cannot be "
                      "served: memory images are made by the image writer tool, not by the program",
                      GLauncherCommandLine);
    if (GUseMemoryImage)
        appFatalError(
            "the option -ufl (start from the map's memory image), found in the command line \"%s\", "
            "cannot be served: the mode loads the map from its link list as -ul does, which this host "
            "does not serve",
            GLauncherCommandLine);
    if (GMakeLinkList)
        appFatalError("the option -ml (record the map's link list), found in the command line \"%s\", cannot "
                      "be served: the recording reads the disc's files under upper-case names, which this "
                      "host's disc folders do not answer to",
                      GLauncherCommandLine);
    if (GUseLinkList)
        appFatalError(
            "the option -ul (load the map from its link list), found in the command line \"%s\", "
            "cannot be served: the link list is recorded by -ml, which this host does not serve, so "
            "no disc of this host holds one",
            GLauncherCommandLine);
}

// One start-up pass from the command-line parse (step 10) to the end of the
// main loop; false when the program is to end.
bool LauncherStartupPass()
{
    const std::string CommandLine = LauncherParseCommandLine();
    RefuseUnservedStartOptions();
    appTrace(1, "setup dynamic memory manager");
    SetupDynamicMemoryManager();
    appTrace(2, "setup dynamic memory manager");
    if (!CommunicationStructureValid()) WriteProfileDefaults(CommunicationStructurePtr->UserConfig);
    UserConfigPtr = &CommunicationStructurePtr->UserConfig;
    GNetworkGameImage = CommunicationStructurePtr->NetworkGameImage;

    LauncherStartCore(CommandLine.c_str());
    RestoreTravelGoalTables();
    LoadScriptPackages();
    scePowerLock(0);
    qelVolatileLock();
    appTrace(1, "FPSPRenderInterface::PSPInit()");
    FPSPRenderInterface::PSPInit();
    appTrace(2, "FPSPRenderInterface::PSPInit()");
    if (GUseLinkList) ClearScreenBlack();
    PowerCallback_RegisterPowerCallback();
    scePowerUnlock(0);
    ProcessKernelCallbacks();
    PSPRenderOfflineDisplayList::SetFileManager(GConsoleFiles);
    if (GMakeLinkList) ShowRecordingStartTime();
    if (GUseMemoryImage)
        PrepareProgressBarGradient(true);
    else if (GUseLinkList)
        ShowLoadingScreen(GConsoleFiles,
                          std::time(nullptr) % 5 == 0 ? "LoadingScreens\\LoadingMenu2.raw"
                                                      : "LoadingScreens\\LoadingMenu.raw",
                          true);
    if (!GBuildSinglePlayer) SetUpNetworkSession();
    if (GMakeMemoryImage) StopLoadingScreen();

    UGameEngine* Engine = InitEngine(GRedirectFiles, GCurrentMapName, GNetworkStartMode);
    if (MapStartsNetwork(GCurrentMapName))
    {
        appTrace(1, "network init");
        GAdhocManager->Init();
        appTrace(2, "network init");
    }
    SetNetworkStartRole(Engine, GNetworkStartMode);
    if (GMemoryReport)
    {
        delete GMemoryReportDevice;
        GMemoryReportDevice = nullptr;
    }
    appTrace(3, "all loading completed");
    PrintNameHash();
    if (GUseLinkList && !GUseMemoryImage && !GMakeMemoryImage) StopLoadingScreen();
    if (GUseMemoryImage) RestartDisplayAndFade();
    if (!ShutdownNameHashFiles()) appFailedCheck("0");
    // The link list serves loading only.
    GUseLinkList = 0;
    if (GBuildSinglePlayer) NoteWaitingTravelData();
    scePowerUnlock(0);
    if (GAutoExit) appRequestQuit();
    if (Engine && GLauncherEngine && !GQuitRequested) MainLoop(GLauncherEngine);
    if (GAutoExit)
    {
        appTrace(3, "job done, exited due to -autoexit command line flag");
        DebugPrint("%c\n", 26);
        DebugPrint("%c\n", 27);
    }
    return LauncherSoftRestartFollows();
}

// ProgramEntry after the host's own set-up: the start-up steps in their order.
int LauncherMain(int argc, char** argv)
{
    if (HasExactArgument(argc, argv, "-log"))
    {
        DumpLogFile();
        return 0;
    }
    LauncherBuildArguments(argc, argv);
    NoteDesyncBitsAtEveryExit(GNetDesyncBits);
    appTrace(3, "starting user_main thread");
    sceKernelRotateThreadReadyQueue(32);
    PowerCallback_RegisterExitCallback();
    if (IsPeerStart(argc, argv))
    {
        appTrace(3, "Loader missing, faking a communication structure");
        LoadCommunicationStructure(true, false);
        InitCommunicationStructure(true);
        CommunicationStructurePtr->LaunchDevice = 1;
        SaveCommunicationStructure();
    }
    // No debug LEDs or floating-point control register to clear on the host.
    for (s32 Module : {0, 1, 3})
    {
        const s32 ret = sceUtilityLoadAvModule(Module);
        check(ret >= 0);
    }
    GRelaunchHook = &RestartPSP;
    GRelaunchHooks.TermRenderInterface = &FPSPRenderInterface::Term;
    GRelaunchHooks.FadeScreenToBlack = &FadeScreenToBlack;
    GLauncherPackageHooks.RegisterFrameworkEventNames = &RegisterTarsisEventNames;
    GLauncherPackageHooks.RegisterGameEventNames = &RegisterKorvathEventNames;
    GLauncherPackageHooks.RestoreLevelActor = &RestoreKorvathTravelState;
    if (&GetKorvathControllerAccess) GPlayerControllerAccess = GetKorvathControllerAccess();
    GCreateUiHost = &CreateUiManager;
    GRegisterEngineClasses = &RegisterEngineClasses;

    while (LauncherStartupPass())
        LauncherSoftRestart();
    NoteDesyncBitsAtExit(GNetDesyncBits);

    // Returning leaves the audio thread mixing into the exit handlers: stop and wait for it first.
    if (SND_M_IsLinked(SND_fn_vStopAudioOutput)) SND_fn_vStopAudioOutput();
    PowerCallback_UnregisterAll();
    qelVolatileUnlock(false);
    LauncherEndRun();
    return 0;
}
