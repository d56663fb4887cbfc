/*
 * Loads sound maps from the MAPS big files into two slots, the current map and the map fix, each
 * with a common part and, in localised projects, a second one. A load finds the name in a cached
 * descriptor table, reads the part's header and tables, prepares the resources that need no SubMap
 * data and then loads the fixed SubMap; one further SubMap at a time brings the data of the
 * remaining samples and multitracks. Loaded events, records and resources are found through packed
 * indices or by id. The layer must be initialised first, and the map fix is loaded before the
 * current map and unloaded after it.
 */
#include "sound/zuna/data/snd_maps.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_platform.h"
#include "sound/zuna/base/snd_text.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/voices/snd_voice_manager.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Indexed by SND_C_ulCurrentMapSlot and SND_C_ulMapFixSlot. Within a slot, part 0 is the common
// part and part 1 the localised one.
SND_tdstMapSlot SND_g_a2_stMapSlots[2];
// Entry 0 serves the common big file and entry 1 the localised one; SND_fn_pGetMapsCache fills
// them on demand. An empty entry has -2 in place of the file's version word, no table and a clear
// loaded flag.
SND_tdstMapsCache SND_g_a2_stMapsCaches[2] = {{-2, nullptr, 0, 0}, {-2, nullptr, 0, 0}};
// Set by SND_fn_bInitMapLayer and cleared by SND_fn_bUnloadMapLayer. The map and SubMap load and
// unload functions test it before they touch a slot.
u32 SND_g_bMapLayerInitialised = 0;
// Shared by the map fix and the current map. It is null until a load needs event names and again
// once the last names are dropped, so users test it first.
CEventNameConverter* SND_g_pMapEventNames = nullptr;

