/*
 * Keeps entries in insertion order and finds them by binary search in a separate index sorted by
 * id. Adding or clearing marks the index stale, the next lookup rebuilds it, and a lookup that
 * cannot get memory for it walks the entries instead.
 */
#include "ui/pyrel/text/ui_string_table.h"

#include <algorithm>

namespace pyrel
{
StringTable::~StringTable()
{
    Clear();
}

StringEntry* StringTable::FindEntryInOrder(s32 StringId) const
{
    for (StringEntry* Entry : Entries)
        if (Entry->Id == StringId) return Entry;
    return nullptr;
}

bool StringTable::BuildIndex() const
{
    Index.Reset();
    // Cleared first, so a failed reserve leaves the index marked stale and the next lookup tries
    // again.
    IndexValid = false;
    if (!Index.Reserve(Entries.Num())) return false;
    for (u32 Position = 0; Position < Entries.Num(); ++Position)
        Index.Add({Entries[Position]->Id, Position});
    // Equal ids keep their insertion order: the first added is found first.
    std::sort(Index.begin(), Index.end(),
              [](const IndexedId& A, const IndexedId& B)
              { return A.Id != B.Id ? A.Id < B.Id : A.Position < B.Position; });
    IndexValid = true;
    return true;
}

StringEntry* StringTable::FindEntry(s32 StringId) const
{
    // The count comparison also catches a change of size made through the public Entries array,
    // which leaves IndexValid set.
    if ((!IndexValid || Index.Num() != Entries.Num()) && !BuildIndex()) return FindEntryInOrder(StringId);
    const IndexedId* Found = std::lower_bound(Index.begin(), Index.end(), StringId,
                                              [](const IndexedId& A, s32 Id) { return A.Id < Id; });
    if (Found == Index.end() || Found->Id != StringId) return nullptr;
    return Entries[Found->Position];
}

bool StringTable::AddEntry(StringEntry* Entry)
{
    IndexValid = false;
    if (Entries.Add(Entry)) return true;
    delete Entry;
    return false;
}

void StringTable::Clear()
{
    for (StringEntry* Entry : Entries)
        delete Entry;
    Entries.Reset();
    Index.Reset();
    IndexValid = false;
}
} // namespace pyrel
