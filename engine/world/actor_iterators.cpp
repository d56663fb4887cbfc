// The actor's iterator natives: script loops over the level's actor list,
// the actor's touching list, the collision structure's radius queries and
// the level's line collector.
#include "engine/world/actor_iterators.h"

#include "core/memory/memory_stack.h"
#include "engine/actor/actor_natives.h"
#include "engine/gameplay/info.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"

FScriptIteratorLoop::FScriptIteratorLoop(FScriptFrame& InStack) : Stack(InStack)
{
    const u32 Offset = Stack.ReadWord();
    BodyStart = Stack.Code;
    // The offset comes from the package: it must name a token inside this
    // function's code with something after it.
    if (!Stack.Node || !Stack.IsCodeOffset(Offset + 1))
    {
        appScriptFault(Stack, "iterator end offset outside the code");
        return;
    }
    EndOffset = s32(Offset);
}

bool FScriptIteratorLoop::RunBody()
{
    alignas(16) u8 Scratch[64];
    while (*Stack.Code != EX_IteratorPop && *Stack.Code != EX_IteratorNext)
    {
        Stack.Step(Stack.Object, Scratch);
        // A body stopped for bad byte code ends the loop.
        if (appIsScriptFaultCode(Stack.Code)) return false;
    }
    if (*Stack.Code++ == EX_IteratorPop) return false;
    Stack.Code = BodyStart;
    return true;
}

void FScriptIteratorLoop::Finish()
{
    Stack.Code = Stack.ScriptStart() + EndOffset + 1;
}

namespace
{
// The level, or null with a log line (the loop then runs over nothing).
ULevel* IteratorLevel(AActor* Actor, const char* Native)
{
    if (!Actor->Level) appLogNativeWithoutContext(Native, "level");
    return Actor->Level;
}

// The class operand: null or omitted means every actor.
UClass* ReadBaseClass(FScriptFrame& Stack)
{
    UClass* BaseClass = ReadParamOr<UClass*>(Stack, nullptr);
    return BaseClass ? BaseClass : AActor::StaticClass();
}

// The operands the radius iterators start with: class, out actor, radius
// and origin (Location when omitted).
struct FRadiusOperands
{
    UClass* BaseClass;
    u8* OutActor;
    float Radius;
    FVector Origin;
};
FRadiusOperands ReadRadiusOperands(FScriptFrame& Stack, const FVector& Location)
{
    FRadiusOperands Out;
    Out.BaseClass = ReadBaseClass(Stack);
    Out.OutActor = ReadOutParam(Stack);
    Out.Radius = ReadParamOr<float>(Stack, 0.0f);
    u8 LocalOrigin[16];
    Out.Origin = ReadStructRefAs<FVector>(Stack, LocalOrigin, &Location);
    return Out;
}

// Walks the level's actor list by index from First, reading the count afresh
// at every step (actors the body spawns are visited too) and skipping null
// slots; Accept filters the candidates.
template <class FAccept>
void RunLevelListLoop(FScriptFrame& Stack, u8* OutActor, ULevel* Level, s32 First, FAccept&& Accept)
{
    s32 Index = First;
    RunActorIteratorLoop(Stack, OutActor,
                         [&]() -> AActor*
                         {
                             while (Level && Index < Level->Actors.Num())
                             {
                                 AActor* Candidate = Level->Actors[Index++];
                                 if (Candidate && Accept(Candidate)) return Candidate;
                             }
                             return nullptr;
                         });
}

// A record of a hit list that the body may have destroyed meanwhile: the
// level frees destroyed actors only after the tick, so the record's actor is
// still readable and a deleted one is skipped.
bool IsLiveHit(const FTraceHit* Hit)
{
    return Hit->Actor && !Hit->Actor->IsBeingDeleted();
}

// Walks a hit list of the collision structure; Accept filters the records.
template <class FAccept>
void RunHitListLoop(FScriptFrame& Stack, u8* OutActor, FTraceHit* List, FAccept&& Accept)
{
    FTraceHit* Hit = List;
    RunActorIteratorLoop(Stack, OutActor,
                         [&]() -> AActor*
                         {
                             while (Hit)
                             {
                                 FTraceHit* Record = Hit;
                                 Hit = Hit->Next;
                                 if (IsLiveHit(Record) && Accept(Record->Actor)) return Record->Actor;
                             }
                             return nullptr;
                         });
}

u32 RunTraceActors(AActor* Self, FScriptFrame& Stack, u32 TraceFlags, const char* Native)
{
    UClass* BaseClass = ReadBaseClass(Stack);
    u8* OutActor = ReadOutParam(Stack);
    u8* OutLocation = ReadOutParam(Stack);
    u8* OutNormal = ReadOutParam(Stack);
    u8 LocalEnd[16], LocalStart[16], LocalExtent[16];
    const FVector End = ReadStructRefAs<FVector>(Stack, LocalEnd);
    const FVector Start = ReadStructRefAs<FVector>(Stack, LocalStart, &Self->Location);
    const FVector Zero{0, 0, 0, 0};
    const FVector Extent = ReadStructRefAs<FVector>(Stack, LocalExtent, &Zero);
    FinishParms(Stack);

    FScopedStackMark Mark(GMainMemoryStack);
    ULevel* Level = IteratorLevel(Self, Native);
    FTraceHit* Hit = Level
                         ? Level->CollectLineHits(GMainMemoryStack, End, Start, Extent,
                                                  static_cast<AActor*>(Self->LevelInfo), TraceFlags, Self, 0)
                         : nullptr;
    FScriptIteratorLoop Loop(Stack);
    if (!Loop.Valid()) return NR_NoValue;
    // One record a pass: a record that does not qualify sets no outputs, yet
    // the body still runs for it.
    for (; Hit; Hit = Hit->Next)
    {
        if (IsLiveHit(Hit) && Hit->Actor->IsA(BaseClass))
        {
            StoreActorRef(OutActor, Hit->Actor);
            if (OutLocation) std::memcpy(OutLocation, &Hit->Location, sizeof(FVector));
            if (OutNormal) std::memcpy(OutNormal, &Hit->Normal, sizeof(FVector));
        }
        if (!Loop.RunBody()) return NR_NoValue;
    }
    Loop.Finish();
    StoreActorRef(OutActor, nullptr);
    return NR_NoValue;
}

// AllActors and DynamicActors (from FirstDynamicActor): class, out actor and
// an optional tag (None: any).
u32 RunTaggedActors(AActor* Self, FScriptFrame& Stack, bool bDynamic, const char* Native)
{
    UClass* BaseClass = ReadBaseClass(Stack);
    u8* OutActor = ReadOutParam(Stack);
    const FName MatchTag = ReadParamOr<FName>(Stack, FName(NAME_None));
    FinishParms(Stack);
    // The class walk is skipped for the actor class itself (AllActors only).
    const bool AnyClass = !bDynamic && BaseClass == AActor::StaticClass();
    ULevel* Level = IteratorLevel(Self, Native);
    RunLevelListLoop(Stack, OutActor, Level, bDynamic && Level ? Level->FirstDynamicActor : 0,
                     [&](AActor* Candidate)
                     {
                         return (AnyClass || Candidate->IsA(BaseClass)) &&
                                (MatchTag == FName(NAME_None) || MatchTag == Candidate->Tag);
                     });
    return NR_NoValue;
}

bool IsDormant(const AActor* Actor)
{
    return (Actor->RuntimeFlags & RF_Dormant) != 0;
}

// A line from Origin to the candidate for Self as source hits nothing or the
// candidate itself.
bool CanSee(ULevel* Level, AActor* Self, const FVector& Origin, AActor* Candidate, u32 TraceFlags)
{
    FTraceHit Hit;
    const FVector Zero{0, 0, 0, 0};
    Level->TraceLine(Hit, Self, Candidate->Location, Origin, TraceFlags, Zero);
    return !Hit.Actor || Hit.Actor == Candidate;
}
} // namespace

