#include "ui/menus/pages/in_game_pages.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "engine/world/controller.h"
#include "engine/world/level.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/devices.h"
#include "platform/psp/save/campaign_progress.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/save/save_game_device.h"
#include "platform/psp/base/travel_state.h"
#include "engine/actor/map_list.h"
#include "engine/gameplay/pawn.h"
#include "ui/menus/bridges.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/hud_game_access.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/ui_manager.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_keys.h"
#include "ui/pyrel/scene/ui_symbols.h"
#include "ui/pyrel/text/ui_registries.h"

#include <cstring>

using namespace pyrel;

namespace
{
constexpr s32 kLoadGameEntry = 6;
constexpr s32 kSaveDataEntryOfPause = 12;
constexpr u32 kQuitTitle = 0x54c6d886;
constexpr u32 kQuitText = 0x1c3ff697;
constexpr u32 kSaveChangesTitle = 0xd8ca3b28;
constexpr u32 kSaveChangesText = 0x3998c680;

// The settings rows: label and page; the first is the single-player
// build's only.
struct SettingsRow
{
    u32 Label;
    u32 PageId;
};
constexpr SettingsRow kSettingsRows[3] = {
    {0x9161c38a, 0x63990923}, {0x63349b30, 0x91cc5199}, {0x0be1ffeb, 0x49ea4c69}};

// The player's settings into the profile record: the pages edit the local
// player, whose settings the save-game device reads.
void CopySettingsToProfile()
{
    if (USaveGameDevice* Device = GetMenuSaveGameDevice()) Device->GetUserConfig();
}

// The front end's level: the multiplayer program saves changed settings
// there only, never under a running match (the save dialog would stall it).
bool OnMenuLevel()
{
    const ALevelInfo* Level = g_UiManager ? g_UiManager->LevelInfo : nullptr;
    return Level && (Level->LevelFlags & LVF_MenuLevel);
}

// The mission-end page's instances: when each is shown in the multiplayer
// and in the single-player build.
enum EMissionView : u8
{
    VIEW_Won,
    VIEW_NotWon,
    VIEW_Hidden,
    VIEW_Shown,
    VIEW_WonNotReplay,
    VIEW_NotWonOrReplay,
};
struct MissionViewRow
{
    u32 Id;
    EMissionView Multiplayer;
    EMissionView SinglePlayer;
};
constexpr MissionViewRow kMissionViews[11] = {
    {0x540d6217, VIEW_Won, VIEW_Won},
    {0x9b7db83a, VIEW_Won, VIEW_Won},
    {0xfd16ce57, VIEW_NotWon, VIEW_NotWon},
    {0x37597a61, VIEW_NotWon, VIEW_NotWon},
    {0xf4d13ef7, VIEW_Hidden, VIEW_WonNotReplay},
    {0x87d6fe71, VIEW_Hidden, VIEW_WonNotReplay},
    {0x5497efe6, VIEW_Shown, VIEW_NotWonOrReplay},
    {0x0eaed602, VIEW_Won, VIEW_Hidden},
    {0x7d237590, VIEW_NotWon, VIEW_Hidden},
    {0x376b32e5, VIEW_Hidden, VIEW_Won},
    {0x9d2ae54a, VIEW_Hidden, VIEW_NotWon},
};
constexpr u32 kNextMapFlaggedText = 0x41494685;

bool MissionViewShown(EMissionView View, bool Won, bool Replay)
{
    switch (View)
    {
    case VIEW_Won:
        return Won;
    case VIEW_NotWon:
        return !Won;
    case VIEW_Shown:
        return true;
    case VIEW_WonNotReplay:
        return Won && !Replay;
    case VIEW_NotWonOrReplay:
        return !Won || Replay;
    default:
        return false;
    }
}

constexpr u32 kRestartTitle = 0x39be46b3;
constexpr u32 kRestartText = 0xa9b9e71a;

// The multiplayer rows, then the single-player ones: label and table entry.
struct PauseRow
{
    u32 Label;
    s32 Entry;
};
constexpr PauseRow kPauseRows[3] = {{0xd19189a1, 6}, {0xebd659b1, 7}, {0x2d21d10a, 8}};
constexpr PauseRow kSinglePlayerPauseRows[5] = {
    {0xd19189a1, 6}, {0x28b37ba5, 7}, {0x3c8539f6, 8}, {0xebd659b1, 9}, {0x2d21d10a, 10}};

void SetInGamePageParameter(s32 Parameter)
{
    if (g_UiManager) g_UiManager->PageParameter = Parameter;
}

// A yes/no question whose first button (caption 1) answers 1 and whose
// focused third button (caption 2) answers 3.
PageHandler* AskYesNo(PageHandler& Handler, u32 Title, u32 Text)
{
    return Handler.ShowMessageBox(CopyLocalizedString(Title).c_str(), CopyLocalizedString(Text).c_str(), 1, 0,
                                  2, 3, false);
}

// Up and down play the selection cue, confirm its own.
void PlayListKeyCue(u32 Code)
{
    if (Code == MENUKEY_Up || Code == MENUKEY_Down) PlayMenuCue(UICUE_SelChange);
    if (Code == MENUKEY_Confirm) PlayMenuCue(UICUE_Confirm);
}

// The front-end menu level. The pause menu sends its command with a tab
// between the words, the retry menu with a space; the engine's command
// parser takes either.
void TravelToLaunchMenu(const char* Command)
{
    GMapTransitionParameter = MAPTRANS_FrontEndMenu;
    RunPlayerEngineCommand(FString(Command));
}
} // namespace

