// The single-player program in the first campaign map of the sample disc,
// run whole on the host's manual clock in child processes: the map loads
// with the framework's level info and its checkpoints; at the first
// checkpoint the checkpoint page quick-saves and quick-loads the game; at the
// mission's end the mission-end page records the campaign progress in the
// profile and the program goes on to the second campaign map within its run
// (a soft restart: a map of the single-player program is not a relaunch).
//
// Each run starts as the loader starts the program: the communication
// structure in video memory and "-uEdram".

// The program entry (programs/program_entry.h), which the tests' program links.
#include "tests/support/sample_disc_launcher.h"

#include "core/tests/support/build_matrix.h"
#include "engine/actor/map_list.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/engine.h"
#include "engine/world/ai_support.h"
#include "engine/world/level.h"
#include "framework/game_info.h"
#include "framework/gameplay/lights_volumes.h"
#include "framework/pawn/pawns.h"
#include "framework/player/player_controller.h"
#include "framework/player/player_info.h"
#include "framework/tarsis.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "tests/support/sample_disc_runs.h"
#include "tools/make_sample_disc/campaign_goals.h"
#include "tools/make_sample_disc/campaign_maps.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "ui/menus/bridges.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/pages/settings_page_support.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

// What each played frame of the campaign map leaves.
struct FMissionFrame
{
    std::string Map; // the level's URL map
    bool bTarsisInfo = false;
    std::vector<s32> CheckPointIds;
    std::vector<u32> CheckPointFlags;
    s32 CurrentCheckPoint = -1;
    u32 TopPage = 0;
    s32 SaveStateDone = 0;
    u32 SavedGameFlags = 0;
};

std::vector<FMissionFrame>* GMissionFrames = nullptr;
// What the level's script does in a frame (the frame's number, from 1).
std::function<void(size_t)>* GMissionScript = nullptr;
std::vector<std::string> GMissionTraces;

ATarsisLevelInfo* CampaignInfo()
{
    ULevel* Level = GGameEngine ? GGameEngine->Level : nullptr;
    return Level ? ATarsisLevelInfo::CastObject(Level->LevelInfoActor()) : nullptr;
}

void NoteMissionFrame()
{
    host::SystemAllocationScope HostScope;
    FMissionFrame Frame;
    ULevel* Level = GGameEngine ? GGameEngine->Level : nullptr;
    if (Level) Frame.Map = *Level->URL.Map;
    if (ATarsisLevelInfo* Info = CampaignInfo())
    {
        Frame.bTarsisInfo = true;
        Frame.CurrentCheckPoint = Info->CurrentCheckPoint;
        for (AESaveCheckPointVolume* CheckPoint : Info->CheckPoints)
        {
            Frame.CheckPointIds.push_back(CheckPoint ? CheckPoint->CheckPointId : -1);
            Frame.CheckPointFlags.push_back(CheckPoint ? CheckPoint->CheckPointFlags : 0);
        }
        Frame.SavedGameFlags = Info->SavedGameFlags;
    }
    const pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
    Frame.TopPage = Top ? Top->Id : 0;
    Frame.SaveStateDone = GSaveStateDone;
    GMissionFrames->push_back(Frame);
    if (GMissionScript && *GMissionScript) (*GMissionScript)(GMissionFrames->size());
}

bool MissionTraced(const std::string& Text)
{
    for (const std::string& Line : GMissionTraces)
        if (Line.find(Text) != std::string::npos) return true;
    return false;
}

