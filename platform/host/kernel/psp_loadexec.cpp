/*
 * Replaces the running process with another program on behalf of sceKernelLoadExec. The call
 * unpacks the argument block and hands it to an installed hook, if there is one; otherwise it maps
 * the console path to a file beside the running executable, checks that file, runs the registered
 * preparations and calls execv. Control comes back from execv only on failure, and then the undo
 * step runs and errno becomes a kernel error. The hook is guarded by a mutex, while the
 * preparation and undo functions sit in atomic pointers.
 */
#include "platform/host/kernel/psp_loadexec.h"

#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
std::mutex GLoadExecLock;
host::LoadExecHook GLoadExecHook;
// Set by host::StartDesk (the desk's PrepareDeskForExec).
std::atomic<void (*)()> GExecPreparation{nullptr};
// Set by host::StartDesk too (the desk's UndoDeskExec).
std::atomic<void (*)()> GExecUndo{nullptr};
// Added by the parts that close or carry something at an exec.
constexpr int kMostExecPreparations = 8;
// A null slot is free. Slots fill from the front and are not emptied again here.
std::atomic<void (*)()> GMoreExecPreparations[kMostExecPreparations] = {};

} // namespace

// For a process running as /opt/game/menu, "disc0:/USRDIR/race.prx" gives "/opt/game/race". The
// result is empty when Path is null, no name is left or the link cannot be read.
std::string host::LoadExecProgram(const char* Path)
{
    if (!Path) return {};
    const char* Name = std::strrchr(Path, '/');
    // The colon counts only when there is no slash, as in "ms0:race.prx".
    if (!Name) Name = std::strrchr(Path, ':');
    Name = Name ? Name + 1 : Path;
    std::string Program(Name);
    // Only the last suffix goes: "a.b.prx" becomes "a.b", and ".prx" becomes empty and is refused
    // below.
    const size_t Dot = Program.rfind('.');
    if (Dot != std::string::npos) Program.resize(Dot);
    if (Program.empty()) return {};
    char Self[PATH_MAX] = {};
    const ssize_t Length = readlink("/proc/self/exe", Self, sizeof(Self) - 1);
    if (Length <= 0) return {};
    // readlink adds no terminator, so the length it returned sets the end of the string.
    std::string Folder(Self, size_t(Length));
    Folder.resize(Folder.rfind('/') + 1);
    return Folder + Program;
}

// Returns 0 for a file worth handing to execv. stat follows symbolic links, so a link is judged by
// its target.
int32_t host::CheckProgram(const std::string& Program)
{
    struct stat Status
    {
    };
    if (Program.empty() || stat(Program.c_str(), &Status) != 0) return kSceErrorNoSuchFile;
    if (S_ISDIR(Status.st_mode)) return kSceErrorIsDirectory;
    if (!S_ISREG(Status.st_mode)) return kSceErrorUnsupportedProgram;
    if (access(Program.c_str(), X_OK) != 0) return kSceErrorPermission;
    // The exec runs the machine's programs and scripts: a file that begins
    // as neither (empty, or another program's data) would fail it only
    // after everything was prepared for it.
    const int Fd = open(Program.c_str(), O_RDONLY | O_CLOEXEC);
    // The file can vanish between stat and open, so a missing file is told apart here too.
    if (Fd < 0) return errno == ENOENT ? kSceErrorNoSuchFile : kSceErrorPermission;
    unsigned char Head[4] = {};
    const ssize_t Read = read(Fd, Head, sizeof(Head));
    close(Fd);
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the E would become part of \x7f.
    const bool Elf = Read == 4 && std::memcmp(Head,
                                              "\x7f"
                                              "ELF",
                                              4) == 0;
    const bool Script = Read >= 2 && Head[0] == '#' && Head[1] == '!';
    return Elf || Script ? 0 : kSceErrorUnsupportedProgram;
}

std::string host::LoadExecRefusal(int32_t Result)
{
    switch (Result)
    {
    case kSceErrorNoSuchFile:
        return "it does not exist";
    case kSceErrorIsDirectory:
        return "it is a folder, not a program";
    case kSceErrorPermission:
        return "it is not executable";
    case kSceErrorUnsupportedProgram:
        return "it is not a program this machine runs";
    default:
        break;
    }
    // The longest text is 32 characters plus the terminator, so 48 bytes are enough.
    char Text[48];
    std::snprintf(Text, sizeof(Text), "the loader refused it (%08x)", uint32_t(Result));
    return Text;
}

