// The disc's music and a fight as a player hears them: the program runs
// headless on its test clock over a copy of the disc and writes its sound to
// a WAV file. For the music the file is cut into notes, and the theme's
// notes must follow each other there as the disc's listing of notes makes
// them, loop after loop: every note's fundamental (by zero crossings and by
// its spectrum) within 1 % of the frequency it was made with, its length
// within 5 %, and no run of zero samples inside it; the level's theme in the
// single-player program, the menus' themes in the multiplayer program's
// front end. In the fight the soldier fires at the player standing in the
// open, its shots are heard for ten seconds, and no sample of the mix
// reaches full scale. First the listener itself: it hears each of the disc's
// themes, straight from the disc's sound content, as they were made, it
// hears a gap of zeros cut into a note and a theme played at half its rate,
// and it hears each shot of a fight mixed over the music.
#include "tests/support/program_run.h"
#include "tests/support/sample_disc_runs.h"
#include "tests/support/sanitizer_report.h"
#include "tests/support/frame_reference.h"
#include "tests/support/sound_analysis.h"
#include "platform/host/display/frame_image.h"
#include "platform/psp/base/user_config.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "tools/make_sample_disc/sound_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

constexpr double kPitchTolerance = 0.01;
constexpr double kLengthTolerance = 0.05;
// Where a sounding wave crosses zero it may leave a sample or two at 0.
constexpr size_t kZerosAtACrossing = 2;

FSampleSound DiscSound(const std::string& Path)
{
    for (const FSampleSound& Sound : SampleDiscSounds())
        if (Sound.Package + "." + Sound.Name == Path) return Sound;
    ADD_FAILURE() << Path << " is no sound of the disc";
    return {};
}

// The made notes of a sound, Loops times over.
std::vector<FMadeNote> MadeNotes(const std::string& Path, size_t Loops)
{
    std::vector<FMadeNote> Made;
    const std::vector<FSampleNote> Notes = SampleDiscSoundNotes(DiscSound(Path));
    for (size_t Loop = 0; Loop < Loops; ++Loop)
        for (const FSampleNote& Note : Notes)
            Made.push_back({Note.Hertz, Note.Seconds});
    return Made;
}

// Heard notes from First on are the made ones, note by note.
void ExpectNotesAsMade(const std::vector<FHeardNote>& Heard, long First, const std::vector<FMadeNote>& Made,
                       const std::string& What)
{
    ASSERT_GE(First, 0) << What << ": the made notes are not heard in order; heard:\n"
                        << DescribeNotes(Heard);
    ASSERT_LE(size_t(First) + Made.size(), Heard.size());
    for (size_t i = 0; i < Made.size(); ++i)
    {
        const FHeardNote& Note = Heard[size_t(First) + i];
        const double Hertz = Made[i].Hertz;
        SCOPED_TRACE(What + ", made note " + std::to_string(i) + " (" + std::to_string(Hertz) + " Hz):\n" +
                     DescribeNotes(Heard, size_t(First) + i, 1));
        EXPECT_NEAR(Note.Hertz, Hertz, kPitchTolerance * Hertz);
        EXPECT_NEAR(Note.SpectralHertz, Hertz, kPitchTolerance * Hertz);
        EXPECT_NEAR(Note.Seconds, Made[i].Seconds, kLengthTolerance * Made[i].Seconds);
        EXPECT_LE(Note.LongestZeroRun, kZerosAtACrossing);
    }
}

// A made sound's frames as a heard mono sound at the disc's rate, Loops
// times over.
FHeardSound MadeSound(const std::string& Path, size_t Loops)
{
    FHeardSound Sound;
    Sound.Rate = kSampleDiscSoundRate;
    Sound.Channels = 1;
    const std::vector<s16> Frames = SampleDiscSoundFrames(DiscSound(Path));
    for (size_t Loop = 0; Loop < Loops; ++Loop)
        Sound.Samples.insert(Sound.Samples.end(), Frames.begin(), Frames.end());
    return Sound;
}

