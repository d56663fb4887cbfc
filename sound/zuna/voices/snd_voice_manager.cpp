/*
 * Builds and tears down the output chain, in which the renderer pulls from the resampler and the
 * resampler from the mixer, and gives the rest of the engine free functions to reach it. Start-up
 * goes through SND_fn_bInitVoices into bInit, vUpdate then drives the renderer, and project load
 * and unload set up and drop the sources. ulInitialised is raised as the last step of bInit and
 * cleared as the last step of vShutdown. Track fades take a second path: the value is stored per
 * resource, then passed to the tools of the live voices. Deferred calls wait in a queue of their
 * own, which does not depend on ulInitialised.
 */
#include "sound/zuna/voices/snd_voice_manager.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/objects/snd_mix_params.h"
#include "sound/zuna/sources/snd_theme_tool.h"
#include "sound/zuna/sources/snd_tool.h"

CVoiceManager SND_g_oVoiceManager;
SndList<SND_tdstDeferredCall> SND_g_DeferredCalls;

namespace
{
bool Initialised()
{
    return SND_g_oVoiceManager.ulInitialised != 0;
}

// Null until bInit has finished, even though pRenderer is filled earlier, so the pass-throughs
// below do not reach a half-built chain.
SndRenderer* Renderer()
{
    return Initialised() ? SND_g_oVoiceManager.pRenderer : nullptr;
}

// Takes the chain down from the mixer towards the renderer, the reverse of the order bInit builds
// it in. vInstallHooks has nulled the three pointers, so a step that bInit did not reach is still
// null here.
void ReleaseChain(CVoiceManager& M)
{
    SND_fn_vReleaseMixer(&M.pMixer);
    SND_fn_vReleaseResampler(&M.pResampler);
    SND_fn_vDestroyRenderer(&M.pRenderer);
}
} // namespace

CVoiceManager::CVoiceManager()
{
    vInstallHooks();
}

CVoiceManager::~CVoiceManager() = default;

// Leaves ulInitialised, the voice list and pfnUserBus alone. Because bInit calls this again, a
// user bus callback registered before start-up survives it.
void CVoiceManager::vInstallHooks()
{
    pRenderer = nullptr;
    pResampler = nullptr;
    pMixer = nullptr;
    lOutputRate = 0;
    lUnityGain = 0x10000;
    lAudioMode = 1;
    lPanMode = 0;
    stHooks = SND_g_stVoiceHooks;
}

s32 CVoiceManager::bInit(const WaveFormat* pFormat, const SND_tdstRendererConfig* pConfig)
{
    SND_tdstApiBracket Bracket;
    // Must come before vInstallHooks, which would null the pointers of a running chain.
    if (ulInitialised) return -1;
    vInstallHooks();
    stVoices = {};
    if (SND_fn_eCreateRenderer(&pRenderer, pFormat, pConfig) != 0) return -1;
    // The count is ignored here: a renderer with no hardware voices is reported but does not stop
    // start-up.
    SND_fn_lCheckVoiceCount();
    lOutputRate = s32(pFormat->sampleRate);
    // The resampler and the mixer are built on the format the renderer answers, not on pFormat,
    // while lOutputRate keeps the requested rate.
    pRenderer->GetFormat(&stOutputFormat);
    if (SND_fn_eCreateResampler(&pResampler, &stOutputFormat) != 0)
    {
        ReleaseChain(*this);
        return -1;
    }
    if (SND_fn_eCreateMixer(&pMixer, &stOutputFormat) != 0)
    {
        ReleaseChain(*this);
        return -1;
    }
    lOutputHandle = pRenderer->lAttachSource(pResampler);
    // The mixer is attached only if the renderer took the resampler, so lOutputHandle alone tells
    // whether there is something to detach before the release.
    if (lOutputHandle == -1 || pResampler->lAttachInput(pMixer) == -1)
    {
        if (lOutputHandle != -1) pRenderer->bDetachSource(lOutputHandle);
        lOutputHandle = -1;
        ReleaseChain(*this);
        return -1;
    }
    // The answer is ignored: a hardware mode other than 1 or 3 still starts, with audio mode 1.
    bSetAudioMode(pRenderer->lGetAudioModeHW());
    ulInitialised = 1;
    return 0;
}

// Sets the audio mode and the pan mode together so that they cannot disagree. Mode 3 gives pan
// mode 2; mode 2, for example, is stored as audio mode 1 with pan mode 0 and answers false.
bool CVoiceManager::bSetAudioMode(s32 lMode)
{
    const bool bSurround = lMode == 3;
    lAudioMode = bSurround ? 3 : 1;
    lPanMode = bSurround ? 2 : 0;
    return lMode == 1 || lMode == 3;
}

void CVoiceManager::vShutdown()
{
    SND_tdstApiBracket Bracket;
    if (!ulInitialised) return;
    // The renderer has to let go of the resampler before ReleaseChain releases it.
    pRenderer->bDetachSource(lOutputHandle);
    lOutputHandle = -1;
    ReleaseChain(*this);
    ulInitialised = 0;
}

