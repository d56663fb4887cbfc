// Process-wide services that the scene manager creates and destroys: the
// registry of the loaded scenes' string tables, through which localized texts
// are found by (table id, string id), and the time-mode table, which holds the
// one shared object of each area-link time mode.
#pragma once

#include "core/base/core_types.h"
#include "ui/pyrel/base/ui_containers.h"

namespace pyrel
{
class Area;
class StringEntry;
class StringTable;

// A localized text's reference.
struct StringKey
{
    u32 TableId = 0;
    u32 StringId = 0;
};

// The string tables of the loaded scenes, in registration order. It owns the
// list, not the tables; a scene's tables leave it when the scene unloads.
class StringTableRegistry
{
public:
    // Appends the table (a table already present is appended again); false
    // when the list cannot grow.
    bool Add(StringTable* Table);
    // Removes the table's first occurrence, keeping the order of the others.
    void Remove(StringTable* Table);
    // The entry with the string id in the first table with the table id; null
    // when there is no such table or it has no such entry (later tables with
    // that id are not searched).
    StringEntry* Find(const StringKey& Key) const;

    UiVector<StringTable*> Tables;
};

// How an area instance's clock drives its target area's timeline: one shared
// object per mode, 0 "No time change", 1 "Independent time", 2 "Synchronized
// with page". Each operation gets the target area first.
class TimeMode : public UiAllocated
{
public:
    virtual ~TimeMode() = default;
    virtual void SetPlaying(Area* Target, bool Playing) = 0;
    virtual void SetTime(Area* Target, s32 Time) = 0;
    virtual void Tick(Area* Target, s32 Time, s32 Elapsed) = 0;
    virtual void TickSaved(Area* Target, s32& SavedTime, u8& SavedPlaying, s32 Time, s32 Elapsed) = 0;
    virtual bool HasOwnClock() const = 0;
    virtual s32 GetMode() const = 0;
};

constexpr s32 kTimeModeCount = 3;

// Owns the three mode objects it is given (any may be null).
class TimeModeTable : public UiAllocated
{
public:
    TimeModeTable(TimeMode* NoTimeChange, TimeMode* Independent, TimeMode* Synchronized)
        : Modes{NoTimeChange, Independent, Synchronized}
    {
    }
    ~TimeModeTable();
    TimeModeTable(const TimeModeTable&) = delete;
    TimeModeTable& operator=(const TimeModeTable&) = delete;

    // Index 0 to 2 (an area link's time mode).
    TimeMode* Get(s32 Index) const { return Modes[Index]; }

private:
    TimeMode* Modes[kTimeModeCount];
};

// Created and destroyed by the scene manager.
extern StringTableRegistry* g_UiStringTableRegistry;
extern TimeModeTable* g_UiTimeModeTable;
} // namespace pyrel
