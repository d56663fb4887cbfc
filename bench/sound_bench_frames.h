// Endless frames for the sound benchmarks: a source that answers every
// render with the requested count of a fixed pattern (different per seed).
#pragma once

#include "sound/zuna/sources/snd_source.h"

#include <cstring>
#include <vector>

namespace bench
{
class LoopingFrames : public SSingleInputSource
{
public:
    LoopingFrames(const WaveFormat& Format, u32 ulSeed) : Samples(1 << 16)
    {
        bSetFormat(Format);
        for (size_t I = 0; I < Samples.size(); ++I)
            Samples[I] = s16((I + ulSeed * 977) * 2654435761u >> 9);
    }
    bool bAcceptsInputFormat(const WaveFormat&) override { return false; }
    s32 eRender(SND_tdstBufferRequest* pRequest, u32* pCount, void*) override
    {
        const u32 ulSamples = pRequest->count * stFormat.channels;
        if (ulAt + ulSamples > Samples.size()) ulAt = 0;
        std::memcpy(pRequest->buffer, Samples.data() + ulAt, ulSamples * 2);
        ulAt += ulSamples;
        *pCount = pRequest->count;
        return C_OK;
    }
    std::vector<s16> Samples;
    u32 ulAt = 0;
};
} // namespace bench
