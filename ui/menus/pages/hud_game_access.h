// What the HUD page reads of the game: the game info's players and match
// timer, the local player controller's HUD flags, level, inventory,
// character and HUD actor, the HUD actor's settings and its countdown; and
// what the match pages read and set: the error bits of the flag word, the
// merchant's wares and the result counters. The pages reach them through
// g_HudGameAccess, one call per value.
//
// The access reads the game package's records: the game info
// (AKVTGameInfo), the player controller (AKVTPlayerController, whose
// inventory is its player character), the character (AKVTVessa) and the
// framework's main HUD (AEMainHUD) with its countdown timer (AETimer). An
// object of another class, or a missing one, answers as absent: null, 0,
// every flag clear. Each call is one cast and one field read.
#pragma once

#include "core/base/core_types.h"

class AGameInfo;
class UObject;

// The controller's HUD flag word: the engine player controller's flag word
// (the one the staged map start and the renderer's black frame use).
constexpr u32 kHudFlagScriptedHudOff = 0x1000000;
constexpr u32 kHudFlagBlackScreen = 0x2000000;
// Bits 14 and 15: set while the network error page shows an error.
constexpr u32 kHudFlagNetworkError = 0xC000;
// The controller's mode-gauge flag word.
constexpr u32 kModeGaugeMode = 0x4;
constexpr u32 kModeGaugeSelectA = 0x8;
constexpr u32 kModeGaugeOff = 0x10;
// The controller's refill-request bits.
constexpr u32 kRefillHealth = 0x1;
constexpr u32 kRefillEnergy = 0x2;
constexpr u32 kRefillEnergySecondRate = 0x40;
// The controller's status word: the restricted HUD layout.
constexpr u32 kStatusRestrictedLayout = 0x20000000;
// The controlled character's flag word: the HUD is off.
constexpr u32 kCharacterHudOff = 0x4;

// The eleven HUD settings of the main HUD actor.
struct HudConfig
{
    s32 LowGaugePercent = 0;
    s32 LowAmmoPercent = 0;
    float LevelRate = 0.0f;
    s32 RefillPercentPerSecond = 0;
    s32 RefillNoticeHoldMs = 0;
    s32 MessageBaseMs = 0;
    s32 MessagePerCharMs = 0;
    s32 MessagePromptDelayMs = 0;
    s32 CaptionMs = 0;
    float HealthRefillRate = 0.0f;
    float EnergyRefillRate = 0.0f;
};

// A countdown's state as the single-player HUD shows it.
struct HudCountdown
{
    bool Active = false;
    float Remaining = 0.0f;
    float Warning = 0.0f;
};

// One of the merchant's 13 wares as the controller holds it.
struct MerchantWare
{
    float Price = 0.0f;
    s32 Bought = 0;
    s32 Neutral = 0;
    s32 Highlight = 0;
};
constexpr s32 kMerchantWares = 13;

// The calls are virtual so that tests can stand a recording access in.
class HudGameAccess
{
public:
    virtual ~HudGameAccess() = default;

    // Player 1 or 2 of the game info; null when absent.
    virtual UObject* GetPlayer(AGameInfo*, s32);
    // The game info's local player controller; null when absent.
    virtual UObject* GetLocalPlayer(AGameInfo*);
    // The game rules' time limit in minutes (0: no timer).
    virtual s32 GetTimeLimit(AGameInfo*);
    // Seconds of the match left, and the warning time of the timer.
    virtual float GetRemainingTime(AGameInfo*);
    virtual float GetTimerWarning(AGameInfo*);
    // The game rules' credit and kill limits (0: none).
    virtual s32 GetCreditLimit(AGameInfo*);
    virtual s32 GetKillLimit(AGameInfo*);
    // The game rules' victory: 0 by credits, 1 by kills.
    virtual s32 GetVictoryCondition(AGameInfo*);

    virtual u32 GetHudFlags(UObject*);
    // Sets (On) or clears Bits of the controller's HUD flag word.
    virtual void ChangeHudFlags(UObject*, u32, bool);
    virtual u32 GetModeGaugeFlags(UObject*);
    virtual u32 GetStatusFlags(UObject*);
    // Non-zero while the merchant menu is open (multiplayer).
    virtual s32 GetMerchantMenuState(UObject*);
    // Ware 0 to 12 of the controller's merchant (multiplayer).
    virtual MerchantWare GetWare(UObject*, s32);
    // 0.0 to 2.0.
    virtual float GetLevel(UObject*);
    virtual bool HasInventory(UObject*);
    // The controller's refill-request bits: 1 health, 2 energy, 4/8/16/32
    // weapon slots 0 to 3, 64 energy at the second rate.
    virtual u32 GetRefillFlags(UObject*);
    virtual void ClearRefillFlags(UObject*, u32);
    // The inventory's weapon in slot 0 to 3 and its current weapon; null
    // when none (or without an inventory).
    virtual UObject* GetInventoryWeapon(UObject*, s32);
    virtual UObject* GetCurrentWeapon(UObject*);
    // A weapon's ammunition and maximum ammunition.
    virtual s32 GetWeaponAmmo(UObject*);
    virtual s32 GetWeaponMaxAmmo(UObject*);
    // The credits and kills of the controller's score record, and its three
    // further counters (0 to 2).
    virtual s32 GetCredits(UObject*);
    virtual s32 GetKills(UObject*);
    virtual s32 GetCounter(UObject*, s32);
    // The three result counters stored after those (0 to 2), and the score
    // record's value after the kills: the match results show them.
    virtual s32 GetResultCounter(UObject*, s32);
    virtual s32 GetScoreValue(UObject*);
    // The controller's request to show the player panels.
    virtual bool GetCountersRequest(UObject*);
    virtual void ClearCountersRequest(UObject*);
    // The controlled character, null when none, and its flag word.
    virtual UObject* GetCharacter(UObject*);
    virtual u32 GetCharacterFlags(UObject*);
    // The controller's main HUD actor; null when none.
    virtual UObject* GetHudActor(UObject*);
    // Sets the HUD actor's full-inventory request and sends it the script
    // event "FullInventory" with true.
    virtual void RequestFullInventory(UObject*);
    // Clears the HUD actor's full-inventory request and sends it the script
    // event "FullInventory" with false (the game resumes).
    virtual void ResumeFromFullInventory(UObject*);

    // The HUD actor's settings; Config is left as it is without an actor.
    virtual void ReadHudConfig(UObject*, HudConfig&);
    // The object the HUD actor refers to as its countdown; null when none.
    virtual UObject* GetCountdown(UObject*);
    virtual HudCountdown ReadCountdown(UObject*);
};

// Never null: the game package's access unless a test stands in its own.
extern HudGameAccess* g_HudGameAccess;
