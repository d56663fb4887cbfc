/*
 * Sets up the network pages over a fake session, network and profile, with a scene written in
 * memory. SetUp loads the scenes, installs the fakes in the globals the pages use, and opens the
 * base page and then the menu page, from which a test opens the page it wants. Tests drive the
 * pages with Tick, Wait and Press and read them through small helpers that accept null. TearDown
 * takes the fakes out of the globals before the base class cleans up.
 */
#include "ui/menus/pages/tests/support/network_pages_fixture.h"

#include "core/base/launcher_services.h"
#include "engine/world/level.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/game_options.h"
#include "ui/menus/pages/host_page.h"
#include "ui/menus/pages/join_page.h"
#include "ui/menus/pages/lobby_page.h"
#include "ui/menus/pages/stats_page.h"
#include "ui/menus/simple_page_handler.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/scene/ui_symbols.h"

using namespace pyrel;
using namespace pyrel::fixtures;

namespace menus::test
{
// The scene writer and the opening calls in SetUp both use these two ids, so the pages are found
// under the same numbers they were written with.
const u32 kNetBasePage = NameToId("P_NetBase");
const u32 kNetMenuPage = NameToId("P_NetMenu");

namespace
{
constexpr u32 kNetRowSymbol = 900;
constexpr u32 kNetPlainArea = 901;
constexpr u32 kNetSlotAreas[2] = {905, 906};

// The profile lookup is installed as a plain function, which cannot carry the fixture with it;
// this pointer is how it reaches the current test's profile. It is null outside a test.
FPlayerProfileAccess* GNetTestProfile = nullptr;
FPlayerProfileAccess* FindNetTestProfile()
{
    return GNetTestProfile;
}

void NetShape(SceneWriter& W)
{
    W.Child(KIND_RectShape, 1, true, 0)
        .Keyframe(0, 0)
        .ShapeKey({}, 0, 0)
        .ActionCount(0)
        .RectShapeElement(1, 0);
}

// The first link field depends on the kind: 1 for an autonomous instance, 0 for a plain area
// instance. Target has to be an area symbol of the same scene.
void NetInstance(SceneWriter& W, s32 Kind, u32 Id, u32 Target)
{
    const LinkFields Link{Kind == KIND_AutonomousAreaInstance ? 1 : 0, "", true, Target, false};
    W.Child(Kind, Id, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1).ActionCount(0);
    W.AreaInstance(u"", false, 0, "", &Link);
}

void NetText(SceneWriter& W, u32 Id)
{
    W.Child(KIND_Text, Id, true, 0).Keyframe(0, 0);
    W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).TextElement(u"", "");
}

// The focused list and the two highlights; Extra children follow.
void NetListPage(SceneWriter& W, u32 PageId, s32 Extra)
{
    // The 3 counts the list and the two highlights written here. The caller must write exactly
    // Extra more children before it starts another symbol.
    W.Symbol(SYMBOL_Page, PageId, 25, 0, 3 + Extra);
    const LinkFields ToRow{0, "", true, kNetRowSymbol, false};
    W.Child(KIND_List, 0xdcfd0737, true, 0).Keyframe(0, 0).ScaleKey(~0u, 0, 0, 0, 0, 0, 1, 1);
    W.ActionCount(0).ListElement(2, 0, 0, 0, 5, 0, &ToRow, nullptr, nullptr).InteractiveTail({}, true, 0);
    for (u32 Id : {FocusHighlight::kNewFocusHighlightId, FocusHighlight::kFadingHighlightId})
        NetInstance(W, KIND_AutonomousAreaInstance, Id, kNetPlainArea);
}
} // namespace

