// The disc's script for the sounds of play and the player camera's orbit and
// free look, made with the byte-code assembler like the rest of the disc's
// script (script_packages.h).
//
// Sounds: script plays a sound of the disc by its object path, as a
// constant that the script's package imports (a level's loading loads no
// objects later, so a sound must come with a package); the game's character
// steps while it walks (a step every kFootstepPeriod while
// its horizontal speed is above kFootstepMinSpeed), sounds its jump and its
// landing; the single-player program's controller starts the level's theme
// when the map's start-up stages start the level's patterns.
//
// Camera: the right shoulder held is the free look (the stick turns the view
// around the pawn, which stands), the d-pad's left and right held swing the
// walking camera around the pawn (the stick still walks it); otherwise the
// camera follows behind, swinging along a wall that pulls it in too close.
// Costs: built in memory in the disc maker's process, which it changes (the
// classes gain the script's functions and variables).
#pragma once

#include "core/base/core_types.h"

#include <string>

// The seconds between two steps, and the horizontal speed below which the
// character makes none.
inline constexpr float kFootstepPeriod = 0.3f;
inline constexpr float kFootstepMinSpeed = 60.0f;
// The camera's orbit speed (units a second, sideways), the free look's
// turning rate (rotation units a second for a full stick) and orbit radius,
// and the speed of the free look's moves.
inline constexpr float kCameraOrbitSpeed = 600.0f;
inline constexpr float kFreeLookTurnRate = 24000.0f;
inline constexpr float kFreeLookDistance = 220.0f;
inline constexpr float kFreeLookMoveSpeed = 1200.0f;
// The follow view pulled in closer than this to the pawn (across the floor)
// swings around it until it stands this far off: the pawn's back to a wall
// would otherwise put the view inside the pawn.
inline constexpr float kCameraWallSwing = 44.0f;

// The seconds a fallen player lies before what follows: rising again at a
// player start (two-player game) or the lost mission's page (campaign).
inline constexpr float kFallenDelay = 2.0f;
// The seconds after the two-player game's start at which its theme starts.
inline constexpr float kMatchThemeDelay = 0.1f;

// The player controller's input bytes of the camera's buttons (var input
// byte bRightTriggerHeld, bOrbitLeft, bOrbitRight). Part of the Engine
// package's script classes.
void DeclareCameraInput();

// The listing of PlaySound(Sound, Kind) (native 264) on the context's actor
// with the disc's sound at Path (one of kSampleDiscPlaySounds, written as
// the listing's symbol); Kind 0 is an effect placed at the actor, 4 music.
// A weapon's shot, for one: "Context <weapon> SkipSize >Shot 0 " +
// PlaySoundListing(kSampleDiscShotSound, 0) + "Shot: ".
std::string PlaySoundListing(const char* Path, s32 Kind);
// The symbol resolver's answer for such a listing: the sound object of a
// path of kSampleDiscPlaySounds (its package then imports it, so it loads
// with the package), else null.
class UObject;
UObject* PlaySoundSymbol(const std::string& Symbol);

// The character's steps and landing, the level theme's start. Needs the
// game's classes registered; call before the game's package is written.
bool DefinePlayerSounds(std::string& Error);

// function bool MatchOver() on the player controller: the level's game is
// the two-player match and it has ended (the tallies of the match stop
// then). Needs the game's classes registered; call before the game's weapon
// script, whose fire counts the player's shots.
bool DefineMatchOver(std::string& Error);

// The player's death: the character's damage tells its controller when it
// is hurt and when it falls; in the two-player game, while the match is
// open, the other player's controller counts a hit, the fallen player's a
// death and the killer's a kill, and
// the fallen player rises again kFallenDelay later, healed, at the player
// start farthest from the other player; in the campaign the HUD then opens
// the mission-end page with the lost mission's parameter (0), whose confirm
// leads to the retry menu. Needs the framework pawn's damage
// and the character's own collision defaults; call after the game's weapon
// script.
bool DefinePlayerDeath(std::string& Error);

// The camera's orbit and free-look tuning with its defaults, its orbit and
// free-look natives and the game controller's
// UpdatePlayerCamera, which PlayerTick calls. Needs the game's classes
// registered; call before the game controller's PlayerTick is defined.
bool DefineCameraControls(std::string& Error);
