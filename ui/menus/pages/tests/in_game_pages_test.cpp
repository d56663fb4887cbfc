// The in-game menus over a scripted save-game device: the pause menu's rows
// by build, its resume, settings and quit question with the travel it sends,
// and its row records' lifetime; the retry menu's checkpoint row and its
// restart and quit questions; the settings menu's rows, its save question
// on changed settings and the save behind it; the mission end's views, its
// travel by progress and replay, the save before it and the URL advanced
// once.
#include "core/base/launcher_services.h"
#include "core/base/program_variant.h"
#include "core/tests/support/build_matrix.h"
#include "engine/actor/map_list.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/world/level.h"
#include "framework/player/player_controller.h"
#include "framework/player/player_info.h"
#include "framework/player/player_profile.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/base/travel_state.h"
#include "platform/psp/save/campaign_progress.h"
#include "platform/psp/save/save_game_device.h"
#include "ui/menus/page_handler.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/simple_page_handler.h"
#include "ui/menus/pages/hud_game_access.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/pages/tests/support/save_device_pages_fixture.h"
#include "ui/menus/pages/tests/support/scripted_save_device.h"
#include "ui/menus/tests/support/menu_fixture.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/behaviours/ui_behaviours.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/base/ui_keys.h"
#include "ui/pyrel/scene/ui_page_stack.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace menus::test;
using namespace pyrel;

namespace
{
// The tests that loop over cases remove pages while more than one is left, which rewinds the stack
// to this page. A menu that closes itself is recognised by this page being on top again.
const u32 kInGameBase = NameToId("P_InGameBase");
const u32 kSettingsPage = 0x9ab9a8d7;
const u32 kLoadGamePage = 0xa37f6571;

// Fixture for the pause, retry, settings and mission end menus. It drives handlers directly by
// selecting a row, activating the list, answering a box with Validate or calling Tick. The effects
// are then read from the page stack, the engine's recorded commands and a few globals.
class InGamePagesTest : public SaveDevicePagesTest
{
protected:
    void SetUp() override
    {
        // Set-up enters at AudibleMenuTest and then puts in this fixture's own scenes, while
        // tear-down runs through SaveDevicePagesTest.
        AudibleMenuTest::SetUp();
        MakeCueSounds();
        // Besides the four menus, the scene holds the pages their rows lead to, so a test can
        // check a row's target on the page stack. A new row target that a test opens needs its id
        // here too.
        SetUpPages({{"hv_common.pyb", CommonScene()},
                    {"hv_ingame.pyb",
                     FrontEndScene("hv_ingame",
                                   {kInGameBase, kLoadGamePage, 0x63990923, 0x91cc5199, 0x49ea4c69,
                                    SaveDataPageHandler::kPageId, RetryMenuPageHandler::kCheckpointPageId,
                                    MissionEndPageHandler::kResultsPageId},
                                   {QuitToMenuPageHandler::kPageId, RetryMenuPageHandler::kPageId,
                                    kSettingsPage, MissionEndPageHandler::kPageId})}},
                   "InGameTests");
        // A fatal assertion inside a helper leaves just that helper, so set-up has to stop here
        // itself before it uses pages that were not made.
        if (HasFatalFailure()) return;
        RecordHudResume();
        // Starts from 0 so that a non-zero value in a test must have been written by the page
        // under test.
        GMapTransitionParameter = 0;
        // A framework controller whose player information holds the five
        // settings the settings page compares: 3 to 7.
        {
            ScopedEngineHeap Heap(*this);
            Framework = new (Package("InGameTests"), Named("Framework")) AEPlayerController;
            Framework->PlayerInfo = new (Package("InGameTests"), Named("FrameworkInfo")) AEPlayerInfo;
        }
        // Both controllers share one level, so a page that works through either of them sees the
        // same level.
        Framework->Level = Player->Level;
        // Five different values, so a mix-up of two settings shows: setting 0 is 3, setting 2 is
        // 5, setting 4 is 7.
        for (s32 Index = 0; Index < 5; ++Index)
            SettingWord(Index) = 3 + Index;
        // These globals outlive a test. They are cleared here and again in TearDown, so a replay
        // or an armed travel cannot leak into the next test.
        GReplayMode = 0;
        GTravelState.Armed = 0;
        Manager->OpenPageById(s32(kInGameBase), false);
    }
    void TearDown() override
    {
        GReplayMode = 0;
        GTravelState.Armed = 0;
        SaveDevicePagesTest::TearDown();
    }

    // Setting 0 to 4 of the framework controller: the control options, the
    // three volumes and the brightness.
    s32& SettingWord(s32 Index)
    {
        // Returns a reference into the player information, so callers can edit the setting in
        // place and undo it later. The index must be 0 to 4 and is not checked. The pointer table
        // is local, but the reference stays valid because it refers to the field itself.
        AEPlayerInfo* Info = Framework->PlayerInfo;
        s32* const Words[5] = {&Info->ControllerScheme, &Info->iVoiceVol, &Info->iMusicVol, &Info->iSfxVol,
                               &Info->BrightnessSetting};
        return *Words[Index];
    }
    // The settings page reads the UI manager's controller.
    void UseFrameworkPlayer() { Manager->PlayerActor = Framework; }

