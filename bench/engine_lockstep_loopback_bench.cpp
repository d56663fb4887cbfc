// Two consoles playing lockstep over the host layer's ad hoc loopback
// transport, each a program of its own: this one hosts the group (the
// master) and starts itself again as the joining peer. Each has the
// platform's ad hoc network manager with its datagram sockets (UDP on
// 127.0.0.1, found through a registry folder of this run), a two-peer
// session and the lockstep object. A frame does what the network game's
// frame does around the engine tick: the local input goes out (SENDINFO),
// the peer's input of two frames ago comes in (READINFO) with the network
// tick, the frame barrier waits for the peer's packet of this frame, and the
// game clock advances by the fixed 0.05 s step. Both sides check every
// input that comes back against what was sent.
//
// BM_LockstepOverLoopback runs the frames unpaced: the pair's ceiling in
// frames per real second ("game_speed": how many times real time the 0.05 s
// steps could run). BM_LockstepOverLoopbackPaced paces the master as the
// multiplayer main loop does (a frame starts once 0.05 s of real time have
// passed since the last one started, the wait a sleep to that moment).
//
// The whole programs over the same transport, in the comparison rounds: the
// multiplayer program on the sample disc's network map, one hosting the
// group ("-netcreate") and one joining it ("-netjoin"), each with its own
// copy of the disc and its own memory. They meet in the network sync loop,
// then play lockstep frames, the engine ticking the map with the fixed
// 0.05 s step and the main loop pacing each frame on real time, up to
// "-framelimit". A run is timed from the moment both have opened the
// lockstep's data channel (seen in the registry) until both have ended; a
// round runs the pair to a short and to a long frame limit, and the
// difference of the times over the difference of the frames is the time of
// a played frame, without the session's start and the programs' exit. The
// programs' processor time (of both, every thread) is taken the same way.
//
// What the comparisons measure: real pairs against real pairs. Each pair
// (the two programs, and the loopback pair of this program and its peer)
// plays with both consoles on one shared processor and, as its peer in the
// same rounds, with each console on a processor of its own (the first two
// processors this program may use; with only one, the own-processor runs
// are left out and the shared figures printed alone). A paced pair that
// waits without using the processor keeps the 0.05 s step on a shared one:
// ratio 1. The in-process switchboard (lockstep_switchboard.h) runs on a
// virtual clock with modelled game work, so it is only a benchmark of its
// own (frames per virtual second), never compared with real time.
#include "bench/engine_heap_setup.h"
#include "bench/lockstep_switchboard.h"
#include "bench/peer_comparison.h"
#include "core/base/runtime_helpers.h"
#include "platform/host/net/psp_net_adhoc.h"
#include "platform/psp/net/adhoc_network.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using WallClock = std::chrono::steady_clock;

constexpr const char* kGroup = "HVLOCK";
constexpr const char* kPeerOption = "--lockstep-peer";
constexpr const char* kPeerAddressFile = "/joined";
constexpr const char* kWrongInputFile = "/wrong-input"; // the joining peer saw an input changed
// Frames of a comparison round: unpaced (and on the switchboard), and paced
// (two seconds of real time).
constexpr s64 kRoundFrames = 1000;
constexpr s64 kPacedRoundFrames = 40;
constexpr float kFrameStepSeconds = 0.05f;
// Bounds on the start-up of the pair; the frames themselves end through the
// lockstep's own peer-lost rule when the other program is gone.
constexpr int kConnectTries = 50;
constexpr int kPeerWaitMs = 10000;

// The input a console sends for a frame: distinct per frame and console, the
// buttons below the sign bit (the exchange sign-extends them).
FPadData InputOf(s32 Frame, bool bMaster)
{
    FPadData Pad = {};
    Pad.Buttons = u32(Frame * 37 + (bMaster ? 1 : 2)) & 0x7FFF;
    Pad.StickX = u8(Frame);
    Pad.StickY = u8(Frame * 3 + (bMaster ? 0 : 128));
    return Pad;
}
bool SameInput(const FPadData& Got, const FPadData& Sent)
{
    return Got.Buttons == Sent.Buttons && Got.StickX == Sent.StickX && Got.StickY == Sent.StickY;
}

std::string AddressText(const FNetAddress& Address)
{
    char Text[18];
    std::snprintf(Text, sizeof(Text), "%02x:%02x:%02x:%02x:%02x:%02x", Address.Bytes[0], Address.Bytes[1],
                  Address.Bytes[2], Address.Bytes[3], Address.Bytes[4], Address.Bytes[5]);
    return Text;
}

