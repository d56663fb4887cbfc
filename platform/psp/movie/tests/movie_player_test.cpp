// The movie player over the host's MPEG library: names and languages,
// playback with and without sound, skipping, suspend, read errors, and the
// relaunch that destroys it.
#include "platform/psp/movie/movie_player.h"

#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/tests/support/fatal_check.h"
#include "platform/host/files/psp_io.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/media/psp_mpeg.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/host/files/psp_umd.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/host/test_support/test_support.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/movie/subtitle_manager.h"
#include "platform/psp/tests/support/display_list_test.h"
#include "platform/psp/tests/support/movie_test.h"
#include "tools/movie_fixtures/movie_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using movie_fixtures::BuildMovie;
using movie_fixtures::FMovieSpec;

class Movies : public MoviePlayerTest
{
protected:
    void PutMovie(const std::string& Relative, const FMovieSpec& Spec)
    {
        const auto Bytes = BuildMovie(Spec);
        Files->Put(Relative, Bytes.data(), Bytes.size());
    }
    // Plays a host movie to its end; whether PlayMovie said so.
    bool Play(const char* Path, s32 Mask = 0, bool AllButtons = false, s32 Channel = 0, bool NoSound = false)
    {
        if (!Player->PrepareMovie(Path, Mask, kMovieDeviceDefault, AllButtons, Channel, NoSound))
            return false;
        return Player->PlayMovie();
    }
};

TEST_F(Movies, TheSystemLanguageNamesTheMovieAndItsSubtitles)
{
    host::SetSystemLanguage(PSP_SYSTEMPARAM_LANGUAGE_SPANISH);
    PutMovie("host0/MOVIES/INTRO_S.PMF", {});
    const auto Subtitles = movie_fixtures::BuildSubtitles({{0, 2, 9}}, 8, 8);
    Files->Put("host0/MOVIES/INTRO_S.STS", Subtitles.data(), Subtitles.size());

    ASSERT_TRUE(Player->PrepareMovie("MOVIES\\INTRO_?.PMF", 0, kMovieDeviceDefault, false, -1, false));
    EXPECT_STREQ(Player->m_file->FileName, "MOVIES\\INTRO_S.PMF");
    EXPECT_EQ(Player->m_audioChannel, 4);
    auto* Manager = static_cast<SubtitleManagerPreRendered*>(Player->m_subtitles);
    EXPECT_NE(Manager->m_data, nullptr) << "the subtitles of the same language are loaded";
    EXPECT_EQ(Player->m_state, MOVIE_Prepared);
    // Each decode finds the previous picture's list: 16 strips, and while the
    // subtitle shows (frame 1; frame 2 ends it) its band and bitmap.
    std::vector<size_t> Sprites, Palettes;
    host::Mpeg::SetAfterVideoDecode(
        [&](s32 Pictures)
        {
            if (Pictures < 2) return;
            const auto List = host::ge::DecodeList(host::GeAddress(Player->m_displayList));
            Sprites.push_back(List.Count(host::ge::PRIM));
            Palettes.push_back(List.Count(host::ge::CLOAD));
        });
    EXPECT_TRUE(Player->PlayMovie());
    EXPECT_EQ(Sprites, (std::vector<size_t>{18, 16, 16}));
    EXPECT_EQ(Palettes, (std::vector<size_t>{1, 0, 0}));
    EXPECT_EQ(Manager->m_data, nullptr) << "unloaded with the movie";

    struct FLanguage
    {
        s32 System;
        s32 Index;
        char Letter;
    } Languages[] = {{PSP_SYSTEMPARAM_LANGUAGE_ENGLISH, 0, 'E'}, {PSP_SYSTEMPARAM_LANGUAGE_FRENCH, 1, 'F'},
                     {PSP_SYSTEMPARAM_LANGUAGE_GERMAN, 2, 'G'},  {PSP_SYSTEMPARAM_LANGUAGE_ITALIAN, 3, 'I'},
                     {PSP_SYSTEMPARAM_LANGUAGE_SPANISH, 4, 'S'}, {PSP_SYSTEMPARAM_LANGUAGE_JAPANESE, 0, 'E'}};
    for (const FLanguage& L : Languages)
    {
        host::SetSystemLanguage(L.System);
        EXPECT_EQ(MoviePlayer::SystemLanguageIndex(), L.Index) << L.System;
        EXPECT_EQ(MoviePlayer::LanguageLetter(L.Index), L.Letter) << L.System;
    }
    EXPECT_EQ(MoviePlayer::LanguageLetter(7), 'E') << "a channel past the table";
}

