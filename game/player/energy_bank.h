// The player's energy bank: an integer store with a maximum that the
// special powers draw on, changed over time by a list of modifiers script
// adds (a drain while a power is held, a refill after a delay, a bonus over
// a few seconds). Script ticks it once a frame through its one native; a
// tick walks the modifier list once.
#pragma once

#include "core/object/object.h"

#include <cstddef>

// ModifierFlags bits.
enum EEnergyModifierFlags : u32
{
    EMOD_Active = 0x1,        // bActive: the modifier runs its ticks
    EMOD_FillOnFailure = 0x2, // bFillOnFailure: a gain that does not fit fills the store
};

// One modifier of the bank, as script lays it out (11 words).
struct FEnergyModifier
{
    s32 ModifierId;    // passed with the failure event
    float ActiveTime;  // seconds active; below -1 a restart request
    float WaitTime;    // seconds waited while not active
    float StartDelay;  // seconds before it starts by itself; 0.001 or less: never
    s32 TicksDone;     // amounts applied so far
    s32 MaxTicks;      // amounts to apply; negative: no limit
    s32 HoldCount;     // above 0: does not start by itself
    u32 ModifierFlags; // EEnergyModifierFlags
    s32 Amount;        // per tick: positive drains, zero or negative adds its magnitude
    float Interval;    // seconds between ticks
    u32 ModifierScriptWord;
};
static_assert(sizeof(FEnergyModifier) == 44 && offsetof(FEnergyModifier, Interval) == 36);

class UKVTEnergyBank : public UObject
{
    DECLARE_CLASS(UKVTEnergyBank, UObject, 0, Korvath)
public:
    UKVTEnergyBank() {}

    // Advances every modifier by DeltaTime, in array order, applying at most
    // one due amount each, starting the waiting ones whose delay has passed
    // and removing those that applied all their amounts. A gain that does
    // not fit raises "EnergyBankModifierFailed" on BankOwner.
    void TickModifiers(float DeltaTime);

    DECLARE_NATIVE(TickModifiers) // 1522

    u32 BankScriptWord;
    TArray<FEnergyModifier> Modifiers;
    s32 EnergyMaximum;
    s32 Energy; // 0 to EnergyMaximum
    UObject* BankOwner;
};
