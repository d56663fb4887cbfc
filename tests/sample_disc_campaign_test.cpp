// The single-player program from an empty memory stick to the first campaign
// map, its entry run whole over a copy of the sample disc on the host's
// manual clock with the disc's campaign pad script: the title page with the
// save-data start-up check, the profile page's new profile, the name typed
// on the name entry and the profile saved to "ms0:" (a 152-byte "DATA.BIN"
// holding the name), the main menu's campaign, new game and difficulty,
// whose travel relaunches the program through a valid record (no memory
// image, so no soft restart); the relaunched program loads the first
// campaign map with the HUD page on top and the typed name in its player's
// profile.

// The program entry (programs/program_entry.h), which the tests' program links.
#include "tests/support/sample_disc_launcher.h"

#include "core/memory/heap_allocator.h"
#include "core/tests/support/build_matrix.h"
#include "engine/actor/map_list.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/viewport.h"
#include "engine/world/ai_support.h"
#include "engine/world/level.h"
#include "framework/game_info.h"
#include "framework/hud/hud.h"
#include "framework/player/player_controller.h"
#include "framework/player/player_info.h"
#include "framework/tarsis.h"
#include "game/creatures.h"
#include "platform/host/display/frame_image.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/host/display/psp_display.h"
#include "platform/psp/launcher/loading_screen.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "tests/support/frame_reference.h"
#include "tests/support/sample_disc_runs.h"
#include "tools/make_sample_disc/campaign_goals.h"
#include "tools/make_sample_disc/campaign_maps.h"
#include "tools/make_sample_disc/campaign_script.h"
#include "tools/make_sample_disc/opponent_scripts.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "ui/menus/page_registry.h"
#include "ui/menus/pages/front_end_pages.h"
#include "ui/menus/pages/goal_page.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/pages/name_entry_page.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/elements/ui_element.h"
#include "ui/pyrel/scene/ui_symbols.h"
#include "ui/pyrel/text/ui_string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
typedef std::vector<std::pair<std::string, bool>> FGoalStates;

// The first map's goals: the checkpoint's reached, the far room's open, and
// the exit's, which the checkpoint gave, open.
FGoalStates GoalsAfterTheCheckPoint(bool bTexts)
{
    const auto& Names = bTexts ? kCampaignGoalTexts : kCampaignGoalIds;
    return {
        {Names[0], true}, {Names[1], false}, {bTexts ? kCampaignExitGoalText : kCampaignExitGoalId, false}};
}

// What each played frame leaves, seen from the host-pipe poll at its end.
struct FCampaignFrame
{
    u32 TopPage = 0;          // 0: none
    std::string Map;          // the package of the running level
    std::string PlayerName;   // the local player's profile name
    float Brightness = 0.0f;  // the screen's brightness factor
    std::vector<s32> Volumes; // the player info's voice, ambience, music, effects
    u64 Clock = 0;            // the host clock at the frame's end, microseconds
    float LevelTime = 0.0f;   // the level's clock
    bool bPawn = false;       // the local player has a pawn
    FVector PawnAt = {};
    s32 Health = 0;
    u32 FirstCheckPointFlags = 0; // bit 0: reached
    s32 CurrentCheckPoint = 0;
    u32 SavedGameFlags = 0;
    s32 QuickSaved = 0; // the live profile's quick-save mark
    // The player's goals: the controller's list (identifier, completed) and
    // the goals page's (text, completed).
    FGoalStates Goals;
    FGoalStates PageGoals;
    std::string HudMessage; // the HUD's message box text
    s32 SoldierHealth = -1; // the map's soldier's, -1 without one
};

// The front end, FrameLimit frames, started from video memory as a relaunch
// would, on the pad script Pad: false when the script does not load.
bool StartFrontEndOnPad(const std::string& Pad, s32 FrameLimit = 400)
{
    if (!host::LoadPadScriptFile(Pad.c_str())) return false;
    InitCommunicationStructure(true);
    CommunicationStructure& Record = *CommunicationStructurePtr;
    std::snprintf(Record.CommandLine, sizeof(Record.CommandLine), "%s.vnt -framelimit %d",
                  kSampleDiscFrontEndMap, FrameLimit);
    Record.CommandLineLength = u32(std::strlen(Record.CommandLine));
    SaveCommunicationStructure();
    std::memset(&Record, 0, sizeof(Record)); // the program knows only video memory
    InstallEdramCommandLine();
    return true;
}

std::vector<FCampaignFrame>* GCampaignFrames = nullptr;
host::ManualClock* GCampaignClock = nullptr;
// What a test does at the end of a frame, once it is noted (the frame's
// index from 0), if anything.
void (*GCampaignFrameHook)(size_t Frame) = nullptr;

// The test's records live in the host's memory, not on the engine heap. Each
// frame moves the clock on by 50 ms, the pace of the pad script.
void NoteCampaignFrame()
{
    host::SystemAllocationScope HostScope;
    FCampaignFrame Frame;
    const pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
    Frame.TopPage = Top ? Top->Id : 0;
    if (ULevel* Level = GGameEngine ? GGameEngine->Level : nullptr)
    {
        Frame.Map = Level->GetOuter()->GetName();
        Frame.LevelTime = Level->LevelTime;
    }
    const AEPlayerController* Player =
        GViewports[0] ? AEPlayerController::CastObject(GViewports[0]->Actor) : nullptr;
    if (Player && Player->PlayerInfo)
    {
        const AEPlayerInfo& Info = *Player->PlayerInfo;
        Frame.PlayerName = *Info.PlayerName;
        Frame.Volumes = {Info.iVoiceVol, Info.iAmbVol, Info.iMusicVol, Info.iSfxVol};
    }
    Frame.Brightness = GBrightnessFactor;
    if (Player && Player->Pawn)
    {
        Frame.bPawn = true;
        Frame.PawnAt = Player->Pawn->Location;
        Frame.Health = Player->Pawn->Health;
    }
    if (const ATarsisLevelInfo* Info =
            GGameEngine && GGameEngine->Level
                ? ATarsisLevelInfo::CastObject(GGameEngine->Level->LevelInfoActor())
                : nullptr)
    {
        if (Info->CheckPoints.Num() > 0 && Info->CheckPoints[0])
            Frame.FirstCheckPointFlags = Info->CheckPoints[0]->CheckPointFlags;
        Frame.CurrentCheckPoint = Info->CurrentCheckPoint;
        Frame.SavedGameFlags = Info->SavedGameFlags;
    }
    if (UserConfigPtr) Frame.QuickSaved = UserConfigPtr->bQuickSaved;
    if (ULevel* Level = GGameEngine ? GGameEngine->Level : nullptr)
        for (AActor* Actor : Level->Actors)
            if (const AKVTAIProfessional* Soldier = AKVTAIProfessional::CastObject(Actor))
                Frame.SoldierHealth = Soldier->Health;
    if (const ATarsisMainHUD* Hud = Player ? ATarsisMainHUD::CastObject(Player->MyHUD) : nullptr)
        Frame.HudMessage = *Hud->MessageText;
    for (UEListNode* Node = Player && Player->NoteList ? Player->NoteList->Head : nullptr; Node;
         Node = Node->Next)
        if (const UENote* Goal = UENote::CastObject(Node->Value))
            Frame.Goals.emplace_back(*Goal->NoteId, (Goal->NoteFlags & NOTE_Completed) != 0);
    for (const GoalEntry& Entry : g_GoalList)
        if (Entry.HasText) Frame.PageGoals.emplace_back(Entry.Text, Entry.Completed);
    Frame.Clock = GCampaignClock->NowMicroseconds();
    GCampaignFrames->push_back(Frame);
    GCampaignClock->Advance(50000);
    if (GCampaignFrameHook) GCampaignFrameHook(GCampaignFrames->size() - 1);
}

// The pad at the frame's end, from now on: each state Delay ms after the last.
void Press(std::initializer_list<std::pair<u32, host::PadState>> States)
{
    std::vector<host::PadState> Script;
    u64 At = GCampaignClock->NowMicroseconds();
    for (const auto& [Delay, State] : States)
    {
        At += u64(Delay) * 1000;
        Script.push_back(State);
        Script.back().FromMicroseconds = At;
    }
    host::SetPadScript(Script);
}

