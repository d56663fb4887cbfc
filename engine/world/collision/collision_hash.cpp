/*
 * Keeps actors in a hashed grid of cells and answers box, radius, encroachment and line queries
 * from it. AddActor puts one link per touched cell into the buckets, and RemoveActor walks the
 * same cells to take them out. A query first advances the shared tag and clears the shared result
 * list, then visits cells; the tag makes sure an actor spanning several cells is tested once.
 * Results are records chained on the main memory stack. Because tag and list are shared by all
 * hashes, one query must finish before another begins.
 */
#include "engine/world/collision/collision_hash.h"

#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/memory/memory_stack.h"
#include "core/object/class.h"
#include "engine/actor/actor.h"
#include "engine/actor/geometry.h"
#include "engine/render/model.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"

#include <algorithm>
#include <limits>

// One counter serves all hashes, because the tag it is compared with is stored in the actor and
// not in the link.
s32 FCollisionHash::QueryTag = 0;

namespace
{
// Head of the chain of live hashes, linked through NextHash; it lets a tag wrap reach the actors
// of each one.
FCollisionHash* GFirstHash = nullptr;

// The running query's result list, always on the main memory stack.
FTraceHit* GHashResults = nullptr;

void AddHashResult(const FTraceHit& Filled)
{
    // The old head goes in and the new head comes out, so the result must be assigned back or the
    // record is lost.
    GHashResults = PushTraceHit(GMainMemoryStack, GHashResults, Filled);
}

// For queries that establish no contact: only the actor is filled in, so callers must not read a
// time, location or normal from such a record.
void AddHashActorResult(AActor* Actor)
{
    GHashResults = PushTraceHit(GMainMemoryStack, GHashResults);
    GHashResults->Actor = Actor;
}

// The radius queries' cone: skipped when ConeCosine exceeds the cosine
// between the view and the direction to the actor.
bool InsideCone(const FVector& ViewDir, float ConeCosine, const FVector& From, const AActor* Actor)
{
    // A difference shorter than the threshold is left unnormalised, so an actor at the viewpoint
    // gives a dot product near zero. With a cosine of 0.5 (60 degrees off the view axis), a dot of
    // 0.7 is inside and 0.3 is outside; equality counts as inside.
    FVector D = Actor->Location - From;
    if (D.SizeSquared() >= kNormalThreshold) D = D.NormalOrZero();
    return !(ConeCosine > ViewDir.Dot(D));
}
} // namespace

// The integer division comes first, so the cells span 16384 * 256 units in total only if kBuckets
// divides 16384. With 1024 buckets, for example, a cell would be 16 * 256 = 4096 units wide.
FCollisionHash::FCollisionHash()
    : NumBuckets(kBuckets), CellSizeXY(16384 / kBuckets * 256), CellSizeZ(16384 / kBuckets * 256),
      FreeLinks(nullptr), NextHash(GFirstHash)
{
    // NextHash has already taken the former head in the initialiser list, so replacing the head
    // here loses nothing.
    GFirstHash = this;
    Buckets.AddZeroed(NumBuckets);
    for (TArray<s16>* Table : {&HashX, &HashY, &HashZ})
    {
        Table->AddZeroed(NumBuckets);
        // Starting from the identity and only swapping entries keeps each table a permutation of 0
        // to NumBuckets - 1. Entries are s16, so NumBuckets may not exceed 32768.
        for (s32 u = 0; u < NumBuckets; u++)
            (*Table)[u] = s16(u);
    }
    // Three draws per i, X, Y then Z: any permutations serve, these follow
    // the engine's generator.
    for (s32 i = 0; i < NumBuckets; i++)
        for (TArray<s16>* Table : {&HashX, &HashY, &HashZ})
            std::swap((*Table)[i], (*Table)[appRand() % NumBuckets]);
}

// Leaves the chain first, so a later tag wrap cannot walk freed links. Links are parts of their
// blocks and are released with them, never singly; the actors are not owned and stay as they are.
FCollisionHash::~FCollisionHash()
{
    for (FCollisionHash** Link = &GFirstHash; *Link; Link = &(*Link)->NextHash)
        if (*Link == this)
        {
            *Link = NextHash;
            break;
        }
    for (FCollisionLink* Block : LinkBlocks)
        GAllocator->Free(Block);
    Buckets.Empty();
    HashX.Empty();
    HashY.Empty();
    HashZ.Empty();
    LinkBlocks.Empty();
}

