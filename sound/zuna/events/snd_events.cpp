/*
 * Plays sound events and keeps a tree of instances for those that go on sounding. Resource events
 * are the leaves (kind 1); a switch (kind 2) and a stop-and-go (kind 3) hold one child, and a list
 * (kind 4) holds several. SND_fn_lPlaySoundEventInternal builds a tree through SND_fn_bPlayEvent
 * and then links its root into SND_g_stEventInstances, the one list that handle lookups and stops
 * walk. Updates, stops and releases recurse down the tree. A release frees the instance, so a
 * function's result tells its caller whether the pointer is still valid.
 */
#include "sound/zuna/events/snd_events.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/objects/snd_levels.h"
#include "sound/zuna/resources/snd_resources.h"

#include <cstdio>
#include <cstring>

u32 SND_g_bSndInitialised = 0;
// Set when the resources started, and read by SND_fn_vDesInitSnd to decide whether they need
// stopping.
u32 SND_g_bVoiceLayerStarted = 0;
u32 SND_g_bDummyMode = 0;
// Source of the handles returned in dummy mode, where no instance is created; it counts up from 0.
s32 SND_g_lDummyCounter = 0;
u32 SND_g_bDoppler = 0;
// Set while SND_fn_vUpdateSnd walks the instances, so that a nested update is reported.
u32 SND_g_bUpdateInProgress = 0;

