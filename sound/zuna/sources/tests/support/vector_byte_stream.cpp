/*
 * Serves bytes from a vector as an encoded mono stream; reads move the position until the last
 * byte is delivered, which also finishes the stream.
 */
#include "sound/zuna/sources/tests/support/vector_byte_stream.h"

#include <algorithm>

VectorByteStream::VectorByteStream(std::vector<u8> InBytes) : Bytes(std::move(InBytes))
{
    stFormat = {SND_C_ulFormatEncoded, 16, 1, 22050};
    pfnRelease = [](SByteStream** ppHolder)
    {
        delete *ppHolder;
        *ppHolder = nullptr;
    };
}

bool VectorByteStream::bAcceptsInputFormat(const WaveFormat&)
{
    return false;
}

void VectorByteStream::vSeekBytes(u32 ulNewPosition)
{
    // The clamp keeps ulPosition within the vector, which the subtraction in eRead relies on to
    // avoid wrapping.
    ulPosition = std::min<u32>(ulNewPosition, u32(Bytes.size()));
}

s32 VectorByteStream::lTellBytes(const void*)
{
    return lState == SND_C_lSourceFinished ? SND_C_lFinishedBytePosition : s32(ulPosition);
}

s32 VectorByteStream::eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void*, s32)
{
    Requests.push_back(pRequest->count);
    s32 lResult;
    if (SND_fn_bAnswerIdleSource(this, pCount, &lResult)) return lResult;
    const u32 ulCount = std::min<u32>(pRequest->count, u32(Bytes.size()) - ulPosition);
    std::copy_n(Bytes.begin() + ulPosition, ulCount, static_cast<u8*>(pRequest->buffer));
    ulPosition += ulCount;
    *pCount = ulCount;
    // The end is reported together with the last bytes: ten bytes read in fours give 4 and 4 with
    // C_OK, then 2 with C_END_OF_STREAM. An empty vector ends on its first read with a count of 0.
    if (ulPosition < Bytes.size()) return C_OK;
    lState = SND_C_lSourceFinished;
    return C_END_OF_STREAM;
}

bool VectorByteStream::bOpenResource(const void*)
{
    return true;
}

bool VectorByteStream::bOpenMemory(const DataLocation*, const void*)
{
    return true;
}
