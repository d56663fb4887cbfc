// The desk over SDL on a real (virtual) display and sound driver: the window
// on an Xvfb server this test starts, captured with xwd; the sound card as
// SDL's file-writing driver; keyboard and controller events through SDL's
// own queue.
#include "platform/host/display/frame_image.h"
#include "platform/host/desk/host_desk.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/sdl/sdl_desk.h"
#include "platform/host/sdl/tests/xvfb_server.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// The root window of Display as RGBA, through xwd (a ZPixmap of 24 or 32 bits a pixel).
bool CaptureDisplay(const std::string& Display, host::RgbaImage& Image, std::string& Why)
{
    const std::string Command = "xwd -root -silent -display " + Display;
    FILE* Pipe = popen(Command.c_str(), "r");
    if (!Pipe)
    {
        Why = "xwd cannot run";
        return false;
    }
    std::vector<uint8_t> Bytes;
    uint8_t Chunk[65536];
    size_t Read;
    while ((Read = std::fread(Chunk, 1, sizeof(Chunk), Pipe)) > 0)
        Bytes.insert(Bytes.end(), Chunk, Chunk + Read);
    if (pclose(Pipe) != 0 || Bytes.size() < 100)
    {
        Why = "xwd failed (x11-apps is installed by scripts/setup)";
        return false;
    }
    auto Field = [&](int Index)
    {
        const uint8_t* P = &Bytes[size_t(Index) * 4];
        return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3];
    };
    const uint32_t HeaderSize = Field(0), Width = Field(4), Height = Field(5), ByteOrder = Field(7),
                   BitsPerPixel = Field(11), BytesPerLine = Field(12), RedMask = Field(14),
                   GreenMask = Field(15), BlueMask = Field(16), Colours = Field(19);
    const size_t Start = HeaderSize + size_t(Colours) * 12;
    const uint32_t PixelBytes = BitsPerPixel / 8;
    if ((BitsPerPixel != 24 && BitsPerPixel != 32) || Start + size_t(BytesPerLine) * Height > Bytes.size())
    {
        Why = "an xwd image of " + std::to_string(BitsPerPixel) + " bits a pixel";
        return false;
    }
    auto Channel = [](uint32_t Pixel, uint32_t Mask)
    {
        if (!Mask) return uint8_t(0);
        int Shift = 0;
        while (!((Mask >> Shift) & 1))
            ++Shift;
        return uint8_t((Pixel & Mask) >> Shift);
    };
    Image.Width = int32_t(Width);
    Image.Height = int32_t(Height);
    Image.Pixels.resize(size_t(Width) * Height * 4);
    for (uint32_t Y = 0; Y < Height; ++Y)
        for (uint32_t X = 0; X < Width; ++X)
        {
            const uint8_t* P = &Bytes[Start + size_t(Y) * BytesPerLine + size_t(X) * PixelBytes];
            uint32_t Pixel = 0;
            for (uint32_t i = 0; i < PixelBytes; ++i)
                Pixel |= uint32_t(P[ByteOrder == 0 ? i : PixelBytes - 1 - i]) << (8 * i);
            uint8_t* Out = &Image.Pixels[(size_t(Y) * Width + X) * 4];
            Out[0] = Channel(Pixel, RedMask);
            Out[1] = Channel(Pixel, GreenMask);
            Out[2] = Channel(Pixel, BlueMask);
            Out[3] = 255;
        }
    return true;
}

class SdlDesk : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Server = new host::sdl::XvfbServer;
        if (!Server->Display.empty()) setenv("DISPLAY", Server->Display.c_str(), 1);
        // The software renderer: a present reaches the X server before it returns.
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // Its window surface is the X server's own, so no OpenGL driver is
        // loaded to ask for one (the software driver's allocations outlive it
        // when it is unloaded at exit, which the leak checker reports).
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        // Without a window manager a window may never get the keyboard's
        // focus, and SDL drops a controller's events while no window has it.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(Server->Display.empty())
            << "Xvfb did not start: it is installed by scripts/setup (Debian package xvfb)";
        host::ResetDisplay();
        host::ResetPad();
    }
    void TearDown() override
    {
        host::ResetDisplay();
        host::ResetPad();
    }
    std::unique_ptr<host::DeskWindow> Open(int32_t Scale, int32_t Controller = 0)
    {
        host::sdl::WindowOptions Options;
        Options.Title = "desk test";
        Options.Scale = Scale;
        Options.Controller = Controller;
        Options.Placed = true;
        std::string Why;
        std::unique_ptr<host::DeskWindow> Window = host::sdl::OpenWindow(Options, Why);
        EXPECT_TRUE(Window) << Why;
        return Window;
    }
    static host::sdl::XvfbServer* Server;
};
host::sdl::XvfbServer* SdlDesk::Server = nullptr;

