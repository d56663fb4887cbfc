// TMap: the engine's hashed map, a pair array with its own bucket slots.
// Each slot holds the index of the first pair of its bucket and each pair the
// index of the next, so a lookup walks one short chain inside one array.
//
// Costs: pairs grow like any TArray (count + 8); the slot count (a power of
// two, 8 for a new map) doubles once whenever the pairs outnumber twice the
// slots by more than 8, and every doubling rebuilds all chains. Iteration
// follows insertion order, never addresses.
#pragma once

#include "core/base/address_word.h"
#include "core/containers/array.h"

#include <cstddef>
#include <type_traits>

// The hash of a key is its 32-bit word. Other key types (names, for one)
// add their own overload.
inline u32 GetTypeHash(u8 Key)
{
    return Key;
}
inline u32 GetTypeHash(s8 Key)
{
    return u32(s32(Key));
}
inline u32 GetTypeHash(u16 Key)
{
    return Key;
}
inline u32 GetTypeHash(s16 Key)
{
    return u32(s32(Key));
}
inline u32 GetTypeHash(u32 Key)
{
    return Key;
}
inline u32 GetTypeHash(s32 Key)
{
    return u32(Key);
}
// A pointer key hashes the 32-bit word of its address.
template <typename T> inline u32 GetTypeHash(T* Key)
{
    return appPointerToWord(Key);
}

template <typename K, typename V> class TMap
{
public:
    struct TPair
    {
        s32 HashNext; // next pair of the same bucket, -1 ends the chain
        K Key;
        V Value;
    };

    TArray<TPair> Pairs;
    s32* Hash = nullptr;
    s32 HashCount = 8;

    TMap() { Rehash(); }
    TMap(const TMap& Other) : Pairs(Other.Pairs), HashCount(Other.HashCount) { Rehash(); }
    TMap(TMap&& Other) noexcept : Pairs(std::move(Other.Pairs)), Hash(Other.Hash), HashCount(Other.HashCount)
    {
        Other.Hash = nullptr;
        Other.HashCount = 8;
        Other.Rehash();
    }
    ~TMap() { delete[] Hash; }
    TMap& operator=(const TMap& Other)
    {
        if (this != &Other)
        {
            Pairs = Other.Pairs;
            HashCount = Other.HashCount;
            Rehash();
        }
        return *this;
    }
    TMap& operator=(TMap&& Other) noexcept
    {
        if (this != &Other)
        {
            Pairs = std::move(Other.Pairs);
            std::swap(Hash, Other.Hash);
            std::swap(HashCount, Other.HashCount);
            Other.Empty();
        }
        return *this;
    }

    s32 Num() const { return Pairs.Num(); }
    TPair* begin() const { return Pairs.begin(); }
    TPair* end() const { return Pairs.end(); }

    // Appends a pair even when the key is present (the newer one is then
    // found first); returns the new value.
    V* Add(const K& Key, const V& Value)
    {
        if (PointsIntoPairs(&Key) || PointsIntoPairs(&Value))
        {
            K KeyCopy(Key);
            V ValueCopy(Value);
            return Add(KeyCopy, ValueCopy);
        }
        s32 Index = Pairs.Num();
        TPair* Pair = static_cast<TPair*>(ArrayAddNew(Pairs, sizeof(TPair)));
        new (&Pair->Key) K(Key);
        new (&Pair->Value) V(Value);
        s32& Slot = Hash[GetTypeHash(Key) & u32(HashCount - 1)];
        Pair->HashNext = Slot;
        Slot = Index;
        if (Pairs.Num() > 2 * HashCount + 8)
        {
            HashCount *= 2;
            Rehash();
        }
        return &Pairs[Index].Value;
    }
    // Replaces the value of the first pair with Key, or adds one.
    V* Set(const K& Key, const V& Value)
    {
        if (V* Existing = Find(Key))
        {
            if (Existing != &Value) *Existing = Value;
            return Existing;
        }
        return Add(Key, Value);
    }
    V* Find(const K& Key) const
    {
        for (s32 i = Hash[GetTypeHash(Key) & u32(HashCount - 1)]; i != -1; i = Pairs[i].HashNext)
            if (Pairs[i].Key == Key) return &Pairs[i].Value;
        return nullptr;
    }
    // The value for Key, or a value-initialised V when there is none.
    V FindRef(const K& Key) const
    {
        const V* Value = Find(Key);
        return Value ? *Value : V();
    }
    void Empty()
    {
        Pairs.Empty();
        HashCount = 8;
        Rehash();
    }

private:
    bool PointsIntoPairs(const void* Item) const
    {
        uintptr_t At = reinterpret_cast<uintptr_t>(Item), Base = reinterpret_cast<uintptr_t>(Pairs.GetData());
        return At >= Base && At < Base + size_t(Pairs.Max()) * sizeof(TPair);
    }
    // New slots, then every pair linked in array order, so later pairs of a
    // bucket come first.
    void Rehash()
    {
        s32* NewHash = new ("HashMapHash") s32[HashCount];
        for (s32 i = 0; i < HashCount; i++)
            NewHash[i] = -1;
        for (s32 i = 0; i < Pairs.Num(); i++)
        {
            s32& Slot = NewHash[GetTypeHash(Pairs[i].Key) & u32(HashCount - 1)];
            Pairs[i].HashNext = Slot;
            Slot = i;
        }
        delete[] Hash;
        Hash = NewHash;
    }
};
