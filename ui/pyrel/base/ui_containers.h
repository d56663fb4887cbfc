// The runtime's growable arrays and strings. Their storage comes from UiAlloc;
// an array that is full grows to count + max(count, 1) elements, so a run of
// appends allocates O(log n) times. A failed allocation leaves the container
// as it was and answers false. Elements are plain values (pointers, numbers,
// code units): they are moved with memcpy and never constructed or destroyed.
#pragma once

#include "ui/pyrel/base/ui_alloc.h"

#include <cstring>
#include <type_traits>

namespace pyrel
{
template <class T> class UiVector
{
    static_assert(std::is_trivially_copyable_v<T>, "UiVector holds plain values only");

public:
    UiVector() = default;
    ~UiVector() { UiFree(Data); }
    UiVector(const UiVector&) = delete;
    UiVector& operator=(const UiVector&) = delete;

    u32 Num() const { return Count; }
    u32 Max() const { return Capacity; }
    bool IsEmpty() const { return Count == 0; }
    T& operator[](u32 Index) { return Data[Index]; }
    const T& operator[](u32 Index) const { return Data[Index]; }
    T* GetData() { return Data; }
    const T* GetData() const { return Data; }
    T* begin() { return Data; }
    T* end() { return Data + Count; }
    const T* begin() const { return Data; }
    const T* end() const { return Data + Count; }

    // Capacity exactly NewCapacity when that is more than now.
    bool Reserve(u32 NewCapacity)
    {
        if (NewCapacity <= Capacity) return true;
        // Counts may come from files: a size that does not fit 32 bits is refused, not wrapped.
        if (NewCapacity > 0xFFFFFFFFu / sizeof(T)) return false;
        T* NewData = static_cast<T*>(UiAlloc(NewCapacity * u32(sizeof(T))));
        if (!NewData) return false;
        if (Count) std::memcpy(NewData, Data, Count * sizeof(T));
        UiFree(Data);
        Data = NewData;
        Capacity = NewCapacity;
        return true;
    }

    bool Add(const T& Item)
    {
        const T Copy = Item; // Item may be an element of this array, which growing frees
        if (Count == Capacity && !Reserve(Count + (Count ? Count : 1))) return false;
        Data[Count++] = Copy;
        return true;
    }

    // Inserts Item before the element at Index (at most the count).
    bool Insert(u32 Index, const T& Item)
    {
        if (!Add(Item)) return false;
        const T Copy = Data[Count - 1];
        std::memmove(Data + Index + 1, Data + Index, (Count - 1 - Index) * sizeof(T));
        Data[Index] = Copy;
        return true;
    }

    // Removes the element at Index, keeping the order of the others.
    void RemoveAt(u32 Index)
    {
        std::memmove(Data + Index, Data + Index + 1, (Count - Index - 1) * sizeof(T));
        --Count;
    }

    // Removes the first element equal to Item; false when there is none.
    bool RemoveFirst(const T& Item)
    {
        const s32 Index = Find(Item);
        if (Index < 0) return false;
        RemoveAt(u32(Index));
        return true;
    }

    // Index of the first element equal to Item, or -1.
    s32 Find(const T& Item) const
    {
        for (u32 I = 0; I < Count; ++I)
            if (Data[I] == Item) return s32(I);
        return -1;
    }

    // Empties the array; the storage is kept.
    void Reset() { Count = 0; }
    // Empties the array and returns its storage.
    void Release()
    {
        UiFree(Data);
        Data = nullptr;
        Count = Capacity = 0;
    }

private:
    T* Data = nullptr;
    u32 Count = 0;
    u32 Capacity = 0;
};

// A UiVector that itself lives on the UI heap, for objects that create their
// vectors on first use.
template <class T> class UiHeapVector : public UiAllocated, public UiVector<T>
{
};

// Zero-terminated text over a UiVector of code units; an empty string may hold
// no storage at all, and CStr() then answers a static empty text.
template <class C> class UiBasicString
{
public:
    u32 Length() const { return Units.Num() ? Units.Num() - 1 : 0; }
    const C* CStr() const
    {
        static const C Empty[1] = {};
        return Units.Num() ? Units.GetData() : Empty;
    }

    // Replaces the text by the Count units at Text (a terminator is added).
    // On allocation failure the string is left empty and false is answered.
    bool Set(const C* Text, u32 Count)
    {
        Units.Reset();
        if (!Units.Reserve(Count + 1)) return false;
        for (u32 I = 0; I < Count; ++I)
            Units.Add(Text[I]);
        Units.Add(C(0));
        return true;
    }
    bool Set(const C* Text)
    {
        u32 Count = 0;
        while (Text && Text[Count])
            ++Count;
        return Set(Text, Count);
    }
    void Clear() { Units.Release(); }
    // Inserts Unit before the unit at Index (at most the length); false when
    // the storage cannot grow.
    bool InsertAt(u32 Index, C Unit)
    {
        if (Units.IsEmpty() && !Units.Add(C(0))) return false;
        return Units.Insert(Index, Unit);
    }
    // Removes the unit at Index (below the length).
    void RemoveAt(u32 Index) { Units.RemoveAt(Index); }

    // The code units with their terminator, for callers that fill the
    // storage directly.
    UiVector<C>& GetUnits() { return Units; }
    const UiVector<C>& GetUnits() const { return Units; }

private:
    UiVector<C> Units;
};

// An 8-bit text (file names, paths, font names).
using UiString = UiBasicString<char>;
// A UTF-16 text.
using UiWideString = UiBasicString<char16_t>;
} // namespace pyrel
