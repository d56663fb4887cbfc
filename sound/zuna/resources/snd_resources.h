// The resource layer: what the loaded banks describe becomes playable here.
// Resources are prepared from their bank records when their data loads (a
// sample asynchronously, through the voice layer's transfer) and unprepared
// before it unloads. A play binds a resource to the voice (or composite voice)
// its type's handler made, in one slot of a fixed pool of 256 resource
// instances; every later operation on the instance goes through the seven
// operations of its type's row. Composite resources (sequences, parameter
// switches, random choices, themes) play their elements through the same
// entry, so they nest. Also here: the transition voices the theme player
// chains, the play notifications, and plain forwarders to the voice layer.
//
// Playing costs one scan of the pool (at most 256 probes) and no allocation
// outside the type handlers. Everything runs on the thread that calls the
// public API, under its lock; this layer takes none of its own.
#pragma once

#include "core/base/little_endian.h"
#include "sound/zuna/base/interface.h"
#include "sound/zuna/objects/voice_params.h"
#include "sound/zuna/players/snd_multilayer.h"
#include "sound/zuna/sources/snd_occurrence_observers.h"

// ===========================================================================
// Resource instances
// ===========================================================================

constexpr u32 SND_C_ulResourceInstanceCount = 256;
constexpr u32 SND_C_ulResourceInstanceMarker = 0x4902385;

// Instance state bits.
constexpr u32 SND_C_ulInstanceFree = 0x1;
constexpr u32 SND_C_ulInstanceBound = 0x2;
constexpr u32 SND_C_ulInstanceAllocated = 0x4; // allocated, not yet bound
constexpr u32 SND_C_ulInstanceTransition = 0x8;

struct _SND_tdstResourceInstance
{
    u32 ulState;
    u32 ulMarker; // SND_C_ulResourceInstanceMarker while allocated
    s32 lVoice;   // what the type's play function answered; -1 before binding
    _SND_tdstResource* pResource;
    s32 lPaused;
};

// An instance is named by its index in the pool; -1 is none.
extern _SND_tdstResourceInstance SND_g_ResourceInstances[SND_C_ulResourceInstanceCount];

// The pair an inactive update passes: the event instance's sound object type
// and game object. It is also the wave-marker pair of the voices: markers are
// reported to the subject of the type, with the object as their value.
struct SND_tdstObjectPair
{
    u32 ulType;
    SND_tdObjectId Object;
};

// The seven operations of a resource type, each on the voice its play made.
struct SND_tdstResourceOps
{
    void (*pfnPause)(s32 lVoice);
    void (*pfnResume)(s32 lVoice);
    // 1 while the voice still plays.
    bool (*pfnUpdate)(s32 lVoice, SND_tdstVoiceParams* pParams, SND_tdstMultiLayerParams* pMultiLayer,
                      void* pTypeData);
    void (*pfnStop)(s32 lVoice);
    // Seconds; -1 when there is none.
    float (*pfnPosition)(s32 lVoice);
    bool (*pfnUpdateInactive)(s32 lVoice, const SND_tdstObjectPair* pPair);
    // The wave markers reached; 1 where a type has none.
    s32 (*pfnMarkers)(s32 lVoice, void* pOut);
};

// Row type - 1 for the types 1 to 9.
extern const SND_tdstResourceOps SND_g_ResourceHandlers[SND_C_lResourceTypeCount];

// The first free instance, allocated (-1 and error 23 when all 256 are in use).
s32 SND_fn_pAllocResourceInstance();
// Binds an allocated instance to a voice: the instance, or -1 (the instance is
// freed) when the voice is -1.
s32 SND_fn_lBindResourceInstance(s32 lInstance, s32 lVoice, _SND_tdstResource* pResource, bool bTransition);
void SND_fn_vFreeResourceInstance(s32 lInstance);

// ===========================================================================
// Life cycle, preparation and queries
// ===========================================================================

// Frees every instance, starts the voice layer and keeps its result (1 =
// success, which is returned), gives it the default roll-off, creates the
// theme manager and clears the running sequences.
s32 SND_fn_lInitResources(const void* pConfiguration);
void SND_fn_vDesInitResources();
extern u32 SND_g_bResourcesInitialised;

