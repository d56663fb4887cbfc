/*
 * Tests how an area instance passes its own text, bitmap, colour, transform and time to the
 * children of the area it shows. The fixture builds one target area with a text and an image
 * child, both backed by recording elements, and an instance linked to it. A test sets values on
 * the instance, draws or ticks it, and then reads what the children recorded. Index 0 in those
 * records is the first draw and index 1 the second, so the order of Draw calls matters.
 */
#include "ui/pyrel/tests/support/ui_element_fakes.h"
#include "ui/pyrel/base/ui_draw_state.h"
#include "ui/pyrel/text/ui_string_table.h"

#include <string>

using namespace pyrel;
using pyrel::test::RecordingBitmap;
using pyrel::test::RecordingElement;
using pyrel::test::RecordingMatrixStack;
using pyrel::test::SceneTest;

namespace
{
// Turns a null pointer into a visible marker, so that a child drawn without a handed-down text can
// be compared as a string like the others.
std::u16string Shown(const char16_t* Text)
{
    return Text ? std::u16string(Text) : u"<own>";
}

class UiAreaInstanceTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        InstallMatrixStack(&Matrices);
        Table = new StringTable;
        Table->Id = 3;
        // String table 3 gets the texts "one" under id 1 and "two" under id 2; the keys such as
        // {3, 1} in the tests refer to these.
        for (s32 Id : {1, 2})
        {
            StringEntry* Entry = new StringEntry;
            Entry->Id = Id;
            Entry->Text.Set(Id == 1 ? u"one" : u"two");
            Table->AddEntry(Entry);
        }
        g_UiStringTableRegistry->Add(Table);

        Target = new Area;
        TextChild = Place(ELEMENT_Text, 10);
        ImageChild = Place(ELEMENT_Image, 11);
        Target->AddChild(TextChild);
        Target->AddChild(ImageChild);
        Instance = MakeInstance<AreaInstance>();
    }

    void TearDown() override
    {
        // The instance goes before the area it links to, and the table leaves the registry before
        // it is deleted, so neither is left holding a dead pointer.
        delete Instance;
        delete Target;
        g_UiStringTableRegistry->Remove(Table);
        delete Table;
        ClearMatrixStack();
        SceneTest::TearDown();
    }

    // Each instance gets a ScaleKey, which the tests rely on when they cast CurrentKey. The caller
    // owns the result; TearDown deletes just the fixture's own Instance.
    template <class T> T* MakeInstance()
    {
        T* Created = new T;
        Created->CurrentKey = new ScaleKey;
        Created->Link.TargetArea = Target;
        return Created;
    }

    // The cast holds only for children whose placed element is a RecordingElement.
    RecordingElement& Drawn(ElementBehaviour* Child)
    {
        return *static_cast<RecordingElement*>(Child->PlacedElement);
    }

    RecordingMatrixStack Matrices;
    StringTable* Table = nullptr;
    Area* Target = nullptr;
    ElementBehaviour* TextChild = nullptr;
    ElementBehaviour* ImageChild = nullptr;
    AreaInstance* Instance = nullptr;
};

TEST_F(UiAreaInstanceTest, OwnTextAndBitmapReachTheChildren)
{
    RecordingBitmap Image;
    Instance->Draw(); // nothing of its own: the children show theirs
    // The second draw has both values set, so index 1 must show them where index 0 showed none.
    Instance->Text.Set(u"label");
    Instance->OwnBitmap = &Image;
    Instance->Draw();
    EXPECT_EQ(Shown(Drawn(TextChild).DrawnTexts[0]), u"<own>");
    EXPECT_EQ(Drawn(ImageChild).DrawnBitmaps[0], nullptr);
    EXPECT_EQ(Shown(Drawn(TextChild).DrawnTexts[1]), u"label");
    EXPECT_EQ(Drawn(ImageChild).DrawnBitmaps[1], &Image);
    EXPECT_EQ(g_UiDrawState->TextLevel, 0); // balanced
    EXPECT_EQ(Matrices.Depth(), 0u);
}

TEST_F(UiAreaInstanceTest, LocalizedTextsApplyPerChild)
{
    Instance->Text.Set(u"label");
    Instance->SetLocalizedText(TextChild->Id, StringKey{3, 1});
    Instance->SetLocalizedText(TextChild->Id, StringKey{3, 2});
    // The second call for the same child replaces the first key instead of adding an entry, which
    // is why the draw below shows "two".
    ASSERT_EQ(Instance->TextOverrides->Num(), 1u);
    Instance->Draw();
    EXPECT_EQ(Shown(Drawn(TextChild).DrawnTexts[0]), u"two");
    // The image child has no override of its own and falls back to the instance's text.
    EXPECT_EQ(Shown(Drawn(ImageChild).DrawnTexts[0]), u"label");

    // A key that no table holds counts as no override.
    Instance->SetLocalizedText(TextChild->Id, StringKey{3, 99});
    EXPECT_EQ(Instance->FindTextOverride(TextChild->Id), nullptr);
    // Resolves a text for the whole instance. The text child, whose override no longer counts,
    // then shows "one" although Text still holds "label", so a resolved text goes before the plain
    // one.
    Instance->ResolveText(StringKey{3, 1});
    Instance->Draw();
    EXPECT_EQ(Shown(Drawn(TextChild).DrawnTexts[1]), u"one");
    // No table with id 4 is registered by the fixture, so the earlier result must be dropped and
    // not kept.
    Instance->ResolveText(StringKey{4, 1});
    EXPECT_EQ(Instance->ResolvedText, nullptr);
}

