// The two programs with their traces on standard error, for the tests that
// run whole programs side by side and read what they did from their output:
// every trace and debug print, the map and top page whenever either changes
// (with the network session as the map's first frame finds it), and every
// twentieth played frame with the run's time. HALVORN_TRACED_FRAMES, when set, puts
// "-framelimit <N>" before the arguments of a start;
// HALVORN_TRACED_RELAUNCH_FRAMES does the same for a start by the loader
// (whose first argument is "s" and whose command line the record holds), so
// that a run through a relaunch stays bounded. Built under names of their own
// (no program shares a deliverable's name): a relaunch into
// "HALVORN_PSP_M.PRX" or "HALVORN_PSP.PRX" starts the traced build of that
// program beside this one.
//
// Faults the two-player tests play through, by start (0 the first, each
// relaunch one more; HALVORN_TRACED_START carries the count):
// HALVORN_TRACED_KILL="<start> <frame>" kills the program (SIGKILL, as a
// console switched off) after that start's frame, frame 0 before the start
// runs anything; HALVORN_TRACED_LINK_CUT="<start> <interface> <ms>" sets the
// interface down before that start runs and up again once its clock has
// moved <ms> milliseconds, a cable pulled while the program starts;
// HALVORN_TRACED_TERM="<start> <frame>" sends the program SIGTERM after that
// start's frame, as a player's desk asking it to end;
// HALVORN_TRACED_HOLD="<start> <file> <text>" holds the program at the first
// trace of that start holding the text until the file exists, its clock
// standing meanwhile (the thread spins: a test clock moves only when every
// thread waits), so a test does something outside at that very point of the
// program's time; HALVORN_TRACED_BUSY="<start> <file>" keeps the program's
// main thread busy while the file exists, at its next wait for the peer's
// frame (it spins after the wait, before it reads what came): a console
// that reads its sockets late, its other threads running on.

#include "programs/program_entry.h"

#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "engine/runtime/frame_barrier_hook.h"
#include "engine/runtime/net_session.h"
#include "platform/host/desk/host_desk.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/kernel/psp_loadexec.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/kernel/psp_kernel.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
FHostPipePoll GTracedPoll = nullptr;
u64 GTracedFrames = 0;
u32 GTracedPage = ~0u;
char GTracedMap[kCurrentMapNameSize] = {};

// The hold of this start (HALVORN_TRACED_HOLD): the file that ends it and
// the text of the trace that begins it (empty: none, or over).
char GTracedHoldFile[256] = {};
char GTracedHoldText[128] = {};

unsigned long long RunMilliseconds();

void PrintTrace(s32 Level, const char* Text)
{
    std::fprintf(stderr, "trace %d: %s\n", Level, Text);
    if (GTracedHoldText[0] == 0 || !std::strstr(Text, GTracedHoldText)) return;
    std::fprintf(stderr, "traced: held at [%s] at %llu ms\n", GTracedHoldText, RunMilliseconds());
    GTracedHoldText[0] = 0;
    while (access(GTracedHoldFile, F_OK) != 0)
        sched_yield();
    std::fprintf(stderr, "traced: going on\n");
}

void PrintDebug(const char* Text)
{
    std::fprintf(stderr, "debug: %s%s", Text, std::strchr(Text, '\n') ? "" : "\n");
}

// The run's time (since the pad script's start), as the pad script counts it.
unsigned long long RunMilliseconds()
{
    const char* Start = std::getenv(host::kPadEpochVariable);
    const u64 From = Start ? std::strtoull(Start, nullptr, 10) : 0;
    return static_cast<unsigned long long>((host::Clock().NowMicroseconds() - From) / 1000);
}

// This start's number (0 the first; a relaunch counts one more).
int GTracedStart = 0;

