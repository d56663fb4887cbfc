// The lead the clock-paced speakers give the sound engine's thread (the
// host clock as consumer, no sound card): a thread made as the sound
// engine's worker, which mixes a block (kMixMicroseconds of work) and hands
// it to the block channel, 2048 frames (46.4 ms) at a time, for
// HALVORN_BENCH_LEAD_SECONDS (20 when unset) on the machine's clock. Each
// run gives the sink a lead (one, two or three blocks, or the sink's own
// kClockLeadFrames) and reports the blocks that came too late (dropouts,
// the silence heard in the WAV file) and the milliseconds so lost, and the
// lead each block needed (the lead given less the lead it found left): its
// median, 99th and 99.9th percentiles and largest ("need_*_ms"), and the
// blocks that needed more than one, two and three blocks of lead. Run it
// beside a load (busy loops on every core) to see what a busy machine takes.
#include "bench/engine_heap_setup.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/kernel/psp_kernel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{
constexpr uint32_t kBlockFrames = 2048;
// About what the sound engine's worker spends on a block's four quarters.
constexpr int kMixMicroseconds = 600;
// The sound engine's worker's priority.
constexpr int kWorkerPriority = 16;

std::atomic<uint32_t> GBlocksLeft{0};
uint32_t GLead = 0;
// The lead each block needed, in frames.
std::vector<int64_t> GNeeded;

int32_t MixAndOutput(SceSize, void*)
{
    std::vector<int16_t> Block(kBlockFrames * 2, 1000);
    uint64_t Counted = 0;
    while (GBlocksLeft.load() > 0)
    {
        const auto Until = std::chrono::steady_clock::now() + std::chrono::microseconds(kMixMicroseconds);
        while (std::chrono::steady_clock::now() < Until)
        {
        }
        if (sceAudioOutput2OutputBlocking(0x8000, Block.data()) < 0) break;
        const host::AudioLeadRecord Record = host::AudioClockLead();
        if (Record.Outputs > Counted)
        {
            Counted = Record.Outputs;
            GNeeded.push_back(int64_t(GLead) - Record.LastLeadFrames);
        }
        GBlocksLeft.fetch_sub(1);
    }
    return 0;
}

uint32_t SecondsToRun()
{
    const char* Text = std::getenv("HALVORN_BENCH_LEAD_SECONDS");
    const long Seconds = Text ? std::strtol(Text, nullptr, 10) : 20;
    return uint32_t(Seconds > 0 ? Seconds : 1);
}

void BM_ClockPacedSpeakers(benchmark::State& State)
{
    GLead = uint32_t(State.range(0));
    host::AudioLeadRecord Record;
    for (auto _ : State)
    {
        GNeeded.clear();
        GNeeded.reserve(SecondsToRun() * host::kAudioRate / kBlockFrames + 1);
        host::AudioSinkOptions Options;
        Options.RealTime = true;
        Options.ClockLeadFrames = GLead;
        host::ConfigureAudioSink(Options);
        sceAudioOutput2Reserve(int32_t(kBlockFrames));
        GBlocksLeft = SecondsToRun() * host::kAudioRate / kBlockFrames;
        const SceUID Thread =
            sceKernelCreateThread("AudioWorkerThread", MixAndOutput, kWorkerPriority, 0x4000, 0, nullptr);
        sceKernelStartThread(Thread, 0, nullptr);
        sceKernelWaitThreadEnd(Thread, nullptr);
        sceKernelDeleteThread(Thread);
        Record = host::AudioClockLead();
        host::ConfigureAudioSink({});
    }
    const double Ms = 1000.0 / host::kAudioRate;
    std::sort(GNeeded.begin(), GNeeded.end());
    const auto Percentile = [&](double P)
    { return GNeeded.empty() ? 0.0 : double(GNeeded[size_t(P * double(GNeeded.size() - 1))]) * Ms; };
    const auto Above = [&](int64_t Frames)
    { return double(GNeeded.end() - std::upper_bound(GNeeded.begin(), GNeeded.end(), Frames)); };
    State.counters["lead_ms"] = GLead * Ms;
    State.counters["blocks"] = double(Record.Outputs);
    State.counters["dropouts"] = double(Record.Dropouts);
    State.counters["lost_ms"] = double(Record.MissedFrames) * Ms;
    State.counters["need_p50_ms"] = Percentile(0.5);
    State.counters["need_p99_ms"] = Percentile(0.99);
    State.counters["need_p999_ms"] = Percentile(0.999);
    State.counters["need_max_ms"] = Percentile(1.0);
    State.counters["over_1_block"] = Above(kBlockFrames);
    State.counters["over_2_blocks"] = Above(2 * kBlockFrames);
    State.counters["over_3_blocks"] = Above(3 * kBlockFrames);
}
BENCHMARK(BM_ClockPacedSpeakers)
    ->Arg(kBlockFrames)
    ->Arg(2 * kBlockFrames)
    ->Arg(host::kClockLeadFrames)
    ->Arg(3 * kBlockFrames)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
} // namespace

// The kernel's threads take their stacks from the console's memory.
int main(int argc, char** argv)
{
    return bench::RunInConsoleMemory(argc, argv);
}
