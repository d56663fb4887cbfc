// Element: the base of everything shown inside an area or page (area and
// button-like instances, images, shapes, texts, edit boxes, lists,
// placeholders). An element is placed by an element behaviour, which owns it;
// the element owns its current key, the values it shows now. Every kind shares
// one table of 24 operations (geometry, drawing, timing, events) and replaces
// only entries of it.
// Geometry: shape kinds (IMAGE, RECTSHAPE, TEXT, PLACEHOLDER, RICHTEXT) keep
// their rectangle in the key; instance kinds keep a position and a scale in
// the key and take their size from their local bounds.
#pragma once

#include "ui/pyrel/elements/ui_area_link.h"
#include "ui/pyrel/base/ui_enums.h"
#include "ui/pyrel/base/ui_containers.h"
#include "ui/pyrel/text/ui_edit_window.h"
#include "ui/pyrel/base/ui_keys.h"
#include "ui/pyrel/text/ui_text_layout.h"

namespace pyrel
{
class ElementBehaviour;
class InteractiveBehaviour;

// Key codes of the key-event record that the instances react to.
enum EUiKeyCode : u32
{
    UIKEY_Character = 0, // the host's character event: the record holds the unit
    UIKEY_Backspace = 8,
    UIKEY_Activate = 13,
    UIKEY_Escape = 27,
    UIKEY_End = 35,
    UIKEY_Home = 36,
    UIKEY_Left = 37,
    UIKEY_Up = 38,
    UIKEY_Right = 39,
    UIKEY_Down = 40,
    UIKEY_Delete = 46,
    UIKEY_Activate2 = 47,
    UIKEY_Escape2 = 48,
    UIKEY_Escape3 = 53,
};

// A key event; the first word is the key code.
struct UiKeyEvent
{
    u32 Code = 0;
    // The typed code unit of a UIKEY_Character event.
    char16_t Unit = 0;
};

// A pointer event of a host that has a pointer.
struct UiPointerEvent
{
    UiPoint Point;
};

class Element : public UiObject
{
public:
    ~Element() override { delete CurrentKey; }
    void Accept(UiVisitor& Visitor) override { Visitor.VisitElement(this); }
    // Kinds without a look of their own (or whose host class draws) draw
    // nothing here.
    virtual void Draw() {}
    // The element's kind (EElementKind).
    virtual s32 GetKind() const = 0;
    // Out holds zeros on entry. Rotation and pivot play no part.
    virtual void GetBounds(UiRect& Out);
    // Point is in the parent's coordinates; both edges of the local bounds
    // count as inside.
    virtual bool HitTest(const UiPoint& Point);
    virtual void GetLocalBounds(UiRect& Out) { GetBounds(Out); }
    // The owning area's playing flag changed.
    virtual void SetPlaying(bool Playing) { (void)Playing; }
    // The owning area jumped to Time.
    virtual void SetTime(s32 Time) { (void)Time; }
    // The owning area advanced.
    virtual void Tick(s32 Time, s32 Elapsed)
    {
        (void)Time;
        (void)Elapsed;
    }
    virtual void Interpolate(const InterpolationStep& Step);
    // Copies the current key of Other, an element of the same kind.
    virtual void CopyFrom(const Element& Other);
    // Events of the placing interactive behaviour: each goes to its handlers,
    // true when one handled it.
    virtual bool OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key);
    virtual bool OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key);
    virtual bool OnMouseDown(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event);
    virtual bool OnMouseUp(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event);
    virtual bool OnMouseDblClick(InteractiveBehaviour* Behaviour, u32 Value);
    virtual bool OnMouseMove(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event);
    virtual bool OnMouseEnter(InteractiveBehaviour* Behaviour);
    virtual bool OnMouseLeave(InteractiveBehaviour* Behaviour);
    // The placing behaviour's enabled, pressed, focus, over or tick state
    // changed.
    virtual void OnBehaviourChanged(ElementBehaviour* Behaviour) { (void)Behaviour; }
    // No kind answers true and nothing relies on it.
    virtual bool QuerySpare() const { return false; }
    // The point three quarters down the horizontal centre line of the
    // bounds, packed (x low).
    virtual u32 GetAnchor();

    // Owned; null until the element factory or the scene loader gives one.
    ColorKey* CurrentKey = nullptr;
};

// Pushes the matrix stack with the key's transform: translation to the
// position, rotation about the pivot, scale. False (nothing pushed) without a
// stack or when it refuses.
bool PushKeyTransform(const ScaleKey& Key);

