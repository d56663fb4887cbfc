// Text layout: text elements lay out and draw their UTF-16 text through text
// runs. A run covers a number of consecutive code units and carries one text
// property; TextLayout, the "TextString" run, covers a whole text and does
// the work: word wrap, ellipsis fitting, line measuring, alignment and
// drawing through the font. Every pass starts from a freshly reset
// TextLayoutState that the text element fills.
// Lines end at U+000A; the layout inserts U+0001 as its own line break (the
// markers are stepped over without counting toward a run's units); U+000D is
// ignored.
// Costs: every pass walks the run's units once; a wrap or ellipsis break
// inserts one unit into the working text (a move of the rest of it).
#pragma once

#include "ui/pyrel/base/ui_containers.h"
#include "ui/pyrel/text/ui_fonts.h"
#include "ui/pyrel/base/ui_object.h"

namespace pyrel
{
// The line-break marker the layout inserts.
constexpr char16_t kTextBreakMarker = 0x0001;

// The game's text-reveal state (owned by its UI manager): while Active, a
// run's countdown draws its first frames with the pass flag clear.
struct TextRevealState
{
    u8 Active = 0;
    u32 Countdown = 0;
};

// Null: no reveal.
extern TextRevealState* g_UiTextReveal;

enum ETextProperty : s32
{
    TEXTPROP_Font = 0,
    TEXTPROP_TextString = 6,
    TEXTPROP_AreaInstance = 14,
    TEXTPROP_Count = 16,
};

enum ETextHAlign : s32
{
    TEXTALIGN_Left = 0,
    TEXTALIGN_Center = 1,
    TEXTALIGN_Right = 2,
    TEXTALIGN_Justify = 3,
};

enum ETextVAlign : s32
{
    TEXTVALIGN_Top = 0,
    TEXTVALIGN_Center = 1,
    TEXTVALIGN_Bottom = 2,
};

struct TextLine
{
    float JustifyExtra = 0.0f; // added to each blank
    float Height = 0.0f;
    float Width = 0.0f;
    float LowExtent = 0.0f;
    float HighExtent = 0.0f;
};

// Told about every drawn line; none is installed by the runtime.
class TextLineHook
{
public:
    // A line after more than one line break.
    virtual void OnLine(const TextDrawParams& Text, const TextDrawParams& Shadow) = 0;
    // The first line or a line after a single line break.
    virtual void OnNextLine(const TextDrawParams& Text, const TextDrawParams& Shadow) = 0;

protected:
    ~TextLineHook() = default;
};

class TextLayoutState
{
public:
    TextLayoutState() { Reset(); }
    TextLayoutState(const TextLayoutState&) = delete;
    TextLayoutState& operator=(const TextLayoutState&) = delete;

    void Reset();
    FontBase* GetFont() const;
    // Height / the font's nominal height for scalable fonts, else 1.
    float FontScale() const;
    // Tracking in pixels, rounded half away from zero; 0 without a font.
    float TrackingPixels() const;
    // Height of a line of this font: the wanted height when scalable, else
    // the nominal height; 0 without a font.
    float LineHeightOfFont() const;
    void NextLine();
    s32 AlignX() const;
    s32 AlignY() const;
    s16 LineY() const;
    bool LineVisible(s32 Y) const;
    s32 BoxWidth() const { return s32(Box.Right) - s32(Box.Left); }
    s32 BoxHeight() const { return s32(Box.Bottom) - s32(Box.Top); }
    // Takes Other's line count, lines, widest line and total height.
    void CopyResults(const TextLayoutState& Other);

    // Line records: reading past the end gives zeros, writing extends.
    TextLine GetLine(s32 Index) const;
    // Moves the total height (and the line spacing after the first line).
    void SetLineHeight(s32 Index, float Height);
    // Raises the widest line.
    void SetLineWidth(s32 Index, float Width);
    void SetLineJustify(s32 Index, float Extra);
    void SetLineExtents(s32 Index, float Low, float High);
    bool HasLine(s32 Index) const { return Index >= 0 && u32(Index) < Lines.Num(); }

