// Sound output: the console renderer mixing one 2048-frame block of its root
// source, a mixer of 8, 16 or 32 software voices (IMA-ADPCM stereo at 22050
// or 44100 Hz, each through its decoder and resampler), in microseconds per
// block against the 46.4 ms a block plays for; and the host's SAS core mixing
// one 512-frame quarter with all 32 hardware voices sounding, against the
// same quarter with every voice idle (the baseline).
#include "bench/engine_heap_setup.h"
#include "bench/sound_bench_frames.h"
#include "platform/host/media/psp_audio.h"
#include "platform/host/media/psp_sas.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/psp/snd_output.h"
#include "sound/zuna/psp/snd_renderer.h"
#include "sound/zuna/sources/snd_resampler.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr WaveFormat Output = {SND_C_ulFormatPcm, 16, 2, 44100};

// One software voice: endless IMA-ADPCM bytes, their decoder and a resampler
// to the output rate.
struct Voice
{
    explicit Voice(u32 ulRate)
    {
        pBytes = new bench::LoopingBytes(2);
        pDecoder = new TImaAdpcm;
        pDecoder->bSetFormat({SND_C_ulFormatPcm, 16, 2, ulRate});
        static_cast<TImaAdpcm*>(pDecoder)->bAllocInput();
        pDecoder->lAttachInput(pBytes);
        pResampler = new SLinearResampler;
        pResampler->bSetFormat(Output);
        pResampler->lAttachInput(pDecoder);
    }
    ~Voice()
    {
        delete pResampler;
        SND_fn_vReleaseDecoder(&pDecoder);
        delete pBytes;
    }
    bench::LoopingBytes* pBytes;
    TDecoder* pDecoder;
    SSource* pResampler;
};

void BM_RendererMixBlock(benchmark::State& State)
{
    // The audio thread waits at its first output: the benchmark retires blocks itself.
    host::AudioSinkOptions Sink;
    Sink.Hold = true;
    host::ConfigureAudioSink(Sink);
    SndRenderer* pHolder = nullptr;
    const SND_tdstRendererConfig Config = {0, 0, "SC_SASCORE.PRX", "AUDIOCODEC.PRX"};
    SND_fn_eCreateRenderer(&pHolder, &Output, &Config);
    RPSP* pRenderer = static_cast<RPSP*>(pHolder);
    host::AudioWaitHeld();
    SSource* pMixer = nullptr;
    SND_fn_eCreateMixer(&pMixer, &Output);
    std::vector<std::unique_ptr<Voice>> Voices;
    for (s64 i = 0; i < State.range(0); ++i)
    {
        Voices.push_back(std::make_unique<Voice>(u32(State.range(1))));
        pMixer->lAttachInput(Voices.back()->pResampler);
    }
    pRenderer->lAttachSource(pMixer);
    for (auto _ : State)
    {
        pRenderer->MixBlocks(1);
        SND_g_stOutput.ulPlayedBlockCount.fetch_add(1);
    }
    State.SetItemsProcessed(State.iterations() * SND_C_ulBlockFrames);
    State.counters["budget_us"] = double(SND_C_ulBlockMicroseconds);
    pRenderer->bDetachSource(0);
    SND_fn_vReleaseMixer(&pMixer);
    Voices.clear();
    host::AudioStopHolding();
    SND_fn_vDestroyRenderer(&pHolder);
    host::ConfigureAudioSink({});
}
BENCHMARK(BM_RendererMixBlock)
    ->ArgNames({"voices", "rate"})
    ->ArgsProduct({{8, 16, 32}, {22050, 44100}})
    ->Unit(benchmark::kMicrosecond);

alignas(64) u8 GSasCore[256];
alignas(64) s16 GQuarter[512 * 2];

// 32 voices on one looping VAG sample, keyed on when Sounding.
void RunSas(benchmark::State& State, bool bSounding)
{
    static std::vector<u8> Data = []
    {
        std::vector<u8> Bytes(64 * 16);
        for (size_t i = 0; i < Bytes.size(); ++i)
            Bytes[i] = u8(i * 2654435761u >> 11);
        for (size_t b = 0; b < 64; ++b)
        {
            Bytes[b * 16] = u8(0x10 | 4); // filter 1, shift 4
            Bytes[b * 16 + 1] = b == 0 ? 6 : b == 63 ? 3 : 2;
        }
        return Bytes;
    }();
    __sceSasInit(GSasCore, 512, 32, 0, 44100);
    for (s32 v = 0; v < 32 && bSounding; ++v)
    {
        __sceSasSetVoice(GSasCore, v, Data.data(), s32(Data.size()), 1);
        __sceSasSetVolume(GSasCore, v, 2000, 2000, 0, 0);
        __sceSasSetPitch(GSasCore, v, 2048 + 128 * v);
        __sceSasSetADSR(GSasCore, v, 15, 0x10000000, 0, 100, 0x40000000);
        __sceSasSetKeyOn(GSasCore, v);
    }
    for (auto _ : State)
    {
        __sceSasCoreWithMix(GSasCore, GQuarter, 0x1000, 0x1000);
        benchmark::DoNotOptimize(GQuarter);
    }
    State.SetItemsProcessed(State.iterations() * 512);
    __sceSasExit(GSasCore);
}

void BM_SasQuarter32Voices(benchmark::State& State)
{
    RunSas(State, true);
}
BENCHMARK(BM_SasQuarter32Voices)->Unit(benchmark::kMicrosecond);

void BM_SasQuarterIdleBaseline(benchmark::State& State)
{
    RunSas(State, false);
}
BENCHMARK(BM_SasQuarterIdleBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "SoundBench", [] { SND_fn_bInitMemory(); });
}
