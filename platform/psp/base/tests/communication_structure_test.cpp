// The communication structure: the default command line, the relaunch into
// the other build and its soft-restart bypass, travel data, the video copy.
#include "platform/psp/base/communication_structure.h"

#include "core/base/program_variant.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "core/containers/array.h"
#include "core/text/localize.h"
#include "core/tests/support/fatal_check.h"
#include "core/tests/support/heap_fixture.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/kernel/psp_utility.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/tests/support/relaunch_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Exercises the record that hands the start map, the options, travel data and player settings from
// one program start to the next. Cases fill it with InitCommunicationStructure, call RestartPSP,
// LaunchPRX or the travel data functions, and then look at the record, its copy in video memory,
// and the Launches and Exits the fixture logged. A map change shows either as a soft restart,
// marked by GRelaunchBypassed, or as a launch whose program takes its line back through "-uEdram".
// The cases serve the single-player and the multiplayer program alike, so expected values branch
// on GBuildSinglePlayer. Nearly everything touched is global, so the order of setup, call and
// check matters.
CommunicationStructure& Record()
{
    return *CommunicationStructurePtr;
}

// The copy is addressed directly, not through the record's own functions, so a check sees the
// bytes that a newly started program would find there.
u8* VideoCopy()
{
    return reinterpret_cast<u8*>(host::kVideoMemoryBase) + kCommunicationStructureVramOffset;
}

// The name goes in without ".vnt", the form TakeMapName leaves in GCurrentMapName; a longer name
// is cut and still terminated.
void SetCurrentMap(const char* Map)
{
    std::snprintf(GCurrentMapName, kCurrentMapNameSize, "%s", Map);
}

using CommunicationStructureTest = RelaunchTest;

TEST_F(CommunicationStructureTest, FullResetWritesTheDefaultCommandLine)
{
    // Launch device 0 is the disc, which is why the default line ends in "-UMD"; the default lines
    // built for device 1 further down lack it.
    GLaunchDevice = 0;
    GNextUseMemoryImage = 1;
    GNextUseLinkList = 0;
    InitCommunicationStructure(true);
    EXPECT_STREQ(Record().CommandLine, "LvS00A1_Menu.vnt  -lang en  -ufl -UMD");
    // The stored length leaves out the terminator: 16 characters of map file name, 2 blanks, 8 for
    // "-lang en", 2 blanks, 4 for "-ufl", 1 blank and 4 for "-UMD" make 37.
    EXPECT_EQ(Record().CommandLineLength, 37u);
    EXPECT_EQ(Record().Magic, kCommunicationStructureMagic);
    EXPECT_EQ(Record().Size, 10068u);
    EXPECT_EQ(Record().LanguageIndex, 0u);
    EXPECT_EQ(Record().NextUseMemoryImage, 1);
}

TEST_F(CommunicationStructureTest, PartialInitAppendsOptionsToTheStoredLine)
{
    struct Case
    {
        s32 System;
        const char* Option;
        u32 Index;
        const char* Extension;
    };
    // Indices 0 to 4 are the record's own numbering, not the system's values. Japanese has no text
    // of its own here and falls back to English, index 0 and extension "int".
    const Case Cases[] = {
        {PSP_SYSTEMPARAM_LANGUAGE_FRENCH, " -lang fr ", 1, "fra"},
        {PSP_SYSTEMPARAM_LANGUAGE_SPANISH, " -lang sp ", 4, "esp"},
        {PSP_SYSTEMPARAM_LANGUAGE_GERMAN, " -lang ge ", 2, "deu"},
        {PSP_SYSTEMPARAM_LANGUAGE_ITALIAN, " -lang it ", 3, "ita"},
        {PSP_SYSTEMPARAM_LANGUAGE_JAPANESE, " -lang en ", 0, "int"},
    };
    for (const Case& C : Cases)
    {
        host::SetSystemLanguage(C.System);
        // The record is emptied before each case because a partial init appends to the line it
        // finds; without this the second language would land behind the first one's options.
        std::memset(&Record(), 0, sizeof(Record()));
        std::strcpy(Record().CommandLine, "LvM02A.vnt -net");
        // "LvM02A.vnt" is 10 characters and " -net" 5. The length is set by hand to agree with the
        // text, as the record keeps both.
        Record().CommandLineLength = 15;
        Record().LaunchDevice = 1;
        Record().NextUseLinkList = 1;
        Record().NextUseMemoryImage = 1;
        InitCommunicationStructure(false);
        // The appended options come in a fixed order: language, memory image, link list. Each
        // brings its own blanks, hence the doubled ones; for French the whole line is "LvM02A.vnt
        // -net -lang fr  -ufl  -ul ".
        EXPECT_EQ(std::string(Record().CommandLine),
                  std::string("LvM02A.vnt -net") + C.Option + " -ufl  -ul ");
        EXPECT_EQ(Record().CommandLineLength, std::strlen(Record().CommandLine));
        EXPECT_EQ(Record().LanguageIndex, C.Index);
        // A partial init takes the launch device from the record into the global, so a relaunched
        // program goes on using the device its predecessor was started from.
        EXPECT_EQ(GLaunchDevice, 1);
        ApplyLanguageFromCommunicationStructure();
        EXPECT_STREQ(GLanguageExt, C.Extension);
    }
}

