// The game's player controller: named input commands, the deferred state
// change, difficulty scaling, the walk/run blend, the pitch test, the game
// speeds, the menus' bridge calls and the controller access of the game.
#include "game/game_classes.h"
#include "game/player/player_controller.h"

#include "game/korvath.h"

#include "framework/tarsis.h"

#include "core/base/program_variant.h"

#include "core/base/runtime_math.h"
#include "core/natives/natives_operands.h"
#include "core/object/class.h"
#include "core/script/script.h"
#include "core/text/parse.h"
#include "engine/actor/actor_natives.h"
#include "engine/actor/engine_events.h"
#include "engine/runtime/net_session.h"
#include "engine/runtime/ui_host.h"
#include "engine/world/level.h"

#include <algorithm>

namespace
{

// The debug game-speed step of natives 1505 and 1506.
constexpr float kDebugGameSpeedStep = 0.05f;

// A network game runs both peers in lockstep: a speed change on one peer
// alone would desynchronise them.
bool IsNetworkGame()
{
    // Without a session, or in a session that has no remote peer, play counts as local and the
    // debug speed natives keep working.
    return GNetSession && GNetSession->GetRemotePeerCount() > 0;
}

void LogDebugGameSpeed()
{
    GLogDevice->Printf("Debug GameSpeed Factor: %f", double(GDebugGameSpeedFactor));
}

} // namespace

AKVTPlayerController::AKVTPlayerController()
{
    const FName None(NAME_None);
    ScriptNameA = ScriptNameB = ScriptNameC = ScriptNameE = None;
    for (FName& Name : ScriptNamesD)
        Name = None;
    PendingState = PendingLabel = None;
}

FName AKVTPlayerController::CurrentStateName() const
{
    return KorvathStateName(this);
}

// Answers the id of the first table word that matches Command, or KVTCMD_None. With Run at 0 this
// is a pure lookup; otherwise the command is also executed before the id is returned.
s32 AKVTPlayerController::FindCommandId(const char*& Command, s32 Run)
{
    struct FCommandWord
    {
        const char* Word;
        s32 Id;
    };
    static const FCommandWord Words[] = {
        {"SetFreeLookOn", KVTCMD_SetFreeLookOn},
        {"SetFreeLookOff", KVTCMD_SetFreeLookOff},
        {"TriggerR", KVTCMD_TriggerR},
        {"TriggerL", KVTCMD_TriggerL},
    };
    for (const FCommandWord& Entry : Words)
        if (ParseCommandWord(Command, Entry.Word))
        {
            if (Run) ExecCommandId(Entry.Id);
            return Entry.Id;
        }
    return KVTCMD_None;
}

void AKVTPlayerController::ExecCommandId(s32 CommandId)
{
    switch (CommandId)
    {
    case KVTCMD_SetFreeLookOn:
        RaiseTarsisEvent(this, KORVATH_SetFreeLookOn);
        break;
    case KVTCMD_SetFreeLookOff:
        RaiseTarsisEvent(this, KORVATH_SetFreeLookOff);
        break;
    case KVTCMD_TriggerL:
    case KVTCMD_TriggerR:
    {
        // A trigger command turns free look on only while its own trigger is held and the blocking
        // flag is clear. In the other cases the command is accepted and nothing is raised.
        const u8 Held = CommandId == KVTCMD_TriggerL ? bLeftTriggerHeld : bRightTriggerHeld;
        if (!(ControllerFlags & KVTCF_BlockTriggerFreeLook) && Held)
            RaiseTarsisEvent(this, KORVATH_SetFreeLookOn);
        break;
    }
    default:
        // Only the ids FindCommandId answers are ever passed: anything else
        // is a programming error, stopped here on purpose.
        appCheckOrReport(false, "0");
        break;
    }
}

