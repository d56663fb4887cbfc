// The rasteriser's row and draw loops: templates over the frame buffer's
// pixel format and the draw's blend kind, with their per-pixel stage. Only
// the rasteriser's own units include this: ge_raster.cpp (pixel state,
// lines, points and the choice of loops) and the units the build makes, one
// for each format and blend kind, so that no unit compiles all the loops
// (together they were the longest compile of the build by far).
#pragma once

#include "platform/host/ge/ge_draw.h"
#include "platform/host/ge/ge_simd.h"

#include "platform/host/ge/ge_executor.h"
#include "platform/host/ge_commands.h"
#include "platform/host/host_memory.h"
#include "platform/host/psp_ge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

#if defined(HALVORN_GE_SIMD)
#include <immintrin.h>
#endif

namespace host::ge
{
#if defined(HALVORN_GE_SIMD)
// Rows eight pixels at a time in 256-bit lanes (AVX2 present and not turned
// off by UseWideRows).
extern bool GWideRows;
#endif

namespace
{
constexpr uint8_t kCTST = 0xD8, kCREF = 0xD9, kCMSK = 0xDA, kLOP = 0xE6, kPMSKC = 0xE8, kPMSKA = 0xE9;
constexpr uint8_t kRasterRegion2 = 0x16;

inline int32_t Clamp8(int32_t V)
{
    return V < 0 ? 0 : V > 255 ? 255 : V;
}

inline int32_t ToByte(float V)
{
    return V <= 0.0f ? 0 : V >= 255.0f ? 255 : int32_t(V + 0.5f);
}

// x / 255 rounded, for x in 0..65025.
inline int32_t Div255(int32_t X)
{
    X += 128;
    return (X + (X >> 8)) >> 8;
}

inline bool Compare(int32_t Function, int32_t A, int32_t B)
{
    switch (Function)
    {
    case 0:
        return false;
    case 1:
        return true;
    case 2:
        return A == B;
    case 3:
        return A != B;
    case 4:
        return A < B;
    case 5:
        return A <= B;
    case 6:
        return A > B;
    default:
        return A >= B;
    }
}

// The pixel at X, Y as 8888 (red low), its stencil in the alpha byte.
template <int Fmt> [[gnu::always_inline]] inline uint32_t ReadPixel(const uint8_t* P)
{
    if constexpr (Fmt == 0)
        return Widen565(uint32_t(P[0] | P[1] << 8)) & 0xFFFFFF;
    else if constexpr (Fmt == 1)
        return Widen5551(uint32_t(P[0] | P[1] << 8));
    else if constexpr (Fmt == 2)
        return Widen4444(uint32_t(P[0] | P[1] << 8));
    else
    {
        uint32_t V;
        std::memcpy(&V, P, 4);
        return V;
    }
}

template <int Fmt> [[gnu::always_inline]] inline void WritePixel(uint8_t* P, uint32_t C)
{
    const uint32_t R = C & 0xFF, G = (C >> 8) & 0xFF, B = (C >> 16) & 0xFF, A = C >> 24;
    uint32_t V;
    if constexpr (Fmt == 0)
        V = R >> 3 | (G >> 2) << 5 | (B >> 3) << 11;
    else if constexpr (Fmt == 1)
        V = R >> 3 | (G >> 3) << 5 | (B >> 3) << 10 | (A >> 7) << 15;
    else if constexpr (Fmt == 2)
        V = R >> 4 | (G >> 4) << 4 | (B >> 4) << 8 | (A >> 4) << 12;
    else
    {
        std::memcpy(P, &C, 4);
        return;
    }
    P[0] = uint8_t(V);
    P[1] = uint8_t(V >> 8);
}

inline int32_t StencilOp(int32_t Op, int32_t Value, int32_t Reference)
{
    switch (Op)
    {
    case 0:
        return Value;
    case 1:
        return 0;
    case 2:
        return Reference;
    case 3:
        return 255 - Value;
    case 4:
        return Value < 255 ? Value + 1 : 255;
    case 5:
        return Value > 0 ? Value - 1 : 0;
    default:
        return Value;
    }
}

// The stencil value as the frame buffer's alpha bits keep it, read back.
template <int Fmt> inline int32_t StoredStencil(int32_t Value)
{
    if constexpr (Fmt == 0)
        return 0;
    else if constexpr (Fmt == 1)
        return Value >= 128 ? 255 : 0;
    else if constexpr (Fmt == 2)
        return (Value >> 4) * 0x11;
    else
        return Value;
}

inline int32_t BlendFactor(int32_t Select, int32_t Channel, const int32_t* Other, int32_t SourceAlpha,
                           int32_t DestAlpha, uint32_t Fix)
{
    switch (Select)
    {
    case 0:
        return Other[Channel];
    case 1:
        return 255 - Other[Channel];
    case 2:
        return SourceAlpha;
    case 3:
        return 255 - SourceAlpha;
    case 4:
        return DestAlpha;
    case 5:
        return 255 - DestAlpha;
    case 6:
        return std::min(2 * SourceAlpha, 255);
    case 7:
        return std::max(255 - 2 * SourceAlpha, 0);
    case 8:
        return std::min(2 * DestAlpha, 255);
    case 9:
        return std::max(255 - 2 * DestAlpha, 0);
    default:
        return int32_t((Fix >> (8 * Channel)) & 0xFF);
    }
}

inline uint32_t LogicOp(int32_t Op, uint32_t S, uint32_t D)
{
    switch (Op)
    {
    case 0:
        return 0;
    case 1:
        return S & D;
    case 2:
        return S & ~D;
    case 3:
        return S;
    case 4:
        return ~S & D;
    case 5:
        return D;
    case 6:
        return S ^ D;
    case 7:
        return S | D;
    case 8:
        return ~(S | D);
    case 9:
        return ~(S ^ D);
    case 10:
        return ~D;
    case 11:
        return S | ~D;
    case 12:
        return ~S;
    case 13:
        return ~S | D;
    case 14:
        return ~(S & D);
    default:
        return 0xFFFFFFFFu;
    }
}

// Writes a colour and keeps the pixel's stencil bits, without reading more
// of the pixel than those bits.
template <int Fmt> [[gnu::always_inline]] inline void WriteColorOnly(uint8_t* P, uint32_t C)
{
    if constexpr (Fmt == 3)
    {
        P[0] = uint8_t(C);
        P[1] = uint8_t(C >> 8);
        P[2] = uint8_t(C >> 16);
    }
    else if constexpr (Fmt == 0)
        WritePixel<Fmt>(P, C);
    else
    {
        const uint32_t Old = uint32_t(P[0] | P[1] << 8);
        const uint32_t Alpha = Fmt == 1 ? ((Old >> 15) ? 255u : 0u) : ((Old >> 12) * 0x11);
        WritePixel<Fmt>(P, (C & 0xFFFFFF) | Alpha << 24);
    }
}

// How a draw blends, resolved once: not at all, by the source alpha
// (source x alpha + destination x (1 - alpha)), by two fixed colours added,
// by the general rule, or the source by its alpha added to the destination
// by a fixed colour (the shine of lit surfaces).
enum BlendKind
{
    kBlendOff,
    kBlendSourceAlpha,
    kBlendFixed,
    kBlendAny,
    kBlendAlphaFixed,
    // Plain rows only: both fixed colours white, a saturating add
    // ((s x 255 + d x 255 + 127) / 255 is s + d).
    kBlendAdd,
};
// The kinds a draw's loops are chosen by (kBlendAdd is picked inside them).
constexpr int32_t kDrawBlendKinds = 5;

// The blends that need no factor chosen at run time, on a colour and the
// pixel beneath it (8888, red low): by the source alpha, by the two fixed
// colours, their saturating sum, or the source by its alpha and the
// destination by the fixed colour. Each channel is (s x a + d x b + 127) /
// 255, at most 255.
template <int Blend>
[[gnu::always_inline]] inline void BlendSimple(const PixelState& S, int32_t& Cr, int32_t& Cg, int32_t& Cb,
                                               int32_t Ca, uint32_t Dest)
{
    const int32_t Dr = int32_t(Dest & 0xFF), Dg = int32_t((Dest >> 8) & 0xFF),
                  Db = int32_t((Dest >> 16) & 0xFF);
    if constexpr (Blend == kBlendSourceAlpha)
    {
        // The sum is never negative nor above 255 x 255 here.
        const int32_t Inverse = 255 - Ca;
        Cr = (Cr * Ca + Dr * Inverse + 127) / 255;
        Cg = (Cg * Ca + Dg * Inverse + 127) / 255;
        Cb = (Cb * Ca + Db * Inverse + 127) / 255;
    }
    else if constexpr (Blend == kBlendFixed)
    {
        const uint32_t Fa = S.BlendFixA, Fb = S.BlendFixB;
        Cr = std::min((Cr * int32_t(Fa & 0xFF) + Dr * int32_t(Fb & 0xFF) + 127) / 255, 255);
        Cg = std::min((Cg * int32_t((Fa >> 8) & 0xFF) + Dg * int32_t((Fb >> 8) & 0xFF) + 127) / 255, 255);
        Cb = std::min((Cb * int32_t((Fa >> 16) & 0xFF) + Db * int32_t((Fb >> 16) & 0xFF) + 127) / 255, 255);
    }
    else if constexpr (Blend == kBlendAlphaFixed)
    {
        const uint32_t Fb = S.BlendFixB;
        Cr = std::min((Cr * Ca + Dr * int32_t(Fb & 0xFF) + 127) / 255, 255);
        Cg = std::min((Cg * Ca + Dg * int32_t((Fb >> 8) & 0xFF) + 127) / 255, 255);
        Cb = std::min((Cb * Ca + Db * int32_t((Fb >> 16) & 0xFF) + 127) / 255, 255);
    }
    else if constexpr (Blend == kBlendAdd)
    {
        Cr = std::min(Cr + Dr, 255);
        Cg = std::min(Cg + Dg, 255);
        Cb = std::min(Cb + Db, 255);
    }
}

// One fragment. C holds the primary colour (R, G, B, A), Spec the secondary
// colour, Fog 0..255 (255: no fog).
template <int Fmt, int Blend>
[[gnu::always_inline]] inline void Fragment(const PixelState& S, int32_t X, int32_t Y, int32_t Z, int32_t Cr,
                                            int32_t Cg, int32_t Cb, int32_t Ca, uint32_t Texel, int32_t Sr,
                                            int32_t Sg, int32_t Sb, int32_t Fog)
{
    constexpr int32_t Bpp = Fmt == 3 ? 4 : 2;
    uint8_t* P = S.Color + (size_t(Y) * size_t(S.ColorStride) + size_t(X)) * size_t(Bpp);
    uint16_t* DepthAt = S.Depth ? S.Depth + size_t(Y) * size_t(S.DepthStride) + size_t(X) : nullptr;
    if (S.Clear)
    {
        const uint32_t Dest = ReadPixel<Fmt>(P);
        uint32_t Out = Dest;
        if (S.ClearColor) Out = (Out & 0xFF000000u) | uint32_t(Cr) | uint32_t(Cg) << 8 | uint32_t(Cb) << 16;
        if (S.ClearStencil) Out = (Out & 0xFFFFFF) | uint32_t(Ca) << 24;
        if (S.ClearColor || S.ClearStencil) WritePixel<Fmt>(P, Out);
        if (S.ClearDepth && DepthAt) *DepthAt = uint16_t(std::clamp(Z, 0, 0xFFFF));
        return;
    }
    if (S.DepthRange && (Z < S.MinZ || Z > S.MaxZ)) return;
    if (S.Textured)
    {
        const int32_t Tr = int32_t(Texel & 0xFF), Tg = int32_t((Texel >> 8) & 0xFF),
                      Tb = int32_t((Texel >> 16) & 0xFF), Ta = int32_t(Texel >> 24);
        switch (S.TexFunction)
        {
        case 1: // decal
            if (S.TexAlpha)
            {
                Cr = Div255(Cr * (255 - Ta) + Tr * Ta);
                Cg = Div255(Cg * (255 - Ta) + Tg * Ta);
                Cb = Div255(Cb * (255 - Ta) + Tb * Ta);
            }
            else
                Cr = Tr, Cg = Tg, Cb = Tb;
            break;
        case 2: // blend with the environment colour
        {
            const int32_t Er = int32_t(S.EnvColor & 0xFF), Eg = int32_t((S.EnvColor >> 8) & 0xFF),
                          Eb = int32_t((S.EnvColor >> 16) & 0xFF);
            Cr = Div255(Cr * (255 - Tr) + Er * Tr);
            Cg = Div255(Cg * (255 - Tg) + Eg * Tg);
            Cb = Div255(Cb * (255 - Tb) + Eb * Tb);
            if (S.TexAlpha) Ca = Div255(Ca * Ta);
            break;
        }
        case 3: // replace
            Cr = Tr, Cg = Tg, Cb = Tb;
            if (S.TexAlpha) Ca = Ta;
            break;
        case 4: // add
            Cr = std::min(Cr + Tr, 255);
            Cg = std::min(Cg + Tg, 255);
            Cb = std::min(Cb + Tb, 255);
            if (S.TexAlpha) Ca = Div255(Ca * Ta);
            break;
        default: // modulate
            Cr = Div255(Cr * Tr);
            Cg = Div255(Cg * Tg);
            Cb = Div255(Cb * Tb);
            if (S.TexAlpha) Ca = Div255(Ca * Ta);
            break;
        }
        if (S.Doubling)
        {
            Cr = std::min(Cr * 2, 255);
            Cg = std::min(Cg * 2, 255);
            Cb = std::min(Cb * 2, 255);
        }
    }
    if (Sr | Sg | Sb)
    {
        Cr = std::min(Cr + Sr, 255);
        Cg = std::min(Cg + Sg, 255);
        Cb = std::min(Cb + Sb, 255);
    }
    if (S.Fog && Fog < 255)
    {
        const int32_t Fr = int32_t(S.FogColor & 0xFF), Fg = int32_t((S.FogColor >> 8) & 0xFF),
                      Fb = int32_t((S.FogColor >> 16) & 0xFF);
        Cr = Div255(Cr * Fog + Fr * (255 - Fog));
        Cg = Div255(Cg * Fog + Fg * (255 - Fog));
        Cb = Div255(Cb * Fog + Fb * (255 - Fog));
    }
    if (S.AlphaTest && !Compare(S.AlphaFunc, Ca & int32_t(S.AlphaMask), int32_t(S.AlphaRef & S.AlphaMask)))
        return;
    if (S.ColorTest)
    {
        const uint32_t C = (uint32_t(Cr) | uint32_t(Cg) << 8 | uint32_t(Cb) << 16) & S.ColorMask;
        const uint32_t Ref = S.ColorRef & S.ColorMask;
        const bool Pass = S.ColorFunc == 0   ? false
                          : S.ColorFunc == 1 ? true
                          : S.ColorFunc == 2 ? C == Ref
                                             : C != Ref;
        if (!Pass) return;
    }
    // Only the stencil test, blending, the logical operation and the masks
    // read the pixel.
    const uint32_t Dest = S.ReadsDestination ? ReadPixel<Fmt>(P) : 0;
    int32_t Stencil = int32_t(Dest >> 24);
    const int32_t Reference = int32_t(S.StencilRef);
    if (S.StencilTest)
    {
        const int32_t Mask = int32_t(S.StencilMask);
        if (!Compare(S.StencilFunc, Reference & Mask, Stencil & Mask))
        {
            const int32_t Next = StencilOp(S.StencilFail, Stencil, Reference);
            WritePixel<Fmt>(P, (Dest & 0xFFFFFF) | uint32_t(Next) << 24);
            return;
        }
    }
    if (S.DepthTest && DepthAt)
    {
        if (!Compare(S.DepthFunc, Z, *DepthAt))
        {
            if (S.StencilTest)
                WritePixel<Fmt>(P, (Dest & 0xFFFFFF) |
                                       uint32_t(StencilOp(S.StencilDepthFail, Stencil, Reference)) << 24);
            return;
        }
        if (S.DepthWrite) *DepthAt = uint16_t(std::clamp(Z, 0, 0xFFFF));
    }
    if (S.StencilTest) Stencil = StencilOp(S.StencilPass, Stencil, Reference);
    // The shine's blend is left to the general rule here: the rows that
    // shortcut it are checked against this path.
    if constexpr (Blend == kBlendSourceAlpha || Blend == kBlendFixed)
        BlendSimple<Blend>(S, Cr, Cg, Cb, Ca, Dest);
    else if constexpr (Blend == kBlendAny || Blend == kBlendAlphaFixed)
    {
        const int32_t Src[3] = {Cr, Cg, Cb};
        const int32_t Dst[3] = {int32_t(Dest & 0xFF), int32_t((Dest >> 8) & 0xFF),
                                int32_t((Dest >> 16) & 0xFF)};
        const int32_t Da = int32_t(Dest >> 24);
        int32_t Out[3];
        for (int32_t K = 0; K < 3; ++K)
        {
            switch (S.BlendEquation)
            {
            case 3:
                Out[K] = std::min(Src[K], Dst[K]);
                break;
            case 4:
                Out[K] = std::max(Src[K], Dst[K]);
                break;
            case 5:
                Out[K] = std::abs(Src[K] - Dst[K]);
                break;
            default:
            {
                const int32_t Fa = BlendFactor(S.BlendSource, K, Dst, Ca, Da, S.BlendFixA);
                const int32_t Fb = BlendFactor(S.BlendDest, K, Src, Ca, Da, S.BlendFixB);
                const int32_t A = Src[K] * Fa, B = Dst[K] * Fb;
                const int32_t Sum = S.BlendEquation == 1 ? A - B : S.BlendEquation == 2 ? B - A : A + B;
                Out[K] = Sum <= 0 ? 0 : std::min((Sum + 127) / 255, 255);
                break;
            }
            }
        }
        Cr = Out[0], Cg = Out[1], Cb = Out[2];
    }
    if (S.Dither)
    {
        const int32_t D = S.DitherMatrix[(Y & 3) * 4 + (X & 3)];
        Cr = Clamp8(Cr + D);
        Cg = Clamp8(Cg + D);
        Cb = Clamp8(Cb + D);
    }
    uint32_t Out = uint32_t(Cr) | uint32_t(Cg) << 8 | uint32_t(Cb) << 16;
    if (!S.ReadsDestination)
    {
        WriteColorOnly<Fmt>(P, Out);
        return;
    }
    if (S.LogicOp) Out = LogicOp(S.LogicFunc, Out, Dest) & 0xFFFFFF;
    if (S.ColorWriteMask) Out = (Out & ~S.ColorWriteMask) | (Dest & S.ColorWriteMask & 0xFFFFFF);
    int32_t Alpha = S.StencilTest ? StoredStencil<Fmt>(Stencil) : int32_t(Dest >> 24);
    if (S.AlphaWriteMask) Alpha = (Alpha & ~S.AlphaWriteMask) | (int32_t(Dest >> 24) & S.AlphaWriteMask);
    WritePixel<Fmt>(P, Out | uint32_t(Alpha) << 24);
}

// The attributes a triangle interpolates: depth, colour, secondary colour,
// fog, and texture coordinates with q (both divided by w when perspective).
enum Attribute
{
    AZ,
    AR,
    AG,
    AB,
    AA,
    ASR,
    ASG,
    ASB,
    AFog,
    AU,
    AV,
    AQ,
    kAttributes
};

inline void Gather(const Vertex& V, float* Out)
{
    Out[AZ] = V.Z;
    Out[AR] = V.R;
    Out[AG] = V.G;
    Out[AB] = V.B;
    Out[AA] = V.A;
    Out[ASR] = V.SR;
    Out[ASG] = V.SG;
    Out[ASB] = V.SB;
    Out[AFog] = V.Fog * 255.0f;
    Out[AU] = V.U;
    Out[AV] = V.V;
    Out[AQ] = V.W;
}

// int32_t(std::floor(X)) without the library call that SSE2 leaves it:
// the truncation, one less where that rounded a negative number up.
inline int32_t FloorToInt(float X)
{
    const int32_t T = int32_t(X);
    return T - (float(T) > X && T != INT32_MIN ? 1 : 0);
}

inline int32_t Snap(float V)
{
    return FloorToInt(V * 16.0f + 0.5f);
}

// N / D rounded down, for D > 0: a product with the reciprocal, truncated
// and corrected by the remainder (below 2^50 it is within one of the
// quotient); beyond, the division itself. R receives the remainder (0 <= R < D).
inline int64_t FloorDiv(int64_t N, int64_t D, double Inverse, int64_t& R)
{
    int64_t Q;
    if (N >= (int64_t(1) << 50) || N <= -(int64_t(1) << 50)) [[unlikely]]
        Q = N / D - (N % D < 0 ? 1 : 0);
    else
        Q = int64_t(double(N) * Inverse);
    // One step down or up at most, taken without a branch (the sign of N
    // varies from edge to edge).
    R = N - Q * D;
    const int64_t Below = R >> 63; // all bits set when R < 0
    Q += Below;
    R += D & Below;
    const int64_t Above = ~((R - D) >> 63); // all bits set when R >= D
    Q -= Above;
    R -= D & Above;
    return Q;
}

// An edge that bounds each row's span on one side, stepped from row to row
// without a division. Its function at the row's first column is E = Q x D
// + R (0 <= R < D), D the function's change from one column to the next
// (its magnitude); a row adds StepQ x D + StepR. A left edge (rising
// along the row) lets in the columns from -Q on, a right edge (falling)
// those up to Q. A slot no edge fills bounds nothing: its Q lies far past
// any row and never steps.
struct EdgeWalk
{
    int64_t Q = int64_t(1) << 40, R = 0, D = 1, StepQ = 0, StepR = 0;

