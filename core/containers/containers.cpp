/*
 * Moves and resizes raw element storage for the array templates, which construct and destroy the
 * elements around these calls. Num or Max is set first, and Realloc then brings the memory into
 * line with it. FArray keeps spare room to save reallocations, while FSArray reallocates on every
 * change of count.
 */
#include "core/containers/containers.h"

#include "core/base/launcher_services.h"

#include <cstring>

void FArray::Realloc(s32 ElementSize)
{
    // An array without storage that is asked for none keeps none: the
    // allocators answer a null, zero-size request with a fresh block, which
    // an emptied string then dropped when it took another's buffer.
    if (!Data && !Max) return;
    if (Data && Num > Max / 10)
    {
        if (GMainLoopRunning)
        {
            // With the main loop running, a filled array asking for 5000 elements gets 6000.
            if (Max >= 5000) Max += Max / 5;
        }
        else if (Max >= 20000)
            Max += Max / 10;
    }
    Data = GAllocator->Realloc(Data, u32(Max) * u32(ElementSize), "FArray");
}

void FArray::Remove(s32 Index, s32 Count, s32 ElementSize)
{
    if (Count == 0) return;
    u8* Bytes = static_cast<u8*>(Data);
    std::memmove(Bytes + size_t(Index) * ElementSize, Bytes + size_t(Index + Count) * ElementSize,
                 size_t(Num - Index - Count) * ElementSize);
    Num -= Count;
    // Widened so the products cannot overflow. With Max 150, 100 remaining elements just pass the
    // two-thirds test (300 >= 300).
    bool MostlyFull = 3 * s64(Num) >= 2 * s64(Max) && s64(Max - Num) * ElementSize < 16384;
    // An array emptied while it has capacity fails both tests, so its block is freed.
    bool LittleSpare = Max - Num < 65 && Num != 0;
    if (MostlyFull || LittleSpare) return;
    Max = Num;
    Realloc(ElementSize);
}

void* ArrayAddNew(FArray& Array, s32 ElementSize)
{
    s32 Index = Array.Num;
    Array.Num += 1;
    if (Array.Num > Array.Max)
    {
        Array.Max = Array.Num + 8;
        Array.Realloc(ElementSize);
    }
    // Computed after Realloc, which may have moved the block.
    return static_cast<u8*>(Array.Data) + size_t(Index) * ElementSize;
}

void FSArray::Realloc(s32 ElementSize)
{
    Data = GAllocator->Realloc(Data, u32(Num) * u32(ElementSize), "SArray");
}

void FSArray::Remove(s32 Index, s32 Count, s32 ElementSize)
{
    if (Count == 0) return;
    u8* Bytes = static_cast<u8*>(Data);
    std::memmove(Bytes + size_t(Index) * ElementSize, Bytes + size_t(Index + Count) * ElementSize,
                 size_t(Num - Index - Count) * ElementSize);
    Num -= Count;
    Realloc(ElementSize);
}

void* SArrayAddNew(FSArray& Array, s32 ElementSize)
{
    s32 Index = Array.Num;
    Array.Num += 1;
    Array.Realloc(ElementSize);
    return static_cast<u8*>(Array.Data) + size_t(Index) * ElementSize;
}