// One console of the pair, the only one in its program: its globals stay
// installed while it plays.
class FLoopbackConsole
{
public:
    explicit FLoopbackConsole(bool bInMaster) : bMaster(bInMaster) {}
    ~FLoopbackConsole()
    {
        Install();
        Sync.reset();
        Manager.Term();
        GNetSession = nullptr;
        GNetwork = nullptr;
    }

    // Starts the network, hosts or joins the group and opens the lockstep's
    // two channels; false when the group could not be had.
    bool Connect()
    {
        Install();
        Manager.Init();
        bool bIn = false;
        for (int Try = 0; Try < kConnectTries && !bIn; Try++)
        {
            bIn = bMaster ? Manager.CreateNetwork(kGroup) : Manager.JoinNetwork(kGroup);
            if (!bIn) appSleepMicroseconds(20000.0f);
        }
        if (!bIn || !Manager.ConsumeConnected()) return false;
        ResetTestSession(Session);
        FNetPeer* Local = Session.AddPeer();
        Local->SetAddress(Manager.GetLocalAddress());
        Local->SetLocal(1);
        Local->SetMaster(bMaster);
        Sync.emplace();
        OpenSwitchboardChannels(*Sync, Manager);
        return true;
    }
    // The other console is known: the game starts.
    void Meet(const FNetAddress& Other)
    {
        Session.AddPeer()->SetAddress(Other);
        Sync->SetState(SYNC_InGame);
    }
    const FNetAddress& Address() { return Manager.GetLocalAddress(); }

    // One network frame; false once the peer is lost.
    bool PlayFrame()
    {
        const s32 Frame = Sync->Frame;
        // The viewports' input: the local sample goes out and hands back this
        // console's own input of two frames ago; the remote player's input of
        // two frames ago comes in, then the network tick.
        FPadData Own = InputOf(Frame, bMaster);
        Sync->WriteFrameInput(Own, nullptr);
        FPadData Peer = {};
        Sync->ReadFrameInput(Peer, nullptr);
        GNetwork->Tick();
        Sync->Poll();
        Sync->FrameBarrier();
        appClockTick();
        if (Frame > 2 &&
            (!SameInput(Own, InputOf(Frame - 2, bMaster)) || !SameInput(Peer, InputOf(Frame - 2, !bMaster))))
            bWrongInput = true;
        return Sync->State == SYNC_InGame && Sync->Error == SERR_None;
    }
    // Puts this console's manager and session back into the globals (a
    // switchboard round in between swaps them).
    void Install()
    {
        GNetwork = &Manager;
        GNetSession = &Session;
    }

    bool bWrongInput = false; // an input came back other than it was sent

private:
    const bool bMaster;
    AdhocNetworkManager Manager;
    FNetSession Session{};
    std::optional<FLockstepSync> Sync;
};

// --- The joining peer (this program started again) -----------------------

int RunJoiningPeer(int argc, char** argv)
{
    const std::string Folder = argv[2];
    FNetAddress Master = {};
    if (!Master.Parse(argv[3])) return 2;
    bench::StartEngineHeap(argc, argv, "LvM01A_Voidhold");
    host::SetAdhocRegistry(Folder);
    FLoopbackConsole Console(false);
    if (!Console.Connect()) return 3;
    Console.Meet(Master);
    {
        // Written aside, then renamed: the master never reads half a line.
        std::ofstream(Folder + kPeerAddressFile + ".new") << AddressText(Console.Address()) << "\n";
        std::error_code Error;
        std::filesystem::rename(Folder + kPeerAddressFile + ".new", Folder + kPeerAddressFile, Error);
        if (Error) return 3;
    }
    // Until the master ends it, or the master is gone and the lockstep gives
    // up on it. A changed input is told to the master at once.
    bool bTold = false;
    while (Console.PlayFrame())
        if (Console.bWrongInput && !bTold)
        {
            std::ofstream(Folder + kWrongInputFile) << "\n";
            bTold = true;
        }
    return Console.bWrongInput ? 4 : 0;
}

// --- The master (this program) --------------------------------------------

std::string GFolder;
pid_t GPeer = -1;
FLoopbackConsole* GMaster = nullptr;

