/*
 * Exercises the table that gives sound objects numbered, reference-counted handles. An object is
 * registered under an id, a map leads from the id to a slot, and freed slots go on a stack for
 * reuse; slot 0 is reserved so that handle 0 can mean no object. The manager is a single shared
 * instance, so the fixture destroys it after each test and slot numbers start again from 1.
 */
#include "sound/zuna/base/interface.h"
#include "sound/zuna/objects/object_manager.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

namespace
{
class ObjectManager : public SoundTest
{
protected:
    void TearDown() override
    {
        ObjectManagerBase::DestroyInstance();
        SoundTest::TearDown();
    }
    ObjectManagerBase& Manager() { return *ObjectManagerBase::GetInstance(); }
    // Slots in use: the whole table minus the freed slots and the reserved slot 0. Two slots with
    // none free give 1.
    u32 LiveInfos() { return Manager().m_Infos.Size() - Manager().m_ReusableInfoIndex.Size() - 1; }
    // An object in sound memory, as the loaders make them (low address).
    void* NewObject() { return SND_fn_pAlloc(32); }
};

// Compared as a whole, so the line break and the two spaces after it are part of the expected
// text.
const char* const kRefCountText =
    "Sound Engine Fatal Error: There RefCount or LoadCount of some atomic objects is greater than zero!\n  "
    "You "
    "should release and unload all handles to Zuna objects prior to calling SND_fn_bDesInitDataLoadSnd.\n";

// First in this program: the report of code 0 prints once per run, and the
// teardown of later tests may report it.
TEST_F(ObjectManager, DestroyingWithAHeldHandleReportsOnce)
{
    // Kept as a plain number, not an ObjectHandle, so nothing releases the reference before the
    // manager is destroyed.
    const u32 Held = SND_fn_pGetHandleFromObject(NewObject());
    EXPECT_NE(Held, 0u);
    ObjectManagerBase::DestroyInstance();
    EXPECT_EQ(Debug.Text(), kRefCountText);
    Debug.Clear();
    // A new manager with the same held reference stays silent, because the once-only state
    // outlives the instance.
    SND_fn_pGetHandleFromObject(NewObject());
    ObjectManagerBase::DestroyInstance();
    EXPECT_EQ(Debug.Text(), "");
}
TEST_F(ObjectManager, FreshManagerHasOnlyTheNullInfo)
{
    EXPECT_EQ(Manager().m_Infos.Size(), 1u);
    EXPECT_EQ(Manager().m_InfoIndexMap.Count(), 0u);
    EXPECT_EQ(Manager().m_Infos[0].ulId, 0u);
    // Destroyed before the null lookup, so the last check proves that the lookup did not create a
    // manager.
    ObjectManagerBase::DestroyInstance();
    EXPECT_EQ(ObjectManagerBase::PeekInstance(), nullptr);
    EXPECT_EQ(Debug.Text(), "");
    EXPECT_EQ(SND_fn_pGetHandleFromObject(nullptr), 0u);
    EXPECT_EQ(ObjectManagerBase::PeekInstance(), nullptr); // a null address touches nothing
}

TEST_F(ObjectManager, IndicesAreReusedLastInFirstOut)
{
    void* A = NewObject();
    void* B = NewObject();
    const u32 HandleA = SND_fn_pGetHandleFromObject(A);
    EXPECT_EQ(HandleA, 1u);
    EXPECT_EQ(Manager().m_Infos[1].RefCount(), 1u);
    // A handle taken straight from an object uses the object's address as its id.
    EXPECT_EQ(Manager().m_Infos[1].ulId, appPointerToWord(A));
    {
        // Takes over the reference already counted for HandleA and adds none, so leaving the scope
        // drops the count from 1 to 0 and frees the slot.
        ObjectHandle Adopted(HandleA); // released at the end of the scope
    }
    EXPECT_EQ(Manager().m_Infos[1].ulId, 0u);
    EXPECT_EQ(Manager().m_ReusableInfoIndex.Size(), 1u);
    EXPECT_EQ(SND_fn_pGetHandleFromObject(B), 1u);
    EXPECT_EQ(LiveInfos(), 1u);

    // Free indices 3 then 5: the next new id takes 5.
    for (u32 Id = 100; Id < 105; ++Id)
    {
        u32 Index;
        // B holds index 1, so ids 100 to 104 take indices 2 to 6, which puts 101 at 3 and 103 at
        // 5.
        Manager().AcquireInfo(&Index, ObjectInfo{Id, nullptr, 0, 0}, false);
    }
    Manager().RemoveInfo(101); // index 3
    Manager().RemoveInfo(103); // index 5
    u32 Index = 0;
    Manager().AcquireInfo(&Index, ObjectInfo{200, nullptr, 0, 0}, false);
    EXPECT_EQ(Index, 5u);
    // The same id again: same index, two references.
    Manager().AcquireInfo(&Index, ObjectInfo{200, nullptr, 0, 0}, false);
    EXPECT_EQ(Index, 5u);
    EXPECT_EQ(Manager().m_Infos[5].RefCount(), 2u);
    // Freeing an index twice is refused.
    Manager().RemoveInfo(200);
    // Forges a map entry to the slot just freed, so that RemoveInfo finds an index already on the
    // free stack.
    Manager().m_InfoIndexMap[300] = 5;
    EXPECT_THROW(Manager().RemoveInfo(300), FFatalCheckFailed);
    EXPECT_NE(
        Debug.Text().find("assert(Nexo::Find(m_ReusableInfoIndex.Begin(), m_ReusableInfoIndex.End(), index) "
                          "== m_ReusableInfoIndex.End())"),
        std::string::npos);
    // The forged entry goes before teardown, or the map would still lead to a free slot.
    Manager().m_InfoIndexMap.Erase(300u);
    EXPECT_THROW(Manager().RemoveInfo(999), FFatalCheckFailed);
}

TEST_F(ObjectManager, ReleasingTheLastHandleFreesALoadedObject)
{
    void* Object = NewObject();
    const u32 Id = 0x00ABCDE0;
    u32 Index = 0;
    Manager().AcquireInfo(&Index, ObjectInfo{Id, Object, 0, 0}, false);
    // Adopts the reference from AcquireInfo, while the copy below adds its own: 1 + 1 = 2.
    ObjectHandle First(Index);
    ObjectHandle Second(First);
    EXPECT_EQ(Manager().m_Infos[s32(Index)].RefCount(), 2u);
    // A different object for a registered id is refused.
    u32 Other;
    // The id matches, but both object pointers are set and differ, so the call throws and the
    // count stays at 2.
    EXPECT_THROW(Manager().AcquireInfo(&Other, ObjectInfo{Id, NewObject(), 0, 0}, false), FFatalCheckFailed);
    EXPECT_NE(Debug.Text().find("m_Infos[targetInfoIndex].GetObjectInternal() == NULL || "
                                "_Info.GetObjectInternal() == NULL"),
              std::string::npos);
    EXPECT_EQ(Manager().m_Infos[s32(Index)].RefCount(), 2u);

    // Assigning an empty handle releases the old one; the object stays registered until the second
    // release takes the count to 0.
    First = ObjectHandle();
    EXPECT_EQ(Manager().m_Infos[s32(Index)].pObject, Object);
    Second = ObjectHandle();
    EXPECT_EQ(Manager().m_Infos[s32(Index)].ulId, 0u);
    EXPECT_EQ(LiveInfos(), 0u);
}

TEST_F(ObjectManager, OwnershipModeOneKeepsTheObject)
{
    // This storage does not come from SND_fn_pAlloc, so the last release must not hand it to the
    // allocator.
    alignas(8) static u8 Storage[32];
    u32 Index = 0;
    Manager().AcquireInfo(&Index, ObjectInfo{0x00000040, Storage, 0, 1}, true);
    EXPECT_EQ(Manager().m_Infos[s32(Index)].ulFlags, 1u);
    {
        ObjectHandle Adopted(Index);
    }
    EXPECT_EQ(LiveInfos(), 0u); // released without freeing static storage
}

TEST_F(ObjectManager, UncachedAddressesAreNoIds)
{
    void* Object = NewObject();
    // Sets bit 30, which is clear in the low addresses that NewObject returns.
    void* Uncached = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(Object) | 0x40000000u);
    EXPECT_EQ(SND_fn_pGetHandleFromObject(Uncached), 0u);
    EXPECT_EQ(LiveInfos(), 0u);
}