// Lets the current state finish before another one starts. If the current state has an AutoEnd
// label, the jump goes there and the wanted state and label are only stored, so an answer of 1 can
// mean that the change is still to come. Without that label the base class changes state at once.
s32 AKVTPlayerController::GotoStateAndLabel(FName State, FName Label)
{
    const bool bSameState = State == CurrentStateName();
    if (StateChangeFlags & KVTSTATE_AutoEndPending)
    {
        // While an ending is under way, this flag lets a change through at once instead of storing
        // it.
        if (StateChangeFlags & KVTSTATE_DirectStateChange)
            return AEPlayerController::GotoStateAndLabel(State, Label);
        // Asking for the state that is just ending leaves the stored pair alone, whereas a request
        // for a different state replaces it, so the last such request wins.
        if (bSameState) return 1;
        PendingState = State;
        PendingLabel = Label;
        return 1;
    }
    if (bSameState) return AEPlayerController::GotoStateAndLabel(State, Label);
    static const FName AutoEnd = FName::FromText("AutoEnd", 1);
    // Set ahead of the jump, so a state change requested from inside GotoLabel would take the
    // branch above instead of looking for AutoEnd a second time.
    StateChangeFlags |= KVTSTATE_AutoEndPending;
    if (GotoLabel(AutoEnd))
    {
        // The state's ending runs first; script completes the change from
        // the pending pair.
        PendingState = State;
        PendingLabel = Label;
        return 1;
    }
    // There was no ending to run. If the flag stayed set, later requests would merely be stored as
    // pending.
    StateChangeFlags &= ~KVTSTATE_AutoEndPending;
    return AEPlayerController::GotoStateAndLabel(State, Label);
}

void AKVTPlayerController::NotifyWeapon(s32 Value)
{
    if (EPawn && EPawn->Weapon) EPawn->Weapon->OnGameplayHook(Value, EPawn);
}

// Turns the stick's deflection into the pawn's run blend and top speed. The deflection picks a
// target of 0 or 1, RunBlend moves towards it at a rate set by the ramp, and the blend then mixes
// WalkSpeed and RunSpeed. Without a pawn only the StickStraight flag is updated.
void AKVTPlayerController::UpdateStickInput()
{
    const float StickX = InputAxes[0], StickY = InputAxes[1];
    if (StickX > -0.001f)
    {
        if (appFabs(StickY) < 0.2f)
            ControlFlags |= KVTCTRL_StickStraight;
        else
            ControlFlags &= ~KVTCTRL_StickStraight;
    }
    if (!EPawn) return;
    AEPawn& P = *EPawn;
    const float FullScale = MoveTuningValue("StickFullZone");
    const float Magnitude = std::clamp(appSqrt(StickX * StickX + StickY * StickY), 0.0f, FullScale);
    // A deflection exactly at the dead zone still counts as rest. The early return clears the
    // blend and the block time but leaves WalkTopSpeed and bWalkingPace as they were.
    if (!(Magnitude > MoveTuningValue("StickDeadZone")))
    {
        P.RunBlendValues[0] = P.RunBlendValues[1] = 0.0f;
        RunBlend = 0.0f;
        RunBlockTime = 0.0f;
        return;
    }
    // Only a stick at full deflection runs.
    const float Target = Magnitude <= FullScale - 0.01f ? 0.0f : 1.0f;
    // A ramp of no length has run out at once (its fraction would be 0/0).
    const float Ramp =
        RunRampDuration > 0.0f ? std::clamp(RunRampTime, 0.0f, RunRampDuration) / RunRampDuration : 1.0f;
    // The rate slides from RunBlendRateMax at the start of the ramp to RunBlendRateMin at its end:
    // with 4 and 1, a ramp half run gives 4 - 0.5 * 3 = 2.5.
    const float Rate = RunBlendRateMax - Ramp * (RunBlendRateMax - RunBlendRateMin);
    RunBlend = StepTowardsFloat(RunBlend, Target, GTickDeltaTime, Rate);
    P.RunBlendValues[0] = P.RunBlendValues[1] = RunBlend;
    // Must come before the block below, so that the pace flag reflects the blend the stick asked
    // for and not the blocked one.
    P.bWalkingPace = P.RunBlendValues[0] <= 0.65f ? 1 : 0;
    // Once the block time reaches its limit the pawn drops to walking speed. Only the first value
    // is cleared; the second one and RunBlend keep the blend.
    if (RunBlockTime >= RunBlockLimit) P.RunBlendValues[0] = 0.0f;

    const float Pace = P.RunBlendValues[0];
    // A linear mix: with WalkSpeed 200, RunSpeed 600 and a pace of 0.25 the result is 150 + 150 =
    // 300.
    const float Blended = RunSpeed * Pace + WalkSpeed * (1.0f - Pace);
    if (ControllerFlags & KVTCF_SprintButtonMode)
    {
        // The event's word doubles as its answer. It starts at 0, so if script leaves it untouched
        // the blended speed applies.
        FEventWordParms Parms{0};
        RaiseTarsisEvent(this, ENGINE_PressingCircle, &Parms);
        if (Parms.Word)
        {
            P.WalkTopSpeed = WalkSpeed;
            // RunBlend itself is kept, so the next update continues from it and not from zero.
            P.RunBlendValues[0] = P.RunBlendValues[1] = 0.0f;
        }
        else
            P.WalkTopSpeed = Blended;
    }
    else
        P.WalkTopSpeed = (HudModeFlags & KVTHUD_LockedOn) ? RunSpeed : Blended;
}