    void Start(int64_t E, int64_t Magnitude, int64_t RowStep)
    {
        D = Magnitude;
        const double Inverse = 1.0 / double(D);
        Q = FloorDiv(E, D, Inverse, R);
        StepQ = FloorDiv(RowStep, D, Inverse, StepR);
    }
    [[gnu::always_inline]] void Next()
    {
        // Without a branch: the carry falls irregularly from row to row.
        R += StepR;
        const int64_t Past = R - D;
        const int64_t Carry = ~(Past >> 63); // all bits set when R >= D
        Q += StepQ - Carry;
        R -= D & Carry;
    }
};
} // namespace

namespace
{
// Where a plain row's texels come from: none, 8888 texels (decoded, or a
// 32-bit texture's own row), or a 16-bit texture's own row read in place
// (5650, 5551, 4444).
enum TexelSource
{
    kNoTexels,
    kTexels8888,
    kTexels5650,
    kTexels5551,
    kTexels4444,
    // The rows of a sprite's RowCache, weighed down pixel by pixel (a
    // WeighedRows); 8888 frame buffers only.
    kTexelsWeighed,
};

// The write of a plain draw: the colour, and the stencil bits kept or set
// to Stencil (as read back, 0..255) when it is not negative.
template <int Fmt, int Blend>
[[gnu::always_inline]] inline void WritePlain(uint8_t* P, uint32_t Out, uint32_t Dest, int32_t Stencil)
{
    if (Stencil >= 0)
        WritePixel<Fmt>(P, Out | uint32_t(Stencil) << 24);
    else if constexpr (Blend == kBlendOff)
        WriteColorOnly<Fmt>(P, Out);
    else
        WritePixel<Fmt>(P, Out | (Dest & 0xFF000000u));
}

// A row of a plain draw (see PixelState::Plain) with one colour, the
// secondary colour black and no fog: the texel modulated by the colour (and
// doubled), the blend, the dither and the write, as Fragment does them.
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
#endif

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

// A row of a triangle under a plain draw but for the depth test, the alpha
// test and the texture's doubling, with the secondary colour black: the
// depth range, the alpha test and the depth test first (no later stage can
// drop the fragment), then the colour as Fragment makes it. Z, the
// colour and fog step as the generic loop steps them; a fixed one keeps
// its converted value.
struct ShadedSpan
{
    float Z, DZ;
    float C[4], DC[4];
    bool ColorFixed;
    int32_t Fixed[4];
    float Fog, DFog;
    bool FogFixed;
    int32_t FixedFog;
#if defined(HALVORN_GE_SIMD)
    // The steps in the lanes the 8888 rows add them in, the same on every
    // row (Prepare makes them from the slopes): Z's and the fog's four
    // pixels each k steps on (lane k gets a step from the k-th on, -0
    // before), then on to the next four; the colour's channels.
    __m128 ZSteps[4] = {}, FogSteps[4] = {}, ColourStep = {};
    void Prepare()
    {
        auto Steps = [](float D, __m128* Out)
        {
            const float NoStep = -0.0f;
            Out[0] = _mm_setr_ps(NoStep, D, D, D), Out[1] = _mm_setr_ps(NoStep, NoStep, D, D);
            Out[2] = _mm_setr_ps(NoStep, NoStep, NoStep, D), Out[3] = _mm_set1_ps(D);
        };
        Steps(DZ, ZSteps);
        Steps(DFog, FogSteps);
        ColourStep = _mm_setr_ps(DC[0], DC[1], DC[2], DC[3]);
    }
#else
    void Prepare() {}
#endif
};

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

#if defined(HALVORN_GE_SIMD)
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

// The same row eight pixels at a time in 256-bit lanes, for processors with
// AVX2 (chosen at run time). Z, the colour and the fog step one pixel after
// another exactly as there, four pixels a 128-bit half; each 128-bit half of
// the other registers holds what the four-pixel row holds for its four
// pixels, so every pixel gets the same integers. Rows of six or seven pixels
// (most of a level's triangles) take one pass instead of two.

namespace wide
{
#define HALVORN_GE_AVX2 __attribute__((target("avx2"), always_inline)) inline
HALVORN_GE_AVX2 __m256i Splat16(int32_t V)
{
    return _mm256_set1_epi16(int16_t(V));
}
HALVORN_GE_AVX2 __m256i Div255Round(__m256i X)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(X, Splat16(128)), Splat16(257));
}
HALVORN_GE_AVX2 __m256i Div255Floor(__m256i X)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(X, Splat16(0x8081)), 7);
}
HALVORN_GE_AVX2 __m256i Clamp8(__m256i V)
{
    return _mm256_min_epi16(_mm256_max_epi16(V, _mm256_setzero_si256()), Splat16(255));
}
HALVORN_GE_AVX2 __m256i Select(__m256i Mask, __m256i A, __m256i B)
{
    return _mm256_or_si256(_mm256_and_si256(Mask, A), _mm256_andnot_si256(Mask, B));
}
HALVORN_GE_AVX2 __m256i Both(__m128i V)
{
    return _mm256_broadcastsi128_si256(V);
}
// CompareLanes on eight lanes.
HALVORN_GE_AVX2 __m256i CompareLanes(int32_t Function, __m256i A, __m256i B)
{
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
        const __m256i Alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(C, _MM_SHUFFLE(3, 3, 3, 3)),
                                                     _MM_SHUFFLE(3, 3, 3, 3));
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
    if (N >= 8) return _mm256_loadu_si256(static_cast<const __m256i*>(P));
    if (N < 4) return _mm256_castsi128_si256(::host::ge::LoadFew32(P, N));
    const __m128i Lo = _mm_loadu_si128(static_cast<const __m128i*>(P));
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
    if (N > 4) ::host::ge::StoreFew16(P + 4, _mm_unpackhi_epi64(V, V), N - 4);
}
#undef HALVORN_GE_AVX2
} // namespace wide

