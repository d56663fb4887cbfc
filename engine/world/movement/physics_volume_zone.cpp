// The steps the actors' zone updates share (locating the zone; the move into
// another zone with the renderer's zone-changed list, the zone tick and audio
// lists and the zone events), and the physics volume's own zone update: a
// volume is always its own physics volume.
#include "core/text/output_device.h"
#include "engine/actor/actor_events.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/volumes.h"
#include "engine/render/model.h"
#include "engine/world/level.h"

FPointZone LocateActorZone(AActor* Actor, s32 ResetRegion)
{
    if (ResetRegion)
    {
        Actor->Zone = Actor->LevelInfo;
        Actor->ZoneLeaf = -1;
        Actor->ZoneNumber = 0;
    }
    // A level without a model (the entry level before its load) has only the level info's zone.
    UModel* Model = Actor->Level->Model;
    return Model ? Model->LocatePoint(Actor->LevelInfo, Actor->Location)
                 : FPointZone{Actor->LevelInfo, -1, 0};
}

void MoveActorToZone(AActor* Actor, const FPointZone& New, s32 bSilent)
{
    ULevel* Level = Actor->Level;
    if (GZoneRenderLists) Level->ZoneChangedActors.AddUniqueItem(Actor);
    if (!(Actor->RuntimeFlags & RF_TraceGroupSelect) && GZoneTickListsReady)
    {
        if (Actor->TickSlot == NO_TICK_LIST_SLOT)
            Actor->AddToLevelLists(New.Zone);
        else if (Actor->ListFlags & LF_ZoneTickList)
        {
            Level->ZoneTickLists[Actor->ZoneNumber % LEVEL_ZONE_LISTS].RemoveActor(Actor);
            Level->ZoneTickLists[New.Zone % LEVEL_ZONE_LISTS].AddActor(Actor);
        }
    }
    Level->ZoneTickLists[Actor->ZoneNumber % LEVEL_ZONE_LISTS].RemoveAudioActor(Actor);
    Level->ZoneTickLists[New.Zone % LEVEL_ZONE_LISTS].AddAudioActor(Actor);
    if (!bSilent)
    {
        if (Actor->Zone) RaiseActorEvent(Actor->Zone, "ActorLeaving", Actor);
        struct
        {
            AZoneInfo* NewZone;
        } Parms{New.ZoneActor};
        RaiseNamedEvent(Actor, "ZoneChange", &Parms);
    }
    Actor->Zone = New.ZoneActor;
    Actor->ZoneLeaf = New.Leaf;
    Actor->ZoneNumber = New.Zone;
    if (!bSilent && Actor->Zone) RaiseActorEvent(Actor->Zone, "ActorEntered", Actor);
}

void APhysicsVolume::UpdateZoneAndVolume(s32 NoNotify, s32 ResetRegion)
{
    if (IsBeingDeleted()) return;
    const FPointZone New = LocateActorZone(this, ResetRegion);
    if (New.ZoneActor == Zone && New.Zone == ZoneNumber)
    {
        ZoneLeaf = New.Leaf;
        if (GZoneTickListsReady && TickSlot == NO_TICK_LIST_SLOT) AddToLevelLists(0);
        if (New.Zone == 0)
        {
            Level->ZoneTickLists[0].RemoveAudioActor(this);
            Level->ZoneTickLists[0].AddAudioActor(this);
        }
    }
    else
        MoveActorToZone(this, New, NoNotify);
    char Path[1024];
    GLogDevice->Printf("PhysicsVolume = this %s", UObject::GetObjectPath(this, Path));
    PhysicsVolume = this;
}