// The binary resource record of a bank: the head every type shares.
constexpr u32 SND_C_ulBinaryId = 0;
constexpr u32 SND_C_ulBinaryType = 4;
constexpr u32 SND_C_ulBinaryTable = 12; // element table, from the data block's base
constexpr u32 SND_C_ulBinaryVolume = 20;
constexpr u32 SND_C_ulBinaryOptions = 24;
constexpr u32 SND_C_ulBinaryTypeData = 28;
// A little-endian word of a bank record.
inline u32 SND_fn_ulRecordWord(const void* pRecord, u32 ulOffset)
{
    return appReadLittleU32(static_cast<const u8*>(pRecord) + ulOffset);
}

// Preparation gets the binary record, the runtime record (large enough for
// any type: SND_tdstAnyResource), the bank's header block as the load context
// and its data block as the data base (both SND_tdstBankBlock). Element and
// part tables must lie inside the data block.
bool SND_fn_bInitResourceFromBinary(const void* pBinaryRecord, _SND_tdstResource* pResource,
                                    void* pLoadContext, void* pDataBase);
// Prepares at once: true when the resource is loaded.
bool SND_fn_bPrepareResourceSync(const void* pBinaryRecord, _SND_tdstResource* pResource, void* pLoadContext,
                                 void* pDataBase);
void SND_fn_vStopInstancesOfResource(_SND_tdstResource* pResource);

bool SND_fn_bIsValidResourceType(s32 lType);
// All bits set when loaded, else 0.
s32 SND_fn_lIsResourceLoaded(const _SND_tdstResource* pResource);
// 1 or 2 while a sample's or multitrack's data is on its way, else 3.
s32 SND_fn_lGetResourceLoadState(const _SND_tdstResource* pResource);

// Adds a level (16.16 dB) to the record's, no lower than -96 dB.
void SND_fn_vAddLevel(SND_tdstVoiceParams* pParams, s32 lLevel);
// The voice layer's play record for a voice parameter record.
void SND_fn_vMakePlayRecord(const SND_tdstVoiceParams* pParams, SND_tdstPlayRecord* pRecord);

// ===========================================================================
// Play notifications
// ===========================================================================

// A sample whose flags have this bit notifies its plays, with the value in
// its second word.
constexpr u32 SND_C_ulSampleNotifiesPlay = 0x10;
using SND_tdstPlayInfoRegistry = SND_tdstSubjectRegistry<_SND_tdstResourcePlayInfoOccurence>;
// Subjects by sound object type, created on first use.
extern SND_tdstPlayInfoRegistry* SND_g_pPlayInfoRegistry;
void SND_fn_vNotifyResourcePlay(const _SND_tdstResource* pResource, const SND_tdstVoiceParams* pParams);

// ===========================================================================
// Transition voices (the theme player's)
// ===========================================================================

s32 SND_fn_lPlayTransition(const _SND_tdstResource* pVolumeSource, _SND_tdstResource* pFirst,
                           _SND_tdstResource* pNext, SND_tdstVoiceParams* pParams, void* pCallbackArgument);
bool SND_fn_bUpdateTransition(s32 lInstance, SND_tdstVoiceParams* pParams);
// (Declared in interface.h for the voice layer's voices: the resource layer's
// version takes the instance.)
bool SND_fn_bSetNextTransitionInstance(s32 lInstance, _SND_tdstResource* pNext);
void SND_fn_vSetTransitionParameters(s32 lValue, s32 lDuration, s32 lCurve, s32 lTrack, u32 ulResource);
void SND_fn_vStopTransition(s32 lInstance);
void SND_fn_vPauseTransition(s32 lInstance);
void SND_fn_vResumeTransition(s32 lInstance);
float SND_fn_fGetTransitionPosition(s32 lInstance);
s32 SND_fn_lGetTransitionWaveMarkers(s32 lInstance, void* pOut);
// The theme voice operations over these transition voices (the voice is the
// instance): installed for the theme player while the resource layer runs.
// A theme voice's callback argument is its player.
struct SND_tdstThemeVoiceOps;
extern const SND_tdstThemeVoiceOps SND_g_stTransitionThemeVoiceOps;

