// Localised strings: expansion of line-break marks and one placeholder into
// the ring of four buffers, the narrow-to-wide ring, references from names
// and the binding of the scenes' '@' texts to the strings table.
#include "ui/menus/localized_strings.h"

#include "ui/menus/tests/support/menu_fixture.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/text/ui_string_table.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <string>

using namespace pyrel;
using namespace menus::test;

namespace
{
constexpr u32 kBreak = 0x10;
constexpr u32 kTwoNumbers = 0x11;
constexpr u32 kString = 0x12;
constexpr u32 kPlain = 0x13;
constexpr u32 kLong = 0x14;

std::u16string Str(const char16_t* Text)
{
    return Text;
}

class LocalizedStringsTest : public MenuTest
{
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        // The marks are written as a backslash followed by a letter, two characters, as they stand
        // in a table. The long entry is sized to the buffer: 254 letters plus the carriage return
        // make 255 units, so the line feed and the two last letters have no room.
        Put("hv_strings_int.pyb", StringsScene({{kBreak, u"a\\nb\\nc\\x"},
                                                {kTwoNumbers, u"%d of %d"},
                                                {kString, u"name %s"},
                                                {kPlain, u"plain"},
                                                {kLong, std::u16string(254, u'x') + u"\\nyy"},
                                                {NameToId("Title"), u"The title"}}));
        Strings = Manager->LoadUiScene("hv_strings_int.pyb", -1, nullptr);
        ASSERT_NE(Strings, nullptr);
    }

    static LocalizedStringRef Ref(u32 Id) { return {kUiStringTableId, Id}; }
    // Gives the address of the table's own text, so that a test can tell an unexpanded result from
    // a copy in the ring. The entry is used without a null check: ask only for ids the table
    // holds.
    const char16_t* TableText(u32 Id) { return Strings->Strings->FindEntry(s32(Id))->Text.CStr(); }

    Scene* Strings = nullptr;
};

TEST_F(LocalizedStringsTest, ExpandsMarksAndTheFirstPlaceholderInARingBuffer)
{
    // Each backslash-n becomes a carriage return and a line feed; the backslash-x is no known mark
    // and passes through unchanged.
    const char16_t* Broken = GetLocalizedString(Ref(kBreak));
    EXPECT_EQ(Str(Broken), u"a\r\nb\r\nc\\x");
    EXPECT_NE(Broken, TableText(kBreak));
    // Nothing to expand: the table's own text.
    EXPECT_EQ(GetLocalizedString(Ref(kPlain)), TableText(kPlain));
    EXPECT_EQ(Str(GetLocalizedStringFormatted(Ref(kTwoNumbers), 3)), u"3 of %d");
    // The lowest 32-bit value is spelt as a subtraction because 2147483648 alone does not fit an
    // int.
    EXPECT_EQ(Str(GetLocalizedStringFormatted(Ref(kTwoNumbers), -2147483647 - 1)), u"-2147483648 of %d");
    // Placeholders are looked for only with an argument.
    EXPECT_EQ(GetLocalizedString(Ref(kString)), TableText(kString));
    // The argument is narrow text: its bytes are widened as unsigned, so 0xE9 becomes U+00E9.
    EXPECT_EQ(Str(ExpandLocalizedString(Ref(kString), "\xE9t\xE9")), u"name \u00e9t\u00e9");
    // Unresolved references read as empty texts.
    EXPECT_EQ(Str(GetLocalizedString(Ref(0x9999))), u"");
    EXPECT_EQ(Str(GetLocalizedString({0x1234, kPlain})), u"");
}

TEST_F(LocalizedStringsTest, TheFifthExpansionReusesTheFirstBuffer)
{
    const char16_t* First = GetLocalizedString(Ref(kBreak));
    const std::u16string Kept = First;
    // These three calls take the other three buffers, wherever the ring stood at the start, so the
    // fifth expansion comes round to First. The text was copied to Kept beforehand because First
    // itself points into the ring.
    for (s32 I = 0; I < 3; ++I)
        EXPECT_NE(GetLocalizedStringFormatted(Ref(kTwoNumbers), I), First);
    EXPECT_EQ(Str(First), Kept);
    EXPECT_EQ(GetLocalizedStringFormatted(Ref(kTwoNumbers), 7), First);
    EXPECT_EQ(Str(First), u"7 of %d");
}

TEST_F(LocalizedStringsTest, ALongExpansionIsCutAtTheBufferEnd)
{
    const char16_t* Result = GetLocalizedString(Ref(kLong));
    EXPECT_EQ(WideLength(Result), 255);
    EXPECT_EQ(Str(Result), std::u16string(254, u'x') + u"\r");
}

