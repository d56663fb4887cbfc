// Eight pixels at a time for the GE's row loops, where the compiler targets
// SSE2 (every x86-64 build): a pixel's channels are split into four
// registers of eight 16-bit lanes (red, green, blue, alpha, each 0..255), in
// which the per-pixel arithmetic of the rasteriser gives the same integers
// as its scalar form. Builds for other processors leave HALVORN_GE_SIMD
// undefined and keep the scalar loops alone. Only the GE's own files
// include this.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#define HALVORN_GE_SIMD 1
#include <emmintrin.h>

namespace host::ge::simd
{
// Eight pixels, one channel a register.
struct Planar
{
    __m128i R, G, B, A;
};

[[gnu::always_inline]] inline __m128i Splat16(int32_t V)
{
    return _mm_set1_epi16(int16_t(V));
}

// x / 255 rounded (the scalar Div255), for x in 0..65025.
[[gnu::always_inline]] inline __m128i Div255Round(__m128i X)
{
    return _mm_mulhi_epu16(_mm_add_epi16(X, Splat16(128)), Splat16(257));
}

// x / 255 rounded down, for any 16-bit x.
[[gnu::always_inline]] inline __m128i Div255Floor(__m128i X)
{
    return _mm_srli_epi16(_mm_mulhi_epu16(X, Splat16(0x8081)), 7);
}

// Eight 8888 pixels (red in the low byte) split and joined again.
[[gnu::always_inline]] inline Planar Split8888(const void* From)
{
    const __m128i Lo = _mm_loadu_si128(static_cast<const __m128i*>(From));
    const __m128i Hi = _mm_loadu_si128(static_cast<const __m128i*>(From) + 1);
    const __m128i Byte = _mm_set1_epi32(0xFF);
    return {_mm_packs_epi32(_mm_and_si128(Lo, Byte), _mm_and_si128(Hi, Byte)),
            _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(Lo, 8), Byte),
                            _mm_and_si128(_mm_srli_epi32(Hi, 8), Byte)),
            _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(Lo, 16), Byte),
                            _mm_and_si128(_mm_srli_epi32(Hi, 16), Byte)),
            _mm_packs_epi32(_mm_srli_epi32(Lo, 24), _mm_srli_epi32(Hi, 24))};
}

[[gnu::always_inline]] inline void Join8888(const Planar& P, void* To)
{
    const __m128i Rg = _mm_or_si128(P.R, _mm_slli_epi16(P.G, 8));
    const __m128i Ba = _mm_or_si128(P.B, _mm_slli_epi16(P.A, 8));
    _mm_storeu_si128(static_cast<__m128i*>(To), _mm_unpacklo_epi16(Rg, Ba));
    _mm_storeu_si128(static_cast<__m128i*>(To) + 1, _mm_unpackhi_epi16(Rg, Ba));
}

// A field of Bits bits at Shift widened to 8 bits, its high bits repeated
// below it (as Widen565 and the others do).
template <int Shift, int Bits> [[gnu::always_inline]] inline __m128i WidenField(__m128i P)
{
    const __m128i F = _mm_and_si128(_mm_srli_epi16(P, Shift), Splat16((1 << Bits) - 1));
    return _mm_or_si128(_mm_slli_epi16(F, 8 - Bits), _mm_srli_epi16(F, 2 * Bits - 8));
}

// Eight 16-bit pixels of format Fmt (0: 5650, 1: 5551, 2: 4444) widened as
// Widen565, Widen5551 and Widen4444 widen one.
template <int Fmt> [[gnu::always_inline]] inline Planar Widen16(__m128i P)
{
    if constexpr (Fmt == 0)
        return {WidenField<0, 5>(P), WidenField<5, 6>(P), WidenField<11, 5>(P), Splat16(255)};
    else if constexpr (Fmt == 1)
        return {WidenField<0, 5>(P), WidenField<5, 5>(P), WidenField<10, 5>(P),
                _mm_srli_epi16(_mm_srai_epi16(P, 15), 8)};
    else
        return {WidenField<0, 4>(P), WidenField<4, 4>(P), WidenField<8, 4>(P), WidenField<12, 4>(P)};
}

// Widen16 by multiplies: a field of Bits bits moved to the top of its lane
// (its bits below cleared) and multiplied by the constant whose high half
// of the product repeats the field's high bits below it, as WidenField
// does: (f << 11) x 264 >> 16 is f x 8.25 for five bits, (f << 10) x 260 >> 16
// f x 4.0625 for six, (f << 12) x 272 >> 16 f x 17 for four. Fewer steps for
// the same results.
template <int Shift, int Bits> [[gnu::always_inline]] inline __m128i WidenFieldByMultiply(__m128i P)
{
    constexpr int Up = 16 - Bits - Shift; // moves the field to the top
    constexpr int Factor = Bits == 5 ? 264 : Bits == 6 ? 260 : 272;
    __m128i Top = Up > 0 ? _mm_slli_epi16(P, Up) : P;
    if constexpr (Shift != 0) Top = _mm_and_si128(Top, Splat16(int16_t(0xFFFF << (16 - Bits))));
    return _mm_mulhi_epu16(Top, Splat16(Factor));
}

