// Rows drawn a span at a time: the dithered copy into a 16-bit buffer, the
// blend with two white fixed colours, stencil tests that keep or set every
// value, triangles under each depth function, and textured triangles under
// the alpha test, doubling and a depth-tested stencil, each against the rule.
#include "platform/host/ge/tests/ge_fixture.h"

#include <algorithm>

namespace
{
using namespace ge_test;

TEST_F(GeBench, ADitheredCopyInto565AddsTheMatrixEntryBeforeNarrowing)
{
    // A 32-bit texture of one grey per column, copied 1:1 into 5-6-5 with
    // a dither matrix whose entries differ by column and row.
    auto* Texels = Scratch<uint32_t>(8 * 4 * 4);
    for (uint32_t Y = 0; Y < 4; ++Y)
        for (uint32_t X = 0; X < 8; ++X)
            Texels[Y * 8 + X] = Rgba(100 + X, 101 + X, 102 + X);
    const int32_t Matrix[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};
    Begin(GU_PSM_5650);
    sceGuEnable(GU_DITHER);
    sceGuSetDither(Matrix);
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexImage(0, 8, 4, 8, Texels);
    auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
    V[0] = {0, 0, 0xFFFFFFFF, 0, 0, 0, 0};
    V[1] = {8, 4, 0xFFFFFFFF, 8, 4, 0, 0};
    sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
    End();
    for (int32_t Y = 0; Y < 4; ++Y)
        for (int32_t X = 0; X < 8; ++X)
        {
            const int32_t D = Matrix[Y * 4 + (X & 3)];
            auto Five = [](int32_t C) { return uint32_t((C >> 3) << 3 | (C >> 3) >> 2); };
            auto Six = [](int32_t C) { return uint32_t((C >> 2) << 2 | (C >> 2) >> 4); };
            const uint32_t Want = Rgba(Five(100 + X + D), Six(101 + X + D), Five(102 + X + D));
            EXPECT_EQ(Rgb(X, Y), Want & 0xFFFFFF) << X << ", " << Y;
        }
}

TEST_F(GeBench, WhiteFixedBlendColoursAddAndSaturate)
{
    struct Case
    {
        uint32_t Dest, Source, Want;
    } Cases[] = {
        {Rgba(50, 0, 255), Rgba(60, 0, 1), Rgba(110, 0, 255)},
        {Rgba(200, 128, 1), Rgba(100, 127, 2), Rgba(255, 255, 3)},
    };
    for (int32_t Format : {GU_PSM_8888, GU_PSM_4444})
        for (const Case& C : Cases)
        {
            Begin(Format);
            ClearTo(C.Dest, 0x5A);
            sceGuEnable(GU_BLEND);
            sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF);
            Rect(0, 0, 4, 4, C.Source);
            End();
            auto Stored = [&](uint32_t Color)
            {
                if (Format == GU_PSM_8888) return Color & 0xFFFFFF;
                uint32_t Out = 0;
                for (int32_t Shift = 0; Shift < 24; Shift += 8)
                    Out |= (((Color >> Shift) & 0xFF) >> 4) * 0x11 << Shift;
                return Out;
            };
            // The destination as stored, plus the source, saturated.
            const uint32_t Dest = Stored(C.Dest);
            uint32_t Want = 0;
            for (int32_t Shift = 0; Shift < 24; Shift += 8)
                Want |= std::min(((Dest >> Shift) & 0xFF) + ((C.Source >> Shift) & 0xFF), 255u) << Shift;
            EXPECT_EQ(Rgb(2, 2), Stored(Want)) << Format;
            EXPECT_EQ(Pixel(2, 2) >> 24, Format == GU_PSM_8888 ? 0x5Au : 0x55u) << "the stencil stays";
        }
}

TEST_F(GeBench, AStencilTestThatAlwaysPassesAndKeepsLeavesTheStencilBits)
{
    // Keep on every outcome, function always: the colour is written and
    // the stencil bits read back as they were, in each format that has them.
    struct Case
    {
        int32_t Format;
        uint32_t Stencil, Want;
    } Cases[] = {{GU_PSM_5551, 0x80, 255},
                 {GU_PSM_5551, 0x10, 0},
                 {GU_PSM_4444, 0x70, 0x77},
                 {GU_PSM_8888, 0x3C, 0x3C}};
    for (const Case& C : Cases)
        for (bool Blend : {false, true})
        {
            Begin(C.Format);
            ClearTo(Rgba(0, 0, 0), C.Stencil);
            sceGuEnable(GU_STENCIL_TEST);
            sceGuStencilFunc(GU_ALWAYS, 0xFF, 0xFF);
            sceGuStencilOp(GU_KEEP, GU_KEEP, GU_KEEP);
            if (Blend)
            {
                sceGuEnable(GU_BLEND);
                sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
            }
            Rect(0, 0, 4, 4, Rgba(255, 255, 255, 255));
            End();
            EXPECT_EQ(Rgb(1, 1), 0xFFFFFFu) << C.Format;
            EXPECT_EQ(Pixel(1, 1) >> 24, C.Want) << C.Format << (Blend ? " blended" : "");
        }
}

