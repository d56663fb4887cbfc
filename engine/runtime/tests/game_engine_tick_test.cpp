// The game engine's frame tick (the order of its stages, the travel hand-over
// to the launcher, the origin-launch stop, a pending save or load, the
// network failure page, the lone viewport's capture) and its post-start-up
// (input modes, player flags, UI pages, sound, save-game device).
#include "engine/actor/tests/support/event_recorder.h"

#include "core/tests/support/build_matrix.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/text/config_cache.h"
#include "engine/actor/map_list.h"
#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/relaunch_hook.h"
#include "engine/runtime/tests/support/adhoc_switchboard.h"
#include "engine/render/canvas.h"
#include "engine/render/scene_visibility.h"
#include "engine/render/tests/support/render_view_fixture.h"
#include "engine/gameplay/navigation.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "engine/runtime/tests/support/null_render_device.h"
#include "engine/world/tests/support/test_level.h"
#include "engine/world/vertex_sources.h"
#include "engine/world/tests/support/test_player.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace
{
// What the tick stages did, in order.
std::vector<std::string> GTickStages;

// Notes the level's name and the tick type instead of ticking actors, so a stage reads like "Tick
// Current 2".
class UStageLevel : public ULevel
{
    DECLARE_CLASS(UStageLevel, ULevel, 0, Core)
public:
    UStageLevel() {}
    void Tick(s32 TickType, float DeltaSeconds) override
    {
        GTickStages.push_back(std::string("Tick ") + *GetFName() + " " + std::to_string(TickType));
        (void)DeltaSeconds;
    }
};

// Notes that a repaint was asked for and draws nothing, which lets the tick tests run without a
// render device.
class UStageClient : public UTestClient
{
    DECLARE_CLASS(UStageClient, UTestClient, 0, Core)
public:
    UStageClient() {}
    void RepaintAllViewports() override { GTickStages.emplace_back("Repaint"); }
};

// Takes its place in the shared stage list when ticked, and keeps the transfers and map names it
// is given in lists of its own. ProfileActive is the answer the test chooses for the profile
// question.
class UStageSaveDevice : public USaveGameDevice
{
    DECLARE_CLASS(UStageSaveDevice, USaveGameDevice, 0, Core)
public:
    UStageSaveDevice() {}
    void TickSubsystem(float) override { GTickStages.emplace_back("SaveDevice"); }
    s32 IsProfileActive() override { return ProfileActive; }
    void TransferUserConfig(s32 Direction) override { Transfers.push_back(Direction); }
    void SetCurrentMap(const FString& Text) override { CurrentMaps.emplace_back(*Text); }
    s32 ProfileActive = 0;
    std::vector<s32> Transfers;
    std::vector<std::string> CurrentMaps;
};

// Appends one travel record.
class ATravelRecordController : public ATestPlayerController
{
    DECLARE_CLASS(ATravelRecordController, ATestPlayerController, 0, Core)
public:
    ATravelRecordController() {}
    void WriteTravelOptions(FString& TravelText, s32 Parameter) override
    {
        // Appends to the text it is given, so what the engine wrote before stays in front; a
        // parameter of 7 adds "ITEMS=7 " with its trailing space.
        TravelText = TravelText + FString::Printf("ITEMS=%d ", Parameter);
    }
};

// Counts the player lists it is handed.
class APlayerListGame : public ATestGameInfo
{
    DECLARE_CLASS(APlayerListGame, ATestGameInfo, 0, Core)
public:
    APlayerListGame() {}
    void SetNetworkPlayers(const TArray<FString>& Names, const TArray<s32>&) override
    {
        Lists++;
        PeerCount = Names.Num();
    }
    s32 Lists = 0;
    // Starts at -1 so that a list never handed over differs from an empty one, which would give 0.
    s32 PeerCount = -1;
};

// A save that fails.
class UFailingSaveEngine : public UFakeEngine
{
    DECLARE_CLASS(UFailingSaveEngine, UFakeEngine, 0, Core)
public:
    UFailingSaveEngine() {}
    s32 SaveGameHook(const char*) override { return 0; }
};

// A viewport without focus of its own, recording its capture calls.
class UCaptureLoneViewport : public UTestViewport
{
    DECLARE_CLASS(UCaptureLoneViewport, UTestViewport, 0, Core)
public:
    UCaptureLoneViewport() {}
    // Answers 0 for good, so a test that needs focus must put another viewport in its place.
    s32 IsFocused() override { return 0; }
    void CaptureMouseInput(s32 Capture) override { Captures.push_back(Capture); }
    std::vector<s32> Captures;
};

// The defaulted comparison covers every member, so a whole list of calls can be compared at once.
// Map is a string of its own, so the record does not depend on the hook's pointer staying valid.
struct FRelaunchCall
{
    bool Flag;
    std::string Map;
    s32 Won;
    s32 Network;
    bool operator==(const FRelaunchCall&) const = default;
};
// Global because the hook is a plain function pointer: the lambda that fills this list can capture
// nothing.
std::vector<FRelaunchCall> GTravelRelaunches;

// Builds a small running game: an engine, a current level whose info holds the game, a client with
// two viewports, and a recording controller on the first viewport. The tick reads and writes many
// globals, so they are saved, set to a known start and put back. Its tests replace single pieces
// of this set-up.
class GameEngineFrame : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        GTickStages.clear();
        GTravelRelaunches.clear();
        // The file must exist before Cache.Init reads it. It is held by the in-memory file
        // manager, so the disk is not touched.
        Files.SetText("Game.ini", "[Engine.Network]\r\n");
        Cache.Init("Game.ini", "User.ini", 0);
        SavedCache = GConfigCache;
        GConfigCache = &Cache;
        // TearDown reads these values back by index, so a new entry must be added at the same
        // place in both lists. Globals of other types are converted to s32 here and back there.
        Saved = {GTravelStarted, GOriginLaunch,           GLoadingSavedGame,   GSaveStateDone,
                 GNetLaunchMode, s32(GNetworkErrorShown), s32(GQuitRequested), GMainLoopRunning};
        SavedTickCount = GEngineTickCount;
        SavedRelaunch = GRelaunchHook;
        SavedAccess = GPlayerControllerAccess;
        GPlayerControllerAccess = &Access;
        std::copy(std::begin(GViewports), std::end(GViewports), SavedViewports);
        std::copy(std::begin(GPlayerControllers), std::end(GPlayerControllers), SavedControllers);
        GTravelStarted = GOriginLaunch = GLoadingSavedGame = GSaveStateDone = GNetLaunchMode = 0;
        GNetworkErrorShown = 0;
        GQuitRequested = 0;
        GRelaunchHook = [](bool Flag, const char* Map, s32 Won, s32 Network) {
            GTravelRelaunches.push_back({Flag, Map, Won, Network});
        };
        // The campaign table serves the whole test program and is built once; the travel cases
        // look up map names in it.
        if (!GMapListBuilt) FMapList::BuildCampaignTable();

        Engine = new (Pkg, N("FrameEngine")) UFakeEngine;
        Level = new (Pkg, N("Current")) UStageLevel;
        Info = new (Pkg, N("FrameInfo")) ATestLevelInfo;
        Game = new (Pkg, N("FrameGame")) APlayerListGame;
        Info->Game = Game;
        Info->ModeFlags |= LIF_EventsEnabled;
        Level->Actors.AddItem(Info);
        // Engine, level and client refer to each other in both directions, and the links are set
        // by hand because no start-up runs here.
        Level->Engine = Engine;
        Engine->Level = Level;
        Client = new (Pkg, N("FrameClient")) UStageClient;
        Engine->Client = Client;
        Client->Engine = Engine;
        Viewport = new (Pkg, N("FrameViewport")) UTestViewport;
        Other = new (Pkg, N("OtherViewport")) UTestViewport;
        Client->Viewports.AddItem(Viewport);
        // The second viewport has no actor. It is there because a client with a single viewport
        // takes a different path for the mouse capture.
        Client->Viewports.AddItem(Other);
        // The recording class derives from the travel-record controller, so one object can both
        // log the two named events and append its travel record.
        UClass* ControllerClass =
            MakeRecordingClass("FramePC", {"ResetLocalAndMasterFlags", "PlayerCalcView"},
                               ATravelRecordController::StaticClass());
        Controller = static_cast<APlayerController*>(Spawn(ControllerClass, "FrameController"));
        Controller->Level = Level;
        Controller->LevelInfo = Info;
        Viewport->Actor = Controller;
    }
    void TearDown() override
    {
        GTravelStarted = Saved[0], GOriginLaunch = Saved[1], GLoadingSavedGame = Saved[2];
        GSaveStateDone = Saved[3], GNetLaunchMode = Saved[4], GNetworkErrorShown = u8(Saved[5]);
        GQuitRequested = u32(Saved[6]), GMainLoopRunning = Saved[7];
        GEngineTickCount = SavedTickCount;
        GRelaunchHook = SavedRelaunch;
        GPlayerControllerAccess = SavedAccess;
        GConfigCache = SavedCache;
        std::copy(std::begin(SavedViewports), std::end(SavedViewports), GViewports);
        std::copy(std::begin(SavedControllers), std::end(SavedControllers), GPlayerControllers);
        EventRecorderTest::TearDown();
    }
    // The qualified call runs the game engine's own tick, whatever the fake engine may override,
    // with a frame of 0.05 seconds.
    void Tick() { Engine->UGameEngine::Tick(0.05f); }

    // The order of these members counts: Files is made before the scoped manager and the cache
    // that use it, and is destroyed after them.
    FMemoryFileManager Files;
    ScopedMainFileManager Main{Files};
    FIniConfigCache Cache;
    FConfigCache* SavedCache = nullptr;
    FTestControllerAccess Access;
    UFakeEngine* Engine = nullptr;
    UStageLevel* Level = nullptr;
    ATestLevelInfo* Info = nullptr;
    APlayerListGame* Game = nullptr;
    UStageClient* Client = nullptr;
    UTestViewport* Viewport = nullptr;
    UTestViewport* Other = nullptr;
    APlayerController* Controller = nullptr;

