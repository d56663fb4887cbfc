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

#include "ui/pyrel/ui_area_link.h"
#include "ui/pyrel/ui_enums.h"
#include "ui/pyrel/ui_containers.h"
#include "ui/pyrel/ui_keys.h"
#include "ui/pyrel/ui_text_layout.h"

namespace pyrel
{
class ElementBehaviour;
class InteractiveBehaviour;

// Key codes of the key-event record that the instances react to.
enum EUiKeyCode : u32
{
    UIKEY_Activate = 13,
    UIKEY_Escape = 27,
    UIKEY_Left = 37,
    UIKEY_Up = 38,
    UIKEY_Right = 39,
    UIKEY_Down = 40,
    UIKEY_Activate2 = 47,
    UIKEY_Escape2 = 48,
    UIKEY_Escape3 = 53,
};

// A key event; the first word is the key code.
struct UiKeyEvent
{
    u32 Code = 0;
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

// Shape kinds keep their rectangle in the key; instance kinds a position and
// a scale.
bool IsShapeKind(s32 Kind);
bool IsInstanceKind(s32 Kind);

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

    UiWideString Text;
    AreaLink Link;
    Bitmap* OwnBitmap = nullptr;
    UiHeapVector<TextOverride>* TextOverrides = nullptr;
    StringEntry* ResolvedText = nullptr;
    UiHeapVector<BitmapOverride>* BitmapOverrides = nullptr;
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

    NamedFont* Font = nullptr; // the scene's; not owned
    u32 LayoutValue = 0;
    u8 Style = 0;
    TextLayout Layout;

private:
    FontBase* GetFontObject() const { return Font ? Font->Font : nullptr; }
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

// LIST: rows drawn with a row symbol between two optional arrow symbols.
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
        LIST_ArrowsNeedRefresh = 0x20,
        LIST_Horizontal = 0x40,
    };
    // List switches.
    enum : u8
    {
        LISTSWITCH_Wrap = 0x01,
        LISTSWITCH_Second = 0x02,
    };

    ListElement(bool CentredScrolling, bool ShowSelection, bool ShowSelectionUnfocused)
        : Flags(u8(LIST_Interactive | LIST_ArrowsNeedRefresh |
                   (CentredScrolling ? LIST_CentredScrolling : 0) | (ShowSelection ? LIST_ShowSelection : 0) |
                   (ShowSelectionUnfocused ? LIST_ShowSelectionUnfocused : 0)))
    {
    }
    void Accept(UiVisitor& Visitor) override { Visitor.VisitListElement(this); }
    s32 GetKind() const override { return ELEMENT_List; }

    u8 RowsPerPage = 0;
    u8 Switches = 0;
    s8 RowGap = 0; // pixels between two rows
    AreaLink RowLink;
    AreaLink UpArrowLink;
    AreaLink DownArrowLink;
    s32 ArrowPlacement = 0; // enumeration 9
    u8 Flags;
};

// EDITBOX: a single-line text entry shown through a text-box symbol with a
// caret symbol.
class EditBoxElement : public Element
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitEditBoxElement(this); }
    s32 GetKind() const override { return ELEMENT_EditBox; }

    u16 MaxLength = 0;     // code units; 0: no limit
    u16 MaskCharacter = 0; // 0: no mask
    AreaLink TextBoxLink;
    AreaLink CaretLink;
};

// PLACEHOLDER: marks a rectangle that the host fills.
class PlaceholderElement : public Element
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitPlaceholderElement(this); }
    s32 GetKind() const override { return ELEMENT_Placeholder; }
};
} // namespace pyrel
