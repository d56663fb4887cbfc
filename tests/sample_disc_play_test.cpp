// The program's entry run whole over the sample disc on the host's manual
// clock: in both name modes the box room loads as "MyLevel", both viewports'
// players log in through the game info's script "Login", the framework's
// and the game's classes carry their script parts from the disc at their
// native sizes, and the display list of the tenth frame, decoded as the GE
// walks it, stays within the list budget; a travel relaunches into the
// single-player program through a valid record, and ends the program
// without one; on the front-end map the menus reach the settings page, every
// menu and HUD cue has its sound, and the main theme sounds while the main
// menu is shown.

// The program entry (programs/program_entry.h), which the tests' program links.
#include "tests/support/sample_disc_launcher.h"

#include "core/package/linker.h"
#include "core/tests/support/build_matrix.h"
#include "engine/audio/audio_subsystem.h"
#include "engine/gameplay/info.h"
#include "engine/runtime/viewport.h"
#include "engine/world/level.h"
#include "framework/hud/hud.h"
#include "game/camera/camera_volume.h"
#include "game/camera/jump_anchor.h"
#include "game/camera/player_cam.h"
#include "game/creatures.h"
#include "game/game_rules.h"
#include "game/interactions.h"
#include "game/korvath.h"
#include "game/movie_player.h"
#include "game/player/character.h"
#include "game/player/energy_bank.h"
#include "game/player/player_controller.h"
#include "game/projectiles.h"
#include "game/spawning.h"
#include "game/turrets.h"
#include "platform/host/ge/ge_recorder.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_ctrl.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "tests/support/sample_disc_runs.h"
#include "tools/make_sample_disc/sample_disc.h"
#include "ui/menus/pages/front_end_pages.h"
#include "ui/menus/pages/in_game_pages.h"
#include "ui/menus/pages/save_pages.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/scene/ui_symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// What each played frame leaves, seen from the host-pipe poll at its end.
struct FPlayedFrame
{
    bool LevelIsMyLevel = false;
    bool PlayersLoggedIn = false;
    // The list queued last (the previous frame's), decoded.
    size_t QueuedListBytes = 0;
    bool QueuedListComplete = false;
    s32 BytesCounted = 0; // this frame's reservations
    // The engine classes the disc has script for, each at its native size
    // once its script part is loaded, and the game info's "Login" there.
    bool ScriptClassesLaidOutAsNative = false;
    // Every class of the game's table loaded from the disc's "Korvath.u"
    // over its native class, at its native size (empty: so; else the first
    // class that is not).
    std::string KorvathMisfit;
    // The UI's top page (0: none) and the host clock, in milliseconds.
    u32 TopPage = 0;
    u64 Milliseconds = 0;
    // The frames the audio sink has received that were not silent.
    u64 SoundingFrames = 0;
    // Empty when every cue of the UI's sound table has its sound, with the
    // sound engine's event of the level's sound map; else the first that
    // has not.
    std::string MissingCue;
};

// A native class and its record's size on this host.
struct FNativeSize
{
    UClass* (*Get)();
    size_t Size;
};
template <class... T> constexpr std::array<FNativeSize, sizeof...(T)> NativeSizes()
{
    return {FNativeSize{&T::StaticClass, sizeof(T)}...};
}

// The game package's class table, in its order.
constexpr auto KorvathNativeSizes =
    NativeSizes<ASpawnFountain, ARespawnGroupAI, AKVTBasicWalker, AKVTAbstractSkrel, AKVTAbstractTromk,
                AKVTAbstractBattleSuit, AKVTAbstractGrolm, AKVTAIProfessional, AKVTAbstractSimpleGroupTurret,
                AKVTAbstractTurret, AKVTAbstractStalactite, AKVTRobix, AKVTRobixPattern, AKVTBattleSuitLaser,
                AKVTDrumoBigShot, AKVTLaserBeamDetector, AKVTGameInfo, UKVTMPGameSettings, UKVTMPGameStats,
                AKVTGroundPound, AKVTInteractionTrigger, AKVTHackConsoleTrigger, AKVTInteractionObject,
                AKVTHackConsole, AKVTDisguiseHackConsole, AKVTJumpAnchor, AKVTLoot, AKVTLootSpawnManager,
                AKVTTockController, AKVTMoviePlayer, AKVTPickup, AKVTCameraVolume, UKVTSubActionCameraShake,
                AKVTPlayerCam, AKVTPlayerController, UKVTEnergyBank, AKVTPulseField, AKVTVessa, AKVTShield,
                AKVTVessaImpostor, AKVTRocket, AKVTShadow, AKVTTockShadow, AKVTDynamicShadow, AKVTSniperBolt,
                AKVTSniperHUD, AKVTStunBolt, AKVTSuicideRobixController, AKVTVexa_FighterBlasterBolt,
                AKVTToggleStaticMesh, AKVTTrackFollower>();
