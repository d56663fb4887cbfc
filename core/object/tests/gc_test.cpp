/*
 * Tests which objects a garbage collection keeps, by building small reference graphs inside one
 * package, collecting, and looking at the object table. The three test classes each hold one
 * object pointer and describe it with a property. Slot numbers are noted before a collection,
 * because the pointer to a purged object must not be read afterwards. Further tests cover the kill
 * list, marking without purging, and the steps that may run only once per object.
 */
#include "core/object/object.h"

#include "core/tests/support/object_fixture.h"
#include "core/tests/support/test_values.h"

#include <cstddef>

namespace
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// A plain object with one reference, declared natively.
class ULink : public UObject
{
    DECLARE_CLASS(ULink, UObject, 0, Core)
    ULink() {}
    void StaticConstructor()
    {
        // The property tells the object system where Target lies and what it holds. The tests rely
        // on it both for following the reference and for nulling it.
        new (GetClass(), N("Target"))
            UObjectProperty(EC_CppProperty, offsetof(ULink, Target), "", 0, UObject::StaticClass());
    }
    UObject* Target;
};
// Stand-ins of the engine's actor and reachability classes, which the
// collector finds by path.
class AActor : public UObject
{
    // Declared in Engine and not in Core like ULink, because the package is part of the path.
    DECLARE_CLASS(AActor, UObject, 0, Engine)
    AActor() {}
    void StaticConstructor()
    {
        new (GetClass(), N("Other"))
            UObjectProperty(EC_CppProperty, offsetof(AActor, Other), "", 0, UObject::StaticClass());
    }
    UObject* Other;
};
// Not an actor itself, yet its reference to an actor must not keep that actor alive either.
class UReachSpec : public UObject
{
    DECLARE_CLASS(UReachSpec, UObject, 0, Engine)
    UReachSpec() {}
    void StaticConstructor()
    {
        new (GetClass(), N("End"))
            UObjectProperty(EC_CppProperty, offsetof(UReachSpec, End), "", 0, UObject::StaticClass());
    }
    UObject* End;
};
#pragma GCC diagnostic pop

class GcTest : public ObjectSystemTest
{
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        // As at start-up, every native class is registered before the first
        // collection, so the marker finds the actor classes in memory.
        AActor::StaticClass();
        UReachSpec::StaticClass();
        Pkg = UObject::FindOrCreatePackage(nullptr, N("Level"));
        // Rooting keeps the package alive across collections, so Make can still use it afterwards.
        // It does not hold the contents: Lost lives in this package and is purged all the same.
        UObject::AddToRootSet(Pkg);
    }
    // With the default flags nothing holds the new object, so a test must root it, reference it or
    // pass flags if it is to survive.
    template <class T> T* Make(const char* Name, u32 Flags = 0)
    {
        return CreateObject<T>(T::StaticClass(), Pkg, N(Name), Flags);
    }
    UPackage* Pkg = nullptr;
};

TEST_F(GcTest, UnreachableObjectIsPurgedAndItsSlotReused)
{
    ULink* Kept = Make<ULink>("Kept");
    UObject::AddToRootSet(Kept);
    ULink* Held = Make<ULink>("Held");
    Kept->Target = Held;
    ULink* Lost = Make<ULink>("Lost");
    ULink* Native = Make<ULink>("Native", OF_Native);
    s32 LostSlot = Lost->Index;

    UObject::RunGarbageCollection(0, nullptr);

    EXPECT_EQ(GObjectTable[LostSlot], nullptr);
    EXPECT_EQ(UObject::FindObject(nullptr, Pkg, N("Lost"), 0), nullptr);
    EXPECT_TRUE(UObject::IsValidObject(Kept));
    EXPECT_TRUE(UObject::IsValidObject(Held));
    EXPECT_TRUE(UObject::IsValidObject(Native));
    // OF_Native exempts an object from the purge but not from the marking, so Native stays in the
    // table while flagged unreachable.
    EXPECT_TRUE(Native->ObjectFlags & OF_Unreachable);
    EXPECT_TRUE(UObject::IsValidObject(ULink::StaticClass())); // classes always survive
    // The freed slot goes to the next object created, so an index identifies an object only while
    // that object lives.
    EXPECT_EQ(Make<ULink>("Next")->Index, LostSlot);
}

