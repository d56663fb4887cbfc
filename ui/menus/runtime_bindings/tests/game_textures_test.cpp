// Font pages and bitmaps as engine textures: the names they are looked for
// under, a two-page font file loaded through the runtime's reader, and what a
// bitmap takes from its texture.
#include "core/tests/support/object_fixture.h"
#include "engine/render/texture.h"
#include "tools/pyrel_fixtures/font_writer.h"
#include "ui/menus/runtime_bindings/game_file_system.h"
#include "ui/menus/runtime_bindings/game_textures.h"
#include "ui/menus/runtime_bindings/tests/support/ui_draw_fixture.h"
#include "ui/pyrel/files/ui_file_system.h"

#include <gtest/gtest.h>
#include <string>

using namespace pyrel;

namespace
{
TEST(UiTextureNames, TheFileNameAfterTheLastBackslashUpperCased)
{
    const struct
    {
        const char* Path;
        const char* Extension;
        const char* Name;
    } Cases[] = {
        {"..\\DataPSP\\pyrel\\menu.pyf", ".PYF", "MENU"},
        {"fonts\\Title", ".PYF", "TITLE"},       // no extension: the whole name
        {"a.pyf.pyf", ".PYF", "A.PYF"},          // cut at the last one only
        {"\\Icons\\Arrow.TGA", ".TGA", "ARROW"}, // a bitmap
        {"\\arrow.dds", ".TGA", "ARROW.DDS"},    // other extensions stay
        {"logo.tga", ".TGA", "LOGO"},
        {"\xe9t\xe9.tga", ".TGA", "\xe9T\xe9"}, // only a to z change case
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(UiTextureBaseName(Case.Path, Case.Extension), Case.Name) << Case.Path;
}

class GameTexturesTest : public menus::test::UiDrawTest
{
protected:
    void SetUp() override
    {
        UiDrawTest::SetUp();
        Owner = new Scene;
        Owner->SetName("hv_common");
        MakeUiPackages("hv_common");
    }
    void TearDown() override
    {
        delete Owner;
        UiDrawTest::TearDown();
    }

    Scene* Owner = nullptr;
};

TEST_F(GameTexturesTest, AFontFileOfTwoPagesLooksForTheTexturesOfItsName)
{
    UTexture* First = MakeUiTexture("MenuFontTextures", "MENU_0", 128, 64);
    fixtures::FontFile File;
    File.Pages.resize(2);
    File.Pages[0].FileName = "menu 0.tga";
    File.Pages[1].FileName = "menu 1.tga";
    Put("MENU.PYF", fixtures::WriteFontFile(File));

    FCapturingFeedback Feedback;
    FFeedbackContext* Saved = GFeedback;
    GFeedback = &Feedback;
    auto* Font = new GameFont;
    UiPath Path;
    Path.Set((std::string(kUiDataFolder) + "MENU.PYF").c_str());
    // No page image files exist: the second page is nowhere, and a font
    // without one of its pages does not load.
    EXPECT_FALSE(Font->Load(&Path, "Menu", Owner));
    GFeedback = Saved;

    ASSERT_EQ(Font->PageCount, 2);
    ASSERT_NE(Font->Pages, nullptr);
    EXPECT_EQ(Font->Pages[0], First);
    EXPECT_EQ(Font->Pages[1], nullptr);
    ASSERT_EQ(Feedback.Lines.size(), 1u);
    EXPECT_EQ(Feedback.Lines[0], "PYREL Error: Font texture not found - hv_common_pyl.Font.MENU_1");

    // The table is built once: a second call finds it and keeps it (and its gap).
    UTexture** Table = Font->Pages;
    EXPECT_FALSE(Font->LoadPageImages(&Path, Owner));
    EXPECT_EQ(Font->Pages, Table);
    delete Font;
}

TEST_F(GameTexturesTest, APageMissingFromThePackageIsMadeFromItsImageFile)
{
    // Discs made on the desk ship the page images instead of converted
    // textures: the page becomes a 32-bit texture, white with the image's
    // byte as alpha, drawn blended.
    fixtures::FontFile File;
    File.Pages[0].FileName = "desk 0.tga";
    File.Pages[0].Width = 4;
    File.Pages[0].Height = 2;
    Put("DESK.PYF", fixtures::WriteFontFile(File));
    Put("desk 0.tga", fixtures::WriteTga(4, 2, 8, true, {0, 0x40, 0x80, 0xFF, 1, 2, 3, 4}));

    FCapturingFeedback Feedback;
    FFeedbackContext* Saved = GFeedback;
    GFeedback = &Feedback;
    auto* Font = new GameFont;
    UiPath Path;
    Path.Set((std::string(kUiDataFolder) + "DESK.PYF").c_str());
    EXPECT_TRUE(Font->Load(&Path, "Desk", Owner));
    GFeedback = Saved;

    ASSERT_EQ(Font->PageCount, 1);
    UTexture* Page = Font->Pages[0];
    ASSERT_NE(Page, nullptr);
    EXPECT_TRUE(Feedback.Lines.empty());
    EXPECT_STREQ(Page->GetName(), "DESK_0");
    EXPECT_EQ(Page->GetUSize(), 4);
    EXPECT_EQ(Page->GetVSize(), 2);
    EXPECT_NE(Page->TextureFlags & TF_Alpha, 0u);
    ASSERT_EQ(Page->Mips.Num(), 1);
    const u8* Texels = Page->Mips[0].DataArray.Array.GetData();
    const u8 Alphas[8] = {0, 0x40, 0x80, 0xFF, 1, 2, 3, 4};
    for (s32 Texel = 0; Texel < 8; ++Texel)
    {
        EXPECT_EQ(Texels[4 * Texel], 255);
        EXPECT_EQ(Texels[4 * Texel + 1], 255);
        EXPECT_EQ(Texels[4 * Texel + 2], 255);
        EXPECT_EQ(Texels[4 * Texel + 3], Alphas[Texel]) << Texel;
    }
    // Another font naming the same page finds the texture made.
    EXPECT_EQ(FindUiTexture("DESK_0", "hv_common_pyl.Font"), Page);
    delete Font;
}

TEST_F(GameTexturesTest, ATableThatCannotBeAllocatedFailsTheLoad)
{
    auto* Font = new GameFont;
    Font->PageCount = 2;
    UiPath Path;
    Path.Set("menu.pyf");
    Heap->FailAfter(0);
    EXPECT_FALSE(Font->LoadPageImages(&Path, Owner));
    Heap->FailAfter(-1);
    EXPECT_EQ(Font->Pages, nullptr);
    delete Font;
}

TEST_F(GameTexturesTest, ABitmapTakesItsTexturesSizeOrKeepsItsPageSize)
{
    UTexture* Arrow = MakeUiTexture("IconTextures", "ARROW", 64, 32);
    auto* Found = new EngineBitmap;
    EXPECT_TRUE(Found->Load(Owner, nullptr, "Icons\\Arrow.TGA"));
    EXPECT_EQ(Found->GetTexture(), Arrow);
    EXPECT_EQ(Found->Left, 0);
    EXPECT_EQ(Found->Right, 64);
    EXPECT_EQ(Found->Top, 0);
    EXPECT_EQ(Found->Bottom, 32);
    EXPECT_EQ(Found->Width, 64);
    EXPECT_EQ(Found->Height, 32);
    delete Found;

    // The folder and the file name are joined with one backslash.
    UiPath Folder;
    Folder.Set("..\\DataPSP\\pyrel");
    auto* Joined = new EngineBitmap;
    EXPECT_TRUE(Joined->Load(Owner, &Folder, "arrow.tga"));
    EXPECT_EQ(Joined->GetTexture(), Arrow);
    delete Joined;

    auto* Missing = new EngineBitmap;
    Missing->Right = 9;
    Missing->Bottom = 9;
    Missing->Width = 7;
    Missing->Height = 5;
    {
        // The lookup of "hv_common_pyl.ARROW.DDS" makes the group "ARROW":
        // an object, made where objects live.
        ScopedEngineHeap Objects(*this);
        EXPECT_FALSE(Missing->Load(Owner, nullptr, "arrow.dds")); // looks for ARROW.DDS
    }
    EXPECT_EQ(Missing->GetTexture(), nullptr);
    EXPECT_EQ(Missing->Right, 0);
    EXPECT_EQ(Missing->Bottom, 0);
    EXPECT_EQ(Missing->Width, 7);
    EXPECT_EQ(Missing->Height, 5);
    delete Missing;

    // A name longer than any fixed buffer is looked for whole.
    const std::string Long(600, 'x');
    auto* LongName = new EngineBitmap;
    EXPECT_FALSE(LongName->Load(Owner, nullptr, (Long + ".tga").c_str()));
    delete LongName;
}
} // namespace
