/*
 * Checks that GTickListMode has its starting value for the build: 0 in multiplayer and 1 in single
 * player.
 */
#include "core/tests/support/build_matrix.h"
#include "engine/actor/actor.h"

#include <gtest/gtest.h>

namespace
{

TEST(BuildVariant, MultiplayerStartsInGroupMode)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    EXPECT_EQ(GTickListMode, 0);
}

TEST(BuildVariant, SinglePlayerStartsInActiveListMode)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    EXPECT_EQ(GTickListMode, 1);
}

} // namespace
