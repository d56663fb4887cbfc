// The scan of the static data for addresses in a discarded engine heap.
#include "core/memory/heap_leftovers.h"

#include "core/base/program_symbols.h"
#include "core/base/trace.h"
#include "core/memory/heap_allocator.h"
#include "platform/host/kernel/host_memory.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>
#include <vector>

namespace
{
struct FMarkedRange
{
    uintptr_t Start;
    uintptr_t End;
};
FMarkedRange GMarkedRanges[32] = {};
u32 GMarkedRangeCount = 0;

bool IsMarked(uintptr_t At)
{
    // The heap's own bookkeeping, which its reset clears.
    const uintptr_t Heap = reinterpret_cast<uintptr_t>(&GHeapAllocator);
    if (At >= Heap && At < Heap + sizeof(GHeapAllocator)) return true;
    if (host::IsHardwareState(reinterpret_cast<const void*>(At))) return true;
    for (u32 i = 0; i < GMarkedRangeCount; i++)
        if (At >= GMarkedRanges[i].Start && At < GMarkedRanges[i].End) return true;
    return false;
}

// Where a found word lies, for its name: in the program's writable data or
// its thread-local storage, or in another library's.
struct FWordPlace
{
    bool bProgram;
    bool bThreadLocal;
    // The word's offset from its module's load address (the program's is 0:
    // the offset is the address its symbol table gives) or from the start of
    // its thread-local block (as the table gives thread-local symbols).
    uintptr_t Offset;
    const char* Module; // another library's file
};

struct FScan
{
    bool bLibraries; // shared libraries' data, else the program's own
    uintptr_t Low, High;
    FHeapLeftover* Found;
    FWordPlace* Places;
    u32 MaxFound;
    u32 Count;
};

// The words of static data are read as they are, redzones between the
// sanitizer build's globals included, and words other threads write
// meanwhile (the display thread's state): a value read in passing is only
// compared, never used, so those reads are no race of the program's.
void NoteWord(FScan& Scan, uintptr_t At, uintptr_t Word, FWordPlace Place, uintptr_t SymbolBase)
{
    if (IsMarked(At)) return;
    if (Scan.Count < Scan.MaxFound)
    {
        FHeapLeftover& Leftover = Scan.Found[Scan.Count];
        Leftover.Where = reinterpret_cast<const void*>(At);
        Leftover.Points = Word;
        Leftover.bProgram = Place.bProgram;
        Place.Offset = At - SymbolBase;
        Scan.Places[Scan.Count] = Place;
    }
    Scan.Count++;
}

// A half read as a field of its own: a small number or another such address.
// Not the top half of a 64-bit pointer (shared libraries map at 0x7fxx'...,
// a position-independent program at 0x55xx'...), whose low half can fall in
// the area by chance.
bool SmallOrInRange(const FScan& Scan, u32 Half)
{
    return Half < 0x4000u || (Half >= Scan.Low && Half < Scan.High);
}

__attribute__((no_sanitize("address"), no_sanitize("undefined"), no_sanitize("thread"))) void
ScanWords(FScan& Scan, uintptr_t Start, size_t Bytes, FWordPlace Place, uintptr_t SymbolBase)
{
    const uintptr_t First = (Start + 7) & ~uintptr_t(7);
    const uintptr_t End = Start + Bytes;
    for (uintptr_t At = First; At + 8 <= End; At += 8)
    {
        const uintptr_t Word = *reinterpret_cast<const uintptr_t*>(At);
        if (Word >= Scan.Low && Word < Scan.High)
        {
            NoteWord(Scan, At, Word, Place, SymbolBase);
            continue;
        }
        // The program keeps many console addresses in 32-bit words (the
        // heap's area lies below 4 GB): where the check halts, each half is
        // read too. A half counts when the other half reads as a field of
        // its own (zero, a small number, another such address), not as the
        // rest of a 64-bit value (a double's or a hash's low bits).
        if (!Place.bProgram) continue;
        const u32 Low = u32(Word), High = u32(Word >> 32);
        if (Low >= Scan.Low && Low < Scan.High && SmallOrInRange(Scan, High))
            NoteWord(Scan, At, Low, Place, SymbolBase);
        if (High >= Scan.Low && High < Scan.High && SmallOrInRange(Scan, Low))
            NoteWord(Scan, At + 4, High, Place, SymbolBase);
    }
}

int ScanModule(dl_phdr_info* Info, size_t, void* Data)
{
    FScan& Scan = *static_cast<FScan*>(Data);
    const bool bProgram = !Info->dlpi_name || !Info->dlpi_name[0];
    if (bProgram == Scan.bLibraries) return 0;
    for (int i = 0; i < Info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& Header = Info->dlpi_phdr[i];
        const FWordPlace Place = {bProgram, Header.p_type == PT_TLS, 0, Info->dlpi_name};
        if (Header.p_type == PT_LOAD && (Header.p_flags & PF_W))
            ScanWords(Scan, Info->dlpi_addr + Header.p_vaddr, Header.p_memsz, Place, Info->dlpi_addr);
        else if (Header.p_type == PT_TLS && Info->dlpi_tls_data)
            ScanWords(Scan, reinterpret_cast<uintptr_t>(Info->dlpi_tls_data), Header.p_memsz, Place,
                      reinterpret_cast<uintptr_t>(Info->dlpi_tls_data));
    }
    return 0;
}

void NameLeftover(FHeapLeftover& Leftover, const FWordPlace& Place,
                  const std::vector<FProgramSymbol>& Symbols)
{
    if (!Place.bProgram)
    {
        std::snprintf(Leftover.Name, sizeof(Leftover.Name), "%s%s + 0x%zx", Place.Module,
                      Place.bThreadLocal ? " (thread-local)" : "", size_t(Place.Offset));
        return;
    }
    for (const FProgramSymbol& Symbol : Symbols)
    {
        if ((Symbol.Type == STT_TLS) != Place.bThreadLocal || Place.Offset < Symbol.Value ||
            Place.Offset >= Symbol.Value + (Symbol.Size ? Symbol.Size : 1))
            continue;
        int Status = 0;
        char* Readable = abi::__cxa_demangle(Symbol.Name.c_str(), nullptr, nullptr, &Status);
        std::snprintf(Leftover.Name, sizeof(Leftover.Name), "%s + %zu",
                      Status == 0 ? Readable : Symbol.Name.c_str(), size_t(Place.Offset - Symbol.Value));
        std::free(Readable);
        return;
    }
    std::snprintf(Leftover.Name, sizeof(Leftover.Name), "the program's %s 0x%zx (no symbol)",
                  Place.bThreadLocal ? "thread-local offset" : "data at", size_t(Place.Offset));
}
} // namespace

