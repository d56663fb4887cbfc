// The communication structure: the one channel between the two executables
// across a relaunch. The running program keeps the record in RAM, copies it
// to video memory + 0x110000 just before the executable loader starts the
// other build, and the new program copies it back at start ("-uEdram"). It
// carries the next command line, the campaign's travel data, the language,
// the next executable and launch device, the switches of the next default
// command line, the live profile, its copy and a serialised network game.
// The layout is shared by both builds: every offset is fixed.
//
// RestartPSP is the relaunch itself: it writes the next command line, and
// either lets main restart softly (the next map belongs to this build) or
// tears the console services down and starts the other executable. What it
// asks of the engine, the movie player, the sound output, the render
// interface and the loading screen goes through GRelaunchHooks, which those
// subsystems (or main) install.
#pragma once

#include "core/base/core_types.h"
#include "engine/runtime/relaunch_hook.h"
#include "platform/psp/base/user_config.h"

#include <bit>
#include <cstddef>

constexpr u32 kCommunicationStructureMagic = 0x19771225;
constexpr u32 kCommunicationStructureSize = 10068;
constexpr u32 kCommunicationStructureVramOffset = 0x110000;
// Video memory that a read with clearing empties from the record on.
constexpr u32 kCommunicationStructureClearBytes = 0x44000;
constexpr u32 kCommandLineSize = 512;
// The front end's map, which both programs play.
constexpr char kFrontEndMapName[] = "LvS00A1_Menu";
constexpr u32 QEL_TRAVELDATA_SIZE = 0x2000;
// Size + 8 may not exceed QEL_TRAVELDATA_SIZE.
constexpr u32 kTravelDataLimit = QEL_TRAVELDATA_SIZE - 8;
constexpr u32 kNetworkGameImageSize = 1024;

// The page the multiplayer program's front end opens over its main menu when
// the single-player program hands the player's Host or Join over to it (the
// single-player program has no network device), so that the player lands on
// the page chosen rather than on the main menu. Only the front end's first
// page takes it; every other start forgets it.
enum ENextMenuPage : u8
{
    NEXTMENU_None = 0,
    NEXTMENU_Host = 1,
    NEXTMENU_Join = 2,
};

struct CommunicationStructure
{
    u32 Magic;
    u32 Size;
    u32 CommandLineLength; // 0: use the default command line
    char CommandLine[kCommandLineSize];
    u32 TravelDataSize;
    u8 TravelData[QEL_TRAVELDATA_SIZE];
    u32 LanguageIndex; // 0 "int", 1 "fra", 2 "deu", 3 "ita", 4 "esp"
    FUserConfig UserConfig;
    u8 NetworkGameImage[kNetworkGameImageSize];
    u32 NextExecutable; // 0 single-player, 1 multiplayer
    u32 LaunchDevice;   // row of the launch-device table
    u8 NextUseLinkList;
    u8 NextUseMemoryImage;
    u8 EndGame;
    u8 NextMenuPage; // ENextMenuPage: the page the next front end opens over its main menu
    u32 Restarted;
    FUserConfig Profile;
};
static_assert(sizeof(CommunicationStructure) == kCommunicationStructureSize);
static_assert(offsetof(CommunicationStructure, CommandLine) == 0x0C);
static_assert(offsetof(CommunicationStructure, TravelDataSize) == 0x20C);
static_assert(offsetof(CommunicationStructure, TravelData) == 0x210);
static_assert(offsetof(CommunicationStructure, LanguageIndex) == 0x2210);
static_assert(offsetof(CommunicationStructure, UserConfig) == 0x2214);
static_assert(offsetof(CommunicationStructure, NetworkGameImage) == 0x22AC);
static_assert(offsetof(CommunicationStructure, NextExecutable) == 0x26AC);
static_assert(offsetof(CommunicationStructure, LaunchDevice) == 0x26B0);
static_assert(offsetof(CommunicationStructure, NextUseLinkList) == 0x26B4);
static_assert(offsetof(CommunicationStructure, NextUseMemoryImage) == 0x26B5);
static_assert(offsetof(CommunicationStructure, EndGame) == 0x26B6);
static_assert(offsetof(CommunicationStructure, NextMenuPage) == 0x26B7);
static_assert(offsetof(CommunicationStructure, Restarted) == 0x26B8);
static_assert(offsetof(CommunicationStructure, Profile) == 0x26BC);
// The record goes to video memory as it lies in RAM: no pointers, fixed
// offsets, and this host stores integers little-endian as the console did.
static_assert(std::endian::native == std::endian::little);

// The RAM record, in the launcher's own block (a memory image never covers it).
extern CommunicationStructure* CommunicationStructurePtr;

// One row of the launch-device table.
struct FLaunchDevice
{
    const char* Option;
    const char* Root;
    const char* Executables[2]; // single-player, multiplayer
};
constexpr s32 kLaunchDeviceCount = 2;
extern const FLaunchDevice LaunchDeviceTable[kLaunchDeviceCount];

