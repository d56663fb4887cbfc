// The scalar math library of script: integer and float functions, random
// numbers, minimum, maximum, clamping, interpolation, damping and the bias
// and gain curves.
#include "core/natives/natives_scalar.h"

#include "core/base/runtime_helpers.h"
#include "core/base/runtime_math.h"

namespace
{
// -1 / ln 2 in single precision.
constexpr float NegativeInverseLn2 = -1.4426950f;
} // namespace

float appBiasCurve(float Bias, float T)
{
    return appPow(T, appLoge(Bias) * NegativeInverseLn2);
}

float appGainCurve(float Gain, float T)
{
    if (Gain <= 0.5f) return (1.0f - appBiasCurve(1.0f - Gain, 2.0f - 2.0f * T)) * 0.5f;
    return appBiasCurve(1.0f - Gain, 2.0f * T) * 0.5f;
}

// ---------------------------------------------------------------------------
// Integer functions.

// 0 for an empty range, drawing nothing.
static s32 RandBelow(s32 Max)
{
    return Max <= 0 ? 0 : appRand() % Max;
}

// Reproducible from the seeded generator.
static s32 SeededRandBelow(s32 Max)
{
    return Max <= 0 ? 0 : appTruncToInt(appSeededFrand() * 65536.0f) % Max;
}

// The lower bound is tested first, so with Low > High a value below Low
// gives Low.
static s32 ClampInt(s32 V, s32 Low, s32 High)
{
    return V < Low ? Low : V < High ? V : High;
}

DEFINE_SCALAR_UNARY(Rand, 167, s32, s32, RandBelow(A))
DEFINE_SCALAR_UNARY(SRand, 444, s32, s32, SeededRandBelow(A))
DEFINE_SCALAR_BINARY(Min, 249, s32, s32, s32, B < A ? B : A)
DEFINE_SCALAR_BINARY(Max, 250, s32, s32, s32, A < B ? B : A)

u32 UObject::execClamp(FScriptFrame& Stack, void* Result)
{
    const s32 V = ReadParam<s32>(Stack);
    const s32 Low = ReadParam<s32>(Stack);
    const s32 High = ReadParam<s32>(Stack);
    FinishParms(Stack);
    return WriteResult<s32>(Result, ClampInt(V, Low, High));
}
IMPLEMENT_NATIVE(UObject, Clamp, 251)

// ---------------------------------------------------------------------------
// Float functions.

// Acos is defined for any operand: it is clamped to [-1, 1] first.
static float ClampedAcos(float A)
{
    if (A <= -1.0f) A = -1.0f;
    if (A > 1.0f) A = 1.0f;
    return appAcos(A);
}

DEFINE_SCALAR_UNARY(Abs, 186, float, float, appFabs(A))
DEFINE_SCALAR_UNARY(Sin, 187, float, float, appSin(A))
DEFINE_SCALAR_UNARY(Cos, 188, float, float, appCos(A))
DEFINE_SCALAR_UNARY(Tan, 189, float, float, appTan(A))
DEFINE_SCALAR_UNARY(Atan, 190, float, float, appAtan(A))
DEFINE_SCALAR_UNARY(Exp, 191, float, float, appExp(A))
DEFINE_SCALAR_UNARY(Loge, 192, float, float, appLoge(A))
DEFINE_SCALAR_UNARY(Sqrt, 193, float, float, appSqrt(A))
DEFINE_SCALAR_UNARY(Square, 194, float, float, A* A)
DEFINE_SCALAR_UNARY(Acos, 500, float, float, ClampedAcos(A))
DEFINE_SCALAR_UNARY(Asin, 501, float, float, appAsin(A))
DEFINE_SCALAR_BINARY(Pow, 505, float, float, float, appPow(A, B))
DEFINE_SCALAR_BINARY(FMin, 244, float, float, float, A <= B ? A : B)
DEFINE_SCALAR_BINARY(FMax, 245, float, float, float, A < B ? B : A)
DEFINE_SCALAR_BINARY(BiasCurve, 502, float, float, float, appBiasCurve(A, B))
DEFINE_SCALAR_BINARY(GainCurve, 504, float, float, float, appGainCurve(A, B))
// A random value from 0 to Max whose median is Mid.
DEFINE_SCALAR_BINARY(BiasedRand, 503, float, float, float, B* appBiasCurve(A / B, appFrand()))

u32 UObject::execFRand(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<float>(Result, appFrand());
}
IMPLEMENT_NATIVE(UObject, FRand, 195)

u32 UObject::execFSRand(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteResult<float>(Result, appSeededFrand());
}
IMPLEMENT_NATIVE(UObject, FSRand, 445)

// Three float operands: V or Alpha first, then A and B.
#define DEFINE_TERNARY_FLOAT(TName, TNumber, Expression)                                                     \
    u32 UObject::exec##TName(FScriptFrame& Stack, void* Result)                                              \
    {                                                                                                        \
        const float V = ReadParam<float>(Stack);                                                             \
        const float A = ReadParam<float>(Stack);                                                             \
        const float B = ReadParam<float>(Stack);                                                             \
        FinishParms(Stack);                                                                                  \
        return WriteResult<float>(Result, Expression);                                                       \
    }                                                                                                        \
    IMPLEMENT_NATIVE(UObject, TName, TNumber)

// The upper bound wins: with A > B the result is B.
static float ClampFloat(float V, float A, float B)
{
    const float X = V <= A ? A : V;
    return X <= B ? X : B;
}

DEFINE_TERNARY_FLOAT(FClamp, 246, ClampFloat(V, A, B))
DEFINE_TERNARY_FLOAT(Lerp, 247, A + V * (B - A))
DEFINE_TERNARY_FLOAT(Smerp, 248, A + (3.0f * V * V - 2.0f * V * V * V) * (B - A))

// ---------------------------------------------------------------------------
// Damping: the current value moves toward the target by at most the product
// of the two factors.

u32 UObject::execDampFloat(FScriptFrame& Stack, void* Result)
{
    const float A = ReadParam<float>(Stack);
    const float B = ReadParam<float>(Stack);
    const float C = ReadParam<float>(Stack);
    const float D = ReadParam<float>(Stack);
    FinishParms(Stack);
    return WriteResult<float>(Result, StepTowardsFloat(A, B, C, D));
}
IMPLEMENT_NATIVE(UObject, DampFloat, 506)

u32 UObject::execDampInt(FScriptFrame& Stack, void* Result)
{
    const s32 A = ReadParam<s32>(Stack);
    const s32 B = ReadParam<s32>(Stack);
    const float C = ReadParam<float>(Stack);
    const float D = ReadParam<float>(Stack);
    FinishParms(Stack);
    return WriteResult<s32>(Result, StepTowardsInt(A, B, C, D));
}
IMPLEMENT_NATIVE(UObject, DampInt, 507)

u32 UObject::execDampVec(FScriptFrame& Stack, void* Result)
{
    const FVector A = ReadVectorParam(Stack);
    const FVector B = ReadVectorParam(Stack);
    const float C = ReadParam<float>(Stack);
    const float D = ReadParam<float>(Stack);
    FinishParms(Stack);
    return WriteResult(Result, StepTowardsVector(A, B, C, D));
}
IMPLEMENT_NATIVE(UObject, DampVec, 508)
