/*
 * Runs the console's save-data dialog as a small state machine. An operation clears the parameter
 * block through Prepare, fills in what its mode needs and hands over to Start, which gives the
 * screen, sound and volatile memory to the dialog. Update then follows the dialog's state each
 * frame until Finish turns the result into Status, the one value callers poll. Record is the
 * buffer in between: a save packs the profile into it, and a load unpacks it only after the dialog
 * has succeeded. Setup must come before any operation.
 */
#include "platform/psp/save/save_data_manager.h"

#include "engine/actor/map_list.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/display/psp_ge.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/kernel/psp_kernel.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/save/save_data_images.h"

#include "core/base/trace.h"
#include "core/text/localize.h"
#include "core/text/output_device.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{

FPSPSaveDataManager* GSaveDataManager = nullptr;

// The program's fixed save-data key (the console encrypts "DATA.BIN" with
// it; the host ignores it). Every build that reads the same stick keeps it.
const u8 kSaveDataKey[16] = {0x48, 0x61, 0x6C, 0x76, 0x6F, 0x72, 0x6E, 0x2D,
                             0x50, 0x72, 0x6F, 0x66, 0x69, 0x6C, 0x65, 0x31};

// The GE reads lists from console memory only: the dialog's list lies in
// user main memory, taken on first use.
constexpr u32 kDialogListBytes = 32 * 1024;
u8* DialogList()
{
    static u8* List = static_cast<u8*>(host::CarveUserMemory(kDialogListBytes, 64, "save dialog list"));
    return List;
}

void CopyText(char* Out, size_t Size, const char* Text)
{
    std::snprintf(Out, Size, "%s", Text ? Text : "");
}

} // namespace

FPSPSaveDataManager* FPSPSaveDataManager::Get()
{
    if (!GSaveDataManager)
    {
        // No constructor runs, so the manager has to stay a type for which all-zero bytes are a
        // valid state. When memory is short the global stays null and the next call tries again.
        void* Memory = ::operator new(sizeof(FPSPSaveDataManager), std::nothrow);
        if (!Memory) return nullptr;
        std::memset(Memory, 0, sizeof(FPSPSaveDataManager));
        GSaveDataManager = static_cast<FPSPSaveDataManager*>(Memory);
    }
    return GSaveDataManager;
}

// Pointers handed out by Get are dead after this. A later Get makes a zeroed manager that needs
// Setup again, or the check in Prepare fails.
void FPSPSaveDataManager::Release()
{
    ::operator delete(GSaveDataManager);
    GSaveDataManager = nullptr;
}

void FPSPSaveDataManager::Setup(const char* ProductID, const char* Title, const char* EmptyProfile)
{
    // This also wipes Params, the block a dialog was started with, and the results of the last
    // size query, so it must not run while a dialog is up.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    DialogStatus = LastDialogStatus = 0;
    Status = SAVEDATA_Ready;
    NameReturn = nullptr;
    CopyText(FileName, sizeof(FileName), "DATA.BIN");
    CopyText(GameName, sizeof(GameName), ProductID);
    CopyText(TitleName, sizeof(TitleName), Title);
    ConvertToUtf8(EmptyProfile ? EmptyProfile : "", EmptyProfileText, s32(sizeof(EmptyProfileText)));
    sceUtilityGetSystemParamInt(PSP_SYSTEMPARAM_ID_INT_LANGUAGE, &SystemLanguage);
    // In the console's language ids 0 is Japanese and 10 and 11 are the two Chinese ones; these
    // give 0, and any other language, such as English (1), gives 1.
    ButtonSwap = (SystemLanguage == 0 || SystemLanguage == 10 || SystemLanguage == 11) ? 0 : 1;
    CopyText(LanguageSuffix, sizeof(LanguageSuffix), "int");
    // Slots are named "0int" to "4int". The array has one row more than there are slots; the
    // memset above leaves it empty, and it ends the list for the dialog.
    for (s32 i = 0; i < kSaveSlotCount; i++)
        std::snprintf(SaveNameList[i], sizeof(SaveNameList[i]), "%d%s", i, LanguageSuffix);
    m_bInitied = 1;
}

