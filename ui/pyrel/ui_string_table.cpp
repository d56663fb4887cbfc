/*
 * Owns its string entries and finds them by linear scan, the first match winning among duplicate
 * ids.
 */
#include "ui/pyrel/ui_string_table.h"

namespace pyrel
{
StringTable::~StringTable()
{
    Clear();
}

StringEntry* StringTable::FindEntry(s32 StringId) const
{
    for (StringEntry* Entry : Entries)
        if (Entry->Id == StringId) return Entry;
    return nullptr;
}

bool StringTable::AddEntry(StringEntry* Entry)
{
    if (Entries.Add(Entry)) return true;
    // Entry is consumed even on failure; callers must not reuse it.
    delete Entry;
    return false;
}

void StringTable::Clear()
{
    for (StringEntry* Entry : Entries)
        delete Entry;
    Entries.Reset();
}
} // namespace pyrel
