// The network error page of the two-player game ("P_NetworkError", the
// multiplayer program's only): opened by the engine tick with a failure code
// of the network device, or by the launcher's synchronisation loop with
// kNetworkWaitCode while the console waits for the other player. One tick
// after opening it shows a message box for the code and pauses the local
// player; closing the box resumes play (the wait ended) or leaves for the
// front-end menu level (a real error). Costs: nothing beyond the box.
#pragma once

#include "ui/menus/page_handler.h"

class NetworkErrorPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x01ca6d90;
    // The page parameter of the wait for the other player.
    static constexpr s32 kNetworkWaitCode = -1002;
    // The string of the wait's box, "Waiting for the other player".
    static constexpr u32 kWaitTextId = 0xf26d40ab;
    // The device's code for two games that no longer agree, and its text.
    static constexpr s32 kDesyncCode = -15;
    static constexpr u32 kDesyncTextId = 0x7d1e4a93;
    // The device's code for a peer that left the match, and its text.
    static constexpr s32 kPeerLeftCode = -16;
    static constexpr u32 kPeerLeftTextId = 0x4c3e1f06;
    // Box kinds.
    enum : s32
    {
        BOX_None = 0,
        BOX_Error = 1,
        BOX_Waiting = 2,
    };

    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    // Up and down play the selection cue; back closes the page with the
    // cancel cue.
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    // Takes the code from the page parameter; the box follows on the next tick.
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override;
    void OnChildOpened() override;
    // Shows the pending box; then a tick of 0 ms closes the waiting box:
    // the launcher's loop ends its wait with one.
    void Tick(s32 Elapsed) override;

    // The box for the code; pauses the HUD's local player.
    void ShowError(s32 Code);

    s32 ErrorCode = 0;
    PageHandler* MessageBox = nullptr; // not owned
    s32 BoxKind = BOX_None;
    s32 PendingAction = 0;
};