void FCollisionHash::NextQueryTag()
{
    // A wrapped counter would meet tags actors still hold: clear them first.
    if (u32(QueryTag) + 1 == 0)
    {
        // All hashes are cleared, not just this one, as they share the counter. Numbering resumes
        // at 1 because 0 is the cleared value: a query with tag 0 would take every cleared actor
        // for one already visited.
        for (FCollisionHash* Hash = GFirstHash; Hash; Hash = Hash->NextHash)
            for (FCollisionLink* Head : Hash->Buckets)
                for (FCollisionLink* Link = Head; Link; Link = Link->Next)
                    Link->Actor->CollisionTag = 0;
        QueryTag = 1;
        return;
    }
    QueryTag = s32(u32(QueryTag) + 1);
}

s32 FCollisionHash::CellIndex(float Coordinate, s32 CellSize) const
{
    // Cells are centred on whole values of T: 7.4 falls in cell 7 and 7.5 in cell 8. Cell i
    // therefore reaches from i - 0.5 to i + 0.5, which CellBoundaryTime and the cell centres in
    // QueryLine rely on.
    const float T = (Coordinate + kGridOrigin) * (1.0f / float(CellSize));
    // Clamped before the conversion, so a far coordinate cannot overflow it.
    if (!(T < float(NumBuckets))) return NumBuckets - 1;
    // Coordinates outside the grid go to the border cells, so far actors and far queries still
    // meet there. The negated test above also sends a NaN to the last cell.
    if (T < 0.0f) return 0;
    return s32(T + 0.5f) < NumBuckets ? s32(T + 0.5f) : NumBuckets - 1;
}

FCellRange FCollisionHash::GetBoxCellRange(const FVector& Min, const FVector& Max) const
{
    return {CellIndex(Min.X, CellSizeXY), CellIndex(Max.X, CellSizeXY), CellIndex(Min.Y, CellSizeXY),
            CellIndex(Max.Y, CellSizeXY), CellIndex(Min.Z, CellSizeZ),  CellIndex(Max.Z, CellSizeZ)};
}

// Merges the boxes of the primitives the queries may test, so the actor is listed wherever one of
// them could be hit. The boxes follow the actor's present state, and the range changes when it
// moves.
FCellRange FCollisionHash::GetActorCellRange(AActor* Actor) const
{
    FBox Box{};
    if (UPrimitive* Primitive = Actor->GetPrimitive(1)) Box = Primitive->GetCollisionBox(Actor);
    if (Actor->CollisionPrimitive) Box.MergeOrReplace(Actor->CollisionPrimitive->GetCollisionBox(Actor));
    if ((Actor->CollisionFlags & CF_DefaultPrimitive) && Actor->Level && Actor->Level->Engine &&
        Actor->Level->Engine->DefaultPrimitive)
        Box.MergeOrReplace(Actor->Level->Engine->DefaultPrimitive->GetCollisionBox(Actor));
    return GetBoxCellRange(Box.Min, Box.Max);
}

// The time, as a fraction of Dir, at which a line leaves cell A along one axis: through the upper
// face when moving up, the lower when moving down. If that face is 128 units ahead of Start and
// Dir is 512, the result is 0.25.
float FCollisionHash::CellBoundaryTime(s32 A, s32 CellSize, float Dir, float Start) const
{
    if (Dir == 0.0f) return float(CellSizeXY) * 1000.0f;
    const float Edge = Dir > 0.0f ? float(A) + 0.5f : float(A) - 0.5f;
    return (Edge * float(CellSize) - kGridOrigin - Start) / Dir;
}

FCollisionLink* FCollisionHash::TakeLink()
{
    // An empty free list is refilled with a whole block whose links are already chained, the last
    // one ending in null. The block's address is recorded so that the destructor can free it. Null
    // comes back only when the allocation fails.
    if (!FreeLinks)
    {
        auto* Block = static_cast<FCollisionLink*>(
            GAllocator->Malloc(kLinksPerBlock * sizeof(FCollisionLink), "FCollisionLink"));
        if (!Block) return nullptr;
        for (s32 i = 0; i < kLinksPerBlock; i++)
            Block[i] = {nullptr, i + 1 < kLinksPerBlock ? &Block[i + 1] : nullptr, 0};
        LinkBlocks.AddItem(Block);
        FreeLinks = Block;
    }
    FCollisionLink* Link = FreeLinks;
    FreeLinks = Link->Next;
    return Link;
}

