// Whole frames of the sample disc as the screen shows them, compared with
// reference pictures in tests/frames/ that a person has looked at: the front
// end's title page, the save dialog's load list, its main menu and settings
// page (the multiplayer program's entry run in-process on the manual clock
// with a pad script), and a frame of the disc's movie with its subtitle; and
// that the front end's pages repaint every pixel of the screen. A frame may
// differ from its reference by a few counts a channel (rounding); a larger
// difference fails and names how many pixels changed and the box around them.
//
// HALVORN_UPDATE_FRAMES=1 writes the frames as the new references instead
// (look at each before committing it).
#include "tests/support/sample_disc_launcher.h"

#include "core/tests/support/build_matrix.h"
#include "platform/host/display/frame_image.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/media/psp_mpeg.h"
#include "platform/host/save/psp_savedata.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/movie/movie_player.h"
#include "platform/psp/base/user_config.h"
#include "platform/psp/tests/support/movie_test.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "tests/support/frame_reference.h"
#include "tests/support/sample_disc_runs.h"
#include "ui/menus/pages/controls_layout_page.h"
#include "ui/menus/pages/credits_page.h"
#include "ui/menus/pages/front_end_pages.h"
#include "ui/menus/pages/lobby_page.h"
#include "ui/menus/pages/name_entry_page.h"
#include "ui/menus/pages/sound_page.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace
{
TEST(SampleDiscFrameCompare, ADifferenceNamesItsPixelsAndTheirBox)
{
    host::RgbaImage A;
    A.Width = 4;
    A.Height = 3;
    A.Pixels.assign(4 * 3 * 4, 100);
    host::RgbaImage B = A;
    EXPECT_EQ(FrameDifference(A, B, 8), "");
    B.Pixels[(1 * 4 + 2) * 4] = 100 + 8; // rounding
    EXPECT_EQ(FrameDifference(A, B, 8), "");
    B.Pixels[(1 * 4 + 1) * 4 + 1] = 0;
    B.Pixels[(2 * 4 + 3) * 4 + 2] = 255;
    EXPECT_EQ(FrameDifference(A, B, 8),
              "2 pixels differ, within x 1-3, y 1-2 (middle left 1, lower right 1)");
    B.Width = 3;
    EXPECT_EQ(FrameDifference(A, B, 8), "the frame is 4 x 3, its reference 3 x 3");
}

// The screen at the end of the frames whose host clock has reached a given
// time, captured from the host-pipe poll at the end of each played frame.
struct FCapture
{
    u64 Milliseconds;
    std::string Name;
    u32 ExpectedTopPage;
    host::RgbaImage Frame;
    bool Taken = false;
    bool Compared = true; // else only its top page is checked
};
std::vector<FCapture>* GCaptures = nullptr;
struct FStaleCheck;
std::vector<FStaleCheck>* GStaleChecks = nullptr;

void CaptureFrame()
{
    host::SystemAllocationScope HostScope;
    const u64 Now = host::Clock().NowMicroseconds() / 1000;
    for (FCapture& Capture : *GCaptures)
        if (!Capture.Taken && Now >= Capture.Milliseconds)
        {
            const pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
            EXPECT_EQ(Top ? Top->Id : 0u, Capture.ExpectedTopPage) << Capture.Name;
            Capture.Frame = host::DisplayedFrame();
            Capture.Taken = true;
        }
}

class SampleDiscFrames : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        CopySampleDisc(SAMPLE_DISC_DIR, Files->Path());
        GNextUseMemoryImage = 0;
        SavedPoll = GPollHostPipe;
        GPollHostPipe = &CaptureFrame;
    }
    void TearDown() override
    {
        GPollHostPipe = SavedPoll;
        GCaptures = nullptr;
        GStaleChecks = nullptr;
        RelaunchTest::TearDown();
    }
    // The front end's pad script, its captures and a run of Frames frames;
    // the captures taken into Taken, when given.
    void RunFrontEnd(const char* Pad, std::vector<FCapture> Captures, const char* Frames,
                     std::vector<FCapture>* Taken = nullptr)
    {
        std::vector<host::PadState> Script;
        ASSERT_TRUE(host::ParsePadScript(Pad, std::strlen(Pad), Script));
        host::SetPadScript(Script);
        GCaptures = &Captures;
        const std::string Map = std::string(kSampleDiscFrontEndMap) + ".vnt";
        ASSERT_EQ(RunEntry(&LauncherMain, {Map.c_str(), "-framelimit", Frames}), 0);
        for (const FCapture& Capture : Captures)
        {
            EXPECT_TRUE(Capture.Taken) << Capture.Name;
            if (Capture.Compared) ExpectFrameMatches(Capture.Frame, Capture.Name);
        }
        if (Taken) *Taken = Captures;
    }
    FHostPipePoll SavedPoll = nullptr;
};

