/*
 * Checks the engine's value queue and its pointer list: order of values, links between nodes, and
 * the return of all nodes to the sound pool. The fixture turns a failed engine check into an
 * exception, which is how popping from an empty container is tested.
 */
#include "sound/zuna/base/snd_list.h"
#include "sound/zuna/base/snd_value_queue.h"
#include "sound/zuna/base/tests/support/sound_fixture.h"

namespace
{
using ValueQueue = SoundTest;

u32 Front(TValueQueue& Queue)
{
    // The queue must hold a value, since pFront gives null when it is empty.
    return *static_cast<u32*>(Queue.pFront());
}

TEST_F(ValueQueue, FirstInFirstOut)
{
    TValueQueue Queue;
    EXPECT_TRUE(Queue.bIsEmpty());
    EXPECT_EQ(Queue.pFront(), nullptr);
    Queue.vClear();
    for (u32 V : {1u, 2u, 3u})
        Queue.vPush(V);
    EXPECT_EQ(Front(Queue), 1u);
    Queue.vPop();
    EXPECT_EQ(Front(Queue), 2u);
    EXPECT_EQ(Queue.lGetSize(), 0);
    Queue.vPop();
    Queue.vPop();
    EXPECT_TRUE(Queue.bIsEmpty());
    Queue.vPush(4);
    EXPECT_EQ(Front(Queue), 4u);
    Queue.vClear();
    EXPECT_TRUE(Queue.bIsEmpty());
    EXPECT_THROW(Queue.vPop(), FFatalCheckFailed);
}

// A queue that reports empty after two values: push and clear use its answer.
class TwoValueQueue : public TValueQueue
{
public:
    bool bIsEmpty() override { return Pops >= 2 || TValueQueue::bIsEmpty(); }
    void vPop() override
    {
        ++Pops;
        TValueQueue::vPop();
    }
    s32 Pops = 0;
};

TEST_F(ValueQueue, ClearGoesThroughTheVirtualTable)
{
    TwoValueQueue Queue;
    for (u32 V : {1u, 2u, 3u})
        Queue.vPush(V);
    // Pops 1 and 2, then the override reports empty and the clearing stops with 3 still queued.
    Queue.vClear();
    EXPECT_EQ(Queue.Pops, 2);
    EXPECT_EQ(Front(Queue), 3u);
}

TEST_F(ValueQueue, DestroyingAFullQueueFreesItsNodes)
{
    {
        TValueQueue Queue;
        for (u32 V = 0; V < 100; ++V)
            Queue.vPush(V);
    }
    // The inner block has run the destructor by now; 511 is the pool top with nothing allocated.
    EXPECT_EQ(SND_fn_lGetPoolTop(), 511);
}

TEST_F(ValueQueue, PointerListPushPopClear)
{
    SndList<void*> List;
    // Only the addresses matter: the list holds the pointers and the test never reads the values.
    int A = 0, B = 0;
    List.PushBack(&A);
    List.PushBack(&B);
    EXPECT_EQ(List.Count(), 2);
    EXPECT_EQ(List.Head()->pNext, List.Tail());
    EXPECT_EQ(List.Tail()->pPrev, List.Head());
    EXPECT_EQ(List.PopFront(), &A);
    // The new head must lose its link to the node just removed.
    EXPECT_EQ(List.Head()->pPrev, nullptr);
    EXPECT_EQ(List.PopFront(), &B);
    EXPECT_EQ(List.Head(), nullptr);
    EXPECT_EQ(List.Tail(), nullptr);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_THROW(List.PopFront(), FFatalCheckFailed);
    List.PushBack(&A);
    List.PushBack(&B);
    List.Clear();
    EXPECT_EQ(List.Head(), nullptr);
    EXPECT_EQ(List.Tail(), nullptr);
    EXPECT_EQ(List.Count(), 0);
}
} // namespace
