// Test support: runs a test's body in a child process of its own. The
// engine keeps state in statics that a run of the program's entry leaves
// behind on the heap, so every run starts from a fresh copy of the test's
// process. The child's failures are printed there and make it exit with 1,
// which fails the test in the parent.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

template <class F> void RunInChildProcess(F Body)
{
    std::fflush(stdout);
    const pid_t Pid = fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0)
    {
        Body();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int Status = 0;
    waitpid(Pid, &Status, 0);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the run's checks failed (above)";
}
