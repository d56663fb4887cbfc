// Dynamic arrays. FArray is the untyped array every engine container and
// every script dynamic array is built on: a data pointer, the elements in use
// and the elements allocated, with the element size passed to each operation
// that moves or allocates. TArray<T> is the typed face over the same three
// fields. SArray<T> keeps no spare room at all: two words, but a reallocation
// on every change.
//
// Costs: appending past the capacity reallocates to count + 8 elements, and a
// big array gets a fifth (main loop running) or a tenth of spare room on each
// reallocation, so appends stay cheap. Elements are moved bytewise (memmove,
// allocator reallocation): every element type must be relocatable, which all
// engine types are (none points into itself).
#pragma once

#include "core/memory/allocator.h"
#include "core/base/core_types.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

class FArray
{
public:
    void* Data = nullptr;
    s32 Num = 0;
    s32 Max = 0;

    // Reallocates Data to Max elements (tag "FArray"), first giving a big,
    // more than a tenth full array its spare room. Max 0 frees Data.
    void Realloc(s32 ElementSize);
    // Removes Count elements at Index. Keeps the capacity when the array stays
    // two thirds full with under 16 KB spare, or when fewer than 65 slots would
    // be spare and elements remain; otherwise shrinks to fit (freeing at 0).
    void Remove(s32 Index, s32 Count, s32 ElementSize);
};

// Appends one uninitialised element and returns its address; the caller
// constructs the element there. Past the capacity, Max becomes Num + 8.
void* ArrayAddNew(FArray& Array, s32 ElementSize);

template <typename T> class TArray : public FArray
{
public:
    TArray() = default;
    TArray(const TArray& Other) { CopyFrom(Other); }
    TArray(TArray&& Other) noexcept { TakeFrom(Other); }
    ~TArray() { Empty(); }

    TArray& operator=(const TArray& Other)
    {
        if (this != &Other)
        {
            Empty(Other.Num());
            CopyElements(Other);
        }
        return *this;
    }
    TArray& operator=(TArray&& Other) noexcept
    {
        if (this != &Other)
        {
            Empty();
            TakeFrom(Other);
        }
        return *this;
    }

    s32 Num() const { return FArray::Num; }
    s32 Max() const { return FArray::Max; }
    T* GetData() const { return static_cast<T*>(FArray::Data); }
    T& operator[](s32 Index) const { return GetData()[Index]; }
    T& Last(s32 FromEnd = 0) const { return GetData()[FArray::Num - 1 - FromEnd]; }
    T* begin() const { return GetData(); }
    T* end() const { return GetData() + FArray::Num; }

    // Appends count value-initialised elements; returns the first index.
    s32 Add(s32 Count = 1)
    {
        s32 Index = Grow(Count);
        for (s32 i = Index; i < FArray::Num; i++)
            new (GetData() + i) T();
        return Index;
    }
    // Appends count elements of zero bytes, which must be a valid T.
    s32 AddZeroed(s32 Count = 1)
    {
        s32 Index = Grow(Count);
        // An empty array may have no storage to point at.
        if (Count > 0) std::memset(static_cast<void*>(GetData() + Index), 0, size_t(Count) * sizeof(T));
        return Index;
    }
    s32 AddItem(const T& Item)
    {
        if (Holds(&Item)) return AddItem(T(Item));
        s32 Index = FArray::Num;
        new (ArrayAddNew(*this, sizeof(T))) T(Item);
        return Index;
    }
    s32 AddItem(T&& Item)
    {
        if (Holds(&Item))
        {
            T Moved(std::move(Item));
            return AddItem(std::move(Moved));
        }
        s32 Index = FArray::Num;
        new (ArrayAddNew(*this, sizeof(T))) T(std::move(Item));
        return Index;
    }
    s32 AddUniqueItem(const T& Item)
    {
        s32 Index;
        return FindItem(Item, Index) ? Index : AddItem(Item);
    }

    // Opens count value-initialised elements at index.
    void Insert(s32 Index, s32 Count = 1)
    {
        OpenGap(Index, Count);
        for (s32 i = Index; i < Index + Count; i++)
            new (GetData() + i) T();
    }
    void InsertZeroed(s32 Index, s32 Count = 1)
    {
        OpenGap(Index, Count);
        if (Count > 0) std::memset(static_cast<void*>(GetData() + Index), 0, size_t(Count) * sizeof(T));
    }
    void InsertItem(s32 Index, const T& Item)
    {
        T Copy(Item); // Item may be one of ours, and the gap moves it
        OpenGap(Index, 1);
        new (GetData() + Index) T(std::move(Copy));
    }

    void Remove(s32 Index, s32 Count = 1)
    {
        DestroyRange(Index, Count);
        FArray::Remove(Index, Count, sizeof(T));
    }
    // Removes every element equal to Item; returns how many went.
    s32 RemoveItem(const T& Item)
    {
        T Value(Item);
        s32 Removed = 0;
        for (s32 i = FArray::Num - 1; i >= 0; i--)
            if (GetData()[i] == Value)
            {
                Remove(i, 1);
                Removed++;
            }
        return Removed;
    }

    // Destroys every element. Slack 0 frees the memory; otherwise the
    // capacity becomes exactly Slack.
    void Empty(s32 Slack = 0)
    {
        DestroyRange(0, FArray::Num);
        if (Slack == 0)
        {
            FArray::Remove(0, FArray::Num, sizeof(T));
            if (FArray::Data)
            {
                GAllocator->Free(FArray::Data);
                FArray::Data = nullptr;
            }
            FArray::Max = 0;
            return;
        }
        FArray::Num = 0;
        if (FArray::Max != Slack)
        {
            FArray::Max = Slack;
            Realloc(sizeof(T));
        }
    }

    bool FindItem(const T& Item, s32& Index) const
    {
        for (Index = 0; Index < FArray::Num; Index++)
            if (GetData()[Index] == Item) return true;
        Index = -1;
        return false;
    }
    bool ContainsItem(const T& Item) const
    {
        s32 Index;
        return FindItem(Item, Index);
    }

private:
    bool Holds(const T* Item) const
    {
        uintptr_t At = reinterpret_cast<uintptr_t>(Item), Base = reinterpret_cast<uintptr_t>(FArray::Data);
        return At >= Base && At < Base + size_t(FArray::Max) * sizeof(T);
    }
    s32 Grow(s32 Count)
    {
        s32 Index = FArray::Num;
        FArray::Num += Count;
        if (FArray::Num > FArray::Max)
        {
            FArray::Max = FArray::Num + 8;
            Realloc(sizeof(T));
        }
        return Index;
    }
    void OpenGap(s32 Index, s32 Count)
    {
        s32 OldNum = Grow(Count);
        if (Count > 0 && OldNum > Index)
            std::memmove(static_cast<void*>(GetData() + Index + Count), static_cast<void*>(GetData() + Index),
                         size_t(OldNum - Index) * sizeof(T));
    }
    void DestroyRange(s32 Index, s32 Count)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (s32 i = Index; i < Index + Count; i++)
                GetData()[i].~T();
    }
    void CopyElements(const TArray& Other)
    {
        // The capacity already holds Other's elements.
        for (s32 i = 0; i < Other.Num(); i++)
            new (GetData() + i) T(Other[i]);
        FArray::Num = Other.Num();
    }
    void CopyFrom(const TArray& Other)
    {
        if (Other.Num() == 0) return;
        FArray::Max = Other.Num();
        Realloc(sizeof(T));
        CopyElements(Other);
    }
    void TakeFrom(TArray& Other)
    {
        FArray::Data = Other.FArray::Data;
        FArray::Num = Other.FArray::Num;
        FArray::Max = Other.FArray::Max;
        Other.FArray::Data = nullptr;
        Other.FArray::Num = Other.FArray::Max = 0;
    }
};

