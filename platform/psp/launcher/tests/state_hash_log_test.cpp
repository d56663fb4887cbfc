// The state log's closing line: written once at every end of the program, by
// the launcher's own end, by a quit that ends the process at once, by the
// desk's forced end, by a termination signal (also in a program without a
// picture output) and by a relaunch, with the desynchronisation bits as they
// are at that end.
#include "platform/psp/launcher/state_hash_log.h"

#include "platform/host/desk/host_desk.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/psp_loadexec.h"

#include <gtest/gtest.h>

#include <csignal>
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

enum class EEnd
{
    Launcher, // the launcher's own end, then exit
    Quit,     // the exit callback's quit
    Forced,   // the desk's forced end of a program that did not quit in time
    Signal,   // SIGTERM to a headless program without PNG frames
    Relaunch, // the loader replaces the program with the next one
};

s32 QuitHandler(s32, s32, void*)
{
    sceKernelExitGame();
    return 0;
}

// Runs one program end in a child process (the log and the exit handlers
// belong to a process) and answers the log it left.
std::string LogOfChild(const std::string& Path, EEnd End)
{
    std::remove(Path.c_str());
    const pid_t Pid = fork();
    if (Pid == 0)
    {
        setenv(kStateHashFileVariable, Path.c_str(), 1);
        GTestBits = 1;
        NoteDesyncBitsAtEveryExit(GTestBits);
        NoteLockstepFrameState(1, 0xabcd);
        if (End == EEnd::Launcher) NoteDesyncBitsAtExit(GTestBits);
        GTestBits = 3;
        host::SetExitGameHook(nullptr);
        switch (End)
        {
        case EEnd::Launcher:
            std::exit(0);
        case EEnd::Quit:
            sceKernelExitGame();
            break;
        case EEnd::Forced:
            host::EndDeskNow(0);
        case EEnd::Relaunch:
        {
            // The next program: one that writes nothing to the log.
            host::SetLoadExecHook(
                [](const std::string&, const std::vector<std::string>&)
                {
                    host::PrepareForExec();
                    execl("/bin/sh", "sh", "-c", "exit 0", static_cast<char*>(nullptr));
                    return int32_t(-1);
                });
            char Arguments[] = "s\0-uEdram ";
            SceKernelLoadExecParam Parameters = {16, sizeof(Arguments), Arguments, nullptr};
            sceKernelLoadExec("host0:HALVORN_PSP.PRX", &Parameters);
            break;
        }
        case EEnd::Signal:
        {
            host::DeskOptions Headless;
            Headless.Window = host::DeskOptions::Choice::Off;
            Headless.Audio = host::DeskOptions::Choice::Off;
            host::StartDesk(Headless, host::DeskBackend());
            sceKernelRegisterExitCallback(sceKernelCreateCallback("exit", &QuitHandler, nullptr));
            raise(SIGTERM);
            // The quit comes as the exit callback.
            host::WaitForCallbackNotification();
            break;
        }
        }
        _exit(9); // the end came back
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
        EEnd End;
        const char* Log;
    };
    const FCase Cases[] = {
        // The launcher's end writes the bits it has; the exit after it adds nothing.
        {"launcher_end", EEnd::Launcher, "1 0000abcd\ndesync 1\n"},
        // The other ends come at once: the line carries the bits then.
        {"quit", EEnd::Quit, "1 0000abcd\ndesync 3\n"},
        {"forced", EEnd::Forced, "1 0000abcd\ndesync 3\n"},
        {"signal", EEnd::Signal, "1 0000abcd\ndesync 3\n"},
        // A relaunch closes this program's part of the log: a desync that
        // ended a match stays in it after the front end's own part.
        {"relaunch", EEnd::Relaunch, "1 0000abcd\ndesync 3\n"},
    };
    for (const FCase& Case : Cases)
    {
        const std::string Path =
            testing::TempDir() + "state_hash_log_" + Case.Name + "_" + std::to_string(getpid()) + ".txt";
        EXPECT_EQ(LogOfChild(Path, Case.End), Case.Log) << Case.Name;
    }
}

} // namespace