TEST_F(SdlDesk, TheWindowShowsTheFrameBufferAsItsPngAtAWholeScale)
{
    host::ScopedManualClock Clock(0);
    // An 8888 frame buffer with a pattern that shows any shift, flip or channel swap.
    auto* Pixels = reinterpret_cast<uint32_t*>(host::kVideoMemoryBase + 0x100000);
    for (uint32_t Y = 0; Y < 272; ++Y)
        for (uint32_t X = 0; X < 512; ++X)
            Pixels[Y * 512 + X] =
                (X * 255 / 479) | ((Y * 255 / 271) << 8) | (((X / 16 + Y / 16) % 2) * 200u << 16);
    ASSERT_EQ(sceDisplaySetFrameBuf(Pixels, 512, PSP_DISPLAY_PIXEL_FORMAT_8888, PSP_DISPLAY_SETBUF_IMMEDIATE),
              0);
    std::unique_ptr<host::DeskWindow> Window = Open(2);
    ASSERT_TRUE(Window);
    const std::string Folder = ::testing::TempDir() + "halvorn_sdl_frames_" + std::to_string(getpid());
    host::FrameSelection All;
    ASSERT_TRUE(host::ParseFrameSelection("all", All));
    host::FrameFiles Files(Folder, All);
    ASSERT_TRUE(host::PresentVerticalBlank(7, Window.get(), &Files));
    host::RgbaImage Png, Screen;
    ASSERT_TRUE(host::ReadPng(Files.PathOf(7), Png));
    std::string Why;
    ASSERT_TRUE(CaptureDisplay(Server->Display, Screen, Why)) << Why;
    ASSERT_GE(Screen.Width, 960);
    ASSERT_GE(Screen.Height, 544);
    // Each frame pixel is a 2 x 2 square of the window at the screen's corner.
    int Wrong = 0;
    std::string First;
    for (int Y = 0; Y < 544; ++Y)
        for (int X = 0; X < 960; ++X)
        {
            const uint8_t* S = &Screen.Pixels[(size_t(Y) * Screen.Width + X) * 4];
            const uint8_t* F = &Png.Pixels[(size_t(Y / 2) * 480 + X / 2) * 4];
            if (std::memcmp(S, F, 3) != 0 && Wrong++ == 0)
                First = "(" + std::to_string(X) + ", " + std::to_string(Y) + "): screen " +
                        std::to_string(S[0]) + " " + std::to_string(S[1]) + " " + std::to_string(S[2]) +
                        ", frame " + std::to_string(F[0]) + " " + std::to_string(F[1]) + " " +
                        std::to_string(F[2]);
        }
    EXPECT_EQ(Wrong, 0) << "first at " << First;
    Window.reset();
    EXPECT_EQ(std::system(("rm -rf '" + Folder + "'").c_str()), 0);
}

SceCtrlData ReadPad()
{
    SceCtrlData Sample{};
    EXPECT_EQ(sceCtrlReadBufferPositive(&Sample, 1), 1);
    return Sample;
}

void PushKey(SDL_Scancode Key, bool Down, SDL_Keycode Symbol = SDLK_UNKNOWN, uint16_t Modifiers = 0)
{
    SDL_Event Event{};
    Event.type = Down ? SDL_KEYDOWN : SDL_KEYUP;
    Event.key.state = Down ? SDL_PRESSED : SDL_RELEASED;
    Event.key.keysym.scancode = Key;
    Event.key.keysym.sym = Symbol;
    Event.key.keysym.mod = Modifiers;
    ASSERT_EQ(SDL_PushEvent(&Event), 1);
}

