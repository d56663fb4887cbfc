/*
 * Carries out the engine's queued profile requests through the save-data manager and moves
 * settings between the stored record and the running game. TickSubsystem pumps the manager and
 * passes the current request to RunRequest, which starts a dialog on one tick and turns its status
 * into a result on a later one. GetUserConfig fills the record from the game before a save, and
 * SetUserConfig pushes the record into the game after a load or reset. The record returned by
 * Config is shared by all of this, and its bLoaded and bActive flags tell whether it holds a
 * usable profile.
 */
#include "platform/psp/save/save_game_device.h"

#include "core/base/program_variant.h"
#include "engine/actor/map_list.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/net_session.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/save/campaign_progress.h"

#include "core/base/trace.h"
#include "core/text/config_cache.h"
#include "core/text/localize.h"
#include "core/text/output_device.h"
#include "core/text/parse.h"

#include <cstdio>
#include <cstring>

// The game's side of the profile is reached only through this hook. While it is null or answers
// null, the transfers do nothing and the map getters answer -1.
FPlayerProfileAccess* (*GFindPlayerProfile)() = nullptr;
s32 GProfileSettingsApplied = 0;

namespace
{

UPSPSaveGameDevice* GPSPSaveGameDevice = nullptr;

constexpr u32 kProfileBytesNeeded = 0x60000;

FPlayerProfileAccess* FindProfile()
{
    return GFindPlayerProfile ? GFindPlayerProfile() : nullptr;
}

// At most nine characters and the terminator: the name is always
// terminated, in the record and when it is read back.
void CopyName(char* Out, const FString& Name)
{
    std::snprintf(Out, sizeof(FUserConfig::ProfileName), "%s", *Name);
}

FString ProfileNameOf(const FUserConfig& C)
{
    // The precision bounds the read to the field, so a record whose name fills all its bytes is
    // still read correctly.
    return FString::Printf("%.*s", s32(sizeof(C.ProfileName)), C.ProfileName);
}

void PrintProfile(const FUserConfig& C)
{
    const FString Name = ProfileNameOf(C);
    DebugPrint("\n   ProfileName       %s", *Name);
    DebugPrint("\n   ControllerScheme  %d", C.ControllerScheme);
    DebugPrint("\n   Difficulty        %d", C.Difficulty);
    DebugPrint("\n   iAmbVol           %d", C.iAmbVol);
    DebugPrint("\n   iVoiceVol         %d", C.iVoiceVol);
    DebugPrint("\n   iMusicVol         %d", C.iMusicVol);
    DebugPrint("\n   iSfxVol           %d", C.iSfxVol);
    DebugPrint("\n   iBrightness       %d", C.iBrightness);
    DebugPrint("\n   MapCompleted      %d", C.MapCompleted);
    DebugPrint("\n   UserID            %.*s", s32(sizeof(C.UserID)), C.UserID);
}

} // namespace

UPSPSaveGameDevice::UPSPSaveGameDevice()
{
    // UserConfigPtr is read without a test, so the record must exist before a device is made.
    ProfileNameText = ProfileNameOf(*UserConfigPtr);
    ClearedWord = 0;
    GPSPSaveGameDevice = this;
    // The profile travels with a relaunch only while a device exists.
    GRelaunchHooks.HasSaveGameDevice = [] { return GPSPSaveGameDevice != nullptr; };
}

void UPSPSaveGameDevice::DestroyObject()
{
    USaveGameDevice::DestroyObject();
    // The manager goes with the device. The member is cleared at once, because TickSubsystem uses
    // it without asking Manager again.
    FPSPSaveDataManager::Release();
    m_oPSPMCMrg = nullptr;
    if (GPSPSaveGameDevice == this) GPSPSaveGameDevice = nullptr;
}

FPSPSaveDataManager* UPSPSaveGameDevice::Manager()
{
    // The pointer is fetched anew each time, so after a Release the member is replaced by the new
    // manager and never stays stale.
    m_oPSPMCMrg = FPSPSaveDataManager::Get();
    check(m_oPSPMCMrg);
    return m_oPSPMCMrg;
}