class SampleDiscMission : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        CopySampleDisc(SAMPLE_DISC_DIR, Files->Path());
        GNextUseMemoryImage = 0;
        GMissionTraces.clear();
        GTraceHook = [](s32, const char* Text)
        {
            host::SystemAllocationScope HostScope;
            GMissionTraces.emplace_back(Text);
        };
        GMissionFrames = &Frames;
        GMissionScript = &Script;
        SavedPoll = GPollHostPipe;
        GPollHostPipe = &NoteMissionFrame;
    }
    void TearDown() override
    {
        GPollHostPipe = SavedPoll;
        GTraceHook = nullptr;
        GEdramCommandLine = nullptr;
        GUsingEdram = 0;
        GMissionFrames = nullptr;
        GMissionScript = nullptr;
        RelaunchTest::TearDown();
    }

    // The start on the campaign map: the record a program that started this
    // one leaves in video memory, with the command line given and the
    // profile the memory stick ships as the live profile (the front end has
    // loaded it). Relaunched: as the relaunch leaves it, with the profile's
    // copy for the next program and the relaunch's mark.
    void StartFromRecord(const char* CommandLine, bool Relaunched = false)
    {
        InitCommunicationStructure(true);
        CommunicationStructure& Record = *CommunicationStructurePtr;
        std::snprintf(Record.CommandLine, sizeof(Record.CommandLine), "%s", CommandLine);
        Record.CommandLineLength = u32(std::strlen(Record.CommandLine));
        std::ifstream Profile(SampleDiscProfileFolder(Files->Path()) + "/DATA.BIN", std::ios::binary);
        u8 Bytes[kUserConfigSize] = {};
        Profile.read(reinterpret_cast<char*>(Bytes), sizeof(Bytes));
        ASSERT_TRUE(ReadUserConfig(Bytes, sizeof(Bytes), Record.UserConfig));
        Record.UserConfig.bActive = 1;
        if (Relaunched)
        {
            CopyProfile(Record.UserConfig, Record.Profile);
            Record.Restarted = 1;
        }
        SaveCommunicationStructure();
        std::memset(&Record, 0, sizeof(Record)); // the program knows only video memory
        InstallEdramCommandLine();
    }

    // As the loader starts it: "-uEdram " with its blank, before the stored line.
    int Run() { return RunEntry(&SampleDiscProgramEntry, {"-uEdram "}); }

    // Runs Body, a run of the entry and its checks, in a child process of
    // its own (child_run.h).
    template <class F> void InChild(F Body) { RunInChild(Body); }

    std::vector<FMissionFrame> Frames;
    std::function<void(size_t)> Script;
    FHostPipePoll SavedPoll = nullptr;
};

const std::string kFirstMap = std::string(kSampleDiscCampaignMaps[0]) + ".vnt";
const std::string kSecondMap = std::string(kSampleDiscCampaignMaps[1]) + ".vnt";

// The first campaign map loads with the framework's level info and its two
// checkpoints; reaching the first one (its script marks it reached, makes it
// the current checkpoint and opens the checkpoint page to save) saves the
// game: the wait box opens, the engine's quick save runs ("SAVEGAME"), the
// level is marked saved and the box closes. The quick load (the checkpoint
// page with parameter 4, as the retry menu opens it) reloads the map: the
// engine's "LOADGAME" travels to the same map with transition kind 7, which
// the single-player program carries out within its run (a soft restart, no
// relaunch), the quick save still marked in its live profile.
TEST_F(SampleDiscMission, TheFirstCheckpointSavesAndItsQuickLoadReloadsTheMap)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    InChild(
        [&]
        {
            StartFromRecord((kFirstMap + " -framelimit 400").c_str());
            if (HasFatalFailure()) return;
            size_t SavedAt = 0;
            Script = [&](size_t Frame)
            {
                ATarsisLevelInfo* Info = CampaignInfo();
                if (Frame == 30 && Info && Info->CheckPoints.Num() > 0)
                {
                    // The first checkpoint's script.
                    Info->CheckPoints[0]->CheckPointFlags |= 1;
                    Info->CurrentCheckPoint = Info->CheckPoints[0]->CheckPointId;
                    OpenPageByNameWithParamEx("P_Checkpoint", 3);
                }
                const FMissionFrame& Last = GMissionFrames->back();
                // Saved: the engine's save has run and the wait box has
                // closed over the checkpoint page.
                if (Frame > 30 && !SavedAt && Last.SaveStateDone && (Last.SavedGameFlags & LVS_Saved) &&
                    Last.TopPage == CheckpointPageHandler::kPageId)
                    SavedAt = Frame;
                if (SavedAt && Frame == SavedAt + 5) OpenPageByNameWithParamEx("P_Checkpoint", 4);
            };
            EXPECT_EQ(Run(), 0);
            ASSERT_GE(Frames.size(), 30u);
            const FMissionFrame& First = Frames.front();
            EXPECT_EQ(First.Map, kFirstMap);
            EXPECT_TRUE(First.bTarsisInfo);
            EXPECT_EQ(First.CheckPointIds, (std::vector<s32>{1, 2}));
            EXPECT_EQ(First.CurrentCheckPoint, 0);
            EXPECT_GT(SavedAt, 30u) << "the quick save never finished";
            bool WaitBoxSeen = false;
            for (size_t i = 30; i < SavedAt && i < Frames.size(); i++)
                WaitBoxSeen = WaitBoxSeen || (Frames[i].TopPage != Frames[29].TopPage &&
                                              Frames[i].TopPage != CheckpointPageHandler::kPageId);
            EXPECT_TRUE(WaitBoxSeen);
            EXPECT_TRUE(MissionTraced("Map Transition parameter is 7"));
            EXPECT_TRUE(MissionTraced("PSP hardware reset & .prx reload bypassed"));
            EXPECT_TRUE(Launches.empty()) << "the load stays in this program";
            // The map again: its level no longer marked saved, its checkpoints in place.
            ASSERT_EQ(Frames.size(), 400u) << "the frame limit spans the reload";
            EXPECT_EQ(Frames.back().Map, kFirstMap);
            EXPECT_FALSE(Frames.back().SavedGameFlags & LVS_Saved);
            EXPECT_EQ(Frames.back().CheckPointIds, (std::vector<s32>{1, 2}));
            ASSERT_NE(UserConfigPtr, nullptr);
            EXPECT_EQ(UserConfigPtr->bQuickSaved, 1);
        });
}

