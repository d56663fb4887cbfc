// The sound event engine: one engine update (SND_fn_vUpdateSnd) with 256 live
// tracked instances spread over 1, 16 and 256 game objects (the 3D step and
// the type's callbacks run once per run of instances of one object), and
// SND_fn_vStopAllEventsOfObject on 256 instances of one object against the
// group stop of their type (one walk, the baseline). The engine runs over the
// host's counting audio sink with its audio thread.
#include "bench/engine_heap_setup.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/data/snd_project.h"
#include "sound/zuna/events/snd_events.h"
#include "sound/zuna/psp/snd_renderer.h"
#include "sound/zuna/sources/snd_descriptors.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
constexpr u32 kInstances = 256;
const SND_tdstRendererConfig kBenchConfig = {0, 0, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};

SND_tdstSilenceResource GBenchSilence;
SND_tdstEvent GBenchEvent;

void BenchPosition(SND_tdObjectId Object, float* pOut)
{
    pOut[0] = float(Object & 0xFF);
    pOut[1] = 1.0f;
    pOut[2] = 2.0f;
}

// Starts the engine, registers one object type and prepares a tracked,
// stoppable event on a long silence; the type id.
u32 StartEngine()
{
    SND_fn_bInitSnd(&kBenchConfig);
    // The benchmark's own events play as those of a loaded project.
    GProjectLoaded = 1;
    GBenchSilence = {};
    GBenchSilence.ulId = 0x10001;
    GBenchSilence.lType = SND_C_lTypeSilence;
    GBenchSilence.ulFlags = 1;
    GBenchSilence.fDuration = 1000.0f;
    std::memset(&GBenchEvent, 0, sizeof GBenchEvent);
    GBenchEvent.ulId = 0x2001;
    GBenchEvent.lType = 1;
    GBenchEvent.ulTarget = appPointerToWord(&GBenchSilence);
    GBenchEvent.ulFlags = SND_C_ulEventLoaded | SND_C_ulEventTracked | SND_C_ulEventStoppable;
    SND_tdstObjectCallbacks Callbacks = {};
    Callbacks.pfnPosition = BenchPosition;
    return SND_fn_vRegisterObjectCallbacks(&Callbacks, nullptr);
}

void StopEngine()
{
    GProjectLoaded = 0;
    SND_fn_vDesInitSnd();
}

void PlayOn(u32 ulType, u32 ulObjects)
{
    for (u32 i = 0; i < kInstances; ++i)
        SND_fn_lPlaySoundEvent(SND_tdObjectId(1 + i % ulObjects), ulType, &GBenchEvent, nullptr, 0, 0, 0.0f);
}

void BM_UpdateSnd(benchmark::State& State)
{
    const u32 Type = StartEngine();
    PlayOn(Type, u32(State.range(0)));
    if (SND_g_stEventInstances.ulCount != kInstances) State.SkipWithError("the instances did not play");
    for (auto _ : State)
        SND_fn_vUpdateSnd();
    State.SetItemsProcessed(State.iterations() * kInstances);
    StopEngine();
}
BENCHMARK(BM_UpdateSnd)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);

template <bool bByObject> void StopAll(benchmark::State& State)
{
    const u32 Type = StartEngine();
    for (auto _ : State)
    {
        State.PauseTiming();
        PlayOn(Type, 1);
        State.ResumeTiming();
        if (bByObject)
            SND_fn_vStopAllEventsOfObject(1, Type, 0, 0);
        else
            SND_fn_vStopEventsOfType(Type, 0, 0);
    }
    State.SetItemsProcessed(State.iterations() * kInstances);
    StopEngine();
}

void BM_StopAllEventsOfObject(benchmark::State& State)
{
    StopAll<true>(State);
}
BENCHMARK(BM_StopAllEventsOfObject)->Unit(benchmark::kMicrosecond);

void BM_StopEventsOfTypeBaseline(benchmark::State& State)
{
    StopAll<false>(State);
}
BENCHMARK(BM_StopEventsOfTypeBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "SoundEventsBench", [] { SND_fn_bInitMemory(); });
}
