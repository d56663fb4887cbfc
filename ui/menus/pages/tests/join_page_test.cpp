// The join page over a scripted network device: the start-up notice, a
// search shown for at least 1.5 s, one row per named session and the join
// of the session behind the chosen row, the local player registered and the
// lobby opened; the no-games box of the first search only; failures shown
// in the error box, whose closing leaves the page.
#include "core/base/program_variant.h"
#include "ui/menus/pages/join_page.h"
#include "ui/menus/pages/lobby_page.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/pages/tests/support/network_pages_fixture.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/elements/ui_element.h"

#include <gtest/gtest.h>

using namespace menus::test;

namespace
{
class JoinPageTest : public NetworkPagesTest
{
protected:
    void SetUp() override
    {
        NetworkPagesTest::SetUp();
        if (GBuildSinglePlayer) GTEST_SKIP() << "the single-player program joins no game";
    }
    // Opens the page and lets the start-up notice run its time.
    JoinGamePageHandler* OpenPage()
    {
        auto* Page = Open<JoinGamePageHandler>();
        Tick();
        EXPECT_EQ(Page->MessageKind, JoinGamePageHandler::MESSAGE_Notice);
        EXPECT_EQ(BoxText(Page->MessageBox), u"Starting");
        Wait(1501);
        Tick(); // the notice closes
        EXPECT_EQ(Page->State, JoinGamePageHandler::STATE_StartSearch);
        return Page;
    }
    // One search from its start to its result.
    void Search(JoinGamePageHandler* Page)
    {
        Tick(); // starts it
        EXPECT_EQ(Page->MessageKind, JoinGamePageHandler::MESSAGE_Searching);
        EXPECT_FALSE(Manager->InputEnabled);
        Tick(1, 1480); // the device has answered, the notice stays its 1500 ms
        EXPECT_EQ(Page->State, JoinGamePageHandler::STATE_Searching);
        Tick(); // closes the notice
        EXPECT_TRUE(Manager->InputEnabled);
        Tick(); // shows the result
        EXPECT_EQ(Page->State, JoinGamePageHandler::STATE_Idle);
    }
    std::u16string Status(JoinGamePageHandler* Page) { return Shown(Page->StatusText); }
};

TEST_F(JoinPageTest, NamedSessionsGetRowsAndTheChosenRowJoinsItsSession)
{
    Device->Games = {"Alpha", "", "Gamma"};
    auto* Page = OpenPage();
    EXPECT_EQ(Status(Page), u"Empty");
    Search(Page);
    EXPECT_EQ(Device->Calls, std::vector<std::string>{"ScanGames"});
    ASSERT_NE(Page->List, nullptr);
    ASSERT_EQ(Page->List->GetRowCount(), 2u) << "the unnamed session has no row";
    EXPECT_EQ(Status(Page), u"Games");
    EXPECT_TRUE(Visible(Page->Found));
    EXPECT_FALSE(Visible(Page->NoneFound));
    EXPECT_FALSE(IsMessageBox(TopId()));

    // The second row is the third session.
    Page->List->SetSelection(1, false, false);
    Device->JoinDone = 0;
    Press(MENUKEY_Confirm);
    EXPECT_EQ(Page->State, JoinGamePageHandler::STATE_JoinRequested);
    Tick();
    EXPECT_EQ(Device->Calls.back(), "JoinGame Gamma");
    EXPECT_FALSE(Manager->InputEnabled);
    Tick(2);
    EXPECT_EQ(Page->State, JoinGamePageHandler::STATE_Joining);
    Device->JoinDone = 1;
    Tick(2);
    EXPECT_EQ(Device->Calls.back(), "SetLocalPlayer Alice 3");
    EXPECT_EQ(TopId(), NetworkLobbyPageHandler::kPageId);
    EXPECT_EQ(Page->State, JoinGamePageHandler::STATE_Done);
    EXPECT_TRUE(Manager->InputEnabled);
}

TEST_F(JoinPageTest, OnlyTheFirstEmptySearchShowsTheNoGamesBox)
{
    Device->Games = {"", ""};
    auto* Page = OpenPage();
    Search(Page);
    EXPECT_EQ(Page->List->GetRowCount(), 0u);
    ASSERT_TRUE(IsMessageBox(TopId()));
    EXPECT_EQ(Page->MessageKind, JoinGamePageHandler::MESSAGE_NoGames);
    EXPECT_EQ(BoxText(Page->MessageBox), u"None found");
    EXPECT_EQ(Status(Page), u"No games");
    EXPECT_TRUE(Visible(Page->NoneFound));
    EXPECT_FALSE(Visible(Page->Found));
    EXPECT_EQ(CueIndexes().back(), UICUE_Incorrect);
    Page->MessageBox->Validate(2);
    EXPECT_EQ(TopId(), JoinGamePageHandler::kPageId);

    // Confirm without a session does nothing.
    Press(MENUKEY_Confirm);
    Tick(2);
    EXPECT_EQ(Page->State, JoinGamePageHandler::STATE_Idle);
    EXPECT_EQ(Device->Calls, std::vector<std::string>{"ScanGames"});

    // Key 49 searches again: the status only.
    Press(JoinGamePageHandler::kKeySearch);
    EXPECT_EQ(Page->State, JoinGamePageHandler::STATE_StartSearch);
    Search(Page);
    EXPECT_FALSE(IsMessageBox(TopId()));
    EXPECT_EQ(Status(Page), u"No games");

    // A later search that finds one lists it.
    Device->Games = {"Beta"};
    Press(JoinGamePageHandler::kKeySearch);
    Search(Page);
    EXPECT_EQ(Page->List->GetRowCount(), 1u);
    EXPECT_EQ(Status(Page), u"Games");
    EXPECT_TRUE(Visible(Page->Found));
    EXPECT_FALSE(Visible(Page->NoneFound));
}

TEST_F(JoinPageTest, FailuresShowTheirTextAndTheBoxLeavesThePage)
{
    // The wireless switch off at opening: error -1 on the next tick.
    Network->WlanOn = 0;
    auto* Page = Open<JoinGamePageHandler>();
    Tick();
    EXPECT_FALSE(IsMessageBox(TopId()));
    Tick();
    ASSERT_TRUE(IsMessageBox(TopId()));
    EXPECT_EQ(BoxText(Page->MessageBox), u"Wireless off");
    EXPECT_EQ(Device->Calls, std::vector<std::string>{"ResetSession"});
    Page->MessageBox->Validate(2);
    EXPECT_EQ(TopId(), kNetMenuPage);

    // A failed search, then a failed join.
    Network->WlanOn = 1;
    Device->Calls.clear();
    Device->ScanError = -7;
    Page = OpenPage();
    Search(Page);
    ASSERT_TRUE(IsMessageBox(TopId()));
    EXPECT_EQ(BoxText(Page->MessageBox), u"Failed");
    EXPECT_EQ(Device->Calls, (std::vector<std::string>{"ScanGames", "ResetSession"}));
    Page->MessageBox->Validate(2);
    EXPECT_EQ(TopId(), kNetMenuPage);

    Device->ScanError = 0;
    Device->JoinError = -12;
    Device->Games = {"Alpha"};
    Page = OpenPage();
    Search(Page);
    Press(MENUKEY_Confirm);
    Tick(3);
    ASSERT_TRUE(IsMessageBox(TopId()));
    EXPECT_EQ(BoxText(Page->MessageBox), u"Code 12");
    EXPECT_TRUE(Manager->InputEnabled);
    Page->MessageBox->Validate(2);
    EXPECT_EQ(TopId(), kNetMenuPage);
}

} // namespace