template <int Fmt> [[gnu::always_inline]] inline Planar Widen16ByMultiply(__m128i P)
{
    if constexpr (Fmt == 0)
        return {WidenFieldByMultiply<0, 5>(P), WidenFieldByMultiply<5, 6>(P), WidenFieldByMultiply<11, 5>(P),
                Splat16(255)};
    else if constexpr (Fmt == 1)
        return {WidenFieldByMultiply<0, 5>(P), WidenFieldByMultiply<5, 5>(P), WidenFieldByMultiply<10, 5>(P),
                _mm_srli_epi16(_mm_srai_epi16(P, 15), 8)};
    else
        return {WidenFieldByMultiply<0, 4>(P), WidenFieldByMultiply<4, 4>(P), WidenFieldByMultiply<8, 4>(P),
                WidenFieldByMultiply<12, 4>(P)};
}

// The colour channels narrowed to Fmt's bits, as the scalar write does (the
// alpha bits left zero).
template <int Fmt> [[gnu::always_inline]] inline __m128i NarrowColor16(const Planar& P)
{
    if constexpr (Fmt == 0)
        return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(P.R, 3), _mm_slli_epi16(_mm_srli_epi16(P.G, 2), 5)),
                            _mm_slli_epi16(_mm_srli_epi16(P.B, 3), 11));
    else if constexpr (Fmt == 1)
        return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(P.R, 3), _mm_slli_epi16(_mm_srli_epi16(P.G, 3), 5)),
                            _mm_slli_epi16(_mm_srli_epi16(P.B, 3), 10));
    else
        return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(P.R, 4), _mm_slli_epi16(_mm_srli_epi16(P.G, 4), 4)),
                            _mm_slli_epi16(_mm_srli_epi16(P.B, 4), 8));
}

// Each lane clamped to 0..255 (signed lanes).
[[gnu::always_inline]] inline __m128i Clamp8(__m128i V)
{
    return _mm_min_epi16(_mm_max_epi16(V, _mm_setzero_si128()), Splat16(255));
}

// Lanes of A where Mask is set, of B elsewhere.
[[gnu::always_inline]] inline __m128i Select(__m128i Mask, __m128i A, __m128i B)
{
    return _mm_or_si128(_mm_and_si128(Mask, A), _mm_andnot_si128(Mask, B));
}

// Four lanes of F floored to integers, and their fractions in 1/256, as
// int32_t(std::floor(F)) and uint32_t((F - floor) * 256.0f) give them on
// this processor: truncation corrected by one where it rounded up. Beyond
// 2^31 (and for infinities and NaN) the scalar conversion gives 0x80000000
// and a fraction of 0, and so do these lanes.
[[gnu::always_inline]] inline void FloorLanes(__m128 F, __m128i& Whole, __m128i& Weight)
{
    const __m128i Truncated = _mm_cvttps_epi32(F);
    const __m128 Back = _mm_cvtepi32_ps(Truncated);
    const __m128 Above = _mm_cmpgt_ps(Back, F);
    const __m128i Floor = _mm_add_epi32(Truncated, _mm_castps_si128(Above)); // -1 where above
    const __m128 FloorF = _mm_sub_ps(Back, _mm_and_ps(Above, _mm_set1_ps(1.0f)));
    const __m128i Fraction = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(F, FloorF), _mm_set1_ps(256.0f)));
    const __m128 Magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), F);
    const __m128i InRange = _mm_castps_si128(_mm_cmplt_ps(Magnitude, _mm_set1_ps(2147483648.0f)));
    Whole = Select(InRange, Floor, _mm_set1_epi32(INT32_MIN));
    Weight = _mm_and_si128(InRange, Fraction);
}

// Two pixels of a sprite's row from its RowCache slots (eight 16-bit lanes
// at Top and at Bottom), weighed down by W, (256 - Wy) | Wy << 16 in each
// 32-bit lane: WeighedTexel's channels in eight 16-bit lanes.
[[gnu::always_inline]] inline __m128i WeighDownTwo(const int16_t* Top, const int16_t* Bottom, __m128i W)
{
    const __m128i Upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Top));
    const __m128i Lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bottom));
    const __m128i Round = _mm_set1_epi32(32768 * 256 + 0x8000);
    const __m128i First = _mm_madd_epi16(_mm_unpacklo_epi16(Upper, Lower), W);
    const __m128i Second = _mm_madd_epi16(_mm_unpackhi_epi16(Upper, Lower), W);
    return _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(First, Round), 16),
                           _mm_srli_epi32(_mm_add_epi32(Second, Round), 16));
}

// An axis's wrap or clamp (WrapCoord) for four coordinates.
struct AxisLanes
{
    __m128i Last;
    bool Clamp;
    AxisLanes(int32_t Size, bool ClampIt) : Last(_mm_set1_epi32(Size - 1)), Clamp(ClampIt) {}
    [[gnu::always_inline]] __m128i Wrap(__m128i C) const
    {
        if (!Clamp) return _mm_and_si128(C, Last);
        const __m128i Low = _mm_andnot_si128(_mm_cmplt_epi32(C, _mm_setzero_si128()), C);
        return Select(_mm_cmpgt_epi32(Low, Last), Last, Low);
    }
};
} // namespace host::ge::simd
#endif
