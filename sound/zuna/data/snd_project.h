// The sound project: the descriptor file (the project name plus ".SP5") that
// the game loads once at start-up, its checks, the hand-over of its settings
// and tables, and the load mode that decides where events and resources are
// found at run time: in the sound maps of a maps big file (MAP, snd_maps.h),
// in banks and bank sets (BANK), or all at once (ATOMIC, refused by this
// configuration). The mode-independent look-ups dispatch by mode.
//
// The descriptor is a 324-byte header (SND_tdstProjectHeader) and a data
// block anywhere after it; every table of the header is an {offset, count}
// pair into the data block, turned into an address word once checked. The
// data block lives only while the project loads: its tables are copied by
// their owners. Everything runs on the game thread under the API hooks.
#pragma once

#include "sound/zuna/base/interface.h"

// Load-mode state.
extern u32 GProjectLoadModeSet;
extern s32 GProjectLoadMode; // SND_eLoadMode
extern u32 GProjectLoaded;

constexpr u32 SND_C_ulProjectHeaderSize = 324;
constexpr u32 SND_C_ulProjectNameLength = 32;
// Record sizes of the header's tables, as their owners read them: tables 3
// and 4 are checked with the settings store's 260-byte track value records
// and 16-byte registered sound records (settings.h).
constexpr u32 SND_C_ulReverbPresetRecordSize = 24;
constexpr u32 SND_C_ulOcclusionRecordSize = 8;
constexpr u32 SND_C_ulBankSetRecordSize = 48;
constexpr u32 SND_C_ulBankReferenceSize = 44;
constexpr u32 SND_C_ulBankSetNameSize = 36;
// The atomic kind whose two atomic tables are present.
constexpr u32 SND_C_ulAtomicTablesPresent = 2;

// Mode requests: 0, or the refusals.
constexpr s32 SND_C_lModeRefused = s32(0x80070057);
constexpr s32 SND_C_lModeLocked = s32(0x80070005);

s32 SND_fn_vSetProjectDataLoadMode(s32 lMode);
s32 SND_fn_eCheckProjectDataLoadMode(s32 lMode);
const char* SND_fn_pGetProjectName();
bool SND_fn_bLoadProjectSnd(const char* szName);
bool SND_fn_bCheckProjectHeader(const SND_tdstProjectHeader* pHeader);
// The resource whose first word is the id among the loaded data, by mode.
_SND_tdstResource* SND_fn_pResolveResourceById(u32 ulId);

// A table of a header checked and turned into an address word: false when
// offset + count x record size runs past the data block, or when the offset
// is not a multiple of the alignment (tables of word records are read as
// words), the pair then cleared. A count of 0 or no data block clears the
// pair and is no fault.
bool SND_fn_bFixUpTable(SND_tdstTablePair* pPair, u8* pData, u32 ulDataSize, u32 ulRecordSize,
                        u32 ulAlignment = 4);
// Step 8 of the load on a header read from a file: every table (bank-set
// records and their bank references included) checked and fixed up, the
// name table checked. False, reported, for a table outside the data block,
// an unterminated bank-set or bank name, or a name table of size 0.
bool SND_fn_bFixUpProjectTables(SND_tdstProjectHeader* pHeader, u8* pData);

// The bank layer's entries (banks and bank sets) are declared with it.
#include "sound/zuna/data/snd_banks.h"
