// An Xvfb server of a test's or benchmark's own for the windows it opens:
// started on a display number it picks itself (-displayfd: it writes the
// number once it takes clients, so nothing waits on a clock), ended with the
// object.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace host::sdl
{
class XvfbServer
{
public:
    XvfbServer()
    {
        int Pipe[2];
        if (pipe(Pipe) != 0) return;
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
        posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string Fd = std::to_string(Pipe[1]);
        const char* Argv[] = {"Xvfb",        "-displayfd", Fd.c_str(), "-screen", "0",
                              "1280x720x24", "-nolisten",  "tcp",      nullptr};
        const bool Spawned =
            posix_spawnp(&Pid, "Xvfb", &Actions, nullptr, const_cast<char**>(Argv), environ) == 0;
        posix_spawn_file_actions_destroy(&Actions);
        close(Pipe[1]);
        if (!Spawned)
        {
            Pid = 0;
            close(Pipe[0]);
            return;
        }
        std::string Number;
        char C;
        while (read(Pipe[0], &C, 1) == 1 && C != '\n')
            Number += C;
        close(Pipe[0]);
        if (!Number.empty()) Display = ":" + Number;
    }
    ~XvfbServer()
    {
        if (Pid > 0)
        {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when Xvfb could not start (scripts/setup installs it).
    std::string Display;

private:
    pid_t Pid = 0;
};
} // namespace host::sdl