// Setup zeroes the manager, so this also forgets the last size query; HasFreeSpace then asks the
// stick itself.
void UPSPSaveGameDevice::SetupManager(FPSPSaveDataManager* M)
{
    char ProductID[64] = "";
    char Title[256] = "";
    GConfigCache->GetString("PSPDrv.PSPClient", "ProductID", ProductID, s32(sizeof(ProductID)), nullptr);
    GConfigCache->GetString("PSPDrv.PSPClient", "TitleName", Title, s32(sizeof(Title)), nullptr);
    M->Setup(ProductID, Title, Localize("HUD", "EMPTY_PROFILE", "Localization\\HUD"));
}

void UPSPSaveGameDevice::Init(UEngine* InEngine)
{
    Engine = InEngine;
    USaveGameDevice::Init(InEngine);
    SetupManager(Manager());
    ResultValues.Empty();
    ResultValues.AddItem(0);
    ResultNames.Empty();
    ResultNames.AddItem(FString());
}

s32 UPSPSaveGameDevice::IsMemoryStickInserted()
{
    return FPSPSaveDataManager::IsMemoryStickInserted() ? 1 : 0;
}

s32 UPSPSaveGameDevice::HasFreeSpace(s32& BytesMissing)
{
    FPSPSaveDataManager* M = Manager();
    s32 ClusterSize = M->MsFreeInfo.clusterSize;
    s32 FreeClusters = M->MsFreeInfo.freeClusters;
    // Before any size query the cluster size is 0: ask the stick directly
    // instead of dividing by it.
    if (ClusterSize <= 0)
    {
        u32 Total = 0, Free = 0, SectorSize = 0, SectorsPerCluster = 0;
        if (!FPSPSaveDataManager::GetFreeSpace(Total, Free, SectorSize, SectorsPerCluster) ||
            SectorSize * SectorsPerCluster == 0)
        {
            BytesMissing = s32(kProfileBytesNeeded);
            return 0;
        }
        ClusterSize = s32(SectorSize * SectorsPerCluster);
        FreeClusters = s32(Free);
    }
    // Rounds up to whole clusters. With clusters of 32768 bytes, 393216 bytes need 12; if 10 are
    // free, the answer is 2 * 32768 = 65536 bytes missing.
    const s32 Needed = s32((kProfileBytesNeeded + u32(ClusterSize) - 1) / u32(ClusterSize));
    if (FreeClusters >= Needed)
    {
        BytesMissing = 0;
        return 1;
    }
    BytesMissing = (Needed - FreeClusters) * ClusterSize;
    return 0;
}

// Only reports the flag in the record. Loaded and ResetRecord set it, and RunRequest clears it
// when a load begins, a listed save is deleted or a creation fails.
s32 UPSPSaveGameDevice::IsProfileLoaded()
{
    return Config().bLoaded;
}
s32 UPSPSaveGameDevice::IsProfileActive()
{
    return Config().bActive;
}
void UPSPSaveGameDevice::GetCurrentMap(FString& Text)
{
    Text = FString(Config().CurrentMap);
}
void UPSPSaveGameDevice::GetProfileName(FString& Text)
{
    Text = ProfileNameOf(Config());
}

s32 UPSPSaveGameDevice::GetContinueMap()
{
    FPlayerProfileAccess* Profile = FindProfile();
    if (!Profile) return -1;
    FPlayerProfileValues Values;
    Profile->Read(Values);
    return Values.ContinueMap;
}

s32 UPSPSaveGameDevice::GetMaxReplayMap()
{
    FPlayerProfileAccess* Profile = FindProfile();
    if (!Profile) return -1;
    FPlayerProfileValues Values;
    Profile->Read(Values);
    return Values.ReplayLimit;
}

// Puts the record back to its defaults but keeps the name the game holds now, since that is what
// the player has just entered or is playing under. The name is copied before SetUserConfig, which
// would otherwise push the default name into the game.
void UPSPSaveGameDevice::ResetRecord(bool ApplyBrightness)
{
    FUserConfig& C = Config();
    WriteProfileDefaults(C);
    std::snprintf(C.CurrentMap, sizeof(C.CurrentMap), "%s", "LvS02A1_Orbalis");
    FPSPSaveDataManager* M = Manager();
    SetupManager(M);
    FPlayerProfileAccess* Profile = FindProfile();
    if (Profile)
    {
        FPlayerProfileValues Values;
        Profile->Read(Values);
        CopyName(C.ProfileName, Values.Name);
    }
    SetUserConfig();
    if (ApplyBrightness && Profile) Profile->ApplyBrightness();
    C.bLoaded = C.bActive = 1;
}

