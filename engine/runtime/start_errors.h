// The stops of a start that cannot go on: each names the file and what is
// wrong with it (the ini file with its section and key, the map file), so the
// player of a damaged disc sees which file failed rather than a crash later.
// Each ends in appFatalError.
#pragma once

#include "core/containers/string.h"

class UClass;

// Why the start map's browse failed (the engine's error text), empty when it
// did not fail.
extern FString GStartMapError;

// The class that "ini:Section.Key" names in the game ini, loaded; the start
// stops when the key is missing or the class it names cannot be loaded.
UClass* LoadRequiredIniClass(UClass* BaseClass, const char* IniPath);

// The same for a class the engine can go without: null when the key is
// missing or its class cannot be loaded; a class of another kind still stops
// the start, naming the file, section and key.
UClass* LoadOptionalIniClass(UClass* BaseClass, const char* IniPath);

// Stops because the map cannot be loaded: its file is missing, is not a map
// package, or is damaged (with the package loader's last report).
[[noreturn]] void StopOnUnloadableMap(const char* Map);

// True when the package search finds the map's file ("<MapName>.vnt"), the
// search whose failure stops a load with "its file is missing". A run on a
// link list answers every search in recorded order, so it is not asked: every
// map counts as found there. The game engine's Init installs it as the
// campaign table's GCampaignMapHeld.
bool MapPackageOnDisc(const char* MapName);