// Writes the symbols that rows and instances link to first, then the pages. The handlers' own id
// constants are used for pages and elements, so the real handlers find their parts in this scene.
std::vector<u8> NetworkPagesScene()
{
    SceneWriter W;
    // The last count is the number of symbols: one button, the plain area, two slot areas, the
    // base and menu pages, and four list pages make 10.
    W.Header().SceneStart("hv_net").Count(0).Count(0).Count(0).Count(0).DiscardedBlock().Count(10);
    W.Symbol(SYMBOL_Button, kNetRowSymbol, 25, 0, 1);
    NetShape(W);
    W.ButtonFrames({0, 1, 2, 3, 4});
    W.Symbol(SYMBOL_Area, kNetPlainArea, 25, 0, 1);
    NetShape(W);
    // Each player slot has an area of its own holding the name text.
    for (u32 Area : kNetSlotAreas)
    {
        W.Symbol(SYMBOL_Area, Area, 25, 0, 1);
        NetText(W, NetworkLobbyPageHandler::kSlotTextId);
    }
    for (u32 Page : {kNetBasePage, kNetMenuPage})
    {
        W.Symbol(SYMBOL_Page, Page, 25, 0, 1);
        NetShape(W);
    }
    NetListPage(W, OptionsPageHandler::kPageId, 0);
    // The three extra children are the status text and the two instances for games found and none
    // found.
    NetListPage(W, JoinGamePageHandler::kPageId, 3);
    NetText(W, JoinGamePageHandler::kStatusTextId);
    NetInstance(W, KIND_AreaInstance, JoinGamePageHandler::kFoundId, kNetPlainArea);
    NetInstance(W, KIND_AreaInstance, JoinGamePageHandler::kNoneFoundId, kNetPlainArea);
    // Three extras again: the two player slots and the start hint.
    NetListPage(W, NetworkLobbyPageHandler::kPageId, 3);
    for (s32 Slot = 0; Slot < 2; ++Slot)
        NetInstance(W, KIND_AreaInstance, NetworkLobbyPageHandler::kSlotIds[Slot], kNetSlotAreas[Slot]);
    NetInstance(W, KIND_AreaInstance, NetworkLobbyPageHandler::kStartHintId, kNetPlainArea);
    NetListPage(W, StatsPageHandler::kPageId, 1);
    // The stats page reuses the first slot's area for the player's name, so the name text inside
    // it has the id of a lobby slot text.
    NetInstance(W, KIND_AreaInstance, StatsPageHandler::kNameHolderId, kNetSlotAreas[0]);
    W.StringTableFlag(0).SceneEnd();
    return W.Bytes;
}

// The order matters: the scenes, the session, the device and the profile lookup are all in place
// before the two pages at the end are opened, since their handlers may use them from then on.
void NetworkPagesTest::SetUp()
{
    AudibleMenuTest::SetUp();
    MakeCueSounds();
    Put("hv_common.pyb", CommonScene());
    Put("hv_net.pyb", NetworkPagesScene());
    // The texts the tests read, by their string ids.
    Put("hv_strings_int.pyb", StringsScene({{0x2e552a7f, u"Empty"},
                                            {0x5b6369be, u"Master"},
                                            {0xf26d40ab, u"Waiting"},
                                            {0x0fa64047, u"--"},
                                            {0x6e203da2, u"No games"},
                                            {0x2616356e, u"Games"},
                                            {0x02eb1635, u"None found"},
                                            {0x61b8b979, u"Starting"},
                                            {0x18bc3ce5, u"Searching"},
                                            {0xb8c7b4c4, u"Wireless off"},
                                            {0x599806f1, u"Code 12"},
                                            {0x38980444, u"Failed"},
                                            {0x5a7be9ce, u"Map"},
                                            {0xa82ec8b2, u"Map A"},
                                            {0xdf29f824, u"Map B"},
                                            {0x4620a99e, u"Map C"},
                                            {0x31279908, u"Map D"},
                                            {0x3a047c06, u"Credits 5"},
                                            {0xd12dd950, u"Ratio"}}));
    ASSERT_NE(Manager->LoadUiScene("hv_common.pyb", 0, nullptr), nullptr);
    ASSERT_NE(Manager->LoadUiScene("hv_net.pyb", 1, nullptr), nullptr);
    ASSERT_NE(Manager->LoadUiScene("hv_strings_int.pyb", 2, nullptr), nullptr);
    Manager->SetViewport(Viewport);
    Manager->PlayerActor = Player;
    // The cast is unchecked and relies on the base fixture having given the player's level a
    // UFakeEngine.
    Engine = static_cast<UFakeEngine*>(Player->Level->Engine);
    Network.emplace(Board, 1);
    // The device makes itself the current one: the scope restores the globals.
    Console.emplace(&Session, &*Network, nullptr);
    {
        ScopedEngineHeap Heap(*this);
        Device = new (Package("NetPageTests"), Named("Device")) UScriptedNetworkDevice;
    }
    GNetTestProfile = &Profile;
    GFindPlayerProfile = &FindNetTestProfile;
    SavedTransition = GMapTransitionParameter;
    // The poll divider and the game options outlive a single test, so both are put back to a known
    // start here.
    GLobbyPollDivider = 0;
    GameOptions::Create()->ResetToDefaults();
    // The menu page is opened over the base page, and its handler is kept in Menu. Going back from
    // a page under test should therefore end at the menu.
    Manager->OpenPageById(s32(kNetBasePage), false);
    Menu = Manager->OpenPageById(s32(kNetMenuPage), true);
}