template <int Blend, bool Depth, int DepthFunction, bool Fog>
__attribute__((target("avx2"))) void ShadedRow8888Wide(const Row8888State& K, int32_t X0, int32_t Y,
                                                       int32_t Count, const uint32_t* Texels,
                                                       const ShadedSpan& Span)
{
    using wide::Both;
    uint8_t* P = const_cast<uint8_t*>(K.Color) + (size_t(Y) * K.ColorStride + size_t(X0)) * 4;
    uint16_t* DepthAt = Depth ? K.Depth + size_t(Y) * K.DepthStride + size_t(X0) : nullptr;
    const bool TexAlpha = K.TexAlpha, Doubling = Texels && K.Doubling, Dither = K.Dither;
    const bool AlphaTest = K.AlphaTest, DepthRange = K.DepthRange, DepthWrite = K.DepthWrite;
    const int32_t AlphaFunc = K.AlphaFunc, DepthFunc = DepthFunction >= 0 ? DepthFunction : K.DepthFunc;
    const __m256i AlphaMask = Both(K.AlphaMask), AlphaRef = Both(K.AlphaRef), MinZ = Both(K.MinZ),
                  MaxZ = Both(K.MaxZ);
    const __m256i FixA = Both(K.FixA), FixB = Both(K.FixB), KeepV = Both(K.Keep), SetV = Both(K.Set);
    const __m256i Zero = _mm256_setzero_si256(), Max = wide::Splat16(255);
    const __m256i AlphaLanes = _mm256_set1_epi64x(int64_t(0xFFFF) << 48);
    // Pixels four apart share a dither value, so both halves hold the
    // four-pixel row's.
    __m256i DitherLo = Zero, DitherHi = Zero;
    if (Dither)
    {
        const int8_t* DitherRow = K.DitherMatrix + (Y & 3) * 4;
        auto DitherLanes = [&](int32_t First) __attribute__((always_inline, target("avx2")))
        {
            const int16_t D0 = DitherRow[(X0 + First) & 3], D1 = DitherRow[(X0 + First + 1) & 3];
            return Both(_mm_setr_epi16(D0, D0, D0, 0, D1, D1, D1, 0));
        };
        DitherLo = DitherLanes(0), DitherHi = DitherLanes(2);
    }
    const __m256i ColorBytes = _mm256_set1_epi32(0xFFFFFF);
    __m128 Colour = _mm_setr_ps(Span.C[0], Span.C[1], Span.C[2], Span.C[3]);
    const __m128 ColourStep = Span.ColourStep;
    const uint32_t Fixed = uint32_t(Span.Fixed[0]) | uint32_t(Span.Fixed[1]) << 8 |
                           uint32_t(Span.Fixed[2]) << 16 | uint32_t(Span.Fixed[3]) << 24;
    const __m128 ByteMax = _mm_set1_ps(255.0f), Half = _mm_set1_ps(0.5f);
    auto ColourLanes = [&]() __attribute__((always_inline, target("avx2")))
    {
        const __m128i Rounded = _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(ByteMax, Colour), Half));
        Colour = _mm_add_ps(Colour, ColourStep);
        return Rounded;
    };
    auto FourColours = [&]() __attribute__((always_inline, target("avx2")))
    {
        const __m128i C0 = ColourLanes(), C1 = ColourLanes(), C2 = ColourLanes(), C3 = ColourLanes();
        return _mm_packus_epi16(_mm_packs_epi32(C0, C1), _mm_packs_epi32(C2, C3));
    };
    // Four pixels' Z (or fog) as the four-pixel row steps them.
    auto FourSteps = [](__m128 & V, const __m128* Steps) __attribute__((always_inline, target("avx2")))
    {
        const __m128 F = _mm_add_ps(_mm_add_ps(_mm_add_ps(V, Steps[0]), Steps[1]), Steps[2]);
        V = _mm_add_ps(_mm_shuffle_ps(F, F, _MM_SHUFFLE(3, 3, 3, 3)), Steps[3]);
        return F;
    };
    __m128 Zv = _mm_set1_ps(Span.Z);
    __m128 FogV = _mm_set1_ps(Span.Fog);
    const __m256i FogColor = Both(K.FogColor);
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
        C = wide::BlendLanes<Blend>(C, Under, FixA, FixB);
        if (Dither) C = wide::Clamp8(_mm256_add_epi16(C, DitherV));
        return C;
    };
    const __m256i LaneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int32_t I = 0; I < Count; I += 8, P += 32)
    {
        const int32_t Left = Count - I;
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
        __m256i Draw = _mm256_cmpgt_epi32(_mm256_set1_epi32(Left), LaneIndex);
        if (DepthRange)
            Draw = _mm256_andnot_si256(
                _mm256_or_si256(_mm256_cmpgt_epi32(MinZ, Zi), _mm256_cmpgt_epi32(Zi, MaxZ)), Draw);
        if (AlphaTest)
        {
            const __m256i Alpha = _mm256_packs_epi32(_mm256_srli_epi64(Lo, 48), _mm256_srli_epi64(Hi, 48));
            Draw = _mm256_and_si256(
                Draw, wide::CompareLanes(AlphaFunc, _mm256_and_si256(Alpha, AlphaMask), AlphaRef));
        }
        if constexpr (Depth)
        {
            const __m128i Stored = wide::LoadFew16(DepthsAt, Left);
            Draw = _mm256_and_si256(Draw, wide::CompareLanes(DepthFunc, Zi, _mm256_cvtepu16_epi32(Stored)));
            if (DepthWrite)
            {
                const __m256i Clamped =
                    DepthRange || DepthFunction == 7
                        ? Zi
                        : _mm256_andnot_si256(_mm256_cmpgt_epi32(Zero, Zi),
                                              wide::Select(_mm256_cmpgt_epi32(Zi, _mm256_set1_epi32(0xFFFF)),
                                                           _mm256_set1_epi32(0xFFFF), Zi));
                const __m256i Biased = _mm256_sub_epi32(Clamped, _mm256_set1_epi32(0x8000));
                const __m128i Narrow = _mm_xor_si128(
                    _mm_packs_epi32(_mm256_castsi256_si128(Biased), _mm256_extracti128_si256(Biased, 1)),
                    simd::Splat16(-32768));
                const __m128i Drawn =
                    _mm_packs_epi32(_mm256_castsi256_si128(Draw), _mm256_extracti128_si256(Draw, 1));
                wide::StoreFew16(DepthsAt, simd::Select(Drawn, Narrow, Stored), Left);
            }
        }
        if constexpr (Fog)
        {
            __m256i F = _mm256_set1_epi32(Span.FixedFog);
            if (!Span.FogFixed)
            {
                const __m128 F0 = FourSteps(FogV, Span.FogSteps), F1 = FourSteps(FogV, Span.FogSteps);
                F = _mm256_cvttps_epi32(_mm256_add_ps(
                    _mm256_min_ps(_mm256_set1_ps(255.0f), _mm256_set_m128(F1, F0)), _mm256_set1_ps(0.5f)));
            }
            if (_mm256_testz_si256(Draw, Draw)) continue;
            const __m256i F16 = _mm256_max_epi16(_mm256_packs_epi32(F, F), Zero);
            const __m256i Pairs = _mm256_unpacklo_epi16(F16, F16);
            auto Fogged = [&](__m256i C, __m256i Weight) __attribute__((always_inline, target("avx2")))
            {
                const __m256i Mixed = wide::Div255Round(
                    _mm256_add_epi16(_mm256_mullo_epi16(C, Weight),
                                     _mm256_mullo_epi16(FogColor, _mm256_sub_epi16(Max, Weight))));
                return wide::Select(AlphaLanes, C, Mixed);
            };
            Lo = Fogged(Lo, _mm256_unpacklo_epi32(Pairs, Pairs));
            Hi = Fogged(Hi, _mm256_unpackhi_epi32(Pairs, Pairs));
        }
        if (_mm256_testz_si256(Draw, Draw)) continue;
        Lo = Blended(Lo, _mm256_unpacklo_epi8(Old, Zero), DitherLo);
        Hi = Blended(Hi, _mm256_unpackhi_epi8(Old, Zero), DitherHi);
        const __m256i Out = _mm256_or_si256(_mm256_and_si256(_mm256_packus_epi16(Lo, Hi), ColorBytes),
                                            _mm256_or_si256(_mm256_and_si256(Old, KeepV), SetV));
        wide::StoreFew32(P, wide::Select(Draw, Out, Old), Left);
    }
}

