/*
 * Builds, inverts, multiplies and applies 4×4 matrices, returning each result by value. The
 * builders get their axes from RotatorRows or RotatorColumns and store them as rows; only
 * FromLocationRotationScale adds scale and translation. The general inverse runs through
 * Determinant, Cofactor and Minor, while InverseRigidScaled skips that chain and divides by
 * squared row lengths. GIdentityMatrix serves as shortcut result, singular fallback and starting
 * copy, so altering that global would alter all three.
 */
#include "core/math/matrix.h"

#include "core/math/math_constants.h"
#include "core/math/rotation_axes.h"
#include "core/base/runtime_math.h"

namespace
{

// The vectors' W is dropped: the fixed fourth column keeps the matrix affine.
FMatrix RowsMatrix(const FVector& R0, const FVector& R1, const FVector& R2)
{
    return {{
        {R0.X, R0.Y, R0.Z, 0.0f},
        {R1.X, R1.Y, R1.Z, 0.0f},
        {R2.X, R2.Y, R2.Z, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    }};
}

float RowLengthSquared(const FMatrix& M, s32 Row)
{
    return M.M[Row][0] * M.M[Row][0] + M.M[Row][1] * M.M[Row][1] + M.M[Row][2] * M.M[Row][2];
}

// Determinant of the 3×3 matrix left when row SkipRow and column SkipColumn go.
float Minor(const FMatrix& M, s32 SkipRow, s32 SkipColumn)
{
    float E[3][3];
    for (s32 r = 0, i = 0; r < 4; ++r)
    {
        // A skipped row must not advance i, so the kept rows stay packed. With SkipRow 1 and
        // SkipColumn 2, M[2][3] lands in E[1][2].
        if (r == SkipRow) continue;
        for (s32 c = 0, j = 0; c < 4; ++c)
        {
            if (c == SkipColumn) continue;
            E[i][j++] = M.M[r][c];
        }
        ++i;
    }
    return E[0][0] * (E[1][1] * E[2][2] - E[1][2] * E[2][1]) -
           E[0][1] * (E[1][0] * E[2][2] - E[1][2] * E[2][0]) +
           E[0][2] * (E[1][0] * E[2][1] - E[1][1] * E[2][0]);
}

float Cofactor(const FMatrix& M, s32 Row, s32 Column)
{
    const float Value = Minor(M, Row, Column);
    // Signs alternate like a chessboard: (0, 1) is negated, (1, 1) is not.
    return ((Row + Column) & 1) ? -Value : Value;
}

} // namespace

FMatrix FMatrix::Multiply(const FMatrix& A, const FMatrix& B)
{
    FMatrix Result;
    for (s32 i = 0; i < 4; ++i)
        for (s32 j = 0; j < 4; ++j)
            Result.M[i][j] =
                A.M[i][0] * B.M[0][j] + A.M[i][1] * B.M[1][j] + A.M[i][2] * B.M[2][j] + A.M[i][3] * B.M[3][j];
    return Result;
}

float FMatrix::Determinant() const
{
    // Expands along row 0, so four 3×3 minors are enough.
    return M[0][0] * Cofactor(*this, 0, 0) + M[0][1] * Cofactor(*this, 0, 1) +
           M[0][2] * Cofactor(*this, 0, 2) + M[0][3] * Cofactor(*this, 0, 3);
}

FMatrix FMatrix::Inverse() const
{
    const float Det = Determinant();
    // Only an exact zero is caught; a nearly singular matrix still divides and gives very large
    // elements.
    if (Det == 0.0f) return GIdentityMatrix;
    FMatrix Result;
    // The indices are swapped because the adjugate is the transpose of the cofactors. For diag(2,
    // 3, 4, 1) element (0, 0) is 12 / 24 = 0.5.
    for (s32 i = 0; i < 4; ++i)
        for (s32 j = 0; j < 4; ++j)
            Result.M[i][j] = Cofactor(*this, j, i) / Det;
    return Result;
}

FMatrix FMatrix::InverseRigidScaled() const
{
    const float LengthSq[3] = {RowLengthSquared(*this, 0), RowLengthSquared(*this, 1),
                               RowLengthSquared(*this, 2)};
    FMatrix Result;
    for (s32 i = 0; i < 3; ++i)
    {
        // Dividing by the squared length removes the scale twice: once to get a unit axis, once to
        // invert it. A row (0, 3, 0) gives 3 / 9 = 1/3.
        for (s32 j = 0; j < 3; ++j)
            Result.M[i][j] = M[j][i] / LengthSq[j];
        Result.M[i][3] = 0.0f;
    }
    for (s32 j = 0; j < 3; ++j)
    {
        // The translation is measured along each old axis and negated. With x scaled by 2 and
        // moved by 10, this gives −(10·2) / 4 = −5, matching x = x′/2 − 5.
        const float TDotRow = M[3][0] * M[j][0] + M[3][1] * M[j][1] + M[3][2] * M[j][2];
        Result.M[3][j] = -TDotRow / LengthSq[j];
    }
    Result.M[3][3] = 1.0f;
    return Result;
}

FMatrix FMatrix::FromRotator(const FRotator& R)
{
    // The test is on raw units, so a full turn of 65536 still goes through the trigonometry.
    if (R.Pitch == 0 && R.Yaw == 0 && R.Roll == 0) return GIdentityMatrix;
    FVector Forward, Right, Up;
    math_detail::RotatorRows(R, Forward, Right, Up);
    return RowsMatrix(Forward, Right, Up);
}

FMatrix FMatrix::InverseFromRotator(const FRotator& R)
{
    if (R.Pitch == 0 && R.Yaw == 0 && R.Roll == 0) return GIdentityMatrix;
    FVector X, Y, Z;
    math_detail::RotatorColumns(R, X, Y, Z);
    return RowsMatrix(X, Y, Z);
}

FMatrix FMatrix::FromLocationRotationScale(const FRotator& R, const FVector& Scale3D, const FVector& Location,
                                           const FVector& Pivot, float UniformScale)
{
    FVector Axes[3];
    if (R.Pitch == 0 && R.Roll == 0)
    {
        // Upright actors: only the yaw needs sine and cosine.
        const float Yaw = RotatorUnitsToRadians(R.Yaw);
        const float SY = appSin(Yaw), CY = appCos(Yaw);
        Axes[0] = {CY, SY, 0.0f, 0.0f};
        Axes[1] = {-SY, CY, 0.0f, 0.0f};
        Axes[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    }
    else
        math_detail::RotatorRows(R, Axes[0], Axes[1], Axes[2]);

    const float Scales[3] = {Scale3D.X, Scale3D.Y, Scale3D.Z};
    FMatrix Result;
    for (s32 i = 0; i < 3; ++i)
    {
        // Scaling a whole row stretches along the local axis, before the rotation takes effect.
        Result.M[i][0] = Axes[i].X * Scales[i] * UniformScale;
        Result.M[i][1] = Axes[i].Y * Scales[i] * UniformScale;
        Result.M[i][2] = Axes[i].Z * Scales[i] * UniformScale;
        Result.M[i][3] = 0.0f;
    }
    float Translation[3] = {Location.X, Location.Y, Location.Z};
    // The pivot goes through the finished rows, so this must follow the loop above. With scale 2,
    // no rotation, pivot x 1 and location x 10, the translation is 8 and the pivot lands at 1·2 +
    // 8 = 10.
    if (Pivot.Dot(Pivot) != 0.0f)
    {
        for (s32 c = 0; c < 3; ++c)
            Translation[c] = Translation[c] -
                             (Pivot.X * Result.M[0][c] + Pivot.Y * Result.M[1][c] + Pivot.Z * Result.M[2][c]);
    }
    Result.M[3][0] = Translation[0];
    Result.M[3][1] = Translation[1];
    Result.M[3][2] = Translation[2];
    Result.M[3][3] = 1.0f;
    return Result;
}

FPlane FMatrix::TransformPoint(const FVector& P) const
{
    float Out[4];
    for (s32 j = 0; j < 4; ++j)
        Out[j] = P.X * M[0][j] + P.Y * M[1][j] + P.Z * M[2][j] + M[3][j];
    // No division by the fourth result takes place; after a projection the caller has to do it.
    return {Out[0], Out[1], Out[2], Out[3]};
}

FPlane FMatrix::TransformFourVector(const FPlane& V) const
{
    float Out[4];
    // W weights the translation row, so W = 0 transforms a direction without moving it.
    for (s32 j = 0; j < 4; ++j)
        Out[j] = V.X * M[0][j] + V.Y * M[1][j] + V.Z * M[2][j] + V.W * M[3][j];
    return {Out[0], Out[1], Out[2], Out[3]};
}

FMatrix FMatrix::MakeTranslation(const FVector& V)
{
    FMatrix Result = GIdentityMatrix;
    Result.M[3][0] = V.X;
    Result.M[3][1] = V.Y;
    Result.M[3][2] = V.Z;
    return Result;
}
