/*
 * Writes small font files in memory, serves them and their TGA pages from a fake file system, and
 * checks what Load makes of them: the character map, metrics, page paths and pixels, and which
 * files it refuses. CapturingFont copies the pixels inside the texture step, since they are freed
 * afterwards. What a file holds depends on its version, so tests start from Version and change a
 * few fields. Tests that load files of several kinds replace Font in between, so nothing carries
 * over from the previous load.
 */
#include "tools/pyrel_fixtures/font_writer.h"
#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/tests/support/ui_host_fakes.h"
#include "ui/pyrel/text/ui_fonts.h"

#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

using namespace pyrel;
using namespace pyrel::fixtures;
using pyrel::test::MemoryUiFileSystem;
using pyrel::test::ScopedDefaultRegistry;
using pyrel::test::ScopedFileSystem;
using pyrel::test::UiTest;

namespace
{
// Keeps a copy of the page pixels the load hands to the texture step.
class CapturingFont final : public FontResource
{
public:
    void DrawText(const char16_t*, s32, s32, const TextDrawParams&, u32, bool, float) override {}
    bool CreatePageTextures() override
    {
        Pages.clear();
        for (u32 I = 0; I < PageCount; ++I)
        {
            // One byte per pixel, or four for colour pages, so a 2 by 2 colour page is 16 bytes.
            const size_t Size = size_t(PageWidths[I]) * PageHeights[I] * (ColorPages ? 4 : 1);
            // A page without pixels becomes an empty vector, and no size is added to the null
            // pointer.
            Pages.emplace_back(PagePixels[I], PagePixels[I] + (PagePixels[I] ? Size : 0));
        }
        return true;
    }
    std::string PagePath(u32 Index) const
    {
        UiString Text;
        PagePaths[Index]->GetText(Text);
        return Text.CStr();
    }
    std::vector<std::vector<u8>> Pages;
};

class UiFontFileTest : public UiTest
{
protected:
    static constexpr const char* kFontPath = "ui\\fonts\\Menu.pyf";

    // Serves Bytes as the font file and loads it.
    bool Load(const std::vector<u8>& Bytes)
    {
        Files.Put(kFontPath, Bytes);
        Path.Set(kFontPath);
        return Font->Load(&Path, "requested", nullptr);
    }
    void TearDown() override
    {
        // Font goes first, while the registry and the file system still exist, then Host, and the
        // base teardown runs last.
        delete Font;
        Host.reset();
        UiTest::TearDown();
    }

