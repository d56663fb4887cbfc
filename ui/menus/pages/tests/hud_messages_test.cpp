// The HUD's message box and caption: display times, the opening and closing
// animations, scrolling of long texts, the pause and its confirmation, and
// captions under the chapter title.
#include "ui/menus/pages/hud_messages.h"

#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "engine/actor/map_list.h"
#include "ui/menus/bridges.h"
#include "ui/menus/pages/tests/support/hud_fixture.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <optional>
#include <string>

using namespace pyrel;
using namespace menus::test;

namespace
{
class HudMessagesTest : public HudTest
{
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        OpenHud();
        Box = &Hud->MessageBox;
    }
    // Ticks until the box's opening part has played.
    void FinishOpening()
    {
        for (s32 Guard = 0; Guard < 10 && Box->Area->OwnPlaying; ++Guard)
            Tick(50);
    }
    bool BoxShown() { return Visible(HudMessageBox::kBoxId); }
    s16 TextOffset() const { return s16(Box->Text->Format & TextElementBase::TEXT_OffsetMask); }
    std::vector<std::string> PauseEvents() const { return Script.Events(Controller); }
    // Key-up of the confirm key through the UI manager.
    // A press and its release (the HUD acts on the release).
    void Confirm()
    {
        Manager->SendUiKey(47, 1, 0);
        Manager->SendUiKey(47, 0, 0);
    }

    HudMessageBox* Box = nullptr;
};

TEST_F(HudMessagesTest, TheDisplayTimeFollowsTheDurationOrTheLength)
{
    const std::string Forty(40, 'x');
    const struct
    {
        const char* Text;
        float Seconds;
        s32 Remaining;
    } Cases[] = {{Forty.c_str(), 0.0f, 4000},
                 {"", 0.0f, 2000},
                 {Forty.c_str(), 3.0f, 3000},
                 {"Hi", -1.0f, -1},
                 {"Hi", 2.9f, 2000}};
    for (const auto& Case : Cases)
    {
        ShowHudMessage(Case.Text, Case.Seconds, 0, 0, 0);
        EXPECT_EQ(Box->Remaining, Case.Remaining) << Case.Text << " " << Case.Seconds;
    }
}

TEST_F(HudMessagesTest, AMessageOpensCountsDownClosesAndHides)
{
    ShowHudMessage(std::string(40, 'x').c_str(), 0.0f, 0, 0, 0);
    EXPECT_TRUE(BoxShown());
    EXPECT_EQ(TextOf(HudMessageBox::kTextId), std::string(40, 'x'));
    EXPECT_EQ(Box->Area->OwnPlaying, 1);
    // The opening (frames 0 to 10) takes two ticks; the count starts in the
    // second, once the area has stopped.
    Tick(50);
    EXPECT_EQ(Box->Remaining, 4000);
    Tick(50);
    EXPECT_EQ(Box->Area->OwnTime, 10 * kHudFrameMs);
    EXPECT_EQ(Box->Remaining, 3950);
    for (s32 Elapsed = 50; Elapsed < 4000; Elapsed += 50)
        Tick(50);
    EXPECT_EQ(Box->Remaining, 0);
    EXPECT_TRUE(BoxShown());
    // Due: the closing part plays from frame 11, then the box hides.
    Tick(50);
    EXPECT_EQ(Box->Area->OwnTime, 11 * kHudFrameMs);
    EXPECT_EQ(Box->Area->OwnPlaying, 1);
    EXPECT_EQ(TextOf(HudMessageBox::kTextId), "");
    EXPECT_TRUE(BoxShown());
    Tick(50);
    Tick(50);
    EXPECT_FALSE(BoxShown());
}

TEST_F(HudMessagesTest, AMessageWithoutEndStaysUntilClosed)
{
    ShowHudMessage("Wait", -1.0f, 0, 0, 0);
    FinishOpening();
    for (s32 I = 0; I < 100; ++I)
        Tick(100);
    EXPECT_TRUE(BoxShown());
    EXPECT_EQ(Box->Remaining, -1);
    // A later message replaces the text and keeps the box open without a
    // second opening.
    ShowHudMessage("Next", -1.0f, 0, 0, 0);
    EXPECT_EQ(Box->Area->OwnPlaying, 0);
    EXPECT_EQ(TextOf(HudMessageBox::kTextId), "Next");
    ShowHudMessage(nullptr, 0.0f, 0, 0, 0);
    EXPECT_EQ(Box->Area->OwnTime, 11 * kHudFrameMs);
    for (s32 I = 0; I < 3; ++I)
        Tick(50);
    EXPECT_FALSE(BoxShown());
}

