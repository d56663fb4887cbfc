/*
 * Holds the interaction state of buttons, check boxes, radio buttons and the other focusable
 * elements. Input calls change bits in Flags or the tick, tell the placed element through
 * NotifyElement, and then offer the event to the attached handlers. The visual state is computed
 * from those bits on request and is not stored. Focus moves along the Neighbours pointers, which
 * ResolveNeighbourLinks must first fill from ids. Radio buttons use the same links to find their
 * group, so navigation and grouping depend on one set of data.
 */
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/behaviours/ui_event_handler.h"
#include "ui/pyrel/scene/ui_scene_manager.h"

namespace pyrel
{
namespace
{
constexpr s32 kVisualStateCount = 5;
// A ticked check box's states follow the five unticked ones.
constexpr s32 kTickedStateOffset = 5;

// The unticked visual state (enumeration 5), first match wins.
s32 PlainVisualState(u8 Flags)
{
    // Disabled hides every other bit, and pressed outranks over, which outranks selected: enabled,
    // over and selected together give 4, not 3.
    if (!(Flags & InteractiveBehaviour::FLAG_Enabled)) return 2;
    if (Flags & InteractiveBehaviour::FLAG_Pressed) return 1;
    if (Flags & InteractiveBehaviour::FLAG_Over) return 4;
    if (Flags & InteractiveBehaviour::FLAG_Selected) return 3;
    return 0;
}

// Unticks the radio buttons reachable from Start through radio-button
// neighbours, depth first; Visited holds the ones seen.
void UntickGroup(RadioButtonBehaviour* Start, UiVector<InteractiveBehaviour*>& Visited)
{
    for (InteractiveBehaviour* Neighbour : Start->Neighbours)
    {
        // The radio-button test guards the cast below, and the Visited test ends the walk on links
        // that lead back, as between two buttons that name each other.
        if (!Neighbour || !IsRadioButton(Neighbour) || Visited.Find(Neighbour) >= 0) continue;
        RadioButtonBehaviour* Radio = static_cast<RadioButtonBehaviour*>(Neighbour);
        Radio->CheckBoxBehaviour::SetTicked(false);
        // Radio is already unticked at this point. Without a record of it the recursion could
        // circle through the group forever, so this level stops.
        if (!Visited.Add(Radio)) return;
        UntickGroup(Radio, Visited);
    }
}
} // namespace

// Plain states run from 0 to 4 and ticked ones from 5 to 9; a new plain state without a larger
// offset would overlap the first ticked one.
static_assert(kVisualStateCount == kTickedStateOffset);

// The kind of the placed element decides, not the type of the behaviour. The casts to
// InteractiveBehaviour rest on this answer, so a kind may be listed here only if its behaviour
// derives from that class. A behaviour without a placed element counts as not interactive.
bool IsInteractive(const ElementBehaviour* Behaviour)
{
    if (!Behaviour || !Behaviour->PlacedElement) return false;
    switch (Behaviour->PlacedElement->GetKind())
    {
    case ELEMENT_ButtonInstance:
    case ELEMENT_CheckBoxInstance:
    case ELEMENT_RadioButtonInstance:
    case ELEMENT_EditBox:
    case ELEMENT_List:
    case ELEMENT_Slider:
        return true;
    default:
        return false;
    }
}

InteractiveBehaviour* AsInteractive(ElementBehaviour* Behaviour)
{
    return IsInteractive(Behaviour) ? static_cast<InteractiveBehaviour*>(Behaviour) : nullptr;
}

bool IsRadioButton(const ElementBehaviour* Behaviour)
{
    return Behaviour && Behaviour->PlacedElement &&
           Behaviour->PlacedElement->GetKind() == ELEMENT_RadioButtonInstance;
}

InteractiveBehaviour::~InteractiveBehaviour()
{
    // Must precede the release of the list, because it walks the entries to give back the
    // reference held on each handler.
    ClearHandlers();
    Handlers.Release();
}

s32 InteractiveBehaviour::GetVisualState() const
{
    return PlainVisualState(Flags);
}

// The flag is set and the element told before the handlers run, so they already see the selected
// state. The result tells whether a handler consumed the event: false does not mean that the focus
// was refused.
bool InteractiveBehaviour::SetFocus()
{
    if (!IsEnabled()) return false;
    Flags |= FLAG_Selected;
    NotifyElement();
    return DispatchSetFocus();
}

// Has no enabled test, unlike SetFocus, so a disabled behaviour can still give up the focus.
bool InteractiveBehaviour::KillFocus()
{
    Flags &= u8(~FLAG_Selected);
    NotifyElement();
    return DispatchKillFocus();
}

bool InteractiveBehaviour::Activate()
{
    return IsEnabled() && DispatchActivate();
}

bool InteractiveBehaviour::Escape()
{
    return IsEnabled() && DispatchEscape();
}

bool InteractiveBehaviour::AddHandler(EventHandler* Handler)
{
    // The reference is taken after the add succeeds, so a failed add leaves the handler's count as
    // it was.
    if (!Handlers.Add(Handler)) return false;
    UiAddRef(Handler);
    return true;
}

void InteractiveBehaviour::ClearHandlers()
{
    for (EventHandler* Handler : Handlers)
        UiRelease(Handler);
    Handlers.Reset();
}

void InteractiveBehaviour::SetEnabled(bool Enabled)
{
    if (IsEnabled() == Enabled) return;
    // The top page is asked for its default focus while this behaviour still has its enabled bit.
    // With no active manager or no top page, the focus is not handed on.
    if (!Enabled && IsSelected())
    {
        SceneManager* Manager = GetActiveSceneManager();
        if (Page* Top = Manager ? Manager->Pages.FindTop(false, 0) : nullptr) Top->SelectDefaultFocus();
    }
    if (Enabled)
        Flags |= FLAG_Enabled;
    else
        Flags &= u8(~(FLAG_Enabled | FLAG_Pressed | FLAG_Over));
    NotifyElement();
}

void InteractiveBehaviour::SetPressed(bool Pressed)
{
    if (((Flags & FLAG_Pressed) != 0) == Pressed || !IsEnabled()) return;
    // The test above proved that the bit differs from the wanted value, so flipping it sets it
    // correctly.
    Flags ^= FLAG_Pressed;
    NotifyElement();
}

void InteractiveBehaviour::SetOver(bool Over)
{
    if (((Flags & FLAG_Over) != 0) == Over || !IsEnabled()) return;
    Flags ^= FLAG_Over;
    NotifyElement();
}

InteractiveBehaviour* InteractiveBehaviour::MoveFocus(s32 Direction)
{
    InteractiveBehaviour* Next = Neighbours[Direction];
    // A loop of disabled neighbours that misses this one would never end: a trailing pointer at half speed
    // meets the walk exactly when it goes round such a loop, and the focus then stays here.
    InteractiveBehaviour* Trailing = Next;
    // With disabled B and C linked to each other, the walk starts with both pointers on B. Next
    // goes to C, back to B while Trailing moves to C, then to C again, where they meet.
    u32 Steps = 0;
    while (Next && !Next->IsEnabled() && Next != this)
    {
        Next = Next->Neighbours[Direction];
        // Trailing follows links that Next has already passed, so it cannot be null here.
        if (++Steps % 2 == 0) Trailing = Trailing->Neighbours[Direction];
        if (Next == Trailing) return this;
    }
    if (!Next || Next == this) return this;
    // The old holder is deselected before the new one is selected, so handlers of the first event
    // run before the target gains the focus.
    KillFocus();
    Next->SetFocus();
    return Next;
}

void InteractiveBehaviour::NotifyElement()
{
    if (PlacedElement) PlacedElement->OnBehaviourChanged(this);
}

// This and the eleven wrappers below test no flags of the behaviour; Activate and Escape check for
// enabled before they dispatch.
bool InteractiveBehaviour::DispatchSetFocus()
{
    return DispatchNewestFirst(Handlers, [&](EventHandler& H) { return H.OnSetFocus(this); });
}

bool InteractiveBehaviour::DispatchKillFocus()
{
    return DispatchNewestFirst(Handlers, [&](EventHandler& H) { return H.OnKillFocus(this); });
}

bool InteractiveBehaviour::DispatchActivate()
{
    return DispatchNewestFirst(Handlers, [&](EventHandler& H) { return H.OnActivate(this); });
}

bool InteractiveBehaviour::DispatchEscape()
{
    return DispatchNewestFirst(Handlers, [&](EventHandler& H) { return H.OnEscape(this); });
}

bool InteractiveBehaviour::DispatchKeyDown(const UiKeyEvent* Key)
{
    return DispatchNewestFirst(Handlers, [&](EventHandler& H) { return H.OnKeyDown(this, Key); });
}

bool InteractiveBehaviour::DispatchKeyUp(const UiKeyEvent* Key)
{
    return DispatchNewestFirst(Handlers, [&](EventHandler& H) { return H.OnKeyUp(this, Key); });
}

bool InteractiveBehaviour::DispatchMouseDown(const UiPointerEvent* Event)
{
    return DispatchNewestFirst(Handlers, [&](EventHandler& H) { return H.OnMouseDown(this, Event); });
}

bool InteractiveBehaviour::DispatchMouseUp(const UiPointerEvent* Event)
{
    return DispatchNewestFirst(Handlers, [&](EventHandler& H) { return H.OnMouseUp(this, Event); });
}

bool InteractiveBehaviour::DispatchMouseDblClick(u32 Value)
{
    return DispatchNewestFirst(Handlers, [&](EventHandler& H) { return H.OnMouseDblClick(this, Value); });
}

bool InteractiveBehaviour::DispatchMouseMove(const UiPointerEvent* Event)
{
    return DispatchNewestFirst(Handlers, [&](EventHandler& H) { return H.OnMouseMove(this, Event); });
}

bool InteractiveBehaviour::DispatchMouseEnter()
{
    return DispatchNewestFirst(Handlers, [&](EventHandler& H) { return H.OnMouseEnter(this); });
}

bool InteractiveBehaviour::DispatchMouseLeave()
{
    return DispatchNewestFirst(Handlers, [&](EventHandler& H) { return H.OnMouseLeave(this); });
}

s32 CheckBoxBehaviour::GetVisualState() const
{
    const s32 State = PlainVisualState(Flags);
    // A ticked box that is enabled and pressed gives 1 + 5 = 6.
    return Ticked ? State + kTickedStateOffset : State;
}

bool CheckBoxBehaviour::Activate()
{
    if (!IsEnabled()) return false;
    // The tick flips before the dispatch, so OnActivate handlers read the new value.
    SetTicked(!Ticked);
    return DispatchActivate();
}

void CheckBoxBehaviour::SetTicked(bool NewTicked)
{
    if ((Ticked != 0) == NewTicked) return;
    Ticked = NewTicked;
    NotifyElement();
}

bool RadioButtonBehaviour::Activate()
{
    // A ticked radio button ignores activation: it is not unticked and its handlers do not run. It
    // loses its tick when another one in the group takes it.
    if (!IsEnabled() || Ticked) return false;
    SetTicked(true);
    return DispatchActivate();
}

void RadioButtonBehaviour::SetTicked(bool NewTicked)
{
    if (NewTicked)
    {
        UiVector<InteractiveBehaviour*> Visited;
        // Starting with this button in Visited keeps a link that leads back from unticking it or
        // walking its neighbours twice. The others are unticked before this one is ticked below.
        if (Visited.Add(this)) UntickGroup(this, Visited);
    }
    CheckBoxBehaviour::SetTicked(NewTicked);
}

// Neighbours are looked up among the children of Owner alone. Run it after the children have their
// placed elements, since IsInteractive rejects those without one.
void ResolveNeighbourLinks(Area& Owner)
{
    for (ElementBehaviour* Child : Owner.Children)
    {
        if (!IsInteractive(Child)) continue;
        InteractiveBehaviour* Interactive = static_cast<InteractiveBehaviour*>(Child);
        for (s32 Direction = 0; Direction < FOCUS_Count; ++Direction)
        {
            const u32 NeighbourId = Interactive->NeighbourIds[Direction];
            // Id 0 means no link, and the pointer then keeps its present value.
            if (NeighbourId == 0) continue;
            ElementBehaviour* Found = Owner.FindChildById(NeighbourId);
            // A neighbour that is not interactive has no interaction state: treat it as none.
            Interactive->Neighbours[Direction] =
                IsInteractive(Found) ? static_cast<InteractiveBehaviour*>(Found) : nullptr;
        }
    }
}
} // namespace pyrel
