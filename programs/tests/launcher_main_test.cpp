// The program's entry run whole over a small disc: the "-log" dump, a start
// without "-ufl" that returns after its main loop, the network start role and
// the ad hoc start of a two-player map, the hooks main installs.

#include "programs/program_entry.h"

#include "core/base/launcher_services.h"
#include "core/base/program_variant.h"
#include "core/base/trace.h"
#include "core/memory/allocator.h"
#include "core/tests/support/fatal_check.h"
#include "engine/runtime/adhoc_file_link.h"
#include "engine/runtime/adhoc_network.h"
#include "engine/runtime/net_session.h"
#include "engine/runtime/relaunch_hook.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/files/psp_umd.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/base/launcher_arena.h"
#include "platform/psp/base/launcher_callbacks.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/base/memory_image.h"
#include "platform/psp/base/travel_state.h"
#include "platform/psp/base/video_memory.h"
#include "platform/psp/launcher/launcher_engine.h"
#include "platform/psp/launcher/launcher_main_loop.h"
#include "platform/psp/launcher/launcher_memory.h"
#include "platform/psp/launcher/launcher_startup.h"
#include "platform/psp/net/adhoc_network.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/render/render_interface.h"
#include "platform/psp/save/campaign_progress.h"
#include "platform/psp/save/save_game_device.h"
#include "platform/psp/tests/support/relaunch_fixture.h"
#include "tools/memory_image_writer/memory_image_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

// A save-game device that starts without touching the memory stick.
class UQuietSaveDeviceTest : public UPSPSaveGameDevice
{
    DECLARE_CLASS(UQuietSaveDeviceTest, UPSPSaveGameDevice, 0, Core)
public:
    UQuietSaveDeviceTest() {}
    void Init(UEngine*) override { ++GInits; }
    static inline s32 GInits = 0;
};

// An engine whose first tick ends the main loop; with GWithSaveDevice its
// start-up makes a save-game device.
class UQuittingEngineTest;
class UQuittingEngineTest : public UFakeEngine
{
    DECLARE_CLASS(UQuittingEngineTest, UFakeEngine, 0, Core)
public:
    UQuittingEngineTest() {}
    void Init() override
    {
        if (GWithSaveDevice)
            SaveGameDevice = new (reinterpret_cast<UObject*>(GTransientPackage),
                                  FName::FromText("QuietSave", 1)) UQuietSaveDeviceTest;
    }
    static inline bool GWithSaveDevice = false;
    void Tick(float DeltaSeconds) override
    {
        UFakeEngine::Tick(DeltaSeconds);
        ++GTicksSeen;
        // With GEndLoopOnly the loop ends as a relaunch within this program
        // ends it, without a quit.
        if (GEndLoopOnly)
            GMainLoopRunning = 0;
        else
            appRequestQuit();
    }
    static inline bool GEndLoopOnly = false;
    static inline s32 GTicksSeen = 0;
};

// The test's engine class registers with the game package's classes (this
// program links no game package).
void RegisterKorvathClasses()
{
    UQuittingEngineTest::StaticClass();
    UQuietSaveDeviceTest::StaticClass();
}

