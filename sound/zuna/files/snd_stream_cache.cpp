/*
 * Reads files for streamed sounds through a table of open files and a first-in, first-out list of
 * operations. StreamingCache_OpenFile returns a handle while its open may still be running,
 * StreamingCache_QueueRead appends an operation, and StreamingCache_Poll takes the head from
 * queued through opening, seeking and reading to done. The caller collects the byte count by key
 * with StreamingCache_GetReadResult, and that frees the operation. A file's entry keeps its
 * settled open and its position between operations, so that consecutive reads need no seek.
 * StreamingCache_Init comes first, since it marks the entries free.
 */
#include "sound/zuna/files/snd_stream_cache.h"

#include "core/io/file_io.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/files/snd_file.h"

#include "platform/host/files/psp_io.h"
#include "platform/host/kernel/psp_kernel.h"

#include <cctype>
#include <cstring>

SND_tdstCachedFile GCachedFiles[SND_C_ulCachedFiles];
SND_tdstCacheOperation GCacheOperations[SND_C_ulCacheOperations];
SND_tdstCacheOperation* GCacheQueue = nullptr;

namespace
{
constexpr SceUInt kPollSleepMicroseconds = 500;
constexpr s32 kAsyncPriority = 16;

void FreeFile(SND_tdstCachedFile& File)
{
    // Free entries hash to 0xFFFFFFFF, which no name reaches by way of the empty name (0).
    File.ulNameHash = 0xFFFFFFFFu;
    File.lHandle = -1;
    File.lPosition = 0;
    File.ucReady = 0;
    File.ucFailed = 0;
    File.szName[0] = '\0';
}

// The operation must be off the queue by now: clearing pNext on a linked one would cut off the
// operations behind it.
void FreeOperation(SND_tdstCacheOperation& Operation)
{
    Operation.lState = SND_E_CacheFree;
    Operation.lHandle = -1;
    Operation.ulKey = SND_C_ulFreedOperationKey;
    Operation.pNext = nullptr;
}

SND_tdstCachedFile* FindFile(s32 lHandle)
{
    for (SND_tdstCachedFile& File : GCachedFiles)
        if (File.lHandle != -1 && File.lHandle == lHandle) return &File;
    return nullptr;
}

void Unlink(SND_tdstCacheOperation* pOperation)
{
    // Walking the addresses of the links lets the head be removed like the others, by writing
    // GCacheQueue itself. An operation that is done is no longer linked, and the queue stays as it
    // is.
    for (SND_tdstCacheOperation** ppAt = &GCacheQueue; *ppAt; ppAt = &(*ppAt)->pNext)
        if (*ppAt == pOperation)
        {
            *ppAt = pOperation->pNext;
            pOperation->pNext = nullptr;
            return;
        }
}

void MarkIssued(SND_tdstCacheOperation* pOperation, s32 lState, s32 lIssued)
{
    pOperation->lState = lState;
    pOperation->ulStartTime = sceKernelGetSystemTimeLow();
    pOperation->lPollStatus = 1;
    pOperation->lIssueResult = lIssued < 0 ? lIssued : 0;
    ++pOperation->lAttempts;
}

void IssueSeek(SND_tdstCacheOperation* pOperation)
{
    MarkIssued(pOperation, SND_E_CacheSeeking,
               sceIoLseekAsync(pOperation->lHandle, SceOff(pOperation->lOffset), PSP_SEEK_SET));
}

void IssueRead(SND_tdstCacheOperation* pOperation)
{
    // The console reads from the file's current position, so the file must already stand at
    // lOffset, by a seek or by its known position.
    MarkIssued(pOperation, SND_E_CacheReading,
               sceIoReadAsync(pOperation->lHandle, pOperation->pBuffer, SceSize(pOperation->lSize)));
}

// Polls the head's call: false while busy, else true with its result. A call
// the console refused completes at once with the refusal.
bool PollHead(SND_tdstCacheOperation* pOperation, SceInt64* pResult)
{
    if (pOperation->lIssueResult < 0)
    {
        *pResult = pOperation->lIssueResult;
        pOperation->lIssueResult = 0;
        return true;
    }
    sceKernelDelayThread(kPollSleepMicroseconds);
    const s32 lPolled = sceIoPollAsync(pOperation->lHandle, pResult);
    pOperation->lPollStatus = lPolled;
    // The console answers 1 while the call is pending; a negative answer becomes the result, so
    // callers see one kind of failure.
    if (lPolled == 1) return false;
    if (lPolled < 0) *pResult = lPolled;
    return true;
}

// The head leaves the queue; the next queued operation becomes the head.
void CompleteHead(SND_tdstCacheOperation* pOperation)
{
    // The operation leaves the list but keeps its table entry and key, where
    // StreamingCache_GetReadResult finds it.
    GCacheQueue = pOperation->pNext;
    pOperation->pNext = nullptr;
    if (GCacheQueue && GCacheQueue->lState != SND_E_CacheQueued) SND_fn_vDebugPrint("Bad\n");
    pOperation->lState = SND_E_CacheDone;
}

// A read that cannot succeed completes with no bytes, which the stream reader
// takes as a failed read; the file's position is no longer known.
void FailHead(SND_tdstCacheOperation* pOperation, SND_tdstCachedFile* pFile)
{
    SND_fn_vReportError(13, "Streaming read failed.", 3);
    pOperation->lSize = 0;
    if (pFile) pFile->lPosition = -1;
    CompleteHead(pOperation);
}
} // namespace

