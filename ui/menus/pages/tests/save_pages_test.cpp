// The save-data, save-game, load-game and checkpoint pages over a scripted
// save-game device: the request kinds each parameter starts, the status a
// save leaves, the boxes and their answers, the cues, the pages a success
// closes, the travel a list load runs (only to a map the campaign knows) and
// the quick save and load behind their wait boxes.
#include "core/base/launcher_services.h"
#include "engine/actor/map_list.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/world/level.h"
#include "platform/psp/base/travel_state.h"
#include "platform/psp/save/campaign_progress.h"
#include "ui/menus/page_handler.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/hud_game_access.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/pages/tests/support/save_device_pages_fixture.h"
#include "ui/menus/pages/tests/support/scripted_save_device.h"
#include "ui/menus/tests/support/menu_fixture.h"
#include "ui/menus/ui_sounds.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace menus::test;

namespace
{
const u32 kBasePage = pyrel::NameToId("P_SaveBase");
const u32 kBelowPage = pyrel::NameToId("P_SaveBelow");

class SavePagesTest : public SaveDevicePagesTest
{
protected:
    void SetUp() override
    {
        AudibleMenuTest::SetUp();
        MakeCueSounds();
        SetUpPages({{"hv_common.pyb", CommonScene()},
                    {"hv_save.pyb",
                     ButtonPagesScene("hv_save", {kBasePage, kBelowPage, SaveDataPageHandler::kPageId,
                                                  SaveGamePageHandler::kPageId, LoadGamePageHandler::kPageId,
                                                  CheckpointPageHandler::kPageId})}},
                   "SavePageTests");
        if (HasFatalFailure()) return;
        RecordHudResume();
        GRestoreGaugeOnly = 0;
        GPendingDifficulty = 2;
        Manager->OpenPageById(s32(kBasePage), false);
        Base = Manager->OpenPageById(s32(kBelowPage), true);
    }
    void TearDown() override
    {
        GRestoreGaugeOnly = 0;
        GPendingDifficulty = -1;
        SaveDevicePagesTest::TearDown();
    }

    // The page opened from the page below, as the pages that open it do.
    template <class Handler> Handler* Open(s32 Parameter)
    {
        Manager->PageParameter = Parameter;
        return dynamic_cast<Handler*>(Base->OpenChildPage(Handler::kPageId, false, false));
    }
    void Tick(s32 Times = 1)
    {
        for (s32 i = 0; i < Times; i++)
            Manager->TickUi(0.02f);
    }
    // Ticks until the device has a request to serve, then serves it.
    void Serve(s32 Result)
    {
        for (s32 i = 0; i < 10 && Device->QueueCount == 0; i++)
            Tick();
        ASSERT_TRUE(Device->Serve(Result));
    }
    bool IsMessageBox(u32 Id) const
    {
        for (u32 Box : kMessageBoxPages)
            if (Box == Id) return true;
        return false;
    }
    std::vector<s32> CueIndexes() const
    {
        std::vector<s32> Out;
        for (const auto& [Index, Slot] : PlayedCues())
        {
            EXPECT_EQ(Slot, 3);
            Out.push_back(Index);
        }
        return Out;
    }

