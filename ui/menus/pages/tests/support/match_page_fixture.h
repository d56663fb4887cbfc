// Test support of the two-player match pages (network error, match results,
// merchant): the HUD test with a player actor in a level of a recording
// engine as the UI manager's player, a strings scene whose entries the test
// names, and the page's own scene in slot 2.
#pragma once

#include "engine/runtime/tests/support/fake_engine.h"
#include "ui/menus/pages/tests/support/hud_fixture.h"

#include <string>
#include <utility>
#include <vector>

namespace menus::test
{
class MatchPageTest : public HudTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the page scene into slot 2 and the strings into slot 3.
    void LoadPages(std::vector<u8> Scene, const std::vector<std::pair<u32, std::u16string>>& Strings);
    // The shown text of a TEXT element, narrowed ("<none>" for null).
    static std::string Narrow(const pyrel::TextElement* Text);
    static std::string Narrow(const char16_t* Text);

    UFakeEngine* Engine = nullptr;
    APlayerController* PlayerActor = nullptr;
    s32 SavedTransition = 0;
};
} // namespace menus::test