private:
    // Holds the eight saved globals in the order SetUp lists them; index 0 is GTravelStarted and
    // index 7 is GMainLoopRunning.
    std::vector<s32> Saved;
    u64 SavedTickCount = 0;
    void (*SavedRelaunch)(bool, const char*, s32, s32) = nullptr;
    FPlayerControllerAccess* SavedAccess = nullptr;
    UViewport* SavedViewports[2] = {};
    APlayerController* SavedControllers[2] = {};
};

TEST_F(GameEngineFrame, TheStagesRunInOrderAndTheTickCountAdvances)
{
    FFakeUiHost Ui;
    auto* Device = new (Pkg, N("StageSave")) UStageSaveDevice;
    Engine->SaveGameDevice = Device;
    auto* Entry = new (Pkg, N("Entry")) UStageLevel;
    Engine->EntryLevel = Entry;
    auto* Elsewhere = new (Pkg, N("Elsewhere")) UStageLevel;
    // Puts the controller in a third level, so that the current, the entry and the controller's
    // level are all different and each has to be ticked.
    Controller->Level = Elsewhere;
    const u64 Before = GEngineTickCount;

    Tick();
    // The save device comes before the levels, so it acts on the state the last frame left. The
    // repaint comes last and therefore shows what all three levels did in this frame.
    EXPECT_EQ(GTickStages, (std::vector<std::string>{"SaveDevice", "Tick Current 2", "Tick Entry 2",
                                                     "Tick Elsewhere 2", "Repaint"}));
    // The host keeps its own list, so this proves the order of the UI calls among themselves, not
    // their place between the level ticks.
    EXPECT_EQ(Ui.Calls, (std::vector<std::string>{"UpdateFocusedElement", "TickUi"}));
    EXPECT_EQ(GEngineTickCount, Before + 1);
    // Info belongs to the current level; the tick must leave both of its client-tick bits set.
    EXPECT_EQ(Info->LevelFlags & (LVF_ClientTickA | LVF_ClientTickB), LVF_ClientTickA | LVF_ClientTickB);

    // The entry level is not ticked twice when it is the current one; a
    // client without viewports ends the program before anything ticks.
    GTickStages.clear();
    Engine->EntryLevel = Level;
    // The controller is back in the current level too, so both reasons for a further level tick
    // are gone and "Tick Current 2" appears once.
    Controller->Level = Level;
    Tick();
    EXPECT_EQ(GTickStages, (std::vector<std::string>{"SaveDevice", "Tick Current 2", "Repaint"}));
    GTickStages.clear();
    Client->Viewports.Empty();
    Tick();
    EXPECT_TRUE(GTickStages.empty());
    EXPECT_EQ(GQuitRequested, 1u);
    // The first two ticks each counted one; the third ended before the count, so the total stays
    // at Before + 2.
    EXPECT_EQ(GEngineTickCount, Before + 2);
}

