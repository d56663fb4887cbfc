// The video memory a program of scripts/run starts with, as the console's
// loader leaves it (its communication structure names the front-end map and
// the multiplayer program), and the sample disc's two-player run's pad
// scripts, written beside the disc. In the two-player run both
// programs start on the front-end map with "-uEdram " and a copy of the video
// memory of their own (HALVORN_VRAM_FILE), whose communication structure is
// the normal start's (the front-end map, the multiplayer program next); the
// host's script takes the title page, the profile load and the main menu to
// the multiplayer menu and hosts (confirm on the host page once its notice
// has run); the joiner's takes the same way to the join page, which searches
// by itself, and joins the game found; the host then starts the game from the
// lobby, and "NETREBOOT" relaunches both into the network map.
#pragma once

#include "core/base/core_types.h"

#include <vector>

inline constexpr const char* kSampleDiscHostPadScriptFile = "two_player_host.pad";
inline constexpr const char* kSampleDiscJoinPadScriptFile = "two_player_join.pad";
inline constexpr const char* kSampleDiscStartVideoMemoryFile = "start.vram";

// Start on the title page, "Load profile" on the profile page, "Multiplayer"
// on the main menu, then "Host" and at 9.3 s its confirm (host) or at 9.3 s
// "Join" (joiner), each press held 150 ms; the joiner confirms the first game
// at 13 s (and at 14.5 s), the host starts the game at 18 s (from the run's
// start).
const char* SampleDiscHostPadScript();
const char* SampleDiscJoinPadScript();
// The whole video memory of a start, with a valid communication structure at
// its place: the normal start's record (the front-end map, no memory image)
// with the multiplayer program as the next executable and the profile
// defaults.
std::vector<u8> SampleDiscStartVideoMemory();
