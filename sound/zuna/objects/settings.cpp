/*
 * Keeps one global settings block and a list of track value entries, filled from raw project
 * records and read back through getters and lookups. Apart from the plain words and the event
 * table switch, the setters do nothing until SND_fn_vInitSettings has raised
 * SND_g_bSettingsInitialised. Setting a table or the list again first frees what it replaces, so
 * pointers handed out by the lookups die at that moment. Registered sounds carry no event until
 * SND_fn_vResolveRegisteredSounds runs. SND_fn_vDesInitSettings frees the tables and the list and
 * drops the flag, while scalar values stay as they were.
 */
#include "sound/zuna/objects/settings.h"

#include "sound/zuna/base/snd_memory.h"

#include <cstring>
#include <new>

// Static storage starts all zero, so before the first init the marks are clear, the tables empty
// and the plain words 0.
SND_tdstSettings SND_g_stSettings = {};
SndList<SND_tdstTrackValueEntry*> SND_g_TrackValueLists;
u32 SND_g_bSettingsInitialised = 0;

namespace
{
constexpr u32 kFirstPlainWord = 256;
constexpr u32 kLastPlainWord = 300;
constexpr u32 kFirstSettingsWord = 152;
constexpr u32 kLastSettingsWord = 172;
// The plain-word pair without a getter.
constexpr u32 kUnreadPlainWordA = 264;
constexpr u32 kUnreadPlainWordB = 288;

// Record bytes need not be aligned for a u32, so the value is copied out rather than read through
// a cast pointer. The bytes are taken in the machine's own order.
u32 SettingsWordAt(const u8* p)
{
    u32 Value;
    std::memcpy(&Value, p, 4);
    return Value;
}

float ReadFloat(const u8* p)
{
    float Value;
    std::memcpy(&Value, p, 4);
    return Value;
}

// Frees a table and copies Count records of the element's size into a new one;
// null and 0 for an empty pair or a failed allocation.
template <typename T> void SetTable(T*& pTable, u32& ulCount, const void* pRecords, u32 ulRecordCount)
{
    // The old table goes first, whatever follows, so every early return leaves a consistent null
    // and 0. pRecords must therefore not point into the table being replaced.
    SND_fn_vFreeFor(pTable);
    pTable = nullptr;
    ulCount = 0;
    if (!pRecords || ulRecordCount == 0) return;
    T* New = SND_fn_pAllocFor<T>(ulRecordCount);
    if (!New) return;
    // A raw copy is right only while T is trivially copyable and laid out exactly like its project
    // record.
    std::memcpy(static_cast<void*>(New), pRecords, size_t(sizeof(T)) * ulRecordCount);
    pTable = New;
    ulCount = ulRecordCount;
}

void ReleaseRegisteredSounds()
{
    SND_tdstSettings& S = SND_g_stSettings;
    if (S.pRegisteredSounds)
    {
        // The elements were built with placement new, so their destructors are called by hand
        // before the memory is given back.
        for (u32 i = 0; i < S.ulRegisteredSoundCount; ++i)
            S.pRegisteredSounds[i].~SND_tdstRegisteredSound();
        SND_fn_vFreeFor(S.pRegisteredSounds);
    }
    S.pRegisteredSounds = nullptr;
    S.ulRegisteredSoundCount = 0;
}

void DestroyTrackValueEntries()
{
    // Each entry leaves the list before it is destroyed, so the list never holds a freed pointer.
    // The value list sits inside the entry and has to be freed before it.
    while (!SND_g_TrackValueLists.IsEmpty())
    {
        SND_tdstTrackValueEntry* Entry = SND_g_TrackValueLists.PopFront();
        SND_fn_vFreeValueList(&Entry->stValues);
        Entry->~SND_tdstTrackValueEntry();
        SND_fn_vFreeFor(Entry);
    }
}

// Maps a header offset to its slot: 268 gives (268 - 256) / 4 = 3, and 300 gives 11, the last one.
// Offsets outside the range or not a multiple of 4 give null, which both callers test.
s32* PlainWord(u32 ulOffset)
{
    if (ulOffset < kFirstPlainWord || ulOffset > kLastPlainWord || (ulOffset & 3)) return nullptr;
    return reinterpret_cast<s32*>(&SND_g_stSettings.a12_ulPlainWords[(ulOffset - kFirstPlainWord) / 4]);
}
} // namespace

void SND_fn_vInitSettings()
{
    // A repeated init keeps the values already set; only a shutdown in between makes it clear them
    // again.
    if (SND_g_bSettingsInitialised) return;
    SND_tdstSettings& S = SND_g_stSettings;
    S.lStreamLimit = 0;
    S.ulStreamPrefetchLength = 0;
    S.ulWord140 = 0;
    for (u32& Word : S.a3_ulCleared)
        Word = 0;
    // Only the first and third of these six words are zeroed; the other four keep what they held.
    S.a6_ulWords152[0] = 0; // +152
    S.a6_ulWords152[2] = 0; // +160
    // Every mark but the float's: the float at +148 outlives a shutdown.
    S.bStreamPrefetchLengthSet = 0;
    S.bWord140Set = 0;
    for (u32& Mark : S.a3_bWords152Set)
        Mark = 0;
    // ulLocalised itself is not cleared: without its mark SND_fn_bIsLocalised answers false
    // anyway.
    S.bLocalisedSet = 0;
    SND_g_bSettingsInitialised = 1;
}