static_assert(KorvathNativeSizes.size() == size_t(KORVATH_CLASS_COUNT));

// The exports that left a linker of the game package: the map load lets go
// of every linker, so a class that was loaded over from "Korvath.u" is
// among them.
std::vector<FName> GKorvathExports;
void (*GSavedDetachHook)(ULinkerLoad*, s32) = nullptr;
void NoteDetachedExport(ULinkerLoad* Linker, s32 Index)
{
    if (Linker && Linker->LinkerRoot == AKVTGameInfo::StaticClass()->GetOuter() && Index >= 0 &&
        Index < Linker->ExportMap.Num())
    {
        host::SystemAllocationScope HostScope;
        GKorvathExports.push_back(Linker->ExportMap[Index].ObjectName);
    }
    GSavedDetachHook(Linker, Index);
}

// Empty when every class of the game's table had its script part loaded
// from the disc and has its native size (the loader sizes a class from the
// fields in the file, so the file's fields cover the native record); else
// what is wrong, for the first class that is not so.
std::string KorvathMisfit()
{
    for (s32 i = 0; i < KORVATH_CLASS_COUNT; i++)
    {
        const FNativeSize& Native = KorvathNativeSizes[i];
        UClass* Class = Native.Get();
        const std::string Name = Class->GetName();
        if (GKorvathClasses[i] != Native.Get) return Name + " is not in the game's table order";
        if (std::find(GKorvathExports.begin(), GKorvathExports.end(), Class->Name) == GKorvathExports.end())
            return Name + " has no script part from the disc";
        if (size_t(Class->GetStructSize()) != Native.Size)
            return Name + " loaded as " + std::to_string(Class->GetStructSize()) + " bytes, natively " +
                   std::to_string(Native.Size);
    }
    return {};
}

std::vector<FPlayedFrame>* GPlayed = nullptr;

// In step with the frames, the audio sink holds the sound engine's output
// thread in each block it outputs; every played frame lets go the blocks of
// 50 ms (the multiplayer program's frame), so that the sound keeps pace with the
// game and its output thread never runs beside the game thread. The last
// frame (the frame limit) lets the output run free, so that the program's
// end stops it.
bool GAudioInStep = false;
size_t GAudioLastFrame = 0;
constexpr uint64_t kAudioFramesPerGameFrame = host::kAudioRate / 20;
void StepAudio()
{
    if (!GAudioInStep || !host::AudioChannelReserved()) return;
    const uint64_t Target = uint64_t(GPlayed->size() + 1) * kAudioFramesPerGameFrame;
    while (host::AudioFramesOutput() < Target && host::AudioReleaseBlock())
    {
    }
    if (GPlayed->size() + 1 >= GAudioLastFrame) host::AudioStopHolding();
}
host::GeRecorder* GRecorder = nullptr;
// The played frame after which a travel is asked for (0: none).
size_t GTravelAfterFrame = 0;
std::vector<std::string> GTraces;

