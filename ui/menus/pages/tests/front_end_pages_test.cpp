// The front end over a scripted save-game device: the title page's start
// key and theme delay, the fade overlay, the rows of the menu pages by
// profile and progress, the chapter list's keys, the row records' lifetime
// and the difficulty page's travel.
#include "core/base/launcher_services.h"
#include "engine/actor/map_list.h"
#include "engine/gameplay/scene_manager.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/world/level.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/save/campaign_progress.h"
#include "ui/menus/page_handler.h"
#include "ui/menus/page_registry.h"
#include "core/base/program_variant.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/psp/save/save_game_device.h"
#include "core/object/object.h"
#include "ui/menus/pages/credits_page.h"
#include "ui/menus/pages/front_end_pages.h"
#include "ui/menus/pages/host_page.h"
#include "ui/menus/pages/join_page.h"
#include "ui/menus/pages/name_entry_page.h"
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

#include <string>
#include <vector>

using namespace menus::test;
using namespace pyrel;

namespace
{
const u32 kFrontBase = NameToId("P_FrontBase");

class FrontEndTest : public SaveDevicePagesTest
{
protected:
    void SetUp() override
    {
        AudibleMenuTest::SetUp();
        MakeCueSounds();
        SetUpPages(
            {{"hv_front.pyb",
              FrontEndScene(
                  "hv_front", {kFrontBase, PressStartPageHandler::kPageId, SaveDataPageHandler::kPageId},
                  {MenuPageHandler::kMainMenuPageId, MenuPageHandler::kProfilePageId,
                   MenuPageHandler::kCampaignPageId, MenuPageHandler::kChapterPageId,
                   MenuPageHandler::kMultiplayerPageId, MenuPageHandler::kPlaceholderPageId,
                   NewGamePageHandler::kPageId, OptionsPageHandler::kPageId, JoinGamePageHandler::kPageId})}},
            "FrontEndTests");
        if (HasFatalFailure()) return;
        GPendingDifficulty = -1;
        GFadeState = {};
        Manager->OpenPageById(s32(kFrontBase), false);
    }
    void TearDown() override
    {
        GPendingDifficulty = -1;
        GFadeState = {};
        SaveDevicePagesTest::TearDown();
    }

    void Tick(s32 Times = 1, float Seconds = 0.02f)
    {
        for (s32 i = 0; i < Times; i++)
            Manager->TickUi(Seconds);
    }
    std::vector<s32> CueIndexes(u8 Slot) const
    {
        std::vector<s32> Out;
        for (const auto& [Index, CueSlot] : PlayedCues())
            if (CueSlot == Slot) Out.push_back(Index);
        return Out;
    }
    // The ids of the page stack from the bottom.
    std::vector<u32> StackIds()
    {
        std::vector<u32> Out;
        for (const PageStackEntry& Entry : Pages().Entries)
            Out.push_back(Entry.Entry->Id);
        return Out;
    }
    ElementBehaviour* FindElement(u32 Id) { return PageHandler::FindElement(Id, Manager->TopPage()); }
    bool FindElementShown(u32 Id)
    {
        ElementBehaviour* Found = FindElement(Id);
        return Found && Found->IsVisible();
    }
    // What the rows of the handler's list do: a page id, or 1000 + the
    // action entry; the chapter list's rows give their map index.
    static std::vector<u32> Rows(const MenuPageHandler* Handler)
    {
        std::vector<u32> Out;
        for (u32 Row = 0; Handler->List && Row < Handler->List->GetRowCount(); ++Row)
        {
            const uintptr_t Value = Handler->List->GetRow(s32(Row))->UserValue;
            if (Handler->OpenedPageId == MenuPageHandler::kChapterPageId)
            {
                Out.push_back(u32(Value));
                continue;
            }
            const auto* Record = reinterpret_cast<const MenuRowAction*>(Value);
            if (!Record)
            {
                Out.push_back(0);
                continue;
            }
            u32 Entry = Record->PageId;
            for (s32 Action = 0; Action < kFrontEndMenuActions; ++Action)
                if (Record->Action && Record->Action == kMenuActions[Action]) Entry = 1000 + u32(Action);
            Out.push_back(Entry);
        }
        return Out;
    }
};

TEST_F(FrontEndTest, TitleStartKeyLeadsToTheMainMenuWithTheProfilePage)
{
    for (u32 StartKey : {52u, 47u})
    {
        SCOPED_TRACE(StartKey);
        while (Manager->CountPages() > 1)
            Manager->RemoveTopPage();
        ASSERT_NE(Open<PressStartPageHandler>(PressStartPageHandler::kPageId), nullptr);
        EXPECT_EQ(TopId(), SaveDataPageHandler::kPageId) << "the start-up check runs over the title";
        EXPECT_EQ(Manager->PageParameter, 101);
        for (s32 i = 0; i < 10 && Device->QueueCount == 0; i++)
            Tick();
        ASSERT_TRUE(Device->Serve(0)) << "the size query";
        Tick(3);
        ASSERT_EQ(TopId(), PressStartPageHandler::kPageId);

        for (u32 Other : {48u, 49u, 50u, 51u, 37u, 38u, 39u, 40u})
            Press(Other);
        EXPECT_EQ(TopId(), PressStartPageHandler::kPageId) << "other keys do nothing";
        Press(StartKey);
        EXPECT_EQ(StackIds(), (std::vector<u32>{kFrontBase, MenuPageHandler::kMainMenuPageId,
                                                MenuPageHandler::kProfilePageId}));
        EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_Confirm);
    }
}

