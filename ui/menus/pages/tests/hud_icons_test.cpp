// The HUD's weapon and action icons, the ammo counter and the refill notice:
// pictures by display value (clamped), the blink, the counter's text, count
// and low warning, and the notice's choice of refill, its count and hold.
#include "ui/menus/pages/hud_icons.h"

#include "ui/menus/pages/tests/support/hud_fixture.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_keys.h"
#include "ui/pyrel/base/ui_object.h"

using namespace pyrel;
using namespace menus::test;

namespace
{
// Stand-ins for weapons: only their addresses matter to the fake game.
UObject* const kWeapons[4] = {reinterpret_cast<UObject*>(0x1000), reinterpret_cast<UObject*>(0x2000),
                              reinterpret_cast<UObject*>(0x3000), reinterpret_cast<UObject*>(0x4000)};

class HudIconsTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        g_HudGaugeShared = {};
        g_HudIconShared = {};
        g_HudRefillShared = {};
        g_HudStatus.Health = g_HudStatus.MaxHealth = 1.0f;
        g_HudStatus.WeaponSlot = kWeaponSlotNoWeapon;
        Game.Config.LowAmmoPercent = 25;
        Game.Config.RefillPercentPerSecond = 50;
        Game.Config.RefillNoticeHoldMs = 1000;
    }
    ImageElement* Image(u32 Id) { return GetInstanceImage(Find(Id)); }
    ImageKey& KeyOf(u32 Id) { return *static_cast<ImageKey*>(Image(Id)->CurrentKey); }
    AutonomousAreaInstance* AreaOf(u32 Id) { return PageHandler::FindAutonomousInstance(Id, Hud->Page); }
    std::string CounterText()
    {
        AutonomousAreaInstance* Area = AreaOf(HudAmmoCounter::kCounterId);
        TextElement* Text =
            GetInstanceText(PageHandler::FindElement(HudAmmoCounter::kTextId, Area->Link.TargetArea));
        UiString Narrow;
        WideToNarrow(Text->GetShownText(), Narrow);
        return Narrow.CStr();
    }
    std::string NoticeText()
    {
        UiString Narrow;
        WideToNarrow(AreaOf(HudRefillNotice::kNoticeId)->Text.CStr(), Narrow);
        return Narrow.CStr();
    }
    static constexpr s32 kWeaponSlotNoWeapon = 2;
};

TEST_F(HudIconsTest, TheIconsCaptureTheAlphasOfTheirSideImages)
{
    OpenHud();
    EXPECT_EQ(Hud->WeaponIcon.Alphas[0], 0xFF);
    EXPECT_EQ(Hud->WeaponIcon.Alphas[1], 0x40);
    EXPECT_EQ(Hud->ActionIcon.Alphas[1], 0x40);
}

TEST_F(HudIconsTest, TheWeaponIconShowsTheSlotsPictureAndHidesWithoutOne)
{
    OpenHud();
    const u32 Icon = HudWeaponIcon::kImageIds[0];
    g_HudStatus.WeaponSlot = 4;
    g_HudStatus.Ammo = 10;
    g_HudStatus.MaxAmmo = 30;
    Tick(50);
    EXPECT_EQ(Image(Icon)->Image, FindHudBitmap(HudWeaponIcon::kPictureIds[4]));
    EXPECT_EQ(KeyOf(Icon).Color, HudIcon::kSteadyColour);
    EXPECT_EQ(KeyOf(HudWeaponIcon::kImageIds[2]).Color >> 24, 0x40u);
    EXPECT_TRUE(Visible(HudAmmoCounter::kCounterId));
    // Slot 2: no weapon; the three images clear and the counter hides.
    g_HudStatus.WeaponSlot = kWeaponSlotNoWeapon;
    Tick(50);
    for (u32 Id : HudWeaponIcon::kImageIds)
        EXPECT_EQ(KeyOf(Id).Color >> 24, 0u);
    EXPECT_FALSE(Visible(HudAmmoCounter::kCounterId));
    // A value past the table is clamped to its last picture.
    g_HudStatus.WeaponSlot = 9;
    Tick(50);
    EXPECT_EQ(Image(Icon)->Image, FindHudBitmap(HudWeaponIcon::kPictureIds[6]));
    g_HudStatus.WeaponSlot = -3;
    Tick(50);
    EXPECT_EQ(Image(Icon)->Image, FindHudBitmap(HudWeaponIcon::kPictureIds[0]));
}

TEST_F(HudIconsTest, AnEmptyWeaponPulsesBetweenOpaqueRedAndClear)
{
    OpenHud();
    const u32 Icon = HudWeaponIcon::kImageIds[0];
    g_HudStatus.WeaponSlot = 3;
    g_HudStatus.Ammo = 0;
    g_HudStatus.MaxAmmo = 30;
    // Phase 400 - 50 = 350: level 1, full red; then 200: clear; 50: red.
    const struct
    {
        s32 Ms;
        u32 Colour;
    } Steps[] = {
        {50, HudIcon::kBlinkFullColour}, {150, HudIcon::kBlinkClearColour}, {150, HudIcon::kBlinkFullColour}};
    for (const auto& Step : Steps)
    {
        Tick(Step.Ms);
        EXPECT_EQ(KeyOf(Icon).Color, Step.Colour) << Hud->WeaponIcon.BlinkPhase;
    }
    EXPECT_TRUE(g_HudStatus.WeaponBlink);
    g_HudStatus.Ammo = 5;
    g_HudStatus.WeaponBlink = 0;
    Tick(50); // the last blink flag still forces one refresh
    EXPECT_EQ(KeyOf(Icon).Color, HudIcon::kSteadyColour);
    EXPECT_EQ(Hud->WeaponIcon.BlinkLevel, -1.0f);
}

