// Byte streams, and the memory stream: consecutive bytes of one block of
// resident sample data, with a single near-end notice half a second before the
// end and the last bytes always delivered with C_END_OF_STREAM.
#pragma once

#include "sound/zuna/base/interface.h"
#include "sound/zuna/sources/snd_source.h"

// A source of raw resource bytes; it takes no inputs.
class SByteStream : public SSource
{
public:
    // Destroys the stream held in *ppHolder and clears the holder.
    typedef void (*tdfnRelease)(SByteStream** ppHolder);

    s32 lAttachInput(SSource* pInput) override;
    bool bReplaceInput(SSource* pInput, s32 lKey) override;
    bool bDetachInput(s32 lKey) override;
    void vSeekBytes(u32 ulPosition) override = 0;
    s32 lTellBytes(const void* pReader = nullptr) override = 0;
    s32 eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer, s32 lMustDeliver) override = 0;
    virtual bool bOpenResource(const void* pResource) = 0;
    virtual bool bOpenMemory(const DataLocation* pLocation, const void* pOwnerRecord) = 0;

    tdfnRelease pfnRelease = nullptr;
};

class SMemoryStream : public SByteStream
{
public:
    SMemoryStream();

    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    // Within the block: moves there and runs again. Up to 500 bytes beyond the
    // end: moves to the end. Further: reported once, nothing changes.
    void vSeekBytes(u32 ulPosition) override;
    // -0x20000 when finished, else the bytes delivered so far.
    s32 lTellBytes(const void* pReader = nullptr) override;
    s32 eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer, s32 lMustDeliver) override;
    bool bOpenResource(const void* pResource) override;
    // Runs again over the given block; false for a null address.
    bool bOpenMemory(const DataLocation* pLocation, const void* pOwnerRecord) override;

    u32 ulPosition = 0;
    DataLocation stLocation = {};
    s32 lNearEndSent = 0;
    s32 lNearEndBytes = 0;
};