// One press, one page: confirm held 160 ms on the title page opens the
// profile page on its press, and the profile page, settled by the time the
// key is let go, does not take the release as its own confirm (its first
// row would open the name entry).
TEST_F(FrontEndTest, TheTitlesConfirmOpensOnlyTheProfilePage)
{
    Put("hv_keys.pyb", NameEntryScene({}));
    ASSERT_NE(Manager->LoadUiScene("hv_keys.pyb", 1, nullptr), nullptr);
    Open<PressStartPageHandler>(PressStartPageHandler::kPageId);
    for (s32 i = 0; i < 10 && Device->QueueCount == 0; i++)
        Tick();
    ASSERT_TRUE(Device->Serve(0));
    Tick(3);
    ASSERT_EQ(TopId(), PressStartPageHandler::kPageId);

    Manager->SendUiKey(UiKeyForCode(47), true);
    ASSERT_EQ(TopId(), MenuPageHandler::kProfilePageId);
    Tick(8);
    Manager->SendUiKey(UiKeyForCode(47), false);
    Tick(8);
    EXPECT_EQ(StackIds(), (std::vector<u32>{kFrontBase, MenuPageHandler::kMainMenuPageId,
                                            MenuPageHandler::kProfilePageId}));
    // Its own press and release open the name entry.
    Press(47);
    EXPECT_EQ(TopId(), PageHandler21::kPageId);
}

TEST_F(FrontEndTest, TitleThemeWaitsForItsDelayOnceThenPlaysEveryTick)
{
    GPressStartMusicDelay = 300;
    Device->StickInserted = 1;
    Open<PressStartPageHandler>(PressStartPageHandler::kPageId);
    Manager->RemoveTopPage(); // the start-up check's page
    ASSERT_EQ(TopId(), PressStartPageHandler::kPageId);
    Tick(15); // 300 ms
    EXPECT_TRUE(CueIndexes(kUiMusicSoundSlot).empty());
    Tick(3);
    EXPECT_EQ(CueIndexes(kUiMusicSoundSlot), (std::vector<s32>(3, UICUE_PlayMusMainTheme)));

    // A second visit asks from its first tick.
    Manager->OpenPageById(s32(kFrontBase), false);
    Open<PressStartPageHandler>(PressStartPageHandler::kPageId);
    Manager->RemoveTopPage();
    Tick();
    EXPECT_EQ(CueIndexes(kUiMusicSoundSlot).size(), 4u);
}

TEST_F(FrontEndTest, MenuThemeDelayIsSharedByTheMenuPages)
{
    GMenuMusicDelay = 300;
    Open<MenuPageHandler>(MenuPageHandler::kMainMenuPageId);
    Tick(10);
    // The multiplayer menu replaces it and goes on from the same delay.
    Manager->OpenPageById(s32(MenuPageHandler::kMultiplayerPageId), false);
    Tick(5); // 300 ms over both pages
    EXPECT_TRUE(CueIndexes(kUiMusicSoundSlot).empty());
    Tick(2);
    EXPECT_EQ(CueIndexes(kUiMusicSoundSlot), (std::vector<s32>(2, UICUE_PlayMusMainTheme)));
    Manager->OpenPageById(s32(MenuPageHandler::kMainMenuPageId), false);
    Tick();
    EXPECT_EQ(CueIndexes(kUiMusicSoundSlot).size(), 3u) << "never reset";
}

TEST_F(FrontEndTest, FadeOverlayFollowsTheFadeState)
{
    struct Case
    {
        float Amount;
        u8 Direction;
        u32 Alpha;
    };
    for (const Case& C :
         {Case{0.5f, 1, 127}, Case{0.5f, 0, 127}, Case{1.0f, 1, 255}, Case{1.0f, 0, 0}, Case{0.0f, 0, 255}})
        EXPECT_EQ(FadeOverlayColor(0x12345678, C.Amount, C.Direction, 0x11, 0x22, 0x33),
                  (C.Alpha << 24) | 0x112233u)
            << C.Amount << " " << int(C.Direction);

    GFadeState.Alpha = 0.5f;
    GFadeState.bFadeOut = 1;
    GFadeState.Color = {0x10, 0x20, 0x30, 0x99};
    auto* Fade = Open<FadePageHandler>(kFadePage);
    ASSERT_NE(Fade, nullptr);
    Tick();
    ASSERT_NE(Fade->Overlay, nullptr);
    EXPECT_EQ(Fade->Overlay->CurrentKey->Color, 0x7f102030u);
    EXPECT_TRUE(Fade->OverlayInstance->IsVisible());
    for (ElementBehaviour* Bar : Fade->Bars)
        EXPECT_FALSE(Bar->IsVisible()) << "no bars without a scene";
    GFadeState.bSceneElements = 1;
    Tick();
    for (ElementBehaviour* Bar : Fade->Bars)
        EXPECT_TRUE(Bar->IsVisible());
    EXPECT_EQ(TopId(), kFadePage);

    // A close already asked for closes on the first tick.
    Manager->RemoveTopPage();
    GFadeState.bCloseFadePage = 1;
    Open<FadePageHandler>(kFadePage);
    Tick();
    EXPECT_EQ(TopId(), kFrontBase);
}

