// Host and join end to end: two consoles over the host layer's loopback ad
// hoc network, each with its own network device, session and station. The
// first hosts through the host page, the second finds the session on the
// join page and joins it; the lobby page then shows the master both players
// and the start hint, and the joiner has the master's name and settings.
// A second host under a name already hosted is told the name is in use.
// The pages of both consoles share one page stack: each page's tick runs as
// its console.
#include "core/base/program_variant.h"
#include "core/text/config_cache.h"
#include "platform/host/net/psp_net_adhoc.h"
#include "platform/psp/net/adhoc_network.h"
#include "platform/psp/tests/support/adhoc_consoles.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/host_page.h"
#include "ui/menus/pages/join_page.h"
#include "ui/menus/pages/lobby_page.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/pages/tests/support/network_pages_fixture.h"
#include "ui/pyrel/elements/ui_element.h"

#include <gtest/gtest.h>

#include <optional>

using namespace menus::test;

namespace
{
class NetworkPagesLoopbackTest : public NetworkPagesTest
{
protected:
    void SetUp() override
    {
        NetworkPagesTest::SetUp();
        if (GBuildSinglePlayer) GTEST_SKIP() << "the single-player program hosts and joins no game";
        Files.SetText("Game.ini", "[Engine.Network]\n");
        Cache.emplace();
        Cache->Init("Game.ini", "GameUser.ini", 0);
        SavedCache = GConfigCache;
        GConfigCache = &*Cache;
        for (int Console = 0; Console < 2; ++Console)
        {
            ResetTestSession(Sessions[Console]);
            Managers[Console].emplace();
            As(Console, [&] { Managers[Console]->Init(); });
            ScopedEngineHeap Heap(*this);
            Devices[Console] =
                new (Package("LoopbackPageTests"), Named(Console ? "Joiner" : "Host")) UNetworkDevice;
        }
    }
    void TearDown() override
    {
        if (Cache)
        {
            for (int Console = 0; Console < 2; ++Console)
                As(Console,
                   [&]
                   {
                       Devices[Console]->ResetSession();
                       Managers[Console]->Term();
                       ResetTestSession(Sessions[Console]);
                   });
            // The managers' texts go back to the heap they came from.
            for (auto& Manager : Managers)
                Manager.reset();
            GConfigCache = SavedCache;
            // Its texts go back to the heap they came from.
            Cache.reset();
        }
        NetworkPagesTest::TearDown();
    }
    // Runs Body as console Console: its station, network globals and profile.
    template <typename F> void As(int Console, F Body)
    {
        host::AdhocStation* Before = host::SelectAdhocStation(Registry.Station(uint8_t(Console + 1)));
        FNetConsoleScope Scope(&Sessions[Console], &*Managers[Console], Devices[Console]);
        Profile.Name = Names[Console];
        Body();
        host::SelectAdhocStation(Before);
    }

