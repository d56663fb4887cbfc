/*
 * Delivers byte ranges of streamed sound files from chunks that are filled ahead of the caller.
 * SND_fn_vRequestStreamAsyncSnd points a stream's reader at a range; SND_fn_eSynchStreamAsyncSnd
 * then pumps the reader, which collects a finished read and issues the next, and copies out
 * buffered bytes. SndStrmReader keeps the counts, while SndStrmCacheReader performs the file,
 * chunk and copy calls, using the streaming cache. Pumping alone finishes no read:
 * StreamingCache_Poll has to run between calls. SND_fn_vInitStreamFiles comes before the first
 * open, as it sets the prefetch length and readies the cache.
 */
#include "sound/zuna/files/snd_stream_file.h"

#include "core/base/address_word.h"
#include "core/base/launcher_services.h"
#include "core/base/runtime_helpers.h"
#include "sound/zuna/base/interface.h"
#include "sound/zuna/base/snd_errors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

SndStrmFile* GStreamRegistry[SND_C_ulStreamRegistrySize];
u32 GStreamRegistryCount = 0;

namespace
{
u32 GPrefetchLength = 0;

// The chunk pool: freed chunks linked through the first word of their header.
struct ChunkHeader
{
    ChunkHeader* pNextFree;
};
static_assert(sizeof(ChunkHeader) <= SND_C_ulStreamChunkHeader);
ChunkHeader* GFreeChunks = nullptr;
u32 GChunksObtained = 0;

bool IsStream(const SndStrmFile* pStream)
{
    return pStream && pStream != SND_C_pNoStream;
}

void ClearRegistry()
{
    for (SndStrmFile*& pSlot : GStreamRegistry)
        pSlot = nullptr;
    GStreamRegistryCount = 0;
}
} // namespace

// ---------------------------------------------------------------------------
// Chunk pool

void* SND_fn_pAllocStreamChunk()
{
    ChunkHeader* pHeader = GFreeChunks;
    if (pHeader)
        GFreeChunks = pHeader->pNextFree;
    else
    {
        // At most 14 chunks in all: readers beyond them wait for one to come back.
        if (GChunksObtained >= SND_C_ulStreamChunkLimit) return nullptr;
        pHeader = static_cast<ChunkHeader*>(
            MallocAligned(SND_C_ulStreamChunkHeader, SND_C_ulStreamChunkHeader + SND_C_ulStreamChunkSize));
        if (!pHeader)
        {
            // No further attempt: the pool stays as it is.
            GChunksObtained = SND_C_ulStreamChunkLimit;
            return nullptr;
        }
        ++GChunksObtained;
    }
    return reinterpret_cast<u8*>(pHeader) + SND_C_ulStreamChunkHeader;
}

void SND_fn_vFreeStreamChunk(void* pBuffer)
{
    if (!pBuffer) return;
    // The header lies just in front of the data, so pBuffer must be a pointer that
    // SND_fn_pAllocStreamChunk returned. The memory stays in the pool and is the next to be handed
    // out.
    ChunkHeader* pHeader =
        reinterpret_cast<ChunkHeader*>(static_cast<u8*>(pBuffer) - SND_C_ulStreamChunkHeader);
    pHeader->pNextFree = GFreeChunks;
    GFreeChunks = pHeader;
}

u32 SND_fn_ulStreamChunksObtained()
{
    return GChunksObtained;
}

void SND_fn_vForgetStreamChunks()
{
    GFreeChunks = nullptr;
    GChunksObtained = 0;
}

// ---------------------------------------------------------------------------
// Reader

SndStrmReader::SndStrmReader() = default;
SndStrmReader::~SndStrmReader() = default;

SND_tdstStreamChunkNode* SndStrmReader::Tail() const
{
    SND_tdstStreamChunkNode* pNode = pChunks;
    while (pNode && pNode->pNext)
        pNode = pNode->pNext;
    return pNode;
}

