// What the program's build variant fixes for code compiled once for both
// programs (the subsystem libraries and their tests). The libraries only
// declare it: each program, and each test program, links the variant of its
// build (programs/build_variant.cpp compiled with the single-player switch set or
// not), which defines it.
#pragma once

#include "core/base/core_types.h"

// 1 in the single-player program, 0 in the multiplayer one.
extern const s32 GBuildSinglePlayer;
