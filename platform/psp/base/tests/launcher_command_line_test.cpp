// The launcher's command line: options by substring, the map name, the data
// source, the network start mode, and the bounds of every copied text.
#include "platform/psp/base/launcher_command_line.h"
#include "engine/runtime/adhoc_file_link.h"
#include "core/base/program_variant.h"
#include "engine/actor/actor.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Gives whole lines to ParseCommandLine and checks the globals it sets. The parser works on
// GLauncherCommandLine itself and may add text at either end, so Parse first copies the line into
// that buffer. Reset brings the switches to known values around each test, and the tests that
// parse several lines call it where a leftover value could pass for a result. EdramLine supplies a
// stored line through GEdramCommandLine; it starts with a space and names no map. The last test
// builds the line from program arguments before parsing it.
const char* EdramLine()
{
    return " -ml -netcreate Edram";
}

class CommandLine : public testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        GUsingEdram = GUseLinkList = GMakeLinkList = GUseMemoryImage = GMakeMemoryImage = 0;
        GMemoryReport = 0;
        GNoMovie = GAutoExit = GNetFileSystem = GFileServer = GFrameLimit = 0;
        // A plain line selects DATASOURCE_Host, so starting from the disc shows whether a rule set
        // the source or left it alone.
        GDataSource = DATASOURCE_Umd;
        GNetworkStartMode = 0;
        GNetLaunchMode = 0;
        GNetworkGroupName[0] = 0;
        GZoneDrawSwitches[0] = GZoneDrawSwitches[1] = 1;
        // The parser writes through these pointers, and one test aims them at its own locals; they
        // must be turned back before those locals are used again by a later parse.
        GTickListModeSwitch = &GTickListMode;
        GTickListMode = GBuildSinglePlayer ? 1 : 0;
        GZoneRenderListsSwitch = &GZoneRenderLists;
        GZoneRenderLists = 1;
        GEdramCommandLine = nullptr;
        // A marker that shows whether the parser wrote a map name at all.
        std::strcpy(GCurrentMapName, "Unchanged");
    }
    static void Parse(const std::string& Line)
    {
        std::snprintf(GLauncherCommandLine, kLauncherCommandLineSize, "%s", Line.c_str());
        ParseCommandLine();
    }
};

TEST_F(CommandLine, NetworkStartModeAndGroupName)
{
    // The order in the line does not matter: "-netcreate" wins over "-netjoin", which wins over
    // plain "-net", itself a part of both. The group name is the word after the winning option, so
    // "-netjoin A -netcreate B" gives mode 1 and "B". "-netjoinX" still selects mode 2, but has no
    // separate word to use as a name.
    struct Case
    {
        const char* Line;
        s8 Mode;
        const char* Group;
    } Cases[] = {
        {"Map.vnt", 0, ""},
        {"Map.vnt -net", 3, ""},
        {"Map.vnt -netjoin A", 2, "A"},
        {"Map.vnt -netjoin A -netcreate B", 1, "B"},
        {"Map.vnt -netcreate B -netjoin A", 1, "B"},
        {"Map.vnt -net -netjoin Group1 -umd", 2, "Group1"},
        {"Map.vnt -netjoin", 2, ""}, // no name: nothing is read past the line
        {"Map.vnt -netjoinX", 2, ""},
    };
    for (const Case& C : Cases)
    {
        // Without this, a group name from the case before could pass for one read from this line.
        Reset();
        Parse(C.Line);
        EXPECT_EQ(GNetworkStartMode, C.Mode) << C.Line;
        EXPECT_EQ(GNetLaunchMode, C.Mode) << C.Line; // the engine's copy
        EXPECT_STREQ(GNetworkGroupName, C.Group) << C.Line;
    }
}