TEST_F(HudMessagesTest, EightLinesScrollAfterFiveLineTimesUpToThreeLines)
{
    // 50 ms a character: a line takes 1250 ms, scrolling starts after 6250.
    ShowHudMessage("1\n2\n3\n4\n5\n6\n7\n8", -1.0f, 0, 0, 0);
    EXPECT_EQ(Box->Text->GetVAlign(), TEXTVALIGN_Top);
    FinishOpening(); // 100 ms, the first 50 of them counted
    Tick(6200);
    EXPECT_EQ(Box->ScrollPosition, 0.0f);
    EXPECT_EQ(TextOffset(), 0);
    Tick(1250); // 1250 ms past the delay: one line of 14 pixels
    EXPECT_EQ(TextOffset(), 14);
    Tick(625);
    EXPECT_EQ(TextOffset(), 21);
    Tick(5000);
    EXPECT_EQ(TextOffset(), 42);
    EXPECT_EQ(Box->ScrollPosition, 42.0f);

    // Five lines never scroll and stay centred.
    ShowHudMessage("1\n2\n3\n4\n5", -1.0f, 0, 0, 0);
    for (s32 I = 0; I < 40; ++I)
        Tick(500);
    EXPECT_EQ(TextOffset(), 0);
    EXPECT_EQ(Box->Text->GetVAlign(), TEXTVALIGN_Center);
}

TEST_F(HudMessagesTest, APauseEndsOnConfirmOnlyOnceThePromptShows)
{
    ShowHudMessage("Read me", -1.0f, 1, 0, 0);
    EXPECT_EQ(PauseEvents(), std::vector<std::string>{"PauseOn"});
    EXPECT_TRUE(Visible(HudPageHandler::kPausePromptId));
    EXPECT_EQ(Hud->PausePromptArea->OwnPlaying, 1);
    EXPECT_FALSE(Visible(HudMessageBox::kContinuePromptId));
    FinishOpening();
    // Confirmed before the continue prompt: nothing ends.
    Confirm();
    EXPECT_TRUE(Hud->MessageBox.OpenRequests[0]);
    EXPECT_EQ(PauseEvents().size(), 1u);
    Tick(1000);
    EXPECT_FALSE(Hud->WaitingForConfirmation);
    Tick(50);
    EXPECT_TRUE(Hud->WaitingForConfirmation);
    EXPECT_TRUE(Visible(HudMessageBox::kContinuePromptId));
    Confirm();
    EXPECT_EQ(PauseEvents(), (std::vector<std::string>{"PauseOn", "PauseOff"}));
    EXPECT_FALSE(Hud->WaitingForConfirmation);
    EXPECT_FALSE(Visible(HudPageHandler::kPausePromptId));
    EXPECT_EQ(Box->Area->OwnTime, 11 * kHudFrameMs);
    Tick(150);
    EXPECT_FALSE(BoxShown());
}

TEST_F(HudMessagesTest, APauseEndsWithItsTimeOrALaterMessageButNotWithAClose)
{
    ShowHudMessage("Timed", 1.0f, 1, 0, 0);
    FinishOpening();
    for (s32 I = 0; I < 21; ++I)
        Tick(50);
    EXPECT_EQ(PauseEvents(), (std::vector<std::string>{"PauseOn", "PauseOff"}));
    Tick(200);
    EXPECT_FALSE(BoxShown());
    EXPECT_EQ(PauseEvents().size(), 2u);

    ShowHudMessage("Paused", -1.0f, 1, 0, 0);
    ShowHudMessage(nullptr, 0.0f, 0, 0, 0);
    EXPECT_EQ(PauseEvents().size(), 3u);
    EXPECT_TRUE(Visible(HudPageHandler::kPausePromptId));
    ShowHudMessage("Plain", -1.0f, 0, 0, 0);
    EXPECT_EQ(PauseEvents().back(), "PauseOff");
    EXPECT_FALSE(Visible(HudPageHandler::kPausePromptId));
}

