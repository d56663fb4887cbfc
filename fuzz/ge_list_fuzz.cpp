// Fuzz target: the software GE executing arbitrary display lists over
// arbitrary console memory. An input is a recorded list's body as it stands
// before compression (the list's address, the register file it begins with,
// the spans of memory it reads: commands, vertices, indices, textures,
// palettes), or a whole recording as a program writes it (compressed), so
// recorded frames are its seeds: the box room's frame with its spans of
// zeros left out (memory starts from zeros), and the menu's, the campaign's
// and the network map's frames as recorded. Every input runs over memory
// and registers of its own: both memories start from zeros, the spans are
// laid in, the registers put back, and the list runs for at most a frame's
// worth of commands (a list that jumps to itself ends there), each draw of
// at most kMostVertices vertices (the console's count field allows 65,535,
// which with a list of such draws would take hours here), and no further
// once some eight screens' worth of fragments are drawn. Drawing,
// clipping, vertex decoding, texture reads and transfers must stay inside
// console memory whatever the list says.
#include "core/memory/allocator.h"
#include "platform/host/ge/ge_capture.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/ge/ge_executor.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_ge.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
// More commands than a frame's list holds, and more vertices than a frame's
// largest draw (a skinned figure) takes.
constexpr size_t kMostCommands = size_t(1) << 14;
constexpr uint32_t kMostVertices = 1024;
// Fragments: some eight screens' worth, a frame's overdraw and more.
constexpr uint64_t kMostPixels = uint64_t(1) << 20;
// A frame's recorded reads stay well below this.
constexpr size_t kMostInputBytes = size_t(4) << 20;

// Copies memory the engine heap may keep poisoned for AddressSanitizer
// (the heap's free blocks): unchecked, word by word.
__attribute__((no_sanitize("address"))) void CopyUnchecked(void* To, const void* From, size_t Bytes)
{
    auto* T = static_cast<volatile uint64_t*>(To);
    const auto* F = static_cast<const volatile uint64_t*>(From);
    for (size_t I = 0; I < Bytes / 8; ++I)
        T[I] = F[I];
}

// Where another target's engine heap lives in main memory (the replay
// program runs every target in one process), both memories are kept in the
// C library's memory and put back after the input; alone, the target starts
// each input from zeroed memories.
class FConsoleMemoryScope
{
public:
    FConsoleMemoryScope()
    {
        if (GAllocatorReady)
        {
            Kept = static_cast<uint8_t*>(std::malloc(host::kVideoMemorySize + host::kMainMemorySize));
            if (!Kept) __builtin_trap();
            CopyUnchecked(Kept, Video(), host::kVideoMemorySize);
            CopyUnchecked(Kept + host::kVideoMemorySize, Main(), host::kMainMemorySize);
        }
        host::ZeroConsoleMemory(Video(), host::kVideoMemorySize);
        host::ZeroConsoleMemory(Main(), host::kMainMemorySize);
    }
    ~FConsoleMemoryScope()
    {
        if (!Kept) return;
        CopyUnchecked(Video(), Kept, host::kVideoMemorySize);
        CopyUnchecked(Main(), Kept + host::kVideoMemorySize, host::kMainMemorySize);
        std::free(Kept);
    }
    FConsoleMemoryScope(const FConsoleMemoryScope&) = delete;
    FConsoleMemoryScope& operator=(const FConsoleMemoryScope&) = delete;

private:
    static void* Video() { return reinterpret_cast<void*>(host::kVideoMemoryBase); }
    static void* Main() { return reinterpret_cast<void*>(host::kMainMemoryBase); }
    uint8_t* Kept = nullptr;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    // The console's memories, mapped once; no engine heap is set up over them.
    static const bool Mapped = []
    {
        char Name[] = "ge_list_fuzz";
        char* Argv[] = {Name, nullptr};
        host::MemoryInit(1, Argv);
        return true;
    }();
    (void)Mapped;
    if (Size > kMostInputBytes) return 0;
    host::ge::Capture Recorded;
    if (!host::ge::ParseCaptureBody(Data, Size, Recorded) && !host::ge::ParseCapture(Data, Size, Recorded))
        return 0;
    FConsoleMemoryScope Memory;
    if (!host::ge::LoadCaptureMemory(Recorded)) __builtin_trap(); // parsed spans lie in console memory
    // The registers as recorded, then the list a command at a time, each draw
    // cut to the vertices allowed before it runs.
    host::ge::RunCapture(Recorded, 0);
    host::ge::ListContext List;
    List.Pc = Recorded.ListAddress;
    const uint64_t PixelsBefore = host::ge::Counters().Pixels;
    for (size_t N = 0; N < kMostCommands && host::ge::Counters().Pixels - PixelsBefore < kMostPixels; ++N)
    {
        if (auto* Word = static_cast<uint32_t*>((List.Pc & 3) == 0 ? host::GeToHost(List.Pc) : nullptr);
            Word && (*Word >> 24) == host::ge::PRIM && (*Word & 0xFFFF) > kMostVertices)
            *Word = (*Word & ~0xFFFFu) | kMostVertices;
        const uint32_t Before = List.Pc;
        const host::ge::RunEnd End = host::ge::RunListCommands(List, 1);
        if (End != host::ge::RunEnd::Broken || List.Pc == Before) break;
    }
    return 0;
}
