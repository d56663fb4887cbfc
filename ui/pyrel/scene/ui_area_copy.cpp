/*
 * Duplicates an area and those of its children that need their own state, using objects made by
 * the factory registry. SymbolCopyBuilder drives it: BeginSymbol copies the symbol and opens a
 * frame, AddChild or AddChildCopy fills the top frame, and EndSymbol remaps the focus neighbours
 * and hands the copy to its scene. The visitors return results through member slots, which are set
 * to null before each Accept, so that a failed creation cannot be confused with the object made
 * before it. An object that its new owner refuses is deleted on the spot. Where a created object
 * is cast to a concrete class, its kind has been checked first.
 */
#include "ui/pyrel/scene/ui_area_copy.h"

#include "ui/pyrel/behaviours/ui_actions.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/behaviours/ui_event_handler.h"
#include "ui/pyrel/scene/ui_factory_registry.h"
#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
u32 MakeCopyId(const Scene* Target, u32 SourceId)
{
    for (s32 Counter = 1;; ++Counter)
    {
        // The hashed id is compared, not the text, so an id that happens to equal some other
        // symbol's is skipped too. For source 12 the names tried are "12_copy1", "12_copy2" and so
        // on; without a target scene the first is taken.
        const u32 Id = NameToId(FormatScratch("%u_copy%d", SourceId, Counter));
        if (!Target || !Target->FindPageById(Id)) return Id;
    }
}

void SymbolCopyVisitor::CopyArea(Area* Source)
{
    // Result stays null without a registry or when the factory makes nothing, so the visits that
    // call this must test it before they use it.
    Result = g_UiFactoryRegistry ? g_UiFactoryRegistry->CreateSymbol(Source->GetSymbolKind()) : nullptr;
    if (!Result) return;
    Result->SetVisible(Source->IsVisible(), false);
    // Only the playing bit is taken over, and the visible bit set just above survives the mask.
    // The new symbol keeps its other flags.
    Result->Flags = u8((Result->Flags & ~Area::AREA_Playing) | (Source->Flags & Area::AREA_Playing));
    Result->FrameDuration = Source->FrameDuration;
    Result->SetState(Source->Time, false);
    Result->Id = MakeCopyId(TargetScene, Source->Id);
}

void SymbolCopyVisitor::VisitPage(Page* Source)
{
    CopyArea(Source);
}

void SymbolCopyVisitor::VisitButton(Button* Source)
{
    CopyArea(Source);
    auto* Copy = static_cast<Button*>(Result);
    // Covers a null Result as well as a symbol of another kind, so the cast above is not used in
    // either case.
    if (!IsButtonSymbol(Copy)) return;
    // The constructor has already put in default frames; without the reset the source's frames
    // would be appended behind them.
    Copy->StateFrames.Reset();
    // Stops at the first failed add, so the list is a shortened one without gaps, and
    // FindStateTime falls back to its last frame.
    for (s32 Frame : Source->StateFrames)
        if (!Copy->StateFrames.Add(Frame)) break;
}

void SymbolCopyVisitor::VisitCheckBox(CheckBox* Source)
{
    VisitButton(Source);
}

void SymbolCopyVisitor::VisitCursor(Cursor* Source)
{
    CopyArea(Source);
    if (!Result || Result->GetSymbolKind() != OBJECT_Cursor) return;
    auto* Copy = static_cast<Cursor*>(Result);
    Copy->HotSpotX = Source->HotSpotX;
    Copy->HotSpotY = Source->HotSpotY;
}

void CopySymbol(SymbolCopyVisitor& Visitor, Scene* Target, Area* Source)
{
    Visitor.TargetScene = Target;
    Visitor.Result = nullptr;
    Source->Accept(Visitor);
    Visitor.TargetScene = nullptr;
}

// Only forgets the pointers and deletes nothing, since finished objects already belong to the copy
// they were added to.
void ElementCopyVisitor::ClearResults()
{
    NewBehaviour = nullptr;
    NewElement = nullptr;
    NewKeyframe = nullptr;
    NewKey = nullptr;
    NewAction = nullptr;
    LinkTarget = nullptr;
    NewHandler = nullptr;
}