// The lookup function and the profile behind it are cleared before the fixture's members go away,
// so no global is left pointing into a finished test.
void NetworkPagesTest::TearDown()
{
    // The player or its level may be missing if the setup failed early, hence both checks.
    if (Player && Player->Level) Player->Level->URL.Map.Empty();
    GFindPlayerProfile = nullptr;
    GNetTestProfile = nullptr;
    GMapTransitionParameter = SavedTransition;
    // The names a test gave the session go back to the heap they came from.
    ResetTestSession(Session);
    Console.reset();
    AudibleMenuTest::TearDown();
}

// Runs separate ticks instead of one long one: Tick(3, 40) passes 0.04 seconds three times, so
// work done once per tick happens three times.
void NetworkPagesTest::Tick(s32 Times, s32 Milliseconds)
{
    for (s32 i = 0; i < Times; i++)
        Manager->TickUi(float(Milliseconds) / 1000.0f);
}

// Moves only the test clock and ticks nothing, so a page notices the passed time at its next Tick.
// The clock counts microseconds; the cast comes before the multiplication because 5000000 ms would
// already give 5000000000, more than 32 bits hold.
void NetworkPagesTest::Wait(u32 Milliseconds)
{
    Clock->Advance(u64(Milliseconds) * 1000);
}

// Sends the key down and then up with no tick in between.
void NetworkPagesTest::Press(u32 Code)
{
    Manager->SendUiKey(UiKeyForCode(s32(Code)), true);
    Manager->SendUiKey(UiKeyForCode(s32(Code)), false);
}

bool NetworkPagesTest::IsMessageBox(u32 Id) const
{
    for (u32 Box : kMessageBoxPages)
        if (Box == Id) return true;
    return false;
}

// A null handler and a handler of another type both give "(no box)", so a comparison with an
// expected text fails without a crash.
std::u16string NetworkPagesTest::BoxText(PageHandler* Box)
{
    auto* Simple = dynamic_cast<SimplePageHandler*>(Box);
    return Simple ? Shown(Simple->Body) : u"(no box)";
}

// A missing list, row or column gives "?", while a cell with a null text gives an empty string.
// The unsigned cast also rejects negative columns: -1 becomes 4294967295, which is beyond the cell
// count.
std::u16string NetworkPagesTest::Cell(const ListElement* List, s32 Row, s32 Column)
{
    const ListRow* Found = List ? List->GetRow(Row) : nullptr;
    if (!Found || u32(Column) >= Found->Cells.Num()) return u"?";
    const char16_t* Text = Found->Cells[Column]->Text.CStr();
    return Text ? std::u16string(Text) : std::u16string();
}

// A null element and a null text both come out as an empty string, so an expected empty text does
// not prove that the element exists.
std::u16string NetworkPagesTest::Shown(const TextElement* Text)
{
    const char16_t* Own = Text ? Text->GetShownText() : nullptr;
    return Own ? std::u16string(Own) : std::u16string();
}

// A null instance counts as hidden and does not fail the test, so a check for hidden should be
// paired with one that the instance exists.
bool NetworkPagesTest::Visible(const ElementBehaviour* Instance)
{
    return Instance && Instance->IsVisible();
}

// Drops the slot and keeps the order of PlayedCues. Callers that take back() need at least one
// played cue.
std::vector<s32> NetworkPagesTest::CueIndexes() const
{
    std::vector<s32> Out;
    for (const auto& [Index, Slot] : PlayedCues())
        Out.push_back(Index);
    return Out;
}
} // namespace menus::test