void UPSPSaveGameDevice::ResetUserConfig()
{
    ResetRecord(false);
}
void UPSPSaveGameDevice::ClearQuickSaveFlag()
{
    Config().bQuickSaved = 0;
}

void UPSPSaveGameDevice::SetCurrentMap(const FString& Text)
{
    char* Map = Config().CurrentMap;
    std::snprintf(Map, sizeof(Config().CurrentMap), "%s", Text.Len() ? *Text : "");
    // Cuts at the first dot, so "Name.vnt" is stored as "Name", the form in which GetUserConfig
    // looks the map up in the campaign table.
    if (char* Dot = std::strchr(Map, '.')) *Dot = 0;
}

s32 UPSPSaveGameDevice::GetQuickSaveFlag()
{
    return Config().bQuickSaved;
}

// Any non-zero direction sends the record to the game; zero collects the game's values into the
// record.
void UPSPSaveGameDevice::TransferUserConfig(s32 Direction)
{
    if (Direction)
        SetUserConfig();
    else
        GetUserConfig();
}

void UPSPSaveGameDevice::QuickSave()
{
    USaveGameDevice::QuickSave();
    Config().bQuickSaved = 1;
}

s32 UPSPSaveGameDevice::QuickSaveDone()
{
    // The flag is set whether or not the state has finished saving; only the return value tells
    // that.
    Config().bQuickSaved = 1;
    return GSaveStateDone;
}

void UPSPSaveGameDevice::SetUserConfig()
{
    FPlayerProfileAccess* Profile = FindProfile();
    if (!Profile) return;
    const FUserConfig& C = Config();
    FPlayerProfileValues Values;
    // The values are read first because Write sends the whole set back: whatever is not assigned
    // below keeps what the game had.
    Profile->Read(Values);
    DebugPrint("\nSetUserConfig:");
    PrintProfile(C);
    DebugPrint("\n   MaxReplayMap      %d", C.MaxReplayMap);
    DebugPrint("\n   iContinueMap      %d", C.ContinueMap);
    Values.ControllerScheme = C.ControllerScheme;
    // The single-player program takes the new-game page's choice, else the
    // record's; the multiplayer one plays at 1. The switches win over both.
    if (GBuildSinglePlayer)
        Values.Difficulty = GPendingDifficulty >= 0 ? GPendingDifficulty : C.Difficulty;
    else
        Values.Difficulty = 1;
    // All three switches are tried in order, so with both dl0 and dl2 given the last one, 2, wins.
    for (s32 Level = 0; Level < 3; Level++)
    {
        char Switch[4];
        std::snprintf(Switch, sizeof(Switch), "dl%d", Level);
        if (appFindSwitch(GLauncherCommandLine, Switch)) Values.Difficulty = Level;
    }
    // A relaunch (restarted 1 multiplayer, 2 single-player) brings a profile
    // whose settings were applied before it.
    if (GProfileSettingsApplied || s32(CommunicationStructurePtr->Restarted) > 0)
    {
        Values.Brightness = C.iBrightness;
        Values.AmbVol = C.iAmbVol;
        Values.VoiceVol = C.iVoiceVol;
        Values.MusicVol = C.iMusicVol;
        Values.SfxVol = C.iSfxVol;
        GProfileSettingsApplied = 1;
    }
    Values.MapCompleted = C.MapCompleted;
    Values.Name = ProfileNameOf(C);
    Values.ReplayLimit = C.MaxReplayMap;
    Values.ContinueMap = C.ContinueMap;
    Values.TeamSynergy = C.TeamSynergy;
    Profile->Write(Values);
    Profile->ApplyProfileSettings();

    const FString NameText = ProfileNameOf(C);
    const char* Name = *NameText;
    // The replay limit is kept as one less than the map row, so the last index minus one opens
    // every row.
    const s32 ReplayAll = FMapList::GetLastIndex() - 1;
    // A second Write is needed since the first has already sent the record's limit. Only the
    // game's values change here; the record keeps its own MaxReplayMap.
    auto SetReplayAll = [&]
    {
        Values.ReplayLimit = ReplayAll;
        Profile->Write(Values);
    };
    if (std::strcmp(Name, "QWR7PLZ") == 0)
        SetReplayAll();
    else if (std::strcmp(Name, "M4XVELD") == 0)
        Profile->Unlock(2 | 8);
    else if (std::strcmp(Name, "TR0GNIK") == 0)
    {
        SetReplayAll();
        Profile->Unlock(2 | 8);
    }
    else if (std::strcmp(Name, "PX2LUMA") == 0)
    {
        SetReplayAll();
        Profile->Unlock(2 | 4 | 8);
    }
    else if (std::strcmp(Name, "ZEB7RO") == 0)
    {
        if (FNetSession* Session = FNetSession::Get()) Session->bDebugDisplay = 1;
    }
}