TEST_F(GameEngineFrame, TravelsHandTheUrlAndTheRecordsToTheLauncher)
{
    // The first row travels with "?won" and expects the win mark. The second names a map that
    // needs no flag, and the third a name that gets the flag without a win. The fourth has a save
    // name and upper-case "?WON": it expects neither flag nor win, and the travel text is left
    // alone.
    const struct
    {
        const char* URL;
        const char* SaveName;
        FRelaunchCall Relaunch;
        const char* TravelData; // null: left as it was
    } Cases[] = {
        {"LvS03A1_Vennic.vnt?won",
         "",
         {true, "LvS03A1_Vennic.vnt?won", 1, 0},
         "MAPNAME=LvS03A1_Vennic.vnt?won ITEMS=7 "},
        {"lvs02a2_orbalis.vnt",
         "",
         {false, "lvs02a2_orbalis.vnt", 0, 0},
         "MAPNAME=lvs02a2_orbalis.vnt ITEMS=7 "},
        {"Nowhere.vnt", "", {true, "Nowhere.vnt", 0, 0}, "MAPNAME=Nowhere.vnt ITEMS=7 "},
        {"LvS03A1_Vennic.vnt?WON", "Slot1", {false, "LvS03A1_Vennic.vnt?WON", 0, 0}, nullptr},
    };
    for (const auto& Case : Cases)
    {
        GTravelRelaunches.clear();
        GTickStages.clear();
        // The previous pass left both marks at 1, which would make the checks below pass without a
        // new travel.
        GQuitRequested = 0;
        GTravelStarted = 0;
        // A marker value: it must survive when a save name is given and be replaced otherwise.
        Engine->TravelData = FString("OLD");
        // Left without a name because each pass makes another one in the same package. A fresh
        // subsystem is needed each time, as the travel leaves Audio null.
        Engine->Audio = new (Pkg, FName(NAME_None)) UFakeAudioSubsystem;
        // The 7 is the parameter handed on to WriteTravelOptions, which is why the expected texts
        // end in "ITEMS=7 ".
        Engine->UGameEngine::RequestTravel(Viewport, Case.URL, 7, 0, Case.SaveName);
        const u64 Count = GEngineTickCount;
        Tick();
        EXPECT_EQ(GTravelRelaunches, std::vector<FRelaunchCall>{Case.Relaunch}) << Case.URL;
        EXPECT_STREQ(*Engine->TravelData, Case.TravelData ? Case.TravelData : "OLD") << Case.URL;
        EXPECT_EQ(Engine->Audio, nullptr);
        EXPECT_EQ(GTravelStarted, 1);
        EXPECT_EQ(GQuitRequested, 1u);
        // Nothing is repainted or counted once the travel is handed over.
        EXPECT_EQ(GTickStages.back(), "Tick Current 2") << Case.URL;
        EXPECT_EQ(GEngineTickCount, Count);
    }
}

TEST_F(GameEngineFrame, AnOriginLaunchStopsEveryTickAfterTheUi)
{
    FFakeUiHost Ui;
    // Lets Exec act on the command. By default the fake only records it, and GOriginLaunch would
    // stay 0.
    Engine->RealCommands = true;
    Engine->Exec("TRAVEL ORIGINLAUNCHN=1", *GLogDevice, nullptr, 0);
    ASSERT_EQ(GOriginLaunch, 1);
    Viewport->TravelURL = FString("Next.vnt"); // not carried out
    // Two frames show that the stop lasts: the second tick ends at the same place as the first.
    for (s32 Frame = 0; Frame < 2; Frame++)
    {
        // The count is set back to 1, not advanced: 40 before the tick becomes 1 after it, in both
        // frames.
        GEngineTickCount = 40;
        GTickStages.clear();
        Ui.Calls.clear();
        Tick();
        EXPECT_EQ(GTickStages, std::vector<std::string>{"Tick Current 2"});
        EXPECT_EQ(Ui.Calls.back(), "TickUi");
        EXPECT_EQ(GEngineTickCount, 1u);
        // The travel counts as started although the relaunch hook was not called, and the URL
        // waiting on the viewport is not used.
        EXPECT_EQ(GTravelStarted, 1);
        EXPECT_TRUE(GTravelRelaunches.empty());
    }
}

