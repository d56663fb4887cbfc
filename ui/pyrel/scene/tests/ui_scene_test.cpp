/*
 * Exercises scenes and the objects they hold: symbols, bitmaps, cursors, embedded, shared and
 * named fonts, and the lookups over a list of scenes. The fixture puts a resource manager with a
 * test factory around each test, and its Share helper does the two steps a shared font needs:
 * fetch it through the manager, then enter it in the owner's Fonts. The font tests then delete
 * scenes and watch the manager's own list shrink, so the order of the deletes is part of what they
 * check.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"
#include "ui/pyrel/text/ui_fonts.h"
#include "ui/pyrel/text/ui_string_table.h"

using namespace pyrel;
using pyrel::test::RecordingBitmap;
using pyrel::test::RecordingMatrixStack;
using pyrel::test::SceneTest;

namespace
{
// Makes external fonts for kind 2; the fonts of kind 0 fail to load.
class TestResourceFactory final : public ResourceFactory
{
public:
    FontBase* CreateResource(s32 Kind) override;
    NamedFont* CreateNamedFont() override { return new NamedFont; }
};

// Stands for a font that cannot be loaded; asking Share for FONT_Pixmap leads here and takes the
// manager down its failure path.
class FailingFont final : public ExternalFont
{
public:
    bool Load(UiPathBase*, const char*, Scene*) override { return false; }
};

FontBase* TestResourceFactory::CreateResource(s32 Kind)
{
    if (Kind == FONT_Pixmap) return new FailingFont;
    if (Kind == FONT_External) return new ExternalFont;
    return nullptr;
}

class UiSceneTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        CreateResourceManager(new TestResourceFactory);
    }

    void TearDown() override
    {
        // The manager goes before the base fixture, the reverse of SetUp. Scenes that hold shared
        // fonts have to be deleted in the test body, while the manager still exists.
        DestroyResourceManager();
        SceneTest::TearDown();
    }

    // The font under Name through the manager, with a reference for Owner.
    FontBase* Share(Scene* Owner, const char* Name, s32 Kind = FONT_External)
    {
        // Starts as null because GetFont reports through the reference. After a failed load it is
        // still null, so nothing is entered in Owner's list and the caller gets null.
        FontBase* Font = nullptr;
        GetResourceManager()->GetFont(Font, Name, "fonts/x.pyf", Kind, Owner);
        if (Font) Owner->Fonts.Add(Font);
        return Font;
    }
};

TEST_F(UiSceneTest, ANewSceneIsEmptyAt640By480)
{
    Scene* Fresh = NewScene("a.pyb");
    EXPECT_EQ(Fresh->Width, 640);
    EXPECT_EQ(Fresh->Height, 480);
    EXPECT_EQ(Fresh->Strings, nullptr);
    UiString Text;
    Fresh->GetPathText(Text);
    EXPECT_STREQ(Text.CStr(), "a.pyb");
    delete Fresh;
}

TEST_F(UiSceneTest, SymbolsAndBitmapsAreFoundById)
{
    Scene* Holder = NewScene("a.pyb");
    Area* Plain = new Area;
    Plain->Id = 4;
    Page* Screen = new Page;
    Screen->Id = 4;
    Holder->AddSymbol(Plain);
    Holder->AddSymbol(Screen);
    // Both symbols have id 4, and the one added first is found. Once Plain is removed, the same
    // lookup reaches Screen.
    EXPECT_EQ(Holder->FindPageById(4), Plain); // areas count as well as pages
    Area Stranger;
    EXPECT_EQ(Holder->RemoveSymbol(&Stranger), nullptr);
    EXPECT_EQ(Holder->Symbols.Num(), 2u);
    // Removal hands the symbol back without destroying it, so the test deletes Plain itself, while
    // Screen stays with Holder.
    EXPECT_EQ(Holder->RemoveSymbol(Plain), Plain);
    EXPECT_EQ(Holder->FindPageById(4), Screen);
    delete Plain;

    RecordingBitmap* First = new RecordingBitmap;
    RecordingBitmap* Second = new RecordingBitmap;
    Second->Id = 8;
    Holder->Bitmaps.Add(First);
    Holder->Bitmaps.Add(Second);
    EXPECT_EQ(Holder->FindBitmapById(8), Second);
    // This call only makes Second current. The next one replaces it, and the outgoing bitmap is
    // then told of both the new current bitmap and the previous one, itself.
    Holder->SetCurrentBitmap(Second);
    Holder->SetCurrentBitmap(First);
    EXPECT_EQ(Second->LastCurrent, First);
    EXPECT_EQ(Second->LastPrevious, Second);
    Holder->Strings = new StringTable;
    delete Holder;
}

TEST_F(UiSceneTest, BitmapsGiveTextureCoordinates)
{
    RecordingBitmap Image;
    // The edges are in pixels and are divided by the texture size: 16 / 64 = 0.25 for the left
    // edge and (48 - 16) / 64 = 0.5 for the width.
    Image.Left = 16;
    Image.Right = 48;
    Image.Top = 0;
    Image.Bottom = 32;
    Image.Width = Image.Height = 64;
    EXPECT_FLOAT_EQ(Image.GetU0(), 0.25f);
    EXPECT_FLOAT_EQ(Image.GetUSize(), 0.5f);
    EXPECT_FLOAT_EQ(Image.GetV0(), 0.0f);
    EXPECT_FLOAT_EQ(Image.GetVSize(), 0.5f);
    EXPECT_EQ(Image.GetTexture(), nullptr);
}

TEST_F(UiSceneTest, CursorsDrawAtTheirHotSpot)
{
    RecordingMatrixStack Matrices;
    InstallMatrixStack(&Matrices);
    Cursor Pointer;
    Pointer.HotSpotX = -8;
    Pointer.HotSpotY = -4;
    Pointer.Draw();
    // The cursor has no children, so the matrix calls are all that its drawing leaves behind.
    EXPECT_EQ(Matrices.Calls, (std::vector<std::string>{"Push", "Translate -8 -4 0", "Pop"}));
    EXPECT_EQ(Pointer.GetSymbolKind(), OBJECT_Cursor);
    // Has to come before the end of the test, because the installed stack is a local variable.
    ClearMatrixStack();
}

TEST_F(UiSceneTest, EmbeddedFontsComeBeforeSharedOnes)
{
    Scene* Holder = NewScene("a.pyb");
    FontBase* Shared = Share(Holder, "Title");
    ASSERT_NE(Shared, nullptr);
    ExternalFont* Embedded = new ExternalFont;
    EXPECT_TRUE(Holder->AddEmbeddedFont("Title", Embedded));
    ExternalFont* Again = new ExternalFont;
    EXPECT_FALSE(Holder->AddEmbeddedFont("Title", Again)); // the name is taken
    // A refused font stays with the caller, so it must be deleted here.
    delete Again;
    EXPECT_TRUE(Holder->AddEmbeddedFont("Body", new ExternalFont));
    EXPECT_EQ(Holder->FindFont("Title"), Embedded);
    EXPECT_EQ(Holder->FindFont("title"), Shared); // the map is exact, shared names ignore case
    EXPECT_EQ(Holder->FindEmbeddedFont("Missing"), nullptr);

    NamedFont* Named = GetResourceManager()->CreateNamedFont();
    Named->Name.Set("Big");
    Holder->AddNamedFont(Named);
    EXPECT_EQ(Holder->FindNamedFont("Big", 3), Named);
    // A name must match over its whole length; the prefix "Bi" of "Big" does not count.
    EXPECT_EQ(Holder->FindNamedFont("Bi", 2), nullptr);
    delete Holder;
    EXPECT_TRUE(GetResourceManager()->Fonts.IsEmpty()); // purged with the scene
}

TEST_F(UiSceneTest, FontsAreSharedByNameAndPurgedWhenUnused)
{
    Scene* A = NewScene("a.pyb");
    Scene* B = NewScene("b.pyb");
    FontBase* First = Share(A, "Menu");
    // The name differs only in case, so B gets A's font and the manager still holds one entry for
    // both.
    FontBase* Second = Share(B, "MENU");
    EXPECT_EQ(First, Second);
    FontBase* Only = Share(A, "Small");
    EXPECT_EQ(GetResourceManager()->Fonts.Num(), 2u);

    EXPECT_EQ(Share(A, "Broken", FONT_Pixmap), nullptr); // a failed load is not remembered
    EXPECT_EQ(GetResourceManager()->Fonts.Num(), 2u);

    delete A; // "Small" goes; "Menu" is still B's
    ASSERT_EQ(GetResourceManager()->Fonts.Num(), 1u);
    EXPECT_EQ(GetResourceManager()->Fonts[0], First);
    (void)Only;
    // B held the last reference to "Menu", so the manager's list is empty afterwards.
    delete B;
    EXPECT_TRUE(GetResourceManager()->Fonts.IsEmpty());
}

TEST_F(UiSceneTest, FontNamesAndMetrics)
{
    ExternalFont Font;
    // Only the last two margins enter the height: 10 + 3 + 4 = 17.
    Font.SetMetrics(10, {1, 2, 3, 4});
    EXPECT_EQ(Font.Height, 17); // the base height plus m2 and m3
    EXPECT_EQ(Font.Margins[2], 3);
    EXPECT_EQ(Font.Margins[3], 4);
    // Longer than a font name can be: the first 63 characters are kept and the rest is cut off.
    const std::string Long(100, 'x');
    Font.SetName(Long.c_str());
    EXPECT_EQ(std::string(Font.Name), Long.substr(0, 63));
    EXPECT_EQ(Font.GetResourceKind(), FONT_External);
}

TEST_F(UiSceneTest, SceneListLookups)
{
    SceneList Scenes;
    UiPath Path;
    Path.Set("menus/a.pyb");
    Scene* Preferred = NewScene("p.pyb");
    RecordingBitmap* Held = new RecordingBitmap;
    Preferred->Bitmaps.Add(Held);
    EXPECT_EQ(FindSceneByPath(Scenes, Path), nullptr);
    EXPECT_EQ(FindSceneByName(Scenes, "A"), nullptr);
    // The preferred scene is searched by itself, whether or not the list contains it. With null in
    // its place below, Held is not found, since no listed scene has it.
    EXPECT_EQ(FindSceneWithObject(Scenes, Preferred, Held), Preferred); // even with an empty list

    // Written with a backslash, yet it matches the path with a slash. Second has the same path,
    // and First wins because it comes earlier in the list.
    Scene* First = NewScene("menus\\a.pyb");
    First->SetName("Main");
    Scene* Second = NewScene("menus/a.pyb");
    NamedFont* Named = new NamedFont;
    Second->AddNamedFont(Named);
    Scenes.Add(First);
    Scenes.Add(Second);
    EXPECT_EQ(FindSceneByPath(Scenes, Path), First);
    EXPECT_EQ(FindSceneByName(Scenes, "mAIN"), First);
    EXPECT_EQ(FindSceneWithObject(Scenes, nullptr, Held), nullptr);
    EXPECT_EQ(FindSceneWithNamedFont(Scenes, Preferred, Named), Second);
    EXPECT_EQ(FindSceneWithNamedFont(Scenes, Second, Named), Second);
    // The list does not take over the scenes here: all three are deleted by hand, including
    // Preferred, which was never added.
    for (Scene* S : {Preferred, First, Second})
        delete S;
    Scenes.Release();
}
} // namespace
