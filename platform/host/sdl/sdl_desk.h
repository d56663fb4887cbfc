// The desk over SDL2: the window that shows the console's screen, the sound
// card the speakers play on, and the keyboard and game controllers that make
// the pad. The only part of the project that includes SDL.
//
// The keyboard (scan codes, so the keys' places hold on any layout):
//   stick     arrows, or W A S D
//   d-pad     I J K L (up, left, down, right)
//   cross     Enter, Space or X        circle    Backspace or C
//   square    Z                        triangle  V
//   L         Q                        R         E
//   start     Escape or P              select    Tab
//   F11 or Alt+Enter: full screen on and off.
// While a page takes typed text (the name entry), the letters, digits and
// Space type, Backspace deletes, and Escape goes back (circle); the arrows,
// Enter and Tab stay the pad's.
// Game controllers (plugged in before or during the run): A cross, B circle,
// X square, Y triangle, the shoulders (or triggers) L and R, Start, Back
// select, the d-pad, the left stick the analog stick.
#pragma once

#include "platform/host/desk/host_desk.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host::sdl
{
// A backend whose OpenWindow and OpenAudio open SDL's window and sound card.
DeskBackend Backend();

struct WindowOptions
{
    std::string Title = "Halvorn";
    int32_t Scale = 2;
    WindowPlace Place = WindowPlace::Centre;
    // The game controller it reads, numbered from 1 as SDL finds them (0:
    // every controller); a numbered one is read also without keyboard focus.
    int32_t Controller = 0;
    // Where the window opens, when set (else by Place).
    bool Placed = false;
    int32_t X = 0;
    int32_t Y = 0;
};
// A window on the display of DISPLAY (or Wayland's); null (Why set) when SDL
// finds no display.
std::unique_ptr<DeskWindow> OpenWindow(const WindowOptions& Options, std::string& Why);
// The sound card SDL chooses (SDL_AUDIODRIVER may name one: "disk" writes the
// stream to SDL_DISKAUDIOFILE); null (Why set) when none opens.
std::unique_ptr<DeskAudio> OpenAudio(std::string& Why);

// The pad the keyboard and the controllers hold: buttons OR'd, each stick
// byte the one farthest from the centre.
struct PadReading
{
    uint32_t Buttons = 0;
    uint8_t Lx = 128;
    uint8_t Ly = 128;
};
} // namespace host::sdl
