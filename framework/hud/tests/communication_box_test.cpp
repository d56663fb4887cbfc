// The communication box: messages shown one per timer expiry (sound on the
// player's pawn, its duration as the next rate, 1 s without a sound, 0.5 s
// polls while idle or on hold), filed by kind with the capped histories,
// their expiry, the kind-9 rotation, the blink phase, the dropped unknown
// kind, the sums of native 562 and the HUD text of native 561; and the event
// trigger's two names.
#include "framework/tarsis.h"
#include "framework/tests/support/framework_world.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "engine/actor/tests/support/native_call.h"
#include "core/object/class.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// These tests put messages in a box's IncomingMessages and step the box, either with
// ShowNextMessage directly or through Tick and UpdateTimers. Showing a message moves it from the
// queue to the history of its kind, stamps it with the box clock, and sets the time until the next
// one. Expiry and rotation then compare the clock with that stamp, so the order of showing and
// advancing matters in each test. The fixture supplies the world, a fake audio device with
// durations set per sound, and a box class that records its Timer events.
class ATestCommunicationBox : public TNeutralActorSlots<AECommunicationBox>
{
    DECLARE_CLASS(ATestCommunicationBox, AECommunicationBox, 0, Core)
public:
    ATestCommunicationBox() {}
};

class ATestEventTrigger : public TNeutralActorSlots<AEEventTrigger>
{
    DECLARE_CLASS(ATestEventTrigger, AEEventTrigger, 0, Core)
public:
    ATestEventTrigger() {}
};

// Out variables live in static data, whose addresses fit 32 bits.
alignas(16) u8 GBoxLocals[16];

class CommunicationBox : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        World = std::make_unique<FFrameworkWorld>(Pkg, "CB");
        RegisterTarsisEventNames();
        MessageClass = MakeClass("CommMessage");
        // Stands in for a script message class. Field finds these properties by name, and the
        // class is finished only after the last one is added.
        AddProperty<UByteProperty>(MessageClass, "MessageKind");
        AddProperty<UByteProperty>(MessageClass, "MessageSubKind");
        AddProperty<UIntProperty>(MessageClass, "MessageValue");
        AddProperty<UFloatProperty>(MessageClass, "ShownTime");
        AddProperty<UObjectProperty>(MessageClass, "MessageSound");
        AddProperty<UIntProperty>(MessageClass, "MessageData");
        FinishClass(MessageClass);
        // The recording class derives from the test box, so EventsOf can later list the Timer
        // events the box raised.
        UClass* BoxClass = MakeRecordingClass("RecBox", {"Timer"}, ATestCommunicationBox::StaticClass());
        BoxClass->Defaults = ATestCommunicationBox::StaticClass()->Defaults;
        Box = static_cast<ATestCommunicationBox*>(
            UObject::CreateObject(BoxClass, Pkg, N("Box"), 0, nullptr, GErrorDevice, 0));
        // The box is created directly and not through AddActor, so its level, level info and place
        // in the actor list are filled in here.
        Box->Level = World->Level;
        Box->LevelInfo = World->Info;
        Box->LevelIndex = World->Level->Actors.AddItem(Box);
        Box->TickSlot = 3;
        // The box hangs below the HUD, which the player controller owns.
        AActor* Hud = World->AddActor<ATestEPawn>("Hud", 3, World->Player);
        // This ownership chain, box to HUD to player controller, is how a test can expect the
        // sound on the player's pawn.
        Box->Owner = Hud;
        std::memset(GBoxLocals, 0, sizeof(GBoxLocals));
        UClass* Holder = MakeClass("BoxLocals");
        AddProperty<UFloatProperty>(AddFunction(Holder, "Locals"), "Sum")->Offset = 0;
    }
    void TearDown() override
    {
        World.reset();
        EventRecorderTest::TearDown();
    }
    template <class T> T& Field(UObject* Message, const char* Name)
    {
        // The name must be one of those added in SetUp, as the result is used without a null
        // check, and T must match the property's type.
        UProperty* P = FindFieldOfClass<UProperty>(MessageClass, N(Name));
        return *reinterpret_cast<T*>(reinterpret_cast<u8*>(Message) + P->Offset);
    }
    // A message of Kind queued at the end of the box's queue.
    UObject* Queue(u8 Kind, s32 Value = 0, USound* Sound = nullptr)
    {
        // The running number gives each message an object name of its own.
        UObject* Message = Spawn(MessageClass, ("Msg" + std::to_string(Made++)).c_str());
        Field<u8>(Message, "MessageKind") = Kind;
        // The sub-kind and data are derived from the other inputs but differ from them: kind 2
        // gives 102, and value 4 gives data 40. A mix-up between fields therefore shows in the
        // checks.
        Field<u8>(Message, "MessageSubKind") = u8(Kind + 100);
        Field<s32>(Message, "MessageValue") = Value;
        Field<s32>(Message, "MessageData") = Value * 10;
        Field<USound*>(Message, "MessageSound") = Sound;
        Box->IncomingMessages->Append(Message);
        return Message;
    }
    USound* Sound(s32 Id, float Seconds)
    {
        USound* S = new (Pkg, N(("Sound" + std::to_string(Id)).c_str())) USound;
        S->SoundId = Id;
        // The length is registered with the fake audio device under the sound's id and is not
        // stored in the sound itself.
        World->Audio->Durations[Id] = Seconds;
        return S;
    }
    float Sum()
    {
        FNativeCallHarness Harness(Resolver(), GBoxLocals);
        alignas(16) u8 Result[32] = {};
        // The native takes an out variable: the sum arrives in GBoxLocals through the operand Sum,
        // not in Result.
        const FNativeCallResult R =
            Harness.Call(Box, static_cast<FNativeFunction>(&AECommunicationBox::execSumCurrentList),
                         "LocalVariable Sum", Result);
        EXPECT_TRUE(R.EndStepped) << R.Error;
        float Value;
        std::memcpy(&Value, GBoxLocals, 4);
        return Value;
    }
    // Ticks the box by Delta, Times times.
    void Advance(float Delta, s32 Times = 1)
    {
        for (s32 i = 0; i < Times; i++)
            Box->Tick(Delta, 0);
    }

    std::unique_ptr<FFrameworkWorld> World;
    UClass* MessageClass = nullptr;
    ATestCommunicationBox* Box = nullptr;
    s32 Made = 0;
};

