// The two-player game's ten options (map, victory condition, limits and
// rules) shared by the host page and the network lobby page, the texts of
// the network device's failure codes, and what the three network pages
// (host, join, lobby) share: the device they drive, the message boxes they
// open and the local player they register. Costs: table lookups.
#pragma once

#include "core/base/core_types.h"
#include "core/containers/string.h"

class PageHandler;
class UNetworkDevice;

// One option: the choice index (0 to Max - 1), its default, the number of
// choices, the game-setting key it is published under and its texts.
struct GameOption
{
    static constexpr s32 kMaxChoices = 6;

    s32 Value;
    s32 Default;
    s32 Max;
    const char* Key;
    u32 Label;
    u32 ChoiceLabels[kMaxChoices]; // those from Max on are 0
};

// The table is global: values survive page openings and are shared by every
// page that uses it. The accessors go through the one empty object, made on
// first use and never freed. An option index outside the table, or a choice
// outside an option's range, is a failed check: reported, and the accessor
// answers an empty text, 0, or changes nothing.
class GameOptions
{
public:
    static constexpr s32 NUM_PARAMS = 10;
    static GameOption Options[NUM_PARAMS];

    // Null before Create.
    static GameOptions* Get();
    // Makes the object; the values are not reset.
    static GameOptions* Create();

    void ResetToDefaults();
    const char* GetKey(s32 Param) const;
    const char16_t* GetLabel(s32 Param) const;
    const char16_t* GetChoiceLabel(s32 Param, s32 Choice) const;
    s32 GetValue(s32 Param) const;
    const char16_t* GetValueLabel(s32 Param) const;
    // With Wrap, Amount is added and the result wraps round the choices;
    // without, Amount is the new choice.
    void Change(s32 Param, s32 Amount, bool Wrap);
    // A choice that came from elsewhere (a peer's game setting) brought into
    // the option's range.
    s32 ClampChoice(s32 Param, s32 Choice) const;
};

// The localised text of a network failure code (-1 to -14); any other code
// is a failed check (reported; an empty text).
const char16_t* GetNetworkErrorText(s32 Code);

// What the network pages share.
namespace network_pages
{
// The page every network page opens once the local player is in a session.
constexpr u32 kLobbyPageId = 0x84cb41c4;
constexpr u32 kStartupNoticeText = 0x61b8b979;
constexpr u32 kErrorBoxTitle = 0x659fc59e;
// The start-up notice stays this long.
constexpr u32 kNoticeMs = 1500;

// The network device, or null (the single-player program has none).
UNetworkDevice* Device();
// 0 when the wireless switch is on, -1 when it is off or there is no device.
s32 CheckWlanSwitch();
void SetInputEnabled(bool Enabled);
// Enables or disables the handler's page while a box is over it.
void SetPageEnabled(PageHandler& Handler, bool Enabled);
// A box without title or buttons showing the string.
PageHandler* ShowNotice(PageHandler& Handler, u32 TextId);
// The start-up notice over the page, which stays disabled beneath it;
// OpenedMs takes the time it opened.
PageHandler* OpenStartupNotice(PageHandler& Handler, u32& OpenedMs);
// Whether a notice opened at OpenedMs has stayed its time.
bool StartupNoticeDone(u32 OpenedMs);
// Validates the box with 0 (its parent hears of it); Box is cleared first.
void CloseBox(PageHandler*& Box);
// The error box of a failure code: one middle button.
PageHandler* ShowNetworkError(PageHandler& Handler, s32 Code);
// Gives the device the local player's profile name and control scheme.
void RegisterLocalPlayer();
// The name a hosted session is known by: the local player's profile name in
// capitals, or "DEFAULT" when it has none.
FString HostSessionName();
// The single-player program takes no part in network games: its host and
// join pages relaunch into the multiplayer program's front end instead,
// which opens Page (NEXTMENU_Host or NEXTMENU_Join) over its main menu.
void RelaunchIntoMultiplayer(u8 Page);
} // namespace network_pages