// Every operation begins here, so nothing of the previous dialog survives: focus, slot name, list
// and buffers are all zero again. Callers must set their own fields, NameReturn and LoadTarget
// included, after this call and not before it.
void FPSPSaveDataManager::Prepare(s32 Mode)
{
    check(m_bInitied);
    std::memset(&Params, 0, sizeof(Params));
    Params.base.size = kSavedataParamSize;
    Params.base.language = SystemLanguage;
    Params.base.buttonSwap = ButtonSwap;
    Params.base.graphicsThread = 17;
    Params.base.accessThread = 19;
    Params.base.fontThread = 18;
    Params.base.soundThread = 16;
    std::memcpy(Params.gameName, GameName, sizeof(Params.gameName));
    Params.overwrite = 1;
    std::memcpy(Params.key, kSaveDataKey, sizeof(Params.key));
    Params.secureVersion = 0;
    Params.mode = Mode;
    // Without this a save that follows a load would still have a target, and Finish would unpack
    // the saved record into that profile.
    LoadTarget = nullptr;
    // Only the list dialogs name the slot they chose: another dialog (the
    // size query before a save) must not write its empty name over the
    // loaded profile's slot.
    NameReturn = nullptr;
}

// Serves both directions: a save sends these bytes, while a load needs the buffer and its size for
// the dialog to read into. Record belongs to the manager, so it outlives the call that starts the
// dialog.
void FPSPSaveDataManager::FillDataBuffer(FUserConfig& Profile)
{
    WriteUserConfig(Profile, Record);
    CopyText(Params.fileName, sizeof(Params.fileName), FileName);
    Params.dataBuf = Record;
    Params.dataBufSize = kUserConfigSize;
    Params.dataSize = kUserConfigSize;
}

void FPSPSaveDataManager::SaveDetails(FUserConfig& Profile)
{
    // One byte less than the field is copied, and the zero left by Prepare ends the name. The slot
    // is thus the one a list dialog last wrote into UserID.
    std::memcpy(Params.saveName, Profile.UserID, sizeof(Params.saveName) - 1);
    FillDataBuffer(Profile);
    CopyText(Params.sfoParam.title, sizeof(Params.sfoParam.title), TitleName);
    CopyText(Params.sfoParam.savedataTitle, sizeof(Params.sfoParam.savedataTitle), SaveDataTitle);
    Params.sfoParam.parentalLevel = 1;
    const FSaveDataImage& Icon = SaveDataIcon();
    Params.icon0FileData = {const_cast<u8*>(Icon.Data), Icon.Size, Icon.Size, 0};
    const FSaveDataImage& Picture = SaveDataBackground();
    Params.pic1FileData = {const_cast<u8*>(Picture.Data), Picture.Size, Picture.Size, 0};

    const s32 Continue = Profile.ContinueMap;
    const s32 Last = FMapList::GetLastIndex();
    char Chapter[1024] = "";
    // Row 0 and the last row get no chapter, only the map name. For the others the key counts from
    // one: chapter 0 looks up "Chapter01".
    if (Continue != 0 && Continue != Last)
    {
        char Key[32];
        std::snprintf(Key, sizeof(Key), "Chapter%02d", FMapList::GetChapterByIndex(Continue) + 1);
        CopyText(Chapter, sizeof(Chapter), Localize("HUD", Key, "Localization\\HUD"));
    }
    const char* MapName = FMapList::GetMapNameByIndex(Continue);
    const char* Map = MapName ? Localize("HUD", MapName, "Localization\\HUD") : "";
    const size_t MapLength = std::strlen(Map);
    char Text[1024];
    // The 3 stands for " - ". It is counted even without a chapter, which only makes the limit a
    // little stricter. A text that is too long is replaced by a visible message instead of being
    // cut.
    if ((Chapter[0] ? std::strlen(Chapter) + MapLength + 3 : MapLength + 3) >= 1016)
        CopyText(Text, sizeof(Text), "<Localized Chapter and/or Map names too long!>");
    else if (Chapter[0])
        std::snprintf(Text, sizeof(Text), "%s - %s", Chapter, Map);
    else
        CopyText(Text, sizeof(Text), Map);
    char* Detail = Params.sfoParam.detail;
    const s32 Used = ConvertToUtf8(Text, Detail, s32(sizeof(Params.sfoParam.detail)));
    char Percent[32];
    // The campaign helper guards the (map count - 1) divisor.
    std::snprintf(Percent, sizeof(Percent), " (%d%%)", FMapList::GetCampaignProgress(Continue));
    // The percentage is appended over the terminator of the first part, with the room that is
    // left. If fewer than five bytes remain, ConvertToUtf8 adds nothing but a terminator.
    ConvertToUtf8(Percent, Detail + Used, s32(sizeof(Params.sfoParam.detail)) - Used);
}

