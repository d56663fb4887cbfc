// The HUD page: becoming and ceasing to be the current HUD (also across the
// overlay page and the UI manager's end), the layout states and their
// groups, the mode and goal icons, the multiplier, the level flashes, the
// match timer, the black screen and the merchant page.
#include "ui/menus/pages/hud_page.h"

#include "core/base/program_variant.h"
#include "core/tests/support/object_fixture.h"
#include "framework/hud/hud.h"
#include "game/game_rules.h"
#include "game/player/character.h"
#include "game/player/player_controller.h"
#include "ui/menus/bridges.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/tests/support/hud_fixture.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/scene/ui_symbols.h"

using namespace pyrel;
using namespace menus::test;

namespace
{
using HudPageTest = HudTest;

TEST_F(HudPageTest, OpeningMakesTheHandlerTheCurrentHudUntilItsPageCloses)
{
    EXPECT_EQ(g_HudPageHandler, nullptr);
    g_HudStatus.Energy = 0.7f;
    ASSERT_NE(OpenHud(), nullptr);
    EXPECT_EQ(g_HudPageHandler, Hud);
    EXPECT_EQ(g_HudStatus.Spare, 1.0f);
    EXPECT_EQ(g_HudStatus.Energy, 0.0f);
    for (u32 Id : {HudPageHandler::kNoticeId, HudPageHandler::kGoalIconId, HudPageHandler::kUpFlashId,
                   HudPageHandler::kDownFlashId, HudPageHandler::kPausePromptId, HudMessageBox::kBoxId,
                   HudPageHandler::kBlackScreenId, HudPageHandler::kHiddenBesideLevelGauge})
        EXPECT_FALSE(Visible(Id)) << std::hex << Id;
    for (u32 Id : HudPageHandler::kHiddenBesideModeIcons)
        EXPECT_FALSE(Visible(Id));
    // The single-player HUD has no panels and hides its timer until a
    // countdown runs.
    EXPECT_EQ(Visible(HudPageHandler::kLocalPanelId), !GBuildSinglePlayer);
    EXPECT_EQ(Visible(HudPageHandler::kTimerId), !GBuildSinglePlayer);
    EXPECT_FALSE(Hud->ConsumesKeys());
    EXPECT_FALSE(Hud->WantsKeyRepeat());
    // The message box and the caption take the slots after the bars, icons,
    // gauges, player panels (multiplayer), level gauge and refill notice.
    const s32 Panels = GBuildSinglePlayer ? 0 : 2;
    EXPECT_EQ(Hud->Tickables[10 + Panels], &Hud->MessageBox);
    EXPECT_EQ(Hud->Tickables[11 + Panels], &Hud->Caption);

    // The overlay page has a handler of its own, current while it is up;
    // closing it opens "P_Hud" again, whose handler becomes current again.
    ShowOverlayPage(true);
    ASSERT_NE(g_OverlayPageHandler, nullptr);
    EXPECT_NE(g_OverlayPageHandler, Hud);
    EXPECT_EQ(g_HudPageHandler, g_OverlayPageHandler);
    ShowOverlayPage(false);
    EXPECT_EQ(TopId(), kHudPageId);
    EXPECT_EQ(g_HudPageHandler, Hud);

    // Closing the HUD page forgets it; another page's closing does not.
    Hud->Validate(0);
    EXPECT_EQ(g_HudPageHandler, nullptr);
}

TEST_F(HudPageTest, NoHandlerPointerOutlivesTheHandlerMap)
{
    OpenHud();
    Hud->OpenChildPage(HudPageHandler::kMerchantPageId, true, false);
    ASSERT_NE(g_ActiveChildHandler, nullptr);
    Manager->RemoveTopPage();
    ShowOverlayPage(true);
    ASSERT_NE(g_OverlayPageHandler, nullptr);
    ASSERT_NE(g_HudPageHandler, nullptr);
    // Unloading with the pages empties the map, which destroys the handlers.
    Manager->UnloadScene(1, 1);
    EXPECT_EQ(g_HudPageHandler, nullptr);
    EXPECT_EQ(g_OverlayPageHandler, nullptr);
    EXPECT_EQ(g_ActiveChildHandler, nullptr);
}

TEST_F(HudPageTest, TheMerchantPageOpensEachTimeTheMenuStateRises)
{
    OpenHud();
    const auto Count = [this] { return Manager->CountPages(); };
    Game.MerchantState = 12;
    Tick(50);
    if (GBuildSinglePlayer)
    {
        // The single-player HUD has no merchant page.
        EXPECT_EQ(Count(), 1);
        return;
    }
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(TopId(), HudPageHandler::kMerchantPageId);
    Game.MerchantState = 30; // still open: no second page
    Tick(50);
    EXPECT_EQ(Count(), 2);
    Manager->RemoveTopPage();
    Game.MerchantState = 0;
    Tick(50);
    Game.MerchantState = 10;
    Tick(50);
    EXPECT_EQ(Count(), 2);
}

TEST_F(HudPageTest, TheLocalControllerIsTheGameInfosLocalPlayer)
{
    UObject* Other = nullptr;
    {
        ScopedEngineHeap Engine(*this);
        Other = Script.MakeController("OtherController");
    }
    Game.Players[1] = Other;
    Game.LocalPlayer = Other;
    OpenHud();
    // Multiplayer: the player whose entry is the local one; single-player:
    // always player 1.
    EXPECT_EQ(Hud->LocalController, GBuildSinglePlayer ? Controller : Other);
    Game.LocalPlayer = Controller;
    OpenHud();
    EXPECT_EQ(Hud->LocalController, Controller);
}

TEST_F(HudPageTest, LayoutStatesShowTheirGroups)
{
    OpenHud();
    const struct
    {
        u32 HudFlags, ModeGaugeFlags, StatusFlags, CharacterFlags;
        bool Character, Wire;
        s32 State;
    } Cases[] = {
        {kHudFlagScriptedHudOff, kModeGaugeMode, kStatusRestrictedLayout, 0, true, true, 1},
        {0, 0, 0, 0, true, false, 0},
        {kHudFlagBlackScreen, 0, 0, 0, true, false, 1},
        {0, kModeGaugeMode, kStatusRestrictedLayout, 0, true, true, 2},
        {0, 0, kStatusRestrictedLayout, 0, true, true, 3},
        {0, 0, kStatusRestrictedLayout, 0, false, false, 4},
        {0, 0, 0, 0, false, false, 5},
        {0, 0, 0, 0, true, false, 0},
        {0, 0, 0, kCharacterHudOff, true, false, 5},
    };
    // Visible states of the weapon-bar, hack, weapon and action groups.
    const u32 GroupStates[4] = {1u << 0 | 1u << 5, 1u << 0 | 1u << 3 | 1u << 4, 1u << 0 | 1u << 5,
                                1u << 0 | 1u << 4};
    for (const auto& Case : Cases)
    {
        Game.HudFlags = Case.HudFlags;
        Game.ModeGaugeFlags = Case.ModeGaugeFlags;
        Game.StatusFlags = Case.StatusFlags;
        Game.CharacterFlags = Case.CharacterFlags;
        Game.Character = Case.Character ? Controller : nullptr;
        Controller->GotoState(FName::FromText(Case.Wire ? "s_PlayerWire" : "None"));
        Tick(50);
        EXPECT_EQ(Hud->LayoutState, Case.State) << Case.State;
        for (s32 Group = 0; Group < 4; ++Group)
            for (u32 Id : kHudLayoutGroupIds[Group])
                EXPECT_EQ(Visible(Id), (GroupStates[Group] >> Case.State & 1u) != 0)
                    << "state " << Case.State << " group " << Group;
    }
    // A layout change asks for ten frames of new geometry.
    Manager->GeometryRefreshFrames = 0;
    Hud->UpdatePlayerStateIcons(true);
    EXPECT_EQ(Manager->GeometryRefreshFrames, 10);
    // The wire state counts only with an inventory.
    Game.StatusFlags = 0;
    Game.CharacterFlags = 0;
    Game.Character = Controller;
    Game.Inventory = false;
    Controller->GotoState(FName::FromText("s_PlayerWire"));
    Tick(50);
    EXPECT_EQ(Hud->LayoutState, 0);

    // An unchanged state applies nothing; the page's reactivation forces it.
    Find(kHudLayoutGroupIds[0][0])->SetVisible(false);
    Tick(50);
    EXPECT_FALSE(Visible(kHudLayoutGroupIds[0][0]));
    Manager->OpenPageByIdEx(kMessageBoxPages[1], false, false);
    Manager->RemoveTopPage();
    EXPECT_TRUE(Visible(kHudLayoutGroupIds[0][0]));
}

TEST_F(HudPageTest, TheOverlayPageLaysOutItsOwnElements)
{
    OpenHud();
    ShowOverlayPage(true);
    auto* Overlay = static_cast<HudPageHandler*>(g_OverlayPageHandler);
    ASSERT_NE(Overlay, nullptr);
    ASSERT_NE(Overlay->Page, Hud->Page);
    Game.HudFlags = kHudFlagScriptedHudOff;
    Tick(50);
    EXPECT_EQ(Overlay->LayoutState, 1);
    ElementBehaviour* WeaponBar = PageHandler::FindElement(kHudLayoutGroupIds[0][0], Overlay->Page);
    EXPECT_FALSE(WeaponBar->IsVisible());
    Game.HudFlags = 0;
    Tick(50);
    EXPECT_TRUE(WeaponBar->IsVisible());
}

TEST_F(HudPageTest, ModeIconsShowTheModeUnlessScripted)
{
    OpenHud();
    for (s32 Mode : {0, 1, 2, 3, 4, 5, -1})
    {
        g_HudStatus.Mode = Mode;
        Tick(50);
        for (s32 K = 0; K < 4; ++K)
            EXPECT_EQ(Visible(HudPageHandler::kModeIconIds[K]), Mode == K + 1) << Mode;
    }
    g_HudStatus.Mode = 2;
    Tick(50);
    Game.HudFlags = kHudFlagScriptedHudOff;
    Tick(50);
    for (u32 Id : HudPageHandler::kModeIconIds)
        EXPECT_FALSE(Visible(Id));
    Game.HudFlags = 0;
    Tick(50);
    EXPECT_TRUE(Visible(HudPageHandler::kModeIconIds[1]));
}

TEST_F(HudPageTest, TheGoalIconFollowsTheNewGoalFlagUnlessScripted)
{
    OpenHud();
    EXPECT_FALSE(Visible(HudPageHandler::kGoalIconId));
    g_NewGoalFlag = true;
    Tick(50);
    EXPECT_TRUE(Visible(HudPageHandler::kGoalIconId));
    Game.HudFlags = kHudFlagBlackScreen;
    Tick(50);
    EXPECT_FALSE(Visible(HudPageHandler::kGoalIconId));
    Game.HudFlags = 0;
    Tick(50);
    EXPECT_TRUE(Visible(HudPageHandler::kGoalIconId));
    g_NewGoalFlag = false;
    Tick(50);
    EXPECT_FALSE(Visible(HudPageHandler::kGoalIconId));
}

TEST_F(HudPageTest, TheMultiplierShowsTheLevelPlusOne)
{
    OpenHud();
    Tick(50);
    EXPECT_EQ(TextOf(HudPageHandler::kMultiplierTextId), "1x");
    g_HudStatus.Multiplier = 4;
    Tick(50);
    EXPECT_EQ(TextOf(HudPageHandler::kMultiplierTextId), "5x");
}

TEST_F(HudPageTest, TheNoticeTextIsClearedAfterThreeSeconds)
{
    OpenHud();
    ASSERT_NE(Hud->NoticeText, nullptr);
    Hud->NoticeText->SetTextUtf8("Saved");
    Tick(1000);
    Tick(2000);
    EXPECT_EQ(TextOf(kHudNoticeTextId), "Saved");
    Tick(1);
    EXPECT_EQ(TextOf(kHudNoticeTextId), "");
    EXPECT_EQ(Hud->NoticeTimer, HudPageHandler::kNoticeIdle);
    EXPECT_FALSE(Visible(HudPageHandler::kNoticeId));
}

TEST_F(HudPageTest, ALevelChangeFlashesOnceAWholePartChanges)
{
    Game.Level = 0.9f;
    OpenHud();
    const auto Playing = [this](s32 Flash) { return Hud->FlashAreas[Flash]->OwnPlaying != 0; };
    Game.Level = 0.95f; // the same whole part: nothing
    Tick(50);
    EXPECT_FALSE(Hud->FlashActive);
    Game.Level = 1.1f;
    Tick(50);
    EXPECT_TRUE(Hud->FlashActive);
    EXPECT_TRUE(Visible(HudPageHandler::kUpFlashId));
    EXPECT_TRUE(Playing(0));
    EXPECT_FALSE(Visible(HudPageHandler::kDownFlashId));

    // Back down within the cooldown: taken once it has run out and the
    // whole parts still differ. The flash hides when its area stops.
    Game.Level = 0.5f;
    s32 Waited = 0;
    while (!Visible(HudPageHandler::kDownFlashId) && Waited < 2000)
    {
        Tick(50);
        Waited += 50;
    }
    EXPECT_EQ(Waited, 1050);
    EXPECT_FALSE(Visible(HudPageHandler::kUpFlashId));
    EXPECT_TRUE(Playing(1));
    // A change up and back within the next cooldown, ending where it was,
    // flashes nothing.
    Game.Level = 1.5f;
    Tick(500);
    Game.Level = 0.2f;
    Tick(600);
    Tick(50);
    EXPECT_FALSE(Hud->FlashActive);
    EXPECT_FALSE(Visible(HudPageHandler::kDownFlashId));

    // Without an inventory the level is the last one: no flash.
    Game.Inventory = false;
    Game.Level = 2.0f;
    Tick(1100);
    Tick(50);
    EXPECT_FALSE(Hud->FlashActive);
}

TEST_F(HudPageTest, TheTimerShowsMinutesAndSecondsAndWarnsFromTheWarningTime)
{
    // The multiplayer timer reads the game info, the single-player one the
    // countdown: both say the same here.
    Game.TimeLimit = 5;
    Game.Remaining = 125.7f;
    Game.Warning = 30.0f;
    Game.Countdown = Controller;
    Game.CountdownState = {true, 125.7f, 30.0f};
    OpenHud();
    Tick(50);
    EXPECT_TRUE(Visible(HudPageHandler::kTimerId));
    EXPECT_EQ(TextOf(HudPageHandler::kTimerTextId), "02:05");
    EXPECT_EQ(Hud->TimerArea->OwnPlaying, 0);

    // Only even ticks update it.
    Game.Remaining = Game.CountdownState.Remaining = 30.5f;
    Tick(50);
    EXPECT_EQ(TextOf(HudPageHandler::kTimerTextId), "02:05");
    Tick(50);
    EXPECT_EQ(TextOf(HudPageHandler::kTimerTextId), "00:30");
    EXPECT_EQ(Hud->TimerArea->OwnPlaying, 0);
    Game.Remaining = Game.CountdownState.Remaining = 30.0f;
    Tick(50);
    Tick(50);
    EXPECT_EQ(Hud->TimerArea->OwnPlaying, 1);
    EXPECT_EQ(Hud->TimerArea->OwnTime, 2 * kHudFrameMs);

    // No time limit (no running countdown) hides it.
    Game.TimeLimit = 0;
    Game.CountdownState.Active = false;
    Tick(50);
    Tick(50);
    EXPECT_FALSE(Visible(HudPageHandler::kTimerId));
    EXPECT_EQ(Hud->TimerArea->OwnPlaying, 0);
}

TEST_F(HudPageTest, TheBlackScreenStaysOnAndLogsEveryTickWhileAsked)
{
    FCapturingOutput Log;
    FOutputDevice* SavedLog = GLogDevice;
    GLogDevice = &Log;
    OpenHud();
    Tick(50);
    EXPECT_TRUE(Log.Lines.empty());
    Game.HudFlags = kHudFlagBlackScreen;
    Tick(50);
    EXPECT_TRUE(Visible(HudPageHandler::kBlackScreenId));
    Tick(50);
    Game.HudFlags = 0;
    for (s32 I = 0; I < 3; ++I)
        Tick(50);
    EXPECT_TRUE(Visible(HudPageHandler::kBlackScreenId));
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"*** Black screen requested On, putting On!",
                                                   "*** Black screen requested On, already On!",
                                                   "*** Black screen requested Off, doing nothing!",
                                                   "*** Black screen requested Off, doing nothing!",
                                                   "*** Black screen requested Off, doing nothing!"}));
    // Opening the page again takes the request as it is.
    OpenHud();
    EXPECT_FALSE(Visible(HudPageHandler::kBlackScreenId));
    GLogDevice = SavedLog;
}

