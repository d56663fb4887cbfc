// The level's single line trace and its spot checks: what a line or swept
// box hits first, what a box at a spot overlaps, whether an actor fits at a
// spot and where an extent can be made to fit; and the sorted actor list with
// its first-visible pick.
#include "core/base/trace.h"
#include "core/memory/memory_stack.h"
#include "engine/actor/actor.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/pawn.h"
#include "engine/render/model.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"

#include <algorithm>
#include <new>

// While this is null the checks below do their own work. Once set, TraceLine and the three spot
// checks ask it first: an answer of zero or more is returned as the result, and a negative one
// lets the normal code run. An answering seam must also fill Hit or Location, because the method
// returns at once.
FTraceSeam* GTraceSeam = nullptr;

namespace
{

constexpr u32 SURFACE_Backdrop = 0x80;
constexpr u32 CF_StopsFlaggedTraces = 0x20000; // stops a trace that asks for flagged actors
constexpr u32 kFreeSpotFlags = TRACE_Movers | TRACE_Level | TRACE_ActorsB | TRACE_ActorsC;
constexpr u32 kFreeSpotFlagsWithPawns = kFreeSpotFlags | TRACE_Pawns;
constexpr u32 kVisibilityFlags = TRACE_WorldSight;

// A backdrop surface of the level model that this trace sees through.
bool IsTransparentBackdrop(ULevel* Level, const FTraceHit& Hit, u32 TraceFlags)
{
    // Item is looked up in the level model's node table, so it only has meaning for a hit on the
    // level info actor; -1 names no node.
    if (Hit.Actor != Level->LevelInfoActor() || Hit.Item == -1) return false;
    return (TraceFlags & TRACE_KeepBackdrop) && IsBackdropNode(Level->Model, Hit.Item);
}

// Parms is handed over as a raw block, so the order and types of its fields have to match the
// parameters the event expects.
void RaiseBulletWentThrough(AActor* HitActor, AActor* Source, const FTraceHit& Hit, const FVector& Direction)
{
    struct
    {
        AActor* Source;
        FVector Location;
        FVector Normal;
        FVector Direction;
        UMaterial* Material;
    } Parms{Source, Hit.Location, Hit.Normal, Direction, Hit.Material};
    HitActor->CallEvent(HitActor->FindEventFunction(FName::FromText("BulletWentTru"), 0), &Parms);
}

// A copy of a stack record that does not point back into the stack.
void CopyHitOut(FTraceHit& Out, const FTraceHit& Record)
{
    Out = Record;
    Out.Next = nullptr; // the record's link points into memory released on return
}

} // namespace

// The node and surface indices are both range-checked, so a hit without a node (-1) or a model
// without that surface counts as no backdrop.
bool IsBackdropNode(const UModel* Model, s32 Node)
{
    if (!Model || Node < 0 || Node >= Model->Nodes.Num()) return false;
    const s32 Surface = Model->Nodes[Node].SurfaceIndex;
    return Surface >= 0 && Surface < Model->Surfaces.Num() &&
           (Model->Surfaces[Surface].SurfaceFlags & SURFACE_Backdrop);
}

// Start itself counts as part of the chain, and a null Actor is never found. For a looping chain
// A, B, C, B the checkpoint moves to B on the second step; at C the next link equals it and the
// walk ends, with each member already compared.
bool IsInActorChain(AActor* Start, const AActor* Actor, AActor* AActor::*Link)
{
    // Brent's cycle test: the current actor is compared with a checkpoint
    // moved forward at every power of two steps.
    AActor* Checkpoint = Start;
    s32 Steps = 0, Span = 1;
    for (AActor* Each = Start; Each; Each = Each->*Link)
    {
        if (Each == Actor) return true;
        if (Steps == Span)
        {
            Checkpoint = Each;
            Span *= 2;
            Steps = 0;
        }
        Steps++;
        if (Each->*Link == Checkpoint) break; // an owner or base cycle: stop at the repeat
    }
    return false;
}

