// The game engine's construction and exit, the players' launch flags and
// their login through the viewports (one in the single-player program), and the audio subsystem's creation.
#include "engine/runtime/tests/support/input_fixture.h"

#include "core/base/program_variant.h"
#include "core/package/linker.h"
#include "core/text/parse.h"
#include "engine/actor/tests/support/test_actor.h"
#include "engine/mesh/tests/support/fake_audio_subsystem.h"
#include "engine/actor/map_list.h"
#include "engine/render/light_render_record.h"
#include "engine/runtime/devices.h"
#include "engine/runtime/engine.h"
#include "engine/runtime/net_session.h"
#include "engine/runtime/tests/support/null_render_device.h"
#include "engine/runtime/viewport.h"
#include "engine/world/level.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Answers every login with the controller of the player's index and records
// the flags it was given.
class AFlagLoginGame : public TNeutralActorSlots<AGameInfo>
{
    DECLARE_CLASS(AFlagLoginGame, AGameInfo, 0, Core)
public:
    AFlagLoginGame() {}
    // Function is not looked at, so an event that carries parameters is read as a login.
    // PlayerIndex must be 0 or 1 because it indexes Answers directly.
    void CallEvent(UFunction* Function, void* Parms) override
    {
        (void)Function;
        if (!Parms) return;
        auto* Login = static_cast<FLoginParms*>(Parms);
        Flags.push_back({Login->PlayerIndex, Login->PlayerFlag});
        // The engine receives the new player's controller through Result; an entry left null would
        // be a login without a controller.
        Login->Result = Answers[Login->PlayerIndex];
    }
    APlayerController* Answers[2] = {};
    std::vector<std::pair<s32, s32>> Flags;
};

// Counts the windows opened instead of opening one, so a test can tell which players' viewports
// the engine brought up.
class UCountingViewport : public UInputTestViewport
{
    DECLARE_CLASS(UCountingViewport, UInputTestViewport, 0, Core)
public:
    UCountingViewport() {}
    void OpenWindow() override { Windows++; }
    s32 Windows = 0;
};

// Registers or refuses as the test says.
class URefusingAudio : public UFakeAudioSubsystem
{
    DECLARE_CLASS(URefusingAudio, UFakeAudioSubsystem, 0, Core)
public:
    URefusingAudio() {}
    s32 RegisterGlobalInstance() override { return Accept; }
    // Static because the engine makes the object itself from the configured class name, so the
    // answer has to be set before an instance exists.
    static inline s32 Accept = 1;
};

// Points the engine's global session at a member of the fixture and saves the launch mode,
// viewports and controllers. TearDown puts them all back, because the globals would otherwise go
// on pointing at objects of a finished test.
class GameEngine : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        SavedMode = GNetLaunchMode;
        SavedSession = GNetSession;
        std::copy(std::begin(GViewports), std::end(GViewports), SavedViewports);
        std::copy(std::begin(GPlayerControllers), std::end(GPlayerControllers), SavedControllers);
        GNetSession = &Session;
        Session.PeerCount = 1;
    }
    void TearDown() override
    {
        GNetLaunchMode = SavedMode;
        GNetSession = SavedSession;
        std::copy(std::begin(SavedViewports), std::end(SavedViewports), GViewports);
        std::copy(std::begin(SavedControllers), std::end(SavedControllers), GPlayerControllers);
        InputTest::TearDown();
    }
    FNetSession Session{};
    s32 SavedMode = 0;
    FNetSession* SavedSession = nullptr;
    UViewport* SavedViewports[2] = {};
    APlayerController* SavedControllers[2] = {};
};

TEST_F(GameEngine, LaunchFlagsFollowTheLaunchModeAndTheHostingConsole)
{
    // Modes 0 and 2 make player 1 the flagged one and mode 1 makes it player 0, whatever the
    // master mark says. Modes 1 and 2 are given the mark that would lead the other way if it were
    // followed. Mode 3 follows the mark: master 1 gives flags 1 and 0, master 0 gives 0 and 1.
    const struct
    {
        s32 Mode;
        u8 Master;
        s32 Player0, Player1;
    } Cases[] = {{0, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 1, 0}, {2, 1, 0, 1}, {3, 1, 1, 0}, {3, 0, 0, 1}};
    for (const auto& Case : Cases)
    {
        GNetLaunchMode = Case.Mode;
        Session.Peers[0].SetMaster(Case.Master);
        Session.SetHosting(!Case.Master); // what the relaunch left is not used
        EXPECT_EQ(PlayerLaunchFlag(0), Case.Player0) << Case.Mode << " " << int(Case.Master);
        EXPECT_EQ(PlayerLaunchFlag(1), Case.Player1) << Case.Mode << " " << int(Case.Master);
        if (Case.Mode == 3)
        {
            // In mode 3, asking for the flags also rewrites the hosting mark from the master mark.
            // With master 1, hosting starts as 0 above and must read 1 here.
            EXPECT_EQ(Session.IsHosting(), Case.Master);
        }
    }
}