    // Keeps the order in which the cues were played and drops those on other sound slots. The list
    // grows during a test, so a caller that runs several rounds clears the audio calls first or
    // compares with the size taken before.
    std::vector<s32> EffectCues() const
    {
        std::vector<s32> Out;
        for (const auto& [Index, Slot] : PlayedCues())
            if (Slot == kUiEffectSoundSlot) Out.push_back(Index);
        return Out;
    }
    // Searches the page that is on top at the time of the call, so the answer changes when a box
    // or another page opens.
    ElementBehaviour* FindElement(u32 Id) { return PageHandler::FindElement(Id, Manager->TopPage()); }
    // The page right above the page, 0 when none.
    u32 StackAbove(u32 Below)
    {
        // Used where TopId would not do, because a page just opened may already have its own box
        // above it. The bound is written as Index + 1 < Num() since the count is unsigned: Num() -
        // 1 would wrap around on an empty stack. A page that is itself on top also gives 0.
        const auto& Entries = Pages().Entries;
        for (u32 Index = 0; Index + 1 < Entries.Num(); ++Index)
            if (Entries[Index].Entry->Id == Below) return Entries[Index + 1].Entry->Id;
        return 0;
    }
    u32 StackAbovePause() { return StackAbove(QuitToMenuPageHandler::kPageId); }
    // Selects the row and activates the list.
    bool Activate(PageHandler* Handler, ListElement* List, s32 Row)
    {
        List->SetSelection(Row, false, false);
        // The list is looked up on the top page, so the handler's own page must be on top when
        // this is called.
        return Handler->OnActivate(AsInteractive(PageHandler::FindElement(kListId, Manager->TopPage())));
    }
    // The table entry each row runs.
    static std::vector<s32> RowEntries(const QuitToMenuPageHandler* Pause)
    {
        // Turns each row's record into a number a test can compare. A row that runs a table action
        // gives its index. A row with a page id or a parameter, or with no record, gives -2, and a
        // plain row whose action is not in the table gives -1. A pause page without a list gives
        // an empty result.
        std::vector<s32> Out;
        for (u32 Row = 0; Pause->List && Row < Pause->List->GetRowCount(); ++Row)
        {
            // The pause menu's rows carry a pointer to their record in UserValue, unlike the
            // settings rows, which carry a page id there.
            const auto* Record =
                reinterpret_cast<const MenuRowAction*>(Pause->List->GetRow(s32(Row))->UserValue);
            s32 Entry = -1;
            // The loop does not stop at a match, so if an action stood in the table twice the
            // higher index would be reported.
            for (s32 Index = 0; Record && Index < kSinglePlayerMenuActionCount; ++Index)
                if (Record->Action && Record->Action == GetMenuAction(Index)) Entry = Index;
            Out.push_back(Record && Record->PageId == 0 && Record->Parameter == 0 ? Entry : -2);
        }
        return Out;
    }