// The test's records live in the host's memory, not on the engine heap the
// fixture resets after each run.
void NoteFrame()
{
    host::SystemAllocationScope HostScope;
    FPlayedFrame Frame;
    ULevel* Level = GGameEngine ? GGameEngine->Level : nullptr;
    Frame.LevelIsMyLevel = Level && appStricmp(Level->GetName(), *FName::FromText("MyLevel", 1)) == 0;
    Frame.PlayersLoggedIn = true;
    // The single-player program logs one player in, the multiplayer one two.
    for (s32 i = 0; i < EnginePlayerCount(); i++)
    {
        APlayerController* Player = GPlayerControllers[i];
        Frame.PlayersLoggedIn = Frame.PlayersLoggedIn && Player && GViewports[i] &&
                                GViewports[i]->Actor == Player && Player->Player == GViewports[i];
    }
    if (!GRecorder->Lists.empty())
    {
        const host::ge::DecodedList List = GRecorder->DecodeQueued(GRecorder->Lists.size() - 1);
        Frame.QueuedListBytes = List.Commands.size() * 4;
        Frame.QueuedListComplete = List.Complete;
    }
    Frame.BytesCounted = PSPDisplayListManager::m_bytesUsed;
    const std::pair<UClass*, size_t> Scripted[] = {
        {AActor::StaticClass(), sizeof(AActor)},
        {AInfo::StaticClass(), sizeof(AInfo)},
        {AGameInfo::StaticClass(), sizeof(AGameInfo)},
        {AController::StaticClass(), sizeof(AController)},
        {APlayerController::StaticClass(), sizeof(APlayerController)}};
    Frame.ScriptClassesLaidOutAsNative =
        FindFieldOfClass<UFunction>(AGameInfo::StaticClass(), FName::FromText("Login", 1)) != nullptr;
    // Two of the framework's classes, loaded from its package with their
    // native-only blocks.
    for (const auto& [Class, Size] : {std::pair<UClass*, size_t>{AEMainHUD::StaticClass(), sizeof(AEMainHUD)},
                                      std::pair<UClass*, size_t>{UECanvas::StaticClass(), sizeof(UECanvas)}})
        Frame.ScriptClassesLaidOutAsNative =
            Frame.ScriptClassesLaidOutAsNative && size_t(Class->GetStructSize()) == Size &&
            FindFieldOfClass<UByteProperty>(Class, FName::FromText("NativeBlock0", 1)) != nullptr;
    for (const auto& [Class, Size] : Scripted)
        Frame.ScriptClassesLaidOutAsNative =
            Frame.ScriptClassesLaidOutAsNative && size_t(Class->GetStructSize()) == Size;
    Frame.KorvathMisfit = KorvathMisfit();
    const pyrel::Page* Top = g_UiManager ? g_UiManager->TopPage() : nullptr;
    Frame.TopPage = Top ? Top->Id : 0;
    Frame.Milliseconds = host::Clock().NowMicroseconds() / 1000;
    StepAudio();
    Frame.SoundingFrames = host::AudioSoundingFramesOutput();
    if (g_UiManager)
        for (const auto& [Name, Sound] : g_UiManager->SoundCueMap)
            if (Frame.MissingCue.empty() && (!Sound || !Sound->SoundEvent)) Frame.MissingCue = Name;
    GPlayed->push_back(Frame);
    // A travel to the next map, as a console command asks for it.
    if (GPlayed->size() == GTravelAfterFrame) GGameEngine->ExecCommand("OPEN BoxRoom.vnt", *GLogDevice);
}

class SampleDiscPlay : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        CopySampleDisc(SAMPLE_DISC_DIR, Files->Path());
        // The disc's start: no memory image.
        GNextUseMemoryImage = 0;
        GTravelAfterFrame = 0;
        GAudioInStep = false;
        GTraces.clear();
        GTraceHook = [](s32, const char* Text)
        {
            host::SystemAllocationScope HostScope;
            GTraces.emplace_back(Text);
        };
        GPlayed = &Played;
        GRecorder = &Recorder;
        SavedPoll = GPollHostPipe;
        GPollHostPipe = &NoteFrame;
        GKorvathExports.clear();
        GSavedDetachHook = GDetachExportHook;
        GDetachExportHook = &NoteDetachedExport;
    }
    void TearDown() override
    {
        GPollHostPipe = SavedPoll;
        GDetachExportHook = GSavedDetachHook;
        GTraceHook = nullptr;
        GEdramCommandLine = nullptr;
        GUsingEdram = 0;
        GPlayed = nullptr;
        GRecorder = nullptr;
        // The runs of the entry were in child processes: this one has no
        // engine or launcher state to take down.
        RelaunchTest::TearDown();
    }
    int Run(const std::vector<const char*>& Args) { return RunEntry(&LauncherMain, Args); }

    template <class F> void InChild(F Body) { RunInChild(Body); }

    host::GeRecorder Recorder;
    std::vector<FPlayedFrame> Played;
    FHostPipePoll SavedPoll = nullptr;
};