u32 StreamingCache_HashName(const char* szName)
{
    if (!szName) return 0;
    u32 h = 0;
    for (const char* p = szName; *p; ++p)
    {
        const s8 c = s8(std::toupper(static_cast<unsigned char>(*p)));
        // Characters above 127 are sign-extended: 0xE9 adds 0xFFFFFFE9, which takes 23 away. "AB"
        // gives 0x41, then 0x410 + 0x42 = 0x452.
        h = (h << 4) + u32(s32(c));
        const u32 g = h & 0xF0000000u;
        if (g) h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

// Forgets open files without closing them, so StreamingCache_CloseAll has to come first when any
// are open.
s32 StreamingCache_Init()
{
    for (SND_tdstCacheOperation& Operation : GCacheOperations)
    {
        Operation = {};
        Operation.lHandle = -1;
    }
    for (SND_tdstCachedFile& File : GCachedFiles)
        FreeFile(File);
    GCacheQueue = nullptr;
    return 1;
}

// Names that differ in case alone share one entry and handle. 0 means failure; for a cached file
// the open's outcome may still be unknown on return, and a later failure shows up as failed reads.
s32 StreamingCache_OpenFile(const char* szName, u32)
{
    if (!szName || std::strlen(szName) >= SND_C_ulCachedNameSize)
    {
        SND_fn_vDebugPrint("open async %s as %s failed! %d\n", szName ? szName : "", "", -1);
        return 0;
    }
    char Upper[SND_C_ulCachedNameSize];
    std::strcpy(Upper, szName);
    for (char* p = Upper; *p; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
    const u32 ulHash = StreamingCache_HashName(Upper);
    // Two names of one hash are told apart by the names themselves.
    for (SND_tdstCachedFile& File : GCachedFiles)
        if (File.lHandle != -1 && File.ulNameHash == ulHash && std::strcmp(File.szName, Upper) == 0)
            return File.lHandle;

    char Path[SND_C_ulSoundPathSize];
    SND_fn_bBuildSoundPath(szName, Path, sizeof(Path));
    // The console's handles are never 0 here, so 0 is free to mean "no file".
    const s32 lHandle = Path[0] ? rkioOpenFileAsync(Path, PSP_O_RDONLY, 0) : -1;
    SND_fn_vDebugPrint("Uncached open '%s', result is %d\n", Path, lHandle);
    if (lHandle < 0)
    {
        SND_fn_vDebugPrint("open async %s as %s failed! %d\n", szName, Path, lHandle);
        return 0;
    }
    // A failed file's handle number has been given out again: that entry is stale.
    for (SND_tdstCachedFile& File : GCachedFiles)
        if (File.lHandle == lHandle && File.ucFailed) FreeFile(File);
    sceIoChangeAsyncPriority(lHandle, kAsyncPriority);
    for (SND_tdstCachedFile& File : GCachedFiles)
        if (File.lHandle == -1)
        {
            File.ulNameHash = ulHash;
            File.lHandle = lHandle;
            File.lPosition = 0;
            File.ucReady = 0;
            File.ucFailed = 0;
            std::strcpy(File.szName, Upper);
            return lHandle;
        }
    // The table is full, so nothing could record the open's outcome later: it is waited for here.
    // The handle stays uncached, seeks before its reads and is closed by StreamingCache_CloseFile.
    SceInt64 Result = -1;
    sceIoWaitAsync(lHandle, &Result);
    if (Result < 0)
    {
        SND_fn_vDebugPrint("open async %s as %s failed! %d\n", szName, Path, s32(Result));
        return 0;
    }
    return lHandle;
}

// Issues nothing itself; StreamingCache_Poll does so later, and pBuffer has to stay valid until
// the result is collected or StreamingCache_CloseFile cancels the key. A key should have one read
// at a time, since results are found in table order, not in queue order.
s32 StreamingCache_QueueRead(s32 lHandle, s32 lOffset, s32 lSize, void* pBuffer, u32 ulKey)
{
    for (SND_tdstCacheOperation& Operation : GCacheOperations)
        if (Operation.lState == SND_E_CacheFree)
        {
            Operation.lState = SND_E_CacheQueued;
            Operation.lHandle = lHandle;
            Operation.lOffset = lOffset;
            Operation.lSize = lSize;
            Operation.pBuffer = pBuffer;
            Operation.ulStartTime = sceKernelGetSystemTimeLow();
            Operation.lPollStatus = 1;
            Operation.ulKey = ulKey;
            Operation.pNext = nullptr;
            Operation.lAttempts = 0;
            Operation.lIssueResult = 0;
            SND_tdstCacheOperation** ppTail = &GCacheQueue;
            while (*ppTail)
                ppTail = &(*ppTail)->pNext;
            *ppTail = &Operation;
            return 1;
        }
    SND_fn_vDebugPrint("NO ROOM IN THE STREAMING CACHE ARRAY\n");
    SND_fn_vDebugPrint("can't alloc async op!\n");
    // The refusal is reported, so that the caller does not wait for a read that never comes.
    return 0;
}

void StreamingCache_Poll()
{
    // Here continue means that the head changed state without waiting, return that a console call
    // is pending. A read at offset 4096 of a ready file standing at 0 issues a seek in the first
    // call, and the read once the seek reports 4096; a later call collects the bytes and goes
    // straight on to the next operation.
    while (SND_tdstCacheOperation* pHead = GCacheQueue)
    {
        SND_tdstCachedFile* pFile = FindFile(pHead->lHandle);
        SceInt64 Result = 0;
        switch (pHead->lState)
        {
        case SND_E_CacheQueued:
            if (pFile && pFile->ucFailed)
            {
                FailHead(pHead, pFile);
                continue;
            }
            if (pFile && !pFile->ucReady)
            {
                // The open was started by StreamingCache_OpenFile; its result must be collected
                // before the file can take another call.
                pHead->lState = SND_E_CacheOpening;
                continue;
            }
            pHead->lAttempts = 0;
            // An uncached handle has no known position: it always seeks.
            if (!pFile || pFile->lPosition != pHead->lOffset)
                IssueSeek(pHead);
            else
                IssueRead(pHead);
            return;
        case SND_E_CacheOpening:
            SND_fn_vDebugPrint("Polling Open for fd %d\n", pHead->lHandle);
            if (!pFile)
            {
                // The file was closed under the operation: it is read uncached.
                pHead->lState = SND_E_CacheQueued;
                continue;
            }
            if (!PollHead(pHead, &Result)) return;
            pHead->lState = SND_E_CacheQueued;
            if (Result == pHead->lHandle)
                pFile->ucReady = 1;
            else
            {
                // The cache cannot recover a file whose open failed: its reads fail.
                pFile->ucFailed = 1;
                SND_fn_vReportError(12, pFile->szName, 3);
            }
            continue;
        case SND_E_CacheSeeking:
            if (!PollHead(pHead, &Result)) return;
            // An absolute seek reports the new position, so any other value counts as failed. With
            // a limit of 4, the fourth bad result ends the operation.
            if (Result == pHead->lOffset)
            {
                pHead->lAttempts = 0;
                IssueRead(pHead);
            }
            else if (pHead->lAttempts >= SND_C_lCacheAttempts)
            {
                FailHead(pHead, pFile);
                continue;
            }
            else
                IssueSeek(pHead);
            return;
        case SND_E_CacheReading:
            if (!PollHead(pHead, &Result)) return;
            if (Result > 0 && Result <= pHead->lSize)
            {
                // A short read is a success: of 4096 bytes asked for at offset 8192, 1000 received
                // give lSize 1000 and position 9192, and the stream reader asks for the rest
                // itself.
                pHead->lSize = s32(Result);
                CompleteHead(pHead);
                if (pFile) pFile->lPosition = pHead->lOffset + pHead->lSize;
                continue;
            }
            // A failed, empty or oversized read is issued again, a bounded number of times.
            if (pHead->lAttempts >= SND_C_lCacheAttempts)
            {
                FailHead(pHead, pFile);
                continue;
            }
            IssueRead(pHead);
            return;
        case SND_E_CacheDone:
            return;
        default:
            SND_fn_vDebugPrint("Should never happen....\n");
            return;
        }
    }
}

// Returns 0 while the read is pending. 1 means done, or that no operation has this key; in that
// case *pBytes is left untouched, so the caller presets it.
s32 StreamingCache_GetReadResult(u32 ulKey, s32* pBytes)
{
    for (SND_tdstCacheOperation& Operation : GCacheOperations)
    {
        if (Operation.lState == SND_E_CacheFree || Operation.ulKey != ulKey) continue;
        if (Operation.lState != SND_E_CacheDone)
        {
            *pBytes = 0;
            return 0;
        }
        *pBytes = Operation.lSize;
        FreeOperation(Operation);
        return 1;
    }
    return 1;
}

void StreamingCache_CloseFile(s32 lHandle, u32 ulKey)
{
    for (SND_tdstCacheOperation& Operation : GCacheOperations)
    {
        if (Operation.lState == SND_E_CacheFree || Operation.ulKey != ulKey) continue;
        if (Operation.lState == SND_E_CacheSeeking || Operation.lState == SND_E_CacheReading)
        {
            SceInt64 Result;
            // The console may still be writing into the operation's buffer, so the call is waited
            // out first. An operation in the opening state needs no wait: the file keeps ucReady
            // 0, and its next operation collects the open.
            sceIoWaitAsync(Operation.lHandle, &Result);
            // The cancelled call moved the file: the next read must seek.
            if (SND_tdstCachedFile* pFile = FindFile(Operation.lHandle)) pFile->lPosition = -1;
        }
        Unlink(&Operation);
        FreeOperation(Operation);
    }
    // A cached file stays open for the next stream of the same name; just an uncached handle is
    // closed here.
    if (FindFile(lHandle)) return;
    SND_fn_vDebugPrint("UNCACHED CLOSE %d\n", lHandle);
    SceInt64 Result;
    sceIoWaitAsync(lHandle, &Result);
    sceIoCloseAsync(lHandle);
    sceIoWaitAsync(lHandle, &Result);
}

void StreamingCache_CloseAll()
{
    for (SND_tdstCachedFile& File : GCachedFiles)
    {
        if (File.lHandle == -1) continue;
        // A failed open left no handle to close.
        if (!File.ucFailed)
        {
            SceInt64 Result;
            sceIoWaitAsync(File.lHandle, &Result);
            sceIoCloseAsync(File.lHandle);
            sceIoWaitAsync(File.lHandle, &Result);
        }
        FreeFile(File);
    }
}

void StreamingCache_Shutdown()
{
    StreamingCache_CloseAll();
}

void StreamingCache_WaitAllAndReset()
{
    GCacheQueue = nullptr;
    for (SND_tdstCachedFile& File : GCachedFiles)
    {
        if (File.lHandle == -1 || File.ucFailed) continue;
        SceInt64 Result = 0;
        // A non-zero answer means that no result was collected, so the entry keeps its state.
        if (sceIoWaitAsync(File.lHandle, &Result) != 0) continue;
        // What was collected here no poll will see: an open settles, a read moved the file.
        if (!File.ucReady) (Result == File.lHandle ? File.ucReady : File.ucFailed) = 1;
        File.lPosition = -1;
    }
    // Results not yet collected are dropped too: StreamingCache_GetReadResult then returns 1 with
    // the byte count untouched, which SndStrmCacheReader::PollRead turns into -1.
    for (SND_tdstCacheOperation& Operation : GCacheOperations)
        FreeOperation(Operation);
}
