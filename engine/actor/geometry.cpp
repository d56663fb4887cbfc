/*
 * Answers geometric queries on segments, planes, spheres, boxes, capsules and BSP nodes, keeping
 * no state between calls. The segment routines project onto the unnormalised difference End −
 * Start, so a parameter of 0 is the start and 1 the end; the box tests expect their Direction in
 * that same form, with its reciprocals worked out by the caller. SegmentHitsCapsule narrows the
 * infinite-line answer of LineCapsuleIntersections to the segment, and that routine in turn works
 * in a frame built by MakePerpendicularAxes. The BSP query walks the nodes with its own work list
 * and adds to the caller's array.
 */
#include "engine/actor/geometry.h"

#include "core/base/runtime_math.h"
#include "engine/render/model.h"

#include <cmath>

namespace
{

float Length(const FVector& V)
{
    return appSqrt(V.SizeSquared());
}

} // namespace

float PointDistanceToSegment(const FVector& Point, const FVector& Start, const FVector& End)
{
    const FVector D = End - Start;
    const FVector ToPoint = Point - Start;
    const float K = ToPoint.Dot(D);
    // K and M are compared before anything is divided. A zero-length segment has K = 0 and leaves
    // here, so K / M never sees M = 0. For Start (0,0,0), End (10,0,0) and Point (4,3,0), K = 40
    // and M = 100; taking 0.4 of D from ToPoint leaves (0,3,0), a distance of 3.
    if (K <= 0.0f) return Length(ToPoint);
    const float M = D.Dot(D);
    if (K < M) return Length(ToPoint - D * (K / M));
    return Length(Point - End);
}

// The point comes last here but first in PointDistanceToSegment and ClosestPointOnSegment. All
// three arguments have the same type, so the compiler does not catch a swapped call.
float PointDistanceToSegmentParam(const FVector& Start, const FVector& End, const FVector& Point, float& T)
{
    const FVector D = End - Start;
    const FVector ToPoint = Point - Start;
    const float K = ToPoint.Dot(D);
    if (K <= 0.0f)
    {
        T = 0.0f;
        return Length(ToPoint);
    }
    const float M = D.Dot(D);
    if (M > K)
    {
        T = K / M;
        return Length(ToPoint - D * T);
    }
    T = 1.0f;
    return Length(Point - End);
}

float ClosestPointOnSegment(const FVector& Point, const FVector& Start, const FVector& End, FVector& Closest)
{
    const FVector D = End - Start;
    const float K = (Point - Start).Dot(D);
    const float M = D.Dot(D);
    // The end cases copy Start or End itself, so a clamped result carries no rounding from the
    // interpolation.
    if (K <= 0.0f)
        Closest = Start;
    else if (K < M)
        Closest = Start + D * (K / M);
    else
        Closest = End;
    return Length(Point - Closest);
}

FVector LinePlaneIntersectionByPoint(const FVector& Start, const FVector& End, const FVector& PlanePoint,
                                     const FVector& PlaneNormal)
{
    const FVector D = End - Start;
    // T is not clamped, so the crossing may lie outside Start..End. The normal need not be unit
    // length, because its scale cancels between the two dot products.
    const float T = (PlanePoint - Start).Dot(PlaneNormal) / D.Dot(PlaneNormal);
    return Start + D * T;
}

FVector LinePlaneIntersection(const FVector& Start, const FVector& End, const FPlane& Plane)
{
    const FVector N = Plane.Normal();
    const FVector D = End - Start;
    // Uses the convention that points on the plane satisfy P·N = W. From z = 10 to z = 0 against
    // the plane z = 4, T = (4 − 10) / −10 = 0.6, which lands on z = 4.
    const float T = (Plane.W - Start.Dot(N)) / D.Dot(N);
    return Start + D * T;
}

