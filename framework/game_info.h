// The framework's level-wide actors: its game info, which staggers the AI's
// perception over three frames, draws a random actor of the level info's
// pick list every frame, issues the automatic quick save shortly after a map
// load and maps input action names for script; its level info, which marks
// the weapons of living group members on request; and the zone info, info
// point and focus point, which have only their companions. A game info tick
// costs at most 2 × (pick list length) random draws.
#pragma once

#include "engine/gameplay/static_mesh_actors.h"
#include "framework/gameplay/lights_volumes.h"
#include "framework/gameplay/triggers.h"

// GameInfoFlags bit 0: quick save in the fifth frame after a map load.
constexpr u32 GAMEINFO_QuickSaveOnStart = 0x1;
// KindFlags bit 1: the actor may be drawn from the level info's pick list.
constexpr u32 KF_RandomPickable = 0x2;

class ATarsisGameInfo : public AGameInfo
{
    DECLARE_CLASS(ATarsisGameInfo, AGameInfo, CLASS_Config, Tarsis)
public:
    ATarsisGameInfo() {}

    // Advances the perception slot, draws from the pick list, quick-saves
    // in frame 5 when asked, clears the perception count, then the actor tick.
    s32 Tick(float DeltaTime, s32 TickType) override; // 32

    // The action code of a name (exact comparison), 0 for none of them.
    static s32 GetInputActionCode(const char* Name);
    // The one name a code gives back, "" for codes without a name.
    static const char* GetInputActionName(s32 Code);

    DECLARE_NATIVE(GetInputActionName) // 552
    DECLARE_NATIVE(GetInputActionCode) // 553

    s32 CurrentPerceptionSlot; // 0, 1, 2: the AI controllers whose slot it is perceive this frame
    s32 PerceptionWorkCount;   // perception passes and sight tests of this frame
    u32 GameInfoFlags;         // GAMEINFO_*
    FString GameInfoStrings[2];
    float NoiseRadii[4];
};

// ATarsisLevelInfo::TarsisLevelFlags bit 0: AI controllers do not fire.
constexpr u32 TARSISLEVEL_NoAIFire = 0x1;

class ATarsisLevelInfo : public ALevelInfo
{
    DECLARE_CLASS(ATarsisLevelInfo, ALevelInfo, CLASS_Config, Tarsis)
public:
    ATarsisLevelInfo() {}

    void LevelHookA() override {}                     // 111
    void LevelHook() override { MarkGroupWeapons(); } // 112: level-info native 1532

    // Sets WEAPON_GroupMarked on both held weapons of every living member
    // pawn of every AI group of the level; marks set earlier stay.
    void MarkGroupWeapons();

    TArray<AActor*> RandomPickList; // filled by script; entries may be null
    s32 RandomPickIndex;            // the index last drawn
    class AEMusic* MusicActor;      // drives the quiet mode and the music's states
    USound* MovementSound;          // the player's movement sound (rate-limited)
    // The sound state kept with a save: ambient loops, music, playing actor
    // ambients, the three output volumes and the reverb preset.
    TArray<USound*> SavedAmbientSounds;
    USound* SavedMusic;
    TArray<AActor*> SavedAmbientActors;
    float SavedOutputVolumes[3];
    s32 SavedReverbPreset;
    // Placed after the fields above: the checkpoints of the level and the
    // identifier of the one the player last reached.
    s32 CurrentCheckPoint;
    TArray<class AESaveCheckPointVolume*> CheckPoints;
    class UEStrategyFactory* StrategyFactory; // the level's strategy pool; script creates it
    // The designated-target record: its controller's pawn is seen by its
    // view cone alone (no trace) by AI pawns with an enabled vision record,
    // and never by the others that have one; script sets it.
    APawn* DesignatedTarget;
    // Level seconds of the last chase route search: a failed one holds every
    // controller's next chase search back for half a second.
    float ChaseSearchTime;
    u32 TarsisLevelFlags; // TARSISLEVEL_*
    // The level's music actors (script fills the list): while one holds the
    // music (MUSIC_HoldsGroupMusic), a group's calm-music request waits.
    TArray<class AEMusic*> MusicActors;
    // The pattern that holds the exclusive transmission lock
    // (LVF_TransmissionLock); kept until that pattern lets go of it.
    class AEPattern* TransmissionOwner; // last field, so subclasses do not pack into a tail
};
// ALevelInfo::LevelFlags bit: an exclusive transmission runs.
constexpr u32 LVF_TransmissionLock = 0x40;

class AEZoneInfo : public AZoneInfo
{
    DECLARE_CLASS(AEZoneInfo, AZoneInfo, 0, Tarsis)
public:
    AEZoneInfo() {}
};

class AEInfoPoint : public AKeypoint
{
    DECLARE_CLASS(AEInfoPoint, AKeypoint, 0, Tarsis)
public:
    AEInfoPoint() {}
};

class AEFocusPoint : public AEInfoPoint
{
    DECLARE_CLASS(AEFocusPoint, AEInfoPoint, 0, Tarsis)
public:
    AEFocusPoint() {}
};
