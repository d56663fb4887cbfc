// Sound maps: in the MAP load mode a project's events and resources come in
// maps of a maps big file, "MAPS.SM5", and for a localised project also
// "MAPS.LM5" in the language folder. A map has a common and (localised
// projects) a localised part, loaded and unloaded together, into one of two
// slots: the map fix, which stays across levels and is loaded first, and the
// current map. Sample data that is not streamed comes in sub-blocks that load
// with SubMaps: the fixed SubMap -1 loads with its map, and at most one
// further SubMap per slot at a time.
//
// Every count, offset and size read from a big file is checked against the
// file or the block it lies in before anything is allocated or addressed;
// a check that fails fails the load (and the load undoes what it did).
// Look-ups are linear over the loaded tables. Game thread only.
#pragma once

#include "sound/zuna/base/interface.h"
#include "sound/zuna/files/snd_event_names.h"
#include "sound/zuna/resources/snd_resources.h"

// The resource index word.
constexpr u32 SND_C_ulIndexMapFix = 0x80000000u;
constexpr u32 SND_C_ulIndexLocalised = 0x40000000u;
constexpr u32 SND_C_ulIndexSecondTable = 0x20000000u;
constexpr u32 SND_C_ulIndexNone = u32(-2);
constexpr s32 SND_C_lNoMap = -2;
constexpr s32 SND_C_lFixedSubMap = -1;

// File layout.
constexpr u32 SND_C_ulMapsHeaderSize = 12;
constexpr u32 SND_C_ulMapDescriptorSize = 52;
constexpr u32 SND_C_ulMapNameSize = 36;
constexpr u32 SND_C_ulMapHeaderSize = 44;
constexpr u32 SND_C_ulMapEventSize = 72;
constexpr u32 SND_C_ulMapRecordSize = 84;
constexpr u32 SND_C_ulSubMapRecordSize = 20;
constexpr u32 SND_C_ulSubMapReferenceSize = 8;
constexpr u32 SND_C_ulSubBlockDescriptorSize = 16;

struct SND_tdstMapDescriptor
{
    u32 ulIsMapFix;
    s32 lMapId;
    u32 ulBlockOffset;
    u32 ulBlockSize;
    char szName[SND_C_ulMapNameSize];
};
static_assert(sizeof(SND_tdstMapDescriptor) == SND_C_ulMapDescriptorSize);

// The map header; the words the file leaves unread hold the address words of
// the tables in memory.
struct SND_tdstMapHeader
{
    u32 ulKept;
    u32 ulEvents; // SND_tdstEvent[E]
    u32 ulEventCount;
    u32 ulFirstTable; // R1 binary records
    u32 ulFirstCount;
    u32 ulSecondBlock; // R2 binary records, then the data area
    u32 ulSecondCount;
    u32 ulSubMaps; // the SubMap block: S records first
    u32 ulSubMapCount;
    u32 ulDataOffset; // of the data area within the second block
    u32 ulDataSize;
};
static_assert(sizeof(SND_tdstMapHeader) == SND_C_ulMapHeaderSize);

struct SND_tdstSubMapRecord
{
    s32 lId;
    u32 ulReferences; // address word once loaded; 0 for none
    u32 ulReferenceCount;
    u32 ulSubBlocks;
    u32 ulSubBlockCount;
};
static_assert(sizeof(SND_tdstSubMapRecord) == SND_C_ulSubMapRecordSize);

struct SND_tdstSubMapReference
{
    u32 ulIndex;
    u32 ulOffset; // of the resource's data within its sub-block
};

struct SND_tdstSubBlockDescriptor
{
    s32 lKind;
    u32 ulAllocSize;
    u32 ulReadSize;
    u32 ulFileOffset;
};

// A loaded sub-block.
struct SND_tdstSubBlock
{
    s32 lKind;
    void* pData;
    u32 ulSize;
};

struct SND_tdstMapPart
{
    s32 lMapId;
    s32 lSubMapId;
    u32 bFixedSubMapLoaded;
    SND_tdstMapHeader* pHeader;
    SND_tdstAnyResource* pResources;
    s32 lResourceCount;
    SND_tdstSubBlock* pFixedSubBlocks;
    s32 lFixedSubBlockCount;
    SND_tdstSubBlock* pSubBlocks;
    s32 lSubBlockCount;
    // Sizes of the loaded blocks (the header's counts give the rest).
    u32 ulSubMapBlockSize;
};

struct SND_tdstMapSlot
{
    SND_tdstMapPart a2_stParts[2]; // common, localised
    u32 bLoaded;
    char szName[SND_C_ulMapNameSize];
};

// Big-file descriptor cache.
struct SND_tdstMapsCache
{
    s32 lVersion; // -2 when nothing is cached
    SND_tdstMapDescriptor* pDescriptors;
    u32 ulCount;
    u32 bLoaded;
};

// The layer's state: the slots (0 current map, 1 map fix), the caches (0
// common, 1 localised), the initialised flag and the event name converter.
constexpr u32 SND_C_ulCurrentMapSlot = 0;
constexpr u32 SND_C_ulMapFixSlot = 1;
extern SND_tdstMapSlot SND_g_a2_stMapSlots[2];
extern SND_tdstMapsCache SND_g_a2_stMapsCaches[2];
extern u32 SND_g_bMapLayerInitialised;
extern CEventNameConverter* SND_g_pMapEventNames;

// Public operations.
bool SND_fn_bLoadSoundMapByName(const char* szName);
bool SND_fn_bChangeSubMap(s32 lSubMapId);
bool SND_fn_bLoadMap(const char* szName, SND_tdstMapHeader* pKeptCommon, u32 ulPreviousCommonSize,
                     SND_tdstMapHeader* pKeptLocalised, u32 ulPreviousLocalisedSize);
bool SND_fn_bUnloadMap(const char* szName, bool bKeepBuffers);
bool SND_fn_bUnloadCurrentMap(bool bKeepBuffers);
bool SND_fn_bUnloadMapFix(bool bKeepBuffers);
bool SND_fn_bLoadSubMap(s32 lSubMapId, bool bMapFix);
bool SND_fn_bUnloadSubMap(s32 lSubMapId, bool bMapFix);
void SND_fn_vStopMapSounds(bool bMapFix);
void SND_fn_vStopAllMapSounds();
typedef bool (*SND_tdfnStreamFileCallback)(const char* szFileName, void* pUser);
bool SND_fn_bForEachMapStreamFile(SND_tdfnStreamFileCallback pfnCallback, void* pUser);

// For the project layer.
bool SND_fn_bInitMapLayer();
bool SND_fn_bUnloadMapLayer();
_SND_tdstResource* SND_fn_pGetMapResource(u32 ulIndex);
SND_tdstEvent* SND_fn_pGetMapEvent(u32 ulIndex);
void SND_fn_vResolveMapEventByEditorId(SND_tdstEvent** ppEvent, u32 ulEditorId);
_SND_tdstResource* SND_fn_pResolveMapResourceById(u32 ulId);
bool SND_fn_bReloadLocalisedMaps();

// The descriptor cache of the common (false) or localised (true) big file,
// read on first use; null on failure (reported, the cache left empty).
SND_tdstMapsCache* SND_fn_pGetMapsCache(bool bLocalised);
void SND_fn_vDropMapsCache(bool bLocalised);
// The binary record an index word names (null and reported when its table
// is absent or the number lies past it).
const u8* SND_fn_pGetMapBinaryRecord(u32 ulIndex);