// Shape kinds keep their rectangle in the key; instance kinds a position and
// a scale.
bool IsShapeKind(s32 Kind);
bool IsInstanceKind(s32 Kind);

class Area;
class Bitmap;
class StringEntry;
struct StringKey;

// AREAINST: shows an area symbol (the link's target) inside another area or
// page under its own transform and colour; the link's time mode drives the
// target's clock. It can replace the text and the bitmap the target's
// children show, as a whole or child by child, so one symbol serves many
// buttons with different labels.
class AreaInstance : public Element
{
public:
    ~AreaInstance() override;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitAreaInstance(this); }
    // Passed on to every child of the target.
    void MarkChanged() override;
    void Draw() override;
    s32 GetKind() const override { return ELEMENT_AreaInstance; }
    // The target's bounds; unchanged without a target.
    void GetLocalBounds(UiRect& Out) override;
    void SetPlaying(bool Playing) override;
    void SetTime(s32 Time) override;
    void Tick(s32 Time, s32 Elapsed) override;
    // The key, and the text and bitmap of another instance.
    void CopyFrom(const Element& Other) override;

    // The localized text of the string key for the child with the id;
    // setting it again replaces it.
    void SetLocalizedText(const u32& ChildId, const StringKey& Key);
    // Null when the child has no override (or its string was not found).
    const char16_t* FindTextOverride(u32 ChildId) const;
    // The localized string that replaces the instance's own text (null when
    // the key is not found).
    void ResolveText(const StringKey& Key);
    void SetChildBitmap(const u32& ChildId, Bitmap* Image);
    Bitmap* FindChildBitmap(u32 ChildId) const;
    // The symbol the instance gives for Key (null allowed); setting it again
    // replaces it.
    void SetSymbolOverride(u32 Key, Area* Symbol);
    // Null when the key has none.
    Area* FindSymbolOverride(u32 Key) const;
    // One level deeper on the draw state's text and bitmap stacks with what
    // the child shows instead of its own; false (nothing pushed) when a stack
    // is full.
    bool PushOverrides(const ElementBehaviour& Child);
    void PopOverrides();

    struct TextOverride
    {
        u32 ChildId;
        StringEntry* Entry; // null when the key was not found
    };
    struct BitmapOverride
    {
        u32 ChildId;
        Bitmap* Image;
    };
    struct SymbolOverride
    {
        u32 ChildId; // the key
        Area* Symbol;
    };

    UiWideString Text;
    AreaLink Link;
    Bitmap* OwnBitmap = nullptr;
    UiHeapVector<TextOverride>* TextOverrides = nullptr;
    StringEntry* ResolvedText = nullptr;
    UiHeapVector<BitmapOverride>* BitmapOverrides = nullptr;
    UiHeapVector<SymbolOverride>* SymbolOverrides = nullptr;
};

// AUTONOMOUSAREAINST: an area instance with its own copy of the target's
// clock, so that instances of one symbol each show their own point of its
// animation.
class AutonomousAreaInstance : public AreaInstance
{
public:
    // Called before every draw with the user value.
    using DrawCallback = void (*)(AutonomousAreaInstance* Instance, uintptr_t UserValue);

    void Accept(UiVisitor& Visitor) override { Visitor.VisitAutonomousAreaInstance(this); }
    void Draw() override;
    s32 GetKind() const override { return ELEMENT_AutonomousAreaInstance; }
    void GetBounds(UiRect& Out) override;
    void SetPlaying(bool Playing) override { (void)Playing; }
    void Tick(s32 Time, s32 Elapsed) override;

    DrawCallback Callback = nullptr;
    // Hosts keep pointers here: pointer-sized, not 32 bits.
    uintptr_t UserValue = 0;
    // The target's time and playing flag as this instance last left them.
    s32 OwnTime = 0;
    u8 OwnPlaying = 1;

private:
    // Puts the own time on the target.
    void ApplyOwnTime();
};

