// The HUD's bars and gauges: the hack bar's progress and fade, the weapon
// bar's cut and blink, the health and energy refills that clear their bits,
// the low-gauge alerts, the level colour blend, the mode gauges and the
// level gauge's count.
#include "ui/menus/pages/hud_gauges.h"

#include "core/base/program_variant.h"

#include "ui/menus/pages/tests/support/hud_fixture.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_keys.h"

using namespace pyrel;
using namespace menus::test;

namespace
{
class HudGaugesTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        g_HudGaugeShared = {};
        g_HudStatus.Health = 1.0f;
        g_HudStatus.MaxHealth = 1.0f;
        Game.Config.LowGaugePercent = 30;
        Game.Config.HealthRefillRate = 0.5f;
        Game.Config.EnergyRefillRate = 0.25f;
        Game.Config.LevelRate = 1.0f;
    }
    ImageKey& KeyOf(u32 Id)
    {
        ImageElement* Image = GetInstanceImage(Find(Id));
        EXPECT_NE(Image, nullptr) << std::hex << Id;
        return *static_cast<ImageKey*>(Image->CurrentKey);
    }
    u32 AlphaOf(u32 Id) { return KeyOf(Id).Color >> 24; }
    AutonomousAreaInstance* AreaOf(u32 Id) { return PageHandler::FindAutonomousInstance(Id, Hud->Page); }
    void StopArea(u32 Id)
    {
        AreaOf(Id)->OwnPlaying = 0;
        AreaOf(Id)->OwnTime = 0;
    }
};

TEST_F(HudGaugesTest, TheComponentsTakeTheirSlotsInOpeningOrder)
{
    OpenHud();
    // The icons come between the bars and the gauges; the multiplayer
    // HUD's panels after the mode gauges.
    std::vector<Tickable*> Expected = {&Hud->HackBar,         &Hud->WeaponBar,    &Hud->ActionIcon,
                                       &Hud->WeaponIcon,      &Hud->HealthGauge,  &Hud->EnergyGauge,
                                       &Hud->ModeHealthGauge, &Hud->ModeHeatGauge};
    if (!GBuildSinglePlayer) Expected.insert(Expected.end(), {&Hud->PlayerPanels[0], &Hud->PlayerPanels[1]});
    Expected.insert(Expected.end(), {&Hud->LevelGauge, &Hud->RefillNotice, &Hud->MessageBox, &Hud->Caption});
    for (size_t K = 0; K < Expected.size(); ++K)
        EXPECT_EQ(Hud->Tickables[K], Expected[K]) << K;
    // The fixed edges and the hack bar's alpha come from the first opening.
    EXPECT_EQ(Hud->HackBar.FixedEdge, kHudHackBarKey.Right);
    EXPECT_EQ(Hud->HackBar.FullAlpha, 180);
    EXPECT_EQ(Hud->WeaponBar.FixedEdge, kHudWeaponBarKey.Left);
    EXPECT_EQ(Hud->WeaponBar.FullAlpha, 0xC8);
    EXPECT_EQ(g_HudGaugeShared.FullEdge, kHudGaugeKey.Top);
    EXPECT_EQ(g_HudGaugeShared.ModeFullEdge, kHudModeGaugeKey.Top);
}

TEST_F(HudGaugesTest, TheHackBarFillsOverTheHackAndFadesWithoutOne)
{
    OpenHud();
    // 0.0004 s reads as no hack: the bar fades at 128 alpha a second.
    g_HudStatus.HackDuration = 0.0004f;
    g_HudStatus.InHackState = 1;
    Tick(500);
    EXPECT_EQ(AlphaOf(HudHackBar::kImageId), 0xFFu - 64);
    EXPECT_FALSE(Hud->HackBar.Active);
    Tick(1500);
    EXPECT_EQ(AlphaOf(HudHackBar::kImageId), 0u);

    // A 2 s hack: the count starts on the tick after the one that saw it.
    g_HudStatus.HackDuration = 2.0f;
    Tick(100);
    EXPECT_TRUE(Hud->HackBar.Active);
    EXPECT_EQ(AlphaOf(HudHackBar::kImageId), 0u);
    Tick(500);
    // A quarter: alpha 72 + 27 + 1; the right edge a quarter of the way
    // from the left edge to the fixed edge.
    EXPECT_EQ(AlphaOf(HudHackBar::kImageId), 100u);
    EXPECT_EQ(KeyOf(HudHackBar::kImageId).Rect.Right, 125);
    EXPECT_FLOAT_EQ(KeyOf(HudHackBar::kImageId).TextureScaleU, 0.25f);
    Tick(2000); // capped at the duration
    EXPECT_EQ(KeyOf(HudHackBar::kImageId).Rect.Right, 200);
    EXPECT_EQ(AlphaOf(HudHackBar::kImageId), 180u);
}