s32 FPSPSaveDataManager::Save(FUserConfig& Profile)
{
    Prepare(PSP_UTILITY_SAVEDATA_SAVE);
    // The 11 limits the title to ten characters, far below the size of the field. It must be set
    // before SaveDetails, which copies it into the parameters.
    CopyText(SaveDataTitle, 11, Profile.ProfileName);
    SaveDetails(Profile);
    return Start();
}

s32 FPSPSaveDataManager::ListSave(FUserConfig& Profile)
{
    Prepare(PSP_UTILITY_SAVEDATA_LISTSAVE);
    CopyText(SaveDataTitle, 11, Profile.ProfileName);
    // The player picks the slot in the dialog, so its name is known only at the end; Finish writes
    // it here. The profile must therefore stay alive until the dialog is done.
    NameReturn = Profile.UserID;
    Params.saveNameList = SaveNameList;
    Params.focus = 0;
    SaveDetails(Profile);
    const FSaveDataImage& Icon = SaveDataNewIcon();
    NewData.icon0 = {const_cast<u8*>(Icon.Data), Icon.Size, Icon.Size, 0};
    NewData.title = EmptyProfileText;
    Params.newData = &NewData;
    return Start();
}

s32 FPSPSaveDataManager::ListLoad(FUserConfig& Profile)
{
    Prepare(PSP_UTILITY_SAVEDATA_LISTLOAD);
    NameReturn = Profile.UserID;
    Params.saveNameList = SaveNameList;
    FillDataBuffer(Profile);
    // Marks this dialog as one whose record has to be unpacked. The profile itself is not touched
    // until Finish.
    LoadTarget = &Profile;
    return Start();
}

s32 FPSPSaveDataManager::ListDelete()
{
    Prepare(PSP_UTILITY_SAVEDATA_LISTDELETE);
    Params.saveNameList = SaveNameList;
    // Offered after a load that could not read its save: the list opens on
    // that save, not on the first (perhaps intact) one.
    if (DamagedSlot[0])
    {
        // DamagedSlot is used once and then cleared, so a later delete list opens at its default
        // place.
        Params.focus = kSavedataFocusSaveName;
        std::memcpy(Params.saveName, DamagedSlot, sizeof(Params.saveName));
        std::memset(DamagedSlot, 0, sizeof(DamagedSlot));
    }
    return Start();
}

s32 FPSPSaveDataManager::Delete()
{
    Prepare(PSP_UTILITY_SAVEDATA_DELETE);
    return Start();
}

s32 FPSPSaveDataManager::QuerySizes()
{
    Prepare(PSP_UTILITY_SAVEDATA_SIZES);
    std::memset(&MsFreeInfo, 0, sizeof(MsFreeInfo));
    std::memset(&MsDataInfo, 0, sizeof(MsDataInfo));
    std::memset(&UtilityDataInfo, 0, sizeof(UtilityDataInfo));
    std::memcpy(MsDataInfo.gameName, GameName, sizeof(MsDataInfo.gameName));
    // Sizes are asked for slot name "0"; the answers land in the three manager members set below,
    // where HasFreeSpace later reads MsFreeInfo.
    CopyText(MsDataInfo.saveName, sizeof(MsDataInfo.saveName), "0");
    Params.msFree = &MsFreeInfo;
    Params.msData = &MsDataInfo;
    Params.utilityData = &UtilityDataInfo;
    return Start();
}