    // The registry and the file system go before the leak check.
    struct HostState
    {
        ScopedDefaultRegistry Registry;
        MemoryUiFileSystem Files;
        // Takes Files in its initialiser and must follow it; destruction in reverse order then
        // removes it before Files goes.
        ScopedFileSystem Installed{Files};
        UiPath Path;
    };
    std::unique_ptr<HostState> Host = std::make_unique<HostState>();
    // These references point into Host, so Host must be declared first; they dangle once TearDown
    // has reset it.
    MemoryUiFileSystem& Files = Host->Files;
    UiPath& Path = Host->Path;
    CapturingFont* Font = new CapturingFont;
};

// Inline pages need no page files.
FontFile Version(s16 Number, u16 Marker = 0xAB00)
{
    FontFile F;
    F.Version = Number;
    F.Marker = Marker;
    return F;
}

TEST_F(UiFontFileTest, Version110HasTheFixedGlyphSetAndOneInlinePage)
{
    FontFile F = Version(110);
    F.Glyphs = {FontGlyphFields{32, 5, 6, -1, 7, 8, 0.0f, 0.0f, 0.25f, 0.5f}};
    F.Pages[0].Pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(Load(WriteFontFile(F)));
    EXPECT_STREQ(Font->Name, "Menu");
    // Codes 32 to 255 give 255 - 32 + 1 = 224 glyphs, although just one was filled in. A glyph's
    // index is its code minus 32, so 'A' is 65 - 32 = 33.
    EXPECT_EQ(Font->GlyphCount, 224);
    EXPECT_EQ(Font->Glyphs[0].Advance, 8);
    EXPECT_EQ(Font->Glyphs[0].XOffset, -1);
    EXPECT_FLOAT_EQ(Font->Glyphs[0].RightU, 0.25f);
    EXPECT_EQ(Font->Map.Lookup(32), 0);
    EXPECT_EQ(Font->Map.Lookup(u'A'), 'A' - 32);
    EXPECT_EQ(Font->Map.Lookup(255), 223);
    // 31 and 256 sit just outside the range; codes without a glyph of their own fall back to glyph
    // 0.
    for (char16_t Code : {char16_t(0), char16_t(31), char16_t(256), char16_t(0x4E00), char16_t(0xFFFF)})
        EXPECT_EQ(Font->Map.Lookup(Code), 0) << int(Code);
    EXPECT_EQ(Font->PageCount, 1);
    ASSERT_EQ(Font->Pages.size(), 1u);
    EXPECT_EQ(Font->Pages[0], (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Font->PagePixels, nullptr); // freed after the texture step
    EXPECT_FLOAT_EQ(Font->ValueA, 1.5f);
    EXPECT_EQ(Font->Height, 12); // no margins before version 140
    EXPECT_TRUE(Files.Opened.size() == 1u);
}

TEST_F(UiFontFileTest, TheVersionAndMarkerRules)
{
    // Versions 110 to 144 can load, 109 and 145 cannot. A zero marker is accepted at 110 and 140;
    // at 141 the high byte must be 0xAB while the low byte is free, so 0xAB37 passes and 0xAC00
    // does not.
    struct Case
    {
        s16 Version;
        u16 Marker;
        bool Loads;
    } Cases[] = {{109, 0xAB00, false}, {110, 0, true},      {140, 0, true},       {141, 0, false},
                 {141, 0xAB00, true},  {141, 0xAB37, true}, {141, 0xAC00, false}, {144, 0x00AB, false},
                 {145, 0xAB00, false}, {120, 0xAB01, true}, {144, 0xAB00, true}};
    Files.Put("ui\\fonts\\Menu 0.tga", WriteTga(4, 2, 8, true, {}));
    for (const Case& C : Cases)
    {
        FontFile F = Version(C.Version, C.Marker);
        F.Pages[0].FileName = "Menu 0.tga"; // stored from version 144
        delete Font;
        Font = new CapturingFont;
        EXPECT_EQ(Load(WriteFontFile(F)), C.Loads) << C.Version << " " << C.Marker;
    }
    // Version 120 with this marker loads in other tests, so the magic alone causes the refusal.
    FontFile Wrong = Version(120);
    Wrong.Magic = "Pyrel Fonx";
    EXPECT_FALSE(Load(WriteFontFile(Wrong)));
}

TEST_F(UiFontFileTest, StoredMapBlocksAndMetrics)
{
    FontFile F = Version(141);
    F.PageFormat = "TGA";
    // A block holds 256 glyph indices for one high byte. 0x4E2D is entry 0x2D of block 0x4E and
    // gives 1; 0x0100 would need block 0x01, which is not stored, and gives 0.
    std::vector<u16> Latin(256, 0);
    Latin['a'] = 2;
    F.MapBlocks = {{0x00, Latin}, {0x4E, std::vector<u16>(256, 1)}};
    Files.Put("ui\\fonts\\Menu 0.tga", WriteTga(4, 2, 8, true, std::vector<u8>(8, 9)));
    ASSERT_TRUE(Load(WriteFontFile(F)));
    EXPECT_EQ(Font->Map.Lookup(u'a'), 2);
    EXPECT_EQ(Font->Map.Lookup(0x4E2D), 1);
    EXPECT_EQ(Font->Map.Lookup(0x0100), 0); // a block with flag 0
    EXPECT_EQ(Font->GlyphCount, 3);
    EXPECT_EQ(Font->Margins[3], 4);
    EXPECT_EQ(Font->Height, 12) << "the nominal height; the margins do not add to it";
    EXPECT_EQ(Font->PageFormat, FONTPAGE_Tga);
    EXPECT_EQ(Font->ColorPages, 0); // not stored before version 142
}

TEST_F(UiFontFileTest, PageNamesAreStoredFrom144AndBuiltBefore)
{
    FontFile Stored = Version(144);
    Stored.Pages = {FontPageFields{"pages/a.tga", 4, 2, {}}, FontPageFields{"b.tga", 2, 2, {}}};
    Files.Put("ui\\fonts\\pages/a.tga", WriteTga(4, 2, 8, true, {}));
    Files.Put("ui\\fonts\\b.tga", WriteTga(2, 2, 8, true, {}));
    ASSERT_TRUE(Load(WriteFontFile(Stored)));
    // Stored names are joined to the font file's folder as they are, forward slash included.
    EXPECT_EQ(Font->PagePath(0), "ui\\fonts\\pages/a.tga");
    EXPECT_EQ(Font->PagePath(1), "ui\\fonts\\b.tga");

    delete Font;
    Font = new CapturingFont;
    // At 143 the path is built from a base name, a space, the page index and an extension chosen
    // by the page format: .tga for TGA, .dds for DXT3.
    FontFile Built = Version(143);
    Built.Comment = "made by hand";
    Built.Height = 16;
    Built.PageFormat = "TGA";
    Built.Pages = {FontPageFields{"", 2, 2, {}}, FontPageFields{"", 2, 2, {}}};
    Files.Put("ui\\fonts\\Menu 0.tga", WriteTga(2, 2, 8, true, {}));
    Files.Put("ui\\fonts\\Menu 1.tga", WriteTga(2, 2, 8, true, {}));
    ASSERT_TRUE(Load(WriteFontFile(Built)));
    EXPECT_EQ(Font->PagePath(1), "ui\\fonts\\Menu 1.tga");
    // The nominal height is the font's height; the margins are kept as stored.
    EXPECT_EQ(Font->Height, 16);
    EXPECT_EQ((std::vector<u8>(Font->Margins, Font->Margins + 4)), (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ(Font->PageFormat, FONTPAGE_Tga);

    // Another format gets the name but the runtime cannot read its pages.
    delete Font;
    Font = new CapturingFont;
    Built.PageFormat = "DXT3";
    EXPECT_FALSE(Load(WriteFontFile(Built)));
    EXPECT_EQ(Font->PagePath(1), "ui\\fonts\\Menu 1.dds");
}

TEST_F(UiFontFileTest, TgaRowsAndPixelExpansion)
{
    // Pixels top row first: (1,2) over (3,4).
    struct Case
    {
        u8 ColorPages;
        u8 Depth;
        bool TopDown;
        std::vector<u8> Stored;
        // The result is top row first whichever way the file stores its rows. On colour pages an
        // 8-bit value becomes the alpha of a white pixel, and a 32-bit pixel has its first and
        // third bytes swapped: 10, 20, 30, 1 becomes 30, 20, 10, 1. On other pages a 32-bit pixel
        // keeps just its fourth byte.
        std::vector<u8> Memory;
    } Cases[] = {
        {0, 8, false, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {0, 8, true, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {1, 8, false, {1, 2, 3, 4}, {255, 255, 255, 1, 255, 255, 255, 2, 255, 255, 255, 3, 255, 255, 255, 4}},
        {0, 32, false, {10, 20, 30, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}, {1, 2, 3, 4}},
        {1,
         32,
         true,
         {10, 20, 30, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4},
         {30, 20, 10, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}},
    };
    for (const Case& C : Cases)
    {
        delete Font;
        Font = new CapturingFont;
        FontFile F = Version(143);
        F.ColorPages = C.ColorPages;
        F.Pages = {FontPageFields{"", 2, 2, {}}};
        Files.Put("ui\\fonts\\Menu 0.tga", WriteTga(2, 2, C.Depth, C.TopDown, C.Stored));
        ASSERT_TRUE(Load(WriteFontFile(F)));
        ASSERT_EQ(Font->Pages.size(), 1u);
        EXPECT_EQ(Font->Pages[0], C.Memory) << int(C.ColorPages) << " " << int(C.Depth) << " " << C.TopDown;
    }
}

TEST_F(UiFontFileTest, PageSizesUpTo1024AndTgaHeaderRules)
{
    // The first entry spells out std::tuple so that the list's type can be deduced; with bare
    // braces there the loop would not compile. 1024 is accepted, while 1025 is refused for either
    // side.
    for (auto [Width, Height, Loads] : {std::tuple{1024, 1024, true}, {1025, 4, false}, {4, 1025, false}})
    {
        delete Font;
        Font = new CapturingFont;
        FontFile F = Version(143);
        F.Pages = {FontPageFields{"", u16(Width), u16(Height), {}}};
        Files.Put("ui\\fonts\\Menu 0.tga", WriteTga(u16(Width), u16(Height), 8, true, {}));
        EXPECT_EQ(Load(WriteFontFile(F)), Loads) << Width << "x" << Height;
    }
    // Byte 2 image type, 16 pixel depth, 17 descriptor; a size that is not the page's.
    const std::vector<u8> Good = WriteTga(2, 2, 8, true, {});
    // Each pass breaks one byte of a good header. Byte 0 is the length of the ID field, which is
    // expected in front of the pixels, and byte 12 is the low byte of the width, here 3 against
    // the page's 2.
    for (auto [Offset, Value] : {std::pair{2, 1}, {0, 4}, {16, 24}, {17, 0x30}, {12, 3}})
    {
        delete Font;
        Font = new CapturingFont;
        std::vector<u8> Bad = Good;
        Bad[size_t(Offset)] = u8(Value);
        FontFile F = Version(143);
        F.Pages = {FontPageFields{"", 2, 2, {}}};
        Files.Put("ui\\fonts\\Menu 0.tga", Bad);
        EXPECT_FALSE(Load(WriteFontFile(F))) << Offset;
    }
    // No page file at all.
    delete Font;
    Font = new CapturingFont;
    Files.Files.erase("ui\\fonts\\Menu 0.tga");
    FontFile F = Version(143);
    EXPECT_FALSE(Load(WriteFontFile(F)));
}

TEST_F(UiFontFileTest, BadLengthsAndShortReadsStopTheLoad)
{
    // A 64-byte face name without a terminator is cut to 63.
    FontFile Long = Version(120);
    Long.Face = std::string(64, 'F');
    ASSERT_TRUE(Load(WriteFontFile(Long)));
    EXPECT_EQ(std::strlen(Font->Name), 63u);

    // A comment length that would wrap the buffer size.
    delete Font;
    Font = new CapturingFont;
    FontFile Comment = Version(143);
    Comment.Comment = "x";
    std::vector<u8> Bytes = WriteFontFile(Comment);
    // Skips 11 bytes of magic with its terminator, 4 of version and marker, and the 64-byte face,
    // so the length field starts at byte 79. Filled with 0xFF it reads 4294967295, and adding one
    // in 32 bits would give 0.
    const size_t LengthAt = 11 + 4 + 64;
    std::memset(&Bytes[LengthAt], 0xFF, 4);
    EXPECT_FALSE(Load(Bytes));

    // A page name length that would wrap.
    delete Font;
    Font = new CapturingFont;
    FontFile Name = Version(144);
    Name.Pages[0].FileName = "p.tga";
    Bytes = WriteFontFile(Name);
    // Counted back from the end: 14 bytes follow the name, the name takes 5 and its length field
    // 4. The assert stops the test if the layout moves, before the wrong bytes are overwritten.
    const size_t NameAt = Bytes.size() - 10 - 4 - 5 - 4;
    ASSERT_EQ(Bytes[NameAt], 5);
    std::memset(&Bytes[NameAt], 0xFF, 4);
    EXPECT_FALSE(Load(Bytes));

    // Every truncation of a whole file fails, with and without a known size.
    FontFile Whole = Version(141);
    Whole.PageFormat = "TGA";
    Whole.MapBlocks = {{0, std::vector<u16>(256, 1)}};
    Files.Put("ui\\fonts\\Menu 0.tga", WriteTga(4, 2, 8, true, {}));
    const std::vector<u8> Full = WriteFontFile(Whole);
    for (bool Hide : {false, true})
    {
        // With the size hidden, a cut file cannot be refused by comparing lengths up front; the
        // short reads themselves have to be noticed.
        Files.HideSizes = Hide;
        // Lengths up to 100 are tried one by one, then in steps of 97, such as 197 and 294.
        for (size_t Size = 0; Size < Full.size(); Size += Size < 100 ? 1 : 97)
        {
            delete Font;
            Font = new CapturingFont;
            EXPECT_FALSE(Load(std::vector<u8>(Full.begin(), Full.begin() + ptrdiff_t(Size)))) << Size;
        }
    }
    Files.HideSizes = false;
    delete Font;
    Font = new CapturingFont;
    // The uncut file loads, which shows that the failures above came from the cuts and not from
    // the content.
    EXPECT_TRUE(Load(Full));
}

TEST_F(UiFontFileTest, MissingInputsFailWithoutOpening)
{
    Path.Set("ui\\fonts\\none.pyf");
    EXPECT_FALSE(Font->Load(nullptr, "x", nullptr));
    EXPECT_FALSE(Font->Load(&Path, nullptr, nullptr));
    EXPECT_FALSE(Font->Load(&Path, "x", nullptr));
}
} // namespace
