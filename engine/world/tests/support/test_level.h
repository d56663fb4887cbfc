// Test support: a level object for tests of the level's lists and tick
// passes, and actors whose Tick records each call (the delta and the frame
// counter).
#pragma once

#include "core/io/block_file.h"
#include "engine/actor/tests/support/test_actor.h"
#include "core/math/math_constants.h"
#include "engine/render/model.h"
#include "engine/gameplay/info.h"
#include "engine/gameplay/volumes.h"
#include "engine/gameplay/pawn.h"
#include "engine/world/level.h"

#include <algorithm>
#include <string>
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

// A game actor with the neutral actor slots.
class ATestGameInfo : public TNeutralActorSlots<AGameInfo>
{
    DECLARE_CLASS(ATestGameInfo, AGameInfo, 0, Core)
public:
    ATestGameInfo() {}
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

// A physics volume of any physics-volume class with the neutral actor slots
// (its zone update among them).
template <class TVolume> using TNeutralVolumeSlots = TNeutralActorSlots<TVolume>;

class ATestPhysicsVolume : public TNeutralVolumeSlots<APhysicsVolume>
{
    DECLARE_CLASS(ATestPhysicsVolume, APhysicsVolume, 0, Core)
public:
    ATestPhysicsVolume() {}
};

// The in-memory level builder: a level with its level info at index 0, a
// level model of one node that blocks nothing (the plane x = 100: leaf 4 and
// zone 0 behind it, leaf 9 and zone 0 in front; a test that sets ZoneCount
// gets the node's zone numbers), the level's default physics volume, and
// actors of test classes added by call, in group mode or active-list mode.
// A level info of another class, made by the caller in the package, may take
// the test level info's place.
class FTestLevelBuilder
{
public:
    FTestLevelBuilder(UObject* Outer, const char* Prefix, ALevelInfo* InInfo = nullptr)
        : Package(Outer), NamePrefix(Prefix)
    {
        Level = new (Package, Name("Level")) UTestLevel;
        Info = InInfo ? InInfo : new (Package, Name("LevelInfo")) ATestLevelInfo;
        Info->Level = Level;
        Info->LevelInfo = Info;
        Info->ModeFlags |= LIF_EventsEnabled;
        Level->Actors.AddItem(Info);
        Level->CurrentTickRow = 2;
        Level->ResetZoneTickLists();
        Model = new (Package, Name("Model")) UModel;
        FModelNode& Node = Model->Nodes[Model->Nodes.AddZeroed()];
        Node.Plane = {1, 0, 0, 100};
        Node.BackChild = Node.FrontChild = Node.CoplanarChild = Node.CollisionHullIndex = -1;
        Node.BackLeaf = 4;
        Node.FrontLeaf = 9;
        Level->Model = Model;
        // The level's default volume, as the first volume look-up of a loaded level leaves it.
        DefaultVolume = new (Package, Name("DefaultVolume")) ATestPhysicsVolume;
        DefaultVolume->VolumePriority = -1000000;
        Info->PhysicsVolume = DefaultVolume;
    }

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
    // Gives Volume unit scales and a brush model of one solid half-space:
    // the world points with X up to MaxX, wherever the volume stands.
    UModel* HoldPointsUpToX(AVolume* Volume, float MaxX)
    {
        Volume->InnerScale = Volume->OuterScale = GMathConstants.IdentityScale;
        UModel* Brush = new (Package, Name((std::string(Volume->GetName()) + "Brush").c_str())) UModel;
        FModelNode& Node = Brush->Nodes[Brush->Nodes.AddZeroed()];
        Node.Plane = {1, 0, 0, MaxX - Volume->Location.X};
        Node.BackChild = Node.FrontChild = Node.CoplanarChild = Node.CollisionHullIndex = -1;
        Node.VertexCount = 3; // a solid boundary
        Brush->OutsideEmpty = 1;
        Volume->Brush = Brush;
        return Brush;
    }

    UTestLevel* Level;
    ALevelInfo* Info;
    UModel* Model;
    ATestPhysicsVolume* DefaultVolume;

private:
    FName Name(const char* Text) { return FName::FromText((NamePrefix + Text).c_str(), 1); }
    UObject* Package;
    std::string NamePrefix;
};