template <int Blend, bool Depth, int DepthFunction>
void ShadedRow8888WideAlone(const PixelState& S, int32_t X0, int32_t Y, int32_t Count, const uint32_t* Texels,
                            const ShadedSpan& Span)
{
    ShadedRow8888Wide<Blend, Depth, DepthFunction, false>(Row8888State(S), X0, Y, Count, Texels, Span);
}

using Row8888Loop = void (*)(const Row8888State&, int32_t, int32_t, int32_t, const uint32_t*,
                             const ShadedSpan&);
// The world's depth test ("greater or equal") fixed in its own rows.
constexpr int32_t kGreaterOrEqual = 7;
template <int Blend> Row8888Loop ChooseRow8888(const PixelState& S)
{
    if (GWideRows)
    {
        if (S.Fog)
        {
            if (S.DepthTest)
                return S.DepthFunc == kGreaterOrEqual ? ShadedRow8888Wide<Blend, true, kGreaterOrEqual, true>
                                                      : ShadedRow8888Wide<Blend, true, -1, true>;
            return ShadedRow8888Wide<Blend, false, -1, true>;
        }
        if (S.DepthTest)
            return S.DepthFunc == kGreaterOrEqual ? ShadedRow8888Wide<Blend, true, kGreaterOrEqual, false>
                                                  : ShadedRow8888Wide<Blend, true, -1, false>;
        return ShadedRow8888Wide<Blend, false, -1, false>;
    }
    if (S.Fog)
    {
        if (S.DepthTest)
            return S.DepthFunc == kGreaterOrEqual ? ShadedRow8888<Blend, true, kGreaterOrEqual, true>
                                                  : ShadedRow8888<Blend, true, -1, true>;
        return ShadedRow8888<Blend, false, -1, true>;
    }
    if (S.DepthTest)
        return S.DepthFunc == kGreaterOrEqual ? ShadedRow8888<Blend, true, kGreaterOrEqual>
                                              : ShadedRow8888<Blend, true, -1>;
    return ShadedRow8888<Blend, false, -1>;
}
#endif

