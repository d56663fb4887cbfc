// The engine's allocator interface. Every engine allocation goes through the
// global interface pointer GAllocator and names its owner with a tag text
// ("new", "POOL", "FArray", ...); the heap keeps nothing of the tag.
// Before the launcher's heap set-up, and after the service-global reset that
// precedes a restart, GAllocator is the null allocator, which hands out
// nothing.
#pragma once

#include "core/base/core_types.h"

// Thirteen operations, in the console's slot order. Slots without a described
// effect keep their return values.
class FAllocator
{
public:
    virtual void* Malloc(u32 Size, const char* Tag) = 0;             // 0
    virtual u32 Query1() { return 0; }                               // 1
    virtual void* Realloc(void* Ptr, u32 Size, const char* Tag) = 0; // 2
    virtual void Free(void* Ptr) = 0;                                // 3
    virtual void Unused4() {}                                        // 4
    virtual void Unused5() {}                                        // 5
    virtual void Unused6() {}                                        // 6
    virtual void Unused7() {}                                        // 7
    virtual void Init() {}                                           // 8
    virtual void Unused9() {}                                        // 9
    virtual void Unused10() {}                                       // 10
    virtual void Unused11() {}                                       // 11
    virtual u32 Query12() { return 0; }                              // 12

protected:
    ~FAllocator() = default;
};

// Returns null for every allocation and ignores every free.
class FNullAllocator final : public FAllocator
{
public:
    void* Malloc(u32, const char*) override { return nullptr; }
    void* Realloc(void*, u32, const char*) override { return nullptr; }
    void Free(void*) override {}
};

extern FNullAllocator GNullAllocator;
extern FAllocator* GAllocator;
// 0 until the heap allocator's Init has run, then 1.
extern s32 GAllocatorReady;

// An allocation tag passed to the tagged global new. It is a type of its own
// so that placement new on a char buffer (`new (CharPtr) T`) still picks the
// standard placement form: a char* converts to this tag only by a
// user-defined conversion, which ranks below the conversion to void*.
struct FAllocTag
{
    const char* Text;
    constexpr FAllocTag(const char* InText) : Text(InText) {}
};

// Tagged global new: `new ("Tag") T`. Like plain new, it uses the engine heap
// once that is set up (core/memory/heap_allocator.h).
void* operator new(size_t Size, FAllocTag Tag);
void* operator new[](size_t Size, FAllocTag Tag);
void operator delete(void* Ptr, FAllocTag Tag) noexcept;
void operator delete[](void* Ptr, FAllocTag Tag) noexcept;
