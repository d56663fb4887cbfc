// The level's per-frame update: the clock, the three tick rows (group mode)
// or the active-list pass, the pause pass, the level's per-frame services and
// the purge at the end.
#include "core/base/program_variant.h"
#include "core/base/runtime_helpers.h"
#include "core/base/trace.h"
#include "core/script/script.h"
#include "core/text/config_cache.h"
#include "engine/actor/actor_events.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/static_mesh_actors.h"
#include "engine/mesh/mesh.h"
#include "engine/mesh/static_mesh.h"
#include "engine/render/material.h"
#include "engine/render/model.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/input.h"
#include "engine/runtime/viewport.h"
#include "engine/world/ai_support.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"

#include <cstdio>

#include <cstring>

namespace
{

// The actor's wait flag while it sits in the level info's timer wait list.
constexpr u32 kTimerWaiting = 0x20000;
// Bit of LightSlotFlags that goes with a place in the level's SpawnableLights list;
// RunSpawnableLights clears it when it empties the light's slot.
constexpr u32 kLightInList = 0x10;
constexpr s32 kRecordAlign = 16;

// Takes raw memory from the engine stack and runs no constructor, so the caller must fill in every
// field. The memory lasts only until ULevel::Tick pops its mark, so no record may be kept for a
// later frame.
template <class T> T* PushRecord()
{
    return reinterpret_cast<T*>(GEngineMemoryStack.PushBytes(sizeof(T), kRecordAlign));
}

// Gives the stamp as 0 or 1, so that it can be compared directly with the low bit of a row's
// Parity. Equal values mean the actor has been dealt with in the row's current round.
u32 StampOf(const AActor* Actor)
{
    return (Actor->RuntimeFlags & RF_TickStamp) ? 1u : 0u;
}

// Marks the actor as dealt with for the round without ticking it, by setting its stamp bit to the
// low bit of Parity and leaving the other runtime flags alone.
void CopyParity(AActor* Actor, u8 Parity)
{
    Actor->RuntimeFlags =
        (Actor->RuntimeFlags & ~u32(RF_TickStamp)) | ((Parity & 1) ? u32(RF_TickStamp) : 0u);
}

// The zone served first: that of the game's local player controller itself
// (not of its view target), zone 0 without one.
s32 PlayerZone(const ALevelInfo* Info)
{
    const APlayerController* Player = Info->Game ? Info->Game->PlayerController : nullptr;
    return Player ? Player->ZoneNumber : 0;
}

// Links each zone's tick list to the lists of its connected zones. The old links go before the
// model test, so a level without a model ends with no links rather than stale ones. Bit j of a
// zone's ConnectedZones stands for zone j, and a zone's own bit is ignored: a mask of 6 on zone 1
// links only zone 2.
void RebuildZoneChildLists(ULevel* Level)
{
    for (s32 i = 0; i < LEVEL_ZONE_LISTS; i++)
        Level->ZoneTickLists[i].ChildLists.Empty();
    if (!Level->Model) return;
    for (s32 i = 0; i < LEVEL_ZONE_LISTS; i++)
        for (s32 j = 0; j < LEVEL_ZONE_LISTS; j++)
            if (j != i && (Level->Model->Zones[i].ConnectedZones & (u64(1) << j)))
                Level->ZoneTickLists[i].ChildLists.AddItem(&Level->ZoneTickLists[j]);
}

void RunSpawnableLights(ULevel* Level);

// The active-list pass: the timer objects, flagged and active actors first
// (owners first), then the player's zone and zone 0 with their connected
// zones, then the pooled actors.
void TickActiveLists(ULevel* Level, s32 TickType, float DeltaSeconds)
{
    if (Level->ZoneListsDirty)
    {
        Level->ZoneListsDirty = 0;
        // Emptied first, unlike appending on every setting of the flag, which
        // would link a child twice and update its audio actors twice a frame.
        RebuildZoneChildLists(Level);
    }
    // Has to come before GTickDeltaTime is overwritten below, as it keeps the value left from the
    // previous tick.
    GTickSkippedTime = GTickDeltaTime;
    // The stamp fills the high 16 bits and leaves the low half zero, to match the high half of an
    // actor's TickSlot. The remainder runs from 0 to 65534, so frame 65536 gives 1 and a stamp of
    // 0x00010000.
    GTickFrameStamp = u32(GFrameCounter % 65535) << 16;
    GTickDeltaTime = DeltaSeconds * GGameSpeed * GDebugGameSpeedFactor;
    GTickRealDeltaTime = DeltaSeconds;
    GPawnTickAlternator = 0;
    GTickType = TickType;
    // Stays 1 through the lights, the flagged actors and the active actors, and drops to 0 before
    // the zone lists and pooled actors are served.
    GTickFirstPass = 1;
    RunSpawnableLights(Level);
    for (s32 i = 0; i < Level->FlaggedTickActors.Num(); i++)
    {
        AActor* Actor = Level->FlaggedTickActors[i];
        // A high half equal to this frame's stamp means the actor was already served in this
        // frame, for instance as the parent of an earlier entry, so it is passed over.
        if (Actor && !IsDeleted(Actor) && (Actor->TickSlot & 0xFFFF0000u) != GTickFrameStamp)
            Level->TickActorAndParents(Actor);
    }
    FZoneTickList::TickActorList(Level->ActiveTickActors);
    GTickFirstPass = 0;
    Level->ZoneTickLists[PlayerZone(static_cast<ALevelInfo*>(Level->Actors[0]))].Tick(nullptr);
    Level->ZoneTickLists[0].Tick(nullptr);
    FZoneTickList::TickActorList(Level->PooledTickActors);
    GPrevTickFrameStamp = GTickFrameStamp;
}

// Advances the waiting actors' timers and takes out those that have run down. A finished actor
// loses its interval, its wait flag and its list node together, so that the flag keeps agreeing
// with the list.
void RunWaitList(ALevelInfo* Info, float DeltaSeconds)
{
    if (!Info->TimerWaitList) return;
    for (UEListNode* Node = Info->TimerWaitList->Head; Node;)
    {
        // Read before the actor can be removed, because the removal takes this node out of the
        // list.
        UEListNode* Next = Node->Next;
        AActor* Actor = static_cast<AActor*>(Node->Value);
        Actor->TimerElapsed += DeltaSeconds;
        if (Actor->TimerElapsed >= Actor->TimerInterval)
        {
            // Drops the whole intervals and keeps the remainder: with 1.2 elapsed and an interval
            // of 0.5, two intervals go and 0.2 stays. The interval is needed here, so it may be
            // zeroed only afterwards.
            Actor->TimerElapsed -=
                Actor->TimerInterval * float(s32(Actor->TimerElapsed / Actor->TimerInterval));
            Actor->TimerInterval = 0.0f;
            Actor->RuntimeFlags &= ~kTimerWaiting;
            Info->TimerWaitList->Remove(Actor);
        }
        Node = Next;
    }
}

// Raises UpdateTimer on each listed light and drops those that report they are done. It passes
// GTickDeltaTime, so both tick modes must set that before calling here.
void RunSpawnableLights(ULevel* Level)
{
    for (s32 i = 0; i < Level->SpawnableLights.Num(); i++)
    {
        AActor* Light = Level->SpawnableLights[i];
        if (!Light) continue;
        // The event's parameter block: the time step at offset 0 and a four-byte result at offset
        // 4. It starts zeroed, so an event that writes no result counts as not done.
        alignas(16) u8 Parms[16] = {};
        std::memcpy(Parms, &GTickDeltaTime, sizeof(float));
        Light->CallEvent(Light->FindEventFunction(FName::FromText("UpdateTimer"), 0), Parms);
        u32 Done;
        std::memcpy(&Done, Parms + 4, sizeof(Done));
        if (Done)
        {
            Light->LightSlotFlags &= ~kLightInList;
            // The slot is emptied, not removed, so the loop's index stays right; empty slots are
            // skipped above.
            Level->SpawnableLights[i] = nullptr;
        }
    }
}

// Calls TickFromList on the actors still listed in a row once the tick passes are over. The caller
// gives the time step that belongs to the row, which for the alternating row can cover more than
// one frame.
void RunPostGroupHooks(ULevel* Level, ALevelInfo* Info, s32 Row, float DeltaSeconds)
{
    const TArray<s32>& Indices = Level->TickRows[Row].ActorIndices;
    for (s32 i = 0; i < Indices.Num(); i++)
    {
        const s32 Index = Indices[i];
        AActor* Actor = Index < Level->Actors.Num() ? Level->Actors[Index] : nullptr;
        if (!Actor || IsDeleted(Actor)) continue;
        Info->FrameDeltaTime = DeltaSeconds;
        Actor->TickFromList(DeltaSeconds);
    }
}

// A paused tick of one pause-tick actor; false when it waits for its owner.
bool TickPaused(AActor* Actor, s32 TickType, float DeltaSeconds)
{
    return Actor->Tick(DeltaSeconds, TickType) != 0;
}

// Puts the actor at the head of the list, so a retry round meets the actors in reverse: A, B, C
// queued are retried as C, B, A.
void PushPaused(ULevel* Level, AActor* Actor)
{
    FPausedDeferredTick* Entry = PushRecord<FPausedDeferredTick>();
    Entry->Actor = Actor;
    Entry->Next = Level->PausedDeferredList;
    Level->PausedDeferredList = Entry;
}

// Runs a frame while the level is paused. Controllers with a player only have their input handled,
// actors flagged to tick while paused are ticked, and the others just take the row's parity.
// Actors that must wait for their owner are queued and retried in rounds.
void RunPausePass(ULevel* Level, ALevelInfo* Info, s32 TickType, float DeltaSeconds)
{
    Level->PausedDeferredList = nullptr;
    Level->CurrentTickRow = 2;
    // Starts at 1 because the first walk does not count its successful ticks; otherwise the queued
    // actors would never get their first retry.
    s32 Progress = 1;
    const u8 Parity = Level->TickRows[2].Parity;
    for (s32 i = Level->FirstDynamicActor; i < Level->Actors.Num(); i++)
    {
        AActor* Actor = Level->Actors[i];
        if (!Actor) continue;
        APlayerController* Controller = APlayerController::CastObject(Actor);
        if (Controller && Controller->Player)
        {
            if (UViewport* Viewport = UViewport::CastObject(Controller->Player))
                Viewport->ReadInput(s32(Controller->InputFlags & PLAYER_InputOption), DeltaSeconds);
            if (Controller->InputObject)
            {
                struct
                {
                    float DeltaSeconds;
                } Parms{DeltaSeconds};
                RaiseNamedEvent(Controller->InputObject, "PlayerInput", &Parms);
            }
            // The input is cleared once the event has seen it, so that it does not carry over into
            // the next frame.
            Controller->InputState = 0;
            std::memset(Controller->InputButtons, 0, sizeof(Controller->InputButtons));
            // Asks for a single step: the flag lets the next ULevel::Tick choose the full tick
            // despite the pause, and RunFullTick clears it again at its end.
            if (Controller->StepWhilePaused) Info->ModeFlags2 |= LIF2_TickWhilePaused;
            CopyParity(Controller, Parity);
        }
        else if ((Actor->RuntimeFlags & RF_TicksWhilePaused) && !IsDeleted(Actor))
        {
            if (!TickPaused(Actor, TickType, DeltaSeconds)) PushPaused(Level, Actor);
        }
        else
            CopyParity(Actor, Parity);
    }
    // Each round takes the whole list and queues afresh those still waiting. It ends when the list
    // is empty or a round ticks nobody, so actors that wait on each other cannot hold the loop
    // forever.
    while (Level->PausedDeferredList && Progress)
    {
        FPausedDeferredTick* Entry = Level->PausedDeferredList;
        Level->PausedDeferredList = nullptr;
        Progress = 0;
        // Following Next stays valid while actors are queued again, because PushPaused makes a new
        // record and leaves this one untouched.
        for (; Entry; Entry = Entry->Next)
        {
            AActor* Actor = Entry->Actor;
            if (StampOf(Actor) == (Parity & 1u) || IsDeleted(Actor)) continue;
            // Tested again because a tick since the actor was queued may have cleared the flag.
            if (!(Actor->RuntimeFlags & RF_TicksWhilePaused))
                CopyParity(Actor, Parity);
            else if (TickPaused(Actor, TickType, DeltaSeconds))
                Progress++;
            else
                PushPaused(Level, Actor);
        }
    }
    Level->TickRows[2].Parity = u8(!Level->TickRows[Level->AITickRow].Parity);
}

// Runs the frame's actor passes, then the timers and hooks that depend on them. In group mode row
// 2 is ticked every frame while rows 0 and 1 take turns, each getting the time gathered since its
// last turn.
void RunFullTick(ULevel* Level, ALevelInfo* Info, s32 TickType, float DeltaSeconds)
{
    Level->PausedDeferredList = nullptr;
    if (GTickListMode)
        TickActiveLists(Level, TickType, DeltaSeconds);
    else
    {
        Level->CurrentTickRow = 2;
        Level->TickRows[2].AccumulatedTime = DeltaSeconds;
        Level->TickGroupActors(TickType, DeltaSeconds);
        Level->AITickRow = 1 - Level->AITickRow;
        // TickGroupActors takes its row from this member and not from a parameter, so it must be
        // set before the call.
        Level->CurrentTickRow = Level->AITickRow;
        // Both rows gather time but only the one served is reset at the end. At a steady 0.02 per
        // frame, a row that sat out one frame is ticked with 0.04.
        Level->TickRows[0].AccumulatedTime += DeltaSeconds;
        Level->TickRows[1].AccumulatedTime += DeltaSeconds;
        Info->FrameDeltaTime = Level->TickRows[Level->AITickRow].AccumulatedTime;
        Level->TickGroupActors(TickType, Info->FrameDeltaTime);
    }
    GTickDeltaTime = DeltaSeconds * GGameSpeed * GDebugGameSpeedFactor;
    GTickRealDeltaTime = DeltaSeconds;
    // Puts the plain frame time back after the alternating row ran with its gathered time.
    Info->FrameDeltaTime = DeltaSeconds;

    // The active-list pass serves the timer objects itself; the single-player
    // program's group pass does not serve them at all.
    if (!GTickListMode && !GBuildSinglePlayer) RunSpawnableLights(Level);
    if (Info->TargetInfoManager) Info->TargetInfoManager->Update(DeltaSeconds);
    RunWaitList(Info, DeltaSeconds);
    RunPostGroupHooks(Level, Info, 2, DeltaSeconds);
    const s32 Alternate = Level->AITickRow;
    // Uses the row's gathered time, so it has to run before that time is zeroed below.
    RunPostGroupHooks(Level, Info, Alternate, Level->TickRows[Alternate].AccumulatedTime);
    Info->FrameDeltaTime = DeltaSeconds;
    if (TickType != 1) Info->UpdatePathNodeVisibility();
    Info->ModeFlags2 &= ~LIF2_TickWhilePaused;
    // Flipping the parity starts a new round: stamps that matched in this frame no longer do. It
    // waits until the passes are over, since the retry rounds compare stamps with it.
    Level->TickRows[Alternate].Parity = u8(!Level->TickRows[Alternate].Parity);
    Level->TickRows[2].Parity = u8(!Level->TickRows[2].Parity);
    Level->TickRows[Alternate].AccumulatedTime = 0.0f;
}

} // namespace