// The front end: the title page once the save-data check has closed, then
// start, "Load profile" and the save dialog's list over the game with the
// profile the stick ships (its name, detail and date), that profile loaded,
// the main menu with the focus moved to its settings row (the highlight's
// fade long over), and its settings page. The multiplayer program, as
// scripts/run plays it.
TEST_F(SampleDiscFrames, TheFrontEndsTitleLoadListMainMenuAndSettingsPages)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    RunInChild(
        [&]
        {
            // The list's date: the save's folder written at a known time,
            // shown in UTC.
            setenv("TZ", "UTC", 1);
            tzset();
            const std::string Save = Files->Path() + "/ms0/" + kSampleDiscProductId + "/0int";
            const struct timespec Times[2] = {{1700000000, 0}, {1700000000, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, Save.c_str(), Times, 0), 0);
            const char* Pad =
                "3000 0x8\n3100 0\n3300 0x40\n3400 0\n3600 0x4000\n3700 0\n4400 0x4000\n4500 0\n"
                "5100 0x40\n5200 0\n5400 0x40\n5500 0\n6500 0x4000\n6600 0\n";
            std::vector<host::PadState> Script;
            ASSERT_TRUE(host::ParsePadScript(Pad, std::strlen(Pad), Script));
            host::SetPadScript(Script);
            std::vector<FCapture> Captures = {
                {2500, "front_end_title", PressStartPageHandler::kPageId, {}},
                {4300, "front_end_load_list", SaveDataPageHandler::kPageId, {}},
                {6300, "front_end_main_menu", MenuPageHandler::kMainMenuPageId, {}},
                {7500, "front_end_settings", SettingsPageHandler::kPageId, {}}};
            GCaptures = &Captures;
            const std::string Map = std::string(kSampleDiscFrontEndMap) + ".vnt";
            ASSERT_EQ(RunEntry(&LauncherMain, {Map.c_str(), "-framelimit", "170"}), 0);
            for (const FCapture& Capture : Captures)
                ExpectFrameMatches(Capture.Frame, Capture.Name);
        });
}

// Stale pixels: at the end of one frame a marker colour is painted over the
// whole of both colour buffers; some frames later the screen must hold none
// of it. A page that leaves a column or row unpainted leaves the marker there,
// as it would leave whatever a page before it drew (the credits' text running
// off the right edge). The pages are the main menu, the credits, the main menu
// again once the credits have closed, and the campaign menu.
// The front end's way to the main menu: start on the title page, "Load
// profile", and cross in the save dialog's list on the stick's profile.
const std::string kLoadTheProfile =
    "3000 0x8\n3100 0\n3300 0x40\n3400 0\n3600 0x4000\n3700 0\n4400 0x4000\n4500 0\n";

struct FStaleCheck
{
    u64 PaintAt; // milliseconds
    u64 CheckAt;
    std::string Name;
    u32 ExpectedTopPage;
    bool Painted = false;
    bool Checked = false;
    std::string Stale{}; // what kept the marker; empty when nothing did
};
constexpr u32 kStaleMarker = 0xFFFF00FFu; // magenta, as the 8888 buffers hold it

