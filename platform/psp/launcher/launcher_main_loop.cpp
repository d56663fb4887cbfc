#include "platform/psp/launcher/launcher_main_loop.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/io/block_file.h"
#include "core/io/file_manager_psp.h"
#include "engine/runtime/adhoc_file_link.h"
#include "engine/runtime/frame_barrier_hook.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/net/adhoc_network.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/base/host_pipe.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/net/peer_wait_line.h"

#include <cmath>

FLauncherEngine* GLauncherEngine = nullptr;
void (*GDrawPeerWaitLine)() = nullptr;
FLauncherUi* GLauncherUi = nullptr;
FHostPipePoll GPollHostPipe = &PollDialerPipe;
s32 GStreamingLoaderState = 0;
float GRealTimeAccumulator = 0.0f;
float GMaxFrameDelta = 0.01f;
u32 GLastFrameMicroseconds = 300000;

namespace
{
constexpr float kFrameStep = 0.05f;
// The single-player program ticks with the measured step, kept in this range.
constexpr float kMinFrameStep = 0.005f;
constexpr float kMaxFrameStep = 0.1f;
constexpr s32 kNetworkErrorPageParameter = -1002;
constexpr const char* kVersionText = "XXXXYYYYZZZZ0000Devversion";
// The GE state turned off around the UI drawing of the sync loop.
constexpr s32 kSyncLoopUiState = GU_DEPTH_TEST;
// The longest wait of a sync-loop pass. The loop counts its cadences in
// passes, not in time: the UI ticks (by a fixed second) and draws once a
// pass, and the master's ready poll goes out every tenth pass, the loop's
// only action that nothing arriving starts. At 10 ms a pass the poll goes
// out every 0.1 s (two engine frame steps) while nothing arrives, and the
// UI draws 100 times a second; anything that arrives starts the next pass
// at once. The console's pass is its callback pump's 1 ms sleep and the
// pass's work, which there is the GE's and here the processor's: 1 ms
// passes kept the processor drawing the UI nearly a thousand times a second.
constexpr u32 kSyncPassMicroseconds = 10000;
// A frame barrier that has waited this long for the other console's frame
// shows so on screen: its waits end about once a second (the resend
// interval), so the line appears some two seconds into a stall.
constexpr float kPeerStallSeconds = 1.5f;
// The display shows what a list drew once two more lists have started: the
// stall's drawing takes this many passes to reach the screen.
constexpr s32 kPassesToScreen = 3;

FLauncherEngine* GStallEngine = nullptr;
float GBarrierEntered = 0.0f;
// The engine whose main loop runs, for the exit callback.
FLauncherEngine* GLoopEngine = nullptr;

// The exit callback's first question (a desk's close or termination signal,
// served on "user_main" at the loop's callback pump or inside the frame
// barrier's wait): in a match the loop takes the quit over, so that the peer
// hears this console leave instead of counting it lost some 20 s later.
bool TakeQuitInMatch()
{
    if (!GLoopEngine || !GLoopEngine->HasNetworkDevice() || !GLoopEngine->InMatch()) return false;
    GLeaveMatchRequested = true;
    return true;
}

// The quit the loop took over: the peer is told (a second at most when it
// does not answer, within the desk's grace for a quit), then the program
// ends as the exit callback would have ended it. A host whose exit returns
// (a test's) ends the loop instead.
void LeaveMatchAndQuit(FLauncherEngine* Engine)
{
    GLeaveMatchRequested = false;
    appTrace(3, "quit in a match: the peer is told this console leaves");
    if (Engine->HasNetworkDevice()) Engine->AnnounceLeaving();
    sceKernelExitGame();
    appRequestQuit();
}

// True (the loop ends) when the exit callback took a quit over since the
// last look: served at the callback pump, during the tick (a map change
// waits for the peer's answer) or in the frame barrier's wait, whose frame
// is then not counted.
bool QuitTakenOver(FLauncherEngine* Engine)
{
    if (!GLeaveMatchRequested) return false;
    LeaveMatchAndQuit(Engine);
    return true;
}

// One pass of UI drawing outside the engine's frame, on this console's
// viewport, with the depth test off around Draw.
template <class F> void DrawUiPass(FLauncherEngine* Engine, F Draw)
{
    const s32 Viewport = Engine->IsLocalMaster() ? 0 : 1;
    Engine->LockViewport(Viewport);
    PSPDisplayListManager::ReserveCommandBytes(16);
    sceGuDisable(kSyncLoopUiState);
    Draw();
    PSPDisplayListManager::ReserveCommandBytes(16);
    sceGuEnable(kSyncLoopUiState);
    Engine->UnlockViewport(Viewport);
}

// Once the peer's frame is late by more than kPeerStallSeconds, the frozen
// picture gets the waiting line after each wait.
void ShowPeerStall()
{
    if (!GStallEngine || !GDrawPeerWaitLine || appSystemSeconds() - GBarrierEntered < kPeerStallSeconds)
        return;
    for (s32 Pass = 0; Pass < kPassesToScreen; ++Pass)
        DrawUiPass(GStallEngine, GDrawPeerWaitLine);
}

// The buttons the pad held after the barrier's waits since the viewport last
// read it.
u32 GPadHeldDuringWait = 0;

// The frame barrier's wait hook: the pad is sampled (the viewport reads it
// once a frame, and a frame that waits for the peer would let a tap go by
// unread), then the stall is shown.
void DuringPeerWait()
{
    SceCtrlData Sample = {};
    if (sceCtrlPeekBufferPositive(&Sample, 1) == 1) GPadHeldDuringWait |= Sample.Buttons;
    ShowPeerStall();
}

// Keeps the menus alive while the two-player game connects.
void NetworkSyncLoop(FLauncherEngine* Engine)
{
    appTrace(1, "network sync loop");
    while (GNetworkStartMode != 0 && Engine->HasNetworkDevice() && !Engine->TickSessionStart())
    {
        if (GFileServer) Engine->ServeFiles();
        // The pump's sleep becomes a wait on the session's sockets and
        // events: an arrival starts the pass at once.
        RunKernelCallbacks();
        Engine->WaitForSessionEvents(kSyncPassMicroseconds);
        Engine->TickNetwork();
        // The single-player program draws no menus while it connects.
        if (GBuildSinglePlayer) continue;
        if (GLauncherUi) GLauncherUi->TickUi(1.0f);
        DrawUiPass(Engine,
                   []
                   {
                       if (GLauncherUi) GLauncherUi->DrawUi();
                   });
    }
    if (GLauncherUi) GLauncherUi->TickUi(0.0f);
    appTrace(2, "network sync loop");
}

// Whole microseconds to sleep for a wait of Seconds, at least one, so that
// the wait always ends (a controlled clock moves by exactly that much).
float UntilMicroseconds(float Seconds)
{
    const float Microseconds = std::ceil(Seconds * 1000000.0f);
    return Microseconds < 1.0f ? 1.0f : Microseconds;
}

// The single-player step: a step under the floor waits for it on the clock
// (Now moves with the wait), one over the ceiling is cut to it.
float ClampSinglePlayerStep(float LastClock, float& Now)
{
    const float Delta = Now - LastClock;
    if (Delta > kMaxFrameStep) return kMaxFrameStep;
    if (Delta >= kMinFrameStep) return Delta;
    // Sleeps until the floor is reached (a sleep may end a little early).
    while (Now - LastClock < kMinFrameStep)
    {
        appSleepMicroseconds(UntilMicroseconds(kMinFrameStep - (Now - LastClock)));
        Now = appClockSeconds();
    }
    return kMinFrameStep;
}
} // namespace

