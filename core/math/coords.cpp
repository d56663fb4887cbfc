/*
 * Re-expresses coordinate frames in other frames, and reduces rotations and shears to that same
 * step. A rotator, an axis and angle or a shear code first becomes a helper frame, which
 * TransformByCoords then applies by subtracting its origin and taking dot products with its axes.
 * The rotation helpers have a zero origin, so they turn the frame's own origin without shifting
 * it. Scales work on components directly, before or after the shear step. Inverses come in two
 * kinds: a transpose for orthonormal axes, and cross products over the determinant for general
 * ones.
 */
#include "core/math/coords.h"

#include "core/math/math_constants.h"
#include "core/math/matrix.h"
#include "core/math/rotation_axes.h"
#include "core/base/runtime_math.h"

namespace
{

// V expressed in F, keeping V's fourth word.
FVector ExpressIn(const FVector& V, const FCoords& F)
{
    return {V.Dot(F.XAxis), V.Dot(F.YAxis), V.Dot(F.ZAxis), V.W};
}

// A frame with zero origin and the given axes.
FCoords AxesFrame(const FVector& X, const FVector& Y, const FVector& Z)
{
    return {{0.0f, 0.0f, 0.0f, 0.0f}, X, Y, Z};
}

// A copy of the identity frame with the element named by a shear code set to Value.
FCoords ShearFrame(u8 Code, float Value)
{
    FCoords F = GMathConstants.IdentityCoords;
    switch (Code)
    {
    case 1:
        F.XAxis.Y = Value;
        break;
    case 2:
        F.XAxis.Z = Value;
        break;
    case 3:
        F.YAxis.X = Value;
        break;
    case 4:
        F.YAxis.Z = Value;
        break;
    case 5:
        F.ZAxis.X = Value;
        break;
    case 6:
        F.ZAxis.Y = Value;
        break;
    default:
        break;
    }
    return F;
}

FVector MultiplyComponentsKeepW(const FVector& A, const FVector& B)
{
    return {A.X * B.X, A.Y * B.Y, A.Z * B.Z, A.W};
}

// Angle in radians to units at 32768 units a half turn, truncated.
s32 HalfTurnUnits(float Radians)
{
    // The cast drops the fraction toward zero: 0.00015 radians is about 1.56 units and gives 1,
    // and the negated angle gives -1.
    return static_cast<s32>(Radians * 32768.0f / kAnglePi);
}

} // namespace

float ShearSnap(float Rate)
{
    if (Rate < -0.65f) return Rate + 0.15f;
    if (Rate < -0.55f) return -0.5f;
    if (Rate < -0.05f) return Rate + 0.05f;
    if (Rate <= 0.05f) return 0.0f;
    if (Rate <= 0.55f) return Rate - 0.05f;
    if (Rate <= 0.65f) return 0.5f;
    return Rate - 0.15f;
}

FCoords FCoords::TransformByCoords(const FCoords& B) const
{
    FVector Offset = Origin - B.Origin;
    // The fourth word is restored after the subtraction because ExpressIn carries it into the
    // result.
    Offset.W = Origin.W;
    return {ExpressIn(Offset, B), ExpressIn(XAxis, B), ExpressIn(YAxis, B), ExpressIn(ZAxis, B)};
}

FCoords FCoords::InverseOrthonormal() const
{
    return {
        {-Origin.Dot(XAxis), -Origin.Dot(YAxis), -Origin.Dot(ZAxis), -Origin.W},
        {XAxis.X, YAxis.X, ZAxis.X, 0.0f},
        {XAxis.Y, YAxis.Y, ZAxis.Y, 0.0f},
        {XAxis.Z, YAxis.Z, ZAxis.Z, 0.0f},
    };
}

FCoords FCoords::TransformByInverseCoords(const FCoords& B) const
{
    return TransformByCoords(B.InverseOrthonormal());
}

FCoords FCoords::RotateByRotator(const FRotator& R) const
{
    FVector Forward, Right, Up;
    math_detail::RotatorRows(R, Forward, Right, Up);
    return TransformByCoords(AxesFrame(Forward, Right, Up));
}

FCoords FCoords::DivideByRotator(const FRotator& R) const
{
    FVector X, Y, Z;
    math_detail::RotatorColumns(R, X, Y, Z);
    return TransformByCoords(AxesFrame(X, Y, Z));
}

FRotator FCoords::ToRotator() const
{
    const s32 Pitch = HalfTurnUnits(appAtan2(XAxis.Z, appSqrt(XAxis.X * XAxis.X + XAxis.Y * XAxis.Y)));
    const s32 Yaw = HalfTurnUnits(appAtan2(XAxis.Y, XAxis.X));
    // Roll has to come last: it is the angle of this frame's Y and Z axes against the Y axis of a
    // frame with the same pitch and yaw but no roll. The truncated angles are used here, so roll
    // is relative to the facing actually returned.
    const FCoords Unrolled = GMathConstants.IdentityCoords.DivideByRotator({Pitch, Yaw, 0});
    const s32 Roll = HalfTurnUnits(appAtan2(ZAxis.Dot(Unrolled.YAxis), YAxis.Dot(Unrolled.YAxis)));
    return {Pitch, Yaw, Roll};
}

