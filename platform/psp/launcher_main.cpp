// The program's entry. Until the launcher is complete, main does the steps
// that bring Core up: it maps the console memory, reads the switches Core
// needs, sets up the heap, creates the devices and the file managers, fills
// the native look-ups, starts Core, opens the start-up map's link list and
// ends the run as the launcher does at exit. A restart within the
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
#include "platform/host/host_memory.h"
#include "platform/psp/launcher_memory.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The ini names every command line carries, so start-up never guesses them.
constexpr const char* kIniKeys = " INI=MorrowgatePSP_Game.ini USERINI=MorrowgateUserPSP_Game.ini";

// The start-up map: the word that ends in ".vnt", without the extension.
void TakeStartupMapName(const std::string& CommandLine)
{
    const size_t Dot = CommandLine.find(".vnt");
    if (Dot == std::string::npos) return;
    size_t Start = CommandLine.find_last_of(" \t", Dot);
    Start = Start == std::string::npos ? 0 : Start + 1;
    const std::string Map = CommandLine.substr(Start, Dot - Start);
    std::snprintf(GStartupMapName, kStartupMapNameSize, "%s", Map.c_str());
}

// Every class that keeps a native name table answers in a fixed slot, all
// others stay empty; packages bind their natives by name through them.
void FillNativeLookups()
{
    for (FNativeLookup& Slot : GNativeLookups)
        Slot = nullptr;
    GNativeLookups[0] = &UObject::FindNative;
    GNativeLookups[1] = &UCommandlet::FindNative;
}

// In link-list mode the start-up map's link list serves the loading; with
// recording on, everything loaded is written to it instead.
void OpenStartupLinkList(const char* LinkList)
{
    if (GLinkListMode)
        GLinkListReader = GFileManagerMain->CreateFileReader(LinkList, 0, GErrorDevice);
    else if (GLinkListRecording)
        GLinkListRecorder = GFileManagerMain->CreateFileWriter(LinkList, FILEWRITE_NoFail, GErrorDevice);
}
} // namespace

// The log-file device made for "-memoryreport"; nothing writes to it.
FLogFileDevice* GMemoryReportDevice = nullptr;

// Joins the arguments after the program name into the command line, with the
// ini keys appended, and sets the switches Core reads before it starts:
// "-usecrc" hashed names; "-ul", "-ufl", "-mfl" link-list mode; "-ml"
// link-list recording; "-ufl" also the memory image and the file-open trace.
std::string LauncherParseArguments(int argc, char** argv)
{
    std::string CommandLine;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-usecrc") == 0)
        {
            DebugPrint("\x1b[31m===> Early change of g_bNoFName (before constructors)\n");
            g_bNoFName = 1;
        }
        if (std::strcmp(argv[i], "-ufl") == 0)
        {
            GUseMemoryImage = 1;
            GRkioTraceOpens = 1;
        }
        if (std::strcmp(argv[i], "-ufl") == 0 || std::strcmp(argv[i], "-ul") == 0 ||
            std::strcmp(argv[i], "-mfl") == 0)
            GLinkListMode = 1;
        if (std::strcmp(argv[i], "-ml") == 0) GLinkListRecording = 1;
        if (!CommandLine.empty()) CommandLine += ' ';
        CommandLine += argv[i];
    }
    CommandLine += kIniKeys;
    TakeStartupMapName(CommandLine);
    return CommandLine;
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
    char LinkList[kStartupMapNameSize + 8];
    std::snprintf(LinkList, sizeof(LinkList), "%s.lin", GStartupMapName);
    FFileManager* Files = new FFileManagerRedirect(new FFileManagerPSP, LinkList, LinkList);

    if (appFindSwitch(CommandLine, "memoryreport")) GMemoryReportDevice = new FLogFileDevice;
    // The native look-ups are in place before any package loads.
    FillNativeLookups();
    ReadyForScripts = 1;

    appInitCore(appGetGameName(), CommandLine, 0, LogDevice, ErrorDevice, Feedback, Files, &CreateConfigCache,
                0);
    InitNameIndexCallback();
    OpenStartupLinkList(LinkList);
}

// The end of a run, exit and restart alike: the memory-report device and the
// package name map go.
void LauncherEndRun()
{
    delete GMemoryReportDevice;
    GMemoryReportDevice = nullptr;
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
    const std::string CommandLine = LauncherParseArguments(argc, argv);

    SetupDynamicMemoryManager();
    LauncherStartCore(CommandLine.c_str());

    LauncherEndRun();
    return 0;
}
