// The reference check: one pass over a scene right after its file was read.
// Area links are resolved against the new scene and the loaded scenes, and
// their stored references are dropped; bitmap and named-font pointers that no
// loaded scene holds are cleared. Every reference left unresolved is counted.
// Costs: each pointer check scans the bitmaps or named fonts of the scenes.
#pragma once

#include "ui/pyrel/scene/ui_base_visitor.h"
#include "ui/pyrel/scene/ui_symbols.h"

namespace pyrel
{
class AreaLink;

class ReferenceCheckVisitor : public BaseForwardingVisitor
{
public:
    // Scenes: the loaded scenes (the new one need not be among them). Owns
    // nothing.
    ReferenceCheckVisitor(Scene* InScene, SceneList* InScenes) : NewScene(InScene), Scenes(InScenes) {}

    void VisitScene(Scene* Object) override;
    void VisitTextElement(TextElement* Object) override;
    void VisitImageElement(ImageElement* Object) override;
    void VisitListElement(ListElement* Object) override;
    void VisitEditBoxElement(EditBoxElement* Object) override;
    void VisitAreaInstance(AreaInstance* Object) override;
    void VisitArea(Area* Object) override;
    void VisitElementBehaviour(ElementBehaviour* Object) override;
    void VisitKeyframe(Keyframe* Object) override;
    void VisitInteractiveBehaviour(InteractiveBehaviour* Object) override;
    void VisitGotoFrameAction(GotoFrameAction* Object) override;
    void VisitContinueAction(ContinueAction* Object) override;
    void VisitStopAction(StopAction* Object) override;
    void VisitPushPageAction(PushPageAction* Object) override;
    void VisitActionEventHandler(ActionEventHandler* Object) override;

    // References left unresolved or cleared.
    s32 Failures = 0;
    Scene* NewScene;
    SceneList* Scenes;

private:
    // Resolves the link's stored reference into its target and drops the
    // reference; the target found (possibly none) is stored in every case.
    void ResolveLink(AreaLink& Link);
    // True when the new scene or a loaded scene holds the pointer.
    bool IsHeld(const Bitmap* Object) const;
    bool IsHeld(const NamedFont* Object) const;
};
} // namespace pyrel