void CVoiceManager::vUpdate()
{
    SND_tdstApiBracket Bracket;
    if (!ulInitialised) return;
    pRenderer->Update();
    SND_fn_vUpdatePendingReleases();
}

bool CVoiceManager::bLoadProject()
{
    SND_tdstApiBracket Bracket;
    if (!ulInitialised) return false;
    const s32* pLimits = nullptr;
    s32 lCount = 0;
    pRenderer->vGetHardwareVoiceLimits(&pLimits, &lCount);
    SND_fn_lCheckVoiceCount();
    // The sources are set up before the renderer hears of the project. vUnloadProject goes the
    // other way round: renderer first, then sources.
    SND_fn_bInitSources();
    return pRenderer->bOnProjectLoaded();
}

void CVoiceManager::vUnloadProject()
{
    SND_tdstApiBracket Bracket;
    if (!ulInitialised) return;
    pRenderer->vOnProjectUnloaded();
    SND_fn_vDesInitSources();
}

// Reads pRenderer directly instead of going through Renderer(), because bInit calls this before
// ulInitialised is set.
s32 SND_fn_lCheckVoiceCount()
{
    SndRenderer* pRenderer = SND_g_oVoiceManager.pRenderer;
    if (!pRenderer) return 0;
    const s32 lCount = pRenderer->lGetHardwareVoiceCount();
    if (lCount == 0) SND_fn_vReportError(8, "Number of voices is set to \"0\" in your .ini file!", 1);
    return lCount;
}

s32 SND_fn_lGetVoicePanMode()
{
    return SND_g_oVoiceManager.lGetPanMode();
}

// ---------------------------------------------------------------------------
// Entries of the engine's start-up

bool SND_fn_bInitVoices(const void* pConfiguration)
{
    SND_fn_bInit3D();
    const WaveFormat Format = {SND_C_ulFormatPcm, 16, 2, 44100};
    // bInit answers 0 for success, hence the comparison. A second call while the manager is
    // running gives false and leaves the chain as it is.
    return SND_g_oVoiceManager.bInit(&Format, static_cast<const SND_tdstRendererConfig*>(pConfiguration)) ==
           0;
}

// Nothing to do on this platform at either step.
void SND_fn_vStartVoiceTools() {}
void SND_fn_vStartVoiceFrame() {}

void SND_fn_vDesInitVoices()
{
    SND_g_oVoiceManager.vShutdown();
}

void SND_fn_vUpdateVoices()
{
    SND_g_oVoiceManager.vUpdate();
}

// ---------------------------------------------------------------------------
// Deferred calls

void SND_fn_vPostDeferredCall(SND_tdfnDeferredCall pfnCall, void* pArgument)
{
    SND_g_DeferredCalls.PushBack({pfnCall, pArgument});
}

void SND_fn_vRunDeferredCalls()
{
    while (!SND_g_DeferredCalls.IsEmpty())
    {
        // The call leaves the queue before it runs, so it may post or cancel other calls without
        // upsetting the loop. A call that posts itself again every time would keep the loop from
        // ending.
        const SND_tdstDeferredCall Call = SND_g_DeferredCalls.PopFront();
        Call.pfnCall(Call.pArgument);
    }
}

void SND_fn_vCancelDeferredCalls(void* pArgument)
{
    for (auto* N = SND_g_DeferredCalls.Head(); N;)
    {
        // Read before Erase, since N cannot be used once it has been erased.
        auto* Next = N->pNext;
        if (N->Value.pArgument == pArgument) SND_g_DeferredCalls.Erase(N);
        N = Next;
    }
}

void SND_fn_vSetThemeTransitionCallback(SND_tdfnDeferredCall pfnCallback)
{
    // A callback passed in before bInit has succeeded is dropped, not kept for later.
    if (Initialised()) SND_fn_vSetThemeTransitionHook(pfnCallback);
}

void SND_fn_vSetThemeEndCallback(SND_tdfnDeferredCall pfnCallback)
{
    if (Initialised()) SND_fn_vSetThemeEndHook(pfnCallback);
}

void SND_fn_vSetRetUserBusCallBack(SND_tdfnUserBusCallBack pfnCallback)
{
    SND_g_oVoiceManager.pfnUserBus = pfnCallback;
}

// ---------------------------------------------------------------------------
// Track values

