/*
 * Answers the HUD pages' questions about the running game by casting plain engine objects to the
 * game's classes and reading their fields. An object of another class gives zero, null or a
 * default value, so a page can ask without knowing which game or controller is active. Objects
 * handed out here, such as weapons, the character, the HUD actor and the countdown, serve as
 * arguments for further calls. A few methods write back: they change HUD flag bits, clear requests
 * the page has dealt with, and switch the full inventory through a script event.
 */
#include "ui/menus/pages/hud_game_access.h"

#include "game/game_rules.h"
#include "game/player/character.h"
#include "game/player/player_controller.h"

#include "framework/gameplay/gameplay_objects.h"
#include "framework/hud/hud.h"

// The page's bit names are the game's.
static_assert(kModeGaugeMode == KVTGAUGE_Mode && kModeGaugeSelectA == KVTGAUGE_SelectA &&
              kModeGaugeOff == KVTGAUGE_Off);
static_assert(kStatusRestrictedLayout == KVTHUDSTATUS_RestrictedLayout);
// Flag words pass between game and page untranslated, so both sets of constants must have equal
// values; a difference stops the build here.
static_assert(kRefillHealth == u32(KVTREFILL_Health) && kRefillEnergy == u32(KVTREFILL_Energy) &&
              kRefillEnergySecondRate == u32(KVTREFILL_EnergySecondRate));
// kMerchantWares is also the bound GetWare checks before it indexes the controller's wares.
static_assert(kCharacterHudOff == KVTCHARHUD_HudOff && kMerchantWares == KVT_MERCHANT_WARES);

namespace
{

// Read's answer for Object when it is of class T; Absent otherwise.
template <class T, class R, class F> R HudFieldOf(UObject* Object, R Absent, F Read)
{
    // Absent fixes the result type as well as the fallback: 0u makes the answer unsigned, 0.0f
    // makes it a float. Read runs only on an object that passed the cast.
    const T* Typed = T::CastObject(Object);
    return Typed ? R(Read(*Typed)) : Absent;
}

// A limit of the game's match rules; 0 without them.
s32 HudRuleOf(AGameInfo* Game, s32 UKVTMPGameSettings::*Limit)
{
    // The member pointer picks the limit, so one function serves them all. A 0 may mean no match
    // settings or a limit that is itself 0.
    return HudFieldOf<AKVTGameInfo>(
        Game, 0, [&](const AKVTGameInfo& Info) { return Info.MPSettings ? Info.MPSettings->*Limit : 0; });
}

AKVTPlayerController* KorvathControllerOf(UObject* Object)
{
    return AKVTPlayerController::CastObject(Object);
}

// The inventory is the controller's player character, with its four slots
// and its current weapon.
AKVTVessa* InventoryOf(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    // Null for a controller of another class and also for one that has no character at the moment.
    return Player ? Player->Vessa : nullptr;
}

// One of three per-controller counters; 0 for another index.
s32 CounterOf(const s32 (&Counters)[3], s32 Index)
{
    // The parameter is a reference to an array of exactly three, so a counter array of another
    // length would not compile.
    return Index >= 0 && Index < 3 ? Counters[Index] : 0;
}

// Sets the HUD actor's full-inventory request to On and tells its script.
void SendFullInventory(UObject* HudActor, bool On)
{
    AEMainHUD* Hud = AEMainHUD::CastObject(HudActor);
    if (!Hud) return;
    // Stored before the event is called, so script code that reads the field during the call
    // already sees the new value.
    Hud->FullInventoryRequest = On ? 1u : 0u;
    // The event takes its arguments as a raw block of memory, so this struct must keep the layout
    // of the script function's parameters.
    struct
    {
        u32 On;
    } Parms{On ? 1u : 0u};
    Hud->CallEvent(Hud->FindEventFunction(FName::FromText("FullInventory"), 0), &Parms);
}

HudGameAccess GKorvathHudAccess;

} // namespace

// The object has internal linkage; other files, such as the goal page, reach it through this
// pointer.
HudGameAccess* g_HudGameAccess = &GKorvathHudAccess;

UObject* HudGameAccess::GetPlayer(AGameInfo* Game, s32 Number)
{
    if (!Game) return nullptr;
    // Players count from 1: 0, 3 or any other number gives null.
    return Number == 1 ? Game->PlayerController1 : Number == 2 ? Game->PlayerController2 : nullptr;
}

UObject* HudGameAccess::GetLocalPlayer(AGameInfo* Game)
{
    // A field of its own, read independently of the numbered pair that GetPlayer uses.
    return Game ? Game->PlayerController : nullptr;
}

s32 HudGameAccess::GetTimeLimit(AGameInfo* Game)
{
    // This field is named for minutes while the one behind GetRemainingTime is named for seconds,
    // so the two results are not directly comparable.
    return HudRuleOf(Game, &UKVTMPGameSettings::TimeLimitMinutes);
}

