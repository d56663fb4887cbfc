/*
 * Holds what the game tells the sound engine about its world: object types with their callbacks
 * and volumes, the listener, and volume groups. Types live in a registry that
 * SND_fn_vInitObjectTypes has to create first; until then lookups find nothing and registration is
 * refused. Type and object volumes share one fade record, which computes its level from a
 * stopwatch when it is read, so the getters also finish fades and free what they no longer need.
 * Listeners and groups sit in linked lists that own their records until the matching remove or
 * free call.
 */
#include "sound/zuna/objects/object_types.h"

#include "sound/zuna/objects/event_context.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_platform.h"

#include <new>

namespace
{
// The marker is not null, so zeroing a fade record is not enough: pTimer has to be set to this as
// well, or StopFade would take the null for a stopwatch and destroy it.
void* const kNoTimer = reinterpret_cast<void*>(SND_C_iNoStopwatch);

// Null before SND_fn_vInitObjectTypes and after FreeTypes, so code that walks it tests it first.
ZunaMap<u32, CTypeObjectInfos*>* GRegistry = nullptr;
u32 GNextTypeId = 0;

SND_tdstLinkedList<SND_tdstListener> GListeners;
// Either 0 or 1, as SND_fn_lAddListener refuses a second listener.
u32 GListenerCount = 0;
// Its pointers are null until SND_fn_vResetListeners or SND_fn_vRegisterListenerCallbacks fills
// them, and SND_fn_vGetListenerFrame calls them untested.
SND_tdstListenerCallbacks GListenerCallbacks;

SND_tdstLinkedList<SND_tdstVolumeGroup> GGroups;
bool GGroupsExist = false;

// Default callbacks.
void WriteZero(float* pOut)
{
    pOut[0] = pOut[1] = pOut[2] = 0.0f;
}
void WriteAxis(float* pOut, float fX, float fY, float fZ)
{
    pOut[0] = fX;
    pOut[1] = fY;
    pOut[2] = fZ;
}
void DefaultVector(SND_tdObjectId, float* pOut)
{
    WriteZero(pOut);
}
void DefaultEmitterVector(SND_tdObjectId, s32, float* pOut)
{
    WriteZero(pOut);
}
// Each of the three output pointers may be null.
void DefaultExtraValues(SND_tdObjectId, const void*, float* pPitch, float* pVolume, float* pPan)
{
    for (float* Out : {pPitch, pVolume, pPan})
        if (Out) *Out = 1.0f;
}
s32 DefaultParameter(SND_tdObjectId, s32)
{
    return 0;
}
s32 DefaultMultiLayerParameter(SND_tdObjectId, s32, s32)
{
    return 0;
}
s32 DefaultOcclusion(SND_tdObjectId, SND_tdstOcclusion*)
{
    return 0;
}
s32 DefaultAudibility(SND_tdObjectId, const SND_tdstListener*)
{
    return 1;
}
void DefaultAxis1(SND_tdObjectId, float* pOut)
{
    WriteAxis(pOut, 1, 0, 0);
}
void DefaultAxis2(SND_tdObjectId, float* pOut)
{
    WriteAxis(pOut, 0, 1, 0);
}
void DefaultAxis3(SND_tdObjectId, float* pOut)
{
    WriteAxis(pOut, 0, 0, 1);
}
void DefaultListenerVector(void*, float* pOut)
{
    WriteZero(pOut);
}
void DefaultListenerAxis1(void*, float* pOut)
{
    WriteAxis(pOut, 0, 0, 1);
}
void DefaultListenerAxis2(void*, float* pOut)
{
    WriteAxis(pOut, 1, 0, 0);
}

// Fades of a level.
void StopFade(SND_tdstFadedLevel* pFade)
{
    if (pFade->pTimer != kNoTimer) SND_fn_lDestroyStopwatch(pFade->pTimer);
    pFade->pTimer = kNoTimer;
    pFade->lDirection = 0;
    pFade->lDuration = 0;
    pFade->lOffset = 0;
    pFade->lCurve = 0;
}

// Level and target are made equal because the readers differ: with no fade running, the type
// getter answers lLevel and the object getter lTarget.
void SetLevel(SND_tdstFadedLevel* pFade, s32 lLevel)
{
    StopFade(pFade);
    pFade->lLevel = lLevel;
    pFade->lTarget = lLevel;
}

void StartFade(SND_tdstFadedLevel* pFade, s32 lStart, s32 lTarget, s32 lCurve, float fSeconds)
{
    // Has to come before pTimer is overwritten, or the stopwatch of the earlier fade would be
    // lost.
    StopFade(pFade);
    // lLevel keeps the start level for the whole fade, since FadeLevel works from it on each read.
    pFade->lLevel = lStart;
    pFade->lTarget = lTarget;
    // Equal levels count as falling; the direction only has to be nonzero for the fade to be
    // followed.
    pFade->lDirection = lStart < lTarget ? 1 : 2;
    pFade->lCurve = lCurve;
    // Seconds become 16.16: 1.5 s is 98304. The result has to fit s32, so a fade must stay below
    // 32768 s.
    pFade->lDuration = s32(fSeconds * 65536.0f);
    pFade->lOffset = 0;
    pFade->pTimer = SND_fn_pCreateStopwatch();
}

// The level of a fade in progress; false once the fade has run its course.
bool FadeLevel(const SND_tdstFadedLevel* pFade, s32* pLevel)
{
    const s32 Elapsed = SND_fn_lGetStopwatch16(pFade->pTimer) + pFade->lOffset;
    // Also keeps a duration of 0, which a tiny fade time truncates to, away from the division
    // below.
    if (Elapsed >= pFade->lDuration) return false;
    // The share of the fade done, in 16.16: 49152 elapsed of 98304 gives 32768, which is half.
    const s32 Position = s32(float(Elapsed) / float(pFade->lDuration) * 65536.0f);
    *pLevel = SND_fn_lFadeLevel(Position, pFade->lCurve, pFade->lLevel, pFade->lTarget);
    return true;
}

SND_tdstObjectVolume* FindObjectVolume(CTypeObjectInfos* pType, SND_tdObjectId Object)
{
    for (SND_tdstObjectVolume* Entry = pType->stObjectVolumes.pFirst; Entry; Entry = Entry->pNext)
        if (Entry->Object == Object) return Entry;
    return nullptr;
}

void RemoveObjectVolume(CTypeObjectInfos* pType, SND_tdstObjectVolume* pEntry)
{
    // The entry owns its stopwatch, which has to go before the memory does.
    StopFade(&pEntry->stVolume);
    pType->stObjectVolumes.Unlink(pEntry);
    SND_fn_vFreeFor(pEntry);
}

SND_tdstObjectVolume* AddObjectVolume(CTypeObjectInfos* pType, SND_tdObjectId Object, const char* szFailure)
{
    SND_tdstObjectVolume* Entry = SND_fn_pAllocFor<SND_tdstObjectVolume>();
    if (!Entry)
    {
        SND_fn_vReportError(SND_E_uwNotEnoughMemory, szFailure, 1);
        return nullptr;
    }
    *Entry = {};
    Entry->Object = Object;
    // The zeroed entry would otherwise hold a null timer, which StopFade does not take for none.
    Entry->stVolume.pTimer = kNoTimer;
    pType->stObjectVolumes.Append(Entry);
    return Entry;
}

// Leaves GRegistry null, so a second call does nothing.
void FreeTypes()
{
    if (!GRegistry) return;
    for (auto It = GRegistry->Begin(); !(It == GRegistry->End()); ++It)
    {
        // The record was built by placement new in memory from SND_fn_pAllocFor, so it is
        // destroyed by hand and freed by the matching call. The map itself came from plain new and
        // goes with delete.
        It->Second->~CTypeObjectInfos();
        SND_fn_vFreeFor(It->Second);
    }
    delete GRegistry;
    GRegistry = nullptr;
}
} // namespace

