// The two-player game's state log: when HALVORN_STATE_HASH_FILE names a host
// file, each lockstep frame appends "<frame> <hash>" (the hash in hexadecimal,
// engine/runtime/state_hash.h) and every end of the program appends
// "desync <GNetDesyncBits>" (a quit, a forced end and a relaunch included:
// the programs of a relaunch chain each close their part), so that the logs
// of two peers can be compared line by line and a desynchronisation always
// leaves a trace. Nothing is written without the variable.
// Costs: one line per frame, flushed as it is written (a peer that is killed
// leaves every frame it finished).
#pragma once

#include "core/base/core_types.h"

// The environment variable that names the log.
inline constexpr const char* kStateHashFileVariable = "HALVORN_STATE_HASH_FILE";

void NoteLockstepFrameState(s32 Frame, u32 Hash);
// Traces the desynchronisation bits and, with a log, appends them to it.
void NoteDesyncBitsAtExit(u32 DesyncBits);
// For an end that never returns to the launcher (the quit request ends the
// process at once, host::EndProgramNow, or through exit, or a relaunch
// replaces it): at that end,
// NoteDesyncBitsAtExit runs with the value of Bits then, unless it ran since
// this call.
void NoteDesyncBitsAtEveryExit(const u32& Bits);
