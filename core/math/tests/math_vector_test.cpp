// Vectors, the scalar helpers and rotator integer arithmetic.
#include "core/math/engine_math.h"

#include "core/tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

TEST(MathVector, NormalOrZeroUsesTheSquaredLengthThreshold)
{
    struct Case
    {
        FVector In;
        FVector Expected;
    };
    const float R3 = 0.57735026f;
    const Case Cases[] = {
        {{0.0002f, 0.0002f, 0.0002f, 0}, {R3, R3, R3, 0}}, // squared length 1.2e-7: kept
        {{0.0001f, 0.0001f, 0.0001f, 0}, {0, 0, 0, 0}},    // 3e-8: zero
        {{0, 0, 0.0002f, 0}, {0, 0, 0, 0}},                // 4e-8: zero
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{3, 0, 4, 9}, {0.6f, 0, 0.8f, 0}},
        {{-5, 0, 0, 0}, {-1, 0, 0, 0}},
    };
    for (const Case& C : Cases)
    {
        const FVector N = C.In.NormalOrZero();
        ExpectVectorNear(N, C.Expected, 1e-6f);
        // The fourth word is built as 0 even where the input carries one, as in the case with a W
        // of 9.
        EXPECT_EQ(N.W, 0.0f);
    }
}

TEST(MathVector, NormalizeAndCopyLeavesShortVectorsAlone)
{
    FVector Short = {0.0001f, 0.0001f, 0.0001f, 7.0f};
    const FVector Copy = Short.NormalizeAndCopy();
    // The comparison is exact: with a squared length of 3e-8 the vector must not be altered.
    EXPECT_EQ(Short.X, 0.0001f);
    EXPECT_EQ(Short.W, 7.0f);
    EXPECT_EQ(Copy.X, 0.0f);
    EXPECT_EQ(Copy.Y, 0.0f);
    EXPECT_EQ(Copy.Z, 0.0f);
    EXPECT_EQ(Copy.W, 0.0f);

    FVector Long = {0, 3, 4, 7.0f};
    const FVector LongCopy = Long.NormalizeAndCopy();
    ExpectVectorNear(Long, {0, 0.6f, 0.8f, 0}, 1e-6f);
    EXPECT_EQ(LongCopy, Long);
    // Vector equality skips W, so it is checked separately. Normalising scales X, Y and Z and
    // leaves the 7 in place.
    EXPECT_EQ(LongCopy.W, 7.0f);
}

TEST(MathVector, ToRotatorCountsSixtyFiveThousandFiveHundredThirtyFiveUnitsATurn)
{
    struct Case
    {
        FVector In;
        FRotator Expected;
    };
    // Results are truncated toward zero: a quarter turn is 16383.75 and gives 16383, a half is
    // 32767.5 and gives 32767, and −135 degrees is −24575.6 and gives −24575.
    const Case Cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0}},        {{1, 0, 0, 0}, {0, 0, 0}},
        {{0, 0, 1, 0}, {16383, 0, 0}}, // not 16384
        {{0, 0, -1, 0}, {-16383, 0, 0}},  {{-1, 0, 0, 0}, {0, 32767, 0}},
        {{0, 1, 0, 0}, {0, 16383, 0}},    {{0, -1, 0, 0}, {0, -16383, 0}},
        {{1, 1, 0, 0}, {0, 8191, 0}},     {{3, 0, -3, 0}, {-8191, 0, 0}},
        {{-2, -2, 0, 0}, {0, -24575, 0}},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(C.In.ToRotator(), C.Expected) << C.In.X << "," << C.In.Y << "," << C.In.Z;
}

TEST(MathVector, TransformDirectionIgnoresTheOriginAndTransformPointDoesNot)
{
    const FCoords Frame = {{10, 20, 30, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}};
    const FVector V = {1, 2, 3, 5};
    // V dotted with the axes is (2, −1, 3). For the point, V − Origin is (−9, −18, −27), whose dot
    // products are (−18, 9, −27). Small whole numbers are exact in float, so the tolerance is 0.
    ExpectVectorNear(V.TransformDirection(Frame), {2, -1, 3, 0}, 0);
    ExpectVectorNear(V.TransformPoint(Frame), {-18, 9, -27, 0}, 0);
    EXPECT_EQ(V.TransformDirection(Frame).W, 0.0f);
}

TEST(MathVector, RotateAboutAxisTurnsRightHandedInRotatorUnits)
{
    struct Case
    {
        FVector V;
        s32 Angle;
        FVector Axis;
        FVector Expected;
    };
    const float H = 0.70710678f;
    // Quarter turns fix the sign of rotation about each axis, and the longer vectors show that
    // length is kept. A half turn about the diagonal between X and Y swaps the two.
    const Case Cases[] = {
        {{1, 0, 0, 0}, 16384, {0, 0, 1, 0}, {0, 1, 0, 0}},
        {{1, 0, 0, 0}, -16384, {0, 0, 1, 0}, {0, -1, 0, 0}},
        {{0, 1, 0, 0}, 16384, {1, 0, 0, 0}, {0, 0, 1, 0}},
        {{0, 0, 2, 0}, 16384, {0, 1, 0, 0}, {2, 0, 0, 0}},
        {{1, 0, 0, 0}, 8192, {0, 0, 1, 0}, {H, H, 0, 0}},
        {{1, 0, 0, 0}, 32768, {H, H, 0, 0}, {0, 1, 0, 0}},
        {{3, 4, 5, 0}, 65536, {0, 0, 1, 0}, {3, 4, 5, 0}},
    };
    for (const Case& C : Cases)
    {
        const FVector R = C.V.RotateAboutAxis(C.Angle, C.Axis);
        ExpectVectorNear(R, C.Expected, 5e-6f);
        EXPECT_EQ(R.W, 0.0f);
    }
}

