// The actor life cycle: spawning with its start-up events, refusals and the
// encroachment test; reviving pooled actors from the ring; destroying in
// order onto the pending-destroy list.
#include "engine/actor/tests/support/event_recorder.h"
#include "engine/world/collision/collision_structure.h"
#include "engine/world/tests/support/collision_fixture.h"
#include "engine/world/tests/support/scripted_traces.h"
#include "engine/world/tests/support/test_level.h"

#include "core/object/class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace actor_spawn_test
{

// Destroys itself when the event named DestroyOn reaches it; records every
// SetBase call (attachment code comes later).
class ASpawnTestActor : public ATestActor
{
    DECLARE_CLASS(ASpawnTestActor, ATestActor, 0, Core)
public:
    ASpawnTestActor() {}
    void CallEvent(UFunction* Function, void* Parms) override
    {
        ATestActor::CallEvent(Function, Parms);
        if (Function && DestroyOn() == Function->GetName())
        {
            DestroyOn().clear(); // once
            Level->DestroyActor(this, 0);
        }
    }
    void SetBase(AActor* NewBase, const FVector&, s32, s32) override
    {
        if (Base) Base->Attached.RemoveItem(this);
        Base = NewBase;
        if (NewBase) NewBase->Attached.AddItem(this);
    }
    static std::string& DestroyOn()
    {
        static std::string Name;
        return Name;
    }
    // The level's own list bookkeeping (the test actor's is neutral).
    void AddToLevelLists(s32 ZoneIndex) override { AActor::AddToLevelLists(ZoneIndex); }
    void RemoveFromLevelLists() override { AActor::RemoveFromLevelLists(); }
    // The encroachment test's view: every actor blocks it, and its shape is
    // the primitive a test gives (none by default).
    s32 GetCollisionResponseTo(AActor* Other) override { return Other != this && BlockedByAll(); }
    UPrimitive* GetPrimitive(s32) override { return Primitive(); }
    static bool& BlockedByAll()
    {
        static bool Blocked = false;
        return Blocked;
    }
    static UPrimitive*& Primitive()
    {
        static UPrimitive* Shape = nullptr;
        return Shape;
    }
};

class ActorSpawn : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        ASpawnTestActor::DestroyOn().clear();
        ASpawnTestActor::BlockedByAll() = false;
        ASpawnTestActor::Primitive() = nullptr;
        Builder = std::make_unique<FTestLevelBuilder>(Package(), "AS");
        Level = Builder->Level;
        Class = MakeRecordingClass("SpawnedActor",
                                   {"PreBeginPlay", "BeginPlay", "PostBeginPlay", "SetInitialState",
                                    "EndState", "Destroyed", "LostChild"},
                                   ASpawnTestActor::StaticClass());
        // Script classes made here carry no defaults: take the native parent's.
        Class->Defaults = ASpawnTestActor::StaticClass()->Defaults;
    }
    void TearDown() override
    {
        Builder.reset();
        EventRecorderTest::TearDown();
    }
    UObject* Package() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("SpawnTests", 1)); }
    AActor* SpawnAt(const FVector& Location, s32 bNoCollisionFail = 1, AActor* Owner = nullptr)
    {
        return Level->SpawnActor(Class, FName(), Location, FRotator{0, 0, 0}, nullptr, bNoCollisionFail,
                                 Owner, nullptr);
    }

    std::unique_ptr<FTestLevelBuilder> Builder;
    FScriptedTraces Traces; // the spot fit's answers
    UTestLevel* Level = nullptr;
    UClass* Class = nullptr;
};

