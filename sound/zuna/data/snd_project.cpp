/*
 * Reads a project file into a header and one data block, turns the file offsets in them into
 * address words, hands the tables and settings to the sound modules that own them and starts the
 * map or bank layer named by the header's tag. After that it routes event and resource look-ups to
 * that layer by GProjectLoadMode and links freshly read events to their targets. GProjectLoaded
 * and GProjectLoadMode are the shared state: the mode can change while no project is loaded, and
 * unloading resets both. The order of a load matters: bounds are checked and offsets fixed up
 * first, then the owners are filled, then the layer starts, and the loaded flag is set last.
 */
#include "sound/zuna/data/snd_project.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/base/snd_text.h"
#include "sound/zuna/data/snd_maps.h"
#include "sound/zuna/events/snd_events.h"
#include "sound/zuna/files/snd_file.h"
#include "sound/zuna/files/snd_toc.h"
#include "sound/zuna/objects/object_manager.h"
#include "sound/zuna/objects/settings.h"
#include "sound/zuna/objects/snd_levels.h"
#include "sound/zuna/resources/snd_resources.h"
#include "sound/zuna/voices/snd_voice_manager.h"

#include <cstdio>
#include <cstring>

// Becomes 1 on a call to SND_fn_vSetProjectDataLoadMode, even one that was refused; unloading does
// not clear it.
u32 GProjectLoadModeSet = 0;
// Selects the layer in the look-ups, the localised reload and the unload. Written through
// SND_fn_eCheckProjectDataLoadMode and put back to none by the unload.
s32 GProjectLoadMode = SND_E_LoadModeNone;
u32 GProjectLoaded = 0;