u32 TakePadHeldDuringWait()
{
    const u32 Held = GPadHeldDuringWait;
    GPadHeldDuringWait = 0;
    return Held;
}

void FLauncherEngine::ServeFiles()
{
    const auto* Manager = dynamic_cast<const AdhocNetworkManager*>(GNetwork);
    if (!Manager || Manager->State.load() != ADHOCST_Connected) return;
    if (GNetFileLink)
    {
        GNetFileLink->ServeTick();
        return;
    }
    // The files served are this console's own, through a manager of its own.
    static FFileManagerPSP ServedFiles;
    GNetFileLink = new FAdhocFileLink;
    GNetFileLink->Listen(&ServedFiles);
}

void FLauncherEngine::WaitForSessionEvents(u32 Microseconds)
{
    sceKernelDelayThread(Microseconds);
}

void FLauncherEngine::TickFileLink()
{
    if (GNetFileLink) GNetFileLink->ServeTick();
}

// The multiplayer pacing: the file link's tick, then the pass waits until real
// time has caught up with the clock step (false: start the pass again). The
// wait is a sleep to that deadline, so a waiting program uses no processor
// time, and the frame starts as soon as it ends.
static bool PaceFrame(FLauncherEngine* Engine, float Delta, float& LastReal)
{
    Engine->TickFileLink();
    const float RealNow = appSystemSeconds();
    const float RealStep = RealNow - LastReal;
    GRealTimeAccumulator += RealStep;
    LastReal = RealNow;

    if (GStreamingLoaderState != SLS_Idle)
    {
        GRealTimeAccumulator = 0.0f;
        appSleepMicroseconds(static_cast<float>(static_cast<s32>((1.0f / 30.0f - RealStep) * 1000000.0f)));
        return true;
    }
    // Real time has not yet caught up with the clock step.
    if (Delta > GRealTimeAccumulator)
    {
        appSleepMicroseconds(UntilMicroseconds(Delta - GRealTimeAccumulator));
        const float WokeAt = appSystemSeconds();
        GRealTimeAccumulator += WokeAt - LastReal;
        LastReal = WokeAt;
        if (Delta > GRealTimeAccumulator) return false;
    }
    GRealTimeAccumulator = 0.0f;
    return true;
}

