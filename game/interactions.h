// The game's interaction actors: interaction triggers and objects, hack
// consoles, loot and its spawn manager, pickups and switchable meshes.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "framework/game_info.h"
#include "framework/gameplay/gameplay_objects.h"
#include "framework/player/player_info.h"

class AKVTInteractionTrigger : public ATrigger
{
    DECLARE_CLASS(AKVTInteractionTrigger, ATrigger, 0, Korvath)
public:
    AKVTInteractionTrigger() {}

    FString InteractionText;
    TArray<u32> InteractionItems;
};

// A hack console's trigger: registered for name look-ups under the actor's
// two event names.
class AKVTHackConsoleTrigger : public AKVTInteractionTrigger
{
    DECLARE_CLASS(AKVTHackConsoleTrigger, AKVTInteractionTrigger, 0, Korvath)
public:
    AKVTHackConsoleTrigger() : ConsoleName(NAME_None) {}

    FName GetEventNameA() override { return EventNameA; } // 96
    FName GetEventNameB() override { return EventNameB; } // 98

    FName ConsoleName; // script's
};

class AKVTInteractionObject : public AEGameplayObject
{
    DECLARE_CLASS(AKVTInteractionObject, AEGameplayObject, CLASS_Config, Korvath)
public:
    AKVTInteractionObject() {}
};

class AKVTHackConsole : public AKVTInteractionObject
{
    DECLARE_CLASS(AKVTHackConsole, AKVTInteractionObject, CLASS_Config, Korvath)
public:
    AKVTHackConsole() {}
};

class AKVTDisguiseHackConsole : public AKVTHackConsole
{
    DECLARE_CLASS(AKVTDisguiseHackConsole, AKVTHackConsole, CLASS_Config, Korvath)
public:
    AKVTDisguiseHackConsole() {}
};

class AKVTLoot : public AEGameplayObject
{
    DECLARE_CLASS(AKVTLoot, AEGameplayObject, CLASS_Config, Korvath)
public:
    AKVTLoot() {}
};

class AKVTLootSpawnManager : public AActor
{
    DECLARE_CLASS(AKVTLootSpawnManager, AActor, CLASS_Config, Korvath)
public:
    AKVTLootSpawnManager() {}

    s32 GoodsCount; // the goods the multiplayer rules tell it to spawn
};

// A pickup that script can have culled beyond 3000 units of the view
// (MF_FarDrawAllowed); culled for this view it carries MF_SkipReducedTick.
class AKVTPickup : public AEPickup
{
    DECLARE_CLASS(AKVTPickup, AEPickup, CLASS_Config, Korvath)
public:
    AKVTPickup() {}
    s32 IsOutOfGroupRange(FLevelRenderView* View) override; // 106: skipped in this view
};

class AKVTToggleStaticMesh : public AActor
{
    DECLARE_CLASS(AKVTToggleStaticMesh, AActor, 0, Korvath)
public:
    AKVTToggleStaticMesh() {}
};
