/*
 * A singly linked queue that links new nodes at the tail and unlinks old ones at the head;
 * clearing, also done on destruction, pops until the empty test holds.
 */
#include "sound/zuna/base/snd_value_queue.h"

#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"

TValueQueue::~TValueQueue()
{
    vClear();
}

void TValueQueue::vPush(const u32& Value)
{
    Node* New = SND_fn_pAllocFor<Node>();
    if (!New) return;
    New->ulValue = Value;
    New->pNext = nullptr;
    // After the last pop pTail still names the freed node, so it may be followed only when the
    // queue is not empty.
    if (bIsEmpty())
        pHead = New;
    else
        pTail->pNext = New;
    pTail = New;
}

void TValueQueue::vPop()
{
    SND_M_Assert(pHead != nullptr);
    Node* Old = pHead;
    pHead = Old->pNext;
    SND_fn_vFreeFor(Old);
}

void TValueQueue::vClear()
{
    while (!bIsEmpty())
        vPop();
}
