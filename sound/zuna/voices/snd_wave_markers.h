// Wave markers: named points in time of a sample or multitrack. While a voice
// plays, every marker its position passed since the last check becomes one
// occurrence in the pending vector of the subject the game registered under
// the play record's marker key; the occurrence observers deliver them once per
// engine update. Loops and the end of the sound are handled so that no marker
// is missed or reported twice. Game thread only.
#pragma once

#include "sound/zuna/sources/snd_occurrence_observers.h"
#include "sound/zuna/voices/snd_voice_manager.h"

// The play record's {marker key, marker value}; key -1: nothing is reported.
struct SND_tdstWaveMarkerPair
{
    s32 lKey;
    s32 lValue;
};

// 16.16 position standing for the end of a sound (28672 s).
constexpr s32 SND_C_lEndOfSound = 0x70000000;

using SND_tdstWaveMarkerRegistry = SND_tdstSubjectRegistry<_SND_tdstWaveMarkerOccurence>;
// The wave-marker subjects by key; made empty when a first marker is crossed.
extern SND_tdstWaveMarkerRegistry* SND_g_pWaveMarkerRegistry;

bool bHasWaveMarkers(const _SND_tdstResource* pResource);
// The markers of what the voice plays (a theme: the part being left while it
// fades, else the part playing); null when it has none.
const SND_tdstWaveMarkerList* pGetWaveMarkerList(const CVoice* pVoice);
// Reports the markers from the voice's marker position up to x seconds (-1
// not available: the position restarts at 0; -2 finished: up to the end).
bool bReportMarkersUpTo(CVoice* pVoice, const SND_tdstWaveMarkerPair& Pair,
                        const SND_tdstWaveMarkerList* pList, float fPosition);
// The markers of the theme part just left, from the marker position to the
// end; the position restarts at 0.
bool bFlushThemePartMarkers(CVoice* pVoice, const SND_tdstWaveMarkerPair& Pair);
// Appends an occurrence for every marker in the interval (16.16 ends; kind 1
// both ends included, 4 the upper end excluded).
bool bReportMarkersInInterval(const SND_tdstWaveMarkerList* pList, s32 lFrom, s32 lTo, s32 lKind,
                              const SND_tdstWaveMarkerPair& Pair);