// The tested row for a draw's state, chosen once a draw or triangle.
using ShadedRowLoop = void (*)(const PixelState&, int32_t, int32_t, int32_t, const uint32_t*,
                               const ShadedSpan&);
template <int Fmt, int Blend> ShadedRowLoop ChooseShadedRow(const PixelState& S)
{
#if defined(HALVORN_GE_SIMD)
    if constexpr (Fmt == 3)
        if (!S.Fog)
        {
            if (GWideRows)
            {
                if (S.DepthTest)
                    return S.DepthFunc == kGreaterOrEqual
                               ? ShadedRow8888WideAlone<Blend, true, kGreaterOrEqual>
                               : ShadedRow8888WideAlone<Blend, true, -1>;
                return ShadedRow8888WideAlone<Blend, false, -1>;
            }
            if (S.DepthTest)
                return S.DepthFunc == kGreaterOrEqual ? ShadedRow8888Alone<Blend, true, kGreaterOrEqual>
                                                      : ShadedRow8888Alone<Blend, true, -1>;
            return ShadedRow8888Alone<Blend, false, -1>;
        }
#else
    // The world's depth test ("greater or equal") fixed in its own rows.
    constexpr int32_t kGreaterOrEqual = 7;
#endif
    if constexpr (Fmt == 3)
        if (S.DepthTest && S.DepthFunc == kGreaterOrEqual)
            return S.Fog ? ShadedRow<Fmt, Blend, true, true, kGreaterOrEqual>
                         : ShadedRow<Fmt, Blend, true, false, kGreaterOrEqual>;
    if (S.DepthTest)
        return S.Fog ? ShadedRow<Fmt, Blend, true, true, -1> : ShadedRow<Fmt, Blend, true, false, -1>;
    return S.Fog ? ShadedRow<Fmt, Blend, false, true, -1> : ShadedRow<Fmt, Blend, false, false, -1>;
}

template <int Fmt, int Blend>
void ShadedRowAny(const PixelState& S, int32_t X0, int32_t Y, int32_t Count, const uint32_t* Texels,
                  const ShadedSpan& Span)
{
    ChooseShadedRow<Fmt, Blend>(S)(S, X0, Y, Count, Texels, Span);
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

// A draw's pixel loops for one frame-buffer format and blend kind.
template <int Fmt, int Blend> struct Raster
{
    static void Triangle(const PixelState& S, const Vertex& A0, const Vertex& B0, const Vertex& C0);
    static void Sprite(const PixelState& S, const Vertex& A, const Vertex& B);
};

template <int Fmt, int Blend>
void Raster<Fmt, Blend>::Triangle(const PixelState& S, const Vertex& A0, const Vertex& B0, const Vertex& C0)
{
    const Vertex* V[3] = {&A0, &B0, &C0};
    int32_t X[3], Y[3];
    for (int32_t I = 0; I < 3; ++I)
    {
        X[I] = Snap(V[I]->X);
        Y[I] = Snap(V[I]->Y);
    }
    int64_t Area = int64_t(X[1] - X[0]) * (Y[2] - Y[0]) - int64_t(X[2] - X[0]) * (Y[1] - Y[0]);
    if (Area == 0) return;
    if (Area < 0)
    {
        std::swap(V[1], V[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        Area = -Area;
    }
    const int32_t MinX = std::max(S.ScissorX0, int32_t((std::min({X[0], X[1], X[2]}) - 8 + 15) >> 4));
    const int32_t MaxX = std::min(S.ScissorX1, int32_t((std::max({X[0], X[1], X[2]}) - 8) >> 4));
    const int32_t MinY = std::max(S.ScissorY0, int32_t((std::min({Y[0], Y[1], Y[2]}) - 8 + 15) >> 4));
    const int32_t MaxY = std::min(S.ScissorY1, int32_t((std::max({Y[0], Y[1], Y[2]}) - 8) >> 4));
    if (MinX > MaxX || MinY > MaxY) return;
    ++Counters().Triangles;

    // Edge a -> b: E(p) = (b.x - a.x)(p.y - a.y) - (b.y - a.y)(p.x - a.x),
    // non-negative inside; an edge that is neither top nor left excludes its
    // own pixels (bias -1).
    // Each edge steps as a left or a right bound (two of each at most); an
    // edge along the row (at most one) lets a row in or not as a whole.
    EdgeWalk LeftEdges[2], RightEdges[2];
    int32_t Lefts = 0, Rights = 0;
    bool Flat = false;
    int64_t FlatE = 0, FlatStep = 0;
    for (int32_t I = 0; I < 3; ++I)
    {
        const int32_t Ia = I, Ib = (I + 1) % 3;
        const int64_t Dx = X[Ib] - X[Ia], Dy = Y[Ib] - Y[Ia];
        const bool TopLeft = (Dy == 0 && Dx > 0) || Dy < 0;
        const int64_t Px = int64_t(MinX) * 16 + 8, Py = int64_t(MinY) * 16 + 8;
        const int64_t E = Dx * (Py - Y[Ia]) - Dy * (Px - X[Ia]) - (TopLeft ? 0 : 1);
        const int64_t StepX = -Dy * 16, StepY = Dx * 16;
        if (StepX > 0)
            LeftEdges[Lefts++].Start(E, StepX, StepY);
        else if (StepX < 0)
            RightEdges[Rights++].Start(E, -StepX, StepY);
        else
        {
            Flat = true;
            FlatE = E;
            FlatStep = StepY;
        }
    }

    // Attribute planes from the snapped positions.
    alignas(16) float At[3][kAttributes];
    for (int32_t I = 0; I < 3; ++I)
        Gather(*V[I], At[I]);
    if (S.Flat)
    {
        // The primitive's last vertex gives the colour.
        float Last[kAttributes];
        Gather(C0, Last);
        for (int32_t I = 0; I < 3; ++I)
            for (int32_t K = AR; K <= ASB; ++K)
                At[I][K] = Last[K];
    }
    const float Dx1 = float(X[1] - X[0]) / 16.0f, Dy1 = float(Y[1] - Y[0]) / 16.0f;
    const float Dx2 = float(X[2] - X[0]) / 16.0f, Dy2 = float(Y[2] - Y[0]) / 16.0f;
    const float Det = Dx1 * Dy2 - Dx2 * Dy1;
    alignas(16) float Ddx[kAttributes], Ddy[kAttributes], Origin[kAttributes];
    const float X0 = float(X[0]) / 16.0f, Y0 = float(Y[0]) / 16.0f;
    const float StartX = float(MinX) + 0.5f - X0, StartY = float(MinY) + 0.5f - Y0;
#if defined(HALVORN_GE_SIMD)
    // Four attributes a step, each lane rounded as the scalar plane.
    {
        const __m128 Dx1v = _mm_set1_ps(Dx1), Dy1v = _mm_set1_ps(Dy1), Dx2v = _mm_set1_ps(Dx2),
                     Dy2v = _mm_set1_ps(Dy2), Detv = _mm_set1_ps(Det), StartXv = _mm_set1_ps(StartX),
                     StartYv = _mm_set1_ps(StartY);
        for (int32_t K = 0; K < kAttributes; K += 4)
        {
            const __m128 A0 = _mm_load_ps(At[0] + K);
            const __m128 D1 = _mm_sub_ps(_mm_load_ps(At[1] + K), A0),
                         D2 = _mm_sub_ps(_mm_load_ps(At[2] + K), A0);
            const __m128 X = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(D1, Dy2v), _mm_mul_ps(D2, Dy1v)), Detv);
            const __m128 Yv = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(D2, Dx1v), _mm_mul_ps(D1, Dx2v)), Detv);
            _mm_store_ps(Ddx + K, X);
            _mm_store_ps(Ddy + K, Yv);
            _mm_store_ps(Origin + K,
                         _mm_add_ps(_mm_add_ps(A0, _mm_mul_ps(X, StartXv)), _mm_mul_ps(Yv, StartYv)));
        }
    }
