// The host page: a start-up notice of 1.5 s, then the ten game options as a
// two-column list that left and right change; confirm creates a network
// session through the network device under the session name, publishes the
// options as its game settings and opens the network lobby page. A wireless
// switch that is off, or a failure of the device, shows an error box whose
// closing leaves the page. Costs: one device call a tick.
#pragma once

#include "core/containers/string.h"
#include "ui/menus/highlights.h"

namespace pyrel
{
class ListElement;
}

// When the start-up notice opened (ms, appMilliseconds).
extern u32 GHostNoticeOpenedMs;

// Page 28 (0xd1c6fdbb).
class OptionsPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0xd1c6fdbb;
    static constexpr u32 kListId = 0xdcfd0737;

    enum EState : s32
    {
        STATE_Idle = 0, // watches the wireless switch; confirm hosts
        STATE_HostRequested = 1,
        STATE_Hosting = 2,
        STATE_Nothing = 3,
        STATE_Opened = 4,
        STATE_Notice = 5,
    };
    enum EMessage : s32
    {
        MESSAGE_None = 0,
        MESSAGE_Error = 1,
        MESSAGE_Notice = 2,
    };

    // Every activation is taken and nothing happens.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    // Starts from the default options.
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override;
    void Tick(s32 Elapsed) override;

    s32 State = STATE_Idle;
    s32 MessageKind = MESSAGE_None;
    // The local player's profile name, or "DEFAULT".
    FString SessionName;
    PageHandler* MessageBox = nullptr;
    ListScroller Scroller;
    pyrel::ListElement* List = nullptr;

private:
    // The device's answer to the hosting poll; the lobby once it is done.
    s32 PollHosting();
};