TEST_F(CommandLine, DataSourceFirstMatchingRuleWins)
{
    // The disc option is tested before "-nfs", so a line with both leaves GNetFileSystem at 0.
    // "-nfs" matches in mixed case and at the very start of the line, but a letter or digit
    // directly before it hides it, as in "x-nfs". "-msumd" does not contain "-umd", so it selects
    // the memory stick.
    struct Case
    {
        const char* Line;
        s32 Source;
        s32 NetFileSystem, FileServer;
    } Cases[] = {
        {"Map.vnt", DATASOURCE_Host, 0, 0},
        {"Map.vnt -UMD", DATASOURCE_Umd, 0, 0},
        {"Map.vnt -umd -nfs", DATASOURCE_Umd, 0, 0},
        {"Map.vnt -Umd", DATASOURCE_Host, 0, 0}, // a mixed spelling falls through
        {"Map.vnt -mshost", DATASOURCE_MemoryStick, 0, 0},
        {"Map.vnt -NFS", DATASOURCE_NetworkFileServer, 1, 0},
        {"-nFs", DATASOURCE_NetworkFileServer, 1, 0},
        {"Map.vnt x-nfs", DATASOURCE_Host, 0, 0},
        {"Map.vnt 9-nfs", DATASOURCE_Host, 0, 0},
        {"Map.vnt -FSERVER", DATASOURCE_Umd, 0, 1}, // the source stays as it was
        {"Map.vnt -msumd", DATASOURCE_MemoryStick, 0, 0},
    };
    for (const Case& C : Cases)
    {
        Reset();
        Parse(C.Line);
        EXPECT_EQ(GDataSource, C.Source) << C.Line;
        EXPECT_EQ(GNetFileSystem, C.NetFileSystem) << C.Line;
        EXPECT_EQ(GFileServer, C.FileServer) << C.Line;
    }
}

TEST_F(CommandLine, GrtickSelectsGroupModeInBothBuilds)
{
    // The multiplayer build starts in group mode, the single-player build
    // in active-list mode; "-grtick" selects group mode in either.
    EXPECT_EQ(GTickListMode, GBuildSinglePlayer ? 1 : 0);
    Parse("Entry.vnt -nomovie");
    EXPECT_EQ(GTickListMode, GBuildSinglePlayer ? 1 : 0);
    // This changes the mode only in the single-player build, as the other one already stands at 0.
    Parse("Entry.vnt -grtick");
    EXPECT_EQ(GTickListMode, 0);
}