TEST_F(CommunicationBox, ConstructedWithItsListsAndAnEmptySideNode)
{
    for (UESList* List : {Box->KindThreeHistory, Box->KindTwoHistory, Box->KindOneSixHistory,
                          Box->KindFiveEightHistory, Box->IncomingMessages, Box->KindNineHistory})
    {
        ASSERT_NE(List, nullptr);
        EXPECT_TRUE(List->IsEmpty());
        // Each list has the box as its outer, so it belongs to this box alone.
        EXPECT_EQ(List->GetOuter(), Box);
    }
    ASSERT_NE(Box->SideNode, nullptr);
    EXPECT_EQ(Box->SideNode->Value, nullptr);
    EXPECT_EQ(Box->SideNode->Next, nullptr);
    EXPECT_EQ(Box->CurrentSubKind, 0);
}

TEST_F(CommunicationBox, AShownMessageIsFiledAndPlaysItsSoundOnThePlayersPawn)
{
    USound* Voice = Sound(7, 3.0f);
    UObject* Message = Queue(2, 4, Voice);
    // A clock other than 0 makes the stamp checked below differ from a field that was never
    // written.
    Box->BoxClock = 1.5f;
    // The idle and repeat flags start set, so the checks prove that showing a message clears them.
    Box->BoxFlags = CBF_Idle;
    Box->RuntimeFlags |= RF_TimerRepeats;
    Box->ShowNextMessage();
    EXPECT_EQ(Box->KindTwoHistory->Front(), Message);
    EXPECT_TRUE(Box->IncomingMessages->IsEmpty());
    EXPECT_EQ(Box->KindTwoCount, 1);
    EXPECT_EQ(Box->CurrentKind, 2);
    EXPECT_EQ(Box->CurrentSubKind, 102);
    // 40 is the message's data; its MessageValue is 4.
    EXPECT_EQ(Box->CurrentValue, 40);
    EXPECT_EQ(Field<float>(Message, "ShownTime"), 1.5f);
    EXPECT_FALSE(Box->BoxFlags & CBF_Idle);
    EXPECT_EQ(Box->TimerInterval, 3.0f) << "the sound's duration";
    EXPECT_EQ(Box->TimerElapsed, 0.0f);
    EXPECT_FALSE(Box->RuntimeFlags & RF_TimerRepeats);
    // Fatal on a mismatch, because the first recorded call is read next.
    ASSERT_EQ(World->Audio->CountOf(40), 1);
    const auto& Play = World->Audio->Calls[0];
    EXPECT_EQ(Play.Actor, World->PlayerPawn);
    EXPECT_EQ(Play.Sound, Voice);
    EXPECT_EQ(Play.Kind, 2);

    Queue(3);
    Box->ShowNextMessage();
    EXPECT_EQ(Box->TimerInterval, 1.0f) << "a silent message shows for 1 s";
    EXPECT_FALSE(Box->KindThreeHistory->IsEmpty());
}

