// Scenes and their symbols: a scene holds the symbols of one scene file
// (areas, pages, buttons, check boxes, cursors) and its bitmaps. Areas carry
// the timelines and element trees; pages add focus and listeners; buttons and
// check boxes keep the frames of their visual states.
// Costs: lookups of children by id and of neighbours are linear scans.
#pragma once

#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_enums.h"
#include "ui/pyrel/base/ui_object.h"
#include "ui/pyrel/base/ui_visitor.h"

namespace pyrel
{
class ElementBehaviour;
class EventHandler;
class InteractiveBehaviour;

class Bitmap;
class FontBase;
class NamedFont;
class StringTable;
class UiPathBase;

// Everything one scene file brings: symbols, bitmaps, the shared fonts it
// names (one reference each), its embedded and named fonts, an optional
// string table, its name and path and the size of its virtual screen. The
// scene owns all of it but the shared fonts.
class Scene : public UiObject
{
public:
    Scene();
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitScene(this); }

    const UiString& GetName() const { return Name; }
    void SetName(const char* Text) { Name.Set(Text); }
    void SetPath(const char* Text);
    // The path's text ("" without a path object).
    void GetPathText(UiString& Out) const;
    // Takes ownership; false when the vector cannot grow.
    bool AddSymbol(Area* Symbol);
    // The symbol, no longer owned, or null when absent.
    Area* RemoveSymbol(Area* Symbol);
    // The first symbol with the id, pages and other symbols alike.
    Area* FindPageById(u32 SymbolId) const;
    Bitmap* FindBitmapById(u32 BitmapId) const;
    // Tells every bitmap of the new and the previous current bitmap.
    void SetCurrentBitmap(Bitmap* Current);
    // Takes ownership under the name; false (the font stays the caller's)
    // when the name is taken or the map cannot grow.
    bool AddEmbeddedFont(const char* FontName, FontBase* Font);
    FontBase* FindEmbeddedFont(const char* FontName) const;
    // An embedded font first, then the shared fonts by name ignoring case.
    FontBase* FindFont(const char* FontName) const;
    // Takes ownership; false when the vector cannot grow.
    bool AddNamedFont(NamedFont* Font);
    // The first named font with exactly these Length bytes as its name.
    NamedFont* FindNamedFont(const char* FontName, u32 Length) const;
    u32 CountNamedFonts() const { return NamedFonts.Num(); }
    NamedFont* GetNamedFont(u32 Index) const { return NamedFonts[Index]; }

    struct EmbeddedFont
    {
        char* Name; // UiAlloc'd copy
        FontBase* Font;
    };

    UiVector<Area*> Symbols;
    UiVector<Bitmap*> Bitmaps;
    // One reference each.
    UiVector<FontBase*> Fonts;
    // Ordered by name.
    UiVector<EmbeddedFont> EmbeddedFonts;
    UiString Name;
    UiPathBase* Path = nullptr;
    Bitmap* CurrentBitmap = nullptr;
    s16 Width = 640;
    s16 Height = 480;
    StringTable* Strings = nullptr;
    UiVector<NamedFont*> NamedFonts;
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
    // The time of State's first frame in Symbol (a Button or CheckBox);
    // false when the symbol has no state frames.
    static bool FindStateTime(const Area& Symbol, s32 State, s32& Out);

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

// A named rectangle of an image that IMAGE elements draw; the host's class
// loads the image and sets its size.
class Bitmap : public UiObject
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitBitmap(this); }
    // Loads the image named FileName for Owner; false on failure.
    virtual bool Load(Scene* Owner, UiPathBase* BasePath, const char* FileName) = 0;
    // The scene's current bitmap changed.
    virtual void OnCurrentBitmapChanged(Bitmap* Current, Bitmap* Previous) = 0;
    // The host's texture; none here.
    virtual void* GetTexture() { return nullptr; }
    virtual void Spare() {}

    // Texture coordinates of the rectangle in the image (a zero size gives
    // the float result of a division by zero).
    float GetUSize() const { return float(Right - Left) / float(Width); }
    float GetVSize() const { return float(Bottom - Top) / float(Height); }
    float GetU0() const { return float(Left) / float(Width); }
    float GetV0() const { return float(Top) / float(Height); }

    u32 Id = 0;
    s16 Left = 0;
    s16 Right = 0;
    s16 Top = 0;
    s16 Bottom = 0;
    u16 Width = 0;
    u16 Height = 0;
};

// A Button or CheckBox symbol: one that has state frames.
bool IsButtonSymbol(const Area* Symbol);

// Lookups over the loaded scenes, first match in list order.
Scene* FindSceneByPath(const SceneList& Scenes, const UiPathBase& Path);
// Ignoring letter case.
Scene* FindSceneByName(const SceneList& Scenes, const char* SceneName);
// Preferred (may be null) first, when it holds the bitmap.
Scene* FindSceneWithObject(const SceneList& Scenes, Scene* Preferred, const Bitmap* Object);
Scene* FindSceneWithNamedFont(const SceneList& Scenes, Scene* Preferred, const NamedFont* Font);

} // namespace pyrel
