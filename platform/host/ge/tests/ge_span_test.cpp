// Rows drawn a span at a time: the dithered copy into a 16-bit buffer, the
// blend with two white fixed colours, and a stencil test that keeps every
// value, each against the rule.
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
} // namespace
