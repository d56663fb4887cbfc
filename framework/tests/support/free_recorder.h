// Test support: while it lives, an allocator in front of GAllocator that
// notes every block freed, in order, so a test sees which storage a
// destructor returned and in which order. Everything else passes through.
#pragma once

#include "core/memory/allocator.h"

#include <algorithm>
#include <vector>

class FFreeRecorder final : public FAllocator
{
public:
    FFreeRecorder() : Inner(GAllocator) { GAllocator = this; }
    ~FFreeRecorder() { GAllocator = Inner; }
    FFreeRecorder(const FFreeRecorder&) = delete;
    FFreeRecorder& operator=(const FFreeRecorder&) = delete;

    void* Malloc(u32 Size, const char* Tag) override { return Inner->Malloc(Size, Tag); }
    void* Realloc(void* Ptr, u32 Size, const char* Tag) override
    {
        if (Ptr && Size == 0) Freed.push_back(Ptr);
        return Inner->Realloc(Ptr, Size, Tag);
    }
    void Free(void* Ptr) override
    {
        if (Ptr) Freed.push_back(Ptr);
        Inner->Free(Ptr);
    }
    bool WasFreed(const void* Ptr) const { return std::find(Freed.begin(), Freed.end(), Ptr) != Freed.end(); }
    // Where Ptr stands in the order of frees; -1 when it was not freed.
    s32 FreeOrder(const void* Ptr) const
    {
        auto It = std::find(Freed.begin(), Freed.end(), Ptr);
        return It == Freed.end() ? -1 : s32(It - Freed.begin());
    }

    std::vector<const void*> Freed;

private:
    FAllocator* Inner;
};
