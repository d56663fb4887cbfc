#include "engine/runtime/input_actions.h"

#include "core/base/program_variant.h"
#include "core/object/class.h"
#include "core/object/properties.h"
#include "core/text/output_device.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

s32 GCompilingKeyBinding = 0;

namespace
{

APlayerController* InputController(UInput* Input)
{
    return Input && Input->Viewport ? Input->Viewport->Actor : nullptr;
}

// A long press applies pulses and toggles only when it does not repeat.
bool LongPressIsSingle(const UInput* Input)
{
    return Input->LongPressTime == INPUT_NEVER;
}

} // namespace

void ApplyButtonInput(UInput* Input, u8* Value)
{
    switch (Input->CurrentEvent)
    {
    case IE_Press:
    case IE_Tap:
    case IE_LongPress:
        *Value = 1;
        break;
    case IE_Release:
        *Value = 0;
        break;
    default:
        break;
    }
}

void ApplyPulseInput(UInput* Input, u8* Value)
{
    const s32 Event = Input->CurrentEvent;
    if (Event == IE_Press || Event == IE_Tap || (Event == IE_LongPress && LongPressIsSingle(Input)))
        *Value = 1;
}

void ApplyToggleInput(UInput* Input, u8* Value)
{
    const s32 Event = Input->CurrentEvent;
    if (Event == IE_Press || Event == IE_Tap || (Event == IE_LongPress && LongPressIsSingle(Input)))
        *Value ^= 0x80;
}

void ApplyAxisInput(UInput* Input, float* Value, float Speed, float DeadZone)
{
    const float Delta = Input->EventDelta;
    const s32 Event = Input->CurrentEvent;
    if (DeadZone > 0.0f)
    {
        if (Delta <= DeadZone && Delta >= -DeadZone)
            *Value = 0.0f;
        else if (Delta > 0.0f)
            *Value = (Delta - DeadZone) / (1.0f - DeadZone) * Speed;
        else
            *Value = (Delta + DeadZone) / (1.0f - DeadZone) * Speed;
        return;
    }
    // Without a dead zone only hold, tap and long press scale; a press or a
    // release sets the raw delta.
    if (Event == IE_Hold || Event == IE_Tap || Event == IE_LongPress)
        *Value = Delta * Speed;
    else
        *Value = Delta;
}

s32 CheatButtonsBlock(UInput* Input, s32 IsCheat)
{
    if (IsCheat || Input->CurrentEvent != IE_Press) return 0;
    APlayerController* Controller = InputController(Input);
    return Controller && GPlayerControllerAccess->HasFlag(Controller, PLAYER_CheatButtonsOnly) ? 1 : 0;
}

UObject* ResolveInputTarget(UInput* Input, s32 Kind, UObject* Stored)
{
    return ResolveInputTarget(InputController(Input), Kind, Stored);
}

UObject* ResolveInputTarget(APlayerController* Controller, s32 Kind, UObject* Stored)
{
    if (Kind == TARGET_Stored) return Stored;
    if (!Controller) return nullptr;
    switch (Kind)
    {
    case TARGET_Controller:
        return Controller;
    case TARGET_Pawn:
        return GPlayerControllerAccess->GetPawn(Controller);
    case TARGET_GameActor:
        return Controller->LevelInfo ? Controller->LevelInfo->Game : nullptr;
    case TARGET_FirstCommandObject:
        return GPlayerControllerAccess->GetCommandObject(Controller, 0);
    case TARGET_SecondCommandObject:
        return GPlayerControllerAccess->GetCommandObject(Controller, 1);
    default:
        return nullptr;
    }
}

s32 FInputAction::Run(FInputAction* Action, UInput* Input, s32 Event, s32 PreviousEvent)
{
    const s32 Mode = Action->TriggerMode;
    s32 Fires = 0;
    switch (Mode)
    {
    case IE_Hold:
    case IE_Tap:
        // The release right after the mode's own event counts as one more.
        Fires = Event == Mode || (Event == IE_Release && PreviousEvent == Mode);
        break;
    case IE_Release:
        Fires = Event == IE_Release;
        break;
    case IE_LongPress:
    case IE_LongPressRepeat:
        Fires = Event == IE_LongPress || (Event == IE_Release && PreviousEvent == IE_LongPress);
        if (Fires) Input->LongPressTime = Mode == IE_LongPressRepeat ? 0.0f : INPUT_NEVER;
        break;
    default:
        Fires = Event == IE_Press || Action->AcceptsAnyEvent();
        break;
    }
    if (!Fires) return 0;
    Action->Execute(Input);
    return 1;
}

void FInputAction::RunList(const FInputActionList& List, UInput* Input, s32 Event, s32 PreviousEvent)
{
    const s32 Count = List.Num();
    for (s32 i = 0; i < Count; i++)
        Run(List[i], Input, Event, PreviousEvent);
}

void FInputButtonAction::Execute(UInput* Input)
{
    switch (Style)
    {
    case BUTTON_Button:
        if (!CheatButtonsBlock(Input, Cheat)) ApplyButtonInput(Input, Target);
        break;
    case BUTTON_Pulse:
        ApplyPulseInput(Input, Target);
        break;
    case BUTTON_Toggle:
        ApplyToggleInput(Input, Target);
        break;
    default:
        break;
    }
}

