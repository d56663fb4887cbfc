// Test support: a level object for tests of the level's lists and tick
// passes, and actors whose Tick records each call (the delta and the frame
// counter).
#pragma once

#include "core/io/block_file.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/runtime/info.h"
#include "engine/world/level.h"

#include <string>
#include <utility>
#include <vector>

class UTestLevel : public ULevel
{
    DECLARE_CLASS(UTestLevel, ULevel, 0, Core)
public:
    UTestLevel() {}
};

class ATickRecorder : public ATestActor
{
    DECLARE_CLASS(ATickRecorder, ATestActor, 0, Core)
public:
    ATickRecorder() {}
    struct FTickCall
    {
        float Delta;
        u64 Frame;
    };
    s32 Tick(float DeltaTime, s32 TickType) override
    {
        (void)TickType;
        Ticks.push_back({DeltaTime, GFrameCounter});
        Order().push_back(this);
        return 1;
    }
    std::vector<FTickCall> Ticks;
    // Every recorder's ticks, in order.
    static std::vector<ATickRecorder*>& Order()
    {
        static std::vector<ATickRecorder*> All;
        return All;
    }
};

// A level info with the neutral actor slots.
class ATestLevelInfo : public TNeutralActorSlots<ALevelInfo>
{
    DECLARE_CLASS(ATestLevelInfo, ALevelInfo, 0, Core)
public:
    ATestLevelInfo() {}
};

// An actor that ticks through the actor's own tick road (readiness, stamp)
// and records each script-and-physics step: the delta and the order.
class ATickRoadRecorder : public ATestActor
{
    DECLARE_CLASS(ATickRoadRecorder, ATestActor, 0, Core)
public:
    ATickRoadRecorder() {}
    void TickScriptAndPhysics(float DeltaTime) override
    {
        Deltas.push_back(DeltaTime);
        Order().push_back(this);
    }
    void TickFromList(float DeltaTime) override { HookDeltas.push_back(DeltaTime); }
    std::vector<float> Deltas;
    std::vector<float> HookDeltas;
    static std::vector<ATickRoadRecorder*>& Order()
    {
        static std::vector<ATickRoadRecorder*> All;
        return All;
    }
};

// Recording stand-ins for the level services whose code comes later; the
// builder installs them for the life of a test.
struct FRecordedLevelServices
{
    s32 SpotsAdjusted = 0;
    FVector SpotShift{0, 0, 0}; // added to the location by the spot fit
    bool NoSpotFits = false;
    std::vector<AActor*> EncroachChecks;
    s32 Encroaches = 0;
    std::vector<AActor*> FloorSearches;
    std::vector<std::pair<AActor*, AActor*>> EndedTouches;
    std::vector<AActor*> RenderRecords; // actors given a render record
    std::vector<AActor*> EmitterResets;
    s32 TargetInfoUpdates = 0;
    s32 NavigationUpdates = 0;
    s32 InteractionTicks = 0;
    s32 PausedInputs = 0;
    s32 StepWhilePaused = 0; // the answer of the paused input
    std::vector<UObject*> RemovedFromLists;
    std::vector<FBox> RenderLeafBoxes; // one per render-leaf update
    std::vector<s32> LeavesToGive;
    // Points at or beyond MinX lie in the zone (the last span that fits wins).
    struct FZoneSpan
    {
        float MinX;
        AZoneInfo* Zone;
        s32 Leaf;
        u8 Number;
    };
    std::vector<FZoneSpan> ZoneSpans;
    APhysicsVolume* DefaultVolume = nullptr;
    std::vector<std::pair<AVolume*, float>> VolumeReach; // holds points with X up to the value
    std::vector<UStaticMeshInstance*> EmptiedInstances;
    std::vector<UMaterial*> MeshMaterials;
    std::vector<APlayerController*> PlayersSet;

