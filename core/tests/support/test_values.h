// Test support: short spellings of the values tests write most, a name from
// its text and an engine vector from its components.
#pragma once

#include "core/math/engine_math.h"
#include "core/text/names.h"

#include <bit>
#include <cstddef>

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

// The size a script subclass starts its fields at: the end of the last
// field, rounded to 16 for the records with vectors (vector-aligned classes
// and their script subclasses end on 16 bytes). A native class whose script
// subclasses add fields leaves no padding after its last member: its size
// equals this for that member.
template <class T, class M> size_t EndOfMember(M T::*Member)
{
    const size_t End = size_t(std::bit_cast<std::ptrdiff_t>(Member)) + sizeof(M);
    return alignof(T) >= 16 ? (End + 15) / 16 * 16 : End;
}