    AEPlayerController* Framework = nullptr;
};

// The pages reach the player through the manager's player: the local player
// controller that the level info's game info records when the level starts.
TEST_F(InGamePagesTest, TheManagersPlayerIsTheOneTheGameInfoRecords)
{
    ALevelInfo* Info = nullptr;
    AGameInfo* Game = nullptr;
    {
        ScopedEngineHeap Heap(*this);
        Info = new (Package("InGameTests"), Named("RecordingInfo")) ALevelInfo;
        Game = new (Package("InGameTests"), Named("RecordingGame")) AGameInfo;
    }
    // The game info is not linked yet, so the level info is taken over but there is no player to
    // find.
    Manager->SetPlayerController(Info);
    EXPECT_EQ(Manager->LevelInfo, Info);
    EXPECT_EQ(Manager->PlayerActor, nullptr) << "a level info without a game info";
    Info->Game = Game;
    Game->PlayerController = Player;
    // The same level info again, now with a game info that has recorded the player.
    Manager->SetPlayerController(Info);
    EXPECT_EQ(Manager->PlayerActor, Player);
    Manager->SetPlayerController(nullptr);
    EXPECT_EQ(Manager->PlayerActor, nullptr);
    // The call with null left the manager without a player, so the fixture's player is put back by
    // hand before tear-down.
    Manager->PlayerActor = Player;
}

TEST_F(InGamePagesTest, PauseRowsFollowTheBuild)
{
    auto* Pause = Open<QuitToMenuPageHandler>(QuitToMenuPageHandler::kPageId);
    ASSERT_NE(Pause, nullptr);
    ASSERT_NE(Pause->List, nullptr);
    // The single-player table has two more actions, for loading and saving, which push the
    // settings from entry 7 to entry 9. Its menu also has a sixth row that opens a page instead of
    // running an action.
    if (GBuildSinglePlayer)
    {
        // The last row opens the goals page.
        EXPECT_EQ(RowEntries(Pause), (std::vector<s32>{6, 7, 8, 9, 10, -2}));
        // RowEntries reports this row just as -2, so its record is checked here: it has a page id
        // and no action.
        const auto* Goals = reinterpret_cast<const MenuRowAction*>(Pause->List->GetRow(5)->UserValue);
        ASSERT_NE(Goals, nullptr);
        EXPECT_EQ(Goals->PageId, QuitToMenuPageHandler::kGoalsPageId);
        EXPECT_EQ(Goals->Action, nullptr);
        EXPECT_EQ(GetMenuAction(9), static_cast<MenuAction>(&QuitToMenuPageHandler::OpenSettings));
        // The entry after the last one gives null, which fixes the table's length: 11 entries here
        // and 9 in the multiplayer build.
        EXPECT_EQ(GetMenuAction(11), nullptr);
    }
    else
    {
        EXPECT_EQ(RowEntries(Pause), (std::vector<s32>{6, 7, 8}));
        EXPECT_EQ(GetMenuAction(7), static_cast<MenuAction>(&QuitToMenuPageHandler::OpenSettings));
        EXPECT_EQ(GetMenuAction(9), nullptr);
    }
    // Both tables are compared directly, whatever the build, so an entry changed in one of them
    // alone fails here.
    for (s32 Entry = 0; Entry < kFrontEndMenuActions; ++Entry)
        EXPECT_EQ(kSinglePlayerMenuActions[Entry], kMenuActions[Entry])
            << "the front end's entries are shared";

    // Every opening rebuilds the rows and keeps one record per row.
    Manager->RemoveTopPage();
    // Opened a second time to catch records kept from the first opening: with six rows, a list
    // that was not released would count twelve.
    Pause = Open<QuitToMenuPageHandler>(QuitToMenuPageHandler::kPageId);
    u32 Records = 0;
    for (const MenuRowAction* Record = Pause->RowActions; Record; Record = Record->Next)
        ++Records;
    EXPECT_EQ(Records, Pause->List->GetRowCount());
}

TEST_F(InGamePagesTest, PauseRowsRunTheirActions)
{
    auto* Pause = Open<QuitToMenuPageHandler>(QuitToMenuPageHandler::kPageId);
    // The row number, not the table entry: row 3 runs entry 9 in the single-player build and row 1
    // runs entry 7 in the other.
    const s32 Settings = GBuildSinglePlayer ? 3 : 1;
    EXPECT_TRUE(Activate(Pause, Pause->List, Settings));
    EXPECT_EQ(TopId(), kSettingsPage);
    Manager->RemoveTopPage();

    // Resuming just notifies the player. The page stays on the stack and no console command is
    // sent.
    EXPECT_TRUE(Activate(Pause, Pause->List, 0));
    EXPECT_EQ(Recorder.Resumed, (std::vector<UObject*>{Player}));
    EXPECT_EQ(TopId(), QuitToMenuPageHandler::kPageId) << "script closes the menus";
    EXPECT_TRUE(Engine->Commands.empty());
}

TEST_F(InGamePagesTest, SinglePlayerPauseLoadsAndSaves)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    auto* Pause = Open<QuitToMenuPageHandler>(QuitToMenuPageHandler::kPageId);
    // Each page may put its first box over itself at once.
    EXPECT_TRUE(Activate(Pause, Pause->List, 1));
    EXPECT_EQ(StackAbovePause(), kLoadGamePage);
    EXPECT_EQ(Manager->PageParameter, 1);
    // Removes whatever the load page put above the menu, since the number of boxes is not fixed.
    // The pause page must still be on the stack for the loop to end.
    while (TopId() != QuitToMenuPageHandler::kPageId)
        Manager->RemoveTopPage();
    EXPECT_TRUE(Activate(Pause, Pause->List, 2));
    EXPECT_EQ(StackAbovePause(), SaveDataPageHandler::kPageId);
    EXPECT_EQ(Manager->PageParameter, 108);
}

// Back, and start (the button that opened the menu), resume the game.
TEST_F(InGamePagesTest, PauseBackOrStartResumesTheGame)
{
    for (u32 Leave : {50u, 52u})
    {
        SCOPED_TRACE(Leave);
        // Both records are emptied for each round. Otherwise the second leaving key would be
        // compared with the resumes and cues of the first as well.
        Recorder.Resumed.clear();
        Audio->Calls.clear();
        auto* Pause = Open<QuitToMenuPageHandler>(QuitToMenuPageHandler::kPageId);
        // Moving and confirming keys sent straight to the handler are not consumed and must not
        // resume the game.
        for (u32 Key : {38u, 40u, 47u})
            EXPECT_FALSE(Pause->OnKeyDown(nullptr, UiKeyForCode(s32(Key)))) << Key;
        EXPECT_TRUE(Recorder.Resumed.empty());
        Press(Leave);
        EXPECT_EQ(Recorder.Resumed, (std::vector<UObject*>{Player}));
        // One cue for each of the four keys: the two moves, the confirm, then the leaving key.
        // Start sounds like back.
        EXPECT_EQ(EffectCues(),
                  (std::vector<s32>{UICUE_SelChange, UICUE_SelChange, UICUE_Confirm, UICUE_Back}));
        EXPECT_EQ(TopId(), QuitToMenuPageHandler::kPageId) << "the page does not close itself";
        Manager->RemoveTopPage();
    }
}

TEST_F(InGamePagesTest, PauseQuitQuestionTravelsOnlyOnItsFirstButton)
{
    auto* Pause = Open<QuitToMenuPageHandler>(QuitToMenuPageHandler::kPageId);
    // Row 4 runs entry 10 in the single-player build, and row 2 runs entry 8 in the multiplayer
    // one.
    const s32 Quit = GBuildSinglePlayer ? 4 : 2;

    // The third button closes the question and leaves the menu open.
    Activate(Pause, Pause->List, Quit);
    // These two stop the test on failure because the box is used right after. PendingQuestion is
    // what ties the box's later answer to quitting.
    ASSERT_EQ(Pause->PendingQuestion, 1);
    ASSERT_NE(Pause->QuestionBox, nullptr);
    Pause->QuestionBox->Validate(3);
    EXPECT_EQ(Pause->PendingQuestion, 0);
    EXPECT_EQ(TopId(), QuitToMenuPageHandler::kPageId);
    EXPECT_TRUE(Engine->Commands.empty());

    // A first button with no question pending does nothing.
    Pause->OnChildClosed(nullptr, 1);
    EXPECT_TRUE(Engine->Commands.empty());
    EXPECT_EQ(GMapTransitionParameter, 0);

    Activate(Pause, Pause->List, Quit);
    Pause->QuestionBox->Validate(1);
    // The separator is a tab here, while the retry menu and the mission end send a space.
    // Comparing the whole list also proves that the command is sent once.
    EXPECT_EQ(Engine->Commands, std::vector<std::string>{"TRAVEL\tMAPNAME=LAUNCHMENU"});
    EXPECT_EQ(GMapTransitionParameter, 11);
    EXPECT_EQ(Pause->PendingQuestion, 0);
}