TEST_F(GameEngineFrame, APendingSaveOrLoadRunsOneATickAndMarksItsOutcome)
{
    // The save has bit 0x4 and the load has bit 0x8; each must clear its own bit on success and
    // leave the other. Bit 0x100 belongs to neither and has to last through both.
    Access.SaveLoadStatus = 0x4 | 0x8 | 0x100;
    // Either outcome removes the low two request bits and leaves the rest: 0x43 becomes 0x40 after
    // the save.
    Access.SaveLoadRequest = 0x1 | 0x2 | 0x40;
    Access.SaveLoadParameter = 12;
    Engine->SaveFileName = FString("MC0:/Save.sav");
    // Both are pending at once, which is what shows the order: one tick takes the save and leaves
    // the load for the next.
    Engine->PendingSave = Engine->PendingLoad = 1;

    // The save goes first; it answers success and writes nothing.
    Tick();
    EXPECT_EQ(Engine->PendingSave, 0);
    EXPECT_EQ(Engine->PendingLoad, 1);
    EXPECT_EQ(Access.SaveLoadStatus, 0x8u | 0x100u);
    // The marker goes into the level info, where it can be read after the access object's request
    // has been cleared.
    EXPECT_EQ(Info->SavedGameFlags, LVS_Saved);
    EXPECT_EQ(Access.SaveLoadRequest, 0x40u);
    EXPECT_EQ(Access.SaveLoadParameter, 0);
    EXPECT_EQ(GSaveStateDone, 1);
    EXPECT_EQ(GLoadingSavedGame, 0);
    EXPECT_TRUE(Engine->Commands.empty());

    // Then the load: an "MC" name is kept, and the load travels to the last map.
    Engine->LastURL = FURLRecord("Last.vnt");
    Access.SaveLoadRequest = 0x3;
    // Reset so that the check after the next tick sees the load set it, not the value the save
    // left.
    GSaveStateDone = 0;
    Tick();
    EXPECT_EQ(Engine->PendingLoad, 0);
    EXPECT_EQ(GLoadingSavedGame, 1);
    EXPECT_STREQ(*Engine->SaveFileName, "MC0:/Save.sav");
    EXPECT_EQ(Access.SaveLoadStatus, 0x100u);
    EXPECT_EQ(Access.SaveLoadRequest, 0u);
    EXPECT_EQ(GSaveStateDone, 1);
    // The load does not swap levels itself. It issues a travel command to the map of LastURL, and
    // the save's name stays in SaveFileName for whoever loads it.
    EXPECT_EQ(Engine->Commands, std::vector<std::string>{"TRAVEL MAPNAME=Last.vnt"});
    Tick();
    EXPECT_EQ(GLoadingSavedGame, 0) << "only during the tick of the load";

    // Any other name is loaded as the empty one.
    Engine->SaveFileName = FString("ms0:/QuickSave.sav");
    Engine->PendingLoad = 1;
    Tick();
    EXPECT_STREQ(*Engine->SaveFileName, "");
}

TEST_F(GameEngineFrame, AFailedSaveSetsTheStatusBitAndNoMarker)
{
    // Neither hook fails in this program; the tick still reads their answers.
    auto* Failing = new (Pkg, N("FailingEngine")) UFailingSaveEngine;
    Failing->Level = Level;
    Failing->Client = Client;
    Failing->PendingSave = 1;
    Failing->UGameEngine::Tick(0.05f);
    // The opposite of a good save: bit 0x4 is set instead of cleared, and the level info gets no
    // saved marker.
    EXPECT_EQ(Access.SaveLoadStatus, 0x4u);
    EXPECT_EQ(Info->SavedGameFlags, 0u);
}

TEST_F(GameEngineFrame, ANegativeNetworkStatusOpensTheErrorPageOnce)
{
    FFakeUiHost Ui;
    FAdhocSwitchboard Board;
    FSwitchboardNetwork Net(Board, 1);
    FNetSession Session{};
    auto* Device = new (Pkg, N("FrameNet")) UNetworkDevice;
    // Puts this session, network and device in place for the length of the test. It is declared
    // after them, so it is undone while they still exist.
    FNetConsoleScope Scope(&Session, &Net, Device);
    Engine->NetworkDevice = Device;

    // Outside a running game the status is the start time-out.
    const struct
    {
        u32 LevelFlags;
        u32 GameFlags;
        bool Opens;
    } Cases[] = {{LVF_MenuLevel, 0, false}, {0, GAME_NetworkCheckOff, false}, {0, 0, !GBuildSinglePlayer}};
    for (const auto& Case : Cases)
    {
        Info->LevelFlags = Case.LevelFlags;
        Game->GameFlags = Case.GameFlags;
        Ui.OpenedPages.clear();
        Tick();
        EXPECT_EQ(Ui.OpenedPages.size(), Case.Opens ? 1u : 0u);
    }
    EXPECT_GT(Net.Ticks, 0) << "the network ticks between the stages";
    // The single-player program checks no network game.
    if (GBuildSinglePlayer)
    {
        EXPECT_EQ(GNetworkErrorShown, 0);
        // The device is detached on both ways out, because the session and network behind it end
        // with this body.
        Engine->NetworkDevice = nullptr;
        return;
    }
    EXPECT_EQ(Ui.OpenedPages, std::vector<std::string>{"P_NetworkError"});
    // The page receives the network status itself as its parameter; -9 is the start time-out.
    EXPECT_EQ(Ui.PageParameter, -9);
    EXPECT_EQ(GNetworkErrorShown, 1);
    Ui.OpenedPages.clear();
    // The status is still negative in this tick; the shown mark alone keeps the page from being
    // opened again.
    Tick();
    EXPECT_TRUE(Ui.OpenedPages.empty());
    Engine->NetworkDevice = nullptr;
}