TEST_F(GcTest, KeepFlagsAndKeepClassesHoldObjects)
{
    ULink* ByFlag = Make<ULink>("ByFlag", OF_Public);
    AActor* ByClass = Make<AActor>("ByClass");
    ULink* Gone = Make<ULink>("Gone");
    TArray<UClass*> KeepClasses;
    // Nothing references ByClass and it has no flags, so this entry is its only hold.
    KeepClasses.AddItem(AActor::StaticClass());
    s32 GoneSlot = Gone->Index;
    UObject::RunGarbageCollection(OF_Public, &KeepClasses);
    EXPECT_TRUE(UObject::IsValidObject(ByFlag));
    EXPECT_TRUE(UObject::IsValidObject(ByClass));
    EXPECT_EQ(GObjectTable[GoneSlot], nullptr);
}

TEST_F(GcTest, RootedTwiceLeavesWithOneRemoval)
{
    ULink* A = Make<ULink>("A");
    UObject::AddToRootSet(A);
    // Adding twice must not call for two removals: an entry left behind would keep A alive through
    // the second collection.
    UObject::AddToRootSet(A);
    UObject::RunGarbageCollection(0, nullptr);
    ASSERT_TRUE(UObject::IsValidObject(A));
    UObject::RemoveFromRootSet(A);
    EXPECT_FALSE(GRootObjects.ContainsItem(A));
    s32 Slot = A->Index;
    UObject::RunGarbageCollection(0, nullptr);
    EXPECT_EQ(GObjectTable[Slot], nullptr);
}

TEST_F(GcTest, ActorToActorAndReachSpecToActorReferencesDoNotKeepAlive)
{
    AActor* Root = Make<AActor>("Root");
    UObject::AddToRootSet(Root);
    AActor* OnlyFromActor = Make<AActor>("OnlyFromActor");
    Root->Other = OnlyFromActor;
    ULink* Plain = Make<ULink>("Plain");
    OnlyFromActor->Other = Plain;
    // Also an actor, but referenced by a plain object. Its survival shows that the class of the
    // referrer matters, not only that of the target.
    AActor* ViaPlain = Make<AActor>("ViaPlain");
    ULink* Holder = Make<ULink>("Holder");
    UObject::AddToRootSet(Holder);
    Holder->Target = ViaPlain;
    UReachSpec* Reach = Make<UReachSpec>("Reach");
    UObject::AddToRootSet(Reach);
    AActor* OnlyFromReach = Make<AActor>("OnlyFromReach");
    Reach->End = OnlyFromReach;
    s32 A = OnlyFromActor->Index, B = Plain->Index, C = OnlyFromReach->Index;

    UObject::RunGarbageCollection(0, nullptr);

    EXPECT_EQ(GObjectTable[A], nullptr);
    EXPECT_EQ(GObjectTable[B], nullptr); // only reachable through the unfollowed actor
    EXPECT_EQ(GObjectTable[C], nullptr);
    EXPECT_TRUE(UObject::IsValidObject(ViaPlain));
}

TEST_F(GcTest, ClearReferencesNullsEveryReferenceAndPurges)
{
    ULink* Root = Make<ULink>("Root");
    UObject::AddToRootSet(Root);
    ULink* Doomed = Make<ULink>("Doomed");
    Root->Target = Doomed;
    // The flag overrides reachability. Root still points at Doomed, which would normally keep it;
    // instead the pointer is nulled, so Root is not left with the address of a purged object.
    Doomed->ObjectFlags |= OF_ClearReferences;
    s32 Slot = Doomed->Index;
    UObject::RunGarbageCollection(0, nullptr);
    EXPECT_EQ(Root->Target, nullptr);
    EXPECT_EQ(GObjectTable[Slot], nullptr);
}

