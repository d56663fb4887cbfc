// The launcher's restart within the process, run twice over a small disc:
// every start must come up on a fresh heap with a fresh name table, and none
// of the previous run's objects may survive.

#include "programs/program_entry.h"

#include "core/memory/allocator.h"
#include "core/io/file_io.h"
#include "core/object/object.h"
#include "core/object/utility_classes.h"
#include "engine/actor/actor.h"
#include "engine/runtime/native_lookup.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/files/psp_umd.h"
#include "platform/host/test_support/test_support.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/launcher/launcher_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr const char* kCommandLine =
    "Entry.vnt INI=MorrowgatePSP_Game.ini USERINI=MorrowgateUserPSP_Game.ini";

struct FStartState
{
    const void* System;
    const void* ConfigCache;
};

// Hands the program back to the C library after a test that started Core.
void EndCoreForTest()
{
    appResetCoreForRestart();
    FName::ForgetNameTable();
    GHeapAllocator.Reset();
    GAllocatorReady = 0;
}

// What a started Core must show, whichever start it is.
FStartState ExpectStarted()
{
    EXPECT_EQ(GAllocator, &GHeapAllocator);
    EXPECT_NE(GLogDevice, &GDefaultLogDevice) << "the launcher's own devices are installed";
    EXPECT_NE(GFileManagerMain, &GFileManagerNull);
    EXPECT_NE(GSys, nullptr);
    if (GSys)
    {
        EXPECT_EQ(GSys->Paths.Num(), 2) << "the game ini is read by the new cache";
    }
    EXPECT_EQ(FName::FromText("Log", 0).GetIndex(), 760u);
    EXPECT_TRUE(FName::FromText("RestartMarker", 0).IsNone())
        << "a name added in an earlier run is gone with its table";
    EXPECT_TRUE(GHeapAllocator.Validate());
    return {GSys, GConfigCache};
}

TEST(LauncherRestart, EveryRestartStartsCoreOnAFreshHeap)
{
    host::ScopedManualClock Clock;
    host::ScopedFileRoot Disc;
    Disc.Put("disc0/PSP_GAME/USRDIR/SYSTEM/MorrowgatePSP_Game.ini",
             "[Core.System]\r\nPaths=*.u\r\nPaths=Maps/*.vnt\r\n");
    std::snprintf(GCurrentMapName, kCurrentMapNameSize, "Entry");
    // The host layer's bookkeeping (file sectors, the current folder) is made
    // while the engine heap is live and must survive the resets.
    SetupDynamicMemoryManager();
    sceUmdActivate(1, "disc0:");
    sceUmdWaitDriveStat(PSP_UMD_READY);
    ASSERT_GE(sceIoChdir("disc0:/PSP_GAME/USRDIR/SYSTEM"), 0);
    SceIoStat Stat;
    ASSERT_GE(sceIoGetstat("disc0:/PSP_GAME/USRDIR/SYSTEM/MorrowgatePSP_Game.ini", &Stat), 0);

    LauncherStartCore(kCommandLine);
    ExpectStarted();
    UObject* Leftover = UObject::CreateObject(UObject::StaticClass(), GTransientPackage,
                                              FName::FromText("Leftover", 1), 0, nullptr, GErrorDevice, 0);
    ASSERT_NE(Leftover, nullptr);
    FName::FromText("RestartMarker", 1);

    FStartState First{};
    for (s32 Restart = 0; Restart < 2; Restart++)
    {
        LauncherRestartCore(kCommandLine);
        const FStartState Again = ExpectStarted();
        if (Restart == 0) First = Again;
        // The same start on the same fresh heap lays out the same way.
        EXPECT_EQ(Again.System, First.System) << "restart " << Restart;
        EXPECT_EQ(Again.ConfigCache, First.ConfigCache) << "restart " << Restart;
        EXPECT_EQ(UObject::FindObject(UObject::StaticClass(), nullptr, FName::FromText("Leftover", 0), 0),
                  nullptr);
        UObject::CreateObject(UObject::StaticClass(), GTransientPackage, FName::FromText("Leftover", 1), 0,
                              nullptr, GErrorDevice, 0);
        FName::FromText("RestartMarker", 1);
    }
    LauncherEndRun();
    EndCoreForTest();
}

