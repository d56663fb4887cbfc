// The HUD's access to the game: the game info's players and match rules,
// the game's player controller with its HUD words, merchant and score, its
// character as inventory, and the framework's main HUD with its settings,
// countdown timer and full-inventory request; objects of other classes and
// missing ones answer as absent.
#include "ui/menus/pages/hud_game_access.h"

#include "engine/actor/tests/support/event_recorder.h"
#include "framework/gameplay/gameplay_objects.h"
#include "framework/hud/hud.h"
#include "game/game_rules.h"
#include "game/player/character.h"
#include "game/player/player_controller.h"

#include "engine/gameplay/info.h"

#include <gtest/gtest.h>

namespace
{

// The tests check one shared accessor, g_HudGameAccess, against actors spawned afresh for each
// test. SetUp makes a game info, a player controller linked to a character, and a level. Each test
// then writes the actors' fields directly and reads them back through Access, or calls one of its
// writers and looks at the field. What a test changes thus lies in the actors, not in the
// accessor. The event recorder underneath lists the script events that a HUD built by MakeHud
// runs.
class HudGameAccessTest : public EventRecorderTest
{
protected:
    // Only the character is linked here. The match settings, the controller's HUD and the player
    // slots stay unset, because several tests first check the answer without them.
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        Game = Make<AKVTGameInfo>("AccessGame");
        Player = Make<AKVTPlayerController>("AccessPlayer");
        Vessa = Make<AKVTVessa>("AccessVessa");
        Player->Vessa = Vessa;
        Info = Make<ALevelInfo>("AccessLevel");
        // MakeHud gives this level to the HUD actor, so events are already enabled on it when the
        // full-inventory request is sent.
        Info->ModeFlags |= LIF_EventsEnabled;
    }
    // The cast holds because the spawned class is T's own.
    template <class T> T* Make(const char* Name) { return static_cast<T*>(Spawn(T::StaticClass(), Name)); }
    // A main HUD whose FullInventory(bool) records "FullOn" or "FullOff".
    AEMainHUD* MakeHud()
    {
        // The class is built at run time below AEMainHUD, so the accessor takes its actors for
        // main HUDs while FullInventory runs the script below.
        UClass* Class = MakeClass("AccessHud", AEMainHUD::StaticClass());
        UFunction* Event = AddFunction(Class, "FullInventory");
        // The parameter has to exist before FinishFunction, whose code refers to bFull by name.
        AddProperty<UBoolProperty>(Event, "bFull", CPF_Parm);
        // With bFull false the jump goes to "off" and records FullOff; otherwise FullOn is
        // recorded. The first branch needs its own Return, or a true value would run on into the
        // second and record both names.
        FinishFunction(Event, "JumpIfNot @off LocalVariable bFull "
                              "Native 4010 NameConst FullOn EndFunctionParms Return ReturnNothing "
                              "off: Native 4010 NameConst FullOff EndFunctionParms Return ReturnNothing");
        FinishClass(Class);
        auto* Hud = static_cast<AEMainHUD*>(Spawn(Class, "AccessHudActor"));
        Hud->LevelInfo = Info;
        return Hud;
    }

    // Bound while the fixture is constructed, before SetUp runs, so the global pointer must
    // already be set by then.
    HudGameAccess& Access = *g_HudGameAccess;
    AKVTGameInfo* Game = nullptr;
    AKVTPlayerController* Player = nullptr;
    AKVTVessa* Vessa = nullptr;
    ALevelInfo* Info = nullptr;
};