TEST_F(GameEngine, ThePlayersLogInThroughTheirViewports)
{
    auto* LoginGame = new (Pkg, N("FlagLoginGame")) AFlagLoginGame;
    // The game is reached through the level info, so the level needs it in its actor list; it is
    // added only when the list is empty.
    if (Level->Actors.Num() == 0) Level->Actors.AddItem(Info);
    Info->Game = LoginGame;
    UCountingViewport* Viewports[2];
    for (s32 i = 0; i < 2; i++)
    {
        Viewports[i] = new (Pkg, N(("Player" + std::to_string(i)).c_str())) UCountingViewport;
        Viewports[i]->Input = MakeInput(UInput::StaticClass());
        // The engine is to take up these viewports, as the window counts and input links checked
        // below are read from the same objects.
        GViewports[i] = Viewports[i];
        LoginGame->Answers[i] = new (Pkg, N(("PC" + std::to_string(i)).c_str())) APlayerController;
        LoginGame->Answers[i]->Level = Level;
    }
    // Slot 1 starts filled so that the single-player case proves something: there it must be null
    // afterwards, while two players leave the same controller in place.
    GPlayerControllers[1] = LoginGame->Answers[1];
    Engine->Level = Level;
    // A joining console: the multiplayer program's player 1 is the local
    // one; the single-player program's one player is local whatever the mode.
    GNetLaunchMode = 2;
    Engine->CreateViewports(FURLRecord("Map.vnt"));

    const s32 Players = GBuildSinglePlayer ? 1 : 2;
    EXPECT_EQ(EnginePlayerCount(), Players);
    using FFlags = std::vector<std::pair<s32, s32>>;
    // Mode 2 flags player 1, giving the pairs (0, 0) and (1, 1). With a single player the same
    // mode gives just (0, 1).
    EXPECT_EQ(LoginGame->Flags, (GBuildSinglePlayer ? FFlags{{0, 1}} : FFlags{{0, 0}, {1, 1}}));
    for (s32 i = 0; i < 2; i++)
    {
        const bool Made = i < Players;
        // In the single-player program the second pass checks that player 1 was left out
        // altogether: no controller, no window and no local input.
        EXPECT_EQ(GPlayerControllers[i], Made ? LoginGame->Answers[i] : nullptr) << i;
        EXPECT_EQ(Viewports[i]->Windows, Made ? 1 : 0) << i;
        EXPECT_EQ(Viewports[i]->LocalInput, Made ? 1 : 0) << i;
        if (Made)
        {
            EXPECT_EQ(Viewports[i]->Input->Viewport, Viewports[i]);
            EXPECT_EQ(Viewports[i]->InputMode, 1);
        }
    }
    // The first player gets the local player's light, which the map load
    // could not make before the viewports existed.
    ASSERT_NE(GLocalPlayerLight, nullptr);
    EXPECT_EQ(GLocalPlayerLight->Actor, Viewports[0]->Actor);
    // The light is global and refers to this test's controller, so it has to go before the
    // fixture's objects do.
    ReleaseLocalPlayerLight();
}

