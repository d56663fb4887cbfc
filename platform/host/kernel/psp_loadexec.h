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
    // Returns only when the start was refused (kSceErrorNoSuchFile for an
    // unknown program); an accepted start does not return.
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
// Runs the preparations and notes the test clock's time: what a loader
// calls just before its exec.
void PrepareForExec();
// The arguments of a parameter block, split at the terminators.
std::vector<std::string> LoadExecArguments(const SceKernelLoadExecParam* Parameters);
} // namespace host
