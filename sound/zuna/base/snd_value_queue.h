// TValueQueue: a first-in first-out queue of 32-bit values (the per-track byte
// queue of the multitrack path keeps chunk-buffer address words in it). Push,
// pop and clear go through the virtual table, so a derived queue that changes
// the empty test or the pop changes them too.
#pragma once

#include "core/base/core_types.h"

// The abstract queue: every operation but the destructor is pure.
class TAbstractQueue
{
public:
    virtual ~TAbstractQueue() = default;
    virtual void vPush(const u32& Value) = 0;
    virtual void vPop() = 0;
    virtual void* pFront() = 0;
    virtual bool bIsEmpty() = 0;
    virtual s32 lGetSize() = 0;
    virtual void vClear() = 0;
};

class TValueQueue : public TAbstractQueue
{
public:
    struct Node
    {
        u32 ulValue; // first word: pFront's node reads as the oldest value
        Node* pNext;
    };

    TValueQueue() = default;
    TValueQueue(const TValueQueue&) = delete;
    TValueQueue& operator=(const TValueQueue&) = delete;
    ~TValueQueue() override;

    // Appends a node; the queue is unchanged when none can be allocated.
    void vPush(const u32& Value) override;
    // Removes the oldest node; the queue must not be empty.
    void vPop() override;
    // The oldest node, null when empty.
    void* pFront() override { return pHead; }
    bool bIsEmpty() override { return pHead == nullptr; }
    // Always 0: the queue does not count.
    s32 lGetSize() override { return 0; }
    void vClear() override;

protected:
    Node* pHead = nullptr;
    Node* pTail = nullptr;
};
