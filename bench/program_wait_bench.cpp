// A program at rest: the multiplayer program on the sample disc's front end
// (the front-end map with the disc's pad script, as scripts/run plays it),
// headless, run to 1,000 frames and to 100, each a process of its own with a
// copy of the disc. The processor time (user and system, of every thread) of
// the 900 frames between the two runs over their real time is the share of
// one core the program uses while its frames wait for the 0.05 s step; the
// frames' own work is a small part of each step, so the goal is at most 10%
// of one core. The threads' own times are read from /proc while the long run
// plays, so the summary also names the threads that use it.
//
// The same figure with the program in a window on an Xvfb server of the
// benchmark's own (the frame the window shows, at 60 vertical blanks a
// second, is the menu's; the goal is the same 10%).
//
// A round is about a minute of real time: one round by default, or
// HALVORN_BENCH_ROUNDS (0 leaves it out).
//
// The second figure is a program waiting in the network sync loop: the
// multiplayer program started on the network map as the master of a group
// ("-netcreate") that nobody joins, as the first of two programs of a
// two-player game waits while the other loads. Its processor time over 10 s
// of that wait (from its trace "network sync loop" on) over the real time is
// its share of one core, by thread as well.
#include "bench/peer_comparison.h"
#include "platform/host/sdl/tests/xvfb_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace
{
// The program's environment: Variables (which must outlive the pointers),
// then this process's own but its HALVORN_ ones, null-ended.
std::vector<char*> ProgramEnvironment(std::vector<std::string>& Variables)
{
    for (char** Variable = environ; *Variable; Variable++)
        if (std::strncmp(*Variable, "HALVORN_", 8) != 0) Variables.emplace_back(*Variable);
    std::vector<char*> Environment;
    for (std::string& Variable : Variables)
        Environment.push_back(Variable.data());
    Environment.push_back(nullptr);
    return Environment;
}

using WallClock = std::chrono::steady_clock;

constexpr int kLongRunFrames = 1000;
constexpr int kShortRunFrames = 100;
constexpr double kFrameStepSeconds = 0.05;
constexpr double kGoalShare = 0.10;

struct FRun
{
    bool Ok = false;
    double WallSeconds = 0.0;
    double ProcessorSeconds = 0.0;
    // Processor seconds by thread name, as last seen while it ran.
    std::map<std::string, double> ThreadSeconds;
};

// Each thread's processor seconds (user and system) by its id, with its name.
void ReadThreadTimes(pid_t Program, std::map<long, std::pair<std::string, double>>& Threads)
{
    const double Tick = double(sysconf(_SC_CLK_TCK));
    std::error_code Error;
    const std::string Folder = "/proc/" + std::to_string(Program) + "/task";
    for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error))
    {
        std::ifstream In(Entry.path() / "stat");
        std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        // "tid (name) state ..." with utime and stime the 14th and 15th fields.
        const size_t Open = Text.find('('), Close = Text.rfind(')');
        if (Open == std::string::npos || Close == std::string::npos) continue;
        std::istringstream Rest(Text.substr(Close + 2));
        std::string Field;
        unsigned long long User = 0, System = 0;
        for (int Index = 3; Index <= 15 && Rest >> Field; Index++)
            if (Index == 14)
                User = std::stoull(Field);
            else if (Index == 15)
                System = std::stoull(Field);
        Threads[std::atol(Entry.path().filename().c_str())] = {Text.substr(Open + 1, Close - Open - 1),
                                                               double(User + System) / Tick};
    }
}

class FFrontEndProgram
{
public:
    FFrontEndProgram()
    {
        char Template[] = "/tmp/halvorn-program-wait-XXXXXX";
        if (!mkdtemp(Template)) return;
        Folder = Template;
        std::error_code Error;
        std::filesystem::copy(HALVORN_SAMPLE_DISC, Folder + "/disc", std::filesystem::copy_options::recursive,
                              Error);
        bReady = !Error;
    }
    ~FFrontEndProgram()
    {
        std::error_code Ignored;
        if (!Folder.empty()) std::filesystem::remove_all(Folder, Ignored);
    }