namespace
{
constexpr const char kInvalidResolveMode[] =
    "ERROR: Cannot resolve event pointer with editor Id, load mode is not valid.";
constexpr const char kInvalidEventMode[] = "ERROR: Cannot get binary event, load mode is not valid.";
constexpr const char kProjectCorrupted[] = "ERROR: Error reading, project file is corrupted.";
constexpr const char kProjectAllocation[] = "ERROR: Cannot allocate sufficient memory to load project.";
// Settings words handed to the settings store by header offset.
constexpr u32 kFirstDWord = 152;
// Both range ends are inclusive: 152 to 172 in steps of 4 is six words, and 256 to 300 below is
// twelve.
constexpr u32 kLastDWord = 172;
constexpr u32 kProjectFirstPlainWord = 256;
constexpr u32 kProjectLastPlainWord = 300;
constexpr u32 kAtomicBlockOffset = 236;

// Copies the word out by byte offset, so it needs no declared member. The offset is not checked:
// offset plus 4 must stay inside the header.
u32 ProjectWord(const SND_tdstProjectHeader* pHeader, u32 ulOffset)
{
    u32 ulValue;
    std::memcpy(&ulValue, reinterpret_cast<const u8*>(pHeader) + ulOffset, 4);
    return ulValue;
}

// The load-mode tag, compared without regard to case; a tag without its
// terminator in the 128 bytes matches nothing.
bool TagIs(const SND_tdstProjectHeader* pHeader, const char* szTag)
{
    // Has to come before the compare, which is given no length and could run on past the field.
    if (strnlen(pHeader->szLoadMode, sizeof(pHeader->szLoadMode)) == sizeof(pHeader->szLoadMode))
        return false;
    return SND_fn_lStriCmp(pHeader->szLoadMode, szTag) == 0;
}

// A fixed name field must end inside its bytes.
bool NameTerminated(const u8* pName, u32 ulSize)
{
    return std::memchr(pName, 0, ulSize) != nullptr;
}

// The file's size (the position at its end), leaving it at ulPosition.
s32 FileSize(s32 lFile, s32 lPosition)
{
    // ReadDescriptor takes a negative result as a failure to find the size.
    const s32 lSize = SND_fn_lSeekSoundFile(lFile, 0, 2);
    SND_fn_lSeekSoundFile(lFile, lPosition, 0);
    return lSize;
}

// Every file name of the loaded name table ends inside its 40 bytes.
bool NameTableTerminated()
{
    for (const SND_tdstSndTocBucket& Bucket : SndToc)
        for (s32 i = 0; i < Bucket.lCount; ++i)
            if (!NameTerminated(reinterpret_cast<const u8*>(Bucket.pEntries[i].szName),
                                SND_C_ulSndTocNameSize))
                return false;
    return true;
}

// Converts 16.16 fixed point to float, so 98304 becomes 1.5. The raw word -1 is a marker and is
// kept as -1.0; the division would turn it into about -0.000015 and lose it.
float RollOffValue(s32 lValue)
{
    return lValue == -1 ? -1.0f : float(lValue) / 65536.0f;
}

// Step 9: the header's settings and tables go to their owners.
bool InstallProject(const SND_tdstProjectHeader* pHeader)
{
    SND_tdstApiBracket Bracket;
    // A second load is stopped here, after its file has been read but before an owner is touched,
    // so the running project keeps its tables.
    if (GProjectLoaded)
    {
        SND_fn_vReportError(8, "Project already initialized.", 0);
        return false;
    }
    if (!SND_fn_bCheckProjectHeader(pHeader)) return false;
    SND_fn_vSetLocalised(pHeader->ulLocalised);
    SND_fn_vSetStreamLimit(pHeader->lStreamLimit);
    // The pairs must already have been through SND_fn_bFixUpProjectTables; before that ulRecords
    // is still a file offset, not an address word.
    const auto Records = [](const SND_tdstTablePair& Pair)
    { return appWordToPointer<const void>(Pair.ulRecords); };
    SND_fn_vSetReverbPresets(Records(pHeader->stReverbPresets), pHeader->stReverbPresets.ulCount);
    SND_fn_vSetOcclusionMaterials(Records(pHeader->stOcclusionMaterials),
                                  pHeader->stOcclusionMaterials.ulCount);
    SND_fn_vSetTrackValueLists(Records(pHeader->stTrackValues), pHeader->stTrackValues.ulCount);
    SND_fn_vSetRegisteredSounds(Records(pHeader->stRegisteredSounds), pHeader->stRegisteredSounds.ulCount);
    SND_fn_vSetBankSets(appWordToPointer<void>(pHeader->stBankSets.ulRecords), pHeader->stBankSets.ulCount);
    SndToc_Load(appWordToPointer<const void>(pHeader->ulNameTable), pHeader->ulNameTableSize);
    // The names are checked in their loaded form, so a bad one means the table just loaded has to
    // be freed again.
    if (!NameTableTerminated())
    {
        SndToc_Free();
        SND_fn_vReportError(13, kProjectCorrupted, 0);
        return false;
    }
    for (u32 ulOffset = kFirstDWord; ulOffset <= kLastDWord; ulOffset += 4)
        SND_fn_vSetSettingsWord(ulOffset, ProjectWord(pHeader, ulOffset));
    SND_fn_vSetSettingsFloat148(pHeader->fValue148);
    SND_fn_vSetStreamPrefetchLength(pHeader->ulStreamPrefetchLength);
    SND_fn_vSetSettingsWord(SND_C_ulWord140, pHeader->ulWord140);
    for (u32 ulOffset = kProjectFirstPlainWord; ulOffset <= kProjectLastPlainWord; ulOffset += 4)
        SND_fn_vSetPlainWord(ulOffset, ProjectWord(pHeader, ulOffset));
    const SND_tdstRollOffParams RollOff = {
        RollOffValue(pHeader->a4_lRollOff[0]), RollOffValue(pHeader->a4_lRollOff[1]),
        RollOffValue(pHeader->a4_lRollOff[2]), RollOffValue(pHeader->a4_lRollOff[3])};
    SND_fn_vSet3DDefaultRollOff(&RollOff);
    SND_fn_vSetEventTableSwitch(pHeader->ulEventTableSwitch);
    // The atomic block (the kind word at +236 and the two atomic tables) is
    // the settings record the renderer is asked to accept.
    return SND_fn_bRendererAcceptsSettings(reinterpret_cast<const u8*>(pHeader) + kAtomicBlockOffset);
}

// Step 10: the mode the tag names, its layer, the voice layer's start hook.
bool StartProjectMode(const SND_tdstProjectHeader* pHeader)
{
    // Stays false for a tag that matches none of the three modes, which fails the load.
    bool bStarted = false;
    // The blank is part of the tag: "map " matches, "MAP" without it does not.
    if (TagIs(pHeader, "MAP "))
    {
        // The result can be ignored: InstallProject has already refused the case of a loaded
        // project, so the mode is accepted.
        SND_fn_eCheckProjectDataLoadMode(SND_E_LoadModeMap);
        bStarted = SND_fn_bInitMapLayer();
    }
    else if (TagIs(pHeader, "BANK"))
    {
        SND_fn_eCheckProjectDataLoadMode(SND_E_LoadModeBank);
        bStarted = SND_fn_bInitBankLayer();
    }
    else if (TagIs(pHeader, "ATOMIC"))
    {
        // Refused by the mode check: the mode stays as it was.
        SND_fn_eCheckProjectDataLoadMode(SND_E_LoadModeAtomic);
        bStarted = SND_fn_bInitAtomicDataLoad();
    }
    // The voice manager's hook runs after the layer has started and is skipped when it has not.
    if (!bStarted || !SND_g_oVoiceManager.bLoadProject()) return false;
    // Set last, so a load that fails at an earlier step does not count as loaded.
    GProjectLoaded = 1;
    return true;
}

// Steps 3 to 7: header and data block read from the open file. False after
// reporting; what was allocated is left in the out pointers.
bool ReadDescriptor(s32 lFile, SND_tdstProjectHeader** ppHeader, u8** ppData)
{
    SND_tdstProjectHeader* pHeader = SND_fn_pAllocFor<SND_tdstProjectHeader>();
    *ppHeader = pHeader;
    if (!pHeader)
    {
        SND_fn_vReportError(10, kProjectAllocation, 0);
        return false;
    }
    // A short read counts as corruption, since the later checks need the whole header.
    if (SND_fn_lReadSoundFile(lFile, SND_C_ulProjectHeaderSize, pHeader) != s32(SND_C_ulProjectHeaderSize))
    {
        SND_fn_vReportError(13, kProjectCorrupted, 0);
        return false;
    }
    // Version and name length are checked before an offset or size from this header is used.
    if (!SND_fn_bCheckProjectHeader(pHeader))
    {
        SND_fn_vReportError(13, "Invalid project descriptor.", 0);
        return false;
    }
    // Taken now so that the data block can be tested against it. That test adds in 64 bits: offset
    // 0x400 plus size 0xFFFFFF00 would wrap to 0x300 in 32 bits and seem to fit.
    const s32 lFileSize = FileSize(lFile, SND_C_ulProjectHeaderSize);
    // The offset is compared as a signed value, so 0x80000000 and above come out negative and are
    // refused even if the seek returned the same negative number.
    if (SND_fn_lSeekSoundFile(lFile, s32(pHeader->ulDataOffset), 0) != s32(pHeader->ulDataOffset) ||
        s32(pHeader->ulDataOffset) < 0)
    {
        SND_fn_vReportError(13, "ERROR: Error seeking, project file is corrupted.", 0);
        return false;
    }
    // Succeeds here with no data pointer, but such a project is still refused later, because
    // SND_fn_bFixUpProjectTables insists on a name table inside a block.
    if (pHeader->ulDataSize == 0) return true;
    // The data block must lie inside the file: its size is not taken on trust.
    if (lFileSize < 0 || u64(pHeader->ulDataOffset) + pHeader->ulDataSize > u64(lFileSize))
    {
        SND_fn_vReportError(13, kProjectCorrupted, 0);
        return false;
    }
    *ppData = static_cast<u8*>(SND_fn_pAlloc(pHeader->ulDataSize));
    if (!*ppData)
    {
        SND_fn_vReportError(10, kProjectAllocation, 0);
        return false;
    }
    // The cast cannot go negative: the block was shown to end within a file size that is itself a
    // non-negative s32.
    if (SND_fn_lReadSoundFile(lFile, pHeader->ulDataSize, *ppData) != s32(pHeader->ulDataSize))
    {
        SND_fn_vReportError(13, kProjectCorrupted, 0);
        return false;
    }
    return true;
}

// Owns the header and the data block for the length of the call. The returns before the file is
// opened hold nothing; past that point control runs down to the two frees at the end, whether the
// load worked or not.
bool LoadProject(const char* szName)
{
    const size_t Length = strnlen(szName, SND_C_ulProjectNameSize);
    if (Length >= SND_C_ulProjectNameSize)
    {
        SND_fn_vReportError(12, "ERROR: Project name length is too long.", 0);
        return false;
    }
    // A name of up to 36 characters fits GProjectName (37 bytes); the file
    // name needs the 32-character limit.
    std::memcpy(GProjectName, szName, Length + 1);
    // A name of 33 to 36 characters gets this far and has already overwritten GProjectName.
    // SND_fn_bLoadProjectSnd puts the old name back if a project was loaded; otherwise the refused
    // name stays.
    if (Length > SND_C_ulProjectNameLength)
    {
        SND_fn_vReportError(8, "ERROR: Filename is too long.", 0);
        return false;
    }
    // The digit used unless SND_fn_bGetFormatDigit writes another one; "Intro" then gives
    // "Intro.SP5".
    char Digit = '5';
    SND_fn_bGetFormatDigit(&Digit);
    // Large enough for the longest accepted name: 32 characters, four for the extension and the
    // terminator make 37, and the buffer has 45 bytes.
    char FileName[SND_C_ulProjectNameSize + 8];
    std::snprintf(FileName, sizeof FileName, "%s.SP%c", szName, Digit);
    char Path[SND_C_ulSoundPathSize];
    SND_fn_vResolveDataPath(FileName, Path, sizeof Path);
    const s32 lFile = SND_fn_lOpenSoundFile(Path);
    if (lFile == -1)
    {
        SND_fn_vReportError(12, "ERROR: Cannot open project file.", 0);
        return false;
    }
    SND_tdstProjectHeader* pHeader = nullptr;
    u8* pData = nullptr;
    bool bLoaded = ReadDescriptor(lFile, &pHeader, &pData);
    // Closed on success and failure alike; the later steps work from memory.
    SND_fn_vCloseSoundFile(lFile);
    if (bLoaded) bLoaded = SND_fn_bCheckProjectHeader(pHeader);
    if (bLoaded)
    {
        SND_tdstApiBracket Bracket;
        bLoaded = SND_fn_bFixUpProjectTables(pHeader, pData);
    }
    // The chain stops at the first failure, so nothing is installed from tables that did not fit
    // and no layer starts on a project that was not installed.
    bLoaded = bLoaded && InstallProject(pHeader) && StartProjectMode(pHeader);
    // Freed after a successful load too, so address words into the block are dead from here on.
    SND_fn_vFree(pData);
    SND_fn_vFreeFor(pHeader);
    return bLoaded;
}
} // namespace

