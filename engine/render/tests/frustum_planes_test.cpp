// Plane sets (sphere and box classification, polygon clipping) and the line
// batch's flush with its temporary materials.
#include "engine/render/frustum_planes.h"

#include "core/base/significant_bits.h"
#include "engine/render/material.h"
#include "engine/render/tests/support/fake_render_interface.h"
#include "engine/runtime/engine.h"

#include "core/tests/support/object_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
// The plane x = 0 with its normal along +x: x <= 0 is inside.
FFrustumPlanes OnePlane()
{
    FFrustumPlanes Set;
    Set.Planes[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    Set.NumPlanes = 1;
    return Set;
}

// The cube |x|, |y|, |z| <= 1 as six outward planes.
FFrustumPlanes UnitCube()
{
    FFrustumPlanes Set;
    const float Normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (s32 i = 0; i < 6; i++)
        Set.Planes[i] = {Normals[i][0], Normals[i][1], Normals[i][2], 1.0f};
    Set.NumPlanes = 6;
    return Set;
}

// The cube [Min, Max] on every axis with the corner order of the box faces:
// corner i has x from bit 0, z from bit 2 and y from bit 1 xor bit 2.
FBoxCorners BoxCorners(float Min, float Max)
{
    FBoxCorners Box;
    for (s32 i = 0; i < 8; i++)
    {
        auto Pick = [&](s32 Bit) { return Bit ? Max : Min; };
        Box.Corners[i] = {Pick(i & 1), Pick(((i >> 1) ^ (i >> 2)) & 1), Pick((i >> 2) & 1), 0.0f};
    }
    for (s32 i = 0; i < 6; i++)
        Box.Normals[i] = {0.0f, 0.0f, 1.0f, 0.0f};
    return Box;
}

FPolygon Square(float X0, float X1, float Z = 0.0f)
{
    FPolygon P;
    P.NumVertices = 4;
    P.Vertices[0] = {X0, -0.5f, Z, 0.0f};
    P.Vertices[1] = {X1, -0.5f, Z, 0.0f};
    P.Vertices[2] = {X1, 0.5f, Z, 0.0f};
    P.Vertices[3] = {X0, 0.5f, Z, 0.0f};
    P.Normal = {0.0f, 0.0f, 1.0f, 0.0f};
    P.Base = P.Vertices[0];
    return P;
}

TEST(FrustumPlanes, SphereAndBoxClassification)
{
    const FFrustumPlanes Set = OnePlane();
    struct FCase
    {
        float X, Radius;
        s32 Expected;
    };
    // Radius 1: centred 0.5 inside (x = -0.5) crosses, 2 outside is out, 2 inside is in.
    const FCase Spheres[] = {
        {-0.5f, 1.0f, 3}, {2.0f, 1.0f, 2}, {-2.0f, 1.0f, 1}, {-1.0f, 1.0f, 1}, {1.0f, 1.0f, 3}};
    for (const FCase& C : Spheres)
        EXPECT_EQ(Set.TestSphere(C.X, 7.0f, -3.0f, C.Radius), C.Expected) << C.X << " r " << C.Radius;
    // A box projects its extent on the normal: only ex counts for this plane.
    EXPECT_EQ(Set.TestBox(-0.5f, 0.0f, 0.0f, 1.0f, 50.0f, 50.0f), 3);
    EXPECT_EQ(Set.TestBox(2.0f, 0.0f, 0.0f, 1.0f, 50.0f, 50.0f), 2);
    EXPECT_EQ(Set.TestBox(-2.0f, 0.0f, 0.0f, 1.0f, 50.0f, 50.0f), 1);
    // A box of zero projected radius is a point: in when d <= 0, out when d > 0.
    EXPECT_EQ(Set.TestBox(0.0f, 0.0f, 0.0f, 0.0f, 9.0f, 9.0f), 1);
    EXPECT_EQ(Set.TestBox(-0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(Set.TestBox(0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f), 2);

    // Several planes: out as soon as one plane rejects.
    const FFrustumPlanes Cube = UnitCube();
    EXPECT_EQ(Cube.TestSphere(0, 0, 0, 0.5f), 1);
    EXPECT_EQ(Cube.TestSphere(0, 0.8f, 0, 0.5f), 3);
    EXPECT_EQ(Cube.TestSphere(0, 0, -3.0f, 0.5f), 2);
    EXPECT_EQ(Cube.TestBox(0.9f, 0.9f, 0.9f, 0.2f, 0.2f, 0.2f), 3);
    EXPECT_EQ(Cube.TestBox(0, 0, 0, 2.0f, 2.0f, 2.0f), 3);

    // A NaN distance counts as beyond the plane.
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Set.TestSphere(NaN, 0, 0, 1.0f), 2);
    EXPECT_EQ(Set.TestBox(NaN, 0, 0, 1, 1, 1), 2);

    // No planes: everything is inside.
    FFrustumPlanes Empty = Cube;
    EXPECT_EQ(Empty.Clear().NumPlanes, 0);
    EXPECT_EQ(Empty.TestSphere(1e9f, 0, 0, 1.0f), 1);
    EXPECT_EQ(Empty.TestBox(NaN, 0, 0, 1, 1, 1), 1);
}

TEST(FrustumPlanes, PolygonClip)
{
    const FFrustumPlanes Set = OnePlane();
    FPolygon Out;
    // Across the plane: the part with x <= 0 stays.
    Set.ClipPolygon(Out, Square(-1.0f, 1.0f));
    ASSERT_EQ(Out.NumVertices, 4);
    for (s32 i = 0; i < Out.NumVertices; i++)
        EXPECT_LE(Out.Vertices[i].X, 1e-5f) << i;
    // Wholly outside: nothing is left.
    Set.ClipPolygon(Out, Square(0.5f, 1.0f));
    EXPECT_EQ(Out.NumVertices, 0);
    // Wholly inside: unchanged.
    Set.ClipPolygon(Out, Square(-2.0f, -1.0f));
    EXPECT_EQ(Out.NumVertices, 4);
    EXPECT_EQ(Out.Vertices[1].X, -1.0f);
    // No planes: unchanged.
    FFrustumPlanes Empty;
    Set.ClipPolygon(Out, Square(3.0f, 4.0f));
    Empty.ClipPolygon(Out, Square(3.0f, 4.0f));
    EXPECT_EQ(Out.NumVertices, 4);
    EXPECT_EQ(Out.Vertices[2].X, 4.0f);
    // The cube cuts a large square down to its slice.
    const FFrustumPlanes Cube = UnitCube();
    FPolygon Large = Square(-5.0f, 5.0f);
    Cube.ClipPolygon(Out, Large);
    ASSERT_GT(Out.NumVertices, 0);
    for (s32 i = 0; i < Out.NumVertices; i++)
        EXPECT_LE(std::fabs(Out.Vertices[i].X), 1.0f + 1e-5f);
    Cube.ClipPolygon(Out, Square(-5.0f, 5.0f, 3.0f));
    EXPECT_EQ(Out.NumVertices, 0);
}

// A box reaches into a plane set when one of its faces does: a box beside
// the cube does not, one across its corner does, and one that holds the
// whole cube does not either (only the faces are clipped).
TEST(FrustumPlanes, BoxTouchesPlaneSetByItsFaces)
{
    const FFrustumPlanes Cube = UnitCube();
    struct
    {
        float Min, Max;
        bool Touches;
    } Cases[] = {{4.0f, 5.0f, false}, {0.5f, 3.0f, true}, {-5.0f, 5.0f, false}, {-0.5f, 0.5f, true}};
    for (const auto& Case : Cases)
    {
        EXPECT_EQ(BoxTouchesPlaneSet(BoxCorners(Case.Min, Case.Max), Cube), Case.Touches)
            << Case.Min << ".." << Case.Max;
    }
}

class LineBatch : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        GLineProxyMaterial = nullptr;
        GLineFinalBlend = nullptr;
        GGlobalTempObjects = ::CreateObject<UGlobalTempObjects>(UGlobalTempObjects::StaticClass(),
                                                                OUTER_Transient, FName(NAME_None), 0);
    }
    void TearDown() override
    {
        GGlobalTempObjects = nullptr;
        GLineProxyMaterial = nullptr;
        GLineFinalBlend = nullptr;
        ObjectSystemTest::TearDown();
    }
    FFakeRenderInterface RI;
};

