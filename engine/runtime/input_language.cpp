// The key-binding language: binding texts run command by command with their
// trigger words, the input's own commands (buttons, pulses, toggles, axes,
// conditions, key names and aliases) in interpret and compile mode, and the
// end of the viewport's command chain, the exec functions of the player's
// command targets and then the engine.
#include "engine/runtime/engine.h"
#include "engine/runtime/input.h"
#include "engine/runtime/input_actions.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/object/properties.h"
#include "core/text/parse.h"

namespace
{
// Commands and tokens of a binding are cut at this size.
constexpr s32 kCommandSize = 256;

// Set while an alias runs: words inside it are not expanded again.
s32 GRunningAlias = 0;

void SkipBlanks(const char*& Cursor)
{
    while (*Cursor == ' ' || *Cursor == '\t')
        Cursor++;
}

// An optional "Repeat" after "OnLongPress": repeating long presses fire every
// frame, single ones never again until the next press.
void ReadLongPressRepeat(UInput* Input, const char*& Cursor)
{
    Input->LongPressTime = ParseCommandWord(Cursor, "Repeat") ? 0.0f : INPUT_NEVER;
}

// The trigger mode of a compiled command, its trigger word consumed.
s32 ReadTriggerWord(const char*& Cursor)
{
    if (ParseCommandWord(Cursor, "OnRelease")) return IE_Release;
    if (ParseCommandWord(Cursor, "OnTap")) return IE_Tap;
    if (ParseCommandWord(Cursor, "OnHold")) return IE_Hold;
    if (ParseCommandWord(Cursor, "OnLongPress"))
        return ParseCommandWord(Cursor, "Repeat") ? IE_LongPressRepeat : IE_LongPress;
    return IE_Press;
}

// The trigger word that the event runs down the command chain.
const char* ChainWordOf(s32 Event)
{
    switch (Event)
    {
    case IE_Release:
        return "OnRelease";
    case IE_Tap:
        return "OnTap";
    case IE_Hold:
        return "OnHold";
    case IE_LongPress:
        return "OnLongPress";
    default:
        return nullptr;
    }
}

FInputActionList& ListOf(void* List)
{
    return *static_cast<FInputActionList*>(List);
}

// One token of a command into a stack buffer; false when there is none.
bool ReadToken(const char*& Cursor, char (&Buffer)[kCommandSize])
{
    Buffer[0] = 0;
    return ReadTextToken(Cursor, Buffer, kCommandSize, 0) != 0;
}
} // namespace

// ---------------------------------------------------------------------------
// Binding texts.