CTypeObjectInfos::CTypeObjectInfos()
    : stCallbacks{}, pfnEmitterPosition(DefaultEmitterVector), pfnEmitterVelocity(DefaultEmitterVector),
      pfnAlive(nullptr), lEmitterMode(1), pVolumeGroup(nullptr), ulWord(0), pfnRollOff(nullptr),
      pfnChannelRollOff(nullptr),
      ulLastEventId(0xFFFFFFFFu), stVolume{0, 0, 0, 0, 0, kNoTimer, 0}, a3_ulVoiceWords{}
{
    // Null callbacks fill the slots with the defaults, so a record can be used as soon as it is
    // built.
    SND_fn_vCopyObjectCallbacks(this, nullptr);
}

// Gives back the stopwatches and the per-object entries, which the members' own destructors would
// not release.
CTypeObjectInfos::~CTypeObjectInfos()
{
    StopFade(&stVolume);
    while (stObjectVolumes.pFirst)
        RemoveObjectVolume(this, stObjectVolumes.pFirst);
}

// ---------------------------------------------------------------------------
// Registry

void SND_fn_vInitObjectTypes()
{
    // A repeated init drops the earlier types, so pointers to their records end here.
    FreeTypes();
    GRegistry = new ZunaMap<u32, CTypeObjectInfos*>(); // the containers' own allocator
    // Reset before the registration below, which is how the default type gets id 0.
    GNextTypeId = 0;
    SND_fn_vRegisterObjectCallbacks(nullptr, nullptr);
}