namespace
{
constexpr const char kMapsCorrupted[] = "ERROR: Maps file is corrupted.";
constexpr const char kNotInitialised[] = "ERROR: Project has not been initialized yet.";
constexpr const char kMapNotFound[] = "ERROR: Cannot load map, can't find map in Maps BigFile.";
constexpr const char kMapMemory[] = "ERROR: Not enougth memory to load map.";
constexpr const char kInvalidHeader[] = "ERROR: Invalid Map header.";
constexpr const char kSubMapMissing[] = "ERROR: Cannot find SubMap.";
constexpr const char kOpenMaps[] = "ERROR: Cannot open maps file.";
constexpr u32 kPartCommon = 0;
constexpr u32 kPartLocalised = 1;
// The longest stream file name the walk reads from a resource.
constexpr u32 kStreamNameLimit = 256;

// The format is one of this engine's constant messages, never outside text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void ReportFormatted(u32 ulCode, const char* szFormat, u32 ulFirst, u32 ulSecond)
{
    char Text[160];
    std::snprintf(Text, sizeof Text, szFormat, ulFirst, ulSecond);
    SND_fn_vReportError(ulCode, Text, 0);
}
#pragma GCC diagnostic pop

// Splits an id for the message, low 16 bits first and high 16 bits second: 0x00030012 is reported
// as resource 18 from the group 3. The format must therefore name the resource before the group.
void ReportResource(const char* szFormat, u32 ulId)
{
    ReportFormatted(8, szFormat, ulId & 0xFFFF, ulId >> 16);
}

bool LocalisedProject()
{
    return SND_fn_bIsLocalised();
}

SND_tdstMapSlot& SlotFor(bool bMapFix)
{
    return SND_g_a2_stMapSlots[bMapFix ? SND_C_ulMapFixSlot : SND_C_ulCurrentMapSlot];
}

// Picks slot and part from the flag bits of a packed index; the low 16 bits, the record number,
// are left to the look-ups to check. The part returned may be empty, so its pointers need a test.
SND_tdstMapPart& PartOfIndex(u32 ulIndex)
{
    return SlotFor(ulIndex & SND_C_ulIndexMapFix).a2_stParts[(ulIndex & SND_C_ulIndexLocalised) ? 1 : 0];
}

// Overwrites the pointers without freeing what they lead to, so it suits only a part that owns
// nothing. The two ids need their own value after the clear because the loaders compare them with
// SND_C_lNoMap to see whether the part is free.
void ResetPart(SND_tdstMapPart* pPart)
{
    *pPart = {};
    pPart->lMapId = SND_C_lNoMap;
    pPart->lSubMapId = SND_C_lNoMap;
}

void ResetSlot(SND_tdstMapSlot* pSlot)
{
    for (SND_tdstMapPart& Part : pSlot->a2_stParts)
        ResetPart(&Part);
    pSlot->bLoaded = 0;
    std::memset(pSlot->szName, 0, sizeof pSlot->szName);
}

// The header and SubMap records keep addresses as 32-bit words, with 0 for no table. Callers test
// the resulting pointer for null before they walk it.
template <typename T = u8> T* MapTable(u32 ulWord)
{
    return appWordToPointer<T>(ulWord);
}

// Clears the word along with the block, so that later look-ups see a missing table rather than a
// freed address.
void FreeTable(u32* pWord)
{
    SND_fn_vFree(MapTable<void>(*pWord));
    *pWord = 0;
}

// "MAPS." + S (common) or L (localised) + "M" + the format digit.
bool BigFileName(bool bLocalised, char* szOut, u32 ulSize)
{
    // With the digit 5 the names are MAPS.SM5 and MAPS.LM5, nine bytes with the terminator, which
    // fits the 16-byte buffers of the callers. On failure szOut is not written.
    char Digit;
    if (!SND_fn_bGetFormatDigit(&Digit)) return false;
    std::snprintf(szOut, ulSize, "MAPS.%cM%c", bLocalised ? 'L' : 'S', Digit);
    return true;
}

// Opens the big file; -1 after reporting the name or open failure.
s32 OpenBigFile(bool bLocalised, const char* szNameFailure)
{
    char Name[16];
    if (!BigFileName(bLocalised, Name, sizeof Name))
    {
        SND_fn_vReportError(12, szNameFailure, 0);
        return -1;
    }
    char Path[SND_C_ulSoundPathSize];
    SND_fn_vResolveSoundFile(Name, Path, sizeof Path);
    const s32 lFile = SND_fn_lOpenSoundFile(Path);
    if (lFile == -1) SND_fn_vReportError(12, kOpenMaps, 0);
    return lFile;
}

// Seeks to the end and takes the position reached as the size, so callers have to seek again
// before they read. A failed seek counts as size 0, which makes the range checks of the callers
// refuse any block that is not empty.
s64 FileSizeOf(s32 lFile)
{
    const s32 lSize = SND_fn_lSeekSoundFile(lFile, 0, 2);
    return lSize < 0 ? 0 : s64(lSize);
}

// A size of 0 succeeds without touching file or buffer, so an empty table may come with a null
// pointer. A short read counts as a failure.
bool ReadExactly(s32 lFile, u32 ulSize, void* pBuffer)
{
    return ulSize == 0 || SND_fn_lReadSoundFile(lFile, ulSize, pBuffer) == s32(ulSize);
}

// Seek positions are signed 32-bit values: an offset of 0x80000000 or more would turn negative, so
// it is refused before the seek. The position reported back must also match the one asked for.
bool SeekTo(s32 lFile, u32 ulOffset)
{
    return s32(ulOffset) >= 0 && SND_fn_lSeekSoundFile(lFile, s32(ulOffset), 0) == s32(ulOffset);
}

// Null means either no SubMap block or no such id. The record lies inside the header's SubMap
// block and is gone once that block is freed or read again.
const SND_tdstSubMapRecord* FindSubMap(const SND_tdstMapHeader* pHeader, s32 lId)
{
    const auto* pRecords = MapTable<const SND_tdstSubMapRecord>(pHeader->ulSubMaps);
    for (u32 i = 0; pRecords && i < pHeader->ulSubMapCount; ++i)
        if (pRecords[i].lId == lId) return &pRecords[i];
    return nullptr;
}

// The SubMap of a loaded part (null, reported, without a header or SubMap).
const SND_tdstSubMapRecord* PartSubMap(const SND_tdstMapPart& Part, s32 lId)
{
    if (!Part.pHeader)
    {
        SND_fn_vReportError(8, kInvalidHeader, 0);
        return nullptr;
    }
    const SND_tdstSubMapRecord* pSubMap = FindSubMap(Part.pHeader, lId);
    if (!pSubMap) SND_fn_vReportError(8, kSubMapMissing, 0);
    return pSubMap;
}

// The data area of a part as the resource preparation takes it.
SND_tdstBankBlock DataBaseOf(const SND_tdstMapHeader* pHeader)
{
    // ulDataOffset counts from the start of the second block, and ReadPartTables has checked that
    // the area ends inside that block. A null base tells the callers to pass no data area at all.
    if (!pHeader->ulDataSize || !pHeader->ulSecondBlock) return {nullptr, 0};
    return {MapTable(pHeader->ulSecondBlock) + pHeader->ulDataOffset, pHeader->ulDataSize};
}

// The types whose sound data comes from a SubMap's sub-blocks unless they are streamed.
// ReadPartTables leaves them out and PrepareReferences prepares them later.
bool IsVoicedType(s32 lType)
{
    return lType == SND_C_lTypeSample || lType == SND_C_lTypeMultitrack;
}

// ---------------------------------------------------------------------------
// Descriptor cache

SND_tdstMapDescriptor* FindDescriptor(const char* szName, bool bLocalised)
{
    // The first look-up reads the table from the big file. The descriptor returned lies inside the
    // cache, so it must be looked up again after anything that may drop the cache.
    SND_tdstMapsCache* pCache = SND_fn_pGetMapsCache(bLocalised);
    if (!pCache)
    {
        SND_fn_vReportError(8, "ERROR: Cannot get Map description, Maps description list is invalid.", 0);
        return nullptr;
    }
    for (u32 i = 0; i < pCache->ulCount; ++i)
        if (SND_fn_lStriCmp(pCache->pDescriptors[i].szName, szName) == 0) return &pCache->pDescriptors[i];
    return nullptr;
}

// Makes the next look-up read the descriptor tables from file again. Descriptor pointers taken
// before this call are dead afterwards.
void DropCaches()
{
    SND_fn_vDropMapsCache(false);
    if (LocalisedProject()) SND_fn_vDropMapsCache(true);
}

// ---------------------------------------------------------------------------
// One part of a map

void FreeSubBlocks(SND_tdstSubBlock** ppList, s32* pCount)
{
    // Entries without data are skipped: those that a failed ReadSubBlocks never reached, and the
    // transient ones that LoadSubMapPart has already given back. Each block is returned under the
    // kind it was allocated with.
    for (s32 i = 0; *ppList && i < *pCount; ++i)
        if ((*ppList)[i].pData) SND_fn_vFreeTransferMemory((*ppList)[i].pData, (*ppList)[i].lKind);
    SND_fn_vFreeFor(*ppList);
    *ppList = nullptr;
    *pCount = 0;
}

// Unprepares what is loaded, then frees the whole array. UnloadMapPart passes false for bStop
// because it has already stopped the instances in a pass of its own; a part whose load failed
// passes false as well.
void ReleaseResources(SND_tdstMapPart* pPart, bool bStop)
{
    for (s32 i = 0; pPart->pResources && i < pPart->lResourceCount; ++i)
    {
        _SND_tdstResource* pResource = &pPart->pResources[i].stHead;
        // Resources that were never prepared have nothing to undo, for example a sample whose
        // SubMap is not loaded or the records after the one at which a load failed.
        if (!SND_fn_lIsResourceLoaded(pResource)) continue;
        if (bStop) SND_fn_vStopInstancesOfResource(pResource);
        SND_fn_vUnprepareResource(pResource);
    }
    SND_fn_vFreeFor(pPart->pResources);
    pPart->pResources = nullptr;
    pPart->lResourceCount = 0;
}

// Frees the four blocks but not the header that names them, which the callers free next.
void FreeHeaderTables(SND_tdstMapHeader* pHeader)
{
    FreeTable(&pHeader->ulEvents);
    FreeTable(&pHeader->ulFirstTable);
    FreeTable(&pHeader->ulSecondBlock);
    FreeTable(&pHeader->ulSubMaps);
}

// A block of the header: new, or the kept one (reallocated when its size may
// have changed). False after reporting.
bool PlaceBlock(u32* pWord, u32 ulSize, bool bKept, bool bSameSize, const char* szFailure)
{
    void* pBlock = MapTable<void>(*pWord);
    // An empty table also gives up a kept block; the word 0 then stands for it, and the loops over
    // the table do not start.
    if (ulSize == 0)
    {
        SND_fn_vFree(pBlock);
        *pWord = 0;
        return true;
    }
    // A kept header can still lack this block, because an empty table leaves the word 0; it is
    // then allocated as for a new header. When the map block's size is unchanged, the kept block
    // is refilled where it lies and its address stays the same.
    if (!bKept || !pBlock)
        pBlock = SND_fn_pAlloc(ulSize);
    else if (!bSameSize)
        pBlock = SND_fn_pRealloc(pBlock, ulSize);
    if (!pBlock)
    {
        SND_fn_vReportError(10, szFailure, 0);
        return false;
    }
    *pWord = appPointerToWord(pBlock);
    return true;
}

// The SubMap records' list offsets become address words; every list must lie
// inside the SubMap block, on a word boundary (its records are read as
// words).
bool FixUpSubMaps(SND_tdstMapHeader* pHeader, u32 ulBlockSize)
{
    // The offsets count from the start of the block, where the records themselves begin: offset 64
    // in a block at address P becomes P + 64. This may run only once after each read of the block,
    // since a second run would take the addresses for offsets.
    auto* pRecords = MapTable<SND_tdstSubMapRecord>(pHeader->ulSubMaps);
    u8* pBase = MapTable(pHeader->ulSubMaps);
    for (u32 i = 0; pRecords && i < pHeader->ulSubMapCount; ++i)
    {
        SND_tdstSubMapRecord& R = pRecords[i];
        // Computed in 64 bits because offset and count come from the file: in 32 bits a large
        // count times the record size could wrap to a small number and pass.
        if (u64(R.ulReferences) + u64(R.ulReferenceCount) * SND_C_ulSubMapReferenceSize > ulBlockSize ||
            u64(R.ulSubBlocks) + u64(R.ulSubBlockCount) * SND_C_ulSubBlockDescriptorSize > ulBlockSize)
            return false;
        if ((R.ulReferenceCount && (R.ulReferences & 3)) || (R.ulSubBlockCount && (R.ulSubBlocks & 3)))
            return false;
        // An empty list gets 0 instead of an address, whatever offset the file gave, so its offset
        // needs no alignment either.
        R.ulReferences = R.ulReferenceCount ? appPointerToWord(pBase + R.ulReferences) : 0;
        R.ulSubBlocks = R.ulSubBlockCount ? appPointerToWord(pBase + R.ulSubBlocks) : 0;
    }
    return true;
}

// Steps 5 to 11 with the file at the map block's first table. False after
// reporting.
bool ReadPartTables(s32 lFile, SND_tdstMapPart* pPart, const SND_tdstMapDescriptor* pDescriptor, bool bKept,
                    u32 ulPreviousSize)
{
    SND_tdstMapHeader* pHeader = pPart->pHeader;
    // The map block holds, one after the other, the header, the events, the first records, the
    // second records with the data area behind them, and the SubMap block. The products are taken
    // in 64 bits so that large counts cannot wrap before the check.
    const u64 ullEvents = u64(pHeader->ulEventCount) * SND_C_ulMapEventSize;
    const u64 ullFirst = u64(pHeader->ulFirstCount) * SND_C_ulMapRecordSize;
    const u64 ullSecond = u64(pHeader->ulSecondCount) * SND_C_ulMapRecordSize + pHeader->ulDataSize;
    const u64 ullRead = SND_C_ulMapHeaderSize + ullEvents + ullFirst + ullSecond;
    // The counts come from the file: the tables must fit the map block, the
    // data area the second block, and the SubMap block may not go negative.
    if (ullRead > pDescriptor->ulBlockSize || u64(pHeader->ulDataOffset) + pHeader->ulDataSize > ullSecond ||
        u64(pHeader->ulSubMapCount) * SND_C_ulSubMapRecordSize > pDescriptor->ulBlockSize - ullRead)
    {
        SND_fn_vReportError(13, kMapsCorrupted, 0);
        return false;
    }
    // Compares with the map block that the kept buffers were made for. For a new header PlaceBlock
    // allocates before it looks at this value.
    const bool bSameSize = pDescriptor->ulBlockSize == ulPreviousSize;
    // The SubMap block is whatever the header and tables leave: a map block of 10000 bytes with
    // 7000 already accounted for leaves 3000. The check above has made sure that the subtraction
    // does not go below zero.
    const u32 ulSubMapSize = pHeader->ulSubMapCount ? u32(pDescriptor->ulBlockSize - ullRead) : 0;
    FreeTable(&pHeader->ulFirstTable);
    // Each block placed (a failed allocation reports itself), then read whole.
    const auto Load = [&](u32* pWord, u32 ulSize, bool bReuse)
    {
        if (!PlaceBlock(pWord, ulSize, bReuse, bSameSize, kMapMemory)) return false;
        if (ReadExactly(lFile, ulSize, MapTable<void>(*pWord))) return true;
        SND_fn_vReportError(13, kMapsCorrupted, 0);
        return false;
    };
    // No seek happens between these reads, so their order must stay the order of the tables in the
    // file. The first table is never reused, while the other three may refill kept blocks.
    if (!Load(&pHeader->ulEvents, u32(ullEvents), bKept) ||
        !Load(&pHeader->ulFirstTable, u32(ullFirst), false) ||
        !Load(&pHeader->ulSecondBlock, u32(ullSecond), bKept) ||
        !Load(&pHeader->ulSubMaps, ulSubMapSize, bKept))
        return false;
    if (!FixUpSubMaps(pHeader, ulSubMapSize))
    {
        SND_fn_vReportError(13, kMapsCorrupted, 0);
        return false;
    }
    pPart->ulSubMapBlockSize = ulSubMapSize;

    // One resource is made for each binary record of both tables, in one array that
    // PrepareReferences and the index look-ups share.
    const u32 ulRecords = pHeader->ulFirstCount + pHeader->ulSecondCount;
    if (ulRecords)
    {
        pPart->pResources = SND_fn_pAllocFor<SND_tdstAnyResource>(ulRecords);
        if (!pPart->pResources)
        {
            SND_fn_vReportError(10, "ERROR: Cannot load map information, memory allocation failed.", 0);
            return false;
        }
        // A load that fails halfway makes ReleaseResources ask every record whether it is loaded,
        // so the ones not yet reached must hold zeros and not leftover memory.
        std::memset(static_cast<void*>(pPart->pResources), 0, sizeof(SND_tdstAnyResource) * ulRecords);
        pPart->lResourceCount = s32(ulRecords);
    }
    const u8* pFirst = MapTable(pHeader->ulFirstTable);
    const u8* pSecond = MapTable(pHeader->ulSecondBlock);
    const auto BinaryRecord = [&](u32 k)
    {
        // Numbers run on from the first table into the second: with 4 first and 3 second records,
        // k = 3 is the last of the first table and k = 5 is record 1 of the second.
        return k < pHeader->ulFirstCount ? pFirst + k * SND_C_ulMapRecordSize
                                         : pSecond + (k - pHeader->ulFirstCount) * SND_C_ulMapRecordSize;
    };
    // Every resource gets its id now, including those that the preparation below skips.
    // PrepareReferences names a resource by this id when its preparation fails.
    for (u32 k = 0; k < ulRecords; ++k)
        pPart->pResources[k].stHead.ulId = SND_fn_ulRecordWord(BinaryRecord(k), SND_C_ulBinaryId);

    SND_tdstBankBlock DataBase = DataBaseOf(pHeader);
    void* pDataBase = DataBase.pBase ? &DataBase : nullptr;
    auto* pEvents = MapTable<SND_tdstEvent>(pHeader->ulEvents);
    for (u32 i = 0; pEvents && i < pHeader->ulEventCount; ++i)
        SND_fn_bInitBinaryEvent(&pEvents[i], pDataBase);
    for (u32 k = 0; k < ulRecords; ++k)
    {
        const u8* pRecord = BinaryRecord(k);
        const s32 lType = s32(SND_fn_ulRecordWord(pRecord, SND_C_ulBinaryType));
        // Samples and multitracks that are not streamed have to wait for the SubMap that holds
        // their data. All other records are prepared here and stay so until the part is unloaded.
        if (IsVoicedType(lType) && !SND_fn_bIsResourceStreamed(pRecord)) continue;
        if (!SND_fn_bPrepareResourceSync(pRecord, &pPart->pResources[k].stHead, nullptr, pDataBase))
        {
            ReportResource("ERROR: Resource %d from the group %d cannot be loaded.",
                           SND_fn_ulRecordWord(pRecord, SND_C_ulBinaryId));
            // What was prepared up to this record is not undone here; LoadMapPart releases it
            // together with the tables.
            return false;
        }
    }
    return true;
}

// Loads the common or the localised part of one map. pKept is a header whose blocks survived an
// unload with bKeepBuffers, and ulPreviousSize is the map block size it was loaded with. Once the
// load has begun the part owns that header, and a failure frees it, so the caller must not use it
// again.
bool LoadMapPart(const SND_tdstMapDescriptor* pDescriptor, bool bLocalised, SND_tdstMapHeader* pKept,
                 u32 ulPreviousSize)
{
    if (!pDescriptor)
    {
        SND_fn_vReportError(8, "ERROR: Cannot find map in project.", 0);
        return false;
    }
    const bool bMapFix = pDescriptor->ulIsMapFix != 0;
    SND_tdstMapPart& Part = SlotFor(bMapFix).a2_stParts[bLocalised ? 1 : 0];
    // A part holds one map at a time. The test comes before anything is allocated, so a refusal
    // leaves the loaded map as it was.
    if (Part.lMapId != SND_C_lNoMap)
    {
        SND_fn_vReportError(8,
                            bMapFix
                                ? "ERROR: Map fix is already loaded."
                                : "ERROR: A map is already loaded, cannot load more than one map at a time.",
                            0);
        return false;
    }
    SND_tdstMapHeader* pHeader = pKept ? pKept : SND_fn_pAllocFor<SND_tdstMapHeader>();
    if (!pHeader)
    {
        SND_fn_vReportError(10, "ERROR: Cannot allocate sufficient memory to load map descriptor.", 0);
        return false;
    }
    // The address words must be 0 before the first step that can fail, since the undo below frees
    // whatever they name.
    if (!pKept) *pHeader = {};
    // Set ahead of the reads because ReadPartTables reaches the header through the part.
    Part.pHeader = pHeader;
    const s32 lFile = OpenBigFile(bLocalised, "ERROR: Cannot open maps file, maps file name invalid.");
    bool bLoaded = lFile != -1;
    if (bLoaded)
    {
        // The map block must lie inside the file and hold its header.
        const u64 ullEnd = u64(pDescriptor->ulBlockOffset) + pDescriptor->ulBlockSize;
        // Read into a local first, so that a kept header does not lose its counts and address
        // words to the bytes from the file.
        SND_tdstMapHeader Read = {};
        bLoaded = ullEnd <= u64(FileSizeOf(lFile)) && pDescriptor->ulBlockSize >= SND_C_ulMapHeaderSize &&
                  (SeekTo(lFile, pDescriptor->ulBlockOffset) || pKept) &&
                  ReadExactly(lFile, SND_C_ulMapHeaderSize, &Read);
        if (!bLoaded) SND_fn_vReportError(13, kMapsCorrupted, 0);
        if (bLoaded && pKept)
        {
            // The kept counts stay: only these three words are taken over.
            pHeader->ulKept = Read.ulKept;
            pHeader->ulDataOffset = Read.ulDataOffset;
            pHeader->ulDataSize = Read.ulDataSize;
        }
        else if (bLoaded)
        {
            *pHeader = Read;
            // The four address words mean nothing when they come from the file. Zeroed, they make
            // PlaceBlock allocate each block and keep the undo from freeing an address that was
            // never allocated.
            pHeader->ulEvents = pHeader->ulFirstTable = pHeader->ulSecondBlock = pHeader->ulSubMaps = 0;
        }
        bLoaded = bLoaded && ReadPartTables(lFile, &Part, pDescriptor, pKept != nullptr, ulPreviousSize);
        SND_fn_vCloseSoundFile(lFile);
    }
    if (!bLoaded)
    {
        // Undone whole: the part is left unloaded, its header (new or kept) freed.
        ReleaseResources(&Part, false);
        FreeHeaderTables(pHeader);
        SND_fn_vFreeFor(pHeader);
        Part.pHeader = nullptr;
        Part.ulSubMapBlockSize = 0;
        return false;
    }
    // Set last, because this id is what marks the part as taken: after a failed load the part
    // still counts as free and can be loaded again.
    Part.lMapId = pDescriptor->lMapId;
    return true;
}

// Stops the sounds, releases the resources and unloads the events of one part. With bKeepBuffers
// the header, events, second block and SubMap block stay in memory for a following LoadMapPart,
// which gets the header as pKept.
bool UnloadMapPart(const SND_tdstMapDescriptor* pDescriptor, bool bLocalised, bool bKeepBuffers)
{
    if (!pDescriptor)
    {
        SND_fn_vReportError(8, "ERROR: Cannot find map in project.", 0);
        return false;
    }
    const u32 ulPart = bLocalised ? kPartLocalised : kPartCommon;
    SND_tdstMapPart& Part = SlotFor(pDescriptor->ulIsMapFix != 0).a2_stParts[ulPart];
    if (Part.lMapId != SND_g_a2_stMapSlots[SND_C_ulMapFixSlot].a2_stParts[ulPart].lMapId &&
        Part.lMapId == SND_C_lNoMap)
    {
        SND_fn_vReportError(8, "ERROR: Can't unload Map, map Id specified is invalid.", 0);
        return false;
    }
    // A pass of its own, so that the instances of every loaded resource are stopped before
    // ReleaseResources unprepares the first one.
    for (s32 i = 0; Part.pResources && i < Part.lResourceCount; ++i)
        if (SND_fn_lIsResourceLoaded(&Part.pResources[i].stHead))
            SND_fn_vStopInstancesOfResource(&Part.pResources[i].stHead);
    ReleaseResources(&Part, false);
    if (SND_tdstMapHeader* pHeader = Part.pHeader)
    {
        auto* pEvents = MapTable<SND_tdstEvent>(pHeader->ulEvents);
        // Instances still playing an event go with it: their contexts would
        // keep the freed record.
        for (u32 i = 0; pEvents && i < pHeader->ulEventCount; ++i)
        {
            SND_fn_vUnloadEvent(&pEvents[i]);
            // Matters most when the buffers are kept: the event records then stay readable
            // although their resources are gone.
            pEvents[i].ulFlags &= ~SND_C_ulEventLoaded;
        }
        // Freed even when the buffers are kept, since a reload reads this table into a new block.
        FreeTable(&pHeader->ulFirstTable);
        if (!bKeepBuffers)
        {
            FreeHeaderTables(pHeader);
            SND_fn_vFreeFor(pHeader);
            Part.pHeader = nullptr;
        }
    }
    // With kept buffers pHeader is still set at this point, so a header alone does not prove that
    // a map is loaded; this id does.
    Part.lMapId = SND_C_lNoMap;
    return true;
}

// ---------------------------------------------------------------------------
// One part of a SubMap

bool PrepareReferences(SND_tdstMapPart* pPart, const SND_tdstSubMapRecord* pSubMap, SND_tdstSubBlock* pBlocks,
                       u32 ulBlockCount)
{
    // Each voiced reference is matched with the sub-block of its own encoding, and its resource is
    // prepared from the data at the reference's offset. The first failure ends the walk.
    SND_tdstBankBlock DataBase = DataBaseOf(pPart->pHeader);
    void* pDataBase = DataBase.pBase ? &DataBase : nullptr;
    const auto* pReferences = MapTable<const SND_tdstSubMapReference>(pSubMap->ulReferences);
    for (u32 i = 0; pReferences && i < pSubMap->ulReferenceCount; ++i)
    {
        const SND_tdstSubMapReference& Reference = pReferences[i];
        if (Reference.ulIndex == SND_C_ulIndexNone) continue;
        _SND_tdstResource* pResource = SND_fn_pGetMapResource(Reference.ulIndex);
        // SND_fn_bLoadMap frees the first tables when it is done, so for a SubMap loaded after
        // that only second-table records can be found here. During the map load, when the fixed
        // SubMap is loaded, both tables are present.
        const u8* pRecord = SND_fn_pGetMapBinaryRecord(Reference.ulIndex);
        // A reference to a record that is not there cannot be prepared.
        if (!pResource || !pRecord) return false;
        if (!IsVoicedType(s32(SND_fn_ulRecordWord(pRecord, SND_C_ulBinaryType)))) continue;
        const s32 lKind = SND_fn_lGetResourceEncoding(pRecord);
        SND_tdstSubBlock* pBlock = nullptr;
        // Takes the first sub-block of the matching kind that has data.
        for (u32 b = 0; !pBlock && b < ulBlockCount; ++b)
            if (pBlocks[b].lKind == lKind && pBlocks[b].pData) pBlock = &pBlocks[b];
        if (!pBlock)
        {
            SND_fn_vReportError(8, "ERROR: Cannot find SubBlock in SubMap list.", 0);
            return false;
        }
        // The data offset comes from the file: it must lie inside the sub-block.
        if (Reference.ulOffset >= pBlock->ulSize)
        {
            SND_fn_vReportError(13, kMapsCorrupted, 0);
            return false;
        }
        // The resource may read from its offset to the end of the sub-block: offset 4096 in a
        // block of 65536 bytes leaves 61440.
        SND_tdstBankBlock Context = {static_cast<u8*>(pBlock->pData) + Reference.ulOffset,
                                     pBlock->ulSize - Reference.ulOffset};
        if (!SND_fn_bPrepareResourceSync(pRecord, pResource, &Context, pDataBase))
        {
            ReportResource("ERROR: Resource %d from the group %d cannot be loaded.", pResource->ulId);
            return false;
        }
    }
    return true;
}

// Fills pBlocks in step with the SubMap's descriptors and stops at the first failure. Blocks
// allocated by then stay in the list for the caller to free, so the entries must come in cleared.
bool ReadSubBlocks(s32 lFile, const SND_tdstSubMapRecord* pSubMap, SND_tdstSubBlock* pBlocks)
{
    const auto* pDescriptors = MapTable<const SND_tdstSubBlockDescriptor>(pSubMap->ulSubBlocks);
    const s64 llFileSize = FileSizeOf(lFile);
    for (u32 i = 0; i < pSubMap->ulSubBlockCount; ++i)
    {
        const SND_tdstSubBlockDescriptor& D = pDescriptors[i];
        // Sizes come from the file: the read lies inside the file and fits the
        // allocation, which is no larger than the file.
        if (D.ulReadSize > D.ulAllocSize || u64(D.ulAllocSize) > u64(llFileSize) ||
            u64(D.ulFileOffset) + D.ulReadSize > u64(llFileSize))
        {
            SND_fn_vReportError(13, kMapsCorrupted, 0);
            return false;
        }
        // The allocation may be larger than the read; only its first ulReadSize bytes are filled
        // here.
        void* pData = SND_fn_pAllocTransferMemory(D.ulAllocSize, 0, D.lKind);
        if (!pData)
        {
            SND_fn_vReportError(10, "ERROR: Cannot load submap, memory allocation failed.", 0);
            return false;
        }
        // Noted before the read, so that after a failed read FreeSubBlocks still finds the block.
        pBlocks[i] = {D.lKind, pData, D.ulAllocSize};
        if (!SeekTo(lFile, D.ulFileOffset) ||
            SND_fn_lReadIntoTransferMemory(lFile, D.ulReadSize, pData, D.lKind) != s32(D.ulReadSize))
        {
            SND_fn_vReportError(13, kMapsCorrupted, 0);
            return false;
        }
    }
    return true;
}

// Loads one part of a SubMap. The fixed SubMap and the one changeable SubMap have separate
// sub-block lists, so both can be loaded at the same time.
bool LoadSubMapPart(s32 lId, bool bMapFix, bool bLocalised)
{
    SND_tdstMapPart& Part = SlotFor(bMapFix).a2_stParts[bLocalised ? 1 : 0];
    if (lId == SND_C_lFixedSubMap && Part.bFixedSubMapLoaded)
    {
        SND_fn_vReportError(8, "ERROR: Submap fix of map already loaded.", 0);
        return false;
    }
    // Applies to the fixed SubMap too: it has to be in place before any other, just as
    // UnloadSubMapPart lets it go only after the other.
    if (Part.lSubMapId != SND_C_lNoMap)
    {
        SND_fn_vReportError(8, "ERROR: A SubMap is already loaded.", 0);
        return false;
    }
    const SND_tdstSubMapRecord* pSubMap = PartSubMap(Part, lId);
    if (!pSubMap) return false;
    const u32 ulCount = pSubMap->ulSubBlockCount;
    // A SubMap without sub-blocks is valid and has a null list, so null is a failure only when the
    // count is not 0.
    SND_tdstSubBlock* pBlocks = ulCount ? SND_fn_pAllocFor<SND_tdstSubBlock>(ulCount) : nullptr;
    if (ulCount && !pBlocks)
    {
        SND_fn_vReportError(10, "ERROR: Allocation problem.", 0);
        return false;
    }
    // FreeSubBlocks relies on null data to tell the entries that were never filled.
    for (u32 i = 0; i < ulCount; ++i)
        pBlocks[i] = {0, nullptr, 0};
    SND_tdstSubBlock*& pList = lId == SND_C_lFixedSubMap ? Part.pFixedSubBlocks : Part.pSubBlocks;
    s32& lListCount = lId == SND_C_lFixedSubMap ? Part.lFixedSubBlockCount : Part.lSubBlockCount;
    const s32 lFile = OpenBigFile(bLocalised, "ERROR: Cannot load submap, maps file name invalid.");
    bool bLoaded = lFile != -1 && ReadSubBlocks(lFile, pSubMap, pBlocks);
    // From here the part owns the list, even when the read failed, so the undo below and a later
    // unload free it in the same way.
    pList = pBlocks;
    lListCount = s32(ulCount);
    bLoaded = bLoaded && PrepareReferences(&Part, pSubMap, pBlocks, ulCount);
    if (lFile != -1) SND_fn_vCloseSoundFile(lFile);
    if (!bLoaded)
    {
        FreeSubBlocks(&pList, &lListCount);
        return false;
    }
    // Transient sub-blocks are done with: their data lives with the resources now.
    for (u32 i = 0; i < ulCount; ++i)
        if (pBlocks[i].pData && SND_fn_bIsSecondSubBlock(pBlocks[i].lKind))
        {
            SND_fn_vFreeTransferMemory(pBlocks[i].pData, pBlocks[i].lKind);
            // Keeps the entry in the list but stops FreeSubBlocks from freeing the same memory
            // again at unload.
            pBlocks[i].pData = nullptr;
        }
    if (lId == SND_C_lFixedSubMap)
        Part.bFixedSubMapLoaded = 1;
    else
        Part.lSubMapId = lId;
    return true;
}

// Gives back the sub-blocks of one part's SubMap and unprepares the voiced resources it refers to.
// The id must be that of the loaded SubMap or the fixed one; resources of other types stay, as
// they belong to the part.
bool UnloadSubMapPart(s32 lId, bool bMapFix, bool bLocalised)
{
    SND_tdstMapPart& Part = SlotFor(bMapFix).a2_stParts[bLocalised ? 1 : 0];
    if (lId == SND_C_lNoMap)
    {
        SND_fn_vReportError(8, "ERROR: Can't unload SubMap, SubMap Id specified is invalid.", 0);
        return false;
    }
    // The fixed SubMap goes last, the reverse of the load order.
    if (lId == SND_C_lFixedSubMap && Part.bFixedSubMapLoaded && Part.lSubMapId != SND_C_lNoMap)
    {
        SND_fn_vReportError(8, "ERROR: Can't unload SubMapFix because another SubMap is loaded.", 0);
        return false;
    }
    if (lId != SND_C_lFixedSubMap && lId != Part.lSubMapId)
    {
        SND_fn_vReportError(8,
                            Part.lSubMapId == SND_C_lNoMap
                                ? "ERROR: Can't unload SubMap, there's no SubMap currently loaded."
                                : "ERROR: Can't unload SubMap, another SubMap is loaded.",
                            0);
        return false;
    }
    const SND_tdstSubMapRecord* pSubMap = PartSubMap(Part, lId);
    if (!pSubMap) return false;
    if (lId == SND_C_lFixedSubMap)
        FreeSubBlocks(&Part.pFixedSubBlocks, &Part.lFixedSubBlockCount);
    else
        FreeSubBlocks(&Part.pSubBlocks, &Part.lSubBlockCount);
    // A resource that turns out not to be loaded is reported and makes the result false, but the
    // walk goes on and the SubMap still ends up marked as unloaded.
    bool bResult = true;
    const auto* pReferences = MapTable<const SND_tdstSubMapReference>(pSubMap->ulReferences);
    for (u32 i = 0; pReferences && i < pSubMap->ulReferenceCount; ++i)
    {
        if (pReferences[i].ulIndex == SND_C_ulIndexNone) continue;
        _SND_tdstResource* pResource = SND_fn_pGetMapResource(pReferences[i].ulIndex);
        // The type is read from the resource in memory, because the binary record may lie in a
        // first table that is already freed.
        if (!pResource || !IsVoicedType(pResource->lType)) continue;
        if (SND_fn_lIsResourceLoaded(pResource))
            SND_fn_vUnprepareResource(pResource);
        else
        {
            ReportResource("ERROR: Can't unload resource %d from %d group which is not loaded.",
                           pResource->ulId);
            bResult = false;
        }
    }
    if (lId == SND_C_lFixedSubMap)
        Part.bFixedSubMapLoaded = 0;
    else
        Part.lSubMapId = SND_C_lNoMap;
    return bResult;
}

// ---------------------------------------------------------------------------
// Sounds

void StopSubMapSounds(const SND_tdstMapPart& Part, s32 lId)
{
    if (!Part.pHeader)
    {
        SND_fn_vReportError(8, "ERROR: Cannot stop sounds of SubMap, invalid Map header.", 0);
        return;
    }
    const SND_tdstSubMapRecord* pSubMap = FindSubMap(Part.pHeader, lId);
    if (!pSubMap)
    {
        SND_fn_vReportError(8, "ERROR: Cannot stop sounds of SubMap, SubMap not found.", 0);
        return;
    }
    const auto* pReferences = MapTable<const SND_tdstSubMapReference>(pSubMap->ulReferences);
    for (u32 i = 0; pReferences && i < pSubMap->ulReferenceCount; ++i)
    {
        if (pReferences[i].ulIndex == SND_C_ulIndexNone) continue;
        _SND_tdstResource* pResource = SND_fn_pGetMapResource(pReferences[i].ulIndex);
        // References are followed by packed index, so a resource can lie in a part other than the
        // one whose SubMap is being stopped.
        if (pResource && SND_fn_lIsResourceLoaded(pResource)) SND_fn_vStopInstancesOfResource(pResource);
    }
}

// Stops the sounds of the loaded SubMaps, then of every loaded resource of the part. The last loop
// does not replace the SubMap walks, whose references may lead to other parts.
void StopPartSounds(const SND_tdstMapPart& Part)
{
    if (Part.lSubMapId != SND_C_lNoMap) StopSubMapSounds(Part, Part.lSubMapId);
    if (Part.bFixedSubMapLoaded) StopSubMapSounds(Part, SND_C_lFixedSubMap);
    for (s32 i = 0; Part.pResources && i < Part.lResourceCount; ++i)
        if (SND_fn_lIsResourceLoaded(&Part.pResources[i].stHead))
            SND_fn_vStopInstancesOfResource(&Part.pResources[i].stHead);
}

// ---------------------------------------------------------------------------
// Event names

void EventTablePath(char* szOut, u32 ulSize)
{
    // A fallback that stands if the query writes no digit; its result is not looked at.
    char Digit = '5';
    SND_fn_bGetFormatDigit(&Digit);
    // Eight extra bytes leave room for the four characters of the extension, such as .ET5, and the
    // terminator.
    char Name[SND_C_ulProjectNameSize + 8];
    std::snprintf(Name, sizeof Name, "%s.ET%c", GProjectName, Digit);
    SND_fn_vResolveDataPath(Name, szOut, ulSize);
}

// Adds a map's event names to the shared converter, made on first use. With the event table
// switched off there is nothing to add, and that must count as success or no map could load.
bool AddEventNames(const char* szMap)
{
    if (!SND_fn_ulGetEventTableSwitch()) return true;
    if (!SND_g_pMapEventNames) SND_g_pMapEventNames = new CEventNameConverter();
    if (!SND_g_pMapEventNames) return false;
    char Path[SND_C_ulSoundPathSize];
    EventTablePath(Path, sizeof Path);
    return SND_g_pMapEventNames->bLoadMapEvents(szMap, Path);
}

void DropEventNames(const char* szMap)
{
    if (!SND_fn_ulGetEventTableSwitch() || !SND_g_pMapEventNames) return;
    char Path[SND_C_ulSoundPathSize];
    EventTablePath(Path, sizeof Path);
    SND_g_pMapEventNames->bUnloadMapEvents(szMap, Path);
    // The root standing at the sentinel means that no names are left, neither of the map fix nor
    // of the current map. The next AddEventNames then makes a new converter.
    if (SND_g_pMapEventNames->pRoot == SND_g_pMapEventNames->pSentinel)
    {
        delete SND_g_pMapEventNames;
        SND_g_pMapEventNames = nullptr;
    }
}

// The steps of a map load after the current map was dealt with.
bool LoadMapParts(SND_tdstMapDescriptor* pCommon, SND_tdstMapDescriptor* pLocalised,
                  SND_tdstMapHeader* pKeptCommon, u32 ulPreviousCommonSize, SND_tdstMapHeader* pKeptLocalised,
                  u32 ulPreviousLocalisedSize)
{
    // All or nothing: a step that fails unloads the parts loaded before it. The fixed SubMap comes
    // last because loading it reads the headers and resources of both parts.
    const bool bMapFix = pCommon->ulIsMapFix != 0;
    if (!LoadMapPart(pCommon, false, pKeptCommon, ulPreviousCommonSize)) return false;
    if (pLocalised && !LoadMapPart(pLocalised, true, pKeptLocalised, ulPreviousLocalisedSize))
    {
        UnloadMapPart(pCommon, false, false);
        return false;
    }
    // A map whose parts lack a fixed SubMap cannot be loaded, because a missing SubMap makes this
    // call fail.
    if (!SND_fn_bLoadSubMap(SND_C_lFixedSubMap, bMapFix))
    {
        UnloadMapPart(pCommon, false, false);
        if (pLocalised) UnloadMapPart(pLocalised, true, false);
        return false;
    }
    SND_tdstMapSlot& Slot = SlotFor(bMapFix);
    // From here on SND_fn_bChangeSubMap and the resource look-up by id take notice of the map;
    // both pass over a slot whose flag is 0.
    Slot.bLoaded = 1;
    SND_fn_vCopyString(Slot.szName, pCommon->szName, sizeof Slot.szName);
    return true;
}
} // namespace

