// Vector and rotator natives: arithmetic, comparisons, the vector functions of
// script, rotation of vectors and frames, and rotator normalisation.
#include "core/natives/natives_support.h"
#include "core/base/runtime_helpers.h"

namespace
{
inline u32 WriteVector(void* Result, FVector V)
{
    V.W = 0.0f;
    return WriteResult(Result, V);
}

// Writes a vector into an out variable (X, Y, Z; the fourth word stays).
inline void StoreVector(u8* Variable, const FVector& V)
{
    if (Variable) std::memcpy(Variable, &V, 12);
}
inline FVector LoadVector(const u8* Variable)
{
    FVector V{};
    if (Variable) std::memcpy(&V, Variable, 12);
    return V;
}
inline void StoreRotator(u8* Variable, const FRotator& R)
{
    if (Variable) std::memcpy(Variable, &R, sizeof(R));
}
inline FRotator LoadRotator(const u8* Variable)
{
    FRotator R{};
    if (Variable) std::memcpy(&R, Variable, sizeof(R));
    return R;
}

// V times the reciprocal of B (one reciprocal, three products); zero for B 0.
inline FVector DivideVector(const FVector& V, float B)
{
    if (B == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return V * (1.0f / B);
}

inline FVector MultiplyComponents(const FVector& A, const FVector& B)
{
    return {A.X * B.X, A.Y * B.Y, A.Z * B.Z, 0.0f};
}

inline FRotator ScaleRotator(const FRotator& R, float F)
{
    return {appTruncToInt(float(R.Pitch) * F), appTruncToInt(float(R.Yaw) * F),
            appTruncToInt(float(R.Roll) * F)};
}
inline FRotator DivideRotator(const FRotator& R, float F)
{
    if (F == 0.0f) return {0, 0, 0};
    return ScaleRotator(R, 1.0f / F);
}

// One component of RotRand: 2 × appRand() with 32-bit wrap-around, then the
// signed remainder by 65535.
inline s32 RandomAngle()
{
    const s32 Doubled = s32(u32(appRand()) * 2u);
    return Doubled % 65535;
}
} // namespace

// ---------------------------------------------------------------------------
// Vector arithmetic.

u32 UObject::execSubtract_PreVector(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    return WriteVector(Result, -A);
}
IMPLEMENT_NATIVE(UObject, Subtract_PreVector, 211)

u32 UObject::execMultiply_VectorFloat(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    const float B = ReadParam<float>(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    return WriteVector(Result, A * B);
}
IMPLEMENT_NATIVE(UObject, Multiply_VectorFloat, 212)

u32 UObject::execMultiply_FloatVector(FScriptFrame& Stack, void* Result)
{
    const float A = ReadParam<float>(Stack);
    const FVectorOperand BOperand(Stack);
    FinishParms(Stack);
    const FVector B = BOperand.Get();
    return WriteVector(Result, B * A);
}
IMPLEMENT_NATIVE(UObject, Multiply_FloatVector, 213)

u32 UObject::execDivide_VectorFloat(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    const float B = ReadParam<float>(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    return WriteVector(Result, DivideVector(A, B));
}
IMPLEMENT_NATIVE(UObject, Divide_VectorFloat, 214)

u32 UObject::execAdd_VectorVector(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    const FVectorOperand BOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    const FVector B = BOperand.Get();
    return WriteVector(Result, A + B);
}
IMPLEMENT_NATIVE(UObject, Add_VectorVector, 215)

u32 UObject::execSubtract_VectorVector(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    const FVectorOperand BOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    const FVector B = BOperand.Get();
    return WriteVector(Result, A - B);
}
IMPLEMENT_NATIVE(UObject, Subtract_VectorVector, 216)

u32 UObject::execMultiply_VectorVector(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    const FVectorOperand BOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    const FVector B = BOperand.Get();
    return WriteVector(Result, MultiplyComponents(A, B));
}
IMPLEMENT_NATIVE(UObject, Multiply_VectorVector, 296)

u32 UObject::execEqualEqual_VectorVector(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    const FVectorOperand BOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    const FVector B = BOperand.Get();
    return WriteResult<u32>(Result, A == B ? 1 : 0);
}
IMPLEMENT_NATIVE(UObject, EqualEqual_VectorVector, 217)

u32 UObject::execNotEqual_VectorVector(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    const FVectorOperand BOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    const FVector B = BOperand.Get();
    return WriteResult<u32>(Result, A == B ? 0 : 1);
}
IMPLEMENT_NATIVE(UObject, NotEqual_VectorVector, 218)

u32 UObject::execDot_VectorVector(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    const FVectorOperand BOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    const FVector B = BOperand.Get();
    return WriteResult<float>(Result, A.Dot(B));
}
IMPLEMENT_NATIVE(UObject, Dot_VectorVector, 219)

u32 UObject::execCross_VectorVector(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    const FVectorOperand BOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    const FVector B = BOperand.Get();
    return WriteVector(Result, A.Cross(B));
}
IMPLEMENT_NATIVE(UObject, Cross_VectorVector, 220)

// ---------------------------------------------------------------------------
// Compound vector assignments: they change the variable and deliver nothing.

u32 UObject::execMultiplyEqual_VectorFloat(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* Variable = ReadOutParam(Stack);
    const float B = ReadParam<float>(Stack);
    FinishParms(Stack);
    StoreVector(Variable, LoadVector(Variable) * B);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, MultiplyEqual_VectorFloat, 221)

u32 UObject::execDivideEqual_VectorFloat(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* Variable = ReadOutParam(Stack);
    const float B = ReadParam<float>(Stack);
    FinishParms(Stack);
    StoreVector(Variable, DivideVector(LoadVector(Variable), B));
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, DivideEqual_VectorFloat, 222)

u32 UObject::execAddEqual_VectorVector(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* Variable = ReadOutParam(Stack);
    const FVectorOperand BOperand(Stack);
    FinishParms(Stack);
    const FVector B = BOperand.Get();
    StoreVector(Variable, LoadVector(Variable) + B);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, AddEqual_VectorVector, 223)

u32 UObject::execSubtractEqual_VectorVector(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* Variable = ReadOutParam(Stack);
    const FVectorOperand BOperand(Stack);
    FinishParms(Stack);
    const FVector B = BOperand.Get();
    StoreVector(Variable, LoadVector(Variable) - B);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, SubtractEqual_VectorVector, 224)

u32 UObject::execMultiplyEqual_VectorVector(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* Variable = ReadOutParam(Stack);
    const FVectorOperand BOperand(Stack);
    FinishParms(Stack);
    const FVector B = BOperand.Get();
    StoreVector(Variable, MultiplyComponents(LoadVector(Variable), B));
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, MultiplyEqual_VectorVector, 297)

// ---------------------------------------------------------------------------
// Vector functions.

u32 UObject::execVSize(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    return WriteResult<float>(Result, appSqrt(A.Dot(A)));
}
IMPLEMENT_NATIVE(UObject, VSize, 225)

u32 UObject::execVSizeSq(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    return WriteResult<float>(Result, A.Dot(A));
}
IMPLEMENT_NATIVE(UObject, VSizeSq, 228)

u32 UObject::execNormal(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand AOperand(Stack);
    FinishParms(Stack);
    const FVector A = AOperand.Get();
    return WriteVector(Result, A.NormalOrZero());
}
IMPLEMENT_NATIVE(UObject, Normal, 226)

u32 UObject::execMirrorVectorByNormal(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand VOperand(Stack);
    const FVectorOperand NOperand(Stack);
    FinishParms(Stack);
    const FVector V = VOperand.Get();
    const FVector N = NOperand.Get().NormalOrZero();
    return WriteVector(Result, V - N * (2.0f * V.Dot(N)));
}
IMPLEMENT_NATIVE(UObject, MirrorVectorByNormal, 300)

u32 UObject::execVRand(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    FVector V;
    do
    {
        V.X = 2.0f * appFrand() - 1.0f;
        V.Y = 2.0f * appFrand() - 1.0f;
        V.Z = 2.0f * appFrand() - 1.0f;
        V.W = 0.0f;
    } while (V.SizeSquared() > 1.0f);
    return WriteVector(Result, V.NormalOrZero());
}
IMPLEMENT_NATIVE(UObject, VRand, 252)

// ---------------------------------------------------------------------------
// Rotation of vectors and frames.

u32 UObject::execLessLess_VectorRotator(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand VOperand(Stack);
    const FRotatorOperand ROperand(Stack);
    FinishParms(Stack);
    const FVector V = VOperand.Get();
    const FRotator R = ROperand.Get();
    return WriteVector(Result, V.TransformDirection(GMathConstants.IdentityCoords.DivideByRotator(R)));
}
IMPLEMENT_NATIVE(UObject, LessLess_VectorRotator, 275)

u32 UObject::execGreaterGreater_VectorRotator(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand VOperand(Stack);
    const FRotatorOperand ROperand(Stack);
    FinishParms(Stack);
    const FVector V = VOperand.Get();
    const FRotator R = ROperand.Get();
    return WriteVector(Result, V.TransformDirection(GMathConstants.IdentityCoords.RotateByRotator(R)));
}
IMPLEMENT_NATIVE(UObject, GreaterGreater_VectorRotator, 276)

u32 UObject::execGetAxes(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FRotatorOperand ROperand(Stack);
    u8* X = ReadOutParam(Stack);
    u8* Y = ReadOutParam(Stack);
    u8* Z = ReadOutParam(Stack);
    FinishParms(Stack);
    const FRotator R = ROperand.Get();
    const FCoords Axes = GMathConstants.IdentityCoords.DivideByRotator(R);
    StoreVector(X, Axes.XAxis);
    StoreVector(Y, Axes.YAxis);
    StoreVector(Z, Axes.ZAxis);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, GetAxes, 229)

u32 UObject::execGetUnAxes(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FRotatorOperand ROperand(Stack);
    u8* X = ReadOutParam(Stack);
    u8* Y = ReadOutParam(Stack);
    u8* Z = ReadOutParam(Stack);
    FinishParms(Stack);
    const FRotator R = ROperand.Get();
    const FCoords Axes = GMathConstants.IdentityCoords.RotateByRotator(R);
    StoreVector(X, Axes.XAxis);
    StoreVector(Y, Axes.YAxis);
    StoreVector(Z, Axes.ZAxis);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, GetUnAxes, 230)

u32 UObject::execInvert(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* X = ReadOutParam(Stack);
    u8* Y = ReadOutParam(Stack);
    u8* Z = ReadOutParam(Stack);
    FinishParms(Stack);
    // All three are read before any is written: they may name one variable.
    const FCoords Frame{{0.0f, 0.0f, 0.0f, 0.0f}, LoadVector(X), LoadVector(Y), LoadVector(Z)};
    const FCoords Inverse = Frame.Inverse();
    StoreVector(X, Inverse.XAxis);
    StoreVector(Y, Inverse.YAxis);
    StoreVector(Z, Inverse.ZAxis);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, Invert, 227)

u32 UObject::execOrthoRotation(FScriptFrame& Stack, void* Result)
{
    const FVectorOperand XOperand(Stack);
    const FVectorOperand YOperand(Stack);
    const FVectorOperand ZOperand(Stack);
    FinishParms(Stack);
    const FVector X = XOperand.Get();
    const FVector Y = YOperand.Get();
    const FVector Z = ZOperand.Get();
    const FCoords Frame{{0.0f, 0.0f, 0.0f, 0.0f}, X, Y, Z};
    return WriteResult(Result, Frame.ToRotator());
}
IMPLEMENT_NATIVE(UObject, OrthoRotation, 719)

u32 UObject::execDivCoordsByRotator(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* Variable = ReadOutParam(Stack);
    const FRotatorOperand ROperand(Stack);
    FinishParms(Stack);
    const FRotator R = ROperand.Get();
    if (!Variable) return NR_NoValue;
    FCoords Frame;
    std::memcpy(static_cast<void*>(&Frame), Variable, sizeof(FCoords));
    const FCoords Turned = Frame.DivideByRotator(R);
    // Origin and axes only; each fourth word keeps what the variable held.
    for (s32 i = 0; i < 4; i++)
        std::memcpy(Variable + i * 16, reinterpret_cast<const u8*>(&Turned) + i * 16, 12);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, DivCoordsByRotator, 806)

// ---------------------------------------------------------------------------
// Rotators.

u32 UObject::execNormalize(FScriptFrame& Stack, void* Result)
{
    const FRotatorOperand ROperand(Stack);
    FinishParms(Stack);
    const FRotator R = ROperand.Get();
    return WriteResult(Result, R.Normalize());
}
IMPLEMENT_NATIVE(UObject, Normalize, 807)

u32 UObject::execEqualEqual_RotatorRotator(FScriptFrame& Stack, void* Result)
{
    const FRotatorOperand AOperand(Stack);
    const FRotatorOperand BOperand(Stack);
    FinishParms(Stack);
    const FRotator A = AOperand.Get();
    const FRotator B = BOperand.Get();
    return WriteResult<u32>(Result, A == B ? 1 : 0);
}
IMPLEMENT_NATIVE(UObject, EqualEqual_RotatorRotator, 142)

u32 UObject::execNotEqual_RotatorRotator(FScriptFrame& Stack, void* Result)
{
    const FRotatorOperand AOperand(Stack);
    const FRotatorOperand BOperand(Stack);
    FinishParms(Stack);
    const FRotator A = AOperand.Get();
    const FRotator B = BOperand.Get();
    return WriteResult<u32>(Result, A == B ? 0 : 1);
}
IMPLEMENT_NATIVE(UObject, NotEqual_RotatorRotator, 203)

u32 UObject::execMultiply_RotatorFloat(FScriptFrame& Stack, void* Result)
{
    const FRotatorOperand AOperand(Stack);
    const float B = ReadParam<float>(Stack);
    FinishParms(Stack);
    const FRotator A = AOperand.Get();
    return WriteResult(Result, ScaleRotator(A, B));
}
IMPLEMENT_NATIVE(UObject, Multiply_RotatorFloat, 287)

u32 UObject::execMultiply_FloatRotator(FScriptFrame& Stack, void* Result)
{
    const float A = ReadParam<float>(Stack);
    const FRotatorOperand BOperand(Stack);
    FinishParms(Stack);
    const FRotator B = BOperand.Get();
    return WriteResult(Result, ScaleRotator(B, A));
}
IMPLEMENT_NATIVE(UObject, Multiply_FloatRotator, 288)

u32 UObject::execDivide_RotatorFloat(FScriptFrame& Stack, void* Result)
{
    const FRotatorOperand AOperand(Stack);
    const float B = ReadParam<float>(Stack);
    FinishParms(Stack);
    const FRotator A = AOperand.Get();
    return WriteResult(Result, DivideRotator(A, B));
}
IMPLEMENT_NATIVE(UObject, Divide_RotatorFloat, 289)

u32 UObject::execMultiplyEqual_RotatorFloat(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* Variable = ReadOutParam(Stack);
    const float B = ReadParam<float>(Stack);
    FinishParms(Stack);
    StoreRotator(Variable, ScaleRotator(LoadRotator(Variable), B));
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, MultiplyEqual_RotatorFloat, 290)

u32 UObject::execDivideEqual_RotatorFloat(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* Variable = ReadOutParam(Stack);
    const float B = ReadParam<float>(Stack);
    FinishParms(Stack);
    StoreRotator(Variable, DivideRotator(LoadRotator(Variable), B));
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, DivideEqual_RotatorFloat, 291)

u32 UObject::execAdd_RotatorRotator(FScriptFrame& Stack, void* Result)
{
    const FRotatorOperand AOperand(Stack);
    const FRotatorOperand BOperand(Stack);
    FinishParms(Stack);
    const FRotator A = AOperand.Get();
    const FRotator B = BOperand.Get();
    return WriteResult(Result, A + B);
}
IMPLEMENT_NATIVE(UObject, Add_RotatorRotator, 316)

u32 UObject::execSubtract_RotatorRotator(FScriptFrame& Stack, void* Result)
{
    const FRotatorOperand AOperand(Stack);
    const FRotatorOperand BOperand(Stack);
    FinishParms(Stack);
    const FRotator A = AOperand.Get();
    const FRotator B = BOperand.Get();
    return WriteResult(Result, A - B);
}
IMPLEMENT_NATIVE(UObject, Subtract_RotatorRotator, 317)

u32 UObject::execAddEqual_RotatorRotator(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* Variable = ReadOutParam(Stack);
    const FRotatorOperand BOperand(Stack);
    FinishParms(Stack);
    const FRotator B = BOperand.Get();
    StoreRotator(Variable, LoadRotator(Variable) + B);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, AddEqual_RotatorRotator, 318)

u32 UObject::execSubtractEqual_RotatorRotator(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* Variable = ReadOutParam(Stack);
    const FRotatorOperand BOperand(Stack);
    FinishParms(Stack);
    const FRotator B = BOperand.Get();
    StoreRotator(Variable, LoadRotator(Variable) - B);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(UObject, SubtractEqual_RotatorRotator, 319)

u32 UObject::execRotRand(FScriptFrame& Stack, void* Result)
{
    const u32 bRoll = ReadParam<u32>(Stack);
    FinishParms(Stack);
    FRotator R;
    R.Yaw = RandomAngle();
    R.Pitch = RandomAngle();
    R.Roll = bRoll ? RandomAngle() : 0;
    return WriteResult(Result, R);
}
IMPLEMENT_NATIVE(UObject, RotRand, 320)
