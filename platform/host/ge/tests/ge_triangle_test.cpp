// Triangles against the rules their fast paths shortcut: the pixels a
// triangle covers against the fill rule worked out here from its snapped
// corners, for long, thin and steep triangles whose spans the rasteriser
// walks from row to row; the rows of depth-, alpha- and fog-tested
// triangles against the same triangles sent through the per-fragment path by
// a colour test that always passes, in every frame-buffer format and texture
// layout the world uses; and the indexed formats' filtered spans (texel
// addresses worked out four pixels at a time) against point samples.
#include "platform/host/ge/ge_draw.h"
#include "platform/host/ge/tests/ge_fixture.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <memory>
#include <vector>

namespace triangle_test
{
using namespace ge_test;

float Between(uint32_t& State, float Low, float High)
{
    return Low + (High - Low) * float(Scramble(State) & 0xFFFF) / 65535.0f;
}

// Whether the pixel (Px, Py) is drawn for a triangle with corners in 1/16
// pixels: its centre inside every edge, or on an edge that is a top or a
// left one.
bool Covers(const int64_t* X, const int64_t* Y, int32_t Px, int32_t Py)
{
    int64_t Xs[3] = {X[0], X[1], X[2]}, Ys[3] = {Y[0], Y[1], Y[2]};
    const int64_t Area = (Xs[1] - Xs[0]) * (Ys[2] - Ys[0]) - (Xs[2] - Xs[0]) * (Ys[1] - Ys[0]);
    if (Area == 0) return false;
    if (Area < 0) std::swap(Xs[1], Xs[2]), std::swap(Ys[1], Ys[2]);
    const int64_t Cx = int64_t(Px) * 16 + 8, Cy = int64_t(Py) * 16 + 8;
    for (int32_t I = 0; I < 3; ++I)
    {
        const int32_t J = (I + 1) % 3;
        const int64_t Dx = Xs[J] - Xs[I], Dy = Ys[J] - Ys[I];
        const int64_t E = Dx * (Cy - Ys[I]) - Dy * (Cx - Xs[I]);
        const bool TopOrLeft = Dy < 0 || (Dy == 0 && Dx > 0);
        if (E < 0 || (E == 0 && !TopOrLeft)) return false;
    }
    return true;
}

TEST_F(GeBench, EveryTriangleDrawsThePixelsItsEdgesEnclose)
{
    uint32_t Seed = 17;
    for (int32_t T = 0; T < 56; ++T)
    {
        // Small and large triangles, slivers spanning most of the screen's
        // height, corners on exact pixel centres and edges, and corners far
        // off the screen (the GE draws up to 16,384 pixels away).
        float Xf[3], Yf[3];
        const int32_t Kind = T < 48 ? T % 4 : 4;
        for (int32_t I = 0; I < 3; ++I)
        {
            Xf[I] = Between(Seed, 0.0f, 470.0f);
            Yf[I] = Between(Seed, 0.0f, 262.0f);
        }
        if (Kind == 1) // a sliver
        {
            Xf[1] = Xf[0] + Between(Seed, -3.0f, 3.0f);
            Yf[0] = 1.25f, Yf[1] = 260.7f;
        }
        if (Kind == 2) // a small one
            for (int32_t I = 1; I < 3; ++I)
            {
                Xf[I] = Xf[0] + Between(Seed, -9.0f, 9.0f);
                Yf[I] = Yf[0] + Between(Seed, -9.0f, 9.0f);
            }
        if (Kind == 3) // corners on half and whole pixels
            for (int32_t I = 0; I < 3; ++I)
            {
                Xf[I] = std::floor(Xf[I]) + (I == 1 ? 0.5f : 0.0f);
                Yf[I] = std::floor(Yf[I]) + (I == 2 ? 0.5f : 0.0f);
            }
        if (Kind == 4)
        {
            const float Far = T % 2 == 0 ? 3000.0f : 15000.0f;
            Xf[0] = T % 4 < 2 ? -Far : Far + 480.0f;
            Yf[1] = T % 3 == 0 ? -Far : Far + 272.0f;
        }
        Begin();
        ClearTo(0);
        auto* V = static_cast<FloatVertex*>(sceGuGetMemory(3 * sizeof(FloatVertex)));
        for (int32_t I = 0; I < 3; ++I)
            V[I] = {0xFFFFFFFF, Xf[I], Yf[I], 0.0f};
        sceGuDrawArray(GU_TRIANGLES, kFloatVertexType | GU_TRANSFORM_2D, 3, nullptr, V);
        End();
        int64_t X[3], Y[3];
        for (int32_t I = 0; I < 3; ++I)
        {
            X[I] = int64_t(std::floor(Xf[I] * 16.0f + 0.5f));
            Y[I] = int64_t(std::floor(Yf[I] * 16.0f + 0.5f));
        }
        int32_t Wrong = 0;
        for (int32_t Py = 0; Py < 272; ++Py)
            for (int32_t Px = 0; Px < 480; ++Px)
            {
                const bool Want = Covers(X, Y, Px, Py);
                if ((Rgb(Px, Py) != 0) != Want && ++Wrong <= 3)
                    ADD_FAILURE() << "triangle " << T << ": pixel " << Px << ", " << Py
                                  << (Want ? " left out" : " drawn");
            }
        EXPECT_EQ(Wrong, 0) << "triangle " << T;
    }
}

// A transformed vertex with float texture coordinates.
struct TexturedFloatVertex
{
    float U, V;
    uint32_t Color;
    float X, Y, Z;
};
static_assert(sizeof(TexturedFloatVertex) == 24);
constexpr uint32_t kTexturedFloatVertexType = GU_TEXTURE_32BITF | GU_COLOR_8888 | GU_VERTEX_32BITF;

struct ShadedCase
{
    int32_t Format; // the frame buffer's
    int32_t Blend;  // 0 off, 1 source alpha, 2 and 3 the source by its alpha plus the destination by white or
                    // another fixed colour, 4 two fixed colours
    int32_t Texture; // 0 none, 1 8888 swizzled, 2 8-bit indexed swizzled, 3 4-bit indexed, 4 8888 linear
    bool Filtered;
    bool AlphaTest;
    int32_t DepthFunction; // -1: no depth test
    bool DepthWrite;
    bool Fog;
    bool Doubling;
    bool Flat; // one colour over the triangle
    int32_t AlphaFunction = GU_GREATER;
    bool Dither = false;
    bool SetStencil = false; // the stencil test always passes and replaces the value
};

class GeTriangleRows : public GeBench
{
protected:
    void FillBuffers(uint32_t Seed)
    {
        // Every byte up to the depth buffer: a 16-bit frame's rows lie
        // closer together than 32-bit ones, and none keeps what a draw
        // before left.
        auto* Base = static_cast<uint8_t*>(sceGeEdramGetAddr());
        for (int32_t B = 0; B < 272 * kStride * 4; ++B)
            Base[kFrameOffset + B] = uint8_t(Scramble(Seed) >> 8);
        // Depths around the triangles' own (about 30,000 to 31,000).
        auto* Depth = reinterpret_cast<uint16_t*>(Base + kDepthOffset);
        for (int32_t Y = 0; Y < 272; ++Y)
            for (int32_t X = 0; X < 480; ++X)
                Depth[Y * kStride + X] = uint16_t(29800 + (Scramble(Seed) >> 8) % 1400);
    }
    std::vector<uint8_t> Snapshot() const
    {
        const auto* Base = static_cast<const uint8_t*>(sceGeEdramGetAddr());
        std::vector<uint8_t> Bytes(Base + kFrameOffset, Base + kFrameOffset + 272 * kStride * 4);
        Bytes.insert(Bytes.end(), Base + kDepthOffset, Base + kDepthOffset + 272 * kStride * 2);
        return Bytes;
    }