TEST_F(FrontEndTest, MenuRowsFollowTheProfileAndProgress)
{
    const s32 Last = FMapList::GetLastIndex();
    auto* Main = Open<MenuPageHandler>(MenuPageHandler::kMainMenuPageId);
    ASSERT_NE(Main, nullptr);
    // The last row quits (an action of its own, listed as 0).
    EXPECT_EQ(Rows(Main),
              (std::vector<u32>{MenuPageHandler::kCampaignPageId, MenuPageHandler::kMultiplayerPageId,
                                PageTableId(7), MenuPageHandler::kProfilePageId, PageTableId(13), 0}));
    EXPECT_FALSE(FindElementShown(kBackHint)) << "the main menu has no back";
    Press(50);
    EXPECT_EQ(TopId(), MenuPageHandler::kMainMenuPageId);

    // The profile page: without a profile no save row and no back.
    auto* Profile = Open<MenuPageHandler>(MenuPageHandler::kProfilePageId);
    EXPECT_EQ(Rows(Profile), (std::vector<u32>{1000, 1001, 1003}));
    EXPECT_EQ(Profile->List->RowsPerPage, 4);
    // Three rows of four: the list moves to its centred row origin, the same
    // at every opening.
    UiPoint Placed;
    Profile->List->CurrentKey->GetPosition(Placed);
    EXPECT_EQ(Placed.Pack(), Profile->List->GetRowOrigin());
    EXPECT_NE(Placed.Y, Profile->List->RowsOriginY) << "centred away from the stored origin";
    Manager->RemoveTopPage();
    Profile = Open<MenuPageHandler>(MenuPageHandler::kProfilePageId);
    UiPoint Again;
    Profile->List->CurrentKey->GetPosition(Again);
    EXPECT_EQ(Again.Pack(), Placed.Pack());
    EXPECT_FALSE(FindElementShown(kBackHint));
    Press(50);
    EXPECT_EQ(TopId(), MenuPageHandler::kProfilePageId);
    Device->ProfileLoaded = 1;
    Manager->RemoveTopPage();
    Profile = Open<MenuPageHandler>(MenuPageHandler::kProfilePageId);
    EXPECT_EQ(Rows(Profile), (std::vector<u32>{1000, 1001, 1002, 1003}));
    EXPECT_TRUE(FindElementShown(kBackHint));
    Press(50);
    EXPECT_EQ(TopId(), MenuPageHandler::kMainMenuPageId);
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_Back);

    // The campaign menu: continue only inside the campaign, chapters from 1.
    struct Case
    {
        s32 Continue;
        s32 MaxReplay;
        std::vector<u32> Expected;
    };
    const u32 Chapters = MenuPageHandler::kChapterPageId;
    for (const Case& C : {Case{0, 0, {1005}}, Case{Last, 1, {1005, Chapters}}, Case{3, 0, {1004, 1005}},
                          Case{-1, -1, {1005}}, Case{Last - 1, 2, {1004, 1005, Chapters}}})
    {
        Device->ContinueMap = C.Continue;
        Device->MaxReplayMap = C.MaxReplay;
        auto* Campaign = Open<MenuPageHandler>(MenuPageHandler::kCampaignPageId);
        EXPECT_EQ(Rows(Campaign), C.Expected) << C.Continue << " " << C.MaxReplay;
        Manager->RemoveTopPage();
    }

    auto* Multi = Open<MenuPageHandler>(MenuPageHandler::kMultiplayerPageId);
    EXPECT_EQ(Rows(Multi), (std::vector<u32>{PageTableId(28), PageTableId(29)}));
    Manager->RemoveTopPage();
    auto* Placeholder = Open<MenuPageHandler>(MenuPageHandler::kPlaceholderPageId);
    EXPECT_EQ(Rows(Placeholder), (std::vector<u32>{0, 0, 0}));
}

