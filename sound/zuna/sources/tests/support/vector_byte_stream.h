// A byte stream over a vector, for the decoder and source tests.
#pragma once

#include "core/base/core_types.h"
#include "sound/zuna/sources/snd_memory_stream.h"

#include <vector>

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
