// The rasteriser's rows: the plain rows and the tested rows in their
// general form (which hand what they can to the rows in lanes), the table
// that picks a tested row for a draw's state, and a clear's row.
#pragma once

#include "platform/host/ge/ge_raster_rows_avx2.h"

namespace host::ge
{
namespace
{
// A row of a plain draw (see PixelState::Plain) with one colour, the
// secondary colour black and no fog: the texel modulated by the colour (and
// doubled), the blend, the dither and the write, as Fragment does them.
template <int Fmt, int Blend, int Source, bool Dither, bool White, bool Doubled>
void PlainRow(const PixelState& S, int32_t X0, int32_t Y, int32_t Count, const void* Texels, int32_t R,
              int32_t G, int32_t B, int32_t A)
{
    constexpr bool Textured = Source != kNoTexels;
    // The texel of pixel I, widened to 8888.
    auto TexelAt = [Texels](int32_t I) __attribute__((always_inline))
    {
        if constexpr (Source == kTexelsWeighed)
            return WeighedTexel(*static_cast<const WeighedRows*>(Texels), I);
        else if constexpr (Source == kTexels8888)
        {
            uint32_t P;
            std::memcpy(&P, static_cast<const uint8_t*>(Texels) + 4 * I, 4);
            return P;
        }
        uint16_t P;
        std::memcpy(&P, static_cast<const uint8_t*>(Texels) + 2 * I, 2);
        return Source == kTexels5650 ? Widen565(P) : Source == kTexels5551 ? Widen5551(P) : Widen4444(P);
    };
    constexpr int32_t Bpp = Fmt == 3 ? 4 : 2;
    uint8_t* P = S.Color + (size_t(Y) * size_t(S.ColorStride) + size_t(X0)) * size_t(Bpp);
    const bool TexAlpha = S.TexAlpha;
    const int8_t* DitherRow = S.DitherMatrix + (Y & 3) * 4;
    const int32_t Stencil = S.StencilTest ? S.PlainStencil : -1;
    int32_t I = 0;
#if defined(HALVORN_GE_SIMD)
    if constexpr (Fmt == 3 && (Source == kNoTexels || Source == kTexels8888 || Source == kTexelsWeighed))
        I = PlainRowSimd8888<Blend, Source, Dither, White, Doubled>(S, P, X0, Y, Count, Texels, R, G, B, A,
                                                                    Stencil);
    else
        I = PlainRowSimd<Fmt, Blend, Source, Dither, White, Doubled>(S, P, X0, Y, Count, Texels, R, G, B, A,
                                                                     Stencil);
    P += size_t(I) * size_t(Bpp);
#endif
    for (; I < Count; ++I, P += Bpp)
    {
        int32_t Cr = R, Cg = G, Cb = B, Ca = A;
        if constexpr (Textured && White)
        {
            // White modulates to the texel itself: 255 t / 255 rounds to t.
            const uint32_t Texel = TexelAt(I);
            Cr = int32_t(Texel & 0xFF), Cg = int32_t((Texel >> 8) & 0xFF), Cb = int32_t((Texel >> 16) & 0xFF);
            if (TexAlpha) Ca = int32_t(Texel >> 24);
        }
        else if constexpr (Textured)
        {
            const uint32_t Texel = TexelAt(I);
            Cr = Div255(Cr * int32_t(Texel & 0xFF));
            Cg = Div255(Cg * int32_t((Texel >> 8) & 0xFF));
            Cb = Div255(Cb * int32_t((Texel >> 16) & 0xFF));
            if (TexAlpha) Ca = Div255(Ca * int32_t(Texel >> 24));
        }
        if constexpr (Doubled)
        {
            Cr = std::min(Cr * 2, 255);
            Cg = std::min(Cg * 2, 255);
            Cb = std::min(Cb * 2, 255);
        }
        uint32_t Dest = 0;
        if constexpr (Blend != kBlendOff) Dest = ReadPixel<Fmt>(P);
        BlendSimple<Blend>(S, Cr, Cg, Cb, Ca, Dest);
        if constexpr (Dither)
        {
            const int32_t D = DitherRow[(X0 + I) & 3];
            Cr = Clamp8(Cr + D);
            Cg = Clamp8(Cg + D);
            Cb = Clamp8(Cb + D);
        }
        const uint32_t Out = uint32_t(Cr) | uint32_t(Cg) << 8 | uint32_t(Cb) << 16;
        WritePlain<Fmt, Blend>(P, Out, Dest, Stencil);
    }
}

// The plain row for the texel's modulation: by white (the texel itself) or
// another colour, doubled or not (16-bit texels read in place are never
// doubled: the caller decodes those rows first).
template <int Fmt, int Blend, int Source, bool Dither>
void PlainRowTexture(const PixelState& S, int32_t X0, int32_t Y, int32_t Count, const void* Texels, int32_t R,
                     int32_t G, int32_t B, int32_t A)
{
    if constexpr (Source != kNoTexels)
    {
        const bool White = (R & G & B & A) == 255;
        constexpr int32_t Doubles = Source == kTexelsWeighed ? kTexelsWeighed : kTexels8888;
        if ((Source == kTexels8888 || Source == kTexelsWeighed) && S.Doubling)
            White ? PlainRow<Fmt, Blend, Doubles, Dither, true, true>(S, X0, Y, Count, Texels, R, G, B, A)
                  : PlainRow<Fmt, Blend, Doubles, Dither, false, true>(S, X0, Y, Count, Texels, R, G, B, A);
        else
            White ? PlainRow<Fmt, Blend, Source, Dither, true, false>(S, X0, Y, Count, Texels, R, G, B, A)
                  : PlainRow<Fmt, Blend, Source, Dither, false, false>(S, X0, Y, Count, Texels, R, G, B, A);
    }
    else
        PlainRow<Fmt, Blend, kNoTexels, Dither, false, false>(S, X0, Y, Count, Texels, R, G, B, A);
}

template <int Fmt, int Blend, int Source>
void PlainRowAny(const PixelState& S, int32_t X0, int32_t Y, int32_t Count, const void* Texels, int32_t R,
                 int32_t G, int32_t B, int32_t A)
{
    if constexpr (Blend == kBlendFixed)
        if (S.BlendFixA == 0xFFFFFF && S.BlendFixB == 0xFFFFFF)
        {
            PlainRowAny<Fmt, kBlendAdd, Source>(S, X0, Y, Count, Texels, R, G, B, A);
            return;
        }
    // One opaque colour blended by its alpha is the colour itself
    // ((c x 255 + d x 0 + 127) / 255 is c): nothing to read but the stencil.
    if constexpr (Blend == kBlendSourceAlpha && Source == kNoTexels)
        if (A == 255)
        {
            PlainRowAny<Fmt, kBlendOff, Source>(S, X0, Y, Count, Texels, R, G, B, A);
            return;
        }
    if (S.Dither)
        PlainRowTexture<Fmt, Blend, Source, true>(S, X0, Y, Count, Texels, R, G, B, A);
    else
        PlainRowTexture<Fmt, Blend, Source, false>(S, X0, Y, Count, Texels, R, G, B, A);
}

// DepthFunction is the depth test's function when fixed here (-1: the
// state's). The state's fields are read once: the row's writes could alias
// them.
template <int Fmt, int Blend, bool Depth, bool Fog, int DepthFunction>
void ShadedRow(const PixelState& S, int32_t X0, int32_t Y, int32_t Count, const uint32_t* Texels,
               const ShadedSpan& Row)
{
    const ShadedSpan Span = Row;
    constexpr int32_t Bpp = Fmt == 3 ? 4 : 2;
    uint8_t* P = S.Color + (size_t(Y) * size_t(S.ColorStride) + size_t(X0)) * size_t(Bpp);
    uint16_t* DepthAt = Depth ? S.Depth + size_t(Y) * size_t(S.DepthStride) + size_t(X0) : nullptr;
    const bool TexAlpha = S.TexAlpha;
    const int8_t* DitherRow = S.DitherMatrix + (Y & 3) * 4;
    const int32_t Fr = int32_t(S.FogColor & 0xFF), Fg = int32_t((S.FogColor >> 8) & 0xFF),
                  Fb = int32_t((S.FogColor >> 16) & 0xFF);
    float Z = Span.Z, R = Span.C[0], G = Span.C[1], B = Span.C[2], A = Span.C[3], FogValue = Span.Fog;
    const int32_t Stencil = S.StencilTest ? S.PlainStencil : -1;
    const bool AlphaTest = S.AlphaTest, Doubling = S.Doubling;
    const int32_t AlphaMask = int32_t(S.AlphaMask), AlphaRef = int32_t(S.AlphaRef & S.AlphaMask);
    const int32_t AlphaFunc = S.AlphaFunc, DepthFunc = DepthFunction >= 0 ? DepthFunction : S.DepthFunc;
    const bool DepthRange = S.DepthRange, DepthWrite = S.DepthWrite, Dither = S.Dither;
    const int32_t MinZ = S.MinZ, MaxZ = S.MaxZ;
#if defined(HALVORN_GE_SIMD)
    // The colour's four channels in the lanes of one register: stepped,
    // converted and modulated by the texel lane by lane, with the scalar
    // steps, conversion and rounding.
    __m128 Colour = _mm_setr_ps(R, G, B, A);
    const __m128 ColourStep = Span.ColourStep;
    const __m128i FixedColour = _mm_setr_epi32(Span.Fixed[0], Span.Fixed[1], Span.Fixed[2], Span.Fixed[3]);
    __m128i Modulated = _mm_setzero_si128();
#endif
    for (int32_t I = 0; I < Count; ++I, P += Bpp)
    {
        const int32_t Zi = int32_t(Z + 0.5f);
        bool Draw = !(DepthRange && (Zi < MinZ || Zi > MaxZ));
        int32_t Cr = 0, Cg = 0, Cb = 0, Ca = 0;
        if (Draw)
        {
            // The alpha (nothing later changes it) and its test come before
            // the depth test, which writes.
#if defined(HALVORN_GE_SIMD)
            using namespace simd;
            __m128i Bytes = FixedColour;
            if (!Span.ColorFixed)
            {
                // ToByte: 0 at or below 0, 255 at or above 255, else rounded.
                const __m128i Rounded = _mm_cvttps_epi32(_mm_add_ps(Colour, _mm_set1_ps(0.5f)));
                const __m128i Low = _mm_castps_si128(_mm_cmple_ps(Colour, _mm_setzero_ps()));
                const __m128i High = _mm_castps_si128(_mm_cmpge_ps(Colour, _mm_set1_ps(255.0f)));
                Bytes = _mm_andnot_si128(Low, Select(High, _mm_set1_epi32(255), Rounded));
            }
            const __m128i Lanes = _mm_packs_epi32(Bytes, Bytes);
            Modulated = Lanes;
            if (Texels)
            {
                const __m128i Texel =
                    _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(Texels[I])), _mm_setzero_si128());
                Modulated = Div255Round(_mm_mullo_epi16(Lanes, Texel));
            }
            Ca = _mm_extract_epi16(Texels && TexAlpha ? Modulated : Lanes, 3);
#else
            if (Span.ColorFixed)
                Cr = Span.Fixed[0], Cg = Span.Fixed[1], Cb = Span.Fixed[2], Ca = Span.Fixed[3];
            else
                Cr = ToByte(R), Cg = ToByte(G), Cb = ToByte(B), Ca = ToByte(A);
            if (Texels && TexAlpha) Ca = Div255(Ca * int32_t(Texels[I] >> 24));
#endif
            if (AlphaTest && !Compare(AlphaFunc, Ca & AlphaMask, AlphaRef)) Draw = false;
        }
        if constexpr (Depth)
            if (Draw)
            {
                if (!Compare(DepthFunction >= 0 ? DepthFunction : DepthFunc, Zi, DepthAt[I]))
                    Draw = false;
                else if (DepthWrite)
                    DepthAt[I] = uint16_t(std::clamp(Zi, 0, 0xFFFF));
            }
        if (Draw)
        {
#if defined(HALVORN_GE_SIMD)
            // The modulated channels (the colour's own when untextured).
            Cr = _mm_extract_epi16(Modulated, 0);
            Cg = _mm_extract_epi16(Modulated, 1);
            Cb = _mm_extract_epi16(Modulated, 2);
            if (Texels && Doubling)
            {
                Cr = std::min(Cr * 2, 255);
                Cg = std::min(Cg * 2, 255);
                Cb = std::min(Cb * 2, 255);
            }
#else
            if (Texels)
            {
                const uint32_t Texel = Texels[I];
                Cr = Div255(Cr * int32_t(Texel & 0xFF));
                Cg = Div255(Cg * int32_t((Texel >> 8) & 0xFF));
                Cb = Div255(Cb * int32_t((Texel >> 16) & 0xFF));
                if (Doubling)
                {
                    Cr = std::min(Cr * 2, 255);
                    Cg = std::min(Cg * 2, 255);
                    Cb = std::min(Cb * 2, 255);
                }
            }
#endif
            if constexpr (Fog)
            {
                const int32_t F = Span.FogFixed ? Span.FixedFog : ToByte(FogValue);
                if (F < 255)
                {
                    Cr = Div255(Cr * F + Fr * (255 - F));
                    Cg = Div255(Cg * F + Fg * (255 - F));
                    Cb = Div255(Cb * F + Fb * (255 - F));
                }
            }
            uint32_t Dest = 0;
            if constexpr (Blend != kBlendOff) Dest = ReadPixel<Fmt>(P);
            BlendSimple<Blend>(S, Cr, Cg, Cb, Ca, Dest);
            if (Dither)
            {
                const int32_t D = DitherRow[(X0 + I) & 3];
                Cr = Clamp8(Cr + D);
                Cg = Clamp8(Cg + D);
                Cb = Clamp8(Cb + D);
            }
            const uint32_t Out = uint32_t(Cr) | uint32_t(Cg) << 8 | uint32_t(Cb) << 16;
            WritePlain<Fmt, Blend>(P, Out, Dest, Stencil);
        }
        Z += Span.DZ;
        if (!Span.ColorFixed)
        {
#if defined(HALVORN_GE_SIMD)
            Colour = _mm_add_ps(Colour, ColourStep);
#else
            R += Span.DC[0];
            G += Span.DC[1];
            B += Span.DC[2];
            A += Span.DC[3];
#endif
        }
        if (!Span.FogFixed) FogValue += Span.DFog;
    }
}

