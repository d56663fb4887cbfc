// Projections: the render record made from a projector and kept across a
// save as the time left until its target, the level model's gathering of the
// nodes a frustum falls on and the clipping of a node's polygon to it, and
// the projector primitive's point and line checks against the frustum.
#include "core/base/runtime_helpers.h"

#include "core/core_startup.h"
#include "core/math/math_constants.h"
#include "engine/actor/engine_helpers.h"
#include "engine/actor/bsp_walks.h"
#include "engine/actor/geometry.h"
#include "engine/actor/serialisation.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/projector_render_info.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/world/collision/trace_hit.h"

#include <cmath>

// Does not own the primitive. It goes back to null when the object is destroyed or the heap is
// rebuilt, so test it before use.
UProjectorPrimitive* GProjectorPrimitive = nullptr;
// An object of the heap a soft restart rebuilds.
static const bool GProjectorPrimitiveForgotten =
    (appForgetAtRestart([] { GProjectorPrimitive = nullptr; }), true);

namespace
{
constexpr float kProjectorGatherGrowth = 1.1f;
// Compared with the dot product of the whole trace vector, not a unit direction, so the limit
// depends on trace length as well as angle.
constexpr float kProjectorParallelLimit = 0.00001f;
// Matches the lift the decal drawing gives whole-node entries; change both together, or clipped
// and whole decals sit at different heights.
constexpr float kProjectedLift = 0.5f;

FVector ProjectorPlaneNormal(const FPlane& P)
{
    return {P.X, P.Y, P.Z, 0.0f};
}

// The node's polygon vertex K, or null for a reference outside the model.
const FVector* ProjectorNodeVertex(const UModel& Model, const FModelNode& Node, s32 K)
{
    const s32 Ref = Node.VertexPoolIndex + K;
    if (Ref < 0 || Ref >= Model.VertexRefs.Num()) return nullptr;
    const s32 Point = Model.VertexRefs[Ref].PointIndex;
    return Point >= 0 && Point < Model.Points.Num() ? &Model.Points[Point] : nullptr;
}

// The six frustum planes moved out by the extent's reach, through the near
// corner (planes 0 and 1) or corners 1 to 4.
void GrownFrustumPlanes(const AProjector* P, const FVector& Extent, FPlane (&Out)[6])
{
    static constexpr s32 kCorner[6] = {0, 0, 1, 2, 3, 4};
    for (s32 k = 0; k < 6; k++)
    {
        const FVector N = ProjectorPlaneNormal(P->FrustumPlanes[k]);
        // Frustum normals point inwards, so subtracting along N moves a plane outwards. With N =
        // (1, 0, 0), a corner at X = 100 and a reach of 10, the plane's W becomes 90.
        const FVector Through = P->FrustumCorners[kCorner[k]] - N * SupportDistanceBox(N, Extent);
        Out[k] = {N.X, N.Y, N.Z, N.Dot(Through)};
    }
}

// A point on a plane counts as inside. Skip leaves out the plane a point was computed on, where
// rounding could put it slightly behind; -1 tests all six.
bool InsideGrownPlanes(const FPlane (&Planes)[6], const FVector& Point, s32 Skip)
{
    for (s32 k = 0; k < 6; k++)
        if (k != Skip && Planes[k].PlaneDot(Point) < 0.0f) return false;
    return true;
}

} // namespace

// --- The render record.

void UProjectorRenderInfo::InitFromProjector(AProjector* InProjector, float InTargetTime)
{
    AProjector* P = InProjector;
    // Starts without references: each node entry needs one counted before AttachProjectorToNode is
    // called.
    RefCount = 0;
    LoadTime = 0.0f;
    TargetTime = InTargetTime;
    Material = P->ProjectedMaterial;
    Matrix = P->TextureMatrix;
    // The gradient flag needs both the projector's bit and a gradient material, while AuxObject is
    // stored either way. Test the flag, not the pointer, to learn whether the gradient is on.
    Flags = (P->ProjectionAngle != 0.0f ? u32(PIF_Perspective) : 0u) |
            ((P->ProjectFlags & PROJ_Flag40) ? u32(PIF_Option40) : 0u) |
            ((P->GradientFlags & 1) && P->GradientMaterial ? u32(PIF_Gradient) : 0u) |
            ((P->MirrorFlags & 1) ? u32(PIF_Mirrored) : 0u);
    AuxObject = P->GradientMaterial;
    Byte0 = P->ProjectorByte0;
    Byte1 = P->ProjectorByte1;
    MatrixA = P->GradientMatrix;
    MatrixB = P->SecondaryMatrix;
    Projector = P;
}