void UPSPSaveGameDevice::GetUserConfig()
{
    FPlayerProfileAccess* Profile = FindProfile();
    if (!Profile) return;
    FPlayerProfileValues Values;
    Profile->Read(Values);
    FUserConfig& C = Config();
    C.ControllerScheme = Values.ControllerScheme;
    C.Difficulty = Values.Difficulty;
    C.iAmbVol = Values.AmbVol;
    C.iVoiceVol = Values.VoiceVol;
    C.iMusicVol = Values.MusicVol;
    C.iSfxVol = Values.SfxVol;
    C.iBrightness = Values.Brightness;
    // The map must be stored before the index lookup further down, which reads it back from the
    // record.
    if (GBuildSinglePlayer)
    {
        FString Map;
        Profile->GetLevelMap(Map);
        SetCurrentMap(Map);
    }
    CopyName(C.ProfileName, Values.Name);
    DebugPrint("\nGetUserConfig:\n");
    PrintProfile(C);
    // During a replay the completed map, Team Synergy and both counters stay as they are, so
    // playing an old chapter cannot overwrite the real progress.
    if (GBuildSinglePlayer && GReplayMode == 0)
    {
        C.MapCompleted = Values.MapCompleted;
        C.TeamSynergy = Values.TeamSynergy;
        // A map outside the table gives -1: MaxReplayMap -2 and ContinueMap
        // -1 raise nothing.
        const s32 Index = FMapList::FindCampaignIndex(C.CurrentMap);
        // The counters only rise. For row 5 MaxReplayMap becomes at least 4 and ContinueMap at
        // least 5; a profile already further on keeps its values.
        FMapList::SetMaxReplayMap(Index);
        FMapList::SetContinueMap(Index);
        DebugPrint("\n\tMaxReplayMap\t  %d", C.MaxReplayMap);
        DebugPrint("\n\tContinueMap\t      %d\n", C.ContinueMap);
        DebugPrint("\n  Team Synergy      %d\n", C.TeamSynergy);
    }
    else
    {
        DebugPrint("\n\tMaxReplayMap\t  %d (Not Updated in Replay/Multi Mode)", C.MaxReplayMap);
        DebugPrint("\n\tContinueMap\t      %d (Not Updated in Replay/Multi Mode)\n", C.ContinueMap);
        DebugPrint("\n  Team Synergy      %d (Not Updated in Replay/Multi Mode)\n", C.TeamSynergy);
    }
    GProfileSettingsApplied = 1;
}

void UPSPSaveGameDevice::Loaded()
{
    // Set before SetUserConfig, which sends brightness and volumes only when this flag is up; in
    // the other order a first load would not apply them.
    GProfileSettingsApplied = 1;
    SetUserConfig();
    if (FPlayerProfileAccess* Profile = FindProfile()) Profile->ApplyBrightness();
    Config().bLoaded = Config().bActive = 1;
}

void UPSPSaveGameDevice::TickSubsystem(float DeltaSeconds)
{
    (void)DeltaSeconds;
    // Pumped before the request is looked at, so a dialog that ends in this tick is answered in
    // the same tick.
    if (m_oPSPMCMrg) m_oPSPMCMrg->Update();
    const s32 Kind = GetCurrentRequest();
    if (Kind == SRK_None)
    {
        RequestChanged();
        return;
    }
    if ((Kind >= SRK_CreateProfile && Kind <= SRK_SizeQuery) || Kind == SRK_ListAllDelete)
    {
        // A request already marked done is not run again while it is still the current one.
        if (!Done[Kind]) RunRequest(Kind);
        return;
    }
    // No device performs the other kinds: answer them with a failure so the
    // requests behind them go on instead of waiting for ever.
    Results[Kind] = -1;
    CompleteRequest(Kind);
}

