/*
 * Runs a single page: it passes ticks, drawing, keys and stack events to its listeners, and tracks
 * the child that has the focus and the one under the pointer. Listeners hear of an event before
 * the page acts on it, except on deactivation, where the pointer state is cleared first. Focused
 * outlives being covered: the child loses its focus state but stays remembered, so uncovering can
 * give the focus back. After key handling the page reads the focus back from its children's
 * selected state.
 */
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/behaviours/ui_event_handler.h"
#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
Page::~Page()
{
    Cursors.Release();
    // Gives back the reference AddListener took for each listener.
    for (PageListener* Listener : Listeners)
        UiRelease(Listener);
    Listeners.Release();
}

void Page::Tick(s32 Elapsed)
{
    Area::Tick(Elapsed);
    // Only the last cursor is ticked; the ones before it stand still until it is gone.
    if (!Cursors.IsEmpty()) Cursors[Cursors.Num() - 1]->Tick(Elapsed);
    DispatchNewestFirst(Listeners, [&](PageListener& L) { return L.OnPageTick(this, Elapsed); });
}

void Page::Draw()
{
    DispatchNewestFirst(Listeners, [&](PageListener& L) { return L.OnPageDrawBegin(this); });
    Area::Draw();
    DispatchNewestFirst(Listeners, [&](PageListener& L) { return L.OnPageDrawEnd(this); });
}

void Page::SetFocus(InteractiveBehaviour* Behaviour)
{
    // The old child loses the focus before the new one gains it. Null just clears the focus, and
    // passing the focused child again makes it lose and regain it.
    if (Focused) Focused->KillFocus();
    if (Behaviour) Behaviour->SetFocus();
    Focused = Behaviour;
}

u32 Page::DispatchKeyDown(const UiKeyEvent* Key)
{
    // The listeners' answer is not used here, so the focused child gets the key as well.
    DispatchNewestFirst(Listeners, [&](PageListener& L) { return L.OnPageKeyDown(this, Key); });
    if (!Focused) return 0;
    u32 Result = 0;
    // A disabled interactive child gets no key down and the result stays 0, but the focus is still
    // synced.
    if (!IsInteractive(Focused) || Focused->IsEnabled())
        Result = Focused->PlacedElement->OnKeyDown(Focused, Key);
    SyncFocus();
    return Result;
}

u32 Page::DispatchKeyUp(const UiKeyEvent* Key)
{
    DispatchNewestFirst(Listeners, [&](PageListener& L) { return L.OnPageKeyUp(this, Key); });
    if (!Focused) return 0;
    // There is no enabled test here, so a child disabled between press and release still gets its
    // key up.
    const u32 Result = Focused->PlacedElement->OnKeyUp(Focused, Key);
    SyncFocus();
    return Result;
}

bool Page::AddListener(PageListener* Listener)
{
    // The reference is taken only once the listener is in the list, so a failed add leaves its
    // count unchanged.
    if (!Listeners.Add(Listener)) return false;
    UiAddRef(Listener);
    return true;
}

void Page::GetTopListener(PageListener*& Out) const
{
    Out = nullptr;
    if (Listeners.IsEmpty()) return;
    Out = Listeners[Listeners.Num() - 1];
    // The caller receives a reference of its own and must release it.
    UiAddRef(Out);
}

// The same handler goes to each direct interactive child; areas nested deeper are not searched.
void Page::AttachListener(EventHandler* Handler)
{
    for (ElementBehaviour* Child : Children)
        if (InteractiveBehaviour* Interactive = AsInteractive(Child)) Interactive->AddHandler(Handler);
}

void Page::DetachListeners()
{
    // Clears all handlers of the interactive children, including those not added through
    // AttachListener.
    for (ElementBehaviour* Child : Children)
        if (InteractiveBehaviour* Interactive = AsInteractive(Child)) Interactive->ClearHandlers();
}

void Page::OnActivated()
{
    DispatchNewestFirst(Listeners, [&](PageListener& L) { return L.OnPageActivated(this); });
}

void Page::OnDeactivated()
{
    if (PointerOver)
    {
        // The child must hear that the pointer left before PointerOver is cleared, as nothing else
        // here remembers it.
        PointerOver->PlacedElement->OnMouseLeave(PointerOver);
        PointerOver = nullptr;
    }
    PointerFlag = 0;
    DispatchNewestFirst(Listeners, [&](PageListener& L) { return L.OnPageDeactivated(this); });
}

