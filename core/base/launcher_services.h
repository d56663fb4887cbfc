// The launcher's globals and services that Core reads or calls. They live in
// Core because Core is built first and uses them; the launcher sets the flags
// from its command line and drives the volatile-memory arena.
//
// The volatile-memory arena is the console's 4 MB of extra memory, held only
// while locked. It is a two-ended bump allocator: allocations come from the
// bottom or the top, nothing is freed one by one, and an unlock forgets it all.
#pragma once

#include "core/base/core_types.h"

// Start-up map name taken from the command line (no extension); filled before
// the heap set-up, which sizes its pools by it.
constexpr u32 kStartupMapNameSize = 256;
extern char GStartupMapName[kStartupMapNameSize];

// 1 while the launcher's main loop runs.
extern s32 GMainLoopRunning;
// Set while the launcher loads through link lists ("-ul", "-ufl", "-mfl").
extern s32 GLinkListMode;
// Set by "-ml": link-list recording.
extern s32 GLinkListRecording;
// On at start: re-creatable data goes to volatile memory rather than the heap.
extern s32 GUseVolatileMemory;

// printf-style output to the debug console; prints nothing in this build.
int DebugPrint(const char* Format, ...) __attribute__((format(printf, 1, 2)));

// Arena state. g_writingPointer is 0 while the arena is not locked.
extern u8* GVolatileBase;
extern u32 GVolatileSize;
extern u8* GVolatileEnd;
extern u8* g_writingPointer;
extern u8* g_reverseWritingPointer;

// True when Address lies in the locked arena, base inclusive, end exclusive;
// false while the arena is not locked.
bool qelVolatileContains(const void* Address);
// Size bytes, 4-byte aligned, from the arena's top when FromTop is set, else
// from its bottom. Locks the arena on first use. Running out of arena is a
// fatal check; nothing moves then.
void* qelVolatileAlloc(u32 Size, s32 FromTop);
// The same at an alignment that is a power of two.
void* qelVolatileAllocAligned(u32 Size, u32 Alignment, s32 FromTop);
// Unlocks the arena and forgets every allocation in it.
void qelVolatileRelease();

// Allocates from the engine heap with the given alignment and no tag.
void* MallocAligned(u32 Alignment, u32 Size);