TEST_F(CommunicationBox, WithoutAudioTheNextMessageWaitsNoNegativeTime)
{
    USound* Voice = new (Pkg, N("Mute")) USound;
    Voice->Duration = -1.0f;
    // With no audio device nothing plays, and the sound's own duration of -1 must not become the
    // timer rate; the test expects 0.
    World->Engine->Audio = nullptr;
    Queue(2, 0, Voice);
    Box->ShowNextMessage();
    EXPECT_EQ(Box->TimerInterval, 0.0f);
    EXPECT_EQ(World->Audio->CountOf(40), 0);
    // Put back before the world is torn down.
    World->Engine->Audio = World->Audio;
}

TEST_F(CommunicationBox, IdleOrOnHoldTheBoxPollsEveryHalfSecond)
{
    Box->ShowNextMessage();
    EXPECT_TRUE(Box->BoxFlags & CBF_Idle);
    EXPECT_EQ(Box->TimerInterval, 0.5f);

    UObject* Message = Queue(2);
    // The hold flag goes on while a message is already waiting, so the checks show it is kept and
    // not lost.
    Box->BoxFlags = CBF_Hold;
    Box->TimerInterval = 0.5f;
    Box->TimerElapsed = 0.0f;
    // Timer expiries while on hold: nothing shown, the Timer event each time.
    for (s32 i = 0; i < 3; i++)
        Box->UpdateTimers(0.5f);
    EXPECT_EQ(Box->IncomingMessages->Front(), Message);
    // An expiry on hold also marks the box idle, although its queue is not empty.
    EXPECT_EQ(Box->BoxFlags, u32(CBF_Hold | CBF_Idle));
    EXPECT_EQ(Box->TimerInterval, 0.5f);
    EXPECT_EQ(EventsOf(Box), (std::vector<std::string>(3, "Timer")));
    // Half of the interval, so no fourth event yet. The next 0.25 s completes the 0.5 and, with
    // the hold cleared, shows the message.
    Box->UpdateTimers(0.25f);
    EXPECT_EQ(EventsOf(Box).size(), 3u) << "not yet due";

    Box->BoxFlags = 0;
    Box->UpdateTimers(0.25f);
    EXPECT_EQ(Box->KindTwoHistory->Front(), Message);
    EXPECT_EQ(Box->TimerInterval, 1.0f);
}

TEST_F(CommunicationBox, FiveKindTwoMessagesLeaveFour)
{
    std::vector<UObject*> Messages;
    for (s32 i = 0; i < 5; i++)
        Messages.push_back(Queue(2, i + 1));
    // Any value other than 0 will do: it proves that showing messages resets the marker.
    Box->ListChangeMarker = 9;
    for (s32 i = 0; i < 5; i++)
        Box->ShowNextMessage();
    EXPECT_EQ(Box->KindTwoCount, 4);
    EXPECT_EQ(Box->KindTwoHistory->Count(), 4);
    EXPECT_EQ(Box->KindTwoHistory->Front(), Messages[1]) << "the oldest left";
    EXPECT_EQ(Box->ListChangeMarker, 0);
    // The same cap for kinds 1 and 6 together, and 5 and 8.
    for (u8 Kind : {1, 6, 1, 6, 1, 5, 8, 5, 8, 5})
        Queue(Kind);
    // Each of the two pairs receives five messages. Kinds that share a history share its cap, so
    // each count stops at 4 and not at 4 per kind.
    for (s32 i = 0; i < 10; i++)
        Box->ShowNextMessage();
    EXPECT_EQ(Box->KindOneSixCount, 4);
    EXPECT_EQ(Box->KindFiveEightCount, 4);
    for (s32 i = 0; i < 7; i++)
        Queue(3);
    for (s32 i = 0; i < 7; i++)
        Box->ShowNextMessage();
    EXPECT_EQ(Box->KindThreeHistory->Count(), 7) << "kind 3 is never capped";
}

