// Two consoles on a lossy link: the multiplayer program on the sample disc's
// network map, one hosting the group ("-netcreate") and one joining it
// ("-netjoin"), each in a network namespace of its own on the local-network
// ad hoc transport (HALVORN_ADHOC_INTERFACE), joined by virtual Ethernet
// through a relay in a third namespace that loses the game's datagrams (the
// lockstep's control and frame packets, both ways) at 0, 1, 5, 10 and 30%
// (tools/lossy_link, the relay of the two-machine tests; beacons pass). Each
// rate is a fresh pair of programs. The figure is the lockstep frames per
// second the pair keeps, timed on the host's state log (one line a lockstep
// frame) from frame 20 over the next HALVORN_BENCH_LOSS_FRAMES frames (400
// by default), against the 20 frames per second of the 0.05 s step; the
// two consoles' state hashes are compared on every frame both logged, so a
// rate whose match diverged says so instead of giving a figure.
//
// Needs root and iproute2 (network namespaces); without them every rate is
// skipped with the reason. About four minutes for the five rates (30% loss
// alone takes the half of it).
#include "bench/peer_comparison.h"
#include "tools/lossy_link/lossy_link.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

constexpr const char* kGroup = "HVLOSS";
constexpr const char* kNetworkMap = "LvM01A_Voidhold.vnt";
constexpr int kFirstTimedFrame = 20;
constexpr double kStepFramesPerSecond = 20.0;
// A pair still running then is ended and the rate fails.
constexpr int kRunLimitSeconds = 240;

int TimedFrames()
{
    const char* Text = std::getenv("HALVORN_BENCH_LOSS_FRAMES");
    const int Frames = Text && *Text ? std::atoi(Text) : 400;
    return Frames > 0 ? Frames : 400;
}

// The frame and hash of every complete line of a state log.
std::map<int, std::string> ReadHashes(const fs::path& Path)
{
    std::map<int, std::string> Hashes;
    std::ifstream In(Path);
    std::string Word, Value;
    while (In >> Word >> Value)
        if (Word != "desync") Hashes[std::atoi(Word.c_str())] = Value;
    return Hashes;
}

