// Event handlers receive the twelve events of one interactive element; page
// listeners receive the notifications of one page. Both are shared:
// RefCount follows the runtime's counting rules (UiAddRef, UiRelease), and a
// disabled entry is skipped by every dispatch. A dispatch walks its list from
// the newest entry to the oldest and stops at the first that answers true.
// Action event handlers are the handlers a scene file carries: they run
// timeline actions on their events and never consume one.
#pragma once

#include "ui/pyrel/elements/ui_element.h"

namespace pyrel
{
class Action;
class Page;

// Events (enumeration 18), in the order of the handler operations.
enum EUiEvent : s32
{
    EVENT_SetFocus = 0,
    EVENT_KillFocus,
    EVENT_Activate,
    EVENT_Escape,
    EVENT_KeyDown,
    EVENT_KeyUp,
    EVENT_MouseDown,
    EVENT_MouseUp,
    EVENT_MouseDblClick,
    EVENT_MouseMove,
    EVENT_MouseEnter,
    EVENT_MouseLeave,
    EVENT_Count,
};

// Walks List from the newest entry to the oldest, skipping disabled entries,
// and answers true at the first entry for which Call answers true. An entry
// may change the list while it is called: entries past the end are skipped.
template <class T, class F> bool DispatchNewestFirst(const UiVector<T*>& List, F&& Call)
{
    for (u32 Index = List.Num(); Index-- > 0;)
    {
        if (Index >= List.Num()) continue;
        T* Entry = List[Index];
        if (!Entry->Enabled) continue;
        if (Call(*Entry)) return true;
    }
    return false;
}

// Every event operation gets the interactive behaviour that places the
// element and answers true when it consumed the event.
class EventHandler : public UiObject
{
public:
    explicit EventHandler(bool InEnabled) : Enabled(InEnabled) {}
    // 0 client defined (attached by the game at run time), 1 action handler.
    virtual s32 GetHandlerKind() const { return HANDLER_ClientDefined; }
    void Accept(UiVisitor& Visitor) override { (void)Visitor; }
    virtual bool OnSetFocus(InteractiveBehaviour* Behaviour);
    virtual bool OnKillFocus(InteractiveBehaviour* Behaviour);
    virtual bool OnActivate(InteractiveBehaviour* Behaviour);
    virtual bool OnEscape(InteractiveBehaviour* Behaviour);
    virtual bool OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key);
    virtual bool OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key);
    virtual bool OnMouseDown(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event);
    virtual bool OnMouseUp(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event);
    virtual bool OnMouseDblClick(InteractiveBehaviour* Behaviour, u32 Value);
    virtual bool OnMouseMove(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event);
    virtual bool OnMouseEnter(InteractiveBehaviour* Behaviour);
    virtual bool OnMouseLeave(InteractiveBehaviour* Behaviour);

    u32 RefCount = 0;
    u8 Enabled;
};

// Runs, for each event, the list of timeline actions the scene gave it; it
// owns the actions. Every event answers false, so older handlers still see it.
class ActionEventHandler : public EventHandler
{
public:
    explicit ActionEventHandler(bool InEnabled = true) : EventHandler(InEnabled) {}
    ~ActionEventHandler() override;
    s32 GetHandlerKind() const override { return HANDLER_ActionEventHandler; }
    void Accept(UiVisitor& Visitor) override { Visitor.VisitActionEventHandler(this); }
    bool OnSetFocus(InteractiveBehaviour* Behaviour) override;
    bool OnKillFocus(InteractiveBehaviour* Behaviour) override;
    bool OnActivate(InteractiveBehaviour* Behaviour) override;
    bool OnEscape(InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key) override;
    bool OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key) override;
    bool OnMouseDown(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event) override;
    bool OnMouseUp(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event) override;
    bool OnMouseDblClick(InteractiveBehaviour* Behaviour, u32 Value) override;
    bool OnMouseMove(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event) override;
    bool OnMouseEnter(InteractiveBehaviour* Behaviour) override;
    bool OnMouseLeave(InteractiveBehaviour* Behaviour) override;

    // Appends the action (owned from then on) to the event's list; false when
    // the list cannot grow, the action then stays the caller's.
    bool AddAction(Action* NewAction, s32 Event);
    u32 GetActionCount(s32 Event) const;
    // Index below the count.
    Action* GetAction(u32 Index, s32 Event) const { return (*Lists[Event])[Index]; }
    void ReserveActions(s32 Count, s32 Event);
    // Executes the event's actions in order.
    void RunActions(s32 Event);

    // Created on first use.
    UiHeapVector<Action*>* Lists[EVENT_Count] = {};

private:
    UiHeapVector<Action*>* GetOrCreateList(s32 Event);
};

// A page's listener; the game's page handlers derive from it and append
// their own operations. Every notification answers true when it consumed it.
class PageListener : public UiAllocated
{
public:
    virtual ~PageListener() = default;
    virtual bool OnPageActivated(Page* Notifier);
    virtual bool OnPageDeactivated(Page* Notifier);
    virtual bool OnPageCovered(Page* Notifier, Page* Above);
    virtual bool OnPageUncovered(Page* Notifier, Page* Removed);
    virtual bool OnPageTick(Page* Notifier, s32 Elapsed);
    virtual bool OnPageDrawBegin(Page* Notifier);
    virtual bool OnPageDrawEnd(Page* Notifier);
    virtual bool OnPageKeyDown(Page* Notifier, const UiKeyEvent* Key);
    virtual bool OnPageKeyUp(Page* Notifier, const UiKeyEvent* Key);
    // Five notifications the runtime never sends, kept so that derived
    // listeners keep their operation numbers.
    virtual bool OnPageSpare10(Page* Notifier);
    virtual bool OnPageSpare11(Page* Notifier);
    virtual bool OnPageSpare12(Page* Notifier);
    virtual bool OnPageSpare13(Page* Notifier);
    virtual bool OnPageSpare14(Page* Notifier);
    virtual bool OnPagePointerReleased(Page* Notifier);

    u32 RefCount = 0;
    u8 Enabled = 1;
};
} // namespace pyrel
