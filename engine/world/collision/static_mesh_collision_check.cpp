// Static-mesh triangle collision: the vertex cache, the separating-axis
// sweeps and the point test, and the two tree walks over them.
#include "engine/world/collision/static_mesh_collision_check.h"

#include "engine/actor/engine_helpers.h"
#include "engine/actor/geometry.h"
#include "engine/mesh/static_mesh.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

// Tests segments, swept cylinders and standing cylinders against a mesh's triangles in world
// space. The two tree walks reject nodes by their grown boxes, fetch the corners of the faces they
// reach through the vertex cache, and hand them to the triangle tests. In a sweep the axes share
// one entry and exit time, narrowed by IntervalStep until the interval is empty or the axes run
// out. AdvanceCollisionVertexCache has to run before each change of mesh or matrix, because a
// cache key holds neither.
FCollisionVertexCacheEntry GCollisionVertexCache[COLLISION_VERTEX_CACHE_SIZE];
u16 GCollisionCacheGeneration = 0;
u32 GCollisionCacheMisses = 0;
u32 GCollisionCacheLookups = 0;

namespace
{
bool GCollisionCacheStarted = false;

constexpr FVector kAxisX = {1, 0, 0, 0};
constexpr FVector kAxisY = {0, 1, 0, 0};
constexpr FVector kAxisZ = {0, 0, 1, 0};
// Horizontal diagonals; 0.7071 as the tests have always used, not sqrt(1/2).
constexpr FVector kDiagonalPP = {0.7071f, 0.7071f, 0, 0};
constexpr FVector kDiagonalMM = {-0.7071f, -0.7071f, 0, 0};
constexpr FVector kDiagonalPM = {0.7071f, -0.7071f, 0, 0};
constexpr FVector kDiagonalMP = {-0.7071f, 0.7071f, 0, 0};

float Reach(const FVector& Axis, const FVector& Extent)
{
    return SupportDistanceCylinder(Axis, Extent.X, Extent.Z);
}

FVector Flat(const FVector& V)
{
    return {V.X, V.Y, 0, 0};
}

// Unit length unless the vector is too short to normalise.
FVector NormalisedIfLong(const FVector& V)
{
    return V.SizeSquared() < kNormalThreshold ? V : V.NormalOrZero();
}

// Growing the box by the extent lets the callers treat the cylinder as its centre point in the box
// tests.
FBox Grown(const FBox& Box, const FVector& Extent)
{
    FBox Out = Box;
    Out.Min = Box.Min - Extent;
    Out.Max = Box.Max + Extent;
    return Out;
}

// One separating axis of a sweep: the plane (Axis, W) clips the interval.
// False when the axis separates the shapes for the whole sweep.
bool IntervalStep(const FVector& Axis, float W, const FVector& Start, const FVector& Dir,
                  const FVector& Extent, float& EntryTime, float& ExitTime, FPlane& HitNormal)
{
    // D0 and D1 are the distances of the centre from the plane at the start and the end. With the
    // axis along X, W = 10, a start at 30, a move of −40 and a reach of 5, they are 20 and −20, so
    // N is 15 and the entry time 15 / 40 = 0.375, where X is 15.
    const float D0 = Axis.Dot(Start) - W;
    const float D1 = Axis.Dot(Start + Dir) - W;
    const float Width = Reach(Axis, Extent);
    float N = D0 - Width;
    // Already within reach while closing in: the entry is now.
    if (D0 > D1 && -Width <= N && N < 0.0f) N = 0.0f;
    const float Closing = D0 - D1;
    if (Closing < -1e-5f)
    {
        // Moving away, this is when the centre gets out of reach: D0 = 2, D1 = 12 and a reach of 5
        // give −3 / −10 = 0.3. A start already out of reach gives a negative time, which empties
        // the interval.
        const float T = N / Closing;
        if (T < ExitTime) ExitTime = T;
    }
    else if (Closing <= 1e-5f)
    {
        // Movement along the plane is too small to divide by, so the axis separates only if both
        // ends are out of reach.
        if (D0 > Width && D1 > Width) return false;
    }
    else
    {
        const float T = N / Closing;
        // Strictly greater, so of several axes with the same entry time the first one tested keeps
        // the normal.
        if (T > EntryTime)
        {
            EntryTime = T;
            HitNormal = {Axis.X, Axis.Y, Axis.Z, W};
        }
    }
    return EntryTime < ExitTime;
}

UMaterial* MaterialOf(const UStaticMesh* Mesh, u16 MaterialIndex)
{
    const TArray<UMaterial*>& Materials = Mesh->CollisionMaterials.Array;
    // The index comes from the file: one past the table names no material.
    return MaterialIndex < Materials.Num() ? Materials[MaterialIndex] : nullptr;
}

// The face's three corners through the cache, and their bounds.
void FetchTriangle(const UStaticMesh* Mesh, const FStaticCollisionTriangle& Face, const FMatrix& LocalToWorld,
                   FVector V[3], FBox& Box)
{
    // The corners are copied out because the cache returns references into its slots: corners 3
    // and 515 share slot 3, and the second fetch would overwrite the first.
    V[0] = CachedCollisionVertex(Mesh, Face.Corner0, LocalToWorld);
    V[1] = CachedCollisionVertex(Mesh, Face.Corner1, LocalToWorld);
    V[2] = CachedCollisionVertex(Mesh, Face.Corner2, LocalToWorld);
    Box = FBox::FromPoints(V, 3);
}

// The edges leaving corner i and the reference edge to the third corner.
void CornerEdges(const FVector V[3], s32 i, FVector& Edge, FVector& Reference)
{
    // The indices wrap round: for corner 2 the edge runs to corner 0 and the reference to corner
    // 1.
    Edge = (V[(i + 1) % 3] - V[i]).NormalOrZero();
    Reference = (V[(i + 2) % 3] - V[i]).NormalOrZero();
}

// The three edge axes of an edge, pointing away from the third corner.
void EdgeAxes(const FVector& Edge, const FVector& Reference, FVector Axes[3])
{
    const FVector* Units[3] = {&kAxisZ, &kAxisX, &kAxisY};
    for (s32 k = 0; k < 3; k++)
    {
        // An edge parallel to the unit axis gives a zero axis here. Its distances are then both 0,
        // so it separates nothing.
        FVector Axis = Units[k]->Cross(Edge).NormalOrZero();
        if (Axis.Dot(Reference) > 0.0f) Axis = -Axis;
        Axes[k] = Axis;
    }
}

bool NearlyVertical(const FVector& Edge)
{
    // Edge is unit length or zero, so the limit is a horizontal part of about 0.032, under two
    // degrees from vertical. An edge of zero length passes as well and gets no axes.
    return Edge.X * Edge.X + Edge.Y * Edge.Y <= 0.001f;
}

// Corner i's edge and reference edge, and its three edge axes (none for a
// nearly vertical edge) handed to Keep in order; false at the first axis
// Keep refuses.
template <class F> bool CornerEdgeAxes(const FVector V[3], s32 i, FVector& Edge, FVector& Reference, F&& Keep)
{
    CornerEdges(V, i, Edge, Reference);
    if (NearlyVertical(Edge)) return true;
    FVector Axes[3];
    EdgeAxes(Edge, Reference, Axes);
    for (const FVector& Axis : Axes)
        if (!Keep(Axis)) return false;
    return true;
}

FVector TriangleNormal(const FVector V[3])
{
    return (V[2] - V[1]).Cross(V[0] - V[1]).NormalOrZero();
}
} // namespace