TEST_F(FrontEndTest, RowsOpenTheirPagesAndRunTheirActions)
{
    Device->ContinueMap = 4;
    Device->MaxReplayMap = 3;
    auto* Campaign = Open<MenuPageHandler>(MenuPageHandler::kCampaignPageId);
    ASSERT_EQ(Rows(Campaign).size(), 3u);

    // Continue travels to the continue map.
    Campaign->List->SetSelection(0, false, false);
    Campaign->OnActivate(AsInteractive(FindElement(kListId)));
    EXPECT_EQ(GMapTransitionParameter, 6);
    EXPECT_EQ(Engine->Commands,
              std::vector<std::string>{std::string("TRAVEL MAPNAME=") + FMapList::GetMapNameByIndex(4)});

    // New game opens the difficulty page with parameter 0.
    Campaign->List->SetSelection(1, false, false);
    Campaign->OnActivate(AsInteractive(FindElement(kListId)));
    EXPECT_EQ(TopId(), NewGamePageHandler::kPageId);
    EXPECT_EQ(Manager->PageParameter, 0);
    Manager->RemoveTopPage();

    // The chapters row opens the chapter list, keeping the parameter.
    Manager->PageParameter = 77;
    Campaign->List->SetSelection(2, false, false);
    Campaign->OnActivate(AsInteractive(FindElement(kListId)));
    EXPECT_EQ(TopId(), MenuPageHandler::kChapterPageId);
    EXPECT_EQ(Manager->PageParameter, 77);
}

// The main menu's last row asks whether to quit the game: No (the focused
// third button) stays, Yes ends the program as its frame limit does.
TEST_F(FrontEndTest, TheMainMenusQuitAsksAndQuitsOnYes)
{
    // The message boxes' scene.
    Put("hv_common.pyb", CommonScene());
    ASSERT_NE(Manager->LoadUiScene("hv_common.pyb", -1, nullptr), nullptr);
    auto* Main = Open<MenuPageHandler>(MenuPageHandler::kMainMenuPageId);
    ASSERT_NE(Main, nullptr);
    const s32 Quit = s32(Main->List->GetRowCount()) - 1;
    for (const auto& [Answer, Quits] : {std::pair{3, false}, std::pair{1, true}})
    {
        SCOPED_TRACE(Answer);
        GQuitRequested = 0;
        Main->List->SetSelection(Quit, false, false);
        Main->OnActivate(AsInteractive(FindElement(kListId)));
        ASSERT_NE(TopId(), MenuPageHandler::kMainMenuPageId) << "the question";
        ASSERT_NE(Main->QuitQuestion, nullptr);
        Main->QuitQuestion->Validate(Answer);
        Tick(3);
        EXPECT_EQ(GQuitRequested != 0, Quits);
        EXPECT_EQ(TopId(), MenuPageHandler::kMainMenuPageId);
    }
    GQuitRequested = 0;
}

// The single-player program hands the player's Host or Join over to the
// multiplayer program through the record: that program's main menu opens
// the chosen page at once, over the multiplayer menu (whose selection is on
// the chosen row, so that back leads there), and forgets the request; a
// request of no page, or of one out of range, leaves the main menu on top.
TEST_F(FrontEndTest, TheMainMenuOpensThePageAHandoverAskedFor)
{
    if (GBuildSinglePlayer) GTEST_SKIP() << "only the multiplayer program takes a handover";
    const u32 Main = MenuPageHandler::kMainMenuPageId, Multiplayer = MenuPageHandler::kMultiplayerPageId;
    const struct
    {
        u8 Asked;
        std::vector<u32> Stack;
        s32 Selected; // the multiplayer menu's row
    } Cases[] = {
        {NEXTMENU_None, {kFrontBase, Main}, -1},
        {NEXTMENU_Host, {kFrontBase, Main, Multiplayer, OptionsPageHandler::kPageId}, 0},
        {NEXTMENU_Join, {kFrontBase, Main, Multiplayer, JoinGamePageHandler::kPageId}, 1},
        {3, {kFrontBase, Main}, -1},
    };
    InitCommunicationStructure(true);
    for (const auto& C : Cases)
    {
        SCOPED_TRACE(int(C.Asked));
        while (Manager->CountPages() > 1)
            Manager->RemoveTopPage();
        CommunicationStructurePtr->NextMenuPage = C.Asked;
        Open<MenuPageHandler>(Main);
        EXPECT_EQ(StackIds(), C.Stack);
        EXPECT_EQ(CommunicationStructurePtr->NextMenuPage, NEXTMENU_None) << "taken once";
        if (C.Selected >= 0)
        {
            auto* Menu = dynamic_cast<MenuPageHandler*>(GetPageHandlerMap().Find(Multiplayer));
            ASSERT_NE(Menu, nullptr);
            ASSERT_NE(Menu->List, nullptr);
            EXPECT_EQ(Menu->List->Selection, C.Selected);
        }
    }
    // Opened again, the main menu stays on top.
    while (Manager->CountPages() > 1)
        Manager->RemoveTopPage();
    Open<MenuPageHandler>(Main);
    EXPECT_EQ(StackIds(), (std::vector<u32>{kFrontBase, Main}));
}

