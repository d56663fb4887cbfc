// Texture reads: the eight stored formats and the three compressed ones,
// linear or swizzled (blocks of 16 bytes by 8 rows), through the palette for
// the indexed formats, with wrap or clamp and nearest or bilinear filtering.
// Texels are read from console memory at each sample, so a texture the
// program rewrites (the frame buffer read back, a movie frame) is always seen
// as it is now; filtered triangles read small textures in main memory from a
// decoded copy that is compared with memory whenever it may have changed.
#include "platform/host/ge/ge_capture.h"
#include "platform/host/ge/ge_draw.h"
#include "platform/host/ge/ge_executor.h"
#include "platform/host/ge/ge_simd.h"

#include "platform/host/ge/ge_commands.h"
#include "platform/host/host_memory.h"
#include "platform/host/psp_ge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(HALVORN_GE_SIMD)
#include <immintrin.h>
#endif

namespace host::ge
{
namespace
{
// Bits a texel for each format (DXT: per texel of a 4 x 4 block).
constexpr uint32_t kTexelBits[11] = {16, 16, 16, 32, 4, 8, 16, 32, 4, 8, 8};

inline uint32_t DxtColor(const uint8_t* Block, uint32_t Texel, bool Alpha1Bit)
{
    // Our GE's block: the 2-bit indices word first, then the two 565 colours.
    const uint32_t Indices = Block[0] | Block[1] << 8 | Block[2] << 16 | uint32_t(Block[3]) << 24;
    const uint32_t C0 = Block[4] | Block[5] << 8, C1 = Block[6] | Block[7] << 8;
    const uint32_t A = Widen565(C0), B = Widen565(C1);
    const uint32_t Index = (Indices >> (Texel * 2)) & 3;
    if (Index == 0) return A;
    if (Index == 1) return B;
    auto Mix = [&](uint32_t Wa, uint32_t Wb, uint32_t D)
    {
        uint32_t Out = 0xFF000000u;
        for (int Shift = 0; Shift < 24; Shift += 8)
            Out |= ((((A >> Shift) & 0xFF) * Wa + ((B >> Shift) & 0xFF) * Wb) / D) << Shift;
        return Out;
    };
    if (!Alpha1Bit || C0 > C1) return Index == 2 ? Mix(2, 1, 3) : Mix(1, 2, 3);
    return Index == 2 ? Mix(1, 1, 2) : 0; // transparent black
}

uint32_t DxtTexel(const TextureUnit& T, uint32_t X, uint32_t Y)
{
    const uint32_t BlockBytes = T.Format == 8 ? 8 : 16;
    const uint32_t BlocksPerRow = (T.BufferWidth + 3) / 4;
    const uint8_t* Block = T.Data + ((Y / 4) * BlocksPerRow + X / 4) * BlockBytes;
    const uint32_t Texel = (Y & 3) * 4 + (X & 3);
    if (T.Format == 8) return DxtColor(Block, Texel, true);
    const uint32_t Rgb = DxtColor(Block, Texel, false) & 0xFFFFFF;
    const uint8_t* Alpha = Block + 8;
    uint32_t A;
    if (T.Format == 9)
    {
        const uint32_t Nibble = (Alpha[Texel / 2] >> ((Texel & 1) * 4)) & 0xF;
        A = Nibble * 0x11;
    }
    else
    {
        // Six bytes of 3-bit indices, then the two reference alphas.
        uint64_t Bits = 0;
        for (int I = 0; I < 6; ++I)
            Bits |= uint64_t(Alpha[I]) << (8 * I);
        const uint32_t A0 = Alpha[6], A1 = Alpha[7];
        const uint32_t Index = uint32_t(Bits >> (3 * Texel)) & 7;
        if (Index == 0)
            A = A0;
        else if (Index == 1)
            A = A1;
        else if (A0 > A1)
            A = (A0 * (8 - Index) + A1 * (Index - 1)) / 7;
        else
            A = Index == 6 ? 0 : Index == 7 ? 255 : (A0 * (6 - Index) + A1 * (Index - 1)) / 5;
    }
    return Rgb | A << 24;
}

// The byte offset of byte column ByteX of row Y.
[[gnu::always_inline]] inline uint32_t ByteOffset(const TextureUnit& T, uint32_t ByteX, uint32_t Y,
                                                  uint32_t RowBytes)
{
    if (!T.Swizzled) return Y * RowBytes + ByteX;
    return ((Y >> 3) * (RowBytes >> 4) + (ByteX >> 4)) * 128 + (Y & 7) * 16 + (ByteX & 15);
}

[[gnu::always_inline]] inline uint32_t Fetch(const TextureUnit& T, uint32_t X, uint32_t Y)
{
    const uint8_t* D = T.Data;
    switch (T.Format)
    {
    case 0:
    case 1:
    case 2:
    {
        const uint32_t Off = ByteOffset(T, X * 2, Y, T.BufferWidth * 2);
        const uint32_t P = D[Off] | D[Off + 1] << 8;
        return T.Format == 0 ? Widen565(P) : T.Format == 1 ? Widen5551(P) : Widen4444(P);
    }
    case 3:
    {
        const uint32_t Off = ByteOffset(T, X * 4, Y, T.BufferWidth * 4);
        return D[Off] | D[Off + 1] << 8 | D[Off + 2] << 16 | uint32_t(D[Off + 3]) << 24;
    }
    case 4:
    {
        const uint32_t Off = ByteOffset(T, X >> 1, Y, T.BufferWidth >> 1);
        const uint32_t Index = (D[Off] >> ((X & 1) * 4)) & 0xF;
        return T.Palette[(((Index >> T.ClutShift) & T.ClutMask) | T.ClutStart) & T.PaletteMask];
    }
    case 5:
    {
        const uint32_t Index = D[ByteOffset(T, X, Y, T.BufferWidth)];
        return T.Palette[(((Index >> T.ClutShift) & T.ClutMask) | T.ClutStart) & T.PaletteMask];
    }
    case 6:
    {
        const uint32_t Off = ByteOffset(T, X * 2, Y, T.BufferWidth * 2);
        const uint32_t Index = D[Off] | D[Off + 1] << 8;
        return T.Palette[(((Index >> T.ClutShift) & T.ClutMask) | T.ClutStart) & T.PaletteMask];
    }
    case 7:
    {
        const uint32_t Off = ByteOffset(T, X * 4, Y, T.BufferWidth * 4);
        const uint32_t Index = D[Off] | D[Off + 1] << 8 | D[Off + 2] << 16 | uint32_t(D[Off + 3]) << 24;
        return T.Palette[(((Index >> T.ClutShift) & T.ClutMask) | T.ClutStart) & T.PaletteMask];
    }
    default:
        return DxtTexel(T, X, Y);
    }
}

// The four texels C00, C10 (the next column), C01 (the next row) and C11
// weighed by Wx and Wy in 1/256, each channel rounded: sum(C x W) / 65536.
// First along each row (red and blue, green and alpha two at a time in 16-bit
// lanes, which hold 255 x 256), then down (in 32-bit lanes).
[[gnu::always_inline]] inline uint32_t Bilinear(uint32_t C00, uint32_t C10, uint32_t C01, uint32_t C11,
                                                uint32_t Wx, uint32_t Wy)
{
    const uint32_t Ix = 256 - Wx;
    const uint32_t Top02 = (C00 & 0xFF00FF) * Ix + (C10 & 0xFF00FF) * Wx;
    const uint32_t Top13 = ((C00 >> 8) & 0xFF00FF) * Ix + ((C10 >> 8) & 0xFF00FF) * Wx;
    const uint32_t Bottom02 = (C01 & 0xFF00FF) * Ix + (C11 & 0xFF00FF) * Wx;
    const uint32_t Bottom13 = ((C01 >> 8) & 0xFF00FF) * Ix + ((C11 >> 8) & 0xFF00FF) * Wx;
    auto Spread = [](uint32_t Lanes) { return uint64_t(Lanes & 0xFFFF) | uint64_t(Lanes >> 16) << 32; };
    const uint64_t Iy = 256 - Wy;
    const uint64_t Even = Spread(Top02) * Iy + Spread(Bottom02) * Wy + 0x0000800000008000ull;
    const uint64_t Odd = Spread(Top13) * Iy + Spread(Bottom13) * Wy + 0x0000800000008000ull;
    return uint32_t((Even >> 16) & 0xFF) | uint32_t((Odd >> 16) & 0xFF) << 8 |
           uint32_t((Even >> 48) & 0xFF) << 16 | uint32_t((Odd >> 48) & 0xFF) << 24;
}

inline uint32_t WrapCoord(int32_t C, int32_t Size, bool Clamp)
{
    if (Clamp) return uint32_t(C < 0 ? 0 : C >= Size ? Size - 1 : C);
    return uint32_t(C) & uint32_t(Size - 1);
}

// The largest texture (texels a side, source bytes) a decoded copy holds.
constexpr int32_t kDecodedSide = 256;
constexpr uint32_t kDecodedSource = 128 * 1024;
} // namespace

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
        const int32_t X = int32_t(std::floor(U)), Y = int32_t(std::floor(V));
        return Fetch(T, WrapCoord(X, T.Width, T.ClampU), WrapCoord(Y, T.Height, T.ClampV));
    }
    const float Fu = U - 0.5f, Fv = V - 0.5f;
    const float X0f = std::floor(Fu), Y0f = std::floor(Fv);
    const int32_t X0 = int32_t(X0f), Y0 = int32_t(Y0f);
    // Weights in 1/256.
    const uint32_t Wx = uint32_t((Fu - X0f) * 256.0f), Wy = uint32_t((Fv - Y0f) * 256.0f);
    const uint32_t Xa = WrapCoord(X0, T.Width, T.ClampU), Ya = WrapCoord(Y0, T.Height, T.ClampV);
    // On a texel centre the one texel is the answer.
    if (Wx == 0 && Wy == 0) return Fetch(T, Xa, Ya);
    const uint32_t Xb = WrapCoord(X0 + 1, T.Width, T.ClampU), Yb = WrapCoord(Y0 + 1, T.Height, T.ClampV);
    return Bilinear(Fetch(T, Xa, Ya), Fetch(T, Xb, Ya), Fetch(T, Xa, Yb), Fetch(T, Xb, Yb), Wx, Wy);
}
} // namespace host::ge

