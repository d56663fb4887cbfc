// The rasteriser's tested 8888 rows in 256-bit lanes, for processors with
// AVX2 (the row table picks them at start). Z, the colour and the fog step
// one pixel after another exactly as in the 128-bit rows, four pixels a
// 128-bit half; each 128-bit half of the other registers holds what the
// four-pixel row holds for its four pixels, so every pixel gets the same
// integers. Rows of six or seven pixels (most of a level's triangles) take
// one pass instead of two.
#pragma once

#include "platform/host/ge/ge_raster_rows_sse2.h"

namespace host::ge
{
namespace
{
#if defined(HALVORN_GE_SIMD)
namespace wide
{
// The target attribute lets these helpers use AVX2 intrinsics in a build made for plain x86-64,
// and always_inline folds them into the row. A function that calls them has to carry the same
// target, which is why the row and each of its lambdas name it again.
#define HALVORN_GE_AVX2 __attribute__((target("avx2"), always_inline)) inline
HALVORN_GE_AVX2 __m256i Splat16(int32_t V)
{
    return _mm256_set1_epi16(int16_t(V));
}
// Multiplies by 257 and keeps the high 16 bits, which is x / 255 rounded: 200 x 100 = 20000
// becomes 20128 x 257 >> 16 = 78. The sum with 128 must stay within 16 bits; a product of two
// bytes is at most 65025.
HALVORN_GE_AVX2 __m256i Div255Round(__m256i X)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(X, Splat16(128)), Splat16(257));
}
// x times 0x8081 shifted right by 23 in all, exact for every unsigned 16-bit x. The largest input,
// 65535, gives 257, so callers that can saturate cut the result to 255 themselves.
HALVORN_GE_AVX2 __m256i Div255Floor(__m256i X)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(X, Splat16(0x8081)), 7);
}
HALVORN_GE_AVX2 __m256i Clamp8(__m256i V)
{
    return _mm256_min_epi16(_mm256_max_epi16(V, _mm256_setzero_si256()), Splat16(255));
}
// Picks bit by bit, so each lane of Mask must be all ones or all zeros.
HALVORN_GE_AVX2 __m256i Select(__m256i Mask, __m256i A, __m256i B)
{
    return _mm256_or_si256(_mm256_and_si256(Mask, A), _mm256_andnot_si256(Mask, B));
}
// 256-bit unpacks, packs and word shuffles work inside each 128-bit half, so a constant laid out
// for four pixels serves eight once it stands in both halves.
HALVORN_GE_AVX2 __m256i Both(__m128i V)
{
    return _mm256_broadcastsi128_si256(V);
}
// CompareLanes on eight lanes.
HALVORN_GE_AVX2 __m256i CompareLanes(int32_t Function, __m256i A, __m256i B)
{
    // AVX2 compares integers only for equal and signed greater, so the other functions swap the
    // operands or invert the result with All. Any function outside 0 to 6 ends as "greater or
    // equal".
    const __m256i All = _mm256_set1_epi32(-1);
    switch (Function)
    {
    case 0:
        return _mm256_setzero_si256();
    case 1:
        return All;
    case 2:
        return _mm256_cmpeq_epi32(A, B);
    case 3:
        return _mm256_xor_si256(_mm256_cmpeq_epi32(A, B), All);
    case 4:
        return _mm256_cmpgt_epi32(B, A);
    case 5:
        return _mm256_xor_si256(_mm256_cmpgt_epi32(A, B), All);
    case 6:
        return _mm256_cmpgt_epi32(A, B);
    default:
        return _mm256_xor_si256(_mm256_cmpgt_epi32(B, A), All);
    }
}
// BlendLanes on four pixels.
template <int Blend> HALVORN_GE_AVX2 __m256i BlendLanes(__m256i C, __m256i Under, __m256i FixA, __m256i FixB)
{
    const __m256i Max = Splat16(255);
    if constexpr (Blend == kBlendSourceAlpha)
    {
        // Spreads each pixel's fourth word, its alpha, over all four of its words.
        const __m256i Alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(C, _MM_SHUFFLE(3, 3, 3, 3)),
                                                     _MM_SHUFFLE(3, 3, 3, 3));
        // The weights add up to 255, so the sum with 127 is at most 65152 and fits unsigned 16
        // bits. Colour 200 over 100 at alpha 128: (25600 + 12700 + 127) / 255 = 150.
        C = Div255Floor(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(C, Alpha),
                                              _mm256_mullo_epi16(Under, _mm256_sub_epi16(Max, Alpha))),
                             Splat16(127)));
    }
    else if constexpr (Blend == kBlendFixed || Blend == kBlendAlphaFixed)
    {
        __m256i Factor = FixA;
        if constexpr (Blend == kBlendAlphaFixed)
            Factor = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(C, _MM_SHUFFLE(3, 3, 3, 3)),
                                            _MM_SHUFFLE(3, 3, 3, 3));
        // Here the two weights are independent and the products can add up to 130050. The
        // saturating adds stop at 65535, which divides to 257, and the minimum makes that 255.
        C = _mm256_min_epi16(Div255Floor(_mm256_adds_epu16(_mm256_adds_epu16(_mm256_mullo_epi16(C, Factor),
                                                                             _mm256_mullo_epi16(Under, FixB)),
                                                           Splat16(127))),
                             Max);
    }
    return C;
}
// The first N (1 to 8) 32-bit words at P, the others zero, and back; the
// 16-bit words likewise in a 128-bit register. Nothing past the N words is
// read or written.
HALVORN_GE_AVX2 __m256i LoadFew32(const void* P, int32_t N)
{
    // Callers pass all the pixels left in the row, so N may be far above 8; that means a full
    // register.
    if (N >= 8) return _mm256_loadu_si256(static_cast<const __m256i*>(P));
    if (N < 4) return _mm256_castsi128_si256(::host::ge::LoadFew32(P, N));
    const __m128i Lo = _mm_loadu_si128(static_cast<const __m128i*>(P));
    // The narrow helper takes 1 to 3 words; given 0 it would read three words past the row, so N =
    // 4 is handled apart. N = 6 loads four words and then two.
    const __m128i Hi =
        N == 4 ? _mm_setzero_si128() : ::host::ge::LoadFew32(static_cast<const uint8_t*>(P) + 16, N - 4);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Lo), Hi, 1);
}
HALVORN_GE_AVX2 void StoreFew32(void* P, __m256i V, int32_t N)
{
    if (N >= 8) return _mm256_storeu_si256(static_cast<__m256i*>(P), V);
    const __m128i Lo = _mm256_castsi256_si128(V);
    if (N < 4) return ::host::ge::StoreFew32(P, Lo, N);
    _mm_storeu_si128(static_cast<__m128i*>(P), Lo);
    // With N = 4 the narrow helper would be handed 0 and still write two words, hence the test.
    if (N > 4) ::host::ge::StoreFew32(static_cast<uint8_t*>(P) + 16, _mm256_extracti128_si256(V, 1), N - 4);
}
HALVORN_GE_AVX2 __m128i LoadFew16(const uint16_t* P, int32_t N)
{
    if (N >= 8) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
    if (N < 4) return ::host::ge::LoadFew16(P, N);
    const __m128i Lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(P));
    return N == 4 ? Lo : _mm_unpacklo_epi64(Lo, ::host::ge::LoadFew16(P + 4, N - 4));
}
HALVORN_GE_AVX2 void StoreFew16(uint16_t* P, __m128i V, int32_t N)
{
    if (N >= 8) return _mm_storeu_si128(reinterpret_cast<__m128i*>(P), V);
    if (N < 4) return ::host::ge::StoreFew16(P, V, N);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(P), V);
    // The narrow helper stores from the lowest lanes, so words 4 to 7 are moved down first.
    if (N > 4) ::host::ge::StoreFew16(P + 4, _mm_unpackhi_epi64(V, V), N - 4);
}
#undef HALVORN_GE_AVX2
} // namespace wide