// ---------------------------------------------------------------------------
// Descriptor cache

SND_tdstMapsCache* SND_fn_pGetMapsCache(bool bLocalised)
{
    // Only a successful read is remembered: after a failure the entry stays empty and the next
    // call opens the file again. The table belongs to the cache.
    SND_tdstMapsCache& Cache = SND_g_a2_stMapsCaches[bLocalised ? 1 : 0];
    if (Cache.bLoaded) return &Cache;
    char Name[16];
    if (!BigFileName(bLocalised, Name, sizeof Name))
    {
        SND_fn_vReportError(12, "ERROR: Cannot open maps file, maps file name invalid.", 0);
        return nullptr;
    }
    char Path[SND_C_ulSoundPathSize];
    SND_fn_vResolveSoundFile(Name, Path, sizeof Path);
    const s32 lFile = SND_fn_lOpenSoundFile(Path);
    char Text[SND_C_ulSoundPathSize + 64];
    if (lFile == -1)
    {
        std::snprintf(Text, sizeof Text, "ERROR: Cannot open maps file %s.", Name);
        SND_fn_vReportError(12, Text, 0);
        return nullptr;
    }
    // The file begins with three words: the version, the offset of the descriptor table and the
    // number of descriptors.
    u32 a3_ulHeader[3];
    s32 lMajor = 0, lMinor = 0, lPatch = 0;
    // The version word must equal the major number in the high half plus the minor in the low
    // half, so major 5 and minor 2 need 0x00050002. The patch number plays no part.
    SND_fn_vGetVersionSnd(&lMajor, &lMinor, &lPatch);
    const s64 llFileSize = FileSizeOf(lFile);
    // FileSizeOf has left the position at the end of the file.
    SND_fn_lSeekSoundFile(lFile, 0, 0);
    SND_tdstMapDescriptor* pTable = nullptr;
    // The checks below form one chain in which only the last branch sets this, so that every
    // outcome passes the single close and clean-up that follow.
    bool bRead = false;
    if (!ReadExactly(lFile, sizeof a3_ulHeader, a3_ulHeader))
    {
        std::snprintf(Text, sizeof Text, "ERROR: Error reading, project file is corrupted %s.", Name);
        SND_fn_vReportError(13, Text, 0);
    }
    else if (a3_ulHeader[0] != (u32(lMajor) << 16) + u32(lMinor))
        SND_fn_vReportError(13, "ERROR: Invalid Maps BigFile version number.", 0);
    // The count comes from the file: the table (count x 52 bytes, computed
    // without overflow) must lie inside the file before it is allocated.
    else if (u64(a3_ulHeader[1]) + u64(a3_ulHeader[2]) * SND_C_ulMapDescriptorSize > u64(llFileSize) ||
             !SeekTo(lFile, a3_ulHeader[1]))
        SND_fn_vReportError(13, kMapsCorrupted, 0);
    else if (a3_ulHeader[2] && !(pTable = SND_fn_pAllocFor<SND_tdstMapDescriptor>(a3_ulHeader[2])))
        SND_fn_vReportError(10, "ERROR: Cannot get maps descriptors, memory allocation failed.", 0);
    else if (!ReadExactly(lFile, a3_ulHeader[2] * SND_C_ulMapDescriptorSize, pTable))
        SND_fn_vReportError(13, "ERROR: Error reading, project file is corrupted.", 0);
    else
    {
        bRead = true;
        // Names in their fixed 36 bytes must end there.
        for (u32 i = 0; bRead && i < a3_ulHeader[2]; ++i)
            bRead = std::memchr(pTable[i].szName, 0, SND_C_ulMapNameSize) != nullptr;
        if (!bRead) SND_fn_vReportError(13, kMapsCorrupted, 0);
    }
    SND_fn_vCloseSoundFile(lFile);
    if (!bRead)
    {
        SND_fn_vFreeFor(pTable);
        Cache = {-2, nullptr, 0, 0};
        return nullptr;
    }
    // A big file without maps is cached as well, with a null table, a count of 0 and the loaded
    // flag set, so look-ups fail without opening the file again.
    Cache = {s32(a3_ulHeader[0]), pTable, a3_ulHeader[2], 1};
    return &Cache;
}

