// The movie player actor's natives: a full-screen movie in the middle of a
// level, the sound output muted while it plays.
#include "game/movie_player.h"

#include "core/base/program_variant.h"

#include "core/natives/natives_operands.h"
#include "core/script/script.h"
#include "engine/actor/actor_natives.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/movie/movie_player.h"

namespace
{
// PrepareMovie's skip buttons and device.
constexpr s32 kMovieSkipButtons = 768;
constexpr s32 kMovieDevice = 2;

bool PrepareConsoleMovie(const char* Path, s32 AudioChannel)
{
    MoviePlayer* Player = MoviePlayer::GetInstance();
    return Player && Player->PrepareMovie(Path, kMovieSkipButtons, kMovieDevice, false, AudioChannel, false);
}

bool PlayConsoleMovie()
{
    MoviePlayer* Player = MoviePlayer::GetInstance();
    // Without a movie player there is nothing to wait for.
    return !Player || Player->PlayMovie();
}

void MuteSoundOutput(s32 bMuted)
{
    if (GSoundOutputMute) GSoundOutputMute(bMuted);
}
} // namespace

FKVTMovieCalls GKVTMovieCalls = {&PrepareConsoleMovie, &PlayConsoleMovie};

void AKVTMoviePlayer::PlayMovie(const char* Path, bool bSubtitled)
{
    if (GNoMovie) return;
    MuteSoundOutput(1);
    const s32 AudioChannel = bSubtitled ? 0 : -1;
    GKVTMovieCalls.Prepare(Path, AudioChannel);
    // A play interrupted before its end (a suspend) starts the movie again,
    // a bounded number of times: a movie that can never play would
    // otherwise hold the game loop for good. No power lock is taken here,
    // so none is given back between the plays.
    for (s32 Plays = 1; !GKVTMovieCalls.Play() && Plays < KVT_MOVIE_MAX_PLAYS; Plays++)
    {
        sceKernelCheckCallback();
        GKVTMovieCalls.Prepare(Path, AudioChannel);
    }
    MuteSoundOutput(0);
}

void AKVTMoviePlayer::NotifyCutSceneEnded()
{
    const AGameInfo* Game = LevelInfo ? LevelInfo->Game : nullptr;
    APlayerController* Player = Game ? Game->PlayerController : nullptr;
    if (!Player) return;
    static const FName Ended = FName::FromText("NotifyCutSceneEnded", 1);
    Player->CallEvent(Player->FindEventFunction(Ended, 0), nullptr);
}

u32 AKVTMoviePlayer::execPlayMovie(FScriptFrame& Stack, void* Result)
{
    const FTextOperand Path(Stack);
    const FTextOperand Unused(Stack); // read, not used
    UObject* Subtitles = ReadParam<UObject*>(Stack);
    FinishParms(Stack);
    PlayMovie(Path.Text, Subtitles != nullptr);
    if (GBuildSinglePlayer) NotifyCutSceneEnded();
    return WriteBool(Result, true);
}
IMPLEMENT_INDEX_NATIVE(AKVTMoviePlayer, PlayMovie, 2120)

u32 AKVTMoviePlayer::execMovieQueryZero(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<s32>(Result, 0);
}
IMPLEMENT_INDEX_NATIVE(AKVTMoviePlayer, MovieQueryZero, 2121)
