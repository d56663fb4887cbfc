/*
 * Draws a linked area inside another scene and gives its children text and bitmaps that belong to
 * this one use of it. AreaInstance pushes the key's transform, mask and colour, then sets the tops
 * of the text and bitmap stacks for each child in turn. AutonomousAreaInstance keeps a time of its
 * own and puts the area at that time before it is measured or drawn. ButtonInstance passes input
 * to its behaviour first, then turns it into focus moves and activation, and stores the time of
 * the resulting visual state as its own.
 */
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/base/ui_matrix_stack.h"
#include "ui/pyrel/text/ui_registries.h"
#include "ui/pyrel/text/ui_string_table.h"
#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
namespace
{
// The entry of the vector for the child id, or null.
template <class T> T* FindEntry(UiHeapVector<T>* List, u32 ChildId)
{
    if (!List) return nullptr;
    for (T& Entry : *List)
        if (Entry.ChildId == ChildId) return &Entry;
    return nullptr;
}

// Replaces the value of the child's entry or appends one, creating the
// vector on first use.
template <class T, class V> void SetEntry(UiHeapVector<T>*& List, u32 ChildId, V Value)
{
    if (!List) List = new UiHeapVector<T>;
    if (!List) return;
    // Overwriting an existing entry keeps one entry for each child id, so FindEntry can stop at
    // its first match.
    if (T* Entry = FindEntry(List, ChildId))
        *Entry = T{ChildId, Value};
    else
        List->Add(T{ChildId, Value});
}
} // namespace

AreaInstance::~AreaInstance()
{
    // SetEntry creates these vectors on first use. The strings, bitmaps and areas named by their
    // entries are not deleted here.
    delete TextOverrides;
    delete BitmapOverrides;
    delete SymbolOverrides;
}

void AreaInstance::MarkChanged()
{
    if (!Link.TargetArea) return;
    for (ElementBehaviour* Child : Link.TargetArea->Children)
        Child->MarkChanged();
}

void AreaInstance::Draw()
{
    Area* Target = Link.TargetArea;
    if (!Target || !g_UiMatrixStack || !g_UiDrawState) return;
    const ScaleKey& Key = *static_cast<const ScaleKey*>(CurrentKey);
    if (!PushKeyTransform(Key)) return;
    DrawState& State = *g_UiDrawState;
    // Each successful push is popped in reverse order. A failed push skips only what is nested
    // inside it, so the stacks are level again on return.
    if (State.PushMask())
    {
        if (State.PushColor(Key.Color))
        {
            for (u32 I = 0; I < Target->Children.Num(); ++I)
            {
                ElementBehaviour* Child = Target->Children[I];
                // The overrides depend on the child's id, so they are set up anew for each child.
                // A child whose push fails is not drawn.
                if (!PushOverrides(*Child)) continue;
                Child->Draw();
                PopOverrides();
            }
            State.PopColor();
        }
        State.PopMask();
    }
    g_UiMatrixStack->Pop();
}

void AreaInstance::GetLocalBounds(UiRect& Out)
{
    // Without a target, Out keeps whatever the caller put in it.
    if (Link.TargetArea) Link.TargetArea->GetBounds(Out);
}

void AreaInstance::SetPlaying(bool Playing)
{
    if (Link.TargetArea && Link.Mode) Link.Mode->SetPlaying(Link.TargetArea, Playing);
}

void AreaInstance::SetTime(s32 Time)
{
    if (Link.TargetArea && Link.Mode) Link.Mode->SetTime(Link.TargetArea, Time);
}

void AreaInstance::Tick(s32 Time, s32 Elapsed)
{
    if (Link.TargetArea && Link.Mode) Link.Mode->Tick(Link.TargetArea, Time, Elapsed);
}

void AreaInstance::CopyFrom(const Element& Other)
{
    Element::CopyFrom(Other);
    // Copying onto itself stops here, before Text would be set from its own buffer. The override
    // vectors and ResolvedText are not copied.
    if (&Other == this) return;
    const AreaInstance& From = static_cast<const AreaInstance&>(Other);
    Text.Set(From.Text.CStr(), From.Text.Length());
    OwnBitmap = From.OwnBitmap;
}

void AreaInstance::SetLocalizedText(const u32& ChildId, const StringKey& Key)
{
    // A key that is not found is stored as a null entry. It replaces any earlier override, so the
    // child falls back to the instance's text.
    StringEntry* Entry = g_UiStringTableRegistry ? g_UiStringTableRegistry->Find(Key) : nullptr;
    SetEntry(TextOverrides, ChildId, Entry);
}

const char16_t* AreaInstance::FindTextOverride(u32 ChildId) const
{
    // An override whose key was not found holds no string: it counts as no override.
    const TextOverride* Found = FindEntry(TextOverrides, ChildId);
    return Found && Found->Entry ? Found->Entry->Text.CStr() : nullptr;
}

void AreaInstance::ResolveText(const StringKey& Key)
{
    ResolvedText = g_UiStringTableRegistry ? g_UiStringTableRegistry->Find(Key) : nullptr;
}

void AreaInstance::SetChildBitmap(const u32& ChildId, Bitmap* Image)
{
    SetEntry(BitmapOverrides, ChildId, Image);
}

Bitmap* AreaInstance::FindChildBitmap(u32 ChildId) const
{
    const BitmapOverride* Found = FindEntry(BitmapOverrides, ChildId);
    // A null bitmap stored for the child looks the same as no entry, and in both cases
    // PushOverrides falls back to OwnBitmap.
    return Found ? Found->Image : nullptr;
}

