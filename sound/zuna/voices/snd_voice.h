// Voices: one playing instance of a sample, multitrack, silence, theme or
// sample variant. A sample that is not marked for software mixing plays on a
// SAS hardware voice (a direct voice); everything else plays through a mixing
// tool whose per-track outputs are inputs of the master mixer (software
// tracks) or, on renderers that offer them, direct voices of the renderer.
// The resource layer reaches these operations through the voice manager's
// handler table. A voice is released by the operation that sees it finish;
// its pointer must not be used afterwards. Game thread only.
#pragma once

#include "sound/zuna/voices/snd_voice_manager.h"
#include "sound/zuna/voices/snd_wave_markers.h"

// A resource reference: a record whose first word is the resource.
using SND_tdResourceReference = _SND_tdstResource* const*;

// The failed-creation answer of the voice entries: -1 as a pointer.
inline CVoice* const kFailed = reinterpret_cast<CVoice*>(intptr_t(-1));

// Creates and starts a voice; -1 (as a pointer) on failure.
CVoice* pCreateVoice(SND_tdResourceReference pReference, const SND_tdstPlayRecord* pRecord, s32 lArgument1,
                     s32 lArgument2, s32 lArgument3);
// Applies the record to every track; false once the voice is gone (it is
// released).
bool bSetVoiceParams(CVoice* pVoice, const SND_tdstPlayRecord* pRecord, s32 lArgument);
void vPauseVoice(CVoice* pVoice);
void vResumeVoice(CVoice* pVoice);
void vStopVoice(CVoice* pVoice);
// Seconds; -1 not available, -2 finished.
float fGetVoicePosition(CVoice* pVoice);
// Alive; a voice that is not reports its remaining markers and is released.
bool bUpdateVoice(CVoice* pVoice, const SND_tdstWaveMarkerPair& Pair);
bool bUpdateVoiceWaveMarkers(CVoice* pVoice, const SND_tdstWaveMarkerPair& Pair);
void vReleaseVoice(CVoice* pVoice);
s32 lGetVoiceMarkerPosition(const CVoice* pVoice);
void vSetVoiceMarkerPosition(CVoice* pVoice, s32 lValue);

// Internal steps, shared with transition voices.
CVoice* pNewVoice(SND_tdResourceReference pReference, const SND_tdstPlayRecord* pRecord);
SND_tdstPlayRecord* pPrepareTrackRecords(const SND_tdstPlayRecord* pRecord, const CVoice* pVoice);
void vPrepareTrackRecord(const SND_tdstPlayRecord* pSource, const _SND_tdstResource* pResource, u32 ulTrack,
                         SND_tdstPlayRecord* pDestination);
bool bStartManaged(CVoice* pVoice, SND_tdResourceReference pReference, const SND_tdstPlayRecord* pRecords,
                   s32 lArgument);
void vReleaseManaged(CVoice* pVoice);
bool bUpdateManaged(CVoice* pVoice);
// One hardware voice for the direct tracks' records, in track order.
bool bStartDirectTracks(CVoice* pVoice, SND_tdResourceReference pReference,
                        const SND_tdstPlayRecord* pRecords);
// The track descriptor of a resource with 3D tracks (a theme: of its first
// part); null for other resources.
const SND_tdstTrackEntry* pTrackOf(const _SND_tdstResource* pResource, u32 ulTrack);

constexpr const char* SND_C_szUserBusMissing =
    "User Bus call back is not registered please use SND_fn_vSetRetUserBusCallBack() function";
