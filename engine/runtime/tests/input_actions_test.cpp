// Compiled binding actions: when the runner fires each trigger mode, the
// property apply rules, conditions with nested actions, exec-function target
// kinds and command actions.
#include "engine/runtime/input_actions.h"

#include "core/object/properties.h"
#include "core/tests/support/build_matrix.h"
#include "core/tests/support/object_fixture.h"
#include "engine/gameplay/info.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// An input whose own slots answer neutrally: the actions read only its
// event fields and its viewport.
class UActionTestInput : public UInput
{
    DECLARE_CLASS(UActionTestInput, UInput, 0, Core)
public:
    UActionTestInput() {}
    // Goes straight to UObject's serializer, so nothing UInput would add of its own runs for this
    // class.
    void Serialize(FArchive& Ar) override { UObject::Serialize(Ar); }
    bool Exec(const char*, FOutputDevice&) override { return false; }
    void Init(UViewport*) override {}
    s32 ExecBinding(const char*, FOutputDevice&) override { return 0; }
    s32 UpdateKeyState(s32, s32) override { return 1; }
    s32 ProcessKeyEvent(FOutputDevice&, s32, s32, void*, float) override { return 0; }
    s32 ProcessAxisEvent(s32, float) override { return 0; }
    void ProcessHeldKeys(FOutputDevice&) override {}
    void ClearAxes(FOutputDevice&) override {}
    void ClearInputState() override {}
    const char* GetKeyText(s32) override { return ""; }
    s32 FindKeyByText(const char*, s32&) override { return 0; }
    u8* FindByteInput(UObject*, FName) override { return nullptr; }
    s32* FindIntInput(UObject*, FName) override { return nullptr; }
    float* FindFloatInput(UObject*, FName) override { return nullptr; }
    s32 TestBoolInput(UObject*, FName) override { return 0; }
    s32 RunBinding(const char*, FOutputDevice&, void*) override { return 0; }
};

// A viewport that keeps the commands its chain is given.
class UChainViewport : public UTestViewport
{
    DECLARE_CLASS(UChainViewport, UTestViewport, 0, Core)
public:
    UChainViewport() {}
    // Returns 1 so the command counts as handled here. The text is copied into a string, while the
    // list pointer is kept only as a value to compare.
    s32 Exec(const char* Command, FOutputDevice&, void* List) override
    {
        Commands.emplace_back(Command);
        Lists.push_back(List);
        return 1;
    }
    std::vector<std::string> Commands;
    std::vector<void*> Lists;
};

// An object that notes the exec functions run on it.
class UCommandTarget : public UObject
{
    DECLARE_CLASS(UCommandTarget, UObject, 0, Core)
public:
    UCommandTarget() {}
    // Args is turned into a std::string, which must not be given null. An action built without
    // arguments therefore has to pass empty text, as the exec-function test checks.
    void CallFunctionWithTextArgs(UFunction* Function, const char* Args, FOutputDevice&,
                                  UObject* Executor) override
    {
        Calls.push_back({Function, Args, Executor});
    }
    struct FCall
    {
        UFunction* Function;
        std::string Args;
        UObject* Executor;
    };
    std::vector<FCall> Calls;
};

// Counts its runs; AcceptsAnyEvent as asked.
class FCountingAction : public FInputAction
{
public:
    // Count is borrowed, not owned: the counter must outlive the action. InAny becomes the answer
    // to AcceptsAnyEvent, so one class covers both kinds of action in the runner's table.
    FCountingAction(s32 Mode, s32 InAny, s32* InCount) : FInputAction(Mode), Any(InAny), Count(InCount) {}
    void Execute(UInput*) override { ++*Count; }
    s32 AcceptsAnyEvent() override { return Any; }
    s32 Any;
    s32* Count;
};