u32 FindHeapLeftovers(const void* Base, u32 Size, FHeapLeftover* Found, u32 MaxFound, bool bLibraries)
{
    if (!Base || Size <= 1) return 0;
    // The scan's own memory (the symbol table is large) never comes from
    // the heap it looks at.
    host::SystemAllocationScope HostScope;
    std::vector<FWordPlace> Places(MaxFound);
    FScan Scan = {bLibraries,
                  reinterpret_cast<uintptr_t>(Base) + 1,
                  reinterpret_cast<uintptr_t>(Base) + Size,
                  Found,
                  Places.data(),
                  MaxFound,
                  0};
    dl_iterate_phdr(&ScanModule, &Scan);
    if (Scan.Count && MaxFound)
    {
        // The program's data and thread-local symbols.
        const std::vector<FProgramSymbol> Symbols = appReadProgramSymbols(
            [](unsigned Type, const char*) { return Type == STT_OBJECT || Type == STT_TLS; });
        for (u32 i = 0; i < Scan.Count && i < MaxFound; i++)
            NameLeftover(Found[i], Places[i], Symbols);
    }
    return Scan.Count;
}

void appStaticHoldsNoEngineMemory(const void* Start, u32 Size)
{
    const uintptr_t At = reinterpret_cast<uintptr_t>(Start);
    for (u32 i = 0; i < GMarkedRangeCount; i++)
        if (GMarkedRanges[i].Start == At) return;
    check(GMarkedRangeCount < sizeof(GMarkedRanges) / sizeof(GMarkedRanges[0]));
    GMarkedRanges[GMarkedRangeCount++] = {At, At + Size};
}