// The quit question says what quitting loses: a campaign's progress since
// its checkpoint in the single-player program, the match in the
// multiplayer one (which pauses only in a match).
TEST_F(InGamePagesTest, PauseQuitQuestionSaysWhatQuittingLoses)
{
    // Both texts are put into the scene in either build, so the one shown results from the page's
    // choice and not from the other being absent. The scene has to be loaded before the question
    // is asked.
    Put("hv_strings_int.pyb", StringsScene({{0x1c3ff697, u"The checkpoint's progress"},
                                            {QuitToMenuPageHandler::kMatchQuitText, u"The match"}}));
    ASSERT_NE(Manager->LoadUiScene("hv_strings_int.pyb", -1, nullptr), nullptr);
    auto* Pause = Open<QuitToMenuPageHandler>(QuitToMenuPageHandler::kPageId);
    Activate(Pause, Pause->List, GBuildSinglePlayer ? 4 : 2);
    // The cast gives null if the question is another kind of box, and the assertion below then
    // ends the test before Body is read.
    auto* Box = dynamic_cast<SimplePageHandler*>(Pause->QuestionBox);
    ASSERT_NE(Box, nullptr);
    ASSERT_NE(Box->Body, nullptr);
    EXPECT_EQ(std::u16string(Box->Body->GetShownText()),
              GBuildSinglePlayer ? u"The checkpoint's progress" : u"The match");
}

TEST_F(InGamePagesTest, RetryCheckpointRowReplacesTheMenu)
{
    auto* Retry = Open<RetryMenuPageHandler>(RetryMenuPageHandler::kPageId);
    ASSERT_NE(Retry, nullptr);
    ListElement* List = GetInstanceList(PageHandler::FindElement(kListId, Manager->TopPage()));
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->GetRowCount(), 3u);
    EXPECT_TRUE(Activate(Retry, List, 0));
    EXPECT_EQ(Manager->PageParameter, 4);
    EXPECT_EQ(TopId(), RetryMenuPageHandler::kCheckpointPageId);
    // The whole list is compared, so opening the menu must have been silent and the confirm must
    // sound once.
    EXPECT_EQ(EffectCues(), std::vector<s32>{UICUE_Confirm});
}

TEST_F(InGamePagesTest, RetryQuestionsRestartOrQuit)
{
    // One question and its answer. Row selects the question as well as the list row: 1 restarts
    // the map and 2 quits. A null Command with a Transition set means the travel to the long name.
    struct Case
    {
        const char* Url;
        s32 Row;
        s32 Answer;
        const char* Command; // null: nothing sent
        s32 Transition;
    };
    // Cases keeps a pointer into this string, so it must be declared first and stay unchanged
    // while the cases run.
    const std::string Long(60, 'm');
    // The restart takes the map name up to the first dot, so "Chapter2.hvm.bak" gives "Chapter2"
    // and not "Chapter2.hvm". A name without a dot is used whole, and 60 characters must arrive
    // uncut. The third button sends nothing and leaves the transition at 0.
    const Case Cases[] = {
        {"Chapter2.hvm", 1, 1, "TRAVEL MAPNAME=Chapter2", 8},
        {"Chapter2.hvm.bak", 1, 1, "TRAVEL MAPNAME=Chapter2", 8},
        {"Chapter2", 1, 1, "TRAVEL MAPNAME=Chapter2", 8},
        {Long.c_str(), 1, 1, nullptr, 8}, // the whole long name, checked below
        {"Chapter2.hvm", 1, 3, nullptr, 0},
        {"Chapter2.hvm", 2, 3, nullptr, 0},
        {"Chapter2.hvm", 2, 1, "TRAVEL MAPNAME=LAUNCHMENU", 11}, // a space, unlike the pause menu
    };
    for (const Case& C : Cases)
    {
        SCOPED_TRACE(std::string(C.Url) + " row " + std::to_string(C.Row) + " answer " +
                     std::to_string(C.Answer));
        while (Manager->CountPages() > 1)
            Manager->RemoveTopPage();
        Engine->Commands.clear();
        GMapTransitionParameter = 0;
        // Set before the menu opens, since the restart builds its command from the level's map
        // name.
        Player->Level->URL.Map = C.Url;
        auto* Retry = Open<RetryMenuPageHandler>(RetryMenuPageHandler::kPageId);
        ListElement* List = GetInstanceList(PageHandler::FindElement(kListId, Manager->TopPage()));
        Activate(Retry, List, C.Row);
        // The pending question has the same number as the row that asked it, which is why Row
        // serves for both.
        ASSERT_EQ(Retry->PendingQuestion, C.Row);
        ASSERT_NE(Retry->QuestionBox, nullptr);
        Retry->QuestionBox->Validate(C.Answer);
        EXPECT_EQ(Retry->PendingQuestion, 0);
        EXPECT_EQ(GMapTransitionParameter, C.Transition);
        // Three outcomes: a fixed command, the long name that is put together here, or a refusal
        // that leaves the menu on top with nothing sent.
        if (C.Command)
            EXPECT_EQ(Engine->Commands, std::vector<std::string>{C.Command});
        else if (C.Transition)
            EXPECT_EQ(Engine->Commands, std::vector<std::string>{"TRAVEL MAPNAME=" + Long});
        else
        {
            EXPECT_TRUE(Engine->Commands.empty());
            EXPECT_EQ(TopId(), RetryMenuPageHandler::kPageId) << "the menu stays open";
        }
    }
}

