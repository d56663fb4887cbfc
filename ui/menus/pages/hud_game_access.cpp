#include "ui/menus/pages/hud_game_access.h"

#include "game/game_classes.h"
#include "game/player/player_controller.h"

#include "framework/framework_classes.h"

// The page's bit names are the game's.
static_assert(kModeGaugeMode == KVTGAUGE_Mode && kModeGaugeSelectA == KVTGAUGE_SelectA &&
              kModeGaugeOff == KVTGAUGE_Off);
static_assert(kStatusRestrictedLayout == KVTHUDSTATUS_RestrictedLayout);
static_assert(kRefillHealth == u32(KVTREFILL_Health) && kRefillEnergy == u32(KVTREFILL_Energy) &&
              kRefillEnergySecondRate == u32(KVTREFILL_EnergySecondRate));
static_assert(kCharacterHudOff == KVTCHARHUD_HudOff && kMerchantWares == KVT_MERCHANT_WARES);

namespace
{

AKVTGameInfo* KorvathGameOf(AGameInfo* Game)
{
    return AKVTGameInfo::CastObject(Game);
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
    return Player ? Player->Vessa : nullptr;
}

// One of three per-controller counters; 0 for another index.
s32 CounterOf(const s32 (&Counters)[3], s32 Index)
{
    return Index >= 0 && Index < 3 ? Counters[Index] : 0;
}

// Sets the HUD actor's full-inventory request to On and tells its script.
void SendFullInventory(UObject* HudActor, bool On)
{
    AEMainHUD* Hud = AEMainHUD::CastObject(HudActor);
    if (!Hud) return;
    Hud->FullInventoryRequest = On ? 1u : 0u;
    struct
    {
        u32 On;
    } Parms{On ? 1u : 0u};
    Hud->CallEvent(Hud->FindEventFunction(FName::FromText("FullInventory"), 0), &Parms);
}

HudGameAccess GKorvathHudAccess;

} // namespace

HudGameAccess* g_HudGameAccess = &GKorvathHudAccess;

UObject* HudGameAccess::GetPlayer(AGameInfo* Game, s32 Number)
{
    if (!Game) return nullptr;
    return Number == 1 ? Game->PlayerController1 : Number == 2 ? Game->PlayerController2 : nullptr;
}

UObject* HudGameAccess::GetLocalPlayer(AGameInfo* Game)
{
    return Game ? Game->PlayerController : nullptr;
}

s32 HudGameAccess::GetTimeLimit(AGameInfo* Game)
{
    const AKVTGameInfo* Info = KorvathGameOf(Game);
    return Info && Info->MPSettings ? Info->MPSettings->TimeLimitMinutes : 0;
}

float HudGameAccess::GetRemainingTime(AGameInfo* Game)
{
    const AKVTGameInfo* Info = KorvathGameOf(Game);
    return Info ? Info->TimeLimitSeconds : 0.0f;
}

float HudGameAccess::GetTimerWarning(AGameInfo* Game)
{
    const AKVTGameInfo* Info = KorvathGameOf(Game);
    return Info ? Info->TimerWarning : 0.0f;
}

s32 HudGameAccess::GetCreditLimit(AGameInfo* Game)
{
    const AKVTGameInfo* Info = KorvathGameOf(Game);
    return Info && Info->MPSettings ? Info->MPSettings->CreditLimit : 0;
}

s32 HudGameAccess::GetKillLimit(AGameInfo* Game)
{
    const AKVTGameInfo* Info = KorvathGameOf(Game);
    return Info && Info->MPSettings ? Info->MPSettings->KillLimit : 0;
}

u32 HudGameAccess::GetHudFlags(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player ? Player->ControlFlags : 0;
}

void HudGameAccess::ChangeHudFlags(UObject* Controller, u32 Bits, bool On)
{
    if (AKVTPlayerController* Player = KorvathControllerOf(Controller))
        Player->ControlFlags = On ? Player->ControlFlags | Bits : Player->ControlFlags & ~Bits;
}

u32 HudGameAccess::GetModeGaugeFlags(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player ? Player->ModeGaugeFlags : 0;
}

u32 HudGameAccess::GetStatusFlags(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player ? Player->HudStatusFlags : 0;
}

s32 HudGameAccess::GetMerchantMenuState(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player ? Player->MerchantMenuState : 0;
}

MerchantWare HudGameAccess::GetWare(UObject* Controller, s32 Index)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    if (!Player || Index < 0 || Index >= kMerchantWares) return {};
    const FKVTMerchantWare& Ware = Player->MerchantWares[Index];
    return {Ware.Price, Ware.Bought, Ware.Neutral, Ware.Highlight};
}

