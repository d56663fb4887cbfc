// The launcher's heap set-up: hands its static area to the engine heap before
// any engine object exists. The aligned allocation that Core calls
// (MallocAligned) and the volatile-memory arena live in
// core/launcher_services.h, since Core is built first.
#pragma once

#include "core/base/core_types.h"
#include "core/base/launcher_services.h"

// Memory-image mode ("-ufl"): the image overwrites the heap, so the set-up
// does not zero it. Set by the command-line parse before the heap set-up.
extern s32 GUseMemoryImage;

// Sets up GHeapAllocator over the launcher's heap area (start moved up to a
// 16-byte boundary) and installs it in GAllocator. Runs again after a Reset of
// the heap for a restart inside the process.
void SetupDynamicMemoryManager();