void Page::OnCovered(Page* Above)
{
    DispatchNewestFirst(Listeners, [&](PageListener& L) { return L.OnPageCovered(this, Above); });
    // A page above with nothing visible to focus, such as a plain overlay, leaves pointer and
    // focus with this page.
    if (!Above->HasVisibleFocusable()) return;
    if (PointerOver)
    {
        PointerOver->PlacedElement->OnMouseLeave(PointerOver);
        PointerOver = nullptr;
    }
    if (Focused) Focused->KillFocus();
}

void Page::OnUncovered(Page* Removed)
{
    DispatchNewestFirst(Listeners, [&](PageListener& L) { return L.OnPageUncovered(this, Removed); });
    // Runs even when OnCovered left the focus in place, so a child may get SetFocus without a
    // KillFocus before it.
    if (Focused) Focused->SetFocus();
}

bool Page::NotifyPointerReleased()
{
    return DispatchNewestFirst(Listeners, [&](PageListener& L) { return L.OnPagePointerReleased(this); });
}

bool Page::HasVisibleFocusable() const
{
    // A disabled child counts too: only being interactive and visible matters.
    for (ElementBehaviour* Child : Children)
        if (IsInteractive(Child) && Child->IsVisible()) return true;
    return false;
}

void Page::SyncFocus()
{
    // The first selected child wins. When none is selected, Focused keeps its old value.
    for (ElementBehaviour* Child : Children)
    {
        InteractiveBehaviour* Interactive = AsInteractive(Child);
        if (Interactive && Interactive->IsSelected())
        {
            Focused = Interactive;
            return;
        }
    }
}

// Picks the first enabled child with the default flag, else the first enabled one. With A flagged
// but disabled, B enabled and C enabled and flagged, C is chosen; without C's flag it is B. When
// no child is enabled, Focused ends null and no child's selection is touched.
void Page::SelectDefaultFocus()
{
    Focused = nullptr;
    InteractiveBehaviour* Chosen = nullptr;
    InteractiveBehaviour* FirstEnabled = nullptr;
    for (ElementBehaviour* Child : Children)
    {
        InteractiveBehaviour* Interactive = AsInteractive(Child);
        if (!Interactive || !Interactive->IsEnabled()) continue;
        if (!FirstEnabled) FirstEnabled = Interactive;
        if (Interactive->Flags & InteractiveBehaviour::FLAG_DefaultFocus)
        {
            Chosen = Interactive;
            break;
        }
    }
    if (!Chosen) Chosen = FirstEnabled;
    if (!Chosen) return;
    Focused = Chosen;
    // Other selected children are cleared first; SyncFocus takes the first selected child and
    // could otherwise move the focus back to one of them.
    for (ElementBehaviour* Child : Children)
    {
        InteractiveBehaviour* Interactive = AsInteractive(Child);
        if (Interactive && Interactive != Chosen && Interactive->IsSelected()) Interactive->KillFocus();
    }
    Chosen->SetFocus();
}

// The default answers are all false, meaning not consumed, so a listener overrides only the events
// it needs.
bool PageListener::OnPageActivated(Page*)
{
    return false;
}
bool PageListener::OnPageDeactivated(Page*)
{
    return false;
}
bool PageListener::OnPageCovered(Page*, Page*)
{
    return false;
}
bool PageListener::OnPageUncovered(Page*, Page*)
{
    return false;
}
bool PageListener::OnPageTick(Page*, s32)
{
    return false;
}
bool PageListener::OnPageDrawBegin(Page*)
{
    return false;
}
bool PageListener::OnPageDrawEnd(Page*)
{
    return false;
}
bool PageListener::OnPageKeyDown(Page*, const UiKeyEvent*)
{
    return false;
}
bool PageListener::OnPageKeyUp(Page*, const UiKeyEvent*)
{
    return false;
}
bool PageListener::OnPageSpare10(Page*)
{
    return false;
}
bool PageListener::OnPageSpare11(Page*)
{
    return false;
}
bool PageListener::OnPageSpare12(Page*)
{
    return false;
}
bool PageListener::OnPageSpare13(Page*)
{
    return false;
}
bool PageListener::OnPageSpare14(Page*)
{
    return false;
}
bool PageListener::OnPagePointerReleased(Page*)
{
    return false;
}
} // namespace pyrel
