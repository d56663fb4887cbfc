// Vectors and the scalar helpers that go with them.
// FVector is four floats on a 16-byte boundary so that one quad load brings in
// a whole vector; only X, Y and Z mean anything, the fourth word is carried
// along by whole copies and set to 0 by operations that build a vector
// component by component. Everything is single precision, evaluated in the
// order written, allocates nothing and reports no error: degenerate input
// gives the fallback stated with each operation.
#pragma once

#include "core/base/core_types.h"

#include <cstddef>

struct FCoords;
struct FRotator;

// Squared lengths below this count as zero for every normalisation.
inline constexpr float kNormalThreshold = 1e-7f;

struct alignas(16) FVector
{
    float X;
    float Y;
    float Z;
    float W; // padding word of the quad layout; never given a meaning

    FVector operator+(const FVector& B) const { return {X + B.X, Y + B.Y, Z + B.Z, 0.0f}; }
    FVector operator-(const FVector& B) const { return {X - B.X, Y - B.Y, Z - B.Z, 0.0f}; }
    FVector operator-() const { return {-X, -Y, -Z, 0.0f}; }
    FVector operator*(float S) const { return {X * S, Y * S, Z * S, 0.0f}; }
    // Equality looks at X, Y and Z only.
    bool operator==(const FVector& B) const { return X == B.X && Y == B.Y && Z == B.Z; }

    float Dot(const FVector& B) const { return X * B.X + Y * B.Y + Z * B.Z; }
    FVector Cross(const FVector& B) const
    {
        return {Y * B.Z - Z * B.Y, Z * B.X - X * B.Z, X * B.Y - Y * B.X, 0.0f};
    }
    float SizeSquared() const { return X * X + Y * Y + Z * Z; }
    float Size() const;

    // Unit vector, or the zero vector when the squared length is below the threshold.
    FVector NormalOrZero() const;
    // Normalises this vector and returns a copy (fourth word included); below the
    // threshold the vector is left alone and the all-zero vector is returned.
    FVector NormalizeAndCopy();

    // (V·XAxis, V·YAxis, V·ZAxis); the frame's origin is ignored.
    FVector TransformDirection(const FCoords& C) const;
    // TransformDirection of (V − C.Origin).
    FVector TransformPoint(const FCoords& C) const;
    // Turns the vector by +Angle rotator units about a unit Axis (right-hand rule).
    FVector RotateAboutAxis(s32 Angle, const FVector& Axis) const;
    // Yaw and pitch of the direction at 65535 units a turn (truncated), roll 0.
    // Deliberately not the inverse of the rotation builders, which count 65536.
    FRotator ToRotator() const;
};
static_assert(sizeof(FVector) == 16 && alignof(FVector) == 16);
static_assert(offsetof(FVector, X) == 0 && offsetof(FVector, Y) == 4 && offsetof(FVector, Z) == 8);

// The zero vector (fourth word zero too), for zero extents and offsets.
inline constexpr FVector kZeroVector{0.0f, 0.0f, 0.0f, 0.0f};

// Whether all three components are exactly zero (the padding word is not looked at).
inline bool IsZero(const FVector& V)
{
    return V.X == 0.0f && V.Y == 0.0f && V.Z == 0.0f;
}

// x · 0.017453 (the engine's own constant, not π/180).
float DegreesToRadians(float Degrees);

// Moves Current toward Target by at most Speed·DeltaTime. A negative step is not
// special-cased: it moves by the step whatever the target.
float StepTowardsFloat(float Current, float Target, float DeltaTime, float Speed);
// The same on the float difference of two ints; the clamped difference is truncated.
s32 StepTowardsInt(s32 Current, s32 Target, float DeltaTime, float Speed);
// Moves Current toward Target by at most Speed·DeltaTime along the straight line.
FVector StepTowardsVector(const FVector& Current, const FVector& Target, float DeltaTime, float Speed);

// 0 below A, 1 from B on (X < A is tested first), the cubic t²·(3 − 2t) between.
float SmoothStep(float A, float B, float X);

// The low 16 bits of the two angles differ by less than 5, without wrap-around.
bool AnglesNearlyEqual(s32 A, s32 B);

// ±FLT_MAX by the sign of X (X ≤ 0 gives the negative one); stands in for 1/X.
float SignedFloatMax(float X);
