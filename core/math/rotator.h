// Rotators and the angle units they count in.
// A rotator is three signed 32-bit angles at 65536 units a turn; values past
// a half turn are legal and simply wrap through the trigonometry. Each
// conversion between units and radians has its own scale (see below) and they
// are not interchangeable: a rotator turned into a vector and back need not
// give the same integers. Plain integer record, 12 bytes, no cost beyond the
// arithmetic.
#pragma once

#include "core/base/core_types.h"

#include <bit>
#include <cstddef>

// The single-precision values one step below π and 2π; the conversions are
// defined with these, not with the nearest floats.
inline constexpr float kAnglePi = 3.1415925f;
inline constexpr float kAngleTwoPi = 6.283185f;
static_assert(std::bit_cast<u32>(kAnglePi) == 0x40490FDAu && std::bit_cast<u32>(kAngleTwoPi) == 0x40C90FDAu);

// Rotator units to radians for the rotation builders: float(units) · 2 · π · 2⁻¹⁶.
inline float RotatorUnitsToRadians(s32 Units)
{
    return static_cast<float>(Units) * 2.0f * kAnglePi * (1.0f / 65536.0f);
}

struct FRotator
{
    s32 Pitch;
    s32 Yaw;
    s32 Roll;

    // Component-wise with 32-bit wrap-around and no normalisation.
    FRotator operator+(const FRotator& B) const
    {
        return {Wrap(u32(Pitch) + u32(B.Pitch)), Wrap(u32(Yaw) + u32(B.Yaw)), Wrap(u32(Roll) + u32(B.Roll))};
    }
    FRotator operator-(const FRotator& B) const
    {
        return {Wrap(u32(Pitch) - u32(B.Pitch)), Wrap(u32(Yaw) - u32(B.Yaw)), Wrap(u32(Roll) - u32(B.Roll))};
    }
    // Exact comparison: 0 and 65536 differ.
    bool operator==(const FRotator& B) const = default;

    // Every component reduced to -32768..32767 (its low 16 bits as a signed value).
    FRotator Normalize() const { return {NormalizeAxis(Pitch), NormalizeAxis(Yaw), NormalizeAxis(Roll)}; }

    static s32 NormalizeAxis(s32 Angle)
    {
        s32 Low = static_cast<s32>(static_cast<u32>(Angle) & 0xFFFFu);
        return Low > 32767 ? Low - 65536 : Low;
    }

private:
    static s32 Wrap(u32 Value) { return static_cast<s32>(Value); }
};
static_assert(sizeof(FRotator) == 12 && offsetof(FRotator, Yaw) == 4 && offsetof(FRotator, Roll) == 8);
