// The level model's spatial queries: point location, the point and cylinder
// checks, the line and swept-cylinder checks, the clear-line test and the
// leaves a box touches; and the hull loading the cylinder checks share.
#include "core/core_startup.h"
#include "core/math/math_constants.h"
#include "engine/actor/actor.h"
#include "engine/actor/bsp_walks.h"
#include "engine/actor/engine_helpers.h"
#include "engine/actor/geometry.h"
#include "engine/render/model.h"
#include "engine/world/collision/model_cylinder_check.h"
#include "engine/world/collision/trace_hit.h"

#include <bit>

namespace
{

constexpr u32 kTraceWantsMaterial = TRACE_Material;
// Clears bit 30 and keeps the other bits. A table word with bit 31 set therefore stays negative as
// an s32, and LoadModelHull's range test refuses it.
constexpr u32 kHullNodeMask = 0xBFFFFFFF;
// The descent measures the cylinder 0.1% larger than the hull test does, so one that barely
// touches a plane still visits both sides.
constexpr float kReachScale = 1.001f;
// Moves 2% further than the overlap, so the suggested spot ends up just clear of the plane rather
// than exactly on it.
constexpr float kPushScale = 1.02f;
constexpr float kBoxMargin = 0.1f;

} // namespace

// Packs the sign of each component into two bits per axis, so that HullEdgePlane can OR two codes
// and see at once whether the normals oppose on an axis. A zero component sets neither bit: (0.6,
// 0, -0.8) gives 2 | 16 = 18.
s32 PlaneSignCode(const FVector& Normal)
{
    s32 Code = 0;
    if (Normal.X < 0.0f) Code |= 1;
    if (Normal.X > 0.0f) Code |= 2;
    if (Normal.Y < 0.0f) Code |= 4;
    if (Normal.Y > 0.0f) Code |= 8;
    if (Normal.Z < 0.0f) Code |= 16;
    if (Normal.Z > 0.0f) Code |= 32;
    return Code;
}

// A hull is stored as a run of node words, a -1, then six words holding the bounding box. On false
// the Hull may be partly filled and must not be used.
bool LoadModelHull(const UModel& Model, s32 HullIndex, const FCoords* Frame, u32 IndexMask, FModelHull& Hull)
{
    const TArray<s32>& Table = Model.CollisionHulls;
    if (HullIndex < 0) return false;
    Hull.Count = 0;
    s32 At = HullIndex;
    for (; At < Table.Num() && Table[At] != -1; At++)
    {
        if (Hull.Count == MODEL_MAX_HULL_PLANES) continue; // cut to 64; the box still follows the −1
        const s32 Node = s32(u32(Table[At]) & IndexMask);
        if (Node < 0 || Node >= Model.Nodes.Num()) return false;
        FPlane Plane = Model.Nodes[Node].Plane;
        if (Frame) Plane = Plane.TransformByCoords(*Frame);
        // Negating all four components keeps the same plane but swaps its sides. The codes are
        // taken afterwards, so they describe the flipped normal.
        if (u32(Table[At]) & MODEL_HULL_FLIPPED) Plane = {-Plane.X, -Plane.Y, -Plane.Z, -Plane.W};
        Hull.Planes[Hull.Count] = Plane;
        Hull.Codes[Hull.Count] = PlaneSignCode(Plane.Normal());
        Hull.NodeIndices[Hull.Count] = Node;
        Hull.Count++;
    }
    // The terminator and six box words must fit: a -1 at entry 10 needs at least 17 entries. A run
    // with no terminator stops at Num() and fails here too.
    if (s64(At) + 7 > Table.Num()) return false;
    // The box words hold the bits of floats, so they are reinterpreted and not converted.
    auto Word = [&](s32 K) { return std::bit_cast<float>(Table[At + 1 + K]); };
    Hull.Min = {Word(0), Word(1), Word(2), 0};
    Hull.Max = {Word(3), Word(4), Word(5), 0};
    return true;
}

