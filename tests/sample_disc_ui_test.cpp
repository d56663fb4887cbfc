// The sample disc's UI scenes, loaded by the UI manager as the engine loads
// them: every page of this build's page table is in a scene, every id of the
// disc maker's table is where the table puts it (an element on its page, a
// symbol, a string of the strings table), and the menus' font loads with
// its scene.
#include "tools/make_sample_disc/ui_content.h"

#include "ui/menus/localized_strings.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/game_options.h"
#include "ui/menus/pages/control_options_page.h"
#include "ui/menus/pages/host_page.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/pages/lobby_page.h"
#include "ui/menus/pages/match_results_page.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/pages/stats_page.h"
#include "ui/menus/tests/support/menu_fixture.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_object.h"
#include "ui/pyrel/scene/ui_symbols.h"
#include "core/base/program_variant.h"
#include "platform/host/save/savedata_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
class SampleDiscUi : public menus::test::MenuTest
{
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        for (s32 Scene = 0; Scene < SAMPLESCENE_Count; ++Scene)
            Put(SampleUiSceneFileName(ESampleUiScene(Scene), "int"),
                WriteSampleUiScene(ESampleUiScene(Scene)));
        Put(kSampleUiFontFile, WriteSampleUiFont());
        Put(kSampleUiFontPage, WriteSampleUiFontPage());
        for (s32 Scene = 0; Scene < SAMPLESCENE_Count; ++Scene)
        {
            const std::string Name = SampleUiSceneFileName(ESampleUiScene(Scene), "int");
            Scenes[Scene] = Manager->LoadUiScene(Name.c_str(), Scene, nullptr);
            ASSERT_NE(Scenes[Scene], nullptr) << Name;
        }
    }

    // The scene holding the page, or null.
    pyrel::Scene* SceneOf(u32 PageId) const
    {
        for (pyrel::Scene* Scene : Scenes)
            if (Scene && Scene->FindPageById(PageId)) return Scene;
        return nullptr;
    }

    pyrel::Scene* Scenes[SAMPLESCENE_Count] = {};
};

TEST_F(SampleDiscUi, EveryPageOfThePageTableIsInTheScenes)
{
    ASSERT_EQ(PageTableCount(), GBuildSinglePlayer ? kPageTableEntries - 1 : kPageTableEntries);
    for (s32 Entry = 0; Entry < kPageTableEntries; ++Entry)
    {
        const pyrel::Scene* Holder = SceneOf(PageTableId(Entry));
        ASSERT_NE(Holder, nullptr) << "entry " << Entry;
        EXPECT_EQ(Holder->FindPageById(PageTableId(Entry))->GetSymbolKind(), pyrel::OBJECT_Page)
            << "entry " << Entry;
    }
    // The pages the engine opens by name.
    for (const char* Name : {"P_PressStart", "P_MainMenu", "P_Hud", "P_Fade", "P_NetworkError"})
        EXPECT_NE(SceneOf(pyrel::NameToId(Name)), nullptr) << Name;
}

TEST_F(SampleDiscUi, EveryIdOfTheTableIsWhereTheTablePutsIt)
{
    size_t Count = 0;
    const FSampleUiEntry* Entries = SampleUiEntries(Count);
    for (size_t Row = 0; Row < Count; ++Row)
    {
        const FSampleUiEntry& E = Entries[Row];
        for (u32 Index = 0; Index < E.Ids.Count; ++Index)
        {
            const u32 Id = E.Ids.Ids[Index];
            const std::string Where = "row " + std::to_string(Row) + " (page entry " +
                                      std::to_string(E.Page) + ") id " + std::to_string(Id);
            switch (E.Kind)
            {
            case SAMPLEUI_Page:
            case SAMPLEUI_RowCell:
            case SAMPLEUI_AreaText:
                break;
            case SAMPLEUI_Symbol:
                if (Id)
                {
                    EXPECT_NE(Manager->FindSymbol(Id), nullptr) << Where;
                }
                break;
            case SAMPLEUI_String:
            {
                // A text, not the "#<id>" the disc maker writes for an id it
                // has no text for.
                const char16_t* Text = GetLocalizedString({kUiStringTableId, Id});
                EXPECT_TRUE(Text && Text[0] && Text[0] != u'#') << Where;
                break;
            }
            default:
            {
                const pyrel::Area* Page = Scenes[E.Scene]->FindPageById(PageTableId(E.Page));
                ASSERT_NE(Page, nullptr) << Where;
                EXPECT_NE(Page->FindChildById(Id), nullptr) << Where;
                break;
            }
            }
        }
    }
}

