// 4×4 matrices, row-major, in the row-vector convention: a point P maps to
// (Px, Py, Pz, 1)·M, rows 0-2 carry the rotated and scaled axes, row 3 the
// translation, and A·B applies A first. 64 bytes; the renderer and the skeleton
// code call these per object and per bone each frame, so they return by value
// and never allocate. Singular input gives the fallback stated with each.
#pragma once

#include "core/math/plane.h"
#include "core/math/rotator.h"
#include "core/math/vector.h"

struct alignas(16) FMatrix
{
    float M[4][4];

    // A·B: A applied first.
    static FMatrix Multiply(const FMatrix& A, const FMatrix& B);
    float Determinant() const;
    // Adjugate over determinant; a determinant of exactly 0 gives the identity.
    FMatrix Inverse() const;
    // Inverse of orthogonal axes of any length plus a translation. No guard: a
    // zero-length row gives non-finite values.
    FMatrix InverseRigidScaled() const;
    // Rows forward, right, up of R; the zero rotator gives the identity.
    static FMatrix FromRotator(const FRotator& R);
    // Transpose of FromRotator's rotation part; the zero rotator gives the identity.
    static FMatrix InverseFromRotator(const FRotator& R);
    // An actor's local-to-world matrix: a local point P lands at
    // (P − Pivot)·rotation-and-scale + Location.
    static FMatrix FromLocationRotationScale(const FRotator& R, const FVector& Scale3D,
                                             const FVector& Location, const FVector& Pivot,
                                             float UniformScale);
    // (P.X, P.Y, P.Z, 1)·M with all four results.
    FPlane TransformPoint(const FVector& P) const;
    // (V.X, V.Y, V.Z, V.W)·M: a homogeneous point of any weight.
    FPlane TransformFourVector(const FPlane& V) const;
    // The translation by V.
    static FMatrix MakeTranslation(const FVector& V);
};
static_assert(sizeof(FMatrix) == 64 && alignof(FMatrix) == 16);
