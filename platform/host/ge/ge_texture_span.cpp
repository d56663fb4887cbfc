// Span samplers: a run of pixels along a triangle's row stepped in U, V and
// Q, each texel read from console memory with the format and the layout
// fixed at compile time (one choice a draw instead of one a texel); filtered
// spans work out a run's coordinates, weights and texels first, then weigh
// them together four pixels at a time.
#include "platform/host/ge/ge_texel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host::ge
{
namespace
{
// Bilinear for Count pixels whose four texels and weights lie in arrays.
inline void WeighTexels(const uint32_t* C00, const uint32_t* C10, const uint32_t* C01, const uint32_t* C11,
                        const uint16_t* Wx, const uint16_t* Wy, int32_t Count, uint32_t* Out)
{
    int32_t I = 0;
#if defined(HALVORN_GE_SIMD)
    // Four pixels at a time, a pixel's four channels in 16-bit lanes: along
    // the row in 16 bits (at most 255 x 256), down in 32.
    const __m128i Zero = _mm_setzero_si128(), Full = _mm_set1_epi16(256), Half = _mm_set1_epi32(0x8000);
    auto Load = [](const uint32_t* P) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P)); };
    // Four weights, each in its pixel's four lanes (pixels 0 and 1, 2 and 3).
    auto Spread = [](const uint16_t* W, __m128i& First, __m128i& Second)
    {
        const __m128i Four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(W));
        const __m128i Pairs = _mm_unpacklo_epi16(Four, Four);
        First = _mm_unpacklo_epi32(Pairs, Pairs);
        Second = _mm_unpackhi_epi32(Pairs, Pairs);
    };
    for (; I + 4 <= Count; I += 4)
    {
        __m128i Wx01, Wx23, Wy01, Wy23;
        Spread(Wx + I, Wx01, Wx23);
        Spread(Wy + I, Wy01, Wy23);
        const __m128i Ix01 = _mm_sub_epi16(Full, Wx01), Ix23 = _mm_sub_epi16(Full, Wx23);
        const __m128i Iy01 = _mm_sub_epi16(Full, Wy01), Iy23 = _mm_sub_epi16(Full, Wy23);
        const __m128i A = Load(C00 + I), B = Load(C10 + I), C = Load(C01 + I), D = Load(C11 + I);
        auto Along = [&](__m128i L, __m128i R, __m128i Il, __m128i Wr, bool High)
        {
            const __m128i Lw = High ? _mm_unpackhi_epi8(L, Zero) : _mm_unpacklo_epi8(L, Zero);
            const __m128i Rw = High ? _mm_unpackhi_epi8(R, Zero) : _mm_unpacklo_epi8(R, Zero);
            return _mm_add_epi16(_mm_mullo_epi16(Lw, Il), _mm_mullo_epi16(Rw, Wr));
        };
        auto Down = [&](__m128i Upper, __m128i Lower, __m128i Iu, __m128i Wl)
        {
            const __m128i UpLo = _mm_mullo_epi16(Upper, Iu), UpHi = _mm_mulhi_epu16(Upper, Iu);
            const __m128i LowLo = _mm_mullo_epi16(Lower, Wl), LowHi = _mm_mulhi_epu16(Lower, Wl);
            const __m128i First = _mm_add_epi32(
                _mm_add_epi32(_mm_unpacklo_epi16(UpLo, UpHi), _mm_unpacklo_epi16(LowLo, LowHi)), Half);
            const __m128i Second = _mm_add_epi32(
                _mm_add_epi32(_mm_unpackhi_epi16(UpLo, UpHi), _mm_unpackhi_epi16(LowLo, LowHi)), Half);
            return _mm_packs_epi32(_mm_srli_epi32(First, 16), _mm_srli_epi32(Second, 16));
        };
        const __m128i Out01 =
            Down(Along(A, B, Ix01, Wx01, false), Along(C, D, Ix01, Wx01, false), Iy01, Wy01);
        const __m128i Out23 = Down(Along(A, B, Ix23, Wx23, true), Along(C, D, Ix23, Wx23, true), Iy23, Wy23);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), _mm_packus_epi16(Out01, Out23));
    }
#endif
    for (; I < Count; ++I)
        Out[I] = Bilinear(C00[I], C10[I], C01[I], C11[I], Wx[I], Wy[I]);
}

