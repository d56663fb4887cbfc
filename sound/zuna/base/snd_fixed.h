// 16.16 fixed-point helpers for the engine's times and gains.
#pragma once

#include "core/base/core_types.h"

// 1.0 in 16.16.
constexpr s32 SND_C_lOne16 = 0x10000;

// Signed 16.16 product built from the 16-bit partial products of the
// magnitudes (modulo 2^32), negated when exactly one operand is negative.
s32 SND_fn_lMul16(s32 lA, s32 lB);
// Cheap product: (a >> 8) x (b >> 8).
s32 SND_fn_lMulCoarse16(s32 lA, s32 lB);
// a / b in 16.16, through floats, truncated.
s32 SND_fn_lRatio16(s32 lA, s32 lB);
u32 SND_fn_ulAbs(s32 lA);
// Integer part x 256 and the fraction moved up by 8 bits (sign-extended); a
// null out pointer is skipped.
void SND_fn_vSplit16(s32 lValue, s32* pInteger, s32* pFraction);
// Seconds to 16.16; the markers -1 and -2 map to -0x10000 and -0x20000.
s32 SND_fn_lSecondsTo16(float fSeconds);
float SND_fn_fSecondsFrom16(s32 lValue);