float HudGameAccess::GetRemainingTime(AGameInfo* Game)
{
    return HudFieldOf<AKVTGameInfo>(Game, 0.0f,
                                    [](const AKVTGameInfo& Info) { return Info.TimeLimitSeconds; });
}

float HudGameAccess::GetTimerWarning(AGameInfo* Game)
{
    return HudFieldOf<AKVTGameInfo>(Game, 0.0f, [](const AKVTGameInfo& Info) { return Info.TimerWarning; });
}

s32 HudGameAccess::GetCreditLimit(AGameInfo* Game)
{
    return HudRuleOf(Game, &UKVTMPGameSettings::CreditLimit);
}

s32 HudGameAccess::GetKillLimit(AGameInfo* Game)
{
    return HudRuleOf(Game, &UKVTMPGameSettings::KillLimit);
}

s32 HudGameAccess::GetVictoryCondition(AGameInfo* Game)
{
    // 0 is also the answer without match settings, so it does not prove that a condition was
    // chosen.
    return HudRuleOf(Game, &UKVTMPGameSettings::VictoryCondition);
}

u32 HudGameAccess::GetHudFlags(UObject* Controller)
{
    // The qualified name selects the base class's word, the one ChangeHudFlags writes. Plain
    // ControlFlags would read the derived class's member of the same name.
    return HudFieldOf<AKVTPlayerController>(
        Controller, 0u, [&](const AKVTPlayerController& P) { return P.APlayerController::ControlFlags; });
}

void HudGameAccess::ChangeHudFlags(UObject* Controller, u32 Bits, bool On)
{
    if (AKVTPlayerController* Player = KorvathControllerOf(Controller))
    {
        // The engine controller's word, not the game controller's own
        // ControlFlags (whose bit 15 is bDrawAimOverlay).
        u32& Flags = Player->APlayerController::ControlFlags;
        // Bits outside the mask are kept: with flags 5 and mask 4, On leaves 5 and off gives 1.
        Flags = On ? Flags | Bits : Flags & ~Bits;
    }
}

u32 HudGameAccess::GetModeGaugeFlags(UObject* Controller)
{
    return HudFieldOf<AKVTPlayerController>(Controller, 0u,
                                            [&](const AKVTPlayerController& P) { return P.ModeGaugeFlags; });
}

u32 HudGameAccess::GetStatusFlags(UObject* Controller)
{
    return HudFieldOf<AKVTPlayerController>(Controller, 0u,
                                            [&](const AKVTPlayerController& P) { return P.HudStatusFlags; });
}

s32 HudGameAccess::GetMerchantMenuState(UObject* Controller)
{
    return HudFieldOf<AKVTPlayerController>(
        Controller, 0, [&](const AKVTPlayerController& P) { return P.MerchantMenuState; });
}

MerchantWare HudGameAccess::GetWare(UObject* Controller, s32 Index)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    // A bad index or a foreign controller gives a value-initialised ware instead of reading past
    // the table.
    if (!Player || Index < 0 || Index >= kMerchantWares) return {};
    const FKVTMerchantWare& Ware = Player->MerchantWares[Index];
    // Filled by position, so the order must follow the fields of MerchantWare.
    return {Ware.Price, Ware.Bought, Ware.Neutral, Ware.Highlight};
}

float HudGameAccess::GetLevel(UObject* Controller)
{
    return HudFieldOf<AKVTPlayerController>(Controller, 0.0f,
                                            [&](const AKVTPlayerController& P) { return P.GaugeLevel; });
}

bool HudGameAccess::HasInventory(UObject* Controller)
{
    return InventoryOf(Controller) != nullptr;
}

u32 HudGameAccess::GetRefillFlags(UObject* Controller)
{
    // The game keeps this word signed; it is converted so that the page can test it with its
    // unsigned bit constants.
    return HudFieldOf<AKVTPlayerController>(
        Controller, 0u, [&](const AKVTPlayerController& P) { return u32(P.RefillRequests); });
}

void HudGameAccess::ClearRefillFlags(UObject* Controller, u32 Bits)
{
    // Only the named bits go: clearing 1 from 3 leaves 2, so a refill request the page has not
    // handled yet stays pending. The masking is done unsigned and converted back for the signed
    // field.
    if (AKVTPlayerController* Player = KorvathControllerOf(Controller))
        Player->RefillRequests = s32(u32(Player->RefillRequests) & ~Bits);
}

UObject* HudGameAccess::GetInventoryWeapon(UObject* Controller, s32 Slot)
{
    const AKVTVessa* Inventory = InventoryOf(Controller);
    // Slots run from 0 to 3. Null can mean a bad slot, no character or a slot holding nothing.
    return Inventory && Slot >= 0 && Slot < 4 ? Inventory->WeaponSlots[Slot] : nullptr;
}

UObject* HudGameAccess::GetCurrentWeapon(UObject* Controller)
{
    const AKVTVessa* Inventory = InventoryOf(Controller);
    // Read from the character's own weapon field, not looked up among the slots.
    return Inventory ? Inventory->Weapon : nullptr;
}