// Scales health and the energy maximum for difficulties 0 and 2; other values leave everything as
// it is. Needs both the player info and the pawn, and does nothing if either is missing.
void AKVTPlayerController::ApplyDifficulty()
{
    if (!PlayerInfo || !EPawn) return;
    const s32 Difficulty = PlayerInfo->Difficulty;
    if (Difficulty != 0 && Difficulty != 2) return;
    const float HealthScale = Difficulty == 0 ? EasyHealthScale : HardHealthScale;
    const float EnergyScale = Difficulty == 0 ? EasyEnergyScale : HardEnergyScale;
    // Scales the present values, so a second call on the same pawn would scale them again.
    // Fractions are cut off: 150 at a scale of 0.75 gives 112.
    EPawn->HealthMax = appTruncToInt(float(EPawn->HealthMax) * HealthScale);
    EPawn->Health = appTruncToInt(float(EPawn->Health) * HealthScale);
    FEventWordParms Parms{u32(appTruncToInt(float(EnergyBankMaximum) * EnergyScale))};
    RaiseTarsisEvent(this, KORVATH_SetEnergyBankMaximum, &Parms);
}

bool AKVTPlayerController::IsPointOutsidePitchRange(const FVector& Point)
{
    // Only used while the pawn exists.
    if (!Vessa) return false;
    // The pitch is measured from the pawn's location raised to eye height, not from the camera.
    FVector Eye = Vessa->Location;
    Eye.Z += AimEyeHeight;
    const s32 Pitch = (Point - Eye).ToRotator().Pitch;
    s32 Up = kDefaultAimPitchUpLimit, Down = kDefaultAimPitchDownLimit;
    // A locked target of the targetable class brings its own limits; otherwise the defaults stand.
    if (ATargetable* Locked = ATargetable::CastObject(LockedTarget))
    {
        Up = Locked->AimPitchUpLimit;
        Down = Locked->AimPitchDownLimit;
    }
    return IsPitchOutsideRange(Pitch, Up, Down);
}

// Accepts a downward pitch either as a negative number or wrapped around the full turn of 65536.
// With Down at 3000, both -3536 and its wrapped form 62000 are outside. A pitch exactly on a limit
// is inside, and values from 20000 to 40000 fall in none of the three bands and answer false.
bool AKVTPlayerController::IsPitchOutsideRange(s32 Pitch, s32 Up, s32 Down)
{
    return (Up < Pitch && Pitch < 20000) || (-19999 <= Pitch && Pitch < -Down) ||
           (40000 < Pitch && Pitch < 65536 - Down);
}

// --- Natives.

void AKVTPlayerController::SetPlayerInfoValueA(s32 Value)
{
    // In the multiplayer program this setter, like the next one, leaves the player info untouched.
    if (GBuildSinglePlayer) AEPlayerController::SetPlayerInfoValueA(Value);
}

void AKVTPlayerController::SetPlayerInfoValueB(s32 Value)
{
    if (GBuildSinglePlayer) AEPlayerController::SetPlayerInfoValueB(Value);
}

u32 AKVTPlayerController::execRestoreTravelGoals(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    RestoreTravelGoals();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, RestoreTravelGoals, 1314)

u32 AKVTPlayerController::execSetGameSpeed(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float Speed = ReadParam<float>(Stack);
    FinishParms(Stack);
    GGameSpeed = Speed;
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, SetGameSpeed, 1504)