namespace
{
// Marks a fade that is not running. It has to be compared with this value and not with null, and
// new instances must have it written in, since zeroed memory would look like a running timer.
void* const kEventNoTimer = reinterpret_cast<void*>(SND_C_iNoStopwatch);

// Settings words: default fade-in, stop fade and volume-change time, each
// with its curve 24 bytes further.
constexpr u32 kDefaultFadeInWord = 256;
constexpr u32 kDefaultStopFadeWord = 260;
constexpr u32 kDefaultVolumeFadeWord = 268;
constexpr u32 kDefaultCurveDistance = 24;

// Counted in unsigned arithmetic: past 0x7FFFFFFF the handles go on with
// negative values and skip -1 and 0 (a signed increment would overflow).
u32 GNextEventHandle = 1;

s32 SettingsTime(u32 ulWord)
{
    return s32(SND_fn_ulGetPlainWord(ulWord));
}

// Takes the word of the time, not of the curve: the stop fade's time at 260 has its curve at 284.
s32 SettingsCurve(u32 ulWord)
{
    return s32(SND_fn_ulGetPlainWord(ulWord + kDefaultCurveDistance));
}

u32 EventField(const SND_tdstEvent* pEvent, u32 ulIndex)
{
    return pEvent->a10_ulWords[ulIndex];
}

SND_tdstEvent* EventWord(u32 ulWord)
{
    return appWordToPointer<SND_tdstEvent>(ulWord);
}

// The fade-in time's word (its curve follows): type 1 has it after the
// pitch variation, types 5, 6, 7 and 9 after their three coefficient words.
u32 FadeInWord(s32 lType)
{
    return lType == 1 ? 1 : 3;
}

// Resets the pointer after destroying, so a second call on the same fade does nothing.
void DestroyTimer(SND_tdstEventFade* pFade)
{
    if (pFade->pTimer != kEventNoTimer) SND_fn_lDestroyStopwatch(pFade->pTimer);
    pFade->pTimer = kEventNoTimer;
}

void ReportEventNotLoaded(const SND_tdstEvent* pEvent)
{
    char Text[96];
    std::snprintf(Text, sizeof Text, "Sound3D cannot play event 0x%x; event is not loaded.",
                  pEvent ? pEvent->ulId : 0u);
    SND_fn_vReportError(8, Text, 0);
}

// Calls Visit with each resource instance that is playing below pInstance, itself included. Kinds
// 2 and 3 may have no child yet, and a leaf with -1 has nothing playing; both are passed over.
template <typename F> void ForEachResourceOfTree(SND_tdstEventContext* pInstance, F&& Visit)
{
    switch (pInstance->lKind)
    {
    case 1:
        if (pInstance->lResourceInstance != -1) Visit(pInstance->lResourceInstance);
        break;
    case 2:
    case 3:
        if (pInstance->pChild) ForEachResourceOfTree(pInstance->pChild, Visit);
        break;
    case 4:
        for (SND_tdstEventContext* C = pInstance->stChildren.pFirst; C; C = C->pNext)
            ForEachResourceOfTree(C, Visit);
        break;
    }
}

void ResumeTree(SND_tdstEventContext* pInstance)
{
    ForEachResourceOfTree(pInstance, [](s32 lInstance) { SND_fn_vResumeResourceInstance(lInstance); });
}

// Reads and clears the mark in one step, so one resume restarts the resources once.
bool HasResumePending(SND_tdstEventContext* pInstance)
{
    if (!(pInstance->ulFlags & SND_C_ulInstanceResumePending)) return false;
    pInstance->ulFlags &= ~SND_C_ulInstanceResumePending;
    return true;
}

// The largest rank of the tree's resource instances, or the rank of a shared
// one of the same (object, type).
s32 FindRank(const SND_tdstEventContext* pInstance, SND_tdObjectId Object, u32 ulType, s32* pLargest)
{
    switch (pInstance->lKind)
    {
    case 1:
        if (pInstance->lRank > *pLargest) *pLargest = pInstance->lRank;
        // An instance in its stop fade does not share its rank, so a new play beside it gets
        // another one. Its rank still counts towards the largest.
        if (pInstance->Object == Object && pInstance->ulType == ulType &&
            (pInstance->pEvent->ulFlags & SND_C_ulEventShareRank) &&
            pInstance->stStopFade.pTimer == kEventNoTimer)
            return pInstance->lRank;
        return -1;
    case 2:
    case 3:
        return pInstance->pChild ? FindRank(pInstance->pChild, Object, ulType, pLargest) : -1;
    case 4:
        for (const SND_tdstEventContext* C = pInstance->stChildren.pFirst; C; C = C->pNext)
            if (s32 R = FindRank(C, Object, ulType, pLargest); R != -1) return R;
        return -1;
    }
    return -1;
}

// Gives -1 to an event that does not share ranks. Otherwise it takes the rank of a matching
// instance, or one more than the largest found: ranks 1 and 3 without a match give 4, and an empty
// list gives 1. Only trees already linked into the global list are searched, so the tree now being
// built is not seen.
s32 ComputeRank(const SND_tdstEvent* pEvent, SND_tdObjectId Object, u32 ulType)
{
    if (!(pEvent->ulFlags & SND_C_ulEventShareRank)) return -1;
    s32 Largest = 0;
    for (const SND_tdstEventContext* I = SND_g_stEventInstances.pFirst; I; I = I->pNext)
        if (s32 R = FindRank(I, Object, ulType, &Largest); R != -1) return R;
    return Largest + 1;
}

// Puts the instance right behind the first one of the same object and type, or at the end when
// there is none. With A1 B1 in the list, A2 gives A1 A2 B1. Keeping them together lets the engine
// update reuse one voice record for neighbours that also share the emitter.
void InsertTopLevel(SND_tdstEventContext* pInstance)
{
    SND_tdstEventList& L = SND_g_stEventInstances;
    SND_tdstEventContext* After = nullptr;
    for (SND_tdstEventContext* I = L.pFirst; I; I = I->pNext)
        if (I->Object == pInstance->Object && I->ulType == pInstance->ulType)
        {
            After = I;
            break;
        }
    pInstance->pList = &L;
    pInstance->pPrevious = After ? After : L.pLast;
    pInstance->pNext = After ? After->pNext : nullptr;
    (pInstance->pPrevious ? pInstance->pPrevious->pNext : L.pFirst) = pInstance;
    (pInstance->pNext ? pInstance->pNext->pPrevious : L.pLast) = pInstance;
    ++L.ulCount;
}

// The child is counted in its parent's list only, so it does not add to the global count that
// limits top-level instances.
void AppendChild(SND_tdstEventContext* pParent, SND_tdstEventContext* pChild)
{
    SND_tdstEventList& L = pParent->stChildren;
    pChild->pList = &L;
    pChild->pNext = nullptr;
    pChild->pPrevious = L.pLast;
    (L.pLast ? L.pLast->pNext : L.pFirst) = pChild;
    L.pLast = pChild;
    ++L.ulCount;
}

void UnlinkEventContext(SND_tdstEventContext* pInstance)
{
    SND_tdstEventList* L = pInstance->pList;
    // The child of a switch or stop-and-go is in no list, nor is an instance whose play failed.
    // For such a child the holder must clear its own pChild after a release.
    if (!L) return;
    (pInstance->pPrevious ? pInstance->pPrevious->pNext : L->pFirst) = pInstance->pNext;
    (pInstance->pNext ? pInstance->pNext->pPrevious : L->pLast) = pInstance->pPrevious;
    pInstance->pNext = pInstance->pPrevious = nullptr;
    pInstance->pList = nullptr;
    --L->ulCount;
}

// Plays an event as a child: the child instance, or null.
SND_tdstEventContext* PlayChild(const SND_tdstEventContext* pParent, SND_tdstEvent* pEvent, void* pfnEnd,
                                s32 lCurve, u32 ulMask, s32 lSpare, float fFadeIn)
{
    // Null also comes back for an event that acts at once, such as a type 2 stop, since it
    // succeeds without an instance. The callers treat null as nothing to play.
    SND_tdstEventContext* Child = nullptr;
    if (!SND_fn_bPlayEvent(pParent->lEmitter, pParent->Object, pParent->ulType, pEvent, pfnEnd, lCurve,
                           ulMask, lSpare, fFadeIn, nullptr, &Child))
        return nullptr;
    return Child;
}

// The switch's choice for a parameter value (null when there is none).
SND_tdstEvent* ChooseSwitchEvent(const SND_tdstEvent* pSwitch, s32 lValue)
{
    const u32 Count = EventField(pSwitch, 2);
    const u8* Table = appWordToPointer<const u8>(EventField(pSwitch, 1));
    // Entries are 12 bytes long, with the editor id at offset 0 and the parameter value at offset
    // 8. The first entry with the value decides, so a later duplicate is never reached.
    for (u32 i = 0; Table && i < Count; ++i)
    {
        const u8* Entry = Table + i * 12;
        if (s32(SND_fn_ulEntryWord(Entry, 8)) != lValue) continue;
        const u32 EditorId = SND_fn_ulEntryWord(Entry, 0);
        SND_tdstEvent* Event = nullptr;
        SND_fn_lResolveEventByEditorId(&Event, EditorId);
        if (!Event)
        {
            char Text[96];
            std::snprintf(Text, sizeof Text, "SwitchEvent 0x%x trying to play an unloaded sound event 0x%x.",
                          pSwitch->ulId, EditorId);
            SND_fn_vReportError(8, Text, 0);
        }
        // Null when the chosen event is not loaded; the default event below is used only when no
        // entry matches.
        return Event;
    }
    return EventWord(EventField(pSwitch, 0));
}

// For a switch event ulTarget is not an event pointer: it is the parameter handed to the object
// type's callback.
s32 SwitchValue(const SND_tdstEventContext* pInstance)
{
    const CTypeObjectInfos* Type = SND_fn_pGetObjectTypeOrDefaults(pInstance->ulType);
    return Type->stCallbacks.pfnGameParameter(pInstance->Object, s32(pInstance->pEvent->ulTarget));
}

bool IsHandleAlive(s32 lHandle)
{
    return SND_fn_pFindEventContext(lHandle) != nullptr;
}

// Grows the array by one handle. The pointer and the count change only after the allocation
// succeeded, so on failure the instance still describes its old array and ClearWaitHandles can
// free it.
bool AppendWaitHandle(SND_tdstEventContext* pInstance, s32 lHandle)
{
    const u32 Size = (pInstance->ulWaitCount + 1) * 4;
    s32* Grown = static_cast<s32*>(pInstance->pWaitHandles ? SND_fn_pRealloc(pInstance->pWaitHandles, Size)
                                                           : SND_fn_pAlloc(Size));
    if (!Grown) return false;
    pInstance->pWaitHandles = Grown;
    Grown[pInstance->ulWaitCount++] = lHandle;
    return true;
}

void ClearWaitHandles(SND_tdstEventContext* pInstance)
{
    if (pInstance->pWaitHandles) SND_fn_vFree(pInstance->pWaitHandles);
    pInstance->pWaitHandles = nullptr;
    pInstance->ulWaitCount = 0;
}

// Creates a kind-1 instance, settles its fade-in, fills the voice record and starts the resource.
// The instance is returned unlinked in ppOut; the caller puts it into the global list or under a
// parent.
bool PlayResourceEvent(s32 lEmitter, SND_tdObjectId Object, u32 ulType, SND_tdstEvent* pEvent, s32 lFadeCurve,
                       u32 ulVoiceMask, float fFadeIn, const SND_tdstVoiceParams* pParams,
                       SND_tdstEventContext** ppOut)
{
    _SND_tdstResource* Resource = appWordToPointer<_SND_tdstResource>(pEvent->ulTarget);
    if (!Resource)
    {
        char Text[80];
        std::snprintf(Text, sizeof Text, "WARNING: Event 0x%x references an unloaded resource.",
                      pEvent->ulId);
        SND_fn_vReportError(8, Text, 0);
        return false;
    }
    SND_tdstEventContext* I = SND_fn_pCreateEventContext(lEmitter, Object, ulType, pEvent);
    if (!I) return false;
    const s32 CallerFade = s32(fFadeIn * 65536.0f);
    const u32 FadeWord = FadeInWord(pEvent->lType);
    // The caller's fade wins when it is above zero, for example 0.5 seconds as 32768. Otherwise
    // the event's own words apply, and these may in turn refer to the settings. A final duration
    // of zero or less means no fade-in at all.
    if (CallerFade > 0)
    {
        I->stFadeIn.lDuration = CallerFade;
        I->stFadeIn.lCurve = lFadeCurve;
    }
    else
    {
        I->stFadeIn.lDuration = s32(EventField(pEvent, FadeWord));
        I->stFadeIn.lCurve = s32(EventField(pEvent, FadeWord + 1));
    }
    if (I->stFadeIn.lDuration == SND_C_lSettingsDefaultTime)
    {
        I->stFadeIn.lDuration = SettingsTime(kDefaultFadeInWord);
        I->stFadeIn.lCurve = SettingsCurve(kDefaultFadeInWord);
    }
    SND_tdstVoiceParams Record;
    if (pParams)
        Record = *pParams;
    else
        SND_fn_vComputeVoiceParams(lEmitter, Object, ulType, &Record);
    Record.lHandle = I->lHandle;
    Record.Object = Object;
    Record.ulType = ulType;
    Record.ulEventId = pEvent->ulId;
    Record.ulWord = ulVoiceMask;
    SND_fn_vApplyEventParams(I, &Record);
    const bool FadesIn = I->stFadeIn.lDuration > 0;
    if (FadesIn)
    {
        I->stFadeIn.pTimer = SND_fn_pCreateStopwatch();
        I->stFadeIn.lOffset = 0;
        // Starts at -96 in 16.16, as the fade curve is first applied by the next update; the sound
        // would otherwise begin at its full level. It is set after the event's parameters are
        // applied so that this level is the one played.
        Record.lLevel = -96 * 65536;
    }
    CTypeObjectInfos* Type = SND_fn_pGetObjectType(ulType);
    I->lResourceInstance =
        SND_fn_lPlayResource(Resource, I->lRank, &Record, pEvent->a10_ulWords[9],
                             (pEvent->ulFlags & SND_C_ulEventPassFlag) ? ~0u : 0u, &SND_g_MultiLayerParams,
                             Type ? Type->a3_ulVoiceWords : nullptr);
    if (I->lResourceInstance == -1)
    {
        // The release copes with a play that failed: it skips the resource, which is still -1, and
        // destroys the fade-in stopwatch if one was made.
        SND_fn_vReleaseEventContext(I);
        return false;
    }
    // A position of exactly 0 means the resource has not moved yet. The stopwatch is held until
    // UpdateResourceEvent sees it move, so the fade is not used up before there is sound.
    if (FadesIn && SND_fn_fGetInstancePosition(I->lResourceInstance) == 0.0f)
    {
        I->lFadeInWaiting = 1;
        SND_fn_vPauseStopwatch(I->stFadeIn.pTimer);
    }
    *ppOut = I;
    return true;
}

bool PlaySwitchEvent(SND_tdstEventContext* pInstance, void* pfnEnd, s32 lCurve, u32 ulMask, s32 lSpare,
                     float fFadeIn)
{
    const s32 Value = SwitchValue(pInstance);
    SND_tdstEvent* Chosen = ChooseSwitchEvent(pInstance->pEvent, Value);
    if (!Chosen) return false;
    // Kept for UpdateSwitchEvent, which compares later values with it.
    pInstance->lLastValue = Value;
    pInstance->pChild = PlayChild(pInstance, Chosen, pfnEnd, lCurve, ulMask, lSpare, fFadeIn);
    return pInstance->pChild != nullptr;
}

// Stop-and-go: whether to wait for the stops before playing the go event.
bool StopAndGoWaits(const SND_tdstEvent* pEvent)
{
    const s32 Fade = s32(EventField(pEvent, 1));
    const u32 Options = EventField(pEvent, 3);
    // The settings' default time is tested before the option bits, so with it only the length of
    // that default decides. For other fades, zero or option bit 0 means no wait, and option bit 1
    // (stop everything) means wait. What remains depends on the stopped event: a resource event,
    // switch or list is waited for only if it is flagged stoppable.
    if (Fade == SND_C_lSettingsDefaultTime) return SettingsTime(kDefaultStopFadeWord) != 0;
    if (Fade == 0 || (Options & 1)) return false;
    if (Options & 2) return true;
    const SND_tdstEvent* Stopped = EventWord(pEvent->ulTarget);
    if (!Stopped) return true;
    const s32 T = Stopped->lType;
    if (SND_fn_bIsResourceEventType(T) || T == 11 || T == 12)
        return (Stopped->ulFlags & SND_C_ulEventStoppable) != 0;
    return true;
}

// Compares event pointers, not ids, and looks at the root as well as everything below it.
bool TreeHasEvent(const SND_tdstEventContext* pInstance, const SND_tdstEvent* pEvent)
{
    if (pInstance->pEvent == pEvent) return true;
    if ((pInstance->lKind == 2 || pInstance->lKind == 3) && pInstance->pChild)
        return TreeHasEvent(pInstance->pChild, pEvent);
    if (pInstance->lKind == 4)
        for (const SND_tdstEventContext* C = pInstance->stChildren.pFirst; C; C = C->pNext)
            if (TreeHasEvent(C, pEvent)) return true;
    return false;
}

bool PlayStopAndGo(SND_tdstEventContext* pInstance, void* pfnEnd, s32 lCurve, u32 ulMask, s32 lSpare,
                   float fFadeIn)
{
    const SND_tdstEvent* Event = pInstance->pEvent;
    const SND_tdstEvent* Stopped = EventWord(Event->ulTarget);
    const bool All = (EventField(Event, 3) & 2) != 0;
    if (StopAndGoWaits(Event))
    {
        // The handles are gathered before the stops below, which may release some of these
        // instances at once. Handles are kept instead of pointers because a waited instance can be
        // freed at any later update. The new instance is not linked yet, so it does not wait for
        // itself.
        for (const SND_tdstEventContext* I = SND_g_stEventInstances.pFirst; I; I = I->pNext)
        {
            if (I->Object != pInstance->Object || I->ulType != pInstance->ulType) continue;
            if (!All && !TreeHasEvent(I, Stopped)) continue;
            if (!AppendWaitHandle(pInstance, I->lHandle))
            {
                // With the handles dropped, the count is 0 and the go event starts right after the
                // stops, without waiting.
                ClearWaitHandles(pInstance);
                SND_fn_vReportError(10, "Cannot launch StopNGo event correctly, out of memory.", 0);
                break;
            }
        }
    }
    s32 Fade = s32(EventField(Event, 1));
    s32 Curve = s32(EventField(Event, 2));
    const s32 CallerFade = s32(fFadeIn * 65536.0f);
    // A caller's fade replaces the event's stop fade. It does not change the decision to wait,
    // which was made from the event's own words.
    if (CallerFade > 0)
    {
        Fade = CallerFade;
        Curve = lCurve;
    }
    if (All)
        SND_fn_vStopAllEventsOfObject(pInstance->Object, pInstance->ulType, Fade, Curve);
    else if (Stopped)
        SND_fn_vStopEventOnObject(pInstance->Object, pInstance->ulType, Stopped, Fade, Curve);
    // Counts as played although there is no child yet: UpdateStopAndGo starts the go event once
    // the waited handles are gone. That later start uses the go event's own fade-in, not the
    // caller's.
    if (pInstance->ulWaitCount > 0) return true;
    pInstance->pChild =
        PlayChild(pInstance, EventWord(EventField(Event, 0)), pfnEnd, lCurve, ulMask, lSpare, fFadeIn);
    return pInstance->pChild != nullptr;
}

bool PlayList(SND_tdstEventContext* pInstance, void* pfnEnd, s32 lCurve, u32 ulMask, s32 lSpare,
              float fFadeIn)
{
    const u32* Table = appWordToPointer<const u32>(pInstance->pEvent->ulTarget);
    const u32 Count = EventField(pInstance->pEvent, 0);
    for (u32 i = 0; Table && i < Count; ++i)
    {
        SND_tdstEventContext* Child =
            PlayChild(pInstance, EventWord(Table[i]), pfnEnd, lCurve, ulMask, lSpare, fFadeIn);
        // One failing child fails the whole list. The children appended so far are released with
        // it by SND_fn_bPlayEvent. An empty table succeeds, and the next update releases the list
        // for having no children.
        if (!Child) return false;
        AppendChild(pInstance, Child);
    }
    return true;
}

// The update of a kind-2 or kind-3 instance's child: false when it ended.
bool UpdateChild(SND_tdstEventContext* pInstance, SND_tdstVoiceParams* pParams)
{
    if (!SND_fn_bUpdateEventContext(pInstance->pChild, pParams))
    {
        // False means the child has already freed itself, so the pointer must be cleared before
        // the release, which would otherwise free it a second time.
        pInstance->pChild = nullptr;
        SND_fn_vReleaseEventContext(pInstance);
        return false;
    }
    if (HasResumePending(pInstance)) ResumeTree(pInstance);
    return true;
}

// Gives the part of the duration as 16.16, where 65536 is the whole: 16384 of 32768 gives 32768,
// one half. The shift is done in 64 bits because a part of 32768, half a second, would already
// overflow 32. A duration of zero or less counts as complete.
s32 FadePosition(s32 lPart, s32 lDuration)
{
    return lDuration > 0 ? s32((s64(lPart) << 16) / lDuration) : 65536;
}

// Applies the event's parameters, adds the stop fade and the fade-in to the level, then updates
// the resource with the result. Both fades can run together and then both add their level. It
// returns false once the instance is freed, either because the stop fade ran out or because the
// resource ended.
bool UpdateResourceEvent(SND_tdstEventContext* I, SND_tdstVoiceParams* pParams)
{
    SND_fn_vApplyEventParams(I, pParams);
    if (I->stStopFade.pTimer != kEventNoTimer)
    {
        const s32 Elapsed = SND_fn_lGetStopwatch16(I->stStopFade.pTimer) - I->stStopFade.lOffset;
        if (Elapsed >= I->stStopFade.lDuration)
        {
            DestroyTimer(&I->stStopFade);
            SND_fn_vReleaseEventContext(I);
            return false;
        }
        // The curve is read backwards from the time left: after 16384 of 65536 the position is
        // 49152, three quarters, and it falls to 0 at the end.
        SND_fn_vAddLevel(pParams, SND_fn_lCurveValue(FadePosition(I->stStopFade.lDuration - Elapsed,
                                                                  I->stStopFade.lDuration),
                                                     u32(I->stStopFade.lCurve)));
    }
    if (I->stFadeIn.pTimer != kEventNoTimer)
    {
        if (I->lFadeInWaiting)
        {
            const float Position = SND_fn_fGetInstancePosition(I->lResourceInstance);
            // A position of -1 also lets the stopwatch go, so the fade does not wait for a
            // position that is not available.
            if (Position > 0.0f || Position == -1.0f)
            {
                I->lFadeInWaiting = 0;
                SND_fn_vResumeStopwatch(I->stFadeIn.pTimer);
            }
        }
        const s32 Elapsed = SND_fn_lGetStopwatch16(I->stFadeIn.pTimer) + I->stFadeIn.lOffset;
        if (Elapsed < I->stFadeIn.lDuration)
            SND_fn_vAddLevel(pParams, SND_fn_lCurveValue(FadePosition(Elapsed, I->stFadeIn.lDuration),
                                                         u32(I->stFadeIn.lCurve)));
        else
            DestroyTimer(&I->stFadeIn);
    }
    // The fades above are handled for a paused instance too, so a stop fade can still end it. Only
    // the resource update is left out.
    if (I->lPauseCount > 0) return true;
    CTypeObjectInfos* Type = SND_fn_pGetObjectType(I->ulType);
    if (!SND_fn_bUpdateResourceInstance(I->lResourceInstance, pParams, &SND_g_MultiLayerParams,
                                        Type ? Type->a3_ulVoiceWords : nullptr))
    {
        // The resource instance has ended, so the id is cleared to keep the release from stopping
        // it again.
        I->lResourceInstance = -1;
        SND_fn_vReleaseEventContext(I);
        return false;
    }
    if (HasResumePending(I)) ResumeTree(I);
    return true;
}

bool UpdateSwitchEvent(SND_tdstEventContext* I, SND_tdstVoiceParams* pParams)
{
    // Bit 0 of word 3 makes the switch follow its parameter while playing. Without it, the choice
    // made at the start stays.
    if (EventField(I->pEvent, 3) & 1)
    {
        const s32 Value = SwitchValue(I);
        if (Value != I->lLastValue)
        {
            // A changed parameter cuts the old child in this update.
            if (I->pChild) SND_fn_vReleaseEventContext(I->pChild);
            I->pChild = nullptr;
            // While paused, lLastValue is left as it was, so a value that still differs after the
            // resume makes the choice then. A child chosen here gets no caller fade and uses its
            // own fade-in.
            if (I->lPauseCount == 0)
            {
                SND_tdstEvent* Chosen = ChooseSwitchEvent(I->pEvent, Value);
                I->pChild = Chosen ? PlayChild(I, Chosen, nullptr, 0, 0, 0, 0.0f) : nullptr;
                I->lLastValue = Value;
                if (!I->pChild)
                {
                    SND_fn_vReleaseEventContext(I);
                    return false;
                }
            }
        }
    }
    if (!I->pChild)
    {
        // Cut while paused: it waits for its resume to choose again.
        if (I->lPauseCount > 0) return true;
        SND_fn_vReleaseEventContext(I);
        return false;
    }
    return UpdateChild(I, pParams);
}

bool UpdateStopAndGo(SND_tdstEventContext* I, SND_tdstVoiceParams* pParams)
{
    if (I->pChild) return UpdateChild(I, pParams);
    // One living handle is enough to go on waiting. The lookup covers top-level instances, which
    // is where the handles were taken from.
    for (u32 i = 0; i < I->ulWaitCount; ++i)
        if (IsHandleAlive(I->pWaitHandles[i])) return true;
    // The wait is over but the instance is paused, so the go event is held back until an update
    // after the resume.
    if (I->lPauseCount > 0) return true;
    ClearWaitHandles(I);
    I->pChild = PlayChild(I, EventWord(EventField(I->pEvent, 0)), nullptr, 0, 0, 0, 0.0f);
    if (!I->pChild)
    {
        SND_fn_vReleaseEventContext(I);
        return false;
    }
    return true;
}

bool UpdateList(SND_tdstEventContext* I, SND_tdstVoiceParams* pParams)
{
    for (SND_tdstEventContext *C = I->stChildren.pFirst, *Next; C; C = Next)
    {
        Next = C->pNext;
        // Each child gets its own copy, because a child's fade adds to the level in the record and
        // would otherwise change its siblings.
        SND_tdstVoiceParams Copy = *pParams;
        SND_fn_bUpdateEventContext(C, &Copy); // an ended child unlinks itself
    }
    if (HasResumePending(I)) ResumeTree(I);
    if (I->stChildren.ulCount > 0) return true;
    SND_fn_vReleaseEventContext(I);
    return false;
}

// Shortens a running stop fade to end F after now, continuing from the
// curve position it has reached: D' = F·D/r, with D' − F counted as elapsed.
void ShortenStopFade(SND_tdstEventFade* pFade, s32 lRemaining, s32 lFade)
{
    // Take a fade of 131072 (two seconds) with 65536 left and a new fade of 32768. The duration
    // becomes 65536, of which 32768 counts as elapsed, so the position stays at one half and the
    // end comes half a second from now. The caller must pass a remaining time above zero, since it
    // is the divisor, and a shorter new fade, which keeps the result below the old duration.
    const s32 Duration = s32((s64(lFade) * pFade->lDuration) / lRemaining);
    const s32 Now = SND_fn_lGetStopwatch16(pFade->pTimer);
    pFade->lDuration = Duration;
    pFade->lOffset = Now - (Duration - lFade);
}

// Stops the instances of an event in a tree; true when the tree's root was
// released.
bool StopEventInTree(SND_tdstEventContext* pInstance, const SND_tdstEvent* pEvent, s32 lFade, s32 lCurve)
{
    if (pInstance->pEvent == pEvent) return SND_fn_vStopOneEventContext(pInstance, lFade, lCurve);
    if ((pInstance->lKind == 2 || pInstance->lKind == 3) && pInstance->pChild)
    {
        // The child is in no list, so its holder has to drop the pointer when the child was
        // released. The holder itself stays, and false is returned for it.
        if (StopEventInTree(pInstance->pChild, pEvent, lFade, lCurve)) pInstance->pChild = nullptr;
    }
    else if (pInstance->lKind == 4)
        for (SND_tdstEventContext *C = pInstance->stChildren.pFirst, *Next; C; C = Next)
        {
            Next = C->pNext;
            // The result is not needed here, since a released child unlinks itself from the list;
            // that is also why the next pointer is read beforehand.
            StopEventInTree(C, pEvent, lFade, lCurve);
        }
    return false;
}
} // namespace

