// The walking vehicles, the battle suit and the AI professional ticking
// their mounted actors; the creature's surroundings probe and line check
// against one actor; the stalactite's level trace for script.
#include "framework/framework_classes.h"
#include "game/creatures.h"

#include "core/natives/natives_operands.h"
#include "engine/actor/actor_natives.h"
#include "engine/render/model.h"
#include "engine/world/level.h"
#include "engine/world/collision/trace_hit.h"

namespace
{

// Taking extents and CollisionHeight as half sizes, the probe box spans from Z - CollisionHeight +
// 15 to Z + CollisionHeight + 15: the raise of 20 less or plus the shortening of 5. Its underside
// therefore stays 15 units above the creature's own.
constexpr float kProbeRaise = 20.0f;
constexpr float kProbeWiden = 10.0f;
constexpr float kProbeShorten = 5.0f;
constexpr u32 kProbeCheckFlags = TRACE_GroupSelect;
// Compared with a squared length, so it stands for a horizontal part of about 0.0003.
constexpr float kProbeNormalEpsilonSquared = 1e-7f;
constexpr u32 kLineCheckFlags = TRACE_BlockingActors;
constexpr u32 kStalactiteTraceFlags = TRACE_Blocking | TRACE_BoundPrimitivesB | TRACE_GroupC;
// The trace natives' bool widens either set of flags by this bit.
constexpr u32 kTraceWideningBit = TRACE_NearestOnly;
// The suit ticks its six actors in this order.
constexpr s32 kSuitTickOrder[KVT_SUIT_ACTORS] = {0, 2, 1, 3, 5, 4};

void TickIfMounted(AActor* Mounted, float DeltaTime, s32 TickType)
{
    if (Mounted) TickMountedActor(Mounted, DeltaTime, TickType);
}

// The operands of the two trace natives: the three outs, the end, the start
// (the actor's location when left out), the widening bool and the extent
// (zero when left out).
struct FTraceNativeOperands
{
    u8* BoneOut;
    u8* LocationOut;
    u8* NormalOut;
    FVector End;
    FVector Start;
    bool bWide;
    FVector Extent;

    // Each read advances the script stack, so the reads must keep the order of the script call's
    // arguments, with FinishParms after the last one.
    FTraceNativeOperands(FScriptFrame& Stack, const AActor* Self)
    {
        BoneOut = ReadOutParam(Stack);
        LocationOut = ReadOutParam(Stack);
        NormalOut = ReadOutParam(Stack);
        // Scratch space for the three struct reads; the vectors are copied into the members before
        // it goes out of scope.
        u8 LocalEnd[16], LocalStart[16], LocalExtent[16];
        End = ReadStructRefAs<FVector>(Stack, LocalEnd);
        Start = ReadStructRefAs<FVector>(Stack, LocalStart, &Self->Location);
        bWide = ReadParamOr<u32>(Stack, 0) != 0;
        Extent = ReadStructRefAs<FVector>(Stack, LocalExtent, &kZeroVector);
        FinishParms(Stack);
    }
    void StoreHit(const FTraceHit& Hit) const
    {
        StoreOut(BoneOut, Hit.Bone);
        StoreOut(LocationOut, Hit.Location);
        StoreOut(NormalOut, Hit.Normal);
    }
};

} // namespace

s32 AKVTAbstractSkrel::Tick(float DeltaTime, s32 TickType)
{
    AEPawn::Tick(DeltaTime, TickType);
    // The mount is read after the pawn's tick, so one cleared during that tick is skipped.
    TickIfMounted(MountedActor1, DeltaTime, TickType);
    return 1;
}

s32 AKVTAbstractTromk::Tick(float DeltaTime, s32 TickType)
{
    AEPawn::Tick(DeltaTime, TickType);
    TickIfMounted(MountedActor1, DeltaTime, TickType);
    // With the bit clear the second and third mounts stay unticked even when they are set.
    if (WalkerFlags & WALKER_TicksAllMounts)
    {
        TickIfMounted(MountedActor2, DeltaTime, TickType);
        TickIfMounted(MountedActor3, DeltaTime, TickType);
    }
    return 1;
}