// ===========================================================================
// Forwarders to the voice layer
// ===========================================================================

void SND_fn_vSelectReverbPreset(s32 lPreset);
void SND_fn_vClearReverbPreset();
s32 SND_fn_lGetCurrentReverbPreset();
void* SND_fn_pCreateMicroVoice();
void SND_fn_vDeleteMicroVoice(void* pMicrophone);
void SND_fn_vUpdateMicroVoice(void* pMicrophone, const void* pFrame);
void SND_fn_vSetWaveMarkerCallback(SND_tdfnDeferredCall pfnCallback);
void SND_fn_vSetResourceEndCallback(SND_tdfnDeferredCall pfnCallback);
// The output volumes are the voice layer's track fades: the level of the
// track outputs of the multitracks with this key.
void SND_fn_vSetBusVolume(s32 lLevel, s32 lFadeTime, s32 lTrack, u32 ulResource, s32 lCurve);
s32 SND_fn_lGetBusVolume(s32 lTrack, u32 ulResource);
void SND_fn_vEndVoiceFrame();
void SND_fn_vSetDefaultRollOff(const SND_tdstRollOff* pRollOff);
void SND_fn_vSetDopplerScale(s32 lScale);

// ===========================================================================
// Composite resources
// ===========================================================================

// Sequence (type 2): its elements one after another, with an optional loop.
struct SND_tdstSequenceResource : _SND_tdstResource
{
    s32 lLoopEnabled;
    s32 lLoopStart; // element index jumped back to
    s32 lLoopEnd;   // element index after which the jump happens
    s32 lLoopCount; // 0: endless
    u32 ulElementCount;
    float fDuration;
    u32 ulCarried;
    u32* pElements; // in the bank's data: resource address words
};

// Parameter switch (type 3): the case whose value matches a game parameter.
struct SND_tdstSwitchCase
{
    u32 ulResource; // address word
    s32 lValue;
};
static_assert(sizeof(SND_tdstSwitchCase) == 8);
constexpr u32 SND_C_ulSwitchRechooses = 0x1;

struct SND_tdstSwitchResource : _SND_tdstResource
{
    u32 ulCaseCount;
    u32 ulParameter; // index of the game parameter, below SND_C_ulExtraParamCount
    s32 lDefault;    // -1: none
    u32 ulOptions;
    SND_tdstSwitchCase* pCases;
};

// Random choice (type 4): by weighted chance or by shuffling.
struct SND_tdstRandomEntry
{
    u32 ulResource; // address word
    s32 lWeight;    // 16.16 probability
    u32 ulFlags;    // bit 0 may follow itself, bit 1 played in this round
};
static_assert(sizeof(SND_tdstRandomEntry) == 12);
constexpr u32 SND_C_ulRandomEntryRepeats = 0x1;
constexpr u32 SND_C_ulRandomEntryPlayed = 0x2;
constexpr u32 SND_C_ulRandomSilenceRepeats = 0x1;
constexpr u32 SND_C_ulRandomShuffle = 0x2;
constexpr u32 SND_C_ulRandomRoundFinished = 0x4;
constexpr s32 SND_C_lPickSilence = -1;
constexpr s32 SND_C_lPickNone = -2;

struct SND_tdstRandomResource : _SND_tdstResource
{
    u32 ulEntryCount;
    s32 lSilenceProbability; // 16.16
    u32 ulOptions;
    s32 lLastPick;
    s32 lLastSound; // the last pick that was not silence
    u32 ulLeft;     // entries left in the shuffle round
    SND_tdstRandomEntry* pEntries;
};

// Room for the runtime record of any resource type.
union SND_tdstAnyResource
{
    _SND_tdstResource stHead;
    SND_tdstSampleResource stSample;
    SND_tdstMultitrackResource stMultitrack;
    SND_tdstThemeResource stTheme;
    SND_tdstSequenceResource stSequence;
    SND_tdstSwitchResource stSwitch;
    SND_tdstRandomResource stRandom;
    SND_tdstMultiLayerResource stMultiLayer;
    u32 a2_ulSilence[5];
};

