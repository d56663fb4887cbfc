// The host page over a scripted network device: the options start from
// their defaults at every opening and wrap round their choices, the
// start-up notice closes after 1.5 s and leaves the options to choose,
// confirm hosts, the session gets the local player and the ten settings as
// chosen and the lobby opens; a wireless switch that is off or a failed
// hosting shows the error box, whose closing leaves the page.
// The single-player program hands over to the multiplayer program instead
// (its join page too).
#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "platform/psp/base/communication_structure.h"
#include "ui/menus/pages/game_options.h"
#include "ui/menus/pages/host_page.h"
#include "ui/menus/pages/join_page.h"
#include "ui/menus/pages/lobby_page.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/pages/tests/support/network_pages_fixture.h"
#include "ui/menus/pages/tests/support/scripted_save_device.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/elements/ui_element.h"

#include <gtest/gtest.h>

using namespace menus::test;

namespace
{
class HostPageTest : public NetworkPagesTest
{
protected:
    void SetUp() override
    {
        NetworkPagesTest::SetUp();
        if (GBuildSinglePlayer) GTEST_SKIP() << "the single-player program hosts no game";
    }
    // Opens the page, lets the notice run its time and confirms.
    OptionsPageHandler* OpenAndHost()
    {
        auto* Page = Open<OptionsPageHandler>();
        Tick();
        Wait(1501);
        Tick(); // the notice closes
        Press(MENUKEY_Confirm);
        return Page;
    }
};

TEST_F(HostPageTest, EveryOpeningStartsFromTheDefaultsAndChoicesWrap)
{
    for (GameOption& Option : GameOptions::Options)
        Option.Value = 0;
    auto* Page = Open<OptionsPageHandler>();
    ASSERT_NE(Page, nullptr);
    ASSERT_NE(Page->List, nullptr);
    GameOptions* Options = GameOptions::Get();
    const s32 Defaults[GameOptions::NUM_PARAMS] = {0, 0, 1, 0, 0, 2, 1, 1, 2, 2};
    for (s32 Param = 0; Param < GameOptions::NUM_PARAMS; ++Param)
        EXPECT_EQ(Options->GetValue(Param), Defaults[Param]) << Param;
    EXPECT_EQ(Page->List->GetRowCount(), 10u);
    EXPECT_EQ(Cell(Page->List, 0, 0), u"Map");
    EXPECT_EQ(Cell(Page->List, 0, 1), u"Map A");

    // Left on choice 0 wraps to max - 1, right on max - 1 back to 0.
    Press(MENUKEY_Left);
    EXPECT_EQ(Options->GetValue(0), 3);
    EXPECT_EQ(Cell(Page->List, 0, 1), u"Map D");
    Press(MENUKEY_Right);
    EXPECT_EQ(Options->GetValue(0), 0);
    Page->List->SetSelection(2, false, false); // creditLimit, 5 choices
    for (s32 Step = 0; Step < 3; ++Step)
        Press(MENUKEY_Right);
    EXPECT_EQ(Options->GetValue(2), 4);
    EXPECT_EQ(Cell(Page->List, 2, 1), u"Credits 5");
    Press(MENUKEY_Right);
    EXPECT_EQ(Options->GetValue(2), 0);
    EXPECT_EQ(CueIndexes(), (std::vector<s32>(6, UICUE_ValueChange)));

    // Back leaves; the next opening starts again from the defaults.
    Press(MENUKEY_Back);
    EXPECT_EQ(TopId(), kNetMenuPage);
    Open<OptionsPageHandler>();
    EXPECT_EQ(Options->GetValue(0), 0);
    EXPECT_EQ(Options->GetValue(2), 1);
    EXPECT_EQ(Options->GetValue(5), 2);
}

// The notice closes after 1500 ms and leaves the page idle: the player
// chooses the map, the victory and the limits, and only confirm hosts, with
// the options as chosen.
TEST_F(HostPageTest, TheNoticeLeavesTheOptionsToChooseAndConfirmHostsWithThem)
{
    auto* Page = Open<OptionsPageHandler>();
    Tick();
    EXPECT_EQ(Page->State, OptionsPageHandler::STATE_Notice);
    ASSERT_TRUE(IsMessageBox(TopId()));
    EXPECT_EQ(BoxText(Page->MessageBox), u"Starting");
    Wait(1500);
    Tick();
    EXPECT_TRUE(IsMessageBox(TopId())) << "the notice stays 1500 ms";
    Wait(1);
    Tick();
    EXPECT_EQ(TopId(), OptionsPageHandler::kPageId);
    EXPECT_EQ(Page->State, OptionsPageHandler::STATE_Idle);
    Wait(60000);
    Tick(5);
    EXPECT_TRUE(Device->Calls.empty()) << "nothing is hosted before confirm";

    // Map 1, victory by kills, 5 minutes, a kill limit of 3.
    const std::pair<s32, s32> Choices[] = {{0, 1}, {1, 1}, {3, 1}, {4, 1}};
    for (const auto& [Row, Steps] : Choices)
    {
        Page->List->SetSelection(Row, false, false);
        for (s32 Step = 0; Step < Steps; ++Step)
            Press(MENUKEY_Right);
    }
    EXPECT_EQ(GameOptions::Get()->GetValue(1), 1) << "victory by kills";
    Device->HostDone = 0;
    Press(MENUKEY_Confirm);
    EXPECT_EQ(Page->State, OptionsPageHandler::STATE_HostRequested);
    Tick();
    EXPECT_EQ(Device->Calls, std::vector<std::string>{"HostGame ALICE"});
    EXPECT_FALSE(Manager->InputEnabled);
    Tick(3);
    EXPECT_EQ(TopId(), OptionsPageHandler::kPageId) << "hosting until the device is done";

    Device->HostDone = 1;
    Tick();
    EXPECT_EQ(TopId(), NetworkLobbyPageHandler::kPageId);
    EXPECT_TRUE(Manager->InputEnabled);
    EXPECT_EQ(Device->Calls, (std::vector<std::string>{"HostGame ALICE", "SetLocalPlayer Alice 3"}));
    const std::map<std::string, s32> Published = {
        {"mapNumber", 1},    {"victCond", 1},  {"creditLimit", 1}, {"timeLimit", 1},   {"killLimit", 1},
        {"spawnedGoods", 2}, {"maxShield", 1}, {"maxEnergy", 1},   {"respawnTime", 2}, {"protection", 2}};
    EXPECT_EQ(Device->Settings, Published);
    EXPECT_EQ(Page->State, OptionsPageHandler::STATE_Idle);
}

TEST_F(HostPageTest, AWirelessSwitchThatIsOffShowsTheErrorBoxOnTheFirstTick)
{
    Network->WlanOn = 0;
    auto* Page = Open<OptionsPageHandler>();
    Tick();
    ASSERT_TRUE(IsMessageBox(TopId()));
    EXPECT_EQ(Page->MessageKind, OptionsPageHandler::MESSAGE_Error);
    EXPECT_EQ(BoxText(Page->MessageBox), u"Wireless off");
    EXPECT_EQ(Device->Calls, std::vector<std::string>{"ResetSession"});
    Tick(3);
    EXPECT_EQ(Device->Calls.size(), 1u) << "one box at a time";
    Page->MessageBox->Validate(2);
    EXPECT_EQ(TopId(), kNetMenuPage) << "closing the box leaves the page";
}

TEST_F(HostPageTest, AFailedHostingShowsItsCodesText)
{
    const struct
    {
        s32 Code;
        const char16_t* Text;
    } Cases[] = {{-12, u"Code 12"}, {-1, u"Wireless off"}, {-7, u"Failed"}};
    for (const auto& Case : Cases)
    {
        Device->Calls.clear();
        Device->HostError = Case.Code;
        Profile.Name = ""; // a profile without a name hosts as "DEFAULT"
        auto* Page = OpenAndHost();
        Tick(2); // host, then the poll
        ASSERT_TRUE(IsMessageBox(TopId())) << Case.Code;
        EXPECT_EQ(BoxText(Page->MessageBox), Case.Text);
        EXPECT_EQ(Device->Calls, (std::vector<std::string>{"HostGame DEFAULT", "ResetSession"}));
        EXPECT_TRUE(Device->Settings.empty());
        Page->MessageBox->Validate(2);
        EXPECT_EQ(TopId(), kNetMenuPage);
    }
}

// Without the player's profile object the profile the save-game device
// loaded names the session and the local player (a nameless peer would never
// be listed in the lobby).
TEST_F(HostPageTest, WithoutAProfileObjectTheLoadedProfileNamesThePlayer)
{
    UScriptedSaveDevice* SaveDevice = nullptr;
    {
        ScopedEngineHeap Heap(*this);
        SaveDevice = new (Package("NetPageTests"), Named("SaveDevice")) UScriptedSaveDevice;
    }
    SaveDevice->ProfileName = "Bob";
    Engine->SaveGameDevice = SaveDevice;
    UGameEngine* SavedEngine = GGameEngine;
    GGameEngine = Engine;
    GFindPlayerProfile = nullptr;
    auto* Page = OpenAndHost();
    Tick(2); // host, then the poll
    EXPECT_EQ(TopId(), NetworkLobbyPageHandler::kPageId);
    // The session goes by the name in capitals; the player keeps the name.
    EXPECT_EQ(Device->Calls, (std::vector<std::string>{"HostGame BOB", "SetLocalPlayer Bob 0"}));
    EXPECT_EQ(Page->SessionName, FString("BOB"));
    GGameEngine = SavedEngine;
    Engine->SaveGameDevice = nullptr;
}

// The single-player program hosts and joins no game: the host and join
// pages hand over to the multiplayer program's front end at their first
// tick.
class SinglePlayerHostPageTest : public NetworkPagesTest
{
protected:
    void SetUp() override
    {
        NetworkPagesTest::SetUp();
        if (!GBuildSinglePlayer) GTEST_SKIP() << "the multiplayer program hosts";
    }
};

TEST_F(SinglePlayerHostPageTest, HostAndJoinRelaunchIntoTheMultiplayerProgram)
{
    // The record tells the multiplayer program's front end which page the
    // player chose.
    InitCommunicationStructure(true);
    for (const auto& [PageId, Asked] : {std::pair{OptionsPageHandler::kPageId, NEXTMENU_Host},
                                        std::pair{JoinGamePageHandler::kPageId, NEXTMENU_Join}})
    {
        Engine->Commands.clear();
        GMapTransitionParameter = 0;
        CommunicationStructurePtr->NextMenuPage = NEXTMENU_None;
        Menu->OpenChildPage(PageId, false, false);
        Tick(3);
        EXPECT_EQ(Engine->Commands, std::vector<std::string>{"TRAVEL MAPNAME=LvS00A1_Menu"}) << PageId;
        EXPECT_EQ(GMapTransitionParameter, 11);
        EXPECT_EQ(CommunicationStructurePtr->NextMenuPage, Asked) << PageId;
        EXPECT_EQ(TopId(), PageId) << "no notice, no error box";
        Manager->CloseTopPage();
    }
    EXPECT_TRUE(Device->Calls.empty()) << "no device operation";
}

using GameOptionsTest = NetworkPagesTest;

TEST_F(GameOptionsTest, PeerChoicesAreClampedAndOutOfRangeAccessIsAFailedCheck)
{
    GameOptions* Options = GameOptions::Get();
    EXPECT_EQ(Options->ClampChoice(0, 4), 3);
    EXPECT_EQ(Options->ClampChoice(0, 1000), 3);
    EXPECT_EQ(Options->ClampChoice(1, -5), 0);
    EXPECT_EQ(Options->ClampChoice(2, 4), 4);
    EXPECT_FALSE(Errors->Raised());

    // A choice equal to the option's count is none: nothing changes and no
    // label is read past the option's labels.
    Options->Change(0, 4, false);
    EXPECT_TRUE(Errors->Raised());
    EXPECT_EQ(Errors->Message(), "choice < options[param].max && choice >= 0");
    EXPECT_EQ(Options->GetValue(0), 0);
    Errors->Reset();
    EXPECT_EQ(std::u16string(Options->GetChoiceLabel(0, 4)), u"");
    EXPECT_EQ(Errors->Message(), "choice < options[param].max");
    Errors->Reset();
    EXPECT_EQ(std::string(Options->GetKey(GameOptions::NUM_PARAMS)), "");
    EXPECT_EQ(Errors->Message(), "param < NUM_PARAMS");
    Errors->Reset();
    EXPECT_EQ(std::u16string(GetNetworkErrorText(-15)), u"");
    EXPECT_TRUE(Errors->Raised());
    Errors->Reset();
    EXPECT_EQ(std::u16string(GetNetworkErrorText(-14)), u"Failed");
    EXPECT_FALSE(Errors->Raised());
}
} // namespace
