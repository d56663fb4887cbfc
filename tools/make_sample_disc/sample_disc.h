// Sample-disc maker: writes the disc that scripts/run plays, under a root
// folder laid out as the host's storage devices (disc0/PSP_GAME/USRDIR/...).
//
// The project authors its own packages: the console's system is given the
// disc's packages, but their content is ours to choose, so the disc carries
// packages written by tools/package_writer and a box-room map written by
// tools/map_package. The host build's default command line carries no "-ufl"
// (GNextUseMemoryImage stays 0) until the disc holds memory images written by
// tools/memory_image_writer; this disc holds none. The single-player program
// changes its own maps by a soft restart without them.
//
// Version 1 holds: the game and user ini files with their defaults
// ("MorrowgatePSP_Game.ini", "MorrowgateUserPSP_Game.ini", "Default.ini",
// "DefUser.ini"), the localisation files of Core and Engine, the packages
// of the native classes (Core, Engine, PSPDrv, PSPRender, ZunaAudio, Tarsis,
// Korvath; Engine, Tarsis and Korvath with the script parts of
// script_packages.h, the others without exports), the name files of the hashed-name mode ("Settings.fna",
// "packages.fna", "<map>.fna"), each package once more under its name's hash
// text (what the hashed mode searches for without a package-name map) and
// the box-room map "BoxRoom.vnt" (level info, two zones in its model's zone
// table, a player start).
// Version 2 adds: the front-end map "LvS00A1_Menu.vnt" (its level info
// flagged as the menu level through the level info's script bools in
// Engine.u), the player controller's input object and input flags in
// Engine.u (so that the pad reaches the menus), the network device in the
// ini, the UI content of ui_content.h (scenes, font, "HUD" texts), a
// profile on the memory stick (ms0:/<product id>/0int/DATA.BIN) and the pad
// script of the front-end run, one movie with subtitles in the movie
// container (tools/movie_fixtures), and the sound of sound_content.h (the
// sound project, its maps files and the sound packages; the front-end
// level info names its sound map through the level info's script string in
// Engine.u).
// Version 3 adds: the first two campaign maps ("LvS02A1_Orbalis",
// "LvS02A2_Orbalis") and the first network map ("LvM01A_Voidhold"), laid
// out as the box room; the pad script of the single-player campaign run
// ("sp_campaign.pad") and the name entry's keyboard row it types on; the
// network map adds a second player start and moving pieces (network_map.h).
// Version 4 moves the two campaign maps into campaign_maps.h: each with the
// framework's level info, its checkpoints and the mission's end.
// Version 5 gives the box room, the network map and the campaign maps their
// geometry: two rooms joined by a doorway, read from
// data/levels/two_rooms.txt and built into the level model by
// tools/room_model.
// Version 6 draws them: the level art of level_art.h (static-mesh rooms,
// textures, lights, the doorway's portal brush).
// Version 7 adds the mesh package HvMeshes.u (mesh_content.h): the network
// map's pieces show static meshes, and every zoned map has the character
// in front of the player start, idling.
// Costs: everything is built in memory and written once.
#pragma once

#include "core/containers/array.h"
#include "core/base/core_types.h"

#include <filesystem>
#include <string>

// The map the disc starts with, and its file's extension.
inline constexpr const char* kSampleDiscMap = "BoxRoom";
inline constexpr const char* kSampleDiscMapExt = "vnt";
// The maps laid out as the box room with a plain level info: the box room.
// The first network map (the one "NETREBOOT" loads for map number 0) is the
// same layout with its own content (network_map.h).
inline constexpr const char* kSampleDiscZonedMaps[] = {kSampleDiscMap};
// The first two campaign maps (rows 1 and 2 of the campaign table), laid out
// as the box room with the framework's level info (campaign_maps.h).
inline constexpr const char* kSampleDiscCampaignMaps[] = {"LvS02A1_Orbalis", "LvS02A2_Orbalis"};
// The front-end menu level, the map scripts/run plays.
inline constexpr const char* kSampleDiscFrontEndMap = "LvS00A1_Menu";
// The packages of the native classes: Engine, Tarsis and Korvath with the
// script parts of their classes, the others without exports (their classes
// are all native so far).
inline constexpr const char* kSampleDiscNativePackages[] = {"Core",      "Engine", "PSPDrv", "PSPRender",
                                                            "ZunaAudio", "Tarsis", "Korvath"};