void SND_fn_vSetTrackFade(s32 lValue, s32 lSecond, s32 lThird, s32 lTrack, u32 ulResource)
{
    SND_tdstApiBracket Bracket;
    if (!Initialised()) return;
    SND_tdstValueList* pList = SND_fn_pFindValueList(ulResource);
    // A track index past the largest multitrack is refused rather than
    // growing the array to whatever the caller asks.
    if (pList && lTrack >= 0 && lTrack < SND_C_lMaxTracks)
    {
        // Grows the array just far enough for this track: with two values stored, track 3 raises
        // the count to 4. The count changes after the resize, which needs the old one.
        if (u32(lTrack) >= pList->ulCount)
        {
            pList->pValues = SND_fn_pResizeArray<s32>(pList->pValues, pList->ulCount, u32(lTrack + 1), 0);
            pList->ulCount = u32(lTrack + 1);
        }
        pList->pValues[lTrack] = lValue;
    }
    // Runs whether or not a value list was found, so playing voices get the fade even when nothing
    // was stored. Voices without a managed part or a tool are passed over.
    for (CVoice* V = SND_g_oVoiceManager.stVoices.pHead; V; V = V->pNext)
        if (V->bManaged && V->pTool) V->pTool->vFadeTrack(lValue, lSecond, lThird, lTrack, ulResource);
}

s32 SND_fn_lGetTrackValue(s32 lTrack, u32 ulResource)
{
    const SND_tdstValueList* pList = SND_fn_pFindValueList(ulResource);
    // 0 also answers for a missing list or a track beyond the stored count, so a caller cannot
    // tell these from a stored 0.
    if (!pList || lTrack < 0 || u32(lTrack) >= pList->ulCount) return 0;
    return pList->pValues[lTrack];
}

s32 SND_fn_lApplyTrackFadeOutput(s32 lValue, s32 lSecond, s32 lThird, s32 lTrack, u32 ulResource)
{
    SND_tdstApiBracket Bracket;
    if (!Initialised()) return 0;
    // The tools' track fade output answers nothing: the result stays 0.
    for (CVoice* V = SND_g_oVoiceManager.stVoices.pHead; V; V = V->pNext)
        if (V->bManaged && V->pTool) V->pTool->vFadeTrackOutput(lValue, lSecond, lThird, lTrack, ulResource);
    return 0;
}

void SND_fn_vInitValueList(SND_tdstValueList* pList)
{
    pList->pValues = nullptr;
    pList->ulCount = 0;
}

void SND_fn_vFreeValueList(SND_tdstValueList* pList)
{
    SND_fn_vFreeArray(pList->pValues);
    pList->ulCount = 0;
}

// ---------------------------------------------------------------------------
// Renderer pass-throughs

void SND_fn_vSetReverbPreset(s32 lPresetId)
{
    if (SndRenderer* R = Renderer()) R->vSetReverbPreset(lPresetId);
}

bool SND_fn_bOnSettingsLoaded(const void* pSettingsRecord)
{
    SndRenderer* R = Renderer();
    return R && R->bOnSettingsLoaded(pSettingsRecord);
}

void SND_fn_vVoiceLayerSetRollOff(const SND_tdstRollOff* pRollOff)
{
    if (SndRenderer* R = Renderer()) R->vOnResourceEventA(pRollOff);
}

void SND_fn_vVoiceLayerSetSoundSpeed(s32 lScale)
{
    // The pointer is to this function's own parameter, so it is valid only during the call.
    if (SndRenderer* R = Renderer()) R->vOnResourceEventB(&lScale);
}

float SND_fn_fGetLatency()
{
    SndRenderer* R = Renderer();
    // The latency arrives as a 16.16 value: 32768 becomes 0.5.
    return R ? float(R->lGetLatency()) / 65536.0f : 0.0f;
}

// ---------------------------------------------------------------------------
// Microphones: the mix parameters' list, then the renderer.

void* SND_fn_pAddMicrophone(const void* pDescription)
{
    SND_tdstApiBracket Bracket;
    SndRenderer* R = Renderer();
    // No microphone exists without a voice layer; callers keep null (a -1
    // pointer would be read as a microphone by the mix parameters).
    if (!R) return nullptr;
    void* pMicrophone = SND_fn_pNewMicrophone(pDescription);
    R->vOnResourceEventC(pDescription);
    return pMicrophone;
}

void SND_fn_vUpdateMicrophone(void* pMicrophone, const void* pFrame)
{
    SND_tdstApiBracket Bracket;
    SndRenderer* R = Renderer();
    // Without a renderer the mix parameters are left untouched too, in line with
    // SND_fn_pAddMicrophone, which hands out no microphone in that case.
    if (!R) return;
    SND_fn_vDescribeMicrophone(pMicrophone, pFrame);
    R->vOnResourceEventD(pFrame);
}

void SND_fn_vRemoveMicrophone(void* pMicrophone)
{
    SND_tdstApiBracket Bracket;
    SndRenderer* R = Renderer();
    if (!R) return;
    SND_fn_vDeleteMicrophone(pMicrophone);
    R->vOnResourceEventE(pMicrophone);
}

// ---------------------------------------------------------------------------
// Extra All coefficients: one word holds both, A in the low half and B in the
// high half, each a signed 8.8 value widened to 16.16.

void SND_fn_vUnpackCoefficients(u32 ulPacked, s32* pA, s32* pB)
{
    *pA = s32(s16(ulPacked & 0xFFFF)) * 256;
    *pB = s32(s16(ulPacked >> 16)) * 256;
}
