// The launcher's restart within the process, run twice over a small disc:
// every start must come up on a fresh heap with a fresh name table, and none
// of the previous run's objects may survive.

// The entry file is compiled into the programs, not into the library: it is
// compiled in here with its entry renamed.
#define main LauncherEntryForTest
#include "platform/psp/launcher_main.cpp"
#undef main

#include "core/allocator.h"
#include "core/object.h"
#include "core/utility_classes.h"
#include "platform/host/host_clock.h"
#include "platform/host/psp_io.h"
#include "platform/host/psp_umd.h"
#include "platform/host/test_support.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* kCommandLine =
    "Entry.vnt INI=MorrowgatePSP_Game.ini USERINI=MorrowgateUserPSP_Game.ini";

struct FStartState
{
    const void* System;
    const void* ConfigCache;
};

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
    std::snprintf(GStartupMapName, kStartupMapNameSize, "Entry");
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

    // Hand the program back to the C library.
    appResetCoreForRestart();
    FName::ForgetNameTable();
    GHeapAllocator.Reset();
    GAllocatorReady = 0;
}
} // namespace
