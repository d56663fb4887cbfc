#include "platform/psp/state_hash_log.h"

#include "core/base/trace.h"
#include "platform/host/host_memory.h"

#include <cstdio>
#include <cstdlib>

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
    Log = std::fopen(Path, "a");
    if (Log) std::setvbuf(Log, nullptr, _IOLBF, 0);
    return Log;
}
} // namespace

void NoteLockstepFrameState(s32 Frame, u32 Hash)
{
    if (std::FILE* Log = StateHashLog()) std::fprintf(Log, "%d %08x\n", Frame, Hash);
}

void NoteDesyncBitsAtExit(u32 DesyncBits)
{
    appTrace(3, "GNetDesyncBits %u", DesyncBits);
    if (std::FILE* Log = StateHashLog()) std::fprintf(Log, "desync %u\n", DesyncBits);
}
