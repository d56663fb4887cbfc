/*
 * Breaks, measures and draws text one run at a time over a shared TextLayoutState, whose UnitIndex
 * passes from run to run, so runs must go in text order. Wrap and FitEllipsis put break markers
 * into the text itself; Measure turns markers and newlines into line records; Draw places the
 * units by those records. Measure and Draw both advance CurrentLine and YCursor, so these must be
 * rewound, with the records kept, before drawing.
 */
#include "ui/pyrel/text/ui_text_layout.h"

#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/base/ui_keys.h"

namespace pyrel
{
TextRevealState* g_UiTextReveal = nullptr;

namespace
{
constexpr float kDefaultTextHeight = 10.0f;

s32 ScreenHeight()
{
    return g_UiDrawState ? g_UiDrawState->ScreenHeight : 480;
}

// The index after Count units from Start, markers stepped over; stops at
// the terminator.
s32 RunEnd(const UiVector<char16_t>& Units, s32 Start, u32 Count)
{
    s32 Index = Start;
    // A marker uses up none of Count: from 0 with Count 3, the units a, marker, b, c end at 4. A
    // marker right behind the run is left to the next one.
    while (Count > 0 && Units[u32(Index)] != 0)
    {
        if (Units[u32(Index)] != kTextBreakMarker) --Count;
        ++Index;
    }
    return Index;
}

// Is the unit at Index the last one of the text (markers stepped over)?
bool IsLastUnit(const UiVector<char16_t>& Units, s32 Index)
{
    s32 Next = Index + 1;
    while (Units[u32(Next)] == kTextBreakMarker)
        ++Next;
    return Units[u32(Next)] == 0;
}

s32 UnitAdvance(FontBase* Font, char16_t Unit)
{
    return Font ? Font->GetCharAdvance(Unit) : 0;
}

// The colour as the draw state's top colour tints it.
u32 TintedColor(u32 Color)
{
    // Without a draw state, or when the push fails, the default UiColor is the tint.
    UiColor Tint;
    DrawState* State = g_UiDrawState;
    const bool Pushed = State && State->PushColor();
    if (Pushed) Tint = State->TopColor();
    Tint.A *= float((Color >> 24) & 0xFF) / 255.0f;
    Tint.R *= float((Color >> 16) & 0xFF) / 255.0f;
    Tint.G *= float((Color >> 8) & 0xFF) / 255.0f;
    Tint.B *= float(Color & 0xFF) / 255.0f;
    if (Pushed)
    {
        State->TopColor() = Tint;
        State->PopColor();
    }
    return Tint.ToPacked();
}

// Cuts the text at the ellipsis marker at Index and ends it with "...".
void CutWithEllipsis(UiVector<char16_t>& Units, s32 Index)
{
    // Insert "..." at the cut (overwriting the two units after it could hit the terminator).
    while (Units.Num() > u32(Index))
        Units.RemoveAt(Units.Num() - 1);
    if (Units.Reserve(u32(Index) + 4))
    {
        Units.Add(u'.');
        Units.Add(u'.');
        Units.Add(u'.');
    }
    Units.Add(0);
}
} // namespace

bool IsTextBreakChar(char16_t Unit)
{
    return Unit == u' ' || Unit == u'-' || Unit == u',' || Unit == u':' || Unit == u';' || Unit == u'/';
}

void TextLayoutState::Reset()
{
    Font = nullptr;
    Style = 0;
    Color = g_UiDefaultColor;
    ShadowColor = g_UiDefaultShadowColor;
    ShadowX = 0;
    ShadowY = 0;
    Tracking = 0;
    FontHeight = kDefaultTextHeight;
    XOrigin = 0.0f;
    XCursor = 0.0f;
    VerticalOffset = 0.0f;
    YCursor = 0.0f;
    Box = g_UiDefaultRect;
    LineCount = 1;
    CurrentLine = 0;
    UnitIndex = 0;
    AnchorFactor = 0.0f;
    YOffset = 0;
    LineSpacing = 0;
    Ellipsis = 0;
    Clip = 0;
    AutoSize = 0;
    HAlign = TEXTALIGN_Left;
    VAlign = TEXTVALIGN_Top;
    WidestLine = 0.0f;
    TotalHeight = 0.0f;
    Lines.Reset();
    LineHook = nullptr;
    LayoutValue = 0;
    LastLineReached = 0;
    MoreBelow = 0;
}

FontBase* TextLayoutState::GetFont() const
{
    return Font ? Font->Font : nullptr;
}

float FontScaleFor(const FontBase* Font, float Height)
{
    // A font without a nominal height (not loaded) is drawn unscaled, not divided by zero.
    if (!Font || !Font->IsScalable() || Font->Height == 0) return 1.0f;
    return Height / float(Font->Height);
}

float TrackingPixelsFor(const FontBase* Font, float Height, s16 Tracking)
{
    if (!Font) return 0.0f;
    // Tracking is in thousandths of the drawn height, rounded to whole pixels with halves going
    // away from zero: a scalable font at height 20 with tracking 75 gives 1.5, so 2.
    const float V = FontScaleFor(Font, Height) * float(Font->Height) * float(Tracking) / 1000.0f;
    return float(s32(V < 0.0f ? V - 0.5f : V + 0.5f));
}

// An auto-sized text is placed about its origin, so the box does not count: a width of 100 gives
// -50 centred and -100 right-aligned. In a box of 300 the same line gives 100 and 200.
s32 AlignOffset(s32 HAlign, bool AutoSize, s32 Box, s32 Width)
{
    if (HAlign == TEXTALIGN_Left || HAlign == TEXTALIGN_Justify) return 0;
    if (AutoSize) return HAlign == TEXTALIGN_Center ? Width / -2 : -Width;
    return HAlign == TEXTALIGN_Center ? (Box - Width) / 2 : Box - Width;
}

float TextLayoutState::FontScale() const
{
    return FontScaleFor(GetFont(), FontHeight);
}

float TextLayoutState::TrackingPixels() const
{
    return TrackingPixelsFor(GetFont(), FontHeight, Tracking);
}

float TextLayoutState::LineHeightOfFont() const
{
    FontBase* F = GetFont();
    if (!F) return 0.0f;
    return F->IsScalable() ? FontHeight : float(F->Height);
}

// Adds the height of the line being left, so that height must be recorded before this call.
void TextLayoutState::NextLine()
{
    if (HasLine(CurrentLine)) YCursor += Lines[u32(CurrentLine)].Height + float(LineSpacing);
    ++CurrentLine;
    XCursor = 0.0f;
}

s32 TextLayoutState::AlignX() const
{
    return AlignOffset(HAlign, AutoSize != 0, BoxWidth(), s32(GetLine(CurrentLine).Width));
}

s32 TextLayoutState::AlignY() const
{
    if (VAlign == TEXTVALIGN_Top) return 0;
    const s32 H = s32(TotalHeight);
    if (AutoSize) return VAlign == TEXTVALIGN_Center ? -(H / 2) : -H;
    const s32 C = BoxHeight() - H;
    return VAlign == TEXTVALIGN_Center ? C / 2 : C;
}

// Y grows upwards and gives a line's lower edge. On a screen 480 high, top-aligned lines of height
// 20 without offsets or spacing get 460, then 440.
s16 TextLayoutState::LineY() const
{
    if (!HasLine(CurrentLine)) return 0;
    const float Y = float(ScreenHeight()) - Lines[u32(CurrentLine)].Height - YCursor - VerticalOffset +
                    AnchorFactor * TotalHeight + float(YOffset) - float(AlignY());
    return s16(s32(Y));
}

// Hiding applies to a clipped box of fixed size, and the line must fit whole: with a screen of
// 480, a box of 100 and a line height of 20, Y from 380 to 460 is visible.
bool TextLayoutState::LineVisible(s32 Y) const
{
    if (!HasLine(CurrentLine)) return false;
    if (!Clip || AutoSize) return true;
    const s32 Screen = ScreenHeight();
    return Screen - BoxHeight() <= Y && float(Y) <= float(Screen) - Lines[u32(CurrentLine)].Height;
}

// Takes over the measurements but no position or style. If the reserve fails the list stays empty,
// and LineVisible then hides the lines.
void TextLayoutState::CopyResults(const TextLayoutState& Other)
{
    LineCount = Other.LineCount;
    Lines.Reset();
    if (Lines.Reserve(Other.Lines.Num()))
        for (const TextLine& L : Other.Lines)
            Lines.Add(L);
    WidestLine = Other.WidestLine;
    TotalHeight = Other.TotalHeight;
}

TextLine TextLayoutState::GetLine(s32 Index) const
{
    return HasLine(Index) ? Lines[u32(Index)] : TextLine{};
}

// Fills the list up to Index with empty lines, so a setter may write to a line that has no record
// yet.
TextLine& TextLayoutState::Line(s32 Index)
{
    static TextLine Spare;
    while (Index >= 0 && Lines.Num() <= u32(Index))
        if (!Lines.Add(TextLine{})) break;
    if (!HasLine(Index))
    {
        // Out of memory (or a negative index): the write goes nowhere.
        Spare = {};
        return Spare;
    }
    return Lines[u32(Index)];
}

void TextLayoutState::SetLineHeight(s32 Index, float Height)
{
    TextLine& L = Line(Index);
    TotalHeight += Height - L.Height;
    if (CurrentLine != 0) TotalHeight += float(LineSpacing);
    L.Height = Height;
}

void TextLayoutState::SetLineWidth(s32 Index, float Width)
{
    Line(Index).Width = Width;
    if (Width > WidestLine) WidestLine = Width;
}

void TextLayoutState::SetLineJustify(s32 Index, float Extra)
{
    Line(Index).JustifyExtra = Extra;
}

void TextLayoutState::SetLineExtents(s32 Index, float Low, float High)
{
    TextLine& L = Line(Index);
    L.LowExtent = Low;
    L.HighExtent = High;
}

bool TextRun::MergeProperties(bool (&Flags)[TEXTPROP_Count])
{
    Flags[TEXTPROP_TextString] = false;
    Flags[TEXTPROP_AreaInstance] = false;
    Flags[GetProperty()] = true;
    return false;
}

void TextLayout::CopyFrom(const TextRun& Other)
{
    if (const TextLayout* Layout = dynamic_cast<const TextLayout*>(&Other)) UnitCount = Layout->UnitCount;
}

bool TextLayout::Skip(TextLayoutState& State)
{
    State.UnitIndex += UnitCount;
    return true;
}

bool TextLayout::Advance(s32 Position, TextLayoutState& State)
{
    State.UnitIndex += UnitCount;
    return Position >= State.UnitIndex;
}

u8 TextLayout::SkipDraw(TextLayoutState& State, u8& Out)
{
    Out = 0;
    Skip(State);
    return 0;
}

bool TextLayout::MergeProperties(bool (&Flags)[TEXTPROP_Count])
{
    // The flag is still set when the run merged before had the same property; the style flags
    // gathered since are then kept.
    if (Flags[GetProperty()]) return true;
    // The style properties that apply to a text string.
    for (s32 P : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 13})
        Flags[P] = false;
    TextRun::MergeProperties(Flags);
    return false;
}

