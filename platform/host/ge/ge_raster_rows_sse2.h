// The rasteriser's rows in 128-bit lanes (every x86-64 processor): plain
// rows four or eight pixels at a time, and the tested 8888 rows four pixels
// at a time. Each lane gets the integers the per-pixel stage gives its pixel.
#pragma once

#include "platform/host/ge/ge_raster_span.h"

#if defined(HALVORN_GE_SIMD)
#include <immintrin.h>
#endif

namespace host::ge
{
#if defined(HALVORN_GE_SIMD)
// The instruction sets the fast rows come in: 128-bit lanes (every x86-64
// processor) and 256-bit lanes (AVX2).
enum RowTier
{
    kRows128,
    kRows256,
    kRowTiers
};
// The tier the tested 8888 rows are taken from, the widest the processor
// has, picked once at start (UseWideRows changes it for tests).
extern int32_t GRowTier;
#endif

namespace
{
#if defined(HALVORN_GE_SIMD)
// The stencil bits a plain row's write keeps of the old pixel and the bits
// it sets, in the frame buffer's own layout: kept (Stencil < 0) or set to
// Stencil as read back.
template <int Fmt> inline void StencilBits(int32_t Stencil, uint32_t& Keep, uint32_t& Set)
{
    if constexpr (Fmt == 3)
    {
        Keep = Stencil < 0 ? 0xFF000000u : 0;
        Set = Stencil < 0 ? 0 : uint32_t(Stencil) << 24;
    }
    else
    {
        const uint32_t Bits = Fmt == 1 ? 0x8000 : Fmt == 2 ? 0xF000 : 0;
        uint8_t Two[2];
        WritePixel<Fmt>(Two, uint32_t(Stencil < 0 ? 0 : Stencil) << 24);
        Keep = Stencil < 0 ? Bits : 0;
        Set = Stencil < 0 ? 0 : uint32_t(Two[0] | Two[1] << 8) & Bits;
    }
}

// PlainRow's pixels on an 8888 frame buffer from 8888 texels (or none),
// four at a time (a row of four or more wholly); returns how many it drew. The
// pixels stay as they lie in memory, two a register with a channel a
// 16-bit lane, which saves splitting and joining them; each channel's
// arithmetic is the planar loop's below, and the alpha lanes, which the
// write replaces with the stencil bits, are left to whatever they hold.
// The blends the 8888 rows do on 16-bit lanes (a channel 0-255 a lane), as
// the per-fragment blend rounds them: the source by its alpha over the
// destination, fixed factors, or the source's alpha with a fixed destination
// factor. Other modes leave the colour.
template <int Blend>
[[gnu::always_inline]] inline __m128i BlendLanes(__m128i C, __m128i Under, __m128i FixA, __m128i FixB)
{
    using namespace simd;
    const __m128i Max = Splat16(255);
    if constexpr (Blend == kBlendSourceAlpha)
    {
        const __m128i Alpha =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(C, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        C = Div255Floor(_mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(C, Alpha), _mm_mullo_epi16(Under, _mm_sub_epi16(Max, Alpha))),
            Splat16(127)));
    }
    else if constexpr (Blend == kBlendFixed || Blend == kBlendAlphaFixed)
    {
        // Saturating at 65535 still gives 255 after the division.
        __m128i Factor = FixA;
        if constexpr (Blend == kBlendAlphaFixed)
            Factor =
                _mm_shufflehi_epi16(_mm_shufflelo_epi16(C, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        C = _mm_min_epi16(
            Div255Floor(_mm_adds_epu16(
                _mm_adds_epu16(_mm_mullo_epi16(C, Factor), _mm_mullo_epi16(Under, FixB)), Splat16(127))),
            Max);
    }
    return C;
}

template <int Blend, int Source, bool Dither, bool White, bool Doubled>
int32_t PlainRowSimd8888(const PixelState& S, uint8_t* P, int32_t X0, int32_t Y, int32_t Count,
                         const void* Texels, int32_t R, int32_t G, int32_t B, int32_t A, int32_t Stencil)
{
    using namespace simd;
    constexpr bool Textured = Source != kNoTexels;
    const __m128i Zero = _mm_setzero_si128(), Max = Splat16(255);
    const __m128i Color = _mm_setr_epi16(int16_t(R), int16_t(G), int16_t(B), int16_t(A), int16_t(R),
                                         int16_t(G), int16_t(B), int16_t(A));
    // The alpha lanes: the texel's alpha is the fragment's only with TCC RGBA.
    const __m128i AlphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const bool TexAlpha = S.TexAlpha;
    auto Lanes = [](uint32_t Fix)
    {
        const int16_t Fr = int16_t(Fix & 0xFF), Fg = int16_t((Fix >> 8) & 0xFF),
                      Fb = int16_t((Fix >> 16) & 0xFF);
        return _mm_setr_epi16(Fr, Fg, Fb, 0, Fr, Fg, Fb, 0);
    };
    const __m128i FixA = Lanes(S.BlendFixA), FixB = Lanes(S.BlendFixB);
    const int8_t* DitherRow = S.DitherMatrix + (Y & 3) * 4;
    auto DitherLanes = [&](int32_t First)
    {
        const int16_t D0 = DitherRow[(X0 + First) & 3], D1 = DitherRow[(X0 + First + 1) & 3];
        return _mm_setr_epi16(D0, D0, D0, 0, D1, D1, D1, 0);
    };
    const __m128i DitherLo = DitherLanes(0), DitherHi = DitherLanes(2);
    uint32_t Keep, Set;
    StencilBits<3>(Stencil, Keep, Set);
    const bool ReadsOld = Blend != kBlendOff || Keep != 0;
    const __m128i KeepV = _mm_set1_epi32(int32_t(Keep)), SetV = _mm_set1_epi32(int32_t(Set));
    const __m128i ColorBytes = _mm_set1_epi32(0xFFFFFF);
    // Two pixels' colour, blended with the two beneath and dithered.
    auto Two = [&](__m128i T, __m128i Under, __m128i DitherV) __attribute__((always_inline))
    {
        __m128i C = Color;
        if constexpr (Textured)
        {
            if constexpr (White)
                C = TexAlpha ? T : Select(AlphaLanes, Color, T);
            else
            {
                C = Div255Round(_mm_mullo_epi16(T, Color));
                if (!TexAlpha) C = Select(AlphaLanes, Color, C);
            }
        }
        if constexpr (Doubled) C = Select(AlphaLanes, C, _mm_min_epi16(_mm_add_epi16(C, C), Max));
        C = BlendLanes<Blend>(C, Under, FixA, FixB);
        if constexpr (Blend == kBlendAdd) C = _mm_min_epi16(_mm_add_epi16(C, Under), Max);
        if constexpr (Dither) C = simd::Clamp8(_mm_add_epi16(C, DitherV));
        return C;
    };
    // The four pixels from I on as they are to be written.
    // Kept texel rows are weighed down straight into the lanes.
    WeighedRows Weighed;
    if constexpr (Source == kTexelsWeighed) Weighed = *static_cast<const WeighedRows*>(Texels);
    const __m128i WeighDown = _mm_set1_epi32(int32_t((256 - Weighed.Wy) | Weighed.Wy << 16));
    auto Four = [&](int32_t I, __m128i Lo, __m128i Hi) __attribute__((always_inline))
    {
        __m128i TexelsLo = Zero, TexelsHi = Zero;
        if constexpr (Source == kTexelsWeighed)
        {
            TexelsLo = WeighDownTwo(Weighed.Top + 4 * I, Weighed.Bottom + 4 * I, WeighDown);
            TexelsHi = WeighDownTwo(Weighed.Top + 4 * I + 8, Weighed.Bottom + 4 * I + 8, WeighDown);
        }
        else if constexpr (Textured)
        {
            const __m128i T =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const uint32_t*>(Texels) + I));
            TexelsLo = _mm_unpacklo_epi8(T, Zero), TexelsHi = _mm_unpackhi_epi8(T, Zero);
        }
        const __m128i Old = ReadsOld ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 4 * I)) : Zero;
        const __m128i Out = _mm_packus_epi16(Two(TexelsLo, _mm_unpacklo_epi8(Old, Zero), Lo),
                                             Two(TexelsHi, _mm_unpackhi_epi8(Old, Zero), Hi));
        return _mm_or_si128(_mm_and_si128(Out, ColorBytes), _mm_or_si128(_mm_and_si128(Old, KeepV), SetV));
    };
    // A rest of one to three pixels: the row's last four, worked out from the
    // pixels as they are before the fours before them are written over and
    // stored after them (the pixels they share get the same values).
    const int32_t LastFour = Count - 4;
    const bool Rest = (Count & 3) != 0 && LastFour >= 0;
    __m128i Last = Zero;
    if (Rest) Last = Four(LastFour, DitherLanes(LastFour), DitherLanes(LastFour + 2));
    int32_t I = 0;
    for (; I + 4 <= Count; I += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(P + 4 * I), Four(I, DitherLo, DitherHi));
    if (Rest)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(P + 4 * LastFour), Last);
        I = Count;
    }
    return I;
}

