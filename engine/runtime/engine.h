// The engine objects: UEngine, the subsystem that owns the client, the audio
// subsystem and the devices, and UGameEngine, the one the program runs (init,
// tick, commands, browsing, map loading and travel). Also the viewport-side
// player base and the frame counter every schedule reads.
//
// Costs: one engine object for the program's life. Slots declared pure are
// the start-up, tick, command and map-loading code's and are defined there.
#pragma once

#include "core/containers/string.h"
#include "core/io/block_file.h"
#include "core/object/utility_classes.h"
#include "engine/runtime/url.h"

class UAudioSubsystem;
class UClient;
class ULevel;
class UNetworkDevice;
class UPrimitive;
class URenderDevice;
class USaveGameDevice;
class UViewport;
class APlayerController;

// GFrameCounter (Core): the main loop's 64-bit frame count, advanced once a
// frame after the engine tick; bit 0 is the frame parity.

class UEngine : public USubsystem
{
    DECLARE_CLASS(UEngine, USubsystem, CLASS_Abstract | CLASS_Config | 0x8, Engine)
public:
    static constexpr s32 VirtualSlotCount = 54;
    UEngine() {}

    virtual void Tick(float DeltaSeconds) = 0; // 29 (replaces the subsystem tick)
    virtual void Init() = 0;                   // 30
    virtual void Exit() = 0;                   // 31
    // Command text, output, compiled-action list or null, trigger mode; 1 when handled.
    virtual s32 Exec(const char* Command, FOutputDevice& Ar, void* CompiledActions,
                     s32 TriggerMode) = 0;                                                   // 32
    virtual void Flush(s32 Flag) = 0;                                                        // 33
    virtual void ApplyDisplaySettings() = 0;                                                 // 34
    virtual void ForwardDisplayCall() = 0;                                                   // 35
    virtual s32 HandleTypedKey(UViewport* Viewport, u8 Key) = 0;                             // 36
    virtual s32 HandleInputEvent(UViewport* Viewport, s32 Key, s32 Action, float Delta) = 0; // 37
    virtual void DrawViewport(UViewport* Viewport) = 0;                                      // 38
    virtual void CaptureChange(UViewport* Viewport) = 0;                                     // 39
    virtual void SetPointerPosition(UViewport* Viewport, float X, float Y) = 0;              // 40
    virtual void EngineHookA() = 0;                                                          // 41
    virtual void EngineHookB() = 0;                                                          // 42
    virtual void EngineHookC() = 0;                                                          // 43
    virtual void RequestTravel(const char* URL, s32 TravelType) = 0;                         // 44
    virtual s32 MixChallenge() { return 0; }                                                 // 45
    virtual float GetTickRateLimit() = 0;                                                    // 46
    virtual void ProgressMessage() {}                                                        // 47
    virtual void EngineSlot48() {}                                                           // 48
    virtual s32 EngineSlot49() { return 0; }                                                 // 49
    virtual void EngineSlot50() {}                                                           // 50
    virtual s32 EngineSlot51() { return 0; }                                                 // 51
    virtual void EngineSlot52() {}                                                           // 52
    virtual s32 EngineSlot53() { return 0; }                                                 // 53

    UPrimitive* DefaultPrimitive;
    UClient* Client;
    UAudioSubsystem* Audio; // null when sound is off
    UViewport* AudioViewport;
    URenderDevice* RenderDevice;
    USaveGameDevice* SaveGameDevice;
    UNetworkDevice* NetworkDevice;
    s32 StatFps, StatRender, StatHardware, StatGame, StatAnim, StatMisc1, StatMemory, StatMatinee, StatMisc2,
        StatColl, StatLight, StatSkinning, StatMisc3, StatResetDone;
    s32 CacheSizeMegs;
    u32 UseSound;
    float MeasuredTickRate;
    FString TravelData;
    FString SaveFileName;
    s32 PendingSave;
    s32 PendingLoad;
};

class UGameEngine : public UEngine
{
    DECLARE_CLASS(UGameEngine, UEngine, CLASS_Config | 0x8, Engine)
public:
    static constexpr s32 VirtualSlotCount = 61;
    UGameEngine() {}

    // Command text and output: Exec with no compiled-action list.
    virtual s32 ExecCommand(const char* Command, FOutputDevice& Ar) = 0; // 54
    virtual ULevel* OpenURL(const FURLRecord& URL, FString& Error) = 0;  // 55
    virtual ULevel* LoadMap(const FURLRecord& URL, FString& Error) = 0;  // 56
    virtual void SaveGameHook() = 0;                                     // 57
    virtual void ReloadForLoadGame() = 0;                                // 58
    virtual void MapChangeHook() {}                                      // 59
    virtual void LoadGamePackage() = 0;                                  // 60

    ULevel* Level; // the current level
    ULevel* EntryLevel;
    FURLRecord LastURL;
    s32 PresentPending;
    FString GameStrings[3];
    TArray<FString> ServerPackages;
};

// The game engine the program runs; set by the launcher, null before.
extern UGameEngine* GGameEngine;
extern UViewport* GViewports[2];
extern APlayerController* GPlayerControllers[2];