TEST_F(Movies, SubtitleNamesStayInTheirBuffer)
{
    struct FCase
    {
        const char* Path;
        bool Made;
        const char* Name;
    } Cases[] = {{"..\\MOVIES\\A.PMF", true, "..\\MOVIES\\A.STF"},
                 {"MOVIES\\B.P", true, "MOVIES\\B.STF"},
                 {"MOVIES\\C.", true, "MOVIES\\C.STF"},
                 {"..\\NODOT", false, ""},
                 {"..", false, ""}};
    for (const FCase& Case : Cases)
    {
        char Name[kMoviePathSize] = {};
        EXPECT_EQ(MoviePlayer::SubtitleFileName(Case.Path, 'F', Name), Case.Made) << Case.Path;
        if (Case.Made)
        {
            EXPECT_STREQ(Name, Case.Name);
        }
    }
    std::string Long(kMoviePathSize - 3, 'A');
    Long += ".PMF";
    char Name[kMoviePathSize] = {};
    EXPECT_FALSE(MoviePlayer::SubtitleFileName(Long.c_str(), 'E', Name)) << "the dot too near the end";
    EXPECT_FALSE(Player->PrepareMovie(Long.c_str(), 0, kMovieDeviceDefault, false, 0, false))
        << "a path longer than its field is not cut to another name";
    EXPECT_FALSE(Player->PrepareMovie("MOVIES\\MISSING.PMF", 0, kMovieDeviceDefault, false, 0, false));
    EXPECT_EQ(Player->m_file, nullptr);
}

TEST_F(Movies, AMoviePlaysToItsEndWithSound)
{
    FMovieSpec Spec;
    Spec.Frames = 6;
    Spec.AudioUnits = 14;
    Spec.AudioChannels = {0, 1};
    Spec.HeldFrames = {5};
    PutMovie("host0/MOVIES/A.PMF", Spec);
    s32 SoundThreads = 0;
    host::Mpeg::SetAfterVideoDecode(
        [&](s32)
        {
            SoundThreads += host::KernelObjectName(Player->m_soundThread) == "soundThread";
            EXPECT_EQ(host::KernelObjectName(Player->m_readThread), "readThread");
            EXPECT_EQ(host::Mpeg::StreamsRegistered(), 2);
        });

    EXPECT_TRUE(Play("MOVIES\\A.PMF", 0, false, 1));
    EXPECT_EQ(Player->m_state, MOVIE_Finished);
    EXPECT_EQ(Player->m_stats.DecodedFrames, 5) << "the held picture comes out at the stop";
    EXPECT_EQ(Player->m_stats.DisplayedFrames, 6);
    EXPECT_EQ(host::Mpeg::Pictures(), 6);
    EXPECT_EQ(SoundThreads, 6);
    EXPECT_EQ(host::Mpeg::AudioUnits(), 14) << "channel 1's units only";
    EXPECT_EQ(Player->m_stats.SoundFrames, 14);
    EXPECT_EQ(host::AudioSamplesOutput(MoviePlayer::kAudioOutputChannel) % MoviePlayer::kAudioSamples, 0u);
    // Everything given back.
    EXPECT_FALSE(host::AudioChannelReserved(MoviePlayer::kAudioOutputChannel));
    EXPECT_EQ(host::Mpeg::Decoders(), 0);
    EXPECT_EQ(host::Mpeg::StreamsRegistered(), 0);
    EXPECT_EQ(Player->m_file, nullptr);
    EXPECT_EQ(qelVolatileUsed(true), 0u);
    EXPECT_EQ(host::OpenHandleCount(), 0);
    EXPECT_FALSE(Player->PlayMovie()) << "only a prepared movie plays";
}