// Builds the bevel that contains both the edge where the two planes meet and the given axis.
// Without bevels, a cylinder beside a sharp edge could overlap every face plane and be reported as
// blocked while it is still clear.
bool HullEdgePlane(const FPlane& Later, s32 LaterCode, const FPlane& Earlier, s32 EarlierCode, s32 Axis,
                   FPlane& Out)
{
    static const s32 AxisCodes[3] = {3, 12, 48};
    static const FVector Axes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // The normals must point opposite ways along the axis: codes 18 and 1 give 19, which passes
    // for axis 0 (19 & 3 = 3) but fails for axis 2 (19 & 48 = 16).
    if (((LaterCode | EarlierCode) & AxisCodes[Axis]) != AxisCodes[Axis]) return false;
    const FVector& A = Axes[Axis];
    // Seen along the axis, both normals must point broadly the same way. With the opposed signs
    // above, this also rules out parallel planes, so the two do meet in a line.
    if (A.Cross(Later.Normal()).Dot(A.Cross(Earlier.Normal())) <= 0.001f) return false;
    FVector Point, Direction;
    IntersectWithPlane(Later, Earlier, Point, Direction);
    FVector Normal = A.Cross(Direction).NormalOrZero();
    // The cross product may point either way; the sign is chosen so that the bevel faces outwards
    // with the Later plane.
    if (Later.Normal().Dot(Normal) < 0.0f) Normal = -Normal;
    Out = {Normal.X, Normal.Y, Normal.Z, Point.Dot(Normal)};
    return true;
}

// Descends to a leaf and reads the leaf and zone from the last node on the side taken. A point
// exactly on a plane counts as in front. An empty model returns Default, leaf -1 and zone 0.
FPointZone UModel::LocatePoint(AZoneInfo* Default, const FVector& Point)
{
    FPointZone Result{Default, -1, 0};
    if (Nodes.Num() == 0) return Result;
    s32 Node = 0, Last = 0, Budget = Nodes.Num();
    bool bFront = false;
    while (Node != -1 && EnterModelNode(Nodes, Node, Budget))
    {
        bFront = Nodes[Node].Plane.PlaneDot(Point) >= 0.0f;
        Last = Node;
        Node = bFront ? Nodes[Node].FrontChild : Nodes[Node].BackChild;
    }
    const FModelNode& N = Nodes[Last];
    Result.Leaf = bFront ? N.FrontLeaf : N.BackLeaf;
    // A model without zones reports zone 0, whose actor, if set, still replaces Default.
    Result.Zone = ZoneCount == 0 ? 0 : bFront ? N.FrontZone : N.BackZone;
    // Zone numbers are file bytes: one past the 64-entry table has no zone actor.
    if (Result.Zone < MODEL_MAX_ZONES && Zones[Result.Zone].ZoneActor)
        Result.ZoneActor = Zones[Result.Zone].ZoneActor;
    return Result;
}

s32 UModel::CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location, const FVector& Extent)
{
    return CheckPoint(Result, Owner, Location, Extent, 0);
}

// Returns 1 when the spot is clear and 0 when it is blocked. A zero Extent follows a single path
// down the tree; any other extent goes through CheckCylinderHulls, which may visit both sides of a
// node.
s32 UModel::CheckPoint(FTraceHit& Result, AActor* Owner, const FVector& Location, const FVector& Extent,
                       u32 ExtraFlags)
{
    Result.Location = Location;
    Result.Normal = {0, 0, 0, 0};
    Result.Actor = Owner;
    Result.Primitive = this;
    Result.Time = 0.0f;
    if (Nodes.Num() == 0) return OutsideEmpty;
    const FCoords Frame = Owner ? Owner->GetWorldToLocalCoords() : GMathConstants.IdentityCoords;
    if (IsZero(Extent))
    {
        bool bEmpty = OutsideEmpty != 0, bFront = false;
        s32 Node = 0, Last = 0, Budget = Nodes.Num();
        while (Node != -1 && EnterModelNode(Nodes, Node, Budget))
        {
            const FModelNode& N = Nodes[Node];
            // A point on the plane counts as behind here.
            bFront = N.Plane.TransformByCoords(Frame).PlaneDot(Location) > 0.0f;
            const bool bBoundary = N.VertexCount > 0 && !(N.Flags & MODEL_NODE_NOT_SOLID);
            // Passing in front of a boundary node makes the space empty and passing behind makes
            // it solid; other nodes carry the state on. Behind a boundary and then in front of a
            // non-boundary node is still solid.
            bEmpty = bFront ? bEmpty || bBoundary : bEmpty && !bBoundary;
            Last = Node;
            Node = bFront ? N.FrontChild : N.BackChild;
        }
        // Encodes the last node and the side taken: node 5 gives 11 in front and 10 behind.
        Result.Item = 2 * Last + (bFront ? 1 : 0);
        return bEmpty ? 1 : 0;
    }
    FCylinderHullCheck Check;
    Check.Result = &Result;
    Check.Model = this;
    Check.Owner = Owner;
    Check.Frame = Frame;
    Check.Extent = Extent;
    Check.ExtraFlags = ExtraFlags;
    // Best is the smallest positive plane distance met so far in the whole walk, shared by all
    // hulls; it starts high so that the first candidate can replace it.
    Check.Best = 100000.0f;
    Check.Location = Location;
    Check.Budget = Nodes.Num();
    return CheckCylinderHulls(Check, 0, 0, OutsideEmpty != 0);
}

