// The row loops against the rules they shortcut: plain sprite rows (drawn
// eight pixels at a time where the processor allows) against the same
// sprites sent through the per-fragment path by a colour test that always
// passes, over every frame-buffer format, blend, texture modulation (and
// doubling), dither and stencil write; and a sprite's row sampler and a
// triangle's span sampler against texel-by-texel sampling over the formats,
// layouts, filters and scales.
#include "platform/host/ge/ge_draw.h"
#include "platform/host/ge/ge_simd.h"
#include "platform/host/ge/tests/ge_fixture.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{
using namespace ge_test;

struct RowCase
{
    int32_t Format;
    // 0 off, 1 source alpha, 2 fixed colours, 3 both fixed colours white, 4 the
    // source by its alpha plus the destination by a fixed colour
    int32_t Blend;
    // 0 none, 1 white vertex colour, 2 tinted vertex colour, 3 tinted, filtered
    // and scaled, 4 and 5 as 1 and 2 doubled, 6 white and 7 tinted and
    // doubled with one texel column (filtered) stretched over the row, 8
    // none with an opaque colour, 9 and 10 as 3 doubled, white and tinted
    int32_t Texture;
    bool Dither;
    bool SetStencil;
    int32_t TexFormat = GU_PSM_8888;
};

class GeRows : public GeBench
{
protected:
    static constexpr int16_t kX0 = 5, kX1 = 42, kY0 = 3, kY1 = 7; // 37 x 4: whole eights and a rest
    static constexpr int32_t kRowBytes = 64 * 4;

    // The first 64 pixels of the first ten rows (8888) or twenty (16-bit).
    void FillBuffer(uint32_t Seed)
    {
        uint8_t* Base = static_cast<uint8_t*>(sceGeEdramGetAddr()) + kFrameOffset;
        for (int32_t Y = 0; Y < 20; ++Y)
            for (int32_t B = 0; B < kRowBytes; ++B)
                Base[Y * kStride * 2 + B] = uint8_t(Scramble(Seed) >> 8);
    }
    std::vector<uint8_t> Snapshot() const
    {
        const uint8_t* Base = static_cast<const uint8_t*>(sceGeEdramGetAddr()) + kFrameOffset;
        std::vector<uint8_t> Bytes;
        for (int32_t Y = 0; Y < 20; ++Y)
            Bytes.insert(Bytes.end(), Base + Y * kStride * 2, Base + Y * kStride * 2 + kRowBytes);
        return Bytes;
    }

