// The campaign map table and the engine-package helpers beside it: the
// accessors that menus, the save-game device and the game engine read the
// table through, the language code of a localisation suffix, and the paths
// of the quick-save and temporary-save files.
//
// Costs: the table is 36 rows of constant texts, built once by the game
// engine; the name searches compare at most every row once. Texts are handed
// out as pointers into the table. Main thread only.
#pragma once

#include "core/containers/string.h"

// One row: a map of the campaign in play order, with its chapter.
struct FMapListEntry
{
    const char* Label;   // the empty text
    const char* MapName; // package name without ".vnt"
    s32 Chapter;         // 0 to 7
    s32 ChapterStart;    // 1 on the first row of a chapter, the menu row and the end marker
};

// The campaign rows: the menu map, the campaign maps, the end marker.
extern TArray<FMapListEntry> GMapList;
// The row in play; moved only by FMapList::SetCurrentByName.
extern s32 GMapListCurrent;
// The row count set by the builder; bound of the name searches and of the
// wrap of the next map.
extern s32 GCampaignMapCount;
// 1 once the table has been built in this program run.
extern s32 GMapListBuilt;
// Answers whether the disc holds the map package of a map name (without its
// extension). The game engine's Init fills it with the package search
// (MapPackageOnDisc); left null, every row of the table counts as held.
extern bool (*GCampaignMapHeld)(const char* MapName);

namespace FMapList
{
// Appends the campaign's rows to GMapList and sets GCampaignMapCount and
// GMapListBuilt (the game engine calls it while GMapListBuilt is 0).
void BuildCampaignTable();

// Map name of the row after the current one; row 0's after the last row.
const char* GetNextMapName();
s32 GetCurrentChapter();
s32 GetCurrentIndex();
s32 GetLastIndex();
// Row fields; 0, null and false for an index outside the table.
s32 GetChapterByIndex(s32 Index);
const char* GetMapNameByIndex(s32 Index);
bool IsFlaggedByIndex(s32 Index);
// The row whose map name equals Name cut at its first '.' (case ignored),
// or 0 when none does.
s32 FindIndexByName(const char* Name);
// The row of every row (the end marker too) whose map name equals Name,
// exactly and with case, after Name is cut before its last four characters
// when it contains ".vnt" anywhere; -1 when none does.
s32 FindCampaignIndex(const char* Name);
// The progress operations over the profile (SetMaxReplayMap, SetContinueMap
// and the two record operations) join this namespace beside the profile
// record, in platform/psp/save/campaign_progress.h.
// True when the row is a campaign map (neither the menu row nor the end
// marker) whose package the disc holds (GCampaignMapHeld).
bool IsMapHeld(s32 Index);
// The last row of the unbroken run of held campaign maps from row 1: where
// the campaign ends on this disc (GetLastIndex() - 1 on a disc that holds
// every map); 0 when the disc lacks the first campaign map.
s32 GetLastHeldIndex();
// GMapListCurrent becomes FindIndexByName(Name).
void SetCurrentByName(const char* Name);
// How far through the campaign a row is, in whole percent (what a stored
// profile shows): Index × 100 / (GCampaignMapCount − 1).
s32 GetCampaignProgress(s32 Index);
} // namespace FMapList

// The language code of a localisation suffix: "int" 1, "deu" 3, "fra" 4,
// "esp" 5, "ita" 6 (case ignored), anything else 1.
s32 GetLanguageCode(const char* Suffix);

// "<SavePath>/QuickSave.sav" and "<SavePath>/TempSave.sav" of the system
// object, after making the save folder. A save path with a ".." component is
// refused (Out left empty); a folder that cannot be made is logged. Both give
// false then, true otherwise.
bool MakeQuickSavePath(FString& Out);
// "<SavePath>/<FileName>" with the same rules; the caller keeps FileName a
// plain file name.
bool MakeSavePath(const char* FileName, FString& Out);
// True when Path has a ".." component (either slash separates).
bool PathLeavesItsFolder(const char* Path);
bool MakeTempSavePath(FString& Out);