TEST(WidenToUiBuffer, WidensUnsignedCutsAt255AndRingsOverEightBuffers)
{
    EXPECT_EQ(Str(WidenToUiBuffer("a\xFF")), u"a\u00ff");
    // Session names and localisation texts longer than a buffer are cut.
    const std::string Long(400, 'x');
    EXPECT_EQ(Str(WidenToUiBuffer(Long.c_str())), std::u16string(255, u'x'));
    EXPECT_EQ(Str(WidenToUiBuffer(nullptr)), u"");

    // CharToWide draws from the same ring as WidenToUiBuffer: after its buffer and seven more, the
    // next call lands on the first address again.
    const char16_t* First = CharToWide('q');
    EXPECT_EQ(Str(First), u"q");
    for (s32 I = 0; I < 7; ++I)
        EXPECT_NE(WidenToUiBuffer("r"), First);
    EXPECT_EQ(Str(First), u"q");
    EXPECT_EQ(WidenToUiBuffer("s"), First);
    EXPECT_EQ(Str(First), u"s");
}

TEST(WideHelpers, FindLengthAndReferences)
{
    EXPECT_EQ(WideFindChar(u"abcb", u'b'), 1);
    EXPECT_EQ(WideFindChar(u"abc", u'z'), -1);
    // The terminator is no part of the searched text, so looking for 0 finds nothing.
    EXPECT_EQ(WideFindChar(u"", 0), -1);
    EXPECT_EQ(WideLength(u"abc"), 3);

    const LocalizedStringRef Title = MakeLocalizedStringRef(u"Title");
    EXPECT_EQ(Title.TableId, kUiStringTableId);
    EXPECT_EQ(Title.StringId, NameToId("Title"));
    EXPECT_EQ(MakeLocalizedStringRef(nullptr).TableId, 0u);
    const LocalizedStringRef Empty = MakeLocalizedStringRef(u"");
    EXPECT_EQ(Empty.TableId, 0u);
    EXPECT_EQ(Empty.StringId, 0u);
    // Units above 255 narrow to 127.
    EXPECT_EQ(MakeLocalizedStringRef(u"\u4e00").StringId, NameToId("\x7f"));
}

TEST_F(LocalizedStringsTest, LocalizeAllScenesBindsAtSignTexts)
{
    Manager->LocalizeAllScenes();
    Area* Texts = Strings->FindPageById(NameToId("P_Texts"));
    ASSERT_NE(Texts, nullptr);
    // The casts are unchecked and rely on the kinds StringsScene gives these ids: 0x71 and 0x72
    // are texts, 0x73 is a button instance with a caption.
    auto* Title = static_cast<TextElement*>(Texts->FindChildById(0x71)->PlacedElement);
    auto* Bare = static_cast<TextElement*>(Texts->FindChildById(0x72)->PlacedElement);
    auto* Caption = static_cast<AreaInstance*>(Texts->FindChildById(0x73)->PlacedElement);
    ASSERT_NE(Title->ResolvedString, nullptr);
    EXPECT_EQ(Title->ResolvedString->Id, s32(NameToId("Title")));
    // A bound text loses its own string and shows the table entry it points to; a lone '@' names
    // nothing and is left as it was.
    EXPECT_EQ(Str(Title->Text.CStr()), u"");
    EXPECT_EQ(Str(Title->GetShownText()), u"The title");
    EXPECT_EQ(Bare->ResolvedString, nullptr);
    EXPECT_EQ(Str(Bare->Text.CStr()), u"@");
    ASSERT_NE(Caption->ResolvedText, nullptr);
    EXPECT_EQ(Str(Caption->ResolvedText->Text.CStr()), u"The title");
}

TEST_F(LocalizedStringsTest, AMissingNameKeepsTheTextAndEmptiesTheCaption)
{
    // The scene from SetUp has to go before the same file name is loaded with a table that lacks
    // the title; Strings is set anew because it pointed to the unloaded scene.
    Manager->UnloadScene(0, 0);
    Put("hv_strings_int.pyb", StringsScene({{kPlain, u"plain"}}));
    Strings = Manager->LoadUiScene("hv_strings_int.pyb", -1, nullptr);
    ASSERT_NE(Strings, nullptr);
    Manager->LocalizeAllScenes();
    Area* Texts = Strings->FindPageById(NameToId("P_Texts"));
    auto* Title = static_cast<TextElement*>(Texts->FindChildById(0x71)->PlacedElement);
    auto* Caption = static_cast<AreaInstance*>(Texts->FindChildById(0x73)->PlacedElement);
    EXPECT_EQ(Title->ResolvedString, nullptr);
    EXPECT_EQ(Str(Title->Text.CStr()), u"@Title");
    EXPECT_EQ(Caption->ResolvedText, nullptr);
}
} // namespace
