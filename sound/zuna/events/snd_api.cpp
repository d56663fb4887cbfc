/*
 * Starts, stops and updates the sound engine and offers the calls a game makes on it. The play,
 * stop and volume calls are thin: they turn float seconds and levels into 16.16 fixed point and
 * pass them to the event, volume and bus functions. SND_fn_bInitSnd has to succeed before an event
 * can play, and SND_fn_vDesInitSnd undoes it. SND_fn_vUpdateSnd moves the running instances on, so
 * fades, waits and pending resumes advance only when it is called.
 */
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/base/snd_text.h"
#include "sound/zuna/events/snd_events.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/files/snd_toc.h"
#include "sound/zuna/objects/object_manager.h"
#include "sound/zuna/objects/snd_levels.h"
#include "sound/zuna/resources/snd_resources.h"
#include "sound/zuna/voices/snd_voice_manager.h"
#include "sound/zuna/voices/snd_wave_markers.h"

namespace
{
constexpr const char kSndVersion[] = "24.7.0";

// Converts to 16.16 fixed point, cutting off what is left: 0.5 becomes 32768 and 1.5 becomes
// 98304. It serves for levels as well as seconds, and the input must stay within 32768 either way
// for the result to fit.
s32 FloatTo16(float fSeconds)
{
    return s32(fSeconds * 65536.0f);
}

struct SND_tdstGroupStop
{
    s32 lCurve;
    float fFade;
};

void StopGroupOfType(u32 ulType, void* pArgument)
{
    const auto* Stop = static_cast<const SND_tdstGroupStop*>(pArgument);
    SND_fn_vStopSoundGroupWithFade(ulType, Stop->lCurve, Stop->fFade);
}
} // namespace

void SND_fn_vNotifyObjectUnload(u32) {}

bool SND_fn_bInitSnd(const void* pConfiguration)
{
    if (!SND_fn_bInitMemory()) return false;
    SND_fn_vInitObjectTypes();
    SND_fn_vResetListeners();
    SND_g_stEventInstances = {nullptr, nullptr, 0};
    const s32 Result = SND_fn_lInitResources(pConfiguration);
    SND_fn_vSeedRandom();
    SND_fn_vStartObjectManager();
    SndToc_Create();
    SND_g_bVoiceLayerStarted = Result == 1;
    if (Result != 1)
    {
        // A failed voice layer leaves the engine uninitialised (not marked
        // initialised with nothing to play on): what started is undone.
        SND_fn_vReportError(0, "The voice layer did not start.", 0);
        SND_fn_vStopObjectManager();
        SndToc_Destroy();
        SND_fn_vDesInitResources();
        SND_fn_vRemoveAllListeners();
        SND_fn_vDesInitObjectTypes();
        return false;
    }
    SND_g_bSndInitialised = 1;
    return true;
}

// Does nothing unless SND_fn_bInitSnd succeeded, so a second call returns at once. The initialised
// flag falls first, which makes SND_fn_lPlaySoundEventInternal refuse new events during the
// shutdown. Instances are released while the object types and resources they use still exist.
void SND_fn_vDesInitSnd()
{
    if (!SND_g_bSndInitialised) return;
    SND_g_bSndInitialised = 0;
    SND_fn_vRemoveAllListeners();
    SND_fn_vStopAllSoundGroups(0, 0.0f);
    // Instances of types that were never registered (none can be stopped by
    // group) go too.
    while (SND_g_stEventInstances.pFirst)
        SND_fn_vReleaseEventContext(SND_g_stEventInstances.pFirst);
    SND_fn_vDesInitObjectTypes();
    SND_fn_vFreeVolumeGroups();
    SND_fn_bUnloadProjectSnd();
    if (SND_g_bVoiceLayerStarted)
    {
        SND_fn_vStopObjectManager();
        SndToc_Destroy();
        SND_fn_vDesInitResources();
    }
    SND_g_bVoiceLayerStarted = 0;
    SND_fn_vResetLanguageAndDirectories();
    SND_fn_vDeleteSubjects(SND_g_pWaveMarkerRegistry, 1);
    SND_g_pWaveMarkerRegistry = nullptr;
    SND_fn_vDeleteSubjects(SND_g_pPlayInfoRegistry, 1);
    SND_g_pPlayInfoRegistry = nullptr;
    SND_g_bDummyMode = 0;
}