TEST_F(HudIconsTest, TheActionIconShowsItsPictureAndBlinksAtNine)
{
    OpenHud();
    const u32 Icon = HudActionIcon::kImageIds[0];
    g_HudStatus.ActionState = 1;
    Tick(50);
    EXPECT_EQ(Image(Icon)->Image, FindHudBitmap(HudActionIcon::kPictureIds[1]));
    EXPECT_EQ(KeyOf(Icon).Color, HudIcon::kSteadyColour);
    g_HudStatus.ActionState = 9;
    Tick(50);
    EXPECT_TRUE(g_HudStatus.ActionBlink);
    EXPECT_EQ(Image(Icon)->Image, FindHudBitmap(HudActionIcon::kPictureIds[9]));
    EXPECT_EQ(KeyOf(Icon).Color, HudIcon::kBlinkFullColour);
    // 0 clears the three images; a value past the table takes its last.
    g_HudStatus.ActionState = 0;
    g_HudStatus.ActionBlink = 0;
    Tick(50);
    for (u32 Id : HudActionIcon::kImageIds)
        EXPECT_EQ(KeyOf(Id).Color >> 24, 0u);
    g_HudStatus.ActionState = 12;
    Tick(50);
    EXPECT_EQ(Image(Icon)->Image, FindHudBitmap(HudActionIcon::kPictureIds[9]));
}

TEST_F(HudIconsTest, TheCounterShowsThreeDigitsAndWarnsWhenLow)
{
    g_HudStatus.WeaponSlot = 3;
    g_HudStatus.MaxAmmo = 30;
    g_HudStatus.Ammo = 8;
    OpenHud();
    Tick(50);
    EXPECT_EQ(CounterText(), "008");
    AutonomousAreaInstance* Area = AreaOf(HudAmmoCounter::kCounterId);
    EXPECT_EQ(Area->OwnPlaying, 0); // 26 % of 30
    g_HudStatus.Ammo = 7;
    Tick(50);
    EXPECT_EQ(CounterText(), "007");
    EXPECT_EQ(Area->OwnPlaying, 1); // 23 %
    EXPECT_EQ(Area->OwnTime, kHudFrameMs);
}

TEST_F(HudIconsTest, ARefillOfTheCurrentWeaponCountsUpAtTheRefillRate)
{
    for (s32 Slot = 0; Slot < 4; ++Slot)
        Game.Slots[Slot] = kWeapons[Slot];
    Game.CurrentWeapon = kWeapons[1];
    g_HudStatus.WeaponSlot = 4;
    g_HudStatus.MaxAmmo = 200;
    g_HudStatus.Ammo = 20;
    OpenHud();
    Tick(50);
    g_HudStatus.Ammo = 200;
    Game.RefillFlags = 8;
    Tick(50); // sees the refill
    EXPECT_EQ(CounterText(), "020");
    // 50 % of 200 a second: 100 rounds a second.
    Tick(500);
    EXPECT_EQ(CounterText(), "070");
    Tick(2000);
    EXPECT_EQ(CounterText(), "200");
    EXPECT_FALSE(g_HudIconShared.CounterAnimating);
}

TEST_F(HudIconsTest, TheNoticePicksTheRefillAndCountsTheWeaponUp)
{
    for (s32 Slot = 0; Slot < 4; ++Slot)
    {
        Game.Slots[Slot] = kWeapons[Slot];
        Game.WeaponAmmo[kWeapons[Slot]] = {10 * (Slot + 1), 200};
    }
    g_HudStatus.WeaponSlot = 4;
    OpenHud();
    AutonomousAreaInstance* Area = AreaOf(HudRefillNotice::kNoticeId);
    Tick(50);
    EXPECT_EQ(Area->OwnBitmap, nullptr);
    // Slot 2 refills while the weapon in slot 1 is shown: slot 2's picture.
    Game.RefillFlags = 16;
    Tick(50);
    EXPECT_EQ(Area->OwnBitmap, FindHudBitmap(HudRefillNotice::kSlotPictures[2]));
    EXPECT_EQ(Area->OwnTime, 5 * kHudFrameMs);
    EXPECT_EQ(g_HudRefillShared.Index, 2);
    // Both bits 8 and 16: the shown weapon's slot 1 goes first.
    Game.WeaponAmmo[kWeapons[1]].first = 40;
    Game.RefillFlags = 8 | 16;
    Tick(50);
    EXPECT_EQ(Area->OwnBitmap, FindHudBitmap(HudRefillNotice::kSlotPictures[1]));
    EXPECT_EQ(g_HudRefillShared.ShownAmmo[2], 30.0f);
    // Slot 1's shown count stays where it was (20) and counts 100 a second
    // towards its ammunition (40), then clears its bit.
    Tick(100);
    EXPECT_EQ(NoticeText(), "030");
    Tick(100);
    EXPECT_EQ(NoticeText(), "040");
    EXPECT_EQ(Game.RefillFlags, 16u);
    // Health goes before any weapon.
    Game.RefillFlags = 16 | kRefillHealth;
    Tick(50);
    EXPECT_EQ(Area->OwnBitmap, FindHudBitmap(HudRefillNotice::kHealthPicture));
    // The bits fall to 0: the notice holds, then goes idle.
    Game.RefillFlags = 0;
    Tick(50);
    EXPECT_EQ(g_HudRefillShared.HoldMs, 1000);
    Tick(600);
    EXPECT_NE(Area->OwnBitmap, nullptr);
    Tick(400);
    EXPECT_EQ(Area->OwnBitmap, nullptr);
}
} // namespace
