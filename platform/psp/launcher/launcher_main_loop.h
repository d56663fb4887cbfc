// The main loop: one pass a frame on "user_main" until the program is told
// to quit. Each game frame pumps the console callbacks, lets the streaming
// loader hold the frame back, paces the frame on real time, ticks the engine
// with a fixed 0.05 s, waits at the network frame barrier, polls the host
// tuning-tool pipe and advances the game clock by one 0.05 s step. No
// catch-up frames: a slow frame makes the game run slower than real time.
//
// The loop reaches the engine, its devices and the UI manager through the
// interfaces below, which those subsystems install; the loop itself knows
// nothing of their classes.
#pragma once

#include "core/base/core_types.h"

// The game engine as the main loop drives it.
class FLauncherEngine
{
public:
    virtual ~FLauncherEngine() = default;
    // The engine tick: level, actors, UI, audio, and the viewports' drawing.
    virtual void Tick(float DeltaSeconds) = 0;
    virtual void IncrementFrameCount() = 0;

    // The network device; the calls from TickSessionStart to IsLocalMaster
    // are made only when it exists.
    virtual bool HasNetworkDevice() = 0;
    // True once the two-player game may start.
    virtual bool TickSessionStart() = 0;
    virtual void TickNetwork() = 0;
    // Blocks until something the session start waits for arrives (an ad hoc
    // control event, a lockstep control datagram) or Microseconds have passed
    // on the host clock. By default it only sleeps that long.
    virtual void WaitForSessionEvents(u32 Microseconds);
    // Returns once the peer's input for this frame has arrived.
    virtual void WaitFrameBarrier() = 0;
    // True while a match is played with the peer (its frames exchanged) and
    // this console is not leaving it already. False by default.
    virtual bool InMatch() { return false; }
    // Tells the match's peer that this console leaves, waiting a second at
    // most for its answer. Nothing by default.
    virtual void AnnounceLeaving() {}
    virtual bool IsLocalMaster() = 0;
    // After the frame barrier of a lockstep frame: notes the frame's state
    // hash (state_hash_log.h). Nothing by default.
    virtual void NoteFrameState() {}
    // In a network game: seeds the random generators with the session value
    // and sets the session's version text.
    virtual void PrepareSession(const char* VersionText) = 0;
    // "-fserver", while the network game connects: once the ad hoc manager
    // is connected, ticks the file-transfer link, or makes one (in
    // GNetFileLink) that serves the console's own files and listens.
    virtual void ServeFiles();
    // Ticks the file-transfer link, when one exists.
    virtual void TickFileLink();

    virtual bool HasSaveGameDevice() = 0;
    virtual void TickSaveGameDevice(float DeltaSeconds) = 0;

    // The viewport's lock and unlock, which open and close the frame's list.
    virtual void LockViewport(s32 Index) = 0;
    virtual void UnlockViewport(s32 Index) = 0;
};

// The engine main runs, installed by the engine; null while there is none.
extern FLauncherEngine* GLauncherEngine;

// The UI manager as the main loop drives it; null while there is none.
class FLauncherUi
{
public:
    virtual ~FLauncherUi() = default;
    virtual void SetPageParameter(s32 Parameter) = 0;
    virtual void OpenPageByNameEx(const char* Name, s32 KeepPrevious, s32 Parameter) = 0;
    virtual void TickUi(float Seconds) = 0;
    // Sets the drawing flag byte and draws the UI scenes.
    virtual void DrawUi() = 0;
};
extern FLauncherUi* GLauncherUi;

// Polls the host tuning-tool pipe once a frame: PollDialerPipe
// (host_pipe.h); tests count the polls through it.
typedef void (*FHostPipePoll)();
extern FHostPipePoll GPollHostPipe;

extern s32 GStreamingLoaderState;
extern float GRealTimeAccumulator;
extern float GMaxFrameDelta;
extern u32 GLastFrameMicroseconds;
// The frame counter the main loop advances is Core's GFrameCounter.

// Steps the streaming loader (when enabled), keeps its state in
// GStreamingLoaderState, and answers true while the loader reloads volatile
// data (Recovering, DelayRecovering, StoppedHalted): no game frame runs then.
bool StreamingLoaderBlocksFrame();

void MainLoop(FLauncherEngine* Engine);
// The buttons the pad held after the frame barrier's waits since the last
// call (the barrier's wait hook samples it): the viewport's next read adds
// them, so a tap made while a frame waits for the peer is still read.
u32 TakePadHeldDuringWait();
// The frames the last main loop played (what "-framelimit" counts).
extern s32 GFramesPlayed;
