#include "platform/psp/launcher/state_hash_log.h"

#include "core/base/trace.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/setting_files.h"
#include "platform/host/kernel/psp_loadexec.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
// Opened at the first line; appended to, so that the programs of one relaunch
// chain share the file.
std::FILE* StateHashLog()
{
    static std::FILE* Log = nullptr;
    static bool Tried = false;
    if (Tried) return Log;
    Tried = true;
    const char* Path = std::getenv(kStateHashFileVariable);
    if (!Path || !*Path) return nullptr;
    host::SystemAllocationScope HostScope;
    // The start named a path that cannot be written (a folder, a pipe, a
    // device) and went on without the log: it is not opened now either, and
    // never so that the open could wait for a reader.
    std::string Why;
    const int Fd = host::OpenSettingFileToAppend(Path, Why);
    if (Fd < 0) return nullptr;
    if (!(Log = fdopen(Fd, "a")))
    {
        close(Fd);
        return nullptr;
    }
    std::setvbuf(Log, nullptr, _IOLBF, 0);
    return Log;
}

// The bits to write at exit; null once the closing line is written.
std::atomic<const u32*> GBitsAtExit = nullptr;

void WriteBitsAtExit()
{
    if (const u32* Bits = GBitsAtExit.exchange(nullptr)) NoteDesyncBitsAtExit(*Bits);
}
} // namespace

void NoteLockstepFrameState(s32 Frame, u32 Hash)
{
    if (std::FILE* Log = StateHashLog()) std::fprintf(Log, "%d %08x\n", Frame, Hash);
}

void NoteDesyncBitsAtExit(u32 DesyncBits)
{
    GBitsAtExit = nullptr;
    host::SystemAllocationScope HostScope;
    appTrace(3, "GNetDesyncBits %u", DesyncBits);
    if (std::FILE* Log = StateHashLog()) std::fprintf(Log, "desync %u\n", DesyncBits);
}

void NoteDesyncBitsAtEveryExit(const u32& Bits)
{
    static const bool Registered = []
    {
        host::SystemAllocationScope HostScope;
        // The quit ends the program at once, through neither exit nor the launcher.
        host::AtProgramEnd(&WriteBitsAtExit);
        // A relaunch ends the program too: the next one starts its own
        // part of the log, and a desync that ended a match stays in it.
        host::AddExecPreparation(&WriteBitsAtExit);
        return std::atexit(&WriteBitsAtExit) == 0;
    }();
    (void)Registered;
    GBitsAtExit = &Bits;
}