TEST(LauncherArguments, SwitchesAreSetAndTheIniKeysAppended)
{
    struct Case
    {
        std::vector<const char*> Args;
        const char* Appended; // what the parse adds before the ini keys
        s32 NoFName, LinkListMode, Recording, MemoryImage, TraceOpens;
    };
    const Case Cases[] = {
        {{"Entry.vnt"}, "", 0, 0, 0, 0, 0},
        {{"Entry.vnt", "-usecrc"}, "", 1, 0, 0, 0, 0},
        {{"Entry.vnt", "-ul"}, "", 0, 1, 0, 0, 0},
        {{"Entry.vnt", "-mfl"}, " -ul", 0, 1, 0, 0, 0},
        {{"Entry.vnt", "-ufl"}, " -ul", 0, 1, 0, 1, 1},
        {{"Entry.vnt", "-ml"}, "", 0, 0, 1, 0, 0},
        // Options are found as substrings: "-ulx" holds "-ul"; "-usecrc"
        // must be an argument of its own.
        {{"Entry.vnt", "-ulx", "-usecrcs"}, "", 0, 1, 0, 0, 0},
    };
    for (const Case& C : Cases)
    {
        const u32 SavedNoFName = g_bNoFName;
        std::vector<char*> Argv{const_cast<char*>("prog")};
        std::string Expected;
        for (const char* Arg : C.Args)
        {
            Argv.push_back(const_cast<char*>(Arg));
            Expected += (Expected.empty() ? "" : " ") + std::string(Arg);
        }
        Expected += C.Appended;
        Expected += " INI=MorrowgatePSP_Game.ini USERINI=MorrowgateUserPSP_Game.ini";
        const std::string Line = LauncherParseArguments(int(Argv.size()), Argv.data());
        EXPECT_EQ(Line, Expected);
        EXPECT_STREQ(GCurrentMapName, "Entry") << Line;
        EXPECT_EQ(s32(g_bNoFName), C.NoFName) << Line;
        EXPECT_EQ(GUseLinkList, C.LinkListMode) << Line;
        EXPECT_EQ(GMakeLinkList, C.Recording) << Line;
        EXPECT_EQ(GUseMemoryImage, C.MemoryImage) << Line;
        EXPECT_EQ(GRkioTraceOpens, C.TraceOpens) << Line;
        g_bNoFName = SavedNoFName;
        GUseLinkList = GMakeLinkList = GUseMemoryImage = GMakeMemoryImage = GRkioTraceOpens = 0;
    }
}

Native* AnswerNothing(const char*)
{
    return nullptr;
}

// A start in link-list mode with "-memoryreport": the native look-ups sit in
// their slots before Core starts, the map's link list becomes the reader, the
// report device lives for the run; a restart forgets the old run's reader.
TEST(LauncherStart, LinkListLookupsAndReportDeviceFollowTheSwitches)
{
    host::ScopedManualClock Clock;
    host::ScopedFileRoot Disc;
    Disc.Put("disc0/PSP_GAME/USRDIR/SYSTEM/MorrowgatePSP_Game.ini", "[Core.System]\r\nPaths=*.u\r\n");
    Disc.Put("disc0/PSP_GAME/USRDIR/SYSTEM/Entry.lin", "");
    std::snprintf(GCurrentMapName, kCurrentMapNameSize, "Entry");
    SetupDynamicMemoryManager();
    sceUmdActivate(1, "disc0:");
    sceUmdWaitDriveStat(PSP_UMD_READY);
    ASSERT_GE(sceIoChdir("disc0:/PSP_GAME/USRDIR/SYSTEM"), 0);

    GNativeLookups[5] = &AnswerNothing;
    GLinkerContextFlags = 0;
    GUseLinkList = 1;
    GMemoryReport = 1;
    const char* Line =
        "Entry.vnt -ul -memoryreport INI=MorrowgatePSP_Game.ini USERINI=MorrowgateUserPSP_Game.ini";
    LauncherStartCore(Line);
    EXPECT_EQ(GNativeLookups[0], &UObject::FindNative);
    EXPECT_EQ(GNativeLookups[1], &UCommandlet::FindNative);
    for (s32 Slot = 2; Slot < NATIVE_LOOKUP_SLOTS; Slot++)
        EXPECT_EQ(GNativeLookups[Slot], Slot < 18 ? GEngineNativeLookups[Slot - 2] : nullptr) << Slot;
    EXPECT_EQ(GNativeLookups[2], &AActor::FindNative);
    EXPECT_EQ(ReadyForScripts, 1);
    EXPECT_EQ(GLinkerContextFlags, 0x30000u);
    EXPECT_NE(GLinkListReader, nullptr);
    EXPECT_NE(GMemoryReportDevice, nullptr);

    // The next run's map has no link list: no reader of the old heap is left.
    std::remove((Disc.Path() + "/disc0/PSP_GAME/USRDIR/SYSTEM/Entry.lin").c_str());
    LauncherRestartCore(Line);
    EXPECT_EQ(GLinkListReader, nullptr);
    EXPECT_NE(GMemoryReportDevice, nullptr);
    LauncherEndRun();
    EXPECT_EQ(GMemoryReportDevice, nullptr);

    GUseLinkList = 0;
    GMemoryReport = 0;
    EndCoreForTest();
}
} // namespace