void SND_fn_vUpdateSnd()
{
    SND_fn_vStartVoiceFrame();
    SND_fn_vEnterApi();
    if (SND_g_bUpdateInProgress) SND_fn_vReportError(3, "", 0);
    SND_g_bUpdateInProgress = 1;
    for (SND_tdstListener* L = SND_fn_pFirstListener(); L; L = L->pNext)
    {
        SND_tdstListenerFrame Frame;
        SND_fn_vGetListenerFrame(L, &Frame);
        SND_fn_vUpdateMicroVoice(L->pMicro, &Frame);
    }
    // The record of the previous tracked instance serves again for one of
    // the same (emitter, object, type): the 3D step runs once per source.
    SND_tdstVoiceParams Last;
    bool HaveLast = false;
    s32 LastEmitter = -1;
    SND_tdObjectId LastObject = SND_C_NoObject;
    u32 LastType = 0;
    // The next pointer is read first because the update may release the current instance.
    for (SND_tdstEventContext *I = SND_g_stEventInstances.pFirst, *Next; I; I = Next)
    {
        Next = I->pNext;
        if ((I->ulFlags & SND_C_ulInstanceActive) && I->Object != SND_C_NoObject)
        {
            const CTypeObjectInfos* Type = SND_fn_pGetObjectType(I->ulType);
            const s32 Alive = Type && Type->pfnAlive ? Type->pfnAlive(I->Object, I->lEmitter) : 1;
            if (Alive == 0) SND_fn_vDeactivateFirstEventOfEmitter(I->lEmitter, I->Object, I->ulType);
            // Bit 0 of the answer decides: 1 keeps the instance active and 0 makes it inactive. An
            // instance whose type is missing or has no callback counts as alive.
            I->ulFlags = (I->ulFlags & ~SND_C_ulInstanceActive) | ((Alive & 1) ? SND_C_ulInstanceActive : 0);
        }
        if (!SND_fn_bIsEventContextTracked(I))
        {
            const SND_tdstObjectPair Pair = {I->ulType, I->Object};
            SND_fn_bUpdateInactiveEventContext(I, &Pair);
            continue;
        }
        if (!HaveLast || I->lEmitter != LastEmitter || I->Object != LastObject || I->ulType != LastType)
        {
            SND_fn_vComputeVoiceParams(I->lEmitter, I->Object, I->ulType, &Last);
            HaveLast = true;
            LastEmitter = I->lEmitter;
            LastObject = I->Object;
            LastType = I->ulType;
        }
        // A copy is passed because the update adds fade levels to the record. Without it, one
        // instance's fade would carry over to the next instance that reuses Last.
        SND_tdstVoiceParams Copy = Last;
        Copy.ulEventId = I->pEvent->ulId;
        Copy.lHandle = I->lHandle;
        Copy.Object = I->Object;
        Copy.ulType = I->ulType;
        // Only a stop-and-go's release takes other top-level instances with
        // it, and its wait list is empty once it plays or updates a child.
        SND_fn_bUpdateEventContext(I, &Copy);
    }
    if (!SND_g_pWaveMarkerRegistry) SND_g_pWaveMarkerRegistry = new SND_tdstWaveMarkerRegistry;
    if (!SND_g_pPlayInfoRegistry) SND_g_pPlayInfoRegistry = new SND_tdstPlayInfoRegistry;
    // Occurrences are collected inside the voice frame but dispatched only after the API is left
    // and the in-progress flag is cleared, so a listener that calls back into the engine is not
    // inside the update.
    auto* Markers = SND_fn_pCollectOccurrences(SND_g_pWaveMarkerRegistry);
    auto* PlayInfo = SND_fn_pCollectOccurrences(SND_g_pPlayInfoRegistry);
    SND_fn_vEndVoiceFrame();
    SND_g_bUpdateInProgress = 0;
    SND_fn_vLeaveApi();
    SND_fn_vDispatchOccurrences(SND_g_pWaveMarkerRegistry, Markers);
    SND_fn_vDispatchOccurrences(SND_g_pPlayInfoRegistry, PlayInfo);
}

