// The hit record of every line, box and point query: a linked list of these
// comes back from the collision structure and the level's traces, built on a
// memory stack that the caller releases. Records start on 16 bytes so their
// two vectors stay quad aligned.
#pragma once

#include "core/math/vector.h"

class AActor;
class FMemoryStack;
class UPrimitive;
class UMaterial;

// Trace flag bits. The low ones (up to 0x20000) pick actor kinds and rules of
// the actors' trace filters; the trace groups above pick actors by one of
// their CollisionFlags or AttachFlags bits. Callers build their flag words
// from these names.
enum ETraceFlags : u32
{
    TRACE_Pawns = 0x1,
    TRACE_Movers = 0x2,
    TRACE_Level = 0x4, // the level geometry, traced first by the line collector
    TRACE_ActorsA = 0x8,
    TRACE_ActorsB = 0x10,
    TRACE_RespondingOnly = 0x20, // only actors the source's collision response names
    TRACE_ActorsC = 0x40,
    TRACE_SingleResult = 0x80,
    TRACE_NearestOnly = 0x100,
    TRACE_Material = 0x200,            // the hit's material is wanted
    TRACE_BlockTest = 0x400,           // ask the source whether a hit really blocks
    TRACE_BoundPrimitivesB = 0x800,    // the skeletal line check tests the bound primitives
    TRACE_PrimitiveOption = 0x1000,    // read by no filter: handed on to the primitives' tests
    TRACE_CollisionPrimitive = 0x2000, // the filter hands out GetPrimitive(true)
    TRACE_TouchExcluded = 0x4000,      // an excluded pair still meets when the actor touches on collide
    TRACE_PassThrough = 0x8000,
    TRACE_BoundPrimitivesA = 0x10000, // as TRACE_BoundPrimitivesB
    TRACE_GroupA = 0x40000,           // trace groups: actors with CollisionFlags 0x4000
    TRACE_GroupB = 0x80000,           // CollisionFlags 0x8000
    TRACE_GroupC = 0x100000,          // CollisionFlags 0x1000
    TRACE_GroupD = 0x200000,          // CollisionFlags 0x2000
    TRACE_AttachSelect = 0x400000,    // actors with AF_TraceSelect
    // With a trace group: only actors with CollisionFlags 0x10000 take part.
    TRACE_GroupBit16Only = 0x800000,
    // The actors with a CollisionPrimitive, whatever their flags.
    TRACE_PrimitiveActors = 0x10000000,
    // Actors with CollisionFlags 0x1000 that are no pawns (nor ListFlags 0x40).
    TRACE_GroupCNoPawns = 0x20000000,
    // Actors with RF_TraceGroupSelect, or mesh-touching ones, that block players.
    TRACE_GroupSelect = 0x40000000,
    TRACE_ActorKinds = 0x5b,       // any of these asks the collision structure
    TRACE_KeepBackdrop = 0x408000, // a backdrop surface (poly flag 0x80) does not shorten the actor search
    // The word most traces start from: pawns, movers, the level, actors B and C.
    TRACE_Blocking = TRACE_Pawns | TRACE_Movers | TRACE_Level | TRACE_ActorsB | TRACE_ActorsC,
    // What blocks, without the level's own geometry.
    TRACE_BlockingActors = TRACE_Pawns | TRACE_Movers | TRACE_ActorsB | TRACE_ActorsC,
    // The world's geometry only: movers, the level and the world-geometry
    // actors (actors C); the spot fitting, the reach probes, the sight tests.
    TRACE_World = TRACE_Movers | TRACE_Level | TRACE_ActorsC,
    // A line of sight that only the world's geometry blocks: its first hit.
    TRACE_WorldSight = TRACE_World | TRACE_SingleResult,
};
static_assert(TRACE_Blocking == 0x57 && TRACE_BlockingActors == 0x53 && TRACE_World == 0x46 &&
              TRACE_WorldSight == 0xC6);

struct alignas(16) FTraceHit
{
    FTraceHit* Next = nullptr;
    AActor* Actor = nullptr;
    FVector Location; // the query shape's position at the hit
    FVector Normal;
    UPrimitive* Primitive = nullptr;
    float Time = 1.0f; // fraction of the segment; 1 means nothing hit
    s32 Item = -1;     // −1 none; the BSP node for level geometry
    UMaterial* Material = nullptr;
    u32 Bone = 0;
    s32 PassThrough = 0; // a hit a line query lets pass

    FTraceHit() : Location{0, 0, 0, 0}, Normal{0, 0, 0, 0} {}
};
static_assert(sizeof(FTraceHit) == 80, "hit records are 80 bytes");

// Takes a record with the defaults from the stack, on a 16-byte boundary (a
// fresh chunk of at least 96 bytes when the current one is too short), and
// links it in front of Head. Lists therefore come out in the reverse order of
// discovery. Nothing is freed one by one: the caller's mark releases them.
FTraceHit* PushTraceHit(FMemoryStack& Stack, FTraceHit* Head);
// The same for a record a primitive filled: the new record is a whole copy of
// Filled, with Next set to Head.
FTraceHit* PushTraceHit(FMemoryStack& Stack, FTraceHit* Head, const FTraceHit& Filled);
