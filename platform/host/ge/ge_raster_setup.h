// A triangle's set-up for the rasteriser: positions snapped to 1/16 pixel,
// integer edge functions stepped from row to row (so the fill rule is exact:
// a pixel is drawn when its centre lies inside, or on a top or left edge, and
// two triangles that share an edge never both draw a pixel on it), and the
// attribute planes in screen space.
#pragma once

#include "platform/host/ge/ge_draw.h"
#include "platform/host/ge/ge_simd.h"

#include <algorithm>
#include <cstdint>

namespace host::ge
{
namespace
{
// The attributes a triangle interpolates: depth, colour, secondary colour,
// fog, and texture coordinates with q (both divided by w when perspective).
enum Attribute
{
    AZ,
    AR,
    AG,
    AB,
    AA,
    ASR,
    ASG,
    ASB,
    AFog,
    AU,
    AV,
    AQ,
    kAttributes
};

inline void Gather(const Vertex& V, float* Out)
{
    Out[AZ] = V.Z;
    Out[AR] = V.R;
    Out[AG] = V.G;
    Out[AB] = V.B;
    Out[AA] = V.A;
    Out[ASR] = V.SR;
    Out[ASG] = V.SG;
    Out[ASB] = V.SB;
    Out[AFog] = V.Fog * 255.0f;
    Out[AU] = V.U;
    Out[AV] = V.V;
    Out[AQ] = V.W;
}

// int32_t(std::floor(X)) without the library call that SSE2 leaves it:
// the truncation, one less where that rounded a negative number up.
inline int32_t FloorToInt(float X)
{
    const int32_t T = int32_t(X);
    return T - (float(T) > X && T != INT32_MIN ? 1 : 0);
}

// A position in 1/16 pixel. Positions a list cannot mean (beyond some four
// million pixels, infinities, NaN) are held at that bound, so the set-up's
// differences and sums of snapped positions stay within 32 bits.
inline int32_t Snap(float V)
{
    constexpr float kBound = float(1 << 26);
    float Sixteenths = V * 16.0f + 0.5f;
    if (!(Sixteenths > -kBound)) Sixteenths = -kBound;
    if (!(Sixteenths < kBound)) Sixteenths = kBound;
    return FloorToInt(Sixteenths);
}

// N / D rounded down, for D > 0: a product with the reciprocal, truncated
// and corrected by the remainder (below 2^50 it is within one of the
// quotient); beyond, the division itself. R receives the remainder (0 <= R < D).
inline int64_t FloorDiv(int64_t N, int64_t D, double Inverse, int64_t& R)
{
    int64_t Q;
    if (N >= (int64_t(1) << 50) || N <= -(int64_t(1) << 50)) [[unlikely]]
        Q = N / D - (N % D < 0 ? 1 : 0);
    else
        Q = int64_t(double(N) * Inverse);
    // One step down or up at most, taken without a branch (the sign of N
    // varies from edge to edge).
    R = N - Q * D;
    const int64_t Below = R >> 63; // all bits set when R < 0
    Q += Below;
    R += D & Below;
    const int64_t Above = ~((R - D) >> 63); // all bits set when R >= D
    Q -= Above;
    R -= D & Above;
    return Q;
}

// An edge that bounds each row's span on one side, stepped from row to row
// without a division. Its function at the row's first column is E = Q x D
// + R (0 <= R < D), D the function's change from one column to the next
// (its magnitude); a row adds StepQ x D + StepR. A left edge (rising
// along the row) lets in the columns from -Q on, a right edge (falling)
// those up to Q. A slot no edge fills bounds nothing: its Q lies far past
// any row and never steps.
struct EdgeWalk
{
    int64_t Q = int64_t(1) << 40, R = 0, D = 1, StepQ = 0, StepR = 0;

    void Start(int64_t E, int64_t Magnitude, int64_t RowStep)
    {
        D = Magnitude;
        const double Inverse = 1.0 / double(D);
        Q = FloorDiv(E, D, Inverse, R);
        StepQ = FloorDiv(RowStep, D, Inverse, StepR);
    }
    [[gnu::always_inline]] void Next()
    {
        // Without a branch: the carry falls irregularly from row to row.
        R += StepR;
        const int64_t Past = R - D;
        const int64_t Carry = ~(Past >> 63); // all bits set when R >= D
        Q += StepQ - Carry;
        R -= D & Carry;
    }
};
// A triangle set up for its rows: the pixels its bounds and the scissor
// leave, the edges that bound each row's span, and each attribute's plane
// (its value at the first pixel's centre and its steps along a row and down
// a column).
struct TriangleSetup
{
    int32_t MinX, MaxX, MinY, MaxY;
    // Each edge steps as a left or a right bound (two of each at most); an
    // edge along the row (at most one) lets a row in or not as a whole.
    EdgeWalk LeftEdges[2], RightEdges[2];
    bool Flat = false;
    int64_t FlatE = 0, FlatStep = 0;
    // The attributes at the corners (the primitive's last vertex giving the
    // colour of a flat-shaded one).
    alignas(16) float At[3][kAttributes];
    alignas(16) float Ddx[kAttributes], Ddy[kAttributes], Origin[kAttributes];