FCoords FCoords::RotateAboutAxis(const FVector& Axis, float Angle) const
{
    const float C = appCos(Angle);
    const float S = appSin(Angle);
    const float T = 1.0f - C;
    const float A = Axis.X, B = Axis.Y, D = Axis.Z;
    // For the Z axis and a quarter turn, C is 0 and S and T are 1, so the rows are (0,1,0),
    // (-1,0,0) and (0,0,1). The vector (1,0,0) then becomes (0,-1,0), a turn by -Angle. A non-unit
    // Axis would not give a rotation.
    const FCoords F = AxesFrame({A * A + C * (1.0f - A * A), A * B * T + D * S, A * D * T - B * S, 0.0f},
                                {A * B * T - D * S, B * B + C * (1.0f - B * B), B * D * T + A * S, 0.0f},
                                {A * D * T + B * S, B * D * T - A * S, D * D + C * (1.0f - D * D), 0.0f});
    return TransformByCoords(F);
}

FCoords FCoords::ScaleByScale(const FScale& S) const
{
    const FVector& K = S.Scale;
    if (S.ShearAxis != 0 && S.ShearRate != 0.0f)
    {
        FCoords Sheared = TransformByCoords(ShearFrame(S.ShearAxis, ShearSnap(S.ShearRate)));
        Sheared.XAxis = MultiplyComponentsKeepW(Sheared.XAxis, K);
        Sheared.YAxis = MultiplyComponentsKeepW(Sheared.YAxis, K);
        Sheared.ZAxis = MultiplyComponentsKeepW(Sheared.ZAxis, K);
        // Dividing the origin while the axes are multiplied makes the new frame see a point as the
        // old one saw that point scaled by K. A zero component of K therefore divides by zero.
        Sheared.Origin = {Sheared.Origin.X / K.X, Sheared.Origin.Y / K.Y, Sheared.Origin.Z / K.Z,
                          Sheared.Origin.W};
        return Sheared;
    }
    return {
        MultiplyComponentsKeepW(Origin, {1.0f / K.X, 1.0f / K.Y, 1.0f / K.Z, 0.0f}),
        MultiplyComponentsKeepW(XAxis, K),
        MultiplyComponentsKeepW(YAxis, K),
        MultiplyComponentsKeepW(ZAxis, K),
    };
}

FCoords FCoords::DivideByScale(const FScale& S) const
{
    const FVector& K = S.Scale;
    const FCoords Unscaled = {
        MultiplyComponentsKeepW(Origin, K),
        {XAxis.X / K.X, XAxis.Y / K.X, XAxis.Z / K.X, XAxis.W},
        {YAxis.X / K.Y, YAxis.Y / K.Y, YAxis.Z / K.Y, YAxis.W},
        {ZAxis.X / K.Z, ZAxis.Y / K.Z, ZAxis.Z / K.Z, ZAxis.W},
    };
    // The steps of ScaleByScale are undone in reverse order. A shear frame has one off-diagonal
    // element, so negating it gives the inverse; with no shear code the frame is plain identity.
    return Unscaled.TransformByCoords(ShearFrame(S.ShearAxis, -ShearSnap(S.ShearRate)));
}

FCoords FCoords::ChainTransform(const FCoords& B) const
{
    return {
        B.Origin + ExpressIn(Origin, B),
        ExpressIn(B.XAxis, *this),
        ExpressIn(B.YAxis, *this),
        ExpressIn(B.ZAxis, *this),
    };
}

namespace
{

// Rows of the inverse of the 3×3 matrix whose rows are C's axes, over D.
void InverseRows(const FCoords& C, float D, FVector& X, FVector& Y, FVector& Z)
{
    const FVector YZ = C.YAxis.Cross(C.ZAxis);
    const FVector ZX = C.ZAxis.Cross(C.XAxis);
    const FVector XY = C.XAxis.Cross(C.YAxis);
    // The cross products are the columns of the inverse, so each output row gathers one component
    // from all three. Axes of lengths 2, 4 and 5 along X, Y and Z have D 40, and X.X is 20 / 40 =
    // 0.5.
    X = {YZ.X / D, ZX.X / D, XY.X / D, 0.0f};
    Y = {YZ.Y / D, ZX.Y / D, XY.Y / D, 0.0f};
    Z = {YZ.Z / D, ZX.Z / D, XY.Z / D, 0.0f};
}

} // namespace

FCoords FCoords::Inverse() const
{
    float D = XAxis.Dot(YAxis.Cross(ZAxis));
    if (D == 0.0f) D = 1.0f;
    FCoords Result;
    InverseRows(*this, D, Result.XAxis, Result.YAxis, Result.ZAxis);
    Result.Origin = {-Origin.Dot(XAxis), -Origin.Dot(YAxis), -Origin.Dot(ZAxis), 0.0f};
    return Result;
}

FCoords FCoords::InverseAxes() const
{
    const float D = XAxis.Dot(YAxis.Cross(ZAxis));
    FCoords Result;
    InverseRows(*this, D, Result.XAxis, Result.YAxis, Result.ZAxis);
    // This needs the inverted axes, so it must follow InverseRows. With axes doubled and Origin
    // (4,0,0), the result's origin is (-2,0,0).
    Result.Origin = {-Origin.Dot(Result.XAxis), -Origin.Dot(Result.YAxis), -Origin.Dot(Result.ZAxis), 0.0f};
    return Result;
}

FMatrix FCoords::ToMatrix() const
{
    // The axes become columns because a row vector meets a column in each dot product; the last
    // row subtracts the origin, already expressed in the frame.
    return {{
        {XAxis.X, YAxis.X, ZAxis.X, 0.0f},
        {XAxis.Y, YAxis.Y, ZAxis.Y, 0.0f},
        {XAxis.Z, YAxis.Z, ZAxis.Z, 0.0f},
        {-Origin.Dot(XAxis), -Origin.Dot(YAxis), -Origin.Dot(ZAxis), 1.0f},
    }};
}
