// Planes, spheres, boxes, colours and the global constants.
#include "core/math/engine_math.h"

#include "core/tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MathPlane, FromThreePoints)
{
    // The edges from the first point are (1, 0, 0) and (0, 1, 0), whose cross product is +Z. The
    // offset is then the shared height, 5.
    const FPlane Floor = FPlane::FromThreePoints({0, 0, 5, 0}, {1, 0, 5, 0}, {0, 1, 5, 0});
    EXPECT_EQ(Floor.Normal(), (FVector{0, 0, 1, 0}));
    EXPECT_EQ(Floor.W, 5.0f);
    // Swapping the last two points reverses the winding, and with it the normal.
    const FPlane Ceiling = FPlane::FromThreePoints({0, 0, 5, 0}, {0, 1, 5, 0}, {1, 0, 5, 0});
    EXPECT_EQ(Ceiling.Normal(), (FVector{0, 0, -1, 0}));
    // The edges (1, 1, 1) and (2, 2, 2) are parallel, so their cross product is zero and the
    // offset, a dot product with it, is zero too.
    const FPlane Collinear = FPlane::FromThreePoints({1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0});
    EXPECT_EQ(Collinear.Normal(), (FVector{0, 0, 0, 0}));
    EXPECT_EQ(Collinear.W, 0.0f);
}

TEST(MathPlane, TransformByCoordsGivesThePlaneInLocalCoordinates)
{
    FCoords Frame = GMathConstants.IdentityCoords.DivideByRotator({3000, -12000, 7000});
    // The origin is set after the rotation, so it stays exactly at these coordinates while the
    // axes remain orthonormal.
    Frame.Origin = {4, -5, 6, 0};
    const FPlane World = FPlane::FromThreePoints({1, 2, 3, 0}, {4, 0, 1, 0}, {-2, 5, 0, 0});
    const FPlane Local = World.TransformByCoords(Frame);
    const FVector OnPlane[] = {{1, 2, 3, 0}, {4, 0, 1, 0}, {-2, 5, 0, 0}};
    // Points that define the world plane must still lie on the local plane once they are expressed
    // in the same frame.
    for (const FVector& P : OnPlane)
        EXPECT_NEAR(Local.PlaneDot(P.TransformPoint(Frame)), 0, 2e-5f);
    // Points on the plane cannot reveal a flipped or rescaled normal. A point 2.5 units off it
    // can, because its signed distance must survive the change of frame.
    const FVector Off = FVector{1, 2, 3, 0} + World.Normal() * 2.5f;
    EXPECT_NEAR(Local.PlaneDot(Off.TransformPoint(Frame)), 2.5f, 2e-5f);
}

TEST(MathSphere, FromPoints)
{
    // A null pointer is accepted together with a count of zero.
    const FSphere None = FSphere::FromPoints(nullptr, 0);
    EXPECT_EQ(None.X + None.Y + None.Z + None.W, 0.0f);

    const FVector One = {3, -4, 5, 0};
    const FSphere Single = FSphere::FromPoints(&One, 1);
    EXPECT_EQ(Single.Centre(), One);
    // The farthest distance is zero, and the 1.001 factor leaves it zero.
    EXPECT_EQ(Single.W, 0.0f);

    // Centred on the bounding box, not on the mean of the points.
    const FVector Points[] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {4, 0, 0, 0}, {4, 0, 0, 0}, {1, 1, 0, 0}};
    // The repeated point would pull a mean to (2.6, 0.2, 0), whereas the box centre is (2, 0.5,
    // 0). The farthest points lie 2 away in x and 0.5 in y, so the squared radius is 4.25 before
    // the margin.
    const FSphere S = FSphere::FromPoints(Points, 5);
    EXPECT_EQ(S.Centre(), (FVector{2, 0.5f, 0, 0}));
    EXPECT_FLOAT_EQ(S.W, std::sqrt(4.25f) * 1.001f);
}