// Once the pause menu is open: its "Load game" (the second row), then the
// question's first button, load; notes the frames each began at.
void PlayQuickLoad(const FCampaignFrame& Now, size_t Frame, size_t& PauseOpened, size_t& LoadAsked)
{
    if (!PauseOpened && Now.TopPage == QuitToMenuPageHandler::kPageId)
    {
        PauseOpened = Frame;
        Press({{200, {0, PSP_CTRL_DOWN}}, {100, {0, 0}}, {200, {0, PSP_CTRL_CROSS}}, {100, {0, 0}}});
    }
    if (PauseOpened && !LoadAsked && Frame > PauseOpened && Now.TopPage != QuitToMenuPageHandler::kPageId &&
        Now.TopPage != LoadGamePageHandler::kPageId)
    {
        LoadAsked = Frame;
        Press({{300, {0, PSP_CTRL_LEFT}}, {100, {0, 0}}, {200, {0, PSP_CTRL_CROSS}}, {100, {0, 0}}});
    }
}

// The pages on top, in order, each once.
std::vector<u32> TopPages(const std::vector<FCampaignFrame>& Frames)
{
    std::vector<u32> Tops;
    for (const FCampaignFrame& Frame : Frames)
        if (Tops.empty() || Tops.back() != Frame.TopPage) Tops.push_back(Frame.TopPage);
    return Tops;
}

// How far before the first checkpoint's box the pawn is when its frame is
// kept, in world units.
constexpr float kCheckPointSeenFrom = 96.0f;
// The same for the exit's frame.
constexpr float kExitSeenFrom = 120.0f;

// The checkpoint mark's green (far more green than red) in the screen's
// lower half, right of the health gauge.
size_t CountMarkPixels(const host::RgbaImage& Frame)
{
    size_t Count = 0;
    for (s32 Y = Frame.Height / 2; Y < Frame.Height; Y++)
        for (s32 X = Frame.Width / 8; X < Frame.Width; X++)
        {
            const u8* P = &Frame.Pixels[(size_t(Y) * size_t(Frame.Width) + size_t(X)) * 4];
            if (P[1] > 140 && P[1] > P[0] + 50) Count++;
        }
    return Count;
}

class SampleDiscCampaign : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        CopySampleDisc(SAMPLE_DISC_DIR, Files->Path());
        // An empty memory stick: no profile.
        const std::filesystem::path Stick = std::filesystem::path(Files->Path()) / "ms0";
        std::filesystem::remove_all(Stick);
        std::filesystem::create_directories(Stick);
        GNextUseMemoryImage = 0;
        GCampaignFrames = &Frames;
        GCampaignClock = &*Clock;
        SavedPoll = GPollHostPipe;
        GPollHostPipe = &NoteCampaignFrame;
    }
    void TearDown() override
    {
        GPollHostPipe = SavedPoll;
        GEdramCommandLine = nullptr;
        GUsingEdram = 0;
        GCampaignFrames = nullptr;
        GCampaignClock = nullptr;
        GCampaignFrameHook = nullptr;
        RelaunchTest::TearDown();
    }

    template <class F> void InChild(F Body) { RunInChild(Body); }

    // The communication structure as video memory holds it, kept between the
    // two runs in a file as the file-backed video memory keeps it between two
    // programs.
    std::string RecordFile() const { return Files->Path() + "/vram_record.bin"; }
    void KeepRecord() const
    {
        std::ofstream Out(RecordFile(), std::ios::binary);
        Out.write(reinterpret_cast<const char*>(VideoMemoryBase() + kCommunicationStructureVramOffset),
                  kCommunicationStructureSize);
    }
    bool RestoreRecord() const
    {
        std::ifstream In(RecordFile(), std::ios::binary);
        In.read(reinterpret_cast<char*>(VideoMemoryBase() + kCommunicationStructureVramOffset),
                kCommunicationStructureSize);
        return bool(In);
    }

    // The host clock, kept between the runs as the pad script's epoch is
    // kept between the programs of one run: the script's times go on.
    std::string ClockFile() const { return Files->Path() + "/clock.txt"; }
    void KeepClock() { std::ofstream(ClockFile()) << Clock->NowMicroseconds(); }
    bool RestoreClock()
    {
        u64 At = 0;
        std::ifstream In(ClockFile());
        if (!(In >> At) || At < Clock->NowMicroseconds()) return false;
        Clock->Advance(At - Clock->NowMicroseconds());
        return true;
    }

    std::vector<FCampaignFrame> Frames;
    FHostPipePoll SavedPoll = nullptr;
};

TEST_F(SampleDiscCampaign, FromAnEmptyMemoryStickToTheFirstCampaignMapWithTheHud)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // Row 1 of the campaign table (checked against the table in the run).
    const std::string FirstMap = "LvS02A1_Orbalis";

    // The front end, started as the other program starts it: a valid record
    // in video memory naming the front-end map, and the loader's "-uEdram ".
    // The new game's travel stays in this program (a soft restart), which
    // goes on in the first campaign map.
    InChild(
        [&]
        {
            const std::string Pad = Files->Path() + "/" + kSampleDiscCampaignPadScriptFile;
            ASSERT_TRUE(StartFrontEndOnPad(Pad));

            EXPECT_EQ(RunEntry(&LauncherMain, {"-uEdram "}), 0);
            EXPECT_STREQ(FMapList::GetMapNameByIndex(1), FirstMap.c_str());
            ASSERT_EQ(Frames.size(), 400u) << "the frame limit spans the front end and the map";
            EXPECT_EQ(Frames.front().Map, kSampleDiscFrontEndMap);
            size_t MapStart = 0;
            while (MapStart < Frames.size() && Frames[MapStart].Map == kSampleDiscFrontEndMap)
                MapStart++;
            ASSERT_GT(MapStart, 0u);
            ASSERT_LT(MapStart + 20, Frames.size()) << "the first campaign map was never reached";
            const std::vector<FCampaignFrame> FrontEnd(Frames.begin(), Frames.begin() + ptrdiff_t(MapStart));
            EXPECT_EQ(TopPages(FrontEnd),
                      (std::vector<u32>{SaveDataPageHandler::kPageId, PressStartPageHandler::kPageId,
                                        MenuPageHandler::kProfilePageId, PageHandler21::kPageId,
                                        SaveDataPageHandler::kPageId, MenuPageHandler::kMainMenuPageId,
                                        MenuPageHandler::kCampaignPageId, NewGamePageHandler::kPageId}));

            // The profile on the memory stick: the record's 152 bytes, the
            // typed name.
            const std::string Saved =
                Files->Get(std::string("ms0/") + kSampleDiscProductId + "/0int/DATA.BIN");
            ASSERT_EQ(Saved.size(), size_t(kUserConfigSize));
            FUserConfig Profile{};
            ASSERT_TRUE(
                ReadUserConfig(reinterpret_cast<const u8*>(Saved.data()), u32(Saved.size()), Profile));
            EXPECT_STREQ(Profile.ProfileName, kSampleDiscCampaignProfileName);
            EXPECT_EQ(FrontEnd.back().PlayerName, kSampleDiscCampaignProfileName);
            // A profile made new plays at the profile's own brightness and
            // volumes (50, 100), not dark and muted.
            EXPECT_FLOAT_EQ(FrontEnd.back().Brightness, 0.99999994f);
            EXPECT_EQ(FrontEnd.back().Volumes, (std::vector<s32>{100, 100, 100, 100}));

            // The travel launches nothing.
            EXPECT_TRUE(Launches.empty());

            // The first campaign map, the HUD page on top from its first
            // frame, the profile's name with its player.
            for (size_t i = MapStart; i < MapStart + 20; i++)
            {
                EXPECT_EQ(Frames[i].Map, FirstMap) << "frame " << i + 1;
                EXPECT_EQ(Frames[i].TopPage, kHudPageId) << "frame " << i + 1;
            }
            EXPECT_EQ(Frames.back().PlayerName, kSampleDiscCampaignProfileName);
        });
}

