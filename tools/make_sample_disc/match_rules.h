// The two-player match's rules on the sample disc: the network map's game
// info is the game's own (KVTGameInfo), placed in the map, so that the
// engine's post-start-up hand-over applies the session's rules to it on both
// consoles. Its script
// - makes the match's settings object (KVTMPGameSettings) and sets the HUD
//   timer's warning time when play begins;
// - records the two players' controllers as they log in (player 1 the
//   master's, on both consoles), which the rules and the match pages read;
// - counts the match time left down by the game's delta time each tick once
//   the rules are applied, and ends the match when it reaches 0, when a
//   player's kills reach the kill limit, or, when the victory is by credits,
//   when a player's credits reach the credit limit (a limit of 0 is none); a
//   kill earns the killer kKillCredits credits (the player's death adds them
//   with the kill);
// - at the end marks the match over (MPFlags bit kMatchOverFlag, which stops
//   the count and the scoring of kills, shots, hits and deaths), keeps each
//   player's score (what the victory counts) for the results, switches the
//   engine's network check off (a peer that leaves an ended match is no
//   error) and opens the mission-end page on
//   each console for its own player: won (1) for the player with the higher
//   score the victory counts (credits or kills), else lost (0), a draw too;
//   its confirm leads to the match results and back to the front end.
// Both consoles tick the same frames with the same delta, so the match ends
// in the same frame on both; the lockstep state hash covers the time left
// and the flag word.
// Costs: built in memory in the disc maker's process, which it changes (the
// classes gain the script's functions and variables).
#pragma once

#include "core/base/core_types.h"

#include <string>

class FMapPackageBuilder;

// The seconds left from which the HUD's match timer warns.
inline constexpr float kMatchTimerWarning = 30.0f;
// The game info's MPFlags bit the disc's script sets when the match is over
// (bit 0x2 is the rules' own).
inline constexpr u32 kMatchOverFlag = 0x4;
// The credits a player earns for a kill.
inline constexpr s32 kKillCredits = 100;
// The script names of the player controller's three result counters, which
// the match results show as "Shots fired", "Hits" and "Deaths": the shots
// its player fired, the shots of them that hurt the other player, and its
// player's falls; each counts while the match is open.
inline constexpr const char* kResultCounterNames[3] = {"ShotsFired", "ShotsHit", "Deaths"};

// The game info's two players (var PlayerController PlayerController1,
// PlayerController2) and its flag word (var GameFlags). Part of the Engine
// package's script classes.
void DeclareMatchPlayers();

// The settings object's limits and the game info's match fields (var
// MPSettings, TimeLimitSeconds, MPFlags, TimerWarning) and the
// player controller's score and result counters over their native members,
// the game info's tick list and the character's shield. Needs the
// game's classes registered; made once, however often it is called.
void DeclareMatchFields();

// The game info's match script and the settings object's fields. Needs the
// game's classes registered and the player's death script (its kills);
// call before the game's package is written.
bool DefineMatchRules(std::string& Error);

// The network map's game info, placed in the map as the level info's game.
void AddMatchGameInfo(FMapPackageBuilder& Builder);
