// Texture reads: indexed texels through each palette format and the
// palette's shift, mask and start; swizzled against linear uploads of the
// same texels; wrap and clamp; bilinear filtering.
#include "platform/host/ge/ge_draw.h"
#include "platform/host/ge/tests/ge_fixture.h"

#include <algorithm>
#include <cmath>
#include <memory>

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

namespace
{
using namespace ge_test;

TEST_F(GeBench, ATextureWiderThanItsBufferAtTheEndOfVideoMemoryIsNotRead)
{
    // 16 texels a buffer row, one row, but 512 texels wide: the sprite's
    // texels would lie past the end of video memory. The draw goes on
    // untextured and the GE says so.
    auto* MemoryEnd = static_cast<uint8_t*>(sceGeEdramGetAddr()) + sceGeEdramGetSize();
    uint8_t* Texels = MemoryEnd - 16 * 4;
    std::memset(Texels, 0xFF, 16 * 4);
    const uint64_t Before = host::ge::UnimplementedCount(host::ge::TBP0);
    Begin();
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexImage(0, 512, 1, 16, Texels);
    auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
    V[0] = {0, 0, Rgba(10, 20, 30), 0, 0, 0, 0};
    V[1] = {480, 1, Rgba(10, 20, 30), 480, 1, 0, 0};
    sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
    End();
    EXPECT_EQ(Rgb(470, 0), Rgba(10, 20, 30) & 0xFFFFFF);
    EXPECT_EQ(host::ge::UnimplementedCount(host::ge::TBP0), Before + 1);
}

TEST_F(GeBench, ScaledSpritesReadEachTexelAsTheFilterRuleSays)
{
    // A 16-bit 5-6-5 texture row of 8 texels, red = texel * 32 (widened),
    // drawn into 24 pixels (magnified 3 times) and into 4 pixels (halved),
    // each with nearest and bilinear filtering. The expected red comes from
    // the rule: u at the pixel centre; nearest takes floor(u), bilinear
    // weighs floor(u - 0.5) and the next by the fraction in 1/256, rounded.
    auto* Texels = Scratch<uint16_t>(8 * 2 * 2);
    auto Red = [](int32_t I) { return (I * 4) << 3 | (I * 4) >> 2; };
    for (int32_t Row = 0; Row < 2; ++Row)
        for (int32_t I = 0; I < 8; ++I)
            Texels[Row * 8 + I] = uint16_t(I * 4);
    struct Case
    {
        int32_t Pixels;
        bool Linear;
    } Cases[] = {{24, false}, {24, true}, {4, false}, {4, true}};
    for (const Case& C : Cases)
    {
        Begin();
        sceGuEnable(GU_TEXTURE_2D);
        sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGB);
        sceGuTexFilter(C.Linear ? GU_LINEAR : GU_NEAREST, C.Linear ? GU_LINEAR : GU_NEAREST);
        sceGuTexWrap(GU_CLAMP, GU_CLAMP);
        sceGuTexMode(GU_PSM_5650, 0, 0, 0);
        sceGuTexImage(0, 8, 2, 8, Texels);
        auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
        V[0] = {0, 0, 0xFFFFFFFF, 0, 0, 0, 0};
        V[1] = {8, 2, 0xFFFFFFFF, int16_t(C.Pixels), 2, 0, 0};
        sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
        End();
        for (int32_t X = 0; X < C.Pixels; ++X)
        {
            const float U = (float(X) + 0.5f) * 8.0f / float(C.Pixels);
            int32_t Want;
            if (!C.Linear)
                Want = Red(std::min(int32_t(U), 7));
            else
            {
                const float F = U - 0.5f;
                const int32_t L = int32_t(std::floor(F));
                const int32_t W = int32_t((F - std::floor(F)) * 256.0f);
                const int32_t A = Red(std::clamp(L, 0, 7)), B = Red(std::clamp(L + 1, 0, 7));
                Want = (A * (256 - W) * 256 + B * W * 256 + 32768) >> 16;
            }
            EXPECT_EQ(int32_t(Rgb(X, 1) & 0xFF), Want)
                << C.Pixels << (C.Linear ? " bilinear" : " nearest") << " x " << X;
        }
    }
}
} // namespace

