// Line-hit collection: the level geometry and the collision structure's
// actors along a segment, sorted by time into one linked block; and the
// line check against an actor's collision cylinder.
#include "core/memory/memory_stack.h"
#include "engine/actor/actor.h"
#include "engine/render/model.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{

// The margin keeps actors that touch or slightly overlap the level surface within the search.
constexpr float LEVEL_HIT_REACH = 5.0f; // the actor search goes this far past a level hit
// A fraction of the segment, not a distance, so the gap it leaves grows with the segment's length.
constexpr float CYLINDER_HIT_BACKOFF = 0.001f;

} // namespace

s32 CompareHitTimes(const FTraceHit& A, const FTraceHit& B)
{
    if (A.Time < B.Time) return -1;
    return A.Time == B.Time ? 0 : 1;
}

// Returns null for no hits, else one contiguous block on Stack, linked in time order and valid
// until the caller's mark is released. The level hit takes slot 0 first, so the record limit
// cannot push it out.
FTraceHit* ULevel::CollectLineHits(FMemoryStack& Stack, const FVector& End, const FVector& Start,
                                   const FVector& Extent, AActor* LevelActor, u32 TraceFlags, AActor* Source,
                                   s32 ExtraFlag)
{
    FTraceHit Hits[MAX_LINE_HITS];
    s32 Count = 0;
    float Scale = 1.0f;
    FVector SearchEnd = End;

    if ((TraceFlags & TRACE_Level) && LevelActor && Model)
    {
        FTraceHit& Hit = Hits[0];
        if (Model->CheckLine(Hit, nullptr, End, Start, Extent, TraceFlags, 0) == 0 && Hit.Item != -1)
        {
            Hit.Actor = LevelActor;
            const float Distance = (Hit.Location - Start).Size();
            // A backdrop may be seen through, so the actor search then keeps the full segment.
            // Otherwise it is shortened: for a 1000 unit segment with a level hit at 0.5, Scale is
            // about 0.505 and the search ends near 505. The small term in the divisor covers a hit
            // right at Start.
            if (!((TraceFlags & TRACE_KeepBackdrop) && IsBackdropNode(Model, Hit.Item)))
            {
                // Times of the actor hits stay fractions of the whole segment.
                Scale = std::min(1.0f, Hit.Time * (Distance + LEVEL_HIT_REACH) / (Distance + 0.0001f));
                SearchEnd = Start + (End - Start) * Scale;
            }
            Count = 1;
        }
        else
            Hit = FTraceHit();
    }

    // Here a level hit settles the result, and the actor query is saved.
    const bool bSkipActors = Count == 1 && ((TraceFlags & TRACE_SingleResult) || ExtraFlag);
    if (!bSkipActors && (TraceFlags & TRACE_ActorKinds) && CollisionStructure)
    {
        // Fault kept: past 64 records the rest are dropped before sorting, so
        // a crowded segment can lose its nearest actor hit.
        for (FTraceHit* Hit = CollisionStructure->QueryLine(Stack, SearchEnd, Start, Extent, TraceFlags,
                                                            Source, ExtraFlag);
             Hit && Count < MAX_LINE_HITS; Hit = Hit->Next)
        {
            Hits[Count] = *Hit;
            // The query measured time along the shortened segment. With a Scale of 0.505, a time
            // of 0.8 becomes 0.404 of the whole, which can be compared with the level hit's time.
            Hits[Count].Time *= Scale;
            Count++;
        }
    }

    if (Count == 0) return nullptr;
    // The sort is not stable, so hits with equal times may come out in either order.
    std::sort(Hits, Hits + Count,
              [](const FTraceHit& A, const FTraceHit& B) { return CompareHitTimes(A, B) < 0; });
    FTraceHit* Block = reinterpret_cast<FTraceHit*>(Stack.PushBytes(s32(sizeof(FTraceHit)) * Count, 16));
    for (s32 i = 0; i < Count; i++)
    {
        // The copied links still point at the query's own records, so each is rewritten to follow
        // the sorted order.
        new (&Block[i]) FTraceHit(Hits[i]);
        Block[i].Next = i + 1 < Count ? &Block[i + 1] : nullptr;
    }
    return Block;
}

