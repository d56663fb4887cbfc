// The network error page over the HUD: the wait for the other player (a box
// without buttons that the first zero-length tick closes, resuming play),
// also when it ended before the box came up, the error boxes by code with
// their one button, and the travel to the front end once an error is
// confirmed; the single-player program has no page.
#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/network_error_page.h"
#include "ui/menus/pages/tests/support/match_page_fixture.h"
#include "ui/menus/simple_page_handler.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <gtest/gtest.h>

using namespace menus::test;
using namespace pyrel;

namespace
{
constexpr u32 kNetErrorTitle = 0x659fc59e;
const std::vector<std::pair<u32, std::u16string>> kNetErrorStrings = {
    {kNetErrorTitle, u"Network"},
    {0xf26d40ab, u"Waiting"},
    {0x599806f1, u"Lost"},
    {0xb8c7b4c4, u"Wireless off"},
    {0x38980444, u"Failed"},
    {0x03258fb4, u"OK"},
    {NetworkErrorPageHandler::kDesyncTextId, u"Apart"},
    {NetworkErrorPageHandler::kPeerLeftTextId, u"Left"},
};

class NetworkErrorPageTest : public MatchPageTest
{
protected:
    void SetUp() override
    {
        MatchPageTest::SetUp();
        LoadPages(ButtonPagesScene("hv_match", {kNetworkErrorPageId}), kNetErrorStrings);
        ASSERT_NE(OpenHud(), nullptr);
    }

