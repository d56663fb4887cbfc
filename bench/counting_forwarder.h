// The engine allocator of benchmarks that count heap calls: forwards to the
// allocator in place (the engine heap) and counts the calls that take memory.
#pragma once

#include "core/memory/allocator.h"

class FCountingForwarder final : public FAllocator
{
public:
    explicit FCountingForwarder(FAllocator* InInner) : Inner(InInner) {}
    void* Malloc(u32 Size, const char* Tag) override
    {
        ++Calls;
        return Inner->Malloc(Size, Tag);
    }
    void* Realloc(void* Ptr, u32 Size, const char* Tag) override
    {
        ++Calls;
        return Inner->Realloc(Ptr, Size, Tag);
    }
    void Free(void* Ptr) override { Inner->Free(Ptr); }

    FAllocator* Inner;
    u64 Calls = 0;
};
