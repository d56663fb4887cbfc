// SndList: the sound engine's doubly linked list {head, tail, count} of values.
// Every node is one sound-memory block {next, prev, value}; pushing and
// popping cost one allocation or free each.
#pragma once

#include "core/base/core_types.h"
#include "sound/zuna/snd_errors.h"
#include "sound/zuna/snd_memory.h"

#include <new>

template <typename T> class SndList
{
public:
    struct Node
    {
        Node* pNext;
        Node* pPrev;
        T Value;
    };

    SndList() = default;
    SndList(const SndList&) = delete;
    SndList& operator=(const SndList&) = delete;
    ~SndList() { Clear(); }

    // Appends a node after the tail; false when no node could be made.
    bool PushBack(const T& Value)
    {
        Node* New = SND_fn_pAllocFor<Node>();
        if (!New) return false;
        ::new (New) Node{nullptr, pTail, Value};
        ++ulCount;
        if (pTail)
            pTail->pNext = New;
        else
            pHead = New;
        pTail = New;
        return true;
    }

    // Removes the head and answers its value; the list must not be empty.
    T PopFront()
    {
        SND_M_Assert(pHead != nullptr);
        Node* Old = pHead;
        T Value = Old->Value;
        pHead = Old->pNext;
        if (pHead)
            pHead->pPrev = nullptr;
        else
            pTail = nullptr;
        DestroyNode(Old);
        --ulCount;
        return Value;
    }

    void Clear()
    {
        for (Node* N = pHead; N;)
        {
            Node* Next = N->pNext;
            DestroyNode(N);
            N = Next;
        }
        pHead = pTail = nullptr;
        ulCount = 0;
    }

    Node* Head() const { return pHead; }
    Node* Tail() const { return pTail; }
    u32 Count() const { return ulCount; }
    bool IsEmpty() const { return ulCount == 0; }

private:
    static void DestroyNode(Node* N)
    {
        N->~Node();
        SND_fn_vFreeFor(N);
    }

    Node* pHead = nullptr;
    Node* pTail = nullptr;
    u32 ulCount = 0;
};