// --- Pause menu.

QuitToMenuPageHandler::~QuitToMenuPageHandler()
{
    FreeMenuRowActions(RowActions);
}

void QuitToMenuPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    ElementBehaviour* ListInstance = nullptr;
    List = ResetMenuList(*this, &ListInstance, false);
    ShowInstance(FindElement(kHiddenId, Page), false);
    // The rows that pointed at the old records are gone with the clear: the
    // records go with them instead of piling up at every opening.
    FreeMenuRowActions(RowActions);
    if (GBuildSinglePlayer)
    {
        for (const PauseRow& Row : kSinglePlayerPauseRows)
            AddMenuRowAction(List, RowActions, Row.Label, 0, GetMenuAction(Row.Entry), 0);
        // The campaign's goals are a row away, after the rows above (which
        // keep their places).
        AddMenuRowAction(List, RowActions, kGoalsLabel, kGoalsPageId, nullptr, 0);
        static_assert(std::size(kSinglePlayerPauseRows) + 1 == kSinglePlayerRows);
    }
    else
        for (const PauseRow& Row : kPauseRows)
            AddMenuRowAction(List, RowActions, Row.Label, 0, GetMenuAction(Row.Entry), 0);
    PlaceMenuRows(List, ListInstance);
    BindSettingsScroller(*this, Scroller);
}

bool QuitToMenuPageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key) return false;
    // Start closes the menu that start opened, as back does: the player
    // toggles the pause with one button.
    if (Key->Code != MENUKEY_Back && Key->Code != MENUKEY_Start)
    {
        PlayListKeyCue(Key->Code);
        return false;
    }
    PlayMenuCue(UICUE_Back);
    ResumeGame(0);
    return true;
}

bool QuitToMenuPageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    const ListRow* Row = List ? List->GetRow(List->Selection) : nullptr;
    const auto* Record = Row ? reinterpret_cast<const MenuRowAction*>(Row->UserValue) : nullptr;
    if (!Record) return false;
    if (Record->PageId)
    {
        OpenChildPage(Record->PageId, false, false);
        return true;
    }
    if (!Record->Action) return false;
    (this->*Record->Action)(Record->Parameter);
    return true;
}

void QuitToMenuPageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    (void)Child;
    if (PendingQuestion == 1 && ChildResult == MBR_FirstButton)
        TravelToLaunchMenu("TRAVEL\tMAPNAME=LAUNCHMENU");
    PendingQuestion = 0;
}

void QuitToMenuPageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
}

void QuitToMenuPageHandler::ResumeGame(s32 Argument)
{
    (void)Argument;
    if (g_UiManager && g_HudGameAccess)
        g_HudGameAccess->ResumeFromFullInventory(g_HudGameAccess->GetHudActor(g_UiManager->PlayerActor));
}

void QuitToMenuPageHandler::MenuActionOpenPage06(s32 Argument)
{
    (void)Argument;
    SetInGamePageParameter(LGM_QuickLoad);
    OpenChildPage(PageTableId(kLoadGameEntry), false, false);
}

void QuitToMenuPageHandler::MenuActionOpenPage12(s32 Argument)
{
    (void)Argument;
    SetInGamePageParameter(SDP_AskThenSave);
    OpenChildPage(PageTableId(kSaveDataEntryOfPause), false, false);
}

void QuitToMenuPageHandler::OpenSettings(s32 Argument)
{
    (void)Argument;
    OpenChildPage(kSettingsPageId, false, false);
}

