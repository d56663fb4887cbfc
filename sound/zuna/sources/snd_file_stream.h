// The file stream: the byte stream of a resource whose data stays on the
// disc. It reads the resource's byte range through a stream file; once the
// whole range has arrived it leaves the count of open file streams (so another
// stream may start reading), says C_NEAR_END, and drains the buffered rest.
#pragma once

#include "sound/zuna/sources/snd_memory_stream.h"

struct SndStrmFile;

class SStream : public SByteStream
{
public:
    SStream();
    ~SStream() override;

    // Stream files with the project's prefetch length and stream limit.
    static void InitStreaming();
    static void DesInitStreaming();
    // Makes and opens a stream on the location: 0 with the stream in the
    // holder, or -1 with nothing left.
    static s32 lCreate(SByteStream** ppHolder, const DataLocation* pLocation, const void* pOwnerRecord);

    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    void vSeekBytes(u32 ulPosition) override;
    s32 lTellBytes(const void* pReader = nullptr) override;
    s32 eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer, s32 lMustDeliver) override;
    // Takes a DataLocation: opens its stream file and asks for its range.
    bool bOpenResource(const void* pLocation) override;
    bool bOpenMemory(const DataLocation* pLocation, const void* pOwnerRecord) override;

    SndStrmFile* pReadingFile;
    SndStrmFile* pDrainingFile;
    u32 ulPosition = 0;
    s32 lRestartPending = 0;
    u32 ulReadingSize = 0;
    u32 ulDrainingSize = 0;
    u32 ulReadingLeft = 0;
    u32 ulDrainingLeft = 0;
    s32 lHoldsSlot = 0;

private:
    void LeaveSlot();
    // Closes the file that ended; the stream starts over on the next read.
    s32 EndFile(bool bReading);
    // The name of the owner's data location, for messages.
    void GetResourceName(char* szName, u32 ulSize) const;
};

// File streams counted as open.
extern u32 GOpenFileStreams;