    // Whether attributes First..Last are equal at the three corners: zero
    // slopes, one value over the whole triangle.
    bool Constant(int32_t First, int32_t Last) const
    {
        for (int32_t K = First; K <= Last; ++K)
            if (At[1][K] != At[0][K] || At[2][K] != At[0][K]) return false;
        return true;
    }

    // The span of the next row, First..Last columns on from MinX (empty when
    // First > Last); the edges step on to the row after.
    [[gnu::always_inline]] void NextSpan(int64_t& First, int64_t& Last)
    {
        // Where every edge function is non-negative.
        First = std::max({int64_t(0), -LeftEdges[0].Q, -LeftEdges[1].Q});
        Last = std::min({int64_t(MaxX - MinX), RightEdges[0].Q, RightEdges[1].Q});
        if (Flat)
        {
            if (FlatE < 0) Last = -1;
            FlatE += FlatStep;
        }
        LeftEdges[0].Next(), LeftEdges[1].Next(), RightEdges[0].Next(), RightEdges[1].Next();
    }
};

// The edges of the triangle at the snapped positions X, Y (counter-clockwise
// on screen, 1/16 pixel), from the first pixel's centre on. Edge a -> b:
// E(p) = (b.x - a.x)(p.y - a.y) - (b.y - a.y)(p.x - a.x), non-negative
// inside; an edge that is neither top nor left excludes its own pixels
// (bias -1).
[[gnu::always_inline]] inline void SetUpEdges(const int32_t* X, const int32_t* Y, TriangleSetup& T)
{
    int32_t Lefts = 0, Rights = 0;
    for (int32_t I = 0; I < 3; ++I)
    {
        const int32_t Ia = I, Ib = (I + 1) % 3;
        const int64_t Dx = X[Ib] - X[Ia], Dy = Y[Ib] - Y[Ia];
        const bool TopLeft = (Dy == 0 && Dx > 0) || Dy < 0;
        const int64_t Px = int64_t(T.MinX) * 16 + 8, Py = int64_t(T.MinY) * 16 + 8;
        const int64_t E = Dx * (Py - Y[Ia]) - Dy * (Px - X[Ia]) - (TopLeft ? 0 : 1);
        const int64_t StepX = -Dy * 16, StepY = Dx * 16;
        if (StepX > 0)
            T.LeftEdges[Lefts++].Start(E, StepX, StepY);
        else if (StepX < 0)
            T.RightEdges[Rights++].Start(E, -StepX, StepY);
        else
        {
            T.Flat = true;
            T.FlatE = E;
            T.FlatStep = StepY;
        }
    }
}

// The attribute planes from the snapped positions and T.At.
[[gnu::always_inline]] inline void SetUpPlanes(const int32_t* X, const int32_t* Y, TriangleSetup& T)
{
    const float Dx1 = float(X[1] - X[0]) / 16.0f, Dy1 = float(Y[1] - Y[0]) / 16.0f;
    const float Dx2 = float(X[2] - X[0]) / 16.0f, Dy2 = float(Y[2] - Y[0]) / 16.0f;
    const float Det = Dx1 * Dy2 - Dx2 * Dy1;
    const float X0 = float(X[0]) / 16.0f, Y0 = float(Y[0]) / 16.0f;
    const float StartX = float(T.MinX) + 0.5f - X0, StartY = float(T.MinY) + 0.5f - Y0;
#if defined(HALVORN_GE_SIMD)
    // Four attributes a step, each lane rounded as the scalar plane.
    const __m128 Dx1v = _mm_set1_ps(Dx1), Dy1v = _mm_set1_ps(Dy1), Dx2v = _mm_set1_ps(Dx2),
                 Dy2v = _mm_set1_ps(Dy2), Detv = _mm_set1_ps(Det), StartXv = _mm_set1_ps(StartX),
                 StartYv = _mm_set1_ps(StartY);
    for (int32_t K = 0; K < kAttributes; K += 4)
    {
        const __m128 A0 = _mm_load_ps(T.At[0] + K);
        const __m128 D1 = _mm_sub_ps(_mm_load_ps(T.At[1] + K), A0),
                     D2 = _mm_sub_ps(_mm_load_ps(T.At[2] + K), A0);
        const __m128 Xv = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(D1, Dy2v), _mm_mul_ps(D2, Dy1v)), Detv);
        const __m128 Yv = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(D2, Dx1v), _mm_mul_ps(D1, Dx2v)), Detv);
        _mm_store_ps(T.Ddx + K, Xv);
        _mm_store_ps(T.Ddy + K, Yv);
        _mm_store_ps(T.Origin + K,
                     _mm_add_ps(_mm_add_ps(A0, _mm_mul_ps(Xv, StartXv)), _mm_mul_ps(Yv, StartYv)));
    }