// Builds the chain the actions walk: input to viewport to player controller, with controller
// queries going through the global access object. Tests change one link or one Access field and
// then run an action against Input.
class InputActions : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        Saved = GPlayerControllerAccess;
        // The global points into this fixture, so TearDown has to put the saved pointer back
        // before the fixture is destroyed, or later tests would use a dead object.
        GPlayerControllerAccess = &Access;
        Input = Make<UActionTestInput>("Input");
        Viewport = Make<UChainViewport>("Viewport");
        Controller = Make<ATestPlayerController>("Player");
        Viewport->Actor = Controller;
        Input->Viewport = Viewport;
        // A marker value: the runner's tests expect 5 wherever LongPressTime was not written.
        Input->LongPressTime = 5.0f;
    }
    void TearDown() override
    {
        GPlayerControllerAccess = Saved;
        ObjectSystemTest::TearDown();
    }
    template <class T> T* Make(const char* Name)
    {
        // Placement new takes the outer package and the object name. The package is found again by
        // name on later calls, so all objects made here share one outer.
        return new (UObject::FindOrCreatePackage(nullptr, FName::FromText("InputActionTests", 1)),
                    FName::FromText(Name, 1)) T;
    }
    // Makes Event current as the input does before running a list.
    void Current(s32 Event, float Delta = 0.0f)
    {
        // PreviousEvent is not set here; a test whose action depends on it must set it separately.
        Input->CurrentEvent = Event;
        Input->EventDelta = Delta;
    }

    FTestControllerAccess Access;
    FPlayerControllerAccess* Saved = nullptr;
    UActionTestInput* Input = nullptr;
    UChainViewport* Viewport = nullptr;
    ATestPlayerController* Controller = nullptr;
};

// Run gets the event and the previous event as arguments, so Input's own event fields are left
// alone. Each row checks three results: the return value, the number of executions and what
// happened to LongPressTime.
TEST_F(InputActions, RunnerFiresByTriggerModeEventAndPreviousEvent)
{
    constexpr float Never = INPUT_NEVER;
    struct Case
    {
        s32 Mode, Any, Event, Previous, Fires;
        float LongPressTimeAfter; // 5 when untouched
    };
    // Accepting any event widens only the press rows: with Any at 1, hold, release and long-press
    // actions still skip events that are not theirs. The long-press modes differ in what they
    // leave behind when they fire: IE_LongPress writes INPUT_NEVER, IE_LongPressRepeat writes 0. A
    // long-press action that does not fire leaves the 5 in place.
    const Case Cases[] = {
        {IE_Press, 0, IE_Press, IE_None, 1, 5},
        {IE_Press, 0, IE_Hold, IE_Press, 0, 5},
        {IE_Press, 0, IE_Release, IE_Hold, 0, 5},
        {IE_Press, 1, IE_Hold, IE_Press, 1, 5}, // property actions see every event
        {IE_Press, 1, IE_Release, IE_Hold, 1, 5},
        {IE_Hold, 0, IE_Hold, IE_Press, 1, 5},
        {IE_Hold, 0, IE_Release, IE_Hold, 1, 5}, // once more on the release after a hold
        {IE_Hold, 1, IE_Press, IE_None, 0, 5},
        {IE_Tap, 0, IE_Tap, IE_Hold, 1, 5},
        {IE_Tap, 0, IE_Release, IE_Tap, 1, 5},
        {IE_Tap, 0, IE_Release, IE_Hold, 0, 5}, // the release a frame after the tap
        {IE_Release, 0, IE_Release, IE_Hold, 1, 5},
        {IE_Release, 1, IE_Press, IE_None, 0, 5},
        {IE_LongPress, 0, IE_LongPress, IE_Hold, 1, Never},
        {IE_LongPress, 0, IE_Release, IE_LongPress, 1, Never},
        {IE_LongPress, 0, IE_Release, IE_Hold, 0, 5},
        {IE_LongPress, 1, IE_Hold, IE_Press, 0, 5},
        {IE_LongPressRepeat, 0, IE_LongPress, IE_Hold, 1, 0},
        {9, 0, IE_Press, IE_None, 1, 5}, // an unknown mode behaves as press
        {9, 0, IE_Tap, IE_Hold, 0, 5},
    };
    for (const Case& C : Cases)
    {
        s32 Count = 0;
        FCountingAction Action(C.Mode, C.Any, &Count);
        // Reset for every row, since a long-press row before it may have written 0 or INPUT_NEVER.
        Input->LongPressTime = 5.0f;
        EXPECT_EQ(FInputAction::Run(&Action, Input, C.Event, C.Previous), C.Fires)
            << C.Mode << " on " << C.Event << " after " << C.Previous;
        EXPECT_EQ(Count, C.Fires);
        EXPECT_EQ(Input->LongPressTime, C.LongPressTimeAfter) << C.Mode << " on " << C.Event;
    }
}

