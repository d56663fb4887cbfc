// The check behind a soft restart's heap reset. The restart forgets, without
// freeing, everything that lived on the engine heap and builds the heap again
// in place; a static (global or function-local) that still holds an address
// in the discarded heap would later read, free or reallocate a block that the
// next pass has handed to someone else. So once the heap is forgotten, every
// word of the program's static data (the writable segments of the program
// and of each library it loaded, and the calling thread's static thread-local
// storage) is read, and a word that holds an address inside the discarded
// heap halts the program with the static's name. The program's own data is
// read as 64-bit words and as aligned 32-bit words (console addresses kept
// in 32-bit fields), a half counting where the other half reads as a field
// of its own (zero, a number below 65536, another such address); a 32-bit
// address beside a larger value reads as one 64-bit value and is not seen.
// The scan reads a few megabytes once per restart; names are looked up in
// the program's own symbol table only when something is found.
//
// What it cannot see: memory one pointer away (a block of the C library's
// heap, or of a shared library, that holds an engine-heap address), and
// engine memory that a shared library keeps (its words are only counted:
// the C++ library's global locale made with a facet from the engine heap
// crashes after the restart with nothing named). A crash after a restart
// says that a restart came before it (appNoteRestartForCrashes).
//
// What keeps engine-heap memory in a static registers its forget beside the
// static (appForgetAtRestart, appForgetArrayAtRestart, core/core_startup.h);
// a static whose words point into the heap area but are never used after the
// restart says so with appStaticHoldsNoEngineMemory.
#pragma once

#include "core/base/core_types.h"

#include <cstdint>

// A static word that holds an address in the discarded heap.
struct FHeapLeftover
{
    const void* Where = nullptr; // the word
    uintptr_t Points = 0;        // the address it holds
    // The word lies in the program's own static data (its code and every
    // library of ours are linked into it), not in a shared library's.
    bool bProgram = false;
    // The static that holds the word (demangled, with the word's offset in
    // it), or the library's file and the word's offset in it.
    char Name[256] = {};
};

// Reads the static data for words that hold an address in [Base + 1,
// Base + Size) (the area's base itself is the launcher's, never a block's),
// skipping the heap allocator's own bookkeeping and the ranges marked by
// appStaticHoldsNoEngineMemory: the program's own data (its code and every
// library of ours are linked into it), or with bLibraries the data of the
// shared libraries it loaded. Fills up to MaxFound entries and returns how
// many words were found in all.
u32 FindHeapLeftovers(const void* Base, u32 Size, FHeapLeftover* Found, u32 MaxFound,
                      bool bLibraries = false);

// Marks Size bytes of static data from Start as holding no engine-heap memory
// that is used after a restart. At most 32 ranges; more is a fatal check.
void appStaticHoldsNoEngineMemory(const void* Start, u32 Size);

// The restart's heap reset: the engine heap forgets its area and pools
// (FHeapAllocator::Reset), then every static of the program still holding
// an address in it is listed on standard error, naming each. With
// HALVORN_RESTART_CHECK=halt (the test programs and the traced programs set
// it) that halts the program; a player's program goes on with a warning,
// since a value that happens to lie in the area (a time, a count) reads the
// same as an address. Words in shared libraries' data (the C library, the
// GL driver) are only counted: those libraries never see engine memory.
void appResetHeapForRestart();

// Whether a static found by the restart's check halts the program
// (HALVORN_RESTART_CHECK=halt).
bool appRestartCheckHalts();

// Counts a soft restart (appResetHeapForRestart calls it) so that a crash
// that follows (SIGSEGV, SIGBUS) names it on standard error before the
// program dies of the signal: what the check cannot see shows up as such a
// crash. Only where those signals still have their default action (a
// sanitizer's own handler is left in place).
void appNoteRestartForCrashes();