// ---------------------------------------------------------------------------
// Load mode

s32 SND_fn_eCheckProjectDataLoadMode(s32 lMode)
{
    if (lMode == SND_E_LoadModeAtomic)
    {
        SND_fn_vReportError(8, "Configuration doesn't allow atomic loading mode", 3);
        return SND_C_lModeRefused;
    }
    // Asking for the current mode succeeds even while a project is loaded; a real change is what
    // the loaded flag blocks.
    if (lMode == GProjectLoadMode) return 0;
    if (GProjectLoaded)
    {
        SND_fn_vPrintError(0, "No project should be set before calling SND_fn_vSetProjectDataLoadMode().");
        return SND_C_lModeLocked;
    }
    GProjectLoadMode = lMode;
    return 0;
}

// Returns 0 when the mode is accepted, or the refused or locked code of the check, in which case
// the mode is unchanged.
s32 SND_fn_vSetProjectDataLoadMode(s32 lMode)
{
    SND_tdstApiBracket Bracket;
    const s32 lResult = SND_fn_eCheckProjectDataLoadMode(lMode);
    GProjectLoadModeSet = 1;
    return lResult;
}

s32 SND_fn_lGetProjectDataLoadMode()
{
    return GProjectLoadMode;
}

bool SND_fn_bIsProjectLoaded()
{
    return GProjectLoaded != 0;
}

