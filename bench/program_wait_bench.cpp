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
// A round is about a minute of real time: one round by default, or
// HALVORN_BENCH_ROUNDS (0 leaves it out).
#include "bench/peer_comparison.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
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

    FRun Run(int Frames)
    {
        FRun Result;
        if (!bReady) return Result;
        std::vector<std::string> Variables = {"HALVORN_ROOT=" + Folder + "/disc",
                                              "HALVORN_PAD_SCRIPT=" + Folder + "/disc/front_end.pad"};
        for (char** Variable = environ; *Variable; Variable++)
            if (std::strncmp(*Variable, "HALVORN_", 8) != 0) Variables.emplace_back(*Variable);
        std::vector<char*> Environment;
        for (std::string& Variable : Variables)
            Environment.push_back(Variable.data());
        Environment.push_back(nullptr);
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

private:
    std::string Folder;
    bool bReady = false;
};

void BM_FrontEndAtRest(benchmark::State& State)
{
    const char* Text = std::getenv("HALVORN_BENCH_ROUNDS");
    const int Rounds = Text && *Text ? std::max(0, std::atoi(Text)) : 1;
    if (Rounds == 0)
    {
        State.SkipWithError("HALVORN_BENCH_ROUNDS=0");
        for (auto _ : State)
        {
        }
        return;
    }
    FFrontEndProgram Program;
    std::vector<double> Shares, FrameMs, ProcessorMs;
    FRun LastLong;
    for (auto _ : State)
    {
        for (int Round = 0; Round < Rounds; Round++)
        {
            const FRun Long = Program.Run(kLongRunFrames), Short = Program.Run(kShortRunFrames);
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
        "Front end at rest, %d frames less %d (medians of %zu rounds): %.2f ms a frame (step %.0f ms), "
        "%.3f ms of processor time a frame, %.1f%% of one core; goal at most %.0f%%: ratio "
        "share/goal %.2f. Threads over the whole %d-frame run: %s\n",
        kLongRunFrames, kShortRunFrames, Shares.size(), bench::Median(FrameMs), kFrameStepSeconds * 1e3,
        bench::Median(ProcessorMs), Share * 100.0, kGoalShare * 100.0, Share / kGoalShare, kLongRunFrames,
        Threads.c_str());
}
BENCHMARK(BM_FrontEndAtRest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