// Breaks lines greedily at the box width. Cursor carries the width, start and last break position
// of the unfinished line from run to run. After a marker goes in, the units behind it are measured
// again for the new line.
void TextLayout::Wrap(UiWideString& Text, TextLayoutState& State, TextWrapCursor& Cursor)
{
    UiVector<char16_t>& Units = Text.GetUnits();
    if (Units.IsEmpty()) return;
    FontBase* Font = State.GetFont();
    const float Scale = State.FontScale();
    const float Tracking = State.TrackingPixels();
    const float Box = float(State.BoxWidth());
    s32 Index = State.UnitIndex;
    s32 End = RunEnd(Units, Index, UnitCount);
    float G = 0.0f;
    while (Index < End)
    {
        const char16_t Unit = Units[u32(Index)];
        if (Unit == kTextBreakMarker || Unit == u'\r')
        {
            ++Index;
            continue;
        }
        if (Unit == u'\n')
        {
            ++State.LineCount;
            Cursor.X = 0;
            Cursor.LastBreak = -1;
            Cursor.LineStart = Index + 1;
            G = 0.0f;
            ++Index;
            continue;
        }
        G += float(UnitAdvance(Font, Unit));
        if (float(Cursor.X) + G * Scale + float(Index - Cursor.LineStart) * Tracking > Box)
        {
            s32 At;
            // An overflowing blank stays on the old line; otherwise the break goes after the last
            // break character, or before the unit when the line has none. In a box of 30 with
            // units of 10, "ab cd" overflows at c: LastBreak is 2, the marker goes in at 3, and c,
            // now at 4, starts the next line.
            if (Unit == u' ')
                At = Index + 1;
            else if (Cursor.LastBreak >= Cursor.LineStart)
                At = Cursor.LastBreak + 1;
            else if (Index == Cursor.LineStart)
            {
                // A unit wider than the box stays on its own line.
                ++Index;
                // Its width stays in G, so the next unit is tested against an already full line.
                continue;
            }
            else
                At = Index;
            if (!Units.Insert(u32(At), kTextBreakMarker)) break;
            ++End;
            Cursor.X = 0;
            Cursor.LastBreak = -1;
            ++State.LineCount;
            G = 0.0f;
            Cursor.LineStart = At + 1;
            Index = At + 1;
            continue;
        }
        if (IsTextBreakChar(Unit)) Cursor.LastBreak = Index;
        ++Index;
    }
    if (G > 0.0f) Cursor.X += s32(G * Scale + float(Index - Cursor.LineStart) * Tracking);
    State.UnitIndex = Index;
}