// Runs one frame of the level. Actors[0] must be the level info, as it is used without a test. The
// pause state, the info's mode flags and TickType choose between the full tick, the pause pass and
// neither; the shared services and the purge follow in each case.
void ULevel::Tick(s32 TickType, float DeltaSeconds)
{
    ALevelInfo* Info = static_cast<ALevelInfo*>(Actors[0]);
    // Cleared first, so that only a request raised during this frame pauses the sound further
    // down.
    Info->RequestFlags &= ~LIR_PauseSound;
    // Both marks bracket the frame's use of the memory stacks. The deferred tick records live on
    // the engine stack and become invalid when its mark is popped.
    FMemMark MainMark(GMainMemoryStack);
    FMemMark EngineMark(GEngineMemoryStack);
    bInTick = 1;
    if (CollisionStructure) CollisionStructure->Tick();

    // The level clock stands still under any pause, even in a frame where the full tick runs as a
    // single step.
    if (Info->PauseState == 0) LevelTime += DeltaSeconds;
    Info->FrameDeltaTime = DeltaSeconds;
    Info->LevelTimeCopy = LevelTime;
    ULevel::UpdateClockFields(Info);

    // Overrides whatever was passed in, so even a TickType of 0 becomes 1 and the actors are
    // ticked.
    if (Info->ModeFlags & LIF_PlayersOnly) TickType = 1;
    if (TickType != 0 && (Info->PauseState == 0 || (Info->ModeFlags2 & LIF2_TickWhilePaused)))
        RunFullTick(this, Info, TickType, DeltaSeconds);
    else if (Info->PauseState != 0)
        RunPausePass(this, Info, TickType, DeltaSeconds);

    UpdateStaticMeshGroups();
    if (Engine && Engine->Client && Engine->Client->InteractionMaster)
        Engine->Client->InteractionMaster->ProcessTick(DeltaSeconds);
    if ((Info->RequestFlags & LIR_PauseSound) && Engine && Engine->Audio) Engine->Audio->PauseSound();
    bInTick = 0;
    MainMark.Pop();
    EngineMark.Pop();
    // Comes last, when no pass is still walking the actor list or holding deferred records that
    // refer to it.
    PurgeDestroyedActors(0);
}

