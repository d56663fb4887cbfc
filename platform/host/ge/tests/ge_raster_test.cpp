// Rasterisation: the fill rule on shared edges, sprites, the four frame
// buffer formats, clear mode, the texture functions and colour doubling.
#include "platform/host/ge/tests/ge_fixture.h"
#include "platform/host/display/psp_display.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using namespace ge_test;

// Adds each draw's colour to what is there, so a pixel drawn twice shows it.
void AddingBlend()
{
    sceGuEnable(GU_BLEND);
    sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF);
}

TEST_F(GeBench, TrianglesSharingEdgesDrawEveryPixelOnce)
{
    // A square from (4, 4) to (20, 20) cut into eight triangles around
    // (12.5, 12.5): the cuts run through pixel centres (x = 12.5, y = 12.5
    // and the diagonals), so ties decide. Each pixel whose centre lies in the
    // square must be drawn exactly once.
    const float C = 12.5f;
    const float Ring[8][2] = {{4, 4}, {C, 4}, {20, 4}, {20, C}, {20, 20}, {C, 20}, {4, 20}, {4, C}};
    for (int32_t Form = 0; Form < 2; ++Form)
    {
        Begin();
        ClearTo(0);
        AddingBlend();
        const uint32_t Red = Rgba(10, 0, 0);
        if (Form == 0)
        {
            // Separate triangles, alternating windings.
            auto* V = static_cast<FloatVertex*>(sceGuGetMemory(24 * sizeof(FloatVertex)));
            for (int32_t I = 0; I < 8; ++I)
            {
                const float* A = Ring[I];
                const float* B = Ring[(I + 1) % 8];
                V[I * 3] = {Red, C, C, 0};
                V[I * 3 + 1] = {Red, (I & 1) ? A[0] : B[0], (I & 1) ? A[1] : B[1], 0};
                V[I * 3 + 2] = {Red, (I & 1) ? B[0] : A[0], (I & 1) ? B[1] : A[1], 0};
            }
            sceGuDrawArray(GU_TRIANGLES, kFloatVertexType | GU_TRANSFORM_2D, 24, nullptr, V);
        }
        else
        {
            auto* V = static_cast<FloatVertex*>(sceGuGetMemory(10 * sizeof(FloatVertex)));
            V[0] = {Red, C, C, 0};
            for (int32_t I = 0; I <= 8; ++I)
                V[I + 1] = {Red, Ring[I % 8][0], Ring[I % 8][1], 0};
            sceGuDrawArray(GU_TRIANGLE_FAN, kFloatVertexType | GU_TRANSFORM_2D, 10, nullptr, V);
        }
        End();
        for (int32_t Y = 0; Y < 24; ++Y)
            for (int32_t X = 0; X < 24; ++X)
            {
                const bool Inside = X >= 4 && X < 20 && Y >= 4 && Y < 20;
                EXPECT_EQ(Rgb(X, Y), Inside ? 10u : 0u) << "form " << Form << " at " << X << "," << Y;
            }
    }
}

TEST_F(GeBench, AStripOfThinTrianglesLeavesNoGap)
{
    // A strip zig-zagging across a band of rows: every centre inside the band
    // is covered once, whatever the slivers' slopes.
    Begin();
    ClearTo(0);
    AddingBlend();
    std::vector<FloatVertex> Strip;
    for (int32_t I = 0; I <= 20; ++I)
    {
        const float X = 3.0f + float(I) * 7.3f;
        Strip.push_back({Rgba(1, 0, 0), X, (I & 1) ? 30.0f : 10.0f, 0});
    }
    auto* V = static_cast<FloatVertex*>(sceGuGetMemory(Strip.size() * sizeof(FloatVertex)));
    std::copy(Strip.begin(), Strip.end(), V);
    sceGuDrawArray(GU_TRIANGLE_STRIP, kFloatVertexType | GU_TRANSFORM_2D, int32_t(Strip.size()), nullptr, V);
    End();
    // Rows 10..29, columns well inside the strip's ends.
    for (int32_t Y = 10; Y < 30; ++Y)
        for (int32_t X = 12; X < 140; ++X)
            ASSERT_EQ(Rgb(X, Y), 1u) << X << "," << Y;
    EXPECT_EQ(Rgb(50, 9), 0u);
    EXPECT_EQ(Rgb(50, 30), 0u);
}

