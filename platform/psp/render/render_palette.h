// The table of glow colours. Glowing surfaces write a small index into the
// stencil bits of the draw buffer; the glow pass loads this table as the
// GE's colour look-up table to turn the indices back into colours. Index 0
// means no glow and stays 0; indices are handed out from 255 downwards.
// Entries are in the GE's colour order (red in the low byte, then green,
// blue, alpha), premultiplied by their alpha. The table is saved with the
// offline display lists.
#pragma once

#include "core/base/core_types.h"

class FArchive;

class PSPRenderPalette
{
public:
    static constexpr s32 kEntries = 256;

    // The one instance, created and reset on first call.
    static PSPRenderPalette* GetInstance();

    // The new index, or 0 when the table is full. The same colour added
    // twice gets two indices.
    s32 AddColor(u8 Blue, u8 Green, u8 Red, u8 Alpha);
    void Reset();
    // The entry for 1..255, 0 for any other index.
    u32 GetEntry(s32 Index) const;
    // Writes only for 1..255.
    void SetEntry(s32 Index, u32 Color);
    // The used count, then the used entries from 255 down.
    void Save(FArchive& Ar);
    // A record with more than 255 entries is refused: the table stays empty
    // and the archive reports an error.
    void Load(FArchive& Ar);

    u32 Entries[kEntries];
    // The next index to hand out; entries FreeIndex + 1 .. 255 are in use.
    s32 FreeIndex;
};

extern PSPRenderPalette* PSPRenderPaletteInstance;
