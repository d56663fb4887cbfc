// The two-player game's state check: a hash of what both consoles must agree
// on after each lockstep frame, so that two runs can be compared frame by
// frame. It covers every actor's place and motion, in the level's actor order
// (never by address), and the state of both random generators.
// Costs: one pass over the actor array; a few dozen bytes hashed per actor.
#pragma once

#include "core/base/core_types.h"

class AActor;
class ULevel;

// The words a later package adds to an actor's share of the hash (the game
// package: a match's time left and state, the players' scores): it writes at
// most kGameStateWords words and answers how many. Installed by the game
// package at start-up; null adds none.
inline constexpr s32 kGameStateWords = 4;
using FGameStateWords = s32 (*)(const AActor* Actor, u32 (&Words)[kGameStateWords]);
extern FGameStateWords GGameStateWords;

// FNV-1a (32-bit) over the level's live actors (their index, location,
// velocity, acceleration and rotation as bits, a target's health and the
// game's words of GGameStateWords) and the generators' states; a level of
// null hashes the generators alone.
u32 LevelStateHash(const ULevel* Level);
