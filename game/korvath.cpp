// The game package's class table and its event names.
#include "game/korvath.h"

#include "core/base/program_variant.h"

#include "game/camera/camera_volume.h"
#include "game/camera/jump_anchor.h"
#include "game/camera/player_cam.h"
#include "game/creatures.h"
#include "game/game_classes.h"
#include "game/game_rules.h"
#include "game/interactions.h"
#include "game/movie_player.h"
#include "game/player/character.h"
#include "game/player/energy_bank.h"
#include "game/player/player_controller.h"
#include "game/projectiles.h"
#include "game/spawning.h"
#include "game/turrets.h"

// Drives the package's start-up from fixed tables: one loop calls a getter per class so that its
// class object exists, another turns the event texts into names and stores them through a parallel
// table of pointers. One macro list yields the event variables, texts and pointers, so an index
// means the same event in each. Until the names are registered, native code that raises an event
// passes None. The state name look-up stands apart and uses none of the tables.
UClass* (*const GKorvathClasses[KORVATH_CLASS_COUNT])() = {
    &ASpawnFountain::StaticClass,
    &ARespawnGroupAI::StaticClass,
    &AKVTBasicWalker::StaticClass,
    &AKVTAbstractSkrel::StaticClass,
    &AKVTAbstractTromk::StaticClass,
    &AKVTAbstractBattleSuit::StaticClass,
    &AKVTAbstractGrolm::StaticClass,
    &AKVTAIProfessional::StaticClass,
    &AKVTAbstractSimpleGroupTurret::StaticClass,
    &AKVTAbstractTurret::StaticClass,
    &AKVTAbstractStalactite::StaticClass,
    &AKVTRobix::StaticClass,
    &AKVTRobixPattern::StaticClass,
    &AKVTBattleSuitLaser::StaticClass,
    &AKVTDrumoBigShot::StaticClass,
    &AKVTLaserBeamDetector::StaticClass,
    &AKVTGameInfo::StaticClass,
    &UKVTMPGameSettings::StaticClass,
    &UKVTMPGameStats::StaticClass,
    &AKVTGroundPound::StaticClass,
    &AKVTInteractionTrigger::StaticClass,
    &AKVTHackConsoleTrigger::StaticClass,
    &AKVTInteractionObject::StaticClass,
    &AKVTHackConsole::StaticClass,
    &AKVTDisguiseHackConsole::StaticClass,
    &AKVTJumpAnchor::StaticClass,
    &AKVTLoot::StaticClass,
    &AKVTLootSpawnManager::StaticClass,
    &AKVTTockController::StaticClass,
    &AKVTMoviePlayer::StaticClass,
    &AKVTPickup::StaticClass,
    &AKVTCameraVolume::StaticClass,
    &UKVTSubActionCameraShake::StaticClass,
    &AKVTPlayerCam::StaticClass,
    &AKVTPlayerController::StaticClass,
    &UKVTEnergyBank::StaticClass,
    &AKVTPulseField::StaticClass,
    &AKVTVessa::StaticClass,
    &AKVTShield::StaticClass,
    &AKVTVessaImpostor::StaticClass,
    &AKVTRocket::StaticClass,
    &AKVTShadow::StaticClass,
    &AKVTTockShadow::StaticClass,
    &AKVTDynamicShadow::StaticClass,
    &AKVTSniperBolt::StaticClass,
    &AKVTSniperHUD::StaticClass,
    &AKVTStunBolt::StaticClass,
    &AKVTSuicideRobixController::StaticClass,
    &AKVTVexa_FighterBlasterBolt::StaticClass,
    &AKVTToggleStaticMesh::StaticClass,
    &AKVTTrackFollower::StaticClass,
};

// Gives None for a null object, for one without a state frame or state node, and for one whose
// node is its own class. That last case means no state is active; without the test the class's
// name would pass for a state.
FName KorvathStateName(const UObject* Object)
{
    const FObjectStateFrame* Frame = Object ? Object->StateFrame : nullptr;
    return Frame && Frame->StateNode && Frame->StateNode != Object->GetClass() ? Frame->StateNode->GetFName()
                                                                               : FName(NAME_None);
}

void RegisterKorvathClasses()
{
    // The returned class objects are dropped: the call itself matters, as a class is built on
    // first use.
    for (UClass* (*Get)() : GKorvathClasses)
        Get();
}

// The event-name variables hold None until the names are registered.
#define DEFINE_KORVATH_EVENT(Text) FName KORVATH_##Text = FName::FromNumber(0);
FOR_EACH_KORVATH_EVENT(DEFINE_KORVATH_EVENT)
#undef DEFINE_KORVATH_EVENT

#define KORVATH_EVENT_TEXT(Text) #Text,
const char* const GKorvathEventTexts[KORVATH_EVENT_COUNT] = {FOR_EACH_KORVATH_EVENT(KORVATH_EVENT_TEXT)};
#undef KORVATH_EVENT_TEXT

#define KORVATH_EVENT_VARIABLE(Text) &KORVATH_##Text,
// The list and KORVATH_EVENT_COUNT must change together: a longer list does not compile, a shorter
// one leaves null pointers at the end that registration would write through.
FName* const GKorvathEventNames[KORVATH_EVENT_COUNT] = {FOR_EACH_KORVATH_EVENT(KORVATH_EVENT_VARIABLE)};
#undef KORVATH_EVENT_VARIABLE

// Compares the variable's address, not a position, so reordering the list is harmless. Index is
// not range-checked and must be 0 to 24.
bool IsKorvathEventInThisBuild(s32 Index)
{
    // The loot manager is the multiplayer program's alone.
    return !GBuildSinglePlayer || GKorvathEventNames[Index] != &KORVATH_InitLootManager;
}

s32 KorvathEventCountInThisBuild()
{
    s32 Count = 0;
    for (s32 i = 0; i < KORVATH_EVENT_COUNT; i++)
        Count += IsKorvathEventInThisBuild(i) ? 1 : 0;
    return Count;
}

void RegisterKorvathEventNames()
{
    // A skipped event leaves a gap, not a shift: in single-player, index 20 stays None and index
    // 21 still gets "LandCCHit".
    for (s32 i = 0; i < KORVATH_EVENT_COUNT; i++)
        if (IsKorvathEventInThisBuild(i)) *GKorvathEventNames[i] = FName::FromText(GKorvathEventTexts[i], 2);
}
