// The single-player program's soft restart met as a player meets it, in a
// whole program whose main returns: from an empty memory stick a new
// profile (the save dialog's icon and pictures made), Campaign, New game;
// in the first map the pause menu's "Quit to main menu" and "Yes", a soft
// restart back to the front end, whose main menu plays on to the frame
// limit. The program then ends as a run with a frame limit ends, through its
// exit handlers: status 0, no sanitizer's report, no halt of the restart's
// check that no static keeps the discarded heap.
// And the single-player program's handover of a two-player game: its
// Host or Join relaunches into the multiplayer program, whose front end
// opens on the page the player chose.
#include "tests/support/program_run.h"
#include "tests/support/sanitizer_report.h"
#include "tools/make_sample_disc/network_front_end.h"
#include "tools/make_sample_disc/sample_disc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The campaign pad of the disc up to the first map (new profile, its name
// typed and saved, Campaign, New game, the middle difficulty), then in the
// map: start, four rows down to "Quit to main menu", cross, left to "Yes"
// and cross.
constexpr const char* kNewGameThenQuitPad =
    "3000 0x8\n3100 0\n3600 0x4000\n3700 0\n4200 type HALVORN\n8400 0x4000\n8500 0\n9800 0x4000\n9900 0\n"
    "10600 0x4000\n10700 0\n11200 0x4000\n11300 0\n11800 0x4000\n11900 0\n"
    "16000 0x8\n16100 0\n16500 0x40\n16600 0\n16800 0x40\n16900 0\n17100 0x40\n17200 0\n"
    "17400 0x40\n17500 0\n17800 0x4000\n17900 0\n18400 0x80\n18500 0\n18800 0x4000\n18900 0\n";

constexpr unsigned kMainMenuPage = 0x9da62dfb;
constexpr unsigned kMultiplayerMenuPage = 0x4444a172;

// The maps the traced program showed, each once in the order shown, and the
// last page: "frame <n> map <map> page 0x<id> at <ms> ms" lines.
struct FShown
{
    std::vector<std::string> Maps;
    unsigned LastPage = 0;
};
FShown ShownMaps(const std::string& Output)
{
    FShown Shown;
    std::istringstream Lines(Output);
    for (std::string Line; std::getline(Lines, Line);)
    {
        char Map[64] = {};
        unsigned long Frame = 0;
        unsigned Page = 0;
        if (std::sscanf(Line.c_str(), "frame %lu map %63s page 0x%x", &Frame, Map, &Page) != 3) continue;
        if (Shown.Maps.empty() || Shown.Maps.back() != Map) Shown.Maps.push_back(Map);
        Shown.LastPage = Page;
    }
    return Shown;
}

