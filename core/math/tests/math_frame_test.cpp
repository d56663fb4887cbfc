// Frame inversion, chaining, scaling and the 4×4 matrix operations.
#include "core/math/engine_math.h"

#include "core/tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The labels tell which of the four vectors differs when a check fails.
void ExpectFrameNear(const FCoords& Actual, const FCoords& Expected, float Tolerance)
{
    ExpectVectorNear(Actual.Origin, Expected.Origin, Tolerance, "origin");
    ExpectVectorNear(Actual.XAxis, Expected.XAxis, Tolerance, "X");
    ExpectVectorNear(Actual.YAxis, Expected.YAxis, Tolerance, "Y");
    ExpectVectorNear(Actual.ZAxis, Expected.ZAxis, Tolerance, "Z");
}

// A tolerance of 0 demands equal values, which the identity tests below rely on.
void ExpectMatrixNear(const FMatrix& Actual, const FMatrix& Expected, float Tolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(Actual.M[i][j], Expected.M[i][j], Tolerance) << i << "," << j;
}

// This refers to a constant-initialised global, so it can be used by the dynamic initialiser of
// Orthonormal below.
const FCoords& Identity = GMathConstants.IdentityCoords;

// A rotated orthonormal frame away from the origin, and a general (sheared,
// unevenly scaled) one.
const FCoords Orthonormal = []
{
    FCoords C = Identity.DivideByRotator({3000, -12000, 7000});
    // Only the origin is replaced; the axes keep the rotation, so the frame stays orthonormal.
    C.Origin = {4, -5, 6, 0};
    return C;
}();
// X·Y is 2, so the axes are not perpendicular, and the determinant is 8.5625, so the frame can
// still be inverted. Shortcuts that hold only for orthonormal axes fail on it.
const FCoords General = {{1, 2, 3, 0}, {2, 0.5f, 0, 0}, {0.25f, 3, -1, 0}, {0.5f, 0, 1.5f, 0}};

FVector ApplyAsMap(const FCoords& C, const FVector& V)
{
    // Here the frame acts as a map: the axes are applied first and the origin is added afterwards.
    // InverseAxes is checked against this reading, Inverse against TransformPoint.
    return V.TransformDirection(C) + C.Origin;
}

} // namespace

TEST(MathFrame, InverseUndoesPointTransformation)
{
    const FCoords Frames[] = {Identity, Orthonormal, General};
    const FVector Points[] = {{0, 0, 0, 0}, {1, -2, 3, 0}, {-40, 12, 7, 0}};
    for (const FCoords& C : Frames)
    {
        const FCoords Inv = C.Inverse();
        // The points include the frame-independent zero, which tests the origin handling alone,
        // and larger coordinates that expose errors in the axes.
        for (const FVector& P : Points)
            ExpectVectorNear(P.TransformPoint(C).TransformPoint(Inv), P, 1e-4f);
    }
    // The identity inverts exactly; an orthonormal frame's inverse is its transpose.
    const FCoords IdentityInverse = Identity.Inverse();
    EXPECT_EQ(IdentityInverse.XAxis, Identity.XAxis);
    EXPECT_EQ(IdentityInverse.YAxis, Identity.YAxis);
    EXPECT_EQ(IdentityInverse.ZAxis, Identity.ZAxis);
    // The general inverse and the orthonormal shortcut must agree wherever both apply.
    ExpectFrameNear(Orthonormal.Inverse(), Orthonormal.InverseOrthonormal(), 2e-6f);
}

TEST(MathFrame, InverseOfASingularFrameIsItsAdjugate)
{
    // The zero Z axis makes the determinant 0. Of the axis cross products only X × Y = (0, 0, 1)
    // survives, and it appears undivided in the result.
    const FCoords Flat = {{1, 2, 3, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}};
    const FCoords Inv = Flat.Inverse();
    EXPECT_EQ(Inv.XAxis, (FVector{0, 0, 0, 0}));
    EXPECT_EQ(Inv.YAxis, (FVector{0, 0, 0, 0}));
    EXPECT_EQ(Inv.ZAxis, (FVector{0, 0, 1, 0}));
    // The origin (1, 2, 3) is dotted with the three axes, giving (1, 2, 0), and then negated.
    EXPECT_EQ(Inv.Origin, (FVector{-1, -2, 0, 0}));
}

