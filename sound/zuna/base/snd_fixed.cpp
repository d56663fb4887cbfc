/*
 * Does 16.16 arithmetic in 32-bit integers, going through float only for ratios and seconds.
 */
#include "sound/zuna/base/snd_fixed.h"

s32 SND_fn_lMul16(s32 lA, s32 lB)
{
    const u32 ulA = SND_fn_ulAbs(lA);
    const u32 ulB = SND_fn_ulAbs(lB);
    const u32 ulALow = ulA & 0xFFFF, ulAHigh = ulA >> 16;
    const u32 ulBLow = ulB & 0xFFFF, ulBHigh = ulB >> 16;
    // Example: 1.5 x -2.0 has magnitudes 0x18000 and 0x20000; the terms are 0, 0x10000, 0 and
    // 0x20000, giving -0x30000. Working on magnitudes rounds toward zero.
    const u32 ulProduct =
        ((ulALow * ulBLow) >> 16) + ulALow * ulBHigh + ulAHigh * ulBLow + ((ulAHigh * ulBHigh) << 16);
    return (lA < 0) != (lB < 0) ? -static_cast<s32>(ulProduct) : static_cast<s32>(ulProduct);
}

s32 SND_fn_lMulCoarse16(s32 lA, s32 lB)
{
    return static_cast<s32>(static_cast<u32>(lA >> 8) * static_cast<u32>(lB >> 8));
}

s32 SND_fn_lRatio16(s32 lA, s32 lB)
{
    return static_cast<s32>(static_cast<float>(lA) / static_cast<float>(lB) * 65536.0f);
}

u32 SND_fn_ulAbs(s32 lA)
{
    // Unsigned subtraction keeps the lowest s32 defined: it gives 0x80000000.
    return lA < 0 ? 0u - static_cast<u32>(lA) : static_cast<u32>(lA);
}

void SND_fn_vSplit16(s32 lValue, s32* pInteger, s32* pFraction)
{
    // Example: 0x18000 gives 256 here and -0x800000 as the fraction, whose top bit becomes the
    // sign.
    if (pInteger) *pInteger = (lValue >> 16) * 256;
    if (pFraction) *pFraction = static_cast<s32>(static_cast<u32>(lValue) << 16) >> 8;
}

s32 SND_fn_lSecondsTo16(float fSeconds)
{
    if (fSeconds == -1.0f) return -0x10000;
    if (fSeconds == -2.0f) return -0x20000;
    return static_cast<s32>(fSeconds * 65536.0f);
}

float SND_fn_fSecondsFrom16(s32 lValue)
{
    if (lValue == -0x20000) return -2.0f;
    if (lValue == -0x10000) return -1.0f;
    return static_cast<float>(lValue) / 65536.0f;
}