// Points at the shared buffer, so the text changes with the next load. Unloading does not clear
// it.
const char* SND_fn_pGetProjectName()
{
    return GProjectName;
}

// ---------------------------------------------------------------------------
// Loading and unloading

bool SND_fn_bCheckProjectHeader(const SND_tdstProjectHeader* pHeader)
{
    s32 lMajor = 0, lMinor = 0, lPatch = 0;
    SND_fn_vGetVersionSnd(&lMajor, &lMinor, &lPatch);
    // The major version sits in the upper 16 bits and the minor in the lower: 5.2 is 0x00050002.
    // The patch number is fetched but takes no part, so projects survive a patch change.
    if (pHeader->ulVersion != (u32(lMajor) << 16) + u32(lMinor))
    {
        SND_fn_vReportError(
            13, "ERROR: Obsolete project file; ZUNA's version and project's version doesn't match.", 0);
        return false;
    }
    if (pHeader->ulNameLength != SND_C_ulProjectNameLength)
    {
        SND_fn_vReportError(
            13, "ERROR: Obsolete project file; ZUNA's name length and project's name length doesn't match.",
            0);
        return false;
    }
    // The language has to be set before a localised project is loaded.
    if (pHeader->ulLocalised && GSoundLanguage.Length() == 0)
    {
        SND_fn_vReportError(13, "ERROR: This project is localised and you have not set any language.", 0);
        return false;
    }
    return true;
}

