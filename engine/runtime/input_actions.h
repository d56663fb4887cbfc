// Compiled binding actions: a key's binding compiled once into a list of
// prepared actions (buttons, conditions, axes, exec functions, console
// commands, the controller's named commands), which the input runs on every event of that key. The runner
// decides from the action's trigger mode, the event and the previous event
// whether the action fires; the apply rules of the binding language's
// property commands are shared by the interpreter and the actions.
//
// Costs: actions are made when a key compiles and live as long as the
// viewport's lists; running a button, condition or axis action does no name
// look-up and no allocation.
#pragma once

#include "core/containers/array.h"
#include "core/containers/string.h"
#include "engine/runtime/input.h"

class APlayerController;
class UBoolProperty;
class UFunction;
class FInputAction;

// The list a key's binding compiles into; the viewport keeps one per key and
// passes it as the untyped action list of the command chain.
using FInputActionList = TArray<FInputAction*>;

// Set while a key binding compiles (UInput::CompileKeyBinding); command
// handlers outside the input append their actions only then.
extern s32 GCompilingKeyBinding;

// Deletes the actions of a list, and of the lists nested in its conditions,
// and empties it: the owner of a compiled list frees it so.
void FreeInputActions(FInputActionList& List);

// The largest float: a long-press time that never comes.
constexpr float INPUT_NEVER = 3.4028235e38f;

// Property styles of a button action.
enum EInputButtonStyle : s32
{
    BUTTON_Button = 0,
    BUTTON_Pulse = 1,
    BUTTON_Toggle = 2,
};

// Target and executor kinds of an exec-function action, resolved from the
// input's viewport's controller each time the action runs.
enum EInputTargetKind : s32
{
    TARGET_Stored = 0,
    TARGET_Controller = 1,
    TARGET_Pawn = 2,
    TARGET_GameActor = 3,
    TARGET_FirstCommandObject = 4,
    TARGET_SecondCommandObject = 5,
};

// The apply rules of the binding language, on the input's current event.
void ApplyButtonInput(UInput* Input, u8* Value);
void ApplyPulseInput(UInput* Input, u8* Value);
void ApplyToggleInput(UInput* Input, u8* Value);
void ApplyAxisInput(UInput* Input, float* Value, float Speed, float DeadZone);
// The cheat test of the button style: with bCheatButtonsOnly set on the
// input's controller, a press applies only cheat buttons.
s32 CheatButtonsBlock(UInput* Input, s32 IsCheat);
// Resolves a target kind from a player controller; Stored answers the given
// object.
UObject* ResolveInputTarget(APlayerController* Controller, s32 Kind, UObject* Stored);
// The same from the input's viewport's controller.
UObject* ResolveInputTarget(UInput* Input, s32 Kind, UObject* Stored);

class FInputAction
{
public:
    explicit FInputAction(s32 InTriggerMode) : TriggerMode(InTriggerMode) {}
    virtual ~FInputAction() = default;
    virtual void Execute(UInput* Input) = 0;
    // True when a press-mode action runs on every event, not only presses.
    virtual s32 AcceptsAnyEvent() { return 0; }

    // Runs the action when its trigger mode fires on this event; answers
    // whether it fired.
    static s32 Run(FInputAction* Action, UInput* Input, s32 Event, s32 PreviousEvent);
    // Runs every action of a list in order (the count taken before the first
    // runs).
    static void RunList(const FInputActionList& List, UInput* Input, s32 Event, s32 PreviousEvent);

    s32 TriggerMode; // an EInputEvent value
};

class FInputButtonAction : public FInputAction
{
public:
    FInputButtonAction(s32 InTriggerMode, u8* InTarget, s32 InStyle, s32 InCheat)
        : FInputAction(InTriggerMode), Target(InTarget), Style(InStyle), Cheat(InCheat)
    {
    }
    void Execute(UInput* Input) override;
    s32 AcceptsAnyEvent() override { return 1; }

    u8* Target;
    s32 Style; // EInputButtonStyle
    s32 Cheat; // 1 when the property name begins "bCheat"
};

