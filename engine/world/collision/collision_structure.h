// The level's collision structure: the spatial index of the actors that
// collide with actors. Movement, placement, traces, encroachment and touch
// tests and the radius iterators ask it for candidates and get back a linked
// list of hit records built on the memory stack they pass (released with the
// caller's mark). Two implementations exist: the X/Y octree in use and the
// spatial hash, chosen at creation by GUseCollisionHash (0, never set).
//
// Costs: a query visits each candidate once (a fresh tag per query, kept in
// the actor's CollisionTag) and allocates only hit records. Queries are not
// re-entrant: the running query's parameters live in the structure.
#pragma once

#include "core/math/engine_math.h"
#include "core/memory/allocator.h"

#include <new>
#include "engine/world/collision/trace_hit.h"

class AActor;
class UClass;
class FMemoryStack;
class ULevel;

class FCollisionStructure
{
public:
    virtual ~FCollisionStructure() = default;    // 0
    virtual void Tick() = 0;                     // 1
    virtual void AddActor(AActor* Actor) = 0;    // 2
    virtual void RemoveActor(AActor* Actor) = 0; // 3
    // ExtraFlag is the line collector's (target actor given); the octree
    // accepts it and does not read it.
    virtual FTraceHit* QueryLine(FMemoryStack& Stack, const FVector& End, const FVector& Start,
                                 const FVector& Extent, u32 TraceFlags, AActor* Source,
                                 s32 ExtraFlag) = 0; // 4
    virtual FTraceHit* QueryBox(FMemoryStack& Stack, const FVector& Location, const FVector& Extent,
                                u32 TraceFlags, s32 bSingleResult) = 0; // 5
    virtual FTraceHit* QueryBoxForActor(FMemoryStack& Stack, const FVector& Location, const FVector& Extent,
                                        u32 TraceFlags, AActor* Querier) = 0; // 6
    virtual FTraceHit* QueryPrimitiveBounds(FMemoryStack& Stack, const FVector& Location,
                                            const FVector& Extent) = 0; // 7
    // A null Class gives an empty list.
    virtual FTraceHit* QueryRadiusByClass(FMemoryStack& Stack, const FVector& Location, s32 Ignored,
                                          UClass* Class, const FRotator* ViewRotation, float Radius,
                                          float ConeCosine) = 0; // 8
    virtual FTraceHit* QueryEncroachment(FMemoryStack& Stack, AActor* Actor, const FVector& TestLocation,
                                         const FRotator& TestRotation, u32 TraceFlags) = 0; // 9
    virtual FTraceHit* QueryRadiusAll(FMemoryStack& Stack, const FVector& Location, s32 Ignored,
                                      const FRotator* ViewRotation, float Radius, float ConeCosine) = 0; // 10
    virtual FTraceHit* QueryBoundsOverlap(FMemoryStack& Stack, AActor* Excluded, const FBox& Box,
                                          s32 Ignored) = 0;        // 11
    virtual void VerifyActorAbsent(AActor* Actor) { (void)Actor; } // 12

    // Structures live in engine heap blocks aligned for their vectors
    // (PlaceCollisionStructure); deleting one destroys it and frees its block.
    void operator delete(FCollisionStructure* Structure, std::destroying_delete_t);
    void* AllocationBlock = nullptr; // null for a structure not placed on the heap
};

// The line queries' shared rules. Whether Actor is the source of the trace
// or owns it, directly or further up.
bool IsTraceSourceOrOwner(const AActor* Actor, const AActor* Source);
// A hit the ray lets pass: the hit actor's CollisionFlags bit 1 (bit 2 for a
// source with KindFlags bit 4) and, for a source with KindFlags bit 8, also
// its bit 4.
bool IsPassThroughHit(const AActor* Hit, const AActor* Source);

// Constructs a structure (Construct, in memory of Size bytes) in a block of
// GAllocator taken with Tag and aligned to 16 bytes, since the allocator's
// pool blocks are only 4-byte aligned. Null when the allocation fails.
FCollisionStructure* PlaceCollisionStructure(u32 Size, const char* Tag,
                                             FCollisionStructure* (*Construct)(void*));

// The hash when GUseCollisionHash is set, else the octree, allocated with the
// tag "FCollisionHash" or "FCollisionOctree". Null when the allocation fails
// (the level then runs without actor collision).
FCollisionStructure* CreateCollisionStructure();

// Selects the hash in CreateCollisionStructure; 0 at start and never set.
extern s32 GUseCollisionHash;
// Set by the game engine while it restores a saved game.
extern s32 GIsRestoringSavedGame;