u32 AActor::execAllActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunTaggedActors(this, Stack, false, "AllActors");
}
IMPLEMENT_NATIVE(AActor, AllActors, 304)

u32 AActor::execDynamicActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunTaggedActors(this, Stack, true, "DynamicActors");
}
IMPLEMENT_INDEX_NATIVE(AActor, DynamicActors, 313)

u32 AActor::execChildActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UClass* BaseClass = ReadBaseClass(Stack);
    u8* OutActor = ReadOutParam(Stack);
    FinishParms(Stack);
    ULevel* L = IteratorLevel(this, "ChildActors");
    RunLevelListLoop(Stack, OutActor, L, 0,
                     [&](AActor* Candidate)
                     {
                         return Candidate->IsA(BaseClass) &&
                                // The walk stops on an owner cycle (loaded data may hold one).
                                IsInActorChain(Candidate, this, &AActor::Owner);
                     });
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, ChildActors, 305)

u32 AActor::execBasedActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UClass* BaseClass = ReadBaseClass(Stack);
    u8* OutActor = ReadOutParam(Stack);
    FinishParms(Stack);
    RunLevelListLoop(Stack, OutActor, IteratorLevel(this, "BasedActors"), 0,
                     [&](AActor* Candidate) { return Candidate->IsA(BaseClass) && Candidate->Base == this; });
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, BasedActors, 306)

u32 AActor::execTouchingActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    UClass* BaseClass = ReadBaseClass(Stack);
    u8* OutActor = ReadOutParam(Stack);
    FinishParms(Stack);
    const bool AnyClass = BaseClass == AActor::StaticClass();
    s32 Index = 0;
    // The count is read afresh: entries the body adds are seen.
    RunActorIteratorLoop(Stack, OutActor,
                         [&]() -> AActor*
                         {
                             while (Index < Touching.Num())
                             {
                                 AActor* Candidate = Touching[Index++];
                                 if (Candidate && (AnyClass || Candidate->IsA(BaseClass))) return Candidate;
                             }
                             return nullptr;
                         });
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, TouchingActors, 307)

