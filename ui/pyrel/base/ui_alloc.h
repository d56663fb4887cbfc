// The UI runtime's memory: every object, vector and string buffer of the
// runtime comes from UiAlloc and goes back through UiFree. Both use the engine
// allocator with the tag "PYREL", so the runtime's blocks are told apart from
// the engine's in every heap report. A failed allocation answers null and the
// runtime treats it as "object not created"; nothing throws.
#pragma once

#include "core/base/core_types.h"

#include <new>
#include <utility>

namespace pyrel
{
// A block of at least Size bytes from the engine allocator, or null. The
// second argument is accepted and ignored.
void* UiAlloc(u32 Size, u32 Unused = 0);
// Returns a block of UiAlloc; null is allowed.
void UiFree(void* Block);

// Base of the runtime's heap classes: `new T(...)` allocates with UiAlloc and
// answers null (without running the constructor) when that fails; `delete`
// (the deleting destructor) returns the memory to UiFree.
struct UiAllocated
{
    static void* operator new(size_t Size) noexcept { return UiAlloc(u32(Size)); }
    static void operator delete(void* Block) noexcept { UiFree(Block); }
};
} // namespace pyrel
