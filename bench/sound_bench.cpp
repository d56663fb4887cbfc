// Sound engine containers: ZunaMap against std::map on 10,000 keys, and
// SndList push and pop against std::list. Both run over the engine heap and the
// sound pool, as in the game.
#include "core/base/launcher_services.h"
#include "core/memory/allocator.h"
#include "core/memory/heap_allocator.h"
#include "platform/host/host_memory.h"
#include "sound/zuna/containers.h"
#include "sound/zuna/snd_list.h"
#include "sound/zuna/snd_memory.h"

#include <benchmark/benchmark.h>

#include <list>
#include <map>
#include <random>
#include <vector>

namespace
{
constexpr u32 kKeys = 10000;

const std::vector<u32>& Keys()
{
    static const std::vector<u32> Values = []
    {
        std::vector<u32> V(kKeys);
        std::mt19937 Random(12345);
        for (u32& Key : V)
            Key = Random();
        return V;
    }();
    return Values;
}

void BM_ZunaMapInsertFindErase(benchmark::State& State)
{
    for (auto _ : State)
    {
        ZunaMap<u32, u32> Map;
        for (u32 Key : Keys())
            Map.InsertUnique({Key, Key});
        u32 Found = 0;
        for (u32 Key : Keys())
            Found += !(Map.Find(Key) == Map.End());
        for (u32 Key : Keys())
            Map.Erase(Key);
        benchmark::DoNotOptimize(Found);
    }
    State.SetItemsProcessed(State.iterations() * kKeys * 3);
}
BENCHMARK(BM_ZunaMapInsertFindErase)->Unit(benchmark::kMicrosecond);

void BM_StdMapInsertFindErase(benchmark::State& State)
{
    for (auto _ : State)
    {
        std::map<u32, u32> Map;
        for (u32 Key : Keys())
            Map.insert({Key, Key});
        u32 Found = 0;
        for (u32 Key : Keys())
            Found += Map.find(Key) != Map.end();
        for (u32 Key : Keys())
            Map.erase(Key);
        benchmark::DoNotOptimize(Found);
    }
    State.SetItemsProcessed(State.iterations() * kKeys * 3);
}
BENCHMARK(BM_StdMapInsertFindErase)->Unit(benchmark::kMicrosecond);

void BM_SndListPushPop(benchmark::State& State)
{
    SndList<u32> List;
    for (auto _ : State)
    {
        for (u32 i = 0; i < 256; ++i)
            List.PushBack(i);
        u32 Sum = 0;
        while (!List.IsEmpty())
            Sum += List.PopFront();
        benchmark::DoNotOptimize(Sum);
    }
    State.SetItemsProcessed(State.iterations() * 512);
}
BENCHMARK(BM_SndListPushPop);

void BM_StdListPushPop(benchmark::State& State)
{
    std::list<u32> List;
    for (auto _ : State)
    {
        for (u32 i = 0; i < 256; ++i)
            List.push_back(i);
        u32 Sum = 0;
        while (!List.empty())
        {
            Sum += List.front();
            List.pop_front();
        }
        benchmark::DoNotOptimize(Sum);
    }
    State.SetItemsProcessed(State.iterations() * 512);
}
BENCHMARK(BM_StdListPushPop);
} // namespace

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    GHeapAllocator.Setup(host::LauncherHeapArea(), u32(host::kLauncherHeapAreaSize));
    GAllocator = &GHeapAllocator;
    SND_fn_bInitMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
