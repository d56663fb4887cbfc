// Text elements: the common text base and TEXT.
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_matrix_stack.h"
#include "ui/pyrel/text/ui_registries.h"
#include "ui/pyrel/text/ui_string_table.h"

namespace pyrel
{
namespace
{
// Longest text, in UTF-16 units, that SetTextUtf8 keeps; its buffer has one unit more.
constexpr u32 kUtf8TextUnits = 254;

// Decodes one UTF-8 character at Text into Out (1 or 2 units); returns the
// bytes it used. A malformed sequence gives U+FFFD for one byte.
u32 DecodeUtf8(const unsigned char* Text, char16_t (&Out)[2], u32& Units)
{
    const u32 Lead = Text[0];
    // The high bits of the lead byte give the length: 0xE2 >> 4 is 14, so three bytes. A stray
    // continuation byte or a lead of 0xF8 and up gives 0, which is rejected below.
    u32 Length = Lead < 0x80 ? 1 : (Lead >> 5) == 6 ? 2 : (Lead >> 4) == 14 ? 3 : (Lead >> 3) == 30 ? 4 : 0;
    u32 Code = Length == 1 ? Lead : Length == 2 ? Lead & 0x1F : Length == 3 ? Lead & 0x0F : Lead & 0x07;
    for (u32 I = 1; I < Length; ++I)
    {
        // The terminating zero fails this test too, so a sequence cut off by the end of the string
        // is never read past it.
        if ((Text[I] & 0xC0) != 0x80)
        {
            Length = 0;
            break;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        Code = (Code << 6) | (Text[I] & 0x3F);
    }
    // Smallest code that needs each length. Anything lower is an overlong form: C0 80 decodes to
    // 0, below 0x80, so it cannot slip a zero unit into the text.
    static constexpr u32 Smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (Length == 0 || Code < Smallest[Length] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
    {
        Out[0] = 0xFFFD;
        Units = 1;
        return 1;
    }
    if (Code < 0x10000)
    {
        Out[0] = char16_t(Code);
        Units = 1;
    }
    else
    {
        // Surrogate pair: U+1F600 less 0x10000 is 0xF600, whose top ten bits give 0xD83D and low
        // ten bits 0xDE00.
        Out[0] = char16_t(0xD800 + ((Code - 0x10000) >> 10));
        Out[1] = char16_t(0xDC00 + ((Code - 0x10000) & 0x3FF));
        Units = 2;
    }
    return Length;
}
} // namespace

TextElementBase::TextElementBase(const char16_t* InText)
{
    Text.Set(InText);
}

// Picks the text by priority: the draw state's top text, then the resolved table string, then the
// element's own Text. Measuring and drawing both go through here, so they agree on what is shown.
const char16_t* TextElementBase::GetShownText() const
{
    if (g_UiDrawState && g_UiDrawState->TopText()) return g_UiDrawState->TopText();
    if (ResolvedString) return ResolvedString->Text.CStr();
    return Text.CStr();
}

void TextElementBase::SetTextUtf8(const char* Utf8)
{
    // Decode UTF-8 into a local UTF-16 buffer (mbstowcs into a shared one gave UTF-32 here).
    char16_t Buffer[kUtf8TextUnits + 1];
    u32 Count = 0;
    const unsigned char* In = reinterpret_cast<const unsigned char*>(Utf8);
    while (*In)
    {
        char16_t Decoded[2];
        u32 Units = 0;
        const u32 Used = DecodeUtf8(In, Decoded, Units);
        // Checked before anything is written, so a surrogate pair is never split: at 253 units a
        // pair would make 255, and the text ends there.
        if (Count + Units > kUtf8TextUnits) break;
        for (u32 I = 0; I < Units; ++I)
            Buffer[Count++] = Decoded[I];
        In += Used;
    }
    Text.Set(Buffer, Count);
    // A resolved string takes priority over Text in GetShownText, so it must go or the new text
    // would stay hidden.
    ResolvedString = nullptr;
}

// A key that is not found, or a missing registry, leaves ResolvedString null and Text untouched,
// so the element falls back to its own text. A key that is found empties Text.
void TextElementBase::SetStringKey(const StringKey& Key)
{
    ResolvedString = g_UiStringTableRegistry ? g_UiStringTableRegistry->Find(Key) : nullptr;
    if (ResolvedString && Text.Length() != 0) Text.Set(u"", 0);
}

void TextElementBase::SetAlignment(s32 Horizontal, s32 Vertical)
{
    // Both fields are cleared first because OR alone would mix old and new values: 1 and 2 would
    // become 3. The mask of 7 keeps each value inside its three bits.
    Format &= ~((7u << TEXT_HAlignShift) | (7u << TEXT_VAlignShift));
    Format |= (u32(Horizontal) & 7) << TEXT_HAlignShift;
    Format |= (u32(Vertical) & 7) << TEXT_VAlignShift;
}

void TextElementBase::SetOffsetOverride(bool On, s16 Offset)
{
    SetFormatBit(TEXT_OffsetOverride, On);
    // The u16 cast stops a negative offset from sign-extending over the other flags: -3 is stored
    // as 0xFFFD, and Draw turns it back with an s16 cast.
    Format = (Format & ~TEXT_OffsetMask) | u16(Offset);
}

// Other must be a TextElementBase, since the cast is unchecked. Only the format bits in Copied are
// taken over; the offset override and the flags set by Draw keep this element's values.
void TextElementBase::CopyFrom(const Element& Other)
{
    Element::CopyFrom(Other);
    const TextElementBase& From = static_cast<const TextElementBase&>(Other);
    Text.Set(From.Text.CStr(), From.Text.Length());
    constexpr u32 Copied = TEXT_AutoSize | (7u << TEXT_HAlignShift) | (7u << TEXT_VAlignShift) |
                           TEXT_WordWrap | TEXT_Clip | TEXT_Ellipsis;
    Format = (Format & ~Copied) | (From.Format & Copied);
}

// Without auto size the key's rectangle is the answer. With it, Left and Top are an anchor point,
// and the measured box is moved around that point by the alignment. With Left 100 and width 40,
// centre gives 80 to 120 and the far alignment 60 to 100.
void TextElementBase::GetBounds(UiRect& Out)
{
    const UiRect& Rect = Key().Rect;
    Out.Left = Rect.Left;
    Out.Top = Rect.Top;
    if (!(Format & TEXT_AutoSize))
    {
        Out.Right = Rect.Right;
        Out.Bottom = Rect.Bottom;
        return;
    }
    // Start from an empty box: TextElement::MeasureText leaves the rectangle alone when there is
    // no font, and the bounds are then a point at the anchor.
    Out.Right = Out.Left;
    Out.Bottom = Out.Top;
    MeasureText(Out);
    const s32 H = GetHAlign();
    if (H != TEXTALIGN_Left && H != TEXTALIGN_Justify)
    {
        const s32 Width = Out.Right - Out.Left;
        const s32 Shift = H == TEXTALIGN_Center ? Width / 2 : Width;
        Out.Left = s16(Out.Left - Shift);
        Out.Right = s16(Out.Right - Shift);
    }
    const s32 V = GetVAlign();
    if (V != TEXTVALIGN_Top)
    {
        const s32 Height = Out.Bottom - Out.Top;
        const s32 Shift = V == TEXTVALIGN_Center ? Height / 2 : Height;
        Out.Top = s16(Out.Top - Shift);
        Out.Bottom = s16(Out.Bottom - Shift);
    }
}

void TextElementBase::MeasureText(UiRect& Rect)
{
    TextLayoutState Measured;
    FillLayoutParams(Measured);
    UiWideString Work;
    Work.Set(GetShownText());
    Measure(Work, Measured);
    Rect.Right = s16(Rect.Left + s32(Measured.WidestLine));
    Rect.Bottom = s16(Rect.Top + s32(Measured.TotalHeight));
}

// State and the cursors live outside the loop so that a line can continue from one run into the
// next. Wrapping visits every run, while ellipsis fitting stops at the first run that returns
// false.
s32 TextElementBase::CountLines(UiWideString& Work, bool Ellipsis)
{
    TextLayoutState State;
    FillLayoutParams(State);
    s32 X = 0;
    TextWrapCursor Cursor;
    for (s32 I = 0; I < GetLayoutCount(); ++I)
    {
        TextRun* Run = GetLayout(I, Work);
        if (!Ellipsis)
            Run->Wrap(Work, State, Cursor);
        else if (!Run->FitEllipsis(Work, State, X))
            break;
    }
    return State.LineCount;
}

s32 TextElementBase::CountLinesEllipsis(UiWideString& Work)
{
    return CountLines(Work, true);
}

s32 TextElementBase::CountLinesWrapped(UiWideString& Work)
{
    return CountLines(Work, false);
}

// Ellipsis wins over word wrap, and auto size turns both off. What remains is one line plus one
// per newline, so "a\nb" counts 2 and an empty text 1.
s32 TextElementBase::CountLayoutLines(UiWideString& Work)
{
    const bool AutoSize = (Format & TEXT_AutoSize) != 0;
    if ((Format & TEXT_Ellipsis) && !AutoSize) return CountLinesEllipsis(Work);
    if ((Format & TEXT_WordWrap) && !AutoSize) return CountLinesWrapped(Work);
    s32 Lines = 1;
    for (const char16_t* P = Work.CStr(); *P; ++P)
        Lines += *P == u'\n';
    return Lines;
}

// Works on a fresh state, so Out changes only through CopyResults and Draw can pass Params in
// after filling it.
void TextElementBase::Measure(const UiWideString& Work, TextLayoutState& Out)
{
    TextLayoutState State;
    FillLayoutParams(State);
    TextMeasureCursor Cursor;
    for (s32 I = 0; I < GetLayoutCount(); ++I)
        if (!GetLayout(I, Work)->Measure(Work, State, Cursor)) break;
    Out.CopyResults(State);
}

// The order matters: the parameters are filled first because filling resets them, then lines are
// counted and the text measured, and only then do the runs draw with those results.
void TextElementBase::Draw()
{
    // A failed push must return without the Pop below, or the stack would lose an entry that
    // belongs to a caller.
    if (!g_UiMatrixStack->Push()) return;
    const TextKey& K = Key();
    g_UiMatrixStack->Translate(K.Rect.Left, K.Rect.Top, 0.0f);
    g_UiMatrixStack->Rotate(K.Pivot.X, K.Pivot.Y, 0.0f, K.Angle);
    FillLayoutParams(Params);

    UiWideString Work;
    Work.Set(GetShownText());
    Params.LineCount = CountLayoutLines(Work);
    Measure(Work, Params);

    Params.AnchorFactor = K.Scroll;
    // Replaces the key's offset that FillLayoutParams stored.
    if (Format & TEXT_OffsetOverride) Params.YOffset = s16(Format & TEXT_OffsetMask);
    for (s32 I = 0; I < GetLayoutCount(); ++I)
    {
        // Fetched again after counting, because counting gets Work as non-const and GetLayout
        // takes the unit count from its present length.
        TextRun* Run = GetLayout(I, Work);
        Run->Countdown = Countdown;
        if (!Run->Draw(Work, Params)) break;
    }
    SetFormatBit(TEXT_LastLine, Params.LastLineReached != 0);
    SetFormatBit(TEXT_MoreBelow, Params.MoreBelow != 0);
    g_UiMatrixStack->Pop();
}

void TextElement::Draw()
{
    if (GetFontObject()) TextElementBase::Draw();
}

void TextElement::CopyFrom(const Element& Other)
{
    TextElementBase::CopyFrom(Other);
    const TextElement& From = static_cast<const TextElement&>(Other);
    Font = From.Font;
    // Only the low three bits are the style handed to the layout; the upper bits stay this
    // element's own.
    Style = u8((Style & ~7) | (From.Style & 7));
}

void TextElement::MeasureText(UiRect& Rect)
{
    if (Font) TextElementBase::MeasureText(Rect);
}

// There is one run for every index. It belongs to the element and its unit count is refreshed on
// each call, so callers must pass the same string they go on to lay out.
TextRun* TextElement::GetLayout(s32 Index, const UiWideString& Shown)
{
    (void)Index;
    Layout.UnitCount = u16(Shown.Length());
    return &Layout;
}

void TextElement::FillLayoutParams(TextLayoutState& Out)
{
    Out.Reset();
    const TextKey& K = Key();
    Out.Font = Font;
    Out.Style = u8(Style & 7);
    Out.Color = K.Color;
    Out.FontHeight = K.FontHeight;
    Out.ShadowColor = K.ShadowColor;
    Out.ShadowX = K.ShadowX;
    Out.ShadowY = K.ShadowY;
    Out.Tracking = K.Tracking;
    Out.Box = K.Rect;
    Out.AnchorFactor = K.Scroll;
    Out.YOffset = K.Offset;
    // The gap beyond the font height, cut toward zero: line height 20 with font height 16.5 gives
    // 3. It is negative when lines are set tighter than the font.
    Out.LineSpacing = s16(s32(float(K.LineHeight) - K.FontHeight));
    Out.Ellipsis = (Format & TEXT_Ellipsis) ? 1 : 0;
    Out.Clip = (Format & TEXT_Clip) ? 1 : 0;
    Out.AutoSize = (Format & TEXT_AutoSize) ? 1 : 0;
    Out.HAlign = GetHAlign();
    Out.VAlign = GetVAlign();
    Out.LayoutValue = LayoutValue;
}

float TextElement::GetFontScale() const
{
    return FontScaleFor(GetFontObject(), Key().FontHeight);
}

float TextElement::GetTrackingPixels() const
{
    return TrackingPixelsFor(GetFontObject(), Key().FontHeight, Key().Tracking);
}

s32 TextElement::GetAlignOffset(const char16_t* Shown) const
{
    FontBase* F = GetFontObject();
    if (!F) return 0;
    s32 FirstLine = 0;
    // Counts up to the first control character, which is a newline or the terminator at the
    // latest.
    while (Shown[FirstLine] >= 32)
        ++FirstLine;
    // Tracking goes between characters, hence one less than their count: raw width 100 at scale
    // 0.5, with five characters and tracking 2, gives 50 + 8 = 58.
    const s32 Width =
        s32(float(F->GetTextWidth(Shown)) * GetFontScale() + float(FirstLine - 1) * GetTrackingPixels());
    const UiRect& Rect = Key().Rect;
    return AlignOffset(GetHAlign(), (Format & TEXT_AutoSize) != 0, Rect.Right - Rect.Left, Width);
}
} // namespace pyrel
