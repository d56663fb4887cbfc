// Row samplers for sprites and screen-aligned quads: every pixel of a row
// shares its texel rows, so the texels the row's columns use are decoded
// once (or kept weighed along the row for the next row to reuse) and each
// pixel weighs its four from them.
#include "platform/host/ge/ge_texel.h"

#include <algorithm>
#include <cstring>

namespace host::ge
{
namespace
{
// Count texels of stored row Y from column First on, widened to 8888.
template <int Format>
[[gnu::always_inline]] inline void DecodeRow(const TextureUnit& T, uint32_t Y, uint32_t First, int32_t Count,
                                             uint32_t* Out)
{
    if constexpr (Format == 3)
        std::memcpy(Out, T.Data + (size_t(Y) * T.BufferWidth + First) * 4, size_t(Count) * 4);
    else
    {
        const uint8_t* At = T.Data + (size_t(Y) * T.BufferWidth + First) * 2;
        int32_t I = 0;
#if defined(HALVORN_GE_SIMD)
        for (; I + 8 <= Count; I += 8)
            simd::Join8888(simd::Widen16ByMultiply<Format>(
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(At + 2 * I))),
                           Out + I);
#endif
        for (; I < Count; ++I)
        {
            const uint32_t P = uint32_t(At[2 * I] | At[2 * I + 1] << 8);
            Out[I] = Format == 0 ? Widen565(P) : Format == 1 ? Widen5551(P) : Widen4444(P);
        }
    }
}

// Each pixel of a row weighed from its column's two texels of the decoded
// rows Top and Bottom (Wide texels, indices from Plan.Lo), as Bilinear
// weighs them; Wy is the row's weight (0: Top alone, and Bottom unread).
inline void WeighRow(const uint32_t* Top, const uint32_t* Bottom, const AxisSample* Columns,
                     const ColumnPlan& Plan, int32_t Wide, uint32_t Wy, int32_t Count, uint32_t* Out)
{
    int32_t I = 0;
#if defined(HALVORN_GE_SIMD)
    // Down first, once for each decoded texel: a channel's top x (256 - Wy)
    // plus bottom x Wy, at most 255 x 256, kept less 32768 so that it fits a
    // signed 16-bit lane. Then each pixel along the row from its two
    // columns: one multiply-add of the pair by (256 - Wx, Wx) gives
    // left x (256 - Wx) + right x Wx less 32768 x 256, which the rounding
    // constant gives back; the same sum as Bilinear's.
    alignas(16) uint16_t Mixed[513 * 4];
    const __m128i Zero = _mm_setzero_si128(), Bias = _mm_set1_epi16(int16_t(0x8000));
    const __m128i Iy = _mm_set1_epi16(int16_t(256 - Wy)), Wyv = _mm_set1_epi16(int16_t(Wy));
    int32_t J = 0;
    for (; J + 4 <= Wide; J += 4)
    {
        const __m128i Upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Top + J));
        __m128i First = _mm_slli_epi16(_mm_unpacklo_epi8(Upper, Zero), 8);
        __m128i Second = _mm_slli_epi16(_mm_unpackhi_epi8(Upper, Zero), 8);
        if (Wy != 0)
        {
            const __m128i Lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bottom + J));
            First = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(Upper, Zero), Iy),
                                  _mm_mullo_epi16(_mm_unpacklo_epi8(Lower, Zero), Wyv));
            Second = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(Upper, Zero), Iy),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(Lower, Zero), Wyv));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(Mixed + 4 * J), _mm_xor_si128(First, Bias));
        _mm_store_si128(reinterpret_cast<__m128i*>(Mixed + 4 * J + 8), _mm_xor_si128(Second, Bias));
    }
    for (; J < Wide; ++J)
        for (int32_t K = 0; K < 4; ++K)
        {
            const uint32_t Upper = (Top[J] >> (8 * K)) & 0xFF;
            const uint32_t Lower = Wy != 0 ? (Bottom[J] >> (8 * K)) & 0xFF : 0;
            Mixed[4 * J + K] = uint16_t((Upper * (256 - Wy) + Lower * Wy) ^ 0x8000);
        }
    const ColumnTable& Table = *Plan.Table;
    const auto* Bytes = reinterpret_cast<const uint8_t*>(Mixed);
    const __m128i Round = _mm_set1_epi32(32768 * 256 + 0x8000);
    // One pixel's four channels in 32-bit lanes.
    auto Pixel = [&](int32_t K) __attribute__((always_inline))
    {
        const __m128i Left = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Bytes + Table.Left[K]));
        const __m128i Right = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Bytes + Table.Right[K]));
        const __m128i W = _mm_shuffle_epi32(_mm_cvtsi32_si128(int32_t(Table.Weights[K])), 0);
        return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(Left, Right), W), Round), 16);
    };
    for (; I + 4 <= Count; I += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I),
                         _mm_packus_epi16(_mm_packs_epi32(Pixel(I), Pixel(I + 1)),
                                          _mm_packs_epi32(Pixel(I + 2), Pixel(I + 3))));