    // Headless, or in a window on the display Display (":N") when it is set.
    FRun Run(int Frames, const std::string& Display = "")
    {
        FRun Result;
        if (!bReady) return Result;
        std::vector<std::string> Variables = {"HALVORN_ROOT=" + Folder + "/disc",
                                              "HALVORN_PAD_SCRIPT=" + Folder + "/disc/front_end.pad"};
        if (!Display.empty())
        {
            Variables.push_back("HALVORN_SCREEN=window");
            Variables.push_back("HALVORN_AUDIO=count");
            Variables.push_back("DISPLAY=" + Display);
        }
        else
            Variables.push_back("HALVORN_SCREEN=headless");
        const std::vector<char*> Environment = ProgramEnvironment(Variables);
        std::string Limit = std::to_string(Frames);
        std::string Words[] = {HALVORN_PROGRAM, "LvS00A1_Menu.vnt", "-framelimit", Limit};
        char* Arguments[] = {Words[0].data(), Words[1].data(), Words[2].data(), Words[3].data(), nullptr};
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t Program = -1;
        const auto Start = WallClock::now();
        const bool Started =
            posix_spawn(&Program, HALVORN_PROGRAM, &Actions, nullptr, Arguments, Environment.data()) == 0;
        posix_spawn_file_actions_destroy(&Actions);
        if (!Started) return Result;

        std::map<long, std::pair<std::string, double>> Threads;
        int Status = 0;
        rusage Usage = {};
        for (;;)
        {
            const pid_t Ended = wait4(Program, &Status, WNOHANG, &Usage);
            if (Ended == Program) break;
            if (Ended < 0) return Result;
            ReadThreadTimes(Program, Threads);
            usleep(100000);
        }
        Result.WallSeconds = std::chrono::duration<double>(WallClock::now() - Start).count();
        const auto Seconds = [](const timeval& T) { return double(T.tv_sec) + double(T.tv_usec) * 1e-6; };
        Result.ProcessorSeconds = Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
        for (const auto& [Id, Thread] : Threads)
            Result.ThreadSeconds[Thread.first] += Thread.second;
        Result.Ok = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
        return Result;
    }

    bool Ready() const { return bReady; }
    // The folder that holds the copy of the disc (in "disc").
    const std::string& Path() const { return Folder; }

private:
    std::string Folder;
    bool bReady = false;
};

constexpr double kSyncWaitSeconds = 10.0;
constexpr const char* kNetworkMap = "LvM01A_Voidhold.vnt";

// The processor seconds of every thread of Program (user and system).
double ProcessSeconds(pid_t Program)
{
    std::map<long, std::pair<std::string, double>> Threads;
    ReadThreadTimes(Program, Threads);
    double Sum = 0.0;
    for (const auto& [Id, Thread] : Threads)
        Sum += Thread.second;
    return Sum;
}

// A lone master in the sync loop: its share of one core over the wait, and
// each thread's; false when it never reached the loop.
bool RunLoneMaster(const std::string& Folder, double& Share, std::string& Threads)
{
    std::error_code Ignored;
    std::filesystem::remove_all(Folder + "/adhoc", Ignored);
    std::filesystem::create_directories(Folder + "/adhoc", Ignored);
    const std::string Log = Folder + "/master.log";
    std::vector<std::string> Variables = {"HALVORN_ROOT=" + Folder + "/disc",
                                          "HALVORN_ADHOC_DIR=" + Folder + "/adhoc", "HALVORN_LOG=all",
                                          "HALVORN_PAD_SCRIPT="};
    const std::vector<char*> Environment = ProgramEnvironment(Variables);
    std::string Words[] = {HALVORN_PROGRAM, kNetworkMap, "-netcreate", "HVWAIT", "-framelimit", "100"};
    std::vector<char*> Arguments;
    for (std::string& Word : Words)
        Arguments.push_back(Word.data());
    Arguments.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 2, Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t Program = -1;
    const bool Started =
        posix_spawn(&Program, HALVORN_PROGRAM, &Actions, nullptr, Arguments.data(), Environment.data()) == 0;
    posix_spawn_file_actions_destroy(&Actions);
    if (!Started) return false;

    // Up to a minute for the map to load and the loop to start.
    bool InLoop = false;
    for (int Look = 0; Look < 600 && !InLoop; Look++)
    {
        usleep(100000);
        std::ifstream In(Log);
        std::string Line;
        while (!InLoop && std::getline(In, Line))
            InLoop = Line == "log: network sync loop";
        int Status = 0;
        if (waitpid(Program, &Status, WNOHANG) == Program) return false;
    }
    bool Ok = false;
    if (InLoop)
    {
        std::map<long, std::pair<std::string, double>> Before, After;
        ReadThreadTimes(Program, Before);
        const double Start = ProcessSeconds(Program);
        const auto From = WallClock::now();
        usleep(useconds_t(kSyncWaitSeconds * 1e6));
        ReadThreadTimes(Program, After);
        const double Wall = std::chrono::duration<double>(WallClock::now() - From).count();
        Share = (ProcessSeconds(Program) - Start) / Wall;
        Threads.clear();
        for (const auto& [Id, Thread] : After)
        {
            const auto Earlier = Before.find(Id);
            const double Used = Thread.second - (Earlier == Before.end() ? 0.0 : Earlier->second.second);
            if (Used <= 0.0) continue;
            char Text[96];
            std::snprintf(Text, sizeof(Text), "%s%s %.0f%%", Threads.empty() ? "" : ", ",
                          Thread.first.c_str(), 100.0 * Used / Wall);
            Threads += Text;
        }
        Ok = true;
    }
    kill(Program, SIGTERM);
    int Status = 0;
    waitpid(Program, &Status, 0);
    return Ok;
}