    // The triangles' size: 1 a few tens of pixels across, larger over more.
    float Spread = 1.0f;

    std::vector<uint8_t> Draw(const ShadedCase& C, const void* Texels, const void* Palette, bool PerFragment)
    {
        FillBuffers(0x5EED + uint32_t(C.Format));
        Begin(C.Format);
        ScreenViewport();
        // Depth (and w) grow with z: w = 1 + z / 2, so texture coordinates
        // and colours are divided in perspective.
        const float Projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5f, 0, 0, 0, 1};
        sceGuSetMatrix(GU_PROJECTION, Projection);
        auto Set = [](int32_t State, bool On) { On ? sceGuEnable(State) : sceGuDisable(State); };
        Set(GU_BLEND, C.Blend != 0);
        if (C.Blend <= 1)
            sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
        else if (C.Blend == 4)
            sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0x40C0FF, 0xE08010);
        else
            sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_FIX, 0, C.Blend == 2 ? 0xFFFFFF : 0x30A0F0);
        Set(GU_ALPHA_TEST, C.AlphaTest);
        sceGuAlphaFunc(C.AlphaFunction, 0x50, 0xFF);
        const int32_t Matrix[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};
        sceGuSetDither(Matrix);
        Set(GU_DITHER, C.Dither);
        Set(GU_STENCIL_TEST, C.SetStencil);
        sceGuStencilFunc(GU_ALWAYS, 0xA5, 0xFF);
        sceGuStencilOp(GU_KEEP, GU_KEEP, GU_REPLACE);
        Set(GU_DEPTH_TEST, C.DepthFunction >= 0);
        sceGuDepthFunc(std::max(C.DepthFunction, 0));
        sceGuDepthMask(C.DepthWrite ? 0 : 1);
        Set(GU_FOG, C.Fog);
        sceGuSendCommandi(host::ge::FOG1, host::ge::FloatArgument(1.3f));
        sceGuSendCommandi(host::ge::FOG2, host::ge::FloatArgument(-0.9f));
        sceGuSendCommandi(host::ge::FCOL, 0x4080C0);
        Set(GU_FRAGMENT_2X, C.Doubling);
        sceGuSendCommandi(host::ge::CTST, GU_ALWAYS);
        Set(GU_COLOR_TEST, PerFragment);
        Set(GU_TEXTURE_2D, C.Texture != 0);
        if (C.Texture != 0)
        {
            sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
            sceGuTexFilter(C.Filtered ? GU_LINEAR : GU_NEAREST, C.Filtered ? GU_LINEAR : GU_NEAREST);
            sceGuTexWrap(GU_REPEAT, GU_REPEAT);
            sceGuTexScale(1.0f, 1.0f);
            sceGuTexOffset(0.0f, 0.0f);
            const int32_t Format = C.Texture == 2 ? GU_PSM_T8 : C.Texture == 3 ? GU_PSM_T4 : GU_PSM_8888;
            sceGuTexMode(Format, 0, 0, C.Texture == 4 ? 0 : 1);
            sceGuTexImage(0, 32, 32, 32, Texels);
            sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
            sceGuClutLoad(32, Palette);
        }
        uint32_t Seed = 41;
        for (int32_t T = 0; T < 14; ++T)
        {
            auto* V = static_cast<TexturedFloatVertex*>(sceGuGetMemory(3 * sizeof(TexturedFloatVertex)));
            const float Cx = Between(Seed, -0.8f, 0.8f), Cy = Between(Seed, -0.8f, 0.8f);
            // Wide and narrow ones, a few tens of pixels across.
            const float Size = (T % 3 == 0 ? 0.35f : T % 3 == 1 ? 0.12f : 0.04f) * Spread;
            const uint32_t Flat = Scramble(Seed) | 0x80000000u;
            for (int32_t I = 0; I < 3; ++I)
                V[I] = {Between(Seed, -1.0f, 3.0f),      Between(Seed, -1.0f, 3.0f),
                        C.Flat ? Flat : Scramble(Seed),  Cx + Between(Seed, -Size, Size),
                        Cy + Between(Seed, -Size, Size), Between(Seed, 0.1f, 1.2f)};
            sceGuDrawArray(GU_TRIANGLES, kTexturedFloatVertexType, 3, nullptr, V);
        }
        End();
        return Snapshot();
    }
};