s32 FPSPSaveDataManager::Start()
{
    // Sound goes first, then the screen is made ready, and the volatile memory is given up last,
    // right before the dialog starts. Update reverses the mute and the unlock when the dialog
    // quits.
    if (GSoundOutputMute) GSoundOutputMute(1);
    for (s32 i = 0; i < 5; i++)
        sceDisplayWaitVblankStart();
    // Under the GE's lock, as the GE draws: the display never shows it half cleared.
    host::ClearVideoMemory(kCommunicationStructureVramOffset);
    sceGuInit();
    FPSPRenderInterface::GTextureFunctionLost = 1;
    sceGuStart(GU_DIRECT, DialogList(), kDialogListBytes);
    sceGuDispBuffer(480, 272, 0x44000, 512);
    sceGuFinish();
    sceGuSync(0, 0);
    sceGuDisplay(1);
    qelVolatileUnlock(false);
    if (sceUtilitySavedataInitStart(&Params) < 0)
    {
        // A refused dialog never reaches the quit state in Update, so the memory and the sound are
        // taken back here. The Failed status lets a polling caller finish.
        qelVolatileLock();
        if (GSoundOutputMute) GSoundOutputMute(0);
        Status = SAVEDATA_Failed;
        return 0;
    }
    Status = SAVEDATA_Running;
    return 1;
}

// Bits 6 and 7 of the code pick the group and the low four bits the cell. For 0x80110383 the group
// is 2 (save) and the cell 3, which gives 5, SAVEDATA_StickFull. Cells of -1 fall through to
// Failed.
s32 ClassifySaveDataResult(s32 Result)
{
    if (Result == 0) return SAVEDATA_Success;
    if (Result == 1) return SAVEDATA_Cancelled;
    const u32 Code = u32(Result);
    const u32 Low = Code & 0xF;
    // The cells of the console's table (load, delete, save and size groups,
    // codes 01 to 0b); anything else, a code the table leaves open, is a
    // failure rather than a dialog whose status never leaves "running".
    static const s8 Load[12] = {-1, 7, 4, -1, -1, 4, 6, 4, 4, -1, -1, 4};
    static const s8 Delete[12] = {-1, 7, 4, -1, 4, 4, -1, 4, 4, -1, -1, 4};
    static const s8 Save[12] = {-1, 7, 4, 5, 4, 4, -1, -1, 4, -1, -1, 4};
    static const s8 Size[12] = {-1, 7, 4, -1, -1, 4, -1, 4, 4, -1, -1, 4};
    static const s8* const Groups[4] = {Load, Delete, Save, Size};
    if ((Code & 0xFFFFFF00u) == 0x80110300u && (Code & 0x30) == 0 && Low <= 0xB)
    {
        const s8 Status = Groups[(Code >> 6) & 3][Low];
        if (Status > 0) return Status;
    }
    return SAVEDATA_Failed;
}