// The loader as the traced programs see it: each deliverable is its traced
// build in this program's folder (the arguments replace its own, as the
// host's loader does); any other program is not found beside it.
int32_t LoadTracedProgram(const std::string& Path, const std::vector<std::string>& Arguments)
{
    const size_t Slash = Path.find_last_of("/:");
    std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    if (Name.size() > 4 && Name.compare(Name.size() - 4, 4, ".PRX") == 0) Name.resize(Name.size() - 4);
    const char* Traced = Name == "HALVORN_PSP_M" ? "traced_psp_m"
                         : Name == "HALVORN_PSP" ? "traced_psp"
                                                 : nullptr;
    char Self[PATH_MAX] = {};
    const ssize_t Length = readlink("/proc/self/exe", Self, sizeof(Self) - 1);
    if (!Traced || Length <= 0) return kSceErrorNoSuchFile;
    std::string Program(Self, size_t(Length));
    Program = Program.substr(0, Program.rfind('/') + 1) + Traced;
    if (access(Program.c_str(), X_OK) != 0) return kSceErrorNoSuchFile;
    std::vector<char*> Argv;
    if (Arguments.empty()) Argv.push_back(Program.data());
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    setenv("HALVORN_TRACED_START", std::to_string(GTracedStart + 1).c_str(), 1);
    // As the host's loader: what the next program carries on (the held
    // frame, the state log, the ad hoc key chains, a test clock).
    host::PrepareForExec();
    execv(Program.c_str(), Argv.data());
    return kSceErrorNoSuchFile;
}

// The frame after which this start is killed (-1 never, 0 at once).
long GTracedKillFrame = -1;
// The frame after which this start is sent SIGTERM (-1 never).
long GTracedTermFrame = -1;

// "<start> <rest>" of a fault variable: the rest when it names this start.
const char* FaultForThisStart(const char* Variable)
{
    const char* Value = std::getenv(Variable);
    char* Rest = nullptr;
    if (!Value || std::strtol(Value, &Rest, 10) != GTracedStart || Rest == Value) return nullptr;
    return Rest;
}

void RunLinkTool(const char* Interface, const char* State)
{
    char Command[160];
    std::snprintf(Command, sizeof(Command), "ip link set dev %s %s", Interface, State);
    const int Status = std::system(Command);
    std::fprintf(stderr, "traced: link %s %s (status %d)\n", Interface, State, Status);
}

// The link cut of this start: down now, up after its time on the program's
// clock (a thread that waits for the program to install that clock first).
void StartLinkCut(const char* Fault)
{
    static char Interface[32];
    long Milliseconds = 0;
    if (std::sscanf(Fault, " %31s %ld", Interface, &Milliseconds) != 2) return;
    RunLinkTool(Interface, "down");
    host::ClockSource* Before = &host::Clock();
    std::thread(
        [Before, Milliseconds]
        {
            host::SystemAllocationScope HostScope;
            while (&host::Clock() == Before)
                usleep(1000);
            host::Clock().Delay(uint64_t(Milliseconds) * 1000);
            RunLinkTool(Interface, "up");
        })
        .detach();
}

// The busy file of this start (HALVORN_TRACED_BUSY; empty: none) and the
// frame barrier's own wait hook, which the traced one calls after it.
char GTracedBusyFile[256] = {};
void (*GTracedBarrierWait)() = nullptr;

void TracedBarrierWait()
{
    if (access(GTracedBusyFile, F_OK) == 0)
    {
        std::fprintf(stderr, "traced: busy at %llu ms\n", RunMilliseconds());
        while (access(GTracedBusyFile, F_OK) == 0)
            sched_yield();
        std::fprintf(stderr, "traced: reading again at %llu ms\n", RunMilliseconds());
    }
    if (GTracedBarrierWait) GTracedBarrierWait();
}