TEST_F(Movies, WithoutSoundNoSoundThreadRunsAndDecodesArePaced)
{
    FMovieSpec Spec;
    Spec.Frames = 12;
    Spec.AudioUnits = 12;
    PutMovie("host0/MOVIES/Q.PMF", Spec);
    // All buttons held: a mask of 0 still never skips.
    host::SetPadScript({{0, 0xFFFFFF}});
    std::vector<u64> Times;
    host::Mpeg::SetAfterVideoDecode(
        [&](s32)
        {
            Times.push_back(Player->m_lastDecodeTime);
            EXPECT_EQ(Player->m_soundThread, -1);
            EXPECT_EQ(host::Mpeg::StreamsRegistered(), 1);
        });
    EXPECT_TRUE(Play("MOVIES\\Q.PMF", 0, true, 0, true));
    ASSERT_EQ(Times.size(), 12u) << "played whole";
    for (size_t I = 1; I < Times.size(); ++I)
        EXPECT_GE(Times[I] - Times[I - 1], MoviePlayer::kSilentFrameMicroseconds) << I;
    EXPECT_EQ(host::Mpeg::AudioUnits(), 0);
    EXPECT_EQ(host::AudioSamplesOutput(MoviePlayer::kAudioOutputChannel), 0u);
}

// A manual clock that counts the short sleeps (10 microseconds or less) of
// every thread: the sleeps of a loop that polls for work.
class FPollCountingClock final : public host::ClockSource
{
public:
    explicit FPollCountingClock(uint64_t Start) : Now(Start) {}
    uint64_t NowMicroseconds() override { return Now.load(); }
    void Delay(uint64_t Microseconds) override
    {
        if (Microseconds <= 10) ++ShortSleeps;
        Now.fetch_add(Microseconds);
    }
    int64_t WallSeconds() override { return 1700000000 + int64_t(Now.load() / 1000000); }
    int32_t TimeZoneMinutes() override { return 0; }

    std::atomic<uint64_t> Now;
    std::atomic<u32> ShortSleeps{0};
};

// A silent movie paces its frames by sleeping until the next one is due, and
// the reader waits for room in the ring (or for the stop) instead of
// sleeping 10 microseconds at a time: a few short sleeps a frame, where
// polling took one every pass.
TEST_F(Movies, ASilentMovieAndItsReaderSleepUntilThereIsWork)
{
    FMovieSpec Spec;
    Spec.Frames = 12;
    PutMovie("host0/MOVIES/W.PMF", Spec);
    FPollCountingClock Counting(Clock->NowMicroseconds());
    host::SetClock(&Counting);
    const bool Played = Play("MOVIES\\W.PMF", 0, false, 0, true);
    host::SetClock(&*Clock);
    EXPECT_TRUE(Played);
    EXPECT_EQ(host::Mpeg::Pictures(), 12);
    // Two after each decode (the video and audio steps' own), one after each
    // put of the reader, and nothing else.
    EXPECT_LE(Counting.ShortSleeps.load(), 2u * 12u + 16u);
    EXPECT_GE(Counting.Now.load() - Clock->NowMicroseconds(), 11 * MoviePlayer::kSilentFrameMicroseconds);
}