ElementBehaviour* CopyBehaviour(ElementCopyVisitor& Visitor, ElementBehaviour* Source)
{
    Visitor.ClearResults();
    Source->Accept(Visitor);
    return Visitor.NewBehaviour;
}

void ElementCopyVisitor::VisitElementBehaviour(ElementBehaviour* Source)
{
    // The kind of the placed element decides which behaviour is created, so a child without an
    // element gives no copy.
    if (!Source->PlacedElement || !g_UiFactoryRegistry) return;
    const s32 Kind = Source->PlacedElement->GetKind();
    NewBehaviour = g_UiFactoryRegistry->CreateBehaviour(Kind);
    if (!NewBehaviour) return;
    // Key frame index, mask mode, visible bit and copy flag.
    constexpr u32 kCopiedState = 0x1FFFFu;
    // The copy keeps its source's id. NeighbourRemapVisitor relies on this to pair children of the
    // two areas.
    NewBehaviour->Id = Source->Id;
    // The low 17 bits come from the source and the others stay as the factory set them. The copy
    // flag is among those taken over, and both DestroyCopy and the neighbour remap read it to tell
    // a deep copy from a shared child.
    NewBehaviour->State = (NewBehaviour->State & ~kCopiedState) | (Source->State & kCopiedState);

    NewElement = NewBehaviour->PlacedElement;
    // The equal kinds are what make the unchecked casts in the list, edit box and area instance
    // visits valid.
    if (NewElement && NewElement->GetKind() == Kind) Source->PlacedElement->Accept(*this);

    if (!Source->Keyframes) return;
    for (Keyframe* Frame : *Source->Keyframes)
    {
        // Cleared for every frame: the previous key frame now belongs to the behaviour, and a
        // stale pointer would be added a second time or deleted under its owner.
        NewKeyframe = nullptr;
        Frame->Accept(*this);
        if (NewKeyframe && !NewBehaviour->AddKeyframe(NewKeyframe)) delete NewKeyframe;
    }
    NewKeyframe = nullptr;
}

void ElementCopyVisitor::VisitInteractiveBehaviour(InteractiveBehaviour* Source)
{
    VisitElementBehaviour(Source);
    // The factory chose the class of the new behaviour, so it is checked before the cast; if it is
    // not interactive, the handlers are left out.
    if (!NewBehaviour || !IsInteractive(NewBehaviour)) return;
    // Neighbours and state flags stay as the new behaviour was built; the
    // remap visitor sets the neighbour pointers once the copy is complete.
    auto* Copy = static_cast<InteractiveBehaviour*>(NewBehaviour);
    for (EventHandler* Handler : Source->Handlers)
    {
        NewHandler = nullptr;
        Handler->Accept(*this);
        if (NewHandler && !Copy->AddHandler(NewHandler)) delete NewHandler;
    }
    NewHandler = nullptr;
}

void ElementCopyVisitor::CopyElement(Element* Source)
{
    if (NewElement) NewElement->CopyFrom(*Source);
}

void ElementCopyVisitor::VisitTextElementBase(TextElementBase* Source)
{
    CopyElement(Source);
}

void ElementCopyVisitor::VisitTextElement(TextElement* Source)
{
    CopyElement(Source);
}

void ElementCopyVisitor::VisitImageElement(ImageElement* Source)
{
    CopyElement(Source);
}

void ElementCopyVisitor::VisitRectShapeElement(RectShapeElement* Source)
{
    CopyElement(Source);
}

void ElementCopyVisitor::VisitPlaceholderElement(PlaceholderElement* Source)
{
    CopyElement(Source);
}

void ElementCopyVisitor::VisitListElement(ListElement* Source)
{
    CopyElement(Source);
    // NewElement is a list element here, because VisitElementBehaviour lets the source's element
    // in only when the kinds agree. The links go through the visitor so that one aimed at the
    // source area can be turned to the copy.
    auto* Copy = static_cast<ListElement*>(NewElement);
    CopyResolvedLink(Source->RowLink, Copy->RowLink);
    CopyResolvedLink(Source->UpArrowLink, Copy->UpArrowLink);
    CopyResolvedLink(Source->DownArrowLink, Copy->DownArrowLink);
}