// Returns true when the line is clear and false with Hit filled. The collected hits come sorted by
// time, so the first one that survives the filters in the loop is the nearest that stops this
// trace.
bool ULevel::TraceLine(FTraceHit& Hit, AActor* Source, const FVector& End, const FVector& Start,
                       u32 TraceFlags, const FVector& Extent, AActor* TargetActor, bool bStopAtFlaggedActors)
{
    if (GTraceSeam)
        if (const s32 Seam = GTraceSeam->TraceLine(this, Hit, Source, End, Start, TraceFlags, Extent);
            Seam >= 0)
            return Seam != 0;

    // The hit records live on the memory stack only until this mark goes out of scope, which is
    // why the accepted one is copied into Hit.
    FScopedStackMark Mark(GMainMemoryStack);
    // Without TRACE_Level the null level actor makes the collector leave the model out. Only the
    // presence of TargetActor is passed on, and it makes a level hit end the collection before
    // actors are queried.
    FTraceHit* Hits = CollectLineHits(GMainMemoryStack, End, Start, Extent,
                                      (TraceFlags & TRACE_Level) ? LevelInfoActor() : nullptr,
                                      TraceFlags | TRACE_NearestOnly, Source, TargetActor ? 1 : 0);
    const FVector Direction = (End - Start).NormalOrZero();

    for (FTraceHit* Each = Hits; Each; Each = Each->Next)
    {
        AActor* HitActor = Each->Actor;
        // A trace must not stop at its own source or at anything that owns it, such as a weapon's
        // holder when the weapon traces.
        if (Source && IsInActorChain(Source, HitActor, &AActor::Owner)) continue;
        if (IsTransparentBackdrop(this, *Each, TraceFlags)) continue;
        // Events are raised in time order as the loop advances, so an actor behind the stopping
        // hit gets none.
        if (Each->PassThrough)
        {
            if (HitActor) RaiseBulletWentThrough(HitActor, Source, *Each, Direction);
            continue;
        }
        // With a block test the hit counts only if the source responds to it. A trace without a
        // source skips this test and stops at the first hit left.
        if ((TraceFlags & TRACE_BlockTest) && Source && HitActor)
        {
            const bool bBlocks = Source->GetCollisionResponseTo(HitActor) != 0 ||
                                 (bStopAtFlaggedActors && (HitActor->CollisionFlags & CF_StopsFlaggedTraces));
            if (!bBlocks) continue;
        }
        CopyHitOut(Hit, *Each);
        return false;
    }
    // A clear trace sets just these two fields; the rest of Hit keeps what the caller had in it.
    Hit.Actor = nullptr;
    Hit.Time = 1.0f;
    return true;
}

// Builds an unsorted list on the caller's stack, so the caller has to hold the mark. The geometry
// record, if there is one, goes in front of the actor records.
FTraceHit* ULevel::GatherPointHits(FMemoryStack& Stack, const FVector& Location, const FVector& Extent,
                                   u32 TraceFlags, AActor* GeometryActor, bool bQueryActors)
{
    FTraceHit* List = nullptr;
    if (bQueryActors && CollisionStructure)
        List = CollisionStructure->QueryBox(Stack, Location, Extent, TraceFlags, 0);
    // The model tested belongs to the geometry actor's own level. CheckPoint gives 0 for an
    // overlap, and the record then gets the actor that stands for the geometry.
    if (GeometryActor && GeometryActor->Level && GeometryActor->Level->Model)
    {
        FTraceHit Local;
        if (GeometryActor->Level->Model->CheckPoint(Local, nullptr, Location, Extent) == 0)
        {
            List = PushTraceHit(Stack, List, Local);
            List->Actor = GeometryActor;
        }
    }
    return List;
}

FTraceHit* ULevel::GatherActorPointHits(FMemoryStack& Stack, const FVector& Location, const FVector& Extent,
                                        u32 TraceFlags, AActor* GeometryActor, bool bQueryActors,
                                        AActor* Querier)
{
    FTraceHit* List = nullptr;
    if (bQueryActors && CollisionStructure)
        List = CollisionStructure->QueryBoxForActor(Stack, Location, Extent, TraceFlags, Querier);
    // The geometry part is the plain gather's, without actors.
    FTraceHit* Geometry = GatherPointHits(Stack, Location, Extent, TraceFlags, GeometryActor, false);
    // Without actors the plain gather yields at most one record, so overwriting its link loses
    // nothing.
    if (Geometry) Geometry->Next = List;
    return Geometry ? Geometry : List;
}

