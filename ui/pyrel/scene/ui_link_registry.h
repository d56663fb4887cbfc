// The link registry: area links that ask for a private copy of their target
// (the instantiate flag) are recorded while a scene file is read, and the
// copies made because of each loaded scene are remembered, so that they go
// again when that scene is unloaded. One registry per scene manager.
// Making the copies: the link-clone visitor walks the target area and has a
// symbol copy builder copy it; children with the copy flag are deep-copied,
// the others shared with the source, and the links found in the copy lead to
// further copies (one per instantiating link, one per target area for the
// others).
// Costs: finding a scene's copies is a linear scan of the loaded scenes;
// grouping a copy's links is a linear scan of its target areas.
#pragma once

#include "ui/pyrel/scene/ui_base_visitor.h"
#include "ui/pyrel/base/ui_containers.h"

namespace pyrel
{
class Area;
class AreaLink;
class Scene;
class SymbolCopyBuilder;

class LinkRegistry
{
public:
    LinkRegistry() = default;
    // Frees its own storage; the copies belong to their scenes.
    ~LinkRegistry();
    LinkRegistry(const LinkRegistry&) = delete;
    LinkRegistry& operator=(const LinkRegistry&) = delete;

    // Empties the pending links; a scene record starts with it.
    void BeginScene();
    // Records a link read with the instantiate flag; false when the list
    // cannot grow.
    bool AddPending(AreaLink* Link);
    // Forgets the pending links recorded after the first Count.
    void DropPendingFrom(u32 Count);
    // Ends the scene record of Loaded: records the copies made for its
    // pending links as Loaded's and empties the pending links.
    void ResolveLinks(Scene* Loaded);
    // Removes and destroys the copies made because of Loaded; children the
    // copies share with their source stay with the source.
    void ReleaseCopies(Scene* Loaded);
    // Removes and destroys the copies that Owner holds, whichever scene
    // caused them; called before Owner itself is destroyed.
    void ReleaseCopiesHeldBy(Scene* Owner);

    // A copy area that was added to Owner as a symbol.
    struct CopyPair
    {
        Scene* Owner;
        Area* Copy;
    };
    struct SceneCopies
    {
        Scene* Loaded;
        UiHeapVector<CopyPair>* Pairs; // owned
    };

    UiVector<AreaLink*> Pending;
    UiVector<SceneCopies> Copies;

private:
    // Takes every copy out of its scene, destroys it and frees the list.
    static void ReleasePairs(UiHeapVector<CopyPair>* Pairs);
};

// Walks an area and its copy for one copy run; lives for one Clone.
class LinkCloneVisitor : public BaseForwardingVisitor
{
public:
    explicit LinkCloneVisitor(SymbolCopyBuilder* InBuilder) : Builder(InBuilder) {}
    ~LinkCloneVisitor() override;
    LinkCloneVisitor(const LinkCloneVisitor&) = delete;
    LinkCloneVisitor& operator=(const LinkCloneVisitor&) = delete;

    void VisitArea(Area* Object) override;
    void VisitElementBehaviour(ElementBehaviour* Object) override;
    void VisitInteractiveBehaviour(InteractiveBehaviour* Object) override;
    void VisitAreaInstance(AreaInstance* Object) override;
    void VisitAreaLink(AreaLink* Object) override;
    // Makes one copy of Source in Target for Links (not owned) and returns
    // it (null when it could not be made).
    virtual Area* Clone(Scene* Target, Area* Source, UiVector<AreaLink*>* Links);

    // Links of the copy without the instantiate flag, by target area in the
    // order first met.
    struct LinkGroup
    {
        Area* Target;
        UiHeapVector<AreaLink*>* Links; // owned
    };
    UiVector<LinkGroup> Groups;
    SymbolCopyBuilder* Builder;
    u32 Pass = 0;

private:
    void ClearGroups();
};

// Created and destroyed by the scene manager.
extern LinkRegistry* g_LinkRegistry;
} // namespace pyrel