namespace host::ge
{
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
            const uint32_t A = WrapCoord(int32_t(std::floor(C)), Size, Clamp);
            Out[I] = {A, A, 0};
            continue;
        }
        const float F = C - 0.5f;
        const float Low = std::floor(F);
        const int32_t L = int32_t(Low);
        Out[I] = {WrapCoord(L, Size, Clamp), WrapCoord(L + 1, Size, Clamp), uint32_t((F - Low) * 256.0f)};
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

// The same reads with the format and the layout fixed at compile time, for
// the span and row samplers: one choice a draw instead of one a texel.
namespace host::ge
{
namespace
{
template <bool Swizzled>
[[gnu::always_inline]] inline uint32_t ByteOffsetT(uint32_t ByteX, uint32_t Y, uint32_t RowBytes)
{
    if constexpr (!Swizzled)
        return Y * RowBytes + ByteX;
    else
        return ((Y >> 3) * (RowBytes >> 4) + (ByteX >> 4)) * 128 + (Y & 7) * 16 + (ByteX & 15);
}

template <int Format>
[[gnu::always_inline]] inline uint32_t PaletteEntry(const TextureUnit& T, uint32_t Index)
{
    return T.Palette[(((Index >> T.ClutShift) & T.ClutMask) | T.ClutStart) & T.PaletteMask];
}

// Little-endian words of texture memory, read whole where the host is
// little-endian itself.
[[gnu::always_inline]] inline uint32_t Load16(const uint8_t* P)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint16_t V;
    std::memcpy(&V, P, 2);
    return V;
#else
    return uint32_t(P[0] | P[1] << 8);
#endif
}
[[gnu::always_inline]] inline uint32_t Load32(const uint8_t* P)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t V;
    std::memcpy(&V, P, 4);
    return V;
#else
    return P[0] | P[1] << 8 | P[2] << 16 | uint32_t(P[3]) << 24;
#endif
}

