// Rotators turned into frames, matrices and quaternions, checked against the
// axis formulas worked in double precision.
#include "core/math/engine_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The expected side is kept in doubles, so the tolerances measure the rounding of the float code
// rather than that of the reference.
struct DVec
{
    double X, Y, Z;
};

// Forward, right and up of a rotator at 65536 units a turn.
void ReferenceAxes(const FRotator& R, DVec& F, DVec& Rt, DVec& U)
{
    // Angles need no wrapping first, because sine and cosine repeat each turn: a roll of 100000
    // gives the same axes as 34464.
    const double K = 2.0 * M_PI / 65536.0;
    const double P = R.Pitch * K, Y = R.Yaw * K, Rl = R.Roll * K;
    const double SP = sin(P), CP = cos(P), SY = sin(Y), CY = cos(Y), SR = sin(Rl), CR = cos(Rl);
    F = {CP * CY, CP * SY, SP};
    Rt = {SR * SP * CY - CR * SY, SR * SP * SY + CR * CY, -SR * CP};
    U = {-(CR * SP * CY + SR * SY), SR * CY - CR * SP * SY, CR * CP};
}

// Compares X, Y and Z and leaves the fourth word unchecked. A tolerance of 0 demands equal values.
void ExpectNear(const FVector& Actual, const DVec& Expected, double Tolerance, const char* What)
{
    EXPECT_NEAR(Actual.X, Expected.X, Tolerance) << What;
    EXPECT_NEAR(Actual.Y, Expected.Y, Tolerance) << What;
    EXPECT_NEAR(Actual.Z, Expected.Z, Tolerance) << What;
}

void ExpectNear(const FVector& Actual, const FVector& Expected, double Tolerance, const char* What)
{
    ExpectNear(Actual, DVec{Expected.X, Expected.Y, Expected.Z}, Tolerance, What);
}

DVec Row(const FMatrix& M, int R)
{
    return {M.M[R][0], M.M[R][1], M.M[R][2]};
}

// Difference of two angles in 16-bit wrap-around.
int AngleDistance(s32 A, s32 B)
{
    // Subtracting as unsigned cannot overflow, and the signed 16-bit cast picks the shorter way
    // round: 32767 and −32768 differ by 65535, which becomes −1, so the distance is 1.
    const int D = static_cast<s16>(static_cast<u16>(static_cast<u32>(A) - static_cast<u32>(B)));
    return D < 0 ? -D : D;
}

// The first four isolate the axes, the rest mix all three, and the last two include angles beyond
// a full turn.
const FRotator Rotations[] = {
    {0, 0, 0},
    {0, 16384, 0},
    {8192, 0, 0},
    {0, 0, 8192},
    {3000, -12000, 7000},
    {-15000, 31000, -30000},
    {-20000, 40000, 100000},
    {16000, 65536 + 500, -70000},
};

const FCoords& Unrotated = GMathConstants.IdentityCoords;

} // namespace

// The frame is checked against the formulas and the matrix rows against the frame, which ties the
// matrix to the formulas within 4e-6, the sum of both tolerances.
TEST(MathRotation, DivideByRotatorOfTheIdentityGivesForwardRightUp)
{
    for (const FRotator& R : Rotations)
    {
        // Failures inside ExpectNear report that helper's line, so this trace is what tells which
        // rotator was running.
        SCOPED_TRACE(testing::Message() << R.Pitch << " " << R.Yaw << " " << R.Roll);
        DVec F, Rt, U;
        ReferenceAxes(R, F, Rt, U);
        const FCoords C = Unrotated.DivideByRotator(R);
        ExpectNear(C.XAxis, F, 2e-6, "X");
        ExpectNear(C.YAxis, Rt, 2e-6, "Y");
        ExpectNear(C.ZAxis, U, 2e-6, "Z");
        ExpectNear(C.Origin, DVec{0, 0, 0}, 0, "origin");

        const FMatrix M = FMatrix::FromRotator(R);
        ExpectNear(C.XAxis, Row(M, 0), 2e-6, "matrix forward");
        ExpectNear(C.YAxis, Row(M, 1), 2e-6, "matrix right");
        ExpectNear(C.ZAxis, Row(M, 2), 2e-6, "matrix up");
        EXPECT_EQ(M.M[0][3], 0.0f);
        EXPECT_EQ(M.M[3][3], 1.0f);
    }
}

