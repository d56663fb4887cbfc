// The game's rules: its game info and the two-player game's settings and
// statistics.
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
#include "framework/player/player_info.h"

class AKVTLootSpawnManager;
class UKVTMPGameSettings;

// AKVTGameInfo::MPFlags bit 1: the multiplayer rules have been applied.
constexpr u32 KVTMP_RulesApplied = 0x2;

// The game's game info. In a network game of the multiplayer build it turns
// the session's ten setting indices into the match's limits and per-player
// values once per map start (nine session look-ups and a handful of writes).
class AKVTGameInfo : public ATarsisGameInfo
{
    DECLARE_CLASS(AKVTGameInfo, ATarsisGameInfo, CLASS_Config, Korvath)
public:
    AKVTGameInfo() {}

    // The engine's post-start-up hand-over: the multiplayer rules.
    void SetNetworkPlayers(const TArray<FString>& Names, const TArray<s32>& Parameters) override // 111
    {
        ApplyMultiplayerRules(Names, Parameters);
    }
    // Applies the session's settings to the settings object, the loot
    // spawner, both controllers and their pawns, and gives the remote peer's
    // name and parameter (entry 1 of each array) to the remote player's
    // controller. Does nothing in the single-player build.
    void ApplyMultiplayerRules(const TArray<FString>& Names, const TArray<s32>& Parameters);
    // Its two halves: the session's settings into the limits and the
    // per-player values (once a map start), and the remote peer's name and
    // parameter (every hand-over).
    void ApplyMatchSettings();
    void AssignRemotePlayer(const TArray<FString>& Names, const TArray<s32>& Parameters);
    // The helpers of the rules, each with one value (a write whose target is
    // missing is skipped).
    void SetLootGoods(s32 Count);
    void SetProtection(float Value);
    void SetRespawnTime(float Seconds);
    void ScaleEnergyMaximum(s32 Percent);
    void ScaleShieldMaximum(s32 Percent);

    // --- Fields read natively, in declaration order (script's lie between).
    AKVTLootSpawnManager* LootSpawnManager;
    UKVTMPGameSettings* MPSettings;
    float TimeLimitSeconds; // the match time left (the rules start it at the limit); 0: no time limit
    u32 MPFlags;            // KVTMP_*
    float TimerWarning;     // seconds left from which the HUD's match timer warns (script sets it)
    u32 HostPadding;        // keeps subclasses from packing into the tail
};

// The match's limits, written by the multiplayer rules; the rest is script's.
class UKVTMPGameSettings : public UObject
{
    DECLARE_CLASS(UKVTMPGameSettings, UObject, 0, Korvath)
public:
    UKVTMPGameSettings() {}

    s32 VictoryCondition;
    s32 CreditLimit;
    s32 TimeLimitMinutes;
    s32 KillLimit;
};

class UKVTMPGameStats : public UObject
{
    DECLARE_CLASS(UKVTMPGameStats, UObject, 0, Korvath)
public:
    UKVTMPGameStats() {}
};
