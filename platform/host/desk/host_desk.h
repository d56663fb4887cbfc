// The desk: the screen, speakers and pad of the machine a program runs on.
// A program starts it once (StartDesk): the display's frames go at each
// vertical blank to a window and/or to PNG files, the sound output plays on
// the sound card or is paced by the host clock (and may go to a WAV file),
// and the window's keyboard and game controllers feed the pad. Tests never
// start it: they drive the sink, the display and the pad directly.
//
// The window, the sound card and the input come from a DeskBackend (the SDL
// layer in platform/host/sdl/ makes one); the host layer itself includes no
// window system, so a headless build and its tests need no display.
//
// The environment chooses (DeskOptionsFromEnvironment):
//   HALVORN_SCREEN            "window" or "headless"; by default a window
//                             where a display is available
//   HALVORN_SCREEN_PNG        a folder that receives the frames as PNG files
//   HALVORN_SCREEN_PNG_FRAMES which frames: "last" (the default: last.png,
//                             the last frame shown), "all", "every:N", or a
//                             list of frame numbers and ranges "0,60-65,300"
//                             (frame-000060.png, ...); frames are the
//                             vertical blanks since the run's start
//   HALVORN_AUDIO             "device" or "count"; by default the sound card
//                             where one opens and a window is wanted (a
//                             headless run is paced by the host clock)
//   HALVORN_WAV_FILE          a WAV file that receives the sound as played
//   HALVORN_WINDOW_TITLE      the window's title
//   HALVORN_WINDOW_SCALE      the window's first whole scale (default 2)
//   HALVORN_WINDOW_PLACE      "left" or "right": the window opens in that
//                             half of the display (two programs side by side)
//   HALVORN_PAD_CONTROLLER    N (1-8): the window reads only the N-th game
//                             controller, also while it has no keyboard
//                             focus (two players, one controller each);
//                             by default it reads every controller
#pragma once

