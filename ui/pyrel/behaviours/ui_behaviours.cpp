/*
 * Turns an area's time into the key its element shows and runs the actions of the key frames
 * reached. SetTime and Tick both go through UpdateKeys first and pass the time to the element
 * afterwards, so the element already has its new key by then. The key index kept in State links
 * the calls: its old value decides whether actions run, and Draw reads it to see whether there is
 * anything to show. Key frame and action lists are created on first use and destroyed with their
 * owner.
 */
#include "ui/pyrel/behaviours/ui_behaviours.h"

#include "ui/pyrel/behaviours/ui_actions.h"
#include "ui/pyrel/base/ui_draw_state.h"

namespace pyrel
{
namespace
{
// The vector at Slot, created when it does not exist yet (null on failure).
template <class T> UiHeapVector<T>* GetOrCreate(UiHeapVector<T>*& Slot)
{
    if (!Slot) Slot = new UiHeapVector<T>;
    return Slot;
}

template <class T> void ReserveIn(UiHeapVector<T>*& Slot, s32 Count)
{
    // Returning before GetOrCreate keeps the slot null when nothing is to be reserved.
    if (Count < 1) return;
    if (UiHeapVector<T>* List = GetOrCreate(Slot)) List->Reserve(u32(Count));
}

// Destroys every object of the vector, then the vector.
template <class T> void DestroyAll(UiHeapVector<T*>*& List)
{
    if (!List) return;
    for (T* Entry : *List)
        delete Entry;
    delete List;
    List = nullptr;
}
} // namespace

ElementBehaviour::~ElementBehaviour()
{
    delete PlacedElement;
    DestroyAll(Keyframes);
}

void ElementBehaviour::MarkChanged()
{
    if (PlacedElement) PlacedElement->MarkChanged();
}

void ElementBehaviour::ReserveKeyframes(s32 Count)
{
    ReserveIn(Keyframes, Count);
}

bool ElementBehaviour::AddKeyframe(Keyframe* Frame)
{
    UiHeapVector<Keyframe*>* List = GetOrCreate(Keyframes);
    if (!List) return false;
    u32 Index = 0;
    // Passing equal frames too keeps them in the order they were added: a new 5 in 0, 5, 8 goes to
    // index 2.
    while (Index < List->Num() && (*List)[Index]->GetFrame() <= Frame->GetFrame())
        ++Index;
    return List->Insert(Index, Frame);
}

s32 ElementBehaviour::FindKeyIndex(u32 Time, u16 FrameDuration) const
{
    if (!Keyframes || Keyframes->IsEmpty()) return kNoKey;
    const u32 Count = Keyframes->Num();
    // Stops at the first key frame that starts after Time and answers the one before it. With
    // starts at 0, 500 and 500, time 499 gives 0 and time 500 gives 2, the last of the equal ones.
    for (u32 K = 0; K < Count; ++K)
        if (Time < u32((*Keyframes)[K]->GetFrame() * s32(FrameDuration))) return K ? s32(K) - 1 : 0;
    return s32(Count) - 1;
}

void ElementBehaviour::UpdateKeys(u32 Time, u32 Elapsed, u16 FrameDuration, bool RunActions)
{
    if (!Keyframes) return;
    // Has to be read before SetKeyIndex overwrites it, as the choice of actions below compares the
    // two.
    const s32 Previous = GetKeyIndex();
    const s32 Index = FindKeyIndex(Time, FrameDuration);
    // Stored before any action runs, so that an action which moves the timeline leaves a different
    // index behind for the loop below to notice.
    SetKeyIndex(Index);
    if (Index == kNoKey) return;

    Keyframe* Current = (*Keyframes)[u32(Index)];
    if (u32(Index) + 1 == Keyframes->Num())
    {
        PlacedElement->CurrentKey->CopyFrom(*Current->Key);
    }
    else
    {
        Keyframe* Next = (*Keyframes)[u32(Index) + 1];
        const u32 Start = u32(Current->GetFrame() * s32(FrameDuration));
        const u32 End = u32(Next->GetFrame() * s32(FrameDuration));
        // Two key frames on one frame make a transition of no length: hold the first key, never divide by 0.
        if ((Next->GetCurve() == 0 && !Next->Key->InterpolatesWithoutCurve()) || End == Start)
        {
            PlacedElement->CurrentKey->CopyFrom(*Current->Key);
        }
        else
        {
            // For key frames 0 and 10 at a duration of 100, time 250 gives Length 1000 and
            // Position 250, a quarter of the way.
            InterpolationStep Step;
            Step.Length = End - Start;
            Step.Position = Time > Start ? Time - Start : 0;
            Step.Curve = Next->GetCurve();
            Step.From = Current->Key;
            Step.To = Next->Key;
            PlacedElement->Interpolate(Step);
            PlacedElement->MarkChanged();
        }
    }

    if (Index == Previous || !RunActions) return;
    // A tick longer than one frame may pass several key frames, and each gets its turn. SetTime
    // hands in an Elapsed of 0, so a jump runs only the key frame it lands on.
    if (Elapsed > FrameDuration)
    {
        // A fixed-key or empty start has a negative index: the first key frame is 0.
        for (s32 K = Previous + 1 < 0 ? 0 : Previous + 1; K <= Index; ++K)
        {
            RunKeyframeActions(K, FrameDuration);
            // An action has moved the timeline, so the rest of this range no longer applies.
            if (GetKeyIndex() != Index) break;
        }
    }
    else
    {
        RunKeyframeActions(Index, FrameDuration);
    }
}

void ElementBehaviour::RunKeyframeActions(s32 Index, u16 FrameDuration)
{
    // An action may rebuild the timeline: read the list afresh for every action.
    if (!Keyframes || u32(Index) >= Keyframes->Num()) return;
    Keyframe* Frame = (*Keyframes)[u32(Index)];
    if (!Frame->Actions) return;
    // Actions get the start of their own key frame, not the time the tick reached; StopAction
    // needs it to halt exactly there.
    const u32 Time = u32(Frame->GetFrame() * s32(FrameDuration));
    for (u32 A = 0; A < Frame->Actions->Num(); ++A)
        (*Frame->Actions)[A]->ExecuteAtKeyFrame(this, Time);
}

void ElementBehaviour::SetTime(u32 Time, u16 FrameDuration, bool RunActions)
{
    if (!IsVisible()) return;
    UpdateKeys(Time, 0, FrameDuration, RunActions);
    PlacedElement->SetTime(s32(Time));
}

void ElementBehaviour::Tick(u32 Time, u32 Elapsed, u16 FrameDuration, bool RunActions)
{
    if (!IsVisible()) return;
    UpdateKeys(Time, Elapsed, FrameDuration, RunActions);
    PlacedElement->Tick(s32(Time), s32(Elapsed));
}

void ElementBehaviour::Draw()
{
    // A fixed key has index -2, not -1, so it is drawn although no key frame is current.
    if (!IsVisible() || GetKeyIndex() == kNoKey) return;
    if (g_UiDrawState) g_UiDrawState->SetMaskMode(GetMaskMode());
    PlacedElement->Draw();
}

void ElementBehaviour::SetKeyPositions(u32 Packed)
{
    if (!Keyframes) return;
    const UiPoint Position = UiPoint::Unpack(Packed);
    for (Keyframe* Frame : *Keyframes)
        if (Frame && Frame->Key) Frame->Key->SetPosition(Position);
}

Keyframe::~Keyframe()
{
    DestroyAll(Actions);
    delete Key;
}

void Keyframe::ReserveActions(s32 Count)
{
    ReserveIn(Actions, Count);
}

bool Keyframe::AddAction(Action* NewAction)
{
    UiHeapVector<Action*>* List = GetOrCreate(Actions);
    return List && List->Add(NewAction);
}

void Keyframe::SetCurve(s32 Curve)
{
    // The 4-bit field reads back -8..7 but indexes 7 curves: keep it to 0..6.
    const s32 Clamped = Curve < 0 ? 0 : Curve >= kCurveCount ? kCurveCount - 1 : Curve;
    // Clears bits 12 to 15 and leaves the frame below them untouched: curve 3 is stored as 0x3000.
    FrameWord = (FrameWord & ~0xF000u) | (u32(Clamped) << 12);
}
} // namespace pyrel
