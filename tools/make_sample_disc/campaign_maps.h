// The sample disc's campaign maps: "LvS02A1_Orbalis" and "LvS02A2_Orbalis"
// (rows 1 and 2 of the campaign table), each laid out as the box room with
// the framework's level info (ATarsisLevelInfo) and two save checkpoints
// (AESaveCheckPointVolume, identifiers 1 and 2, the first in the start zone,
// the second in the other), listed in the level info's checkpoint array in
// that order, and the exit (an EVolume in the far room); the volumes' boxes
// and script are campaign_script.h's. The level info names the disc's sound
// map. Each map's checkpoints are tagged with goals of that map
// (campaign_goals.h); the second map also receives the first one's, done, by
// the travel records, and puts them away at its start.
//
// The checkpoint fields the travel state reads and restores (the level
// info's current checkpoint and checkpoint array, a checkpoint's flag word,
// identifier and linked checkpoint) are native members; the framework
// package declares them as script properties at their native offsets, so
// that a map carries them as tagged properties.
// Costs: built in memory in the disc maker's process, which it changes (the
// framework's two classes gain the script fields).
#pragma once

#include <filesystem>

// The checkpoints of each campaign map, by identifier, in the level info's
// array order.
inline constexpr int kCampaignCheckPointIds[] = {1, 2};

// Declares the checkpoint fields on the framework's level info and save
// checkpoint classes (once; later calls do nothing). Call after the
// framework's classes are registered and before its package is written.
void DeclareCheckPointProperties();

// Writes the campaign maps into the maps folder. False, with the reason on
// standard error, when a map cannot be written.
bool WriteCampaignMaps(const std::filesystem::path& Folder);