// The two-player game's options show a text for each label and choice.
TEST_F(SampleDiscUi, EveryGameOptionHasItsTexts)
{
    for (const GameOption& Option : GameOptions::Options)
    {
        const char16_t* Label = GetLocalizedString({kUiStringTableId, Option.Label});
        EXPECT_TRUE(Label && Label[0] && Label[0] != u'#') << Option.Key;
        for (s32 Choice = 0; Choice < Option.Max; ++Choice)
        {
            const char16_t* Text = GetLocalizedString({kUiStringTableId, Option.ChoiceLabels[Choice]});
            EXPECT_TRUE(Text && Text[0] && Text[0] != u'#') << Option.Key << " choice " << Choice;
        }
    }
}

// The lobby finds each player slot's text in the area its slot instance
// shows, as the stats page finds its name text; each slot has its own, so
// the two players' names both show.
TEST_F(SampleDiscUi, TheLobbysSlotsShowANameTextEach)
{
    const pyrel::Area* Page =
        SceneOf(NetworkLobbyPageHandler::kPageId)
            ? SceneOf(NetworkLobbyPageHandler::kPageId)->FindPageById(NetworkLobbyPageHandler::kPageId)
            : nullptr;
    ASSERT_NE(Page, nullptr);
    const pyrel::ElementBehaviour* Texts[2] = {};
    for (size_t Slot = 0; Slot < 2; ++Slot)
    {
        const u32 Id = NetworkLobbyPageHandler::kSlotIds[Slot];
        const pyrel::AreaInstance* Holder = GetInstanceArea(PageHandler::FindElement(Id, Page));
        ASSERT_NE(Holder, nullptr) << Id;
        Texts[Slot] = PageHandler::FindElement(NetworkLobbyPageHandler::kSlotTextId, Holder->Link.TargetArea);
        EXPECT_NE(Texts[Slot], nullptr) << Id;
    }
    EXPECT_NE(Texts[0], Texts[1]) << "both slots show one text";
}

// A host whose name another console already hosts under is told so.
TEST_F(SampleDiscUi, TheNameInUseBoxSaysTheNameIsTaken)
{
    const std::u16string Text = GetNetworkErrorText(-12);
    EXPECT_NE(Text.find(u"already hosted under this name"), std::u16string::npos);
}

