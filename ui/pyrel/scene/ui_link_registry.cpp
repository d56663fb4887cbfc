/*
 * Turns the area links recorded during a scene read into private copies of their targets, and
 * takes those copies away again. Links gather after BeginScene until ResolveLinks clones each
 * target and files the resulting owner and copy pairs under the loaded scene. A clone walks the
 * source to fill the copy, then walks the copy to find links that lead to further clones, run by
 * nested visitors sharing one builder. The release methods work from the filed pairs, so a copy
 * can be undone only while its pair is listed.
 */
#include "ui/pyrel/scene/ui_link_registry.h"

#include "ui/pyrel/scene/ui_area_copy.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/scene/ui_symbols.h"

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
    // Removing from the end keeps the first Count links in order. With 5 pending and Count 3,
    // entries 4 and 3 go; a Count of 5 or more removes nothing.
    while (Pending.Num() > Count)
        Pending.RemoveAt(Pending.Num() - 1);
}

void LinkRegistry::ResolveLinks(Scene* Loaded)
{
    UiHeapVector<CopyPair>* Pairs = new UiHeapVector<CopyPair>;
    // Without a pair list no copies are made, but the pending links are still emptied below.
    for (u32 I = 0; Pairs && I < Pending.Num(); ++I)
    {
        AreaLink* Link = Pending[I];
        // A link whose target did not resolve has nothing to copy.
        if (!Link->TargetArea) continue;
        SymbolCopyBuilder Builder(Pairs);
        LinkCloneVisitor Visitor(&Builder);
        UiVector<AreaLink*> Links;
        if (!Links.Add(Link)) continue;
        Visitor.Clone(Link->TargetScene, Link->TargetArea, &Links);
    }
    Pending.Reset();
    if (!Pairs) return;
    // Copies that cannot be filed could not be found at unload, so they are destroyed at once.
    if (!Copies.Add(SceneCopies{Loaded, Pairs})) ReleasePairs(Pairs);
}

void LinkRegistry::ReleasePairs(UiHeapVector<CopyPair>* Pairs)
{
    for (const CopyPair& Pair : *Pairs)
    {
        // The copy leaves its owner's symbols first, so the scene never lists a destroyed area.
        Pair.Owner->RemoveSymbol(Pair.Copy);
        DestroyCopy(Pair.Copy);
    }
    delete Pairs;
}

void LinkRegistry::ReleaseCopies(Scene* Loaded)
{
    for (u32 I = 0; I < Copies.Num(); ++I)
    {
        if (Copies[I].Loaded != Loaded) continue;
        ReleasePairs(Copies[I].Pairs);
        Copies.RemoveAt(I);
        return;
    }
}

void LinkRegistry::ReleaseCopiesHeldBy(Scene* Owner)
{
    // Walks backwards so RemoveAt does not shift entries still to be checked. The pairs must go
    // too, or a later ReleaseCopies would reach for an owner that no longer exists.
    for (SceneCopies& Entry : Copies)
        for (u32 I = Entry.Pairs->Num(); I-- > 0;)
        {
            const CopyPair Pair = (*Entry.Pairs)[I];
            if (Pair.Owner != Owner) continue;
            Owner->RemoveSymbol(Pair.Copy);
            DestroyCopy(Pair.Copy);
            Entry.Pairs->RemoveAt(I);
        }
}

LinkCloneVisitor::~LinkCloneVisitor()
{
    ClearGroups();
    Groups.Release();
}

void LinkCloneVisitor::ClearGroups()
{
    for (LinkGroup& Group : Groups)
        delete Group.Links;
    Groups.Reset();
}

// Pass 0 walks the source and adds children; pass 1 walks the copy and collects its links. Groups
// are cloned only after pass 1, when each holds all its links: three plain links to one area and
// one to another give two nested clones. EndSymbol runs even when BeginSymbol returned null.
Area* LinkCloneVisitor::Clone(Scene* Target, Area* Source, UiVector<AreaLink*>* Links)
{
    ClearGroups();
    Area* Copy = Builder->BeginSymbol(Target, Source, Links);
    if (Copy)
    {
        Pass = 0;
        Source->Accept(*this);
        Pass = 1;
        Copy->Accept(*this);
        for (LinkGroup& Group : Groups)
        {
            LinkCloneVisitor Nested(Builder);
            Nested.Clone((*Group.Links)[0]->TargetScene, Group.Target, Group.Links);
        }
    }
    Builder->EndSymbol();
    return Copy;
}

void LinkCloneVisitor::VisitArea(Area* Object)
{
    for (u32 I = 0; I < Object->Children.Num(); ++I)
        Object->Children[I]->Accept(*this);
}

void LinkCloneVisitor::VisitElementBehaviour(ElementBehaviour* Object)
{
    // A shared child is not entered in either pass, so links inside it stay as they are in the
    // source.
    if (!Object->GetCopyFlag())
    {
        if (Pass == 0) Builder->AddChild(Object);
        return;
    }
    if (Pass == 0) Builder->AddChildCopy(Object);
    if (Object->PlacedElement) Object->PlacedElement->Accept(*this);
}

void LinkCloneVisitor::VisitInteractiveBehaviour(InteractiveBehaviour* Object)
{
    VisitElementBehaviour(Object);
}

void LinkCloneVisitor::VisitAreaInstance(AreaInstance* Object)
{
    if (Pass == 1) Object->Link.Accept(*this);
}

void LinkCloneVisitor::VisitAreaLink(AreaLink* Object)
{
    Area* Target = Object->TargetArea;
    // Unresolved links have nothing to copy; a link back to an area being
    // copied (or to its copy) would copy without end.
    if (!Target || Builder->IsBeingCopied(Target)) return;
    // An instantiating link is cloned at once with a list of its own, so two such links to one
    // area get two copies.
    if (Object->Flags & AreaLink::LINK_Instantiate)
    {
        UiVector<AreaLink*> Links;
        if (!Links.Add(Object)) return;
        LinkCloneVisitor Nested(Builder);
        Nested.Clone(Object->TargetScene, Target, &Links);
        return;
    }
    for (LinkGroup& Group : Groups)
        if (Group.Target == Target)
        {
            Group.Links->Add(Object);
            return;
        }
    auto* Links = new UiHeapVector<AreaLink*>;
    if (!Links) return;
    // Until a group holds the list nobody else owns it, so a failure of either step frees it here.
    if (!Links->Add(Object) || !Groups.Add(LinkGroup{Target, Links})) delete Links;
}
} // namespace pyrel
