// Test support: a test case that needs one of the two builds names it; in the
// other build's run of the same program it skips itself.
#pragma once

#include "core/base/program_variant.h"

#include <gtest/gtest.h>

#define HALVORN_NEEDS_MULTIPLAYER_BUILD()                                                                    \
    if (GBuildSinglePlayer) GTEST_SKIP() << "runs in the multiplayer build"
#define HALVORN_NEEDS_SINGLE_PLAYER_BUILD()                                                                  \
    if (!GBuildSinglePlayer) GTEST_SKIP() << "runs in the single-player build"