TEST(MathFrame, InverseAxesUndoesTheFrameAsAMap)
{
    const FCoords Inv = General.InverseAxes();
    const FVector V = {3, -1, 2, 0};
    // Applying the map and then its inverse must return V, which exercises the axes and the origin
    // together.
    ExpectVectorNear(ApplyAsMap(Inv, ApplyAsMap(General, V)), V, 1e-5f);
    // The X axis is the same as Inverse's, so the two functions differ in how they treat the
    // origin.
    ExpectVectorNear(Inv.XAxis, General.Inverse().XAxis, 1e-6f);
}

TEST(MathFrame, ExpressingInAFrameAndInItsInverseCancel)
{
    // The second call must use the same frame as the first for the two to cancel.
    const FCoords Back = General.TransformByCoords(Orthonormal).TransformByInverseCoords(Orthonormal);
    ExpectFrameNear(Back, General, 1e-5f);
    // Fourth words follow the frame being expressed.
    FCoords Marked = General;
    // Orthonormal's origin has W = 0, so finding 3 and 4 in the result shows that they came from
    // Marked.
    Marked.Origin.W = 3;
    Marked.YAxis.W = 4;
    const FCoords Expressed = Marked.TransformByCoords(Orthonormal);
    EXPECT_EQ(Expressed.Origin.W, 3.0f);
    EXPECT_EQ(Expressed.YAxis.W, 4.0f);
}

TEST(MathFrame, ChainTransformCombinesOriginsAndAxes)
{
    // Quarter-turn axes hold only 0, 1 and −1, so the results are exact and can be compared for
    // equality.
    const FCoords A = {{1, 2, 3, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}};
    const FCoords B = {{10, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}};
    const FCoords C = A.ChainTransform(B);
    // A's origin is dotted with B's axes, giving (1, 3, −2), and B's origin (10, 0, 0) is added.
    EXPECT_EQ(C.Origin, (FVector{11, 3, -2, 0}));
    // The axes combine the other way round: each axis of B is dotted with A's axes. B.XAxis (1, 0,
    // 0) against A's X, Y and Z gives 0, −1 and 0.
    EXPECT_EQ(C.XAxis, (FVector{0, -1, 0, 0}));
    EXPECT_EQ(C.YAxis, (FVector{0, 0, 1, 0}));
    EXPECT_EQ(C.ZAxis, (FVector{-1, 0, 0, 0}));
}

TEST(MathFrame, RotateAboutAxisTurnsTheOtherWay)
{
    // The length of (1, 2, 2) is 3, so the unit axis has no zero component and every term of the
    // rotation takes part.
    const FVector Axis = FVector{1, 2, 2, 0}.NormalOrZero();
    const s32 Units = 5000;
    const FCoords Turned = General.RotateAboutAxis(Axis, RotatorUnitsToRadians(Units));
    // The frame version takes radians and the vector version takes units, and equal angles turn in
    // opposite directions, hence the minus sign.
    ExpectVectorNear(Turned.XAxis, General.XAxis.RotateAboutAxis(-Units, Axis), 2e-6f);
    ExpectVectorNear(Turned.ZAxis, General.ZAxis.RotateAboutAxis(-Units, Axis), 2e-6f);
    // The origin turns along with the axes instead of staying in place.
    ExpectVectorNear(Turned.Origin, General.Origin.RotateAboutAxis(-Units, Axis), 4e-6f);
}