TEST_F(FrontEndTest, ChapterListKeysStayInsideAndJumpBetweenChapters)
{
    const s32 Last = FMapList::GetLastIndex();
    Device->MaxReplayMap = Last + 3;
    auto* Chapters = Open<MenuPageHandler>(MenuPageHandler::kChapterPageId);
    ASSERT_NE(Chapters, nullptr);
    std::vector<u32> Expected;
    for (s32 Map = 1; Map < Last; ++Map)
        Expected.push_back(u32(Map));
    EXPECT_EQ(Rows(Chapters), Expected) << "maps 1 to the last one only";
    EXPECT_EQ(Chapters->HighestChapter, FMapList::GetChapterByIndex(Last - 1));
    EXPECT_EQ(Chapters->List->GetColumnCount(), 2u);
    EXPECT_EQ(Chapters->List->Switches & ListElement::LISTSWITCH_Wrap, 0);
    Tick();
    EXPECT_FALSE(Chapters->DescriptionPending);
    EXPECT_EQ(Chapters->DescriptionText, "Chapter01");

    // Up on the first row: the refusal cue, no wrap.
    Chapters->List->SetSelection(0, false, true);
    Press(38);
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_Incorrect);
    EXPECT_EQ(Chapters->List->Selection, 0);
    // Left at chapter 0 does nothing.
    const size_t CuesBefore = CueIndexes(kUiEffectSoundSlot).size();
    Press(37);
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).size(), CuesBefore);

    // Right jumps to the first map of the next chapter.
    const s32 First = FMapList::GetChapterByIndex(1);
    s32 NextMap = 1;
    while (FMapList::GetChapterByIndex(NextMap) == First)
        ++NextMap;
    Press(39);
    EXPECT_EQ(Chapters->List->Selection, NextMap - 1);
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_SelChange);
    Press(37);
    EXPECT_EQ(Chapters->List->Selection, 0);
    Tick();
    EXPECT_EQ(Chapters->DescriptionText, "Chapter01");

    // Down on the last row: the refusal cue, no wrap; right at the highest
    // chapter does nothing.
    const s32 LastRow = s32(Chapters->List->GetRowCount()) - 1;
    Chapters->List->SetSelection(LastRow, false, true);
    Press(40);
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_Incorrect);
    EXPECT_EQ(Chapters->List->Selection, LastRow);
    Press(39);
    EXPECT_EQ(Chapters->List->Selection, LastRow);
    Tick();
    EXPECT_EQ(Chapters->RightArrow->OwnPlaying, 0);

    // A chapter row starts the difficulty page from its map.
    Chapters->List->SetSelection(4, false, true);
    Chapters->OnActivate(AsInteractive(FindElement(kListId)));
    EXPECT_EQ(TopId(), NewGamePageHandler::kPageId);
    EXPECT_EQ(Manager->PageParameter, 5);
}

TEST_F(FrontEndTest, ReopeningAMenuLeavesNoRowRecordsBehind)
{
    Device->ProfileLoaded = 1;
    auto* Profile = Open<MenuPageHandler>(MenuPageHandler::kProfilePageId);
    const size_t Blocks = Heap->LiveBlocks();
    for (s32 Opening = 0; Opening < 100; ++Opening)
    {
        Manager->RemoveTopPage();
        Open<MenuPageHandler>(MenuPageHandler::kProfilePageId);
    }
    EXPECT_EQ(Heap->LiveBlocks(), Blocks);
    s32 Records = 0;
    for (MenuRowAction* Row = Profile->RowActions; Row; Row = Row->Next)
        ++Records;
    EXPECT_EQ(Records, 4);
}

TEST_F(FrontEndTest, NewGameRecordsTheDifficultyAndTravels)
{
    const s32 Last = FMapList::GetLastIndex();
    auto* NewGame = Open<NewGamePageHandler>(NewGamePageHandler::kPageId, 0);
    ASSERT_NE(NewGame, nullptr);
    ListElement* List = GetInstanceList(FindElement(kListId));
    ASSERT_EQ(List->GetRowCount(), 3u);
    EXPECT_EQ(List->Selection, 1);
    List->SetSelection(2, false, false);
    EXPECT_TRUE(NewGame->OnActivate(AsInteractive(FindElement(kListId))));
    EXPECT_EQ(GPendingDifficulty, 2);
    EXPECT_EQ(GMapTransitionParameter, 2);
    EXPECT_EQ(Engine->Commands,
              std::vector<std::string>{std::string("TRAVEL MAPNAME=") + FMapList::GetMapNameByIndex(1)});

    // A chosen chapter replays from its map.
    Engine->Commands.clear();
    Manager->PageParameter = 5;
    List->SetSelection(0, false, false);
    NewGame->OnActivate(AsInteractive(FindElement(kListId)));
    EXPECT_EQ(GPendingDifficulty, 0);
    EXPECT_EQ(GMapTransitionParameter, 9);
    EXPECT_EQ(Engine->Commands,
              std::vector<std::string>{std::string("TRAVEL MAPNAME=") + FMapList::GetMapNameByIndex(5)});

    // Outside the campaign: no travel, still handled.
    Engine->Commands.clear();
    for (s32 Parameter : {Last, Last + 4, -1})
    {
        Manager->PageParameter = Parameter;
        EXPECT_TRUE(NewGame->OnActivate(AsInteractive(FindElement(kListId))));
    }
    EXPECT_TRUE(Engine->Commands.empty());

    // Back returns with its cue.
    Press(50);
    EXPECT_EQ(TopId(), kFrontBase);
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_Back);
}
} // namespace