void ElementCopyVisitor::VisitEditBoxElement(EditBoxElement* Source)
{
    CopyElement(Source);
    auto* Copy = static_cast<EditBoxElement*>(NewElement);
    CopyResolvedLink(Source->TextBoxLink, Copy->TextBoxLink);
    CopyResolvedLink(Source->CaretLink, Copy->CaretLink);
}

void ElementCopyVisitor::VisitAreaInstance(AreaInstance* Source)
{
    CopyElement(Source);
    CopyResolvedLink(Source->Link, static_cast<AreaInstance*>(NewElement)->Link);
}

void ElementCopyVisitor::CopyResolvedLink(AreaLink& Source, AreaLink& Into)
{
    // A link that never resolved is left as the new element built it.
    if (Source.TargetArea) CopyLink(Source, Into);
}

void ElementCopyVisitor::CopyLink(AreaLink& Source, AreaLink& Into)
{
    // Passes the destination to VisitAreaLink, which receives only the source through Accept. It
    // is set just for this call, and VisitAreaLink does nothing while it is null.
    LinkTarget = &Into;
    Source.Accept(*this);
    LinkTarget = nullptr;
}

void ElementCopyVisitor::VisitAreaLink(AreaLink* Source)
{
    if (!LinkTarget) return;
    // A link back to the area being copied must lead to the copy, or the copy would control its
    // source. Links to other areas keep their target, and the scene is kept in both cases.
    Area* Target = Source->TargetArea == SourceArea ? CopyArea : Source->TargetArea;
    LinkTarget->SetTarget(Source->TargetScene, Target);
    // If the source has no mode, the new link keeps the one it was built with.
    if (Source->Mode) LinkTarget->SetTimeMode(Source->Mode->GetMode());
    LinkTarget->Flags =
        u8((LinkTarget->Flags & ~AreaLink::LINK_Instantiate) | (Source->Flags & AreaLink::LINK_Instantiate));
}

void ElementCopyVisitor::VisitKeyframe(Keyframe* Source)
{
    // Also covers the registry, which is used unchecked below: NewBehaviour exists only if the
    // registry made it.
    if (!NewBehaviour || !NewBehaviour->PlacedElement) return;
    NewKeyframe = g_UiFactoryRegistry->CreateKeyframe(NewBehaviour->PlacedElement->GetKind());
    if (!NewKeyframe) return;
    NewKeyframe->FrameWord = Source->FrameWord;
    NewKey = NewKeyframe->Key;
    // The key comes with the new key frame, so its values are filled in rather than a second key
    // created. Either side may have none.
    if (Source->Key && NewKey) Source->Key->Accept(*this);
    NewKey = nullptr;
    if (!Source->Actions) return;
    for (Action* Each : *Source->Actions)
    {
        // Reset for each action, as the last one already belongs to the key frame.
        NewAction = nullptr;
        Each->Accept(*this);
        if (NewAction && !NewKeyframe->AddAction(NewAction)) delete NewAction;
    }
    NewAction = nullptr;
}

void ElementCopyVisitor::CopyKey(ColorKey* Source)
{
    if (!NewKey) return;
    // A key of another class takes only what both share: the colour.
    if (NewKey->GetKeyType() == Source->GetKeyType())
        NewKey->CopyFrom(*Source);
    else
        NewKey->ColorKey::CopyFrom(*Source);
}

void ElementCopyVisitor::VisitRotationKey(RotationKey* Source)
{
    CopyKey(Source);
}

void ElementCopyVisitor::VisitPositionKey(PositionKey* Source)
{
    CopyKey(Source);
}

void ElementCopyVisitor::VisitScaleKey(ScaleKey* Source)
{
    CopyKey(Source);
}

void ElementCopyVisitor::VisitRectKey(RectKey* Source)
{
    CopyKey(Source);
}

void ElementCopyVisitor::VisitTextScrollKey(TextScrollKey* Source)
{
    CopyKey(Source);
}

void ElementCopyVisitor::VisitTextKey(TextKey* Source)
{
    CopyKey(Source);
}

void ElementCopyVisitor::VisitImageKey(ImageKey* Source)
{
    CopyKey(Source);
}

void ElementCopyVisitor::VisitShapeKey(ShapeKey* Source)
{
    CopyKey(Source);
}

