// The console's memory, mapped on this host at the console's own addresses so
// that every address the engine keeps in a 32-bit word is real.
//   main memory  32 MB at 0x08000000, uncached mirror at 0x48000000
//   video memory  2 MB at 0x04000000, uncached mirror at 0x44000000
// Each mirror is the same shared mapping seen at a second address. Video
// memory is backed by a file when HALVORN_VRAM_FILE names one, so that it
// outlives the process across a relaunch into the other executable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host
{
constexpr uintptr_t kUncachedBit = 0x40000000;
constexpr uintptr_t kVideoMemoryBase = 0x04000000;
constexpr size_t kVideoMemorySize = 2 * 1024 * 1024;
constexpr uintptr_t kMainMemoryBase = 0x08000000;
constexpr size_t kMainMemorySize = 32 * 1024 * 1024;
// The kernel's volatile memory: 4 MB that a game may lock and use.
constexpr uintptr_t kVolatileMemoryBase = 0x08400000;
constexpr size_t kVolatileMemorySize = 4 * 1024 * 1024;
// User memory, where the launcher's static areas and the thread stacks lie.
constexpr uintptr_t kUserMemoryBase = 0x08800000;
constexpr uintptr_t kUserMemoryEnd = kMainMemoryBase + kMainMemorySize;
// The launcher's static heap area handed to the engine heap.
constexpr size_t kLauncherHeapAreaSize = 18750000;

// Maps both memories. Where the address space is already taken (address
// randomisation placed something there) the program re-executes itself with
// randomisation off, once. Safe to call more than once; halts the program
// (HaltProgram) on failure.
void MemoryInit(int argc, char** argv);
bool MemoryReady();
// The size HALVORN_VRAM_FILE's file had when MemoryInit found it (0 when it
// was made then), before it was sized to video memory; -1 without the
// setting. A record the loader left in a file too short to hold it is told
// by this.
long long VideoMemoryFileBytesAtStart();

// The launcher's static heap area (kLauncherHeapAreaSize bytes, in user memory).
unsigned char* LauncherHeapArea();

// Sets Size bytes of console memory from Start to zero. The whole pages in
// the range are handed back to the kernel instead of written (they read as
// zeros again, at both addresses), so a large area that is mostly never used
// costs neither the writes nor the page faults; the partial pages at its ends
// are written.
void ZeroConsoleMemory(void* Start, size_t Size);

// Takes size bytes of user memory, aligned; for stacks and launcher areas.
// Never freed. The program halts (HaltProgram) when user memory is exhausted.
void* CarveUserMemory(size_t Size, size_t Align, const char* What);

// True when Address lies in main memory (either mirror) or video memory.
bool IsConsoleAddress(const void* Address);

// The console's services keep their own state (paths, handles, kernel
// objects) apart from the engine: while a scope is open on a thread, the
// global operator new takes memory from the C library even after the engine
// heap is set up, so a heap reset for a restart never pulls the ground from
// under the host layer. Every service entry point opens one.
class SystemAllocationScope
{
public:
    SystemAllocationScope();
    ~SystemAllocationScope();
    SystemAllocationScope(const SystemAllocationScope&) = delete;
    SystemAllocationScope& operator=(const SystemAllocationScope&) = delete;
};
bool InSystemAllocationScope();

// Static data of the host layer that keeps console addresses as the console's
// hardware registers do (the GE's): left as they are when the engine heap is
// rebuilt, and read only once the engine has set them again. The check that
// no static keeps a discarded heap (core/memory/heap_leftovers.h) passes them
// over. At most 8 ranges; more halts the program.
void MarkHardwareState(const void* Start, size_t Size);
bool IsHardwareState(const void* Address);
} // namespace host