// The rounds HALVORN_BENCH_ROUNDS asks for (1 when unset); 0 skips the
// benchmark.
int RoundsAsked(benchmark::State& State)
{
    const char* Text = std::getenv("HALVORN_BENCH_ROUNDS");
    const int Rounds = Text && *Text ? std::max(0, std::atoi(Text)) : 1;
    if (Rounds == 0)
    {
        State.SkipWithError("HALVORN_BENCH_ROUNDS=0");
        for (auto _ : State)
        {
        }
    }
    return Rounds;
}

void BM_SyncLoopWaitingForAPeer(benchmark::State& State)
{
    const int Rounds = RoundsAsked(State);
    if (Rounds == 0) return;
    FFrontEndProgram Program;
    std::vector<double> Shares;
    std::string Threads;
    for (auto _ : State)
    {
        for (int Round = 0; Round < Rounds; Round++)
        {
            double Share = 0.0;
            if (!Program.Ready() || !RunLoneMaster(Program.Path(), Share, Threads))
            {
                State.SkipWithError("the program did not reach the network sync loop");
                return;
            }
            Shares.push_back(Share);
        }
        State.SetIterationTime(kSyncWaitSeconds);
    }
    const double Share = bench::Median(Shares);
    State.counters["core_share"] = Share;
    std::fprintf(bench::SummaryStream(),
                 "A master waiting in the network sync loop for a peer (medians of %zu rounds of %.0f s): "
                 "%.1f%% of one core; goal at most %.0f%%: ratio share/goal %.2f. Threads (last round): %s\n",
                 Shares.size(), kSyncWaitSeconds, Share * 100.0, kGoalShare * 100.0, Share / kGoalShare,
                 Threads.c_str());
}
BENCHMARK(BM_SyncLoopWaitingForAPeer)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Arg 0: headless; 1: in a window on Xvfb.
void BM_FrontEndAtRest(benchmark::State& State)
{
    const int Rounds = RoundsAsked(State);
    if (Rounds == 0) return;
    const bool Windowed = State.range(0) != 0;
    std::unique_ptr<host::sdl::XvfbServer> Server;
    if (Windowed)
    {
        Server = std::make_unique<host::sdl::XvfbServer>();
        if (Server->Display.empty())
        {
            State.SkipWithError("Xvfb did not start");
            for (auto _ : State)
            {
            }
            return;
        }
    }
    const std::string DisplayName = Windowed ? Server->Display : "";
    FFrontEndProgram Program;
    std::vector<double> Shares, FrameMs, ProcessorMs;
    FRun LastLong;
    for (auto _ : State)
    {
        for (int Round = 0; Round < Rounds; Round++)
        {
            const FRun Long = Program.Run(kLongRunFrames, DisplayName),
                       Short = Program.Run(kShortRunFrames, DisplayName);
            if (!Long.Ok || !Short.Ok || Long.WallSeconds <= Short.WallSeconds)
            {
                State.SkipWithError("the program did not end with 0");
                return;
            }
            const double Frames = kLongRunFrames - kShortRunFrames;
            const double Wall = Long.WallSeconds - Short.WallSeconds;
            const double Processor = Long.ProcessorSeconds - Short.ProcessorSeconds;
            Shares.push_back(Processor / Wall);
            FrameMs.push_back(Wall / Frames * 1e3);
            ProcessorMs.push_back(Processor / Frames * 1e3);
            LastLong = Long;
        }
        // The iteration's time is a frame's (the median round's).
        State.SetIterationTime(bench::Median(FrameMs) * 1e-3);
    }
    const double Share = bench::Median(Shares);
    State.counters["core_share"] = Share;
    State.counters["frame_ms"] = bench::Median(FrameMs);
    State.counters["processor_ms_per_frame"] = bench::Median(ProcessorMs);
    std::string Threads;
    for (const auto& [Name, Seconds] : LastLong.ThreadSeconds)
        if (Seconds > 0.0)
        {
            char Line[96];
            std::snprintf(Line, sizeof(Line), "%s%s %.0f%%", Threads.empty() ? "" : ", ", Name.c_str(),
                          100.0 * Seconds / LastLong.WallSeconds);
            Threads += Line;
        }
    std::fprintf(
        bench::SummaryStream(),
        "Front end at rest%s, %d frames less %d (medians of %zu rounds): %.2f ms a frame (step %.0f ms), "
        "%.3f ms of processor time a frame, %.1f%% of one core; goal at most %.0f%%: ratio "
        "share/goal %.2f. Threads over the whole %d-frame run: %s\n",
        Windowed ? " in a window on Xvfb" : " headless", kLongRunFrames, kShortRunFrames, Shares.size(),
        bench::Median(FrameMs), kFrameStepSeconds * 1e3, bench::Median(ProcessorMs), Share * 100.0,
        kGoalShare * 100.0, Share / kGoalShare, kLongRunFrames, Threads.c_str());
}
BENCHMARK(BM_FrontEndAtRest)
    ->ArgName("window")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
