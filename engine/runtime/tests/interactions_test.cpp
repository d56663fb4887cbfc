// The interaction master's dispatch order (typed keys, messages, ticks,
// pre- and post-render), the pad keys it forwards to the menus, the natives
// of the master and of the interactions, the screen and world conversions,
// and the order that gives the input its key-binding properties at start-up.
#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "core/object/properties.h"
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"
#include "engine/runtime/input.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/runtime/viewport.h"
#include "engine/world/controller.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Records every native hook it is given, in the event recorder's log.
class UTestInteraction : public UInteraction
{
    DECLARE_CLASS(UTestInteraction, UInteraction, 0, Core)
public:
    UTestInteraction() {}
    void NativeMessage(const char* Text) override { Note(std::string("NativeMessage ") + Text); }
    s32 NativeKeyType(u8& Key, u16 Unicode) override
    {
        // Key is a u8, which std::to_string promotes to int, so the letter A is logged as the
        // number 65 and not as a character.
        Note("NativeKeyType " + std::to_string(Key) + " " + std::to_string(Unicode));
        // Zero by default, so that the dispatch goes on to the next receiver. A test sets it to 1
        // to make this interaction take the key.
        return KeyAnswer;
    }
    void NativeTick(float) override { Note("NativeTick"); }
    void NativePreRender(UCanvas*) override { Note("NativePreRender"); }
    void NativePostRender(UCanvas*) override { Note("NativePostRender"); }
    s32 KeyAnswer = 0;

private:
    // Native hooks write to the same log as the script events, so one list shows the order across
    // both kinds of call.
    void Note(const std::string& Text) { EventRecorderTest::Recorded.push_back({this, Text}); }
};

class UTestGUIController : public UBaseGUIController
{
    DECLARE_CLASS(UTestGUIController, UBaseGUIController, 0, Core)
public:
    UTestGUIController() {}
};

// A viewport whose command chain notes what it was given and where the
// answer was to go, and takes every command.
class UCommandViewport : public UTestViewport
{
    DECLARE_CLASS(UCommandViewport, UTestViewport, 0, Core)
public:
    UCommandViewport() {}
    s32 Exec(const char* Command, FOutputDevice& Ar, void* List) override
    {
        // The output device is kept as an address for comparison and is not written to. Answering
        // 1 marks the command as handled, and the native passes that on as its result.
        Commands.push_back({Command, &Ar, List});
        return 1;
    }
    struct FCommand
    {
        std::string Text;
        // Holds the device by its FOutputDevice base, so an expected viewport must be cast to that
        // base before the two pointers are compared.
        FOutputDevice* Output;
        void* List;
    };
    std::vector<FCommand> Commands;
};

class ATestViewController : public ATestPlayerController
{
    DECLARE_CLASS(ATestViewController, ATestPlayerController, 0, Core)
public:
    ATestViewController() {}
};