// Takes ulRecords as an offset into the block and leaves an address word in its place, so a pair
// must pass through once: a second pass would read the address as an offset. In a 100-byte block,
// 3 records of 20 at offset 40 end at 100 and fit; at offset 44 they end at 104, the pair is
// zeroed and the result is false. An alignment of 0 or 1 turns the boundary test off.
bool SND_fn_bFixUpTable(SND_tdstTablePair* pPair, u8* pData, u32 ulDataSize, u32 ulRecordSize,
                        u32 ulAlignment)
{
    // No records or no block is a valid, empty table. Without a block the count keeps its value,
    // so readers must test ulRecords, not the count.
    if (pPair->ulCount == 0 || !pData)
    {
        pPair->ulRecords = 0;
        return true;
    }
    // Offsets and counts come from the file: the table must lie inside the
    // block, and a table of word records on a word boundary.
    if (u64(pPair->ulRecords) + u64(pPair->ulCount) * ulRecordSize > ulDataSize ||
        (ulAlignment > 1 && pPair->ulRecords % ulAlignment != 0))
    {
        *pPair = {0, 0};
        return false;
    }
    pPair->ulRecords = appPointerToWord(pData + pPair->ulRecords);
    return true;
}

// Changes the header and the block in place. A failure stops the work midway with some pairs still
// holding offsets, so the header must not be used after a false result.
bool SND_fn_bFixUpProjectTables(SND_tdstProjectHeader* pHeader, u8* pData)
{
    // Size 0 goes with a null block.
    const u32 ulSize = pData ? pHeader->ulDataSize : 0;
    bool bFits =
        SND_fn_bFixUpTable(&pHeader->stReverbPresets, pData, ulSize, SND_C_ulReverbPresetRecordSize) &&
        SND_fn_bFixUpTable(&pHeader->stOcclusionMaterials, pData, ulSize, SND_C_ulOcclusionRecordSize) &&
        SND_fn_bFixUpTable(&pHeader->stTrackValues, pData, ulSize, SND_C_ulTrackValueRecordSize) &&
        SND_fn_bFixUpTable(&pHeader->stRegisteredSounds, pData, ulSize, SND_C_ulRegisteredSoundRecordSize) &&
        SND_fn_bFixUpTable(&pHeader->stBankSets, pData, ulSize, SND_C_ulBankSetRecordSize);
    // Each bank set: its name ends inside its 36 bytes, and its bank
    // references lie in the block with names that end inside theirs.
    u8* pSets = appWordToPointer<u8>(pHeader->stBankSets.ulRecords);
    for (u32 i = 0; bFits && pSets && i < pHeader->stBankSets.ulCount; ++i)
    {
        u8* pSet = pSets + i * SND_C_ulBankSetRecordSize;
        // The pair that locates a set's bank references is the last 8 bytes of its record.
        auto* pReferences = reinterpret_cast<SND_tdstTablePair*>(pSet + SND_C_ulBankSetRecordSize - 8);
        SND_tdstTablePair Pair;
        std::memcpy(&Pair, pReferences, sizeof Pair);
        // The name is tested first; if it is bad, the pair is not converted.
        bFits = NameTerminated(pSet, SND_C_ulBankSetNameSize) &&
                SND_fn_bFixUpTable(&Pair, pData, ulSize, SND_C_ulBankReferenceSize);
        // Written back so that the record in the block now holds an address word. This also runs
        // on failure, when the pair is either untouched or zeroed.
        std::memcpy(pReferences, &Pair, sizeof Pair);
        const u8* pReference = appWordToPointer<const u8>(Pair.ulRecords);
        for (u32 k = 0; bFits && pReference && k < Pair.ulCount; ++k)
            bFits = NameTerminated(pReference + k * SND_C_ulBankReferenceSize, SND_C_ulBankSetNameSize);
    }
    // The two atomic tables have no record size here: each must at least hold
    // one byte per record inside the block.
    if (bFits && pHeader->ulAtomicKind == SND_C_ulAtomicTablesPresent)
        for (SND_tdstTablePair& Pair : pHeader->a2_stAtomicTables)
            bFits = bFits && SND_fn_bFixUpTable(&Pair, pData, ulSize, 1);
    if (!bFits)
    {
        SND_fn_vReportError(13, kProjectCorrupted, 0);
        return false;
    }
    if (pHeader->ulNameTableSize == 0)
    {
        SND_fn_vReportError(13, "ERROR: Error reading, Size of SndToc is 0.", 0);
        return false;
    }
    // The name table has a byte size but no record count, so it is passed as one record of that
    // size, with alignment 1. The same bounds check then covers it.
    SND_tdstTablePair NameTable = {pHeader->ulNameTable, 1};
    // The test for a missing block is needed because SND_fn_bFixUpTable accepts one as an empty
    // table, while the name table is required.
    if (!SND_fn_bFixUpTable(&NameTable, pData, ulSize, pHeader->ulNameTableSize, 1) || !pData)
    {
        SND_fn_vReportError(13, kProjectCorrupted, 0);
        return false;
    }
    pHeader->ulNameTable = NameTable.ulRecords;
    return true;
}

