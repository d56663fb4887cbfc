// The two-player game's state log: when HALVORN_STATE_HASH_FILE names a host
// file, each lockstep frame appends "<frame> <hash>" (the hash in hexadecimal,
// engine/runtime/state_hash.h) and the program's end appends
// "desync <GNetDesyncBits>", so that the logs of two peers can be compared
// line by line. Nothing is written without the variable.
// Costs: one line per frame, flushed as it is written (a peer that is killed
// leaves every frame it finished).
#pragma once

#include "core/base/core_types.h"

// The environment variable that names the log.
inline constexpr const char* kStateHashFileVariable = "HALVORN_STATE_HASH_FILE";

void NoteLockstepFrameState(s32 Frame, u32 Hash);
// Traces the desynchronisation bits and, with a log, appends them to it.
void NoteDesyncBitsAtExit(u32 DesyncBits);