bool ElementCopyVisitor::CreateActionLike(Action* Source)
{
    NewAction = g_UiFactoryRegistry ? g_UiFactoryRegistry->CreateAction(Source->GetKind()) : nullptr;
    // The kinds must agree because callers cast NewAction without a further check. A mismatched
    // action is deleted, and the slot is null whenever this returns false.
    if (NewAction && NewAction->GetKind() == Source->GetKind()) return true;
    delete NewAction;
    NewAction = nullptr;
    return false;
}

void ElementCopyVisitor::VisitGotoFrameAction(GotoFrameAction* Source)
{
    if (!CreateActionLike(Source)) return;
    auto* Copy = static_cast<GotoFrameAction*>(NewAction);
    Copy->Frame = Source->Frame;
    // Unlike the links of elements, an action's link is copied even if its target area is null;
    // the new link then still gets the source's scene.
    CopyLink(Source->Target, Copy->Target);
}

void ElementCopyVisitor::VisitContinueAction(ContinueAction* Source)
{
    if (!CreateActionLike(Source)) return;
    CopyLink(Source->Target, static_cast<ContinueAction*>(NewAction)->Target);
}

void ElementCopyVisitor::VisitStopAction(StopAction* Source)
{
    if (!CreateActionLike(Source)) return;
    CopyLink(Source->Target, static_cast<StopAction*>(NewAction)->Target);
}

void ElementCopyVisitor::VisitPushPageAction(PushPageAction* Source)
{
    if (!CreateActionLike(Source)) return;
    auto* Copy = static_cast<PushPageAction*>(NewAction);
    Copy->Modal = Source->Modal;
    Copy->Layer = Source->Layer;
    CopyLink(Source->Target, Copy->Target);
}

void ElementCopyVisitor::VisitPopPageAction(PopPageAction* Source)
{
    if (!CreateActionLike(Source)) return;
    static_cast<PopPageAction*>(NewAction)->Layer = s8(Source->Layer);
}

void ElementCopyVisitor::VisitActionEventHandler(ActionEventHandler* Source)
{
    NewHandler =
        g_UiFactoryRegistry ? g_UiFactoryRegistry->CreateEventHandler(Source->GetHandlerKind()) : nullptr;
    if (!NewHandler) return;
    // A handler of another kind could not take the actions below through the cast, so it is
    // dropped and the caller finds a null slot.
    if (NewHandler->GetHandlerKind() != HANDLER_ActionEventHandler)
    {
        delete NewHandler;
        NewHandler = nullptr;
        return;
    }
    auto* Copy = static_cast<ActionEventHandler*>(NewHandler);
    // Actions are kept in a separate list for each event, so every list is copied on its own and
    // in its order.
    for (s32 Event = 0; Event < EVENT_Count; ++Event)
    {
        const u32 Count = Source->GetActionCount(Event);
        Copy->ReserveActions(s32(Count), Event);
        for (u32 I = 0; I < Count; ++I)
        {
            NewAction = nullptr;
            Source->GetAction(I, Event)->Accept(*this);
            if (NewAction && !Copy->AddAction(NewAction, Event)) delete NewAction;
        }
    }
    NewAction = nullptr;
}

void NeighbourRemapVisitor::VisitInteractiveBehaviour(InteractiveBehaviour* Child)
{
    // A child shared with the source is the source's own object: re-pointing
    // it would change the source and leave it pointing into a copy that goes
    // when its scene unloads.
    if (!Child->GetCopyFlag()) return;
    // The source child is needed because a deep copy does not take over neighbours; only there can
    // they be read.
    ElementBehaviour* Original = SourceArea->FindChildById(Child->Id);
    if (!Original || !IsInteractive(Original)) return;
    auto* SourceChild = static_cast<InteractiveBehaviour*>(Original);
    for (s32 Direction = 0; Direction < FOCUS_Count; ++Direction)
    {
        const InteractiveBehaviour* Neighbour = SourceChild->Neighbours[Direction];
        if (!Neighbour) continue;
        // Looks for the neighbour's id in the copy: if source child 5 has neighbour 7, the copy's
        // child 5 gets the copy's child 7. Without an interactive match the pointer becomes null
        // instead of leading into the source.
        ElementBehaviour* Match = CopyArea->FindChildById(Neighbour->Id);
        Child->Neighbours[Direction] =
            Match && IsInteractive(Match) ? static_cast<InteractiveBehaviour*>(Match) : nullptr;
    }
}