void SND_fn_vDesInitObjectTypes()
{
    FreeTypes();
}

// The record takes a copy of the callbacks but only the pointer of the group, which therefore has
// to live as long as the type uses it. A type stays registered until FreeTypes.
u32 SND_fn_vRegisterObjectCallbacks(const SND_tdstObjectCallbacks* pCallbacks, SND_tdstVolumeGroup* pGroup)
{
    SND_fn_vEnterApi();
    // Before the registry exists (or after it is gone) there is nothing to
    // register in: the call is refused.
    if (!GRegistry)
    {
        SND_fn_vReportError(
            SND_E_uwWarning,
            "SND_fn_vRegisterObjectCallbacks has been called before the object types were set up.", 1);
        SND_fn_vLeaveApi();
        return SND_C_ulNoObjectType;
    }
    // Ids come from a counter: 'records + 1' could hand out an id twice.
    const u32 Id = GNextTypeId;
    // The first id is 0 and the next is 2, then 3 and so on; 1 is never given out.
    GNextTypeId = Id == 0 ? 2 : Id + 1;
    CTypeObjectInfos* Record = new (SND_fn_pAllocFor<CTypeObjectInfos>()) CTypeObjectInfos();
    GRegistry->InsertUnique({Id, Record});
    Record->pVolumeGroup = pGroup;
    SND_fn_vCopyObjectCallbacks(Record, pCallbacks);
    Record->pfnEmitterPosition = DefaultEmitterVector;
    Record->pfnEmitterVelocity = DefaultEmitterVector;
    Record->pfnAlive = nullptr;
    Record->lEmitterMode = 1;
    SND_fn_vLeaveApi();
    return Id;
}

// Works on a copy, so the game's table is not changed and need not stay alive. pfnObjectData and
// pfnChannelOcclusions have no default and stay null when the game leaves them out, so callers
// have to test those two.
void SND_fn_vCopyObjectCallbacks(CTypeObjectInfos* pRecord, const SND_tdstObjectCallbacks* pCallbacks)
{
    SND_tdstObjectCallbacks C = pCallbacks ? *pCallbacks : SND_tdstObjectCallbacks{};
    if (!C.pfnPosition) C.pfnPosition = DefaultVector;
    if (!C.pfnVelocity) C.pfnVelocity = DefaultVector;
    if (!C.pfnExtraValues) C.pfnExtraValues = DefaultExtraValues;
    if (!C.pfnGameParameter) C.pfnGameParameter = DefaultParameter;
    if (!C.pfnMultiLayerParameter) C.pfnMultiLayerParameter = DefaultMultiLayerParameter;
    if (!C.pfnOcclusion) C.pfnOcclusion = DefaultOcclusion;
    if (!C.pfnAudibility) C.pfnAudibility = DefaultAudibility;
    if (!C.pfnAxis1) C.pfnAxis1 = DefaultAxis1;
    if (!C.pfnAxis2) C.pfnAxis2 = DefaultAxis2;
    if (!C.pfnAxis3) C.pfnAxis3 = DefaultAxis3;
    pRecord->stCallbacks = C;
}

CTypeObjectInfos* SND_fn_pGetObjectType(u32 ulType)
{
    if (!GRegistry) return nullptr;
    // Looking up an unknown id finds nothing; it inserts no record.
    auto It = GRegistry->Find(ulType);
    return It == GRegistry->End() ? nullptr : It->Second;
}

const CTypeObjectInfos* SND_fn_pGetObjectTypeOrDefaults(u32 ulType)
{
    // Built on the first call and shared by all callers, hence const.
    static const CTypeObjectInfos Defaults;
    const CTypeObjectInfos* Type = SND_fn_pGetObjectType(ulType);
    return Type ? Type : &Defaults;
}

