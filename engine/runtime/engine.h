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

class AActor;
class FArchive;
class UAudioSubsystem;
class UClient;
class ULevel;
class UNetworkDevice;
class UPrimitive;
class URenderDevice;
class USaveGameDevice;
class UPackage;
class UPlayer;
class UViewport;
class APlayerController;
class FUiHost;

// GFrameCounter (Core): the main loop's 64-bit frame count, advanced once a
// frame after the engine tick; bit 0 is the frame parity.

class UEngine : public USubsystem
{
    DECLARE_CLASS(UEngine, USubsystem, CLASS_Abstract | CLASS_Config | 0x8, Engine)
public:
    static constexpr s32 VirtualSlotCount = 54;
    UEngine() {}
    // The configuration properties CacheSizeMegs and UseSound (category
    // "Settings"); no tick rate is measured yet (0 in the defaults).
    void StaticConstructor();

    // Removes the engine from the root set, clears the audio subsystem and
    // the client, releases the URL defaults, the memory stacks' spare chunks
    // and the memory cache.
    void DestroyObject() override;             // 9
    void Serialize(FArchive& Ar) override;     // 10
    virtual void Tick(float DeltaSeconds) = 0; // 29 (replaces the subsystem tick)
    // The base start-up: event names, URL defaults, the engine memory stack
    // (64 KB chunks) and memory cache (64 KB, 4,096 items), the default
    // primitive and the temporary-object holder (both kept in the root set
    // with the engine), and the script part of every native-only class.
    virtual void Init(); // 30
    // Stops and deletes the audio subsystem.
    virtual void Exit(); // 31
    // Command text, output, compiled-action list or null, trigger mode; 1
    // when handled. Offered to the system object, the client, the audio
    // subsystem and the statistics switches; a handler runs a command at
    // once, also while a key binding compiles.
    virtual s32 Exec(const char* Command, FOutputDevice& Ar, void* CompiledActions, s32 TriggerMode); // 32
    // The subsystem command entry: Exec with no compiled-action list (without
    // it the game engine stayed abstract and was made as a plain object).
    bool Exec(const char* Command, FOutputDevice& Ar) override { return Exec(Command, Ar, nullptr, 0) != 0; }
    // Empties the memory cache and has the client flush every viewport's
    // render device.
    virtual void Flush(s32 Flag);        // 33
    virtual void ApplyDisplaySettings(); // 34: through the client to every render device
    virtual void ForwardDisplayCall();   // 35: the same with the devices' display call
    // A typed key while the main loop runs: the interaction master decides.
    virtual s32 HandleTypedKey(UViewport* Viewport, s32 Key, u16 Character); // 36
    // A key event while the main loop runs: the input's key state, then the
    // menus (only when Context, the input read's argument, allows them),
    // then the input's key processing with the key's compiled actions.
    virtual s32 HandleInputEvent(UViewport* Viewport, s32 Key, s32 Action, float DeltaSeconds,
                                 void* CompiledActions, s32 Context); // 37
    // Draws one frame of the viewport; Blit asks for the frame to be shown
    // (presented at the next draw), HitData and HitSize the hit-test buffer.
    virtual void DrawViewport(UViewport* Viewport, s32 Blit, u8* HitData, s32* HitSize) = 0; // 38
    virtual void CaptureChange(UViewport* Viewport, u32 Flags) = 0;                          // 39
    virtual void SetPointerPosition(UPlayer* Player, float X, float Y) = 0;                  // 40
    virtual void EngineHookA() = 0;                                                          // 41
    virtual void EngineHookB() = 0;                                                          // 42
    virtual void EngineHookC() = 0;                                                          // 43
    // Stores the travel on the player's viewport; the tick carries it out.
    virtual void RequestTravel(UPlayer* Player, const char* URL, s32 Items, s32 TravelType,
                               const char* SaveName) = 0; // 44
    virtual u32 MixChallenge(u32 Challenge)               // 45
    {
        (void)Challenge;
        return 0;
    }
    virtual float GetTickRateLimit() { return 0.0f; } // 46: no limit
    // Two lines of progress text shown for Seconds; the game engine shows none.
    virtual void ProgressMessage(const char* Text, const char* Text2, float Seconds) // 47
    {
        (void)Text, (void)Text2, (void)Seconds;
    }
    virtual void EngineSlot48() {}           // 48
    virtual s32 EngineSlot49() { return 0; } // 49
    virtual void EngineSlot50() {}           // 50
    virtual s32 EngineSlot51() { return 0; } // 51
    virtual void EngineSlot52() {}           // 52
    virtual s32 EngineSlot53() { return 0; } // 53