void SndStrmReader::FreeHeadChunk()
{
    SND_tdstStreamChunkNode* pNode = pChunks;
    pChunks = pNode->pNext;
    FreeChunk(pNode->pBuffer);
    delete pNode;
    if (!pChunks) ulTailFill = 0;
}

s32 SndStrmReader::Start(const char* szName, u32 ulOffset, u32 ulPrefetch)
{
    Stop();
    lFileHandle = Open(szName);
    if (lFileHandle < 0) return -1;
    ulFilePosition = ulBaseOffset = ulOffset;
    // One size, three uses: ulInitialFill counts down until Read may deliver, ulPrefetchSize is
    // the level below which Pump orders more, and ulRequestBudget is what may still be requested.
    ulInitialFill = ulPrefetchSize = ulRequestBudget = ulPrefetch;
    ulRemaining = ulLength = GetSize(lFileHandle);
    return 0;
}

void SndStrmReader::Stop()
{
    // The console may still be writing into a chunk freed here. The free list's link lies in the
    // header, outside the data, and Close waits for the read before another reader can take the
    // chunk.
    while (pChunks)
        FreeHeadChunk();
    if (lFileHandle != -1) Close(lFileHandle);
    ulHeadOffset = ulInitialFill = ulPrefetchSize = ulAvailable = ulRequestBudget = 0;
    ulFilePosition = ulRemaining = ulLength = ulBaseOffset = ulReceived = 0;
    ulTailFill = 0;
    bOutstanding = bFailed = false;
    lFileHandle = -1;
}

void SndStrmReader::Retarget(u32 ulOffset, u32 ulSize)
{
    ulFilePosition = ulBaseOffset = ulOffset;
    ulRemaining = ulLength = ulSize;
    // A range of 10000 bytes could not complete a fill of 60000, and Read would keep returning 0;
    // the fill drops to 10000.
    if (ulSize < ulInitialFill) ulInitialFill = ulSize;
    // Received counts within the new range (the buffered bytes, delivered
    // first, belong to it): a total carried over from the previous range
    // would end a later, smaller or partly read range before its bytes came.
    ulReceived = ulAvailable;
    bFailed = false;
}

s32 SndStrmReader::IssueRead()
{
    const u32 ulOffset = ulFilePosition;
    if (ulOffset - ulBaseOffset >= ulLength) return 0;
    // A chunk that a short read left part-filled is filled on before a new one
    // is taken, so that the buffered bytes stay contiguous.
    SND_tdstStreamChunkNode* pTail = Tail();
    const bool bFillTail = pTail && ulTailFill < SND_C_ulStreamChunkSize;
    const u32 ulRoom = bFillTail ? SND_C_ulStreamChunkSize - ulTailFill : SND_C_ulStreamChunkSize;
    // Ends at the range or the chunk, whichever is nearer: with base 0, length 10000 and position
    // 9000, at most 1000 bytes are asked for.
    const u32 ulSize = std::min(ulBaseOffset + ulLength - ulOffset, ulRoom);
    if (s32(ulSize) < 1) return 0;
    u8* pTarget;
    SND_tdstStreamChunkNode* pNode = nullptr;
    if (bFillTail)
        pTarget = pTail->pBuffer + ulTailFill;
    else
    {
        pNode = new (std::nothrow) SND_tdstStreamChunkNode{nullptr, nullptr};
        void* pChunk = pNode ? AllocChunk() : nullptr;
        if (!pChunk)
        {
            delete pNode;
            return -1;
        }
        pNode->pBuffer = static_cast<u8*>(pChunk);
        pTarget = pNode->pBuffer;
        (pTail ? pTail->pNext : pChunks) = pNode;
    }
    // A refused read is undone like a failed allocation; the next pump tries again.
    if (QueueRead(lFileHandle, ulOffset, ulSize, pTarget) < 0)
    {
        if (pNode)
        {
            (pTail ? pTail->pNext : pChunks) = nullptr;
            FreeChunk(pNode->pBuffer);
            delete pNode;
        }
        return -1;
    }
    // Reset after the read is queued, because a refusal makes the old tail the tail again, with
    // its fill still needed.
    if (pNode) ulTailFill = 0;
    bOutstanding = true;
    return 0;
}