// Recurses into front children and loops along back children, so all the leaves the cylinder may
// reach are tried. One blocking hull makes the answer 0, but the walk goes on, because a later
// hull may offer a shorter push-out.
s32 UModel::CheckCylinderHulls(FCylinderHullCheck& Check, s32 Parent, s32 Node, bool bEmpty)
{
    s32 Answer = 1;
    const u8 NotSolid = u8(MODEL_NODE_NOT_SOLID | Check.ExtraFlags);
    while (Node != -1 && EnterModelNode(Nodes, Node, Check.Budget))
    {
        const FModelNode& N = Nodes[Node];
        const FPlane Plane = Check.Owner ? N.Plane.TransformByCoords(Check.Frame) : N.Plane;
        const float Push = SupportDistanceCylinder(Plane.Normal(), Check.Extent.X * kReachScale,
                                                   Check.Extent.Z * kReachScale);
        const float Distance = Plane.PlaneDot(Check.Location);
        const bool bBoundary = N.VertexCount > 0 && !(N.Flags & NotSolid);
        // With a Push of 10, a distance of 4 visits both sides, 12 only the front and -12 only the
        // back.
        if (Distance > -Push && CheckCylinderHulls(Check, Node, N.FrontChild, bEmpty || bBoundary) == 0)
            Answer = 0;
        if (Distance > Push) return Answer;
        bEmpty = bEmpty && !bBoundary;
        Parent = Node;
        Node = N.BackChild;
    }
    if (bEmpty) return Answer;
    // Parent is the node whose child link ended the descent, and it names the hull for that solid
    // leaf.
    const s32 HullIndex = Nodes[Parent].CollisionHullIndex;
    // A solid leaf without a hull, or with one that leaves its table, never blocks.
    if (HullIndex == -1 ||
        !LoadModelHull(*this, HullIndex, Check.Owner ? &Check.Frame : nullptr, kHullNodeMask, Check.Hull))
        return Answer;

    // Each candidate may improve the push-out; one that clears the cylinder ends the hull.
    FModelHull& Hull = Check.Hull;
    // True when the whole cylinder lies outside the candidate plane. Result may be written before
    // a later plane clears the hull, so callers should read the push-out only when the answer is
    // 0. A centre behind the plane records nothing.
    auto Separates = [&](const FPlane& Candidate, s32 Item)
    {
        const FVector Normal = Candidate.Normal();
        const float Push = SupportDistanceCylinder(Normal, Check.Extent.X, Check.Extent.Z);
        const float Distance = Candidate.PlaneDot(Check.Location);
        if (Distance > 0.0f && Distance < Check.Best && Distance < Push)
        {
            FTraceHit& Result = *Check.Result;
            Check.Best = Distance;
            // With a Push of 20 and a Distance of 15, the spot moves 5.1 along the normal, to 20.1
            // from the plane.
            Result.Location = Check.Location + Normal * (kPushScale * (Push - Distance));
            Result.Normal = Normal;
            Result.Actor = Check.Owner;
            Result.Primitive = this;
            Result.Item = Item;
            Result.Time = 0.0f;
        }
        return Distance >= Push;
    };
    for (s32 i = 0; i < Hull.Count; i++)
        if (Separates(Hull.Planes[i], Hull.NodeIndices[i])) return Answer;
    // LoadModelHull leaves the box in the model's own axes even when it transforms the planes, so
    // the box faces are tested only when there is no owner frame.
    if (!Check.Owner)
    {
        // Fault kept: the +X and +Y faces lie 0.1 inside the box, the others 0.1 outside.
        const FPlane Faces[6] = {{0, 0, -1, kBoxMargin - Hull.Min.Z}, {0, 0, 1, Hull.Max.Z + kBoxMargin},
                                 {-1, 0, 0, kBoxMargin - Hull.Min.X}, {1, 0, 0, Hull.Max.X - kBoxMargin},
                                 {0, -1, 0, kBoxMargin - Hull.Min.Y}, {0, 1, 0, Hull.Max.Y - kBoxMargin}};
        for (const FPlane& Face : Faces)
            if (Separates(Face, -1)) return Answer;
    }
    // Takes each pair of planes once, the higher index as Later. A full hull of 64 planes has 2016
    // pairs, and so up to 6048 bevels; this is why the cheaper faces go first.
    for (s32 i = 0; i < Hull.Count; i++)
        for (s32 j = 0; j < i; j++)
            for (s32 Axis = 0; Axis < 3; Axis++)
            {
                FPlane Bevel;
                if (HullEdgePlane(Hull.Planes[i], Hull.Codes[i], Hull.Planes[j], Hull.Codes[j], Axis,
                                  Bevel) &&
                    Separates(Bevel, -1))
                    return Answer;
            }
    return 0;
}