TEST_F(GeBench, SpritesCoverTheirRectangleWithTheSecondCornersColour)
{
    Begin();
    ClearTo(0);
    auto* V = static_cast<ColorVertex*>(sceGuGetMemory(2 * sizeof(ColorVertex)));
    V[0] = {Rgba(1, 2, 3), 30, 40, 0, 0}; // bottom-right given first
    V[1] = {Rgba(200, 100, 50), 10, 20, 0, 0};
    V[0].X = 30, V[0].Y = 40;
    sceGuDrawArray(GU_SPRITES, kColorVertexType, 2, nullptr, V);
    End();
    EXPECT_EQ(Rgb(10, 20), Rgba(200, 100, 50) & 0xFFFFFF);
    EXPECT_EQ(Rgb(29, 39), Rgba(200, 100, 50) & 0xFFFFFF);
    EXPECT_EQ(Rgb(30, 39), 0u);
    EXPECT_EQ(Rgb(29, 40), 0u);
    EXPECT_EQ(Rgb(9, 20), 0u);
    EXPECT_EQ(Rgb(10, 19), 0u);
}

TEST_F(GeBench, EachFrameBufferFormatStoresItsOwnBits)
{
    struct Case
    {
        int32_t Format;
        uint32_t Color;
        uint16_t Raw; // the 16-bit pixel (8888: unused)
    } Cases[] = {
        {GU_PSM_5650, Rgba(255, 0, 0), 0x001F},   {GU_PSM_5650, Rgba(0, 255, 0), 0x07E0},
        {GU_PSM_5650, Rgba(0, 0, 255), 0xF800},   {GU_PSM_5551, Rgba(0, 255, 0), 0x03E0},
        {GU_PSM_5551, Rgba(0, 0, 255), 0x7C00},   {GU_PSM_4444, Rgba(0x10, 0x20, 0x30), 0x0321},
        {GU_PSM_8888, Rgba(0x12, 0x34, 0x56), 0},
    };
    for (const Case& C : Cases)
    {
        Begin(C.Format);
        ClearTo(0);
        Rect(0, 0, 8, 8, C.Color);
        End();
        const uint8_t* Base = static_cast<const uint8_t*>(sceGeEdramGetAddr());
        if (C.Format == GU_PSM_8888)
            EXPECT_EQ(Rgb(3, 3), C.Color & 0xFFFFFF);
        else
            EXPECT_EQ(uint32_t(Base[2 * (3 * kStride + 3)] | Base[2 * (3 * kStride + 3) + 1] << 8), C.Raw)
                << "format " << C.Format;
    }
}