TEST_F(HudGameAccessTest, TheGameInfoGivesThePlayersAndTheMatchRules)
{
    auto* Other = Make<AKVTPlayerController>("AccessOther");
    Game->PlayerController1 = Player;
    Game->PlayerController2 = Other;
    // The local player is a field of its own: set to the second controller here, it shows that
    // GetLocalPlayer does not simply answer slot 1.
    Game->PlayerController = Other;
    EXPECT_EQ(Access.GetPlayer(Game, 1), Player);
    EXPECT_EQ(Access.GetPlayer(Game, 2), Other);
    // Players are numbered from 1, and a number without a slot gives null.
    EXPECT_EQ(Access.GetPlayer(Game, 3), nullptr);
    EXPECT_EQ(Access.GetLocalPlayer(Game), Other);

    // Without the settings object the rules are all off.
    EXPECT_EQ(Access.GetTimeLimit(Game), 0);
    Game->MPSettings =
        static_cast<UKVTMPGameSettings*>(Spawn(UKVTMPGameSettings::StaticClass(), "AccessRules"));
    Game->MPSettings->TimeLimitMinutes = 5;
    Game->MPSettings->CreditLimit = 300;
    Game->MPSettings->KillLimit = 7;
    // The remaining time is a separate field in seconds, not worked out from the limit: 5 minutes
    // would be 300, yet 125.7 comes back, fraction included.
    Game->TimeLimitSeconds = 125.7f;
    Game->TimerWarning = 30.0f;
    EXPECT_EQ(Access.GetTimeLimit(Game), 5);
    EXPECT_EQ(Access.GetCreditLimit(Game), 300);
    EXPECT_EQ(Access.GetKillLimit(Game), 7);
    EXPECT_FLOAT_EQ(Access.GetRemainingTime(Game), 125.7f);
    EXPECT_FLOAT_EQ(Access.GetTimerWarning(Game), 30.0f);

    // A game info of the engine alone has players but no match.
    auto* Plain = Make<AGameInfo>("AccessPlainGame");
    Plain->PlayerController1 = Player;
    EXPECT_EQ(Access.GetPlayer(Plain, 1), Player);
    EXPECT_EQ(Access.GetTimeLimit(Plain), 0);
    EXPECT_EQ(Access.GetTimerWarning(Plain), 0.0f);
    EXPECT_EQ(Access.GetPlayer(nullptr, 1), nullptr);
    EXPECT_EQ(Access.GetLocalPlayer(nullptr), nullptr);
}

TEST_F(HudGameAccessTest, TheControllersWordsAreReadAndTheHudsRequestsCleared)
{
    // The HUD's word is the engine controller's; the game controller's own
    // ControlFlags (bDrawAimOverlay at bit 15) is not touched.
    u32& HudWord = Player->APlayerController::ControlFlags;
    // A neighbouring bit is set beforehand, to show that setting and clearing the network-error
    // flag leaves the rest of the word alone.
    HudWord = 0x100;
    Player->ControlFlags = KVTCTRL_StickStraight;
    Access.ChangeHudFlags(Player, kHudFlagNetworkError, true);
    EXPECT_EQ(Access.GetHudFlags(Player), 0x100u | kHudFlagNetworkError);
    EXPECT_EQ(HudWord, 0x100u | kHudFlagNetworkError);
    EXPECT_EQ(Player->ControlFlags, u32(KVTCTRL_StickStraight)) << "bDrawAimOverlay stays clear";
    Access.ChangeHudFlags(Player, kHudFlagNetworkError, false);
    EXPECT_EQ(HudWord, 0x100u);
    Player->ControlFlags = KVTCTRL_DrawAimOverlay;
    EXPECT_EQ(Access.GetHudFlags(Player), 0x100u) << "the aim overlay's bit is no HUD flag";
    Player->ControlFlags = 0;

    Player->ModeGaugeFlags = kModeGaugeMode | kModeGaugeOff;
    Player->HudStatusFlags = kStatusRestrictedLayout;
    Player->GaugeLevel = 1.5f;
    EXPECT_EQ(Access.GetModeGaugeFlags(Player), kModeGaugeMode | kModeGaugeOff);
    EXPECT_EQ(Access.GetStatusFlags(Player), kStatusRestrictedLayout);
    EXPECT_FLOAT_EQ(Access.GetLevel(Player), 1.5f);

    // The HUD clears the refills it has counted up, bit by bit.
    Player->RefillRequests = s32(kRefillHealth | 0x8 | kRefillEnergySecondRate);
    EXPECT_EQ(Access.GetRefillFlags(Player), kRefillHealth | 0x8 | kRefillEnergySecondRate);
    // Only the bits in the mask go, so a health or energy refill still being counted up keeps its
    // request.
    Access.ClearRefillFlags(Player, 0x8);
    EXPECT_EQ(Player->RefillRequests, s32(kRefillHealth | kRefillEnergySecondRate));

    // The panels' request, the score record and the counters.
    Player->HudRequestFlags = 0x4 | 0x1;
    // The counters' request is bit 0x4 of a shared word: 0x4 | 0x1 is 5, and clearing the request
    // leaves 1 for whoever set the other bit.
    EXPECT_TRUE(Access.GetCountersRequest(Player));
    Access.ClearCountersRequest(Player);
    EXPECT_FALSE(Access.GetCountersRequest(Player));
    EXPECT_EQ(Player->HudRequestFlags, 0x1u);
    Player->ScoreCredits = 120;
    Player->ScoreKills = 4;
    Player->ScoreValue = 9;
    for (s32 i = 0; i < 3; i++)
    {
        // The two arrays get separate ranges, 10 to 12 and 20 to 22, so reading the wrong array or
        // index shows, and the 0 for a bad index cannot be an element.
        Player->PanelCounters[i] = 10 + i;
        Player->ResultCounters[i] = 20 + i;
    }
    EXPECT_EQ(Access.GetCredits(Player), 120);
    EXPECT_EQ(Access.GetKills(Player), 4);
    EXPECT_EQ(Access.GetScoreValue(Player), 9);
    EXPECT_EQ(Access.GetCounter(Player, 2), 12);
    EXPECT_EQ(Access.GetResultCounter(Player, 0), 20);
    EXPECT_EQ(Access.GetCounter(Player, 3), 0); // no fourth counter
    EXPECT_EQ(Access.GetResultCounter(Player, -1), 0);

    // The merchant's wares.
    Player->MerchantMenuState = 12;
    Player->MerchantWares[12] = {45.5f, 1, 0, 1};
    EXPECT_EQ(Access.GetMerchantMenuState(Player), 12);
    const MerchantWare Last = Access.GetWare(Player, 12);
    EXPECT_FLOAT_EQ(Last.Price, 45.5f);
    EXPECT_EQ(Last.Bought, 1);
    EXPECT_EQ(Last.Highlight, 1);
    // An index equal to the count is already past the end and gives a ware with a zero price.
    EXPECT_EQ(Access.GetWare(Player, kMerchantWares).Price, 0.0f);
}

