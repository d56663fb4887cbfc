// The key-binding language in both modes: trigger words, the property
// commands and their apply rules per event, conditions, key names, aliases
// and their guard, the input lock and the cheat-button test, and the command
// chain's exec functions down to the engine.
#include "engine/runtime/tests/support/input_fixture.h"

#include "core/object/properties.h"
#include "core/text/parse.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/build_matrix.h"

#include <gtest/gtest.h>

namespace
{

class Language : public InputTest
{
protected:
    // An event of the key, interpreted or through its compiled list.
    void Step(bool Compiled, s32 Key, s32 Event, float Delta = 0.0f)
    {
        if (Compiled)
            SendCompiled(Key, Event, Delta);
        else
            Send(Key, Event, Delta);
    }
    // Binds the key (and compiles it for the compiled mode).
    void Bind(bool Compiled, s32 Key, const char* Text)
    {
        if (Compiled)
            Compile(Key, Text);
        else
            Input->Bindings[Key] = Text;
    }
    s32 Runs(const char* Function) const
    {
        s32 Count = 0;
        for (const std::string& Name : EventNames())
            Count += Name == Function;
        return Count;
    }
};

const char* ModeName(bool Compiled)
{
    return Compiled ? "compiled" : "interpreted";
}

template <class T> T* As(FInputAction* Action)
{
    return dynamic_cast<T*>(Action);
}

// The kind an exec-function record of the running program keeps: the
// multiplayer program's the candidate's, the single-player program's none
// (its objects are bound).
s32 KindOf(s32 Kind)
{
    return GBuildSinglePlayer ? TARGET_Stored : Kind;
}

TEST_F(Language, ButtonFollowsPressAndReleaseThroughAQuickTap)
{
    for (bool Compiled : {false, true})
    {
        Bind(Compiled, PADKEY_Cross, "BUTTON bFire");
        const struct
        {
            s32 Event;
            u8 Fire;
        } Steps[] = {{IE_Press, 1}, {IE_Hold, 1},   {IE_Release, 0}, // a plain press and release
                     {IE_Press, 1}, {IE_Hold, 1},   {IE_Tap, 1},     // a quick tap: the key stays
                     {IE_Hold, 1},  {IE_Release, 0}};                // down until the next frame
        for (const auto& S : Steps)
        {
            Step(Compiled, PADKEY_Cross, S.Event);
            EXPECT_EQ(Byte("bFire"), S.Fire) << ModeName(Compiled) << " after " << S.Event;
        }
    }
}

TEST_F(Language, TriggerWordsPickTheEventsOfConsoleCommands)
{
    for (bool Compiled : {false, true})
    {
        Recorded.clear();
        Engine->Commands.clear();
        Bind(Compiled, PADKEY_Circle, "OnRelease Jump");
        Step(Compiled, PADKEY_Circle, IE_Press);
        // Interpreted, the press hands the whole line, trigger word and all,
        // to the chain, where nothing takes it.
        if (!Compiled)
        {
            EXPECT_EQ(Engine->Commands, std::vector<std::string>{"OnRelease Jump"});
        }
        Step(Compiled, PADKEY_Circle, IE_Hold);
        EXPECT_EQ(Runs("Jump"), 0) << ModeName(Compiled);
        Step(Compiled, PADKEY_Circle, IE_Release);
        EXPECT_EQ(Runs("Jump"), 1) << ModeName(Compiled);
    }

    // "OnLongPress" runs once per hold, "Repeat" on every frame after it; the
    // release after a long press does not run the command again.
    Recorded.clear();
    Input->Bindings[PADKEY_Square] = "OnLongPress Jump";
    Send(PADKEY_Square, IE_Press);
    Send(PADKEY_Square, IE_LongPress);
    EXPECT_EQ(Input->LongPressTime, INPUT_NEVER);
    Send(PADKEY_Square, IE_Release);
    EXPECT_EQ(Runs("Jump"), 1);
    Input->Bindings[PADKEY_Square] = "onlongpress repeat Jump";
    Send(PADKEY_Square, IE_LongPress);
    EXPECT_EQ(Input->LongPressTime, 0.0f);
    Send(PADKEY_Square, IE_LongPress);
    EXPECT_EQ(Runs("Jump"), 3);
}

TEST_F(Language, HoldAndReleaseResetWhatTheTriggeredCommandsSet)
{
    for (bool Compiled : {false, true})
    {
        Bind(Compiled, PADKEY_Cross, "OnHold BUTTON bFire");
        Step(Compiled, PADKEY_Cross, IE_Press);
        EXPECT_EQ(Byte("bFire"), 0) << ModeName(Compiled);
        Byte("bFire") = 1;
        Step(Compiled, PADKEY_Cross, IE_Hold);
        EXPECT_EQ(Byte("bFire"), 1) << ModeName(Compiled); // the button rule ignores holds
        Step(Compiled, PADKEY_Cross, IE_Release);
        EXPECT_EQ(Byte("bFire"), 0) << ModeName(Compiled);
    }
}

TEST_F(Language, AliasesRunTheirCommandsButNoAliasInsideOne)
{
    Input->Bindings[PADKEY_Cross] = "Fire";
    Send(PADKEY_Cross, IE_Press);
    EXPECT_EQ(Byte("bFire"), 1);
    EXPECT_EQ(Runs("Jump"), 1);

    // "Outer" names "Inner": inside an alias the word goes down the chain.
    Byte("bFire") = 0;
    Input->Bindings[PADKEY_Circle] = "Outer";
    EXPECT_EQ(Send(PADKEY_Circle, IE_Press), 1);
    EXPECT_EQ(Byte("bFire"), 0);
    ASSERT_EQ(Engine->Commands.size(), 1u);
    EXPECT_EQ(Engine->Commands[0], "Inner");
    Input->CurrentEvent = IE_Press;
    EXPECT_TRUE(Input->ExecBinding("Inner extra words", Out)); // only the first token counts
    EXPECT_EQ(Byte("bFire"), 1);
    EXPECT_FALSE(Input->ExecBinding("NoSuchAliasWord", Out));

    // Compiled, the alias's commands join the key's list.
    FInputActionList& List = Compile(PADKEY_Square, "Fire");
    ASSERT_EQ(List.Num(), 2);
    EXPECT_NE(As<FInputButtonAction>(List[0]), nullptr);
    EXPECT_NE(As<FInputExecFunctionAction>(List[1]), nullptr);
}

TEST_F(Language, KeyNamesAndBindingsAreWrittenToTheOutput)
{
    Input->Bindings[PADKEY_Square] = "";
    const struct
    {
        const char* Command;
        std::vector<std::string> Lines;
    } Cases[] = {
        {"KEYNAME 202", {"Cross"}},  {"KEYNAME 300", {""}},  {"keybinding Cross", {"Button bFire"}},
        {"KEYBINDING Square", {""}}, {"KEYBINDING MAX", {}}, // the enumeration's count entry has no binding
        {"KEYBINDING Nowhere", {}},
    };
    for (const auto& C : Cases)
    {
        Out.Lines.clear();
        EXPECT_TRUE(Input->ExecBinding(C.Command, Out)) << C.Command;
        EXPECT_EQ(Out.Lines, C.Lines) << C.Command;
    }
    FInputActionList List;
    Out.Lines.clear();
    EXPECT_EQ(Input->Exec("KEYNAME 202", Out, &List), 1);
    EXPECT_EQ(Input->Exec("KEYBINDING Cross", Out, &List), 1);
    EXPECT_TRUE(Out.Lines.empty());
    EXPECT_EQ(List.Num(), 0);
}

TEST_F(Language, AxisCommandsScaleAndCutTheDeadZone)
{
    for (bool Compiled : {false, true})
    {
        Bind(Compiled, PADKEY_AxisX, "AXIS aTurn SPEED=2 DEADZONE=0.2");
        Bind(Compiled, PADKEY_AxisY, "Axis aForward SPEED=2");
        const struct
        {
            s32 Key, Event;
            float Delta;
            const char* Property;
            float Want;
        } Cases[] = {
            {PADKEY_AxisX, IE_Hold, 0.6f, "aTurn", 1.0f},
            {PADKEY_AxisX, IE_Hold, 0.1f, "aTurn", 0.0f},
            {PADKEY_AxisX, IE_Hold, -0.6f, "aTurn", -1.0f},
            {PADKEY_AxisX, IE_Release, 0.6f, "aTurn", 1.0f},
            {PADKEY_AxisY, IE_Hold, 0.3f, "aForward", 0.6f},
            {PADKEY_AxisY, IE_Release, 0.3f, "aForward", 0.3f},
            {PADKEY_AxisY, IE_Press, -0.5f, "aForward", -0.5f},
        };
        for (const auto& C : Cases)
        {
            Float(C.Property) = 9.0f;
            Step(Compiled, C.Key, C.Event, C.Delta);
            EXPECT_NEAR(Float(C.Property), C.Want, 1e-6f)
                << ModeName(Compiled) << " " << C.Property << " " << C.Event << " " << C.Delta;
        }
    }
}

TEST_F(Language, TheInputLockSwallowsInterpretedCommandsOnly)
{
    Access.Flags = PLAYER_InputLocked;
    for (const char* Command : {"Button bFire", "Fire", "Jump", "KEYNAME 202", "Unknown"})
        EXPECT_TRUE(Input->ExecBinding(Command, Out)) << Command;
    Send(PADKEY_Cross, IE_Press);
    EXPECT_EQ(Byte("bFire"), 0);
    EXPECT_TRUE(EventNames().empty());
    EXPECT_TRUE(Engine->Commands.empty());
    EXPECT_TRUE(Out.Lines.empty());

    FInputActionList& List = Compile(PADKEY_Circle, "Button bFire | Jump");
    EXPECT_EQ(List.Num(), 2);
}

TEST_F(Language, EmptyPiecesAndCommentsAreSkipped)
{
    for (const char* Binding :
         {"Button bFire||Jump", "Button bFire | | Jump", "|Jump // a note|Button bFire|"})
    {
        Byte("bFire") = 0;
        Recorded.clear();
        Input->Bindings[PADKEY_Cross] = Binding;
        Send(PADKEY_Cross, IE_Press);
        EXPECT_EQ(Byte("bFire"), 1) << Binding;
        EXPECT_EQ(Runs("Jump"), 1) << Binding;
    }
    EXPECT_TRUE(Engine->Commands.empty());
}

TEST_F(Language, CheatButtonsOnlyLetsACheatPressThrough)
{
    Access.Flags = PLAYER_CheatButtonsOnly;
    for (bool Compiled : {false, true})
    {
        Bind(Compiled, PADKEY_Cross, "Button bFire | Button bCHEATFly | Pulse bMenu");
        Byte("bFire") = Byte("bCheatFly") = Byte("bMenu") = 0;
        Step(Compiled, PADKEY_Cross, IE_Press);
        EXPECT_EQ(Byte("bFire"), 0) << ModeName(Compiled);
        EXPECT_EQ(Byte("bCheatFly"), 1) << ModeName(Compiled);
        EXPECT_EQ(Byte("bMenu"), 1) << ModeName(Compiled); // pulses have no cheat test
        Byte("bFire") = 1;
        Step(Compiled, PADKEY_Cross, IE_Release);
        EXPECT_EQ(Byte("bFire"), 0) << ModeName(Compiled);
        EXPECT_EQ(Byte("bCheatFly"), 0) << ModeName(Compiled);
    }
}

TEST_F(Language, ConditionsPickTheirBranchWhenTheEventComes)
{
    UBoolProperty* Aiming = FindFieldOfClass<UBoolProperty>(ControllerClass, N("bAiming"));
    u32& Word = Value<u32>(Controller, "bAiming");
    for (bool Compiled : {false, true})
    {
        Bind(Compiled, PADKEY_Cross, "If bAiming \"Button bFire|Jump\" else PawnOnly");
        for (bool Holds : {false, true})
        {
            Recorded.clear();
            Byte("bFire") = 0;
            Word = Holds ? Aiming->BitMask : 0;
            Step(Compiled, PADKEY_Cross, IE_Press);
            EXPECT_EQ(Byte("bFire"), Holds ? 1 : 0) << ModeName(Compiled);
            EXPECT_EQ(Runs("Jump"), Holds ? 1 : 0) << ModeName(Compiled);
            ASSERT_EQ(Runs("PawnOnly"), Holds ? 0 : 1) << ModeName(Compiled);
            if (!Holds)
            {
                EXPECT_EQ(Recorded[0].Object, Pawn);
            }
        }
    }
    FInputActionList& List = Compile(PADKEY_Circle, "OnTap If bAiming \"Button bFire|Jump\" ELSE PawnOnly");
    ASSERT_EQ(List.Num(), 1);
    auto* Condition = As<FInputConditionAction>(List[0]);
    ASSERT_NE(Condition, nullptr);
    EXPECT_EQ(Condition->TriggerMode, IE_Tap);
    EXPECT_EQ(Condition->Property, Aiming);
    EXPECT_EQ(Condition->Word, &Word);
    EXPECT_EQ(Condition->ThenList.Num(), 2);
    EXPECT_EQ(Condition->ElseList.Num(), 1);

    // Not a boolean input property: false when interpreted, nothing compiled.
    Recorded.clear();
    Input->Bindings[PADKEY_Square] = "If bFire Jump ELSE PawnOnly";
    Send(PADKEY_Square, IE_Press);
    EXPECT_EQ(EventNames(), std::vector<std::string>{"PawnOnly"});
    EXPECT_EQ(Compile(PADKEY_Triangle, "If bFire Jump ELSE PawnOnly").Num(), 0);
}

TEST_F(Language, CompilingMakesOneActionPerCommandWithItsTriggerMode)
{
    FInputActionList& List =
        Compile(PADKEY_Cross, "Pulse bMenu | OnTap Toggle bMenu | OnHold Button bDuck | "
                              "OnRelease Axis aTurn SPEED=3 DEADZONE=0.1 | OnLongPress Repeat Jump | "
                              "OnLongPress SetHeard 7");
    EXPECT_EQ(GCompilingKeyBinding, 0);
    ASSERT_EQ(List.Num(), 6);
    const struct
    {
        s32 Mode, Style;
        u8* Target;
    } Buttons[] = {{IE_Press, BUTTON_Pulse, &Byte("bMenu")},
                   {IE_Tap, BUTTON_Toggle, &Byte("bMenu")},
                   {IE_Hold, BUTTON_Button, &Byte("bDuck", Pawn)}};
    for (s32 i = 0; i < 3; i++)
    {
        auto* Button = As<FInputButtonAction>(List[i]);
        ASSERT_NE(Button, nullptr) << i;
        EXPECT_EQ(Button->TriggerMode, Buttons[i].Mode) << i;
        EXPECT_EQ(Button->Style, Buttons[i].Style) << i;
        EXPECT_EQ(Button->Target, Buttons[i].Target) << i;
        EXPECT_EQ(Button->Cheat, 0) << i;
    }
    auto* Axis = As<FInputAxisAction>(List[3]);
    ASSERT_NE(Axis, nullptr);
    EXPECT_EQ(Axis->TriggerMode, IE_Release);
    EXPECT_EQ(Axis->Target, &Float("aTurn"));
    EXPECT_FLOAT_EQ(Axis->Speed, 3.0f);
    EXPECT_FLOAT_EQ(Axis->DeadZone, 0.1f);
    const struct
    {
        s32 Mode;
        const char* Function;
        const char* Parms;
    } Calls[] = {{IE_LongPressRepeat, "Jump", ""}, {IE_LongPress, "SetHeard", "7"}};
    for (s32 i = 0; i < 2; i++)
    {
        auto* Call = As<FInputExecFunctionAction>(List[4 + i]);
        ASSERT_NE(Call, nullptr) << i;
        EXPECT_EQ(Call->TriggerMode, Calls[i].Mode);
        EXPECT_EQ(Call->Target, Controller);
        EXPECT_EQ(Call->TargetKind, KindOf(TARGET_Controller));
        EXPECT_EQ(Call->Executor, Pawn);
        EXPECT_EQ(Call->ExecutorKind, KindOf(TARGET_Pawn));
        EXPECT_STREQ(*Call->Function->Name, Calls[i].Function);
        EXPECT_STREQ(*Call->Parms, Calls[i].Parms);
    }
    EXPECT_TRUE(EventNames().empty()); // compiling runs nothing

    // The compiled list on the key's events.
    SendCompiled(PADKEY_Cross, IE_Press);
    EXPECT_EQ(Byte("bMenu"), 1);
    SendCompiled(PADKEY_Cross, IE_Tap);
    EXPECT_EQ(Byte("bMenu"), 0x81);
    SendCompiled(PADKEY_Cross, IE_LongPress);
    EXPECT_EQ(Runs("Jump"), 1);
    EXPECT_EQ(Value<s32>(Controller, "Heard"), 7);
    EXPECT_EQ(Input->LongPressTime, INPUT_NEVER); // the last long-press action is single
}

TEST_F(Language, ExecFunctionsAreFoundAlongTheTargetsInOrder)
{
    const struct
    {
        const char* Command;
        UObject* Object;
        s32 Kind;
    } Cases[] = {
        {"Everyone", Game, TARGET_GameActor},
        {"NotGame", CommandObjects[0], TARGET_FirstCommandObject},
        {"SecondOnly", CommandObjects[1], TARGET_SecondCommandObject},
        {"PcAndPawn", Controller, TARGET_Controller},
        {"PawnOnly", Pawn, TARGET_Pawn},
    };
    for (const auto& C : Cases)
    {
        Recorded.clear();
        EXPECT_EQ(UInput::ExecFunction(Viewport, C.Command, Out, nullptr, IE_Press), 1) << C.Command;
        ASSERT_EQ(Recorded.size(), 1u) << C.Command;
        EXPECT_EQ(Recorded[0].Object, C.Object) << C.Command;

        FInputActionList List;
        EXPECT_EQ(UInput::ExecFunction(Viewport, C.Command, Out, &List, IE_Tap), 1) << C.Command;
        ASSERT_EQ(List.Num(), 1) << C.Command;
        auto* Call = As<FInputExecFunctionAction>(List[0]);
        ASSERT_NE(Call, nullptr);
        EXPECT_EQ(Call->TriggerMode, IE_Tap);
        EXPECT_EQ(Call->Target, C.Object) << C.Command;
        EXPECT_EQ(Call->TargetKind, KindOf(C.Kind)) << C.Command;
        EXPECT_EQ(Call->Executor, Pawn) << C.Command;
        EXPECT_EQ(Call->ExecutorKind, KindOf(TARGET_Pawn));
        EXPECT_EQ(Recorded.size(), 1u) << C.Command; // compiling runs nothing
        FreeInputActions(List);
    }
    EXPECT_TRUE(Engine->Commands.empty());

    UInput::ExecFunction(Viewport, "SetHeard 42", Out, nullptr, IE_Press);
    EXPECT_EQ(Value<s32>(Controller, "Heard"), 42);

    // Absent targets are skipped.
    Info->Game = nullptr;
    Access.Objects[0] = Access.Objects[1] = nullptr;
    Recorded.clear();
    UInput::ExecFunction(Viewport, "Everyone", Out, nullptr, IE_Press);
    ASSERT_EQ(Recorded.size(), 1u);
    EXPECT_EQ(Recorded[0].Object, Controller);

    // What no target takes goes to the level's engine with the list and the
    // trigger mode, so the engine's own handlers can compile it.
    FInputActionList& List = Compile(PADKEY_Start, "OnTap PSPToggle Fans");
    ASSERT_EQ(Engine->Commands.size(), 1u);
    EXPECT_EQ(Engine->Commands[0], "PSPToggle Fans");
    EXPECT_EQ(Engine->CompiledLists[0], &List);
    EXPECT_EQ(Engine->TriggerModes[0], IE_Tap);
    Engine->Handled.insert("Nobody");
    EXPECT_EQ(UInput::ExecFunction(Viewport, "Nobody", Out, nullptr, IE_Press), 1);
    EXPECT_EQ(UInput::ExecFunction(Viewport, "Unknown", Out, nullptr, IE_Press), 0);
}

// A controller that knows one named command, "LookAround" (id 7), and notes
// the ids it runs.
class ANamedCommandController : public ATestPlayerController
{
    DECLARE_CLASS(ANamedCommandController, ATestPlayerController, 0, Core)
public:
    ANamedCommandController() {}
    s32 FindCommandId(const char*& Command, s32 Run) override
    {
        if (!ParseCommandWord(Command, "LookAround")) return 0;
        if (Run) ExecCommandId(7);
        return 7;
    }
    void ExecCommandId(s32 CommandId) override { Ran.push_back(CommandId); }
    std::vector<s32> Ran;
};

// What no target's exec function takes, the controller's named commands do
// before the engine: interpreted, the command runs at once; compiled, it
// becomes an action holding its id, run on the controller when its trigger
// fires. Exec functions keep their precedence, and a word that only begins
// with the command's name is no match.
TEST_F(Language, TheControllersNamedCommandsRunOrCompileToTheirId)
{
    auto* Named = new (Controller->GetOuter(), N("Named")) ANamedCommandController;
    Named->Level = Level;
    Named->LevelInfo = Info;
    Viewport->Actor = Named;

    EXPECT_EQ(UInput::ExecFunction(Viewport, "lookaround", Out, nullptr, IE_Press), 1);
    EXPECT_EQ(Named->Ran, std::vector<s32>{7});
    EXPECT_EQ(UInput::ExecFunction(Viewport, "Everyone", Out, nullptr, IE_Press), 1);
    EXPECT_EQ(UInput::ExecFunction(Viewport, "LookAroundMore", Out, nullptr, IE_Press), 0);
    EXPECT_EQ(Named->Ran.size(), 1u);
    ASSERT_EQ(Engine->Commands.size(), 1u);
    EXPECT_EQ(Engine->Commands[0], "LookAroundMore");

    FInputActionList& List = Compile(PADKEY_Start, "OnRelease LookAround");
    ASSERT_EQ(List.Num(), 1);
    auto* Action = As<FInputCommandIdAction>(List[0]);
    ASSERT_NE(Action, nullptr);
    EXPECT_EQ(Action->CommandId, 7);
    EXPECT_EQ(Action->TriggerMode, IE_Release);
    EXPECT_EQ(Named->Ran.size(), 1u) << "compiling runs nothing";
    SendCompiled(PADKEY_Start, IE_Press);
    EXPECT_EQ(Named->Ran.size(), 1u) << "a release command waits for the release";
    SendCompiled(PADKEY_Start, IE_Release);
    EXPECT_EQ(Named->Ran, (std::vector<s32>{7, 7}));
    // No controller at run time: nothing runs.
    Viewport->Actor = nullptr;
    Action->Execute(Input);
    EXPECT_EQ(Named->Ran.size(), 2u);
}

TEST_F(Language, CommandsWithoutTheirPropertyAreTakenAndDoNothing)
{
    for (const char* Command :
         {"Button", "Button bNope", "Toggle bDuck", "Axis aWrong SPEED=2", "Axis", "If", "Pulse bPlain"})
    {
        FInputActionList List;
        EXPECT_EQ(Input->Exec(Command, Out, nullptr), 1) << Command;
        EXPECT_EQ(Input->Exec(Command, Out, &List), 1) << Command;
        EXPECT_EQ(List.Num(), 0) << Command;
    }
    EXPECT_EQ(Byte("bDuck", Pawn), 0);
    EXPECT_EQ(Value<s32>(Controller, "aWrong"), 0);
    EXPECT_TRUE(Engine->Commands.empty());
    // A pulse finds its button on the pawn.
    EXPECT_EQ(Input->Exec("Pulse bDuck", Out, nullptr), 1);
    EXPECT_EQ(Byte("bDuck", Pawn), 0); // no event in progress

    // Without a controller nothing is taken.
    Viewport->Actor = nullptr;
    EXPECT_FALSE(Input->ExecBinding("Button bFire", Out));
    EXPECT_EQ(UInput::ExecFunction(Viewport, "Jump", Out, nullptr, IE_Press), 0);
    EXPECT_EQ(UInput::ExecFunction(nullptr, "Jump", Out, nullptr, IE_Press), 0);
    EXPECT_TRUE(EventNames().empty());
}

TEST_F(Language, SinglePlayerRecordsCallTheObjectsBoundWhileTheyLive)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // A pawn class whose exec function keeps the context it is called with.
    UClass* WitnessClass = MakeClass("WitnessPawn", Pawn->GetClass());
    AddProperty<UObjectProperty>(WitnessClass, "Caller");
    UFunction* Seen = AddFunction(WitnessClass, "Seen", FUNC_Exec);
    AddProperty<UObjectProperty>(Seen, "Who", CPF_Parm);
    FinishFunction(Seen, "Let InstanceVariable Caller LocalVariable Who Return ReturnNothing");
    FinishClass(WitnessClass);
    auto* Bound = static_cast<AActor*>(Spawn(WitnessClass, "BoundPawn"));
    auto* Next = static_cast<AActor*>(Spawn(WitnessClass, "NextPawn"));
    Access.Pawn = Bound;
    auto Caller = [&](AActor* Of) -> UObject*& { return Value<UObject*>(Of, "Caller"); };

