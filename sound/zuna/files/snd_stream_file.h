// Stream files: a byte range of a sound file delivered from the disc to a
// consumer that reads it in small pieces while it plays (the output driver's
// streaming source, the bank loader). A stream reader keeps a list of 128 KB
// chunks filled by asynchronous reads of the streaming file cache, holds
// delivery back until an initial amount (the prefetch) has arrived, and asks
// for the next chunk whenever the buffered amount falls below the prefetch.
// A registry of at most 16 open stream files lets the mixing loop advance the
// streams that are still pre-filling.
//
// Reads go out in whole chunks, at most one outstanding per reader; small
// reads are copies out of the buffered chunks. All chunk memory comes from
// one pool of at most 14 chunks (1.75 MiB and headers), recycled and never
// given back. Those 14 chunks are shared: a reader holds one chunk per read in
// flight plus the chunks it has not yet delivered, so some 7 readers that
// keep two chunks each take them all, and a further reader gets no chunk (it
// delivers nothing, status 4) until another reader delivers or closes.
// Everything runs on the game thread; nothing takes a lock.
#pragma once

#include "core/base/core_types.h"

constexpr u32 SND_C_ulStreamChunkSize = 0x20000;
constexpr u32 SND_C_ulStreamChunkHeader = 64;
constexpr u32 SND_C_ulStreamChunkLimit = 14;
constexpr u32 SND_C_ulStreamRegistrySize = 16;
constexpr u32 SND_C_ulStreamNameSize = 256;
// What a reader reports as a file's size: the request sets the range instead.
constexpr u32 SND_C_ulStreamFileSize = 33554432;
constexpr u32 SND_C_ulMinimumPrefetch = 16000;
constexpr u32 SND_C_ulUnknownRatePrefetch = 71680;
constexpr s32 SND_C_lUnknownDataRate = -2;

// Statuses of SND_fn_eSynchStreamAsyncSnd.
constexpr s32 SND_C_eStreamDelivering = 0;
constexpr s32 SND_C_eStreamEnd = 1;
constexpr s32 SND_C_eStreamEndTooSoon = 3; // a read of the range failed
constexpr s32 SND_C_eStreamWaiting = 4;

struct SND_tdstStreamChunkNode
{
    u8* pBuffer;
    SND_tdstStreamChunkNode* pNext;
};

class SndStrmReader
{
public:
    SndStrmReader();
    virtual ~SndStrmReader();

    virtual s32 Open(const char* szName) = 0;
    virtual s32 Close(s32 lHandle) = 0;
    virtual u32 GetSize(s32 lHandle) = 0;
    virtual s32 QueueRead(s32 lHandle, u32 ulOffset, u32 ulSize, void* pBuffer) = 0;
    // 0 while the read is pending, the bytes once it completed, -1 when no read
    // is outstanding or it brought nothing.
    virtual s32 PollRead(s32 lHandle) = 0;
    virtual void* AllocChunk() = 0;
    virtual void FreeChunk(void* pBuffer) = 0;
    virtual void CopyData(void* pDestination, const void* pSource, u32 ulCount) = 0;

    // Opens the file and targets the range from ulOffset; -1 when it does not open.
    s32 Start(const char* szName, u32 ulOffset, u32 ulPrefetch);
    // Releases every chunk, closes the file and zeroes the reader.
    void Stop();
    // Collects completed reads and issues the next; -1 without a file.
    s32 Pump();
    // Delivers up to ulSize bytes once the initial fill has arrived.
    u32 Read(void* pDestination, u32 ulSize);
    bool NeedsPrefetch() const;
    // Re-targets the reader to another range of the same file.
    void Retarget(u32 ulOffset, u32 ulSize);

    SND_tdstStreamChunkNode* pChunks = nullptr;
    u32 ulHeadOffset = 0;
    u32 ulInitialFill = 0;
    u32 ulPrefetchSize = 0;
    u32 ulAvailable = 0;
    u32 ulRequestBudget = 0;
    s32 lFileHandle = -1;
    u32 ulFilePosition = 0;
    u32 ulRemaining = 0;
    u32 ulLength = 0;
    u32 ulBaseOffset = 0;
    u32 ulReceived = 0;
    // Bytes in the last chunk, whether a read is in flight, and whether one failed.
    u32 ulTailFill = 0;
    bool bOutstanding = false;
    bool bFailed = false;

private:
    s32 IssueRead();
    SND_tdstStreamChunkNode* Tail() const;
    void FreeHeadChunk();
};

// The concrete reader over the streaming file cache; its key is its address.
class SndStrmCacheReader final : public SndStrmReader
{
public:
    ~SndStrmCacheReader() override;
    s32 Open(const char* szName) override;
    s32 Close(s32 lHandle) override;
    u32 GetSize(s32 lHandle) override;
    s32 QueueRead(s32 lHandle, u32 ulOffset, u32 ulSize, void* pBuffer) override;
    s32 PollRead(s32 lHandle) override;
    void* AllocChunk() override;
    void FreeChunk(void* pBuffer) override;
    void CopyData(void* pDestination, const void* pSource, u32 ulCount) override;

private:
    u32 Key() const;
};

struct SndStrmFile
{
    s32 lState; // a request is taken in state 0 or 2
    u32 ulRequestSize;
    u32 ulRequestOffset;
    SndStrmCacheReader Reader;
    char szName[SND_C_ulStreamNameSize];
    s32 lFlag;
};

// A stream file handle is its object; null and this value mean none.
#define SND_C_pNoStream (reinterpret_cast<SndStrmFile*>(intptr_t(-1)))

extern SndStrmFile* GStreamRegistry[SND_C_ulStreamRegistrySize];
extern u32 GStreamRegistryCount;

// Keeps the prefetch length for later opens (a warning, code 8, when 70 % of
// it exceeds the limit), clears the registry, starts the streaming cache.
void SND_fn_vInitStreamFiles(u32 ulPrefetchLength, float fLimit);
void SND_fn_vDesInitStreamFiles();
// The prefetch size of a stream of that data rate (bytes per second, or -2).
u32 SND_fn_ulStreamPrefetchSize(s32 lDataRate, u32 ulPrefetchLength);
// A stream file on the named sound file, or SND_C_pNoStream.
SndStrmFile* SND_fn_pOpenStreamSnd(const char* szName, s32 lDataRate);
void SND_fn_vRequestStreamAsyncSnd(SndStrmFile* pStream, u32 ulOffset, u32 ulSize);
// Pumps, then delivers at most ulSize bytes: status 1 once nothing remains,
// else 4 when nothing came, 3 when a read of the range failed, else 0.
s32 SND_fn_eSynchStreamAsyncSnd(SndStrmFile* pStream, u32 ulSize, void* pDestination, u32* pDelivered);
bool SND_fn_bIsEndOfStreamSnd(SndStrmFile* pStream);
void SND_fn_vResetStreamSnd(SndStrmFile* pStream);
void SND_fn_vCloseStreamSnd(SndStrmFile* pStream);
bool SND_fn_bIsAnyStreamPrefetching();
void SND_fn_vPumpPrefetchingStreams();

// The chunk pool: a chunk (its data bytes) or null; chunks ever obtained.
void* SND_fn_pAllocStreamChunk();
void SND_fn_vFreeStreamChunk(void* pBuffer);
u32 SND_fn_ulStreamChunksObtained();
// Forgets the pool after the heap its chunks came from was reset.
void SND_fn_vForgetStreamChunks();