TEST_F(InGamePagesTest, SettingsRowsOpenTheirPages)
{
    auto* Settings = Open<SettingsPageHandler>(kSettingsPage);
    ASSERT_NE(Settings, nullptr);
    ListElement* List = GetInstanceList(PageHandler::FindElement(kListId, Manager->TopPage()));
    ASSERT_NE(List, nullptr);
    std::vector<u32> Rows;
    // A settings row stores the id of its page directly in UserValue, with no record behind it.
    for (u32 Row = 0; Row < List->GetRowCount(); ++Row)
        Rows.push_back(u32(List->GetRow(s32(Row))->UserValue));
    if (GBuildSinglePlayer)
        EXPECT_EQ(Rows, (std::vector<u32>{0x63990923, 0x91cc5199, 0x49ea4c69}));
    else
        EXPECT_EQ(Rows, (std::vector<u32>{0x91cc5199, 0x49ea4c69}));
    // The last row leads to the same page in both builds: row 2 of three, or row 1 of two.
    EXPECT_TRUE(Activate(Settings, List, s32(Rows.size()) - 1));
    EXPECT_EQ(TopId(), 0x49ea4c69u);
}

TEST_F(InGamePagesTest, SettingsBackCopiesTheSettingsAndAsksOnlyWhenChanged)
{
    // One visit to the settings page: what is edited, whether a replay is running, and whether
    // leaving must ask first.
    struct Case
    {
        s32 Changed; // index of the changed value, -1 none
        s32 Replay;
        bool Asks;
    };
    // No menu level is set in this test, so the question is expected in the single-player build
    // alone. A replay suppresses it there too, as the last case shows.
    const bool Sp = GBuildSinglePlayer != 0;
    UseFrameworkPlayer();
    for (const Case& C :
         {Case{-1, 0, false}, Case{2, 0, Sp}, Case{0, 0, Sp}, Case{4, 0, Sp}, Case{2, 1, false}})
    {
        SCOPED_TRACE(std::to_string(C.Changed) + " replay " + std::to_string(C.Replay));
        while (Manager->CountPages() > 1)
            Manager->RemoveTopPage();
        Device->UserConfigs = 0;
        GReplayMode = C.Replay;
        // The cues of earlier cases are still in the list, so each case looks at the growth by one
        // and then at the last entry.
        const size_t CuesBefore = EffectCues().size();
        auto* Settings = Open<SettingsPageHandler>(kSettingsPage);
        // Edited after the page has opened, as a player would do it. Setting 2, for example, goes
        // from 5 to 6.
        if (C.Changed >= 0) SettingWord(C.Changed) += 1;
        Press(50);
        ASSERT_EQ(EffectCues().size(), CuesBefore + 1);
        EXPECT_EQ(EffectCues().back(), UICUE_Back);
        if (C.Asks)
        {
            // While the question is open nothing has been copied to the device yet.
            EXPECT_NE(TopId(), kSettingsPage) << "the question";
            EXPECT_EQ(Device->UserConfigs, 0);
            // The first button leaves without saving.
            ASSERT_TRUE(g_ActiveChildHandler);
            g_ActiveChildHandler->Validate(1);
        }
        // Both ways out meet here. With or without the question, the settings are copied to the
        // device once, the page closes and no save is awaited.
        EXPECT_EQ(Device->UserConfigs, 1);
        EXPECT_EQ(TopId(), kInGameBase);
        EXPECT_FALSE(Settings->WaitingForSave);
        // Takes the edit back, so the next case starts from 3 to 7 again.
        if (C.Changed >= 0) SettingWord(C.Changed) -= 1;
    }
}

