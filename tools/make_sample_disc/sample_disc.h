// Sample-disc maker: writes the disc that scripts/run plays, under a root
// folder laid out as the host's storage devices (disc0/PSP_GAME/USRDIR/...).
//
// The project authors its own packages: the console's system is given the
// disc's packages, but their content is ours to choose, so the disc carries
// packages written by tools/package_writer and a box-room map written by
// tools/map_package. The host build's default command line carries no "-ufl"
// (GNextUseMemoryImage stays 0) until the disc holds memory images written by
// tools/memory_image_writer; this disc holds none.
//
// Version 1 holds: the game and user ini files with their defaults
// ("MorrowgatePSP_Game.ini", "MorrowgateUserPSP_Game.ini", "Default.ini",
// "DefUser.ini"), the localisation files of Core and Engine, the packages
// of the native classes (Core, Engine, PSPDrv, PSPRender, ZunaAudio, Tarsis,
// Korvath), the name files of the hashed-name mode ("Settings.fna",
// "packages.fna", "<map>.fna") and the box-room map "BoxRoom.vnt" (level
// info, two zones, a player start).
// Costs: everything is built in memory and written once.
#pragma once

#include <string>

// The map the disc starts with, and its file's extension.
inline constexpr const char* kSampleDiscMap = "BoxRoom";
inline constexpr const char* kSampleDiscMapExt = "vnt";
// The packages of the native classes, each written without exports: their
// classes are all native so far.
inline constexpr const char* kSampleDiscNativePackages[] = {"Core",      "Engine", "PSPDrv", "PSPRender",
                                                            "ZunaAudio", "Tarsis", "Korvath"};

// The folder of the disc's System files under Root.
std::string SampleDiscSystemFolder(const std::string& Root);
std::string SampleDiscMapsFolder(const std::string& Root);

// Writes the whole disc under Root (folders made as needed). Needs the object
// system started over the engine heap with classic names. False, with the
// reason on standard error, when a file cannot be written or the package
// writer refuses.
bool WriteSampleDisc(const std::string& Root);
