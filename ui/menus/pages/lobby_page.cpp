/*
 * Keeps the lobby in step with the network session through a state machine that Tick advances.
 * OnOpen fills the slots and the settings list with placeholders and selects the poll state, so
 * the first tick already asks the device. A poll refreshes names and settings and falls back to a
 * waiting state that counts towards the next one; a confirm by the master leaves this loop for the
 * start states. An error from polling or starting resets the session and opens a message box, and
 * closing that box leaves the page. The poll divider and blink state are globals and carry over
 * between openings.
 */
#include "ui/menus/pages/lobby_page.h"

#include "core/base/launcher_services.h"
#include "core/text/output_device.h"
#include "engine/runtime/devices.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/pages/game_options.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <algorithm>
#include <string>

s32 GLobbyPollDivider = 0;
s32 GLobbyBlinkTimer = 200;
u8 GLobbyBlinkPhase = 1;
u8 GLobbyShownBlinkPhase = 0;

namespace
{
constexpr u32 kLobbyPendingValue = 0x0fa64047;
constexpr u32 kLobbyEmptySlot = 0x2e552a7f;
constexpr u32 kLobbyMasterWaits = 0x5b6369be;
constexpr u32 kLobbyWaitingForPlayer = 0xf26d40ab;
constexpr s32 kLobbyPollTicks = 4;
constexpr s32 kLobbyBlinkCycleMs = 200;
constexpr s32 kLobbyBlinkHalfMs = 100;
} // namespace

bool NetworkLobbyPageHandler::OnActivate(pyrel::InteractiveBehaviour*)
{
    return false;
}

void NetworkLobbyPageHandler::SetSlot(s32 Slot, const char16_t* Text)
{
    ShowElementText(Slots[Slot], Text);
}

void NetworkLobbyPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    // The host page's values stay; a lobby opened first starts from the defaults.
    GameOptions* Options = GameOptions::Get();
    if (!Options)
    {
        Options = GameOptions::Create();
        Options->ResetToDefaults();
    }
    for (s32 Slot = 0; Slot < 2; ++Slot)
    {
        // A slot is an area instance whose text element lives in the area it links to, hence the
        // search in two steps; without the instance the slot's text pointer is null.
        pyrel::AreaInstance* Holder = GetInstanceArea(FindElement(kSlotIds[Slot], Page));
        Slots[Slot] = Holder ? GetInstanceText(FindElement(kSlotTextId, Holder->Link.TargetArea)) : nullptr;
        SetSlot(Slot, GetLocalizedString({kUiStringTableId, kLobbyEmptySlot}));
    }
    List = GetInstanceList(FindElement(kListId, Page));
    // The calls below are list calls, so an element of another kind is dropped and the page runs
    // without a table.
    if (List && List->GetKind() != pyrel::ELEMENT_List) List = nullptr;
    if (List)
    {
        List->Clear();
        // Display only: the handler scrolls it.
        List->Flags &= u8(~pyrel::ListElement::LIST_Interactive);
        for (u32 Key : kColumnKeys)
            List->AddColumn(Key);
        const std::u16string Pending = CopyLocalizedString(kLobbyPendingValue);
        for (s32 Param = 0; Param < GameOptions::NUM_PARAMS; ++Param)
        {
            const std::u16string Label = Options->GetLabel(Param);
            List->AddRow(Label.c_str(), 0);
            List->SetCellText(Param, 0, Label.c_str());
            List->SetCellText(Param, 1, Pending.c_str());
        }
    }
    // Forgotten on each opening, so that Scroll measures again against the rows just added.
    LastFirstRow = -1;
    LastFirstRowTaken = false;
    PlayerNames.Empty();
    PlayerReady.Empty();
    Master = false;
    State = STATE_Poll;
    MessageOpen = false;
    MessageBox = nullptr;
    StartHint = FindElement(kStartHintId, Page);
    ShowInstance(StartHint, false);
}

