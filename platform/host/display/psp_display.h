// The console's display: the registers that say which frame buffer the
// screen shows, and the vertical blank, 60 times a second on the host clock
// (vertical blank n starts at n * 1,000,000 / 60 microseconds). A frame
// buffer set for the next frame is shown from the next vertical blank on.
// With a manual clock, waiting for a vertical blank moves the clock there.
#pragma once

#include "platform/host/display/frame_image.h"
#include "platform/host/kernel/psp_types.h"

#include <string>

constexpr int32_t PSP_DISPLAY_PIXEL_FORMAT_565 = 0;
constexpr int32_t PSP_DISPLAY_PIXEL_FORMAT_5551 = 1;
constexpr int32_t PSP_DISPLAY_PIXEL_FORMAT_4444 = 2;
constexpr int32_t PSP_DISPLAY_PIXEL_FORMAT_8888 = 3;
constexpr int32_t PSP_DISPLAY_SETBUF_IMMEDIATE = 0;
constexpr int32_t PSP_DISPLAY_SETBUF_NEXTFRAME = 1;
constexpr int32_t kDisplayWidth = 480;
constexpr int32_t kDisplayHeight = 272;
constexpr uint32_t kVblankRate = 60;

extern "C"
{
    // Mode 0 (LCD) at 480 x 272 only.
    int32_t sceDisplaySetMode(int32_t Mode, int32_t Width, int32_t Height);
    int32_t sceDisplayGetMode(int32_t* Mode, int32_t* Width, int32_t* Height);
    // TopAddress null turns the display off. Else it must be in video or main
    // memory, BufferWidth a multiple of 64 of at least 512 (the visible 480
    // rounded up), PixelFormat one of the four.
    int32_t sceDisplaySetFrameBuf(const void* TopAddress, int32_t BufferWidth, int32_t PixelFormat,
                                  int32_t Sync);
    // Sync PSP_DISPLAY_SETBUF_IMMEDIATE: what the screen shows now; NEXTFRAME:
    // what it will show after the next vertical blank.
    int32_t sceDisplayGetFrameBuf(void** TopAddress, int32_t* BufferWidth, int32_t* PixelFormat,
                                  int32_t Sync);
    // Vertical blanks since the clock's start.
    uint32_t sceDisplayGetVcount();
    int32_t sceDisplayWaitVblankStart();
    // The same, running the calling thread's notified callbacks first.
    int32_t sceDisplayWaitVblankStartCB();
    // Hold mode 1 keeps the last frame on screen while the executable loader
    // starts another program.
    int32_t sceDisplaySetHoldMode(int32_t Hold);
    // 0 while the system's HOME overlay covers the game, else 1.
    int32_t sceDisplayIsForeground();
}

namespace host
{
// Display registers back to their power-on state: off, nothing pending.
void ResetDisplay();
int32_t DisplayHoldMode();
// Puts the system's HOME overlay up (false) or takes it down (true).
void SetDisplayForeground(bool Foreground);

// What the screen shows now, as opaque RGBA of kDisplayWidth x kDisplayHeight
// (the screen has no alpha): the frame buffer the display shows, a buffer set
// for the next frame taken once its vertical blank has passed; black while
// the display is off; the frame held through a relaunch (LoadHeldFrame) until
// this program sets a frame buffer. The save-data dialog, while it is up, is
// drawn over it.
RgbaImage DisplayedFrame();
// A relaunch in hold mode: writes what the screen shows now to Path (PNG);
// false when the display does not hold or the file cannot be written.
bool SaveHeldFrame(const std::string& Path);
// The relaunched program: the screen shows the frame of Path until the program
// sets a frame buffer; false when Path cannot be read as a frame.
bool LoadHeldFrame(const std::string& Path);
} // namespace host