void FInputConditionAction::Execute(UInput* Input)
{
    const bool Holds = (*Word & Property->BitMask) != 0;
    RunList(Holds ? ThenList : ElseList, Input, Input->CurrentEvent, Input->PreviousEvent);
}

void FInputAxisAction::Execute(UInput* Input)
{
    ApplyAxisInput(Input, Target, Speed, DeadZone);
}

FInputExecFunctionAction::FInputExecFunctionAction(s32 InTriggerMode, UObject* InTarget,
                                                   UFunction* InFunction, UObject* InExecutor,
                                                   const char* InParms)
    : FInputExecFunctionAction(InTriggerMode, InTarget, InFunction, InExecutor, InParms, TARGET_Stored,
                               TARGET_Stored)
{
    TargetIndex = InTarget ? InTarget->Index : -1;
    ExecutorIndex = InExecutor ? InExecutor->Index : -1;
}

FInputExecFunctionAction* MakeExecFunctionAction(s32 TriggerMode, UObject* Target, s32 TargetKind,
                                                 UFunction* Function, UObject* Executor, s32 ExecutorKind,
                                                 const char* Parms)
{
    if (GBuildSinglePlayer)
        return new FInputExecFunctionAction(TriggerMode, Target, Function, Executor, Parms);
    return new FInputExecFunctionAction(TriggerMode, Target, Function, Executor, Parms, TargetKind,
                                        ExecutorKind);
}

namespace
{
// Whether the object bound at Index is still there: its object-table slot
// still holds it (read before the object itself, which may be freed) and,
// for an actor, it is not destroyed.
bool IsBoundObjectAlive(UObject* Object, s32 Index)
{
    if (!Object || UObject::GetIndexedObject(Index) != Object) return false;
    return !Object->IsA(AActor::StaticClass()) || !IsDeleted(static_cast<AActor*>(Object));
}

// The class whose script declares Function (a state's function: the
// state's class); null for a function outside any class.
const UClass* DeclaringClassOf(const UFunction* Function)
{
    for (UObject* Outer = Function->GetOuter(); Outer; Outer = Outer->GetOuter())
        if (Outer->IsA(UClass::StaticClass())) return static_cast<const UClass*>(Outer);
    return nullptr;
}
} // namespace

void FInputExecFunctionAction::ExecuteBound(UInput* Input)
{
    if (!Function) return;
    // A bound object that is gone (the pawn of the map start destroyed, say)
    // would be called through a stale pointer: it is looked up again as the
    // current pawn of the input's player, as the multiplayer record's pawn
    // kind is.
    UObject* Object =
        IsBoundObjectAlive(Target, TargetIndex) ? Target : ResolveInputTarget(Input, TARGET_Pawn, nullptr);
    UObject* Context = nullptr;
    if (Executor)
        Context = IsBoundObjectAlive(Executor, ExecutorIndex)
                      ? Executor
                      : ResolveInputTarget(Input, TARGET_Pawn, nullptr);
    // Only an object of the function's class runs it.
    const UClass* Owner = DeclaringClassOf(Function);
    if (!Object || (Owner && !Object->IsA(Owner))) return;
    Object->CallFunctionWithTextArgs(Function, *Parms, *GLogDevice, Context);
}

void FInputExecFunctionAction::Execute(UInput* Input)
{
    if (GBuildSinglePlayer)
    {
        ExecuteBound(Input);
        return;
    }
    UObject* Object = ResolveInputTarget(Input, TargetKind, Target);
    // A target that is gone at run time (no pawn, no game, no command
    // object) runs nothing.
    if (!Object || !Function) return;
    UObject* ExecutingPawn = ExecutorKind < 0 ? nullptr : ResolveInputTarget(Input, ExecutorKind, Executor);
    Object->CallFunctionWithTextArgs(Function, *Parms, *GLogDevice, ExecutingPawn);
}

void FInputCommandIdAction::Execute(UInput* Input)
{
    if (APlayerController* Controller = InputController(Input)) Controller->ExecCommandId(CommandId);
}

void FInputCommandAction::Execute(UInput* Input)
{
    // Interpret mode down the viewport's chain: no list, so nothing compiles.
    if (Input && Input->Viewport) Input->Viewport->Exec(*Command, *GLogDevice, nullptr);
}

s32 KeepCommandForKeyEvents(void* CompiledActions, s32 TriggerMode, const char* Command)
{
    static_cast<FInputActionList*>(CompiledActions)->AddItem(new FInputCommandAction(TriggerMode, Command));
    return 1;
}

void FreeInputActions(FInputActionList& List)
{
    for (FInputAction* Action : List)
    {
        if (auto* Condition = dynamic_cast<FInputConditionAction*>(Action))
        {
            FreeInputActions(Condition->ThenList);
            FreeInputActions(Condition->ElseList);
        }
        delete Action;
    }
    List.Empty();
}