TEST_F(GeBench, ClearModeWritesColourStencilAndDepthAsAsked)
{
    Begin();
    sceGuClearColor(Rgba(1, 2, 3));
    sceGuClearStencil(0x44);
    sceGuClearDepth(0x1234);
    sceGuClear(GU_COLOR_BUFFER_BIT | GU_STENCIL_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
    sceGuClearColor(Rgba(9, 9, 9));
    sceGuClearDepth(0x4321);
    sceGuClear(GU_DEPTH_BUFFER_BIT); // colour and stencil stay
    End();
    EXPECT_EQ(Pixel(0, 0), Rgba(1, 2, 3, 0x44));
    EXPECT_EQ(Pixel(479, 271), Rgba(1, 2, 3, 0x44));
    EXPECT_EQ(Depth(100, 100), 0x4321);
    EXPECT_EQ(Pixel(480, 0), 0u) << "the clear covers the screen only";
}

TEST_F(GeBench, ClearModeRectanglesKeepTheFieldsNotAskedForBitForBit)
{
    // Clear-mode sprites of odd widths (whole sixteen-byte stores and a
    // rest) over scrambled pixels and depths, in each format and for each
    // choice of fields: inside, the fields asked for take the corner's
    // colour, stencil and depth, the rest keep their bits; outside, nothing
    // changes.
    constexpr int16_t X0 = 3, Y0 = 2;
    const uint32_t Color = Rgba(0x9C, 0x47, 0xE5, 0xA6);
    const uint16_t Z = 0x7B31;
    uint8_t* Edram = static_cast<uint8_t*>(sceGeEdramGetAddr());
    for (int32_t Format : {GU_PSM_5650, GU_PSM_5551, GU_PSM_4444, GU_PSM_8888})
        for (int16_t Width : {1, 7, 8, 17, 37})
            for (int32_t Flags = 1; Flags < 8; ++Flags)
            {
                uint32_t Seed = uint32_t(Format * 131 + Width * 7 + Flags);
                // The first eight rows of the frame buffer and of the depth buffer.
                for (uint32_t Base : {kFrameOffset, kDepthOffset})
                    for (uint32_t I = 0; I < 8 * kStride * 4; I += 4)
                    {
                        Seed = Seed * 1664525u + 1013904223u;
                        std::memcpy(Edram + Base + I, &Seed, 4);
                    }
                // What the draw may touch: the eight rows of each buffer.
                auto Rows = [&]
                {
                    std::vector<uint8_t> Bytes(Edram + kFrameOffset, Edram + kFrameOffset + 8 * kStride * 4);
                    Bytes.insert(Bytes.end(), Edram + kDepthOffset, Edram + kDepthOffset + 8 * kStride * 2);
                    return Bytes;
                };
                const std::vector<uint8_t> Before = Rows();
                Begin(Format);
                sceGuSendCommandi(host::ge::CLEAR, uint32_t(Flags) << 8 | 1);
                auto* V = static_cast<ColorVertex*>(sceGuGetMemory(2 * sizeof(ColorVertex)));
                V[0] = {Color, X0, Y0, int16_t(Z), 0};
                V[1] = {Color, int16_t(X0 + Width), Y0 + 3, int16_t(Z), 0};
                sceGuDrawArray(GU_SPRITES, kColorVertexType, 2, nullptr, V);
                sceGuSendCommandi(host::ge::CLEAR, 0);
                End();
                // The pixel as cleared: the narrowed colour and stencil bits,
                // each field from the clear or from before.
                const bool Wide = Format == GU_PSM_8888;
                const uint32_t R = Color & 0xFF, G = Color >> 8 & 0xFF, B = Color >> 16 & 0xFF,
                               A = Color >> 24;
                const uint32_t Narrow = Wide                    ? Color
                                        : Format == GU_PSM_5650 ? (R >> 3 | (G >> 2) << 5 | (B >> 3) << 11)
                                        : Format == GU_PSM_5551
                                            ? (R >> 3 | (G >> 3) << 5 | (B >> 3) << 10 | (A >> 7) << 15)
                                            : (R >> 4 | (G >> 4) << 4 | (B >> 4) << 8 | (A >> 4) << 12);
                const uint32_t StencilBits = Wide                    ? 0xFF000000u
                                             : Format == GU_PSM_5551 ? 0x8000u
                                             : Format == GU_PSM_4444 ? 0xF000u
                                                                     : 0u;
                const uint32_t ColorBits = (Wide ? 0xFFFFFFFFu : 0xFFFFu) & ~StencilBits;
                const uint32_t Cleared = ((Flags & 1) ? ColorBits : 0) | ((Flags & 2) ? StencilBits : 0);
                const int32_t Bytes = Wide ? 4 : 2;
                std::vector<uint8_t> Want = Before;
                for (int32_t Y = Y0; Y < Y0 + 3; ++Y)
                    for (int32_t X = X0; X < X0 + Width; ++X)
                    {
                        uint8_t* At = Want.data() + (Y * kStride + X) * Bytes;
                        uint32_t P = 0;
                        std::memcpy(&P, At, size_t(Bytes));
                        P = (P & ~Cleared) | (Narrow & Cleared);
                        std::memcpy(At, &P, size_t(Bytes));
                        if (Flags & 4)
                            std::memcpy(Want.data() + 8 * kStride * 4 + (Y * kStride + X) * 2, &Z, 2);
                    }
                ASSERT_TRUE(Rows() == Want)
                    << "format " << Format << ", width " << Width << ", flags " << Flags;
            }
}

TEST_F(GeBench, TextureFunctionsCombineTexelAndColourAsDocumented)
{
    // One texel (R 200, G 100, B 0, A 128) under a vertex colour
    // (100, 50, 200, A 64); environment colour (10, 20, 30).
    const uint32_t T[3] = {200, 100, 0}, Ta = 128, C[3] = {100, 50, 200}, Ca = 64, E[3] = {10, 20, 30};
    auto Div = [](uint32_t X) { return (X + 127) / 255; };
    struct Case
    {
        int32_t Function, Component;
        bool Doubling;
        uint32_t Want[3];
        uint32_t WantAlpha;
    };
    std::vector<Case> Cases;
    for (int32_t Component : {GU_TCC_RGB, GU_TCC_RGBA})
    {
        const bool A = Component == GU_TCC_RGBA;
        Case M{GU_TFX_MODULATE,
               Component,
               false,
               {Div(T[0] * C[0]), Div(T[1] * C[1]), Div(T[2] * C[2])},
               A ? Div(Ta * Ca) : Ca};
        Cases.push_back(M);
        Case D{GU_TFX_DECAL, Component, false, {T[0], T[1], T[2]}, Ca};
        if (A)
            for (int K = 0; K < 3; ++K)
                D.Want[K] = Div(C[K] * (255 - Ta) + T[K] * Ta);
        Cases.push_back(D);
        Case B{GU_TFX_BLEND, Component, false, {}, A ? Div(Ta * Ca) : Ca};
        for (int K = 0; K < 3; ++K)
            B.Want[K] = Div(C[K] * (255 - T[K]) + E[K] * T[K]);
        Cases.push_back(B);
        Cases.push_back({GU_TFX_REPLACE, Component, false, {T[0], T[1], T[2]}, A ? Ta : Ca});
        Cases.push_back({GU_TFX_ADD, Component, false, {255, 150, 200}, A ? Div(Ta * Ca) : Ca});
    }
    Case Doubled = Cases[0];
    Doubled.Doubling = true;
    for (uint32_t& W : Doubled.Want)
        W = std::min(2 * W, 255u);
    Cases.push_back(Doubled);

    auto* Texel = Scratch<uint32_t>(4 * 4 * 4);
    for (int I = 0; I < 16; ++I)
        Texel[I] = Rgba(T[0], T[1], T[2], Ta);
    for (const Case& K : Cases)
    {
        Begin();
        ClearTo(0);
        sceGuEnable(GU_TEXTURE_2D);
        sceGuTexMode(GU_PSM_8888, 0, 0, 0);
        sceGuTexImage(0, 4, 4, 4, Texel);
        sceGuTexFilter(GU_NEAREST, GU_NEAREST);
        sceGuSendCommandi(host::ge::TEC, Rgba(E[0], E[1], E[2]) & 0xFFFFFF);
        if (K.Doubling) sceGuEnable(GU_FRAGMENT_2X);
        sceGuTexFunc(K.Function, K.Component);
        // The alpha shows through an alpha-replacing blend: source alpha as
        // the fixed destination colour would not, so the alpha test at its
        // exact value checks it instead.
        sceGuEnable(GU_ALPHA_TEST);
        sceGuAlphaFunc(GU_EQUAL, int32_t(K.WantAlpha), 0xFF);
        auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
        V[0] = {0, 0, Rgba(C[0], C[1], C[2], Ca), 0, 0, 0, 0};
        V[1] = {4, 4, Rgba(C[0], C[1], C[2], Ca), 4, 4, 0, 0};
        sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
        End();
        EXPECT_TRUE(Near(Pixel(1, 1), Rgba(K.Want[0], K.Want[1], K.Want[2])))
            << "function " << K.Function << " component " << K.Component << " doubling " << K.Doubling;
    }
}
} // namespace