class InteractionsTest : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        SavedFeedback = GFeedback;
        // Warnings go to the fixture's own device, so a test can read them back from
        // Feedback.Lines.
        GFeedback = &Feedback;
        Client = new (Pkg, N("Client")) UTestClient;
        for (s32 i = 0; i < 2; i++)
        {
            Viewports[i] = new (Pkg, N(("Viewport" + std::to_string(i)).c_str())) UCommandViewport;
            // The order of adding matters: Viewports[0] becomes the client's first viewport, the
            // one that console commands, travel and global interactions fall back to.
            Client->Viewports.AddItem(Viewports[i]);
        }
        InteractionClass = MakeClass("RecInteraction", UTestInteraction::StaticClass());
        AddProperty<UStrProperty>(InteractionClass, "InteractionText");
        // Only these three events have script handlers. A pre-render pass can therefore show up in
        // the log only through the native hook.
        for (const char* Event : {"Tick", "PostRender", "Initialized"})
            AddRecordingHandler(InteractionClass, Event);
        FinishClass(InteractionClass);
        Master = MakeMaster("RecMaster", false);
    }
    void TearDown() override
    {
        // Restored before the fixture goes away, because GFeedback would otherwise point at a
        // member that no longer exists.
        GFeedback = SavedFeedback;
        EventRecorderTest::TearDown();
    }

    // A master of a script class whose "Process_KeyType" answers KeyAnswer and
    // whose "Process_Message" records.
    UInteractionMaster* MakeMaster(const char* Name, bool KeyAnswer)
    {
        UClass* Class = MakeClass(Name, UInteractionMaster::StaticClass());
        UFunction* KeyType = AddFunction(Class, "Process_KeyType");
        // The parameters are added in the order the caller passes them. The interaction list comes
        // first here but last in "Process_Message", and swapping them would make the script read
        // the wrong bytes.
        AddList(KeyType);
        AddProperty<UByteProperty>(KeyType, "Key", CPF_Parm);
        AddProperty<UStrProperty>(KeyType, "Unicode", CPF_Parm);
        AddProperty<UBoolProperty>(KeyType, "ReturnValue", CPF_Parm | CPF_ReturnParm);
        // The body records the function's name through native 4010 and then returns a constant, so
        // the answer is fixed when the class is made. A test that needs the other answer makes
        // another master.
        FinishFunction(KeyType, KeyAnswer
                                    ? "Native 4010 NameConst Process_KeyType EndFunctionParms Return True"
                                    : "Native 4010 NameConst Process_KeyType EndFunctionParms Return False");
        UFunction* Message = AddFunction(Class, "Process_Message");
        AddProperty<UStrProperty>(Message, "Msg", CPF_Parm);
        AddProperty<UFloatProperty>(Message, "MsgLife", CPF_Parm);
        AddList(Message);
        FinishFunction(Message,
                       "Native 4010 NameConst Process_Message EndFunctionParms Return ReturnNothing");
        AddProperty<UStrProperty>(Class, "MasterText");
        FinishClass(Class);
        UInteractionMaster* Made = static_cast<UInteractionMaster*>(Spawn(Class, Name));
        // The master reaches the viewports and their local lists through Client, so it is set by
        // hand on the spawned object.
        Made->Client = Client;
        return Made;
    }
    void AddList(UFunction* Function)
    {
        UArrayProperty* List = AddProperty<UArrayProperty>(Function, "InteractionArray", CPF_Parm);
        UObjectProperty* Inner =
            CreateObject<UObjectProperty>(UObjectProperty::StaticClass(), List, N("InteractionArray"), 0);
        Inner->PropertyClass = UInteraction::StaticClass();
        List->Inner = Inner;
    }

    // An interaction of the recording class with the flags, in the list.
    UTestInteraction* Add(TArray<UInteraction*>& List, const char* Name, u32 Flags,
                          UViewport* Owner = nullptr)
    {
        UTestInteraction* Made = static_cast<UTestInteraction*>(Spawn(InteractionClass, Name));
        Made->InteractionFlags = Flags;
        Made->OwningViewport = Owner;
        // The owner is the fixture's master even when the list is later handed to another one, as
        // the typed-key test does.
        Made->OwningMaster = Master;
        List.AddItem(Made);
        return Made;
    }

    // The log as "name:event" lines.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> Lines;
        for (const FRecordedEvent& E : Recorded)
            Lines.push_back(std::string(*E.Object->Name) + ":" + E.Name);
        return Lines;
    }

    // Sets the object's script text property, the text operand of the calls
    // ("InstanceVariable InteractionText" or "MasterText").
    void SetText(UObject* Object, const char* Text)
    {
        // The master and the interactions keep their text under different property names, and the
        // operand string of the call has to use the same one.
        const bool IsMaster = Object->IsA(UInteractionMaster::StaticClass());
        UProperty* Property =
            FindFieldOfClass<UProperty>(Object->Class, N(IsMaster ? "MasterText" : "InteractionText"));
        // Without this check a misspelt name would make the write below go through a null
        // property.
        ASSERT_NE(Property, nullptr);
        *reinterpret_cast<FString*>(reinterpret_cast<u8*>(Object) + Property->Offset) = Text;
    }
    FNativeCallResult Call(UObject* Object, FNativeFunction Native, const char* Operands, void* Result)
    {
        FNativeCallHarness Harness(Resolver());
        return Harness.Call(Object, Native, Operands, Result);
    }

    FCapturingFeedback Feedback;
    FFeedbackContext* SavedFeedback = nullptr;
    UTestClient* Client = nullptr;
    UCommandViewport* Viewports[2] = {};
    UClass* InteractionClass = nullptr;
    UInteractionMaster* Master = nullptr;
};

// A text result with the room the call harness asks for.
struct alignas(16) FTextResult
{
    // Starts with text that no native returns, so an expected empty string proves that the native
    // wrote its result and did not leave the slot alone.
    FString Text{"stale"};
    u8 Room[16] = {};
};

// Every flag a script interaction can use, without INTERACT_Native, so such an interaction is
// passed over only for not being native.
constexpr u32 kScript = INTERACT_Visible | INTERACT_WantsTick | INTERACT_TypedKeys;

