// The goal page and its goal list: adding, replacing and dropping goals,
// the completion message in the HUD's message box, the rows, marks and map
// goal line at opening, scrolling through the list and the back key.
#include "ui/menus/pages/goal_page.h"

#include "engine/world/controller.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/menus/pages/tests/support/hud_fixture.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_object.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <string>

using namespace pyrel;
using namespace pyrel::fixtures;
using namespace menus::test;

namespace
{
constexpr u32 kGoalRowSymbol = 960;
constexpr u32 kGoalMarkArea = 961;

void GoalShape(SceneWriter& W)
{
    W.Child(KIND_RectShape, 1, true, 0)
        .Keyframe(0, 0)
        .ShapeKey({}, 0, 0)
        .ActionCount(0)
        .RectShapeElement(1, 0);
}

// "hv_goals": the goal page with its list (3 rows a page, wrapping), the
// three marks and the map goal line.
std::vector<u8> GoalScene()
{
    SceneWriter W;
    W.Header().SceneStart("hv_goals").Count(0).Count(0).Count(0).Count(0).DiscardedBlock().Count(3);
    W.Symbol(SYMBOL_Button, kGoalRowSymbol, 100, 0, 1);
    GoalShape(W);
    W.ButtonFrames({0, 1, 2, 3, 4});
    W.Symbol(SYMBOL_Area, kGoalMarkArea, 100, 0, 1);
    GoalShape(W);
    W.Symbol(SYMBOL_Page, GoalPageHandler::kPageId, 100, 0, 5);
    const LinkFields ToRow{0, "", true, kGoalRowSymbol, false};
    W.Child(KIND_List, GoalPageHandler::kListId, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
    W.ActionCount(0).ListElement(2, 1, 0, 0, 3, 0, &ToRow, nullptr, nullptr).InteractiveTail({}, true, 0);
    const LinkFields ToMark{0, "", true, kGoalMarkArea, false};
    for (u32 Id : GoalPageHandler::kMarkIds)
    {
        W.Child(KIND_AreaInstance, Id, true, 0)
            .Keyframe(0, 0)
            .ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1)
            .ActionCount(0);
        W.AreaInstance(u"", false, 0, "", &ToMark);
    }
    W.Child(KIND_Text, GoalPageHandler::kMapGoalTextId, true, 0).Keyframe(0, 0);
    W.TextKey({}, 0, 0, 0, 10, 0, 0, 14, 0).ActionCount(0).TextElement(u"own", "");
    W.StringTableFlag(0).SceneEnd();
    return W.Bytes;
}

FName GoalName(s32 N)
{
    return FName::FromText(("Goal" + std::to_string(N)).c_str(), 1);
}

class GoalPageTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        // The first goal handler of the run clears the list: made here, so
        // that the goals a test adds before its first opening stay.
        UiRelease(new GoalPageHandler);
        for (GoalEntry& Entry : g_GoalList)
            Entry = GoalEntry{};
        g_MapGoalText.clear();
        Put("hv_goals.pyb", GoalScene());
        ASSERT_NE(Manager->LoadUiScene("hv_goals.pyb", 2, nullptr), nullptr);
        Put("hv_strings_int.pyb", StringsScene({{GoalPageHandler::kCompletedStringId, Prefix}}));
        ASSERT_NE(Manager->LoadUiScene("hv_strings_int.pyb", 3, nullptr), nullptr);
    }

    GoalPageHandler* OpenGoals()
    {
        Goals = dynamic_cast<GoalPageHandler*>(Manager->OpenPageById(s32(GoalPageHandler::kPageId), 0));
        return Goals;
    }
    bool Key(u32 Code, bool Down = true)
    {
        const UiKeyEvent Event{Code};
        return Down ? Goals->OnKeyDown(nullptr, &Event) : Goals->OnKeyUp(nullptr, &Event);
    }
    ElementBehaviour* GoalElement(u32 Id) { return PageHandler::FindElement(Id, Goals->Page); }
    std::vector<bool> MarksShown()
    {
        std::vector<bool> Out;
        for (u32 Id : GoalPageHandler::kMarkIds)
            Out.push_back(GoalElement(Id)->IsVisible());
        return Out;
    }
    std::string MessageText()
    {
        UiString Narrow;
        WideToNarrow(Hud->MessageBox.Text->GetShownText(), Narrow);
        return Narrow.CStr();
    }

    // 20 characters.
    const std::u16string Prefix = u"Goal was completed!!";
    GoalPageHandler* Goals = nullptr;
};

