/*
 * Forwards the runtime's allocations to GAllocator; freeing null does nothing here.
 */
#include "ui/pyrel/base/ui_alloc.h"

#include "core/memory/allocator.h"

namespace pyrel
{
void* UiAlloc(u32 Size, u32)
{
    return GAllocator->Malloc(Size, "PYREL");
}

void UiFree(void* Block)
{
    if (Block) GAllocator->Free(Block);
}
} // namespace pyrel