s32 SndStrmReader::Pump()
{
    if (lFileHandle < 0) return -1;
    if (ulReceived >= ulLength) return 0;
    // PollRead gives 0 while a read is pending, a count once it is done, and a negative value both
    // for no read and for a failed one; bOutstanding tells those two apart. After a count the loop
    // polls again, finds nothing and issues the next read, so a reader has one read in flight at
    // most.
    for (;;)
    {
        if (ulRemaining != 0 && ulRequestBudget == 0 && ulAvailable < ulPrefetchSize)
            ulRequestBudget = SND_C_ulStreamChunkSize;
        const s32 lRead = PollRead(lFileHandle);
        if (lRead == 0) return 0;
        if (lRead < 0)
        {
            if (bOutstanding)
            {
                // The read in flight brought nothing: the range cannot be read on.
                bOutstanding = false;
                bFailed = true;
                SND_tdstStreamChunkNode* pTail = Tail();
                // A fill of 0 means that the failed read had a chunk of its own, which goes back;
                // a part-filled tail still holds bytes to deliver.
                if (pTail && ulTailFill == 0)
                {
                    SND_tdstStreamChunkNode** ppAt = &pChunks;
                    while (*ppAt != pTail)
                        ppAt = &(*ppAt)->pNext;
                    *ppAt = nullptr;
                    FreeChunk(pTail->pBuffer);
                    delete pTail;
                    if (!pChunks) ulTailFill = 0;
                }
                return -1;
            }
            if (ulRequestBudget != 0 && !bFailed) IssueRead();
            return 0;
        }
        const u32 ulCount = u32(lRead);
        bOutstanding = false;
        ulTailFill += ulCount;
        ulFilePosition += ulCount;
        ulAvailable += ulCount;
        ulReceived += ulCount;
        ulInitialFill = ulInitialFill > ulCount ? ulInitialFill - ulCount : 0;
        ulRequestBudget = ulRequestBudget > ulCount ? ulRequestBudget - ulCount : 0;
    }
}

// Once the initial fill is in, delivers the full size or nothing, except at the end of the range:
// with 300 bytes buffered, a request for 1000 gets 300 when 300 remain, and 0 when 5000 remain.
u32 SndStrmReader::Read(void* pDestination, u32 ulSize)
{
    if (ulInitialFill != 0 || ulRemaining == 0) return 0;
    if (ulRemaining == ulAvailable && ulAvailable < ulSize) ulSize = ulAvailable;
    if (ulAvailable < ulSize)
    {
        // Above the prefetch level Pump orders nothing by itself, so a request for more than is
        // buffered must open the budget here.
        if (ulRequestBudget == 0) ulRequestBudget = std::min(SND_C_ulStreamChunkSize, ulRemaining);
        return 0;
    }
    u8* pOut = static_cast<u8*>(pDestination);
    u32 ulLeft = ulSize;
    while (ulLeft > 0 && pChunks)
    {
        const u32 ulCount = std::min(ulLeft, SND_C_ulStreamChunkSize - ulHeadOffset);
        CopyData(pOut, pChunks->pBuffer + ulHeadOffset, ulCount);
        pOut += ulCount;
        ulLeft -= ulCount;
        ulHeadOffset += ulCount;
        if (ulHeadOffset == SND_C_ulStreamChunkSize)
        {
            FreeHeadChunk();
            ulHeadOffset = 0;
        }
    }
    ulAvailable -= ulSize;
    ulRemaining -= ulSize;
    return ulSize;
}

bool SndStrmReader::NeedsPrefetch() const
{
    if (ulRemaining == 0 || ulReceived >= ulLength) return false;
    return ulInitialFill != 0;
}

// ---------------------------------------------------------------------------
// Reader over the streaming file cache

