// An actor's level bookkeeping: its zone and physics volume with their
// events, its render leaves, its place in the level's tick and audio lists,
// the level info's changed-actor list, the after-load fix-ups, and the small
// tag and sound helpers.
#include "core/base/trace.h"
#include "core/object/class.h"
#include "engine/actor/actor.h"
#include "engine/actor/actor_events.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/navigation.h"
#include "engine/gameplay/pawn.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/gameplay/volumes.h"
#include "engine/mesh/lod_mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/render/platform_render.h"
#include "engine/render/projector_render_info.h"
#include "engine/render/texture.h"
#include "engine/runtime/engine.h"
#include "engine/world/ai_support.h"
#include "engine/world/level.h"

// Keeps the actor's cached place in its level in step with its position, its flags and what it
// shows. Zone, ZoneNumber and PhysicsVolume are compared with freshly found values, and script
// events are raised around a change; RenderLeaves and the blending flag are rebuilt from geometry
// and materials. ListFlags picks the one tick list an actor joins, and those flags must be the
// same when it leaves, since removal reads them again. The changed-actor list is threaded through
// the actors by NextChanged, so an actor can stand in it only once. The sound helpers accept a
// missing audio subsystem.
void (*GActorSoundHook)(AActor* Actor) = nullptr;
s32 (*GSoundClassHook)(AActor* Actor) = nullptr;

namespace
{
s32 Priority(const APhysicsVolume* Volume)
{
    // A missing volume ranks lowest, so even a volume with a negative priority wins over none.
    return Volume ? Volume->VolumePriority : INT32_MIN;
}

// RenderMode values a loaded actor takes instead of the old ones.
u8 RemapRenderMode(u8 Mode)
{
    // No result is itself remapped to something else, so a second pass changes nothing: 23 becomes
    // 27, and 27 stays 27. Modes not listed, such as 25, pass through.
    switch (Mode)
    {
    case 21:
        return 22;
    case 23:
    case 24:
    case 26:
        return 27;
    case 28:
    case 29:
    case 31:
        return 30;
    case 32:
        return 33;
    case 34:
    case 36:
        return 37;
    default:
        return Mode;
    }
}

// A material that needs blending for the level's list: a shader whose
// blending is 1, or a texture with bit 0 of its flags.
bool MaterialBlends(UMaterial* Material)
{
    // Empty material slots may be passed in; they count as not blending.
    if (!Material) return false;
    if (Material->IsA(UShader::StaticClass())) return static_cast<UShader*>(Material)->OutputBlending == 1;
    if (Material->IsA(UTexture::StaticClass()))
        return (static_cast<UTexture*>(Material)->TextureFlags & 0x1) != 0;
    return false;
}

// The material the actor's mesh instance gives for each material slot of
// its mesh; slots it answers with nothing (or with no material) are left out.
void GatherMeshSlotMaterials(AActor* Actor, TArray<UMaterial*>& Materials)
{
    ULodMesh* Lod = ULodMesh::CastObject(Actor->Mesh);
    if (!Lod) return;
    UMeshInstance* Instance = Lod->GetInstanceForActor(Actor);
    // Appends in slot order and keeps duplicates. Once a slot is left out, positions in Materials
    // no longer match slot numbers.
    for (s32 i = 0; i < Lod->Materials.Num(); i++)
        if (UMaterial* Material = UMaterial::CastObject(Instance->GetMaterial(i, Actor)))
            Materials.AddItem(Material);
}

// A glow modifier takes a new colour only while it has a glow material.
void RecolourGlow(UMaterial* Material, const FColor& Colour)
{
    UEGlow* Glow = FindGlowModifier(Material);
    if (Glow && Glow->GlowMaterial) Glow->Color = Colour;
}

// Bits 6-15 of TickSlot: the actor's slot in a level list.
u32 WithListSlot(u32 TickSlot, s32 Slot, u32 KeepMask)
{
    // Slot 5 is stored as 5 << 6 = 320 and read back as (320 >> 6) & 0x3FF = 5. KeepMask has to
    // clear bits 6-15, because the slot is ORed in and old bits would mix with it.
    return (TickSlot & KeepMask) | (u32(Slot) << 6);
}
} // namespace

