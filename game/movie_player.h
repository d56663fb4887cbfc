// The game's movie player actor and the calls it makes to play movies.
// Each class has the generated companions (class object built and linked on
// first use, in-place construction, destructor, down-cast); fields and
// operations come with the code that uses them. Costs nothing beyond the
// bases.
#pragma once

#include "engine/gameplay/navigation.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "framework/game_info.h"
#include "framework/player/player_info.h"

// The movie calls of native 2120: the console's movie player by default;
// tests install their own.
struct FKVTMovieCalls
{
    bool (*Prepare)(const char* Path, s32 AudioChannel);
    bool (*Play)();
};
extern FKVTMovieCalls GKVTMovieCalls;
// Native 2120 plays a movie at most this many times when it keeps being
// interrupted before its end.
constexpr s32 KVT_MOVIE_MAX_PLAYS = 8;

// Plays a full-screen movie from script, blocking the game loop until it
// ends, with the sound output muted meanwhile.
class AKVTMoviePlayer : public AActor
{
    DECLARE_CLASS(AKVTMoviePlayer, AActor, 0, Korvath)
public:
    AKVTMoviePlayer() {}

    // Prepares and plays Path until a play reaches its end (at most
    // KVT_MOVIE_MAX_PLAYS plays); nothing with movies switched off. The
    // audio channel is 0 with bSubtitled, else -1.
    static void PlayMovie(const char* Path, bool bSubtitled);
    // Raises "NotifyCutSceneEnded" on the game's first player controller,
    // when the level has one (the single-player native's last step).
    void NotifyCutSceneEnded();

    DECLARE_NATIVE(PlayMovie)      // 2120: always true
    DECLARE_NATIVE(MovieQueryZero) // 2121: always 0
};