bool SND_fn_bIsResourceEventType(s32 lType)
{
    return lType == 1 || lType == 5 || lType == 6 || lType == 7 || lType == 9;
}

// After handing out 0xFFFFFFFE, which is -2, the counter goes back to 1. That keeps -1, the
// failure result of a play, from being a valid handle.
s32 SND_fn_lNewEventHandle()
{
    const u32 Handle = GNextEventHandle++;
    if (GNextEventHandle == 0xFFFFFFFFu || GNextEventHandle == 0) GNextEventHandle = 1;
    return s32(Handle);
}

void SND_fn_vSetEventHandleCounter(s32 lNext)
{
    GNextEventHandle = (lNext == -1 || lNext == 0) ? 1 : u32(lNext);
}

// Allocates an instance and sets its kind from the event type, but starts nothing and links it
// nowhere. Whoever calls it must link, hold or release the result. Null means that the limit was
// reached or memory ran out.
SND_tdstEventContext* SND_fn_pCreateEventContext(s32 lEmitter, SND_tdObjectId Object, u32 ulType,
                                                 SND_tdstEvent* pEvent)
{
    // The count covers top-level instances only. A child is refused too once the limit is reached,
    // but existing children do not use it up.
    if (SND_g_stEventInstances.ulCount > SND_C_ulMaxEventInstances - 1)
    {
        SND_fn_vReportError(21, "", 0);
        return nullptr;
    }
    auto* I = static_cast<SND_tdstEventContext*>(SND_fn_pAlloc(sizeof(SND_tdstEventContext)));
    if (!I) return nullptr;
    std::memset(I, 0, sizeof *I);
    I->lEmitter = lEmitter;
    I->Object = Object;
    I->ulType = ulType;
    I->lHandle = SND_fn_lNewEventHandle();
    I->pEvent = pEvent;
    I->ulFlags = SND_C_ulInstanceActive;
    // Zeroed memory is right for the lists, the counts and the child pointer, but the timers and
    // the resource id have other values for none.
    I->stFadeIn.pTimer = I->stStopFade.pTimer = I->stPauseFade.pTimer = kEventNoTimer;
    I->lResourceInstance = -1;
    const s32 T = pEvent->lType;
    if (SND_fn_bIsResourceEventType(T))
    {
        I->lKind = 1;
        I->pResource = appWordToPointer<_SND_tdstResource>(pEvent->ulTarget);
        // The pitch variation is word 0 for type 1 and word 2 for types 5, 6 and 7; type 9 has
        // none.
        const s32 Variation = T == 1 ? s32(EventField(pEvent, 0)) : T == 9 ? 0 : s32(EventField(pEvent, 2));
        I->lPitchFactor = 0x10000;
        // Centres the draw on 0x10000, the unchanged pitch: with a variation V, a draw of 0 gives
        // 0x10000 - V and a draw of V gives 0x10000.
        if (Variation != 0) I->lPitchFactor = SND_fn_lRandom16(2 * Variation) - Variation + 0x10000;
        I->lRank = ComputeRank(pEvent, Object, ulType);
    }
    else if (T == 4)
        I->lKind = 3;
    else if (T == 11)
    {
        I->lKind = 2;
        I->lLastValue = -2;
    }
    else if (T == 12)
        I->lKind = 4;
    return I;
}