void PaintMarker()
{
    for (u32 Offset : {PSPDisplayListManager::kDisplayBufferOffset, PSPDisplayListManager::kDrawBufferOffset})
    {
        u32* Rows = reinterpret_cast<u32*>(host::kVideoMemoryBase + Offset);
        for (s32 Y = 0; Y < 272; ++Y)
            std::fill_n(Rows + Y * PSPDisplayListManager::kBufferWidth, 480, kStaleMarker);
    }
}

// Empty when the frame holds no marker pixel, else their count and the
// columns and rows in which at least half the pixels kept it.
std::string StalePixels(const host::RgbaImage& Frame)
{
    std::vector<s32> InColumn(size_t(Frame.Width), 0), InRow(size_t(Frame.Height), 0);
    s32 Count = 0;
    for (s32 Y = 0; Y < Frame.Height; ++Y)
        for (s32 X = 0; X < Frame.Width; ++X)
        {
            const u8* P = &Frame.Pixels[(size_t(Y) * size_t(Frame.Width) + size_t(X)) * 4];
            if (P[0] != 255 || P[1] != 0 || P[2] != 255) continue;
            ++Count, ++InColumn[size_t(X)], ++InRow[size_t(Y)];
        }
    if (!Count) return "";
    std::string Columns, Rows;
    for (s32 X = 0; X < Frame.Width; ++X)
        if (InColumn[size_t(X)] * 2 >= Frame.Height) Columns += " " + std::to_string(X);
    for (s32 Y = 0; Y < Frame.Height; ++Y)
        if (InRow[size_t(Y)] * 2 >= Frame.Width) Rows += " " + std::to_string(Y);
    return std::to_string(Count) +
           " pixels kept the marker; columns mostly kept:" + (Columns.empty() ? " none" : Columns) +
           "; rows mostly kept:" + (Rows.empty() ? " none" : Rows);
}

void StaleCheckFrame()
{
    host::SystemAllocationScope HostScope;
    const u64 Now = host::Clock().NowMicroseconds() / 1000;
    for (FStaleCheck& Check : *GStaleChecks)
    {
        if (!Check.Painted && Now >= Check.PaintAt)
        {
            PaintMarker();
            Check.Painted = true;
        }
        else if (Check.Painted && !Check.Checked && Now >= Check.CheckAt)
        {
            const pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
            EXPECT_EQ(Top ? Top->Id : 0u, Check.ExpectedTopPage) << Check.Name;
            Check.Stale = StalePixels(host::DisplayedFrame());
            Check.Checked = true;
        }
    }
}

TEST_F(SampleDiscFrames, EveryPageRepaintsEveryColumnAndRowOfTheScreen)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    RunInChild(
        [&]
        {
            // The main menu, four rows down to the credits and cross; back
            // after a while; four rows up to the campaign and cross.
            const std::string PadText = kLoadTheProfile + "5800 0x40\n5900 0\n"
                                                          "6000 0x40\n6100 0\n"
                                                          "6200 0x40\n6300 0\n"
                                                          "6400 0x40\n6500 0\n"
                                                          "6700 0x4000\n6800 0\n"
                                                          "8200 0x2000\n8300 0\n"
                                                          "9600 0x10\n9700 0\n"
                                                          "9800 0x10\n9900 0\n"
                                                          "10000 0x10\n10100 0\n"
                                                          "10200 0x10\n10300 0\n"
                                                          "10500 0x4000\n10600 0\n";
            const char* Pad = PadText.c_str();
            std::vector<host::PadState> Script;
            ASSERT_TRUE(host::ParsePadScript(Pad, std::strlen(Pad), Script));
            host::SetPadScript(Script);
            std::vector<FStaleCheck> Checks = {
                {5300, 5700, "main menu", MenuPageHandler::kMainMenuPageId},
                {7500, 7900, "credits", CreditsPageHandler::kPageId},
                {9000, 9400, "main menu after the credits", MenuPageHandler::kMainMenuPageId},
                {11200, 11600, "campaign menu", MenuPageHandler::kCampaignPageId}};
            GStaleChecks = &Checks;
            GPollHostPipe = &StaleCheckFrame;
            const std::string Map = std::string(kSampleDiscFrontEndMap) + ".vnt";
            ASSERT_EQ(RunEntry(&LauncherMain, {Map.c_str(), "-framelimit", "320"}), 0);
            for (const FStaleCheck& Check : Checks)
            {
                EXPECT_TRUE(Check.Checked) << Check.Name << " was not reached";
                EXPECT_EQ(Check.Stale, "") << Check.Name;
            }
        });
}