// The shot's tone, as the listing makes it.
double ShotHertz()
{
    const std::vector<FMadeNote> Shot = MadeNotes(kSampleDiscShotSound, 1);
    return Shot.empty() ? 0.0 : Shot[0].Hertz;
}
// A shot is heard once its tone reaches this amplitude (the effects are made
// at 2000, and go out a little quieter).
constexpr double kShotLevel = 400.0;

const char* const kThemes[] = {"HV_Music_Common.Play_Mus_Menu_Main_Theme",
                               "HV_Music_Common.Play_Mus_Menu_Credits", kSampleDiscLevelTheme};

TEST(SampleDiscMusicListener, HearsEachMadeThemeAsMade)
{
    for (const char* Theme : kThemes)
    {
        const std::vector<FHeardNote> Heard = CutNotes(MadeSound(Theme, 3));
        const std::vector<FMadeNote> Made = MadeNotes(Theme, 3);
        EXPECT_EQ(Heard.size(), Made.size()) << Theme << ":\n" << DescribeNotes(Heard);
        ExpectNotesAsMade(Heard, FindNoteSequence(Heard, Made, kPitchTolerance), Made, Theme);
    }
}

TEST(SampleDiscMusicListener, HearsAGapOfZerosInsideANoteAndATooLowPitch)
{
    FHeardSound Sound = MadeSound(kThemes[0], 1);
    // 20 zeros in the middle of the second note.
    const size_t Gap = size_t(0.375 * kSampleDiscSoundRate);
    std::fill(Sound.Samples.begin() + long(Gap), Sound.Samples.begin() + long(Gap) + 20, 0);
    std::vector<FHeardNote> Heard = CutNotes(Sound);
    ASSERT_EQ(Heard.size(), 4u) << DescribeNotes(Heard);
    EXPECT_EQ(Heard[1].LongestZeroRun, 20u);
    EXPECT_LE(Heard[0].LongestZeroRun, kZerosAtACrossing);
    // The same notes played at half the rate they were made for.
    Sound.Rate = kSampleDiscSoundRate / 2;
    Heard = CutNotes(Sound);
    ASSERT_EQ(Heard.size(), 4u) << DescribeNotes(Heard);
    EXPECT_NEAR(Heard[0].Hertz, 220.0, 2.2);
    EXPECT_NEAR(Heard[0].SpectralHertz, 220.0, 2.2);
    EXPECT_NEAR(Heard[0].Seconds, 0.5, 0.025);
    EXPECT_EQ(FindNoteSequence(Heard, MadeNotes(kThemes[0], 1), kPitchTolerance), -1);
}

// A fight's shots (one a second, each followed by a hit) over the level's
// theme: each shot is heard where it starts, and none where the shots are
// made an octave too high.
TEST(SampleDiscMusicListener, HearsEachShotOfAFightOverTheMusic)
{
    const FHeardSound Music = MadeSound(kSampleDiscLevelTheme, 4);
    const std::vector<s16> Shot = SampleDiscSoundFrames(DiscSound(kSampleDiscShotSound));
    const std::vector<s16> Hit = SampleDiscSoundFrames(DiscSound(kSampleDiscHitSound));
    for (size_t Octave : {1, 2})
    {
        FHeardSound Fight = Music;
        std::vector<double> Made;
        for (double At = 0.3; At + 0.5 < double(Fight.Frames()) / Fight.Rate; At += 1.0)
        {
            Made.push_back(At);
            const size_t First = size_t(At * Fight.Rate);
            for (size_t i = 0; i * Octave < Shot.size(); ++i)
                Fight.Samples[First + i] = s16(Fight.Samples[First + i] + Shot[i * Octave]);
            for (size_t i = 0; i < Hit.size(); ++i)
                Fight.Samples[First + Shot.size() + i] = s16(Fight.Samples[First + Shot.size() + i] + Hit[i]);
        }
        const std::vector<double> Heard = ToneOnsets(Fight, ShotHertz(), kShotLevel);
        if (Octave == 2)
        {
            EXPECT_TRUE(Heard.empty()) << Heard.size() << " shots heard an octave off";
            continue;
        }
        ASSERT_EQ(Heard.size(), Made.size());
        for (size_t i = 0; i < Made.size(); ++i)
            EXPECT_NEAR(Heard[i], Made[i], 0.02) << "shot " << i;
    }
}

