// A key to the screen: the multiplayer program on the sample disc's front end
// in a window on an Xvfb server of the benchmark's own, without a pad script,
// over a copy of the disc with an empty memory stick. Return on the title
// page opens the profile page; there the down and up arrows, each held
// 120 ms as a person taps a key (sent through the X server's test extension,
// as a keyboard's are), move the list's focus in turn. The time from a key's
// press to the first change of the window's pixels (columns of them, read
// from the X server in a loop) is that key's latency: the least, median and most of
// HALVORN_BENCH_ROUNDS presses (20 by default; 0 leaves it out).
//
// The game's frame is 50 ms: a press waits for the frame that reads the pad,
// that frame's display list is drawn during the next frame, and its picture
// is shown at the vertical blank after that frame's end; the rest is what
// the host adds (when the pad is read from the window's events, when the
// window presents).
#include "bench/peer_comparison.h"
#include "bench/spawned_program.h"
#include "platform/host/sdl/tests/xvfb_server.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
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

constexpr const char* kTitlePage = "UI page 0x9b0e4e0a opened";
constexpr const char* kProfilePage = "UI page 0xe0115896 opened";
constexpr auto kHold = std::chrono::milliseconds(120);
// Longer than any key takes to show: a press that shows nothing by then is
// counted as lost.
constexpr auto kGiveUp = std::chrono::milliseconds(1500);

double Milliseconds(WallClock::duration Span)
{
    return std::chrono::duration<double, std::milli>(Span).count();
}

// The program in its window: started with its log on a pipe, which Wait
// reads for a line.
class FWindowedProgram : public bench::FProgramRun
{
public:
    explicit FWindowedProgram(const std::string& Display) : FProgramRun("halvorn-window-latency")
    {
        if (Path().empty()) return;
        const std::string Folder = Path();
        std::error_code Error;
        std::filesystem::copy(HALVORN_SAMPLE_DISC, Folder + "/disc", std::filesystem::copy_options::recursive,
                              Error);
        if (Error) return;
        // An empty memory stick: the title page opens the profile page.
        std::filesystem::remove_all(Folder + "/disc/ms0", Error);
        std::filesystem::create_directories(Folder + "/disc/ms0", Error);
        std::vector<std::string> Variables = {"HALVORN_ROOT=" + Folder + "/disc",
                                              "HALVORN_PAD_SCRIPT=",
                                              "HALVORN_SCREEN=window",
                                              "HALVORN_AUDIO=count",
                                              "HALVORN_LOG=all",
                                              "DISPLAY=" + Display};
        Start(HALVORN_PROGRAM, {HALVORN_PROGRAM, "LvS00A1_Menu.vnt", "-framelimit", "100000"}, Variables,
              {"DISPLAY="});
    }
};

// The X server's side: its screen's pixels and its test extension's keys
// (the extension's library is loaded at run time; only its one function is
// used).
class FXSide
{
public:
    explicit FXSide(const std::string& Name)
    {
        Connection = XOpenDisplay(Name.c_str());
        if (!Connection) return;
        if (void* Library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL))
            FakeKey = reinterpret_cast<FakeKeyFunction>(dlsym(Library, "XTestFakeKeyEvent"));
        Root = DefaultRootWindow(Connection);
        Width = DisplayWidth(Connection, DefaultScreen(Connection));
        Height = DisplayHeight(Connection, DefaultScreen(Connection));
        // The pointer over the centred window: it has the keyboard.
        XWarpPointer(Connection, None, Root, 0, 0, 0, 0, Width / 2, Height / 2);
        XFlush(Connection);
    }
    ~FXSide()
    {
        if (Connection) XCloseDisplay(Connection);
    }
    bool Ready() const { return Connection && FakeKey; }

    void Key(KeySym Symbol, bool Down)
    {
        FakeKey(Connection, XKeysymToKeycode(Connection, Symbol), Down ? True : False, 0);
        XFlush(Connection);
    }
    // The screen's pixels in a few narrow columns across the centred window
    // (a whole screen takes the server tens of milliseconds to send; a menu's
    // focus row crosses them).
    std::vector<char> Grab()
    {
        std::vector<char> Pixels;
        for (int Column = 1; Column <= 7; Column++)
        {
            XImage* Image = XGetImage(Connection, Root, Width * Column / 8, 0, kColumnWidth, unsigned(Height),
                                      AllPlanes, ZPixmap);
            if (!Image) continue;
            Pixels.insert(Pixels.end(), Image->data,
                          Image->data + size_t(Image->bytes_per_line) * size_t(Image->height));
            XDestroyImage(Image);
        }
        return Pixels;
    }

