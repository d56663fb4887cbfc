// Info actors: AInfo (an actor with no body), AZoneInfo (one zone of the BSP
// model: its sound and AI links and terrain), ASkyZoneInfo, ALevelInfo (the
// level's own zone and its clock, pause, event gate, manager references and
// screen effects; always actor 0 of the level) and AGameInfo (the game rules
// object and its game events).
//
// Costs: a handful of actors per level. Only the fields native code reads
// are named; each keeps the relative order of its owning code, and the
// script-only fields between them are the script classes' business (the
// trailing blocks keep the console's instance sizes in view). Slots declared
// pure belong to the zone, level and game code and are defined there.
#pragma once

#include "core/containers/string.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "engine/actor/actor.h"

class AController;
class ANavigationPoint;
class APhysicsVolume;
class APlayerController;
class USound;
class ATerrainInfo;
class URadialBlurManager;
class URibbonTrailManager;
class UTargetInfoManager;
class UESList;
class UTexture;

class AInfo : public AActor
{
    DECLARE_CLASS(AInfo, AActor, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AInfo() {}
};

// A zone's link to a neighbouring zone (sound and AI hearing).
class UZoneInfoLink : public UObject
{
    DECLARE_CLASS(UZoneInfoLink, UObject, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 29;
    UZoneInfoLink() {}
    AZoneInfo* LinkZone;
    TArray<UObject*> AIListeners;
    float AIAttenuation;
    u32 Unused;
    float SoundFactor;
    struct FDoorFactor
    {
        AActor* Door;
        float Factor;
    };
    TArray<FDoorFactor> DoorFactors;
    FString LinkText;
};

class AZoneInfo : public AInfo
{
    DECLARE_CLASS(AZoneInfo, AInfo, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    AZoneInfo();
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);
    // Iterator: every actor of a class (Actor when none) in this zone, or
    // in the level info's zone, which counts as every zone.
    DECLARE_NATIVE(ZoneActors) // 308

    // How well AI here hears Other: 0 for this zone, 1 without an AI link,
    // else the link's attenuation lowered by its listeners'
    // "AIZoneAttenuation" answers.
    float GetAIAttenuation(AZoneInfo* Other);
    // GetAIAttenuation is not exactly 1.
    bool CanHearZone(AZoneInfo* Other);
    // How much of a sound in Other reaches this zone: 1 for this zone, the
    // direct link's factor, else the best path through one neighbour, 1
    // when there is no path.
    float GetSoundFactor(AZoneInfo* Other);

