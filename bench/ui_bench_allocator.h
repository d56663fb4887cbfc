// The engine allocator of the UI benchmarks: the C library's malloc, with a
// count of the calls, so a benchmark reports the runtime's heap calls per
// operation.
#pragma once

#include "core/memory/allocator.h"

#include <cstdlib>

class FCountingAllocator final : public FAllocator
{
public:
    void* Malloc(u32 Size, const char*) override
    {
        ++Calls;
        return std::malloc(Size ? Size : 1);
    }
    void* Realloc(void* Ptr, u32 Size, const char*) override
    {
        ++Calls;
        if (!Size)
        {
            std::free(Ptr);
            return nullptr;
        }
        return std::realloc(Ptr, Size);
    }
    void Free(void* Ptr) override { std::free(Ptr); }

    u64 Calls = 0;
};