u32 AKVTPlayerController::execDebugGameSpeedUp(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The operands are finished before the network test, so a refused call still leaves the script
    // stream past its parameters.
    FinishParms(Stack);
    // One peer's speed alone would break the lockstep.
    if (IsNetworkGame()) return NR_NoValue;
    GDebugGameSpeedFactor += kDebugGameSpeedStep;
    LogDebugGameSpeed();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, DebugGameSpeedUp, 1505)

u32 AKVTPlayerController::execDebugGameSpeedDown(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    // One peer's speed alone would break the lockstep.
    if (IsNetworkGame()) return NR_NoValue;
    GDebugGameSpeedFactor -= kDebugGameSpeedStep;
    // From 0.03 one step down would give -0.02, which is held at 0; the next step up then starts
    // from 0 and gives 0.05.
    if (GDebugGameSpeedFactor < 0.0f) GDebugGameSpeedFactor = 0.0f;
    LogDebugGameSpeed();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, DebugGameSpeedDown, 1506)

u32 AKVTPlayerController::execIsPitchOutOfRange(FScriptFrame& Stack, void* Result)
{
    const FVector Point = ReadVectorParam(Stack);
    FinishParms(Stack);
    return WriteBool(Result, IsPointOutsidePitchRange(Point));
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, IsPitchOutOfRange, 1508)

u32 AKVTPlayerController::execAlwaysTrue(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteBool(Result, true);
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, AlwaysTrue, 1206)

u32 AKVTPlayerController::execUiHookA(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // The values are not used, but they still have to be read to move the script stream past them.
    for (s32 i = 0; i < 3; i++)
        ReadParam<s32>(Stack);
    FinishParms(Stack);
    // The menus' notification hooks take nothing in this build.
    if (ServesViewerNatives() && GUiHost) GUiHost->EmptyUiHook1();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, UiHookA, 1203)

u32 AKVTPlayerController::execUiHookB(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    // Eight operands are read and dropped; their order and types must match script's declaration,
    // or the stream would be left at the wrong place.
    ReadParam<float>(Stack);
    ReadParam<s32>(Stack);
    ReadParam<s32>(Stack);
    for (s32 i = 0; i < 3; i++)
        ReadParam<float>(Stack);
    ReadParam<s32>(Stack);
    ReadParam<s32>(Stack);
    FinishParms(Stack);
    if (ServesViewerNatives() && GUiHost) GUiHost->EmptyUiHook2();
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, UiHookB, 1202)

u32 AKVTPlayerController::execShowOverlayPage(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const s32 Show = ReadParam<s32>(Stack);
    FinishParms(Stack);
    // Ignored without an error when this controller does not serve the viewer natives or no UI
    // host exists.
    if (ServesViewerNatives() && GUiHost) GUiHost->ShowOverlayPage(Show);
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, ShowOverlayPage, 1802)

u32 AKVTPlayerController::execGetStickAxes(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult(Result, StickVector());
}
IMPLEMENT_INDEX_NATIVE(AKVTPlayerController, GetStickAxes, 1701)

// --- The controller access of the game.

AActor* FKorvathControllerAccess::GetCompanion(APlayerController* Controller)
{
    // A controller that is not of the framework's player class has no companion to give, so the
    // answer is null.
    AEPlayerController* Player = AEPlayerController::CastObject(Controller);
    return Player ? Player->CompanionController : nullptr;
}

// Hands out the address of the controller's own field, so writes through it change the controller,
// and the pointer must not outlive it. The flag word below works the same way.
s32* FKorvathControllerAccess::GetLockCountdown(APlayerController* Controller)
{
    return Controller ? &Controller->LockCountdown : nullptr;
}

u32* FKorvathControllerAccess::GetFlagWord(APlayerController* Controller)
{
    return Controller ? &Controller->InputFlags : nullptr;
}

UObject* FKorvathControllerAccess::GetCommandObject(APlayerController* Controller, s32 Index)
{
    // Only indices 0 and 1 exist; others answer null instead of reading past the array.
    return Controller && Index >= 0 && Index < 2 ? Controller->CommandObjects[Index] : nullptr;
}

FPlayerControllerAccess* GetKorvathControllerAccess()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static FKorvathControllerAccess Access;
    return &Access;
}