void AActor::FinishLoad()
{
    UObject::FinishLoad();
    if (GetClass()->ClassFlags & CLASS_Localized) UObject::LoadLocalizedValues(this);
    if (Brush)
    {
        Brush->ObjectFlags |= OF_RecordModification;
        if (Brush->Polys) reinterpret_cast<UObject*>(Brush->Polys)->ObjectFlags |= OF_RecordModification;
    }
    RenderMode = RemapRenderMode(RenderMode);
    if (StaticMesh && StaticMeshInstance &&
        static_cast<UStaticMeshInstance*>(StaticMeshInstance)->InstanceData.Num() > 0)
    {
        FRenderBackend* Lists = RenderBackendFor(RBP_OfflineLists);
        check(Lists);
        if (Lists)
            Lists->ReleaseInstanceData(static_cast<UStaticMeshInstance*>(StaticMeshInstance)->InstanceData);
    }
}

void AActor::UpdateZoneAndVolume(s32 NoEvents, s32 ResetRegion)
{
    // An actor being deleted must not be put back into an audio list or sent zone events.
    if (IsBeingDeleted()) return;
    const FPointZone Region = LocateActorZone(this, ResetRegion);
    AZoneInfo* const NewZone = Region.ZoneActor;
    const s32 NewLeaf = Region.Leaf;
    const u8 NewNumber = Region.Zone;

    if (NewZone == Zone && NewNumber == ZoneNumber)
    {
        // The zone actor and the number must both match to get here; a move inside one zone
        // refreshes the leaf and raises no zone event.
        ZoneLeaf = NewLeaf;
        if (NewNumber == 0)
        {
            Level->ZoneTickLists[0].RemoveAudioActor(this);
            Level->ZoneTickLists[0].AddAudioActor(this);
        }
    }
    else
    {
        Level->ZoneChangedActors.AddUniqueItem(this);
        // The lists are switched while ZoneNumber still holds the old number, which is the only
        // record here of the list to leave.
        Level->ZoneTickLists[ZoneNumber % LEVEL_ZONE_LISTS].RemoveAudioActor(this);
        Level->ZoneTickLists[NewNumber % LEVEL_ZONE_LISTS].AddAudioActor(this);
        if (!NoEvents)
        {
            // ActorLeaving and ZoneChange are raised while Zone still names the old zone, so a
            // handler sees the old one in the field and the new one in the parameter. ActorEntered
            // waits until all three fields are updated.
            if (Zone) RaiseActorEvent(Zone, "ActorLeaving", this);
            struct
            {
                AZoneInfo* NewZone;
            } Parms{NewZone};
            RaiseNamedEvent(this, "ZoneChange", &Parms);
        }
        Zone = NewZone;
        ZoneLeaf = NewLeaf;
        ZoneNumber = NewNumber;
        if (!NoEvents && Zone) RaiseActorEvent(Zone, "ActorEntered", this);
    }

    const s32 bAskEvents = (CollisionFlags & CF_CollideActors) && !NoEvents && !ResetRegion;
    APhysicsVolume* Candidate =
        LevelInfo ? LevelInfo->FindPhysicsVolume(Location, this, bAskEvents) : nullptr;
    // A touched volume replaces the candidate only if it contains Location and ranks strictly
    // higher, since touching does not prove that the actor's centre is inside. With a candidate of
    // priority 0, a touched volume of 0 changes nothing and one of 5 takes over.
    for (AActor* Other : Touching)
    {
        if (!Other || !Other->IsA(APhysicsVolume::StaticClass())) continue;
        APhysicsVolume* Volume = static_cast<APhysicsVolume*>(Other);
        if (Priority(Volume) > Priority(Candidate) && Volume->EncompassesPoint(Location)) Candidate = Volume;
    }
    // With NoEvents the stored PhysicsVolume stays as it was, whatever was found above.
    if (NoEvents || Candidate == PhysicsVolume) return;
    if (PhysicsVolume)
    {
        // The old volume and the actor are told before the field changes. An actor that had no
        // volume gets no PhysicsVolumeChange; only the new volume hears of it, through
        // ActorEnteredVolume.
        RaiseActorEvent(PhysicsVolume, "ActorLeavingVolume", this);
        struct
        {
            APhysicsVolume* NewVolume;
        } Parms{Candidate};
        RaiseNamedEvent(this, "PhysicsVolumeChange", &Parms);
    }
    PhysicsVolume = Candidate;
    if (PhysicsVolume) RaiseActorEvent(PhysicsVolume, "ActorEnteredVolume", this);
}