// Untyped half of SArray: its memory always holds exactly Num elements.
class FSArray
{
public:
    void* Data = nullptr;
    s32 Num = 0;

    // Reallocates Data to exactly Num elements (tag "SArray"); Num 0 frees it.
    void Realloc(s32 ElementSize);
    void Remove(s32 Index, s32 Count, s32 ElementSize);
};

// Appends one uninitialised element (reallocating to the exact size) and
// returns its address.
void* SArrayAddNew(FSArray& Array, s32 ElementSize);

template <typename T> class SArray : public FSArray
{
public:
    SArray() = default;
    SArray(const SArray& Other) { CopyFrom(Other); }
    SArray(SArray&& Other) noexcept { TakeFrom(Other); }
    ~SArray() { Empty(); }
    SArray& operator=(const SArray& Other)
    {
        if (this != &Other)
        {
            Empty();
            CopyFrom(Other);
        }
        return *this;
    }
    SArray& operator=(SArray&& Other) noexcept
    {
        if (this != &Other)
        {
            Empty();
            TakeFrom(Other);
        }
        return *this;
    }

    s32 Num() const { return FSArray::Num; }
    T* GetData() const { return static_cast<T*>(FSArray::Data); }
    T& operator[](s32 Index) const { return GetData()[Index]; }
    T* begin() const { return GetData(); }
    T* end() const { return GetData() + FSArray::Num; }

    s32 AddItem(const T& Item)
    {
        T Copy(Item); // Item may be one of ours, and every add reallocates
        s32 Index = FSArray::Num;
        new (SArrayAddNew(*this, sizeof(T))) T(std::move(Copy));
        return Index;
    }
    void Remove(s32 Index, s32 Count = 1)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (s32 i = Index; i < Index + Count; i++)
                GetData()[i].~T();
        FSArray::Remove(Index, Count, sizeof(T));
    }
    void Empty() { Remove(0, FSArray::Num); }

private:
    void CopyFrom(const SArray& Other)
    {
        FSArray::Num = Other.Num();
        FSArray::Realloc(sizeof(T));
        for (s32 i = 0; i < Other.Num(); i++)
            new (GetData() + i) T(Other[i]);
    }
    void TakeFrom(SArray& Other)
    {
        FSArray::Data = Other.FSArray::Data;
        FSArray::Num = Other.FSArray::Num;
        Other.FSArray::Data = nullptr;
        Other.FSArray::Num = 0;
    }
};