TEST_F(InGamePagesTest, SettingsSaveReturnsOnSuccessAndAsksAgainOnFailure)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // Has to come before the page opens, because the page reads its settings from the manager's
    // player.
    UseFrameworkPlayer();
    auto* Settings = Open<SettingsPageHandler>(kSettingsPage);
    // The voice volume goes from 4 to 0, which is enough of a change to bring up the question.
    SettingWord(1) = 0;
    Press(50);
    ASSERT_TRUE(g_ActiveChildHandler);
    // The third button saves first: the save-data page opens above this one, and the settings page
    // waits for its result instead of closing.
    g_ActiveChildHandler->Validate(3);
    EXPECT_TRUE(Settings->WaitingForSave);
    EXPECT_EQ(Manager->PageParameter, 104);
    EXPECT_EQ(StackAbove(kSettingsPage), SaveDataPageHandler::kPageId);
    // The save is played by hand from here: its pages are removed, a status is written to the
    // manager, and the settings page picks it up in its next tick.
    while (TopId() != kSettingsPage)
        Manager->RemoveTopPage();

    // Still running: nothing; failed: the question again.
    Manager->SaveDataStatus = 200;
    Settings->Tick(20);
    EXPECT_EQ(TopId(), kSettingsPage);
    EXPECT_TRUE(Settings->WaitingForSave);
    Manager->SaveDataStatus = 202;
    Settings->Tick(20);
    // A failure ends the wait and asks again, so the player can retry the save or leave without
    // it.
    EXPECT_FALSE(Settings->WaitingForSave);
    EXPECT_NE(TopId(), kSettingsPage);
    ASSERT_TRUE(g_ActiveChildHandler);
    g_ActiveChildHandler->Validate(3);
    while (TopId() != kSettingsPage)
        Manager->RemoveTopPage();
    // Status 0 is the successful end, after 200 for running and 202 for failed. It has to be set
    // after the second save was started, replacing the 202 of the first.
    Manager->SaveDataStatus = 0;
    Settings->Tick(20);
    EXPECT_EQ(TopId(), kInGameBase) << "saved: the page returns";
    EXPECT_EQ(Device->UserConfigs, 0) << "the save-data page saved the settings";
}

// The profile the save-game device reads: the local player's, the one the
// pages edit.
FPlayerInfoProfile GLocalProfile(nullptr);

// On the front end both programs ask to save changed settings; a loaded
// profile is saved into its own slot (the next start loads it from there),
// without one the player picks a slot from the list. The profile's player
// is the pages' player: it has the edited settings before the save reads them.
TEST_F(InGamePagesTest, ChangedSettingsOnTheFrontEndAreSavedIntoTheLoadedProfile)
{
    UseFrameworkPlayer();
    // The finder is a global function pointer and is put back at the end, since later tests would
    // otherwise find this profile.
    FPlayerProfileAccess* (*SavedFind)() = GFindPlayerProfile;
    GLocalProfile.Controller = Framework;
    // A plain function pointer takes a lambda without captures, which is why the profile is a
    // variable at file scope.
    GFindPlayerProfile = [] { return static_cast<FPlayerProfileAccess*>(&GLocalProfile); };
    ALevelInfo* Menu = nullptr;
    {
        ScopedEngineHeap Heap(*this);
        Menu = new (Package("InGameTests"), Named("MenuLevel")) ALevelInfo;
    }
    // This flag is what makes the level count as the front end, where the multiplayer build asks
    // about changed settings too.
    Menu->LevelFlags |= LVF_MenuLevel;
    // Assigned directly. SetPlayerController would clear the manager's player here, because this
    // level info has no game info.
    Manager->LevelInfo = Menu;
    // A loaded profile leads to the save with its own parameter. Without one the page opens with
    // 104, the same as for a save from the in-game settings.
    const struct
    {
        s32 Loaded;
        s32 Parameter;
    } Cases[] = {{1, kSaveSettingsParameter}, {0, 104}};
    for (const auto& C : Cases)
    {
        SCOPED_TRACE(C.Loaded);
        while (Manager->CountPages() > 1)
            Manager->RemoveTopPage();
        Device->ProfileLoaded = C.Loaded;
        Open<SettingsPageHandler>(kSettingsPage);
        // The brightness goes from 7 to 17, and the profile read below must already show 17.
        SettingWord(4) += 10;
        Press(50);
        ASSERT_TRUE(g_ActiveChildHandler) << "the question";
        g_ActiveChildHandler->Validate(3);
        EXPECT_EQ(Manager->PageParameter, C.Parameter);
        EXPECT_EQ(StackAbove(kSettingsPage), SaveDataPageHandler::kPageId);
        FPlayerProfileValues Saved;
        // Reads the profile the way a save would. The voice volume, still 4, shows that an
        // unedited setting comes through as well.
        GLocalProfile.Read(Saved);
        EXPECT_EQ(Saved.Brightness, SettingWord(4));
        EXPECT_EQ(Saved.VoiceVol, SettingWord(1));
        SettingWord(4) -= 10;
    }
    GFindPlayerProfile = SavedFind;
    Manager->LevelInfo = nullptr;
    Device->ProfileLoaded = 0;
}

