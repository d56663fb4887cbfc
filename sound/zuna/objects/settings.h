// The sound settings: the project header's streaming parameters, flags, plain
// words and tables, copied when a project loads and read by the rest of the
// engine. The storage lives for the whole program; guarded setters act only
// between SND_fn_vInitSettings and SND_fn_vDesInitSettings, and a value with
// an is-set mark reads as 0 until it is set.
#pragma once

#include "core/base/core_types.h"
#include "sound/zuna/base/interface.h"
#include "sound/zuna/base/snd_list.h"
#include "sound/zuna/base/snd_string.h"

struct SND_tdstReverbPreset
{
    u32 ulId;
    u32 a5_ulWords[5];
};
static_assert(sizeof(SND_tdstReverbPreset) == 24);

// Project record sizes.
constexpr u32 SND_C_ulRegisteredSoundRecordSize = 16;
constexpr u32 SND_C_ulTrackValueRecordSize = 260;
constexpr u32 SND_C_ulTrackValueNameSize = 256;

// The track values of one resource, kept by the voice manager.
struct SND_tdstTrackValueEntry
{
    u32 ulResourceId;
    SndString stName;
    SND_tdstValueList stValues;
};

// Header offsets of the guarded words and of the float.
constexpr u32 SND_C_ulWord140 = 140;
constexpr u32 SND_C_ulFloat148 = 148;

struct SND_tdstSettings
{
    s32 lStreamLimit;
    u32 ulStreamPrefetchLength;
    u32 ulWord140;
    u32 a3_ulCleared[3];
    float fValue148;
    u32 a6_ulWords152[6]; // +152..+172
    u32 ulLocalised;
    // Is-set marks.
    u32 bStreamPrefetchLengthSet;
    u32 bWord140Set;
    u32 bFloat148Set;
    u32 a3_bWords152Set[3]; // +152, +156, +160
    u32 bLocalisedSet;
    // Tables.
    SND_tdstReverbPreset* pReverbPresets;
    u32 ulReverbPresetCount;
    SND_tdstOcclusionMaterial* pOcclusionMaterials;
    u32 ulOcclusionMaterialCount;
    SND_tdstRegisteredSound* pRegisteredSounds;
    u32 ulRegisteredSoundCount;
    u32 ulTrackValueRecordCount;
    // Plain words, by header offset (+256..+300) / 4 - 64.
    u32 a12_ulPlainWords[12];
    u32 ulEventTableSwitch;
};

extern SND_tdstSettings SND_g_stSettings;
extern SndList<SND_tdstTrackValueEntry*> SND_g_TrackValueLists;
extern u32 SND_g_bSettingsInitialised;

void SND_fn_vInitSettings();
void SND_fn_vDesInitSettings();

// Guarded setters.
void SND_fn_vSetLocalised(u32 ulLocalised);
void SND_fn_vSetStreamLimit(s32 lLimit);
void SND_fn_vSetStreamPrefetchLength(u32 ulLength);
// The words at +140 and +152..+172, by header offset; other offsets do nothing.
void SND_fn_vSetSettingsWord(u32 ulOffset, u32 ulValue);
void SND_fn_vSetSettingsFloat148(float fValue);
void SND_fn_vSetReverbPresets(const void* pRecords, u32 ulCount);
void SND_fn_vSetOcclusionMaterials(const void* pRecords, u32 ulCount);
void SND_fn_vSetRegisteredSounds(const void* pRecords, u32 ulCount);
void SND_fn_vSetTrackValueLists(const void* pRecords, u32 ulCount);

// Getters; marked values answer 0 until set.
s32 SND_fn_lGetStreamLimit();
u32 SND_fn_ulGetStreamPrefetchLength();
bool SND_fn_bIsLocalised();

// Plain words by header offset (+256..+300), unguarded. The pair at +264 and
// +288 has no getter: it answers 0.
void SND_fn_vSetPlainWord(u32 ulOffset, u32 ulValue);
u32 SND_fn_ulGetPlainWord(u32 ulOffset);
void SND_fn_vSetEventTableSwitch(u32 ulSwitch);
u32 SND_fn_ulGetEventTableSwitch();

// Lookups: the first element with the id, or null.
SND_tdstReverbPreset* SND_fn_pFindReverbPreset(u32 ulId);
SND_tdstOcclusionMaterial* SND_fn_pFindOcclusionMaterial(u32 ulId);
SND_tdstValueList* SND_fn_pFindValueList(u32 ulResourceId);

// Resolves every registered sound's event by its editor id.
void SND_fn_vResolveRegisteredSounds();
// Whether the renderer accepts the settings record at header +236.
bool SND_fn_bRendererAcceptsSettings(const void* pSettingsRecord);