// Returns true for a free spot, leaving Hit untouched. Otherwise Hit is the record whose location
// lies closest to Location.
bool ULevel::CheckPointNearest(FTraceHit& Hit, const FVector& Location, const FVector& Extent, u32 TraceFlags,
                               AActor* GeometryActor, bool bQueryActors)
{
    if (GTraceSeam)
        if (const s32 Seam = GTraceSeam->CheckPointNearest(this, Hit, Location, Extent, TraceFlags);
            Seam >= 0)
            return Seam != 0;

    FScopedStackMark Mark(GMainMemoryStack);
    const FTraceHit* List =
        GatherPointHits(GMainMemoryStack, Location, Extent, TraceFlags, GeometryActor, bQueryActors);
    if (!List) return true;
    CopyHitOut(Hit, *List);
    float Nearest = (Hit.Location - Location).SizeSquared();
    for (const FTraceHit* Each = List->Next; Each; Each = Each->Next)
    {
        const float Distance = (Each->Location - Location).SizeSquared();
        // Squared distances order the same way as real ones. A tie keeps the earlier record, so
        // geometry wins over an actor at equal distance.
        if (Distance < Nearest)
        {
            CopyHitOut(Hit, *Each);
            Nearest = Distance;
        }
    }
    return false;
}

// Actor must not be null when geometry is checked or something overlaps. An overlap alone does not
// take the spot: Actor must also respond to the other actor, and this holds for the level info
// actor that stands for geometry.
bool ULevel::IsSpotFreeForActor(const FVector& Location, const FVector& Extent, bool bQueryActors,
                                bool bCheckGeometry, AActor* Actor, bool bIncludePawns)
{
    if (GTraceSeam)
        if (const s32 Seam = GTraceSeam->IsSpotFreeForActor(this, Location, Extent, Actor); Seam >= 0)
            return Seam != 0;

    FScopedStackMark Mark(GMainMemoryStack);
    const u32 Flags = bIncludePawns ? kFreeSpotFlagsWithPawns : kFreeSpotFlags;
    AActor* Geometry = bCheckGeometry ? Actor->LevelInfo : nullptr;
    for (const FTraceHit* Each =
             GatherActorPointHits(GMainMemoryStack, Location, Extent, Flags, Geometry, bQueryActors, Actor);
         Each; Each = Each->Next)
    {
        AActor* Other = Each->Actor;
        if (!Other || Other == Actor) continue;
        // Leaving the pawn flag out of the query is backed up here, so a pawn returned under
        // another flag does not take the spot either.
        if (!bIncludePawns && (Other->KindFlags & KF_Pawn)) continue;
        if (Actor->GetCollisionResponseTo(Other)) return false;
    }
    return true;
}

