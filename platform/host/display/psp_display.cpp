/*
 * Keeps the display state behind the sceDisplay calls and turns the current frame buffer into an
 * RGBA picture. Setting a buffer stores its address and layout, either in GShown at once or in
 * GPending until Latch moves it over; the pixels are read when DisplayedFrame runs. Vertical
 * blanks are a count worked out from the host clock. A held frame loaded from a PNG replaces the
 * buffer until one is set or the display is reset. GDisplayLock guards the shared state, and
 * DisplayedFrame takes the video memory lock before it, so code needing both must keep that order.
 */
#include "platform/host/display/psp_display.h"

#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/save/savedata_dialog.h"

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
// Describes memory it does not own. A null Top means no buffer, which DisplayedFrame turns into
// black; Width is the row length in pixels, padding included.
struct FrameBuffer
{
    const void* Top = nullptr;
    int32_t Width = 0;
    int32_t Format = 0;
};

std::mutex GDisplayLock;
int32_t GMode = 0;
FrameBuffer GShown;
FrameBuffer GPending;
bool GHasPending = false;
int32_t GHoldMode = 0;
bool GForeground = true;
uint64_t GPendingSetAt = 0; // vertical-blank count when the pending buffer was set
// The frame held through a relaunch; shown until a frame buffer is set.
host::RgbaImage* GHeld = nullptr;

// The caller holds GDisplayLock. LoadHeldFrame allocates the frame inside a SystemAllocationScope,
// so it is deleted inside one too.
void DropHeld()
{
    host::SystemAllocationScope System;
    delete GHeld;
    GHeld = nullptr;
}

// Multiplies before dividing to keep the fraction: at a rate of 60, 50000 microseconds give 3.
uint64_t Vcount()
{
    return host::Clock().NowMicroseconds() * kVblankRate / 1000000u;
}

// A buffer set for the next frame is shown once a vertical blank has passed.
void Latch()
{
    // Runs when a reader asks, with GDisplayLock held. A buffer set during count 10 is shown from
    // count 11 on.
    if (GHasPending && Vcount() > GPendingSetAt)
    {
        GShown = GPending;
        GHasPending = false;
    }
}

int32_t WaitVblank()
{
    host::ClockSource& C = host::Clock();
    const uint64_t Next = C.NowMicroseconds() * kVblankRate / 1000000u + 1;
    // Rounded up so the count has reached Next on waking. At a rate of 60, blank 4 gives 66667
    // microseconds; 66666 would still count as 3.
    const uint64_t At = (Next * 1000000u + kVblankRate - 1) / kVblankRate;
    // The clock is read again and may have passed At, where the unsigned subtraction would wrap.
    const uint64_t Now = C.NowMicroseconds();
    if (At > Now) C.Delay(At - Now);
    return 0;
}
} // namespace

int32_t sceDisplaySetMode(int32_t Mode, int32_t Width, int32_t Height)
{
    if (Mode != 0 || Width != kDisplayWidth || Height != kDisplayHeight) return kSceErrorInvalidMode;
    std::lock_guard<std::mutex> Held(GDisplayLock);
    GMode = Mode;
    return 0;
}

int32_t sceDisplayGetMode(int32_t* Mode, int32_t* Width, int32_t* Height)
{
    if (!Mode || !Width || !Height) return kSceErrorInvalidPointer;
    std::lock_guard<std::mutex> Held(GDisplayLock);
    *Mode = GMode;
    *Width = kDisplayWidth;
    *Height = kDisplayHeight;
    return 0;
}

int32_t sceDisplaySetFrameBuf(const void* TopAddress, int32_t BufferWidth, int32_t PixelFormat, int32_t Sync)
{
    if (Sync != PSP_DISPLAY_SETBUF_IMMEDIATE && Sync != PSP_DISPLAY_SETBUF_NEXTFRAME)
        return kSceErrorInvalidMode;
    FrameBuffer Buffer;
    // A null address skips these checks and blanks the display. A refused call returns before any
    // state changes, so the held frame survives it.
    if (TopAddress)
    {
        if (!host::IsConsoleAddress(TopAddress)) return kSceErrorInvalidPointer;
        // 512 and 576 pass; 480 is too short and 544 is not a multiple of 64.
        if (BufferWidth < 512 || BufferWidth % 64 != 0) return kSceErrorInvalidArgument;
        if (PixelFormat < PSP_DISPLAY_PIXEL_FORMAT_565 || PixelFormat > PSP_DISPLAY_PIXEL_FORMAT_8888)
            return kSceErrorInvalidFormat;
        Buffer = {TopAddress, BufferWidth, PixelFormat};
    }
    std::lock_guard<std::mutex> Held(GDisplayLock);
    DropHeld();
    if (Sync == PSP_DISPLAY_SETBUF_IMMEDIATE)
    {
        GShown = Buffer;
        // A buffer still pending would otherwise replace this one at a later Latch.
        GHasPending = false;
    }
    else
    {
        GPending = Buffer;
        GHasPending = true;
        GPendingSetAt = Vcount();
    }
    return 0;
}