TEST_F(HudGameAccessTest, TheCharacterIsTheInventoryWithItsSlotsAndAmmunition)
{
    auto* Blaster = Make<AEWeapon>("AccessBlaster");
    auto* Launcher = Make<AEWeapon>("AccessLauncher");
    // Count A is the ammunition and count B its maximum: 17 of 40.
    Blaster->WeaponCountA = 17;
    Blaster->WeaponCountB = 40;
    Vessa->WeaponSlots[1] = Blaster;
    Vessa->WeaponSlots[3] = Launcher;
    // The current weapon is a pointer apart from the slots; here both name the same blaster.
    Vessa->Weapon = Blaster;
    EXPECT_TRUE(Access.HasInventory(Player));
    EXPECT_EQ(Access.GetInventoryWeapon(Player, 1), Blaster);
    EXPECT_EQ(Access.GetInventoryWeapon(Player, 3), Launcher);
    EXPECT_EQ(Access.GetInventoryWeapon(Player, 0), nullptr);
    EXPECT_EQ(Access.GetInventoryWeapon(Player, 4), nullptr);
    EXPECT_EQ(Access.GetCurrentWeapon(Player), Blaster);
    EXPECT_EQ(Access.GetWeaponAmmo(Blaster), 17);
    EXPECT_EQ(Access.GetWeaponMaxAmmo(Blaster), 40);

    EXPECT_EQ(Access.GetCharacter(Player), Vessa);
    EXPECT_EQ(Access.GetCharacterFlags(Vessa), 0u);
    Vessa->CharacterHudFlags = kCharacterHudOff;
    Vessa->CharacterFlags = KVTCHAR_AfterImage; // the after-image is no HUD flag
    EXPECT_EQ(Access.GetCharacterFlags(Vessa), kCharacterHudOff);

    // Without a character there is no inventory.
    Player->Vessa = nullptr;
    // The character still holds both weapons; cutting the controller's link alone is enough to
    // make the inventory absent.
    EXPECT_FALSE(Access.HasInventory(Player));
    EXPECT_EQ(Access.GetCurrentWeapon(Player), nullptr);
    EXPECT_EQ(Access.GetInventoryWeapon(Player, 1), nullptr);
    EXPECT_EQ(Access.GetCharacter(Player), nullptr);
}

