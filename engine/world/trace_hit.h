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
