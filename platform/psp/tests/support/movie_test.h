// Test support: the movie player over the host's MPEG library, made as the
// launcher makes it (from the volatile arena; on the host device, or on the
// disc when the fixture says so), on a manual clock with a fresh display
// list, audio, pad, utility and power state and a file root of its own;
// destroyed again after each test.
#pragma once

#include "platform/host/kernel/host_clock.h"
#include "platform/host/test_support/test_support.h"
#include "platform/psp/movie/movie_player.h"

#include <gtest/gtest.h>

#include <optional>

class MoviePlayerTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The device the player is made for: the disc, or the host (default).
    virtual bool PlayerOnDisc() const { return false; }

    host::ScopedManualClock Clock;
    std::optional<host::ScopedFileRoot> Files;
    MoviePlayer* Player = nullptr;
};
