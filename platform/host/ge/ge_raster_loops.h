// The rasteriser's draw loops: templates over the frame buffer's pixel
// format and the draw's blend kind. Only the rasteriser's own units include
// this: ge_raster.cpp (pixel state, lines, points and the choice of loops)
// and the units the build makes, one for each format and blend kind, so that
// no unit compiles all the loops (together they were the longest compile of
// the build by far).
#pragma once

#include "platform/host/ge/ge_raster_rows.h"
#include "platform/host/ge/ge_raster_setup.h"

#include <optional>
#include <type_traits>

namespace host::ge
{
namespace
{
// A draw's pixel loops for one frame-buffer format and blend kind.
template <int Fmt, int Blend> struct Raster
{
    static void Triangle(const PixelState& S, const Vertex& A0, const Vertex& B0, const Vertex& C0);
    static void Sprite(const PixelState& S, const Vertex& A, const Vertex& B);
};

// The span sampler of a textured triangle, its filter chosen by the texels a
// pixel covers at the first vertex.
inline SpanSampler ChooseTriangleSampler(const PixelState& S, const TriangleSetup& T, bool Perspective)
{
    const float Q = Perspective ? T.At[0][AQ] : 1.0f;
    const float Scale = Perspective ? 1.0f / (Q * Q) : 1.0f;
    const float Footprint = std::fabs(T.Ddx[AU] * T.Ddy[AV] - T.Ddy[AU] * T.Ddx[AV]) * Scale;
    const bool Linear = Footprint <= 1.0f ? S.Texture.LinearMag : S.Texture.LinearMin;
    return ChooseSpanSampler(S.Texture, Linear, Perspective);
}

// The attributes a triangle keeps the same over all its pixels, converted
// once.
struct FixedAttributes
{
    bool Color, Specular, Fog;
    int32_t R, G, B, A, Sr, Sg, Sb, FogValue;
};

// How a triangle's rows are drawn: by the tested rows where its state
// allows (Shaded; chosen once a triangle), else fragment by fragment.
template <int Fmt, int Blend> struct TriangleRows
{
    const PixelState& S;
    const float* Ddx;
    FixedAttributes Fixed;
    bool Shaded;
    // A tested row's slopes and fixed values, the same on every row.
    ShadedSpan Span;
    ShadedRowLoop ShadedRows = nullptr;
#if defined(HALVORN_GE_SIMD)
    // On 8888, the rows four (or eight) pixels at a time, their state
    // worked out here once.
    Row8888Loop Rows8888 = nullptr;
    std::optional<Row8888State> Row8888;
#endif

    TriangleRows(const PixelState& State, const TriangleSetup& T) : S(State), Ddx(T.Ddx)
    {
        const float* O = T.Origin;
        Fixed = {T.Constant(AR, AA), T.Constant(ASR, ASB), T.Constant(AFog, AFog), ToByte(O[AR]),
                 ToByte(O[AG]),      ToByte(O[AB]),        ToByte(O[AA]),          ToByte(O[ASR]),
                 ToByte(O[ASG]),     ToByte(O[ASB]),       ToByte(O[AFog])};
        Shaded = S.PlainButDepth && Fixed.Specular && (Fixed.Sr | Fixed.Sg | Fixed.Sb) == 0;
        Span = {0.0f,         Ddx[AZ],
                {0, 0, 0, 0}, {Ddx[AR], Ddx[AG], Ddx[AB], Ddx[AA]},
                Fixed.Color,  {Fixed.R, Fixed.G, Fixed.B, Fixed.A},
                0.0f,         Ddx[AFog],
                Fixed.Fog,    Fixed.FogValue};
        if (!Shaded) return;
        Span.Prepare();
        if constexpr (Blend != kBlendAny) ShadedRows = ChooseShadedRow<Fmt, Blend>(S);
#if defined(HALVORN_GE_SIMD)
        if constexpr (Fmt == 3 && Blend != kBlendAny)
        {
            Rows8888 = ChooseRow8888<Blend>(S);
            Row8888.emplace(S);
        }
#endif
    }

    // A row of pixels: its first pixel, its length, and the attributes at
    // its first pixel. World 1 or 2 calls the world's own 8888 rows (the
    // depth test "greater or equal", without fog or with) in place.
    template <int World>
    [[gnu::always_inline]] void Row(int32_t Py, int32_t From, int32_t Count, const float* A,
                                    const uint32_t* RowTexels)
    {
        if constexpr (Blend != kBlendAny)
            if (Shaded)
            {
                Span.Z = A[AZ];
                Span.C[0] = A[AR], Span.C[1] = A[AG], Span.C[2] = A[AB], Span.C[3] = A[AA];
                Span.Fog = A[AFog];
#if defined(HALVORN_GE_SIMD)
                if constexpr (World != 0)
                    ShadedRow8888<Blend, true, kGreaterOrEqual, World == 2>(*Row8888, From, Py, Count,
                                                                            RowTexels, Span);
                else if (Rows8888)
                    Rows8888(*Row8888, From, Py, Count, RowTexels, Span);
                else
#endif
                    ShadedRows(S, From, Py, Count, RowTexels, Span);
                return;
            }
        // A copy the fragments' writes cannot alias.
        const FixedAttributes F = Fixed;
        float Z = A[AZ];
        float R = A[AR], G = A[AG], B = A[AB], Al = A[AA];
        float Sr = A[ASR], Sg = A[ASG], Sb = A[ASB], Fog = A[AFog];
        for (int32_t I = 0; I < Count; ++I)
        {
            Fragment<Fmt, Blend>(S, From + I, Py, int32_t(Z + 0.5f), F.Color ? F.R : ToByte(R),
                                 F.Color ? F.G : ToByte(G), F.Color ? F.B : ToByte(B),
                                 F.Color ? F.A : ToByte(Al), RowTexels ? RowTexels[I] : 0,
                                 F.Specular ? F.Sr : ToByte(Sr), F.Specular ? F.Sg : ToByte(Sg),
                                 F.Specular ? F.Sb : ToByte(Sb), F.Fog ? F.FogValue : ToByte(Fog));
            Z += Ddx[AZ];
            if (!F.Color)
            {
                R += Ddx[AR];
                G += Ddx[AG];
                B += Ddx[AB];
                Al += Ddx[AA];
            }
            if (!F.Specular)
            {
                Sr += Ddx[ASR];
                Sg += Ddx[ASG];
                Sb += Ddx[ASB];
            }
            if (!F.Fog) Fog += Ddx[AFog];
        }
    }
};

// A triangle's rows with their texels (if any) from the span sampler, a row
// at a time; gives the pixels drawn.
template <int World, class Rows>
[[gnu::always_inline]] inline uint64_t DrawSpans(TriangleSetup& T, Rows& Shade, SpanSampler Sample,
                                                 uint32_t* Texels)
{
    alignas(16) float Own[kAttributes];
    return WalkSpans(
        T, [&](int32_t) { return Own; },
        [&](int32_t Py, int32_t From, int32_t Count, const float* A) __attribute__((always_inline)) {
            if (Sample)
                Sample(Shade.S.Texture, A[AU], A[AV], A[AQ], T.Ddx[AU], T.Ddx[AV], T.Ddx[AQ], Count, Texels);
            Shade.template Row<World>(Py, From, Count, A, Sample ? Texels : nullptr);
        });
}

#if defined(HALVORN_GE_SIMD)
// A triangle's rows where the texture is read from a decoded copy: the rows'
// spans and coordinates are gathered, their texels sampled together (no
// lanes left empty at each short row's end, the sampler's set-up once), then
// the rows drawn in order. Gives the pixels drawn.
template <int World, class Rows>
[[gnu::always_inline]] inline uint64_t DrawListedSpans(TriangleSetup& T, Rows& Shade, ListSampler List,
                                                       bool Perspective, uint32_t* Texels)
{
    // The rows gathered, each row's coordinates from its Offset on; Listed
    // coordinates so far.
    struct GatheredRow
    {
        alignas(16) float A[kAttributes];
        int32_t Py, From, Count, Offset;
    };
    constexpr int32_t kGatheredRows = 96, kListedPixels = 1024;
    GatheredRow Gathered[kGatheredRows];
    alignas(32) float ListU[kListedPixels + 8], ListV[kListedPixels + 8], ListQ[kListedPixels + 8];
    int32_t Gathers = 0, Listed = 0;
    // The coordinates' steps in the lanes each row adds them in.
    __m128 StepU[4], StepV[4], StepQ[4];
    auto Lanes = [](float D, __m128* Out)
    {
        Out[0] = _mm_setr_ps(-0.0f, D, D, D), Out[1] = _mm_setr_ps(-0.0f, -0.0f, D, D);
        Out[2] = _mm_setr_ps(-0.0f, -0.0f, -0.0f, D), Out[3] = _mm_set1_ps(D);
    };
    Lanes(T.Ddx[AU], StepU), Lanes(T.Ddx[AV], StepV), Lanes(T.Ddx[AQ], StepQ);
    // The gathered rows' texels, then the rows.
    auto Flush = [&]() __attribute__((always_inline))
    {
        // The list's last lanes read past it: coordinates inside the texture.
        for (int32_t K = 0; K < 8; ++K)
            ListU[Listed + K] = 0.0f, ListV[Listed + K] = 0.0f, ListQ[Listed + K] = 1.0f;
        List(Shade.S.Texture, ListU, ListV, ListQ, Listed, Texels);
        for (int32_t K = 0; K < Gathers; ++K)
        {
            const GatheredRow& G = Gathered[K];
            Shade.template Row<World>(G.Py, G.From, G.Count, G.A, Texels + G.Offset);
        }
        Gathers = 0, Listed = 0;
    };
    const uint64_t Pixels = WalkSpans(
        T,
        [&](int32_t Count) __attribute__((always_inline)) {
            if (Gathers == kGatheredRows || Listed + Count > kListedPixels) Flush();
            return Gathered[Gathers].A;
        },
        [&](int32_t Py, int32_t From, int32_t Count, const float* A) __attribute__((always_inline)) {
            GatheredRow& G = Gathered[Gathers++];
            G.Py = Py, G.From = From, G.Count = Count, G.Offset = Listed;
            // Each pixel's coordinates stepped one after another from the
            // row's first, as a span sampler steps them, four at a time:
            // lane k is the first lane's value plus k steps added in turn
            // (each sum adding -0 to the lanes it leaves alone keeps every
            // value).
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
        });
    if (Gathers > 0) Flush();
    return Pixels;
}
#endif

template <int Fmt, int Blend>
void Raster<Fmt, Blend>::Triangle(const PixelState& S, const Vertex& A, const Vertex& B, const Vertex& C)
{
    TriangleSetup T;
    if (!SetUpTriangle(S, A, B, C, T)) return;
    ++Counters().Triangles;
    const bool Perspective = !S.Through;
    const SpanSampler Sample = S.Textured ? ChooseTriangleSampler(S, T, Perspective) : nullptr;
    TriangleRows<Fmt, Blend> Rows(S, T);
    // A row's texels; gathered rows' texels (and the list sampler's last
    // lanes past them).
    alignas(32) uint32_t Texels[1024 + 8];
    auto Draw = [&](auto World) __attribute__((always_inline))
    {
        constexpr int kWorld = decltype(World)::value;
#if defined(HALVORN_GE_SIMD)
        if (const ListSampler List = Sample ? ListSamplerOf(Sample) : nullptr)
            return DrawListedSpans<kWorld>(T, Rows, List, Perspective, Texels);
#endif
        return DrawSpans<kWorld>(T, Rows, Sample, Texels);
    };
#if defined(HALVORN_GE_SIMD)
    if constexpr (Fmt == 3 && Blend != kBlendAny)
    {
        if (Rows.Rows8888 == &ShadedRow8888<Blend, true, kGreaterOrEqual>)
        {
            Counters().Pixels += Draw(std::integral_constant<int, 1>{});
            return;
        }
        if (Rows.Rows8888 == &ShadedRow8888<Blend, true, kGreaterOrEqual, true>)
        {
            Counters().Pixels += Draw(std::integral_constant<int, 2>{});
            return;
        }
    }
#endif
    Counters().Pixels += Draw(std::integral_constant<int, 0>{});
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
    const int32_t Z = TruncatedWhole(B.Z + 0.5f);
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
    ShadedRowLoop ShadedRows = nullptr;
    if constexpr (Blend != kBlendAny)
        if (Shaded) ShadedRows = ChooseShadedRow<Fmt, Blend>(S);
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
                    ShadedRows(S, MinX, Py, MaxX - MinX + 1, nullptr, Flat);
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
                ShadedRows(S, MinX, Py, Width, Texels, Flat);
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