private:
    static constexpr unsigned kColumnWidth = 4;
    using FakeKeyFunction = int (*)(Display*, unsigned int, Bool, unsigned long);
    Display* Connection = nullptr;
    FakeKeyFunction FakeKey = nullptr;
    Window Root = 0;
    int Width = 0, Height = 0;
};

// A tap of Key: milliseconds from its press to the screen's first change
// (negative when nothing changed). Each read of the screen adds to Grabs and
// its time to GrabMs.
double TapLatency(FXSide& X, KeySym Key, int& Grabs, double& GrabMs)
{
    const std::vector<char> Before = X.Grab();
    const auto Pressed = WallClock::now();
    X.Key(Key, true);
    bool Held = true;
    double Latency = -1.0;
    for (;;)
    {
        const auto Now = WallClock::now();
        if (Held && Now - Pressed >= kHold)
        {
            X.Key(Key, false);
            Held = false;
        }
        if (Now - Pressed >= kGiveUp) break;
        const bool Changed = X.Grab() != Before;
        Grabs++;
        GrabMs += Milliseconds(WallClock::now() - Now);
        if (Changed && Latency < 0.0) Latency = Milliseconds(WallClock::now() - Pressed);
        if (Latency >= 0.0 && !Held) break;
    }
    if (Held) X.Key(Key, false);
    return Latency;
}

void BM_KeyToScreen(benchmark::State& State)
{
    const char* RoundsText = std::getenv("HALVORN_BENCH_ROUNDS");
    const int Presses = RoundsText && *RoundsText ? std::max(0, std::atoi(RoundsText)) : 20;
    auto Skip = [&](const char* Why)
    {
        State.SkipWithError(Why);
        for (auto _ : State)
        {
        }
    };
    if (Presses == 0) return Skip("HALVORN_BENCH_ROUNDS=0");
    host::sdl::XvfbServer Server;
    if (Server.Display.empty()) return Skip("Xvfb did not start");
    FWindowedProgram Program(Server.Display);
    if (!Program.Running()) return Skip("the program did not start");
    FXSide X(Server.Display);
    if (!X.Ready()) return Skip("no connection to the X server or no test extension (libxtst6)");
    if (!Program.Wait(kTitlePage, std::chrono::seconds(60))) return Skip("no title page");
    // The title page takes Return once its save-data check is over.
    bool OnProfilePage = false;
    for (int Try = 0; Try < 10 && !OnProfilePage; Try++)
    {
        usleep(1000000);
        X.Key(XK_Return, true);
        usleep(120000);
        X.Key(XK_Return, false);
        OnProfilePage = Program.Wait(kProfilePage, std::chrono::seconds(2));
    }
    if (!OnProfilePage) return Skip("Return did not open the profile page");
    usleep(1000000);

    std::vector<double> Latencies;
    int Lost = 0, Grabs = 0;
    double GrabMs = 0.0;
    for (auto _ : State)
    {
        for (int Press = 0; Press < Presses; Press++)
        {
            const double Latency = TapLatency(X, Press % 2 == 0 ? XK_Down : XK_Up, Grabs, GrabMs);
            if (Latency < 0.0)
                Lost++;
            else
                Latencies.push_back(Latency);
            // The page settles (and the menus' repeat is over) before the next key.
            usleep(400000);
        }
        State.SetIterationTime(Latencies.empty() ? 0.0 : bench::Median(Latencies) * 1e-3);
    }
    if (Latencies.empty()) return;
    std::sort(Latencies.begin(), Latencies.end());
    State.counters["median_ms"] = bench::Median(Latencies);
    State.counters["least_ms"] = Latencies.front();
    State.counters["most_ms"] = Latencies.back();
    std::fprintf(bench::SummaryStream(),
                 "A key to the screen in a window on Xvfb (%zu presses, %d showed nothing): least %.0f ms, "
                 "median %.0f ms, most %.0f ms; the screen is read about every %.1f ms\n",
                 Latencies.size(), Lost, Latencies.front(), bench::Median(Latencies), Latencies.back(),
                 GrabMs / std::max(1, Grabs));
}
BENCHMARK(BM_KeyToScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