TEST_F(CommunicationStructureTest, AppendsStopAtTheEndOfTheLine)
{
    // The line is filled up to its last usable character, so neither the language option nor "
    // -ufl " has room. The last byte must stay the terminator and the length must not grow past
    // kCommandLineSize - 1.
    std::memset(Record().CommandLine, 'x', kCommandLineSize - 1);
    Record().CommandLineLength = kCommandLineSize - 1;
    Record().NextUseMemoryImage = 1;
    InitCommunicationStructure(false);
    EXPECT_EQ(Record().CommandLine[kCommandLineSize - 1], 0);
    EXPECT_EQ(Record().CommandLineLength, kCommandLineSize - 1);
    EXPECT_EQ(Record().Profile.bLoaded, 0) << "nothing written past the line";
}

TEST_F(CommunicationStructureTest, SameBuildMapChangeBypassesTheRelaunch)
{
    struct Case
    {
        bool SinglePlayer; // the program the case runs in
        const char* Current;
        const char* Next;
        s32 Network;
        const char* Line;
    };
    // A next map given without ".vnt" gets it, the letter after "Lv" counts in either case
    // ("Lvm02A"), and a network start adds " -net". "LAUNCHMENU" leaves the line empty instead of
    // naming a map.
    const Case Cases[] = {
        {false, "LvM01A", "LvM02A.vnt", 1, "LvM02A.vnt -net"},
        {false, "LvM01A", "Lvm02A", 0, "Lvm02A.vnt"},
        {true, "LvS01A", "LAUNCHMENU", 0, ""},
        {true, "LvS00A1_Menu", "LvS01A", 0, "LvS01A.vnt"},
    };
    for (const Case& C : Cases)
    {
        if (C.SinglePlayer != bool(GBuildSinglePlayer)) continue;
        InitCommunicationStructure(true);
        // Five bytes are marked as waiting so that the check below can see them dropped. This call
        // passes true as its first argument; the relaunch into the other build passes false and
        // keeps its travel data.
        Record().TravelDataSize = 5;
        SetCurrentMap(C.Current);
        GUseMemoryImage = 1;
        GQuitRequested = 0;
        GRelaunchBypassed = 0;
        RestartPSP(true, C.Next, 0, C.Network);
        EXPECT_EQ(GRelaunchBypassed, 1) << "main restarts softly";
        EXPECT_STREQ(Record().CommandLine, C.Line) << C.Next;
        EXPECT_EQ(Record().CommandLineLength, std::strlen(C.Line));
        EXPECT_EQ(Record().TravelDataSize, 0u);
        // A soft restart still has to leave the main loop, so the quit request is raised along
        // with the bypass flag; the flag tells main to start over instead of ending.
        EXPECT_EQ(GQuitRequested, 1u);
        EXPECT_EQ(Record().Restarted, 0u) << "bypassed before the profile copy";
    }
    // Checked once after the loop: Launches is not cleared between the cases, so a launch by any
    // one of them would show here.
    EXPECT_TRUE(Launches.empty());
    EXPECT_EQ(Exits, 0);
}

// Without memory images the single-player program still changes its own maps
// by a soft restart (a campaign map's quick load reloads it so, keeping the
// travel state in memory); the multiplayer program relaunches, and a map of
// the other program relaunches in both.
TEST_F(CommunicationStructureTest, WithoutMemoryImagesOnlyTheSinglePlayerProgramRestartsSoftly)
{
    struct Case
    {
        const char* Current;
        const char* Next;
        bool Bypassed;
    };
    // The third single-player row leaves NextExecutable at 0, the running program, yet expects a
    // launch: the "M" in the next map's name is enough to rule out a soft restart.
    const std::vector<Case> Run =
        GBuildSinglePlayer ? std::vector<Case>{{"LvS02A1_Orbalis", "LvS02A1_Orbalis", true},
                                               {"LvS02A1_Orbalis", "LvS02A2_Orbalis.vnt", true},
                                               {"LvS02A1_Orbalis", "LvM01A.vnt", false}}
                           : std::vector<Case>{{"LvM01A", "LvM02A.vnt", false}, {"LvM01A", "LvM01A", false}};
    GLaunchDevice = 1;
    for (const Case& C : Run)
    {
        Launches.clear();
        InitCommunicationStructure(true);
        // The record names the running program, so a relaunch in these rows cannot come from a
        // menu's choice of the other executable.
        Record().NextExecutable = GBuildSinglePlayer ? 0 : 1;
        SetCurrentMap(C.Current);
        GUseMemoryImage = 0;
        GQuitRequested = 0;
        GRelaunchBypassed = 0;
        RestartPSP(false, C.Next, 0, 0);
        EXPECT_EQ(GRelaunchBypassed, C.Bypassed ? 1 : 0) << C.Next;
        EXPECT_EQ(Launches.size(), C.Bypassed ? 0u : 1u) << C.Next;
        EXPECT_EQ(GQuitRequested, 1u);
    }
    // Without a record nothing names the next map: the program ends.
    std::memset(&Record(), 0, sizeof(Record()));
    // Emptied so that the check below speaks for this call alone; the loop's last row launched a
    // program in either build.
    Launches.clear();
    GRelaunchBypassed = 0;
    SetCurrentMap("LvS02A1_Orbalis");
    RestartPSP(false, "LvS02A2_Orbalis", 0, 0);
    EXPECT_EQ(GRelaunchBypassed, 0);
    EXPECT_TRUE(Launches.empty());
    EXPECT_EQ(Exits, 1);
    GRelaunchBypassed = 0;
}