// A theme heard in a run.
struct FMusicRun
{
    const char* Name;
    const char* What;
    const char* Theme;
    FProgramRun Run;
    // The loops of the theme that must be heard whole.
    size_t Loops;
};

// The pad of the front end up to the main menu: the title's start, the
// profile page and the stick's profile loaded (ms, then the buttons).
#define FRONT_END_TO_MAIN_MENU                                                                               \
    "3000 0x8\n3100 0\n3300 0x40\n3400 0\n3600 0x4000\n3700 0\n4400 0x4000\n4500 0\n"

// The first campaign map in the single-player program, where the level's
// start plays its theme; the multiplayer program's front end, whose main
// menu plays the main theme and whose credits (four rows down, cross) play
// theirs. The test clock waits for the program's audio output, so each
// block is mixed before its time to play comes however busy the machine is.
const FMusicRun kMusicRuns[] = {
    {"CampaignMap",
     "the first campaign map",
     kSampleDiscLevelTheme,
     {true, "LvS02A1_Orbalis.vnt", "3000", ""},
     2},
    {"MainMenu",
     "the main menu",
     "HV_Music_Common.Play_Mus_Menu_Main_Theme",
     {false, "LvS00A1_Menu.vnt", "200", FRONT_END_TO_MAIN_MENU},
     3},
    {"Credits",
     "the credits",
     "HV_Music_Common.Play_Mus_Menu_Credits",
     {false, "LvS00A1_Menu.vnt", "300",
      FRONT_END_TO_MAIN_MENU "5200 0x40\n5300 0\n5500 0x40\n5600 0\n5800 0x40\n5900 0\n6100 0x40\n6200 0\n"
                             "6600 0x4000\n6700 0\n"},
     3},
};