template <int Format, bool Swizzled>
[[gnu::always_inline]] inline uint32_t FetchT(const TextureUnit& T, uint32_t X, uint32_t Y)
{
    const uint8_t* D = T.Data;
    if constexpr (Format <= 2)
    {
        const uint32_t P = Load16(D + ByteOffsetT<Swizzled>(X * 2, Y, T.BufferWidth * 2));
        return Format == 0 ? Widen565(P) : Format == 1 ? Widen5551(P) : Widen4444(P);
    }
    else if constexpr (Format == 3)
    {
        return Load32(D + ByteOffsetT<Swizzled>(X * 4, Y, T.BufferWidth * 4));
    }
    else if constexpr (Format == 4)
    {
        const uint32_t Off = ByteOffsetT<Swizzled>(X >> 1, Y, T.BufferWidth >> 1);
        return T.Lookup[(D[Off] >> ((X & 1) * 4)) & 0xF];
    }
    else if constexpr (Format == 5)
        return T.Lookup[D[ByteOffsetT<Swizzled>(X, Y, T.BufferWidth)]];
    else if constexpr (Format == 6)
    {
        return PaletteEntry<Format>(T, Load16(D + ByteOffsetT<Swizzled>(X * 2, Y, T.BufferWidth * 2)));
    }
    else if constexpr (Format == 7)
    {
        return PaletteEntry<Format>(T, Load32(D + ByteOffsetT<Swizzled>(X * 4, Y, T.BufferWidth * 4)));
    }
    else
        return Fetch(T, X, Y);
}