// The settings' sub-pages: the controls layout's keys, and the sound page
// after the voices' volume went one step down, its two change hints shown
// side by side in place of the back hint.
TEST_F(SampleDiscFrames, TheControlsLayoutAndAChangedSoundPage)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    RunInChild(
        [&]
        {
            RunFrontEnd((kLoadTheProfile + "5200 0x40\n5300 0\n"
                                           "5500 0x40\n5600 0\n"
                                           "6600 0x4000\n6700 0\n"
                                           "7200 0x4000\n7300 0\n"
                                           "8400 0x2000\n8500 0\n"
                                           "8800 0x40\n8900 0\n"
                                           "9200 0x4000\n9300 0\n"
                                           "9800 0x80\n9900 0\n")
                            .c_str(),
                        {{8200, "settings_controls_layout", PageHandler09::kPageId, {}},
                         {10600, "settings_sound_changed", PageHandler10::kPageId, {}}},
                        "250");
        });
}

// The profile's boxes on the memory stick the player has, each saying what
// happened: a profile whose first 64 bytes were wiped ("Load profile": the
// damaged-data box, then the offer to load again, which says nothing was
// deleted, and the file is left as it was), and a stick without a profile
// (the list says there is no saved data; cross goes back to the profile page
// without a box).
TEST_F(SampleDiscFrames, TheProfileBoxesSayWhatHappened)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    // Every box here has a title and at most four lines of text.
    const u32 Box = PageTableId(2);
    const std::string Profile = std::string("ms0/") + kSampleDiscProductId + "/0int/DATA.BIN";
    const std::string Shipped = Files->Get(Profile);
    ASSERT_EQ(Shipped.size(), size_t(kUserConfigSize));
    std::string Wiped = Shipped;
    std::fill_n(Wiped.begin(), 64, '\0');
    enum class EStick
    {
        Wiped,
        Empty
    };
    const struct
    {
        EStick Stick;
        std::string Pad;
        std::vector<FCapture> Captures;
        const char* Frames;
    } Cases[] = {
        {EStick::Wiped,
         kLoadTheProfile + "5400 0x4000\n5500 0\n",
         {{5200, "profile_damaged_box", Box, {}}, {6400, "profile_nothing_deleted_box", Box, {}}},
         "150"},
        {EStick::Empty,
         kLoadTheProfile,
         {{4300, "profile_nothing_to_load", SaveDataPageHandler::kPageId, {}},
          {5500, "profile page again", MenuPageHandler::kProfilePageId, {}, false, false}},
         "130"},
    };
    for (const auto& Case : Cases)
    {
        std::filesystem::remove_all(Files->Path() + "/ms0");
        std::filesystem::create_directory(Files->Path() + "/ms0");
        if (Case.Stick == EStick::Wiped) Files->Put(Profile, Wiped);
        RunInChild([&] { RunFrontEnd(Case.Pad.c_str(), Case.Captures, Case.Frames); });
        // Nothing on the stick changed: the damaged profile is still there.
        if (Case.Stick == EStick::Empty)
            EXPECT_FALSE(std::filesystem::exists(Files->Path() + "/" + Profile));
        else
            EXPECT_EQ(Files->Get(Profile), Wiped);
    }
}

