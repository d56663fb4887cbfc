/*
 * Drives a page from opening to closing and passes a child page's result back to its parent.
 * OnOpen binds the page and decides whether an animation holds back input; page ticks, arriving
 * through the listener, then detect its end, start the entry animations and run the tickables.
 * Activating an element leads through Validate to OnValidated, which removes the page, informs the
 * parent and may open a pending page. Handlers share the active child pointer and the UI manager's
 * InputEnabled flag, so the order of linking, notifying and clearing matters.
 */
#include "ui/menus/page_handler.h"

#include "ui/menus/page_registry.h"
#include "ui/menus/simple_page_handler.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/scene/ui_symbols.h"

using namespace pyrel;

// Set when a child page is opened, and cleared when a handler closes its page or opens one that is
// not a child. OnOpeningDone compares it with itself before it informs the parent.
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
    // A set Handler also serves as the mark that the listener has been registered.
    if (!Listener.Handler)
    {
        Listener.Handler = this;
        Opened->AddListener(&Listener);
    }
    HasAnimation = false;
    // One direct child with keyframes is enough; areas nested in instances are not searched.
    for (ElementBehaviour* Child : Opened->Children)
        if (Child->Keyframes && !Child->Keyframes->IsEmpty())
        {
            HasAnimation = true;
            break;
        }
    AnimationPlaying = HasAnimation;
    Opening = HasAnimation;
    // With nothing to wait for, opening ends within this call. OpenChildPage has not yet linked a
    // parent then, which is why it sets Opening again for the first tick.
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
    // A child without animation finished opening before its parent was
    // linked (OpenChildPage): its parent hears of it in the first tick.
    if (Opening && !HasAnimation) OnOpeningDone();
    if (HasAnimation && AnimationPlaying && Page)
    {
        AnimationPlaying = Page->IsPlaying();
        if (!AnimationPlaying)
        {
            // Opening may already have been cleared by Validate; input is enabled again in either
            // case.
            if (Opening) OnOpeningDone();
            if (g_UiManager) g_UiManager->InputEnabled = true;
        }
    }
    const auto Advance = [Elapsed](AutonomousAreaInstance* Animation, s32& Delay)
    {
        if (!Animation) return;
        // The animation starts on the tick after the delay has run out: 300 with ticks of 100 ms
        // counts down on three ticks and starts on the fourth. From then on OwnPlaying is set on
        // every tick, so stopping the animation elsewhere does not last.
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
    // These run during the opening animation too. The slots hold plain pointers, so an object must
    // outlive its stay in a slot.
    for (Tickable* Object : Tickables)
        if (Object) Object->Tick(Elapsed);
}

void PageHandler::OnOpeningDone()
{
    // Cleared first so that Tick does not report the same opening again.
    Opening = false;
    if (IsChild && g_ActiveChildHandler == this && Parent) Parent->OnChildOpened();
}

void PageHandler::OnValidated()
{
    // The page goes before the parent is told; otherwise a page the parent opens in reply would be
    // on top and be removed instead.
    if (g_UiManager) g_UiManager->RemoveTopPage();
    if (IsChild && Parent) Parent->OnChildClosed(this, Result);
    Parent = nullptr;
    g_ActiveChildHandler = nullptr;
    if (HasPendingPage) OpenPage(PendingPageId, false);
}

bool PageHandler::OnPageDeactivated()
{
    return false;
}

void PageHandler::OnReturned()
{
    if (g_UiManager)
    {
        g_UiManager->RemoveTopPage();
        pyrel::Page* Below = g_UiManager->TopPage();
        if (Below && !IsChild)
        {
            Below->SetState(0, true);
            Below->SetEnabled(true);
            // These are this handler's own entry animations, not those of the page below.
            ResetEntryAnimations();
        }
    }
    if (IsChild && Parent) Parent->OnChildClosed(this, Result);
    Parent = nullptr;
    g_ActiveChildHandler = nullptr;
}

bool PageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    // Ids are unsigned but results are signed, so an id from 0x80000000 up reaches the parent as a
    // negative number; cast it back to u32 before comparing.
    Validate(s32(Behaviour->Id));
    return true;
}

void PageHandler::Validate(s32 Value)
{
    // Result is stored before closing because OnValidated hands it to the parent. Clearing Opening
    // keeps a later tick from reporting a closed page as opened.
    Result = Value;
    Opening = false;
    OnValidated();
}

void PageHandler::ValidateAndReturn(s32 Value)
{
    Result = Value;
    Opening = false;
    OnReturned();
}

PageHandler* PageHandler::OpenPage(u32 PageId, bool AsChild)
{
    if (AsChild) return OpenChildPage(PageId, true, false);
    // Unlike OpenChildPage without AsChild, this path leaves the new handler's pending page and
    // this handler's entry animations as they are.
    g_ActiveChildHandler = nullptr;
    return g_UiManager ? g_UiManager->OpenPageByIdEx(PageId, false, true) : nullptr;
}