TEST_F(LineBatch, EmptyOrBlockedBatchesDrawNothing)
{
    RI.Applicator = 3;
    {
        FLineBatch Batch(&RI, 1);
    }
    EXPECT_TRUE(RI.Primitives.empty());
    EXPECT_EQ(RI.CountOf(56), 0) << "the applicator is left alone";
    EXPECT_EQ(RI.Applicator, 3);
    EXPECT_EQ(GLineProxyMaterial, nullptr);

    // Applicator 6 in use: nothing is drawn, the lines stay.
    RI.Applicator = 6;
    FLineBatch Blocked(&RI, 1);
    Blocked.AddLine({0, 0, 0, 0}, {1, 0, 0, 0}, FColor{255, 0, 0, 255});
    Blocked.Flush();
    EXPECT_TRUE(RI.Primitives.empty());
    EXPECT_EQ(Blocked.Vertices.Num(), 2);
    Blocked.Vertices.Empty();

    // No render interface: nothing at all.
    FLineBatch Detached(nullptr, 1);
    Detached.AddLine({0, 0, 0, 0}, {1, 0, 0, 0}, FColor{});
    Detached.Flush();
    EXPECT_EQ(Detached.Vertices.Num(), 2);
    Detached.Vertices.Empty();
}

TEST_F(LineBatch, FlushDrawsLinesWithTheWhiteMaterial)
{
    RI.Applicator = 9;
    {
        FLineBatch Batch(&RI, 5);
        Batch.AddLine({0, 0, 0, 0}, {1, 0, 0, 0}, FColor{1, 2, 3, 4});
        Batch.Vertices.AddItem(FLineVertex{{2, 0, 0, 0}, FColor{}}); // an odd vertex draws no line
        Batch.Flush();
        EXPECT_EQ(Batch.Vertices.Num(), 0);
        EXPECT_EQ(Batch.Vertices.Max(), 0) << "the storage is released";
    }
    ASSERT_EQ(RI.Primitives.size(), 1u);
    EXPECT_EQ(RI.Primitives[0].Type, 4);
    EXPECT_EQ(RI.Primitives[0].First, 0);
    EXPECT_EQ(RI.Primitives[0].Count, 1);
    // The destructor's flush of the emptied batch only asks for the applicator.
    EXPECT_EQ(RI.Calls, (std::vector<s32>{55, 56, 33, 16, 25, 34, 36, 56, 55}));
    EXPECT_EQ(RI.Applicator, 9) << "the applicator in use before is back";

    ASSERT_NE(GLineProxyMaterial, nullptr);
    ASSERT_NE(GLineFinalBlend, nullptr);
    EXPECT_EQ(RI.Materials.back(), GLineFinalBlend);
    EXPECT_EQ(GLineFinalBlend->Material, GLineProxyMaterial);
    EXPECT_EQ(GLineFinalBlend->BlendMode, 0);
    EXPECT_EQ(GLineFinalBlend->ScriptByte, 5);
    EXPECT_EQ(GLineProxyMaterial->TextureInterface, &GSolidWhiteTexture);
    EXPECT_EQ(GLineProxyMaterial->USize, 1);
    EXPECT_EQ(GLineProxyMaterial->VLimit, 1);
    EXPECT_EQ(GLineProxyMaterial->ULog2, 1);
    EXPECT_EQ(GLineProxyMaterial->Format, 5);
    EXPECT_EQ(GGlobalTempObjects->Slots.Num(), 2);

    // The garbage collector's reference pass forgets both; the next flush
    // makes them again.
    FArchive References;
    GGlobalTempObjects->Serialize(References);
    EXPECT_EQ(GLineProxyMaterial, nullptr);
    EXPECT_EQ(GLineFinalBlend, nullptr);
    FLineBatch Again(&RI, 0);
    Again.AddLine({0, 0, 0, 0}, {0, 1, 0, 0}, FColor{});
    Again.Flush();
    EXPECT_NE(GLineFinalBlend, nullptr);
    EXPECT_EQ(GLineFinalBlend->ScriptByte, 0);
    EXPECT_EQ(GGlobalTempObjects->Slots.Num(), 2);
}

TEST(SignificantBits, CountsThroughSinglePrecision)
{
    EXPECT_EQ(appSignificantBits(0), 0);
    EXPECT_EQ(appSignificantBits(1), 1);
    EXPECT_EQ(appSignificantBits(255), 8);
    EXPECT_EQ(appSignificantBits(256), 9);
    EXPECT_EQ(appSignificantBits(0x00FFFFFF), 24);
    EXPECT_EQ(appSignificantBits(0x01FFFFFF), 26) << "rounds up to 2^25 in single precision";
    EXPECT_EQ(appSignificantBits(0xFFFFFFFF), 33 & 0xFF);
}
} // namespace
