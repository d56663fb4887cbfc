// An event instance: one play of a sound event for a (game object, sound
// object type), identified by its handle. Top-level instances sit in one
// global list, those of one (object, type) next to each other.
#pragma once

#include "sound/zuna/base/interface.h"

#include <cstdint>

struct SND_tdstEventFade
{
    void* pTimer; // stopwatch, -2 none
    s32 lDuration;
    s32 lOffset;
    s32 lCurve;
};

// Instance flags.
constexpr u32 SND_C_ulInstanceReleaseVolume = 0x01; // release the object's volume entry at the end
constexpr u32 SND_C_ulInstanceActive = 0x02;
constexpr u32 SND_C_ulInstanceStopRequested = 0x04;
constexpr u32 SND_C_ulInstanceExtraRead = 0x08; // extra parameters read once
constexpr u32 SND_C_ulInstanceResumePending = 0x10;

struct SND_tdstEventList
{
    SND_tdstEventContext* pFirst;
    SND_tdstEventContext* pLast;
    u32 ulCount;
};

struct SND_tdstEventContext
{
    SND_tdstEvent* pEvent;
    s32 lEmitter;    // -1 none
    intptr_t Object; // game object, -1 none
    u32 ulType;      // sound object type id
    s32 lHandle;
    s32 lPauseCount;
    s32 lKind; // 1 resource, 2 switch, 3 stop-and-go, 4 list
    // Kind 1.
    s32 lRank;
    s32 lResourceInstance; // -1 none
    s32 lPitchFactor;      // 16.16
    _SND_tdstResource* pResource;
    SND_tdstEventFade stFadeIn;
    s32 lFadeInWaiting;
    SND_tdstEventFade stStopFade;
    // Kinds 2 and 3.
    s32 lLastValue; // -2 none
    SND_tdstEventContext* pChild;
    // Kind 3: the handles of the instances it waits for.
    s32* pWaitHandles;
    u32 ulWaitCount;
    // Kind 4.
    SND_tdstEventList stChildren;
    // Pause fade (acts at once).
    s32 lPauseState;
    SND_tdstEventFade stPauseFade;
    SND_tdstEventContext* pNext;
    SND_tdstEventContext* pPrevious;
    SND_tdstEventList* pList;
    u32 ulFlags;
};

// The top-level instances.
extern SND_tdstEventList SND_g_stEventInstances;
