// Planes and bounding spheres: four floats on a 16-byte boundary each.
// A plane holds its normal in X, Y, Z and its offset in W (a point P lies on it
// when normal·P = W); a sphere holds its centre in X, Y, Z and its radius in W.
// Single precision, no allocation, no errors.
#pragma once

#include "core/math/vector.h"

struct FCoords;
struct FMatrix;

struct alignas(16) FPlane
{
    float X;
    float Y;
    float Z;
    float W;

    FVector Normal() const { return {X, Y, Z, 0.0f}; }
    // Signed distance of P: normal·P − W.
    float PlaneDot(const FVector& P) const { return X * P.X + Y * P.Y + Z * P.Z - W; }

    // Plane through three points with the normal of (B − A) × (C − A); collinear
    // points give the zero normal.
    static FPlane FromThreePoints(const FVector& A, const FVector& B, const FVector& C);
    // The plane in the frame's local coordinates (meaningful for an orthonormal frame).
    FPlane TransformByCoords(const FCoords& C) const;
};
static_assert(sizeof(FPlane) == 16 && alignof(FPlane) == 16 && offsetof(FPlane, W) == 12);

struct alignas(16) FSphere
{
    float X;
    float Y;
    float Z;
    float W; // radius

    FVector Centre() const { return {X, Y, Z, 0.0f}; }

    // Centred on the points' bounding box, radius the farthest point's distance
    // × 1.001; no points give the zero sphere.
    static FSphere FromPoints(const FVector* Points, s32 Count);
    // Centre moved by M; radius scaled by the longest of M's first three rows.
    FSphere TransformByMatrix(const FMatrix& M) const;
};
static_assert(sizeof(FSphere) == 16 && alignof(FSphere) == 16 && offsetof(FSphere, W) == 12);
