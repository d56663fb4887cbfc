/*
 * Starts and stops Core over in-memory files and checks what a start leaves in the globals: ini
 * names, language, devices, the system object and its settings. Ini texts go into Files before
 * Start, which reads them. A test that starts Core twice calls appExitCore, then
 * appResetCoreForRestart, then sets GAllocator again, in that order. The last two tests cover the
 * list of arrays that the reset forgets.
 */
#include "core/core_startup.h"

#include "core/memory/allocator.h"
#include "core/io/block_file.h"
#include "core/text/config_cache.h"
#include "core/memory/heap_allocator.h"
#include "core/io/link_list.h"
#include "core/text/localize.h"
#include "core/memory/memory_stack.h"
#include "core/object/object_config.h"
#include "core/package/package_search.h"
#include "core/text/parse.h"
#include "core/base/runtime_helpers.h"
#include "core/object/utility_classes.h"
#include "core/tests/support/memory_file_manager.h"
#include "core/tests/support/object_fixture.h"
#include "platform/host/kernel/host_clock.h"

#include <cstring>
#include <string>

namespace core_startup_test
{
constexpr const char* kGame = "MorrowgatePSP_Game";

// Core started over an in-memory disc. The heap stays for the whole program
// (the name table lives on it); each test ends with the launcher's end of a
// run and the forgetting before a restart.
class CoreStartupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectTestHeap();
        SavedNameMode = g_bNoFName;
        // The name mode is set before the object system is forgotten, so every test starts with
        // classic names and none of the objects of the test before.
        g_bNoFName = 0;
        UObject::ForgetObjectSystem();
    }
    void TearDown() override
    {
        appExitCore();
        appResetCoreForRestart();
        // The reset leaves GNullAllocator in force, so the heap has to be put back before later
        // code allocates.
        GAllocator = &GHeapAllocator;
        GFeedback = nullptr;
        appStrncpy(GLanguageExt, "int", LANGUAGE_EXT_SIZE);
        g_bNoFName = SavedNameMode;
    }

    // The devices passed here are fixture members, so they outlive the run and are still valid
    // when TearDown calls appExitCore.
    void Start(const std::string& CommandLine, s32 CreateMissingIni = 0)
    {
        appInitCore(kGame, CommandLine.c_str(), 0, &Log, &Errors, &Feedback, &Files, &CreateConfigCache,
                    CreateMissingIni);
    }

    host::ScopedManualClock Clock;
    FMemoryFileManager Files;
    FSilentOutputDevice Log;
    FCapturingErrorDevice Errors;
    FFeedbackContextAnsi Feedback;
    u32 SavedNameMode = 0;
};

TEST(CoreStartupNames, DefaultUserIniFollowsTheGameName)
{
    struct Case
    {
        const char* Game;
        const char* UserIni;
    };
    // A platform tag counts anywhere in the name and the rest of the name is ignored: "XBOX_NGC"
    // does not hold "Morrowgate", yet it gives MorrowgateUserNGC.ini. A name without a tag falls
    // back to MorrowgateUser.ini.
    const Case Cases[] = {
        {"Morrowgate", "MorrowgateUser.ini"},
        {"MorrowgateXBOX", "MorrowgateUserXBox.ini"},
        {"MorrowgatePSX2", "MorrowgateUserPSX2.ini"},
        {"MorrowgateNGC", "MorrowgateUserNGC.ini"},
        {"MorrowgatePSP_Game", "MorrowgateUserPSP_Editor.ini"},
        {"XBOX_NGC", "MorrowgateUserNGC.ini"}, // a later test wins
        {"PSP_XBOX", "MorrowgateUserPSP_Editor.ini"},
        {"morrowgatepsp", "MorrowgateUser.ini"}, // case-sensitive
    };
    for (const Case& C : Cases)
        EXPECT_STREQ(appDefaultUserIniName(C.Game), C.UserIni) << C.Game;
}

