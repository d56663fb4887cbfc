// Reusable buffers and the per-track byte queue of the multitrack stream
// source. Every chunk the source reads is split into one piece per track; a
// piece goes into a buffer taken from a pool and is queued on its track's
// byte queue, which the track's decoder reads like a byte stream. A buffer
// read out goes back to its pool (marked free, never freed) for the next
// chunk. Game thread only.
#pragma once

#include "core/base/core_types.h"
#include "sound/zuna/base/snd_list.h"
#include "sound/zuna/base/snd_value_queue.h"

#include <cstddef>

// A buffer of the pools. Records made with key -1 own a data block of their
// capacity; other keys get none.
class SndBufferRecord
{
public:
    SndBufferRecord(u32 ulSize, s32 lBufferKey);
    SndBufferRecord(const SndBufferRecord&) = delete;
    SndBufferRecord& operator=(const SndBufferRecord&) = delete;
    virtual void vSetInUse(s32 lFlag);
    virtual ~SndBufferRecord();

    // Records live in sound memory; a failed allocation yields null.
    static void* operator new(size_t Size) noexcept;
    static void operator delete(void* pBlock) noexcept;

    u8* pData = nullptr;
    u32 ulCapacity = 0;
    s32 lInUse = 0;
    s32 lKey;
};

// A buffer with the bytes filled (end) and the bytes already read (readPos).
class SndChunkBuffer : public SndBufferRecord
{
public:
    using SndBufferRecord::SndBufferRecord;
    // Also empties the buffer.
    void vSetInUse(s32 lFlag) override;

    u32 ulReadPos = 0;
    u32 ulEnd = 0;
};

// A pool of buffer records; the pool owns and destroys them.
class SndBufferPool
{
public:
    SndBufferPool() = default;
    SndBufferPool(const SndBufferPool&) = delete;
    SndBufferPool& operator=(const SndBufferPool&) = delete;
    virtual ~SndBufferPool();
    // The first free record of the key with room for the size, now in use;
    // without one, a new record of exactly the size. Null when no record can
    // be made.
    virtual SndBufferRecord* pAcquire(u32 ulSize, s32 lKey);

    SndList<SndBufferRecord*> Records;
    u32 ulTotalBytes = 0; // bytes of the records this pool created
};

// The pool of chunk buffers.
class SndChunkPool : public SndBufferPool
{
public:
    SndBufferRecord* pAcquire(u32 ulSize, s32 lKey) override;
    // The first record in list order that is free, has the key and room for
    // the size; null when none.
    virtual SndChunkBuffer* pFindFree(u32 ulSize, s32 lKey);
};

// A queue of filled chunk buffers read as one run of bytes.
class SndByteQueue : public TValueQueue
{
public:
    SndByteQueue() = default;
    // Every queued buffer goes back to its pool.
    ~SndByteQueue() override;

    static void* operator new[](size_t Size) noexcept;
    static void operator delete[](void* pBlock) noexcept;

    // Queues the unread bytes of the buffer; the last buffer of the track
    // fixes where the track ends.
    s32 lPush(SndChunkBuffer* pBuffer, bool bIsLast);
    // Before the end is known, all of the length or nothing (C_STARVING);
    // afterwards up to the end, the last bytes with C_END_OF_STREAM. Buffers
    // read out go back to their pool.
    s32 eRead(void* pDestination, u32 ulLength, u32* pCount);
    // Empty again, every queued buffer back to its pool.
    void vClear() override;

    s32 lQueuedBytes = 0;
    s32 lBytesToEnd = -1; // -1 until the last buffer is queued
};
