/*
 * Checks how a text element picks, decodes, measures, lays out and draws its text, using fakes
 * that record glyph and matrix calls instead of rendering. The fixture gives every test an element
 * with a fresh key and the shared fake font. A test changes the key, the format bits or the text,
 * then reads back either a computed value or the recorded calls. The expected numbers rest on a
 * font that advances 10 px per unit and is 10 px high, so "abcd" measures 40 by 10.
 */
#include "ui/pyrel/tests/support/ui_text_fakes.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/text/ui_registries.h"
#include "ui/pyrel/text/ui_string_table.h"

#include <memory>

using namespace pyrel;
using pyrel::test::TextTest;

namespace
{
class UiTextElementTest : public TextTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to be ready first, because the element is pointed at its Named font
        // below.
        TextTest::SetUp();
        Text = std::make_unique<TextElement>();
        Text->CurrentKey = new TextKey;
        Text->Font = &Named;
        // The order is left, right, top, bottom: this box is 100 wide and 100 high with its corner
        // at 100, 50.
        Key().Rect = {100, 200, 50, 150};
    }

    void TearDown() override
    {
        // The element goes before the base fixture is torn down, in the reverse order of SetUp, as
        // its Font still points at Named.
        Text.reset();
        TextTest::TearDown();
    }

    // The cast holds because SetUp stores a TextKey; a test that replaces CurrentKey must keep
    // that type.
    TextKey& Key() { return *static_cast<TextKey*>(Text->CurrentKey); }

    std::unique_ptr<TextElement> Text;
};

TEST_F(UiTextElementTest, LineFeedsCountLinesWithoutWrapOrEllipsis)
{
    Text->Text.Set(u"a\nb\n");
    Text->Draw();
    // The trailing line feed opens a third, empty line, which is counted but makes no glyph call,
    // hence three lines and two calls.
    EXPECT_EQ(Text->Params.LineCount, 3);
    ASSERT_EQ(Glyphs.Calls.size(), 2u);
    EXPECT_EQ(Glyphs.Calls[0].Text, u"a");
    EXPECT_EQ(Glyphs.Calls[1].Text, u"b");
    EXPECT_EQ(Glyphs.Calls[1].Y, Glyphs.Calls[0].Y - 10);
    // The translation is the left and top of the key's rectangle, and the single Push is matched
    // by a single Pop.
    const std::vector<std::string> Expected = {"Push", "Translate 100 50 0", "Rotate 0 0 0", "Pop"};
    EXPECT_EQ(Matrices.Calls, Expected);
}

TEST_F(UiTextElementTest, WrapAndEllipsisRunTheirPassesBeforeDrawing)
{
    // The box is 40 px wide and "ab cd" needs 50, so the line breaks after the space, which stays
    // on the first line.
    Key().Rect = {0, 40, 0, 100};
    Text->Text.Set(u"ab cd");
    Text->SetFormatBit(TextElementBase::TEXT_WordWrap, true);
    Text->Draw();
    EXPECT_EQ(Text->Params.LineCount, 2);
    ASSERT_EQ(Glyphs.Calls.size(), 2u);
    EXPECT_EQ(Glyphs.Calls[0].Text, u"ab ");
    EXPECT_EQ(Glyphs.Calls[1].Text, u"cd");

    // The recorded calls pile up across draws, so the first draw's two must go before the second
    // is counted.
    Glyphs.Calls.clear();
    Text->SetFormatBit(TextElementBase::TEXT_Ellipsis, true);
    // Five units fit in 50 px; the three dots take 30 of them, which leaves room for "ab".
    Key().Rect = {0, 50, 0, 100};
    Text->Text.Set(u"abcdefgh");
    Text->Draw();
    ASSERT_EQ(Glyphs.Calls.size(), 1u);
    EXPECT_EQ(Glyphs.Calls[0].Text, u"ab...");
    EXPECT_EQ(std::u16string(Text->Text.CStr()), u"abcdefgh"); // the own text is untouched
}

TEST_F(UiTextElementTest, AutoSizeBoundsFollowTheAlignments)
{
    Text->Text.Set(u"abcd");
    Text->SetFormatBit(TextElementBase::TEXT_AutoSize, true);
    struct Case
    {
        s32 H, V;
        UiRect Bounds;
    };
    // With auto size the rectangle's left and top act as an anchor at 100, 50, and the 40 by 10
    // text is placed around it. Right alignment gives 100 - 40 = 60 as the left edge, and centring
    // gives 100 - 20 = 80 and 50 - 5 = 45.
    const Case Cases[] = {
        {TEXTALIGN_Left, TEXTVALIGN_Top, {100, 140, 50, 60}},
        {TEXTALIGN_Right, TEXTVALIGN_Top, {60, 100, 50, 60}},
        {TEXTALIGN_Center, TEXTVALIGN_Center, {80, 120, 45, 55}},
        {TEXTALIGN_Justify, TEXTVALIGN_Bottom, {100, 140, 40, 50}},
        {5, -1, {60, 100, 40, 50}}, // other values move by the whole size
    };
    for (const Case& C : Cases)
    {
        Text->SetAlignment(C.H, C.V);
        UiRect Out;
        Text->GetBounds(Out);
        EXPECT_EQ(Out.Left, C.Bounds.Left) << C.H;
        EXPECT_EQ(Out.Right, C.Bounds.Right) << C.H;
        EXPECT_EQ(Out.Top, C.Bounds.Top) << C.V;
        EXPECT_EQ(Out.Bottom, C.Bounds.Bottom) << C.V;
    }
    // Without auto size the bounds are the key's rectangle again, whatever the text measures.
    Text->SetFormatBit(TextElementBase::TEXT_AutoSize, false);
    UiRect Out;
    Text->GetBounds(Out);
    EXPECT_EQ(Out.Right, 200);
    EXPECT_EQ(Out.Bottom, 150);
}

