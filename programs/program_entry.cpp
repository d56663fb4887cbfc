// The programs' entry: everything main does, kept out of main so that the
// tests and the traced programs run it in-process (program_entry.h); the
// programs' main (launcher_main.cpp) only calls ProgramEntry.
//
// ProgramEntry runs the start-up steps in their fixed order:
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
#include "engine/runtime/net_session.h"
#include "engine/render/level_render_frame.h"
#include "engine/runtime/relaunch_hook.h"
#include "engine/runtime/url.h"
#include "engine/runtime/viewport.h"
#include "engine/actor/map_list.h"
#include "engine/mesh/skin_converter.h"
#include "engine/render/draw_batch.h"
#include "engine/render/light_render_record.h"
#include "engine/render/canvas.h"
#include "engine/render/frustum_planes.h"
#include "engine/render/projector_render_info.h"
#include "engine/render/render_lists.h"
#include "engine/render/render_view.h"
#include "engine/render/scene_visibility.h"
#include "engine/world/level.h"
#include "engine/world/controller.h"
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

// Linked late, as the rest of the sound engine's launcher entries: a program
// without the sound engine's output runs without the flag.
SND_M_LateBound void SND_fn_vSetExternalLoadingFlag();
SND_M_LateBound void SND_fn_vClearExternalLoadingFlag();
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

// The sound engine reads the data source, the auto-exit switch and the disc
// state of the launcher through this record (the program holds both).
const SND_tdstLauncherHooks GSoundLauncherHooks = {&GDataSource, &GAutoExit, &GUmdActivated};

// How much of the log reaches standard error (HALVORN_LOG: "errors",
// "warnings", the default, or "all").
s32 GLauncherLogVerbosity = LOGV_Warnings;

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

// A restart within the process: ends the run, puts the service globals back,
// forgets what lived on the heap (Core's structures, the name table), resets
// and sets up the heap again and starts Core over it.
void LauncherRestartCore(const char* CommandLine)
{
    LauncherEndRun();
    appResetCoreForRestart();
    FName::ForgetNameTable();
    appResetHeapForRestart();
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
    // The heap is rebuilt by the next pass: Core and the launcher forget what
    // lived on it (with every registered forget, appResetCoreForRestart), the
    // travel state's texts set aside; a static left pointing into it halts the
    // restart (appResetHeapForRestart).
    SetTravelGoalTablesAside();
    ForgetLauncherHeapObjects();
    LauncherEndRun();
    appResetCoreForRestart();
    FName::ForgetNameTable();
    appResetHeapForRestart();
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
    const char* File = std::getenv("HALVORN_VRAM_FILE");
    const long long Bytes = host::VideoMemoryFileBytesAtStart();
    const long long RecordEnd = kCommunicationStructureVramOffset + kCommunicationStructureSize;
    const char* Fault = LoaderRecordFault();
    if (Bytes >= 0 && Bytes < RecordEnd)
    {
        if (Bytes <= kCommunicationStructureVramOffset)
            appFatalError(
                "the start by the loader (-uEdram) finds no loader's record: the video-memory file %s "
                "(HALVORN_VRAM_FILE) held %lld bytes at start (one that is missing is made empty), "
                "ending before the record's place at 0x%X",
                File, Bytes, kCommunicationStructureVramOffset);
        appFatalError(
            "the start by the loader (-uEdram) finds the loader's record cut: the video-memory file %s "
            "(HALVORN_VRAM_FILE) ends %lld bytes into the record's %u",
            File, Bytes - kCommunicationStructureVramOffset, kCommunicationStructureSize);
    }
    if (Fault && Bytes < 0)
        appFatalError(
            "the start by the loader (-uEdram) cannot use the loader's record in video memory, which "
            "no file keeps (HALVORN_VRAM_FILE is unset): %s",
            Fault);
    if (Fault)
        appFatalError(
            "the start by the loader (-uEdram) cannot use the loader's record in the video-memory file "
            "%s (HALVORN_VRAM_FILE): %s",
            File, Fault);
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
