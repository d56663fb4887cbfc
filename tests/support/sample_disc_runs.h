// Test support for the runs of a program's entry over the sample disc: a
// copy of the built disc in the run's own folder, and each run in a child
// process of its own, since the engine keeps state in statics that a run
// leaves behind on the heap, so every run starts from a fresh copy of the
// test's process.
#pragma once

#include "platform/psp/base/user_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A file's bytes, whole; empty when it cannot be read.
inline std::string ReadFileBytes(const std::filesystem::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    std::stringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
}

// Reads the profile record at Path, lets Change alter it and writes it back;
// false when the file does not hold a readable profile.
inline bool EditProfileFile(const std::string& Path, const std::function<void(FUserConfig&)>& Change)
{
    u8 Bytes[kUserConfigSize] = {};
    std::ifstream(Path, std::ios::binary).read(reinterpret_cast<char*>(Bytes), sizeof(Bytes));
    FUserConfig Profile{};
    if (!ReadUserConfig(Bytes, sizeof(Bytes), Profile)) return false;
    Change(Profile);
    WriteUserConfig(Profile, Bytes);
    std::ofstream(Path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(Bytes), sizeof(Bytes));
    return true;
}

// The variables a test's run of a program sets, or a relaunch passes on to
// the next program: a child that starts a program unsets them all first, so
// that none of the test's own environment reaches the run, then sets those
// its run wants.
inline void UnsetRunVariables()
{
    for (const char* Name :
         {"HALVORN_PAD_SCRIPT", "HALVORN_VRAM_FILE", "HALVORN_PAD_EPOCH", "HALVORN_STATE_HASH_FILE",
          "HALVORN_WAV_FILE", "HALVORN_WAV_APPEND", "HALVORN_CLOCK_START", "HALVORN_SCREEN_PNG",
          "HALVORN_LOG", "HALVORN_MAP", "HALVORN_FRAMES", "HALVORN_TRACED_START", "HALVORN_TRACED_KILL",
          "HALVORN_TRACED_LINK_CUT", "HALVORN_TRACED_FRAMES", "HALVORN_TRACED_RELAUNCH_FRAMES",
          "HALVORN_SAVES_SEEN"})
        unsetenv(Name);
}

// In a child just forked from the process Parent: it ends with Parent (at
// once when Parent has gone already), writes its output into the file Log
// and works in Folder; exit status 127 when it cannot.
inline void EnterRunChild(pid_t Parent, const std::string& Log, const std::filesystem::path& Folder)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != Parent) _exit(127);
    const int Out = open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (Out < 0 || chdir(Folder.c_str()) != 0) _exit(127);
    dup2(Out, 1);
    dup2(Out, 2);
}

// In a forked child: replaces it with Program run with Arguments (the first
// is the program's name); exit status 127 when it cannot start.
[[noreturn]] inline void ExecProgram(const char* Program, std::vector<std::string>& Arguments)
{
    std::vector<char*> Argv;
    for (std::string& Argument : Arguments)
        Argv.push_back(Argument.data());
    Argv.push_back(nullptr);
    execv(Program, Argv.data());
    _exit(127);
}

// Copies the disc folder Disc (its devices' folders) into Root.
inline void CopySampleDisc(const char* Disc, const std::string& Root)
{
    std::filesystem::copy(Disc, Root,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

// Runs Body in a child process and waits for it; the child's failures are
// printed there and make it exit with 1, which fails the calling test.
template <class F> void RunInChild(F Body)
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
