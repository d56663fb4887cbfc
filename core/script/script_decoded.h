// The decoded form of script function bodies (core/script/script_decoded.cpp):
// each body's statements decoded once, at its first call, into operations on
// resolved places, run by a dispatch loop instead of the statement loop's
// per-token checks. Private to the machine, its tests and its fuzz target.
//
// Costs: one walk over the body when it is first called (and again after the
// field layout epoch moves); then, at each entry, a table look-up and one
// compare per native-table entry the form stands for.
#pragma once

#include "core/script/script.h"

// Runs Stack's function on its decoded form when it has one that still
// holds: true with Code the body's result; false, with nothing run, otherwise.
bool appTryRunDecoded(FScriptFrame& Stack, void* Result, u32& Code);

// Decodes Function's body now (again, if it was) and returns how many
// statements the form runs itself before it hands the body to the statement
// loop (0: the body runs on the statement loop alone).
s32 appDecodeFunction(UFunction* Function);
