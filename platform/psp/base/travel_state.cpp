/*
 * Moves the captured goals' texts across a soft restart. The tables are globals whose strings sit
 * on the engine heap, so the strings are copied out before that heap goes and rebuilt after it.
 * SetTravelGoalTablesAside must run while the old heap is still readable, RestoreTravelGoalTables
 * once the new one can allocate, and a flag tells the second whether the first has run.
 */
#include "platform/psp/base/travel_state.h"

#include "platform/host/kernel/host_memory.h"

#include <string>
#include <vector>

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
    for (TArray<FString>* Table :
         {&GTravelGoalIds, &GTravelNoteSections, &GTravelNoteKeys, &GTravelNotePackages,
          &GTravelShrinkSections, &GTravelShrinkKeys, &GTravelShrinkPackages})
        Table->Empty(kTravelGoalCount);
}

namespace
{
TArray<FString>* const GTravelGoalTables[] = {
    &GTravelGoalIds,        &GTravelNoteSections, &GTravelNoteKeys,      &GTravelNotePackages,
    &GTravelShrinkSections, &GTravelShrinkKeys,   &GTravelShrinkPackages};
constexpr size_t kTravelGoalTableCount = sizeof(GTravelGoalTables) / sizeof(GTravelGoalTables[0]);
// The texts over a soft restart, in the C library's memory.
std::vector<std::string> GKeptGoalTexts[kTravelGoalTableCount];
bool GGoalTextsKept = false;
} // namespace

void SetTravelGoalTablesAside()
{
    host::SystemAllocationScope HostMemory;
    for (size_t i = 0; i < kTravelGoalTableCount; i++)
    {
        TArray<FString>& Table = *GTravelGoalTables[i];
        GKeptGoalTexts[i].clear();
        for (const FString& Text : Table)
            GKeptGoalTexts[i].emplace_back(*Text);
        // The storage goes with the heap: forgotten, not freed.
        FArray& Storage = Table;
        // A pointer left here would have the next Empty work on storage of the discarded heap.
        Storage.Data = nullptr;
        Storage.Num = 0;
        Storage.Max = 0;
    }
    GGoalTextsKept = true;
}

void RestoreTravelGoalTables()
{
    if (!GGoalTextsKept) return;
    // Cleared at once, so a second call leaves the tables as they are.
    GGoalTextsKept = false;
    EmptyTravelGoalTables();
    for (size_t i = 0; i < kTravelGoalTableCount; i++)
        for (const std::string& Text : GKeptGoalTexts[i])
            GTravelGoalTables[i]->AddItem(FString(Text.c_str()));
    // Opened only now: the strings added above belong on the engine heap, while the copies go back
    // to the memory they came from. The swap also gives up each vector's capacity, which clear()
    // would keep.
    host::SystemAllocationScope HostMemory;
    for (std::vector<std::string>& Texts : GKeptGoalTexts)
        std::vector<std::string>().swap(Texts);
}
