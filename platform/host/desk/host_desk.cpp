#include "platform/host/desk/host_desk.h"
#include "platform/host/kernel/setting_files.h"

#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/files/private_folder.h"
#include "platform/host/kernel/psp_loadexec.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// Internal variables that carry the desk across a relaunch.
constexpr const char* kHeldFrameVariable = "HALVORN_HELD_FRAME";
constexpr const char* kFirstFrameVariable = "HALVORN_SCREEN_FIRST_FRAME";
constexpr const char* kWavAppendVariable = "HALVORN_WAV_APPEND";
constexpr const char* kAudioNotedVariable = "HALVORN_AUDIO_NOTED";
// The held frame's file: made by PrepareDeskForExec in the user's private
// temporary folder, read and removed by the relaunched program.
constexpr const char* kHeldFramePrefix = "halvorn-held-frame-";
// Vertical blanks a quit request may take before the program is ended.
constexpr uint64_t kExitGraceFrames = 90;

bool ReadNumber(const std::string& Text, size_t& At, uint64_t& Value)
{
    const size_t Start = At;
    Value = 0;
    while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9')
    {
        if (Value > (UINT64_MAX - 9) / 10) return false;
        Value = Value * 10 + uint64_t(Text[At++] - '0');
    }
    return At > Start;
}

const char* Variable(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value && *Value ? Value : nullptr;
}

// Whether Path names a held frame a program of this user made: a regular
// file (no link) of the user's private temporary folder with the held
// frame's name. Any other path the variable names is neither read nor
// removed.
bool IsOwnHeldFrame(const std::string& Path)
{
    const std::string Folder = host::PrivateTempFolder();
    const std::string Start = Folder + "/" + kHeldFramePrefix;
    return !Folder.empty() && Path.size() > Start.size() && Path.compare(0, Start.size(), Start) == 0 &&
           Path.find('/', Start.size()) == std::string::npos && host::IsOwnRegularFile(Path);
}

struct Desk
{
    std::mutex Lock;
    bool Started = false;
    host::DeskOptions Options;
    host::DeskBackend Backend;
    std::unique_ptr<host::DeskAudio> Audio;
    std::thread Screen;
    std::atomic<bool> Stop{false};
    std::atomic<uint64_t> NextFrame{0};
    // The PNG frames: the display thread writes them, a relaunch finishes them.
    std::mutex FilesLock;
    host::FrameFiles* Files = nullptr;
    // A message for the window (ShowDeskMessage), shown by the display thread.
    std::atomic<bool> WindowOpen{false};
    std::mutex MessageLock;
    std::condition_variable MessageShown;
    std::string Message;
    bool MessageWaiting = false;
};

// On the display thread: shows the message waiting for the window, if any,
// and tells its sender once it is dismissed.
void ServeMessage(Desk& D, host::DeskWindow& Window)
{
    std::string Text;
    {
        std::lock_guard<std::mutex> Held(D.MessageLock);
        if (!D.MessageWaiting) return;
        Text = D.Message;
    }
    Window.ShowMessage(D.Options.Title, Text);
    {
        std::lock_guard<std::mutex> Held(D.MessageLock);
        D.MessageWaiting = false;
    }
    D.MessageShown.notify_all();
}

// A termination signal (a run's time limit, Ctrl-C) quits the game as
// closing the window does, so the WAV file and the last frame are complete;
// a second one ends the program at once (its files still complete). The
// handler counts them and wakes the display thread through a pipe.
std::atomic<int> GTerminations{0};
int GSignalPipe[2] = {-1, -1};
void NoteTermination(int)
{
    const int Saved = errno;
    GTerminations.fetch_add(1);
    // A program asked to end no longer keeps pace with a coupled program on
    // the test clock: its quit, its grace time and its end never wait for a
    // peer that may never run again (an atomic store: safe in a handler).
    host::StopCoupledClockSide();
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = write(GSignalPipe[1], &Byte, 1);
    errno = Saved;
}

void DrainSignalPipe()
{
    char Bytes[64];
    while (read(GSignalPipe[0], Bytes, sizeof(Bytes)) > 0)
    {
    }
}

