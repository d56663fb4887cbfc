// The sound engine's containers. Nexo holds the vector and the header-node
// red-black tree (with a map and a set on top); every allocation, release and
// failed check of a Nexo container goes through a policy, which for the sound
// engine routes them into its base library (ZunaVector, ZunaMap, ZunaSet).
// Failed checks pass the text "cond" and stop the program.
//
// Every block a container allocates starts with a 32-bit cookie word (an
// array's capacity, 1 for a tree node) just before the storage it keeps; the
// storage itself is aligned for its C++ element type. A vector grows by half
// its capacity; a tree node is one block; nothing locks.
#pragma once

#include "core/base/address_word.h"
#include "core/base/core_types.h"
#include "sound/zuna/base/snd_errors.h"
#include "sound/zuna/base/snd_memory.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Objects of the container aliases live in sound memory.
class CZunaPublicAllocator
{
public:
    virtual ~CZunaPublicAllocator() = default;
    static void* operator new(size_t ulSize);
    static void operator delete(void* pBlock);
};

// The sound engine's container policy.
struct ZunaNexoContainerInterface
{
    static void* Allocate(u32 ulSize) { return SND_fn_pAlloc(ulSize); }
    static void Free(void* pBlock) { SND_fn_vFree(pBlock); }
    // Every container check reports with this one source location.
    [[noreturn]] static void Assert(const char* szText);
};

namespace Nexo
{
// Unique, ordered keys: 32-bit keys compare as unsigned numbers, pointers by
// address.
template <typename K> struct IsLessThanFunctor
{
    bool operator()(const K& A, const K& B) const
    {
        if constexpr (std::is_pointer_v<K>)
            return reinterpret_cast<uintptr_t>(A) < reinterpret_cast<uintptr_t>(B);
        else
            return static_cast<std::make_unsigned_t<K>>(A) < static_cast<std::make_unsigned_t<K>>(B);
    }
};

template <typename A, typename B> struct SacPair
{
    A First;
    B Second;
};

template <typename Pair> struct Select1st
{
    const auto& operator()(const Pair& P) const { return P.First; }
};

template <typename T> struct IdentityFunctor
{
    const T& operator()(const T& V) const { return V; }
};

// The first position in [First, Last) equal to Value, or Last.
template <typename T> T* Find(T* First, T* Last, const T& Value)
{
    for (; First != Last; ++First)
        if (*First == Value) return First;
    return Last;
}

// Blocks with their cookie word. The storage starts at an address aligned for
// T; the cookie is the word just below it.
template <typename T, typename Policy> struct CookieBlock
{
    static constexpr u32 Gap = alignof(T) > 4 ? u32(alignof(T)) : 4u;

    static T* Allocate(u32 ulCount, u32 ulCookie)
    {
        const u64 Bytes = u64(ulCount) * sizeof(T) + Gap + (Gap > 4 ? Gap : 0);
        if (Bytes > 0xFFFFFFF0u) Policy::Assert("cond");
        u8* Block = static_cast<u8*>(Policy::Allocate(u32(Bytes)));
        if (!Block) Policy::Assert("cond");
        u8* Storage = Block + Gap;
        if constexpr (Gap > 4)
            Storage = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(Block) + 2 * Gap - 1) &
                                            ~uintptr_t(Gap - 1));
        // The aligned form remembers its block in the word below the cookie.
        if constexpr (Gap > 4)
        {
            const u32 Word = appPointerToWord(Block);
            std::memcpy(Storage - 8, &Word, 4);
        }
        std::memcpy(Storage - 4, &ulCookie, 4);
        return reinterpret_cast<T*>(Storage);
    }

    static void Free(T* pStorage)
    {
        u8* Storage = reinterpret_cast<u8*>(pStorage);
        if constexpr (Gap > 4)
        {
            u32 Word;
            std::memcpy(&Word, Storage - 8, 4);
            Policy::Free(appWordToPointer(Word));
        }
        else
            Policy::Free(Storage - 4);
    }

    static u32 Cookie(const T* pStorage)
    {
        u32 Word;
        std::memcpy(&Word, reinterpret_cast<const u8*>(pStorage) - 4, 4);
        return Word;
    }
};