TEST_F(InteractionsTest, PostRenderRunsLocalsThenNativeGlobalsThenScriptGlobalsLastToFirst)
{
    TArray<UInteraction*>& Globals = Master->GlobalInteractions;
    // The three visible script and native globals are mixed on purpose. The list order is G0, G1,
    // G2, but the native G1 draws first and the script ones follow from the end: G2, then G0.
    Add(Globals, "G0", INTERACT_Visible);
    Add(Globals, "G1", INTERACT_Visible | INTERACT_Native);
    Add(Globals, "G2", INTERACT_Visible);
    Add(Globals, "G3", INTERACT_Native);    // hidden: no hook
    Add(Globals, "G4", INTERACT_WantsTick); // hidden: no event
    Add(Viewports[0]->LocalInteractions, "L0a", INTERACT_Visible, Viewports[0]);
    Add(Viewports[0]->LocalInteractions, "L0b", INTERACT_Visible, Viewports[0]);
    // A native interaction in a viewport's local list gets neither the hook nor the event. Only
    // the script one beside it is drawn.
    Add(Viewports[1]->LocalInteractions, "L1", INTERACT_Visible | INTERACT_Native, Viewports[1]);
    Add(Viewports[1]->LocalInteractions, "L1b", INTERACT_Visible, Viewports[1]);

    Master->ProcessPostRender(nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"L0b:PostRender", "L0a:PostRender", "L1b:PostRender",
                                               "G1:NativePostRender", "G2:PostRender", "G0:PostRender"}));

    Recorded.clear();
    Master->ProcessPreRender(nullptr);
    // Pre-rendering reaches visible native globals only. G3 is native but hidden, and the visible
    // script and local interactions are not told.
    EXPECT_EQ(Log(), (std::vector<std::string>{"G1:NativePreRender"}));

    // Without a visible script global there is no script pass over the globals.
    Recorded.clear();
    // Both pointers are collected before anything is removed, since removal shifts the later
    // entries: once G0 is gone, G2 moves from index 2 to index 1.
    UInteraction* const Scripted[] = {Globals[0], Globals[2]};
    for (UInteraction* Interaction : Scripted)
        Globals.RemoveItem(Interaction);
    Master->ProcessPostRender(nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"L0b:PostRender", "L0a:PostRender", "L1b:PostRender",
                                               "G1:NativePostRender"}));
}

TEST_F(InteractionsTest, TickRunsScriptGlobalsThenNativeGlobalsThenEachViewportsLocals)
{
    TArray<UInteraction*>& Globals = Master->GlobalInteractions;
    Add(Globals, "Native", INTERACT_Native | INTERACT_WantsTick);
    Add(Globals, "NativeNoTick", INTERACT_Native); // not ticked at all
    // Added after the native one but ticked before it, so it is the kind of interaction that
    // decides the order, not the place in the list. Post-rendering goes the other way, with
    // natives first.
    Add(Globals, "Script", INTERACT_WantsTick);
    Add(Globals, "NoTick", INTERACT_Visible);
    Add(Viewports[0]->LocalInteractions, "Local0", INTERACT_WantsTick, Viewports[0]);
    Add(Viewports[1]->LocalInteractions, "Local1", INTERACT_WantsTick, Viewports[1]);
    // Local lists are ticked through the script event alone, so a native interaction here gets no
    // tick even though it asks for one.
    Add(Viewports[1]->LocalInteractions, "LocalNative", INTERACT_WantsTick | INTERACT_Native, Viewports[1]);

    Master->ProcessTick(0.05f);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"Script:Tick", "Native:NativeTick", "Local0:Tick", "Local1:Tick"}));
}

TEST_F(InteractionsTest, TypedKeysGoToTheMasterThenNativeGlobalsThenEachViewportUntilOneTakesThem)
{
    TArray<UInteraction*>& Globals = Master->GlobalInteractions;
    Add(Globals, "Script", kScript);
    Add(Globals, "NativeNoKeys", INTERACT_Native);
    UTestInteraction* Native = Add(Globals, "Native", INTERACT_Native | INTERACT_TypedKeys);

    EXPECT_EQ(Master->ProcessKeyType(65, 'A'), 0);
    // The script function runs once for the globals and once for each of the two viewports, which
    // makes three calls. The native hook comes between the first and the second. The script
    // interaction has no entry of its own, because the master's script receives the whole list.
    EXPECT_EQ(Log(), (std::vector<std::string>{"RecMaster:Process_KeyType", "Native:NativeKeyType 65 65",
                                               "RecMaster:Process_KeyType", "RecMaster:Process_KeyType"}));

    // A native interaction that takes the key ends the dispatch.
    Recorded.clear();
    // The two viewport passes that followed before are now missing from the log, since the answer
    // of 1 returns at once.
    Native->KeyAnswer = 1;
    EXPECT_EQ(Master->ProcessKeyType(66, 'B'), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"RecMaster:Process_KeyType", "Native:NativeKeyType 66 66"}));

    // So does a script answer of true, before any native one.
    Recorded.clear();
    UInteractionMaster* Taking = MakeMaster("TakingMaster", true);
    // The copied list still holds the native interaction, whose KeyAnswer is 1. Its absence from
    // the log shows that the script's answer alone ended the dispatch.
    Taking->GlobalInteractions = Globals;
    EXPECT_EQ(Taking->ProcessKeyType(67, 'C'), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"TakingMaster:Process_KeyType"}));
}

