// The collision hash: the level's alternative collision structure, built by
// CreateCollisionStructure when GUseCollisionHash is set (which nothing does;
// the octree is the one in use). Space is a uniform grid of 256-unit cubes,
// cell 0 of each axis centred on -262144; coordinates beyond the grid fall
// into its border cells. An actor is linked into every cell its collision
// bounds reach; cells share 16384 buckets through three shuffled tables, so
// every link records its cell and a query takes only the links of the cell it
// visits.
//
// Costs: a bucket is three table reads and two XORs; a query touching n cells
// visits n buckets and each candidate once (the process-wide tag). Links come
// from blocks of 1024 that are only freed with the hash, so adding and
// removing do not allocate in steady state. Queries take their records from
// GMainMemoryStack whatever stack they are given, and are not re-entrant.
#pragma once

#include "core/containers/array.h"
#include "engine/world/collision/collision_structure.h"

struct FCollisionLink
{
    AActor* Actor;
    FCollisionLink* Next; // the next link of the bucket or of the free list
    s32 Cell;             // packed cx + (cy << 10) + (cz << 20)
};

// Six cell indexes: X, Y and Z, each from the Min and the Max corner.
struct FCellRange
{
    s32 MinX, MaxX, MinY, MaxY, MinZ, MaxZ;
};

class FCollisionHash : public FCollisionStructure
{
public:
    static constexpr s32 kBuckets = 16384;
    static constexpr s32 kLinksPerBlock = 1024;
    static constexpr float kGridOrigin = 262144.0f;

    FCollisionHash();
    ~FCollisionHash() override; // 0

    // Nothing to do: the hash keeps no per-frame state (the statistics the
    // tick once reset were read by nothing and are not kept).
    void Tick() override {} // 1
    // Links the actor into every cell of its bounds; callers remove it first.
    void AddActor(AActor* Actor) override; // 2
    // Unlinks the actor from the cells of its current bounds (it must be
    // where it was added).
    void RemoveActor(AActor* Actor) override; // 3
    // The octree's line query over the crossed cells: a ray walks them in
    // order and may stop early at its nearest hit; a swept box visits the
    // cells whose box, grown by the extent, the segment crosses.
    FTraceHit* QueryLine(FMemoryStack& Stack, const FVector& End, const FVector& Start, const FVector& Extent,
                         u32 TraceFlags, AActor* Source, s32 ExtraFlag) override; // 4
    // No trace filter; bIgnoreCollisionPrimitive asks the actor's own primitive.
    FTraceHit* QueryBox(FMemoryStack& Stack, const FVector& Location, const FVector& Extent, u32 TraceFlags,
                        s32 bIgnoreCollisionPrimitive) override; // 5
    FTraceHit* QueryBoxForActor(FMemoryStack& Stack, const FVector& Location, const FVector& Extent,
                                u32 TraceFlags, AActor* Querier) override; // 6
    // Short records: Next and Actor only.
    FTraceHit* QueryPrimitiveBounds(FMemoryStack& Stack, const FVector& Location,
                                    const FVector& Extent) override; // 7
    // The radius queries measure from the actor's Location. A null Class is a
    // fatal check.
    FTraceHit* QueryRadiusByClass(FMemoryStack& Stack, const FVector& Location, s32 Ignored, UClass* Class,
                                  const FRotator* ViewRotation, float Radius, float ConeCosine) override; // 8
    FTraceHit* QueryEncroachment(FMemoryStack& Stack, AActor* Actor, const FVector& TestLocation,
                                 const FRotator& TestRotation, u32 TraceFlags) override; // 9
    FTraceHit* QueryRadiusAll(FMemoryStack& Stack, const FVector& Location, s32 Ignored,
                              const FRotator* ViewRotation, float Radius, float ConeCosine) override; // 10
    // Finds nothing.
    FTraceHit* QueryBoundsOverlap(FMemoryStack& Stack, AActor* Excluded, const FBox& Box,
                                  s32 Ignored) override
    {
        (void)Stack, (void)Excluded, (void)Box, (void)Ignored;
        return nullptr;
    }                                                               // 11
    void VerifyActorAbsent(AActor* Actor) override { (void)Actor; } // 12

    // The cell index of a coordinate: rounded to the nearest cell (halves
    // away from zero), clamped into the grid.
    s32 CellIndex(float Coordinate, s32 CellSize) const;
    static s32 PackCell(s32 X, s32 Y, s32 Z) { return s32(u32(X) + (u32(Y) << 10) + (u32(Z) << 20)); }
    s32 BucketOf(s32 X, s32 Y, s32 Z) const { return HashX[X] ^ HashY[Y] ^ HashZ[Z]; }
    FCellRange GetActorCellRange(AActor* Actor) const;
    FCellRange GetBoxCellRange(const FVector& Min, const FVector& Max) const;
    // The ray parameter at which a ray from Start along Dir leaves cell A
    // along one axis; CellSizeXY × 1000 when it does not move along it.
    float CellBoundaryTime(s32 A, s32 CellSize, float Dir, float Start) const;
    // The links in the free list and in the buckets.
    s32 CountFreeLinks() const;

    // The tag of the running query, for every hash of the process. When the
    // counter wraps, every listed actor's tag is cleared first.
    static s32 QueryTag;
    static void NextQueryTag();

    s32 NumBuckets;
    s32 CellSizeXY;
    s32 CellSizeZ;
    FCollisionLink* FreeLinks;
    TArray<FCollisionLink*> Buckets;
    TArray<FCollisionLink*> LinkBlocks;
    TArray<s16> HashX;
    TArray<s16> HashY;
    TArray<s16> HashZ;

private:
    FCollisionLink* TakeLink();
    // Calls Visit(Actor) once for every actor of the range's cells that the
    // running query has not tagged yet, tagging it first.
    template <class TVisit> void VisitRange(const FCellRange& Range, TVisit&& Visit);
    template <class TVisit> void VisitCell(s32 X, s32 Y, s32 Z, TVisit&& Visit);
    FTraceHit* RadiusQuery(const FVector& Location, const FRotator* ViewRotation, float Radius,
                           float ConeCosine, UClass* Class, bool bAllListed);

    FCollisionHash* NextHash; // every live hash, for the tag wrap
};