// A growable array {capacity, size, data}.
template <typename T, typename Policy> class SacVector : public CZunaPublicAllocator
{
    using Block = CookieBlock<T, Policy>;

public:
    SacVector() = default;
    SacVector(const SacVector& Other) { *this = Other; }
    ~SacVector() override { Release(); }

    // Releases the storage and copies the other's elements into an array of
    // the other's capacity.
    SacVector& operator=(const SacVector& Other)
    {
        if (this == &Other) return *this;
        Release();
        if (Other.ulCapacity)
        {
            pData = Block::Allocate(Other.ulCapacity, Other.ulCapacity);
            ulCapacity = Other.ulCapacity;
            for (u32 i = 0; i < Other.ulSize; ++i)
            {
                ::new (pData + i) T(Other.pData[i]);
                ulSize = i + 1;
            }
        }
        return *this;
    }

    u32 Size() const { return ulSize; }
    u32 Capacity() const { return ulCapacity; }
    T* Begin() const { return pData; }
    T* End() const { return pData + ulSize; }

    T& operator[](s32 lIndex) const
    {
        if (ulSize == 0) Policy::Assert("cond");
        if (lIndex < 0) Policy::Assert("cond");
        if (u32(lIndex) >= ulSize) Policy::Assert("cond");
        return pData[lIndex];
    }

    void PushBack(const T& Element)
    {
        if (ulSize == ulCapacity)
        {
            // The element may live in this vector: copy it before moving.
            T Copy(Element);
            Grow(ulSize + 1, ulSize, false);
            ::new (pData + ulSize) T(std::move(Copy));
        }
        else
            ::new (pData + ulSize) T(Element);
        ++ulSize;
    }

    void PopBack()
    {
        if (ulSize == 0) Policy::Assert("cond");
        pData[--ulSize].~T();
    }

    // Makes room for n elements in all and opens a gap of n - size elements
    // at Position; the caller constructs the gap's elements (and counts them).
    void Reserve(u32 ulCount, u32 ulPosition, bool bExact)
    {
        if (ulPosition > ulSize || ulCount < ulSize) Policy::Assert("cond");
        if (ulCapacity >= ulCount && ulPosition == ulSize) return;
        Grow(ulCount, ulPosition, bExact);
    }

    // Sets the size after the caller constructed the gap that Reserve opened.
    void SetSize(u32 ulNewSize)
    {
        if (ulNewSize > ulCapacity) Policy::Assert("cond");
        ulSize = ulNewSize;
    }

    void Clear()
    {
        for (u32 i = 0; i < ulSize; ++i)
            pData[i].~T();
        ulSize = 0;
    }

    // The cookie word of the storage (its capacity); 0 without storage.
    u32 Cookie() const { return pData ? Block::Cookie(pData) : 0; }

private:
    void Grow(u32 ulNeeded, u32 ulPosition, bool bExact)
    {
        u32 NewCapacity = ulCapacity + ulCapacity / 2;
        if (NewCapacity < ulNeeded || bExact) NewCapacity = ulNeeded;
        if (NewCapacity < ulSize) Policy::Assert("cond");
        const u32 GapSize = ulNeeded - ulSize;
        T* NewData = Block::Allocate(NewCapacity, NewCapacity);
        for (u32 i = 0; i < ulPosition; ++i)
        {
            ::new (NewData + i) T(std::move(pData[i]));
            pData[i].~T();
        }
        for (u32 i = ulSize; i-- > ulPosition;)
        {
            ::new (NewData + i + GapSize) T(std::move(pData[i]));
            pData[i].~T();
        }
        if (pData && pData != NewData) Block::Free(pData);
        pData = NewData;
        ulCapacity = NewCapacity;
    }

    void Release()
    {
        Clear();
        if (pData) Block::Free(pData);
        pData = nullptr;
        ulCapacity = 0;
    }

    u32 ulCapacity = 0;
    u32 ulSize = 0;
    T* pData = nullptr;
};