void AActor::RegisterInVolumes()
{
    // Walks the level's whole actor list and raises no events. PhysicsVolume competes with its
    // present value, so among volumes of equal priority the first one met stays.
    for (AActor* Other : Level->Actors)
    {
        if (!Other || Other == this || !Other->IsA(AVolume::StaticClass())) continue;
        AVolume* Volume = static_cast<AVolume*>(Other);
        if (!Volume->EncompassesPoint(Location)) continue;
        // Touching is kept two-sided: both must collide, and then each lists the other.
        if ((CollisionFlags & CF_CollideActors) && (Volume->CollisionFlags & CF_CollideActors))
        {
            // Registering twice listed each in the other's Touching twice.
            Touching.AddUniqueItem(Volume);
            Volume->Touching.AddUniqueItem(this);
        }
        if (Volume->IsA(APhysicsVolume::StaticClass()) &&
            Priority(static_cast<APhysicsVolume*>(Volume)) > Priority(PhysicsVolume))
            PhysicsVolume = static_cast<APhysicsVolume*>(Volume);
    }
}

void AActor::UpdateRenderLeaves()
{
    ::operator delete(RenderProxy);
    // The pointer must be cleared after the delete, because the next update deletes it again;
    // deleting null does nothing.
    RenderProxy = nullptr;
    RenderLeaves.Empty();
    if (MotionFlags & MF_Hidden)
    {
        // A hidden group takes the union of its members' leaves as they stand now, so the members
        // need updating before the group. Any other hidden actor ends up with no leaves.
        if (IsA(AStaticMeshGroup::StaticClass()))
            for (AStaticMeshActor* Member : static_cast<AStaticMeshGroup*>(this)->Members)
                if (Member && !Member->IsBeingDeleted())
                    for (s32 Leaf : Member->RenderLeaves)
                        RenderLeaves.AddUniqueItem(Leaf);
        return;
    }
    FBox Box;
    if (UPrimitive* Primitive = GetPrimitive(0))
        Box = Primitive->GetDrawBox(this).TransformByMatrix(GetLocalToWorldMatrix());
    else
    {
        // Without a primitive the actor is treated as a point: a box of zero size at Location,
        // marked valid by hand.
        Box.Min = Box.Max = Location;
        Box.IsValid = 1;
    }
    if (Level->Model) RenderLeaves = Level->Model->LeavesInBox(Box);
}

void AActor::UpdateMaterialFlags()
{
    // A hidden actor keeps the flag. Groups receive it from their members further down, and
    // clearing it on a hidden group would lose it until a blending member is updated again.
    if (!(MotionFlags & MF_Hidden)) ListFlags &= ~LF_NeedsBlending;
    if (DrawType == DT_StaticMesh && StaticMesh)
    {
        TArray<FStaticMeshSection>& Sections = StaticMesh->Sections.Array;
        for (s32 i = 0; i < Sections.Num(); i++)
        {
            UMaterial* Override = GetMaterialOverride(i);
            if (MaterialBlends(Override ? Override : Sections[i].Material)) ListFlags |= LF_NeedsBlending;
        }
        if (IsA(AStaticMeshActor::StaticClass()))
            if (AStaticMeshGroup* Group = static_cast<AStaticMeshActor*>(this)->Group)
                Group->ListFlags |= ListFlags & LF_NeedsBlending;
    }
    else if (DrawType == DT_Mesh && Mesh)
    {
        TArray<UMaterial*> Materials;
        GatherMeshSlotMaterials(this, Materials);
        for (UMaterial* Material : Materials)
            if (MaterialBlends(Material)) ListFlags |= LF_NeedsBlending;
    }
}