// Adds the mission end page for a chosen map, and helpers that pick map rows by their flag and
// build the expected travel command.
class MissionEndTest : public InGamePagesTest
{
protected:
    // The mission end of the map at Current, won or lost.
    MissionEndPageHandler* End(s32 Current, bool Won)
    {
        // The stack is rewound and the map, commands and travel state are set before the page
        // opens, so each call starts afresh. GReplayMode and GUseMemoryImage are left alone: a
        // test sets them before calling this.
        while (Manager->CountPages() > 1)
            Manager->RemoveTopPage();
        GMapListCurrent = Current;
        // The map gets an extension here. The tests later expect a bare map name, so they can tell
        // a URL the page has advanced from the one set here.
        Player->Level->URL.Map = FString::Printf("%s.vnt", FMapList::GetMapNameByIndex(Current));
        Engine->Commands.clear();
        GMapTransitionParameter = 0;
        GTravelState.Armed = 0;
        // The page learns the result from its parameter: 1 for won, 2 for lost.
        return Open<MissionEndPageHandler>(MissionEndPageHandler::kPageId, Won ? 1 : 2);
    }
    bool Key(MissionEndPageHandler* Page, u32 Code)
    {
        // Goes straight to the page's handler, so the result is the handler's own answer on
        // whether it consumed the key.
        return Page->OnKeyDown(nullptr, UiKeyForCode(s32(Code)));
    }
    // A campaign row whose next row is flagged (Flagged) or not, and is not
    // the last playable one; -1 when the table has none.
    static s32 MapBefore(bool Flagged)
    {
        // The bound keeps the next row below the last playable one. With a last index of 10, rows
        // 1 to 7 are tried, so the next row is at most 8 while the last playable is 9.
        for (s32 Index = 1; Index + 1 < FMapList::GetLastIndex() - 1; ++Index)
            if (FMapList::IsFlaggedByIndex(Index + 1) == Flagged) return Index;
        return -1;
    }
    std::string TravelTo(s32 Index) const
    {
        return std::string("TRAVEL MAPNAME=") + FMapList::GetMapNameByIndex(Index);
    }
    // The travel to the next map with the travel state captured: a program
    // without a memory image relaunches, so the travel carries the records.
    std::string TravelWithState(s32 Index) const
    {
        // The suffix depends on GUseMemoryImage at the time of the call, so the flag must already
        // have its value for the case.
        return TravelTo(Index) + (GUseMemoryImage ? "" : " ITEMS=1");
    }
    void TearDown() override
    {
        // Cleared before the base tear-down so that a memory-image case does not change the travel
        // commands of later tests.
        GUseMemoryImage = 0;
        InGamePagesTest::TearDown();
    }
};

TEST_F(MissionEndTest, MultiplayerConfirmOpensTheResults)
{
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    // In this build the result makes no difference to the keys: won or lost, confirm leads to the
    // results and back does nothing.
    for (bool Won : {true, false})
    {
        auto* Page = End(2, Won);
        ASSERT_NE(Page, nullptr);
        EXPECT_FALSE(FindElement(kBackHint)->IsVisible());
        EXPECT_FALSE(Key(Page, 50));
        EXPECT_EQ(TopId(), MissionEndPageHandler::kPageId);
        EXPECT_FALSE(Key(Page, 47));
        EXPECT_EQ(TopId(), MissionEndPageHandler::kResultsPageId);
        EXPECT_TRUE(Engine->Commands.empty());
    }
}

TEST_F(MissionEndTest, SinglePlayerTravelFollowsProgressAndReplay)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    const s32 Plain = MapBefore(false);
    const s32 Flagged = MapBefore(true);
    // The table's last row is not played. It is the end marker, which the URL names once the
    // campaign is finished.
    const s32 LastPlayable = FMapList::GetLastIndex() - 1;
    // MapBefore gives -1 when no row fits, and that must not be used as a map index below.
    ASSERT_GE(Plain, 1);
    ASSERT_GE(Flagged, 1) << "a chapter's first map follows some row";
    struct Case
    {
        s32 Current;
        s32 Replay;
        u32 Code;
        std::string Command;
        s32 Transition;
        s32 Armed;
        s32 MemoryImage = 0; // a soft restart follows the travel
    };
    // A next map in the same chapter travels with transition 4 and arms the travel state, with
    // ITEMS=1 unless a memory image is used. A flagged next map uses 5, arms nothing and has no
    // suffix in either mode. After the last playable map, or in a replay, the travel goes to the
    // front end with 11.
    const std::vector<Case> Cases = {
        {Plain, 0, 50, TravelTo(Plain + 1) + " ITEMS=1", 4, 1},
        {Plain, 0, 50, TravelTo(Plain + 1), 4, 1, 1},
        {LastPlayable, 0, 50, "TRAVEL MAPNAME=LAUNCHMENU", 11, 0},
        {Plain, 1, 47, "TRAVEL MAPNAME=LAUNCHMENU", 11, 0},
        {Flagged, 0, 50, TravelTo(Flagged + 1), 5, 0},
        {Flagged, 0, 50, TravelTo(Flagged + 1), 5, 0, 1},
    };
    for (const Case& C : Cases)
    {
        SCOPED_TRACE(std::to_string(C.Current) + " replay " + std::to_string(C.Replay) + " memory image " +
                     std::to_string(C.MemoryImage));
        // Both globals are set before the page is made, because the save hint already depends on
        // the replay.
        GReplayMode = C.Replay;
        GUseMemoryImage = C.MemoryImage;
        auto* Page = End(C.Current, true);
        ASSERT_NE(Page, nullptr);
        EXPECT_EQ(FindElement(kBackHint)->IsVisible(), C.Replay == 0) << "the save hint";
        EXPECT_FALSE(Key(Page, 38)) << "other keys do nothing";
        EXPECT_TRUE(Engine->Commands.empty());
        EXPECT_FALSE(Key(Page, C.Code));
        EXPECT_EQ(Engine->Commands, std::vector<std::string>{C.Command});
        EXPECT_EQ(GMapTransitionParameter, C.Transition);
        EXPECT_EQ(GTravelState.Armed, C.Armed);
        if (!C.Replay)
        {
            // The URL has moved one row on. From the last playable map that is the end marker, the
            // table's last row.
            EXPECT_EQ(std::string(*Player->Level->URL.Map),
                      FMapList::GetMapNameByIndex(std::min(C.Current + 1, FMapList::GetLastIndex())));
        }
    }
}