s32 UInput::RunBinding(const char* Text, FOutputDevice& Ar, void* List)
{
    if (!Text) return 0;
    char Line[kCommandSize];
    for (const char* Cursor = Text; ReadLine(Cursor, Line, kCommandSize, 0);)
    {
        const char* Command = Line;
        SkipBlanks(Command);
        if (!*Command || !Viewport) continue;
        if (List)
        {
            // The chain records the trigger mode from the current event.
            CurrentEvent = ReadTriggerWord(Command);
            Viewport->Exec(Command, Ar, List);
            continue;
        }
        if (CurrentEvent == IE_Press)
        {
            Viewport->Exec(Command, Ar, nullptr);
            continue;
        }
        const char* Rest = Command;
        if (const char* Word = ChainWordOf(CurrentEvent); Word && ParseCommandWord(Rest, Word))
        {
            if (CurrentEvent == IE_LongPress) ReadLongPressRepeat(this, Rest);
            Viewport->Exec(Rest, Ar, nullptr);
            continue;
        }
        // The input's own commands see every other event. A release also
        // resets what the command set on the event before it, without
        // running console commands again.
        Rest = Command;
        if (CurrentEvent == IE_Release)
        {
            if (PreviousEvent == IE_Hold)
                ParseCommandWord(Rest, "OnHold");
            else if (PreviousEvent == IE_Tap)
                ParseCommandWord(Rest, "OnTap");
            else if (PreviousEvent == IE_LongPress && ParseCommandWord(Rest, "OnLongPress"))
                ReadLongPressRepeat(this, Rest);
        }
        Exec(Rest, Ar, nullptr);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The interpreter.

bool UInput::Exec(const char* Command, FOutputDevice& Ar)
{
    return Exec(Command, Ar, nullptr) != 0;
}

s32 UInput::ExecBinding(const char* Command, FOutputDevice& Ar)
{
    return Exec(Command, Ar, nullptr);
}

s32 UInput::Exec(const char* Command, FOutputDevice& Ar, void* List)
{
    // Without a controller nothing can take a binding command: the chain goes on.
    APlayerController* Controller = GetController();
    if (!Controller || !Command) return 0;
    if (!List && GPlayerControllerAccess->HasFlag(Controller, PLAYER_InputLocked)) return 1;

    const char* Cursor = Command;
    char Name[kCommandSize];
    const bool Button = ParseCommandWord(Cursor, "BUTTON");
    const bool Pulse = !Button && ParseCommandWord(Cursor, "PULSE");
    const bool Toggle = !Button && !Pulse && ParseCommandWord(Cursor, "TOGGLE");
    if (Button || Pulse || Toggle)
    {
        // A command without a byte input property of that name is taken and
        // does nothing.
        if (!ReadToken(Cursor, Name)) return 1;
        const FName PropertyName = FName::FromOuterText(Name, 0);
        u8* Value = Toggle ? FindByteInput(Controller, PropertyName) : FindButtonInput(PropertyName);
        if (!Value) return 1;
        const s32 Style = Button ? BUTTON_Button : Pulse ? BUTTON_Pulse : BUTTON_Toggle;
        const s32 IsCheat = appStrnicmp(Name, "bCheat", 6) == 0 ? 1 : 0;
        if (List)
            ListOf(List).AddItem(new FInputButtonAction(CurrentEvent, Value, Style, IsCheat));
        else if (Toggle)
            ApplyToggleInput(this, Value);
        else if (Pulse)
            ApplyPulseInput(this, Value);
        else if (!CheatButtonsBlock(this, IsCheat))
            ApplyButtonInput(this, Value);
        return 1;
    }
    if (ParseCommandWord(Cursor, "AXIS"))
    {
        // Likewise for an axis without a float input property.
        if (!ReadToken(Cursor, Name)) return 1;
        float* Value = FindFloatInput(Controller, FName::FromOuterText(Name, 0));
        if (!Value) return 1;
        float Speed = 1.0f, DeadZone = 0.0f;
        ParseKeyFloat(Cursor, "SPEED=", Speed);
        ParseKeyFloat(Cursor, "DEADZONE=", DeadZone);
        if (List)
            ListOf(List).AddItem(new FInputAxisAction(CurrentEvent, Value, Speed, DeadZone));
        else
            ApplyAxisInput(this, Value, Speed, DeadZone);
        return 1;
    }
    if (ParseCommandWord(Cursor, "If"))
    {
        // An "If" without a name is taken and does nothing.
        char ThenText[kCommandSize], ElseText[kCommandSize], Word[kCommandSize];
        if (!ReadToken(Cursor, Name)) return 1;
        ReadToken(Cursor, ThenText);
        const bool HasElse = ReadToken(Cursor, Word) && appStricmp(Word, "ELSE") == 0;
        if (HasElse) ReadToken(Cursor, ElseText);
        const FName PropertyName = FName::FromOuterText(Name, 0);
        if (!List)
        {
            if (TestBoolInput(Controller, PropertyName))
                RunBinding(ThenText, Ar, nullptr);
            else if (HasElse)
                RunBinding(ElseText, Ar, nullptr);
            return 1;
        }
        // Compiled without a boolean input property of the name: nothing to
        // test at run time, so nothing is compiled.
        UBoolProperty* Property = nullptr;
        u32* Flags = nullptr;
        if (!FindConditionInput(PropertyName, Property, Flags)) return 1;
        FInputConditionAction* Condition = new FInputConditionAction(CurrentEvent, Flags, Property);
        ListOf(List).AddItem(Condition);
        RunBinding(ThenText, Ar, &Condition->ThenList);
        if (HasElse) RunBinding(ElseText, Ar, &Condition->ElseList);
        return 1;
    }
    if (ParseCommandWord(Cursor, "KEYNAME"))
    {
        if (!List) Ar.LogText(GetKeyText(appAtoi(Cursor)));
        return 1;
    }
    if (ParseCommandWord(Cursor, "KEYBINDING"))
    {
        s32 Key = -1;
        // An enumerator past the key table (a count entry) has no binding.
        if (!List && FindKeyByText(Cursor, Key) && Key >= 0 && Key < INPUT_KEYS) Ar.LogText(*Bindings[Key]);
        return 1;
    }

    // An alias word: its command runs as a binding text of its own.
    if (GRunningAlias) return 0;
    Cursor = Command;
    if (!ReadToken(Cursor, Name)) return 0;
    const FName Word = FName::FromOuterText(Name, 0);
    if (Word.IsNone()) return 0;
    for (const FInputAlias& Alias : Aliases)
        if (Alias.Alias == Word)
        {
            const FString AliasCommand = Alias.Command;
            GRunningAlias = 1;
            RunBinding(*AliasCommand, Ar, List);
            GRunningAlias = 0;
            return 1;
        }
    return 0;
}

// ---------------------------------------------------------------------------
// The end of the command chain.

s32 UInput::ExecFunction(UViewport* InViewport, const char* Command, FOutputDevice& Ar, void* List,
                         s32 TriggerMode)
{
    APlayerController* Controller = InViewport ? InViewport->Actor : nullptr;
    if (!Controller) return 0;
    ULevel* Level = Controller->Level;
    if (Level && Level->Exec(Command, Ar)) return 1;

    // The targets in the order they are asked; each is the pawn's to run.
    UObject* Pawn = ResolveInputTarget(Controller, TARGET_Pawn, nullptr);
    const s32 Kinds[] = {TARGET_GameActor, TARGET_FirstCommandObject, TARGET_SecondCommandObject,
                         TARGET_Controller, TARGET_Pawn};
    for (const s32 Kind : Kinds)
    {
        UObject* Target = ResolveInputTarget(Controller, Kind, nullptr);
        if (!Target) continue;
        UFunction* Function = nullptr;
        FString Parms;
        if (!Target->FindOrRunExecFunction(Command, Ar, Pawn, &Function, &Parms, List ? 0 : 1)) continue;
        if (List)
        {
            if (!Function) appFailedCheck("poExecFunction != NULL");
            ListOf(List).AddItem(
                MakeExecFunctionAction(TriggerMode, Target, Kind, Function, Pawn, TARGET_Pawn, *Parms));
        }
        return 1;
    }
    // The controller's named commands (the game's controller knows a few by
    // id): run at once, or compiled to their id.
    const char* Cursor = Command;
    if (const s32 Id = Controller->FindCommandId(Cursor, List ? 0 : 1))
    {
        if (List) ListOf(List).AddItem(new FInputCommandIdAction(TriggerMode, Id));
        return 1;
    }
    UEngine* Engine = Level ? Level->Engine : nullptr;
    return Engine ? Engine->Exec(Command, Ar, List, TriggerMode) : 0;
}