TEST_F(GeTriangleRows, DepthAlphaAndFogTestedRowsWriteWhatThePerFragmentPathWrites)
{
    uint32_t Seed = 7;
    uint32_t* Texels = ScrambledWords(32 * 32, Seed);
    uint32_t* Palette = ScrambledWords(256, Seed);
    std::vector<ShadedCase> Cases;
    for (int32_t Format : {GU_PSM_5650, GU_PSM_5551, GU_PSM_4444, GU_PSM_8888})
        for (int32_t Blend : {0, 1, 2, 3})
            for (int32_t Texture = 0; Texture < 5; ++Texture)
                for (int32_t Tests = 0; Tests < 4; ++Tests)
                    Cases.push_back({Format, Blend, Texture, Texture % 2 == 1 || Tests == 2, Tests % 2 == 1,
                                     Tests == 3   ? 4
                                     : Tests == 2 ? -1
                                                  : 7,
                                     Tests != 1, Tests >= 2, Tests == 1 || Texture == 4,
                                     Tests == 3 && Texture != 2});
    // The world's own: 8888 under "greater or equal", filtered, doubled, each texture.
    for (int32_t Texture = 1; Texture < 5; ++Texture)
        for (bool Alpha : {false, true})
            for (bool Fog : {false, true})
                Cases.push_back({GU_PSM_8888, 0, Texture, true, Alpha, 7, true, Fog, true, false});
    // Its shine: added by the source's alpha over the lit walls, the depth tested, not written.
    for (int32_t Texture = 1; Texture < 5; ++Texture)
        for (bool Fog : {false, true})
            Cases.push_back({GU_PSM_8888, 2, Texture, true, false, 7, false, Fog, false, false});
    // 8888 rows four pixels at a time: every blend and depth function, with the alpha test's
    // functions, the dither and the stencil's replacement among them.
    for (int32_t Blend = 0; Blend < 5; ++Blend)
        for (int32_t Depth = -1; Depth < 8; ++Depth)
        {
            const int32_t K = Blend * 9 + Depth + 1;
            ShadedCase C{GU_PSM_8888, Blend,      K % 5, K % 3 != 0, K % 2 == 0,
                         Depth,       K % 4 != 3, false, K % 3 == 1, K % 7 == 0};
            C.AlphaFunction = K % 8;
            C.Dither = K % 3 == 2;
            C.SetStencil = K % 2 == 1;
            Cases.push_back(C);
        }
    // The same rows with fog, which they mix in four pixels at a time too.
    for (int32_t Blend = 0; Blend < 5; ++Blend)
        for (int32_t Depth : {-1, GU_GREATER, GU_GEQUAL})
        {
            const int32_t K = Blend * 3 + Depth + 1;
            ShadedCase C{GU_PSM_8888, Blend,      K % 5, K % 3 != 0, K % 2 == 0,
                         Depth,       K % 4 != 3, true,  K % 3 == 1, K % 5 == 0};
            C.AlphaFunction = GU_GREATER;
            C.Dither = K % 3 == 2;
            C.SetStencil = K % 2 == 1;
            Cases.push_back(C);
        }
    // The 8888 rows both four pixels at a time and, where the processor
    // has 256-bit lanes, eight.
    const bool WasWide = host::ge::UseWideRows(false);
    for (bool Wide : {false, true})
        for (const ShadedCase& C : Cases)
        {
            host::ge::UseWideRows(Wide);
            FillBuffers(0x5EED + uint32_t(C.Format));
            const std::vector<uint8_t> Before = Snapshot();
            const std::vector<uint8_t> Rows = Draw(C, Texels, Palette, false);
            // Every case draws something, but those whose test never passes.
            if (C.DepthFunction != GU_NEVER && !(C.AlphaTest && C.AlphaFunction == GU_NEVER))
            {
                ASSERT_NE(Rows, Before) << "blend " << C.Blend << ", depth " << C.DepthFunction;
            }
            const std::vector<uint8_t> General = Draw(C, Texels, Palette, true);
            size_t First = 0;
            while (First < Rows.size() && Rows[First] == General[First])
                ++First;
            EXPECT_EQ(First, Rows.size())
                << "format " << C.Format << ", blend " << C.Blend << ", texture " << C.Texture
                << ", filtered " << C.Filtered << ", alpha test " << C.AlphaTest << ", depth "
                << C.DepthFunction << ", writes " << C.DepthWrite << ", fog " << C.Fog << ", doubled "
                << C.Doubling << ", flat " << C.Flat << ", alpha function " << C.AlphaFunction << ", dither "
                << C.Dither << ", stencil " << C.SetStencil << ", wide " << Wide
                << ": first difference at byte " << First;
        }
    host::ge::UseWideRows(WasWide);
}

