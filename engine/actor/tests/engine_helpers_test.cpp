/*
 * Feeds the engine's small helper routines fixed inputs and compares the results with values
 * worked out by hand. The cases cover array growth, support distances, blending, transforms, the
 * noise table, curve sampling and object lookup. Tests of pure arithmetic run without a fixture,
 * while those that fill arrays or the noise table use the heap fixture and the cast test uses the
 * object system.
 */
#include "engine/actor/engine_helpers.h"
#include "engine/world/collision/trace_hit.h"

#include "core/base/runtime_helpers.h"
#include "core/tests/support/heap_fixture.h"
#include "core/tests/support/math_expect.h"
#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

namespace
{

class EngineHelpers : public EngineHeapTest
{
};

TEST_F(EngineHelpers, TypedAppendGrowsToCountPlusEight)
{
    TArray<FCoords> Frames;
    // Room for exactly eight elements makes the ninth append the first one that has to grow: the
    // new count of 9 plus 8 gives 17.
    Frames.Empty(8);
    for (s32 i = 0; i < 8; i++)
        ArrayAddNew64c(Frames);
    ASSERT_EQ(Frames.Num(), 8);
    ASSERT_EQ(Frames.Max(), 8);
    u8* Element = static_cast<u8*>(ArrayAddNew64c(Frames));
    EXPECT_EQ(Frames.Num(), 9);
    EXPECT_EQ(Frames.Max(), 17);
    EXPECT_EQ(Element, reinterpret_cast<u8*>(Frames.GetData() + 8));

    FArray Bytes;
    u8* First = static_cast<u8*>(ArrayAddNew28(Bytes));
    EXPECT_EQ(First, static_cast<u8*>(Bytes.Data));
    u8* Second = static_cast<u8*>(ArrayAddNew28(Bytes));
    EXPECT_EQ(Second - First, 28);
    // The first append already made room for 1 + 8 elements, so the second did not move the
    // storage and First was still valid for the subtraction above.
    EXPECT_EQ(Bytes.Max, 9);
    Bytes.Max = 0;
    // FArray does not know its element type, so the size has to be given by hand and match the 28
    // bytes of the appends.
    Bytes.Realloc(28);
}

TEST(EngineRoutines, SupportDistancesAndAxisPick)
{
    EXPECT_FLOAT_EQ(SupportDistanceCylinder(V(0, 0, 1), 10, 20), 20);
    EXPECT_FLOAT_EQ(SupportDistanceCylinder(V(1, 0, 0), 10, 20), 10);
    // 10 * 0.6 + 20 * 0.8 = 22. The next case would come to about 0.34 by the same sum, yet
    // exactly 0 is expected for such small components.
    EXPECT_FLOAT_EQ(SupportDistanceCylinder(V(0.6f, 0, 0.8f), 10, 20), 22);
    EXPECT_EQ(SupportDistanceCylinder(V(0.01f, 0.01f, 0.01f), 10, 20), 0);
    EXPECT_FLOAT_EQ(SupportDistanceBox(V(-1, 0.5f, 2), V(1, 2, 3)), 1 + 1 + 6);

    ExpectVectorNear(PickPerpendicularAxis(V(0.6f, 0, 0.8f)), V(0, 1, 0), 0);
    ExpectVectorNear(PickPerpendicularAxis(V(0.5f, 0.5f, 0.7f)), V(1, 0, 0), 0);
    // X is the zero component here and Z is still the expected pick, so the rule is not simply the
    // smallest component.
    ExpectVectorNear(PickPerpendicularAxis(V(0, 0.8f, 0.6f)), V(0, 0, 1), 0);
}

TEST(EngineRoutines, SmallValueRoutines)
{
    // The blend gives 127.5, and the fraction is cut off, not rounded.
    EXPECT_EQ(BlendColorByte(0, 255, 0.5f), 127);
    EXPECT_EQ(BlendColorByte(200, 100, 0.25f), 175);
    EXPECT_EQ(BlendColorByte(10, 20, 30.0f), (10 + 300) & 0xFF); // low 8 bits kept

    FTraceHit Near, Far;
    Near.Time = 0.25f;
    Far.Time = 0.75f;
    EXPECT_EQ(CompareHitTimes(&Near, &Far), -1);
    EXPECT_EQ(CompareHitTimes(&Far, &Near), 1);
    EXPECT_EQ(CompareHitTimes(&Near, &Near), 0);

    FMatrix M = GIdentityMatrix;
    M.M[3][0] = 100; // translation does not reach a direction
    M.M[0][1] = 2;
    // Y gathers 1 * 2 from the first row and 1 * 1 from the second, which makes 3. The input's W
    // of 9 has no effect.
    const FPlane D = TransformDirectionByMatrix(V(1, 1, 1, 9), M);
    EXPECT_FLOAT_EQ(D.X, 1);
    EXPECT_FLOAT_EQ(D.Y, 3);
    EXPECT_FLOAT_EQ(D.W, 0);
    const FQuat Q = ScaleFourFloats(FQuat{1, 2, 3, 4}, 0.5f);
    EXPECT_FLOAT_EQ(Q.W, 2);

    const FBox Box = {V(-1, -2, -3), V(1, 2, 3), 0};
    ExpectVectorNear(GetBoxExtent(Box), V(1, 2, 3), 0);
    FCoords Frame = GMathConstants.IdentityCoords;
    Frame.Origin = V(10, 0, 0);
    const FBox Moved = TransformBoxByCoords(Box, Frame);
    // The frame's origin is subtracted: -1 - 10 = -11 and 1 - 10 = -9.
    ExpectVectorNear(Moved.Min, V(-11, -2, -3), 1e-6f);
    ExpectVectorNear(Moved.Max, V(-9, 2, 3), 1e-6f);
    EXPECT_EQ(Moved.IsValid, 1);
}

TEST_F(EngineHelpers, NoiseTableRepeatsItsHead)
{
    appRandInit(1234);
    static FNoiseTable Table;
    InitNoiseTable(Table);
    bool Seen[NOISE_TABLE_BASE] = {};
    for (s32 i = 0; i < NOISE_TABLE_BASE; i++)
    {
        // This has to be an ASSERT, because the next line uses the value as an index into Seen.
        ASSERT_TRUE(Table.P[i] >= 0 && Table.P[i] < NOISE_TABLE_BASE);
        Seen[Table.P[i]] = true;
        EXPECT_NEAR(Table.G2[i][0] * Table.G2[i][0] + Table.G2[i][1] * Table.G2[i][1], 1, 1e-5f);
    }
    for (bool S : Seen)
        EXPECT_TRUE(S); // a permutation
    for (s32 i = 0; i < NOISE_TABLE_BASE + 2; i++)
    {
        EXPECT_EQ(Table.P[NOISE_TABLE_BASE + i], Table.P[i]);
        EXPECT_EQ(Table.G1[NOISE_TABLE_BASE + i], Table.G1[i]);
        EXPECT_EQ(Table.G3[NOISE_TABLE_BASE + i][2], Table.G3[i][2]);
    }
}

TEST_F(EngineHelpers, BezierSamplerEnds)
{
    const FVector P0 = V(0, 0, 0, 5), P1 = V(1, 2, 0), P2 = V(3, 2, 0), P3 = V(4, 0, 0);
    for (s32 Count : {1, 0, -3})
    {
        TArray<FVector> Points;
        SampleBezierCurve(P0, P1, P2, P3, Count, Points);
        ASSERT_EQ(Points.Num(), 1) << Count;
        EXPECT_EQ(Points[0].W, 5);
    }
    TArray<FVector> Points;
    SampleBezierCurve(P0, P1, P2, P3, 2, Points);
    ASSERT_EQ(Points.Num(), 2);
    ExpectVectorNear(Points[1], P3, 1e-5f);
    EXPECT_EQ(Points[1].W, 5); // P0's fourth word
    Points.Empty();
    SampleBezierCurve(P0, P1, P2, P3, 5, Points);
    ASSERT_EQ(Points.Num(), 5);
    // Point 2 of 5 lies at t = 0.5, where the curve is (P0 + 3 * P1 + 3 * P2 + P3) / 8: X is 16 /
    // 8 = 2 and Y is 12 / 8 = 1.5.
    ExpectVectorNear(Points[2], V(2, 1.5f, 0), 1e-5f); // the curve's middle
    ExpectVectorNear(Points[4], P3, 1e-4f);
}

class EngineCasts : public ObjectSystemTest
{
};

TEST_F(EngineCasts, UncheckedCastKeepsTheObjectAndFindsByText)
{
    UPackage* Package = UObject::FindOrCreatePackage(nullptr, FName::FromText("HelperPkg", 1));
    ASSERT_NE(Package, nullptr);
    // The package is not a class, so the result is good for comparing addresses and must not be
    // used as a UClass.
    UObject* AsClass = CastUnchecked<UClass>(Package);
    EXPECT_EQ(AsClass, Package);
    EXPECT_EQ(UClass::CastObject(Package), nullptr);
    EXPECT_EQ(FindObjectNamed<UPackage>(nullptr, "HelperPkg", 0), Package);
    EXPECT_EQ(FindObjectNamed<UClass>(nullptr, "HelperPkg", 0), nullptr);
}

} // namespace