template <int Format, bool Swizzled, bool Linear>
[[gnu::always_inline]] inline uint32_t SampleT(const TextureUnit& T, float U, float V)
{
    if constexpr (!Linear)
    {
        const int32_t X = int32_t(std::floor(U)), Y = int32_t(std::floor(V));
        return FetchT<Format, Swizzled>(T, WrapCoord(X, T.Width, T.ClampU), WrapCoord(Y, T.Height, T.ClampV));
    }
    else
    {
        const float Fu = U - 0.5f, Fv = V - 0.5f;
        const float X0f = std::floor(Fu), Y0f = std::floor(Fv);
        const int32_t X0 = int32_t(X0f), Y0 = int32_t(Y0f);
        const uint32_t Wx = uint32_t((Fu - X0f) * 256.0f), Wy = uint32_t((Fv - Y0f) * 256.0f);
        const uint32_t Xa = WrapCoord(X0, T.Width, T.ClampU), Ya = WrapCoord(Y0, T.Height, T.ClampV);
        if (Wx == 0 && Wy == 0) return FetchT<Format, Swizzled>(T, Xa, Ya);
        const uint32_t Xb = WrapCoord(X0 + 1, T.Width, T.ClampU), Yb = WrapCoord(Y0 + 1, T.Height, T.ClampV);
        return Bilinear(FetchT<Format, Swizzled>(T, Xa, Ya), FetchT<Format, Swizzled>(T, Xb, Ya),
                        FetchT<Format, Swizzled>(T, Xa, Yb), FetchT<Format, Swizzled>(T, Xb, Yb), Wx, Wy);
    }
}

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

