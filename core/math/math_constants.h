// The math library's global constants: the world's corners, the identity and
// camera frames, the identity scale, the identity matrix and the corner signs
// of the unit view volume. All are constant-initialised, so they hold their
// values before any static constructor runs; they are read-only afterwards.
// Running the constructor or InitMathConstantTables again rewrites the same
// values and is harmless.
#pragma once

#include "core/math/coords.h"
#include "core/math/matrix.h"
#include "core/math/plane.h"

struct FMathConstants
{
    FVector WorldLowCorner;
    FVector WorldHighCorner;
    FCoords IdentityCoords;
    FScale IdentityScale;
    // Turns a view-space direction (x forward, y right, z up) into camera space
    // (x right, y down, z forward).
    FCoords CameraCoords;

    constexpr FMathConstants()
        : WorldLowCorner{-32700.0f, -32700.0f, -32700.0f, 0.0f}, WorldHighCorner{32700.0f, 32700.0f, 32700.0f,
                                                                                 0.0f},
          IdentityCoords{{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
          IdentityScale{{1, 1, 1, 0}, 0.0f, 5}, CameraCoords{
                                                    {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}}
    {
    }
};

extern FMathConstants GMathConstants;
extern FMatrix GIdentityMatrix;
// Corners of the unit view volume as (x, y, z, w): x, y ±1, z 0 near and 1 far.
extern FPlane GBoxCornerSigns[8];

// Writes GIdentityMatrix and GBoxCornerSigns (the math unit's own static
// initialiser calls it).
void InitMathConstantTables();
