/*
 * Checks how string entries are found by id, first within one table and then through the registry
 * that searches several, and checks that a time mode table destroys its modes. Results are
 * compared as entry pointers, not as texts, so two entries with the same id can be told apart.
 * Heap.FailAfter(0) makes allocations fail and FailAfter(-1) lets them succeed again, so objects a
 * test needs are made before the first call. Tables given to a registry stay the test's own and
 * are deleted by it.
 */
#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/text/ui_registries.h"
#include "ui/pyrel/text/ui_string_table.h"

using namespace pyrel;
using pyrel::test::UiTest;

namespace
{
class UiStringTableTest : public UiTest
{
protected:
    // A table with the id whose entries carry the given string ids; each
    // entry's text is its position as one digit.
    StringTable* MakeTable(s32 Id, std::initializer_list<s32> StringIds)
    {
        // The caller owns the table, and AddEntry takes over each entry. Ids {10, 20, 10} give the
        // texts "0", "1" and "2"; an empty list gives a table without entries.
        StringTable* Table = new StringTable;
        Table->Id = Id;
        char16_t Digit = u'0';
        for (s32 StringId : StringIds)
        {
            StringEntry* Entry = new StringEntry;
            Entry->Id = StringId;
            const char16_t Text[] = {Digit++, 0};
            Entry->Text.Set(Text);
            EXPECT_TRUE(Table->AddEntry(Entry));
        }
        return Table;
    }
};

TEST_F(UiStringTableTest, EntriesAreCountedIndexedAndFoundInOrder)
{
    // Id 10 stands at positions 0 and 2, so a look-up that returned the later entry would fail the
    // pointer comparison below.
    StringTable* Table = MakeTable(1, {10, 20, 10});
    EXPECT_EQ(Table->GetCount(), 3);
    EXPECT_EQ(Table->GetEntry(1)->Id, 20);
    EXPECT_EQ(Table->FindEntry(10), Table->GetEntry(0)); // the first of two with one id
    EXPECT_EQ(Table->FindEntry(30), nullptr);
    EXPECT_EQ(Table->Entries.Max(), 4u);

    Table->Clear();
    EXPECT_EQ(Table->GetCount(), 0);
    EXPECT_EQ(Table->FindEntry(10), nullptr);
    EXPECT_EQ(Table->Entries.Max(), 4u); // storage kept
    delete Table;
}

// The sorted look-up answers what a walk in insertion order answers: over a
// menu-sized table with repeated, negative and absent ids, and again after
// entries are added behind a look-up (the index follows them).
TEST_F(UiStringTableTest, TheIndexedLookUpFindsWhatAWalkInOrderFinds)
{
    StringTable Table;
    // The seed is fixed and the unsigned product wraps at 32 bits, so each run tests the same
    // sequence of ids.
    u32 Seed = 12345;
    const auto Next = [&] { return Seed = Seed * 1103515245u + 12345u; };
    const auto AddIds = [&](u32 Count)
    {
        for (u32 I = 0; I < Count; ++I)
        {
            StringEntry* Entry = new StringEntry;
            // A shift by 22 leaves ten bits, -512 to 511. Of 900 entries 300 are narrowed this
            // way, enough for repeats, while the others keep the full 32-bit range.
            Entry->Id = s32(Next()) >> (I % 3 == 0 ? 22 : 0); // narrow ids repeat
            // A failed ASSERT_TRUE returns from the lambda only, not from the test.
            ASSERT_TRUE(Table.AddEntry(Entry));
        }
    };
    const auto Check = [&]
    {
        for (StringEntry* Entry : Table.Entries)
            ASSERT_EQ(Table.FindEntry(Entry->Id), Table.FindEntryInOrder(Entry->Id)) << Entry->Id;
        for (u32 I = 0; I < 200; ++I)
        {
            // A shift by 21 gives -1024 to 1023, twice the narrow range, so the probes also reach
            // ids that no narrowed entry can have.
            const s32 Id = s32(Next()) >> 21;
            ASSERT_EQ(Table.FindEntry(Id), Table.FindEntryInOrder(Id)) << Id;
        }
    };
    AddIds(900);
    Check();
    AddIds(50);
    Check();
    // Entries looked up earlier are gone now, so an answer taken from an index that survived Clear
    // would be wrong.
    Table.Clear();
    EXPECT_EQ(Table.FindEntry(0), nullptr);
}

// Without memory for the index the look-up walks the entries.
TEST_F(UiStringTableTest, WithoutMemoryForTheIndexTheLookUpStillFinds)
{
    StringTable* Table = MakeTable(1, {5, 6, 5});
    // The table is complete before allocations start to fail, which leaves the look-up itself as
    // the only step short of memory.
    Heap.FailAfter(0);
    EXPECT_EQ(Table->FindEntry(5), Table->GetEntry(0));
    EXPECT_EQ(Table->FindEntry(7), nullptr);
    Heap.FailAfter(-1);
    EXPECT_EQ(Table->FindEntry(6), Table->GetEntry(1));
    delete Table;
}

TEST_F(UiStringTableTest, AnEntryTheTableCannotHoldIsDestroyed)
{
    StringTable Table;
    StringEntry* Entry = new StringEntry;
    // Armed only after the entry exists, since its own allocation would fail otherwise. The test
    // does not delete the entry: a failed AddEntry has already done so.
    Heap.FailAfter(0);
    EXPECT_FALSE(Table.AddEntry(Entry));
    Heap.FailAfter(-1);
    EXPECT_EQ(Table.GetCount(), 0);
}

TEST_F(UiStringTableTest, RegistryFindsInTheFirstTableOfAnId)
{
    StringTable* First = MakeTable(7, {1});
    StringTable* Second = MakeTable(7, {1, 2});
    StringTable* Other = MakeTable(8, {2});
    StringTableRegistry* Registry = new StringTableRegistry;
    Registry->Add(First);
    Registry->Add(Second);
    Registry->Add(Other);

    EXPECT_EQ(Registry->Find({7, 1}), First->GetEntry(0));
    EXPECT_EQ(Registry->Find({7, 2}), nullptr); // the second table of id 7 is not searched
    EXPECT_EQ(Registry->Find({8, 2}), Other->GetEntry(0));
    EXPECT_EQ(Registry->Find({9, 1}), nullptr);

    // With First gone, Second becomes the first table of id 7, and its entry for string id 2 can
    // be reached.
    Registry->Remove(First);
    EXPECT_EQ(Registry->Find({7, 2}), Second->GetEntry(1));
    delete Registry;
    delete First;
    delete Second;
    delete Other;
}

TEST_F(UiStringTableTest, RemovingATableRegisteredTwiceRemovesTheFirstOnly)
{
    StringTable* A = MakeTable(1, {});
    StringTable* B = MakeTable(2, {});
    StringTableRegistry Registry;
    Registry.Add(A);
    Registry.Add(B);
    Registry.Add(A);
    Registry.Remove(A);
    ASSERT_EQ(Registry.Tables.Num(), 2u);
    EXPECT_EQ(Registry.Tables[0], B);
    EXPECT_EQ(Registry.Tables[1], A);
    StringTable* Absent = MakeTable(3, {});
    Registry.Remove(Absent); // ignored
    EXPECT_EQ(Registry.Tables.Num(), 2u);
    // The registry still lists B and A here and is destroyed after them, so its destructor must
    // not touch the tables.
    delete A;
    delete B;
    delete Absent;
}

TEST_F(UiStringTableTest, EmptyTableHasNoEntries)
{
    StringTable Table;
    EXPECT_EQ(Table.GetCount(), 0);
    EXPECT_EQ(Table.FindEntry(0), nullptr);
}

// A mode that counts its destructions.
struct CountedMode : TimeMode
{
    ~CountedMode() override { ++Destroyed; }
    void SetPlaying(Area*, bool) override {}
    void SetTime(Area*, s32) override {}
    void Tick(Area*, s32, s32) override {}
    void TickSaved(Area*, s32&, u8&, s32, s32) override {}
    bool HasOwnClock() const override { return false; }
    s32 GetMode() const override { return 0; }
    static inline int Destroyed = 0;
};

TEST_F(UiStringTableTest, TimeModeTableOwnsItsModes)
{
    // The counter is shared by all instances and outlives a test run, so it starts from zero here.
    CountedMode::Destroyed = 0;
    TimeMode* Modes[3] = {new CountedMode, new CountedMode, new CountedMode};
    TimeModeTable* Table = new TimeModeTable(Modes[0], Modes[1], Modes[2]);
    for (s32 I = 0; I < 3; ++I)
        EXPECT_EQ(Table->Get(I), Modes[I]);
    delete Table;
    EXPECT_EQ(CountedMode::Destroyed, 3);
}
} // namespace
