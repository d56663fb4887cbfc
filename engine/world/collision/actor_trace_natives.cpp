// Script traces: each native picks its fixed trace flags, reads its operands
// and hands the level's single line trace one request; the hit record (on the
// native's stack) comes back as out operands and a result.
#include "engine/actor/actor.h"
#include "engine/actor/actor_natives.h"
#include "engine/mesh/static_mesh.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{
// Trace flag sets of the natives.
constexpr u32 kFastTraceFlags = TRACE_Blocking;
constexpr u32 kLevelOnlyFlags = TRACE_Movers | TRACE_Level;
constexpr u32 kLevelOnlyMoversFlags = TRACE_World;
constexpr u32 kNPCVisionFlags = TRACE_Blocking | TRACE_RespondingOnly | TRACE_GroupB;
constexpr u32 kPawnFlags = TRACE_Pawns;
constexpr u32 kLaserFlags = TRACE_Pawns | TRACE_BoundPrimitivesB;
constexpr u32 kSniperBulletFlags =
    TRACE_Blocking | TRACE_RespondingOnly | TRACE_BoundPrimitivesB | TRACE_PassThrough | TRACE_GroupC;
constexpr u32 kBoneFlags = TRACE_Blocking | TRACE_Material | TRACE_BoundPrimitivesB | TRACE_GroupC;
// The two CollisionFlags bits with which an actor answers its own-primitive check.
constexpr u32 kOwnStaticMesh = 0x1000;
constexpr u32 kOwnCollisionPrimitive = 0x800000;
constexpr float kOwnPrimitiveReach = 1000.0f;

// The hit location, normal and actor of a trace with these flags, written
// in every case (zero vectors and None when nothing was hit).
u32 TraceWithFlags(AActor* Self, FScriptFrame& Stack, void* Result, u32 Flags, const char* Native)
{
    // Each read takes the next operand of the script call, so the reads must stay in this order
    // and all come before FinishParms.
    u8* HitLocation = ReadOutParam(Stack);
    u8* HitNormal = ReadOutParam(Stack);
    // Backing storage handed to the struct reads; sixteen bytes hold the four floats of an
    // FVector.
    u8 LocalEnd[16], LocalStart[16], LocalExtent[16];
    const FVector End = ReadStructRefAs<FVector>(Stack, LocalEnd);
    // The actor's own location is the fallback for a call that leaves Start out.
    const FVector Start = ReadStructRefAs<FVector>(Stack, LocalStart, &Self->Location);
    const FVector Extent = ReadStructRefAs<FVector>(Stack, LocalExtent);
    FinishParms(Stack);
    FTraceHit Hit;
    // The trace's return value is not needed here. Without a level the record stays as
    // constructed, and the stores below still write it out, so the caller's variables never keep
    // old values.
    if (ULevel* Level = NativeLevel(Self, Native)) Level->TraceLine(Hit, Self, End, Start, Flags, Extent);
    StoreOut(HitLocation, Hit.Location);
    StoreOut(HitNormal, Hit.Normal);
    return WriteResult(Result, Hit.Actor);
}

// A zero-extent trace whose out operands change only for a blocking hit
// short of End; the extent operand is read and not used.
u32 TraceShortOfEnd(AActor* Self, FScriptFrame& Stack, void* Result, u32 Flags, const char* Native)
{
    u8* HitLocation = ReadOutParam(Stack);
    u8* HitNormal = ReadOutParam(Stack);
    u8 LocalEnd[16], LocalStart[16], LocalUnused[16];
    const FVector End = ReadStructRefAs<FVector>(Stack, LocalEnd);
    const FVector Start = ReadStructRefAs<FVector>(Stack, LocalStart, &Self->Location);
    // Reading the operand still matters: it moves the stack past it, so that FinishParms finds the
    // end of the parameters.
    ReadStructRef(Stack, LocalUnused);
    FinishParms(Stack);
    FTraceHit Hit;
    AActor* HitActor = nullptr;
    // TraceLine returns zero for a blocking hit. Both distances are measured from Start and
    // compared squared, which needs no root. With End 100 units away, a hit at 60 counts (3600 <
    // 10000), while one at exactly 100 does not. Without a level, without a hit or with a hit at
    // End, the out variables stay untouched and the result is None.
    if (ULevel* Level = NativeLevel(Self, Native))
        if (!Level->TraceLine(Hit, Self, End, Start, Flags, kZeroVector) &&
            (Hit.Location - Start).SizeSquared() < (End - Start).SizeSquared())
        {
            StoreOut(HitLocation, Hit.Location);
            StoreOut(HitNormal, Hit.Normal);
            HitActor = Hit.Actor;
        }
    return WriteResult(Result, HitActor);
}

