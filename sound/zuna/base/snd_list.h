// SndList: the sound engine's doubly linked list {head, tail, count} of one- or
// two-word values. Each node {next, prev, value} is one sound-memory block
// taken and released directly (no cookie); pushing and popping cost one
// allocation or free each. The list checks nothing: popping needs a non-empty
// list and Erase a node of this list.
#pragma once

#include "core/base/core_types.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"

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

    // Append or prepend a node; the new node, or null when none could be made.
    Node* PushBack(const T& Value)
    {
        Node* New = MakeNode(Value);
        if (!New) return nullptr;
        New->pPrev = pTail;
        if (pTail)
            pTail->pNext = New;
        else
            pHead = New;
        pTail = New;
        ++lCount;
        return New;
    }

    Node* PushFront(const T& Value)
    {
        Node* New = MakeNode(Value);
        if (!New) return nullptr;
        New->pNext = pHead;
        if (pHead)
            pHead->pPrev = New;
        else
            pTail = New;
        pHead = New;
        ++lCount;
        return New;
    }

    // Remove the head or the tail and answer its value.
    T PopFront()
    {
        SND_M_Assert(pHead != nullptr);
        T Value = pHead->Value;
        Erase(pHead);
        return Value;
    }

    T PopBack()
    {
        SND_M_Assert(pTail != nullptr);
        T Value = pTail->Value;
        Erase(pTail);
        return Value;
    }

    void Erase(Node* pNode)
    {
        if (pNode->pPrev)
            pNode->pPrev->pNext = pNode->pNext;
        else
            pHead = pNode->pNext;
        if (pNode->pNext)
            pNode->pNext->pPrev = pNode->pPrev;
        else
            pTail = pNode->pPrev;
        DestroyNode(pNode);
        --lCount;
    }

    // The first node with an equal value after pAfter (from the head when
    // pAfter is null), or null.
    Node* Find(const T& Value, Node* pAfter = nullptr) const
    {
        for (Node* N = pAfter ? pAfter->pNext : pHead; N; N = N->pNext)
            if (N->Value == Value) return N;
        return nullptr;
    }

    // The node at 0-based position n, null past the end.
    Node* Nth(s32 lIndex) const
    {
        if (lIndex < 0 || lIndex >= lCount) return nullptr;
        Node* N = pHead;
        while (lIndex-- > 0)
            N = N->pNext;
        return N;
    }

    // Iteration: an iterator is a node; a step answers the value's address and
    // moves to the next (or previous) node.
    static T* StepForward(Node*& pIterator)
    {
        T* Value = &pIterator->Value;
        pIterator = pIterator->pNext;
        return Value;
    }
    static T* StepBackward(Node*& pIterator)
    {
        T* Value = &pIterator->Value;
        pIterator = pIterator->pPrev;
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
        lCount = 0;
    }

    Node* Head() const { return pHead; }
    Node* Tail() const { return pTail; }
    s32 Count() const { return lCount; }
    bool IsEmpty() const { return lCount == 0; }

private:
    static Node* MakeNode(const T& Value)
    {
        Node* New = SND_fn_pAllocFor<Node>();
        if (New) ::new (New) Node{nullptr, nullptr, Value};
        return New;
    }

    static void DestroyNode(Node* N)
    {
        N->~Node();
        SND_fn_vFreeFor(N);
    }

    Node* pHead = nullptr;
    Node* pTail = nullptr;
    s32 lCount = 0;
};