TEST_F(InteractionsTest, MessagesGoToTheMasterForEveryListThenToNativeGlobals)
{
    Add(Master->GlobalInteractions, "Script", kScript);
    // The native flag is enough for messages; neither visibility nor typed keys are needed. A
    // message has no answer that could stop it, so every list gets it.
    Add(Master->GlobalInteractions, "Native", INTERACT_Native);
    Master->ProcessMessage("Hello", 2.0f);
    EXPECT_EQ(Log(), (std::vector<std::string>{"RecMaster:Process_Message", "RecMaster:Process_Message",
                                               "RecMaster:Process_Message", "Native:NativeMessage Hello"}));

    // Without a client only the global list is dispatched.
    Recorded.clear();
    // The viewports are known only through the client, so their two script passes drop out while
    // the global list and its native interaction remain.
    Master->Client = nullptr;
    Master->ProcessMessage("Bye", 1.0f);
    EXPECT_EQ(Log(), (std::vector<std::string>{"RecMaster:Process_Message", "Native:NativeMessage Bye"}));
}

TEST_F(InteractionsTest, PadKeysReachTheMenusAsMenuKeyCodes)
{
    FFakeUiHost Ui;
    // The menus answer 1 here, so a result of 0 further down can only mean that the menus refused
    // the key or were not asked.
    Ui.KeyAnswer = 1;
    using FUiKey = FFakeUiHost::FUiKey;
    struct FCase
    {
        s32 Key;
        // The three values are the menu key code, 1 for pressed or 0 for released, and 1 for a
        // direction that comes from the stick.
        FUiKey Sent;
    };
    // The pad and the stick share one code for each direction and differ only in the last value:
    // up is 0x26 both times, with 0 for the pad and 1 for the stick. Keys without a menu code,
    // such as the shoulders, are still sent, as UIKEY_None.
    const FCase Cases[] = {
        {13, {UIKEY_Confirm, 1, 0}},
        {PADKEY_Cross, {UIKEY_Confirm, 1, 0}},
        {PADKEY_Triangle, {0x30, 1, 0}},
        {PADKEY_Square, {0x31, 1, 0}},
        {PADKEY_Circle, {0x32, 1, 0}},
        {PADKEY_Select, {0x33, 1, 0}},
        {PADKEY_Start, {0x34, 1, 0}},
        {PADKEY_Up, {0x26, 1, 0}},
        {PADKEY_AnalogUp, {0x26, 1, 1}},
        {PADKEY_Down, {0x28, 1, 0}},
        {PADKEY_AnalogDown, {0x28, 1, 1}},
        {PADKEY_Left, {0x25, 1, 0}},
        {PADKEY_AnalogLeft, {0x25, 1, 1}},
        {PADKEY_Right, {0x27, 1, 0}},
        {PADKEY_AnalogRight, {0x27, 1, 1}},
        {PADKEY_LeftShoulder, {UIKEY_None, 1, 0}},
        {PADKEY_RightShoulder, {UIKEY_None, 1, 0}},
        {PADKEY_AxisX, {UIKEY_None, 1, 0}},
    };
    for (const FCase& Case : Cases)
    {
        // The host keeps adding to its list, so it is emptied for each row to let the count of one
        // show that a key is sent once.
        Ui.Keys.clear();
        EXPECT_EQ(Master->ProcessUiKey(Case.Key, IE_Press, 1), 1) << Case.Key;
        ASSERT_EQ(Ui.Keys.size(), 1u) << Case.Key;
        EXPECT_TRUE(Ui.Keys[0] == Case.Sent) << Case.Key;
    }

    // A release is passed as not pressed; the menus' answer is the result.
    Ui.Keys.clear();
    Ui.KeyAnswer = 0;
    EXPECT_EQ(Master->ProcessUiKey(PADKEY_AnalogLeft, IE_Release, 1), 0);
    ASSERT_EQ(Ui.Keys.size(), 1u);
    EXPECT_TRUE((Ui.Keys[0] == FUiKey{0x25, 0, 1}));

    // Nothing reaches the menus unless allowed, or for other events.
    Ui.Keys.clear();
    Ui.KeyAnswer = 1;
    EXPECT_EQ(Master->ProcessUiKey(PADKEY_Cross, IE_Press, 0), 0);
    // Only a press and a release have a meaning for the menus. The remaining events must answer 0,
    // so that the key stays free for other handlers.
    for (s32 Event : {IE_None, IE_Hold, IE_Tap, IE_LongPress, IE_LongPressRepeat})
        EXPECT_EQ(Master->ProcessUiKey(PADKEY_Cross, Event, 1), 0) << Event;
    EXPECT_TRUE(Ui.Keys.empty());
}

