// The match results page: the rows and placeholders at opening, the names
// from the session's peers (or PLAYER1 and PLAYER2 by the master flag) and
// the six numbers of each controller on the first tick, "?" for a missing
// controller, and confirm as the only way out (to the front end). The
// single-player program fills nothing.
#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/net_session.h"
#include "engine/runtime/tests/support/adhoc_switchboard.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/menus/pages/match_results_page.h"
#include "ui/menus/pages/tests/support/match_page_fixture.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"

#include <gtest/gtest.h>

using namespace menus::test;
using namespace pyrel;
using namespace pyrel::fixtures;

namespace
{
using Results = MatchResultsPageHandler;

// The results page: the two name texts, the list (whose rows use a plain
// button symbol), the hidden hint and the hint area instance whose area
// holds the hint text.
std::vector<u8> ResultsScene()
{
    constexpr u32 kResultsRowSymbol = 970;
    constexpr u32 kResultsHintArea = 971;
    SceneWriter W;
    W.Header().SceneStart("hv_match").Count(0).Count(0).Count(0).Count(0).DiscardedBlock().Count(3);
    W.Symbol(SYMBOL_Button, kResultsRowSymbol, 25, 0, 1).Child(KIND_RectShape, 1, true, 0).Keyframe(0, 0);
    W.ShapeKey({}, 0, 0).ActionCount(0).RectShapeElement(1, 0).ButtonFrames({0, 1, 2, 3, 4});
    W.Symbol(SYMBOL_Area, kResultsHintArea, 25, 0, 1);
    W.Child(KIND_Text, Results::kHintTextId, true, 0).Keyframe(0, 0);
    W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).TextElement(u"", "");

    W.Symbol(SYMBOL_Page, Results::kPageId, 25, 0, 5);
    for (u32 Id : Results::kNameIds)
    {
        W.Child(KIND_Text, Id, true, 0).Keyframe(0, 0);
        W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).TextElement(u"", "");
    }
    const LinkFields ToRow{0, "", true, kResultsRowSymbol, false};
    W.Child(KIND_List, Results::kListId, true, 0)
        .Keyframe(0, 0)
        .ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1)
        .ActionCount(0);
    W.ListElement(2, 1, 0, 0, 6, 0, &ToRow, nullptr, nullptr).InteractiveTail({}, true, 0);
    const LinkFields ToHint{0, "", true, kResultsHintArea, false};
    for (u32 Id : {Results::kHiddenId, Results::kHintId})
    {
        W.Child(KIND_AreaInstance, Id, true, 0)
            .Keyframe(0, 0)
            .ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1)
            .ActionCount(0);
        W.AreaInstance(u"", false, 0, "", &ToHint);
    }
    W.StringTableFlag(0).SceneEnd();
    return W.Bytes;
}

std::vector<std::pair<u32, std::u16string>> ResultsStrings()
{
    std::vector<std::pair<u32, std::u16string>> Out = {{Results::kPendingValueId, u"..."},
                                                       {Results::kHintStringId, u"Continue"}};
    const char16_t* Labels[Results::kRows] = {u"Credits", u"First", u"Second", u"Third", u"Kills", u"Score"};
    for (s32 Row = 0; Row < Results::kRows; ++Row)
        Out.push_back({Results::kRowLabelIds[Row], Labels[Row]});
    return Out;
}

class MatchResultsPageTest : public MatchPageTest
{
protected:
    void SetUp() override
    {
        MatchPageTest::SetUp();
        LoadPages(ResultsScene(), ResultsStrings());
        ASSERT_NE(OpenHud(), nullptr);
        {
            ScopedEngineHeap Heap(*this);
            Other = Script.MakeController("OtherController");
        }
        ResetTestSession(Session);
        SavedSession = GNetSession;
        SavedDevice = GNetworkDevice;
        GNetSession = nullptr;
        GNetworkDevice = nullptr;
        // The local player's numbers, then the other's.
        Game.Scores[Controller] = {};
        Game.Scores[Controller].Credits = 120;
        Game.Scores[Controller].Kills = 4;
        Game.Scores[Controller].Value = 9;
        Game.Scores[Controller].Results[0] = 1;
        Game.Scores[Controller].Results[1] = 2;
        Game.Scores[Controller].Results[2] = 3;
        Game.Scores[Other].Credits = -7;
        Game.Scores[Other].Kills = 11;
    }
    void TearDown() override
    {
        GNetSession = SavedSession;
        GNetworkDevice = SavedDevice;
        MatchPageTest::TearDown();
    }

    Results* OpenResults() { return dynamic_cast<Results*>(Manager->OpenPageById(s32(Results::kPageId), 1)); }
    // A network device over the test's session with peers of these names,
    // this console's first.
    void MakeSession(std::initializer_list<const char*> Names, bool Master)
    {
        // One device a test: making another under its name would destroy it.
        if (!Device)
        {
            ScopedEngineHeap Heap(*this);
            Device = new (UObject::FindOrCreatePackage(nullptr, FName::FromText("MatchPageTests", 1)),
                          FName::FromText("ResultsNet", 1)) UNetworkDevice;
        }
        GNetworkDevice = Device;
        GNetSession = &Session;
        for (const char* Name : Names)
        {
            FNetPeer* Peer = Session.AddPeer();
            Peer->SetName(Name);
            Peer->SetMaster(Session.GetPeerCount() == 1 ? Master : !Master);
        }
        if (FNetPeer* Local = Session.GetLocalPeer()) Local->SetLocal(1);
    }
    std::string Cell(const Results* Page, s32 Row, s32 Column)
    {
        const ListRow* Shown = Page->List ? Page->List->GetRow(Row) : nullptr;
        if (!Shown || s32(Shown->Cells.Num()) <= Column) return "<none>";
        return Narrow(Shown->Cells[Column]->Text.CStr());
    }
    std::vector<std::string> ColumnOf(const Results* Page, s32 Column)
    {
        std::vector<std::string> Out;
        for (s32 Row = 0; Row < Results::kRows; ++Row)
            Out.push_back(Cell(Page, Row, Column));
        return Out;
    }