// Two map starts that carry travel data with a soft restart between them,
// and a quick load after the second, as the disc's campaign pad plays them:
// the first map's exit carries the player's records into the second map,
// whose start reads them (the last travel block kept on the heap); there
// the pause menu's "Load game" and its question's load travel within this
// program again. Each soft restart halts when a static still holds the heap
// it discards; after the load the heap's lists are whole and the kept
// travel block is a block of the heap that now stands.
TEST_F(SampleDiscCampaign, TravelDataAcrossSoftRestartsAndAQuickLoadLeaveTheHeapWhole)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    static std::string SecondMap;
    SecondMap = kSampleDiscCampaignMaps[1];
    static size_t SecondStart = 0, PauseOpened = 0, LoadAsked = 0, Reloaded = 0;
    SecondStart = PauseOpened = LoadAsked = Reloaded = 0;
    GCampaignFrameHook = [](size_t Frame)
    {
        host::SystemAllocationScope HostScope;
        const std::vector<FCampaignFrame>& All = *GCampaignFrames;
        const FCampaignFrame& Now = All[Frame];
        if (!SecondStart && Now.Map == SecondMap) SecondStart = Frame;
        if (!SecondStart) return;
        // Play in the second map, then start opens the pause menu.
        if (Frame == SecondStart + 30) Press({{0, {0, 0}}, {100, {0, PSP_CTRL_START}}, {150, {0, 0}}});
        PlayQuickLoad(Now, Frame, PauseOpened, LoadAsked);
        if (LoadAsked && !Reloaded && Frame > LoadAsked &&
            (Now.Map != All[Frame - 1].Map || Now.LevelTime < All[Frame - 1].LevelTime))
            Reloaded = Frame;
        if (Reloaded && Frame == Reloaded + 40) appRequestQuit();
    };
    s32 LastRow = 0;
    InChild(
        [&]
        {
            ASSERT_TRUE(StartFrontEndOnPad(Files->Path() + "/" + kSampleDiscCampaignPadScriptFile, 2400));
            EXPECT_EQ(RunEntry(&LauncherMain, {"-uEdram "}), 0);
            EXPECT_TRUE(Launches.empty()) << "every map change stays in this program";
            ASSERT_GT(SecondStart, 0u) << "the second map was never reached";
            ASSERT_GT(PauseOpened, SecondStart) << "the pause menu never opened";
            ASSERT_GT(LoadAsked, PauseOpened) << "Load game was never chosen";
            ASSERT_GT(Reloaded, LoadAsked) << "the load never travelled";
            ASSERT_EQ(Frames.size(), Reloaded + 41);
            EXPECT_EQ(Frames.back().TopPage, kHudPageId);
            EXPECT_TRUE(Frames.back().bPawn);
            EXPECT_TRUE(GHeapAllocator.Validate());
            if (GLastTravelBlock.Num() > 0)
            {
                EXPECT_TRUE(GHeapAllocator.HeapContains(GLastTravelBlock.GetData()));
                EXPECT_GE(GHeapAllocator.UsableSize(GLastTravelBlock.GetData()), u32(GLastTravelBlock.Num()));
            }
        });
    GCampaignFrameHook = nullptr;
}

// In a campaign map the start button opens the pause menu over the HUD and
// stops the world (the level's clock stands still while the menu is open;
// start again while it is open opens no second one), and its back (circle)
// resumes: the HUD's answer ends the pause and closes the menu, and play goes
// on under the HUD.
TEST_F(SampleDiscCampaign, StartOpensThePauseMenuAndBackResumesPlay)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    InChild(
        [&]
        {
            InitCommunicationStructure(true);
            CommunicationStructure& Record = *CommunicationStructurePtr;
            std::snprintf(Record.CommandLine, sizeof(Record.CommandLine), "%s.vnt",
                          kSampleDiscCampaignMaps[0]);
            Record.CommandLineLength = u32(std::strlen(Record.CommandLine));
            SaveCommunicationStructure();
            std::memset(&Record, 0, sizeof(Record));
            InstallEdramCommandLine();
            const u64 Start = Clock->NowMicroseconds();
            host::SetPadScript({{Start, 0},
                                {Start + 600000, PSP_CTRL_START},
                                {Start + 750000, 0},
                                {Start + 1100000, PSP_CTRL_START},
                                {Start + 1250000, 0},
                                {Start + 1500000, PSP_CTRL_CIRCLE},
                                {Start + 1650000, 0}});
            EXPECT_EQ(RunEntry(&LauncherMain, {"-uEdram ", "-framelimit", "50"}), 0);
            ASSERT_EQ(Frames.size(), 50u);
            EXPECT_EQ(TopPages(Frames),
                      (std::vector<u32>{kHudPageId, QuitToMenuPageHandler::kPageId, kHudPageId}));
            EXPECT_TRUE(Launches.empty());
            size_t PausedFrames = 0;
            for (size_t i = 1; i < Frames.size(); i++)
            {
                const bool Paused = Frames[i - 1].TopPage == QuitToMenuPageHandler::kPageId &&
                                    Frames[i].TopPage == QuitToMenuPageHandler::kPageId;
                PausedFrames += Paused;
                if (Paused)
                {
                    EXPECT_EQ(Frames[i].LevelTime, Frames[i - 1].LevelTime) << "frame " << i + 1;
                }
                else if (Frames[i - 1].TopPage == kHudPageId)
                {
                    EXPECT_GT(Frames[i].LevelTime, Frames[i - 1].LevelTime) << "frame " << i + 1;
                }
            }
            EXPECT_GT(PausedFrames, 5u);
        });
}

