/*
 * Small maths helpers for collision, colour, boxes, noise and curves, plus a class-name test. The
 * functions share no state of their own; results go back by value or into the caller's table or
 * array. The support distances measure how far a shape reaches along a direction and take extents
 * in the half-size form that GetBoxExtent produces. The noise table has to be filled by
 * InitNoiseTable before it is read.
 */
#include "engine/actor/engine_helpers.h"

#include "core/base/runtime_helpers.h"
#include "core/object/class.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>
#include <cstring>

// Sorts hits by ascending Time in the manner of a qsort comparator. The array must hold FTraceHit
// objects themselves, not pointers to them.
int CompareHitTimes(const void* A, const void* B)
{
    const float TimeA = static_cast<const FTraceHit*>(A)->Time;
    const float TimeB = static_cast<const FTraceHit*>(B)->Time;
    return TimeA < TimeB ? -1 : (TimeA == TimeB ? 0 : 1);
}

// The absolute values pick the farthest corner: Dir (0.6, 0.8, 0) with Extent (10, 5, 20) gives 6
// + 4 = 10.
float SupportDistanceBox(const FVector& Dir, const FVector& Extent)
{
    return std::fabs(Dir.X * Extent.X) + std::fabs(Dir.Y * Extent.Y) + std::fabs(Dir.Z * Extent.Z);
}

// For a cylinder standing along Z, Dir (0.6, 0, 0.8) with Radius 10 and HalfHeight 20 gives 6 + 16
// = 22. Dir should have unit length: the near-vertical shortcut returns HalfHeight without scaling
// it.
float SupportDistanceCylinder(const FVector& Dir, float Radius, float HalfHeight)
{
    if (Dir.SizeSquared() < 0.001f) return 0.0f;
    if (std::fabs(Dir.Z) > 0.99999f) return HalfHeight;
    return Radius * appSqrt(Dir.X * Dir.X + Dir.Y * Dir.Y) + std::fabs(Dir.Z) * HalfHeight;
}

u8 BlendColorByte(u8 A, u8 B, float T)
{
    const float Value = static_cast<float>(A) + T * static_cast<float>(s32(B) - s32(A));
    // The fraction is cut off, not rounded, and a result past 255 wraps: A 200, B 255 and T 2 give
    // 310, stored as 54.
    return static_cast<u8>(static_cast<s32>(Value) & 0xFF);
}

// Dir is a row vector multiplied by the first three rows; row 3 is left out, so a translation held
// there has no effect.
FPlane TransformDirectionByMatrix(const FVector& Dir, const FMatrix& M)
{
    FPlane R;
    float* Out = &R.X;
    for (s32 j = 0; j < 4; j++)
        Out[j] = Dir.X * M.M[0][j] + Dir.Y * M.M[1][j] + Dir.Z * M.M[2][j];
    return R;
}

FPlane ScaleFourFloats(const FPlane& Value, float Scale)
{
    return {Value.X * Scale, Value.Y * Scale, Value.Z * Scale, Value.W * Scale};
}

FQuat ScaleFourFloats(const FQuat& Value, float Scale)
{
    return {Value.X * Scale, Value.Y * Scale, Value.Z * Scale, Value.W * Scale};
}

// For a unit Dir the result is an axis not parallel to it, not necessarily one at right angles:
// (0.6, 0.8, 0) gets the Y axis.
FVector PickPerpendicularAxis(const FVector& Dir)
{
    if (std::fabs(Dir.X) > 0.57f) return {0, 1, 0, 0};
    if (std::fabs(Dir.Y) <= 0.57f) return {1, 0, 0, 0};
    return {0, 0, 1, 0};
}

FBox TransformBoxByCoords(const FBox& Box, const FCoords& Frame)
{
    FBox Result{};
    for (s32 Corner = 0; Corner < 8; Corner++)
    {
        // The bits of Corner choose the sides: 5 takes Max.X, Min.Y and Max.Z. A rotation can make
        // any corner the extreme one, so all eight are transformed.
        const FVector P = {(Corner & 1) ? Box.Max.X : Box.Min.X, (Corner & 2) ? Box.Max.Y : Box.Min.Y,
                           (Corner & 4) ? Box.Max.Z : Box.Min.Z, 0.0f};
        const FVector T = P.TransformPoint(Frame);
        // The first corner seeds both bounds; starting from the zeroed Result would pull the
        // origin into the box.
        if (Corner == 0)
        {
            Result.Min = T;
            Result.Max = T;
            continue;
        }
        Result.Min = {std::fmin(Result.Min.X, T.X), std::fmin(Result.Min.Y, T.Y),
                      std::fmin(Result.Min.Z, T.Z), 0};
        Result.Max = {std::fmax(Result.Max.X, T.X), std::fmax(Result.Max.Y, T.Y),
                      std::fmax(Result.Max.Z, T.Z), 0};
    }
    Result.IsValid = 1;
    return Result;
}

