// The octree's line query: a ray walks the X/Y tree in the order it crosses
// the nodes (parametric traversal with the ray mirrored into positive
// directions), keeping the nearest hit; a swept box visits every node whose
// grown square the segment crosses.
#include "engine/world/collision/collision_octree.h"

#include "engine/actor/actor.h"
#include "engine/actor/geometry.h"
#include "engine/render/model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Finds the actors that a segment or a swept box hits. QueryLine stores the query in the octree's
// Check members, and the recursive node walks read it from there. A zero extent goes through
// RaySearch and RayCheck, which visit nodes front to back and can cut the walk at the nearest hit;
// any other extent goes through SweptLineCheck. Both walks ask IsLineCandidate before the
// primitive's own CheckLine.
constexpr float INF = std::numeric_limits<float>::infinity();

// The actor test both searches share; Primitive gets the primitive to ask.
bool IsLineCandidate(FCollisionOctree* Octree, AActor* Actor, u32 FilterFlags, const FVector& BoxExtent,
                     UPrimitive*& Primitive)
{
    if (Actor->CollisionTag == Octree->QueryTag) return false;
    // The tag is written before the remaining tests, so an actor met again in another node under
    // the same QueryTag is skipped whether it was hit, missed or refused.
    Actor->CollisionTag = Octree->QueryTag;
    if (IsTraceSourceOrOwner(Actor, Octree->CheckActor)) return false;
    Primitive = Actor->AcceptsTrace(Octree->CheckActor, FilterFlags);
    if (!Primitive) return false;
    return LineBoxOverlapClipped(Actor->CollisionBoxCentre, BoxExtent, Octree->CheckStart, Octree->CheckDir,
                                 Octree->CheckInvDir);
}

// Entry, middle or exit parameter of a plane along one mirrored axis. Along
// an axis the ray does not move, the plane is crossed before the start
// (−inf) or never (+inf); a start exactly on a middle plane counts as below
// it, where the boxes that reach the plane are filed.
float PlaneParam(float Plane, float Origin, float InvDir, bool bInfinite, bool bBelowOnTie)
{
    // InvDir is the absolute inverse because the origin is already mirrored: plane 100, origin 20
    // and a move of 160 give 80 / 160 = 0.5. The infinite case must stay out of this product,
    // since a zero distance times infinity is NaN.
    if (!bInfinite) return (Plane - Origin) * InvDir;
    if (Plane > Origin || (bBelowOnTie && Plane == Origin)) return INF;
    return -INF;
}

} // namespace

float FCollisionOctree::RayCutOffTime() const
{
    if (!(CheckTraceFlags & TRACE_NearestOnly) || !NearestHit) return 1.0f;
    const FTraceHit* Last = NearestHit;
    while (Last->Next)
        Last = Last->Next;
    // A chain that ends in a pass-through hit has no blocker yet, so the walk must go on to the
    // segment's end to look for one.
    return Last->PassThrough ? 1.0f : Last->Time;
}