    TArray<UZoneInfoLink*> SoundLinks;
    TArray<UZoneInfoLink*> AILinks;
    TArray<ATerrainInfo*> Terrains; // rebuilt from the level's terrain actors after a load
    TArray<u32> ZoneArrays[4];      // the zone's other arrays (script)
    FName ZoneNames[9];             // None at construction
    u32 ZoneFlags;                  // bit 2: distance fog
    FColor FogColor;
    float FogNear;
    float FogFar;
    u8 AmbientBrightness; // the zone's ambient colour as hue, saturation, value
    u8 AmbientHue;
    u8 AmbientSaturation;
    s32 NearDistance; // the near and far distances of views standing in the zone
    s32 FarDistance;
    AZoneInfo* SkyZone; // the sky zone seen through the zone's sky surfaces
    // The zone's music, played when the listener is in the zone.
    USound* MusicSound;
    s32 MusicSwitch; // non-zero: the music plays
    s32 MusicKind;
    u32 SoundZoneFlags; // bit 0: indoor
    // Height fog, handed to the render interface with the zone's distance
    // fog while HeightFogFlags bit 0 is set.
    u32 HeightFogFlags;
    float HeightFog[6];
    FColor HeightFogColor;
    u8 HostPadding[20]; // keeps subclasses from packing into the tail
};

class ASkyZoneInfo : public AZoneInfo
{
    DECLARE_CLASS(ASkyZoneInfo, AZoneInfo, 0, Engine)
public:
    static constexpr s32 VirtualSlotCount = 111;
    ASkyZoneInfo() {}
};

// ALevelInfo flag bits read by native code.
enum ELevelInfoFlags : u32
{
    LIF_RotatingSky = 0x4,           // bit 2: sky views turn the sky zone with the sky rotation
    LIF_EventsEnabled = 0x200000,    // set by the map load; actor events pass only with it
    LIF_PlayersOnly = 0x400000,      // first mode word bit 22: forces tick type 1
    LIF_HighDetail = 0x800000,       // bit 23: the map load sets it unless the render device's mode word is 0
    LIF_NoHitPrediction = 0x1000000, // bit 24: projectiles trace only their own segment for hits
    LIF_SoundsMuted = 0x4000000,     // bit 26: script's PlaySound plays nothing (set during begin-play)
    LIF_PathsBuilt = 0x8000000,      // bit 27: the path network is built; a new navigation point clears it
};
// How many pooled-class counts the level info holds (game package, then framework).
constexpr s32 LEVEL_PRECACHE_GAME_COUNTS = 40;
constexpr s32 LEVEL_PRECACHE_COUNTS = 48;
// Second mode word.
constexpr u32 LIF2_TickWhilePaused = 0x10;
// ALevelInfo::LevelFlags bits.
enum ELevelStateFlags : u32
{
    LVF_MenuLevel = 0x4,         // the front-end menu level: menu pages, no HUD, no network check
    LVF_ClientTickA = 0x1000000, // both set by every engine tick of a level with a client
    LVF_ClientTickB = 0x2000000,
};
// ALevelInfo::SavedGameFlags: set by the engine tick after a save that did not fail.
constexpr u32 LVS_Saved = 0x2;
// AGameInfo::GameFlags bits.
constexpr u32 GAME_NetworkCheckOff = 0x4; // the engine tick does not watch the network status
// Request word.
constexpr u32 LIR_PauseSound = 0x2;

class ALevelInfo : public AZoneInfo
{
    DECLARE_CLASS(ALevelInfo, AZoneInfo, CLASS_Config, Engine)
public:
    static constexpr s32 VirtualSlotCount = 114;
    ALevelInfo() {}
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);
    DECLARE_NATIVE(GetAddressURL)         // 890: "host:port" of the level's URL
    DECLARE_NATIVE(GetLocalURL)           // 889: the level's URL as text
    DECLARE_NATIVE(Set2DFilterEffectMode) // 891
    DECLARE_NATIVE(CallLevelHook)         // 1532
    DECLARE_NATIVE(GetFrameDeltaTime)     // 1250
    DECLARE_NATIVE(StartRotationEffect)   // 2004

    // The level info is its own zone, the level model's zone 0.
    void UpdateZoneAndVolume(s32 NoEvents, s32 ResetRegion) override; // 55
    void RegisterInVolumes() override {}                              // 56
    virtual void LevelHookA() {}                                      // 111
    virtual void LevelHook() {}        // 112: the framework's level info fills it
    virtual float GetFrameDeltaTime(); // 113: GTickDeltaTime

    // The level's default physics volume, spawned on first use.
    APhysicsVolume* GetDefaultPhysicsVolume();
    // Starts a screen rotation of Degrees over Duration (types 6 and 7 turn
    // at a fixed rate); the running effect's rotation is folded into the
    // accumulated one first. Duration 0 is refused for the other types.
    void StartRotationEffect(s32 Type, s32 Duration, s32 Degrees);

    // One step of the incremental path-node scan the level tick runs: walks
    // the navigation chain from PathNodeCursor and traces at most one path
    // node within 4000 units of the local pawn, filing it as visible or, when
    // hidden but in a zone linked to the pawn's, as linked.
    void UpdatePathNodeVisibility();
    // The physics volume for Location and Actor: the default volume, beaten
    // (strictly, in order) by higher-priority volumes that hold the point.
    APhysicsVolume* FindPhysicsVolume(const FVector& Location, AActor* Actor, s32 bUseTouching);
    // One rendered view's step of the view rotation (modes 0-11) over the
    // frame's delta in whole milliseconds; Rotator gets the rotation to apply.
    void StepViewRotation(FRotator& Rotator);

