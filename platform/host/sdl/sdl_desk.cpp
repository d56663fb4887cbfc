#include "platform/host/sdl/sdl_desk.h"

#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_display.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace host::sdl
{
namespace
{
// SDL's functions, looked up in SDL's library (LoadSdl) when the first window
// or sound card opens: a program that opens neither (headless: tests, CI)
// never loads SDL and the many libraries it pulls in, which cost a headless
// start more than a tenth of its time. Each pointer bears the name of the
// function it calls, so the code below reads as plain SDL.
#define HALVORN_SDL_FUNCTIONS(X)                                                                             \
    X(SDL_CloseAudioDevice)                                                                                  \
    X(SDL_CreateRenderer)                                                                                    \
    X(SDL_CreateTexture)                                                                                     \
    X(SDL_CreateWindow)                                                                                      \
    X(SDL_DestroyRenderer)                                                                                   \
    X(SDL_DestroyTexture)                                                                                    \
    X(SDL_DestroyWindow)                                                                                     \
    X(SDL_GameControllerClose)                                                                               \
    X(SDL_GameControllerGetJoystick)                                                                         \
    X(SDL_GameControllerOpen)                                                                                \
    X(SDL_GetDisplayUsableBounds)                                                                            \
    X(SDL_GetCurrentVideoDriver)                                                                             \
    X(SDL_GetError)                                                                                          \
    X(SDL_GetRendererOutputSize)                                                                             \
    X(SDL_GetWindowFlags)                                                                                    \
    X(SDL_GetWindowWMInfo)                                                                                   \
    X(SDL_InitSubSystem)                                                                                     \
    X(SDL_JoystickInstanceID)                                                                                \
    X(SDL_OpenAudioDevice)                                                                                   \
    X(SDL_PauseAudioDevice)                                                                                  \
    X(SDL_PollEvent)                                                                                         \
    X(SDL_Quit)                                                                                              \
    X(SDL_QuitSubSystem)                                                                                     \
    X(SDL_RenderClear)                                                                                       \
    X(SDL_RenderCopy)                                                                                        \
    X(SDL_RenderPresent)                                                                                     \
    X(SDL_SetHint)                                                                                           \
    X(SDL_SetRenderDrawColor)                                                                                \
    X(SDL_SetTextureScaleMode)                                                                               \
    X(SDL_SetWindowFullscreen)                                                                               \
    X(SDL_SetWindowMinimumSize)                                                                              \
    X(SDL_ShowSimpleMessageBox)                                                                              \
    X(SDL_UpdateTexture)                                                                                     \
    X(SDL_WasInit)
#define HALVORN_SDL_POINTER(Name) decltype(&::Name) Name = nullptr;
HALVORN_SDL_FUNCTIONS(HALVORN_SDL_POINTER)
#undef HALVORN_SDL_POINTER

// Loads SDL's library and its functions, once; false (Why set) when it
// cannot, and then again at every call.
bool LoadSdl(std::string& Why)
{
    static std::mutex Lock;
    static bool Loaded = false;
    std::lock_guard<std::mutex> Held(Lock);
    if (Loaded) return true;
    void* Library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!Library)
    {
        const char* Error = dlerror();
        Why = std::string("SDL2 cannot be loaded: ") + (Error ? Error : "libSDL2-2.0.so.0");
        return false;
    }
    bool All = true;
#define HALVORN_SDL_LOOKUP(Name)                                                                             \
    Name = reinterpret_cast<decltype(Name)>(dlsym(Library, #Name));                                          \
    if (!Name && All)                                                                                        \
    {                                                                                                        \
        Why = "SDL2's library has no " #Name;                                                                \
        All = false;                                                                                         \
    }
    HALVORN_SDL_FUNCTIONS(HALVORN_SDL_LOOKUP)
#undef HALVORN_SDL_LOOKUP
    Loaded = All;
    return Loaded;
}

// The X display's failures. Xlib's own handlers end the program with exit()
// from the thread that met the failure (the display thread), while the
// game's thread goes on and meets the statics exit() destroys. Where SDL
// draws through Xlib the window takes these handlers instead: a request the
// server refused because the window is gone (another client destroyed it)
// closes the window as its close button does, other refused requests are
// noted once and passed over, and a lost connection (the server ended, or
// the client was killed) ends the program at once with status 1, its files
// complete. Xlib's error record as its public header lays it out:
struct XErrorRecord
{
    int Type;
    void* Display;
    unsigned long ResourceId;
    unsigned long Serial;
    unsigned char ErrorCode;
    unsigned char RequestCode;
    unsigned char MinorCode;
};
constexpr unsigned char kXBadWindow = 3;
constexpr unsigned char kXBadDrawable = 9;
using XErrorFunction = int (*)(void*, XErrorRecord*);
using XConnectionFunction = int (*)(void*);
std::atomic<bool> GWindowGone{false};

int OnXError(void*, XErrorRecord* Error)
{
    static std::atomic<bool> Noted{false};
    if (Error->ErrorCode == kXBadWindow || Error->ErrorCode == kXBadDrawable)
        GWindowGone = true;
    else if (!Noted.exchange(true))
        std::fprintf(stderr, "screen: the display refused a request (error %d, request %d); going on\n",
                     int(Error->ErrorCode), int(Error->RequestCode));
    return 0;
}

int OnXConnectionLost(void*)
{
    std::fprintf(stderr, "screen: the connection to the display was lost; the program ends\n");
    EndDeskNow(1);
}

// The function Name of Xlib, or null. SDL loaded Xlib for its video, and
// keeps it while the video runs: it is looked up, not loaded again.
template <typename Function> Function XlibFunction(const char* Name)
{
    void* Xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!Xlib) return nullptr;
    const Function Found = reinterpret_cast<Function>(dlsym(Xlib, Name));
    dlclose(Xlib);
    return Found;
}

void TakeXFailures()
{
    const char* Driver = SDL_GetCurrentVideoDriver();
    if (!Driver || std::strcmp(Driver, "x11") != 0) return;
    using SetError = XErrorFunction (*)(XErrorFunction);
    using SetConnection = XConnectionFunction (*)(XConnectionFunction);
    if (auto Set = XlibFunction<SetError>("XSetErrorHandler")) Set(&OnXError);
    if (auto Set = XlibFunction<SetConnection>("XSetIOErrorHandler")) Set(&OnXConnectionLost);
}

// The X display that Window draws through, or null (another video driver).
void* XDisplayOf(SDL_Window* Window)
{
    SDL_SysWMinfo Info;
    SDL_VERSION(&Info.version);
    if (!SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_X11) return nullptr;
    return Info.info.x11.display;
}

// The descriptor of the X display's connection, or -1 (none).
int XEventDescriptor(void* Display)
{
    if (!Display) return -1;
    using ConnectionNumber = int (*)(void*);
    auto Number = XlibFunction<ConnectionNumber>("XConnectionNumber");
    return Number ? Number(Display) : -1;
}

// Waits for the X display's answers to every request made so far, so that a
// refusal among them reaches OnXError: a window another client destroyed
// (closing it) refuses its own destruction, and SDL puts Xlib's default
// handler back as its video ends, which would end the program on it.
void SyncX(void* Display)
{
    if (!Display) return;
    using Sync = int (*)(void*, int);
    if (auto Call = XlibFunction<Sync>("XSync")) Call(Display, 0);
}

// Ends a subsystem the window or the sound card started; with the last one
// SDL itself ends, giving back what it holds (the display's connection, the
// session bus), so a program's normal end leaves nothing behind.
void QuitSubSystem(Uint32 Flags)
{
    SDL_QuitSubSystem(Flags);
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

// Keeps every library loaded so far (the drivers SDL loaded for a window or
// a sound card: OpenGL's, the session bus's) until the program ends. SDL
// unloads them as it ends, and memory they keep for the process's lifetime
// would then be referenced from nowhere: a leak to the sanitizers.
void KeepLoadedLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info* Info, size_t, void*)
        {
            // The program itself has no name here; the others stay loaded.
            if (Info->dlpi_name && *Info->dlpi_name)
                dlopen(Info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

struct KeyButton
{
    SDL_Scancode Key;
    uint32_t Button;
};
// The keyboard's buttons (see sdl_desk.h).
constexpr KeyButton kKeyButtons[] = {
    {SDL_SCANCODE_RETURN, PSP_CTRL_CROSS},     {SDL_SCANCODE_SPACE, PSP_CTRL_CROSS},
    {SDL_SCANCODE_X, PSP_CTRL_CROSS},          {SDL_SCANCODE_KP_ENTER, PSP_CTRL_CROSS},
    {SDL_SCANCODE_BACKSPACE, PSP_CTRL_CIRCLE}, {SDL_SCANCODE_C, PSP_CTRL_CIRCLE},
    {SDL_SCANCODE_Z, PSP_CTRL_SQUARE},         {SDL_SCANCODE_V, PSP_CTRL_TRIANGLE},
    {SDL_SCANCODE_Q, PSP_CTRL_LTRIGGER},       {SDL_SCANCODE_E, PSP_CTRL_RTRIGGER},
    {SDL_SCANCODE_ESCAPE, PSP_CTRL_START},     {SDL_SCANCODE_P, PSP_CTRL_START},
    {SDL_SCANCODE_TAB, PSP_CTRL_SELECT},       {SDL_SCANCODE_I, PSP_CTRL_UP},
    {SDL_SCANCODE_J, PSP_CTRL_LEFT},           {SDL_SCANCODE_K, PSP_CTRL_DOWN},
    {SDL_SCANCODE_L, PSP_CTRL_RIGHT},
};
// The stick keys: arrows or WASD, each pushing one way to the end.
struct KeyStick
{
    SDL_Scancode Key;
    int Dx, Dy;
};
constexpr KeyStick kKeyStick[] = {
    {SDL_SCANCODE_UP, 0, -1},   {SDL_SCANCODE_DOWN, 0, 1}, {SDL_SCANCODE_LEFT, -1, 0},
    {SDL_SCANCODE_RIGHT, 1, 0}, {SDL_SCANCODE_W, 0, -1},   {SDL_SCANCODE_S, 0, 1},
    {SDL_SCANCODE_A, -1, 0},    {SDL_SCANCODE_D, 1, 0},
};

// While the program wants typed text: the character a key types (letters as
// the keyboard's layout names them, upper case with Shift or Caps Lock),
// kTypedBackspace for Backspace, or 0 for a key that does not type.
char16_t TypedCharacter(const SDL_Keysym& Key)
{
    const SDL_Scancode Code = Key.scancode;
    if (Code == SDL_SCANCODE_BACKSPACE) return host::kTypedBackspace;
    if (Code == SDL_SCANCODE_SPACE) return u' ';
    if (Code >= SDL_SCANCODE_1 && Code <= SDL_SCANCODE_0)
        return Code == SDL_SCANCODE_0 ? u'0' : char16_t(u'1' + (Code - SDL_SCANCODE_1));
    if (Code >= SDL_SCANCODE_KP_1 && Code <= SDL_SCANCODE_KP_0)
        return Code == SDL_SCANCODE_KP_0 ? u'0' : char16_t(u'1' + (Code - SDL_SCANCODE_KP_1));
    if (Code < SDL_SCANCODE_A || Code > SDL_SCANCODE_Z) return 0;
    // The layout's letter where it has one on this key, else the key's place.
    char16_t Letter = Key.sym >= SDLK_a && Key.sym <= SDLK_z ? char16_t(u'a' + (Key.sym - SDLK_a))
                                                             : char16_t(u'a' + (Code - SDL_SCANCODE_A));
    const bool Upper = ((Key.mod & KMOD_SHIFT) != 0) != ((Key.mod & KMOD_CAPS) != 0);
    if (Upper) Letter = char16_t(Letter - u'a' + u'A');
    return Letter;
}

struct PadButton
{
    SDL_GameControllerButton Button;
    uint32_t Pad;
};
constexpr PadButton kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, PSP_CTRL_CROSS},
    {SDL_CONTROLLER_BUTTON_B, PSP_CTRL_CIRCLE},
    {SDL_CONTROLLER_BUTTON_X, PSP_CTRL_SQUARE},
    {SDL_CONTROLLER_BUTTON_Y, PSP_CTRL_TRIANGLE},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PSP_CTRL_LTRIGGER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PSP_CTRL_RTRIGGER},
    {SDL_CONTROLLER_BUTTON_START, PSP_CTRL_START},
    {SDL_CONTROLLER_BUTTON_BACK, PSP_CTRL_SELECT},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PSP_CTRL_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PSP_CTRL_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PSP_CTRL_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PSP_CTRL_RIGHT},
};
// A trigger pressed past half way counts as the shoulder button.
constexpr int16_t kTriggerPressed = 16384;