TEST_F(UiTextElementTest, ShownTextIsTheOverrideThenTheLocalizedThenTheOwn)
{
    g_UiStringTableRegistry = new StringTableRegistry;
    StringTable* Table = new StringTable;
    Table->Id = 3;
    StringEntry* Entry = new StringEntry;
    Entry->Id = 1;
    Entry->Text.Set(u"localized");
    Table->AddEntry(Entry);
    g_UiStringTableRegistry->Add(Table);

    Text->Text.Set(u"own");
    // Table 3 exists but holds only entry 1, so the lookup fails on the entry and not on the
    // table.
    Text->SetStringKey(StringKey{3, 2}); // not found: the own text stays
    EXPECT_EQ(Text->ResolvedString, nullptr);
    EXPECT_EQ(std::u16string(Text->GetShownText()), u"own");

    Text->SetStringKey(StringKey{3, 1});
    // A key that resolves empties the own text, so the localized string is the one left to show.
    EXPECT_EQ(Text->Text.Length(), 0u);
    EXPECT_EQ(std::u16string(Text->GetShownText()), u"localized");

    ASSERT_TRUE(g_UiDrawState->PushText());
    g_UiDrawState->TopText() = u"override";
    EXPECT_EQ(std::u16string(Text->GetShownText()), u"override");
    // The override outranks the other two sources, so it has to be popped before the own text can
    // be checked below.
    g_UiDrawState->PopText();

    // Setting a text drops the resolved string; otherwise "localized" would still win over "new".
    Text->SetTextUtf8("new");
    EXPECT_EQ(Text->ResolvedString, nullptr);
    EXPECT_EQ(std::u16string(Text->GetShownText()), u"new");

    delete Table;
    delete g_UiStringTableRegistry;
    // The global outlives this test, so it is cleared to keep later code from reaching the deleted
    // registry.
    g_UiStringTableRegistry = nullptr;
}

TEST_F(UiTextElementTest, Utf8TextDecodesToUtf16AndStopsAtACharacterBoundary)
{
    // One, two, three and four byte sequences are followed by a byte that is invalid in UTF-8.
    // That byte becomes U+FFFD and decoding goes on, as the final z shows.
    Text->SetTextUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFFz");
    EXPECT_EQ(std::u16string(Text->Text.CStr()), u"a\u00E9\u20AC\U0001F600\uFFFDz");

    std::string Long(253, 'x');
    Long += "\xF0\x9F\x98\x80"; // a pair that does not fit in 254 units
    Text->SetTextUtf8(Long.c_str());
    // 253 units plus a surrogate pair would make 255, so the pair is dropped whole instead of
    // being cut in half.
    EXPECT_EQ(Text->Text.Length(), 253u);
    Text->SetTextUtf8(std::string(400, 'y').c_str());
    EXPECT_EQ(Text->Text.Length(), 254u);
}

TEST_F(UiTextElementTest, AlignOffsetPlacesTheFirstLine)
{
    Key().Rect = {0, 100, 0, 20};
    struct Case
    {
        s32 Align;
        bool AutoSize;
        s32 Offset;
    };
    // Only "abcd", the part before the line feed, is measured. In the 100 px box right alignment
    // leaves 100 - 40 = 60 and centring half of that; with auto size the offset is taken from the
    // anchor, giving -40 and -20.
    const Case Cases[] = {
        {TEXTALIGN_Right, false, 60},  {TEXTALIGN_Center, false, 30}, {TEXTALIGN_Right, true, -40},
        {TEXTALIGN_Center, true, -20}, {TEXTALIGN_Left, false, 0},    {TEXTALIGN_Justify, true, 0},
    };
    for (const Case& C : Cases)
    {
        Text->SetAlignment(C.Align, TEXTVALIGN_Top);
        Text->SetFormatBit(TextElementBase::TEXT_AutoSize, C.AutoSize);
        EXPECT_EQ(Text->GetAlignOffset(u"abcd\nlonger line"), C.Offset) << C.Align << C.AutoSize;
    }
    Key().Tracking = 100; // 1 px between the four units
    Text->SetFormatBit(TextElementBase::TEXT_AutoSize, false);
    Text->SetAlignment(TEXTALIGN_Right, TEXTVALIGN_Top);
    // Four units have three gaps, so the line is 43 px wide and 100 - 43 = 57 remains.
    EXPECT_EQ(Text->GetAlignOffset(u"abcd"), 57);
}