TEST_F(HudGaugesTest, TheWeaponBarExtendsLeftAndBlinksWhileAlerting)
{
    OpenHud();
    g_HudStatus.WeaponFraction = 0.5f;
    Tick(50);
    ImageKey& Key = KeyOf(HudWeaponBar::kImageId);
    EXPECT_EQ(Key.Rect.Left, 350);
    EXPECT_FLOAT_EQ(Key.TextureScaleU, 0.5f);
    EXPECT_EQ(Key.Color & 0x00FFFFFFu, 0x0000FBFFu);
    g_HudStatus.WeaponAlert = 3;
    // The phase runs in a 200 ms cycle: green 0 up to 100 ms, 251 after.
    const struct
    {
        s32 Ms;
        u32 Green;
    } Steps[] = {{50, 0}, {50, 0}, {50, 251}, {50, 251}, {50, 0}, {50, 0}, {1, 251}};
    for (const auto& Step : Steps)
    {
        Tick(Step.Ms);
        EXPECT_EQ(Key.Color >> 8 & 0xFF, Step.Green) << Hud->WeaponBar.Phase;
    }
    g_HudStatus.WeaponAlert = 0;
    Tick(50);
    EXPECT_EQ(Key.Color & 0x00FFFFFFu, 0x0000FBFFu);
    EXPECT_EQ(Hud->WeaponBar.Phase, 0);
}

TEST_F(HudGaugesTest, AHealthRefillCountsUpAndClearsItsBit)
{
    g_HudStatus.Health = 50.0f;
    g_HudStatus.MaxHealth = 100.0f;
    OpenHud();
    Tick(50);
    EXPECT_FLOAT_EQ(g_HudGaugeShared.ShownHealth, 0.5f);
    EXPECT_EQ(KeyOf(HudHealthGauge::kIds[0]).Rect.Top, 150);
    g_HudStatus.Health = 100.0f;
    Game.RefillFlags = kRefillHealth | 4;
    Tick(50); // sees the bit
    EXPECT_FLOAT_EQ(g_HudGaugeShared.ShownHealth, 0.5f);
    Tick(500);
    EXPECT_FLOAT_EQ(g_HudGaugeShared.ShownHealth, 0.75f);
    EXPECT_EQ(Game.RefillFlags, kRefillHealth | 4);
    Tick(500);
    EXPECT_EQ(g_HudGaugeShared.ShownHealth, 1.0f);
    EXPECT_EQ(Game.RefillFlags, 4u);
    EXPECT_EQ(KeyOf(HudHealthGauge::kIds[0]).Rect.Top, 100);
    EXPECT_FLOAT_EQ(KeyOf(HudHealthGauge::kIds[0]).TextureScaleV, 1.0f);
    // Without the bit the gauge follows at once.
    g_HudStatus.Health = 20.0f;
    Tick(50);
    EXPECT_FLOAT_EQ(g_HudGaugeShared.ShownHealth, 0.2f);
}

TEST_F(HudGaugesTest, TheEnergyRefillTakesTheRateOfItsBit)
{
    OpenHud(); // writes 0 to the energy
    Tick(50);
    g_HudStatus.Energy = 1.0f;
    Game.RefillFlags = kRefillEnergySecondRate;
    Tick(50);
    Tick(1000);
    EXPECT_FLOAT_EQ(g_HudGaugeShared.ShownEnergy, 0.25f);
    // Bit 2 goes first, at the health rate, and is the one cleared.
    Game.RefillFlags = kRefillEnergy | kRefillEnergySecondRate;
    Tick(1000);
    EXPECT_FLOAT_EQ(g_HudGaugeShared.ShownEnergy, 0.75f);
    Tick(1000);
    EXPECT_EQ(g_HudGaugeShared.ShownEnergy, 1.0f);
    EXPECT_EQ(Game.RefillFlags, kRefillEnergySecondRate);
}

TEST_F(HudGaugesTest, ALowGaugeAlertsWheneverIdleAndAHigherOneOnlyWhenItDrops)
{
    OpenHud();
    const u32 Alert = HudHealthGauge::kIds[2];
    g_HudStatus.Health = 0.31f;
    Tick(50); // the first fraction never alerts
    Tick(50);
    EXPECT_EQ(AreaOf(Alert)->OwnPlaying, 0);
    g_HudStatus.Health = 0.3f; // drops, and is low (0.3 <= 0.3)
    Tick(50);
    EXPECT_EQ(AreaOf(Alert)->OwnPlaying, 1);
    StopArea(Alert);
    Tick(50); // steady but low
    EXPECT_EQ(AreaOf(Alert)->OwnPlaying, 1);
    g_HudStatus.Health = 0.31f;
    StopArea(Alert);
    Tick(50); // rose: no alert
    Tick(50);
    EXPECT_EQ(AreaOf(Alert)->OwnPlaying, 0);
}