TEST_F(HudMessagesTest, TheGoalPagesTextUsesTheAutomaticDuration)
{
    ShowHudMessageText("Goal: done");
    EXPECT_EQ(Box->Remaining, 2000 + 50 * 10);
    EXPECT_TRUE(PauseEvents() == std::vector<std::string>{"PauseOff"});
    ShowHudMessageText(nullptr);
    EXPECT_EQ(Box->Remaining, 0);
    EXPECT_FALSE(Box->OpenRequests[0]);
}

class HudCaptionTest : public HudMessagesTest
{
protected:
    void SetUp() override
    {
        HudMessagesTest::SetUp();
        Caption = &Hud->Caption;
        SavedCache = GConfigCache;
        SavedStarted = GCoreStarted;
        // The cache lives on the allocator of the test's body.
        Cache.emplace();
        GConfigCache = &*Cache;
        GCoreStarted = 1;
        std::string Ini = "[HUD]\r\n";
        for (s32 Chapter = 1; Chapter <= 7; ++Chapter)
            Ini +=
                "Chapter0" + std::to_string(Chapter) + "=Chapter " + std::to_string(Chapter) + " title\r\n";
        Files.Files["Localization\\English\\HUD.int"] = std::vector<u8>(Ini.begin(), Ini.end());
        SavedRow = GMapListCurrent;
        ScopedEngineHeap Engine(*this);
        if (!GMapListBuilt) FMapList::BuildCampaignTable();
    }
    void TearDown() override
    {
        GMapListCurrent = SavedRow;
        GConfigCache = SavedCache;
        GCoreStarted = SavedStarted;
        Cache.reset();
        HudMessagesTest::TearDown();
    }
    std::string CaptionText() const
    {
        UiString Narrow;
        WideToNarrow(Caption->Area->Text.CStr(), Narrow);
        return Narrow.CStr();
    }

    HudCaption* Caption = nullptr;
    std::optional<FIniConfigCache> Cache;
    FConfigCache* SavedCache = nullptr;
    s32 SavedStarted = 0;
    s32 SavedRow = 0;
};

TEST_F(HudCaptionTest, ACaptionPlaysInHoldsAndPlaysOut)
{
    ShowHudItemCaption(0, "Keycard");
    EXPECT_EQ(CaptionText(), "Keycard");
    EXPECT_TRUE(Caption->Target);
    EXPECT_FALSE(Caption->Shown);
    Tick(50);
    Tick(50);
    EXPECT_TRUE(Caption->Shown);
    // The time runs from the show on, the playing-in included.
    EXPECT_EQ(Caption->Remaining, 2900);
    // Shown again: only the time and the text.
    ShowHudItemCaption(0, "Medkit");
    EXPECT_EQ(Caption->Remaining, 3000);
    EXPECT_EQ(Caption->Area->OwnPlaying, 0);
    Tick(3000);
    EXPECT_FALSE(Caption->Target);
    EXPECT_EQ(Caption->Area->OwnPlaying, 1);
    EXPECT_EQ(CaptionText(), "");
    Tick(100);
    Tick(50);
    EXPECT_FALSE(Caption->Shown);
    EXPECT_EQ(Caption->Area->OwnTime, 20 * kHudFrameMs);

    // An empty text hides only a shown caption.
    ShowHudItemCaption(0, "");
    EXPECT_EQ(Caption->Area->OwnPlaying, 0);
    ShowHudItemCaption(0, "Ammo");
    Tick(150);
    ShowHudItemCaption(1, nullptr);
    EXPECT_EQ(Caption->Area->OwnPlaying, 1);
    EXPECT_EQ(Caption->Remaining, -1);
}

TEST_F(HudCaptionTest, AChapterCaptionStartsWithTheNextChaptersTitle)
{
    s32 Row = 0;
    while (Row < GMapList.Num() && GMapList[Row].Chapter != 2)
        ++Row;
    ASSERT_LT(Row, GMapList.Num());
    GMapListCurrent = Row;
    ShowHudItemCaption(1, "The Docks");
    EXPECT_EQ(CaptionText(), "Chapter 3 title\r\nThe Docks");
}
} // namespace