TEST_F(UiAreaInstanceTest, ChildBitmapsReplaceTheOwnOne)
{
    RecordingBitmap Own, ForImage;
    Instance->OwnBitmap = &Own;
    Instance->SetChildBitmap(ImageChild->Id, &Own);
    Instance->SetChildBitmap(ImageChild->Id, &ForImage);
    // Two calls for one child leave one entry, holding the later bitmap. The text child has no
    // entry and gets the instance's bitmap.
    EXPECT_EQ(Instance->BitmapOverrides->Num(), 1u);
    Instance->Draw();
    EXPECT_EQ(Drawn(ImageChild).DrawnBitmaps[0], &ForImage);
    EXPECT_EQ(Drawn(TextChild).DrawnBitmaps[0], &Own);
}

TEST_F(UiAreaInstanceTest, SymbolOverridesAreKeptByKeyAndReplaced)
{
    Area First, Second;
    EXPECT_EQ(Instance->FindSymbolOverride(7), nullptr);
    Instance->SetSymbolOverride(7, &First);
    Instance->SetSymbolOverride(8, &Second);
    Instance->SetSymbolOverride(7, &Second);
    // Three calls with two different keys give two entries; key 7 now holds the second area.
    EXPECT_EQ(Instance->SymbolOverrides->Num(), 2u);
    EXPECT_EQ(Instance->FindSymbolOverride(7), &Second);
    // A null symbol is an override too: the key then gives none.
    Instance->SetSymbolOverride(8, nullptr);
    EXPECT_EQ(Instance->FindSymbolOverride(8), nullptr);
    // The count separates a stored null from a removed entry, as the lookup returns null in both
    // cases.
    EXPECT_EQ(Instance->SymbolOverrides->Num(), 2u);
}

TEST_F(UiAreaInstanceTest, KeyColourAndTransformApplyToTheChildren)
{
    ScaleKey& Key = *static_cast<ScaleKey*>(Instance->CurrentKey);
    Key.Color = 0x80FF0000u;
    Key.Position = {5, 6};
    Key.ScaleX = 2.0f;
    Instance->Draw();
    EXPECT_EQ(Drawn(TextChild).DrawnColors[0], 0x80FF0000u);
    // The order is part of the expectation: move, rotate, then scale, inside one push and pop.
    // ScaleY was not set and appears as 1.
    EXPECT_EQ(Matrices.Calls,
              (std::vector<std::string>{"Push", "Translate 5 6 0", "Rotate 0 0 0", "Scale 2 1 1", "Pop"}));
    EXPECT_EQ(g_UiDrawState->ColorLevel, 0);
    EXPECT_EQ(g_UiDrawState->MaskLevel, 0);
}

TEST_F(UiAreaInstanceTest, BoundsAndTimeFollowTheTarget)
{
    UiRect Bounds;
    Instance->GetBounds(Bounds); // the target's bounds, at the key's position
    static_cast<ScaleKey*>(Instance->CurrentKey)->Position = {100, 0};
    UiRect Moved;
    Instance->GetBounds(Moved);
    // The first bounds were read before the key moved, so the difference is exactly the new X of
    // 100.
    EXPECT_EQ(Moved.Left, Bounds.Left + 100);

    Instance->Link.SetTimeMode(2);
    Log.clear();
    Instance->Tick(400, 16);
    // In time mode 2 the target takes the first Tick argument, 400, and not the 16 passed second.
    EXPECT_EQ(Target->Time, 400);
    Instance->MarkChanged();
    EXPECT_EQ(Drawn(TextChild).Countdown, 25);

    AreaInstance Copy;
    // The copy has its own key before CopyFrom runs; the X of 100 read from it at the end comes
    // from the source's key.
    Copy.CurrentKey = new ScaleKey;
    Instance->Text.Set(u"copied");
    Copy.CopyFrom(*Instance);
    EXPECT_EQ(std::u16string(Copy.Text.CStr()), u"copied");
    EXPECT_EQ(static_cast<ScaleKey*>(Copy.CurrentKey)->Position.X, 100);
}

// Both instances share one target area, yet each must show its own time. Second ticks after First
// and before either is drawn, so First can still show 300 only if its time is put into the target
// when it draws. In mode 1 the time comes from the second Tick argument.
TEST_F(UiAreaInstanceTest, AutonomousInstancesShowTheirOwnTime)
{
    AutonomousAreaInstance* First = MakeInstance<AutonomousAreaInstance>();
    AutonomousAreaInstance* Second = MakeInstance<AutonomousAreaInstance>();
    First->Link.SetTimeMode(1);
    Second->Link.SetTimeMode(1);
    First->Tick(0, 300);
    Second->Tick(0, 50);
    std::vector<s32> Seen;
    auto Callback = [](AutonomousAreaInstance* Drawn, uintptr_t Value)
    { reinterpret_cast<std::vector<s32>*>(Value)->push_back(Drawn->Link.TargetArea->Time); };
    First->Callback = Second->Callback = Callback;
    First->UserValue = Second->UserValue = reinterpret_cast<uintptr_t>(&Seen);
    First->Draw();
    Second->Draw();
    EXPECT_EQ(Seen, (std::vector<s32>{300, 50}));
    delete First;
    delete Second;
}
} // namespace