#if defined(HALVORN_GE_SIMD)
// Where the texels of four texel columns and of four texel rows start, as
// ByteOffsetT splits it: a texel's offset is its row's part plus its
// column's. For 4-bit texels the column's byte; the nibble is picked later.
template <int Format, bool Swizzled> struct TexelAddressing
{
    static constexpr uint32_t Bits = Format == 3 || Format == 7 ? 32 : Format == 4 ? 4 : Format == 5 ? 8 : 16;
    uint32_t RowBytes;
    // A row's number (below 512) times the bytes a row or a block row takes
    // (below 2^15 for a buffer width below 2048) is one multiply-add of the
    // low halves, the high halves zero.
    __m128i RowFactor;
    explicit TexelAddressing(const TextureUnit& T)
        : RowBytes(T.BufferWidth * Bits / 8),
          RowFactor(_mm_set1_epi32(int32_t(Swizzled ? RowBytes >> 4 : RowBytes)))
    {
    }
    [[gnu::always_inline]] __m128i Column(__m128i X) const
    {
        const __m128i ByteX = Bits == 32   ? _mm_slli_epi32(X, 2)
                              : Bits == 16 ? _mm_slli_epi32(X, 1)
                              : Bits == 8  ? X
                                           : _mm_srli_epi32(X, 1);
        if constexpr (!Swizzled) return ByteX;
        return _mm_add_epi32(_mm_slli_epi32(_mm_srli_epi32(ByteX, 4), 7),
                             _mm_and_si128(ByteX, _mm_set1_epi32(15)));
    }
    [[gnu::always_inline]] __m128i Row(__m128i Y) const
    {
        if constexpr (!Swizzled) return _mm_madd_epi16(Y, RowFactor);
        return _mm_add_epi32(_mm_slli_epi32(_mm_madd_epi16(_mm_srli_epi32(Y, 3), RowFactor), 7),
                             _mm_slli_epi32(_mm_and_si128(Y, _mm_set1_epi32(7)), 4));
    }
};

// The texel at byte Offset (of column X, for 4-bit texels), as FetchT reads it.
template <int Format>
[[gnu::always_inline]] inline uint32_t TexelAt(const TextureUnit& T, uint32_t Offset, uint32_t X)
{
    const uint8_t* D = T.Data + Offset;
    if constexpr (Format <= 2)
    {
        const uint32_t P = Load16(D);
        return Format == 0 ? Widen565(P) : Format == 1 ? Widen5551(P) : Widen4444(P);
    }
    else if constexpr (Format == 3)
        return Load32(D);
    else if constexpr (Format == 4)
        return T.Lookup[(D[0] >> ((X & 1) * 4)) & 0xF];
    else if constexpr (Format == 5)
        return T.Lookup[D[0]];
    else if constexpr (Format == 6)
        return PaletteEntry<Format>(T, Load16(D));
    else
        return PaletteEntry<Format>(T, Load32(D));
}
#endif

