// The campaign's mission goals on the sample disc: the script that gives the
// player its goals, completes them and replays them after a travel.
//
// - A save checkpoint whose tag is not None stands for a goal: the tag is the
//   goal's identifier, its text the localised "CheckPoint<identifier>" of the
//   section kCampaignGoalSection in the package kCampaignGoalPackage, its
//   priority the checkpoint's identifier. Only the first campaign map tags
//   its checkpoints.
// - The framework player controller's "AddMultiMapInformation" (the map's
//   start-up, after any travel records were replayed or a load restored the
//   goals) gives the player the goal of every tagged checkpoint of the map
//   that is not on its goal list yet, open, and shows the whole list on the
//   goals page (ShowMapGoal with the localised texts, in the list's order).
//   The HUD's message names the goal to follow: after a load from a
//   checkpoint the exit's, while open, else the first open checkpoint goal.
// - Its "AddGoal" (the same event, the travel records' replay and the load's
//   restore) puts the goal on the controller's goal list (NoteList: a new
//   note, or the one of that identifier), with its texts, priority and
//   state. The list stays in order of priority, so it comes back the same
//   whichever order the goals are given back in.
// - Its CompleteGoal(name) marks the goal of that identifier completed and
//   announces it (ShowGoalCompleted); the tagged checkpoint calls it when the
//   player first reaches it. It then gives the exit's goal (below), once,
//   shown on the goals page and named on the HUD.
// Costs: built in memory in the disc maker's process, which it changes (the
// classes gain the script's functions and variables).
#pragma once

#include "core/base/core_types.h"

#include <string>
#include <vector>

class UClass;

// The goals the first campaign map gives, by checkpoint (in the level info's
// array order): their identifiers and their texts (below).
inline constexpr const char* kCampaignGoalIds[] = {"ReachCheckPoint", "SearchFarRoom"};
// The second map's goals: the same tasks in that map, with the same texts,
// goals of their own (the first map's arrive done with the travel).
inline constexpr const char* kCampaignSecondMapGoalIds[] = {"ReachSecondCheckPoint", "SearchSecondFarRoom"};
inline constexpr const char* kCampaignGoalTexts[] = {"Reach the checkpoint", "Search the far room"};
// The exit's goal: given, open, once the player reaches a tagged checkpoint
// (and shown on the HUD as the map's first goal is), its text the localised
// kCampaignExitGoalKey; priority after the checkpoints'.
inline constexpr const char* kCampaignExitGoalId = "ReachExit";
inline constexpr const char* kCampaignExitGoalKey = "Exit";
inline constexpr const char* kCampaignExitGoalText = "Beat the soldier, exit";
inline constexpr s32 kCampaignExitGoalPriority = 3;
// Where the goals' texts are: section, package (the localisation file
// "<package>.int" in the System folder) and the prefix of their keys.
inline constexpr const char* kCampaignGoalSection = "Goals";
inline constexpr const char* kCampaignGoalPackage = "HvGoals";
inline constexpr const char* kCampaignGoalKeyPrefix = "CheckPoint";
// The map's first goal shows in the HUD's message box at its start, after
// this prefix, for this many seconds.
inline constexpr const char* kCampaignGoalMessagePrefix = "Goal: ";
inline constexpr s32 kCampaignGoalMessageSeconds = 8;
// What the HUD says when the player walks into the exit while it is barred
// (a hostile still stands), for as many seconds.
inline constexpr const char* kCampaignBarredExitText = "Beat the soldier to open the exit";
inline constexpr s32 kCampaignBarredExitSeconds = 4;

// The goals' localisation file's text.
std::string CampaignGoalsLocalisation();

// The goal list's fields: var EListNode Head (the list's), var Object Value
// and var EListNode Next (a node's). Part of the Engine package's script
// classes; the classes it adds to that package are returned.
std::vector<UClass*> DeclareGoalListFields();

// The notes' fields, the controller's goal list and its goal script (above).
// Call after the framework's classes are registered and their checkpoint
// fields declared, before the checkpoints' script.
bool DefineCampaignGoals(std::string& Error);