    NamedFont* Font;
    u8 Style;        // bits 0-2: the text element's style switches
    u32 Color;       // 0xAARRGGBB
    u32 ShadowColor; // 0xAARRGGBB
    s8 ShadowX;
    s8 ShadowY;
    s16 Tracking;     // thousandths of the font height
    float FontHeight; // wanted height
    float XOrigin;
    float XCursor;
    float VerticalOffset;
    float YCursor;
    UiRect Box;
    s32 LineCount;
    s32 CurrentLine;
    s32 UnitIndex;
    float AnchorFactor; // multiplies the total height in a line's y
    s16 YOffset;
    s16 LineSpacing;
    u8 Ellipsis;
    u8 Clip;
    u8 AutoSize;
    s32 HAlign;
    s32 VAlign;
    float WidestLine;
    float TotalHeight;
    UiVector<TextLine> Lines;
    TextLineHook* LineHook;
    u32 LayoutValue; // the text element's, carried unchanged
    u8 LastLineReached;
    u8 MoreBelow;

private:
    TextLine& Line(s32 Index);
};

// Positions a pass keeps between runs.
struct TextWrapCursor
{
    s32 X = 0;
    s32 LineStart = 0;
    s32 LastBreak = -1;
};

struct TextMeasureCursor
{
    s32 BlankCount = 0;
    s32 TrailingBlanks = 0;
    float TrailingBlankWidth = 0.0f;
};

class TextRun : public UiObject
{
public:
    void Accept(UiVisitor&) override {}
    virtual void Reset() = 0;
    virtual s32 GetProperty() const = 0;
    virtual void CopyFrom(const TextRun& Other) { (void)Other; }
    // False when the text ended or drawing stopped.
    virtual bool Draw(UiWideString& Text, TextLayoutState& State) = 0;
    virtual bool Skip(TextLayoutState& State) = 0;
    virtual void Wrap(UiWideString& Text, TextLayoutState& State, TextWrapCursor& Cursor) = 0;
    // False once the text is cut.
    virtual bool FitEllipsis(UiWideString& Text, TextLayoutState& State, s32& X) = 0;
    // False once measuring stops.
    virtual bool Measure(const UiWideString& Text, TextLayoutState& State, TextMeasureCursor& Cursor) = 0;
    virtual bool Advance(s32 Position, TextLayoutState& State) = 0;
    // Flags: one per text property. True when this run's property was set.
    virtual bool MergeProperties(bool (&Flags)[TEXTPROP_Count]);
    virtual u8 SkipDraw(TextLayoutState& State, u8& Out) = 0;
    virtual void ApplyFrom(const TextRun* Other)
    {
        if (Other) CopyFrom(*Other);
    }
};

class TextLayout : public TextRun
{
public:
    void Reset() override { UnitCount = 0; }
    s32 GetProperty() const override { return TEXTPROP_TextString; }
    void CopyFrom(const TextRun& Other) override;
    bool Draw(UiWideString& Text, TextLayoutState& State) override;
    bool Skip(TextLayoutState& State) override;
    void Wrap(UiWideString& Text, TextLayoutState& State, TextWrapCursor& Cursor) override;
    bool FitEllipsis(UiWideString& Text, TextLayoutState& State, s32& X) override;
    bool Measure(const UiWideString& Text, TextLayoutState& State, TextMeasureCursor& Cursor) override;
    bool Advance(s32 Position, TextLayoutState& State) override;
    bool MergeProperties(bool (&Flags)[TEXTPROP_Count]) override;
    u8 SkipDraw(TextLayoutState& State, u8& Out) override;

    u16 UnitCount = 0;

private:
    // The pass flag of the next DrawText, from the reveal state and the
    // countdown.
    bool NextPassFlag();
};

// Height / the font's nominal height for a scalable font, else 1 (also
// without a font).
float FontScaleFor(const FontBase* Font, float Height);
// Tracking (thousandths of the font height) in pixels, rounded half away
// from zero; 0 without a font.
float TrackingPixelsFor(const FontBase* Font, float Height, s16 Tracking);
// X of a line of width Width for the horizontal alignment: inside a box of
// width Box, or around the origin with AutoSize.
s32 AlignOffset(s32 HAlign, bool AutoSize, s32 Box, s32 Width);

// Blank, "-", ",", ":", ";" and "/".
bool IsTextBreakChar(char16_t Unit);
} // namespace pyrel