#else
    (void)Wide;
#endif
    for (; I < Count; ++I)
    {
        const AxisSample& U = Columns[I];
        const uint32_t A = U.A - Plan.Lo, B = U.B - Plan.Lo;
        Out[I] = Wy == 0 ? Bilinear(Top[A], Top[B], 0, 0, U.W, 0)
                         : Bilinear(Top[A], Top[B], Bottom[A], Bottom[B], U.W, Wy);
    }
}

// Each pixel's two texels of a decoded row (Wide texels, indices from
// Plan.Lo) weighed along the row, as Bilinear weighs them before it weighs
// the rows, less 32768: a RowCache slot.
inline void WeighAlong(const uint32_t* Texels, const AxisSample* Columns, const ColumnPlan& Plan,
                       int32_t Count, int16_t* Out)
{
    int32_t I = 0;
#if defined(HALVORN_GE_SIMD)
    // A pixel's pair interleaved channel by channel, then one multiply-add
    // by (256 - Wx, Wx); two pixels packed to 16 bits.
    const ColumnTable& Table = *Plan.Table;
    const __m128i Zero = _mm_setzero_si128(), Bias = _mm_set1_epi32(32768);
    auto Pixel = [&](int32_t K) __attribute__((always_inline))
    {
        const __m128i Pair = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(Texels[Table.Left[K] >> 3])),
                                               _mm_cvtsi32_si128(int32_t(Texels[Table.Right[K] >> 3])));
        const __m128i W = _mm_shuffle_epi32(_mm_cvtsi32_si128(int32_t(Table.Weights[K])), 0);
        return _mm_sub_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(Pair, Zero), W), Bias);
    };
    for (; I + 2 <= Count; I += 2)
        _mm_store_si128(reinterpret_cast<__m128i*>(Out + 4 * I), _mm_packs_epi32(Pixel(I), Pixel(I + 1)));
#endif
    for (; I < Count; ++I)
    {
        const AxisSample& U = Columns[I];
        const uint32_t A = Texels[U.A - Plan.Lo], B = Texels[U.B - Plan.Lo];
        for (int32_t K = 0; K < 4; ++K)
            Out[4 * I + K] = int16_t(
                int32_t(((A >> (8 * K)) & 0xFF) * (256 - U.W) + ((B >> (8 * K)) & 0xFF) * U.W) - 32768);
    }
}

// Each pixel of a row from two RowCache slots, Wy the weight of Bottom
// (0: Top alone): Bilinear's weighing of the rows and its rounding.
inline void WeighDown(const int16_t* Top, const int16_t* Bottom, uint32_t Wy, int32_t Count, uint32_t* Out)
{
    int32_t I = 0;
#if defined(HALVORN_GE_SIMD)
    auto Load = [](const int16_t* P) { return _mm_load_si128(reinterpret_cast<const __m128i*>(P)); };
    if (Wy == 0)
    {
        // (top x 256 + 32768) / 65536 is (top + 128) / 256, which fits 16 bits.
        const __m128i Unbias = _mm_set1_epi16(int16_t(0x8000 + 128));
        auto Two = [&](int32_t K) __attribute__((always_inline))
        {
            return _mm_srli_epi16(_mm_add_epi16(Load(Top + 4 * K), Unbias), 8);
        };
        for (; I + 4 <= Count; I += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), _mm_packus_epi16(Two(I), Two(I + 2)));
    }
    else
    {
        const __m128i W = _mm_set1_epi32(int32_t((256 - Wy) | Wy << 16));
        for (; I + 4 <= Count; I += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I),
                             _mm_packus_epi16(simd::WeighDownTwo(Top + 4 * I, Bottom + 4 * I, W),
                                              simd::WeighDownTwo(Top + 4 * I + 8, Bottom + 4 * I + 8, W)));
    }
