// Test support: approximate comparisons of the engine math types.
#pragma once

#include "core/math/engine_math.h"

#include <gtest/gtest.h>

inline void ExpectVectorNear(const FVector& Actual, const FVector& Expected, float Tolerance,
                             const char* What = "")
{
    EXPECT_NEAR(Actual.X, Expected.X, Tolerance) << What;
    EXPECT_NEAR(Actual.Y, Expected.Y, Tolerance) << What;
    EXPECT_NEAR(Actual.Z, Expected.Z, Tolerance) << What;
}
