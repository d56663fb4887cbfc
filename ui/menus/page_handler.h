// Page handlers: every page the UI manager opens is driven by one handler,
// the event handler of the page's interactive instances and, through its
// embedded listener, a listener of the page (activation, deactivation and
// the page tick). This is the part of the handler that the UI manager drives:
// binding at opening, the opening animation that blocks input, the two
// delayed entry animations, the thirty tickable slots, element lookup and
// the questions the key path asks. Handlers are shared and counted
// (UiAddRef, UiRelease); the embedded listener holds one reference of its
// own, so the page never destroys it.
#pragma once

#include "ui/pyrel/ui_event_handler.h"

namespace pyrel
{
class AutonomousAreaInstance;
class ElementBehaviour;
class Page;
} // namespace pyrel

class PageHandler;

// An object a handler ticks from its page tick.
class Tickable
{
public:
    virtual void Tick(s32 Elapsed) = 0;

protected:
    ~Tickable() = default;
};

// Registered on the first page its handler opens.
class PageHandlerListener final : public pyrel::PageListener
{
public:
    // Raises the UI manager's HUD cache mode for the HUD pages, then asks the
    // handler.
    bool OnPageActivated(pyrel::Page* Notifier) override;
    bool OnPageDeactivated(pyrel::Page* Notifier) override;
    bool OnPageTick(pyrel::Page* Notifier, s32 Elapsed) override;

    // Null until the handler's first opening.
    PageHandler* Handler = nullptr;
};

class PageHandler : public pyrel::EventHandler
{
public:
    static constexpr s32 kTickableSlots = 30;
    static constexpr u32 kEntryAnimation1Id = 0x316d8f2f;
    static constexpr u32 kEntryAnimation2Id = 0xb489779c;
    static constexpr s32 kEntryAnimation2Delay = 300; // ms

    // Count 0, listener enabled without a handler, empty tickable slots.
    PageHandler();

    // Binds the handler to the page (the listener only the first time),
    // notes whether the page animates and blocks input until it has done so.
    virtual void OnOpen(pyrel::Page* Opened, bool KeepPrevious);
    virtual void OnChildClosed(PageHandler* Child, s32 ChildResult);
    virtual void OnChildOpened();
    // True while the opening animation plays: keys are then not dispatched.
    virtual bool IsInputBlocked();
    // False lets the game see every key (the HUD).
    virtual bool ConsumesKeys();
    // Called by the UI manager once per engine tick for the top page.
    virtual void OnEngineTick();
    virtual bool ShowsFocusHighlight(pyrel::ElementBehaviour* Instance);
    virtual bool WantsKeyRepeat();
    // The page tick: the end of the opening animation, the entry animations'
    // delays, then the tickable slots in order.
    virtual void Tick(s32 Elapsed);
    virtual void OnOpeningDone();
    virtual bool OnPageDeactivated();
    virtual bool OnPageActivated();

    // The instance with the id among the container's children, else
    // depth-first through the areas of its instance children; null when none.
    static pyrel::ElementBehaviour* FindElement(u32 Id, const pyrel::Area* Container);
    // Slot 0 to 29; replaces what was there.
    void SetTickable(s32 Index, Tickable* Object);
    // State 0 and stopped, with their delays of 0 and 300 ms.
    void ResetEntryAnimations();

    pyrel::AutonomousAreaInstance* EntryAnimation1 = nullptr;
    pyrel::AutonomousAreaInstance* EntryAnimation2 = nullptr;
    s32 EntryDelay1 = 0;
    s32 EntryDelay2 = 0;
    bool IsChild = false;
    bool HasAnimation = false;
    bool AnimationPlaying = false;
    bool Opening = false;
    pyrel::Page* Page = nullptr;
    PageHandler* Parent = nullptr;
    s32 Result = 0;
    bool HasPendingPage = false;
    u32 PendingPageId = 0;
    PageHandlerListener Listener;
    Tickable* Tickables[kTickableSlots] = {};
};

// The handler of the page last opened as a child page, or null.
extern PageHandler* g_ActiveChildHandler;
