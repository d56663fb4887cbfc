// Fonts: which page textures load their texels with the font, character
// look-up with and without remapping, the special characters, and refusal
// of a font without characters per page.
#include "engine/render/font.h"
#include "engine/render/tests/support/texture_fixture.h"

#include <gtest/gtest.h>

namespace
{
// Round-trips fonts and their page textures through an in-memory stream, and calls the font's
// look-up functions directly on fonts filled in by hand. LoadFont writes the textures first, reads
// them back with their texels deferred, then reads the font, so texels found in memory afterwards
// were brought in by the font's own load. Stream and Reader belong to the fixture because a
// deferred mip still needs both after LoadFont returns.
class Fonts : public TextureTest
{
protected:
    // Pages textures whose one mip is stored in Stream ahead of the font; their
    // texels stay in the stream (loaded deferred), as when a package holds them.
    UFont* LoadFont(s32 CharactersPerPage, const std::vector<bool>& PageHasTexture)
    {
        std::vector<UTexture*> Sources;
        UFont* Source = MakeObject<UFont>();
        Source->CharactersPerPage = CharactersPerPage;
        for (size_t i = 0; i < PageHasTexture.size(); i++)
        {
            FGlyphPage& Page = Source->Pages[Source->Pages.Add()];
            Page.Characters.AddZeroed(2);
            Page.Texture = nullptr;
            if (!PageHasTexture[i]) continue;
            UTexture* T = MakeTexture();
            // The fill byte is the page index plus one, so page 3 holds 4 and a test can tell
            // whose texels arrived.
            AddMip(T, 4, 4, u8(i + 1));
            Sources.push_back(T);
            Page.Texture = T;
        }
        FObjectWriter Writer(Stream);
        for (UTexture* T : Sources)
            T->Serialize(Writer);
        Source->Serialize(Writer);

        Reader = std::make_unique<FLazyReader>(Stream);
        // The flag is global, so it covers just the texture reads and goes back to 0 before the
        // font is read.
        GDeferLazyLoads = 1;
        // The textures are read back into the same objects that were written, which drops the
        // texels they held.
        for (UTexture* T : Sources)
            T->Serialize(*Reader);
        GDeferLazyLoads = 0;
        for (UTexture* T : Sources)
            EXPECT_EQ(T->Mips[0].DataArray.Array.Num(), 0);
        UFont* Loaded = MakeObject<UFont>();
        Loaded->Serialize(*Reader);
        return Loaded;
    }
    static bool TexelsLoaded(const FGlyphPage& Page)
    {
        // AddMip made a 4 by 4 mip, which is 16 elements once loaded and 0 while deferred.
        return Page.Texture->Mips[0].DataArray.Array.Num() == 16;
    }

    TArray<u8> Stream;
    std::unique_ptr<FLazyReader> Reader;
};

TEST_F(Fonts, PagesOfTheFirst256CodesLoadTheirTexels)
{
    // At 64 characters a page, pages 0 to 3 cover codes 0 to 255 and page 4 starts at 256.
    UFont* Font = LoadFont(64, {true, true, false, true, true});
    ASSERT_EQ(Font->Pages.Num(), 5);
    EXPECT_FALSE(Reader->GetError());
    EXPECT_TRUE(TexelsLoaded(Font->Pages[0]));
    EXPECT_TRUE(TexelsLoaded(Font->Pages[1]));
    EXPECT_EQ(Font->Pages[2].Texture, nullptr); // passed over, the walk goes on
    EXPECT_TRUE(TexelsLoaded(Font->Pages[3]));
    EXPECT_EQ(Font->Pages[3].Texture->Mips[0].DataArray.Array[0], 4);
    EXPECT_FALSE(TexelsLoaded(Font->Pages[4])); // codes 256 and up wait

    UFont* Wide = LoadFont(256, {true, true});
    EXPECT_TRUE(TexelsLoaded(Wide->Pages[0]));
    EXPECT_FALSE(TexelsLoaded(Wide->Pages[1]));

    // Two pages of 64 end at code 127, so the walk has to stop at the last page before it reaches
    // 256.
    UFont* Short = LoadFont(64, {true, true});
    EXPECT_TRUE(TexelsLoaded(Short->Pages[0]));
    EXPECT_TRUE(TexelsLoaded(Short->Pages[1]));
}

TEST_F(Fonts, LookUpByPageAndRemap)
{
    UFont* Font = MakeObject<UFont>();
    Font->CharactersPerPage = 256;
    Font->Pages.AddZeroed(1);
    Font->Pages[0].Characters.AddZeroed(256);
    Font->Pages[0].Characters[200].PosU = 7;
    const FGlyphPage* Page = nullptr;
    const FGlyph* Glyph = Font->FindGlyph(200, &Page);
    ASSERT_NE(Glyph, nullptr);
    EXPECT_EQ(Glyph->PosU, 7);
    EXPECT_EQ(Page, &Font->Pages[0]);

    // With 100 a page, code 149 is page 1, character 49. Code 150 is character 50 of a page
    // holding 50, and code 250 falls on page 2 of two pages.
    Font->CharactersPerPage = 100;
    // Adding a page may move the array, so Page from the look-up above must not be used after
    // this.
    Font->Pages.AddZeroed(1);
    Font->Pages[1].Characters.AddZeroed(50);
    EXPECT_EQ(Font->FindGlyph(149), &Font->Pages[1].Characters[49]);
    EXPECT_EQ(Font->FindGlyph(150), nullptr); // past the page's characters
    EXPECT_EQ(Font->FindGlyph(250), nullptr); // past the pages

    EXPECT_EQ(Font->RemapCharacter(65), 65);
    Font->IsRemapped = 1;
    Font->CharRemap.Set(65, 97);
    EXPECT_EQ(Font->RemapCharacter(65), 97);
    EXPECT_EQ(Font->RemapCharacter(66), 32); // a code the map lacks draws as a space
}

TEST_F(Fonts, RemapRoundTripsAndSpecialCharactersAreFixed)
{
    UFont* Source = MakeObject<UFont>();
    Source->CharactersPerPage = 32;
    Source->IsRemapped = 1;
    Source->CharRemap.Set(200, 3);
    Source->CharRemap.Set(1, 250);
    // Filling the stored table with ones shows that IsSpecial answers from its four fixed codes
    // and not from this array.
    std::memset(Source->SpecialChars, 0xFF, sizeof(Source->SpecialChars));
    TArray<u8> Bytes = Save(Source);
    UFont* Loaded = MakeObject<UFont>();
    FLazyReader In(Bytes);
    Loaded->Serialize(In);
    EXPECT_EQ(Loaded->IsRemapped, 1);
    EXPECT_EQ(Loaded->RemapCharacter(200), 3);
    EXPECT_EQ(Loaded->RemapCharacter(1), 250);
    for (UFont* Font : {Source, Loaded})
        for (s32 Code = 0; Code < 256; Code++)
            EXPECT_EQ(Font->IsSpecial(u8(Code)), Code == 217 || Code == 218 || Code == 219 || Code == 253)
                << Code;
}

TEST_F(Fonts, FontWithoutCharactersPerPageIsRefused)
{
    for (s32 PerPage : {0, -64})
    {
        UFont* Font = LoadFont(PerPage, {true});
        EXPECT_TRUE(Reader->GetError()) << PerPage;
        EXPECT_EQ(Font->Pages.Num(), 0) << PerPage;
        EXPECT_EQ(Font->FindGlyph(10), nullptr) << PerPage;
        // The next pass writes its own font, so the bytes of the refused one are dropped first.
        Stream.Empty();
    }
}
} // namespace