// Counts by walking the list, so the cost grows with the number of free links.
s32 FCollisionHash::CountFreeLinks() const
{
    s32 Count = 0;
    for (const FCollisionLink* Link = FreeLinks; Link; Link = Link->Next)
        Count++;
    return Count;
}

void FCollisionHash::AddActor(AActor* Actor)
{
    if (!Actor || (Actor->RuntimeFlags & RF_Deleted) || (Actor->AttachFlags & AF_NoCollisionStructure))
        return;
    // Must hold before linking: listing an actor twice would leave it with two links per cell.
    VerifyActorAbsent(Actor);
    const FCellRange R = GetActorCellRange(Actor);
    for (s32 X = R.MinX; X <= R.MaxX; X++)
        for (s32 Y = R.MinY; Y <= R.MaxY; Y++)
            for (s32 Z = R.MinZ; Z <= R.MaxZ; Z++)
            {
                // One link per cell: a box spanning 2 by 1 by 3 cells takes six. The link stores
                // its packed cell because different cells can fall into the same bucket.
                FCollisionLink* Link = TakeLink();
                if (!Link) return; // out of memory: the actor stays partly listed
                FCollisionLink*& Head = Buckets[BucketOf(X, Y, Z)];
                *Link = {Actor, Head, PackCell(X, Y, Z)};
                Head = Link;
            }
    // Records the pose for which the links were made.
    Actor->CollisionLocation = Actor->Location;
    Actor->CollisionRotation = Actor->Rotation;
}

void FCollisionHash::RemoveActor(AActor* Actor)
{
    if (!Actor || (Actor->RuntimeFlags & RF_Deleted)) return;
    // The range is worked out afresh, so this has to run before the actor's location, rotation or
    // primitives change; otherwise the walk covers other cells than AddActor filled.
    const FCellRange R = GetActorCellRange(Actor);
    for (s32 X = R.MinX; X <= R.MaxX; X++)
        for (s32 Y = R.MinY; Y <= R.MaxY; Y++)
            for (s32 Z = R.MinZ; Z <= R.MaxZ; Z++)
                for (FCollisionLink** Link = &Buckets[BucketOf(X, Y, Z)]; *Link;)
                {
                    // Matches on the actor alone and ignores the cell, so when two of its cells
                    // share a bucket the first pass removes both links and the second finds none.
                    // Link holds the address of the pointer to the current link, which makes
                    // removing the head no special case.
                    FCollisionLink* Each = *Link;
                    if (Each->Actor != Actor)
                    {
                        Link = &Each->Next;
                        continue;
                    }
                    *Link = Each->Next;
                    Each->Next = FreeLinks;
                    FreeLinks = Each;
                }
    VerifyActorAbsent(Actor);
}

// ---------------------------------------------------------------------------
// Queries.

template <class TVisit> void FCollisionHash::VisitCell(s32 X, s32 Y, s32 Z, TVisit&& Visit)
{
    const s32 Cell = PackCell(X, Y, Z);
    for (FCollisionLink* Link = Buckets[BucketOf(X, Y, Z)]; Link; Link = Link->Next)
    {
        AActor* Actor = Link->Actor;
        // The bucket may hold links of other cells, which are skipped by their packed cell.
        // Without that test, actors from unrelated places would reach the visitor.
        if (Link->Cell != Cell || Actor->CollisionTag == u32(QueryTag)) continue;
        // Tagged before the visit, so an actor the visitor rejects is not offered again from
        // another cell. The visitor must not unlink actors, as the loop still needs this link's
        // Next afterwards.
        Actor->CollisionTag = u32(QueryTag);
        Visit(Actor);
    }
}

// Both ends of each axis are included. Visit is passed on as an lvalue because it is called for
// many cells and must not be moved from.
template <class TVisit> void FCollisionHash::VisitRange(const FCellRange& R, TVisit&& Visit)
{
    for (s32 X = R.MinX; X <= R.MaxX; X++)
        for (s32 Y = R.MinY; Y <= R.MaxY; Y++)
            for (s32 Z = R.MinZ; Z <= R.MaxZ; Z++)
                VisitCell(X, Y, Z, Visit);
}

