// The actor life cycle: spawning with the start-up events, the fit and the
// encroachment test; reviving pooled actors; destroying in order onto the
// pending-destroy list that the level's purge frees.
#include "core/base/address_word.h"
#include "core/base/trace.h"
#include "core/object/class.h"
#include "core/script/script.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/volumes.h"
#include "engine/runtime/engine.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/level.h"

FRenderCompanion GRenderCompanion = {};

namespace
{
// Flag bits read and written here (the level code's reading of the words).
constexpr u32 kStatic = 0x8000;                      // RuntimeFlags bit 15
constexpr u32 kInPool = RF_Dormant;                  // RuntimeFlags bit 16
constexpr u32 kNoDelete = 0x20000;                   // RuntimeFlags bit 17
constexpr u32 kFitOnPlace = 0x8000;                  // AttachFlags bit 15
constexpr u32 kBeingDestroyed = 0x100000;            // AttachFlags bit 20
constexpr u32 kGroupMember = 0x40;                   // ListFlags bit 6
constexpr u32 kSkipTick = LF_SkipTick;               // ListFlags bit 7
constexpr u32 kKeepsRenderIndex = 0x1000;            // ListFlags bit 12
constexpr u32 kPoolRevived = 0x20 | 0x1000 | 0x2000; // ListFlags bits 5, 12, 13
constexpr u32 kZoneHidden = 0x1000;                  // ListFlags bit 12, as the scene's zone pass reads it
constexpr u8 kPhysicsSpider = 4;

void RaiseEvent(UObject* Object, const char* Name, void* Parms = nullptr)
{
    Object->CallEvent(Object->FindEventFunction(FName::FromText(Name), 0), Parms);
}

// The group that Member belongs to, by its "GetGroupAI" answer.
AActor* GroupOf(AActor* Member)
{
    struct
    {
        AActor* Group;
    } Parms{nullptr};
    RaiseEvent(Member, "GetGroupAI", &Parms);
    return Parms.Group;
}

// The start-up both spawning paths share: state frame, OnSpawned,
// "PreBeginPlay", "BeginPlay".
void StartUp(AActor* Actor)
{
    Actor->CreateStateFrame();
    Actor->OnSpawned();
    RaiseEvent(Actor, "PreBeginPlay");
    RaiseEvent(Actor, "BeginPlay");
}
} // namespace

void ULevel::AddToCollision(AActor* Actor)
{
    if ((Actor->CollisionFlags & CF_CollideActors) && CollisionStructure) CollisionStructure->AddActor(Actor);
}

void ULevel::RemoveFromCollision(AActor* Actor)
{
    if ((Actor->CollisionFlags & CF_CollideActors) && CollisionStructure)
        CollisionStructure->RemoveActor(Actor);
}

