// Level housekeeping: parking actors in class pools, compaction of the actor
// list beyond 8000 slots, the batch purge of destroyed actors with the clear
// hooks, and the nearby-actor index list.
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/object_fixture.h"
#include "engine/render/actor_render_record.h"
#include "engine/world/tests/support/collision_fixture.h"
#include "core/tests/support/test_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// A class whose own name is "ELightSpawnable".
class AELightSpawnable : public ACollisionActor
{
    DECLARE_CLASS(AELightSpawnable, ACollisionActor, 0, Core)
public:
    AELightSpawnable() {}
};

// Fixture that gives each test a fresh collision scene and its level. Pooled and Destroy put
// actors directly into the state the level code expects to find, so a test can drive parking or
// purging alone.
class ActorPools : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        // The compaction test writes this global, so the value is kept here and put back in
        // TearDown.
        SavedMode = GTickListMode;
        Scene = std::make_unique<FCollisionTestScene>(Outer(), "AP");
        Level = Scene->Builder.Level;
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the scene was built on top of the object system, so it goes
        // before the base class takes that down.
        Scene.reset();
        GTickListMode = SavedMode;
        ObjectSystemTest::TearDown();
    }
    UObject* Outer() { return UObject::FindOrCreatePackage(nullptr, FName::FromText("PoolTests", 1)); }
    // Adds an actor that is flagged dormant and also listed in PooledTickActors, so a test can see
    // parking undo both.
    ACollisionActor* Pooled(const FVector& Location)
    {
        ACollisionActor* Actor = Scene->Add(Location);
        Actor->ListFlags |= LF_PoolDormant;
        Level->PooledTickActors.Add(Actor, false);
        return Actor;
    }
    // Unlinks an actor from Actors onto the pending list, as destroying does.
    void Destroy(AActor* Actor)
    {
        // The slot is nulled rather than removed, which keeps the LevelIndex of the actors behind
        // it valid.
        Level->Actors[Actor->LevelIndex] = nullptr;
        Actor->RuntimeFlags |= RF_Deleted;
        Actor->NextDestroyed = Level->PendingDestroy;
        Level->PendingDestroy = Actor;
    }
    // Counts by walking the NextDestroyed links; an empty list gives 0.
    static s32 Pending(const ULevel* Level)
    {
        s32 Count = 0;
        for (AActor* A = Level->PendingDestroy; A; A = A->NextDestroyed)
            Count++;
        return Count;
    }

    std::unique_ptr<FCollisionTestScene> Scene;
    UTestLevel* Level = nullptr;
    s32 SavedMode = 0;
};

TEST_F(ActorPools, ParkingCreatesThePoolThenAppendsAndRefusesASecondParking)
{
    ACollisionActor* A = Pooled(V(0, 0));
    ACollisionActor* B = Pooled(V(100, 0));
    // A leaf and a nonzero zone are set first, so that the resets checked below cannot pass by
    // default.
    A->RenderLeaves.AddItem(3);
    A->ZoneNumber = 4;
    Level->AddActorInPool(A);

    FActorPool** Pool = Level->ActorPools.Find(ACollisionActor::StaticClass()->GetFName());
    ASSERT_TRUE(Pool && *Pool);
    // Parking appends but leaves the ring's cursor at the first actor.
    EXPECT_EQ((*Pool)->NextIndex, 0);
    EXPECT_EQ((*Pool)->Actors.Num(), 1);
    EXPECT_EQ(A->RenderLeaves.Num(), 0);
    // Max is checked besides Num: the array's storage must be released, not just emptied.
    EXPECT_EQ(A->RenderLeaves.Max(), 0);
    EXPECT_EQ(A->ZoneNumber, 0);
    EXPECT_TRUE(A->RuntimeFlags & RF_Dormant);
    // Comparing the masked bits proves two things at once: the two parked flags are set and
    // LF_PoolDormant is gone.
    EXPECT_EQ(A->ListFlags & (LF_PoolA | LF_SkipTick | LF_PoolDormant), u32(LF_PoolA | LF_SkipTick));
    EXPECT_EQ(A->CollisionNodes.Num(), 0); // out of the octree
    s32 Slot;
    EXPECT_FALSE(Level->PooledTickActors.Find(A, Slot));

    Level->AddActorInPool(B);
    Level->AddActorInPool(A); // already parked: refused
    ASSERT_EQ((*Pool)->Actors.Num(), 2);
    EXPECT_EQ((*Pool)->Actors[1], B);
    for (AActor* Parked : {A, B})
        EXPECT_EQ(Parked->OwnedBlockA, nullptr);

    Level->ReleaseActorPools();
    // Releasing keeps the class's map entry and nulls its pool pointer, so a lookup must test both
    // the found entry and the pointer in it.
    EXPECT_EQ(Level->ActorPools.Num(), 1);
    EXPECT_EQ(*Level->ActorPools.Find(ACollisionActor::StaticClass()->GetFName()), nullptr);
}