FTraceHit* FCollisionHash::QueryBox(FMemoryStack& Stack, const FVector& Location, const FVector& Extent,
                                    u32 TraceFlags, s32 bIgnoreCollisionPrimitive)
{
    (void)Stack, (void)TraceFlags; // the point check takes no trace flags
    NextQueryTag();
    GHashResults = nullptr;
    VisitRange(GetBoxCellRange(Location - Extent, Location + Extent),
               [&](AActor* Actor)
               {
                   // The collision primitive is preferred, and the ordinary one serves when it is
                   // missing or the caller asks to ignore it. CheckPoint returns 0 for an overlap.
                   UPrimitive* Primitive = Actor->CollisionPrimitive && !bIgnoreCollisionPrimitive
                                               ? Actor->CollisionPrimitive
                                               : Actor->GetPrimitive(0);
                   FTraceHit Hit;
                   if (Primitive && Primitive->CheckPoint(Hit, Actor, Location, Extent) == 0)
                       AddHashResult(Hit);
               });
    return GHashResults;
}

FTraceHit* FCollisionHash::QueryBoxForActor(FMemoryStack& Stack, const FVector& Location,
                                            const FVector& Extent, u32 TraceFlags, AActor* Querier)
{
    (void)Stack;
    NextQueryTag();
    GHashResults = nullptr;
    // Added for the actor filter whatever the caller passed; AcceptsTrace then both decides on the
    // candidate and names the primitive to check.
    const u32 Flags = TraceFlags | TRACE_CollisionPrimitive;
    VisitRange(GetBoxCellRange(Location - Extent, Location + Extent),
               [&](AActor* Actor)
               {
                   UPrimitive* Primitive = Actor->AcceptsTrace(Querier, Flags);
                   FTraceHit Hit;
                   if (Primitive && Primitive->CheckPoint(Hit, Actor, Location, Extent) == 0)
                       AddHashResult(Hit);
               });
    return GHashResults;
}

// Compares bounding boxes only, so an actor whose box meets the query is reported even if its
// actual shape does not.
FTraceHit* FCollisionHash::QueryPrimitiveBounds(FMemoryStack& Stack, const FVector& Location,
                                                const FVector& Extent)
{
    (void)Stack;
    NextQueryTag();
    GHashResults = nullptr;
    FBox Query;
    Query.Min = Location - Extent;
    Query.Max = Location + Extent;
    Query.IsValid = 1;
    VisitRange(GetBoxCellRange(Query.Min, Query.Max),
               [&](AActor* Actor)
               {
                   // Whole records, though only Next and Actor mean anything:
                   // a caller reading past a short one would read the stack.
                   UPrimitive* Primitive = Actor->GetPrimitive(0);
                   if (Primitive && Primitive->GetCollisionBox(Actor).Intersects(Query))
                       AddHashActorResult(Actor);
               });
    return GHashResults;
}

// Expects its caller to have advanced the tag and cleared the result list. A ConeCosine of exactly
// 0 means "no cone", as does a null rotation.
FTraceHit* FCollisionHash::RadiusQuery(const FVector& Location, const FRotator* ViewRotation, float Radius,
                                       float ConeCosine, UClass* Class, bool bAllListed)
{
    const bool bCone = ConeCosine != 0.0f && ViewRotation;
    const FVector ViewDir =
        bCone ? GMathConstants.IdentityCoords.DivideByRotator(*ViewRotation).XAxis : FVector{};
    const FVector Reach = {Radius, Radius, Radius, 0.0f};
    const float RadiusSquared = Radius * Radius;
    VisitRange(GetBoxCellRange(Location - Reach, Location + Reach),
               [&](AActor* Actor)
               {
                   if (bAllListed ? !(Actor->ListFlags & LF_RadiusQueryAll) : !Actor->IsA(Class)) return;
                   if (bCone && !InsideCone(ViewDir, ConeCosine, Location, Actor)) return;
                   // Distance is taken to the actor's location, not its bounds, so a large actor
                   // that merely reaches into the sphere is left out. The limit itself is
                   // excluded: at radius 100, a squared distance of 10000 fails.
                   if ((Actor->Location - Location).SizeSquared() < RadiusSquared) AddHashActorResult(Actor);
               });
    return GHashResults;
}

FTraceHit* FCollisionHash::QueryRadiusByClass(FMemoryStack& Stack, const FVector& Location, s32 Ignored,
                                              UClass* Class, const FRotator* ViewRotation, float Radius,
                                              float ConeCosine)
{
    (void)Stack, (void)Ignored;
    NextQueryTag();
    GHashResults = nullptr;
    check(Class);
    if (!Class) return nullptr;
    return RadiusQuery(Location, ViewRotation, Radius, ConeCosine, Class, false);
}