namespace decoded_test
{
using namespace ge_test;

// Turns the decoded copies on for a test that binds and samples without a
// list, and back off.
struct DecodedCopies
{
    bool Was = host::ge::AllowDecodedTextures(true);
    bool WasWide = host::ge::UseWideLanes(true);
    DecodedCopies() { host::ge::TexturesMayHaveChanged(); }
    ~DecodedCopies()
    {
        host::ge::AllowDecodedTextures(Was);
        host::ge::UseWideLanes(WasWide);
    }
};

TEST_F(GeBench, AFilteredSpanOrListFromADecodedCopyGivesEachPointSample)
{
    // Each decodable format, either layout, each wrap and clamp of the two
    // axes, sizes from one texel to the largest copy (narrower and wider
    // than the buffer): a filtered span read from the copy, or its pixels'
    // coordinates listed, gives each pixel the texture's own sample at
    // (u / q, v / q).
    uint32_t Seed = 11;
    uint32_t* Texels = ScrambledWords(256 * 128, Seed);
    uint32_t* Palette = ScrambledWords(256, Seed);
    struct Size
    {
        int32_t Width, Height, Buffer;
    } Sizes[] = {{1, 1, 16}, {2, 8, 32}, {16, 4, 16}, {64, 16, 32}, {128, 128, 128}, {256, 128, 256}};
    const float Spans[][7] = {
        {0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 40},         {3.3f, 7.9f, 1.0f, 0.77f, 0.31f, 0.0f, 9},
        {-5.2f, 2.1f, 1.0f, 1.3f, -0.4f, 0.0f, 70},       {2.0f, 3.0f, 0.5f, 0.9f, 0.2f, 0.01f, 90},
        {100.0f, -40.0f, 2.0f, -3.1f, 1.7f, -0.003f, 66}, {3e9f, -5e9f, 1.0f, -7e8f, 9e8f, 0.0f, 23},
        {0.0f, 1.5f, 0.02f, 0.25f, 0.5f, -0.005f, 17},    {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 11},
        {127.6f, 0.4f, 1.0f, 0.1f, 0.3f, 0.0f, 3},        {-0.2f, 127.9f, 1.0f, -0.05f, 0.02f, 0.0f, 1},
    };
    auto Unit = std::make_unique<host::ge::TextureUnit>();
    for (int32_t Format : {GU_PSM_5650, GU_PSM_5551, GU_PSM_4444, GU_PSM_8888, GU_PSM_T4, GU_PSM_T8})
        for (int32_t Swizzle : {0, 1})
            for (int32_t Clamp = 0; Clamp < 4; ++Clamp)
                for (const Size& Z : Sizes)
                {
                    Begin();
                    sceGuEnable(GU_TEXTURE_2D);
                    sceGuTexMode(Format, 0, 0, Swizzle);
                    sceGuTexImage(0, Z.Width, Z.Height, Z.Buffer, Texels);
                    sceGuTexWrap(Clamp & 1 ? GU_CLAMP : GU_REPEAT, Clamp & 2 ? GU_CLAMP : GU_REPEAT);
                    sceGuClutMode(GU_PSM_8888, 1, 0x7F, 1);
                    sceGuClutLoad(32, Palette);
                    End();
                    ASSERT_TRUE(host::ge::BindTexture(*Unit));
                    const DecodedCopies Copies;
                    for (const auto& S : Spans)
                        for (int32_t Lanes = 0; Lanes < 4; ++Lanes)
                        {
                            // 128- and 256-bit lanes (where the processor
                            // has them), each with and without perspective.
                            const bool Perspective = Lanes & 1;
                            host::ge::UseWideLanes(Lanes >= 2);
                            uint32_t Got[128];
                            std::fill(std::begin(Got), std::end(Got), 0xDEADBEEFu);
                            const int32_t Count = int32_t(S[6]);
                            const host::ge::SpanSampler Span =
                                host::ge::ChooseSpanSampler(*Unit, true, Perspective);
                            Span(*Unit, S[0], S[1], S[2], S[3], S[4], S[5], Count, Got);
                            ASSERT_NE(Unit->Decoded, nullptr) << "format " << Format;
                            ASSERT_TRUE(std::all_of(Got + Count, std::end(Got),
                                                    [](uint32_t V) { return V == 0xDEADBEEFu; }));
                            // The same coordinates listed one by one, behind
                            // another row's (the list sampler reads rows
                            // gathered): the same texels.
                            const host::ge::ListSampler List = host::ge::ListSamplerOf(Span);
                            ASSERT_NE(List, nullptr);
                            constexpr int32_t kBefore = 5;
                            float ListU[kBefore + 128 + 8] = {}, ListV[kBefore + 128 + 8] = {};
                            float ListQ[kBefore + 128 + 8];
                            std::fill(std::begin(ListQ), std::end(ListQ), 1.0f);
                            float U = S[0], V = S[1], Q = S[2];
                            for (int32_t I = 0; I < Count; ++I)
                            {
                                ListU[kBefore + I] = U, ListV[kBefore + I] = V, ListQ[kBefore + I] = Q;
                                U += S[3];
                                V += S[4];
                                if (Perspective) Q += S[5];
                            }
                            uint32_t Listed[kBefore + 128 + 8];
                            List(*Unit, ListU, ListV, ListQ, kBefore + Count, Listed);
                            ASSERT_TRUE(std::equal(Got, Got + Count, Listed + kBefore))
                                << "format " << Format << ", swizzled " << Swizzle << ", clamp " << Clamp
                                << ", " << Z.Width << " x " << Z.Height << ", perspective " << Perspective
                                << ", wide " << (Lanes >= 2) << ", span from " << S[0];
                            U = S[0], V = S[1], Q = S[2];
                            for (int32_t I = 0; I < Count; ++I)
                            {
                                const float Inv = Perspective ? 1.0f / Q : 1.0f;
                                const float Su = Perspective ? U * Inv : U, Sv = Perspective ? V * Inv : V;
                                ASSERT_EQ(Got[I], host::ge::SampleTexture(*Unit, Su, Sv, true))
                                    << "format " << Format << ", swizzled " << Swizzle << ", clamp " << Clamp
                                    << ", " << Z.Width << " x " << Z.Height << " in " << Z.Buffer
                                    << ", perspective " << Perspective << ", wide " << (Lanes >= 2)
                                    << ", span from " << S[0] << ", pixel " << I;
                                U += S[3];
                                V += S[4];
                                if (Perspective) Q += S[5];
                            }
                        }
                }
}

// A filtered through-mode quad of two triangles at X, 16 x 16 pixels over
// the texture's 16 x 16 texels, the texel replacing the colour.
void DrawFilteredQuad(int16_t X)
{
    auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(6 * sizeof(TexturedVertex)));
    const TexturedVertex A{0, 0, 0xFFFFFFFF, X, 0, 0, 0}, B{16, 0, 0xFFFFFFFF, int16_t(X + 16), 0, 0, 0},
        C{0, 16, 0xFFFFFFFF, X, 16, 0, 0}, D{16, 16, 0xFFFFFFFF, int16_t(X + 16), 16, 0, 0};
    V[0] = A, V[1] = B, V[2] = C, V[3] = B, V[4] = D, V[5] = C;
    sceGuDrawArray(GU_TRIANGLES, kTexturedVertexType, 6, nullptr, V);
}