TEST_F(ActorSpawn, ANewActorIsLinkedAndStartsUpInOrder)
{
    AActor* Owner = Builder->AddActor<ATickRoadRecorder>("Owner");
    const UObject* Default = Class->GetDefaultObject();
    ASSERT_NE(Default, nullptr);
    EXPECT_EQ(appObjectField(Default, &AActor::RuntimeFlags), 0u);
    AActor* Actor = SpawnAt({10, 20, 30, 0}, 1, Owner);
    ASSERT_NE(Actor, nullptr) << (Level->PendingDestroy != nullptr);
    EXPECT_EQ(Level->Actors.Last(), Actor);
    EXPECT_EQ(Actor->LevelIndex, Level->Actors.Num() - 1);
    EXPECT_EQ(Actor->Level, Level);
    EXPECT_EQ(Actor->LevelInfo, Builder->Info);
    EXPECT_EQ(Actor->Zone, Builder->Info);
    EXPECT_EQ(Actor->Tag, Class->GetFName());
    EXPECT_EQ(Actor->Location.Y, 20.0f);
    EXPECT_EQ(Actor->Owner, Owner);
    EXPECT_EQ(EventsOf(Actor),
              (std::vector<std::string>{"PreBeginPlay", "BeginPlay", "PostBeginPlay", "SetInitialState"}));
    EXPECT_EQ(Actor->RenderLeaves.Num(), 1); // the model's leaf behind x = 100
    EXPECT_TRUE(Traces.Spots.empty());       // no spot fit asked for
}

