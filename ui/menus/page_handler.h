// Page handlers: every page the UI manager opens is driven by one handler,
// the event handler of the page's interactive instances and, through its
// embedded listener, a listener of the page (activation, deactivation and
// the page tick). This is the part of the handler that the UI manager drives:
// binding at opening, the opening animation that blocks input, the two
// delayed entry animations, the thirty tickable slots, element lookup, the
// questions the key path asks, validation and return (closing the page with
// a result), child pages whose result comes back to the parent, and the
// message boxes (SimplePageHandler). Handlers are shared and counted
// (UiAddRef, UiRelease); the embedded listener holds one reference of its
// own, so the page never destroys it.
#pragma once

#include "ui/pyrel/behaviours/ui_event_handler.h"

namespace pyrel
{
class AreaInstance;
class AutonomousAreaInstance;
class ElementBehaviour;
class ListElement;
class Page;
class TextElement;
} // namespace pyrel

class PageHandler;

// What a message box (ShowMessageBox) reports to its parent's OnChildClosed:
// the button it was closed with.
enum EMessageBoxResult : s32
{
    MBR_NoButton = 0,
    MBR_FirstButton = 1,
    MBR_SecondButton = 2, // the middle one
    MBR_ThirdButton = 3,
};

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

    // Page 0xeea7046f, the large message box.
    static constexpr u32 kLargeMessageBoxPageId = 0xeea7046f;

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
    // True for a page that takes text typed on the desk's keyboard: while it
    // is the top page, typed characters reach it as character keys and
    // Backspace as its key (the name entry).
    virtual bool TakesTypedText() { return false; }
    // The page tick: the end of the opening animation, the entry animations'
    // delays, then the tickable slots in order.
    virtual void Tick(s32 Elapsed);
    virtual void OnOpeningDone();
    // Removes the top page, tells the parent of a child, forgets the active
    // child and opens the pending page, if any.
    virtual void OnValidated();
    virtual bool OnPageDeactivated();
    // Removes the top page; the page below a page that was not a child
    // starts again (state 0, enabled) and the entry animations are reset;
    // then tells the parent of a child and forgets the active child.
    virtual void OnReturned();
    virtual bool OnPageActivated();

    // Validates with the activated element's id; answers true.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;

    // Result := Value, the opening ends, then OnValidated / OnReturned.
    void Validate(s32 Value);
    void ValidateAndReturn(s32 Value);
    // As a child: kept over this page, linked to this handler as its parent
    // and made the active child. Otherwise it replaces the top page and no
    // child is active. Null when no loaded scene has the page.
    PageHandler* OpenPage(u32 PageId, bool AsChild);
    // The same, removing the top page first when RemoveTop; a page opened
    // not as a child has no pending page and this handler's entry
    // animations are reset.
    PageHandler* OpenChildPage(u32 PageId, bool AsChild, bool RemoveTop);
    // Opens the message box page that fits the text's line count as a child
    // and fills it (title may be null); null when the page is not loaded.
    PageHandler* ShowMessageBox(const char16_t* Title, const char16_t* Text, s32 Caption1, s32 Caption2,
                                s32 Caption3, s32 Focus, bool UseLargePage);
    // Lines of a message box text: breaks at CR, LF, CR LF and LF CR, and
    // after 26 characters (the character arriving then is the break).
    static s32 CountMessageLines(const char16_t* Text);
    // The message box page for the line count.
    static u32 MessageBoxPageFor(s32 Lines, bool HasTitle, bool UseLargePage);

    // The instance with the id among the container's children, else
    // depth-first through the areas of its instance children; null when none.
    static pyrel::ElementBehaviour* FindElement(u32 Id, const pyrel::Area* Container);
    // FindElement's instance when it is of an autonomous kind, else null.
    static pyrel::AutonomousAreaInstance* FindAutonomousInstance(u32 Id, const pyrel::Area* Container);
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

// The element behind an instance, as the kind the caller expects (not
// checked); null for a null instance.
pyrel::Element* GetInstanceElement(pyrel::ElementBehaviour* Instance);
pyrel::ListElement* GetInstanceList(pyrel::ElementBehaviour* Instance);
pyrel::AreaInstance* GetInstanceArea(pyrel::ElementBehaviour* Instance);
// Shows Shown instead of the element's localised string; nothing for a null
// element or text.
void ShowElementText(pyrel::TextElement* Element, const char16_t* Shown);

// The handler of the page last opened as a child page, or null.
extern PageHandler* g_ActiveChildHandler;