// A filtered span: the coordinates, weights and texels of a run of pixels
// first (as SampleT works them out), then their weighing together.
template <int Format, bool Swizzled, bool Perspective>
void SampleSpanLinear(const TextureUnit& T, float U, float V, float Q, float DU, float DV, float DQ,
                      int32_t Count, uint32_t* Out)
{
#if defined(HALVORN_GE_SIMD)
    // A span of a few pixels (a small triangle's rows) one by one: a four of
    // lanes costs more than they.
    if (Count < 4)
    {
        for (int32_t I = 0; I < Count; ++I)
        {
            float Su = U, Sv = V;
            if constexpr (Perspective)
            {
                const float Inv = 1.0f / Q;
                Su = U * Inv, Sv = V * Inv;
            }
            Out[I] = SampleT<Format, Swizzled, true>(T, Su, Sv);
            U += DU;
            V += DV;
            if constexpr (Perspective) Q += DQ;
        }
        return;
    }
#endif
    constexpr int32_t kRun = 64;
    alignas(16) uint32_t C00[kRun], C10[kRun], C01[kRun], C11[kRun];
    alignas(16) uint16_t Wx[kRun], Wy[kRun];
#if defined(HALVORN_GE_SIMD)
    const LaneSteps StepsU(DU), StepsV(DV), StepsQ(DQ);
    __m128 UFirst = _mm_set1_ps(U), VFirst = _mm_set1_ps(V), QFirst = _mm_set1_ps(Q);
    auto Along = [](__m128 & From, const LaneSteps& D) __attribute__((always_inline))
    {
        return D.Along(From);
    };
#endif
    for (int32_t Done = 0; Done < Count; Done += kRun)
    {
        const int32_t Run = std::min(kRun, Count - Done);
        int32_t I = 0;
#if defined(HALVORN_GE_SIMD)
        // The divide, floor, weights and wrap are the scalar ones lane by
        // lane. The last few pixels too, as a four whose lanes past the
        // span wrap or clamp like the others (every texel they read lies in
        // the texture) and are not kept; only the last run is not whole
        // fours.
        alignas(16) uint32_t O00[kRun], O10[kRun], O01[kRun], O11[kRun], Xa[kRun], Xb[kRun];
        const int32_t Vector = (Run + 3) & ~3;
        const simd::AxisLanes AlongU(T.Width, T.ClampU), AlongV(T.Height, T.ClampV);
        const TexelAddressing<Format, Swizzled> Address(T);
        for (; I < Vector; I += 4)
        {
            __m128 Fu = Along(UFirst, StepsU), Fv = Along(VFirst, StepsV);
            if constexpr (Perspective)
            {
                const __m128 Inv = _mm_div_ps(_mm_set1_ps(1.0f), Along(QFirst, StepsQ));
                Fu = _mm_mul_ps(Fu, Inv), Fv = _mm_mul_ps(Fv, Inv);
            }
            Fu = _mm_sub_ps(Fu, _mm_set1_ps(0.5f)), Fv = _mm_sub_ps(Fv, _mm_set1_ps(0.5f));
            __m128i X0, Y0, WeightX, WeightY;
            simd::FloorLanes(Fu, X0, WeightX);
            simd::FloorLanes(Fv, Y0, WeightY);
            const __m128i One = _mm_set1_epi32(1);
            const __m128i XaL = AlongU.Wrap(X0), YaL = AlongV.Wrap(Y0);
            // On a texel centre the one texel (weights 0 give it back).
            const __m128i Centre = _mm_cmpeq_epi32(_mm_or_si128(WeightX, WeightY), _mm_setzero_si128());
            const __m128i XbL = simd::Select(Centre, XaL, AlongU.Wrap(_mm_add_epi32(X0, One)));
            const __m128i YbL = simd::Select(Centre, YaL, AlongV.Wrap(_mm_add_epi32(Y0, One)));
            // The sixteen texels' addresses: each row's part plus each column's.
            const __m128i ColumnA = Address.Column(XaL), ColumnB = Address.Column(XbL);
            const __m128i RowA = Address.Row(YaL), RowB = Address.Row(YbL);
            _mm_store_si128(reinterpret_cast<__m128i*>(O00 + I), _mm_add_epi32(RowA, ColumnA));
            _mm_store_si128(reinterpret_cast<__m128i*>(O10 + I), _mm_add_epi32(RowA, ColumnB));
            _mm_store_si128(reinterpret_cast<__m128i*>(O01 + I), _mm_add_epi32(RowB, ColumnA));
            _mm_store_si128(reinterpret_cast<__m128i*>(O11 + I), _mm_add_epi32(RowB, ColumnB));
            if constexpr (Format == 4)
            {
                _mm_store_si128(reinterpret_cast<__m128i*>(Xa + I), XaL);
                _mm_store_si128(reinterpret_cast<__m128i*>(Xb + I), XbL);
            }
            // Weights below 256: packed to 16 bits unchanged.
            const __m128i Packed = _mm_packs_epi32(WeightX, WeightY);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(Wx + I), Packed);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(Wy + I), _mm_unpackhi_epi64(Packed, Packed));
        }
        // Four texels joined in a register and stored whole: stored one by
        // one, the weighing's loads just after would stall on the stores.
        auto Four = [&](const uint32_t* Offsets, const uint32_t* Columns, int32_t J, uint32_t* Into)
            __attribute__((always_inline))
        {
            auto At = [&](int32_t K) __attribute__((always_inline))
            {
                return _mm_cvtsi32_si128(
                    int32_t(TexelAt<Format>(T, Offsets[J + K], Format == 4 ? Columns[J + K] : 0)));
            };
            _mm_store_si128(
                reinterpret_cast<__m128i*>(Into + J),
                _mm_unpacklo_epi64(_mm_unpacklo_epi32(At(0), At(1)), _mm_unpacklo_epi32(At(2), At(3))));
        };
        for (int32_t J = 0; J < Vector; J += 4)
        {
            Four(O00, Xa, J, C00);
            Four(O10, Xb, J, C10);
            Four(O01, Xa, J, C01);
            Four(O11, Xb, J, C11);
        }
        if (Vector == Run)
            WeighTexels(C00, C10, C01, C11, Wx, Wy, Run, Out + Done);
        else
        {
            alignas(16) uint32_t Weighed[kRun];
            WeighTexels(C00, C10, C01, C11, Wx, Wy, Vector, Weighed);
            std::memcpy(Out + Done, Weighed, size_t(Run) * 4);
        }