// Ends the instance at once, without a fade, and frees it with everything below it. No pointer to
// it may be used afterwards, and a holder's pChild must be cleared by the caller.
void SND_fn_vReleaseEventContext(SND_tdstEventContext* pInstance)
{
    switch (pInstance->lKind)
    {
    case 1:
        if (pInstance->lResourceInstance != -1) SND_fn_vStopResourceInstance(pInstance->lResourceInstance);
        pInstance->lResourceInstance = -1;
        DestroyTimer(&pInstance->stFadeIn);
        DestroyTimer(&pInstance->stStopFade);
        break;
    case 2:
        if (pInstance->pChild) SND_fn_vReleaseEventContext(pInstance->pChild);
        break;
    case 3:
        // Releasing a stop-and-go that still waits also releases the instances it waits for. Those
        // are top-level, so a loop over the global list cannot rely on a saved next pointer across
        // this. Each handle is looked up again because its instance may have ended meanwhile.
        for (u32 i = 0; i < pInstance->ulWaitCount; ++i)
            if (SND_tdstEventContext* Waited = SND_fn_pFindEventContext(pInstance->pWaitHandles[i]))
                SND_fn_vReleaseEventContext(Waited);
        ClearWaitHandles(pInstance);
        if (pInstance->pChild) SND_fn_vReleaseEventContext(pInstance->pChild);
        break;
    case 4:
        while (pInstance->stChildren.pFirst)
            SND_fn_vReleaseEventContext(pInstance->stChildren.pFirst);
        break;
    }
    pInstance->pChild = nullptr;
    DestroyTimer(&pInstance->stPauseFade);
    // Has to come before the unlink and the free, as it is given the instance itself.
    SND_fn_vReleaseObjectVolumeOfInstance(pInstance);
    UnlinkEventContext(pInstance);
    SND_fn_vFree(pInstance);
}

