// The engine allocator served straight from the C library, for fuzz targets
// whose code allocates through GAllocator but needs no Core set up.
#pragma once

#include "core/memory/allocator.h"

#include <cstdlib>

class FFuzzLibraryAllocator final : public FAllocator
{
public:
    void* Malloc(u32 Size, const char*) override { return std::malloc(Size ? Size : 1); }
    void* Realloc(void* Ptr, u32 Size, const char*) override { return std::realloc(Ptr, Size ? Size : 1); }
    void Free(void* Ptr) override { std::free(Ptr); }
};