// A game that switches the network check off has ended its match: the
// barrier waits a quarter of a second at most for a silent peer (gone after
// the match, say), not its 21 resends, then ends the exchange, and no error
// follows; the next frames wait for nothing.
TEST_F(GameEngineFrame, AMatchTheGameEndedWaitsOnThePeerNoMore)
{
    // With a manual clock, time passes only when the code under test waits, so the length of the
    // barrier's wait can be measured closely.
    host::ScopedManualClock Clock{1000000000};
    FFakeUiHost Ui;
    FAdhocSwitchboard Board;
    // The second console has an address on the board but is never run, which makes it the silent
    // peer.
    FSwitchboardNetwork Net(Board, 1), Other(Board, 2);
    FNetSession Session{};
    ResetTestSession(Session);
    auto* Device = new (Pkg, N("EndedMatchNet")) UNetworkDevice;
    FNetConsoleScope Scope(&Session, &Net, Device);
    Engine->NetworkDevice = Device;
    // The session needs this console as its local peer and one remote peer; without the remote one
    // the barrier would have nobody to wait for.
    FNetPeer* Local = Session.AddPeer();
    Local->SetAddress(Net.Local);
    Local->SetLocal(1);
    Session.AddPeer()->SetAddress(Other.Local);
    // Made here and deleted at the end of the test, while the network its channels were opened on
    // still exists.
    Device->Sync = new FLockstepSync;
    OpenSwitchboardChannels(*Device->Sync, Net);
    Device->Sync->SetState(SYNC_InGame);
    // Neither a menu level nor a switched-off check, so the first tick has no reason to end the
    // match.
    Info->LevelFlags = 0;
    Game->GameFlags = 0;
    Tick();
    EXPECT_EQ(Device->Sync->State, SYNC_InGame) << "the match runs on while the game says nothing";
    Game->GameFlags = GAME_NetworkCheckOff;
    Tick();
    // The tick only marks the match as over; the exchange ends in the next barrier. The
    // single-player program checks no network game and sets no mark.
    EXPECT_EQ(Device->Sync->bMatchOver, !GBuildSinglePlayer);
    if (!GBuildSinglePlayer)
    {
        uint64_t Before = host::Clock().NowMicroseconds();
        Device->WaitFrameBarrier();
        // A quarter of a second is 250000 microseconds, and the upper bound allows 10000 more for
        // the step in which the wait ends.
        EXPECT_GE(host::Clock().NowMicroseconds() - Before, 250000u);
        EXPECT_LT(host::Clock().NowMicroseconds() - Before, 260000u) << "the barrier waited on the peer";
        EXPECT_EQ(Device->IsInGame(), 0);
        EXPECT_EQ(Device->Sync->Error, SERR_None);
        Before = host::Clock().NowMicroseconds();
        Device->WaitFrameBarrier();
        // Exact equality: once the exchange has ended, the barrier returns without letting the
        // clock move.
        EXPECT_EQ(host::Clock().NowMicroseconds(), Before);
        Tick();
        EXPECT_TRUE(Ui.OpenedPages.empty());
    }
    // The device still points at this object, so the pointer is cleared straight after the
    // deletion.
    delete Device->Sync;
    Device->Sync = nullptr;
    Engine->NetworkDevice = nullptr;
}

TEST_F(GameEngineFrame, TheLoneViewportReleasesItsPointerWhileUnfocusedOrPaused)
{
    auto* Lone = new (Pkg, N("LoneViewport")) UCaptureLoneViewport;
    Client->Viewports.Empty();
    Client->Viewports.AddItem(Lone);
    Client->CaptureMouse = 1;
    Tick();
    // The tick pauses the viewport's input by setting bit 0x2 in its player flags, in addition to
    // releasing the pointer.
    EXPECT_EQ(Lone->PlayerFlags & 0x2, 0x2u);
    EXPECT_EQ(Lone->Captures, std::vector<s32>{0});
    // CaptureFlag remembers that the pointer was released. It is what makes the next tick skip the
    // release, so Captures keeps its single 0.
    EXPECT_EQ(Engine->CaptureFlag, 1);
    Tick();
    EXPECT_EQ(Lone->Captures, std::vector<s32>{0}) << "released once";
    // Focus back and no pause: captured again.
    Lone->PlayerFlags = 0;
    auto* Focused = new (Pkg, N("FocusedViewport")) UTestViewport;
    // Replaces the entry in place, so the client still has one viewport and the lone-viewport path
    // is taken again.
    Client->Viewports[0] = Focused;
    Tick();
    EXPECT_EQ(Engine->CaptureFlag, 0);
    // Two viewports: the flag is only cleared.
    Engine->CaptureFlag = 1;
    Client->Viewports.AddItem(Other);
    Tick();
    EXPECT_EQ(Engine->CaptureFlag, 0);
}