namespace
{
// The local player's profile as the name entry page writes it.
class RecordedProfile final : public FPlayerProfileAccess
{
public:
    void Read(FPlayerProfileValues& Out) override { Out.Difficulty = 2; }
    void Write(const FPlayerProfileValues& In) override
    {
        Name = *In.Name;
        Difficulty = In.Difficulty;
        ++Writes;
    }
    void ApplyBrightness() override {}
    void ApplyProfileSettings() override {}
    void Unlock(u32) override {}
    void GetLevelMap(FString& Map) override { Map = FString(); }

    // Kept as a standard string: the test heaps change under the fixture.
    std::string Name;
    s32 Difficulty = 0;
    s32 Writes = 0;
};
RecordedProfile* GRecordedProfile = nullptr;

class NameEntryTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        Put("hv_keys.pyb", NameEntryScene({}));
        ASSERT_NE(Manager->LoadUiScene("hv_keys.pyb", 1, nullptr), nullptr);
        SavedFind = GFindPlayerProfile;
        GRecordedProfile = &Profile;
        GFindPlayerProfile = [] { return static_cast<FPlayerProfileAccess*>(GRecordedProfile); };
        Keys = Open<PageHandler21>(kNameEntryPage);
        ASSERT_NE(Keys, nullptr);
    }
    void TearDown() override
    {
        GFindPlayerProfile = SavedFind;
        GRecordedProfile = nullptr;
        FrontEndTest::TearDown();
    }
    InteractiveBehaviour* Key(u32 Id) { return AsInteractive(FindElement(Id)); }
    // The key event of a character typed on the keyboard (Backspace its own).
    const UiKeyEvent& Typed(char16_t Unit)
    {
        TypedKey = {Unit == host::kTypedBackspace ? u32(UIKEY_Backspace) : u32(UIKEY_Character), Unit};
        return TypedKey;
    }
    UiKeyEvent TypedKey;
    void Type(u32 Id, s32 Times = 1)
    {
        for (s32 i = 0; i < Times; i++)
            Keys->OnActivate(Key(Id));
    }

    RecordedProfile Profile;
    FPlayerProfileAccess* (*SavedFind)() = nullptr;
    PageHandler21* Keys = nullptr;
};

TEST_F(NameEntryTest, SevenCharactersFillTheNameAndFocusOk)
{
    EXPECT_EQ(Keys->EditText(), u"");
    EXPECT_FALSE(Key(kNameOk)->IsEnabled());
    EXPECT_FALSE(Key(kNameSpace)->IsEnabled()) << "no name starts with a space";
    EXPECT_TRUE(FindElementShown(kNameEmptyHint));
    EXPECT_FALSE(FindElementShown(kNamePresent));

    Type(kKeyA);
    EXPECT_EQ(Keys->EditText(), u"A_");
    EXPECT_TRUE(Key(kNameOk)->IsEnabled());
    EXPECT_TRUE(Key(kNameSpace)->IsEnabled());
    EXPECT_FALSE(FindElementShown(kNameEmptyHint));
    EXPECT_TRUE(FindElementShown(kNamePresent));
    Type(kNameSpace);
    Type(kKeyB, 5);
    EXPECT_EQ(Keys->EditText(), u"A BBBBB");
    EXPECT_TRUE(Keys->Full);
    EXPECT_FALSE(Keys->CursorShown);
    EXPECT_EQ(FocusId(), kNameOk);
    Type(kKeyA);
    EXPECT_EQ(Keys->EditText(), u"A BBBBB") << "an eighth key adds nothing";
    // A full name does not blink.
    Tick(30);
    EXPECT_EQ(Keys->EditText(), u"A BBBBB");

    // Deleting from a full name brings the cursor back.
    Type(kNameDelete);
    EXPECT_EQ(Keys->EditText(), u"A BBBB_");
    EXPECT_FALSE(Keys->Full);
}

TEST_F(NameEntryTest, DeleteStopsAtTheCursorAndRefusesAnEmptyName)
{
    Press(49);
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_Incorrect) << "nothing to delete";
    Type(kKeyA);
    Press(49);
    EXPECT_EQ(Keys->EditText(), u"_");
    EXPECT_FALSE(Key(kNameDelete)->IsEnabled());
    EXPECT_FALSE(Key(kNameOk)->IsEnabled());
    Type(kNameDelete);
    EXPECT_EQ(Keys->EditText(), u"_") << "only the cursor: nothing changes";
    Press(49);
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_Incorrect);
}