namespace
{
using namespace ge_test;

TEST_F(GeBench, AFrameCopiedThroughATextureIntoA16BitBufferKeepsItsPixels)
{
    // As the display's copy does: the 8888 buffer at 0x44000 read as a
    // texture, filtered, into a 5-6-5 buffer in strips of 64 columns.
    uint8_t* Edram = static_cast<uint8_t*>(sceGeEdramGetAddr());
    auto* Source = reinterpret_cast<uint32_t*>(Edram + 0x44000);
    for (int32_t Y = 0; Y < 272; ++Y)
        for (int32_t X = 0; X < 480; ++X)
            Source[Y * 512 + X] = Rgba(uint32_t(X & 0xF8), uint32_t(Y & 0xFC), 0x80, 0); // no stencil
    FrameFormat = GU_PSM_5650;
    sceGuStart(GU_DIRECT, List, kListBytes);
    sceGuDrawBuffer(GU_PSM_5650, 0, 512);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexImage(0, 512, 512, 512, Source);
    sceGuTexFilter(GU_LINEAR, GU_LINEAR);
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    sceGuTexWrap(GU_CLAMP, GU_CLAMP);
    const int32_t Dither[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};
    sceGuSetDither(Dither);
    sceGuEnable(GU_DITHER);
    sceGuColor(0xFFFFFFFF);
    sceGuScissor(0, 0, 480, 272);
    sceGuEnable(GU_SCISSOR_TEST);
    sceGuEnable(GU_TEXTURE_2D);
    for (int16_t Strip = 0; Strip < 8; ++Strip)
    {
        auto* V = static_cast<TexturedVertex*>(sceGuGetMemory(2 * sizeof(TexturedVertex)));
        V[0] = {uint16_t(Strip * 64), 0, 0xFFFFFFFF, int16_t(Strip * 64), 0, 0, 0};
        V[1] = {uint16_t(Strip * 64 + 64), 272, 0xFFFFFFFF, int16_t(Strip * 64 + 64), 272, 0, 0};
        sceGuDrawArray(GU_SPRITES, kTexturedVertexType, 2, nullptr, V);
    }
    End();
    // The dither moves each channel by at most 4 before it is cut to 5 or 6
    // bits: one step of the format either way.
    for (int32_t Y : {0, 100, 271})
        for (int32_t X : {0, 63, 64, 300, 479})
            EXPECT_TRUE(Near(
                Rgb(X, Y),
                Rgba(uint32_t(X & 0xF8) | (X & 0xF8) >> 5, uint32_t(Y & 0xFC) | (Y & 0xFC) >> 6, 0x84), 9))
                << X << "," << Y;
}
} // namespace

