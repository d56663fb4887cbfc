// The seven easing curves of key transitions, tabulated once when the host
// creates the UI runtime. An interpolation is one division, one
// multiplication and one table read; nothing is allocated while animating.
// Curve indexes: 0 None (no table; the timing code holds the first key),
// 1 Linear, 2 Square, 3 Root, 4 Sin, 5 Circle, 6 CircleDecel.
#pragma once

#include "core/base/core_types.h"
#include "ui/pyrel/base/ui_alloc.h"

namespace pyrel
{
class ColorKey;

constexpr s32 kCurveCount = 7;
constexpr u32 kCurveSamples = 300;

class CurveTables : public UiAllocated
{
public:
    // Builds the tables with 300 samples each.
    CurveTables();
    ~CurveTables();
    CurveTables(const CurveTables&) = delete;
    CurveTables& operator=(const CurveTables&) = delete;

    // Allocates and fills tables 1 to 6 with Count samples. A table whose
    // allocation fails stays null.
    void Build(u32 Count);

    u32 SampleCount = 0;
    float* Tables[kCurveCount] = {};
};

// One transition between two keys, filled by the element behaviour's timing
// code.
struct InterpolationStep
{
    u32 Length = 0;   // ms
    u32 Position = 0; // ms since the transition started, below Length
    s32 Curve = 0;    // 1 to 6
    ColorKey* From = nullptr;
    ColorKey* To = nullptr;
};

// The value between From and To at the step's position along its curve.
float InterpolateCurve(const CurveTables& Tables, const InterpolationStep& Step, float From, float To);

// The tables every key reads; set by the host when it creates the runtime.
extern CurveTables* g_UiCurveTables;
} // namespace pyrel