TEST_F(ActorPools, ASpawnableLightGetsARenderRecordAndANullActorIsLogged)
{
    AELightSpawnable* Light = Scene->Builder.AddActor<AELightSpawnable>("Light", 3);
    Level->AddActorInPool(Light);
    ASSERT_NE(Light->OwnedBlockA, nullptr);
    EXPECT_EQ(static_cast<FActorRenderRecord*>(Light->OwnedBlockA)->Actor, Light);

    FCapturingOutput Log;
    FOutputDevice* Saved = GLogDevice;
    GLogDevice = &Log;
    Level->AddActorInPool(nullptr);
    // Restored before the assertions, because a failing ASSERT returns at once and would leave the
    // global pointing at a dead local.
    GLogDevice = Saved;
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_NE(Log.Lines[0].find("AddActorInPool received a null actor."), std::string::npos);
}

// In hashed-name mode the class name prints as its hash: the light is
// still known by the hash of its name, and another class is not.
class ActorPoolsHashed : public ActorPools
{
protected:
    bool HashedNames() const override { return true; }
};

TEST_F(ActorPoolsHashed, ASpawnableLightIsKnownByItsNameHash)
{
    AELightSpawnable* Light = Scene->Builder.AddActor<AELightSpawnable>("Light", 3);
    ACollisionActor* Other = Scene->Builder.AddActor<ACollisionActor>("Other", 3);
    Level->AddActorInPool(Light);
    Level->AddActorInPool(Other);
    ASSERT_NE(Light->OwnedBlockA, nullptr);
    EXPECT_EQ(static_cast<FActorRenderRecord*>(Light->OwnedBlockA)->Actor, Light);
    EXPECT_EQ(Other->OwnedBlockA, nullptr);
}

TEST_F(ActorPools, DestroyInPoolParksAndAnswersTheRemoval)
{
    ACollisionActor* A = Pooled(V(0, 0));
    EXPECT_TRUE(Level->DestroyActorInPool(A));
    EXPECT_EQ(A->CollisionNodes.Num(), 0);
    EXPECT_TRUE(A->ListFlags & LF_SkipTick);
    // The first call took the actor out of the octree and answered true; for an actor already
    // parked the answer is false.
    EXPECT_FALSE(Level->DestroyActorInPool(A));
}

TEST_F(ActorPools, CompactionRunsOnlyBeyond8000Slots)
{
    // Both tick list modes are tried with 8000 slots, which must stay untouched, and with 8001,
    // which must be compacted.
    for (s32 Mode = 0; Mode < 2; Mode++)
        for (s32 Extra = 0; Extra < 2; Extra++)
        {
            GTickListMode = Mode;
            const s32 Slots = 8000 + Extra;
            std::vector<AActor*> Live;
            // Leaves room for three null slots in the tail: with 8001 slots, 7990 to 8000 are 11
            // slots, so 8 live actors are made.
            for (s32 i = 7990; i < Slots - 3; i++)
                Live.push_back(Scene->Make(V(float(i), 0)));
            Level->Actors.Empty();
            // One shared actor fills the slots below FirstDynamicActor, so only the tail needs
            // actors of its own.
            for (s32 i = 0; i < 7990; i++)
                Level->Actors.AddItem(Scene->Builder.Info);
            Level->FirstDynamicActor = 7990;
            size_t Next = 0;
            for (s32 i = 7990; i < Slots; i++)
            {
                const bool bNull = i == 7991 || i == 7994 || i == 7999;
                Level->Actors.AddItem(bNull ? nullptr : Live[Next++]);
            }
            // Cleared so that a set mark afterwards can only come from the compaction.
            Level->NearbyListDirty = 0;
            Level->CompactActorList();
            if (!Extra)
            {
                EXPECT_EQ(Level->Actors.Num(), 8000);
                EXPECT_EQ(Level->NearbyListDirty, 0);
                continue;
            }
            ASSERT_EQ(Level->Actors.Num(), 8001 - 3);
            EXPECT_EQ(Level->NearbyListDirty, 1);
            for (size_t k = 0; k < Live.size(); k++)
            {
                // Order is kept while the gaps close: the last live actor moves from slot 8000 to
                // 7997. Its LevelIndex must follow, since destroying uses it to find the slot.
                EXPECT_EQ(Level->Actors[7990 + s32(k)], Live[k]);
                EXPECT_EQ(Live[k]->LevelIndex, 7990 + s32(k));
            }
            if (Mode == 0) // group mode refills the rows with the moved actors
            {
                // Only the sum over the rows is checked, so the test does not depend on which row
                // an actor lands in.
                EXPECT_EQ(Level->TickRows[0].ActorIndices.Num() + Level->TickRows[1].ActorIndices.Num() +
                              Level->TickRows[2].ActorIndices.Num(),
                          s32(Live.size()));
            }
        }
}