// A stick too full for a profile: the box the start-up check opens over no
// page that draws an image is whole (its panel, the button frames and the
// focus on "No"), and left moves the focus to "Yes".
TEST_F(SampleDiscFrames, TheStartUpBoxOfAFullStickIsDrawnWhole)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    RunInChild(
        [&]
        {
            host::SetMemoryStick(true, 32768, 1);
            RunFrontEnd("2000 0x80\n2100 0\n",
                        {{1500, "start_up_stick_full_box", PageTableId(2), {}},
                         {2500, "start_up_stick_full_box_yes", PageTableId(2), {}}},
                        "60");
        });
}

// The credits a few seconds in: each line centred on the screen; and as
// the first lines reach the title: they pass under the band that holds it,
// and no line's white shows over the title ("Credits", in its own colour).
TEST_F(SampleDiscFrames, TheCreditsLinesAreCentredAndScrollUnderTheTitle)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    RunInChild(
        [&]
        {
            std::vector<FCapture> Taken;
            RunFrontEnd((kLoadTheProfile + "5200 0x40\n5300 0\n"
                                           "5500 0x40\n5600 0\n"
                                           "5800 0x40\n5900 0\n"
                                           "6100 0x40\n6200 0\n"
                                           "6600 0x4000\n6700 0\n")
                            .c_str(),
                        {{10000, "front_end_credits", CreditsPageHandler::kPageId, {}},
                         {12000, "front_end_credits_under_the_title", CreditsPageHandler::kPageId, {}}},
                        "290", &Taken);
            ASSERT_EQ(Taken.size(), 2u);
            // The title's band: the top 44 rows of the screen (the page's
            // top 78 of 480). The lines are white, the title has little blue.
            const host::RgbaImage& Frame = Taken[1].Frame;
            size_t White = 0;
            for (s32 Y = 0; Y < 44 && Y < Frame.Height; ++Y)
                for (s32 X = 0; X < Frame.Width; ++X)
                    if (Frame.Pixels[size_t(Y * Frame.Width + X) * 4 + 2] > 0xC0) ++White;
            EXPECT_EQ(White, 0u) << "pixels of the credits' lines over the title";
        });
}

// The name entry from an empty stick ("New profile"), "HAL" typed on the
// desk's keyboard: every key shows its whole frame (the first row's top edge
// too), and the blinking cursor marks where typing goes: as it comes and goes
// only its own pixels change, right of the name and under its letters' last
// row (it reads as a cursor, not as the foot of the "L"), and the name stays
// where it is.
TEST_F(SampleDiscFrames, TheNameEntryShowsWholeKeysAndACursorWhereTypingGoes)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    std::filesystem::remove_all(Files->Path() + "/ms0");
    std::filesystem::create_directory(Files->Path() + "/ms0"); // an empty stick
    RunInChild(
        [&]
        {
            std::vector<FCapture> Taken;
            RunFrontEnd("3000 0x8\n3100 0\n3600 0x4000\n3700 0\n4200 type HAL\n",
                        {{4400, "name_entry_typed", PageHandler21::kPageId, {}},
                         {4900, "name entry, cursor hidden", PageHandler21::kPageId, {}, false, false}},
                        "130", &Taken);
            ASSERT_EQ(Taken.size(), 2u);
            const host::RgbaImage& Shown = Taken[0].Frame;
            const host::RgbaImage& Hidden = Taken[1].Frame;
            ASSERT_EQ(Shown.Width, 480);
            ASSERT_EQ(Shown.Height, 272);
            const auto Pixel = [](const host::RgbaImage& Frame, s32 X, s32 Y)
            { return &Frame.Pixels[size_t(Y * Frame.Width + X) * 4]; };
            // The keys: three rows of twelve, 44 x 36 at a pitch of 48 x 44
            // from (34, 166) on the pages' 640 x 480 (the screen is 480 x 272).
            // Each key's top edge: a screen row just at its top whose every
            // pixel across the key is the frame's colour (0x5A6A8A).
            const auto FrameColour = [](const u8* P) {
                return std::abs(P[0] - 0x5A) < 12 && std::abs(P[1] - 0x6A) < 12 && std::abs(P[2] - 0x8A) < 12;
            };
            for (s32 Row = 0; Row < 3; ++Row)
                for (s32 Column = 0; Column < 12; ++Column)
                {
                    const s32 Left = (34 + 48 * Column) * 3 / 4 + 2,
                              Right = (34 + 48 * Column + 44) * 3 / 4 - 2;
                    const s32 Top = (166 + 44 * Row) * 272 / 480;
                    bool Edge = false;
                    for (s32 Y = Top - 1; Y <= Top + 2 && !Edge; ++Y)
                    {
                        bool Whole = true;
                        for (s32 X = Left; X <= Right && Whole; ++X)
                            Whole = FrameColour(Pixel(Shown, X, Y));
                        Edge = Whole;
                    }
                    EXPECT_TRUE(Edge)
                        << "the key of row " << Row << ", column " << Column << " shows no top edge";
                }
            // The name's field: (180, 118) to (460, 154) on the pages.
            s32 NameRight = -1, NameBottom = -1, CursorLeft = 480, CursorTop = 272, Changed = 0;
            for (s32 Y = 118 * 272 / 480 + 1; Y < 154 * 272 / 480; ++Y)
                for (s32 X = 180 * 3 / 4 + 1; X < 460 * 3 / 4; ++X)
                {
                    const u8* A = Pixel(Shown, X, Y);
                    const u8* B = Pixel(Hidden, X, Y);
                    const bool Differs = std::memcmp(A, B, 3) != 0;
                    if (Differs)
                    {
                        ++Changed;
                        CursorLeft = std::min(CursorLeft, X);
                        CursorTop = std::min(CursorTop, Y);
                    }
                    else if (A[0] > 0xC0 && A[1] > 0xC0 && A[2] > 0xC0)
                        NameRight = std::max(NameRight, X), NameBottom = std::max(NameBottom, Y);
                }
            ASSERT_GT(NameRight, 0) << "no name shown";
            ASSERT_GT(Changed, 0) << "no cursor blinks";
            EXPECT_GT(CursorLeft, NameRight) << "the blink changes the name's own pixels";
            EXPECT_GT(CursorTop, NameBottom) << "the cursor sits on the letters' last row";
        });
}

