// The launcher's heap set-up: hands its static area to the engine heap before
// any engine object exists. The aligned allocation that Core calls
// (MallocAligned) and the arena's allocator live in
// core/base/launcher_services.h, since Core is built first; the arena's lock
// rules are in launcher_arena.h.
#pragma once

#include "core/base/core_types.h"
#include "core/base/launcher_services.h"

// The engine heap: the area's start moved up to 16 bytes, and its size.
extern u8* GEngineHeapStart;
extern u32 GEngineHeapSize;

// Sets up GHeapAllocator over the launcher's heap area (start moved up to a
// 16-byte boundary) and installs it in GAllocator; zeroes it first unless
// memory-image mode ("-ufl") is on, where the image overwrites it anyway. Runs again after a Reset of
// the heap for a restart inside the process.
void SetupDynamicMemoryManager();