void UProjectorRenderInfo::Serialize(FArchive& Ar)
{
    UObject::Serialize(Ar);
    Ar << RefCount;
    // The clock differs between sessions, so the time left is stored instead of the target. A
    // target of 130 saved at 100 stores 30; loaded at clock 5 it becomes 35. An overdue target
    // stores a negative value and stays overdue.
    float Remaining = Ar.IsSaving() ? TargetTime - appClockSeconds() : 0.0f;
    Ar << Remaining;
    UObject* MaterialObject = Material;
    Ar << MaterialObject;
    // A reference that names no material loads as none.
    Material = MaterialObject ? UMaterial::CastObject(MaterialObject) : nullptr;
    Ar << Matrix;
    Ar << AuxObject;
    Ar << Byte0 << Byte1;
    Ar << MatrixA << MatrixB;
    if (Ar.IsLoading())
    {
        LoadTime = appClockSeconds();
        TargetTime = LoadTime + Remaining;
    }
}

// --- The level model's nodes.

s32 UModel::GatherProjectorNodes(const FBox& Box, const FPlane* Planes, s32 PlaneCount,
                                 const FVector& Direction, TArray<s32>& Gathered)
{
    Gathered.Empty();
    if (Nodes.Num() == 0) return 0;
    const FVector Centre = (Box.Min + Box.Max) * 0.5f;
    // Half the box size plus a tenth: a box 200 wide gives an extent of 110 instead of 100.
    const FVector Extent = (Box.Max - Box.Min) * (0.5f * kProjectorGatherGrowth);
    BspGatherFacingNodes(this, 0, Centre, Extent, Direction, Gathered);

    for (s32 i = 0; i < Gathered.Num();)
    {
        const FModelNode& Node = Nodes[Gathered[i]];
        // Surfaces with flag bit 0 set skip the plane test and stay on the walk's word alone.
        const bool bKept = Node.SurfaceIndex >= 0 && Node.SurfaceIndex < Surfaces.Num() &&
                           (Surfaces[Node.SurfaceIndex].SurfaceFlags & 1);
        bool bDropped = false;
        for (s32 p = 0; !bKept && !bDropped && p < PlaneCount; p++)
        {
            bool bInFront = false;
            for (s32 k = 0; k < Node.VertexCount && !bInFront; k++)
            {
                const FVector* V = ProjectorNodeVertex(*this, Node, k);
                bInFront = V && Planes[p].PlaneDot(*V) > 0.0f;
            }
            // One plane with no vertex strictly in front is enough to drop the node. The test is
            // coarse: a node can pass each plane through different vertices and still miss the
            // frustum, which the clipping in AttachProjectorToNode may then find.
            bDropped = !bInFront;
        }
        // Removal puts another entry at i, so the index advances only past a kept node.
        if (bDropped)
            Gathered.Remove(i);
        else
            i++;
    }
    return Gathered.Num();
}

// The new entry takes over the caller's reference, and every path that ends without an entry
// releases it. Info may be gone after such a release, so callers must not rely on it afterwards.
void UModel::AttachProjectorToNode(s32 NodeIndex, UProjectorRenderInfo* Info, const FPlane* Planes)
{
    // The caller counted a reference for the entry; an index outside the
    // model gets no entry and gives it back.
    if (NodeIndex < 0 || NodeIndex >= Nodes.Num())
    {
        ReleaseProjectorRenderInfo(Info);
        return;
    }
    FModelNode& Node = Nodes[NodeIndex];
    const s32 Entry = Node.Projectors.AddZeroed();
    Node.Projectors[Entry].RenderInfo = Info;
    // An entry with an empty Polygon is drawn as the whole node polygon.
    if (!Planes) return;

    TArray<FVector> Polygon;
    for (s32 k = Node.VertexCount - 1; k >= 0; k--)
        if (const FVector* V = ProjectorNodeVertex(*this, Node, k)) Polygon.AddItem(*V);
    bool bClipped = false;
    // Each plane cuts what the previous one left. Planes 0 and 5 do not trim the polygon, but the
    // array must reach at least index 4.
    for (s32 p = 1; p <= 4; p++)
    {
        const FPlane& Plane = Planes[p];
        const s32 Count = Polygon.Num();
        TArray<FVector> Out;
        for (s32 k = 0; k < Count; k++)
        {
            const FVector& Previous = Polygon[k == 0 ? Count - 1 : k - 1];
            const FVector& Current = Polygon[k];
            const float DP = Plane.PlaneDot(Previous), DC = Plane.PlaneDot(Current);
            // Both signs are strict, so a corner exactly on the plane adds no crossing and is
            // simply kept below. With DP = 2 and DC = -2 the midpoint is added and Current is
            // dropped.
            if ((DP > 0.0f && DC < 0.0f) || (DP < 0.0f && DC > 0.0f))
            {
                Out.AddItem(LinePlaneIntersection(Previous, Current, Plane));
                bClipped = true;
            }
            if (DC >= 0.0f)
                Out.AddItem(Current);
            else
                bClipped = true;
        }
        Polygon = Out;
    }

    if (Polygon.Num() == 0)
    {
        Node.Projectors.Remove(Entry);
        ReleaseProjectorRenderInfo(Info);
        return;
    }
    FNodeProjector& Projection = Node.Projectors[Entry];
    if (!bClipped) return; // the whole node polygon
    // Clipped polygons are lifted here because the drawing uses them as stored; it lifts only
    // whole-node polygons itself.
    const FVector Lift = ProjectorPlaneNormal(Node.Plane) * kProjectedLift;
    for (FVector& V : Polygon)
        V = V + Lift;
    Projection.Polygon = Polygon;
}

