/*
 * Keeps sound data in reusable buffers and reads them back as one run of bytes. A pool hands out a
 * buffer marked in use, lPush queues it once it holds data, and eRead copies from the front and
 * marks each emptied buffer as not in use, which lets the pool hand it out again. The queue holds
 * only the buffers' addresses, so the pools must outlive it.
 */
#include "sound/zuna/sources/snd_byte_queue.h"

#include "core/base/address_word.h"
#include "sound/zuna/base/snd_memory.h"
#include "sound/zuna/sources/snd_source.h"

SndBufferRecord::SndBufferRecord(u32 ulSize, s32 lBufferKey) : lKey(lBufferKey)
{
    // Only records with key -1 own a memory block; with another key no memory is allocated here,
    // and the destructor frees none.
    if (lKey != -1) return;
    // A size of 0 still allocates one byte, but the capacity stays 0.
    pData = static_cast<u8*>(SND_fn_pAlloc(ulSize ? ulSize : 1));
    ulCapacity = ulSize;
    lInUse = 1;
}

void SndBufferRecord::vSetInUse(s32 lFlag)
{
    lInUse = lFlag;
}

SndBufferRecord::~SndBufferRecord()
{
    if (pData && lKey == -1) SND_fn_vFree(pData);
}

void* SndBufferRecord::operator new(size_t Size) noexcept
{
    return SND_fn_pAllocObject(Size);
}

void SndBufferRecord::operator delete(void* pBlock) noexcept
{
    SND_fn_vFreeObject(pBlock);
}

void SndChunkBuffer::vSetInUse(s32 lFlag)
{
    SndBufferRecord::vSetInUse(lFlag);
    // Rewinding on both taking and releasing means that a buffer is always empty when handed out.
    ulReadPos = 0;
    ulEnd = 0;
}

SndBufferPool::~SndBufferPool()
{
    // Records still in use are deleted as well.
    while (!Records.IsEmpty())
        delete Records.PopFront();
    ulTotalBytes = 0;
}

SndBufferRecord* SndBufferPool::pAcquire(u32 ulSize, s32 lKey)
{
    for (auto* N = Records.Head(); N; N = N->pNext)
    {
        SndBufferRecord* pRecord = N->Value;
        // The first idle record that is large enough wins, not the best fit: a request for 100
        // bytes may take one of 4096. The key must match exactly.
        if (!pRecord->lInUse && pRecord->ulCapacity >= ulSize && pRecord->lKey == lKey)
        {
            pRecord->vSetInUse(1);
            return pRecord;
        }
    }
    SndBufferRecord* pRecord = new SndBufferRecord(ulSize, lKey);
    if (!pRecord) return nullptr;
    Records.PushBack(pRecord);
    // Counted only for new records; reusing one adds nothing.
    ulTotalBytes += ulSize;
    pRecord->vSetInUse(1);
    return pRecord;
}

// The downcast holds because this pool's pAcquire adds nothing but SndChunkBuffer objects to
// Records.
SndChunkBuffer* SndChunkPool::pFindFree(u32 ulSize, s32 lKey)
{
    for (auto* N = Records.Head(); N; N = N->pNext)
    {
        SndBufferRecord* pRecord = N->Value;
        if (!pRecord->lInUse && pRecord->ulCapacity >= ulSize && pRecord->lKey == lKey)
            return static_cast<SndChunkBuffer*>(pRecord);
    }
    return nullptr;
}

SndBufferRecord* SndChunkPool::pAcquire(u32 ulSize, s32 lKey)
{
    SndChunkBuffer* pBuffer = pFindFree(ulSize, lKey);
    if (pBuffer)
    {
        pBuffer->vSetInUse(1);
        return pBuffer;
    }
    pBuffer = new SndChunkBuffer(ulSize, lKey);
    if (!pBuffer) return nullptr;
    Records.PushBack(pBuffer);
    pBuffer->vSetInUse(1);
    return pBuffer;
}

namespace
{
SndChunkBuffer* FrontBuffer(TValueQueue& Queue)
{
    // Entries are addresses stored as 32-bit words; the queue must not be empty.
    return appWordToPointer<SndChunkBuffer>(*static_cast<u32*>(Queue.pFront()));
}
} // namespace

SndByteQueue::~SndByteQueue()
{
    vClear();
}

void SndByteQueue::vClear()
{
    while (!bIsEmpty())
    {
        // Released before the pop, because the buffer is reached through the front entry.
        FrontBuffer(*this)->vSetInUse(0);
        vPop();
    }
    lQueuedBytes = 0;
    lBytesToEnd = -1;
}

void* SndByteQueue::operator new[](size_t Size) noexcept
{
    return SND_fn_pAllocObject(Size);
}

void SndByteQueue::operator delete[](void* pBlock) noexcept
{
    SND_fn_vFreeObject(pBlock);
}

s32 SndByteQueue::lPush(SndChunkBuffer* pBuffer, bool bIsLast)
{
    lQueuedBytes += static_cast<s32>(pBuffer->ulEnd - pBuffer->ulReadPos);
    vPush(appPointerToWord(pBuffer));
    // The mark includes the buffer just added: 300 bytes queued and a last buffer of 100 give 400.
    // While one end is pending, a further one is not recorded.
    if (bIsLast && lBytesToEnd == -1) lBytesToEnd = lQueuedBytes;
    return 0;
}

s32 SndByteQueue::eRead(void* pDestination, u32 ulLength, u32* pCount)
{
    u32 ulTake;
    // With no end marked, a read gets everything or nothing: 200 bytes asked with 100 queued gives
    // a count of 0 and C_STARVING, and the queue is unchanged. With an end marked, it gets what is
    // left up to that end.
    if (lBytesToEnd == -1)
    {
        if (lQueuedBytes < 0 || static_cast<u32>(lQueuedBytes) < ulLength)
        {
            *pCount = 0;
            return C_STARVING;
        }
        ulTake = ulLength;
    }
    else
        ulTake = static_cast<u32>(lBytesToEnd) < ulLength ? static_cast<u32>(lBytesToEnd) : ulLength;

    *pCount = ulTake;
    u8* pOut = static_cast<u8*>(pDestination);
    // One read may span buffers: 150 bytes from two full ones of 100 empties and releases the
    // first, then leaves the second at read position 50.
    for (u32 ulLeft = ulTake; ulLeft > 0 && !bIsEmpty();)
    {
        SndChunkBuffer* pBuffer = FrontBuffer(*this);
        const u32 ulHere = pBuffer->ulEnd - pBuffer->ulReadPos;
        const u32 ulCopy = ulHere < ulLeft ? ulHere : ulLeft;
        SND_fn_vCopyMemory(pOut, pBuffer->pData + pBuffer->ulReadPos, ulCopy);
        pBuffer->ulReadPos += ulCopy;
        pOut += ulCopy;
        ulLeft -= ulCopy;
        if (pBuffer->ulReadPos == pBuffer->ulEnd)
        {
            vPop();
            pBuffer->vSetInUse(0);
        }
    }
    lQueuedBytes -= static_cast<s32>(ulTake);
    if (lBytesToEnd != -1)
    {
        lBytesToEnd -= static_cast<s32>(ulTake);
        // The end is reported together with its last bytes: 300 left and 500 asked gives a count
        // of 300 and C_END_OF_STREAM. Setting the mark back to -1 lets data queued after it be
        // read as a new stream.
        if (lBytesToEnd == 0)
        {
            lBytesToEnd = -1;
            return C_END_OF_STREAM;
        }
    }
    return C_OK;
}