// Ticks the current row and compacts its index list in place. Kept is the write position: entries
// that stay are copied down, while dead or moved ones are simply not copied. Actors whose tick
// returns 0 move to another row or are deferred and retried after the rest.
void ULevel::TickGroupActors(s32 TickType, float DeltaSeconds)
{
    const s32 Row = CurrentTickRow;
    FTickRow& Group = TickRows[Row];
    if (Group.ActorIndices.Num() == 0) return;
    s32 Kept = 0;
    s32 Progress = 0;
    for (s32 i = 0; i < Group.ActorIndices.Num(); i++)
    {
        const s32 Index = Group.ActorIndices[i];
        AActor* Actor = Index < Actors.Num() ? Actors[Index] : nullptr;
        if (!Actor || IsDeleted(Actor)) continue;
        if (Actor->ListFlags & LF_SkipTick)
        {
            Group.ActorIndices[Kept++] = Index;
            continue;
        }
        if (Actor->Tick(DeltaSeconds, TickType))
        {
            Group.ActorIndices[Kept++] = Index;
            Progress++;
            continue;
        }
        // An actor that could not tick because its owner sits in another row follows the owner
        // there. It is not copied down, so it leaves this row.
        if (Actor->Owner && s32(Actor->Owner->TickSlot) != Row)
            MoveToTickRow(Actor, Index, s32(Actor->TickSlot), s32(Actor->Owner->TickSlot));
        else if (s32(Actor->TickSlot) != Row)
        {
            s32 Target = s32(Actor->TickSlot);
            // Slot 3 means either alternating row: the one with the lower load is taken, and a tie
            // goes to row 1. An actor of tick weight 1 compares the rows' Weight, any other their
            // number of entries.
            if (Target == 3)
            {
                const bool ByWeight = Actor->GetTickWeight() == 1;
                const s32 Row0 = ByWeight ? TickRows[0].Weight : TickRows[0].ActorIndices.Num();
                const s32 Row1 = ByWeight ? TickRows[1].Weight : TickRows[1].ActorIndices.Num();
                Target = Row0 < Row1 ? 0 : 1;
            }
            MoveToTickRow(Actor, Index, s32(Actor->TickSlot), Target);
        }
        else
        {
            // The record holds the index in 16 bits: a larger one would tick another actor.
            check(Index >= 0 && Index <= 0xFFFF);
            FDeferredTick* Entry = PushRecord<FDeferredTick>();
            Entry->ActorIndex = u16(Index);
            Entry->Next = DeferredTicks;
            DeferredTicks = Entry;
        }
    }
    // Retries only while the last round ticked someone, since nothing else would let a waiting
    // actor through. Deferred actors end up behind those that ticked: from the list 7, 4, where 7
    // waits for its owner 4, comes 4, 7, and next time both can tick in the first walk.
    while (DeferredTicks && Progress)
    {
        FDeferredTick* Entry = DeferredTicks;
        DeferredTicks = nullptr;
        Progress = 0;
        for (; Entry; Entry = Entry->Next)
        {
            const s32 Index = Entry->ActorIndex;
            AActor* Actor = Index < Actors.Num() ? Actors[Index] : nullptr;
            // An actor that was stamped meanwhile, or may no longer tick, keeps its entry without
            // a tick here. Entries of empty slots and deleted actors are dropped by the first walk
            // of the row's next pass.
            if (Actor && StampOf(Actor) != (Group.Parity & 1u) && !IsDeleted(Actor) &&
                !(Actor->ListFlags & LF_SkipTick))
            {
                if (Actor->Tick(DeltaSeconds, TickType))
                {
                    Group.ActorIndices[Kept++] = Index;
                    Progress++;
                }
                else
                {
                    FDeferredTick* Again = PushRecord<FDeferredTick>();
                    Again->ActorIndex = u16(Index);
                    Again->Next = DeferredTicks;
                    DeferredTicks = Again;
                }
            }
            else
                Group.ActorIndices[Kept++] = Index;
        }
    }
    // Actors still waiting when progress stops miss this pass but keep their place in the row.
    for (FDeferredTick* Entry = DeferredTicks; Entry; Entry = Entry->Next)
        Group.ActorIndices[Kept++] = Entry->ActorIndex;
    // The records vanish with the frame's memory mark, so no pointer to them may remain.
    DeferredTicks = nullptr;
    if (Kept < Group.ActorIndices.Num()) Group.ActorIndices.Remove(Kept, Group.ActorIndices.Num() - Kept);
}