// The whole campaign by the disc's pad script alone, from an empty memory
// stick, in one run of the single-player program (each map change a soft
// restart): the front end as above; in the first map the stick walks the
// pawn forward into the checkpoint (its mark seen on the floor ahead:
// campaign_checkpoint_ahead.png), whose page quick-saves the game and gives
// play back, and whose goal gives the exit's (named on the HUD); along the
// walls to the doorway and into the far room, where L held locks onto the
// soldier and square brings it down; the walk goes on towards the far
// room's left wall and along it to the exit at its far corner (its mark seen ahead:
// campaign_exit_ahead.png), whose mission-end page
// (the mission won: campaign_mission_won.png) takes cross: the profile is
// saved with the progress and the travel goes on to the second map, with the
// player's travel records in the communication structure; the second map's
// start replays them (the pawn's health and the goals the first map gave,
// done by the won exit, arrive and are put away for the second map's own,
// open, which the goals page opened over the HUD lists:
// campaign_goals_page.png).
TEST_F(SampleDiscCampaign, ByPadAloneThroughTheCheckpointAndTheExitToTheSecondMap)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    static std::string FirstMap, SecondMap;
    FirstMap = kSampleDiscCampaignMaps[0];
    SecondMap = kSampleDiscCampaignMaps[1];
    const std::string Pad = Files->Path() + "/" + kSampleDiscCampaignPadScriptFile;
    // Kept: the screen as the pawn comes within a stride of the checkpoint,
    // the mission-end page's last frame before cross opens the save page
    // over it, and, once play has begun in the second map, the goals page
    // opened over the HUD.
    static host::RgbaImage CheckPointAhead, ExitAhead, MissionWon, GoalsShown;
    static bool SavePageSeen = false;
    static size_t SecondStart = 0;
    GCampaignFrameHook = [](size_t Frame)
    {
        host::SystemAllocationScope HostScope;
        const FCampaignFrame& Now = (*GCampaignFrames)[Frame];
        if (Now.Map == FirstMap)
        {
            if (CheckPointAhead.Pixels.empty() && Now.bPawn &&
                Now.PawnAt.X >= kCampaignCheckPointBoxes[0].Min.X - kCheckPointSeenFrom)
                CheckPointAhead = host::DisplayedFrame();
            if (ExitAhead.Pixels.empty() && Now.bPawn &&
                Now.PawnAt.X >= kCampaignExitBox.Min.X - kExitSeenFrom)
                ExitAhead = host::DisplayedFrame();
            SavePageSeen = SavePageSeen || Now.TopPage == SaveDataPageHandler::kPageId;
            if (!SavePageSeen && Now.TopPage == MissionEndPageHandler::kPageId)
                MissionWon = host::DisplayedFrame();
        }
        if (Now.Map != SecondMap) return;
        if (!SecondStart) SecondStart = Frame;
        if (Frame == SecondStart + 29 && g_UiManager)
            g_UiManager->OpenPageById(s32(GoalPageHandler::kPageId), 1);
        if (Frame == SecondStart + 39)
        {
            GoalsShown = host::DisplayedFrame();
            appRequestQuit();
        }
    };
    InChild(
        [&]
        {
            ASSERT_TRUE(StartFrontEndOnPad(Pad, 1400));
            EXPECT_EQ(RunEntry(&LauncherMain, {"-uEdram "}), 0);
            EXPECT_TRUE(Launches.empty()) << "every map change stays in this program";
            ASSERT_GT(SecondStart, 0u) << "the second map was never reached";
            ASSERT_EQ(Frames.size(), SecondStart + 40);
            std::vector<FCampaignFrame> Map1;
            for (const FCampaignFrame& Frame : Frames)
                if (Frame.Map == FirstMap) Map1.push_back(Frame);
            const std::vector<FCampaignFrame> Map2(Frames.begin() + ptrdiff_t(SecondStart), Frames.end());

            // The first map, by the pad alone.
            ASSERT_FALSE(Map1.empty());
            EXPECT_LT(Map1.size(), 600u);
            // The checkpoint page (with its wait box) opens when the pawn
            // walks into the checkpoint, then gives play back to the HUD; the
            // exit opens the mission-end page; cross opens the save-data
            // page over it, which closes once the profile is saved.
            // The saving box: the message box without buttons.
            constexpr u32 kWaitBoxPageId = 0xdaad0b47;
            const std::vector<u32> Tops = TopPages(Map1);
            EXPECT_EQ(Tops, (std::vector<u32>{kHudPageId, kWaitBoxPageId, CheckpointPageHandler::kPageId,
                                              kHudPageId, MissionEndPageHandler::kPageId,
                                              SaveDataPageHandler::kPageId, MissionEndPageHandler::kPageId}));
            const FCampaignBox& CheckPoint = kCampaignCheckPointBoxes[0];
            size_t Reached = 0, Ended = 0;
            for (size_t i = 1; i < Map1.size(); i++)
            {
                if (!Reached && (Map1[i].FirstCheckPointFlags & 1)) Reached = i;
                if (!Ended && Map1[i].TopPage == MissionEndPageHandler::kPageId) Ended = i;
            }
            ASSERT_GT(Reached, 0u) << "the checkpoint was never reached";
            ASSERT_GT(Ended, Reached) << "the mission never ended after the checkpoint";
            // Reached as the pawn walked into its box, not before.
            EXPECT_GE(Map1[Reached].PawnAt.X, CheckPoint.Min.X);
            EXPECT_LT(Map1[Reached - 1].PawnAt.X, CheckPoint.Min.X + 120.0f);
            EXPECT_EQ(Map1[Reached].CurrentCheckPoint, kCampaignCheckPointIds[0]);
            // The quick save: the level marked saved, the live profile's
            // quick-save mark set, before the mission ends.
            EXPECT_TRUE(Map1[Ended].SavedGameFlags & LVS_Saved);
            bool QuickSaved = false;
            for (size_t i = Reached; i < Ended; i++)
                QuickSaved = QuickSaved || Map1[i].QuickSaved == 1;
            EXPECT_TRUE(QuickSaved);
            // The soldier fell to the player's fire (L held, locked on, and
            // square) before the way out opened.
            EXPECT_EQ(Map1[Reached].SoldierHealth, kOpponentHealth);
            EXPECT_EQ(Map1[Ended].SoldierHealth, 0);
            EXPECT_GT(Map1[Ended].Health, 0);
            // The exit's page opened with the pawn in the exit's box.
            EXPECT_GE(Map1[Ended].PawnAt.X, kCampaignExitBox.Min.X);
            EXPECT_LE(Map1[Ended - 1].PawnAt.X, kCampaignExitBox.Max.X);
            EXPECT_GE(Map1[Ended].PawnAt.Y, kCampaignExitBox.Min.Y);
            EXPECT_LE(Map1[Ended].PawnAt.Y, kCampaignExitBox.Max.Y);
            // The exit lies beyond the soldier's patrol, at the far room's
            // far wall: the way out crosses the soldier's ground (a walk from
            // the start never ends the mission in the start room).
            EXPECT_GT(kCampaignExitBox.Min.X, kOpponentPatrolX);
            EXPECT_GT(kCampaignExitBox.Min.X, kOpponentCoverX);
            for (size_t i = 0; i < Ended; i++)
                ASSERT_LT(Map1[i].PawnAt.X, kCampaignExitBox.Min.X) << "frame " << i;
            // The HUD names the map's first goal at its start, and the exit's
            // once the checkpoint is reached, until the exit.
            const std::string FirstGoal = std::string(kCampaignGoalMessagePrefix) + kCampaignGoalTexts[0];
            const std::string ExitGoal = std::string(kCampaignGoalMessagePrefix) + kCampaignExitGoalText;
            EXPECT_EQ(Map1[Reached - 1].HudMessage, FirstGoal);
            EXPECT_EQ(Map1[Reached].HudMessage, ExitGoal);
            EXPECT_EQ(Map1[Ended].HudMessage, ExitGoal);
            // The map's start gives the player its goals, open, on the list
            // and on the goals page; reaching the checkpoint completes its
            // goal, the far room's stays open until the exit; the won exit
            // marks every goal of the map done.
            const FGoalStates Open = {{kCampaignGoalIds[0], false}, {kCampaignGoalIds[1], false}};
            EXPECT_TRUE(Map1[0].Goals.empty());
            EXPECT_EQ(Map1[Reached - 1].Goals, Open);
            EXPECT_EQ(Map1[Reached - 1].PageGoals,
                      (FGoalStates{{kCampaignGoalTexts[0], false}, {kCampaignGoalTexts[1], false}}));
            EXPECT_EQ(Map1[Reached].Goals, GoalsAfterTheCheckPoint(false));
            EXPECT_EQ(Map1[Ended - 1].Goals, GoalsAfterTheCheckPoint(false));
            const FGoalStates Done = {
                {kCampaignGoalIds[0], true}, {kCampaignGoalIds[1], true}, {kCampaignExitGoalId, true}};
            const FGoalStates DoneTexts = {
                {kCampaignGoalTexts[0], true}, {kCampaignGoalTexts[1], true}, {kCampaignExitGoalText, true}};
            EXPECT_EQ(Map1.back().Goals, Done);
            EXPECT_EQ(Map1.back().PageGoals, DoneTexts);

            // The map change to the second map with the player's records.
            const CommunicationStructure& Record = *CommunicationStructurePtr;
            EXPECT_EQ(std::string(Record.CommandLine).rfind(SecondMap + ".vnt ", 0), 0u)
                << Record.CommandLine;
            ASSERT_GT(Record.TravelDataSize, 0u);
            ASSERT_LE(Record.TravelDataSize, sizeof(Record.TravelData));
            const std::string Block(reinterpret_cast<const char*>(Record.TravelData),
                                    Record.TravelDataSize - 1);
            // The health, the goals in their order with their states (all
            // done), the icon.
            const std::string Records =
                "HEALTH HEALTH=" + std::to_string(Map1.back().Health) +
                "\n"
                "GOAL ID=ReachCheckPoint PRIORITY=1 COMPLETED=1 NOTESECTION=Goals NOTEKEY=CheckPoint1 "
                "NOTEPACKAGE=HvGoals SHRINKSECTION= SHRINKKEY= SHRINKPACKAGE=\n"
                "GOAL ID=SearchFarRoom PRIORITY=2 COMPLETED=1 NOTESECTION=Goals NOTEKEY=CheckPoint2 "
                "NOTEPACKAGE=HvGoals SHRINKSECTION= SHRINKKEY= SHRINKPACKAGE=\n"
                "GOAL ID=ReachExit PRIORITY=3 COMPLETED=1 NOTESECTION=Goals NOTEKEY=Exit "
                "NOTEPACKAGE=HvGoals SHRINKSECTION= SHRINKKEY= SHRINKPACKAGE=\n"
                "ICON NEWGOAL=0\n";
            EXPECT_EQ(Block.rfind(Records, 0), 0u) << Block;
            EXPECT_NE(Block.find("\nPINFO MAPID="), std::string::npos) << Block;
            // The live profile holds the progress.
            ASSERT_NE(UserConfigPtr, nullptr);
            EXPECT_EQ(UserConfigPtr->ContinueMap, 2);
            EXPECT_EQ(UserConfigPtr->MaxReplayMap, 1);
            // The checkpoint shows on the floor ahead: its mark's green,
            // away from the health gauge's, in the lower half of the screen
            // (beside the pawn, seen from behind it along the wall).
            // The won mission's page is titled as won.
            ASSERT_FALSE(CheckPointAhead.Pixels.empty());
            EXPECT_GT(CountMarkPixels(CheckPointAhead), 150u) << "no checkpoint mark on the floor";
            ExpectFrameMatches(CheckPointAhead, "campaign_checkpoint_ahead", 12);
            // The exit shows its mark ahead on the far room's floor.
            ASSERT_FALSE(ExitAhead.Pixels.empty());
            EXPECT_GT(CountMarkPixels(ExitAhead), 150u) << "no exit mark on the floor";
            ExpectFrameMatches(ExitAhead, "campaign_exit_ahead", 12);
            ASSERT_FALSE(MissionWon.Pixels.empty());
            ExpectFrameMatches(MissionWon, "campaign_mission_won");

            // The second map, where the start-up replays the records the
            // first map's exit carried.
            EXPECT_EQ(Map2.back().Map, SecondMap);
            EXPECT_EQ(Map2[29].TopPage, kHudPageId);
            EXPECT_EQ(Map2.back().TopPage, GoalPageHandler::kPageId);
            EXPECT_EQ(Map2.back().PlayerName, kSampleDiscCampaignProfileName);
            // Replayed: the block read back whole, the waiting flag consumed,
            // the pawn's health as the record gives it.
            EXPECT_EQ(GUseTravelData, 0);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(GLastTravelBlock.GetData()),
                                  size_t(GLastTravelBlock.Num())),
                      Block + std::string(1, '\0'));
            s32 Health = -1;
            ASSERT_EQ(std::sscanf(Block.c_str(), "HEALTH HEALTH=%d", &Health), 1) << Block;
            ASSERT_TRUE(Map2.back().bPawn);
            EXPECT_EQ(Map2.back().Health, Health);
            // The first map's goals arrive done and are put away: the map
            // gives its own, open, on the list and on the goals page.
            EXPECT_EQ(Map2.back().Goals, (FGoalStates{{kCampaignSecondMapGoalIds[0], false},
                                                      {kCampaignSecondMapGoalIds[1], false}}));
            EXPECT_EQ(Map2.back().PageGoals,
                      (FGoalStates{{kCampaignGoalTexts[0], false}, {kCampaignGoalTexts[1], false}}));
            // The page lists them, none done yet.
            ASSERT_FALSE(GoalsShown.Pixels.empty());
            ExpectFrameMatches(GoalsShown, "campaign_goals_page");
        });
    GCampaignFrameHook = nullptr;
    if (HasFailure()) return;

    // The profile on the memory stick holds the progress.
    const std::string Saved = Files->Get(std::string("ms0/") + kSampleDiscProductId + "/0int/DATA.BIN");
    ASSERT_EQ(Saved.size(), size_t(kUserConfigSize));
    FUserConfig Profile{};
    ASSERT_TRUE(ReadUserConfig(reinterpret_cast<const u8*>(Saved.data()), u32(Saved.size()), Profile));
    EXPECT_STREQ(Profile.ProfileName, kSampleDiscCampaignProfileName);
    EXPECT_EQ(Profile.ContinueMap, 2);
    EXPECT_EQ(Profile.MaxReplayMap, 1);
}