// BUTTONINST: turns keys into focus moves, activation and escape for its
// interactive behaviour, and shows the behaviour's visual state by jumping a
// Button or CheckBox target to the state's frames. The check-box and
// radio-button instances change only their kind and visitor index.
class ButtonInstance : public AutonomousAreaInstance
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitButtonInstance(this); }
    s32 GetKind() const override { return ELEMENT_ButtonInstance; }
    void SetPlaying(bool Playing) override { (void)Playing; }
    void SetTime(s32 Time) override { (void)Time; }
    bool OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key) override;
    bool OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key) override;
    bool OnMouseDown(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event) override;
    bool OnMouseUp(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event) override;
    bool OnMouseEnter(InteractiveBehaviour* Behaviour) override;
    bool OnMouseLeave(InteractiveBehaviour* Behaviour) override;
    void OnBehaviourChanged(ElementBehaviour* Behaviour) override;

    // 0: events only reach the handlers (no focus moves, activation, escape,
    // pressed or over changes).
    u8 Navigation = 1;
};

class CheckBoxInstance : public ButtonInstance
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitCheckBoxInstance(this); }
    s32 GetKind() const override { return ELEMENT_CheckBoxInstance; }
};

class RadioButtonInstance : public ButtonInstance
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitRadioButtonInstance(this); }
    s32 GetKind() const override { return ELEMENT_RadioButtonInstance; }
};

// The base of the text-bearing elements: owns the text and the formatting
// switches, chooses what to show (an enclosing area instance's override, a
// localized string or its own text), counts, measures and draws it through
// the text runs its kind supplies.
class TextElementBase : public Element
{
public:
    // The format word.
    enum : u32
    {
        TEXT_OffsetMask = 0xFFFFu, // text offset override (s16)
        TEXT_AutoSize = 1u << 16,  // the rectangle is measured from the text
        TEXT_LastLine = 1u << 17,  // results of the last draw
        TEXT_MoreBelow = 1u << 18,
        TEXT_HAlignShift = 19, // 3 bits, ETextHAlign
        TEXT_VAlignShift = 22, // 3 bits, signed, ETextVAlign
        TEXT_WordWrap = 1u << 25,
        TEXT_Clip = 1u << 26,
        TEXT_Ellipsis = 1u << 27,
        TEXT_OffsetOverride = 1u << 28,
    };

    explicit TextElementBase(const char16_t* InText = u"");
    void Accept(UiVisitor& Visitor) override { Visitor.VisitTextElementBase(this); }
    void Draw() override;
    void GetBounds(UiRect& Out) override;
    // The current key, the text, the alignments and the switches.
    void CopyFrom(const Element& Other) override;
    // Shows the localized string of Key; a found string empties the own text.
    virtual void SetStringKey(const StringKey& Key);
    // Extends Rect's right and bottom from its left and top by the size of
    // the shown text.
    virtual void MeasureText(UiRect& Rect);
    // Line counts of Text after the ellipsis or the word-wrap pass, which
    // insert their line breaks into Text.
    virtual s32 CountLinesEllipsis(UiWideString& Text);
    virtual s32 CountLinesWrapped(UiWideString& Text);
    // Measures Text into Out's results (line count, lines, sizes).
    virtual void Measure(const UiWideString& Text, TextLayoutState& Out);
    // The lines a draw lays Text out in: the ellipsis or word-wrap pass
    // (which insert their breaks into Text) unless the size follows the
    // text, else one more than the line feeds.
    s32 CountLayoutLines(UiWideString& Text);
    virtual s32 GetLayoutCount() const = 0;
    virtual TextRun* GetLayout(s32 Index, const UiWideString& Text) = 0;
    virtual void FillLayoutParams(TextLayoutState& Params) = 0;

    // Replaces the own text by the UTF-8 text (at most 254 units; a cut
    // never splits a character) and drops the localized string.
    void SetTextUtf8(const char* Utf8);
    // The override, else the localized string, else the own text.
    const char16_t* GetShownText() const;
    s32 GetHAlign() const { return s32((Format >> TEXT_HAlignShift) & 7); }
    s32 GetVAlign() const { return s32(s32(Format << (29 - TEXT_VAlignShift)) >> 29); }
    void SetAlignment(s32 Horizontal, s32 Vertical);
    void SetFormatBit(u32 Bit, bool On) { Format = On ? Format | Bit : Format & ~Bit; }
    // Drawing takes the text offset from here instead of the key.
    void SetOffsetOverride(bool On, s16 Offset);

    UiWideString Text;
    TextLayoutState Params;
    u32 Format = 0;
    StringEntry* ResolvedString = nullptr;

protected:
    const TextKey& Key() const { return *static_cast<const TextKey*>(CurrentKey); }
    // Runs the ellipsis (or word-wrap) pass over the layouts.
    s32 CountLines(UiWideString& Text, bool Ellipsis);
};