// Returns true when pInstance was freed and false when it lives on, fading or waiting for its next
// update. It does not look at the stoppable flag or at pauses; SND_fn_vStopOneEventContext does
// that.
bool SND_fn_vStopEventContext(SND_tdstEventContext* pInstance, s32 lFade, s32 lCurve)
{
    if (lFade == 0)
    {
        SND_fn_vReleaseEventContext(pInstance);
        return true;
    }
    switch (pInstance->lKind)
    {
    case 1:
    {
        // The default time is resolved only here at the leaf, so switches and lists hand it down
        // unchanged. If the settings hold no time above zero, the leaf is released as with a zero
        // fade.
        if (lFade == SND_C_lSettingsDefaultTime)
        {
            lFade = SettingsTime(kDefaultStopFadeWord);
            lCurve = SettingsCurve(kDefaultStopFadeWord);
            if (lFade <= 0)
            {
                SND_fn_vReleaseEventContext(pInstance);
                return true;
            }
        }
        SND_tdstEventFade& F = pInstance->stStopFade;
        if (F.pTimer == kEventNoTimer)
        {
            F.pTimer = SND_fn_pCreateStopwatch();
            F.lDuration = lFade;
            F.lOffset = 0;
        }
        else
        {
            // A second stop can bring the end forward but not put it off: with 32768 left, a new
            // fade of 65536 leaves the timing alone. The curve is replaced in both cases.
            const s32 Remaining = F.lDuration - (SND_fn_lGetStopwatch16(F.pTimer) - F.lOffset);
            if (Remaining > 0 && lFade < Remaining) ShortenStopFade(&F, Remaining, lFade);
        }
        F.lCurve = lCurve;
        return false;
    }
    case 2:
    case 3:
        if (!pInstance->pChild)
        {
            // A stop-and-go without a child is still waiting; its release drops the go event and
            // ends the waited instances too. A switch without a child stays in place.
            if (pInstance->lKind == 3)
            {
                SND_fn_vReleaseEventContext(pInstance);
                return true;
            }
            return false;
        }
        if (SND_fn_vStopEventContext(pInstance->pChild, lFade, lCurve)) pInstance->pChild = nullptr;
        return false;
    case 4:
        for (SND_tdstEventContext *C = pInstance->stChildren.pFirst, *Next; C; C = Next)
        {
            Next = C->pNext;
            SND_fn_vStopEventContext(C, lFade, lCurve);
        }
        return false;
    }
    return false;
}