// Set on the display thread, which holds the files' lock while it shows a
// frame.
thread_local bool GOnScreenThread = false;

Desk& TheDesk()
{
    static Desk* D = new Desk; // outlives the exit handlers
    return *D;
}

// Waits Microseconds for the next vertical blank. A window whose events
// can be waited on has them pumped as they come, so the pad holds a key from
// its press on; a window closed meanwhile is seen at the vertical blank.
void WaitForVerticalBlank(host::ClockSource& Clock, uint64_t Microseconds, host::DeskWindow* Window)
{
    const int Events = Window ? Window->EventDescriptor() : -1;
    if (Events < 0)
    {
        Clock.Delay(Microseconds);
        return;
    }
    const uint64_t Until = Clock.NowMicroseconds() + Microseconds;
    for (uint64_t Now = Clock.NowMicroseconds(); Now < Until; Now = Clock.NowMicroseconds())
    {
        pollfd Poll = {Events, POLLIN, 0};
        if (Clock.WaitForDescriptors(&Poll, 1, Until - Now, Until - Now)) Window->Pump();
    }
}

// The display thread holds the files' lock while it shows a frame.
thread_local bool THoldsFiles = false;

// The desk's step of the program's end: the display thread and the sound
// card stop, the last PNG frame and the WAV file are complete. The display
// thread itself may be the caller (its display's connection is gone, or a
// quit overran its time): it ends the program and shows nothing more, and
// may hold the files' lock already (a lost connection is met while it shows
// a frame), so it finishes the files and closes the card itself.
void StopDeskAtProgramEnd()
{
    if (!GOnScreenThread) return host::StopDesk();
    Desk& D = TheDesk();
    D.Stop = true;
    if (THoldsFiles)
    {
        if (D.Files) D.Files->Finish();
    }
    else
    {
        // Another thread holds the lock only while it finishes the files for
        // an exec, which waits on nothing of this thread's.
        std::lock_guard<std::mutex> Held(D.FilesLock);
        if (D.Files) D.Files->Finish();
    }
    host::AudioStopAll();
    D.Audio.reset();
    host::CloseAudioSink();
}

// Closing the window or a termination signal quits the game as the
// system's quit does; a program without an exit callback just ends.
void RequestQuit()
{
    if (!host::RequestExit()) host::EndDeskNow(0);
}

// The display thread of a program without a picture output: it only waits
// for a termination signal, on the machine's time (a test clock is left
// alone), then for the quit's grace time or a second signal.
void WatchSignals(Desk& D)
{
    if (GSignalPipe[0] < 0) return;
    pollfd Poll = {GSignalPipe[0], POLLIN, 0};
    while (!D.Stop.load() && GTerminations.load() == 0)
        if (poll(&Poll, 1, -1) > 0) DrainSignalPipe();
    if (D.Stop.load()) return;
    RequestQuit();
    const uint64_t Until = host::MachineMicroseconds() + kExitGraceFrames * 1000000u / kVblankRate;
    for (uint64_t Now = host::MachineMicroseconds();
         Now < Until && GTerminations.load() < 2 && !D.Stop.load(); Now = host::MachineMicroseconds())
        if (poll(&Poll, 1, int((Until - Now + 999) / 1000)) > 0) DrainSignalPipe();
    if (!D.Stop.load()) host::EndDeskNow(0);
}