// PlainRow's pixels eight at a time (a row of eight or more wholly); returns
// how many it drew. The texels must not share bytes with the row.
template <int Fmt, int Blend, int Source, bool Dither, bool White, bool Doubled>
int32_t PlainRowSimd(const PixelState& S, uint8_t* P, int32_t X0, int32_t Y, int32_t Count,
                     const void* Texels, int32_t R, int32_t G, int32_t B, int32_t A, int32_t Stencil)
{
    using namespace simd;
    constexpr bool Textured = Source != kNoTexels;
    constexpr int32_t Bpp = Fmt == 3 ? 4 : 2;
    const __m128i Rv = Splat16(R), Gv = Splat16(G), Bv = Splat16(B), Av = Splat16(A);
    const __m128i Max = Splat16(255);
    const bool TexAlpha = S.TexAlpha;
    __m128i FixA[3], FixB[3];
    for (int32_t K = 0; K < 3; ++K)
    {
        FixA[K] = Splat16(int32_t((S.BlendFixA >> (8 * K)) & 0xFF));
        FixB[K] = Splat16(int32_t((S.BlendFixB >> (8 * K)) & 0xFF));
    }
    const int8_t* DitherRow = S.DitherMatrix + (Y & 3) * 4;
    // The dither of eight pixels from pixel First on.
    auto DitherAt = [&](int32_t First)
    {
        const int32_t X = X0 + First;
        return _mm_setr_epi16(DitherRow[X & 3], DitherRow[(X + 1) & 3], DitherRow[(X + 2) & 3],
                              DitherRow[(X + 3) & 3], DitherRow[X & 3], DitherRow[(X + 1) & 3],
                              DitherRow[(X + 2) & 3], DitherRow[(X + 3) & 3]);
    };
    const __m128i DitherV = DitherAt(0);
    uint32_t Keep, Set;
    StencilBits<Fmt>(Stencil, Keep, Set);
    const bool ReadsOld = Blend != kBlendOff || Keep != 0;
    const __m128i KeepV = Fmt == 3 ? _mm_set1_epi32(int32_t(Keep)) : Splat16(int32_t(Keep));
    const __m128i SetV = Fmt == 3 ? _mm_set1_epi32(int32_t(Set)) : Splat16(int32_t(Set));
    // The eight pixels from I on as they are to be written (Out1: 8888 only).
    auto Eight = [&](int32_t I, __m128i DitherV, __m128i & Out0, __m128i & Out1)
        __attribute__((always_inline))
    {
        Planar C;
        if constexpr (Textured)
        {
            Planar T;
            if constexpr (Source == kTexels8888)
                T = Split8888(static_cast<const uint32_t*>(Texels) + I);
            else
                T = Widen16ByMultiply<Source - kTexels5650>(_mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(static_cast<const uint8_t*>(Texels) + 2 * I)));
            if constexpr (White)
                C = {T.R, T.G, T.B, TexAlpha ? T.A : Av};
            else
                C = {Div255Round(_mm_mullo_epi16(T.R, Rv)), Div255Round(_mm_mullo_epi16(T.G, Gv)),
                     Div255Round(_mm_mullo_epi16(T.B, Bv)),
                     TexAlpha ? Div255Round(_mm_mullo_epi16(T.A, Av)) : Av};
        }
        else
            C = {Rv, Gv, Bv, Av};
        if constexpr (Doubled)
        {
            C.R = _mm_min_epi16(_mm_add_epi16(C.R, C.R), Max);
            C.G = _mm_min_epi16(_mm_add_epi16(C.G, C.G), Max);
            C.B = _mm_min_epi16(_mm_add_epi16(C.B, C.B), Max);
        }
        const uint8_t* At = P + size_t(I) * Bpp;
        const auto* Words = reinterpret_cast<const __m128i*>(At);
        __m128i Old0 = _mm_setzero_si128(), Old1 = _mm_setzero_si128();
        if (ReadsOld)
        {
            Old0 = _mm_loadu_si128(Words);
            if constexpr (Fmt == 3) Old1 = _mm_loadu_si128(Words + 1);
        }
        if constexpr (Blend != kBlendOff)
        {
            Planar D;
            if constexpr (Fmt == 3)
                D = Split8888(At);
            else
                D = Widen16ByMultiply<Fmt>(Old0);
            const __m128i Inverse = _mm_sub_epi16(Max, C.A);
            auto Mix = [&](__m128i V, __m128i Under, int32_t K) __attribute__((always_inline))
            {
                if constexpr (Blend == kBlendSourceAlpha)
                    return Div255Floor(
                        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(V, C.A), _mm_mullo_epi16(Under, Inverse)),
                                      Splat16(127)));
                else if constexpr (Blend == kBlendFixed || Blend == kBlendAlphaFixed)
                    // Saturating at 65535 still gives 255 after the division.
                    return _mm_min_epi16(
                        Div255Floor(_mm_adds_epu16(
                            _mm_adds_epu16(_mm_mullo_epi16(V, Blend == kBlendFixed ? FixA[K] : C.A),
                                           _mm_mullo_epi16(Under, FixB[K])),
                            Splat16(127))),
                        Max);
                else
                    return _mm_min_epi16(_mm_add_epi16(V, Under), Max);
            };
            C.R = Mix(C.R, D.R, 0);
            C.G = Mix(C.G, D.G, 1);
            C.B = Mix(C.B, D.B, 2);
        }
        if constexpr (Dither)
        {
            C.R = simd::Clamp8(_mm_add_epi16(C.R, DitherV));
            C.G = simd::Clamp8(_mm_add_epi16(C.G, DitherV));
            C.B = simd::Clamp8(_mm_add_epi16(C.B, DitherV));
        }
        if constexpr (Fmt == 3)
        {
            const __m128i Rg = _mm_or_si128(C.R, _mm_slli_epi16(C.G, 8));
            Out0 = _mm_or_si128(_mm_unpacklo_epi16(Rg, C.B), _mm_or_si128(_mm_and_si128(Old0, KeepV), SetV));
            Out1 = _mm_or_si128(_mm_unpackhi_epi16(Rg, C.B), _mm_or_si128(_mm_and_si128(Old1, KeepV), SetV));
        }
        else
            Out0 = _mm_or_si128(NarrowColor16<Fmt>(C), _mm_or_si128(_mm_and_si128(Old0, KeepV), SetV));
    };
    auto Store = [&](int32_t I, __m128i Out0, __m128i Out1) __attribute__((always_inline))
    {
        auto* Words = reinterpret_cast<__m128i*>(P + size_t(I) * Bpp);
        _mm_storeu_si128(Words, Out0);
        if constexpr (Fmt == 3) _mm_storeu_si128(Words + 1, Out1);
    };
    // A rest of one to seven pixels: the row's last eight, worked out from
    // the pixels as they are before the eights before them are written over
    // and stored after them (the pixels they share get the same values).
    const int32_t LastEight = Count - 8;
    const bool Rest = (Count & 7) != 0 && LastEight >= 0;
    __m128i Last0 = _mm_setzero_si128(), Last1 = _mm_setzero_si128();
    if (Rest) Eight(LastEight, DitherAt(LastEight), Last0, Last1);
    int32_t I = 0;
    for (; I + 8 <= Count; I += 8)
    {
        __m128i Out0, Out1 = _mm_setzero_si128();
        Eight(I, DitherV, Out0, Out1);
        Store(I, Out0, Out1);
    }
    if (Rest)
    {
        Store(LastEight, Last0, Last1);
        I = Count;
    }
    return I;
}

