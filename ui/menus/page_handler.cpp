#include "ui/menus/page_handler.h"

#include "ui/menus/page_registry.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/ui_behaviours.h"
#include "ui/pyrel/ui_symbols.h"

using namespace pyrel;

PageHandler* g_ActiveChildHandler = nullptr;

bool PageHandlerListener::OnPageActivated(Page* Notifier)
{
    if (g_UiManager)
        g_UiManager->SetHudCacheMode(Notifier->Id == kHudPageId || Notifier->Id == kHudOverlayPageId);
    return Handler && Handler->OnPageActivated();
}

bool PageHandlerListener::OnPageDeactivated(Page* Notifier)
{
    (void)Notifier;
    return Handler && Handler->OnPageDeactivated();
}

bool PageHandlerListener::OnPageTick(Page* Notifier, s32 Elapsed)
{
    (void)Notifier;
    if (Handler) Handler->Tick(Elapsed);
    return false;
}

PageHandler::PageHandler() : EventHandler(true)
{
    // The handler's own reference: the page's release never destroys the
    // embedded listener.
    UiAddRef(&Listener);
}

void PageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    Page = Opened;
    IsChild = KeepPrevious;
    if (!Listener.Handler)
    {
        Listener.Handler = this;
        Opened->AddListener(&Listener);
    }
    HasAnimation = false;
    for (ElementBehaviour* Child : Opened->Children)
        if (Child->Keyframes && !Child->Keyframes->IsEmpty())
        {
            HasAnimation = true;
            break;
        }
    AnimationPlaying = HasAnimation;
    Opening = HasAnimation;
    if (!HasAnimation)
    {
        if (g_UiManager) g_UiManager->InputEnabled = true;
        OnOpeningDone();
    }
    else if (g_UiManager)
        g_UiManager->InputEnabled = false;
}

void PageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    (void)Child;
    (void)ChildResult;
}

void PageHandler::OnChildOpened() {}

bool PageHandler::IsInputBlocked()
{
    return AnimationPlaying;
}

bool PageHandler::ConsumesKeys()
{
    return true;
}

void PageHandler::OnEngineTick() {}

bool PageHandler::ShowsFocusHighlight(ElementBehaviour* Instance)
{
    (void)Instance;
    return true;
}

bool PageHandler::WantsKeyRepeat()
{
    return true;
}

void PageHandler::Tick(s32 Elapsed)
{
    if (HasAnimation && AnimationPlaying && Page)
    {
        AnimationPlaying = Page->IsPlaying();
        if (!AnimationPlaying)
        {
            if (Opening) OnOpeningDone();
            if (g_UiManager) g_UiManager->InputEnabled = true;
        }
    }
    const auto Advance = [Elapsed](AutonomousAreaInstance* Animation, s32& Delay)
    {
        if (!Animation) return;
        if (Delay > 0)
            Delay -= Elapsed;
        else
        {
            Delay = 0;
            Animation->OwnPlaying = 1;
        }
    };
    Advance(EntryAnimation1, EntryDelay1);
    Advance(EntryAnimation2, EntryDelay2);
    for (Tickable* Object : Tickables)
        if (Object) Object->Tick(Elapsed);
}

void PageHandler::OnOpeningDone()
{
    Opening = false;
    if (IsChild && g_ActiveChildHandler == this && Parent) Parent->OnChildOpened();
}

bool PageHandler::OnPageDeactivated()
{
    return false;
}

bool PageHandler::OnPageActivated()
{
    return false;
}

ElementBehaviour* PageHandler::FindElement(u32 Id, const Area* Container)
{
    if (!Container) return nullptr;
    if (ElementBehaviour* Found = Container->FindChildById(Id)) return Found;
    for (ElementBehaviour* Child : Container->Children)
    {
        Element* Placed = Child->PlacedElement;
        if (!Placed) continue;
        const s32 Kind = Placed->GetKind();
        if (Kind < ELEMENT_AreaInstance || Kind > ELEMENT_RadioButtonInstance) continue;
        if (ElementBehaviour* Found = FindElement(Id, static_cast<AreaInstance*>(Placed)->Link.TargetArea))
            return Found;
    }
    return nullptr;
}

void PageHandler::SetTickable(s32 Index, Tickable* Object)
{
    Tickables[Index] = Object;
}

void PageHandler::ResetEntryAnimations()
{
    for (AutonomousAreaInstance* Animation : {EntryAnimation1, EntryAnimation2})
        if (Animation)
        {
            Animation->OwnTime = 0;
            Animation->OwnPlaying = 0;
        }
    EntryDelay1 = 0;
    EntryDelay2 = kEntryAnimation2Delay;
}
