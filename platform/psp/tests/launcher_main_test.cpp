// The program's entry run whole over a small disc: the "-log" dump, a start
// without "-ufl" that returns after its main loop, the network start role and
// the ad hoc start of a two-player map, the hooks main installs.

// The entry file is compiled into the programs, not into the library: it is
// compiled in here with its entry renamed.
#define main LauncherEntryForMainTest
#include "platform/psp/launcher_main.cpp"
#undef main

#include "core/memory/allocator.h"
#include "engine/runtime/tests/support/fake_engine.h"
#include "platform/host/psp_umd.h"
#include "platform/psp/tests/support/relaunch_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// An engine whose first tick ends the main loop.
class UQuittingEngineTest : public UFakeEngine
{
    DECLARE_CLASS(UQuittingEngineTest, UFakeEngine, 0, Core)
public:
    UQuittingEngineTest() {}
    void Tick(float DeltaSeconds) override
    {
        UFakeEngine::Tick(DeltaSeconds);
        ++GTicksSeen;
        appRequestQuit();
    }
    static inline s32 GTicksSeen = 0;
};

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
        GDebugPrintHook = [](const char* Text) { GMainDebugLines->push_back(Text); };
        UQuittingEngineTest::GTicksSeen = 0;
        // The test's engine class registers with the game package's classes.
        GRegisterGameClasses = [] { UQuittingEngineTest::StaticClass(); };
    }
    void TearDown() override
    {
        GDebugPrintHook = nullptr;
        GRegisterGameClasses = nullptr;
        GRelaunchHook = nullptr;
        GLauncherEngine = nullptr;
        GLauncherPackageHooks = {};
        GGameEngine = nullptr;
        GNetwork = nullptr;
        GAutoExit = 0;
        GUseLinkList = GMakeLinkList = GUseMemoryImage = 0;
        GNetworkStartMode = 0;
        GNetworkGroupName[0] = 0;
        // Hands the program back to the C library.
        appResetCoreForRestart();
        FName::ForgetNameTable();
        GHeapAllocator.Reset();
        GAllocatorReady = 0;
        RelaunchTest::TearDown();
    }
    int Run(std::vector<const char*> Args)
    {
        std::vector<char*> Argv{const_cast<char*>("prog")};
        for (const char* Arg : Args)
            Argv.push_back(const_cast<char*>(Arg));
        return LauncherMain(int(Argv.size()), Argv.data());
    }
    void PutDisc()
    {
        Files->Put(
            "disc0/PSP_GAME/USRDIR/SYSTEM/MorrowgatePSP_Game.ini",
            "[Core.System]\r\nPaths=*.u\r\n[Engine.Engine]\r\nGameEngine=Core.QuittingEngineTest\r\n"
            "[PSPDrv.PSPClient]\r\nProductID=ULUS10000\r\nTitleName=Test Title\r\nParentalLevel=3\r\n");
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
} // namespace
