#include "core/memory/allocator.h"

#include "core/memory/heap_allocator.h"

FNullAllocator GNullAllocator;
FAllocator* GAllocator = &GNullAllocator;
s32 GAllocatorReady = 0;

// Any program that uses the allocator globals also links the engine heap and,
// with it, the global operators new and delete defined beside it.
extern FAllocator* GHeapAllocatorLink;
FAllocator* GHeapAllocatorLink = &GHeapAllocator;