#else
    for (int32_t K = 0; K < kAttributes; ++K)
    {
        const float D1 = T.At[1][K] - T.At[0][K], D2 = T.At[2][K] - T.At[0][K];
        T.Ddx[K] = (D1 * Dy2 - D2 * Dy1) / Det;
        T.Ddy[K] = (D2 * Dx1 - D1 * Dx2) / Det;
        T.Origin[K] = T.At[0][K] + T.Ddx[K] * StartX + T.Ddy[K] * StartY;
    }
#endif
}

// Sets T up for the triangle A, B, C within the scissor of S; false when it
// covers no pixel's centre there.
[[gnu::always_inline]] inline bool SetUpTriangle(const PixelState& S, const Vertex& A, const Vertex& B,
                                                 const Vertex& C, TriangleSetup& T)
{
    const Vertex* V[3] = {&A, &B, &C};
    int32_t X[3], Y[3];
    for (int32_t I = 0; I < 3; ++I)
    {
        X[I] = Snap(V[I]->X);
        Y[I] = Snap(V[I]->Y);
    }
    const int64_t Area = int64_t(X[1] - X[0]) * (Y[2] - Y[0]) - int64_t(X[2] - X[0]) * (Y[1] - Y[0]);
    if (Area == 0) return false;
    if (Area < 0)
    {
        std::swap(V[1], V[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }
    T.MinX = std::max(S.ScissorX0, int32_t((std::min({X[0], X[1], X[2]}) - 8 + 15) >> 4));
    T.MaxX = std::min(S.ScissorX1, int32_t((std::max({X[0], X[1], X[2]}) - 8) >> 4));
    T.MinY = std::max(S.ScissorY0, int32_t((std::min({Y[0], Y[1], Y[2]}) - 8 + 15) >> 4));
    T.MaxY = std::min(S.ScissorY1, int32_t((std::max({Y[0], Y[1], Y[2]}) - 8) >> 4));
    if (T.MinX > T.MaxX || T.MinY > T.MaxY) return false;
    SetUpEdges(X, Y, T);
    for (int32_t I = 0; I < 3; ++I)
        Gather(*V[I], T.At[I]);
    if (S.Flat)
    {
        // The primitive's last vertex gives the colour.
        float Last[kAttributes];
        Gather(C, Last);
        for (int32_t I = 0; I < 3; ++I)
            for (int32_t K = AR; K <= ASB; ++K)
                T.At[I][K] = Last[K];
    }
    SetUpPlanes(X, Y, T);
    return true;
}

// The attributes First columns along a row from its first pixel's (Row).
[[gnu::always_inline]] inline void AttributesAlong(const float* Row, const float* Ddx, int64_t First,
                                                   float* Out)
{
#if defined(HALVORN_GE_SIMD)
    // Four attributes a step, each lane rounded as the scalar step.
    static_assert(kAttributes % 4 == 0);
    const __m128 Steps = _mm_set1_ps(float(First));
    for (int32_t K = 0; K < kAttributes; K += 4)
        _mm_store_ps(Out + K, _mm_add_ps(_mm_load_ps(Row + K), _mm_mul_ps(_mm_load_ps(Ddx + K), Steps)));
#else
    for (int32_t K = 0; K < kAttributes; ++K)
        Out[K] = Row[K] + Ddx[K] * float(First);
#endif
}

// Row's attributes moved down a row.
[[gnu::always_inline]] inline void AttributesDown(float* Row, const float* Ddy)
{
#if defined(HALVORN_GE_SIMD)
    for (int32_t K = 0; K < kAttributes; K += 4)
        _mm_store_ps(Row + K, _mm_add_ps(_mm_load_ps(Row + K), _mm_load_ps(Ddy + K)));
#else
    for (int32_t K = 0; K < kAttributes; ++K)
        Row[K] += Ddy[K];
#endif
}

// Walks T's rows from the top: for each row with a span, Place(Count) gives
// where its attributes at the first pixel go and Row(Py, From, Count, A)
// draws it. Gives the pixels the spans hold.
template <class PlaceFn, class RowFn>
[[gnu::always_inline]] inline uint64_t WalkSpans(TriangleSetup& T, PlaceFn&& Place, RowFn&& Row)
{
    uint64_t Pixels = 0;
    alignas(16) float RowA[kAttributes];
    std::copy(T.Origin, T.Origin + kAttributes, RowA);
    for (int32_t Py = T.MinY; Py <= T.MaxY; ++Py)
    {
        int64_t First, Last;
        T.NextSpan(First, Last);
        if (First <= Last)
        {
            const int32_t From = T.MinX + int32_t(First), To = T.MinX + int32_t(Last);
            const int32_t Count = To - From + 1;
            float* A = Place(Count);
            AttributesAlong(RowA, T.Ddx, First, A);
            Pixels += uint64_t(Count);
            Row(Py, From, Count, A);
        }
        AttributesDown(RowA, T.Ddy);
    }
    return Pixels;
}
} // namespace
} // namespace host::ge