// Pointers and counts are reset along with the memory, so lookups after a shutdown find nothing.
// Scalars and marks are untouched and read as before until the next init clears them.
void SND_fn_vDesInitSettings()
{
    SND_tdstSettings& S = SND_g_stSettings;
    DestroyTrackValueEntries();
    SND_fn_vFreeFor(S.pReverbPresets);
    S.pReverbPresets = nullptr;
    S.ulReverbPresetCount = 0;
    ReleaseRegisteredSounds();
    SND_fn_vFreeFor(S.pOcclusionMaterials);
    S.pOcclusionMaterials = nullptr;
    S.ulOcclusionMaterialCount = 0;
    SND_g_bSettingsInitialised = 0;
}

void SND_fn_vSetLocalised(u32 ulLocalised)
{
    if (!SND_g_bSettingsInitialised) return;
    SND_g_stSettings.ulLocalised = ulLocalised;
    SND_g_stSettings.bLocalisedSet = 1;
}

void SND_fn_vSetStreamLimit(s32 lLimit)
{
    if (SND_g_bSettingsInitialised) SND_g_stSettings.lStreamLimit = lLimit;
}

void SND_fn_vSetStreamPrefetchLength(u32 ulLength)
{
    if (!SND_g_bSettingsInitialised) return;
    SND_g_stSettings.ulStreamPrefetchLength = ulLength;
    SND_g_stSettings.bStreamPrefetchLengthSet = 1;
}

void SND_fn_vSetSettingsWord(u32 ulOffset, u32 ulValue)
{
    if (!SND_g_bSettingsInitialised) return;
    SND_tdstSettings& S = SND_g_stSettings;
    if (ulOffset == SND_C_ulWord140)
    {
        S.ulWord140 = ulValue;
        S.bWord140Set = 1;
        return;
    }
    if (ulOffset < kFirstSettingsWord || ulOffset > kLastSettingsWord || (ulOffset & 3)) return;
    // Offset 160 gives index 2, which has a mark; offset 164 gives index 3, which is stored
    // without one.
    const u32 Index = (ulOffset - kFirstSettingsWord) / 4;
    S.a6_ulWords152[Index] = ulValue;
    if (Index < 3) S.a3_bWords152Set[Index] = 1; // +164..+172 have no mark
}

void SND_fn_vSetSettingsFloat148(float fValue)
{
    if (!SND_g_bSettingsInitialised) return;
    SND_g_stSettings.fValue148 = fValue;
    SND_g_stSettings.bFloat148Set = 1;
}

// Each record must be 24 bytes in the layout of SND_tdstReverbPreset. Null records or a count of 0
// just empty the table.
void SND_fn_vSetReverbPresets(const void* pRecords, u32 ulCount)
{
    if (SND_g_bSettingsInitialised)
        SetTable(SND_g_stSettings.pReverbPresets, SND_g_stSettings.ulReverbPresetCount, pRecords, ulCount);
}

void SND_fn_vSetOcclusionMaterials(const void* pRecords, u32 ulCount)
{
    if (SND_g_bSettingsInitialised)
        SetTable(SND_g_stSettings.pOcclusionMaterials, SND_g_stSettings.ulOcclusionMaterialCount, pRecords,
                 ulCount);
}

void SND_fn_vSetRegisteredSounds(const void* pRecords, u32 ulCount)
{
    if (!SND_g_bSettingsInitialised) return;
    ReleaseRegisteredSounds();
    if (!pRecords || ulCount == 0) return;
    SND_tdstRegisteredSound* Table = SND_fn_pAllocFor<SND_tdstRegisteredSound>(ulCount);
    if (!Table) return;
    const u8* Record = static_cast<const u8*>(pRecords);
    for (u32 i = 0; i < ulCount; ++i, Record += SND_C_ulRegisteredSoundRecordSize)
    {
        // These records are not copied as a block, because the element also holds an event pointer
        // that the 16-byte record lacks. It starts null; the other starting values are overwritten
        // just below.
        SND_tdstRegisteredSound* Sound =
            ::new (Table + i) SND_tdstRegisteredSound{-2, u32(-2), nullptr, {1.0f, 0.0f}};
        Sound->lWord = s32(SettingsWordAt(Record));
        Sound->ulEditorId = SettingsWordAt(Record + 4);
        Sound->a2_fValues[0] = ReadFloat(Record + 8);
        Sound->a2_fValues[1] = ReadFloat(Record + 12);
    }
    // The table is published only once every element is built, so an early return above leaves it
    // empty.
    SND_g_stSettings.pRegisteredSounds = Table;
    SND_g_stSettings.ulRegisteredSoundCount = ulCount;
}