TEST_F(SampleDiscUi, TheMenusFontLoadsWithEveryScene)
{
    for (s32 Scene = 0; Scene < SAMPLESCENE_Count; ++Scene)
        EXPECT_NE(Scenes[Scene]->FindFont("Menu"), nullptr) << Scene;
}
// One wording for every hint, on the menus' pages and under the save
// dialog's lists: "<key>: <what it does>", the key the one a player at the
// desk presses (Enter for cross, Backspace for circle).
TEST_F(SampleDiscUi, EveryHintNamesTheDeskKeyItWants)
{
    const auto NamesADeskKey = [](const std::u16string& Hint)
    { return Hint.rfind(u"Enter: ", 0) == 0 || Hint.rfind(u"Backspace: ", 0) == 0; };
    const std::vector<std::u16string> Hints = SampleUiHints();
    ASSERT_GE(Hints.size(), 4u);
    for (const std::u16string& Hint : Hints)
        EXPECT_TRUE(NamesADeskKey(Hint)) << std::string(Hint.begin(), Hint.end());
    for (const bool CrossConfirms : {true, false})
    {
        // The dialog's two hints, side by side.
        const std::string Line = host::SavedataHint(CrossConfirms);
        const size_t Gap = Line.find("     ");
        ASSERT_NE(Gap, std::string::npos) << Line;
        for (const std::string& Hint : {Line.substr(0, Gap), Line.substr(Line.find_first_not_of(' ', Gap))})
            EXPECT_TRUE(NamesADeskKey(std::u16string(Hint.begin(), Hint.end()))) << Hint;
        EXPECT_NE(Line.find(CrossConfirms ? "Enter: choose" : "Backspace: choose"), std::string::npos)
            << Line;
    }
}
// Every row a page's list fills is in sight: none waits below the last shown
// row (the single-player pause menu's goals were the sixth of five).
TEST_F(SampleDiscUi, EveryListShowsEveryRowItsPageFills)
{
    struct FCase
    {
        u32 Page, List;
        s32 Rows;
    };
    const FCase Cases[] = {
        {QuitToMenuPageHandler::kPageId, QuitToMenuPageHandler::kListId,
         QuitToMenuPageHandler::kSinglePlayerRows},
        {NetworkLobbyPageHandler::kPageId, NetworkLobbyPageHandler::kListId, GameOptions::NUM_PARAMS},
        {OptionsPageHandler::kPageId, OptionsPageHandler::kListId, GameOptions::NUM_PARAMS},
        {StatsPageHandler::kPageId, StatsPageHandler::kListId, StatsPageHandler::kRows},
        {MatchResultsPageHandler::kPageId, MatchResultsPageHandler::kListId, MatchResultsPageHandler::kRows},
    };
    for (const FCase& Case : Cases)
    {
        pyrel::Scene* Holder = SceneOf(Case.Page);
        if (!Holder) continue; // a page this build does not have
        pyrel::ListElement* List =
            GetInstanceList(PageHandler::FindElement(Case.List, Holder->FindPageById(Case.Page)));
        ASSERT_NE(List, nullptr) << std::hex << Case.Page;
        EXPECT_GE(List->RowsPerPage, Case.Rows) << std::hex << Case.Page;
    }
}

// No label of a list row runs into its value: each label ends a letter's
// width before the widest of its values begins (the control options, the
// two-player game's settings).
TEST_F(SampleDiscUi, NoLabelMeetsItsValue)
{
    const auto Width = [](u32 String)
    {
        const char16_t* Text = GetLocalizedString({kUiStringTableId, String});
        return s32(Text ? std::char_traits<char16_t>::length(Text) : 0) * kSampleUiGlyphAdvance;
    };
    struct FRow
    {
        const char* Table;
        u32 LabelCell, ValueCell, Label;
        std::vector<u32> Values;
    };
    std::vector<FRow> Rows;
    for (u32 Label : PageHandler08::kOptionLabelIds)
        Rows.push_back(
            {"control options",
             kSettingsLabelColumn,
             kSettingsValueColumn,
             Label,
             {std::begin(PageHandler08::kChoiceLabelIds), std::end(PageHandler08::kChoiceLabelIds)}});
    for (const GameOption& Option : GameOptions::Options)
        Rows.push_back({"game settings", NetworkLobbyPageHandler::kColumnKeys[0],
                        NetworkLobbyPageHandler::kColumnKeys[1], Option.Label,
                        std::vector<u32>(Option.ChoiceLabels, Option.ChoiceLabels + Option.Max)});
    for (const FRow& Row : Rows)
    {
        const FSampleUiCell Label = SampleUiCell(Row.LabelCell), Value = SampleUiCell(Row.ValueCell);
        ASSERT_FALSE(Label.RightHand) << Row.Table;
        ASSERT_TRUE(Value.RightHand) << Row.Table;
        for (u32 String : Row.Values)
            EXPECT_LE(Label.Left + Width(Row.Label) + kSampleUiGlyphAdvance, Value.Right - Width(String))
                << Row.Table << ": label " << std::hex << Row.Label << ", value " << String;
    }
}
} // namespace
