/*
 * Keeps a stack of transforms: Translate, Scale and Rotate each build a local matrix and hand it
 * to Compose, which replaces the top level with the product. Push copies the top one level up, so
 * later changes leave the saved level untouched, and Pop returns to it by lowering Index. Each
 * Push that answers true needs one matching Pop.
 */
#include "ui/menus/runtime_bindings/game_matrix_stack.h"

#include "core/math/math_constants.h"
#include "ui/pyrel/base/ui_error.h"

#include <cstring>

namespace
{
FMatrix TranslationMatrix(float X, float Y, float Z)
{
    FMatrix T = GIdentityMatrix;
    // With row vectors the offset sits in the fourth row, not the fourth column.
    T.M[3][0] = X;
    T.M[3][1] = Y;
    T.M[3][2] = Z;
    return T;
}
} // namespace

GameMatrixStack::GameMatrixStack()
{
    for (float(&Level)[16] : Matrices)
        std::memcpy(Level, &GIdentityMatrix, sizeof(Level));
}

void GameMatrixStack::GetTop(const float** Out)
{
    *Out = Matrices[Index];
}

FMatrix GameMatrixStack::Top() const
{
    FMatrix Copy;
    std::memcpy(&Copy, Matrices[Index], sizeof(Copy));
    return Copy;
}

bool GameMatrixStack::Push()
{
    // Refused rather than written past the sixteenth level.
    if (Index + 1 >= kLevels)
    {
        pyrel::UiError("Matrix stack is full (%u levels)", kLevels);
        return false;
    }
    std::memcpy(Matrices[Index + 1], Matrices[Index], sizeof(Matrices[0]));
    ++Index;
    return true;
}

void GameMatrixStack::Pop()
{
    // An unbalanced pop would leave the stack below its first level.
    if (Index == 0)
    {
        pyrel::UiError("Matrix stack popped below its base level");
        return;
    }
    // The level left behind keeps its old floats; the next Push overwrites them.
    --Index;
}

void GameMatrixStack::Compose(const FMatrix& Local)
{
    const FMatrix Product = FMatrix::Multiply(Local, Top());
    std::memcpy(Matrices[Index], &Product, sizeof(Matrices[0]));
}

void GameMatrixStack::Translate(float X, float Y, float Z)
{
    Compose(TranslationMatrix(X, Y, Z));
}

void GameMatrixStack::Scale(float X, float Y, float Z)
{
    FMatrix S = GIdentityMatrix;
    S.M[0][0] = X;
    S.M[1][1] = Y;
    S.M[2][2] = Z;
    Compose(S);
}

s32 GameMatrixStack::DegreesToUnits(float Degrees)
{
    // Truncation is toward zero: 90 degrees gives 16383.75, so 16383, and -90 gives -16383. A full
    // 360 gives 65535.
    return s32(Degrees * 65535.0f / 360.0f);
}

void GameMatrixStack::Rotate(float PivotX, float PivotY, float PivotZ, float Degrees)
{
    // Only an exact zero leaves early. An angle such as 0.005 degrees goes on, truncates to 0
    // units and still costs the products.
    if (Degrees == 0.0f) return;
    const FMatrix R = FMatrix::FromRotator(FRotator{0, DegreesToUnits(Degrees), 0});
    // T(-p) x R x T(p) x M: turns points about the pivot of the element's space.
    const FMatrix AboutPivot =
        FMatrix::Multiply(FMatrix::Multiply(TranslationMatrix(-PivotX, -PivotY, -PivotZ), R),
                          TranslationMatrix(PivotX, PivotY, PivotZ));
    Compose(AboutPivot);
}
