// Localised strings over a 300-string table: ExpandLocalizedString of texts
// with a line-break mark and a "%d" placeholder (each result built in the
// ring), against the baseline of the same lookups of texts without marks
// (the table's own pointer comes back, nothing is copied); and
// UiManager::LocalizeAllScenes over a page of 300 TEXT elements showing
// "@S<n>", whose table texts are themselves "@S<n>" so that every pass binds
// all 300 again. The table's look-up by string id (900 entries, through a
// sorted index) is compared with a walk of the entries in order, the look-up
// it replaces, on every id of the table and as many absent ones.
#include "bench/peer_comparison.h"
#include "bench/ui_bench_allocator.h"
#include "tools/pyrel_fixtures/scene_host.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/menus/localized_strings.h"
#include "ui/menus/ui_manager.h"
#include "ui/pyrel/text/ui_registries.h"
#include "ui/pyrel/scene/ui_scene_manager.h"
#include "ui/pyrel/text/ui_string_table.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace pyrel;
using namespace pyrel::fixtures;

namespace
{
constexpr s32 kStrings = 300;
constexpr u32 kMarkedBase = 0x1000;
constexpr u32 kPlainBase = 0x2000;

FCountingAllocator GBenchAllocator;

std::u16string Wide(const std::string& Text)
{
    return std::u16string(Text.begin(), Text.end());
}

std::string Name(s32 Index)
{
    return "S" + std::to_string(Index);
}

// One page of 300 TEXT elements and the strings table: 300 marked texts,
// 300 plain ones and the 300 "@S<n>" entries named S<n>.
const std::vector<u8>& SceneBytes()
{
    static const std::vector<u8> Bytes = []
    {
        SceneWriter W;
        W.Header().SceneStart("bench").Count(0).Count(0).Count(0).Count(0).DiscardedBlock().Count(1);
        W.Symbol(SYMBOL_Page, 1, 25, 0, kStrings);
        std::vector<std::pair<u32, std::u16string>> Entries;
        for (s32 I = 0; I < kStrings; ++I)
        {
            W.Child(KIND_Text, u32(100 + I), true, 0).Keyframe(0, 0);
            W.TextKey({}, 0, 0, 0, 10, 0, 0, 10, 0).ActionCount(0).TextElement(Wide("@" + Name(I)), "");
            Entries.emplace_back(kMarkedBase + u32(I),
                                 Wide("Line " + Name(I) + " of the text\\nhas %d items"));
            Entries.emplace_back(kPlainBase + u32(I), Wide("Line " + Name(I) + " of the text has no marks"));
            Entries.emplace_back(NameToId(Name(I).c_str()), Wide("@" + Name(I)));
        }
        W.StringTableFlag(1).StringTable(kUiStringTableId, Entries).SceneEnd();
        return W.Bytes;
    }();
    return Bytes;
}

// The strings scene loaded in the runtime, in slot 0 of a UI manager that
// only localises (no host objects of its own).
struct BenchMenus
{
    BenchMenus() : Saved(GAllocator), Files(SceneBytes().data(), SceneBytes().size())
    {
        GAllocator = &GBenchAllocator;
        Runtime = StartSceneRuntime(Files);
        UiPath File;
        File.Set("ui\\strings.pyb");
        s32 Error = 0;
        Loaded = Runtime->LoadSceneFile(File, Error);
        Manager = new UiManager;
        Manager->Scenes[0] = Loaded;
    }
    ~BenchMenus()
    {
        // The manager did not load the scene and owns no scene manager.
        Manager->Scenes[0] = nullptr;
        ClearActiveSceneManager();
        delete Manager;
        SetActiveSceneManager(Runtime);
        if (Loaded) Runtime->UnloadScene(Loaded);
        StopSceneRuntime(Runtime);
        GAllocator = Saved;
    }

    FAllocator* Saved;
    SpanFileSystem Files;
    SceneManager* Runtime = nullptr;
    Scene* Loaded = nullptr;
    UiManager* Manager = nullptr;
};

void Expand(benchmark::State& State, u32 Base)
{
    BenchMenus Menus;
    if (!Menus.Loaded)
    {
        State.SkipWithError("the strings scene did not load");
        return;
    }
    for (auto _ : State)
        for (s32 I = 0; I < kStrings; ++I)
            benchmark::DoNotOptimize(GetLocalizedStringFormatted({kUiStringTableId, Base + u32(I)}, I));
    State.SetItemsProcessed(s64(State.iterations()) * kStrings);
}

void BM_ExpandLocalizedString(benchmark::State& State)
{
    Expand(State, kMarkedBase);
}

void BM_LookupWithoutMarks(benchmark::State& State)
{
    Expand(State, kPlainBase);
}

void BM_LocalizeAllScenes(benchmark::State& State)
{
    BenchMenus Menus;
    if (!Menus.Loaded)
    {
        State.SkipWithError("the strings scene did not load");
        return;
    }
    for (auto _ : State)
        Menus.Manager->LocalizeAllScenes();
    State.SetItemsProcessed(s64(State.iterations()) * kStrings);
}
// Every id of the table and as many absent ones, a number of times over.
template <class Find> bool LookUpAll(const StringTable& Table, Find&& FindOne)
{
    u32 Found = 0;
    for (s32 Pass = 0; Pass < 200; ++Pass)
        for (u32 I = 0; I < Table.Entries.Num(); ++I)
        {
            Found += FindOne(Table.Entries[I]->Id) != nullptr;
            Found += FindOne(Table.Entries[I]->Id ^ 0x5A5A5A5A) != nullptr;
        }
    benchmark::DoNotOptimize(Found);
    return Found >= 200 * Table.Entries.Num();
}

void CompareLookUps()
{
    BenchMenus Menus;
    const StringTable* Table = nullptr;
    if (g_UiStringTableRegistry)
        for (StringTable* Candidate : g_UiStringTableRegistry->Tables)
            if (u32(Candidate->Id) == kUiStringTableId) Table = Candidate;
    if (!Menus.Loaded || !Table)
    {
        std::fprintf(bench::SummaryStream(), "String look-up: the strings scene did not load, no figures\n");
        return;
    }
    for (StringEntry* Entry : Table->Entries)
        if (Table->FindEntry(Entry->Id) != Table->FindEntryInOrder(Entry->Id))
        {
            std::fprintf(bench::SummaryStream(), "String look-up: the two look-ups differ, no figures\n");
            return;
        }
    bench::CompareInterleaved(
        "String look-up by id, " + std::to_string(Table->Entries.Num()) + " entries (sorted index)",
        [Table] { return LookUpAll(*Table, [Table](s32 Id) { return Table->FindEntry(Id); }); },
        {{"walk in order",
          [Table] { return LookUpAll(*Table, [Table](s32 Id) { return Table->FindEntryInOrder(Id); }); }}});
}
} // namespace

BENCHMARK(BM_ExpandLocalizedString);
BENCHMARK(BM_LookupWithoutMarks);
BENCHMARK(BM_LocalizeAllScenes);

int main(int argc, char** argv)
{
    bench::ChooseSummaryStream(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CompareLookUps();
    return 0;
}