// The display thread: opens the window on itself, then shows a frame at
// every vertical blank of the host clock until the desk stops.
void ScreenThread(Desk& D)
{
    GOnScreenThread = true;
    host::SystemAllocationScope System;
    std::unique_ptr<host::DeskWindow> Window;
    if (D.Options.Window != host::DeskOptions::Choice::Off && D.Backend.OpenWindow)
    {
        std::string Why;
        Window = D.Backend.OpenWindow(D.Options.Title, D.Options.Scale, D.Options.Place, D.Options.Controller,
                                      Why);
        if (!Window && D.Options.Window == host::DeskOptions::Choice::On)
            std::fprintf(stderr, "screen: no window (%s); running headless\n", Why.c_str());
    }
    if (!Window && !D.Files) return WatchSignals(D);
    D.WindowOpen = Window != nullptr;
    bool ExitRequested = false;
    uint64_t ExitRequestedAt = 0;
    host::ClockSource& Clock = host::Clock();
    // One frame at least: a program that ends before its window opened (the
    // window's drivers load slowly) still leaves its last frame.
    for (;;)
    {
        const uint64_t Now = Clock.NowMicroseconds();
        const uint64_t Next = Now * kVblankRate / 1000000u + 1;
        const uint64_t At = (Next * 1000000u + kVblankRate - 1) / kVblankRate;
        WaitForVerticalBlank(Clock, At > Now ? At - Now : 1, Window.get());
        const uint64_t Frame = D.NextFrame.fetch_add(1);
        bool Open = true;
        {
            std::lock_guard<std::mutex> Held(D.FilesLock);
            THoldsFiles = true;
            Open = host::PresentVerticalBlank(Frame, Window.get(), D.Files);
            THoldsFiles = false;
        }
        // The program is ending (it stops the desk): no quit to ask for.
        if (D.Stop.load()) break;
        if (Window) ServeMessage(D, *Window);
        if (GTerminations.load() > 1) host::EndDeskNow(0);
        if ((!Open || GTerminations.load() > 0) && !ExitRequested)
        {
            ExitRequested = true;
            ExitRequestedAt = Frame;
            RequestQuit();
        }
        // A program busy where it runs no callbacks (a load, a network wait)
        // is ended here, its files complete.
        if (ExitRequested && Frame >= ExitRequestedAt + kExitGraceFrames) host::EndDeskNow(0);
    }
}
} // namespace

