/*
 * Runs the host page as a state machine stepped by Tick. Opening leads through a timed notice to
 * the idle state, where the player edits options; confirm files a request, the next tick starts
 * hosting, and later ticks poll the device until the session stands and the lobby opens.
 * MessageKind records which box is up, so that closing a notice keeps the page while closing an
 * error leaves it. The single-player program relaunches instead of showing the notice.
 */
#include "ui/menus/pages/host_page.h"

#include "core/base/program_variant.h"
#include "engine/runtime/devices.h"
#include "platform/psp/base/communication_structure.h"
#include "ui/menus/pages/game_options.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/elements/ui_element.h"

// Written by OpenStartupNotice through its reference parameter; it has a meaning only during
// STATE_Notice.
u32 GHostNoticeOpenedMs = 0;

bool OptionsPageHandler::OnActivate(pyrel::InteractiveBehaviour*)
{
    return true;
}

void OptionsPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    GameOptions* Options = GameOptions::Get();
    if (!Options) Options = GameOptions::Create();
    // The option table is global, so without this the choices of an earlier opening would still be
    // there.
    Options->ResetToDefaults();
    // The program that hosts names its session (the join page lists no
    // session without a name): the single-player program hosts none.
    SessionName = network_pages::HostSessionName();
    List = ResetSettingsList(*this);
    for (s32 Param = 0; List && Param < GameOptions::NUM_PARAMS; ++Param)
    {
        // Copied because localised texts sit in a ring of buffers that later lookups reuse, and
        // the label is needed twice.
        const std::u16string Label = Options->GetLabel(Param);
        List->AddRow(Label.c_str(), 0);
        List->SetCellText(Param, 0, Label.c_str());
        List->SetCellText(Param, 1, Options->GetValueLabel(Param));
    }
    BindSettingsScroller(*this, Scroller);
    MessageKind = MESSAGE_None;
    MessageBox = nullptr;
    State = STATE_Opened;
}

bool OptionsPageHandler::OnKeyDown(pyrel::InteractiveBehaviour*, const pyrel::UiKeyEvent* Key)
{
    if (!Key) return false;
    switch (Key->Code)
    {
    case MENUKEY_Left:
    case MENUKEY_Right:
    {
        // The selected row is the option's index.
        const s32 Row = SelectedRow(List);
        if (Row >= 0 && Row < GameOptions::NUM_PARAMS)
        {
            GameOptions* Options = GameOptions::Get();
            // Left from choice 0 of a four-choice option gives -1, which becomes 3; right from 3
            // gives 4, which becomes 0. The device learns of the values only in PollHosting.
            Options->Change(Row, Key->Code == MENUKEY_Left ? -1 : 1, true);
            List->SetCellText(Row, 1, Options->GetValueLabel(Row));
        }
        PlayMenuCue(UICUE_ValueChange);
        return true;
    }
    case MENUKEY_Up:
    case MENUKEY_Down:
        PlayMenuCue(UICUE_SelChange);
        return true;
    case MENUKEY_Confirm:
        // Hosting starts from the idle page only, once the notice has run
        // (never twice).
        if (State != STATE_Idle) return true;
        PlayMenuCue(UICUE_Confirm);
        // Only a request: Tick makes the device call, and a second confirm finds the state no
        // longer idle.
        State = STATE_HostRequested;
        return true;
    case MENUKEY_Back:
        ValidateAndReturn(0);
        PlayMenuCue(UICUE_Back);
        return true;
    default:
        return false;
    }
}

s32 OptionsPageHandler::PollHosting()
{
    UNetworkDevice* Found = network_pages::Device();
    // The same code as a wireless switch that is off, so the player sees the same error text.
    if (!Found) return -1;
    s32 Code = 0;
    // False with code 0 means not ready yet: the 0 returned is no error to Tick, which polls
    // again. A code other than 0 is a failure whatever the answer.
    if (!Found->OpenHostSession(Code) || Code != 0) return Code;
    network_pages::RegisterLocalPlayer();
    GameOptions* Options = GameOptions::Get();
    // What is published is the choice index, not its text: an untouched creditLimit goes out as 1.
    for (s32 Param = 0; Param < GameOptions::NUM_PARAMS; ++Param)
        Found->SetGameSetting(FString(Options->GetKey(Param)), Options->GetValue(Param));
    // Idle again before the lobby opens, so that coming back finds a page that can host once more.
    State = STATE_Idle;
    network_pages::SetInputEnabled(true);
    OpenChildPage(network_pages::kLobbyPageId, false, false);
    return 0;
}

void OptionsPageHandler::Tick(s32 Elapsed)
{
    s32 Error = 0;
    switch (State)
    {
    case STATE_Idle:
        Error = network_pages::CheckWlanSwitch();
        break;
    case STATE_Opened:
        // The single-player program hosts no game (it has no network
        // device): it hands over to the multiplayer program.
        if (GBuildSinglePlayer)
        {
            // Tick does nothing in this state, so the relaunch is requested once.
            State = STATE_Nothing;
            network_pages::RelaunchIntoMultiplayer(NEXTMENU_Host);
            break;
        }
        Error = network_pages::CheckWlanSwitch();
        // The notice is skipped; the error block below opens the box in this same tick.
        if (Error != 0)
            State = STATE_Idle;
        else if (MessageKind == MESSAGE_None)
        {
            State = STATE_Notice;
            MessageKind = MESSAGE_Notice;
            MessageBox = network_pages::OpenStartupNotice(*this, GHostNoticeOpenedMs);
        }
        break;
    case STATE_Notice:
        if (network_pages::StartupNoticeDone(GHostNoticeOpenedMs))
        {
            // The page waits for the player's options and confirm.
            State = STATE_Idle;
            network_pages::CloseBox(MessageBox);
        }
        break;
    case STATE_HostRequested:
        // Advanced before the call, so HostGame runs once per request. Without a device nothing
        // starts, and the next poll answers -1.
        State = STATE_Hosting;
        network_pages::SetInputEnabled(false);
        if (UNetworkDevice* Found = network_pages::Device()) Found->HostGame(SessionName);
        break;
    case STATE_Hosting:
        Error = PollHosting();
        break;
    default:
        break;
    }
    // While the switch is off the idle state reports -1 on each tick; the MessageKind test keeps
    // that to one box.
    if (Error != 0 && MessageKind == MESSAGE_None)
    {
        MessageKind = MESSAGE_Error;
        if (UNetworkDevice* Found = network_pages::Device()) Found->ResetSession();
        MessageBox = network_pages::ShowNetworkError(*this, Error);
        network_pages::SetPageEnabled(*this, false);
    }
    PageHandler::Tick(Elapsed);
}

void OptionsPageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    PageHandler::OnChildClosed(Child, ChildResult);
    // The pointer is dropped for whichever child closed. A child that is no message, such as the
    // lobby, finds MESSAGE_None and the page simply stays open.
    MessageBox = nullptr;
    // The notice's close leaves the page idle: the player chooses the
    // options and confirms to host.
    if (MessageKind == MESSAGE_Notice)
        MessageKind = MESSAGE_None;
    else if (MessageKind == MESSAGE_Error)
    {
        MessageKind = MESSAGE_None;
        ValidateAndReturn(0);
    }
    network_pages::SetPageEnabled(*this, true);
}