    PageHandler* Base = nullptr;
};

TEST_F(SavePagesTest, StartUpCheckWithAStickAndRoomClosesQuietly)
{
    auto* Page = Open<SaveDataPageHandler>(101);
    ASSERT_NE(Page, nullptr);
    EXPECT_EQ(Manager->SaveDataStatus, 200);
    Serve(0); // the size query
    Tick(3);
    EXPECT_EQ(Device->Started, std::vector<s32>{7});
    EXPECT_EQ(TopId(), kBelowPage) << "no box; the page closed itself";
    EXPECT_EQ(Manager->SaveDataStatus, 200);
    EXPECT_TRUE(Manager->InputEnabled);

    // Without a stick: box 1, then a second look, and the page closes.
    Device->StickInserted = 0;
    Page = Open<SaveDataPageHandler>(101);
    Tick();
    EXPECT_EQ(Page->OpenBox, 1);
    EXPECT_TRUE(IsMessageBox(TopId()));
    Page->MessageBox->Validate(2);
    Tick(2);
    EXPECT_EQ(TopId(), kBelowPage);
}

TEST_F(SavePagesTest, SavesUseTheirKindsAndLeaveTheirStatus)
{
    const struct
    {
        s32 Parameter;
        s32 Kind;
        s32 Result;
        s32 Status;
        s32 RequestParam; // 1: the save keeps the profile's map
    } Cases[] = {{104, 3, 0, 201, 0},
                 {104, 3, -1, 202, 0},
                 {110, 3, 5, 201, 0},
                 {109, 4, 0, 201, 0},
                 {109, 4, -1, 202, 0},
                 {kSaveSettingsParameter, 4, 0, 201, 1},
                 {kSaveSettingsParameter, 4, -1, 202, 1}};
    for (const auto& Case : Cases)
    {
        Device->Started.clear();
        Device->StartedParams.clear();
        Open<SaveDataPageHandler>(Case.Parameter);
        Serve(0); // the size query
        Serve(Case.Result);
        Tick(4);
        EXPECT_EQ(Device->Started, (std::vector<s32>{7, Case.Kind})) << Case.Parameter;
        EXPECT_EQ(Device->StartedParams, (std::vector<s32>{0, Case.RequestParam})) << Case.Parameter;
        EXPECT_EQ(Manager->SaveDataStatus, Case.Status) << Case.Parameter << " " << Case.Result;
        EXPECT_EQ(TopId(), kBelowPage) << Case.Parameter;
    }
}

TEST_F(SavePagesTest, ANewProfileClosesThePageBelowWith102)
{
    Open<SaveDataPageHandler>(102);
    Serve(0);
    Serve(0); // the profile created (kind 1)
    Tick(4);
    EXPECT_EQ(Device->Started, (std::vector<s32>{7, 1}));
    EXPECT_EQ(TopId(), kBasePage) << "the page below went too";
    EXPECT_EQ(Manager->SaveDataStatus, 200);

    // A creation the player backed out of says the profile was not saved;
    // its first button abandons the new profile.
    Base = Manager->OpenPageById(s32(kBelowPage), true);
    auto* Page = Open<SaveDataPageHandler>(103);
    Serve(0);
    Serve(-1);
    Tick(4);
    ASSERT_EQ(Page->OpenBox, SDB_CouldNotSave);
    EXPECT_EQ(CueIndexes().back(), UICUE_Incorrect);
    EXPECT_EQ(Device->Resets, 0);
    Page->MessageBox->Validate(1);
    Tick(2);
    EXPECT_EQ(Device->Resets, 1);
    EXPECT_EQ(TopId(), kBelowPage);
}

// On a full stick the player goes on to the save list anyway and leaves it
// without saving: the box says the new profile was not saved, and its retry
// offers the list again, where the profile can be saved.
TEST_F(SavePagesTest, ANewProfileLeftUnsavedOnAFullStickIsSaidSo)
{
    Device->HasRoom = 0;
    auto* Page = Open<SaveDataPageHandler>(102);
    Serve(0); // the size query
    Tick(2);
    ASSERT_EQ(Page->OpenBox, SDB_NoRoomBeforeSave);
    Page->MessageBox->Validate(2); // no deletion: on to the list
    Serve(-1);                     // the player backs out of the full list
    Tick(4);
    ASSERT_EQ(Page->OpenBox, SDB_CouldNotSave) << "the player is told";
    EXPECT_EQ(Device->Resets, 0);
    Page->MessageBox->Validate(3);
    Device->HasRoom = 1;
    Serve(0);
    Serve(0); // saved over an old profile
    Tick(4);
    EXPECT_EQ(Device->Started, (std::vector<s32>{7, 1, 7, 1}));
    EXPECT_EQ(Device->Resets, 0);
    EXPECT_EQ(TopId(), kBasePage) << "the page below went too";
}

TEST_F(SavePagesTest, AFailedSaveShowsItsBoxAndTheOldProfileStays)
{
    // A save that could not be written (a write-protected stick): the
    // could-not-save box; its third button tries again.
    auto* Page = Open<SaveDataPageHandler>(104);
    Serve(0);
    Serve(-2);
    Tick(2);
    ASSERT_EQ(Page->OpenBox, 11);
    EXPECT_EQ(Manager->SaveDataStatus, 200);
    EXPECT_EQ(CueIndexes().back(), UICUE_Incorrect);
    Page->MessageBox->Validate(3);
    Serve(0);
    Serve(0);
    Tick(4);
    EXPECT_EQ(Device->Started, (std::vector<s32>{7, 3, 7, 3}));
    EXPECT_EQ(Manager->SaveDataStatus, 201);
    EXPECT_EQ(TopId(), kBelowPage);

    // A new profile: its first button goes on without saving.
    Page = Open<SaveDataPageHandler>(103);
    Serve(0);
    Serve(-2);
    Tick(2);
    ASSERT_EQ(Page->OpenBox, 11);
    EXPECT_EQ(Device->Resets, 0);
    Page->MessageBox->Validate(1);
    Tick(2);
    EXPECT_EQ(Device->Resets, 1);
    EXPECT_EQ(TopId(), kBelowPage);

    // The stick filled up: the no-room box, whose first button deletes and
    // then saves again.
    Device->Started.clear();
    Page = Open<SaveDataPageHandler>(104);
    Serve(0);
    Serve(-4);
    Tick(2);
    ASSERT_EQ(Page->OpenBox, 10);
    Page->MessageBox->Validate(1);
    Serve(0); // the list-all delete
    Serve(0); // the size query
    Serve(0); // the save
    Tick(4);
    EXPECT_EQ(Device->Started, (std::vector<s32>{7, 3, 20, 7, 3}));
    EXPECT_EQ(Manager->SaveDataStatus, 201);

    // The stick taken out during the save: its box, which gives up.
    Page = Open<SaveDataPageHandler>(104);
    Serve(0);
    Device->StickInserted = 0;
    Serve(-3);
    Tick(3);
    ASSERT_EQ(Page->OpenBox, 9);
    Page->MessageBox->Validate(1);
    Tick(2);
    EXPECT_EQ(Manager->SaveDataStatus, 202);
}

TEST_F(SavePagesTest, ALoadedProfileClosesTwoPagesAndForgetsTheDifficulty)
{
    Open<SaveDataPageHandler>(105);
    Serve(0);
    Tick(2);
    EXPECT_EQ(Device->Started, std::vector<s32>{2});
    EXPECT_EQ(CueIndexes(), std::vector<s32>{UICUE_Confirm});
    EXPECT_EQ(GPendingDifficulty, -1);
    EXPECT_EQ(TopId(), kBasePage);

    // A cancelled load ends quietly with the back cue; a damaged save offers
    // the delete.
    Base = Manager->OpenPageById(s32(kBelowPage), true);
    Audio->Calls.clear();
    Open<SaveDataPageHandler>(106);
    Serve(-1);
    Tick(2);
    EXPECT_EQ(CueIndexes(), std::vector<s32>{UICUE_Back});
    EXPECT_EQ(TopId(), kBelowPage);
    // Data the load cannot read is offered for deletion (box 5, then the
    // list delete), a damaged profile gets the damaged-data box (6); the
    // offer to load again that follows says the data was deleted (7) only
    // when the delete deleted it, else that nothing was (12).
    const struct
    {
        s32 LoadResult;
        s32 FirstBox;
        bool Deletes;
        s32 DeleteResult;
        s32 OfferBox;
    } Cases[] = {
        {-3, 5, true, 0, 7},
        {-3, 5, true, -1, 12},
        {-3, 5, true, -2, 12},
        {-4, 6, false, 0, 12},
    };
    for (const auto& Case : Cases)
    {
        const std::string What = "load " + std::to_string(Case.LoadResult) + ", delete " +
                                 std::to_string(Case.Deletes ? Case.DeleteResult : 1);
        ASSERT_EQ(TopId(), kBelowPage) << What;
        Audio->Calls.clear();
        const size_t Requests = Device->Started.size();
        auto* Page = Open<SaveDataPageHandler>(106);
        Serve(Case.LoadResult);
        Tick(2);
        EXPECT_EQ(Page->OpenBox, Case.FirstBox) << What;
        EXPECT_EQ(CueIndexes(), std::vector<s32>{UICUE_Incorrect}) << What;
        Page->MessageBox->Validate(2);
        if (Case.Deletes) Serve(Case.DeleteResult); // the list delete (kind 6)
        Tick(3);
        EXPECT_EQ(Page->OpenBox, Case.OfferBox) << What;
        EXPECT_EQ(Device->Started.size(), Requests + (Case.Deletes ? 2 : 1)) << What;
        if (Case.Deletes)
        {
            EXPECT_EQ(Device->Started.back(), 6) << What;
        }
        // Retry loads again; cancel closes the page.
        Page->MessageBox->Validate(3);
        Tick(3);
        EXPECT_EQ(Device->Started.back(), 2) << What;
        Serve(-1);
        Tick(2);
    }
}

TEST_F(SavePagesTest, QuestionsAndMissingSticks)
{
    // 108: the question first; its third button gives up.
    auto* Page = Open<SaveDataPageHandler>(108);
    Tick();
    ASSERT_EQ(Page->OpenBox, 8);
    Page->MessageBox->Validate(3);
    EXPECT_EQ(Manager->SaveDataStatus, 202);
    EXPECT_EQ(TopId(), kBelowPage);
    EXPECT_TRUE(Device->Started.empty());

    // 107 without a stick: box 9, whose first button gives up.
    Device->StickInserted = 0;
    Page = Open<SaveDataPageHandler>(107);
    Tick();
    ASSERT_EQ(Page->OpenBox, 9);
    EXPECT_EQ(Page->RetryAction, 10);
    Page->MessageBox->Validate(1);
    Tick(2);
    EXPECT_EQ(Manager->SaveDataStatus, 202);
    EXPECT_EQ(TopId(), kBelowPage);

    // Its third button looks again: with the stick, the delete runs.
    Page = Open<SaveDataPageHandler>(107);
    Tick();
    Device->StickInserted = 1;
    Page->MessageBox->Validate(3);
    Serve(0);
    Tick(3);
    EXPECT_EQ(Device->Started, std::vector<s32>{20});
    EXPECT_EQ(TopId(), kBelowPage);

    // No room before a save: box 10's third button saves anyway.
    Device->HasRoom = 0;
    Device->Started.clear();
    Page = Open<SaveDataPageHandler>(104);
    Serve(0);
    Tick(2);
    ASSERT_EQ(Page->OpenBox, 10);
    Page->MessageBox->Validate(3);
    Serve(0);
    Tick(3);
    EXPECT_EQ(Device->Started, (std::vector<s32>{7, 3}));
    EXPECT_EQ(Manager->SaveDataStatus, 201);

    // A parameter outside the range leaves the page idle.
    Page = Open<SaveDataPageHandler>(99);
    Tick(3);
    EXPECT_EQ(TopId(), SaveDataPageHandler::kPageId);
}

TEST_F(SavePagesTest, SaveGamePageRetriesAndCloses)
{
    Open<SaveGamePageHandler>(2);
    Serve(0);
    Tick(2);
    EXPECT_EQ(Device->Started, std::vector<s32>{3});
    EXPECT_TRUE(CueIndexes().empty()) << "a success plays nothing";
    EXPECT_EQ(TopId(), kBelowPage);

    auto* Page = Open<SaveGamePageHandler>(3);
    Serve(-1);
    Tick(2);
    EXPECT_EQ(Device->Started.back(), 4);
    EXPECT_EQ(CueIndexes(), (std::vector<s32>{UICUE_Incorrect, UICUE_Confirm}));
    ASSERT_EQ(Page->OpenBox, 5);
    Page->MessageBox->Validate(3); // save again
    Serve(0);
    Tick(2);
    EXPECT_EQ(TopId(), kBelowPage);

    // The question answered with the third button: no save.
    Device->Started.clear();
    Page = Open<SaveGamePageHandler>(0);
    ASSERT_EQ(Page->OpenBox, 1);
    Page->MessageBox->Validate(3);
    Tick(2);
    EXPECT_TRUE(Device->Started.empty());
    EXPECT_EQ(TopId(), kBelowPage);
}

TEST_F(SavePagesTest, ListLoadTravelsToTheLoadedMapOnly)
{
    Device->CurrentMap = "LvS02A1_Orbalis";
    auto* Page = Open<LoadGamePageHandler>(3);
    ASSERT_EQ(Page->OpenBox, 1);
    Page->MessageBox->Validate(1);
    Serve(0);
    Tick(2);
    EXPECT_EQ(Device->Started, std::vector<s32>{5});
    EXPECT_EQ(Engine->Commands, std::vector<std::string>{"TRAVEL MAPNAME=LvS02A1_Orbalis"});
    EXPECT_EQ(GMapTransitionParameter, 1);
    EXPECT_EQ(GRestoreGaugeOnly, 1);
    EXPECT_EQ(TopId(), LoadGamePageHandler::kPageId) << "the travel replaces the level";
    Page->ValidateAndReturn(0);

    // A map the campaign does not know (or one with options) is refused.
    const std::string LongName(200, 'x');
    for (const char* Map : {"Nowhere", "LvS02A1_Orbalis?GAME=x", LongName.c_str()})
        EXPECT_EQ(BuildProfileTravelCommand(Map).Len(), 0) << Map;
    Engine->Commands.clear();
    GRestoreGaugeOnly = 0;
    Device->CurrentMap = "LvS02A1_Orbalis PlayerStartTag=x";
    Page = Open<LoadGamePageHandler>(3);
    Page->MessageBox->Validate(1);
    Serve(0);
    Tick(2);
    EXPECT_TRUE(Engine->Commands.empty());
    EXPECT_EQ(GRestoreGaugeOnly, 0);
    EXPECT_EQ(TopId(), kBelowPage);

    // Parameter 2: no box, only back (the cancel cue) closes the page.
    Audio->Calls.clear();
    Page = Open<LoadGamePageHandler>(2);
    EXPECT_EQ(Page->OpenBox, 0);
    Manager->SendUiKey(UiKeyForCode(50), true);
    EXPECT_EQ(CueIndexes(), std::vector<s32>{UICUE_Cancel});
    EXPECT_EQ(TopId(), kBelowPage);
}

TEST_F(SavePagesTest, QuickLoadClosesOnlyAfterTheDoneFlag)
{
    auto* Page = Open<LoadGamePageHandler>(1);
    Page->MessageBox->Validate(1);
    Tick();
    ASSERT_EQ(Page->OpenBox, 2);
    // The wait box has finished opening (the test scene's boxes play on).
    Page->MessageBox->OnOpeningDone();
    EXPECT_EQ(Page->DelayMs, LoadGamePageHandler::kQuickLoadDelayMs);
    Tick(20); // 300 ms
    EXPECT_EQ(GMapTransitionParameter, 7);
    ASSERT_EQ(Device->Quick, std::vector<std::string>{"LOADGAME"});
    EXPECT_EQ(Engine->Commands.at(0).rfind("LOADGAME", 0), 0u);
    Tick(5);
    EXPECT_EQ(Page->OpenBox, 2) << "waits for the engine";
    Device->QuickDone = 1;
    Tick(2);
    EXPECT_EQ(TopId(), kBelowPage);
}

TEST_F(SavePagesTest, CheckpointQuickSaveAndLoadResumeTheGame)
{
    for (s32 Parameter : {3, 4})
    {
        Device->Quick.clear();
        Recorder.Resumed.clear();
        Device->QuickDone = 0;
        auto* Page = Open<CheckpointPageHandler>(Parameter);
        Tick();
        ASSERT_EQ(Page->OpenBox, Parameter == 3 ? 1 : 2);
        EXPECT_TRUE(Device->Quick.empty()) << "only once the wait box is on screen";
        Page->MessageBox->OnOpeningDone();
        Tick();
        EXPECT_EQ(Device->Quick, std::vector<std::string>{Parameter == 3 ? "SAVEGAME" : "LOADGAME"});
        if (Parameter == 4)
        {
            EXPECT_EQ(GMapTransitionParameter, 7);
        }
        Device->QuickDone = 1;
        Tick(2);
        EXPECT_EQ(Page->OpenBox, 0);
        EXPECT_EQ(Recorder.Resumed, std::vector<UObject*>{Player});
        EXPECT_EQ(TopId(), CheckpointPageHandler::kPageId) << "the page stays";
        Page->ValidateAndReturn(0);
    }
}

TEST_F(SavePagesTest, CheckpointProfileLoadReloadsOrRestartsTheRunningMap)
{
    Player->Level->URL.Map = FString("LvS03A1_Vennic_with_a_name_longer_than_thirty_two.vnt");
    Device->CurrentMap = "LvS02A1_Orbalis";
    Open<CheckpointPageHandler>(5);
    Serve(0);
    Tick(2);
    EXPECT_EQ(Engine->Commands,
              std::vector<std::string>{"TRAVEL MAPNAME=LvS03A1_Vennic_with_a_name_longer_than_thirty_two"});
    EXPECT_EQ(TopId(), CheckpointPageHandler::kPageId) << "the travel replaces the level";
    Manager->RemoveTopPage();

    Device->CurrentMap = "LvS03A1_Vennic_with_a_name_longer_than_thirty_two";
    auto* Page = Open<CheckpointPageHandler>(5);
    Serve(0);
    Tick(4);
    ASSERT_EQ(Page->OpenBox, 2) << "the same map: the quick load";
    Page->MessageBox->Validate(0);
    Page->ValidateAndReturn(0);
    EXPECT_EQ(TopId(), kBelowPage);

    // The profile save: only result 0 succeeds.
    Page = Open<CheckpointPageHandler>(10);
    Serve(0);
    Tick(2);
    EXPECT_EQ(Page->OpenBox, 0);
    EXPECT_EQ(TopId(), kBelowPage);
    for (s32 Result : {3, -2})
    {
        Page = Open<CheckpointPageHandler>(10);
        Serve(Result);
        Tick(2);
        ASSERT_EQ(Page->OpenBox, 3) << Result;
        const s32 Queued = Device->QueueCount;
        Page->MessageBox->Validate(3); // again at once
        EXPECT_EQ(Device->QueueCount, Queued + 1) << Result;
        Serve(0); // the retry saves
        Tick(2);
        EXPECT_EQ(TopId(), kBelowPage) << Result;
    }
}

} // namespace