// Launcher copies of LaunchDevice, NextUseLinkList and NextUseMemoryImage.
extern s32 GLaunchDevice;
extern u8 GNextUseLinkList;
extern u8 GNextUseMemoryImage;

// What the relaunch asks of later subsystems; each hook is installed by its
// owner and may be null (nothing to do).
struct FRelaunchHooks
{
    // Destroys the game engine's network device, when there is one.
    void (*DestroyNetworkDevice)() = &DestroyEngineNetworkDevice;
    // Terminates the movie player, its subtitles and file access; destroys it.
    void (*DestroyMoviePlayer)() = nullptr;
    // True when the save-game device exists; the console's save-game device
    // installs it, so the profile travels only when there is one.
    bool (*HasSaveGameDevice)() = nullptr;
    // Stops the sound output: its channels and the audio thread.
    void (*StopWaveOutput)() = nullptr;
    // FPSPRenderInterface::Term, which main installs.
    void (*TermRenderInterface)() = nullptr;
    // The loading screen's fade to black before video memory is cleared
    // (FadeScreenToBlack, drawn through the display-list manager above this
    // folder), which main installs, as the relaunch tests' fixtures do.
    void (*FadeScreenToBlack)() = nullptr;
};
extern FRelaunchHooks GRelaunchHooks;

// Shows video-memory base, waits until the display shows it, and returns the
// record's place in video memory.
u8* GetCommunicationStructureVram();
// Zeroes the RAM record; unless ClearOnly, copies the video copy into it and,
// with ClearVideoCopy, empties 0x44000 bytes of video memory from it on.
void LoadCommunicationStructure(bool ClearOnly, bool ClearVideoCopy);
void SaveCommunicationStructure();
void InitCommunicationStructure(bool FullReset);
bool CommunicationStructureValid();
// A record read from video memory is outside data (a forged or damaged
// video-memory file may hold anything): each field is checked as the same
// field is where it is read from elsewhere (the profiles as a profile from
// the stick). A field out of its range is put back to its default, with a
// line naming it in Notes; the record cannot serve at all (the result names
// why) without its magic, with another size, or when it asks for a loading
// mode this host does not serve.
const char* CheckLoaderRecord(CommunicationStructure& Record, char* Notes, size_t NotesSize);
// Why a start by the loader ("-uEdram") cannot go on, written into Message
// (null when it can): the video-memory file Name held FileBytes bytes at
// start (-1 when no file keeps video memory) and its record, when the file
// held one, gave RecordFault (CheckLoaderRecord's result). A file that ends
// before the record's end holds no record, or a cut one, whatever is there.
const char* LoaderStartFault(long long FileBytes, const char* RecordFault, const char* Name, char* Message,
                             size_t MessageSize);
// The same verdict on a video-memory file's own bytes (Bytes of them at
// File): its record, when it holds one, is read from its place and checked
// as the start checks it; Notes gets the fields put back to their defaults.
const char* LoaderFileFault(const u8* File, size_t Bytes, const char* Name, char* Message, size_t MessageSize,
                            char* Notes, size_t NotesSize);
// The verdict on the record that the "-uEdram" command-line hook last read:
// why it cannot serve (null when it can), and the fields put back to their
// defaults, one line each.
const char* LoaderRecordFault();
const char* LoaderRecordNotes();
// Copies UserConfig into Profile field by field (the 2 bytes at 0x8A stay).
void CopyProfile(const FUserConfig& UserConfig, FUserConfig& Profile);

// Starts the other executable; returns only when the loader accepts the
// request without replacing the program (the host's test hook), or -1 when
// the record names no launch-device row or executable. A start the loader
// still refuses after 2 s of tries ends the program (status 3), its reason
// on standard error and in a message box over the window.
s32 LaunchPRX();
void RestartPSP(bool ClearTravelData, const char* NextMap, s32 Won, s32 Network);
// Set by RestartPSP when it bypasses the relaunch (the next map is this
// program's, with memory images or in the single-player program): the main
// loop's end is then a map change, which main carries out as a soft
// restart, not a quit.
extern s32 GRelaunchBypassed;

void WriteTravelData(const u8* Block, s32 Count);
// Appends the travel data to Block; Block may be null (nothing happens).
// A valid record clears GUseTravelData.
template <typename T> class TArray;
void ReadTravelData(TArray<u8>* Block);
// 1 while travel data waits in the record for the player controller's start
// (only the single-player program sets it, before its main loop).
extern s32 GUseTravelData;
// The single-player program's step before its main loop: when a valid record
// holds travel data, prints "Using travel data !" (in green) through
// DebugPrint and sets GUseTravelData.
void NoteWaitingTravelData();
void SelectNextExecutable(bool SinglePlayer);
void ApplyLanguageFromCommunicationStructure();

// Installs the "-uEdram" command-line hook: the video copy's command line.
void InstallEdramCommandLine();
