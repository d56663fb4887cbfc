#include "ui/pyrel/base/ui_curves.h"

#include "ui/pyrel/base/ui_error.h"

#include <cmath>

namespace pyrel
{
CurveTables* g_UiCurveTables = nullptr;

namespace
{
enum ECurve
{
    CURVE_Linear = 1,
    CURVE_Square,
    CURVE_Root,
    CURVE_Sin,
    CURVE_Circle,
    CURVE_CircleDecel,
};

// The quarter turn as the float constant the sine table is built from.
constexpr double kHalfPiFloat = 1.5707963705062866;
} // namespace

CurveTables::CurveTables()
{
    Build(kCurveSamples);
}

CurveTables::~CurveTables()
{
    if (SampleCount == 0) return;
    for (s32 Curve = CURVE_Linear; Curve < kCurveCount; ++Curve)
        UiFree(Tables[Curve]);
}

void CurveTables::Build(u32 Count)
{
    SampleCount = Count;
    for (s32 Curve = CURVE_Linear; Curve < kCurveCount; ++Curve)
        Tables[Curve] = static_cast<float*>(UiAlloc(Count * u32(sizeof(float))));
    const double Step = 1.0 / Count;
    const auto Circle = [Step](u32 I)
    {
        const double X = I * Step;
        return std::sqrt(float(1.0 - (X - 1.0) * (X - 1.0)));
    };
    for (u32 I = 0; I < Count; ++I)
    {
        const double X = I * Step;
        if (float* T = Tables[CURVE_Linear]) T[I] = float(X);
        if (float* T = Tables[CURVE_Square]) T[I] = float(X * X);
        if (float* T = Tables[CURVE_Root]) T[I] = std::sqrt(float(X));
        if (float* T = Tables[CURVE_Sin]) T[I] = std::sin(float(I * (kHalfPiFloat / Count)));
        if (float* T = Tables[CURVE_Circle]) T[I] = Circle(I);
        if (float* T = Tables[CURVE_CircleDecel]) T[I] = float(1.0 - Circle(Count - 1 - I));
    }
}

float InterpolateCurve(const CurveTables& Tables, const InterpolationStep& Step, float From, float To)
{
    const float T = float(Step.Position) / float(Step.Length);
    if (Step.Curve == CURVE_Linear) return From + (To - From) * T;
    // The curve index comes from a scene file: one without a table is refused.
    if (Step.Curve < CURVE_Square || Step.Curve >= kCurveCount || !Tables.Tables[Step.Curve])
    {
        UiError("Interpolation curve %d has no table", Step.Curve);
        return From;
    }
    u32 Sample = u32(T * float(Tables.SampleCount));
    // Long transitions can round Position / Length up to 1: stay on the last sample.
    if (Sample >= Tables.SampleCount) Sample = Tables.SampleCount - 1;
    return From + (To - From) * Tables.Tables[Step.Curve][Sample];
}
} // namespace pyrel