// Rebuilds the list from 260-byte records: 256 bytes of name, then the resource id. When memory
// runs out the loop stops and the entries already listed stay.
void SND_fn_vSetTrackValueLists(const void* pRecords, u32 ulCount)
{
    if (!SND_g_bSettingsInitialised) return;
    DestroyTrackValueEntries();
    // This is the count asked for, not the list's length: it is stored even if pRecords is null or
    // the loop stops early.
    SND_g_stSettings.ulTrackValueRecordCount = ulCount;
    if (!pRecords) return;
    const u8* Record = static_cast<const u8*>(pRecords);
    for (u32 i = 0; i < ulCount; ++i, Record += SND_C_ulTrackValueRecordSize)
    {
        SND_tdstTrackValueEntry* Entry = SND_fn_pAllocFor<SND_tdstTrackValueEntry>();
        if (!Entry) return;
        ::new (Entry) SND_tdstTrackValueEntry{
            SettingsWordAt(Record + SND_C_ulTrackValueNameSize), SndString(), {nullptr, 0}};
        // The name comes from the project file: read at most its 256 bytes.
        const char* Name = reinterpret_cast<const char*>(Record);
        Entry->stName.Assign(Name, u32(strnlen(Name, SND_C_ulTrackValueNameSize)));
        // The value list must be set up before the entry is listed, since DestroyTrackValueEntries
        // frees the values of every listed entry.
        SND_fn_vInitValueList(&Entry->stValues);
        if (!SND_g_TrackValueLists.PushBack(Entry))
        {
            Entry->~SND_tdstTrackValueEntry();
            SND_fn_vFreeFor(Entry);
            return;
        }
    }
}

s32 SND_fn_lGetStreamLimit()
{
    // Both stream getters test the same mark, so a limit reads as 0 until a prefetch length has
    // been set too.
    return SND_g_stSettings.bStreamPrefetchLengthSet ? SND_g_stSettings.lStreamLimit : 0;
}

u32 SND_fn_ulGetStreamPrefetchLength()
{
    return SND_g_stSettings.bStreamPrefetchLengthSet ? SND_g_stSettings.ulStreamPrefetchLength : 0;
}

bool SND_fn_bIsLocalised()
{
    SND_fn_vEnterApi();
    // The answer is kept in a local so that the API is left before returning.
    const bool Localised = SND_g_stSettings.bLocalisedSet && SND_g_stSettings.ulLocalised;
    SND_fn_vLeaveApi();
    return Localised;
}

void SND_fn_vSetPlainWord(u32 ulOffset, u32 ulValue)
{
    if (s32* Word = PlainWord(ulOffset)) *Word = s32(ulValue);
}

u32 SND_fn_ulGetPlainWord(u32 ulOffset)
{
    // PlainWord accepts these two offsets, and the setter does store them, so the getter has to
    // turn them away first.
    if (ulOffset == kUnreadPlainWordA || ulOffset == kUnreadPlainWordB) return 0;
    const s32* Word = PlainWord(ulOffset);
    return Word ? u32(*Word) : 0;
}

void SND_fn_vSetEventTableSwitch(u32 ulSwitch)
{
    SND_g_stSettings.ulEventTableSwitch = ulSwitch;
}

u32 SND_fn_ulGetEventTableSwitch()
{
    return SND_g_stSettings.ulEventTableSwitch;
}

// The result points into the table itself, so it is valid only until the presets are set again or
// the settings shut down.
SND_tdstReverbPreset* SND_fn_pFindReverbPreset(u32 ulId)
{
    for (u32 i = 0; i < SND_g_stSettings.ulReverbPresetCount; ++i)
        if (SND_g_stSettings.pReverbPresets[i].ulId == ulId) return &SND_g_stSettings.pReverbPresets[i];
    return nullptr;
}

SND_tdstOcclusionMaterial* SND_fn_pFindOcclusionMaterial(u32 ulId)
{
    for (u32 i = 0; i < SND_g_stSettings.ulOcclusionMaterialCount; ++i)
        if (SND_g_stSettings.pOcclusionMaterials[i].ulId == ulId)
            return &SND_g_stSettings.pOcclusionMaterials[i];
    return nullptr;
}

// The result lives inside its entry and is freed with it at the next SND_fn_vSetTrackValueLists or
// shutdown.
SND_tdstValueList* SND_fn_pFindValueList(u32 ulResourceId)
{
    for (auto* N = SND_g_TrackValueLists.Head(); N; N = N->pNext)
        if (N->Value->ulResourceId == ulResourceId) return &N->Value->stValues;
    return nullptr;
}

void SND_fn_vResolveRegisteredSounds()
{
    for (u32 i = 0; i < SND_g_stSettings.ulRegisteredSoundCount; ++i)
    {
        SND_tdstRegisteredSound& Sound = SND_g_stSettings.pRegisteredSounds[i];
        // The old pointer is dropped first, so a lookup that writes nothing leaves null rather
        // than a stale event.
        Sound.pEvent = nullptr;
        SND_fn_lResolveEventByEditorId(&Sound.pEvent, Sound.ulEditorId);
    }
}

bool SND_fn_bRendererAcceptsSettings(const void* pSettingsRecord)
{
    // Without a voice layer there is no renderer to accept them.
    return SND_fn_bOnSettingsLoaded(pSettingsRecord);
}