TEST_F(HudGaugesTest, TheLevelColourBlendsAfterItsDelayFromAClampedStart)
{
    Game.Level = 1.0f;
    OpenHud();
    const u32 Colour = HudHealthGauge::kIds[1];
    KeyOf(Colour).Color = 0x12345678;
    // The first tick sees a change from -1: the blend starts from the level
    // 0 colour (the table is clamped) towards level 1's, after 900 ms.
    Tick(50);
    EXPECT_EQ(Hud->HealthGauge.FromColour, HudLevelColour(0));
    EXPECT_EQ(Hud->HealthGauge.ToColour, 0x7FFFFFFFu);
    Tick(850); // the delay is spent
    EXPECT_EQ(KeyOf(Colour).Color, 0x12345678u);
    Tick(50); // blend 400: the from colour
    EXPECT_EQ(KeyOf(Colour).Color, 0x00FFFFFFu);
    Tick(200); // blend 350
    Tick(200); // blend 150
    EXPECT_EQ(KeyOf(Colour).Color, LerpArgb(0x00FFFFFFu, 0x7FFFFFFFu, 150.0f / 400.0f));
    EXPECT_EQ(HudLevelColour(-1), 0x00FFFFFFu);
    EXPECT_EQ(HudLevelColour(3), 0xFFD0FF11u);
}

TEST_F(HudGaugesTest, TheModeGaugesShowInTheirLayoutAndAlertTheBadWay)
{
    OpenHud();
    HudModeHeatGauge& Heat = Hud->ModeHeatGauge;
    EXPECT_FALSE(Heat.Visible);
    EXPECT_FALSE(Visible(HudModeHeatGauge::kIds[0]));
    Game.ModeGaugeFlags = kModeGaugeMode;
    Tick(50);
    EXPECT_TRUE(Heat.Visible);
    EXPECT_TRUE(Visible(HudModeHeatGauge::kIds[3]));
    // Heat is inverted: low from 0.70 up, and rising heat alerts.
    const u32 Alert = HudModeHeatGauge::kIds[2];
    g_HudStatus.Heat = 0.69f;
    Tick(50);
    StopArea(Alert);
    Tick(50);
    EXPECT_FALSE(Heat.Low);
    EXPECT_EQ(AreaOf(Alert)->OwnPlaying, 0);
    g_HudStatus.Heat = 0.7f;
    Tick(50);
    EXPECT_TRUE(Heat.Low);
    EXPECT_EQ(AreaOf(Alert)->OwnPlaying, 1);
    // Cut from the bottom (250) towards the full edge (50).
    EXPECT_EQ(KeyOf(HudModeHeatGauge::kIds[0]).Rect.Top, 250 - 140);
    // Active while select A and off are clear: state frame 0, else 5.
    EXPECT_TRUE(Heat.Active);
    EXPECT_EQ(AreaOf(HudModeHeatGauge::kIds[3])->OwnTime, 0);
    EXPECT_FALSE(Hud->ModeHealthGauge.Active);
    EXPECT_EQ(AreaOf(HudModeHealthGauge::kIds[3])->OwnTime, 5 * kHudFrameMs);
    Game.ModeGaugeFlags = kModeGaugeMode | kModeGaugeSelectA;
    Tick(50);
    EXPECT_FALSE(Heat.Active);
    EXPECT_TRUE(Hud->ModeHealthGauge.Active);
    EXPECT_EQ(AreaOf(HudModeHeatGauge::kIds[3])->OwnTime, 5 * kHudFrameMs);
    EXPECT_EQ(AreaOf(HudModeHealthGauge::kIds[3])->OwnTime, 0);
    Game.ModeGaugeFlags = 0;
    Tick(50);
    EXPECT_FALSE(Visible(HudModeHeatGauge::kIds[0]));
}

TEST_F(HudGaugesTest, TheLevelGaugeCountsToTheLevelAndPlaysAtTheTop)
{
    Game.Level = 1.0f;
    OpenHud();
    AutonomousAreaInstance* Area = AreaOf(HudLevelGauge::kInstanceId);
    EXPECT_EQ(Area->OwnTime, 20 * kHudFrameMs);
    EXPECT_EQ(Area->OwnPlaying, 0);
    // The first tick ever takes the level; rising stops there at once.
    Tick(50);
    EXPECT_FALSE(g_HudGaugeShared.Rising);
    Game.Level = 2.0f;
    Tick(50); // decides to rise
    EXPECT_TRUE(g_HudGaugeShared.Rising);
    EXPECT_FLOAT_EQ(g_HudGaugeShared.ShownLevel, 1.0f);
    Tick(500);
    EXPECT_FLOAT_EQ(g_HudGaugeShared.ShownLevel, 1.5f);
    EXPECT_EQ(Area->OwnTime, 30 * kHudFrameMs);
    Tick(600);
    EXPECT_EQ(g_HudGaugeShared.ShownLevel, 2.0f);
    EXPECT_EQ(Area->OwnTime, 40 * kHudFrameMs);
    EXPECT_EQ(Area->OwnPlaying, 1);
    // Layout states other than 0 hide it.
    Game.ModeGaugeFlags = kModeGaugeMode;
    Tick(50);
    EXPECT_FALSE(Visible(HudLevelGauge::kInstanceId));
}
} // namespace