void AActor::AddToLevelLists(s32 ZoneIndex)
{
    // The first matching flag decides, so an actor with both LF_ZoneTickList and LF_PooledTick
    // joins only the zone list. RemoveFromLevelLists tests the flags in the same order, and the
    // two chains must stay in step.
    if (ListFlags & LF_ZoneTickList)
        Level->ZoneTickLists[ZoneIndex % LEVEL_ZONE_LISTS].AddActor(this);
    else if (ListFlags & LF_FlaggedTick)
        TickSlot = WithListSlot(TickSlot, Level->FlaggedTickActors.AddItem(this), 0xFFFF0000u);
    else if (ListFlags & LF_PooledTick)
        TickSlot = WithListSlot(TickSlot, Level->PooledTickActors.Add(this, false), 0xFFFF0000u);
    else if ((ListFlags & LF_ActiveTick) && (KindFlags & KF_Pawn) &&
             !static_cast<APawn*>(this)->HasSpecialMode())
        TickSlot = WithListSlot(TickSlot, Level->ActiveTickActors.Add(this, false), 0xFFFF0000u);
}

void AActor::RemoveFromLevelLists()
{
    FZoneTickList& Zone0 = Level->ZoneTickLists[TickSlot & 0x3F];
    Zone0.RemoveAudioActor(this);
    if (ListFlags & LF_ZoneTickList)
        Zone0.RemoveActor(this);
    else if (ListFlags & LF_FlaggedTick)
    {
        TArray<AActor*>& Flagged = Level->FlaggedTickActors;
        // The stored slot is only a quick first guess: it has ten bits, 0 to 1023, and is checked
        // against the list. If another entry stands there, the list is searched.
        s32 Index = s32((TickSlot >> 6) & 0x3FF);
        if (Index >= Flagged.Num() || Flagged[Index] != this)
            if (!Flagged.FindItem(this, Index)) Index = -1;
        check(Index >= 0); // a flagged actor must be listed
        // The entry is emptied, not taken out, since closing the gap would shift later actors away
        // from the slots kept in their TickSlot. Code that walks this list has to accept null
        // entries.
        if (Index >= 0) Flagged[Index] = nullptr;
    }
    else if (ListFlags & LF_PooledTick)
        Level->PooledTickActors.Remove(this);
    else if (ListFlags & LF_ActiveTick)
        Level->ActiveTickActors.Remove(this);
}

bool AActor::IsInChangedList()
{
    for (AActor* Entry = LevelInfo ? LevelInfo->ChangedActors : nullptr; Entry; Entry = Entry->NextChanged)
        if (Entry == this) return true;
    return false;
}

void AActor::AddToChangedList()
{
    struct
    {
        s32 Answer;
    } Parms{0};
    if (!LevelInfo) return;
    // An answer of 0, which is also what a missing handler leaves, unlinks the actor so that it is
    // inserted afresh by its current priority. Any other answer leaves a listed actor where it is.
    // Linking it twice would overwrite NextChanged and break the chain.
    RaiseNamedEvent(this, "CheckForDuplicateChangedActor", &Parms);
    if (Parms.Answer == 0)
        RemoveFromChangedList(1);
    else if (IsInChangedList())
        return;
    // The list runs from high to low priority, and a newcomer goes before its equals: 5 added to
    // 9, 5, 2 lands between 9 and the older 5.
    AActor** Link = &LevelInfo->ChangedActors;
    while (*Link && (*Link)->ChangedPriority > ChangedPriority)
        Link = &(*Link)->NextChanged;
    NextChanged = *Link;
    *Link = this;
}