TEST_F(GameEngineFrame, PostInitGivesTheInputModesThePlayersFlagsThePagesAndTheSound)
{
    FFakeUiHost Ui;
    GViewports[0] = Viewport;
    GViewports[1] = Other;
    // The second controller has a class of its own, so each player's events are recorded and
    // checked separately.
    UClass* OtherClass =
        MakeRecordingClass("FramePC2", {"ResetLocalAndMasterFlags"}, ATestPlayerController::StaticClass());
    auto* Second = static_cast<APlayerController*>(Spawn(OtherClass, "SecondController"));
    Second->LevelInfo = Info;
    GPlayerControllers[0] = Controller;
    GPlayerControllers[1] = Second;
    auto* Audio = new (Pkg, N("PostInitAudio")) UFakeAudioSubsystem;
    Engine->Audio = Audio;
    auto* Device = new (Pkg, N("PostInitSave")) UStageSaveDevice;
    Engine->SaveGameDevice = Device;
    Info->SoundMapName = FString("Sounds01");
    // InputMode -1 is a value PostInit does not give, so it tells an untouched viewport from one
    // that was set.
    for (UViewport* Each : {static_cast<UViewport*>(Viewport), static_cast<UViewport*>(Other)})
        Each->LocalInput = 1, Each->InputMode = -1;

    Engine->PostInit();
    if (GBuildSinglePlayer)
    {
        // One player: the viewports keep their input, no player's flags are reset.
        EXPECT_EQ(Viewport->InputMode, -1);
        EXPECT_EQ(Other->InputMode, -1);
        EXPECT_EQ(Other->LocalInput, 1);
        EXPECT_TRUE(EventsOf(Controller).empty());
        EXPECT_TRUE(EventsOf(Second).empty());
    }
    else
    {
        // Without a network launch the first viewport gets the input and the second is turned off
        // entirely, with mode 0 and no local input.
        EXPECT_EQ(Viewport->InputMode, 1);
        EXPECT_EQ(Other->InputMode, 0);
        EXPECT_EQ(Other->LocalInput, 0);
        EXPECT_EQ(EventsOf(Controller), std::vector<std::string>{"ResetLocalAndMasterFlags"});
        EXPECT_EQ(EventsOf(Second), std::vector<std::string>{"ResetLocalAndMasterFlags"});
    }
    EXPECT_EQ(Ui.OpenedPages, std::vector<std::string>{"P_Hud"});
    // The text scene depends on the language: its extension is put between "hv_strings_" and
    // ".pyb", and the scene is loaded before the other UI calls.
    EXPECT_EQ(Ui.Calls[0], "LoadUiScene hv_strings_" + std::string(UObject::GetLanguageExt()) + ".pyb");
    // The exact list fixes both which audio slots PostInit calls and their order; one more call or
    // a swap would fail here.
    EXPECT_EQ(Audio->SlotsCalled(), (std::vector<s32>{31, 48, 39, 49}));
    EXPECT_EQ(Audio->SoundMaps, std::vector<std::string>{"Sounds01"});
    EXPECT_EQ(Device->Transfers, std::vector<s32>{1});
    // One entry holding the empty text: the device is told of a map even though no map name has
    // been set in this fixture.
    EXPECT_EQ(Device->CurrentMaps, std::vector<std::string>{""});

    // The menu level opens the main menu with an active profile, else the
    // press-start page.
    Info->LevelFlags = LVF_MenuLevel;
    // The same engine goes through PostInit again for each answer, so the pages are cleared first
    // and the choice can depend on nothing but the profile.
    for (s32 Active : {1, 0})
    {
        Ui.OpenedPages.clear();
        Device->ProfileActive = Active;
        Engine->PostInit();
        EXPECT_EQ(Ui.OpenedPages, std::vector<std::string>{Active ? "P_MainMenu" : "P_PressStart"});
    }
}

TEST_F(GameEngineFrame, PostInitGivesTheViewportsTheirInputByLaunchModeAndMasterMark)
{
    // The table expects two players, which the single-player program does not have, so the test
    // runs only in a multiplayer build.
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    GViewports[0] = Viewport;
    GViewports[1] = Other;
    FAdhocSwitchboard Board;
    FSwitchboardNetwork Net(Board, 1);
    FNetSession Session{};
    Session.PeerCount = 2;
    auto* Device = new (Pkg, N("PostInitNet")) UNetworkDevice;
    FNetConsoleScope Scope(&Session, &Net, Device);
    Engine->NetworkDevice = Device;
    // The joining console plays player 1: its controller decides.
    auto* Joiner = new (Pkg, N("JoinerController")) ATestPlayerController;
    Joiner->LevelInfo = Info;
    Other->Actor = Joiner;
    // The local player's viewport gets mode 1 and local input. The other one gets mode 2 in a
    // network launch and 0 without one. Mode 1 makes viewport 0 local, mode 2 makes it viewport 1,
    // and mode 3 decides by the master mark: master 0 gives modes 2 and 1. The player list is
    // handed over only in a network launch.
    const struct
    {
        s32 Mode;
        u8 Master;
        s32 Modes[2];
        s32 Local[2];
        s32 Lists;
    } Cases[] = {
        {0, 1, {1, 0}, {1, 0}, 0}, {1, 1, {1, 2}, {1, 0}, 2}, {2, 0, {2, 1}, {0, 1}, 2},
        {3, 1, {1, 2}, {1, 0}, 2}, {3, 0, {2, 1}, {0, 1}, 2},
    };
    for (const auto& Case : Cases)
    {
        GNetLaunchMode = Case.Mode;
        Session.Peers[0].SetMaster(Case.Master);
        Game->Lists = 0;
        // Each row must start from the same state, because the row before has switched off one
        // viewport's local input.
        for (UViewport* Each : {static_cast<UViewport*>(Viewport), static_cast<UViewport*>(Other)})
            Each->LocalInput = 1, Each->InputMode = -1;
        Engine->PostInit();
        EXPECT_EQ(Viewport->InputMode, Case.Modes[0]) << Case.Mode << " " << int(Case.Master);
        EXPECT_EQ(Other->InputMode, Case.Modes[1]) << Case.Mode << " " << int(Case.Master);
        EXPECT_EQ(Viewport->LocalInput, Case.Local[0]) << Case.Mode;
        EXPECT_EQ(Other->LocalInput, Case.Local[1]) << Case.Mode;
        EXPECT_EQ(Game->Lists, Case.Lists) << "before and after the players' flags";
        if (Case.Lists)
        {
            // The list is as long as the session's PeerCount, set to 2 above.
            EXPECT_EQ(Game->PeerCount, 2);
        }
    }
    Engine->NetworkDevice = nullptr;
}

