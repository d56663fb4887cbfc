// The communication box: its timer shows one queued message at a time and
// files it into the history of its kind; its tick expires history entries,
// rotates the kind-9 list and drives the blink phase; native 562 sums the
// current kind's list and native 561 hands a text to the HUD's message box.
// Messages are script objects whose fields are found by name.
#include "framework/gameplay/triggers.h"
#include "framework/pawn/pawns.h"

#include "engine/actor/actor_natives.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/runtime/ui_host.h"
#include "engine/world/ai_support.h"
#include "framework/tarsis.h"

#include "core/object/class.h"
#include "core/text/output_device.h"

#include <cstring>

namespace
{
constexpr s32 kHistoryCap = 5;
constexpr float kHistorySeconds = 5.0f;
constexpr float kSoundGraceSeconds = 2.0f;
constexpr float kBlinkSeconds = 0.45f;
constexpr float kIdlePollSeconds = 0.5f;
constexpr float kSilentMessageSeconds = 1.0f;
constexpr float kRotationValue = 0.01f;
constexpr s32 kRotationCount = 5;

// A field of a message object by its script name; null when the message's
// class has none (its value then reads as 0).
template <class T> T* MessageField(UObject* Message, const char* Name)
{
    if (!Message) return nullptr;
    UProperty* Property = FindFieldOfClass<UProperty>(Message->Class, FName::FromText(Name));
    if (!Property || size_t(Property->ElementSize) < sizeof(T)) return nullptr;
    return reinterpret_cast<T*>(reinterpret_cast<u8*>(Message) + Property->Offset);
}
template <class T> T MessageValue(UObject* Message, const char* Name)
{
    T Value{};
    if (const T* Field = MessageField<T>(Message, Name)) std::memcpy(&Value, Field, sizeof(T));
    return Value;
}

struct FMessageView
{
    UObject* Object;
    u8 Kind() const { return MessageValue<u8>(Object, "MessageKind"); }
    u8 SubKind() const { return MessageValue<u8>(Object, "MessageSubKind"); }
    s32 Value() const { return MessageValue<s32>(Object, "MessageValue"); }
    s32 Data() const { return MessageValue<s32>(Object, "MessageData"); }
    float ShownTime() const { return MessageValue<float>(Object, "ShownTime"); }
    void SetShownTime(float Time) const
    {
        if (float* Field = MessageField<float>(Object, "ShownTime")) *Field = Time;
    }
    USound* Sound() const { return MessageValue<USound*>(Object, "MessageSound"); }
};

// The oldest entry of List leaves it and is destroyed.
void DropOldest(UESList* List, s32& Count, s32& ChangeMarker)
{
    UObject* Message = List->PopFront();
    if (Message) UObject::DeleteObject(Message, 3);
    --Count;
    ChangeMarker = 0;
}

// The message at the front of the queue moves to the end of History; at the
// cap the oldest entry leaves.
void FileCapped(UESList* Queue, UESList* History, s32& Count, s32& ChangeMarker)
{
    History->Append(Queue->PopFront());
    if (++Count >= kHistoryCap) DropOldest(History, Count, ChangeMarker);
}

// The oldest entry leaves once it has been shown for longer than Seconds.
void ExpireOldest(UESList* List, s32& Count, s32& ChangeMarker, float Clock, float Seconds)
{
    if (List->IsEmpty()) return;
    if (Clock - FMessageView{List->Front()}.ShownTime() > Seconds) DropOldest(List, Count, ChangeMarker);
}

UESList* MakeBoxList(UObject* Outer)
{
    return ::CreateObject<UESList>(UESList::StaticClass(), Outer, FName(NAME_None), 0);
}
} // namespace

AECommunicationBox::AECommunicationBox()
{
    KindThreeHistory = MakeBoxList(this);
    KindTwoHistory = MakeBoxList(this);
    KindOneSixHistory = MakeBoxList(this);
    KindFiveEightHistory = MakeBoxList(this);
    IncomingMessages = MakeBoxList(this);
    KindNineHistory = MakeBoxList(this);
    SideNode = ::CreateObject<UEListNode>(UEListNode::StaticClass(), this, FName(NAME_None), 0);
    SideNode->Value = nullptr;
    SideNode->Next = nullptr;
    CurrentSubKind = 0;
}

void AECommunicationBox::UpdateTimers(float DeltaTime)
{
    TimerElapsed += DeltaTime;
    if (TimerElapsed < TimerInterval) return;
    TimerElapsed -= TimerInterval * float(s32(TimerElapsed / TimerInterval));
    if (!(RuntimeFlags & RF_TimerRepeats)) TimerInterval = 0.0f;
    ShowNextMessage();
    RaiseTarsisEvent(this, FName(NAME_Timer));
}

