// Filtered spans and pixel lists read from a texture's decoded copy: four
// pixels at a time in 128-bit lanes, or eight in 256-bit lanes where the
// processor has them (chosen at run time). The same integer and float steps
// as the span samplers that read console memory, so the same texels.
#include "platform/host/ge/ge_texel.h"

#include <cstring>

namespace host::ge
{
#if defined(HALVORN_GE_SIMD)
namespace
{
// A filtered span from the texture's decoded copy (rows of Width + 1
// texels, the last column and a last row repeating the first): a pixel's
// texels are the pairs at its first texel and one row below, whatever the
// wrap. Where an axis clamps and its two texels are one (before the first
// or from the last on), its weight is made 0, which weighs the one texel
// as the pair does. Down first, then along: Bilinear's sum of the four
// products, the same integer in either order. The lanes past the span wrap
// or clamp like the others and are not kept.
//
// The loop of SampleSpanDecoded and SampleListDecoded: Next gives each
// four pixels' U and V (divided by Q where in perspective). Padded: Out has
// room for every four begun, so the last is stored whole.
template <class NextLanes>
[[gnu::always_inline]] inline void DecodedLoop(const TextureUnit& T, int32_t Count, uint32_t* Out,
                                               bool Padded, NextLanes Next)
{
    const uint32_t* Texels = T.Decoded;
    const int32_t Stride = T.Width + 1;
    const simd::AxisLanes AlongU(T.Width, T.ClampU), AlongV(T.Height, T.ClampV);
    const __m128i LastU = _mm_set1_epi32(T.Width - 1), LastV = _mm_set1_epi32(T.Height - 1);
    const __m128i Before = _mm_set1_epi32(-1), StrideLanes = _mm_set1_epi32(Stride);
    const __m128i Zero = _mm_setzero_si128(), Full = _mm_set1_epi16(256), Full32 = _mm_set1_epi32(256);
    const __m128i Bias = _mm_set1_epi16(int16_t(0x8000)), Round = _mm_set1_epi32(32768 * 256 + 0x8000);
    for (int32_t I = 0; I < Count; I += 4)
    {
        __m128 Fu, Fv;
        Next(I, Fu, Fv);
        Fu = _mm_sub_ps(Fu, _mm_set1_ps(0.5f)), Fv = _mm_sub_ps(Fv, _mm_set1_ps(0.5f));
        __m128i X0, Y0, Wx, Wy;
        // Coordinates from 0 to below 2^23 (the common case) times 256 are
        // exact, and their floor holds the texel above its low 8 bits and
        // the weight in them: FloorLanes' results, in fewer steps.
        const __m128 Zerof = _mm_setzero_ps(), Limit = _mm_set1_ps(8388608.0f);
        const __m128 InRange = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(Fu, Zerof), _mm_cmplt_ps(Fu, Limit)),
                                          _mm_and_ps(_mm_cmpge_ps(Fv, Zerof), _mm_cmplt_ps(Fv, Limit)));
        if (_mm_movemask_ps(InRange) == 15)
        {
            const __m128i Su = _mm_cvttps_epi32(_mm_mul_ps(Fu, _mm_set1_ps(256.0f)));
            const __m128i Sv = _mm_cvttps_epi32(_mm_mul_ps(Fv, _mm_set1_ps(256.0f)));
            const __m128i Low = _mm_set1_epi32(255);
            X0 = _mm_srai_epi32(Su, 8), Wx = _mm_and_si128(Su, Low);
            Y0 = _mm_srai_epi32(Sv, 8), Wy = _mm_and_si128(Sv, Low);
        }
        else
        {
            simd::FloorLanes(Fu, X0, Wx);
            simd::FloorLanes(Fv, Y0, Wy);
        }
        if (T.ClampU)
            Wx = _mm_and_si128(Wx, _mm_and_si128(_mm_cmpgt_epi32(X0, Before), _mm_cmplt_epi32(X0, LastU)));
        if (T.ClampV)
            Wy = _mm_and_si128(Wy, _mm_and_si128(_mm_cmpgt_epi32(Y0, Before), _mm_cmplt_epi32(Y0, LastV)));
        // A row below 256 times a stride below 258: one multiply-add of the
        // low halves.
        alignas(16) uint32_t At[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(At),
                        _mm_add_epi32(_mm_madd_epi16(AlongV.Wrap(Y0), StrideLanes), AlongU.Wrap(X0)));
        // Each pixel's (256 - Wx, Wx) in a 32-bit lane, and its 256 - Wy and
        // Wy in two 16-bit lanes.
        const __m128i AlongWeights = _mm_or_si128(_mm_sub_epi32(Full32, Wx), _mm_slli_epi32(Wx, 16));
        const __m128i Down = _mm_packs_epi32(Wy, Wy);
        const __m128i Lower = _mm_unpacklo_epi16(Down, Down), Upper = _mm_sub_epi16(Full, Lower);
        // Pixels K and K + 1 in 16-bit lanes.
        auto Two = [&]<int K>() __attribute__((always_inline))
        {
            const uint32_t* A = Texels + At[K];
            const uint32_t* B = Texels + At[K + 1];
            auto Pair = [](const uint32_t* P)
            { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(P)); };
            const __m128i Top = _mm_unpacklo_epi64(Pair(A), Pair(B));
            const __m128i Bottom = _mm_unpacklo_epi64(Pair(A + Stride), Pair(B + Stride));
            constexpr int First = K * 0x55, Second = (K + 1) * 0x55;
            // Each pixel's two texels weighed down (at most 255 x 256),
            // less 32768 to fit a signed lane.
            const __m128i Down0 = _mm_xor_si128(
                _mm_add_epi16(
                    _mm_mullo_epi16(_mm_unpacklo_epi8(Top, Zero), _mm_shuffle_epi32(Upper, First)),
                    _mm_mullo_epi16(_mm_unpacklo_epi8(Bottom, Zero), _mm_shuffle_epi32(Lower, First))),
                Bias);
            const __m128i Down1 = _mm_xor_si128(
                _mm_add_epi16(
                    _mm_mullo_epi16(_mm_unpackhi_epi8(Top, Zero), _mm_shuffle_epi32(Upper, Second)),
                    _mm_mullo_epi16(_mm_unpackhi_epi8(Bottom, Zero), _mm_shuffle_epi32(Lower, Second))),
                Bias);
            // Left and right channels side by side, then along the row.
            const __m128i Left = _mm_unpacklo_epi64(Down0, Down1), Right = _mm_unpackhi_epi64(Down0, Down1);
            const __m128i P0 =
                _mm_madd_epi16(_mm_unpacklo_epi16(Left, Right), _mm_shuffle_epi32(AlongWeights, First));
            const __m128i P1 =
                _mm_madd_epi16(_mm_unpackhi_epi16(Left, Right), _mm_shuffle_epi32(AlongWeights, Second));
            return _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(P0, Round), 16),
                                   _mm_srli_epi32(_mm_add_epi32(P1, Round), 16));
        };
        const __m128i Four = _mm_packus_epi16(Two.template operator()<0>(), Two.template operator()<2>());
        if (Padded || I + 4 <= Count)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), Four);
        else
        {
            alignas(16) uint32_t Last[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(Last), Four);
            std::memcpy(Out + I, Last, size_t(Count - I) * 4);
        }
    }
}

