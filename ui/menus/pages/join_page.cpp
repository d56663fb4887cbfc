/*
 * Runs the menu page that searches for network games, lists them by name and joins the chosen one.
 * Tick is a state machine that handles one state per call: key presses and closing message boxes
 * set State, and a later Tick does the network work. MessageKind records which box is open, so
 * OnChildClosed can tell what has to follow when it closes. Search and join both leave their
 * outcome in GJoinNetworkError, which decides between an error box and the normal next step.
 */
#include "ui/menus/pages/join_page.h"

#include "core/base/program_variant.h"
#include "engine/runtime/devices.h"
#include "platform/psp/base/communication_structure.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/pages/game_options.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/elements/ui_element.h"

// Zero means no error. A missing device or a failed wireless check stores -1, and both the search
// and the join reset it before they start.
s32 GJoinNetworkError = 0;
s32 GJoinCountdownMs = 0;
u32 GJoinNoticeOpenedMs = 0;

namespace
{
constexpr u32 kJoinConnectingText = 0x2e552a7f;
constexpr u32 kJoinNoGamesTitle = 0x635d0d3d;
constexpr u32 kJoinNoGamesText = 0x02eb1635;
constexpr u32 kJoinNoGamesStatus = 0x6e203da2;
constexpr u32 kJoinGamesStatus = 0x2616356e;
constexpr s32 kJoinSearchMinimumMs = 1500;
} // namespace

// Activating a row does nothing here; a join starts from the confirm key in OnKeyDown.
bool JoinGamePageHandler::OnActivate(pyrel::InteractiveBehaviour*)
{
    return true;
}

void JoinGamePageHandler::SetStatus(u32 StringId)
{
    ShowElementText(StatusText, GetLocalizedString({kUiStringTableId, StringId}));
}

void JoinGamePageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    StatusText = GetInstanceText(FindElement(kStatusTextId, Page));
    SetStatus(kJoinConnectingText);
    NoneFound = FindElement(kNoneFoundId, Page);
    Found = FindElement(kFoundId, Page);
    ShowInstance(NoneFound, false);
    ShowInstance(Found, false);
    List = GetInstanceList(FindElement(kListId, Page));
    // An element of another kind counts as no list. ShowSearchResult then adds no rows and shows
    // the page as empty.
    if (List && List->GetKind() != pyrel::ELEMENT_List) List = nullptr;
    if (List) List->Clear();
    Sessions.Empty();
    RowSessions.clear();
    BindSettingsScroller(*this, Scroller);
    State = STATE_Opened;
    MessageKind = MESSAGE_None;
    MessageBox = nullptr;
    // Set again at each opening, so the "no games" box can appear once per visit.
    FirstSearch = true;
}

// Search and confirm only change State, and Tick carries out the request. The search key works
// only in the idle state, so it cannot restart a search or disturb a join that is under way.
bool JoinGamePageHandler::OnKeyDown(pyrel::InteractiveBehaviour*, const pyrel::UiKeyEvent* Key)
{
    if (!Key) return false;
    if (Key->Code == kKeySearch && State == STATE_Idle)
    {
        State = STATE_StartSearch;
        PlayMenuCue(UICUE_Confirm);
        return true;
    }
    if (Key->Code == MENUKEY_Confirm)
    {
        // The selected row names its session through the row map: sessions
        // without a name have no row, and no selection (-1) has none.
        const s32 Row = SelectedRow(List);
        if (Row < 0 || Row >= s32(RowSessions.size())) return true;
        ChosenSession = Sessions[RowSessions[size_t(Row)]];
        State = STATE_JoinRequested;
        PlayMenuCue(UICUE_Confirm);
        return true;
    }
    if (Key->Code == MENUKEY_Back)
    {
        ValidateAndReturn(0);
        PlayMenuCue(UICUE_Back);
        return true;
    }
    return false;
}

// Does nothing while another box is recorded in MessageKind, so that box must have been reported
// closed first. The session is reset before the error is shown, and closing the error box leaves
// the page through OnChildClosed.
void JoinGamePageHandler::ShowError()
{
    if (MessageKind != MESSAGE_None) return;
    if (UNetworkDevice* Device = network_pages::Device()) Device->ResetSession();
    MessageKind = MESSAGE_Error;
    PlayMenuCue(UICUE_Incorrect);
    MessageBox = network_pages::ShowNetworkError(*this, GJoinNetworkError);
    network_pages::SetPageEnabled(*this, false);
}

// Rebuilds the rows and the row map together, since OnKeyDown uses the map to get from a row to
// its session. With sessions "A", "" and "B" the map becomes {0, 2}, so row 1 picks session 2.
void JoinGamePageHandler::ShowSearchResult()
{
    if (List) List->Clear();
    RowSessions.clear();
    for (s32 Index = 0; List && Index < Sessions.Num(); ++Index)
    {
        if (Sessions[Index].Len() == 0) continue;
        // A row the list refuses (negative result) gets no map entry, which keeps row numbers and
        // map positions equal.
        if (List->AddRow(WidenToUiBuffer(*Sessions[Index]), 0) >= 0) RowSessions.push_back(Index);
    }
    const bool Empty = RowSessions.empty();
    if (Empty)
    {
        PlayMenuCue(UICUE_Incorrect);
        // Only the first result of a visit opens a box when nothing is found; later empty searches
        // change just the sound, the status line and the view.
        if (FirstSearch)
        {
            const std::u16string Title = CopyLocalizedString(kJoinNoGamesTitle);
            MessageKind = MESSAGE_NoGames;
            MessageBox = ShowMessageBox(
                Title.c_str(), GetLocalizedString({kUiStringTableId, kJoinNoGamesText}), 0, 3, 0, 2, false);
            network_pages::SetPageEnabled(*this, false);
        }
        SetStatus(kJoinNoGamesStatus);
    }
    else
        SetStatus(kJoinGamesStatus);
    ShowInstance(NoneFound, Empty);
    ShowInstance(Found, !Empty);
    FirstSearch = false;
}

