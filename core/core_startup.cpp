// Core start-up, the end of a run and the forgetting before a restart.
#include "core/core_startup.h"

#include "core/io/block_file.h"
#include "core/text/config_cache.h"
#include "core/io/file_io.h"
#include "core/io/file_manager.h"
#include "core/io/file_manager_psp.h"
#include "core/io/link_list.h"
#include "core/package/linker.h"
#include "core/memory/memory_stack.h"
#include "core/text/names.h"
#include "core/object/object.h"
#include "core/object/object_config.h"
#include "core/text/output_device.h"
#include "core/package/package_search.h"
#include "core/text/parse.h"
#include "core/base/runtime_helpers.h"
#include "core/base/launcher_services.h"
#include "core/containers/string.h"
#include "core/base/trace.h"

#include <cstdio>
#include <cstring>

char GGameIniName[kIniNameSize];
char GUserIniName[kIniNameSize];

namespace
{
constexpr s32 kMainMemoryStackChunk = 65536;

void InstallAltFileManager()
{
    GFileManagerAlt = &FMemFileManagerPSP::Get();
}

// Writes the shipped defaults under Target when Target is missing.
void CreateIniFromDefaults(const char* Target, const char* Defaults)
{
    if (GFileManagerMain->FileSize(Target) >= 0) return;
    FString Text;
    LoadTextFile(Text, Defaults, GFileManagerMain);
    SaveTextFile(Text, Target, GFileManagerMain);
}

void ForgetArray(FArray& Array)
{
    Array.Data = nullptr;
    Array.Num = 0;
    Array.Max = 0;
}

// Fixed slots, so registering works in static constructors before any heap;
// a registration past the last slot is a fatal check, never dropped.
FArray* GArraysForgottenAtRestart[32] = {};
void (*GForgottenAtRestart[64])() = {};
} // namespace

void appForgetAtRestart(void (*Forget)())
{
    for (auto& Slot : GForgottenAtRestart)
        if (Slot == Forget || !Slot)
        {
            Slot = Forget;
            return;
        }
    check(!"too many forgets at restart");
}

void appForgetArrayAtRestart(FArray* Array)
{
    for (FArray*& Slot : GArraysForgottenAtRestart)
        if (Slot == Array || !Slot)
        {
            Slot = Array;
            return;
        }
    check(!"too many arrays forgotten at restart");
}

void appStopForgettingArrayAtRestart(FArray* Array)
{
    for (FArray*& Slot : GArraysForgottenAtRestart)
        if (Slot == Array) Slot = nullptr;
}

const char* appDefaultUserIniName(const char* GameName)
{
    const char* Name = "MorrowgateUser.ini";
    if (!GameName) return Name;
    if (std::strstr(GameName, "XBOX")) Name = "MorrowgateUserXBox.ini";
    if (std::strstr(GameName, "PSX2")) Name = "MorrowgateUserPSX2.ini";
    if (std::strstr(GameName, "NGC")) Name = "MorrowgateUserNGC.ini";
    if (std::strstr(GameName, "PSP")) Name = "MorrowgateUserPSP_Editor.ini";
    return Name;
}

