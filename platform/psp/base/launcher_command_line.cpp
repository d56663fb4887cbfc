#include "platform/psp/base/launcher_command_line.h"

#include "core/base/trace.h"
#include "core/text/output_device.h"
#include "engine/actor/actor.h"
#include "engine/runtime/adhoc_file_link.h"
#include "engine/runtime/engine.h"
#include "engine/world/level.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

char GLauncherCommandLine[kLauncherCommandLineSize] = {};
s32 GUsingEdram = 0;
s32 GUseMemoryImage = 0;
s32 GMakeMemoryImage = 0;
u8 GMemoryReport = 0;
s32 GNoMovie = 0;
s32 GAutoExit = 0;
s32 GFrameLimit = 0;
s32 GNetFileSystem = 0;
s32 GFileServer = 0;
s32 GDataSource = DATASOURCE_Umd;
s8 GNetworkStartMode = 0;
char GNetworkGroupName[kNetworkGroupNameSize] = {};
s32 GZoneDrawSwitches[2] = {1, 1};
s32* GTickListModeSwitch = &GTickListMode;
s32* GZoneRenderListsSwitch = &GZoneRenderLists;
s32* GDistanceSkipSwitch = nullptr;
FLogFileDevice* GMemoryReportDevice = nullptr;
FEdramCommandLineHook GEdramCommandLine = nullptr;

namespace
{
constexpr const char* kPeerStartLine = "LvM03A_Ketrane.vnt -ul -nfs -netjoin ";
constexpr const char* kIniOptions = " INI=MorrowgatePSP_Game.ini USERINI=MorrowgateUserPSP_Game.ini";

// Found anywhere in the line, names included, as the console's launcher does.
bool Has(const char* Option)
{
    return std::strstr(GLauncherCommandLine, Option) != nullptr;
}

// Copies Length characters of Text into Out (Size bytes), cut to fit.
void CopyBounded(char* Out, u32 Size, const char* Text, size_t Length, const char* What)
{
    if (Length >= Size)
    {
        DebugPrint("%s too long, cut to %u characters\n", What, Size - 1);
        Length = Size - 1;
    }
    std::memcpy(Out, Text, Length);
    Out[Length] = 0;
}

// Case-insensitive match of Option where no letter or digit stands right
// before it.
bool HasWord(const char* Option)
{
    const size_t Length = std::strlen(Option);
    for (const char* At = GLauncherCommandLine; *At; ++At)
    {
        if (At > GLauncherCommandLine && std::isalnum(static_cast<unsigned char>(At[-1]))) continue;
        if (strncasecmp(At, Option, Length) == 0) return true;
    }
    return false;
}

// The group name after Option and one blank, up to the next blank.
void TakeGroupName(const char* Option)
{
    const char* At = std::strstr(GLauncherCommandLine, Option) + std::strlen(Option);
    // An option at the very end has no name; never read past the terminator.
    if (*At) ++At;
    const char* End = At;
    while (*End && *End != ' ')
        ++End;
    // The group name buffer holds 63 characters; a longer name is cut.
    CopyBounded(GNetworkGroupName, kNetworkGroupNameSize, At, size_t(End - At), "network group name");
}

void TakeMapName()
{
    char* Dot = std::strstr(GLauncherCommandLine, ".vnt");
    if (!Dot) return;
    *Dot = 0;
    const char* Blank = std::strrchr(GLauncherCommandLine, ' ');
    const char* Start = Blank ? Blank + 1 : GLauncherCommandLine;
    // The map name buffer holds 63 characters.
    CopyBounded(GCurrentMapName, kCurrentMapNameSize, Start, size_t(Dot - Start), "map name");
    *Dot = '.';
}

void TakeDataSource()
{
    if (Has("-UMD") || Has("-umd"))
    {
        appTrace(3, "-umd detected");
        appTrace(3, "reading data from UMD/DVD");
        GDataSource = DATASOURCE_Umd;
    }
    else if (Has("-MSHOST") || Has("-mshost"))
    {
        appTrace(3, "READING\tDATA FROM MEMORY STICK AND EXECUTABLES FROM\tHOST");
        GDataSource = DATASOURCE_MemoryStick;
    }
    else if (HasWord("-nfs"))
    {
        appTrace(3, "-nfs detected");
        GNetFileSystem = 1;
        GDataSource = DATASOURCE_NetworkFileServer;
    }
    else if (HasWord("-fserver"))
    {
        appTrace(3, "-fserver detected");
        GFileServer = 1;
    }
    else if (Has("-MSUMD") || Has("-msumd"))
    {
        appTrace(3, "READING\tDATA FROM MEMORY STICK AND EXECUTABLES FROM\tUMD/CD/DVD");
        GDataSource = DATASOURCE_MemoryStick;
    }
    else
    {
        appTrace(3, "reading data from host");
        GDataSource = DATASOURCE_Host;
    }
}

void TakeNetworkStart()
{
    GNetworkGroupName[0] = 0;
    if (Has("-net"))
    {
        GNetworkStartMode = 3;
        appTrace(3, "USING COMM STRUCT TO START A NETWORK GAME");
    }
    if (Has("-netjoin"))
    {
        GNetworkStartMode = 2;
        TakeGroupName("-netjoin");
        appTrace(3, "WILL JOIN NETWORK [%s]", GNetworkGroupName);
    }
    if (Has("-netcreate"))
    {
        GNetworkStartMode = 1;
        TakeGroupName("-netcreate");
        appTrace(3, "WILL CREATE\tNETWORK\t[%s]", GNetworkGroupName);
    }
    if (GNetworkStartMode == 0) appTrace(3, "NETWORK\tDISABLED");
    GNetLaunchMode = GNetworkStartMode; // the engine's copy
}
} // namespace