TEST_F(InputActions, QuickTapRunsThePressCommandAndTheTapCommandOnceEach)
{
    s32 PressRuns = 0, TapRuns = 0, ReleaseRuns = 0;
    FInputActionList List;
    FCountingAction Press(IE_Press, 0, &PressRuns), Tap(IE_Tap, 0, &TapRuns),
        Release(IE_Release, 0, &ReleaseRuns);
    // The list is handed addresses of locals, so the actions must stay in scope until the last
    // RunList call.
    List.AddItem(&Press);
    List.AddItem(&Tap);
    List.AddItem(&Release);
    // A tap: the press, its frame's hold, the tap, one more hold, the release.
    const s32 Events[] = {IE_Press, IE_Hold, IE_Tap, IE_Hold, IE_Release};
    s32 Previous = IE_None;
    // The second hold matters. A tap action also fires on a release whose previous event is the
    // tap, so going from IE_Tap directly to IE_Release would bring TapRuns to 2. With a hold
    // between them the release sees IE_Hold as its previous event and TapRuns stays at 1.
    for (s32 Event : Events)
    {
        FInputAction::RunList(List, Input, Event, Previous);
        // Updated only after the list has run, so every action in one pass sees the same previous
        // event.
        Previous = Event;
    }
    EXPECT_EQ(PressRuns, 1);
    EXPECT_EQ(TapRuns, 1);
    EXPECT_EQ(ReleaseRuns, 1);
}

TEST_F(InputActions, PropertyRulesFollowTheCurrentEvent)
{
    // Button, pulse and toggle over one event each, from 0 (toggle from 0x01).
    struct Case
    {
        s32 Style, Event;
        float LongPressTime;
        u8 After;
    };
    // Toggle flips the top bit and keeps the rest: 0xAA ^ 0x80 = 0x2A. For IE_LongPress the result
    // depends on LongPressTime: with 0, the value a repeating action leaves, pulse and toggle do
    // nothing, while with INPUT_NEVER they act once. A plain button is set to 1 even with 0.
    const Case Cases[] = {
        {BUTTON_Button, IE_Press, 5, 1},
        {BUTTON_Button, IE_Tap, 5, 1},
        {BUTTON_Button, IE_LongPress, 0, 1},
        {BUTTON_Button, IE_Hold, 5, 0xAA},
        {BUTTON_Button, IE_Release, 5, 0},
        {BUTTON_Pulse, IE_Press, 5, 1},
        {BUTTON_Pulse, IE_Release, 5, 0xAA},
        {BUTTON_Pulse, IE_LongPress, 0, 0xAA},
        {BUTTON_Pulse, IE_LongPress, INPUT_NEVER, 1},
        {BUTTON_Toggle, IE_Tap, 5, 0x2A},
        {BUTTON_Toggle, IE_Release, 5, 0xAA},
        {BUTTON_Toggle, IE_LongPress, 0, 0xAA},
        {BUTTON_Toggle, IE_LongPress, INPUT_NEVER, 0x2A},
    };
    for (const Case& C : Cases)
    {
        // 0xAA is neither 0 nor 1, so a byte left alone can be told from one that was set or
        // cleared.
        u8 Value = 0xAA;
        FInputButtonAction Action(IE_Press, &Value, C.Style, 0);
        Current(C.Event);
        Input->LongPressTime = C.LongPressTime;
        // Called directly rather than through Run, so the IE_Press mode filters nothing and the
        // rule is chosen from Input's current event alone.
        Action.Execute(Input);
        EXPECT_EQ(Value, C.After) << "style " << C.Style << " event " << C.Event;
    }
}

TEST_F(InputActions, CheatButtonsOnlyStopsPlainButtonsOnPress)
{
    u8 Plain = 0, Cheat = 0, Pulse = 0;
    // The last argument marks a button as a cheat button; only the second action has it set.
    FInputButtonAction PlainAction(IE_Press, &Plain, BUTTON_Button, 0);
    FInputButtonAction CheatAction(IE_Press, &Cheat, BUTTON_Button, 1);
    FInputButtonAction PulseAction(IE_Press, &Pulse, BUTTON_Pulse, 0);
    Access.Flags = PLAYER_CheatButtonsOnly;
    Current(IE_Press);
    // The casts give the braced list a single element type; without them the three different
    // pointer types could not be deduced as one list.
    for (FInputAction* Action :
         {(FInputAction*)&PlainAction, (FInputAction*)&CheatAction, (FInputAction*)&PulseAction})
        Action->Execute(Input);
    EXPECT_EQ(Plain, 0);
    EXPECT_EQ(Cheat, 1);
    EXPECT_EQ(Pulse, 1) << "pulses have no cheat test";
    // Set by hand because the press was held back; otherwise the release would have nothing to
    // clear and the check would prove nothing.
    Plain = 1;
    Current(IE_Release);
    PlainAction.Execute(Input);
    EXPECT_EQ(Plain, 0) << "only presses are held back";
    Access.Flags = 0;
    Current(IE_Press);
    PlainAction.Execute(Input);
    EXPECT_EQ(Plain, 1);
}