// The axes are orthonormal, so their transpose is the inverse rotation. For a yaw of 16384, where
// F is (0, 1, 0) and Rt is (−1, 0, 0), the expected X axis is (0, −1, 0) and the Y axis (1, 0, 0).
TEST(MathRotation, RotateByRotatorOfTheIdentityGivesTheTransposedAxes)
{
    for (const FRotator& R : Rotations)
    {
        SCOPED_TRACE(testing::Message() << R.Pitch << " " << R.Yaw << " " << R.Roll);
        DVec F, Rt, U;
        ReferenceAxes(R, F, Rt, U);
        const FCoords C = Unrotated.RotateByRotator(R);
        ExpectNear(C.XAxis, DVec{F.X, Rt.X, U.X}, 2e-6, "X");
        ExpectNear(C.YAxis, DVec{F.Y, Rt.Y, U.Y}, 2e-6, "Y");
        ExpectNear(C.ZAxis, DVec{F.Z, Rt.Z, U.Z}, 2e-6, "Z");

        const FMatrix Inv = FMatrix::InverseFromRotator(R);
        ExpectNear(C.XAxis, Row(Inv, 0), 2e-6, "inverse matrix row 0");
        ExpectNear(C.YAxis, Row(Inv, 1), 2e-6, "inverse matrix row 1");
        ExpectNear(C.ZAxis, Row(Inv, 2), 2e-6, "inverse matrix row 2");
    }
}

TEST(MathRotation, RotateAndDivideUndoEachOtherOnAnyFrame)
{
    // The origin is off zero and the Z axis is neither of unit length nor perpendicular to the
    // others, so the round trip must hold without an orthonormal frame.
    const FCoords Frame = {{5, -7, 11, 0}, {0.8f, 0.6f, 0, 0}, {-0.6f, 0.8f, 0, 0}, {0.1f, 0.2f, 3, 0}};
    for (const FRotator& R : Rotations)
    {
        const FCoords Back = Frame.RotateByRotator(R).DivideByRotator(R);
        // Float rounding grows with the size of the values, so the origin, with components up to
        // 11, gets a wider tolerance than the unit axes.
        ExpectNear(Back.Origin, Frame.Origin, 2e-5, "origin");
        ExpectNear(Back.XAxis, Frame.XAxis, 2e-6, "X");
        ExpectNear(Back.YAxis, Frame.YAxis, 2e-6, "Y");
        ExpectNear(Back.ZAxis, Frame.ZAxis, 4e-6, "Z");
    }
}

TEST(MathRotation, QuarterYawFacesAlongY)
{
    const FCoords C = Unrotated.DivideByRotator({0, 16384, 0});
    ExpectNear(C.XAxis, DVec{0, 1, 0}, 1e-6, "X");
    ExpectNear(C.YAxis, DVec{-1, 0, 0}, 1e-6, "Y");
    EXPECT_EQ(C.ZAxis, (FVector{0, 0, 1, 0}));
    // The vector of a rotator read back: FVector::ToRotator counts 65535 a turn.
    EXPECT_EQ(C.XAxis.ToRotator().Yaw, 16383);
    EXPECT_EQ(Unrotated.DivideByRotator({0, 0, 0}).XAxis, Unrotated.XAxis);
    EXPECT_EQ(Unrotated.DivideByRotator({0, 0, 0}).ZAxis, Unrotated.ZAxis);
}

TEST(MathRotation, FrameToRotatorReadsBackRotatorsWithinOneUnit)
{
    EXPECT_EQ(Unrotated.ToRotator(), (FRotator{0, 0, 0}));
    // Pitch stays within a quarter turn of level, because steeper angles have a second name: pitch
    // 20000 points the same way as pitch 12768 with yaw turned by half a turn, so it could not be
    // read back as given.
    const FRotator Cases[] = {
        {0, 16384, 0},           {8192, 0, 0},         {0, 0, 8192},         {3000, -12000, 7000},
        {-15000, 31000, -30000}, {16000, -500, 20000}, {-16000, 32000, -100}};
    for (const FRotator& R : Cases)
    {
        const FRotator Back = Unrotated.DivideByRotator(R).ToRotator();
        EXPECT_LE(AngleDistance(Back.Pitch, R.Pitch), 1) << R.Pitch << " " << R.Yaw << " " << R.Roll;
        EXPECT_LE(AngleDistance(Back.Yaw, R.Yaw), 1) << R.Pitch << " " << R.Yaw << " " << R.Roll;
        EXPECT_LE(AngleDistance(Back.Roll, R.Roll), 1) << R.Pitch << " " << R.Yaw << " " << R.Roll;
    }
}