// Compare for four 32-bit lanes: all bits set where it passes.
[[gnu::always_inline]] inline __m128i CompareLanes(int32_t Function, __m128i A, __m128i B)
{
    const __m128i All = _mm_set1_epi32(-1);
    switch (Function)
    {
    case 0:
        return _mm_setzero_si128();
    case 1:
        return All;
    case 2:
        return _mm_cmpeq_epi32(A, B);
    case 3:
        return _mm_xor_si128(_mm_cmpeq_epi32(A, B), All);
    case 4:
        return _mm_cmplt_epi32(A, B);
    case 5:
        return _mm_xor_si128(_mm_cmpgt_epi32(A, B), All);
    case 6:
        return _mm_cmpgt_epi32(A, B);
    default:
        return _mm_xor_si128(_mm_cmplt_epi32(A, B), All);
    }
}

// The first N (1 to 3) 32- or 16-bit words at P in the lowest lanes (the
// others zero), and back: a row's last pixels, read and written without
// touching what lies past them.
[[gnu::always_inline]] inline __m128i LoadFew32(const void* P, int32_t N)
{
    const auto* B = static_cast<const uint8_t*>(P);
    auto Word = [B](int32_t K)
    {
        int32_t W;
        std::memcpy(&W, B + 4 * K, 4);
        return _mm_cvtsi32_si128(W);
    };
    if (N == 1) return Word(0);
    const __m128i Two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(B));
    return N == 2 ? Two : _mm_unpacklo_epi64(Two, Word(2));
}
[[gnu::always_inline]] inline void StoreFew32(void* P, __m128i V, int32_t N)
{
    auto* B = static_cast<uint8_t*>(P);
    if (N == 1)
    {
        const int32_t W = _mm_cvtsi128_si32(V);
        std::memcpy(B, &W, 4);
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(B), V);
    if (N == 3)
    {
        const int32_t W = _mm_cvtsi128_si32(_mm_unpackhi_epi64(V, V));
        std::memcpy(B + 8, &W, 4);
    }
}
[[gnu::always_inline]] inline __m128i LoadFew16(const uint16_t* P, int32_t N)
{
    uint64_t W = P[0];
    if (N > 1) W |= uint64_t(P[1]) << 16;
    if (N > 2) W |= uint64_t(P[2]) << 32;
    return _mm_cvtsi64_si128(int64_t(W));
}
[[gnu::always_inline]] inline void StoreFew16(uint16_t* P, __m128i V, int32_t N)
{
    const uint64_t W = uint64_t(_mm_cvtsi128_si64(V));
    P[0] = uint16_t(W);
    if (N > 1) P[1] = uint16_t(W >> 16);
    if (N > 2) P[2] = uint16_t(W >> 32);
}

