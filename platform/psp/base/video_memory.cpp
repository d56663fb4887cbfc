/*
 * Writes pixels into video memory with the CPU: a progress bar, a copy of the second frame buffer
 * over the first, and a loading image read from a file. The bar takes two steps that share one
 * line of colours and the style flag: PrepareProgressBarGradient fills the line, then each
 * DrawProgressBar copies its first part to the screen. The image is read into the first buffer
 * while the second is on display, so its loading stays out of sight.
 */
#include "platform/psp/base/video_memory.h"

#include "core/base/trace.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_callbacks.h"

#include <cstdio>
#include <cstring>

s32 GProgressBarSmallStyle = 0;

namespace
{
constexpr s32 kRowPixels = 512;

u16* DisplayPixels()
{
    return reinterpret_cast<u16*>(VideoMemoryBase());
}

u16* GradientLine()
{
    // The line lies in the last 1024 bytes of the 2 MB of video memory; the longer gradient, 420
    // pixels of 2 bytes, takes 840 of them.
    return reinterpret_cast<u16*>(VideoMemoryBase() + kProgressGradientOffset);
}

// Red goes into the low five bits and blue into the high five. Inputs must lie in 0 to 255, as
// fractions are cut off and larger values wrap. For example 168, 236, 216 gives 21, 59 and 27,
// packed as 0xDF75.
u16 Pack5650(float Red, float Green, float Blue)
{
    const u8 R = u8(s32(Red)), G = u8(s32(Green)), B = u8(s32(Blue));
    return u16((R >> 3) | (G >> 2) << 5 | (B >> 3) << 11);
}

// Reads Count bytes of Fd into Data, waiting for the disc after a failed
// read; the bytes read (fewer at the end of the file).
s32 ReadWithRecovery(SceUID Fd, u8* Data, s32 Count)
{
    s32 Done = 0;
    while (Done < Count)
    {
        const s32 Result = sceIoRead(Fd, Data + Done, SceSize(Count - Done));
        // A short read moves Done on and the loop asks for the rest. Zero is the end of the file;
        // after an error the same position is tried again, as long as RecoverDiscAccess reports
        // success.
        if (Result > 0)
            Done += Result;
        else if (Result == 0 || !RecoverDiscAccess())
            break;
    }
    return Done;
}
} // namespace

u8* VideoMemoryBase()
{
    return reinterpret_cast<u8*>(host::kVideoMemoryBase);
}

bool DisplayShows(const void* Top)
{
    void* Shown = nullptr;
    s32 Width = 0, Format = 0;
    sceDisplayGetFrameBuf(&Shown, &Width, &Format, PSP_DISPLAY_SETBUF_IMMEDIATE);
    return Shown == Top;
}

void PrepareProgressBarGradient(bool SmallStyle)
{
    GProgressBarSmallStyle = SmallStyle ? 1 : 0;
    u16* Line = GradientLine();
    if (SmallStyle)
    {
        for (s32 I = 0; I < kSmallProgressPixels; ++I)
        {
            const float T = float(I) / float(kSmallProgressPixels);
            // The last two of every 12 entries are black, which cuts the bar into 21 blocks of 10
            // lit pixels.
            Line[I] =
                I % 12 >= 10 ? 0 : Pack5650(168.0f - 128.0f * T, 236.0f - 180.0f * T, 216.0f - 168.0f * T);
        }
        return;
    }
    for (s32 I = 0; I < kLargeProgressPixels; ++I)
    {
        const float T = float(I) / float(kLargeProgressPixels);
        Line[I] = I % 28 >= 26 ? 0 : Pack5650(72.0f - 48.0f * T, 156.0f - 100.0f * T, 136.0f - 88.0f * T);
    }
    sceKernelDcacheWritebackAll();
}