#include "platform/host/display/frame_image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace host
{
// A window on the display: made, used and closed on the display thread.
class DeskWindow
{
public:
    virtual ~DeskWindow() = default;
    // Shows one frame (kDisplayWidth x kDisplayHeight, opaque RGBA).
    virtual void Show(const RgbaImage& Frame) = 0;
    // Handles the window's events, its keyboard and the game controllers
    // (feeding host::SetLivePad); false once the person has closed the window.
    virtual bool Pump() = 0;
    // True when the window lost its picture (uncovered, resized, switched to
    // or from full screen), so that the frame must be shown again though it
    // did not change.
    virtual bool NeedsRepaint() { return false; }
    // A descriptor that becomes readable when the window has events waiting
    // (its display's connection), or -1: between vertical blanks the display
    // thread waits on it and pumps the events as they come, so a key reaches
    // the pad when it is pressed rather than at the next vertical blank.
    virtual int EventDescriptor() { return -1; }
    // Shows Text in a message box over the window, titled Title, and returns
    // when the person has dismissed it.
    virtual void ShowMessage(const std::string& Title, const std::string& Text)
    {
        (void)Title;
        (void)Text;
    }

    // Shows Frame unless it is the frame last shown and the window still
    // shows it: a screen at rest costs no drawing. True when it was shown.
    bool ShowWhenChanged(const RgbaImage& Frame);

private:
    RgbaImage LastShown;
};

// An open sound card: it pulls the speakers' frames (AudioPullFrames) until
// it is destroyed.
class DeskAudio
{
public:
    virtual ~DeskAudio() = default;
};

// Where a window opens: centred, or in the left or right half of the display.
enum class WindowPlace
{
    Centre,
    Left,
    Right,
};

struct DeskBackend
{
    // Opens a window titled Title at a whole Scale (smaller when the display
    // or its half is smaller) at Place, reading the game controller numbered
    // Controller (from 1; 0: every one); null (Why set) when there is no
    // display.
    std::function<std::unique_ptr<DeskWindow>(const std::string& Title, int32_t Scale, WindowPlace Place,
                                              int32_t Controller, std::string& Why)>
        OpenWindow;
    // Opens the sound card at 44,100 Hz stereo, pulling kSpeakerDeviceFrames
    // at a time; null (Why set) when there is none.
    std::function<std::unique_ptr<DeskAudio>(std::string& Why)> OpenAudio;
};

// Which frames go to PNG files.
struct FrameSelection
{
    enum class Kind
    {
        Last, // only the last one shown, as last.png
        All,
        Every, // every Step-th
        List,  // the ranges
    };
    Kind Which = Kind::Last;
    uint64_t Step = 1;
    std::vector<std::pair<uint64_t, uint64_t>> Ranges; // inclusive

    bool Selects(uint64_t Frame) const;
};
// Parses "last", "all", "every:N" (N > 0) or a comma list of numbers and
// ranges "A-B" (A <= B); false on anything else.
bool ParseFrameSelection(const std::string& Text, FrameSelection& Selection);

struct DeskOptions
{
    enum class Choice
    {
        Auto, // the window or sound card where one opens
        On,
        Off,
    };
    Choice Window = Choice::Auto;
    Choice Audio = Choice::Auto;
    std::string PngFolder;
    FrameSelection PngFrames;
    std::string WavPath;
    std::string Title = "Halvorn";
    int32_t Scale = 2;
    WindowPlace Place = WindowPlace::Centre;
    int32_t Controller = 0;
    // Carried across a relaunch (set by PrepareDeskForExec).
    std::string HeldFramePath;
    uint64_t FirstFrame = 0;
    bool WavAppend = false;
};
// The options of the environment; false (Error set) for a value that makes
// no sense (the options then hold the defaults for it).
bool DeskOptionsFromEnvironment(DeskOptions& Options, std::string& Error);

// The PNG side of the screen: frame Frame (a vertical blank) was shown.
// Writes it when the selection keeps it; "last" keeps it in memory and
// writes last.png at most every kLastFrameWriteInterval frames and at Finish.
class FrameFiles
{
public:
    static constexpr uint64_t kLastFrameWriteInterval = 30;
    FrameFiles(std::string Folder, FrameSelection Selection);
    void Shown(uint64_t Frame, const RgbaImage& Image);
    void Finish();
    // The file frame Frame goes to.
    std::string PathOf(uint64_t Frame) const;

private:
    std::string Folder;
    FrameSelection Selection;
    RgbaImage Last;
    bool LastWritten = true;
    uint64_t LastWriteFrame = 0;
    bool Failed = false;
};

// Starts the desk: the sound sink (paced by the card or the host clock),
// the display thread (window and PNG frames) and the live pad. Prints one
// line on standard error when a window or a sound card was wanted but is
// missing. SIGTERM and SIGINT quit the program as closing its window does
// (through the exit callback, or at once without one); a second one, or a
// quit that takes longer than 1.5 s, ends it at once (EndDeskNow). Every end
// of the program (EndProgram, EndProgramNow) stops it first (StopDesk).
void StartDesk(const DeskOptions& Options, const DeskBackend& Backend);
// Stops the display thread and the sound card, writes the last PNG frame and
// closes the WAV file. Safe to call twice.
void StopDesk();
// Ends the program at once with Status (EndProgramNow): the desk stopped,
// its last PNG frame and WAV file complete and every other step of the
// program's end done (the state log's closing line), running no exit
// handlers or destructors. For a display thread that cannot go on (its
// display's connection is gone) or a program that did not quit in time.
[[noreturn]] void EndDeskNow(int Status);
// Before a relaunch: the held frame (hold mode), the frame count and the WAV
// file pass to the next program through the environment.
void PrepareDeskForExec();
// After an exec that failed: the held frame's file is removed again (the
// program goes on, or ends with its own words).
void UndoDeskExec();
// Shows Text in a message box over the window, titled as the window, and
// returns once it is dismissed; at once when no window is open (headless).
// For what ends the program in its own words: the window would otherwise
// just close.
void ShowDeskMessage(const std::string& Text);
// One vertical blank of the desk's screen (the display thread's step; tests
// call it themselves): shows the displayed frame in Window (when not null)
// when it changed or the window lost it, and hands it to Files (when not
// null); false when the window was closed.
bool PresentVerticalBlank(uint64_t Frame, DeskWindow* Window, FrameFiles* Files);
} // namespace host