// Hosts the group, starts the joining peer and waits for its address.
bool StartPair()
{
    char Template[] = "/tmp/halvorn-lockstep-bench-XXXXXX";
    if (!mkdtemp(Template)) return false;
    GFolder = Template;
    host::SetAdhocRegistry(GFolder);
    GMaster = new FLoopbackConsole(true);
    if (!GMaster->Connect()) return false;
    // Spawned, not forked: the child starts from a fresh image of this
    // program, with memory and stations of its own.
    std::string Words[] = {"/proc/self/exe", kPeerOption, GFolder, AddressText(GMaster->Address())};
    char* Arguments[] = {Words[0].data(), Words[1].data(), Words[2].data(), Words[3].data(), nullptr};
    if (posix_spawn(&GPeer, Words[0].c_str(), nullptr, nullptr, Arguments, environ) != 0) GPeer = -1;
    if (GPeer < 0) return false;
    FNetAddress Peer = {};
    for (int Waited = 0; Waited < kPeerWaitMs; Waited++)
    {
        std::ifstream In(GFolder + kPeerAddressFile);
        std::string Text;
        if (In >> Text && Peer.Parse(Text.c_str()))
        {
            GMaster->Meet(Peer);
            return true;
        }
        if (waitpid(GPeer, nullptr, WNOHANG) == GPeer)
        {
            GPeer = -1; // it ended without joining
            return false;
        }
        usleep(1000);
    }
    return false;
}

// Either console saw an input come back other than it was sent.
bool WrongInput()
{
    return GMaster->bWrongInput || std::filesystem::exists(GFolder + kWrongInputFile);
}

void StopPair()
{
    if (GPeer > 0)
    {
        kill(GPeer, SIGTERM);
        waitpid(GPeer, nullptr, 0);
    }
    delete GMaster;
    GMaster = nullptr;
    std::error_code Ignored;
    if (!GFolder.empty()) std::filesystem::remove_all(GFolder, Ignored);
}

// The main loop's pacing: a frame starts once real time has caught up with
// the clock step since the last frame's start, the wait a sleep until then.
WallClock::time_point GLastFrameStart;
void WaitForPace()
{
    using Seconds = std::chrono::duration<double>;
    const Seconds Step(kFrameStepSeconds);
    for (Seconds Left = Step - (WallClock::now() - GLastFrameStart); Left.count() > 0.0;
         Left = Step - (WallClock::now() - GLastFrameStart))
        appSleepMicroseconds(float(Left.count() * 1e6) + 1.0f);
}

// --- Processors -------------------------------------------------------------

// The processors this program may use, in order.
std::vector<int> AllowedProcessors()
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    std::vector<int> Processors;
    if (sched_getaffinity(0, sizeof(Set), &Set) != 0) return Processors;
    for (int Cpu = 0; Cpu < CPU_SETSIZE; Cpu++)
        if (CPU_ISSET(Cpu, &Set)) Processors.push_back(Cpu);
    return Processors;
}
cpu_set_t OneProcessor(int Cpu)
{
    cpu_set_t Set;
    CPU_ZERO(&Set);
    CPU_SET(Cpu, &Set);
    return Set;
}
// Every thread of a process onto the set.
void PinProcess(pid_t Process, const cpu_set_t& Set)
{
    std::error_code Error;
    const std::string Folder = "/proc/" + std::to_string(Process) + "/task";
    for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error))
        sched_setaffinity(pid_t(std::atol(Entry.path().filename().c_str())), sizeof(Set), &Set);
}

// Plays Count frames of the master: real seconds per frame (paced: from the
// first frame's start to when the frame after the last may start), 0 when
// the peer was lost.
double LoopbackFrameSeconds(s64 Count, bool bPaced)
{
    GMaster->Install();
    if (bPaced) WaitForPace();
    const auto Start = WallClock::now();
    for (s64 i = 0; i < Count; i++)
    {
        if (bPaced)
        {
            if (i > 0) WaitForPace();
            GLastFrameStart = WallClock::now();
        }
        if (!GMaster->PlayFrame()) return 0.0;
    }
    if (bPaced) WaitForPace();
    return std::chrono::duration<double>(WallClock::now() - Start).count() / double(Count);
}