void FPSPSaveDataManager::Finish(s32 Result)
{
    // Result 2 says only that the dialog was aborted; the reason is in abortStatus and is
    // classified in its place.
    if (Result == 2) Result = Params.abortStatus;
    const s32 NewStatus = ClassifySaveDataResult(Result);
    if (Params.mode == PSP_UTILITY_SAVEDATA_LISTLOAD)
    {
        std::memset(DamagedSlot, 0, sizeof(DamagedSlot));
        if (NewStatus == SAVEDATA_NoData) std::memcpy(DamagedSlot, Params.saveName, sizeof(DamagedSlot) - 1);
    }
    // This stands before the slot name is returned: a damaged record leaves early, so the profile
    // keeps its old UserID as well as its old settings.
    if (Result == 0 && LoadTarget && !ReadUserConfig(Record, Params.dataSize, *LoadTarget))
    {
        // A stored record of another size, or with a field out of range, is
        // a damaged profile: nothing of it is applied.
        if (GLogDevice)
            GLogDevice->CategoryPrintf(NAME_Warning, "Save data: ms0:/%s/%.*s/%s is damaged (%u bytes)",
                                       GameName, s32(sizeof(Params.saveName)), Params.saveName, FileName,
                                       Params.dataSize);
        std::memcpy(DamagedSlot, Params.saveName, sizeof(DamagedSlot) - 1);
        Status = SAVEDATA_Damaged;
        return;
    }
    if ((NewStatus == SAVEDATA_Success || NewStatus == SAVEDATA_NoData) && NameReturn)
    {
        // The target must be at least as large as saveName, since its last byte is written too.
        // After a cancel or another failure the old slot name stays.
        std::memcpy(NameReturn, Params.saveName, sizeof(Params.saveName) - 1);
        NameReturn[sizeof(Params.saveName) - 1] = 0;
    }
    Status = NewStatus;
}

void FPSPSaveDataManager::Update()
{
    // Between dialogs this returns at once, so it can be called every frame.
    if (Status != SAVEDATA_Running) return;
    DialogStatus = sceUtilitySavedataGetStatus();
    switch (DialogStatus)
    {
    case PSP_UTILITY_DIALOG_INIT:
        PowerCallback_UnregisterAll();
        sceKernelDelayThread(100000);
        break;
    case PSP_UTILITY_DIALOG_VISIBLE:
        sceUtilitySavedataUpdate(2);
        break;
    // Status stays Running here although the dialog is closing. Only a later call that sees the
    // NONE state fetches the result, by which time memory and sound are already back.
    case PSP_UTILITY_DIALOG_QUIT:
        sceUtilitySavedataShutdownStart();
        PowerCallback_RegisterPowerCallback();
        qelVolatileLock();
        if (GSoundOutputMute) GSoundOutputMute(0);
        break;
    case PSP_UTILITY_DIALOG_NONE:
        Finish(Params.base.result);
        break;
    default:
        break;
    }
    LastDialogStatus = DialogStatus;
}

bool FPSPSaveDataManager::IsMemoryStickInserted()
{
    s32 Present = 0;
    // Both tests are needed: the call can succeed and still report that no stick is present.
    return sceIoDevctl("fatms0:", kMsDevctlInserted, nullptr, 0, &Present, sizeof(Present)) >= 0 &&
           Present == 1;
}

bool FPSPSaveDataManager::GetFreeSpace(u32& TotalClusters, u32& FreeClusters, u32& SectorSize,
                                       u32& SectorsPerCluster)
{
    SceMsFreeSpace Space = {};
    // The command takes the address of a pointer to the result block, not the block itself, hence
    // the extra variable and its size.
    SceMsFreeSpace* Address = &Space;
    if (sceIoDevctl("ms0:", kMsDevctlFreeSpace, &Address, sizeof(Address), nullptr, 0) < 0) return false;
    TotalClusters = Space.maxClusters;
    FreeClusters = Space.freeClusters;
    SectorSize = Space.sectorSize;
    SectorsPerCluster = Space.sectorsPerCluster;
    return true;
}

s32 ConvertToUtf8(const char* Text, char* Out, s32 Length)
{
    s32 Used = 0;
    // A step writes at most two bytes, so stopping four short of Length always leaves room for the
    // terminator. With Length 4 or less the text comes out empty, and with 0 nothing is written.
    for (const u8* P = reinterpret_cast<const u8*>(Text); *P && Used < Length - 4; P++)
    {
        if (P[0] == '\\' && P[1] == 'n')
        {
            Out[Used++] = '\n';
            P++;
        }
        else if (*P >= 0x80)
        {
            // The byte is taken as a Latin-1 code: 0xE9 becomes 0xC3 0xA9.
            Out[Used++] = char(0xC0 | (*P >> 6));
            Out[Used++] = char(0x80 | (*P & 0x3F));
        }
        else
            Out[Used++] = char(*P);
    }
    if (Length > 0) Out[Used] = 0;
    return Used;
}
