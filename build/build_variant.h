// What the program's build variant fixes for code compiled once for both
// programs (the subsystem libraries and their tests): each program links the
// variant of its build, compiled with the single-player switch set or not.
#pragma once

#include "core/base/core_types.h"

// 1 in the single-player program, 0 in the multiplayer one.
extern const s32 GBuildSinglePlayer;
