/*
 * Splits one interleaved multitrack stream into a separate byte stream for each reader. bSetReader
 * binds a reader to a track, and eRead finds the track again from pConsumer. The first read after
 * a reset or restart takes in the header and the preload block; a track then gets its preload
 * bytes first and chunk bytes from its own queue after them. When that queue runs short,
 * lPumpChunks reads whole chunks from pInput and lSplitChunk shares them out over the queues, so
 * one reader's demand also fills the others. The source finishes once every track has ended,
 * unless vRestart has set lKeepAlive.
 */
#include "sound/zuna/sources/snd_mtt_source.h"

#include "core/base/little_endian.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr u16 kFormatErrorCode = 13;

// Words 2.. of a chunk: the next chunk's size, then the track byte counts.
u32 ChunkWord(const u8* pChunk, u32 ulWord)
{
    // Word 0 is the identifier, word 1 the next chunk's size and word 2 + i the byte count of
    // track i.
    return appReadLittleU32(pChunk + 4 * ulWord);
}

template <typename T> T* AllocArray(u32 ulCount)
{
    // No constructors run, so this suits plain types only; the queues are made with new[] instead.
    return static_cast<T*>(SND_fn_pAlloc(ulCount * sizeof(T)));
}

// Takes the pointer by reference to null it, because other methods test these pointers to learn
// whether the array exists.
template <typename T> void FreeArray(T*& pArray)
{
    SND_fn_vFree(pArray);
    pArray = nullptr;
}
} // namespace

TMttSource::TMttSource(u32 ulTracks)
{
    stFormat.tag = SND_C_ulFormatEncoded;
    bSetTrackCount(ulTracks);
}

TMttSource::~TMttSource()
{
    // The queues hold buffers of BufferPool, so they have to go while the pool still exists.
    vFreeTrackArrays();
    vFreePreload();
    SND_fn_vFree(pChunkBuffer);
    pChunkBuffer = nullptr;
    // BufferPool, destroyed next, destroys every buffer.
}

bool TMttSource::bAcceptsInputFormat(const WaveFormat& Format)
{
    return Format.tag == SND_C_ulFormatEncoded;
}

s32 TMttSource::lTrackOf(const void* pReader) const
{
    // A free slot holds null, so a null reader must be turned away here or it would match one.
    if (!pReader || !ppReaders) return -1;
    for (u32 i = 0; i < ulTrackCount; ++i)
        if (ppReaders[i] == pReader) return static_cast<s32>(i);
    return -1;
}

s32 TMttSource::lTellBytes(const void* pReader)
{
    const s32 lTrack = lTrackOf(pReader);
    if (lTrack < 0)
    {
        SND_fn_vPrintError(SND_E_uwWarning, "Problem associating tracks!");
        return -1;
    }
    return pTrackPositions[lTrack];
}

void TMttSource::vFreeTrackArrays()
{
    FreeArray(pTrackEnded);
    FreeArray(pPreloadPending);
    FreeArray(ppReaders);
    FreeArray(pTrackPositions);
    delete[] pQueues;
    pQueues = nullptr;
}

void TMttSource::vFreePreload()
{
    FreeArray(pPreload);
    FreeArray(pPreloadTable);
    ulPreloadCapacity = 0;
}

bool TMttSource::bSetTrackCount(u32 ulTracks)
{
    if (ulTracks < SND_C_ulMttMinTracks || ulTracks > SND_C_ulMttMaxTracks) return false;
    // The same count keeps the arrays and only resets them.
    if (ulTracks != ulTrackCount || !pQueues)
    {
        vFreeTrackArrays();
        pTrackEnded = AllocArray<s32>(ulTracks);
        pPreloadPending = AllocArray<s32>(ulTracks);
        ppReaders = AllocArray<void*>(ulTracks);
        pTrackPositions = AllocArray<s32>(ulTracks);
        pQueues = new SndByteQueue[ulTracks];
        // One failure drops all the arrays and sets the count to 0, so that the loops over tracks
        // do nothing and a later call tries again.
        if (!pTrackEnded || !pPreloadPending || !ppReaders || !pTrackPositions || !pQueues)
        {
            vFreeTrackArrays();
            ulTrackCount = 0;
            return false;
        }
        ulTrackCount = ulTracks;
    }
    // This also gives newly allocated arrays their first values, so it has to follow the
    // allocation.
    vReset();
    return true;
}

