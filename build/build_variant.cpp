// Compiled once per program with the single-player switch of that program.
#include "build/build_variant.h"

#include "build/build_switch.h"
#include "core/base/runtime_helpers.h"

extern const s32 GBuildSinglePlayer = HALVORN_SP;

// The actor tick-schedule switch starts in group mode in the multiplayer
// program and in active-list mode in the single-player one.
s32 GTickListMode = HALVORN_SP ? 1 : 0;

namespace
{
// Core is compiled once for both programs: the single-player program's game
// clock is real time, set before main.
[[maybe_unused]] const bool GClockRealTimeSet = (GClockRealTime = HALVORN_SP, true);
} // namespace
