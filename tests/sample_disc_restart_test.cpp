// The single-player program's soft restart met as a player meets it, in a
// whole program whose main returns: from an empty memory stick a new
// profile (the save dialog's icon and pictures made), Campaign, New game;
// in the first map the pause menu's "Quit to main menu" and "Yes", a soft
// restart back to the front end, whose main menu plays on to the frame
// limit. The program then ends as a run with a frame limit ends, through its
// exit handlers: status 0, no sanitizer's report, no halt of the restart's
// check that no static keeps the discarded heap.
#include "tests/support/program_run.h"
#include "tests/support/sanitizer_report.h"
#include "tools/make_sample_disc/sample_disc.h"

#include <gtest/gtest.h>

#include <cstdio>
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

} // namespace
