// Coordinate frames and scale/shear records.
// A frame is an origin and three axes (four quad vectors, 64 bytes); a vector
// expressed in a frame is its dot product with each axis, a point subtracts
// the origin first. Actors get their facing from DivideByRotator, the skeleton
// code chains and inverts frames. Every operation returns a new frame by value
// (the input may be the output's storage), costs a handful of dot products and
// never allocates or reports an error; singular input gives the fallback
// stated with each operation.
#pragma once

#include "core/math/rotator.h"
#include "core/math/vector.h"

struct FMatrix;

// Per-axis scale plus one shear term. ShearAxis picks the element of an
// identity frame that receives the snapped rate: 1 XAxis.Y, 2 XAxis.Z,
// 3 YAxis.X, 4 YAxis.Z, 5 ZAxis.X, 6 ZAxis.Y; 0 and 7..255 none.
struct alignas(16) FScale
{
    FVector Scale;
    float ShearRate;
    u8 ShearAxis;
};
static_assert(sizeof(FScale) == 32 && offsetof(FScale, ShearRate) == 16 && offsetof(FScale, ShearAxis) == 20);

// Snaps a shear rate before use: small rates vanish, rates near ±0.6 become ±0.5,
// the rest move 0.05 or 0.15 toward zero.
float ShearSnap(float Rate);

struct alignas(16) FCoords
{
    FVector Origin;
    FVector XAxis;
    FVector YAxis;
    FVector ZAxis;

    // This frame expressed in B; fourth words are copied from this frame.
    FCoords TransformByCoords(const FCoords& B) const;
    // Inverse of an orthonormal frame (axes transposed).
    FCoords InverseOrthonormal() const;
    // TransformByCoords of this frame and B's orthonormal inverse.
    FCoords TransformByInverseCoords(const FCoords& B) const;
    // Every vector (origin included) goes to its product with the transpose of the
    // rotator's matrix; on the identity frame the axes are that matrix's columns.
    FCoords RotateByRotator(const FRotator& R) const;
    // Every vector (origin included) goes to its product with the rotator's matrix;
    // on the identity frame the axes are the rotator's forward, right and up.
    FCoords DivideByRotator(const FRotator& R) const;
    // Pitch and yaw of XAxis, roll measured against the unrolled frame, at
    // 32768 units a half turn (truncated).
    FRotator ToRotator() const;
    // Turns every vector by −Angle (radians) about a unit Axis.
    FCoords RotateAboutAxis(const FVector& Axis, float Angle) const;
    // Shear (when the record has one) then component-wise scale; the origin takes
    // the reciprocal scale.
    FCoords ScaleByScale(const FScale& S) const;
    // Undoes ScaleByScale for a uniform scale: whole axes divided, then unsheared.
    FCoords DivideByScale(const FScale& S) const;
    // Combines bone frames: origin B.Origin + (Origin expressed in B), each axis
    // B's axis expressed in this frame.
    FCoords ChainTransform(const FCoords& B) const;
    // Exact inverse of a general frame; a zero determinant is taken as 1, so a
    // singular frame gives its adjugate.
    FCoords Inverse() const;
    // The same axes without the guard (singular frames give non-finite values);
    // inverts v ↦ (v expressed in this frame) + Origin.
    FCoords InverseAxes() const;
    // The row-vector matrix that maps P to TransformPoint(P, this frame).
    FMatrix ToMatrix() const;
};
static_assert(sizeof(FCoords) == 64 && offsetof(FCoords, XAxis) == 16 && offsetof(FCoords, ZAxis) == 48);
