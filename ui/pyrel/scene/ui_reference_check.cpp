/*
 * Walks a newly read scene from its symbols down through children, elements, keyframes, handlers
 * and actions, and settles the references it meets. Links go through ResolveLink, which swaps the
 * stored reference for a target; bitmap and font pointers go through IsHeld and are set to null
 * when no scene has them. Both paths add to Failures, which is never reset, so one visitor's count
 * covers everything it has visited.
 */
#include "ui/pyrel/scene/ui_reference_check.h"

#include "ui/pyrel/behaviours/ui_actions.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/behaviours/ui_event_handler.h"

namespace pyrel
{
namespace
{
const SceneList& ListOrEmpty(const SceneList* Scenes)
{
    // The static list lets a null scene list stand for an empty one, and the returned reference
    // stays valid after the call.
    static const SceneList Empty;
    return Scenes ? *Scenes : Empty;
}
} // namespace

void ReferenceCheckVisitor::ResolveLink(AreaLink& Link)
{
    // A link without a stored reference keeps its target and is not counted, so visiting the same
    // link twice does no harm.
    if (!Link.Reference) return;
    Scene* FoundScene = nullptr;
    Area* FoundArea = nullptr;
    if (!AreaLink::Resolve(*Link.Reference, FoundScene, FoundArea, NewScene, ListOrEmpty(Scenes))) ++Failures;
    Link.SetTarget(FoundScene, FoundArea);
    delete Link.Reference;
    Link.Reference = nullptr;
}

bool ReferenceCheckVisitor::IsHeld(const Bitmap* Object) const
{
    return FindSceneWithObject(ListOrEmpty(Scenes), NewScene, Object) != nullptr;
}

bool ReferenceCheckVisitor::IsHeld(const NamedFont* Object) const
{
    return FindSceneWithNamedFont(ListOrEmpty(Scenes), NewScene, Object) != nullptr;
}

void ReferenceCheckVisitor::VisitScene(Scene* Object)
{
    for (u32 I = 0; I < Object->Symbols.Num(); ++I)
        Object->Symbols[I]->Accept(*this);
}

void ReferenceCheckVisitor::VisitTextElement(TextElement* Object)
{
    // Having no font is allowed and is not a failure; only a pointer that no scene holds is
    // cleared and counted.
    if (!Object->Font || IsHeld(Object->Font)) return;
    Object->Font = nullptr;
    ++Failures;
}

void ReferenceCheckVisitor::VisitImageElement(ImageElement* Object)
{
    if (!Object->Image || IsHeld(Object->Image)) return;
    Object->Image = nullptr;
    ++Failures;
}

void ReferenceCheckVisitor::VisitListElement(ListElement* Object)
{
    ResolveLink(Object->RowLink);
    ResolveLink(Object->UpArrowLink);
    ResolveLink(Object->DownArrowLink);
}

void ReferenceCheckVisitor::VisitEditBoxElement(EditBoxElement* Object)
{
    ResolveLink(Object->TextBoxLink);
    // Must come before the caret is hidden, since the caret's target area is set here.
    ResolveLink(Object->CaretLink);
    // The caret shows only while the box has the focus.
    if (Area* Caret = Object->CaretLink.TargetArea) Caret->SetVisible(false, false);
}

void ReferenceCheckVisitor::VisitAreaInstance(AreaInstance* Object)
{
    // Link and bitmap are checked separately, so one instance can add two failures.
    ResolveLink(Object->Link);
    if (!Object->OwnBitmap || IsHeld(Object->OwnBitmap)) return;
    Object->OwnBitmap = nullptr;
    ++Failures;
}

void ReferenceCheckVisitor::VisitArea(Area* Object)
{
    for (u32 I = 0; I < Object->Children.Num(); ++I)
        Object->Children[I]->Accept(*this);
}

void ReferenceCheckVisitor::VisitElementBehaviour(ElementBehaviour* Object)
{
    // Element and keyframes are both optional. The keyframes are walked even without an element,
    // since their actions can hold links.
    if (Object->PlacedElement) Object->PlacedElement->Accept(*this);
    if (!Object->Keyframes) return;
    for (u32 I = 0; I < Object->Keyframes->Num(); ++I)
        (*Object->Keyframes)[I]->Accept(*this);
}

void ReferenceCheckVisitor::VisitKeyframe(Keyframe* Object)
{
    // The key and the actions are independent: a keyframe without a key still has its actions
    // checked.
    if (Object->Key) Object->Key->Accept(*this);
    if (!Object->Actions) return;
    for (u32 I = 0; I < Object->Actions->Num(); ++I)
        (*Object->Actions)[I]->Accept(*this);
}

void ReferenceCheckVisitor::VisitInteractiveBehaviour(InteractiveBehaviour* Object)
{
    for (u32 I = 0; I < Object->Handlers.Num(); ++I)
    {
        EventHandler* Handler = Object->Handlers[I];
        // The extra reference keeps the handler alive until its visit is over, even if the list
        // lets go of it meanwhile.
        UiAddRef(Handler);
        Handler->Accept(*this);
        UiRelease(Handler);
    }
    // Handlers are extra to what each behaviour has, so the common walk over element and keyframes
    // must still follow.
    VisitElementBehaviour(Object);
}

void ReferenceCheckVisitor::VisitGotoFrameAction(GotoFrameAction* Object)
{
    ResolveLink(Object->Target);
}

void ReferenceCheckVisitor::VisitContinueAction(ContinueAction* Object)
{
    ResolveLink(Object->Target);
}

void ReferenceCheckVisitor::VisitStopAction(StopAction* Object)
{
    ResolveLink(Object->Target);
}

void ReferenceCheckVisitor::VisitPushPageAction(PushPageAction* Object)
{
    ResolveLink(Object->Target);
}

void ReferenceCheckVisitor::VisitActionEventHandler(ActionEventHandler* Object)
{
    // Actions are stored per event, so every event from 0 to EVENT_Count - 1 is walked; an event
    // without actions adds no visits.
    for (s32 Event = 0; Event < EVENT_Count; ++Event)
        for (u32 I = 0; I < Object->GetActionCount(Event); ++I)
            Object->GetAction(I, Event)->Accept(*this);
}
} // namespace pyrel
