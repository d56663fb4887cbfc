#include "core/math/math_constants.h"

// Constant-initialised: readable from any static constructor, whatever the order.
constinit FMathConstants GMathConstants;

constinit FMatrix GIdentityMatrix = {{
    {1.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
}};

constinit FPlane GBoxCornerSigns[8] = {
    {1, 1, 0, 1},   {1, 1, 1, 1},   {-1, 1, 0, 1}, {-1, 1, 1, 1},
    {-1, -1, 0, 1}, {-1, -1, 1, 1}, {1, -1, 0, 1}, {1, -1, 1, 1},
};

void InitMathConstantTables()
{
    for (s32 i = 0; i < 4; ++i)
        for (s32 j = 0; j < 4; ++j)
            GIdentityMatrix.M[i][j] = i == j ? 1.0f : 0.0f;
    // Near then far corner of each (x, y) pair, going round the square.
    static const float CornerXY[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (s32 i = 0; i < 8; ++i)
        GBoxCornerSigns[i] = {CornerXY[i / 2][0], CornerXY[i / 2][1], static_cast<float>(i & 1), 1.0f};
}

namespace
{

struct FMathConstantTablesInit
{
    FMathConstantTablesInit() { InitMathConstantTables(); }
} GMathConstantTablesInit;

} // namespace
