// The console's save-data utility dialog and the memory-stick device
// controls. The dialog runs through its states 1 (starting), 2 (visible), 3
// (quitting) and 0 (done): it moves from 1 to 2 at the next status read, does
// its work at the first update while visible, and reaches 0 at its shutdown.
// Saves live under "ms0:/<game name>/<save name>/<file name>"; the key is
// ignored. The stick is in while its folder is there (and a test has not
// taken it out); a save makes only the game's folder and the save's, never
// the stick's. A save writes a new file beside the old one, under a name of
// the writer's own, and renames it over the old one only once every byte is
// on the disc (a full or write-protected stick leaves the old save as it was
// and answers "no space" or an access error). A save into a free slot is
// made whole beside the slots and renamed into the slot, which succeeds only
// while no other program's save got there first: "new data" then takes the
// next free slot, and with none left the save fails with an access error.
// A slot folder holding only what a cut save left is free. The free space is
// that of the file system holding the stick's folder unless a test set one.
// The list save shows a "new data" entry first (the first free slot of the
// name list, while one is free) and then the existing saves; the load and
// delete lists show the existing saves. Each save is listed with the title
// and detail the save wrote beside its file (kSavedataParamFile) and the date
// it was written. The list modes are shown over the game and steered by the
// player on the pad (savedata_dialog.h), the focus starting on the block's
// focus (0: the first entry); picking an existing save in the save or delete
// list asks first. A test may instead pick a slot, or the focused entry, at
// the first update; replacing a save then takes the test's answer ("no"
// unless it answers "yes", the dialog ending as cancelled). A test can script
// the result (or an abort) instead of the work, remove the stick and set its
// free space.
#pragma once

#include "platform/host/kernel/psp_utility.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct PspUtilitySavedataFileData
{
    void* buf;
    uint32_t bufSize;
    uint32_t size;
    int32_t unknown;
};

struct PspUtilitySavedataSFOParam
{
    char title[128];
    char savedataTitle[128];
    char detail[1024];
    uint8_t parentalLevel;
    uint8_t unknown[3];
};

struct PspUtilitySavedataListSaveNewData
{
    PspUtilitySavedataFileData icon0;
    char* title;
};

// The size query's records.
struct SceUtilitySavedataMsFreeInfo
{
    int32_t clusterSize;
    int32_t freeClusters;
    int32_t freeSpaceKB;
    char freeSpaceStr[8];
};
static_assert(sizeof(SceUtilitySavedataMsFreeInfo) == 20);

struct SceUtilitySavedataMsDataInfo
{
    char gameName[13];
    char pad[3];
    char saveName[20];
    int32_t info[7];
};
static_assert(sizeof(SceUtilitySavedataMsDataInfo) == 64);

struct SceUtilitySavedataUsedDataInfo
{
    int32_t usedClusters;
    int32_t usedSpaceKB;
    char usedSpaceStr[8];
    int32_t usedSpace32KB;
    char usedSpace32Str[8];
};
static_assert(sizeof(SceUtilitySavedataUsedDataInfo) == 28);

constexpr int32_t PSP_UTILITY_SAVEDATA_SAVE = 3;
constexpr int32_t PSP_UTILITY_SAVEDATA_LISTLOAD = 4;
constexpr int32_t PSP_UTILITY_SAVEDATA_LISTSAVE = 5;
constexpr int32_t PSP_UTILITY_SAVEDATA_LISTDELETE = 6;
constexpr int32_t PSP_UTILITY_SAVEDATA_DELETE = 7;
constexpr int32_t PSP_UTILITY_SAVEDATA_SIZES = 8;

// The parameter block. Its size field says 1536, the console's size; on this
// host its pointers are wider, so the record itself is larger.
constexpr uint32_t kSavedataParamSize = 1536;
struct SceUtilitySavedataParam
{
    SceUtilityDialogBase base;
    int32_t mode;
    int32_t unknown1;
    int32_t overwrite;
    char gameName[13];
    char reserved[3];
    char saveName[20];
    char (*saveNameList)[20]; // ends at an empty entry
    char fileName[13];
    char reserved1[3];
    void* dataBuf;
    uint32_t dataBufSize;
    uint32_t dataSize;
    PspUtilitySavedataSFOParam sfoParam;
    PspUtilitySavedataFileData icon0FileData;
    PspUtilitySavedataFileData icon1FileData;
    PspUtilitySavedataFileData pic1FileData;
    PspUtilitySavedataFileData snd0FileData;
    PspUtilitySavedataListSaveNewData* newData;
    int32_t focus; // 0 the first entry, or kSavedataFocusSaveName
    int32_t abortStatus;
    SceUtilitySavedataMsFreeInfo* msFree;
    SceUtilitySavedataMsDataInfo* msData;
    SceUtilitySavedataUsedDataInfo* utilityData;
    uint8_t key[16];
    uint32_t secureVersion;
    int32_t multiStatus;
};

