/*
 * Checks how queued chunks are read as one run of bytes and how their buffers go back to the pool.
 * Filled acquires a buffer, which stays in use until the queue has read it through or is
 * destroyed. Each test declares the pool before the queue, so the queue is destroyed first and can
 * still release its buffers.
 */
#include "sound/zuna/base/tests/support/sound_fixture.h"
#include "sound/zuna/sources/snd_byte_queue.h"
#include "sound/zuna/sources/snd_source.h"

#include <vector>

namespace
{
using ByteQueue = SoundTest;

// A filled buffer from the pool: Count bytes counting up from First.
SndChunkBuffer* Filled(SndChunkPool& Pool, u32 ulCount, u8 ucFirst)
{
    // Key -1 is required: a record of another key has no data to write to.
    auto* pBuffer = static_cast<SndChunkBuffer*>(Pool.pAcquire(ulCount, -1));
    for (u32 i = 0; i < ulCount; ++i)
        pBuffer->pData[i] = static_cast<u8>(ucFirst + i);
    // An acquired buffer starts with ulEnd 0, so the filled length has to be set by hand.
    pBuffer->ulEnd = ulCount;
    return pBuffer;
}

TEST_F(ByteQueue, WholeRequestsUntilTheEndIsKnownThenUpToTheEnd)
{
    SndChunkPool Pool;
    SndByteQueue Queue;
    SndChunkBuffer* pFirst = Filled(Pool, 120, 0);
    Queue.lPush(pFirst, false);
    Queue.lPush(Filled(Pool, 80, 120), false);
    std::vector<u8> Out(400, 0xEE);
    // A nonzero start value shows that eRead writes 0 even when it starves.
    u32 ulCount = 99;
    // Only 200 bytes are queued and no last buffer is known, so a request for 400 takes nothing.
    EXPECT_EQ(Queue.eRead(Out.data(), 400, &ulCount), C_STARVING);
    EXPECT_EQ(ulCount, 0u);
    EXPECT_EQ(Out[0], 0xEE);

    // Across the first buffer, which goes back to the pool.
    EXPECT_EQ(Queue.eRead(Out.data(), 150, &ulCount), C_OK);
    EXPECT_EQ(ulCount, 150u);
    for (u32 i = 0; i < 150; ++i)
        ASSERT_EQ(Out[i], static_cast<u8>(i));
    EXPECT_EQ(pFirst->lInUse, 0);
    // The read took all 120 bytes of the first buffer and 30 of the second's 80.
    EXPECT_EQ(Queue.lQueuedBytes, 50);

    // 50 left plus a last buffer of 100: a request of 400 gives the 150.
    Queue.lPush(Filled(Pool, 100, 200), true);
    EXPECT_EQ(Queue.lBytesToEnd, 150);
    EXPECT_EQ(Queue.eRead(Out.data(), 400, &ulCount), C_END_OF_STREAM);
    EXPECT_EQ(ulCount, 150u);
    EXPECT_EQ(Out[0], 150);
    // The last buffer counts from 200, so its byte 99 is 299, which wraps to 43 in a u8.
    EXPECT_EQ(Out[149], static_cast<u8>(299));
    EXPECT_EQ(Queue.lBytesToEnd, -1);
    EXPECT_EQ(Queue.lQueuedBytes, 0);
    EXPECT_TRUE(Queue.bIsEmpty());
    // Reporting the end also clears it, so the emptied queue starves again instead of repeating
    // the end.
    EXPECT_EQ(Queue.eRead(Out.data(), 1, &ulCount), C_STARVING);
}

TEST_F(ByteQueue, ThreeHundredBytes)
{
    SndChunkPool Pool;
    SndByteQueue Queue;
    Queue.lPush(Filled(Pool, 200, 0), false);
    Queue.lPush(Filled(Pool, 100, 0), false);
    std::vector<u8> Out(400);
    u32 ulCount = 7;
    EXPECT_EQ(Queue.eRead(Out.data(), 400, &ulCount), C_STARVING);
    EXPECT_EQ(ulCount, 0u);
    // Asking for exactly what is queued is a whole request: C_OK, not an end, since no buffer was
    // marked last.
    EXPECT_EQ(Queue.eRead(Out.data(), 300, &ulCount), C_OK);
    EXPECT_EQ(ulCount, 300u);
    EXPECT_EQ(Queue.lBytesToEnd, -1);

    // 200 queued, then a last chunk of 100: 300 in all.
    Queue.lPush(Filled(Pool, 200, 0), false);
    Queue.lPush(Filled(Pool, 100, 0), true);
    EXPECT_EQ(Queue.eRead(Out.data(), 400, &ulCount), C_END_OF_STREAM);
    EXPECT_EQ(ulCount, 300u);
    EXPECT_EQ(Queue.lBytesToEnd, -1);
}

TEST_F(ByteQueue, PoolReusesFreeBuffersOfTheKeyWithRoom)
{
    SndChunkPool Pool;
    SndBufferRecord* pBig = Pool.pAcquire(4096, -1);
    ASSERT_NE(pBig, nullptr);
    EXPECT_EQ(pBig->ulCapacity, 4096u);
    EXPECT_EQ(pBig->lInUse, 1);
    SndBufferRecord* pSmall = Pool.pAcquire(1000, -1);
    EXPECT_NE(pSmall, pBig); // the 4096 one is in use
    EXPECT_EQ(Pool.Records.Count(), 2);
    pBig->vSetInUse(0);
    EXPECT_EQ(Pool.pAcquire(1000, -1), pBig);
    EXPECT_EQ(pBig->lKey, -1);
    pBig->vSetInUse(0);
    // The free record holds 4096 bytes, too few for 5000, so the pool grows to a third record.
    SndBufferRecord* pNew = Pool.pAcquire(5000, -1);
    EXPECT_NE(pNew, pBig);
    EXPECT_EQ(pNew->ulCapacity, 5000u);
    EXPECT_EQ(Pool.Records.Count(), 3);
    EXPECT_EQ(Pool.pFindFree(100, -1), pBig);
    // pBig is free and large enough, but its key is -1, so a search for key 5 passes it over.
    EXPECT_EQ(Pool.pFindFree(100, 5), nullptr);

    // A record of another key owns no data.
    SndBufferRecord* pKeyed = Pool.pAcquire(64, 5);
    EXPECT_EQ(pKeyed->pData, nullptr);
    EXPECT_EQ(pKeyed->ulCapacity, 0u);
}

TEST_F(ByteQueue, BasePoolCountsTheBytesItCreates)
{
    SndBufferPool Pool;
    SndBufferRecord* pFirst = Pool.pAcquire(256, -1);
    pFirst->vSetInUse(0);
    EXPECT_EQ(Pool.pAcquire(100, -1), pFirst);
    Pool.pAcquire(300, -1);
    // 256 + 300: the request for 100 reused the first record and added nothing.
    EXPECT_EQ(Pool.ulTotalBytes, 556u);
}

TEST_F(ByteQueue, DestroyingAQueueLeavesItsBuffersFreeInThePool)
{
    SndChunkPool Pool;
    SndChunkBuffer* pBuffer;
    {
        SndByteQueue Queue;
        pBuffer = Filled(Pool, 64, 1);
        Queue.lPush(pBuffer, false);
    }
    EXPECT_EQ(pBuffer->lInUse, 0);
    EXPECT_NE(pBuffer->pData, nullptr);
    EXPECT_EQ(Pool.pAcquire(64, -1), pBuffer);
    // Acquiring the buffer again resets its fill mark from 64 to 0, while the data block is kept.
    EXPECT_EQ(pBuffer->ulEnd, 0u);
}
} // namespace