bool IntersectWithPlane(const FPlane& PlaneA, const FPlane& PlaneB, FVector& Point, FVector& Direction)
{
    const FVector Na = PlaneA.Normal();
    const FVector Nb = PlaneB.Normal();
    const FVector D = Na.Cross(Nb);
    const float DD = D.Dot(D);
    // With unit normals DD is the squared sine of the angle between the planes, so planes within
    // about 0.001 radian of parallel are treated as parallel. This also keeps 1 / DD finite.
    if (DD < 1.0000001e-6f)
    {
        Point = {0, 0, 0, 0};
        Direction = {0, 0, 0, 0};
        return false;
    }
    // Solves the two planes together with a third through the origin perpendicular to D, which
    // gives the point of the line nearest the origin. For x = 2 and y = 3, D is (0,0,1) and the
    // sum is (1,0,0)·2 + (0,1,0)·3 = (2,3,0).
    Point = (Nb.Cross(D) * PlaneA.W + D.Cross(Na) * PlaneB.W) * (1.0f / DD);
    Direction = DD < kNormalThreshold ? D : D * (1.0f / appSqrt(DD));
    return true;
}

bool RaySphereIntersection(const FVector& Start, const FVector& Direction, const FVector& Centre,
                           float Radius, float& Distance)
{
    const float DirSquared = Direction.SizeSquared();
    const FVector Dir = DirSquared < kNormalThreshold ? Direction : Direction * (1.0f / appSqrt(DirSquared));
    const FVector L = Centre - Start;
    const float M = L.Dot(Dir);
    const float O = L.Dot(L);
    const float R2 = Radius * Radius;
    // A centre behind the start rules out a hit only when the start is outside the sphere; from
    // inside, the ray still has an exit. Distance is left unwritten on every false return.
    if (M < 0.0f && O > R2) return false;
    const float Q = O - M * M;
    if (Q > R2) return false;
    const float H = appSqrt(R2 - Q);
    // M is the distance to the point of the ray nearest the centre and H half the chord. With the
    // centre 10 ahead and radius 3 the entry is 10 − 3 = 7; with the centre 1 ahead the start is
    // inside and the exit is 1 + 3 = 4. The length of Direction sets no limit on the reach.
    Distance = O <= R2 ? M + H : M - H;
    return true;
}

bool LineBoxIntersects(const FBox& Box, const FVector& Start, const FVector& End, const FVector& Direction,
                       const FVector& OneOverDirection)
{
    (void)End;
    const float Tolerance = 0.1f;
    const float S[3] = {Start.X, Start.Y, Start.Z};
    const float Min[3] = {Box.Min.X, Box.Min.Y, Box.Min.Z};
    const float Max[3] = {Box.Max.X, Box.Max.Y, Box.Max.Z};
    const float Dir[3] = {Direction.X, Direction.Y, Direction.Z};
    const float Inv[3] = {OneOverDirection.X, OneOverDirection.Y, OneOverDirection.Z};
    float Time[3];
    bool Outside = false;
    for (s32 i = 0; i < 3; i++)
    {
        if (S[i] < Min[i])
        {
            Outside = true;
            // Outside this face and not moving toward it means a miss. The test includes 0, so the
            // reciprocal of a zero component is never multiplied.
            if (Dir[i] <= 0.0f) return false;
            Time[i] = (Min[i] - S[i]) * Inv[i];
        }
        else if (S[i] > Max[i])
        {
            Outside = true;
            if (Dir[i] >= 0.0f) return false;
            Time[i] = (Max[i] - S[i]) * Inv[i];
        }
        else
            Time[i] = 0.0f;
    }
    if (!Outside) return true;
    // The box is entered only once the last of the outside axes has reached its face, hence the
    // largest time. For a box 0..10 on each axis, Start (−5,5,5) and Direction (20,0,0), T = 5 ·
    // 0.05 = 0.25 and the hit is (0,5,5).
    float T = Time[0];
    if (Time[1] > T) T = Time[1];
    if (Time[2] > T) T = Time[2];
    if (!(T >= 0.0f && T <= 1.0f)) return false;
    for (s32 i = 0; i < 3; i++)
    {
        const float Hit = S[i] + Dir[i] * T;
        if (Hit < Min[i] - Tolerance || Hit > Max[i] + Tolerance) return false;
    }
    return true;
}

bool LineBoxIntersectsPreloaded(const FBox& Box, const FVector& Start, const FVector& End,
                                const FVector& Direction, const FVector& OneOverDirection)
{
    return LineBoxIntersects(Box, Start, End, Direction, OneOverDirection);
}

