// The launcher's command line and the switches it derives. main builds the
// line from the program arguments; ParseCommandLine reads it once per
// start-up pass and sets the switches, the start map, the data source and
// the network start mode, and appends the ini options Core reads later.
//
// Options are found by a case-sensitive substring search anywhere in the
// line (unless said otherwise), so a map or group name that contains an
// option's text switches it on as well. Every text that goes into a
// fixed-size buffer is cut to fit, with a message on the debug output.
#pragma once

#include "core/base/core_types.h"
#include "core/base/launcher_services.h"

class FLogFileDevice;

constexpr u32 kLauncherCommandLineSize = 1024;
constexpr u32 kNetworkGroupNameSize = 64;

extern char GLauncherCommandLine[kLauncherCommandLineSize];

// Launch switches (GCurrentMapName, GUseLinkList and GMakeLinkList live in
// Core, which reads them).
extern s32 GUsingEdram;
extern s32 GUseMemoryImage;
extern s32 GMakeMemoryImage;
extern u8 GMemoryReport;
extern s32 GNoMovie;
extern s32 GAutoExit;
// "-framelimit N", a project switch: after N game frames the main loop asks
// to quit and ends at the top of its next pass (0: no limit). Unlike
// "-autoexit", which skips the main loop, the frames are played.
extern s32 GFrameLimit;
extern s32 GNetFileSystem;
extern s32 GFileServer;

// Where data files are read from.
enum EDataSource : s32
{
    DATASOURCE_Host = 0,
    DATASOURCE_Umd = 1,
    DATASOURCE_MemoryStick = 2,
    DATASOURCE_NetworkFileServer = 3,
};
extern s32 GDataSource;

// 0 none, 1 create a network game, 2 join one, 3 start the one the
// communication structure describes.
extern s8 GNetworkStartMode;
extern char GNetworkGroupName[kNetworkGroupNameSize];

// The zone switch and the zone filter switch (1 at load; "-nozd" clears both).
extern s32 GZoneDrawSwitches[2];
// Viewport drawing, the engine's word (engine/runtime/viewport.h); the
// launcher clears it and GInputEnabled while the display must not be drawn
// or input read.
extern s32 GDrawEnabled;

// The actor tick-schedule switch that "-grtick" clears: the engine's
// GTickListMode (a test may point it elsewhere or clear it).
extern s32* GTickListModeSwitch;
// The engine's zone-change recording switch that "-nozd" clears as well:
// GZoneRenderLists (a test may point it elsewhere or clear it).
extern s32* GZoneRenderListsSwitch;
// The framework's distance-skip switch that "-nozd" clears too; the
// framework installs it before main (null: no framework linked).
extern s32* GDistanceSkipSwitch;
// The log-file device "-memoryreport" creates.
extern FLogFileDevice* GMemoryReportDevice;
// The command line the communication structure in video memory carries
// ("-uEdram"); the relaunch code installs it. Null: nothing to append.
typedef const char* (*FEdramCommandLineHook)();
extern FEdramCommandLineHook GEdramCommandLine;

// Builds GLauncherCommandLine from the program arguments: in peer-start mode
// (the second argument is a MAC address in text form, ':' its third
// character) the peer-start line with the third argument, else the
// arguments from the second on joined by blanks.
void BuildLauncherCommandLine(int ArgumentCount, char** Arguments);
// True in peer-start mode (development builds only: GNetFileLinkEnabled).
bool IsPeerStart(int ArgumentCount, char** Arguments);
void ParseCommandLine();
// Appends Text to GLauncherCommandLine, cut to fit with a message.
void AppendToLauncherCommandLine(const char* Text);
// The characters cut off the line since it was last built from empty: a
// start whose line lost any is refused (the lost text may hold an option).
extern u32 GLauncherCommandLineCutBytes;