    // Keeps the viewport for the audio subsystem; with sound on, the client
    // flag set and no "NOSOUND" switch, makes the configured audio device
    // ("ini:Engine.Engine.AudioDevice", required), which is deleted again
    // when it refuses to register.
    void CreateAudioSubsystem(UViewport* Viewport);
    // Adds 1 to GEngineFrameCount; the main loop calls it after each tick.
    static void IncrementFrameCount();
    // Hands the actor to the audio subsystem's per-actor update, when there is one.
    void PassActorToAudio(AActor* Actor);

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
    // LastURL of the empty text, the frame-rate statistics on (3).
    UGameEngine();
    // Clears the level, deletes the UI manager the engine made, then the
    // engine base's destruction.
    void DestroyObject() override;         // 9
    void Serialize(FArchive& Ar) override; // 10: adds the two levels
    // One frame: killed objects, the devices, the current and entry levels,
    // the UI, the travel hand-over to the launcher, the viewports' repaint,
    // a pending save or load and the network failure page.
    void Tick(float DeltaSeconds) override; // 29
    // The game start-up: the campaign table, the client and the devices of
    // the "Engine.Engine" keys, the start map, the interaction master, the
    // two viewports and their players, the UI scenes and the audio subsystem.
    void Init() override; // 30
    // The engine base's exit, then the render device is deleted.
    void Exit() override; // 31
    // The camera of the viewport's controller: the level scene and overlays,
    // or the canvas list while the canvas's mode word is set; a black frame
    // while the network game has timed out.
    void DrawViewport(UViewport* Viewport, s32 Blit, u8* HitData, s32* HitSize) override; // 38

    // OPEN, TRAVEL, SAVEGAME, LOADGAME, the level and the game actor's exec
    // functions, then the engine base's commands.
    s32 Exec(const char* Command, FOutputDevice& Ar, void* CompiledActions, s32 TriggerMode) override; // 32
    using UEngine::Exec;
    // With flag 0x8, captures the pointer for a lone unfocused viewport of a
    // running level; with 0x10 releases it unless the client keeps it.
    void CaptureChange(UViewport* Viewport, u32 Flags) override;         // 39
    void SetPointerPosition(UPlayer* Player, float X, float Y) override; // 40
    void EngineHookA() override {}                                       // 41
    void EngineHookB() override {}                                       // 42
    void EngineHookC() override {}                                       // 43
    void RequestTravel(UPlayer* Player, const char* URL, s32 Items, s32 TravelType,
                       const char* SaveName) override; // 44
    u32 MixChallenge(u32 Challenge) override;          // 45
    float GetTickRateLimit() override { return 0.0f; } // 46

    // Command text and output: Exec with no compiled-action list.
    virtual s32 ExecCommand(const char* Command, FOutputDevice& Ar) // 54
    {
        return Exec(Command, Ar, nullptr, 0);
    }
    // Opens the URL (a link file's replaces it): 1 when the map loaded or the
    // entry level was entered; else 0 with the localised error, or an empty
    // one for another protocol.
    virtual s32 OpenURL(FURLRecord& URL, FString& Error); // 55
    // Leaves the current level and loads the map's level "MyLevel" (a
    // missing package is fatal), sets it up and starts play in it: the new
    // level, with LastURL the URL.
    virtual ULevel* LoadMap(const FURLRecord& URL, FString& Error); // 56
    // Answers 1 and writes nothing: the save-game device keeps the profile,
    // so no caller may take the answer as a saved file.
    virtual s32 SaveGameHook(const char* FileName); // 57
    // Stops all sounds and travels to the last URL's map; always answers 1.
    virtual s32 ReloadForLoadGame(const char* FileName); // 58
    virtual void MapChangeHook() {}                      // 59: before a level is left
    // Precaches the pooled classes of the game and framework packages
    // ("Korvath", "Tarsis") with the level info's counts, then gives the
    // level exactly 8 empty spawnable-light slots.
    virtual void LoadGamePackage(); // 60

    // The package object of that name, or null.
    static UPackage* FindPackageByName(FName Name);
    // Spawns Count actors of the package's class into the level and parks
    // each in the level's actor pool, so that later spawns reuse them; the
    // first loads the deferred data of its static meshes. Nothing for a
    // count of 0 or below or a missing class.
    void PrecacheClass(UObject* Package, const char* ClassName, s32 Count);
    // Orders the level's actors: the first two, then the static actors
    // without per-frame render work (their count is StaticActorCount), the
    // static ones with it (up to FirstDynamicActor), then the others, each
    // entered in a tick row; makes the level info's render actor its record.
    // Flag is not read (the map load passes 0).
    void ReorderActors(s32 Flag);
    // Opens the map the command line names (its first token, or the one
    // after "SERVER"; the start-up map when there is none or it is a switch),
    // parsed against DefaultURL; a failure without an error text falls back
    // once to the start-up map. Answers the first parse.
    FURLRecord BrowseStartMap(const FURLRecord& DefaultURL);
    // Logs the players into the level through their viewports (players 0
    // and 1 with the network launch flag of each; the single-player
    // program's one player with flag 1), starts their input, opens their
    // windows and gives them input mode 1 with local input.
    void CreateViewports(const FURLRecord& URL);
    // After the profile is back: the network device's second start, the
    // players' input modes and network names (neither in the single-player
    // program, which uses viewport 0), the local player's UI pages, the sound
    // start-up and the save-game device.
    void PostInit();
    // The multiplayer post-start-up's players: the game's player list, the
    // input modes by launch mode and the players' local and master flags.
    // Answers the local viewport.
    UViewport* PostInitPlayers();
    // The lone viewport's pointer capture (a client with one viewport and a
    // level); with any other client the capture flag is cleared.
    void UpdateViewportCapture();