TEST_F(InteractionsTest, ConsoleCommandsRunOnTheFirstViewportWithTheInteractionsViewportAsOutput)
{
    const auto Native = static_cast<FNativeFunction>(&UInteraction::execConsoleCommand);
    UTestInteraction* Second = Add(Viewports[1]->LocalInteractions, "Second", 0, Viewports[1]);
    alignas(16) u8 Result[32] = {};
    // The operand reads this property while the call runs, so the text has to be in place first.
    SetText(Second, "SHADOWS 2");
    auto R = Call(Second, Native, "InstanceVariable InteractionText", Result);
    // The native must step over the end of its parameters. If it did not, script execution would
    // go on inside the operand bytes.
    EXPECT_TRUE(R.EndStepped);
    // A script boolean comes back as a whole 32-bit word, so it is read as u32 and not as a single
    // byte.
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 1u);
    ASSERT_EQ(Viewports[0]->Commands.size(), 1u);
    EXPECT_TRUE(Viewports[1]->Commands.empty());
    EXPECT_EQ(Viewports[0]->Commands[0].Text, "SHADOWS 2");
    // The command runs on viewport 0 but its output goes to viewport 1, which owns the
    // interaction. The cast gives the address of the FOutputDevice part, the same one that Exec
    // was given.
    EXPECT_EQ(Viewports[0]->Commands[0].Output, static_cast<FOutputDevice*>(Viewports[1]));
    EXPECT_EQ(Viewports[0]->Commands[0].List, nullptr);

    // A global interaction answers to the first viewport.
    UTestInteraction* Global = Add(Master->GlobalInteractions, "Global", 0);
    SetText(Global, "EXEC x");
    Call(Global, Native, "InstanceVariable InteractionText", Result);
    ASSERT_EQ(Viewports[0]->Commands.size(), 2u);
    EXPECT_EQ(Viewports[0]->Commands[1].Output, static_cast<FOutputDevice*>(Viewports[0]));

    // Without a master: the warning and false, nothing run.
    Global->OwningMaster = nullptr;
    // The buffer is filled with ones so that the zero expected below must have been written by the
    // native.
    std::memset(Result, 0xff, sizeof(Result));
    Call(Global, Native, "InstanceVariable InteractionText", Result);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 0u);
    EXPECT_EQ(Viewports[0]->Commands.size(), 2u);
    EXPECT_EQ(Feedback.Lines,
              (std::vector<std::string>{
                  "Attempt to execute a console command through an Interaction that is without a master"}));

    // A master without viewports runs nothing.
    Global->OwningMaster = Master;
    Client->Viewports.Empty();
    std::memset(Result, 0xff, sizeof(Result));
    Call(Global, Native, "InstanceVariable InteractionText", Result);
    EXPECT_EQ(*reinterpret_cast<u32*>(Result), 0u);
    EXPECT_EQ(Master->ConsoleCommand("OPEN x", Feedback), 0);
}

TEST_F(InteractionsTest, TravelSetsTheFirstViewportsTravelAndKeepsItsSaveName)
{
    const auto Native = static_cast<FNativeFunction>(&UInteractionMaster::execTravel);
    // Type and parameter start at nonzero values to show that travel resets them, while the save
    // name set beside them has to stay.
    Viewports[0]->TravelType = 3;
    Viewports[0]->TravelParam = 7;
    Viewports[0]->TravelSaveName = "Slot1";
    alignas(16) u8 Result[32] = {};
    SetText(Master, "LvS01?Game=X");
    EXPECT_TRUE(Call(Master, Native, "InstanceVariable MasterText", Result).EndStepped);
    EXPECT_STREQ(*Viewports[0]->TravelURL, "LvS01?Game=X");
    EXPECT_EQ(Viewports[0]->TravelType, 0);
    EXPECT_EQ(Viewports[0]->TravelParam, 0);
    EXPECT_STREQ(*Viewports[0]->TravelSaveName, "Slot1");
    EXPECT_STREQ(*Viewports[1]->TravelURL, "");

    // Without a viewport it does nothing.
    Client->Viewports.Empty();
    SetText(Master, "Other");
    EXPECT_TRUE(Call(Master, Native, "InstanceVariable MasterText", Result).EndStepped);
    // The client no longer lists this viewport, but the test still holds it and can see that the
    // first address was not replaced by "Other".
    EXPECT_STREQ(*Viewports[0]->TravelURL, "LvS01?Game=X");
}

