// The time a quit takes: the multiplayer program on the sample disc's
// network map (a level), with its last PNG frame, a WAV file and the state
// log written, is asked to quit a second after its level has loaded, and
// the time from the request to the program's end (its status collected) is
// measured, HALVORN_BENCH_ROUNDS times (5 by default; 0 leaves it out):
//   BM_QuitByClosingTheWindow  in a window on an Xvfb server of the
//                              benchmark's own, closed as its close button
//                              does (the window manager's delete request);
//   BM_QuitBySigterm           headless, SIGTERM.
// Each end is checked as well: status 0, the WAV file's header counting
// every byte, the last frame written and the state log's closing line; a
// round that fails a check is counted and named.
#include "bench/peer_comparison.h"
#include "bench/spawned_program.h"
#include "platform/host/sdl/tests/xvfb_server.h"

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using WallClock = std::chrono::steady_clock;

constexpr const char* kLevelLoaded = "all loading completed";

double Milliseconds(WallClock::duration Span)
{
    return std::chrono::duration<double, std::milli>(Span).count();
}

int Rounds()
{
    const char* Text = std::getenv("HALVORN_BENCH_ROUNDS");
    return Text && *Text ? std::max(0, std::atoi(Text)) : 5;
}

// One run of the program on the network map with its files in a folder of
// its own; its log on a pipe that Wait reads.
class FLevelRun : public bench::FProgramRun
{
public:
    FLevelRun(const std::string& Display, const std::string& Disc) : FProgramRun("halvorn-quit-time")
    {
        if (Path().empty()) return;
        const std::string Folder = Path();
        std::vector<std::string> Variables = {"HALVORN_ROOT=" + Disc,
                                              "HALVORN_PAD_SCRIPT=",
                                              "HALVORN_AUDIO=count",
                                              "HALVORN_LOG=all",
                                              "HALVORN_SCREEN_PNG=" + Folder + "/frames",
                                              "HALVORN_WAV_FILE=" + Folder + "/sound.wav",
                                              "HALVORN_STATE_HASH_FILE=" + Folder + "/hash.txt",
                                              "DBUS_SESSION_BUS_ADDRESS=unix:path=" + Folder + "/no-bus"};
        Variables.push_back(Display.empty() ? "HALVORN_SCREEN=headless" : "HALVORN_SCREEN=window");
        if (!Display.empty()) Variables.push_back("DISPLAY=" + Display);
        Start(HALVORN_PROGRAM, {HALVORN_PROGRAM, "LvM01A_Voidhold.vnt", "-framelimit", "100000"}, Variables,
              {"DISPLAY=", "DBUS_SESSION_BUS_ADDRESS="});
    }

    // What the run left that is not complete; empty when all is.
    std::string Incomplete() const
    {
        const std::string& Folder = Path();
        std::string Missing;
        std::error_code Error;
        const auto Size = std::filesystem::file_size(Folder + "/sound.wav", Error);
        uint32_t Riff = 0, Data = 0;
        std::ifstream Wav(Folder + "/sound.wav", std::ios::binary);
        unsigned char Header[44] = {};
        Wav.read(reinterpret_cast<char*>(Header), sizeof(Header));
        std::memcpy(&Riff, Header + 4, 4);
        std::memcpy(&Data, Header + 40, 4);
        if (Error || Size <= 44 || Riff + 8 != Size || Data + 44 != Size) Missing += " the WAV file";
        if (!std::filesystem::exists(Folder + "/frames/last.png")) Missing += " the last frame";
        std::ifstream Hash(Folder + "/hash.txt");
        const std::string Log{std::istreambuf_iterator<char>(Hash), std::istreambuf_iterator<char>()};
        if (Log.find("desync ") == std::string::npos) Missing += " the state log's closing line";
        return Missing;
    }
};