// With memory images, a map change between maps of one letter whose next map
// runs in the other program still relaunches: the multiplayer menu's
// handover from the single-player front end, and a campaign map chosen on
// the multiplayer program's front end.
TEST_F(CommunicationStructureTest, AMapChangeIntoTheOtherProgramIsNeverBypassed)
{
    struct Case
    {
        bool SinglePlayer;
        u32 Chosen; // the executable the menus chose
        const char* Next;
        const char* Path;
    };
    // The letters alone would allow a soft restart, since both names start with "LvS". What forces
    // the launch is NextExecutable naming the program that is not running: 1 while single-player
    // runs, 0 while multiplayer runs.
    const Case Cases[] = {
        {true, 1, "LvS00A1_Menu", "host0:HALVORN_PSP_M.PRX"},
        {false, 0, "LvS01A", "host0:HALVORN_PSP.PRX"},
    };
    GLaunchDevice = 1;
    for (const Case& C : Cases)
    {
        if (C.SinglePlayer != bool(GBuildSinglePlayer)) continue;
        Launches.clear();
        InitCommunicationStructure(true);
        Record().NextExecutable = C.Chosen;
        SetCurrentMap("LvS00A1_Menu");
        GUseMemoryImage = 1;
        GRelaunchBypassed = 0;
        RestartPSP(true, C.Next, 0, 0);
        EXPECT_EQ(GRelaunchBypassed, 0) << C.Next;
        ASSERT_EQ(Launches.size(), 1u) << C.Next;
        EXPECT_EQ(Launches[0].Path, C.Path);
    }
}

// The relaunch hooks are plain function pointers, so the lambdas installed there cannot capture;
// what they answer and count has to live outside the test body.
bool GSaveGameDevice = true;
s32 GDestroyedNetworkDevices = 0;

TEST_F(CommunicationStructureTest, RelaunchCarriesTheRecordIntoTheOtherBuild)
{
    GLaunchDevice = 1;
    InitCommunicationStructure(true);
    // Called with false this chooses the multiplayer executable, index 1, which is why the launch
    // below expects the "_M" file.
    SelectNextExecutable(false);
    // A pattern with a different value at each place (byte 0x10 holds 0x11) shows a shifted or
    // shortened profile copy, which a constant fill would hide.
    for (u32 I = 0; I < kUserConfigSize; ++I)
        reinterpret_cast<u8*>(UserConfigPtr)[I] = u8(I + 1);
    Record().TravelDataSize = 3;
    GRelaunchHooks.HasSaveGameDevice = [] { return GSaveGameDevice; };
    GRelaunchHooks.DestroyNetworkDevice = [] { ++GDestroyedNetworkDevices; };
    SetCurrentMap("LvS03A");
    GUseMemoryImage = 1;

    RestartPSP(false, "LvM02A.vnt", 0, 1);

    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].Path, "host0:HALVORN_PSP_M.PRX");
    // Only the switch travels as an argument. The real command line waits in video memory, and
    // ParseCommandLine fetches it when it finds "-uEdram".
    EXPECT_EQ(Launches[0].Arguments, (std::vector<std::string>{"s", "-uEdram "}));
    EXPECT_STREQ(Record().CommandLine, "LvM02A.vnt -net -lang en  -ufl ");
    // The mark tells which program started the relaunch: 2 for single-player, 1 for multiplayer. A
    // record that has not been through a relaunch holds 0.
    EXPECT_EQ(Record().Restarted, GBuildSinglePlayer ? 2u : 1u);
    EXPECT_EQ(Record().TravelDataSize, 3u);
    EXPECT_EQ(GDestroyedNetworkDevices, 1);
    // Without a stand-in the relaunch deletes the game engine's device.
    EXPECT_EQ(FRelaunchHooks{}.DestroyNetworkDevice, &DestroyEngineNetworkDevice);
    // Bytes 0x8A and 0x8B are the two exceptions: they arrive as 0 and not as the pattern's 0x8B
    // and 0x8C. All others must match the live settings.
    for (u32 I = 0; I < kUserConfigSize; ++I)
        EXPECT_EQ(reinterpret_cast<const u8*>(&Record().Profile)[I], I == 0x8A || I == 0x8B ? 0 : u8(I + 1))
            << "profile byte " << I;
    EXPECT_EQ(std::memcmp(VideoCopy(), &Record(), sizeof(Record())), 0) << "saved before the loader starts";
    EXPECT_EQ(host::DisplayHoldMode(), 1);
    s32 Count = 0;
    const s32* Unloaded = host::UnloadedAvModules(&Count);
    // The order counts as well as the set: module 1 goes first, then 0, then 3.
    EXPECT_EQ(std::vector<s32>(Unloaded, Unloaded + Count), (std::vector<s32>{1, 0, 3}));
    const u8* Video = reinterpret_cast<const u8*>(host::kVideoMemoryBase);
    // The count of zero bytes must equal the length of the range, so one leftover byte fails the
    // check. The range stops where the record begins, because clearing further would destroy what
    // was just saved.
    EXPECT_EQ(std::count(Video + 0x44000, Video + kCommunicationStructureVramOffset, 0),
              s32(kCommunicationStructureVramOffset - 0x44000))
        << "video memory below the record is cleared";
    EXPECT_EQ(Exits, 0);
}

