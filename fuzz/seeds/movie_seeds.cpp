// Seeds of the movie targets: movies in the host container and subtitle files.
#include "tools/movie_fixtures/movie_builder.h"

#include <cstdint>
#include <vector>

// Builds four small inputs in memory, two movies from specs and two subtitle files from entry
// lists, and hands each to PutSeed under its target's name.
void PutSeed(const char* Target, const char* Name, const std::vector<uint8_t>& Bytes);

void WriteMovieSeeds()
{
    using namespace movie_fixtures;
    FMovieSpec Silent;
    Silent.Frames = 3;
    PutSeed("movie_container", "silent", BuildMovie(Silent));
    // A fresh spec: the silent movie leaves audio, held frames and padding at their defaults, and
    // this one sets them together.
    FMovieSpec Sound;
    Sound.Frames = 3;
    Sound.AudioUnits = 4;
    Sound.AudioChannels = {0, 1};
    Sound.HeldFrames = {1};
    Sound.Padding = 1;
    PutSeed("movie_container", "sound-held-padding", BuildMovie(Sound));
    // The entries meet at 20, which closes the first and opens the second.
    PutSeed("subtitle_file", "two-touching", BuildSubtitles({{10, 20, 3}, {20, 30, 15}}, 8, 8));
    // Fifteen identical copies, so their spans coincide instead of following one another.
    std::vector<FSubtitle> Fifteen(15, FSubtitle{0, 2, 1});
    PutSeed("subtitle_file", "fifteen", BuildSubtitles(Fifteen, 4, 4));
}