ULevel* GHookLevel = nullptr;
s32 GHookCalls = 0;
void CountingClearHook(ULevel* Level)
{
    GHookLevel = Level;
    GHookCalls++;
}

TEST_F(ActorPools, ThePurgeFreesInBatchesOf64)
{
    // Registered twice on purpose: the count of 1 after the first purge shows that the duplicate
    // was dropped.
    RegisterPurgeClearHook(CountingClearHook);
    RegisterPurgeClearHook(CountingClearHook); // once only
    GHookCalls = 0;
    std::vector<AActor*> Actors;
    for (s32 i = 0; i < 64; i++)
        Actors.push_back(Scene->Make(V(float(i), 0)));
    for (s32 i = 0; i < 63; i++)
        Destroy(Actors[i]);
    // Unforced, 63 waiting actors are one short of a batch, so nothing is freed and no hook runs.
    Level->PurgeDestroyedActors(0);
    EXPECT_EQ(Pending(Level), 63);
    EXPECT_EQ(GHookCalls, 0);
    Destroy(Actors[63]);
    Level->PurgeDestroyedActors(0);
    EXPECT_EQ(Level->PendingDestroy, nullptr);
    EXPECT_EQ(GHookCalls, 1);
    EXPECT_EQ(GHookLevel, Level);

    // Forced, one is enough.
    Destroy(Scene->Make(V(0, 0)));
    Level->PurgeDestroyedActors(1);
    EXPECT_EQ(Level->PendingDestroy, nullptr);
    EXPECT_EQ(GHookCalls, 2);

    // The level tick purges, unforced, at its end.
    for (s32 i = 0; i < 64; i++)
        Destroy(Scene->Make(V(float(i), 0)));
    Level->Tick(2, 0.05f);
    EXPECT_EQ(Level->PendingDestroy, nullptr);
    EXPECT_EQ(GHookCalls, 3);
    // The registration outlives the test, so it is taken back to keep later purges from calling
    // this hook.
    UnregisterPurgeClearHook(CountingClearHook);
}

TEST_F(ActorPools, NearbyIndicesReuseFreedEntriesAndStayWithin16Bits)
{
    ACollisionActor* Five = Scene->Make(V(0, 0));
    Five->LevelIndex = 5;
    Level->AddNearbyActorIndex(5);
    Level->AddNearbyActorIndex(7);
    // Frees the entry holding 5 without shrinking the list. The next add, 9, takes that entry, so
    // the list goes from 5, 7 to 9, 7 and stays at two entries.
    Level->RemoveNearbyActor(Five);
    Level->AddNearbyActorIndex(9);
    ASSERT_EQ(Level->NearbyActorIndices.Num(), 2);
    EXPECT_EQ(Level->NearbyActorIndices[0], 9);
    EXPECT_EQ(Level->NearbyActorIndices[1], 7);

    // Above 65535, the largest index a 16-bit entry can hold. Cut to 16 bits it would become 4464
    // and match another actor's entry, so the removal must halt instead.
    Five->LevelIndex = 70000;
    // Turns the fatal check into an exception the test can catch.
    ScopedThrowingHalt Halt;
    EXPECT_THROW(Level->RemoveNearbyActor(Five), FFatalCheckFailed);
}

} // namespace