FVector GetBoxExtent(const FBox& Box)
{
    return {(Box.Max.X - Box.Min.X) * 0.5f, (Box.Max.Y - Box.Min.Y) * 0.5f, (Box.Max.Z - Box.Min.Z) * 0.5f,
            0.0f};
}

namespace
{

// ((r mod 512) − 256) / 256 with r a fresh random integer.
float NoiseComponent()
{
    // With the base of 256, r = 0 gives -1 and r = 511 gives 255/256, so 1 itself is not reached.
    return static_cast<float>(appRand() % 512 - NOISE_TABLE_BASE) / static_cast<float>(NOISE_TABLE_BASE);
}

template <s32 N> void NormaliseGradient(float (&G)[N])
{
    float Squared = 0.0f;
    for (s32 k = 0; k < N; k++)
        Squared += G[k] * G[k];
    const float Inv = 1.0f / appSqrt(Squared);
    for (s32 k = 0; k < N; k++)
        G[k] *= Inv;
}

} // namespace

void InitNoiseTable(FNoiseTable& Table)
{
    for (s32 i = 0; i < NOISE_TABLE_BASE; i++)
    {
        Table.P[i] = i;
        Table.G1[i] = NoiseComponent();
        for (float& G : Table.G2[i])
            G = NoiseComponent();
        NormaliseGradient(Table.G2[i]);
        for (float& G : Table.G3[i])
            G = NoiseComponent();
        NormaliseGradient(Table.G3[i]);
    }
    // The shuffle swaps entries, so P still holds each index once. It must come before the copy
    // below, or the upper part would repeat the unshuffled order.
    for (s32 i = NOISE_TABLE_BASE - 1; i > 0; i--)
    {
        const s32 j = appRand() % NOISE_TABLE_BASE;
        const s32 Swap = Table.P[i];
        Table.P[i] = Table.P[j];
        Table.P[j] = Swap;
    }
    // Repeats the start of the table behind its end so that lookups slightly past the base need no
    // wrap. The last two passes read entries this loop has already written, so it must run
    // upwards.
    for (s32 i = 0; i < NOISE_TABLE_BASE + 2; i++)
    {
        const s32 To = NOISE_TABLE_BASE + i;
        Table.P[To] = Table.P[i];
        Table.G1[To] = Table.G1[i];
        for (s32 k = 0; k < 2; k++)
            Table.G2[To][k] = Table.G2[i][k];
        for (s32 k = 0; k < 3; k++)
            Table.G3[To][k] = Table.G3[i][k];
    }
}

// Appends Count points by forward differences, using additions alone inside the loop. Count must
// be at least 2 for a finite step. With P0 to P2 at 0, P3 at 8 and Count 3, D1 starts at 1 and D2
// at 6, giving 0, 1 and 8. The last point is a running sum, so rounding can leave it slightly off
// P3.
void SampleBezierCurve(const FVector& P0, const FVector& P1, const FVector& P2, const FVector& P3, s32 Count,
                       TArray<FVector>& Points)
{
    const float H = 1.0f / static_cast<float>(Count - 1);
    const float H2 = H * H;
    const float H3 = H2 * H;
    const FVector C = (P1 - P0) * 3.0f;
    const FVector B = (P0 - P1 * 2.0f + P2) * 3.0f;
    const FVector A = P3 - P2 * 3.0f + P1 * 3.0f - P0;
    FVector D1 = C * H + B * H2 + A * H3;
    FVector D2 = B * (2.0f * H2) + A * (6.0f * H3);
    const FVector D3 = A * (6.0f * H3);
    Points.AddItem(P0);
    FVector Point = P0;
    for (s32 i = 0; i < Count - 1; i++)
    {
        Point = Point + D1;
        D1 = D1 + D2;
        D2 = D2 + D3;
        Points.AddItem({Point.X, Point.Y, Point.Z, P0.W});
    }
}

// The text comparison is exact and case-sensitive; with hashed names, equality of the hashes
// decides.
bool appClassNameIs(const UClass* Class, const char* Text)
{
    // A hashed class name prints as eight hex digits, never as its text.
    if (g_bNoFName) return Class->GetFName().GetIndex() == appNameHash(Text);
    return std::strcmp(Class->GetName(), Text) == 0;
}
