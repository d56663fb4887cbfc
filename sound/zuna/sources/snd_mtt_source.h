// The multitrack stream source: one byte stream holding an MTT stream (a
// 28-byte header, a preload block with the first bytes of every track, then
// chunks carrying the next bytes of every track) served as one byte stream
// per track. Each track's decoder reads its own bytes with eRead, known by
// the decoder object registered as the track's reader. Chunks are read on
// demand, split by track into pooled buffers and queued per track, so that
// tracks can be consumed at different speeds. Game thread (mixing) only.
#pragma once

#include "sound/zuna/sources/snd_byte_queue.h"
#include "sound/zuna/sources/snd_source.h"

constexpr u32 SND_C_ulMttIdentifier = 0x000B0008;
constexpr u32 SND_C_ulMttHeaderBytes = 28;
constexpr u32 SND_C_ulMttChunkIdentifier = 3;
constexpr u32 SND_C_ulMttMinTracks = 2;
constexpr u32 SND_C_ulMttMaxTracks = 11;
// The largest preload block or chunk taken from a stream: sizes come from the
// data, and a larger one is a broken stream rather than a request for memory.
constexpr u32 SND_C_ulMttMaxBlockBytes = 4u << 20;

class TMttSource : public SSingleInputSource
{
public:
    // Header words.
    enum
    {
        Identifier,
        Unused,
        TrackCount,
        ChunkCount,
        ChunkHeaderSize,
        PreloadSize,
        FirstChunkSize,
        HeaderWords
    };

    // Where a track's preload bytes lie and how many it has consumed.
    struct PreloadEntry
    {
        u32 ulSize;
        const u8* pAddress;
        u32 ulConsumed;
        u32 ulDone;
    };

    explicit TMttSource(u32 ulTracks);
    ~TMttSource() override;

    // Encoded bytes only, one input (key 0).
    bool bAcceptsInputFormat(const WaveFormat& Format) override;
    // The bytes delivered to the reader's track, -0x20000 once it ended;
    // -1 for a reader of no track.
    s32 lTellBytes(const void* pReader = nullptr) override;
    s32 eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer, s32 lMustDeliver) override;

    // 2..11 tracks: the per-track state made for the count, then vReset.
    bool bSetTrackCount(u32 ulTracks);
    void vReset() override;
    // The next read starts from the header again, and the source (finished
    // or not) stays alive past the end of the data: the owner loops the same
    // data. A track that ended starts its next pass at byte 0.
    void vRestart();
    bool bSetReader(void* pKey, u32 ulTrack);
    bool bRemoveReader(void* pKey);

    SND_tdstBufferRequest stRequest = {};
    u32 ulChunkCapacity = 0;
    u8* pChunkBuffer = nullptr;
    s32 lEndOfStream = 0;
    s32* pTrackEnded = nullptr;
    s32 lHeaderRead = 0;
    s32 lSourceNearEnd = 0;
    u32 ulTrackCount = 0;
    s32* pTrackPositions = nullptr;
    u32 aulHeader[HeaderWords] = {};
    u8* pPreload = nullptr;
    PreloadEntry* pPreloadTable = nullptr;
    SndByteQueue* pQueues = nullptr;
    SndChunkPool BufferPool;
    void** ppReaders = nullptr;
    s32* pPreloadPending = nullptr;
    s32 lKeepAlive = 0;
    u32 ulNextChunkSize = 0;
    u32 ulChunkIndex = 0;
    u32 ulPreloadCapacity = 0;
    u32 ulPreloadRead = 0; // bytes of the preload block the input delivered

private:
    s32 lTrackOf(const void* pReader) const;
    void vFreeTrackArrays();
    void vFreePreload();
    s32 lReadHeader();
    bool bBuildPreloadTable();
    u32 ulCopyPreload(u32 ulTrack, u8* pOut, u32 ulMax);
    void vFreePreloadWhenDone();
    bool bChunkFits(u32 ulGot) const;
    s32 lPumpChunks(u32 ulTrack, s32 lNeed);
    s32 lSplitChunk(bool bLast);
    // "invalid MTT file format"; the source finishes.
    s32 lFormatError();
};

// 0 with a new source for the count in *ppHolder; -1 for a zero count.
s32 SND_fn_lCreateMttSource(TMttSource** ppHolder, u32 ulTracks);
void SND_fn_vReleaseMttSource(TMttSource** ppHolder);
