// Level housekeeping: actor pools (parking actors instead of destroying
// them), compaction of the actor list, the batch purge of destroyed actors
// and the scene render's nearby-actor list.
#include "core/base/trace.h"
#include "core/object/class.h"
#include "core/text/output_device.h"
#include "engine/actor/actor.h"
#include "engine/mesh/mesh.h"
#include "engine/render/actor_render_record.h"
#include "engine/gameplay/volumes.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"
#include "engine/actor/engine_helpers.h"

#include <cstring>
#include <new>

s32 GZoneRenderLists = 1;

namespace
{

FPurgeClearHook GPurgeClearHooks[MAX_PURGE_CLEAR_HOOKS];
s32 GPurgeClearHookCount = 0;

// Parking steps 1 and 2: no render leaves, parked and hidden from sight,
// outside every zone, not ticked.
void ParkFlags(AActor* Actor)
{
    Actor->RenderLeaves.Empty();
    Actor->ListFlags |= LF_PoolA;
    Actor->RuntimeFlags |= RF_Dormant;
    Actor->ZoneNumber = 0;
    Actor->ListFlags |= LF_SkipTick;
    Actor->ListFlags &= ~LF_PoolDormant;
}

// Parking step 3: out of the collision structure.
void ParkCollision(ULevel* Level, AActor* Actor)
{
    if ((Actor->CollisionFlags & CF_CollideActors) && Level->CollisionStructure)
        Level->CollisionStructure->RemoveActor(Actor);
}

} // namespace

void RegisterPurgeClearHook(FPurgeClearHook Hook)
{
    for (s32 i = 0; i < GPurgeClearHookCount; i++)
        if (GPurgeClearHooks[i] == Hook) return;
    check(GPurgeClearHookCount < MAX_PURGE_CLEAR_HOOKS);
    if (GPurgeClearHookCount < MAX_PURGE_CLEAR_HOOKS) GPurgeClearHooks[GPurgeClearHookCount++] = Hook;
}

void UnregisterPurgeClearHook(FPurgeClearHook Hook)
{
    for (s32 i = 0; i < GPurgeClearHookCount; i++)
        if (GPurgeClearHooks[i] == Hook)
        {
            GPurgeClearHooks[i] = GPurgeClearHooks[--GPurgeClearHookCount];
            return;
        }
}

void ULevel::AddActorInPool(AActor* Actor)
{
    if (!Actor)
    {
        GLogDevice->Printf("AddActorInPool received a null actor.");
        return;
    }
    const FName Key = Actor->GetClass()->GetFName();
    FActorPool** Existing = ActorPools.Find(Key);
    // Parking an actor twice listed it twice and the ring revived it twice.
    if (Existing && *Existing && (*Existing)->Actors.ContainsItem(Actor)) return;

    // By hash in hashed-name mode, where the class name prints as its hash.
    if (appClassNameIs(Actor->GetClass(), "ELightSpawnable"))
    {
        // Released with the global delete, as the actor's owned block is.
        Actor->OwnedBlockA = new (::operator new(sizeof(FActorRenderRecord))) FActorRenderRecord(Actor);
    }
    ParkFlags(Actor);
    ParkCollision(this, Actor);
    PooledTickActors.Remove(Actor);

    if (Existing && *Existing)
    {
        (*Existing)->Actors.AddItem(Actor);
        return;
    }
    FActorPool* Pool = new ("FActorPool") FActorPool{0, {}};
    Pool->Actors.AddItem(Actor);
    if (Actor->IsA(AEmitter::StaticClass())) static_cast<AEmitter*>(Actor)->InitializeEmitter();
    ActorPools.Set(Key, Pool);
}

bool ULevel::DestroyActorInPool(AActor* Actor)
{
    ParkFlags(Actor);
    Actor->SetBase(nullptr, {0, 0, 1, 0}, 1, 0);
    ParkCollision(this, Actor);
    Actor->CallEvent(Actor->FindEventFunction(FName::FromText("PoolDestroy"), 0), nullptr);
    return PooledTickActors.Remove(Actor);
}

void ULevel::ReleaseActorPools()
{
    for (auto& Pair : ActorPools)
        if (Pair.Value)
        {
            Pair.Value->Actors.Empty();
            delete Pair.Value;
            Pair.Value = nullptr;
        }
}

void ULevel::CompactActorList()
{
    if (Actors.Num() <= COMPACT_ACTOR_SLOTS) return;
    if (GZoneRenderLists) NearbyListDirty = 1;
    if (GTickListMode == 0)
        for (FTickRow& Row : TickRows)
            Row.ActorIndices.Empty();
    s32 Write = FirstDynamicActor;
    for (s32 Read = FirstDynamicActor; Read < Actors.Num(); Read++)
    {
        AActor* Actor = Actors[Read];
        if (!Actor || Actor->IsBeingDeleted()) continue;
        Actors[Write] = Actor;
        Actor->LevelIndex = Write;
        if (GTickListMode == 0) AssignTickRow(Actor, Write);
        Write++;
    }
    if (Write != Actors.Num()) Actors.Remove(Write, Actors.Num() - Write);
}

void ULevel::PurgeDestroyedActors(s32 bForce)
{
    if (!bForce && !GUseCollisionHash) CompactActorList();
    if (!PendingDestroy) return;
    if (!GUseCollisionHash)
    {
        s32 Pending = 0;
        for (AActor* Actor = PendingDestroy; Actor; Actor = Actor->NextDestroyed)
            Pending++;
        if (Pending < PURGE_BATCH && !bForce) return;
    }
    for (AActor* Actor : Actors)
        if (Actor) Actor->GetClass()->ClearDeletedReferences(Actor);
    // The property walk misses native pointers; their owners clear them.
    for (s32 i = 0; i < GPurgeClearHookCount; i++)
        GPurgeClearHooks[i](this);
    if (GUseCollisionHash)
    {
        PendingDestroy = nullptr;
        return;
    }
    while (PendingDestroy)
    {
        AActor* Actor = PendingDestroy;
        PendingDestroy = Actor->NextDestroyed;
        if (Actor->MeshInstance)
        {
            UObject::DeleteObject(Actor->MeshInstance, 3);
            Actor->MeshInstance = nullptr;
        }
        UObject::DeleteObject(Actor, 3);
    }
}

void ULevel::AddNearbyActorIndex(u16 Index)
{
    for (u16& Entry : NearbyActorIndices)
        if (Entry == 0)
        {
            Entry = Index;
            return;
        }
    NearbyActorIndices.AddItem(Index);
}

void ULevel::RemoveNearbyActor(AActor* Actor)
{
    // The list keeps 16-bit indices: an actor beyond them cannot be listed.
    check(Actor->LevelIndex >= 0 && Actor->LevelIndex <= 0xFFFF);
    for (u16& Entry : NearbyActorIndices)
        if (Entry == u16(Actor->LevelIndex))
        {
            Entry = 0;
            return;
        }
}
