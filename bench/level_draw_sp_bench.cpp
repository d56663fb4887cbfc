// Drawing the sample disc's box room: the single-player program played in
// process on a copy of the disc, its view placed at each room's player start
// (facing the doorway), and each frame's processor time on the game thread
// (the level tick, the engine's render path and the GE executing the frame's
// list, which the host runs on that thread) taken from one pipe poll to the
// next. The frames that draw the world are set against as many frames of the
// same views with the world left out (the controller's no-world display
// flag); their difference is the cost of drawing the room, shown as a share
// of the two-player game's 50 ms frame (goal: below 5%), beside the GE's
// fragments and triangles that the world adds. The view is pinned: the
// player's follow camera is taken away, so the view stays where the
// benchmark puts it, and a run whose world draws fewer triangles than the
// room shows from there fails rather than measuring a wall. Each room is one
// run of the program in a child process. No peer: the figure is the share.
#include "tests/support/sample_disc_launcher.h"

#include "engine/runtime/engine.h"
#include "engine/world/controller.h"
#include "framework/player/player_controller.h"
#include "platform/host/ge/ge_executor.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/kernel/psp_loadexec.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/host/test_support/test_support.h"
#include "platform/psp/base/communication_structure.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The frames of a run: a few to settle, then the measured blocks.
constexpr size_t kSettleFrames = 10;
constexpr size_t kBlockFrames = 60;
constexpr double kFrameSeconds = 0.05;

struct FLevelDrawRun
{
    FVector Eye;
    FRotator Facing;
    size_t Frames = 0;
    double LastCpu = 0.0;
    std::vector<double> WithWorld, WithoutWorld; // seconds a frame
    // What the GE did in each frame: fragments that reached its tests and
    // triangles set up.
    uint64_t LastPixels = 0, LastTriangles = 0;
    std::vector<double> PixelsWith, PixelsWithout, TrianglesWith, TrianglesWithout;
};
FLevelDrawRun* GRun = nullptr;