bool SND_fn_bLoadProjectSnd(const char* szName)
{
    SND_tdstApiBracket Bracket;
    // A refused second load leaves the loaded project as it was (loaded, and
    // under its own name) rather than marking it unloaded.
    const u32 bWasLoaded = GProjectLoaded;
    char LoadedName[SND_C_ulProjectNameSize];
    std::memcpy(LoadedName, GProjectName, sizeof LoadedName);
    // A null name goes straight to the failure path.
    if (szName && LoadProject(szName)) return true;
    GProjectLoaded = bWasLoaded;
    if (bWasLoaded) std::memcpy(GProjectName, LoadedName, sizeof LoadedName);
    SND_fn_vReportError(8, "ERROR: Cannot initialize project.", 0);
    return false;
}

bool SND_fn_bUnloadProjectSnd()
{
    SND_tdstApiBracket Bracket;
    // Runs even when no project is loaded and the call then returns false.
    SND_fn_vClearReverbPreset();
    if (!GProjectLoaded) return false;
    // The owners are emptied before the layer goes.
    SND_fn_vSetReverbPresets(nullptr, 0);
    SND_fn_vSetOcclusionMaterials(nullptr, 0);
    SND_fn_vSetTrackValueLists(nullptr, 0);
    SND_fn_vSetRegisteredSounds(nullptr, 0);
    SND_fn_vClearBankSets();
    bool bUnloaded = false;
    // Has to run before the mode is reset below, or it would fall into the default case and the
    // layer would stay up. The layer's result becomes the return value but does not stop the rest
    // of the unload.
    switch (GProjectLoadMode)
    {
    case SND_E_LoadModeMap:
        bUnloaded = SND_fn_bUnloadMapLayer();
        break;
    case SND_E_LoadModeAtomic:
        bUnloaded = SND_fn_bDesInitAtomicDataLoad();
        break;
    case SND_E_LoadModeBank:
        bUnloaded = SND_fn_bUnloadBankLayer();
        break;
    default:
        SND_fn_vPrintError(0, kInvalidEventMode);
        break;
    }
    // Clearing the flag is what lets SND_fn_eCheckProjectDataLoadMode accept a new mode again.
    GProjectLoaded = 0;
    GProjectLoadMode = SND_E_LoadModeNone;
    SndToc_Free();
    SND_g_oVoiceManager.vUnloadProject();
    return bUnloaded;
}

// ---------------------------------------------------------------------------
// Look-ups by mode