FTraceHit* FCollisionHash::QueryRadiusAll(FMemoryStack& Stack, const FVector& Location, s32 Ignored,
                                          const FRotator* ViewRotation, float Radius, float ConeCosine)
{
    (void)Stack, (void)Ignored;
    NextQueryTag();
    GHashResults = nullptr;
    return RadiusQuery(Location, ViewRotation, Radius, ConeCosine, nullptr, true);
}

FTraceHit* FCollisionHash::QueryEncroachment(FMemoryStack& Stack, AActor* Actor, const FVector& TestLocation,
                                             const FRotator& TestRotation, u32 TraceFlags)
{
    (void)Stack;
    NextQueryTag();
    GHashResults = nullptr;
    const FVector SavedLocation = Actor->Location;
    const FRotator SavedRotation = Actor->Rotation;
    // The actor is placed in the test pose for the duration of the query, since both its collision
    // box and OverlapTest are given only the actor. Its links in the grid are not touched.
    Actor->Location = TestLocation;
    Actor->Rotation = TestRotation;
    UPrimitive* Primitive = Actor->GetPrimitive(0);
    const FBox Box = Primitive ? Primitive->GetCollisionBox(Actor) : FBox{};
    if (Box.IsValid)
        VisitRange(GetBoxCellRange(Box.Min, Box.Max),
                   [&](AActor* Candidate)
                   {
                       if (AActor::IsPairExcluded(Candidate, Actor)) return;
                       if (!Candidate->AcceptsTrace(Actor, TraceFlags)) return;
                       FTraceHit Hit;
                       if (!AActor::OverlapTest(Actor, Candidate, &Hit)) return;
                       // The record is made to name the candidate, with no primitive, whatever the
                       // overlap test put there.
                       Hit.Actor = Candidate;
                       Hit.Primitive = nullptr;
                       AddHashResult(Hit);
                   });
    // Every path must reach this restore; a return added above it would leave the actor in the
    // test pose.
    Actor->Location = SavedLocation;
    Actor->Rotation = SavedRotation;
    return GHashResults;
}