TEST_F(CommunicationStructureTest, EndGameFromAMultiplayerMapStartsTheDefaultLine)
{
    InitCommunicationStructure(true);
    Record().NextExecutable = 1;
    SetCurrentMap("LvM03A");
    GUseMemoryImage = 1;
    RestartPSP(true, "ENDGAME", 0, 0);
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].Path, "disc0:/PSP_GAME/USRDIR/SYSTEM/HALVORN_PSP.PRX");
    // The map chosen for the old program is dropped altogether: the line is the default one, and
    // the executable goes from 1 back to 0 to match its single-player front end.
    EXPECT_STREQ(Record().CommandLine, "LvS00A1_Menu.vnt  -lang en  -ufl -UMD");
    EXPECT_EQ(Record().EndGame, 1);
    EXPECT_EQ(Record().NextExecutable, 0u);
}

// After an error in the network map the front end comes back in the
// single-player program; its multiplayer menu chooses the multiplayer
// program and the host and join pages travel to the front-end map by name.
// Each step starts the program it names, and the handover's line keeps the
// front-end map (an emptied line would start the single-player program again).
TEST_F(CommunicationStructureTest, ErrorToFrontEndThenHandoverReachesEachProgramInTurn)
{
    struct Step
    {
        const char* Current;
        bool MultiplayerMenu;
        const char* Next;
        const char* Path;
        const char* Line;
    };
    // The blanks tell which path built the line. Two after ".vnt" mean the default line was
    // written afresh for "LAUNCHMENU"; one means the map was stored by name and the language
    // option appended to it. The pair of steps runs twice to show that the first round leaves
    // nothing behind that changes the second.
    const Step Steps[] = {
        {"LvM01A_Voidhold", false, "LAUNCHMENU", "host0:HALVORN_PSP.PRX", "LvS00A1_Menu.vnt  -lang en "},
        {"LvS00A1_Menu", true, "LvS00A1_Menu", "host0:HALVORN_PSP_M.PRX", "LvS00A1_Menu.vnt -lang en "},
        {"LvM01A_Voidhold", false, "LAUNCHMENU", "host0:HALVORN_PSP.PRX", "LvS00A1_Menu.vnt  -lang en "},
        {"LvS00A1_Menu", true, "LvS00A1_Menu", "host0:HALVORN_PSP_M.PRX", "LvS00A1_Menu.vnt -lang en "},
    };
    GLaunchDevice = 1;
    GNextUseMemoryImage = 0;
    InitCommunicationStructure(true);
    SelectNextExecutable(false);
    GUseMemoryImage = 0;
    for (const Step& S : Steps)
    {
        SCOPED_TRACE(std::string(S.Current) + " to " + S.Next);
        Launches.clear();
        SetCurrentMap(S.Current);
        // Stands for the multiplayer menu's choice and has to come before RestartPSP, which reads
        // the chosen executable. The error steps make no choice, and the single-player program
        // must still be the one started.
        if (S.MultiplayerMenu) SelectNextExecutable(false);
        RestartPSP(true, S.Next, 0, 0);
        ASSERT_EQ(Launches.size(), 1u);
        EXPECT_EQ(Launches[0].Path, S.Path);
        EXPECT_STREQ(Record().CommandLine, S.Line);
    }
    EXPECT_EQ(Exits, 0);
}

// Kept at namespace scope because the trace hook's lambda captures nothing.
std::vector<std::string> GRelaunchTraces;

TEST_F(CommunicationStructureTest, TheRelaunchTracesTheMapTransitionScriptSet)
{
    const s32 Saved = GMapTransitionParameter;
    GMapTransitionParameter = 8; // what SetMapTransition(8) stores
    GRelaunchTraces.clear();
    GTraceHook = [](s32, const char* Text) { GRelaunchTraces.emplace_back(Text); };
    InitCommunicationStructure(true);
    SetCurrentMap("LvS03A");
    GUseMemoryImage = 1;
    RestartPSP(true, "LvS03A", 0, 0);
    // The hook comes out before the checks, so the list holds only what was traced up to the end
    // of the restart and later cases do not add to it.
    GTraceHook = nullptr;
    GMapTransitionParameter = Saved;
    EXPECT_NE(std::find(GRelaunchTraces.begin(), GRelaunchTraces.end(), "Map Transition parameter is 8"),
              GRelaunchTraces.end());
}

