// The link registry: area links that ask for a private copy of their target
// (the instantiate flag) are recorded while a scene file is read, and the
// copies made because of each loaded scene are remembered, so that they go
// again when that scene is unloaded. One registry per scene manager.
// Costs: finding a scene's copies is a linear scan of the loaded scenes.
#pragma once

#include "ui/pyrel/ui_containers.h"

namespace pyrel
{
class Area;
class AreaLink;
class Scene;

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
};

// Created and destroyed by the scene manager.
extern LinkRegistry* g_LinkRegistry;
} // namespace pyrel
