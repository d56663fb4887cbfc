#include "platform/host/kernel/host_memory.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/host/kernel/setting_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace host
{
namespace
{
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
// The video-memory file's size as found, before it was sized (-1: no file).
long long GVideoFileBytes = -1;
uintptr_t GUserTop = kUserMemoryBase + ((kLauncherHeapAreaSize + 4095) & ~size_t(4095));
std::mutex GCarveLock;

// Set in a forked child while it takes its own copy of the memories: the
// program-end steps are its parent's (their threads are not in the child),
// so a failure there ends the child alone.
bool GCopyingForChild = false;

[[noreturn]] void Fail(const char* What)
{
    if (GCopyingForChild)
    {
        std::fprintf(stderr, "host memory: %s: %s\n", What, std::strerror(errno));
        std::_Exit(kHaltStatus);
    }
    host::HaltProgram("host memory: %s: %s", What, std::strerror(errno));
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
        if (reinterpret_cast<uintptr_t>(P) != At)
        {
            munmap(P, Size);
            return false;
        }
    }
    return true;
}

// A memory's file named by the setting Variable cannot serve: the program
// stops with the setting, the path and the reason, as the engine's own
// refusals do (status 3).
[[noreturn]] void RefuseBacking(const char* Variable, const char* Path, const std::string& Why)
{
    std::fprintf(stderr, "error: %s: the file %s %s\n", Variable, Path, Why.c_str());
    EndProgramNow(3);
}

// Path, when given, is the setting Variable's file: only a regular file (made
// when missing) can back a memory; a folder, device or pipe is refused.
int OpenBacking(const char* Name, size_t Size, const char* Path, const char* Variable)
{
    if (!Path || !*Path)
    {
        const int Fd = memfd_create(Name, MFD_CLOEXEC);
        if (Fd < 0) Fail("open backing");
        if (ftruncate(Fd, static_cast<off_t>(Size)) != 0) Fail("ftruncate");
        return Fd;
    }
    std::string Why;
    if (!CanWriteSettingFile(Path, Why)) RefuseBacking(Variable, Path, Why);
    const int Fd = open(Path, O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    struct stat Info;
    if (Fd < 0) RefuseBacking(Variable, Path, std::string("cannot be opened (") + std::strerror(errno) + ")");
    if (fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
        RefuseBacking(Variable, Path, "is not a regular file");
    GVideoFileBytes = Info.st_size;
    // Some regular files (those of /proc, say) open but cannot be mapped:
    // tried here, where the setting can still be named. The file is sized
    // only once it is mapped (SizeBacking): a start that runs again without
    // address randomisation finds it as it was.
    void* Probe = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
    if (Probe == MAP_FAILED)
        RefuseBacking(Variable, Path,
                      std::string("cannot be mapped as memory (") + std::strerror(errno) + ")");
    munmap(Probe, Size);
    return Fd;
}

void SizeBacking(int Fd, size_t Size, const char* Path, const char* Variable)
{
    if (Path && *Path && ftruncate(Fd, static_cast<off_t>(Size)) != 0)
        RefuseBacking(Variable, Path, std::string("cannot be sized (") + std::strerror(errno) + ")");
}

// The copy reads the whole memory, the parts the engine heap keeps poisoned
// for AddressSanitizer included: no checks, and the write goes straight to
// the kernel (the sanitizer's wrapper would check the buffer).
__attribute__((no_sanitize("address"))) bool PageIsZero(const uint64_t* Page, size_t Words)
{
    uint64_t Any = 0;
    for (size_t i = 0; i < Words; i++)
        Any |= Page[i];
    return Any == 0;
}

// The files behind the two memories, kept open so that a copy can skip the
// parts never written (holes read as zeros).
int GMainFd = -1;
int GVideoFd = -1;

// Replaces one memory (both of its addresses), backed by *Fd, by a private
// copy of its current contents, and makes *Fd the copy's file. Only the parts
// of the file that hold data are read (a hole was never written and reads as
// zeros), and pages that hold only zeros are left as holes.
void TakePrivateCopy(const char* Name, uintptr_t Base, size_t Size, int* SourceFd)
{
    int Fd = memfd_create(Name, MFD_CLOEXEC);
    if (Fd < 0 || ftruncate(Fd, static_cast<off_t>(Size)) != 0) Fail("fork copy");
    constexpr size_t kPage = 4096;
    auto CopyPages = [&](size_t From, size_t To)
    {
        for (size_t Page = From & ~(kPage - 1); Page < To && Page < Size; Page += kPage)
        {
            const void* At = reinterpret_cast<const void*>(Base + Page);
            if (PageIsZero(static_cast<const uint64_t*>(At), kPage / 8)) continue;
            if (syscall(SYS_pwrite64, Fd, At, kPage, static_cast<off_t>(Page)) != long(kPage))
                Fail("fork copy");
        }
    };
    // Where the file cannot tell its holes, every page is looked at.
    off_t Data = *SourceFd >= 0 ? lseek(*SourceFd, 0, SEEK_DATA) : -1;
    if (Data < 0 && errno != ENXIO)
        CopyPages(0, Size);
    else
        while (Data >= 0 && size_t(Data) < Size)
        {
            off_t Hole = lseek(*SourceFd, Data, SEEK_HOLE);
            if (Hole < 0) Hole = off_t(Size);
            CopyPages(size_t(Data), size_t(Hole));
            Data = lseek(*SourceFd, Hole, SEEK_DATA);
        }
    for (uintptr_t At : {Base, Base | kUncachedBit})
        if (mmap(reinterpret_cast<void*>(At), Size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, Fd, 0) ==
            MAP_FAILED)
            Fail("fork remap");
    if (*SourceFd >= 0) close(*SourceFd);
    *SourceFd = Fd;
}

// The memories are shared mappings, which a forked child would share with
// its parent (one heap used by two processes): the child gets its own copy
// at the same addresses.
void GiveChildItsOwnMemory()
{
    GCopyingForChild = true;
    TakePrivateCopy("halvorn-main", kMainMemoryBase, kMainMemorySize, &GMainFd);
    TakePrivateCopy("halvorn-vram", kVideoMemoryBase, kVideoMemorySize, &GVideoFd);
    GCopyingForChild = false;
}

[[noreturn]] void ReexecWithoutRandomisation(char** argv)
{
    int Persona = personality(0xffffffff);
    if (Persona == -1 || (Persona & ADDR_NO_RANDOMIZE) || !argv)
        host::HaltProgram("host memory: console addresses are taken and cannot be freed");
    personality(static_cast<unsigned long>(Persona | ADDR_NO_RANDOMIZE));
    execv("/proc/self/exe", argv);
    Fail("execv");
}
} // namespace

void MemoryInit(int /*argc*/, char** argv)
{
    if (GMapped) return;
    int MainFd = OpenBacking("halvorn-main", kMainMemorySize, nullptr, nullptr);
    const char* VideoFile = std::getenv("HALVORN_VRAM_FILE");
    int VideoFd = OpenBacking("halvorn-vram", kVideoMemorySize, VideoFile, "HALVORN_VRAM_FILE");
    if (!MapTwice(MainFd, kMainMemoryBase, kMainMemorySize) ||
        !MapTwice(VideoFd, kVideoMemoryBase, kVideoMemorySize))
        ReexecWithoutRandomisation(argv);
    SizeBacking(VideoFd, kVideoMemorySize, VideoFile, "HALVORN_VRAM_FILE");
    GMainFd = MainFd;
    GVideoFd = VideoFd;
    pthread_atfork(nullptr, nullptr, GiveChildItsOwnMemory);
    GMapped = true;
}

bool MemoryReady()
{
    return GMapped;
}

long long VideoMemoryFileBytesAtStart()
{
    return GVideoFileBytes;
}

unsigned char* LauncherHeapArea()
{
    return reinterpret_cast<unsigned char*>(kUserMemoryBase);
}

void ZeroConsoleMemory(void* Start, size_t Size)
{
    constexpr uintptr_t kPage = 4096;
    const uintptr_t From = reinterpret_cast<uintptr_t>(Start);
    const uintptr_t To = From + Size;
    const uintptr_t PagesFrom = (From + kPage - 1) & ~(kPage - 1);
    const uintptr_t PagesTo = To & ~(kPage - 1);
    // The memories are shared mappings of a memory file or of the video
    // memory's file: removing their pages punches holes that read as zeros.
    if (GMapped && IsConsoleAddress(Start) && IsConsoleAddress(reinterpret_cast<void*>(To - 1)) &&
        PagesFrom < PagesTo &&
        madvise(reinterpret_cast<void*>(PagesFrom), PagesTo - PagesFrom, MADV_REMOVE) == 0)
    {
        std::memset(Start, 0, PagesFrom - From);
        std::memset(reinterpret_cast<void*>(PagesTo), 0, To - PagesTo);
        return;
    }
    std::memset(Start, 0, Size);
}

void* CarveUserMemory(size_t Size, size_t Align, const char* What)
{
    {
        std::lock_guard<std::mutex> Lock(GCarveLock);
        if (Align == 0) Align = 16;
        const uintptr_t Start = (GUserTop + Align - 1) & ~(uintptr_t(Align) - 1);
        if (Start <= kUserMemoryEnd && Size <= kUserMemoryEnd - Start)
        {
            GUserTop = Start + Size;
            return reinterpret_cast<void*>(Start);
        }
    }
    // Halted without the lock: a program-end step may carve.
    host::HaltProgram("host memory: user memory exhausted carving %zu bytes for %s", Size, What);
}

namespace
{
struct HardwareRange
{
    uintptr_t Start, End;
};
HardwareRange GHardwareState[8] = {};
size_t GHardwareStateCount = 0;
} // namespace

void MarkHardwareState(const void* Start, size_t Size)
{
    if (GHardwareStateCount == sizeof(GHardwareState) / sizeof(GHardwareState[0]))
        host::HaltProgram("host memory: more than %zu ranges of hardware state",
                          sizeof(GHardwareState) / sizeof(GHardwareState[0]));
    const uintptr_t At = reinterpret_cast<uintptr_t>(Start);
    GHardwareState[GHardwareStateCount++] = {At, At + Size};
}

bool IsHardwareState(const void* Address)
{
    const uintptr_t At = reinterpret_cast<uintptr_t>(Address);
    for (size_t i = 0; i < GHardwareStateCount; i++)
        if (At >= GHardwareState[i].Start && At < GHardwareState[i].End) return true;
    return false;
}

bool IsConsoleAddress(const void* Address)
{
    uintptr_t A = reinterpret_cast<uintptr_t>(Address) & ~kUncachedBit;
    return (A >= kMainMemoryBase && A < kMainMemoryBase + kMainMemorySize) ||
           (A >= kVideoMemoryBase && A < kVideoMemoryBase + kVideoMemorySize);
}
} // namespace host
