// The object manager: the registry behind the counted handles of the ATOMIC
// load mode. Each registered object id has an info {id, object, counts,
// flags} at a small index; a handle is that index (0 is the null handle). A
// map finds an id's index and freed indices are reused last in, first out.
// ATOMIC mode is never in force in this configuration: only the registry, the
// handles and the mode-independent entry points run.
#pragma once

#include "core/base/core_types.h"
#include "sound/zuna/base/containers.h"

struct SND_tdstEvent;

// Object ids: an address, or an editor id with a type tag in bits 28-31.
constexpr u32 SND_E_ADOT_MASK = 0xF0000000u;
constexpr u32 SND_C_ulTagResolve = 0x10000000u;
constexpr u32 SND_C_ulTagLoaded = 0x20000000u;

struct ObjectInfo
{
    u32 ulId;      // 0 in a free slot
    void* pObject; // null while not loaded
    u32 ulCounts;  // bits 0-23 reference count, bits 24-31 load count
    u32 ulFlags;   // bits 28-31 type tag, bits 0-1 ownership mode

    void* GetObjectInternal() const { return pObject; }
    u32 RefCount() const { return ulCounts & 0x00FFFFFFu; }
    u32 LoadCount() const { return ulCounts >> 24; }
    // Both keep the other count's bits.
    void AddRef() { ulCounts = (ulCounts & 0xFF000000u) | ((ulCounts + 1) & 0x00FFFFFFu); }
    void Release() { ulCounts = (ulCounts & 0xFF000000u) | ((ulCounts - 1) & 0x00FFFFFFu); }
};

class ObjectManagerBase
{
public:
    // The one manager, created with an all-zero info at index 0 on first use.
    static ObjectManagerBase* GetInstance();
    // Destroys the manager if there is one; a later GetInstance makes a new one.
    static void DestroyInstance();
    static ObjectManagerBase* PeekInstance();

    // Finds or registers the template's id and takes one reference; the index
    // goes to *pIndex.
    void AcquireInfo(u32* pIndex, const ObjectInfo& Info, bool bCopyFlags);
    // Destroys the loaded object of a registered id and forgets it.
    void UnloadObject(u32 ulId);
    // Unregisters an id and recycles its index.
    void RemoveInfo(u32 ulId);
    // Drops one reference of an index (nothing for 0): unloads the object when
    // nothing holds it any more and removes an info that nothing counts.
    void ReleaseIndex(u32 ulIndex);
    void AddRefIndex(u32 ulIndex);

    ZunaVector<ObjectInfo> m_Infos;
    ZunaVector<u32> m_ReusableInfoIndex;
    ZunaMap<u32, u32> m_InfoIndexMap;

private:
    ObjectManagerBase();
    ~ObjectManagerBase();
};

// A counted reference to an info.
class ObjectHandle
{
public:
    ObjectHandle() = default;
    explicit ObjectHandle(u32 ulIndex) : ulIndex(ulIndex) {} // adopts one reference
    ObjectHandle(const ObjectHandle& Other);
    ObjectHandle& operator=(const ObjectHandle& Other);
    ~ObjectHandle();
    u32 Index() const { return ulIndex; }
    // Hands the reference to the caller.
    u32 Detach();

private:
    u32 ulIndex = 0;
};

bool SND_IsAtomicMode();
bool SND_fn_bIsAtomicModeOff();
// A handle holding one reference to the info of an address (0 for null or for
// an address that cannot be an id).
u32 SND_fn_pGetHandleFromObject(const void* pObject);
void SND_fn_vResolveEventByEditorIdAtomic(SND_tdstEvent** ppEvent, u32 ulEditorId);
SND_tdstEvent* SND_fn_pGetLoadedEventByEditorIdAtomic(u32 ulEditorId);
s32 SND_fn_lPassThroughHandle(void* pObject, s32 lValue);
// The manager's life with the sound engine's: created at start-up, destroyed
// (with its report of infos still in use) at shutdown.
void SND_fn_vStartObjectManager();
void SND_fn_vStopObjectManager();
bool SND_fn_bInitAtomicDataLoad();
bool SND_fn_bDesInitAtomicDataLoad();
void SND_fn_vFlushAtomic();
