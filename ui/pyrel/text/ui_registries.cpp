/*
 * Defines the two service pointers, both null at start, and the registry's lookup, which scans the
 * tables in registration order for the table id and leaves the string id to the matching table's
 * own search.
 */
#include "ui/pyrel/text/ui_registries.h"

#include "ui/pyrel/text/ui_string_table.h"

namespace pyrel
{
StringTableRegistry* g_UiStringTableRegistry = nullptr;
TimeModeTable* g_UiTimeModeTable = nullptr;

bool StringTableRegistry::Add(StringTable* Table)
{
    return Tables.Add(Table);
}

void StringTableRegistry::Remove(StringTable* Table)
{
    Tables.RemoveFirst(Table);
}

StringEntry* StringTableRegistry::Find(const StringKey& Key) const
{
    for (StringTable* Table : Tables)
        if (u32(Table->Id) == Key.TableId) return Table->FindEntry(s32(Key.StringId));
    return nullptr;
}

TimeModeTable::~TimeModeTable()
{
    for (TimeMode* Mode : Modes)
        delete Mode;
}
} // namespace pyrel
