// Sound sources: IMA-ADPCM decoding (mono and stereo) against the PCM decoder
// reading the same number of frames as plain bytes (the baseline), and the
// linear resampler at the steps with their own paths (1/2, 1/4, 4/5), a
// plain interpolated step (1.2) and pass-through (1.0, the baseline).
#include "bench/engine_heap_setup.h"
#include "bench/sound_bench_frames.h"
#include "sound/zuna/sources/snd_decoders.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_memory_stream.h"
#include "sound/zuna/sources/snd_resampler.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Renders blocks of 2,048 frames repeatedly through a decoder or a resampler fed by endless
// synthetic data, so no pass runs out of input. Each case builds its chain once outside the timed
// loop, and state such as the stream position carries over between iterations. Items are frames,
// not samples, so mono and stereo figures compare per frame.
constexpr u32 kFrames = 2048;

void RunDecoder(benchmark::State& State, s32 lType, u32 ulChannels)
{
    const WaveFormat Format = {SND_C_ulFormatPcm, 16, ulChannels, 22050};
    bench::LoopingBytes* pStream = new bench::LoopingBytes(ulChannels);
    // Marks the IMA header as already sent, so the PCM decoder reads only the byte pattern.
    if (lType == SND_C_lDecoderPcm) pStream->bHeaderSent = true;
    TDecoder* pDecoder = nullptr;
    if (lType == SND_C_lDecoderPcm)
        pDecoder = new TPcm;
    else
        pDecoder = new TImaAdpcm;
    pDecoder->bSetFormat(Format);
    // Only the IMA decoder gets this extra set-up call, made after the format is set and before
    // the first render.
    if (lType == SND_C_lDecoderImaAdpcm) static_cast<TImaAdpcm*>(pDecoder)->bAllocInput();
    pDecoder->lAttachInput(pStream);
    // The request counts frames, while the buffer holds samples: 4,096 of them for stereo.
    std::vector<s16> Out(kFrames * ulChannels);
    SND_tdstBufferRequest Request = {kFrames, Out.data()};
    u32 ulCount = 0;
    for (auto _ : State)
    {
        pDecoder->eRender(&Request, &ulCount, nullptr);
        benchmark::DoNotOptimize(Out.data());
    }
    State.SetItemsProcessed(State.iterations() * kFrames);
    // The decoder goes first, while the stream attached to it still exists.
    SND_fn_vReleaseDecoder(&pDecoder);
    delete pStream;
}

void BM_ImaAdpcmDecode(benchmark::State& State)
{
    RunDecoder(State, SND_C_lDecoderImaAdpcm, u32(State.range(0)));
}
BENCHMARK(BM_ImaAdpcmDecode)->Arg(1)->Arg(2);

void BM_PcmDecodeBaseline(benchmark::State& State)
{
    RunDecoder(State, SND_C_lDecoderPcm, u32(State.range(0)));
}
BENCHMARK(BM_PcmDecodeBaseline)->Arg(1)->Arg(2);

void BM_ResamplerStep(benchmark::State& State)
{
    // Input and output share this format, so the step comes from the pitch alone.
    const WaveFormat Format = {SND_C_ulFormatPcm, 16, 2, 44100};
    bench::LoopingFrames* pInput = new bench::LoopingFrames(Format, 0);
    SSource* pNode = new SLinearResampler;
    pNode->bSetFormat(Format);
    SResampler* pResampler = static_cast<SResampler*>(pNode);
    pResampler->lAttachInput(pInput);
    // Pitch as 16.16 from the 20.12 step (equal rates).
    pResampler->lSetPitch(s32(State.range(0)) << 4);
    std::vector<s16> Out(kFrames * 2);
    SND_tdstBufferRequest Request = {kFrames, Out.data()};
    u32 ulCount = 0;
    for (auto _ : State)
    {
        pNode->eRender(&Request, &ulCount, nullptr);
        benchmark::DoNotOptimize(Out.data());
    }
    State.SetItemsProcessed(State.iterations() * kFrames);
    // Shows the step the resampler actually holds, to check against the requested argument.
    State.SetLabel("step " + std::to_string(pResampler->lStep));
    delete pNode;
    delete pInput;
}
// Steps in 20.12, where 4096 is 1.0: 3276 / 4096 is about 0.8 and 4915 / 4096 about 1.2. For 2048,
// the shift by 4 gives a pitch of 32768, or 0.5 in 16.16.
BENCHMARK(BM_ResamplerStep)->Arg(4096)->Arg(2048)->Arg(1024)->Arg(3276)->Arg(4915);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunOnEngineHeap(argc, argv, "SoundBench", [] { SND_fn_bInitMemory(); });
}