TEST_F(Movies, TheSkipButtonsEndAMovie)
{
    FMovieSpec Spec;
    Spec.Frames = 40;
    PutMovie("host0/MOVIES/S.PMF", Spec);
    struct FCase
    {
        s32 Mask;
        bool AllButtons;
        u32 Held;
        bool Skips;
    } Cases[] = {{s32(PSP_CTRL_CROSS), false, PSP_CTRL_CROSS | PSP_CTRL_UP, true},
                 {s32(PSP_CTRL_CROSS | PSP_CTRL_START), false, PSP_CTRL_START, true},
                 {s32(PSP_CTRL_CROSS | PSP_CTRL_START), true, PSP_CTRL_START, false},
                 {s32(PSP_CTRL_CROSS | PSP_CTRL_START), true, PSP_CTRL_START | PSP_CTRL_CROSS, true},
                 {s32(PSP_CTRL_CROSS), false, PSP_CTRL_CIRCLE, false}};
    for (const FCase& Case : Cases)
    {
        host::Mpeg::Reset();
        sceMpegInit();
        // Each movie takes the frame lists again from the arena's bottom.
        qelVolatileRelease();
        // Held from the fourth silent frame on.
        host::SetPadScript(
            {{Clock->NowMicroseconds() + 3 * MoviePlayer::kSilentFrameMicroseconds, Case.Held}});
        EXPECT_TRUE(Play("MOVIES\\S.PMF", Case.Mask, Case.AllButtons, 0, true));
        EXPECT_EQ(host::Mpeg::Pictures() < 40, Case.Skips) << Case.Mask << " " << Case.Held;
        EXPECT_EQ(Player->m_state, MOVIE_Finished);
    }
}

TEST_F(Movies, ASuspendStopsTheMovieThroughThePowerCallback)
{
    ASSERT_EQ(PowerCallback_RegisterPowerCallback(), 0);
    EXPECT_EQ(GMoviePauseForSuspend != nullptr, true) << "installed while the player exists";
    FMovieSpec Spec;
    Spec.Frames = 30;
    Spec.AudioUnits = 30;
    PutMovie("host0/MOVIES/P.PMF", Spec);
    host::Mpeg::SetAfterVideoDecode(
        [](s32 Pictures)
        {
            if (Pictures == 3) host::SendPowerEvent(PSP_POWER_CB_SUSPENDING);
        });
    // The console resumes once the suspend has paused the movie (on the
    // main thread, in the power callback): the resume's notice waits for
    // "user_main" in the callback pump. The console thread learns of the
    // pause through the player's hook, not by reading the launcher's state,
    // which only the main thread touches.
    static FMoviePauseHook PlayersPause;
    static std::atomic<bool> Paused;
    PlayersPause = GMoviePauseForSuspend;
    Paused = false;
    GMoviePauseForSuspend = []
    {
        const u8 Result = PlayersPause();
        Paused = true;
        Paused.notify_all();
        return Result;
    };
    std::thread Console(
        []
        {
            Paused.wait(false);
            host::SendPowerEvent(PSP_POWER_CB_RESUME_COMPLETE);
        });
    EXPECT_FALSE(Play("MOVIES\\P.PMF"));
    Console.join();
    GMoviePauseForSuspend = PlayersPause;
    EXPECT_EQ(Player->m_state, MOVIE_Interrupted);
    EXPECT_EQ(GMoviePausedBySuspend, 1);
    EXPECT_EQ(GConsoleSuspended, 0);
    EXPECT_EQ(host::Mpeg::Pictures(), 3);
    EXPECT_EQ(host::Mpeg::Decoders(), 0) << "the playback was stopped";
    EXPECT_FALSE(host::AudioChannelReserved(MoviePlayer::kAudioOutputChannel));
    EXPECT_FALSE(Player->Pause()) << "only a playing movie pauses";

    // The caller plays it again.
    host::Mpeg::SetAfterVideoDecode(nullptr);
    EXPECT_TRUE(Play("MOVIES\\P.PMF"));
    EXPECT_EQ(host::Mpeg::Pictures(), 33);
    PowerCallback_UnregisterAll();
    sceKernelDeleteCallback(GPowerCallbackId);
}