// Returns 1 for a clear path and 0 for a hit. End comes before Start in the arguments. A zero
// Extent uses the line walk, any other the swept cylinder.
s32 UModel::CheckLine(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                      const FVector& Extent, u32 TraceFlags, u32 ExtraFlags)
{
    (void)ExtraFlags;
    if (Nodes.Num() == 0) return OutsideEmpty;
    if (IsZero(Extent))
    {
        GBspLineSawEmpty = 0;
        const FCoords Frame = Owner ? Owner->GetWorldToLocalCoords() : GMathConstants.IdentityCoords;
        if (BspLineCheck(Result, this, Owner ? &Frame : nullptr, 0, 0, End, Start, OutsideEmpty != 0,
                         TraceFlags))
            return 1;
        const FVector Delta = End - Start;
        // Time is the hit's projection on the segment: a hit 25 along a length of 100 gives 2500 /
        // 10000 = 0.25.
        const float LengthSquared = Delta.Dot(Delta);
        // A segment of no length would divide 0 by 0: it hits where it stands.
        Result.Time = LengthSquared > 0.0f ? (Result.Location - Start).Dot(Delta) / LengthSquared : 0.0f;
        Result.Actor = Owner;
        // Only with this flag is Item turned from the walk's node into the polygon found at the
        // hit, or -1 when there is none.
        if (TraceFlags & kTraceWantsMaterial)
        {
            Result.Item = BspFindPolygonAt(this, Result.Item, Result.Location);
            Result.Material =
                Result.Item == -1 ? nullptr : Surfaces[Nodes[Result.Item].SurfaceIndex].Material;
        }
        if (Owner) Result.Normal = Result.Normal.TransformDirection(Frame);
        // Turns the normal to face back towards Start, whichever side of the plane was struck.
        if ((-Delta).Dot(Result.Normal) < 0.0f) Result.Normal = -Result.Normal;
        return 0;
    }
    // A time of 2 lies beyond the segment's end at 1, so it cannot be taken for a real hit.
    Result.Time = 2.0f;
    FModelCylinderCheck Check(Result, this, Owner, End, Start, Extent, TraceFlags);
    Check.CheckNode(0, 0, 0, OutsideEmpty);
    if (!Check.bHitFound) return 1;
    Result.Location = Start + (End - Start) * Result.Time;
    const s32 Hit = Result.Item;
    const s32 Found = BspFindPolygonAt(this, Hit, Result.Location);
    auto Preferred = [&](s32 Node)
    {
        const s32 Surface = Nodes[Node].SurfaceIndex;
        return Surface >= 0 && Surface < Surfaces.Num() &&
               (Surfaces[Surface].SurfaceFlags & MSF_PreferredHit);
    };
    // The polygon under the hit point replaces the swept hit only if one was found and either
    // surface is marked preferred.
    Result.Item = Found != -1 && (Preferred(Found) || Preferred(Hit)) ? Found : Hit;
    return 0;
}

u8 UModel::IsLineClear(const FVector& End, const FVector& Start)
{
    // The segment walk is not handed the model, so the global node list must point at this one
    // before the call.
    GBspNodes = &Nodes;
    if (Nodes.Num() == 0) return u8(OutsideEmpty);
    return u8(BspSegmentInEmpty(0, End, Start, u8(OutsideEmpty) != 0));
}

// The returned list is one static array shared by all models. The next call overwrites it, so a
// caller that needs the leaves longer must copy them.
TArray<s32>& UModel::LeavesInBox(const FBox& Box)
{
    // The list keeps its storage between calls; a restart within the process
    // resets the heap under it, so Core forgets it then.
    static TArray<s32> Leaves;
    // The comma expression makes the registration part of a static initialiser, so it runs once
    // and not on each call.
    static const bool Registered = (appForgetArrayAtRestart(&Leaves), true);
    (void)Registered;
    // Passing the current capacity empties the list without giving up its storage.
    Leaves.Empty(Leaves.Max());
    const FVector Extent = (Box.Max - Box.Min) * 0.5f;
    const FVector Centre = Box.Min + Extent;
    if (Nodes.Num() > 0) BspCollectLeavesInBox(*this, 0, Centre, Extent, Leaves);
    return Leaves;
}
