// The GE's rasteriser: the pixel state decoded once a primitive, lines and
// points, and the choice of a draw's loops by frame-buffer format and blend
// kind. Its stages lie in headers of their own: a triangle's set-up and edge
// walk (ge_raster_setup.h), the per-pixel stage (ge_raster_pixel.h), the
// rows in their general form and by instruction set (ge_raster_rows*.h),
// and the draw loops (ge_raster_loops.h).
#include "platform/host/ge/ge_raster_loops.h"

#include "platform/host/ge/ge_commands.h"

#include <cmath>

namespace host::ge
{
#if defined(HALVORN_GE_SIMD)
int32_t GRowTier = __builtin_cpu_supports("avx2") ? kRows256 : kRows128;
#endif

namespace
{
// The longest line drawn, in pixels: twice the 16-bit coordinates' span.
constexpr float kLongestLine = 131072.0f;

// The fragment for a draw whose kind is read at run time (lines, points).
void AnyFragment(const PixelState& S, int32_t X, int32_t Y, int32_t Z, int32_t Cr, int32_t Cg, int32_t Cb,
                 int32_t Ca, uint32_t Texel, int32_t Sr, int32_t Sg, int32_t Sb, int32_t Fog)
{
#define HALVORN_GE_FRAGMENT(F, B)                                                                            \
    case (F)*kDrawBlendKinds + (B):                                                                          \
        Fragment<F, B>(S, X, Y, Z, Cr, Cg, Cb, Ca, Texel, Sr, Sg, Sb, Fog);                                  \
        return;
    switch (S.ColorFormat * kDrawBlendKinds + S.BlendKind)
    {
        HALVORN_GE_FRAGMENT(0, 0)
        HALVORN_GE_FRAGMENT(0, 1)
        HALVORN_GE_FRAGMENT(0, 2)
        HALVORN_GE_FRAGMENT(0, 3)
        HALVORN_GE_FRAGMENT(0, 4)
        HALVORN_GE_FRAGMENT(1, 0)
        HALVORN_GE_FRAGMENT(1, 1)
        HALVORN_GE_FRAGMENT(1, 2)
        HALVORN_GE_FRAGMENT(1, 3)
        HALVORN_GE_FRAGMENT(1, 4)
        HALVORN_GE_FRAGMENT(2, 0)
        HALVORN_GE_FRAGMENT(2, 1)
        HALVORN_GE_FRAGMENT(2, 2)
        HALVORN_GE_FRAGMENT(2, 3)
        HALVORN_GE_FRAGMENT(2, 4)
        HALVORN_GE_FRAGMENT(3, 0)
        HALVORN_GE_FRAGMENT(3, 1)
        HALVORN_GE_FRAGMENT(3, 2)
        HALVORN_GE_FRAGMENT(3, 4)
    default:
        Fragment<3, 3>(S, X, Y, Z, Cr, Cg, Cb, Ca, Texel, Sr, Sg, Sb, Fog);
        return;
    }
#undef HALVORN_GE_FRAGMENT
}

// The loops by frame-buffer format and blend kind.
#define HALVORN_GE_LOOPS_ADDRESS(Fmt, Blend) &kDrawLoops##Fmt##Blend
constexpr const DrawLoops* kLoops[] = {HALVORN_GE_EACH_LOOPS(HALVORN_GE_LOOPS_ADDRESS)};
#undef HALVORN_GE_LOOPS_ADDRESS
static_assert(sizeof(kLoops) / sizeof(kLoops[0]) == 4 * kDrawBlendKinds);
} // namespace

void BuildPixelState(PixelState& S, bool Through)
{
    const Registers& R = Regs();
    const uint32_t* V = R.Value;
    S.Through = Through;
    S.ColorFormat = int32_t(V[FPF] & 3);
    const int32_t Bpp = S.ColorFormat == 3 ? 4 : 2;
    // The frame buffer starts on a whole pixel, as the depth buffer does.
    const uint32_t FrameOffset =
        ((V[FBP] & 0xFFFFFF) | (V[FBW] & 0xFF0000) << 8) & 0x1FFFFF & ~uint32_t(Bpp - 1);
    S.ColorStride = int32_t(V[FBW] & 0x7FC);
    S.Color = nullptr;
    S.Depth = nullptr;
    if (S.ColorStride == 0) return;
    S.Color = static_cast<uint8_t*>(VideoMemoryAt(FrameOffset));
    S.BufferRows = int32_t((kVideoMemorySize - FrameOffset) / size_t(S.ColorStride * Bpp));
    const uint32_t DepthOffset = ((V[ZBP] & 0xFFFFFF) | (V[ZBW] & 0xFF0000) << 8) & 0x1FFFFF;
    S.DepthStride = int32_t(V[ZBW] & 0x7FC);
    int32_t DepthRows = 0;
    if (S.DepthStride > 0)
    {
        S.Depth = static_cast<uint16_t*>(VideoMemoryAt(DepthOffset & ~1u));
        DepthRows = int32_t((kVideoMemorySize - (DepthOffset & ~1u)) / size_t(S.DepthStride * 2));
    }
    S.ScissorX0 = int32_t(V[SCISSOR1] & 0x3FF);
    S.ScissorY0 = int32_t((V[SCISSOR1] >> 10) & 0x3FF);
    S.ScissorX1 = int32_t(V[SCISSOR2] & 0x3FF);
    S.ScissorY1 = int32_t((V[SCISSOR2] >> 10) & 0x3FF);
    if (V[REGION2] != 0)
    {
        S.ScissorX1 = std::min(S.ScissorX1, int32_t(V[REGION2] & 0x3FF));
        S.ScissorY1 = std::min(S.ScissorY1, int32_t((V[REGION2] >> 10) & 0x3FF));
    }
    S.ScissorX1 = std::min(S.ScissorX1, S.ColorStride - 1);
    S.ScissorY1 = std::min(S.ScissorY1, S.BufferRows - 1);
    if (S.Depth)
    {
        S.ScissorX1 = std::min(S.ScissorX1, S.DepthStride - 1);
        if (DepthRows <= S.ScissorY1) S.Depth = nullptr; // a depth buffer past video memory is not used
    }
    S.Clear = (V[CLEAR] & 1) != 0;
    S.ClearColor = (V[CLEAR] & 0x100) != 0;
    S.ClearStencil = (V[CLEAR] & 0x200) != 0;
    S.ClearDepth = (V[CLEAR] & 0x400) != 0;
    S.Textured = (V[TME] & 1) != 0 && !S.Clear;
    S.TexFunction = int32_t(V[TFUNC] & 7);
    S.TexAlpha = (V[TFUNC] & 0x100) != 0;
    S.Doubling = (V[TFUNC] & 0x10000) != 0;
    S.EnvColor = V[TEC] & 0xFFFFFF;
    S.Fog = (V[FGE] & 1) != 0 && !Through;
    S.FogColor = V[FCOL] & 0xFFFFFF;
    S.AlphaTest = (V[ATE] & 1) != 0;
    S.AlphaFunc = int32_t(V[ATST] & 7);
    S.AlphaRef = (V[ATST] >> 8) & 0xFF;
    S.AlphaMask = (V[ATST] >> 16) & 0xFF;
    S.ColorTest = (V[CTE] & 1) != 0;
    S.ColorFunc = int32_t(V[CTST] & 3);
    S.ColorRef = V[CREF] & 0xFFFFFF;
    S.ColorMask = V[CMSK] & 0xFFFFFF;
    S.StencilTest = (V[STE] & 1) != 0 && S.ColorFormat != 0;
    S.StencilFunc = int32_t(V[STST] & 7);
    S.StencilRef = (V[STST] >> 8) & 0xFF;
    S.StencilMask = (V[STST] >> 16) & 0xFF;
    S.StencilFail = int32_t(V[SOP] & 7);
    S.StencilDepthFail = int32_t((V[SOP] >> 8) & 7);
    S.StencilPass = int32_t((V[SOP] >> 16) & 7);
    S.DepthTest = (V[ZTE] & 1) != 0 && S.Depth;
    S.DepthFunc = int32_t(V[ZTST] & 7);
    S.DepthWrite = (V[ZMSK] & 1) == 0;
    S.DepthRange = !Through;
    S.MinZ = int32_t(V[MINZ] & 0xFFFF);
    S.MaxZ = int32_t(V[MAXZ] & 0xFFFF);
    S.Blend = (V[ABE] & 1) != 0;
    S.BlendSource = int32_t(V[ALPHA] & 0xF);
    S.BlendDest = int32_t((V[ALPHA] >> 4) & 0xF);
    S.BlendEquation = int32_t((V[ALPHA] >> 8) & 0xF);
    S.BlendFixA = V[SFIX] & 0xFFFFFF;
    S.BlendFixB = V[DFIX] & 0xFFFFFF;
    // Source times white plus destination times black is the source: a
    // plain write, with nothing to read.
    if (S.Blend && S.BlendEquation == 0 && S.BlendSource == 10 && S.BlendDest == 10 &&
        S.BlendFixA == 0xFFFFFF && S.BlendFixB == 0)
        S.Blend = false;
    S.Dither = (V[DTE] & 1) != 0;
    for (int32_t Row = 0; Row < 4; ++Row)
        for (int32_t Column = 0; Column < 4; ++Column)
        {
            const int32_t Nibble = int32_t((V[DTH0 + Row] >> (4 * Column)) & 0xF);
            S.DitherMatrix[Row * 4 + Column] = int8_t(Nibble >= 8 ? Nibble - 16 : Nibble);
        }
    S.LogicOp = (V[LOE] & 1) != 0;
    S.LogicFunc = int32_t(V[LOP] & 0xF);
    S.ColorWriteMask = V[PMSKC] & 0xFFFFFF;
    S.AlphaWriteMask = uint8_t(V[PMSKA] & 0xFF);
    S.Flat = (V[SHADE] & 1) == 0;
    // A stencil test that always passes and keeps the value either way
    // changes nothing: each format's stencil bits read back as they were.
    if (S.StencilTest && S.StencilFunc == 1 && S.StencilPass == 0 && S.StencilDepthFail == 0)
        S.StencilTest = false;
    S.ReadsDestination = S.StencilTest || S.Blend || S.LogicOp || S.ColorWriteMask || S.AlphaWriteMask;
    S.BlendKind = !S.Blend                                   ? kBlendOff
                  : S.BlendEquation != 0                     ? kBlendAny
                  : S.BlendSource == 2 && S.BlendDest == 3   ? kBlendSourceAlpha
                  : S.BlendSource == 10 && S.BlendDest == 10 ? kBlendFixed
                  : S.BlendSource == 2 && S.BlendDest == 10  ? kBlendAlphaFixed
                                                             : kBlendAny;
    if (S.Textured && !BindTexture(S.Texture)) S.Textured = false;
    // A stencil test that always passes and zeroes or replaces the value
    // gives every drawn pixel the same stencil bits, when a failed depth
    // test (if any) keeps the pixel as it was (each format's pixel reads
    // back and writes again unchanged).
    S.PlainStencil = -1;
    if (S.StencilTest && S.StencilFunc == 1 && (!S.DepthTest || S.StencilDepthFail == 0) &&
        (S.StencilPass == 1 || S.StencilPass == 2))
    {
        const int32_t Value = S.StencilPass == 1 ? 0 : int32_t(S.StencilRef);
        S.PlainStencil = S.ColorFormat == 1   ? (Value >= 128 ? 255 : 0)
                         : S.ColorFormat == 2 ? (Value >> 4) * 0x11
                                              : Value;
    }
    S.PlainButDepth = S.BlendKind != kBlendAny && !S.Clear && !S.ColorTest &&
                      (!S.StencilTest || S.PlainStencil >= 0) && !S.LogicOp && !S.ColorWriteMask &&
                      !S.AlphaWriteMask && (!S.Textured || S.TexFunction == 0);
    S.Plain = S.PlainButDepth && !S.DepthTest && !S.AlphaTest;
    if ((V[AAE] & 1) != 0) NoteUnimplementedOnce(AAE, "anti-aliased lines (drawn aliased)");
}

void DrawTriangle(const PixelState& S, const Vertex& A, const Vertex& B, const Vertex& C)
{
    kLoops[S.ColorFormat * kDrawBlendKinds + S.BlendKind]->Triangle(S, A, B, C);
}

void DrawSprite(const PixelState& S, const Vertex& A, const Vertex& B)
{
    kLoops[S.ColorFormat * kDrawBlendKinds + S.BlendKind]->Sprite(S, A, B);
}

void DrawLine(const PixelState& S, const Vertex& A, const Vertex& B)
{
    const float Dx = B.X - A.X, Dy = B.Y - A.Y;
    // Drawing coordinates are 16-bit: a longer line (or one through an
    // infinity or NaN) is no line the console draws.
    const float Length = std::ceil(std::max(std::fabs(Dx), std::fabs(Dy)));
    if (!(Length > 0.0f && Length <= kLongestLine)) return;
    const int32_t Steps = int32_t(Length);
    for (int32_t I = 0; I < Steps; ++I)
    {
        const float T = float(I) / float(Steps);
        const int32_t Px = FloorWhole(A.X + Dx * T), Py = FloorWhole(A.Y + Dy * T);
        if (Px < S.ScissorX0 || Px > S.ScissorX1 || Py < S.ScissorY0 || Py > S.ScissorY1) continue;
        auto L = [&](float Ma, float Mb) { return Ma + (Mb - Ma) * T; };
        // Flat lines take the colour of their last vertex.
        auto Lc = [&](float Ma, float Mb) { return S.Flat ? Mb : L(Ma, Mb); };
        uint32_t Texel = 0;
        if (S.Textured)
        {
            float Q = S.Through ? 1.0f : L(A.W, B.W);
            Texel = SampleTexture(S.Texture, L(A.U, B.U) / Q, L(A.V, B.V) / Q, S.Texture.LinearMag);
        }
        AnyFragment(S, Px, Py, TruncatedWhole(L(A.Z, B.Z) + 0.5f), ToByte(Lc(A.R, B.R)), ToByte(Lc(A.G, B.G)),
                    ToByte(Lc(A.B, B.B)), ToByte(Lc(A.A, B.A)), Texel, ToByte(Lc(A.SR, B.SR)),
                    ToByte(Lc(A.SG, B.SG)), ToByte(Lc(A.SB, B.SB)), ToByte(L(A.Fog, B.Fog) * 255.0f));
        ++Counters().Pixels;
    }
}

void DrawPoint(const PixelState& S, const Vertex& A)
{
    const int32_t Px = FloorWhole(A.X), Py = FloorWhole(A.Y);
    if (Px < S.ScissorX0 || Px > S.ScissorX1 || Py < S.ScissorY0 || Py > S.ScissorY1) return;
    uint32_t Texel = 0;
    if (S.Textured)
    {
        const float Q = S.Through ? 1.0f : A.W;
        Texel = SampleTexture(S.Texture, A.U / Q, A.V / Q, S.Texture.LinearMag);
    }
    AnyFragment(S, Px, Py, TruncatedWhole(A.Z + 0.5f), ToByte(A.R), ToByte(A.G), ToByte(A.B), ToByte(A.A),
                Texel, ToByte(A.SR), ToByte(A.SG), ToByte(A.SB), ToByte(A.Fog * 255.0f));
    ++Counters().Pixels;
}

bool UseWideRows(bool Use)
{
#if defined(HALVORN_GE_SIMD)
    const bool Was = GRowTier == kRows256;
    GRowTier = Use && __builtin_cpu_supports("avx2") ? kRows256 : kRows128;
    return Was;
#else
    (void)Use;
    return false;
#endif
}
} // namespace host::ge