TEST_F(CommunicationStructureTest, RelaunchWithoutARecordEndsTheProgram)
{
    // InitCommunicationStructure is left out on purpose: the record has no magic. The restart must
    // then end the program and must not write a line into a record that is not valid.
    SetCurrentMap("LvS03A");
    RestartPSP(true, "LvM02A", 0, 0);
    EXPECT_TRUE(Launches.empty());
    EXPECT_EQ(Exits, 1);
    EXPECT_EQ(Record().CommandLine[0], 0);
}

TEST_F(CommunicationStructureTest, LinkListRecordingStopsBeforeTheTeardown)
{
    InitCommunicationStructure(true);
    SetCurrentMap("LvS03A");
    GMakeLinkList = 1;
    RestartPSP(true, "LvM02A", 0, 0);
    GMakeLinkList = 0;
    EXPECT_TRUE(Launches.empty());
    EXPECT_EQ(Exits, 0);
    // The restart mark is set although nothing was launched, so recording stops the relaunch after
    // the profile copy and not at its start.
    EXPECT_EQ(Record().Restarted, GBuildSinglePlayer ? 2u : 1u);
}

TEST_F(CommunicationStructureTest, FailedAvModuleUnloadIsFatal)
{
    // Only modules 1 and 3 are listed, as a failure of module 0 is tolerated and tested separately
    // below.
    for (s32 Module : {1, 3})
    {
        InitCommunicationStructure(true);
        SetCurrentMap("LvS03A");
        // Clears the failure set for the previous module. Unloading starts with module 1, so if
        // that one still failed, the round for module 3 would stop there and prove nothing about
        // 3.
        host::ResetUtility();
        host::FailAvModuleUnload(Module, true);
        // Turns the fatal check into an exception for this scope, so the test can read the failed
        // condition's text; reaching the line after RestartPSP means no check fired.
        ScopedThrowingHalt Halt;
        try
        {
            RestartPSP(true, "LvM02A", 0, 0);
            ADD_FAILURE() << "module " << Module;
        }
        catch (const FFatalCheckFailed& Failed)
        {
            EXPECT_STREQ(Failed.what(), "res >= 0");
        }
    }
    host::ResetUtility();
    host::FailAvModuleUnload(0, true);
    InitCommunicationStructure(true);
    RestartPSP(true, "LvM02A", 0, 0);
    // Launches was not cleared after the loop, so a count of 1 also shows that the two failed
    // restarts stopped before the launch.
    EXPECT_EQ(Launches.size(), 1u) << "module 0's result is ignored";
}

TEST_F(CommunicationStructureTest, LaunchRefusesRowsTheTableLacks)
{
    InitCommunicationStructure(true);
    // One row past the devices, one before them, and one past the executables. The negative device
    // matters because a test for the upper bound alone would let it index in front of the table.
    for (auto [Device, Executable] : {std::pair<s32, u32>{2, 0}, {-1, 0}, {0, 2}})
    {
        GLaunchDevice = Device;
        Record().NextExecutable = Executable;
        EXPECT_EQ(LaunchPRX(), -1);
    }
    EXPECT_TRUE(Launches.empty());
    GLaunchDevice = 0;
    Record().NextExecutable = 1;
    EXPECT_EQ(LaunchPRX(), 0);
    ASSERT_EQ(Launches.size(), 1u);
    EXPECT_EQ(Launches[0].Path, "disc0:/PSP_GAME/USRDIR/SYSTEM/HALVORN_PSP_M.PRX");
}

TEST_F(CommunicationStructureTest, TravelDataLimits)
{
    ScopedEngineHeap Heap;
    // One byte more than fits: the check adds 8 to the size, so 8184 passes with 8192 and 8185
    // fails with 8193.
    std::vector<u8> Block(8185, 0x5A);
    {
        ScopedThrowingHalt Halt;
        EXPECT_NO_THROW(WriteTravelData(Block.data(), 8185)) << "no record: nothing is written or checked";
    }
    InitCommunicationStructure(true);
    {
        ScopedThrowingHalt Halt;
        try
        {
            WriteTravelData(Block.data(), 8185);
            ADD_FAILURE();
        }
        catch (const FFatalCheckFailed& Failed)
        {
            EXPECT_STREQ(Failed.what(), "size+8 <= QEL_TRAVELDATA_SIZE");
        }
    }
    // The check fires before the size is stored, so a refused block does not leave a record
    // claiming travel data it lacks.
    EXPECT_EQ(Record().TravelDataSize, 0u);
    // Index 8183 is the last byte of the largest block allowed. Marking it differently from the
    // 0x5A fill shows that the copy runs to the very end.
    Block[8183] = 0x77;
    WriteTravelData(Block.data(), 8184);
    EXPECT_EQ(Record().TravelDataSize, 8184u);

    TArray<u8> Read;
    ReadTravelData(&Read);
    ASSERT_EQ(Read.Num(), 8184);
    EXPECT_EQ(Read[8183], 0x77);

    WriteTravelData(Block.data(), 0);
    TArray<u8> Unchanged;
    // Two elements are put in first so that "left alone" can be told from "emptied": with no
    // travel data waiting, the reader must not touch the caller's array.
    Unchanged.AddZeroed(2);
    ReadTravelData(&Unchanged);
    EXPECT_EQ(Unchanged.Num(), 2);

    // A size the writer would not have stored, as in a damaged record. The reader must refuse it,
    // since copying 9000 bytes would run past the travel data area.
    Record().TravelDataSize = 9000;
    TArray<u8> Refused;
    ReadTravelData(&Refused);
    EXPECT_EQ(Refused.Num(), 0);
}

