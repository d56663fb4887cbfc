/*
 * Builds the matrices that move, stretch, turn or scale u and v, reading the game clock afresh at
 * each call where there is motion. The animated ones cut time x rate to a fraction or to 16 bits,
 * so the values stay bounded as the clock grows. Each result is written into the modifier's own
 * Matrix and returned by pointer, so a second call on the same object overwrites what the first
 * returned. The environment map returns no matrix and sets its coordinate source as a side effect
 * instead.
 */
#include "engine/render/tex_modifier.h"

#include "core/base/runtime_helpers.h"
#include "core/base/runtime_math.h"
#include "core/math/coords.h"
#include "core/math/math_constants.h"
#include "core/object/class.h"

#include <bit>
#include <cmath>

namespace
{
// The oscillator's 2 pi is one unit in the last place below the float nearest
// to 2 pi; kept bit for bit so the animation matches recorded frames.
constexpr float kOscillatorTwoPi = 6.283185005f;
static_assert(std::bit_cast<u32>(kOscillatorTwoPi) == 0x40C90FDAu);

// The fraction of X; negative values keep a negative fraction.
float Fraction(float X)
{
    // Truncation goes toward zero: -1.25 gives -0.25, where rounding down would give 0.75.
    return X - std::trunc(X);
}
} // namespace

FMatrix* UTexEnvMap::GetMatrix()
{
    // Other kinds leave TexCoordSource as it was.
    if (EnvMapKind == 0)
        TexCoordSource = kSourceEnvMap0;
    else if (EnvMapKind == 1)
        TexCoordSource = kSourceEnvMap1;
    return nullptr;
}

UBitmapMaterial* UTexEnvMap::ResolveBitmap(s32& Glow, s32& Unlit, s32& TwoSided, s32& AlphaTest, u8& AlphaRef,
                                           s32& AlphaBlend)
{
    (void)Glow, (void)Unlit, (void)TwoSided, (void)AlphaTest, (void)AlphaRef, (void)AlphaBlend;
    return nullptr;
}

FMatrix* UTexOscillator::GetMatrix()
{
    Matrix = GIdentityMatrix;
    const float Time = appClockSeconds();
    // The phase is added after the cut, so it is not wrapped itself; the sine repeats with each
    // whole unit.
    const float U = appSin(kOscillatorTwoPi * (Fraction(Time * URate) + UPhase)) * UAmplitude;
    const float V = appSin(kOscillatorTwoPi * (Fraction(Time * VRate) + VPhase)) * VAmplitude;
    if (UType == OT_Pan)
        Matrix.M[2][0] = U;
    else if (UType == OT_Stretch)
        Matrix.M[0][0] = 1.0f + U;
    if (VType == OT_Pan)
        Matrix.M[2][1] = V;
    else if (VType == OT_Stretch)
        Matrix.M[1][1] = 1.0f + V;
    return &Matrix;
}

FMatrix* UTexRotator::GetMatrix()
{
    if (RotatorFlags & kConstantRotation)
    {
        // Rotation is a rate: the angle at this time, each component cut to its low 16 bits.
        const float Time = appClockSeconds();
        // The product goes through s32 first because converting a negative float straight to
        // unsigned is undefined. A rate of -16384 at 1 s becomes 49152.
        auto Angle = [Time](s32 Rate) { return s32(u32(s32(float(Rate) * Time)) & 0xFFFFu); };
        Matrix =
            FMatrix::FromRotator(FRotator{Angle(Rotation.Pitch), Angle(Rotation.Yaw), Angle(Rotation.Roll)});
    }
    else
        Matrix = FMatrix::FromRotator(Rotation);
    if (UOffset != 0.0f || VOffset != 0.0f)
    {
        // Turn about (UOffset, VOffset) rather than the origin.
        Matrix.M[2][0] = UOffset - (Matrix.M[0][0] * UOffset + Matrix.M[1][0] * VOffset);
        Matrix.M[2][1] = VOffset - (Matrix.M[0][1] * UOffset + Matrix.M[1][1] * VOffset);
    }
    return &Matrix;
}

s32 UTexRotator::IsTimeDependent()
{
    // The cast to s16 keeps the low 16 bits, so a rate of 65536 counts as zero.
    return (RotatorFlags & kConstantRotation) &&
           (s16(Rotation.Pitch) != 0 || s16(Rotation.Yaw) != 0 || s16(Rotation.Roll) != 0);
}

FMatrix* UTexScaler::GetMatrix()
{
    const float Width = float(GetUSize());
    const float Height = float(GetVSize());
    Matrix = FMatrix{{{1.0f / UScale, 0.0f, 0.0f, 0.0f},
                      {0.0f, 1.0f / VScale, 0.0f, 0.0f},
                      {UOffset / Width, VOffset / Height, 1.0f, 0.0f},
                      {0.0f, 0.0f, 0.0f, 1.0f}}};
    return &Matrix;
}

FMatrix* UTexPanner::GetMatrix()
{
    // Only the X and Y of this axis are used, so pitching the direction out of the plane slows the
    // pan.
    const FVector Direction = GMathConstants.IdentityCoords.DivideByRotator(PanDirection).XAxis;
    const float Time = appClockSeconds();
    const float U = Fraction(Time * PanRate * Direction.X + UStart);
    const float V = Fraction(Time * PanRate * Direction.Y + VStart);
    Matrix = FMatrix{
        {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {U, V, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
    return &Matrix;
}