// The visitor runs inside the walk, so it must not call SND_fn_vInitObjectTypes or
// SND_fn_vDesInitObjectTypes, which delete the map being walked.
void SND_fn_vForEachObjectType(void (*pfnVisit)(u32 ulType, void* pArgument), void* pArgument)
{
    if (!GRegistry) return;
    for (auto It = GRegistry->Begin(); !(It == GRegistry->End()); ++It)
        pfnVisit(It->First, pArgument);
}

bool SND_fn_bIsObjectTypeRegistered(u32 ulType)
{
    return SND_fn_pGetObjectType(ulType) != nullptr;
}

void SND_fn_vSetRetRollOffSoundObjectType(u32 ulType, SND_tdfnRetRollOff pfnRollOff)
{
    // Id 0 is refused like an unknown one, so the default type cannot be given a roll-off here.
    CTypeObjectInfos* Type = ulType == 0 ? nullptr : SND_fn_pGetObjectType(ulType);
    if (!Type)
    {
        SND_fn_vReportError(SND_E_uwWarning,
                            "SND_fn_vSetRetRollOffSoundObjectType has been called with invalid type id.", 1);
        return;
    }
    Type->pfnRollOff = pfnRollOff;
}

// A null event records -1, the value for no last event.
void SND_fn_vRecordLastEvent(u32 ulType, const SND_tdstEvent* pEvent)
{
    if (CTypeObjectInfos* Type = SND_fn_pGetObjectType(ulType))
        Type->ulLastEventId = pEvent ? pEvent->ulId : ~0u;
}

// Compares ids only, so the event itself is not touched.
void SND_fn_vForgetLastEvent(u32 ulEventId)
{
    if (!GRegistry) return;
    for (auto It = GRegistry->Begin(); !(It == GRegistry->End()); ++It)
        if (It->Second->ulLastEventId == ulEventId) It->Second->ulLastEventId = ~0u;
}

// ---------------------------------------------------------------------------
// Type volume

void SND_fn_vSetTypeVolume(u32 ulType, s32 lLevel)
{
    // Setting a level also ends a fade in progress.
    if (CTypeObjectInfos* Type = SND_fn_pGetObjectType(ulType)) SetLevel(&Type->stVolume, lLevel);
}

void SND_fn_vSetTypeVolumeWithFade(u32 ulType, s32 lTarget, s32 lCurve, float fFadeSeconds)
{
    CTypeObjectInfos* Type = SND_fn_pGetObjectType(ulType);
    if (!Type) return;
    if (fFadeSeconds == 0.0f)
    {
        SetLevel(&Type->stVolume, lTarget);
        return;
    }
    // The start is the level heard now, worked out before StartFade clears the old fade. A fade
    // replaced halfway therefore continues from where it is instead of jumping.
    StartFade(&Type->stVolume, SND_fn_lGetTypeVolume(ulType, true), lTarget, lCurve, fFadeSeconds);
}

// Without bFollowFade this answers the start level while a fade runs, unlike
// SND_fn_lGetObjectVolume, which answers the target.
s32 SND_fn_lGetTypeVolume(u32 ulType, bool bFollowFade)
{
    CTypeObjectInfos* Type = SND_fn_pGetObjectType(ulType);
    if (!Type) return 0;
    SND_tdstFadedLevel& Volume = Type->stVolume;
    if (!bFollowFade || Volume.lDirection == 0) return Volume.lLevel;
    s32 Level;
    if (FadeLevel(&Volume, &Level)) return Level;
    // The first read after the end settles the level at the target and destroys the stopwatch, so
    // this getter changes the record.
    SetLevel(&Volume, Volume.lTarget);
    return Volume.lLevel;
}

// ---------------------------------------------------------------------------
// Per-object volumes

void SND_fn_vSetObjectVolume(SND_tdObjectId Object, u32 ulType, s32 lLevel)
{
    CTypeObjectInfos* Type = SND_fn_pGetObjectType(ulType);
    if (!Type) return;
    SND_tdstObjectVolume* Entry = FindObjectVolume(Type, Object);
    // Level 0 is stored as no entry at all, since the getter answers 0 for an object without one;
    // this keeps the list short.
    if (lLevel == 0)
    {
        if (Entry) RemoveObjectVolume(Type, Entry);
        return;
    }
    if (!Entry) Entry = AddObjectVolume(Type, Object, "Cannot change volume for object, out of memory.");
    if (Entry) SetLevel(&Entry->stVolume, lLevel);
}