// Tree links; the header uses the same first four fields (leftmost,
// rightmost, root, colour) and adds the count.
struct SacRBNodeBase
{
    SacRBNodeBase* pLeft;
    SacRBNodeBase* pRight;
    SacRBNodeBase* pParent;
    u32 ulColour; // 0 red, 1 black
};

constexpr u32 C_ulRed = 0;
constexpr u32 C_ulBlack = 1;

// In-order neighbours over the header-node layout: the successor of the
// rightmost node is the header, the predecessor of the header the rightmost.
SacRBNodeBase* SacRBIncrement(SacRBNodeBase* pNode);
SacRBNodeBase* SacRBDecrement(SacRBNodeBase* pNode);
// Links a new red node as the given child of Parent and rebalances.
void SacRBInsertAndRebalance(bool bLeft, SacRBNodeBase* pNode, SacRBNodeBase* pParent, SacRBNodeBase& Header);
// Unlinks a node, rebalances and answers the node to free.
SacRBNodeBase* SacRBEraseAndRebalance(SacRBNodeBase* pNode, SacRBNodeBase& Header);

template <typename Value> struct SacRBNode : SacRBNodeBase
{
    Value stValue;
};

// An in-order position; the header is End.
template <typename Value, typename Policy> class SacRBIterator
{
public:
    SacRBIterator() = default;
    explicit SacRBIterator(SacRBNodeBase* pNode) : pNode(pNode) {}

    Value& operator*() const
    {
        if (!pNode) Policy::Assert("cond");
        return static_cast<SacRBNode<Value>*>(pNode)->stValue;
    }
    Value* operator->() const { return &**this; }
    SacRBIterator& operator++()
    {
        pNode = SacRBIncrement(pNode);
        return *this;
    }
    SacRBIterator& operator--()
    {
        pNode = SacRBDecrement(pNode);
        return *this;
    }
    bool operator==(const SacRBIterator& Other) const { return pNode == Other.pNode; }
    SacRBNodeBase* Node() const { return pNode; }

private:
    SacRBNodeBase* pNode = nullptr;
};

// The header-node red-black tree of unique keys.
template <typename Key, typename Value, typename KeyOfValue, typename Compare, typename Policy>
class SacRBTree : public CZunaPublicAllocator
{
    using Node = SacRBNode<Value>;
    using Block = CookieBlock<Node, Policy>;

public:
    using Iterator = SacRBIterator<Value, Policy>;

    SacRBTree() { ResetHeader(); }
    SacRBTree(const SacRBTree&) = delete;
    SacRBTree& operator=(const SacRBTree&) = delete;
    ~SacRBTree() override { Clear(); }

    Iterator Begin() const { return Iterator(Header.pLeft); }
    Iterator End() const { return Iterator(const_cast<SacRBNodeBase*>(&Header)); }
    u32 Count() const { return ulCount; }
    SacRBNodeBase* Root() const { return Header.pParent; }
    SacRBNodeBase* Leftmost() const { return Header.pLeft; }
    SacRBNodeBase* Rightmost() const { return Header.pRight; }
    const SacRBNodeBase* HeaderNode() const { return &Header; }

    // The first node whose key is not less than the key.
    Iterator LowerBound(const Key& K) const
    {
        SacRBNodeBase* Y = const_cast<SacRBNodeBase*>(&Header);
        for (SacRBNodeBase* X = Header.pParent; X;)
        {
            if (!Less(KeyOf(X), K))
                Y = X, X = X->pLeft;
            else
                X = X->pRight;
        }
        return Iterator(Y);
    }

    Iterator Find(const Key& K) const
    {
        Iterator It = LowerBound(K);
        return (It == End() || Less(K, KeyOf(It.Node()))) ? End() : It;
    }