template <bool Perspective>
void SampleSpanDecoded(const TextureUnit& T, float U, float V, float Q, float DU, float DV, float DQ,
                       int32_t Count, uint32_t* Out)
{
    const LaneSteps StepsU(DU), StepsV(DV), StepsQ(DQ);
    __m128 UFirst = _mm_set1_ps(U), VFirst = _mm_set1_ps(V), QFirst = _mm_set1_ps(Q);
    DecodedLoop(
        T, Count, Out, false, [&](int32_t, __m128 & Fu, __m128 & Fv) __attribute__((always_inline)) {
            Fu = StepsU.Along(UFirst), Fv = StepsV.Along(VFirst);
            if constexpr (Perspective)
            {
                const __m128 Inv = _mm_div_ps(_mm_set1_ps(1.0f), StepsQ.Along(QFirst));
                Fu = _mm_mul_ps(Fu, Inv), Fv = _mm_mul_ps(Fv, Inv);
            }
        });
}

template <bool Perspective>
void SampleListDecoded(const TextureUnit& T, const float* U, const float* V, const float* Q, int32_t Count,
                       uint32_t* Out)
{
    DecodedLoop(
        T, Count, Out, true, [&](int32_t I, __m128 & Fu, __m128 & Fv) __attribute__((always_inline)) {
            Fu = _mm_loadu_ps(U + I), Fv = _mm_loadu_ps(V + I);
            if constexpr (Perspective)
            {
                const __m128 Inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_loadu_ps(Q + I));
                Fu = _mm_mul_ps(Fu, Inv), Fv = _mm_mul_ps(Fv, Inv);
            }
        });
}