#else
    for (int32_t K = 0; K < kAttributes; ++K)
    {
        const float D1 = At[1][K] - At[0][K], D2 = At[2][K] - At[0][K];
        Ddx[K] = (D1 * Dy2 - D2 * Dy1) / Det;
        Ddy[K] = (D2 * Dx1 - D1 * Dx2) / Det;
        Origin[K] = At[0][K] + Ddx[K] * StartX + Ddy[K] * StartY;
    }
#endif
    // An attribute equal at the three corners has zero slopes: it keeps its
    // value over the whole triangle, converted once.
    auto Constant = [&](int32_t First, int32_t Last)
    {
        for (int32_t K = First; K <= Last; ++K)
            if (At[1][K] != At[0][K] || At[2][K] != At[0][K]) return false;
        return true;
    };
    const bool ColorFixed = Constant(AR, AA), SpecularFixed = Constant(ASR, ASB),
               FogFixed = Constant(AFog, AFog);
    const bool Perspective = !S.Through;
    bool Linear = false;
    SpanSampler Sample = nullptr;
    if (S.Textured)
    {
        // Texels a pixel covers, at the first vertex, decides the filter.
        const float Q = Perspective ? At[0][AQ] : 1.0f;
        const float Scale = Perspective ? 1.0f / (Q * Q) : 1.0f;
        const float Footprint = std::fabs(Ddx[AU] * Ddy[AV] - Ddy[AU] * Ddx[AV]) * Scale;
        Linear = Footprint <= 1.0f ? S.Texture.LinearMag : S.Texture.LinearMin;
        Sample = ChooseSpanSampler(S.Texture, Linear, Perspective);
    }
    const int32_t FixedR = ToByte(Origin[AR]), FixedG = ToByte(Origin[AG]), FixedB = ToByte(Origin[AB]),
                  FixedA = ToByte(Origin[AA]);
    const int32_t FixedSr = ToByte(Origin[ASR]), FixedSg = ToByte(Origin[ASG]), FixedSb = ToByte(Origin[ASB]);
    const int32_t FixedFog = ToByte(Origin[AFog]);

    const bool Shaded = S.PlainButDepth && SpecularFixed && (FixedSr | FixedSg | FixedSb) == 0;
    uint64_t Pixels = 0;
    alignas(16) float RowA[kAttributes];
    std::copy(Origin, Origin + kAttributes, RowA);
    // A row's texels; gathered rows' texels (and the list sampler's last
    // lanes past them).
    alignas(32) uint32_t Texels[1024 + 8];
    // A tested row's slopes and fixed values, the same on every row.
    ShadedSpan Span{0.0f,         Ddx[AZ],
                    {0, 0, 0, 0}, {Ddx[AR], Ddx[AG], Ddx[AB], Ddx[AA]},
                    ColorFixed,   {FixedR, FixedG, FixedB, FixedA},
                    0.0f,         Ddx[AFog],
                    FogFixed,     FixedFog};
    if (Shaded) Span.Prepare();
    ShadedRowLoop ShadedRows = nullptr;
    if constexpr (Blend != kBlendAny)
        if (Shaded) ShadedRows = ChooseShadedRow<Fmt, Blend>(S);
#if defined(HALVORN_GE_SIMD)
    // On 8888, the rows four pixels at a time, their state worked out here
    // once.
    Row8888Loop Rows8888 = nullptr;
    std::optional<Row8888State> Row8888;
    if constexpr (Fmt == 3 && Blend != kBlendAny)
        if (Shaded)
        {
            Rows8888 = ChooseRow8888<Blend>(S);
            Row8888.emplace(S);
        }
#endif
    // Where the texture is read from a decoded copy, the texels of many rows
    // at once: the rows' spans and coordinates are gathered, their texels
    // sampled together (no lanes left empty at each short row's end, the
    // sampler's set-up once), then the rows drawn in order.
    const ListSampler List = Sample ? ListSamplerOf(Sample) : nullptr;
    // A row of pixels: its first pixel, its length, and the attributes at
    // its first pixel.
    auto ShadeRow = [&](auto World, int32_t Py, int32_t From, int32_t Count, const float* A,
                        const uint32_t* RowTexels) __attribute__((always_inline))
    {
        (void)World;
        if constexpr (Blend != kBlendAny)
            if (Shaded)
            {
                Span.Z = A[AZ];
                Span.C[0] = A[AR], Span.C[1] = A[AG], Span.C[2] = A[AB], Span.C[3] = A[AA];
                Span.Fog = A[AFog];
#if defined(HALVORN_GE_SIMD)
                if constexpr (decltype(World)::value != 0)
                    ShadedRow8888<Blend, true, kGreaterOrEqual, decltype(World)::value == 2>(
                        *Row8888, From, Py, Count, RowTexels, Span);
                else if (Rows8888)
                    Rows8888(*Row8888, From, Py, Count, RowTexels, Span);
                else
#endif
                    ShadedRows(S, From, Py, Count, RowTexels, Span);
                return;
            }
        float Z = A[AZ];
        float R = A[AR], G = A[AG], B = A[AB], Al = A[AA];
        float Sr = A[ASR], Sg = A[ASG], Sb = A[ASB], Fog = A[AFog];
        for (int32_t I = 0; I < Count; ++I)
        {
            Fragment<Fmt, Blend>(S, From + I, Py, int32_t(Z + 0.5f), ColorFixed ? FixedR : ToByte(R),
                                 ColorFixed ? FixedG : ToByte(G), ColorFixed ? FixedB : ToByte(B),
                                 ColorFixed ? FixedA : ToByte(Al), RowTexels ? RowTexels[I] : 0,
                                 SpecularFixed ? FixedSr : ToByte(Sr), SpecularFixed ? FixedSg : ToByte(Sg),
                                 SpecularFixed ? FixedSb : ToByte(Sb), FogFixed ? FixedFog : ToByte(Fog));
            Z += Ddx[AZ];
            if (!ColorFixed)
            {
                R += Ddx[AR];
                G += Ddx[AG];
                B += Ddx[AB];
                Al += Ddx[AA];
            }
            if (!SpecularFixed)
            {
                Sr += Ddx[ASR];
                Sg += Ddx[ASG];
                Sb += Ddx[ASB];
            }
            if (!FogFixed) Fog += Ddx[AFog];
        }
    };
    // The rows, with the world's own 8888 rows (the depth test "greater or
    // equal", with fog or without: World 2 or 1) called in place, or with
    // the row chosen above (World 0); with their texels from the list
    // sampler (FromList) or the span sampler.
    auto DrawRows = [&](auto World, auto FromList) __attribute__((always_inline))
    {
        constexpr bool kListed = decltype(FromList)::value;
        // FromList: the rows gathered, each row's coordinates from its
        // Offset on; Listed coordinates so far.
        struct GatheredRow
        {
            alignas(16) float A[kAttributes];
            int32_t Py, From, Count, Offset;
        };
        constexpr int32_t kGatheredRows = kListed ? 96 : 1, kListedPixels = kListed ? 1024 : 1;
        GatheredRow Gathered[kGatheredRows];
        alignas(32) float ListU[kListedPixels + 8], ListV[kListedPixels + 8], ListQ[kListedPixels + 8];
        int32_t Rows = 0, Listed = 0;
#if defined(HALVORN_GE_SIMD)
        // The coordinates' steps in the lanes each row adds them in.
        __m128 StepU[4], StepV[4], StepQ[4];
        if constexpr (kListed)
        {
            auto Lanes = [](float D, __m128* Out)
            {
                Out[0] = _mm_setr_ps(-0.0f, D, D, D), Out[1] = _mm_setr_ps(-0.0f, -0.0f, D, D);
                Out[2] = _mm_setr_ps(-0.0f, -0.0f, -0.0f, D), Out[3] = _mm_set1_ps(D);
            };
            Lanes(Ddx[AU], StepU), Lanes(Ddx[AV], StepV), Lanes(Ddx[AQ], StepQ);
        }
#endif
        // The gathered rows' texels, then the rows.
        auto Flush = [&]() __attribute__((always_inline))
        {
            // The list's last lanes read past it: coordinates inside the texture.
            for (int32_t K = 0; K < 8; ++K)
                ListU[Listed + K] = 0.0f, ListV[Listed + K] = 0.0f, ListQ[Listed + K] = 1.0f;
            List(S.Texture, ListU, ListV, ListQ, Listed, Texels);
            for (int32_t K = 0; K < Rows; ++K)
            {
                const GatheredRow& G = Gathered[K];
                ShadeRow(World, G.Py, G.From, G.Count, G.A, Texels + G.Offset);
            }
            Rows = 0, Listed = 0;
        };
        for (int32_t Py = MinY; Py <= MaxY; ++Py)
        {
            // The span of this row: where every edge function is non-negative.
            const int64_t First = std::max({int64_t(0), -LeftEdges[0].Q, -LeftEdges[1].Q});
            int64_t Last = std::min({int64_t(MaxX - MinX), RightEdges[0].Q, RightEdges[1].Q});
            if (Flat)
            {
                if (FlatE < 0) Last = -1;
                FlatE += FlatStep;
            }
            LeftEdges[0].Next(), LeftEdges[1].Next(), RightEdges[0].Next(), RightEdges[1].Next();
            if (First <= Last)
            {
                alignas(16) float Own[kAttributes];
                float* A = Own;
                const int32_t From = MinX + int32_t(First), To = MinX + int32_t(Last);
                const int32_t Count = To - From + 1;
                if constexpr (kListed)
                {
                    if (Rows == kGatheredRows || Listed + Count > kListedPixels) Flush();
                    A = Gathered[Rows].A;
                }
#if defined(HALVORN_GE_SIMD)
                // Four attributes a step, each lane rounded as the scalar step.
                static_assert(kAttributes % 4 == 0);
                const __m128 Steps = _mm_set1_ps(float(First));
                for (int32_t K = 0; K < kAttributes; K += 4)
                    _mm_store_ps(A + K,
                                 _mm_add_ps(_mm_load_ps(RowA + K), _mm_mul_ps(_mm_load_ps(Ddx + K), Steps)));
#else
                for (int32_t K = 0; K < kAttributes; ++K)
                    A[K] = RowA[K] + Ddx[K] * float(First);
#endif
                Pixels += uint64_t(Count);
                if constexpr (kListed)
                {
#if defined(HALVORN_GE_SIMD)
                    GatheredRow& G = Gathered[Rows++];
                    G.Py = Py, G.From = From, G.Count = Count, G.Offset = Listed;
                    // Each pixel's coordinates stepped one after another
                    // from the row's first, as a span sampler steps them,
                    // four at a time: lane k is the first lane's value
                    // plus k steps added in turn (each sum adding -0 to
                    // the lanes it leaves alone keeps every value).
                    auto Along = [](__m128 & At, const __m128* Step) __attribute__((always_inline))
                    {
                        const __m128 Four = _mm_add_ps(_mm_add_ps(_mm_add_ps(At, Step[0]), Step[1]), Step[2]);
                        At = _mm_add_ps(_mm_shuffle_ps(Four, Four, _MM_SHUFFLE(3, 3, 3, 3)), Step[3]);
                        return Four;
                    };
                    __m128 U = _mm_set1_ps(A[AU]), V = _mm_set1_ps(A[AV]), Q = _mm_set1_ps(A[AQ]);
                    for (int32_t I = 0; I < Count; I += 4)
                    {
                        _mm_storeu_ps(ListU + Listed + I, Along(U, StepU));
                        _mm_storeu_ps(ListV + Listed + I, Along(V, StepV));
                        if (Perspective) _mm_storeu_ps(ListQ + Listed + I, Along(Q, StepQ));
                    }
                    Listed += Count;
#endif
                }
                else
                {
                    if (Sample)
                        Sample(S.Texture, A[AU], A[AV], A[AQ], Ddx[AU], Ddx[AV], Ddx[AQ], Count, Texels);
                    ShadeRow(World, Py, From, Count, A, Sample ? Texels : nullptr);
                }
            }
#if defined(HALVORN_GE_SIMD)
            for (int32_t K = 0; K < kAttributes; K += 4)
                _mm_store_ps(RowA + K, _mm_add_ps(_mm_load_ps(RowA + K), _mm_load_ps(Ddy + K)));
#else
            for (int32_t K = 0; K < kAttributes; ++K)
                RowA[K] += Ddy[K];
#endif
        }
        if constexpr (kListed)
            if (Rows > 0) Flush();
    };
    auto Draw = [&](auto World) __attribute__((always_inline))
    {
#if defined(HALVORN_GE_SIMD)
        if (List)
            DrawRows(World, std::true_type{});
        else
#endif
            DrawRows(World, std::false_type{});
    };
