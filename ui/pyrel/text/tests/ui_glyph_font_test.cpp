#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/files/ui_file_system.h"
#include "ui/pyrel/text/ui_fonts.h"

using namespace pyrel;
using pyrel::test::UiTest;

namespace
{
// A page font as a host would derive it, drawing nothing.
class PageFont final : public FontResource
{
public:
    bool Load(UiPathBase*, const char*, Scene*) override { return false; }
    void DrawText(const char16_t*, s32, s32, const TextDrawParams&, u32, bool, float) override {}
};

class UiGlyphFontTest : public UiTest
{
protected:
    // Glyph i advances 10 + i; 'a' -> 1, 'b' -> 2, U+4E00 -> 3.
    void SetUp() override
    {
        Font.GlyphCount = 4;
        Font.Glyphs = static_cast<FontGlyph*>(UiAlloc(4 * sizeof(FontGlyph)));
        for (u16 I = 0; I < 4; ++I)
            Font.Glyphs[I] = FontGlyph{I, 8, 8, 0, 0, u8(10 + I)};
        Font.Map.Set(u'a', 1, false);
        Font.Map.Set(u'b', 2, false);
        Font.Map.Set(0x4E00, 3, false);
    }

    void TearDown() override
    {
        UiFree(Font.Glyphs);
        Font.Glyphs = nullptr;
        Font.GlyphCount = 0;
        Font.Map.Clear();
        UiTest::TearDown();
    }

    PageFont Font;
};

TEST_F(UiGlyphFontTest, TextWidthSumsAdvancesUpToTheFirstControlCode)
{
    struct Case
    {
        const char16_t* Text;
        s32 Width;
    };
    const Case Cases[] = {
        {u"", 0},         {u"\nab", 0},     {u"ab\nab", 23},
        {u"ab\rb", 23},   {u"a\x4E00", 24}, {u"az", 21}, // 'z' is unmapped in a present block: glyph 0
        {u"a\x0100", 21},                                // absent block: glyph 0, not the default
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Font.GetTextWidth(C.Text), C.Width);
}

TEST_F(UiGlyphFontTest, AdvanceOfAGlyphIndexOutsideTheTableIsZero)
{
    Font.Map.Set(u'c', 4, false); // equal to the glyph count
    Font.Map.Set(u'd', 0xFFFF, false);
    EXPECT_EQ(Font.GetCharAdvance(u'c'), 0);
    EXPECT_EQ(Font.GetCharAdvance(u'd'), 0);
    EXPECT_EQ(Font.GetCharAdvance(u'b'), 12);

    PageFont Empty;
    EXPECT_EQ(Empty.GetCharAdvance(u'a'), 0);
    EXPECT_EQ(Empty.GetTextWidth(u"abc"), 0);
}

TEST_F(UiGlyphFontTest, MakeDefaultFillsBlocksMadeLater)
{
    CharacterMap Map;
    Map.Set(0x4105, 9, false); // block 0x41 made with default 0
    Map.Set(0x4100, 7, true);
    Map.Set(0x4201, 2, false);
    EXPECT_EQ(Map.Lookup(0x4250), 7);
    EXPECT_EQ(Map.Lookup(0x4201), 2);
    EXPECT_EQ(Map.Lookup(0x4100), 7);
    EXPECT_EQ(Map.Lookup(0x4106), 0); // the earlier block keeps its entries
    EXPECT_EQ(Map.Lookup(0x4300), 0); // absent block
    EXPECT_TRUE(Map.MakeBlock(0x42));
    EXPECT_EQ(Map.Lookup(0x4201), 2); // an existing block is kept
}

TEST_F(UiGlyphFontTest, PageFontIsAScalablePixmapFontThatFreesItsPages)
{
    EXPECT_TRUE(Font.IsScalable());
    EXPECT_EQ(Font.GetResourceKind(), FONT_Pixmap);
    EXPECT_EQ(Font.PageFormat, FONTPAGE_Tga32);
    EXPECT_TRUE(Font.CreatePageTextures());

    PageFont* Loaded = new PageFont;
    Loaded->PageCount = 2;
    Loaded->PageWidths = static_cast<u16*>(UiAlloc(2 * sizeof(u16)));
    Loaded->PageHeights = static_cast<u16*>(UiAlloc(2 * sizeof(u16)));
    Loaded->PagePixels = static_cast<u8**>(UiAlloc(2 * sizeof(u8*)));
    Loaded->PagePixels[0] = static_cast<u8*>(UiAlloc(16));
    Loaded->PagePixels[1] = nullptr;
    Loaded->Map.Set(u'x', 1, true);
    delete Loaded; // the leak check of the fixture sees every block returned
}
} // namespace