    // The case drawn over the same pseudo-random pixels, through the plain
    // row or through the per-fragment path.
    std::vector<uint8_t> Draw(const RowCase& C, const uint32_t* Texels, bool PerFragment)
    {
        FillBuffer(0x1234u + uint32_t(C.Format));
        Begin(C.Format);
        const int32_t Matrix[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};
        sceGuSetDither(Matrix);
        // The registers outlive a list: every state the cases vary is set.
        auto Set = [](int32_t State, bool On) { On ? sceGuEnable(State) : sceGuDisable(State); };
        Set(GU_DITHER, C.Dither);
        Set(GU_BLEND, C.Blend != 0);
        if (C.Blend == 1) sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
        if (C.Blend == 2) sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0x40C0FF, 0xE08010);
        if (C.Blend == 3) sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF);
        if (C.Blend == 4) sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_FIX, 0, 0xC0FF30);
        Set(GU_STENCIL_TEST, C.SetStencil);
        sceGuStencilFunc(GU_ALWAYS, 0xA5, 0xFF);
        sceGuStencilOp(GU_KEEP, GU_KEEP, GU_REPLACE);
        sceGuSendCommandi(host::ge::CTST, GU_ALWAYS);
        Set(GU_COLOR_TEST, PerFragment);
        Set(GU_FRAGMENT_2X, C.Texture == 4 || C.Texture == 5 || C.Texture == 7 || C.Texture >= 9);
        const uint32_t Color = C.Texture == 1 || C.Texture == 4 || C.Texture == 6 || C.Texture == 9
                                   ? 0xFFFFFFFF
                               : C.Texture == 8 ? 0xFFF0407F
                                                : 0x9BF0407F;
        auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
        if (C.Texture != 0 && C.Texture != 8)
        {
            sceGuEnable(GU_TEXTURE_2D);
            sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
            sceGuTexMode(C.TexFormat, 0, 0, 0);
            sceGuTexImage(0, 64, 8, 64, Texels);
            sceGuTexWrap(GU_CLAMP, GU_CLAMP);
            const bool Scaled = C.Texture == 3 || C.Texture >= 9,
                       Stretched = C.Texture >= 6 && C.Texture <= 7;
            const int32_t Filter = Scaled || Stretched ? GU_LINEAR : GU_NEAREST;
            sceGuTexFilter(Filter, Filter);
            V[0] = {uint16_t(Stretched ? 9 : 0), 0, Color, kX0, kY0, 0, 0};
            V[1] = {uint16_t(Stretched ? 9
                             : Scaled  ? 23
                                       : kX1 - kX0),
                    uint16_t(Scaled || Stretched ? 3 : kY1 - kY0),
                    Color,
                    kX1,
                    kY1,
                    0,
                    0};
        }
        else
        {
            V[0] = {0, 0, Color, kX0, kY0, 0, 0};
            V[1] = {0, 0, Color, kX1, kY1, 0, 0};
        }
        sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
        End();
        return Snapshot();
    }

    // A 64 x 16 texture of random bits (read as any format, in either
    // layout) and a random palette.
    struct RandomTexture
    {
        uint32_t* Texels;
        uint32_t* Palette;
    };
    RandomTexture MakeRandomTexture(uint32_t Seed)
    {
        RandomTexture T{Scratch<uint32_t>(64 * 16 * 4), Scratch<uint32_t>(256)};
        FillScrambled(T.Texels, 64 * 16, Seed);
        FillScrambled(T.Palette, 256, Seed);
        return T;
    }
    // Binds it to the unit as the given format, layout and wrap, through the
    // palette with the given format, shift, mask and start.
    void BindRandomTexture(host::ge::TextureUnit& Unit, const RandomTexture& T, int32_t Format,
                           int32_t Swizzle, bool Clamp, int32_t ClutFormat, int32_t Shift, int32_t Mask,
                           int32_t Start)
    {
        Begin();
        sceGuEnable(GU_TEXTURE_2D);
        sceGuClutMode(ClutFormat, Shift, Mask, Start);
        sceGuClutLoad(32, T.Palette);
        sceGuTexMode(Format, 0, 0, Swizzle);
        sceGuTexImage(0, 64, 16, 64, T.Texels);
        sceGuTexWrap(Clamp ? GU_CLAMP : GU_REPEAT, Clamp ? GU_CLAMP : GU_REPEAT);
        End();
        ASSERT_TRUE(host::ge::BindTexture(Unit));
    }
};

TEST_F(GeRows, PlainSpriteRowsWriteWhatThePerFragmentPathWrites)
{
    auto* Texels = Scratch<uint32_t>(64 * 8 * 4);
    uint32_t Seed = 99;
    for (int32_t I = 0; I < 64 * 8; ++I)
    {
        Texels[I] = Scramble(Seed);
        if (I % 7 == 0) Texels[I] |= 0xFF000000u; // opaque and clear texels among the rest
        if (I % 11 == 0) Texels[I] &= 0x00FFFFFFu;
    }
    for (int32_t Format : {GU_PSM_5650, GU_PSM_5551, GU_PSM_4444, GU_PSM_8888})
        for (int32_t Blend = 0; Blend < 5; ++Blend)
            for (int32_t Texture = 0; Texture < 11; ++Texture)
                for (bool Dither : {false, true})
                    for (bool SetStencil : {false, true})
                    {
                        const RowCase C{Format, Blend, Texture, Dither, SetStencil};
                        FillBuffer(0x1234u + uint32_t(Format));
                        const std::vector<uint8_t> Before = Snapshot();
                        const std::vector<uint8_t> Plain = Draw(C, Texels, false);
                        ASSERT_NE(Plain, Before);
                        const std::vector<uint8_t> General = Draw(C, Texels, true);
                        EXPECT_EQ(Plain, General)
                            << "format " << Format << ", blend " << Blend << ", texture " << Texture
                            << ", dither " << Dither << ", stencil " << SetStencil;
                    }
    // Unscaled rows of 16-bit textures, whose texels the plain row reads in
    // place.
    for (int32_t Format : {GU_PSM_5650, GU_PSM_8888})
        for (int32_t TexFormat : {GU_PSM_5650, GU_PSM_5551, GU_PSM_4444})
            for (int32_t Blend = 0; Blend < 4; ++Blend)
                for (int32_t Texture : {1, 2, 4})
                    for (bool Dither : {false, true})
                    {
                        const RowCase C{Format, Blend, Texture, Dither, Blend == 1, TexFormat};
                        const std::vector<uint8_t> Plain = Draw(C, Texels, false);
                        EXPECT_EQ(Plain, Draw(C, Texels, true))
                            << "format " << Format << ", texture format " << TexFormat << ", blend " << Blend
                            << ", texture " << Texture << ", dither " << Dither;
                    }
}