// One frame a benchmark iteration.
void PlayLoopbackFrames(benchmark::State& State, bool bPaced)
{
    if (!GMaster)
    {
        State.SkipWithError("no joining peer");
        return;
    }
    s64 Frames = 0;
    double Seconds = 0.0;
    for (auto _ : State)
    {
        const double Frame = LoopbackFrameSeconds(1, bPaced);
        if (Frame <= 0.0)
        {
            State.SkipWithError("peer lost");
            return;
        }
        Seconds += Frame;
        Frames++;
    }
    if (WrongInput()) State.SkipWithError("an input came back other than it was sent");
    State.counters["frames_per_s"] = double(Frames) / Seconds;
    // How many times real time the 0.05 s steps ran.
    State.counters["game_speed"] = double(Frames) * kFrameStepSeconds / Seconds;
}

void BM_LockstepOverLoopback(benchmark::State& State)
{
    PlayLoopbackFrames(State, false);
}
BENCHMARK(BM_LockstepOverLoopback)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_LockstepOverLoopbackPaced(benchmark::State& State)
{
    PlayLoopbackFrames(State, true);
}
BENCHMARK(BM_LockstepOverLoopbackPaced)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// The switchboard in the same process, on its virtual clock (the master's
// globals are swapped out for it and put back after); not compared with the
// real pairs.
void BM_LockstepOnSwitchboard(benchmark::State& State)
{
    bench::PlaySwitchboardFrames(State, 0);
}
BENCHMARK(BM_LockstepOnSwitchboard)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// --- Two multiplayer programs on the network map ---------------------------

constexpr const char* kProgramGroup = "HVBENCH";
constexpr const char* kNetworkMap = "LvM01A_Voidhold.vnt";
constexpr int kShortRunFrames = 10;
constexpr int kLongRunFrames = 90;
// A pair still running then is ended and the round fails.
constexpr int kProgramRunLimitSeconds = 60;

class FProgramPair
{
public:
    // Each program gets a copy of the disc (it writes to its memory stick).
    FProgramPair()
    {
        char Template[] = "/tmp/halvorn-lockstep-programs-XXXXXX";
        if (!mkdtemp(Template)) return;
        Folder = Template;
        std::error_code Error;
        for (const char* Disc : {"/host", "/join"})
            if (!Error)
                std::filesystem::copy(HALVORN_SAMPLE_DISC, Folder + Disc,
                                      std::filesystem::copy_options::recursive, Error);
        bReady = !Error;
    }
    ~FProgramPair()
    {
        std::error_code Ignored;
        if (!Folder.empty()) std::filesystem::remove_all(Folder, Ignored);
    }
    FProgramPair(const FProgramPair&) = delete;
    FProgramPair& operator=(const FProgramPair&) = delete;

    // Runs both programs to Frames played frames in a fresh registry, the
    // host on processor HostCpu and the joiner on JoinCpu: the wall seconds
    // from the moment both have opened the lockstep's data channel (the
    // start of their session, past start-up and connection) until both have
    // ended, and the processor seconds of both; 0 when either failed or the
    // pair overran (then both are ended).
    struct FResult
    {
        double Seconds = 0.0;
        double ProcessorSeconds = 0.0;
    };
    FResult Run(int Frames, int HostCpu, int JoinCpu)
    {
        if (!bReady) return {};
        std::error_code Ignored;
        std::filesystem::remove_all(Folder + "/adhoc", Ignored);
        std::filesystem::create_directory(Folder + "/adhoc", Ignored);
        const auto Start = WallClock::now();
        std::optional<WallClock::time_point> Met;
        pid_t Programs[2] = {Launch("/host", "-netcreate", Frames, HostCpu),
                             Launch("/join", "-netjoin", Frames, JoinCpu)};
        bool Ok = Programs[0] > 0 && Programs[1] > 0;
        int Running = Ok ? 2 : 0;
        double Processor = 0.0;
        while (Running > 0 && WallClock::now() - Start < std::chrono::seconds(kProgramRunLimitSeconds))
        {
            if (!Met && BothOpenedDataChannels()) Met = WallClock::now();
            for (pid_t& Program : Programs)
            {
                int Status = 0;
                rusage Usage = {};
                if (Program <= 0 || wait4(Program, &Status, WNOHANG, &Usage) != Program) continue;
                Ok = Ok && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
                Processor += double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
                             double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) * 1e-6;
                Program = -1;
                Running--;
            }
            if (Running > 0) usleep(Met ? 200 : 1000);
        }
        const auto End = WallClock::now();
        for (pid_t Program : Programs)
            if (Program > 0)
            {
                Ok = false;
                kill(Program, SIGKILL);
                waitpid(Program, nullptr, 0);
            }
        if (!Ok || !Met) return {};
        return {std::chrono::duration<double>(End - *Met).count(), Processor};
    }