// Stops an instance with regard to its state. A paused one is released at once, whatever the fade.
// One that may not be stopped is only marked and made inactive, and from then on pauses and
// resumes ignore it. The result is true when the instance was freed.
bool SND_fn_vStopOneEventContext(SND_tdstEventContext* pInstance, s32 lFade, s32 lCurve)
{
    if (pInstance->lPauseCount > 0)
    {
        SND_fn_vReleaseEventContext(pInstance);
        return true;
    }
    if (SND_fn_bIsEventContextStoppable(pInstance)) return SND_fn_vStopEventContext(pInstance, lFade, lCurve);
    pInstance->ulFlags |= SND_C_ulInstanceStopRequested;
    pInstance->ulFlags &= ~SND_C_ulInstanceActive;
    return false;
}

// Pauses nest, and only the step from 0 to 1 reaches the resources. The count is kept on the
// instance passed in, not on its children.
void SND_fn_vPauseEventContext(SND_tdstEventContext* pInstance)
{
    if (pInstance->ulFlags & SND_C_ulInstanceStopRequested) return;
    if (++pInstance->lPauseCount != 1) return;
    // Cancels a resume that no update has carried out yet; the next update would otherwise restart
    // the resources during this pause.
    pInstance->ulFlags &= ~SND_C_ulInstanceResumePending;
    ForEachResourceOfTree(pInstance, [](s32 lInstance) { SND_fn_vPauseResourceInstance(lInstance); });
}

// Only marks the instance when the last pause is lifted. The resources restart in the next update
// that finds the mark. A resume without a pause before it is ignored, so the count cannot go below
// 0.
void SND_fn_vResumeEventContext(SND_tdstEventContext* pInstance)
{
    if ((pInstance->ulFlags & SND_C_ulInstanceStopRequested) || pInstance->lPauseCount == 0) return;
    if (--pInstance->lPauseCount == 0) pInstance->ulFlags |= SND_C_ulInstanceResumePending;
}

// False means the instance was freed during the update. The record in pParams may be changed by
// fades, so a caller that needs it again must pass a copy.
bool SND_fn_bUpdateEventContext(SND_tdstEventContext* pInstance, SND_tdstVoiceParams* pParams)
{
    switch (pInstance->lKind)
    {
    case 1:
        return UpdateResourceEvent(pInstance, pParams);
    case 2:
        return UpdateSwitchEvent(pInstance, pParams);
    case 3:
        return UpdateStopAndGo(pInstance, pParams);
    case 4:
        return UpdateList(pInstance, pParams);
    }
    return true;
}

