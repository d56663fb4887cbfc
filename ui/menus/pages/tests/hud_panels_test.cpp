// The HUD's player panels (multiplayer build): the names from the network
// device (cut to the panel), the counters with their limits, the shared show
// timer and the slide in and out.
#include "ui/menus/pages/hud_panels.h"

#include "core/base/program_variant.h"
#include "core/object/object.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/net_session.h"
#include "engine/runtime/tests/support/adhoc_switchboard.h"
#include "ui/menus/pages/tests/support/hud_fixture.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_object.h"

using namespace pyrel;
using namespace menus::test;

namespace
{
class HudPanelsTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        if (GBuildSinglePlayer) GTEST_SKIP() << "the single-player HUD has no panels";
        g_HudGaugeShared = {};
        g_HudPanelShared = {};
        g_HudStatus.Health = g_HudStatus.MaxHealth = 1.0f;
        ScopedEngineHeap Engine(*this);
        Other = Script.MakeController("OtherPlayer");
        Game.Players[1] = Other;
    }
    // A text of a panel, looked up inside its own area.
    std::string PanelText(s32 Panel, u32 Id)
    {
        AutonomousAreaInstance* Area = Hud->PlayerPanels[Panel].PanelArea;
        TextElement* Text = GetInstanceText(PageHandler::FindElement(Id, Area->Link.TargetArea));
        UiString Narrow;
        WideToNarrow(Text->GetShownText(), Narrow);
        return Narrow.CStr();
    }
    UObject* Other = nullptr;
};

TEST_F(HudPanelsTest, WithoutNetworkNamesBothPanelsShowTheMachinesPlayer)
{
    for (bool Master : {true, false})
    {
        g_HudPanelShared = {};
        g_HudPanelShared.NamesPending = false;
        g_HudPanelShared.Master = Master;
        OpenHud();
        for (s32 Panel = 0; Panel < 2; ++Panel)
            EXPECT_EQ(PanelText(Panel, HudPlayerPanel::kNameTextId), Master ? "PLAYER1" : "PLAYER2");
    }
}

TEST_F(HudPanelsTest, TheNamesComeOnceFromTheNetworkSessionCutToThePanel)
{
    FNetSession Session{};
    Session.Peers[0].SetName("Alice");
    Session.Peers[0].SetMaster(1);
    Session.Peers[1].SetName("AVeryLongPlayerNameIndeed");
    Session.PeerCount = 2;
    // The device makes itself the current one: restored after the test.
    UNetworkDevice* const SavedDevice = GNetworkDevice;
    UNetworkDevice* Device = nullptr;
    {
        ScopedEngineHeap Engine(*this);
        Device = new (UObject::FindOrCreatePackage(nullptr, FName::FromText("PanelTests", 1)),
                      FName::FromText("Device", 1)) UNetworkDevice;
    }
    {
        FNetConsoleScope Scope(&Session, nullptr, Device);
        OpenHud();
        // The list is fetched once a run: a later change is not seen.
        Session.Peers[0].SetName("Changed");
        OpenHud();
    }
    GNetworkDevice = SavedDevice;
    EXPECT_EQ(PanelText(0, HudPlayerPanel::kNameTextId), "Alice");
    EXPECT_EQ(PanelText(1, HudPlayerPanel::kNameTextId), "AVeryLongPlayer");
    EXPECT_TRUE(g_HudPanelShared.Master);
}

TEST_F(HudPanelsTest, TheCountersShowTheirValuesAgainstTheLimits)
{
    Game.CreditLimit = 5000;
    Game.KillLimit = 0;
    Game.Scores[Controller] = {1200, 7, {3, 0, 1234}, false};
    Game.Scores[Other] = {40, 2, {0, 0, 0}, false};
    OpenHud();
    Tick(50);
    EXPECT_EQ(PanelText(0, HudPlayerPanel::kTextIds[0]), "1200/5000");
    EXPECT_EQ(PanelText(0, HudPlayerPanel::kTextIds[4]), "7");
    EXPECT_EQ(PanelText(0, HudPlayerPanel::kTextIds[1]), "3");
    EXPECT_EQ(PanelText(0, HudPlayerPanel::kTextIds[3]), "999");
    EXPECT_EQ(PanelText(1, HudPlayerPanel::kTextIds[0]), "40/5000");
    // The limits are taken at opening: a limit of 0 shows the value alone.
    Game.CreditLimit = 0;
    OpenHud();
    Tick(50);
    EXPECT_EQ(PanelText(0, HudPlayerPanel::kTextIds[0]), "1200");
}

// The credit limit counts only in a match won by credits: won by kills,
// the credits show alone and the kills against their limit.
TEST_F(HudPanelsTest, AMatchWonByKillsShowsTheCreditsWithoutTheirLimit)
{
    Game.CreditLimit = 400;
    Game.KillLimit = 3;
    Game.VictoryCondition = 1;
    Game.Scores[Controller] = {0, 1, {0, 0, 0}, false};
    OpenHud();
    Tick(50);
    EXPECT_EQ(PanelText(0, HudPlayerPanel::kTextIds[0]), "0");
    EXPECT_EQ(PanelText(0, HudPlayerPanel::kTextIds[4]), "1/3");
}

TEST_F(HudPanelsTest, AChangeOrARequestShowsBothPanelsForThreeSeconds)
{
    OpenHud();
    AutonomousAreaInstance* Areas[2] = {Hud->PlayerPanels[0].PanelArea, Hud->PlayerPanels[1].PanelArea};
    Tick(50); // slides in
    for (AutonomousAreaInstance* Area : Areas)
        EXPECT_EQ(Area->OwnPlaying, 1);
    for (AutonomousAreaInstance* Area : Areas)
        Area->OwnPlaying = 0; // the slide-in has ended
    // Both panels count the timer down by half: 3000 ms of play.
    Tick(2900);
    EXPECT_TRUE(g_HudPanelShared.PanelsVisible);
    Tick(100);
    EXPECT_FALSE(g_HudPanelShared.PanelsVisible);
    // Each panel follows the shared flag in its own tick: the local panel,
    // ticked first, slides out one tick after the other.
    EXPECT_EQ(Areas[1]->OwnTime, 4 * kHudFrameMs);
    Tick(1);
    EXPECT_EQ(Areas[0]->OwnTime, 4 * kHudFrameMs);
    // The other player's change shows both again.
    Game.Scores[Other].Kills = 1;
    Tick(1);
    Tick(1);
    EXPECT_TRUE(g_HudPanelShared.PanelsVisible);
    for (AutonomousAreaInstance* Area : Areas)
    {
        EXPECT_EQ(Area->OwnPlaying, 1); // sliding in from frame 0
        EXPECT_LT(Area->OwnTime, 4 * kHudFrameMs);
    }
    // A request without a change shows them too, and the local panel clears it.
    Tick(3000);
    EXPECT_FALSE(g_HudPanelShared.PanelsVisible);
    Game.Scores[Controller].Request = true;
    Tick(50);
    EXPECT_TRUE(g_HudPanelShared.PanelsVisible);
    EXPECT_FALSE(Game.Scores[Controller].Request);
}
} // namespace