AEPlayerController* LocalController()
{
    return GViewports[0] ? AEPlayerController::CastObject(GViewports[0]->Actor) : nullptr;
}

// The map's script gives the controller its pawn (a framework pawn at the
// level's origin) with the health given.
void GivePawn(AEPlayerController& Controller, s32 Health)
{
    AActor* Spawned = Controller.Level->SpawnActor(AEPawn::StaticClass(), FName(NAME_None), FVector{},
                                                   FRotator{}, nullptr, 1, nullptr, nullptr);
    Controller.EPawn = AEPawn::CastObject(Spawned);
    if (Controller.EPawn) Controller.EPawn->Health = Health;
}

// What the relaunched program's controller holds after its start-up.
struct FReplayedState
{
    bool bController = false;
    s32 Health = 0;
    bool bNewGoal = false;
    // The goals on the controller's list: identifier, priority, completed
    // and the texts' section, key and package, one line each.
    std::vector<std::string> Goals;
    s32 Counters[4] = {};
    float Values[2] = {};
    float PlayStartTime = 0.0f;
    std::string LastBlock;
    s32 UseTravelData = -1;
};

// A travel that carries the player's items (the map's script calls
// ClientTravel with its carry-items flag, the engine's client-travel request
// with items on) to the next campaign map: the controller appends its
// options with "TRAVELDATA=TRUE" and its records (HEALTH, GOAL, ICON,
// PINFO) and stores them as the record block in the communication
// structure's travel-data area. The map is not a chapter start, so the
// map change keeps the block; the single-player program goes on to the map
// within its run (a soft restart), its start finds the block waiting
// ("Using travel data !"), and its controller replays the records: the
// pawn's health, the new-goal icon and this map's statistics, with the goal
// list emptied and the GOAL line sent to the script as "AddGoal", which puts
// the goal back on it.
TEST_F(SampleDiscMission, ATravelWithItemsCarriesTheRecordsToTheNextMap)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    InChild(
        [&]
        {
            StartFromRecord((kFirstMap + " -framelimit 200").c_str());
            if (HasFatalFailure()) return;
            // The program's start notes the waiting travel data.
            static bool bNoted = false;
            GDebugPrintHook = [](const char* Text)
            { bNoted = bNoted || std::strcmp(Text, "\e[32mUsing travel data !\e[0m\n") == 0; };
            bool bTravelled = false;
            size_t SecondStart = 0;
            std::string Block;
            FReplayedState Replayed;
            Script = [&](size_t Frame)
            {
                AEPlayerController* Controller = LocalController();
                if (!Controller || !Controller->PlayerInfo) return;
                if (!bTravelled && Frame == 30)
                {
                    GivePawn(*Controller, 63);
                    // The mission's goal, completed, alone on a list of the
                    // controller's (the map's own goals left out).
                    Controller->NoteList =
                        CreateObject<UESList>(UESList::StaticClass(), Controller, FName(NAME_None), 0);
                    UENote* Goal =
                        CreateObject<UENote>(UENote::StaticClass(), Controller, FName(NAME_None), 0);
                    Goal->NoteId = FName::FromText("ReachTheTower");
                    Goal->Priority = 2;
                    Goal->NoteFlags = NOTE_Completed;
                    Goal->NoteSection = "Goals";
                    Goal->NoteKey = "Tower";
                    Goal->NotePackage = "KVTMission";
                    Controller->NoteList->Append(Goal);
                    Controller->PlayerFlags |= EPLAYER_NewGoal;
                    AEPlayerInfo& Info = *Controller->PlayerInfo;
                    Info.MapId = 2;
                    Info.FNA = 3;
                    Info.FNK = 1;
                    Info.NBKN = 4;
                    Info.NBKL = 5;
                    Info.NOISYN = 0.25f;
                    Info.LUMIN = 0.75f;
                    Controller->Level->Engine->RequestTravel(Controller->Player, kSecondMap.c_str(), 1, 0,
                                                             nullptr);
                    bTravelled = true;
                    return;
                }
                if (!bTravelled || Frames.back().Map != kSecondMap) return;
                if (!SecondStart)
                {
                    SecondStart = Frame;
                    // The block the map change left in the record: the records
                    // text with its zero byte.
                    host::SystemAllocationScope HostScope;
                    const CommunicationStructure& Record = *CommunicationStructurePtr;
                    if (Record.TravelDataSize > 0 && Record.TravelDataSize <= sizeof(Record.TravelData) &&
                        Record.TravelData[Record.TravelDataSize - 1] == 0)
                        Block.assign(reinterpret_cast<const char*>(Record.TravelData),
                                     Record.TravelDataSize - 1);
                    // The second map's script gives the controller a pawn at
                    // full health and names the statistics' map before the
                    // start-up's replay (the fourth engine tick).
                    GivePawn(*Controller, 100);
                    // A goal of the map's own: the replay empties the list.
                    if (!Controller->NoteList)
                        Controller->NoteList =
                            CreateObject<UESList>(UESList::StaticClass(), Controller, FName(NAME_None), 0);
                    UENote* Own =
                        CreateObject<UENote>(UENote::StaticClass(), Controller, FName(NAME_None), 0);
                    Own->NoteId = FName::FromText("OwnGoal");
                    Controller->NoteList->Append(Own);
                    Controller->PlayerInfo->MapId = 2;
                }
                if (Frame != SecondStart + 39) return;
                host::SystemAllocationScope HostScope;
                Replayed.bController = true;
                Replayed.Health = Controller->EPawn ? Controller->EPawn->Health : -1;
                Replayed.bNewGoal = (Controller->PlayerFlags & EPLAYER_NewGoal) != 0;
                for (UEListNode* Node = Controller->NoteList ? Controller->NoteList->Head : nullptr; Node;
                     Node = Node->Next)
                    if (const UENote* Goal = UENote::CastObject(Node->Value))
                        Replayed.Goals.push_back(
                            std::string(*Goal->NoteId) + " " + std::to_string(Goal->Priority) + " " +
                            std::to_string(Goal->NoteFlags & NOTE_Completed) + " " + *Goal->NoteSection +
                            " " + *Goal->NoteKey + " " + *Goal->NotePackage);
                const AEPlayerInfo& Info = *Controller->PlayerInfo;
                const s32 Counters[4] = {Info.FNA, Info.FNK, Info.NBKN, Info.NBKL};
                std::memcpy(Replayed.Counters, Counters, sizeof(Counters));
                Replayed.Values[0] = Info.NOISYN;
                Replayed.Values[1] = Info.LUMIN;
                Replayed.PlayStartTime = Info.PlayStartTime;
                Replayed.LastBlock.assign(reinterpret_cast<const char*>(GLastTravelBlock.GetData()),
                                          size_t(GLastTravelBlock.Num()));
                Replayed.UseTravelData = GUseTravelData;
            };
            EXPECT_EQ(Run(), 0);
            Script = nullptr;
            GDebugPrintHook = nullptr;
            ASSERT_TRUE(bTravelled);
            EXPECT_TRUE(Launches.empty()) << "the map change stays in this program";
            ASSERT_GT(SecondStart, 30u) << "the second map never started";
            EXPECT_EQ(Frames.back().Map, kSecondMap);
            ASSERT_FALSE(Block.empty());
            EXPECT_EQ(
                Block.rfind("HEALTH HEALTH=63\n"
                            "GOAL ID=ReachTheTower PRIORITY=2 COMPLETED=1 NOTESECTION=Goals NOTEKEY=Tower "
                            "NOTEPACKAGE=KVTMission SHRINKSECTION= SHRINKKEY= SHRINKPACKAGE=\n"
                            "ICON NEWGOAL=1\n"
                            "PINFO MAPID=2 TIMEPLAYED=",
                            0),
                0u)
                << Block;
            float TimePlayed = -1.0f;
            ASSERT_EQ(std::sscanf(Block.c_str() + Block.find("TIMEPLAYED="), "TIMEPLAYED=%f", &TimePlayed), 1)
                << Block;
            EXPECT_GT(TimePlayed, 0.0f);
            EXPECT_NE(Block.find(" FNA=3 FNK=1 NBKN=4 NBKL=5 NOISYN=0.25 LUMIN=0.75\n"), std::string::npos)
                << Block;
            ASSERT_TRUE(Replayed.bController);
            EXPECT_EQ(Replayed.Health, 63);
            EXPECT_TRUE(Replayed.bNewGoal);
            // The list the map started with is emptied; the GOAL line goes to
            // the script as "AddGoal", which creates the goal; the map then
            // gives its own goals beside it, in the order of their
            // priorities (a carried goal is put away only with the won
            // exit's, which this record does not carry).
            EXPECT_EQ(Replayed.Goals,
                      (std::vector<std::string>{
                          std::string(kCampaignSecondMapGoalIds[0]) + " 1 0 Goals CheckPoint1 HvGoals",
                          "ReachTheTower 2 1 Goals Tower KVTMission",
                          std::string(kCampaignSecondMapGoalIds[1]) + " 2 0 Goals CheckPoint2 HvGoals"}));
            EXPECT_EQ(std::vector<s32>(Replayed.Counters, Replayed.Counters + 4),
                      (std::vector<s32>{3, 1, 4, 5}));
            EXPECT_FLOAT_EQ(Replayed.Values[0], 0.25f);
            EXPECT_FLOAT_EQ(Replayed.Values[1], 0.75f);
            // The time already played on the map keeps counting.
            EXPECT_NEAR(Replayed.PlayStartTime, -TimePlayed, 0.01f);
            // The block the replay read, with its zero byte; the flag the
            // program's start set is consumed.
            EXPECT_EQ(Replayed.LastBlock, Block + std::string(1, '\0'));
            EXPECT_EQ(Replayed.UseTravelData, 0);
            EXPECT_TRUE(bNoted);
        });
}

