/*
 * Walks a model's BSP tree to trace lines, test segments for solidity, find the polygon at a point
 * and collect polygons facing a direction. The public functions set up a node budget and hand over
 * to the local walkers, which pass one budget by reference through their recursion so that the
 * total work stays bounded. Both segment walks finish the half nearest the start before the far
 * half, carrying an empty-or-solid state across each plane. The line check also depends on
 * GBspLineSawEmpty, which must be cleared before it starts, and the solidity test on GBspNodes,
 * which must be set.
 */
#include "engine/actor/bsp_walks.h"

#include "engine/render/model.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

const TArray<FModelNode>* GBspNodes = nullptr;
s32 GBspLineSawEmpty = 0;

namespace
{

constexpr float kOnPlane = 0.001f; // points this close to a plane do not split the segment

// A surface index outside the array gives 0, so such a node has neither pass-through bit and is
// treated as an ordinary surface.
u32 SurfaceFlagsOf(const UModel& Model, const FModelNode& Node)
{
    const s32 Surface = Node.SurfaceIndex;
    return Surface >= 0 && Surface < Model.Surfaces.Num() ? Model.Surfaces[Surface].SurfaceFlags : 0;
}

// Holds what stays the same through one line check, plus the Budget that all its recursive calls
// draw from.
struct FLineWalk
{
    FTraceHit& Hit;
    UModel* Model;
    const FCoords* Frame;
    u32 TraceFlags;
    u8 Mask; // the trace's flags without bit 4, plus the never-solid node flags
    s32 Budget;
};

// Start is a copy that moves up to each crossing, and LastNode is the last crossed node that did
// not let the trace pass. Because the near half is walked first and a false result returns at
// once, the hit reported is the first one along the line.
bool LineFrom(FLineWalk& W, s32 LastNode, s32 Node, const FVector& End, FVector Start, bool bEmpty)
{
    const TArray<FModelNode>& Nodes = W.Model->Nodes;
    while (Node != -1 && EnterModelNode(Nodes, Node, W.Budget))
    {
        const FModelNode& N = Nodes[Node];
        const FPlane Plane = W.Frame ? N.Plane.TransformByCoords(*W.Frame) : N.Plane;
        const float DS = Plane.PlaneDot(Start), DE = Plane.PlaneDot(End);
        const bool bPolygon = N.VertexCount != 0;
        const bool bFlagsPass = (N.Flags & W.Mask) != 0;
        // A node without a polygon, or with a flag in the mask, does not change the state.
        // Otherwise its front is empty space and its back is solid.
        const bool bLetsThrough = !bPolygon || bFlagsPass;
        // The two tests overlap by the tolerance: with DS 0.0005 and DE -5 this one fails, the
        // next one holds, and the whole segment goes to the back without a split.
        if (DS > -kOnPlane && DE > -kOnPlane)
        {
            if (!bLetsThrough) bEmpty = true;
            Node = N.FrontChild;
        }
        else if (DS < kOnPlane && DE < kOnPlane)
        {
            bEmpty = bEmpty && bLetsThrough;
            Node = N.BackChild;
        }
        else
        {
            // With DS 6 and DE -2 the factor is 6 / -8 = -0.75, which puts Mid three quarters of
            // the way to End. Here one distance is at least 0.001 and the other at most -0.001, so
            // the divisor cannot be zero.
            const FVector Mid = Start + (Start - End) * (DS / (DE - DS));
            const bool bStartBehind = DS <= 0.0f;
            const bool bStartState =
                bStartBehind ? bEmpty && bFlagsPass : bEmpty || (bPolygon && !bFlagsPass);
            if (!LineFrom(W, LastNode, bStartBehind ? N.BackChild : N.FrontChild, Mid, Start, bStartState))
                return false;
            const u32 Surface = SurfaceFlagsOf(*W.Model, N);
            const bool bPassesSurface =
                ((W.TraceFlags & BSP_TRACE_SKIP_PREFERRED) && (Surface & BSP_SURFACE_PREFERRED)) ||
                (Surface & BSP_SURFACE_NO_STOP);
            // A surface that lets the trace pass leaves both LastNode and the state as they were,
            // as if the plane had not been crossed.
            if (!bPassesSurface)
            {
                LastNode = Node;
                bEmpty = bStartBehind ? bEmpty || (bPolygon && !bFlagsPass) : bEmpty && bLetsThrough;
            }
            Start = Mid;
            Node = bStartBehind ? N.FrontChild : N.BackChild;
        }
    }
    if (bEmpty)
    {
        GBspLineSawEmpty = 1;
        return true;
    }
    // Solid space met before any empty space is no hit for a trace with this flag, so a line that
    // begins inside solid can continue until it gets out.
    if (!GBspLineSawEmpty && (W.TraceFlags & BSP_TRACE_STAY_SOLID)) return true;
    W.Hit.Location = Start;
    // LastNode is still the caller's value if no stopping plane was crossed; an index such as -1
    // gives a zero normal. The stored plane is used, so the normal is not transformed by Frame.
    W.Hit.Normal =
        LastNode >= 0 && LastNode < Nodes.Num() ? Nodes[LastNode].Plane.Normal() : FVector{0, 0, 0, 0};
    W.Hit.Primitive = W.Model;
    W.Hit.Item = LastNode;
    return false;
}

// Uses the exact sign with no tolerance. A crossing sends the half on A's side into the recursion
// and continues with M..B in the loop; one solid half makes the whole answer false.
bool SegmentFrom(s32 Node, FVector A, const FVector& B, bool bState, s32& Budget)
{
    const TArray<FModelNode>& Nodes = *GBspNodes;
    while (Node != -1 && EnterModelNode(Nodes, Node, Budget))
    {
        const FModelNode& N = Nodes[Node];
        const float DB = N.Plane.PlaneDot(B), DA = N.Plane.PlaneDot(A);
        const bool bFrontB = !std::signbit(DB), bFrontA = !std::signbit(DA);
        const bool bKeep = (N.Flags & 1) != 0;
        if (bFrontA != bFrontB)
        {
            // With DB -2 and DA 6 the factor is -2 / -8 = 0.25, a quarter of the way from B to A.
            const FVector M = B + (A - B) * (DB / (DB - DA));
            if (!SegmentFrom(bFrontA ? N.FrontChild : N.BackChild, M, A, bKeep ? bState : bFrontA, Budget))
                return false;
            A = M;
        }
        Node = bFrontB ? N.FrontChild : N.BackChild;
        bState = bKeep ? bState : bFrontB;
    }
    return bState;
}

// Whether Point lies inside the node's polygon (seen along its surface
// normal): the edge tests from the last corner round to the first never
// change sign; a zero test is skipped.
bool PolygonHolds(const UModel& Model, const FModelNode& Node, const FVector& Point)
{
    if (Node.SurfaceIndex < 0 || Node.SurfaceIndex >= Model.Surfaces.Num()) return false;
    const FVector Normal = Model.Surfaces[Node.SurfaceIndex].Plane.Normal();
    const s32 Count = Node.VertexCount;
    // The pool range and point indices are file data: a polygon that leaves them holds nothing.
    if (Node.VertexPoolIndex < 0 || s64(Node.VertexPoolIndex) + Count > Model.VertexRefs.Num()) return false;
    auto Corner = [&](s32 K, FVector& Out)
    {
        const s32 Index = Model.VertexRefs[Node.VertexPoolIndex + K].PointIndex;
        if (Index < 0 || Index >= Model.Points.Num()) return false;
        Out = Model.Points[Index];
        return true;
    };
    FVector Previous;
    // Starting from the last corner makes the closing edge the first one tested. Count must be at
    // least 1, which BspFindPolygonAt checks before calling.
    if (!Corner(Count - 1, Previous)) return false;
    float LastSide = 0.0f;
    for (s32 K = 0; K < Count; K++)
    {
        FVector Current;
        if (!Corner(K, Current)) return false;
        const FVector Edge = Normal.Cross(Current - Previous);
        // For a square from (0,0) to (4,4) with its normal along +Z, the point (5,2) gives 8 at
        // the bottom edge and -4 at the right edge, so it is outside. Comparing signs with each
        // other makes either winding work, but the polygon must be convex.
        const float Side = Edge.Dot(Point) - Edge.Dot(Current);
        if (Side != 0.0f)
        {
            if (LastSide != 0.0f && (Side > 0.0f) != (LastSide > 0.0f)) return false;
            LastSide = Side;
        }
        Previous = Current;
    }
    return true;
}

void GatherFrom(UModel& Model, s32 Node, const FVector& Center, const FVector& Extent,
                const FVector& Direction, TArray<s32>& Out, s32& Budget)
{
    const TArray<FModelNode>& Nodes = Model.Nodes;
    if (Node == -1 || !EnterModelNode(Nodes, Node, Budget)) return;
    const FModelNode& N = Nodes[Node];
    const float D = N.Plane.PlaneDot(Center);
    // R is how far the box reaches along the plane normal. With normal (0,0,1) and Extent.Z 10, a
    // D of 12 needs only the front child, while 8 straddles the plane.
    const float R =
        std::fabs(N.Plane.X * Extent.X) + std::fabs(N.Plane.Y * Extent.Y) + std::fabs(N.Plane.Z * Extent.Z);
    if (D > R)
        GatherFrom(Model, N.FrontChild, Center, Extent, Direction, Out, Budget);
    else if (D < -R)
        GatherFrom(Model, N.BackChild, Center, Extent, Direction, Out, Budget);
    else
    {
        // The coplanar chain has its own step limit, so a long chain does not use up the budget of
        // the tree walk and a looping one still ends.
        s32 Steps = Nodes.Num();
        for (s32 i = Node; i != -1 && EnterModelNode(Nodes, i, Steps); i = Nodes[i].CoplanarChild)
            if (Nodes[i].Plane.Normal().Dot(Direction) < -0.00001f) Out.AddItem(i);
        GatherFrom(Model, N.FrontChild, Center, Extent, Direction, Out, Budget);
        GatherFrom(Model, N.BackChild, Center, Extent, Direction, Out, Budget);
    }
}

} // namespace