void NetworkLobbyPageHandler::Tick(s32 Elapsed)
{
    UNetworkDevice* Device = network_pages::Device();
    s32 Error = 0;
    switch (State)
    {
    case STATE_Waiting:
        // Counting stands still while the error box is open, so the device is not polled again
        // behind it.
        if (!MessageOpen)
        {
            // The divider rises from 0 to 4 over four ticks, the fifth tick switches the state and
            // the sixth polls.
            if (GLobbyPollDivider >= kLobbyPollTicks)
            {
                State = STATE_Poll;
                GLobbyPollDivider = 0;
            }
            else
                ++GLobbyPollDivider;
        }
        break;
    case STATE_Poll:
    {
        // Set before anything can fail: with no device or with an error the page is back to
        // waiting and does not call again on the next tick.
        State = STATE_Waiting;
        if (!Device) break;
        s32 IsMaster = 0;
        Device->TickLobby(Error, PlayerNames, PlayerReady, IsMaster);
        Master = IsMaster != 0;
        // A client alone has nothing to show yet.
        if (Error == 0 && (Master || PlayerNames.Num() == 2))
        {
            UpdatePlayers(Elapsed);
            RefreshSettings();
        }
        break;
    }
    case STATE_StartRequested:
        GMapTransitionParameter = MAPTRANS_NetworkGame;
        // The state moves on before the call, so StartGame runs once per request; the following
        // ticks ask TickStartGame until it reports an end.
        State = STATE_Starting;
        network_pages::SetInputEnabled(false);
        if (Device) Device->StartGame();
        break;
    case STATE_Starting:
        if (!Device) break;
        if (Device->TickStartGame(Error))
        {
            // Input was switched off when the start was requested, so a failure has to switch it
            // on again for the error box to be closed.
            if (Error != 0)
                network_pages::SetInputEnabled(true);
            else
                Device->Exec("NETREBOOT", *GLogDevice);
        }
        break;
    default:
        break;
    }
    // MessageOpen limits this to one box: an error reported while it is open neither resets the
    // session again nor stacks a second box.
    if (Error != 0 && !MessageOpen)
    {
        MessageOpen = true;
        if (Device) Device->ResetSession();
        MessageBox = network_pages::ShowNetworkError(*this, Error);
        network_pages::SetPageEnabled(*this, false);
    }
    PageHandler::Tick(Elapsed);
}

void NetworkLobbyPageHandler::AdvanceBlink(s32 Elapsed)
{
    // The time wraps by one cycle when it drops below 0: 20 less 33 gives -13, which becomes 187.
    // UpdatePlayers reads values under 100 as phase 1, so 187 is phase 0.
    GLobbyBlinkTimer -= Elapsed;
    if (GLobbyBlinkTimer < 0) GLobbyBlinkTimer += kLobbyBlinkCycleMs;
}

void NetworkLobbyPageHandler::Blink(s32 Slot, const std::u16string& OnText, const std::u16string& OffText)
{
    if (GLobbyBlinkPhase == GLobbyShownBlinkPhase) return;
    SetSlot(Slot, GLobbyBlinkPhase ? OnText.c_str() : OffText.c_str());
    GLobbyShownBlinkPhase = GLobbyBlinkPhase;
}

void NetworkLobbyPageHandler::UpdatePlayers(s32 Elapsed)
{
    GLobbyBlinkPhase = GLobbyBlinkTimer < kLobbyBlinkHalfMs ? 1 : 0;
    // An index past the end gives an empty name, so the caller need not check how many players the
    // last poll returned.
    auto Name = [this](s32 Index) -> std::u16string
    { return Index < PlayerNames.Num() ? WidenToUiBuffer(*PlayerNames[Index]) : u""; };
    if (PlayerNames.Num() == 2 && Master)
    {
        SetSlot(0, Name(0).c_str());
        SetSlot(1, Name(1).c_str());
        ShowInstance(StartHint, true);
        return;
    }
    if (PlayerNames.Num() == 2)
    {
        // The master is entry 0 of the names and the client entry 1. A client therefore puts entry
        // 1 in its own slot and lets the other slot alternate between the master's name and the
        // waiting text.
        Blink(1, CopyLocalizedString(kLobbyMasterWaits), Name(0));
        AdvanceBlink(Elapsed);
        SetSlot(0, Name(1).c_str());
        ShowInstance(StartHint, false);
        return;
    }
    // The master alone.
    if (PlayerNames.Num() > 0) SetSlot(0, Name(0).c_str());
    Blink(1, CopyLocalizedString(kLobbyWaitingForPlayer), CopyLocalizedString(kLobbyEmptySlot));
    ShowInstance(StartHint, false);
    AdvanceBlink(Elapsed);
}