    std::pair<Iterator, bool> InsertUnique(const Value& V)
    {
        const Key& K = KeyOfValue()(V);
        SacRBNodeBase* Y = &Header;
        SacRBNodeBase* X = Header.pParent;
        bool WentLeft = true;
        while (X)
        {
            Y = X;
            WentLeft = Less(K, KeyOf(X));
            X = WentLeft ? X->pLeft : X->pRight;
        }
        SacRBNodeBase* J = Y;
        if (WentLeft)
        {
            if (J == Header.pLeft) return {Link(Y, V), true};
            J = SacRBDecrement(J);
        }
        if (Less(KeyOf(J), K)) return {Link(Y, V), true};
        return {Iterator(J), false};
    }

    void Erase(Iterator Position)
    {
        if (Position == End() || !Position.Node()) Policy::Assert("cond");
        DestroyNode(static_cast<Node*>(SacRBEraseAndRebalance(Position.Node(), Header)));
        --ulCount;
    }

    // Removes every node with the key; answers the position after them, or End
    // when no node has the key.
    Iterator Erase(const Key& K)
    {
        Iterator It = LowerBound(K);
        if (It == End() || Less(K, KeyOf(It.Node()))) return End();
        while (!(It == End()) && !Less(K, KeyOf(It.Node())))
        {
            Iterator Next = It;
            ++Next;
            Erase(It);
            It = Next;
        }
        return It;
    }

    void Clear()
    {
        ReleaseSubtree(Header.pParent);
        ResetHeader();
    }

private:
    static const Key& KeyOf(const SacRBNodeBase* N)
    {
        return KeyOfValue()(static_cast<const Node*>(N)->stValue);
    }
    static bool Less(const Key& A, const Key& B) { return Compare()(A, B); }

    Iterator Link(SacRBNodeBase* Parent, const Value& V)
    {
        Node* New = Block::Allocate(1, 1);
        ::new (static_cast<SacRBNodeBase*>(New)) SacRBNodeBase{nullptr, nullptr, nullptr, C_ulRed};
        ::new (&New->stValue) Value(V);
        const bool Left = Parent == &Header || Less(KeyOfValue()(V), KeyOf(Parent));
        SacRBInsertAndRebalance(Left, New, Parent, Header);
        ++ulCount;
        return Iterator(New);
    }

    static void DestroyNode(Node* N)
    {
        N->stValue.~Value();
        Block::Free(N);
    }

    static void ReleaseSubtree(SacRBNodeBase* N)
    {
        // Recursion on the left, iteration on the right.
        while (N)
        {
            ReleaseSubtree(N->pLeft);
            SacRBNodeBase* Right = N->pRight;
            DestroyNode(static_cast<Node*>(N));
            N = Right;
        }
    }

    void ResetHeader()
    {
        Header.pLeft = Header.pRight = &Header;
        Header.pParent = nullptr;
        Header.ulColour = C_ulRed;
        ulCount = 0;
    }

    SacRBNodeBase Header;
    u32 ulCount = 0;
};

template <typename K, typename V, typename Policy>
class SacMap
    : public SacRBTree<K, SacPair<const K, V>, Select1st<SacPair<const K, V>>, IsLessThanFunctor<K>, Policy>
{
public:
    // The value of the key, inserted with a default value when absent.
    V& operator[](const K& Key) { return this->InsertUnique({Key, V()}).first->Second; }
};

template <typename K, typename Policy>
class SacSet : public SacRBTree<K, K, IdentityFunctor<K>, IsLessThanFunctor<K>, Policy>
{
};
} // namespace Nexo

template <typename T> using ZunaVector = Nexo::SacVector<T, ZunaNexoContainerInterface>;
template <typename K, typename V> using ZunaMap = Nexo::SacMap<K, V, ZunaNexoContainerInterface>;
template <typename K> using ZunaSet = Nexo::SacSet<K, ZunaNexoContainerInterface>;