// Answers true while the run fits on the single line, with X summing the widths of the runs. At a
// newline, or a unit that leaves no room for the dots, it inserts the marker where Draw later cuts
// the text.
bool TextLayout::FitEllipsis(UiWideString& Text, TextLayoutState& State, s32& X)
{
    UiVector<char16_t>& Units = Text.GetUnits();
    if (Units.IsEmpty()) return true;
    FontBase* Font = State.GetFont();
    const float Scale = State.FontScale();
    const float Tracking = State.TrackingPixels();
    const s32 Dots = Font ? Font->GetTextWidth(u"...") : 0;
    const s32 Box = State.BoxWidth();
    s32 Index = State.UnitIndex;
    const s32 End = RunEnd(Units, Index, UnitCount);
    float M = 0.0f;
    for (; Index < End; ++Index)
    {
        const char16_t Unit = Units[u32(Index)];
        if (Unit == kTextBreakMarker) continue;
        bool Cut = Unit == u'\n';
        if (!Cut)
        {
            M += float(UnitAdvance(Font, Unit));
            // The text's last unit may fill the box, others must leave room for the dots. With a
            // box of 50, dots of 12 and units of 10, "abcd" stays whole, while "abcdefgh" passes
            // the limit of 38 at d and becomes "abc...".
            const s32 Limit = IsLastUnit(Units, Index) ? Box : Box - s32(float(Dots) * Scale);
            Cut = float(X) + M * Scale + float(Index + 3) * Tracking > float(Limit);
        }
        if (Cut)
        {
            Units.Insert(u32(Index), kTextBreakMarker);
            State.UnitIndex = Index;
            return false;
        }
    }
    // Tracking is left out because the test above takes it from Index, which counts from the start
    // of the whole text.
    X += s32(M * Scale);
    State.UnitIndex = Index;
    return true;
}