#else
        for (; I < Run; ++I)
        {
            float Su = U, Sv = V;
            if constexpr (Perspective)
            {
                const float Inv = 1.0f / Q;
                Su = U * Inv, Sv = V * Inv;
            }
            const float Fu = Su - 0.5f, Fv = Sv - 0.5f;
            const float X0f = std::floor(Fu), Y0f = std::floor(Fv);
            const int32_t X0 = int32_t(X0f), Y0 = int32_t(Y0f);
            const uint32_t WeightX = uint32_t((Fu - X0f) * 256.0f), WeightY = uint32_t((Fv - Y0f) * 256.0f);
            const uint32_t Xa = WrapCoord(X0, T.Width, T.ClampU), Ya = WrapCoord(Y0, T.Height, T.ClampV);
            // On a texel centre the one texel (weights 0 give it back).
            const uint32_t Xb = WeightX == 0 && WeightY == 0 ? Xa : WrapCoord(X0 + 1, T.Width, T.ClampU);
            const uint32_t Yb = WeightX == 0 && WeightY == 0 ? Ya : WrapCoord(Y0 + 1, T.Height, T.ClampV);
            C00[I] = FetchT<Format, Swizzled>(T, Xa, Ya);
            C10[I] = FetchT<Format, Swizzled>(T, Xb, Ya);
            C01[I] = FetchT<Format, Swizzled>(T, Xa, Yb);
            C11[I] = FetchT<Format, Swizzled>(T, Xb, Yb);
            Wx[I] = uint16_t(WeightX);
            Wy[I] = uint16_t(WeightY);
            U += DU;
            V += DV;
            if constexpr (Perspective) Q += DQ;
        }
        WeighTexels(C00, C10, C01, C11, Wx, Wy, Run, Out + Done);
#endif
    }
}

template <int Format, bool Swizzled, bool Linear, bool Perspective>
void SampleSpanT(const TextureUnit& T, float U, float V, float Q, float DU, float DV, float DQ, int32_t Count,
                 uint32_t* Out)
{
    if constexpr (Linear && Format >= 0)
    {
        SampleSpanLinear<Format, Swizzled, Perspective>(T, U, V, Q, DU, DV, DQ, Count, Out);
        return;
    }
    for (int32_t I = 0; I < Count; ++I)
    {
        if constexpr (Perspective)
        {
            const float Inv = 1.0f / Q;
            Out[I] = SampleT<Format, Swizzled, Linear>(T, U * Inv, V * Inv);
        }
        else
            Out[I] = SampleT<Format, Swizzled, Linear>(T, U, V);
        U += DU;
        V += DV;
        if constexpr (Perspective) Q += DQ;
    }
}

template <int Format, bool Swizzled> SpanSampler SpanSamplerOf(bool Linear, bool Perspective)
{
    if (Linear)
        return Perspective ? SampleSpanT<Format, Swizzled, true, true>
                           : SampleSpanT<Format, Swizzled, true, false>;
    return Perspective ? SampleSpanT<Format, Swizzled, false, true>
                       : SampleSpanT<Format, Swizzled, false, false>;
}

template <int Format> SpanSampler SpanSamplerOf(bool Swizzled, bool Linear, bool Perspective)
{
    return Swizzled ? SpanSamplerOf<Format, true>(Linear, Perspective)
                    : SpanSamplerOf<Format, false>(Linear, Perspective);
}
} // namespace

SpanSampler ChooseSpanSampler(const TextureUnit& T, bool Linear, bool Perspective)
{
#if defined(HALVORN_GE_SIMD)
    if (Linear)
        if (const SpanSampler Decoded = DecodedSpanSampler(T, Perspective)) return Decoded;
#endif
    switch (T.Format)
    {
    case 0:
        return SpanSamplerOf<0>(T.Swizzled, Linear, Perspective);
    case 1:
        return SpanSamplerOf<1>(T.Swizzled, Linear, Perspective);
    case 2:
        return SpanSamplerOf<2>(T.Swizzled, Linear, Perspective);
    case 3:
        return SpanSamplerOf<3>(T.Swizzled, Linear, Perspective);
    case 4:
        return SpanSamplerOf<4>(T.Swizzled, Linear, Perspective);
    case 5:
        return SpanSamplerOf<5>(T.Swizzled, Linear, Perspective);
    case 6:
        return SpanSamplerOf<6>(T.Swizzled, Linear, Perspective);
    case 7:
        return SpanSamplerOf<7>(T.Swizzled, Linear, Perspective);
    default: // the compressed formats, never swizzled
        return SpanSamplerOf<-1, false>(Linear, Perspective);
    }
}
} // namespace host::ge