// What ShadedRow8888 reads of the state, in the form its lanes use: worked
// out once a triangle rather than once a row.
struct Row8888State
{
    __m128i AlphaMask, AlphaRef, MinZ, MaxZ, FixA, FixB, Keep, Set, FogColor;
    const int8_t* DitherMatrix;
    const uint8_t* Color;
    uint16_t* Depth;
    size_t ColorStride, DepthStride;
    int32_t AlphaFunc, DepthFunc;
    bool TexAlpha, Doubling, Dither, AlphaTest, DepthRange, DepthWrite;

    explicit Row8888State(const PixelState& S)
    {
        AlphaMask = _mm_set1_epi32(int32_t(S.AlphaMask));
        AlphaRef = _mm_set1_epi32(int32_t(S.AlphaRef & S.AlphaMask));
        MinZ = _mm_set1_epi32(S.MinZ);
        MaxZ = _mm_set1_epi32(S.MaxZ);
        auto FixLanes = [](uint32_t Fix)
        {
            const int16_t Fr = int16_t(Fix & 0xFF), Fg = int16_t((Fix >> 8) & 0xFF),
                          Fb = int16_t((Fix >> 16) & 0xFF);
            return _mm_setr_epi16(Fr, Fg, Fb, 0, Fr, Fg, Fb, 0);
        };
        FixA = FixLanes(S.BlendFixA);
        FixB = FixLanes(S.BlendFixB);
        FogColor = FixLanes(S.FogColor);
        uint32_t KeepBits, SetBits;
        StencilBits<3>(S.StencilTest ? S.PlainStencil : -1, KeepBits, SetBits);
        Keep = _mm_set1_epi32(int32_t(KeepBits));
        Set = _mm_set1_epi32(int32_t(SetBits));
        DitherMatrix = S.DitherMatrix;
        Color = S.Color;
        Depth = S.Depth;
        ColorStride = size_t(S.ColorStride);
        DepthStride = size_t(S.DepthStride);
        AlphaFunc = S.AlphaFunc;
        DepthFunc = S.DepthFunc;
        TexAlpha = S.TexAlpha;
        Doubling = S.Doubling;
        Dither = S.Dither;
        AlphaTest = S.AlphaTest;
        DepthRange = S.DepthRange;
        DepthWrite = S.DepthWrite;
    }
};