TEST_F(NameEntryTest, CursorBlinksEveryHalfSecondAndEditsRestartIt)
{
    Tick(25); // 500 ms
    EXPECT_EQ(Keys->EditText(), u"");
    Tick();
    EXPECT_EQ(Keys->EditText(), u"_");
    Tick(20);
    Type(kKeyA);
    EXPECT_EQ(Keys->EditText(), u"A_");
    Tick(25);
    EXPECT_EQ(Keys->EditText(), u"A_") << "the edit restarted the period";
    Tick();
    EXPECT_EQ(Keys->EditText(), u"A");
}

TEST_F(NameEntryTest, OkFollowsTheLastVisitedKeyColumn)
{
    InteractiveBehaviour* Ok = Key(kNameOk);
    EXPECT_EQ(Ok->NeighbourIds[FOCUS_Up], 0x1d6130c3u) << "column 2 after opening";
    Keys->OnSetFocus(Key(kKeyB));
    EXPECT_EQ(Ok->NeighbourIds[FOCUS_Up], kKeyB);
    EXPECT_EQ(Ok->Neighbours[FOCUS_Up], Key(kKeyB));
    EXPECT_FALSE(FindElementShown(kNameOkMark));
    // Visiting keys outside the rows keeps the column.
    Keys->OnSetFocus(Key(kKeyA));
    EXPECT_EQ(Ok->NeighbourIds[FOCUS_Up], kKeyB);
    Type(kKeyA);
    Keys->OnSetFocus(Ok);
    EXPECT_TRUE(FindElementShown(kNameOkMark));
    EXPECT_EQ(Ok->NeighbourIds[FOCUS_Up], kKeyB);
    EXPECT_EQ(Key(kNameDelete)->NeighbourIds[FOCUS_Down], kNameOk) << "OK is enabled below delete";
}

TEST_F(NameEntryTest, OkStoresTheNameAndCreatesTheProfile)
{
    Type(kKeyA);
    Type(kKeyB);
    Keys->OnActivate(Key(kNameOk));
    EXPECT_EQ(TopId(), SaveDataPageHandler::kPageId);
    EXPECT_EQ(Manager->PageParameter, 102);
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_Confirm);
    // In both programs: the front end runs in either.
    EXPECT_EQ(Profile.Writes, 1);
    EXPECT_EQ(Profile.Name, "AB") << "stored without the cursor";
    EXPECT_EQ(Profile.Difficulty, 2) << "the rest of the profile kept";
}

// The desk's keyboard types the name: the tick asks for typing while the
// page is on top and hands it what was typed. Letters and digits are added
// as typed, Backspace deletes one, a space needs a name before it, other
// characters type nothing, and a typed character gives OK the focus, so
// that Enter confirms the name.
TEST_F(NameEntryTest, TheKeyboardTypesTheNameAndEnterConfirmsIt)
{
    auto TypeOnDesk = [&](const std::u16string& Text)
    {
        for (const char16_t Unit : Text)
            host::TypeCharacter(Unit);
        Tick();
    };
    Tick();
    ASSERT_TRUE(host::TypingWanted());
    TypeOnDesk(u" ");
    EXPECT_EQ(Keys->EditText(), u"");
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_Incorrect) << "no name starts with a space";
    TypeOnDesk(u"k9 Zq");
    EXPECT_EQ(Keys->EditText(), u"k9 Zq_");
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_ValueChange);
    EXPECT_EQ(FocusId(), kNameOk);
    TypeOnDesk(std::u16string(1, host::kTypedBackspace));
    EXPECT_EQ(Keys->EditText(), u"k9 Z_");
    TypeOnDesk(u"!\u00e9_");
    EXPECT_EQ(Keys->EditText(), u"k9 Z_") << "only letters, digits and spaces";

    Press(47);
    EXPECT_EQ(TopId(), SaveDataPageHandler::kPageId);
    EXPECT_EQ(Profile.Name, "k9 Z");
    Tick();
    EXPECT_FALSE(host::TypingWanted()) << "the page over it takes no text";
    host::ResetPad();
}

// Deleting with Backspace down to nothing: the buttons go off again and the
// next Backspace is refused.
TEST_F(NameEntryTest, BackspaceDeletesDownToAnEmptyName)
{
    for (const char16_t Unit : std::u16string(u"ab"))
        Manager->SendUiKey(&Typed(Unit), true);
    for (s32 I = 0; I < 2; ++I)
        Manager->SendUiKey(&Typed(host::kTypedBackspace), true);
    EXPECT_EQ(Keys->EditText(), u"_");
    EXPECT_FALSE(Key(kNameOk)->IsEnabled());
    EXPECT_NE(FocusId(), kNameOk) << "a disabled OK gives the focus back to the keys";
    Manager->SendUiKey(&Typed(host::kTypedBackspace), true);
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_Incorrect);
    EXPECT_EQ(Keys->EditText(), u"_");
}

TEST_F(NameEntryTest, BackLeavesWithoutEffect)
{
    Type(kKeyA);
    Press(50);
    EXPECT_EQ(TopId(), kFrontBase);
    EXPECT_EQ(Profile.Writes, 0);
    EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_Back);
}
} // namespace