float HudGameAccess::GetLevel(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player ? Player->GaugeLevel : 0.0f;
}

bool HudGameAccess::HasInventory(UObject* Controller)
{
    return InventoryOf(Controller) != nullptr;
}

u32 HudGameAccess::GetRefillFlags(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player ? u32(Player->RefillRequests) : 0;
}

void HudGameAccess::ClearRefillFlags(UObject* Controller, u32 Bits)
{
    if (AKVTPlayerController* Player = KorvathControllerOf(Controller))
        Player->RefillRequests = s32(u32(Player->RefillRequests) & ~Bits);
}

UObject* HudGameAccess::GetInventoryWeapon(UObject* Controller, s32 Slot)
{
    const AKVTVessa* Inventory = InventoryOf(Controller);
    return Inventory && Slot >= 0 && Slot < 4 ? Inventory->WeaponSlots[Slot] : nullptr;
}

UObject* HudGameAccess::GetCurrentWeapon(UObject* Controller)
{
    const AKVTVessa* Inventory = InventoryOf(Controller);
    return Inventory ? Inventory->Weapon : nullptr;
}

s32 HudGameAccess::GetWeaponAmmo(UObject* Weapon)
{
    const AEWeapon* Held = AEWeapon::CastObject(Weapon);
    return Held ? Held->WeaponCountA : 0;
}

s32 HudGameAccess::GetWeaponMaxAmmo(UObject* Weapon)
{
    const AEWeapon* Held = AEWeapon::CastObject(Weapon);
    return Held ? Held->WeaponCountB : 0;
}

s32 HudGameAccess::GetCredits(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player ? Player->ScoreCredits : 0;
}

s32 HudGameAccess::GetKills(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player ? Player->ScoreKills : 0;
}

s32 HudGameAccess::GetCounter(UObject* Controller, s32 Index)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player ? CounterOf(Player->PanelCounters, Index) : 0;
}

s32 HudGameAccess::GetResultCounter(UObject* Controller, s32 Index)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player ? CounterOf(Player->ResultCounters, Index) : 0;
}

s32 HudGameAccess::GetScoreValue(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player ? Player->ScoreValue : 0;
}

bool HudGameAccess::GetCountersRequest(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player && (Player->HudRequestFlags & KVTHUDREQ_Counters);
}

void HudGameAccess::ClearCountersRequest(UObject* Controller)
{
    if (AKVTPlayerController* Player = KorvathControllerOf(Controller))
        Player->HudRequestFlags &= ~KVTHUDREQ_Counters;
}

UObject* HudGameAccess::GetCharacter(UObject* Controller)
{
    return InventoryOf(Controller);
}

u32 HudGameAccess::GetCharacterFlags(UObject* Character)
{
    const AKVTVessa* Vessa = AKVTVessa::CastObject(Character);
    return Vessa ? Vessa->CharacterHudFlags : 0;
}

UObject* HudGameAccess::GetHudActor(UObject* Controller)
{
    const AKVTPlayerController* Player = KorvathControllerOf(Controller);
    return Player ? AEMainHUD::CastObject(Player->MyHUD) : nullptr;
}

void HudGameAccess::RequestFullInventory(UObject* HudActor)
{
    SendFullInventory(HudActor, true);
}

void HudGameAccess::ResumeFromFullInventory(UObject* HudActor)
{
    SendFullInventory(HudActor, false);
}

void HudGameAccess::ReadHudConfig(UObject* HudActor, HudConfig& Config)
{
    const AEMainHUD* Hud = AEMainHUD::CastObject(HudActor);
    if (!Hud) return;
    Config = {Hud->LowGaugePercent,        Hud->LowAmmoPercent,       Hud->LevelRate,
              Hud->RefillPercentPerSecond, Hud->RefillNoticeHoldMs,   Hud->MessageBaseMs,
              Hud->MessagePerCharMs,       Hud->MessagePromptDelayMs, Hud->CaptionMs,
              Hud->HealthRefillRate,       Hud->EnergyRefillRate};
}

UObject* HudGameAccess::GetCountdown(UObject* HudActor)
{
    const AEMainHUD* Hud = AEMainHUD::CastObject(HudActor);
    return Hud ? Hud->Countdown : nullptr;
}

HudCountdown HudGameAccess::ReadCountdown(UObject* Countdown)
{
    const AETimer* Timer = AETimer::CastObject(Countdown);
    if (!Timer) return {};
    return {(Timer->CountdownFlags & ETIMER_Active) != 0, Timer->CountdownRemaining, Timer->CountdownWarning};
}