// The way out waits for the fight: the walk of the disc's campaign pad
// script without its fight (through the checkpoint, into the far room and
// along its wall into the exit) reaches the exit's box with the soldier
// standing, and the mission does not end there: no mission-end page for the
// seconds the pawn stands in the exit (the soldier's fire would end it lost
// later), play goes on under the HUD, whose message says why the exit stays
// shut (campaign_exit_barred.png).
TEST_F(SampleDiscCampaign, WalkedIntoTheExitWhileTheSoldierStandsTheMissionGoesOn)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    static std::string FirstMap;
    FirstMap = kSampleDiscCampaignMaps[0];
    // The campaign pad script's front end and walk, its fight left out:
    // inside the far room the stick goes left to its left wall at 20.1 s,
    // forward along it into the exit at 21.4 s, and is let go at 24.5 s.
    const std::string Script = SampleDiscCampaignPadScript();
    const size_t Fight = Script.find("# the fight");
    ASSERT_NE(Fight, std::string::npos) << "the disc's campaign pad script has no fight:\n" << Script;
    const std::string Walk = Script.substr(0, Fight) + "20100 0 0 128\n21400 0 128 0\n24500 0\n";
    const std::string Pad = Files->Path() + "/walk_only.pad";
    std::ofstream(Pad) << Walk;
    // Three seconds after the pawn first stands in the exit's box, the run
    // ends.
    static size_t InExit = 0;
    static host::RgbaImage Told;
    InExit = 0;
    Told = {};
    GCampaignFrameHook = [](size_t Frame)
    {
        host::SystemAllocationScope HostScope;
        const FCampaignFrame& Now = (*GCampaignFrames)[Frame];
        const bool bIn = Now.Map == FirstMap && Now.bPawn && Now.PawnAt.X >= kCampaignExitBox.Min.X &&
                         Now.PawnAt.Y <= kCampaignExitBox.Max.Y;
        if (bIn && !InExit) InExit = Frame;
        if (InExit && Frame == InExit + 10) Told = host::DisplayedFrame();
        if (InExit && Frame == InExit + 60) appRequestQuit();
    };
    InChild(
        [&]
        {
            ASSERT_TRUE(StartFrontEndOnPad(Pad, 1400));
            EXPECT_EQ(RunEntry(&LauncherMain, {"-uEdram "}), 0);
            ASSERT_GT(InExit, 0u) << "the walk never reached the exit";
            ASSERT_EQ(Frames.size(), InExit + 61);
            for (size_t i = InExit; i < Frames.size(); i++)
            {
                EXPECT_EQ(Frames[i].Map, FirstMap);
                EXPECT_GT(Frames[i].SoldierHealth, 0) << "frame " << i;
                EXPECT_EQ(Frames[i].TopPage, kHudPageId) << "frame " << i;
            }
            // The HUD says why the exit stays shut, from the step into it.
            EXPECT_NE(Frames[InExit - 1].HudMessage, kCampaignBarredExitText);
            for (size_t i = InExit; i < InExit + 20; i++)
                EXPECT_EQ(Frames[i].HudMessage, kCampaignBarredExitText) << "frame " << i;
            ExpectFrameMatches(Told, "campaign_exit_barred");
        });
    GCampaignFrameHook = nullptr;
}