#if defined(HALVORN_GE_SIMD)
    if constexpr (Fmt == 3 && Blend != kBlendAny)
    {
        if (Rows8888 == &ShadedRow8888<Blend, true, kGreaterOrEqual>)
        {
            Draw(std::integral_constant<int, 1>{});
            Counters().Pixels += Pixels;
            return;
        }
        if (Rows8888 == &ShadedRow8888<Blend, true, kGreaterOrEqual, true>)
        {
            Draw(std::integral_constant<int, 2>{});
            Counters().Pixels += Pixels;
            return;
        }
    }
#endif
    Draw(std::integral_constant<int, 0>{});
    Counters().Pixels += Pixels;
}

template <int Fmt, int Blend>
void Raster<Fmt, Blend>::Sprite(const PixelState& S, const Vertex& A, const Vertex& B)
{
    const int32_t Xa = Snap(A.X), Ya = Snap(A.Y), Xb = Snap(B.X), Yb = Snap(B.Y);
    const int32_t Left = std::min(Xa, Xb), Right = std::max(Xa, Xb);
    const int32_t Top = std::min(Ya, Yb), Bottom = std::max(Ya, Yb);
    // Pixels whose centre lies in [left, right) x [top, bottom).
    const int32_t MinX = std::max(S.ScissorX0, (Left - 8 + 15) >> 4);
    const int32_t MaxX = std::min(S.ScissorX1, ((Right - 8 + 15) >> 4) - 1);
    const int32_t MinY = std::max(S.ScissorY0, (Top - 8 + 15) >> 4);
    const int32_t MaxY = std::min(S.ScissorY1, ((Bottom - 8 + 15) >> 4) - 1);
    if (MinX > MaxX || MinY > MaxY) return;
    const float Ax = float(Xa) / 16.0f, Ay = float(Ya) / 16.0f;
    const float DuDx = Xb != Xa ? (B.U - A.U) / (float(Xb - Xa) / 16.0f) : 0.0f;
    const float DvDy = Yb != Ya ? (B.V - A.V) / (float(Yb - Ya) / 16.0f) : 0.0f;
    const bool Linear =
        S.Textured &&
        (std::fabs(DuDx) <= 1.0f && std::fabs(DvDy) <= 1.0f ? S.Texture.LinearMag : S.Texture.LinearMin);
    const int32_t Z = int32_t(B.Z + 0.5f);
    const int32_t R = ToByte(B.R), G = ToByte(B.G), Bl = ToByte(B.B), Al = ToByte(B.A);
    Counters().Pixels += uint64_t(MaxX - MinX + 1) * uint64_t(MaxY - MinY + 1);
    if (S.Clear)
    {
        // Clear mode: the corner's colour, stencil and depth, row by row.
        // Reading a pixel widens it and writing narrows it back unchanged,
        // so the fields kept are kept bit for bit: a mask does the same.
        uint32_t Narrow, ColorBits, StencilBits;
        const uint32_t Packed = uint32_t(R) | uint32_t(G) << 8 | uint32_t(Bl) << 16 | uint32_t(Al) << 24;
        if constexpr (Fmt == 3)
            Narrow = Packed, ColorBits = 0xFFFFFF, StencilBits = 0xFF000000u;
        else
        {
            uint8_t Two[2];
            WritePixel<Fmt>(Two, Packed);
            Narrow = uint32_t(Two[0] | Two[1] << 8);
            StencilBits = Fmt == 1 ? 0x8000 : Fmt == 2 ? 0xF000 : 0;
            ColorBits = 0xFFFF & ~StencilBits;
        }
        const uint32_t Keep = (S.ClearColor ? 0 : ColorBits) | (S.ClearStencil ? 0 : StencilBits);
        const uint32_t Put = Narrow & ~Keep;
        const uint16_t Depth = uint16_t(std::clamp(Z, 0, 0xFFFF));
        const bool Writes = (ColorBits | StencilBits) & ~Keep;
        const int32_t Count = MaxX - MinX + 1;
        for (int32_t Py = MinY; Py <= MaxY; ++Py)
        {
            if (Writes)
            {
                if constexpr (Fmt == 3)
                    MaskRow(reinterpret_cast<uint32_t*>(S.Color) + size_t(Py) * size_t(S.ColorStride) + MinX,
                            Count, Keep, Put);
                else
                    MaskRow(reinterpret_cast<uint16_t*>(S.Color) + size_t(Py) * size_t(S.ColorStride) + MinX,
                            Count, uint16_t(Keep), uint16_t(Put));
            }
            if (S.ClearDepth && S.Depth)
                MaskRow(S.Depth + size_t(Py) * size_t(S.DepthStride) + MinX, Count, uint16_t(0), Depth);
        }
        return;
    }
    const int32_t Sr = ToByte(B.SR), Sg = ToByte(B.SG), Sb = ToByte(B.SB), Fog = ToByte(B.Fog * 255.0f);
    // The depth is the same at every pixel: outside the range, nothing.
    if (S.DepthRange && (Z < S.MinZ || Z > S.MaxZ)) return;
    const bool Plain = S.Plain && (Sr | Sg | Sb) == 0 && (!S.Fog || Fog >= 255);
    // With the depth test (or fog), the triangle's rows do: nothing varies.
    const bool Shaded = !Plain && S.PlainButDepth && (Sr | Sg | Sb) == 0;
    ShadedSpan Flat{B.Z, 0.0f, {0, 0, 0, 0}, {0, 0, 0, 0}, true, {R, G, Bl, Al}, 0.0f, 0.0f, true, Fog};
    Flat.Prepare();
    if (!S.Textured)
    {
        for (int32_t Py = MinY; Py <= MaxY; ++Py)
        {
            if (Plain)
            {
                PlainRowAny<Fmt, Blend, kNoTexels>(S, MinX, Py, MaxX - MinX + 1, nullptr, R, G, Bl, Al);
                continue;
            }
            if constexpr (Blend != kBlendAny)
                if (Shaded)
                {
                    ShadedRowAny<Fmt, Blend>(S, MinX, Py, MaxX - MinX + 1, nullptr, Flat);
                    continue;
                }
            for (int32_t Px = MinX; Px <= MaxX; ++Px)
                Fragment<Fmt, Blend>(S, Px, Py, Z, R, G, Bl, Al, 0, Sr, Sg, Sb, Fog);
        }
        return;
    }
    // Each column's texels once for the whole sprite, then a row at a time.
    AxisSample Columns[1024];
    uint32_t Texels[1024];
    const int32_t Width = MaxX - MinX + 1;
    PrepareAxis(S.Texture, false, A.U + (float(MinX) + 0.5f - Ax) * DuDx, DuDx, Width, Linear, Columns);
    const RowSampler Sample = ChooseRowSampler(S.Texture);
    ColumnTable Table;
    ColumnPlan Plan = PlanColumns(Columns, Width, Table);
    // And each row's, together.
    float RowV[1024];
    AxisSample Rows[1024];
    const int32_t Height = MaxY - MinY + 1;
    int32_t RowI = 0;
#if defined(HALVORN_GE_SIMD)
    // Four rows a step, each lane's sums and product the scalar ones.
    for (; RowI + 4 <= Height; RowI += 4)
    {
        const __m128 Centre = _mm_add_ps(
            _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(MinY + RowI), _mm_setr_epi32(0, 1, 2, 3))),
            _mm_set1_ps(0.5f));
        _mm_storeu_ps(
            RowV + RowI,
            _mm_add_ps(_mm_set1_ps(A.V), _mm_mul_ps(_mm_sub_ps(Centre, _mm_set1_ps(Ay)), _mm_set1_ps(DvDy))));
    }