#endif
    const WeighedRows Rows{Top, Wy != 0 ? Bottom : Top, Wy};
    for (; I < Count; ++I)
        Out[I] = WeighedTexel(Rows, I);
}

// Each pixel of a row from the texels above and below it, Wy the weight of
// Bottom: Bilinear with no weight along the row, which comes to
// (top x (256 - Wy) + bottom x Wy + 128) / 256 a channel, at most 65408.
inline void MixRows(const uint32_t* Top, const uint32_t* Bottom, uint32_t Wy, int32_t Count, uint32_t* Out)
{
    int32_t I = 0;
#if defined(HALVORN_GE_SIMD)
    const __m128i Zero = _mm_setzero_si128(), Half = _mm_set1_epi16(128);
    const __m128i Iy = _mm_set1_epi16(int16_t(256 - Wy)), Wyv = _mm_set1_epi16(int16_t(Wy));
    for (; I + 4 <= Count; I += 4)
    {
        const __m128i Upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Top + I));
        const __m128i Lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bottom + I));
        auto Mix = [&](__m128i U, __m128i L)
        {
            return _mm_srli_epi16(
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(U, Iy), _mm_mullo_epi16(L, Wyv)), Half), 8);
        };
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(Out + I),
            _mm_packus_epi16(Mix(_mm_unpacklo_epi8(Upper, Zero), _mm_unpacklo_epi8(Lower, Zero)),
                             Mix(_mm_unpackhi_epi8(Upper, Zero), _mm_unpackhi_epi8(Lower, Zero))));
    }
#endif
    for (; I < Count; ++I)
        Out[I] = Bilinear(Top[I], Top[I], Bottom[I], Bottom[I], 0, Wy);
}

template <int Format, bool Swizzled>
void SampleRowT(const TextureUnit& T, const AxisSample* Columns, int32_t Count, const AxisSample& Row,
                const ColumnPlan& Plan, uint32_t* Out)
{
    constexpr bool Direct = !Swizzled && Format >= 0 && Format <= 3;
    if constexpr (Direct)
        if (Plan.Kind == kRunNearest && Row.W == 0)
        {
            DecodeRow<Format>(T, Row.A, Columns[0].A, Count, Out);
            return;
        }
    if (Plan.Kind == kRunSame)
    {
        const AxisSample& U = Columns[0];
        const uint32_t Texel = Bilinear(
            FetchT<Format, Swizzled>(T, U.A, Row.A), FetchT<Format, Swizzled>(T, U.B, Row.A),
            FetchT<Format, Swizzled>(T, U.A, Row.B), FetchT<Format, Swizzled>(T, U.B, Row.B), U.W, Row.W);
        std::fill(Out, Out + Count, Texel);
        return;
    }
    if (Plan.Kind != kRunNone)
    {
        // The texels the columns use, of the one or two stored rows,
        // decoded once; then each pixel weighs its four.
        uint32_t Top[513], Bottom[513];
        auto Decode = [&](uint32_t Y, uint32_t First, int32_t Wide, uint32_t* Into)
        {
            if constexpr (Direct)
                DecodeRow<Format>(T, Y, First, Wide, Into);
            else
                for (int32_t I = 0; I < Wide; ++I)
                    Into[I] = FetchT<Format, Swizzled>(T, First + uint32_t(I), Y);
        };
        if (Plan.Kind == kRunNearest)
        {
            // Consecutive texels, none weighed along the row: each pixel
            // is its texel of the one row, or of the two mixed by the
            // row's weight.
            if (Row.W == 0)
                Decode(Row.A, Columns[0].A, Count, Out);
            else
            {
                Decode(Row.A, Columns[0].A, Count, Top);
                Decode(Row.B, Columns[0].A, Count, Bottom);
                MixRows(Top, Bottom, Row.W, Count, Out);
            }
            return;
        }
        const int32_t Wide = int32_t(Plan.Hi - Plan.Lo + 1);
        if (RowCache* Cache = Plan.Cache)
        {
            // The row's one or two texel rows weighed along the row, from
            // the cache or into the slot the other does not hold.
            auto Held = [Cache](uint32_t Y) { return Cache->Row[0] == Y ? 0 : Cache->Row[1] == Y ? 1 : -1; };
            auto Fill = [&](int32_t Slot, uint32_t Y)
            {
                Decode(Y, Plan.Lo, Wide, Top);
                WeighAlong(Top, Columns, Plan, Count, Cache->Weighed[Slot]);
                Cache->Row[Slot] = Y;
            };
            int32_t Upper = Held(Row.A);
            if (Upper < 0)
            {
                const int32_t Lower = Row.W != 0 ? Held(Row.B) : -1;
                Upper = Lower >= 0 ? Lower ^ 1 : Cache->Next;
                Fill(Upper, Row.A);
            }
            Cache->Next = Upper ^ 1;
            int32_t Lower = Upper;
            if (Row.W != 0)
            {
                Lower = Held(Row.B);
                if (Lower < 0)
                {
                    Lower = Upper ^ 1;
                    Fill(Lower, Row.B);
                }
            }
            if (Plan.Unweighed)
                *Plan.Unweighed = {Cache->Weighed[Upper], Cache->Weighed[Lower], Row.W};
            else
                WeighDown(Cache->Weighed[Upper], Cache->Weighed[Lower], Row.W, Count, Out);
            return;
        }
        Decode(Row.A, Plan.Lo, Wide, Top);
        if (Row.W != 0) Decode(Row.B, Plan.Lo, Wide, Bottom);
        WeighRow(Top, Bottom, Columns, Plan, Wide, Row.W, Count, Out);
        return;
    }
    for (int32_t I = 0; I < Count; ++I)
    {
        const AxisSample& U = Columns[I];
        if (U.W == 0 && Row.W == 0)
            Out[I] = FetchT<Format, Swizzled>(T, U.A, Row.A);
        else
            Out[I] = Bilinear(
                FetchT<Format, Swizzled>(T, U.A, Row.A), FetchT<Format, Swizzled>(T, U.B, Row.A),
                FetchT<Format, Swizzled>(T, U.A, Row.B), FetchT<Format, Swizzled>(T, U.B, Row.B), U.W, Row.W);
    }
}

