// The game's spawning: spawn fountains and their records, and the respawn
// group AI.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "framework/ai/group_ai.h"
#include "framework/game_info.h"
#include "framework/player/player_info.h"

// The head of one of a spawn fountain's records; the rest is script's.
struct FSpawnEntry
{
    s32 EntryValueA;
    s32 EntryValueB;
    TArray<u32> EntryItems;
};

// ASpawnFountain::FountainFlags bit 1: the fountain is spawning.
constexpr u32 FOUNTAIN_Busy = 0x2;

// A respawning group's spawn point; script spawns from it.
class ASpawnFountain : public AKeypoint
{
    DECLARE_CLASS(ASpawnFountain, AKeypoint, 0, Korvath)
public:
    ASpawnFountain() {}

    TArray<FSpawnEntry> SpawnEntries;
    u32 FountainFlags; // FOUNTAIN_*
};

constexpr s32 RESPAWN_FOUNTAINS = 4;

// An AI group that stays alive while script still has members to spawn
// from its fountains, and asks script for the next enemy when a member
// leaves. Its queries cost a walk of the member list at most.
class ARespawnGroupAI : public AEGroupAI
{
    DECLARE_CLASS(ARespawnGroupAI, AEGroupAI, CLASS_Config, Korvath)
public:
    // Every name None.
    ARespawnGroupAI();

    // Not empty while a member is listed, or while spawns are pending from
    // a busy fountain.
    s32 HasNoMembers() override; // 112
    // The group's removal; then the last throwable member's leaving stops
    // the fountains, any other leaving raises "SpawnNextEnemy".
    void RemovePawn(APawn* Pawn) override; // 113
    // The living members and those still to be spawned.
    s32 CountLivingMembers() override; // 114
    bool AnyFountainBusy() const;

    FName FountainNames[RESPAWN_FOUNTAINS];
    FName RespawnTag; // script's
    s32 SpawnsLeft;   // members still to be spawned (script keeps it)
    ASpawnFountain* Fountains[RESPAWN_FOUNTAINS];
};