// Works in two phases. At step 0 it prepares the record and starts the dialog, without looking at
// whether the start succeeded: a refusal leaves the status Failed, which the next tick handles
// like any other outcome. From then on it polls until the status is final.
void UPSPSaveGameDevice::RunRequest(s32 Kind)
{
    FPSPSaveDataManager* M = Manager();
    FUserConfig& C = Config();
    if (Step == 0)
    {
        switch (Kind)
        {
        case SRK_CreateProfile:
            // This marks the fresh profile loaded and active before anything is saved; the end of
            // this method takes that back if the save fails or is cancelled.
            ResetRecord(true);
            M->ListSave(C);
            break;
        case SRK_LoadProfile:
            SetupManager(M);
            // The flag is down while the dialog runs, so a cancelled or failed load leaves the
            // profile marked as not loaded.
            C.bLoaded = 0;
            M->ListLoad(C);
            break;
        case SRK_ListSave:
            GetUserConfig();
            M->ListSave(C);
            break;
        case SRK_Save:
            GetUserConfig();
            // GetUserConfig has just stored the level being played. Unless the request keeps that
            // map, the next one replaces it, so this must come after the call, and the quick-save
            // mark is dropped with it.
            if (CurrentParam != SAVE_ProfileKeepsMap)
            {
                C.bQuickSaved = 0;
                SetCurrentMap(FString(FMapList::GetNextMapName()));
            }
            M->Save(C);
            break;
        case SRK_ListLoad:
            M->ListLoad(C);
            break;
        case SRK_ListDelete:
            M->ListDelete();
            break;
        case SRK_SizeQuery:
            M->QuerySizes();
            break;
        case SRK_ListAllDelete:
            M->Delete();
            break;
        }
        Step = 1;
        return;
    }
    const s32 Status = M->Status;
    // Running means the dialog is still up, and Ready that Setup has run but no dialog has ended;
    // neither is an outcome.
    if (Status == SAVEDATA_Running || Status == SAVEDATA_Ready) return;
    // Results by manager status 2 to 8, per kind: a damaged profile loads
    // as -4, which the save-data page answers with its damaged-data box.
    static const s32 SaveResults[7] = {0, -1, -2, -4, -2, -3, -2};
    static const s32 LoadResults[7] = {0, -1, -2, -2, -3, -2, -4};
    static const s32 DeleteResults[7] = {0, -1, -2, -2, -2, -2, -2};
    static const s32 SizeResults[7] = {0, 0, 0, 0, 0, -1, 0};
    // The rows start at status 2. A full stick (5) gives index 3, so a save answers -4; a status
    // outside 2 to 8 is treated as Failed, index 2.
    const s32 Index = Status >= SAVEDATA_Success && Status <= SAVEDATA_Damaged
                          ? Status - SAVEDATA_Success
                          : SAVEDATA_Failed - SAVEDATA_Success;
    const s32* Row = Kind == SRK_LoadProfile || Kind == SRK_ListLoad       ? LoadResults
                     : Kind == SRK_ListDelete || Kind == SRK_ListAllDelete ? DeleteResults
                     : Kind == SRK_SizeQuery                               ? SizeResults
                                                                           : SaveResults;
    // A size query fails only for a missing stick, index 5. Its other outcomes count as success,
    // even a cancelled or refused dialog.
    Results[Kind] = Row[Index];
    if (Status == SAVEDATA_Success)
    {
        // For loads the manager has already unpacked the record when Success appears, so Loaded
        // can push it into the game at once.
        if (Kind == SRK_LoadProfile || Kind == SRK_ListLoad) Loaded();
        // Deleting any slot from the list drops the current profile too, whichever slot was
        // chosen.
        if (Kind == SRK_ListDelete) C.bLoaded = C.bActive = 0;
    }
    else if (Kind == SRK_CreateProfile)
        C.bLoaded = C.bActive = 0;
    CompleteRequest(Kind);
}