TEST_F(InteractionsTest, KeyBindingNativesAnswerTheViewportsBindingsAndNothingForKey255)
{
    UInput* Input = static_cast<UInput*>(
        UObject::CreateObject(UInput::StaticClass(), Pkg, FName(NAME_None), 0, nullptr, GErrorDevice, 0));
    Input->Bindings[PADKEY_Cross] = "Jump";
    // 254 is the last key that answers. Script can pass any byte, so 255 must be caught before the
    // bindings are read.
    Input->Bindings[254] = "Last";
    Viewports[1]->Input = Input;
    UTestInteraction* Local = Add(Viewports[1]->LocalInteractions, "Local", 0, Viewports[1]);
    // Two script numbers lead to the same function, and both have to be in the native table for
    // scripts that use either.
    for (s32 Number : {793, 794})
    {
        const FNativeFunction Native = GNativeTable[Number].Func;
        ASSERT_TRUE(Native == static_cast<FNativeFunction>(&UInteraction::execGetKeyBinding)) << Number;
        struct FCase
        {
            const char* Operand;
            const char* Text;
        };
        for (const FCase& Case : {FCase{"ByteConst 202", "Jump"}, FCase{"ByteConst 254", "Last"},
                                  FCase{"ByteConst 203", ""}, FCase{"ByteConst 255", ""}})
        {
            // A new result for each row brings back the "stale" text, so an answer from the row
            // before cannot pass for this one.
            FTextResult R;
            EXPECT_TRUE(Call(Local, Native, Case.Operand, &R).EndStepped);
            EXPECT_STREQ(*R.Text, Case.Text) << Number << " " << Case.Operand;
        }
    }
    // Bound by number only: no name rows.
    EXPECT_EQ(UInteraction::FindNative("intUInteractionexecGetKeyBinding"), nullptr);
    EXPECT_NE(UInteraction::FindNative("intUInteractionexecConsoleCommand"), nullptr);
    EXPECT_NE(UInteractionMaster::FindNative("intUInteractionMasterexecTravel"), nullptr);
    EXPECT_TRUE(GNativeTable[884].Func == static_cast<FNativeFunction>(&UInteraction::execConsoleCommand));
    EXPECT_TRUE(GNativeTable[887].Func == static_cast<FNativeFunction>(&UInteractionMaster::execTravel));

    // A global interaction reads the first viewport's input; without one, nothing.
    UTestInteraction* Global = Add(Master->GlobalInteractions, "Global", 0);
    FTextResult R;
    // Only the second viewport was given an input. The global interaction looks at the first, so
    // it finds no bindings, although key 202 is bound to "Jump" in the other.
    Call(Global, GNativeTable[793].Func, "ByteConst 202", &R);
    EXPECT_STREQ(*R.Text, "");
}

TEST_F(InteractionsTest, InitializeCreatesTheStateFrameAndTellsScript)
{
    UTestInteraction* Interaction = Add(Master->GlobalInteractions, "I", 0);
    ASSERT_EQ(Interaction->StateFrame, nullptr);
    alignas(16) u8 Result[32] = {};
    // The state frame must exist by the time the script event is sent. The call takes no operands,
    // so its operand string is empty.
    EXPECT_TRUE(Call(Interaction, static_cast<FNativeFunction>(&UInteraction::execInitialize), "", Result)
                    .EndStepped);
    EXPECT_NE(Interaction->StateFrame, nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"I:Initialized"}));

    UClass* Controllers =
        MakeRecordingClass("RecGUI", {"InitializeController"}, UTestGUIController::StaticClass());
    UBaseGUIController* GUI = static_cast<UBaseGUIController*>(Spawn(Controllers, "GUI"));
    // A bit other than the first is set beforehand. The result 0x11 shows that initializing adds
    // bit 0x01 and keeps 0x10.
    GUI->ControllerFlags = 0x10;
    Recorded.clear();
    GUI->InitializeController();
    EXPECT_EQ(GUI->ControllerFlags, 0x11u);
    EXPECT_EQ(Log(), (std::vector<std::string>{"GUI:InitializeController"}));
}

// Conversions: the controller stands in a level (zone 0: near 150, far
// 32765) and looks through a 640 x 480 viewport; the conversions compute at
// 480 x 272, where the screen's centre is pixel (240.5, 136.5).
FVector Ahead(const FVector& From, const FRotator& Rotation, float Distance)
{
    // Dividing the identity axes by the rotation turns them into the rotated frame, whose X axis
    // is the viewing direction. With a zero rotation and a distance of 150 the point is From plus
    // (150, 0, 0).
    return From + GMathConstants.IdentityCoords.DivideByRotator(Rotation).XAxis * Distance;
}

