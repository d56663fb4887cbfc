#include "platform/host/kernel/psp_loadexec.h"

#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"

#include <atomic>
#include <mutex>
#include <unistd.h>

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
// Added by the parts that close or carry something at an exec.
constexpr int kMostExecPreparations = 8;
std::atomic<void (*)()> GMoreExecPreparations[kMostExecPreparations] = {};

// The program the console path names: its file name less ".PRX", in the
// running program's folder.
std::string ProgramFor(const char* Path)
{
    const char* Name = std::strrchr(Path, '/');
    if (!Name) Name = std::strrchr(Path, ':');
    Name = Name ? Name + 1 : Path;
    std::string Program(Name);
    const size_t Dot = Program.rfind('.');
    if (Dot != std::string::npos) Program.resize(Dot);
    if (Program.empty()) return {};
    char Self[PATH_MAX] = {};
    const ssize_t Length = readlink("/proc/self/exe", Self, sizeof(Self) - 1);
    if (Length <= 0) return {};
    std::string Folder(Self, size_t(Length));
    Folder.resize(Folder.rfind('/') + 1);
    return Folder + Program;
}
} // namespace

std::vector<std::string> host::LoadExecArguments(const SceKernelLoadExecParam* Parameters)
{
    std::vector<std::string> Arguments;
    if (!Parameters || !Parameters->argp) return Arguments;
    const char* Cursor = static_cast<const char*>(Parameters->argp);
    const char* End = Cursor + Parameters->args;
    while (Cursor < End)
    {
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

void host::AddExecPreparation(void (*Prepare)())
{
    for (std::atomic<void (*)()>& Slot : GMoreExecPreparations)
    {
        void (*Empty)() = nullptr;
        if (Slot.compare_exchange_strong(Empty, Prepare) || Empty == Prepare) return;
    }
    host::HaltProgram("loadexec: more than %d preparations for an exec", kMostExecPreparations);
}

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
        Hook = GLoadExecHook;
    }
    if (Hook) return Hook(Path, Arguments);

    const std::string Program = ProgramFor(Path);
    if (Program.empty() || access(Program.c_str(), X_OK) != 0) return kSceErrorNoSuchFile;
    // The argument block is the new program's whole argument vector.
    std::vector<char*> Argv;
    if (Arguments.empty()) Argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    // The held frame, the frame count, the WAV file, the state log's closing
    // line and the ad hoc key chains go on in the next program.
    host::PrepareForExec();
    execv(Program.c_str(), Argv.data());
    return kSceErrorNoSuchFile;
}