bool LineBoxOverlapClipped(const FVector& BoxCentre, const FVector& BoxExtent, const FVector& Start,
                           const FVector& Direction, const FVector& OneOverDirection)
{
    const FVector D = BoxCentre - Start;
    const float Delta[3] = {D.X, D.Y, D.Z};
    const float Extent[3] = {BoxExtent.X, BoxExtent.Y, BoxExtent.Z};
    const float Dir[3] = {Direction.X, Direction.Y, Direction.Z};
    const float Inv[3] = {OneOverDirection.X, OneOverDirection.Y, OneOverDirection.Z};
    float TMin = 0.0f;
    float TMax = 1.0f;
    for (s32 i = 0; i < 3; i++)
    {
        // A zero component has no usable reciprocal (0 times infinity is not a number), so the
        // axis is decided by position alone: the start must already lie within the slab.
        if (Dir[i] == 0.0f)
        {
            if (!(Extent[i] >= std::fabs(Delta[i]))) return false;
            continue;
        }
        const float C = Delta[i] * Inv[i];
        // The absolute value keeps W positive when the line runs backwards along the axis, so C −
        // W is the entry and C + W the exit either way. With Delta 10, Extent 2 and Dir 20 the
        // slab spans 0.5 ± 0.1, that is 0.4 to 0.6.
        const float W = Extent[i] * std::fabs(Inv[i]);
        if (C - W > TMin) TMin = C - W;
        if (C + W < TMax) TMax = C + W;
        if (TMax < TMin) return false;
    }
    return true;
}

namespace
{

// Squared distance between A0 + S·DA and the closest point of segment B,
// with S fixed.
float SquaredDistanceWithFixedS(const FVector& A0, const FVector& DA, float S, const FVector& B0,
                                const FVector& DB)
{
    const FVector P = A0 + DA * S;
    const float C = DB.Dot(DB);
    // A zero-length B is handled as the point B0. Otherwise the distance is a parabola in T, so
    // clamping its lowest point to [0, 1] gives the nearest point of the segment.
    float T = C > 0.0f ? (P - B0).Dot(DB) / C : 0.0f;
    T = T < 0.0f ? 0.0f : (T > 1.0f ? 1.0f : T);
    return (P - (B0 + DB * T)).SizeSquared();
}

} // namespace

float SegmentSegmentDistance(const FVector& A0, const FVector& A1, const FVector& B0, const FVector& B1)
{
    const FVector DA = A1 - A0;
    const FVector DB = B1 - B0;
    const FVector Diff = A0 - B0;
    const float A = DA.Dot(DA);
    const float B = -DA.Dot(DB);
    const float C = DB.Dot(DB);
    const float D = DA.Dot(Diff);
    const float E = -DB.Dot(Diff);
    // Det is |DA|²·|DB|² times the squared sine of the angle between the segments, so very short
    // segments fall below the limit as well as parallel ones.
    const float Det = std::fabs(A * C - B * B);
    if (Det >= 1e-4f)
    {
        // Unconstrained minimum, taken when it lies inside the unit square.
        const float S = (B * E - C * D) / Det;
        // S and T solve A·S + B·T = −D and B·S + C·T = −E, where both derivatives of the squared
        // distance vanish. For (0,0,0)..(2,0,0) and (1,−1,3)..(1,1,3), A = C = 4, B = 0 and D = E
        // = −2, so S = T = 8 / 16 = 0.5 and the distance is 3.
        const float T = (B * D - A * E) / Det;
        if (S >= 0.0f && S <= 1.0f && T >= 0.0f && T <= 1.0f)
            return appSqrt(std::fabs((Diff + DA * S - DB * T).SizeSquared()));
    }
    // Otherwise (and for parallel segments) the minimum lies on an edge of the
    // square: one parameter at an end of its segment.
    float Best = SquaredDistanceWithFixedS(A0, DA, 0.0f, B0, DB);
    float Candidate = SquaredDistanceWithFixedS(A0, DA, 1.0f, B0, DB);
    if (Candidate < Best) Best = Candidate;
    Candidate = SquaredDistanceWithFixedS(B0, DB, 0.0f, A0, DA);
    if (Candidate < Best) Best = Candidate;
    Candidate = SquaredDistanceWithFixedS(B0, DB, 1.0f, A0, DA);
    if (Candidate < Best) Best = Candidate;
    return appSqrt(std::fabs(Best));
}