// A render device that notes the canvas lists it is given.
class UCanvasListDevice : public UNullRenderDevice
{
    DECLARE_CLASS(UCanvasListDevice, UNullRenderDevice, 0, Core)
public:
    UCanvasListDevice() {}
    void DrawCanvasList(UCanvas*, void* List) override { Lists.push_back(List); }
    std::vector<void*> Lists;
};

// A HUD that can be created for the test and serves as the base of the recording class, which adds
// the events to log.
class AFrameDrawHUD : public TNeutralActorSlots<AHUD>
{
    DECLARE_CLASS(AFrameDrawHUD, AHUD, 0, Core)
public:
    AFrameDrawHUD() {}
};

// Sets up one viewport with its world and a render device that records its calls, and draws
// through the game engine. The globals that decide whether and what to draw are saved and
// restored, and the device's call list, the fake interface's clears and PresentPending are the
// results its tests read.
class GameEngineDraw : public EventRecorderTest
{
protected:
    void SetUp() override
    {
        EventRecorderTest::SetUp();
        World = std::make_unique<FRenderViewWorld>(Pkg, "GD");
        SavedRunning = GMainLoopRunning;
        SavedDraw = GDrawEnabled;
        SavedZone = GRememberedViewZone;
        SavedLaunch = GNetLaunchMode;
        SavedAccess = GPlayerControllerAccess;
        GPlayerControllerAccess = &Access;
        // Nothing is drawn while this is 0, so every test would otherwise end with empty records.
        GMainLoopRunning = 1;
        Engine = new (Pkg, N("DrawEngine")) UFakeEngine;
        Device = new (Pkg, N("DrawDevice")) UCanvasListDevice;
        World->Viewport->RenderDevice = Device;
        World->Controller->DisplayFlags |= PDF_NoWorld; // the level frame has its own tests
        World->Controller->LevelInfo = World->Info;
        World->Controller->Level = World->Level;
        // Zone 0 at the start makes a change to zone 1 visible as proof that the scene was drawn.
        GRememberedViewZone = 0;
    }
    void TearDown() override
    {
        GMainLoopRunning = SavedRunning;
        GDrawEnabled = SavedDraw;
        GRememberedViewZone = SavedZone;
        GNetLaunchMode = SavedLaunch;
        GPlayerControllerAccess = SavedAccess;
        // One test attaches a network device whose session has already ended by now, so it is
        // detached before the objects are torn down.
        Engine->NetworkDevice = nullptr;
        // The world's objects were made in the base fixture's package, so the world is released
        // before the base takes that away.
        World.reset();
        EventRecorderTest::TearDown();
    }
    // Blit decides whether a present is owed: 1 leaves PresentPending set for the next draw to
    // carry out, and 0 leaves it clear.
    void Draw(s32 Blit = 1) { Engine->UGameEngine::DrawViewport(World->Viewport, Blit, nullptr, nullptr); }
    // The camera stands in zone 1 (in front of the model's node), whose zone
    // info is World->FrontZone.
    void StandInFrontZone() { World->Controller->Location = FVector{200.0f, 0.0f, 0.0f, 0.0f}; }

    std::unique_ptr<FRenderViewWorld> World;
    FTestControllerAccess Access;
    UFakeEngine* Engine = nullptr;
    UCanvasListDevice* Device = nullptr;
    s32 SavedRunning = 0, SavedDraw = 0, SavedZone = 0, SavedLaunch = 0;
    FPlayerControllerAccess* SavedAccess = nullptr;
};

TEST_F(GameEngineDraw, NothingIsDrawnOutsideTheMainLoopOrWhileDrawingIsOff)
{
    for (s32 Running : {0, 1})
    {
        GMainLoopRunning = Running;
        // Each pass breaks just one of the two conditions: first the loop is stopped with drawing
        // on, then the loop runs with drawing off.
        GDrawEnabled = !Running;
        Draw();
        EXPECT_TRUE(Device->Calls.empty());
        EXPECT_EQ(Engine->PresentPending, 0);
    }
}

