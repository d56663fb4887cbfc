// The inside of the software GE: its registers, the state a draw reads from
// them, the vertices between transform and raster, and the three stages
// (vertex processing, texture sampling, rasterisation with the per-pixel
// tests, blending and writes). Only the GE's own files include this.
#pragma once

#include <cmath>
#include <cstdint>

namespace host::ge
{
// The register file: the last argument of every command number, plus the
// values that commands load in several words (matrices, bones, the palette).
struct Registers
{
    uint32_t Value[256] = {};
    float World[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float View[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float Projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float Texture[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float Bones[8][12] = {};
    uint32_t WorldIndex = 0, ViewIndex = 0, ProjectionIndex = 0, TextureIndex = 0, BoneIndex = 0;
    // Palette memory as loaded by CLOAD (1 KB).
    alignas(16) uint8_t Clut[1024] = {};
    // Addresses the vertex and index registers hold after BASE and the
    // offset were applied; PRIM moves them past what it read.
    uint32_t VertexAddress = 0, IndexAddress = 0;
    uint32_t Offset = 0; // OFFSETADDR / ORIGIN
};
Registers& Regs();

// A number that changes whenever the state a draw reads may have changed: a
// register, a matrix or the palette loaded with a new value, the register
// file reset or put back. What a draw decodes from the state is kept while
// it stays the same. Whoever writes the registers other than through a
// list calls StateChanged.
uint64_t StateGeneration();
void StateChanged();

// Counts a command (or a use of it) that the GE does not carry out; names
// it on standard error the first time.
void NoteUnimplementedOnce(uint8_t Op, const char* What);

// A float register (the top 24 bits of an IEEE single).
float RegFloat(uint8_t Op);

// A vertex on its way to the screen. Positions are clip coordinates until
// the viewport maps them; then X, Y are pixels of the drawing area and Z the
// depth. U, V are in texels. Colours are 0..255.
struct Vertex
{
    float X, Y, Z, W;
    float U, V;
    float R, G, B, A;
    float SR, SG, SB; // secondary (specular) colour, added after texturing
    float Fog;        // 1: no fog, 0: all fog
};

// A coordinate's whole part, std::floor(F) as an integer, and its fraction
// in 1/256, as the vector lanes give them (simd::FloorLanes): beyond 2^31,
// and for infinities and NaN, 0x80000000 and 0. Defined where the plain
// conversion would not be; a list may hand the GE any float.
inline int32_t FloorWhole(float F)
{
    const float Floor = std::floor(F);
    return std::fabs(F) < 2147483648.0f ? int32_t(Floor) : INT32_MIN;
}
inline uint32_t FloorFraction(float F)
{
    return std::fabs(F) < 2147483648.0f ? uint32_t((F - std::floor(F)) * 256.0f) : 0u;
}
// F truncated to an integer, 0x80000000 beyond 2^31 and for NaN, as the
// processor's conversion gives it.
inline int32_t TruncatedWhole(float F)
{
    return std::fabs(F) < 2147483648.0f ? int32_t(F) : INT32_MIN;
}
// The next whole coordinate, wrapping as the lanes' integer add does.
inline int32_t NextWhole(int32_t W)
{
    return int32_t(uint32_t(W) + 1u);
}

// 16-bit pixels widened to 8888 (red in the low byte), each channel's high
// bits repeated below it.
inline uint32_t Widen565(uint32_t P)
{
    const uint32_t R = P & 0x1F, G = (P >> 5) & 0x3F, B = (P >> 11) & 0x1F;
    return (R << 3 | R >> 2) | (G << 2 | G >> 4) << 8 | (B << 3 | B >> 2) << 16 | 0xFF000000u;
}
inline uint32_t Widen5551(uint32_t P)
{
    const uint32_t R = P & 0x1F, G = (P >> 5) & 0x1F, B = (P >> 10) & 0x1F;
    return (R << 3 | R >> 2) | (G << 3 | G >> 2) << 8 | (B << 3 | B >> 2) << 16 |
           ((P & 0x8000) ? 0xFF000000u : 0);
}
inline uint32_t Widen4444(uint32_t P)
{
    return (P & 0xF) * 0x11 | ((P >> 4) & 0xF) * 0x11 << 8 | ((P >> 8) & 0xF) * 0x11 << 16 |
           ((P >> 12) & 0xF) * 0x11u << 24;
}

// The texture bound for a draw, decoded from the registers.
struct TextureUnit
{
    const uint8_t* Data = nullptr; // level 0
    uint32_t Bytes = 0;            // how far past Data its texels are read
    uint32_t BufferWidth = 0;      // texels a row
    int32_t Width = 1, Height = 1;
    int32_t Format = 0;
    bool Swizzled = false;
    bool ClampU = false, ClampV = false;
    bool LinearMin = false, LinearMag = false;
    // The palette as 8888 colours after the CLUT format; the index path.
    uint32_t Palette[512];
    int32_t ClutShift = 0;
    uint32_t ClutMask = 0xFF, ClutStart = 0;
    uint32_t PaletteMask = 255;
    // For 4- and 8-bit indices: each index's colour, shift, mask and start
    // applied.
    uint32_t Lookup[256];
    // Whether filtered spans may read it from a decoded copy (BindTexture
    // decides), and the copy they read: found, or made, when a span sampler
    // is chosen for it.
    bool Decodable = false;
    mutable int32_t DecodedSlot = -1;
    mutable uint64_t DecodedId = 0;
    mutable const uint32_t* Decoded = nullptr;
};
// Fills Unit from the registers; false when no texture can be read.
bool BindTexture(TextureUnit& Unit);

// Filtered spans read textures in main memory of up to 256 x 256 texels
// and 128 KB (the stored and the 4- and 8-bit indexed formats) from a copy
// decoded to 8888 once, with a column and a row past the edges that repeat
// the first ones, so that a pixel's four texels are two pairs of
// neighbours. A copy keeps the source bytes it was decoded from (and the
// palette colours) and is compared with memory before its first use after
// anything may have written there; the GE itself writes main memory only by
// block transfers, and draws only into video memory, where no copy is made.
// Copies are read only while the executor runs a list: between lists, and
// in callers that write texture memory and draw without it, memory is read
// at each sample.
//
// Marks every copy for comparison before its next use.
void TexturesMayHaveChanged();
// Whether span samplers may read copies (the executor allows them while it
// runs a list); gives the setting it replaces.
bool AllowDecodedTextures(bool Allow);
// Forgets every copy (a new GE session).
void ForgetDecodedTextures();
// Whether spans from copies use 256-bit lanes where the processor has them
// (the default there; tests turn them off to check the 128-bit path, which
// gives the same texels); gives the setting it replaces.
bool UseWideLanes(bool Use);
// Whether the tested 8888 rows take eight pixels at a time in 256-bit lanes
// where the processor has them (the default there; tests turn them off to
// check the four-pixel rows, which draw the same pixels); gives the setting
// it replaces.
bool UseWideRows(bool Use);
// The filtered 8888 colour (R low byte) at texel coordinates U, V.
uint32_t SampleTexture(const TextureUnit& Unit, float U, float V, bool Linear);

// A sprite samples along its axes: each column's (and each row's) texel
// pair and weight are worked out once, then every pixel only fetches.
struct AxisSample
{
    uint32_t A, B; // texels (wrapped or clamped)
    uint32_t W;    // weight of B in 1/256 (0: A alone)
};
void PrepareAxis(const TextureUnit& Unit, bool Vertical, float Start, float Step, int32_t Count, bool Linear,
                 AxisSample* Out);
// The same for coordinates given one by one (a sprite's rows, say).
void PrepareCoordinates(const TextureUnit& Unit, bool Vertical, const float* Coordinates, int32_t Count,
                        bool Linear, AxisSample* Out);
uint32_t SamplePrepared(const TextureUnit& Unit, const AxisSample& U, const AxisSample& V);

// Samplers chosen once a draw for the texture's format and layout, with the
// same results as the calls above. A span sampler steps U, V (and Q, which
// divides them when Perspective) by DU, DV, DQ from pixel to pixel, as the
// rasteriser steps them; a row sampler reads a sprite's row from its
// prepared columns, which ColumnRun describes once a sprite.
using SpanSampler = void (*)(const TextureUnit& Unit, float U, float V, float Q, float DU, float DV, float DQ,
                             int32_t Count, uint32_t* Out);
SpanSampler ChooseSpanSampler(const TextureUnit& Unit, bool Linear, bool Perspective);
// The texels of pixels whose coordinates are listed one by one (a
// triangle's rows gathered, each row's coordinates stepped as a span
// sampler steps them): pixel I's texel at (U[I], V[I]) divided by Q[I]
// where in perspective, the same a span sampler gives it. The lists are
// read, and Out written, up to Count rounded up to a multiple of 8; Q is
// not read without perspective.
using ListSampler = void (*)(const TextureUnit& Unit, const float* U, const float* V, const float* Q,
                             int32_t Count, uint32_t* Out);
// The list sampler for a span sampler that reads a decoded copy (which
// no write of the GE's draws can change, so its texels may be read ahead
// of the rows); null for any other.
ListSampler ListSamplerOf(SpanSampler Span);
enum ColumnRunKind
{
    kRunNone,    // texel by texel
    kRunNearest, // consecutive texels, none weighed with another
    kRunSpan,    // the texels Lo..Hi of a row decoded once, then picked
    kRunSame,    // every column the same texels and weight: one sample a row
};
// For kRunSpan, each column's two texels and weights in the form the row
// weighing reads them, worked out once a sprite instead of once a row: the
// byte offsets of its texels A and B among the row's texels Lo..Hi (8 bytes
// a texel), and its weights, 256 - W in the low half and W in the high.
struct ColumnTable
{
    uint32_t Left[1024], Right[1024];
    uint32_t Weights[1024];
};
// Texel rows of a kRunSpan sprite weighed along the row once and kept for
// the next rows of the same sprite: where the sprite is stretched
// downwards, each texel row serves several rows of pixels. Valid only while
// the texels do not change, so a sprite lends it to the sampler only when
// nothing it writes lies in the texture's memory. Each slot holds, for each
// pixel and channel, left x (256 - Wx) + right x Wx less 32768 (the pair's
// weighing before the rows are weighed; the bias keeps it a signed 16-bit
// lane).
struct RowCache
{
    int64_t Row[2] = {-1, -1}; // the texel row each slot holds (-1: none)
    int32_t Next = 0;          // the slot a row that neither holds goes to
    alignas(16) int16_t Weighed[2][1024 * 4];
};
// A row of a sprite with a RowCache before its weighing down: the slots
// of its upper and lower texel rows and the lower's weight Wy (0: Top
// alone, Bottom the same).
struct WeighedRows
{
    const int16_t* Top = nullptr;
    const int16_t* Bottom = nullptr;
    uint32_t Wy = 0;
};
// Pixel I of such a row: Bilinear's weighing of the rows and its rounding.
inline uint32_t WeighedTexel(const WeighedRows& Rows, int32_t I)
{
    uint32_t Pixel = 0;
    for (int32_t K = 0; K < 4; ++K)
    {
        const int32_t Upper = Rows.Top[4 * I + K] + 32768, Lower = Rows.Bottom[4 * I + K] + 32768;
        Pixel |= uint32_t((Upper * int32_t(256 - Rows.Wy) + Lower * int32_t(Rows.Wy) + 0x8000) >> 16)
                 << (8 * K);
    }
    return Pixel;
}
struct ColumnPlan
{
    int32_t Kind = kRunNone;
    uint32_t Lo = 0, Hi = 0;            // the lowest and highest texel column used
    const ColumnTable* Table = nullptr; // kRunSpan: the columns tabulated
    RowCache* Cache = nullptr;          // kRunSpan: rows kept across the sprite's rows (null: none)
    // With Cache: where the sampler leaves each row's slots instead of
    // weighing them down (the caller does, as WeighedTexel does; null: the
    // sampler weighs them).
    WeighedRows* Unweighed = nullptr;
};
// Count is at most 1024; Table receives the columns when the plan reads it.
ColumnPlan PlanColumns(const AxisSample* Columns, int32_t Count, ColumnTable& Table);
using RowSampler = void (*)(const TextureUnit& Unit, const AxisSample* Columns, int32_t Count,
                            const AxisSample& Row, const ColumnPlan& Plan, uint32_t* Out);
RowSampler ChooseRowSampler(const TextureUnit& Unit);

// Everything the per-pixel stage reads, decoded once a primitive.
struct PixelState
{
    uint8_t* Color = nullptr; // frame buffer
    int32_t ColorStride = 512;
    int32_t ColorFormat = 3;
    uint16_t* Depth = nullptr;
    int32_t DepthStride = 512;
    int32_t ScissorX0 = 0, ScissorY0 = 0, ScissorX1 = 0, ScissorY1 = 0; // inclusive
    int32_t BufferRows = 0; // rows the frame buffer can hold in video memory
    bool Through = false;
    bool Clear = false;
    bool ClearColor = false, ClearStencil = false, ClearDepth = false;
    bool Textured = false;
    int32_t TexFunction = 0;
    bool TexAlpha = false; // TCC RGBA
    bool Doubling = false;
    uint32_t EnvColor = 0;
    bool Fog = false;
    uint32_t FogColor = 0;
    bool AlphaTest = false;
    int32_t AlphaFunc = 1;
    uint32_t AlphaRef = 0, AlphaMask = 0xFF;
    bool ColorTest = false;
    int32_t ColorFunc = 1;
    uint32_t ColorRef = 0, ColorMask = 0xFFFFFF;
    bool StencilTest = false;
    int32_t StencilFunc = 1;
    uint32_t StencilRef = 0, StencilMask = 0xFF;
    int32_t StencilFail = 0, StencilDepthFail = 0, StencilPass = 0;
    bool DepthTest = false;
    int32_t DepthFunc = 1;
    bool DepthWrite = true;
    bool DepthRange = false; // fragments outside MinZ..MaxZ are dropped
    int32_t MinZ = 0, MaxZ = 0xFFFF;
    bool Blend = false;
    int32_t BlendSource = 0, BlendDest = 0, BlendEquation = 0;
    uint32_t BlendFixA = 0, BlendFixB = 0;
    bool Dither = false;
    int8_t DitherMatrix[16] = {};
    bool LogicOp = false;
    int32_t LogicFunc = 3;
    uint32_t ColorWriteMask = 0; // bits set: kept
    uint8_t AlphaWriteMask = 0;
    bool Flat = false;
    bool ReadsDestination = true; // some stage reads the pixel before writing
    int32_t BlendKind = 0;        // how the blend is carried out (the rasteriser's choice)
    // No stage but the texture's modulation (and doubling), the blend and the dither acts
    // (depth range, fog and the secondary colour aside, which vary by draw).
    bool Plain = false;
    bool PlainButDepth = false; // as Plain, with the depth and alpha tests allowed
    int32_t PlainStencil = -1;  // the stencil a plain draw's stencil test leaves (-1: kept)
    TextureUnit Texture;
};
void BuildPixelState(PixelState& State, bool Through);

// Raster entry points; vertices are in screen space.
void DrawTriangle(const PixelState& State, const Vertex& A, const Vertex& B, const Vertex& C);
void DrawSprite(const PixelState& State, const Vertex& A, const Vertex& B);
void DrawLine(const PixelState& State, const Vertex& A, const Vertex& B);
void DrawPoint(const PixelState& State, const Vertex& A);

// Executes a PRIM command with the current registers.
void DrawPrimitive(uint32_t Argument);
} // namespace host::ge
