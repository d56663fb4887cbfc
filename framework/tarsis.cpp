// The framework package's class table, its event names and its class-wide
// arrays.
#include "framework/framework_classes.h"
#include "framework/gameplay/projectiles.h"
#include "framework/hud/hud.h"
#include "framework/tarsis.h"

#include "core/base/program_variant.h"
#include "core/core_startup.h"

#include "framework/ai/ai_controller.h"
#include "framework/ai/goals.h"
#include "framework/ai/group_ai.h"
#include "framework/ai/navigation_points.h"
#include "framework/ai/patterns.h"
#include "framework/ai/strategies.h"
#include "framework/game_info.h"
#include "framework/player/player_info.h"

// Holds the package's class getters and its event names, with the helpers that register and raise
// those events. The event variables, their texts and the pointers to them all expand from
// FOR_EACH_TARSIS_EVENT, so one index means the same event in both arrays.
// RegisterTarsisEventNames has to run before an event is raised through a TARSIS_ variable,
// because until then the variable holds None. The number of class entries is tied to
// TARSIS_CLASS_COUNT: too many do not compile, while too few leave null getters that
// RegisterTarsisClasses would call.
UClass* (*const GTarsisClasses[TARSIS_CLASS_COUNT])() = {
    &ATarsisMainHUD::StaticClass,
    &UEGoalFactory::StaticClass,
    &ATarsisLevelInfo::StaticClass,
    &AEZoneInfo::StaticClass,
    &ATarsisGameInfo::StaticClass,
    &AEInfoPoint::StaticClass,
    &AEFocusPoint::StaticClass,
    &AEPawn::StaticClass,
    &AEAIPawn::StaticClass,
    &AEGameplayObject::StaticClass,
    &AEUsableItem::StaticClass,
    &AEWeapon::StaticClass,
    &AETwoHandedWeapon::StaticClass,
    &AEDestroyableObject::StaticClass,
    &AEAbstractUsableTurretControl::StaticClass,
    &AELight::StaticClass,
    &AEDynamicSunLight::StaticClass,
    &AEVolume::StaticClass,
    &AESaveCheckPointVolume::StaticClass,
    &AESoundVolume::StaticClass,
    &AEBlasterBoltDamage::StaticClass,
    &AEGenericDamage::StaticClass,
    &AEPlayerController::StaticClass,
    &AEAIController::StaticClass,
    &AEMainHUD::StaticClass,
    &APatrolPoint::StaticClass,
    &AEDynamicNavPoint::StaticClass,
    &AESpawnableNavPoint::StaticClass,
    &AEGroupAI::StaticClass,
    &AETimer::StaticClass,
    &AETextureManager::StaticClass,
    &AETICON::StaticClass,
    &AETGAME::StaticClass,
    &AEProjectile::StaticClass,
    &AEGrenade::StaticClass,
    &AEBlasterBolt::StaticClass,
    &AEPlayerInfo::StaticClass,
    &AEFadeableActor::StaticClass,
    &AEPlayerCam::StaticClass,
    &AEPickup::StaticClass,
    &AEPattern::StaticClass,
    &AEScriptedPattern::StaticClass,
    &AEZoneAI::StaticClass,
    &AEEventTrigger::StaticClass,
    &AECommunicationBox::StaticClass,
    &AESoundTrigger::StaticClass,
    &AEMusic::StaticClass,
    &AEGoalList::StaticClass,
    &UESubActionPatternCue::StaticClass,
    &UESubActionFade::StaticClass,
    &UEStrategyPattern::StaticClass,
    &UEStrategyGenericNPC::StaticClass,
    &UEStrategyMilitary::StaticClass,
    &UEStrategyAllAttack::StaticClass,
    &UEStrategyTurretReaction::StaticClass,
    &UEStrategyCoverAttack::StaticClass,
    &UEStrategyKidnap::StaticClass,
    &UEStrategyFactory::StaticClass,
    &UEGoal::StaticClass,
    &UEGoalExtended::StaticClass,
    &UEGoalMain::StaticClass,
    &UEAIProperty::StaticClass,
    &UETransmissionObj::StaticClass,
    &UETrainingData::StaticClass,
    &UENote::StaticClass,
    &UECanvas::StaticClass,
    &UEBitTable::StaticClass,
};

// The returned pointers are dropped; the getters are called for their effect alone.
void RegisterTarsisClasses()
{
    for (UClass* (*Get)() : GTarsisClasses)
        Get();
}

// The event-name variables hold None until the names are registered.
#define DEFINE_TARSIS_EVENT(Text) FName TARSIS_##Text = FName::FromNumber(0);
FOR_EACH_TARSIS_EVENT(DEFINE_TARSIS_EVENT)
#undef DEFINE_TARSIS_EVENT

#define TARSIS_EVENT_TEXT(Text) #Text,
const char* const GTarsisEventTexts[TARSIS_EVENT_COUNT] = {FOR_EACH_TARSIS_EVENT(TARSIS_EVENT_TEXT)};
#undef TARSIS_EVENT_TEXT

#define TARSIS_EVENT_VARIABLE(Text) &TARSIS_##Text,
// Pointers and not copies, so that registration writes into the TARSIS_ variables themselves.
FName* const GTarsisEventNames[TARSIS_EVENT_COUNT] = {FOR_EACH_TARSIS_EVENT(TARSIS_EVENT_VARIABLE)};
#undef TARSIS_EVENT_VARIABLE

// Compares the addresses of the variables and not their names, since before registration they all
// hold None and would look alike. Index must lie between 0 and TARSIS_EVENT_COUNT - 1; it is not
// checked.
bool IsTarsisEventInThisBuild(s32 Index)
{
    const FName* Variable = GTarsisEventNames[Index];
    if (Variable == &TARSIS_PossiblyAttackFromCover) return GBuildSinglePlayer != 0;
    if (Variable == &TARSIS_SendTurretJumpEvent || Variable == &TARSIS_RegisterWithTurrets)
        return !GBuildSinglePlayer;
    return true;
}

// A single-player build leaves out the two turret events, any other build only the cover event, so
// the count is two or one below TARSIS_EVENT_COUNT.
s32 TarsisEventCountInThisBuild()
{
    s32 Count = 0;
    for (s32 i = 0; i < TARSIS_EVENT_COUNT; i++)
        Count += IsTarsisEventInThisBuild(i) ? 1 : 0;
    return Count;
}

void RegisterTarsisEventNames()
{
    // Events outside this build are passed over and their variables stay None. Calling this again
    // just assigns the names anew.
    for (s32 i = 0; i < TARSIS_EVENT_COUNT; i++)
        if (IsTarsisEventInThisBuild(i)) *GTarsisEventNames[i] = FName::FromText(GTarsisEventTexts[i], 2);
}

// Receiver must not be null. The function found goes to CallEvent unchecked, and Parms must have
// the layout that event expects, as FAddGoalParms has for AddGoal.
void RaiseTarsisEvent(UObject* Receiver, FName Name, void* Parms)
{
    Receiver->CallEvent(Receiver->FindEventFunction(Name, 0), Parms);
}

// Must stay above the flag below: initialisers in one source file run from top to bottom, so the
// array is constructed before its address is handed over.
TArray<u8> GLastTravelBlock;
// Filled on the engine heap at a map start with travel data: a soft restart
// drops it with the heap.
static const bool GLastTravelBlockForgotten = (appForgetArrayAtRestart(&GLastTravelBlock), true);
