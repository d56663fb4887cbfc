// Test support for the runs of a whole program, as a player's run starts
// it: headless, in a child process over a copy of the disc in the run's
// folder, on the manual clock, with a pad script and its sound counted into
// a WAV file. The including test target defines SAMPLE_DISC_DIR and the
// programs' paths (PROGRAM_M, PROGRAM_SP, TRACED_PROGRAM_M, TRACED_PROGRAM_SP).
#pragma once

#include "tests/support/sample_disc_runs.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// How a program is run over a copy of the disc.
struct FProgramRun
{
    bool SinglePlayer;
    // The map; null: the loader's start, through the disc's video memory
    // (its record names the front end), as scripts/run starts the program.
    const char* Map;
    const char* Frames;
    // The pad script; empty: none.
    const char* Pad;
    // The frames written as PNG files into the run's "frames" folder
    // (HALVORN_SCREEN_PNG_FRAMES); none when null.
    const char* PngFrames = nullptr;
    // The traced build, which prints the maps and pages as they change; its
    // relaunches play RelaunchFrames frames each.
    bool Traced = false;
    const char* RelaunchFrames = nullptr;
};

// Runs the program as a player's run starts it, headless, with its sound
// into Wav; its exit status (128 + the signal's number when a signal ended
// it). A disc already copied into the folder's "disc" is used as it is.
inline int RunProgram(const FProgramRun& Run, const std::filesystem::path& Folder,
                      const std::filesystem::path& Wav)
{
    namespace fs = std::filesystem;
    // A test may have copied and changed the disc before.
    const fs::path Disc = Folder / "disc";
    if (!fs::exists(Disc)) fs::copy(SAMPLE_DISC_DIR, Disc, fs::copy_options::recursive);
    const fs::path Pad = Folder / "pad_script.txt";
    std::ofstream(Pad) << Run.Pad;
    const std::string Log = (Folder / "log.txt").string();
    const char* Program = Run.Traced         ? (Run.SinglePlayer ? TRACED_PROGRAM_SP : TRACED_PROGRAM_M)
                          : Run.SinglePlayer ? PROGRAM_SP
                                             : PROGRAM_M;
    std::vector<std::string> Arguments = {Program, Run.Map ? Run.Map : "-uEdram "};
    // The loader's start takes its frame limit from the traced build (its
    // command line is the record's).
    if (Run.Map) Arguments.insert(Arguments.end(), {"-framelimit", Run.Frames});
    const fs::path Vram = Folder / "video.vram";
    if (!Run.Map) fs::copy_file(Disc / "start.vram", Vram);
    std::fflush(stdout);
    const pid_t Parent = getpid();
    const pid_t Pid = fork();
    if (Pid == 0)
    {
        EnterRunChild(Parent, Log, Folder);
        UnsetRunVariables();
        setenv("HALVORN_ROOT", Disc.c_str(), 1);
        if (*Run.Pad) setenv("HALVORN_PAD_SCRIPT", Pad.c_str(), 1);
        setenv("HALVORN_CLOCK", "manual", 1);
        setenv("HALVORN_SCREEN", "headless", 1);
        setenv("HALVORN_AUDIO", "count", 1);
        setenv("HALVORN_WAV_FILE", Wav.c_str(), 1);
        setenv("HALVORN_ADHOC_DIR", (Folder / "adhoc").c_str(), 1);
        if (Run.PngFrames)
        {
            fs::create_directories(Folder / "frames");
            setenv("HALVORN_SCREEN_PNG", (Folder / "frames").c_str(), 1);
            setenv("HALVORN_SCREEN_PNG_FRAMES", Run.PngFrames, 1);
        }
        if (!Run.Map) setenv("HALVORN_VRAM_FILE", Vram.c_str(), 1);
        if (Run.Traced && !Run.Map) setenv("HALVORN_TRACED_FRAMES", Run.Frames, 1);
        if (Run.RelaunchFrames) setenv("HALVORN_TRACED_RELAUNCH_FRAMES", Run.RelaunchFrames, 1);
        ExecProgram(Program, Arguments);
    }
    int Status = 0;
    if (Pid < 0 || waitpid(Pid, &Status, 0) != Pid) return -1;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}