// The pages a player reaches from the main menu with the stick's profile
// (given a finished first map, so the campaign menu lists its chapters):
// the chapters page, cross on the campaign menu's last row; the lobby of a
// lone host, "Multiplayer", "Host a game" and, the notice gone, its confirm.
// Each reads where its page
// places it: the chapter's map name, the lobby's hints side by side and its
// settings.
TEST_F(SampleDiscFrames, TheChaptersPageAndALoneHostsLobby)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    struct FCase
    {
        const char* Presses; // after the profile's load
        u64 At;
        const char* Name;
        u32 TopPage;
        const char* Frames;
    };
    const FCase Cases[] = {
        {"5600 0x4000\n5700 0\n6400 0x40\n6500 0\n7000 0x4000\n7100 0\n", 8500, "front_end_chapters",
         MenuPageHandler::kChapterPageId, "220"},
        {"5200 0x40\n5300 0\n5800 0x4000\n5900 0\n6600 0x4000\n6700 0\n9000 0x4000\n9100 0\n", 14400,
         "front_end_lobby", NetworkLobbyPageHandler::kPageId, "340"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        RunInChild(
            [&]
            {
                const std::string Stick = Files->Path() + "/ms0/" + kSampleDiscProductId + "/0int/DATA.BIN";
                ASSERT_TRUE(EditProfileFile(Stick,
                                            [](FUserConfig& Profile)
                                            {
                                                Profile.MaxReplayMap = 1;
                                                Profile.ContinueMap = 0;
                                            }));
                RunFrontEnd((kLoadTheProfile + Case.Presses).c_str(),
                            {{Case.At, Case.Name, Case.TopPage, {}}}, Case.Frames);
            });
    }
}