private:
    // The multiplayer program on the network map in a role, with this run's
    // disc copy and registry, its output dropped; -1 when it did not start.
    pid_t Launch(const char* Disc, const char* Role, int Frames, int Cpu)
    {
        // Each console boots on its own: no inherited boot time or pad epoch.
        static constexpr const char* Own[] = {
            "HALVORN_ROOT=",       "HALVORN_ADHOC_DIR=", "HALVORN_VRAM_FILE=",
            "HALVORN_PAD_SCRIPT=", "HALVORN_BOOT_TIME=", "HALVORN_PAD_EPOCH="};
        std::vector<std::string> Variables = {Own[0] + Folder + Disc, Own[1] + Folder + "/adhoc"};
        for (char** Variable = environ; *Variable; Variable++)
            if (std::none_of(std::begin(Own), std::end(Own),
                             [&](const char* Name)
                             { return std::strncmp(*Variable, Name, std::strlen(Name)) == 0; }))
                Variables.emplace_back(*Variable);
        std::vector<char*> Environment;
        for (std::string& Variable : Variables)
            Environment.push_back(Variable.data());
        Environment.push_back(nullptr);
        std::string Limit = std::to_string(Frames);
        std::string Words[] = {HALVORN_PROGRAM, kNetworkMap, Role, kProgramGroup, "-framelimit", Limit};
        std::vector<char*> Arguments;
        for (std::string& Word : Words)
            Arguments.push_back(Word.data());
        Arguments.push_back(nullptr);

        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
        // The program starts on its processor: it inherits this thread's set.
        cpu_set_t Saved;
        CPU_ZERO(&Saved);
        sched_getaffinity(0, sizeof(Saved), &Saved);
        if (Cpu >= 0)
        {
            const cpu_set_t Set = OneProcessor(Cpu);
            sched_setaffinity(0, sizeof(Set), &Set);
        }
        pid_t Program = -1;
        if (posix_spawn(&Program, HALVORN_PROGRAM, &Actions, nullptr, Arguments.data(), Environment.data()) !=
            0)
            Program = -1;
        sched_setaffinity(0, sizeof(Saved), &Saved);
        posix_spawn_file_actions_destroy(&Actions);
        return Program;
    }

    // Two stations of the registry have a datagram socket on the data port.
    bool BothOpenedDataChannels() const
    {
        std::set<std::string> Open;
        std::error_code Error;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder + "/adhoc", Error))
        {
            std::ifstream In(Entry.path());
            std::stringstream Text;
            Text << In.rdbuf();
            host::AdhocStationRecord Record;
            if (!host::ParseAdhocStationRecord(Text.str(), &Record)) continue;
            for (const auto& [Port, HostPort] : Record.Datagram)
                if (Port == NET_DATA_PORT) Open.emplace(reinterpret_cast<const char*>(Record.Address), 6);
        }
        return Open.size() >= 2;
    }

    std::string Folder;
    bool bReady = false;
};

// The loopback pair with both consoles on processor A, or the master on A
// and its peer on B (every thread of each).
void PlaceLoopbackPair(int MasterCpu, int PeerCpu)
{
    PinProcess(getpid(), OneProcessor(MasterCpu));
    if (GPeer > 0) PinProcess(GPeer, OneProcessor(PeerCpu));
}