void QuitToMenuPageHandler::AskQuitToMenu(s32 Argument)
{
    (void)Argument;
    // The multiplayer program pauses only in a match: its player leaves the
    // match, which ends it for the other player too.
    QuestionBox = AskYesNo(*this, kQuitTitle, GBuildSinglePlayer ? kQuitText : kMatchQuitText);
    PendingQuestion = 1;
}

// --- Retry menu.

FString MapNameWithoutExtension(const FString& Map)
{
    const char* Dot = std::strchr(*Map, '.');
    return Dot ? Map.Mid(0, s32(Dot - *Map)) : Map;
}

void RetryMenuPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    ElementBehaviour* ListInstance = nullptr;
    ListElement* List = ResetMenuList(*this, &ListInstance, false);
    for (u32 Label : kRowLabels)
        if (List) List->AddRow(CopyLocalizedString(Label).c_str(), 0);
    PlaceMenuRows(List, ListInstance);
    BindSettingsScroller(*this, Scroller);
    if (g_UiManager) g_UiManager->SetHudCacheMode(false);
}

bool RetryMenuPageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (Key && (Key->Code == MENUKEY_Up || Key->Code == MENUKEY_Down)) PlayListKeyCue(Key->Code);
    return false;
}

bool RetryMenuPageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    PlayMenuCue(UICUE_Confirm);
    switch (SelectedRow(GetInstanceList(FindElement(kListId, Page))))
    {
    case 0:
        SetInGamePageParameter(CPA_QuickLoad);
        if (g_UiManager) g_UiManager->OpenPageByIdEx(kCheckpointPageId, false, false);
        break;
    case 1:
        AskRestart();
        break;
    case 2:
        AskQuit();
        break;
    default:
        break;
    }
    return true;
}

void RetryMenuPageHandler::AskRestart()
{
    QuestionBox = AskYesNo(*this, kRestartTitle, kRestartText);
    PendingQuestion = 1;
}

void RetryMenuPageHandler::AskQuit()
{
    QuestionBox = AskYesNo(*this, kQuitTitle, kQuitText);
    PendingQuestion = 2;
}

void RetryMenuPageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    (void)Child;
    if (PendingQuestion == 1 && ChildResult == MBR_FirstButton)
    {
        APlayerController* Player = g_UiManager ? g_UiManager->PlayerActor : nullptr;
        if (Player && Player->Level)
        {
            // A string of the name's own length, not a fixed buffer: a long
            // map name is neither cut nor overrun.
            const FString Map = MapNameWithoutExtension(Player->Level->URL.Map);
            GMapTransitionParameter = MAPTRANS_RestartMap;
            RunPlayerEngineCommand(FString::Printf("TRAVEL MAPNAME=%s", *Map));
        }
    }
    else if (PendingQuestion == 2 && ChildResult == MBR_FirstButton)
        TravelToLaunchMenu("TRAVEL MAPNAME=LAUNCHMENU");
    PendingQuestion = 0;
}

// --- Settings page.

void SettingsPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    PlayerInfo = FindLocalPlayerSettings();
    ElementBehaviour* ListInstance = nullptr;
    ListElement* List = ResetMenuList(*this, &ListInstance, true);
    for (s32 Row = GBuildSinglePlayer ? 0 : 1; List && Row < 3; ++Row)
        List->AddRow(CopyLocalizedString(kSettingsRows[Row].Label).c_str(), kSettingsRows[Row].PageId);
    PlaceMenuRows(List, ListInstance);
    BindSettingsScroller(*this, Scroller);
    SnapshotProfile();
}

void SettingsPageHandler::SnapshotProfile()
{
    const s32* Values[kSnapshotValues] = {PlayerInfo.ControlOptions, PlayerInfo.VoiceVolume,
                                          PlayerInfo.MusicVolume, PlayerInfo.SfxVolume,
                                          PlayerInfo.Brightness};
    for (s32 Index = 0; Index < kSnapshotValues; ++Index)
        Snapshot[Index] = Values[Index] ? *Values[Index] : 0;
}

bool SettingsPageHandler::HasProfileChanged() const
{
    const s32* Values[kSnapshotValues] = {PlayerInfo.ControlOptions, PlayerInfo.VoiceVolume,
                                          PlayerInfo.MusicVolume, PlayerInfo.SfxVolume,
                                          PlayerInfo.Brightness};
    for (s32 Index = 0; Index < kSnapshotValues; ++Index)
        if ((Values[Index] ? *Values[Index] : 0) != Snapshot[Index]) return true;
    return false;
}

void SettingsPageHandler::AskSaveChanges()
{
    ShowMessageBox(CopyLocalizedString(kSaveChangesTitle).c_str(),
                   CopyLocalizedString(kSaveChangesText).c_str(), 2, 0, 1, 3, false);
}

