// The executable loader: starts another program in place of the running one.
// On the host, the console path's file name without ".PRX" names a program in
// the running program's folder ("disc0:/.../HALVORN_PSP_M.PRX" starts
// HALVORN_PSP_M), which replaces this process with the loader's arguments;
// video memory stays in its file (HALVORN_VRAM_FILE) across the exec. Tests
// install a hook that captures the request instead.
#pragma once

#include "platform/host/kernel/psp_types.h"

#include <functional>
#include <string>
#include <vector>

struct SceKernelLoadExecParam
{
    SceSize size; // 16 on the console
    SceSize args; // bytes of argp, terminators included
    void* argp;   // zero-terminated arguments, one after the other
    const char* key;
};

extern "C"
{
    // Returns only when the start was refused (host::CheckProgram's answer,
    // or the exec's own failure); an accepted start does not return. A
    // program that cannot start is refused before anything is prepared for
    // the exec.
    int32_t sceKernelLoadExec(const char* Path, SceKernelLoadExecParam* Parameters);
}

namespace host
{
// Receives the console path and the arguments; what it returns is the
// loader's answer (a hook that returns 0 lets the caller go on). Null
// restores the real loader.
using LoadExecHook =
    std::function<int32_t(const std::string& Path, const std::vector<std::string>& Arguments)>;
void SetLoadExecHook(LoadExecHook Hook);
// What passes to the next program before the exec replaces this one (the
// desk's held frame, frame count and WAV file): StartDesk installs the
// desk's PrepareDeskForExec here. Without it (no desk started) the exec
// passes nothing on. Null removes it.
void SetExecPreparation(void (*Prepare)());
// Another preparation, run after the desk's (the state log's closing line,
// the ad hoc network's key chains); one added twice runs once. At most 8.
void AddExecPreparation(void (*Prepare)());
// Undoes what the preparations left that would outlast a failed exec (the
// desk's held frame file): StartDesk installs the desk's UndoDeskExec. Null
// removes it.
void SetExecUndo(void (*Undo)());
// Runs the preparations and notes the test clock's time: what a loader
// calls just before its exec.
void PrepareForExec();
// The host program a console path names: its file name less ".PRX" in the
// running program's folder; empty when it names none.
std::string LoadExecProgram(const char* Path);
// Whether the exec can start Program: 0, or the loader's refusal:
// kSceErrorNoSuchFile (missing), kSceErrorIsDirectory (a folder),
// kSceErrorPermission (not executable), kSceErrorUnsupportedProgram (a
// device or pipe, an empty file, or a file that is neither a program of
// the machine's format nor a script).
int32_t CheckProgram(const std::string& Program);
// A refusal of the loader in words, to follow "cannot be started: ".
std::string LoadExecRefusal(int32_t Result);
// The arguments of a parameter block, split at the terminators.
std::vector<std::string> LoadExecArguments(const SceKernelLoadExecParam* Parameters);
} // namespace host