// --- The projector primitive.

void UProjectorPrimitive::DestroyObject()
{
    if (GProjectorPrimitive == this) GProjectorPrimitive = nullptr;
    UObject::DestroyObject();
}

// Returns 1 for a miss and 0 for a hit. Owner must be a projector, since the cast is unchecked.
// Instead of moving the planes, it lets the point lie behind each by the extent's reach.
s32 UProjectorPrimitive::CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location,
                                    const FVector& Extent)
{
    auto* P = static_cast<AProjector*>(Owner);
    if (!P) return 1;
    for (const FPlane& Plane : P->FrustumPlanes)
        if (Plane.PlaneDot(Location) < -SupportDistanceBox(ProjectorPlaneNormal(Plane), Extent)) return 1;
    Result.Actor = P;
    // The normal is the projector's own X axis, whichever face the point is nearest.
    Result.Normal = GMathConstants.IdentityCoords.DivideByRotator(P->Rotation).XAxis;
    Result.Location = Location;
    return 0;
}

s32 UProjectorPrimitive::CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                                   const FVector& Extent, u32 TraceFlags, u32 ExtraFlags)
{
    (void)TraceFlags, (void)ExtraFlags;
    auto* P = static_cast<AProjector*>(Owner);
    if (!P) return 1;
    FPlane Planes[6];
    GrownFrustumPlanes(P, Extent, Planes);
    // A trace wholly inside hits at once, at its start, with a normal pointing back along it. If
    // only Start is inside, the search below finds the face through which the line leaves.
    if (InsideGrownPlanes(Planes, Start, -1) && InsideGrownPlanes(Planes, End, -1))
    {
        Result.Time = 0.0f;
        Result.Location = Start;
        Result.Actor = P;
        Result.Primitive = nullptr;
        Result.Normal = (Start - End).NormalOrZero();
        return 0;
    }

    const FVector Dv = End - Start;
    bool bFound = false;
    FVector Best = {0.0f, 0.0f, 0.0f, 0.0f};
    float BestDistanceSq = 0.0f;
    for (s32 i = 0; i < 6; i++)
    {
        // A nearly parallel plane would make the intersection divide by almost zero.
        if (std::fabs(Dv.Dot(ProjectorPlaneNormal(Planes[i]))) <= kProjectorParallelLimit) continue;
        const FVector X = LinePlaneIntersection(Start, End, Planes[i]);
        // The crossing must fall within the other five planes, so it lies on the frustum's face,
        // and ahead of Start.
        if (!InsideGrownPlanes(Planes, X, i) || (X - Start).Dot(Dv) <= 0.0f) continue;
        const float DistanceSq = (X - Start).SizeSquared();
        if (!bFound || DistanceSq < BestDistanceSq)
        {
            Best = X;
            BestDistanceSq = DistanceSq;
            bFound = true;
        }
    }
    if (!bFound) return 1;
    // Projects the hit onto the trace to get a fraction: 25 units along a 100-unit trace gives
    // 2500 / 10000 = 0.25. Dv cannot be zero here, as every plane would have been skipped as
    // parallel.
    Result.Time = (Best - Start).Dot(Dv) / Dv.Dot(Dv);
    Result.Location = Best;
    Result.Actor = P;
    Result.Primitive = nullptr;
    return 0;
}

FBox UProjectorPrimitive::GetCollisionBox(AActor* Owner)
{
    // Without an owner, the base class answers with the primitive's stored BoundingBox.
    return Owner ? static_cast<AProjector*>(Owner)->FrustumBox : UPrimitive::GetCollisionBox(Owner);
}

FVector UProjectorPrimitive::GetCollisionExtent(AActor* Owner)
{
    // Extent and centre both derive from the collision box, not from the owner's cylinder and
    // location. A box from -50 to 150 on one axis gives extent 100 and centre 50.
    const FBox Box = GetCollisionBox(Owner);
    return (Box.Max - Box.Min) * 0.5f;
}

FVector UProjectorPrimitive::GetCollisionCentre(AActor* Owner)
{
    const FBox Box = GetCollisionBox(Owner);
    return (Box.Min + Box.Max) * 0.5f;
}