// A won mission stays won however long its page is read: the disc's
// campaign pad script with its last cross (the mission-end page's save and
// go on) pressed 36 s late. The exit stops the world under the page (the
// level's clock stands still and the soldier's patrol never reaches the
// pawn standing in the exit), the page stays the won one
// (campaign_mission_won.png, as on time) and opens no second time, no
// retry menu follows, and cross saves the progress and travels on to the
// second map.
TEST_F(SampleDiscCampaign, AWonMissionStaysWonWhileItsPageIsReadLong)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    constexpr u64 kLateMs = 36000;
    static std::string SecondMap;
    SecondMap = kSampleDiscCampaignMaps[1];
    static host::RgbaImage PageRead;
    static size_t SecondStart = 0;
    static bool SavePageSeen = false;
    SecondStart = 0;
    SavePageSeen = false;
    PageRead = {};
    // The disc's script, its last press (and release) moved on.
    std::string Script = Files->Get(kSampleDiscCampaignPadScriptFile);
    const size_t Cross = Script.rfind(" 0x4000\n");
    const size_t Line = Cross == std::string::npos ? Cross : Script.rfind('\n', Cross);
    ASSERT_NE(Line, std::string::npos) << "the disc's script ends otherwise:\n" << Script;
    const u64 At = std::stoull(Script.substr(Line + 1, Cross - Line - 1));
    ASSERT_EQ(Script.substr(Cross), " 0x4000\n" + std::to_string(At + 100) + " 0\n")
        << "the disc's script ends otherwise:\n"
        << Script;
    Script.replace(Line, std::string::npos,
                   "\n" + std::to_string(At + kLateMs) + " 0x4000\n" + std::to_string(At + 100 + kLateMs) +
                       " 0\n");
    const std::string Pad = Files->Path() + "/late_cross.pad";
    std::ofstream(Pad) << Script;
    GCampaignFrameHook = [](size_t Frame)
    {
        host::SystemAllocationScope HostScope;
        const FCampaignFrame& Now = (*GCampaignFrames)[Frame];
        // The page as read last, before cross opens the save page over it.
        if (Now.Map == kSampleDiscCampaignMaps[0])
        {
            SavePageSeen = SavePageSeen || Now.TopPage == SaveDataPageHandler::kPageId;
            if (!SavePageSeen && Now.TopPage == MissionEndPageHandler::kPageId)
                PageRead = host::DisplayedFrame();
        }
        if (Now.Map != SecondMap) return;
        if (!SecondStart) SecondStart = Frame;
        if (Frame == SecondStart + 10) appRequestQuit();
    };
    InChild(
        [&]
        {
            ASSERT_TRUE(StartFrontEndOnPad(Pad, 1400 + s32(kLateMs / 50)));
            EXPECT_EQ(RunEntry(&LauncherMain, {"-uEdram "}), 0);
            std::vector<FCampaignFrame> Map1;
            for (const FCampaignFrame& Frame : Frames)
                if (Frame.Map == kSampleDiscCampaignMaps[0]) Map1.push_back(Frame);
            EXPECT_GT(SecondStart, 0u) << "the second map was never reached";
            // The mission-end page once, the save page over it, no retry
            // menu.
            const std::vector<u32> Tops = TopPages(Map1);
            ASSERT_GE(Tops.size(), 3u);
            EXPECT_EQ(std::vector<u32>(Tops.end() - 3, Tops.end()),
                      (std::vector<u32>{MissionEndPageHandler::kPageId, SaveDataPageHandler::kPageId,
                                        MissionEndPageHandler::kPageId}));
            EXPECT_EQ(std::count(Tops.begin(), Tops.end(), RetryMenuPageHandler::kPageId), 0);
            size_t Opened = 0;
            while (Opened < Map1.size() && Map1[Opened].TopPage != MissionEndPageHandler::kPageId)
                Opened++;
            size_t Saving = Opened;
            while (Saving < Map1.size() && Map1[Saving].TopPage == MissionEndPageHandler::kPageId)
                Saving++;
            ASSERT_LT(Saving, Map1.size());
            // Read for the 36 s, the world stopped meanwhile: the level's
            // clock still, the pawn in the exit and unhurt.
            EXPECT_GE(Map1[Saving].Clock - Map1[Opened].Clock, kLateMs * 1000);
            for (size_t i = Opened + 1; i < Saving; i++)
            {
                ASSERT_EQ(Map1[i].LevelTime, Map1[Opened].LevelTime) << "frame " << i;
                ASSERT_EQ(Map1[i].Health, Map1[Opened].Health) << "frame " << i;
                ASSERT_EQ(Map1[i].PawnAt, Map1[Opened].PawnAt) << "frame " << i;
            }
            EXPECT_GT(Map1[Saving].Health, 0);
            // The page as the player reads it at the end: still the won one.
            ASSERT_FALSE(PageRead.Pixels.empty());
            ExpectFrameMatches(PageRead, "campaign_mission_won");
            // The progress saved, the second map begun.
            EXPECT_EQ(Frames.back().Map, SecondMap);
        });
    GCampaignFrameHook = nullptr;
    if (HasFailure()) return;
    FUserConfig Profile{};
    const std::string Saved = Files->Get(std::string("ms0/") + kSampleDiscProductId + "/0int/DATA.BIN");
    ASSERT_TRUE(ReadUserConfig(reinterpret_cast<const u8*>(Saved.data()), u32(Saved.size()), Profile));
    EXPECT_EQ(Profile.ContinueMap, 2);
    EXPECT_EQ(Profile.MaxReplayMap, 1);
}

// A quick load after the checkpoint, as a player makes it, twice: in the
// first map the stick walks the pawn into the checkpoint, whose script
// records the player's state (goals, checkpoints reached, gauge, place) and
// whose page quick-saves ("Checkpoint"); on along the wall, start opens the
// pause menu, down and cross choose "Load game", left and cross confirm.
// The load travels to the same map within this program (a soft restart, no
// relaunch), and the map comes back at the checkpoint: the pawn where the
// record was taken, the checkpoint reached and current, the goals as they
// were, in their order, on the list and on the goals page (the checkpoint's
// done), and the HUD naming the goal it named before, the exit's
// (campaign_quick_load.png), not the map's start with its first goal. A
// second load from there gives the same again (each load restores what the
// last one's start recorded).
TEST_F(SampleDiscCampaign, QuickLoadsAfterTheCheckpointReturnThereWithItsGoals)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    const std::string FirstMap = kSampleDiscCampaignMaps[0];
    constexpr size_t kLoads = 2;
    static size_t Reached = 0, Loaded = 0;
    static size_t PauseOpened[kLoads], LoadAsked[kLoads], Reloaded[kLoads];
    static FVector RecordedAt = {};
    static host::RgbaImage AfterTheLoad[kLoads];
    Reached = Loaded = 0;
    for (size_t K = 0; K < kLoads; K++)
    {
        PauseOpened[K] = LoadAsked[K] = Reloaded[K] = 0;
        AfterTheLoad[K] = {};
    }
    GCampaignFrameHook = [](size_t Frame)
    {
        host::SystemAllocationScope HostScope;
        const std::vector<FCampaignFrame>& All = *GCampaignFrames;
        const FCampaignFrame& Now = All[Frame];
        // Play begins: the stick right towards the wall, then forward along it.
        if (Frame == 40) Press({{0, {0, 0, 255, 128}}, {700, {0, 0, 128, 0}}});
        if (!Reached && (Now.FirstCheckPointFlags & 1))
        {
            Reached = Frame;
            RecordedAt = Now.PawnAt;
        }
        // A stride past it (short of the exit) the stick is let go, and the
        // pause menu opened.
        if (Reached && Frame == Reached + 2) Press({{0, {0, 0}}, {400, {0, PSP_CTRL_START}}, {150, {0, 0}}});
        if (!Reached || Loaded == kLoads) return;
        const size_t K = Loaded;
        PlayQuickLoad(Now, Frame, PauseOpened[K], LoadAsked[K]);
        if (LoadAsked[K] && !Reloaded[K] && Frame > LoadAsked[K] && Now.LevelTime < All[Frame - 1].LevelTime)
            Reloaded[K] = Frame;
        if (Reloaded[K] && Frame == Reloaded[K] + 60)
        {
            AfterTheLoad[K] = host::DisplayedFrame();
            Loaded++;
            // The pause menu again, for the next load.
            if (Loaded < kLoads)
                Press({{0, {0, PSP_CTRL_START}}, {150, {0, 0}}});
            else
                appRequestQuit();
        }
    };
    InChild(
        [&]
        {
            InitCommunicationStructure(true);
            CommunicationStructure& Record = *CommunicationStructurePtr;
            std::snprintf(Record.CommandLine, sizeof(Record.CommandLine), "%s.vnt", FirstMap.c_str());
            Record.CommandLineLength = u32(std::strlen(Record.CommandLine));
            // The live profile, as the front end leaves it: the one the disc's stick ships.
            std::ifstream Profile(SampleDiscProfileFolder(SAMPLE_DISC_DIR) + "/DATA.BIN", std::ios::binary);
            u8 Bytes[kUserConfigSize] = {};
            Profile.read(reinterpret_cast<char*>(Bytes), sizeof(Bytes));
            ASSERT_TRUE(ReadUserConfig(Bytes, sizeof(Bytes), Record.UserConfig));
            Record.UserConfig.bActive = 1;
            SaveCommunicationStructure();
            std::memset(&Record, 0, sizeof(Record));
            InstallEdramCommandLine();
            host::SetPadScript({{Clock->NowMicroseconds(), 0}});
            EXPECT_EQ(RunEntry(&LauncherMain, {"-uEdram ", "-framelimit", "1200"}), 0);
            EXPECT_TRUE(Launches.empty()) << "the loads stay in this program";
            ASSERT_GT(Reached, 0u) << "the checkpoint was never reached";
            ASSERT_EQ(Loaded, kLoads) << "pause " << PauseOpened[Loaded] << ", load asked "
                                      << LoadAsked[Loaded] << ", reloaded " << Reloaded[Loaded];
            // Before the first load the player had walked on past the
            // checkpoint, which gave the exit's goal.
            EXPECT_GT(Frames[LoadAsked[0]].PawnAt.X, RecordedAt.X + 20.0f);
            EXPECT_LT(Frames[LoadAsked[0]].PawnAt.X, kCampaignExitBox.Min.X);
            const std::string ExitGoal = std::string(kCampaignGoalMessagePrefix) + kCampaignExitGoalText;
            EXPECT_EQ(Frames[Reached - 1].HudMessage,
                      std::string(kCampaignGoalMessagePrefix) + kCampaignGoalTexts[0]);
            EXPECT_EQ(Frames[Reached].HudMessage, ExitGoal);
            const FCampaignFrame& Before = Frames[PauseOpened[0]];
            EXPECT_EQ(Before.Goals, GoalsAfterTheCheckPoint(false));
            EXPECT_EQ(Before.PageGoals, GoalsAfterTheCheckPoint(true));
            EXPECT_EQ(Before.HudMessage, ExitGoal);
            for (size_t K = 0; K < kLoads; K++)
            {
                SCOPED_TRACE("load " + std::to_string(K + 1));
                const FCampaignFrame& After = Frames[Reloaded[K] + 60];
                EXPECT_EQ(After.Map, FirstMap);
                EXPECT_EQ(After.TopPage, kHudPageId);
                // Back where the record was taken, not at the map's start.
                ASSERT_TRUE(After.bPawn);
                EXPECT_NEAR(After.PawnAt.X, RecordedAt.X, 2.0f);
                EXPECT_NEAR(After.PawnAt.Y, RecordedAt.Y, 2.0f);
                EXPECT_TRUE(After.FirstCheckPointFlags & 1);
                EXPECT_EQ(After.CurrentCheckPoint, kCampaignCheckPointIds[0]);
                // The goals as they were, in their order, and the HUD's.
                EXPECT_EQ(After.Goals, Before.Goals);
                EXPECT_EQ(After.PageGoals, Before.PageGoals);
                EXPECT_EQ(After.HudMessage, Before.HudMessage);
                ASSERT_FALSE(AfterTheLoad[K].Pixels.empty());
                ExpectFrameMatches(AfterTheLoad[K], "campaign_quick_load");
            }
        });
    GCampaignFrameHook = nullptr;
}

} // namespace