// While a page wants typed text the typing keys type and hold no button
// (W is no longer the stick, X no longer cross, Backspace no longer circle),
// Escape goes back, and the arrows and Enter stay the pad's; letters follow
// the layout's symbol and Shift.
TEST_F(SdlDesk, WhileTypingIsWantedTheKeysTypeInsteadOfPressing)
{
    host::ScopedManualClock Clock(0);
    std::unique_ptr<host::DeskWindow> Window = Open(1);
    ASSERT_TRUE(Window);
    sceCtrlSetSamplingMode(PSP_CTRL_MODE_ANALOG);
    host::SetTypingWanted(true);
    struct Case
    {
        SDL_Scancode Key;
        SDL_Keycode Symbol;
        uint16_t Modifiers;
        std::u16string Typed;
        uint32_t Buttons;
        uint8_t Ly;
    };
    const Case Keys[] = {
        {SDL_SCANCODE_W, SDLK_w, 0, u"w", 0, 128},
        {SDL_SCANCODE_X, SDLK_x, KMOD_LSHIFT, u"X", 0, 128},
        {SDL_SCANCODE_Q, SDLK_a, 0, u"a", 0, 128}, // an AZERTY keyboard's A
        {SDL_SCANCODE_C, SDLK_c, KMOD_CAPS, u"C", 0, 128},
        {SDL_SCANCODE_7, SDLK_7, 0, u"7", 0, 128},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, 0, u"0", 0, 128},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0, u" ", 0, 128},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, std::u16string(1, host::kTypedBackspace), 0, 128},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, u"", PSP_CTRL_CROSS, 128},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, u"", PSP_CTRL_CIRCLE, 128},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 0, u"", 0, 255},
    };
    for (const Case& C : Keys)
    {
        PushKey(C.Key, true, C.Symbol, C.Modifiers);
        ASSERT_TRUE(Window->Pump());
        const SceCtrlData Pad = ReadPad();
        EXPECT_EQ(host::TakeTypedText(), C.Typed) << SDL_GetScancodeName(C.Key);
        EXPECT_EQ(Pad.Buttons, C.Buttons) << SDL_GetScancodeName(C.Key);
        EXPECT_EQ(Pad.Ly, C.Ly) << SDL_GetScancodeName(C.Key);
        PushKey(C.Key, false, C.Symbol, C.Modifiers);
        Window->Pump();
        Clock->Advance(60000);
    }
    // Typing no longer wanted: W is the stick again and types nothing.
    host::SetTypingWanted(false);
    PushKey(SDL_SCANCODE_W, true, SDLK_w);
    Window->Pump();
    EXPECT_EQ(ReadPad().Ly, 0);
    EXPECT_EQ(host::TakeTypedText(), u"");
    PushKey(SDL_SCANCODE_W, false, SDLK_w);
    Window->Pump();
    Clock->Advance(60000);
    host::ResetPad();
}