TEST_F(UiTextElementTest, WithoutAFontNothingIsDrawnOrMeasured)
{
    Text->Text.Set(u"abcd");
    Text->SetAlignment(TEXTALIGN_Right, TEXTVALIGN_Top);
    // The element still has its named font here, but that entry has no font object behind it;
    // further down the entry itself is removed too.
    Named.Font = nullptr;
    Text->Draw();
    EXPECT_TRUE(Matrices.Calls.empty());
    EXPECT_EQ(Text->GetAlignOffset(u"abcd"), 0);
    EXPECT_FLOAT_EQ(Text->GetFontScale(), 1.0f);
    EXPECT_FLOAT_EQ(Text->GetTrackingPixels(), 0.0f);

    Text->Font = nullptr;
    Text->SetFormatBit(TextElementBase::TEXT_AutoSize, true);
    // Right and Bottom start with values of their own, so a measurement that wrote to them would
    // show.
    UiRect Rect{7, 8, 9, 10};
    Text->MeasureText(Rect);
    EXPECT_EQ(Rect.Right, 8);
    EXPECT_EQ(Rect.Bottom, 10);
}

TEST_F(UiTextElementTest, FontHeightScalesAndTheKeyFillsTheLayout)
{
    Key().FontHeight = 20.0f;
    Key().LineHeight = 26;
    Key().Offset = 3;
    Key().Scroll = 0.5f;
    Text->Style = TextElement::STYLE_2;
    Text->LayoutValue = 77;
    Text->SetFormatBit(TextElementBase::TEXT_Clip, true);
    Text->SetAlignment(TEXTALIGN_Center, -1);
    TextLayoutState Filled;
    Text->FillLayoutParams(Filled);
    // The scale is the key's font height over the font's own, 20 / 10, and the line spacing is
    // what the line height adds to it, 26 - 20 = 6.
    EXPECT_FLOAT_EQ(Text->GetFontScale(), 2.0f);
    EXPECT_EQ(Filled.LineSpacing, 6);
    EXPECT_EQ(Filled.YOffset, 3);
    EXPECT_FLOAT_EQ(Filled.AnchorFactor, 0.5f);
    EXPECT_EQ(Filled.Style, TextElement::STYLE_2);
    EXPECT_EQ(Filled.Clip, 1);
    EXPECT_EQ(Filled.Ellipsis, 0);
    EXPECT_EQ(Filled.HAlign, TEXTALIGN_Center);
    EXPECT_EQ(Filled.VAlign, -1);
    EXPECT_EQ(Filled.LayoutValue, 77u);
    EXPECT_EQ(Text->GetLayout(5, Text->Text), Text->GetLayout(0, Text->Text));

    // From here the override of -12 takes the place of the key's Offset of 3.
    Text->SetOffsetOverride(true, -12);
    Text->SetFormatBit(TextElementBase::TEXT_Clip, false);
    Text->Text.Set(u"a");
    Text->Draw();
    EXPECT_EQ(Text->Params.YOffset, -12);
    ASSERT_EQ(Glyphs.Calls.size(), 1u);
    EXPECT_FLOAT_EQ(Glyphs.Calls[0].Params.Scale, 2.0f);
    EXPECT_EQ(Glyphs.Calls[0].Y, 378); // 480 - 20 + 0.5 x 20 - 12 - (100 - 20)
}

TEST_F(UiTextElementTest, CopyTakesTextSwitchesFontAndStyleButNotTheLocalizedString)
{
    Text->Text.Set(u"copied");
    Text->SetAlignment(TEXTALIGN_Right, TEXTVALIGN_Bottom);
    Text->SetFormatBit(TextElementBase::TEXT_WordWrap, true);
    // This switch is set so that the check below can show it is left behind, while word wrap is
    // taken over.
    Text->SetOffsetOverride(true, 4);
    Text->Style = 0x05;
    Text->LayoutValue = 9;
    TextElement Copy;
    Copy.CurrentKey = new TextKey;
    StringEntry Kept;
    // The copy starts with a string of its own, which proves that CopyFrom neither replaces nor
    // clears it.
    Copy.ResolvedString = &Kept;
    Copy.CopyFrom(*Text);
    EXPECT_EQ(std::u16string(Copy.Text.CStr()), u"copied");
    EXPECT_EQ(Copy.GetHAlign(), TEXTALIGN_Right);
    EXPECT_EQ(Copy.GetVAlign(), TEXTVALIGN_Bottom);
    EXPECT_NE(Copy.Format & TextElementBase::TEXT_WordWrap, 0u);
    EXPECT_EQ(Copy.Format & TextElementBase::TEXT_OffsetOverride, 0u);
    EXPECT_EQ(Copy.Font, &Named);
    EXPECT_EQ(Copy.Style, 0x05);
    EXPECT_EQ(Copy.LayoutValue, 0u);
    EXPECT_EQ(Copy.ResolvedString, &Kept);
    EXPECT_EQ(static_cast<TextKey*>(Copy.CurrentKey)->Rect.Left, 100);
}
} // namespace