namespace
{
// Collision-flag bits that ask for a mesh's collision data at load: for the
// collision mesh and for the drawn static mesh.
constexpr u32 kCollisionMeshDataBits = 0x1EF00000; // bits 20-23 and 25-28
constexpr u32 kStaticMeshDataBits = 0x0004FE00;    // bits 9-15 and 18
// A player controller with this bit keeps the level it has across a load.
constexpr u32 kKeepsLevelBit = 0x100;
} // namespace

// An empty text means nothing was found. FinishLoad writes here too, for actors of another
// package, and both writers leave an existing text alone, so the first finding stays.
char GMisclassedActorField[512] = "";

// Actor fields that the disc's classes declare as any object, so the
// loader's class test passes whatever they name, but the engine uses as one
// kind: one naming an object of another kind is emptied before any actor is
// placed, and the first is kept in GMisclassedActorField.
static void ClearMisclassedActorFields(ULevel* Level)
{
    for (AActor* Actor : Level->Actors)
    {
        if (!Actor) continue;
        AProjector* Projector = AProjector::CastObject(Actor);
        // Holds the addresses of the actor's fields, so that a bad one can be emptied through the
        // table. For an actor that is not a projector the last address is null and the entry is
        // skipped.
        const struct
        {
            const char* Field;
            UObject** Value;
            UClass* Class;
        } Fields[] = {
            {"Mesh", reinterpret_cast<UObject**>(&Actor->Mesh), UMesh::StaticClass()},
            {"StaticMesh", reinterpret_cast<UObject**>(&Actor->StaticMesh), UStaticMesh::StaticClass()},
            {"Brush", reinterpret_cast<UObject**>(&Actor->Brush), UModel::StaticClass()},
            {"Level", reinterpret_cast<UObject**>(&Actor->Level), ULevel::StaticClass()},
            {"ProjTexture", Projector ? reinterpret_cast<UObject**>(&Projector->ProjectedMaterial) : nullptr,
             UMaterial::StaticClass()},
        };
        for (const auto& Field : Fields)
        {
            UObject* Value = Field.Value ? *Field.Value : nullptr;
            if (!Value || Value->IsA(Field.Class)) continue;
            if (!GMisclassedActorField[0])
                std::snprintf(GMisclassedActorField, sizeof(GMisclassedActorField),
                              "%s (%s): its %s names %s (%s), not an object of class %s", *Actor->Name,
                              *Actor->Class->Name, Field.Field, *Value->Name, *Value->Class->Name,
                              *Field.Class->Name);
            *Field.Value = nullptr;
        }
    }
}