void BindFiltered(int32_t Format, const void* Texels)
{
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGBA);
    sceGuTexFilter(GU_LINEAR, GU_LINEAR);
    sceGuTexWrap(GU_REPEAT, GU_REPEAT);
    sceGuTexMode(Format, 0, 0, 1);
    sceGuTexImage(0, 16, 16, 16, Texels);
}

// The block transfer of a W x H rectangle of 32-bit pixels from From to To.
void Transfer(const void* From, void* To, int32_t Width, int32_t Height)
{
    auto Address = [](const void* P) { return uint32_t(reinterpret_cast<uintptr_t>(P)) & 0x0FFFFFFF; };
    sceGuSendCommandi(0xB2, Address(From) & 0xFFFFFF);
    sceGuSendCommandi(0xB3, uint32_t(Width) | (Address(From) >> 24) << 16);
    sceGuSendCommandi(0xB4, Address(To) & 0xFFFFFF);
    sceGuSendCommandi(0xB5, uint32_t(Width) | (Address(To) >> 24) << 16);
    sceGuSendCommandi(0xEB, 0);
    sceGuSendCommandi(0xEC, 0);
    sceGuSendCommandi(0xEE, uint32_t(Width - 1) | uint32_t(Height - 1) << 10);
    sceGuSendCommandi(0xEA, 1);
}

