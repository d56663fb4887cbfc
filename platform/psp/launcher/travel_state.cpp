/*
 * Holds the launcher's travel globals and empties the seven string tables together, so that none
 * keeps entries from an earlier fill.
 */
#include "platform/psp/launcher/travel_state.h"

FTravelState GTravelState{};
TArray<FString> GTravelGoalIds;
TArray<FString> GTravelNoteSections;
TArray<FString> GTravelNoteKeys;
TArray<FString> GTravelNotePackages;
TArray<FString> GTravelShrinkSections;
TArray<FString> GTravelShrinkKeys;
TArray<FString> GTravelShrinkPackages;
s32 GRestoreGaugeOnly = 0;

void EmptyTravelGoalTables()
{
    // The argument reserves room for kTravelGoalCount entries; the tables still hold none.
    for (TArray<FString>* Table :
         {&GTravelGoalIds, &GTravelNoteSections, &GTravelNoteKeys, &GTravelNotePackages,
          &GTravelShrinkSections, &GTravelShrinkKeys, &GTravelShrinkPackages})
        Table->Empty(kTravelGoalCount);
}
