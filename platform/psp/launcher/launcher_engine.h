// The game engine as the launcher starts and runs it. InitEngine creates or
// restores the engine for one start-up pass of main and re-attaches what a
// memory image cannot hold (the communication structure, the profile, the
// movie player, the controller mode, the volatile data); FGameEngineLoop is
// the main loop's view of that engine (launcher_main_loop.h), which
// InitEngine installs in GLauncherEngine.
//
// The packages built after the console layer reach InitEngine through
// GLauncherPackageHooks, which main installs.
#pragma once

#include "core/base/core_types.h"
#include "platform/psp/launcher/launcher_main_loop.h"
#include "platform/psp/base/memory_image.h"
#include "platform/psp/save/campaign_progress.h"

class FFileManager;
class UGameEngine;

// The main loop's calls on a game engine object.
class FGameEngineLoop final : public FLauncherEngine
{
public:
    explicit FGameEngineLoop(UGameEngine* InEngine) : Engine(InEngine) {}
    void Tick(float DeltaSeconds) override;
    void IncrementFrameCount() override;
    bool HasNetworkDevice() override;
    bool TickSessionStart() override;
    void TickNetwork() override;
    // On the lockstep's control socket (once it exists) and the ad hoc
    // control events.
    void WaitForSessionEvents(u32 Microseconds) override;
    void WaitFrameBarrier() override;
    bool InMatch() override;
    void AnnounceLeaving() override;
    bool IsLocalMaster() override;
    void NoteFrameState() override;
    void PrepareSession(const char* VersionText) override;
    bool HasSaveGameDevice() override;
    void TickSaveGameDevice(float DeltaSeconds) override;
    void LockViewport(s32 Index) override;
    void UnlockViewport(s32 Index) override;

    UGameEngine* Engine;
};

// What InitEngine asks of the packages built after the console layer; main
// installs them. A null entry has nothing to do.
struct FLauncherPackageHooks
{
    // The framework package's event names.
    void (*RegisterFrameworkEventNames)() = nullptr;
    // The game package's event names.
    void (*RegisterGameEventNames)() = nullptr;
    // The travel state's restore and capture on the game's player
    // controller (the game package's).
    void (*RestoreLevelActor)(UGameEngine* Engine) = nullptr;
};
extern FLauncherPackageHooks GLauncherPackageHooks;

// The replay mode (GReplayMode, campaign_progress.h) after a map transition: set by 9, kept by 7 and 8 when
// it was set, cleared by anything else.
s32 NextReplayMode(s32 Flag, s32 Transition);
// Start time, then duration of InitEngine in microseconds.
extern u32 GInitEngineMicroseconds;
// 1 at load; main clears it before a soft restart.
extern u8 GFirstStart;
// The regions a memory image covers on this host, in order: video memory
// from its base, then the program's data areas. The host program keeps its
// state in the heap and in data the image cannot restore in place, so only
// video memory is listed; tests point the table at buffers of their own.
struct FMemoryImageRegion
{
    u8* Address;
    u32 Size;
};
extern FMemoryImageRegion GMemoryImageRegions[kMemoryImageRegionCount];

// The descriptor of a start map's image: its file on the disc or the host
// file server, the regions of GMemoryImageRegions, the load flag.
void BuildMemoryImageDescriptor(FMemoryImageDescriptor& Descriptor, const char* MapName, bool FromDisc,
                                bool Load);
// Before the heap is rebuilt: ends the movie player and the offline lists
// and forgets the engine, the network session, the file link and the ad hoc
// manager, which lived on it.
void ForgetLauncherHeapObjects();
// Creates or restores the game engine for this start-up pass, installs the
// main loop's view of it and returns it.
UGameEngine* InitEngine(FFileManager* Files, const char* StartMapName, s8 NetworkStartMode);