void AdvanceCollisionVertexCache()
{
    if (!GCollisionCacheStarted || GCollisionCacheGeneration >= COLLISION_LAST_GENERATION)
    {
        // Without clearing, a restarted generation would match keys left from its first use and
        // return old positions. The generation is at least 1 after each advance, so a cleared key
        // of 0 matches no vertex.
        for (FCollisionVertexCacheEntry& Entry : GCollisionVertexCache)
            Entry.Key = 0;
        GCollisionCacheGeneration = 0;
        GCollisionCacheStarted = true;
    }
    GCollisionCacheGeneration++;
}

const FVector& CachedCollisionVertex(const UStaticMesh* Mesh, s32 Index, const FMatrix& LocalToWorld)
{
    FCollisionVertexCacheEntry& Entry = GCollisionVertexCache[Index % COLLISION_VERTEX_CACHE_SIZE];
    // Vertex 515 in generation 2 goes to slot 3 with key 0x20203. The index must fit in 16 bits,
    // or it would run into the generation. The returned reference holds until another index takes
    // the same slot.
    const u32 Key = u32(Index) | (u32(GCollisionCacheGeneration) << 16);
    GCollisionCacheLookups++;
    if (Entry.Key != Key)
    {
        GCollisionCacheMisses++;
        Entry.Key = Key;
        const FPlane P = LocalToWorld.TransformPoint(Mesh->CollisionVertices.Array[Index]);
        Entry.World = {P.X, P.Y, P.Z, 0};
    }
    return Entry.World;
}

