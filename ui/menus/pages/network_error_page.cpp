#include "ui/menus/pages/network_error_page.h"

#include "core/containers/string.h"
#include "engine/world/controller.h"
#include "ui/menus/pages/hud_game_access.h"
#include "ui/menus/pages/hud_page.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/ui_manager.h"
#include "ui/menus/ui_sounds.h"

#include <string>

using namespace pyrel;

namespace
{
constexpr u32 kNetworkErrorTitle = 0x659fc59e;
// The single middle button's caption.
constexpr s32 kNetworkErrorCaption = 6;

// The error text of a failure code: -12, -1, the games found apart and the
// peer that left have their own.
u32 NetworkErrorText(s32 Code)
{
    if (Code == NetworkErrorPageHandler::kDesyncCode) return NetworkErrorPageHandler::kDesyncTextId;
    if (Code == NetworkErrorPageHandler::kPeerLeftCode) return NetworkErrorPageHandler::kPeerLeftTextId;
    if (Code == -12) return 0x599806f1;
    if (Code == -1) return 0xb8c7b4c4;
    return 0x38980444;
}

// Pauses or resumes a player controller for the error box: its two error
// flags and its "SetPause" event.
void PauseForNetworkError(UObject* Controller, bool Pause)
{
    if (!Controller) return;
    if (Pause)
    {
        g_HudGameAccess->ChangeHudFlags(Controller, kHudFlagNetworkError, true);
        SendSetPause(Controller, true);
    }
    else
    {
        SendSetPause(Controller, false);
        g_HudGameAccess->ChangeHudFlags(Controller, kHudFlagNetworkError, false);
    }
}

UObject* HudLocalController()
{
    return g_HudPageHandler ? g_HudPageHandler->LocalController : nullptr;
}
} // namespace

bool NetworkErrorPageHandler::OnActivate(InteractiveBehaviour* Behaviour)
{
    (void)Behaviour;
    return false;
}

bool NetworkErrorPageHandler::OnKeyDown(InteractiveBehaviour* Behaviour, const UiKeyEvent* Key)
{
    (void)Behaviour;
    if (!Key) return false;
    if (Key->Code == MENUKEY_Up || Key->Code == MENUKEY_Down)
    {
        PlayMenuCue(UICUE_SelChange);
        return false;
    }
    if (Key->Code != MENUKEY_Back) return false;
    ValidateAndReturn(0);
    PlayMenuCue(UICUE_Cancel);
    return true;
}

void NetworkErrorPageHandler::OnOpen(pyrel::Page* Opened, bool KeepPrevious)
{
    PageHandler::OnOpen(Opened, KeepPrevious);
    ErrorCode = g_UiManager ? g_UiManager->PageParameter : 0;
    PendingAction = 1;
}

void NetworkErrorPageHandler::OnChildOpened() {}

void NetworkErrorPageHandler::Tick(s32 Elapsed)
{
    PageHandler::Tick(Elapsed);
    const s32 Action = PendingAction;
    PendingAction = 0;
    // Mended: the box is shown before the zero tick is looked at, so a wait
    // that ended before the box came up (the launcher's loop ran no pass)
    // closes it at once instead of leaving it up with the player paused.
    if (Action == 1) ShowError(ErrorCode);
    // Closing the box calls OnChildClosed, which resumes play.
    if (Elapsed == 0 && BoxKind == BOX_Waiting && MessageBox) MessageBox->Validate(0);
}

void NetworkErrorPageHandler::ShowError(s32 Code)
{
    if (Code == kNetworkWaitCode)
    {
        const std::u16string Text = CopyLocalizedString(kWaitTextId);
        MessageBox = ShowMessageBox(nullptr, Text.c_str(), 0, 0, 0, 2, false);
        BoxKind = BOX_Waiting;
    }
    else
    {
        const std::u16string Title = CopyLocalizedString(kNetworkErrorTitle);
        const std::u16string Text = CopyLocalizedString(NetworkErrorText(Code));
        MessageBox = ShowMessageBox(Title.c_str(), Text.c_str(), 0, kNetworkErrorCaption, 0, 2, false);
        BoxKind = BOX_Error;
    }
    PauseForNetworkError(HudLocalController(), true);
}

void NetworkErrorPageHandler::OnChildClosed(PageHandler* Child, s32 ChildResult)
{
    (void)Child;
    (void)ChildResult;
    const s32 Kind = BoxKind;
    BoxKind = BOX_None;
    MessageBox = nullptr;
    if (Kind == BOX_None) return;
    if (Kind == BOX_Waiting)
    {
        // The wait has ended: the game goes on.
        PauseForNetworkError(g_UiManager ? g_UiManager->PlayerActor : nullptr, false);
        ValidateAndReturn(0);
        return;
    }
    // An error was confirmed: back to the front end, the transition kind
    // left as it is.
    PauseForNetworkError(HudLocalController(), false);
    ValidateAndReturn(0);
    RunPlayerEngineCommand(FString("TRAVEL\tMAPNAME=LAUNCHMENU"));
}