void AreaInstance::SetSymbolOverride(u32 Key, Area* Symbol)
{
    SetEntry(SymbolOverrides, Key, Symbol);
}

Area* AreaInstance::FindSymbolOverride(u32 Key) const
{
    const SymbolOverride* Found = FindEntry(SymbolOverrides, Key);
    return Found ? Found->Symbol : nullptr;
}

bool AreaInstance::PushOverrides(const ElementBehaviour& Child)
{
    DrawState& State = *g_UiDrawState;
    if (!State.PushText()) return false;
    // On failure the text level is taken off again, so PopOverrides must be called only after a
    // true result.
    if (!State.PushBitmap())
    {
        State.PopText();
        return false;
    }
    // The first match wins: the child's override, then the resolved string, then the instance's
    // own text if it is not empty. Otherwise null is written to the top.
    const char16_t* Shown = FindTextOverride(Child.Id);
    if (!Shown && ResolvedText) Shown = ResolvedText->Text.CStr();
    if (!Shown && Text.Length() != 0) Shown = Text.CStr();
    State.TopText() = Shown;
    Bitmap* Image = FindChildBitmap(Child.Id);
    State.TopBitmap() = Image ? Image : OwnBitmap;
    return true;
}

void AreaInstance::PopOverrides()
{
    g_UiDrawState->PopText();
    g_UiDrawState->PopBitmap();
}

void AutonomousAreaInstance::ApplyOwnTime()
{
    if (Link.TargetArea) Link.TargetArea->SetState(OwnTime, false);
}

void AutonomousAreaInstance::Draw()
{
    if (Link.TargetArea)
    {
        // The time is applied before the callback, so the callback finds the area in this
        // instance's state and can still change it before it is drawn.
        ApplyOwnTime();
        if (Callback) Callback(this, UserValue);
    }
    AreaInstance::Draw();
}

void AutonomousAreaInstance::GetBounds(UiRect& Out)
{
    // The area is measured at this instance's time, and it stays at that time afterwards.
    ApplyOwnTime();
    Element::GetBounds(Out);
}

void AutonomousAreaInstance::Tick(s32 Time, s32 Elapsed)
{
    if (Link.TargetArea && Link.Mode)
        Link.Mode->TickSaved(Link.TargetArea, OwnTime, OwnPlaying, Time, Elapsed);
}

bool ButtonInstance::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    // The behaviour's handler runs even without Navigation. With it, the arrow keys are reported
    // as handled whatever the handler returned.
    const bool Result = Behaviour->DispatchKeyDown(Key);
    if (!Navigation) return Result;
    switch (Key->Code)
    {
    case UIKEY_Left:
        Behaviour->MoveFocus(FOCUS_Left);
        return true;
    case UIKEY_Up:
        Behaviour->MoveFocus(FOCUS_Up);
        return true;
    case UIKEY_Right:
        Behaviour->MoveFocus(FOCUS_Right);
        return true;
    case UIKEY_Down:
        Behaviour->MoveFocus(FOCUS_Down);
        return true;
    default:
        return Result;
    }
}

bool ButtonInstance::OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    const bool Result = Behaviour->DispatchKeyUp(Key);
    if (!Navigation) return Result;
    switch (Key->Code)
    {
    case UIKEY_Activate:
    case UIKEY_Activate2:
        Behaviour->Activate();
        return true;
    case UIKEY_Escape:
    case UIKEY_Escape2:
    case UIKEY_Escape3:
        Behaviour->Escape();
        return true;
    default:
        // The release of a key that neither activates nor escapes still ends the pressed look.
        Behaviour->SetPressed(false);
        return Result;
    }
}

bool ButtonInstance::OnMouseDown(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event)
{
    const bool Result = Behaviour->DispatchMouseDown(Event);
    if (Navigation) Behaviour->SetPressed(true);
    return Result;
}

bool ButtonInstance::OnMouseUp(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event)
{
    const bool Result = Behaviour->DispatchMouseUp(Event);
    if (Navigation)
    {
        // The pressed state ends before Activate, so whatever Activate sets off meets a released
        // button.
        Behaviour->SetPressed(false);
        Behaviour->Activate();
    }
    return Result;
}

bool ButtonInstance::OnMouseEnter(InteractiveBehaviour* Behaviour)
{
    const bool Result = Behaviour->DispatchMouseEnter();
    if (Navigation) Behaviour->SetOver(true);
    return Result;
}

bool ButtonInstance::OnMouseLeave(InteractiveBehaviour* Behaviour)
{
    const bool Result = Behaviour->DispatchMouseLeave();
    if (Navigation)
    {
        Behaviour->SetOver(false);
        // Leaving also ends a press, so the button does not stay pressed once the pointer is gone.
        Behaviour->SetPressed(false);
    }
    return Result;
}

void ButtonInstance::OnBehaviourChanged(ElementBehaviour* Behaviour)
{
    Area* Target = Link.TargetArea;
    if (!IsButtonSymbol(Target)) return;
    Button::GotoState(*Target, static_cast<InteractiveBehaviour*>(Behaviour)->GetVisualState(), true,
                      Link.HasOwnClock());
    // GotoState moved the area itself. Without saving the result here, the next Draw would put the
    // area back to the old OwnTime.
    OwnTime = Target->Time;
    OwnPlaying = Target->IsPlaying();
}
} // namespace pyrel
