// The rasteriser's per-pixel stage, one fragment at a time: the texture
// function, colour doubling, the secondary colour, fog, the alpha, colour,
// stencil and depth tests, blending, dithering, the logical operation and the
// write masks, in that order, and the pixel written in the frame buffer's own
// format. It is the reference the faster rows are checked against. Only the
// rasteriser's own files include this.
#pragma once

#include "platform/host/ge/ge_draw.h"
#include "platform/host/ge/ge_simd.h"

#include "platform/host/ge/ge_executor.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_ge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host::ge
{
namespace
{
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
} // namespace
} // namespace host::ge