// One controller's state, kept by its instance id.
struct Controller
{
    SDL_GameController* Handle = nullptr; // null for one only heard of by its events
    uint32_t Buttons = 0;
    uint8_t Lx = 128, Ly = 128;
    bool LeftTrigger = false, RightTrigger = false;
};

uint8_t StickByte(int16_t Axis)
{
    return uint8_t((int32_t(Axis) + 32768) >> 8);
}

// The byte farther from the centre.
uint8_t Farther(uint8_t A, uint8_t B)
{
    return std::abs(int(B) - 128) > std::abs(int(A) - 128) ? B : A;
}

class Window final : public DeskWindow
{
public:
    ~Window() override
    {
        for (auto& Entry : Controllers)
            if (Entry.second.Handle) SDL_GameControllerClose(Entry.second.Handle);
        if (Texture) SDL_DestroyTexture(Texture);
        if (Renderer) SDL_DestroyRenderer(Renderer);
        if (Handle) SDL_DestroyWindow(Handle);
        SyncX(XDisplay);
        if (Initialised) QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    }

    bool Open(const WindowOptions& Options, std::string& Why)
    {
        if (!LoadSdl(Why)) return false;
        // A window that reads its own controller reads it also while the
        // other player's window has the keyboard.
        ControllerNumber = Options.Controller;
        if (ControllerNumber > 0) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
        {
            Why = SDL_GetError();
            return false;
        }
        Initialised = true;
        TakeXFailures();
        int32_t Scale = Options.Scale < 1 ? 1 : Options.Scale;
        int X = Options.Placed ? Options.X : int(SDL_WINDOWPOS_CENTERED);
        int Y = Options.Placed ? Options.Y : int(SDL_WINDOWPOS_CENTERED);
        // No larger than the display's usable area (or its half).
        SDL_Rect Usable;
        if (SDL_GetDisplayUsableBounds(0, &Usable) == 0)
        {
            const bool Half = Options.Place != WindowPlace::Centre;
            const int Width = Half ? Usable.w / 2 : Usable.w;
            while (Scale > 1 && (kDisplayWidth * Scale > Width || kDisplayHeight * Scale > Usable.h))
                --Scale;
            if (Half && !Options.Placed)
            {
                const int Left = Usable.x + (Options.Place == WindowPlace::Right ? Width : 0);
                X = Left + (Width - kDisplayWidth * Scale) / 2;
                Y = Usable.y + (Usable.h - kDisplayHeight * Scale) / 2;
            }
        }
        Handle = SDL_CreateWindow(Options.Title.c_str(), X, Y, kDisplayWidth * Scale, kDisplayHeight * Scale,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!Handle)
        {
            Why = SDL_GetError();
            return false;
        }
        SDL_SetWindowMinimumSize(Handle, kDisplayWidth, kDisplayHeight);
        Renderer = SDL_CreateRenderer(Handle, -1, 0);
        if (!Renderer) Renderer = SDL_CreateRenderer(Handle, -1, SDL_RENDERER_SOFTWARE);
        if (!Renderer)
        {
            Why = SDL_GetError();
            return false;
        }
        Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                    kDisplayWidth, kDisplayHeight);
        if (!Texture)
        {
            Why = SDL_GetError();
            return false;
        }
        // Nearest texels: a whole scale keeps every pixel square and sharp.
        SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest);
        XDisplay = XDisplayOf(Handle);
        Events = XEventDescriptor(XDisplay);
        return true;
    }

    bool NeedsRepaint() override { return std::exchange(Repaint, false); }
    int EventDescriptor() override { return Events; }

    void ShowMessage(const std::string& Title, const std::string& Text) override
    {
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Title.c_str(), Text.c_str(), Handle) != 0)
            std::fprintf(stderr, "screen: no message box (%s)\n", SDL_GetError());
    }

    void Show(const RgbaImage& Frame) override
    {
        if (Frame.Width != kDisplayWidth || Frame.Height != kDisplayHeight) return;
        SDL_UpdateTexture(Texture, nullptr, Frame.Pixels.data(), kDisplayWidth * 4);
        int Width = 0, Height = 0;
        SDL_GetRendererOutputSize(Renderer, &Width, &Height);
        // The largest whole scale that fits, centred on black.
        int Scale = std::min(Width / kDisplayWidth, Height / kDisplayHeight);
        SDL_Rect To;
        if (Scale >= 1)
            To = {(Width - kDisplayWidth * Scale) / 2, (Height - kDisplayHeight * Scale) / 2,
                  kDisplayWidth * Scale, kDisplayHeight * Scale};
        else
        {
            // Smaller than the screen itself (a window manager ignored the
            // minimum): shrink, keeping the aspect.
            const double Fit = std::min(double(Width) / kDisplayWidth, double(Height) / kDisplayHeight);
            const int W = int(kDisplayWidth * Fit), H = int(kDisplayHeight * Fit);
            To = {(Width - W) / 2, (Height - H) / 2, W, H};
        }
        SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
        SDL_RenderClear(Renderer);
        SDL_RenderCopy(Renderer, Texture, nullptr, &To);
        SDL_RenderPresent(Renderer);
    }

    bool Pump() override
    {
        SDL_Event Event;
        bool PadChanged = false;
        while (SDL_PollEvent(&Event))
        {
            // Each change reaches the pad by itself: a press and its release
            // in one pump still count as a press.
            if (PadChanged)
            {
                const PadReading Pad = Reading();
                SetLivePad(Pad.Buttons, Pad.Lx, Pad.Ly);
                PadChanged = false;
            }
            switch (Event.type)
            {
            case SDL_QUIT:
                Closed = true;
                break;
            case SDL_WINDOWEVENT:
                if (Event.window.event == SDL_WINDOWEVENT_CLOSE) Closed = true;
                // The window's picture was lost or no longer fits.
                if (Event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    Event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    Event.window.event == SDL_WINDOWEVENT_RESTORED)
                    Repaint = true;
                // Keys let go while the window had no focus would stay held.
                if (Event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                {
                    Keys.clear();
                    PadChanged = true;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
            {
                const bool Down = Event.type == SDL_KEYDOWN;
                const SDL_Scancode Key = Event.key.keysym.scancode;
                if (Down && !Event.key.repeat &&
                    (Key == SDL_SCANCODE_F11 ||
                     (Key == SDL_SCANCODE_RETURN && (Event.key.keysym.mod & KMOD_ALT) != 0)))
                {
                    ToggleFullScreen();
                    break;
                }
                if (!Down)
                {
                    Keys.erase(Key);
                    PadChanged = true;
                    break;
                }
                // A typing key types (held, it types again as the keyboard
                // repeats) and holds no button.
                if (host::TypingWanted())
                    if (const char16_t Typed = TypedCharacter(Event.key.keysym))
                    {
                        host::TypeCharacter(Typed);
                        break;
                    }
                Keys[Key] = true;
                PadChanged = true;
                break;
            }
            case SDL_CONTROLLERDEVICEADDED:
                // A window given a controller's number opens only that one
                // (SDL numbers the controllers from 0 as they arrive).
                if (ControllerNumber > 0 && Event.cdevice.which != ControllerNumber - 1) break;
                if (SDL_GameController* Opened = SDL_GameControllerOpen(Event.cdevice.which))
                {
                    const SDL_JoystickID Id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(Opened));
                    Controller& Entry = Controllers[Id];
                    if (Entry.Handle && Entry.Handle != Opened) SDL_GameControllerClose(Entry.Handle);
                    Entry.Handle = Opened;
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
            {
                auto Found = Controllers.find(Event.cdevice.which);
                if (Found != Controllers.end())
                {
                    if (Found->second.Handle) SDL_GameControllerClose(Found->second.Handle);
                    Controllers.erase(Found);
                    PadChanged = true;
                }
                break;
            }
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                if (!Reads(Event.cbutton.which)) break;
                for (const PadButton& Map : kPadButtons)
                    if (Map.Button == Event.cbutton.button)
                    {
                        uint32_t& Buttons = Controllers[Event.cbutton.which].Buttons;
                        Buttons =
                            Event.type == SDL_CONTROLLERBUTTONDOWN ? Buttons | Map.Pad : Buttons & ~Map.Pad;
                        PadChanged = true;
                    }
                break;
            case SDL_CONTROLLERAXISMOTION:
            {
                if (!Reads(Event.caxis.which)) break;
                Controller& Entry = Controllers[Event.caxis.which];
                switch (Event.caxis.axis)
                {
                case SDL_CONTROLLER_AXIS_LEFTX:
                    Entry.Lx = StickByte(Event.caxis.value);
                    break;
                case SDL_CONTROLLER_AXIS_LEFTY:
                    Entry.Ly = StickByte(Event.caxis.value);
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    Entry.LeftTrigger = Event.caxis.value >= kTriggerPressed;
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    Entry.RightTrigger = Event.caxis.value >= kTriggerPressed;
                    break;
                default:
                    break;
                }
                PadChanged = true;
                break;
            }
            default:
                break;
            }
        }
        if (PadChanged)
        {
            const PadReading Pad = Reading();
            SetLivePad(Pad.Buttons, Pad.Lx, Pad.Ly);
        }
        if (GWindowGone.load()) Closed = true;
        return !Closed;
    }

    PadReading Reading() const
    {
        PadReading Pad;
        int Dx = 0, Dy = 0;
        // While typing, Escape goes back (circle) as it leaves a text field.
        const bool Typing = host::TypingWanted();
        for (const auto& Held : Keys)
        {
            if (Typing && Held.first == SDL_SCANCODE_ESCAPE)
            {
                Pad.Buttons |= PSP_CTRL_CIRCLE;
                continue;
            }
            for (const KeyButton& Map : kKeyButtons)
                if (Map.Key == Held.first) Pad.Buttons |= Map.Button;
            for (const KeyStick& Map : kKeyStick)
                if (Map.Key == Held.first)
                {
                    Dx += Map.Dx;
                    Dy += Map.Dy;
                }
        }
        // Arrows and WASD together push no further than one of them.
        Dx = Dx < 0 ? -1 : Dx > 0 ? 1 : 0;
        Dy = Dy < 0 ? -1 : Dy > 0 ? 1 : 0;
        Pad.Lx = uint8_t(Dx < 0 ? 0 : Dx > 0 ? 255 : 128);
        Pad.Ly = uint8_t(Dy < 0 ? 0 : Dy > 0 ? 255 : 128);
        for (const auto& Entry : Controllers)
        {
            const Controller& C = Entry.second;
            Pad.Buttons |= C.Buttons | (C.LeftTrigger ? PSP_CTRL_LTRIGGER : 0u) |
                           (C.RightTrigger ? PSP_CTRL_RTRIGGER : 0u);
            Pad.Lx = Farther(Pad.Lx, C.Lx);
            Pad.Ly = Farther(Pad.Ly, C.Ly);
        }
        return Pad;
    }

private:
    void ToggleFullScreen()
    {
        const bool Full = (SDL_GetWindowFlags(Handle) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(Handle, Full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        Repaint = true;
    }

    // Whether the controller of instance Id feeds this window's pad: any
    // controller, or with a number given only the one it opened.
    bool Reads(SDL_JoystickID Id) const
    {
        if (ControllerNumber == 0) return true;
        const auto Found = Controllers.find(Id);
        return Found != Controllers.end() && Found->second.Handle;
    }

    bool Initialised = false;
    SDL_Window* Handle = nullptr;
    SDL_Renderer* Renderer = nullptr;
    SDL_Texture* Texture = nullptr;
    bool Closed = false;
    bool Repaint = false;
    // The X display the window draws through (null under another video driver).
    void* XDisplay = nullptr;
    int Events = -1;
    int32_t ControllerNumber = 0;
    std::map<SDL_Scancode, bool> Keys;
    std::map<SDL_JoystickID, Controller> Controllers;
};

class Audio final : public DeskAudio
{
public:
    ~Audio() override
    {
        if (Device) SDL_CloseAudioDevice(Device);
        if (Initialised) QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(std::string& Why)
    {
        if (!LoadSdl(Why)) return false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        {
            Why = SDL_GetError();
            return false;
        }
        Initialised = true;
        SDL_AudioSpec Want{};
        Want.freq = int(kAudioRate);
        Want.format = AUDIO_S16SYS;
        Want.channels = 2;
        Want.samples = uint16_t(kSpeakerDeviceFrames);
        Want.callback = &Pull;
        SDL_AudioSpec Have{};
        // No changes allowed: SDL converts to what the card takes.
        Device = SDL_OpenAudioDevice(nullptr, 0, &Want, &Have, 0);
        if (!Device)
        {
            Why = SDL_GetError();
            return false;
        }
        SDL_PauseAudioDevice(Device, 0);
        return true;
    }

private:
    static void SDLCALL Pull(void*, Uint8* Stream, int Bytes)
    {
        AudioPullFrames(reinterpret_cast<int16_t*>(Stream), uint32_t(Bytes / 4));
    }

    bool Initialised = false;
    SDL_AudioDeviceID Device = 0;
};
} // namespace

std::unique_ptr<DeskWindow> OpenWindow(const WindowOptions& Options, std::string& Why)
{
    SystemAllocationScope System;
    auto Made = std::make_unique<Window>();
    if (!Made->Open(Options, Why)) return nullptr;
    KeepLoadedLibraries();
    // Controllers plugged in before the run announce themselves as added.
    return Made;
}

std::unique_ptr<DeskAudio> OpenAudio(std::string& Why)
{
    SystemAllocationScope System;
    auto Made = std::make_unique<Audio>();
    if (!Made->Open(Why)) return nullptr;
    KeepLoadedLibraries();
    return Made;
}

DeskBackend Backend()
{
    DeskBackend Made;
    Made.OpenWindow =
        [](const std::string& Title, int32_t Scale, WindowPlace Place, int32_t Controller, std::string& Why)
    {
        WindowOptions Options;
        Options.Title = Title;
        Options.Scale = Scale;
        Options.Place = Place;
        Options.Controller = Controller;
        return OpenWindow(Options, Why);
    };
    Made.OpenAudio = [](std::string& Why) { return OpenAudio(Why); };
    return Made;
}
} // namespace host::sdl