    UObject* Other = nullptr;
    UNetworkDevice* Device = nullptr;
    FNetSession Session{};
    FNetSession* SavedSession = nullptr;
    UNetworkDevice* SavedDevice = nullptr;
};

TEST_F(MatchResultsPageTest, OpeningShowsLabelsAndPlaceholdersUntilTheFirstTick)
{
    Results* Page = OpenResults();
    ASSERT_NE(Page, nullptr);
    ASSERT_NE(Page->List, nullptr);
    EXPECT_EQ(Page->List->GetRowCount(), u32(Results::kRows));
    const std::vector<std::string> Labels = {"Credits", "First", "Second", "Third", "Kills", "Score"};
    EXPECT_EQ(ColumnOf(Page, 2), Labels);
    EXPECT_EQ(ColumnOf(Page, 0), std::vector<std::string>(6, "..."));
    EXPECT_EQ(ColumnOf(Page, 1), std::vector<std::string>(6, "..."));
    EXPECT_FALSE(PageHandler::FindElement(Results::kHiddenId, Page->Page)->IsVisible());
    auto* Hint = GetInstanceArea(PageHandler::FindElement(Results::kHintId, Page->Page));
    ASSERT_NE(Hint, nullptr);
    EXPECT_EQ(Narrow(Hint->FindTextOverride(Results::kHintTextId)), "Continue");
    EXPECT_EQ(Page->UpdatePending, 1);

    Tick(20);
    EXPECT_EQ(Page->UpdatePending, 0);
    if (GBuildSinglePlayer)
    {
        // Nothing is filled: the placeholders stay.
        EXPECT_EQ(ColumnOf(Page, 0), std::vector<std::string>(6, "..."));
        EXPECT_EQ(Narrow(Page->NameElements[0]), "");
        return;
    }
    // The local controller's numbers; no other controller: "?" in all six rows.
    EXPECT_EQ(ColumnOf(Page, 0), (std::vector<std::string>{"120", "1", "2", "3", "4", "9"}));
    EXPECT_EQ(ColumnOf(Page, 1), std::vector<std::string>(6, "?"));
    // No network device: the master's view.
    EXPECT_EQ(Narrow(Page->NameElements[0]), "PLAYER1");
    EXPECT_EQ(Narrow(Page->NameElements[1]), "PLAYER2");
    // Filled once: later changes are not shown.
    Game.Scores[Controller].Credits = 5;
    Tick(20);
    EXPECT_EQ(Cell(Page, 0, 0), "120");
}

TEST_F(MatchResultsPageTest, NamesComeFromThePeersOrTheMasterFlag)
{
    if (GBuildSinglePlayer) GTEST_SKIP() << "the single-player program fills no results";
    // The local player is the game's second: the columns follow it.
    Game.Players[1] = Controller;
    Game.Players[0] = Other;
    const struct
    {
        std::initializer_list<const char*> Peers;
        bool Master;
        const char* First;
        const char* Second;
    } Cases[] = {
        {{"Ada", "Bob"}, false, "Ada", "Bob"},
        {{"Ada"}, true, "Ada", "PLAYER2"},
        {{"Ada"}, false, "Ada", "PLAYER1"},
        {{}, false, "PLAYER2", "PLAYER1"},
        // Names longer than a profile's are cut to fit their columns.
        {{"Adalberta", "Bob"}, false, "Adalber", "Bob"},
    };
    for (const auto& Case : Cases)
    {
        ResetTestSession(Session);
        if (Case.Peers.size())
            MakeSession(Case.Peers, Case.Master);
        else
        {
            MakeSession({}, false);
            GNetSession = nullptr; // a device without a session
        }
        Results* Page = OpenResults();
        ASSERT_NE(Page, nullptr);
        Tick(20);
        EXPECT_EQ(Narrow(Page->NameElements[0]), Case.First) << Case.First << Case.Second;
        EXPECT_EQ(Narrow(Page->NameElements[1]), Case.Second) << Case.First << Case.Second;
        EXPECT_EQ(Cell(Page, 0, 0), "120");
        EXPECT_EQ(Cell(Page, 0, 1), "-7");
        EXPECT_EQ(Cell(Page, 4, 1), "11");
        Manager->RemoveTopPage();
    }
}

TEST_F(MatchResultsPageTest, OnlyConfirmLeavesForTheFrontEnd)
{
    Results* Page = OpenResults();
    ASSERT_NE(Page, nullptr);
    const UiKeyEvent Back{50}, Up{38}, Confirm{47};
    EXPECT_FALSE(Page->OnKeyDown(nullptr, &Back));
    EXPECT_FALSE(Page->OnKeyDown(nullptr, &Up));
    EXPECT_TRUE(Engine->Commands.empty());
    EXPECT_TRUE(Page->OnKeyDown(nullptr, &Confirm));
    EXPECT_EQ(Engine->Commands, std::vector<std::string>{"TRAVEL MAPNAME=LAUNCHMENU"});
    EXPECT_EQ(GMapTransitionParameter, 11);
}
} // namespace