int32_t sceDisplayGetFrameBuf(void** TopAddress, int32_t* BufferWidth, int32_t* PixelFormat, int32_t Sync)
{
    if (!TopAddress || !BufferWidth || !PixelFormat) return kSceErrorInvalidPointer;
    std::lock_guard<std::mutex> Held(GDisplayLock);
    // Latching first makes a buffer whose blank has passed count as shown. A NEXTFRAME query with
    // nothing pending then falls through to GShown.
    Latch();
    const FrameBuffer& B = (Sync == PSP_DISPLAY_SETBUF_NEXTFRAME && GHasPending) ? GPending : GShown;
    *TopAddress = const_cast<void*>(B.Top);
    *BufferWidth = B.Width;
    *PixelFormat = B.Format;
    return 0;
}

uint32_t sceDisplayGetVcount()
{
    // The returned count wraps at 32 bits; Latch compares the 64-bit one.
    return static_cast<uint32_t>(Vcount());
}

int32_t sceDisplayWaitVblankStart()
{
    return WaitVblank();
}

int32_t sceDisplayWaitVblankStartCB()
{
    // Callbacks are checked once, before the wait begins.
    sceKernelCheckCallback();
    return WaitVblank();
}

namespace host
{
// GPendingSetAt can keep its old value because it is read only while GHasPending is true.
void ResetDisplay()
{
    std::lock_guard<std::mutex> Held(GDisplayLock);
    GMode = 0;
    GShown = {};
    GPending = {};
    GHasPending = false;
    GHoldMode = 0;
    GForeground = true;
    DropHeld();
}

RgbaImage DisplayedFrame()
{
    SystemAllocationScope System;
    FrameBuffer Shown;
    // The shown rows, copied while the GE draws no list (it draws on the
    // game's thread): a frame is taken between two lists, never across one.
    std::vector<uint8_t> Rows;
    {
        std::lock_guard<std::mutex> Drawing(VideoMemoryLock());
        {
            std::lock_guard<std::mutex> Held(GDisplayLock);
            // A held frame is returned as loaded, without the alpha pass or the dialog below.
            if (GHeld) return *GHeld;
            Latch();
            Shown = GShown;
        }
        if (Shown.Top)
        {
            const size_t PixelBytes = Shown.Format == PSP_DISPLAY_PIXEL_FORMAT_8888 ? 4 : 2;
            // Row is what gets copied and Stride is the step between source rows: a 512-pixel
            // 16-bit buffer steps 1024 bytes. Rows ends up packed, so the conversion below passes
            // kDisplayWidth as its buffer width.
            const size_t Row = size_t(kDisplayWidth) * PixelBytes, Stride = size_t(Shown.Width) * PixelBytes;
            Rows.resize(Row * kDisplayHeight);
            for (size_t Y = 0; Y < size_t(kDisplayHeight); ++Y)
                std::memcpy(Rows.data() + Y * Row, static_cast<const uint8_t*>(Shown.Top) + Y * Stride, Row);
        }
    }
    RgbaImage Frame;
    if (Shown.Top)
        Frame = FrameToRgba(Rows.data(), kDisplayWidth, Shown.Format, kDisplayWidth, kDisplayHeight);
    else
    {
        Frame.Width = kDisplayWidth;
        Frame.Height = kDisplayHeight;
        Frame.Pixels.assign(size_t(kDisplayWidth) * kDisplayHeight * 4, 0);
    }
    // Alpha bits in the buffer would make the picture see-through, as a 5551 pixel with its top
    // bit clear has alpha 0. This also makes the zero-filled frame opaque black.
    for (size_t i = 3; i < Frame.Pixels.size(); i += 4)
        Frame.Pixels[i] = 255;
    // The system's save-data dialog, while it is up, lies over the game.
    DrawShownSavedataDialog(Frame);
    return Frame;
}

bool SaveHeldFrame(const std::string& Path)
{
    // DisplayHoldMode releases GDisplayLock before DisplayedFrame takes it; holding it across both
    // would deadlock, as std::mutex is not recursive.
    if (DisplayHoldMode() != 1) return false;
    return WritePng(Path, DisplayedFrame());
}

bool LoadHeldFrame(const std::string& Path)
{
    SystemAllocationScope System;
    RgbaImage Frame;
    // Decoding happens before the lock is taken, so display calls need not wait for the file. A
    // failed read or a wrong size leaves the earlier held frame in place.
    if (!ReadPng(Path, Frame) || Frame.Width != kDisplayWidth || Frame.Height != kDisplayHeight) return false;
    std::lock_guard<std::mutex> Held(GDisplayLock);
    DropHeld();
    GHeld = new RgbaImage(std::move(Frame));
    return true;
}
} // namespace host

int32_t sceDisplaySetHoldMode(int32_t Hold)
{
    std::lock_guard<std::mutex> Held(GDisplayLock);
    // Any value is stored, but SaveHeldFrame acts only on 1.
    GHoldMode = Hold;
    return 0;
}

int32_t sceDisplayIsForeground()
{
    std::lock_guard<std::mutex> Held(GDisplayLock);
    return GForeground ? 1 : 0;
}

int32_t host::DisplayHoldMode()
{
    std::lock_guard<std::mutex> Held(GDisplayLock);
    return GHoldMode;
}

void host::SetDisplayForeground(bool Foreground)
{
    std::lock_guard<std::mutex> Held(GDisplayLock);
    GForeground = Foreground;
}
