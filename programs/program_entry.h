// The programs' entry, apart from their main (launcher_main.cpp), and the
// launcher's start-up it hands over to (launcher_start_up.cpp): the
// programs, the tests that run the entry in-process and the traced programs
// call them. The late-bound packages (framework, game, the sound engine's
// output and the menus) are reached by weak references in
// program_entry.cpp: a program without them runs without them.
#pragma once

#include <cstdint>
#include <string>

// How much of the log reaches standard error (HALVORN_LOG), set by the
// entry and read by the launcher's log device; an LOGV_ value.
extern int32_t GLauncherLogVerbosity;

// What main does: the host's set-up (log level, clock, memory, the start
// settings' check, pad script, the desk over SDL, the launcher's and the
// sound engine's hooks), then LauncherMain.
int ProgramEntry(int argc, char** argv);
// ProgramEntry after the host's own set-up: the start-up steps in their order.
int LauncherMain(int argc, char** argv);

// Builds the launcher's command line from the arguments ("-usecrc" and the
// peer-start address first).
void LauncherBuildArguments(int argc, char** argv);
// The command line's parse of one start-up pass.
std::string LauncherParseCommandLine();
// LauncherBuildArguments and LauncherParseCommandLine in one.
std::string LauncherParseArguments(int argc, char** argv);
// One start of Core over the heap as it is now.
void LauncherStartCore(const char* CommandLine);
// The end of a run, exit and restart alike.
void LauncherEndRun();
// A restart within the process: ends the run, resets the heap and starts
// Core over it again.
void LauncherRestartCore(const char* CommandLine);
// The soft restart's clean-up between two start-up passes.
void LauncherSoftRestart();
// True when the soft restart follows the end of the main loop.
bool LauncherSoftRestartFollows();
// One start-up pass from the command-line parse to the end of the main
// loop; false when the program is to end.
bool LauncherStartupPass();