void TMttSource::vReset()
{
    // Running again, as every source after a reset: a multitrack tool reuses
    // a finished source for the next resource.
    SSource::vReset();
    std::memset(aulHeader, 0, sizeof(aulHeader));
    stRequest = {};
    lHeaderRead = 0;
    lEndOfStream = 0;
    lSourceNearEnd = 0;
    ulChunkIndex = 0;
    if (!pTrackEnded) return;
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        // Bytes still queued belong to the data read before: the next data
        // must not follow them.
        pQueues[i].vClear();
        pTrackEnded[i] = 0;
        pTrackPositions[i] = 0;
        // Makes the track begin with its share of the preload.
        pPreloadPending[i] = 1;
        // A reset forgets the readers: each must be bound again with bSetReader before it can
        // read.
        ppReaders[i] = nullptr;
    }
}

void TMttSource::vRestart()
{
    // Every track may have read its end before the owner's loop point came
    // (decoders read ahead): the source runs again for the next pass.
    if (lState == SND_C_lSourceFinished) lState = SND_C_lSourceRunning;
    // The next eRead takes in a header again, so the input must stand at the start of a resource
    // by then. Readers, queues and positions are kept.
    lHeaderRead = 0;
    // From here on the source keeps running even when all tracks have ended.
    lKeepAlive = 1;
    ulChunkIndex = 0;
}

bool TMttSource::bSetReader(void* pKey, u32 ulTrack)
{
    // A track has one reader at a time; a taken track is refused until bRemoveReader frees it.
    if (!pKey || ulTrack >= ulTrackCount || ppReaders[ulTrack]) return false;
    ppReaders[ulTrack] = pKey;
    return true;
}

bool TMttSource::bRemoveReader(void* pKey)
{
    const s32 lTrack = lTrackOf(pKey);
    if (lTrack < 0) return false;
    ppReaders[lTrack] = nullptr;
    return true;
}

// Finishes the source as well, so later reads answer C_FINISHED until vReset or vRestart.
s32 TMttSource::lFormatError()
{
    SND_fn_vPrintError(kFormatErrorCode, "invalid MTT file format");
    lState = SND_C_lSourceFinished;
    return C_ERROR;
}

s32 TMttSource::eRead(SND_tdstBufferRequest* pRequest, u32* pCount, void* pConsumer, s32)
{
    *pCount = 0;
    if (lState == SND_C_lSourcePaused) return C_PAUSED;
    if (lState == SND_C_lSourceFinished) return C_FINISHED;
    if (lState != SND_C_lSourceRunning)
    {
        SND_fn_vPrintError(SND_E_uwWarning, "Invalid Tool state");
        return C_ERROR;
    }
    const s32 lTrack = lTrackOf(pConsumer);
    if (lTrack < 0)
    {
        SND_fn_vPrintError(SND_E_uwWarning, "Problem associating tracks!");
        return C_ERROR;
    }
    const u32 t = static_cast<u32>(lTrack);
    // A track read again after its end, on looped data, counts its bytes
    // from 0 again.
    if (lKeepAlive && pTrackEnded[t])
    {
        pTrackEnded[t] = 0;
        pTrackPositions[t] = 0;
    }

    s32 lHeaderResult = C_OK;
    if (lHeaderRead == 0)
    {
        // An earlier pass may have left this set, which would keep lPumpChunks from being called
        // for the new one.
        lEndOfStream = 0;
        lHeaderResult = lReadHeader();
        if (lHeaderResult == C_STARVING || lHeaderResult == C_ERROR) return lHeaderResult;
        if (lHeaderResult != C_OK && lHeaderResult != C_NEAR_END)
        {
            SND_fn_vPrintError(SND_E_uwWarning, "Failed to get data from source");
            return C_ERROR;
        }
        // The per-track sizes must fit in the preload block read.
        if (!bBuildPreloadTable()) return lFormatError();
        lHeaderRead = 1;
    }

    const u32 ulWanted = pRequest->count;
    u8* pOut = static_cast<u8*>(pRequest->buffer);
    u32 ulCopied = 0;
    if (pPreloadPending[t]) ulCopied = ulCopyPreload(t, pOut, ulWanted);
    *pCount = ulCopied;
    if (ulCopied == ulWanted)
    {
        vFreePreloadWhenDone();
        // C_OK unless this very call read the header and met the input's near-end notice there.
        return lHeaderResult;
    }

    const u32 ulNeed = ulWanted - ulCopied;
    bool bNearEnd = false;
    SndByteQueue& Queue = pQueues[t];
    if (lEndOfStream == 0 && (Queue.lQueuedBytes < 0 || static_cast<u32>(Queue.lQueuedBytes) < ulNeed))
    {
        // Asks only for what is missing: with 1000 bytes needed and 300 queued, the pump has to
        // bring 700 for this track.
        const s32 lPumped = lPumpChunks(t, static_cast<s32>(ulNeed - static_cast<u32>(Queue.lQueuedBytes)));
        if (lPumped == C_NEAR_END)
            bNearEnd = true;
        else if (lPumped == C_STARVING)
        {
            *pCount = 0;
            if (ulCopied > 0)
            {
                // The preload bytes go back for the next attempt (the preload
                // is kept until a read has really taken its last bytes).
                pPreloadTable[t].ulConsumed -= ulCopied;
                pPreloadTable[t].ulDone = 0;
                pPreloadPending[t] = 1;
            }
            return C_STARVING;
        }
        else if (lPumped != C_OK && lPumped != C_END_OF_STREAM)
            return lPumped;
    }
    vFreePreloadWhenDone();

    u32 ulRead = 0;
    // Queue bytes go directly behind the preload bytes already copied.
    const s32 lResult = Queue.eRead(pOut + ulCopied, ulNeed, &ulRead);
    if (lResult == C_END_OF_STREAM)
    {
        pTrackEnded[t] = 1;
        // On looped data the track's next pass starts with its preload again.
        pPreloadPending[t] = 1;
        bool bAllEnded = true;
        for (u32 i = 0; i < ulTrackCount; ++i)
            bAllEnded = bAllEnded && pTrackEnded[i];
        if (lKeepAlive == 0 && bAllEnded) lState = SND_C_lSourceFinished;
    }
    else if (lResult != C_OK)
    {
        SND_fn_vPrintError(SND_E_uwWarning, "Failed to transfer requested data bytes");
        return C_ERROR;
    }
    *pCount += ulRead;
    if (lResult == C_END_OF_STREAM)
        pTrackPositions[t] = SND_C_lFinishedBytePosition;
    else
        pTrackPositions[t] += static_cast<s32>(ulRead);
    return bNearEnd ? C_NEAR_END : lResult;
}

