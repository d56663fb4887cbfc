/*
 * Sweeps an upright cylinder through the model's node tree and keeps the earliest contact with a
 * solid leaf. The caller sets Hit's Time as the upper bound, constructs the check and starts
 * CheckNode at a node. The walk tracks whether it is in empty space and passes each solid leaf it
 * reaches to CheckLeaf, which loads the hull and narrows EntryTime and ExitTime through Clip. An
 * accepted leaf lowers Hit's Time, so later leaves have to be nearer to replace it.
 */
#include "engine/world/collision/model_cylinder_check.h"

#include "core/math/math_constants.h"
#include "engine/actor/actor.h"
#include "engine/actor/engine_helpers.h"
#include "engine/world/collision/trace_hit.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kReachScale = 1.001f; // the walk reaches a little further than the clip
// Plane distances that change by less than this over the sweep count as parallel, which keeps Clip
// from dividing by almost zero.
constexpr float kParallel = 1e-5f;
constexpr float kBoxMargin = 0.1f;
constexpr u32 kHullNodeMask = 0x3FFFFFFF;

} // namespace

// InModel must not be null, since the visit budget is its node count: enough to enter each node of
// a proper tree once.
FModelCylinderCheck::FModelCylinderCheck(FTraceHit& InHit, UModel* InModel, AActor* InOwner,
                                         const FVector& InEnd, const FVector& InStart,
                                         const FVector& InExtent, u32 InTraceFlags)
    : Hit(&InHit), Model(InModel), Owner(InOwner),
      Frame(InOwner ? InOwner->GetWorldToLocalCoords() : GMathConstants.IdentityCoords), Extent(InExtent),
      TraceFlags(s32(InTraceFlags)), HullPlaneCount(0), HitNormal{0, 0, 0, 0},
      HitItem(-1), HullMin{0, 0, 0, 0}, HullMax{0, 0, 0, 0}, Unused(0), EntryTime(0), ExitTime(0),
      HullIndices(nullptr), End(InEnd), Start(InStart), Direction(InEnd - InStart), Length(Direction.Size()),
      bHitFound(0), Budget(InModel->Nodes.Num())
{
}

void FModelCylinderCheck::CheckNode(s32 Parent, s32 Node, s32 Side, s32 Outside)
{
    (void)Side;
    const TArray<FModelNode>& Nodes = Model->Nodes;
    while (Node != -1 && EnterModelNode(Nodes, Node, Budget))
    {
        const FModelNode& N = Nodes[Node];
        FPlane Plane = N.Plane;
        if (Owner)
        {
            // The plane's point and normal carried into the frame separately.
            const FVector Point = (N.Plane.Normal() * N.Plane.W).TransformPoint(Frame);
            const FVector Normal = N.Plane.Normal().TransformDirection(Frame).NormalOrZero();
            Plane = {Normal.X, Normal.Y, Normal.Z, Point.Dot(Normal)};
        }
        const float Ds = Plane.PlaneDot(Start), De = Plane.PlaneDot(End);
        // The reach is the cylinder's extent along the plane normal. With a reach of 20 and
        // distances of 50 and 30, the sweep stays in front and the back child is skipped.
        const float Reach =
            SupportDistanceCylinder(Plane.Normal(), kReachScale * Extent.X, kReachScale * Extent.Z);
        const bool bReaches[2] = {Ds <= Reach || De <= Reach, !(Ds < -Reach && De < -Reach)};
        const s32 First = Ds < De ? 0 : 1;
        // Behind a solid face the state becomes solid and in front of it empty; other nodes hand
        // down the state they were given.
        const bool bSolidFace = N.VertexCount > 0 && !(N.Flags & MODEL_NODE_NOT_SOLID);
        const s32 SideOutside[2] = {Outside && !bSolidFace, Outside || bSolidFace};
        const s32 Children[2] = {N.BackChild, N.FrontChild};
        // The side the sweep meets first is walked first, so its hit already limits the leaves on
        // the far side.
        if (bReaches[First]) CheckNode(Node, Children[First], First, SideOutside[First]);
        // Returning here also skips the leaf check below, which would otherwise test a leaf the
        // sweep does not reach.
        if (!bReaches[1 - First]) return;
        Parent = Node;
        Outside = SideOutside[1 - First];
        Node = Children[1 - First];
    }
    if (!Outside) CheckLeaf(Parent);
}