// Four pixels' coordinates at a time. U, V and Q still step one pixel
// after another (a multiple of the step would round differently): a
// coordinate's lane k is the first lane's value plus k steps added one
// after another, each sum adding -0 to the lanes it leaves alone (which
// keeps every value, -0 too). Worked out in registers: lanes stored one by
// one and loaded together would stall the load on short spans.
struct LaneSteps
{
    __m128 First, Second, Third, Next;
    explicit LaneSteps(float D)
        : First(_mm_setr_ps(-0.0f, D, D, D)), Second(_mm_setr_ps(-0.0f, -0.0f, D, D)),
          Third(_mm_setr_ps(-0.0f, -0.0f, -0.0f, D)), Next(_mm_set1_ps(D))
    {
    }
    // Four lanes from From, and From moved on to the next four's first.
    [[gnu::always_inline]] __m128 Along(__m128& From) const
    {
        const __m128 Lanes = _mm_add_ps(_mm_add_ps(_mm_add_ps(From, First), Second), Third);
        From = _mm_add_ps(_mm_shuffle_ps(Lanes, Lanes, _MM_SHUFFLE(3, 3, 3, 3)), Next);
        return Lanes;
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

#if defined(HALVORN_GE_SIMD)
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

// The decoded copies: the key they were made for, the source bytes and
// palette colours they were decoded from, and the texels.
struct DecodedTexture
{
    bool Used = false;
    uint64_t Id = 0;      // changes with every decoding
    uint64_t Checked = 0; // the epoch in which Source last matched memory
    uint64_t LastUse = 0;
    const uint8_t* Data = nullptr;
    uint32_t Bytes = 0, BufferWidth = 0;
    int32_t Format = 0, Width = 0, Height = 0;
    bool Swizzled = false;
    uint32_t Lookup[256];
    alignas(16) uint8_t Source[kDecodedSource];
    alignas(16) uint32_t Texels[(kDecodedSide + 1) * (kDecodedSide + 1)];
};
constexpr int32_t kDecodedSlots = 16;
DecodedTexture GDecoded[kDecodedSlots];
uint64_t GEpoch = 1, GDecodedUses = 0, GDecodings = 0;
bool GDecodedAllowed = false;

// Entries of Lookup an indexed format reads.
inline uint32_t LookupEntries(int32_t Format)
{
    return Format == 4 ? 16 : Format == 5 ? 256 : 0;
}

template <int Format, bool Swizzled> void DecodeTexels(const TextureUnit& T, uint32_t* Into)
{
    const uint32_t Width = uint32_t(T.Width), Stride = Width + 1;
    for (uint32_t Y = 0; Y < uint32_t(T.Height); ++Y)
    {
        uint32_t* Row = Into + Y * Stride;
        for (uint32_t X = 0; X < Width; ++X)
            Row[X] = FetchT<Format, Swizzled>(T, X, Y);
        Row[Width] = Row[0];
    }
    std::memcpy(Into + uint32_t(T.Height) * Stride, Into, Stride * 4);
}

template <int Format> void DecodeTexels(const TextureUnit& T, uint32_t* Into)
{
    if (T.Swizzled)
        DecodeTexels<Format, true>(T, Into);
    else
        DecodeTexels<Format, false>(T, Into);
}

// E made T's copy from T's bytes as they are now.
void Decode(DecodedTexture& E, const TextureUnit& T)
{
    ++Counters().Decodings;
    E.Used = true;
    E.Id = ++GDecodings;
    E.Checked = GEpoch;
    E.Data = T.Data;
    E.Bytes = T.Bytes;
    E.BufferWidth = T.BufferWidth;
    E.Format = T.Format;
    E.Width = T.Width;
    E.Height = T.Height;
    E.Swizzled = T.Swizzled;
    std::memcpy(E.Lookup, T.Lookup, LookupEntries(T.Format) * 4);
    std::memcpy(E.Source, T.Data, T.Bytes);
    switch (T.Format)
    {
    case 0:
        return DecodeTexels<0>(T, E.Texels);
    case 1:
        return DecodeTexels<1>(T, E.Texels);
    case 2:
        return DecodeTexels<2>(T, E.Texels);
    case 3:
        return DecodeTexels<3>(T, E.Texels);
    case 4:
        return DecodeTexels<4>(T, E.Texels);
    default:
        return DecodeTexels<5>(T, E.Texels);
    }
}

bool Matches(const DecodedTexture& E, const TextureUnit& T)
{
    return E.Used && E.Data == T.Data && E.Bytes == T.Bytes && E.BufferWidth == T.BufferWidth &&
           E.Format == T.Format && E.Width == T.Width && E.Height == T.Height && E.Swizzled == T.Swizzled &&
           std::memcmp(E.Lookup, T.Lookup, LookupEntries(T.Format) * 4) == 0;
}

// T's decoded copy, up to date: the one it used last while that was not
// decoded again for another, else one made for the same bytes and palette,
// else a new one in the slot used longest ago. A copy not compared with
// memory in this epoch is compared first and decoded again if it differs.
const uint32_t* DecodedTexels(const TextureUnit& T)
{
    DecodedTexture* Found = nullptr;
    if (T.DecodedSlot >= 0 && GDecoded[T.DecodedSlot].Used && GDecoded[T.DecodedSlot].Id == T.DecodedId)
        Found = &GDecoded[T.DecodedSlot];
    for (int32_t I = 0; !Found && I < kDecodedSlots; ++I)
        if (Matches(GDecoded[I], T)) Found = &GDecoded[I];
    if (!Found)
    {
        Found = &GDecoded[0];
        for (DecodedTexture& E : GDecoded)
            if (!E.Used || (Found->Used && E.LastUse < Found->LastUse)) Found = &E;
        Decode(*Found, T);
    }
    else if (Found->Checked != GEpoch)
    {
        if (std::memcmp(Found->Source, T.Data, T.Bytes) == 0)
            Found->Checked = GEpoch;
        else
            Decode(*Found, T);
    }
    Found->LastUse = ++GDecodedUses;
    T.DecodedSlot = int32_t(Found - GDecoded);
    T.DecodedId = Found->Id;
    T.Decoded = Found->Texels;
    return Found->Texels;
}
#endif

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

void TexturesMayHaveChanged()
{
#if defined(HALVORN_GE_SIMD)
    ++GEpoch;
#endif
}

bool AllowDecodedTextures(bool Allow)
{
#if defined(HALVORN_GE_SIMD)
    const bool Was = GDecodedAllowed;
    GDecodedAllowed = Allow;
    return Was;
#else
    (void)Allow;
    return false;
#endif
}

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

void ForgetDecodedTextures()
{
#if defined(HALVORN_GE_SIMD)
    for (DecodedTexture& E : GDecoded)
        E.Used = false;
    ++GEpoch;
#endif
}

SpanSampler ChooseSpanSampler(const TextureUnit& T, bool Linear, bool Perspective)
{
#if defined(HALVORN_GE_SIMD)
    if (Linear && T.Decodable && GDecodedAllowed)
    {
        DecodedTexels(T);
        if (GWideLanes) return Perspective ? SampleSpanDecodedWide<true> : SampleSpanDecodedWide<false>;
        return Perspective ? SampleSpanDecoded<true> : SampleSpanDecoded<false>;
    }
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