// Eleven frames with the options given: every frame in "MyLevel" with both
// players logged in, and the tenth frame's list (queued by the eleventh)
// complete and within the budget.
class SampleDiscPlayModes : public SampleDiscPlay, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SampleDiscPlayModes, TheBoxRoomLoadsThePlayersLogInAndTheTenthFrameFitsTheListBudget)
{
    InChild(
        [&]
        {
            std::vector<const char*> Args{"-framelimit", "11"};
            if (GetParam()) Args.push_back("-usecrc");
            ASSERT_EQ(Run(Args), 0);
            // Nothing in the error history past its header.
            EXPECT_STREQ(GErrorHistory, "General protection fault!\r\n\r\nHistory: ");
            ASSERT_EQ(Played.size(), 11u);
            for (size_t i = 0; i < Played.size(); i++)
            {
                EXPECT_TRUE(Played[i].LevelIsMyLevel) << "frame " << i + 1;
                EXPECT_TRUE(Played[i].PlayersLoggedIn) << "frame " << i + 1;
                EXPECT_TRUE(Played[i].ScriptClassesLaidOutAsNative) << "frame " << i + 1;
                EXPECT_EQ(Played[i].KorvathMisfit, "") << "frame " << i + 1;
                EXPECT_LE(Played[i].BytesCounted, PSPDisplayListManager::kBytesLimit) << "frame " << i + 1;
            }
            const FPlayedFrame& Eleventh = Played[10];
            EXPECT_TRUE(Eleventh.QueuedListComplete);
            EXPECT_GT(Eleventh.QueuedListBytes, 0u);
            EXPECT_LE(Eleventh.QueuedListBytes, size_t(PSPDisplayListManager::kBytesLimit));
        });
}

INSTANTIATE_TEST_SUITE_P(NameModes, SampleDiscPlayModes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info)
                         { return Info.param ? "Hashed" : "Classic"; });

// main's return ends the process: the audio thread the engine started has
// ended and been deleted (its host thread joined) by then and the output
// channel is released, so nothing mixes while the exit handlers run.
TEST_F(SampleDiscPlay, TheAudioThreadHasEndedWhenTheEntryReturns)
{
    InChild(
        [&]
        {
            ASSERT_EQ(Run({"-framelimit", "3", "-usecrc"}), 0);
            ASSERT_EQ(Played.size(), 3u);
            const SND_tdstOutputState& Output = SND_g_stOutput;
            ASSERT_GT(Output.lThread, 0) << "the engine started the audio thread";
            EXPECT_EQ(Output.lRunning.load(), 0);
            EXPECT_EQ(host::KernelObjectName(Output.lThread), "")
                << "the audio thread still runs or was not joined";
            EXPECT_FALSE(host::AudioChannelReserved());
        });
}

// The front-end run's pad script, as the disc carries it.
std::vector<host::PadState> FrontEndPadScript()
{
    std::vector<host::PadState> Script;
    const char* Text = SampleDiscFrontEndPadScript();
    EXPECT_TRUE(host::ParsePadScript(Text, std::strlen(Text), Script));
    return Script;
}

bool Traced(const char* Text)
{
    return std::find(GTraces.begin(), GTraces.end(), Text) != GTraces.end();
}

// Started by the other program (a valid record in video memory and
// "-uEdram"), a travel hands the next map to the single-player program,
// which finds the record, its magic first, in video memory. The
// single-player program itself plays the map on within its own run (a soft
// restart): the frame limit spans both maps, and nothing is launched.
TEST_F(SampleDiscPlay, ATravelWithAValidRecordStartsTheSinglePlayerProgram)
{
    InChild(
        [&]
        {
            InitCommunicationStructure(true);
            CommunicationStructure& Record = *CommunicationStructurePtr;
            std::snprintf(Record.CommandLine, sizeof(Record.CommandLine), "BoxRoom.vnt -framelimit 30");
            Record.CommandLineLength = u32(std::strlen(Record.CommandLine));
            SaveCommunicationStructure();
            std::memset(&Record, 0, sizeof(Record)); // the new program knows only video memory
            InstallEdramCommandLine();
            GTravelAfterFrame = 3;

            EXPECT_EQ(Run({"-uEdram"}), 0);
            EXPECT_TRUE(Played[0].PlayersLoggedIn);
            if (GBuildSinglePlayer)
            {
                EXPECT_EQ(Played.size(), 30u) << "the map goes on after the soft restart";
                EXPECT_TRUE(Launches.empty());
                EXPECT_TRUE(Traced("PSP hardware reset & .prx reload bypassed"));
                EXPECT_TRUE(Played.back().PlayersLoggedIn);
                return;
            }
            EXPECT_EQ(Played.size(), 3u) << "the travel ends the run in its frame";
            ASSERT_EQ(Launches.size(), 1u);
            EXPECT_EQ(Launches[0].Path, "disc0:/PSP_GAME/USRDIR/SYSTEM/HALVORN_PSP.PRX");
            EXPECT_EQ(Launches[0].Arguments, (std::vector<std::string>{"s", "-uEdram "}));
            EXPECT_EQ(Exits, 0);
            EXPECT_TRUE(Traced("communication structure used"));

            // The single-player program's start.
            const u8* Video =
                reinterpret_cast<const u8*>(host::kVideoMemoryBase) + kCommunicationStructureVramOffset;
            u32 Magic = 0;
            std::memcpy(&Magic, Video, 4);
            EXPECT_EQ(Magic, 0x19771225u);
            LoadCommunicationStructure(false, false);
            ASSERT_TRUE(CommunicationStructureValid());
            EXPECT_EQ(CommunicationStructurePtr->NextExecutable, 0u);
            EXPECT_EQ(std::string(CommunicationStructurePtr->CommandLine).rfind("BoxRoom.vnt", 0), 0u)
                << CommunicationStructurePtr->CommandLine;
        });
}

