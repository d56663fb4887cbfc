/*
 * Supplies the default event answers of a handler and the variant that runs timeline actions on
 * events. The base operations do nothing and answer false, so a derived handler overrides just the
 * events it needs and a dispatch moves on to the next entry. The action variant keeps one list per
 * event in Lists, where a null slot means no actions. Adding or reserving creates the list, an
 * arriving event runs it through RunActions, and the destructor frees the actions together with
 * their lists.
 */
#include "ui/pyrel/behaviours/ui_event_handler.h"

#include "ui/pyrel/behaviours/ui_actions.h"

namespace pyrel
{
bool EventHandler::OnSetFocus(InteractiveBehaviour*)
{
    return false;
}
bool EventHandler::OnKillFocus(InteractiveBehaviour*)
{
    return false;
}
bool EventHandler::OnActivate(InteractiveBehaviour*)
{
    return false;
}
bool EventHandler::OnEscape(InteractiveBehaviour*)
{
    return false;
}
bool EventHandler::OnKeyDown(InteractiveBehaviour*, const UiKeyEvent*)
{
    return false;
}
bool EventHandler::OnKeyUp(InteractiveBehaviour*, const UiKeyEvent*)
{
    return false;
}
bool EventHandler::OnMouseDown(InteractiveBehaviour*, const UiPointerEvent*)
{
    return false;
}
bool EventHandler::OnMouseUp(InteractiveBehaviour*, const UiPointerEvent*)
{
    return false;
}
bool EventHandler::OnMouseDblClick(InteractiveBehaviour*, u32)
{
    return false;
}
bool EventHandler::OnMouseMove(InteractiveBehaviour*, const UiPointerEvent*)
{
    return false;
}
bool EventHandler::OnMouseEnter(InteractiveBehaviour*)
{
    return false;
}
bool EventHandler::OnMouseLeave(InteractiveBehaviour*)
{
    return false;
}

ActionEventHandler::~ActionEventHandler()
{
    for (UiHeapVector<Action*>*& List : Lists)
    {
        // Slots are filled on demand, so an event that was given no actions is still null here.
        if (!List) continue;
        for (Action* Entry : *List)
            delete Entry;
        delete List;
        List = nullptr;
    }
}

// Each event runs its own list and leaves the event to older handlers.
bool ActionEventHandler::OnSetFocus(InteractiveBehaviour*)
{
    RunActions(EVENT_SetFocus);
    return false;
}
bool ActionEventHandler::OnKillFocus(InteractiveBehaviour*)
{
    RunActions(EVENT_KillFocus);
    return false;
}
bool ActionEventHandler::OnActivate(InteractiveBehaviour*)
{
    RunActions(EVENT_Activate);
    return false;
}
bool ActionEventHandler::OnEscape(InteractiveBehaviour*)
{
    RunActions(EVENT_Escape);
    return false;
}
bool ActionEventHandler::OnKeyDown(InteractiveBehaviour*, const UiKeyEvent*)
{
    RunActions(EVENT_KeyDown);
    return false;
}
bool ActionEventHandler::OnKeyUp(InteractiveBehaviour*, const UiKeyEvent*)
{
    RunActions(EVENT_KeyUp);
    return false;
}
bool ActionEventHandler::OnMouseDown(InteractiveBehaviour*, const UiPointerEvent*)
{
    RunActions(EVENT_MouseDown);
    return false;
}
bool ActionEventHandler::OnMouseUp(InteractiveBehaviour*, const UiPointerEvent*)
{
    RunActions(EVENT_MouseUp);
    return false;
}
bool ActionEventHandler::OnMouseDblClick(InteractiveBehaviour*, u32)
{
    RunActions(EVENT_MouseDblClick);
    return false;
}
bool ActionEventHandler::OnMouseMove(InteractiveBehaviour*, const UiPointerEvent*)
{
    RunActions(EVENT_MouseMove);
    return false;
}
bool ActionEventHandler::OnMouseEnter(InteractiveBehaviour*)
{
    RunActions(EVENT_MouseEnter);
    return false;
}
bool ActionEventHandler::OnMouseLeave(InteractiveBehaviour*)
{
    RunActions(EVENT_MouseLeave);
    return false;
}

// Event indexes Lists without a check, so callers must keep it between 0 and EVENT_Count - 1.
UiHeapVector<Action*>* ActionEventHandler::GetOrCreateList(s32 Event)
{
    if (!Lists[Event]) Lists[Event] = new UiHeapVector<Action*>;
    return Lists[Event];
}

bool ActionEventHandler::AddAction(Action* NewAction, s32 Event)
{
    UiHeapVector<Action*>* List = GetOrCreateList(Event);
    return List && List->Add(NewAction);
}

u32 ActionEventHandler::GetActionCount(s32 Event) const
{
    // A slot without a list counts as 0, so a loop up to this count never reaches GetAction, which
    // reads the list without a null test.
    return Lists[Event] ? Lists[Event]->Num() : 0;
}

void ActionEventHandler::ReserveActions(s32 Count, s32 Event)
{
    // Returning first keeps the slot null for an empty request, and keeps a negative count out of
    // the cast below: -1 would become 4294967295.
    if (Count < 1) return;
    if (UiHeapVector<Action*>* List = GetOrCreateList(Event)) List->Reserve(u32(Count));
}

void ActionEventHandler::RunActions(s32 Event)
{
    const UiHeapVector<Action*>* List = Lists[Event];
    if (!List) return;
    // Num() is read again on each round, so an action appended to this list by a running action is
    // executed in the same pass.
    for (u32 I = 0; I < List->Num(); ++I)
        (*List)[I]->Execute();
}
} // namespace pyrel