class InteractionConversions : public InteractionsTest
{
protected:
    void SetUp() override
    {
        InteractionsTest::SetUp();
        Builder = std::make_unique<FTestLevelBuilder>(Pkg, "IC");
        // This near distance is the depth at which ScreenToWorld places its point, so the 150 in
        // the expectations below comes from here.
        Builder->Info->NearDistance = 150;
        Builder->Info->FarDistance = 32765;
        UClass* Class =
            MakeRecordingClass("RecViewController", {"PlayerCalcView"}, ATestViewController::StaticClass());
        Controller = static_cast<APlayerController*>(Spawn(Class, "Controller"));
        Controller->Location = FVector{10.0f, 20.0f, 30.0f, 0.0f};
        Controller->Rotation = FRotator{1000, 2000, 3};
        Controller->FieldOfView = 85.0f;
        // Actor events pass once the level lets them.
        Controller->Level = Builder->Level;
        Controller->LevelInfo = Builder->Info;
        // Only the second viewport gets a controller. A conversion that used the first viewport,
        // and not the one owning the interaction, would find no camera.
        Viewports[1]->Actor = Controller;
        // The size differs from the 480 x 272 used for computing, so a test can tell whether the
        // viewport's own size was put back afterwards.
        Viewports[1]->SizeX = 640;
        Viewports[1]->SizeY = 480;
        Viewports[1]->ScaleX = Viewports[1]->ScaleY = 1.0f;
        Local = Add(Viewports[1]->LocalInteractions, "Local", 0, Viewports[1]);
    }
    void TearDown() override
    {
        // The level was built inside the base fixture's package, so it is released before the base
        // fixture takes that down.
        Builder.reset();
        InteractionsTest::TearDown();
    }
    FVector Run(FNativeFunction Native, const std::string& Operands)
    {
        alignas(16) u8 Result[32] = {};
        EXPECT_TRUE(Call(Local, Native, Operands.c_str(), Result).EndStepped);
        FVector Value;
        // The vector is copied out of the raw buffer, so the bytes are read without treating the
        // array as an FVector object.
        std::memcpy(&Value, Result, sizeof(Value));
        return Value;
    }
    static std::string VectorConst(const FVector& V)
    {
        // std::to_string writes six decimals, so the operand differs slightly from the exact
        // vector. The tolerances of the comparisons allow for that.
        return "VectorConst " + std::to_string(V.X) + " " + std::to_string(V.Y) + " " + std::to_string(V.Z);
    }
    void ExpectNear(const FVector& A, const FVector& B, float Tolerance)
    {
        EXPECT_NEAR(A.X, B.X, Tolerance);
        EXPECT_NEAR(A.Y, B.Y, Tolerance);
        EXPECT_NEAR(A.Z, B.Z, Tolerance);
    }
    std::unique_ptr<FTestLevelBuilder> Builder;
    APlayerController* Controller = nullptr;
    UTestInteraction* Local = nullptr;
};

TEST_F(InteractionConversions, WorldToScreenProjectsFromTheCameraToTheCanvasPixels)
{
    const auto Native = static_cast<FNativeFunction>(&UInteraction::execWorldToScreen);
    // A point straight ahead must land on the centre whatever its distance is: 480 / 2 + 0.5 =
    // 240.5 and 272 / 2 + 0.5 = 136.5.
    const FVector Target = Ahead(Controller->Location, Controller->Rotation, 700.0f);
    FVector Screen = Run(Native, VectorConst(Target));
    EXPECT_NEAR(Screen.X, 240.5f, 1e-3f);
    EXPECT_NEAR(Screen.Y, 136.5f, 1e-3f);
    EXPECT_EQ(Viewports[1]->SizeX, 640); // restored
    EXPECT_EQ(Viewports[1]->SizeY, 480);

    // A camera location replaces the controller's; the third operand is not used.
    const FVector Camera{-300.0f, 0.0f, 0.0f, 0.0f};
    Screen = Run(Native, VectorConst(Ahead(Camera, Controller->Rotation, 500.0f)) + " " +
                             VectorConst(Camera) + " VectorConst 100 100 100");
    EXPECT_NEAR(Screen.X, 240.5f, 1e-3f);
    EXPECT_NEAR(Screen.Y, 136.5f, 1e-3f);
    // "Nothing" stands for a left-out optional operand and keeps the third in its place. The
    // camera then falls back to the controller's location, and the target is in the centre again.
    Screen = Run(Native, VectorConst(Target) + " Nothing VectorConst 100 100 100");
    EXPECT_NEAR(Screen.X, 240.5f, 1e-3f);
    // Right of the camera is right on the screen.
    Screen =
        Run(Native,
            VectorConst(Target +
                        GMathConstants.IdentityCoords.DivideByRotator(Controller->Rotation).YAxis * 50.0f));
    // Taking the 85 degrees as the horizontal view, 50 units aside at 700 ahead move the point by
    // about 240 / tan(42.5) * 50 / 700, or 19 pixels. The limit of 250 checks the direction and
    // leaves room for the exact value.
    EXPECT_GT(Screen.X, 250.0f);
}

