// Scenes and their symbols: a scene holds the symbols of one scene file
// (areas, pages, buttons, check boxes, cursors) and its bitmaps. Areas carry
// the timelines and element trees; pages add focus and listeners; buttons and
// check boxes keep the frames of their visual states.
// Costs: lookups of children by id and of neighbours are linear scans.
#pragma once

#include "ui/pyrel/ui_element.h"
#include "ui/pyrel/ui_enums.h"
#include "ui/pyrel/ui_object.h"
#include "ui/pyrel/ui_visitor.h"

namespace pyrel
{
class ElementBehaviour;
class EventHandler;
class InteractiveBehaviour;

class Scene : public UiObject
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitScene(this); }
};

// The loaded scenes, as the scene manager keeps them.
using SceneList = UiVector<Scene*>;

// A symbol: a named group of placed elements that share one timeline. The
// time advances while the area plays; each child maps it onto its key frames.
// The area owns its children.
class Area : public UiObject
{
public:
    enum : u8
    {
        AREA_Playing = 0x01,
        AREA_Visible = 0x02,
    };

    ~Area() override;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitArea(this); }
    // Advances the time while playing; the children tick either way.
    virtual void Tick(s32 Elapsed);
    // The children in order, while visible.
    virtual void Draw();
    // The symbol kind (EObjectKind).
    virtual s32 GetSymbolKind() const { return OBJECT_Area; }

    // Sets the playing flag and tells every child's element when it changes.
    void SetEnabled(bool Playing);
    // Jumps to Time; the children run the actions reached when RunActions.
    void SetState(s32 Time, bool RunActions);
    void SetVisible(bool Visible, bool Propagate);
    // Takes ownership; false when the vector cannot grow.
    bool AddChild(ElementBehaviour* Child);
    // The child, no longer owned, or null when absent.
    ElementBehaviour* RemoveChild(ElementBehaviour* Child);
    s32 IndexOfChild(const ElementBehaviour* Child) const;
    ElementBehaviour* FindChildById(u32 ChildId) const;
    void ReserveChildren(s32 Count);
    // The union of the children's bounds with (0, 0, 0, 0).
    void GetBounds(UiRect& Out) const;

    bool IsPlaying() const { return (Flags & AREA_Playing) != 0; }
    bool IsVisible() const { return (Flags & AREA_Visible) != 0; }

    u16 FrameDuration = 100; // ms
    s32 Time = 0;            // ms
    UiVector<ElementBehaviour*> Children;
    u32 Id = 0;
    u8 Flags = AREA_Playing | AREA_Visible;
};

class Cursor;
class PageListener;

// One screen: an area that the page stack shows, with the keyboard focus
// among its interactive children and the listeners that see everything that
// happens to it (newest first).
class Page : public Area
{
public:
    ~Page() override;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitPage(this); }
    // The area's tick, the last cursor's, then the listeners.
    void Tick(s32 Elapsed) override;
    void Draw() override;
    s32 GetSymbolKind() const override { return OBJECT_Page; }

    // Kills the old focus and sets the new one.
    void SetFocus(InteractiveBehaviour* Behaviour);
    // Listeners first, then the focused element; non-zero when the element
    // handled it.
    u32 DispatchKeyDown(const UiKeyEvent* Key);
    u32 DispatchKeyUp(const UiKeyEvent* Key);
    // Keeps a reference; false when the list cannot grow.
    bool AddListener(PageListener* Listener);
    // The newest listener with a reference added, or null.
    void GetTopListener(PageListener*& Out) const;
    // Gives every interactive child the handler / takes every handler away.
    void AttachListener(EventHandler* Handler);
    void DetachListeners();
    void OnActivated();
    void OnDeactivated();
    void OnCovered(Page* Above);
    void OnUncovered(Page* Removed);
    // True when a listener consumed it.
    bool NotifyPointerReleased();
    bool HasVisibleFocusable() const;
    // Focused = the first interactive child holding the focus, if any.
    void SyncFocus();
    // Focuses the first enabled child marked as default focus, else the
    // first enabled one, and kills the focus of the others.
    void SelectDefaultFocus();

    InteractiveBehaviour* Focused = nullptr;
    InteractiveBehaviour* PointerOver = nullptr;
    u32 PointerFlag = 0;
    UiVector<PageListener*> Listeners;
    UiVector<Cursor*> Cursors;
};

// An area with one stretch of frames per visual state.
class Button : public Area
{
public:
    Button();
    void Accept(UiVisitor& Visitor) override { Visitor.VisitButton(this); }
    s32 GetSymbolKind() const override { return OBJECT_Button; }

    // Jumps Symbol to the first frame of State; starts it playing first when
    // asked and the time changes.
    static void GotoState(Area& Symbol, s32 State, bool Notify, bool StartPlaying);

    // First frame of each state: 5 for buttons, 10 for check boxes.
    UiVector<s32> StateFrames;
};

// Five unticked and five ticked stretches.
class CheckBox : public Button
{
public:
    CheckBox();
    void Accept(UiVisitor& Visitor) override { Visitor.VisitCheckBox(this); }
    s32 GetSymbolKind() const override { return OBJECT_CheckBox; }
};

// The second base of a cursor: an interface with only a destructor.
class CursorInterface
{
public:
    virtual ~CursorInterface() = default;
};

// A page's pointer image, drawn offset by its hot spot.
class Cursor : public Area, public CursorInterface
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitCursor(this); }
    void Draw() override;
    s32 GetSymbolKind() const override { return OBJECT_Cursor; }

    s16 HotSpotX = 0;
    s16 HotSpotY = 0;
};

// An image of the scene; the host's subclass loads it.
class Bitmap : public UiObject
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitBitmap(this); }
};
} // namespace pyrel