TEST_F(HudGameAccessTest, TheMainHudGivesItsSettingsCountdownAndTakesTheFullInventoryRequest)
{
    AEMainHUD* Hud = MakeHud();
    EXPECT_EQ(Access.GetHudActor(Player), nullptr);
    Player->MyHUD = Hud;
    EXPECT_EQ(Access.GetHudActor(Player), Hud);

    // Every setting gets a different value, so two fields swapped in the copy would fail the
    // checks.
    Hud->LowGaugePercent = 25;
    Hud->LowAmmoPercent = 20;
    Hud->LevelRate = 0.5f;
    Hud->RefillPercentPerSecond = 40;
    Hud->RefillNoticeHoldMs = 1500;
    Hud->MessageBaseMs = 2000;
    Hud->MessagePerCharMs = 50;
    Hud->MessagePromptDelayMs = 1000;
    Hud->CaptionMs = 3000;
    Hud->HealthRefillRate = 0.25f;
    Hud->EnergyRefillRate = 0.125f;
    HudConfig Config;
    Access.ReadHudConfig(Hud, Config);
    EXPECT_EQ(Config.LowGaugePercent, 25);
    EXPECT_EQ(Config.LowAmmoPercent, 20);
    EXPECT_FLOAT_EQ(Config.LevelRate, 0.5f);
    EXPECT_EQ(Config.RefillPercentPerSecond, 40);
    EXPECT_EQ(Config.RefillNoticeHoldMs, 1500);
    EXPECT_EQ(Config.MessageBaseMs, 2000);
    EXPECT_EQ(Config.MessagePerCharMs, 50);
    EXPECT_EQ(Config.MessagePromptDelayMs, 1000);
    EXPECT_EQ(Config.CaptionMs, 3000);
    EXPECT_FLOAT_EQ(Config.HealthRefillRate, 0.25f);
    EXPECT_FLOAT_EQ(Config.EnergyRefillRate, 0.125f);
    // Without a HUD actor the settings stay as they were.
    HudConfig Kept;
    // An arbitrary mark: the controller is no main HUD, so ReadHudConfig must return without
    // writing, and callers keep whatever they had put in the config.
    Kept.CaptionMs = 77;
    Access.ReadHudConfig(Player, Kept);
    EXPECT_EQ(Kept.CaptionMs, 77);

    // The countdown timer.
    EXPECT_EQ(Access.GetCountdown(Hud), nullptr);
    auto* Timer = Make<AETimer>("AccessTimer");
    Hud->Countdown = Timer;
    Timer->CountdownRemaining = 42.0f;
    Timer->CountdownWarning = 10.0f;
    EXPECT_EQ(Access.GetCountdown(Hud), Timer);
    // The time left is already 42 s, but only the timer's flag makes the countdown active.
    EXPECT_FALSE(Access.ReadCountdown(Timer).Active);
    Timer->CountdownFlags = ETIMER_Active;
    const HudCountdown Running = Access.ReadCountdown(Timer);
    EXPECT_TRUE(Running.Active);
    EXPECT_FLOAT_EQ(Running.Remaining, 42.0f);
    EXPECT_FLOAT_EQ(Running.Warning, 10.0f);
    EXPECT_FALSE(Access.ReadCountdown(Hud).Active); // not a timer

    // The full-inventory request: the word and the script event.
    Access.RequestFullInventory(Hud);
    EXPECT_EQ(Hud->FullInventoryRequest, 1u);
    Access.ResumeFromFullInventory(Hud);
    EXPECT_EQ(Hud->FullInventoryRequest, 0u);
    // The request passes true to the event and the resume passes false, hence this order.
    EXPECT_EQ(EventsOf(Hud), (std::vector<std::string>{"FullOn", "FullOff"}));
    Access.RequestFullInventory(nullptr);
    Access.RequestFullInventory(Player); // not a HUD: nothing
    // Still the two events from before: neither null nor the controller added one.
    EXPECT_EQ(EventNames().size(), 2u);
}

TEST_F(HudGameAccessTest, ObjectsOfOtherClassesAnswerAsAbsent)
{
    // An engine controller, the player character and no object at all.
    auto* Engine = Make<APlayerController>("AccessEngineController");
    // A bit is set in the very word the HUD flags come from, so the 0 read below shows that the
    // class was refused, not that the word was empty.
    Engine->ControlFlags = kHudFlagBlackScreen;
    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (UObject* Other :
         {static_cast<UObject*>(Engine), static_cast<UObject*>(Vessa), static_cast<UObject*>(nullptr)})
    {
        EXPECT_EQ(Access.GetHudFlags(Other), 0u);
        // Writers must ignore such objects too; the check after the loop shows that the engine
        // controller's word did not change.
        Access.ChangeHudFlags(Other, kHudFlagNetworkError, true);
        EXPECT_EQ(Access.GetModeGaugeFlags(Other), 0u);
        EXPECT_EQ(Access.GetMerchantMenuState(Other), 0);
        EXPECT_EQ(Access.GetLevel(Other), 0.0f);
        EXPECT_FALSE(Access.HasInventory(Other));
        // The character itself gives null here, since GetCharacter expects the controller that
        // owns one.
        EXPECT_EQ(Access.GetCharacter(Other), nullptr);
        EXPECT_EQ(Access.GetHudActor(Other), nullptr);
        EXPECT_EQ(Access.GetCredits(Other), 0);
        EXPECT_EQ(Access.GetWeaponAmmo(Other), 0);
        EXPECT_EQ(Access.GetCountdown(Other), nullptr);
    }
    EXPECT_EQ(Engine->ControlFlags, kHudFlagBlackScreen);
}

} // namespace