// Returns 0 for a hit and 1 for a miss. Widening the cylinder by the extent lets the moving box be
// treated as a plain line. The time interval inside the height slab is cut first, then narrowed by
// the side.
s32 UPrimitive::LineCheck(FTraceHit& Result, AActor* Owner, const FVector& End, const FVector& Start,
                          const FVector& Extent, u32 TraceFlags)
{
    (void)TraceFlags;
    if (!Owner) return 1;
    const FVector& Axis = Owner->Location;
    const float RadiusX = Owner->CollisionRadius + Extent.X;
    const float RadiusY = Owner->CollisionRadius + Extent.Y;
    const float HalfHeight = Owner->CollisionHeight + Extent.Z;
    const float Top = Axis.Z + HalfHeight;
    const float Bottom = Axis.Z - HalfHeight;

    auto BothBeyond = [](float A, float B, float Low, float High)
    { return (A > High && B > High) || (A < Low && B < Low); };
    if (BothBeyond(Start.X, End.X, Axis.X - RadiusX, Axis.X + RadiusX) ||
        BothBeyond(Start.Y, End.Y, Axis.Y - RadiusY, Axis.Y + RadiusY) ||
        BothBeyond(Start.Z, End.Z, Bottom, Top))
        return 1;

    // The part [Enter, Leave] of the segment inside the height slab.
    float Enter = 0.0f, Leave = 1.0f;
    FVector Normal = {0, 0, 0, 0};
    const float DeltaZ = End.Z - Start.Z;
    // A line from above enters through the top cap: with Top 50, Start.Z 100 and End.Z 0, Enter is
    // 0.5. The cap's normal stays in place unless the side is entered later.
    if (Start.Z > Top && End.Z < Top)
    {
        Enter = (Top - Start.Z) / DeltaZ;
        Normal = {0, 0, 1, 0};
    }
    else if (Start.Z < Top && End.Z > Top)
        Leave = std::min(Leave, (Top - Start.Z) / DeltaZ);
    if (Start.Z < Bottom && End.Z > Bottom)
    {
        Enter = (Bottom - Start.Z) / DeltaZ;
        Normal = {0, 0, -1, 0};
    }
    else if (Start.Z > Bottom && End.Z < Bottom)
        Leave = std::min(Leave, (Bottom - Start.Z) / DeltaZ);
    if (Enter >= Leave) return 1;

    // The side: |Offset + t·Motion|² = RadiusX² in the horizontal plane.
    const FVector Offset = {Start.X - Axis.X, Start.Y - Axis.Y, 0, 0};
    const FVector Motion = {End.X - Start.X, End.Y - Start.Y, 0, 0};
    // These are the terms of F·t² + D·t + E = 0. E is negative when the start lies inside the
    // circle.
    const float E = Offset.Dot(Offset) - RadiusX * RadiusX;
    const float D = 2.0f * Offset.Dot(Motion);
    const float F = Motion.Dot(Motion);
    const float Discriminant = D * D - 4.0f * F * E;

    // A start inside the cylinder has no entry point ahead of it, so inward motion is stopped at
    // time 0 with a normal pointing away from the axis.
    if (E < 1.0f && Bottom < Start.Z && Start.Z < Top)
    {
        if (!(Offset.Dot(Motion) < -0.1f)) return 1; // moving out of an embedding is free
        Result.Time = 0.0f;
        Result.Location = Start;
        Result.Normal = Offset.NormalOrZero();
        Result.Actor = Owner;
        Result.Primitive = nullptr;
        Result.Material = Owner->MaterialOverrides.Num() > 0 ? Owner->MaterialOverrides[0] : nullptr;
        return 0;
    }
    if (Discriminant < 0.0f) return 1;
    // With almost no horizontal motion the roots would divide by nearly zero. The line is then
    // either outside the circle throughout, a miss, or limited by the caps alone.
    if (F < 1e-8f)
    {
        if (E > 0.0f) return 1;
    }
    else
    {
        const float Root = std::sqrt(Discriminant);
        // With radius 10, a start 30 before the axis and a motion of 100, E is 800, D is -6000 and
        // F is 10000, so T1 is 0.2 and T2 is 0.4.
        const float T1 = -(D + Root) / (2.0f * F);
        const float T2 = (Root - D) / (2.0f * F);
        Leave = std::min(Leave, T2);
        // The later of the cap and side entries is the real contact, and its normal is the one
        // reported.
        if (Enter < T1)
        {
            Enter = T1;
            const FVector Point = Start + (End - Start) * T1;
            Normal = {Point.X - Axis.X, Point.Y - Axis.Y, 0, 0};
            if (Normal.SizeSquared() >= kNormalThreshold) Normal = Normal.NormalOrZero();
        }
        if (Enter >= Leave) return 1;
    }

    // Stopping slightly early keeps the location off the surface, so an Enter of 0.2 is reported
    // as 0.199. The clamp covers contacts right at the start.
    Result.Time = std::clamp(Enter - CYLINDER_HIT_BACKOFF, 0.0f, 1.0f);
    Result.Location = Start + (End - Start) * Result.Time;
    Result.Normal = Normal;
    Result.Actor = Owner;
    Result.Primitive = nullptr;
    return 0;
}