// A folder of its own for each run, kept when the run's checks fail.
class SoundRunTest : public ::testing::Test
{
protected:
    void MakeFolder(const std::string& Name)
    {
        Folder = fs::temp_directory_path() / ("halvorn-sound-" + std::to_string(getpid()) + "-" + Name);
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override
    {
        if (!HasFailure() && !Folder.empty()) fs::remove_all(Folder);
    }
    // Runs the program and reads its WAV file into Sound.
    void RunAndListen(const FProgramRun& Run, FHeardSound& Sound)
    {
        const fs::path Wav = Folder / "sound.wav";
        const int Exit = RunProgram(Run, Folder, Wav);
        std::ifstream In(Folder / "log.txt");
        std::stringstream Log;
        Log << In.rdbuf();
        ASSERT_EQ(SanitizerReportIn(Log.str()), "") << "its output:\n" << OutputTail(Log.str());
        ASSERT_EQ(Exit, 0) << "its output:\n" << OutputTail(Log.str());
        Output = Log.str();
        std::string Why;
        ASSERT_TRUE(ReadWavFile(Wav.string(), Sound, Why)) << Why;
    }
    fs::path Folder;
    // The run's standard error.
    std::string Output;
};

class SampleDiscMusic : public SoundRunTest, public ::testing::WithParamInterface<FMusicRun>
{
};

TEST_P(SampleDiscMusic, EachNoteOfTheThemeSoundsAtItsMadePitchAndLengthWithoutGaps)
{
    const FMusicRun& Run = GetParam();
    MakeFolder(Run.Name);
    FHeardSound Sound;
    ASSERT_NO_FATAL_FAILURE(RunAndListen(Run.Run, Sound));
    const std::vector<FHeardNote> Heard = CutNotes(Sound);
    const std::vector<FMadeNote> Made = MadeNotes(Run.Theme, Run.Loops);
    ExpectNotesAsMade(Heard, FindNoteSequence(Heard, Made, kPitchTolerance, 0, kLengthTolerance), Made,
                      std::string(Run.Theme) + " in " + Run.What);
}

INSTANTIATE_TEST_SUITE_P(Themes, SampleDiscMusic, ::testing::ValuesIn(kMusicRuns),
                         [](const ::testing::TestParamInfo<FMusicRun>& Info)
                         { return std::string(Info.param.Name); });

using SampleDiscFightSound = SoundRunTest;

// The fight: the stick forward from the player's start, out through the
// doorway into the soldier's room, then let go.
constexpr const char* kFightPad = "1000 0 128 0\n3000 0\n";
constexpr const char* kFightFrames = "5000";
// The shots heard must span this long.
constexpr double kFightSeconds = 10.0;

// The single-player program on the first campaign map: the player walks out
// into the soldier's view and stands there while it fires at him.
TEST_F(SampleDiscFightSound, TenSecondsOfTheOpponentsFireNeverReachFullScale)
{
    MakeFolder("fight");
    FHeardSound Sound;
    ASSERT_NO_FATAL_FAILURE(RunAndListen({true, "LvS02A1_Orbalis.vnt", kFightFrames, kFightPad}, Sound));
    const std::vector<double> Shots = ToneOnsets(Sound, ShotHertz(), kShotLevel);
    ASSERT_GE(Shots.size(), 2u) << "the soldier's shots are not heard";
    EXPECT_GE(Shots.back() - Shots.front(), kFightSeconds)
        << Shots.size() << " shots heard, from " << Shots.front() << " s to " << Shots.back() << " s";
    const size_t FullScale = FullScaleSamples(Sound.Samples.data(), Sound.Samples.size());
    EXPECT_EQ(FullScale, 0u) << "of " << Sound.Samples.size() << " samples; the loudest at "
                             << PeakMagnitude(Sound.Samples.data(), Sound.Samples.size());
}
using SampleDiscProfileSound = SoundRunTest;

// The front end's pad: the stick's profile loaded, Settings, Sound; there the
// voices one step down, confirmed, and back, which asks to save the change:
// Yes (focused).
constexpr const char* kProfileSettingsPad = FRONT_END_TO_MAIN_MENU
    "5100 0x40\n5200 0\n5400 0x40\n5500 0\n5700 0x4000\n5800 0\n"
    "6300 0x40\n6400 0\n6900 0x4000\n7000 0\n"
    "7600 0x80\n7700 0\n8200 0x4000\n8300 0\n8800 0x2000\n8900 0\n9400 0x4000\n9500 0\n";
// The Sound page shown, before the change.
constexpr const char* kSoundPageFrame = "450";

// The median of the sound's RMS levels over half-second windows from From to
// To seconds (both channels).
double MedianLevel(const FHeardSound& Sound, double From, double To)
{
    const size_t Window = Sound.Rate / 2 * Sound.Channels;
    std::vector<double> Levels;
    for (size_t At = size_t(From * Sound.Rate) * Sound.Channels;
         At + Window <= std::min(Sound.Samples.size(), size_t(To * Sound.Rate) * Sound.Channels);
         At += Window)
    {
        double Sum = 0;
        for (size_t i = At; i < At + Window; ++i)
            Sum += double(Sound.Samples[i]) * Sound.Samples[i];
        Levels.push_back(std::sqrt(Sum / double(Window)));
    }
    if (Levels.empty()) return 0;
    std::nth_element(Levels.begin(), Levels.begin() + long(Levels.size() / 2), Levels.end());
    return Levels[Levels.size() / 2];
}

// A profile saved with music at 50 %, effects at 80 % and the brightness at
// 80 %, loaded on the multiplayer program's front end: the main theme, at
// full volume on the title page, plays 6 dB lower from the load on; the
// Sound page shows the profile's values; and the changed settings saved from
// there are the ones in force (the voices one step down, the rest the
// profile's) in the profile's own DATA.BIN.
TEST_F(SampleDiscProfileSound, ALoadedProfilesSettingsAreHeardShownAndSaved)
{
    MakeFolder("profile");
    const fs::path Disc = Folder / "disc";
    fs::copy(SAMPLE_DISC_DIR, Disc, fs::copy_options::recursive);
    const std::string Saved = SampleDiscProfileFolder(Disc.string()) + "/DATA.BIN";
    ASSERT_TRUE(EditProfileFile(Saved,
                                [](FUserConfig& Profile)
                                {
                                    Profile.iMusicVol = 50;
                                    Profile.iSfxVol = 80;
                                    Profile.iBrightness = 80;
                                }));

    FHeardSound Sound;
    ASSERT_NO_FATAL_FAILURE(
        RunAndListen({false, "LvS00A1_Menu.vnt", "500", kProfileSettingsPad, kSoundPageFrame}, Sound));
    // The title page before the load, and the menus after it (to the end).
    const double Full = MedianLevel(Sound, 1.0, 3.0);
    const double Loaded = MedianLevel(Sound, 5.0, double(Sound.Frames()) / Sound.Rate);
    ASSERT_GT(Full, 100.0) << "no theme heard on the title page";
    EXPECT_NEAR(20.0 * std::log10(Loaded / Full), -6.0, 1.0)
        << "the theme's level: " << Full << " before the load, " << Loaded << " after it";

    host::RgbaImage Frame;
    std::string Why;
    ASSERT_TRUE(host::ReadPng((Folder / "frames" / "frame-000450.png").string(), Frame, &Why)) << Why;
    ExpectFrameMatches(Frame, "sound_page_loaded_profile");

    u8 Bytes[kUserConfigSize] = {};
    std::ifstream In(Saved, std::ios::binary);
    In.read(reinterpret_cast<char*>(Bytes), sizeof(Bytes));
    FUserConfig Stored;
    ASSERT_TRUE(ReadUserConfig(Bytes, sizeof(Bytes), Stored));
    EXPECT_EQ(std::vector<s32>({Stored.iVoiceVol, Stored.iMusicVol, Stored.iSfxVol, Stored.iBrightness}),
              std::vector<s32>({90, 50, 80, 80}))
        << "voice, music, effects, brightness";
}

} // namespace