    FInputActionList& List = Compile(PADKEY_Cross, "PawnOnly | Seen | PcAndPawn");
    ASSERT_EQ(List.Num(), 3);
    const UObject* Targets[] = {Bound, Bound, Controller};
    for (s32 i = 0; i < 3; i++)
    {
        auto* Call = As<FInputExecFunctionAction>(List[i]);
        ASSERT_NE(Call, nullptr);
        EXPECT_EQ(Call->Target, Targets[i]) << i;
        EXPECT_EQ(Call->Executor, Bound) << i;
        EXPECT_EQ(Call->TargetKind, TARGET_Stored) << i;
        EXPECT_EQ(Call->ExecutorKind, TARGET_Stored) << i;
    }

    // The objects whose recording functions a press of the key runs.
    using FObjects = std::vector<UObject*>;
    auto Press = [&]
    {
        Recorded.clear();
        SendCompiled(PADKEY_Cross, IE_Press);
        FObjects Objects;
        for (const FRecordedEvent& Event : Recorded)
            Objects.push_back(Event.Object);
        return Objects;
    };

    // The player's pawn changes: the living bound pawn is still called.
    Access.Pawn = Next;
    EXPECT_EQ(Press(), (FObjects{Bound, Controller}));
    EXPECT_EQ(Caller(Bound), Bound);

