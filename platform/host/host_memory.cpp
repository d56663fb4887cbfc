/*
 * Maps the console's main and video memory at their fixed addresses, each twice over one shared
 * descriptor, so a write through one view shows in the other. MemoryInit has to succeed before
 * carved memory is touched; when a range is taken, it starts the program again with address
 * randomisation off. CarveUserMemory moves one top upwards under a lock, and nothing is given
 * back. Separately, a per-thread depth tells whether the thread is inside a SystemAllocationScope.
 */
#include "platform/host/host_memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/personality.h>
#include <unistd.h>

namespace host
{
namespace
{
// A depth rather than a flag, so leaving an inner scope (2 to 1) keeps the outer one in force.
thread_local int GSystemAllocationDepth = 0;
}

SystemAllocationScope::SystemAllocationScope()
{
    ++GSystemAllocationDepth;
}
SystemAllocationScope::~SystemAllocationScope()
{
    --GSystemAllocationDepth;
}
bool InSystemAllocationScope()
{
    return GSystemAllocationDepth > 0;
}

namespace
{
bool GMapped = false;
// Carving begins on the first page boundary at or after the heap area's end: a size of 5000 would
// round up to 8192.
uintptr_t GUserTop = kUserMemoryBase + ((kLauncherHeapAreaSize + 4095) & ~size_t(4095));
std::mutex GCarveLock;

[[noreturn]] void Fail(const char* What)
{
    std::fprintf(stderr, "host memory: %s: %s\n", What, std::strerror(errno));
    std::abort();
}

// Maps Fd at Address and at Address | kUncachedBit. Returns false when the
// address range is already in use.
bool MapTwice(int Fd, uintptr_t Address, size_t Size)
{
    for (uintptr_t At : {Address, Address | kUncachedBit})
    {
        void* P = mmap(reinterpret_cast<void*>(At), Size, PROT_READ | PROT_WRITE,
                       MAP_SHARED | MAP_FIXED_NOREPLACE, Fd, 0);
        if (P == MAP_FAILED)
        {
            if (errno == EEXIST) return false;
            Fail("mmap");
        }
        // Kernels that don't know MAP_FIXED_NOREPLACE take the address as a hint and may map
        // elsewhere.
        if (reinterpret_cast<uintptr_t>(P) != At)
        {
            munmap(P, Size);
            return false;
        }
    }
    return true;
}

int OpenBacking(const char* Name, size_t Size, const char* Path)
{
    int Fd = Path && *Path ? open(Path, O_RDWR | O_CREAT | O_CLOEXEC, 0600) : memfd_create(Name, MFD_CLOEXEC);
    if (Fd < 0) Fail("open backing");
    if (ftruncate(Fd, static_cast<off_t>(Size)) != 0) Fail("ftruncate");
    return Fd;
}

[[noreturn]] void ReexecWithoutRandomisation(char** argv)
{
    int Persona = personality(0xffffffff);
    // With randomisation already off, another start would meet the same conflict, so the program
    // ends here instead of looping.
    if (Persona == -1 || (Persona & ADDR_NO_RANDOMIZE) || !argv)
    {
        std::fprintf(stderr, "host memory: console addresses are taken and cannot be freed\n");
        std::abort();
    }
    personality(static_cast<unsigned long>(Persona | ADDR_NO_RANDOMIZE));
    execv("/proc/self/exe", argv);
    Fail("execv");
}
} // namespace

void MemoryInit(int /*argc*/, char** argv)
{
    if (GMapped) return;
    int MainFd = OpenBacking("halvorn-main", kMainMemorySize, nullptr);
    int VideoFd = OpenBacking("halvorn-vram", kVideoMemorySize, std::getenv("HALVORN_VRAM_FILE"));
    if (!MapTwice(MainFd, kMainMemoryBase, kMainMemorySize) ||
        !MapTwice(VideoFd, kVideoMemoryBase, kVideoMemorySize))
        ReexecWithoutRandomisation(argv);
    close(MainFd);
    close(VideoFd);
    GMapped = true;
}

bool MemoryReady()
{
    return GMapped;
}

unsigned char* LauncherHeapArea()
{
    return reinterpret_cast<unsigned char*>(kUserMemoryBase);
}

void* CarveUserMemory(size_t Size, size_t Align, const char* What)
{
    std::lock_guard<std::mutex> Lock(GCarveLock);
    if (Align == 0) Align = 16;
    // Rounds up to Align, which must be a power of two: with 16, an offset of 100 becomes 112.
    uintptr_t Start = (GUserTop + Align - 1) & ~(uintptr_t(Align) - 1);
    if (Start + Size > kUserMemoryEnd)
    {
        std::fprintf(stderr, "host memory: user memory exhausted carving %zu bytes for %s\n", Size, What);
        std::abort();
    }
    GUserTop = Start + Size;
    return reinterpret_cast<void*>(Start);
}

bool IsConsoleAddress(const void* Address)
{
    // Clearing the bit lets both views of a range pass the same check.
    uintptr_t A = reinterpret_cast<uintptr_t>(Address) & ~kUncachedBit;
    return (A >= kMainMemoryBase && A < kMainMemoryBase + kMainMemorySize) ||
           (A >= kVideoMemoryBase && A < kVideoMemoryBase + kVideoMemorySize);
}
} // namespace host