namespace
{
std::vector<std::string>* GMainDebugLines = nullptr;

class LauncherEntry : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        GMainDebugLines = &Lines;
        // The lines live in the C library's memory: a soft restart rebuilds
        // the engine heap under them.
        GDebugPrintHook = [](const char* Text)
        {
            host::SystemAllocationScope HostScope;
            GMainDebugLines->push_back(Text);
        };
        UQuittingEngineTest::GTicksSeen = 0;
        UQuittingEngineTest::GWithSaveDevice = false;
        UQuittingEngineTest::GEndLoopOnly = false;
        UQuietSaveDeviceTest::GInits = 0;
    }
    void TearDown() override
    {
        GDebugPrintHook = nullptr;
        GRelaunchHook = nullptr;
        GLauncherPackageHooks = {};
        ForgetLauncherHeapObjects();
        GAutoExit = 0;
        GUseLinkList = GMakeLinkList = GUseMemoryImage = 0;
        GNetworkStartMode = 0;
        GNetworkGroupName[0] = 0;
        GNetFileLinkEnabled = 0;
        GMapTransitionParameter = 0;
        GReplayMode = 0;
        // Hands the program back to the C library.
        appResetCoreForRestart();
        FName::ForgetNameTable();
        GHeapAllocator.Reset();
        GAllocatorReady = 0;
        RelaunchTest::TearDown();
    }
    int Run(const std::vector<const char*>& Args) { return RunEntry(&LauncherMain, Args); }
    // A package with no names, imports or exports: the summary alone (tag,
    // version 69 with secondary 12, flags, three empty tables at its end, the
    // saver stamp, the guid and no generations).
    static std::string EmptyPackage()
    {
        std::string Bytes;
        auto Word = [&](u32 Value)
        {
            for (s32 i = 0; i < 4; i++)
                Bytes.push_back(char(Value >> (8 * i)));
        };
        constexpr u32 kSize = 61;
        for (u32 Value : {PACKAGE_FILE_TAG, 69u | (12u << 16), 0u, 0u, kSize, 0u, kSize, 0u, kSize})
            Word(Value);
        Word(SAVERSTAMP_Marker);
        Bytes.push_back(0); // no saver-stamp bytes
        Bytes.append(16, '\0');
        Word(0);
        return Bytes;
    }
    void PutDisc()
    {
        Files->Put(
            "disc0/PSP_GAME/USRDIR/SYSTEM/MorrowgatePSP_Game.ini",
            "[Core.System]\r\nPaths=*.u\r\n[Engine.Engine]\r\nGameEngine=Core.QuittingEngineTest\r\n"
            "[PSPDrv.PSPClient]\r\nProductID=ULUS10000\r\nTitleName=Test Title\r\nParentalLevel=3\r\n");
        // The packages the start loads before the engine (this program's
        // classes are all native).
        for (const char* Package : {"Core", "Engine", "Tarsis", "Korvath"})
            Files->Put(std::string("disc0/PSP_GAME/USRDIR/SYSTEM/") + Package + ".u", EmptyPackage());
        sceUmdActivate(1, "disc0:");
        sceUmdWaitDriveStat(PSP_UMD_READY);
    }
    std::vector<std::string> Lines;
};

TEST_F(LauncherEntry, LogDumpsTheLogAndEndsWhateverElseIsGiven)
{
    Files->Put("ms0/log.txt", "line one\n");
    EXPECT_EQ(Run({"Map.vnt", "-log", "-ufl"}), 0);
    std::string All;
    for (const std::string& Line : Lines)
        All += Line;
    EXPECT_NE(All.find(std::string(76, '#') + "\n###### Logs read from memory stick\n"), std::string::npos);
    EXPECT_NE(All.find("line one\n"), std::string::npos);
    EXPECT_EQ(GGameEngine, nullptr) << "nothing else started";
}

TEST_F(LauncherEntry, AStartWithoutMemoryImageReturnsAfterItsMainLoop)
{
    PutDisc();
    EXPECT_EQ(Run({"Entry.vnt", "-umd"}), 0);
    EXPECT_EQ(UQuittingEngineTest::GTicksSeen, 1) << "one tick, then the quit ends the loop";
    EXPECT_STREQ(GTitleName, "Test Title");
    EXPECT_STREQ(GProductID, "ULUS10000");
    EXPECT_EQ(GParentalLevel, 3);
    EXPECT_EQ(GRelaunchHook, &RestartPSP);
    EXPECT_EQ(GRelaunchHooks.TermRenderInterface, &FPSPRenderInterface::Term);
    EXPECT_EQ(UserConfigPtr, &CommunicationStructurePtr->UserConfig);
    EXPECT_EQ(GNetworkGameImage, CommunicationStructurePtr->NetworkGameImage);
    EXPECT_NE(GLauncherEngine, nullptr);
    EXPECT_NE(dynamic_cast<AdhocNetworkManager*>(GNetwork), nullptr);
}

