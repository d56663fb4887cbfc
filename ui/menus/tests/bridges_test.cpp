// The bridges of the game natives: the overlay page, opening with a page
// parameter, closing top pages, the goal and HUD requests while the pages
// are absent and present, the low-health warning and the brightness scale.
#include "ui/menus/bridges.h"

#include "ui/menus/page_handler.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/goal_page.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/tests/support/menu_fixture.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <bit>
#include <string>

using namespace pyrel;
using namespace menus::test;

namespace
{
// The health as the game's status update leaves it: the previous values
// taken, then the status rewritten, then the warning checked.
void UpdateHealth(float NewHealth, float NewMax)
{
    SetHudHealth();
    g_HudStatus.Health = NewHealth;
    g_HudStatus.MaxHealth = NewMax;
    CheckLowHealthWarning();
}

class BridgesTest : public AudibleMenuTest
{
protected:
    void SetUp() override
    {
        AudibleMenuTest::SetUp();
        LoadTestScenes();
        g_PreviousHealth = 0;
        g_PreviousMaxHealth = 0;
        g_HudStatus = {};
    }
    std::vector<std::string> PlayedCues() const
    {
        std::vector<std::string> Out;
        for (USound* Sound : PlayedSounds())
            Out.push_back(Sound == Alarm ? "loop" : Sound == AlarmStop ? "stop" : "other");
        return Out;
    }
    void MakeAlarms()
    {
        Alarm = MakeSound("HV_SFX_HUD", "Play_SFX_Vessa_Health_Alarm");
        AlarmStop = MakeSound("HV_SFX_HUD", "Stop_SFX_Vessa_Health_Alarm");
        Rebuild();
        Manager->SetViewport(Viewport);
    }
    USound* Alarm = nullptr;
    USound* AlarmStop = nullptr;
};

TEST(OptionValueToScale, IsBitExactInSinglePrecision)
{
    const struct
    {
        s32 Value;
        float Scale;
    } Cases[] = {{0, 0.2f}, {50, 0.99999994f}, {100, 1.7999999f}};
    for (const auto& Case : Cases)
        EXPECT_EQ(std::bit_cast<u32>(OptionValueToScale(Case.Value)), std::bit_cast<u32>(Case.Scale))
            << Case.Value;
    EXPECT_LT(OptionValueToScale(50), 1.0f);
}

TEST_F(BridgesTest, TheWarningLoopStartsAndStopsWhenTheRatioCrossesAQuarter)
{
    MakeAlarms();
    // Before the first update there is no previous maximum: nothing to
    // compare (and no division by zero).
    g_HudStatus.Health = 10.0f;
    g_HudStatus.MaxHealth = 100.0f;
    CheckLowHealthWarning();
    EXPECT_TRUE(PlayedSounds().empty());

    g_HudStatus.Health = 30.9f;
    UpdateHealth(20.0f, 100.0f);
    EXPECT_EQ(g_PreviousHealth, 30); // truncated
    EXPECT_EQ(PlayedCues(), std::vector<std::string>{"loop"});
    UpdateHealth(10.0f, 100.0f);
    EXPECT_EQ(PlayedCues(), std::vector<std::string>{"loop"});
    UpdateHealth(25.0f, 100.0f);
    EXPECT_EQ(PlayedCues(), (std::vector<std::string>{"loop", "stop"}));
    UpdateHealth(50.0f, 100.0f);
    EXPECT_EQ(PlayedCues().size(), 2u);
    EXPECT_EQ(Audio->Calls.back().Kind, kUiEffectSoundSlot);
    EXPECT_EQ(g_PreviousHealth, 25);
    EXPECT_EQ(g_PreviousMaxHealth, 100);
}

// The player's fall stops the alarm and a dead player never starts it: his
// health stays at or below 0 through the mission-end page, and the HUD's
// updates then go on without a crossing. Each case: the health updates
// after 50 of 100, and the cues they play.
TEST_F(BridgesTest, TheWarningLoopStopsAtDeathAndNeverStartsForADeadPlayer)
{
    MakeAlarms();
    const struct
    {
        const char* What;
        std::vector<float> Healths;
        std::vector<std::string> Cues;
    } Cases[] = {
        {"low, then killed", {20, 0, 0, -5, 0}, {"loop", "stop"}},
        {"killed from above a quarter", {40, -10, -10}, {}},
        {"killed, then risen healed", {20, 0, 100}, {"loop", "stop"}},
        {"killed, then risen low", {20, 0, 10}, {"loop", "stop", "loop"}},
    };
    for (const auto& Case : Cases)
    {
        g_HudStatus.Health = 50.0f;
        g_HudStatus.MaxHealth = 100.0f;
        SetHudHealth();
        Audio->Calls.clear();
        for (float Health : Case.Healths)
            UpdateHealth(Health, 100.0f);
        EXPECT_EQ(PlayedCues(), Case.Cues) << Case.What;
    }
    // A page that ends the mission stops the alarm whatever the health.
    UpdateHealth(50.0f, 100.0f);
    Audio->Calls.clear();
    UpdateHealth(10.0f, 100.0f);
    StopLowHealthWarning();
    EXPECT_EQ(PlayedCues(), (std::vector<std::string>{"loop", "stop"}));
}

TEST_F(BridgesTest, CloseTopPagesKeepsTheAskedNumber)
{
    const struct
    {
        s32 Pages;
        s32 Keep;
        s32 Left;
    } Cases[] = {{3, 1, 1}, {1, 1, 1}, {3, -1, 2}, {2, 0, 0}, {0, 0, 0}, {0, -1, 0}};
    for (const auto& Case : Cases)
    {
        while (Manager->CountPages())
            Manager->RemoveTopPage();
        const char* Names[] = {"P_MainMenu", "P_PressStart", "P_Spare1"};
        for (s32 Page = 0; Page < Case.Pages; ++Page)
            Manager->OpenPageByNameEx(Names[Page], 1, 0);
        CloseTopPages(Case.Keep);
        EXPECT_EQ(Manager->CountPages(), Case.Left) << Case.Pages << " " << Case.Keep;
    }
    // Through the engine's interface too.
    Manager->OpenPageByNameEx("P_MainMenu", 1, 0);
    GUiHost->CloseTopPages(-1);
    EXPECT_EQ(Manager->CountPages(), 0);
    GUiHost->CloseTopPage(); // an empty stack: nothing
}

TEST_F(BridgesTest, TheOverlayClosesBackToTheHud)
{
    // Hiding before any show: refused.
    ShowOverlayPage(false);
    EXPECT_EQ(Manager->CountPages(), 0);

    Manager->OpenPageByName("P_Hud");
    GUiHost->ShowOverlayPage(1);
    ASSERT_NE(g_OverlayPageHandler, nullptr);
    EXPECT_EQ(TopId(), kOverlayPage);
    EXPECT_EQ(Manager->CountPages(), 1);
    PageHandler* Overlay = g_OverlayPageHandler;
    ShowOverlayPage(false);
    EXPECT_EQ(TopId(), NameToId("P_Hud"));
    EXPECT_EQ(Manager->CountPages(), 1);
    EXPECT_TRUE(Overlay->HasPendingPage);
    EXPECT_EQ(Overlay->PendingPageId, NameToId("P_Hud"));

    // The handler map going empty forgets the overlay's handler.
    Manager->UnloadScene(0, 1);
    EXPECT_EQ(g_OverlayPageHandler, nullptr);
    ShowOverlayPage(false);
}

TEST_F(BridgesTest, PagesOpenWithTheirParameter)
{
    OpenPageByNameWithParam("P_MainMenu", 7);
    EXPECT_EQ(Manager->PageParameter, 7);
    OpenPageByNameWithParam("P_PressStart", -3);
    EXPECT_EQ(Manager->CountPages(), 1);
    GUiHost->OpenPageByNameWithParamEx("P_MainMenu", 12);
    EXPECT_EQ(Manager->PageParameter, 12);
    ASSERT_EQ(Manager->CountPages(), 2);
    EXPECT_EQ(TopId(), NameToId("P_MainMenu"));
    EXPECT_EQ(Pages().Entries[1].Modal, 1);
}

TEST_F(BridgesTest, GoalAndHudRequestsReachThePagesOnlyWhilePresent)
{
    const FName MapGoal = FName::FromText("MapGoal", 1);
    const FName Door = FName::FromText("OpenTheDoor", 1);
    for (GoalEntry& Entry : g_GoalList)
        Entry = GoalEntry{};
    g_NewGoalFlag = false;
    // No HUD yet: the HUD requests do nothing; the goal list is the goal
    // page's and fills without a page.
    ASSERT_EQ(g_HudPageHandler, nullptr);
    ShowHudMessage("Hello", 3.0f, 0, 0, 0);
    ShowHudItemCaption(1, "Key");
    EmptyUiHook1();
    EmptyUiHook2();

    GUiHost->ShowMapGoal(MapGoal, "Reach the tower", 0);
    EXPECT_EQ(g_MapGoalText, "Reach the tower");
    EXPECT_FALSE(g_GoalList[0].HasText);
    GUiHost->ShowMapGoal(Door, "Open it", 1);
    EXPECT_EQ(g_GoalList[0].Text, "Open it");
    EXPECT_TRUE(g_GoalList[0].Completed);
    EXPECT_FALSE(g_NewGoalFlag);
    GUiHost->ShowMapGoal(Door, "Open it now", 0);
    EXPECT_FALSE(g_GoalList[0].Completed);
    EXPECT_TRUE(g_NewGoalFlag);
    GUiHost->SetGoalDisplayMode("Escape");
    EXPECT_EQ(g_MapGoalText, "Escape");
    // "MapGoal" never reaches the list.
    GUiHost->ShowGoalCompleted(MapGoal);
    EXPECT_FALSE(g_GoalList[1].HasText);
    GUiHost->ShowGoalCompleted(Door);
    EXPECT_TRUE(g_GoalList[0].Completed);

    // The HUD page (here without the HUD's elements) becomes the current
    // HUD; its message box and caption skip what the page lacks.
    Manager->OpenPageByName("P_Hud");
    ASSERT_NE(g_HudPageHandler, nullptr);
    EXPECT_EQ(g_HudPageHandler->Page->Id, NameToId("P_Hud"));
    GUiHost->ShowHudMessage("Hello", 3.0f, 0, 0, 0);
    EXPECT_EQ(g_HudPageHandler->MessageBox.Remaining, 3000);
    GUiHost->ShowHudMessage(nullptr, 0.0f, 0, 0, 0);
    EXPECT_EQ(g_HudPageHandler->MessageBox.Remaining, 0);
    GUiHost->ShowHudItemCaption(1, "");
    EXPECT_FALSE(g_HudPageHandler->Caption.Shown);
}
} // namespace
