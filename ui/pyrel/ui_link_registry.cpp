/*
 * Tracks links awaiting resolution and, for each loaded scene, a heap-allocated list of area
 * copies to destroy when that scene is released.
 */
#include "ui/pyrel/ui_link_registry.h"

#include "ui/pyrel/ui_behaviours.h"
#include "ui/pyrel/ui_symbols.h"

namespace pyrel
{
LinkRegistry* g_LinkRegistry = nullptr;

LinkRegistry::~LinkRegistry()
{
    for (SceneCopies& Entry : Copies)
        delete Entry.Pairs;
}

void LinkRegistry::BeginScene()
{
    Pending.Reset();
}

bool LinkRegistry::AddPending(AreaLink* Link)
{
    return Pending.Add(Link);
}

void LinkRegistry::DropPendingFrom(u32 Count)
{
    // Trimming from the end keeps the first Count links in order: with five pending and Count 2,
    // indexes 4, 3 and 2 go.
    while (Pending.Num() > Count)
        Pending.RemoveAt(Pending.Num() - 1);
}

void LinkRegistry::ResolveLinks(Scene* Loaded)
{
    UiHeapVector<CopyPair>* Pairs = new UiHeapVector<CopyPair>;
    Pending.Reset();
    if (!Pairs) return;
    if (!Copies.Add(SceneCopies{Loaded, Pairs})) delete Pairs;
}

void LinkRegistry::ReleaseCopies(Scene* Loaded)
{
    for (u32 I = 0; I < Copies.Num(); ++I)
    {
        if (Copies[I].Loaded != Loaded) continue;
        UiHeapVector<CopyPair>* Pairs = Copies[I].Pairs;
        for (const CopyPair& Pair : *Pairs)
        {
            Area* Copy = Pair.Copy;
            // Detach children not flagged as copies before the delete, since they belong to the
            // source; counting down keeps the remaining indexes valid as children are removed.
            for (u32 C = Copy->Children.Num(); C-- > 0;)
                if (!Copy->Children[C]->GetCopyFlag()) Copy->RemoveChild(Copy->Children[C]);
            Pair.Owner->RemoveSymbol(Copy);
            delete Copy;
        }
        delete Pairs;
        Copies.RemoveAt(I);
        return;
    }
}
} // namespace pyrel