// Only the single-player program looks for travel data before its main loop.
TEST_F(LauncherEntry, TheSinglePlayerStartNotesWaitingTravelData)
{
    PutDisc();
    CommunicationStructurePtr->Magic = kCommunicationStructureMagic;
    CommunicationStructurePtr->TravelDataSize = 3;
    GUseTravelData = 0;
    EXPECT_EQ(Run({"Entry.vnt", "-umd"}), 0);
    const bool Noted =
        std::find(Lines.begin(), Lines.end(), "\e[32mUsing travel data !\e[0m\n") != Lines.end();
    EXPECT_EQ(Noted, GBuildSinglePlayer != 0);
    EXPECT_EQ(GUseTravelData, GBuildSinglePlayer);
    GUseTravelData = 0;
}

// The profile travels back only where a save-game device will keep it; a
// record the single-player relaunch wrote (Restarted 2) travels as one of
// this program's (1); Restarted is cleared either way.
class LauncherProfileCopy : public LauncherEntry, public testing::WithParamInterface<std::tuple<u32, bool>>
{
};

TEST_P(LauncherProfileCopy, TheProfileIsCopiedBackOnlyWithASaveDevice)
{
    const auto [Restarted, SaveDevice] = GetParam();
    const bool Copied = Restarted > 0 && SaveDevice;
    PutDisc();
    CommunicationStructurePtr->Restarted = Restarted;
    std::snprintf(CommunicationStructurePtr->Profile.ProfileName,
                  sizeof(CommunicationStructurePtr->Profile.ProfileName), "Travelled");
    UQuittingEngineTest::GWithSaveDevice = SaveDevice;
    EXPECT_EQ(Run({"Entry.vnt", "-umd"}), 0);
    // Otherwise the live profile keeps the defaults main wrote.
    EXPECT_EQ(std::string(UserConfigPtr->ProfileName) == "Travelled", Copied);
    EXPECT_EQ(CommunicationStructurePtr->Restarted, 0u);
    // The engine's post-initialisation starts the device, and InitEngine
    // starts it once more as its last step.
    EXPECT_EQ(UQuietSaveDeviceTest::GInits, SaveDevice ? 2 : 0);
    const bool Announced =
        std::find(Lines.begin(), Lines.end(),
                  "\n********** Copying from Communication structure back into profile ***********\n") !=
        Lines.end();
    EXPECT_EQ(Announced, Copied);
}
INSTANTIATE_TEST_SUITE_P(Restarts, LauncherProfileCopy,
                         testing::Values(std::make_tuple(1u, false), std::make_tuple(1u, true),
                                         std::make_tuple(2u, true), std::make_tuple(0u, true)));

TEST_F(LauncherEntry, TheMapTransitionSetsTheMenuReentryFlagAndIsCleared)
{
    struct Case
    {
        s32 Flag, Transition, Next;
    };
    const Case Cases[] = {{0, 9, 1}, {1, 9, 1}, {0, 8, 0}, {0, 7, 0}, {1, 8, 1},
                          {1, 7, 1}, {1, 3, 0}, {1, 0, 0}, {0, 11, 0}};
    for (const Case& C : Cases)
        EXPECT_EQ(NextReplayMode(C.Flag, C.Transition), C.Next) << C.Flag << " " << C.Transition;

    PutDisc();
    GMapTransitionParameter = 8;
    GReplayMode = 0;
    EXPECT_EQ(Run({"Entry.vnt", "-umd"}), 0);
    EXPECT_EQ(GReplayMode, 0);
    EXPECT_EQ(GMapTransitionParameter, 0);
}

