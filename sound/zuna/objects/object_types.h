// The game's side of the sound engine's world: sound object types (tables of
// game callbacks with per-type volume, per-object volumes and the last event
// played), the listener with its four callbacks, and volume groups. The engine
// never looks inside game objects; it hands them back to their type's
// callbacks.
#pragma once

#include "sound/zuna/base/containers.h"
#include "sound/zuna/base/interface.h"
#include "sound/zuna/objects/snd_levels.h"

#include <cstdint>

// A game object as the game passes it; -1 none.
typedef intptr_t SND_tdObjectId;
constexpr SND_tdObjectId SND_C_NoObject = -1;

constexpr u32 SND_C_ulChannelCount = 11;

struct SND_tdstListener;
struct SND_tdstVolumeGroup;

// Per-channel occlusion descriptions (callback slot 7) with their caches.
struct SND_tdstChannelOcclusions
{
    u32 ulCount;
    SND_tdstOcclusionCache a11_stChannels[SND_C_ulChannelCount];
};

// Per-channel roll-off records as the game gives them.
struct SND_tdstChannelRollOffParams
{
    u32 ulCount;
    struct
    {
        u32 ulChannel;
        SND_tdstRollOffParams stRollOff;
    } a11_stChannels[SND_C_ulChannelCount];
};

// The twelve game callbacks of a type, by slot.
struct SND_tdstObjectCallbacks
{
    void (*pfnPosition)(SND_tdObjectId Object, float* pOut);  // 0
    void (*pfnObjectData)(SND_tdObjectId Object, void* pOut); // 1
    void (*pfnVelocity)(SND_tdObjectId Object, float* pOut);  // 2
    void (*pfnExtraValues)(SND_tdObjectId Object, const void* pEventInfo, float* pPitch, float* pVolume,
                           float* pPan);                                                 // 3
    s32 (*pfnGameParameter)(SND_tdObjectId Object, s32 lIndex);                          // 4
    s32 (*pfnMultiLayerParameter)(SND_tdObjectId Object, s32 lIndex, s32 lKind);         // 5
    s32 (*pfnOcclusion)(SND_tdObjectId Object, SND_tdstOcclusion* pOut);                 // 6
    s32 (*pfnChannelOcclusions)(SND_tdObjectId Object, SND_tdstChannelOcclusions* pOut); // 7
    s32 (*pfnAudibility)(SND_tdObjectId Object, const SND_tdstListener* pListener);      // 8
    void (*pfnAxis1)(SND_tdObjectId Object, float* pOut);                                // 9
    void (*pfnAxis2)(SND_tdObjectId Object, float* pOut);                                // 10
    void (*pfnAxis3)(SND_tdObjectId Object, float* pOut);                                // 11
};

typedef void (*SND_tdfnEmitterVector)(SND_tdObjectId Object, s32 lEmitter, float* pOut);
typedef s32 (*SND_tdfnEmitterAlive)(SND_tdObjectId Object, s32 lEmitter);
typedef s32 (*SND_tdfnRetRollOff)(SND_tdObjectId Object, SND_tdstRollOffParams* pOut);
typedef s32 (*SND_tdfnRetChannelRollOff)(SND_tdObjectId Object, SND_tdstChannelRollOffParams* pOut);

// {first, last, count} over records with pNext, pPrevious and pList links.
template <typename T> struct SND_tdstLinkedList
{
    T* pFirst = nullptr;
    T* pLast = nullptr;
    u32 ulCount = 0;

    void Append(T* pItem)
    {
        pItem->pNext = nullptr;
        pItem->pPrevious = pLast;
        pItem->pList = this;
        (pLast ? pLast->pNext : pFirst) = pItem;
        pLast = pItem;
        ++ulCount;
    }

    void Unlink(T* pItem)
    {
        (pItem->pPrevious ? pItem->pPrevious->pNext : pFirst) = pItem->pNext;
        (pItem->pNext ? pItem->pNext->pPrevious : pLast) = pItem->pPrevious;
        pItem->pNext = pItem->pPrevious = nullptr;
        pItem->pList = nullptr;
        --ulCount;
    }
};

// A level with a fade along a curve.
struct SND_tdstFadedLevel
{
    s32 lLevel;     // current (or start) level
    s32 lTarget;    // target level
    s32 lDirection; // 0 none, 1 rising, 2 falling
    s32 lDuration;  // 16.16 s
    s32 lCurve;
    void* pTimer; // stopwatch, or -2 none
    s32 lOffset;  // 16.16 s
};

// The volume of one game object within a type.
struct SND_tdstObjectVolume
{
    SND_tdObjectId Object;
    SND_tdstFadedLevel stVolume;
    u32 ulWord;
    SND_tdstObjectVolume* pNext;
    SND_tdstObjectVolume* pPrevious;
    void* pList;
};

class CTypeObjectInfos
{
public:
    CTypeObjectInfos();
    ~CTypeObjectInfos();
    CTypeObjectInfos(const CTypeObjectInfos&) = delete;
    CTypeObjectInfos& operator=(const CTypeObjectInfos&) = delete;