// TEXT: text drawn with one named font inside the element's rectangle.
class TextElement : public TextElementBase
{
public:
    // Style switches.
    enum : u8
    {
        STYLE_0 = 0x01,
        STYLE_1 = 0x02,
        STYLE_2 = 0x04,
    };

    void Accept(UiVisitor& Visitor) override { Visitor.VisitTextElement(this); }
    s32 GetKind() const override { return ELEMENT_Text; }
    void Draw() override;
    // The base's copy, then the named font and the style switches.
    void CopyFrom(const Element& Other) override;
    void MeasureText(UiRect& Rect) override;
    s32 GetLayoutCount() const override { return 1; }
    TextRun* GetLayout(s32 Index, const UiWideString& Text) override;
    void FillLayoutParams(TextLayoutState& Out) override;

    float GetFontScale() const;
    float GetTrackingPixels() const;
    // X of the first line of Text relative to the rectangle's left.
    s32 GetAlignOffset(const char16_t* Shown) const;
    // The named font's font, or null.
    FontBase* GetFontObject() const { return Font ? Font->Font : nullptr; }

    NamedFont* Font = nullptr; // the scene's; not owned
    u32 LayoutValue = 0;
    u8 Style = 0;
    TextLayout Layout;
};

// IMAGE: one bitmap of a scene shown in the element's rectangle, animated
// through image keys. The runtime keeps the data and the geometry; the host's
// subclass draws it.
class ImageElement : public Element
{
public:
    // The draw mode word.
    enum : u32
    {
        IMAGE_BlendMask = 0xFFu,      // blend mode (enumeration 13)
        IMAGE_AddressShift1 = 8,      // 4 bits, first texture address mode (enumeration 14)
        IMAGE_AddressShift2 = 12,     // 4 bits, second texture address mode
        IMAGE_DrawModeMask = 0xFFFFu, // what a copy takes over
    };

    void Accept(UiVisitor& Visitor) override { Visitor.VisitImageElement(this); }
    s32 GetKind() const override { return ELEMENT_Image; }
    // The key's rectangle; at natural size its width and height are the
    // bitmap's.
    void GetBounds(UiRect& Out) override;
    // The bitmap's pixel rectangle, all zero without a bitmap.
    void GetLocalBounds(UiRect& Out) override;
    // The in-between rectangles of a natural-size key follow the bitmap's
    // size; the stored keys are left as they were.
    void Interpolate(const InterpolationStep& Step) override;
    // The key, the bitmap, the blend mode and both address modes.
    void CopyFrom(const Element& Other) override;

    s32 GetBlendMode() const { return s32(DrawMode & IMAGE_BlendMask); }
    s32 GetAddressMode(u32 Index) const
    {
        return s32((DrawMode >> (Index ? IMAGE_AddressShift2 : IMAGE_AddressShift1)) & 0xF);
    }
    void SetBlendMode(s32 Mode) { DrawMode = (DrawMode & ~IMAGE_BlendMask) | (u32(Mode) & IMAGE_BlendMask); }
    void SetAddressMode(u32 Index, s32 Mode)
    {
        const u32 Shift = Index ? IMAGE_AddressShift2 : IMAGE_AddressShift1;
        DrawMode = (DrawMode & ~(0xFu << Shift)) | ((u32(Mode) & 0xF) << Shift);
    }

    u32 DrawMode = 0;
    // A scene's bitmap (not owned); null when none.
    Bitmap* Image = nullptr;

private:
    const ImageKey& Key() const { return *static_cast<const ImageKey*>(CurrentKey); }
};

// RECTSHAPE: a rectangle filled with the key colour and optionally outlined
// with the key's border. The runtime keeps the data; the host's subclass
// draws it.
class RectShapeElement : public Element
{
public:
    enum : u8
    {
        SHAPE_Filled = 0x01,
        SHAPE_Outlined = 0x02,
    };

    void Accept(UiVisitor& Visitor) override { Visitor.VisitRectShapeElement(this); }
    s32 GetKind() const override { return ELEMENT_RectShape; }
    // The key, then the filled and outlined switches.
    void CopyFrom(const Element& Other) override;

    bool IsFilled() const { return (ShapeFlags & SHAPE_Filled) != 0; }
    bool IsOutlined() const { return (ShapeFlags & SHAPE_Outlined) != 0; }
    void SetShapeFlag(u8 Flag, bool On) { ShapeFlags = On ? u8(ShapeFlags | Flag) : u8(ShapeFlags & ~Flag); }