// args is the block's size in bytes, not a count of strings. The 8 bytes "race\0-x\0" give "race"
// and "-x"; two terminators in a row give an empty argument.
std::vector<std::string> host::LoadExecArguments(const SceKernelLoadExecParam* Parameters)
{
    std::vector<std::string> Arguments;
    if (!Parameters || !Parameters->argp) return Arguments;
    const char* Cursor = static_cast<const char*>(Parameters->argp);
    const char* End = Cursor + Parameters->args;
    while (Cursor < End)
    {
        // Bounded by End, so a last string without a terminator is still taken whole and reading
        // stays inside the block.
        const size_t Length = strnlen(Cursor, size_t(End - Cursor));
        Arguments.emplace_back(Cursor, Length);
        Cursor += Length + 1;
    }
    return Arguments;
}

void host::SetLoadExecHook(LoadExecHook Hook)
{
    host::SystemAllocationScope HostScope;
    std::lock_guard<std::mutex> Held(GLoadExecLock);
    GLoadExecHook = std::move(Hook);
}

void host::SetExecPreparation(void (*Prepare)())
{
    GExecPreparation.store(Prepare);
}

void host::SetExecUndo(void (*Undo)())
{
    GExecUndo.store(Undo);
}

void host::AddExecPreparation(void (*Prepare)())
{
    for (std::atomic<void (*)()>& Slot : GMoreExecPreparations)
    {
        void (*Empty)() = nullptr;
        // A failed exchange loads the slot's current value into Empty, so the second test
        // recognises a function added before and it runs once per exec. A ninth different function
        // halts the program.
        if (Slot.compare_exchange_strong(Empty, Prepare) || Empty == Prepare) return;
    }
    host::HaltProgram("loadexec: more than %d preparations for an exec", kMostExecPreparations);
}

// The single preparation goes first, then the added ones in slot order, and the clock is noted
// last, after whatever time they took.
void host::PrepareForExec()
{
    if (void (*Prepare)() = GExecPreparation.load()) Prepare();
    for (std::atomic<void (*)()>& Slot : GMoreExecPreparations)
        if (void (*Prepare)() = Slot.load()) Prepare();
    host::NoteClockForExec();
}

int32_t sceKernelLoadExec(const char* Path, SceKernelLoadExecParam* Parameters)
{
    host::SystemAllocationScope HostScope;
    if (!Path) return kSceErrorInvalidArgument;
    const std::vector<std::string> Arguments = host::LoadExecArguments(Parameters);
    host::LoadExecHook Hook;
    {
        std::lock_guard<std::mutex> Held(GLoadExecLock);
        // Copied so that the hook runs with the lock released; it may then call SetLoadExecHook
        // itself without deadlock.
        Hook = GLoadExecHook;
    }
    if (Hook) return Hook(Path, Arguments);

    const std::string Program = host::LoadExecProgram(Path);
    // Checked before PrepareForExec, so a refusal leaves nothing to undo.
    if (const int32_t Refusal = host::CheckProgram(Program)) return Refusal;
    // The argument block is the new program's whole argument vector.
    std::vector<char*> Argv;
    // Without arguments the program's path stands in as argv[0]; otherwise the block's first
    // string is argv[0]. The pointers reach into Program and Arguments, which must stay unchanged
    // until execv.
    if (Arguments.empty()) Argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    // The held frame, the frame count, the WAV file, the state log's closing
    // line and the ad hoc key chains go on in the next program.
    host::PrepareForExec();
    execv(Program.c_str(), Argv.data());
    // Saved at once, because the undo step may make calls that overwrite errno.
    const int Failure = errno;
    // This program goes on: nothing prepared for the next one is left behind.
    if (void (*Undo)() = GExecUndo.load()) Undo();
    if (Failure == ENOENT) return kSceErrorNoSuchFile;
    if (Failure == EACCES || Failure == EPERM) return kSceErrorPermission;
    if (Failure == ENOEXEC || Failure == EISDIR) return kSceErrorUnsupportedProgram;
    return kSceErrorIo;
}
