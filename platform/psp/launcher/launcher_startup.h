// The start-up steps of the program's entry that stand on their own: the
// "-log" dump, the product values of the client configuration, the file
// server join of the network-file-system mode, the network session of a
// start-up pass and its image in the communication structure, and the
// network device's start role. The launcher's start-up
// (programs/launcher_start_up.cpp) runs them in its fixed order.
//
// The network-file-system and peer-start modes read every file, byte code
// included, from another console: they run only where a development build
// turns on GNetFileLinkEnabled, and give up joining after a bounded number of
// tries.
#pragma once

#include "core/base/core_types.h"

class FArchive;
class FNetFileLink;
struct FNetSession;
class UGameEngine;

constexpr u32 kTitleNameSize = 128;
// Launch-time product values of "PSPDrv.PSPClient" (GProductID: adhoc_network.h).
extern char GTitleName[kTitleNameSize];
extern s32 GParentalLevel;
// The host address of the peer-start mode (the second program argument).
constexpr u32 kNetHostAddressSize = 32;
extern char GNetHostAddress[kNetHostAddressSize];

// Tries of the file-server join (5 s apart) and of the connection to the
// host (100 microseconds apart) before the start-up gives up.
constexpr s32 kFileServerJoinTries = 12;
constexpr s32 kFileServerConnectTries = 100000;

// The native class registration of the engine package (161 classes): its
// class table installs it; until then those classes build themselves on
// their first use.
extern void (*GRegisterEngineClasses)();

// True when an argument from the second on equals Option exactly.
bool HasExactArgument(int ArgumentCount, char** Arguments, const char* Option);
// Prints "ms0:/log.txt" to the debug output between its banners, or the
// error when it cannot be opened.
void DumpLogFile();
// Reads "ProductID", "TitleName" and "ParentalLevel" of "PSPDrv.PSPClient"
// from the default ini file.
void ReadClientProductValues();
// The network-file-system mode's start: true, with the product defaults set,
// when the ad hoc manager is to start now. Outside a development build the
// mode is refused and the data come from the host.
bool PrepareNetworkFileSystem();
// Joins GNetworkGroupName and connects Link to GNetHostAddress; false when
// either gives up after its tries.
bool JoinFileServer(FNetFileLink* Link);

// Reads or writes the session in the layout of the network game image. A
// record that cannot be read whole, or names more than two peers, leaves a
// session with no peers and nothing of the record (it is read into a scratch
// record first).
void SerializeNetworkGameState(FArchive& Ar, FNetSession& Session);
// Reads the session from the communication structure's network game image.
void ReadNetworkGameImage(FNetSession& Session);
// The session of a start-up pass, built from GNetworkStartMode.
void SetUpNetworkSession();
// True when a map's start brings the ad hoc manager up.
bool MapStartsNetwork(const char* MapName);
// The engine's network device takes its start role from the start mode.
void SetNetworkStartRole(UGameEngine* Engine, s8 StartMode);