FTraceHit* FCollisionHash::QueryLine(FMemoryStack& Stack, const FVector& End, const FVector& Start,
                                     const FVector& Extent, u32 TraceFlags, AActor* Source, s32 ExtraFlag)
{
    (void)Stack, (void)ExtraFlag;
    NextQueryTag();
    GHashResults = nullptr;
    const FVector Dir = End - Start;
    // Used only by the swept-box branch. A zero component of Dir gives an infinity here, which the
    // box test receives as it is.
    const FVector InvDir = {1.0f / Dir.X, 1.0f / Dir.Y, 1.0f / Dir.Z, 0.0f};
    const bool bRay = Extent.X == 0.0f && Extent.Y == 0.0f && Extent.Z == 0.0f;
    const u32 FilterFlags = bRay ? TraceFlags : TraceFlags | TRACE_CollisionPrimitive;
    bool bDone = false;
    // Tests the actor against the whole segment, not just the part inside the current cell. Hits
    // therefore need not arrive in order of time, even when the cells do.
    auto Test = [&](AActor* Actor)
    {
        if (bDone || IsTraceSourceOrOwner(Actor, Source)) return;
        UPrimitive* Primitive = Actor->AcceptsTrace(Source, FilterFlags);
        FTraceHit Hit;
        if (!Primitive || Primitive->CheckLine(Hit, Actor, End, Start, Extent, TraceFlags, 0) != 0) return;
        if (bRay && (TraceFlags & TRACE_PassThrough) && IsPassThroughHit(Actor, Source)) Hit.PassThrough = 1;
        AddHashResult(Hit);
        // Stops at the first hit found, which is not necessarily the nearest one.
        bDone = (TraceFlags & TRACE_SingleResult) != 0;
    };

    if (bRay)
    {
        // The cells in the order the ray crosses them; an axis stops stepping
        // at the grid's border, whose cells reach on without end.
        s32 Cell[3] = {CellIndex(Start.X, CellSizeXY), CellIndex(Start.Y, CellSizeXY),
                       CellIndex(Start.Z, CellSizeZ)};
        const s32 Size[3] = {CellSizeXY, CellSizeXY, CellSizeZ};
        const float D[3] = {Dir.X, Dir.Y, Dir.Z}, S[3] = {Start.X, Start.Y, Start.Z};
        float Next[3];
        // Infinity marks an axis that will not step again: the ray does not move along it, or the
        // next cell would lie outside the grid.
        auto Boundary = [&](s32 Axis)
        {
            const s32 Step = D[Axis] > 0.0f ? 1 : -1;
            const s32 To = Cell[Axis] + Step;
            if (D[Axis] == 0.0f || To < 0 || To >= NumBuckets) return std::numeric_limits<float>::infinity();
            return CellBoundaryTime(Cell[Axis], Size[Axis], D[Axis], S[Axis]);
        };
        for (s32 Axis = 0; Axis < 3; Axis++)
            Next[Axis] = Boundary(Axis);
        for (;;)
        {
            VisitCell(Cell[0], Cell[1], Cell[2], Test);
            // Steps the axis whose face is crossed soonest; times of 0.3, 0.2 and 0.6 pick Y. On a
            // tie one axis goes first and the other follows in the next round at the same time.
            const s32 Axis = Next[0] <= Next[1] ? (Next[0] <= Next[2] ? 0 : 2) : (Next[1] <= Next[2] ? 1 : 2);
            // A time above 1 lies beyond End. When all axes are at infinity this also ends the
            // loop.
            if (bDone || !(Next[Axis] <= 1.0f)) break;
            Cell[Axis] += D[Axis] > 0.0f ? 1 : -1;
            Next[Axis] = Boundary(Axis);
        }
    }
    else
    {
        // Every cell whose box, grown by the extent, the segment crosses; the
        // border cells reach on without end and are always visited.
        const FVector Min = {std::min(Start.X, End.X), std::min(Start.Y, End.Y), std::min(Start.Z, End.Z),
                             0.0f};
        const FVector Max = {std::max(Start.X, End.X), std::max(Start.Y, End.Y), std::max(Start.Z, End.Z),
                             0.0f};
        const FCellRange R = GetBoxCellRange(Min - Extent, Max + Extent);
        // Sweeping a box against a cell equals running a line against the cell grown by that box:
        // with 256-unit cells and an extent of 40, the half size is 128 + 40 = 168.
        const FVector Grown = {CellSizeXY * 0.5f + Extent.X, CellSizeXY * 0.5f + Extent.Y,
                               CellSizeZ * 0.5f + Extent.Z, 0.0f};
        auto Border = [&](s32 Index) { return Index == 0 || Index == NumBuckets - 1; };
        for (s32 X = R.MinX; X <= R.MaxX && !bDone; X++)
            for (s32 Y = R.MinY; Y <= R.MaxY && !bDone; Y++)
                for (s32 Z = R.MinZ; Z <= R.MaxZ && !bDone; Z++)
                {
                    const FVector Centre = {float(X * CellSizeXY) - kGridOrigin,
                                            float(Y * CellSizeXY) - kGridOrigin,
                                            float(Z * CellSizeZ) - kGridOrigin, 0.0f};
                    if (Border(X) || Border(Y) || Border(Z) ||
                        LineBoxOverlapClipped(Centre, Grown, Start, Dir, InvDir))
                        VisitCell(X, Y, Z, Test);
                }
    }

    FTraceHit* List = GHashResults;
    // All other callers get the list unsorted, so they must not take its head for the nearest hit.
    if (!bRay || !(TraceFlags & TRACE_NearestOnly) || !List) return List;
    // Nearest only: the nearest record, and with pass-through the records
    // after it that let the ray through, up to the first that blocks it. The
    // list is sorted by time in place (insertion, keeping equal times in order).
    FTraceHit* Sorted = nullptr;
    while (List)
    {
        FTraceHit* Hit = List;
        List = List->Next;
        FTraceHit** Link = &Sorted;
        while (*Link && (*Link)->Time <= Hit->Time)
            Link = &(*Link)->Next;
        Hit->Next = *Link;
        *Link = Hit;
    }
    FTraceHit* Last = Sorted;
    // With hits at 0.2 and 0.5 that let the ray through, a blocker at 0.7 and another hit at 0.9,
    // the first three remain. Without pass-through only the one at 0.2 does. Sorted cannot be
    // empty, as an empty list has already returned.
    if (TraceFlags & TRACE_PassThrough)
        while (Last->PassThrough && Last->Next)
            Last = Last->Next;
    Last->Next = nullptr;
    return Sorted;
}