TEST_F(GameEngine, ConstructionExitAndTheAudioSubsystem)
{
    auto* Made = new (Pkg, N("MadeEngine")) UFakeEngine;
    EXPECT_EQ(Made->StatFps, 3);
    EXPECT_TRUE(Made->LastURL.bValid);

    // Sound off: only the viewport is kept.
    Made->UseSound = 0;
    Made->CreateAudioSubsystem(Viewport);
    // The viewport is stored even though no subsystem is made, so the step that keeps it does not
    // depend on the sound setting.
    EXPECT_EQ(Made->AudioViewport, Viewport);
    EXPECT_EQ(Made->Audio, nullptr);

    // A refusing device is deleted; an accepting one stays.
    URefusingAudio::StaticClass();
    Cache.SetString("Engine.Engine", "AudioDevice", "Core.RefusingAudio", "System");
    Made->UseSound = 1;
    // Both outcomes run on one engine: Accept 0 must leave Audio null, and Accept 1 must then make
    // a new subsystem in the same slot.
    URefusingAudio::Accept = 0;
    Made->CreateAudioSubsystem(Viewport);
    EXPECT_EQ(Made->Audio, nullptr);
    URefusingAudio::Accept = 1;
    Made->CreateAudioSubsystem(Viewport);
    ASSERT_NE(Made->Audio, nullptr);
    EXPECT_TRUE(Made->Audio->IsA(URefusingAudio::StaticClass()));

    // "NOSOUND" on the command line keeps sound off.
    Made->Audio = nullptr;
    const std::string SavedLine = appGetCommandLine();
    appSetCommandLine("Map.vnt -NOSOUND");
    Made->CreateAudioSubsystem(Viewport);
    EXPECT_EQ(Made->Audio, nullptr);
    appSetCommandLine(SavedLine.c_str());

    // Exit deletes the render device.
    Made->RenderDevice = new (Pkg, N("ExitDevice")) UNullRenderDevice;
    // The qualified name calls the game engine's own Exit, whatever the fake engine may override.
    Made->UGameEngine::Exit();
    EXPECT_EQ(Made->RenderDevice, nullptr);
}

// Hands out the viewports the test made, in order, as the console client
// makes its new ones.
class UStartClient : public UTestClient
{
    DECLARE_CLASS(UStartClient, UTestClient, 0, Core)
public:
    UStartClient() {}
    // The requested name is ignored. Made indexes Ready, which holds two entries, so a test must
    // reset Made and may have at most two viewports made.
    UViewport* NewViewport(FName) override
    {
        UViewport* Next = Ready[Made++];
        Viewports.AddItem(Next);
        return Next;
    }
    // Static for the same reason as the audio class's Accept: the engine builds the client from
    // its configured name.
    static inline UViewport* Ready[2] = {};
    static inline s32 Made = 0;
};

class UStartSaveDevice : public USaveGameDevice
{
    DECLARE_CLASS(UStartSaveDevice, USaveGameDevice, 0, Core)
public:
    UStartSaveDevice() {}
};

// Loads every map as the fixture's level.
class UStartEngine : public UFakeEngine
{
    DECLARE_CLASS(UStartEngine, UFakeEngine, 0, Core)
public:
    UStartEngine() {}
    // Nothing is read from disk: the map name is noted, and the prepared level becomes the
    // engine's current level as well as the return value.
    ULevel* LoadMap(const FURLRecord& URL, FString&) override
    {
        Maps.emplace_back(*URL.Map);
        Level = MapLevel;
        return MapLevel;
    }
    ULevel* MapLevel = nullptr;
    std::vector<std::string> Maps;
};

// A UI host the engine makes through GCreateUiHost.
s32 GMadeUiHosts = 0;
// The host is allocated with new and handed over to the engine, which deletes it when it is itself
// deleted. The counter shows that it is made just once.
FUiHost* MakeStartUiHost()
{
    GMadeUiHosts++;
    return new FFakeUiHost;
}