TEST(MathFrame, ShearSnapBands)
{
    struct Case
    {
        float Rate, Snapped;
    };
    // The expected values form bands symmetric about zero: up to 0.05 gives 0, then the rate less
    // 0.05, a plateau at 0.5 from 0.55 to 0.65, then the rate less 0.15. The bands join without a
    // jump, since 0.55 − 0.05 and 0.65 − 0.15 are both 0.5.
    const Case Cases[] = {
        {-1.0f, -0.85f}, {-0.7f, -0.55f}, {-0.65f, -0.5f}, {-0.6f, -0.5f}, {-0.55f, -0.5f}, {-0.3f, -0.25f},
        {-0.05f, 0.0f},  {0.0f, 0.0f},    {0.03f, 0.0f},   {0.05f, 0.0f},  {0.3f, 0.25f},   {0.55f, 0.5f},
        {0.6f, 0.5f},    {0.65f, 0.5f},   {0.7f, 0.55f},   {1.0f, 0.85f},
    };
    for (const Case& C : Cases)
        EXPECT_FLOAT_EQ(ShearSnap(C.Rate), C.Snapped) << C.Rate;
}

TEST(MathFrame, ScaleByScaleShearsThroughTheCodedElement)
{
    struct Case
    {
        u8 Axis;
        float Rate;
        float XAxisZ; // where a ZAxis.X shear shows up in the identity expressed in it
    };
    // With code 5 the rates come through ShearSnap, so 0.6 arrives as 0.5. Codes 0 and 7 must
    // leave the frame unsheared even at the full rate.
    const Case Cases[] = {
        {5, 0.03f, 0.0f}, {5, 0.6f, 0.5f}, {5, 1.0f, 0.85f}, {0, 1.0f, 0.0f}, {7, 1.0f, 0.0f}};
    for (const Case& C : Cases)
    {
        const FCoords S = Identity.ScaleByScale({{1, 1, 1, 0}, C.Rate, C.Axis});
        EXPECT_FLOAT_EQ(S.XAxis.Z, C.XAxisZ) << int(C.Axis) << " " << C.Rate;
        // The shear must not disturb the diagonal or the identity's Z axis.
        EXPECT_EQ(S.XAxis.X, 1.0f);
        EXPECT_EQ(S.ZAxis, Identity.ZAxis);
    }
    // Code 1 lands in the frame's XAxis.Y, so the identity's YAxis picks it up in X.
    EXPECT_FLOAT_EQ(Identity.ScaleByScale({{1, 1, 1, 0}, 0.3f, 1}).YAxis.X, 0.25f);
}

TEST(MathFrame, ScaleByScaleScalesComponentsAndTheOriginInversely)
{
    // Powers of two keep the arithmetic exact, which allows the zero tolerances below.
    const FScale S = {{2, 4, 8, 0}, 0.0f, 5};
    const FCoords C = General.ScaleByScale(S);
    // Scale applies per component and not per axis: (2, 0.5, 0) times (2, 4, 8) gives (4, 2, 0).
    ExpectVectorNear(C.XAxis, {4, 2, 0, 0}, 0);
    ExpectVectorNear(C.YAxis, {0.5f, 12, -8, 0}, 0);
    // The origin is divided instead: (1, 2, 3) becomes (1/2, 2/4, 3/8).
    ExpectVectorNear(C.Origin, {0.5f, 0.5f, 0.375f, 0}, 0);
}

TEST(MathFrame, DivideByScaleUndoesAUniformScale)
{
    // Each entry has equal scale components, combined with different shear codes and rates, so the
    // shear has to be undone as well as the scale.
    const FScale Scales[] = {{{2, 2, 2, 0}, 0.6f, 3},
                             {{0.5f, 0.5f, 0.5f, 0}, -0.3f, 5},
                             {{3, 3, 3, 0}, 0.0f, 0},
                             {{2, 2, 2, 0}, 1.0f, 9}};
    for (const FScale& S : Scales)
        ExpectFrameNear(General.ScaleByScale(S).DivideByScale(S), General, 1e-5f);
}

TEST(MathFrame, ToMatrixMapsPointsLikeTransformPoint)
{
    const FMatrix M = General.ToMatrix();
    const FVector P = {7, -3, 2, 0};
    const FPlane ByMatrix = M.TransformPoint(P);
    const FVector ByFrame = P.TransformPoint(General);
    EXPECT_NEAR(ByMatrix.X, ByFrame.X, 1e-5f);
    EXPECT_NEAR(ByMatrix.Y, ByFrame.Y, 1e-5f);
    EXPECT_NEAR(ByMatrix.Z, ByFrame.Z, 1e-5f);
    // W is exactly 1 because the frame's matrix is affine.
    EXPECT_EQ(ByMatrix.W, 1.0f);
}

