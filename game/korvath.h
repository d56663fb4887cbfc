// The game package "Korvath": the table of its 51 native classes, which the
// launcher registers at start-up, and the 25 event names through which its
// native code (and script) call script. Everything here runs once at
// start-up; an event name costs one name look-up when it is registered and
// one word afterwards.
//
// The package's natives register themselves by number from their own source
// files (the game library is linked whole), each through the core registry
// with its one-byte result kept beside it, so the table is complete before
// main. Script reaches them by number only.
#pragma once

#include "core/text/names.h"

class UClass;

// The package name every class of the table is built with.
constexpr const char* KORVATH_PACKAGE = "Korvath";

// The classes of the package, in the order of their registration.
constexpr s32 KORVATH_CLASS_COUNT = 51;
extern UClass* (*const GKorvathClasses[KORVATH_CLASS_COUNT])();
// Asks every class of the table for its class object, in table order (the
// launcher's registration of all classes).
void RegisterKorvathClasses();

// The event names in registration order.
// clang-format off
#define FOR_EACH_KORVATH_EVENT(X) \
    X(RotateTowardsRotator) X(RotateTowardsPosition) X(ThrowUser) X(TockLeaveShutDown) X(PlayBarkVessa) \
    X(SetEnergyBankMaximum) X(RotateTowardsPosition2) X(RotateTowardsRotator2) X(GetLockedAimPoint) \
    X(SendActorToPyrel) X(PauseNaturalRegenFromDamage) X(SpawnNextEnemy) X(SetFadeDirection) \
    X(SetShieldOffset) X(EnergyBankModifierFailed) X(SetFreeLookOn) X(SetFreeLookOff) X(ActivateVolume) \
    X(AddSparkEffectOnVictim) X(NotifyExitWallSlide) X(InitLootManager) X(LandCCHit) X(GetAnim) \
    X(ChangeSniperZoom) X(NotifyGroundPoundKill)
// clang-format on

// One variable per event, KORVATH_<text>: None from program start until
// RegisterKorvathEventNames gives it its name (its hash in hashed-name mode).
#define DECLARE_KORVATH_EVENT(Text) extern FName KORVATH_##Text;
FOR_EACH_KORVATH_EVENT(DECLARE_KORVATH_EVENT)
#undef DECLARE_KORVATH_EVENT

// Every text of the list; the single-player program registers all but
// "InitLootManager" (24), the multiplayer program all 25.
constexpr s32 KORVATH_EVENT_COUNT = 25;
// The parameter block of an event with one 32-bit parameter (or answer).
struct FEventWordParms
{
    u32 Word;
};
// The texts and their variables, in registration order.
extern const char* const GKorvathEventTexts[KORVATH_EVENT_COUNT];
extern FName* const GKorvathEventNames[KORVATH_EVENT_COUNT];

// Whether this program registers the name at Index.
bool IsKorvathEventInThisBuild(s32 Index);
// How many names this program registers: 25 or 24.
s32 KorvathEventCountInThisBuild();

// Makes every event name of this program from its text in add-and-mark mode
// and stores it (the other stays None); the launcher's engine initialisation
// calls it after the framework's names and before the engine's.
void RegisterKorvathEventNames();
