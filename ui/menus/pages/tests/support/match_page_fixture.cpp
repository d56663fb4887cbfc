/*
 * Extends the HUD test with a player actor whose level belongs to a fake engine, so that a page
 * acting through the manager's player reaches that engine. SetUp leaves the page scene and strings
 * to the test, which calls LoadPages before opening a page.
 */
#include "ui/menus/pages/tests/support/match_page_fixture.h"

#include "core/base/launcher_services.h"
#include "engine/world/level.h"
#include "engine/world/tests/support/test_player.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_object.h"

namespace menus::test
{
void MatchPageTest::SetUp()
{
    HudTest::SetUp();
    {
        ScopedEngineHeap Heap(*this);
        UObject* Outer = UObject::FindOrCreatePackage(nullptr, FName::FromText("MatchPageTests", 1));
        Engine = new (Outer, FName::FromText("Engine", 1)) UFakeEngine;
        auto* Level = new (Outer, FName::FromText("Level", 1)) ULevel;
        Level->Engine = Engine;
        auto* Player = new (Outer, FName::FromText("Player", 1)) ATestPlayerController;
        Player->Level = Level;
        PlayerActor = Player;
    }
    Manager->PlayerActor = PlayerActor;
    // The transition parameter is a global, so its value is saved and each test starts from 0;
    // TearDown writes the saved value back.
    SavedTransition = GMapTransitionParameter;
    GMapTransitionParameter = 0;
}

void MatchPageTest::TearDown()
{
    GMapTransitionParameter = SavedTransition;
    HudTest::TearDown();
}

// Slots 0 and 1 already hold the common and HUD scenes from HudTest::SetUp, so these go into 2 and
// 3.
void MatchPageTest::LoadPages(std::vector<u8> Scene,
                              const std::vector<std::pair<u32, std::u16string>>& Strings)
{
    Put("hv_match.pyb", std::move(Scene));
    ASSERT_NE(Manager->LoadUiScene("hv_match.pyb", 2, nullptr), nullptr);
    Put("hv_strings_int.pyb", StringsScene(Strings));
    ASSERT_NE(Manager->LoadUiScene("hv_strings_int.pyb", 3, nullptr), nullptr);
}

std::string MatchPageTest::Narrow(const char16_t* Text)
{
    if (!Text) return "<none>";
    pyrel::UiString Out;
    pyrel::WideToNarrow(Text, Out);
    return Out.CStr();
}

std::string MatchPageTest::Narrow(const pyrel::TextElement* Text)
{
    return Text ? Narrow(Text->GetShownText()) : "<none>";
}
} // namespace menus::test