// Waiting travel data is noted only in a valid record that holds some; the
// player controller's read clears the flag whenever the record is valid.
TEST_F(CommunicationStructureTest, WaitingTravelDataSetsTheFlagUntilItIsRead)
{
    ScopedEngineHeap Heap;
    std::vector<std::string> Printed;
    // A static pointer lets the hook, which captures nothing, reach the local list. The list dies
    // with the test body, so the hook has to be removed before the end.
    static std::vector<std::string>* GTravelPrints;
    GTravelPrints = &Printed;
    GDebugPrintHook = [](const char* Text) { GTravelPrints->push_back(Text); };
    InitCommunicationStructure(true);
    struct FCase
    {
        u32 Magic, Size;
        bool Noted;
    };
    for (const FCase& Case : {FCase{kCommunicationStructureMagic, 0, false}, FCase{0x12345678, 3, false},
                              FCase{kCommunicationStructureMagic, 3, true}})
    {
        Printed.clear();
        // 7 is neither of the flag's own values, so an untouched flag can be told from one set to
        // 1 or cleared to 0.
        GUseTravelData = 7;
        Record().Magic = Case.Magic;
        Record().TravelDataSize = Case.Size;
        NoteWaitingTravelData();
        EXPECT_EQ(GUseTravelData, Case.Noted ? 1 : 7) << Case.Magic << " " << Case.Size;
        EXPECT_EQ(Printed, Case.Noted ? std::vector<std::string>{"\e[32mUsing travel data !\e[0m\n"}
                                      : std::vector<std::string>{});
    }
    // The loop's last row left a valid record with 3 bytes waiting, and the flag at 1, so this
    // read is the ordinary case.
    TArray<u8> Read;
    ReadTravelData(&Read);
    EXPECT_EQ(GUseTravelData, 0);
    GUseTravelData = 1;
    Record().TravelDataSize = 0;
    ReadTravelData(nullptr);
    EXPECT_EQ(GUseTravelData, 0) << "a valid record without travel data clears it too";
    GDebugPrintHook = nullptr;
}

TEST_F(CommunicationStructureTest, VideoCopyCarriesTheCommandLine)
{
    InitCommunicationStructure(true);
    SaveCommunicationStructure();
    // Wiping the record in main memory makes sure the line read next can only come from the video
    // copy.
    std::memset(&Record(), 0, sizeof(Record()));
    InstallEdramCommandLine();
    const char* Line = GEdramCommandLine();
    ASSERT_NE(Line, nullptr);
    EXPECT_STREQ(Line, "LvS00A1_Menu.vnt  -lang en  -ufl -UMD");
    // The program the loader started parses "-uEdram" and takes the stored line.
    std::snprintf(GLauncherCommandLine, kLauncherCommandLineSize, "-uEdram ");
    // The line becomes the stored text, a blank and "-uEdram ". Parsing that finds ".vnt", takes
    // the name before it, and sees "-ufl", which turns the memory image on, and "-UMD", which
    // selects the disc.
    ParseCommandLine();
    // This would hold with the two parts in either order, as TakeMapName looks back from ".vnt" to
    // the nearest blank. The check on the line's beginning is the one that fixes the order.
    EXPECT_STREQ(GCurrentMapName, "LvS00A1_Menu");
    // The stored map is the line's first token, the start map the engine browses.
    EXPECT_EQ(std::string(GLauncherCommandLine).rfind("LvS00A1_Menu.vnt ", 0), 0u) << GLauncherCommandLine;
    EXPECT_EQ(GUsingEdram, 1);
    EXPECT_EQ(GUseMemoryImage, 1);
    // ParseCommandLine sets this switch but does not clear it, so it is put back by hand.
    GUsingEdram = 0;

    // A stored line without its terminator is still read as text within the record.
    std::memset(VideoCopy() + 0x0C, 'y', kCommandLineSize);
    Line = GEdramCommandLine();
    ASSERT_NE(Line, nullptr);
    EXPECT_EQ(std::strlen(Line), kCommandLineSize - 1);

    // The load brings the record back into main memory and wipes the video copy behind it. A later
    // start therefore cannot pick up the same record again, which the null line below confirms.
    LoadCommunicationStructure(false, true);
    EXPECT_EQ(Record().Magic, kCommunicationStructureMagic);
    EXPECT_EQ(std::count(VideoCopy(), VideoCopy() + kCommunicationStructureClearBytes, 0),
              s32(kCommunicationStructureClearBytes));
    EXPECT_EQ(GEdramCommandLine(), nullptr) << "cleared: no valid record";
}