class FInputConditionAction : public FInputAction
{
public:
    FInputConditionAction(s32 InTriggerMode, u32* InWord, UBoolProperty* InProperty)
        : FInputAction(InTriggerMode), Word(InWord), Property(InProperty)
    {
    }
    void Execute(UInput* Input) override;
    s32 AcceptsAnyEvent() override { return 1; }

    u32* Word;
    UBoolProperty* Property; // for its bit mask
    FInputActionList ThenList;
    FInputActionList ElseList;
};

class FInputAxisAction : public FInputAction
{
public:
    FInputAxisAction(s32 InTriggerMode, float* InTarget, float InSpeed, float InDeadZone)
        : FInputAction(InTriggerMode), Target(InTarget), Speed(InSpeed), DeadZone(InDeadZone)
    {
    }
    void Execute(UInput* Input) override;
    s32 AcceptsAnyEvent() override { return 1; }

    float* Target;
    float Speed;
    float DeadZone;
};

// An exec function of a script object, called with the binding's argument
// text. One record serves both programs (the engine is compiled once for
// both): the multiplayer program's record resolves its target and executor
// from their kinds on every run; the single-player program's record calls
// the objects bound when the binding compiled and leaves the kinds unused
// (TARGET_Stored, never read).
class FInputExecFunctionAction : public FInputAction
{
public:
    // The single-player record: target and executor fixed (the executor may
    // be null).
    FInputExecFunctionAction(s32 InTriggerMode, UObject* InTarget, UFunction* InFunction, UObject* InExecutor,
                             const char* InParms);
    // The multiplayer record, with the kinds resolved at run time.
    FInputExecFunctionAction(s32 InTriggerMode, UObject* InTarget, UFunction* InFunction, UObject* InExecutor,
                             const char* InParms, s32 InTargetKind, s32 InExecutorKind)
        : FInputAction(InTriggerMode), Target(InTarget), Function(InFunction), Executor(InExecutor),
          Parms(InParms ? InParms : ""), TargetKind(InTargetKind), ExecutorKind(InExecutorKind)
    {
    }
    void Execute(UInput* Input) override;

    UObject* Target;
    UFunction* Function;
    UObject* Executor;
    FString Parms;
    s32 TargetKind;   // EInputTargetKind
    s32 ExecutorKind; // EInputTargetKind; -1 for none
    // The single-player record's objects' object-table slots when bound
    // (-1 for none): a bound object whose slot no longer holds it is gone.
    s32 TargetIndex = -1;
    s32 ExecutorIndex = -1;

private:
    // The single-player run: the bound objects, a gone one replaced by the
    // input's player's current pawn.
    void ExecuteBound(UInput* Input);
};

// The exec-function record of the running program for a candidate of the
// command chain: the single-player program's binds Target and Executor (the
// kinds unused), the multiplayer program's records the kinds too.
FInputExecFunctionAction* MakeExecFunctionAction(s32 TriggerMode, UObject* Target, s32 TargetKind,
                                                 UFunction* Function, UObject* Executor, s32 ExecutorKind,
                                                 const char* Parms);

// A named command of the player controller (its FindCommandId's id, found
// when the binding compiled): runs ExecCommandId with the id on the input's
// viewport's controller of the moment.
class FInputCommandIdAction : public FInputAction
{
public:
    FInputCommandIdAction(s32 InTriggerMode, s32 InCommandId)
        : FInputAction(InTriggerMode), CommandId(InCommandId)
    {
    }
    void Execute(UInput* Input) override;

    s32 CommandId;
};

// A console command compiled by a command handler outside the input (the
// render device's "PSPToggle", say): runs its text down the input's
// viewport's command chain.
class FInputCommandAction : public FInputAction
{
public:
    // The handler's trigger value is the action's trigger mode.
    FInputCommandAction(s32 InTriggerMode, const char* InCommand)
        : FInputAction(InTriggerMode), Command(InCommand ? InCommand : "")
    {
    }
    void Execute(UInput* Input) override;

    FString Command;
};

// Compile mode of a handler that carries its commands out at once (the
// engine's, the viewport's "SHADOWS"): the command is kept on the list being
// compiled as a command action with the trigger mode, so it runs on the key's
// events and not while the binding compiles. Returns 1 (the line is taken).
s32 KeepCommandForKeyEvents(void* CompiledActions, s32 TriggerMode, const char* Command);