void SND_fn_vDropMapsCache(bool bLocalised)
{
    SND_tdstMapsCache& Cache = SND_g_a2_stMapsCaches[bLocalised ? 1 : 0];
    SND_fn_vFreeFor(Cache.pDescriptors);
    Cache = {-2, nullptr, 0, 0};
}

// ---------------------------------------------------------------------------
// Look-ups

const u8* SND_fn_pGetMapBinaryRecord(u32 ulIndex)
{
    const SND_tdstMapPart& Part = PartOfIndex(ulIndex);
    const SND_tdstMapHeader* pHeader = Part.pHeader;
    // The number counts across both tables while a flag bit says which one it belongs to. With 10
    // first and 5 second records, number 12 with the second-table bit is record 2 of the second
    // block; without that bit it gives null.
    const u32 ulNumber = ulIndex & 0xFFFF;
    const bool bSecond = (ulIndex & SND_C_ulIndexSecondTable) != 0;
    const u8* pTable =
        !pHeader ? nullptr : MapTable(bSecond ? pHeader->ulSecondBlock : pHeader->ulFirstTable);
    if (!pTable)
    {
        SND_fn_vReportError(8, "ERROR: Cannot find block resource disk", 0);
        return nullptr;
    }
    // The number comes from the data: it must name a record of the table.
    if (bSecond)
        return ulNumber >= pHeader->ulFirstCount && ulNumber - pHeader->ulFirstCount < pHeader->ulSecondCount
                   ? pTable + (ulNumber - pHeader->ulFirstCount) * SND_C_ulMapRecordSize
                   : nullptr;
    return ulNumber < pHeader->ulFirstCount ? pTable + ulNumber * SND_C_ulMapRecordSize : nullptr;
}