void FOctreeNode::RayCheck(FCollisionOctree* Octree, const FOctreeNodeBounds& Mirrored, float TX0, float TY0,
                           float TX1, float TY1)
{
    if (TX1 < 0.0f || TY1 < 0.0f) return;
    if (std::max(TX0, TY0) > Octree->RayCutOffTime()) return; // the children start later still

    const u32 Flags = Octree->CheckTraceFlags;
    for (s32 i = 0; i < Actors.Num(); i++)
    {
        AActor* Actor = Actors[i];
        UPrimitive* Primitive;
        if (!IsLineCandidate(Octree, Actor, Flags, Actor->CollisionBoxExtent, Primitive)) continue;
        FTraceHit Hit;
        if (Primitive->CheckLine(Hit, Actor, Octree->CheckEnd, Octree->CheckStart, Octree->CheckExtent, Flags,
                                 0) != 0)
            continue;
        if ((Flags & TRACE_PassThrough) && IsPassThroughHit(Actor, Octree->CheckActor)) Hit.PassThrough = 1;

        // A hit has a single Next, so two copies are made: First heads ResultList, while Second
        // can follow a pass-through NearestHit.
        FTraceHit* First = PushTraceHit(*Octree->ResultStack, nullptr, Hit);
        FTraceHit* Second = PushTraceHit(*Octree->ResultStack, nullptr, Hit);
        FTraceHit* Nearest = Octree->NearestHit;
        if ((Flags & TRACE_PassThrough) && Nearest && Nearest->PassThrough &&
            (!Nearest->Next || Nearest->Next->Time > Hit.Time))
            Nearest->Next = Second;
        First->Next = Octree->ResultList;
        Octree->ResultList = First;
        if (!Nearest || First->Time < Nearest->Time) Octree->NearestHit = First;
        if (Flags & TRACE_SingleResult) break;
    }
    if (!Children) return;

    // Bit 2 stands for X and bit 1 for Y in the infinite bits, the mirror bits and the child index
    // alike.
    const s32 Infinite = Octree->RayInfiniteBits;
    const FVector& O = Octree->RayOrigin;
    const FVector& Inv = Octree->CheckInvDir;
    const float TXM = PlaneParam(Mirrored.X, O.X, std::fabs(Inv.X), Infinite & 2, true);
    const float TYM = PlaneParam(Mirrored.Y, O.Y, std::fabs(Inv.Y), Infinite & 1, true);

    // The first child the ray enters (the half of each axis it is in at the
    // node's entry), then each next by the plane it leaves through.
    const float Entry = std::max(TX0, TY0);
    // With TX0 = 0.1, TY0 = 0.2, TXM = 0.15 and TYM = 0.4 the entry is 0.2: X is past its middle
    // and Y is not, so the walk starts in child 2. If TX1 is 0.5, TYM comes before it and child 3
    // follows.
    s32 Child = (TXM <= Entry ? 2 : 0) | (TYM <= Entry ? 1 : 0);
    const s32 Mirror = Octree->RayMirrorBits;
    while (Child < 4)
    {
        // Children are stored in real order while bounds and parameters are mirrored: for a ray
        // with negative X only, mirrored child 0 is real child 2.
        const s32 Real = Child ^ Mirror;
        const FOctreeNodeBounds Sub = Mirrored.Child(Child);
        switch (Child)
        {
        case 0:
            Children[Real].RayCheck(Octree, Sub, TX0, TY0, TXM, TYM);
            // The smaller middle parameter is the plane crossed first. On a tie the walk passes
            // through child 1 with an interval of zero length.
            Child = TXM < TYM ? 2 : 1;
            break;
        case 1:
            Children[Real].RayCheck(Octree, Sub, TX0, TYM, TXM, TY1);
            Child = TXM < TY1 ? 3 : 4;
            break;
        case 2:
            Children[Real].RayCheck(Octree, Sub, TXM, TY0, TX1, TYM);
            Child = TYM < TX1 ? 3 : 4;
            break;
        default:
            Children[Real].RayCheck(Octree, Sub, TXM, TYM, TX1, TY1);
            Child = 4;
            break;
        }
    }
}

FTraceHit* FCollisionOctree::RaySearch()
{
    // Mirror the ray into positive X and Y directions about the root centre.
    RayOrigin = CheckStart;
    RayMirrorBits = 0;
    RayInfiniteBits = 0;
    if (CheckDir.X < 0.0f)
    {
        RayOrigin.X = -RayOrigin.X;
        RayMirrorBits |= 2;
    }
    if (CheckDir.Y < 0.0f)
    {
        RayOrigin.Y = -RayOrigin.Y;
        RayMirrorBits |= 1;
    }
    if (CheckDir.Z < 0.0f) RayOrigin.Z = -RayOrigin.Z;
    if (CheckDir.X == 0.0f) RayInfiniteBits |= 2;
    if (CheckDir.Y == 0.0f) RayInfiniteBits |= 1;

    const FOctreeNodeBounds& Root = GRootNodeBounds;
    const float InvX = std::fabs(CheckInvDir.X), InvY = std::fabs(CheckInvDir.Y);
    // On an axis without movement, a tie gives −inf on the near plane and +inf on the far one, so
    // a ray running exactly along a border of the root counts as inside.
    const float TX0 = PlaneParam(Root.X - Root.H, RayOrigin.X, InvX, RayInfiniteBits & 2, false);
    const float TX1 = PlaneParam(Root.X + Root.H, RayOrigin.X, InvX, RayInfiniteBits & 2, true);
    const float TY0 = PlaneParam(Root.Y - Root.H, RayOrigin.Y, InvY, RayInfiniteBits & 1, false);
    const float TY1 = PlaneParam(Root.Y + Root.H, RayOrigin.Y, InvY, RayInfiniteBits & 1, true);
    if (std::max(TX0, TY0) < std::min(TX1, TY1)) RootNode->RayCheck(this, Root, TX0, TY0, TX1, TY1);

    if (!(CheckTraceFlags & TRACE_NearestOnly) || !NearestHit) return ResultList;
    if (!(CheckTraceFlags & TRACE_PassThrough))
    {
        // NearestHit is also an entry of ResultList and may still link to hits found before it, so
        // the chain is cut to return just one.
        NearestHit->Next = nullptr;
        return NearestHit;
    }
    FTraceHit* Hit = NearestHit;
    while (Hit->PassThrough && Hit->Next)
        Hit = Hit->Next;
    Hit->Next = nullptr;
    return NearestHit;
}