namespace
{
// The disc's campaign pad script from its first campaign map on (the walk,
// the fight, the exit's cross), as pad states that begin Lead after Start,
// as the script's walk begins Lead after the first map's start.
std::vector<host::PadState> MapWalkFrom(const std::string& Script, u64 Start, u64 Lead)
{
    std::vector<host::PadState> States;
    const size_t From = Script.find("# the first campaign map");
    if (From == std::string::npos) return States;
    const std::string Walk = Script.substr(From);
    if (!host::ParsePadScript(Walk.data(), Walk.size(), States) || States.empty()) return {};
    const u64 First = States.front().FromMicroseconds;
    for (host::PadState& State : States)
        State.FromMicroseconds = State.FromMicroseconds - First + Start + Lead;
    return States;
}

// The time of the disc's campaign pad script's first state in the first
// campaign map, in microseconds.
u64 MapWalkStart(const std::string& Script)
{
    std::vector<host::PadState> States;
    const std::string Walk = Script.substr(Script.find("# the first campaign map"));
    return host::ParsePadScript(Walk.data(), Walk.size(), States) && !States.empty()
               ? States.front().FromMicroseconds
               : 0;
}

// The rows of the page on top's menu list, by their labels, and the row in
// focus (-1: none).
struct FMenuRows
{
    std::vector<std::string> Labels;
    s32 Focused = -1;
};
FMenuRows TopMenuRows()
{
    FMenuRows Rows;
    pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
    const pyrel::ListElement* List =
        Top ? GetInstanceList(PageHandler::FindElement(MenuPageHandler::kListId, Top)) : nullptr;
    for (u32 Row = 0; List && Row < List->GetRowCount(); Row++)
    {
        const pyrel::ListRow* Entry = List->GetRow(s32(Row));
        std::string Label;
        for (u32 Unit = 0; Entry && Unit < Entry->Label.Length(); Unit++)
            Label += char(Entry->Label.CStr()[Unit]);
        Rows.Labels.push_back(Label);
    }
    if (List) Rows.Focused = List->Selection;
    return Rows;
}

// The lines the top page's two key hints of a won mission show (the save
// hint's, then the back hint's): the string each resolved to, else its own.
std::vector<std::string> WonPageHints()
{
    std::vector<std::string> Lines;
    pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
    for (u32 Id : {MissionEndPageHandler::kSaveHintId, MissionEndPageHandler::kBackHintId})
    {
        const pyrel::AreaInstance* Hint = Top ? GetInstanceArea(PageHandler::FindElement(Id, Top)) : nullptr;
        const char16_t* Shown = !Hint                ? u""
                                : Hint->ResolvedText ? Hint->ResolvedText->Text.CStr()
                                                     : Hint->Text.CStr();
        std::string Line;
        for (; Shown && *Shown; ++Shown)
            Line += char(*Shown);
        Lines.push_back(Line);
    }
    return Lines;
}
} // namespace

// The disc holds the campaign's first two maps: its last one ends the
// campaign. The disc's pad script plays the first map from an empty memory
// stick as above; in the second map the same walk, fight and exit (the two
// maps share their layout) are played again. The second map's won page
// says the campaign is complete and its hints that both keys lead to the
// menu, cross after a save and back without one (campaign_complete.png),
// where the first map's said they go on; cross saves the
// profile with the campaign complete (the end marker's row as its continue
// map, every map open to replay) and the travel goes back to the front end's
// main menu: nothing asks for a map the disc lacks. There Campaign offers
// no Continue (New game in focus) and Chapters, whose list holds only the
// disc's two maps.
TEST_F(SampleDiscCampaign, TheDiscsLastMapEndsTheCampaignAndTheFrontEndFollows)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    static std::string FirstMap, SecondMap, Script;
    FirstMap = kSampleDiscCampaignMaps[0];
    SecondMap = kSampleDiscCampaignMaps[1];
    Script = SampleDiscCampaignPadScript();
    static size_t FirstStart = 0, SecondStart = 0, BackAtMenu = 0;
    static host::RgbaImage Complete;
    static bool SavePageSeen = false;
    static FMenuRows CampaignRows, ChapterRows;
    static std::vector<std::string> FirstWonHints, CompleteHints;
    FirstStart = SecondStart = BackAtMenu = 0;
    SavePageSeen = false;
    Complete = {};
    CampaignRows = ChapterRows = {};
    FirstWonHints = CompleteHints = {};
    GCampaignFrameHook = [](size_t Frame)
    {
        host::SystemAllocationScope HostScope;
        const std::vector<FCampaignFrame>& All = *GCampaignFrames;
        const FCampaignFrame& Now = All[Frame];
        if (!FirstStart && Now.Map == FirstMap) FirstStart = Frame;
        if (!SecondStart && Now.Map == SecondMap)
        {
            SecondStart = Frame;
            // The first map's walk, as long after this map's start as after
            // the first's.
            host::SetPadScript(MapWalkFrom(Script, Now.Clock, MapWalkStart(Script) - All[FirstStart].Clock));
        }
        if (Now.TopPage == MissionEndPageHandler::kPageId && FirstWonHints.empty())
            FirstWonHints = WonPageHints();
        if (!SecondStart) return;
        if (Now.Map == SecondMap)
        {
            SavePageSeen = SavePageSeen || Now.TopPage == SaveDataPageHandler::kPageId;
            if (!SavePageSeen && Now.TopPage == MissionEndPageHandler::kPageId)
            {
                Complete = host::DisplayedFrame();
                CompleteHints = WonPageHints();
            }
            return;
        }
        // Back at the main menu: Campaign, then down to Chapters and into it.
        if (!BackAtMenu && Now.TopPage == MenuPageHandler::kMainMenuPageId)
        {
            BackAtMenu = Frame;
            Press({{500, {0, PSP_CTRL_CROSS}},
                   {100, {0, 0}},
                   {600, {0, PSP_CTRL_DOWN}},
                   {100, {0, 0}},
                   {300, {0, PSP_CTRL_CROSS}},
                   {100, {0, 0}}});
        }
        if (BackAtMenu && Now.TopPage == MenuPageHandler::kCampaignPageId && Frame == BackAtMenu + 15)
            CampaignRows = TopMenuRows();
        if (Now.TopPage == MenuPageHandler::kChapterPageId && ChapterRows.Labels.empty())
        {
            ChapterRows = TopMenuRows();
            appRequestQuit();
        }
    };
    InChild(
        [&]
        {
            ASSERT_TRUE(StartFrontEndOnPad(Files->Path() + "/" + kSampleDiscCampaignPadScriptFile, 2400));
            EXPECT_EQ(RunEntry(&LauncherMain, {"-uEdram "}), 0);
            EXPECT_TRUE(Launches.empty());
            ASSERT_GT(SecondStart, 0u) << "the second map was never reached";
            ASSERT_GT(BackAtMenu, SecondStart) << "the front end never followed the second map";
            std::vector<FCampaignFrame> Map2;
            for (size_t i = SecondStart; i < Frames.size() && Frames[i].Map == SecondMap; i++)
                Map2.push_back(Frames[i]);
            // The second map won by the same play: the soldier down, the
            // exit's page, the save over it.
            const std::vector<u32> Tops = TopPages(Map2);
            ASSERT_GE(Tops.size(), 3u);
            EXPECT_EQ(std::vector<u32>(Tops.end() - 3, Tops.end()),
                      (std::vector<u32>{MissionEndPageHandler::kPageId, SaveDataPageHandler::kPageId,
                                        MissionEndPageHandler::kPageId}));
            EXPECT_EQ(Map2.back().SoldierHealth, 0);
            EXPECT_GT(Map2.back().Health, 0);
            ASSERT_FALSE(Complete.Pixels.empty());
            EXPECT_EQ(FirstWonHints,
                      (std::vector<std::string>{"Enter: save and go on", "Backspace: go on, no save"}));
            EXPECT_EQ(CompleteHints,
                      (std::vector<std::string>{"Enter: save, to menu", "Backspace: menu, no save"}));
            ExpectFrameMatches(Complete, "campaign_complete");
            // The saved profile: the campaign complete.
            FUserConfig Profile{};
            const std::string Saved =
                Files->Get(std::string("ms0/") + kSampleDiscProductId + "/0int/DATA.BIN");
            ASSERT_TRUE(
                ReadUserConfig(reinterpret_cast<const u8*>(Saved.data()), u32(Saved.size()), Profile));
            EXPECT_EQ(Profile.ContinueMap, FMapList::GetLastIndex());
            EXPECT_EQ(Profile.MaxReplayMap, FMapList::GetLastIndex() - 1);
            // The front end: no Continue, the disc's maps to replay.
            EXPECT_EQ(Frames[BackAtMenu].Map, kSampleDiscFrontEndMap);
            EXPECT_EQ(CampaignRows.Labels, (std::vector<std::string>{"New game", "Chapters"}));
            EXPECT_EQ(CampaignRows.Focused, 0);
            EXPECT_EQ(ChapterRows.Labels.size(), 2u);
        });
    GCampaignFrameHook = nullptr;
}