void DrawProgressBar(float Fraction)
{
    const u16* Line = GradientLine();
    u16* Screen = DisplayPixels();
    if (GProgressBarSmallStyle)
    {
        const s32 Count = s32(Fraction * float(kSmallProgressPixels));
        for (s32 I = 0; I < Count && I < kSmallProgressPixels; ++I)
        {
            // This bar grows upwards from row 261, 22 pixels wide: a Fraction of 0.5 gives 126
            // entries, rows 261 down to 136.
            u16* Row = Screen + (261 - I) * kRowPixels + 448;
            for (s32 Column = 0; Column < 22; ++Column)
                Row[Column] = Line[I];
        }
    }
    else
    {
        s32 Count = s32(Fraction * float(kLargeProgressPixels));
        if (Count > kLargeProgressPixels) Count = kLargeProgressPixels;
        // A negative Count turned into size_t would make memcpy run far past the line. At 0.5 the
        // bar is 210 pixels long, columns 31 to 240.
        if (Count > 0)
            for (s32 Row = 260; Row <= 265; ++Row)
                std::memcpy(Screen + Row * kRowPixels + 31, Line, size_t(Count) * 2);
    }
    sceKernelDcacheWritebackAll();
}

void CopyBackBufferToFront()
{
    // One buffer is 512 x 272 pixels of 2 bytes, 0x44000 in all, so the two ranges touch but do
    // not overlap, as memcpy requires.
    std::memcpy(VideoMemoryBase(), VideoMemoryBase() + kFrameBufferBytes, kFrameBufferBytes);
    sceKernelDcacheWritebackAll();
}

void LoadFrontBufferImage()
{
    u8* Base = VideoMemoryBase();
    sceDisplaySetFrameBuf(Base + kFrameBufferBytes, kRowPixels, PSP_DISPLAY_PIXEL_FORMAT_565,
                          PSP_DISPLAY_SETBUF_NEXTFRAME);
    // The switch takes effect only at the next frame; reading before it would show the image
    // arriving piece by piece.
    while (!DisplayShows(Base + kFrameBufferBytes))
        sceDisplayWaitVblankStart();

    char Path[128];
    const u32 Language = CommunicationStructurePtr->LanguageIndex;
    if (GLaunchDevice == 1)
        std::snprintf(Path, sizeof(Path), "host0:LOADINGSCREENS/LOADINGIMAGEM%d.RAW", s32(Language));
    else
    {
        ActivateUMD();
        std::snprintf(Path, sizeof(Path), "disc0:/PSP_GAME/USRDIR/SYSTEM/LOADINGSCREENS/LOADINGIMAGEM%d.RAW",
                      s32(Language));
    }
    const SceUID Fd = sceIoOpen(Path, PSP_O_RDONLY, 0);
    if (Fd < 0)
    {
        DebugPrint("Error while trying to open the loading icon ON!\n");
        return;
    }
    SceOff Size = sceIoLseek(Fd, 0, PSP_SEEK_END);
    sceIoLseek(Fd, 0, PSP_SEEK_SET);
    // One frame at most: a longer file would run over the communication structure.
    if (Size > SceOff(kFrameBufferBytes)) Size = kFrameBufferBytes;
    // A failed seek gives a negative size, which then counts as an empty file.
    if (Size < 0) Size = 0;
    s32 Loaded = 0;
    while (Loaded < s32(Size))
    {
        const s32 Piece = s32(Size) - Loaded < 4096 ? s32(Size) - Loaded : 4096;
        const s32 Read = ReadWithRecovery(Fd, Base + Loaded, Piece);
        Loaded += Read;
        if (Read < Piece) break;
    }
    sceIoClose(Fd);
    sceKernelDcacheWritebackAll();

    sceDisplaySetFrameBuf(Base + Loaded, kRowPixels, PSP_DISPLAY_PIXEL_FORMAT_565,
                          PSP_DISPLAY_SETBUF_IMMEDIATE);
    DebugPrint("LoadFrontBufferImage-1\n");
    while (!DisplayShows(Base + Loaded))
    {
        sceDisplayWaitVblankStart();
        sceKernelDelayThread(1);
        sceKernelCheckCallback();
    }
    DebugPrint("LoadFrontBufferImage-2\n");
}