TEST_F(GeBench, FilteredTrianglesSeeTexturesAsTheyAreNow)
{
    // Textures of one colour each (every filtered pixel is that colour),
    // read through their decoded copies: changed by the program between
    // lists, by a block transfer and by a new palette inside a list, each
    // draw shows the texels as they are when it draws; a texture drawn
    // again unchanged is not decoded again.
    auto* Texels = Scratch<uint32_t>(16 * 16 * 4);
    auto* Other = Scratch<uint32_t>(16 * 16 * 4);
    auto* Indices = Scratch<uint8_t>(16 * 16);
    auto* Palettes = Scratch<uint32_t>(2 * 256 * 4);
    std::fill(Texels, Texels + 256, Rgba(200, 10, 10));
    std::fill(Other, Other + 256, Rgba(10, 10, 200, 128));
    std::fill(Indices, Indices + 256, uint8_t(3));
    Palettes[3] = Rgba(10, 200, 10);
    Palettes[256 + 3] = Rgba(90, 80, 70, 60);
    const host::ge::GeCounters& Counted = host::ge::Counters();

    auto DrawOnce = [&]
    {
        Begin();
        BindFiltered(GU_PSM_8888, Texels);
        DrawFilteredQuad(0);
        End();
    };
    DrawOnce();
    EXPECT_EQ(Rgb(5, 5), Rgba(200, 10, 10) & 0xFFFFFF);
    const uint64_t First = Counted.Decodings;
    EXPECT_GT(First, 0u) << "the draw read a decoded copy";
    DrawOnce();
    EXPECT_EQ(Counted.Decodings, First) << "unchanged, the copy serves again";

    // The program writes the texels between lists.
    std::fill(Texels, Texels + 256, Rgba(20, 220, 30, 40));
    DrawOnce();
    EXPECT_EQ(Rgb(5, 5), Rgba(20, 220, 30) & 0xFFFFFF);

    // A transfer into the texture between two draws of one list.
    Begin();
    BindFiltered(GU_PSM_8888, Texels);
    DrawFilteredQuad(0);
    Transfer(Other, Texels, 16, 16);
    DrawFilteredQuad(32);
    End();
    EXPECT_EQ(Rgb(5, 5), Rgba(20, 220, 30) & 0xFFFFFF);
    EXPECT_EQ(Rgb(37, 5), Rgba(10, 10, 200) & 0xFFFFFF);

    // A new palette for the same indices between two draws of one list.
    Begin();
    BindFiltered(GU_PSM_T8, Indices);
    sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
    sceGuClutLoad(32, Palettes);
    DrawFilteredQuad(0);
    sceGuClutLoad(32, Palettes + 256);
    DrawFilteredQuad(32);
    End();
    EXPECT_EQ(Rgb(5, 5), Rgba(10, 200, 10) & 0xFFFFFF);
    EXPECT_EQ(Rgb(37, 5), Rgba(90, 80, 70) & 0xFFFFFF);
}

TEST_F(GeBench, ATextureADrawWritesIsReadAsTheDrawLeftIt)
{
    // A texture in video memory that the first draw of a list paints (as
    // its frame buffer) and the second samples, filtered: the second sees
    // the paint. No copy is made of texels that draws can write.
    const uint64_t Before = host::ge::Counters().Decodings;
    constexpr uint32_t kTextureOffset = 0x100000;
    Begin();
    sceGuDrawBuffer(GU_PSM_8888, kTextureOffset, 16);
    Rect(0, 0, 16, 16, Rgba(60, 70, 80, 90));
    sceGuDrawBuffer(GU_PSM_8888, kFrameOffset, kStride);
    BindFiltered(GU_PSM_8888, static_cast<uint8_t*>(sceGeEdramGetAddr()) + kTextureOffset);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    DrawFilteredQuad(0);
    End();
    EXPECT_EQ(Rgb(5, 5), Rgba(60, 70, 80) & 0xFFFFFF);
    EXPECT_EQ(host::ge::Counters().Decodings, Before);
}
} // namespace decoded_test