    // Each console's profile name, in the case the player typed it.
    const char* Names[2] = {"Alice", "Bob"};
    FTickingClock Ticking;
    host::ScopedAdhocRegistry Registry;
    std::optional<AdhocNetworkManager> Managers[2];
    FNetSession Sessions[2]{};
    UNetworkDevice* Devices[2] = {};
    std::optional<FIniConfigCache> Cache;
    FConfigCache* SavedCache = nullptr;
};

TEST_F(NetworkPagesLoopbackTest, TheJoinerFindsTheHostedSessionAndBothMeetInTheLobby)
{
    constexpr int kHost = 0;
    constexpr int kJoiner = 1;
    constexpr s32 kTickMs = 20;
    constexpr u64 kNoticeUs = 1501 * 1000;
    auto* Lobby =
        static_cast<NetworkLobbyPageHandler*>(GetPageHandlerMap().Find(NetworkLobbyPageHandler::kPageId));

    // The host: the notice, map 2, then confirm hosts; its lobby opens.
    OptionsPageHandler* Host = nullptr;
    As(kHost,
       [&]
       {
           Host = Open<OptionsPageHandler>();
           ASSERT_NE(Host, nullptr);
           Host->Tick(kTickMs);
       });
    ASSERT_EQ(Host->State, OptionsPageHandler::STATE_Notice);
    Ticking.Delay(kNoticeUs);
    As(kHost,
       [&]
       {
           Host->Tick(kTickMs);
           Press(MENUKEY_Right);
           Press(MENUKEY_Right);
           Press(MENUKEY_Confirm);
           for (s32 Step = 0; Step < 10 && TopId() != NetworkLobbyPageHandler::kPageId; ++Step)
               Host->Tick(kTickMs);
       });
    ASSERT_EQ(TopId(), NetworkLobbyPageHandler::kPageId);
    ASSERT_NE(Lobby, nullptr);
    EXPECT_EQ(Sessions[kHost].mapNumber, 2);

    // The joiner: the notice, one search, the host's session in the list.
    JoinGamePageHandler* Join = nullptr;
    As(kJoiner,
       [&]
       {
           Join = Open<JoinGamePageHandler>();
           ASSERT_NE(Join, nullptr);
           Join->Tick(kTickMs);
       });
    Ticking.Delay(kNoticeUs);
    As(kJoiner,
       [&]
       {
           for (s32 Step = 0; Step < 10 && Join->State != JoinGamePageHandler::STATE_Idle; ++Step)
               Join->Tick(Join->State == JoinGamePageHandler::STATE_Searching ? 1500 : kTickMs);
       });
    ASSERT_EQ(Join->State, JoinGamePageHandler::STATE_Idle);
    ASSERT_NE(Join->List, nullptr);
    ASSERT_EQ(Join->List->GetRowCount(), 1u);
    // The session goes by the host's name in capitals, as it went on the air.
    EXPECT_EQ(std::u16string(Join->List->GetRow(0)->Label.CStr()), u"ALICE");

    // Confirm joins it; the joiner's lobby opens.
    Press(MENUKEY_Confirm);
    As(kJoiner,
       [&]
       {
           for (s32 Step = 0; Step < 10 && Join->State != JoinGamePageHandler::STATE_Done; ++Step)
               Join->Tick(kTickMs);
       });
    ASSERT_EQ(Join->State, JoinGamePageHandler::STATE_Done);
    EXPECT_EQ(TopId(), NetworkLobbyPageHandler::kPageId);

    // The lobby as the host sees it, while the joiner's device polls its
    // lobby too: both names, the start hint.
    TArray<FString> JoinerNames;
    TArray<s32> JoinerReady;
    s32 JoinerMaster = -1;
    for (s32 Step = 0; Step < 200 && Shown(Lobby->Slots[1]) != u"Bob"; ++Step)
    {
        As(kHost, [&] { Lobby->Tick(kTickMs); });
        As(kJoiner,
           [&]
           {
               s32 Status = 0;
               Devices[kJoiner]->TickLobby(Status, JoinerNames, JoinerReady, JoinerMaster);
               EXPECT_EQ(Status, 0);
           });
    }
    EXPECT_EQ(Shown(Lobby->Slots[0]), u"Alice");
    EXPECT_EQ(Shown(Lobby->Slots[1]), u"Bob");
    EXPECT_TRUE(Visible(Lobby->StartHint));
    EXPECT_EQ(Cell(Lobby->List, 0, 1), u"Map C");

    // The joiner has the master's name and settings.
    for (s32 Step = 0; Step < 20 && Sessions[kJoiner].mapNumber != 2; ++Step)
    {
        As(kHost, [&] { Lobby->Tick(kTickMs); });
        As(kJoiner,
           [&]
           {
               s32 Status = 0;
               Devices[kJoiner]->TickLobby(Status, JoinerNames, JoinerReady, JoinerMaster);
           });
    }
    EXPECT_EQ(Sessions[kJoiner].mapNumber, 2);
    ASSERT_EQ(JoinerNames.Num(), 2);
    EXPECT_STREQ(*JoinerNames[0], "Bob");
    EXPECT_STREQ(*JoinerNames[1], "Alice");
    EXPECT_EQ(JoinerMaster, 0);
}

// Two hosts with one profile name, in lower case: the second finds the
// first's game under that name and is told the name is in use instead of
// slipping into the first host's group.
TEST_F(NetworkPagesLoopbackTest, ASecondHostWithTheSameNameIsToldTheNameIsInUse)
{
    constexpr s32 kTickMs = 20;
    constexpr u64 kNoticeUs = 1501 * 1000;
    Names[0] = Names[1] = "Halvorn";
    OptionsPageHandler* Hosts[2] = {};
    for (int Console = 0; Console < 2; ++Console)
    {
        As(Console,
           [&]
           {
               Hosts[Console] = Open<OptionsPageHandler>();
               ASSERT_NE(Hosts[Console], nullptr);
               Hosts[Console]->Tick(kTickMs);
           });
        Ticking.Delay(kNoticeUs);
        As(Console,
           [&]
           {
               Hosts[Console]->Tick(kTickMs);
               Press(MENUKEY_Confirm);
               for (s32 Step = 0; Step < 10 && TopId() != NetworkLobbyPageHandler::kPageId &&
                                  Hosts[Console]->MessageKind != OptionsPageHandler::MESSAGE_Error;
                    ++Step)
                   Hosts[Console]->Tick(kTickMs);
           });
        if (Console == 0)
        {
            ASSERT_EQ(TopId(), NetworkLobbyPageHandler::kPageId) << "the first host hosts";
        }
    }
    ASSERT_EQ(Hosts[1]->MessageKind, OptionsPageHandler::MESSAGE_Error) << "the second host got no box";
    ASSERT_TRUE(IsMessageBox(TopId()));
    EXPECT_EQ(BoxText(Hosts[1]->MessageBox), u"Code 12");
    // The second station joined no group.
    As(1,
       [&]
       {
           s32 State = -1;
           ASSERT_EQ(sceNetAdhocctlGetState(&State), 0);
           EXPECT_EQ(State, PSP_ADHOCCTL_STATE_DISCONNECTED);
       });
}
} // namespace