AActor* ULevel::SpawnActor(UClass* Class, FName Name, const FVector& SpawnLocation,
                           const FRotator& SpawnRotation, AActor* Template, s32 bNoCollisionFail,
                           AActor* SpawnOwner, AActor* SpawnInstigator)
{
    if (!Class || (Class->ClassFlags & CLASS_Abstract) || !Class->IsChildOf(AActor::StaticClass()))
        return nullptr;
    // The class's default data is no constructed actor: its values are read
    // through the bytes, as are a template's.
    UObject* Default = Class->GetDefaultObject();
    if (!Default || (appObjectField(Default, &AActor::RuntimeFlags) & (kStatic | kNoDelete))) return nullptr;
    UObject* Source = Template ? static_cast<UObject*>(Template) : Default;

    FVector Location = SpawnLocation;
    if (!bNoCollisionFail && ((appObjectField(Source, &AActor::CollisionFlags) & CF_CollideWorld) ||
                              (appObjectField(Source, &AActor::AttachFlags) & kFitOnPlace)))
    {
        const float Radius = appObjectField(Source, &AActor::CollisionRadius);
        const FVector Extent{Radius, Radius, appObjectField(Source, &AActor::CollisionHeight), 0.0f};
        if (!AdjustSpotForExtent(Extent, Location)) return nullptr;
    }

    const s32 Index = Actors.AddZeroed(1);
    AActor* Actor =
        static_cast<AActor*>(UObject::CreateObject(Class, Outer, Name, 0, Source, GErrorDevice, 0));
    Actors[Index] = Actor;
    Actor->LevelIndex = Index;
    if (FirstDynamicActor != 0 && GTickListMode == 0) AssignTickRow(Actor, Index);

    ALevelInfo* Info = static_cast<ALevelInfo*>(Actors[0]);
    Actor->ObjectFlags |= OF_RecordModification;
    Actor->Tag = Class->GetFName();
    Actor->Zone = Info;
    Actor->ZoneLeaf = -1;
    Actor->ZoneNumber = 0;
    Actor->LevelInfo = Info;
    if (TickRows[CurrentTickRow].Parity & 1)
        Actor->RuntimeFlags &= ~RF_TickStamp;
    else
        Actor->RuntimeFlags |= RF_TickStamp;
    Actor->Level = this;
    Actor->Brush = nullptr;
    Actor->Location = Location;
    Actor->Rotation = SpawnRotation;
    AddToCollision(Actor);
    Actor->Zone = Info;
    Actor->ZoneLeaf = -1;
    Actor->ZoneNumber = 0;
    Actor->PhysicsVolume = Info->PhysicsVolume;
    Actor->SetOwner(SpawnOwner);
    // The spawning actor's SpawnLink word carries over to the new actor.
    Actor->SpawnLink = appPointerToWord(SpawnInstigator);

    StartUp(Actor);
    if (Actor->IsBeingDeleted()) return nullptr;

    // In the active-list mode the new actor joins the level's lists its list
    // flags name (the sector pass ticks nothing else); the tick groups of the
    // other mode placed it above.
    if (GZoneTickListsReady) Actor->AddToLevelLists(Actor->ZoneNumber);
    Actor->UpdateZoneAndVolume(Index == 0, 1);
    Actor->UpdateRenderLeaves();
    // The scene's zone pass files a listed actor only when it comes out of
    // hiding: a new actor starts hidden and listed, as a revived one does,
    // so the next pass shows it where it stands instead of the list's next
    // rebuild.
    if (GZoneRenderLists)
    {
        Actor->ListFlags |= kZoneHidden;
        ZoneChangedActors.AddUniqueItem(Actor);
    }

    if (!bNoCollisionFail)
    {
        RemoveFromCollision(Actor);
        if (CheckEncroachment(Actor, Actor->Location, Actor->Rotation, 1))
        {
            DestroyActor(Actor, 0);
            return nullptr;
        }
        AddToCollision(Actor);
    }

    RaiseEvent(Actor, "PostBeginPlay");
    Actor->UpdateMaterialFlags();
    RaiseEvent(Actor, "SetInitialState");

    if ((Actor->KindFlags & KF_Pawn) && !Actor->Base && (Actor->CollisionFlags & CF_CollideWorld) &&
        (Actor->PhysicsMode == PHYS_None || Actor->PhysicsMode == kPhysicsSpider))
    {
        Actor->UpdateBaseFromFloor();
    }

    if (bInTick)
    {
        auto* Entry = reinterpret_cast<FPausedDeferredTick*>(
            GEngineMemoryStack.PushBytes(sizeof(FPausedDeferredTick), alignof(FPausedDeferredTick)));
        Entry->Actor = Actor;
        Entry->Next = PausedDeferredList;
        PausedDeferredList = Entry;
    }
    return Actor;
}

AActor* ULevel::SpawnActorFromPool(UClass* Class, AActor* ZoneSource, const FVector& SpawnLocation,
                                   const FRotator& SpawnRotation, AActor* SpawnOwner)
{
    if (!Class) return nullptr;
    FActorPool** Found = ActorPools.Find(Class->GetFName());
    if (!Found || !*Found || (*Found)->Actors.Num() == 0) return nullptr;
    FActorPool* Pool = *Found;
    AActor* Actor = Pool->Actors[Pool->NextIndex];

    // An actor still in use is revived all the same (the ring never skips);
    // the game's pools are sized so that this does not happen in play.
    if (!(Actor->RuntimeFlags & kInPool)) RemoveNearbyActor(Actor);
    Actor->RuntimeFlags &= ~kInPool;
    Actor->ListFlags |= kPoolRevived;
    Actor->ListFlags &= ~kSkipTick;
    // Listed for the scene's zone pass, which files it (it is zone-hidden
    // now) wherever its zone comes from.
    ZoneChangedActors.AddUniqueItem(Actor);

    Actor->Location = SpawnLocation;
    Actor->Rotation = SpawnRotation;
    Actor->Owner = SpawnOwner;
    AddToCollision(Actor);

    StartUp(Actor);

    if (ZoneSource && !Actor->IsA(AEmitter::StaticClass()))
    {
        Actor->Zone = ZoneSource->Zone;
        Actor->ZoneLeaf = ZoneSource->ZoneLeaf;
        Actor->ZoneNumber = ZoneSource->ZoneNumber;
    }
    else
        Actor->UpdateZoneAndVolume(0, 1);
    Actor->UpdateRenderLeaves();

    RaiseEvent(Actor, "PostBeginPlay");
    Actor->UpdateMaterialFlags();

    Pool->NextIndex = (Pool->NextIndex + 1) % Pool->Actors.Num();
    return Actor;
}

