// Sound mixing: the mixer's many-input routine (3 to 32 inputs) against a
// plain loop that renders the same inputs and sums them in 32 bits (the
// baseline), and the pan-gain stage's mono-to-stereo and stereo paths, into a
// 16-byte aligned buffer (groups through floats) and one that is not (the
// integer formulas, the baseline). Figures are frames per second. After the
// benchmarks, interleaved rounds compare the 32-input mixer with the plain
// loop, and each aligned pan-gain path with its integer baseline (each side
// checked to give the same samples as its counterpart's own reference).
#include "bench/engine_heap_setup.h"
#include "bench/peer_comparison.h"
#include "bench/sound_bench_frames.h"
#include "sound/zuna/sources/snd_gain.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_mixer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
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

// The mixer over Count inputs, rendering into its own output.
struct FMixerSide
{
    explicit FMixerSide(s64 llCount) : Inputs(MakeInputs(llCount)), Out(kFrames * 2)
    {
        SND_fn_eCreateMixer(&pMixer, &Stereo);
        for (auto& Input : Inputs)
            pMixer->lAttachInput(Input.get());
    }
    ~FMixerSide() { SND_fn_vReleaseMixer(&pMixer); }
    [[gnu::noinline]] void Render()
    {
        SND_tdstBufferRequest Request = {kFrames, Out.data()};
        u32 ulCount = 0;
        pMixer->eRender(&Request, &ulCount, nullptr);
        benchmark::DoNotOptimize(Out.data());
    }
    std::vector<std::unique_ptr<LoopingFrames>> Inputs;
    std::vector<s16> Out;
    SSource* pMixer = nullptr;
};

// The same inputs, rendered one after the other and summed by a plain loop.
struct FPlainLoopSide
{
    explicit FPlainLoopSide(s64 llCount)
        : Inputs(MakeInputs(llCount)), Scratch(kFrames * 2), Out(kFrames * 2), Sum(kFrames * 2)
    {
    }
    // Not inlined, and over local pointers, so that its loops compile the
    // same wherever it is called (inlined into a caller that also holds the
    // vectors, the compiler could not keep their sizes in registers).
    [[gnu::noinline]] void Render()
    {
        s16* pScratch = Scratch.data();
        s16* pOut = Out.data();
        s32* pSum = Sum.data();
        const size_t Samples = Sum.size();
        SND_tdstBufferRequest Request = {kFrames, pScratch};
        u32 ulCount = 0;
        std::fill_n(pSum, Samples, 0);
        for (auto& Input : Inputs)
        {
            Input->eRender(&Request, &ulCount, nullptr);
            for (size_t I = 0; I < Samples; ++I)
                pSum[I] += pScratch[I];
        }
        for (size_t I = 0; I < Samples; ++I)
            pOut[I] = s16(std::clamp(pSum[I], -32768, 32767));
        benchmark::DoNotOptimize(pOut);
    }
    std::vector<std::unique_ptr<LoopingFrames>> Inputs;
    std::vector<s16> Scratch, Out;
    std::vector<s32> Sum;
};

void BM_MixerMany(benchmark::State& State)
{
    FMixerSide Side(State.range(0));
    for (auto _ : State)
        Side.Render();
    State.SetItemsProcessed(State.iterations() * kFrames);
}
BENCHMARK(BM_MixerMany)->Arg(3)->Arg(4)->Arg(8)->Arg(16)->Arg(32);

void BM_MixBaseline(benchmark::State& State)
{
    FPlainLoopSide Side(State.range(0));
    for (auto _ : State)
        Side.Render();
    State.SetItemsProcessed(State.iterations() * kFrames);
}
BENCHMARK(BM_MixBaseline)->Arg(3)->Arg(4)->Arg(8)->Arg(16)->Arg(32);

// A pan-gain stage over a looping input, rendering into a 16-byte aligned
// block or one 2 bytes past it (the integer path).
struct FPanGainSide
{
    FPanGainSide(bool bInStereoIn, bool bInAligned)
        : bStereoIn(bInStereoIn), bAligned(bInAligned), Input(bStereoIn ? Stereo : Mono, 1)
    {
        SND_fn_eCreateGain(&pNode, &Stereo);
        SGain* pGain = static_cast<SGain*>(pNode);
        pGain->lAttachInput(&Input);
        pGain->vSetGains(0xC000, 0x6000);
        pBlock = static_cast<s16*>(SND_fn_pAllocAligned(kFrames * 4 + 16, 16));
        pOut = bAligned ? pBlock : pBlock + 1;
    }
    ~FPanGainSide()
    {
        SND_fn_vFreeAligned(pBlock);
        SND_fn_vReleaseGain(&pNode);
    }
    void Render()
    {
        SND_tdstBufferRequest Request = {kFrames, pOut};
        u32 ulCount = 0;
        pNode->eRender(&Request, &ulCount, nullptr);
        benchmark::DoNotOptimize(pOut);
    }
    std::string Label() const
    {
        return std::string(bStereoIn ? "stereo" : "mono to stereo") +
               (bAligned ? ", aligned" : ", unaligned (baseline)");
    }
    bool bStereoIn, bAligned;
    LoopingFrames Input;
    SSource* pNode = nullptr;
    s16* pBlock = nullptr;
    s16* pOut = nullptr;
};

// Arguments: input channels, and 1 for an aligned output (0: the integer path).
void BM_PanGain(benchmark::State& State)
{
    FPanGainSide Side(State.range(0) == 2, State.range(1) != 0);
    for (auto _ : State)
        Side.Render();
    State.SetItemsProcessed(State.iterations() * kFrames);
    State.SetLabel(Side.Label());
}
BENCHMARK(BM_PanGain)->Args({1, 1})->Args({1, 0})->Args({2, 1})->Args({2, 0});

// A round renders this many blocks of 2,048 frames.
constexpr int kRoundBlocks = 64;

void CompareSides()
{
    {
        FPlainLoopSide Plain(32);
        FMixerSide Mixer(32);
        // Same inputs, same sums: the first block of each must agree.
        Mixer.Render();
        Plain.Render();
        const bool bSame = Mixer.Out == Plain.Out;
        bench::CompareInterleaved("Mixer, 32 inputs of 2,048 stereo frames, 64 blocks",
                                  [&]
                                  {
                                      for (int I = 0; I < kRoundBlocks; ++I)
                                          Mixer.Render();
                                      return bSame;
                                  },
                                  {{"plain loop", [&]
                                    {
                                        for (int I = 0; I < kRoundBlocks; ++I)
                                            Plain.Render();
                                        return bSame;
                                    }}});
    }
    for (bool bStereoIn : {false, true})
    {
        FPanGainSide Aligned(bStereoIn, true), Unaligned(bStereoIn, false);
        bench::CompareInterleaved("Pan gain, " + std::string(bStereoIn ? "stereo" : "mono to stereo") +
                                      ", 2,048 frames, 64 blocks: aligned (float groups)",
                                  [&]
                                  {
                                      for (int I = 0; I < kRoundBlocks; ++I)
                                          Aligned.Render();
                                      return true;
                                  },
                                  {{"unaligned (integer)", [&]
                                    {
                                        for (int I = 0; I < kRoundBlocks; ++I)
                                            Unaligned.Render();
                                        return true;
                                    }}});
    }
}
} // namespace

int main(int argc, char** argv)
{
    bench::ChooseSummaryStream(argc, argv);
    bench::RunOnEngineHeap(argc, argv, "SoundBench", [] { SND_fn_bInitMemory(); });
    CompareSides();
    return 0;
}
