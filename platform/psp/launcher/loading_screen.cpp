#include "platform/psp/launcher/loading_screen.h"

#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/io/link_list.h"
#include "core/text/output_device.h"
#include "platform/host/host_memory.h"
#include "platform/host/psp_display.h"
#include "platform/host/psp_gu.h"
#include "platform/host/psp_io.h"
#include "platform/host/psp_kernel.h"
#include "platform/host/psp_power.h"
#include "platform/psp/launcher/communication_structure.h"
#include "platform/psp/launcher/launcher_callbacks.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/render_ge_helpers.h"

#include <cstdio>
#include <cstring>

s32 GProgressBarSmallStyle = 0;
SceUID GShowProgressThreadId = 0;
SceUID GShowProgressEventId = 0;
s32 GShowProgressStop = 0;

namespace
{
using M = PSPDisplayListManager;

using psp_render::kScreenHeight;
using psp_render::kScreenWidth;
constexpr s32 kRowPixels = 512;
using psp_render::kStateSwitchBytes;
constexpr u32 kClearListBytes = 256;

struct FRectangleVertex
{
    u32 Color;
    s16 X, Y, Z, Pad;
};
static_assert(sizeof(FRectangleVertex) == 12);

u16* DisplayPixels()
{
    return reinterpret_cast<u16*>(VideoMemoryBase());
}

u16* GradientLine()
{
    return reinterpret_cast<u16*>(VideoMemoryBase() + kProgressGradientOffset);
}

void BlendSourceAlpha()
{
    M::ReserveCommandBytes(12);
    sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
}

void RestartList()
{
    M::Finish();
    M::Start();
}

u16 Pack5650(float Red, float Green, float Blue)
{
    const u8 R = u8(s32(Red)), G = u8(s32(Green)), B = u8(s32(Blue));
    return u16((R >> 3) | (G >> 2) << 5 | (B >> 3) << 11);
}

// The link list's progress as a column of up to 21 segments.
void DrawLinkListProgress()
{
    if (!GLinkListReader) return;
    const s32 Position = GLinkListReader->Tell();
    const s32 Total = GLinkListReader->TotalSize();
    if (Position == 0 && Total == 0) return;
    // Without a known total there is nothing to divide by; past it the column is full.
    if (Total <= 0) return;
    s32 Segments = s32(float(Position) / float(Total) * 20.0f);
    if (Segments > 20) Segments = 20;
    for (s32 K = 0; K <= Segments; ++K)
    {
        const float Scale = 1.0f - 0.04f * float(K);
        const u32 R = u32(175.0f * Scale), G = u32(239.0f * Scale), B = u32(223.0f * Scale);
        DrawScreenRectangle(448, 252 - 12 * K, 22, 10, 0xFF000000u | B << 16 | G << 8 | R);
    }
    RestartList();
}

s32 ShowProgressThread(SceSize, void*)
{
    while (!GShowProgressStop)
    {
        scePowerTick(0);
        sceKernelCheckCallback();
        sceKernelDelayThread(500000);
        SceUInt Pattern = 0;
        sceKernelPollEventFlag(GShowProgressEventId, 0xFFFFFFFFu, PSP_EVENT_WAITOR, &Pattern);
        if (Pattern == 1) continue;
        DrawLinkListProgress();
    }
    sceKernelDelayThread(100000);
    sceKernelExitThread(0);
    return 0;
}

// Reads Count bytes of Fd into Data, waiting for the disc after a failed
// read; the bytes read (fewer at the end of the file).
s32 ReadWithRecovery(SceUID Fd, u8* Data, s32 Count)
{
    s32 Done = 0;
    while (Done < Count)
    {
        const s32 Result = sceIoRead(Fd, Data + Done, SceSize(Count - Done));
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

void DrawScreenRectangle(s32 X, s32 Y, s32 Width, s32 Height, u32 Color)
{
    if (!M::m_bDrawingStarted) appFailedCheck("m_bDrawingStarted");
    M::ReserveCommandBytes(2 * sizeof(FRectangleVertex) + 8);
    auto* Corners = static_cast<FRectangleVertex*>(sceGuGetMemory(2 * sizeof(FRectangleVertex)));
    if (!Corners) return;
    Corners[0] = {Color, s16(X), s16(Y), 0, 0};
    Corners[1] = {Color, s16(X + Width), s16(Y + Height), 0, 0};
    BlendSourceAlpha();
    M::SwitchState(GU_BLEND, true);
    M::SwitchState(GU_TEXTURE_2D, false);
    M::SwitchState(GU_STENCIL_TEST, false);
    M::ReserveCommandBytes(16);
    sceGuDrawArray(GU_SPRITES, GU_COLOR_8888 | GU_VERTEX_16BIT | GU_TRANSFORM_2D, 2, nullptr, Corners);
    M::SwitchState(GU_STENCIL_TEST, true);
}

void FadeScreenToBlack()
{
    RestartList();
    BlendSourceAlpha();
    M::SwitchState(GU_BLEND, true);
    M::SwitchState(GU_LIGHTING, false);
    M::SwitchState(GU_TEXTURE_2D, false);
    M::SwitchState(GU_DEPTH_TEST, false);
    M::SwitchState(GU_ALPHA_TEST, false);
    for (u32 Step = 0; Step < 60; ++Step)
    {
        sceKernelDelayThread(10000);
        DrawScreenRectangle(0, 0, kScreenWidth, kScreenHeight, Step << 24);
        RestartList();
    }
    M::SwitchState(GU_TEXTURE_2D, true);
    RestartList();
    M::Finish();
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
            u16* Row = Screen + (261 - I) * kRowPixels + 448;
            for (s32 Column = 0; Column < 22; ++Column)
                Row[Column] = Line[I];
        }
    }
    else
    {
        s32 Count = s32(Fraction * float(kLargeProgressPixels));
        if (Count > kLargeProgressPixels) Count = kLargeProgressPixels;
        if (Count > 0)
            for (s32 Row = 260; Row <= 265; ++Row)
                std::memcpy(Screen + Row * kRowPixels + 31, Line, size_t(Count) * 2);
    }
    sceKernelDcacheWritebackAll();
}

void ShowLoadingScreen(FFileManager* Files, const char* Path, bool StartThread)
{
    FArchive* FileReader = Files->CreateFileReader(Path, 0, GSilentDevice);
    check(FileReader != NULL);
    FileReader->Serialize(VideoMemoryBase() + kFrameBufferBytes, s32(kLoadingPictureBytes));
    FileReader->Close();
    delete FileReader;

    M::Start();
    BlendSourceAlpha();
    M::SwitchState(GU_LIGHTING, false);
    M::SwitchState(GU_BLEND, true);
    M::SwitchState(GU_TEXTURE_2D, false);

    GShowProgressEventId = sceKernelCreateEventFlag("ShowProgressEvent", 0, 0, nullptr);
    if (!(GShowProgressEventId > 0)) appFailedCheck("s_ShowProgressEventID > 0");
    if (StartThread)
    {
        // A thread of an earlier loading screen was told to stop; this one runs.
        GShowProgressStop = 0;
        GShowProgressThreadId =
            sceKernelCreateThread("ShowProgressThread", &ShowProgressThread, 55, 2048, 0, nullptr);
        if (!(GShowProgressThreadId > 0)) appFailedCheck("s_ShowProgressThreadID > 0");
        sceKernelStartThread(GShowProgressThreadId, 0, nullptr);
    }
}

void StopLoadingScreen()
{
    GShowProgressStop = 1;
    if (GShowProgressThreadId > 0)
    {
        sceKernelWaitThreadEnd(GShowProgressThreadId, nullptr);
        sceKernelDeleteThread(GShowProgressThreadId);
        GShowProgressThreadId = 0;
    }
    if (GShowProgressEventId > 0) sceKernelDeleteEventFlag(GShowProgressEventId);
    GShowProgressEventId = 0;
    sceKernelDelayThread(100000);
    FadeScreenToBlack();
}

void CopyBackBufferToFront()
{
    std::memcpy(VideoMemoryBase(), VideoMemoryBase() + kFrameBufferBytes, kFrameBufferBytes);
    sceKernelDcacheWritebackAll();
}

void RestartDisplayAndFade()
{
    M::Start();
    FadeScreenToBlack();
}

void LoadFrontBufferImage()
{
    u8* Base = VideoMemoryBase();
    sceDisplaySetFrameBuf(Base + kFrameBufferBytes, kRowPixels, PSP_DISPLAY_PIXEL_FORMAT_565,
                          PSP_DISPLAY_SETBUF_NEXTFRAME);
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

void ClearScreenBlack()
{
    static u32* List = nullptr;
    if (!List) List = static_cast<u32*>(host::CarveUserMemory(kClearListBytes, 64, "clear list"));
    sceGuStart(GU_DIRECT, List, kClearListBytes);
    sceGuClearColor(0xFF000000);
    sceGuClear(GU_COLOR_BUFFER_BIT | GU_STENCIL_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
    sceGuFinish();
    sceGuSync(0, 0);
}