    u32 ModeFlags;  // events enabled, players only, detail
    u32 ModeFlags2; // tick while paused
    u32 RequestFlags;
    s32 PauseState; // non-zero while paused: the level clock stops
    float LevelTimeCopy;
    float FrameDeltaTime;
    s32 OwnerOnlyTick;
    AActor* ChangedActors; // head of the changed-actor list
    class AGameInfo* Game;
    s32 Year, Month, Day, DayOfWeek, Hour, Minute, Second, SubSecond;
    AController* ControllerList;
    ANavigationPoint* NavigationPointList;
    // The path-node scan's tables (null: free slot) and where it resumes.
    ANavigationPoint* VisiblePathNodes[10];
    ANavigationPoint* LinkedPathNodes[30];
    ANavigationPoint* PathNodeCursor;
    UTargetInfoManager* TargetInfoManager;
    URibbonTrailManager* RibbonTrailManager;
    URadialBlurManager* RadialBlurManager;
    UESList* TimerWaitList;
    UTexture* DefaultTexture; // its frame stands in for a static-mesh section without material
    s32 BrightnessOffset;
    // Screen filters (modes 0-5 of Set2DFilterEffectMode).
    u32 FilterEnableBits;  // bits 28-31: modes 0-3
    u32 FilterEnableBits2; // bits 0, 1: modes 4, 5
    FColor FilterColor;
    float FilterAlpha;
    u32 FilterValue2;
    u32 FilterValue3;
    float FilterScale3;
    u8 FilterLevel4;
    u8 FilterLevel5;
    float FilterScale5;
    // The view rotation effect.
    u32 RotationEffectFlags;    // 0x4 running (the renderer steps it), 0x8 steps subtract
    s32 RotationEffectType;     // the mode, 0-11; 0 when done
    s32 RotationEffectTime;     // elapsed milliseconds
    s32 RotationEffectDuration; // total milliseconds
    s32 RotationEffectPhase;    // ramp progress
    s32 RotationEffectAngle;    // ramp limit
    s32 RotationEffectStep;     // ramp rate, angle units per millisecond
    FRotator RotationEffectRotation;
    // Written and read by the map load.
    FString ComputerName;
    FString EngineVersionText; // "829"
    FString MinVersionText;    // "600"
    FString SoundMapName;      // the audio subsystem's sound map of the level
    AActor* RenderActor;       // kept rendered with a record of its own
    // The pooled-class counts of the game-package precache: 40 of the game
    // package's classes, then 8 of the framework's.
    s32 PrecacheCounts[LEVEL_PRECACHE_COUNTS];
    float LightScale;            // scales every light's colour
    u8 DefaultAmbientBrightness; // ambient of actors outside every zone
    u32 LevelFlags;              // ELevelStateFlags
    u32 SavedGameFlags;          // bit 1: the game was saved on this level
    u8 HostPadding[8];           // keeps subclasses from packing into the tail
};

class AGameInfo : public AInfo
{
    DECLARE_CLASS(AGameInfo, AInfo, CLASS_Config, Engine)
public:
    static constexpr s32 VirtualSlotCount = 112;
    AGameInfo();
    // The name-table look-up of the class's natives (native_lookup.cpp).
    static FNativeEntry* FindNative(const char* Text);
    // The game-event lists: each name once per list.
    DECLARE_NATIVE(AddTravelGameEvent)  // 879
    DECLARE_NATIVE(AddLocalGameEvent)   // 878
    DECLARE_NATIVE(GameEventRegistered) // 881: in either list
    DECLARE_NATIVE(RemoveGameEvent)     // 880: every copy, from both lists

    // The peers' names and player parameters of a network game, peer 0 this
    // console; the engine's post-start-up hands them over. Empty here.
    virtual void SetNetworkPlayers(const TArray<FString>& Names, const TArray<s32>& Parameters) // 111
    {
        (void)Names, (void)Parameters;
    }

    FName GameNames[8];                  // None at construction
    APlayerController* PlayerController; // the local player's
    // A network game's first and second player's controllers (script sets them).
    APlayerController* PlayerController1;
    APlayerController* PlayerController2;
    TArray<FName> LocalGameEvents;
    TArray<FName> TravelGameEvents;
    FString GameStrings[6];
    u32 GameFlags;      // GAME_*
    u32 HostPadding[1]; // keeps subclasses from packing into the tail
};

// The rotation of the finished rotation effects, which the renderer reads;
// the view rotation's blend back to the level starts from the quaternion.
extern FMatrix GRotationEffectMatrix;
extern FQuat GRotationEffectQuat;