#endif
    for (; RowI < Height; ++RowI)
        RowV[RowI] = A.V + (float(MinY + RowI) + 0.5f - Ay) * DvDy;
    PrepareCoordinates(S.Texture, true, RowV, Height, Linear, Rows);
    // Stretched downwards, a filtered sprite's rows share texel rows: each
    // is weighed along the row once, unless the sprite writes where its
    // texels lie (then every row reads them as the rows above left them).
    RowCache Cache;
    if (Plan.Kind == kRunSpan && std::fabs(DvDy) < 1.0f)
    {
        constexpr size_t PixelBytes = Fmt == 3 ? 4 : 2;
        const uint8_t* TexelsFrom = S.Texture.Data;
        const uint8_t* TexelsTo = TexelsFrom + S.Texture.Bytes;
        auto Apart = [&](const uint8_t* Base, size_t Stride, size_t Bytes)
        {
            const uint8_t* From = Base + (size_t(MinY) * Stride + size_t(MinX)) * Bytes;
            const uint8_t* To = Base + (size_t(MaxY) * Stride + size_t(MaxX) + 1) * Bytes;
            return To <= TexelsFrom || TexelsTo <= From;
        };
        if (Apart(S.Color, size_t(S.ColorStride), PixelBytes) &&
            (!S.DepthTest || !S.DepthWrite ||
             Apart(reinterpret_cast<const uint8_t*>(S.Depth), size_t(S.DepthStride), 2)))
            Plan.Cache = &Cache;
    }
    // A plain row on an 8888 frame buffer weighs the kept texel rows down as
    // it draws.
    WeighedRows Unweighed;
    if (Fmt == 3 && Plain && Plan.Cache) Plan.Unweighed = &Unweighed;
    // A plain row of a 16- or 32-bit texture's consecutive texels, on a
    // texel row, reads them in place where they do not share bytes with the
    // row it writes (where they do, decoded first, as the row is read whole
    // before it is written).
    const TextureUnit& T = S.Texture;
    const bool InPlace =
        Plain && !T.Swizzled && T.Format <= 3 && (T.Format == 3 || !S.Doubling) && Plan.Kind == kRunNearest;
    const size_t TexelBytes = T.Format == 3 ? 4 : 2;
    constexpr size_t Bpp = Fmt == 3 ? 4 : 2;
    for (int32_t Py = MinY; Py <= MaxY; ++Py)
    {
        const AxisSample& Row = Rows[Py - MinY];
        if constexpr (Blend != kBlendAny)
        {
            if (InPlace && Row.W == 0)
            {
                const uint8_t* From = T.Data + (size_t(Row.A) * T.BufferWidth + Columns[0].A) * TexelBytes;
                const uint8_t* To = S.Color + (size_t(Py) * size_t(S.ColorStride) + size_t(MinX)) * Bpp;
                if (From + size_t(Width) * TexelBytes <= To || To + size_t(Width) * Bpp <= From)
                {
                    if (T.Format == 3)
                        PlainRowAny<Fmt, Blend, kTexels8888>(S, MinX, Py, Width, From, R, G, Bl, Al);
                    else if (T.Format == 0)
                        PlainRowAny<Fmt, Blend, kTexels5650>(S, MinX, Py, Width, From, R, G, Bl, Al);
                    else if (T.Format == 1)
                        PlainRowAny<Fmt, Blend, kTexels5551>(S, MinX, Py, Width, From, R, G, Bl, Al);
                    else
                        PlainRowAny<Fmt, Blend, kTexels4444>(S, MinX, Py, Width, From, R, G, Bl, Al);
                    continue;
                }
            }
            if (Plain && Plan.Kind == kRunSame)
            {
                // One texel the whole row: its modulated (and doubled)
                // colour, as the textured row makes it, drawn untextured.
                uint32_t Texel;
                Sample(S.Texture, Columns, 1, Row, Plan, &Texel);
                const int32_t Tr = int32_t(Texel & 0xFF), Tg = int32_t((Texel >> 8) & 0xFF),
                              Tb = int32_t((Texel >> 16) & 0xFF), Ta = int32_t(Texel >> 24);
                int32_t Cr = Tr, Cg = Tg, Cb = Tb, Ca = S.TexAlpha ? Ta : Al;
                if ((R & G & Bl & Al) != 255)
                {
                    Cr = Div255(R * Tr), Cg = Div255(G * Tg), Cb = Div255(Bl * Tb);
                    if (S.TexAlpha) Ca = Div255(Al * Ta);
                }
                if (S.Doubling)
                {
                    Cr = std::min(Cr * 2, 255);
                    Cg = std::min(Cg * 2, 255);
                    Cb = std::min(Cb * 2, 255);
                }
                PlainRowAny<Fmt, Blend, kNoTexels>(S, MinX, Py, Width, nullptr, Cr, Cg, Cb, Ca);
                continue;
            }
        }
        if constexpr (Fmt == 3)
            if (Plan.Unweighed)
            {
                Sample(S.Texture, Columns, Width, Row, Plan, nullptr);
                PlainRowAny<Fmt, Blend, kTexelsWeighed>(S, MinX, Py, Width, Plan.Unweighed, R, G, Bl, Al);
                continue;
            }
        Sample(S.Texture, Columns, Width, Row, Plan, Texels);
        if (Plain)
        {
            PlainRowAny<Fmt, Blend, kTexels8888>(S, MinX, Py, Width, Texels, R, G, Bl, Al);
            continue;
        }
        if constexpr (Blend != kBlendAny)
            if (Shaded)
            {
                ShadedRowAny<Fmt, Blend>(S, MinX, Py, Width, Texels, Flat);
                continue;
            }
        for (int32_t I = 0; I < Width; ++I)
            Fragment<Fmt, Blend>(S, MinX + I, Py, Z, R, G, Bl, Al, Texels[I], Sr, Sg, Sb, Fog);
    }
}

} // namespace

using TriangleLoop = void (*)(const PixelState&, const Vertex&, const Vertex&, const Vertex&);
using SpriteLoop = void (*)(const PixelState&, const Vertex&, const Vertex&);
// The loops of one frame-buffer format and blend kind.
struct DrawLoops
{
    TriangleLoop Triangle;
    SpriteLoop Sprite;
};
static_assert(kDrawBlendKinds == 5, "five blend kinds a format");
// Every format (5650, 5551, 4444, 8888) and blend kind, as Do(format, blend).
#define HALVORN_GE_EACH_LOOPS(Do)                                                                            \
    Do(0, 0), Do(0, 1), Do(0, 2), Do(0, 3), Do(0, 4), Do(1, 0), Do(1, 1), Do(1, 2), Do(1, 3), Do(1, 4),      \
        Do(2, 0), Do(2, 1), Do(2, 2), Do(2, 3), Do(2, 4), Do(3, 0), Do(3, 1), Do(3, 2), Do(3, 3), Do(3, 4)
// The loops of a format and blend kind, kDrawLoops<format><blend>: each is
// defined in a unit of its own that the build makes, which instantiates
// Raster<format, blend> alone.
#define HALVORN_GE_LOOPS_NAME(Fmt, Blend) kDrawLoops##Fmt##Blend
extern const DrawLoops HALVORN_GE_EACH_LOOPS(HALVORN_GE_LOOPS_NAME);
} // namespace host::ge