template <int Format> RowSampler RowSamplerOf(bool Swizzled)
{
    return Swizzled ? SampleRowT<Format, true> : SampleRowT<Format, false>;
}
} // namespace

ColumnPlan PlanColumns(const AxisSample* Columns, int32_t Count, ColumnTable& Table)
{
    ColumnPlan Plan;
    const AxisSample& C0 = Columns[0];
    bool Consecutive = true, Same = true;
    uint32_t Lo = C0.A, Hi = C0.A;
    for (int32_t I = 0; I < Count; ++I)
    {
        const AxisSample& C = Columns[I];
        Consecutive = Consecutive && C.W == 0 && C.A == C0.A + uint32_t(I);
        Same = Same && C.A == C0.A && C.B == C0.B && C.W == C0.W;
        Lo = std::min({Lo, C.A, C.B});
        Hi = std::max({Hi, C.A, C.B});
    }
    Plan.Lo = Lo;
    Plan.Hi = Hi;
    // Decoding the texels between the lowest and highest column once a row
    // pays while they are not many more than the pixels.
    Plan.Kind = Consecutive                                                    ? kRunNearest
                : Same                                                         ? kRunSame
                : Hi - Lo < 512 && int64_t(Hi - Lo) <= 2 * int64_t(Count) + 16 ? kRunSpan
                                                                               : kRunNone;
    if (Plan.Kind == kRunSpan)
    {
        for (int32_t I = 0; I < Count; ++I)
        {
            const AxisSample& C = Columns[I];
            Table.Left[I] = (C.A - Lo) * 8;
            Table.Right[I] = (C.B - Lo) * 8;
            Table.Weights[I] = (256 - C.W) | C.W << 16;
        }
        Plan.Table = &Table;
    }
    return Plan;
}

RowSampler ChooseRowSampler(const TextureUnit& T)
{
    switch (T.Format)
    {
    case 0:
        return RowSamplerOf<0>(T.Swizzled);
    case 1:
        return RowSamplerOf<1>(T.Swizzled);
    case 2:
        return RowSamplerOf<2>(T.Swizzled);
    case 3:
        return RowSamplerOf<3>(T.Swizzled);
    case 4:
        return RowSamplerOf<4>(T.Swizzled);
    case 5:
        return RowSamplerOf<5>(T.Swizzled);
    case 6:
        return RowSamplerOf<6>(T.Swizzled);
    case 7:
        return RowSamplerOf<7>(T.Swizzled);
    default:
        return SampleRowT<-1, false>;
    }
}
} // namespace host::ge