namespace host
{
bool FrameSelection::Selects(uint64_t Frame) const
{
    switch (Which)
    {
    case Kind::Last:
        return false;
    case Kind::All:
        return true;
    case Kind::Every:
        return Frame % Step == 0;
    case Kind::List:
        for (const auto& Range : Ranges)
            if (Frame >= Range.first && Frame <= Range.second) return true;
        return false;
    }
    return false;
}

bool ParseFrameSelection(const std::string& Text, FrameSelection& Selection)
{
    FrameSelection Parsed;
    if (Text == "last")
        Parsed.Which = FrameSelection::Kind::Last;
    else if (Text == "all")
        Parsed.Which = FrameSelection::Kind::All;
    else if (Text.rfind("every:", 0) == 0)
    {
        size_t At = 6;
        if (!ReadNumber(Text, At, Parsed.Step) || At != Text.size() || Parsed.Step == 0) return false;
        Parsed.Which = FrameSelection::Kind::Every;
    }
    else
    {
        Parsed.Which = FrameSelection::Kind::List;
        size_t At = 0;
        for (;;)
        {
            uint64_t First = 0, Last = 0;
            if (!ReadNumber(Text, At, First)) return false;
            Last = First;
            if (At < Text.size() && Text[At] == '-')
            {
                ++At;
                if (!ReadNumber(Text, At, Last) || Last < First) return false;
            }
            Parsed.Ranges.emplace_back(First, Last);
            if (At == Text.size()) break;
            if (Text[At++] != ',') return false;
        }
    }
    Selection = std::move(Parsed);
    return true;
}

bool DeskOptionsFromEnvironment(DeskOptions& Options, std::string& Error)
{
    bool Ok = true;
    auto Fail = [&](const std::string& Text)
    {
        if (Ok) Error = Text;
        Ok = false;
    };
    auto Choose = [&](const char* Name, const char* OnWord, const char* OffWord, DeskOptions::Choice& Choice)
    {
        const char* Value = Variable(Name);
        if (!Value) return;
        if (std::strcmp(Value, OnWord) == 0)
            Choice = DeskOptions::Choice::On;
        else if (std::strcmp(Value, OffWord) == 0)
            Choice = DeskOptions::Choice::Off;
        else
            Fail(std::string(Name) + ": \"" + OnWord + "\" or \"" + OffWord + "\", not \"" + Value + "\"");
    };
    Choose("HALVORN_SCREEN", "window", "headless", Options.Window);
    Choose("HALVORN_AUDIO", "device", "count", Options.Audio);
    // Without a display there is no window to try.
    if (Options.Window == DeskOptions::Choice::Auto && !Variable("DISPLAY") && !Variable("WAYLAND_DISPLAY"))
        Options.Window = DeskOptions::Choice::Off;
    if (const char* Folder = Variable("HALVORN_SCREEN_PNG")) Options.PngFolder = Folder;
    if (const char* Frames = Variable("HALVORN_SCREEN_PNG_FRAMES"))
        if (!ParseFrameSelection(Frames, Options.PngFrames))
            Fail(std::string("HALVORN_SCREEN_PNG_FRAMES: \"last\", \"all\", \"every:N\" or frame numbers and "
                             "ranges \"0,60-65\", not \"") +
                 Frames + "\"");
    if (const char* Wav = Variable("HALVORN_WAV_FILE"))
    {
        // Said at start: a sound file that cannot be written is otherwise
        // simply missing at the end.
        if (std::string Why; CanWriteSettingFile(Wav, Why))
            Options.WavPath = Wav;
        else
            Fail(std::string("HALVORN_WAV_FILE: the file ") + Wav + " " + Why + "; no sound file is written");
    }
    if (const char* Title = Variable("HALVORN_WINDOW_TITLE")) Options.Title = Title;
    if (const char* Scale = Variable("HALVORN_WINDOW_SCALE"))
    {
        const int Value = std::atoi(Scale);
        if (Value >= 1 && Value <= 16 && std::to_string(Value) == Scale)
            Options.Scale = Value;
        else
            Fail(std::string("HALVORN_WINDOW_SCALE: a whole factor 1-16, not \"") + Scale + "\"");
    }
    if (const char* Place = Variable("HALVORN_WINDOW_PLACE"))
    {
        if (std::strcmp(Place, "left") == 0)
            Options.Place = WindowPlace::Left;
        else if (std::strcmp(Place, "right") == 0)
            Options.Place = WindowPlace::Right;
        else
            Fail(std::string("HALVORN_WINDOW_PLACE: \"left\" or \"right\", not \"") + Place + "\"");
    }
    if (const char* Controller = Variable("HALVORN_PAD_CONTROLLER"))
    {
        const int Value = std::atoi(Controller);
        if (Value >= 1 && Value <= 8 && std::to_string(Value) == Controller)
            Options.Controller = Value;
        else
            Fail(std::string("HALVORN_PAD_CONTROLLER: a controller's number 1-8, not \"") + Controller +
                 "\"");
    }
    if (const char* Held = Variable(kHeldFrameVariable)) Options.HeldFramePath = Held;
    if (const char* First = Variable(kFirstFrameVariable))
        Options.FirstFrame = std::strtoull(First, nullptr, 10);
    Options.WavAppend = Variable(kWavAppendVariable) != nullptr;
    return Ok;
}

FrameFiles::FrameFiles(std::string InFolder, FrameSelection InSelection)
    : Folder(std::move(InFolder)), Selection(std::move(InSelection))
{
    if (!Folder.empty() && Folder.back() != '/') Folder += '/';
    if (mkdir(Folder.c_str(), 0777) != 0 && errno != EEXIST)
        std::fprintf(stderr, "screen: the folder %s cannot be made: %s\n", Folder.c_str(),
                     std::strerror(errno));
}

std::string FrameFiles::PathOf(uint64_t Frame) const
{
    if (Selection.Which == FrameSelection::Kind::Last) return Folder + "last.png";
    char Name[40];
    std::snprintf(Name, sizeof(Name), "frame-%06llu.png", static_cast<unsigned long long>(Frame));
    return Folder + Name;
}

void FrameFiles::Shown(uint64_t Frame, const RgbaImage& Image)
{
    if (Selection.Which == FrameSelection::Kind::Last)
    {
        const bool Changed = Image.Pixels != Last.Pixels;
        if (Changed) Last = Image;
        LastWritten = LastWritten && !Changed;
        // A killed program (a run's time limit) still leaves a recent frame.
        if (!LastWritten && Frame >= LastWriteFrame + kLastFrameWriteInterval)
        {
            Finish();
            LastWriteFrame = Frame;
        }
        return;
    }
    if (!Selection.Selects(Frame)) return;
    std::string Error;
    if (!WritePng(PathOf(Frame), Image, &Error) && !Failed)
    {
        Failed = true;
        std::fprintf(stderr, "screen: %s\n", Error.c_str());
    }
}

void FrameFiles::Finish()
{
    if (Selection.Which != FrameSelection::Kind::Last || LastWritten || Last.Pixels.empty()) return;
    std::string Error;
    // Written beside and renamed, so a reader never sees half a file.
    const std::string Path = PathOf(0);
    const std::string Part = Path + ".part";
    if (WritePng(Part, Last, &Error) && std::rename(Part.c_str(), Path.c_str()) == 0)
        LastWritten = true;
    else if (!Failed)
    {
        Failed = true;
        std::fprintf(stderr, "screen: %s\n", Error.empty() ? Path.c_str() : Error.c_str());
    }
}

bool DeskWindow::ShowWhenChanged(const RgbaImage& Frame)
{
    if (!NeedsRepaint() && Frame.Width == LastShown.Width && Frame.Height == LastShown.Height &&
        Frame.Pixels == LastShown.Pixels)
        return false;
    Show(Frame);
    LastShown = Frame;
    return true;
}

bool PresentVerticalBlank(uint64_t Frame, DeskWindow* Window, FrameFiles* Files)
{
    if (!Window && !Files) return true;
    const RgbaImage Image = DisplayedFrame();
    bool Open = true;
    if (Window)
    {
        Window->ShowWhenChanged(Image);
        Open = Window->Pump();
    }
    if (Files) Files->Shown(Frame, Image);
    return Open;
}

void StartDesk(const DeskOptions& Options, const DeskBackend& Backend)
{
    SystemAllocationScope System;
    Desk& D = TheDesk();
    std::lock_guard<std::mutex> Held(D.Lock);
    if (D.Started) return;
    D.Started = true;
    // The executable loader hands the held frame, the frame count and the WAV
    // file on through it.
    SetExecPreparation(&PrepareDeskForExec);
    SetExecUndo(&UndoDeskExec);
    D.Options = Options;
    D.Backend = Backend;
    D.NextFrame = Options.FirstFrame;
    if (!Options.HeldFramePath.empty())
    {
        if (IsOwnHeldFrame(Options.HeldFramePath))
        {
            LoadHeldFrame(Options.HeldFramePath);
            std::remove(Options.HeldFramePath.c_str());
        }
        unsetenv(kHeldFrameVariable);
    }

    // The speakers: the sound card where one opens, else the host clock.
    AudioSinkOptions Sink;
    Sink.WavPath = Options.WavPath;
    Sink.WavAppend = Options.WavAppend;
    // By default the card plays where a window shows: a headless run (tests,
    // CI) is paced by the clock and stays quiet.
    const bool WantCard =
        Options.Audio == DeskOptions::Choice::On ||
        (Options.Audio == DeskOptions::Choice::Auto && Options.Window != DeskOptions::Choice::Off);
    Sink.Device = WantCard && Backend.OpenAudio;
    Sink.RealTime = !Sink.Device;
    ConfigureAudioSink(Sink);
    if (Sink.Device)
    {
        std::string Why = "no audio layer";
        D.Audio = Backend.OpenAudio(Why);
        if (!D.Audio)
        {
            // Once a run: a relaunched program does not say it again.
            if (!Variable(kAudioNotedVariable))
                std::fprintf(stderr, "audio: no audio device (%s); the sound is counted%s\n", Why.c_str(),
                             Options.WavPath.empty() ? "" : " and written to the WAV file");
            setenv(kAudioNotedVariable, "1", 1);
            Sink.Device = false;
            Sink.RealTime = true;
            ConfigureAudioSink(Sink);
        }
    }

    if (!Options.PngFolder.empty()) D.Files = new FrameFiles(Options.PngFolder, Options.PngFrames);
    D.Stop = false;
    // Every program quits on a termination signal, with or without a
    // picture output.
    if (GSignalPipe[0] < 0 && pipe2(GSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0)
    {
        struct sigaction Action
        {
        };
        Action.sa_handler = NoteTermination;
        Action.sa_flags = SA_RESTART;
        sigemptyset(&Action.sa_mask);
        for (int Signal : {SIGTERM, SIGINT})
        {
            struct sigaction Old
            {
            };
            if (sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_DFL)
                sigaction(Signal, &Action, nullptr);
        }
    }
    D.Screen = std::thread(ScreenThread, std::ref(D));
    // Every end of the program stops the desk first, before any exit
    // handler: the window's drivers (loaded by the display thread, their
    // handlers registered after any of ours) go only once it is stopped.
    static const bool Registered = (host::AtProgramEnd(&StopDeskAtProgramEnd), true);
    (void)Registered;
}

void StopDesk()
{
    SystemAllocationScope System;
    Desk& D = TheDesk();
    std::lock_guard<std::mutex> Held(D.Lock);
    if (!D.Started) return;
    D.Started = false;
    D.Stop = true;
    // A display thread that only waits for a signal wakes.
    if (GSignalPipe[1] >= 0)
    {
        const char Byte = 0;
        [[maybe_unused]] const ssize_t Written = write(GSignalPipe[1], &Byte, 1);
    }
    D.WindowOpen = false;
    if (D.Screen.joinable())
    {
        if (D.Screen.get_id() == std::this_thread::get_id())
            D.Screen.detach();
        else
            D.Screen.join();
    }
    if (D.Files)
    {
        D.Files->Finish();
        delete D.Files;
        D.Files = nullptr;
    }
    // Outputs still waiting for the card return before it closes.
    AudioStopAll();
    D.Audio.reset();
    CloseAudioSink();
}

void EndDeskNow(int Status)
{
    EndProgramNow(Status);
}

void PrepareDeskForExec()
{
    SystemAllocationScope System;
    Desk& D = TheDesk();
    std::lock_guard<std::mutex> Held(D.Lock);
    if (!D.Started) return;
    // A new file of its own in a folder no one else writes to: the frame is
    // never written through a planted name.
    std::string Path;
    const std::string Folder = DisplayHoldMode() == 1 ? PrivateTempFolder() : std::string();
    const int Fd = Folder.empty() ? -1 : CreatePrivateFile(Folder, kHeldFramePrefix, &Path);
    if (Fd >= 0)
    {
        close(Fd);
        if (SaveHeldFrame(Path))
            setenv(kHeldFrameVariable, Path.c_str(), 1);
        else
            std::remove(Path.c_str());
    }
    setenv(kFirstFrameVariable, std::to_string(D.NextFrame.load()).c_str(), 1);
    {
        std::lock_guard<std::mutex> FilesHeld(D.FilesLock);
        if (D.Files) D.Files->Finish();
    }
    if (!D.Options.WavPath.empty())
    {
        CloseAudioSink();
        setenv(kWavAppendVariable, "1", 1);
    }
}

void UndoDeskExec()
{
    SystemAllocationScope System;
    const char* Held = Variable(kHeldFrameVariable);
    if (Held && IsOwnHeldFrame(Held)) std::remove(Held);
    unsetenv(kHeldFrameVariable);
}

void ShowDeskMessage(const std::string& Text)
{
    SystemAllocationScope System;
    Desk& D = TheDesk();
    if (!D.WindowOpen.load() || GOnScreenThread) return;
    std::unique_lock<std::mutex> Held(D.MessageLock);
    D.Message = Text;
    D.MessageWaiting = true;
    // A window closed meanwhile (the desk stopped) shows nothing more.
    while (D.MessageWaiting && D.WindowOpen.load())
        Clock().WaitForSignal(D.MessageShown, Held, 100000, 100000, [&D] { return !D.MessageWaiting; });
    D.MessageWaiting = false;
}
} // namespace host