// The last frame a growing state log has a whole line for (0 when none),
// reading only what was appended since Offset.
int LastLoggedFrame(const fs::path& Path, std::streamoff& Offset, std::string& Partial, int Last)
{
    std::ifstream In(Path);
    if (!In) return Last;
    In.seekg(Offset);
    std::string Chunk((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    Offset += std::streamoff(Chunk.size());
    Partial += Chunk;
    size_t End;
    while ((End = Partial.find('\n')) != std::string::npos)
    {
        const std::string Line = Partial.substr(0, End);
        Partial.erase(0, End + 1);
        if (Line.rfind("desync", 0) != 0) Last = std::atoi(Line.c_str());
    }
    return Last;
}

class FLossyPair
{
public:
    FLossyPair()
    {
        char Template[] = "/tmp/halvorn-lockstep-loss-XXXXXX";
        if (!mkdtemp(Template)) return;
        Folder = Template;
        std::error_code Error;
        for (const char* Disc : {"/host", "/join"})
            if (!Error) fs::copy(HALVORN_SAMPLE_DISC, Folder + Disc, fs::copy_options::recursive, Error);
        bReady = !Error;
    }
    ~FLossyPair()
    {
        std::error_code Ignored;
        if (!Folder.empty()) fs::remove_all(Folder, Ignored);
    }
    FLossyPair(const FLossyPair&) = delete;
    FLossyPair& operator=(const FLossyPair&) = delete;

    struct FResult
    {
        std::string Failure; // empty on success
        double FramesPerSecond = 0.0;
        int CommonFrames = 0;
    };

    FResult Run(unsigned LossPercent)
    {
        FResult Result;
        if (!bReady) return {"cannot copy the sample disc"};
        const std::vector<std::string> Spaces =
            lossy_link::LinkNamespaces("loss-" + std::to_string(getpid()));
        lossy_link::RemoveLink(Spaces);
        if (!lossy_link::MakeLink(Spaces, 2, true))
        {
            lossy_link::RemoveLink(Spaces);
            return {"cannot make network namespaces joined by virtual Ethernet (needs root and iproute2)"};
        }
        const int Timed = TimedFrames();
        const int Limit = kFirstTimedFrame + Timed + 5;
        for (const char* Log : {"/host.hashes", "/join.hashes"})
            fs::remove(Folder + Log);
        pid_t Relay = Start(Spaces[0], [=] { lossy_link::RelayForever("p1", "p2", LossPercent, 0, 0); });
        pid_t Programs[2] = {Launch(Spaces[1], "/host", "-netcreate", Limit),
                             Launch(Spaces[2], "/join", "-netjoin", Limit)};

        // The host's log, watched as it grows.
        std::streamoff Offset = 0;
        std::string Partial;
        int Last = 0;
        std::optional<WallClock::time_point> First, End;
        const auto Begin = WallClock::now();
        int Running = 2;
        bool Ok = Relay > 0 && Programs[0] > 0 && Programs[1] > 0;
        if (!Ok) Result.Failure = "a program or the relay did not start";
        while (Ok && Running > 0 && WallClock::now() - Begin < std::chrono::seconds(kRunLimitSeconds))
        {
            Last = LastLoggedFrame(Folder + "/host.hashes", Offset, Partial, Last);
            if (!First && Last >= kFirstTimedFrame) First = WallClock::now();
            if (!End && Last >= kFirstTimedFrame + Timed) End = WallClock::now();
            for (pid_t& Program : Programs)
            {
                int Status = 0;
                if (Program <= 0 || waitpid(Program, &Status, WNOHANG) != Program) continue;
                Program = -1;
                Running--;
                if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
                {
                    Ok = false;
                    Result.Failure = "a program failed (status " + std::to_string(Status) + ")";
                }
            }
            usleep(2000);
        }
        for (pid_t Child : {Programs[0], Programs[1], Relay})
            if (Child > 0)
            {
                kill(Child, SIGKILL);
                waitpid(Child, nullptr, 0);
            }
        lossy_link::RemoveLink(Spaces);
        if (!Ok) return Result;
        if (Running > 0) return {"the pair overran " + std::to_string(kRunLimitSeconds) + " s"};
        if (!First || !End) return {"the host logged only " + std::to_string(Last) + " lockstep frames"};

        const auto Host = ReadHashes(Folder + "/host.hashes"), Join = ReadHashes(Folder + "/join.hashes");
        for (const auto& [Frame, Hash] : Host)
            if (auto Other = Join.find(Frame); Other != Join.end())
            {
                if (Other->second != Hash)
                    return {"the state hashes differ at lockstep frame " + std::to_string(Frame)};
                Result.CommonFrames++;
            }
        if (Result.CommonFrames < kFirstTimedFrame + Timed) return {"too few frames logged by both"};
        Result.FramesPerSecond = double(Timed) / std::chrono::duration<double>(*End - *First).count();
        return Result;
    }

private:
    // Runs Body in a child in the namespace Space until it is killed.
    template <typename F> static pid_t Start(const std::string& Space, F Body)
    {
        const pid_t Parent = getpid();
        const pid_t Child = fork();
        if (Child != 0) return Child;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != Parent || !lossy_link::EnterNetworkNamespace(Space)) _exit(126);
        Body();
        _exit(0);
    }

    // The multiplayer program on the network map in a role, in its namespace
    // on its interface, with its disc copy and state log, its output dropped.
    pid_t Launch(const std::string& Space, const char* Disc, const char* Role, int Frames)
    {
        const std::string Root = Folder + Disc, Log = Folder + Disc + ".hashes";
        const std::string Limit = std::to_string(Frames);
        return Start(Space,
                     [&]
                     {
                         const int Null = open("/dev/null", O_WRONLY);
                         dup2(Null, 1);
                         dup2(Null, 2);
                         // Each console boots on its own, on the link.
                         for (const char* Own :
                              {"HALVORN_VRAM_FILE", "HALVORN_PAD_SCRIPT", "HALVORN_BOOT_TIME",
                               "HALVORN_PAD_EPOCH", "HALVORN_ADHOC_DIR"})
                             unsetenv(Own);
                         setenv("HALVORN_ROOT", Root.c_str(), 1);
                         setenv("HALVORN_STATE_HASH_FILE", Log.c_str(), 1);
                         setenv("HALVORN_ADHOC_INTERFACE", "veth0", 1);
                         execl(HALVORN_PROGRAM, HALVORN_PROGRAM, kNetworkMap, Role, kGroup, "-framelimit",
                               Limit.c_str(), static_cast<char*>(nullptr));
                         _exit(127);
                     });
    }

    std::string Folder;
    bool bReady = false;
};

FLossyPair* GPair = nullptr;
std::map<unsigned, FLossyPair::FResult> GResults;

void BM_LockstepUnderLoss(benchmark::State& State)
{
    const unsigned Loss = unsigned(State.range(0));
    FLossyPair::FResult Result;
    for (auto _ : State)
    {
        Result = GPair->Run(Loss);
        if (!Result.Failure.empty())
        {
            State.SkipWithError(Result.Failure.c_str());
            break;
        }
        // The iteration's time is a lockstep frame's.
        State.SetIterationTime(1.0 / Result.FramesPerSecond);
    }
    GResults[Loss] = Result;
    if (!Result.Failure.empty()) return;
    State.counters["frames_per_s"] = Result.FramesPerSecond;
    State.counters["of_step_rate"] = Result.FramesPerSecond / kStepFramesPerSecond;
    State.counters["equal_frames"] = Result.CommonFrames;
}
BENCHMARK(BM_LockstepUnderLoss)
    ->ArgName("loss_percent")
    ->Arg(0)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Arg(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    bench::ChooseSummaryStream(argc, argv);
    FLossyPair Pair;
    GPair = &Pair;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fprintf(bench::SummaryStream(),
                 "Lockstep under datagram loss (two programs on a relayed link, %d frames):", TimedFrames());
    for (const auto& [Loss, Result] : GResults)
        if (Result.Failure.empty())
            std::fprintf(bench::SummaryStream(), " %u%% %.2f frames/s (%.2f of the step's %.0f);", Loss,
                         Result.FramesPerSecond, Result.FramesPerSecond / kStepFramesPerSecond,
                         kStepFramesPerSecond);
        else
            std::fprintf(bench::SummaryStream(), " %u%% no figure (%s);", Loss, Result.Failure.c_str());
    std::fprintf(bench::SummaryStream(), "\n");
    GPair = nullptr;
    return 0;
}