TEST_F(GoalPageTest, TheListKeepsOneEntryPerNameAndDropsASixteenthGoal)
{
    GoalPageHandler::AddGoal(GoalName(0), "first", true);
    EXPECT_FALSE(g_NewGoalFlag);
    // The same name again: one entry with the later text, no longer
    // completed, and the new-goal flag raised.
    GoalPageHandler::AddGoal(GoalName(0), "later", false);
    EXPECT_TRUE(g_NewGoalFlag);
    EXPECT_EQ(g_GoalList[0].Text, "later");
    EXPECT_FALSE(g_GoalList[0].Completed);
    EXPECT_FALSE(g_GoalList[1].HasText);
    // An empty text still marks a used entry.
    GoalPageHandler::AddGoal(GoalName(1), "", false);
    EXPECT_TRUE(g_GoalList[1].HasText);
    for (s32 N = 2; N < kGoalListEntries; ++N)
        GoalPageHandler::AddGoal(GoalName(N), "goal", false);
    GoalPageHandler::AddGoal(GoalName(15), "sixteenth", false);
    for (const GoalEntry& Entry : g_GoalList)
        EXPECT_NE(Entry.Text, "sixteenth");
    // A known name still replaces in a full list.
    GoalPageHandler::AddGoal(GoalName(14), "last", true);
    EXPECT_EQ(g_GoalList[14].Text, "last");
    EXPECT_TRUE(g_GoalList[14].Completed);
}

TEST_F(GoalPageTest, ACompletionIsAnnouncedInTheHudsMessageBox)
{
    OpenHud();
    GoalPageHandler::AddGoal(GoalName(1), "Find the key", false);
    GoalPageHandler::ShowGoalCompleted(GoalName(1));
    EXPECT_TRUE(g_GoalList[0].Completed);
    EXPECT_EQ(MessageText(), "Goal was completed!!: Find the key");
    // An unknown name changes nothing.
    GoalPageHandler::ShowGoalCompleted(GoalName(7));
    EXPECT_EQ(MessageText(), "Goal was completed!!: Find the key");

    // Without a HUD the goal is completed silently.
    Hud->Validate(0);
    ASSERT_EQ(g_HudPageHandler, nullptr);
    GoalPageHandler::AddGoal(GoalName(0), "Open the door", false);
    GoalPageHandler::ShowGoalCompleted(GoalName(0));
    EXPECT_TRUE(g_GoalList[1].Completed);
}

TEST_F(GoalPageTest, AMessageTooLongForTheBufferIsReplaced)
{
    // 20 + 2 + 240 characters do not fit in 255; 20 + 2 + 232 do.
    OpenHud();
    GoalPageHandler::AddGoal(GoalName(0), std::string(232, 'x').c_str(), false);
    GoalPageHandler::ShowGoalCompleted(GoalName(0));
    EXPECT_EQ(MessageText().size(), 254u);
    GoalPageHandler::AddGoal(GoalName(1), std::string(240, 'y').c_str(), false);
    GoalPageHandler::ShowGoalCompleted(GoalName(1));
    EXPECT_EQ(MessageText(), "Goal Completed: <Objective too long for buffer of 255, please contact a Menu "
                             "programmer (Goalhandler)>");
}