// SampleSpanDecoded eight pixels at a time in 256-bit lanes, where the
// processor has them (chosen at run time): the coordinates of each four
// stepped as there, the weighing of four pixels in one register. The same
// integer and float steps lane by lane, so the same texels.
// Eight lanes of a coordinate: the next four stepped, then the four after.
__attribute__((target("avx2"), always_inline)) inline __m256 EightLanes(const LaneSteps& Steps, __m128& From)
{
    const __m128 Low = Steps.Along(From);
    const __m128 High = Steps.Along(From);
    return _mm256_set_m128(High, Low);
}

// The loop of SampleSpanDecodedWide and SampleListDecodedWide: Next gives
// each eight pixels' U and V (divided by Q where in perspective). Padded:
// Out has room for every eight begun, so the last is stored whole.
template <class NextLanes>
__attribute__((target("avx2"), always_inline)) inline void
DecodedLoopWide(const TextureUnit& T, int32_t Count, uint32_t* Out, bool Padded, NextLanes Next)
{
    const uint32_t* Texels = T.Decoded;
    const int32_t Stride = T.Width + 1;
    const __m256i LastU = _mm256_set1_epi32(T.Width - 1), LastV = _mm256_set1_epi32(T.Height - 1);
    const __m256i Before = _mm256_set1_epi32(-1), Zero = _mm256_setzero_si256();
    const __m256i StrideLanes = _mm256_set1_epi32(Stride), Full32 = _mm256_set1_epi32(256);
    const __m256i Full = _mm256_set1_epi16(256), Low8 = _mm256_set1_epi32(255);
    const __m256i Bias = _mm256_set1_epi16(int16_t(0x8000)), Round = _mm256_set1_epi32(32768 * 256 + 0x8000);
    auto Wrap = [&](__m256i C, const __m256i& Last, bool Clamp) __attribute__((always_inline, target("avx2")))
    {
        return Clamp ? _mm256_min_epi32(_mm256_max_epi32(C, Zero), Last) : _mm256_and_si256(C, Last);
    };
    for (int32_t I = 0; I < Count; I += 8)
    {
        __m256 Fu, Fv;
        Next(I, Fu, Fv);
        Fu = _mm256_sub_ps(Fu, _mm256_set1_ps(0.5f)), Fv = _mm256_sub_ps(Fv, _mm256_set1_ps(0.5f));
        __m256i X0, Y0, Wx, Wy;
        const __m256 Zerof = _mm256_setzero_ps(), Limit = _mm256_set1_ps(8388608.0f);
        const __m256 InRange = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(Fu, Zerof, _CMP_GE_OQ), _mm256_cmp_ps(Fu, Limit, _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(Fv, Zerof, _CMP_GE_OQ), _mm256_cmp_ps(Fv, Limit, _CMP_LT_OQ)));
        if (_mm256_movemask_ps(InRange) == 0xFF)
        {
            const __m256i Su = _mm256_cvttps_epi32(_mm256_mul_ps(Fu, _mm256_set1_ps(256.0f)));
            const __m256i Sv = _mm256_cvttps_epi32(_mm256_mul_ps(Fv, _mm256_set1_ps(256.0f)));
            X0 = _mm256_srai_epi32(Su, 8), Wx = _mm256_and_si256(Su, Low8);
            Y0 = _mm256_srai_epi32(Sv, 8), Wy = _mm256_and_si256(Sv, Low8);
        }
        else
        {
            __m128i Whole[4], Weight[4];
            simd::FloorLanes(_mm256_castps256_ps128(Fu), Whole[0], Weight[0]);
            simd::FloorLanes(_mm256_extractf128_ps(Fu, 1), Whole[1], Weight[1]);
            simd::FloorLanes(_mm256_castps256_ps128(Fv), Whole[2], Weight[2]);
            simd::FloorLanes(_mm256_extractf128_ps(Fv, 1), Whole[3], Weight[3]);
            X0 = _mm256_set_m128i(Whole[1], Whole[0]), Wx = _mm256_set_m128i(Weight[1], Weight[0]);
            Y0 = _mm256_set_m128i(Whole[3], Whole[2]), Wy = _mm256_set_m128i(Weight[3], Weight[2]);
        }
        if (T.ClampU)
            Wx = _mm256_and_si256(
                Wx, _mm256_and_si256(_mm256_cmpgt_epi32(X0, Before), _mm256_cmpgt_epi32(LastU, X0)));
        if (T.ClampV)
            Wy = _mm256_and_si256(
                Wy, _mm256_and_si256(_mm256_cmpgt_epi32(Y0, Before), _mm256_cmpgt_epi32(LastV, Y0)));
        alignas(32) uint32_t At[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(At),
                           _mm256_add_epi32(_mm256_madd_epi16(Wrap(Y0, LastV, T.ClampV), StrideLanes),
                                            Wrap(X0, LastU, T.ClampU)));
        const __m256i AlongWeights = _mm256_or_si256(_mm256_sub_epi32(Full32, Wx), _mm256_slli_epi32(Wx, 16));
        const __m256i Lower = _mm256_or_si256(Wy, _mm256_slli_epi32(Wy, 16)),
                      Upper = _mm256_sub_epi16(Full, Lower);
        // Pixels K to K + 3 (A, B, C, D): A and C in one register's halves,
        // B and D in another's, each pixel's weights spread over its half.
        auto Four = [&]<int K>() __attribute__((always_inline, target("avx2")))
        {
            auto Pair = [](const uint32_t* P)
            { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(P)); };
            const uint32_t *A = Texels + At[K], *B = Texels + At[K + 1], *C = Texels + At[K + 2],
                           *D = Texels + At[K + 3];
            const __m256i Top =
                _mm256_set_m128i(_mm_unpacklo_epi64(Pair(C), Pair(D)), _mm_unpacklo_epi64(Pair(A), Pair(B)));
            const __m256i Bottom = _mm256_set_m128i(_mm_unpacklo_epi64(Pair(C + Stride), Pair(D + Stride)),
                                                    _mm_unpacklo_epi64(Pair(A + Stride), Pair(B + Stride)));
            const __m256i Ac = _mm256_setr_epi32(K, K, K, K, K + 2, K + 2, K + 2, K + 2);
            const __m256i Bd = _mm256_setr_epi32(K + 1, K + 1, K + 1, K + 1, K + 3, K + 3, K + 3, K + 3);
            const __m256i DownAc =
                _mm256_xor_si256(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(Top, Zero),
                                                                     _mm256_permutevar8x32_epi32(Upper, Ac)),
                                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(Bottom, Zero),
                                                                     _mm256_permutevar8x32_epi32(Lower, Ac))),
                                 Bias);
            const __m256i DownBd =
                _mm256_xor_si256(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(Top, Zero),
                                                                     _mm256_permutevar8x32_epi32(Upper, Bd)),
                                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(Bottom, Zero),
                                                                     _mm256_permutevar8x32_epi32(Lower, Bd))),
                                 Bias);
            const __m256i Left = _mm256_unpacklo_epi64(DownAc, DownBd),
                          Right = _mm256_unpackhi_epi64(DownAc, DownBd);
            const __m256i Pac = _mm256_madd_epi16(_mm256_unpacklo_epi16(Left, Right),
                                                  _mm256_permutevar8x32_epi32(AlongWeights, Ac));
            const __m256i Pbd = _mm256_madd_epi16(_mm256_unpackhi_epi16(Left, Right),
                                                  _mm256_permutevar8x32_epi32(AlongWeights, Bd));
            // A and B in the low half, C and D in the high, in 16-bit lanes.
            return _mm256_packs_epi32(_mm256_srli_epi32(_mm256_add_epi32(Pac, Round), 16),
                                      _mm256_srli_epi32(_mm256_add_epi32(Pbd, Round), 16));
        };
        const int32_t Left = Count - I;
        if (Padded || Left >= 8)
        {
            const __m256i Bytes =
                _mm256_packus_epi16(Four.template operator()<0>(), Four.template operator()<4>());
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + I), _mm256_permute4x64_epi64(Bytes, 0xD8));
        }
        else
        {
            const __m256i First = Four.template operator()<0>();
            const __m256i Bytes =
                _mm256_packus_epi16(First, Left > 4 ? Four.template operator()<4>() : First);
            alignas(32) uint32_t Last[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(Last), _mm256_permute4x64_epi64(Bytes, 0xD8));
            std::memcpy(Out + I, Last, size_t(Left) * 4);
        }
    }
}