SndStrmCacheReader::~SndStrmCacheReader()
{
    // Done here because Stop needs this class's Close and FreeChunk, which the base destructor
    // could no longer reach.
    Stop();
}

// The reader's address is unique among live readers, so a reader must not move while a read is
// queued.
u32 SndStrmCacheReader::Key() const
{
    return appPointerToWord(this);
}

s32 SndStrmCacheReader::Open(const char* szName)
{
    const s32 lHandle = StreamingCache_OpenFile(szName, Key());
    return lHandle == 0 ? -1 : lHandle;
}

s32 SndStrmCacheReader::Close(s32 lHandle)
{
    StreamingCache_CloseFile(lHandle, Key());
    return 0;
}

u32 SndStrmCacheReader::GetSize(s32)
{
    return SND_C_ulStreamFileSize;
}

s32 SndStrmCacheReader::QueueRead(s32 lHandle, u32 ulOffset, u32 ulSize, void* pBuffer)
{
    return StreamingCache_QueueRead(lHandle, s32(ulOffset), s32(ulSize), pBuffer, Key()) ? 0 : -1;
}

s32 SndStrmCacheReader::PollRead(s32)
{
    // Preset because the cache leaves it untouched when no operation has this key; 0 then becomes
    // -1, as for a failed read.
    s32 lBytes = 0;
    if (StreamingCache_GetReadResult(Key(), &lBytes) == 0) return 0;
    return lBytes > 0 ? lBytes : -1;
}

void* SndStrmCacheReader::AllocChunk()
{
    return SND_fn_pAllocStreamChunk();
}

void SndStrmCacheReader::FreeChunk(void* pBuffer)
{
    SND_fn_vFreeStreamChunk(pBuffer);
}

void SndStrmCacheReader::CopyData(void* pDestination, const void* pSource, u32 ulCount)
{
    appMemcpy(pDestination, pSource, s32(ulCount));
}

// ---------------------------------------------------------------------------
// Stream files

void SND_fn_vInitStreamFiles(u32 ulPrefetchLength, float fLimit)
{
    GPrefetchLength = ulPrefetchLength;
    const float fNeeded = float(ulPrefetchLength) * 0.7f;
    if (fNeeded > fLimit)
    {
        char Text[256];
        std::snprintf(
            Text, sizeof(Text),
            "The sound project's streaming prefetch buffer length is too small. N1 Current : %.1f > Max "
            ": %.1f",
            double(fNeeded), double(fLimit));
        SND_fn_vPrintError(SND_E_uwWarning, Text);
    }
    ClearRegistry();
    StreamingCache_Init();
}

void SND_fn_vDesInitStreamFiles()
{
    // Streams have to be closed before this: later, SND_fn_vCloseStreamSnd would not find its file
    // in the cache and would close the handle a second time.
    ClearRegistry();
    StreamingCache_CloseAll();
}

u32 SND_fn_ulStreamPrefetchSize(s32 lDataRate, u32 ulPrefetchLength)
{
    u32 ulPrefetch;
    if (lDataRate == SND_C_lUnknownDataRate)
        ulPrefetch = ulPrefetchLength * SND_C_ulUnknownRatePrefetch;
    else
        ulPrefetch = u32(float(lDataRate) * 0.7f * float(ulPrefetchLength));
    // A rate of 11025 and a length of 4 give 30870; if that is above the minimum, the mask below
    // rounds it down to 30848, a multiple of 32.
    if (ulPrefetch <= SND_C_ulMinimumPrefetch) ulPrefetch = SND_C_ulMinimumPrefetch;
    return ulPrefetch & ~31u;
}