// The save dialog's question with "No" lit (the focused colour under "No",
// none under "Yes"): the count of lit pixels under each answer.
std::pair<int32_t, int32_t> LitAnswers(const host::RgbaImage& Frame)
{
    int32_t No = 0, Yes = 0;
    for (int32_t Y = 146; Y < 170 && Frame.Width == 480; Y++)
        for (int32_t X = 150; X < 320; X++)
        {
            const u8* P = &Frame.Pixels[(size_t(Y) * 480 + size_t(X)) * 4];
            if (P[0] == 62 && P[1] == 96 && P[2] == 170) (X >= 280 ? No : Yes)++;
        }
    return {No, Yes};
}

// The stick swapped while the program runs: once the host clock reaches
// SwapAt, the loaded profile's DATA.BIN becomes another profile's; the first
// screen showing the save dialog's question is kept.
struct FStickSwap
{
    u64 SwapAt;
    std::string Path;
    std::string Other;
    host::RgbaImage Asking{};
    bool Swapped = false;
};
FStickSwap* GStickSwap = nullptr;

void SwapTheStick()
{
    host::SystemAllocationScope HostScope;
    if (!GStickSwap->Swapped && host::Clock().NowMicroseconds() / 1000 >= GStickSwap->SwapAt)
    {
        std::ofstream(GStickSwap->Path, std::ios::binary | std::ios::trunc) << GStickSwap->Other;
        GStickSwap->Swapped = true;
    }
    if (!GStickSwap->Swapped || !GStickSwap->Asking.Pixels.empty()) return;
    host::RgbaImage Frame = host::DisplayedFrame();
    if (LitAnswers(Frame).first > 0) GStickSwap->Asking = std::move(Frame);
}

// The profile loaded, the stick swapped for one whose same slot holds another
// profile, a setting changed and "Save the changed settings?" answered "Yes":
// the save dialog asks before it replaces the other profile, "No" lit. No
// leaves that profile byte for byte; yes writes the loaded one over it.
TEST_F(SampleDiscFrames, ASwappedSticksOtherProfileIsReplacedOnlyWhenThePlayerSaysSo)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    // Settings, "Sound and brightness", the voices one step down, back out,
    // "Save the changed settings?" yes; then the answer to the save dialog.
    const std::string Settings = kLoadTheProfile +
                                 "5200 0x40\n5300 0\n5500 0x40\n5600 0\n6600 0x4000\n6700 0\n7200 0x40\n7300 "
                                 "0\n7600 0x4000\n7700 0\n8200 0x80\n8300 0\n8800 0x4000\n8900 0\n9400 "
                                 "0x2000\n9500 0\n10000 0x4000\n10100 0\n";
    const struct
    {
        const char* What;
        const char* Answer;
        bool Written;
    } Cases[] = {
        {"no", "11000 0x4000\n11100 0\n", false},
        {"yes", "11000 0x20\n11100 0\n11400 0x4000\n11500 0\n", true},
    };
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(Case.What);
        RunInChild(
            [&]
            {
                const std::string Stick = Files->Path() + "/ms0/" + kSampleDiscProductId + "/0int/DATA.BIN";
                const std::string OtherFile = Files->Path() + "/other.bin";
                // Each case starts from the stick the disc ships.
                std::filesystem::copy_file(SampleDiscProfileFolder(SAMPLE_DISC_DIR) + "/DATA.BIN", Stick,
                                           std::filesystem::copy_options::overwrite_existing);
                std::filesystem::copy_file(Stick, OtherFile,
                                           std::filesystem::copy_options::overwrite_existing);
                ASSERT_TRUE(EditProfileFile(OtherFile,
                                            [](FUserConfig& Profile)
                                            {
                                                std::snprintf(Profile.ProfileName,
                                                              sizeof(Profile.ProfileName), "%s", "Other");
                                                Profile.iMusicVol = 30;
                                            }));
                std::ifstream In(OtherFile, std::ios::binary);
                FStickSwap Swap{5000, Stick, std::string(std::istreambuf_iterator<char>(In), {})};
                GStickSwap = &Swap;
                GPollHostPipe = &SwapTheStick;
                const std::string Pad = Settings + Case.Answer;
                std::vector<host::PadState> Script;
                ASSERT_TRUE(host::ParsePadScript(Pad.c_str(), Pad.size(), Script));
                host::SetPadScript(Script);
                const std::string Map = std::string(kSampleDiscFrontEndMap) + ".vnt";
                ASSERT_EQ(RunEntry(&LauncherMain, {Map.c_str(), "-framelimit", "330"}), 0);
                GStickSwap = nullptr;
                ASSERT_TRUE(Swap.Swapped);
                EXPECT_EQ(host::SavedataReplaceQuestions(), 1);
                // The question over the game, "No" lit and "Yes" not.
                const auto [NoLit, YesLit] = LitAnswers(Swap.Asking);
                EXPECT_GT(NoLit, 500) << "no question shown";
                EXPECT_EQ(YesLit, 0);
                std::ifstream Now(Stick, std::ios::binary);
                const std::string Stored(std::istreambuf_iterator<char>(Now), {});
                if (!Case.Written)
                {
                    EXPECT_EQ(Stored, Swap.Other) << "the other profile, byte for byte";
                    return;
                }
                FUserConfig Saved{};
                ASSERT_TRUE(ReadUserConfig(reinterpret_cast<const u8*>(Stored.data()), Stored.size(), Saved));
                EXPECT_STRNE(Saved.ProfileName, "Other");
                EXPECT_EQ(Saved.iVoiceVol, 90) << "the changed setting";
            });
    }
}

