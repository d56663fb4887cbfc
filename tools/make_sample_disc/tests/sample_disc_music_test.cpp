// The disc's music as a player hears it: the program runs headless on its
// test clock over a copy of the disc and writes its sound to a WAV file; the
// file is cut into notes, and the theme's notes must follow each other there
// as the disc's sound content made them, loop after loop: every note's
// fundamental (by zero crossings and by its spectrum) within 1 % of the
// frequency it was made with, its length within 5 %, and no run of zero
// samples inside it. First the listener itself: it hears each of the disc's
// themes, straight from the disc's sound content, as they were made, and it
// hears a gap of zeros cut into a note and a theme played at half its rate.
#include "tools/make_sample_disc/sound_content.h"
#include "tools/make_sample_disc/tests/support/sample_disc_runs.h"
#include "tools/make_sample_disc/tests/support/sanitizer_report.h"
#include "tools/make_sample_disc/tests/support/sound_analysis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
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

// One run of a program over a copy of the disc.
struct FMusicRun
{
    const char* Name;
    const char* What;
    const char* Theme;
    bool SinglePlayer;
    const char* Map;
    const char* Frames;
    // The pad script; empty: none.
    const char* Pad;
    // The loops of the theme that must be heard whole.
    size_t Loops;
};

// The first campaign map in the single-player program, where the level's
// start plays its theme. (The menus' themes go the same way through the
// engine and are heard above from the disc's sound content. A run of the
// multiplayer program's front end is no fair listening on the test clock: its
// frames wait 50 ms at a time, the clock jumps that far when every thread
// waits, and on a busy machine the program's audio thread, which follows the
// clock rather than driving it, wakes after the speakers have played past
// what it had queued, a silence no player hears. The single-player program
// moves the clock in small steps, but on a very busy machine a few such
// silences come there too: the run lasts 15 s of its clock, and two whole
// loops of the theme must be heard among them as made.)
const FMusicRun kMusicRuns[] = {
    {"CampaignMap", "the first campaign map", kSampleDiscLevelTheme, true, "LvS02A1_Orbalis.vnt", "3000", "",
     2},
};

// Runs the program as a player's run starts it, headless, with its sound
// into Wav; its exit status.
int RunProgram(const FMusicRun& Run, const fs::path& Folder, const fs::path& Wav)
{
    const fs::path Disc = Folder / "disc";
    fs::copy(SAMPLE_DISC_DIR, Disc, fs::copy_options::recursive);
    const fs::path Pad = Folder / "pad_script.txt";
    std::ofstream(Pad) << Run.Pad;
    const std::string Log = (Folder / "log.txt").string();
    const char* Program = Run.SinglePlayer ? PROGRAM_SP : PROGRAM_M;
    std::vector<std::string> Arguments = {Program, Run.Map, "-framelimit", Run.Frames};
    std::fflush(stdout);
    const pid_t Pid = fork();
    if (Pid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int Out = open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (Out < 0 || chdir(Folder.c_str()) != 0) _exit(127);
        dup2(Out, 1);
        dup2(Out, 2);
        setenv("HALVORN_ROOT", Disc.c_str(), 1);
        if (*Run.Pad)
            setenv("HALVORN_PAD_SCRIPT", Pad.c_str(), 1);
        else
            unsetenv("HALVORN_PAD_SCRIPT");
        setenv("HALVORN_CLOCK", "manual", 1);
        setenv("HALVORN_SCREEN", "headless", 1);
        setenv("HALVORN_AUDIO", "count", 1);
        setenv("HALVORN_WAV_FILE", Wav.c_str(), 1);
        setenv("HALVORN_ADHOC_DIR", (Folder / "adhoc").c_str(), 1);
        for (const char* Name :
             {"HALVORN_CLOCK_START", "HALVORN_VRAM_FILE", "HALVORN_PAD_EPOCH", "HALVORN_STATE_HASH_FILE",
              "HALVORN_MAP", "HALVORN_FRAMES", "HALVORN_SCREEN_PNG"})
            unsetenv(Name);
        ExecProgram(Program, Arguments);
    }
    int Status = 0;
    if (Pid < 0 || waitpid(Pid, &Status, 0) != Pid) return -1;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

class SampleDiscMusic : public ::testing::TestWithParam<FMusicRun>
{
protected:
    void SetUp() override
    {
        Folder =
            fs::temp_directory_path() / ("halvorn-music-" + std::to_string(getpid()) + "-" + GetParam().Name);
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override
    {
        if (!HasFailure()) fs::remove_all(Folder);
    }
    fs::path Folder;
};

TEST_P(SampleDiscMusic, EachNoteOfTheThemeSoundsAtItsMadePitchAndLengthWithoutGaps)
{
    const FMusicRun& Run = GetParam();
    const fs::path Wav = Folder / "sound.wav";
    const int Exit = RunProgram(Run, Folder, Wav);
    std::ifstream In(Folder / "log.txt");
    std::stringstream Log;
    Log << In.rdbuf();
    ASSERT_EQ(SanitizerReportIn(Log.str()), "") << "its output:\n" << OutputTail(Log.str());
    ASSERT_EQ(Exit, 0) << "its output:\n" << OutputTail(Log.str());
    FHeardSound Sound;
    std::string Why;
    ASSERT_TRUE(ReadWavFile(Wav.string(), Sound, Why)) << Why;
    const std::vector<FHeardNote> Heard = CutNotes(Sound);
    const std::vector<FMadeNote> Made = MadeNotes(Run.Theme, Run.Loops);
    ExpectNotesAsMade(Heard, FindNoteSequence(Heard, Made, kPitchTolerance, 0, kLengthTolerance), Made,
                      std::string(Run.Theme) + " on " + Run.What);
}

INSTANTIATE_TEST_SUITE_P(Themes, SampleDiscMusic, ::testing::ValuesIn(kMusicRuns),
                         [](const ::testing::TestParamInfo<FMusicRun>& Info)
                         { return std::string(Info.param.Name); });
} // namespace