// The program's window on the X server, asked to close as a window
// manager's close button asks (WM_DELETE_WINDOW).
bool CloseWindowNamed(Display* Connection, const char* Name)
{
    Window Root = DefaultRootWindow(Connection), Parent, *Children = nullptr;
    unsigned Count = 0;
    if (!XQueryTree(Connection, Root, &Root, &Parent, &Children, &Count)) return false;
    Window Found = 0;
    for (unsigned I = 0; I < Count && !Found; I++)
    {
        char* Title = nullptr;
        if (XFetchName(Connection, Children[I], &Title) && Title)
        {
            if (std::strcmp(Title, Name) == 0) Found = Children[I];
            XFree(Title);
        }
    }
    if (Children) XFree(Children);
    if (!Found) return false;
    XEvent Event = {};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = Found;
    Event.xclient.message_type = XInternAtom(Connection, "WM_PROTOCOLS", False);
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = long(XInternAtom(Connection, "WM_DELETE_WINDOW", False));
    Event.xclient.data.l[1] = CurrentTime;
    XSendEvent(Connection, Found, False, NoEventMask, &Event);
    XFlush(Connection);
    return true;
}

void Summarise(benchmark::State& State, const char* What, std::vector<double>& Times, int Failed,
               const std::string& Failures)
{
    if (Times.empty()) return State.SkipWithError("no round ended");
    std::sort(Times.begin(), Times.end());
    State.counters["median_ms"] = bench::Median(Times);
    State.counters["most_ms"] = Times.back();
    State.counters["failed_checks"] = Failed;
    std::fprintf(bench::SummaryStream(),
                 "A quit %s in a level (%zu rounds): least %.0f ms, median %.0f ms, most %.0f ms; %s%s\n",
                 What, Times.size(), Times.front(), bench::Median(Times), Times.back(),
                 Failed ? (std::to_string(Failed) + " rounds ended without:").c_str()
                        : "every round ended with status 0 and its files complete",
                 Failures.c_str());
}

// One quit of a run whose level has loaded: Ask asks it to quit; false when
// the run never got there.
template <class F>
bool QuitRound(const std::string& Display, F Ask, std::vector<double>& Times, int& Failed,
               std::string& Failures)
{
    const std::string Disc = std::string(HALVORN_SAMPLE_DISC);
    FLevelRun Run(Display, Disc);
    if (Run.Program() <= 0 || !Run.Wait(kLevelLoaded, std::chrono::seconds(120))) return false;
    // The level plays a second, so that it is busy with frames and sound.
    Run.Wait("never printed", std::chrono::seconds(1));
    const auto Asked = WallClock::now();
    if (!Ask(Run)) return false;
    const int ExitStatus = Run.End();
    Times.push_back(Milliseconds(WallClock::now() - Asked));
    std::string Missing = Run.Incomplete();
    if (!WIFEXITED(ExitStatus) || WEXITSTATUS(ExitStatus) != 0) Missing += " status 0";
    if (!Missing.empty())
    {
        Failed++;
        Failures += Missing;
    }
    return true;
}

void BM_QuitByClosingTheWindow(benchmark::State& State)
{
    const int Count = Rounds();
    auto Skip = [&](const char* Why)
    {
        State.SkipWithError(Why);
        for (auto _ : State)
        {
        }
    };
    if (Count == 0) return Skip("HALVORN_BENCH_ROUNDS=0");
    host::sdl::XvfbServer Server;
    if (Server.Display.empty()) return Skip("Xvfb did not start");
    Display* Connection = XOpenDisplay(Server.Display.c_str());
    if (!Connection) return Skip("no connection to the X server");
    std::vector<double> Times;
    int Failed = 0;
    std::string Failures;
    for (auto _ : State)
        for (int Round = 0; Round < Count; Round++)
            if (!QuitRound(
                    Server.Display, [&](FLevelRun&) { return CloseWindowNamed(Connection, "Halvorn"); },
                    Times, Failed, Failures))
                break;
    XCloseDisplay(Connection);
    Summarise(State, "by closing the window", Times, Failed, Failures);
}
BENCHMARK(BM_QuitByClosingTheWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QuitBySigterm(benchmark::State& State)
{
    const int Count = Rounds();
    if (Count == 0)
    {
        State.SkipWithError("HALVORN_BENCH_ROUNDS=0");
        for (auto _ : State)
        {
        }
        return;
    }
    std::vector<double> Times;
    int Failed = 0;
    std::string Failures;
    for (auto _ : State)
        for (int Round = 0; Round < Count; Round++)
            if (!QuitRound(
                    "", [](FLevelRun& Run) { return kill(Run.Program(), SIGTERM) == 0; }, Times, Failed,
                    Failures))
                break;
    Summarise(State, "by SIGTERM", Times, Failed, Failures);
}
BENCHMARK(BM_QuitBySigterm)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
