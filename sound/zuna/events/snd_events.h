// The event engine and the public API over it. A play of a sound event makes
// an event instance (SND_tdstEventContext) named by a handle; resource events
// hold one resource instance, switches and stop-and-go events one child, lists
// a child list. Top-level instances sit in SND_g_stEventInstances (at most
// 256); each engine update refreshes their parameters, applies fades, pauses
// and resumes, and releases those that ended.
//
// Costs: finding an instance by handle and a play's insertion are linear in
// the list; a type stop walks it once per released top-level instance.
// Everything runs on the game thread inside the API hooks.
#pragma once

#include "sound/zuna/objects/event_context.h"
#include "sound/zuna/objects/object_types.h"
#include "sound/zuna/objects/voice_params.h"
#include "sound/zuna/resources/snd_resources.h"

// Engine state.
extern u32 SND_g_bSndInitialised;
extern u32 SND_g_bVoiceLayerStarted;
extern u32 SND_g_bDummyMode;
extern s32 SND_g_lDummyCounter;
extern u32 SND_g_bDoppler;
extern u32 SND_g_bUpdateInProgress;

constexpr u32 SND_C_ulMaxEventInstances = 256;
constexpr s32 SND_C_lSettingsDefaultTime = -65536;

// Event engine.
// Types 1, 5, 6, 7 and 9: a resource played by a kind-1 instance.
bool SND_fn_bIsResourceEventType(s32 lType);
s32 SND_fn_lPlaySoundEventInternal(s32 lEmitter, SND_tdObjectId Object, u32 ulType, SND_tdstEvent* pEvent,
                                   void* pfnEndCallback, s32 lFadeCurve, u32 ulVoiceMask, s32 lSpare,
                                   float fFadeIn);
bool SND_fn_bPlayEvent(s32 lEmitter, SND_tdObjectId Object, u32 ulType, SND_tdstEvent* pEvent,
                       void* pfnEndCallback, s32 lFadeCurve, u32 ulVoiceMask, s32 lSpare, float fFadeIn,
                       const SND_tdstVoiceParams* pParams, SND_tdstEventContext** ppOut);
SND_tdstEventContext* SND_fn_pCreateEventContext(s32 lEmitter, SND_tdObjectId Object, u32 ulType,
                                                 SND_tdstEvent* pEvent);
// 0 when the instance ended; it is then released.
bool SND_fn_bUpdateEventContext(SND_tdstEventContext* pInstance, SND_tdstVoiceParams* pParams);
bool SND_fn_bUpdateInactiveEventContext(SND_tdstEventContext* pInstance, const SND_tdstObjectPair* pPair);
void SND_fn_vReleaseEventContext(SND_tdstEventContext* pInstance);
// Fade 0 releases at once. True when the instance was released.
bool SND_fn_vStopEventContext(SND_tdstEventContext* pInstance, s32 lFade, s32 lCurve);
bool SND_fn_vStopOneEventContext(SND_tdstEventContext* pInstance, s32 lFade, s32 lCurve);
void SND_fn_vPauseEventContext(SND_tdstEventContext* pInstance);
void SND_fn_vResumeEventContext(SND_tdstEventContext* pInstance);
SND_tdstEventContext* SND_fn_pFindEventContext(s32 lHandle);
s32 SND_fn_lNewEventHandle();
// Test hook: the next handle (normalised like the counter itself).
void SND_fn_vSetEventHandleCounter(s32 lNext);
// The event log: a hook that hears of every play of a loaded event (the
// event, the object type, the handle handed back, -1 when nothing plays);
// null, the start value, hears nothing. Tests follow the played events
// through it.
typedef void (*SND_tdfnEventPlayed)(const SND_tdstEvent* pEvent, u32 ulType, s32 lHandle);
void SND_fn_vSetEventPlayedHook(SND_tdfnEventPlayed pfnHook);
float SND_fn_fGetEventContextPosition(const SND_tdstEventContext* pInstance);
bool SND_fn_bIsEventContextTracked(const SND_tdstEventContext* pInstance);
bool SND_fn_bIsEventContextStoppable(const SND_tdstEventContext* pInstance);
void SND_fn_vStopEventsOfType(u32 ulType, s32 lFade, s32 lCurve);
void SND_fn_vStopAllEventsOfObject(SND_tdObjectId Object, u32 ulType, s32 lFade, s32 lCurve);
void SND_fn_vStopEventOnObject(SND_tdObjectId Object, u32 ulType, const SND_tdstEvent* pEvent, s32 lFade,
                               s32 lCurve);
void SND_fn_vMarkTypeForVolumeRelease(u32 ulType);
void SND_fn_vDeactivateFirstEventOfEmitter(s32 lEmitter, SND_tdObjectId Object, u32 ulType);
void SND_fn_vClearVolumeReleaseMarks(SND_tdObjectId Object, u32 ulType);

// Public API (life cycle: SND_fn_bInitSnd, SND_fn_vUpdateSnd and
// SND_fn_vGetVersionSnd are declared in interface.h).
void SND_fn_vDesInitSnd();
s32 SND_fn_lPlaySoundEvent(SND_tdObjectId Object, u32 ulType, SND_tdstEvent* pEvent, void* pfnEndCallback,
                           s32 lFadeCurve, u32 ulVoiceMask, float fFadeIn);
void SND_fn_vStopSoundInstance(s32 lHandle);
void SND_fn_vStopSoundInstanceWithFade(s32 lHandle, s32 lCurve, float fFade);
float SND_fn_fGetSoundInstancePosition(s32 lHandle);
bool SND_fn_bIsSoundInstanceAlive(s32 lHandle);
float SND_fn_fGetEventDuration(const SND_tdstEvent* pEvent);
void SND_fn_vSetReverbPresetSnd(s32 lPreset);
void SND_fn_vStopSoundGroup(u32 ulType);
void SND_fn_vStopSoundGroupWithFade(u32 ulType, s32 lCurve, float fFade);
void SND_fn_vStopAllSoundGroups(s32 lCurve, float fFade);
void SND_fn_vPauseSoundGroup(u32 ulType);
void SND_fn_vResumeSoundGroup(u32 ulType);
void SND_fn_vSetSoundGroupVolume(u32 ulType, float fLevel);
float SND_fn_fGetSoundInstanceLevel(SND_tdObjectId Key, u32 ulType);
void SND_fn_vSetOutputVolume(s32 lTrack, u32 ulResource, s32 lCurve, float fLevel, float fFade);
float SND_fn_fGetOutputVolume(s32 lTrack, u32 ulResource);
void SND_fn_vSet3DDefaultRollOff(const SND_tdstRollOffParams* pRollOff);
void SND_fn_vSetSoundSpeedFactor(float fFactor);