    static FRecordedLevelServices*& Current()
    {
        static FRecordedLevelServices* Active = nullptr;
        return Active;
    }
    void Install()
    {
        Current() = this;
        GLevelServices.AdjustSpotForExtent = [](ULevel*, FVector& Location, const FVector&, AActor*)
        {
            Current()->SpotsAdjusted++;
            Location = Location + Current()->SpotShift;
            return s32(!Current()->NoSpotFits);
        };
        GLevelServices.CheckEncroachment = [](ULevel*, AActor* Actor, const FVector&, const FRotator&, s32)
        {
            Current()->EncroachChecks.push_back(Actor);
            return Current()->Encroaches;
        };
        GLevelServices.UpdateBaseFromFloor = [](AActor* Actor) { Current()->FloorSearches.push_back(Actor); };
        GLevelServices.EndTouch = [](AActor* Actor, AActor* Other, s32)
        {
            Current()->EndedTouches.push_back({Actor, Other});
            Other->Touching.RemoveItem(Actor);
        };
        GLevelServices.CreateRenderRecord = [](AActor* Actor)
        {
            Current()->RenderRecords.push_back(Actor);
            return ::operator new(16); // released with the global delete, as the actor does
        };
        GLevelServices.ResetIfEmitter = [](AActor* Actor) { Current()->EmitterResets.push_back(Actor); };
        GLevelServices.UpdateTargetInfo = [](UTargetInfoManager*, float) { Current()->TargetInfoUpdates++; };
        GLevelServices.UpdateNavigationCache = [](ALevelInfo*) { Current()->NavigationUpdates++; };
        GLevelServices.TickInteractions = [](UInteractionMaster*, float) { Current()->InteractionTicks++; };
        GLevelServices.PausedPlayerInput = [](APlayerController*, float)
        {
            Current()->PausedInputs++;
            return Current()->StepWhilePaused;
        };
        GLevelServices.RemoveFromList = [](UESList*, UObject* Value)
        { Current()->RemovedFromLists.push_back(Value); };
        GLevelServices.LeavesForBox = [](ULevel*, const FBox& Box, TArray<s32>& Leaves)
        {
            Current()->RenderLeafBoxes.push_back(Box);
            for (s32 Leaf : Current()->LeavesToGive)
                Leaves.AddItem(Leaf);
        };
        GLevelServices.LocatePoint =
            [](ULevel*, const FVector& Location, AZoneInfo*& Zone, s32& Leaf, u8& Number)
        {
            for (const FZoneSpan& Span : Current()->ZoneSpans)
                if (Location.X >= Span.MinX)
                {
                    Zone = Span.Zone;
                    Leaf = Span.Leaf;
                    Number = Span.Number;
                }
        };
        GLevelServices.FindPhysicsVolume = [](ALevelInfo*, const FVector&, AActor*, s32)
        { return Current()->DefaultVolume; };
        GLevelServices.VolumeEncompasses = [](AVolume* Volume, const FVector& Point)
        {
            for (const auto& Entry : Current()->VolumeReach)
                if (Entry.first == Volume) return s32(Point.X <= Entry.second);
            return s32(0);
        };
        GLevelServices.MeshSlotMaterials = [](AActor*, TArray<UMaterial*>& Materials)
        {
            for (UMaterial* Material : Current()->MeshMaterials)
                Materials.AddItem(Material);
        };
        GLevelServices.EmptyInstanceData = [](UStaticMeshInstance* Instance)
        { Current()->EmptiedInstances.push_back(Instance); };
        GLevelServices.SetPlayer = [](APlayerController* Controller, UViewport*)
        { Current()->PlayersSet.push_back(Controller); };
    }
    static void Uninstall()
    {
        GLevelServices = {};
        Current() = nullptr;
    }
};

// The in-memory level builder: a level with its level info at index 0 and
// actors of test classes added by call, in group mode or active-list mode.
class FTestLevelBuilder
{
public:
    FTestLevelBuilder(UObject* Outer, const char* Prefix) : Package(Outer), NamePrefix(Prefix)
    {
        Level = new (Package, Name("Level")) UTestLevel;
        Info = new (Package, Name("LevelInfo")) ATestLevelInfo;
        Info->Level = Level;
        Info->LevelInfo = Info;
        Info->ModeFlags |= LIF_EventsEnabled;
        Level->Actors.AddItem(Info);
        Level->CurrentTickRow = 2;
        Level->ResetZoneTickLists();
        Services.Install();
    }
    ~FTestLevelBuilder() { FRecordedLevelServices::Uninstall(); }

    // An actor of class T at the next index, entered into tick row Row
    // (3: not placed yet).
    template <class T = ATickRoadRecorder>
    T* AddActor(const char* ActorName, s32 Row = 2, AActor* Owner = nullptr)
    {
        T* Actor = new (Package, Name(ActorName)) T;
        Actor->Level = Level;
        Actor->LevelInfo = Info;
        Actor->Owner = Owner;
        Actor->LevelIndex = Level->Actors.AddItem(Actor);
        if (Row >= 0 && Row <= 2)
            Level->MoveToTickRow(Actor, Actor->LevelIndex, -1, Row);
        else
            Actor->TickSlot = u32(Row);
        return Actor;
    }
    // Enters an actor into row Row's list without changing its TickSlot.
    void ListInRow(AActor* Actor, s32 Row) { Level->TickRows[Row].ActorIndices.AddItem(Actor->LevelIndex); }

    UTestLevel* Level;
    ATestLevelInfo* Info;
    FRecordedLevelServices Services;

private:
    FName Name(const char* Text) { return FName::FromText((NamePrefix + Text).c_str(), 1); }
    UObject* Package;
    std::string NamePrefix;
};