    // The bound pawn is destroyed: not called again; the current pawn is
    // called and is the context in its place.
    Bound->RuntimeFlags |= RF_Deleted;
    EXPECT_EQ(Press(), (FObjects{Next, Controller}));
    EXPECT_EQ(Caller(Next), Next);

    // Without a current pawn the pawn's functions run nothing; the
    // controller's still runs, without a context.
    Access.Pawn = nullptr;
    EXPECT_EQ(Press(), FObjects{Controller});

    // A current pawn of another class cannot run the bound function:
    // PawnOnly is the plain pawn's too, Seen is not.
    Access.Pawn = Pawn;
    Caller(Next) = nullptr;
    EXPECT_EQ(Press(), (FObjects{Pawn, Controller}));
    EXPECT_EQ(Caller(Next), nullptr);

    // A binding compiled without a pawn has no context; it still runs.
    Access.Pawn = nullptr;
    FInputActionList& Bare = Compile(PADKEY_Circle, "PcAndPawn");
    ASSERT_EQ(Bare.Num(), 1);
    EXPECT_EQ(As<FInputExecFunctionAction>(Bare[0])->Executor, nullptr);
    Recorded.clear();
    SendCompiled(PADKEY_Circle, IE_Press);
    ASSERT_EQ(Recorded.size(), 1u);
    EXPECT_EQ(Recorded[0].Object, Controller);
}