    ULevel* Level; // the current level
    ULevel* EntryLevel;
    FURLRecord LastURL;
    s32 PresentPending;
    FString GameStrings[3];
    TArray<FString> ServerPackages;
    s32 CaptureFlag; // the lone viewport's pointer is released (pause or no focus)
};

// The launcher's client flag (always set in this program): a default
// protocol URL with a host then fails without a text.
extern s32 GEngineClient;

// The zone distance table of a level: Distance[i][j] the number of portal
// hops from zone i to zone j (0 on the diagonal, 255 when unreachable), from
// each zone's mask of the zones that touch it.
void BuildZoneDistances(const u64 Connectivity[64], u8 Distance[64][64]);

// The launcher's memory-image archives for the map load's per-actor
// static-mesh records: the reader while an image is read, the writer while
// one is recorded; null otherwise. Stand-in: null (no image) until the
// launcher's engine start-up hands its image archives over.
extern FArchive* GMapImageReader;
extern FArchive* GMapImageWriter;
// Reads the memory image's per-actor static-mesh records into a loaded
// level: per actor a flag word, and after a flag of 1 the instance's data
// array (the archive's checked array form) and word. Stops at the first
// archive error.
void ReadMapImageRecords(ULevel* Level, FArchive& Reader);

// Makes GLocalPlayerLight (the light the console's actor lighting sets as
// hardware light 0) for the viewport's player actor, dropping the one made
// before; none without a viewport or actor.
void MakeLocalPlayerLight(UViewport* Viewport);
// Drops GLocalPlayerLight.
void ReleaseLocalPlayerLight();

// Counted by UEngine::IncrementFrameCount.
extern s32 GEngineFrameCount;
// The game engine's tick count: 1 at load, one more after every tick that
// reaches the viewports' repaint, 1 again while an origin launch stops the
// tick. The scene's actor passes make their first-frame records while it
// reads 1.
extern u64 GEngineTickCount;
// Set once the network error page has been opened; it opens once a run.
extern u8 GNetworkErrorShown;
// What makes the UI manager: installed by the program entry with the menus;
// while none is installed the engine runs without menus (tools, tests).
extern FUiHost* (*GCreateUiHost)();

// The launcher's network launch mode: 0 none, 1 host, 2 join, 3 a network
// game started through the communication structure. The launcher writes it.
extern s32 GNetLaunchMode;
// The launch flag of player 0 or 1 in the current launch mode: host mode
// (and, in mode 3, the hosting console) gives player 0 flag 1 and player 1
// flag 0; the others the reverse.
s32 PlayerLaunchFlag(s32 Player);
// The engine's viewports and players: 1 in the single-player program, 2 in
// the multiplayer one.
s32 EnginePlayerCount();

// The game engine the program runs; set by the launcher, null before.
extern UGameEngine* GGameEngine;
extern UViewport* GViewports[2];
extern APlayerController* GPlayerControllers[2];
// Set while a saved game is being restored; the level model then skips its
// polygon-set work at finish-load.
extern s32 GLoadingSavedGame;

// Set once a travel has been handed to the launcher; SAVEGAME and LOADGAME
// are then ignored.
extern s32 GTravelStarted;
// Set by a TRAVEL command with "ORIGINLAUNCHN=": the travel was started by
// the launch origin.
extern s32 GOriginLaunch;
// The player controller's render-map value saved by "STAT RENDER" when it
// enters mode 1 and given back in mode 0.
extern s32 GStatRenderSaved;
// The engine's global flag word; bit 0 is set while the camera view's
// overlay step draws the HUD and the UI.
extern u32 GEngineFlags;
constexpr u32 ENGINE_DrawingOverlays = 0x1;

// Holds the addresses of static pointers to temporary objects (the line
// batch's materials, say). A garbage collection's reference pass sets every
// registered pointer to null and forgets the addresses, so the object is
// collected and made again on its next use.
class UGlobalTempObjects : public UObject
{
    DECLARE_CLASS(UGlobalTempObjects, UObject, 0x8, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UGlobalTempObjects() {}
    void DestroyObject() override;         // 9
    void Serialize(FArchive& Ar) override; // 10
    // Sets every registered pointer to null and empties the list.
    void ClearSlots();

    TArray<UObject**> Slots;
};
// The one holder, made by the engine's start-up and kept in the root set.
extern UGlobalTempObjects* GGlobalTempObjects;

// Drives an engine without a client: creates the configured game engine and
// ticks it until the main loop is asked to quit, measuring the tick rate.
class UServerCommandlet : public UCommandlet
{
    DECLARE_CLASS(UServerCommandlet, UCommandlet, 0x8, Engine)
public:
    UServerCommandlet() {}
    // Class defaults: commandlet flags 0x1, 0x2 and 0x10 set, 0x4 and 0x8 clear.
    void StaticConstructor();
    s32 Main(const char* Params) override; // 29
};