TEST_F(GeTriangleRows, RowsGatheredForADecodedCopyDrawWhatRowsSampledOneByOneDraw)
{
    // A filtered texture in main memory is read from its decoded copy, its
    // texels sampled for many rows at once before the rows are drawn; the
    // same texels in video memory are sampled row by row. Large triangles
    // (hundreds of rows, thousands of pixels, partly off the screen) and
    // small ones, in the frame-buffer formats, blends, tests and fog the
    // rows take, tested rows and per-fragment ones: the same frame and
    // depths either way.
    uint32_t Seed = 23;
    uint32_t* Texels = ScrambledWords(32 * 32, Seed);
    uint32_t* Palette = ScrambledWords(256, Seed);
    auto* InVideoMemory = static_cast<uint32_t*>(sceGeEdramGetAddr()) + 0x100000 / 4;
    std::vector<ShadedCase> Cases;
    for (int32_t Format : {GU_PSM_5650, GU_PSM_8888})
        for (int32_t Blend = 0; Blend < 5; ++Blend)
            for (int32_t Texture = 1; Texture < 5; ++Texture)
            {
                const int32_t K = Blend * 4 + Texture;
                ShadedCase C{Format,     Blend,     Texture,    true, K % 3 == 0, K % 4 == 0 ? -1 : GU_GEQUAL,
                             K % 2 == 0, K % 5 < 2, K % 3 != 1, false};
                C.Dither = K % 7 == 3;
                C.SetStencil = K % 6 == 5;
                Cases.push_back(C);
            }
    for (float Size : {1.0f, 8.0f})
        for (const ShadedCase& C : Cases)
            for (bool PerFragment : {false, true})
            {
                Spread = Size;
                std::memcpy(InVideoMemory, Texels, 32 * 32 * 4);
                const std::vector<uint8_t> Gathered = Draw(C, Texels, Palette, PerFragment);
                const std::vector<uint8_t> OneByOne = Draw(C, InVideoMemory, Palette, PerFragment);
                size_t First = 0;
                while (First < Gathered.size() && Gathered[First] == OneByOne[First])
                    ++First;
                EXPECT_EQ(First, Gathered.size())
                    << "size " << Size << ", format " << C.Format << ", blend " << C.Blend << ", texture "
                    << C.Texture << ", alpha test " << C.AlphaTest << ", depth " << C.DepthFunction
                    << ", fog " << C.Fog << ", per fragment " << PerFragment << ": first difference at byte "
                    << First;
            }
}
} // namespace triangle_test