// The display's frame read (another thread: the window's, the PNG frames')
// takes the shown buffer whole between two lists, or two clears of video
// memory: never with a list, or a clear, part-way through. Each list paints
// the screen in one colour in two halves, so a frame read across a list
// shows two colours.
TEST_F(GeBench, TheDisplaysFrameReadNeverSeesAListHalfDrawn)
{
    ASSERT_EQ(sceDisplaySetFrameBuf(sceGeEdramGetAddr(), kStride, PSP_DISPLAY_PIXEL_FORMAT_565,
                                    PSP_DISPLAY_SETBUF_IMMEDIATE),
              0);
    std::atomic<bool> Done{false};
    std::atomic<int32_t> Reads{0}, Torn{0};
    std::thread Screen(
        [&]
        {
            while (!Done.load() || Reads.load() < 8)
            {
                const host::RgbaImage Frame = host::DisplayedFrame();
                bool Uniform = true;
                for (size_t I = 4; I < Frame.Pixels.size() && Uniform; ++I)
                    Uniform = Frame.Pixels[I] == Frame.Pixels[I % 4];
                if (!Uniform) ++Torn;
                ++Reads;
            }
        });
    for (uint32_t Round = 1; Round <= 48; ++Round)
    {
        if (Round % 8 == 0)
        {
            host::ClearVideoMemory(0x44000);
            continue;
        }
        Begin(GU_PSM_5650);
        sceGuClearColor(Rgba(Round * 40 & 0xFF, Round * 90 & 0xFF, 255 - Round));
        sceGuScissor(0, 0, 480, 136);
        sceGuClear(GU_COLOR_BUFFER_BIT);
        sceGuScissor(0, 136, 480, 272);
        sceGuClear(GU_COLOR_BUFFER_BIT);
        End();
    }
    Done = true;
    Screen.join();
    host::ResetDisplay();
    EXPECT_EQ(Torn.load(), 0) << "of " << Reads.load() << " frames read";
}
