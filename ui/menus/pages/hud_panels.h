// The HUD's two player panels (multiplayer build): each shows a player's
// name and five counters (credits against the credit limit, three further
// counts, kills against the kill limit). Both slide in whenever a counter of
// either player changes or the local player asks for them, stay for three
// seconds of play and slide out. The names come once per program run from
// the network device.
// Costs: a tick reads five values; a text is written only when its value
// changed.
#pragma once

#include "ui/menus/page_handler.h"

#include <string>
#include <vector>

namespace pyrel
{
class ImageElement;
class TextElement;
} // namespace pyrel

class AGameInfo;
class HudPageHandler;
class UObject;

class HudPlayerPanel final : public Tickable
{
public:
    static constexpr u32 kNameTextId = 0x43cbbd7c;
    static constexpr s32 kRecords = 5;
    static constexpr u32 kIconIds[kRecords] = {0xd5df2f6c, 0x1702ad5e, 0x1702ad5e, 0x1702ad5e, 0xeca54ac8};
    static constexpr u32 kTextIds[kRecords] = {0xcb7c7160, 0x11bbcfe5, 0x88b29e5f, 0xffb5aec9, 0xf20614c4};
    static constexpr s32 kShowMs = 3000;
    static constexpr s32 kShowFrame = 0;
    static constexpr s32 kHideFrame = 4;
    // Counters 1 to 3 show at most this.
    static constexpr s32 kMaxShownCount = 999;
    // The game rules' victory that counts credits (the other counts kills).
    static constexpr s32 kVictoryByCredits = 0;
    // Peer names longer than this are cut to it: the panel's name line.
    static constexpr u32 kMaxNameChars = 15;

    // Fetches the names on first use, sets the panel's name, and starts the
    // records and the shared show timer afresh.
    void Init(bool InLocal, AGameInfo* InGame, UObject* InController, pyrel::ElementBehaviour* InPanel);
    // The counters, the show timer (both panels count it down, each by half
    // the elapsed time) and the slide in or out.
    void Tick(s32 Elapsed) override;

    struct Record
    {
        pyrel::ImageElement* Icon = nullptr;
        pyrel::ElementBehaviour* IconInstance = nullptr;
        pyrel::TextElement* Text = nullptr;
        pyrel::ElementBehaviour* TextInstance = nullptr;
        s32 Value = 0;
        s32 LastValue = -1;
        s32 Limit = 0;
    };

    HudPageHandler* Hud = nullptr;
    bool Local = false;
    AGameInfo* Game = nullptr;
    UObject* Controller = nullptr;
    pyrel::ElementBehaviour* Panel = nullptr;
    pyrel::AutonomousAreaInstance* PanelArea = nullptr;
    Record Records[kRecords];
    bool LastVisible = false;
};

// What both panels share for the program run.
struct HudPanelShared
{
    std::vector<std::string> Names;
    bool Master = false;
    bool NamesPending = true;
    s32 ShowTimer = 0;
    bool PanelsVisible = false;
};
extern HudPanelShared g_HudPanelShared;
