#include "platform/psp/render/render_palette.h"

#include "core/io/archive.h"
#include "platform/host/kernel/host_memory.h"

#include <new>

PSPRenderPalette* PSPRenderPaletteInstance = nullptr;

PSPRenderPalette* PSPRenderPalette::GetInstance()
{
    if (!PSPRenderPaletteInstance)
    {
        // The GE loads the table from where it lies, so it lives in console
        // memory: one slot of user memory, reused when the instance is
        // dropped with the heap it was made on.
        static void* Slot = host::CarveUserMemory(sizeof(PSPRenderPalette), 64, "glow palette");
        PSPRenderPaletteInstance = new (Slot) PSPRenderPalette;
        PSPRenderPaletteInstance->Reset();
    }
    return PSPRenderPaletteInstance;
}

s32 PSPRenderPalette::AddColor(u8 Blue, u8 Green, u8 Red, u8 Alpha)
{
    if (FreeIndex < 1) return 0;
    const s32 Index = FreeIndex--;
    const float Scale = Alpha / 255.0f;
    Entries[Index] = static_cast<u32>(Red * Scale) | static_cast<u32>(Green * Scale) << 8 |
                     static_cast<u32>(Blue * Scale) << 16 | u32(Alpha) << 24;
    return Index;
}

void PSPRenderPalette::Reset()
{
    for (u32& Entry : Entries)
        Entry = 0;
    FreeIndex = kEntries - 1;
}

u32 PSPRenderPalette::GetEntry(s32 Index) const
{
    return Index >= 1 && Index < kEntries ? Entries[Index] : 0;
}

void PSPRenderPalette::SetEntry(s32 Index, u32 Color)
{
    if (Index >= 1 && Index < kEntries) Entries[Index] = Color;
}

void PSPRenderPalette::Save(FArchive& Ar)
{
    s32 Used = kEntries - 1 - FreeIndex;
    Ar << Used;
    for (s32 Index = kEntries - 1; Index > FreeIndex; --Index)
        Ar.Serialize(&Entries[Index], 4);
}

void PSPRenderPalette::Load(FArchive& Ar)
{
    Reset();
    u32 Used = 0;
    Ar << Used;
    // A count above 255 would write below Entries[0]: refuse the record.
    if (Used > u32(kEntries - 1))
    {
        Ar.Error = 1;
        return;
    }
    for (u32 N = 0; N < Used; ++N)
        Ar.Serialize(&Entries[kEntries - 1 - N], 4);
    FreeIndex = kEntries - 1 - static_cast<s32>(Used);
}