// ShadedRow on an 8888 frame buffer, four pixels at a time. Z, the colour
// and the fog still step one pixel after another and convert as there; then the four pixels go through the
// tests, the modulation, the blend, the dither and the write together, each lane with the scalar row's
// integers, and only the pixels every test passed are written. The last pixels of a row are read into and
// written back from a copy, so nothing past the row is touched.
template <int Blend, bool Depth, int DepthFunction, bool Fog = false>
[[gnu::always_inline]] inline void ShadedRow8888(const Row8888State& K, int32_t X0, int32_t Y, int32_t Count,
                                                 const uint32_t* Texels, const ShadedSpan& Span)
{
    using namespace simd;
    uint8_t* P = const_cast<uint8_t*>(K.Color) + (size_t(Y) * K.ColorStride + size_t(X0)) * 4;
    uint16_t* DepthAt = Depth ? K.Depth + size_t(Y) * K.DepthStride + size_t(X0) : nullptr;
    const bool TexAlpha = K.TexAlpha, Doubling = Texels && K.Doubling, Dither = K.Dither;
    const bool AlphaTest = K.AlphaTest, DepthRange = K.DepthRange, DepthWrite = K.DepthWrite;
    const int32_t AlphaFunc = K.AlphaFunc, DepthFunc = DepthFunction >= 0 ? DepthFunction : K.DepthFunc;
    const __m128i AlphaMask = K.AlphaMask, AlphaRef = K.AlphaRef, MinZ = K.MinZ, MaxZ = K.MaxZ;
    const __m128i FixA = K.FixA, FixB = K.FixB, KeepV = K.Keep, SetV = K.Set;
    const __m128i Zero = _mm_setzero_si128(), Max = Splat16(255);
    const __m128i AlphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    __m128i DitherLo = Zero, DitherHi = Zero;
    if (Dither)
    {
        const int8_t* DitherRow = K.DitherMatrix + (Y & 3) * 4;
        auto DitherLanes = [&](int32_t First)
        {
            const int16_t D0 = DitherRow[(X0 + First) & 3], D1 = DitherRow[(X0 + First + 1) & 3];
            return _mm_setr_epi16(D0, D0, D0, 0, D1, D1, D1, 0);
        };
        DitherLo = DitherLanes(0), DitherHi = DitherLanes(2);
    }
    const __m128i ColorBytes = _mm_set1_epi32(0xFFFFFF);
    __m128 Colour = _mm_setr_ps(Span.C[0], Span.C[1], Span.C[2], Span.C[3]);
    const __m128 ColourStep = Span.ColourStep;
    const uint32_t Fixed = uint32_t(Span.Fixed[0]) | uint32_t(Span.Fixed[1]) << 8 |
                           uint32_t(Span.Fixed[2]) << 16 | uint32_t(Span.Fixed[3]) << 24;
    // One pixel's colour as four 32-bit lanes that the two saturating packs
    // make ToByte of each channel: above 255 is cut to 255 before rounding,
    // and what lies at or below 0 truncates to 0 or a negative number (NaN
    // stays NaN through the minimum, to the same lowest integer as before),
    // which the packs bring to 0.
    const __m128 ByteMax = _mm_set1_ps(255.0f), Half = _mm_set1_ps(0.5f);
    auto ColourLanes = [&]() __attribute__((always_inline))
    {
        const __m128i Rounded = _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(ByteMax, Colour), Half));
        Colour = _mm_add_ps(Colour, ColourStep);
        return Rounded;
    };
    // Z of the four pixels: lane k is Z plus k steps added one after
    // another (each sum adds -0 to the lanes it leaves alone, which keeps
    // every value); Z moves on to the next four.
    const __m128 ZStep1 = Span.ZSteps[0], ZStep2 = Span.ZSteps[1], ZStep3 = Span.ZSteps[2],
                 ZStep = Span.ZSteps[3];
    __m128 Zv = _mm_set1_ps(Span.Z);
    // The fog the same way; each pixel's ToByte of it in its channels'
    // lanes, and the fog colour's weight 255 less it.
    const __m128 FogStep1 = Span.FogSteps[0], FogStep2 = Span.FogSteps[1], FogStep3 = Span.FogSteps[2],
                 FogStep = Span.FogSteps[3];
    __m128 FogV = _mm_set1_ps(Span.Fog);
    const __m128i FogColor = K.FogColor;
    // Two pixels' channels (16-bit lanes) modulated by their texels and
    // doubled.
    // Without the texel's alpha its lanes are read as 255, which leaves
    // the colour's alpha as it was; doubling adds the colour channels to
    // themselves and 0 to the alpha.
    const __m128i TexelAlpha = TexAlpha ? Zero : _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i ColourLanesOnly = _mm_xor_si128(AlphaLanes, _mm_set1_epi32(-1));
    auto Modulated = [&](__m128i C, __m128i T) __attribute__((always_inline))
    {
        if (Texels)
        {
            C = Div255Round(_mm_mullo_epi16(C, T));
            if (Doubling) C = _mm_min_epi16(_mm_add_epi16(C, _mm_and_si128(C, ColourLanesOnly)), Max);
        }
        return C;
    };
    auto Blended = [&](__m128i C, __m128i Under, __m128i DitherV) __attribute__((always_inline))
    {
        C = BlendLanes<Blend>(C, Under, FixA, FixB);
        if (Dither) C = simd::Clamp8(_mm_add_epi16(C, DitherV));
        return C;
    };
    for (int32_t I = 0; I < Count; I += 4, P += 16)
    {
        const int32_t Left = Count - I;
        // Z and the colour of the four pixels, stepped in order.
        const __m128 Zf = _mm_add_ps(_mm_add_ps(_mm_add_ps(Zv, ZStep1), ZStep2), ZStep3);
        Zv = _mm_add_ps(_mm_shuffle_ps(Zf, Zf, _MM_SHUFFLE(3, 3, 3, 3)), ZStep);
        const __m128i Zi = _mm_cvttps_epi32(_mm_add_ps(Zf, _mm_set1_ps(0.5f)));
        __m128i C = _mm_set1_epi32(int32_t(Fixed));
        if (!Span.ColorFixed)
        {
            const __m128i C0 = ColourLanes(), C1 = ColourLanes(), C2 = ColourLanes(), C3 = ColourLanes();
            C = _mm_packus_epi16(_mm_packs_epi32(C0, C1), _mm_packs_epi32(C2, C3));
        }
        // The pixels, depths and texels beneath and for them (of the last
        // few, those alone).
        const bool Whole = Left >= 4;
        uint16_t* DepthsAt = Depth ? DepthAt + I : nullptr;
        const __m128i Old = Whole ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(P)) : LoadFew32(P, Left);
        const __m128i T =
            !Texels ? Zero
                    : _mm_or_si128(Whole ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(Texels + I))
                                         : LoadFew32(Texels + I, Left),
                                   TexelAlpha);
        __m128i Lo = Modulated(_mm_unpacklo_epi8(C, Zero), _mm_unpacklo_epi8(T, Zero));
        __m128i Hi = Modulated(_mm_unpackhi_epi8(C, Zero), _mm_unpackhi_epi8(T, Zero));
        // The tests, in the scalar row's order; a lane past the row fails.
        __m128i Draw = _mm_cmpgt_epi32(_mm_set1_epi32(Left), _mm_setr_epi32(0, 1, 2, 3));
        if (DepthRange)
            Draw = _mm_andnot_si128(_mm_or_si128(_mm_cmplt_epi32(Zi, MinZ), _mm_cmpgt_epi32(Zi, MaxZ)), Draw);
        if (AlphaTest)
        {
            const __m128i Alpha = _mm_packs_epi32(_mm_srli_epi64(Lo, 48), _mm_srli_epi64(Hi, 48));
            Draw = _mm_and_si128(Draw, CompareLanes(AlphaFunc, _mm_and_si128(Alpha, AlphaMask), AlphaRef));
        }
        if constexpr (Depth)
        {
            const __m128i Stored = Whole ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(DepthsAt))
                                         : LoadFew16(DepthsAt, Left);
            Draw = _mm_and_si128(Draw, CompareLanes(DepthFunc, Zi, _mm_unpacklo_epi16(Stored, Zero)));
            if (DepthWrite)
            {
                // Clamped to 0..65535, then narrowed through the signed range.
                // Inside the depth range (0..65535 at most) a drawn lane
                // needs no clamp, and the others keep the stored depth;
                // under "greater or equal" a drawn lane is at least the
                // stored depth, and the narrowing below saturates above.
                const __m128i Clamped =
                    DepthRange || DepthFunction == 7
                        ? Zi
                        : _mm_andnot_si128(_mm_cmplt_epi32(Zi, Zero),
                                           Select(_mm_cmpgt_epi32(Zi, _mm_set1_epi32(0xFFFF)),
                                                  _mm_set1_epi32(0xFFFF), Zi));
                const __m128i Bias = _mm_set1_epi32(0x8000);
                const __m128i Narrow =
                    _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(Clamped, Bias), _mm_sub_epi32(Clamped, Bias)),
                                  Splat16(-32768));
                const __m128i Written = Select(_mm_packs_epi32(Draw, Draw), Narrow, Stored);
                if (Whole)
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(DepthsAt), Written);
                else
                    StoreFew16(DepthsAt, Written, Left);
            }
        }
        if constexpr (Fog)
        {
            // Every pixel's fog steps, drawn or not.
            __m128i F = _mm_set1_epi32(Span.FixedFog);
            if (!Span.FogFixed)
            {
                const __m128 Ff = _mm_add_ps(_mm_add_ps(_mm_add_ps(FogV, FogStep1), FogStep2), FogStep3);
                FogV = _mm_add_ps(_mm_shuffle_ps(Ff, Ff, _MM_SHUFFLE(3, 3, 3, 3)), FogStep);
                // ToByte as ColourLanes makes it, the negative ones then 0.
                F = _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(ByteMax, Ff), Half));
            }
            if (_mm_movemask_epi8(Draw) == 0) continue;
            // c x f + fog x (255 - f), over 255 rounded: at f = 255 the
            // colour itself, as when the fog is left out there.
            const __m128i F16 = _mm_max_epi16(_mm_packs_epi32(F, F), Zero);
            const __m128i Pairs = _mm_unpacklo_epi16(F16, F16);
            auto Fogged = [&](__m128i C, __m128i Weight) __attribute__((always_inline))
            {
                const __m128i Mixed = Div255Round(_mm_add_epi16(
                    _mm_mullo_epi16(C, Weight), _mm_mullo_epi16(FogColor, _mm_sub_epi16(Max, Weight))));
                return Select(AlphaLanes, C, Mixed);
            };
            Lo = Fogged(Lo, _mm_unpacklo_epi32(Pairs, Pairs));
            Hi = Fogged(Hi, _mm_unpackhi_epi32(Pairs, Pairs));
        }
        if (_mm_movemask_epi8(Draw) == 0) continue;
        Lo = Blended(Lo, _mm_unpacklo_epi8(Old, Zero), DitherLo);
        Hi = Blended(Hi, _mm_unpackhi_epi8(Old, Zero), DitherHi);
        const __m128i Out = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(Lo, Hi), ColorBytes),
                                         _mm_or_si128(_mm_and_si128(Old, KeepV), SetV));
        const __m128i Written = Select(Draw, Out, Old);
        if (Whole)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(P), Written);
        else
            StoreFew32(P, Written, Left);
    }
}

// ShadedRow8888 under the tested rows' own signature (a sprite's rows).
template <int Blend, bool Depth, int DepthFunction>
void ShadedRow8888Alone(const PixelState& S, int32_t X0, int32_t Y, int32_t Count, const uint32_t* Texels,
                        const ShadedSpan& Span)
{
    ShadedRow8888<Blend, Depth, DepthFunction>(Row8888State(S), X0, Y, Count, Texels, Span);
}
#endif
} // namespace
} // namespace host::ge