void AECommunicationBox::ShowNextMessage()
{
    if (IncomingMessages->IsEmpty() || (BoxFlags & CBF_Hold))
    {
        BoxFlags |= CBF_Idle;
        TimerElapsed = 0.0f;
        TimerInterval = kIdlePollSeconds;
        RuntimeFlags &= ~u32(RF_TimerRepeats);
        return;
    }
    const FMessageView Message{IncomingMessages->Front()};
    BoxFlags &= ~u32(CBF_Idle);
    TimerElapsed = 0.0f;
    if (USound* Sound = Message.Sound())
    {
        AController* Player = Owner ? AController::CastObject(Owner->Owner) : nullptr;
        AEPawn* Pawn = Player ? AEPawn::CastObject(Player->Pawn) : nullptr;
        UAudioSubsystem* Audio = GetAudioSubsystem();
        if (Audio && Pawn) Audio->PlaySound(Pawn, Sound, SK_Dialogue);
        // Without audio the duration is unknown (-1): the next message
        // comes at the next timer check instead of a negative rate.
        const float Duration = Sound->GetDuration();
        TimerInterval = Duration > 0.0f ? Duration : 0.0f;
    }
    else
        TimerInterval = kSilentMessageSeconds;
    RuntimeFlags &= ~u32(RF_TimerRepeats);

    Message.SetShownTime(BoxClock);
    CurrentValue = Message.Data();
    CurrentKind = Message.Kind();
    CurrentSubKind = Message.SubKind();
    switch (CurrentKind)
    {
    case 2:
        FileCapped(IncomingMessages, KindTwoHistory, KindTwoCount, ListChangeMarker);
        break;
    case 1:
    case 6:
        FileCapped(IncomingMessages, KindOneSixHistory, KindOneSixCount, ListChangeMarker);
        break;
    case 3:
        KindThreeHistory->Append(IncomingMessages->PopFront());
        break;
    case 5:
    case 8:
        FileCapped(IncomingMessages, KindFiveEightHistory, KindFiveEightCount, ListChangeMarker);
        break;
    case 9:
        KindNineHistory->Append(IncomingMessages->PopFront());
        ++KindNineCount;
        if (!KindNineCursor) KindNineCursor = KindNineHistory->Head;
        if (KindNineCount >= kHistoryCap)
        {
            if (KindNineCursor == KindNineHistory->Head) KindNineCursor = KindNineCursor->Next;
            DropOldest(KindNineHistory, KindNineCount, ListChangeMarker);
        }
        break;
    default:
        // A kind no list takes would stay at the front and block the queue
        // for good: it is dropped instead.
        GLogDevice->Printf("CommunicationBox: message of kind %d dropped", s32(CurrentKind));
        UObject::DeleteObject(IncomingMessages->PopFront(), 3);
        break;
    }
}

s32 AECommunicationBox::Tick(float DeltaTime, s32 TickType)
{
    BoxClock += DeltaTime;
    if (!KindTwoHistory->IsEmpty())
    {
        const FMessageView Oldest{KindTwoHistory->Front()};
        USound* Sound = Oldest.Sound();
        const float Seconds = Sound ? Sound->GetDuration() + kSoundGraceSeconds : kHistorySeconds;
        ExpireOldest(KindTwoHistory, KindTwoCount, ListChangeMarker, BoxClock, Seconds);
    }
    ExpireOldest(KindOneSixHistory, KindOneSixCount, ListChangeMarker, BoxClock, kHistorySeconds);
    ExpireOldest(KindFiveEightHistory, KindFiveEightCount, ListChangeMarker, BoxClock, kHistorySeconds);
    if (!KindNineHistory->IsEmpty() && KindNineCursor &&
        BoxClock - FMessageView{KindNineCursor->Value}.ShownTime() > kHistorySeconds)
    {
        RotationCount = kRotationCount;
        RotationValue = kRotationValue;
        KindNineCursor = KindNineCursor->Next ? KindNineCursor->Next : KindNineHistory->Head;
        FMessageView{KindNineCursor->Value}.SetShownTime(BoxClock);
    }
    BlinkTimer += DeltaTime;
    if (BlinkTimer >= kBlinkSeconds)
    {
        BlinkTimer -= kBlinkSeconds;
        BoxFlags ^= CBF_Blink;
    }
    return AActor::Tick(DeltaTime, TickType);
}

u32 AECommunicationBox::execSumCurrentList(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* Sum = ReadOutParam(Stack);
    FinishParms(Stack);
    float Total = 0.0f;
    const auto SumChain = [&Total](const UEListNode* Node)
    {
        // SideNode heads its chain without a message: nodes without one add
        // nothing.
        for (; Node; Node = Node->Next)
            if (Node->Value) Total += float(FMessageView{Node->Value}.Value());
    };
    switch (CurrentKind)
    {
    case 2:
        SumChain(KindTwoHistory->Head);
        break;
    case 1:
    case 6:
        SumChain(KindOneSixHistory->Head);
        break;
    case 3:
    case 4:
    case 7:
        SumChain(SideNode);
        break;
    case 5:
    case 8:
        SumChain(KindFiveEightHistory->Head);
        break;
    case 9:
        SumChain(KindNineCursor);
        break;
    default:
        break;
    }
    if (Sum) std::memcpy(Sum, &Total, sizeof(Total));
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AECommunicationBox, SumCurrentList, 562)

u32 AECommunicationBox::execShowMessage(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UObject* Pattern = ReadParam<UObject*>(Stack);
    const u8 Kind = ReadParam<u8>(Stack);
    const FTextOperand Text(Stack);
    const float Seconds = ReadParam<float>(Stack);
    const s32 Sound = ReadParam<s32>(Stack);
    const u8 Priority = ReadParam<u8>(Stack);
    FinishParms(Stack);
    ShowMessage(Pattern, Kind, Text.Text, Seconds, Sound, Priority);
    return NR_NoValue;
}

void AECommunicationBox::ShowMessage(UObject* Pattern, u8 Kind, const char* Text, float Seconds, s32 Sound,
                                     u8 Priority)
{
    (void)Pattern, (void)Kind, (void)Sound, (void)Priority;
    if (GUiHost) GUiHost->ShowHudMessage(Text, Seconds, 0, 0, 0);
}
IMPLEMENT_INDEX_NATIVE(AECommunicationBox, ShowMessage, 561)
