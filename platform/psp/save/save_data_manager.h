// The save-data manager: drives the console's save-data dialog for the
// player profile. One operation at a time (save, list save, list load, list
// delete, delete, size query) fills the dialog's parameter block and starts
// the dialog; Update pumps it once a frame and reduces its outcome to one
// status code. The only file is "DATA.BIN", the 152-byte profile record.
//
// Costs: one manager (created on first use); while a dialog runs, the
// volatile-memory arena is released, the power callback unregistered and the
// sound output muted.
#pragma once

#include "platform/host/save/psp_savedata.h"
#include "platform/psp/base/user_config.h"

enum ESaveDataStatus : s32
{
    SAVEDATA_Running = 0,
    SAVEDATA_Ready = 1,
    SAVEDATA_Success = 2,
    SAVEDATA_Cancelled = 3,
    SAVEDATA_Failed = 4,
    SAVEDATA_StickFull = 5,
    SAVEDATA_NoData = 6,
    SAVEDATA_NoStick = 7,
    // A load read a record that is not a whole profile, or one with a field
    // out of range: the profile was left as it was.
    SAVEDATA_Damaged = 8,
};

constexpr s32 kSaveSlotCount = 5;

struct FPSPSaveDataManager
{
    // The one manager, created and zero-filled on first use.
    static FPSPSaveDataManager* Get();
    static void Release();

    // Zeroes the manager and readies it: the product identifier (12
    // characters kept), the title (127) and the "empty profile" text.
    void Setup(const char* ProductID, const char* Title, const char* EmptyProfile);
    // Each starts the dialog: 1 when it started, 0 (status 4) when refused.
    s32 Save(FUserConfig& Profile);
    s32 ListSave(FUserConfig& Profile);
    s32 ListLoad(FUserConfig& Profile);
    s32 ListDelete();
    s32 Delete();
    s32 QuerySizes();
    // Once a frame while the dialog runs.
    void Update();
    static bool IsMemoryStickInserted();
    static bool GetFreeSpace(u32& TotalClusters, u32& FreeClusters, u32& SectorSize, u32& SectorsPerCluster);

    SceUtilitySavedataMsFreeInfo MsFreeInfo;
    SceUtilitySavedataMsDataInfo MsDataInfo;
    SceUtilitySavedataUsedDataInfo UtilityDataInfo;
    s32 Status;
    char LanguageSuffix[4];
    u8 m_bInitied;
    s32 DialogStatus;
    s32 LastDialogStatus;
    s32 SystemLanguage;
    s32 ButtonSwap;
    char* NameReturn; // the profile's UserID while a list dialog runs
    char GameName[13];
    char SaveDataTitle[128];
    char EmptyProfileText[128];
    char FileName[13];
    char TitleName[128];
    char SaveNameList[kSaveSlotCount + 1][20];
    SceUtilitySavedataParam Params;
    PspUtilitySavedataListSaveNewData NewData;

private:
    void Prepare(s32 Mode);
    void SaveDetails(FUserConfig& Profile);
    void FillDataBuffer(FUserConfig& Profile);
    s32 Start();
    void Finish(s32 Result);

    // The stored record the dialog reads or writes; a load is read back
    // into the profile field by field.
    u8 Record[kUserConfigSize];
    FUserConfig* LoadTarget;
    // The slot of the last load that found its save missing or damaged: the
    // delete list offered next opens on it.
    char DamagedSlot[20];
};

// Copies 8-bit text into Out: backslash-n becomes a newline, bytes from 0x80
// become two UTF-8 bytes; stops at the terminator or once Out holds
// Length - 4 bytes. Returns the bytes written, terminator excluded.
s32 ConvertToUtf8(const char* Text, char* Out, s32 Length);

// The status for a finished dialog's result (result 2: the abort status).
s32 ClassifySaveDataResult(s32 Result);
