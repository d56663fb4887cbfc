/*
 * Fills whole blocks with a constant level and then overwrites the first four bytes of each with
 * its header and number.
 */
#include "tools/sound_fixtures/vag_builder.h"

namespace
{
// Nibble 7 in every sample: a steady positive level.
constexpr char kLevel = 0x77;
} // namespace

std::string BuildVagBlocks(u32 Count, u32 First)
{
    std::string Bytes(size_t(Count) * kVagBlockBytes, kLevel);
    for (u32 b = 0; b < Count; ++b)
    {
        char* Block = &Bytes[size_t(b) * kVagBlockBytes];
        const u32 Number = First + b;
        Block[0] = 0;
        Block[1] = 0;
        // Only the low 16 bits are kept, so block 65537 reads back as 1.
        Block[2] = char(Number & 0xFF);
        Block[3] = char((Number >> 8) & 0xFF);
    }
    return Bytes;
}

u32 VagBlockNumber(const u8* Block)
{
    return u32(Block[2]) | u32(Block[3]) << 8;
}