// Returns true when the extent fits, with Location possibly moved. The steps go from cheap to
// costly: the spot as given, a vertical settle, then sideways steps followed by a second settle
// and a sweep back.
bool ULevel::AdjustSpotForExtent(const FVector& Extent, FVector& Location)
{
    if (GTraceSeam)
        if (const s32 Seam = GTraceSeam->AdjustSpotForExtent(this, Extent, Location); Seam >= 0)
            return Seam != 0;

    AActor* Info = LevelInfoActor();
    FTraceHit Hit;
    if (CheckPointNearest(Hit, Location, Extent, 0, Info, false)) return true;
    if (Extent == kZeroVector) return false;

    // Kept because Location changes below, while the doubling step and the sweep back both measure
    // from the original spot.
    const FVector Saved = Location;
    s32 bBlocked = 0;
    if (SettleSpotVertically(Location, Extent, bBlocked)) return true;
    if (!bBlocked) return false;

    // Sideways: up to two half-extent steps into free quarters.
    const FVector Probe{Extent.X * 0.5f, Extent.Y * 0.5f, 1.0f, 0.0f};
    // For an extent of 40 each offset is 20 and the probe reaches 20 around it, covering one
    // quarter of the footprint. Offsets add up from the moved Location: steps of (-20, -20) and
    // (-20, 20) end at (-40, 0).
    s32 Moves = 0;
    for (const float SX : {-1.0f, 1.0f})
        for (const float SY : {-1.0f, 1.0f})
        {
            if (Moves >= 2) continue;
            const FVector Offset{Extent.X * 0.5f * SX, Extent.Y * 0.5f * SY, 0.0f, 0.0f};
            if (CheckPointNearest(Hit, Location + Offset, Probe, 0, Info, false))
            {
                Location = Location + Offset;
                Moves++;
            }
        }
    if (Moves == 0) return false;
    // One step covers half the extent, so it is doubled away from Saved: from 100 to 80 becomes
    // 60.
    if (Moves == 1) Location = Location * 2.0f - Saved;

    s32 bIgnored = 0;
    if (!SettleSpotVertically(Location, Extent, bIgnored)) return false;
    const FVector From = Location;
    // Sweeps from the settled spot through Saved to its mirror point, for example from 60 through
    // 100 to 140. A hit on the way gives the final location.
    if (!TraceLine(Hit, nullptr, Saved * 2.0f - From, From, kSpotFitFlags, Extent))
        Location = Hit.Location;
    else
        Location = Saved;
    return true;
}

// Keeps Entries and Keys parallel and ascending by key. A new entry goes in front of those with an
// equal key, and a full list drops its largest key.
void FSortedActorList::Insert(AActor* Actor, s32 Key)
{
    s32 B = 0;
    // Longer lists jump ahead before the linear scan. With 20 entries, key 10 and then key 15 are
    // compared, and the scan starts at 15 if both are smaller. A jump lands only on a smaller key,
    // so the insertion point is never passed.
    if (Count >= 9)
    {
        const s32 H = Count / 2, Q = Count / 4;
        if (Keys[H] < Key)
        {
            B = H;
            if (Count > 16 && Keys[H + Q] < Key) B = H + Q;
        }
        else if (Count > 16 && Keys[Q] < Key)
            B = Q;
    }
    while (B < Count && Keys[B] < Key)
        B++;
    if (B > Capacity - 1) return;
    // Shifting runs from the end so no entry is overwritten before it is copied. With capacity 4
    // and keys 1, 3, 5, 7, inserting 4 gives 1, 3, 4, 5.
    const s32 Last = std::min(Count, Capacity - 1);
    for (s32 i = Last; i > B; i--)
    {
        Entries[i] = Entries[i - 1];
        Keys[i] = Keys[i - 1];
    }
    Entries[B] = Actor;
    Keys[B] = Key;
    if (Count < Capacity) Count++;
}

// Entries are tried in ascending key order, and the first that is both visible and reachable is
// returned, or null if none is.
AActor* FSortedActorList::FindFirstVisible(AActor* Viewer)
{
    s32 N = Count;
    if (Viewer->KindFlags & KF_PlayerKind) N = std::min(N, kPlayerViewerTries);
    ULevel* Level = Viewer->Level;
    for (s32 i = 0; i < N; i++)
    {
        AActor* Entry = Entries[i];
        FTraceHit Hit;
        bool bClear =
            Level->TraceLine(Hit, Viewer, Entry->Location, Viewer->Location, kVisibilityFlags, kZeroVector);
        if (!bClear)
        {
            // The second try runs between points raised by each actor's collision height, so low
            // cover that blocks the line between the locations does not hide the entry.
            const FVector Up{0.0f, 0.0f, Entry->CollisionHeight, 0.0f};
            const FVector ViewerUp{0.0f, 0.0f, Viewer->CollisionHeight, 0.0f};
            bClear = Level->TraceLine(Hit, Viewer, Entry->Location + Up, Viewer->Location + ViewerUp,
                                      kVisibilityFlags, kZeroVector);
        }
        if (!bClear) continue;
        // The reach test is the pawn's: another viewer reaches nothing.
        APawn* Pawn = APawn::CastObject(Viewer);
        if (Pawn && Pawn->CanReachActor(Entry, 1, 1, 0)) return Entry;
    }
    return nullptr;
}
