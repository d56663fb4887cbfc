// The programs the benchmarks start as a player would: with the variables the
// benchmark sets, the rest of the machine's environment passed on, and the
// program's standard error on a pipe that the benchmark reads for its lines.
#pragma once

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench
{
// Starts Program with Words (the first its name) and Variables ("NAME=value").
// This process's environment goes along but for its HALVORN_ variables and
// those whose "NAME=" prefix Dropped lists. Standard output goes to
// /dev/null; Log receives the read end of standard error. The process, or -1.
inline pid_t SpawnWithErrorPipe(const char* Program, std::vector<std::string> Words,
                                std::vector<std::string> Variables, const std::vector<std::string>& Dropped,
                                int& Log)
{
    Log = -1;
    for (char** Variable = environ; *Variable; Variable++)
    {
        bool Drop = std::strncmp(*Variable, "HALVORN_", 8) == 0;
        for (const std::string& Prefix : Dropped)
            Drop = Drop || std::strncmp(*Variable, Prefix.c_str(), Prefix.size()) == 0;
        if (!Drop) Variables.emplace_back(*Variable);
    }
    std::vector<char*> Environment, Arguments;
    for (std::string& Variable : Variables)
        Environment.push_back(Variable.data());
    Environment.push_back(nullptr);
    for (std::string& Word : Words)
        Arguments.push_back(Word.data());
    Arguments.push_back(nullptr);
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 2);
    pid_t Pid = -1;
    const bool Started =
        posix_spawn(&Pid, Program, &Actions, nullptr, Arguments.data(), Environment.data()) == 0;
    posix_spawn_file_actions_destroy(&Actions);
    close(Pipe[1]);
    Log = Pipe[0];
    return Started ? Pid : -1;
}

// Reads the program's log (Log, with what was read before in Pending) until a
// line holds Text; false when Within passes first or the program ends.
inline bool WaitForLogLine(int Log, std::string& Pending, const char* Text, std::chrono::milliseconds Within)
{
    using WallClock = std::chrono::steady_clock;
    const auto Until = WallClock::now() + Within;
    for (;;)
    {
        size_t End;
        while ((End = Pending.find('\n')) != std::string::npos)
        {
            const bool Found = Pending.substr(0, End).find(Text) != std::string::npos;
            Pending.erase(0, End + 1);
            if (Found) return true;
        }
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Until - WallClock::now());
        if (Left.count() <= 0) return false;
        pollfd Poll = {Log, POLLIN, 0};
        if (poll(&Poll, 1, int(Left.count())) <= 0) continue;
        char Chunk[4096];
        const ssize_t Read = read(Log, Chunk, sizeof(Chunk));
        if (Read <= 0) return false;
        Pending.append(Chunk, size_t(Read));
    }
}
// One run of a program in a temporary folder of its own (made from Prefix,
// "/tmp/<Prefix>-XXXXXX"), its log on a pipe that Wait reads. The run is
// killed, and its folder removed, when it goes.
class FProgramRun
{
public:
    explicit FProgramRun(const char* Prefix)
    {
        std::string Template = std::string("/tmp/") + Prefix + "-XXXXXX";
        if (mkdtemp(Template.data())) Folder = Template;
    }
    ~FProgramRun()
    {
        if (Pid > 0)
        {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        if (Log >= 0) close(Log);
        std::error_code Ignored;
        if (!Folder.empty()) std::filesystem::remove_all(Folder, Ignored);
    }
    FProgramRun(const FProgramRun&) = delete;
    FProgramRun& operator=(const FProgramRun&) = delete;

    // The run's folder; empty when it could not be made.
    const std::string& Path() const { return Folder; }
    pid_t Program() const { return Pid; }
    bool Running() const { return Pid > 0; }

    // Starts the program as SpawnWithErrorPipe does.
    void Start(const char* Program, std::vector<std::string> Words, std::vector<std::string> Variables,
               const std::vector<std::string>& Dropped)
    {
        Pid = SpawnWithErrorPipe(Program, std::move(Words), std::move(Variables), Dropped, Log);
    }

    // Reads the log until a line holds Text; false when Within passes first
    // or the program ends.
    bool Wait(const char* Text, std::chrono::milliseconds Within)
    {
        return WaitForLogLine(Log, Pending, Text, Within);
    }

    // Waits for the program's end (its log read away meanwhile): its status.
    int End()
    {
        char Chunk[4096];
        while (read(Log, Chunk, sizeof(Chunk)) > 0)
        {
        }
        int ExitStatus = -1;
        waitpid(Pid, &ExitStatus, 0);
        Pid = -1;
        return ExitStatus;
    }

private:
    std::string Folder;
    pid_t Pid = -1;
    int Log = -1;
    std::string Pending;
};
} // namespace bench