// Without a record the loader was not used: the travel ends the program,
// which returns 0.
TEST_F(SampleDiscPlay, ATravelWithoutAValidRecordEndsTheProgram)
{
    InChild(
        [&]
        {
            GTravelAfterFrame = 3;
            EXPECT_EQ(Run({"-framelimit", "30"}), 0);
            EXPECT_EQ(Played.size(), 3u);
            EXPECT_TRUE(Launches.empty());
            EXPECT_EQ(Exits, 1);
            EXPECT_TRUE(Traced("loader not used, cannot restart"));
            EXPECT_FALSE(CommunicationStructureValid());
        });
}

// The front end: on the front-end map the title page opens with the
// save-data check over it, which closes by itself (the stick is in, with
// room); the pad's start leads to the main menu with the profile page over
// it, the profile the memory stick ships loads (the load closes its page and
// the profile page), the main menu is on top, and its settings row opens the
// settings page; main returns 0 at the frame limit. The sound project and
// the level's sound map load, every cue of the UI's sound table finds its
// sound and event, and the audio sink receives sound while the main menu is
// on top. The same in both name modes.
class SampleDiscFrontEnd : public SampleDiscPlay, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SampleDiscFrontEnd, TheFrontEndReachesTheMainMenuThroughTheProfileAndOpensTheSettings)
{
    // scripts/run plays the multiplayer program (whose frames are 50 ms of
    // the clock the pad script runs on).
    HALVORN_NEEDS_MULTIPLAYER_BUILD();
    InChild(
        [&]
        {
            host::SetPadScript(FrontEndPadScript());
            host::AudioSinkOptions Sink;
            Sink.Hold = true;
            host::ConfigureAudioSink(Sink);
            GAudioInStep = true;
            GAudioLastFrame = 150;
            const std::string Map = std::string(kSampleDiscFrontEndMap) + ".vnt";
            std::vector<const char*> Args{Map.c_str(), "-framelimit", "150"};
            if (GetParam()) Args.push_back("-usecrc");
            ASSERT_EQ(Run(Args), 0);
            ASSERT_EQ(Played.size(), 150u);
            // The pages on top, in order, each once.
            std::vector<u32> Tops;
            size_t MainMenuFrame = 0;
            for (size_t i = 0; i < Played.size(); i++)
            {
                if (Tops.empty() || Tops.back() != Played[i].TopPage) Tops.push_back(Played[i].TopPage);
                if (!MainMenuFrame && Played[i].TopPage == MenuPageHandler::kMainMenuPageId)
                    MainMenuFrame = i + 1;
            }
            EXPECT_EQ(Tops,
                      (std::vector<u32>{SaveDataPageHandler::kPageId, PressStartPageHandler::kPageId,
                                        MenuPageHandler::kProfilePageId, SaveDataPageHandler::kPageId,
                                        MenuPageHandler::kMainMenuPageId, SettingsPageHandler::kPageId}));
            EXPECT_GT(MainMenuFrame, 0u);
            EXPECT_LE(MainMenuFrame, 300u);
            EXPECT_EQ(Played.back().TopPage, SettingsPageHandler::kPageId);
            // Every menu and HUD cue has its sound and its event.
            EXPECT_EQ(Played.back().MissingCue, "");
            // The main theme sounds while the main menu is on top (the menu
            // plays it once its delay has run out).
            size_t LastMainMenuFrame = MainMenuFrame;
            while (LastMainMenuFrame < Played.size() &&
                   Played[LastMainMenuFrame].TopPage == MenuPageHandler::kMainMenuPageId)
                LastMainMenuFrame++;
            ASSERT_GT(MainMenuFrame, 0u);
            EXPECT_GT(Played[LastMainMenuFrame - 1].SoundingFrames, Played[MainMenuFrame - 1].SoundingFrames)
                << "no sound from frame " << MainMenuFrame << " to frame " << LastMainMenuFrame;
        });
}

INSTANTIATE_TEST_SUITE_P(NameModes, SampleDiscFrontEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info)
                         { return Info.param ? "Hashed" : "Classic"; });

} // namespace
