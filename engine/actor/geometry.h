// Geometry queries: point-to-segment distances, line against plane, sphere,
// box and capsule, plane against plane, segment against segment, and the box
// query down a BSP node tree. The octree and the static-mesh checks call the
// box tests for every node they visit, the skeleton line check the capsule
// tests, the projector the plane tests.
//
// Every query takes its vectors by reference, returns plain values and never
// reports an error; degenerate input gives the answer stated with each.
// Nothing allocates except BspCollectLeavesInBox, which appends to the
// caller's array.
#pragma once

#include "core/containers/array.h"
#include "core/math/engine_math.h"

struct FModelNode;
class UModel;

// |P − closest point of the segment S..E|; a zero-length segment gives |P − S|.
float PointDistanceToSegment(const FVector& Point, const FVector& Start, const FVector& End);
// The same distance; T receives the closest point's parameter in [0, 1].
float PointDistanceToSegmentParam(const FVector& Start, const FVector& End, const FVector& Point, float& T);
// The closest point of the segment to Point, and its distance.
float ClosestPointOnSegment(const FVector& Point, const FVector& Start, const FVector& End, FVector& Closest);

// Where the line Start..End crosses the plane through PlanePoint with
// PlaneNormal. A line parallel to the plane is not guarded.
FVector LinePlaneIntersectionByPoint(const FVector& Start, const FVector& End, const FVector& PlanePoint,
                                     const FVector& PlaneNormal);
// The same for a plane given as normal and W.
FVector LinePlaneIntersection(const FVector& Start, const FVector& End, const FPlane& Plane);
// The line shared by two planes: a point on it and its (unit) direction.
// Parallel planes give false and zero outputs.
bool IntersectWithPlane(const FPlane& PlaneA, const FPlane& PlaneB, FVector& Point, FVector& Direction);

// Distance along the (normalised) direction to where the ray enters the
// sphere, or to where it leaves it when Start lies inside.
bool RaySphereIntersection(const FVector& Start, const FVector& Direction, const FVector& Centre,
                           float Radius, float& Distance);

// Whether Start + t·Direction (t in [0, 1]) meets the box, with 0.1 of
// tolerance on the hit point. OneOverDirection holds the reciprocals of
// Direction (the caller computes them once per trace). End is not read.
bool LineBoxIntersects(const FBox& Box, const FVector& Start, const FVector& End, const FVector& Direction,
                       const FVector& OneOverDirection);
// The same test for a caller that keeps box and line loaded across a loop.
bool LineBoxIntersectsPreloaded(const FBox& Box, const FVector& Start, const FVector& End,
                                const FVector& Direction, const FVector& OneOverDirection);
// Slab test of the segment against a box given as centre and half size; an
// interval shrunk to one point still overlaps.
bool LineBoxOverlapClipped(const FVector& BoxCentre, const FVector& BoxExtent, const FVector& Start,
                           const FVector& Direction, const FVector& OneOverDirection);

// Distance between the closest points of two segments.
float SegmentSegmentDistance(const FVector& A0, const FVector& A1, const FVector& B0, const FVector& B1);

// Two unit axes perpendicular to the unit Dir and to each other (V = Dir × U).
void MakePerpendicularAxes(const FVector& Dir, FVector& U, FVector& V);
// Parameters along Dir where the line Origin + t·Dir crosses the capsule of
// Radius around AxisStart..AxisStart + AxisVector: wall hits first, then the
// start cap's, then the end cap's. Returns 0..2.
s32 LineCapsuleIntersections(const FVector& Origin, const FVector& Dir, const FVector& AxisStart,
                             const FVector& AxisVector, float T[2], float Radius);
// Whether segment A..B hits the capsule of Radius around C..D; T receives the
// smallest hit parameter in [0, 1], 2 when there is none.
bool SegmentHitsCapsule(const FVector& A, const FVector& B, const FVector& C, const FVector& D, float& T,
                        float Radius);

// Appends to Leaves (once each, never −1) the leaf ids of the BSP tree below
// NodeIndex that the box of BoxCentre ± BoxExtent reaches.
void BspCollectLeavesInBox(const UModel& Model, s32 NodeIndex, const FVector& BoxCentre,
                           const FVector& BoxExtent, TArray<s32>& Leaves);
// The walk over a bare node array (the model form passes its Nodes).
void BspCollectLeavesInBox(const TArray<FModelNode>& Nodes, s32 NodeIndex, const FVector& BoxCentre,
                           const FVector& BoxExtent, TArray<s32>& Leaves);

// Every element of A occurs in B; an empty A is a subset.
bool IsSubsetOf(const TArray<s32>& A, const TArray<s32>& B);