// Returns 1 for a clear line and 0 for a blocked one. A missing level also gives 0, so script
// cannot tell that case from an obstacle.
u32 FastTraceWithFlags(AActor* Self, void* Result, u32 Flags, const FVector& End, const FVector& Start,
                       const char* Native)
{
    u32 Clear = 0;
    if (NativeLevel(Self, Native)) Clear = Self->FastTrace(End, Start, kZeroVector, Flags) ? 1 : 0;
    return WriteResult(Result, Clear);
}
} // namespace

// Unlike the natives built on TraceWithFlags, this one goes through AActor::Trace, which takes the
// script's switches as arguments instead of a fixed flag set.
u32 AActor::execTrace(FScriptFrame& Stack, void* Result)
{
    u8* HitLocation = ReadOutParam(Stack);
    u8* HitNormal = ReadOutParam(Stack);
    u8 LocalEnd[16], LocalStart[16], LocalExtent[16];
    const FVector End = ReadStructRefAs<FVector>(Stack, LocalEnd);
    const FVector Start = ReadStructRefAs<FVector>(Stack, LocalStart, &Location);
    // When the operand is left out, the actor's own CF_CollideActors bit decides whether other
    // actors are traced, giving 1 or 0.
    const u32 bTraceActors = ReadParamOr<u32>(Stack, (CollisionFlags & CF_CollideActors) ? 1 : 0);
    const FVector Extent = ReadStructRefAs<FVector>(Stack, LocalExtent);
    u8* MaterialOut = ReadOutParam(Stack);
    const s32 bSourceBlockTest = ReadParamOr<s32>(Stack, 0);
    const s32 bDropBit0 = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);

    // The material is always asked for (TRACE_Material): without a variable it
    // lands in a scratch value.
    UMaterial* Material = nullptr;
    // These start at zero because the stores below run on every path, including the one without a
    // level.
    FVector Loc = kZeroVector, Normal = kZeroVector;
    AActor* HitActor = nullptr;
    // The level serves only as a guard here and is not used further. The qualified call picks
    // AActor's own Trace, whatever a subclass may declare.
    if (NativeLevel(this, "Trace"))
        HitActor = AActor::Trace(Loc, Normal, End, Start, bTraceActors, Extent, &Material, bSourceBlockTest,
                                 bDropBit0);
    StoreOut(HitLocation, Loc);
    StoreOut(HitNormal, Normal);
    StoreOut(MaterialOut, Material);
    return WriteResult(Result, HitActor);
}
IMPLEMENT_NATIVE(AActor, Trace, 277)

u32 AActor::execFastTrace(FScriptFrame& Stack, void* Result)
{
    u8 LocalEnd[16], LocalStart[16];
    const FVector End = ReadStructRefAs<FVector>(Stack, LocalEnd);
    const FVector Start = ReadStructRefAs<FVector>(Stack, LocalStart, &Location);
    FinishParms(Stack);
    // The operands are already read and finished at this point, because the helper takes plain
    // vectors and never touches the stack.
    return FastTraceWithFlags(this, Result, kFastTraceFlags, End, Start, "FastTrace");
}
IMPLEMENT_NATIVE(AActor, FastTrace, 690)

u32 AActor::execFastTraceLevelOnly(FScriptFrame& Stack, void* Result)
{
    u8 LocalEnd[16], LocalStart[16];
    const FVector End = ReadStructRefAs<FVector>(Stack, LocalEnd);
    const FVector Start = ReadStructRefAs<FVector>(Stack, LocalStart, &Location);
    const s32 bMovers = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    // The switch replaces the whole flag set and does not add a bit to the default one.
    return FastTraceWithFlags(this, Result, bMovers ? kLevelOnlyMoversFlags : kLevelOnlyFlags, End, Start,
                              "FastTraceLevelOnly");
}
IMPLEMENT_NATIVE(AActor, FastTraceLevelOnly, 691)

u32 AActor::execTraceNPCVision(FScriptFrame& Stack, void* Result)
{
    // The helper reads every operand itself, so nothing may be read from the stack before this
    // call.
    return TraceWithFlags(this, Stack, Result, kNPCVisionFlags, "TraceNPCVision");
}
IMPLEMENT_NATIVE(AActor, TraceNPCVision, 866)

u32 AActor::execTracePawn(FScriptFrame& Stack, void* Result)
{
    return TraceWithFlags(this, Stack, Result, kPawnFlags, "TracePawn");
}
IMPLEMENT_NATIVE(AActor, TracePawn, 202)

u32 AActor::execTraceLasers(FScriptFrame& Stack, void* Result)
{
    // The script's location and normal variables keep their former values when nothing is hit
    // short of End, so they mean something only when an actor is returned.
    return TraceShortOfEnd(this, Stack, Result, kLaserFlags, "TraceLasers");
}
IMPLEMENT_NATIVE(AActor, TraceLasers, 1003)

u32 AActor::execTraceSniperBullet(FScriptFrame& Stack, void* Result)
{
    return TraceShortOfEnd(this, Stack, Result, kSniperBulletFlags, "TraceSniperBullet");
}
IMPLEMENT_NATIVE(AActor, TraceSniperBullet, 1002)

