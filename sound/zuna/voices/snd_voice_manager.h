// The voice manager: the layer between the resource layer (what to play) and
// the output driver (where it is heard). It owns the software output chain (a
// master mixer feeding a resampler that the renderer pulls), keeps the list of
// live voices, forwards engine-wide requests to the renderer, queues callbacks
// raised while mixing so that they run after the block, and keeps the track
// values of track fades. One manager exists per program, a static object; every
// operation runs on the game thread and does nothing (answering 0 or -1) while
// the manager is not initialised.
#pragma once

#include "sound/zuna/base/interface.h"
#include "sound/zuna/base/snd_list.h"
#include "sound/zuna/objects/snd_renderer_binding.h"
#include "sound/zuna/psp/snd_renderer.h"
#include "sound/zuna/sources/snd_source.h"

class TTool;
class CVoiceManager;

// One track of a voice: a mixer input (software) or a direct voice.
struct SND_tdstVoiceTrack
{
    s32 lSoftware; // 1 software track, 0 direct track
    s32 lHandle;   // -1 when unbound
};

// The occlusion a track last saw and the attenuation it gave (16.16 dB).
using SND_tdstTrack3DState = SND_tdstOcclusionCache;

// A playing instance of a resource (voices, snd_voice.cpp).
struct CVoice
{
    s32 lHardwareVoice; // -1 when none
    s32 bManaged;
    // The managed part.
    s32 lState;    // 0 idle, 1 playing, 2 direct tracks on a hardware voice
    s32 lToolMode; // 0 tool, 1 stream tool, 2 theme tool, 3 type 9
    s32 lPaused;
    TTool* pTool;
    u32 ulTrackCount;
    SND_tdstVoiceTrack* pTracks;
    SND_tdstTrack3DState* pTrack3D;
    // The rest of the voice.
    s32 lDirectTrackCount;
    _SND_tdstResource* pResource;
    s32 bHasWaveMarkers;
    s32 lMarkerPosition; // 16.16 seconds reported so far
    CVoice* pNext;
    CVoice* pPrevious;
    struct SND_tdstVoiceList* pList;
};

struct SND_tdstVoiceList
{
    CVoice* pHead;
    CVoice* pTail;
    s32 lCount;
};

// What track routing asks the game for a track on a user bus: the track's
// layout type and where its three position words go.
typedef void (*SND_tdfnUserBusCallBack)(s32 lLayoutType, float* pPosition);

// The voice hooks: each acts on the voice's managed part when the voice
// exists and is managed, else on the raw hardware voice.
struct SND_tdstVoiceHooks
{
    // 0 (managed: tracks bound, playing) or the new hardware voice; -1 on failure.
    s32 (*pfnCreate)(s32 lHardwareVoice, CVoice* pVoice, const void* pResourceReference,
                     const SND_tdstPlayRecord* pRecord);
    // Managed, flag set: releases the managed part; flag clear: stops it and
    // its direct tracks. Raw: destroys the hardware voice unless it is -2.
    void (*pfnRelease)(s32 lHardwareVoice, CVoice* pVoice, s32 lFlag);
    // Managed: one record per direct track; a track that refuses is unbound.
    bool (*pfnSetParams)(s32 lHardwareVoice, CVoice* pVoice, const SND_tdstPlayRecord* pRecords);
    void (*pfnPause)(s32 lHardwareVoice, CVoice* pVoice);
    void (*pfnResume)(s32 lHardwareVoice, CVoice* pVoice);
    float (*pfnPosition)(s32 lHardwareVoice, CVoice* pVoice);
    bool (*pfnUpdate)(s32 lHardwareVoice, CVoice* pVoice);
    s32 (*pfnLoops)(s32 lHardwareVoice, CVoice* pVoice, const void* pResourceReference);
    s32 (*pfnListener)(s32 lHardwareVoice, CVoice* pVoice, const void* pListener);
};
// The hooks (snd_voice.cpp), constant: installed at static construction.
extern const SND_tdstVoiceHooks SND_g_stVoiceHooks;

class CVoiceManager
{
public:
    // Hooks installed, not initialised.
    CVoiceManager();
    CVoiceManager(const CVoiceManager&) = delete;
    CVoiceManager& operator=(const CVoiceManager&) = delete;
    ~CVoiceManager();

    void vInstallHooks();
    // Builds the output chain: renderer, resampler, mixer. 0, or -1 with
    // every step undone (and -1 when already initialised).
    s32 bInit(const WaveFormat* pFormat, const SND_tdstRendererConfig* pConfig);
    // Modes 1 and 3; any other falls back to stereo and answers false.
    bool bSetAudioMode(s32 lMode);
    s32 lGetPanMode() const { return lPanMode; }
    // Releases the output chain; voices still listed are left alone.
    void vShutdown();
    // The renderer's update, then the resource layer's pending releases.
    void vUpdate();
    bool bLoadProject();
    void vUnloadProject();

    u32 ulInitialised = 0;
    // Forwards the hardware voice entries; binds nothing on this platform.
    CRendererBinding oBinding;
    SND_tdstVoiceHooks stHooks = {};
    s32 lOutputHandle = -1;
    SSource* pMixer = nullptr;
    SSource* pResampler = nullptr;
    s32 lOutputRate = 0;
    s32 lUnityGain = 0x10000;
    WaveFormat stOutputFormat = {};
    SND_tdstVoiceList stVoices = {};
    s32 lAudioMode = 1;
    s32 lPanMode = 0;
    SND_tdfnUserBusCallBack pfnUserBus = nullptr;
    SndRenderer* pRenderer = nullptr;
};

extern CVoiceManager SND_g_oVoiceManager;

// The engine's enter and leave hooks around a manager operation (empty on
// this platform).
struct SND_tdstApiBracket
{
    SND_tdstApiBracket() { SND_fn_vEnterApi(); }
    ~SND_tdstApiBracket() { SND_fn_vLeaveApi(); }
    SND_tdstApiBracket(const SND_tdstApiBracket&) = delete;
    SND_tdstApiBracket& operator=(const SND_tdstApiBracket&) = delete;
};

// The voice count the renderer offers: 0 without a renderer; a renderer that
// offers none is reported (code 8).
s32 SND_fn_lCheckVoiceCount();

// The deferred call queue, oldest first.
struct SND_tdstDeferredCall
{
    SND_tdfnDeferredCall pfnCall;
    void* pArgument;
    bool operator==(const SND_tdstDeferredCall&) const = default;
};
extern SndList<SND_tdstDeferredCall> SND_g_DeferredCalls;

// Runs queued calls until the queue is empty, calls posted meanwhile included.
void SND_fn_vRunDeferredCalls();
// Drops every queued call with this argument.
void SND_fn_vCancelDeferredCalls(void* pArgument);

void SND_fn_vSetRetUserBusCallBack(SND_tdfnUserBusCallBack pfnCallback);

// Theme callbacks and track values: interface.h.
constexpr s32 SND_C_lMaxTracks = 11;

// Renderer pass-throughs: interface.h.
