// Test support of the network pages (host, join, lobby, stats): a scene of
// their elements, a strings table naming the texts the tests read, a
// scripted network device over a network manager double whose wireless
// switch the test sets, the local player's profile, and a menu test that
// opens the pages over a base page and a menu page.
#pragma once

#include "engine/runtime/tests/support/adhoc_switchboard.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "platform/psp/save/save_game_device.h"
#include "ui/menus/pages/tests/support/scripted_network_device.h"
#include "ui/menus/tests/support/menu_fixture.h"

#include <optional>
#include <string>

namespace pyrel
{
class ListElement;
class TextElement;
} // namespace pyrel

namespace menus::test
{
// The pages below the network pages: the base, then the menu that opens them.
extern const u32 kNetBasePage;
extern const u32 kNetMenuPage;

// "hv_net": the two pages below and the host, join, lobby and stats pages
// with their elements; each list shows 5 rows a page and has the focus.
std::vector<u8> NetworkPagesScene();

// The profile the pages register the local player from.
class TestProfileAccess final : public FPlayerProfileAccess
{
public:
    void Read(FPlayerProfileValues& Values) override
    {
        Values.Name = FString(Name.c_str());
        Values.ControllerScheme = Scheme;
    }
    void Write(const FPlayerProfileValues&) override {}
    void ApplyBrightness() override {}
    void ApplyProfileSettings() override {}
    void Unlock(u32) override {}
    void GetLevelMap(FString&) override {}

    std::string Name = "Alice";
    s32 Scheme = 3;
};

class NetworkPagesTest : public AudibleMenuTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The page opened from the menu page, as the menus open it.
    template <class Handler> Handler* Open()
    {
        return dynamic_cast<Handler*>(Menu->OpenChildPage(Handler::kPageId, false, false));
    }
    void Tick(s32 Times = 1, s32 Milliseconds = 20);
    // Advances the clock the notices are timed on.
    void Wait(u32 Milliseconds);
    // A press and release of the UI key with the code.
    void Press(u32 Code);
    bool IsMessageBox(u32 Id) const;
    // The body text of a message box.
    static std::u16string BoxText(PageHandler* Box);
    static std::u16string Cell(const pyrel::ListElement* List, s32 Row, s32 Column);
    static std::u16string Shown(const pyrel::TextElement* Text);
    static bool Visible(const pyrel::ElementBehaviour* Instance);
    std::vector<s32> CueIndexes() const;

    host::ScopedManualClock Clock{1000000000};
    FAdhocSwitchboard Board;
    std::optional<FSwitchboardNetwork> Network;
    FNetSession Session{};
    std::optional<FNetConsoleScope> Console;
    UScriptedNetworkDevice* Device = nullptr;
    UFakeEngine* Engine = nullptr;
    TestProfileAccess Profile;
    PageHandler* Menu = nullptr;
    s32 SavedTransition = 0;
};
} // namespace menus::test