bool SweepCylinderVsBox(const FBox& Box, const FVector& Start, const FVector& Dir, const FVector& Extent,
                        float& EntryTime, float& ExitTime, FPlane& HitNormal, const FVector& StartOffset)
{
    const FVector* Units[3] = {&kAxisX, &kAxisY, &kAxisZ};
    const float Offsets[3] = {StartOffset.X, StartOffset.Y, StartOffset.Z};
    const float Mins[3] = {Box.Min.X, Box.Min.Y, Box.Min.Z};
    const float Maxs[3] = {Box.Max.X, Box.Max.Y, Box.Max.Z};
    for (s32 i = 0; i < 3; i++)
    {
        // Only the face on the start's side is tested for each axis, with the axis pointing
        // outwards. For a low face at 10 and a start at 4, the axis is −X and W is −10, which
        // gives a distance of 6 outside.
        const bool bLow = Offsets[i] <= 0.0f;
        const FVector Axis = bLow ? -*Units[i] : *Units[i];
        if (!IntervalStep(Axis, bLow ? -Mins[i] : Maxs[i], Start, Dir, Extent, EntryTime, ExitTime,
                          HitNormal))
            return false;
    }
    // The vertical edge on the start's side.
    const bool bPosX = StartOffset.X > 0.0f, bPosY = StartOffset.Y > 0.0f;
    const FVector Corner = {bPosX ? Box.Max.X : Box.Min.X, bPosY ? Box.Max.Y : Box.Min.Y, 0, 0};
    const FVector& Diagonal =
        bPosX ? (bPosY ? kDiagonalPP : kDiagonalPM) : (bPosY ? kDiagonalMP : kDiagonalMM);
    if (!IntervalStep(Diagonal, Diagonal.Dot(Corner), Start, Dir, Extent, EntryTime, ExitTime, HitNormal))
        return false;
    const FVector ToStart = NormalisedIfLong(Flat(Start - Corner));
    // The direction counts only if it points beyond both faces at the corner. Straight along X the
    // product with the diagonal is 0.7071, which is not enough; with both parts positive it can
    // rise to nearly 1.
    if (Diagonal.Dot(ToStart) > 0.7072f &&
        !IntervalStep(ToStart, ToStart.Dot(Corner), Start, Dir, Extent, EntryTime, ExitTime, HitNormal))
        return false;
    // The same axis taken from the end of the sweep, for a cylinder that comes into the corner's
    // region only while moving.
    const FVector ToEnd = NormalisedIfLong(Flat(Start + Dir - Corner));
    if (Diagonal.Dot(ToEnd) <= 0.7072f) return true;
    return IntervalStep(ToEnd, ToEnd.Dot(Corner), Start, Dir, Extent, EntryTime, ExitTime, HitNormal);
}

