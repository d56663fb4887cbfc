// Texel reads the texture files share: the stored formats and the
// compressed ones decoded texel by texel, the swizzled layout, the palette,
// wrap or clamp and the bilinear weighing, read at each sample or with the
// format and layout fixed at compile time. Only the texture files include
// this.
#pragma once

#include "platform/host/ge/ge_draw.h"
#include "platform/host/ge/ge_simd.h"

#include <cmath>
#include <cstdint>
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

inline uint32_t DxtTexel(const TextureUnit& T, uint32_t X, uint32_t Y)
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

// The same reads with the format and the layout fixed at compile time, for
// the span and row samplers: one choice a draw instead of one a texel.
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
        const int32_t X = FloorWhole(U), Y = FloorWhole(V);
        return FetchT<Format, Swizzled>(T, WrapCoord(X, T.Width, T.ClampU), WrapCoord(Y, T.Height, T.ClampV));
    }
    else
    {
        const float Fu = U - 0.5f, Fv = V - 0.5f;
        const int32_t X0 = FloorWhole(Fu), Y0 = FloorWhole(Fv);
        const uint32_t Wx = FloorFraction(Fu), Wy = FloorFraction(Fv);
        const uint32_t Xa = WrapCoord(X0, T.Width, T.ClampU), Ya = WrapCoord(Y0, T.Height, T.ClampV);
        if (Wx == 0 && Wy == 0) return FetchT<Format, Swizzled>(T, Xa, Ya);
        const uint32_t Xb = WrapCoord(NextWhole(X0), T.Width, T.ClampU),
                       Yb = WrapCoord(NextWhole(Y0), T.Height, T.ClampV);
        return Bilinear(FetchT<Format, Swizzled>(T, Xa, Ya), FetchT<Format, Swizzled>(T, Xb, Ya),
                        FetchT<Format, Swizzled>(T, Xa, Yb), FetchT<Format, Swizzled>(T, Xb, Yb), Wx, Wy);
    }
}

#if defined(HALVORN_GE_SIMD)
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
#endif
} // namespace

#if defined(HALVORN_GE_SIMD)
// T's decoded copy (rows of Width + 1 texels, the last column and a last row
// repeating the first), made or checked against memory as needed.
const uint32_t* DecodedTexels(const TextureUnit& T);
// Whether filtered spans may read decoded copies at all.
bool DecodedTexturesAllowed();
// A sampler reading T's decoded copy, or null where T has none.
SpanSampler DecodedSpanSampler(const TextureUnit& T, bool Perspective);
#endif
} // namespace host::ge
