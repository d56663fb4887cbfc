// The HUD value feed: native 1801 of the game's player controller writes the
// HUD status block that the HUD page draws from, once a frame, for the local
// viewer only, and lets the menus compare the old and new health around it.
#include "game/hud_status.h"
#include "game/player/player_controller.h"

#include "core/natives/natives_operands.h"
#include "core/object/class.h"
#include "engine/actor/actor_natives.h"
#include "engine/runtime/ui_host.h"

#include <algorithm>
#include <cstring>

namespace
{

// WeaponFlags bit 3: the weapon's alert style (and a full gauge when timed).
constexpr u32 kHudWeaponAlertFlag = 0x8;
// The ammunition's AmmoFlags bit 1: a timed weapon.
constexpr u32 kHudTimedAmmoFlag = 0x2;
// The agent's HackFlags bit 4: a hack runs.
constexpr u32 kHudHackRunningFlag = 0x10;
// ControllerFlagsB bit 0: the HUD's gauges may show.
constexpr u32 kHudGaugesAllowed = 0x1;
// The weapon mode in which the HUD shows weapon slot 1.
constexpr s32 kHudSpecialWeaponMode = 5;

// A 32-bit script field of Object by its name, copied out; false when the
// object's class has no such field.
bool ReadHudScriptWord(UObject* Object, const char* Name, void* Word)
{
    const UProperty* Property = FindFieldOfClass<UProperty>(Object->GetClass(), FName::FromText(Name, 0));
    if (!Property) return false;
    std::memcpy(Word, reinterpret_cast<const u8*>(Object) + Property->Offset, 4);
    return true;
}

// The HUD's action mode: the first rule that applies.
s32 HudActionMode(const AKVTPlayerController& Player, bool bHackRunning, UObject* ModeObject)
{
    if (Player.HudModeFlags2 & 0x1) return 9;
    if (bHackRunning) return 4;
    if (Player.ModeFlags & 0x1) return 7;
    if (Player.ModeFlags & 0x4) return 1;
    if (Player.ModeFlags & 0x2) return 2;
    if (Player.ModeFlags & 0x8) return 8;
    if (Player.HudModeFlags3 & 0x1) return 3;
    if (Player.HudModeFlags & KVTHUD_Mode6) return 6;
    return ModeObject ? 5 : 0;
}

// Whether the interaction agent's state counts as a running interaction: the
// console hack in both programs, the merchant and the loot hack only in the
// multiplayer program (the single-player one makes no names for them).
bool IsCountedHackState(FName State)
{
    static const FName Console = FName::FromText("s_HackConsole", 1);
    if (State == Console) return true;
    if (GBuildSinglePlayer) return false;
    static const FName MultiplayerStates[] = {FName::FromText("s_MerchantRobix", 1),
                                              FName::FromText("s_HackLoot", 1)};
    return State == MultiplayerStates[0] || State == MultiplayerStates[1];
}

} // namespace

u32 AKVTPlayerController::execUpdateHudValues(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float Value1 = ReadParam<float>(Stack);
    const s32 Value2 = ReadParam<s32>(Stack);
    APawn* HudPawn = ReadParam<APawn*>(Stack);
    UObject* ModeObject = ReadParam<UObject*>(Stack);
    AEWeapon* HudWeapon = ReadParam<AEWeapon*>(Stack);
    FinishParms(Stack);
    UpdateHudValues(Value1, Value2, HudPawn, ModeObject, HudWeapon);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, UpdateHudValues, 1801)