PageHandler* PageHandler::OpenChildPage(u32 PageId, bool AsChild, bool RemoveTop)
{
    if (!g_UiManager) return nullptr;
    if (AsChild)
    {
        PageHandler* Child = g_UiManager->OpenPageByIdEx(PageId, true, RemoveTop);
        g_ActiveChildHandler = Child;
        if (Child)
        {
            Child->IsChild = true;
            Child->Parent = this;
            // A page without animation is open at once, before it was linked
            // here: its first tick tells the parent, as the end of an
            // opening animation would (the parent has recorded the box by
            // then; a wait box would otherwise wait forever).
            if (!Child->HasAnimation) Child->Opening = true;
        }
        return Child;
    }
    g_ActiveChildHandler = nullptr;
    PageHandler* Opened = g_UiManager->OpenPageByIdEx(PageId, false, RemoveTop);
    if (Opened) Opened->HasPendingPage = false;
    ResetEntryAnimations();
    return Opened;
}

s32 PageHandler::CountMessageLines(const char16_t* Text)
{
    constexpr s32 kLineCharacters = 26;
    s32 Lines = 1;
    s32 Current = 0;
    for (const char16_t* In = Text; In && *In; ++In)
    {
        if (*In == u'\r' || *In == u'\n')
        {
            // A CR LF or LF CR pair is one break.
            if ((In[1] == u'\r' || In[1] == u'\n') && In[1] != In[0]) ++In;
            ++Lines;
            Current = 0;
        }
        else if (Current == kLineCharacters)
        {
            ++Lines;
            Current = 0;
        }
        else
            ++Current;
    }
    return Lines;
}

u32 PageHandler::MessageBoxPageFor(s32 Lines, bool HasTitle, bool UseLargePage)
{
    if (UseLargePage) return kLargeMessageBoxPageId;
    // The title affects the choice only up to four lines; five and six lines share one page, and
    // longer texts get another.
    if (Lines <= 4) return HasTitle ? PageTableId(2) : PageTableId(3);
    if (Lines <= 6) return PageTableId(1);
    return PageTableId(0);
}

PageHandler* PageHandler::ShowMessageBox(const char16_t* Title, const char16_t* Text, s32 Caption1,
                                         s32 Caption2, s32 Caption3, s32 Focus, bool UseLargePage)
{
    const u32 PageId = MessageBoxPageFor(CountMessageLines(Text), Title != nullptr, UseLargePage);
    PageHandler* Box = OpenChildPage(PageId, true, false);
    // The message-box pages are served by SimplePageHandler.
    if (auto* Simple = dynamic_cast<SimplePageHandler*>(Box))
        Simple->SetMessage(Title, Text, Caption1, Caption2, Caption3, Focus);
    return Box;
}

bool PageHandler::OnPageActivated()
{
    return false;
}

ElementBehaviour* PageHandler::FindElement(u32 Id, const Area* Container)
{
    if (!Container) return nullptr;
    // Direct children are tried before any nested area, so with duplicate ids a match at this
    // level wins.
    if (ElementBehaviour* Found = Container->FindChildById(Id)) return Found;
    for (ElementBehaviour* Child : Container->Children)
    {
        Element* Placed = Child->PlacedElement;
        if (!Placed) continue;
        const s32 Kind = Placed->GetKind();
        // The range test relies on the instance kinds being consecutive in the enum, and it guards
        // the cast below. An area that contained itself would make this recursion endless.
        if (Kind < ELEMENT_AreaInstance || Kind > ELEMENT_RadioButtonInstance) continue;
        if (ElementBehaviour* Found = FindElement(Id, static_cast<AreaInstance*>(Placed)->Link.TargetArea))
            return Found;
    }
    return nullptr;
}

AutonomousAreaInstance* PageHandler::FindAutonomousInstance(u32 Id, const Area* Container)
{
    ElementBehaviour* Found = FindElement(Id, Container);
    if (!Found || !Found->PlacedElement) return nullptr;
    const s32 Kind = Found->PlacedElement->GetKind();
    // Only the first match is tested: when it is of another kind the answer is null, even if a
    // later element has the same id.
    if (Kind < ELEMENT_AutonomousAreaInstance || Kind > ELEMENT_RadioButtonInstance) return nullptr;
    return static_cast<AutonomousAreaInstance*>(Found->PlacedElement);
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
    // After a reset the first animation starts on the next tick, while the second waits at time 0
    // for its delay.
    EntryDelay1 = 0;
    EntryDelay2 = kEntryAnimation2Delay;
}

Element* GetInstanceElement(ElementBehaviour* Instance)
{
    return Instance ? Instance->PlacedElement : nullptr;
}

ListElement* GetInstanceList(ElementBehaviour* Instance)
{
    return static_cast<ListElement*>(GetInstanceElement(Instance));
}

AreaInstance* GetInstanceArea(ElementBehaviour* Instance)
{
    return static_cast<AreaInstance*>(GetInstanceElement(Instance));
}

void ShowElementText(TextElement* Element, const char16_t* Shown)
{
    if (!Element || !Shown) return;
    Element->Text.Set(Shown);
    // A resolved string takes precedence over the element's own text, as in ShownText, so leaving
    // it set would hide the new text.
    Element->ResolvedString = nullptr;
    Element->MarkChanged();
}
