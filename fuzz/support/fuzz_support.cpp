#include "fuzz/support/fuzz_support.h"

#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/core_startup.h"
#include "core/memory/allocator.h"
#include "core/memory/heap_allocator.h"
#include "core/object/object.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "core/text/names.h"
#include "core/text/output_device.h"
#include "platform/host/kernel/host_memory.h"

#include <climits>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace
{
// Swallows the engine's error reports; fatal checks throw instead.
class FFuzzErrorDevice : public FOutputDeviceError
{
public:
    void Serialize(const char*, FName) override {}
    void HandleError() override {}
};
FFuzzErrorDevice GFuzzErrors;

void NoteFatalCheck(const char* Expression)
{
    // Kept in the C library: the engine heap is reset for every input.
    static std::set<std::string>* Seen = nullptr;
    if (!Seen)
    {
        const s32 SavedReady = GAllocatorReady;
        GAllocatorReady = 0;
        Seen = new std::set<std::string>;
        GAllocatorReady = SavedReady;
    }
    const s32 SavedReady = GAllocatorReady;
    GAllocatorReady = 0;
    if (Seen->insert(Expression ? Expression : "").second)
        std::fprintf(stderr, "fuzz: fatal check reached: %s\n", Expression ? Expression : "");
    GAllocatorReady = SavedReady;
    throw FFuzzFatalCheck();
}
} // namespace

void FuzzInit(int* argc, char*** argv)
{
    host::MemoryInit(argc ? *argc : 0, argv ? *argv : nullptr);
}

void FuzzStartEngineHeap(const char* ProgramName)
{
    static const bool Started = [ProgramName]
    {
        char Name[64];
        std::snprintf(Name, sizeof(Name), "%s", ProgramName);
        char* Argv[] = {Name, nullptr};
        host::MemoryInit(1, Argv);
        GHeapAllocator.Setup(host::LauncherHeapArea(), u32(host::kLauncherHeapAreaSize));
        GAllocator = &GHeapAllocator;
        return true;
    }();
    (void)Started;
}

namespace
{
// The folders FuzzTempFolder made, removed at exit (fixed storage: nothing
// here lives in the engine heap).
char GTempFolders[8][PATH_MAX];
int GTempFolderCount = 0;

void RemoveTempFolders()
{
    for (int I = 0; I < GTempFolderCount; I++)
    {
        std::error_code Error;
        std::filesystem::remove_all(GTempFolders[I], Error);
    }
    GTempFolderCount = 0;
}

// A shell that waits for the end of its input, a pipe whose only writer is
// this process (its end closes on exec), then removes Folder: started
// without a fork (posix_spawn), so none of this process's fork handlers run.
// It keeps this process's standard output and error, so whoever reads them
// to their end also waits for the removal.
void WatchTempFolder(const char* Folder)
{
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[0], 0);
    char Shell[] = "sh", Option[] = "-c", Script[] = "while read -r _; do :; done; rm -rf -- \"$0\"";
    char* Arguments[] = {Shell, Option, Script, const_cast<char*>(Folder), nullptr};
    pid_t Watcher = -1;
    if (posix_spawn(&Watcher, "/bin/sh", &Actions, nullptr, Arguments, environ) != 0)
        std::fprintf(stderr, "fuzz: no watcher for %s; only a normal exit removes it\n", Folder);
    posix_spawn_file_actions_destroy(&Actions);
    close(Pipe[0]);
    // Kept open for the process's life: its end is the watcher's signal.
    (void)Pipe[1];
}
} // namespace

std::string FuzzTempFolder(const char* ProgramName)
{
    std::error_code Error;
    const std::filesystem::path Base = std::filesystem::temp_directory_path(Error);
    if (Error || GTempFolderCount == int(sizeof(GTempFolders) / sizeof(GTempFolders[0])))
    {
        std::fprintf(stderr, "fuzz: no temporary folder for %s (TMPDIR)\n", ProgramName);
        std::abort();
    }
    char* Folder = GTempFolders[GTempFolderCount];
    std::snprintf(Folder, PATH_MAX, "%s/%s_XXXXXX", Base.c_str(), ProgramName);
    if (!mkdtemp(Folder))
    {
        std::fprintf(stderr, "fuzz: cannot make %s\n", Folder);
        std::abort();
    }
    if (GTempFolderCount++ == 0) std::atexit(RemoveTempFolders);
    WatchTempFolder(Folder);
    return Folder;
}

FFuzzCore::FFuzzCore(bool Hashed)
{
    GHaltHook = NoteFatalCheck;
    // The launcher's restart: forget everything on the old heap, reset it.
    appResetCoreForRestart();
    FName::ForgetNameTable();
    std::strcpy(GCurrentMapName, "FuzzInput");
    GHeapAllocator.Reset();
    GHeapAllocator.Setup(host::LauncherHeapArea(), u32(host::kLauncherHeapAreaSize));
    GAllocator = &GHeapAllocator;
    GErrorDevice = &GFuzzErrors;
    GCriticalError = 0;
    GConfigCache = nullptr;
    GCoreStarted = 0;
    GErrorHistory[0] = 0;
    g_bNoFName = Hashed ? 1 : 0;
    FName::InitNameTable();
    UObject::StartObjectSystem();
}

FFuzzCore::~FFuzzCore()
{
    // Whatever the engine keeps is forgotten at the next input's reset; new
    // goes back to the C library so the fuzzer's own memory never lies in
    // the heap.
    GAllocatorReady = 0;
    GConfigCache = nullptr;
    GCoreStarted = 0;
    g_bNoFName = 0;
}

// Present only in a sanitizer build.
extern "C" __attribute__((weak)) void __sanitizer_symbolize_pc(void* Pc, const char* Format, char* Out,
                                                               size_t OutSize);

// Every target's process maps the console memory first (libFuzzer calls
// this before the first input; the replay program calls it itself).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv);
    // The sanitizer starts its symbolizer process at its first report, by a
    // fork that skips the fork handlers. Reported from a thread whose stack
    // lies in console memory (the byte-code runs), parent and child would
    // share that stack: the parent took the child's path, ran the symbolizer
    // in its own place and the report was lost or hung. Started here, from
    // the main thread, the symbolizer is already running at any report.
    if (__sanitizer_symbolize_pc)
    {
        char Line[256];
        __sanitizer_symbolize_pc(reinterpret_cast<void*>(&FuzzInit), "%p %F", Line, sizeof(Line));
    }
    return 0;
}
