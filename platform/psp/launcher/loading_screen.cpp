/*
 * Draws loading pictures, progress segments and fades through the display-list manager's current
 * list, which has to be started before anything is drawn. ShowLoadingScreen leaves such a list
 * open and can start a thread that draws into it. StopLoadingScreen joins that thread before
 * fading, so the two do not write the same list at once. The thread id, event id and stop flag are
 * globals shared by these steps. ClearScreenBlack stands apart, with its own small list driven
 * directly through sceGu.
 */
#include "platform/psp/launcher/loading_screen.h"

#include "core/base/launcher_services.h"
#include "core/base/trace.h"
#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/io/link_list.h"
#include "core/text/output_device.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/render_ge_helpers.h"

SceUID GShowProgressThreadId = 0;
SceUID GShowProgressEventId = 0;
std::atomic<s32> GShowProgressStop{0};

namespace
{
using M = PSPDisplayListManager;

using psp_render::kScreenHeight;
using psp_render::kScreenWidth;
using psp_render::kStateSwitchBytes;
constexpr u32 kClearListBytes = 256;

// The field order must match the vertex format given to sceGuDrawArray: a 32-bit colour first,
// then three 16-bit coordinates. Pad rounds the 10 bytes up to 12, the stride at which the second
// corner is read.
struct FRectangleVertex
{
    u32 Color;
    s16 X, Y, Z, Pad;
};
static_assert(sizeof(FRectangleVertex) == 12);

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

// The link list's progress as a column of up to 21 segments.
void DrawLinkListProgress()
{
    if (!GLinkListReader) return;
    const s32 Position = GLinkListReader->Tell();
    const s32 Total = GLinkListReader->TotalSize();
    if (Position == 0 && Total == 0) return;
    // Without a known total there is nothing to divide by; past it the column is full.
    if (Total <= 0) return;
    // The loop below includes its upper bound, so one segment more than this number is drawn: 0 of
    // 100 shows one, 50 of 100 shows eleven and 100 of 100 shows all 21.
    s32 Segments = s32(float(Position) / float(Total) * 20.0f);
    if (Segments > 20) Segments = 20;
    for (s32 K = 0; K <= Segments; ++K)
    {
        // Each step up darkens the colour by 4 percent of the base, leaving about a fifth of it at
        // K = 20. The segments climb from y = 252 to y = 12, each 10 high with a gap of 2.
        const float Scale = 1.0f - 0.04f * float(K);
        const u32 R = u32(175.0f * Scale), G = u32(239.0f * Scale), B = u32(223.0f * Scale);
        DrawScreenRectangle(448, 252 - 12 * K, 22, 10, 0xFF000000u | B << 16 | G << 8 | R);
    }
    RestartList();
}

s32 ShowProgressThread(SceSize, void*)
{
    // The stop flag is looked at once per turn, and a turn sleeps half a second, so whoever joins
    // this thread can wait that long and a little more.
    while (!GShowProgressStop)
    {
        scePowerTick(0);
        sceKernelCheckCallback();
        sceKernelDelayThread(500000);
        SceUInt Pattern = 0;
        // The poll neither waits nor clears the flag. While its bits equal 1 the loop goes on
        // ticking the power timer but draws nothing.
        sceKernelPollEventFlag(GShowProgressEventId, 0xFFFFFFFFu, PSP_EVENT_WAITOR, &Pattern);
        if (Pattern == 1) continue;
        DrawLinkListProgress();
    }
    sceKernelDelayThread(100000);
    sceKernelExitThread(0);
    return 0;
}

} // namespace