s32 SND_fn_lResolveEventByEditorId(SND_tdstEvent** ppEvent, u32 ulEditorId)
{
    *ppEvent = nullptr;
    if (!GProjectLoaded)
    {
        SND_fn_vPrintError(
            0, "ERROR: Cannot resolve event pointer with editor Id, project has not been initialized yet.");
        return 0;
    }
    switch (GProjectLoadMode)
    {
    case SND_E_LoadModeMap:
        SND_fn_vResolveMapEventByEditorId(ppEvent, ulEditorId);
        break;
    case SND_E_LoadModeBank:
        SND_fn_vResolveBankEventByEditorId(ppEvent, ulEditorId);
        break;
    case SND_E_LoadModeAtomic:
        SND_fn_vResolveEventByEditorIdAtomic(ppEvent, ulEditorId);
        break;
    default:
        SND_fn_vPrintError(0, kInvalidResolveMode);
        break;
    }
    // The layers answer through the pointer, so a null there is the sign of not found. The result
    // is 1 or 0 accordingly.
    return *ppEvent ? 1 : 0;
}

// Unlike the event look-up above, this does not test GProjectLoaded. With no mode set it reports
// and returns null; with a mode chosen but no project loaded the call still goes to that mode's
// layer.
_SND_tdstResource* SND_fn_pResolveResourceById(u32 ulId)
{
    switch (GProjectLoadMode)
    {
    case SND_E_LoadModeMap:
        return SND_fn_pResolveMapResourceById(ulId);
    case SND_E_LoadModeBank:
        return SND_fn_pResolveBankResourceById(ulId);
    case SND_E_LoadModeAtomic:
        // The atomic store holds nothing in this configuration.
        return nullptr;
    default:
        SND_fn_vPrintError(0, kInvalidResolveMode);
        return nullptr;
    }
}

// The index is passed on unchanged, so its meaning belongs to the active layer.
// SND_fn_bInitBinaryEvent uses this to turn resource indexes into addresses.
void* SND_fn_pGetBinaryResource(u32 ulIndex)
{
    switch (GProjectLoadMode)
    {
    case SND_E_LoadModeMap:
        return SND_fn_pGetMapResource(ulIndex);
    case SND_E_LoadModeBank:
        return SND_fn_pGetBankResource(ulIndex);
    case SND_E_LoadModeAtomic:
        return nullptr;
    default:
        SND_fn_vPrintError(0, "ERROR: Cannot get binary resource, load mode is not valid.");
        return nullptr;
    }
}

// LinkedEventWord depends on this for its links, so the load mode must be set before events are
// initialised.
void* SND_fn_pGetBinaryEvent(u32 ulIndex)
{
    switch (GProjectLoadMode)
    {
    case SND_E_LoadModeMap:
        return SND_fn_pGetMapEvent(ulIndex);
    case SND_E_LoadModeBank:
        return SND_fn_pGetBankEvent(ulIndex);
    case SND_E_LoadModeAtomic:
        return nullptr;
    default:
        SND_fn_vPrintError(0, kInvalidEventMode);
        return nullptr;
    }
}