bool SettingsPageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key) return false;
    if (Key->Code != MENUKEY_Back)
    {
        PlayListKeyCue(Key->Code);
        return false;
    }
    PlayMenuCue(UICUE_Back);
    if (GReplayMode == 0 && HasProfileChanged() && (GBuildSinglePlayer || OnMenuLevel()))
    {
        AskSaveChanges();
        return true;
    }
    CopySettingsToProfile();
    ValidateAndReturn(0);
    return true;
}

bool SettingsPageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    const ListElement* List = GetInstanceList(FindElement(kListId, Page));
    const ListRow* Row = List ? List->GetRow(List->Selection) : nullptr;
    if (Row && Row->UserValue) OpenChildPage(u32(Row->UserValue), false, false);
    return true;
}

void SettingsPageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    (void)Child;
    if (ChildResult == MBR_FirstButton)
    {
        CopySettingsToProfile();
        ValidateAndReturn(0);
        return;
    }
    WaitingForSave = true;
    // A loaded profile keeps its slot: the settings go back where the next
    // start loads them from. Without one the player picks a slot.
    USaveGameDevice* Device = GetMenuSaveGameDevice();
    SetInGamePageParameter(Device && Device->IsProfileLoaded() ? kSaveSettingsParameter : SDP_SaveWithList);
    OpenChildPage(SaveDataPageHandler::kPageId, false, false);
}

void SettingsPageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    if (!WaitingForSave || !g_UiManager || g_UiManager->SaveDataStatus == kSaveDataStatusRunning) return;
    WaitingForSave = false;
    if (g_UiManager->SaveDataStatus == kSaveDataStatusFailed)
        AskSaveChanges();
    else
        ValidateAndReturn(0);
}

// --- Mission-end page.

void MissionEndPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    WaitingForSave = false;
    UrlAdvanced = false;
    const s32 Current = FMapList::GetCurrentIndex();
    const s32 Last = FMapList::GetLastIndex();
    // The campaign also ends where the disc's maps end: the next row's map
    // is not on the disc, so there is no next mission to travel to.
    CampaignFinished =
        Current == Last - 1 || (Current > 0 && Current < Last && !FMapList::IsMapHeld(Current + 1));
    NextFlagged = CampaignFinished || FMapList::IsFlaggedByIndex(Current + 1);
    Replay = GReplayMode != 0;
    Won = g_UiManager && g_UiManager->PageParameter == 1;
    // The mission is over: a low-health alarm that still loops ends here,
    // won or lost.
    StopLowHealthWarning();
    ShowViews();
    TravelPending = false;
}

void MissionEndPageHandler::ShowViews()
{
    const bool Sp = GBuildSinglePlayer != 0;
    if (Sp && !NextFlagged)
    {
        Element* Text = GetInstanceElement(FindElement(kNextTextId, Page));
        if (Text && Text->GetKind() == ELEMENT_Text)
            ShowElementText(static_cast<TextElement*>(Text),
                            CopyLocalizedString(kNextMapFlaggedText).c_str());
    }
    else if (Sp && CampaignFinished && Won && !Replay)
    {
        Element* Text = GetInstanceElement(FindElement(kNextTextId, Page));
        if (Text && Text->GetKind() == ELEMENT_Text)
            ShowElementText(static_cast<TextElement*>(Text),
                            CopyLocalizedString(kCampaignCompleteText).c_str());
    }
    for (const MissionViewRow& Row : kMissionViews)
        ShowInstance(FindElement(Row.Id, Page),
                     MissionViewShown(Sp ? Row.SinglePlayer : Row.Multiplayer, Won, Replay));
    // At the campaign's end both keys lead to the front end, confirm after
    // the save: the two hints name that instead of going on. Any other
    // opening shows the hints' own lines.
    const bool Complete = Sp && CampaignFinished && Won && !Replay;
    const struct
    {
        u32 Instance, Line;
    } kEndHints[] = {{kSaveHintId, kCampaignCompleteSaveHint}, {kBackHintId, kCampaignCompleteBackHint}};
    for (const auto& Hint : kEndHints)
    {
        Element* Placed = GetInstanceElement(FindElement(Hint.Instance, Page));
        if (!Placed || (Placed->GetKind() != ELEMENT_AreaInstance &&
                        Placed->GetKind() != ELEMENT_AutonomousAreaInstance))
            continue;
        AreaInstance* Instance = static_cast<AreaInstance*>(Placed);
        if (Complete)
            Instance->ResolveText(StringKey{kUiStringTableId, Hint.Line});
        else
            Instance->ResolvedText = nullptr;
        Instance->MarkChanged();
    }
    // Bit 25 of the controller's flag word; left alone when clear.
    APlayerController* Player = g_UiManager ? g_UiManager->PlayerActor : nullptr;
    if (Player && (g_HudGameAccess->GetHudFlags(Player) & kHudFlagBlackScreen))
        ShowInstance(FindElement(kControllerMarkId, Page), true);
}