// Update for instances that are no longer tracked: resources are only asked whether they still
// play, and fades and switch values are not looked at. It returns false after releasing an
// instance with nothing left.
bool SND_fn_bUpdateInactiveEventContext(SND_tdstEventContext* pInstance, const SND_tdstObjectPair* pPair)
{
    switch (pInstance->lKind)
    {
    case 1:
        if (SND_fn_bUpdateInactiveResourceInstance(pInstance->lResourceInstance, pPair)) return true;
        pInstance->lResourceInstance = -1;
        break;
    case 2:
    case 3:
        // Without a child (a stop-and-go still waiting, a switch cut while
        // paused) an inactive instance has nothing left to play: released.
        // The instances a stop-and-go waits for finish their own stop fades:
        // they are top-level, and the engine update's walk holds the next one.
        if (pInstance->pChild && SND_fn_bUpdateInactiveEventContext(pInstance->pChild, pPair)) return true;
        pInstance->pChild = nullptr;
        ClearWaitHandles(pInstance);
        break;
    case 4:
        for (SND_tdstEventContext *C = pInstance->stChildren.pFirst, *Next; C; C = Next)
        {
            Next = C->pNext;
            SND_fn_bUpdateInactiveEventContext(C, pPair);
        }
        if (pInstance->stChildren.ulCount > 0) return true;
        break;
    default:
        return true;
    }
    SND_fn_vReleaseEventContext(pInstance);
    return false;
}

// Searches top-level instances only. A child has a handle of its own, but it is not found here.
SND_tdstEventContext* SND_fn_pFindEventContext(s32 lHandle)
{
    for (SND_tdstEventContext* I = SND_g_stEventInstances.pFirst; I; I = I->pNext)
        if (I->lHandle == lHandle) return I;
    return nullptr;
}

// A stop-and-go that still waits reports 0, as it has yet to begin. A switch without a child gives
// -1, and so does a list, whose children have no common position.
float SND_fn_fGetEventContextPosition(const SND_tdstEventContext* pInstance)
{
    switch (pInstance->lKind)
    {
    case 1:
        return SND_fn_fGetInstancePosition(pInstance->lResourceInstance);
    case 2:
        return pInstance->pChild ? SND_fn_fGetEventContextPosition(pInstance->pChild) : -1.0f;
    case 3:
        return pInstance->pChild ? SND_fn_fGetEventContextPosition(pInstance->pChild) : 0.0f;
    }
    return -1.0f;
}

// Decides between the full update and the inactive one. A holder follows its child, and one
// tracked child is enough for a list.
bool SND_fn_bIsEventContextTracked(const SND_tdstEventContext* pInstance)
{
    const bool Active = (pInstance->ulFlags & SND_C_ulInstanceActive) != 0;
    switch (pInstance->lKind)
    {
    case 1:
        return Active && (pInstance->pEvent->ulFlags & SND_C_ulEventTracked);
    case 2:
    case 3:
        return pInstance->pChild ? SND_fn_bIsEventContextTracked(pInstance->pChild) : Active;
    case 4:
        for (const SND_tdstEventContext* C = pInstance->stChildren.pFirst; C; C = C->pNext)
            if (SND_fn_bIsEventContextTracked(C)) return true;
        return false;
    }
    return Active;
}

bool SND_fn_bIsEventContextStoppable(const SND_tdstEventContext* pInstance)
{
    switch (pInstance->lKind)
    {
    case 1:
        return (pInstance->pEvent->ulFlags & SND_C_ulEventStoppable) != 0;
    case 2:
    case 3:
        return pInstance->pChild ? SND_fn_bIsEventContextStoppable(pInstance->pChild) : true;
    // A list counts as stoppable whatever the flags of its children are.
    case 4:
        return true;
    }
    return false;
}

// Goes straight to SND_fn_vStopEventContext, so events not flagged stoppable are stopped as well.
// Each restart from the head follows a release, so the list shrinks and the loop ends. Instances
// met a second time while fading keep their timing unless the new fade is shorter than what is
// left.
void SND_fn_vStopEventsOfType(u32 ulType, s32 lFade, s32 lCurve)
{
    SND_tdstEventContext* I = SND_g_stEventInstances.pFirst;
    while (I)
    {
        SND_tdstEventContext* Next = I->pNext;
        if (I->ulType == ulType && SND_fn_vStopEventContext(I, lFade, lCurve))
        {
            // A release can take other top-level instances with it (a
            // stop-and-go's waited handles): go on from the head.
            I = SND_g_stEventInstances.pFirst;
            continue;
        }
        I = Next;
    }
}

void SND_fn_vStopAllEventsOfObject(SND_tdObjectId Object, u32 ulType, s32 lFade, s32 lCurve)
{
    SND_tdstEventContext* I = SND_g_stEventInstances.pFirst;
    while (I)
    {
        if (I->Object == Object && I->ulType == ulType && !(I->ulFlags & SND_C_ulInstanceStopRequested))
        {
            // Restarting from the head skips those already made inactive.
            if (SND_fn_vStopOneEventContext(I, lFade, lCurve))
            {
                I = SND_g_stEventInstances.pFirst;
                continue;
            }
        }
        // Reading pNext here is valid because a false result means that this instance was not
        // freed.
        I = I->pNext;
    }
}

// Finds the event in children too, but the loop restarts only when a top-level instance was
// released.
void SND_fn_vStopEventOnObject(SND_tdObjectId Object, u32 ulType, const SND_tdstEvent* pEvent, s32 lFade,
                               s32 lCurve)
{
    SND_tdstEventContext* I = SND_g_stEventInstances.pFirst;
    while (I)
    {
        if (I->Object == Object && I->ulType == ulType && StopEventInTree(I, pEvent, lFade, lCurve))
        {
            I = SND_g_stEventInstances.pFirst;
            continue;
        }
        I = I->pNext;
    }
}

// Marked instances carry the request with them until they are released. Without an instance of the
// type nothing would carry it, so the volumes are dropped right away.
void SND_fn_vMarkTypeForVolumeRelease(u32 ulType)
{
    bool Any = false;
    for (SND_tdstEventContext* I = SND_g_stEventInstances.pFirst; I; I = I->pNext)
        if (I->ulType == ulType)
        {
            I->ulFlags |= SND_C_ulInstanceReleaseVolume;
            Any = true;
        }
    if (!Any) SND_fn_vDropObjectVolumes(ulType);
}

void SND_fn_vDeactivateFirstEventOfEmitter(s32 lEmitter, SND_tdObjectId Object, u32 ulType)
{
    // -1 means no emitter, and without this test instances that have none would match each other.
    if (lEmitter == -1) return;
    for (SND_tdstEventContext* I = SND_g_stEventInstances.pFirst; I; I = I->pNext)
        if (I->lEmitter == lEmitter && I->Object == Object && I->ulType == ulType)
        {
            I->ulFlags &= ~SND_C_ulInstanceActive;
            return;
        }
}

void SND_fn_vClearVolumeReleaseMarks(SND_tdObjectId Object, u32 ulType)
{
    for (SND_tdstEventContext* I = SND_g_stEventInstances.pFirst; I; I = I->pNext)
        if (I->Object == Object && I->ulType == ulType) I->ulFlags &= ~SND_C_ulInstanceReleaseVolume;
}