_SND_tdstResource* SND_fn_pGetMapResource(u32 ulIndex)
{
    if (ulIndex == SND_C_ulIndexNone) return nullptr;
    SND_tdstMapPart& Part = PartOfIndex(ulIndex);
    if (!Part.pResources)
    {
        SND_fn_vReportError(8, "ERROR: Cannot find block resource memory", 0);
        return nullptr;
    }
    const u32 ulNumber = ulIndex & 0xFFFF;
    // The table bit is not needed here, because the resources of both tables lie in one array
    // under the same numbering. A number past its end gives null without a report.
    return ulNumber < u32(Part.lResourceCount) ? &Part.pResources[ulNumber].stHead : nullptr;
}

SND_tdstEvent* SND_fn_pGetMapEvent(u32 ulIndex)
{
    const SND_tdstMapPart& Part = PartOfIndex(ulIndex);
    auto* pEvents = Part.pHeader ? MapTable<SND_tdstEvent>(Part.pHeader->ulEvents) : nullptr;
    if (!pEvents)
    {
        SND_fn_vReportError(8, "ERROR: Cannot find block event.", 0);
        return nullptr;
    }
    const u32 ulNumber = ulIndex & 0xFFFF;
    // Unlike a missing event block, a number past the end gives null without a report.
    return ulNumber < Part.pHeader->ulEventCount ? &pEvents[ulNumber] : nullptr;
}