bool MissionEndPageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    return false;
}

bool MissionEndPageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key) return false;
    const bool Confirm = Key->Code == MENUKEY_Confirm;
    if (!GBuildSinglePlayer)
    {
        if (Confirm)
        {
            PlayMenuCue(UICUE_Confirm);
            if (g_UiManager) g_UiManager->OpenPageById(s32(kResultsPageId), false);
        }
        return false;
    }
    if (Won && !Replay)
    {
        if (!Confirm && Key->Code != MENUKEY_Back) return false;
        AdvanceCampaignUrl();
        PlayMenuCue(UICUE_Confirm);
        if (Confirm)
        {
            WaitingForSave = true;
            SetInGamePageParameter(SDP_SaveIntoCurrent);
            OpenChildPage(SaveDataPageHandler::kPageId, false, false);
            TravelPending = true;
        }
        else
            TravelToNextMap();
    }
    else if (Confirm)
    {
        PlayMenuCue(UICUE_Confirm);
        if (Won)
            TravelToNextMap();
        else if (g_UiManager)
            g_UiManager->OpenPageById(s32(RetryMenuPageHandler::kPageId), false);
    }
    return false;
}

void MissionEndPageHandler::AdvanceCampaignUrl()
{
    // Once per opening: a second key (or a confirm after a failed save)
    // would otherwise move the URL and the recorded progress one map on.
    if (UrlAdvanced) return;
    UrlAdvanced = true;
    APlayerController* Player = g_UiManager ? g_UiManager->PlayerActor : nullptr;
    if (!Player || !Player->Level) return;
    FString& Map = Player->Level->URL.Map;
    const s32 Index = FMapList::FindCampaignIndex(*Map);
    const s32 Last = FMapList::GetLastIndex();
    s32 NextIndex = Index + 1 < Last ? Index + 1 : Last;
    // After the disc's last map the end marker is recorded, as after the
    // campaign's last map: the profile's campaign is complete, and no
    // continue names a map the disc lacks.
    if (Index > 0 && NextIndex < Last && !FMapList::IsMapHeld(NextIndex)) NextIndex = Last;
    const char* Next = FMapList::GetMapNameByIndex(NextIndex);
    Map = FString::Printf("%s", Next ? Next : "");
    FString ReplayUrl = Map;
    FMapList::RecordMaxReplayMapForUrl(ReplayUrl);
    FString ContinueUrl = Map;
    FMapList::RecordContinueMapForUrl(ContinueUrl);
}

void MissionEndPageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    if (!WaitingForSave || !g_UiManager) return;
    const s32 Status = g_UiManager->SaveDataStatus;
    if (Status == kSaveDataStatusRunning) return;
    if (Status == kSaveDataStatusFailed)
        WaitingForSave = false;
    else if (TravelPending)
    {
        TravelToNextMap();
        TravelPending = false;
    }
}

void MissionEndPageHandler::TravelToNextMap()
{
    const char* Next = FMapList::GetNextMapName();
    if (CampaignFinished || GReplayMode)
    {
        GMapTransitionParameter = MAPTRANS_FrontEndMenu;
        RunPlayerEngineCommand(FString("TRAVEL MAPNAME=LAUNCHMENU"));
        return;
    }
    // A next row without a name has nowhere to go.
    if (!Next) return;
    if (NextFlagged)
        GMapTransitionParameter = MAPTRANS_NextMap;
    else
    {
        GTravelState.Armed = 1;
        APlayerController* Player = g_UiManager ? g_UiManager->PlayerActor : nullptr;
        // Without a pawn there is nothing to capture.
        if (Player && Player->Pawn) Player->ViewPointHook(Player->Pawn->Location, Player->Pawn->Rotation);
        GMapTransitionParameter = MAPTRANS_NextMapWithState;
    }
    // The captured travel state lives in the program's memory, which a soft
    // restart keeps; without a memory image the next map starts in a
    // relaunched program, so the travel carries the player's records (the
    // items) through the communication structure instead.
    const bool CarryRecords = !NextFlagged && !GUseMemoryImage;
    RunPlayerEngineCommand(
        FString::Printf(CarryRecords ? "TRAVEL MAPNAME=%s ITEMS=1" : "TRAVEL MAPNAME=%s", Next));
}
