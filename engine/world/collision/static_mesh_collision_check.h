// Collision of upright cylinders, segments and points with a static mesh's
// triangles. The mesh keeps its collision tree in its own frame; a query
// brings the triangles it reaches into world space through a small vertex
// cache and runs separating-axis tests on them: swept tests clip a time
// interval per axis and report the entry time and the axis that set it.
//
// Costs: every node and face is first rejected by a box test; vertices that
// neighbouring faces share are transformed once per mesh check. Game thread
// only: the cache and the current triangle are process-wide.
#pragma once

#include "core/math/engine_math.h"

class UStaticMesh;
struct FStaticCollisionNode;
struct FTraceHit;

// Child references: below 0x8000 a triangle, else 0x8000 + an inner node.
constexpr u16 COLLISION_NODE_REF = 0x8000;
// Recursion bound of the tree walks (a loaded tree is checked to be acyclic;
// this bounds a tree built in memory as well).
constexpr s32 MAX_COLLISION_TREE_DEPTH = 256;

// The process-wide vertex cache: entry i mod 512 holds vertex i of the
// current generation in world space.
struct FCollisionVertexCacheEntry
{
    u32 Key;
    FVector World;
};
constexpr s32 COLLISION_VERTEX_CACHE_SIZE = 512;
constexpr u16 COLLISION_LAST_GENERATION = 0x3ffc;
extern FCollisionVertexCacheEntry GCollisionVertexCache[COLLISION_VERTEX_CACHE_SIZE];
extern u16 GCollisionCacheGeneration;
// Cache misses since start (what the benchmark reads); never reset.
extern u32 GCollisionCacheMisses;
extern u32 GCollisionCacheLookups;

// Starts a new mesh check: on the first call, or once the generation has
// reached 0x3ffc, every key is cleared and the generation restarts at 0; then
// the generation advances by one.
void AdvanceCollisionVertexCache();
// Vertex Index of Mesh carried through LocalToWorld, from the cache.
const FVector& CachedCollisionVertex(const UStaticMesh* Mesh, s32 Index, const FMatrix& LocalToWorld);

// The tree walk of a line (zero Extent) or swept-cylinder check. Hit.Time
// bounds what may replace the hit; every child is walked, so the nearest
// wins. True when this reference produced a hit.
bool StaticMeshLineCheckNode(FTraceHit& Hit, const FVector& End, const FVector& Start, const FVector& Dir,
                             const FVector& OneOverDir, const FVector& Extent, const FMatrix& LocalToWorld,
                             const UStaticMesh* Mesh, u16 ChildRef, s32 Depth = 0);

// The cylinder of Extent (X radius, Z half height) swept along Dir from Start
// against the triangle V0 V1 V2 with bounds TriangleBox. EntryTime and
// ExitTime are the interval (0 and the best time so far on entry); on success
// EntryTime is the hit time and HitNormal the axis that set it.
bool SweepCylinderVsTriangle(const FVector& Start, const FVector& Extent, const FVector& Dir,
                             float& EntryTime, float& ExitTime, FPlane& HitNormal, const FBox& TriangleBox,
                             const FVector& V0, const FVector& V1, const FVector& V2);
// The first stage of the triangle test: against the triangle's box B, with
// StartOffset = Start − the centre of B telling the start's side.
bool SweepCylinderVsBox(const FBox& Box, const FVector& Start, const FVector& Dir, const FVector& Extent,
                        float& EntryTime, float& ExitTime, FPlane& HitNormal, const FVector& StartOffset);
// The cylinder standing at Location against face Face; fills Location,
// Normal and Material of Hit on a touch. The caller advanced the cache.
bool PointCylinderVsTriangle(FTraceHit& Hit, const FVector& Location, const FVector& Extent,
                             const FMatrix& LocalToWorld, const UStaticMesh* Mesh, s32 Face);
// The point-check walk: nodes whose world box grown by Extent holds Location,
// faces by PointCylinderVsTriangle; true at the first face that touches.
bool StaticMeshTreePointCheck(FTraceHit& Hit, const FVector& Location, const FVector& Extent,
                              const FMatrix& LocalToWorld, const UStaticMesh* Mesh,
                              const FStaticCollisionNode& Node, s32 Depth = 0);