TEST(MathRotation, LocationRotationScaleMatrix)
{
    // Upright actors take the yaw-only path, which gives the general path's values.
    const FVector Scale3D = {2, 3, 4, 0};
    const FMatrix Upright =
        FMatrix::FromLocationRotationScale({0, 5000, 0}, Scale3D, {7, 8, 9, 0}, {0, 0, 0, 0}, 0.5f);
    const FMatrix Rot = FMatrix::FromRotator({0, 5000, 0});
    // Each row is scaled by its Scale3D component times the uniform scale: 2, 3 and 4 times 0.5.
    const float RowScale[3] = {1.0f, 1.5f, 2.0f};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(Upright.M[i][j], Rot.M[i][j] * RowScale[i]) << i << "," << j;
    EXPECT_EQ(Upright.M[3][0], 7.0f);
    EXPECT_EQ(Upright.M[3][1], 8.0f);
    EXPECT_EQ(Upright.M[3][2], 9.0f);
    EXPECT_EQ(Upright.M[3][3], 1.0f);

    // A local point lands at (P − Pivot)·rotation-and-scale + Location.
    const FVector Pivot = {1, -2, 3, 0};
    const FVector Location = {100, 200, 300, 0};
    const FMatrix M =
        FMatrix::FromLocationRotationScale({3000, -12000, 7000}, Scale3D, Location, Pivot, 1.5f);
    // At the pivot, P − Pivot is zero, so Location alone must remain, whatever the rotation and
    // scale.
    const FPlane AtPivot = M.TransformPoint(Pivot);
    EXPECT_NEAR(AtPivot.X, 100, 1e-4);
    EXPECT_NEAR(AtPivot.Y, 200, 1e-4);
    EXPECT_NEAR(AtPivot.Z, 300, 1e-4);
    EXPECT_EQ(AtPivot.W, 1.0f);
    DVec F, Rt, U;
    ReferenceAxes({3000, -12000, 7000}, F, Rt, U);
    // Row 1 is the right axis scaled by 3 · 1.5 = 4.5.
    ExpectNear(FVector{M.M[1][0], M.M[1][1], M.M[1][2], 0}, DVec{Rt.X * 4.5, Rt.Y * 4.5, Rt.Z * 4.5}, 1e-5,
               "row 1");
}

TEST(MathQuat, FromRotatorFollowsItsOwnAxisConvention)
{
    const FQuat Zero = FQuat::FromRotator({0, 0, 0});
    EXPECT_EQ(Zero.X, 0.0f);
    EXPECT_EQ(Zero.Y, 0.0f);
    EXPECT_EQ(Zero.Z, 0.0f);
    EXPECT_EQ(Zero.W, 1.0f);

    // A quarter yaw is a quarter turn about the quaternion's Y axis: X goes to −Z,
    // where the rotator's own matrix sends forward to +Y.
    const FQuat Yaw = FQuat::FromRotator({0, 16384, 0});
    EXPECT_NEAR(Yaw.X, 0, 1e-6);
    // A quaternion holds half the angle, so a quarter turn gives the sine and cosine of 45
    // degrees, both 0.70710678.
    EXPECT_NEAR(Yaw.Y, 0.70710678, 1e-4);
    EXPECT_NEAR(Yaw.Z, 0, 1e-6);
    EXPECT_NEAR(Yaw.W, 0.70710678, 1e-4);
    ExpectNear(Yaw.RotateVector({1, 0, 0, 0}), DVec{0, 0, -1}, 1e-4, "quat");
    ExpectNear(Unrotated.DivideByRotator({0, 16384, 0}).XAxis, DVec{0, 1, 0}, 1e-6, "rotator");
}

TEST(MathQuat, FromRotatorIsYawThenPitchThenRoll)
{
    for (const FRotator& R : Rotations)
    {
        const FQuat Q = FQuat::FromRotator(R);
        // The product does not commute, so the order of the factors matters. Components are
        // compared directly, which also fixes the sign: Q and −Q are the same rotation, but −Q
        // would fail here.
        const FQuat Composed = FQuat::Multiply(
            FQuat::Multiply(FQuat::FromRotator({0, R.Yaw, 0}), FQuat::FromRotator({R.Pitch, 0, 0})),
            FQuat::FromRotator({0, 0, R.Roll}));
        EXPECT_NEAR(Q.X, Composed.X, 1e-6);
        EXPECT_NEAR(Q.Y, Composed.Y, 1e-6);
        EXPECT_NEAR(Q.Z, Composed.Z, 1e-6);
        EXPECT_NEAR(Q.W, Composed.W, 1e-6);
    }
    // i ⊗ j = k in the Hamilton product.
    const FQuat K = FQuat::Multiply({1, 0, 0, 0}, {0, 1, 0, 0});
    EXPECT_EQ(K.Z, 1.0f);
    EXPECT_EQ(K.X + K.Y + K.W, 0.0f);
}

