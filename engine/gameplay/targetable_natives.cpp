// The targetable actor's two surface probes for script: a clingable ceiling
// above a point and a clingable wall ahead of it.
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/pawn.h"

namespace
{
using FSurfaceProbe = s32 (AActor::*)(FVector& Normal, AActor** HitActor, const FVector& Point,
                                      FVector& HitLocation);

// (out vector Normal, out actor HitActor, vector Point, out vector Location)
// -> bool; the out actor is None before the probe, the vectors are written
// only when it finds a surface.
u32 RunSurfaceProbe(ATargetable* Self, FScriptFrame& Stack, void* Result, FSurfaceProbe Probe)
{
    u8* NormalOut = ReadOutParam(Stack);
    u8* ActorOut = ReadOutParam(Stack);
    u8 LocalPoint[16];
    const FVector Point = ReadStructRefAs<FVector>(Stack, LocalPoint);
    u8* LocationOut = ReadOutParam(Stack);
    FinishParms(Stack);
    StoreActorRef(ActorOut, nullptr);
    FVector Normal, HitLocation;
    AActor* HitActor = nullptr;
    const s32 Found = (Self->*Probe)(Normal, &HitActor, Point, HitLocation);
    if (Found)
    {
        StoreOut(NormalOut, Normal);
        StoreActorRef(ActorOut, HitActor);
        StoreOut(LocationOut, HitLocation);
    }
    return WriteBool(Result, Found != 0);
}
} // namespace

u32 ATargetable::execFindCeiling(FScriptFrame& Stack, void* Result)
{
    return RunSurfaceProbe(this, Stack, Result, &AActor::FindCeilingAbove);
}
IMPLEMENT_INDEX_NATIVE(ATargetable, FindCeiling, 1902)

u32 ATargetable::execFindWall(FScriptFrame& Stack, void* Result)
{
    return RunSurfaceProbe(this, Stack, Result, &AActor::FindWallAhead);
}
IMPLEMENT_INDEX_NATIVE(ATargetable, FindWall, 1900)