// Reads and checks the header, then reads the preload block that follows it. C_NEAR_END from
// either read counts as success and is remembered for the result.
s32 TMttSource::lReadHeader()
{
    if (!pInput)
    {
        SND_fn_vPrintError(SND_E_uwWarning, "Initialize : Problem getting data from source!");
        return C_ERROR;
    }
    u8 aucHeader[SND_C_ulMttHeaderBytes];
    stRequest = {SND_C_ulMttHeaderBytes, aucHeader};
    u32 ulGot = 0;
    s32 lResult = pInput->eRead(&stRequest, &ulGot, this, 1);
    if (lResult == C_STARVING) return C_STARVING;
    if (lResult == C_NEAR_END) lSourceNearEnd = 1;
    if (ulGot < SND_C_ulMttHeaderBytes || lResult == C_ERROR) return lFormatError();
    for (u32 i = 0; i < HeaderWords; ++i)
        aulHeader[i] = appReadLittleU32(aucHeader + 4 * i);
    const u32 ulPreloadSize = aulHeader[PreloadSize];
    const u32 ulChunkHeader = aulHeader[ChunkHeaderSize];
    // The chunk header size follows from the track count: two tracks give 8 + 4 * 2 = 16 bytes.
    if (aulHeader[Identifier] != SND_C_ulMttIdentifier || aulHeader[TrackCount] != ulTrackCount ||
        aulHeader[ChunkCount] == 0 || ulChunkHeader != 8 + 4 * ulTrackCount || ulPreloadSize == 0 ||
        aulHeader[FirstChunkSize] == 0)
        return lFormatError();
    // Sizes from the data are bounded before they become allocations: the
    // preload holds at least its size table, a chunk at least its header.
    if (ulPreloadSize < 4 * ulTrackCount || ulPreloadSize > SND_C_ulMttMaxBlockBytes ||
        aulHeader[FirstChunkSize] < ulChunkHeader || aulHeader[FirstChunkSize] > SND_C_ulMttMaxBlockBytes)
        return lFormatError();

    // A preload kept from an earlier pass is reused when it is large enough.
    if (pPreload && ulPreloadCapacity < ulPreloadSize) vFreePreload();
    if (!pPreload)
    {
        pPreload = static_cast<u8*>(SND_fn_pAlloc(ulPreloadSize));
        if (!pPreload)
        {
            SND_fn_vPrintError(SND_E_uwWarning, "Allocation Failed.");
            return C_ERROR;
        }
        // The allocated size, not that of the current pass, so a smaller preload later fits
        // without a new allocation.
        ulPreloadCapacity = ulPreloadSize;
    }
    stRequest = {ulPreloadSize, pPreload};
    ulGot = 0;
    lResult = pInput->eRead(&stRequest, &ulGot, this, 1);
    if (lResult == C_STARVING) return C_STARVING;
    if (lResult == C_NEAR_END) lSourceNearEnd = 1;
    if (lResult == C_ERROR)
    {
        SND_fn_vPrintError(SND_E_uwWarning, "Initialize : Problem getting data from source!");
        return C_ERROR;
    }
    // The input may deliver less than the header announced, so bBuildPreloadTable checks against
    // the bytes that really came.
    ulPreloadRead = ulGot;
    return lSourceNearEnd ? C_NEAR_END : lResult;
}

