// Name table and map speed at 10,000 entries: finding a name by text,
// adding new names, and finding a name key in a TMap.
#include "core/text/names.h"

#include "core/tests/support/memory_file_manager.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
FCLibraryAllocator GBenchAllocator;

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
    GAllocator = &GBenchAllocator;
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
    for (auto _ : State)
        for (const std::string& Text : Upper)
            benchmark::DoNotOptimize(FName::FromText(Text.c_str(), 0));
    State.SetItemsProcessed(State.iterations() * kEntries);
}
BENCHMARK(BM_NameFind);

void BM_NameAdd(benchmark::State& State)
{
    SetUpNames();
    s32 Batch = 0;
    for (auto _ : State)
    {
        State.PauseTiming();
        char Prefix[32];
        std::snprintf(Prefix, sizeof(Prefix), "AddBench%d_", Batch++);
        std::vector<std::string> Texts = MakeTexts(Prefix);
        State.ResumeTiming();
        for (const std::string& Text : Texts)
            benchmark::DoNotOptimize(FName::FromText(Text.c_str(), 1));
    }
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
    for (auto _ : State)
        for (const FName& Key : Keys)
            benchmark::DoNotOptimize(Map.Find(Key));
    State.SetItemsProcessed(State.iterations() * kEntries);
    State.counters["hash_slots"] = Map.HashCount;
}
BENCHMARK(BM_MapFindByName);
} // namespace

BENCHMARK_MAIN();
