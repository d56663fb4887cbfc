// The engine package's per-class native look-ups: script functions that are
// native but carry no number bind by their export name ("int" + class name
// with prefix + "exec" + function name), which the package search offers to
// GNativeLookups slot by slot. Every engine class with natives answers in a
// fixed slot; the launcher fills them before any package loads. Also the two
// small helpers of the same unit: the interaction tick fan-out and the text
// copy of the canvas video natives.
//
// Costs: a look-up walks one class's name table (rebuilding each row's name
// from hashes in hashed-name mode); nothing allocates.
#pragma once

#include "core/containers/string.h"
#include "core/script/script.h"

class UInteraction;

// The first slot of the engine's look-ups and how many follow it.
constexpr s32 ENGINE_NATIVE_LOOKUP_FIRST = 2;
constexpr s32 ENGINE_NATIVE_LOOKUP_COUNT = 16;
// The look-ups of slots 2 to 17 in slot order (slot 14 stays empty).
extern const FNativeLookup GEngineNativeLookups[ENGINE_NATIVE_LOOKUP_COUNT];
// Writes them into GNativeLookups slots 2 to 17.
void FillEngineNativeLookups();

// Sends "Tick" with the delta to every interaction that wants ticks
// (flag bit 2) and is not native (bit 3), under the probe-event rule.
void TickInteractionList(const TArray<UInteraction*>& Interactions, float DeltaSeconds);
// Copies the string's text, terminator included ("" for an empty string),
// into Buffer; the caller gives the room.
void CopyStringText(const FString& String, char* Buffer);