void SND_fn_vResolveMapEventByEditorId(SND_tdstEvent** ppEvent, u32 ulEditorId)
{
    *ppEvent = nullptr;
    // The first match wins: both common parts are searched before the localised ones, and in each
    // pair the current map before the map fix. When nothing matches, the caller's pointer stays
    // null.
    const u32 ulParts = LocalisedProject() ? 2 : 1;
    for (u32 ulPart = 0; ulPart < ulParts; ++ulPart)
        for (u32 ulSlot : {SND_C_ulCurrentMapSlot, SND_C_ulMapFixSlot})
        {
            const SND_tdstMapHeader* pHeader = SND_g_a2_stMapSlots[ulSlot].a2_stParts[ulPart].pHeader;
            auto* pEvents = pHeader ? MapTable<SND_tdstEvent>(pHeader->ulEvents) : nullptr;
            for (u32 i = 0; pEvents && i < pHeader->ulEventCount; ++i)
                if (pEvents[i].ulId == ulEditorId)
                {
                    *ppEvent = &pEvents[i];
                    return;
                }
        }
}

_SND_tdstResource* SND_fn_pResolveMapResourceById(u32 ulId)
{
    // Searches the map fix before the current map, the opposite of the event look-up, and both
    // parts of a slot before the next slot. An id held by both maps therefore resolves to the map
    // fix.
    for (u32 ulSlot : {SND_C_ulMapFixSlot, SND_C_ulCurrentMapSlot})
    {
        SND_tdstMapSlot& Slot = SND_g_a2_stMapSlots[ulSlot];
        if (!Slot.bLoaded) continue;
        for (SND_tdstMapPart& Part : Slot.a2_stParts)
            for (s32 i = 0; Part.pResources && i < Part.lResourceCount; ++i)
                if (Part.pResources[i].stHead.ulId == ulId) return &Part.pResources[i].stHead;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// SubMaps

bool SND_fn_bLoadSubMap(s32 lSubMapId, bool bMapFix)
{
    if (!SND_g_bMapLayerInitialised)
    {
        SND_fn_vReportError(8, kNotInitialised, 0);
        return false;
    }
    if (!LoadSubMapPart(lSubMapId, bMapFix, false)) return false;
    // If the localised part fails, the common part is taken back, so that the two parts do not end
    // up with different SubMaps.
    if (LocalisedProject() && !LoadSubMapPart(lSubMapId, bMapFix, true))
    {
        UnloadSubMapPart(lSubMapId, bMapFix, false);
        return false;
    }
    return true;
}

bool SND_fn_bUnloadSubMap(s32 lSubMapId, bool bMapFix)
{
    if (!SND_g_bMapLayerInitialised)
    {
        SND_fn_vReportError(8, kNotInitialised, 0);
        return false;
    }
    const bool bLocalised = LocalisedProject();
    SND_tdstMapSlot& Slot = SlotFor(bMapFix);
    // The header tests avoid an error report from StopSubMapSounds for a part that was never
    // loaded.
    if (Slot.a2_stParts[0].pHeader) StopSubMapSounds(Slot.a2_stParts[0], lSubMapId);
    if (bLocalised && Slot.a2_stParts[1].pHeader) StopSubMapSounds(Slot.a2_stParts[1], lSubMapId);
    // Runs one sound update after the stops and before the sub-blocks are freed; keep it between
    // the two.
    SND_fn_vUpdateSnd();
    // The localised part goes first, the reverse of the load. If it fails, the common part is left
    // loaded.
    if (bLocalised && !UnloadSubMapPart(lSubMapId, bMapFix, true)) return false;
    return UnloadSubMapPart(lSubMapId, bMapFix, false);
}

bool SND_fn_bChangeSubMap(s32 lSubMapId)
{
    SND_tdstApiBracket Bracket;
    bool bMapFix;
    // The current map comes first: the map fix has its SubMap changed only while no current map is
    // loaded.
    if (SND_g_a2_stMapSlots[SND_C_ulCurrentMapSlot].bLoaded)
        bMapFix = false;
    else if (SND_g_a2_stMapSlots[SND_C_ulMapFixSlot].bLoaded)
        bMapFix = true;
    else
    {
        SND_fn_vReportError(8, "No map is currenlty loaded; cannot change SubMap.", 0);
        return false;
    }
    const s32 lLoaded = SlotFor(bMapFix).a2_stParts[0].lSubMapId;
    // Asking for the SubMap already loaded succeeds and changes nothing. Only the common part is
    // asked, since both parts are loaded with the same id.
    if (lSubMapId == lLoaded && lLoaded != SND_C_lNoMap) return true;
    if (lLoaded != SND_C_lNoMap && !SND_fn_bUnloadSubMap(lLoaded, bMapFix)) return false;
    return SND_fn_bLoadSubMap(lSubMapId, bMapFix);
}

// ---------------------------------------------------------------------------
// Sounds

void SND_fn_vStopMapSounds(bool bMapFix)
{
    const SND_tdstMapSlot& Slot = SlotFor(bMapFix);
    StopPartSounds(Slot.a2_stParts[0]);
    if (LocalisedProject()) StopPartSounds(Slot.a2_stParts[1]);
    SND_fn_vUpdateSnd();
}

void SND_fn_vStopAllMapSounds()
{
    SND_fn_vStopMapSounds(false);
    SND_fn_vStopMapSounds(true);
}

// ---------------------------------------------------------------------------
// Maps

bool SND_fn_bLoadSoundMapByName(const char* szName)
{
    // SND_fn_bLoadMap opens no bracket of its own, so this entry does it. The null headers and
    // zero sizes mean that there are no kept buffers to reuse.
    SND_tdstApiBracket Bracket;
    return SND_fn_bLoadMap(szName, nullptr, 0, nullptr, 0);
}

// Loads a map into the slot its descriptor names. An ordinary map replaces the current one, while
// the map fix is refused once a current map is loaded; a map that is already there counts as
// success. The kept headers and their sizes come from SND_fn_bReloadLocalisedMaps.
bool SND_fn_bLoadMap(const char* szName, SND_tdstMapHeader* pKeptCommon, u32 ulPreviousCommonSize,
                     SND_tdstMapHeader* pKeptLocalised, u32 ulPreviousLocalisedSize)
{
    if (!SND_g_bMapLayerInitialised)
    {
        SND_fn_vReportError(8, kNotInitialised, 0);
        return false;
    }
    SND_tdstMapSlot& Current = SND_g_a2_stMapSlots[SND_C_ulCurrentMapSlot];
    // Happens before the name is looked up, so the current map's sounds stop even if the new name
    // is unknown or is that of the map already loaded.
    if (SND_fn_lStriCmp(szName, "Fix") != 0 && Current.bLoaded) SND_fn_vStopMapSounds(false);
    const bool bLocalised = LocalisedProject();
    SND_tdstMapDescriptor* pCommon = FindDescriptor(szName, false);
    SND_tdstMapDescriptor* pLocalised = nullptr;
    bool bLoaded = pCommon != nullptr;
    if (!pCommon)
        SND_fn_vReportError(8, kMapNotFound, 0);
    else if (bLocalised && !(pLocalised = FindDescriptor(szName, true)))
    {
        SND_fn_vReportError(8, "ERROR: Cannot load map, can't find map in localised Maps BigFile.", 0);
        bLoaded = false;
    }
    if (bLoaded && pCommon->ulIsMapFix)
    {
        if (SND_g_a2_stMapSlots[SND_C_ulMapFixSlot].bLoaded) return true;
        if (Current.bLoaded)
        {
            SND_fn_vReportError(8, "ERROR: Cannot load Map Fix, another Map is already loaded.", 0);
            return false;
        }
    }
    else if (bLoaded && Current.bLoaded)
    {
        if (SND_fn_lStriCmp(Current.szName, szName) == 0) return true;
        bLoaded = SND_fn_bUnloadCurrentMap(false);
        if (!bLoaded) SND_fn_vReportError(8, "ERROR: Cannot unload current Map.", 0);
        // The unload may have dropped the caches the descriptors lie in.
        pCommon = bLoaded ? FindDescriptor(szName, false) : nullptr;
        pLocalised = bLoaded && bLocalised ? FindDescriptor(szName, true) : nullptr;
        bLoaded = bLoaded && pCommon && (!bLocalised || pLocalised);
    }
    bLoaded = bLoaded && LoadMapParts(pCommon, pLocalised, pKeptCommon, ulPreviousCommonSize, pKeptLocalised,
                                      ulPreviousLocalisedSize);
    // Uses the descriptor's spelling, the one LoadMapParts copied into the slot, so that
    // DropEventNames is later called with the same name.
    if (bLoaded) bLoaded = AddEventNames(pCommon->szName);
    if (!bLoaded)
    {
        DropCaches();
        return false;
    }
    SND_fn_vResolveRegisteredSounds();
    // Every binary record of the first tables is prepared: those tables go.
    for (SND_tdstMapSlot& Slot : SND_g_a2_stMapSlots)
        for (SND_tdstMapPart& Part : Slot.a2_stParts)
            if (Part.lMapId != SND_C_lNoMap && Part.pHeader) FreeTable(&Part.pHeader->ulFirstTable);
    return true;
}

// Takes a map down in the reverse order of its load: changeable SubMap, fixed SubMap, then the
// parts. The slot's loaded flag is left to SND_fn_bUnloadCurrentMap and SND_fn_bUnloadMapFix,
// which should be called instead.
bool SND_fn_bUnloadMap(const char* szName, bool bKeepBuffers)
{
    if (!SND_g_bMapLayerInitialised)
    {
        SND_fn_vReportError(8, kNotInitialised, 0);
        return false;
    }
    const bool bLocalised = LocalisedProject();
    SND_tdstMapDescriptor* pCommon = FindDescriptor(szName, false);
    SND_tdstMapDescriptor* pLocalised = bLocalised ? FindDescriptor(szName, true) : nullptr;
    if (!pCommon || (bLocalised && !pLocalised))
    {
        SND_fn_vReportError(8, kMapNotFound, 0);
        DropCaches();
        return false;
    }
    const bool bMapFix = pCommon->ulIsMapFix != 0;
    const s32 lSubMap = SlotFor(bMapFix).a2_stParts[0].lSubMapId;
    // Each step runs only if the ones before it succeeded, so a failure leaves the later stages
    // loaded.
    bool bDone = lSubMap == SND_C_lNoMap || SND_fn_bUnloadSubMap(lSubMap, bMapFix);
    bDone = bDone && SND_fn_bUnloadSubMap(SND_C_lFixedSubMap, bMapFix);
    bDone = bDone && UnloadMapPart(pCommon, false, bKeepBuffers);
    if (bLocalised) bDone = bDone && UnloadMapPart(pLocalised, true, bKeepBuffers);
    return bDone;
}

bool SND_fn_bUnloadCurrentMap(bool bKeepBuffers)
{
    SND_tdstMapSlot& Current = SND_g_a2_stMapSlots[SND_C_ulCurrentMapSlot];
    if (!Current.bLoaded) return true;
    char Name[SND_C_ulMapNameSize];
    SND_fn_vCopyString(Name, Current.szName, sizeof Name);
    const bool bDone = SND_fn_bUnloadMap(Name, bKeepBuffers);
    // Cleared after a failed unload as well, so a second call returns true at once instead of
    // trying again.
    Current.bLoaded = 0;
    if (!bDone)
    {
        SND_fn_vReportError(8, "ERROR: Error while unloading current map.", 0);
        return false;
    }
    if (!bKeepBuffers) DropEventNames(Name);
    return true;
}

bool SND_fn_bUnloadMapFix(bool bKeepBuffers)
{
    // The counterpart of the load rule: the map fix lies beneath the current map and cannot go
    // while that one is loaded.
    if (SND_g_a2_stMapSlots[SND_C_ulCurrentMapSlot].bLoaded)
    {
        SND_fn_vReportError(8, "ERROR: Cannot unload Map Fix, Current Map must be unloaded first.", 0);
        return false;
    }
    SND_tdstMapSlot& Fix = SND_g_a2_stMapSlots[SND_C_ulMapFixSlot];
    if (!Fix.bLoaded) return true;
    char Name[SND_C_ulMapNameSize];
    SND_fn_vCopyString(Name, Fix.szName, sizeof Name);
    const bool bDone = SND_fn_bUnloadMap(Name, bKeepBuffers);
    if (!bKeepBuffers) DropEventNames(Name);
    Fix.bLoaded = 0;
    if (!bDone) SND_fn_vReportError(8, "ERROR: Error while unloading map fix.", 0);
    return bDone;
}

// ---------------------------------------------------------------------------
// Language reload

bool SND_fn_bReloadLocalisedMaps()
{
    if (!SND_g_bMapLayerInitialised) return false;
    SND_fn_vStopAllMapSounds();
    // What has to outlive the unload for each slot: whether to reload, the kept headers with the
    // block sizes they were made for, the SubMap and the map's name.
    struct Noted
    {
        bool bReload;
        SND_tdstMapHeader* a2_pHeaders[2];
        u32 a2_ulSizes[2];
        s32 lSubMap;
        char szName[SND_C_ulMapNameSize];
    } a2_Noted[2] = {};
    const bool bLocalised = LocalisedProject();
    for (u32 ulSlot = 0; ulSlot < 2; ++ulSlot)
    {
        SND_tdstMapSlot& Slot = SND_g_a2_stMapSlots[ulSlot];
        Noted& N = a2_Noted[ulSlot];
        // Noted before the unload resets the slots. Unloading with bKeepBuffers leaves these
        // headers allocated, and the load below takes them back.
        N.a2_pHeaders[0] = Slot.a2_stParts[0].pHeader;
        N.a2_pHeaders[1] = Slot.a2_stParts[1].pHeader;
        N.lSubMap = Slot.a2_stParts[0].lSubMapId;
        if (!Slot.bLoaded) continue;
        SND_fn_vCopyString(N.szName, Slot.szName, sizeof N.szName);
        const SND_tdstMapDescriptor* pCommon = FindDescriptor(N.szName, false);
        const SND_tdstMapDescriptor* pLocal = bLocalised ? FindDescriptor(N.szName, true) : nullptr;
        N.bReload = pCommon && (!bLocalised || pLocal);
        // The sizes are copied as numbers because DropCaches frees the descriptors before the
        // reload needs them.
        N.a2_ulSizes[0] = pCommon ? pCommon->ulBlockSize : 0;
        N.a2_ulSizes[1] = pLocal ? pLocal->ulBlockSize : 0;
    }
    // The current map goes first, since SND_fn_bUnloadMapFix refuses while one is loaded.
    bool bDone = SND_fn_bUnloadCurrentMap(true) && SND_fn_bUnloadMapFix(true);
    // The tables have to be read again, as the localised big file may now be a different one.
    DropCaches();
    // The map fix comes back first, because it cannot be loaded over a current map.
    // SND_fn_bChangeSubMap needs the same order: it picks the current map whenever there is one,
    // so the fix's SubMap must be restored before that map loads.
    for (u32 ulSlot : {SND_C_ulMapFixSlot, SND_C_ulCurrentMapSlot})
    {
        const Noted& N = a2_Noted[ulSlot];
        if (!N.bReload) continue;
        // The load stands to the left of the && so that it runs even after an earlier failure; the
        // result stays false once it has been false.
        bDone =
            SND_fn_bLoadMap(N.szName, N.a2_pHeaders[0], N.a2_ulSizes[0], N.a2_pHeaders[1], N.a2_ulSizes[1]) &&
            bDone;
        if (N.lSubMap != SND_C_lNoMap) bDone = SND_fn_bChangeSubMap(N.lSubMap) && bDone;
    }
    return bDone;
}

// ---------------------------------------------------------------------------
// Stream files

bool SND_fn_bForEachMapStreamFile(SND_tdfnStreamFileCallback pfnCallback, void* pUser)
{
    // The map fix is visited before the current map, and in each slot the localised part before
    // the common one.
    const struct
    {
        u32 ulSlot;
        u32 ulPart;
    } kOrder[4] = {{SND_C_ulMapFixSlot, 1},
                   {SND_C_ulMapFixSlot, 0},
                   {SND_C_ulCurrentMapSlot, 1},
                   {SND_C_ulCurrentMapSlot, 0}};
    for (const auto& Visit : kOrder)
    {
        const SND_tdstMapHeader* pHeader = SND_g_a2_stMapSlots[Visit.ulSlot].a2_stParts[Visit.ulPart].pHeader;
        const auto* pEvents = pHeader ? MapTable<const SND_tdstEvent>(pHeader->ulEvents) : nullptr;
        for (u32 i = 0; pEvents && i < pHeader->ulEventCount; ++i)
        {
            // For these events ulTarget is the address word of the resource in memory; 0 means
            // there is none to look at.
            if (pEvents[i].lType != 1 || !pEvents[i].ulTarget) continue;
            const auto* pResource = MapTable<const _SND_tdstResource>(pEvents[i].ulTarget);
            if (pResource->lType != SND_C_lTypeSample) continue;
            // The type's own data follows directly behind the common head of the resource and is
            // read as words; word 3 is the address word of the file name.
            const u32* pTypeData = reinterpret_cast<const u32*>(pResource + 1);
            if (!(pTypeData[0] & 0x8) || pTypeData[2] == 0 || !pTypeData[3]) continue;
            char Name[SND_C_ulSoundPathSize];
            const char* szFile = MapTable<const char>(pTypeData[3]);
            // A localised file gets the language as its folder: language English and file music.sb
            // give ENGLISH/MUSIC.SB after the loop below. The precision stops the read of the name
            // after 256 characters.
            if (Visit.ulPart == 1)
                std::snprintf(Name, sizeof Name, "%s/%.*s", GSoundLanguage.CStr(), int(kStreamNameLimit),
                              szFile);
            else
                std::snprintf(Name, sizeof Name, "%.*s", int(kStreamNameLimit), szFile);
            // toupper is defined only for unsigned char values and EOF, so the cast keeps bytes
            // above 127 from arriving as negative numbers.
            for (char* p = Name; *p; ++p)
                *p = char(std::toupper(static_cast<unsigned char>(*p)));
            // The name lives in a local buffer, so the callback must copy it to keep it. A file
            // that several events use is passed once for each, and a false answer ends the walk.
            if (!pfnCallback(Name, pUser)) return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Layer

bool SND_fn_bInitMapLayer()
{
    // Resets slots and caches without freeing anything, so it belongs at the start or after
    // SND_fn_bUnloadMapLayer, not over loaded maps.
    for (SND_tdstMapSlot& Slot : SND_g_a2_stMapSlots)
        ResetSlot(&Slot);
    for (SND_tdstMapsCache& Cache : SND_g_a2_stMapsCaches)
        Cache = {-2, nullptr, 0, 0};
    SND_g_bMapLayerInitialised = 1;
    return true;
}

bool SND_fn_bUnloadMapLayer()
{
    if (!SND_g_bMapLayerInitialised)
    {
        SND_fn_vReportError(8, "ERROR: Cannot unload project, project has not been initialized yet.", 0);
        return false;
    }
    // The current map must go before the map fix, which is not attempted if the first unload
    // fails. The clean-up below runs in either case.
    bool bDone = SND_fn_bUnloadCurrentMap(false);
    bDone = bDone && SND_fn_bUnloadMapFix(false);
    // Both caches go without asking whether the project is localised, so a localised table read
    // earlier is freed too.
    SND_fn_vDropMapsCache(false);
    SND_fn_vDropMapsCache(true);
    if (SND_g_pMapEventNames)
    {
        SND_g_pMapEventNames->bClear();
        delete SND_g_pMapEventNames;
        SND_g_pMapEventNames = nullptr;
    }
    // Cleared even when an unload failed; the false result is then the only sign of it, and a
    // later call reports that the project is not initialised.
    SND_g_bMapLayerInitialised = 0;
    return bDone;
}