namespace triangle_test
{
TEST_F(GeBench, AnIndexedSpanSamplerGivesEachPointSample)
{
    // As the direct formats' span test does, for the indexed ones, whose
    // texel addresses a filtered span works out four pixels at a time: each
    // pixel's texel must be the texture's sample at (u / q, v / q) as the
    // span steps them, through a palette whose shift, mask and start are
    // not the plain ones.
    auto* Texels = Scratch<uint32_t>(64 * 16 * 4);
    auto* Palette = Scratch<uint32_t>(256 * 4);
    uint32_t Seed = 5;
    for (int32_t I = 0; I < 64 * 16; ++I)
        Texels[I] = Scramble(Seed) & 0x00FF00FFu; // 16- and 32-bit indices inside the palette
    FillScrambled(Palette, 256, Seed);
    const float Spans[][7] = {
        {3.3f, 7.9f, 1.0f, 0.77f, 0.31f, 0.0f, 53}, {-5.2f, 2.1f, 1.0f, 1.3f, -0.4f, 0.0f, 70},
        {2.0f, 3.0f, 0.5f, 0.9f, 0.2f, 0.01f, 90},  {100.0f, -40.0f, 2.0f, -3.1f, 1.7f, -0.003f, 66},
        {0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 7},    {0.0f, 1.5f, 0.02f, 0.25f, 0.5f, -0.005f, 17},
    };
    auto Unit = std::make_unique<host::ge::TextureUnit>();
    for (int32_t Format : {GU_PSM_T4, GU_PSM_T8, GU_PSM_T16, GU_PSM_T32})
        for (int32_t Swizzle : {0, 1})
            for (bool Clamp : {false, true})
            {
                Begin();
                sceGuEnable(GU_TEXTURE_2D);
                sceGuTexMode(Format, 0, 0, Swizzle);
                sceGuTexImage(0, 64, 16, 64, Texels);
                sceGuTexWrap(Clamp ? GU_CLAMP : GU_REPEAT, Clamp ? GU_CLAMP : GU_REPEAT);
                sceGuClutMode(GU_PSM_8888, 1, 0x7F, 1);
                sceGuClutLoad(32, Palette);
                End();
                ASSERT_TRUE(host::ge::BindTexture(*Unit));
                for (const auto& S : Spans)
                    for (bool Linear : {false, true})
                    {
                        uint32_t Got[128];
                        std::fill(std::begin(Got), std::end(Got), 0xDEADBEEFu);
                        const int32_t Count = int32_t(S[6]);
                        host::ge::ChooseSpanSampler(*Unit, Linear, true)(*Unit, S[0], S[1], S[2], S[3], S[4],
                                                                         S[5], Count, Got);
                        // Nothing written past the span.
                        ASSERT_TRUE(std::all_of(Got + Count, std::end(Got),
                                                [](uint32_t V) { return V == 0xDEADBEEFu; }));
                        float U = S[0], V = S[1], Q = S[2];
                        for (int32_t I = 0; I < Count; ++I)
                        {
                            const float Inv = 1.0f / Q;
                            ASSERT_EQ(Got[I], host::ge::SampleTexture(*Unit, U * Inv, V * Inv, Linear))
                                << "format " << Format << ", swizzled " << Swizzle << ", clamp " << Clamp
                                << ", linear " << Linear << ", pixel " << I;
                            U += S[3];
                            V += S[4];
                            Q += S[5];
                        }
                    }
            }
}
} // namespace triangle_test
