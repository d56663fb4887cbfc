// Sound engine containers: ZunaMap against std::map on 10,000 keys, and
// SndList push and pop against std::list. Both run over the engine heap and the
// sound pool, as in the game. Level arithmetic: the table conversions against
// the C library's pow and log10 computing the same values.
#include "core/base/launcher_services.h"
#include "core/memory/allocator.h"
#include "bench/engine_heap_setup.h"
#include "platform/host/kernel/host_memory.h"
#include "sound/zuna/base/containers.h"
#include "sound/zuna/objects/snd_levels.h"
#include "sound/zuna/base/snd_list.h"
#include "sound/zuna/base/snd_memory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <list>
#include <map>
#include <random>
#include <vector>

namespace
{
// Registers its cases with Google Benchmark during static initialisation; main then hands control
// to the engine-heap runner. Both map cases walk the same key sequence, and both list cases queue
// the same 256 values. The level conversions run through one timing loop over three prebuilt input
// tables, so a table conversion and its floating-point counterpart see identical inputs. The
// roll-off and fade cases have no library counterpart here.
constexpr u32 kKeys = 10000;

// Built once, on the first call, then shared by reference. The fixed seed gives the same sequence
// on each run. Nothing filters out duplicates, though 10,000 draws from 32 bits seldom collide.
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
        // A fresh map per iteration, so construction and destruction are timed as well.
        ZunaMap<u32, u32> Map;
        for (u32 Key : Keys())
            Map.InsertUnique({Key, Key});
        u32 Found = 0;
        for (u32 Key : Keys())
            Found += !(Map.Find(Key) == Map.End());
        for (u32 Key : Keys())
            Map.Erase(Key);
        // Makes the count observable, so the compiler can't discard the look-ups as unused work.
        benchmark::DoNotOptimize(Found);
    }
    // Each key counts three times, for insert, find and erase: 30,000 items per iteration.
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
    // The list outlives the iterations; the pop loop drains it, so each pass starts empty.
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
    // 256 pushes plus 256 pops.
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
            // std::list's pop_front returns nothing, so the value has to be read first.
            Sum += List.front();
            List.pop_front();
        }
        benchmark::DoNotOptimize(Sum);
    }
    State.SetItemsProcessed(State.iterations() * 512);
}
BENCHMARK(BM_StdListPushPop);

// 1024 inputs spread over the useful range of each conversion.
template <typename F> std::vector<s32> Spread(F Make)
{
    std::vector<s32> V(1024);
    for (u32 i = 0; i < V.size(); ++i)
        V[i] = Make(i);
    return V;
}

// Levels are dB in 16.16: the last input is -1023 * 6000 = -6,138,000, and dividing by 65536 gives
// about -93.66.
const std::vector<s32> GLevels = Spread([](u32 i) { return -s32(i) * 6000; });      // 0 .. -93.7 dB
// The + 1 keeps the first input above zero, where log10 would give minus infinity, which has no
// valid s32 conversion.
const std::vector<s32> GPercents = Spread([](u32 i) { return s32(i) * 6400 + 1; }); // 0 .. 100 %
// Distances in 16.16, from 1.0 up to 256.75 in steps of 0.25.
const std::vector<s32> GDistances = Spread([](u32 i) { return s32(i) * 65536 / 4 + 65536; });

// Function may be a plain function or a lambda taking one s32; cases that need more arguments bind
// them in a lambda. One item is one conversion.
template <typename F> void RunOver(benchmark::State& State, const std::vector<s32>& Inputs, F Function)
{
    for (auto _ : State)
    {
        s32 Sum = 0;
        for (s32 Input : Inputs)
            Sum += Function(Input);
        benchmark::DoNotOptimize(Sum);
    }
    State.SetItemsProcessed(State.iterations() * s64(Inputs.size()));
}

void BM_DbToAmplitude(benchmark::State& State)
{
    RunOver(State, GLevels, SND_fn_lDbToAmplitude);
}
BENCHMARK(BM_DbToAmplitude);

void BM_DbToAmplitudePow(benchmark::State& State)
{
    // Dividing by 65536 gives dB and by 20 the exponent; the result is scaled by 2^24, so level 0
    // yields 16777216.
    RunOver(State, GLevels, [](s32 L) { return s32(std::pow(10.0f, L / 65536.0f / 20.0f) * 16777216.0f); });
}
BENCHMARK(BM_DbToAmplitudePow);

void BM_PercentToDb(benchmark::State& State)
{
    RunOver(State, GPercents, SND_fn_lPercentToDb);
}
BENCHMARK(BM_PercentToDb);

void BM_PercentToDbLog10(benchmark::State& State)
{
    // 6553600 is 100 % in 16.16, so full scale gives 0 dB and half of it about -6.02 dB, again
    // scaled by 65536.
    RunOver(State, GPercents, [](s32 P) { return s32(20.0f * std::log10(P / 6553600.0f) * 65536.0f); });
}
BENCHMARK(BM_PercentToDbLog10);

void BM_DistanceLaw(benchmark::State& State)
{
    RunOver(State, GDistances, [](s32 D) { return SND_fn_lDistanceLaw(D, 65536); });
}
BENCHMARK(BM_DistanceLaw);

void BM_DistanceLawLog10(benchmark::State& State)
{
    RunOver(State, GDistances, [](s32 D) { return s32(-20.0f * std::log10(D / 65536.0f) * 65536.0f); });
}
BENCHMARK(BM_DistanceLawLog10);

void BM_RollOffAttenuation(benchmark::State& State)
{
    // The inputs reach 256.75, so they fall below, between and above the last two values, 100 and
    // 200 in 16.16.
    const SND_tdstRollOff RollOff = {65536, -1, 100 * 65536, 200 * 65536};
    RunOver(State, GDistances, [&](s32 D) { return SND_fn_lRollOffAttenuation(&RollOff, D / 65536.0f); });
}
BENCHMARK(BM_RollOffAttenuation);

void BM_FadeLevel(benchmark::State& State)
{
    // The integer division by 100 maps the percent inputs to 0 .. 65472, just short of 1.0 in
    // 16.16.
    RunOver(State, GPercents,
            [](s32 P) { return SND_fn_lFadeLevel(P / 100, 3, SND_C_lLevelFloor, -6 * 65536); });
}
BENCHMARK(BM_FadeLevel);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "SoundBench", [] { SND_fn_bInitMemory(); });
}