namespace
{
// The crash's line, written at each restart: the handler only writes it.
char GRestartCrashLine[200] = {};
size_t GRestartCrashLength = 0;
u32 GRestartCount = 0;

void NameRestartInCrash(int Signal)
{
    [[maybe_unused]] const ssize_t Written = write(2, GRestartCrashLine, GRestartCrashLength);
    // The action is the default again (SA_RESETHAND): the signal ends the
    // program as it would have.
    raise(Signal);
}
} // namespace

void appNoteRestartForCrashes()
{
    ++GRestartCount;
    GRestartCrashLength = size_t(std::snprintf(
        GRestartCrashLine, sizeof(GRestartCrashLine),
        "crash after %u soft restart(s): memory of the engine heap the restart discarded may still be in use "
        "(one pointer away, or kept by a shared library: core/memory/heap_leftovers.h)\n",
        GRestartCount));
    GRestartCrashLength = std::min(GRestartCrashLength, sizeof(GRestartCrashLine) - 1);
    for (int Signal : {SIGSEGV, SIGBUS})
    {
        struct sigaction Old = {};
        if (sigaction(Signal, nullptr, &Old) != 0 || Old.sa_handler != SIG_DFL || (Old.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction Action = {};
        Action.sa_handler = NameRestartInCrash;
        Action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&Action.sa_mask);
        sigaction(Signal, &Action, nullptr);
    }
}

void appResetHeapForRestart()
{
    appNoteRestartForCrashes();
    const u8* Base = GHeapAllocator.GetHeapBase();
    const u32 Size = GHeapAllocator.GetHeapSize();
    GHeapAllocator.Reset();
    // A shared library never holds engine memory: its words that look like
    // addresses in the area are values (a driver's constants), only counted,
    // in the log (nothing a player needs to read).
    if (const u32 LibraryWords = FindHeapLeftovers(Base, Size, nullptr, 0, true))
        appTrace(3,
                 "restart: %u word(s) of shared libraries' data look like addresses in the discarded heap "
                 "(values of their own, not engine memory)",
                 LibraryWords);
    // Every word is listed on standard error, the first few in the message.
    constexpr u32 kListed = 64, kNamed = 4;
    FHeapLeftover Found[kListed]; // on the stack: a static copy would be found too
    const u32 Count = FindHeapLeftovers(Base, Size, Found, kListed);
    if (!Count) return;
    const bool bHalt = appRestartCheckHalts();
    for (u32 i = 0; i < Count && i < kListed; i++)
        std::fprintf(stderr, "%s: %s (at %p) holds 0x%zx\n",
                     bHalt ? "heap left over" : "warning: heap left over", Found[i].Name, Found[i].Where,
                     size_t(Found[i].Points));
    char Message[1000] = {};
    size_t Used = size_t(
        std::snprintf(Message, sizeof(Message),
                      "%u static word(s) still hold addresses in the engine heap that the restart "
                      "discards (each needs its forget registered beside it with appForgetAtRestart "
                      "or appForgetArrayAtRestart, or appStaticHoldsNoEngineMemory for a value that is "
                      "no address: docs/extending.md, \"A static that holds engine-heap memory\"):",
                      Count));
    for (u32 i = 0; i < Count && i < kNamed && Used < sizeof(Message); i++)
        Used += size_t(std::snprintf(Message + Used, sizeof(Message) - Used, "\n  %s (at %p) holds 0x%zx",
                                     Found[i].Name, Found[i].Where, size_t(Found[i].Points)));
    // The tests halt on it; a player's program goes on: a value that happens
    // to lie in the area (a time in microseconds, say) reads the same as an
    // address, and the tests are where a missed forget is to be found.
    if (bHalt) appFatalError("%s", Message);
    std::fprintf(stderr, "warning: %s\n", Message);
}

bool appRestartCheckHalts()
{
    const char* Check = std::getenv("HALVORN_RESTART_CHECK");
    return Check && std::strcmp(Check, "halt") == 0;
}