TEST_F(GeRows, ASpriteReadingTheRowItWritesSeesTheRowAsItWasBefore)
{
    // A frame buffer drawn onto itself, each row from the same row
    // shifted left or right (the texels overlap the pixels written) or from
    // another row: every pixel takes the texel as it was before the row was
    // drawn, as through the per-fragment path.
    for (int32_t Format : {GU_PSM_5650, GU_PSM_5551, GU_PSM_4444, GU_PSM_8888})
        for (int32_t Blend : {0, 3})
            for (int32_t Shift : {-3, 0, 5})
                for (int32_t Down : {0, 1})
                {
                    std::vector<uint8_t> Drawn[2];
                    for (bool PerFragment : {false, true})
                    {
                        FillBuffer(0x777u + uint32_t(Format));
                        Begin(Format);
                        auto Set = [](int32_t State, bool On)
                        { On ? sceGuEnable(State) : sceGuDisable(State); };
                        Set(GU_BLEND, Blend != 0);
                        sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF);
                        sceGuSendCommandi(host::ge::CTST, GU_ALWAYS);
                        Set(GU_COLOR_TEST, PerFragment);
                        Set(GU_DITHER, false);
                        Set(GU_FRAGMENT_2X, false);
                        Set(GU_STENCIL_TEST, false);
                        sceGuEnable(GU_TEXTURE_2D);
                        sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
                        sceGuTexMode(Format, 0, 0, 0);
                        sceGuTexImage(0, 512, 32, kStride,
                                      static_cast<uint8_t*>(sceGeEdramGetAddr()) + kFrameOffset);
                        sceGuTexWrap(GU_CLAMP, GU_CLAMP);
                        sceGuTexFilter(GU_NEAREST, GU_NEAREST);
                        auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
                        const int16_t X0 = 8, X1 = 45, Y0 = 2, Y1 = 14;
                        V[0] = {uint16_t(X0 + Shift), uint16_t(Y0 + Down), 0xFFFFFFFF, X0, Y0, 0, 0};
                        V[1] = {uint16_t(X1 + Shift), uint16_t(Y1 + Down), 0xFFFFFFFF, X1, Y1, 0, 0};
                        sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
                        End();
                        Drawn[PerFragment] = Snapshot();
                    }
                    EXPECT_EQ(Drawn[0], Drawn[1]) << "format " << Format << ", blend " << Blend << ", shift "
                                                  << Shift << ", down " << Down;
                }
}