bool SweepCylinderVsTriangle(const FVector& Start, const FVector& Extent, const FVector& Dir,
                             float& EntryTime, float& ExitTime, FPlane& HitNormal, const FBox& TriangleBox,
                             const FVector& V0, const FVector& V1, const FVector& V2)
{
    const FVector V[3] = {V0, V1, V2};
    const FVector N = TriangleNormal(V);
    const float W = N.Dot(V0);
    // An axis replaces this normal only when it raises the entry time, so a sweep that starts in
    // contact keeps the triangle's own normal.
    HitNormal = {N.X, N.Y, N.Z, W};

    const FVector StartOffset = Start - (TriangleBox.Min + TriangleBox.Max) * 0.5f;
    if (!SweepCylinderVsBox(TriangleBox, Start, Dir, Extent, EntryTime, ExitTime, HitNormal, StartOffset))
        return false;
    const bool bBelow = StartOffset.Dot(N) <= 0.0f;
    // The plane is turned towards the start's side, judged from the centre of the box, so a face
    // can be hit from either side.
    if (!IntervalStep(bBelow ? -N : N, bBelow ? -W : W, Start, Dir, Extent, EntryTime, ExitTime, HitNormal))
        return false;

    for (s32 i = 0; i < 3; i++)
    {
        FVector Edge, Reference;
        if (!CornerEdgeAxes(V, i, Edge, Reference,
                            [&](const FVector& Axis) {
                                return IntervalStep(Axis, Axis.Dot(V[i]), Start, Dir, Extent, EntryTime,
                                                    ExitTime, HitNormal);
                            }))
            return false;
        FVector H = Flat(Start - V[i]);
        // A start almost straight above or below the corner has no usable horizontal direction, so
        // the corner axis is left out.
        if (H.X * H.X + H.Y * H.Y > 0.001f)
        {
            H = H.NormalOrZero();
            // The start lies beyond the corner, outside both of its edges.
            if (H.Dot(Edge) < 0.001f && H.Dot(Reference) < 0.001f &&
                !IntervalStep(H, H.Dot(V[i]), Start, Dir, Extent, EntryTime, ExitTime, HitNormal))
                return false;
        }
        else if (i == 2)
            return true;
    }
    return true;
}

bool PointCylinderVsTriangle(FTraceHit& Hit, const FVector& Location, const FVector& Extent,
                             const FMatrix& LocalToWorld, const UStaticMesh* Mesh, s32 Face)
{
    const FStaticCollisionTriangle& Triangle = Mesh->CollisionTriangles.Array[Face];
    FVector V[3];
    FBox Box;
    FetchTriangle(Mesh, Triangle, LocalToWorld, V, Box);
    const FBox Reach3 = Grown(Box, Extent);
    if (Location.X < Reach3.Min.X || Location.X > Reach3.Max.X || Location.Y < Reach3.Min.Y ||
        Location.Y > Reach3.Max.Y || Location.Z < Reach3.Min.Z || Location.Z > Reach3.Max.Z)
        return false;

    const FVector N = TriangleNormal(V);
    const float Distance = N.Dot(Location) - N.Dot(V[0]);
    const float PlaneReach = Reach(N, Extent);
    // Written as a negated comparison so that a NaN distance is rejected too.
    if (!(std::fabs(Distance) < PlaneReach)) return false;

    for (s32 i = 0; i < 3; i++)
    {
        FVector Edge, Reference;
        if (!CornerEdgeAxes(V, i, Edge, Reference,
                            [&](const FVector& Axis) {
                                return !(Axis.Dot(Location) - (Axis.Dot(V[i]) + Reach(Axis, Extent)) > 0.0f);
                            }))
            return false;
        const FVector H = Flat(Location - V[i]);
        if (H.X * H.X + H.Y * H.Y > Extent.X * Extent.X && H.Dot(Edge) < 0.001f && H.Dot(Reference) < 0.001f)
            return false;
    }
    // Moves the centre along the normal until it is exactly PlaneReach in front of the plane: with
    // a reach of 20, a distance of 5 moves it by 15 and a distance of −5 by 25.
    Hit.Location = Location + N * (PlaneReach - Distance);
    Hit.Normal = N;
    Hit.Material = MaterialOf(Mesh, Triangle.MaterialIndex);
    return true;
}

