// The disc's UI table as the disc maker reads it from its file: every page
// of the page table listed once, the names resolved to the menu code's own
// ids, and a malformed line refused with its line and what is wrong.
#include "tools/make_sample_disc/ui_content.h"
#include "ui/menus/highlights.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/simple_page_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One walk over the rows tallies the page rows by entry and checks the ids of the rest; the tally
// is judged only after the walk. The fixed rows at the end tie names in the table to constants in
// the menu code, so renumbering only one side fails here.
TEST(SampleDiscUiTable, TheDiscsTableNamesTheMenuCodesIds)
{
    size_t Count = 0;
    const FSampleUiEntry* Rows = SampleUiEntries(Count);
    ASSERT_GT(Count, 0u) << "the disc's table was refused";
    // One tally per page-table entry: a page left out stays at 0 and a page listed twice reaches
    // 2, so the single check for 1 below catches both.
    std::vector<s32> Pages(kPageTableEntries, 0);
    size_t SceneWide = 0;
    for (size_t Row = 0; Row < Count; ++Row)
    {
        const FSampleUiEntry& E = Rows[Row];
        if (E.Kind == SAMPLEUI_Page)
        {
            // These bounds are fatal assertions because E.Page indexes Pages next, and a value
            // outside the range would write past the vector.
            ASSERT_GE(E.Page, 0);
            ASSERT_LT(E.Page, kPageTableEntries);
            ++Pages[size_t(E.Page)];
            EXPECT_EQ(E.Ids.Count, 0u) << "row " << Row;
        }
        else
        {
            EXPECT_GT(E.Ids.Count, 0u) << "row " << Row;
            // A negative Page marks a row that belongs to no single page; the comparison adds 1
            // for such a row and 0 otherwise.
            SceneWide += E.Page < 0;
        }
    }
    for (s32 Entry = 0; Entry < kPageTableEntries; ++Entry)
        EXPECT_EQ(Pages[size_t(Entry)], 1) << "entry " << Entry;
    EXPECT_GT(SceneWide, 0u);

    // The first message box, as its file lines name it: its page, then its
    // buttons, texts and highlights, with the code's numbers.
    ASSERT_GE(Count, 7u);
    // Rows 0 to 6 are read by position, so a row put ahead of the first box, or a new order within
    // it, fails here.
    EXPECT_EQ(Rows[0].Scene, SAMPLESCENE_Common);
    EXPECT_EQ(Rows[0].Kind, SAMPLEUI_Page);
    EXPECT_EQ(Rows[0].Page, 0);
    // Row 0 is the page itself, hence the shift by one: row 1 is held against kFirstButtonId and
    // row 6 against kNewFocusHighlightId.
    const u32 Expected[] = {SimplePageHandler::kFirstButtonId, SimplePageHandler::kSecondButtonId,
                            SimplePageHandler::kThirdButtonId, SimplePageHandler::kTitleId,
                            SimplePageHandler::kBodyId,        FocusHighlight::kNewFocusHighlightId};
    for (size_t Row = 1; Row < 7; ++Row)
    {
        EXPECT_EQ(Rows[Row].Page, 0) << "row " << Row;
        ASSERT_GT(Rows[Row].Ids.Count, 0u) << "row " << Row;
        EXPECT_EQ(Rows[Row].Ids.Ids[0], Expected[Row - 1]) << "row " << Row;
    }
    EXPECT_EQ(Rows[2].Kind, SAMPLEUI_FocusButton);
    // One row may carry several ids. The count is asserted first because the next line reads the
    // second.
    ASSERT_EQ(Rows[6].Ids.Count, 2u);
    EXPECT_EQ(Rows[6].Ids.Ids[1], FocusHighlight::kFadingHighlightId);
}

TEST(SampleDiscUiTable, AMalformedLineIsRefusedWithItsLine)
{
    struct FCase
    {
        const char* Text;
        const char* Error;
    };
    const FCase Cases[] = {
        {"common Box0\n", "u.txt:1: a row is \"<scene> <page> <kind> [<ids>]\""},
        {"common Box0 Button A B\n", "u.txt:1: a row is \"<scene> <page> <kind> [<ids>]\""},
        {"menu Box0 Page\n", "u.txt:1: \"menu\" is no scene (common, main, hud, pause, strings)"},
        {"common Box9 Page\n", "u.txt:1: \"Box9\" is no page-table entry"},
        {"common Box0 Banner X\n", "u.txt:1: \"Banner\" is no kind of element"},
        {"common - Page\n", "u.txt:1: a page row names its page-table entry"},
        {"common Box0 Page MenuPageHandler.List\n", "u.txt:1: a page row takes no ids"},
        {"common Box0 Page\nmain Box0 Page\n", "u.txt:2: the page Box0 is listed twice"},
        {"common Box0 Page\ncommon Box0 Button\n", "u.txt:2: a Button row names its ids"},
        {"common Box0 Page\ncommon Box0 Button Thing.Button\n",
         "u.txt:2: \"Thing.Button\" is no id of the table"},
        {"main Box0 Text SimplePageHandler.Title\n",
         "u.txt:1: the page Box0 is not listed in the scene main above"},
        {"common Box0 Page\nmain Box0 Text SimplePageHandler.Title\n",
         "u.txt:2: the page Box0 is not listed in the scene main above"},
        {"# a box\n\ncommon Box0 Page   # the first\ncommon Box0 Text Title\n",
         "u.txt:4: \"Title\" is no id of the table"},
        {"common Box0 Page\ncommon - RowCell MenuPageHandler.TitleColumn # a column\n",
         "u.txt: the page Box1 is listed in no scene"},
        {"", "u.txt: the page Box0 is listed in no scene"},
    };
    for (const FCase& Case : Cases)
    {
        // A fresh table and error for each case keep one refusal from colouring the next.
        std::vector<FSampleUiEntry> Table;
        std::string Error;
        EXPECT_FALSE(ParseSampleUiTable(Case.Text, "u.txt", Table, Error)) << Case.Text;
        // The whole message is compared, so rewording one in the parser means changing its case
        // here.
        EXPECT_EQ(Error, Case.Error) << Case.Text;
    }
}
} // namespace