TEST(MathSphere, TransformByMatrixScalesByTheLongestRow)
{
    // The yaw mixes x and y within the rows, so the scale has to come from row lengths and not
    // from the diagonal.
    FMatrix M =
        FMatrix::FromLocationRotationScale({0, 4000, 0}, {1, 3, 2, 0}, {10, 20, 30, 0}, {0, 0, 0, 0}, 1);
    const FSphere S = FSphere{1, 0, 0, 2}.TransformByMatrix(M);
    const FPlane Centre = M.TransformPoint({1, 0, 0, 0});
    EXPECT_FLOAT_EQ(S.X, Centre.X);
    EXPECT_FLOAT_EQ(S.Y, Centre.Y);
    EXPECT_FLOAT_EQ(S.Z, Centre.Z);
    // The row lengths are 1, 3 and 2; the longest takes the radius from 2 to 6.
    EXPECT_NEAR(S.W, 6.0f, 2e-6f);
}

TEST(MathBox, FromPointsWidensAllFourWords)
{
    const FBox Empty = FBox::FromPoints(nullptr, 0);
    EXPECT_EQ(Empty.IsValid, 0);
    EXPECT_EQ(Empty.Min, (FVector{0, 0, 0, 0}));
    EXPECT_EQ(Empty.Max, (FVector{0, 0, 0, 0}));

    // All points on one side of zero: the box does not reach back to the origin.
    const FVector Points[] = {{5, 6, 7, 1}, {8, 2, 9, -1}, {6, 4, 8, 3}};
    const FBox B = FBox::FromPoints(Points, 3);
    EXPECT_EQ(B.IsValid, 1);
    // The expected W is 0 although Min.W is −1, so vector equality looks at X, Y and Z only. The
    // fourth words therefore get their own checks below.
    EXPECT_EQ(B.Min, (FVector{5, 2, 7, 0}));
    EXPECT_EQ(B.Max, (FVector{8, 6, 9, 0}));
    EXPECT_EQ(B.Min.W, -1.0f);
    EXPECT_EQ(B.Max.W, 3.0f);
}

TEST(MathBox, IntersectsCountsTouchingFaces)
{
    const FBox Unit = {{0, 0, 0, 0}, {1, 1, 1, 0}, 1};
    struct Case
    {
        FBox Other;
        bool Overlaps;
    };
    // Each miss is separated along a single axis, in the order x, y, z, so an axis left out of the
    // test would show up as a false overlap.
    const Case Cases[] = {
        {{{1, 0, 0, 0}, {2, 1, 1, 0}, 1}, true},                   // shares a face
        {{{0.5f, 0.5f, 0.5f, 0}, {0.6f, 0.6f, 0.6f, 0}, 1}, true}, // inside
        {{{1.01f, 0, 0, 0}, {2, 1, 1, 0}, 1}, false},
        {{{0, -2, 0, 0}, {1, -0.01f, 1, 0}, 1}, false},
        {{{0, 0, 1.5f, 0}, {1, 1, 2, 0}, 1}, false},
        {{{0, 0, 0, 0}, {1, 1, 1, 0}, 0}, true}, // validity is not looked at
    };
    for (const Case& C : Cases)
    {
        // Both directions are checked because the answer must not depend on which box makes the
        // call.
        EXPECT_EQ(Unit.Intersects(C.Other), C.Overlaps);
        EXPECT_EQ(C.Other.Intersects(Unit), C.Overlaps);
    }
}