TEST_F(ActorSpawn, RefusesWhatMayNotBeSpawned)
{
    EXPECT_EQ(Level->SpawnActor(nullptr, FName(), {}, {}, nullptr, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(Level->SpawnActor(ULevel::StaticClass(), FName(), {}, {}, nullptr, 1, nullptr, nullptr),
              nullptr);
    // The default data is reached through its bytes.
    UObject* Default = Class->GetDefaultObject();
    appObjectField(Default, &AActor::RuntimeFlags) |= 0x8000; // static
    EXPECT_EQ(SpawnAt({}), nullptr);
    appObjectField(Default, &AActor::RuntimeFlags) &= ~0x8000u;
    appObjectField(Default, &AActor::CollisionFlags) |= CF_CollideWorld;
    Traces.QueueSpot(FScriptedTraces::SPOT_AdjustExtent, FScriptedTraces::Taken());
    const s32 Count = Level->Actors.Num();
    EXPECT_EQ(SpawnAt({}, 0), nullptr);
    EXPECT_EQ(Level->Actors.Num(), Count); // refused before a slot was taken
    Traces.QueueSpot(FScriptedTraces::SPOT_AdjustExtent, FScriptedTraces::Free({0, 0, 5, 0}));
    AActor* Fitted = SpawnAt({0, 0, 1, 0}, 0);
    ASSERT_NE(Fitted, nullptr);
    EXPECT_EQ(Fitted->Location.Z, 6.0f);
}

TEST_F(ActorSpawn, ASpawnWhoseBeginPlayDestroysItReturnsNull)
{
    ASpawnTestActor::DestroyOn() = "BeginPlay";
    EXPECT_EQ(SpawnAt({}), nullptr);
    AActor* Gone = Level->PendingDestroy;
    ASSERT_NE(Gone, nullptr);
    EXPECT_EQ(EventsOf(Gone),
              (std::vector<std::string>{"PreBeginPlay", "BeginPlay", "EndState", "Destroyed"}));
}

TEST_F(ActorSpawn, AnEncroacherIsDestroyedAndLeavesANullSlot)
{
    // A blocking actor of a class whose "EncroachingOn" refuses, spawned
    // onto an obstacle.
    UClass* Refusing = MakeClass("RefusingActor", ASpawnTestActor::StaticClass());
    UFunction* Handler = AddFunction(Refusing, "EncroachingOn");
    AddProperty<UObjectProperty>(Handler, "Other", CPF_Parm);
    AddProperty<UBoolProperty>(Handler, "ReturnValue", CPF_Parm | CPF_ReturnParm);
    FinishFunction(Handler, "Native 4010 NameConst EncroachingOn EndFunctionParms Return True");
    FinishClass(Refusing);
    Refusing->Defaults = ASpawnTestActor::StaticClass()->Defaults;
    UObject* Default = Refusing->GetDefaultObject();
    u32& DefaultCollision = appObjectField(Default, &AActor::CollisionFlags);
    const u32 SavedFlags = DefaultCollision;
    DefaultCollision = CF_CollideActors | CF_BlockActors;
    appObjectField(Default, &AActor::CollisionRadius) = appObjectField(Default, &AActor::CollisionHeight) =
        10.0f;
    UCylinderPrimitive* Cylinder = new (Package(), FName::FromText("ASCylinder", 1)) UCylinderPrimitive;
    ASpawnTestActor::Primitive() = Cylinder;
    ASpawnTestActor::BlockedByAll() = true;
    Level->CollisionStructure = CreateCollisionStructure();
    ACollisionActor* Obstacle = Builder->AddActor<ACollisionActor>("Obstacle", 3);
    Obstacle->Primitive = Cylinder;
    Obstacle->CollisionRadius = Obstacle->CollisionHeight = 10.0f;
    Obstacle->CollisionFlags |= CF_CollideActors;
    Level->CollisionStructure->AddActor(Obstacle);

    const s32 Count = Level->Actors.Num();
    EXPECT_EQ(Level->SpawnActor(Refusing, FName(), {5, 0, 0, 0}, {}, nullptr, 0, nullptr, nullptr), nullptr);
    ASSERT_EQ(Level->Actors.Num(), Count + 1);
    EXPECT_EQ(Level->Actors[Count], nullptr);
    ASSERT_NE(Level->PendingDestroy, nullptr);
    EXPECT_EQ(Level->PendingDestroy->Class, Refusing);
    EXPECT_EQ(EventsOf(Level->PendingDestroy).front(), "EncroachingOn");
    delete Level->CollisionStructure;
    Level->CollisionStructure = nullptr;
    DefaultCollision = SavedFlags;
}

TEST_F(ActorSpawn, SpawningDuringATickDefersItForThePausePass)
{
    FMemMark Mark(GEngineMemoryStack);
    Level->bInTick = 1;
    AActor* Actor = SpawnAt({});
    Level->bInTick = 0;
    ASSERT_NE(Level->PausedDeferredList, nullptr);
    EXPECT_EQ(Level->PausedDeferredList->Actor, Actor);
    Level->PausedDeferredList = nullptr;
}

TEST_F(ActorSpawn, APoolRingHandsOutInOrderWithoutSetInitialState)
{
    std::vector<AActor*> Pool;
    for (s32 i = 0; i < 3; i++)
    {
        Pool.push_back(SpawnAt({}));
        Level->AddActorInPool(Pool.back());
    }
    Recorded.clear();
    const AActor* Expected[] = {Pool[0], Pool[1], Pool[2], Pool[0]};
    for (s32 i = 0; i < 4; i++)
    {
        AActor* Revived = Level->SpawnActorFromPool(Class, nullptr, {1, 2, 3, 0}, {}, nullptr);
        EXPECT_EQ(Revived, Expected[i]) << i;
        EXPECT_EQ(Revived->RuntimeFlags & RF_Dormant, 0u);
        EXPECT_EQ(Revived->ListFlags & LF_SkipTick, 0u);
        EXPECT_EQ(Revived->ListFlags & 0x3020u, 0x3020u);
        if (i == 1) Level->AddActorInPool(Pool[0]); // returning one changes nothing
    }
    for (AActor* Actor : Pool)
        for (const std::string& Name : EventsOf(Actor))
            EXPECT_NE(Name, "SetInitialState");
    // Each revival lists the actor once for the scene's zone pass.
    for (AActor* Actor : Pool)
        EXPECT_EQ(std::count(Level->ZoneChangedActors.begin(), Level->ZoneChangedActors.end(), Actor), 1);
    EXPECT_EQ(Level->SpawnActorFromPool(ULevel::StaticClass(), nullptr, {}, {}, nullptr), nullptr);
    EXPECT_EQ(Level->SpawnActorFromPool(nullptr, nullptr, {}, {}, nullptr), nullptr);
}

TEST_F(ActorSpawn, APooledActorTakesItsZoneFromTheSource)
{
    AActor* Actor = SpawnAt({});
    Level->AddActorInPool(Actor);
    AActor* Source = Builder->AddActor<ATickRoadRecorder>("Source");
    Source->ZoneLeaf = 7;
    Source->ZoneNumber = 3;
    Level->ZoneChangedActors.Empty();
    ASSERT_EQ(Level->SpawnActorFromPool(Class, Source, {}, {}, nullptr), Actor);
    EXPECT_EQ(Actor->ZoneLeaf, 7);
    EXPECT_EQ(Actor->ZoneNumber, 3);
    // No zone change happened, yet the zone pass hears of the revival.
    EXPECT_TRUE(Level->ZoneChangedActors.ContainsItem(Actor));
}

// The scene's zone pass files a listed actor only when it comes out of
// hiding: a new actor starts zone-hidden on the changed list (revived ones
// too), and a destroyed one leaves no pointer there for the pass to read
// after the purge has freed it.
TEST_F(ActorSpawn, ANewActorWaitsHiddenOnTheChangedListUntilItIsDestroyed)
{
    constexpr u32 kZoneHidden = 0x1000; // ListFlags bit 12
    Level->ZoneChangedActors.Empty();
    AActor* Actor = SpawnAt({10, 20, 30, 0});
    ASSERT_NE(Actor, nullptr);
    EXPECT_NE(Actor->ListFlags & kZoneHidden, 0u);
    EXPECT_EQ(std::count(Level->ZoneChangedActors.begin(), Level->ZoneChangedActors.end(), Actor), 1);

    Level->AddActorInPool(Actor);
    Actor->ListFlags &= ~kZoneHidden; // as the zone pass leaves a filed actor
    ASSERT_EQ(Level->SpawnActorFromPool(Class, nullptr, {}, {}, nullptr), Actor);
    EXPECT_NE(Actor->ListFlags & kZoneHidden, 0u);
    EXPECT_EQ(std::count(Level->ZoneChangedActors.begin(), Level->ZoneChangedActors.end(), Actor), 1);

    // Off the list on destruction, whatever the zone switch says.
    for (const s32 Switch : {1, 0})
    {
        AActor* Doomed = Switch ? Actor : SpawnAt({});
        if (!Switch) Level->ZoneChangedActors.AddUniqueItem(Doomed);
        const s32 Saved = GZoneRenderLists;
        GZoneRenderLists = Switch;
        EXPECT_EQ(Level->DestroyActor(Doomed, 0), 1);
        GZoneRenderLists = Saved;
        EXPECT_FALSE(Level->ZoneChangedActors.ContainsItem(Doomed)) << "switch " << Switch;
    }
}

TEST_F(ActorSpawn, DestroyingUnlinksInOrderAndOnlyOnce)
{
    AActor* Owner = SpawnAt({});
    AActor* Actor = SpawnAt({}, 1, Owner);
    AActor* Owned = SpawnAt({}, 1, Actor);
    AActor* Toucher = SpawnAt({});
    Toucher->Touching.AddItem(Actor);
    Level->NearbyActorIndices.AddItem(u16(Actor->LevelIndex));
    Level->NearbyActorIndices.AddItem(u16(Actor->LevelIndex));
    Actor->ListFlags &= ~0x1000u; // listed: the zone pass has shown it
    const s32 Index = Actor->LevelIndex;
    Recorded.clear();

    EXPECT_EQ(Level->DestroyActor(Actor, 0), 1);
    EXPECT_EQ(Level->Actors[Index], nullptr);
    EXPECT_TRUE(Actor->IsBeingDeleted());
    EXPECT_NE(Actor->AttachFlags & AF_NoCollisionStructure, 0u);
    EXPECT_EQ(Level->PendingDestroy, Actor);
    EXPECT_EQ(Owned->Owner, nullptr);
    EXPECT_FALSE(Toucher->Touching.ContainsItem(Actor)); // its touch ended
    EXPECT_EQ(Level->NearbyActorIndices[0], 0);
    EXPECT_EQ(Level->NearbyActorIndices[1], 0);
    // The state frame's class counts as a running state; releasing the owned
    // actor tells the actor it lost that child.
    EXPECT_EQ(EventsOf(Actor), (std::vector<std::string>{"EndState", "Destroyed", "LostChild"}));
    EXPECT_EQ(EventsOf(Owner), (std::vector<std::string>{"LostChild"}));

    // A second destruction answers 1 and sends nothing.
    Recorded.clear();
    EXPECT_EQ(Level->DestroyActor(Actor, 0), 1);
    EXPECT_TRUE(Recorded.empty());
    EXPECT_EQ(Actor->NextDestroyed, nullptr);
}

TEST_F(ActorSpawn, DestroyingAStaticActorChangesNothing)
{
    AActor* Actor = SpawnAt({});
    const s32 Index = Actor->LevelIndex;
    for (u32 Flag : {0x8000u, 0x20000u})
    {
        Actor->RuntimeFlags |= Flag;
        EXPECT_EQ(Level->DestroyActor(Actor, 0), 0);
        EXPECT_EQ(Level->Actors[Index], Actor);
        EXPECT_FALSE(Actor->IsBeingDeleted());
        EXPECT_EQ(Level->PendingDestroy, nullptr);
        Actor->RuntimeFlags &= ~Flag;
    }
}

TEST_F(ActorSpawn, DestroyingDetachesBothAttachedActors)
{
    AActor* Parent = SpawnAt({});
    AActor* A = SpawnAt({});
    AActor* B = SpawnAt({});
    A->SetBase(Parent, {0, 0, 1, 0}, 1, 0);
    B->SetBase(Parent, {0, 0, 1, 0}, 1, 0);
    ASSERT_EQ(Parent->Attached.Num(), 2);
    EXPECT_EQ(Level->DestroyActor(Parent, 0), 1);
    EXPECT_EQ(Parent->Attached.Num(), 0);
    EXPECT_EQ(A->Base, nullptr);
    EXPECT_EQ(B->Base, nullptr);
}

TEST_F(ActorSpawn, AnEventThatDestroysStopsTheRemainingSteps)
{
    AActor* Owner = SpawnAt({});
    AActor* Actor = SpawnAt({}, 1, Owner);
    ASpawnTestActor::DestroyOn() = "Destroyed";
    Recorded.clear();
    // "Destroyed" destroys again from inside: the inner call finishes, the
    // outer one returns after the event, so the actor is linked once and
    // the owner hears "LostChild" once.
    EXPECT_EQ(Level->DestroyActor(Actor, 0), 1);
    EXPECT_EQ(Level->PendingDestroy, Actor);
    EXPECT_EQ(Actor->NextDestroyed, nullptr);
    EXPECT_EQ(EventsOf(Owner), (std::vector<std::string>{"LostChild"}));
}

TEST_F(ActorSpawn, ThePurgeFreesSpawnedActorsOnlyInBatches)
{
    std::vector<AActor*> Spawned;
    for (s32 i = 0; i < PURGE_BATCH; i++)
        Spawned.push_back(SpawnAt({}));
    for (s32 i = 0; i < PURGE_BATCH - 1; i++)
        Level->DestroyActor(Spawned[size_t(i)], 0);
    Level->PurgeDestroyedActors(0);
    EXPECT_NE(Level->PendingDestroy, nullptr); // 63 wait
    Level->DestroyActor(Spawned.back(), 0);
    Level->PurgeDestroyedActors(0);
    EXPECT_EQ(Level->PendingDestroy, nullptr);
}

} // namespace actor_spawn_test
using namespace actor_spawn_test;

// In the active-list mode (the zone lists ready) a new actor joins the level
// list its list flags name, so that the sector pass ticks it; in the
// tick-group mode it joins none of them.
TEST_F(ActorSpawn, InTheActiveListModeANewActorJoinsTheListItsFlagsName)
{
    const s32 SavedReady = GZoneTickListsReady;
    UObject* Default = Class->GetDefaultObject();
    const u32 SavedFlags = appObjectField(Default, &AActor::ListFlags);
    appObjectField(Default, &AActor::ListFlags) = LF_FlaggedTick;

    GZoneTickListsReady = 0;
    AActor* Grouped = SpawnAt({});
    ASSERT_NE(Grouped, nullptr);
    EXPECT_EQ(Level->FlaggedTickActors.Num(), 0);

    Level->ResetZoneTickLists();
    AActor* Listed = SpawnAt({});
    ASSERT_NE(Listed, nullptr);
    ASSERT_EQ(Level->FlaggedTickActors.Num(), 1);
    EXPECT_EQ(Level->FlaggedTickActors[0], Listed);
    EXPECT_EQ((Listed->TickSlot >> 6) & 0x3FF, 0u);

    appObjectField(Default, &AActor::ListFlags) = LF_ZoneTickList;
    AActor* Zoned = SpawnAt({});
    ASSERT_NE(Zoned, nullptr);
    EXPECT_EQ(Level->FlaggedTickActors.Num(), 1);
    s32 Slot = -1;
    EXPECT_TRUE(Level->ZoneTickLists[Zoned->ZoneNumber].TickActors.Find(Zoned, Slot));

    appObjectField(Default, &AActor::ListFlags) = SavedFlags;
    GZoneTickListsReady = SavedReady;
}

// A destroyed actor leaves the level list it ticked from: its entry is
// nulled at once, so that the purge that frees it leaves no list holding
// it (the tick would call through freed memory).
TEST_F(ActorSpawn, ADestroyedActorLeavesItsTickListBeforeThePurgeFreesIt)
{
    const s32 SavedReady = GZoneTickListsReady;
    const s32 SavedMode = GTickListMode;
    UObject* Default = Class->GetDefaultObject();
    const u32 SavedFlags = appObjectField(Default, &AActor::ListFlags);
    GTickListMode = 1;
    Level->ResetZoneTickLists();
    for (const u32 Flags : {LF_FlaggedTick, LF_ZoneTickList})
    {
        appObjectField(Default, &AActor::ListFlags) = Flags;
        AActor* Kept = SpawnAt({});
        AActor* Destroyed = SpawnAt({});
        ASSERT_NE(Kept, nullptr);
        ASSERT_NE(Destroyed, nullptr);
        FZoneTickList& Zone = Level->ZoneTickLists[Destroyed->ZoneNumber];
        s32 Slot = -1;
        const bool bZoned = Flags == LF_ZoneTickList;
        ASSERT_TRUE(bZoned ? Zone.TickActors.Find(Destroyed, Slot)
                           : Level->FlaggedTickActors.FindItem(Destroyed, Slot));
        Level->DestroyActor(Destroyed, 0);
        EXPECT_FALSE(bZoned ? Zone.TickActors.Find(Destroyed, Slot)
                            : Level->FlaggedTickActors.FindItem(Destroyed, Slot))
            << "list flags " << Flags;
        EXPECT_TRUE(bZoned ? Zone.TickActors.Find(Kept, Slot) : Level->FlaggedTickActors.FindItem(Kept, Slot))
            << "list flags " << Flags;
    }
    Level->PurgeDestroyedActors(1);
    appObjectField(Default, &AActor::ListFlags) = SavedFlags;
    GTickListMode = SavedMode;
    GZoneTickListsReady = SavedReady;
}
