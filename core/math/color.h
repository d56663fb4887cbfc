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
};
static_assert(sizeof(FColor) == 4 && offsetof(FColor, A) == 3);
