// Test support: a launcher set up for the relaunch and the loading screens
// without a console. Manual clock, fresh display and GE, frame lists from the
// volatile arena, a file root, English, and the executable loader and the
// program's exit captured instead of carried out.
#pragma once

#include "platform/host/kernel/host_clock.h"
#include "platform/host/test_support/test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

struct FCapturedRelaunch
{
    std::string Path;
    std::vector<std::string> Arguments;
};

class RelaunchTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a program entry (the launcher's main) with "prog" and Args as its
    // arguments; its return value.
    static int RunEntry(int (*Entry)(int, char**), const std::vector<const char*>& Args);

    host::ScopedManualClock Clock;
    std::optional<host::ScopedFileRoot> Files;
    std::vector<FCapturedRelaunch> Launches;
    int Exits = 0;
};