// The tested row for a draw's state, chosen once a draw or triangle.
using ShadedRowLoop = void (*)(const PixelState&, int32_t, int32_t, int32_t, const uint32_t*,
                               const ShadedSpan&);
// The world's depth test ("greater or equal") fixed in its own rows.
constexpr int32_t kGreaterOrEqual = 7;
// A row table's column for the draw's depth test: none, any function, or
// "greater or equal".
inline int32_t DepthColumn(const PixelState& S)
{
    return !S.DepthTest ? 0 : S.DepthFunc == kGreaterOrEqual ? 2 : 1;
}

#if defined(HALVORN_GE_SIMD)
using Row8888Loop = void (*)(const Row8888State&, int32_t, int32_t, int32_t, const uint32_t*,
                             const ShadedSpan&);
// The tested 8888 rows of one tier, by fog (without, with) and depth test
// (DepthColumn); Alone without fog under the general rows' signature (a
// sprite's rows).
struct Row8888Tier
{
    Row8888Loop Rows[2][3];
    ShadedRowLoop Alone[3];
};
template <int Blend>
constexpr Row8888Tier kRow8888Tiers[kRowTiers] = {
    {{{ShadedRow8888<Blend, false, -1>, ShadedRow8888<Blend, true, -1>,
       ShadedRow8888<Blend, true, kGreaterOrEqual>},
      {ShadedRow8888<Blend, false, -1, true>, ShadedRow8888<Blend, true, -1, true>,
       ShadedRow8888<Blend, true, kGreaterOrEqual, true>}},
     {ShadedRow8888Alone<Blend, false, -1>, ShadedRow8888Alone<Blend, true, -1>,
      ShadedRow8888Alone<Blend, true, kGreaterOrEqual>}},
    {{{ShadedRow8888Wide<Blend, false, -1, false>, ShadedRow8888Wide<Blend, true, -1, false>,
       ShadedRow8888Wide<Blend, true, kGreaterOrEqual, false>},
      {ShadedRow8888Wide<Blend, false, -1, true>, ShadedRow8888Wide<Blend, true, -1, true>,
       ShadedRow8888Wide<Blend, true, kGreaterOrEqual, true>}},
     {ShadedRow8888WideAlone<Blend, false, -1>, ShadedRow8888WideAlone<Blend, true, -1>,
      ShadedRow8888WideAlone<Blend, true, kGreaterOrEqual>}},
};