SndStrmFile* SND_fn_pOpenStreamSnd(const char* szName, s32 lDataRate)
{
    SndStrmFile* pStream = new (std::nothrow) SndStrmFile();
    if (!pStream)
    {
        SND_fn_vPrintError(SND_E_uwNotEnoughMemory, "SndStrmFile: Not enough memory to open file.");
        return SND_C_pNoStream;
    }
    pStream->ulRequestSize = 0xFFFFFFFFu;
    // The name keeps its terminator: at most 255 characters are taken.
    std::strncpy(pStream->szName, szName ? szName : "", SND_C_ulStreamNameSize - 1);
    if (pStream->Reader.Start(pStream->szName, 0, SND_fn_ulStreamPrefetchSize(lDataRate, GPrefetchLength)) <
        0)
    {
        delete pStream;
        return SND_C_pNoStream;
    }
    // With no free slot the stream is still returned and usable, but the two prefetch functions
    // below do not see it, so just its own calls pump it.
    for (SndStrmFile*& pSlot : GStreamRegistry)
        if (!pSlot)
        {
            pSlot = pStream;
            ++GStreamRegistryCount;
            break;
        }
    return pStream;
}

void SND_fn_vRequestStreamAsyncSnd(SndStrmFile* pStream, u32 ulOffset, u32 ulSize)
{
    if (!IsStream(pStream) || (pStream->lState != 0 && pStream->lState != 2)) return;
    pStream->ulRequestOffset = ulOffset;
    pStream->ulRequestSize = ulSize;
    pStream->Reader.Retarget(ulOffset, ulSize);
    pStream->Reader.Pump();
}

s32 SND_fn_eSynchStreamAsyncSnd(SndStrmFile* pStream, u32 ulSize, void* pDestination, u32* pDelivered)
{
    if (!IsStream(pStream))
    {
        if (pDelivered) *pDelivered = 0;
        return SND_C_eStreamWaiting;
    }
    pStream->Reader.Pump();
    const u32 ulDelivered = pStream->Reader.Read(pDestination, ulSize);
    if (pDelivered) *pDelivered = ulDelivered;
    // Tested first: the call that delivers the last bytes already answers with the end, so the
    // caller must use *pDelivered here too.
    if (pStream->Reader.ulRemaining == 0) return SND_C_eStreamEnd;
    // A failure shows when nothing can be delivered, so buffered bytes that meet a request go out
    // first.
    if (ulDelivered == 0) return pStream->Reader.bFailed ? SND_C_eStreamEndTooSoon : SND_C_eStreamWaiting;
    return SND_C_eStreamDelivering;
}

bool SND_fn_bIsEndOfStreamSnd(SndStrmFile* pStream)
{
    // True once the range has arrived from the disc, even if the caller has yet to take buffered
    // bytes.
    return IsStream(pStream) && pStream->Reader.ulReceived >= pStream->Reader.ulLength;
}

void SND_fn_vResetStreamSnd(SndStrmFile* pStream)
{
    if (!IsStream(pStream)) return;
    // State 0 makes SND_fn_vRequestStreamAsyncSnd accept requests again; the reader and its
    // buffered bytes are untouched.
    pStream->lState = 0;
    pStream->ulRequestSize = 0;
    pStream->ulRequestOffset = 0;
    pStream->lFlag = 0;
}

void SND_fn_vCloseStreamSnd(SndStrmFile* pStream)
{
    if (!IsStream(pStream)) return;
    SND_fn_vResetStreamSnd(pStream);
    pStream->Reader.Stop();
    for (SndStrmFile*& pSlot : GStreamRegistry)
        if (pSlot == pStream)
        {
            pSlot = nullptr;
            --GStreamRegistryCount;
        }
    delete pStream;
}

bool SND_fn_bIsAnyStreamPrefetching()
{
    for (SndStrmFile* pStream : GStreamRegistry)
        if (pStream && pStream->Reader.NeedsPrefetch()) return true;
    return false;
}

// Waiting until SND_fn_bIsAnyStreamPrefetching turns false also takes calls of
// StreamingCache_Poll, which moves the queued reads on.
void SND_fn_vPumpPrefetchingStreams()
{
    for (SndStrmFile* pStream : GStreamRegistry)
        if (pStream && pStream->Reader.NeedsPrefetch()) pStream->Reader.Pump();
}