TEST_F(MissionEndTest, SinglePlayerSaveTravelsOnceItHasFinished)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    const s32 Plain = MapBefore(false);
    ASSERT_GE(Plain, 1);
    auto* Page = End(Plain, true);
    const std::string Next = FMapList::GetMapNameByIndex(Plain + 1);
    // One confirm with a save. The travel is held back as pending, the save-data page opens with
    // parameter 109, and its pages are then removed so that the mission end is on top for the
    // ticks below.
    auto Confirm = [&]
    {
        Key(Page, 47);
        EXPECT_TRUE(Page->WaitingForSave);
        EXPECT_TRUE(Page->TravelPending);
        EXPECT_EQ(Manager->PageParameter, 109);
        EXPECT_EQ(StackAbove(MissionEndPageHandler::kPageId), SaveDataPageHandler::kPageId);
        while (TopId() != MissionEndPageHandler::kPageId)
            Manager->RemoveTopPage();
    };
    Confirm();
    // A running save changes nothing. The cancelled one that follows ends the wait, and the page
    // stays usable for another confirm.
    Manager->SaveDataStatus = 200;
    Page->Tick(20);
    Manager->SaveDataStatus = 202;
    Page->Tick(20);
    EXPECT_FALSE(Page->WaitingForSave);
    EXPECT_TRUE(Engine->Commands.empty()) << "a cancelled save does not travel";

    // A second confirm saves again; the URL has moved on once only.
    Confirm();
    // Advanced by one row over both confirms: advancing again would name row Plain + 2 and skip a
    // map.
    EXPECT_EQ(std::string(*Player->Level->URL.Map), Next);
    // The travel is sent from the tick that sees the finished save, not from the key press.
    Manager->SaveDataStatus = 0;
    Page->Tick(20);
    EXPECT_EQ(Engine->Commands, std::vector<std::string>{TravelWithState(Plain + 1)});
    EXPECT_EQ(GMapTransitionParameter, 4);
    EXPECT_FALSE(Page->TravelPending);
}

TEST_F(MissionEndTest, SinglePlayerLostMissionLeadsToTheRetryMenu)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    auto* Page = End(2, false);
    // A copy of the string, so a change to the level's URL would show in the comparison below.
    const FString Url = Player->Level->URL.Map;
    EXPECT_TRUE(FindElement(kBackHint) && !FindElement(kBackHint)->IsVisible());
    EXPECT_FALSE(Key(Page, 50));
    EXPECT_EQ(TopId(), MissionEndPageHandler::kPageId);
    // After a loss, confirm goes to the retry menu without a save or a travel.
    EXPECT_FALSE(Key(Page, 47));
    EXPECT_EQ(TopId(), RetryMenuPageHandler::kPageId);
    EXPECT_TRUE(Player->Level->URL.Map == Url) << "a lost mission records nothing";
    EXPECT_TRUE(Engine->Commands.empty());
}

// A disc that holds only the campaign's first maps: the last of them ends
// the campaign (back to the front end, the end marker recorded as the
// progress, as after the table's last map); before it the next map follows
// as on a whole disc.
TEST_F(MissionEndTest, SinglePlayerCampaignEndsAtTheDiscsLastMap)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // Static because the replaced check is a plain function pointer, so its lambda cannot capture
    // a local variable.
    static s32 Held = 0;
    const auto SavedHeld = GCampaignMapHeld;
    // Makes the disc hold the rows up to Held. The test changes Held for each case without
    // replacing the function again.
    GCampaignMapHeld = [](const char* Name) { return FMapList::FindIndexByName(Name) <= Held; };
    const s32 Last = FMapList::GetLastIndex();
    // If row 3 began a chapter, the travel from row 2 would have no ITEMS=1 and the expected
    // commands below would be wrong.
    ASSERT_FALSE(FMapList::IsFlaggedByIndex(3)) << "rows 2 and 3 are of one chapter";
    struct Case
    {
        s32 Held, Current;
        bool Finished;
        std::string Command;
        s32 Recorded; // the row the URL names after the key
    };
    // With rows up to 2 held, winning row 2 finds no row 3: the travel goes to the front end and
    // the URL jumps to the end marker. With row 3 held, the same win travels on to row 3.
    const Case Cases[] = {
        {2, 2, true, "TRAVEL MAPNAME=LAUNCHMENU", Last},
        {1, 1, true, "TRAVEL MAPNAME=LAUNCHMENU", Last},
        {3, 2, false, TravelTo(3) + " ITEMS=1", 3},
        {Last - 1, 2, false, TravelTo(3) + " ITEMS=1", 3},
    };
    for (const Case& C : Cases)
    {
        SCOPED_TRACE("held " + std::to_string(C.Held) + " current " + std::to_string(C.Current));
        // Must be set before the page opens, as CampaignFinished is already checked before a key
        // is pressed.
        Held = C.Held;
        EXPECT_EQ(FMapList::GetLastHeldIndex(), C.Held);
        auto* Page = End(C.Current, true);
        ASSERT_NE(Page, nullptr);
        EXPECT_EQ(Page->CampaignFinished, C.Finished);
        EXPECT_FALSE(Key(Page, 50));
        EXPECT_EQ(Engine->Commands, std::vector<std::string>{C.Command});
        // A finished campaign records the end marker and not the next row: after row 2 that is the
        // table's last row, although row 3 exists in the table.
        EXPECT_STREQ(*Player->Level->URL.Map, FMapList::GetMapNameByIndex(C.Recorded));
    }
    // Put back because the function pointer is global and later tests expect the usual check.
    GCampaignMapHeld = SavedHeld;
}
} // namespace
