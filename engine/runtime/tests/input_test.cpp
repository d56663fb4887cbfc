// The input object: configuration from the user ini, Init, key state, the
// event bracket, clearing, key names, the input-property look-ups and the
// axis paths.
#include "engine/runtime/tests/support/input_fixture.h"

#include "core/base/input_globals.h"
#include "core/base/launcher_services.h"
#include "core/memory/memory_stack.h"
#include "core/object/properties.h"

#include <gtest/gtest.h>

namespace
{

// Notes the input's event fields each time it runs.
class FEventProbe : public FInputAction
{
public:
    explicit FEventProbe(s32 Mode) : FInputAction(Mode) {}
    void Execute(UInput* Input) override
    {
        // The fields are copied while the action runs because they hold the event only for that
        // long: after ProcessKeyEvent returns, CurrentEvent is IE_None again and EventDelta is
        // back at 1.
        Seen.push_back({Input->CurrentEvent, Input->PreviousEvent, Input->EventDelta});
    }
    // Answering 1 lets the probe run for events other than its own mode. Built with IE_Press, it
    // still sees the hold and the release in the bracket test.
    s32 AcceptsAnyEvent() override { return 1; }
    struct FSeen
    {
        s32 Current, Previous;
        float Delta;
    };
    std::vector<FSeen> Seen;
};

using InputObject = InputTest;

TEST_F(InputObject, ConfigurationComesFromTheUserIniSectionOfEachClass)
{
    EXPECT_FLOAT_EQ(Input->AnalogThreshold, 0.5f);
    EXPECT_EQ(Input->UseAnalogAsPad, 1u);
    EXPECT_FLOAT_EQ(Input->TapDelay, 0.2f);
    EXPECT_EQ(Input->TapDelayAnalog, 0.0f);
    EXPECT_FLOAT_EQ(Input->FirstRepeatDelay, 0.3f);
    // The long-press delays are globals, not members, so the input created last decides them for
    // every input. The next test relies on this when a new input replaces the 0.75 seen here.
    EXPECT_FLOAT_EQ(GLongPressDelay, 0.75f);
    EXPECT_FLOAT_EQ(GLongPressDelayConfigured, 0.75f);
    EXPECT_EQ(Input->KeyEnum, FindFieldOfClass<UEnum>(UInteractions::StaticClass(), N("EInputKey")));
    EXPECT_STREQ(*Input->Aliases[0].Alias, "Fire");
    EXPECT_STREQ(*Input->Aliases[0].Command, "Button bFire|Jump");
    EXPECT_STREQ(*Input->Aliases[2].Alias, "Inner");
    // An alias slot that the ini does not fill holds the none name, which tells a free slot from a
    // used one.
    EXPECT_TRUE(Input->Aliases[3].Alias.IsNone());
    EXPECT_STREQ(*Input->Bindings[PADKEY_Cross], "Button bFire");
    EXPECT_STREQ(*Input->Bindings[PADKEY_Triangle], "Jump");
    EXPECT_STREQ(*Input->Bindings[PADKEY_Square], "");

    // The second input reads its own section.
    UInput* Second = MakeInput(UInput2::StaticClass());
    EXPECT_STREQ(*Second->Aliases[0].Alias, "Duck");
    EXPECT_STREQ(*Second->Bindings[PADKEY_Square], "Duck");
    // What its section leaves out it inherits from the first class's defaults.
    EXPECT_STREQ(*Second->Bindings[PADKEY_Cross], "Button bFire");
    EXPECT_FLOAT_EQ(Second->AnalogThreshold, 0.5f); // the tuning keys are shared

    // The properties: the alias structure as laid out in memory, one key
    // string per named key, none for "IK_None" or past the key table.
    UClass* Class = UInput::StaticClass();
    EXPECT_EQ(Class->ClassConfigName, N("User"));
    UStructProperty* Aliases = FindFieldOfClass<UStructProperty>(Class, N("Aliases"));
    ASSERT_NE(Aliases, nullptr);
    EXPECT_EQ(Aliases->ArrayDim, INPUT_ALIASES);
    // The element size has to equal the C++ structure's, since element i of the array is reached
    // at Offset + i * ElementSize.
    EXPECT_EQ(Aliases->ElementSize, sizeof(FInputAlias));
    EXPECT_EQ(Aliases->Category, N("Aliases"));
    UStrProperty* Cross = FindFieldOfClass<UStrProperty>(Class, N("Cross"));
    ASSERT_NE(Cross, nullptr);
    EXPECT_EQ(Cross->Category, N("RawKeys"));
    EXPECT_NE(Cross->PropertyFlags & CPF_Config, 0u);
    EXPECT_NE(FindFieldOfClass<UStrProperty>(Class, N("Key7")), nullptr);
    EXPECT_EQ(FindFieldOfClass<UStrProperty>(Class, N("MAX")), nullptr);
    EXPECT_EQ(FindFieldOfClass<UStrProperty>(Class, FName(NAME_None)), nullptr);
    // Outer is the class that owns a property. Two different owners show that the second class
    // registers its own key strings and does not merely find those of UInput.
    EXPECT_NE(FindFieldOfClass<UStrProperty>(UInput2::StaticClass(), N("Cross"))->Outer, Cross->Outer);
}

TEST_F(InputObject, MissingTuningKeysTakeTheirDefaults)
{
    // The section has to be emptied before the input is made, because creating the object is what
    // reads the tuning keys.
    Cache.EmptySection("Engine.Input", "User.ini");
    UInput* Plain = MakeInput(UInput::StaticClass());
    EXPECT_FLOAT_EQ(Plain->AnalogThreshold, 0.98f);
    EXPECT_EQ(Plain->UseAnalogAsPad, 0u);
    EXPECT_EQ(Plain->TapDelay, 0.0f);
    EXPECT_FLOAT_EQ(Plain->FirstRepeatDelay, 0.4f);
    EXPECT_EQ(Plain->NextRepeatTime, 0.0f);
    // A missing tap delay falls back to zero, but a missing long-press delay falls back to
    // INPUT_NEVER, in the configured global as well as in the working one.
    EXPECT_EQ(GLongPressDelay, INPUT_NEVER);
    EXPECT_EQ(GLongPressDelayConfigured, INPUT_NEVER);
    EXPECT_EQ(Plain->HeldKey, 0);
    EXPECT_EQ(Plain->LongPressTime, 0.0f);
    // One, not zero, is the resting value of EventDelta. It is also what a key event puts back
    // when it ends.
    EXPECT_EQ(Plain->EventDelta, 1.0f);
}

TEST_F(InputObject, SerializeAddsTheKeyEnumerationAfterTheObject)
{
    TArray<u8> Plain, WithEnum;
    FObjectWriter PlainWriter(Plain), Writer(WithEnum);
    // The qualified call skips the override, so Plain holds the base object's bytes alone and its
    // length marks where the extra reference starts in WithEnum.
    Input->UObject::Serialize(PlainWriter);
    Input->Serialize(Writer);
    ASSERT_EQ(WithEnum.Num(), Plain.Num() + 4);
    s32 Ref = 0;
    std::memcpy(&Ref, WithEnum.GetData() + Plain.Num(), 4);
    // The writer stores an object as its index plus one, which keeps zero apart from the object at
    // index 0. A KeyEnum at index 41 would be written as 42.
    EXPECT_EQ(Ref, Input->KeyEnum->Index + 1);
}

TEST_F(InputObject, InitClearsTheStateRaisesTheControlTypeAndReadsTheTuningSet)
{
    // Everything Init should reset is first given a value other than its cleared one, so that an
    // Init which skipped a field would be noticed.
    Input->KeyDown[PADKEY_Cross] = 1;
    Input->PreviousEvent = IE_Tap;
    Input->CurrentEvent = IE_Hold;
    Byte("bFire") = 1;
    Float("aTurn") = 0.5f;
    // 99 marks a tuning value that the ini lacks. It must survive Init, which shows that a missing
    // key leaves the property as it was and does not zero it.
    Value<s32>(Controller, "CamMovesCeilPercent2") = 99;
    Value<s32>(Controller, "aWrong") = 7;
    Input->Viewport = nullptr;
    Input->Init(Viewport);

    EXPECT_EQ(Input->Viewport, Viewport);
    EXPECT_EQ(Input->KeyDown[PADKEY_Cross], 0);
    EXPECT_EQ(Input->CurrentEvent, IE_None);
    EXPECT_EQ(Input->PreviousEvent, IE_None);
    EXPECT_EQ(Byte("bFire"), 0);
    EXPECT_EQ(Float("aTurn"), 0.0f);
    EXPECT_EQ(Value<s32>(Controller, "aWrong"), 7); // ints are not cleared
    ASSERT_EQ(Viewport->InputReads.size(), 1u);
    EXPECT_EQ(Viewport->InputReads[0], std::make_pair(1, 1));
    EXPECT_EQ(Byte("SeenControlType"), 3);
    EXPECT_EQ(Value<s32>(Controller, "PexMovesCeilPercent1"), 11);
    EXPECT_EQ(Value<s32>(Controller, "PexMovesCeilPercent2"), 12);
    EXPECT_EQ(Value<s32>(Controller, "CamMovesCeilPercent1"), 21);
    EXPECT_EQ(Value<s32>(Controller, "CamMovesCeilPercent2"), 99); // missing from the ini
    EXPECT_EQ(Value<s32>(Controller, "CamMovesCeilPercent3"), 23);

    // A controller without the whole set reads none of it.
    UClass* Partial = MakeClass("PartialTuningPC", ATestPlayerController::StaticClass());
    // Four of the five tuning names are declared and "CamMovesCeilPercent3" is left out. Init then
    // copies nothing, so "PexMovesCeilPercent1" stays 0 although the ini has 11 for it.
    for (const char* Name :
         {"PexMovesCeilPercent1", "PexMovesCeilPercent2", "CamMovesCeilPercent1", "CamMovesCeilPercent2"})
        AddProperty<UIntProperty>(Partial, Name, CPF_Input);
    FinishClass(Partial);
    APlayerController* Other = static_cast<APlayerController*>(Spawn(Partial, "PartialPlayer"));
    Other->LevelInfo = Info;
    // Init finds the controller through the viewport's Actor, so replacing that pointer is enough
    // to make the second Init work on the partial class.
    Viewport->Actor = Other;
    Input->Init(Viewport);
    EXPECT_EQ(Value<s32>(Other, "PexMovesCeilPercent1"), 0);
}

TEST_F(InputObject, KeyStateFollowsPressAndRelease)
{
    const struct
    {
        // The rows form one sequence, each starting from the state the row before left. A second
        // press of Cross answers 0 because the key is already down, and a second release answers 0
        // because it is already up. A hold or a tap changes no state and answers 1, even for key
        // -1, while a press of key 300 is refused.
        s32 Key, Event, Result, DownAfter;
    } Steps[] = {
        {PADKEY_Cross, IE_Press, 1, 1},
        {PADKEY_Cross, IE_Press, 0, 1},
        {PADKEY_Cross, IE_Hold, 1, 1},
        {PADKEY_Cross, IE_Tap, 1, 1},
        {PADKEY_Cross, IE_Release, 1, 0},
        {PADKEY_Cross, IE_Release, 0, 0},
        {PADKEY_Circle, IE_Release, 0, 0},
        {300, IE_Press, 0, 0},
        {-1, IE_Hold, 1, 0},
    };
    for (const auto& Step : Steps)
    {
        EXPECT_EQ(Input->UpdateKeyState(Step.Key, Step.Event), Step.Result) << Step.Key << " " << Step.Event;
        // Rows with a key outside the table are checked by their result alone, since indexing
        // KeyDown with them would read beyond the array.
        if (Step.Key >= 0 && Step.Key < INPUT_KEYS)
        {
            EXPECT_EQ(Input->KeyDown[Step.Key], Step.DownAfter);
        }
    }
}

TEST_F(InputObject, KeyEventsBracketTheCurrentEvent)
{
    FEventProbe Probe(IE_Press);
    FInputActionList List;
    List.AddItem(&Probe);
    // Circle has no binding of its own, so the result of 1 comes from the list. Each event becomes
    // the next one's PreviousEvent: the probe sees none, then press, then hold, and the release is
    // left in the field at the end.
    for (s32 Event : {IE_Press, IE_Hold, IE_Release})
        EXPECT_EQ(Input->ProcessKeyEvent(Out, PADKEY_Circle, Event, &List, 0.25f), 1);
    ASSERT_EQ(Probe.Seen.size(), 3u);
    EXPECT_EQ(Probe.Seen[0].Current, IE_Press);
    EXPECT_EQ(Probe.Seen[0].Previous, IE_None);
    EXPECT_EQ(Probe.Seen[0].Delta, 0.25f);
    EXPECT_EQ(Probe.Seen[1].Previous, IE_Press);
    EXPECT_EQ(Probe.Seen[2].Previous, IE_Hold);
    EXPECT_EQ(Input->CurrentEvent, IE_None);
    EXPECT_EQ(Input->PreviousEvent, IE_Release);
    EXPECT_EQ(Input->EventDelta, 1.0f);

    // Without a list an unbound key is not handled.
    EXPECT_EQ(Send(PADKEY_Circle, IE_Press), 0);
    EXPECT_EQ(Send(400, IE_Press), 0);
    EXPECT_EQ(Send(PADKEY_Cross, IE_Press), 1);
    EXPECT_EQ(Byte("bFire"), 1);
}

TEST_F(InputObject, HeldKeysAndAxisClearingRunOnlyWhileTheMainLoopRuns)
{
    FEventProbe Probe(IE_Hold);
    FInputActionList List;
    List.AddItem(&Probe);
    // The two held keys take different routes: Circle runs the action list stored in the viewport,
    // while Cross has no list here and goes through its binding text.
    Viewport->KeyLists[PADKEY_Circle] = &List;
    Input->KeyDown[PADKEY_Circle] = 1;
    Input->KeyDown[PADKEY_Cross] = 1; // interpreted: its binding sees the hold
    Byte("bFire") = 1;
    Float("aForward") = 0.5f;

    // With the main loop off, both calls must return without touching anything. The same calls are
    // repeated below with the flag on, so the flag is the only difference.
    GMainLoopRunning = 0;
    Input->ProcessHeldKeys(Out);
    Input->ClearAxes(Out);
    EXPECT_TRUE(Probe.Seen.empty());
    EXPECT_EQ(Float("aForward"), 0.5f);

    GMainLoopRunning = 1;
    Input->ProcessHeldKeys(Out);
    ASSERT_EQ(Probe.Seen.size(), 1u);
    EXPECT_EQ(Probe.Seen[0].Current, IE_Hold);
    EXPECT_EQ(Probe.Seen[0].Delta, 1.0f);
    EXPECT_EQ(Byte("bFire"), 1); // a hold leaves a button alone
    Input->ClearAxes(Out);
    EXPECT_EQ(Float("aForward"), 0.0f);
    // ClearAxes zeroes the float inputs and leaves the byte buttons alone, unlike Init, which
    // clears both. Otherwise a held button would drop out as soon as the axes were cleared.
    EXPECT_EQ(Byte("bFire"), 1);
}

TEST_F(InputObject, KeyNamesComeFromTheEnumeration)
{
    EXPECT_STREQ(Input->GetKeyText(PADKEY_Cross), "Cross");
    EXPECT_STREQ(Input->GetKeyText(0), "None");
    // An index outside the enumeration gives an empty string, not null, so callers can use the
    // text without a test.
    EXPECT_STREQ(Input->GetKeyText(300), "");
    EXPECT_STREQ(Input->GetKeyText(-1), "");
    s32 Key = -1;
    EXPECT_TRUE(Input->FindKeyByText("JoyY", Key));
    EXPECT_EQ(Key, PADKEY_AxisY);
    EXPECT_FALSE(Input->FindKeyByText("Nowhere", Key));
    EXPECT_FALSE(Input->FindKeyByText("cross ", Key));
    // Without the enumeration both directions still answer: the key text is empty and the look-up
    // by text fails.
    Input->KeyEnum = nullptr;
    EXPECT_STREQ(Input->GetKeyText(PADKEY_Cross), "");
    EXPECT_FALSE(Input->FindKeyByText("Cross", Key));
}

TEST_F(InputObject, InputPropertiesAreFoundByNameAndKind)
{
    u8* Fire = Input->FindByteInput(Controller, N("bFire"));
    ASSERT_NE(Fire, nullptr);
    EXPECT_EQ(Fire, &Byte("bFire"));
    EXPECT_EQ(Input->FindByteInput(Controller, N("bPlain")), nullptr); // not an input property
    // "aForward" is an input property, but a float one. The kind must match as well as the name,
    // so that a caller does not write a byte into a float.
    EXPECT_EQ(Input->FindByteInput(Controller, N("aForward")), nullptr);
    EXPECT_EQ(Input->FindFloatInput(Controller, N("aForward")), &Float("aForward"));
    EXPECT_EQ(Input->FindIntInput(Controller, N("aWrong")), &Value<s32>(Controller, "aWrong"));
    EXPECT_EQ(Input->FindByteInput(Controller, FName(NAME_None)), nullptr);
    EXPECT_EQ(Input->FindByteInput(nullptr, N("bFire")), nullptr);
    EXPECT_EQ(Input->FindButtonInput(N("bDuck")), &Byte("bDuck", Pawn));

    UBoolProperty* Crouched = FindFieldOfClass<UBoolProperty>(ControllerClass, N("bCrouched"));
    Value<u32>(Controller, "bCrouched") |= Crouched->BitMask;
    // The result is the masked bit itself, not 1: a flag with mask 4 answers 4. Callers may test
    // it against zero but not compare it with 1.
    EXPECT_EQ(Input->TestBoolInput(Controller, N("bCrouched")), s32(Crouched->BitMask));
    EXPECT_EQ(Input->TestBoolInput(Controller, N("bAiming")), 0);
    EXPECT_EQ(Input->TestBoolInput(Controller, N("bFire")), 0);
    UBoolProperty* Found = nullptr;
    u32* Word = nullptr;
    // The property and the word come back separately, so a caller can keep both and test the flag
    // later as *Word & BitMask without another search.
    EXPECT_TRUE(Input->FindConditionInput(N("bCrouched"), Found, Word));
    EXPECT_EQ(Found, Crouched);
    EXPECT_EQ(Word, &Value<u32>(Controller, "bCrouched"));

    // The list: the class's own input properties first, then its super's;
    // built once and kept in the cache.
    UClass* Derived = MakeClass("DerivedInputPC", ControllerClass);
    UByteProperty* Extra = AddProperty<UByteProperty>(Derived, "bExtra", CPF_Input);
    FinishClass(Derived);
    FCacheItem* Item = nullptr;
    const u32* List = UInput::GetInputProperties(Derived, Item);
    ASSERT_NE(List, nullptr);
    // The first word is the number of entries and the properties follow it as words. The one added
    // here and the thirteen inherited make 14.
    EXPECT_EQ(List[0], 14u);
    EXPECT_EQ(appWordToPointer<UProperty>(List[1]), Extra);
    EXPECT_EQ(appWordToPointer<UProperty>(List[2])->Name, N("bFire"));
    FMemoryCache::Unlock(Item);
    FCacheItem* Again = nullptr;
    // Getting the same address and the same cache item shows that the list was not rebuilt. Each
    // look-up hands out a locked item, so each needs its own Unlock.
    EXPECT_EQ(UInput::GetInputProperties(Derived, Again), List);
    EXPECT_EQ(Again, Item);
    FMemoryCache::Unlock(Again);
}

TEST_F(InputObject, AxisBindingsRunEachPieceAsAHold)
{
    // The stick value is 0.75. The first piece writes 0.75 * 2 = 1.5 to "aTurn", and the last one
    // overwrites it with (0.75 - 0.5) / (1 - 0.5) = 0.5. The order of the pieces therefore matters
    // when they share a target.
    Input->Bindings[PADKEY_AxisX] = "Axis aTurn SPEED=2|Axis aForward|Axis aTurn DEADZONE=0.5";
    // The event fields are set to values the axis path does not use, which shows that it puts back
    // what it found and does not reset them to IE_None.
    Input->CurrentEvent = IE_Tap;
    Input->PreviousEvent = IE_Press;
    EXPECT_EQ(Input->ProcessAxisEvent(PADKEY_AxisX, 0.75f), 1);
    EXPECT_FLOAT_EQ(Float("aTurn"), 0.5f); // the last piece wins
    EXPECT_FLOAT_EQ(Float("aForward"), 0.75f);
    EXPECT_EQ(Input->CurrentEvent, IE_Tap);
    EXPECT_EQ(Input->PreviousEvent, IE_Press);
    EXPECT_EQ(Input->ProcessAxisEvent(PADKEY_AxisY, 1.0f), 0);

    // The compiled form: every action as a hold with the stick value.
    FInputActionList& List = Compile(PADKEY_AxisY, "Axis aForward SPEED=-1 | OnTap Jump");
    ASSERT_EQ(List.Num(), 2);
    Input->RunAxisActions(&List, 0.5f);
    EXPECT_FLOAT_EQ(Float("aForward"), -0.5f);
    EXPECT_EQ(Input->CurrentEvent, IE_Tap);
    EXPECT_EQ(Input->PreviousEvent, IE_Press);
    EXPECT_TRUE(EventNames().empty()); // the tap-mode action does not fire on a hold
}

} // namespace

namespace
{

class HashedInput : public InputTest
{
protected:
    bool HashedNames() const override { return true; }
};

TEST_F(HashedInput, KeyTextsAndPropertiesUseTheHashedEnumeratorNames)
{
    char Hash[16];
    std::snprintf(Hash, sizeof(Hash), "%08x", appNameHash("IK_Cross"));
    // The key text is the enumerator's name without its first three characters, the length of
    // "IK_". A hashed name loses three digits in the same way: "1a2b3c4d" would become "b3c4d".
    EXPECT_STREQ(Input->GetKeyText(PADKEY_Cross), Hash + 3);
    EXPECT_NE(FindFieldOfClass<UStrProperty>(UInput::StaticClass(), N("IK_Cross")), nullptr);
    Input->Bindings[PADKEY_Cross] = "Button bFire";
    Send(PADKEY_Cross, IE_Press);
    EXPECT_EQ(Byte("bFire"), 1);
}

} // namespace