TEST_F(GeRows, ASpritesRowSamplerGivesEachTexelByTexelSample)
{
    // 64 x 16 texels of each format, random bits, either layout (the
    // sampler reads random bits as well in swizzled order); the indexed
    // ones through a random palette with a shift, mask and start.
    const RandomTexture Texture = MakeRandomTexture(7);
    struct Axis
    {
        float Start, Step;
        int32_t Count;
    } Axes[] = {
        {0.5f, 1.0f, 40},   // texel centres, one a pixel
        {0.25f, 1.0f, 45},  // between centres, one a pixel
        {1.0f, 2.0f, 30},   // halved: every pair weighed evenly
        {0.0f, 0.5f, 61},   // doubled
        {3.3f, 0.77f, 53},  // an uneven scale
        {-5.2f, 1.3f, 50},  // over the edge: wrapped or clamped
        {60.0f, -0.9f, 37}, // backwards
        {2.7f, 0.0f, 33},   // one texel stretched over the row
    };
    auto Unit = std::make_unique<host::ge::TextureUnit>();
    struct Clut
    {
        int32_t Format, Shift, Mask, Start;
    } Cluts[] = {{GU_PSM_8888, 0, 0xFF, 0}, {GU_PSM_5650, 1, 0x7F, 0}, {GU_PSM_4444, 2, 0x1F, 3}};
    for (int32_t Format :
         {GU_PSM_5650, GU_PSM_5551, GU_PSM_4444, GU_PSM_8888, GU_PSM_T4, GU_PSM_T8, GU_PSM_T16, GU_PSM_T32})
        for (int32_t Swizzle : {0, 1})
            for (bool Clamp : {false, true})
            {
                const Clut& P = Cluts[(Format + Swizzle + Clamp) % 3];
                BindRandomTexture(*Unit, Texture, Format, Swizzle, Clamp, P.Format, P.Shift, P.Mask, P.Start);
                if (HasFatalFailure()) return;
                const host::ge::RowSampler Sample = host::ge::ChooseRowSampler(*Unit);
                for (const Axis& A : Axes)
                    for (bool Linear : {false, true})
                        for (float V : {2.5f, 2.75f, 9.1f})
                        {
                            host::ge::AxisSample Columns[64], Row;
                            host::ge::PrepareAxis(*Unit, false, A.Start, A.Step, A.Count, Linear, Columns);
                            host::ge::PrepareAxis(*Unit, true, V, 0.0f, 1, Linear, &Row);
                            host::ge::ColumnTable Table;
                            const host::ge::ColumnPlan Plan = host::ge::PlanColumns(Columns, A.Count, Table);
                            uint32_t Got[64];
                            Sample(*Unit, Columns, A.Count, Row, Plan, Got);
                            for (int32_t I = 0; I < A.Count; ++I)
                                ASSERT_EQ(Got[I], host::ge::SamplePrepared(*Unit, Columns[I], Row))
                                    << "format " << Format << ", swizzled " << Swizzle << ", clamp " << Clamp
                                    << ", start " << A.Start << ", step " << A.Step << ", linear " << Linear
                                    << ", v " << V << ", pixel " << I;
                        }
            }
}

TEST_F(GeRows, ARowSamplerKeepingWeighedRowsGivesEachTexelByTexelSample)
{
    // A stretched sprite's rows in any order (down in small steps, back up,
    // the same row again, jumps, the clamped edge where both texel rows are
    // one, texel centres): each row sampled through the kept texel rows
    // equals the sample texel by texel.
    const RandomTexture Texture = MakeRandomTexture(11);
    const float Rows[] = {2.5f, 2.75f, 3.0f, 3.25f, 3.5f,  3.5f,  3.8f, 2.6f, 2.2f, 9.1f,
                          9.4f, 0.1f,  0.3f, 15.7f, 15.9f, 15.5f, 1.5f, 1.6f, 8.6f, 8.4f};
    auto Unit = std::make_unique<host::ge::TextureUnit>();
    for (int32_t Format : {GU_PSM_5650, GU_PSM_8888, GU_PSM_T4, GU_PSM_T32})
        for (int32_t Swizzle : {0, 1})
            for (bool Clamp : {false, true})
            {
                BindRandomTexture(*Unit, Texture, Format, Swizzle, Clamp, GU_PSM_8888, 1, 0xFF, 0);
                if (HasFatalFailure()) return;
                const host::ge::RowSampler Sample = host::ge::ChooseRowSampler(*Unit);
                // Doubled, at an uneven scale, and over the edge.
                struct
                {
                    float Start, Step;
                    int32_t Count;
                } const Axes[] = {{0.0f, 0.5f, 61}, {3.3f, 0.77f, 53}, {-5.2f, 1.3f, 50}};
                for (const auto& Axis : Axes)
                {
                    const int32_t Count = Axis.Count;
                    host::ge::AxisSample Columns[64];
                    host::ge::PrepareAxis(*Unit, false, Axis.Start, Axis.Step, Count, true, Columns);
                    host::ge::ColumnTable Table;
                    host::ge::ColumnPlan Plan = host::ge::PlanColumns(Columns, Count, Table);
                    ASSERT_EQ(Plan.Kind, host::ge::kRunSpan);
                    auto Cache = std::make_unique<host::ge::RowCache>();
                    Plan.Cache = Cache.get();
                    for (float V : Rows)
                    {
                        host::ge::AxisSample Row;
                        host::ge::PrepareAxis(*Unit, true, V, 0.0f, 1, true, &Row);
                        uint32_t Got[64];
                        Sample(*Unit, Columns, Count, Row, Plan, Got);
                        for (int32_t I = 0; I < Count; ++I)
                            ASSERT_EQ(Got[I], host::ge::SamplePrepared(*Unit, Columns[I], Row))
                                << "format " << Format << ", swizzled " << Swizzle << ", clamp " << Clamp
                                << ", start " << Axis.Start << ", step " << Axis.Step << ", v " << V
                                << ", pixel " << I;
                    }
                }
            }
}