void SND_fn_vChangeVolumeForObjectWithFade(SND_tdObjectId Object, u32 ulType, s32 lTarget, s32 lCurve,
                                           float fFadeSeconds)
{
    CTypeObjectInfos* Type = SND_fn_pGetObjectType(ulType);
    if (!Type) return;
    if (fFadeSeconds == 0.0f)
    {
        SND_fn_vSetObjectVolume(Object, ulType, lTarget);
        return;
    }
    // Comes before the search below because this read can remove the entry, when a fade to 0 has
    // just run out. A pointer found earlier could then be stale.
    const s32 Start = SND_fn_lGetObjectVolume(Object, ulType, true);
    SND_tdstObjectVolume* Entry = FindObjectVolume(Type, Object);
    // An entry already at this target, or fading to it, takes the level at once and starts no new
    // fade.
    if (Entry && Entry->stVolume.lTarget == lTarget)
    {
        SND_fn_vSetObjectVolume(Object, ulType, lTarget);
        return;
    }
    if (!Entry)
        Entry = AddObjectVolume(
            Type, Object, "ChangeVolumeForObjectWithFade> Cannot change volume for object, out of memory.");
    // A new entry starts from 0, the level of an object without one. On a fade down to 0 the entry
    // stays until a read after the end removes it.
    if (Entry) StartFade(&Entry->stVolume, Start, lTarget, lCurve, fFadeSeconds);
}

s32 SND_fn_lGetObjectVolume(SND_tdObjectId Object, u32 ulType, bool bFollowFade)
{
    CTypeObjectInfos* Type = SND_fn_pGetObjectType(ulType);
    SND_tdstObjectVolume* Entry = Type ? FindObjectVolume(Type, Object) : nullptr;
    if (!Entry) return 0;
    SND_tdstFadedLevel& Volume = Entry->stVolume;
    if (!bFollowFade || Volume.lDirection == 0) return Volume.lTarget;
    s32 Level;
    if (FadeLevel(&Volume, &Level)) return Level;
    SetLevel(&Volume, Volume.lTarget);
    if (Volume.lTarget != 0) return Volume.lTarget;
    // Volume refers into the entry, so nothing may read it after this; hence the plain 0 below.
    RemoveObjectVolume(Type, Entry);
    return 0;
}

void SND_fn_vRemoveObjectVolume(SND_tdObjectId Object, u32 ulType)
{
    CTypeObjectInfos* Type = SND_fn_pGetObjectType(ulType);
    if (SND_tdstObjectVolume* Entry = Type ? FindObjectVolume(Type, Object) : nullptr)
        RemoveObjectVolume(Type, Entry);
}

void SND_fn_vDropObjectVolumes(u32 ulType)
{
    CTypeObjectInfos* Type = SND_fn_pGetObjectType(ulType);
    // Each removal moves pFirst on, so the loop ends with an empty list.
    while (Type && Type->stObjectVolumes.pFirst)
        RemoveObjectVolume(Type, Type->stObjectVolumes.pFirst);
}

// The entry is shared by the top-level instances of one object and type, so only the last of them
// may remove it. The instance itself is skipped, so it does not matter whether it is still in the
// list.
void SND_fn_vReleaseObjectVolumeOfInstance(const SND_tdstEventContext* pInstance)
{
    if (!(pInstance->ulFlags & SND_C_ulInstanceReleaseVolume)) return;
    CTypeObjectInfos* Type = SND_fn_pGetObjectType(pInstance->ulType);
    SND_tdstObjectVolume* Entry = Type ? FindObjectVolume(Type, pInstance->Object) : nullptr;
    if (!Entry) return;
    for (const SND_tdstEventContext* Other = SND_g_stEventInstances.pFirst; Other; Other = Other->pNext)
        if (Other != pInstance && Other->Object == pInstance->Object && Other->ulType == pInstance->ulType)
            return;
    RemoveObjectVolume(Type, Entry);
}

// ---------------------------------------------------------------------------
// Listener

intptr_t SND_fn_lAddListener()
{
    SND_fn_vEnterApi();
    if (GListenerCount == 1)
    {
        SND_fn_vReportError(SND_E_uwWarning, "", 1);
        SND_fn_vLeaveApi();
        return -1;
    }
    GListenerCount = 1;
    SND_tdstListener* Listener = SND_fn_pAllocFor<SND_tdstListener>();
    *Listener = {};
    GListeners.Append(Listener);
    Listener->pMicro = SND_fn_pAddMicrophone();
    SND_fn_vLeaveApi();
    return reinterpret_cast<intptr_t>(Listener);
}