bool BspLineCheck(FTraceHit& Hit, UModel* Model, const FCoords* Frame, s32 LastNode, s32 Node,
                  const FVector& End, const FVector& Start, bool bEmpty, u32 TraceFlags)
{
    // The mask keeps only the low eight flag bits, so BSP_TRACE_SKIP_PREFERRED drops out of it and
    // is read from TraceFlags instead. The stay-solid bit is removed so that it cannot match a
    // node flag.
    FLineWalk Walk{Hit,
                   Model,
                   Frame,
                   TraceFlags,
                   u8((TraceFlags & ~BSP_TRACE_STAY_SOLID) | MODEL_NODE_NOT_SOLID),
                   Model->Nodes.Num()};
    return LineFrom(Walk, LastNode, Node, End, Start, bEmpty);
}

bool BspSegmentInEmpty(s32 Node, const FVector& A, const FVector& B, bool bState)
{
    // Without a node array there is nothing to cross, and the starting state is the answer.
    if (!GBspNodes) return bState;
    s32 Budget = GBspNodes->Num();
    return SegmentFrom(Node, A, B, bState, Budget);
}

s32 BspFindPolygonAt(UModel* Model, s32 Node, const FVector& Point)
{
    const TArray<FModelNode>& Nodes = Model->Nodes;
    s32 Steps = Nodes.Num();
    // Follows only the CoplanarChild links, so Node must already lie on the plane of interest;
    // front and back children are not searched.
    for (s32 i = Node; i != -1 && EnterModelNode(Nodes, i, Steps); i = Nodes[i].CoplanarChild)
        if (Nodes[i].VertexCount > 0 && PolygonHolds(*Model, Nodes[i], Point)) return i;
    return -1;
}

void BspGatherFacingNodes(UModel* Model, s32 Node, const FVector& Center, const FVector& Extent,
                          const FVector& Direction, TArray<s32>& Out)
{
    s32 Budget = Model->Nodes.Num();
    GatherFrom(*Model, Node, Center, Extent, Direction, Out, Budget);
}
