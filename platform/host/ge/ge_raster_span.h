// What the rasteriser's rows are given beside the pixel state: where a plain
// row's texels come from, a plain row's write, and a tested row's steps.
#pragma once

#include "platform/host/ge/ge_raster_pixel.h"

namespace host::ge
{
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
} // namespace
} // namespace host::ge