TEST_F(LauncherEntry, APeerStartBuildsTheJoinLineInADevelopmentBuild)
{
    char* Args[] = {const_cast<char*>("prog"), const_cast<char*>("00:11:22:33:44:55"),
                    const_cast<char*>("GRP")};
    GNetFileLinkEnabled = 1;
    LauncherBuildArguments(3, Args);
    EXPECT_STREQ(GLauncherCommandLine, "LvM03A_Ketrane.vnt -ul -nfs -netjoin GRP");
    EXPECT_STREQ(GNetHostAddress, "00:11:22:33:44:55");
    GNetFileLinkEnabled = 0;
    LauncherBuildArguments(3, Args);
    EXPECT_STREQ(GLauncherCommandLine, "00:11:22:33:44:55 GRP") << "elsewhere the arguments are joined";
}

// A pass whose loop ended for a map of this program is followed by the soft
// restart: the engine and the launcher state go, the heap is rebuilt by the
// next pass, and the next command line is the communication structure's,
// with what is left of the program's frame limit. The travel state's goal
// texts, kept on the old heap, come back on the new one.
TEST_F(LauncherEntry, TheSoftRestartTakesTheNextCommandLineFromTheRecord)
{
    PutDisc();
    UQuittingEngineTest::GEndLoopOnly = true;
    char* Args[] = {const_cast<char*>("prog"), const_cast<char*>("Entry.vnt"), const_cast<char*>("-umd"),
                    const_cast<char*>("-netcreate"), const_cast<char*>("Grp")};
    LauncherBuildArguments(5, Args);
    EXPECT_FALSE(LauncherStartupPass()) << "without -ufl the program returns";
    EXPECT_EQ(UQuittingEngineTest::GTicksSeen, 1);
    EXPECT_EQ(GNetworkStartMode, 1);

    CommunicationStructurePtr->Magic = kCommunicationStructureMagic;
    std::snprintf(CommunicationStructurePtr->CommandLine, kCommandLineSize, "Next.vnt -umd");
    CommunicationStructurePtr->CommandLineLength = u32(std::strlen("Next.vnt -umd"));
    Lines.clear();
    // The loop ended in a map change of this program: RestartPSP bypassed the
    // relaunch after the travel hand-over asked to quit.
    GTravelStarted = 1;
    GQuitRequested = 1;
    GRelaunchBypassed = 1;
    GFrameLimit = 100;
    GFramesPlayed = 30;
    GTravelGoalIds.AddItem(FString("ReachCheckPoint"));
    GTravelNoteKeys.AddItem(FString("CheckPoint1"));
    LauncherSoftRestart();
    GFrameLimit = 0;
    EXPECT_NE(std::string(GLauncherCommandLine).find(" -framelimit 70"), std::string::npos)
        << GLauncherCommandLine;
    // What the console's image gives back: the next pass plays and travels.
    EXPECT_EQ(GQuitRequested, 0u);
    EXPECT_EQ(GTravelStarted, 0);
    EXPECT_EQ(GRelaunchBypassed, 0);
    EXPECT_EQ(GLauncherEngine, nullptr);
    EXPECT_EQ(GGameEngine, nullptr);
    EXPECT_EQ(GNetworkStartMode, 0);
    EXPECT_STREQ(GNetworkGroupName, "");
    EXPECT_EQ(GUseMemoryImage, 0) << "a pass without images restarts without them";
    EXPECT_EQ(GFirstStart, 0);
    EXPECT_EQ(std::string(GLauncherCommandLine).find("Next.vnt"), 0u) << GLauncherCommandLine;
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "RenderInterface\tEXIT\n"), Lines.end());
    GFirstStart = 1;
    // The next pass's heap, and the goal texts on it.
    EXPECT_EQ(GTravelGoalIds.Num(), 0) << "set aside while the heap is rebuilt";
    SetupDynamicMemoryManager();
    RestoreTravelGoalTables();
    ASSERT_EQ(GTravelGoalIds.Num(), 1);
    EXPECT_STREQ(*GTravelGoalIds[0], "ReachCheckPoint");
    ASSERT_EQ(GTravelNoteKeys.Num(), 1);
    EXPECT_STREQ(*GTravelNoteKeys[0], "CheckPoint1");
    EmptyTravelGoalTables();
}

