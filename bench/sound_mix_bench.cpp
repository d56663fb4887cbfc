// Sound mixing: the mixer's many-input routine (3 to 32 inputs) against a
// plain loop that renders the same inputs and sums them in 32 bits (the
// baseline), and the pan-gain stage's mono-to-stereo and stereo paths, into a
// 16-byte aligned buffer (groups through floats) and one that is not (the
// integer formulas, the baseline). Figures are frames per second.
#include "bench/engine_heap_setup.h"
#include "bench/sound_bench_frames.h"
#include "sound/zuna/sources/snd_gain.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_mixer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr u32 kFrames = 2048;

using bench::LoopingFrames;

constexpr WaveFormat Stereo = {SND_C_ulFormatPcm, 16, 2, 44100};
constexpr WaveFormat Mono = {SND_C_ulFormatPcm, 16, 1, 44100};

std::vector<std::unique_ptr<LoopingFrames>> MakeInputs(s64 llCount)
{
    std::vector<std::unique_ptr<LoopingFrames>> Inputs;
    for (s64 I = 0; I < llCount; ++I)
        Inputs.push_back(std::make_unique<LoopingFrames>(Stereo, u32(I)));
    return Inputs;
}

void BM_MixerMany(benchmark::State& State)
{
    auto Inputs = MakeInputs(State.range(0));
    SSource* pMixer = nullptr;
    SND_fn_eCreateMixer(&pMixer, &Stereo);
    for (auto& Input : Inputs)
        pMixer->lAttachInput(Input.get());
    std::vector<s16> Out(kFrames * 2);
    SND_tdstBufferRequest Request = {kFrames, Out.data()};
    u32 ulCount = 0;
    for (auto _ : State)
    {
        pMixer->eRender(&Request, &ulCount, nullptr);
        benchmark::DoNotOptimize(Out.data());
    }
    State.SetItemsProcessed(State.iterations() * kFrames);
    SND_fn_vReleaseMixer(&pMixer);
}
BENCHMARK(BM_MixerMany)->Arg(3)->Arg(4)->Arg(8)->Arg(16)->Arg(32);

// The same inputs, rendered one after the other and summed by a plain loop.
void BM_MixBaseline(benchmark::State& State)
{
    auto Inputs = MakeInputs(State.range(0));
    std::vector<s16> Scratch(kFrames * 2), Out(kFrames * 2);
    std::vector<s32> Sum(kFrames * 2);
    SND_tdstBufferRequest Request = {kFrames, Scratch.data()};
    u32 ulCount = 0;
    for (auto _ : State)
    {
        std::fill(Sum.begin(), Sum.end(), 0);
        for (auto& Input : Inputs)
        {
            Input->eRender(&Request, &ulCount, nullptr);
            for (size_t I = 0; I < Sum.size(); ++I)
                Sum[I] += Scratch[I];
        }
        for (size_t I = 0; I < Sum.size(); ++I)
            Out[I] = s16(std::clamp(Sum[I], -32768, 32767));
        benchmark::DoNotOptimize(Out.data());
    }
    State.SetItemsProcessed(State.iterations() * kFrames);
}
BENCHMARK(BM_MixBaseline)->Arg(3)->Arg(4)->Arg(8)->Arg(16)->Arg(32);

// Arguments: input channels, and 1 for an aligned output (0: the integer path).
void BM_PanGain(benchmark::State& State)
{
    const bool bStereoIn = State.range(0) == 2;
    LoopingFrames Input(bStereoIn ? Stereo : Mono, 1);
    SSource* pNode = nullptr;
    SND_fn_eCreateGain(&pNode, &Stereo);
    SGain* pGain = static_cast<SGain*>(pNode);
    pGain->lAttachInput(&Input);
    pGain->vSetGains(0xC000, 0x6000);
    s16* pBlock = static_cast<s16*>(SND_fn_pAllocAligned(kFrames * 4 + 16, 16));
    s16* pOut = State.range(1) ? pBlock : pBlock + 1;
    SND_tdstBufferRequest Request = {kFrames, pOut};
    u32 ulCount = 0;
    for (auto _ : State)
    {
        pGain->eRender(&Request, &ulCount, nullptr);
        benchmark::DoNotOptimize(pOut);
    }
    State.SetItemsProcessed(State.iterations() * kFrames);
    State.SetLabel(std::string(bStereoIn ? "stereo" : "mono to stereo") +
                   (State.range(1) ? ", aligned" : ", unaligned (baseline)"));
    SND_fn_vFreeAligned(pBlock);
    SND_fn_vReleaseGain(&pNode);
}
BENCHMARK(BM_PanGain)->Args({1, 1})->Args({1, 0})->Args({2, 1})->Args({2, 0});
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "SoundBench", [] { SND_fn_bInitMemory(); });
}