TEST_F(GeRows, AStretchedFilteredSpriteOverItsOwnTexelsReadsEachRowAsTheRowsAboveLeftIt)
{
    // An 8888 frame buffer drawn onto itself at twice the size, filtered,
    // the texels above, on or below the rows written: each row takes its
    // texels as the rows drawn before it left them (computed here row by
    // row, each row read whole before it is written; the colour written,
    // the stencil kept).
    auto* Edram = static_cast<uint8_t*>(sceGeEdramGetAddr()) + kFrameOffset;
    auto Unit = std::make_unique<host::ge::TextureUnit>();
    constexpr int16_t X0 = 8, X1 = 48, Y0 = 10, Y1 = 34; // 40 x 24 pixels from 20 x 12 texels
    for (int32_t Down : {-14, -9, -4, 0, 5, 12})
        for (int32_t Across : {-6, 0, 7})
        {
            const uint16_t U0 = uint16_t(X0 + Across + 6), V0 = uint16_t(Y0 + Down + 6);
            uint32_t Seed = 0x51u + uint32_t(Down * 31 + Across);
            auto Fill = [&]
            {
                for (int32_t Y = 0; Y < 64; ++Y)
                    for (int32_t X = 0; X < 64; ++X)
                    {
                        const uint32_t V = Scramble(Seed);
                        std::memcpy(Edram + (Y * kStride + X) * 4, &V, 4);
                    }
            };
            auto Texture = [&]
            {
                sceGuEnable(GU_TEXTURE_2D);
                sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
                sceGuTexMode(GU_PSM_8888, 0, 0, 0);
                sceGuTexImage(0, 512, 64, kStride, Edram);
                sceGuTexWrap(GU_CLAMP, GU_CLAMP);
                sceGuTexFilter(GU_LINEAR, GU_LINEAR);
            };
            // The expected frame, from the texels as they are before the draw.
            Fill();
            Begin();
            Texture();
            End();
            ASSERT_TRUE(host::ge::BindTexture(*Unit));
            host::ge::AxisSample Columns[X1 - X0], Rows[Y1 - Y0];
            host::ge::PrepareAxis(*Unit, false, float(U0) + 0.25f, 0.5f, X1 - X0, true, Columns);
            host::ge::PrepareAxis(*Unit, true, float(V0) + 0.25f, 0.5f, Y1 - Y0, true, Rows);
            for (int32_t Y = Y0; Y < Y1; ++Y)
            {
                uint32_t Row[X1 - X0];
                for (int32_t X = X0; X < X1; ++X)
                    Row[X - X0] = host::ge::SamplePrepared(*Unit, Columns[X - X0], Rows[Y - Y0]);
                for (int32_t X = X0; X < X1; ++X)
                {
                    uint8_t* At = Edram + (Y * kStride + X) * 4;
                    std::memcpy(At, &Row[X - X0], 3);
                }
            }
            std::vector<uint8_t> Expected(Edram, Edram + 64 * kStride * 4);
            // The sprite.
            Seed = 0x51u + uint32_t(Down * 31 + Across);
            Fill();
            Begin();
            Texture();
            sceGuDisable(GU_BLEND);
            sceGuDisable(GU_DITHER);
            sceGuDisable(GU_STENCIL_TEST);
            auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
            V[0] = {U0, V0, 0xFFFFFFFF, X0, Y0, 0, 0};
            V[1] = {uint16_t(U0 + (X1 - X0) / 2), uint16_t(V0 + (Y1 - Y0) / 2), 0xFFFFFFFF, X1, Y1, 0, 0};
            sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
            End();
            EXPECT_TRUE(std::equal(Expected.begin(), Expected.end(), Edram))
                << "texels " << Down << " rows down, " << Across << " columns across";
        }
}