// The user ini file's text ("MorrowgateUserPSP_Game.ini", "DefUser.ini").
const char* SampleDiscUserIni();
// The bytes of the hashed mode's settings name file ("Settings.fna"): the
// disc's ini and localisation files by their own names, and the names
// classes and packages give them ("System", "User", "Core", "Engine").
TArray<u8> SampleDiscSettingsNames();

// The folder of the disc's System files under Root.
std::string SampleDiscSystemFolder(const std::string& Root);
std::string SampleDiscMapsFolder(const std::string& Root);
// The pad script of the front-end run (scripts/run, HALVORN_PAD_SCRIPT),
// written beside the disc as "front_end.pad": start on the title page; on
// the profile page down to "Load profile" and confirm, and in the save
// dialog's list the profile the stick ships; on the main menu down twice to
// "Settings" and confirm (each press held 100 ms, from 3 s on).
inline constexpr const char* kSampleDiscPadScriptFile = "front_end.pad";
const char* SampleDiscFrontEndPadScript();
// The pad script of the single-player campaign run, written beside the disc
// as "sp_campaign.pad": on an empty memory stick, start on the title page;
// on the profile page "New profile"; on the name entry
// kSampleDiscCampaignProfileName typed and OK, and in the save dialog's list
// its new entry (the profile is saved); on the main
// menu "Campaign", then "New game", then the middle difficulty, which
// travels to the first campaign map (each press held 100 ms, from 3 s on);
// there the walk through the checkpoint into the far room, the fight won by
// lock-on (L held, square) and the walk on into the exit, whose mission-end
// page cross confirms.
inline constexpr const char* kSampleDiscCampaignPadScriptFile = "sp_campaign.pad";
inline constexpr const char* kSampleDiscCampaignProfileName = "HALVORN";
std::string SampleDiscCampaignPadScript();
// The disc's movie, as the game names it (on the disc under
// "USRDIR/MOVIES/"), with its English subtitles beside it ("INTRO.STE").
inline constexpr const char* kSampleDiscMovie = "..\\MOVIES\\INTRO.PMF";
inline constexpr int kSampleDiscMovieFrames = 8;
// The subtitle shows from frame 1 until frame 5.
inline constexpr int kSampleDiscSubtitleFirst = 1;
inline constexpr int kSampleDiscSubtitleEnd = 5;
inline constexpr const char* kSampleDiscSubtitleText = "Long ago, the gates of Halvorn closed.";
std::string SampleDiscMovieFolder(const std::string& Root);
// The save folder of the profile the memory stick ships.
inline constexpr const char* kSampleDiscProductId = "HALV00001";
std::string SampleDiscProfileFolder(const std::string& Root);
// The UI data folder (scenes, fonts).
std::string SampleDiscUiFolder(const std::string& Root);

// Writes Bytes as the file Path (its folder must exist); false, with the
// reason on standard error, when it cannot be written.
bool WriteSampleDiscFile(const std::filesystem::path& Path, const TArray<u8>& Bytes);

class FMapPackageBuilder;
struct FRoomLayout;
// Reads the rooms of the disc's maps from the description the build names
// (data/levels/two_rooms.txt, the format of tools/room_model); false, with the reason on standard error, when
// it cannot be read or is malformed.
bool ReadSampleDiscLayout(FRoomLayout& Layout);
// The box room's layout in the builder's level, whose URL names the map
// Name: the level model of the two rooms joined by a doorway (geometry,
// collision, a zone a room), the rooms' two zone actors, which see and
// reach each other through the doorway, and the player start in the first
// room. False when the description cannot be read.
bool AddSampleDiscZones(FMapPackageBuilder& Builder, const char* Name);

// Writes the whole disc under Root (folders made as needed). Needs the object
// system started over the engine heap with classic names. False, with the
// reason on standard error, when a file cannot be written or the package
// writer refuses.
bool WriteSampleDisc(const std::string& Root);
