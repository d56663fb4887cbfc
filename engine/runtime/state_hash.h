// The two-player game's state check: a hash of what both consoles must agree
// on after each lockstep frame, so that two runs can be compared frame by
// frame. It covers every actor's place and motion, in the level's actor order
// (never by address), and the state of both random generators.
// Costs: one pass over the actor array; a few dozen bytes hashed per actor.
#pragma once

#include "core/base/core_types.h"

class ULevel;

// FNV-1a (32-bit) over the level's live actors (their index, location,
// velocity, acceleration and rotation as bits) and the generators' states;
// a level of null hashes the generators alone.
u32 LevelStateHash(const ULevel* Level);