double ThreadSeconds()
{
    timespec T;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// At the end of each played frame: the frame just played is timed, and the
// next frame's view and world switch are set.
void NoteDrawFrame()
{
    FLevelDrawRun& Run = *GRun;
    const double Now = ThreadSeconds();
    const double Spent = Now - Run.LastCpu;
    Run.LastCpu = Now;
    const host::ge::GeCounters& Ge = host::ge::Counters();
    const double Pixels = double(Ge.Pixels - Run.LastPixels),
                 Triangles = double(Ge.Triangles - Run.LastTriangles);
    Run.LastPixels = Ge.Pixels;
    Run.LastTriangles = Ge.Triangles;
    Run.Frames++;
    // Frame k was played with the switch set after frame k - 1.
    const size_t Played = Run.Frames;
    if (Played > kSettleFrames)
    {
        host::SystemAllocationScope HostScope;
        const size_t Block = (Played - kSettleFrames - 1) / kBlockFrames;
        const bool bWorld = Block % 2 == 0;
        (bWorld ? Run.WithWorld : Run.WithoutWorld).push_back(Spent);
        (bWorld ? Run.PixelsWith : Run.PixelsWithout).push_back(Pixels);
        (bWorld ? Run.TrianglesWith : Run.TrianglesWithout).push_back(Triangles);
    }
    if (APlayerController* Player = GPlayerControllers[0])
    {
        // Without its camera the controller's update leaves the view alone:
        // it is the place and facing set here.
        if (AEPlayerController* Framework = AEPlayerController::CastObject(Player))
            Framework->PlayerCamera = nullptr;
        Player->Location = Run.Eye;
        Player->Rotation = Run.Facing;
        const size_t Next = Played + 1;
        const bool bWorld = Next <= kSettleFrames || ((Next - kSettleFrames - 1) / kBlockFrames) % 2 == 0;
        Player->DisplayFlags =
            bWorld ? (Player->DisplayFlags & ~u32(PDF_NoWorld)) : (Player->DisplayFlags | PDF_NoWorld);
    }
}

double Median(std::vector<double> Values)
{
    if (Values.empty()) return 0.0;
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// The medians a run hands back: seconds, GE fragments and triangles of a
// frame, with the world and without.
struct FRoomMedians
{
    double With = 0.0, Without = 0.0;
    double PixelsWith = 0.0, PixelsWithout = 0.0, TrianglesWith = 0.0, TrianglesWithout = 0.0;
};

// Runs the program on a fresh copy of the disc in a child and returns the
// medians of its frames; false on failure.
bool MeasureRoom(const FVector& Eye, const FRotator& Facing, FRoomMedians& Out)
{
    int Pipe[2];
    if (pipe(Pipe) != 0) return false;
    std::fflush(stdout);
    const pid_t Child = fork();
    if (Child == 0)
    {
        close(Pipe[0]);
        if (!freopen("/dev/null", "w", stderr)) _exit(126);
        host::MemoryInit(0, nullptr);
        host::ScopedFileRoot Files;
        std::filesystem::copy(HALVORN_SAMPLE_DISC, Files.Path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        host::ResetGe();
        host::ResetDisplay();
        host::ResetUtility();
        // The sound output paced as the program's own is: the default counting
        // sink never blocks, so the mixer thread would spin beside the frames.
        host::AudioSinkOptions Sound;
        Sound.RealTime = true;
        host::ConfigureAudioSink(Sound);
        GNextUseMemoryImage = 0;
        host::SetLoadExecHook([](const std::string&, const std::vector<std::string>&) { return 0; });
        host::SetExitGameHook([] {});
        std::memset(CommunicationStructurePtr, 0, sizeof(CommunicationStructure));
        FLevelDrawRun Run;
        Run.Eye = Eye;
        Run.Facing = Facing;
        Run.LastCpu = ThreadSeconds();
        GRun = &Run;
        GPollHostPipe = &NoteDrawFrame;
        const std::string Frames = std::to_string(kSettleFrames + 2 * kBlockFrames);
        std::vector<char*> Argv{const_cast<char*>("prog"), const_cast<char*>("BoxRoom.vnt"),
                                const_cast<char*>("-framelimit"), const_cast<char*>(Frames.c_str())};
        const int Status = LauncherMain(int(Argv.size()), Argv.data());
        const FRoomMedians Result{Median(Run.WithWorld),     Median(Run.WithoutWorld),
                                  Median(Run.PixelsWith),    Median(Run.PixelsWithout),
                                  Median(Run.TrianglesWith), Median(Run.TrianglesWithout)};
        const bool Ok = Status == 0 && !Run.WithWorld.empty() && !Run.WithoutWorld.empty();
        const bool Sent = Ok && write(Pipe[1], &Result, sizeof(Result)) == ssize_t(sizeof(Result));
        // _exit runs no destructors: the disc's copy is removed here.
        std::error_code Ignored;
        std::filesystem::remove_all(Files.Path(), Ignored);
        _exit(Sent ? 0 : 1);
    }
    close(Pipe[1]);
    FRoomMedians Result;
    const bool Read = read(Pipe[0], &Result, sizeof(Result)) == ssize_t(sizeof(Result));
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    if (!Read || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return false;
    Out = Result;
    return true;
}

void DrawRoom(benchmark::State& State, const FVector& Eye, const FRotator& Facing, double LeastTriangles)
{
    FRoomMedians M;
    for (auto _ : State)
    {
        if (!MeasureRoom(Eye, Facing, M))
        {
            State.SkipWithError("the program's run failed");
            return;
        }
        // The room as the view shows it: far fewer triangles mean the view
        // is not where the benchmark put it.
        if (M.TrianglesWith - M.TrianglesWithout < LeastTriangles)
        {
            std::printf(
                "the world drew %.0f triangles a frame, the room at least %.0f: the view is not pinned\n",
                M.TrianglesWith - M.TrianglesWithout, LeastTriangles);
            State.SkipWithError("the view does not show the room it measures");
            return;
        }
        State.SetIterationTime(M.With - M.Without);
    }
    const double With = M.With, Without = M.Without;
    State.counters["ge_pixels_world"] = M.PixelsWith - M.PixelsWithout;
    State.counters["ge_triangles_world"] = M.TrianglesWith - M.TrianglesWithout;
    State.counters["frame_ms_world"] = With * 1000.0;
    State.counters["frame_ms_no_world"] = Without * 1000.0;
    State.counters["share_of_50ms_pct"] = (With - Without) / kFrameSeconds * 100.0;
    std::printf("level draw from %s: %.3f ms a frame (%.2f%% of the 50 ms frame; goal below 5%%)\n",
                Eye.X < 0.0f ? "room A's start" : "room B's start", (With - Without) * 1000.0,
                (With - Without) / kFrameSeconds * 100.0);
    std::printf("  the world's GE work a frame: %.0f fragments, %.0f triangles\n",
                M.PixelsWith - M.PixelsWithout, M.TrianglesWith - M.TrianglesWithout);
}

void BM_DrawRoomA(benchmark::State& State)
{
    DrawRoom(State, {-512.0f, 0.0f, 64.0f, 0.0f}, {0, 0, 0}, 1700.0);
}
BENCHMARK(BM_DrawRoomA)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DrawRoomB(benchmark::State& State)
{
    DrawRoom(State, {512.0f, 0.0f, 64.0f, 0.0f}, {0, 32768, 0}, 2100.0);
}
BENCHMARK(BM_DrawRoomB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

BENCHMARK_MAIN();
