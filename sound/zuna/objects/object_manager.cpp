/*
 * Keeps a counted registry of object ids and hands out small indices as handles. AcquireInfo finds
 * or makes the slot of an id and takes a reference, ObjectHandle carries that reference, and
 * ReleaseIndex gives it back, unloading the object and recycling the slot once the counts allow
 * it. The slots, the stack of free indices and the id map have to agree, so AcquireInfo and
 * RemoveInfo update them together. The editor id functions send their ids through the same
 * registry but leave the caller with a null event.
 */
#include "sound/zuna/objects/object_manager.h"

#include "core/base/address_word.h"
#include "sound/zuna/base/interface.h"
#include "sound/zuna/base/snd_errors.h"

#include <new>

namespace
{
ObjectManagerBase* GInstance = nullptr;

constexpr u32 kOwnershipMask = 3;
constexpr u32 kOwnershipKeep = 1;   // neither released nor freed
constexpr u32 kOwnershipNoFree = 2; // released, memory kept
constexpr u32 kTagShift = 28;
constexpr u32 kTagTransfer = 3;
constexpr u32 kTagResource = 2;

#define OM_CHECK(Condition)                                                                                  \
    do                                                                                                       \
    {                                                                                                        \
        if (!(Condition)) ZunaNexoContainerInterface::Assert(#Condition);                                    \
    } while (0)

// The low two bits decide what happens to the memory, the top four which notice goes out first.
// Flags 0x20000002 give tag 2 and mode 2: the resource is unbound and its memory stays. Flags
// 0x30000000 give tag 3 and mode 0: the transfer is notified and the memory freed.
void DestroyObject(void* pObject, u32 ulFlags)
{
    if ((ulFlags & kOwnershipMask) == kOwnershipKeep) return;
    const u32 Tag = ulFlags >> kTagShift;
    if (Tag == kTagTransfer)
        SND_fn_vNotifyTransfer(static_cast<_SND_tdstResource*>(pObject));
    else if (Tag == kTagResource)
        SND_fn_vUnbindResource(static_cast<_SND_tdstResource*>(pObject));
    if ((ulFlags & kOwnershipMask) != kOwnershipNoFree) SND_fn_vFree(pObject);
}

// The ATOMIC lookup: in this configuration the mode check always fails.
void AtomicLookup(u32 ulId)
{
    SND_fn_vEnterApi();
    u32 Index = 0;
    ObjectInfo Template{ulId, nullptr, 0, 0};
    ObjectManagerBase::GetInstance()->AcquireInfo(&Index, Template, false);
    // Adopts the reference AcquireInfo took, so the end of the function gives it back; an id
    // registered just for this lookup then leaves the registry again.
    ObjectHandle Handle(Index);
    OM_CHECK(SND_IsAtomicMode());
    SND_fn_vLeaveApi();
}
} // namespace

ObjectManagerBase::ObjectManagerBase()
{
    // Fills index 0 so that real infos start at 1 and 0 can stand for the null handle.
    m_Infos.PushBack(ObjectInfo{0, nullptr, 0, 0});
}

ObjectManagerBase::~ObjectManagerBase()
{
    // Slots in use are all slots less the free ones and the null info: 4 slots with 2 free leave
    // 1, which is reported.
    if (m_Infos.Size() - m_ReusableInfoIndex.Size() - 1 != 0)
        SND_fn_vReportError(
            0,
            "There RefCount or LoadCount of some atomic objects is greater than zero!\n  You should "
            "release and unload all handles to Zuna objects prior to calling "
            "SND_fn_bDesInitDataLoadSnd.",
            3);
}

ObjectManagerBase* ObjectManagerBase::GetInstance()
{
    if (!GInstance) GInstance = new ObjectManagerBase();
    return GInstance;
}

// Unlike GetInstance this creates nothing, so the result is null while there is no manager.
ObjectManagerBase* ObjectManagerBase::PeekInstance()
{
    return GInstance;
}

void ObjectManagerBase::DestroyInstance()
{
    delete GInstance;
    GInstance = nullptr;
}

// An id already in the map keeps its slot and gains a reference; otherwise the newest free index
// is taken, or a slot is appended. Id 0 is never entered in the map.
void ObjectManagerBase::AcquireInfo(u32* pIndex, const ObjectInfo& Info, bool bCopyFlags)
{
    u32 targetInfoIndex;
    auto Found = m_InfoIndexMap.Find(Info.ulId);
    if (!(Found == m_InfoIndexMap.End()))
        targetInfoIndex = Found->Second;
    else if (m_ReusableInfoIndex.Size() != 0)
    {
        targetInfoIndex = m_ReusableInfoIndex[s32(m_ReusableInfoIndex.Size() - 1)];
        m_ReusableInfoIndex.PopBack();
        m_Infos[s32(targetInfoIndex)] = Info;
    }
    else
    {
        m_Infos.PushBack(Info);
        targetInfoIndex = m_Infos.Size() - 1;
    }
    const ObjectInfo& _Info = Info;
    // An id stands for one object at a time: a second, different non-null object for the same slot
    // trips the check.
    OM_CHECK(m_Infos[targetInfoIndex].GetObjectInternal() == NULL || _Info.GetObjectInternal() == NULL ||
             m_Infos[targetInfoIndex].GetObjectInternal() == _Info.GetObjectInternal());
    if (Info.ulId != 0) m_InfoIndexMap[Info.ulId] = targetInfoIndex;
    ObjectInfo& Target = m_Infos[s32(targetInfoIndex)];
    // A null object in the template leaves the stored one alone, so a pure lookup cannot wipe a
    // loaded object.
    if (Info.pObject) Target.pObject = Info.pObject;
    if (bCopyFlags) Target.ulFlags = Info.ulFlags;
    *pIndex = targetInfoIndex;
    if (targetInfoIndex != 0) Target.AddRef();
}

// Clears only the object pointer. The info stays registered with its counts, and RemoveInfo is a
// separate step.
void ObjectManagerBase::UnloadObject(u32 ulId)
{
    auto Found = m_InfoIndexMap.Find(ulId);
    if (Found == m_InfoIndexMap.End()) ZunaNexoContainerInterface::Assert("cond");
    ObjectInfo& Info = m_Infos[s32(Found->Second)];
    if (!Info.pObject) return;
    // The notice goes out while the object still exists.
    SND_fn_vNotifyObjectUnload(ulId);
    DestroyObject(Info.pObject, Info.ulFlags);
    Info.pObject = nullptr;
}

void ObjectManagerBase::RemoveInfo(u32 ulId)
{
    auto it = m_InfoIndexMap.Find(ulId);
    OM_CHECK(it != m_InfoIndexMap.End());
    // Read before the erase, which ends the use of the iterator.
    const u32 index = it->Second;
    m_InfoIndexMap.Erase(it);
    // An index listed as free twice would later be given to two ids.
    OM_CHECK(Nexo::Find(m_ReusableInfoIndex.Begin(), m_ReusableInfoIndex.End(), index) ==
             m_ReusableInfoIndex.End());
    m_ReusableInfoIndex.PushBack(index);
    m_Infos[s32(index)] = ObjectInfo{0, nullptr, 0, 0};
}

void ObjectManagerBase::AddRefIndex(u32 ulIndex)
{
    if (ulIndex != 0) m_Infos[s32(ulIndex)].AddRef();
}

void ObjectManagerBase::ReleaseIndex(u32 ulIndex)
{
    if (ulIndex == 0) return;
    ObjectInfo& Info = m_Infos[s32(ulIndex)];
    Info.Release();
    // With ATOMIC mode off the load count does not keep an object loaded. Counts of 0x01000000 (no
    // references, one load) unload the object here, yet the info stays, since the test below needs
    // both counts at zero.
    const bool Unload = SND_fn_bIsAtomicModeOff()
                            ? (Info.RefCount() == 0 && Info.pObject)
                            : (Info.RefCount() == 0 && Info.pObject && Info.LoadCount() == 0);
    const u32 Id = Info.ulId;
    if (Unload) UnloadObject(Id);
    // The slot is fetched again because the unload calls out to other code in between.
    ObjectInfo& After = m_Infos[s32(ulIndex)];
    if (After.LoadCount() == 0 && After.RefCount() == 0) RemoveInfo(Id);
}

ObjectHandle::ObjectHandle(const ObjectHandle& Other) : ulIndex(Other.ulIndex)
{
    if (ulIndex) ObjectManagerBase::GetInstance()->AddRefIndex(ulIndex);
}

ObjectHandle& ObjectHandle::operator=(const ObjectHandle& Other)
{
    if (this != &Other)
    {
        // The copy takes the new reference before the old one is dropped at the end of the block,
        // so assigning between two handles of one index cannot bring its count to zero on the way.
        ObjectHandle Copy(Other);
        std::swap(ulIndex, Copy.ulIndex);
    }
    return *this;
}

// Handles have to be gone before DestroyInstance: afterwards GetInstance would make a new manager
// that knows only index 0.
ObjectHandle::~ObjectHandle()
{
    if (ulIndex) ObjectManagerBase::GetInstance()->ReleaseIndex(ulIndex);
}

u32 ObjectHandle::Detach()
{
    const u32 Index = ulIndex;
    // Zeroed so that the destructor does not release what the caller now owns.
    ulIndex = 0;
    return Index;
}

bool SND_IsAtomicMode()
{
    return false;
}

bool SND_fn_bIsAtomicModeOff()
{
    return !SND_IsAtomicMode();
}

u32 SND_fn_pGetHandleFromObject(const void* pObject)
{
    if (!pObject) return 0;
    // An address is an id only when its tag bits are clear: main memory is, the
    // uncached mirror (bit 0x40000000) would read as a type tag.
    if (!appPointerFitsWord(pObject) || (appPointerToWord(pObject) & SND_E_ADOT_MASK)) return 0;
    u32 Index = 0;
    ObjectInfo Template{appPointerToWord(pObject), nullptr, 0, 0};
    ObjectManagerBase::GetInstance()->AcquireInfo(&Index, Template, false);
    // H1 adopts the one reference. Each copy adds one and each reset drops one, so for a new id
    // the count runs 1, 2, 1, 2, 1 and Detach leaves that last one to the caller.
    ObjectHandle H1(Index);
    ObjectHandle H2(H1);
    H1 = ObjectHandle();
    ObjectHandle Result(H2);
    H2 = ObjectHandle();
    return Result.Detach();
}

void SND_fn_vResolveEventByEditorIdAtomic(SND_tdstEvent** ppEvent, u32 ulEditorId)
{
    // Tested before the tag bits because this value has them set too and would get the other
    // message.
    if (ulEditorId == 0xFFFFFFFFu)
    {
        SND_fn_vPrintError(0, "Invalid Editor Id.");
        *ppEvent = nullptr;
        return;
    }
    if (ulEditorId & SND_E_ADOT_MASK)
    {
        SND_fn_vPrintError(0, "Editor Id shouldn't have SND_E_ADOT_MASK bits set.");
        *ppEvent = nullptr;
        return;
    }
    *ppEvent = nullptr;
    // The tag goes into the clear top bits: editor id 0x1234 is looked up as 0x10001234.
    AtomicLookup(ulEditorId | SND_C_ulTagResolve);
}

SND_tdstEvent* SND_fn_pGetLoadedEventByEditorIdAtomic(u32 ulEditorId)
{
    const u32 Id = ulEditorId | SND_C_ulTagLoaded;
    ObjectManagerBase* Manager = ObjectManagerBase::GetInstance();
    // Searches the map directly, since AcquireInfo would register an unknown id.
    auto Found = Manager->m_InfoIndexMap.Find(Id);
    if (Found == Manager->m_InfoIndexMap.End()) return nullptr;
    if (!Manager->m_Infos[s32(Found->Second)].pObject) return nullptr;
    AtomicLookup(Id);
    return nullptr;
}

s32 SND_fn_lPassThroughHandle(void*, s32 lValue)
{
    ObjectHandle Null;
    return lValue;
}

void SND_fn_vStartObjectManager()
{
    ObjectManagerBase::GetInstance();
}

void SND_fn_vStopObjectManager()
{
    ObjectManagerBase::DestroyInstance();
}

bool SND_fn_bInitAtomicDataLoad()
{
    SND_fn_vResolveRegisteredSounds();
    return true;
}

// Destroys the same manager as SND_fn_vStopObjectManager; whichever runs second finds none and
// does nothing.
bool SND_fn_bDesInitAtomicDataLoad()
{
    ObjectManagerBase::DestroyInstance();
    return true;
}

void SND_fn_vFlushAtomic() {}
