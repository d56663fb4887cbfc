// The swept-cylinder check against the level model: an upright cylinder
// (radius Extent.X, half height Extent.Z) swept from Start to End, stopped at
// the earliest time it touches the collision hull of a solid leaf. The walk
// visits only the sides of a node plane the sweep can reach; each solid leaf
// clips the sweep's time interval against its hull planes, its box faces
// (level model only) and the bevel planes of its edges.
//
// Costs: at most 64 hull planes are gathered per leaf; the walk recurses into
// the side reached first and loops on the other, so its depth follows the
// tree's; nothing allocates. Game thread only.
#pragma once

#include "core/math/engine_math.h"
#include "engine/render/model.h"

class AActor;
struct FTraceHit;

class FModelCylinderCheck
{
public:
    // Hit's Time bounds the hits a leaf may give (the model's line check sets
    // it to 2). Without an owner the frame is the identity.
    FModelCylinderCheck(FTraceHit& InHit, UModel* InModel, AActor* InOwner, const FVector& InEnd,
                        const FVector& InStart, const FVector& InExtent, u32 InTraceFlags);

    // Walks from Node below Parent with the outside state Outside (1: empty
    // space); Side is not read. An accepted leaf writes Hit (Time, Normal,
    // Actor, Primitive, Item) and sets bHitFound.
    void CheckNode(s32 Parent, s32 Node, s32 Side, s32 Outside);

    FTraceHit* Hit;
    UModel* Model;
    AActor* Owner;
    FCoords Frame;
    FVector Extent;
    s32 TraceFlags;
    s32 HullPlaneCount;
    FVector HitNormal;
    s32 HitItem; // the hull plane's node that last set an entry time; kept across leaves
    FVector HullMin;
    FVector HullMax;
    u8 Unused;
    float EntryTime;
    float ExitTime;
    FPlane HullPlanes[MODEL_MAX_HULL_PLANES];
    s32 CornerCodes[MODEL_MAX_HULL_PLANES];
    const s32* HullIndices;
    FVector End;
    FVector Start;
    FVector Direction;
    float Length;
    s32 bHitFound;

private:
    void CheckLeaf(s32 Parent);
    // Clips the interval by one plane; false when the leaf can have no hit.
    // Item is the hull plane's node, −1 for box and bevel planes.
    bool Clip(const FPlane& Plane, s32 Item);
    s32 Budget; // node visits left (a looping tree ends)
};
