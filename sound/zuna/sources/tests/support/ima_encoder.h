// Builds IMA-ADPCM resource data for tests: the 28-byte header, 10 raw
// frames, then the 4-bit codes of the remaining frames (standard encoder,
// tracking the decoder's own state so the decoded signal follows it).
#pragma once

#include "core/base/core_types.h"
#include "sound/zuna/sources/snd_memory_stream.h"

#include <vector>

struct ImaResourceOptions
{
    u8 ucVersion = 5;
    u8 ucChannels = 1;
    bool bTrailing = false;
    s16 wTrailing = 0;
};

// Frames are interleaved when stereo; the first 10 go out raw. A mono count
// of coded frames must be even.
std::vector<u8> EncodeImaResource(const std::vector<s16>& Frames, const ImaResourceOptions& Options = {});

// A byte stream over a vector: each read delivers what is asked while it
// lasts; the read that reaches the end answers C_END_OF_STREAM.
class VectorByteStream : public SByteStream
{
public:
    explicit VectorByteStream(std::vector<u8> InBytes);

    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    void vSeekBytes(u32 ulPosition) override;
    s32 lTellBytes(const void* pReader = nullptr) override;
    s32 eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer, s32 lMustDeliver) override;
    bool bOpenResource(const void* pResource) override;
    bool bOpenMemory(const DataLocation* pLocation, const void* pOwnerRecord) override;

    std::vector<u8> Bytes;
    u32 ulPosition = 0;
    std::vector<u32> Requests;
};