bool TMttSource::bBuildPreloadTable()
{
    FreeArray(pPreloadTable);
    pPreloadTable = AllocArray<PreloadEntry>(ulTrackCount);
    // The per-track preload sizes must add up within the bytes read.
    u64 ullOffset = 4ull * ulTrackCount;
    if (ullOffset > ulPreloadRead) return false;
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        const u32 ulSize = appReadLittleU32(pPreload + 4 * i);
        // The sum has 64 bits because two large 32-bit sizes could wrap and pass the test.
        if (ullOffset + ulSize > ulPreloadRead) return false;
        // With two tracks of 100 and 50 bytes the table takes 8 bytes, the data start at offsets 8
        // and 108, and 158 bytes must have been read. An empty share gets no address, and
        // ulCopyPreload does not touch it.
        pPreloadTable[i] = {ulSize, ulSize ? pPreload + ullOffset : nullptr, 0, 0};
        ullOffset += ulSize;
    }
    return true;
}

u32 TMttSource::ulCopyPreload(u32 ulTrack, u8* pOut, u32 ulMax)
{
    // A track that has ended is marked pending again while the table may already be freed; it then
    // gets nothing here and goes on to its queue.
    if (!pPreloadTable) return 0;
    PreloadEntry& Entry = pPreloadTable[ulTrack];
    u32 ulCopied = 0;
    // Also true at once for a track with an empty share.
    if (Entry.ulConsumed == Entry.ulSize)
        Entry.ulDone = 1;
    else
    {
        const u32 ulLeft = Entry.ulSize - Entry.ulConsumed;
        ulCopied = ulLeft < ulMax ? ulLeft : ulMax;
        SND_fn_vCopyMemory(pOut, Entry.pAddress + Entry.ulConsumed, ulCopied);
        Entry.ulConsumed += ulCopied;
        if (Entry.ulConsumed == Entry.ulSize) Entry.ulDone = 1;
    }
    // Later reads of this track skip the preload and go straight to the queue.
    if (Entry.ulDone) pPreloadPending[ulTrack] = 0;
    return ulCopied;
}

void TMttSource::vFreePreloadWhenDone()
{
    if (!pPreloadTable) return;
    // All tracks share one block, so it stays until the slowest reader has taken its part.
    for (u32 i = 0; i < ulTrackCount; ++i)
        if (!pPreloadTable[i].ulDone) return;
    vFreePreload();
}

bool TMttSource::bChunkFits(u32 ulGot) const
{
    const u32 ulChunkHeader = aulHeader[ChunkHeaderSize];
    // The counts lie in the chunk header, so that much must have arrived before they are read.
    if (ulGot < ulChunkHeader) return false;
    u64 ullBytes = ulChunkHeader;
    for (u32 i = 0; i < ulTrackCount; ++i)
        ullBytes += ChunkWord(pChunkBuffer, 2 + i);
    return ullBytes <= ulGot;
}

