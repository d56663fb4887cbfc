/*
 * Starts the engine with the null allocator in place and the ready flag clear.
 */
#include "core/allocator.h"

FNullAllocator GNullAllocator;
FAllocator* GAllocator = &GNullAllocator;
s32 GAllocatorReady = 0;