TEST_F(CoreStartupTest, IniNamesComeFromTheCommandLineOrTheGameName)
{
    // Without INI= or USERINI= the game ini is the game name plus ".ini", and the user ini follows
    // the PSP tag in kGame.
    Start("map.vnt");
    EXPECT_STREQ(GGameIniName, "MorrowgatePSP_Game.ini");
    EXPECT_STREQ(GUserIniName, "MorrowgateUserPSP_Editor.ini");
    EXPECT_TRUE(Errors.Messages.empty());
    appExitCore();
    appResetCoreForRestart();
    GAllocator = &GHeapAllocator;

    // The language is set only in G.ini, so "ita" below proves that the named file was read and
    // not just its name stored.
    Files.SetText("G.ini", "[Engine.Engine]\r\nLanguage=ita\r\n");
    Start("map.vnt INI=G.ini USERINI=U.ini");
    EXPECT_STREQ(GGameIniName, "G.ini");
    EXPECT_STREQ(GUserIniName, "U.ini");
    EXPECT_STREQ(GLanguageExt, "ita");
}

TEST_F(CoreStartupTest, MissingIniFilesAreMadeFromDefaultsOnlyWhenAsked)
{
    // DefUser.ini is the template for the user ini and Default.ini the one for the game ini. Their
    // values differ from the built-in ones, so a copy made by mistake would show.
    Files.SetText("DefUser.ini", "[Engine.Input]\r\nLongPressDelay=0.5\r\n");
    Files.SetText("Default.ini", "[Engine.Engine]\r\nLanguage=fra\r\n");
    Start("INI=Game.ini USERINI=User1.ini", 0);
    EXPECT_FALSE(Files.Exists("Game.ini"));
    EXPECT_FALSE(Files.Exists("User1.ini"));
    // Default.ini says "fra", but with CreateMissingIni at 0 it is neither copied nor read in
    // place of the missing file.
    EXPECT_STREQ(GLanguageExt, "int");
    appExitCore();
    appResetCoreForRestart();
    GAllocator = &GHeapAllocator;

    // "esp" differs from the "fra" of the template, so overwriting the existing file would change
    // both the text and the language checked below.
    Files.SetText("Game.ini", "[Engine.Engine]\r\nLanguage=esp\r\n");
    Start("INI=Game.ini USERINI=User1.ini", 1);
    // An existing file is kept; the missing one is copied before the cache
    // reads it.
    EXPECT_EQ(Files.Text("Game.ini"), "[Engine.Engine]\r\nLanguage=esp\r\n");
    EXPECT_EQ(Files.Text("User1.ini"), Files.Text("DefUser.ini"));
    EXPECT_STREQ(GLanguageExt, "esp");
    float Delay = 0;
    // The cache is asked for "User.ini" although the file is User1.ini: the plain name stands for
    // whichever user ini the command line chose. 0.5 has an exact binary form, so the equality
    // test below is sound.
    ASSERT_TRUE(GConfigCache->GetFloat("Engine.Input", "LongPressDelay", Delay, "User.ini"));
    EXPECT_EQ(Delay, 0.5f);
}

TEST_F(CoreStartupTest, LanguageIsInForceBeforeTheFirstClassLoadsLocalisedValues)
{
    // Both are static because the hook is a plain function pointer, and only a lambda without
    // captures converts to one.
    static std::string FirstSeen;
    static void (*Saved)(UObject*) = nullptr;
    FirstSeen.clear();
    Saved = GLoadLocalizedHook;
    GLoadLocalizedHook = [](UObject* Object)
    {
        // Only the first call is recorded. Every call still goes on to the saved hook, so the
        // start itself runs as usual.
        if (FirstSeen.empty()) FirstSeen = GLanguageExt;
        Saved(Object);
    };
    Files.SetText("MorrowgatePSP_Game.ini", "[Engine.Engine]\r\nLanguage=deu\r\n");
    Start("");
    // Put back before the checks, so that TearDown and later tests run with the usual hook.
    GLoadLocalizedHook = Saved;
    EXPECT_EQ(FirstSeen, "deu");
    EXPECT_STREQ(GLanguageExt, "deu");
}