namespace
{
class CreditsTest : public FrontEndTest
{
protected:
    CreditsPageHandler* OpenCredits(s32 Lines)
    {
        const std::string File = std::string("hv_credits_") + UObject::GetLanguageExt();
        Put(File + ".pyb", CreditsTextScene(File, Lines));
        return Open<CreditsPageHandler>(kCreditsPage);
    }
    static std::u16string TextOf(const CreditsPageHandler* Credits, s32 I)
    {
        const char16_t* Text = static_cast<const TextElement*>(Credits->Texts[I])->Text.CStr();
        return Text ? std::u16string(Text) : std::u16string();
    }
    static s32 Bottom(const CreditsPageHandler* Credits, s32 I)
    {
        s32 Top = 0, Bottom = 0;
        Credits->GetElementSpan(I, Top, Bottom);
        return Bottom;
    }
    // Ticks of 100 ms (4 pixels) until the page has closed; the ticks taken.
    s32 TickUntilClosed(s32 Limit = 200)
    {
        for (s32 Ticks = 1; Ticks <= Limit; ++Ticks)
        {
            Tick(1, 0.1f);
            if (TopId() != kCreditsPage) return Ticks;
        }
        return -1;
    }
    // The cues of the close: back in slot 3, the credits theme stopped and
    // the main theme asked for in slot 4.
    void ExpectLeaveCues()
    {
        EXPECT_EQ(CueIndexes(kUiEffectSoundSlot).back(), UICUE_Back);
        const std::vector<s32> Music = CueIndexes(kUiMusicSoundSlot);
        ASSERT_GE(Music.size(), 4u);
        EXPECT_EQ(std::vector<s32>(Music.end() - 2, Music.end()),
                  (std::vector<s32>{UICUE_StopMusCredits, UICUE_PlayMusMainTheme}));
    }
};

TEST_F(CreditsTest, SeventeenLinesScrollInTwoChunksThenClose)
{
    auto* Credits = OpenCredits(17);
    ASSERT_NE(Credits, nullptr);
    EXPECT_EQ(CueIndexes(kUiMusicSoundSlot),
              (std::vector<s32>{UICUE_StopMusMainTheme, UICUE_PlayMusCredits}));
    const s32 Slot = Credits->SceneSlot;
    ASSERT_GT(Slot, 0);
    EXPECT_EQ(Credits->LineCount, 17);
    std::u16string First;
    for (s32 Line = 0; Line < 16; ++Line)
    {
        const std::string Text = "Line " + std::to_string(Line) + "\n";
        First += std::u16string(Text.begin(), Text.end());
    }
    EXPECT_EQ(TextOf(Credits, 0), First);
    EXPECT_EQ(Credits->NextLine, 16);
    s32 Top = 0, BottomY = 0;
    Credits->GetElementSpan(0, Top, BottomY);
    EXPECT_EQ(Top, 272);
    Credits->GetElementSpan(1, Top, BottomY);
    EXPECT_EQ(Top, Bottom(Credits, 0)) << "the second text waits below the first";

    // The second chunk comes once the first text's top has reached the top.
    while (Credits->Active == 0 && TopId() == kCreditsPage)
        Tick(1, 0.1f);
    EXPECT_EQ(TextOf(Credits, 1), u"Line 16\n");
    EXPECT_EQ(Credits->NextLine, 17);
    Credits->GetElementSpan(1, Top, BottomY);
    EXPECT_EQ(Top, Bottom(Credits, 0) - 4) << "placed at the first's bottom less the gap";

    EXPECT_GT(TickUntilClosed(), 0);
    EXPECT_LE(Bottom(Credits, 1), 0);
    ExpectLeaveCues();
    EXPECT_EQ(Manager->GetScene(Slot), nullptr) << "the credits scene went with the page";
    EXPECT_EQ(Credits->SceneSlot, -1);
}

TEST_F(CreditsTest, EmptyCreditsCloseWhenTheFirstTextHasLeft)
{
    auto* Credits = OpenCredits(0);
    ASSERT_NE(Credits, nullptr);
    EXPECT_EQ(TextOf(Credits, 0), u"");
    EXPECT_GT(TickUntilClosed(), 60) << "292 pixels at 4 a tick";
    EXPECT_LE(Bottom(Credits, 0), 0);
    ExpectLeaveCues();
}

// Back, or the page's Continue (confirm), closes the credits on the next
// tick, with the cues of their end.
TEST_F(CreditsTest, BackOrContinueClosesOnTheNextTick)
{
    for (const bool Back : {true, false})
    {
        SCOPED_TRACE(Back);
        Audio->Calls.clear();
        auto* Credits = OpenCredits(40);
        ASSERT_NE(Credits, nullptr);
        Tick(3, 0.1f);
        if (Back)
            Press(50);
        else
            EXPECT_TRUE(Credits->OnActivate(nullptr));
        EXPECT_EQ(TopId(), kCreditsPage);
        EXPECT_EQ(TickUntilClosed(), 1);
        ExpectLeaveCues();
    }
}
} // namespace