// Adds to what earlier runs left on the current line, with Cursor keeping that line's blanks
// between runs. False means an ellipsis ended the text here.
bool TextLayout::Measure(const UiWideString& Text, TextLayoutState& State, TextMeasureCursor& Cursor)
{
    const UiVector<char16_t>& Units = Text.GetUnits();
    if (Units.IsEmpty()) return true;
    FontBase* Font = State.GetFont();
    const float Scale = State.FontScale();
    const float Tracking = State.TrackingPixels();
    const float H = State.LineHeightOfFont();
    const bool Justify = State.HAlign == TEXTALIGN_Justify;
    s32 Index = State.UnitIndex;
    const s32 End = RunEnd(Units, Index, UnitCount);
    float AdvanceSum = 0.0f;
    float TrackingSum = 0.0f;
    for (; Index < End; ++Index)
    {
        const char16_t Unit = Units[u32(Index)];
        const s32 Line = State.CurrentLine;
        // Done before the break test so that an empty line gets a height too.
        if (State.GetLine(Line).Height < H) State.SetLineHeight(Line, H);
        if (Unit == u' ' && Justify) ++Cursor.BlankCount;
        if (Unit == u'\n' || Unit == kTextBreakMarker)
        {
            // Blanks at the line's end and the gap after its last visible unit do not count. With
            // units of 10 and tracking 1, "ab " sums to 30 and 3, less 10 and 2, which leaves 21:
            // two units and one gap.
            const float W = State.GetLine(Line).Width + (AdvanceSum - Cursor.TrailingBlankWidth) * Scale +
                            TrackingSum - float(Cursor.TrailingBlanks + 1) * Tracking;
            if (State.Ellipsis)
            {
                State.SetLineWidth(Line, W + (float(UnitAdvance(Font, u'.')) + Tracking) * Scale * 3.0f);
                State.UnitIndex = Index;
                return false;
            }
            if (Justify)
            {
                // Blanks at the line's end are not stretched. A box of 100 and a line of 80 with
                // four inner blanks give 5 extra pixels per blank; a line ended by a newline gets
                // none.
                const s32 Blanks = Cursor.BlankCount - Cursor.TrailingBlanks;
                State.SetLineJustify(Line, Unit == kTextBreakMarker && Blanks > 0
                                               ? (float(State.BoxWidth()) - W) / float(Blanks)
                                               : 0.0f);
            }
            State.SetLineWidth(Line, W);
            State.NextLine();
            Cursor = {};
            AdvanceSum = 0.0f;
            TrackingSum = 0.0f;
            ++State.LineCount;
            continue;
        }
        if (Unit == u'\r') continue;
        const s32 A = UnitAdvance(Font, Unit);
        AdvanceSum += float(A);
        TrackingSum += Tracking;
        if (Unit == u' ')
        {
            ++Cursor.TrailingBlanks;
            Cursor.TrailingBlankWidth += float(A);
        }
        else
        {
            Cursor.TrailingBlanks = 0;
            Cursor.TrailingBlankWidth = 0.0f;
        }
        const TextLine L = State.GetLine(Line);
        const float Low = L.LowExtent < -State.VerticalOffset ? L.LowExtent : -State.VerticalOffset;
        const float High = L.HighExtent > State.VerticalOffset ? L.HighExtent : State.VerticalOffset;
        State.SetLineExtents(Line, Low, High);
    }
    // At the text's end the tracking behind the last visible unit is taken off; otherwise it
    // stays, since the next run continues the line or closes it with the same Cursor.
    const bool Ended = Units[u32(Index)] == 0;
    const s32 Line = State.CurrentLine;
    State.SetLineWidth(Line, State.GetLine(Line).Width + AdvanceSum * Scale + TrackingSum -
                                 (Ended ? float(Cursor.TrailingBlanks + 1) * Tracking : 0.0f));
    State.UnitIndex = Index;
    return true;
}