// A profile that got further than the disc goes (its continue map the
// table's third campaign map, which the disc lacks; its check correct) is
// loaded from the memory stick as the disc's front-end script loads one;
// Campaign offers Continue, in focus, and Continue goes on at the disc's
// last map instead of stopping the program for a map it lacks.
TEST_F(SampleDiscCampaign, AProfileBeyondTheDiscContinuesAtItsLastMap)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    // The stick the disc ships, its profile moved on to row 3.
    const std::filesystem::path Stick = std::filesystem::path(Files->Path()) / "ms0";
    std::filesystem::remove_all(Stick);
    std::filesystem::copy(std::filesystem::path(SAMPLE_DISC_DIR) / "ms0", Stick,
                          std::filesystem::copy_options::recursive);
    const std::string Slot = std::string("ms0/") + kSampleDiscProductId + "/0int/DATA.BIN";
    const std::string Shipped = Files->Get(Slot);
    FUserConfig Profile{};
    ASSERT_TRUE(ReadUserConfig(reinterpret_cast<const u8*>(Shipped.data()), u32(Shipped.size()), Profile));
    Profile.ContinueMap = 3;
    Profile.MaxReplayMap = 2;
    u8 Bytes[kUserConfigSize];
    WriteUserConfig(Profile, Bytes);
    std::ofstream(Files->Path() + "/" + Slot, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes), kUserConfigSize);
    // The title page, Load profile and the stick's save, as the front end's
    // script; then Campaign, and cross on the row in focus.
    const std::string Pad = Files->Path() + "/continue.pad";
    std::ofstream(Pad) << "3000 0x8\n3100 0\n3300 0x40\n3400 0\n3600 0x4000\n3700 0\n4400 0x4000\n4500 0\n"
                          "5600 0x4000\n5700 0\n6400 0x4000\n6500 0\n";
    static FMenuRows CampaignRows;
    static size_t CampaignOpened = 0, Arrived = 0;
    CampaignRows = {};
    CampaignOpened = Arrived = 0;
    GCampaignFrameHook = [](size_t Frame)
    {
        host::SystemAllocationScope HostScope;
        const FCampaignFrame& Now = (*GCampaignFrames)[Frame];
        if (!CampaignOpened && Now.TopPage == MenuPageHandler::kCampaignPageId) CampaignOpened = Frame;
        if (CampaignOpened && Frame == CampaignOpened + 5) CampaignRows = TopMenuRows();
        if (!Arrived && Now.Map == kSampleDiscCampaignMaps[1]) Arrived = Frame;
        if (Arrived && Frame == Arrived + 20) appRequestQuit();
    };
    InChild(
        [&]
        {
            ASSERT_TRUE(StartFrontEndOnPad(Pad, 600));
            EXPECT_EQ(RunEntry(&LauncherMain, {"-uEdram "}), 0);
            EXPECT_EQ(CampaignRows.Labels, (std::vector<std::string>{"Continue", "New game", "Chapters"}));
            EXPECT_EQ(CampaignRows.Focused, 0);
            ASSERT_GT(Arrived, CampaignOpened) << "Continue never reached the disc's last map";
            EXPECT_TRUE(Launches.empty());
            EXPECT_EQ(Frames.back().Map, kSampleDiscCampaignMaps[1]);
            EXPECT_EQ(Frames.back().TopPage, kHudPageId);
            EXPECT_TRUE(Frames.back().bPawn);
        });
    GCampaignFrameHook = nullptr;
}

// Every key the end pages' hints name acts there. A lost mission (the walk
// without the fight: the pawn stands in the barred exit until the soldier's
// fire brings it down): its page names cross, "Enter: continue"
// (campaign_mission_lost.png), and back there does nothing; cross opens the
// retry menu, whose hint names cross too, "Enter: choose"
// (campaign_retry_menu.png), as it has no back of its own: back leaves it
// open.
TEST_F(SampleDiscCampaign, TheLostMissionsPagesNameOnlyKeysThatAct)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    const std::string Script = SampleDiscCampaignPadScript();
    const size_t Fight = Script.find("# the fight");
    ASSERT_NE(Fight, std::string::npos);
    const std::string Pad = Files->Path() + "/walk_only.pad";
    std::ofstream(Pad) << Script.substr(0, Fight) + "23500 0\n";
    static size_t Lost = 0, Retry = 0;
    static host::RgbaImage LostPage, RetryPage;
    Lost = Retry = 0;
    LostPage = RetryPage = {};
    GCampaignFrameHook = [](size_t Frame)
    {
        host::SystemAllocationScope HostScope;
        const FCampaignFrame& Now = (*GCampaignFrames)[Frame];
        if (!Lost && Now.TopPage == MissionEndPageHandler::kPageId)
        {
            Lost = Frame;
            // Back, then (once back has had its chance) cross.
            Press({{600, {0, PSP_CTRL_CIRCLE}}, {100, {0, 0}}, {900, {0, PSP_CTRL_CROSS}}, {100, {0, 0}}});
        }
        if (Lost && Frame == Lost + 25) LostPage = host::DisplayedFrame();
        if (!Retry && Now.TopPage == RetryMenuPageHandler::kPageId)
        {
            Retry = Frame;
            Press({{600, {0, PSP_CTRL_CIRCLE}}, {100, {0, 0}}});
        }
        if (Retry && Frame == Retry + 30)
        {
            RetryPage = host::DisplayedFrame();
            appRequestQuit();
        }
    };
    InChild(
        [&]
        {
            ASSERT_TRUE(StartFrontEndOnPad(Pad, 3000));
            EXPECT_EQ(RunEntry(&LauncherMain, {"-uEdram "}), 0);
            ASSERT_GT(Lost, 0u) << "the mission never ended";
            ASSERT_GT(Retry, Lost) << "cross never opened the retry menu";
            // Back on the lost page left it as it was, until cross.
            for (size_t i = Lost; i < Retry; i++)
                ASSERT_EQ(Frames[i].TopPage, MissionEndPageHandler::kPageId) << "frame " << i;
            EXPECT_EQ(Frames[Lost].Health, 0);
            // Back on the retry menu leaves it open.
            for (size_t i = Retry; i < Frames.size(); i++)
                ASSERT_EQ(Frames[i].TopPage, RetryMenuPageHandler::kPageId) << "frame " << i;
            ExpectFrameMatches(LostPage, "campaign_mission_lost");
            ExpectFrameMatches(RetryPage, "campaign_retry_menu");
        });
    GCampaignFrameHook = nullptr;
}
