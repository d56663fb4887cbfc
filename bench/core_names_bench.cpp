// Name table and map speed at 10,000 entries on the engine heap: finding a
// name by text, adding new names, and finding a name key in a TMap. Every
// look-up must find what was entered.
#include "bench/engine_heap_setup.h"
#include "core/text/names.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr s32 kEntries = 10000;

std::vector<std::string> MakeTexts(const char* Prefix)
{
    std::vector<std::string> Texts;
    for (s32 i = 0; i < kEntries; i++)
        Texts.push_back(Prefix + std::to_string(i));
    return Texts;
}

void SetUpNames()
{
    g_bNoFName = 0;
    FName::InitNameTable();
}

void BM_NameFind(benchmark::State& State)
{
    SetUpNames();
    std::vector<std::string> Texts = MakeTexts("FindBenchName_");
    for (const std::string& Text : Texts)
        FName::FromText(Text.c_str());
    // Look-ups in another case, as script and ini texts often are.
    std::vector<std::string> Upper = Texts;
    for (std::string& Text : Upper)
        for (char& C : Text)
            C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    s64 Missed = 0;
    for (auto _ : State)
        for (const std::string& Text : Upper)
            Missed += FName::FromText(Text.c_str(), 0).IsNone();
    if (Missed) State.SkipWithError("a name entered was not found");
    State.SetItemsProcessed(State.iterations() * kEntries);
}
BENCHMARK(BM_NameFind);

void BM_NameAdd(benchmark::State& State)
{
    SetUpNames();
    s32 Batch = 0;
    s64 Missed = 0;
    for (auto _ : State)
    {
        State.PauseTiming();
        char Prefix[32];
        std::snprintf(Prefix, sizeof(Prefix), "AddBench%d_", Batch++);
        std::vector<std::string> Texts = MakeTexts(Prefix);
        State.ResumeTiming();
        for (const std::string& Text : Texts)
            Missed += FName::FromText(Text.c_str(), 1).IsNone();
    }
    if (Missed) State.SkipWithError("a name was not entered");
    State.SetItemsProcessed(State.iterations() * kEntries);
    State.counters["table_entries"] = GNames.Num();
}
// Names are never freed: a fixed number of batches keeps the table bounded.
BENCHMARK(BM_NameAdd)->Iterations(3);

void BM_MapFindByName(benchmark::State& State)
{
    SetUpNames();
    std::vector<std::string> Texts = MakeTexts("MapBenchName_");
    std::vector<FName> Keys;
    TMap<FName, s32> Map;
    for (s32 i = 0; i < kEntries; i++)
    {
        Keys.push_back(FName::FromText(Texts[static_cast<size_t>(i)].c_str()));
        Map.Add(Keys.back(), i);
    }
    s64 Sum = 0, Missed = 0;
    for (auto _ : State)
        for (const FName& Key : Keys)
        {
            const s32* Found = Map.Find(Key);
            if (Found)
                Sum += *Found;
            else
                Missed++;
        }
    // Each pass finds every value 0 .. kEntries - 1 once.
    if (Missed || Sum != s64(State.iterations()) * (s64(kEntries) * (kEntries - 1) / 2))
        State.SkipWithError("a key was not found or found the wrong value");
    State.SetItemsProcessed(State.iterations() * kEntries);
    State.counters["hash_slots"] = Map.HashCount;
}
BENCHMARK(BM_MapFindByName);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "NamesBench");
}