void FModelCylinderCheck::CheckLeaf(s32 Parent)
{
    if (Parent < 0 || Parent >= Model->Nodes.Num()) return;
    const s32 HullIndex = Model->Nodes[Parent].CollisionHullIndex;
    if (HullIndex == -1) return;
    FModelHull Hull;
    // Hull entries are file data: a hull that leaves its table or names no node blocks nothing.
    if (!LoadModelHull(*Model, HullIndex, Owner ? &Frame : nullptr, kHullNodeMask, Hull)) return;
    HullIndices = &Model->CollisionHulls[HullIndex];
    HullPlaneCount = Hull.Count;
    for (s32 i = 0; i < Hull.Count; i++)
    {
        HullPlanes[i] = Hull.Planes[i];
        CornerCodes[i] = Hull.Codes[i];
    }
    HullMin = Hull.Min;
    HullMax = Hull.Max;
    // A sweep that starts behind all planes keeps a negative entry time and is not accepted as a
    // hit.
    EntryTime = -1.0f;
    // After a hit at 0.6, a leaf entered at 0.7 fails in Clip because its interval is already
    // empty.
    ExitTime = Hit->Time;
    HitNormal = {0, 0, 0, 0};

    for (s32 i = 0; i < HullPlaneCount; i++)
        if (!Clip(HullPlanes[i], Hull.NodeIndices[i])) return;
    if (!Owner)
    {
        // The faces point outward and are widened by the margin: a HullMin.Z of 64 puts the lower
        // face at 63.9.
        const FPlane Faces[6] = {{0, 0, -1, kBoxMargin - HullMin.Z}, {0, 0, 1, HullMax.Z + kBoxMargin},
                                 {-1, 0, 0, kBoxMargin - HullMin.X}, {1, 0, 0, HullMax.X + kBoxMargin},
                                 {0, -1, 0, kBoxMargin - HullMin.Y}, {0, 1, 0, HullMax.Y + kBoxMargin}};
        for (const FPlane& Face : Faces)
            if (!Clip(Face, -1)) return;
    }
    // Planes pushed out by the cylinder's reach meet well beyond a sharp edge. The bevels cut that
    // corner off, so a sweep passing the edge is not stopped in the air. Each pair of planes is
    // taken once.
    for (s32 j = 0; j < HullPlaneCount; j++)
        for (s32 k = 0; k < j; k++)
            for (s32 Axis = 0; Axis < 3; Axis++)
            {
                FPlane Bevel;
                if (HullEdgePlane(HullPlanes[j], CornerCodes[j], HullPlanes[k], CornerCodes[k], Axis,
                                  Bevel) &&
                    !Clip(Bevel, -1))
                    return;
            }

    if (EntryTime >= 0.0f && EntryTime < ExitTime && ExitTime > 0.0f && EntryTime <= 1.0f)
    {
        Hit->Time = EntryTime;
        Hit->Normal = HitNormal;
        // This is null for the level model, so the caller fills in the level's actor.
        Hit->Actor = Owner;
        Hit->Primitive = Model;
        // Fault kept: HitItem is never reset between leaves, so a leaf whose
        // entry a box or bevel plane set reports an earlier leaf's node.
        Hit->Item = HitItem != -1 ? HitItem : Parent;
        bHitFound = 1;
    }
}

bool FModelCylinderCheck::Clip(const FPlane& Plane, s32 Item)
{
    const float Ds = Plane.PlaneDot(Start), De = Plane.PlaneDot(End);
    const float Reach = SupportDistanceCylinder(Plane.Normal(), Extent.X, Extent.Z);
    // With a start at 100, an end at -100 and a reach of 20, contact comes after 80 of 200 units,
    // at time 0.4.
    float Num = Ds - Reach;
    // A start within reach in front of an entering plane enters at once.
    if (Ds > De && Ds >= 0.0f && Ds < Reach) Num = 0.0f;
    const float Den = Ds - De;
    if (std::fabs(Den) < kParallel)
    {
        // A sweep along the plane never crosses it, so it must lie within reach throughout or the
        // leaf is missed.
        if (!(Ds < Reach && De < Reach)) return false;
    }
    else if (Den < -kParallel)
        ExitTime = std::min(ExitTime, Num / Den);
    else if (Den > kParallel)
    {
        const float T = Num / Den;
        // The cylinder is inside the hull only after crossing its last entering plane, so the
        // largest entry time and that plane's normal are kept.
        if (T > EntryTime)
        {
            EntryTime = T;
            HitNormal = Plane.Normal();
            if (Item != -1) HitItem = Item;
        }
    }
    else if (!(Ds <= Reach || De <= Reach))
        return false;
    return EntryTime < ExitTime;
}