namespace
{
// A page or map the traced program showed: "frame <n> map <map> page 0x<id>
// at <ms> ms" on its standard error.
struct FShownPage
{
    std::string Map;
    unsigned Page = 0;
    double Seconds = 0;
};

std::vector<FShownPage> ShownPages(const std::string& Output)
{
    std::vector<FShownPage> Pages;
    std::istringstream Lines(Output);
    std::string Line;
    while (std::getline(Lines, Line))
    {
        char Map[64] = {};
        unsigned long Frame = 0;
        unsigned Page = 0;
        unsigned long long Milliseconds = 0;
        if (std::sscanf(Line.c_str(), "frame %lu map %63s page 0x%x at %llu ms", &Frame, Map, &Page,
                        &Milliseconds) == 4)
            Pages.push_back({Map, Page, double(Milliseconds) / 1000.0});
    }
    return Pages;
}

// The last Seconds of a sound.
FHeardSound LastSecondsOf(const FHeardSound& Sound, double Seconds)
{
    FHeardSound Tail = Sound;
    const size_t Keep = std::min(Sound.Frames(), size_t(Seconds * Sound.Rate));
    Tail.Samples.assign(Sound.Samples.end() - long(Keep * Sound.Channels), Sound.Samples.end());
    return Tail;
}

// The HUD's low-health alarm.
constexpr const char* kAlarmSound = "HV_SFX_HUD.Play_SFX_Vessa_Health_Alarm";
// The pages the tests below look for.
constexpr unsigned kMainMenuPage = 0x9da62dfb;
constexpr unsigned kSettingsPage = 0x9ab9a8d7;
constexpr unsigned kMissionEndPage = 0x1970a050;

// The main theme's notes, Loops times over, heard as made in Sound.
void ExpectTheMainThemeAlone(const FHeardSound& Sound, size_t Loops, const std::string& What)
{
    const std::vector<FHeardNote> Heard = CutNotes(Sound);
    const std::vector<FMadeNote> Made = MadeNotes(kThemes[0], Loops);
    ExpectNotesAsMade(Heard, FindNoteSequence(Heard, Made, kPitchTolerance, 0, kLengthTolerance), Made, What);
    // One copy: its first note once a loop, a loop (a second) apart.
    const std::vector<double> Onsets = ToneOnsets(Sound, Made[0].Hertz, 1000.0);
    ASSERT_GE(Onsets.size(), Loops) << What;
    for (size_t i = 1; i < Onsets.size(); ++i)
        EXPECT_NEAR(Onsets[i] - Onsets[i - 1], 1.0, 0.03) << What << ": onset " << i << " of the theme's A";
}

using SampleDiscSoundAfterPlay = SoundRunTest;

// From the front end as the loader starts it, with the stick's profile:
// Campaign, New game, Normal; the relaunch into the single-player program
// plays the first map and its theme. Then the pause menu, four rows down to
// "Quit to main menu", cross, left to "Yes" and cross: the travel to the
// front end, whose main menu plays its theme.
constexpr const char* kQuitToMainMenuPad = FRONT_END_TO_MAIN_MENU
    "5200 0x4000\n5300 0\n5800 0x4000\n5900 0\n6400 0x4000\n6500 0\n"
    "12000 0x8\n12100 0\n12500 0x40\n12600 0\n12800 0x40\n12900 0\n13100 0x40\n13200 0\n"
    "13400 0x40\n13500 0\n13800 0x4000\n13900 0\n14400 0x80\n14500 0\n14800 0x4000\n14900 0\n";

// The level's theme stops with the level: the front end reached by "Quit to
// main menu" plays its own theme alone, none of the level theme's notes.
TEST_F(SampleDiscSoundAfterPlay, TheFrontEndAfterQuittingTheCampaignPlaysTheMenuThemeAlone)
{
    MakeFolder("quit");
    FHeardSound Sound;
    ASSERT_NO_FATAL_FAILURE(
        RunAndListen({false, nullptr, "2000", kQuitToMainMenuPad, nullptr, true, "3000"}, Sound));
    const std::vector<FShownPage> Pages = ShownPages(Output);
    ASSERT_FALSE(Pages.empty());
    bool InLevel = false;
    for (const FShownPage& Page : Pages)
        InLevel |= Page.Map == kSampleDiscCampaignMaps[0];
    ASSERT_TRUE(InLevel) << OutputTail(Output);
    ASSERT_EQ(Pages.back().Map, kSampleDiscFrontEndMap) << OutputTail(Output);
    ASSERT_EQ(Pages.back().Page, kMainMenuPage) << OutputTail(Output);

    const std::vector<FHeardNote> Heard = CutNotes(Sound);
    EXPECT_GE(FindNoteSequence(Heard, MadeNotes(kSampleDiscLevelTheme, 2), kPitchTolerance), 0)
        << "the level's theme is not heard in the level";
    // The last six seconds are the main menu's.
    const FHeardSound Menu = LastSecondsOf(Sound, 6.0);
    for (const FMadeNote& Note : MadeNotes(kSampleDiscLevelTheme, 1))
    {
        // The level theme's notes more than 100 Hz away from every note of
        // the menu's theme.
        if (Note.Hertz > 340.0) continue;
        EXPECT_TRUE(ToneOnsets(Menu, Note.Hertz, 1000.0).empty())
            << "the level theme's " << Note.Hertz << " Hz is heard on the front end";
    }
    ExpectTheMainThemeAlone(Menu, 4, "the main menu after the quit");
}

// The front end to the main menu, Settings, "Sound and brightness", the
// voices one step down, cross keeps it, circle leaves the settings and
// "Save the changed settings?" is answered "Yes" (focused): the profile is
// saved, with the save dialog's mute, and the main menu comes back.
constexpr const char* kSettingsSavePad = FRONT_END_TO_MAIN_MENU
    "5200 0x40\n5300 0\n5500 0x40\n5600 0\n6600 0x4000\n6700 0\n7200 0x40\n7300 0\n7600 0x4000\n7700 0\n"
    "8200 0x80\n8300 0\n8800 0x4000\n8900 0\n9400 0x2000\n9500 0\n10000 0x4000\n10100 0\n";

TEST_F(SampleDiscSoundAfterPlay, AfterASettingsSaveTheMainThemePlaysOnce)
{
    MakeFolder("settings_save");
    FHeardSound Sound;
    ASSERT_NO_FATAL_FAILURE(
        RunAndListen({false, "LvS00A1_Menu.vnt", "500", kSettingsSavePad, nullptr, true, nullptr}, Sound));
    const std::vector<FShownPage> Pages = ShownPages(Output);
    bool Settings = false;
    for (const FShownPage& Page : Pages)
        Settings |= Page.Page == kSettingsPage;
    ASSERT_TRUE(Settings) << OutputTail(Output);
    ASSERT_EQ(Pages.back().Page, kMainMenuPage) << OutputTail(Output);
    ExpectTheMainThemeAlone(LastSecondsOf(Sound, 6.0), 4, "the main menu after the settings' save");
}

// The low-health alarm (its 1 kHz beep, a beep every half second) sounds
// while the player standing in the soldier's fire is low, and stops with his
// fall: nothing of it after the last shot, none on the lost mission's page.
TEST_F(SampleDiscSoundAfterPlay, TheLowHealthAlarmStopsAtTheFallAndIsSilentOnTheMissionEndPage)
{
    MakeFolder("alarm");
    FHeardSound Sound;
    ASSERT_NO_FATAL_FAILURE(
        RunAndListen({true, "LvS02A1_Orbalis.vnt", "8000", kFightPad, nullptr, true, nullptr}, Sound));
    double PageAt = -1.0;
    for (const FShownPage& Page : ShownPages(Output))
        if (Page.Page == kMissionEndPage && PageAt < 0.0) PageAt = Page.Seconds;
    ASSERT_GE(PageAt, 0.0) << "no mission-end page; " << OutputTail(Output);
    const double Seconds = double(Sound.Frames()) / Sound.Rate;
    ASSERT_GT(Seconds, PageAt + 8.0);

    const std::vector<double> Shots = ToneOnsets(Sound, ShotHertz(), kShotLevel);
    ASSERT_FALSE(Shots.empty());
    const std::vector<FMadeNote> Alarm = MadeNotes(kAlarmSound, 1);
    ASSERT_FALSE(Alarm.empty());
    const std::vector<double> Beeps = ToneOnsets(Sound, Alarm[0].Hertz, 1000.0);
    ASSERT_GE(Beeps.size(), 2u) << "the alarm is not heard while the player is low";
    EXPECT_LT(Beeps.back(), Shots.back() + 0.75)
        << Beeps.size() << " beeps, the last at " << Beeps.back() << " s; the last shot at " << Shots.back()
        << " s, the mission-end page at " << PageAt << " s";
    EXPECT_TRUE(ToneOnsets(LastSecondsOf(Sound, Seconds - PageAt), Alarm[0].Hertz, 1000.0).empty());
}
} // namespace
