// String tables: localized UTF-16 strings of a scene by 32-bit id. A scene
// keeps its tables, each with its own table id (the id of a name); text
// lookups by (table id, string id) go through the scene or the registry of
// all loaded scenes' tables, and the menus count and index a table's entries
// directly. Lookups search an index of the entries sorted by id (built at the
// first lookup after a change): O(log n). An entry's id must not change once
// the entry is in a table.
#pragma once

#include "ui/pyrel/base/ui_object.h"
#include "ui/pyrel/base/ui_visitor.h"

namespace pyrel
{
class StringEntry : public UiObject
{
public:
    void Accept(UiVisitor& Visitor) override { Visitor.VisitStringEntry(this); }

    UiWideString Text;
    s32 Id = 0;
};

class StringTable : public UiObject
{
public:
    ~StringTable() override;
    void Accept(UiVisitor& Visitor) override { Visitor.VisitStringTable(this); }

    s32 GetCount() const { return s32(Entries.Num()); }
    // The entry at Index (below the count), in insertion order.
    StringEntry* GetEntry(s32 Index) const { return Entries[u32(Index)]; }
    // The first entry added with this id, or null.
    StringEntry* FindEntry(s32 StringId) const;
    // The same by walking the entries in order (what the index answers).
    StringEntry* FindEntryInOrder(s32 StringId) const;
    // Appends the entry, which the table then owns. When the array cannot
    // grow the entry is destroyed and false is answered.
    bool AddEntry(StringEntry* Entry);
    // Destroys every entry; the array's storage is kept.
    void Clear();

    UiVector<StringEntry*> Entries;
    s32 Id = 0;

private:
    struct IndexedId
    {
        s32 Id;
        u32 Position;
    };
    // False when the index could not be built (then lookups walk the entries).
    bool BuildIndex() const;

    // The entries' ids with their positions, sorted by id and position; it
    // is current while it counts as many entries as the table and IndexValid.
    mutable UiVector<IndexedId> Index;
    mutable bool IndexValid = false;
};
} // namespace pyrel