TEST_F(CommunicationStructureTest, ProfileDefaults)
{
    FUserConfig Config;
    // The fill makes any field the defaults forget show up as 0xEE in the final count.
    std::memset(&Config, 0xEE, sizeof(Config));
    WriteProfileDefaults(Config);
    u8 Profile[kUserConfigSize];
    WriteUserConfig(Config, Profile);
    auto Word = [&Profile](u32 Offset)
    {
        u32 Value;
        std::memcpy(&Value, Profile + Offset, 4);
        return Value;
    };
    EXPECT_EQ(Word(0x08), 12u);
    EXPECT_EQ(Word(0x0C), 1u);
    for (u32 Offset : {0x10u, 0x14u, 0x18u, 0x1Cu})
        EXPECT_EQ(Word(Offset), 100u);
    EXPECT_EQ(Word(0x20), 50u);
    EXPECT_NE(Profile[kUserConfigCheckOffset + 1] & 0x80, 0) << "the check's mark";
    // Seven words are set (12, 1, four times 100, and 50). Each value is below 256 and so has one
    // byte that is not zero. With the two check bytes left out of both counts, kUserConfigSize - 2
    // - 7 zero bytes must remain.
    EXPECT_EQ(std::count(Profile, Profile + kUserConfigCheckOffset, 0) +
                  std::count(Profile + kUserConfigCheckOffset + 2, Profile + kUserConfigSize, 0),
              s32(kUserConfigSize - 2 - 7))
        << "everything else zero";
}
} // namespace

namespace
{
// A record read from video memory is checked field by field: a field out of
// range goes back to its default and is named, a record without its magic,
// of another size or asking for a loading mode this host does not serve is
// refused with the reason.
TEST_F(CommunicationStructureTest, ARecordFromVideoMemoryIsCheckedFieldByField)
{
    // A row with a Fault expects the whole record refused, one with a Note expects the field
    // repaired and named, and one with neither expects silence. The last two rows make the same
    // edit to Profile: it counts only once Restarted says that a relaunch filled the copy.
    const struct
    {
        const char* What;
        void (*Edit)(CommunicationStructure&);
        const char* Fault; // a text of the refusal, or null
        const char* Note;  // a text of the field's note, or null
    } Cases[] = {
        {"as written", [](CommunicationStructure&) {}, nullptr, nullptr},
        {"no magic", [](CommunicationStructure& R) { R.Magic = 0; }, "no magic 0x19771225", nullptr},
        {"another size", [](CommunicationStructure& R) { R.Size = 4; }, "its size as 4 bytes, not 10068",
         nullptr},
        {"memory images next", [](CommunicationStructure& R) { R.NextUseMemoryImage = 1; },
         "NextUseMemoryImage (offset 0x26B5)", nullptr},
        {"link list next", [](CommunicationStructure& R) { R.NextUseLinkList = 7; },
         "NextUseLinkList (offset 0x26B4)", nullptr},
        {"travel data size", [](CommunicationStructure& R) { R.TravelDataSize = 0x2000; }, nullptr,
         "TravelDataSize (offset 0x20C) is 8192"},
        {"language", [](CommunicationStructure& R) { R.LanguageIndex = 5; }, nullptr,
         "LanguageIndex (offset 0x2210) is 5"},
        {"live difficulty", [](CommunicationStructure& R) { R.UserConfig.Difficulty = -471398782; }, nullptr,
         "UserConfig (offset 0x2214) is damaged"},
        {"live name unterminated",
         [](CommunicationStructure& R)
         { std::memset(R.UserConfig.ProfileName, 'A', sizeof(R.UserConfig.ProfileName)); },
         nullptr, "UserConfig (offset 0x2214) is damaged"},
        {"next executable", [](CommunicationStructure& R) { R.NextExecutable = 2; }, nullptr,
         "NextExecutable (offset 0x26AC) is 2"},
        {"launch device", [](CommunicationStructure& R) { R.LaunchDevice = u32(-1); }, nullptr,
         "LaunchDevice (offset 0x26B0) is 4294967295"},
        {"end game", [](CommunicationStructure& R) { R.EndGame = 2; }, nullptr,
         "EndGame (offset 0x26B6) is 2"},
        {"next menu page", [](CommunicationStructure& R) { R.NextMenuPage = 3; }, nullptr,
         "NextMenuPage (offset 0x26B7) is 3"},
        {"join page next", [](CommunicationStructure& R) { R.NextMenuPage = NEXTMENU_Join; }, nullptr,
         nullptr},
        {"restarted", [](CommunicationStructure& R) { R.Restarted = 3; }, nullptr,
         "Restarted (offset 0x26B8) is 3"},
        {"profile copy after a relaunch",
         [](CommunicationStructure& R)
         {
             R.Restarted = 1;
             R.Profile.iSfxVol = 101;
         },
         nullptr, "Profile (offset 0x26BC) is damaged"},
        {"profile copy without a relaunch", [](CommunicationStructure& R) { R.Profile.iSfxVol = 101; },
         nullptr, nullptr},
    };
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(Case.What);
        // Both modes are off because a full init copies them into the record, and a request for
        // either would have each row refused before its own field was reached.
        GNextUseMemoryImage = GNextUseLinkList = 0;
        // The check repairs the record in place, so each row begins with a fresh one.
        InitCommunicationStructure(true);
        Record().UserConfig.bLoaded = 1;
        std::snprintf(Record().UserConfig.ProfileName, sizeof(Record().UserConfig.ProfileName), "%s", "Ada");
        Case.Edit(Record());
        char Notes[1024];
        const char* Fault = CheckLoaderRecord(Record(), Notes, sizeof(Notes));
        if (Case.Fault)
        {
            ASSERT_NE(Fault, nullptr);
            EXPECT_NE(std::string(Fault).find(Case.Fault), std::string::npos) << Fault;
            // A refused record is not used, so its fields need not have been brought into range.
            continue;
        }
        EXPECT_EQ(Fault, nullptr) << Fault;
        if (Case.Note)
            EXPECT_NE(std::string(Notes).find(Case.Note), std::string::npos) << Notes;
        else
            EXPECT_STREQ(Notes, "");
        // What is left serves: every field in range, a sound profile kept.
        const CommunicationStructure& R = Record();
        EXPECT_TRUE(UserConfigInRange(R.UserConfig));
        EXPECT_TRUE(R.Restarted == 0 || UserConfigInRange(R.Profile));
        EXPECT_LE(R.TravelDataSize, kTravelDataLimit);
        EXPECT_LT(R.LanguageIndex, 5u);
        EXPECT_LE(R.NextExecutable, 1u);
        EXPECT_LT(R.LaunchDevice, u32(kLaunchDeviceCount));
        EXPECT_LE(R.EndGame, 1);
        EXPECT_LE(R.NextMenuPage, NEXTMENU_Join);
        EXPECT_LE(R.Restarted, 2u);
        // The search is for the live profile's name in the expected note. A damaged Profile copy
        // does not match it, so in that row the live settings must survive with their name.
        const bool LiveDamaged = Case.Note && std::strstr(Case.Note, "UserConfig");
        EXPECT_STREQ(R.UserConfig.ProfileName, LiveDamaged ? "" : "Ada")
            << "the defaults replace only a damaged profile";
    }
}