TEST_F(CoreStartupTest, StartInstallsDevicesAndPlatformServicesAndReadsTheSystemSettings)
{
    // A key given twice adds two entries to an array setting, in file order; the checks on Paths
    // below depend on that order.
    Files.SetText(
        "MorrowgatePSP_Game.ini",
        "[Core.System]\r\nPaths=../System/*.u\r\nPaths=*.u\r\nSuppress=Chatty\r\nSavePath=ms0:/Save\r\n");
    // A command line longer than the buffer is cut, never copied past it.
    std::string Long = "-first " + std::string(5000, 'x') + " INI=Never.ini";
    Start(Long);
    EXPECT_EQ(std::strlen(GCommandLine), size_t(COMMAND_LINE_SIZE - 1));
    EXPECT_EQ(std::string(GCommandLine), Long.substr(0, COMMAND_LINE_SIZE - 1));
    // INI= stands behind 5007 other characters. Had it been taken from the uncut text, the name
    // would be Never.ini; instead the default from the game name applies.
    EXPECT_STREQ(GGameIniName, "MorrowgatePSP_Game.ini");

    EXPECT_EQ(GLogDevice, &Log);
    EXPECT_EQ(GErrorDevice, &Errors);
    EXPECT_EQ(GFeedback, &Feedback);
    EXPECT_EQ(GFileManagerMain, &Files);
    EXPECT_EQ(GFileManagerAlt, &FMemFileManagerPSP::Get());
    EXPECT_EQ(std::string(GErrorHistory), "General protection fault!\r\n\r\nHistory: ");
    EXPECT_EQ(GObjectSystemStarted, 1);
    EXPECT_EQ(GMainMemoryStack.DefaultChunkSize, 65536);

    ASSERT_NE(GSys, nullptr);
    EXPECT_EQ(GSys->GetOuter(), GTransientPackage);
    EXPECT_EQ(GSys->Started, 1);
    bool Rooted = false;
    for (UObject* Root : GRootObjects)
        Rooted = Rooted || Root == GSys;
    EXPECT_TRUE(Rooted);
    // The search paths are the system object's own array and not a copy, so this pointer is good
    // only as long as GSys lives; the reset clears both.
    EXPECT_EQ(GPackageSearchPaths, &GSys->Paths);
    ASSERT_EQ(GSys->Paths.Num(), 2);
    EXPECT_STREQ(*GSys->Paths[0], "../System/*.u");
    EXPECT_STREQ(*GSys->Paths[1], "*.u");
    EXPECT_STREQ(*GSys->SavePath, "ms0:/Save");
    ASSERT_EQ(GSys->Suppress.Num(), 1);
    const FName Chatty = FName::FromText("Chatty", 0);
    // A Suppress entry takes effect as a flag on the name's entry in GNames, found through the
    // name's index.
    EXPECT_TRUE(GNames[s32(Chatty.GetIndex())]->Flags & NAMEF_Suppressed);
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST_F(CoreStartupTest, ResetPutsTheServiceGlobalsBackAndCoreStartsAgain)
{
    Start("");
    UClass* FirstSystemClass = USystem::StaticClass();
    ASSERT_NE(GSys, nullptr);
    EXPECT_EQ(appExitCore(), 1);
    // The run's link-list archives lived on the heap that is about to go.
    FArchive* Stale = reinterpret_cast<FArchive*>(&Log);
    // The address of Log merely serves as a value that is not null; this test does not use it as
    // an archive. It shows that the reset clears the three pointers whatever they held.
    GLinkListReader = GCommonLinkListReader = GLinkListRecorder = Stale;
    appResetCoreForRestart();

    EXPECT_EQ(GLinkListReader, nullptr);
    EXPECT_EQ(GCommonLinkListReader, nullptr);
    EXPECT_EQ(GLinkListRecorder, nullptr);
    EXPECT_EQ(GLogDevice, &GDefaultLogDevice);
    EXPECT_EQ(GErrorDevice, &GDefaultErrorDevice);
    EXPECT_EQ(GSilentDevice, &GDefaultSilentDevice);
    EXPECT_EQ(GDebugOutDevice, &GDefaultDebugOutDevice);
    // With the null allocator in place, the launcher must install a heap again before the next
    // start, as is done below.
    EXPECT_EQ(GAllocator, &GNullAllocator);
    EXPECT_EQ(GFileManagerMain, &GFileManagerNull);
    EXPECT_EQ(GSys, nullptr);
    EXPECT_EQ(GConfigCache, nullptr);
    EXPECT_EQ(GPackageSearchPaths, nullptr);
    EXPECT_EQ(GObjectSystemStarted, 0);
    // The cached class pointer has to go with the objects, or StaticClass would hand out a class
    // of the finished run after the restart.
    EXPECT_EQ(USystem::ClassObject, nullptr);

    // The launcher sets the heap up again and starts Core a second time.
    GAllocator = &GHeapAllocator;
    // The first run had no ini text, so the single path found below can only come from the second
    // start.
    Files.SetText("MorrowgatePSP_Game.ini", "[Core.System]\r\nPaths=*.u\r\n");
    Start("");
    EXPECT_EQ(GObjectSystemStarted, 1);
    ASSERT_NE(GSys, nullptr);
    EXPECT_NE(USystem::StaticClass(), nullptr);
    EXPECT_EQ(GSys->GetClass(), USystem::StaticClass());
    (void)FirstSystemClass;
    ASSERT_EQ(GSys->Paths.Num(), 1);
    EXPECT_EQ(GLogDevice, &Log);
    EXPECT_NE(GConfigCache, nullptr);
    EXPECT_NE(FindObject<UClass>(ANY_OUTER, FName::FromText("TextBuffer", 0)), nullptr);
    EXPECT_TRUE(Errors.Messages.empty());
}
} // namespace core_startup_test
using namespace core_startup_test;

