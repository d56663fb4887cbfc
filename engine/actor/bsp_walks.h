// The recursive walks of a level model's BSP tree that its line check and
// geometry queries are built on: the line check through solid and empty
// space, the plain segment solidity test, the search of the coplanar
// polygon that holds a point, and the gathering of the polygons that face a
// direction inside a box.
//
// Costs: every walk recurses into one side of a crossed plane and iterates
// on the other, so the stack grows only with the plane crossings; nothing
// allocates except BspGatherFacingNodes, which appends to the caller's array.
// A child index past the node array ends a walk like −1, and no walk visits
// more nodes than the array holds (a looping tree ends there). Game thread
// only: the two globals make the line check and the solidity test
// non-reentrant across models.
#pragma once

#include "core/containers/array.h"
#include "core/math/engine_math.h"

class UModel;
struct FModelNode;
struct FTraceHit;

// The node array BspSegmentInEmpty walks; its caller sets it right before.
extern const TArray<FModelNode>* GBspNodes;
// Set by BspLineCheck whenever a part of the segment ends in empty space;
// its caller clears it before the check.
extern s32 GBspLineSawEmpty;

// Trace-flag and surface-flag bits the walks read.
constexpr u32 BSP_TRACE_STAY_SOLID = 0x10;        // a trace that never leaves solid space hits nothing
constexpr u32 BSP_TRACE_SKIP_PREFERRED = 0x20000; // surfaces with bit 7 do not stop the trace
constexpr u32 BSP_SURFACE_PREFERRED = 0x80;
constexpr u32 BSP_SURFACE_NO_STOP = 0x4000;

// The segment Start..End through the tree below Node, bEmpty the state at
// Start; Frame (or none) brings the node planes into world space. True when
// End is reached without entering solid space; false with Hit's Location
// (the last crossing), Normal (LastNode's stored plane), Primitive and Item
// (LastNode) filled.
bool BspLineCheck(FTraceHit& Hit, UModel* Model, const FCoords* Frame, s32 LastNode, s32 Node,
                  const FVector& End, const FVector& Start, bool bEmpty, u32 TraceFlags);
// Whether the segment A..B below Node stays in empty space, on GBspNodes,
// with bState the state the walk starts in. Sides come from the sign bit of
// the plane distance (−0 is behind); a node with flag bit 0 keeps the state.
bool BspSegmentInEmpty(s32 Node, const FVector& A, const FVector& B, bool bState);
// The first node of the coplanar chain from Node whose polygon holds Point
// (a point on an edge is inside), or −1.
s32 BspFindPolygonAt(UModel* Model, s32 Node, const FVector& Point);
// Appends to Out the coplanar nodes whose plane faces against Direction, of
// every node below Node whose plane the box Center ± Extent straddles.
void BspGatherFacingNodes(UModel* Model, s32 Node, const FVector& Center, const FVector& Extent,
                          const FVector& Direction, TArray<s32>& Out);