TEST_F(InteractionConversions, ScreenToWorldDeprojectsTheCanvasPointAtDepth150)
{
    const auto Native = static_cast<FNativeFunction>(&UInteraction::execScreenToWorld);
    FVector World = Run(Native, "VectorConst 240.5 136.5 0");
    ExpectNear(World, Ahead(Controller->Location, Controller->Rotation, 150.0f), 2e-3f);
    EXPECT_EQ(Viewports[1]->SizeX, 640);
    // With no camera operands the view is asked from the controller's script, exactly once for the
    // one conversion made so far.
    EXPECT_EQ(EventsOf(Controller), (std::vector<std::string>{"PlayerCalcView"}));

    // Camera location and rotation given, or the rotation alone.
    const FRotator Turn{7000, 8000, 9};
    World = Run(Native, "VectorConst 240.5 136.5 0 VectorConst 0 0 0 RotationConst 7000 8000 9");
    ExpectNear(World, Ahead(FVector{}, Turn, 150.0f), 2e-3f);
    // With the location left out and the rotation given, the two are taken from different sources:
    // the place from the controller and the direction from the operand.
    World = Run(Native, "VectorConst 240.5 136.5 0 Nothing RotationConst 7000 8000 9");
    ExpectNear(World, Ahead(Controller->Location, Turn, 150.0f), 2e-3f);

    // An interaction without a controller behind its viewport answers zero.
    Viewports[1]->Actor = nullptr;
    World = Run(Native, "VectorConst 240.5 136.5 0");
    EXPECT_EQ(World.X, 0.0f);
    EXPECT_EQ(World.Z, 0.0f);
}

// The input registers its key-binding properties from the key names of the
// interactions' script part, which it loads first when it is not there yet.
UEnum* LoadKeyNames(UClass* InClass, UObject* Outer, const char* Path, const char*, u32 Flags)
{
    // These checks pin down the request itself: the script class "Interactions", looked for in the
    // outer of the native class. A loader that ignored its arguments would hide a wrong request.
    EXPECT_EQ(InClass, UClass::StaticClass());
    EXPECT_EQ(Outer, UInteractions::StaticClass()->Outer);
    EXPECT_STREQ(Path, "Interactions");
    EXPECT_EQ(Flags, 0x2002u);
    UClass* Interactions = UInteractions::StaticClass();
    UEnum* Keys = CreateObject<UEnum>(UEnum::StaticClass(), Interactions, FName::FromText("EInputKey", 1), 0);
    for (const char* Name : {"IK_None", "IK_Tab", "IK_Cross"})
        Keys->Names.AddItem(FName::FromText(Name, 1));
    // The enumeration must be linked into the class, because the input searches the class's fields
    // for it and would not find an object that merely has the class as its outer.
    Interactions->AddCppField(Keys);
    return Keys;
}
// Kept outside the test because the hook is a plain function pointer, so the lambda assigned to it
// cannot capture a local counter.
s32 GKeyNameLoads = 0;

TEST_F(InteractionsTest, TheInputRegistersAfterTheKeyNamesAreLoaded)
{
    // The load happens only while the names are missing. If they were already there, the hook
    // would not run and the count below would stay 0.
    ASSERT_EQ(FindFieldOfClass<UEnum>(UInteractions::StaticClass(), N("EInputKey")), nullptr);
    auto* SavedHook = GLoadObjectHook;
    GKeyNameLoads = 0;
    GLoadObjectHook = [](UClass* C, UObject* O, const char* P, const char* F, u32 Flags) -> UObject*
    {
        GKeyNameLoads++;
        return LoadKeyNames(C, O, P, F, Flags);
    };
    // The first StaticClass call performs the registration, so the hook has to be installed before
    // it and can be restored straight afterwards.
    UClass* Class = UInput::StaticClass();
    GLoadObjectHook = SavedHook;
    EXPECT_EQ(GKeyNameLoads, 1);
    // The loaded enumeration has three names. "IK_Tab" and "IK_Cross" become the properties "Tab"
    // and "Cross", found without their prefix.
    EXPECT_NE(FindFieldOfClass<UStrProperty>(Class, N("Cross")), nullptr);
    EXPECT_NE(FindFieldOfClass<UStrProperty>(Class, N("Tab")), nullptr);
    // The second input class finds the names in place.
    UInput2::StaticClass();
    EXPECT_EQ(GKeyNameLoads, 1);
}

} // namespace