u32 AActor::execRadiusActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FRadiusOperands Op = ReadRadiusOperands(Stack, Location);
    FinishParms(Stack);
    RunLevelListLoop(Stack, Op.OutActor, IteratorLevel(this, "RadiusActors"), 0,
                     [&](AActor* Candidate)
                     {
                         if (!Candidate->IsA(Op.BaseClass)) return false;
                         const float Reach = Op.Radius + Candidate->CollisionRadius;
                         return (Candidate->Location - Op.Origin).SizeSquared() < Reach * Reach;
                     });
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, RadiusActors, 310)

u32 AActor::execVisibleActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FRadiusOperands Op = ReadRadiusOperands(Stack, Location);
    FinishParms(Stack);
    ULevel* L = IteratorLevel(this, "VisibleActors");
    RunLevelListLoop(Stack, Op.OutActor, L, 0,
                     [&](AActor* Candidate)
                     {
                         if (IsDormant(Candidate) || !Candidate->IsA(Op.BaseClass)) return false;
                         // Radius 0 sets no distance limit.
                         if (Op.Radius != 0.0f &&
                             (Candidate->Location - Op.Origin).SizeSquared() >= Op.Radius * Op.Radius)
                             return false;
                         return CanSee(L, this, Op.Origin, Candidate, TRACE_WorldSight);
                     });
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, VisibleActors, 311)

u32 AActor::execVisibleCollidingActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FRadiusOperands Op = ReadRadiusOperands(Stack, Location);
    u8 LocalView[16];
    const u32 bSkipDormant = ReadParamOr<u32>(Stack, 0);
    const float ConeCosine = ReadParamOr<float>(Stack, 0.0f);
    const FRotator ViewRotation = ReadStructRefAs<FRotator>(Stack, LocalView, &Rotation);
    const u32 bAltTrace = ReadParamOr<u32>(Stack, 0);
    FinishParms(Stack);
    FScopedStackMark Mark(GMainMemoryStack);
    ULevel* L = IteratorLevel(this, "VisibleCollidingActors");
    FTraceHit* List =
        L && L->CollisionStructure
            ? L->CollisionStructure->QueryRadiusByClass(GMainMemoryStack, Op.Origin, 0, Op.BaseClass,
                                                        &ViewRotation, Op.Radius, ConeCosine)
            : nullptr;
    RunHitListLoop(Stack, Op.OutActor, List,
                   [&](AActor* Candidate)
                   {
                       return (!bSkipDormant || !IsDormant(Candidate)) &&
                              CanSee(L, this, Op.Origin, Candidate,
                                     bAltTrace ? TRACE_Pawns | TRACE_ActorsB : TRACE_World);
                   });
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, VisibleCollidingActors, 312)

u32 AActor::execCollidingRadiusActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const FRadiusOperands Op = ReadRadiusOperands(Stack, Location);
    FinishParms(Stack);
    FScopedStackMark Mark(GMainMemoryStack);
    ULevel* L = IteratorLevel(this, "CollidingRadiusActors");
    FTraceHit* List = L && L->CollisionStructure
                          ? L->CollisionStructure->QueryRadiusByClass(GMainMemoryStack, Op.Origin, 0,
                                                                      Op.BaseClass, nullptr, Op.Radius, 0.0f)
                          : nullptr;
    RunHitListLoop(Stack, Op.OutActor, List, [](AActor*) { return true; });
    return NR_NoValue;
}
IMPLEMENT_INDEX_NATIVE(AActor, CollidingRadiusActors, 321)

u32 AActor::execTargetableActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    u8* OutActor = ReadOutParam(Stack);
    const float Radius = ReadParamOr<float>(Stack, 0.0f);
    u8 LocalOrigin[16], LocalView[16];
    const FVector Origin = ReadStructRefAs<FVector>(Stack, LocalOrigin, &Location);
    const u32 bSkipDormant = ReadParamOr<u32>(Stack, 0);
    const float ConeCosine = ReadParamOr<float>(Stack, 0.0f);
    const FRotator ViewRotation = ReadStructRefAs<FRotator>(Stack, LocalView, &Rotation);
    (void)ReadParamOr<AActor*>(Stack, nullptr); // read, not used
    FinishParms(Stack);
    FScopedStackMark Mark(GMainMemoryStack);
    ULevel* L = IteratorLevel(this, "TargetableActors");
    FTraceHit* List = L && L->CollisionStructure
                          ? L->CollisionStructure->QueryRadiusAll(GMainMemoryStack, Origin, 0, &ViewRotation,
                                                                  Radius, ConeCosine)
                          : nullptr;
    RunHitListLoop(Stack, OutActor, List,
                   [&](AActor* Candidate) { return !bSkipDormant || !IsDormant(Candidate); });
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, TargetableActors, 1208)

u32 AActor::execTraceActors(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunTraceActors(this, Stack, TRACE_Blocking, "TraceActors");
}
IMPLEMENT_NATIVE(AActor, TraceActors, 309)

u32 AActor::execTraceActorsExtended(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    return RunTraceActors(this, Stack, TRACE_Blocking | TRACE_PrimitiveActors, "TraceActorsExtended");
}
IMPLEMENT_INDEX_NATIVE(AActor, TraceActorsExtended, 274)
