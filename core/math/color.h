// 8-bit colours: red, green, blue, alpha in memory order, so that read as a
// little-endian 32-bit word alpha is the top byte. Four bytes, no cost.
#pragma once

#include "core/base/core_types.h"

#include <cstddef>

struct FColor
{
    u8 R;
    u8 G;
    u8 B;
    u8 A;

    // The colour as the little-endian word it is in memory (alpha in the top byte).
    u32 DWord() const { return u32(R) | (u32(G) << 8) | (u32(B) << 16) | (u32(A) << 24); }
    bool operator==(const FColor& Other) const = default;

    // Four components 0..1 to bytes: each x 255, truncated, clamped to 0..255.
    static FColor FromFloatRGBA(float R, float G, float B, float A)
    {
        auto Byte = [](float V)
        {
            const float Scaled = V * 255.0f;
            return u8(Scaled > 255.0f ? 255.0f : (Scaled >= 0.0f ? Scaled : 0.0f));
        };
        return FColor{Byte(R), Byte(G), Byte(B), Byte(A)};
    }
};
static_assert(sizeof(FColor) == 4 && offsetof(FColor, A) == 3);