TEST_F(InputActions, AxisScalesAndCutsItsDeadZone)
{
    struct Case
    {
        float Speed, DeadZone;
        s32 Event;
        float Delta, Expected;
    };
    // With a dead zone, the rest of the range is stretched back to full: (0.6 - 0.2) / (1 - 0.2) *
    // 2 = 1.0, with the sign kept for -0.6. A delta at or below the zone gives 0. With no dead
    // zone, hold and tap multiply by Speed (0.5 * 2 = 1.0), but a release stores the delta as it
    // came, 0.5.
    const Case Cases[] = {
        {2, 0.2f, IE_Hold, 0.6f, 1.0f},    {2, 0.2f, IE_Hold, 0.1f, 0.0f},
        {2, 0.2f, IE_Hold, -0.6f, -1.0f},  {2, 0.2f, IE_Release, 0.6f, 1.0f}, // every event
        {1, 0.2f, IE_Hold, 0.2f, 0.0f},    {1, 0.2f, IE_Hold, 1.0f, 1.0f},
        {2, 0.0f, IE_Hold, 0.5f, 1.0f},    {2, 0.0f, IE_Tap, 0.5f, 1.0f},
        {2, 0.0f, IE_Release, 0.5f, 0.5f}, {2, 0.0f, IE_Press, 0.0f, 0.0f}, // raw delta
    };
    for (const Case& C : Cases)
    {
        // 7 is not an expected result in any row, so an action that failed to write would be
        // noticed.
        float Value = 7.0f;
        FInputAxisAction Action(IE_Press, &Value, C.Speed, C.DeadZone);
        Current(C.Event, C.Delta);
        // The mode is IE_Press, yet Run must return 1 for holds, taps and releases too: an axis
        // action accepts every event.
        ASSERT_EQ(FInputAction::Run(&Action, Input, C.Event, IE_None), 1);
        EXPECT_FLOAT_EQ(Value, C.Expected) << C.Delta << " dead zone " << C.DeadZone << " event " << C.Event;
    }
}

TEST_F(InputActions, ConditionRunsItsBranchWithTheCurrentEvents)
{
    UBoolProperty* Flag = new (Make<UCommandTarget>("Owner"), FName::FromText("bFlag", 1)) UBoolProperty;
    // The condition tests this single bit of Word: 0x4 is true, while 0x3 is false although it is
    // not zero.
    Flag->BitMask = 0x4;
    u32 Word = 0;
    s32 ThenRuns = 0, ElseRuns = 0;
    FInputConditionAction Condition(IE_Press, &Word, Flag);
    FCountingAction OnRelease(IE_Release, 0, &ThenRuns), Else(IE_Press, 0, &ElseRuns);
    Condition.ThenList.AddItem(&OnRelease);
    Condition.ElseList.AddItem(&Else);
    struct Step
    {
        u32 Word;
        s32 Event;
        s32 ThenRuns, ElseRuns;
    };
    // The run counts are running totals, not per step. In the third step the else branch is
    // chosen, but its press action ignores the release, so neither total moves.
    const Step Steps[] = {
        {0x4, IE_Press, 0, 0},   // nested action waits for the release
        {0x4, IE_Release, 1, 0}, // condition true at the release
        {0x3, IE_Release, 1, 0}, // other bits: false, and the else branch is a press action
        {0x0, IE_Press, 1, 1},
    };
    s32 Previous = IE_None;
    for (const Step& S : Steps)
    {
        Word = S.Word;
        Current(S.Event);
        // Execute is given only the input, so the nested actions can learn the event and the one
        // before it only from these fields. They must agree with the arguments passed to Run.
        Input->PreviousEvent = Previous;
        EXPECT_EQ(FInputAction::Run(&Condition, Input, S.Event, Previous), 1) << "conditions see every event";
        EXPECT_EQ(ThenRuns, S.ThenRuns);
        EXPECT_EQ(ElseRuns, S.ElseRuns);
        Previous = S.Event;
    }
}