TEST_F(ObjectManager, AtomicEntryPoints)
{
    EXPECT_FALSE(SND_IsAtomicMode());
    EXPECT_TRUE(SND_fn_bIsAtomicModeOff());
    // A non-null start value, so the null checked afterwards must have been written by the call.
    SND_tdstEvent* Event = reinterpret_cast<SND_tdstEvent*>(1);
    // This value has the mask bits set too, yet gets its own message, so the invalid-id check wins
    // over the mask check.
    SND_fn_vResolveEventByEditorIdAtomic(&Event, 0xFFFFFFFFu);
    EXPECT_EQ(Event, nullptr);
    EXPECT_EQ(Debug.Text(), "Sound Engine Fatal Error: Invalid Editor Id.\n");
    Debug.Clear();
    Event = reinterpret_cast<SND_tdstEvent*>(1);
    SND_fn_vResolveEventByEditorIdAtomic(&Event, 0x10000001u);
    EXPECT_EQ(Event, nullptr);
    EXPECT_EQ(Debug.Text(), "Sound Engine Fatal Error: Editor Id shouldn't have SND_E_ADOT_MASK bits set.\n");
    // A valid editor id reaches the ATOMIC lookup, whose mode check fails here.
    EXPECT_THROW(SND_fn_vResolveEventByEditorIdAtomic(&Event, 5), FFatalCheckFailed);
    EXPECT_EQ(SND_fn_pGetLoadedEventByEditorIdAtomic(5), nullptr);
    EXPECT_EQ(SND_fn_lPassThroughHandle(nullptr, 42), 42);
    EXPECT_TRUE(SND_fn_bInitAtomicDataLoad());
    SND_fn_vFlushAtomic();
    EXPECT_EQ(LiveInfos(), 0u);
    // Also destroys the manager, so the fixture's own DestroyInstance then runs with no instance
    // left.
    EXPECT_TRUE(SND_fn_bDesInitAtomicDataLoad());
    EXPECT_EQ(ObjectManagerBase::PeekInstance(), nullptr);
}

} // namespace
