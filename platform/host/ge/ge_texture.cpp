// Texture binding and single samples: the texture registers read into a
// texture unit (its memory checked, its palette widened), one texel sampled
// nearest or bilinear, and each pixel's texel pair and weight along an axis
// for the samplers that read a row at a time. Texels are read from console
// memory at each sample, so a texture the program rewrites (the frame buffer
// read back, a movie frame) is always seen as it is now.
#include "platform/host/ge/ge_texel.h"

#include "platform/host/ge/ge_capture.h"
#include "platform/host/ge/ge_commands.h"
#include "platform/host/ge/ge_executor.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_ge.h"

#include <algorithm>
#include <cmath>

namespace host::ge
{
bool BindTexture(TextureUnit& T)
{
    const Registers& R = Regs();
    const uint32_t Address = (R.Value[TBP0] & 0xFFFFFF) | (R.Value[TBW0] & 0x0F0000) << 8;
    T.BufferWidth = R.Value[TBW0] & 0x7FF;
    T.Width = 1 << (R.Value[TSIZE0] & 0xF);
    T.Height = 1 << ((R.Value[TSIZE0] >> 8) & 0xF);
    if (T.Width > 512) T.Width = 512;
    if (T.Height > 512) T.Height = 512;
    T.Format = int32_t(R.Value[TPSM] & 0xF);
    if (T.Format > 10) return false;
    T.Swizzled = (R.Value[TMODE] & 1) != 0 && T.Format < 8;
    if ((R.Value[TMODE] >> 16) & 7)
        NoteUnimplementedOnce(TMODE, "mip levels past the first (level 0 is used)");
    T.ClampU = (R.Value[TWRAP] & 1) != 0;
    T.ClampV = (R.Value[TWRAP] & 0x100) != 0;
    T.LinearMin = (R.Value[TFLT] & 1) != 0;
    T.LinearMag = (R.Value[TFLT] & 0x100) != 0;
    if (T.BufferWidth == 0) T.BufferWidth = uint32_t(T.Width);
    // The whole image (rounded to whole swizzle or DXT blocks) must lie in
    // console memory.
    uint32_t Rows = uint32_t(T.Height);
    if (T.Swizzled || T.Format >= 8) Rows = (Rows + 7) & ~7u;
    uint32_t Bytes = (T.BufferWidth * kTexelBits[T.Format] + 7) / 8 * Rows;
    // A texture wider than its buffer reads on past the buffer's last row:
    // the farthest texel read must lie in console memory too.
    const uint32_t LastX = uint32_t(T.Width - 1), LastY = uint32_t(T.Height - 1);
    if (T.Format >= 8)
    {
        const uint32_t BlockBytes = T.Format == 8 ? 8 : 16;
        const uint32_t BlocksPerRow = (T.BufferWidth + 3) / 4;
        Bytes = std::max(Bytes, ((LastY / 4) * BlocksPerRow + LastX / 4 + 1) * BlockBytes);
    }
    else
    {
        const uint32_t Bits = kTexelBits[T.Format];
        const uint32_t RowBytes = T.BufferWidth * Bits / 8, ByteX = LastX * Bits / 8;
        const uint32_t TexelBytes = std::max(Bits / 8, 1u);
        auto End = [&](uint32_t Y)
        {
            const uint32_t Off =
                T.Swizzled ? ((Y >> 3) * (RowBytes >> 4) + (ByteX >> 4)) * 128 + (Y & 7) * 16 + (ByteX & 15)
                           : Y * RowBytes + ByteX;
            return Off + TexelBytes;
        };
        Bytes = std::max(Bytes, End(LastY));
        // Swizzled, the last row of the block row before can lie farther.
        if (T.Swizzled && LastY >= 8) Bytes = std::max(Bytes, End((LastY & ~7u) - 1));
    }
    T.Data = static_cast<const uint8_t*>(GeToHost(Address));
    if (!T.Data || !GeToHost(Address + Bytes - 1))
    {
        NoteUnimplementedOnce(TBP0, "a texture outside console memory (drawn untextured)");
        T.Data = nullptr;
        return false;
    }
    T.Bytes = Bytes;
    NoteRead(Address, Bytes);
    // Draws write only video memory: a copy of a texture in main memory
    // stays right until a transfer or the program writes there.
    const uintptr_t Start = reinterpret_cast<uintptr_t>(T.Data);
    T.Decodable = T.Format <= 5 && T.Width <= kDecodedSide && T.Height <= kDecodedSide &&
                  Bytes <= kDecodedSource && Start >= kMainMemoryBase &&
                  Start + Bytes <= kMainMemoryBase + kMainMemorySize;
    T.DecodedSlot = -1;
    T.DecodedId = 0;
    T.Decoded = nullptr;
    if (T.Format >= 4 && T.Format <= 7)
    {
        const uint32_t Mode = R.Value[CMODE];
        const uint32_t ClutFormat = Mode & 3;
        T.ClutShift = int32_t((Mode >> 2) & 0x1F);
        T.ClutMask = (Mode >> 8) & 0xFF;
        T.ClutStart = ((Mode >> 16) & 0x1F) << 4;
        if (ClutFormat == 3)
        {
            T.PaletteMask = 255;
            for (uint32_t I = 0; I < 256; ++I)
            {
                const uint8_t* E = R.Clut + I * 4;
                T.Palette[I] = E[0] | E[1] << 8 | E[2] << 16 | uint32_t(E[3]) << 24;
            }
        }
        else
        {
            T.PaletteMask = 511;
            for (uint32_t I = 0; I < 512; ++I)
            {
                const uint32_t P = R.Clut[I * 2] | R.Clut[I * 2 + 1] << 8;
                T.Palette[I] = ClutFormat == 0 ? Widen565(P) : ClutFormat == 1 ? Widen5551(P) : Widen4444(P);
            }
        }
        if (T.Format <= 5)
            for (uint32_t I = 0; I < 256; ++I)
                T.Lookup[I] = T.Palette[(((I >> T.ClutShift) & T.ClutMask) | T.ClutStart) & T.PaletteMask];
    }
    return true;
}

uint32_t SampleTexture(const TextureUnit& T, float U, float V, bool Linear)
{
    if (!Linear)
    {
        const int32_t X = FloorWhole(U), Y = FloorWhole(V);
        return Fetch(T, WrapCoord(X, T.Width, T.ClampU), WrapCoord(Y, T.Height, T.ClampV));
    }
    const float Fu = U - 0.5f, Fv = V - 0.5f;
    const int32_t X0 = FloorWhole(Fu), Y0 = FloorWhole(Fv);
    // Weights in 1/256.
    const uint32_t Wx = FloorFraction(Fu), Wy = FloorFraction(Fv);
    const uint32_t Xa = WrapCoord(X0, T.Width, T.ClampU), Ya = WrapCoord(Y0, T.Height, T.ClampV);
    // On a texel centre the one texel is the answer.
    if (Wx == 0 && Wy == 0) return Fetch(T, Xa, Ya);
    const uint32_t Xb = WrapCoord(NextWhole(X0), T.Width, T.ClampU),
                   Yb = WrapCoord(NextWhole(Y0), T.Height, T.ClampV);
    return Bilinear(Fetch(T, Xa, Ya), Fetch(T, Xb, Ya), Fetch(T, Xa, Yb), Fetch(T, Xb, Yb), Wx, Wy);
}

namespace
{
// Each coordinate's texel pair and weight; Lanes(I) gives coordinates I to
// I + 3 as Scalar(I) gives coordinate I.
template <class LaneCoordinates, class ScalarCoordinate>
[[gnu::always_inline]] inline void PrepareEach(const TextureUnit& T, bool Vertical, int32_t Count,
                                               bool Linear, AxisSample* Out, LaneCoordinates&& Lanes,
                                               ScalarCoordinate&& Scalar)
{
    const int32_t Size = Vertical ? T.Height : T.Width;
    const bool Clamp = Vertical ? T.ClampV : T.ClampU;
    int32_t I = 0;
#if defined(HALVORN_GE_SIMD)
    static_assert(sizeof(AxisSample) == 12);
    const simd::AxisLanes Axis(Size, Clamp);
    // Four samples' A, B and W lanes stored as the four records they make.
    auto Store = [](AxisSample * To, __m128i A, __m128i B, __m128i W) __attribute__((always_inline))
    {
        const __m128 Ab = _mm_castsi128_ps(_mm_unpacklo_epi32(A, B)),
                     AbHigh = _mm_castsi128_ps(_mm_unpackhi_epi32(A, B));
        const __m128 Wa = _mm_castsi128_ps(_mm_unpacklo_epi32(W, A)),
                     WaHigh = _mm_castsi128_ps(_mm_unpackhi_epi32(W, A));
        const __m128 Bw = _mm_castsi128_ps(_mm_unpacklo_epi32(B, W)),
                     BwHigh = _mm_castsi128_ps(_mm_unpackhi_epi32(B, W));
        auto* Words = reinterpret_cast<float*>(To);
        _mm_storeu_ps(Words, _mm_shuffle_ps(Ab, Wa, _MM_SHUFFLE(3, 0, 1, 0)));             // A0 B0 W0 A1
        _mm_storeu_ps(Words + 4, _mm_shuffle_ps(Bw, AbHigh, _MM_SHUFFLE(1, 0, 3, 2)));     // B1 W1 A2 B2
        _mm_storeu_ps(Words + 8, _mm_shuffle_ps(WaHigh, BwHigh, _MM_SHUFFLE(3, 2, 3, 0))); // W2 A3 B3 W3
    };
    for (; I + 4 <= Count; I += 4)
    {
        const __m128 C = Lanes(I);
        __m128i Whole, Weight;
        if (!Linear)
        {
            simd::FloorLanes(C, Whole, Weight);
            const __m128i A = Axis.Wrap(Whole);
            Store(Out + I, A, A, _mm_setzero_si128());
            continue;
        }
        simd::FloorLanes(_mm_sub_ps(C, _mm_set1_ps(0.5f)), Whole, Weight);
        Store(Out + I, Axis.Wrap(Whole), Axis.Wrap(_mm_add_epi32(Whole, _mm_set1_epi32(1))), Weight);
    }
#else
    (void)Lanes;
#endif
    for (; I < Count; ++I)
    {
        const float C = Scalar(I);
        if (!Linear)
        {
            const uint32_t A = WrapCoord(FloorWhole(C), Size, Clamp);
            Out[I] = {A, A, 0};
            continue;
        }
        const float F = C - 0.5f;
        const int32_t L = FloorWhole(F);
        Out[I] = {WrapCoord(L, Size, Clamp), WrapCoord(NextWhole(L), Size, Clamp), FloorFraction(F)};
    }
}
} // namespace

void PrepareAxis(const TextureUnit& T, bool Vertical, float Start, float Step, int32_t Count, bool Linear,
                 AxisSample* Out)
{
#if defined(HALVORN_GE_SIMD)
    const __m128 StartV = _mm_set1_ps(Start), StepV = _mm_set1_ps(Step);
    auto Lanes = [&](int32_t I)
    {
        const __m128 Index = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(I), _mm_setr_epi32(0, 1, 2, 3)));
        return _mm_add_ps(StartV, _mm_mul_ps(StepV, Index));
    };
#else
    auto Lanes = [](int32_t) { return 0; };
#endif
    PrepareEach(T, Vertical, Count, Linear, Out, Lanes, [&](int32_t I) { return Start + Step * float(I); });
}

void PrepareCoordinates(const TextureUnit& T, bool Vertical, const float* Coordinates, int32_t Count,
                        bool Linear, AxisSample* Out)
{
#if defined(HALVORN_GE_SIMD)
    auto Lanes = [&](int32_t I) { return _mm_loadu_ps(Coordinates + I); };
#else
    auto Lanes = [](int32_t) { return 0; };
#endif
    PrepareEach(T, Vertical, Count, Linear, Out, Lanes, [&](int32_t I) { return Coordinates[I]; });
}

uint32_t SamplePrepared(const TextureUnit& T, const AxisSample& U, const AxisSample& V)
{
    if (U.W == 0 && V.W == 0) return Fetch(T, U.A, V.A);
    return Bilinear(Fetch(T, U.A, V.A), Fetch(T, U.B, V.A), Fetch(T, U.A, V.B), Fetch(T, U.B, V.B), U.W, V.W);
}
} // namespace host::ge