// Splits the version text at its first two dots, so "24.7.0" gives 24, 7 and 0. Text without a dot
// leaves all three at 0, and text with one dot sets just the major number.
void SND_fn_vGetVersionSnd(s32* pMajor, s32* pMinor, s32* pPatch)
{
    *pMajor = *pMinor = *pPatch = 0;
    if (kSndVersion[0] == 'M')
        SND_fn_vReportError(8, "Sound engine version cannot begin with the character 'M'.", 0);
    char Text[16];
    SND_fn_vCopyString(Text, kSndVersion, sizeof Text);
    Text[15] = 0;
    char* First = nullptr;
    for (char* C = Text; *C; ++C)
        if (*C == '.')
        {
            First = C;
            break;
        }
    if (!First) return;
    *First = 0;
    *pMajor = SND_fn_lAtoi(Text);
    char* Second = nullptr;
    for (char* C = First + 1; *C; ++C)
        if (*C == '.')
        {
            Second = C;
            break;
        }
    if (!Second) return;
    *Second = 0;
    *pMinor = SND_fn_lAtoi(First + 1);
    *pPatch = SND_fn_lAtoi(Second + 1);
}

bool SND_fn_bGetFormatDigit(char* pDigit)
{
    *pDigit = '5';
    return true;
}

// Emitter -1 stands for no emitter; SND_fn_vDeactivateFirstEventOfEmitter ignores it.
s32 SND_fn_lPlaySoundEvent(SND_tdObjectId Object, u32 ulType, SND_tdstEvent* pEvent, void* pfnEndCallback,
                           s32 lFadeCurve, u32 ulVoiceMask, float fFadeIn)
{
    SND_tdstApiBracket Scope;
    return SND_fn_lPlaySoundEventInternal(-1, Object, ulType, pEvent, pfnEndCallback, lFadeCurve, ulVoiceMask,
                                          0, fFadeIn);
}

void SND_fn_vStopSoundInstanceWithFade(s32 lHandle, s32 lCurve, float fFade)
{
    SND_tdstApiBracket Scope;
    SND_tdstEventContext* I = SND_fn_pFindEventContext(lHandle);
    if (I && SND_fn_bIsEventContextStoppable(I)) SND_fn_vStopEventContext(I, FloatTo16(fFade), lCurve);
}

void SND_fn_vStopSoundInstance(s32 lHandle)
{
    SND_fn_vStopSoundInstanceWithFade(lHandle, 0, 0.0f);
}

// Negative results are codes: -2 means that no top-level instance has this handle, and -1 means
// dummy mode, handle -1 or an instance without a position, such as a list.
float SND_fn_fGetSoundInstancePosition(s32 lHandle)
{
    SND_tdstApiBracket Scope;
    if (SND_g_bDummyMode || lHandle == -1) return -1.0f;
    const SND_tdstEventContext* I = SND_fn_pFindEventContext(lHandle);
    return I ? SND_fn_fGetEventContextPosition(I) : -2.0f;
}

bool SND_fn_bIsSoundInstanceAlive(s32 lHandle)
{
    SND_tdstApiBracket Scope;
    if (SND_g_bDummyMode || lHandle == -1) return false;
    return SND_fn_pFindEventContext(lHandle) != nullptr;
}

// Only events that play a resource directly have a duration. Switches, lists and stop-and-go
// events give -1 without a report, while a type above 12 is reported too.
float SND_fn_fGetEventDuration(const SND_tdstEvent* pEvent)
{
    SND_tdstApiBracket Scope;
    if (SND_g_bDummyMode || !pEvent) return -1.0f;
    if (SND_fn_bIsResourceEventType(pEvent->lType))
        return SND_fn_fGetResourceDuration(appWordToPointer<const _SND_tdstResource>(pEvent->ulTarget));
    if (pEvent->lType > 12) SND_fn_vReportError(22, "Invalid sound event type.", 0);
    return -1.0f;
}