TEST_F(SdlDesk, KeysAndControllersReachThePadReading)
{
    host::ScopedManualClock Clock(0);
    std::unique_ptr<host::DeskWindow> Window = Open(1);
    ASSERT_TRUE(Window);
    sceCtrlSetSamplingMode(PSP_CTRL_MODE_ANALOG);
    struct Case
    {
        SDL_Scancode Key;
        uint32_t Buttons;
        uint8_t Lx, Ly;
    };
    const Case Keys[] = {
        {SDL_SCANCODE_RETURN, PSP_CTRL_CROSS, 128, 128},
        {SDL_SCANCODE_C, PSP_CTRL_CIRCLE, 128, 128},
        {SDL_SCANCODE_Z, PSP_CTRL_SQUARE, 128, 128},
        {SDL_SCANCODE_V, PSP_CTRL_TRIANGLE, 128, 128},
        {SDL_SCANCODE_Q, PSP_CTRL_LTRIGGER, 128, 128},
        {SDL_SCANCODE_E, PSP_CTRL_RTRIGGER, 128, 128},
        {SDL_SCANCODE_ESCAPE, PSP_CTRL_START, 128, 128},
        {SDL_SCANCODE_TAB, PSP_CTRL_SELECT, 128, 128},
        {SDL_SCANCODE_I, PSP_CTRL_UP, 128, 128},
        {SDL_SCANCODE_L, PSP_CTRL_RIGHT, 128, 128},
        {SDL_SCANCODE_LEFT, 0, 0, 128},
        {SDL_SCANCODE_D, 0, 255, 128},
        {SDL_SCANCODE_UP, 0, 128, 0},
        {SDL_SCANCODE_S, 0, 128, 255},
    };
    for (const Case& C : Keys)
    {
        PushKey(C.Key, true);
        ASSERT_TRUE(Window->Pump());
        SceCtrlData Pad = ReadPad();
        EXPECT_EQ(Pad.Buttons, C.Buttons) << SDL_GetScancodeName(C.Key);
        EXPECT_EQ(Pad.Lx, C.Lx) << SDL_GetScancodeName(C.Key);
        EXPECT_EQ(Pad.Ly, C.Ly) << SDL_GetScancodeName(C.Key);
        PushKey(C.Key, false);
        Window->Pump();
        Clock->Advance(60000); // a press shows for 60 ms at least
        EXPECT_EQ(ReadPad().Buttons, 0u);
    }

    // A controller plugged in during the run: SDL's virtual controller.
    const int Index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(Index, 0) << SDL_GetError();
    Window->Pump(); // its arrival opens it
    SDL_Joystick* Stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(Index));
    ASSERT_NE(Stick, nullptr) << "the window opened the controller as it arrived";
    SDL_JoystickSetVirtualButton(Stick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(Stick, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    Window->Pump();
    SceCtrlData Pad = ReadPad();
    EXPECT_EQ(Pad.Buttons, PSP_CTRL_CROSS);
    EXPECT_EQ(Pad.Lx, 0);
    EXPECT_EQ(Pad.Ly, 255);
    // A pushed event of the same kind counts as well; unplugging drops its state.
    SDL_Event Button{};
    Button.type = SDL_CONTROLLERBUTTONDOWN;
    Button.cbutton.which = SDL_JoystickGetDeviceInstanceID(Index);
    Button.cbutton.button = SDL_CONTROLLER_BUTTON_START;
    Button.cbutton.state = SDL_PRESSED;
    SDL_PushEvent(&Button);
    Window->Pump();
    EXPECT_EQ(ReadPad().Buttons, PSP_CTRL_CROSS | PSP_CTRL_START);
    SDL_JoystickDetachVirtual(Index);
    Window->Pump();
    Clock->Advance(60000);
    Pad = ReadPad();
    EXPECT_EQ(Pad.Buttons, 0u);
    EXPECT_EQ(Pad.Lx, 128);

    // A pad script decides alone.
    host::SetPadScript({{0, PSP_CTRL_SQUARE}});
    PushKey(SDL_SCANCODE_RETURN, true);
    Window->Pump();
    EXPECT_EQ(ReadPad().Buttons, PSP_CTRL_SQUARE);
    host::SetPadScript({});
    EXPECT_EQ(ReadPad().Buttons, PSP_CTRL_CROSS);

    // Closing the window.
    SDL_Event Quit{};
    Quit.type = SDL_QUIT;
    SDL_PushEvent(&Quit);
    EXPECT_FALSE(Window->Pump());
}

// Two players on one machine, one controller each: the window given the
// second controller's number reads that one alone, and the first one's
// buttons and stick leave its pad as it was.
TEST_F(SdlDesk, AWindowGivenAControllersNumberReadsThatControllerAlone)
{
    host::ScopedManualClock Clock(0);
    std::unique_ptr<host::DeskWindow> Window = Open(1, 2);
    ASSERT_TRUE(Window);
    const int First = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    const int Second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_EQ(First, 0) << SDL_GetError();
    ASSERT_EQ(Second, 1) << SDL_GetError();
    sceCtrlSetSamplingMode(PSP_CTRL_MODE_ANALOG);
    Window->Pump(); // the controllers' arrivals
    SDL_Joystick* Sticks[2] = {SDL_JoystickOpen(First), SDL_JoystickOpen(Second)};
    ASSERT_TRUE(Sticks[0] && Sticks[1]) << SDL_GetError();
    struct Case
    {
        int Controller;
        uint32_t Buttons;
        uint8_t Lx;
    };
    const Case Cases[] = {{0, 0u, 128}, {1, PSP_CTRL_CROSS, 0}};
    for (const Case& C : Cases)
    {
        SDL_JoystickSetVirtualButton(Sticks[C.Controller], SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
        SDL_JoystickSetVirtualAxis(Sticks[C.Controller], SDL_CONTROLLER_AXIS_LEFTX, -32768);
        Window->Pump();
        const SceCtrlData Pad = ReadPad();
        EXPECT_EQ(Pad.Buttons, C.Buttons) << "controller " << C.Controller + 1;
        EXPECT_EQ(Pad.Lx, C.Lx) << "controller " << C.Controller + 1;
        SDL_JoystickSetVirtualButton(Sticks[C.Controller], SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
        SDL_JoystickSetVirtualAxis(Sticks[C.Controller], SDL_CONTROLLER_AXIS_LEFTX, 0);
        Window->Pump();
        Clock->Advance(60000);
    }
    for (SDL_Joystick* Stick : Sticks)
        SDL_JoystickClose(Stick);
    SDL_JoystickDetachVirtual(Second);
    SDL_JoystickDetachVirtual(First);
    Window->Pump();
    host::ResetPad();
}

std::vector<uint8_t> FileBytes(const std::string& Path)
{
    std::ifstream File(Path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
}

TEST_F(SdlDesk, TheSoundCardPlaysWhatTheWavFileHolds)
{
    const std::string Raw = ::testing::TempDir() + "halvorn_sdl_card_" + std::to_string(getpid()) + ".raw";
    const std::string Wav = ::testing::TempDir() + "halvorn_sdl_card_" + std::to_string(getpid()) + ".wav";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", Raw.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    host::AudioSinkOptions Options;
    Options.Device = true;
    Options.DeviceWaitsForFrames = true;
    Options.WavPath = Wav;
    host::ConfigureAudioSink(Options);
    constexpr int32_t kBlock = 2048;
    constexpr int kBlocks = 8;
    ASSERT_EQ(sceAudioOutput2Reserve(kBlock), 0);
    std::string Why;
    std::unique_ptr<host::DeskAudio> Card = host::sdl::OpenAudio(Why);
    ASSERT_TRUE(Card) << Why;
    std::vector<int16_t> Block(kBlock * 2);
    for (int b = 0; b < kBlocks; ++b)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            Block[i * 2] = int16_t(b * 3000 + i);
            Block[i * 2 + 1] = int16_t(-b * 3000 - i);
        }
        ASSERT_EQ(sceAudioOutput2OutputBlocking(0x8000, Block.data()), kBlock);
    }
    sceAudioOutput2Release();
    host::AudioWaitPlayed(uint64_t(kBlock) * kBlocks);
    Card.reset();
    host::CloseAudioSink();
    host::ConfigureAudioSink({});
    unsetenv("SDL_AUDIODRIVER");

    std::vector<uint8_t> Played = FileBytes(Raw);
    const std::vector<uint8_t> Written = FileBytes(Wav);
    std::remove(Raw.c_str());
    std::remove(Wav.c_str());
    ASSERT_GE(Written.size(), 44u);
    const std::vector<uint8_t> Data(Written.begin() + 44, Written.end());
    ASSERT_GE(Data.size(), size_t(kBlock) * kBlocks * 4);
    // SDL's device writes silence of its own while it is paused, between its
    // opening and its start (much of it on a busy machine): the card's
    // stream is taken from its first sound on, as the WAV file's.
    const auto Sounding = [](const std::vector<uint8_t>& Bytes)
    {
        const auto First = std::find_if(Bytes.begin(), Bytes.end(), [](uint8_t Byte) { return Byte != 0; });
        return First - Bytes.begin();
    };
    const std::ptrdiff_t PausedSilence = Sounding(Played) - Sounding(Data);
    ASSERT_GE(PausedSilence, 0);
    Played.erase(Played.begin(), Played.begin() + PausedSilence);
    // The card got the WAV file's frames; a pull between the channel's
    // release and the card's closing can only add silence after them.
    ASSERT_GE(Played.size(), Data.size());
    EXPECT_TRUE(std::equal(Data.begin(), Data.end(), Played.begin()))
        << "the card got exactly the frames of the WAV file";
    EXPECT_TRUE(std::all_of(Played.begin() + std::ptrdiff_t(Data.size()), Played.end(),
                            [](uint8_t Byte) { return Byte == 0; }))
        << "after them, only silence";
    for (int b = 0; b < kBlocks; ++b)
    {
        int16_t Left, Right;
        std::memcpy(&Left, &Data[(size_t(b) * kBlock + 5) * 4], 2);
        std::memcpy(&Right, &Data[(size_t(b) * kBlock + 5) * 4 + 2], 2);
        EXPECT_EQ(Left, int16_t(b * 3000 + 5));
        EXPECT_EQ(Right, int16_t(-b * 3000 - 5));
    }
}
} // namespace