void AKVTPlayerController::UpdateHudValues(float Value1, s32 Value2, APawn* HudPawn, UObject* ModeObject,
                                           AEWeapon* HudWeapon)
{
    if (!IsLocalViewer()) return;
    HudStatus& Hud = g_HudStatus;
    // The menus keep the health the block still holds for the warning.
    if (GUiHost) GUiHost->SetHudHealth();

    Hud.Spare = 0.0f;
    Hud.Energy = Value1;
    Hud.Health = HudPawn ? float(HudPawn->Health) : 1.0f;
    Hud.MaxHealth = HudPawn ? float(HudPawn->HealthMax) : 1.0f;
    Hud.HackDuration = 0.0f;

    bool bHackRunning = false;
    if (ViewAnchor && HackTarget && HackAgent)
    {
        Hud.InHackState = 1;
        const FName AgentState = HackAgent->GetStateName();
        u32 HackFlags = 0;
        if (IsCountedHackState(AgentState) && ReadHudScriptWord(HackAgent, "HackFlags", &HackFlags) &&
            (HackFlags & kHudHackRunningFlag))
        {
            float Progress = 0.0f;
            ReadHudScriptWord(HackAgent, "HackProgressValue", &Progress);
            // The block's HackDuration takes the agent's progress value.
            Hud.HackDuration = Progress;
            bHackRunning = true;
        }
    }
    else
        Hud.InHackState = 0;

    if (GUiHost) GUiHost->CheckLowHealthWarning();

    if (!Vessa)
        Hud.WeaponSlot = 2;
    else if (Vessa->WeaponMode == kHudSpecialWeaponMode)
        Hud.WeaponSlot = 1;
    else if (ControllerFlags & KVTCF_SprintButtonMode)
        Hud.WeaponSlot = 0;
    else
    {
        Hud.WeaponSlot = 2;
        for (s32 i = 0; i < 4; i++)
            if (HudWeapon == Vessa->WeaponSlots[i])
            {
                Hud.WeaponSlot = 3 + i;
                break;
            }
    }
    Hud.ActionState = HudActionMode(*this, bHackRunning, ModeObject);
    Hud.Multiplier = Value2;
    Hud.HasWeapon = HudWeapon ? 1 : 0;

    if (HudWeapon)
    {
        Hud.WeaponValueMax = HudWeapon->TimerInterval;
        Hud.WeaponValue = HudWeapon->TimerElapsed;
        const bool bAlert = (HudWeapon->WeaponFlags & kHudWeaponAlertFlag) != 0;
        Hud.WeaponAlert = bAlert ? 3 : 0;
        Hud.Ammo = HudWeapon->WeaponCountA;
        Hud.MaxAmmo = HudWeapon->WeaponCountB;
        u32 AmmoFlags = 0;
        if (HudWeapon->AmmoType && ReadHudScriptWord(HudWeapon->AmmoType, "AmmoFlags", &AmmoFlags) &&
            (AmmoFlags & kHudTimedAmmoFlag))
        {
            Hud.Overheated = bAlert ? 1 : 0;
            Hud.WeaponFraction = bAlert ? 1.0f
                                 : HudWeapon->TimerInterval != 0.0f
                                     ? HudWeapon->TimerElapsed / HudWeapon->TimerInterval
                                     : 0.0f;
        }
        else
        {
            Hud.WeaponFraction = 0.0f;
            Hud.Overheated = 0;
        }
    }
    else
    {
        // The timer values keep what they held.
        Hud.WeaponAlert = 0;
        Hud.Ammo = Hud.MaxAmmo = 0;
        Hud.WeaponFraction = 0.0f;
        Hud.Overheated = 0;
    }

    if ((ControllerFlagsB & kHudGaugesAllowed) && (StateChangeFlags & KVTSTATE_ShowHealthGauge) && ZoomSource)
    {
        // From the block's health, which is the pawn's (1 of 1 without one:
        // the gauge never reads a missing pawn).
        Hud.ModeHealth = Hud.MaxHealth != 0.0f ? std::clamp(Hud.Health / Hud.MaxHealth, 0.0f, 1.0f) : 0.0f;
        if (HudWeapon)
        {
            Hud.Heat = Hud.WeaponFraction = HudWeapon->ChargePercent / 100.0f;
            Hud.Overheated = Hud.Heat >= 0.99999f ? 1 : 0;
        }
    }
    const bool bHint =
        (ControllerFlags & KVTCF_InteractionHintA) && (ControllerFlags & KVTCF_InteractionHintB);
    Hud.ActionBlink = Hud.WeaponBlink = bHint ? 1 : 0;
}