void SND_fn_vSetReverbPresetSnd(s32 lPreset)
{
    SND_tdstApiBracket Scope;
    SND_fn_vSelectReverbPreset(lPreset);
}

void SND_fn_vStopSoundGroupWithFade(u32 ulType, s32 lCurve, float fFade)
{
    SND_tdstApiBracket Scope;
    // Marking has to come before the stop. With a zero fade the stop releases the instances at
    // once, and none would be left in the list to carry the mark.
    SND_fn_vMarkTypeForVolumeRelease(ulType);
    SND_fn_vStopEventsOfType(ulType, FloatTo16(fFade), lCurve);
}

void SND_fn_vStopSoundGroup(u32 ulType)
{
    SND_fn_vStopSoundGroupWithFade(ulType, 0, 0.0f);
}

void SND_fn_vStopAllSoundGroups(s32 lCurve, float fFade)
{
    SND_tdstGroupStop Stop = {lCurve, fFade};
    SND_fn_vForEachObjectType(StopGroupOfType, &Stop);
}

// The walk can follow pNext directly because pausing an instance does not unlink it.
void SND_fn_vPauseSoundGroup(u32 ulType)
{
    if (!SND_g_bSndInitialised) return;
    SND_tdstApiBracket Scope;
    for (SND_tdstEventContext* I = SND_g_stEventInstances.pFirst; I; I = I->pNext)
        if (I->ulType == ulType) SND_fn_vPauseEventContext(I);
}

void SND_fn_vResumeSoundGroup(u32 ulType)
{
    if (!SND_g_bSndInitialised) return;
    SND_tdstApiBracket Scope;
    for (SND_tdstEventContext* I = SND_g_stEventInstances.pFirst; I; I = I->pNext)
        if (I->ulType == ulType) SND_fn_vResumeEventContext(I);
}

void SND_fn_vSetSoundGroupVolume(u32 ulType, float fLevel)
{
    SND_tdstApiBracket Scope;
    SND_fn_vSetTypeVolume(ulType, FloatTo16(fLevel));
}

float SND_fn_fGetSoundInstanceLevel(SND_tdObjectId Key, u32 ulType)
{
    SND_tdstApiBracket Scope;
    return float(SND_fn_lGetObjectVolume(Key, ulType, false)) / 65536.0f;
}

void SND_fn_vSetOutputVolume(s32 lTrack, u32 ulResource, s32 lCurve, float fLevel, float fFade)
{
    SND_fn_vSetBusVolume(FloatTo16(fLevel), FloatTo16(fFade), lTrack, ulResource, lCurve);
}

float SND_fn_fGetOutputVolume(s32 lTrack, u32 ulResource)
{
    const s32 Level = SND_fn_lGetBusVolume(lTrack, ulResource);
    return Level == 0 ? 0.0f : float(Level) / 65536.0f;
}

// A null or rejected roll-off is reported and leaves the current default in place, as the
// conversion is reached only after the check.
void SND_fn_vSet3DDefaultRollOff(const SND_tdstRollOffParams* pRollOff)
{
    if (!pRollOff)
    {
        SND_fn_vReportError(8, "", 0);
        return;
    }
    const char* Message = "";
    if (!SND_fn_bCheckRollOff(pRollOff, &Message))
    {
        SND_fn_vReportError(8, Message, 0);
        return;
    }
    SND_tdstRollOff Converted;
    SND_fn_vConvertRollOff(pRollOff, &Converted);
    SND_fn_vSetDefaultRollOff(&Converted);
}

void SND_fn_vSetSoundSpeedFactor(float fFactor)
{
    // Factor 0 switches the effect off, and the scale is still stored as 0.
    SND_g_bDoppler = fFactor != 0.0f;
    SND_fn_vSetDopplerScale(FloatTo16(fFactor));
}