    SND_tdstObjectCallbacks stCallbacks;
    SND_tdfnEmitterVector pfnEmitterPosition;
    SND_tdfnEmitterVector pfnEmitterVelocity;
    SND_tdfnEmitterAlive pfnAlive; // null: objects are always alive
    s32 lEmitterMode;              // 1 world coordinates, 0 offsets in the object's frame
    SND_tdstVolumeGroup* pVolumeGroup;
    u32 ulWord;
    SND_tdfnRetRollOff pfnRollOff;
    SND_tdfnRetChannelRollOff pfnChannelRollOff;
    u32 ulLastEventId; // -1 none
    SND_tdstFadedLevel stVolume;
    SND_tdstLinkedList<SND_tdstObjectVolume> stObjectVolumes;
    // Voice-layer data, kept empty here.
    ZunaVector<u32> m_EmitterWords;
    ZunaVector<SND_tdstOcclusionCache> m_OcclusionCaches;
    u32 a3_ulVoiceWords[3];
};

// Registry life cycle: init empties it and registers the engine's default
// type (id 0); the game's types then get 2, 3, 4...
void SND_fn_vInitObjectTypes();
void SND_fn_vDesInitObjectTypes();

// The id a refused registration answers.
constexpr u32 SND_C_ulNoObjectType = 0xFFFFFFFFu;
// The new type's id; before SND_fn_vInitObjectTypes (or after
// SND_fn_vDesInitObjectTypes) reports error 8 and answers SND_C_ulNoObjectType.
u32 SND_fn_vRegisterObjectCallbacks(const SND_tdstObjectCallbacks* pCallbacks, SND_tdstVolumeGroup* pGroup);
void SND_fn_vSetRetRollOffSoundObjectType(u32 ulType, SND_tdfnRetRollOff pfnRollOff);
bool SND_fn_bIsObjectTypeRegistered(u32 ulType);
// Calls the function with every registered type id, in ascending order.
void SND_fn_vForEachObjectType(void (*pfnVisit)(u32 ulType, void* pArgument), void* pArgument);
// The record of a registered type, or null (never inserts).
CTypeObjectInfos* SND_fn_pGetObjectType(u32 ulType);
// The record of a registered type, else a record of defaults (not inserted).
const CTypeObjectInfos* SND_fn_pGetObjectTypeOrDefaults(u32 ulType);
void SND_fn_vCopyObjectCallbacks(CTypeObjectInfos* pRecord, const SND_tdstObjectCallbacks* pCallbacks);
void SND_fn_vRecordLastEvent(u32 ulType, const SND_tdstEvent* pEvent);
// Every type whose last event is the event's forgets it (the event unloads).
void SND_fn_vForgetLastEvent(u32 ulEventId);

// Type volume.
void SND_fn_vSetTypeVolume(u32 ulType, s32 lLevel);
void SND_fn_vSetTypeVolumeWithFade(u32 ulType, s32 lTarget, s32 lCurve, float fFadeSeconds);
s32 SND_fn_lGetTypeVolume(u32 ulType, bool bFollowFade);

// Per-object volumes.
void SND_fn_vSetObjectVolume(SND_tdObjectId Object, u32 ulType, s32 lLevel);
void SND_fn_vChangeVolumeForObjectWithFade(SND_tdObjectId Object, u32 ulType, s32 lTarget, s32 lCurve,
                                           float fFadeSeconds);
s32 SND_fn_lGetObjectVolume(SND_tdObjectId Object, u32 ulType, bool bFollowFade);
void SND_fn_vRemoveObjectVolume(SND_tdObjectId Object, u32 ulType);
void SND_fn_vDropObjectVolumes(u32 ulType);
void SND_fn_vReleaseObjectVolumeOfInstance(const SND_tdstEventContext* pInstance);

// Listener.
struct SND_tdstListener
{
    void* pMicro; // the voice layer's object
    SND_tdstListener* pNext;
    SND_tdstListener* pPrevious;
    void* pList;
};

struct SND_tdstListenerFrame
{
    float a3_fPosition[3];
    float a3_fVelocity[3];
    float a3_fAxis1[3];
    float a3_fAxis2[3];
};

typedef void (*SND_tdfnListenerVector)(void* pMicro, float* pOut);
struct SND_tdstListenerCallbacks
{
    SND_tdfnListenerVector pfnPosition;
    SND_tdfnListenerVector pfnVelocity;
    SND_tdfnListenerVector pfnAxis1;
    SND_tdfnListenerVector pfnAxis2;
};

// The listener record, or -1 (as a pointer-sized value) when one exists.
intptr_t SND_fn_lAddListener();
void SND_fn_vRemoveAllListeners();
void SND_fn_vRegisterListenerCallbacks(const SND_tdstListenerCallbacks* pCallbacks);
void SND_fn_vResetListeners();
void SND_fn_vGetListenerFrame(const SND_tdstListener* pListener, SND_tdstListenerFrame* pFrame);
SND_tdstListener* SND_fn_pFirstListener();

// Volume groups.
struct SND_tdstVolumeGroup
{
    s32 lLevel; // 16.16 dB
    SND_tdstVolumeGroup* pNext;
    SND_tdstVolumeGroup* pPrevious;
    void* pList;
};

SND_tdstVolumeGroup* SND_fn_pCreateVolumeGroup();
float SND_fn_fGetVolumeGroupValue(const SND_tdstVolumeGroup* pGroup);
void SND_fn_vSetVolumeGroupValue(SND_tdstVolumeGroup* pGroup, float fLevel);
void SND_fn_vFreeVolumeGroups();
