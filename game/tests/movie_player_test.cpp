// The movie player actor's natives: a movie played to its end with the
// sound output muted around it, plays retried a bounded number of times,
// "-nomovie", the single-player program's cut-scene end event, and the query
// that answers 0.
#include "game/movie_player.h"
#include "game/player/tests/support/kvt_player_fixture.h"

#include "core/base/program_variant.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Inherits the natives from AKVTMoviePlayer unchanged, so the tests run the real execPlayMovie and
// execMovieQueryZero.
class ATestKVTMoviePlayer : public TNeutralActorSlots<AKVTMoviePlayer>
{
    DECLARE_CLASS(ATestKVTMoviePlayer, AKVTMoviePlayer, 0, Core)
public:
    ATestKVTMoviePlayer() {}
};

namespace
{

// What the movie calls and the mute saw, in order.
std::vector<std::string> GMovieTrace;
// The answers of successive Play calls, read at index GPlaysMade. A call past the end of the list
// answers false, so an empty list stands for a movie that never ends.
std::vector<bool> GPlayAnswers;
// Counts the Play calls and is also the index of the next answer, so a test that wants its answers
// used again must set it back to 0.
size_t GPlaysMade = 0;

// Replaces the global movie calls and the mute hook with recorders that all append to GMovieTrace,
// so a test can compare the order across both. The recorders capture nothing, which is why the
// trace and the answers are globals and not members.
class MoviePlayerNatives : public KVTPlayerTest
{
protected:
    void SetUp() override
    {
        KVTPlayerTest::SetUp();
        Movie = World->AddActor<ATestKVTMoviePlayer>("KMMovie");
        Symbols["KMMovie"] = Movie;
        // The hooks and GNoMovie are globals that outlive the test. They are saved before they are
        // replaced and put back in TearDown, or later tests in the same program would run with
        // these recorders.
        SavedCalls = GKVTMovieCalls;
        SavedMute = GSoundOutputMute;
        SavedNoMovie = GNoMovie;
        GNoMovie = 0;
        GMovieTrace.clear();
        GPlayAnswers.clear();
        GPlaysMade = 0;
        // Reports success each time, so in these tests only Play's answer decides whether another
        // try follows.
        GKVTMovieCalls.Prepare = [](const char* Path, s32 Channel)
        {
            GMovieTrace.push_back("prepare " + std::string(Path) + " " + std::to_string(Channel));
            return true;
        };
        GKVTMovieCalls.Play = []
        {
            GMovieTrace.push_back("play");
            // With {false, false, true}, calls 0 and 1 answer false, call 2 answers true and call
            // 3 onward would answer false again.
            const bool bEnded = GPlaysMade < GPlayAnswers.size() ? GPlayAnswers[GPlaysMade] : false;
            GPlaysMade++;
            return bEnded;
        };
        GSoundOutputMute = [](s32 Muted) { GMovieTrace.push_back("mute " + std::to_string(Muted)); };
    }
    void TearDown() override
    {
        GKVTMovieCalls = SavedCalls;
        GSoundOutputMute = SavedMute;
        GNoMovie = SavedNoMovie;
        KVTPlayerTest::TearDown();
    }
    // The two strings come from names cast to text (the harness's frame has
    // no code object for string constants).
    u32 Play(const char* Path, const char* Object)
    {
        const std::string Operands =
            std::string("PrimitiveCast 87 NameConst ") + Path + " PrimitiveCast 87 NameConst Other " + Object;
        return RunOn<u32>(Movie, &AKVTMoviePlayer::execPlayMovie, Operands.c_str());
    }

    ATestKVTMoviePlayer* Movie = nullptr;
    FKVTMovieCalls SavedCalls{};
    FSoundMuteHook SavedMute = nullptr;
    s32 SavedNoMovie = 0;
};

TEST_F(MoviePlayerNatives, AMoviePlaysToItsEndWithTheSoundMutedAroundIt)
{
    GPlayAnswers = {true};
    EXPECT_EQ(Play("intro", "ObjectConst KMMovie"), 1u);
    EXPECT_EQ(GMovieTrace, (std::vector<std::string>{"mute 1", "prepare intro 0", "play", "mute 0"}));
    GMovieTrace.clear();
    // The first play left the count at 1. Without this the second would read past the single
    // answer, get false and be tried again.
    GPlaysMade = 0;
    EXPECT_EQ(Play("intro", "NoObject"), 1u);
    EXPECT_EQ(GMovieTrace[1], "prepare intro -1") << "no subtitles object";
}

TEST_F(MoviePlayerNatives, AnInterruptedPlayIsPreparedAgainUntilOneEnds)
{
    GPlayAnswers = {false, false, true};
    // The count is compared with its value at the start, so locks that were already held do not
    // matter.
    const s32 Locks = host::PowerLockCount();
    sceKernelPowerLock(0); // someone else's lock stays held
    EXPECT_EQ(Play("m", "NoObject"), 1u);
    // Each false answer leads to a new prepare before the next play, while the mute spans all
    // three tries: one "mute 1" at the start and one "mute 0" at the end.
    EXPECT_EQ(GMovieTrace, (std::vector<std::string>{"mute 1", "prepare m -1", "play", "prepare m -1", "play",
                                                     "prepare m -1", "play", "mute 0"}));
    EXPECT_EQ(host::PowerLockCount(), Locks + 1) << "the retries give back no lock they never took";
    sceKernelPowerUnlock(0);
}

TEST_F(MoviePlayerNatives, AMovieThatNeverEndsStopsAfterTheLastTry)
{
    // SetUp left GPlayAnswers empty, so each play answers false until the limit is reached. The
    // native still returns 1, and the sound must be given back.
    EXPECT_EQ(Play("gone", "NoObject"), 1u);
    EXPECT_EQ(GPlaysMade, size_t(KVT_MOVIE_MAX_PLAYS));
    EXPECT_EQ(GMovieTrace.back(), "mute 0");
}

TEST_F(MoviePlayerNatives, NoMovieAnswersTrueWithoutMutingAndTheQueryIsZero)
{
    GNoMovie = 1;
    EXPECT_EQ(Play("intro", "NoObject"), 1u);
    EXPECT_TRUE(GMovieTrace.empty());
    EXPECT_EQ(RunOn<s32>(Movie, &AKVTMoviePlayer::execMovieQueryZero), 0);
    GNoMovie = 0;
    GPlayAnswers = {true};
    Play("intro", "NoObject");
    EXPECT_EQ(RunOn<s32>(Movie, &AKVTMoviePlayer::execMovieQueryZero), 0);
}

TEST_F(MoviePlayerNatives, TheSinglePlayerProgramTellsThePlayerTheCutSceneEnded)
{
    World->Game->PlayerController = Player;
    GPlayAnswers = {true};
    Player->Log.Events.clear();
    Play("intro", "NoObject");
    // The expected list depends on the program variant, so the same test holds in both: one event
    // in the single-player program, none in the other.
    const auto Ended =
        GBuildSinglePlayer ? std::vector<std::string>{"NotifyCutSceneEnded"} : std::vector<std::string>{};
    EXPECT_EQ(Player->Log.Names(), Ended);
    // Without a first player controller, or without game information, nothing is raised.
    Player->Log.Events.clear();
    World->Game->PlayerController = nullptr;
    Play("intro", "NoObject");
    World->Game->PlayerController = Player;
    // Only the level information's link is cut; World->Game keeps the object, so the link can be
    // restored afterwards.
    World->Info->Game = nullptr;
    Play("intro", "NoObject");
    World->Info->Game = World->Game;
    EXPECT_TRUE(Player->Log.Events.empty());
}

} // namespace
