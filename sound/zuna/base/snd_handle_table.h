// Handles of short-lived records (memory and sound transfers): the records sit
// in a fixed table and a handle names a slot with the slot's generation, so a
// handle of a finished record is recognised as stale without reading memory
// that was given back, even after its slot has been reused.
#pragma once

#include "core/base/core_types.h"
#include "sound/zuna/base/snd_errors.h"

#include <cstdint>

template <typename Record, u32 Count, u32 Tag> class SndHandleTable
{
    static_assert(Count <= 256 && Tag < 16);

public:
    // A free slot, cleared, and its handle; null when every slot is taken.
    Record* Take(u32* pHandle)
    {
        for (u32 i = 0; i < Count; ++i)
        {
            Slot& S = Slots[(Next + i) % Count];
            if (S.bLive) continue;
            Next = (Next + i + 1) % Count;
            S.bLive = true;
            S.ulGeneration = (S.ulGeneration + 1) & 0xFFFFF;
            if (S.ulGeneration == 0) S.ulGeneration = 1;
            S.stRecord = Record{};
            *pHandle = (Tag << 28) | (S.ulGeneration << 8) | u32(&S - Slots);
            return &S.stRecord;
        }
        return nullptr;
    }

    // Take, reporting "Problem while Allocating memory." (error 10) when full.
    Record* TakeOrReport(u32* pHandle)
    {
        Record* Taken = Take(pHandle);
        if (!Taken) SND_fn_vReportError(SND_E_uwNotEnoughMemory, "Problem while Allocating memory.", 1);
        return Taken;
    }

    // The live record of a handle whose marker word is ulMarker, or null.
    Record* FindMarked(u32 ulHandle, u32 ulMarker)
    {
        Record* Found = Find(ulHandle);
        return Found && Found->ulMarker == ulMarker ? Found : nullptr;
    }

    // FindMarked, reporting "Invalid sound transfer handle." (error 8) on a
    // miss: every time, or only the first time the code comes up.
    Record* FindOrReport(u32 ulHandle, u32 ulMarker, bool bEveryTime)
    {
        Record* Found = FindMarked(ulHandle, ulMarker);
        if (!Found && bEveryTime) SND_fn_vPrintError(SND_E_uwWarning, "Invalid sound transfer handle.");
        if (!Found && !bEveryTime) SND_fn_vReportError(SND_E_uwWarning, "Invalid sound transfer handle.", 1);
        return Found;
    }

    // Writes the dead marker into the record and frees its slot.
    void End(u32 ulHandle, u32 ulDeadMarker)
    {
        if (Record* Found = Find(ulHandle)) Found->ulMarker = ulDeadMarker;
        Release(ulHandle);
    }

    // The live record of a handle, or null.
    Record* Find(u32 ulHandle)
    {
        if ((ulHandle >> 28) != Tag) return nullptr;
        const u32 Index = ulHandle & 0xFF;
        if (Index >= Count) return nullptr;
        Slot& S = Slots[Index];
        return S.bLive && S.ulGeneration == ((ulHandle >> 8) & 0xFFFFF) ? &S.stRecord : nullptr;
    }

    void Release(u32 ulHandle)
    {
        if (Find(ulHandle)) Slots[ulHandle & 0xFF].bLive = false;
    }

    u32 LiveCount() const
    {
        u32 Live = 0;
        for (const Slot& S : Slots)
            Live += S.bLive ? 1 : 0;
        return Live;
    }

private:
    struct Slot
    {
        Record stRecord;
        u32 ulGeneration = 0;
        bool bLive = false;
    };
    Slot Slots[Count];
    u32 Next = 0;
};

// Handles passed through pointer-typed interfaces: the pointer carries the
// handle word and is never dereferenced.
template <typename T> T* SND_fn_pHandleToPointer(u32 ulHandle)
{
    return reinterpret_cast<T*>(uintptr_t(ulHandle));
}

template <typename T> u32 SND_fn_ulPointerToHandle(const T* pHandle)
{
    const uintptr_t Value = reinterpret_cast<uintptr_t>(pHandle);
    return Value > 0xFFFFFFFFu ? 0 : u32(Value);
}
