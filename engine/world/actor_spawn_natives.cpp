// Script spawning, pools, destruction and the timer: the natives choose the
// defaults and apply the script-visible details (the spawn tag, the pool
// answer of Destroy); the level does the work.
#include "core/base/address_word.h"
#include "engine/actor/actor_natives.h"
#include "engine/world/level.h"

u32 AActor::execSpawn(FScriptFrame& Stack, void* Result)
{
    UClass* SpawnClass = ReadParamOr<UClass*>(Stack, nullptr);
    AActor* SpawnOwner = ReadParamOr<AActor*>(Stack, nullptr);
    const FName SpawnTag = ReadParamOr<FName>(Stack, FName(NAME_None));
    u8 LocalLocation[16], LocalRotation[16];
    const FVector& SpawnLocation = ReadStructRefAs<FVector>(Stack, LocalLocation, &Location);
    const FRotator& SpawnRotation = ReadStructRefAs<FRotator>(Stack, LocalRotation, &Rotation);
    FinishParms(Stack);

    AActor* New = nullptr;
    if (SpawnClass)
        if (ULevel* L = NativeLevel(this, "Spawn"))
        {
            // The new actor's instigator is the spawner's; a pawn is its own
            // (script cannot store an address in the 32-bit word here), so
            // its weapon and the weapon's shots name the pawn.
            AActor* Instigator = (KindFlags & KF_Pawn) ? this : appWordToPointer<AActor>(SpawnLink);
            New = L->SpawnActor(SpawnClass, FName(NAME_None), SpawnLocation, SpawnRotation, nullptr, 0,
                                SpawnOwner, Instigator);
            if (New) New->Tag = SpawnTag;
        }
    return WriteResult(Result, New);
}
IMPLEMENT_NATIVE(AActor, Spawn, 278)

u32 AActor::execSpawnFromPool(FScriptFrame& Stack, void* Result)
{
    UClass* PoolClass = ReadParamOr<UClass*>(Stack, nullptr);
    AActor* ZoneSource = ReadParamOr<AActor*>(Stack, nullptr);
    u8 LocalLocation[16], LocalRotation[16];
    const FVector& SpawnLocation = ReadStructRefAs<FVector>(Stack, LocalLocation, &Location);
    const FRotator& SpawnRotation = ReadStructRefAs<FRotator>(Stack, LocalRotation, &Rotation);
    AActor* NewOwner = ReadParamOr<AActor*>(Stack, nullptr);
    FinishParms(Stack);

    AActor* Revived = nullptr;
    if (PoolClass)
        if (ULevel* L = NativeLevel(this, "SpawnFromPool"))
            Revived = L->SpawnActorFromPool(PoolClass, ZoneSource, SpawnLocation, SpawnRotation, NewOwner);
    return WriteResult(Result, Revived);
}
IMPLEMENT_NATIVE(AActor, SpawnFromPool, 770)

u32 AActor::execAddInPool(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    FinishParms(Stack);
    if (ULevel* L = NativeLevel(this, "AddInPool")) L->AddActorInPool(this);
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, AddInPool, 798)

u32 AActor::execDestroyInPool(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    u32 Parked = 0;
    if (ULevel* L = NativeLevel(this, "DestroyInPool")) Parked = L->DestroyActorInPool(this) ? 1 : 0;
    return WriteResult(Result, Parked);
}
IMPLEMENT_NATIVE(AActor, DestroyInPool, 771)

u32 AActor::execDestroy(FScriptFrame& Stack, void* Result)
{
    FinishParms(Stack);
    // The script may keep the actor (park it in its pool) instead.
    struct
    {
        u32 bKept;
    } Parms{0};
    CallEvent(FindEventFunction(FName::FromText("DestroyActorPool", 1), 0), &Parms);
    // A kept actor reports false (not destroyed) rather than leaving the
    // caller's destination as it was.
    u32 Destroyed = 0;
    if (!Parms.bKept)
        if (ULevel* L = NativeLevel(this, "Destroy")) Destroyed = L->DestroyActor(this, 0) ? 1 : 0;
    return WriteResult(Result, Destroyed);
}
IMPLEMENT_NATIVE(AActor, Destroy, 279)

u32 AActor::execSetTimer(FScriptFrame& Stack, void* Result)
{
    (void)Result;
    const float NewTimerRate = ReadParamOr<float>(Stack, 0.0f);
    const u32 bLoop = ReadParamOr<u32>(Stack, 0);
    FinishParms(Stack);
    TimerElapsed = 0.0f;
    TimerInterval = NewTimerRate;
    if (bLoop)
        RuntimeFlags |= RF_TimerRepeats;
    else
        RuntimeFlags &= ~RF_TimerRepeats;
    return NR_NoValue;
}
IMPLEMENT_NATIVE(AActor, SetTimer, 280)