void RemapNeighbours(NeighbourRemapVisitor& Visitor)
{
    for (ElementBehaviour* Child : Visitor.CopyArea->Children)
        Child->Accept(Visitor);
}

Area* SymbolCopyBuilder::BeginSymbol(Scene* Target, Area* Source, UiVector<AreaLink*>* Links)
{
    SymbolCopyVisitor Visitor;
    CopySymbol(Visitor, Target, Source);
    Area* Copy = Visitor.Result;
    if (Copy && Links)
        for (AreaLink* Link : *Links)
            Link->SetTarget(Link->TargetScene, Copy);
    // A failed copy gets a frame too, with a null Copy: adding children to it does nothing, and
    // EndSymbol just pops it.
    if (!Frames.Add(CopyFrame{Target, Copy, Source, Links}))
    {
        // Without a frame there is no EndSymbol to finish it: give it up.
        if (Copy && Links)
            for (AreaLink* Link : *Links)
                Link->SetTarget(Link->TargetScene, Source);
        delete Copy;
        return nullptr;
    }
    return Copy;
}

void DestroyCopy(Area* Copy)
{
    // Shared children are taken out because the area's destructor deletes whatever is left in the
    // list. Going from the end keeps the indices still to be visited valid as the list shrinks.
    for (u32 C = Copy->Children.Num(); C-- > 0;)
        if (!Copy->Children[C]->GetCopyFlag()) Copy->RemoveChild(Copy->Children[C]);
    delete Copy;
}

void SymbolCopyBuilder::EndSymbol()
{
    CopyFrame* Frame = Top();
    if (!Frame) return;
    // Taken by value, since the pointer refers to the slot that the next line removes.
    const CopyFrame Done = *Frame;
    Frames.RemoveAt(Frames.Num() - 1);
    if (!Done.Copy) return;
    // Has to wait until all children are in place, as a neighbour may have been added after the
    // child that points to it.
    NeighbourRemapVisitor Remap(Done.Copy, Done.Source);
    RemapNeighbours(Remap);
    // The pair is recorded before the scene takes the copy, because it is easily undone: it is the
    // last entry. Without a result list this step counts as done.
    const bool Recorded = !Results || Results->Add(LinkRegistry::CopyPair{Done.TargetScene, Done.Copy});
    if (!Recorded || !Done.TargetScene || !Done.TargetScene->AddSymbol(Done.Copy))
    {
        // A copy that no scene holds or no pair list remembers could never
        // be released: give it up and let the links keep the source.
        if (Recorded && Results) Results->RemoveAt(Results->Num() - 1);
        if (Done.Links)
            for (AreaLink* Link : *Done.Links)
                Link->SetTarget(Link->TargetScene, Done.Source);
        DestroyCopy(Done.Copy);
        return;
    }
    // Reached only on success; links turned back to the source above keep their instantiate flag.
    if (Done.Links)
        for (AreaLink* Link : *Done.Links)
            Link->Flags &= u8(~AreaLink::LINK_Instantiate);
}

bool SymbolCopyBuilder::IsBeingCopied(const Area* Object) const
{
    for (const CopyFrame& Frame : Frames)
        if (Frame.Source == Object || Frame.Copy == Object) return true;
    return false;
}

void SymbolCopyBuilder::AddChild(ElementBehaviour* Behaviour)
{
    CopyFrame* Frame = Top();
    // The result of the add can be ignored: a shared child still belongs to the source, so there
    // is nothing to free.
    if (Frame && Frame->Copy) Frame->Copy->AddChild(Behaviour);
}

void SymbolCopyBuilder::AddChildCopy(ElementBehaviour* Source)
{
    CopyFrame* Frame = Top();
    if (!Frame || !Frame->Copy) return;
    // Built from the top frame, so links to this frame's source are redirected to its copy.
    ElementCopyVisitor Visitor(Frame->Copy, Frame->Source);
    ElementBehaviour* Copy = CopyBehaviour(Visitor, Source);
    // Unlike a shared child, a deep copy that could not be added has no other owner and would
    // leak.
    if (Copy && !Frame->Copy->AddChild(Copy)) delete Copy;
}
} // namespace pyrel