TEST_F(CoreStartupTest, RegisteredScratchArraysAreForgottenAtRestart)
{
    Start("map.vnt");
    // The array object is static and outlives the run, while its storage comes from the run's
    // heap. Without the forgetting it would keep a dangling pointer.
    static TArray<s32> Scratch;
    appForgetArrayAtRestart(&Scratch);
    appForgetArrayAtRestart(&Scratch); // one entry
    Scratch.AddItem(7);
    ASSERT_NE(Scratch.GetData(), nullptr);
    appExitCore();
    appResetCoreForRestart();
    GAllocator = &GHeapAllocator;
    // Nothing left pointing into the heap that the launcher resets next.
    EXPECT_EQ(Scratch.GetData(), nullptr);
    EXPECT_EQ(Scratch.Num(), 0);
    EXPECT_EQ(Scratch.Max(), 0);
    Start("map.vnt");
}

// An owner that goes takes its arrays out of the list: owners made and gone
// many more times than the list holds never halt, and the restart leaves
// the memory a gone owner's array stood in as it is.
TEST_F(CoreStartupTest, AGoneOwnersArraysAreNoLongerForgottenAtRestart)
{
    Start("map.vnt");
    // Raw aligned storage lets the array be destroyed by hand while the bytes it stood in can
    // still be written and read.
    alignas(FArray) u8 Place[sizeof(FArray)];
    for (s32 Round = 0; Round < 20; Round++)
    {
        FArray* Owned = new (Place) FArray();
        appForgetArrayAtRestart(Owned);
        // This must come before the destructor, while the address still belongs to a live array.
        appStopForgettingArrayAtRestart(Owned);
        Owned->~FArray();
    }
    // A reset that still held this address would clear the array's fields and so change some of
    // these bytes from 0x5A.
    std::memset(Place, 0x5A, sizeof(Place)); // something else lives here now
    appExitCore();
    appResetCoreForRestart();
    GAllocator = &GHeapAllocator;
    for (u8 Byte : Place)
        EXPECT_EQ(Byte, 0x5A);
    Start("map.vnt");
}