TEST_F(GeBench, AStencilTestThatAlwaysPassesAndSetsGivesEveryPixelTheValue)
{
    // Zero or replace with 0xC3 on passing, over stencil 0x3C.
    struct Case
    {
        int32_t Format, Pass;
        uint32_t Want;
    } Cases[] = {{GU_PSM_5551, GU_REPLACE, 255},
                 {GU_PSM_5551, GU_ZERO, 0},
                 {GU_PSM_4444, GU_REPLACE, 0xCC},
                 {GU_PSM_8888, GU_REPLACE, 0xC3},
                 {GU_PSM_8888, GU_ZERO, 0}};
    for (const Case& C : Cases)
        for (bool Blend : {false, true})
        {
            Begin(C.Format);
            ClearTo(Rgba(0, 0, 0), 0x3C);
            sceGuEnable(GU_STENCIL_TEST);
            sceGuStencilFunc(GU_ALWAYS, 0xC3, 0xFF);
            sceGuStencilOp(GU_KEEP, GU_KEEP, C.Pass);
            if (Blend)
            {
                sceGuEnable(GU_BLEND);
                sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF);
            }
            Rect(0, 0, 4, 4, Rgba(255, 255, 255, 255));
            End();
            EXPECT_EQ(Rgb(1, 1), 0xFFFFFFu) << C.Format;
            EXPECT_EQ(Pixel(1, 1) >> 24, C.Want)
                << C.Format << " pass op " << C.Pass << (Blend ? " blended" : "");
        }
}

TEST_F(GeBench, TrianglesMeetTheDepthBufferUnderEachFunction)
{
    // Three through-mode quads of two triangles at depths 500, 1000 and
    // 1500 over a buffer at 1000; the colour runs from black to white along
    // x, so a drawn pixel shows its place in the gradient.
    const bool Want[8][3] = {
        {false, false, false}, {true, true, true},  {false, true, false}, {true, false, true},
        {true, false, false},  {true, true, false}, {false, false, true}, {false, true, true},
    };
    for (int32_t F = 0; F < 8; ++F)
        for (int32_t Writes = 0; Writes < 2; ++Writes)
        {
            Begin();
            ClearTo(Rgba(1, 2, 3), 0, 1000);
            sceGuEnable(GU_DEPTH_TEST);
            sceGuDepthFunc(F);
            sceGuDepthMask(Writes ? 0 : 1);
            for (int32_t I = 0; I < 3; ++I)
            {
                auto* V = static_cast<FloatVertex*>(sceGuGetMemory(6 * sizeof(FloatVertex)));
                const float X0 = float(I * 20), X1 = X0 + 16, Z = float(500 * (I + 1));
                const uint32_t Black = Rgba(0, 0, 0), White = Rgba(255, 255, 255);
                V[0] = {Black, X0, 0, Z};
                V[1] = {White, X1, 0, Z};
                V[2] = {Black, X0, 8, Z};
                V[3] = {Black, X0, 8, Z};
                V[4] = {White, X1, 0, Z};
                V[5] = {White, X1, 8, Z};
                sceGuDrawArray(GU_TRIANGLES, kFloatVertexType | GU_TRANSFORM_2D, 6, nullptr, V);
            }
            End();
            for (int32_t I = 0; I < 3; ++I)
            {
                // Pixel column 8 of 16: its centre 8.5 / 16 of the way.
                const uint32_t Grey = uint32_t(8.5f / 16.0f * 255.0f + 0.5f);
                const uint32_t Drawn = Rgb(I * 20 + 8, 2);
                if (Want[F][I])
                    EXPECT_TRUE(Near(Drawn, Rgba(Grey, Grey, Grey))) << "function " << F << " quad " << I;
                else
                    EXPECT_EQ(Drawn, Rgba(1, 2, 3) & 0xFFFFFF) << "function " << F << " quad " << I;
                EXPECT_EQ(Depth(I * 20 + 8, 2), Writes && Want[F][I] ? 500 * (I + 1) : 1000)
                    << "function " << F << " quad " << I;
            }
        }
}