TEST_F(CommunicationBox, AnUnknownKindIsDroppedInsteadOfBlockingTheQueue)
{
    FCapturingLog Log;
    FOutputDevice* Saved = GLogDevice;
    GLogDevice = &Log;
    Queue(4);
    UObject* Next = Queue(2);
    Box->ShowNextMessage();
    // Restored before the checks, since a failing ASSERT leaves the test at once and Log is a
    // local variable.
    GLogDevice = Saved;
    EXPECT_EQ(Box->IncomingMessages->Front(), Next);
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_NE(Log.Lines[0].find("kind 4"), std::string::npos) << Log.Lines[0];
    // The kind 2 message behind the dropped one is then shown as usual, which empties the queue.
    Box->ShowNextMessage();
    EXPECT_TRUE(Box->IncomingMessages->IsEmpty());
}

TEST_F(CommunicationBox, HistoriesExpireAfterTheirTime)
{
    USound* Voice = Sound(3, 3.0f);
    Queue(2, 0, Voice);
    Queue(2);
    Queue(1);
    Box->ShowNextMessage(); // shown at 0
    Advance(1.0f);
    Box->ShowNextMessage(); // shown at 1
    Box->ShowNextMessage(); // shown at 1
    // Eight half-second steps after the first second: 1 + 4 = 5. Halves are exact in a float, so
    // the comparisons at the limit are exact too.
    Advance(0.5f, 8);       // the clock at 5
    EXPECT_EQ(Box->KindTwoCount, 2) << "exactly 5 s is not more than 3 + 2";
    // The first message, shown at 0, is now 5.5 s old and past its 5 s. Those shown at 1 are 4.5 s
    // old and stay.
    Advance(0.5f); // 5.5
    EXPECT_EQ(Box->KindTwoCount, 1) << "the 3 s sound's message";
    EXPECT_EQ(Box->KindOneSixCount, 1);
    // The messages shown at 1 are now exactly 5 s old, which is not yet more than their limit.
    Advance(0.5f); // 6
    EXPECT_EQ(Box->KindTwoCount, 1) << "only one entry leaves a tick, and not yet";
    // An age of 5.5 s removes both, each from its own history.
    Advance(0.5f); // 6.5
    EXPECT_EQ(Box->KindTwoCount, 0) << "the silent one after 5 s";
    EXPECT_EQ(Box->KindOneSixCount, 0);
}

TEST_F(CommunicationBox, TheBlinkPhaseTogglesEvery045Seconds)
{
    std::vector<u32> Phases;
    // Steps of 0.2 s: the phase turns at 0.6, 1.0 and 1.4 s of box time.
    for (s32 i = 0; i < 8; i++)
    {
        Advance(0.2f);
        // The masked bit is stored as it is, so the list of 0 and 1 below holds only while
        // CBF_Blink is bit 0.
        Phases.push_back(Box->BoxFlags & CBF_Blink);
    }
    // The turns fall on the first steps past 0.45, 0.9 and 1.35 s. A late turn does not delay the
    // next one: 0.6 to 1.0 is only 0.4 s.
    EXPECT_EQ(Phases, (std::vector<u32>{0, 0, 1, 1, 0, 0, 1, 1}));
}

TEST_F(CommunicationBox, KindNineRotatesEveryFiveSeconds)
{
    std::vector<UObject*> Nine;
    for (s32 i = 0; i < 3; i++)
    {
        Nine.push_back(Queue(9, i + 1));
        Box->ShowNextMessage();
    }
    ASSERT_NE(Box->KindNineCursor, nullptr);
    // Later messages join the end of the list and leave the cursor on the first.
    EXPECT_EQ(Box->KindNineCursor->Value, Nine[0]);
    Advance(5.0f);
    EXPECT_EQ(Box->KindNineCursor->Value, Nine[0]) << "exactly 5 s";
    Advance(0.5f);
    EXPECT_EQ(Box->KindNineCursor->Value, Nine[1]);
    // The entry the cursor moves to is stamped again, so its own five seconds start at 5.5.
    EXPECT_EQ(Field<float>(Nine[1], "ShownTime"), 5.5f);
    EXPECT_EQ(Box->RotationCount, 5);
    EXPECT_EQ(Box->RotationValue, 0.01f);
    // The clock reaches 11, which is 5.5 s after the last stamp, and the cursor moves to the third
    // entry; at 16.5 it wraps.
    Advance(5.5f);
    Advance(5.5f);
    EXPECT_EQ(Box->KindNineCursor->Value, Nine[0]) << "wraps to the first";
    Box->CurrentKind = 9;
    // With the cursor on the first entry the sum is 1 + 2 + 3. All three are still there at 16.5
    // s, so their age has not removed them.
    EXPECT_EQ(Sum(), 6.0f) << "from the cursor to the end";

    // At the cap the cursor moves off the oldest entry as it leaves.
    Nine.push_back(Queue(9, 4));
    // The fourth entry reaches the cap without pushing any out; the fifth, below, makes the first
    // leave while the cursor stands on it.
    Box->ShowNextMessage();
    Nine.push_back(Queue(9, 5));
    Box->ShowNextMessage();
    EXPECT_EQ(Box->KindNineCount, 4);
    EXPECT_EQ(Box->KindNineCursor->Value, Nine[1]);
    EXPECT_EQ(Box->KindNineHistory->Front(), Nine[1]);
}