s32 AKVTAbstractBattleSuit::Tick(float DeltaTime, s32 TickType)
{
    AEPawn::Tick(DeltaTime, TickType);
    // Each slot is tested on its own, so an empty one does not stop those after it.
    for (s32 Slot : kSuitTickOrder)
        TickIfMounted(SuitActors[Slot], DeltaTime, TickType);
    return 1;
}

bool AKVTAbstractGrolm::ProbeSurroundings()
{
    FTraceHit Hit;
    if (Level)
    {
        const FVector Centre = Location + FVector{0.0f, 0.0f, kProbeRaise, 0.0f};
        const float Side = CollisionRadius + kProbeWiden;
        Level->CheckPointNearest(Hit, Centre, FVector{Side, Side, CollisionHeight - kProbeShorten, 0.0f},
                                 kProbeCheckFlags, LevelInfo, true);
    }
    // Z is dropped before normalising, so a slanted normal still gives a full-length push: (0.6,
    // 0, 0.8) becomes (1, 0, 0). A purely vertical normal gives zero, which also replaces the push
    // of an earlier call.
    const FVector Flat{Hit.Normal.X, Hit.Normal.Y, 0.0f, 0.0f};
    PushDirection = Flat.SizeSquared() < kProbeNormalEpsilonSquared ? kZeroVector : Flat.NormalOrZero();
    // Independent of the push: touching an actor with a vertical normal answers true with
    // PushDirection zero.
    return Hit.Actor != nullptr;
}

bool AKVTAbstractGrolm::LineCheckActorHit(FTraceHit& Hit, const FVector& End, const FVector& Start,
                                          bool bWide, const FVector& Extent)
{
    // Mended: without LineCheckActor there is nothing to check against.
    if (!LineCheckActor) return false;
    const u32 Flags = kLineCheckFlags | (bWide ? kTraceWideningBit : 0u);
    // A null primitive means the actor does not take part in a trace with these flags, which
    // counts as a miss.
    UPrimitive* Primitive = LineCheckActor->AcceptsTrace(this, Flags);
    // CheckLine answers 0 for a hit, hence the comparison.
    return Primitive && Primitive->CheckLine(Hit, LineCheckActor, End, Start, Extent, Flags, 0) == 0;
}

u32 AKVTAbstractGrolm::execProbeSurroundings(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    return WriteBool(Result, ProbeSurroundings());
}
IMPLEMENT_INDEX_NATIVE(AKVTAbstractGrolm, ProbeSurroundings, 1609)

u32 AKVTAbstractGrolm::execLineCheckActor(FScriptFrame& Stack, void* Result)
{
    // The operands are read before the check, so the script stack is consumed on a miss too.
    const FTraceNativeOperands Operands(Stack, this);
    FTraceHit Hit;
    // A miss returns before StoreHit and leaves the script's out variables as they were.
    if (!LineCheckActorHit(Hit, Operands.End, Operands.Start, Operands.bWide, Operands.Extent))
        return WriteResult(Result, static_cast<AActor*>(nullptr));
    Operands.StoreHit(Hit);
    return WriteResult(Result, Hit.Actor);
}
IMPLEMENT_INDEX_NATIVE(AKVTAbstractGrolm, LineCheckActor, 1606)

u32 AKVTAbstractStalactite::execTraceHit(FScriptFrame& Stack, void* Result)
{
    const FTraceNativeOperands Operands(Stack, this);
    const u32 Flags = kStalactiteTraceFlags | (Operands.bWide ? kTraceWideningBit : 0u);
    FTraceHit Hit;
    if (Level) Level->TraceLine(Hit, this, Operands.End, Operands.Start, Flags, Operands.Extent);
    // Unlike the line check, this stores on a miss too, so the outs then receive whatever Hit
    // holds.
    Operands.StoreHit(Hit);
    return WriteResult(Result, Hit.Actor);
}
// Compiled script calls the native by this number, so it must match the script declaration.
IMPLEMENT_INDEX_NATIVE(AKVTAbstractStalactite, TraceHit, 1604)