TEST_F(GeBench, AnAlphaTestedDoubledTriangleLeavesFailedPixelsAsTheyWere)
{
    // A 4 x 1 texture whose alpha is 0, 8, 9 and 255 by column, modulated
    // and doubled, under "alpha greater than 8", the depth test "less" and
    // a stencil that always passes and replaces (kept on a failed depth).
    // The left quad (depth 500) lies in front of the buffer's 1000, the
    // right one (1500) behind.
    auto* Texels = Scratch<uint32_t>(4);
    const uint32_t Alphas[4] = {0, 8, 9, 255};
    for (uint32_t X = 0; X < 4; ++X)
        Texels[X] = Rgba(100, 150, 200, Alphas[X]);
    Begin();
    ClearTo(Rgba(10, 20, 30), 0x3C, 1000);
    sceGuEnable(GU_TEXTURE_2D);
    sceGuEnable(GU_FRAGMENT_2X);
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexImage(0, 4, 1, 4, Texels);
    sceGuEnable(GU_ALPHA_TEST);
    sceGuAlphaFunc(GU_GREATER, 8, 0xFF);
    sceGuEnable(GU_DEPTH_TEST);
    sceGuDepthFunc(GU_LESS);
    sceGuEnable(GU_STENCIL_TEST);
    sceGuStencilFunc(GU_ALWAYS, 0xC3, 0xFF);
    sceGuStencilOp(GU_REPLACE, GU_KEEP, GU_REPLACE);
    const uint32_t Shade = Rgba(200, 128, 255);
    for (int16_t Quad = 0; Quad < 2; ++Quad)
    {
        auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(6 * sizeof(TexturedVertex)));
        const int16_t X0 = int16_t(Quad * 8), X1 = int16_t(X0 + 8), Z = int16_t(500 + 1000 * Quad);
        V[0] = {0, 0, Shade, X0, 0, Z, 0};
        V[1] = {4, 0, Shade, X1, 0, Z, 0};
        V[2] = {0, 1, Shade, X0, 4, Z, 0};
        V[3] = {0, 1, Shade, X0, 4, Z, 0};
        V[4] = {4, 0, Shade, X1, 0, Z, 0};
        V[5] = {4, 1, Shade, X1, 4, Z, 0};
        sceGuDrawArray(GU_TRIANGLES, kTexturedVertexType, 6, nullptr, V);
    }
    End();
    auto Doubled = [](uint32_t C, uint32_t T) { return std::min(2 * ((C * T + 127) / 255), 255u); };
    for (int32_t X = 0; X < 16; ++X)
        for (int32_t Y = 0; Y < 4; Y += 3)
        {
            const bool Drawn = X < 8 && Alphas[X / 2] > 8;
            const uint32_t Want = Drawn ? Rgba(Doubled(200, 100), Doubled(128, 150), Doubled(255, 200), 0xC3)
                                        : Rgba(10, 20, 30, 0x3C);
            EXPECT_EQ(Pixel(X, Y), Want) << X << ", " << Y;
            EXPECT_EQ(Depth(X, Y), Drawn ? 500 : 1000) << X << ", " << Y;
        }
}

TEST_F(GeBench, SourceAlphaBlendOfClearHalfAndOpaqueTexels)
{
    // A 3 x 1 texture of alphas 0, 128 and 255 over a destination of
    // (40, 80, 120): clear keeps the destination, opaque gives the texel.
    auto* Texels = Scratch<uint32_t>(4);
    const uint32_t Alphas[3] = {0, 128, 255};
    for (uint32_t X = 0; X < 3; ++X)
        Texels[X] = Rgba(200, 100, 50, Alphas[X]);
    Texels[3] = 0;
    Begin();
    ClearTo(Rgba(40, 80, 120));
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexImage(0, 4, 1, 4, Texels);
    sceGuEnable(GU_BLEND);
    sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
    auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
    V[0] = {0, 0, 0xFFFFFFFF, 0, 0, 0, 0};
    V[1] = {3, 1, 0xFFFFFFFF, 3, 1, 0, 0};
    sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
    End();
    auto Mix = [](uint32_t S, uint32_t D, uint32_t A) { return (S * A + D * (255 - A) + 127) / 255; };
    for (int32_t X = 0; X < 3; ++X)
        EXPECT_EQ(Rgb(X, 0),
                  Rgba(Mix(200, 40, Alphas[X]), Mix(100, 80, Alphas[X]), Mix(50, 120, Alphas[X])) & 0xFFFFFF)
            << "alpha " << Alphas[X];
}
} // namespace