void MakePerpendicularAxes(const FVector& Dir, FVector& U, FVector& V)
{
    // Leaving out the smaller of X and Y keeps the square root above zero for any non-zero Dir; a
    // zero Dir would divide by zero. Dir (0,0,1) takes the second branch and gives U = (−1,0,0), V
    // = (0,−1,0).
    if (std::fabs(Dir.X) < std::fabs(Dir.Y))
    {
        const float Inv = 1.0f / appSqrt(Dir.Y * Dir.Y + Dir.Z * Dir.Z);
        U = {0.0f, Dir.Z * Inv, -Dir.Y * Inv, 0.0f};
    }
    else
    {
        const float Inv = 1.0f / appSqrt(Dir.X * Dir.X + Dir.Z * Dir.Z);
        U = {-Dir.Z * Inv, 0.0f, Dir.X * Inv, 0.0f};
    }
    V = Dir.Cross(U);
}

s32 LineCapsuleIntersections(const FVector& Origin, const FVector& Dir, const FVector& AxisStart,
                             const FVector& AxisVector, float T[2], float Radius)
{
    const float L = Length(AxisVector);
    const FVector W = AxisVector.NormalOrZero();
    FVector U, V;
    MakePerpendicularAxes(W, U, V);
    // From here the line is expressed in the capsule's frame, with the axis along Z from 0 to L. D
    // is made unit length, so parameters below are distances; multiplying by Scale turns them back
    // into multiples of Dir. A hit 5 units along a Dir of length 20 is stored as 0.25.
    FVector D = {U.Dot(Dir), V.Dot(Dir), W.Dot(Dir), 0.0f};
    const float Scale = 1.0f / Length(D);
    D = D * Scale;
    const FVector Delta = Origin - AxisStart;
    const FVector P = {U.Dot(Delta), V.Dot(Delta), W.Dot(Delta), 0.0f};
    const float R2 = Radius * Radius;
    s32 Count = 0;
    auto Z = [&](float Param) { return P.Z + Param * D.Z; };

    // A line parallel to the axis has no X or Y movement, which would make A zero in the wall
    // equation and divide by it.
    if (std::fabs(D.Z) >= 1.0f)
    {
        const float K = R2 - P.X * P.X - P.Y * P.Y;
        if (K < 0.0f) return 0;
        const float H = appSqrt(K);
        T[0] = -(P.Z + H) * Scale;
        T[1] = (L - P.Z + H) * Scale;
        return 2;
    }

    // Wall of the cylinder.
    const float A = D.X * D.X + D.Y * D.Y;
    const float B = P.X * D.X + P.Y * D.Y;
    const float C = P.X * P.X + P.Y * P.Y - R2;
    const float E = B * B - A * C;
    // The caps lie within the endless cylinder of the same radius, so a line that misses the
    // cylinder misses them too.
    if (E < 0.0f) return 0;
    if (E == 0.0f)
    {
        const float Param = -B / A;
        if (Z(Param) >= 0.0f && Z(Param) <= L)
        {
            T[0] = Param * Scale;
            return 1;
        }
    }
    else
    {
        const float Root = appSqrt(E);
        for (const float Param : {(-B - Root) / A, (-B + Root) / A})
            if (Z(Param) >= 0.0f && Z(Param) <= L) T[Count++] = Param * Scale;
        if (Count == 2) return 2;
    }

    // Start cap, then end cap.
    const float B1 = B + P.Z * D.Z;
    // Each cap is a sphere around an end of the axis. D has unit length, so the quadratic's
    // leading coefficient is 1 and only B and C change; the end cap's values are the start cap's
    // moved by L along Z.
    const float C1 = C + P.Z * P.Z;
    const float B2 = B1 - L * D.Z;
    const float C2 = C1 + L * (L - 2.0f * P.Z);
    for (s32 Cap = 0; Cap < 2; Cap++)
    {
        const float BC = Cap == 0 ? B1 : B2;
        const float E2 = BC * BC - (Cap == 0 ? C1 : C2);
        // Only the half of each sphere beyond the cylinder's end belongs to the capsule's surface.
        auto OnCap = [&](float Param) { return Cap == 0 ? Z(Param) <= 0.0f : Z(Param) >= L; };
        if (E2 > 0.0f)
        {
            const float Root = appSqrt(E2);
            for (const float Param : {-Root - BC, Root - BC})
            {
                if (OnCap(Param)) T[Count++] = Param * Scale;
                // T holds two entries, so the search stops as soon as both are filled. The entries
                // are not sorted by parameter.
                if (Count == 2) return 2;
            }
        }
        else if (E2 == 0.0f && OnCap(-BC))
        {
            T[Count++] = -BC * Scale;
            if (Count == 2) return 2;
        }
    }
    return Count;
}