// The verdict on a start by the loader over a video-memory file's bytes: the
// file's size tells a record missing or cut before its fields are looked at.
TEST_F(CommunicationStructureTest, ALoaderStartIsJudgedOnTheVideoMemoryFile)
{
    GNextUseMemoryImage = GNextUseLinkList = 0;
    InitCommunicationStructure(true);
    // A harmless fault is planted in the good record. An accepted start must report it, which
    // shows that the fields were looked at and not just the file's size.
    Record().LanguageIndex = 9;
    const u8* Good = reinterpret_cast<const u8*>(&Record());
    const size_t RecordEnd = size_t(kCommunicationStructureVramOffset) + kCommunicationStructureSize;
    struct FCase
    {
        // Bytes is the size reported for the file and may be smaller than the buffer behind it.
        const char* What;
        size_t Bytes;
        std::function<void(std::vector<u8>&)> Edit;
        const char* Fault; // null: the start goes on
    };
    const FCase Cases[] = {
        {"empty", 0, nullptr,
         "finds no loader's record: the video-memory file v.vram (HALVORN_VRAM_FILE) held 0 bytes"},
        {"ends at the record's place", kCommunicationStructureVramOffset, nullptr,
         "finds no loader's record"},
        // The bytes past the size hold a good record, which a cut file has lost.
        {"record cut", RecordEnd - 1, nullptr, "ends 10067 bytes into the record's 10068"},
        {"wrong record size", RecordEnd,
         [](std::vector<u8>& File) { File[kCommunicationStructureVramOffset + 4] ^= 1; },
         "file v.vram (HALVORN_VRAM_FILE): the record gives its size as"},
        {"good record", RecordEnd, nullptr, nullptr},
        {"longer than the record", size_t(2) << 20, nullptr, nullptr},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.What);
        // The buffer has room for the whole record even when the reported size is 0, so the copy
        // below stays inside it, and a reader that ignored the size would wrongly find a good
        // record.
        std::vector<u8> File(std::max(Case.Bytes, RecordEnd), 0);
        std::memcpy(File.data() + kCommunicationStructureVramOffset, Good, kCommunicationStructureSize);
        // Rows without an edit hold an empty function, and calling that would throw. The one edit
        // flips the lowest bit of the size field, 4 bytes into the record, so 10068 becomes 10069.
        if (Case.Edit) Case.Edit(File);
        char Message[640];
        char Notes[1024];
        const char* Fault = LoaderFileFault(File.data(), Case.Bytes, "v.vram", Message, sizeof(Message),
                                            Notes, sizeof(Notes));
        if (!Case.Fault)
        {
            EXPECT_EQ(Fault, nullptr) << Fault;
            EXPECT_NE(std::string(Notes).find("LanguageIndex (offset 0x2210) is 9"), std::string::npos)
                << Notes;
            continue;
        }
        ASSERT_NE(Fault, nullptr);
        EXPECT_NE(std::string(Fault).find(Case.Fault), std::string::npos) << Fault;
    }
}
} // namespace