// Follows ShadedRow8888 step for step, eight pixels a pass. Once unpacked, Lo holds pixels 0, 1,
// 4, 5 and Hi holds 2, 3, 6, 7; masks, dither and fog weights must keep that arrangement, and the
// final pack restores the order 0 to 7. Texels may be null for an untextured row, and a
// DepthFunction of -1 takes the state's function. The processor must have AVX2.
template <int Blend, bool Depth, int DepthFunction, bool Fog>
__attribute__((target("avx2"))) void ShadedRow8888Wide(const Row8888State& K, int32_t X0, int32_t Y,
                                                       int32_t Count, const uint32_t* Texels,
                                                       const ShadedSpan& Span)
{
    using wide::Both;
    // The strides count pixels, not bytes: the factor 4 is applied after the sum.
    uint8_t* P = const_cast<uint8_t*>(K.Color) + (size_t(Y) * K.ColorStride + size_t(X0)) * 4;
    uint16_t* DepthAt = Depth ? K.Depth + size_t(Y) * K.DepthStride + size_t(X0) : nullptr;
    const bool TexAlpha = K.TexAlpha, Doubling = Texels && K.Doubling, Dither = K.Dither;
    const bool AlphaTest = K.AlphaTest, DepthRange = K.DepthRange, DepthWrite = K.DepthWrite;
    const int32_t AlphaFunc = K.AlphaFunc, DepthFunc = DepthFunction >= 0 ? DepthFunction : K.DepthFunc;
    const __m256i AlphaMask = Both(K.AlphaMask), AlphaRef = Both(K.AlphaRef), MinZ = Both(K.MinZ),
                  MaxZ = Both(K.MaxZ);
    const __m256i FixA = Both(K.FixA), FixB = Both(K.FixB), KeepV = Both(K.Keep), SetV = Both(K.Set);
    const __m256i Zero = _mm256_setzero_si256(), Max = wide::Splat16(255);
    // The top word of each 64-bit lane, where a pixel's alpha lies.
    const __m256i AlphaLanes = _mm256_set1_epi64x(int64_t(0xFFFF) << 48);
    // Pixels four apart share a dither value, so both halves hold the
    // four-pixel row's.
    __m256i DitherLo = Zero, DitherHi = Zero;
    if (Dither)
    {
        const int8_t* DitherRow = K.DitherMatrix + (Y & 3) * 4;
        auto DitherLanes = [&](int32_t First) __attribute__((always_inline, target("avx2")))
        {
            // The column follows the screen position, not the place in the row: with X0 = 5 the
            // low lanes take columns 1 and 2, the high lanes 3 and 0. The alpha word gets 0.
            const int16_t D0 = DitherRow[(X0 + First) & 3], D1 = DitherRow[(X0 + First + 1) & 3];
            return Both(_mm_setr_epi16(D0, D0, D0, 0, D1, D1, D1, 0));
        };
        DitherLo = DitherLanes(0), DitherHi = DitherLanes(2);
    }
    const __m256i ColorBytes = _mm256_set1_epi32(0xFFFFFF);
    __m128 Colour = _mm_setr_ps(Span.C[0], Span.C[1], Span.C[2], Span.C[3]);
    const __m128 ColourStep = Span.ColourStep;
    // Nothing masks the channels here, so each must already be 0 to 255 or it would spill into its
    // neighbour.
    const uint32_t Fixed = uint32_t(Span.Fixed[0]) | uint32_t(Span.Fixed[1]) << 8 |
                           uint32_t(Span.Fixed[2]) << 16 | uint32_t(Span.Fixed[3]) << 24;
    const __m128 ByteMax = _mm_set1_ps(255.0f), Half = _mm_set1_ps(0.5f);
    auto ColourLanes = [&]() __attribute__((always_inline, target("avx2")))
    {
        // The results are bytes only after the packs in FourColours: 300 is cut to 255, 254.6
        // rounds to 255, and -3 becomes -2, which the unsigned pack makes 0.
        const __m128i Rounded = _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(ByteMax, Colour), Half));
        Colour = _mm_add_ps(Colour, ColourStep);
        return Rounded;
    };
    auto FourColours = [&]() __attribute__((always_inline, target("avx2")))
    {
        // Each call advances Colour, so the four must run in pixel order. Separate declarators
        // guarantee that; as arguments of one call their order would be unspecified.
        const __m128i C0 = ColourLanes(), C1 = ColourLanes(), C2 = ColourLanes(), C3 = ColourLanes();
        return _mm_packus_epi16(_mm_packs_epi32(C0, C1), _mm_packs_epi32(C2, C3));
    };
    // Four pixels' Z (or fog) as the four-pixel row steps them.
    auto FourSteps = [](__m128 & V, const __m128* Steps) __attribute__((always_inline, target("avx2")))
    {
        // From 10 with a step of 2 the lanes become 10, 12, 14, 16, and V moves on to 18 for the
        // next call. The sums stay in this order because float rounding depends on it.
        const __m128 F = _mm_add_ps(_mm_add_ps(_mm_add_ps(V, Steps[0]), Steps[1]), Steps[2]);
        V = _mm_add_ps(_mm_shuffle_ps(F, F, _MM_SHUFFLE(3, 3, 3, 3)), Steps[3]);
        return F;
    };
    __m128 Zv = _mm_set1_ps(Span.Z);
    __m128 FogV = _mm_set1_ps(Span.Fog);
    const __m256i FogColor = Both(K.FogColor);
    // Or-ing in 255 as the texel's alpha makes the modulation return the colour's own alpha, since
    // 255 a / 255 is a.
    const __m256i TexelAlpha = TexAlpha ? Zero : _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i ColourLanesOnly = _mm256_xor_si256(AlphaLanes, _mm256_set1_epi32(-1));
    auto Modulated = [&](__m256i C, __m256i T) __attribute__((always_inline, target("avx2")))
    {
        if (Texels)
        {
            C = wide::Div255Round(_mm256_mullo_epi16(C, T));
            if (Doubling)
                C = _mm256_min_epi16(_mm256_add_epi16(C, _mm256_and_si256(C, ColourLanesOnly)), Max);
        }
        return C;
    };
    auto Blended = [&](__m256i C, __m256i Under, __m256i DitherV)
        __attribute__((always_inline, target("avx2")))
    {
        // The dither is signed and comes after the blend, so the sum can leave 0 to 255 on either
        // side and is clamped again.
        C = wide::BlendLanes<Blend>(C, Under, FixA, FixB);
        if (Dither) C = wide::Clamp8(_mm256_add_epi16(C, DitherV));
        return C;
    };
    const __m256i LaneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // P moves on in the loop header, so a pass that leaves early by continue still advances it. Z,
    // colour and fog have no such help and must step before any continue.
    for (int32_t I = 0; I < Count; I += 8, P += 32)
    {
        const int32_t Left = Count - I;
        // Z0 must be made before Z1, as each call moves Zv on by four pixels.
        const __m128 Z0 = FourSteps(Zv, Span.ZSteps), Z1 = FourSteps(Zv, Span.ZSteps);
        const __m256i Zi = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_set_m128(Z1, Z0), _mm256_set1_ps(0.5f)));
        __m256i C = _mm256_set1_epi32(int32_t(Fixed));
        if (!Span.ColorFixed)
        {
            const __m128i C0 = FourColours(), C1 = FourColours();
            C = _mm256_set_m128i(C1, C0);
        }
        uint16_t* DepthsAt = Depth ? DepthAt + I : nullptr;
        const __m256i Old = wide::LoadFew32(P, Left);
        const __m256i T = !Texels ? Zero : _mm256_or_si256(wide::LoadFew32(Texels + I, Left), TexelAlpha);
        __m256i Lo = Modulated(_mm256_unpacklo_epi8(C, Zero), _mm256_unpacklo_epi8(T, Zero));
        __m256i Hi = Modulated(_mm256_unpackhi_epi8(C, Zero), _mm256_unpackhi_epi8(T, Zero));
        // Turns off the lanes past the row's end: with six pixels left, lanes 0 to 5 start as
        // drawn and 6 and 7 do not.
        __m256i Draw = _mm256_cmpgt_epi32(_mm256_set1_epi32(Left), LaneIndex);
        if (DepthRange)
            Draw = _mm256_andnot_si256(
                _mm256_or_si256(_mm256_cmpgt_epi32(MinZ, Zi), _mm256_cmpgt_epi32(Zi, MaxZ)), Draw);
        if (AlphaTest)
        {
            // The shift leaves each alpha alone in a 64-bit lane, and the pack then yields one
            // 32-bit alpha a pixel in the order 0 to 7, matching Draw. This is the alpha after
            // modulation, which fog leaves as it is.
            const __m256i Alpha = _mm256_packs_epi32(_mm256_srli_epi64(Lo, 48), _mm256_srli_epi64(Hi, 48));
            Draw = _mm256_and_si256(
                Draw, wide::CompareLanes(AlphaFunc, _mm256_and_si256(Alpha, AlphaMask), AlphaRef));
        }
        if constexpr (Depth)
        {
            const __m128i Stored = wide::LoadFew16(DepthsAt, Left);
            // Depths are widened without sign, so 65535 compares as the farthest value and not as
            // -1. The alpha test has to come first, or a pixel it rejects would still write its
            // depth.
            Draw = _mm256_and_si256(Draw, wide::CompareLanes(DepthFunc, Zi, _mm256_cvtepu16_epi32(Stored)));
            if (DepthWrite)
            {
                const __m256i Clamped =
                    DepthRange || DepthFunction == 7
                        ? Zi
                        : _mm256_andnot_si256(_mm256_cmpgt_epi32(Zero, Zi),
                                              wide::Select(_mm256_cmpgt_epi32(Zi, _mm256_set1_epi32(0xFFFF)),
                                                           _mm256_set1_epi32(0xFFFF), Zi));
                // The pack saturates as signed 16-bit, so the depth is shifted down by 32768 and
                // the top bit flipped back afterwards. 40000 goes through 7232 and returns as
                // 40000; 70000 saturates at 32767 and comes out as 65535.
                const __m256i Biased = _mm256_sub_epi32(Clamped, _mm256_set1_epi32(0x8000));
                // The halves are packed as two 128-bit operands because a 256-bit pack would work
                // within each half and not give eight depths in a row.
                const __m128i Narrow = _mm_xor_si128(
                    _mm_packs_epi32(_mm256_castsi256_si128(Biased), _mm256_extracti128_si256(Biased, 1)),
                    simd::Splat16(-32768));
                const __m128i Drawn =
                    _mm_packs_epi32(_mm256_castsi256_si128(Draw), _mm256_extracti128_si256(Draw, 1));
                // Lanes that failed get their stored depth written back, and nothing past the Left
                // pixels is touched.
                wide::StoreFew16(DepthsAt, simd::Select(Drawn, Narrow, Stored), Left);
            }
        }
        if constexpr (Fog)
        {
            __m256i F = _mm256_set1_epi32(Span.FixedFog);
            if (!Span.FogFixed)
            {
                // Stepped even when no pixel of this pass is drawn; leaving before it would give
                // later pixels the fog of earlier ones.
                const __m128 F0 = FourSteps(FogV, Span.FogSteps), F1 = FourSteps(FogV, Span.FogSteps);
                F = _mm256_cvttps_epi32(_mm256_add_ps(
                    _mm256_min_ps(_mm256_set1_ps(255.0f), _mm256_set_m128(F1, F0)), _mm256_set1_ps(0.5f)));
            }
            if (_mm256_testz_si256(Draw, Draw)) continue;
            const __m256i F16 = _mm256_max_epi16(_mm256_packs_epi32(F, F), Zero);
            // Doubling the weights twice gives each pixel its own in all four channel words:
            // pixels 0, 1, 4, 5 for Lo and 2, 3, 6, 7 for Hi.
            const __m256i Pairs = _mm256_unpacklo_epi16(F16, F16);
            auto Fogged = [&](__m256i C, __m256i Weight) __attribute__((always_inline, target("avx2")))
            {
                // The weights add up to 255, so the sum stays within 65025. Colour 200 with fog
                // colour 40 at f = 192: (38400 + 2520) / 255 rounds to 160.
                const __m256i Mixed = wide::Div255Round(
                    _mm256_add_epi16(_mm256_mullo_epi16(C, Weight),
                                     _mm256_mullo_epi16(FogColor, _mm256_sub_epi16(Max, Weight))));
                // The alpha passes by the fog unchanged because the blend still needs it.
                return wide::Select(AlphaLanes, C, Mixed);
            };
            Lo = Fogged(Lo, _mm256_unpacklo_epi32(Pairs, Pairs));
            Hi = Fogged(Hi, _mm256_unpackhi_epi32(Pairs, Pairs));
        }
        // Depth writes are already done by now, so a pass with no drawn pixel skips only the blend
        // and the colour write.
        if (_mm256_testz_si256(Draw, Draw)) continue;
        Lo = Blended(Lo, _mm256_unpacklo_epi8(Old, Zero), DitherLo);
        Hi = Blended(Hi, _mm256_unpackhi_epi8(Old, Zero), DitherHi);
        // The blended alpha is dropped here: the top byte is the old pixel's bits under KeepV
        // joined with SetV, the stencil.
        const __m256i Out = _mm256_or_si256(_mm256_and_si256(_mm256_packus_epi16(Lo, Hi), ColorBytes),
                                            _mm256_or_si256(_mm256_and_si256(Old, KeepV), SetV));
        wide::StoreFew32(P, wide::Select(Draw, Out, Old), Left);
    }
}

// Has the signature of ShadedRowLoop so the row table can hold it. It builds the Row8888State anew
// on each call, and its fog is fixed off, so it suits only draws without fog; ChooseShadedRow
// picks it under that condition.
template <int Blend, bool Depth, int DepthFunction>
void ShadedRow8888WideAlone(const PixelState& S, int32_t X0, int32_t Y, int32_t Count, const uint32_t* Texels,
                            const ShadedSpan& Span)
{
    ShadedRow8888Wide<Blend, Depth, DepthFunction, false>(Row8888State(S), X0, Y, Count, Texels, Span);
}
#endif
} // namespace
} // namespace host::ge