// Runs the whole start-up with every device named in the configuration by class, except the
// network device, which is left out to show that an unconfigured device stays null. Globals
// changed here are restored at the end of the body, not by the fixture.
TEST_F(GameEngine, TheStartUpMakesTheDevicesThePlayersTheUiAndTheSound)
{
    auto* LoginGame = new (Pkg, N("StartLoginGame")) AFlagLoginGame;
    if (Level->Actors.Num() == 0) Level->Actors.AddItem(Info);
    Info->Game = LoginGame;
    for (s32 i = 0; i < 2; i++)
    {
        auto* Made = new (Pkg, N(("StartViewport" + std::to_string(i)).c_str())) UCountingViewport;
        Made->Input = MakeInput(UInput::StaticClass());
        UStartClient::Ready[i] = Made;
        LoginGame->Answers[i] = new (Pkg, N(("StartPC" + std::to_string(i)).c_str())) APlayerController;
        LoginGame->Answers[i]->Level = Level;
    }
    // The counter is static and keeps its value between tests, so it must start at 0 for the first
    // viewport to be Ready[0].
    UStartClient::Made = 0;
    UStartClient::StaticClass();
    UStartSaveDevice::StaticClass();
    UNullRenderDevice::StaticClass();
    UFakeAudioSubsystem::StaticClass();
    Cache.SetString("Engine.Engine", "ViewportManager", "Core.StartClient", "System");
    Cache.SetString("Engine.Engine", "RenderDevice", "Core.NullRenderDevice", "System");
    Cache.SetString("Engine.Engine", "SaveGameDevice", "Core.StartSaveDevice", "System");
    Cache.SetString("Engine.Engine", "AudioDevice", "Core.FakeAudioSubsystem", "System");
    const FURLDefaults SavedDefaults = GURLDefaults;
    // The start-up address is built from these defaults, because the command line below names no
    // map: LocalMap is what makes LoadMap receive "Start.vnt".
    GURLDefaults.Protocol = "vantor";
    GURLDefaults.LocalMap = "Start.vnt";
    GURLDefaults.MapExt = "vnt";
    const std::string SavedLine = appGetCommandLine();
    appSetCommandLine("SERVER");
    auto* Started = new (Pkg, N("StartEngine")) UStartEngine;
    Started->MapLevel = Level;
    Started->UseSound = 1;
    FUiHost* SavedHost = GUiHost;
    UClient* SavedClient = GClient;
    // With no host present, the engine has to call GCreateUiHost to get one.
    GUiHost = nullptr;
    GCreateUiHost = &MakeStartUiHost;
    GMadeUiHosts = 0;

    Started->UGameEngine::Init();

    // "SERVER" alone browses to the start-up map.
    EXPECT_EQ(Started->Maps, std::vector<std::string>{"Start.vnt"});
    EXPECT_EQ(Started->Level, Level);
    ASSERT_NE(Started->Client, nullptr);
    EXPECT_TRUE(Started->Client->IsA(UStartClient::StaticClass()));
    EXPECT_EQ(Started->Client->Engine, Started);
    EXPECT_TRUE(Started->RenderDevice && Started->RenderDevice->IsA(UNullRenderDevice::StaticClass()));
    EXPECT_EQ(Started->NetworkDevice, nullptr) << "not configured";
    EXPECT_TRUE(Started->SaveGameDevice && Started->SaveGameDevice->IsA(UStartSaveDevice::StaticClass()));
    ASSERT_NE(Started->Client->InteractionMaster, nullptr);
    EXPECT_EQ(Started->Client->InteractionMaster->Client, Started->Client);
    // The single-player program makes one viewport and one player.
    EXPECT_EQ(Started->Client->Viewports.Num(), EnginePlayerCount());
    for (s32 i = 0; i < 2; i++)
    {
        const bool Made = i < EnginePlayerCount();
        EXPECT_EQ(GViewports[i], Made ? UStartClient::Ready[i] : nullptr);
        EXPECT_EQ(GPlayerControllers[i], Made ? LoginGame->Answers[i] : nullptr);
    }
    // The UI manager is made once, with the game scenes of a level.
    ASSERT_EQ(GMadeUiHosts, 1);
    auto* Ui = static_cast<FFakeUiHost*>(GUiHost);
    // The order matters as well as the set: the host is initialised before the three scenes are
    // loaded.
    EXPECT_EQ(Ui->Calls, (std::vector<std::string>{"InitUi", "LoadUiScene hv_common.pyb",
                                                   "LoadUiScene hv_hud.pyb", "LoadUiScene hv_pause.pyb"}));
    // The sound: the first viewport, the map change of the start map.
    auto* Audio = static_cast<UFakeAudioSubsystem*>(Started->Audio);
    ASSERT_NE(Audio, nullptr);
    EXPECT_EQ(Started->AudioViewport, GViewports[0]);
    EXPECT_EQ(Audio->MapChanges, std::vector<std::string>{"Start.vnt"});
    EXPECT_EQ(GLoadersDeleted, 1);
    EXPECT_EQ(GMapListBuilt, 1);

    // The engine deletes the UI manager it made.
    Started->Level = nullptr;
    UObject::DeleteObject(Started, 3);
    EXPECT_EQ(GUiHost, nullptr);

    ASSERT_NE(GLocalPlayerLight, nullptr);
    EXPECT_EQ(GLocalPlayerLight->Actor, LoginGame->Answers[0]);
    ReleaseLocalPlayerLight();
    GLoadersDeleted = 0;
    GClient = SavedClient;
    GCreateUiHost = nullptr;
    GUiHost = SavedHost;
    // Restored only after the engine is gone, because deleting an engine releases the URL
    // defaults.
    GURLDefaults = SavedDefaults;
    appSetCommandLine(SavedLine.c_str());
}
} // namespace