// Reads chunks until ulTrack has gained lNeed bytes or the input ends. A chunk without bytes for
// that track leaves lNeed as it is, and the loop goes on to the next.
s32 TMttSource::lPumpChunks(u32 ulTrack, s32 lNeed)
{
    s32 lResult = C_ERROR;
    bool bNearEnd = false;
    if (!pInput) return C_ERROR;
    while (lNeed > 0 && lEndOfStream == 0)
    {
        // The header gives the first chunk's size; after that each chunk announces its
        // successor's.
        const u32 ulSize = ulChunkIndex == 0 ? aulHeader[FirstChunkSize] : ulNextChunkSize;
        // A chunk announced beyond any real chunk is a broken stream, not a
        // request for memory (one too small for its header fails below).
        if (ulSize > SND_C_ulMttMaxBlockBytes) return lFormatError();
        if (ulSize > ulChunkCapacity)
        {
            // The old contents need no saving, as each chunk is split into the queues before the
            // next is read.
            SND_fn_vFree(pChunkBuffer);
            pChunkBuffer = static_cast<u8*>(SND_fn_pAlloc(ulSize));
            ulChunkCapacity = pChunkBuffer ? ulSize : 0;
            if (!pChunkBuffer) return C_ERROR;
        }
        stRequest = {ulSize, pChunkBuffer};
        u32 ulGot = 0;
        lResult = pInput->eRead(&stRequest, &ulGot, this, 1);
        if (lResult == C_OK || lResult == C_NEAR_END)
        {
            // The track byte counts must fit in the chunk read.
            if (!bChunkFits(ulGot)) return lFormatError();
            ulNextChunkSize = ChunkWord(pChunkBuffer, 1);
            const u32 ulTrackBytes = ChunkWord(pChunkBuffer, 2 + ulTrack);
            // Comparing before subtracting keeps lNeed from going negative: 700 needed and 300
            // brought leaves 400, and a further 500 leaves 0.
            lNeed = ulTrackBytes >= static_cast<u32>(lNeed) ? 0 : lNeed - static_cast<s32>(ulTrackBytes);
            if (lResult == C_NEAR_END) bNearEnd = true;
        }
        else if (lResult == C_END_OF_STREAM)
        {
            lEndOfStream = 1;
            ulNextChunkSize = 0;
            if (ulGot == 0)
            {
                SND_fn_vPrintError(SND_E_uwWarning,
                                   "Problem found with stream source, C_END_OF_STREAM returned "
                                   "without last chunck retrieved!!");
                return C_ERROR;
            }
            // The end has to come together with the last chunk: with a chunk count of 3, that is
            // when ulChunkIndex is 2.
            if (ulChunkIndex + 1 != aulHeader[ChunkCount])
            {
                SND_fn_vPrintError(SND_E_uwWarning,
                                   "Problem found with stream source, C_END_OF_STREAM never returned!!");
                return C_ERROR;
            }
            if (!bChunkFits(ulGot)) return lFormatError();
            // The end travels on through the bLast mark given to lSplitChunk, so the pump itself
            // reports success.
            lResult = C_OK;
        }
        else
            return lResult;
        ++ulChunkIndex;
        if (lSplitChunk(lEndOfStream != 0) != 0) return C_ERROR;
    }
    return bNearEnd ? C_NEAR_END : lResult;
}

s32 TMttSource::lSplitChunk(bool bLast)
{
    const u32 ulId = ChunkWord(pChunkBuffer, 0);
    if (ulId != SND_C_ulMttChunkIdentifier)
    {
        char szText[128];
        // The index was advanced before the split, so the first chunk is reported as 1.
        snprintf(szText, sizeof(szText), "Chunk (ID = %d) is not valid, invalid data received from source",
                 static_cast<s32>(ulChunkIndex));
        SND_fn_vPrintError(SND_E_uwWarning, szText);
        return C_ERROR;
    }
    // The tracks' bytes follow the chunk header in track order without gaps.
    u32 ulOffset = aulHeader[ChunkHeaderSize];
    for (u32 i = 0; i < ulTrackCount; ++i)
    {
        const u32 ulBytes = ChunkWord(pChunkBuffer, 2 + i);
        if (ulBytes == 0) continue;
        auto* pBuffer = static_cast<SndChunkBuffer*>(BufferPool.pAcquire(ulBytes, -1));
        if (!pBuffer) return C_ERROR;
        // The bytes are copied out because the next chunk overwrites pChunkBuffer while other
        // readers may not have taken theirs yet.
        SND_fn_vCopyMemory(pBuffer->pData + pBuffer->ulEnd, pChunkBuffer + ulOffset, ulBytes);
        pBuffer->ulEnd += ulBytes;
        pQueues[i].lPush(pBuffer, bLast);
        ulOffset += ulBytes;
    }
    return 0;
}

// The caller owns the new source and gives it back through SND_fn_vReleaseMttSource; on -1 the
// holder is left untouched.
s32 SND_fn_lCreateMttSource(TMttSource** ppHolder, u32 ulTracks)
{
    if (ulTracks == 0) return -1;
    TMttSource* pSource = new TMttSource(ulTracks);
    if (!pSource) return -1;
    *ppHolder = pSource;
    return 0;
}

void SND_fn_vReleaseMttSource(TMttSource** ppHolder)
{
    delete *ppHolder;
    *ppHolder = nullptr;
}