u32 GLauncherCommandLineCutBytes = 0;

void AppendToLauncherCommandLine(const char* Text)
{
    const size_t Used = std::strlen(GLauncherCommandLine);
    // A line built afresh has lost nothing yet.
    if (Used == 0) GLauncherCommandLineCutBytes = 0;
    const size_t Length = std::strlen(Text);
    if (Used + Length >= kLauncherCommandLineSize)
        GLauncherCommandLineCutBytes += u32(Used + Length - (kLauncherCommandLineSize - 1));
    // The line holds 1023 characters; what does not fit is cut off.
    CopyBounded(GLauncherCommandLine + Used, kLauncherCommandLineSize - u32(Used), Text, Length,
                "command line");
}

bool IsPeerStart(int ArgumentCount, char** Arguments)
{
    // The peer-start mode reads every file from the other console: a
    // development build's only.
    return GNetFileLinkEnabled && ArgumentCount > 2 && Arguments[1] && std::strlen(Arguments[1]) > 2 &&
           Arguments[1][2] == ':';
}

void BuildLauncherCommandLine(int ArgumentCount, char** Arguments)
{
    GLauncherCommandLine[0] = 0;
    if (IsPeerStart(ArgumentCount, Arguments))
    {
        AppendToLauncherCommandLine(kPeerStartLine);
        AppendToLauncherCommandLine(Arguments[2]);
        return;
    }
    for (int I = 1; I < ArgumentCount; ++I)
    {
        if (I > 1) AppendToLauncherCommandLine(" ");
        AppendToLauncherCommandLine(Arguments[I]);
    }
}

void ParseCommandLine()
{
    if (Has("-uEdram"))
    {
        DebugPrint("USING EDRAM\t: %s\n", GLauncherCommandLine);
        if (GEdramCommandLine)
            if (const char* Stored = GEdramCommandLine())
            {
                // The stored line goes first: the engine browses the line's
                // first token as the start map, and the loader's own line
                // ("-uEdram ") starts with a switch, which would browse the
                // default map instead of the one the relaunch asked for.
                char Own[kLauncherCommandLineSize];
                std::memcpy(Own, GLauncherCommandLine, sizeof(Own));
                GLauncherCommandLine[0] = 0;
                AppendToLauncherCommandLine(Stored);
                AppendToLauncherCommandLine(" ");
                AppendToLauncherCommandLine(Own);
            }
        GUsingEdram = 1;
    }
    TakeMapName();

    if (Has("-ufl"))
    {
        appTrace(3, "-ufl detected");
        GUseMemoryImage = 1;
        GUseLinkList = 1;
        AppendToLauncherCommandLine(" -ul");
    }
    if (Has("-mfl"))
    {
        appTrace(3, "-mfl detected");
        GMakeMemoryImage = 1;
        GUseLinkList = 1;
        AppendToLauncherCommandLine(" -ul");
    }
    if (Has("-ml"))
    {
        appTrace(3, "-ml detected");
        GMakeLinkList = 1;
    }
    if (Has("-ul"))
    {
        appTrace(3, "-ul detected");
        GUseLinkList = 1;
    }
    if (Has("-memoryreport"))
    {
        appTrace(3, "WILL PRODUCE A MEMORY REPORT");
        GMemoryReport = 1;
        GMemoryReportDevice = new FLogFileDevice;
    }
    if (Has("-nomovie"))
    {
        appTrace(3, "-nomovie detected");
        GNoMovie = 1;
    }
    if (Has("-autoexit"))
    {
        appTrace(3, "-autoexit detected");
        GAutoExit = 1;
    }
    GFrameLimit = 0;
    if (const char* Limit = std::strstr(GLauncherCommandLine, "-framelimit"))
    {
        GFrameLimit = std::max(0, std::atoi(Limit + std::strlen("-framelimit")));
        appTrace(3, "-framelimit %d detected", GFrameLimit);
    }
    if (Has("-grtick") && GTickListModeSwitch) *GTickListModeSwitch = 0;
    if (Has("-nozd"))
    {
        GZoneDrawSwitches[0] = GZoneDrawSwitches[1] = 0;
        if (GZoneRenderListsSwitch) *GZoneRenderListsSwitch = 0;
        if (GDistanceSkipSwitch) *GDistanceSkipSwitch = 0;
    }

    TakeDataSource();
    TakeNetworkStart();
    AppendToLauncherCommandLine(kIniOptions);
    appTrace(3, "Final Command line is [%s]", GLauncherCommandLine);
}