TEST(SampleDiscRestart, AfterQuitToMainMenuTheProgramEndsAtItsFrameLimitWithStatusZero)
{
    const fs::path Folder = fs::temp_directory_path() / ("halvorn-restart-" + std::to_string(getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    CopySampleDisc(SAMPLE_DISC_DIR, (Folder / "disc").string());
    // An empty memory stick: the profile is made new.
    fs::remove_all(Folder / "disc" / "ms0");
    fs::create_directories(Folder / "disc" / "ms0");

    const int Status =
        RunProgram({true, nullptr, "8000", kNewGameThenQuitPad, nullptr, true}, Folder, Folder / "sound.wav");
    const std::string Output = ReadFileBytes(Folder / "log.txt");
    EXPECT_EQ(SanitizerReportIn(Output), "") << OutputTail(Output);
    EXPECT_EQ(Status, 0) << OutputTail(Output);
    const FShown Shown = ShownMaps(Output);
    EXPECT_EQ(Shown.Maps, (std::vector<std::string>{kSampleDiscFrontEndMap, kSampleDiscCampaignMaps[0],
                                                    kSampleDiscFrontEndMap}))
        << OutputTail(Output);
    EXPECT_EQ(Shown.LastPage, kMainMenuPage) << OutputTail(Output);
    if (!HasFailure()) fs::remove_all(Folder);
}

// The disc's campaign pad script, as a player's run plays it: the
// single-player program started by the loader on the front end (the disc's
// video memory), on the manual clock, where every frame is the program's
// shortest (5 ms, not the 50 ms of the in-process campaign runs). From an
// empty memory stick the script makes a profile, starts the campaign, walks
// the first map, wins the fight and walks into the exit, whose page saves
// the progress and travels to the second map: the profile on the stick
// records the second map as the one to continue with.
TEST(SampleDiscRestart, TheDiscsCampaignPadWinsTheFirstMapOnTheProgramsOwnFrames)
{
    const fs::path Folder = fs::temp_directory_path() / ("halvorn-campaign-pad-" + std::to_string(getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    CopySampleDisc(SAMPLE_DISC_DIR, (Folder / "disc").string());
    fs::remove_all(Folder / "disc" / "ms0");
    fs::create_directories(Folder / "disc" / "ms0");
    const std::string Pad = ReadFileBytes(fs::path(SAMPLE_DISC_DIR) / kSampleDiscCampaignPadScriptFile);
    ASSERT_FALSE(Pad.empty());

    const int Status =
        RunProgram({true, nullptr, "9000", Pad.c_str(), nullptr, true}, Folder, Folder / "sound.wav");
    const std::string Output = ReadFileBytes(Folder / "log.txt");
    EXPECT_EQ(SanitizerReportIn(Output), "") << OutputTail(Output);
    EXPECT_EQ(Status, 0) << OutputTail(Output);
    const FShown Shown = ShownMaps(Output);
    EXPECT_EQ(Shown.Maps, (std::vector<std::string>{kSampleDiscFrontEndMap, kSampleDiscCampaignMaps[0],
                                                    kSampleDiscCampaignMaps[1]}))
        << OutputTail(Output);
    const std::string Saved =
        ReadFileBytes(Folder / "disc" / "ms0" / kSampleDiscProductId / "0int" / "DATA.BIN");
    // The record as the stick holds it (its fields where the profile keeps
    // them).
    ASSERT_EQ(Saved.size(), size_t(kUserConfigSize)) << "no profile on the stick";
    FUserConfig Profile{};
    std::memcpy(&Profile, Saved.data(), sizeof(Profile));
    EXPECT_STREQ(Profile.ProfileName, kSampleDiscCampaignProfileName);
    EXPECT_EQ(Profile.ContinueMap, 2) << "the first map was not won";
    EXPECT_EQ(Profile.MaxReplayMap, 1);
    if (!HasFailure()) fs::remove_all(Folder);
}

// The single-player program (the one a finished match or a quit campaign
// leaves the player in) on the front end: the stick's profile loaded,
// Multiplayer, then Host or Join, as the disc's two-player pad scripts
// choose them. The choice relaunches into the multiplayer program, whose
// first page is the chosen one (under the start-up notice it opens at
// once), the first time: never its main menu or its multiplayer menu.
TEST(SampleDiscRestart, HostOrJoinInTheSinglePlayerProgramOpensThatPageInTheMultiplayerProgram)
{
    const struct
    {
        const char* Name;
        const char* Script; // the disc's script, played up to the choice
        const char* Chosen; // the script's last line that the run plays
        unsigned Page;
    } Cases[] = {{"host", kSampleDiscHostPadScriptFile, "7350 0\n", 0xd1c6fdbb},
                 {"join", kSampleDiscJoinPadScriptFile, "9450 0\n", 0x34a2f658}};
    for (const auto& C : Cases)
    {
        SCOPED_TRACE(C.Name);
        const fs::path Folder = fs::temp_directory_path() /
                                ("halvorn-handover-" + std::string(C.Name) + "-" + std::to_string(getpid()));
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        std::string Pad = ReadFileBytes(fs::path(SAMPLE_DISC_DIR) / C.Script);
        Pad = Pad.substr(0, Pad.find(C.Chosen) + std::strlen(C.Chosen));
        const int Status = RunProgram({true, nullptr, "4000", Pad.c_str(), nullptr, true, "60"}, Folder,
                                      Folder / "sound.wav");
        const std::string Output = ReadFileBytes(Folder / "log.txt");
        EXPECT_EQ(SanitizerReportIn(Output), "") << OutputTail(Output);
        EXPECT_EQ(Status, 0) << OutputTail(Output);
        const size_t Relaunch = Output.find("Launching disc0:/PSP_GAME/USRDIR/SYSTEM/HALVORN_PSP_M.PRX");
        ASSERT_NE(Relaunch, std::string::npos) << "no handover: " << OutputTail(Output);
        // Every page the multiplayer program showed.
        std::vector<unsigned> Pages;
        std::istringstream Lines(Output.substr(Relaunch));
        for (std::string Line; std::getline(Lines, Line);)
        {
            char Map[64] = {};
            unsigned long Frame = 0;
            unsigned Page = 0;
            if (std::sscanf(Line.c_str(), "frame %lu map %63s page 0x%x", &Frame, Map, &Page) == 3 &&
                (Pages.empty() || Pages.back() != Page))
                Pages.push_back(Page);
        }
        const auto Chosen = std::find(Pages.begin(), Pages.end(), C.Page);
        ASSERT_NE(Chosen, Pages.end()) << OutputTail(Output);
        EXPECT_EQ(std::count(Pages.begin(), Pages.end(), kMainMenuPage), 0) << OutputTail(Output);
        EXPECT_EQ(std::count(Pages.begin(), Chosen, kMultiplayerMenuPage), 0) << OutputTail(Output);
        if (!HasFailure()) fs::remove_all(Folder);
    }
}

} // namespace