// Rounds of the pairs alternating, each placed on one shared processor and
// on a processor each: the loopback pair unpaced and paced, and the two
// programs. Each shared figure is printed against its own-processor peer
// (frame times, min and median), then the programs' processor time a frame
// and the frame rates of the medians.
void ComparePairs()
{
    const int Rounds = bench::ComparisonRounds();
    if (Rounds == 0 || !GMaster) return;
    const std::vector<int> Processors = AllowedProcessors();
    if (Processors.empty()) return;
    const int A = Processors[0];
    const bool bOwn = Processors.size() >= 2;
    const int B = bOwn ? Processors[1] : A;
    cpu_set_t Saved;
    CPU_ZERO(&Saved);
    sched_getaffinity(0, sizeof(Saved), &Saved);

    FProgramPair Programs;
    struct FSide
    {
        std::vector<double> Unpaced, Paced, Whole, WholeProcessor;
    } Shared, Own;
    bool Ok = true;
    const auto PlayRound = [&](FSide& Side, int HostCpu, int JoinCpu)
    {
        PlaceLoopbackPair(HostCpu, JoinCpu);
        Side.Unpaced.push_back(LoopbackFrameSeconds(kRoundFrames, false));
        Side.Paced.push_back(LoopbackFrameSeconds(kPacedRoundFrames, true));
        PinProcess(getpid(), Saved);
        const auto Short = Programs.Run(kShortRunFrames, HostCpu, JoinCpu);
        const auto Long = Programs.Run(kLongRunFrames, HostCpu, JoinCpu);
        const bool bWhole = Short.Seconds > 0.0 && Long.Seconds > Short.Seconds;
        Side.Whole.push_back(bWhole ? (Long.Seconds - Short.Seconds) / (kLongRunFrames - kShortRunFrames)
                                    : 0.0);
        Side.WholeProcessor.push_back(bWhole ? (Long.ProcessorSeconds - Short.ProcessorSeconds) /
                                                   (kLongRunFrames - kShortRunFrames)
                                             : 0.0);
        Ok = Ok && Side.Unpaced.back() > 0.0 && Side.Paced.back() > 0.0 && Side.Whole.back() > 0.0 &&
             !WrongInput();
    };
    for (int Round = 0; Round < Rounds && Ok; Round++)
    {
        PlayRound(Shared, A, A);
        if (bOwn) PlayRound(Own, A, B);
    }
    PinProcess(getpid(), Saved);
    if (GPeer > 0) PinProcess(GPeer, Saved);
    if (!Ok)
    {
        std::fprintf(bench::SummaryStream(),
                     "Lockstep over loopback: a side gave a wrong result or a program failed, no figures\n");
        return;
    }
    const std::string SharedName = "one shared processor (" + std::to_string(A) + ")";
    const std::string OwnName = "a processor each (" + std::to_string(A) + ", " + std::to_string(B) + ")";
    const auto Print =
        [&](const char* What, const std::vector<double>& SharedTimes, const std::vector<double>& OwnTimes)
    {
        if (bOwn)
            bench::PrintComparison(std::string("Lockstep frame, ") + What + ", real time on " + SharedName,
                                   "own processors", SharedTimes, OwnTimes);
        else
            std::fprintf(bench::SummaryStream(),
                         "Lockstep frame, %s, real time on %s: min %.3f ms median %.3f ms (%zu rounds; one "
                         "processor allowed, no own-processor peer)\n",
                         What, SharedName.c_str(),
                         *std::min_element(SharedTimes.begin(), SharedTimes.end()) * 1e3,
                         bench::Median(SharedTimes) * 1e3, SharedTimes.size());
    };
    Print("two multiplayer programs on the network map paced at the 0.05 s step", Shared.Whole, Own.Whole);
    Print("loopback pair paced at the 0.05 s step", Shared.Paced, Own.Paced);
    Print("loopback pair unpaced", Shared.Unpaced, Own.Unpaced);
    std::fprintf(bench::SummaryStream(),
                 "Lockstep, two multiplayer programs: processor time a frame (both programs, medians) %.3f "
                 "ms on %s%s; "
                 "frames per second (medians) %.2f on %s",
                 bench::Median(Shared.WholeProcessor) * 1e3, SharedName.c_str(),
                 bOwn ? (", " + std::to_string(bench::Median(Own.WholeProcessor) * 1e3).substr(0, 5) +
                         " ms on " + OwnName)
                            .c_str()
                      : "",
                 1.0 / bench::Median(Shared.Whole), SharedName.c_str());
    if (bOwn)
        std::fprintf(bench::SummaryStream(), ", %.2f on %s", 1.0 / bench::Median(Own.Whole), OwnName.c_str());
    std::fprintf(bench::SummaryStream(), "; the step's rate is %.0f\n", 1.0 / kFrameStepSeconds);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], kPeerOption) == 0) return RunJoiningPeer(argc, argv);
    bench::StartEngineHeap(argc, argv, "LvM01A_Voidhold");
    bench::ChooseSummaryStream(argc, argv);
    if (!StartPair())
    {
        std::fprintf(stderr, "the joining peer did not join: the loopback benchmarks are skipped\n");
        StopPair();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ComparePairs();
    StopPair();
    return 0;
}
