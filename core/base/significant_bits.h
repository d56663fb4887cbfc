// The number of significant bits of a value, as the renderer sizes its
// bitmap materials: through single precision, so a value that rounds up to
// the next power of two there (above 2^24) counts one bit more. 0 for 0.
#pragma once

#include "core/base/core_types.h"

#include <cstring>

inline s32 appSignificantBits(u32 Value)
{
    if (Value == 0) return 0;
    const float AsFloat = float(Value);
    u32 Bits;
    std::memcpy(&Bits, &AsFloat, sizeof(Bits));
    return s32(((Bits >> 23) - 126) & 0xFF);
}