TEST_F(CommandLine, SwitchesMapNameAndTheAppendedOptions)
{
    s32 TickListMode = 1;
    GTickListModeSwitch = &TickListMode;
    s32 ZoneRenderLists = 1;
    GZoneRenderListsSwitch = &ZoneRenderLists;
    s32 DistanceSkip = 1;
    // Reset does not cover this pointer, so the test saves it and puts it back right after the
    // parse, before the local goes out of scope.
    s32* const SavedDistanceSkipSwitch = GDistanceSkipSwitch;
    GDistanceSkipSwitch = &DistanceSkip;
    Parse("-ufl -nomovie LvS00A1_Menu.vnt -autoexit -grtick -nozd -UMD");
    GDistanceSkipSwitch = SavedDistanceSkipSwitch;
    EXPECT_EQ(DistanceSkip, 0) << "the framework's distance skip";
    // The name runs from the space before it up to ".vnt", wherever it stands in the line.
    EXPECT_STREQ(GCurrentMapName, "LvS00A1_Menu");
    EXPECT_EQ(GUseMemoryImage, 1);
    // No "-ul" was given; "-ufl" brings the link list with it, and " -ul" is added to the line as
    // the text below shows.
    EXPECT_EQ(GUseLinkList, 1);
    EXPECT_EQ(GNoMovie, 1);
    EXPECT_EQ(GAutoExit, 1);
    EXPECT_EQ(TickListMode, 0);
    // The switches hold 0 or 1, so a sum of 0 means that both are off.
    EXPECT_EQ(GZoneDrawSwitches[0] + GZoneDrawSwitches[1], 0);
    EXPECT_EQ(ZoneRenderLists, 0) << "the engine's zone-change recording";
    EXPECT_STREQ(GLauncherCommandLine, "-ufl -nomovie LvS00A1_Menu.vnt -autoexit -grtick -nozd -UMD -ul INI="
                                       "MorrowgatePSP_Game.ini USERINI=MorrowgateUserPSP_Game.ini");

    Reset();
    Parse("-mfl");
    EXPECT_STREQ(GCurrentMapName, "Unchanged") << "a line without \".vnt\"";
    EXPECT_EQ(GMakeMemoryImage, 1);
    // "-mfl" turns the link list on as well, although the line does not name it.
    EXPECT_EQ(GUseLinkList, 1);

    // "-uEdram": the stored line of the communication structure goes before
    // the program's own.
    Reset();
    GEdramCommandLine = &EdramLine;
    Parse("Entry.vnt -uEdram");
    EXPECT_EQ(GUsingEdram, 1);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the ini options that follow do not matter.
    EXPECT_EQ(std::string(GLauncherCommandLine).rfind(" -ml -netcreate Edram Entry.vnt -uEdram", 0), 0u)
        << GLauncherCommandLine;
    EXPECT_STREQ(GCurrentMapName, "Entry");
    EXPECT_EQ(GMakeLinkList, 1);
    // This mode and the group name below occur only in the stored line, so they show that the
    // joined line was parsed and not just the program's own.
    EXPECT_EQ(GNetworkStartMode, 1);
    EXPECT_STREQ(GNetworkGroupName, "Edram");

    // A program the loader started has only the loader's switch: the stored
    // line goes first, so that its map is the line's first token (the one
    // the engine's start browses to) and the map name.
    Reset();
    // A lambda without captures converts to the plain function pointer that GEdramCommandLine
    // holds.
    GEdramCommandLine = [] { return "LvS02A2_Orbalis.vnt -framelimit 40"; };
    Parse("-uEdram ");
    EXPECT_EQ(GUsingEdram, 1);
    EXPECT_STREQ(GCurrentMapName, "LvS02A2_Orbalis");
    EXPECT_EQ(std::string(GLauncherCommandLine).rfind("LvS02A2_Orbalis.vnt -framelimit 40 -uEdram ", 0), 0u)
        << GLauncherCommandLine;
    EXPECT_EQ(GFrameLimit, 40);
}

// "-framelimit N": the number after the option; none, a bad or a negative
// number is no limit, and every parse starts without one.
TEST_F(CommandLine, FrameLimitTakesTheNumberAfterTheOption)
{
    const struct
    {
        const char* Line;
        s32 Limit;
    } Cases[] = {
        {"BoxRoom.vnt -framelimit 10", 10},
        {"-framelimit 250 -nomovie", 250},
        {"-framelimit", 0},
        {"-framelimit x", 0},
        {"-framelimit -3", 0},
        {"-nomovie", 0},
    };
    for (const auto& Case : Cases)
    {
        // None of the cases expects 77, so a limit left over from before would show.
        GFrameLimit = 77;
        Parse(Case.Line);
        EXPECT_EQ(GFrameLimit, Case.Limit) << Case.Line;
        // A frame limit does not switch on the automatic exit.
        EXPECT_EQ(GAutoExit, 0) << Case.Line;
    }
}

// Options are found anywhere in the line, names included.
TEST_F(CommandLine, ANameHoldingAnOptionSwitchesItOn)
{
    // "-ufl" and "-ml" sit inside the map name and "-nozd" inside the group name. All three take
    // effect, and both names are still copied whole.
    Parse("Lv-ufl-ml.vnt -netjoin my-nozd");
    EXPECT_STREQ(GCurrentMapName, "Lv-ufl-ml");
    EXPECT_EQ(GUseMemoryImage, 1);
    EXPECT_EQ(GMakeLinkList, 1);
    EXPECT_EQ(GZoneDrawSwitches[0], 0);
    EXPECT_STREQ(GNetworkGroupName, "my-nozd");
}

