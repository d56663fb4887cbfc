// The player's state carried from one campaign map to the next inside one
// run of the single-player program (a soft restart keeps it; a relaunch of
// the program loses it, and the travel records cover that case): position,
// gauge level, health, ammunition, goals and checkpoint progress, captured by
// the game's player controller and applied to the next map by the kind of
// map transition. Costs: one record and seven string tables of at most 20
// entries. Main thread only.
#pragma once

#include "core/containers/string.h"
#include "core/math/rotator.h"
#include "core/math/vector.h"

// Goals and checkpoints the record holds at most.
constexpr s32 kTravelGoalCount = 20;
constexpr s32 kTravelCheckpointCount = 20;

struct FTravelState
{
    FVector Location;
    FRotator Rotation;
    float GaugeLevel;
    s32 ScriptValue; // the controller's script-only integer
    s32 GoalPriority[kTravelGoalCount];
    s32 GoalCompleted[kTravelGoalCount]; // 0 or 1
    // Bit 0 of each checkpoint's flag word; the entry after the last
    // checkpoint captured holds -1.
    s32 CheckpointReached[kTravelCheckpointCount];
    s32 CurrentCheckpoint;
    s32 Armed; // a capture is wanted at the next map change
    float HealthRatio;
    s32 WeaponAmmo[4];
};

// Zero at program load.
extern FTravelState GTravelState;

// The captured goals' texts, one entry per goal in list order: the goal's ID
// as text and its six strings.
extern TArray<FString> GTravelGoalIds;
extern TArray<FString> GTravelNoteSections;
extern TArray<FString> GTravelNoteKeys;
extern TArray<FString> GTravelNotePackages;
extern TArray<FString> GTravelShrinkSections;
extern TArray<FString> GTravelShrinkKeys;
extern TArray<FString> GTravelShrinkPackages;
// Empties the seven tables, keeping room for 20 entries each.
void EmptyTravelGoalTables();
// The tables' texts live on the engine heap, which a soft restart rebuilds:
// the restart sets them aside outside it and forgets the tables, and the next
// pass puts them back once its heap is up. Nothing is kept when the program
// ends instead.
void SetTravelGoalTablesAside();
void RestoreTravelGoalTables();

// Set with transition kind 1 by the load page: the next restore of a
// restoring kind brings back the gauge level only.
extern s32 GRestoreGaugeOnly;