bool SegmentHitsCapsule(const FVector& A, const FVector& B, const FVector& C, const FVector& D, float& T,
                        float Radius)
{
    float Hits[2];
    const s32 Count = LineCapsuleIntersections(A, B - A, C, D - C, Hits, Radius);
    // 2 lies outside the accepted range and so marks no hit. A segment wholly inside the capsule
    // crosses no surface and therefore returns false.
    T = 2.0f;
    for (s32 i = 0; i < Count; i++)
        if (Hits[i] >= 0.0f && Hits[i] <= 1.0f && Hits[i] < T) T = Hits[i];
    return T < 2.0f;
}

void BspCollectLeavesInBox(const UModel& Model, s32 NodeIndex, const FVector& BoxCentre,
                           const FVector& BoxExtent, TArray<s32>& Leaves)
{
    BspCollectLeavesInBox(Model.Nodes, NodeIndex, BoxCentre, BoxExtent, Leaves);
}

void BspCollectLeavesInBox(const TArray<FModelNode>& Nodes, s32 NodeIndex, const FVector& BoxCentre,
                           const FVector& BoxExtent, TArray<s32>& Leaves)
{
    // A work item is a node to visit or, with IsLeaf, a leaf id to append.
    struct FWork
    {
        s32 Value;
        s32 IsLeaf;
    };
    // Node indices come from package data: walk with an explicit work list
    // bounded by the node count (a cycle ends there) and stop at an index past
    // the array instead of trusting it.
    const s32 NodeCount = Nodes.Num();
    TArray<FWork> Work;
    Work.AddItem({NodeIndex, 0});
    s32 Visits = 0;
    while (Work.Num() > 0)
    {
        // Taken by value, because the removal and the additions below change the array it came
        // from.
        const FWork Item = Work.Last();
        Work.Remove(Work.Num() - 1);
        if (Item.IsLeaf)
        {
            if (Item.Value != -1) Leaves.AddUniqueItem(Item.Value);
            continue;
        }
        // In a proper tree each node is visited at most once, so exceeding the node count means a
        // cycle. The return ends the whole walk, and leaves gathered so far stay in Leaves.
        if (Item.Value < 0 || Item.Value >= NodeCount || ++Visits > NodeCount) return;
        const FModelNode& Node = Nodes[Item.Value];
        const float G = Node.Plane.PlaneDot(BoxCentre);
        // E is the box's reach along the plane normal and G its centre's signed distance from the
        // plane. With E = 5, G = 3 straddles and both sides are visited, while G = 7 visits the
        // front only.
        const float E = std::fabs(Node.Plane.X * BoxExtent.X) + std::fabs(Node.Plane.Y * BoxExtent.Y) +
                        std::fabs(Node.Plane.Z * BoxExtent.Z);
        // The front side goes on the list first, so the back side is finished
        // before it, as in a recursive walk.
        if (G > -E)
            Work.AddItem(Node.FrontChild != -1 ? FWork{Node.FrontChild, 0} : FWork{Node.FrontLeaf, 1});
        if (G < E) Work.AddItem(Node.BackChild != -1 ? FWork{Node.BackChild, 0} : FWork{Node.BackLeaf, 1});
    }
}

bool IsSubsetOf(const TArray<s32>& A, const TArray<s32>& B)
{
    // Repeats do not count: {2, 2} is a subset of {2}. Each element may scan all of B, so the cost
    // grows with the product of the two sizes.
    for (s32 i = 0; i < A.Num(); i++)
    {
        bool Found = false;
        for (s32 j = 0; j < B.Num() && !Found; j++)
            Found = A[i] == B[j];
        if (!Found) return false;
    }
    return true;
}