void DrawScreenRectangle(s32 X, s32 Y, s32 Width, s32 Height, u32 Color)
{
    if (!M::m_bDrawingStarted) appFailedCheck("m_bDrawingStarted");
    // The vertices are taken from the display list itself, so they need room there: 24 bytes for
    // two corners, plus 8 for the jump that sceGuGetMemory places around them.
    M::ReserveCommandBytes(2 * sizeof(FRectangleVertex) + 8);
    auto* Corners = static_cast<FRectangleVertex*>(sceGuGetMemory(2 * sizeof(FRectangleVertex)));
    if (!Corners) return;
    Corners[0] = {Color, s16(X), s16(Y), 0, 0};
    // A sprite is given by two opposite corners. The sums are narrowed to 16 bits, so callers must
    // keep the coordinates within that range.
    Corners[1] = {Color, s16(X + Width), s16(Y + Height), 0, 0};
    BlendSourceAlpha();
    M::SwitchState(GU_BLEND, true);
    M::SwitchState(GU_TEXTURE_2D, false);
    M::SwitchState(GU_STENCIL_TEST, false);
    M::ReserveCommandBytes(16);
    sceGuDrawArray(GU_SPRITES, GU_COLOR_8888 | GU_VERTEX_16BIT | GU_TRANSFORM_2D, 2, nullptr, Corners);
    // Only the stencil test is switched back on. Blending stays on and texturing off, so a caller
    // that draws textures afterwards has to restore that itself, as FadeScreenToBlack does.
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
        // Step is the alpha of a black rectangle, from 0 to 59 out of 255. Even the last covers
        // only about 23 percent, but as each blends over the result of the one before, the sixty
        // together leave almost nothing of the picture.
        DrawScreenRectangle(0, 0, kScreenWidth, kScreenHeight, Step << 24);
        RestartList();
    }
    M::SwitchState(GU_TEXTURE_2D, true);
    RestartList();
    M::Finish();
}

void ShowLoadingScreen(FFileManager* Files, const char* Path, bool StartThread)
{
    FArchive* FileReader = Files->CreateFileReader(Path, 0, GSilentDevice);
    check(FileReader != NULL);
    // The picture is read straight into video memory, just behind the first frame buffer, with no
    // buffer in between.
    FileReader->Serialize(VideoMemoryBase() + kFrameBufferBytes, s32(kLoadingPictureBytes));
    FileReader->Close();
    delete FileReader;

    M::Start();
    BlendSourceAlpha();
    M::SwitchState(GU_LIGHTING, false);
    M::SwitchState(GU_BLEND, true);
    M::SwitchState(GU_TEXTURE_2D, false);

    // The event flag is made even when no thread is wanted, and before the thread starts, because
    // the thread polls it by this id.
    GShowProgressEventId = sceKernelCreateEventFlag("ShowProgressEvent", 0, 0, nullptr);
    if (!(GShowProgressEventId > 0)) appFailedCheck("s_ShowProgressEventID > 0");
    if (StartThread)
    {
        // A thread of an earlier loading screen was told to stop; this one runs.
        GShowProgressStop = 0;
        // The stack is only 2048 bytes, so the thread's function and whatever it calls must keep
        // their local data small.
        GShowProgressThreadId =
            sceKernelCreateThread("ShowProgressThread", &ShowProgressThread, 55, 2048, 0, nullptr);
        if (!(GShowProgressThreadId > 0)) appFailedCheck("s_ShowProgressThreadID > 0");
        sceKernelStartThread(GShowProgressThreadId, 0, nullptr);
    }
}

void StopLoadingScreen()
{
    // The order matters: raise the flag, wait for the thread, then delete the event flag it polls.
    // Zeroing the ids lets a second call skip both deletions and go straight to the fade.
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

void RestartDisplayAndFade()
{
    // The fade begins by finishing the current list, so one has to be started first.
    M::Start();
    FadeScreenToBlack();
}

void ClearScreenBlack()
{
    static u32* List = nullptr;
    // The memory is carved once and kept for later calls. Reusing it works because sceGuSync at
    // the end waits until the previous list has been executed.
    if (!List) List = static_cast<u32*>(host::CarveUserMemory(kClearListBytes, 64, "clear list"));
    sceGuStart(GU_DIRECT, List, kClearListBytes);
    sceGuClearColor(0xFF000000);
    sceGuClear(GU_COLOR_BUFFER_BIT | GU_STENCIL_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
    sceGuFinish();
    sceGuSync(0, 0);
}