    u8 ShapeFlags = SHAPE_Filled;
};

// One cell of a list row.
struct ListCell : UiAllocated
{
    UiWideString Text;
    // Shown as the bitmap of the cell's child (a Bitmap pointer, or 0 for the
    // child's own): hosts keep pointers here, so it is pointer-sized.
    uintptr_t Value = 0;
};

// One row of a list: its label, the caller's value, a cell per column (made
// on the first write to any of them) and the row symbol's animation state as
// this row last left it.
struct ListRow : UiAllocated
{
    ListRow() = default;
    ~ListRow();
    ListRow(const ListRow&) = delete;
    ListRow& operator=(const ListRow&) = delete;

    UiWideString Label;
    // Opaque to the list; pointer-sized, since the menus keep pointers here.
    uintptr_t UserValue = 0;
    UiVector<ListCell*> Cells; // owned
    s32 SymbolTime = 0;
    u8 SymbolPlaying = 1;
};

// LIST: a scrolling list of rows drawn with a Button symbol of a scene (the
// row symbol), between two optional arrow symbols. Columns are ids of the row
// symbol's children: each child with a column's id shows that column's cell.
// The list keeps a selection, scrolls it into view (minimal moves or centred)
// and turns keys and pointer events into selection moves, focus moves,
// activation and escape. Every row and each arrow keep their own point of
// their symbol's animation, although they share one symbol.
// Costs: rows, cells and strings are separate blocks; finding a column is a
// linear scan of the columns; a draw or hit test runs Layout first.
class ListElement : public Element
{
public:
    // List flags.
    enum : u8
    {
        LIST_Interactive = 0x01,
        LIST_ShowSelection = 0x02,
        LIST_ShowSelectionUnfocused = 0x04,
        LIST_CentredScrolling = 0x08,
        LIST_HasFocus = 0x10,
        LIST_ArrowsNeedRefresh = 0x20,
        LIST_Horizontal = 0x40,
        LIST_PageArrows = 0x80, // the arrows follow whether the rows exceed a page
    };
    // List switches.
    enum : u8
    {
        LISTSWITCH_Wrap = 0x01,
        LISTSWITCH_Second = 0x02,
    };
    // Row mode.
    enum : u8
    {
        ROWMODE_WholeRow = 0x01, // clear: cell mode, with a focused column
    };
    // Pressed and hover items besides rows.
    enum : s16
    {
        ITEM_None = -1,
        ITEM_UpArrow = -2,
        ITEM_DownArrow = -3,
    };
    // Arrow placement (enumeration 9).
    enum : s32
    {
        ARROWS_TopAndBottom = 0,
        ARROWS_LeftAndRight = 1,
    };
    // Visual states of the row and arrow symbols (enumeration 5).
    enum : s32
    {
        STATE_Enabled = 0,
        STATE_Pressed = 1,
        STATE_Disabled = 2,
        STATE_Selected = 3,
        STATE_Over = 4,
    };
    // Rows beyond this could not be selected (the selection is 16 bits).
    static constexpr u32 kMaxRows = 0x7FFF;