void AActor::RemoveFromChangedList(s32 Flag)
{
    (void)Flag;
    if (!LevelInfo) return;
    // Link addresses the pointer that leads to the entry, so the head unlinks like any other
    // entry. An actor that is not listed changes nothing.
    for (AActor** Link = &LevelInfo->ChangedActors; *Link; Link = &(*Link)->NextChanged)
        if (*Link == this)
        {
            *Link = NextChanged;
            NextChanged = nullptr;
            return;
        }
}

void AActor::RemoveOthersFromChangedList(AActor* ListOwner, s32 Flag)
{
    if (!LevelInfo) return;
    AActor* Entry = LevelInfo->ChangedActors;
    while (Entry)
    {
        // The successor is read first because removal clears the entry's NextChanged. A null
        // ListOwner matches entries that have no owner.
        AActor* Next = Entry->NextChanged;
        if (Entry != this && Entry->Owner == ListOwner) Entry->RemoveFromChangedList(Flag);
        Entry = Next;
    }
}

void AActor::AddCountedRef(AActor* Source)
{
    if (!Source || !Source->IsA(AProjector::StaticClass())) return;
    UProjectorRenderInfo* Info = static_cast<AProjector*>(Source)->ProjectorRenderInfo;
    if (!Info) return;
    // One count per entry: destruction releases one count of each entry, so
    // adding a held entry again would leave a count behind for ever.
    s32 Held;
    if (CountedRefs.FindItem(Info, Held)) return;
    Info->RefCount++;
    CountedRefs.AddItem(Info);
}

AActor* AActor::FindLevelActorByTag(FName Name)
{
    // The list can hold null entries; when several actors share the tag, the first in list order
    // is returned.
    for (AActor* Actor : Level->Actors)
        if (Actor && Actor->Tag == Name) return Actor;
    return nullptr;
}

AActor* AActor::FindListedActorByTag(FName Name, AActor* Holder)
{
    // The holder's class is tested before its list is read: any other actor's
    // first own field was once taken for the list.
    AGroupAI* Group = AGroupAI::CastObject(Holder);
    UESList* List = Group ? Group->MemberList : nullptr;
    if (!List) return nullptr;
    for (UEListNode* Node = List->Head; Node; Node = Node->Next)
    {
        // The list type holds any object: only actors carry a Tag.
        UObject* Value = Node->Value;
        if (Value && Value->IsA(AActor::StaticClass()) && static_cast<AActor*>(Value)->Tag == Name)
            return static_cast<AActor*>(Value);
    }
    return nullptr;
}

void AActor::SetGlowColour(u8 A, u8 R, u8 G, u8 B)
{
    const FColor Colour{R, G, B, A};
    if (DrawType == DT_StaticMesh && StaticMesh)
    {
        for (FStaticMeshSection& Section : StaticMesh->Sections.Array)
            RecolourGlow(Section.Material, Colour);
    }
    else if (DrawType == DT_Mesh && Mesh)
    {
        TArray<UMaterial*> Materials;
        GatherMeshSlotMaterials(this, Materials);
        for (UMaterial* Material : Materials)
            RecolourGlow(Material, Colour);
    }
}

UAudioSubsystem* AActor::GetAudioSubsystem() const
{
    return Level && Level->Engine ? Level->Engine->Audio : nullptr;
}

s32 AActor::PlaySound(USound* Sound, u8 Flags)
{
    // A handle of 0 means that nothing was played: there is no subsystem, or it turned the sound
    // down.
    s32 Handle = 0;
    if (UAudioSubsystem* Audio = GetAudioSubsystem())
        Handle = Audio->PlaySound(this, Sound, Flags) ? SoundHandle(Sound) : 0;
    // Mended: the hook hears of every play, as it does with a subsystem, also when sound is off.
    if (GActorSoundHook) GActorSoundHook(this);
    return Handle;
}

void AActor::ResumeSound()
{
    if (UAudioSubsystem* Audio = GetAudioSubsystem()) Audio->ResumeSound();
}

void AActor::StopSoundsOfKind(u8 Kind)
{
    if (UAudioSubsystem* Audio = GetAudioSubsystem()) Audio->StopActorSoundsOfKind(this, Kind);
}