#if defined(HALVORN_GE_SIMD)
TEST(GeRowsSimd, SixteenBitPixelsWidenAlikeByShiftsAndByMultiplies)
{
    // Every 16-bit value in each 16-bit format.
    using namespace host::ge::simd;
    auto Same = [](__m128i A, __m128i B) { return _mm_movemask_epi8(_mm_cmpeq_epi16(A, B)) == 0xFFFF; };
    auto Check = [&](auto Format)
    {
        constexpr int Fmt = decltype(Format)::value;
        for (int32_t First = 0; First < 65536; First += 8)
        {
            const __m128i P = _mm_add_epi16(Splat16(First), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
            const Planar Shifted = Widen16<Fmt>(P), Multiplied = Widen16ByMultiply<Fmt>(P);
            ASSERT_TRUE(Same(Shifted.R, Multiplied.R) && Same(Shifted.G, Multiplied.G) &&
                        Same(Shifted.B, Multiplied.B) && Same(Shifted.A, Multiplied.A))
                << "format " << Fmt << ", pixels from " << First;
        }
    };
    Check(std::integral_constant<int, 0>());
    Check(std::integral_constant<int, 1>());
    Check(std::integral_constant<int, 2>());
}
#endif

TEST_F(GeRows, APreparedAxisGivesEachCoordinatesOwnTexels)
{
    // A row of coordinates prepared together (stepped or listed) gives each coordinate's texel
    // pair and weight as preparing it alone does, in range, beyond 32-bit
    // texel numbers and at infinities and NaN.
    struct Axis
    {
        float Start, Step;
        int32_t Count;
    } Axes[] = {
        {0.5f, 1.0f, 9},    {-5.2f, 1.3f, 50},   {60.0f, -0.9f, 37},   {-3e9f, 4e8f, 22}, {1e30f, 0.0f, 6},
        {-1e30f, 1e29f, 7}, {0.0f, INFINITY, 5}, {-INFINITY, 1.0f, 5}, {NAN, 1.0f, 6},    {2.5f, 0.1f, 1023},
    };
    auto Unit = std::make_unique<host::ge::TextureUnit>();
    Unit->Width = 64, Unit->Height = 16;
    static host::ge::AxisSample Together[1024];
    for (bool Vertical : {false, true})
        for (bool Clamp : {false, true})
            for (bool Linear : {false, true})
                for (const Axis& A : Axes)
                {
                    Unit->ClampU = Unit->ClampV = Clamp;
                    host::ge::PrepareAxis(*Unit, Vertical, A.Start, A.Step, A.Count, Linear, Together);
                    // The same coordinates given one by one.
                    static float Coordinates[1024];
                    static host::ge::AxisSample Listed[1024];
                    for (int32_t I = 0; I < A.Count; ++I)
                        Coordinates[I] = A.Start + A.Step * float(I);
                    host::ge::PrepareCoordinates(*Unit, Vertical, Coordinates, A.Count, Linear, Listed);
                    for (int32_t I = 0; I < A.Count; ++I)
                    {
                        host::ge::AxisSample Alone;
                        host::ge::PrepareAxis(*Unit, Vertical, A.Start + A.Step * float(I), 0.0f, 1, Linear,
                                              &Alone);
                        ASSERT_TRUE(Together[I].A == Alone.A && Together[I].B == Alone.B &&
                                    Together[I].W == Alone.W && Listed[I].A == Alone.A &&
                                    Listed[I].B == Alone.B && Listed[I].W == Alone.W)
                            << "vertical " << Vertical << ", clamp " << Clamp << ", linear " << Linear
                            << ", start " << A.Start << ", step " << A.Step << ", coordinate " << I;
                    }
                }
}

TEST_F(GeRows, ASpanSamplerGivesEachPointSample)
{
    // A triangle's span steps u, v and q from pixel to pixel; each pixel's
    // texel must be the texture's sample at (u / q, v / q) as the span
    // computes it, for every stored format, either layout and filter, and
    // nothing past the span is written.
    auto* Texels = Scratch<uint32_t>(64 * 16 * 4);
    uint32_t Seed = 3;
    FillScrambled(Texels, 64 * 16, Seed);
    struct Span
    {
        float U, V, Q, DU, DV, DQ;
        int32_t Count;
    } Spans[] = {
        {0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 40},         // texel centres
        {3.3f, 7.9f, 1.0f, 0.77f, 0.31f, 0.0f, 53},       // uneven steps
        {-5.2f, 2.1f, 1.0f, 1.3f, -0.4f, 0.0f, 70},       // over the edges
        {2.0f, 3.0f, 0.5f, 0.9f, 0.2f, 0.01f, 90},        // in perspective
        {100.0f, -40.0f, 2.0f, -3.1f, 1.7f, -0.003f, 66}, // far outside, backwards
        {3e9f, -5e9f, 1.0f, -7e8f, 9e8f, 0.0f, 23},       // beyond 32-bit texel numbers
        {0.0f, 1.5f, 0.02f, 0.25f, 0.5f, -0.005f, 17},    // q through zero: infinities
        {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 11},         // q zero from the start: NaN at 0 / 0
        {3.3f, 7.9f, 0.9f, 0.77f, 0.31f, 0.01f, 3},       // a few pixels
        {-5.2f, 2.1f, 1.0f, 1.3f, -0.4f, 0.0f, 1},        // one
    };
    auto Unit = std::make_unique<host::ge::TextureUnit>();
    for (int32_t Format : {GU_PSM_5650, GU_PSM_5551, GU_PSM_4444, GU_PSM_8888})
        for (int32_t Swizzle : {0, 1})
            for (bool Clamp : {false, true})
            {
                Begin();
                sceGuEnable(GU_TEXTURE_2D);
                sceGuTexMode(Format, 0, 0, Swizzle);
                sceGuTexImage(0, 64, 16, 64, Texels);
                sceGuTexWrap(Clamp ? GU_CLAMP : GU_REPEAT, Clamp ? GU_CLAMP : GU_REPEAT);
                End();
                ASSERT_TRUE(host::ge::BindTexture(*Unit));
                for (const Span& S : Spans)
                    for (bool Linear : {false, true})
                        for (bool Perspective : {false, true})
                        {
                            uint32_t Got[128];
                            std::fill(std::begin(Got), std::end(Got), 0xDEADBEEFu);
                            host::ge::ChooseSpanSampler(*Unit, Linear, Perspective)(
                                *Unit, S.U, S.V, S.Q, S.DU, S.DV, S.DQ, S.Count, Got);
                            // Nothing written past the span.
                            ASSERT_TRUE(std::all_of(Got + S.Count, std::end(Got),
                                                    [](uint32_t V) { return V == 0xDEADBEEFu; }));
                            float U = S.U, V = S.V, Q = S.Q;
                            for (int32_t I = 0; I < S.Count; ++I)
                            {
                                const float Inv = Perspective ? 1.0f / Q : 1.0f;
                                const float Su = Perspective ? U * Inv : U, Sv = Perspective ? V * Inv : V;
                                ASSERT_EQ(Got[I], host::ge::SampleTexture(*Unit, Su, Sv, Linear))
                                    << "format " << Format << ", swizzled " << Swizzle << ", clamp " << Clamp
                                    << ", linear " << Linear << ", perspective " << Perspective << ", pixel "
                                    << I;
                                U += S.DU;
                                V += S.DV;
                                if (Perspective) Q += S.DQ;
                            }
                        }
            }
}
} // namespace