TEST_F(GoalPageTest, OpeningListsTheGoalsWithTheirMarksAndTheMapGoal)
{
    GoalPageHandler::AddGoal(GoalName(0), "one", true);
    GoalPageHandler::AddGoal(GoalName(1), "two", false);
    GoalPageHandler::AddGoal(GoalName(2), "three", true);
    GoalPageHandler::SetMapGoalText("Reach the tower");
    ASSERT_NE(OpenGoals(), nullptr);
    EXPECT_FALSE(g_NewGoalFlag);
    ASSERT_NE(Goals->List, nullptr);
    EXPECT_EQ(Goals->List->GetRowCount(), 3u);
    EXPECT_EQ(Goals->List->Flags & ListElement::LIST_Interactive, 0);
    EXPECT_NE(Goals->List->Flags & ListElement::LIST_PageArrows, 0);
    EXPECT_EQ(Goals->List->Switches & ListElement::LISTSWITCH_Wrap, 0);
    UiString Row;
    WideToNarrow(Goals->List->GetRow(1)->Label.CStr(), Row);
    EXPECT_STREQ(Row.CStr(), "two");
    EXPECT_EQ(MarksShown(), (std::vector<bool>{true, false, true}));
    TextElement* MapGoal = GetInstanceText(GoalElement(GoalPageHandler::kMapGoalTextId));
    UiString Shown;
    WideToNarrow(MapGoal->GetShownText(), Shown);
    EXPECT_STREQ(Shown.CStr(), "Reach the tower");
    // Rows fit the page: up and down change nothing but are handled.
    EXPECT_TRUE(Key(40));
    EXPECT_TRUE(Key(38));
    EXPECT_EQ(Goals->List->FirstVisibleRow, 0);
    EXPECT_FALSE(Key(47));
}

TEST_F(GoalPageTest, UpAndDownScrollThroughTheListWithTheMarks)
{
    for (s32 N = 0; N < 5; ++N)
        GoalPageHandler::AddGoal(GoalName(N), "goal", N == 3);
    ASSERT_NE(OpenGoals(), nullptr);
    ListElement& List = *Goals->List;
    // The first row added is selected and shown on top.
    EXPECT_EQ(List.Selection, 0);
    EXPECT_EQ(MarksShown(), (std::vector<bool>{false, false, false}));
    struct Step
    {
        u32 Code;
        s32 Selection;
        s32 FirstVisible;
        std::vector<bool> Marks;
    };
    const Step Steps[] = {
        {40, 1, 1, {false, false, true}},                                     // down
        {40, 4, 2, {false, true, false}},                                     // down: straight to the end
        {40, 4, 2, {false, true, false}},                                     // down at the end
        {38, 1, 1, {false, false, true}},                                     // up from the end
        {38, 0, 0, {false, false, false}}, {38, 0, 0, {false, false, false}}, // up at the top
    };
    for (const Step& S : Steps)
    {
        EXPECT_TRUE(Key(S.Code));
        EXPECT_EQ(List.Selection, S.Selection);
        EXPECT_EQ(List.FirstVisibleRow, S.FirstVisible);
        EXPECT_EQ(MarksShown(), S.Marks);
    }
}

TEST_F(GoalPageTest, BackOnReleaseAsksTheHudActorForTheFullInventory)
{
    {
        ScopedEngineHeap Engine(*this);
        UObject* Outer = UObject::FindOrCreatePackage(nullptr, FName::FromText("GoalTests", 1));
        Manager->PlayerActor = new (Outer, FName::FromText("Player", 1)) APlayerController;
    }
    ASSERT_NE(OpenGoals(), nullptr);
    EXPECT_FALSE(Key(50, true));
    EXPECT_FALSE(Key(47, false));
    EXPECT_EQ(Game.FullInventoryRequests, 0);
    EXPECT_TRUE(Key(50, false));
    EXPECT_EQ(Game.FullInventoryRequests, 1);
}
} // namespace