void SND_fn_vRemoveAllListeners()
{
    SND_fn_vEnterApi();
    GListenerCount = 0;
    while (SND_tdstListener* Listener = GListeners.pFirst)
    {
        // The microphone goes first, because its pointer is kept in the record freed below.
        SND_fn_vRemoveMicrophone(Listener->pMicro);
        GListeners.Unlink(Listener);
        SND_fn_vFreeFor(Listener);
    }
    SND_fn_vLeaveApi();
}

// Copies the table, so the pointer must not be null and all four functions must be set, as they
// are later called untested.
void SND_fn_vRegisterListenerCallbacks(const SND_tdstListenerCallbacks* pCallbacks)
{
    SND_fn_vEnterApi();
    GListenerCallbacks = *pCallbacks;
    SND_fn_vLeaveApi();
}

void SND_fn_vResetListeners()
{
    // Has to run before the list is cleared, or the records and their microphones could no longer
    // be reached.
    SND_fn_vRemoveAllListeners();
    GListeners = {};
    GListenerCallbacks = {DefaultListenerVector, DefaultListenerVector, DefaultListenerAxis1,
                          DefaultListenerAxis2};
}

SND_tdstListener* SND_fn_pFirstListener()
{
    return GListeners.pFirst;
}

// With no listener the callbacks still run and get a null microphone. The frame is always filled.
void SND_fn_vGetListenerFrame(const SND_tdstListener* pListener, SND_tdstListenerFrame* pFrame)
{
    void* Micro = pListener ? pListener->pMicro : nullptr;
    GListenerCallbacks.pfnPosition(Micro, pFrame->a3_fPosition);
    GListenerCallbacks.pfnVelocity(Micro, pFrame->a3_fVelocity);
    GListenerCallbacks.pfnAxis1(Micro, pFrame->a3_fAxis1);
    GListenerCallbacks.pfnAxis2(Micro, pFrame->a3_fAxis2);
    float* Axis1 = pFrame->a3_fAxis1;
    float* Axis2 = pFrame->a3_fAxis2;
    // A zero axis would be divided by a zero length below. The replacement is long enough to be
    // scaled there, which brings 65536 down to about 1.
    if (Axis1[0] == 0.0f && Axis1[1] == 0.0f && Axis1[2] == 0.0f) WriteAxis(Axis1, 65536.0f, 0, 0);
    if (Axis2[0] == 0.0f && Axis2[1] == 0.0f && Axis2[2] == 0.0f) WriteAxis(Axis2, 0, 65536.0f, 0);
    for (float* Axis : {Axis1, Axis2})
    {
        const float Length = SND_fn_fApproxLength3(Axis);
        // Lengths near 1 are left as they are: an axis of length 1.2 passes unchanged, one of
        // length 2 is divided down to about 1.
        if (Length < 0.55f || Length > 1.45f)
            for (s32 i = 0; i < 3; ++i)
                Axis[i] /= Length;
    }
}

// ---------------------------------------------------------------------------
// Volume groups

SND_tdstVolumeGroup* SND_fn_pCreateVolumeGroup()
{
    SND_fn_vEnterApi();
    if (!GGroupsExist) GGroups = {};
    SND_tdstVolumeGroup* Group = SND_fn_pAllocFor<SND_tdstVolumeGroup>();
    *Group = {};
    GGroups.Append(Group);
    GGroupsExist = true;
    SND_fn_vLeaveApi();
    return Group;
}

// Turns 16.16 into a float: 98304 gives 1.5. A null group answers 0, the same as a new one.
float SND_fn_fGetVolumeGroupValue(const SND_tdstVolumeGroup* pGroup)
{
    return pGroup ? float(pGroup->lLevel) / 65536.0f : 0.0f;
}

void SND_fn_vSetVolumeGroupValue(SND_tdstVolumeGroup* pGroup, float fLevel)
{
    // The inverse of the getter: -6.0 is stored as -393216. Digits finer than 1/65536 are cut off.
    if (pGroup) pGroup->lLevel = s32(fLevel * 65536.0f);
}

// Types keep their pVolumeGroup pointers, which are not cleared here, so no type may read its
// group after this call.
void SND_fn_vFreeVolumeGroups()
{
    while (SND_tdstVolumeGroup* Group = GGroups.pFirst)
    {
        GGroups.Unlink(Group);
        SND_fn_vFreeFor(Group);
    }
    GGroupsExist = false;
}