TEST_F(CommunicationBox, TheCurrentKindsListIsSummed)
{
    for (s32 Value : {2, 3})
    {
        Queue(2, Value);
        Box->ShowNextMessage();
    }
    // The values 2 + 3 of the kind 2 history, which is the current kind after the last message
    // shown.
    EXPECT_EQ(Sum(), 5.0f);
    Queue(5, 7);
    Box->ShowNextMessage();
    // Showing a kind 5 message switches the current kind, so the two kind 2 values no longer
    // count.
    EXPECT_EQ(Sum(), 7.0f);
    // Kinds 3, 4 and 7 walk from the side node, which holds no message.
    for (u8 Kind : {3, 4, 7})
    {
        Box->CurrentKind = Kind;
        EXPECT_EQ(Sum(), 0.0f) << s32(Kind);
    }
    UObject* Chained = Spawn(MessageClass, "Chained");
    Field<s32>(Chained, "MessageValue") = 11;
    // A second node carrying a message of value 11, linked behind the empty side node. CurrentKind
    // is still 7 from the loop, so the sum walks this chain and passes over the node without a
    // value.
    UEListNode* Node = CreateObject<UEListNode>(UEListNode::StaticClass(), Box, N("Link"), 0);
    Node->Value = Chained;
    Node->Next = nullptr;
    Box->SideNode->Next = Node;
    EXPECT_EQ(Sum(), 11.0f);
    Box->CurrentKind = 0;
    // Fills the out variable with other bytes, so a 0 afterwards can only have been written by the
    // native.
    std::memcpy(GBoxLocals, "\x01\x02\x03\x04", 4);
    EXPECT_EQ(Sum(), 0.0f) << "any other kind: just the 0";
    // Unlinked again, so the side node ends the test as it was built.
    Box->SideNode->Next = nullptr;
}

TEST_F(CommunicationBox, ShowMessageHandsTheTextAndItsSecondsToTheHud)
{
    UClass* Holder = MakeClass("BoxTextLocals");
    AddProperty<UStrProperty>(AddFunction(Holder, "Locals"), "Text")->Offset = 0;
    // Static for the same reason as GBoxLocals: the operand's address has to fit 32 bits.
    alignas(16) static u8 Locals[32];
    FString* Text = new (Locals) FString();
    *Text = "Incoming transmission";
    FNativeCallHarness Harness(Resolver(), Locals);
    alignas(16) u8 Result[32] = {};
    const FNativeCallResult R =
        Harness.Call(Box, static_cast<FNativeFunction>(&AECommunicationBox::execShowMessage),
                     "NoObject ByteConst 1 LocalVariable Text FloatConst 4.5 IntConst 3 ByteConst 2", Result);
    // Destroyed before the checks, so an early return from ASSERT cannot skip it. The texts
    // checked below come from the recording UI host.
    Text->~FString();
    EXPECT_TRUE(R.EndStepped) << R.Error;
    ASSERT_EQ(World->Ui.HudMessages.size(), 1u);
    EXPECT_EQ(World->Ui.HudMessages[0], "Incoming transmission");
    // The seconds given by the script arrive unchanged, and not a length worked out from the text.
    EXPECT_EQ(World->Ui.HudMessageSeconds[0], 4.5f);
}

TEST_F(CommunicationBox, TheEventTriggerAnswersItsTwoNames)
{
    auto* Trigger = World->AddActor<ATestEventTrigger>("Trigger");
    // Two different names, so answers given the wrong way round would fail.
    Trigger->EventNameA = N("Alarm");
    Trigger->EventNameB = N("Silence");
    EXPECT_EQ(Trigger->GetEventNameA(), N("Alarm"));
    EXPECT_EQ(Trigger->GetEventNameB(), N("Silence"));
    EXPECT_EQ(Trigger->GetGroupName(), FName(NAME_None)) << "the second query is the actor's";
}

} // namespace
