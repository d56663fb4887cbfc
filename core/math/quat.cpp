/*
 * Converts rotators to quaternions and back, and multiplies, applies and blends quaternions.
 * RotateVector works through two calls to Multiply, whereas FromRotator has its three-way product
 * written out by hand. ToRotator takes its angles from the same expressions that ToMatrix stores
 * as elements, so their sign conventions must change together. Both rotator conversions use a
 * 65535-unit turn, unlike RotatorUnitsToRadians, and changing one scale alone would break the
 * round trip.
 */
#include "core/math/quat.h"

#include "core/math/matrix.h"
#include "core/base/runtime_math.h"

namespace
{

// Radians to rotator units at 65535 a turn, wrapped into a signed 16-bit angle.
s32 QuatAngleUnits(float Radians)
{
    // The cast truncates toward zero: half a turn gives about 32767.5 and becomes 32767.
    const s32 Units = static_cast<s32>(Radians * 10430.22f);
    return static_cast<s16>(static_cast<u16>(static_cast<u32>(Units) & 0xFFFFu));
}

} // namespace

FQuat FQuat::FromRotator(const FRotator& R)
{
    // The factor is π / 65535, half of a unit's angle, since a quaternion holds half angles. A yaw
    // of 16384 gives about 0.7854.
    const float HalfPitch = static_cast<float>(R.Pitch) * 4.7937629e-5f;
    const float HalfYaw = static_cast<float>(R.Yaw) * 4.7937629e-5f;
    const float HalfRoll = static_cast<float>(R.Roll) * 4.7937629e-5f;
    const float CP = appCos(HalfPitch), SP = appSin(HalfPitch);
    const float CY = appCos(HalfYaw), SY = appSin(HalfYaw);
    const float CR = appCos(HalfRoll), SR = appSin(HalfRoll);
    // Roll is the rightmost factor and so turns a vector first, then pitch, then yaw. With yaw
    // alone this reduces to (0, SY, 0, CY).
    const FQuat Q = {
        CY * SP * CR + CP * SY * SR,
        CP * SY * CR - CY * SP * SR,
        CP * CY * SR - SP * SY * CR,
        CP * CY * CR + SP * SY * SR,
    };
    const float SizeSq = Q.X * Q.X + Q.Y * Q.Y + Q.Z * Q.Z + Q.W * Q.W;
    if (SizeSq < 1e-5f) return {0.0f, 0.0f, 0.0f, 1.0f};
    const float Scale = 1.0f / appSqrt(SizeSq);
    return {Q.X * Scale, Q.Y * Scale, Q.Z * Scale, Q.W * Scale};
}

FRotator FQuat::ToRotator() const
{
    // E and F are the Z and X parts of the turned Z axis, and G is their combined length. Since G
    // is never negative, the pitch stays within a quarter turn either way.
    const float E = 1.0f - 2.0f * (X * X + Y * Y);
    const float F = 2.0f * (X * Z + Y * W);
    const float G = appSqrt(E * E + F * F);
    float Yaw, RollY, RollX;
    // E and F are both close to zero here, so their arctangent would be mostly rounding noise.
    if (appFabs(G) < 1e-5f)
    {
        // Looking straight up or down: yaw and roll turn about the same axis.
        Yaw = 0.0f;
        RollY = 2.0f * (Z * W - X * Y);
        RollX = 1.0f - 2.0f * (Y * Y + Z * Z);
    }
    else
    {
        Yaw = appAtan2(F, E);
        RollY = 2.0f * (X * Y + Z * W);
        RollX = 1.0f - 2.0f * (X * X + Z * Z);
    }
    const float Pitch = appAtan2(2.0f * (X * W - Y * Z), G);
    const float Roll = appAtan2(RollY, RollX);
    return {QuatAngleUnits(Pitch), QuatAngleUnits(Yaw), QuatAngleUnits(Roll)};
}

FQuat FQuat::Multiply(const FQuat& A, const FQuat& B)
{
    // Turning by the product turns by B first and then by A, the reverse of FMatrix::Multiply's
    // order.
    return {
        A.W * B.X + A.X * B.W + A.Y * B.Z - A.Z * B.Y,
        A.W * B.Y - A.X * B.Z + A.Y * B.W + A.Z * B.X,
        A.W * B.Z + A.X * B.Y - A.Y * B.X + A.Z * B.W,
        A.W * B.W - A.X * B.X - A.Y * B.Y - A.Z * B.Z,
    };
}

FVector FQuat::RotateVector(const FVector& V) const
{
    const FQuat Conjugate = {-X, -Y, -Z, W};
    // The conjugate equals the inverse only for a unit quaternion; otherwise the result is scaled
    // by the squared length, which the normalisation below removes.
    const FQuat Turned = Multiply(Multiply(*this, {V.X, V.Y, V.Z, 0.0f}), Conjugate);
    const FVector Result = {Turned.X, Turned.Y, Turned.Z, 0.0f};
    const float SizeSq = Result.SizeSquared();
    if (SizeSq < kNormalThreshold) return Result;
    const float Scale = 1.0f / appSqrt(SizeSq);
    return {Result.X * Scale, Result.Y * Scale, Result.Z * Scale, 0.0f};
}

FQuat FQuat::Slerp(const FQuat& A, const FQuat& B, float Alpha)
{
    const float Cosine = A.X * B.X + A.Y * B.Y + A.Z * B.Z + A.W * B.W;
    // Close inputs make SinTheta tiny, so they skip the division. At a cosine of 0.5 and Alpha
    // 0.5, both weights are 0.5 / 0.866 ≈ 0.577.
    if (Cosine < 0.9995f)
    {
        const float Theta = appAcos(Cosine);
        const float WeightA = appSin((1.0f - Alpha) * Theta);
        const float WeightB = appSin(Alpha * Theta);
        const float SinTheta = appSin(Theta);
        return {
            (WeightA * A.X + WeightB * B.X) / SinTheta,
            (WeightA * A.Y + WeightB * B.Y) / SinTheta,
            (WeightA * A.Z + WeightB * B.Z) / SinTheta,
            (WeightA * A.W + WeightB * B.W) / SinTheta,
        };
    }
    // For unit inputs at the cutoff, the midpoint is only about 0.0125% short of unit length.
    const float WeightA = 1.0f - Alpha;
    return {
        WeightA * A.X + Alpha * B.X,
        WeightA * A.Y + Alpha * B.Y,
        WeightA * A.Z + Alpha * B.Z,
        WeightA * A.W + Alpha * B.W,
    };
}

FMatrix FQuat::ToMatrix() const
{
    // Each row is the image of one axis. A quarter turn about Y makes row 0 (0, 0, −1) and row 2
    // (1, 0, 0).
    return {{
        {1.0f - 2.0f * (Y * Y + Z * Z), 2.0f * (X * Y + W * Z), 2.0f * (X * Z - W * Y), 0.0f},
        {2.0f * (X * Y - W * Z), 1.0f - 2.0f * (X * X + Z * Z), 2.0f * (Y * Z + W * X), 0.0f},
        {2.0f * (X * Z + W * Y), 2.0f * (Y * Z - W * X), 1.0f - 2.0f * (X * X + Y * Y), 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    }};
}
