// Texture reads: indexed texels through each palette format and the
// palette's shift, mask and start; swizzled against linear uploads of the
// same texels; wrap and clamp; bilinear filtering.
#include "platform/host/ge/tests/ge_fixture.h"

namespace
{
using namespace ge_test;

// Draws the texture bound by Bind 1:1 at (0, 0), W x H texels, replacing the
// colour, nearest filtering.
template <typename F> void DrawTexture(int32_t W, int32_t H, F Bind)
{
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGBA);
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
    sceGuTexWrap(GU_REPEAT, GU_REPEAT);
    Bind();
    auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
    V[0] = {0, 0, 0xFFFFFFFF, 0, 0, 0, 0};
    V[1] = {uint16_t(W), uint16_t(H), 0xFFFFFFFF, int16_t(W), int16_t(H), 0, 0};
    sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
}

TEST_F(GeBench, IndexedTexelsGoThroughEachPaletteFormat)
{
    struct Case
    {
        int32_t ClutFormat;
        uint32_t Entry; // the palette entry, 16 or 32 bits
        uint32_t Want;  // R, G, B as the format's rule widens them
    } Cases[] = {
        {GU_PSM_5650, 0x07E0, Rgba(0, 255, 0)},
        {GU_PSM_5650, 0x801F, Rgba(255, 0, 132)}, // B 16 -> 16 << 3 | 16 >> 2
        {GU_PSM_5551, 0x7C00, Rgba(0, 0, 255)},
        {GU_PSM_4444, 0x4321, Rgba(0x11, 0x22, 0x33)},
        {GU_PSM_8888, 0x80402010, Rgba(0x10, 0x20, 0x40)},
    };
    for (const Case& C : Cases)
    {
        // An 8-bit texture of index 5 everywhere; the palette holds the entry at 5.
        auto* Texels = Scratch(16 * 16);
        std::memset(Texels, 5, 16 * 16);
        const bool Wide = C.ClutFormat == GU_PSM_8888;
        auto* Palette = Scratch(1024);
        if (Wide)
            std::memcpy(Palette + 5 * 4, &C.Entry, 4);
        else
        {
            const uint16_t E = uint16_t(C.Entry);
            std::memcpy(Palette + 5 * 2, &E, 2);
        }
        Begin();
        DrawTexture(16, 16,
                    [&]
                    {
                        sceGuClutMode(C.ClutFormat, 0, 0xFF, 0);
                        sceGuClutLoad(Wide ? 32 : 16, Palette);
                        sceGuTexMode(GU_PSM_T8, 0, 0, 0);
                        sceGuTexImage(0, 16, 16, 16, Texels);
                    });
        End();
        EXPECT_EQ(Rgb(7, 7), C.Want & 0xFFFFFF) << "palette format " << C.ClutFormat;
    }
}

TEST_F(GeBench, ThePalettesShiftMaskAndStartPickTheEntry)
{
    // Texel 0xAB, shift 4, mask 0x0F, start 1 (16 entries): entry
    // ((0xAB >> 4) & 0x0F) | 16 = 26. A 4-bit texture reads its low nibble at
    // even columns and its high nibble at odd ones.
    auto* Palette = Scratch<uint32_t>(1024);
    for (uint32_t I = 0; I < 256; ++I)
        Palette[I] = Rgba(I, 255 - I, 7);
    auto* Texels = Scratch(16 * 16);
    std::memset(Texels, 0xAB, 16 * 16);
    Begin();
    DrawTexture(16, 16,
                [&]
                {
                    sceGuClutMode(GU_PSM_8888, 4, 0x0F, 1);
                    sceGuClutLoad(32, Palette);
                    sceGuTexMode(GU_PSM_T8, 0, 0, 0);
                    sceGuTexImage(0, 16, 16, 16, Texels);
                });
    End();
    EXPECT_EQ(Rgb(3, 3), Rgba(26, 255 - 26, 7) & 0xFFFFFF);

    auto* Nibbles = Scratch(16 * 16 / 2);
    std::memset(Nibbles, 0x93, 16 * 8); // low nibble 3, high nibble 9
    Begin();
    DrawTexture(16, 16,
                [&]
                {
                    sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
                    sceGuClutLoad(32, Palette);
                    sceGuTexMode(GU_PSM_T4, 0, 0, 0);
                    sceGuTexImage(0, 16, 16, 16, Nibbles);
                });
    End();
    EXPECT_EQ(Rgb(4, 2), Rgba(3, 252, 7) & 0xFFFFFF);
    EXPECT_EQ(Rgb(5, 2), Rgba(9, 246, 7) & 0xFFFFFF);
}