template <int Blend> Row8888Loop ChooseRow8888(const PixelState& S)
{
    return kRow8888Tiers<Blend>[GRowTier].Rows[S.Fog ? 1 : 0][DepthColumn(S)];
}
#endif

template <int Fmt, int Blend> ShadedRowLoop ChooseShadedRow(const PixelState& S)
{
#if defined(HALVORN_GE_SIMD)
    if constexpr (Fmt == 3)
        if (!S.Fog) return kRow8888Tiers<Blend>[GRowTier].Alone[DepthColumn(S)];
#endif
    if constexpr (Fmt == 3)
        if (S.DepthTest && S.DepthFunc == kGreaterOrEqual)
            return S.Fog ? ShadedRow<Fmt, Blend, true, true, kGreaterOrEqual>
                         : ShadedRow<Fmt, Blend, true, false, kGreaterOrEqual>;
    if (S.DepthTest)
        return S.Fog ? ShadedRow<Fmt, Blend, true, true, -1> : ShadedRow<Fmt, Blend, true, false, -1>;
    return S.Fog ? ShadedRow<Fmt, Blend, false, true, -1> : ShadedRow<Fmt, Blend, false, false, -1>;
}

// Count values from Row on made (value & Keep) | Put (Put holds no kept
// bits): a clear's row, sixteen bytes a store where the processor allows
// (the compiler leaves a plain loop of 16-bit stores otherwise).
template <class T> void MaskRow(T* Row, int32_t Count, T Keep, T Put)
{
    int32_t I = 0;
#if defined(HALVORN_GE_SIMD)
    constexpr int32_t Lanes = 16 / sizeof(T);
    const __m128i PutV = sizeof(T) == 2 ? _mm_set1_epi16(int16_t(Put)) : _mm_set1_epi32(int32_t(Put));
    if (Keep == 0)
        for (; I + Lanes <= Count; I += Lanes)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Row + I), PutV);
    else
    {
        const __m128i KeepV = sizeof(T) == 2 ? _mm_set1_epi16(int16_t(Keep)) : _mm_set1_epi32(int32_t(Keep));
        for (; I + Lanes <= Count; I += Lanes)
        {
            auto* At = reinterpret_cast<__m128i*>(Row + I);
            _mm_storeu_si128(At, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(At), KeepV), PutV));
        }
    }
#endif
    for (; I < Count; ++I)
        Row[I] = T((Row[I] & Keep) | Put);
}
} // namespace
} // namespace host::ge