bool FOctreeNode::SweptLineCheck(FCollisionOctree* Octree, const FOctreeNodeBounds& Bounds)
{
    const u32 Flags = Octree->CheckTraceFlags;
    const FVector& Extent = Octree->CheckExtent;
    for (s32 i = 0; i < Actors.Num(); i++)
    {
        AActor* Actor = Actors[i];
        UPrimitive* Primitive;
        // Growing the actor's box by the query extent reduces the swept box to a line through its
        // centre. The added primitive flag goes to the candidate test only; CheckLine gets the
        // caller's flags.
        if (!IsLineCandidate(Octree, Actor, Flags | TRACE_CollisionPrimitive,
                             Actor->CollisionBoxExtent + Extent, Primitive))
            continue;
        FTraceHit Hit;
        if (Primitive->CheckLine(Hit, Actor, Octree->CheckEnd, Octree->CheckStart, Extent, Flags, 0) != 0)
            continue;
        Octree->AddResult(Hit);
        if (Flags & TRACE_SingleResult) return false;
    }
    if (!Children) return false;

    bool bDone = false;
    ForEachChild(Octree->CheckBox, Bounds,
                 [&](s32 Index)
                 {
                     if (bDone) return;
                     const FOctreeNodeBounds Sub = Bounds.Child(Index);
                     const FVector Centre = {Sub.X, Sub.Y, Sub.Z, 0.0f};
                     // The tree does not split Z, so the reach there spans the world's half size
                     // plus the extent and leaves X and Y to reject a child.
                     const FVector Reach = {Sub.H + Extent.X, Sub.H + Extent.Y,
                                            Extent.Z + OCTREE_WORLD_HALF_SIZE, 0.0f};
                     if (!LineBoxOverlapClipped(Centre, Reach, Octree->CheckStart, Octree->CheckDir,
                                                Octree->CheckInvDir))
                         return;
                     Children[Index].SweptLineCheck(Octree, Sub);
                     bDone = (Flags & TRACE_SingleResult) && Octree->ResultList;
                 });
    return bDone;
}

FTraceHit* FCollisionOctree::QueryLine(FMemoryStack& Stack, const FVector& End, const FVector& Start,
                                       const FVector& Extent, u32 TraceFlags, AActor* Source, s32 ExtraFlag)
{
    (void)ExtraFlag;
    BeginQuery(Stack);
    // RayCutOffTime and RayCheck follow this pointer, so a hit left from an earlier query must be
    // gone before the walk starts.
    NearestHit = nullptr;
    CheckEnd = End;
    CheckStart = Start;
    CheckExtent = Extent;
    CheckTraceFlags = TraceFlags;
    CheckActor = Source;
    CheckDir = End - Start;
    CheckInvDir = {1.0f / CheckDir.X, 1.0f / CheckDir.Y, 1.0f / CheckDir.Z, 0.0f};

    if (Extent.X == 0.0f && Extent.Y == 0.0f && Extent.Z == 0.0f) return RaySearch();

    // The box holds the whole sweep: X from 100 to 40 with extent 10 gives 30 to 110.
    CheckBox.Min = {std::min(Start.X, End.X) - Extent.X, std::min(Start.Y, End.Y) - Extent.Y,
                    std::min(Start.Z, End.Z) - Extent.Z, 0.0f};
    CheckBox.Max = {std::max(Start.X, End.X) + Extent.X, std::max(Start.Y, End.Y) + Extent.Y,
                    std::max(Start.Z, End.Z) + Extent.Z, 0.0f};
    CheckBox.IsValid = 1;
    RootNode->SweptLineCheck(this, GRootNodeBounds);
    return ResultList;
}