TEST(MathQuat, ToRotatorUndoesFromRotator)
{
    // Pitch goes up to 16383, just short of straight up, where yaw and roll can still be told
    // apart. Yaw includes both ends of the signed 16-bit range.
    const FRotator Cases[] = {{0, 0, 0},         {1000, 2000, 3000}, {-16000, 30000, -32000}, {16383, -5, 12},
                              {-16383, 100, 50}, {0, 32767, 0},      {12000, -32768, 32767}};
    for (const FRotator& R : Cases)
    {
        const FRotator Back = FQuat::FromRotator(R).ToRotator();
        EXPECT_LE(AngleDistance(Back.Pitch, R.Pitch), 1) << R.Pitch << " " << R.Yaw << " " << R.Roll;
        EXPECT_LE(AngleDistance(Back.Yaw, R.Yaw), 1) << R.Pitch << " " << R.Yaw << " " << R.Roll;
        EXPECT_LE(AngleDistance(Back.Roll, R.Roll), 1) << R.Pitch << " " << R.Yaw << " " << R.Roll;
        // AngleDistance cannot tell 32768 from −32768, so the signed 16-bit range is checked on
        // the raw value.
        EXPECT_GE(Back.Yaw, -32768);
        EXPECT_LE(Back.Yaw, 32767);
    }
    // Exactly straight up, yaw and roll share an axis: yaw is read as 0.
    const FRotator Up = FQuat{0.70710678f, 0, 0, 0.70710678f}.ToRotator();
    // There is no one-unit slack here: pitch must come out as 16383, not 16384.
    EXPECT_EQ(Up, (FRotator{16383, 0, 0}));
}

TEST(MathQuat, RotateVectorGivesADirection)
{
    const FQuat Identity4 = {0, 0, 0, 1};
    EXPECT_EQ(Identity4.RotateVector({0, 0, 0, 0}), (FVector{0, 0, 0, 0}));
    EXPECT_EQ(Identity4.RotateVector({10, 0, 0, 0}), (FVector{1, 0, 0, 0}));

    // Below the threshold the turned vector is returned as it is.
    const FVector Tiny = Identity4.RotateVector({0.0001f, 0, 0, 0});
    // The squared length is 1e-8, under the 1e-7 threshold. NormalOrZero gives zero for such
    // input, whereas RotateVector must keep the short vector.
    EXPECT_FLOAT_EQ(Tiny.X, 0.0001f);

    // The matrix of a quaternion applies the same rotation to row vectors.
    const FQuat Q = FQuat::FromRotator({3000, -12000, 7000});
    const FMatrix M = Q.ToMatrix();
    const FVector V = {0.3f, -0.4f, 0.5f, 0};
    const FPlane ByMatrix = M.TransformPoint(V);
    const FVector ByQuat = Q.RotateVector(V);
    // RotateVector returns unit length while the matrix keeps the length of V, about 0.707, so the
    // quaternion's result is scaled back before comparing.
    const float Length = V.Size();
    EXPECT_NEAR(ByQuat.X * Length, ByMatrix.X, 1e-6);
    EXPECT_NEAR(ByQuat.Y * Length, ByMatrix.Y, 1e-6);
    EXPECT_NEAR(ByQuat.Z * Length, ByMatrix.Z, 1e-6);
    EXPECT_EQ(M.M[3][3], 1.0f);
}

TEST(MathQuat, SlerpTakesTheArcItIsGiven)
{
    const FQuat A = {0, 0, 0, 1};
    // The same rotation as a quarter turn about Y, on the far side of the sphere.
    const FQuat B = {0, -0.70710678f, 0, -0.70710678f};
    // B is 135 degrees from A on the four-dimensional sphere, so halfway is 67.5 degrees: Y is
    // −sin 67.5° and W is cos 67.5°. Flipping B to take the shorter arc would give Y 0.38268 and W
    // 0.92388 instead.
    const FQuat Half = FQuat::Slerp(A, B, 0.5f);
    EXPECT_NEAR(Half.X, 0, 1e-6);
    EXPECT_NEAR(Half.Y, -0.92387953, 1e-5);
    EXPECT_NEAR(Half.Z, 0, 1e-6);
    EXPECT_NEAR(Half.W, 0.38268343, 1e-5);

    const FQuat Start = FQuat::Slerp(A, B, 0.0f);
    EXPECT_NEAR(Start.W, 1, 1e-6);
    const FQuat End = FQuat::Slerp(A, B, 1.0f);
    // The end keeps B's own signs; −B, though the same rotation, would fail.
    EXPECT_NEAR(End.Y, B.Y, 1e-5);
    EXPECT_NEAR(End.W, B.W, 1e-5);

    const FQuat C = FQuat::FromRotator({3000, -12000, 7000});
    // Equal inputs have no arc between them, and the usual slerp formula would divide by the sine
    // of a zero angle. The input must still come back unchanged.
    const FQuat Same = FQuat::Slerp(C, C, 0.3f);
    EXPECT_FLOAT_EQ(Same.X, C.X);
    EXPECT_FLOAT_EQ(Same.Y, C.Y);
    EXPECT_FLOAT_EQ(Same.Z, C.Z);
    EXPECT_FLOAT_EQ(Same.W, C.W);
}
