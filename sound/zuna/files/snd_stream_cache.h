// The streaming file cache: streamed sounds read from the disc while they
// play. Up to ten stream files stay open, keyed by their names; every read
// goes into one queue of asynchronous operations, of which only the head is
// worked on, a step at a time, once per sound-renderer frame. So at most one
// asynchronous call is in flight at a time (one per file at most), and the
// game thread never waits on the disc but for the 500 µs poll sleeps.
//
// The tables are fixed (10 files, 64 operations) and never allocate.
// Everything runs on the game thread. The interface is declared with the
// rest of the upper half (interface.h); this header adds the tables.
#pragma once

#include "sound/zuna/base/interface.h"

constexpr u32 SND_C_ulCachedFiles = 10;
constexpr u32 SND_C_ulCacheOperations = 64;
constexpr u32 SND_C_ulCachedNameSize = 256;
// A failed seek or read is issued at most this often before the operation
// completes with no bytes.
constexpr s32 SND_C_lCacheAttempts = 4;
constexpr u32 SND_C_ulFreedOperationKey = 0xDEADBEEF;

enum SND_eCacheOperationState : s32
{
    SND_E_CacheFree = 0,
    SND_E_CacheOpening = 1,
    SND_E_CacheReading = 2,
    SND_E_CacheSeeking = 3,
    SND_E_CacheQueued = 4,
    SND_E_CacheDone = 5,
};

struct SND_tdstCachedFile
{
    u32 ulNameHash;                      // 0xFFFFFFFF when free
    s32 lHandle;                         // -1 when free
    s32 lPosition;                       // after the last completed read; -1 when not known
    u8 ucReady;                          // the asynchronous open has completed
    u8 ucFailed;                         // it completed with an error: reads fail at once
    char szName[SND_C_ulCachedNameSize]; // upper-cased
};

struct SND_tdstCacheOperation
{
    s32 lState;
    s32 lHandle;
    s32 lOffset;
    s32 lSize; // requested; once done, the bytes read
    void* pBuffer;
    u32 ulStartTime;
    s32 lPollStatus;
    u32 ulKey;
    SND_tdstCacheOperation* pNext;
    s32 lAttempts;    // issues of the current seek or read
    s32 lIssueResult; // the console's refusal of the last issue, else 0
};

extern SND_tdstCachedFile GCachedFiles[SND_C_ulCachedFiles];
extern SND_tdstCacheOperation GCacheOperations[SND_C_ulCacheOperations];
extern SND_tdstCacheOperation* GCacheQueue;

// ELF hash of the upper-cased name; null and "" hash to 0.
u32 StreamingCache_HashName(const char* szName);
// Empties the queue, waits for every cached file and frees every operation.
void StreamingCache_WaitAllAndReset();
// The second entry point of CloseAll.
void StreamingCache_Shutdown();