// True needs an active reveal whose countdown is 0 and a run countdown that has reached 0 too. The
// run's counter is raised to the shared one when below it and otherwise drops by one per call:
// with the shared one at 0 and its own at 2, the answers are false, false, true. Draw asks
// separately for shadow and text, so one line can take two steps.
bool TextLayout::NextPassFlag()
{
    if (!g_UiTextReveal || !g_UiTextReveal->Active) return false;
    const u32 Reveal = g_UiTextReveal->Countdown;
    const u16 C = u16(Countdown);
    if (C < Reveal)
    {
        Countdown = s16(Reveal);
        return false;
    }
    if (C != 0)
    {
        --Countdown;
        return false;
    }
    return true;
}

// Draws the run in pieces split at line breaks, aligned by the records from Measure. True means
// later runs may go on from UnitIndex; false means the text is finished or a clipped line fell
// below the box.
bool TextLayout::Draw(UiWideString& Text, TextLayoutState& State)
{
    TextDrawParams Params;
    Params.Scale = State.FontScale();
    Params.Tracking = State.TrackingPixels();
    // Bit 0 is kept and bits 1 and 2 change places: Style 3 gives 5.
    Params.Flags = u8((State.Style & 1) | ((State.Style >> 1) & 2) | ((State.Style << 1) & 4));
    TextDrawParams Shadow = Params;
    const bool HasShadow = State.ShadowX != 0 || State.ShadowY != 0;
    Params.Color = TintedColor(State.Color);
    if (HasShadow) Shadow.Color = TintedColor(State.ShadowColor);

    const s32 Screen = ScreenHeight();
    // A line below this Y has less than one font height left under it in the box: with a screen of
    // 480, a box of 100 and a font height of 20, the limit is 400 and the box ends at 380.
    const float BoxLimit = float(Screen) - (float(State.BoxHeight()) - State.FontHeight);
    UiVector<char16_t>& Units = Text.GetUnits();
    if (UnitCount == 0 || Units.IsEmpty())
    {
        State.MoreBelow = float(State.LineY()) < BoxLimit;
        return true;
    }

    FontBase* Font = State.GetFont();
    // Here a marker means the cut; in an auto-sized text it is a plain line break.
    const bool EllipsisCut = State.Ellipsis && !State.AutoSize;
    s32 Index = State.UnitIndex;
    s32 End = RunEnd(Units, Index, UnitCount);
    s32 Y = State.LineY();
    bool Result = true;
    for (;;)
    {
        s32 Breaks = 0;
        while (Index < End &&
               (Units[u32(Index)] == u'\n' || (Units[u32(Index)] == kTextBreakMarker && !EllipsisCut)))
        {
            State.NextLine();
            ++Breaks;
            ++Index;
        }
        if (Units[u32(Index)] == 0)
        {
            Result = false;
            break;
        }
        if (Index >= End) break;

        const s32 Start = Index;
        s32 Blanks = 0;
        while (Index < End && Units[u32(Index)] != u'\n')
        {
            if (Units[u32(Index)] == kTextBreakMarker)
            {
                if (!EllipsisCut) break;
                CutWithEllipsis(Units, Index);
                // End moves to the new terminator, behind the dots or, when there was no memory
                // for them, at the cut itself.
                End = Index + 3 < s32(Units.Num()) ? Index + 3 : s32(Units.Num()) - 1;
                continue;
            }
            if (Units[u32(Index)] == u' ') ++Blanks;
            ++Index;
        }
        const u32 Count = u32(Index - Start);
        const s32 X = State.AlignX() + s32(State.XCursor + State.XOrigin);
        Y = State.LineY();
        const float Extra = State.GetLine(State.CurrentLine).JustifyExtra;
        if (!State.LineVisible(Y))
        {
            // Lines run downwards, so drawing stops at one below the box; a line above the box is
            // skipped and the walk goes on.
            if (State.Clip && Y < Screen - State.BoxHeight())
            {
                Result = false;
                break;
            }
        }
        else
        {
            if (State.LineHook)
            {
                // Breaks counts the line breaks just before this piece. A piece that goes on in
                // the same line has 0 and is reported like a single break.
                if (Breaks <= 1)
                    State.LineHook->OnNextLine(Params, Shadow);
                else
                    State.LineHook->OnLine(Params, Shadow);
            }
            // The shadow goes first so that the text covers it.
            if (Font && HasShadow)
                Font->DrawText(&Units[u32(Start)], X + State.ShadowX, Y + State.ShadowY, Shadow, Count,
                               NextPassFlag(), Extra);
            if (Font) Font->DrawText(&Units[u32(Start)], X, Y, Params, Count, NextPassFlag(), Extra);
        }
        State.LastLineReached = State.CurrentLine >= State.LineCount - 1;
        const char16_t Next = Units[u32(Index)];
        if (Index >= End && Next != 0 && Next != u'\n' && Next != kTextBreakMarker)
        {
            // The run ends inside the line: the next run goes on from here.
            float Width = 0.0f;
            for (s32 I = Start; I < Index; ++I)
                Width += float(UnitAdvance(Font, Units[u32(I)])) * Params.Scale + Params.Tracking;
            // DrawText got the justify gap as well, so the next run must start behind the
            // stretched blanks.
            if (State.HAlign == TEXTALIGN_Justify) Width += float(Blanks) * Extra;
            State.XCursor += Width;
            break;
        }
    }
    State.MoreBelow = float(Y) < BoxLimit;
    State.UnitIndex = Index;
    return Result;
}
} // namespace pyrel
