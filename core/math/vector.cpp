/*
 * Vector and angle arithmetic in single precision, built from plain expressions and the runtime's
 * square root and trigonometry. Normalising measures the squared length first, and point
 * transforms reduce to direction transforms once the origin is subtracted. The stepping functions
 * share one pattern: form the difference, limit it to Speed·DeltaTime, add it to the current
 * value. Nothing here keeps state between calls, and only NormalizeAndCopy writes to its own
 * vector.
 */
#include "core/math/vector.h"

#include "core/math/coords.h"
#include "core/math/rotator.h"
#include "core/base/runtime_math.h"

float FVector::Size() const
{
    return appSqrt(X * X + Y * Y + Z * Z);
}

FVector FVector::NormalOrZero() const
{
    const float SizeSq = X * X + Y * Y + Z * Z;
    // Besides rejecting short vectors, this keeps the division below away from a zero length.
    if (SizeSq < kNormalThreshold) return {0.0f, 0.0f, 0.0f, 0.0f};
    const float Scale = 1.0f / appSqrt(SizeSq);
    return {X * Scale, Y * Scale, Z * Scale, 0.0f};
}

FVector FVector::NormalizeAndCopy()
{
    const float SizeSq = X * X + Y * Y + Z * Z;
    if (SizeSq < kNormalThreshold) return {0.0f, 0.0f, 0.0f, 0.0f};
    const float Scale = 1.0f / appSqrt(SizeSq);
    X = X * Scale;
    Y = Y * Scale;
    Z = Z * Scale;
    return *this;
}

FVector FVector::TransformDirection(const FCoords& C) const
{
    return {Dot(C.XAxis), Dot(C.YAxis), Dot(C.ZAxis), 0.0f};
}

FVector FVector::TransformPoint(const FCoords& C) const
{
    return (*this - C.Origin).TransformDirection(C);
}

FVector FVector::RotateAboutAxis(s32 Angle, const FVector& Axis) const
{
    const float Theta = RotatorUnitsToRadians(Angle);
    const float C = appCos(Theta);
    const float S = appSin(Theta);
    const float T = 1.0f - C;
    const float A = Axis.X, B = Axis.Y, D = Axis.Z;
    // Rodrigues' rotation written out as a matrix product. It relies on Axis having length 1;
    // another length would distort the result as well as turn it.
    return {
        (T * A * A + C) * X + (T * A * B - D * S) * Y + (T * A * D + B * S) * Z,
        (T * A * B + D * S) * X + (T * B * B + C) * Y + (T * B * D - A * S) * Z,
        (T * A * D - B * S) * X + (T * B * D + A * S) * Y + (T * D * D + C) * Z,
        0.0f,
    };
}

FRotator FVector::ToRotator() const
{
    const float YawRadians = appAtan2(Y, X);
    // The square root is never negative, so pitch stays within a quarter turn either way.
    const float PitchRadians = appAtan2(Z, appSqrt(X * X + Y * Y));
    return {static_cast<s32>(PitchRadians * 65535.0f / kAngleTwoPi),
            static_cast<s32>(YawRadians * 65535.0f / kAngleTwoPi), 0};
}

float DegreesToRadians(float Degrees)
{
    return Degrees * 0.017453f;
}

float StepTowardsFloat(float Current, float Target, float DeltaTime, float Speed)
{
    const float Step = Speed * DeltaTime;
    float Delta = Target - Current;
    if (Delta <= -Step) Delta = -Step;
    if (Step < Delta) Delta = Step;
    return Current + Delta;
}

s32 StepTowardsInt(s32 Current, s32 Target, float DeltaTime, float Speed)
{
    // The difference is taken in float so that far-apart ints cannot overflow.
    const float Step = Speed * DeltaTime;
    float Delta = static_cast<float>(Target) - static_cast<float>(Current);
    if (Delta <= -Step) Delta = -Step;
    if (Step < Delta) Delta = Step;
    // Saturated, so a step beyond the int range (a huge speed) stays defined.
    s32 Whole = Delta != Delta           ? 0
                : Delta >= 2147483648.0f ? 0x7FFFFFFF
                : Delta < -2147483648.0f ? s32(0x80000000u)
                                         : s32(Delta);
    // Added as unsigned, where wrap-around is defined; signed overflow would not be.
    return static_cast<s32>(static_cast<u32>(Current) + static_cast<u32>(Whole));
}

FVector StepTowardsVector(const FVector& Current, const FVector& Target, float DeltaTime, float Speed)
{
    const float Step = Speed * DeltaTime;
    const FVector Delta = Target - Current;
    const float Length = appSqrt(Delta.Dot(Delta));
    // For a step of zero or more, equal points return here, so the division below never meets a
    // length of 0.
    if (Length <= Step) return Current + Delta;
    return Current + Delta * (Step / Length);
}

float SmoothStep(float A, float B, float X)
{
    if (X < A) return 0.0f;
    if (B <= X) return 1.0f;
    // For ordinary numbers, failing both tests means A ≤ X < B, so the divisor is positive.
    const float T = (X - A) / (B - A);
    return T * T * (3.0f - 2.0f * T);
}

bool AnglesNearlyEqual(s32 A, s32 B)
{
    // Each masked value lies in 0 to 65535, so neither the subtraction nor the negation can
    // overflow.
    const s32 Difference =
        static_cast<s32>(static_cast<u32>(A) & 0xFFFFu) - static_cast<s32>(static_cast<u32>(B) & 0xFFFFu);
    return (Difference < 0 ? -Difference : Difference) < 5;
}

float SignedFloatMax(float X)
{
    return X > 0.0f ? 3.4028235e38f : -3.4028235e38f;
}