TEST_F(InputActions, ExecFunctionResolvesItsTargetAtRunTime)
{
    UCommandTarget* Stored = Make<UCommandTarget>("Stored");
    UCommandTarget* First = Make<UCommandTarget>("First");
    UCommandTarget* Second = Make<UCommandTarget>("Second");
    ATestLevelInfo* Info = Make<ATestLevelInfo>("Info");
    ATestGameInfo* Game = Make<ATestGameInfo>("Game");
    Info->Game = Game;
    Controller->LevelInfo = Info;
    Access.Objects[0] = First;
    Access.Objects[1] = Second;
    Access.Pawn = Controller; // any actor serves as the pawn here
    // The recording target stores this pointer without following it, so the address of any object
    // will do. It must not be read as a real UFunction.
    UFunction* Function = reinterpret_cast<UFunction*>(Make<UCommandTarget>("Function"));

    EXPECT_EQ(ResolveInputTarget(Input, TARGET_Stored, Stored), Stored);
    EXPECT_EQ(ResolveInputTarget(Input, TARGET_Controller, Stored), Controller);
    EXPECT_EQ(ResolveInputTarget(Input, TARGET_Pawn, Stored), Controller);
    // Found through the controller's LevelInfo and that object's Game, so both links above have to
    // be set.
    EXPECT_EQ(ResolveInputTarget(Input, TARGET_GameActor, Stored), Game);
    EXPECT_EQ(ResolveInputTarget(Input, TARGET_FirstCommandObject, Stored), First);
    EXPECT_EQ(ResolveInputTarget(Input, TARGET_SecondCommandObject, Stored), Second);
    // A kind that is not handled gives null and does not fall back to the stored object.
    EXPECT_EQ(ResolveInputTarget(Input, 6, Stored), nullptr);

    // The single-player program's records do not resolve kinds.
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    // No stored target or executor is given; both come from the two kinds at the end, target first
    // and executor second.
    FInputExecFunctionAction ToSecond(IE_Press, nullptr, Function, nullptr, "3 x", TARGET_SecondCommandObject,
                                      TARGET_FirstCommandObject);
    EXPECT_EQ(ToSecond.AcceptsAnyEvent(), 0);
    FInputAction::Run(&ToSecond, Input, IE_Press, IE_None);
    FInputAction::Run(&ToSecond, Input, IE_Hold, IE_Press);
    ASSERT_EQ(Second->Calls.size(), 1u) << "a press action runs on the press only";
    EXPECT_EQ(Second->Calls[0].Function, Function);
    EXPECT_EQ(Second->Calls[0].Args, "3 x");
    EXPECT_EQ(Second->Calls[0].Executor, First);

    // The objects are looked up again on every run.
    Access.Objects[1] = Stored;
    // The opposite setup: a stored target, null argument text and an executor kind of -1. It is
    // recorded with empty text and a null executor.
    FInputExecFunctionAction Fixed(IE_Press, Stored, Function, nullptr, nullptr, TARGET_Stored, -1);
    // The order fixes the indices below: ToSecond now reaches Stored and makes Calls[0], and Fixed
    // makes Calls[1].
    ToSecond.Execute(Input);
    Fixed.Execute(Input);
    ASSERT_EQ(Stored->Calls.size(), 2u);
    EXPECT_EQ(Stored->Calls[1].Args, "");
    EXPECT_EQ(Stored->Calls[1].Executor, nullptr);

    // A target gone at run time runs nothing.
    Access.Objects[1] = nullptr;
    ToSecond.Execute(Input);
    // Access.Pawn is still set, but without an actor on the viewport the pawn kind finds no target
    // either.
    Viewport->Actor = nullptr;
    FInputExecFunctionAction ToPawn(IE_Press, nullptr, Function, nullptr, "", TARGET_Pawn, TARGET_Pawn);
    ToPawn.Execute(Input);
    EXPECT_EQ(Second->Calls.size(), 1u);
    EXPECT_EQ(Stored->Calls.size(), 2u);
}

TEST_F(InputActions, CommandActionRunsItsTextDownTheViewportChain)
{
    FInputCommandAction Action(IE_Tap, "PSPToggle Fans");
    EXPECT_EQ(FInputAction::Run(&Action, Input, IE_Hold, IE_Press), 0);
    EXPECT_EQ(FInputAction::Run(&Action, Input, IE_Tap, IE_Hold), 1);
    // The text arrives whole, space included, and once: the hold before the tap added nothing. The
    // assertion stops the test before Lists[0] is read from an empty vector.
    ASSERT_EQ(Viewport->Commands, (std::vector<std::string>{"PSPToggle Fans"}));
    EXPECT_EQ(Viewport->Lists[0], nullptr) << "run, not compiled again";
    Input->Viewport = nullptr;
    Action.Execute(Input); // no viewport: nothing to run it on
    EXPECT_EQ(Viewport->Commands.size(), 1u);
}

} // namespace