// Finishes the level after loading, in an order that matters: bad entries and fields are emptied
// first, then the actors get their level, and only then are render leaves, deferred mesh data and
// terrain lists worked out.
void ULevel::FinishLoad()
{
    UObject::FinishLoad();
    // An entry naming an actor of another package (one changed byte of the
    // list, or of an export's outer) would be placed with no level of its own.
    for (s32 i = 0; i < Actors.Num(); i++)
    {
        AActor* Actor = Actors[i];
        if (!Actor || Actor->Outer == Outer) continue;
        if (!GMisclassedActorField[0])
            std::snprintf(GMisclassedActorField, sizeof(GMisclassedActorField),
                          "its actor list names %s (%s), an actor of another package", *Actor->Name,
                          *Actor->Class->Name);
        // The slot is emptied rather than removed, so the other actors keep their indices and slot
        // 0 stays reserved for the level info.
        Actors[i] = nullptr;
    }
    ClearMisclassedActorFields(this);
    ALevelInfo* Info = Actors.Num() ? static_cast<ALevelInfo*>(Actors[0]) : nullptr;
    // A missing key leaves the field as loaded.
    if (GConfigCache && Info)
        GConfigCache->GetInt("Engine.GameInfo", "BrightnessOffset", Info->BrightnessOffset, nullptr);

    // Walks the object table and not the actor list, so actors of this package that the list does
    // not name get their level as well.
    for (s32 i = 0; i < GObjectTable.Num(); i++)
    {
        UObject* Object = GObjectTable[i];
        if (!Object || Object->Outer != Outer || !Object->IsA(AActor::StaticClass())) continue;
        if (Object->IsA(APlayerController::StaticClass()) &&
            (static_cast<APlayerController*>(Object)->ControllerFlags & kKeepsLevelBit))
            continue;
        static_cast<AActor*>(Object)->Level = this;
    }
    for (s32 i = 0; i < Actors.Num(); i++)
        if (AActor* Actor = Actors[i])
        {
            Actor->UpdateRenderLeaves();
        }

    // Loads deferred mesh data only for actors whose collision flags ask for it. An actor without
    // a static mesh is passed over entirely, even if it has a collision primitive.
    if (!GIsRestoringSavedGame)
        for (s32 i = 0; i < Actors.Num(); i++)
        {
            AActor* Actor = Actors[i];
            if (!Actor || !Actor->StaticMesh) continue;
            // The collision mesh is the actor's second static mesh.
            // A loaded collision primitive of another class has no deferred data.
            if (Actor->CollisionPrimitive && Actor->CollisionPrimitive->IsA(UStaticMesh::StaticClass()) &&
                (Actor->CollisionFlags & kCollisionMeshDataBits))
                static_cast<UStaticMesh*>(Actor->CollisionPrimitive)->LoadDeferredData();
            if (Actor->CollisionFlags & kStaticMeshDataBits) Actor->StaticMesh->LoadDeferredData();
        }

    // Comes after the actors have their level, because it updates the zone of each terrain actor
    // and files it under the zone found.
    RebuildZoneTerrainLists();
}
