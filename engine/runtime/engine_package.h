// The engine package's constants, written before the program's main routine
// by the package's static start-up (which also makes the scene memory stack).
#pragma once

#include "core/math/matrix.h"
#include "core/math/plane.h"

struct FEngineConstants
{
    FPlane WorldOrigin; // the zero vector with 262144 as fourth component
    FPlane UnitW;       // (0, 0, 0, 1)
    FVector Axes[6];    // +X, -X, +Y, -Y, +Z, -Z
    // The XY-plane diagonals counter-clockwise from (+X, +Y).
    FVector Diagonals[4];
};
extern const FEngineConstants GEngineConstants;
// A copy of the identity matrix, made by the static start-up.
extern FMatrix GEngineMatrix;