// Preparation: the first three always succeed, the theme's result is its
// validation.
bool SND_fn_bPrepareSequence(const void* pBinaryRecord, _SND_tdstResource* pResource,
                             const SND_tdstBankBlock& Data);
bool SND_fn_bPrepareSwitch(const void* pBinaryRecord, _SND_tdstResource* pResource,
                           const SND_tdstBankBlock& Data);
bool SND_fn_bPrepareRandom(const void* pBinaryRecord, _SND_tdstResource* pResource,
                           const SND_tdstBankBlock& Data);
bool SND_fn_bPrepareTheme(const void* pBinaryRecord, _SND_tdstResource* pResource,
                          const SND_tdstBankBlock& Data);
bool SND_fn_bCheckThemeParts(const SND_tdstThemeResource* pTheme);

// Plays: the composite voice's address word, or -1.
s32 SND_fn_lPlaySequence(_SND_tdstResource* pResource, SND_tdstVoiceParams* pParams, u32 ulEventWord,
                         u32 ulEventFlag, SND_tdstMultiLayerParams* pMultiLayer, void* pTypeData);
s32 SND_fn_lPlaySwitch(_SND_tdstResource* pResource, s32 lRank, SND_tdstVoiceParams* pParams, u32 ulEventWord,
                       u32 ulEventFlag, SND_tdstMultiLayerParams* pMultiLayer, void* pTypeData);
s32 SND_fn_lPlayRandom(_SND_tdstResource* pResource, s32 lRank, SND_tdstVoiceParams* pParams, u32 ulEventWord,
                       u32 ulEventFlag, SND_tdstMultiLayerParams* pMultiLayer, void* pTypeData);
s32 SND_fn_lPlayTheme(_SND_tdstResource* pResource, SND_tdstVoiceParams* pParams);

// The case chosen for the record's game parameter, or null.
_SND_tdstResource* SND_fn_pChooseSwitchCase(const SND_tdstSwitchResource* pSwitch,
                                            const SND_tdstVoiceParams* pParams);
// The next pick; null for silence.
_SND_tdstResource* SND_fn_pPickRandom(SND_tdstRandomResource* pRandom);

// The rows of the four composite types (types 2 to 5).
extern const SND_tdstResourceOps SND_g_SequenceOps;
extern const SND_tdstResourceOps SND_g_SwitchOps;
extern const SND_tdstResourceOps SND_g_RandomOps;
extern const SND_tdstResourceOps SND_g_ThemeOps;

// Running sequence voices.
void SND_fn_vInitSequences();
void SND_fn_vDesInitSequences();
s32 SND_fn_lRunningSequenceCount();

// ===========================================================================
// The theme manager over the theme player
// ===========================================================================

// A theme manager's player: the theme player (players/snd_theme_player.h) of
// one theme resource; each play of the theme is one of its sequences
// (CThemeSequence), whose address word is the play's voice.
struct SND_tdstThemePlayer;
class CThemeSequence;

struct SND_tdstThemeManager;
SND_tdstThemeManager* SND_fn_pCreateThemeManager();
void SND_fn_vDestroyThemeManager(SND_tdstThemeManager* pManager);
extern SND_tdstThemeManager* SND_g_pThemeManager;
void SND_fn_vTickThemePlayers();
SND_tdstThemePlayer* SND_fn_pFindThemePlayerForResource(const _SND_tdstResource* pTheme);
SND_tdstThemePlayer* SND_fn_pFindThemePlayerForInstance(const CThemeSequence* pSequence);
void SND_fn_vRemoveFinishedThemePlayers();
s32 SND_fn_lThemePlayerCount();
// The voice layer's theme callbacks, with the theme voice's callback argument
// (its CThemePlayer) as argument: a player no longer managed is ignored. At a
// transition the player takes the part now heard and schedules the next one.
void SND_fn_vOnThemeWaveMarker(void* pPlayer);
void SND_fn_vOnThemeResourceEnd(void* pPlayer);