std::vector<u8> ReadMovieFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The disc's movie as its player shows it: a frame in the middle of the
// subtitle's time, picture and subtitle together.
class SampleDiscMovieFrame : public MoviePlayerTest
{
protected:
    bool PlayerOnDisc() const override { return true; }
    void SetUp() override
    {
        MoviePlayerTest::SetUp();
        for (const char* Name : {"INTRO.PMF", "INTRO.STE"})
        {
            const std::vector<u8> Bytes = ReadMovieFile(SampleDiscMovieFolder(SAMPLE_DISC_DIR) + "/" + Name);
            ASSERT_FALSE(Bytes.empty()) << Name;
            Files->Put(std::string("disc0/PSP_GAME/USRDIR/MOVIES/") + Name, Bytes.data(), Bytes.size());
        }
        ActivateUMD();
    }
};

TEST_F(SampleDiscMovieFrame, AMovieFrameWithItsSubtitle)
{
    ASSERT_TRUE(Player->PrepareMovie(kSampleDiscMovie, 0, kMovieDeviceDefault, false, 0, false));
    // Each decode finds the previous picture drawn and handed to the
    // display for its next vertical blank (the buffer is taken from there,
    // not from the screen, which the player's threads reach at their own
    // pace), and its list: the subtitle's palette is loaded while the
    // subtitle shows.
    std::vector<host::RgbaImage> WithSubtitle;
    host::Mpeg::SetAfterVideoDecode(
        [&](s32 Pictures)
        {
            if (Pictures < 2) return;
            if (host::ge::DecodeList(host::GeAddress(Player->m_displayList)).Count(host::ge::CLOAD) == 0)
                return;
            void* Top = nullptr;
            int32_t Width = 0, Format = 0;
            if (sceDisplayGetFrameBuf(&Top, &Width, &Format, PSP_DISPLAY_SETBUF_NEXTFRAME) < 0 || !Top)
                return;
            host::RgbaImage Frame = host::FrameToRgba(Top, Width, Format, 480, 272);
            // The screen has no alpha.
            for (size_t Alpha = 3; Alpha < Frame.Pixels.size(); Alpha += 4)
                Frame.Pixels[Alpha] = 255;
            WithSubtitle.push_back(std::move(Frame));
        });
    EXPECT_TRUE(Player->PlayMovie());
    host::Mpeg::SetAfterVideoDecode(nullptr);
    ASSERT_FALSE(WithSubtitle.empty()) << "the subtitle is drawn";
    ExpectFrameMatches(WithSubtitle[WithSubtitle.size() / 2], "movie_subtitle");
}
} // namespace
