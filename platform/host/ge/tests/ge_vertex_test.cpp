// The vertex stage: transform and viewport, lighting from one light,
// skinning under two bone matrices, fog at known depths, near-plane
// clipping, back-face culling and indexed draws.
#include "platform/host/ge/tests/ge_fixture.h"

#include <cmath>

namespace
{
using namespace ge_test;

// A triangle around normalised (X, Y) at view depth Z, about 10 pixels wide.
void SmallTriangle(float X, float Y, float Z, uint32_t Color)
{
    auto* V = static_cast<FloatVertex*>(sceGuGetMemory(3 * sizeof(FloatVertex)));
    V[0] = {Color, X - 0.04f, Y - 0.04f, Z};
    V[1] = {Color, X + 0.04f, Y - 0.04f, Z};
    V[2] = {Color, X, Y + 0.06f, Z};
    sceGuDrawArray(GU_TRIANGLES, kFloatVertexType, 3, nullptr, V);
}

TEST_F(GeBench, FogMixesTheFogColourByViewDepth)
{
    // Fog factor (end + z) * scale with end 0.5, scale 0.5: 0.5 at z = 0.5,
    // 0.3 at z = 0.1, none (1) from z = 1.5 on.
    struct Case
    {
        float Z, Factor;
    } Cases[] = {{0.5f, 0.5f}, {0.1f, 0.3f}, {1.5f, 1.0f}, {-0.5f, 0.0f}};
    for (const Case& C : Cases)
    {
        Begin();
        ClearTo(0);
        ScreenViewport();
        sceGuEnable(GU_FOG);
        sceGuSendCommandi(host::ge::FCOL, Rgba(0, 0, 255) & 0xFFFFFF);
        sceGuSendCommandi(host::ge::FOG1, host::ge::FloatArgument(0.5f));
        sceGuSendCommandi(host::ge::FOG2, host::ge::FloatArgument(0.5f));
        SmallTriangle(0, 0, C.Z, Rgba(255, 0, 0));
        End();
        const uint32_t R = uint32_t(std::lround(255.0f * C.Factor));
        EXPECT_TRUE(Near(Rgb(ColumnOf(0), RowOf(0)), Rgba(R, 0, 255 - R), 1)) << "z " << C.Z;
    }
}

TEST_F(GeBench, ALitVertexTakesItsColourFromOneLight)
{
    // Normal (0, 0, 1); a directional light towards (0, 0.6, 0.8) with
    // diffuse (200, 100, 50); ambient light (20, 30, 40) on the material's
    // ambient colour (255, 255, 255), material diffuse white, no emission:
    // ambient + diffuse x 0.8 = (180, 110, 80).
    struct LitVertex
    {
        uint32_t Color;
        float Nx, Ny, Nz;
        float X, Y, Z;
    };
    static_assert(sizeof(LitVertex) == 28);
    for (int32_t Type : {GU_DIRECTIONAL, GU_POINTLIGHT})
    {
        Begin();
        ClearTo(0);
        ScreenViewport();
        sceGuEnable(GU_LIGHTING);
        sceGuEnable(GU_LIGHT0);
        sceGuAmbient(Rgba(20, 30, 40));
        sceGuColorMaterial(0);
        sceGuMaterial(GU_AMBIENT, 0xFFFFFFFF);
        sceGuMaterial(GU_DIFFUSE, 0xFFFFFFFF);
        sceGuSendCommandi(host::ge::EMC, 0);
        // The point light sits far along the same direction, with
        // attenuation 1 / (0.5 + 0.05 d), d = 10: 1.
        const float Vector[3] = {0.0f, Type == GU_DIRECTIONAL ? 0.6f : 6.0f,
                                 Type == GU_DIRECTIONAL ? 0.8f : 8.0f};
        sceGuLight(0, Type, GU_AMBIENT_AND_DIFFUSE, Vector);
        sceGuLightColor(0, GU_DIFFUSE, Rgba(200, 100, 50));
        sceGuLightColor(0, GU_AMBIENT, 0);
        sceGuLightAtt(0, 0.5f, 0.05f, 0.0f);
        auto* V = static_cast<LitVertex*>(sceGuGetMemory(3 * sizeof(LitVertex)));
        // A tiny triangle at the origin, so the point light's direction is
        // the same at every vertex.
        V[0] = {0xFF000000, 0, 0, 1, -0.01f, -0.01f, 0};
        V[1] = {0xFF000000, 0, 0, 1, 0.01f, -0.01f, 0};
        V[2] = {0xFF000000, 0, 0, 1, 0, 0.02f, 0};
        sceGuDrawArray(GU_TRIANGLES, GU_COLOR_8888 | GU_NORMAL_32BITF | GU_VERTEX_32BITF, 3, nullptr, V);
        End();
        EXPECT_TRUE(Near(Rgb(ColumnOf(0), RowOf(0)), Rgba(180, 110, 80), 1)) << "light type " << Type;
    }
}

TEST_F(GeBench, ASkinnedVertexIsTheWeightedSumOfItsBones)
{
    // Bone 0 moves by (0.5, 0, 0); bone 1 scales by 0.5. Weights 0.25 and
    // 0.75 of the point (0.4, 0.2, 0): 0.25 (0.9, 0.2, 0) + 0.75 (0.2, 0.1, 0)
    // = (0.375, 0.125, 0).
    const float Move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    const float Half[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    struct FloatSkinned
    {
        float W0, W1;
        uint32_t Color;
        float X, Y, Z;
    };
    struct ByteSkinned
    {
        uint8_t W0, W1, Pad[2];
        uint32_t Color;
        float X, Y, Z;
    };
    for (int32_t Form = 0; Form < 2; ++Form)
    {
        Begin();
        ClearTo(0);
        ScreenViewport();
        // Half a pixel across, so the point lands on a pixel centre.
        sceGuSendCommandi(host::ge::XPOS, host::ge::FloatArgument(2048.5f));
        sceGuSendCommandi(host::ge::YPOS, host::ge::FloatArgument(2048.5f));
        sceGuBoneMatrix(0, Move);
        sceGuBoneMatrix(1, Half);
        void* V;
        uint32_t Type = GU_COLOR_8888 | GU_VERTEX_32BITF | WeightCount(2);
        if (Form == 0)
        {
            auto* F = static_cast<FloatSkinned*>(sceGuGetMemory(sizeof(FloatSkinned)));
            *F = {0.25f, 0.75f, Rgba(0, 255, 0), 0.4f, 0.2f, 0};
            V = F;
            Type |= kWeightsFloat;
        }
        else
        {
            auto* B = static_cast<ByteSkinned*>(sceGuGetMemory(sizeof(ByteSkinned)));
            *B = {32, 96, {0, 0}, Rgba(0, 255, 0), 0.4f, 0.2f, 0}; // 32 / 128, 96 / 128
            V = B;
            Type |= kWeights8;
        }
        sceGuDrawArray(GU_POINTS, Type, 1, nullptr, V);
        End();
        // Screen: x 0.375 * 240 + 240.5 = 330.5, y 136.5 - 0.125 * 136 = 119.5.
        EXPECT_EQ(Rgb(330, 119), Rgba(0, 255, 0) & 0xFFFFFF) << "form " << Form;
        EXPECT_EQ(Rgb(336, 119), 0u);
    }
}

TEST_F(GeBench, ATriangleCrossingTheNearPlaneIsClippedThere)
{
    // With w = 1 the near plane is z = -1. From A, B at z = 0 (y = -0.5) to
    // C at z = -3 (y = 0.5), z reaches -1 a third of the way up: y = -1/6.
    Begin();
    ClearTo(0);
    ScreenViewport();
    sceGuSendCommandi(host::ge::ZPOS, host::ge::FloatArgument(60000.0f));
    sceGuSendCommandi(host::ge::ZSCALE, host::ge::FloatArgument(10000.0f));
    auto* V = static_cast<FloatVertex*>(sceGuGetMemory(3 * sizeof(FloatVertex)));
    V[0] = {Rgba(255, 255, 255), -0.5f, -0.5f, 0};
    V[1] = {Rgba(255, 255, 255), 0.5f, -0.5f, 0};
    V[2] = {Rgba(255, 255, 255), 0.0f, 0.5f, -3};
    sceGuDrawArray(GU_TRIANGLES, kFloatVertexType, 3, nullptr, V);
    End();
    const int32_t Cut = RowOf(-1.0f / 6.0f); // 158.67: rows below it drawn
    EXPECT_EQ(Rgb(240, Cut + 2), 0xFFFFFFu);
    EXPECT_EQ(Rgb(240, RowOf(-0.45f)), 0xFFFFFFu);
    EXPECT_EQ(Rgb(240, Cut - 2), 0u);
    EXPECT_EQ(Rgb(240, RowOf(0.4f)), 0u) << "beyond the near plane";
    // The clipped edge is a straight row: nothing drawn above it anywhere.
    for (int32_t Y = 0; Y < Cut - 1; ++Y)
        for (int32_t X = 0; X < 480; X += 7)
            ASSERT_EQ(Rgb(X, Y), 0u) << X << "," << Y;

    // Entirely behind the near plane: nothing.
    Begin();
    ClearTo(0);
    ScreenViewport();
    SmallTriangle(0, 0, -2.0f, Rgba(255, 255, 255));
    End();
    EXPECT_EQ(Rgb(ColumnOf(0), RowOf(0)), 0u);
}

TEST_F(GeBench, CullingDropsTheFacesTurnedAway)
{
    // Screen clockwise (x right, y down) is (0,0) (10,0) (0,10).
    auto Draw = [&](bool Clockwise, int32_t FrontFace)
    {
        Begin();
        ClearTo(0);
        sceGuEnable(GU_CULL_FACE);
        sceGuFrontFace(FrontFace);
        auto* V = static_cast<ColorVertex*>(sceGuGetMemory(3 * sizeof(ColorVertex)));
        V[0] = {Rgba(255, 0, 0), 0, 0, 0, 0};
        V[1] = {Rgba(255, 0, 0), int16_t(Clockwise ? 10 : 0), int16_t(Clockwise ? 0 : 10), 0, 0};
        V[2] = {Rgba(255, 0, 0), int16_t(Clockwise ? 0 : 10), int16_t(Clockwise ? 10 : 0), 0, 0};
        sceGuDrawArray(GU_TRIANGLES, kColorVertexType, 3, nullptr, V);
        End();
        return Rgb(2, 2) != 0;
    };
    EXPECT_TRUE(Draw(true, GU_CW));
    EXPECT_FALSE(Draw(false, GU_CW));
    EXPECT_TRUE(Draw(false, GU_CCW));
    EXPECT_FALSE(Draw(true, GU_CCW));
}

TEST_F(GeBench, IndexedDrawsReadVerticesThroughTheIndices)
{
    Begin();
    ClearTo(0);
    auto* V = static_cast<ColorVertex*>(sceGuGetMemory(4 * sizeof(ColorVertex)));
    V[0] = {Rgba(9, 9, 9), 100, 100, 0, 0}; // unused
    V[1] = {Rgba(0, 0, 255), 0, 0, 0, 0};
    V[2] = {Rgba(0, 0, 255), 20, 0, 0, 0};
    V[3] = {Rgba(0, 0, 255), 0, 20, 0, 0};
    auto* Index = static_cast<uint8_t*>(sceGuGetMemory(4));
    Index[0] = 1, Index[1] = 2, Index[2] = 3;
    sceGuDrawArray(GU_TRIANGLES, kColorVertexType | kIndex8, 3, Index, V);
    End();
    EXPECT_EQ(Rgb(3, 3), Rgba(0, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(Rgb(100, 100), 0u);
}
} // namespace
