// Campaign progress in the player profile: how far the campaign menu's
// chapter list lets the player replay (MaxReplayMap, one less than the
// highest map row reached) and where "continue" resumes (ContinueMap, the
// highest row reached). Both only grow, in the profile and in the mirror of
// the game's player controller's player information; a new game resets
// ContinueMap and Team Synergy. The single-player program records progress;
// in the multiplayer one the operations do nothing (shared callers stay the
// same). Costs: one name search over the map table per record. Main thread.
#pragma once

#include "core/containers/string.h"

class APlayerController;

// 1 while the player replays a chapter: decided at every engine start from
// the map transition (1 after 9, kept after 7 and 8, else 0); progress calls
// made meanwhile record nothing.
extern s32 GReplayMode;
// The difficulty chosen on the new-game page, -1 when none was.
extern s32 GPendingDifficulty;

namespace FMapList
{
// Profile MaxReplayMap := Index - 1 when that is higher and the game has a
// player controller (whose player information mirrors it).
void SetMaxReplayMap(s32 Index);
// Profile ContinueMap := Index, under the same conditions.
void SetContinueMap(s32 Index);
// Url loses its last four characters when it holds ".vnt"; then its row
// (FindCampaignIndex) raises the counter. Answers the row or -1.
s32 RecordMaxReplayMapForUrl(FString& Url);
s32 RecordContinueMapForUrl(FString& Url);
} // namespace FMapList

// Both counters for a map URL reached (what script records through the
// framework's native), unless GReplayMode; nothing in the multiplayer program.
void RecordCampaignProgress(const char* Url);

// A new game: ContinueMap and the profile's Team Synergy back to 0 (the
// chapters already unlocked for replay stay).
void RenewPlayerProfile();

// The running game's player controller: the current level's level info's
// game info's; null where any link of that chain is missing.
APlayerController* FindGamePlayerController();
