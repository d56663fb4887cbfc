// Rotation quaternions: X, Y, Z, W (W last, identity (0, 0, 0, 1)), Hamilton
// product. Their axis convention is not the rotators': FromRotator turns yaw
// about the quaternion's Y axis, pitch about X and roll about Z, and counts
// 65535 units a turn. 16 bytes; no allocation, no errors.
#pragma once

#include "core/math/rotator.h"
#include "core/math/vector.h"

struct FMatrix;

struct alignas(16) FQuat
{
    float X;
    float Y;
    float Z;
    float W;

    // q(yaw) ⊗ q(pitch) ⊗ q(roll), normalised; a near-zero result gives the identity.
    static FQuat FromRotator(const FRotator& R);
    // Back to rotator units, each angle's low 16 bits as a signed value. Undoes
    // FromRotator up to a unit of rounding while the pitch lies within ±16383.
    FRotator ToRotator() const;
    // Hamilton product A ⊗ B.
    static FQuat Multiply(const FQuat& A, const FQuat& B);
    // The direction V turned by this quaternion, normalised unless its squared
    // length is below the threshold: V's length is not kept.
    FVector RotateVector(const FVector& V) const;
    // Spherical blend with weight 1 − Alpha on A; no flip toward the shorter arc
    // and no renormalisation (near-equal inputs are blended linearly).
    static FQuat Slerp(const FQuat& A, const FQuat& B, float Alpha);
    // The row-vector matrix of the rotation RotateVector applies (for a unit quaternion).
    FMatrix ToMatrix() const;
};
static_assert(sizeof(FQuat) == 16 && alignof(FQuat) == 16 && offsetof(FQuat, W) == 12);