s32 HudGameAccess::GetWeaponAmmo(UObject* Weapon)
{
    // Count A is what the page shows as ammunition and count B, read below, as its maximum; the
    // two must not be swapped.
    return HudFieldOf<AEWeapon>(Weapon, 0, [](const AEWeapon& Held) { return Held.WeaponCountA; });
}

s32 HudGameAccess::GetWeaponMaxAmmo(UObject* Weapon)
{
    return HudFieldOf<AEWeapon>(Weapon, 0, [](const AEWeapon& Held) { return Held.WeaponCountB; });
}

s32 HudGameAccess::GetCredits(UObject* Controller)
{
    return HudFieldOf<AKVTPlayerController>(Controller, 0,
                                            [&](const AKVTPlayerController& P) { return P.ScoreCredits; });
}

s32 HudGameAccess::GetKills(UObject* Controller)
{
    return HudFieldOf<AKVTPlayerController>(Controller, 0,
                                            [&](const AKVTPlayerController& P) { return P.ScoreKills; });
}

s32 HudGameAccess::GetCounter(UObject* Controller, s32 Index)
{
    return HudFieldOf<AKVTPlayerController>(
        Controller, 0, [&](const AKVTPlayerController& P) { return CounterOf(P.PanelCounters, Index); });
}

s32 HudGameAccess::GetResultCounter(UObject* Controller, s32 Index)
{
    // A second set of three, separate from the panel counters, with the same answer of 0 for an
    // index outside 0 to 2.
    return HudFieldOf<AKVTPlayerController>(
        Controller, 0, [&](const AKVTPlayerController& P) { return CounterOf(P.ResultCounters, Index); });
}

s32 HudGameAccess::GetScoreValue(UObject* Controller)
{
    return HudFieldOf<AKVTPlayerController>(Controller, 0,
                                            [&](const AKVTPlayerController& P) { return P.ScoreValue; });
}

bool HudGameAccess::GetCountersRequest(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    // Reading leaves the bit set, so the request is seen again until ClearCountersRequest is
    // called.
    return Player && (Player->HudRequestFlags & KVTHUDREQ_Counters);
}

void HudGameAccess::ClearCountersRequest(UObject* Controller)
{
    // Other requests share this word, so only the counters bit is taken out.
    if (AKVTPlayerController* Player = KorvathControllerOf(Controller))
        Player->HudRequestFlags &= ~KVTHUDREQ_Counters;
}

UObject* HudGameAccess::GetCharacter(UObject* Controller)
{
    // Character and inventory are the same object, so this is non-null exactly when HasInventory
    // is true.
    return InventoryOf(Controller);
}

u32 HudGameAccess::GetCharacterFlags(UObject* Character)
{
    // Expects the object from GetCharacter; passing the controller itself would give 0.
    return HudFieldOf<AKVTVessa>(Character, 0u,
                                 [](const AKVTVessa& Vessa) { return Vessa.CharacterHudFlags; });
}

UObject* HudGameAccess::GetHudActor(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    // The HUD is cast too, so a HUD of another class is reported as none.
    return Player ? AEMainHUD::CastObject(Player->MyHUD) : nullptr;
}

void HudGameAccess::RequestFullInventory(UObject* HudActor)
{
    SendFullInventory(HudActor, true);
}

void HudGameAccess::ResumeFromFullInventory(UObject* HudActor)
{
    // The same event as RequestFullInventory, called with 0, which also resets the request field.
    SendFullInventory(HudActor, false);
}

void HudGameAccess::ReadHudConfig(UObject* HudActor, HudConfig& Config)
{
    const AEMainHUD* Hud = AEMainHUD::CastObject(HudActor);
    // Config is left untouched here, so whatever the caller put in it beforehand stays in force.
    if (!Hud) return;
    // Eleven values matched by position: a field added to or moved within HudConfig needs the same
    // change here.
    Config = {Hud->LowGaugePercent,        Hud->LowAmmoPercent,       Hud->LevelRate,
              Hud->RefillPercentPerSecond, Hud->RefillNoticeHoldMs,   Hud->MessageBaseMs,
              Hud->MessagePerCharMs,       Hud->MessagePromptDelayMs, Hud->CaptionMs,
              Hud->HealthRefillRate,       Hud->EnergyRefillRate};
}

UObject* HudGameAccess::GetCountdown(UObject* HudActor)
{
    const AEMainHUD* Hud = AEMainHUD::CastObject(HudActor);
    // The page hands this object to ReadCountdown rather than reading the timer itself.
    return Hud ? Hud->Countdown : nullptr;
}

HudCountdown HudGameAccess::ReadCountdown(UObject* Countdown)
{
    const AETimer* Timer = AETimer::CastObject(Countdown);
    // The default countdown stands for a missing timer, so the caller needs no separate test.
    if (!Timer) return {};
    // Copied at the time of the call; the page must read again to follow a running timer.
    return {(Timer->CountdownFlags & ETIMER_Active) != 0, Timer->CountdownRemaining, Timer->CountdownWarning};
}
