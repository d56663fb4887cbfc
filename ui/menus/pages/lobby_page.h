// The network lobby page: the two players' names and the session's ten
// game settings, kept current by polling the network device every sixth
// tick; the session's master starts the game once both players are in, and
// the device then relaunches into the network game ("NETREBOOT"). Leaving
// the page leaves the session and returns past the host or join page. A
// failure shows an error box whose closing does the same. Costs: one device
// call a tick at most; a poll rewrites ten cells.
#pragma once

#include "core/containers/array.h"
#include "core/containers/string.h"
#include "ui/menus/page_handler.h"

#include <string>

namespace pyrel
{
class ListElement;
class TextElement;
} // namespace pyrel

// Ticks counted while waiting between two polls.
extern s32 GLobbyPollDivider;
// The blinking slot: a 200 ms cycle of two phases.
extern s32 GLobbyBlinkTimer;
extern u8 GLobbyBlinkPhase;
extern u8 GLobbyShownBlinkPhase;

// Page 30 (0x84cb41c4).
class NetworkLobbyPageHandler final : public PageHandler
{
public:
    static constexpr u32 kPageId = 0x84cb41c4;
    static constexpr u32 kListId = 0xdcfd0737;
    // The settings table's columns: the option's label, its value.
    static constexpr u32 kColumnKeys[2] = {0x546fbceb, 0xc3c68a33};
    static constexpr u32 kSlotTextId = 0x58c823e8;
    static constexpr u32 kSlotIds[2] = {0x03a3c13e, 0x04c372bc}; // local player, other player
    static constexpr u32 kStartHintId = 0x0ede0394;

    enum EState : s32
    {
        STATE_Waiting = 0,
        STATE_Poll = 1,
        STATE_StartRequested = 2,
        STATE_Starting = 3,
    };

    // Nothing happens; answers false.
    bool OnActivate(pyrel::InteractiveBehaviour* Behaviour) override;
    bool OnKeyDown(pyrel::InteractiveBehaviour* Behaviour, const pyrel::UiKeyEvent* Key) override;
    void OnOpen(pyrel::Page* Opened, bool KeepPrevious) override;
    void OnChildClosed(PageHandler* Child, s32 ChildResult) override;
    void Tick(s32 Elapsed) override;

    // The two slots from the names of the last poll.
    void UpdatePlayers(s32 Elapsed);
    // The ten settings read back from the device.
    void RefreshSettings();

    pyrel::TextElement* Slots[2] = {};
    pyrel::ListElement* List = nullptr;
    pyrel::ElementBehaviour* StartHint = nullptr;
    TArray<FString> PlayerNames;
    TArray<s32> PlayerReady;
    bool Master = false;
    s32 State = STATE_Waiting;
    bool MessageOpen = false;
    PageHandler* MessageBox = nullptr;
    // The first row the settings list can scroll to; taken from this list
    // on its first scroll (-1 until then).
    s32 LastFirstRow = -1;
    bool LastFirstRowTaken = false;

private:
    void Scroll(bool Down);
    void SetSlot(s32 Slot, const char16_t* Text);
    // The slot shows OnText in phase 1 and OffText in phase 0, changed only
    // when the phase moved since it was last shown.
    void Blink(s32 Slot, const std::u16string& OnText, const std::u16string& OffText);
    void AdvanceBlink(s32 Elapsed);
    // Leaves this page and the host or join page below it.
    void ReturnTwice();
};
