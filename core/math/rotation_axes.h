// Internal to the math unit: the two ways the rotation builders turn a rotator
// into three axes. Both call sine and cosine six times.
#pragma once

#include "core/math/rotator.h"
#include "core/math/vector.h"
#include "core/base/runtime_math.h"

namespace math_detail
{

// Rows of the rotator's matrix: forward, right and up.
inline void RotatorRows(const FRotator& R, FVector& Forward, FVector& Right, FVector& Up)
{
    const float P = RotatorUnitsToRadians(R.Pitch);
    const float Y = RotatorUnitsToRadians(R.Yaw);
    const float Rl = RotatorUnitsToRadians(R.Roll);
    const float SP = appSin(P), CP = appCos(P);
    const float SY = appSin(Y), CY = appCos(Y);
    const float SR = appSin(Rl), CR = appCos(Rl);
    Forward = {CP * CY, CP * SY, SP, 0.0f};
    Right = {SR * SP * CY - CR * SY, CR * CY + SP * SY * SR, -CP * SR, 0.0f};
    Up = {-CY * SP * CR - SR * SY, CY * SR - SP * SY * CR, CP * CR, 0.0f};
}

// Columns of the rotator's matrix (the rows of its inverse), built from the
// negated angles. Negating the radians rather than the units is exact and
// keeps the most negative angle defined.
inline void RotatorColumns(const FRotator& R, FVector& X, FVector& Y, FVector& Z)
{
    const float P = -RotatorUnitsToRadians(R.Pitch);
    const float Yw = -RotatorUnitsToRadians(R.Yaw);
    const float Rl = -RotatorUnitsToRadians(R.Roll);
    const float SP = appSin(P), CP = appCos(P);
    const float SY = appSin(Yw), CY = appCos(Yw);
    const float SR = appSin(Rl), CR = appCos(Rl);
    X = {CP * CY, CR * SY + CY * SP * SR, CR * CY * SP - SR * SY, 0.0f};
    Y = {-CP * SY, CR * CY - SR * SP * SY, -CY * SR - CR * SP * SY, 0.0f};
    Z = {-SP, CP * SR, CP * CR, 0.0f};
}

} // namespace math_detail
