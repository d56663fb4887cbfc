// Scene loading: a scene file of 40 pages with 24 animated children each
// (about 1,000 element placements and 1,900 key frames, every record kind)
// loads through the scene manager with its reference check and link
// registry, and is unloaded again. The baseline reads the same bytes
// through the same file stream and typed reader one byte at a time, without
// making objects. Reports the runtime heap calls per load.
#include "bench/ui_bench_allocator.h"
#include "tools/pyrel_fixtures/scene_host.h"
#include "tools/pyrel_fixtures/scene_writer.h"
#include "ui/pyrel/scene/ui_factory_registry.h"
#include "ui/pyrel/files/ui_file_stream.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace pyrel;

namespace
{
FCountingAllocator GBenchAllocator;

const std::vector<u8>& SceneBytes()
{
    static const std::vector<u8> Bytes = fixtures::SampleScene(40, 24, 8);
    return Bytes;
}

// The runtime set up over the bench allocator for one benchmark.
struct BenchRuntime
{
    BenchRuntime() : Saved(GAllocator), Files(SceneBytes().data(), SceneBytes().size())
    {
        GAllocator = &GBenchAllocator;
        Manager = fixtures::StartSceneRuntime(Files);
        File.Set("ui\\sample.pyb");
    }
    ~BenchRuntime()
    {
        fixtures::StopSceneRuntime(Manager);
        GAllocator = Saved;
    }

    FAllocator* Saved;
    fixtures::SpanFileSystem Files;
    SceneManager* Manager;
    UiPath File;
};

void BM_SceneLoadAndUnload(benchmark::State& State)
{
    BenchRuntime Runtime;
    u64 Symbols = 0;
    const u64 Before = GBenchAllocator.Calls;
    for (auto _ : State)
    {
        s32 Error = 0;
        Scene* Loaded = Runtime.Manager->LoadSceneFile(Runtime.File, Error);
        if (!Loaded)
        {
            State.SkipWithError("the sample scene did not load");
            break;
        }
        Symbols = Loaded->Symbols.Num();
        Runtime.Manager->UnloadScene(Loaded);
    }
    State.counters["heap_calls_per_load"] =
        double(GBenchAllocator.Calls - Before) / double(State.iterations());
    State.counters["symbols"] = double(Symbols);
    State.SetBytesProcessed(s64(State.iterations()) * s64(SceneBytes().size()));
}

void BM_SceneBytesThroughTheReader(benchmark::State& State)
{
    BenchRuntime Runtime;
    for (auto _ : State)
    {
        UiFile* Opened = g_UiFileSystem->CreateFile(UIFILE_Scene);
        FileStream Stream(&Runtime.File, Opened);
        Stream.Open();
        TypedReader* Reader = g_UiFactoryRegistry->CreateReader();
        Reader->Source = &Stream;
        u32 Sum = 0;
        for (u32 Left = Stream.BytesLeft(); Left > 0; --Left)
        {
            u8 Byte = 0;
            Reader->ReadU8(&Byte);
            Sum += Byte;
        }
        benchmark::DoNotOptimize(Sum);
        delete Reader;
        delete Opened;
    }
    State.SetBytesProcessed(s64(State.iterations()) * s64(SceneBytes().size()));
}
} // namespace

BENCHMARK(BM_SceneLoadAndUnload);
BENCHMARK(BM_SceneBytesThroughTheReader);
BENCHMARK_MAIN();