bool StreamingLoaderBlocksFrame()
{
    GStreamingLoaderState = GStreamingLoader ? GStreamingLoader->Step() : SLS_Idle;
    return GStreamingLoaderState == SLS_Recovering || GStreamingLoaderState == SLS_DelayRecovering ||
           GStreamingLoaderState == SLS_StoppedHalted;
}

s32 GFramesPlayed = 0;

void MainLoop(FLauncherEngine* Engine)
{
    GMainLoopRunning = 1;
    float LastClock = appClockSeconds();
    s32 LocalFrames = 0;
    GFramesPlayed = 0;
    float LastReal = appSystemSeconds();
    // The wait page only when the sync loop will wait: its box shows on the
    // page's first tick and closes on the loop's closing zero tick, so opened
    // without a network start it would stay over every menu.
    if (GLauncherUi && !GBuildSinglePlayer && GNetworkStartMode != 0 && Engine->HasNetworkDevice())
    {
        GLauncherUi->SetPageParameter(kNetworkErrorPageParameter);
        GLauncherUi->OpenPageByNameEx("P_NetworkError", 0, 0);
    }
    NetworkSyncLoop(Engine);
    if (GNetworkStartMode != 0) Engine->PrepareSession(kVersionText);
    // The single-player program has no peer to wait for.
    if (!GBuildSinglePlayer)
    {
        GStallEngine = Engine;
        GFrameBarrierWaitHook = &DuringPeerWait;
    }
    GLoopEngine = Engine;
    GLeaveMatchRequested = false;
    GPadHeldDuringWait = 0;
    GTakeExitRequest = &TakeQuitInMatch;
    appTrace(1, "main loop");

    while (GMainLoopRunning && !GQuitRequested)
    {
        // The single-player program yields a little each pass; the multiplayer
        // one waits in its pacing instead.
        if (GBuildSinglePlayer) appSleepMicroseconds(50.0f);
        ProcessKernelCallbacks();
        if (QuitTakenOver(Engine)) break;
        if (StreamingLoaderBlocksFrame()) continue;

        const u32 FrameStart = sceKernelGetSystemTimeLow();
        ++LocalFrames;
        float Now = appClockSeconds();
        float Delta = Now - LastClock;
        if (Delta > GMaxFrameDelta) GMaxFrameDelta = Delta;
        if (GBuildSinglePlayer)
        {
            // No pacing and no file link: the engine runs on the measured step.
            Delta = ClampSinglePlayerStep(LastClock, Now);
        }
        else if (!PaceFrame(Engine, Delta, LastReal))
            continue;

        if (LocalFrames < 30)
        {
            if (Delta > 0.0f) Delta = 0.04f;
        }
        else if (Delta > 1.0f)
            Delta = 0.04f;

        if (qelVolatileIsLocked())
            Engine->Tick(GBuildSinglePlayer ? Delta : kFrameStep);
        else if (Engine->HasSaveGameDevice())
        {
            // A system dialog holds the volatile memory: only the save-game
            // device runs, about 60 times a second.
            appSleepMicroseconds(16666.0f);
            Engine->TickSaveGameDevice(Delta);
        }

        if (QuitTakenOver(Engine) || GQuitRequested) break;
        LastClock = Now;
        if (Engine->HasNetworkDevice() && GNetworkStartMode != 0)
        {
            GBarrierEntered = appSystemSeconds();
            Engine->WaitFrameBarrier();
            if (QuitTakenOver(Engine)) break;
            Engine->NoteFrameState();
        }
        GLastFrameMicroseconds = sceKernelGetSystemTimeLow() - FrameStart;
        if (GPollHostPipe) GPollHostPipe();
        if (!GBuildSinglePlayer) appClockTick();
        Engine->IncrementFrameCount();
        ++GFrameCounter;
        if (GFrameLimit > 0 && ++GFramesPlayed >= GFrameLimit) appRequestQuit();
    }
    GFrameBarrierWaitHook = nullptr;
    GStallEngine = nullptr;
    GTakeExitRequest = nullptr;
    GLoopEngine = nullptr;
    GLeaveMatchRequested = false;
    GMainLoopRunning = 0;
}