// After every played frame: the map and the top page when either changed.
void NoteTracedFrame()
{
    // The main loop sets the barrier's hook as it begins.
    if (GTracedBusyFile[0] && GFrameBarrierWaitHook != &TracedBarrierWait)
    {
        GTracedBarrierWait = GFrameBarrierWaitHook;
        GFrameBarrierWaitHook = &TracedBarrierWait;
    }
    // The program's memory is set up by the first frame.
    if (++GTracedFrames == 1) host::SetLoadExecHook(&LoadTracedProgram);
    if (long(GTracedFrames) == GTracedKillFrame) raise(SIGKILL);
    if (long(GTracedFrames) == GTracedTermFrame) raise(SIGTERM);
    const pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
    const u32 Page = Top ? Top->Id : 0;
    if (Page != GTracedPage || std::strcmp(GTracedMap, GCurrentMapName) != 0)
    {
        GTracedPage = Page;
        std::snprintf(GTracedMap, sizeof(GTracedMap), "%s", GCurrentMapName);
        std::fprintf(stderr, "frame %llu map %s page 0x%08x at %llu ms\n",
                     static_cast<unsigned long long>(GTracedFrames), GTracedMap, Page, RunMilliseconds());
        if (GTracedFrames == 1 && GNetSession)
        {
            std::fprintf(stderr, "session game %s map number %d peers %d", *GNetSession->GameName,
                         GNetSession->mapNumber, GNetSession->GetPeerCount());
            for (s32 i = 0; i < GNetSession->GetPeerCount(); ++i)
            {
                const FNetPeer& Peer = GNetSession->Peers[i];
                std::fprintf(stderr, " [%s master %d local %d]", *Peer.GetName(), Peer.IsMaster(),
                             Peer.bLocal);
            }
            std::fprintf(stderr, "\n");
        }
    }
    else if (GTracedFrames % 20 == 0)
        std::fprintf(stderr, "frame %llu at %llu ms\n", static_cast<unsigned long long>(GTracedFrames),
                     RunMilliseconds());
    if (GTracedPoll) GTracedPoll();
}
// The frame limit of this start: HALVORN_TRACED_FRAMES for a first start;
// for a relaunch, the relaunch's own word of HALVORN_TRACED_RELAUNCH_FRAMES
// (one number a relaunch, the last for every later one).
const char* RelaunchFrames(bool Relaunched)
{
    if (!Relaunched) return std::getenv("HALVORN_TRACED_FRAMES");
    const char* List = std::getenv("HALVORN_TRACED_RELAUNCH_FRAMES");
    if (!List) return nullptr;
    static char Word[16];
    Word[0] = 0;
    for (int Index = 1; Index <= GTracedStart || Word[0] == 0; ++Index)
    {
        int Used = 0;
        if (std::sscanf(List, " %15[0-9]%n", Word, &Used) != 1) break;
        List += Used;
    }
    return Word;
}
} // namespace

int main(int argc, char** argv)
{
    // No allocation before the program has set up its memory: the arguments
    // go into a fixed array (two more than given, and the terminator).
    static char* Arguments[64] = {};
    static char FrameLimit[] = "-framelimit";
    // The tests' programs halt on a static left on the heap a soft restart
    // discards (the environment's own block, not the engine heap's).
    setenv("HALVORN_RESTART_CHECK", "halt", 0);
    if (argc < 1 || argc > 61) host::EndProgram(ProgramEntry(argc, argv));
    const bool Relaunched = std::strcmp(argv[0], "s") == 0;
    if (const char* Start = std::getenv("HALVORN_TRACED_START"); Start && Relaunched)
        GTracedStart = std::atoi(Start);
    const char* Frames = RelaunchFrames(Relaunched);
    const bool Limited = argc > 1 && std::strcmp(argv[1], FrameLimit) == 0;
    int Count = 0;
    Arguments[Count++] = argv[0];
    if (Frames && *Frames && !Limited)
    {
        Arguments[Count++] = FrameLimit;
        Arguments[Count++] = const_cast<char*>(Frames);
    }
    for (int Index = 1; Index < argc; ++Index)
        Arguments[Count++] = argv[Index];
    Arguments[Count] = nullptr;
    setvbuf(stderr, nullptr, _IOLBF, 0);
    if (const char* Kill = FaultForThisStart("HALVORN_TRACED_KILL"))
        GTracedKillFrame = std::strtol(Kill, nullptr, 10);
    if (GTracedKillFrame == 0) raise(SIGKILL);
    if (const char* Term = FaultForThisStart("HALVORN_TRACED_TERM"))
        GTracedTermFrame = std::strtol(Term, nullptr, 10);
    if (const char* Cut = FaultForThisStart("HALVORN_TRACED_LINK_CUT")) StartLinkCut(Cut);
    if (const char* Hold = FaultForThisStart("HALVORN_TRACED_HOLD"))
        if (std::sscanf(Hold, " %255s %127[^\n]", GTracedHoldFile, GTracedHoldText) != 2)
            GTracedHoldText[0] = 0;
    if (const char* Busy = FaultForThisStart("HALVORN_TRACED_BUSY"))
        if (std::sscanf(Busy, " %255s", GTracedBusyFile) != 1) GTracedBusyFile[0] = 0;
    GTraceHook = &PrintTrace;
    GDebugPrintHook = &PrintDebug;
    GTracedPoll = GPollHostPipe;
    GPollHostPipe = &NoteTracedFrame;
    // As the programs' main: the desk's threads stop before the exit handlers.
    host::EndProgram(ProgramEntry(Count, Arguments));
}
