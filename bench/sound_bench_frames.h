// Endless data for the sound benchmarks: a source that answers every render
// with the requested count of a fixed pattern (different per seed), and a
// byte stream of IMA-ADPCM data (a valid header, then a fixed pattern).
#pragma once

#include "sound/zuna/sources/snd_decoders.h"
#include "sound/zuna/sources/snd_memory_stream.h"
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

// Endless bytes: a valid IMA header first, then a fixed pattern.
class LoopingBytes : public SByteStream
{
public:
    explicit LoopingBytes(u32 ulChannels) : Bytes(1 << 16)
    {
        for (size_t I = 0; I < Bytes.size(); ++I)
            Bytes[I] = u8(I * 2654435761u >> 13);
        stFormat.tag = SND_C_ulFormatEncoded;
        Header[0] = SND_C_ucImaVersion;
        Header[12] = ulChannels == 2 ? 1 : 0;
    }
    bool bAcceptsInputFormat(const WaveFormat&) override { return false; }
    void vSeekBytes(u32) override {}
    s32 lTellBytes(const void* = nullptr) override { return 0; }
    bool bOpenResource(const void*) override { return true; }
    bool bOpenMemory(const DataLocation*, const void*) override { return true; }
    s32 eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void*, s32) override
    {
        u8* pOut = static_cast<u8*>(pRequest->buffer);
        u32 ulCount = pRequest->count;
        if (!bHeaderSent)
        {
            std::memcpy(pOut, Header, sizeof(Header));
            pOut += sizeof(Header);
            ulCount -= sizeof(Header);
            bHeaderSent = true;
        }
        if (ulAt + ulCount > Bytes.size()) ulAt = 0;
        std::memcpy(pOut, Bytes.data() + ulAt, ulCount);
        ulAt += ulCount;
        *pCount = pRequest->count;
        return C_OK;
    }
    std::vector<u8> Bytes;
    u8 Header[SND_C_ulImaHeaderSize] = {};
    bool bHeaderSent = false;
    u32 ulAt = 0;
};
} // namespace bench