s32 ULevel::DestroyActor(AActor* Actor, s32 Option)
{
    (void)Option; // the purge options are the tick's; destroying only links
    check(Actor);
    if (!Actor) return 0;
    if (Actor->RuntimeFlags & (kStatic | kNoDelete)) return 0;
    if (Actor->IsBeingDeleted()) return 1;

    if (GRenderCompanion.Actor == Actor)
    {
        // The record is the actor's own while it still holds it; once its
        // render leaves were rebuilt the actor dropped (and freed) it.
        if (GRenderCompanion.Companion && Actor->RenderProxy == GRenderCompanion.Companion)
        {
            ::operator delete(Actor->RenderProxy);
            Actor->RenderProxy = nullptr;
        }
        GRenderCompanion = {};
    }

    if (Actor->ListFlags & kGroupMember)
        if (AActor* Group = GroupOf(Actor)) Group->RemoveGroupMember(Actor);

    if (GZoneRenderLists && !(Actor->ListFlags & kKeepsRenderIndex))
        for (u16& Entry : NearbyActorIndices)
            if (s32(Entry) == Actor->LevelIndex) Entry = 0;
    // Whatever the switch, the changed list keeps no pointer to an actor
    // that the purge will free: the scene's zone pass reads its entries.
    for (AActor*& Entry : ZoneChangedActors)
        if (Entry == Actor) Entry = nullptr;

    Actor->RecordModification();
    Actor->AttachFlags |= kBeingDestroyed;

    auto* Frame = static_cast<FObjectStateFrame*>(Actor->StateFrame);
    if (Frame && Frame->StateNode)
    {
        RaiseEvent(Actor, "EndState");
        if (Actor->IsBeingDeleted()) return 1;
    }

    const FVector Up{0, 0, 1, 0};
    if (Actor->Base)
    {
        Actor->SetBase(nullptr, Up, 1, 0);
        if (Actor->IsBeingDeleted()) return 1;
    }

    const TArray<AActor*> WereAttached = Actor->Attached;
    for (AActor* Child : WereAttached)
    {
        if (!Child || !Actor->Attached.ContainsItem(Child)) continue;
        if (Child->ListFlags & kGroupMember)
            if (AActor* Group = GroupOf(Child)) Group->GroupHookB(Actor->Tag);
        Child->SetBase(nullptr, Up, 1, 0);
    }

    RaiseEvent(Actor, "Destroyed");
    Actor->ReleaseExtraReferences();
    if (Actor->IsBeingDeleted()) return 1;

    for (s32 i = 0; i < Actors.Num(); i++)
    {
        AActor* Other = Actors[i];
        if (!Other) continue;
        if (Other->Owner == Actor)
        {
            Other->SetOwner(nullptr);
            if (Actor->IsBeingDeleted()) return 1;
        }
        if (Other->Touching.ContainsItem(Actor))
        {
            Actor->EndTouch(Other, 1);
            if (Actor->IsBeingDeleted()) return 1;
        }
    }

    if (Actor->Owner)
    {
        struct
        {
            AActor* Child;
        } Parms{Actor};
        RaiseEvent(Actor->Owner, "LostChild", &Parms);
        if (Actor->IsBeingDeleted()) return 1;
    }

    if (CollisionStructure)
    {
        RemoveFromCollision(Actor);
        CollisionStructure->VerifyActorAbsent(Actor);
    }

    // The index may be stale after a compaction: find the slot when it is.
    s32 Slot = Actor->LevelIndex;
    if (Slot < 0 || Slot >= Actors.Num() || Actors[Slot] != Actor)
        if (!Actors.FindItem(Actor, Slot)) Slot = -1;
    if (Slot >= 0) Actors[Slot] = nullptr;
    Actor->RuntimeFlags |= RF_Deleted;
    // Mended: the actor leaves its tick list too. Left on the flagged list,
    // it was freed at the next purge while the list still held it, and the
    // tick then called through freed memory.
    if (GTickListMode && GZoneTickListsReady && Actor->TickSlot != NO_TICK_LIST_SLOT)
    {
        Actor->RemoveFromLevelLists();
        Actor->TickSlot = NO_TICK_LIST_SLOT;
    }

    if (Engine && Engine->Audio) Engine->Audio->StopAllSoundsActor(Actor, 1, 0);

    UObject::DestroyOnce(Actor);
    Actor->NextDestroyed = PendingDestroy;
    PendingDestroy = Actor;
    return 1;
}
