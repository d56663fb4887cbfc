/*
 * Steps a wrapping 32-bit linear congruential generator once per byte and lets its top four bits
 * choose text or noise.
 */
#include "core/tests/support/asset_bytes.h"

std::vector<u8> AssetLikeBytes(size_t Size, u32 Seed)
{
    static const char Text[] = "tile_mesh";
    std::vector<u8> Out(Size);
    for (size_t i = 0; i < Size; i++)
    {
        Seed = Seed * 1664525u + 1013904223u;
        Out[i] = (Seed >> 28) < 12 ? u8(Text[i % 9]) : u8((Seed >> 20) & 0x3F);
    }
    return Out;
}
