// Compiled once per program with the single-player switch of that program
// (HALVORN_SINGLE_PLAYER, 1 or 0): the values the libraries read.
#include "core/base/program_variant.h"

#include "core/base/runtime_helpers.h"

#if defined(HALVORN_SINGLE_PLAYER) && HALVORN_SINGLE_PLAYER
constexpr s32 kSinglePlayer = 1;
#else
constexpr s32 kSinglePlayer = 0;
#endif

extern const s32 GBuildSinglePlayer = kSinglePlayer;

// The actor tick-schedule switch starts in group mode in the multiplayer
// program and in active-list mode in the single-player one.
s32 GTickListMode = kSinglePlayer;

namespace
{
// Core is compiled once for both programs: the single-player program's game
// clock is real time, set before main.
[[maybe_unused]] const bool GClockRealTimeSet = (GClockRealTime = kSinglePlayer, true);
} // namespace