bool StaticMeshLineCheckNode(FTraceHit& Hit, const FVector& End, const FVector& Start, const FVector& Dir,
                             const FVector& OneOverDir, const FVector& Extent, const FMatrix& LocalToWorld,
                             const UStaticMesh* Mesh, u16 ChildRef, s32 Depth)
{
    // Bounds a tree built in memory; a loaded tree was checked for cycles.
    if (Depth > MAX_COLLISION_TREE_DEPTH) return false;
    float EntryTime = 0.0f;
    // The best time so far closes the interval. Once a hit at time 0 is stored, the interval is
    // empty from the start and no later face can replace it.
    float ExitTime = Hit.Time;
    if (ChildRef >= COLLISION_NODE_REF)
    {
        const s32 NodeIndex = ChildRef - COLLISION_NODE_REF;
        if (NodeIndex >= Mesh->CollisionNodes.Array.Num()) return false;
        const FStaticCollisionNode& Node = Mesh->CollisionNodes.Array[NodeIndex];
        // The node's bounds are in the mesh's frame and Extent is in world units, so the transform
        // has to come before the growth.
        const FBox Box = Grown(Node.Bounds.TransformByMatrix(LocalToWorld), Extent);
        if (!LineBoxIntersects(Box, Start, End, Dir, OneOverDir)) return false;
        bool bHit = false;
        for (s32 i = 0; i < Node.Children.Num(); i++)
            if (StaticMeshLineCheckNode(Hit, End, Start, Dir, OneOverDir, Extent, LocalToWorld, Mesh,
                                        Node.Children[i], Depth + 1))
                bHit = true;
        return bHit;
    }
    if (ChildRef >= Mesh->CollisionTriangles.Array.Num()) return false;
    const FStaticCollisionTriangle& Face = Mesh->CollisionTriangles.Array[ChildRef];
    FVector V[3];
    FBox TriangleBox;
    FetchTriangle(Mesh, Face, LocalToWorld, V, TriangleBox);
    if (!LineBoxIntersects(Grown(TriangleBox, Extent), Start, End, Dir, OneOverDir)) return false;
    FPlane HitNormal;
    if (!SweepCylinderVsTriangle(Start, Extent, Dir, EntryTime, ExitTime, HitNormal, TriangleBox, V[0], V[1],
                                 V[2]))
        return false;
    Hit.Normal = HitNormal.Normal().NormalOrZero();
    // The entry time is below the old Hit.Time, so the bound only shrinks: after a hit at 0.6, a
    // face at 0.4 replaces it and one at 0.7 is refused. A failed sweep changes only the local
    // times.
    Hit.Time = EntryTime;
    Hit.Item = ChildRef;
    Hit.Material = MaterialOf(Mesh, Face.MaterialIndex);
    return true;
}

bool StaticMeshTreePointCheck(FTraceHit& Hit, const FVector& Location, const FVector& Extent,
                              const FMatrix& LocalToWorld, const UStaticMesh* Mesh,
                              const FStaticCollisionNode& Node, s32 Depth)
{
    if (Depth > MAX_COLLISION_TREE_DEPTH) return false;
    const FBox Box = Grown(Node.Bounds.TransformByMatrix(LocalToWorld), Extent);
    if (Location.X < Box.Min.X || Location.X > Box.Max.X || Location.Y < Box.Min.Y ||
        Location.Y > Box.Max.Y || Location.Z < Box.Min.Z || Location.Z > Box.Max.Z)
        return false;
    for (s32 i = 0; i < Node.Children.Num(); i++)
    {
        const u16 Child = Node.Children[i];
        if (Child < COLLISION_NODE_REF)
        {
            // A reference past the end of its table is skipped, and the node's remaining children
            // are still tried. The order of the children decides which touching face is reported,
            // not the depth of the contact.
            if (Child < Mesh->CollisionTriangles.Array.Num() &&
                PointCylinderVsTriangle(Hit, Location, Extent, LocalToWorld, Mesh, Child))
                return true;
        }
        else if (Child - COLLISION_NODE_REF < Mesh->CollisionNodes.Array.Num() &&
                 StaticMeshTreePointCheck(Hit, Location, Extent, LocalToWorld, Mesh,
                                          Mesh->CollisionNodes.Array[Child - COLLISION_NODE_REF], Depth + 1))
            return true;
    }
    return false;
}