TEST_F(HudPageTest, WithoutAGameTheHudShowsTheNoCharacterLayout)
{
    g_HudGameAccess = SavedAccess;
    OpenHud();
    Tick(50);
    EXPECT_EQ(Hud->LocalController, nullptr);
    EXPECT_EQ(Hud->LayoutState, 5);
    // No controller to pause: the message shows all the same.
    ShowHudMessage("Hello", 0.0f, 1, 0, 0);
    Tick(50);
    EXPECT_TRUE(Visible(HudMessageBox::kBoxId));
}

TEST_F(HudPageTest, TheGamesAccessGivesTheHudTheGamesPlayerAndItsHud)
{
    // The game's own records in place of the recording access: player 1 of
    // the game's game info, with its character and main HUD.
    g_HudGameAccess = SavedAccess;
    AKVTGameInfo* Game = nullptr;
    AKVTPlayerController* Player = nullptr;
    AKVTVessa* Vessa = nullptr;
    AEMainHUD* MainHud = nullptr;
    AETimer* Timer = nullptr;
    {
        ScopedEngineHeap Engine(*this);
        UObject* Outer = UObject::FindOrCreatePackage(nullptr, FName::FromText("HudGameTests", 1));
        Game = new (Outer, FName::FromText("KorvathGame", 1)) AKVTGameInfo;
        Game->MPSettings = new (Outer, FName::FromText("KorvathRules", 1)) UKVTMPGameSettings;
        Timer = new (Outer, FName::FromText("KorvathTimer", 1)) AETimer;
        Player = new (Outer, FName::FromText("KorvathPlayer", 1)) AKVTPlayerController;
        Vessa = new (Outer, FName::FromText("KorvathVessa", 1)) AKVTVessa;
        MainHud = new (Outer, FName::FromText("KorvathHud", 1)) AEMainHUD;
        Game->PlayerController1 = Game->PlayerController = Player;
        LevelInfo->Game = Game;
    }
    Player->Vessa = Vessa;
    Player->MyHUD = MainHud;
    Player->APlayerController::ControlFlags = kHudFlagBlackScreen;
    MainHud->CaptionMs = 4500;
    MainHud->MessageBaseMs = 1200;
    OpenHud();
    EXPECT_EQ(Hud->LocalController, Player);
    EXPECT_EQ(Hud->Config.CaptionMs, 4500);
    EXPECT_EQ(Hud->Config.MessageBaseMs, 1200);
    EXPECT_EQ(Hud->LayoutState, 1);
    EXPECT_TRUE(Visible(HudPageHandler::kBlackScreenId));

    // The layout follows the controller's and the character's words.
    Player->APlayerController::ControlFlags = 0;
    Tick(50);
    EXPECT_EQ(Hud->LayoutState, 0);
    Player->ModeGaugeFlags = KVTGAUGE_Mode;
    Tick(50);
    EXPECT_EQ(Hud->LayoutState, 2);
    Player->ModeGaugeFlags = 0;
    Vessa->CharacterHudFlags = KVTCHARHUD_HudOff;
    Tick(50);
    EXPECT_EQ(Hud->LayoutState, 5);
    Vessa->CharacterHudFlags = 0;
    Player->Vessa = nullptr;
    Tick(50);
    EXPECT_EQ(Hud->LayoutState, 5);

    // The match timer: the single-player HUD shows its HUD's running
    // countdown, the multiplayer one the game info's match time.
    MainHud->Countdown = Timer;
    Timer->CountdownFlags = ETIMER_Active;
    Timer->CountdownRemaining = 125.7f;
    Game->MPSettings->TimeLimitMinutes = 5;
    Game->TimeLimitSeconds = 61.0f;
    Tick(50);
    Tick(50);
    EXPECT_TRUE(Visible(HudPageHandler::kTimerId));
    EXPECT_EQ(TextOf(HudPageHandler::kTimerTextId), GBuildSinglePlayer ? "02:05" : "01:01");
}
} // namespace
