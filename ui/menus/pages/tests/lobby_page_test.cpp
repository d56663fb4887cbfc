// The network lobby page over a scripted network device: the poll on the
// first tick and every sixth tick after, the two slots for the master, the
// client and the master alone (with its blinking text), the settings read
// back (a peer's value out of range is clamped), the start by the master
// with two players only, the scroll limit taken from each list, and the way
// back past the host or join page on back or after an error box.
#include "core/base/launcher_services.h"
#include "ui/menus/pages/game_options.h"
#include "ui/menus/pages/lobby_page.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/pages/tests/support/network_pages_fixture.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/elements/ui_element.h"

#include <gtest/gtest.h>

using namespace menus::test;
using namespace pyrel;

namespace
{
class LobbyPageTest : public NetworkPagesTest
{
protected:
    void SetUp() override
    {
        NetworkPagesTest::SetUp();
        GLobbyBlinkTimer = 200;
        GLobbyBlinkPhase = 1;
        GLobbyShownBlinkPhase = 0;
        Device->Players = {"Alice", "Bob"};
    }
    std::u16string Slot(NetworkLobbyPageHandler* Page, s32 Index) { return Shown(Page->Slots[Index]); }
};

TEST_F(LobbyPageTest, TheLobbyIsPolledOnTheFirstTickAndEverySixthAfter)
{
    auto* Page = Open<NetworkLobbyPageHandler>();
    ASSERT_NE(Page, nullptr);
    std::vector<s32> PollTicks;
    for (s32 TickNumber = 1; TickNumber <= 19; ++TickNumber)
    {
        const s32 Before = Device->LobbyPolls;
        Tick();
        if (Device->LobbyPolls != Before) PollTicks.push_back(TickNumber);
    }
    EXPECT_EQ(PollTicks, (std::vector<s32>{1, 7, 13, 19}));
}

TEST_F(LobbyPageTest, TheMasterWithTwoPlayersSeesBothAndStartsTheGame)
{
    Device->Settings = {{"mapNumber", 1}, {"creditLimit", 4}};
    auto* Page = Open<NetworkLobbyPageHandler>();
    EXPECT_EQ(Slot(Page, 0), u"Empty");
    EXPECT_EQ(Slot(Page, 1), u"Empty");
    EXPECT_EQ(Cell(Page->List, 0, 0), u"Map");
    EXPECT_EQ(Cell(Page->List, 0, 1), u"--");
    EXPECT_FALSE(Visible(Page->StartHint));
    Tick();
    EXPECT_EQ(Slot(Page, 0), u"Alice");
    EXPECT_EQ(Slot(Page, 1), u"Bob");
    EXPECT_TRUE(Visible(Page->StartHint));
    EXPECT_EQ(Cell(Page->List, 0, 1), u"Map B");
    EXPECT_EQ(Cell(Page->List, 2, 1), u"Credits 5");

    Device->StartDone = 0;
    Press(MENUKEY_Confirm);
    EXPECT_EQ(CueIndexes().back(), UICUE_Confirm);
    GMapTransitionParameter = 0;
    Tick();
    EXPECT_EQ(GMapTransitionParameter, 10);
    EXPECT_EQ(Device->Calls, std::vector<std::string>{"StartGame"});
    EXPECT_FALSE(Manager->InputEnabled);
    Tick(3);
    EXPECT_EQ(Device->Calls.size(), 1u) << "starting until the device is done";
    Device->StartDone = 1;
    Tick();
    EXPECT_EQ(Device->Calls, (std::vector<std::string>{"StartGame", "Exec NETREBOOT"}));
}

TEST_F(LobbyPageTest, ClientsAndALoneMasterShowTheirSlotsAndCannotStart)
{
    // A client alone sees no update.
    Device->Players = {"Bob"};
    Device->LobbyMaster = 0;
    auto* Page = Open<NetworkLobbyPageHandler>();
    Tick();
    EXPECT_EQ(Device->LobbyPolls, 1);
    EXPECT_EQ(Slot(Page, 0), u"Empty");
    EXPECT_EQ(Cell(Page->List, 0, 1), u"--");
    Press(MENUKEY_Confirm);
    Tick(2);
    EXPECT_TRUE(Device->Calls.empty());

    // A client with the master: its own name in slot 1, slot 2 blinks
    // between the master's notice and the master's name.
    Device->Players = {"Alice", "Bob"};
    GLobbyBlinkTimer = 50; // phase 1
    Tick(5);
    EXPECT_EQ(Slot(Page, 0), u"Bob");
    EXPECT_EQ(Slot(Page, 1), u"Master");
    EXPECT_EQ(GLobbyBlinkTimer, 30) << "the blink advanced by the tick's time";
    EXPECT_FALSE(Visible(Page->StartHint));
    GLobbyBlinkTimer = 150; // phase 0
    Tick(6);
    EXPECT_EQ(Slot(Page, 1), u"Alice");
    Press(MENUKEY_Confirm);
    Tick(2);
    EXPECT_TRUE(Device->Calls.empty());

    // The master alone: slot 2 blinks between waiting and empty.
    Device->Players = {"Alice"};
    Device->LobbyMaster = 1;
    GLobbyBlinkTimer = 10; // phase 1
    Tick(6);
    EXPECT_EQ(Slot(Page, 0), u"Alice");
    EXPECT_EQ(Slot(Page, 1), u"Waiting");
    EXPECT_FALSE(Visible(Page->StartHint));
    GLobbyBlinkTimer = 0;
    Tick(6, 150); // phase 1 again: nothing changes; the timer wraps
    EXPECT_EQ(GLobbyBlinkTimer, 50);
    Press(MENUKEY_Confirm);
    Tick(2);
    EXPECT_TRUE(Device->Calls.empty());
}

TEST_F(LobbyPageTest, APeersSettingsAreClampedIntoTheirOptions)
{
    // The host is another console: max, far beyond and below are clamped.
    Device->Settings = {{"mapNumber", 4}, {"creditLimit", 99}, {"victCond", -3}, {"protection", 1}};
    auto* Page = Open<NetworkLobbyPageHandler>();
    Tick();
    GameOptions* Options = GameOptions::Get();
    EXPECT_EQ(Options->GetValue(0), 3);
    EXPECT_EQ(Cell(Page->List, 0, 1), u"Map D");
    EXPECT_EQ(Options->GetValue(2), 4);
    EXPECT_EQ(Options->GetValue(1), 0);
    EXPECT_EQ(Options->GetValue(9), 1);
    EXPECT_FALSE(Errors->Raised()) << "no value reached the option's check";
}

TEST_F(LobbyPageTest, TheSettingsScrollWithinTheLimitOfEachList)
{
    auto* Page = Open<NetworkLobbyPageHandler>();
    ASSERT_NE(Page->List, nullptr);
    ListElement* List = Page->List;
    const struct
    {
        u32 Key;
        s32 Selection;
        s32 FirstRow;
        s32 Cue;
    } Steps[] = {
        {MENUKEY_Down, 1, 1, UICUE_SelChange}, {MENUKEY_Down, 2, 2, UICUE_SelChange},
        {MENUKEY_Down, 3, 3, UICUE_SelChange}, {MENUKEY_Down, 4, 4, UICUE_SelChange},
        {MENUKEY_Down, 9, 5, UICUE_SelChange}, // the last first row selects the last row
        {MENUKEY_Down, 9, 5, UICUE_Incorrect}, {MENUKEY_Up, 4, 4, UICUE_SelChange},
        {MENUKEY_Up, 3, 3, UICUE_SelChange},   {MENUKEY_Up, 2, 2, UICUE_SelChange},
        {MENUKEY_Up, 1, 1, UICUE_SelChange},   {MENUKEY_Up, 0, 0, UICUE_SelChange},
        {MENUKEY_Up, 0, 0, UICUE_Incorrect},
    };
    s32 StepIndex = 0;
    for (const auto& Step : Steps)
    {
        Press(Step.Key);
        EXPECT_EQ(List->Selection, Step.Selection) << StepIndex;
        EXPECT_EQ(List->FirstVisibleRow, Step.FirstRow) << StepIndex;
        EXPECT_EQ(CueIndexes().back(), Step.Cue) << StepIndex;
        ++StepIndex;
    }
    EXPECT_EQ(Page->LastFirstRow, 5);

    // The limit belongs to the list it was taken from: the next opening
    // takes it again.
    Press(MENUKEY_Back);
    Page = Open<NetworkLobbyPageHandler>();
    Page->List->RowsPerPage = 3;
    Press(MENUKEY_Down);
    EXPECT_EQ(Page->LastFirstRow, 7);
}

TEST_F(LobbyPageTest, BackAndErrorsLeaveTheSessionAndReturnTwoPages)
{
    Open<NetworkLobbyPageHandler>();
    Tick();
    Press(MENUKEY_Back);
    EXPECT_EQ(Device->Calls, std::vector<std::string>{"ResetSession"});
    EXPECT_EQ(TopId(), kNetBasePage) << "the lobby and the page below it are gone";
    EXPECT_EQ(CueIndexes().back(), UICUE_Back);

    // A lobby failure: the error box, no polls while it is open.
    Device->Calls.clear();
    Menu = Manager->OpenPageById(s32(kNetMenuPage), true);
    auto* Page = Open<NetworkLobbyPageHandler>();
    Device->LobbyError = -5;
    Tick();
    ASSERT_TRUE(IsMessageBox(TopId()));
    EXPECT_TRUE(Page->MessageOpen);
    EXPECT_EQ(Device->Calls, std::vector<std::string>{"ResetSession"});
    Tick(20);
    EXPECT_EQ(Device->LobbyPolls, 2) << "no poll while the box is open";
    Page->MessageBox->Validate(2);
    EXPECT_EQ(TopId(), kNetBasePage);

    // A failed start gives the input back and shows its text.
    Device->Calls.clear();
    Device->LobbyError = 0;
    Device->StartError = -12;
    Device->StartDone = 1;
    Menu = Manager->OpenPageById(s32(kNetMenuPage), true);
    Page = Open<NetworkLobbyPageHandler>();
    Tick();
    Press(MENUKEY_Confirm);
    Tick(2);
    ASSERT_TRUE(IsMessageBox(TopId()));
    EXPECT_EQ(BoxText(Page->MessageBox), u"Code 12");
    EXPECT_TRUE(Manager->InputEnabled);
    EXPECT_EQ(Device->Calls, (std::vector<std::string>{"StartGame", "ResetSession"}));
}
} // namespace
