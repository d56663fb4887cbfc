// Float math of the runtime helpers. On the console sine, cosine and square
// root ran on the vector unit; here they are the C library's single-precision
// functions, which the deterministic build (no fused multiply-add, no fast
// math) keeps identical between two programs.
#pragma once

#include <cmath>
#include <limits>

inline float appSin(float X)
{
    return sinf(X);
}
inline float appCos(float X)
{
    return cosf(X);
}
inline float appSqrt(float X)
{
    return sqrtf(X);
}
inline float appExp(float X)
{
    return expf(X);
}
inline float appLoge(float X)
{
    return logf(X);
}
inline float appFmod(float A, float B)
{
    return fmodf(A, B);
}
inline float appAcos(float X)
{
    return acosf(X);
}
inline float appAsin(float X)
{
    return asinf(X);
}
inline float appTan(float X)
{
    return tanf(X);
}
inline float appAtan(float X)
{
    return atanf(X);
}
inline float appAtan2(float Y, float X)
{
    return atan2f(Y, X);
}
inline float appFabs(float X)
{
    return fabsf(X);
}

// Zero to a negative power is +infinity without asking the C library.
inline float appPow(float A, float B)
{
    if (A == 0.0f && B < 0.0f) return std::numeric_limits<float>::infinity();
    return powf(A, B);
}

inline bool appIsNaN(float X)
{
    return std::isnan(static_cast<double>(X));
}

// Truncates toward zero; values beyond the int range saturate and a value
// that is not a number gives 0, so no conversion is undefined.
inline int appTruncToInt(float Value)
{
    if (Value != Value) return 0;
    if (Value >= 2147483648.0f) return 0x7FFFFFFF;
    if (Value < -2147483648.0f) return static_cast<int>(0x80000000u);
    return static_cast<int>(Value);
}