u32 AActor::execTraceTarget(FScriptFrame& Stack, void* Result)
{
    u8 LocalEnd[16], LocalStart[16];
    const FVector End = ReadStructRefAs<FVector>(Stack, LocalEnd);
    // Start has no fallback in this native, unlike the others that take one.
    const FVector Start = ReadStructRefAs<FVector>(Stack, LocalStart);
    AActor* Target = ReadParamOr<AActor*>(Stack, nullptr);
    const s32 FlagA = ReadParamOr<s32>(Stack, 0);
    const s32 FlagB = ReadParamOr<s32>(Stack, 0);
    const s32 FlagC = ReadParamOr<s32>(Stack, 0);
    FinishParms(Stack);
    // Starts as "not seen", which is also the answer when there is no level.
    u32 Seen = 0;
    if (NativeLevel(this, "TraceTarget"))
        Seen = HasLineOfSightTo(End, Start, Target, FlagA, FlagB, FlagC) ? 1 : 0;
    return WriteResult(Result, Seen);
}
IMPLEMENT_NATIVE(AActor, TraceTarget, 741)

u32 AActor::execTraceBone(FScriptFrame& Stack, void* Result)
{
    // The bone variable comes first in the operand list, ahead of location and normal.
    u8* BoneOut = ReadOutParam(Stack);
    u8* HitLocation = ReadOutParam(Stack);
    u8* HitNormal = ReadOutParam(Stack);
    u8 LocalEnd[16], LocalStart[16];
    const FVector End = ReadStructRefAs<FVector>(Stack, LocalEnd);
    const FVector Start = ReadStructRefAs<FVector>(Stack, LocalStart, &Location);
    u8* MaterialOut = ReadOutParam(Stack);
    const u32 bPassThrough = ReadParamOr<u32>(Stack, 0);
    const u32 bNearestOnly = ReadParamOr<u32>(Stack, 0);
    FinishParms(Stack);
    // The two switches are independent: each adds its own bit to the base set, so both, one or
    // neither may be in force.
    u32 Flags = kBoneFlags;
    if (bPassThrough) Flags |= TRACE_PassThrough;
    if (bNearestOnly) Flags |= TRACE_NearestOnly;
    FTraceHit Hit;
    if (ULevel* L = NativeLevel(this, "TraceBone")) L->TraceLine(Hit, this, End, Start, Flags, kZeroVector);
    // All four out operands are written whether or not something was hit, so a miss overwrites the
    // caller's variables with the record's initial values.
    StoreOut(BoneOut, Hit.Bone);
    StoreOut(HitLocation, Hit.Location);
    StoreOut(HitNormal, Hit.Normal);
    StoreOut(MaterialOut, Hit.Material);
    return WriteResult(Result, Hit.Actor);
}
IMPLEMENT_NATIVE(AActor, TraceBone, 740)

u32 AActor::execTraceOwnPrimitive(FScriptFrame& Stack, void* Result)
{
    // The point is read where its variable lies and written back there.
    u8 LocalPoint[16], LocalDirection[16];
    // The address is kept as well as the value, since a hit moves the script's point onto the
    // surface. Point is a copy, so the line is built from the value as it was passed in.
    u8* PointVariable = ReadStructRef(Stack, LocalPoint);
    const FVector Point = *reinterpret_cast<const FVector*>(PointVariable);
    u8* HitNormal = ReadOutParam(Stack);
    u8* MaterialOut = ReadOutParam(Stack);
    const FVector Direction = ReadStructRefAs<FVector>(Stack, LocalDirection);
    FinishParms(Stack);

    // The static mesh bit wins when both bits are set, and there is no second try: with that bit
    // set and a null StaticMesh, the collision primitive is not used and the result is 0.
    UPrimitive* Primitive = nullptr;
    if (CollisionFlags & kOwnStaticMesh)
        Primitive = StaticMesh;
    else if (CollisionFlags & kOwnCollisionPrimitive)
        Primitive = CollisionPrimitive;
    u32 Hit = 0;
    if (Primitive)
    {
        // From 1000 units out along the direction back to the point.
        const FVector Start = Point + Direction.NormalOrZero() * kOwnPrimitiveReach;
        // For a point at the origin and direction (0, 0, 5), the line starts at (0, 0, 1000) and
        // ends at the point, so a surface at height 20 is found and one below the point is not. A
        // zero direction leaves Start equal to Point.
        FTraceHit Record;
        if (Primitive->CheckLine(Record, this, Point, Start, kZeroVector, 0, 0) == 0)
        {
            // Written only on a hit; after a miss the point, normal and material variables are
            // unchanged and the result is 0.
            StoreOut(PointVariable, Record.Location);
            StoreOut(HitNormal, Record.Normal);
            StoreOut(MaterialOut, Record.Material);
            Hit = 1;
        }
    }
    return WriteResult(Result, Hit);
}
IMPLEMENT_INDEX_NATIVE(AActor, TraceOwnPrimitive, 688)