void NetworkLobbyPageHandler::RefreshSettings()
{
    UNetworkDevice* Device = network_pages::Device();
    GameOptions* Options = GameOptions::Get();
    if (!Device || !Options) return;
    for (s32 Param = 0; Param < GameOptions::NUM_PARAMS; ++Param)
    {
        s32 Value = Options->GetValue(Param);
        Device->GetGameSetting(FString(Options->GetKey(Param)), Value);
        // The value comes from the other console: brought into range, not trusted.
        Options->Change(Param, Options->ClampChoice(Param, Value), false);
        // Read after Change, so the cell shows the choice that was kept and not the number
        // received.
        if (List) List->SetCellText(Param, 1, Options->GetValueLabel(Param));
    }
}

void NetworkLobbyPageHandler::Scroll(bool Down)
{
    // Taken from this list, on its first scroll.
    if (!LastFirstRowTaken)
    {
        // The first row that still fills the page to its end: 10 rows with 6 to a page would give
        // 4.
        LastFirstRow = s32(List->GetRowCount()) - s32(List->RowsPerPage);
        LastFirstRowTaken = true;
    }
    // At the bottom the selection sits on the last row, not on the first visible one, so it is
    // brought back to a scroll position. With 10 rows and 6 a page, selection 9 counts as 4 and
    // one step up goes to 3.
    const s32 Position = std::min(s32(List->Selection), LastFirstRow);
    s32 Target = Position + (Down ? 1 : -1);
    if (Down && Target > LastFirstRow)
    {
        Target = LastFirstRow;
        PlayMenuCue(UICUE_Incorrect);
    }
    else if (!Down && Target < 0)
    {
        Target = 0;
        PlayMenuCue(UICUE_Incorrect);
    }
    else
        PlayMenuCue(UICUE_SelChange);
    // The selection follows the first visible row except at the bottom, where it jumps to the last
    // row of the list; the min above undoes that jump on the next key.
    List->SetSelection(Target == LastFirstRow ? s32(List->GetRowCount()) - 1 : Target, false, false);
    List->SetFirstVisibleRow(Target);
}

bool NetworkLobbyPageHandler::OnKeyDown(pyrel::InteractiveBehaviour*, const pyrel::UiKeyEvent* Key)
{
    if (!Key) return false;
    switch (Key->Code)
    {
    case MENUKEY_Up:
    case MENUKEY_Down:
        if (List) Scroll(Key->Code == MENUKEY_Down);
        return true;
    case MENUKEY_Confirm:
        if (Master && PlayerNames.Num() == 2)
        {
            // Only records the request; the next tick acts on it. The key is answered with false
            // whether or not the start was accepted.
            State = STATE_StartRequested;
            PlayMenuCue(UICUE_Confirm);
        }
        return false;
    case MENUKEY_Back:
        if (UNetworkDevice* Device = network_pages::Device()) Device->ResetSession();
        ReturnTwice();
        PlayMenuCue(UICUE_Back);
        return true;
    default:
        return false;
    }
}

void NetworkLobbyPageHandler::ReturnTwice()
{
    ValidateAndReturn(0);
    ValidateAndReturn(0);
}

void NetworkLobbyPageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    PageHandler::OnChildClosed(Child, ChildResult);
    MessageBox = nullptr;
    // Only the closing of an error box leaves the lobby. The flag is lowered before the pages
    // return.
    if (MessageOpen)
    {
        MessageOpen = false;
        ReturnTwice();
    }
    network_pages::SetPageEnabled(*this, true);
}