bool SND_fn_bReloadLocalisedData()
{
    SND_tdstApiBracket Bracket;
    // Nothing to reload is no failure: the language change stands.
    if (!GProjectLoaded || !SND_fn_bIsLocalised()) return true;
    switch (GProjectLoadMode)
    {
    case SND_E_LoadModeMap:
        // The map layer's failure reaches the caller, while the bank reload below gives no result
        // and counts as done.
        return SND_fn_bReloadLocalisedMaps();
    case SND_E_LoadModeBank:
        SND_fn_vReloadLocalisedBanks();
        return true;
    case SND_E_LoadModeAtomic:
        // The atomic store holds no localised data in this configuration.
        return true;
    default:
        SND_fn_vPrintError(0, kInvalidResolveMode);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Event fix-up

namespace
{
// An event reference: the event an index names, or none for -1.
u32 LinkedEventWord(u32 ulReference)
{
    // The test must come first, since -1 is a marker for no event and not an index to look up.
    if (ulReference == u32(-1)) return 0;
    return appPointerToWord(SND_fn_pGetBinaryEvent(ulReference));
}

// A table of Count entries of EntrySize bytes at an offset of the resource
// block; null for none, and false when it does not lie inside the block.
bool TableInBlock(const SND_tdstBankBlock* pBlock, u32 ulOffset, u32 ulCount, u32 ulEntrySize, u8** ppTable)
{
    *ppTable = nullptr;
    // A missing block is treated like an empty table: success with a null pointer, and the caller
    // then zeroes its count.
    if (ulCount == 0 || !pBlock || !pBlock->pBase) return true;
    // Added in 64 bits: offset 0xFFFFFFF0 with two 12-byte entries would wrap to 8 in 32 bits and
    // pass.
    if (u64(ulOffset) + u64(ulCount) * ulEntrySize > pBlock->ulSize) return false;
    *ppTable = pBlock->pBase + ulOffset;
    return true;
}

void PutTableWord(u8* pEntry, u32 ulValue)
{
    std::memcpy(pEntry, &ulValue, 4);
}
} // namespace

// Replaces the indexes and offsets of a freshly read event by address words, in place. It must run
// once per event, because a second run would take addresses for indexes. The result is false for
// an unknown type or a table outside the block; an index that finds nothing does not make it fail.
bool SND_fn_bInitBinaryEvent(SND_tdstEvent* pEvent, void* pResourceBlock)
{
    const auto* pBlock = static_cast<const SND_tdstBankBlock*>(pResourceBlock);
    bool bLinked = true;
    u8* pTable = nullptr;
    switch (pEvent->lType)
    {
    // For these five types the target is a resource index, with -1 for none.
    case 1:
    case 5:
    case 6:
    case 7:
    case 9:
        pEvent->ulTarget =
            pEvent->ulTarget == u32(-1) ? 0 : appPointerToWord(SND_fn_pGetBinaryResource(pEvent->ulTarget));
        break;
    case 2:
        pEvent->ulTarget = LinkedEventWord(pEvent->ulTarget);
        break;
    // These types have no link to resolve and succeed as they are.
    case 3:
    case 8:
    case 10:
        break;
    // Two event references: the target and the first extra word.
    case 4:
        pEvent->ulTarget = LinkedEventWord(pEvent->ulTarget);
        pEvent->a10_ulWords[0] = LinkedEventWord(pEvent->a10_ulWords[0]);
        break;
    // Word 0 is an event reference, word 1 the offset of the item table and word 2 its item count;
    // an item is 12 bytes.
    case 11:
        pEvent->a10_ulWords[0] = LinkedEventWord(pEvent->a10_ulWords[0]);
        // The item table's offset and count come from the file: checked first.
        bLinked = TableInBlock(pBlock, pEvent->a10_ulWords[1], pEvent->a10_ulWords[2], 12, &pTable);
        pEvent->a10_ulWords[1] = appPointerToWord(pTable);
        // Keeps the count in step with the table, so a loop over the items does not run on a null
        // pointer.
        if (!pTable) pEvent->a10_ulWords[2] = 0;
        // With the switch on, the event index at the start of an item is resolved into the word at
        // +4 and the index itself is kept: three items get addresses at bytes 4, 16 and 28. With
        // it off the items stay as read.
        if (pTable && SND_fn_ulGetEventTableSwitch())
            for (u32 i = 0; i < pEvent->a10_ulWords[2]; ++i)
                PutTableWord(pTable + i * 12 + 4, LinkedEventWord(SND_fn_ulEntryWord(pTable + i * 12, 0)));
        break;
    case 12:
        // Here the target holds the table's offset and word 0 its count. Entries are single words,
        // so the index is overwritten by the address.
        bLinked = TableInBlock(pBlock, pEvent->ulTarget, pEvent->a10_ulWords[0], 4, &pTable);
        pEvent->ulTarget = appPointerToWord(pTable);
        if (!pTable) pEvent->a10_ulWords[0] = 0;
        for (u32 i = 0; pTable && i < pEvent->a10_ulWords[0]; ++i)
            PutTableWord(pTable + i * 4, LinkedEventWord(SND_fn_ulEntryWord(pTable + i * 4, 0)));
        break;
    default:
        SND_fn_vReportError(22, "ERROR: Cannot init binary event, unknown event type.", 0);
        bLinked = false;
        break;
    }
    // The flag follows the result in both directions, so a loaded bit that came in with the
    // event's data is cleared on failure.
    if (bLinked)
        pEvent->ulFlags |= SND_C_ulEventLoaded;
    else
        pEvent->ulFlags &= ~SND_C_ulEventLoaded;
    return bLinked;
}
