// The streaming file cache: 64 queued reads on 10 cached files, polled once a
// frame until all are done, against the same 64 reads made synchronously
// (seek and read) as the baseline. The host's clock is manual, so the cache's
// 500 µs poll sleeps cost nothing and the figures are the cache's own work and
// the file calls. Counters: polls per batch, asynchronous calls per poll, the
// most calls in flight at once, and calls refused because one was pending on
// the file (must stay 0: at most one in flight per file).
#include "bench/engine_heap_setup.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/files/psp_umd.h"
#include "platform/host/test_support/test_support.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/files/snd_stream_cache.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr u32 kFiles = 10;
constexpr u32 kReads = SND_C_ulCacheOperations;
constexpr u32 kBlock = 4096;
constexpr u32 kFileSize = 16 * kBlock;

struct Read
{
    u32 File;
    s32 Offset;
};

// Consecutive blocks per file, with every fourth read jumping (a seek).
std::vector<Read> Reads()
{
    std::vector<Read> All;
    u32 Next[kFiles] = {};
    for (u32 i = 0; i < kReads; ++i)
    {
        const u32 File = i % kFiles;
        if (i % 4 == 3) Next[File] = (Next[File] + 5) % 16;
        All.push_back({File, s32(Next[File] * kBlock)});
        Next[File] = (Next[File] + 1) % 16;
    }
    return All;
}

// The files on a disc of their own, opened through the cache.
struct Disc
{
    host::ScopedFileRoot Root;
    host::ScopedManualClock Clock;
    s32 Handles[kFiles];
    std::vector<u8> Buffers = std::vector<u8>(kReads * kBlock);

    Disc()
    {
        const std::string Bytes(kFileSize, 'x');
        for (u32 i = 0; i < kFiles; ++i)
            Root.Put("disc0/PSP_GAME/USRDIR/DATAPSP/SOUNDS/S" + std::to_string(i) + ".STR", Bytes);
        sceUmdActivate(1, "disc0:");
        StreamingCache_Init();
        for (u32 i = 0; i < kFiles; ++i)
            Handles[i] = StreamingCache_OpenFile(("s" + std::to_string(i) + ".str").c_str(), 1);
    }
    ~Disc() { StreamingCache_CloseAll(); }
};

// Queues the 64 reads and polls until the queue is empty; the polls taken.
u64 RunBatch(Disc& D, const std::vector<Read>& All, u32* MostInFlight)
{
    u64 Polls = 0;
    for (u32 i = 0; i < kReads; ++i)
        StreamingCache_QueueRead(D.Handles[All[i].File], All[i].Offset, kBlock, &D.Buffers[i * kBlock],
                                 i + 1);
    while (GCacheQueue)
    {
        StreamingCache_Poll();
        ++Polls;
        *MostInFlight = std::max(*MostInFlight, host::AsyncIo::PendingCount());
    }
    s32 Bytes = 0;
    for (u32 i = 0; i < kReads; ++i)
        StreamingCache_GetReadResult(i + 1, &Bytes);
    return Polls;
}

void BM_StreamingCachePoll64On10(benchmark::State& State)
{
    Disc D;
    const std::vector<Read> All = Reads();
    u64 Polls = 0, Batches = 0;
    u32 MostInFlight = 0;
    // A first batch settles the ten opens; the figures are of the batches after it.
    RunBatch(D, All, &MostInFlight);
    MostInFlight = 0;
    host::AsyncIo::ClearCounts();
    for (auto _ : State)
    {
        Polls += RunBatch(D, All, &MostInFlight);
        ++Batches;
    }
    const host::AsyncIo::Counts Counts = host::AsyncIo::Get();
    const double Calls = double(Counts.Opens + Counts.Reads + Counts.Seeks + Counts.Polls);
    State.counters["polls_per_batch"] = double(Polls) / double(Batches);
    State.counters["async_calls_per_poll"] = Calls / double(Polls);
    State.counters["most_in_flight"] = MostInFlight;
    State.counters["refused_busy"] = Counts.Busy;
    State.SetItemsProcessed(State.iterations() * kReads);
    State.SetBytesProcessed(State.iterations() * kReads * kBlock);
}
BENCHMARK(BM_StreamingCachePoll64On10)->Unit(benchmark::kMicrosecond);

void BM_SynchronousReads64On10(benchmark::State& State)
{
    Disc D;
    const std::vector<Read> All = Reads();
    // The cache's own opens are collected first, so the handles read directly.
    for (s32 Handle : D.Handles)
    {
        SceInt64 Result;
        sceIoWaitAsync(Handle, &Result);
    }
    for (auto _ : State)
        for (u32 i = 0; i < kReads; ++i)
        {
            sceIoLseek(D.Handles[All[i].File], All[i].Offset, PSP_SEEK_SET);
            benchmark::DoNotOptimize(sceIoRead(D.Handles[All[i].File], &D.Buffers[i * kBlock], kBlock));
        }
    State.SetItemsProcessed(State.iterations() * kReads);
    State.SetBytesProcessed(State.iterations() * kReads * kBlock);
}
BENCHMARK(BM_SynchronousReads64On10)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "SoundBench", [] { SND_fn_bInitMemory(); });
}