TEST_F(GcTest, LongReferenceChainsAreMarkedWithoutDeepRecursion)
{
    // Far deeper than a recursive marker could go on the thread's stack.
    constexpr s32 kLength = 60000;
    ULink* Head = Make<ULink>("Head");
    UObject::AddToRootSet(Head);
    ULink* Prev = Head;
    for (s32 i = 0; i < kLength; i++)
    {
        // Created without a name, so the test need not invent 60000 different ones.
        ULink* L = CreateObject<ULink>(ULink::StaticClass(), Pkg, FName(NAME_None), 0);
        ASSERT_NE(L, nullptr);
        Prev->Target = L;
        Prev = L;
    }
    // Reachable only through every link before it, so its survival proves that the whole chain was
    // marked. Loose shows that the same collection still purged.
    ULink* Tail = Prev;
    ULink* Loose = Make<ULink>("Loose");
    s32 LooseSlot = Loose->Index;
    UObject::RunGarbageCollection(0, nullptr);
    EXPECT_TRUE(UObject::IsValidObject(Tail));
    EXPECT_EQ(GObjectTable[LooseSlot], nullptr);
}

TEST_F(GcTest, KillListDeletesEachObjectOnce)
{
    ULink* A = Make<ULink>("A");
    s32 Slot = A->Index;
    s32 Free = GFreeObjectIndices.Num();
    UObject::AddToKillList(A);
    UObject::AddToKillList(A);
    UObject::DeleteKilledObjects();
    EXPECT_EQ(GObjectTable[Slot], nullptr);
    // Exactly one more free index: a second deletion of A would have released the same slot twice,
    // and two later objects could then share it.
    EXPECT_EQ(GFreeObjectIndices.Num(), Free + 1);
    EXPECT_EQ(GKilledObjects.Num(), 0);

    // Purged by a collection before the tick: the purge drops the entry.
    ULink* B = Make<ULink>("B");
    UObject::AddToKillList(B);
    UObject::RunGarbageCollection(0, nullptr);
    EXPECT_EQ(GKilledObjects.Num(), 0);
    // Must find nothing to do, since an entry left for B would now point at a purged object.
    UObject::DeleteKilledObjects();
}

TEST_F(GcTest, NoPurgeMarksButKeepsEverythingAndTheKillList)
{
    ULink* A = Make<ULink>("A");
    UObject::AddToKillList(A);
    // A global switch, so it is put back right after the collection, before any check.
    GNoPurge = 1;
    UObject::RunGarbageCollection(0, nullptr);
    GNoPurge = 0;
    EXPECT_TRUE(UObject::IsValidObject(A));
    EXPECT_TRUE(A->ObjectFlags & OF_Unreachable);
    EXPECT_EQ(GKilledObjects.Num(), 1);
    // Deletes A and empties the global list, so nothing is carried over into later tests.
    UObject::DeleteKilledObjects();
}

TEST_F(GcTest, OnceOnlySteps)
{
    ULink* A = Make<ULink>("A");
    EXPECT_TRUE(UObject::DestroyOnce(A));
    EXPECT_TRUE(A->ObjectFlags & OF_DestroyReached);
    EXPECT_FALSE(UObject::DestroyOnce(A));
    ULink* B = Make<ULink>("B");
    s32 Saved = B->Index;
    // An index of -1 stands for an object without a table slot. DestroyOnce must refuse it before
    // setting any flag, so that nothing claims the destruction has begun.
    B->Index = -1;
    EXPECT_FALSE(UObject::DestroyOnce(B));
    EXPECT_FALSE(B->ObjectFlags & OF_DestroyBegun);
    // B is still in the table and is used again below, so it needs its real index back.
    B->Index = Saved;

    // Without OF_NeedsFinishLoad the call does nothing. With it, the step runs and clears the
    // flag, so a repeated call has nothing left to do.
    UObject::FinishLoadOnce(B);
    EXPECT_FALSE(B->ObjectFlags & OF_FinishLoadReached);
    B->ObjectFlags |= OF_NeedsFinishLoad;
    UObject::FinishLoadOnce(B);
    EXPECT_TRUE(B->ObjectFlags & OF_FinishLoadReached);
    EXPECT_FALSE(B->ObjectFlags & OF_NeedsFinishLoad);

    UObject::ReleaseAllOnFatalError();
    EXPECT_TRUE(B->ObjectFlags & OF_FatalReleaseDone);
    EXPECT_EQ(GReleaseAllOnFatalError, &UObject::ReleaseAllOnFatalError);
}
} // namespace