void appInitCore(const char* GameName, const char* CommandLine, s32 Flags, FOutputDevice* LogDevice,
                 FOutputDeviceError* ErrorDevice, FFeedbackContext* Feedback, FFileManager* FileManager,
                 FConfigCacheFactory ConfigFactory, s32 CreateMissingIni)
{
    (void)Flags;
    if (!GameName) GameName = "";

    // Devices and the file manager come first so every later message and
    // file access reaches the launcher's objects.
    GFileManagerMain = FileManager ? FileManager : &GFileManagerNull;
    appSetCommandLine(CommandLine);
    appStrncpy(GErrorHistory, "General protection fault!\r\n\r\nHistory: ", sizeof(GErrorHistory));
    if (LogDevice) GLogDevice = LogDevice;
    if (ErrorDevice) GErrorDevice = ErrorDevice;
    GFeedback = Feedback;

    // Name files before anything makes a name from text: in the hashed mode
    // the ini look-ups below resolve file names through the settings map.
    if (g_bNoFName)
    {
        char* PackageNameFile = appStaticString();
        std::snprintf(PackageNameFile, kStaticStringSize, "%s.fna", GCurrentMapName);
        // Without its names the hashed mode finds no file by name: a damaged
        // name file stops the start here rather than at a later check.
        if (!InitNameHashFiles(PackageNameFile, "Settings.fna", 1))
            appFatalError("the name file %s is damaged: its records do not read",
                          GMakeLinkList ? "Settings.fna or packages.fna" : "Settings.fna");
    }
    FName::InitNameTable();

    InitStringBufferPool();
    appStringPoolReadyHook();

    GFileManagerMain->Init(1);
    GFileManagerMain->SetDefaultDirectory(appBaseDir());

    GGameIniName[0] = 0;
    if (!ParseKeyText(appGetCommandLine(), "INI=", GGameIniName, kIniNameSize))
        std::snprintf(GGameIniName, kIniNameSize, "%s.ini", GameName);
    if (CreateMissingIni) CreateIniFromDefaults(GGameIniName, "Default.ini");

    GUserIniName[0] = 0;
    if (!ParseKeyText(appGetCommandLine(), "USERINI=", GUserIniName, kIniNameSize))
        appStrncpy(GUserIniName, appDefaultUserIniName(GameName), kIniNameSize);
    if (CreateMissingIni) CreateIniFromDefaults(GUserIniName, "DefUser.ini");

    // The cache exists before the language is read and before any class
    // reads its configuration.
    GConfigCache = ConfigFactory ? ConfigFactory() : nullptr;
    check(GConfigCache);
    if (GConfigCache)
    {
        GConfigCache->Init(GGameIniName, GUserIniName, CreateMissingIni);
        char Language[256];
        if (GConfigCache->GetString("Engine.Engine", "Language", Language, sizeof(Language), nullptr))
            FObjectConfig::SetLanguageExt(Language);
    }

    UObject::StartObjectSystem();
    GMainMemoryStack.Init(kMainMemoryStackChunk);

    GPlatformInitHooks.InstallAltFileManager = &InstallAltFileManager;
    appPlatformInit();
}

s32 appExitCore()
{
    const s32 Result = ShutdownNameHashFiles();
    check(Result != 0);
    return Result;
}

void appResetCoreForRestart()
{
    // The host reader's block cache still frees into the live heap.
    FlushHostBlockCache();

    appResetServiceGlobals();
    appForgetRuntimeStrings();

    // Everything below lived on the heap that is about to be reset: drop it
    // without freeing.
    UObject::ForgetObjectSystem();
    ForgetArray(GPackageLoaders);
    ForgetArray(GLoadedObjects);
    for (FArray* Array : GArraysForgottenAtRestart)
        if (Array) ForgetArray(*Array);
    for (void (*Forget)() : GForgottenAtRestart)
        if (Forget) Forget();
    // The launcher's feedback context was made there too.
    GFeedback = nullptr;
    GLoadDepth = 0;
    GImportsResolved = 0;
    GLoadersDeleted = 0;
    GSys = nullptr;
    GPackageSearchPaths = nullptr;
    // A cache left behind would be read in the new heap before start-up
    // installs the next one.
    GConfigCache = nullptr;
    GNameHashMaps.Packages = nullptr;
    GNameHashMaps.Settings = nullptr;
    // The disc's directory table lives there too once the disc is active:
    // the next disc wait activates it again and rebuilds the table.
    GRkioTable = nullptr;
    GRkioDiscActivated = 0;
    // The start-up map's link-list reader and recorder were made there too;
    // the next start opens them again.
    GLinkListReader = nullptr;
    GCommonLinkListReader = nullptr;
    GLinkListRecorder = nullptr;
    GLinkListArchive = nullptr;
    // The name table is kept: names cached by running code keep their
    // indices. A caller that also resets the heap drops it with
    // FName::ForgetNameTable() before the reset.
    GMainMemoryStack.Init(kMainMemoryStackChunk);
    GUnusedMemChunks = nullptr;
}