TEST_F(Language, SinglePlayerRecordsOfAFreedObjectAreNotCalled)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // The bound object leaves the object table (freed): the record reads its
    // slot, not the object.
    FInputActionList& List = Compile(PADKEY_Cross, "SecondOnly");
    ASSERT_EQ(List.Num(), 1);
    auto* Call = As<FInputExecFunctionAction>(List[0]);
    EXPECT_EQ(Call->Target, CommandObjects[1]);
    EXPECT_EQ(Call->TargetIndex, CommandObjects[1]->Index);
    Access.Objects[1] = nullptr;
    Access.Pawn = nullptr;
    UObject::DeleteObject(CommandObjects[1], 3);
    Recorded.clear();
    SendCompiled(PADKEY_Cross, IE_Press);
    EXPECT_TRUE(Recorded.empty());
}

TEST_F(Language, TheViewportsConsoleCompilesOnlyWithAnInput)
{
    UClass* ConsoleClass = MakeRecordingClass("InputConsole", {"ConsoleOnly"}, UInteraction::StaticClass());
    FindFieldOfClass<UFunction>(ConsoleClass, N("ConsoleOnly"))->FunctionFlags |= FUNC_Exec;
    auto* Console = static_cast<UInteraction*>(
        UObject::CreateObject(ConsoleClass, Pkg, N("BoundConsole"), 0, nullptr, GErrorDevice, 0));
    Viewport->Console = Console;

    // The console's record binds the console with the pawn as its context.
    FInputActionList List;
    EXPECT_EQ(Viewport->Exec("ConsoleOnly 3", Out, &List), 1);
    ASSERT_EQ(List.Num(), 1);
    auto* Call = As<FInputExecFunctionAction>(List[0]);
    ASSERT_NE(Call, nullptr);
    EXPECT_EQ(Call->Target, Console);
    EXPECT_EQ(Call->TargetKind, TARGET_Stored);
    EXPECT_EQ(Call->Executor, Pawn);
    EXPECT_EQ(Call->ExecutorKind, KindOf(TARGET_Pawn));
    EXPECT_STREQ(*Call->Parms, "3");
    EXPECT_TRUE(EventsOf(Console).empty()) << "compiling runs nothing";
    Call->Execute(Input);
    EXPECT_EQ(EventsOf(Console), std::vector<std::string>{"ConsoleOnly"});
    FreeInputActions(List);

    // A viewport without its input cannot compile the console's functions.
    UInput* Kept = Viewport->Input;
    Viewport->Input = nullptr;
    {
        ScopedThrowingHalt Halt;
        try
        {
            Viewport->Exec("ConsoleOnly", Out, &List);
            ADD_FAILURE();
        }
        catch (const FFatalCheckFailed& Failed)
        {
            EXPECT_STREQ(Failed.what(), "Input != NULL");
        }
    }
    EXPECT_EQ(List.Num(), 0);
    Viewport->Input = Kept;
    Viewport->Console = nullptr;
}

} // namespace