template <bool Perspective>
__attribute__((target("avx2"))) void SampleSpanDecodedWide(const TextureUnit& T, float U, float V, float Q,
                                                           float DU, float DV, float DQ, int32_t Count,
                                                           uint32_t* Out)
{
    const LaneSteps StepsU(DU), StepsV(DV), StepsQ(DQ);
    __m128 UFirst = _mm_set1_ps(U), VFirst = _mm_set1_ps(V), QFirst = _mm_set1_ps(Q);
    DecodedLoopWide(
        T, Count, Out,
        false, [&](int32_t, __m256 & Fu, __m256 & Fv) __attribute__((always_inline, target("avx2"))) {
            Fu = EightLanes(StepsU, UFirst), Fv = EightLanes(StepsV, VFirst);
            if constexpr (Perspective)
            {
                const __m256 Inv = _mm256_div_ps(_mm256_set1_ps(1.0f), EightLanes(StepsQ, QFirst));
                Fu = _mm256_mul_ps(Fu, Inv), Fv = _mm256_mul_ps(Fv, Inv);
            }
        });
}

template <bool Perspective>
__attribute__((target("avx2"))) void SampleListDecodedWide(const TextureUnit& T, const float* U,
                                                           const float* V, const float* Q, int32_t Count,
                                                           uint32_t* Out)
{
    DecodedLoopWide(
        T, Count, Out,
        true, [&](int32_t I, __m256 & Fu, __m256 & Fv) __attribute__((always_inline, target("avx2"))) {
            Fu = _mm256_loadu_ps(U + I), Fv = _mm256_loadu_ps(V + I);
            if constexpr (Perspective)
            {
                const __m256 Inv = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_loadu_ps(Q + I));
                Fu = _mm256_mul_ps(Fu, Inv), Fv = _mm256_mul_ps(Fv, Inv);
            }
        });
}
bool GWideLanes = __builtin_cpu_supports("avx2");
} // namespace

SpanSampler DecodedSpanSampler(const TextureUnit& T, bool Perspective)
{
    if (!T.Decodable || !DecodedTexturesAllowed()) return nullptr;
    DecodedTexels(T);
    if (GWideLanes) return Perspective ? SampleSpanDecodedWide<true> : SampleSpanDecodedWide<false>;
    return Perspective ? SampleSpanDecoded<true> : SampleSpanDecoded<false>;
}
#endif

bool UseWideLanes(bool Use)
{
#if defined(HALVORN_GE_SIMD)
    const bool Was = GWideLanes;
    GWideLanes = Use && __builtin_cpu_supports("avx2");
    return Was;
#else
    (void)Use;
    return false;
#endif
}

ListSampler ListSamplerOf(SpanSampler Span)
{
#if defined(HALVORN_GE_SIMD)
    if (Span == SampleSpanDecodedWide<true>) return SampleListDecodedWide<true>;
    if (Span == SampleSpanDecodedWide<false>) return SampleListDecodedWide<false>;
    if (Span == SampleSpanDecoded<true>) return SampleListDecoded<true>;
    if (Span == SampleSpanDecoded<false>) return SampleListDecoded<false>;
#else
    (void)Span;
#endif
    return nullptr;
}
} // namespace host::ge
