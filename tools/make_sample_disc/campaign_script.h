// The campaign played on the sample disc's maps: the brushes' scales, the
// checkpoint and exit volumes the campaign maps place, and the script that
// runs when the player's pawn walks into them.
//
// - Every brush starts with unit inner and outer scales (its class defaults
//   on the disc): a brush frame divides by them, so a loaded brush without
//   them would have no frame.
// - A save checkpoint (the framework's ESaveCheckPointVolume), entered by a
//   player's pawn for the first time, marks itself reached, becomes the
//   level info's current checkpoint, completes the goal its tag names, if
//   any (campaign_goals.h), and pushes the checkpoint page with parameter 3
//   (the quick save).
// - The exit (a plain framework EVolume), entered by a player's pawn, pushes
//   the mission-end page with parameter 1 (the mission won).
// - The start button opens the pause menu, on the console of the player who
//   pressed it.
// - The HUD actor the game's controller spawns when it possesses its pawn
//   answers the checkpoint page's resume ("FullInventory" with false) by
//   closing the page, so that play goes on under the HUD.
// Costs: built in memory in the disc maker's process.
#pragma once

#include "core/math/vector.h"

#include <string>

class FMapPackageBuilder;

// The name the disc's script opens the mission-end page by: the disc's
// scenes know pages by identifier only, and this name's checksum is the
// page's identifier (0x1970a050).
inline constexpr const char* kMissionEndPageName = "P_MissionEnd_bwew3w";
// The pause menu's name (its checksum is the page's identifier, 0x9318c61f).
inline constexpr const char* kPausePageName = "P_Pause";

// The volumes' boxes on the campaign maps, in world units: the checkpoints
// along the rooms' right-hand wall, off the start's straight line (a walk
// straight ahead from the start meets neither), the first 160 units ahead of
// the start, the second in the far room; the exit in the far room's far
// left corner, past the soldier's patrol (so the way out leads through the
// fight), where a walk along that room's left wall ends.
struct FCampaignBox
{
    FVector Min;
    FVector Max;
};
inline constexpr FCampaignBox kCampaignCheckPointBoxes[] = {
    {{-352.0f, 384.0f, 0.0f, 0.0f}, {-256.0f, 512.0f, 256.0f, 0.0f}},
    {{448.0f, 384.0f, 0.0f, 0.0f}, {576.0f, 512.0f, 256.0f, 0.0f}},
};
inline constexpr FCampaignBox kCampaignExitBox = {{896.0f, -512.0f, 0.0f, 0.0f},
                                                  {1024.0f, -384.0f, 256.0f, 0.0f}};

// Declares the framework HUD's message as script variables (its flags, text
// and duration), through which the disc's script shows a message on the HUD
// page. Call while the framework's script package is being made; a second
// call finds the first declarations.
void DeclareCampaignHudMessage();

// Declares the brush's inner and outer scales (components) with unit
// defaults and the player controller's HUD. Call while the engine's script
// package is being made.
void DeclareCampaignEngineFields();

// Defines the volumes' and the HUD's script on the framework's and the
// game's classes; false with the reason otherwise. Call after the
// framework's classes are registered (and their checkpoint fields
// declared), before its package is written.
bool DefineCampaignScript(std::string& Error);

// Gives Volume a brush of the world box Box (the volume stays at the
// origin, so its brush is in world units), makes it collide with actors
// (the level's collision structure answers the volume query with it), and
// gives it the walking physics of the level's default volume.
bool GiveCampaignVolumeBox(FMapPackageBuilder& Builder, class AVolume* Volume, const FCampaignBox& Box);