    ListElement(bool CentredScrolling, bool ShowSelection, bool ShowSelectionUnfocused)
        : Flags(u8(LIST_Interactive | LIST_ArrowsNeedRefresh |
                   (CentredScrolling ? LIST_CentredScrolling : 0) | (ShowSelection ? LIST_ShowSelection : 0) |
                   (ShowSelectionUnfocused ? LIST_ShowSelectionUnfocused : 0)))
    {
    }
    // Frees the rows; the links go with the list, the symbols they reach stay.
    ~ListElement() override;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitListElement(this); }
    void Draw() override;
    s32 GetKind() const override { return ELEMENT_List; }
    // The union of the arrow and rows rectangles, relative to the key position.
    void GetLocalBounds(UiRect& Out) override;
    // Each arrow, and each row in turn, advances its own saved clock.
    void Tick(s32 Time, s32 Elapsed) override;
    // The key, the row gap, both switches, the rows per page, the horizontal
    // bit and the arrow placement; no rows, columns or links.
    void CopyFrom(const Element& Other) override;
    bool OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key) override;
    bool OnKeyUp(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key) override;
    // The pointer events answer true only for a list that is not interactive.
    bool OnMouseDown(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event) override;
    bool OnMouseUp(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event) override;
    bool OnMouseMove(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event) override;
    bool OnMouseLeave(InteractiveBehaviour* Behaviour) override;
    // Follows the behaviour's focus.
    void OnBehaviourChanged(ElementBehaviour* Behaviour) override;
    // Centre and three quarters down the selected row's slot.
    u32 GetAnchor() override;

    // The index of the key, appending it when absent; -1 when the array
    // cannot grow.
    s32 AddColumn(u32 Key);
    // Appends a row (the first becomes the selection) and lays out again;
    // the new index, or -1 when it cannot be made or the list is full.
    s32 AddRow(const char16_t* Label, uintptr_t UserValue);
    s32 AddRowWide(const UiWideString& Label, uintptr_t UserValue);
    // Frees the rows (the columns stay); no selection, first row 0.
    void Clear();
    // Selects Row (-1: none) and refreshes what the change concerns; Scroll
    // brings it into view. False, and nothing changes, for a row outside.
    bool SetSelection(s32 Row, bool ForceRefresh, bool Scroll);
    void ScrollToSelection();
    // False, and nothing changes, for a row outside.
    bool SetFirstVisibleRow(s32 Row);
    // Replace a cell's text or value, giving the row its cells first. False
    // for a row or column outside, or when a block cannot be made.
    bool SetCellTextWide(s32 Row, s32 Column, const UiWideString& Text);
    bool SetCellText(s32 Row, s32 Column, const char16_t* Text);
    bool SetCellValue(s32 Row, s32 Column, uintptr_t Value);
    // Where the rows start, packed (x low); the rows of a short list are
    // centred along the list axis.
    u32 GetRowOrigin();
    // Places the up arrow, the rows and the down arrow from the key position.
    void Layout();

    u32 GetRowCount() const { return Rows.Num(); }
    u32 GetColumnCount() const { return Columns.Num(); }
    // Null outside.
    const ListRow* GetRow(s32 Row) const;
    bool IsHorizontal() const { return (Flags & LIST_Horizontal) != 0; }

    // The item at a point of the parent's coordinates: a row, an arrow, or
    // ITEM_None.
    s32 HitTestItem(UiPoint Point);
    // The row whose slot holds a point of the rows' coordinates, or ITEM_None.
    s32 RowAtPoint(UiPoint Point);
    void SetPressedItem(s32 Item);
    void SetHoverItem(s32 Item);
    // Show the visual state of a row or arrow (Button and CheckBox symbols
    // only) and keep its symbol's time.
    void RefreshRow(s32 Row);
    void RefreshUpArrow();
    void RefreshDownArrow();
    void RefreshItem(s32 Item);

    s16 RowsOriginX = -100; // -100: not taken yet
    s16 RowsOriginY = -100;
    u8 RowsPerPage = 0;
    u8 Switches = 0;
    s8 RowGap = 0; // pixels between two rows
    s32 UpArrowTime = 0;
    s32 DownArrowTime = 0;
    u8 UpArrowPlaying = 1;
    u8 DownArrowPlaying = 1;
    AreaLink RowLink;
    AreaLink UpArrowLink;
    AreaLink DownArrowLink;
    UiVector<ListRow*> Rows; // owned
    UiVector<u32> Columns;
    // In the parent's coordinates, from Layout.
    UiRect UpArrowRect;
    UiRect RowsRect;
    UiRect DownArrowRect;
    u8 VisibleRowCount = 0;
    s16 FirstVisibleRow = 0;
    s16 Selection = ITEM_None;
    s16 PressedItem = ITEM_None;
    s16 HoverItem = ITEM_None;
    s32 ArrowPlacement = ARROWS_TopAndBottom;
    u8 Flags;
    u8 RowMode = ROWMODE_WholeRow;
    u8 FocusedColumn = 255;

