// Area copying: when an area is instantiated through area links, the runtime
// duplicates the symbol (with a new id unique in its scene) and those of its
// children that need state of their own. Three visitors do it: the symbol
// copy visitor makes the new symbol, the element copy visitor deep-copies one
// child (behaviour, element, key frames, keys, actions, links, handlers)
// through the factory registry, and the neighbour remap visitor re-points the
// focus neighbours of a finished copy's interactive children to the copy's
// own children. The symbol copy builder drives them for the link registry.
// Costs: a unique id tries one symbol lookup per counter value; a deep copy
// allocates as much as loading the child did.
#pragma once

#include "ui/pyrel/scene/ui_base_visitor.h"
#include "ui/pyrel/base/ui_containers.h"
#include "ui/pyrel/scene/ui_link_registry.h"

namespace pyrel
{
class Action;
class ColorKey;
class Element;
class ElementBehaviour;
class EventHandler;
class Keyframe;

// Makes a new symbol of the visited symbol's kind with its own fields (not
// its children) and an id unique in the target scene.
class SymbolCopyVisitor : public UiVisitor
{
public:
    void VisitArea(Area* Source) override { CopyArea(Source); }
    void VisitPage(Page* Source) override;
    void VisitButton(Button* Source) override;
    void VisitCheckBox(CheckBox* Source) override;
    void VisitCursor(Cursor* Source) override;

    Scene* TargetScene = nullptr;
    Area* Result = nullptr;

private:
    void CopyArea(Area* Source);
};

// The id of the first "<id>_copy<n>" (n from 1) that Target holds no symbol
// with.
u32 MakeCopyId(const Scene* Target, u32 SourceId);

// Deep copy of one child of the source area for the copy area. Links to the
// source area are redirected to the copy.
class ElementCopyVisitor : public BaseForwardingVisitor
{
public:
    ElementCopyVisitor(Area* InCopy, Area* InSource) : CopyArea(InCopy), SourceArea(InSource) {}

    void VisitElementBehaviour(ElementBehaviour* Source) override;
    void VisitInteractiveBehaviour(InteractiveBehaviour* Source) override;

    void VisitElement(Element* Source) override { CopyElement(Source); }
    void VisitTextElementBase(TextElementBase* Source) override;
    void VisitTextElement(TextElement* Source) override;
    void VisitImageElement(ImageElement* Source) override;
    void VisitRectShapeElement(RectShapeElement* Source) override;
    void VisitPlaceholderElement(PlaceholderElement* Source) override;
    void VisitListElement(ListElement* Source) override;
    void VisitEditBoxElement(EditBoxElement* Source) override;
    void VisitAreaInstance(AreaInstance* Source) override;

    void VisitKeyframe(Keyframe* Source) override;
    void VisitColorKey(ColorKey* Source) override { CopyKey(Source); }
    void VisitRotationKey(RotationKey* Source) override;
    void VisitPositionKey(PositionKey* Source) override;
    void VisitScaleKey(ScaleKey* Source) override;
    void VisitRectKey(RectKey* Source) override;
    void VisitTextScrollKey(TextScrollKey* Source) override;
    void VisitTextKey(TextKey* Source) override;
    void VisitImageKey(ImageKey* Source) override;
    void VisitShapeKey(ShapeKey* Source) override;

    void VisitGotoFrameAction(GotoFrameAction* Source) override;
    void VisitContinueAction(ContinueAction* Source) override;
    void VisitStopAction(StopAction* Source) override;
    void VisitPushPageAction(PushPageAction* Source) override;
    void VisitPopPageAction(PopPageAction* Source) override;
    void VisitAreaLink(AreaLink* Source) override;
    void VisitActionEventHandler(ActionEventHandler* Source) override;

    // Empties every result slot.
    void ClearResults();

    Area* CopyArea;
    Area* SourceArea;
    ElementBehaviour* NewBehaviour = nullptr;
    Element* NewElement = nullptr;
    Keyframe* NewKeyframe = nullptr;
    ColorKey* NewKey = nullptr;
    Action* NewAction = nullptr;
    AreaLink* LinkTarget = nullptr;
    EventHandler* NewHandler = nullptr;

private:
    void CopyElement(Element* Source);
    void CopyKey(ColorKey* Source);
    // Copies Source into Into when Source has a resolved target area.
    void CopyResolvedLink(AreaLink& Source, AreaLink& Into);
    void CopyLink(AreaLink& Source, AreaLink& Into);
    // Makes NewAction of Source's kind; false when none of that kind came.
    bool CreateActionLike(Action* Source);
};

// Re-points the neighbours of the copy's own interactive children.
class NeighbourRemapVisitor : public BaseForwardingVisitor
{
public:
    NeighbourRemapVisitor(Area* InCopy, Area* InSource) : CopyArea(InCopy), SourceArea(InSource) {}
    void VisitInteractiveBehaviour(InteractiveBehaviour* Child) override;

    Area* CopyArea;
    Area* SourceArea;
};

// Sets the target scene, lets Source accept the visitor and clears the scene;
// the copy is the visitor's result.
void CopySymbol(SymbolCopyVisitor& Visitor, Scene* Target, Area* Source);
// The new behaviour, or null when it could not be made.
ElementBehaviour* CopyBehaviour(ElementCopyVisitor& Visitor, ElementBehaviour* Source);
void RemapNeighbours(NeighbourRemapVisitor& Visitor);
// Destroys a copy area with its deep-copied children; the children it shares
// with its source (copy flag clear) are left to the source.
void DestroyCopy(Area* Copy);

// Keeps the stack of symbols being copied for one copy run of the link
// registry and records every (scene, copy) pair it finished.
class SymbolCopyBuilder : public UiAllocated
{
public:
    explicit SymbolCopyBuilder(UiHeapVector<LinkRegistry::CopyPair>* InResults) : Results(InResults) {}
    virtual ~SymbolCopyBuilder() { Frames.Release(); }
    SymbolCopyBuilder(const SymbolCopyBuilder&) = delete;
    SymbolCopyBuilder& operator=(const SymbolCopyBuilder&) = delete;

    // Copies Source for Target and points every link of Links (not owned) at
    // the copy; null when the copy could not be made.
    virtual Area* BeginSymbol(Scene* Target, Area* Source, UiVector<AreaLink*>* Links);
    // Finishes the top copy: neighbours, scene, links' instantiate flags,
    // the results.
    virtual void EndSymbol();
    // Shares the child with the source.
    virtual void AddChild(ElementBehaviour* Behaviour);
    // Adds a deep copy of the child.
    virtual void AddChildCopy(ElementBehaviour* Source);
    // True when Object is the source or the copy of an open frame.
    bool IsBeingCopied(const Area* Object) const;

    struct CopyFrame
    {
        Scene* TargetScene;
        Area* Copy;
        Area* Source;
        UiVector<AreaLink*>* Links;
    };

    UiVector<CopyFrame> Frames;
    UiHeapVector<LinkRegistry::CopyPair>* Results;

private:
    CopyFrame* Top() { return Frames.Num() ? &Frames[Frames.Num() - 1] : nullptr; }
};
} // namespace pyrel