void JoinGamePageHandler::Tick(s32 Elapsed)
{
    UNetworkDevice* Device = network_pages::Device();
    switch (State)
    {
    case STATE_Opened:
        // The single-player program joins no game (it has no network
        // device): it hands over to the multiplayer program.
        if (GBuildSinglePlayer)
        {
            State = STATE_Done;
            network_pages::RelaunchIntoMultiplayer(NEXTMENU_Join);
        }
        else if (network_pages::CheckWlanSwitch() != 0)
        {
            // Goes through the search's end state, so the next Tick reports the failure with
            // ShowError without a search having run.
            GJoinNetworkError = -1;
            State = STATE_SearchDone;
        }
        else if (MessageKind == MESSAGE_None)
        {
            State = STATE_Notice;
            MessageKind = MESSAGE_Notice;
            MessageBox = network_pages::OpenStartupNotice(*this, GJoinNoticeOpenedMs);
        }
        break;
    case STATE_Notice:
        // Closing the notice is what moves things on: OnChildClosed sees MESSAGE_Notice and
        // requests the search.
        if (network_pages::StartupNoticeDone(GJoinNoticeOpenedMs)) network_pages::CloseBox(MessageBox);
        break;
    case STATE_StartSearch:
        GJoinNetworkError = 0;
        State = STATE_Searching;
        GJoinCountdownMs = kJoinSearchMinimumMs;
        MessageKind = MESSAGE_Searching;
        network_pages::SetPageEnabled(*this, false);
        MessageBox = network_pages::ShowNotice(*this, kSearchingText);
        // Input stays off until the search ends, so no key can change State in between.
        network_pages::SetInputEnabled(false);
        if (Device) Device->ScanGames();
        break;
    case STATE_Searching:
    {
        // Without a device the search counts as done at once with error -1, but the box still
        // stays for its minimum time.
        s32 Done = 1;
        if (Device)
            Done = Device->GetGameList(GJoinNetworkError, Sessions);
        else
            GJoinNetworkError = -1;
        // The notice stays at least its minimum time.
        if (Done && GJoinCountdownMs <= 0)
        {
            network_pages::CloseBox(MessageBox);
            State = STATE_SearchDone;
            network_pages::SetInputEnabled(true);
        }
        break;
    }
    case STATE_SearchDone:
        State = STATE_Idle;
        if (GJoinNetworkError != 0)
            ShowError();
        else
            ShowSearchResult();
        break;
    case STATE_JoinRequested:
        GJoinNetworkError = 0;
        State = STATE_Joining;
        network_pages::SetInputEnabled(false);
        if (Device) Device->JoinGame(ChosenSession);
        break;
    case STATE_Joining:
        // A device that is gone ends the join with an error instead of leaving the page waiting
        // with input off.
        if (!Device)
        {
            GJoinNetworkError = -1;
            State = STATE_JoinDone;
        }
        else if (Device->OpenJoinSession(GJoinNetworkError))
            State = STATE_JoinDone;
        break;
    case STATE_JoinDone:
        State = STATE_Idle;
        if (GJoinNetworkError != 0)
        {
            ShowError();
            // Input has to come back on here too, or the player could not dismiss the error box.
            network_pages::SetInputEnabled(true);
            break;
        }
        network_pages::RegisterLocalPlayer();
        // Tick has no case for this state, so the machine rests while the lobby is open.
        State = STATE_Done;
        network_pages::SetInputEnabled(true);
        OpenChildPage(network_pages::kLobbyPageId, false, false);
        break;
    default:
        break;
    }
    // Runs at the end of every Tick, including the one that starts the search. At 100 ms per Tick,
    // 1500 reaches 0 after 15 calls and the 16th may close the box. With 20 left and 33 elapsed it
    // stops at 0.
    if (GJoinCountdownMs > 0) GJoinCountdownMs = Elapsed >= GJoinCountdownMs ? 0 : GJoinCountdownMs - Elapsed;
    PageHandler::Tick(Elapsed);
}

void JoinGamePageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    PageHandler::OnChildClosed(Child, ChildResult);
    MessageBox = nullptr;
    const s32 Closed = MessageKind;
    // Cleared before the switch because ShowError and the opening state both need MESSAGE_None
    // before they show a box.
    MessageKind = MESSAGE_None;
    switch (Closed)
    {
    case MESSAGE_Searching:
        State = STATE_SearchDone;
        break;
    case MESSAGE_Error:
        ValidateAndReturn(0);
        break;
    case MESSAGE_Notice:
        // The search follows at once; the page stays disabled for it.
        State = STATE_StartSearch;
        return;
    default:
        break;
    }
    network_pages::SetPageEnabled(*this, true);
}