// The swizzled form of a linear image: 16-byte by 8-row blocks, stored
// block after block, left to right, then top to bottom; inside a block its
// 8 rows of 16 bytes one after the other.
void Swizzle(const uint8_t* Linear, uint8_t* Out, uint32_t RowBytes, uint32_t Rows)
{
    uint8_t* To = Out;
    for (uint32_t By = 0; By < Rows; By += 8)
        for (uint32_t Bx = 0; Bx < RowBytes; Bx += 16)
            for (uint32_t Y = 0; Y < 8; ++Y)
            {
                std::memcpy(To, Linear + (By + Y) * RowBytes + Bx, 16);
                To += 16;
            }
}

TEST_F(GeBench, SwizzledAndLinearUploadsOfTheSameTexelsDrawTheSame)
{
    struct Case
    {
        int32_t Format;
        uint32_t Bpp; // bits
    } Cases[] = {{GU_PSM_8888, 32}, {GU_PSM_4444, 16}, {GU_PSM_T8, 8}, {GU_PSM_T4, 4}};
    auto* Palette = Scratch<uint32_t>(1024);
    for (uint32_t I = 0; I < 256; ++I)
        Palette[I] = Rgba(I, I * 7, I * 13);
    for (const Case& C : Cases)
    {
        const uint32_t W = 64, H = 16, RowBytes = W * C.Bpp / 8;
        auto* Linear = Scratch(RowBytes * H);
        auto* Swizzled = Scratch(RowBytes * H);
        for (uint32_t I = 0; I < RowBytes * H; ++I)
            Linear[I] = uint8_t(I * 37 + (I >> 7));
        Swizzle(Linear, Swizzled, RowBytes, H);
        ASSERT_NE(std::memcmp(Linear, Swizzled, RowBytes * H), 0);
        uint32_t Drawn[2][16][64];
        for (int32_t Form = 0; Form < 2; ++Form)
        {
            Begin();
            ClearTo(0);
            DrawTexture(int32_t(W), int32_t(H),
                        [&]
                        {
                            sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
                            sceGuClutLoad(32, Palette);
                            sceGuTexMode(C.Format, 0, 0, Form);
                            sceGuTexImage(0, int32_t(W), int32_t(H), int32_t(W), Form ? Swizzled : Linear);
                        });
            End();
            for (uint32_t Y = 0; Y < H; ++Y)
                for (uint32_t X = 0; X < W; ++X)
                    Drawn[Form][Y][X] = Rgb(int32_t(X), int32_t(Y));
        }
        EXPECT_EQ(std::memcmp(Drawn[0], Drawn[1], sizeof(Drawn[0])), 0) << "format " << C.Format;
        // And the linear one shows the texels where they are.
        if (C.Format == GU_PSM_8888)
        {
            uint32_t T;
            std::memcpy(&T, Linear + 5 * RowBytes + 9 * 4, 4);
            EXPECT_EQ(Drawn[0][5][9], T & 0xFFFFFF);
        }
    }
}

TEST_F(GeBench, WrapRepeatsAndClampHoldsTheEdgeTexel)
{
    // A 4 x 4 texture with column x coloured x * 50, drawn 8 texels wide.
    auto* Texels = Scratch<uint32_t>(16 * 4);
    for (uint32_t Y = 0; Y < 4; ++Y)
        for (uint32_t X = 0; X < 4; ++X)
            Texels[Y * 4 + X] = Rgba(X * 50, 0, 0);
    for (int32_t Clamp = 0; Clamp < 2; ++Clamp)
    {
        Begin();
        DrawTexture(8, 4,
                    [&]
                    {
                        sceGuTexMode(GU_PSM_8888, 0, 0, 0);
                        sceGuTexImage(0, 4, 4, 4, Texels);
                        sceGuTexWrap(Clamp ? GU_CLAMP : GU_REPEAT, GU_REPEAT);
                    });
        End();
        EXPECT_EQ(Rgb(6, 1), Clamp ? 150u : 100u);
    }
}

TEST_F(GeBench, BilinearFilteringWeighsTheFourNearestTexels)
{
    // Two texels, 0 and 200, magnified 4 times: pixel centres at u = 0.625,
    // 0.875, 1.125, 1.375 over texel centres 0.5 and 1.5 weigh 200 by
    // 0.125, 0.375, 0.625, 0.875 (clamped at the edges).
    auto* Texels = Scratch<uint32_t>(4 * 2);
    Texels[0] = Texels[2] = Rgba(0, 0, 0);
    Texels[1] = Texels[3] = Rgba(200, 0, 0);
    Begin();
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGB);
    sceGuTexFilter(GU_LINEAR, GU_LINEAR);
    sceGuTexWrap(GU_CLAMP, GU_CLAMP);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexImage(0, 2, 2, 2, Texels);
    auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
    V[0] = {0, 0, 0xFFFFFFFF, 0, 0, 0, 0};
    V[1] = {2, 2, 0xFFFFFFFF, 8, 8, 0, 0};
    sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
    End();
    const uint32_t Want[8] = {0, 0, 25, 75, 125, 175, 200, 200};
    for (int32_t X = 0; X < 8; ++X)
        EXPECT_TRUE(Near(Rgb(X, 3), Want[X], 1)) << X;
}
} // namespace
