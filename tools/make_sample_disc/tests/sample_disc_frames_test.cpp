// Whole frames of the sample disc as the screen shows them, compared with
// reference pictures in tests/frames/ that a person has looked at: the front
// end's title page, the save dialog's load list, its main menu and settings
// page (the multiplayer program's entry run in-process on the manual clock
// with a pad script), and a frame of the disc's movie with its subtitle. A
// frame may differ from its reference by a few counts a channel (rounding); a
// larger difference fails and names how many pixels changed and the box
// around them.
//
// HALVORN_UPDATE_FRAMES=1 writes the frames as the new references instead
// (look at each before committing it).
#include "tools/make_sample_disc/tests/support/sample_disc_launcher.h"

#include "engine/actor/tests/support/build_matrix.h"
#include "platform/host/frame_image.h"
#include "platform/host/ge_commands.h"
#include "platform/host/psp_ge.h"
#include "platform/host/psp_ctrl.h"
#include "platform/host/psp_display.h"
#include "platform/host/psp_mpeg.h"
#include "platform/psp/movie_player.h"
#include "platform/psp/tests/support/movie_test.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "tools/make_sample_disc/tests/support/frame_reference.h"
#include "tools/make_sample_disc/tests/support/sample_disc_runs.h"
#include "ui/menus/pages/front_end_pages.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/ui_symbols.h"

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
};
std::vector<FCapture>* GCaptures = nullptr;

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
        RelaunchTest::TearDown();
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
