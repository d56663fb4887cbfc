// Sound maps: resolving events by editor id among the loaded maps, a linear
// walk over the current map's and the map fix's event tables (64 events
// each), for a maps big file of N = 1, 4 and 16 maps; each pass asks for
// every event of every map of the file, so with N > 2 most ids are of maps
// that are not loaded and walk both tables in vain. The baseline is a binary
// search over the loaded ids, sorted (the bank layer's way). A second figure
// is the map look-up by name that a level's map request makes (the current
// map asked for again: a linear walk over the N descriptors).
#include "bench/engine_heap_setup.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/files/psp_umd.h"
#include "platform/host/test_support/test_support.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/data/snd_maps.h"
#include "sound/zuna/data/snd_project.h"
#include "tools/sound_fixtures/maps_builder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr u32 kEventsPerMap = 64;

u32 EventId(u32 ulMap, u32 ulEvent)
{
    return 0x10000 * (ulMap + 1) + ulEvent;
}

std::string MapName(u32 ulMap)
{
    return ulMap == 0 ? "Fix" : "Map" + std::to_string(ulMap);
}

// N maps (the first the map fix), each with its events on one silence.
std::vector<u8> MapsFile(u32 ulMaps)
{
    MapsSpec Spec;
    for (u32 m = 0; m < ulMaps; ++m)
    {
        MapSpec Map;
        Map.Name = MapName(m);
        Map.lId = s32(m + 1);
        Map.bMapFix = m == 0;
        Map.First.push_back(MapSilence(0x100 + m, 1.0f));
        for (u32 e = 0; e < kEventsPerMap; ++e)
            Map.Events.push_back(MapEvent(EventId(m, e), 1, m == 0 ? 0x80000000u : 0));
        Map.SubMaps.push_back({-1, {}, {}});
        Spec.Maps.push_back(Map);
    }
    return BuildMapsBigFile(Spec);
}

// The map layer in MAP mode with the map fix and (N > 1) the last map loaded.
struct LoadedMaps
{
    host::ScopedFileRoot Root;
    host::ScopedManualClock Clock;
    u32 ulMaps;

    explicit LoadedMaps(u32 ulMapCount) : ulMaps(ulMapCount)
    {
        const std::vector<u8> File = MapsFile(ulMaps);
        Root.Put("disc0/PSP_GAME/USRDIR/DATAPSP/SOUNDS/MAPS.SM5", std::string(File.begin(), File.end()));
        sceUmdActivate(1, "disc0:");
        GProjectLoaded = 1;
        GProjectLoadMode = SND_E_LoadModeMap;
        SND_fn_bInitMapLayer();
        SND_fn_bLoadSoundMapByName("Fix");
        if (ulMaps > 1) SND_fn_bLoadSoundMapByName(MapName(ulMaps - 1).c_str());
    }
    ~LoadedMaps()
    {
        SND_fn_bUnloadMapLayer();
        GProjectLoaded = 0;
        GProjectLoadMode = SND_E_LoadModeNone;
    }
};

std::vector<u32> AllIds(u32 ulMaps)
{
    std::vector<u32> Ids;
    for (u32 m = 0; m < ulMaps; ++m)
        for (u32 e = 0; e < kEventsPerMap; ++e)
            Ids.push_back(EventId(m, e));
    return Ids;
}

void BM_ResolveEventAmongMaps(benchmark::State& State)
{
    LoadedMaps Maps(u32(State.range(0)));
    const std::vector<u32> Ids = AllIds(Maps.ulMaps);
    u64 Found = 0;
    for (auto _ : State)
        for (u32 ulId : Ids)
        {
            SND_tdstEvent* pEvent = nullptr;
            Found += u64(SND_fn_lResolveEventByEditorId(&pEvent, ulId));
            benchmark::DoNotOptimize(pEvent);
        }
    State.SetItemsProcessed(State.iterations() * Ids.size());
    State.counters["found_per_pass"] = double(Found) / double(State.iterations());
}
BENCHMARK(BM_ResolveEventAmongMaps)->Arg(1)->Arg(4)->Arg(16);

void BM_BinarySearchBaseline(benchmark::State& State)
{
    const u32 ulMaps = u32(State.range(0));
    const std::vector<u32> Ids = AllIds(ulMaps);
    std::vector<u32> Loaded(Ids.begin(), Ids.begin() + kEventsPerMap);
    if (ulMaps > 1) Loaded.insert(Loaded.end(), Ids.end() - kEventsPerMap, Ids.end());
    std::sort(Loaded.begin(), Loaded.end());
    u64 Found = 0;
    for (auto _ : State)
        for (u32 ulId : Ids)
        {
            const auto It = std::lower_bound(Loaded.begin(), Loaded.end(), ulId);
            Found += It != Loaded.end() && *It == ulId;
            benchmark::DoNotOptimize(It);
        }
    State.SetItemsProcessed(State.iterations() * Ids.size());
    State.counters["found_per_pass"] = double(Found) / double(State.iterations());
}
BENCHMARK(BM_BinarySearchBaseline)->Arg(1)->Arg(4)->Arg(16);

void BM_FindLoadedMapByName(benchmark::State& State)
{
    LoadedMaps Maps(u32(State.range(0)));
    const std::string Name = MapName(Maps.ulMaps - 1);
    for (auto _ : State)
        benchmark::DoNotOptimize(SND_fn_bLoadSoundMapByName(Name.c_str()));
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_FindLoadedMapByName)->Arg(1)->Arg(4)->Arg(16);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "SoundBench", [] { SND_fn_bInitMemory(); });
}