// Plays an event and returns whether that worked. Types 2, 3, 8 and 10 act at once and leave ppOut
// null even on success, so a caller must test both. Other instances come back unlinked, and
// nothing is left behind on failure.
bool SND_fn_bPlayEvent(s32 lEmitter, SND_tdObjectId Object, u32 ulType, SND_tdstEvent* pEvent,
                       void* pfnEndCallback, s32 lFadeCurve, u32 ulVoiceMask, s32 lSpare, float fFadeIn,
                       const SND_tdstVoiceParams* pParams, SND_tdstEventContext** ppOut)
{
    *ppOut = nullptr;
    if (!pEvent || !(pEvent->ulFlags & SND_C_ulEventLoaded))
    {
        ReportEventNotLoaded(pEvent);
        return false;
    }
    // These two words are the stop fade and its curve for types 2 and 3; other types use them
    // differently and read their own below.
    const s32 Fade = s32(EventField(pEvent, 0));
    const s32 Curve = s32(EventField(pEvent, 1));
    if (SND_fn_bIsResourceEventType(pEvent->lType))
        return PlayResourceEvent(lEmitter, Object, ulType, pEvent, lFadeCurve, ulVoiceMask, fFadeIn, pParams,
                                 ppOut);
    switch (pEvent->lType)
    {
    case 2:
        if (const SND_tdstEvent* Stopped = EventWord(pEvent->ulTarget))
            SND_fn_vStopEventOnObject(Object, ulType, Stopped, Fade, Curve);
        return true;
    case 3:
        SND_fn_vStopAllEventsOfObject(Object, ulType, Fade, Curve);
        return true;
    case 8:
        SND_fn_vSelectReverbPreset(s32(pEvent->ulTarget));
        return true;
    case 10:
    {
        s32 Time = s32(EventField(pEvent, 1));
        s32 VolumeCurve = s32(EventField(pEvent, 2));
        if (Time == SND_C_lSettingsDefaultTime)
        {
            Time = SettingsTime(kDefaultVolumeFadeWord);
            VolumeCurve = SettingsCurve(kDefaultVolumeFadeWord);
        }
        const s32 Target = s32(EventField(pEvent, 0));
        const s32 Selector = s32(EventField(pEvent, 3));
        // A selector other than -1 addresses a bus. With -1, bit 0 of ulTarget picks the volume of
        // the whole object type, otherwise that of this object alone. Those two take the time in
        // seconds, so 98304 is passed as 1.5.
        if (Selector != -1)
            SND_fn_vSetBusVolume(Target, Time, Selector, EventField(pEvent, 4), VolumeCurve);
        else if (pEvent->ulTarget & 1)
            SND_fn_vSetTypeVolumeWithFade(ulType, Target, VolumeCurve, float(Time) / 65536.0f);
        else
            SND_fn_vChangeVolumeForObjectWithFade(Object, ulType, Target, VolumeCurve,
                                                  float(Time) / 65536.0f);
        return true;
    }
    case 4:
    case 11:
    case 12:
    {
        SND_tdstEventContext* I = SND_fn_pCreateEventContext(lEmitter, Object, ulType, pEvent);
        if (!I) return false;
        const bool Played = pEvent->lType == 4
                                ? PlayStopAndGo(I, pfnEndCallback, lFadeCurve, ulVoiceMask, lSpare, fFadeIn)
                            : pEvent->lType == 11
                                ? PlaySwitchEvent(I, pfnEndCallback, lFadeCurve, ulVoiceMask, lSpare, fFadeIn)
                                : PlayList(I, pfnEndCallback, lFadeCurve, ulVoiceMask, lSpare, fFadeIn);
        if (!Played)
        {
            // Also frees the children that did start, since a list can fail halfway.
            SND_fn_vReleaseEventContext(I);
            return false;
        }
        *ppOut = I;
        return true;
    }
    }
    SND_fn_vReportError(22, "", 0);
    return false;
}

namespace
{
SND_tdfnEventPlayed SND_g_pfnEventPlayed = nullptr;
} // namespace

// Plays an event as a top-level instance and returns its handle, or -1 when it did not play.
s32 SND_fn_lPlaySoundEventInternal(s32 lEmitter, SND_tdObjectId Object, u32 ulType, SND_tdstEvent* pEvent,
                                   void* pfnEndCallback, s32 lFadeCurve, u32 ulVoiceMask, s32 lSpare,
                                   float fFadeIn)
{
    if (!SND_g_bSndInitialised || !pEvent || !SND_fn_bIsProjectLoaded()) return -1;
    if (SND_g_bDummyMode) return SND_g_lDummyCounter++;
    // A new play on this object keeps its volume: marks left by an earlier group stop no longer
    // apply.
    SND_fn_vClearVolumeReleaseMarks(Object, ulType);
    if (!(pEvent->ulFlags & SND_C_ulEventLoaded))
    {
        ReportEventNotLoaded(pEvent);
        return -1;
    }
    s32 Handle = -1;
    SND_tdstEventContext* I = nullptr;
    if (SND_fn_bPlayEvent(lEmitter, Object, ulType, pEvent, pfnEndCallback, lFadeCurve, ulVoiceMask, lSpare,
                          fFadeIn, nullptr, &I))
    {
        // An event that acted at once has no instance but still gets a new handle, so the caller
        // can tell it from a failure; a lookup of that handle finds nothing. An instance is linked
        // only now, after playing, so stops made during the play do not meet it.
        if (I)
        {
            InsertTopLevel(I);
            Handle = I->lHandle;
        }
        else
            Handle = SND_fn_lNewEventHandle();
    }
    // Recorded and passed to the hook even when the play failed; the hook then sees handle -1.
    SND_fn_vRecordLastEvent(ulType, pEvent);
    if (SND_g_pfnEventPlayed) SND_g_pfnEventPlayed(pEvent, ulType, Handle);
    return Handle;
}

// There is one hook at a time: a new one replaces the last, and null turns it off.
void SND_fn_vSetEventPlayedHook(SND_tdfnEventPlayed pfnHook)
{
    SND_g_pfnEventPlayed = pfnHook;
}

// Must run before the event's record goes away, since instances hold pointers to it. A tree is
// released whole even if just one child plays the event. The search then starts again from the
// head, as the release may have taken other instances too.
void SND_fn_vUnloadEvent(SND_tdstEvent* pEvent)
{
    if (!SND_g_bDummyMode)
    {
        SND_tdstEventContext* I = SND_g_stEventInstances.pFirst;
        while (I)
        {
            // Children playing the event go with their tree: the record is
            // gone after the unload.
            if (TreeHasEvent(I, pEvent))
            {
                char Text[192];
                std::snprintf(
                    Text, sizeof Text,
                    "WARNING: Event 0x%x needed to be stopped because it is being unloaded. The gamedata "
                    "should be modified so that never happens again.",
                    pEvent->ulId);
                SND_fn_vReportError(8, Text, 0);
                SND_fn_vReleaseEventContext(I);
                I = SND_g_stEventInstances.pFirst;
                continue;
            }
            I = I->pNext;
        }
    }
    SND_fn_vForgetLastEvent(pEvent->ulId);
}