// At the mission's end (its script opens the mission-end page with the
// mission won) the page advances the level's URL to the next campaign map
// and records it as the profile's ContinueMap (2) and MaxReplayMap (1): the
// back key goes on at once, confirm first saves the profile into its save
// on the memory stick (the save-data page) and goes on once the save is
// done. The travel (kind 4, the travel state armed, the player's records
// carried) stays in the single-player program (a soft restart), which loads
// "LvS02A2_Orbalis" with the progress in its live profile.
class SampleDiscMissionEnd : public SampleDiscMission, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SampleDiscMissionEnd, RecordsTheProgressAndTheProgramGoesOnToTheSecondMap)
{
    HALVORN_NEEDS_SINGLE_PLAYER_BUILD();
    const bool Save = GetParam();
    const std::string Profile = SampleDiscProfileFolder(Files->Path()) + "/DATA.BIN";
    // The profile the front end loaded and the relaunch brought holds
    // settings of its own: the save writes them as they are in force.
    ASSERT_TRUE(EditProfileFile(Profile,
                                [](FUserConfig& Loaded)
                                {
                                    Loaded.iMusicVol = 50;
                                    Loaded.iSfxVol = 80;
                                    Loaded.iBrightness = 80;
                                }));
    InChild(
        [&]
        {
            StartFromRecord((kFirstMap + " -framelimit 400").c_str(), true);
            if (HasFatalFailure()) return;
            // The music and effects lines as the map plays (0 dB: full).
            float MusicLine = 0.0f, EffectsLine = 0.0f;
            Script = [&](size_t Frame)
            {
                UAudioSubsystem* Audio = GGameEngine ? GGameEngine->Audio : nullptr;
                if (Frame == 30 && Audio)
                {
                    MusicLine = Audio->GetVolumeLineValue(4);
                    EffectsLine = Audio->GetVolumeLineValue(0);
                }
                // The page bridge by name, for the page's identifier (the
                // name of page 17 is known only by its checksum).
                if (Frame == 30 && g_UiManager)
                {
                    g_UiManager->PageParameter = 1;
                    g_UiManager->OpenPageById(s32(MissionEndPageHandler::kPageId), false);
                }
                // The pad's key, pressed for one frame.
                const s32 Key = Save ? MENUKEY_Confirm : MENUKEY_Back;
                if ((Frame == 35 || Frame == 36) && g_UiManager) g_UiManager->SendUiKey(Key, Frame == 35, 0);
            };
            EXPECT_EQ(Run(), 0);
            // The profile's 50 % and 80 %: about -6 and -2 dB.
            EXPECT_NEAR(MusicLine, -6.02f, 0.1f);
            EXPECT_NEAR(EffectsLine, -1.94f, 0.1f);
            EXPECT_TRUE(MissionTraced("Map Transition parameter is 4"));
            EXPECT_TRUE(Launches.empty()) << "the map change stays in this program";
            ASSERT_EQ(Frames.size(), 400u) << "the frame limit spans both maps";
            EXPECT_EQ(Frames.back().Map, kSecondMap);
            EXPECT_TRUE(Frames.back().bTarsisInfo);
            const CommunicationStructure& Record = *CommunicationStructurePtr;
            EXPECT_EQ(std::string(Record.CommandLine).rfind(kSecondMap + " ", 0), 0u) << Record.CommandLine;
            // The page's travel carries the player's records, as it would
            // into a relaunched program.
            ASSERT_GT(Record.TravelDataSize, 0u);
            EXPECT_EQ(
                std::string(reinterpret_cast<const char*>(Record.TravelData)).rfind("HEALTH HEALTH=", 0), 0u);
            // The live profile goes on with the progress.
            ASSERT_NE(UserConfigPtr, nullptr);
            EXPECT_EQ(UserConfigPtr->ContinueMap, 2);
            EXPECT_EQ(UserConfigPtr->MaxReplayMap, 1);
            EXPECT_STREQ(UserConfigPtr->ProfileName, "Halvorn");
        });
    // The profile on the memory stick: saved with the progress, or as the
    // disc ships it.
    std::ifstream In(Profile, std::ios::binary);
    u8 Bytes[kUserConfigSize] = {};
    In.read(reinterpret_cast<char*>(Bytes), sizeof(Bytes));
    FUserConfig Stored;
    ASSERT_TRUE(ReadUserConfig(Bytes, sizeof(Bytes), Stored));
    EXPECT_EQ(Stored.ContinueMap, Save ? 2 : 0);
    EXPECT_EQ(Stored.MaxReplayMap, Save ? 1 : 0);
    EXPECT_STREQ(Stored.ProfileName, "Halvorn");
    EXPECT_EQ(std::vector<s32>({Stored.iVoiceVol, Stored.iMusicVol, Stored.iSfxVol, Stored.iBrightness}),
              std::vector<s32>({100, 50, 80, 80}))
        << "voice, music, effects, brightness";
}

INSTANTIATE_TEST_SUITE_P(Keys, SampleDiscMissionEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info)
                         { return Info.param ? "ConfirmSaves" : "BackGoesOn"; });

} // namespace