// A map change within the program (the relaunch bypassed) is followed by the
// soft restart even though the travel asked to quit, with or without memory
// images; a plain quit request (the frame limit, an error) ends the program,
// and without memory images so does every other end of the main loop.
TEST(LauncherSoftRestart, FollowsAMapChangeWithinTheProgramButNotAQuit)
{
    struct FCase
    {
        s32 UseMemoryImage;
        u32 Quit;
        s32 Bypassed;
        bool bFollows;
    };
    const FCase Cases[] = {
        {1, 0, 0, true},  {1, 1, 1, true}, {1, 1, 0, false},
        {0, 0, 0, false}, {0, 1, 1, true}, {0, 1, 0, false},
    };
    for (const FCase& Case : Cases)
    {
        GUseMemoryImage = Case.UseMemoryImage;
        GQuitRequested = Case.Quit;
        GRelaunchBypassed = Case.Bypassed;
        EXPECT_EQ(LauncherSoftRestartFollows(), Case.bFollows)
            << Case.UseMemoryImage << " " << Case.Quit << " " << Case.Bypassed;
    }
    GUseMemoryImage = 0;
    GQuitRequested = 0;
    GRelaunchBypassed = 0;
}

TEST(LauncherImage, TheDescriptorNamesTheMapsImageAndTheHostsRegions)
{
    FMemoryImageDescriptor Descriptor;
    BuildMemoryImageDescriptor(Descriptor, "LvM03A_Ketrane", true, true);
    EXPECT_STREQ(Descriptor.FileName, "disc0:/PSP_GAME/USRDIR/SYSTEM/LvM03A_Ketrane.BIN");
    EXPECT_EQ(Descriptor.RegionCount, kMemoryImageRegionCount);
    EXPECT_EQ(Descriptor.Regions[0].Address, 0x04000000u) << "video memory from its base";
    EXPECT_EQ(Descriptor.Regions[0].Size, kFrameBufferBytes);
    for (u32 Region = 1; Region < kMemoryImageRegionCount; ++Region)
        EXPECT_EQ(Descriptor.Regions[Region].Size, 0u) << Region;
    EXPECT_EQ(Descriptor.LoadFlag, 1u);
    EXPECT_EQ(Descriptor.Done, 0);
    BuildMemoryImageDescriptor(Descriptor, "Entry", false, false);
    EXPECT_STREQ(Descriptor.FileName, "host0:Entry.BIN");
    EXPECT_EQ(Descriptor.LoadFlag, 0u);
}

// A start over a memory image stops at once with the option named, before
// the image (here one of another build) is opened: the mode loads the map
// from a link list that only the recording mode makes, which this host does
// not serve.
TEST_F(LauncherEntry, AMemoryImageStartIsRefusedWithTheOptionNamed)
{
    PutDisc();
    const uint8_t Bytes[16] = {};
    const std::vector<uint8_t> Image = memory_image::Build({{Bytes, sizeof(Bytes)}});
    Files->Put("disc0/PSP_GAME/USRDIR/SYSTEM/Entry.BIN", std::string(Image.begin(), Image.end()));
    ScopedThrowingHalt Halt;
    std::string Refusal;
    try
    {
        Run({"Entry.vnt", "-ufl", "-umd"});
    }
    catch (const FFatalCheckFailed& Failed)
    {
        Refusal = Failed.what();
    }
    EXPECT_EQ(Refusal.rfind("the option -ufl (start from the map's memory image), found in the command line "
                            "\"Entry.vnt -ufl -umd -ul ",
                            0),
              0u)
        << Refusal;
    EXPECT_EQ(std::find_if(Lines.begin(), Lines.end(),
                           [](const std::string& Line)
                           { return Line.find("Memory image") != std::string::npos; }),
              Lines.end())
        << "no image was read";
    EXPECT_EQ(GImageLoading, 0);
    GRkioTraceOpens = 0;
}
} // namespace
