// The HUD status block: the plain values the game package's HUD update
// native writes once a frame and the HUD page reads every frame (the HUD
// also writes Spare and Energy when a page opens, and the two blink flags).
// One record for the whole program, zero at start. Costs nothing: a fixed
// 80-byte record read and written in place on "user_main".
#pragma once

#include "core/base/core_types.h"

#include <cstddef>

struct HudStatus
{
    float Spare;        // 1.0 when a HUD page opens, 0.0 by the game; read by neither
    float Energy;       // 0.0 to 1.0
    float Health;       // the pawn's health, 1.0 without a pawn
    float MaxHealth;    // the pawn's maximum health, 1.0 without a pawn
    float HackDuration; // seconds the running interaction's bar fills towards; 0.0 when none
    s32 WeaponSlot;     // weapon display value 0 to 6
    s32 ActionState;    // action display value 0 to 9
    s32 InHackState;    // 1 while the player has an interaction target
    s32 Multiplier;     // shown as the value + 1
    s32 Mode;           // player mode 0 to 4 of the mode icons
    u8 Unused[3];
    u8 ActionBlink;
    float WeaponValue;
    float WeaponValueMax;
    s32 WeaponAlert; // 3 or 0
    float ModeHealth;
    float Heat;
    u8 Overheated;
    u8 HasWeapon;
    u8 WeaponBlink;
    u8 Padding;
    s32 Ammo;
    s32 MaxAmmo;
    float WeaponFraction;
};
static_assert(sizeof(HudStatus) == 80);
static_assert(offsetof(HudStatus, HackDuration) == 16 && offsetof(HudStatus, Mode) == 36);
static_assert(offsetof(HudStatus, ActionBlink) == 43 && offsetof(HudStatus, WeaponAlert) == 52);
static_assert(offsetof(HudStatus, Overheated) == 64 && offsetof(HudStatus, WeaponBlink) == 66);
static_assert(offsetof(HudStatus, Ammo) == 68 && offsetof(HudStatus, WeaponFraction) == 76);

inline HudStatus g_HudStatus{};