TEST_F(Movies, ReadErrorsReplayTheMovieThreeTimesInAll)
{
    ActivateUMD();
    FMovieSpec Spec;
    Spec.Frames = 400;
    PutMovie("disc0/PSP_GAME/USRDIR/MOVIES/R.PMF", Spec);
    // Every play's disc read after its first picture fails.
    s32 Plays = 0;
    host::Mpeg::SetAfterVideoDecode(
        [&](s32)
        {
            if (Player->m_stats.DecodedFrames != 0) return;
            ++Plays;
            host::DiscDrive::FailReads(1);
        });
    ASSERT_TRUE(Player->PrepareMovie("..\\MOVIES\\R.PMF", 0, kMovieDeviceUmd, false, 0, false));
    EXPECT_TRUE(Player->PlayMovie()) << "given up: the movie is over";
    EXPECT_EQ(Plays, MoviePlayer::kReadTries);
    EXPECT_EQ(Player->m_state, MOVIE_Finished);
    EXPECT_EQ(host::Mpeg::Decoders(), 0);
    EXPECT_EQ(host::OpenHandleCount(), 0);

    // A movie that ends before the size its header gives is a read error too.
    auto Bytes = BuildMovie(Spec);
    Bytes.resize(Bytes.size() / 2);
    Files->Put("disc0/PSP_GAME/USRDIR/MOVIES/T.PMF", Bytes.data(), Bytes.size());
    host::Mpeg::SetAfterVideoDecode(nullptr);
    ASSERT_TRUE(Player->PrepareMovie("..\\MOVIES\\T.PMF", 0, kMovieDeviceUmd, false, 0, true));
    EXPECT_TRUE(Player->PlayMovie());
    EXPECT_EQ(Player->m_readErrorPlays, MoviePlayer::kReadTries);
}

TEST_F(Movies, LibraryFailuresAndUnreadableHeadersAreFatalChecks)
{
    ScopedThrowingHalt Halt;
    // A movie whose header the library refuses.
    auto Bytes = BuildMovie({});
    Bytes[0] ^= 0xFF;
    Files->Put("host0/MOVIES/H.PMF", Bytes.data(), Bytes.size());
    ASSERT_TRUE(Player->PrepareMovie("MOVIES\\H.PMF", 0, kMovieDeviceDefault, false, 0, true));
    EXPECT_THROW(Player->PlayMovie(), FFatalCheckFailed);

    DestroyMoviePlayer();
    host::Mpeg::Reset();
    host::Mpeg::Fail(host::EMpegCall::Init, kSceMpegErrorInvalidValue);
    try
    {
        CreateMoviePlayer(true, false);
        ADD_FAILURE() << "no fatal check";
    }
    catch (const FFatalCheckFailed& Failed)
    {
        EXPECT_STREQ(Failed.what(), "res >= 0");
    }
    Player = MoviePlayer::GetInstance();
    delete Player->m_subtitles;
    delete Player->m_allocator;
    MoviePlayer::DestroyInstance();
}

TEST_F(Movies, InitTakesTheAvModulesItLoadedAndTheRelaunchDestroysThePlayer)
{
    // Set up already loaded one module and fresh the other.
    DestroyMoviePlayer();
    host::ResetUtility();
    host::AnswerAvModuleAlreadyLoaded(0, true);
    CreateMoviePlayer(true, false);
    Player = MoviePlayer::GetInstance();
    EXPECT_FALSE(Player->m_loadedModule[0]);
    EXPECT_TRUE(Player->m_loadedModule[1]);
    EXPECT_EQ(GRelaunchHooks.DestroyMoviePlayer, &DestroyMoviePlayer);
    EXPECT_TRUE(host::Mpeg::Initialised());

    // The relaunch's soft-restart path still destroys the player first.
    GUseMemoryImage = 1;
    std::snprintf(GCurrentMapName, sizeof(GCurrentMapName), "%s", "M0S");
    RestartPSP(false, "M1S.vnt", 0, 0);
    GQuitRequested = 0;
    GUseMemoryImage = 0;
    EXPECT_EQ(MoviePlayer::GetInstance(), nullptr);
    EXPECT_EQ(GMoviePauseForSuspend, nullptr);
    EXPECT_FALSE(host::Mpeg::Initialised());
    s32 Count = 0;
    const s32* Unloaded = host::UnloadedAvModules(&Count);
    ASSERT_EQ(Count, 1) << "only the module the player loaded";
    EXPECT_EQ(Unloaded[0], 3);
}
} // namespace
