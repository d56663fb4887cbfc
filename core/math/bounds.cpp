// Planes, spheres and boxes.
#include "core/math/box.h"
#include "core/math/coords.h"
#include "core/math/matrix.h"
#include "core/math/plane.h"
#include "core/base/runtime_math.h"

#include <algorithm>

// N is perpendicular to both edges from A, and W is its dot product with A, so a point P on the
// plane has P.Dot(N) equal to W. For (0,0,2), (1,0,2) and (0,1,2) the normal is (0,0,1) and W is
// 2.
FPlane FPlane::FromThreePoints(const FVector& A, const FVector& B, const FVector& C)
{
    const FVector N = (B - A).Cross(C - A).NormalOrZero();
    return {N.X, N.Y, N.Z, A.Dot(N)};
}

FPlane FPlane::TransformByCoords(const FCoords& C) const
{
    const FVector N = Normal().TransformDirection(C);
    const FVector O = C.Origin.TransformDirection(C);
    // Both N and O are expressed in C, so for orthonormal axes N.Dot(O) is how far C's origin lies
    // along the normal. A plane with W 5, seen from an origin 2 along its normal, gets W 3.
    return {N.X, N.Y, N.Z, W - N.Dot(O)};
}

FSphere FSphere::FromPoints(const FVector* Points, s32 Count)
{
    if (Count <= 0) return {0.0f, 0.0f, 0.0f, 0.0f};
    const FBox Box = FBox::FromPoints(Points, Count);
    const FVector Centre = {(Box.Min.X + Box.Max.X) * 0.5f, (Box.Min.Y + Box.Max.Y) * 0.5f,
                            (Box.Min.Z + Box.Max.Z) * 0.5f, 0.0f};
    float MaxDistSq = 0.0f;
    for (s32 i = 0; i < Count; ++i)
    {
        const float DistSq = (Points[i] - Centre).SizeSquared();
        if (DistSq > MaxDistSq) MaxDistSq = DistSq;
    }
    // Squared distances are compared above, so one square root is enough. The factor leaves slack
    // for rounding: two points 2 apart give a radius of 1.001, while a single point still gives 0.
    return {Centre.X, Centre.Y, Centre.Z, appSqrt(MaxDistSq) * 1.001f};
}

FSphere FSphere::TransformByMatrix(const FMatrix& M) const
{
    const FPlane C = M.TransformPoint(Centre());
    float MaxRowSq = 0.0f;
    for (s32 Row = 0; Row < 3; ++Row)
    {
        // With row vectors a row is the image of one unit axis, so row lengths 1, 2 and 3 make the
        // radius three times as large.
        const float RowSq = M.M[Row][0] * M.M[Row][0] + M.M[Row][1] * M.M[Row][1] + M.M[Row][2] * M.M[Row][2];
        if (RowSq > MaxRowSq) MaxRowSq = RowSq;
    }
    return {C.X, C.Y, C.Z, W * appSqrt(MaxRowSq)};
}

namespace
{

void Widen(FVector& Min, FVector& Max, const FVector& P)
{
    Min = {P.X < Min.X ? P.X : Min.X, P.Y < Min.Y ? P.Y : Min.Y, P.Z < Min.Z ? P.Z : Min.Z,
           P.W < Min.W ? P.W : Min.W};
    Max = {P.X > Max.X ? P.X : Max.X, P.Y > Max.Y ? P.Y : Max.Y, P.Z > Max.Z ? P.Z : Max.Z,
           P.W > Max.W ? P.W : Max.W};
}

} // namespace

FBox FBox::FromPoints(const FVector* Points, s32 Count)
{
    FBox Box = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0};
    for (s32 i = 0; i < Count; ++i)
    {
        // The first point seeds both corners; widening from the zero box instead would pull the
        // origin into the bounds.
        if (!Box.IsValid)
        {
            Box.Min = Points[i];
            Box.Max = Points[i];
            Box.IsValid = 1;
        }
        else
            Widen(Box.Min, Box.Max, Points[i]);
    }
    return Box;
}

bool FBox::Intersects(const FBox& Other) const
{
    return Min.X <= Other.Max.X && Other.Min.X <= Max.X && Min.Y <= Other.Max.Y && Other.Min.Y <= Max.Y &&
           Min.Z <= Other.Max.Z && Other.Min.Z <= Max.Z;
}

void FBox::MergeOrReplace(const FBox& B)
{
    if (IsValid && B.IsValid)
    {
        Min = {std::min(Min.X, B.Min.X), std::min(Min.Y, B.Min.Y), std::min(Min.Z, B.Min.Z), 0.0f};
        Max = {std::max(Max.X, B.Max.X), std::max(Max.Y, B.Max.Y), std::max(Max.Z, B.Max.Z), 0.0f};
    }
    else
        *this = B;
}

FBox FBox::TransformByMatrix(const FMatrix& M) const
{
    FBox Result = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, IsValid};
    for (s32 Corner = 0; Corner < 8; ++Corner)
    {
        // Bits 0, 1 and 2 of Corner choose Max over Min on X, Y and Z: corner 5 takes Max.X, Min.Y
        // and Max.Z.
        const FVector P = {(Corner & 1) ? Max.X : Min.X, (Corner & 2) ? Max.Y : Min.Y,
                           (Corner & 4) ? Max.Z : Min.Z, 0.0f};
        const FPlane T = M.TransformPoint(P);
        const FVector V = {T.X, T.Y, T.Z, T.W};
        if (Corner == 0)
        {
            Result.Min = V;
            Result.Max = V;
        }
        else
            Widen(Result.Min, Result.Max, V);
    }
    return Result;
}