// Save-data results (low byte per group: 01 no stick, 03 stick full, 06 no data).
constexpr int32_t kSavedataLoadNoMemoryStick = int32_t(0x80110301);
constexpr int32_t kSavedataLoadNoData = int32_t(0x80110306);
// A load list with nothing in it: the dialog said so, and no slot was chosen.
constexpr int32_t kSavedataLoadNothingListed = int32_t(0x80110307);
constexpr int32_t kSavedataDeleteNoMemoryStick = int32_t(0x80110341);
constexpr int32_t kSavedataDeleteNoData = int32_t(0x80110347);
constexpr int32_t kSavedataSaveNoMemoryStick = int32_t(0x80110381);
constexpr int32_t kSavedataSaveNoSpace = int32_t(0x80110383);
constexpr int32_t kSavedataSizeNoMemoryStick = int32_t(0x801103C1);

// A list's focus on the save that the block's save name names (the first
// entry when that save is not listed).
constexpr int32_t kSavedataFocusSaveName = -1;

// Device controls.
constexpr uint32_t kMsDevctlInserted = 0x02425823;  // "fatms0:": 1 when a stick is in
constexpr uint32_t kMsDevctlFreeSpace = 0x02425818; // "ms0:": the free-space record's address in the input

struct SceMsFreeSpace
{
    uint32_t maxClusters;
    uint32_t freeClusters;
    uint32_t maxSectors;
    uint32_t sectorSize;
    uint32_t sectorsPerCluster;
};

extern "C"
{
    int32_t sceUtilitySavedataInitStart(SceUtilitySavedataParam* Params);
    int32_t sceUtilitySavedataGetStatus();
    int32_t sceUtilitySavedataUpdate(int32_t Steps);
    int32_t sceUtilitySavedataShutdownStart();
    int32_t sceIoDevctl(const char* Device, uint32_t Command, void* InData, int32_t InLength, void* OutData,
                        int32_t OutLength);
}

// The texts of a save, written beside its file at each save: the block's
// title (128 bytes), save title (128) and detail (1024), each zero-filled,
// then the parental level (1 byte).
constexpr const char* kSavedataParamFile = "PARAM.BIN";
constexpr size_t kSavedataParamFileSize = 128 + 128 + 1024 + 1;

// The player's pick in a list mode (ChooseSavedataEntry): the dialog that the
// player steers, or, for tests, the focused entry at once.
constexpr int32_t kSavedataPlayerSteers = -1;
constexpr int32_t kSavedataFocusedEntry = -2;

namespace host
{
void WriteSavedataParam(const PspUtilitySavedataSFOParam& Texts, uint8_t (&Bytes)[kSavedataParamFileSize]);
// False, Texts untouched, unless Size is the file's size; each text ends at
// its first zero or at its field's end.
bool ReadSavedataParam(const uint8_t* Bytes, size_t Size, PspUtilitySavedataSFOParam& Texts);

// The stick: present, cluster size, free clusters (total clusters 4096
// more); a cluster size of 0 reports the stick folder's real free space.
void SetMemoryStick(bool Present, int32_t ClusterSize = 0, int32_t FreeClusters = 0);
// The pick in a list mode: an index into the block's name list, or one of
// the two above.
void ChooseSavedataEntry(int32_t Index);
// The answer when a test's pick would replace a save.
void AnswerSavedataReplace(bool Replace);
// How often the save list asked whether to replace a save since the reset.
int32_t SavedataReplaceQuestions();
// The next dialog ends with Result (and AbortStatus) without doing its work.
void ScriptSavedataOutcome(int32_t Result, int32_t AbortStatus = 0);
// The next start is refused.
void RefuseSavedataStart();
// Stick in with its folder's free space, the player steering, replacing
// declined, nothing scripted, no dialog running or shown.
void ResetSavedata();
// Dialogs started since the reset.
int32_t SavedataStarts();

// What the program last read from or wrote to a save's data file: its bytes'
// hash, or that the slot had none. A plain save over a file that differs
// from it (another profile put in the slot since, a stick swapped) asks
// before it replaces that file.
struct SavedataIdentity
{
    bool Present = false;
    uint64_t Hash = 0;
    bool operator==(const SavedataIdentity& Other) const
    {
        return Present == Other.Present && (!Present || Hash == Other.Hash);
    }
};
// The identity of Size bytes of a data file.
SavedataIdentity IdentityOfSavedata(const void* Data, size_t Size);
// Whether a plain save may write over a slot whose file is Now without
// asking, given what the program knew of it (Known null: the slot was never
// read or written): a file that is gone, or the one known, is saved over.
bool SavedataSaveMayReplace(const SavedataIdentity* Known, const SavedataIdentity& Now);
// The identities known, by "<game>/<save>", as carried across a relaunch in
// the environment (HALVORN_SAVES_SEEN): "<game>/<save>=<16 hex digits>" or
// "=-" for a slot without a file, entries separated by ';'. The decoder
// takes at most 64 entries and skips any it cannot read.
std::string EncodeSavedataSeen(const std::map<std::string, SavedataIdentity>& Seen);
std::map<std::string, SavedataIdentity> DecodeSavedataSeen(const std::string& Text);
} // namespace host
