// The state log's closing line: written once at every end of the program, by
// the launcher's own end or by a quit that ends the process through exit,
// with the desynchronisation bits as they are at that end.
#include "platform/psp/launcher/state_hash_log.h"

#include "platform/host/psp_kernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

u32 GTestBits = 0;

// Runs one program end in a child process (the log and the exit handlers
// belong to a process) and answers the log it left.
std::string LogOfChild(const std::string& Path, bool bLauncherEnd)
{
    std::remove(Path.c_str());
    const pid_t Pid = fork();
    if (Pid == 0)
    {
        setenv(kStateHashFileVariable, Path.c_str(), 1);
        GTestBits = 1;
        NoteDesyncBitsAtEveryExit(GTestBits);
        NoteLockstepFrameState(1, 0xabcd);
        if (bLauncherEnd) NoteDesyncBitsAtExit(GTestBits);
        GTestBits = 3;
        if (bLauncherEnd) std::exit(0);
        host::SetExitGameHook(nullptr);
        sceKernelExitGame();
        _exit(9); // the quit came back
    }
    int Status = -1;
    waitpid(Pid, &Status, 0);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
    std::ifstream In(Path);
    std::stringstream Text;
    Text << In.rdbuf();
    std::remove(Path.c_str());
    return Text.str();
}

TEST(StateHashLogTest, EveryEndOfTheProgramClosesTheLogOnce)
{
    struct FCase
    {
        const char* Name;
        bool bLauncherEnd;
        const char* Log;
    };
    const FCase Cases[] = {
        // The launcher's end writes the bits it has; the exit after it adds nothing.
        {"launcher_end", true, "1 0000abcd\ndesync 1\n"},
        // A quit ends the process at once: the line carries the bits then.
        {"quit", false, "1 0000abcd\ndesync 3\n"},
    };
    for (const FCase& Case : Cases)
    {
        const std::string Path =
            testing::TempDir() + "state_hash_log_" + Case.Name + "_" + std::to_string(getpid()) + ".txt";
        EXPECT_EQ(LogOfChild(Path, Case.bLauncherEnd), Case.Log) << Case.Name;
    }
}

} // namespace