TEST_F(CommandLine, LongTextsAreCutToTheirBuffers)
{
    const std::string LongName(100, 'M');
    // Both names have 100 characters, more than their buffers hold; the last byte of each buffer
    // is kept for the terminating zero.
    Parse("path " + LongName + ".vnt -netcreate " + std::string(100, 'G'));
    EXPECT_EQ(std::strlen(GCurrentMapName), kCurrentMapNameSize - 1);
    EXPECT_EQ(std::string(GCurrentMapName), LongName.substr(0, kCurrentMapNameSize - 1));
    EXPECT_EQ(std::strlen(GNetworkGroupName), kNetworkGroupNameSize - 1);
    EXPECT_NE(std::strstr(GLauncherCommandLine, "M.vnt"), nullptr) << "the '.' is put back";

    // A line near the limit with "-ufl": " -ul" and the ini options are cut.
    Reset();
    // The line is 5 + (size - 8) = size - 3 characters long, so just two characters of " -ul" fit
    // before the terminating zero. The link list must still be on, so it cannot depend on finding
    // the added text.
    Parse("-ufl " + std::string(kLauncherCommandLineSize - 8, 'x'));
    EXPECT_EQ(std::strlen(GLauncherCommandLine), kLauncherCommandLineSize - 1);
    EXPECT_EQ(GUseLinkList, 1);

    // Each argument is longer than the whole line buffer, so the first one already fills it and
    // the second must add nothing.
    char Long[kLauncherCommandLineSize + 200];
    std::memset(Long, 'a', sizeof(Long));
    Long[sizeof(Long) - 1] = 0;
    char* Arguments[] = {const_cast<char*>("prog"), Long, Long};
    BuildLauncherCommandLine(3, Arguments);
    EXPECT_EQ(std::strlen(GLauncherCommandLine), kLauncherCommandLineSize - 1);
}

TEST_F(CommandLine, TheLineIsBuiltFromTheArguments)
{
    char* Plain[] = {const_cast<char*>("prog"), const_cast<char*>("Map.vnt"), const_cast<char*>("-ul")};
    // The program name is left out and the remaining arguments are joined with single spaces.
    BuildLauncherCommandLine(3, Plain);
    EXPECT_STREQ(GLauncherCommandLine, "Map.vnt -ul");
    // With the program name alone the line becomes empty, and the text of the previous call does
    // not remain.
    BuildLauncherCommandLine(1, Plain);
    EXPECT_STREQ(GLauncherCommandLine, "");

    // A peer start is recognised by an address of six hex pairs as the first argument, followed by
    // the group name. It gets a fixed line in which only the group comes from the arguments; the
    // "-ml" given here is not carried over.
    char* Peer[] = {const_cast<char*>("prog"), const_cast<char*>("00:1f:3a:11:22:33"),
                    const_cast<char*>("Grp"), const_cast<char*>("-ml")};
    EXPECT_FALSE(IsPeerStart(4, Peer)) << "not a development build";
    GNetFileLinkEnabled = 1;
    EXPECT_TRUE(IsPeerStart(4, Peer));
    BuildLauncherCommandLine(4, Peer);
    // Reset leaves this flag alone, so the test clears it before later tests build their lines.
    GNetFileLinkEnabled = 0;
    EXPECT_STREQ(GLauncherCommandLine, "LvM03A_Ketrane.vnt -ul -nfs -netjoin Grp");
    ParseCommandLine();
    EXPECT_EQ(GNetworkStartMode, 2);
    EXPECT_STREQ(GNetworkGroupName, "Grp");
    EXPECT_EQ(GDataSource, DATASOURCE_NetworkFileServer);
    EXPECT_STREQ(GCurrentMapName, "LvM03A_Ketrane");
}
} // namespace
