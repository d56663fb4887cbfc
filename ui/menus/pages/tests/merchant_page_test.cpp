// The merchant page over the HUD: the top level and a category entered
// through the selection animation, the slots' poses from the wares' flags,
// the price's pose and label against the credits (with the price clamped
// before its conversion), the name suffixes, the hints by state, waiting
// for the slot animations, and closing when the state returns to 0. The
// single-player program only runs the base operations.
#include "core/base/program_variant.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/merchant_page.h"
#include "ui/menus/pages/tests/support/match_page_fixture.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace menus::test;
using namespace pyrel;
using namespace pyrel::fixtures;

namespace
{
using Merchant = PageHandler15;

constexpr u32 kMerchantButtonSymbol = 980;
constexpr u32 kMerchantSlotArea = 981;
constexpr u32 kMerchantStillArea = 982;
// The slot area's selection animation stops at frame 14 (10 ms frames).
constexpr s32 kMerchantFrameMs = 10;

// Every icon of the item table, once.
std::vector<u32> MerchantIcons()
{
    std::set<u32> Ids;
    for (const Merchant::Item& Item : Merchant::kItemTable)
        if (Item.Icon) Ids.insert(Item.Icon);
    return {Ids.begin(), Ids.end()};
}

// "P_Hud" (one button) and the merchant page with every element, the slot
// and still areas and an area symbol for every item icon.
std::vector<u8> MerchantScene()
{
    const std::vector<u32> Icons = MerchantIcons();
    SceneWriter W;
    W.Header().SceneStart("hv_match").Count(0).Count(0).Count(0).Count(0).DiscardedBlock();
    W.Count(u32(3 + Icons.size() + 2));
    W.Symbol(SYMBOL_Button, kMerchantButtonSymbol, 25, 0, 1);
    HudRect(W, 1);
    W.ButtonFrames({0, 1, 2, 3, 4});
    HudTimeline(W, kMerchantSlotArea, {0, 14, 80}, 0);
    HudTimeline(W, kMerchantStillArea, {0, 30}, 0);
    for (u32 Icon : Icons)
    {
        W.Symbol(SYMBOL_Area, Icon, 100, 0, 1);
        HudRect(W, 1);
    }
    const LinkFields ToButton{0, "", true, kMerchantButtonSymbol, false};
    W.Symbol(SYMBOL_Page, kHudPageId, 100, 0, 1);
    W.Child(KIND_ButtonInstance, kFirstButton, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
    W.ActionCount(0).AreaInstance(u"", false, 0, "", &ToButton).InteractiveTail({}, true, 0);

    W.Symbol(SYMBOL_Page, Merchant::kPageId, 100, 0, 5 + 4 + 2 + 2 + 2);
    for (u32 Id : Merchant::kSlotIconIds)
        HudInstance(W, Id, kMerchantSlotArea);
    for (u32 Id : Merchant::kSlotTextIds)
        HudInstance(W, Id, kMerchantStillArea);
    HudText(W, Merchant::kNameId);
    HudText(W, Merchant::kDescriptionId);
    HudInstance(W, Merchant::kPriceId, kMerchantStillArea);
    HudInstance(W, Merchant::kCreditsId, kMerchantStillArea);
    HudRect(W, Merchant::kCategoryHintId);
    HudRect(W, Merchant::kPriceHintId);
    W.StringTableFlag(0).SceneEnd();
    return W.Bytes;
}

class MerchantPageTest : public MatchPageTest
{
protected:
    void SetUp() override
    {
        MatchPageTest::SetUp();
        // The merchant scene's "P_Hud" in place of the HUD scene's pages.
        Manager->UnloadScene(1, 1);
        LoadPages(MerchantScene(), {{Merchant::kItemTable[1].Name, u"Shop"},
                                    {Merchant::kItemTable[1].Description, u"Pick"},
                                    {Merchant::kItemTable[6].Name, u"Arms"},
                                    {Merchant::kItemTable[7].Name, u"Gun"},
                                    {Merchant::kItemTable[7].Description, u"Shoots"},
                                    {Merchant::kItemTable[8].Name, u"Scope"},
                                    {Merchant::kItemTable[10].Name, u"Vest"},
                                    {Merchant::kBoughtStringId, u"(owned)"},
                                    {Merchant::kLockedStringId, u"(locked)"}});
        ASSERT_NE(OpenHud(), nullptr);
        Game.Scores[Controller].Credits = 500;
        for (MerchantWare& Ware : Game.Wares)
            Ware.Price = 100.0f;
    }

    // The handler of the merchant page, open or not.
    Merchant* Handler() { return dynamic_cast<Merchant*>(GetPageHandlerMap().Find(Merchant::kPageId)); }
    bool MerchantOpen() { return TopId() == Merchant::kPageId; }
    // From a closed page, the HUD opens the page at the state.
    Merchant* ShowState(s32 State)
    {
        Game.MerchantState = 0;
        Tick(kMerchantFrameMs);
        Tick(kMerchantFrameMs);
        Game.MerchantState = State;
        Tick(kMerchantFrameMs);
        Tick(kMerchantFrameMs);
        return MerchantOpen() ? Handler() : nullptr;
    }
    // Ticks until no slot animates (at most a second).
    void Settle()
    {
        for (s32 Step = 0; Step < 100 && Animating(); ++Step)
            Tick(kMerchantFrameMs);
    }
    bool Animating()
    {
        for (AutonomousAreaInstance* Area : Handler()->SlotAreas)
            if (Area && Area->OwnPlaying) return true;
        return false;
    }
    s32 Frame(s32 Slot) { return Handler()->SlotAreas[Slot]->OwnTime / kMerchantFrameMs; }
    s32 PriceFrame() { return Handler()->Price->OwnTime / kMerchantFrameMs; }
    std::string PriceLabel() { return Narrow(Handler()->Price->Text.CStr()); }
    bool Shown(ElementBehaviour* Instance) { return Instance && Instance->IsVisible(); }
};

TEST_F(MerchantPageTest, TheTopLevelAndACategoryEnteredThroughTheSelection)
{
    if (GBuildSinglePlayer) GTEST_SKIP() << "the single-player HUD opens no merchant page";
    Merchant* Page = ShowState(10);
    ASSERT_NE(Page, nullptr);
    EXPECT_EQ(Page->Controller, Controller);
    // Slot 0 shows item 1, which has no icon; slots 1 to 4 the categories.
    EXPECT_FALSE(Shown(Page->SlotIcons[0]));
    for (s32 Slot = 1; Slot < Merchant::kSlots; ++Slot)
    {
        EXPECT_TRUE(Shown(Page->SlotIcons[Slot])) << Slot;
        EXPECT_EQ(Page->SlotAreas[Slot]->FindSymbolOverride(Merchant::kIconOverrideKey),
                  Manager->FindSymbol(Merchant::kItemTable[Slot + 1].Icon))
            << Slot;
        EXPECT_NE(Page->SlotAreas[Slot]->FindSymbolOverride(Merchant::kIconOverrideKey), nullptr);
        EXPECT_EQ(Frame(Slot), 0) << Slot;
        EXPECT_TRUE(Shown(Page->SlotTexts[Slot - 1])) << Slot;
    }
    EXPECT_EQ(Narrow(Page->Name), "Shop");
    EXPECT_EQ(Narrow(Page->Description), "Pick");
    EXPECT_EQ(Narrow(Page->Credits->Text.CStr()), " 500");
    // At the top level no price; the category hint only with a category selected.
    EXPECT_FALSE(Shown(Page->PriceInstance));
    EXPECT_FALSE(Shown(Page->PriceHint));
    EXPECT_FALSE(Shown(Page->CategoryHint));
    Game.MerchantState = 11;
    Tick(kMerchantFrameMs);
    EXPECT_EQ(Frame(1), 5);
    EXPECT_EQ(Frame(2), 0);
    EXPECT_TRUE(Shown(Page->CategoryHint));
    EXPECT_FALSE(Shown(Page->PriceInstance));

    // Entering the category: the category's slot plays first, the
    // category follows once it has stopped.
    Game.MerchantState = 20;
    Tick(kMerchantFrameMs);
    EXPECT_EQ(Page->PreviousState, 10);
    EXPECT_TRUE(Page->SlotAreas[1]->OwnPlaying);
    EXPECT_TRUE(Shown(Page->SlotTexts[3]));
    Settle();
    EXPECT_FALSE(Animating());
    Tick(kMerchantFrameMs);
    EXPECT_EQ(Page->PreviousState, 20);
    EXPECT_EQ(Page->SlotAreas[1]->FindSymbolOverride(Merchant::kIconOverrideKey),
              Manager->FindSymbol(Merchant::kItemTable[7].Icon));
    EXPECT_FALSE(Shown(Page->SlotIcons[3]));
    EXPECT_EQ(Frame(3), 20);
    EXPECT_EQ(Frame(4), 20);
    EXPECT_TRUE(Shown(Page->SlotTexts[1]));
    EXPECT_FALSE(Shown(Page->SlotTexts[2]));
    EXPECT_FALSE(Shown(Page->SlotTexts[3]));
}

TEST_F(MerchantPageTest, WaresPoseTheirSlotAndThePrice)
{
    if (GBuildSinglePlayer) GTEST_SKIP() << "the single-player HUD opens no merchant page";
    // State 21, ware 0 bought.
    Game.Wares[0].Bought = 1;
    Merchant* Page = ShowState(21);
    ASSERT_NE(Page, nullptr);
    EXPECT_EQ(Frame(1), 25);
    EXPECT_EQ(Narrow(Page->Name), "Gun(owned)");
    EXPECT_EQ(PriceFrame(), 10);
    EXPECT_EQ(PriceLabel(), " 100");
    EXPECT_TRUE(Shown(Page->PriceInstance));
    EXPECT_TRUE(Shown(Page->PriceHint));
    EXPECT_FALSE(Shown(Page->CategoryHint));

    // State 23 while ware 0 is not bought: locked, whatever the credits.
    Game.Wares[0].Bought = 0;
    ASSERT_NE(ShowState(23), nullptr);
    EXPECT_EQ(Frame(2), 65);
    EXPECT_EQ(Frame(1), 40);
    EXPECT_EQ(PriceFrame(), 20);
    EXPECT_EQ(Narrow(Page->Name), "Scope (locked)");

    // An affordable, unbought ware against the credits.
    const struct
    {
        s32 Credits;
        s32 Frame;
    } Cases[] = {{99, 20}, {100, 0}, {101, 0}};
    for (const auto& Case : Cases)
    {
        Game.Scores[Controller].Credits = Case.Credits;
        ASSERT_NE(ShowState(31), nullptr);
        EXPECT_EQ(PriceFrame(), Case.Frame) << Case.Credits;
        EXPECT_EQ(Frame(1), 40) << Case.Credits;
        EXPECT_EQ(Narrow(Page->Name), "Vest") << Case.Credits;
    }

    // The slot flags: neutral, then highlight only when selected.
    Game.Wares[3].Neutral = 1;
    Game.Wares[2].Highlight = 1;
    Game.Wares[4].Highlight = 1;
    ASSERT_NE(ShowState(31), nullptr);
    EXPECT_EQ(Frame(1), 45);
    EXPECT_EQ(Frame(2), 0);
    EXPECT_EQ(Frame(3), 40);
    EXPECT_EQ(Frame(4), 20);
}

TEST_F(MerchantPageTest, PricesAreClampedBeforeTheirConversion)
{
    const float Nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float Price;
        s32 Shown;
    } Cases[] = {{99.9f, 99},
                 {-1.5f, -1},
                 {1e20f, 2147483647},
                 {-1e20f, s32(0x80000000u)},
                 {Nan, 0},
                 {std::numeric_limits<float>::infinity(), 2147483647}};
    for (const auto& Case : Cases)
        EXPECT_EQ(Merchant::ShownPrice(Case.Price), Case.Shown) << Case.Price;
    if (GBuildSinglePlayer) return;
    Game.Wares[2].Price = 3e9f;
    ASSERT_NE(ShowState(31), nullptr);
    EXPECT_EQ(PriceLabel(), "2147483647");
    EXPECT_EQ(PriceFrame(), 20);
}

TEST_F(MerchantPageTest, AChangeWaitsForTheSlotAnimations)
{
    if (GBuildSinglePlayer) GTEST_SKIP() << "the single-player HUD opens no merchant page";
    Merchant* Page = ShowState(21);
    ASSERT_NE(Page, nullptr);
    // Back to the category's tens value: slot 1 plays and the previous
    // state stays at 10 until it has.
    Game.MerchantState = 20;
    Tick(kMerchantFrameMs);
    EXPECT_TRUE(Page->SlotAreas[1]->OwnPlaying);
    EXPECT_EQ(Page->PreviousState, 10);
    EXPECT_EQ(Narrow(Page->Name), "Arms");
    Game.MerchantState = 23;
    Tick(kMerchantFrameMs);
    EXPECT_EQ(Narrow(Page->Name), "Arms");
    Settle();
    Tick(kMerchantFrameMs);
    EXPECT_EQ(Page->PreviousState, 23);
    EXPECT_EQ(Narrow(Page->Name), "Scope (locked)");
}

TEST_F(MerchantPageTest, ThePageClosesWhenTheStateReturnsToZero)
{
    Merchant* Page = dynamic_cast<Merchant*>(Hud->OpenChildPage(Merchant::kPageId, true, false));
    ASSERT_NE(Page, nullptr);
    // Already 0 at opening: it stays.
    Tick(kMerchantFrameMs);
    Tick(kMerchantFrameMs);
    EXPECT_TRUE(MerchantOpen());
    if (GBuildSinglePlayer)
    {
        // Only the base operations: nothing is followed.
        Game.MerchantState = 21;
        Tick(kMerchantFrameMs);
        EXPECT_EQ(Page->Controller, nullptr);
        EXPECT_EQ(Page->Name, nullptr);
        return;
    }
    Manager->RemoveTopPage();
    // Opened by the HUD as the state rises.
    ASSERT_EQ(ShowState(30), Page);
    EXPECT_EQ(Page->PreviousState, 30);
    EXPECT_EQ(Manager->CountPages(), 2);
    Game.MerchantState = 0;
    Tick(kMerchantFrameMs);
    EXPECT_FALSE(MerchantOpen());
    EXPECT_EQ(TopId(), kHudPageId);
}
} // namespace
