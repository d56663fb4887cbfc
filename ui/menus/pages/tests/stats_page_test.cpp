// The stats page: placeholders until the first tick, then the eight values
// under the network session's first player's name ("PLAYER1" without a
// session or a name), and back.
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/pages/stats_page.h"
#include "ui/menus/pages/tests/support/network_pages_fixture.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/elements/ui_element.h"

#include <gtest/gtest.h>

using namespace menus::test;

namespace
{
class StatsPageTest : public NetworkPagesTest
{
};

TEST_F(StatsPageTest, TheValuesFollowTheFirstTickUnderTheFirstPlayersName)
{
    // Two peers with different names are needed here: with only one, the test could not tell
    // whether the page takes the name from Peers[0] or from some other peer.
    Session.PeerCount = 2;
    Session.Peers[0].SetName("Alice");
    Session.Peers[1].SetName("Bob");
    auto* Page = Open<StatsPageHandler>();
    ASSERT_NE(Page, nullptr);
    ASSERT_NE(Page->List, nullptr);
    ASSERT_EQ(Page->List->GetRowCount(), 8u);
    EXPECT_EQ(Cell(Page->List, 0, 0), u"Ratio");
    // Before any tick each value cell shows the fixture's "--" string, so the comparison after
    // Tick proves that the tick filled the cells and not the opening of the page.
    for (s32 Row = 0; Row < 8; ++Row)
        EXPECT_EQ(Cell(Page->List, Row, 1), u"--") << Row;
    Tick();
    const char16_t* Values[8] = {u"19/99", u"2556", u"1045", u"256", u"9", u"97", u"698", u"2:32:03"};
    for (s32 Row = 0; Row < 8; ++Row)
        EXPECT_EQ(Cell(Page->List, Row, 1), Values[Row]) << Row;
    EXPECT_EQ(Shown(Page->NameText), u"Alice");

    Press(MENUKEY_Back);
    EXPECT_EQ(TopId(), kNetMenuPage);
    EXPECT_EQ(CueIndexes().back(), UICUE_Back);
}

TEST_F(StatsPageTest, WithoutASessionOrANameThePlayerIsPlayer1)
{
    for (bool WithSession : {false, true})
    {
        // Both rounds must end in PLAYER1 by different routes: the first has no session at all,
        // the second has a session whose first peer has an empty name.
        FNetSession* const Saved = GNetSession;
        Session.PeerCount = 1;
        Session.Peers[0].SetName("");
        if (!WithSession) GNetSession = nullptr;
        auto* Page = Open<StatsPageHandler>();
        Tick();
        // The session is put back before the page closes, so only the opening and the tick run
        // without it, and the next round starts from the usual state.
        GNetSession = Saved;
        EXPECT_EQ(Shown(Page->NameText), u"PLAYER1") << WithSession;
        Press(MENUKEY_Back);
    }
}
} // namespace