TEST(MathBox, TransformByMatrixBoundsAllEightCorners)
{
    const FBox B = {{-1, -1, -1, 0}, {1, 1, 1, 0}, 1};
    // A yaw of 8192 is an eighth of a turn. It sends (−1, −1) and (1, 1) to x = 0 before the
    // translation, so transforming just Min and Max would give a box with no width. The other two
    // xy corners reach ±√2.
    const FMatrix M =
        FMatrix::FromLocationRotationScale({0, 8192, 0}, {1, 1, 1, 0}, {10, 0, 0, 0}, {0, 0, 0, 0}, 1);
    const FBox T = B.TransformByMatrix(M);
    const float R2 = std::sqrt(2.0f);
    ExpectVectorNear(T.Min, {10 - R2, -R2, -1, 0}, 1e-5f);
    ExpectVectorNear(T.Max, {10 + R2, R2, 1, 0}, 1e-5f);
    EXPECT_EQ(T.IsValid, 1);
    // Invalid boxes stay invalid after a transform, even with non-zero extents.
    const FBox Invalid = {{0, 0, 0, 0}, {1, 2, 3, 0}, 0};
    const FBox Moved = Invalid.TransformByMatrix(M);
    EXPECT_EQ(Moved.IsValid, 0);
}

TEST(MathConstants, GlobalValues)
{
    const FMathConstants& K = GMathConstants;
    EXPECT_EQ(K.WorldLowCorner, (FVector{-32700, -32700, -32700, 0}));
    EXPECT_EQ(K.WorldHighCorner, (FVector{32700, 32700, 32700, 0}));
    EXPECT_EQ(K.IdentityScale.Scale, (FVector{1, 1, 1, 0}));
    EXPECT_EQ(K.IdentityScale.ShearRate, 0.0f);
    EXPECT_EQ(K.IdentityScale.ShearAxis, 5);
    EXPECT_EQ(K.IdentityCoords.Origin, (FVector{0, 0, 0, 0}));
    EXPECT_EQ(K.IdentityCoords.XAxis, (FVector{1, 0, 0, 0}));
    EXPECT_EQ(K.IdentityCoords.YAxis, (FVector{0, 1, 0, 0}));
    EXPECT_EQ(K.IdentityCoords.ZAxis, (FVector{0, 0, 1, 0}));

    // View space (x forward, y right, z up) into camera space (x right, y down, z forward).
    EXPECT_EQ((FVector{1, 0, 0, 0}.TransformDirection(K.CameraCoords)), (FVector{0, 0, 1, 0}));
    // TransformDirection takes the dot product with each axis of the frame: view right matches
    // CameraCoords.XAxis, so it becomes camera x.
    EXPECT_EQ((FVector{0, 1, 0, 0}.TransformDirection(K.CameraCoords)), (FVector{1, 0, 0, 0}));
    EXPECT_EQ((FVector{0, 0, 1, 0}.TransformDirection(K.CameraCoords)), (FVector{0, -1, 0, 0}));

    // The order matters as well as the values: the index halved picks the (x, y) pair and the low
    // bit picks near or far. Index 5 is therefore (−1, −1) at the far end.
    const float Corners[8][4] = {{1, 1, 0, 1},   {1, 1, 1, 1},   {-1, 1, 0, 1}, {-1, 1, 1, 1},
                                 {-1, -1, 0, 1}, {-1, -1, 1, 1}, {1, -1, 0, 1}, {1, -1, 1, 1}};
    // The first pass reads the tables as the test finds them, the second after they have been
    // rewritten.
    for (int Pass = 0; Pass < 2; ++Pass)
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(GIdentityMatrix.M[i][j], i == j ? 1.0f : 0.0f);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(GBoxCornerSigns[i].X, Corners[i][0]) << i;
            EXPECT_EQ(GBoxCornerSigns[i].Y, Corners[i][1]) << i;
            EXPECT_EQ(GBoxCornerSigns[i].Z, Corners[i][2]) << i;
            EXPECT_EQ(GBoxCornerSigns[i].W, Corners[i][3]) << i;
        }
        InitMathConstantTables(); // writing the tables again changes nothing
    }
}

TEST(MathColor, ReadsAsALittleEndianWordWithAlphaOnTop)
{
    // Four different bytes make any swap visible: the first lands in the lowest bits and the
    // fourth in the highest.
    EXPECT_EQ((FColor{0x01, 0x02, 0x03, 0xFF}.DWord()), 0xFF030201u);
    EXPECT_EQ((FColor{0, 0, 0, 255}.DWord()), 0xFF000000u);
}