TEST(MathScalars, StepTowards)
{
    // The step is 0.5 · 4 = 2; a target nearer than that, as in the next line, is reached exactly
    // instead of overshot.
    EXPECT_EQ(StepTowardsFloat(0, 10, 0.5f, 4), 2.0f);
    EXPECT_EQ(StepTowardsFloat(0, 1, 0.5f, 4), 1.0f);
    EXPECT_EQ(StepTowardsFloat(10, 0, 0.5f, 4), 8.0f);
    EXPECT_EQ(StepTowardsFloat(0, -10, 0.5f, 4), -2.0f);
    EXPECT_EQ(StepTowardsFloat(0, 10, 1, -2), -2.0f); // a negative step is taken as it is

    // A step of 1.5 is truncated toward zero, so it moves by 1 in either direction.
    EXPECT_EQ(StepTowardsInt(0, 10, 0.5f, 3), 1);
    EXPECT_EQ(StepTowardsInt(0, -10, 0.5f, 3), -1);
    EXPECT_EQ(StepTowardsInt(5, 6, 1, 100), 6);
    // Far-apart ints: the difference is formed in float, nothing overflows.
    EXPECT_EQ(StepTowardsInt(-2000000000, 2000000000, 1, 10), -1999999990);

    const FVector Current = {1, 1, 1, 0};
    const FVector Near = StepTowardsVector(Current, {1, 1, 2, 0}, 1, 5);
    ExpectVectorNear(Near, {1, 1, 2, 0}, 0);
    // The difference (0, 30, 40) has length 50 and the step is 5, so a tenth of it, (0, 3, 4), is
    // added.
    const FVector Far = StepTowardsVector(Current, {1, 31, 41, 0}, 0.5f, 10);
    ExpectVectorNear(Far, {1, 4, 5, 0}, 1e-5f);
    EXPECT_EQ(Far.W, 0.0f);
}

TEST(MathScalars, SmoothStepTestsTheLowEndFirst)
{
    EXPECT_EQ(SmoothStep(0, 1, 0.5f), 0.5f);
    // With the ends reversed, 1.5 satisfies both end tests; the low one runs first and gives 0.
    EXPECT_EQ(SmoothStep(2, 1, 1.5f), 0.0f);
    EXPECT_EQ(SmoothStep(0, 1, -0.1f), 0.0f);
    EXPECT_EQ(SmoothStep(0, 1, 1.0f), 1.0f);
    // Here t is 0.25, and 0.0625 · 2.5 = 0.15625.
    EXPECT_FLOAT_EQ(SmoothStep(0, 2, 0.5f), 0.15625f);
}

TEST(MathScalars, AnglesNearlyEqualComparesLowBitsWithoutWrap)
{
    struct Case
    {
        s32 A, B;
        bool Near;
    };
    // 65535 and 0 are neighbours on the circle but count as 65535 apart here. 65636 has 100 in its
    // low bits and −1 has 65535, so those pairs match.
    const Case Cases[] = {
        {65535, 0, false}, {100, 104, true},   {100, 105, false}, {104, 100, true},
        {65534, 1, false}, {65636, 100, true}, {-1, 65535, true}, {INT_MIN, 0, true},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(AnglesNearlyEqual(C.A, C.B), C.Near) << C.A << " " << C.B;
}

TEST(MathScalars, SignedFloatMaxAndDegrees)
{
    EXPECT_EQ(SignedFloatMax(1e-30f), 3.4028235e38f);
    EXPECT_EQ(SignedFloatMax(0.0f), -3.4028235e38f);
    EXPECT_EQ(SignedFloatMax(-2.0f), -3.4028235e38f);
    // The engine's own constant, a little below π/180.
    EXPECT_NEAR(DegreesToRadians(180), 3.14154f, 1e-5f);
    // An exact π/180 would fail this: the constant gives 3.14154, about 5.3e-5 under π.
    EXPECT_GT(3.14159265f - DegreesToRadians(180), 4e-5f);
}

TEST(MathRotator, NormalizeKeepsTheLowSixteenBitsSigned)
{
    EXPECT_EQ((FRotator{40000, -40000, 65536}.Normalize()), (FRotator{-25536, 25536, 0}));
    EXPECT_EQ((FRotator{32768, 32767, -32768}.Normalize()), (FRotator{-32768, 32767, -32768}));
    // The low 16 bits of INT_MIN are all clear; those of INT_MAX and −65537 are all set, which
    // reads as −1.
    EXPECT_EQ((FRotator{INT_MIN, INT_MAX, -65537}.Normalize()), (FRotator{0, -1, -1}));
}

TEST(MathRotator, ArithmeticWrapsAndComparesExactly)
{
    EXPECT_EQ((FRotator{INT_MAX, 0, 1} + FRotator{1, 0, 2}), (FRotator{INT_MIN, 0, 3}));
    EXPECT_EQ((FRotator{INT_MIN, 5, 0} - FRotator{1, 7, 0}), (FRotator{INT_MAX, -2, 0}));
    // Nothing is normalised before comparing, so a whole turn differs from zero.
    EXPECT_FALSE((FRotator{65536, 0, 0} == FRotator{0, 0, 0}));
}
