// Test support: short spellings of the values tests write most, a name from
// its text and an engine vector from its components.
#pragma once

#include "core/math/engine_math.h"
#include "core/text/names.h"

inline FName N(const char* Text)
{
    return FName::FromText(Text, 1);
}

inline FVector V(float X, float Y, float Z = 0.0f, float W = 0.0f)
{
    return {X, Y, Z, W};
}

// The offset of a member from the start of its object, as a property's offset.
inline s32 OffsetIn(const void* Base, const void* Member)
{
    return s32(static_cast<const u8*>(Member) - static_cast<const u8*>(Base));
}