TEST(MathMatrix, MultiplyAppliesTheLeftMatrixFirst)
{
    FMatrix Move = GIdentityMatrix;
    Move.M[3][0] = 1;
    // 16384 units are a quarter turn, taking +x to +y.
    const FMatrix Turn = FMatrix::FromRotator({0, 16384, 0});
    // The origin first moves to (1, 0, 0) and is then turned to (0, 1, 0).
    const FPlane P = FMatrix::Multiply(Move, Turn).TransformPoint({0, 0, 0, 0});
    EXPECT_NEAR(P.X, 0, 1e-6f);
    EXPECT_NEAR(P.Y, 1, 1e-6f);
    // In the other order the turn leaves the origin where it is, and only the move shows.
    const FPlane Q = FMatrix::Multiply(Turn, Move).TransformPoint({0, 0, 0, 0});
    EXPECT_NEAR(Q.X, 1, 1e-6f);
    EXPECT_NEAR(Q.Y, 0, 1e-6f);
}

TEST(MathMatrix, DeterminantAndInverse)
{
    FMatrix Diagonal = {};
    Diagonal.M[0][0] = 2;
    Diagonal.M[1][1] = 3;
    Diagonal.M[2][2] = 4;
    Diagonal.M[3][3] = 1;
    EXPECT_EQ(Diagonal.Determinant(), 24.0f);
    FMatrix Swapped = Diagonal;
    // Swapping two rows flips the determinant's sign without changing its size.
    std::swap(Swapped.M[0], Swapped.M[1]);
    EXPECT_EQ(Swapped.Determinant(), -24.0f);

    const FMatrix M = FMatrix::FromLocationRotationScale({3000, -12000, 7000}, {2, 3, 4, 0}, {5, 6, 7, 0},
                                                         {0, 0, 0, 0}, 1.0f);
    FMatrix Skewed = M;
    Skewed.M[0][1] += 0.7f; // no longer orthogonal: only the general inverse applies
    // Swapped has a negative determinant, which must invert as well as a positive one.
    for (const FMatrix& A : {M, Skewed, Swapped})
        ExpectMatrixNear(FMatrix::Multiply(A, A.Inverse()), GIdentityMatrix, 2e-5f);
    // M still has orthogonal rows of lengths 2, 3 and 4, because the skew went into a copy.
    ExpectMatrixNear(M.InverseRigidScaled(), M.Inverse(), 2e-6f);
    // The inverse is on the left here, whereas the loop above has it on the right.
    ExpectMatrixNear(FMatrix::Multiply(M.InverseRigidScaled(), M), GIdentityMatrix, 2e-5f);
}

TEST(MathMatrix, SingularMatricesInvertToTheIdentity)
{
    const FMatrix Zero = {};
    EXPECT_EQ(Zero.Determinant(), 0.0f);
    ExpectMatrixNear(Zero.Inverse(), GIdentityMatrix, 0);
    FMatrix TwoEqualRows = GIdentityMatrix;
    // Row 1 becomes (1, 0, 0, 0), the same as row 0. With only zeros and ones involved the
    // determinant is exactly 0, which the fallback requires.
    TwoEqualRows.M[1][0] = 1;
    TwoEqualRows.M[1][1] = 0;
    ExpectMatrixNear(TwoEqualRows.Inverse(), GIdentityMatrix, 0);
}

TEST(MathMatrix, RotatorMatricesOfTheZeroRotatorAreExactIdentities)
{
    ExpectMatrixNear(FMatrix::FromRotator({0, 0, 0}), GIdentityMatrix, 0);
    ExpectMatrixNear(FMatrix::InverseFromRotator({0, 0, 0}), GIdentityMatrix, 0);
    // The two builders use separate formulas, so their product checks one against the other. Real
    // angles bring rounding, hence the non-zero tolerance.
    ExpectMatrixNear(FMatrix::Multiply(FMatrix::FromRotator({3000, -12000, 7000}),
                                       FMatrix::InverseFromRotator({3000, -12000, 7000})),
                     GIdentityMatrix, 2e-6f);
}