private:
    s32 AppendRow(const char16_t* Label, u32 Length, uintptr_t UserValue);
    // Row Index's cell Column, the row's cells made first; null outside.
    ListCell* PrepareCell(s32 Row, s32 Column);
    // The selection moves of the keys and arrows; true when it moved.
    bool MovePrevious();
    bool MoveNext();
    // After the user moved the selection: tells the handlers (SetFocus
    // again) and clears pressed and hover.
    void AfterUserMove(InteractiveBehaviour* Behaviour);
    // Selects Row for the user, scrolling it into view.
    void SelectForUser(InteractiveBehaviour* Behaviour, s32 Row);
    // Left and Right outside cell moves: horizontal lists move the
    // selection, vertical ones the focus.
    void MoveSideways(InteractiveBehaviour* Behaviour, bool Next);
    void ClearPointerItems();
    // The point in the coordinates the rectangles are in.
    UiPoint ToListPoint(UiPoint Point) const;
    void ApplyState(const AreaLink& Link, s32 State, s32& Time, u8& Playing);
    void DrawArrow(Area* Symbol, s32 Time, const UiRect& Rect, UiPoint Origin);
    void DrawRow(s32 Row, float X, float Y);
    void UpdateCellState(s32 Row, s32 Column, ElementBehaviour& Child);
    // Height (vertical) or width (horizontal) of the row symbol.
    s32 RowExtent(const UiRect& SymbolBounds) const;
};

// EDITBOX: a single-line text entry. It draws no glyphs itself: a TEXT
// element inside a linked symbol (the text box) shows the visible part of
// the text, and a second linked symbol is the caret. It keeps the text, an
// optional maximum length and mask character (password entry), the text as
// editing began (restored on cancel) and the edit window that chooses what
// is visible.
// Costs: an insert or delete moves the units after it; a masked box keeps a
// second string of the same length.
class EditBoxElement : public Element
{
public:
    // The longest text the box holds.
    static constexpr u32 kMaxTextLength = 0xFFFF;

    EditBoxElement();
    // The strings and links go with the box, the symbols they reach stay.
    ~EditBoxElement() override = default;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitEditBoxElement(this); }
    void Draw() override;
    s32 GetKind() const override { return ELEMENT_EditBox; }
    // The text-box symbol's bounds; zeros without one.
    void GetLocalBounds(UiRect& Out) override;
    void Tick(s32 Time, s32 Elapsed) override;
    // The key, the maximum length and the mask character.
    void CopyFrom(const Element& Other) override;
    // Characters (code 0 with a unit), editing and caret keys, Enter, Escape.
    bool OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key) override;
    // Also puts the caret at the point.
    bool OnMouseDown(InteractiveBehaviour* Behaviour, const UiPointerEvent* Event) override;
    bool OnMouseEnter(InteractiveBehaviour* Behaviour) override;
    bool OnMouseLeave(InteractiveBehaviour* Behaviour) override;
    // Shows the visual state, the caret while focused, and begins or commits
    // the edit as the focus comes and goes.
    void OnBehaviourChanged(ElementBehaviour* Behaviour) override;

    // The text, cut to the maximum length; the caret goes to its end.
    void SetText(const UiWideString& NewText);
    void SetText(const char16_t* NewText);
    // 0: the text is shown as it is.
    void SetMaskChar(char16_t Mask);
    void BeginEdit();
    // Restore puts back the text as it was when editing began.
    void EndEdit(bool Restore);
    // Puts the caret before the unit nearest to a point of the parent's
    // coordinates (needs a text child with a font).
    void PlaceCaretAt(UiPoint Point);
    // The text-box symbol's first TEXT child, or null.
    TextElement* FindTextChild() const;
    // What the edit window measures and shows: the text or its mask.
    const UiWideString& GetDisplayed() const { return *Displayed; }

    u16 MaxLength = 0;     // code units; 0: no limit
    u16 MaskCharacter = 0; // 0: no mask
    EditWindow Window;
    s32 TextBoxTime = 0;
    u8 TextBoxPlaying = 1;
    AreaLink TextBoxLink;
    AreaLink CaretLink;
    UiWideString Text;
    UiWideString SavedText;
    UiWideString MaskedText; // only while a mask is set
    u8 Editing = 0;

private:
    void RebuildMask();
    // Insert into or remove from the text and, while masked, the mask.
    bool InsertUnit(u16 Index, char16_t Unit);
    void RemoveUnit(u16 Index);
    // Clamps the caret into the text before an edit.
    u16 ClampedCaret() const;
    // Takes the text child's box width, font, scale, alignment and tracking.
    void SyncWindow(TextElement* Child);
    void DrawCaret(TextElement* Child, const UiWideString& Visible, u32 KeyColor);

    const UiWideString* Displayed = &Text;
};

// PLACEHOLDER: marks a rectangle that the host fills.
class PlaceholderElement : public Element
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitPlaceholderElement(this); }
    s32 GetKind() const override { return ELEMENT_Placeholder; }
};
} // namespace pyrel