TEST_F(GameEngineDraw, TheSceneFrameClearsByTheZoneRemembersItAndPresentsAtTheNextDraw)
{
    StandInFrontZone();
    // A value to compare with afterwards: the draw must leave the level's render mode as it found
    // it.
    World->Info->RenderMode = 3;
    FFakeRenderInterface& RI = Device->Interface;

    // A zone without fog clears depth only; the view's zone is remembered.
    Draw(1);
    EXPECT_EQ(Device->Calls, (std::vector<std::string>{"Lock", "Unlock"}));
    ASSERT_FALSE(RI.Clears.empty());
    // The first member tells whether colour is cleared and the last whether depth is, so 0 and 1
    // mean depth only.
    EXPECT_EQ(RI.Clears[0], (FFakeRenderInterface::FClearCall{0, FColor{0, 0, 0, 0}, 1}));
    EXPECT_EQ(GRememberedViewZone, 1);
    EXPECT_EQ(RI.CountOf(70), 1) << "the overlays";
    EXPECT_EQ(Engine->PresentPending, 1);
    EXPECT_EQ(World->Info->RenderMode, 3);

    // A fogged zone clears colour and depth with its fog colour; the blit of
    // the last draw is presented first.
    World->FrontZone->ZoneFlags |= 0x4;
    World->FrontZone->FogColor = FColor{10, 20, 30, 40};
    RI.Clears.clear();
    Device->Calls.clear();
    Draw(0);
    // The present belongs to the previous Draw(1) and comes before the lock, so a finished frame
    // is shown only when the next one starts.
    EXPECT_EQ(Device->Calls, (std::vector<std::string>{"Present", "Lock", "Unlock"}));
    EXPECT_EQ(RI.Clears[0], (FFakeRenderInterface::FClearCall{1, FColor{10, 20, 30, 40}, 1}));
    EXPECT_EQ(Engine->PresentPending, 0);

    // The controller's no-clear bit: colour only, black.
    Access.SaveLoadStatus = 0x10;
    RI.Clears.clear();
    Draw(0);
    EXPECT_EQ(RI.Clears[0], (FFakeRenderInterface::FClearCall{1, FColor{0, 0, 0, 0}, 0}));

    // A refused lock draws nothing and leaves the present as it was.
    Device->RefuseFrames = true;
    Device->Calls.clear();
    // An arbitrary marker: if a refused frame still looked up the view's zone, it would become 1.
    GRememberedViewZone = 7;
    Draw(1);
    EXPECT_EQ(Device->Calls, std::vector<std::string>{"Lock"});
    // Draw(1) would normally leave a present owed, but with the lock refused no new frame exists
    // to be shown.
    EXPECT_EQ(Engine->PresentPending, 0);
    EXPECT_EQ(GRememberedViewZone, 7);
}

// The sprites and sparks take their vertices from the dynamic pool, which
// holds a frame's worth: each draw starts it empty again, or a second of
// particles would fill it for good and nothing would show after that.
TEST_F(GameEngineDraw, EachDrawStartsTheDynamicVertexPoolEmpty)
{
    StandInFrontZone();
    for (bool bRefused : {false, true})
    {
        // The last frame's particles left the pool nearly full.
        ASSERT_NE(AllocateDynamicVertices(kDynamicVertexPoolBytes - 144), nullptr);
        // Proves the set-up: at most 144 bytes are left, so a request for 145 must fail.
        ASSERT_EQ(AllocateDynamicVertices(145), nullptr);
        // A viewport that cannot be locked draws nothing, but the reset
        // comes before the lock.
        Device->RefuseFrames = bRefused;
        Draw();
        // A request for the whole pool can succeed only when nothing else has been taken from it.
        EXPECT_NE(AllocateDynamicVertices(kDynamicVertexPoolBytes), nullptr)
            << (bRefused ? "refused lock" : "drawn frame") << ": the pool is not empty after the draw";
        // The check above has just filled the pool, so it is emptied for the next pass and for
        // later tests.
        ResetDynamicVertexPool();
    }
}

TEST_F(GameEngineDraw, ATimedOutNetworkGameDrawsABlackFrameUnderItsOverlays)
{
    FAdhocSwitchboard Board;
    FSwitchboardNetwork Net(Board, 1);
    FNetSession Session{};
    auto* Network = new (Pkg, N("DrawNet")) UNetworkDevice;
    FNetConsoleScope Scope(&Session, &Net, Network);
    Engine->NetworkDevice = Network;
    Network->bStartTimedOut = 1; // the status reads -9
    FFakeRenderInterface& RI = Device->Interface;
    StandInFrontZone();

    // Only in a network launch.
    for (s32 Mode : {0, 3})
    {
        GNetLaunchMode = Mode;
        GRememberedViewZone = 0;
        RI.Clears.clear();
        RI.Calls.clear();
        Draw();
        const bool bBlack = Mode != 0;
        EXPECT_EQ(RI.CountOf(70), 1) << Mode << ": the overlays (the error box) are drawn either way";
        // The black frame skips the scene, so the remembered zone keeps the 0 set above.
        EXPECT_EQ(GRememberedViewZone, bBlack ? 0 : 1) << Mode;
        if (bBlack)
        {
            // The last clear counts here, because it is the one that remains under the overlays.
            // Colour and depth are both cleared, with alpha 255.
            EXPECT_EQ(RI.Clears.back(), (FFakeRenderInterface::FClearCall{1, FColor{0, 0, 0, 255}, 1}));
        }
    }
}

TEST_F(GameEngineDraw, TheCanvasModeWordDrawsTheCanvasListInsteadOfTheScene)
{
    UClass* HudClass = MakeRecordingClass("DrawHUD", {"PostRender"}, AFrameDrawHUD::StaticClass());
    AHUD* HUD = static_cast<AHUD*>(Spawn(HudClass, "DrawHUDActor"));
    HUD->LevelInfo = World->Info;
    // Script events have to be enabled on the level info that the HUD refers to, so that its
    // PostRender can be raised and recorded.
    World->Info->ModeFlags |= LIF_EventsEnabled;
    World->Controller->MyHUD = HUD;
    UCanvas* Canvas = World->Canvas;
    static u32 ListWord = 0; // static data loads low: its address fits the word
    // Word 0 carries the address of the list and word 1 is the switch that selects it over the
    // scene.
    Canvas->CanvasWordsB[0] = appPointerToWord(&ListWord);
    Canvas->CanvasWordsB[1] = 1;
    Draw();
    EXPECT_EQ(EventsOf(HUD), std::vector<std::string>{"PostRender"});
    // The device must receive the very address stored in the canvas word, so the conversion to a
    // word and back loses nothing.
    EXPECT_EQ(Device->Lists, std::vector<void*>{&ListWord});
    EXPECT_EQ(Device->Interface.CountOf(70), 0) << "no scene, no overlays";
    // Switched off again so that the canvas no longer refers to a list while the world is torn
    // down.
    Canvas->CanvasWordsB[1] = 0;
}
} // namespace