    // Opens the page as the engine does, with the code as page parameter.
    NetworkErrorPageHandler* OpenError(s32 Code)
    {
        Manager->PageParameter = Code;
        return dynamic_cast<NetworkErrorPageHandler*>(Manager->OpenPageByNameEx("P_NetworkError", 0, 0));
    }
    SimplePageHandler* Box(NetworkErrorPageHandler* Error)
    {
        return dynamic_cast<SimplePageHandler*>(Error->MessageBox);
    }
    static bool Shown(const InteractiveBehaviour* Button)
    {
        return Button && Button->IsVisible() && Button->IsEnabled();
    }
};

TEST_F(NetworkErrorPageTest, TheWaitShowsABoxWithoutButtonsUntilAZeroTick)
{
    if (GBuildSinglePlayer)
    {
        // No handler of its own.
        EXPECT_EQ(OpenError(NetworkErrorPageHandler::kNetworkWaitCode), nullptr);
        EXPECT_EQ(GetPageHandlerMap().Find(kNetworkErrorPageId), nullptr);
        return;
    }
    NetworkErrorPageHandler* Error = OpenError(NetworkErrorPageHandler::kNetworkWaitCode);
    ASSERT_NE(Error, nullptr);
    EXPECT_EQ(TopId(), kNetworkErrorPageId);
    EXPECT_TRUE(Script.Events(Controller).empty());

    // The box follows one tick after opening, and pauses the HUD's player.
    Tick(50);
    SimplePageHandler* Wait = Box(Error);
    ASSERT_NE(Wait, nullptr);
    EXPECT_EQ(Error->BoxKind, NetworkErrorPageHandler::BOX_Waiting);
    EXPECT_EQ(TopId(), PageHandler::MessageBoxPageFor(1, false, false)); // no title
    EXPECT_EQ(Narrow(Wait->Body), "Waiting");
    EXPECT_FALSE(Shown(Wait->FirstButton) || Shown(Wait->SecondButton) || Shown(Wait->ThirdButton));
    EXPECT_EQ(Script.Events(Controller), std::vector<std::string>{"PauseOn"});
    EXPECT_EQ(Game.HudFlags & kHudFlagNetworkError, kHudFlagNetworkError);

    // Time passing does not end the wait; the launcher's zero tick does, and
    // the page closes with it.
    Tick(50);
    EXPECT_EQ(Error->BoxKind, NetworkErrorPageHandler::BOX_Waiting);
    Tick(0);
    EXPECT_EQ(Error->BoxKind, NetworkErrorPageHandler::BOX_None);
    EXPECT_EQ(TopId(), kHudPageId);
    EXPECT_EQ(Game.HudFlags & kHudFlagNetworkError, 0u);
    EXPECT_EQ(Game.FlagChangeTargets.back(), static_cast<UObject*>(PlayerActor));
    EXPECT_TRUE(Engine->Commands.empty());
}

TEST_F(NetworkErrorPageTest, AWaitThatEndedBeforeTheBoxCameUpLeavesNothingBehind)
{
    if (GBuildSinglePlayer) GTEST_SKIP() << "no network error page in the single-player program";
    // The launcher's loop ran no pass: its final zero tick is the first.
    NetworkErrorPageHandler* Error = OpenError(NetworkErrorPageHandler::kNetworkWaitCode);
    ASSERT_NE(Error, nullptr);
    Tick(0);
    EXPECT_EQ(Error->BoxKind, NetworkErrorPageHandler::BOX_None);
    EXPECT_EQ(TopId(), kHudPageId);
    EXPECT_EQ(Game.HudFlags & kHudFlagNetworkError, 0u);
    Tick(50);
    EXPECT_EQ(TopId(), kHudPageId);
}

TEST_F(NetworkErrorPageTest, ErrorCodesShareTextsExceptMinus12AndMinus1)
{
    if (GBuildSinglePlayer) GTEST_SKIP() << "no network error page in the single-player program";
    const struct
    {
        s32 Code;
        const char* Text;
    } Cases[] = {{-12, "Lost"},
                 {-1, "Wireless off"},
                 {-2, "Failed"},
                 {-11, "Failed"},
                 {-13, "Failed"},
                 {-14, "Failed"},
                 {-3, "Failed"},
                 {7, "Failed"},
                 {NetworkErrorPageHandler::kDesyncCode, "Apart"},
                 {NetworkErrorPageHandler::kPeerLeftCode, "Left"}};
    for (const auto& Case : Cases)
    {
        NetworkErrorPageHandler* Error = OpenError(Case.Code);
        ASSERT_NE(Error, nullptr);
        Tick(20);
        SimplePageHandler* Shown = Box(Error);
        ASSERT_NE(Shown, nullptr) << Case.Code;
        EXPECT_EQ(Error->BoxKind, NetworkErrorPageHandler::BOX_Error) << Case.Code;
        EXPECT_EQ(Narrow(Shown->Title), "Network") << Case.Code;
        EXPECT_EQ(Narrow(Shown->Body), Case.Text) << Case.Code;
        EXPECT_FALSE(NetworkErrorPageTest::Shown(Shown->FirstButton)) << Case.Code;
        EXPECT_TRUE(NetworkErrorPageTest::Shown(Shown->SecondButton)) << Case.Code;
        EXPECT_FALSE(NetworkErrorPageTest::Shown(Shown->ThirdButton)) << Case.Code;
        // A zero tick leaves an error box up.
        Tick(0);
        EXPECT_EQ(Error->MessageBox, Shown) << Case.Code;
        EXPECT_EQ(Manager->CountPages(), 3) << Case.Code;
        Manager->RemoveTopPage();
        Manager->RemoveTopPage();
        Error->BoxKind = NetworkErrorPageHandler::BOX_None;
    }
    EXPECT_TRUE(Engine->Commands.empty());
}

TEST_F(NetworkErrorPageTest, ConfirmingAnErrorTravelsToTheFrontEnd)
{
    if (GBuildSinglePlayer) GTEST_SKIP() << "no network error page in the single-player program";
    GMapTransitionParameter = 10;
    NetworkErrorPageHandler* Error = OpenError(-5);
    ASSERT_NE(Error, nullptr);
    Tick(20);
    SimplePageHandler* Shown = Box(Error);
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(Game.HudFlags & kHudFlagNetworkError, kHudFlagNetworkError);
    Shown->OnActivate(Shown->SecondButton);
    EXPECT_EQ(Engine->Commands, std::vector<std::string>{"TRAVEL\tMAPNAME=LAUNCHMENU"});
    EXPECT_EQ(GMapTransitionParameter, 10);
    EXPECT_EQ(TopId(), kHudPageId);
    EXPECT_EQ(Script.Events(Controller), (std::vector<std::string>{"PauseOn", "PauseOff"}));
    EXPECT_EQ(Game.HudFlags & kHudFlagNetworkError, 0u);
    EXPECT_EQ(Error->BoxKind, NetworkErrorPageHandler::BOX_None);
}

TEST_F(NetworkErrorPageTest, BackClosesThePageBeforeTheBoxShows)
{
    if (GBuildSinglePlayer) GTEST_SKIP() << "no network error page in the single-player program";
    NetworkErrorPageHandler* Error = OpenError(-4);
    ASSERT_NE(Error, nullptr);
    const UiKeyEvent Up{38}, Back{50}, Confirm{47};
    EXPECT_FALSE(Error->OnKeyDown(nullptr, &Up));
    EXPECT_FALSE(Error->OnKeyDown(nullptr, &Confirm));
    EXPECT_EQ(TopId(), kNetworkErrorPageId);
    EXPECT_TRUE(Error->OnKeyDown(nullptr, &Back));
    EXPECT_EQ(TopId(), kHudPageId);
    EXPECT_TRUE(Engine->Commands.empty());
}
} // namespace
