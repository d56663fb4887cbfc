/*
 * Checks the base helpers of the UI runtime: name ids, text conversion, line lengths, scratch
 * formatting, file extensions, rectangles, reference counting and the growing vector. The
 * allocation tests steer the fixture's heap with FailAfter, where -1 lets allocations succeed
 * again, and use its allocation count to show which operations asked for memory.
 */
#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/base/ui_object.h"

#include <cstring>
#include <string>

using namespace pyrel;
using pyrel::test::UiTest;

namespace
{
class UiObjectTest : public UiTest
{
};

TEST_F(UiObjectTest, NameIdsAreTheStandardCrc32OfTheExactBytes)
{
    EXPECT_EQ(NameToId("P_Hud"), 0x0B41D3A8u);
    EXPECT_EQ(NameToId(""), 0u);
    EXPECT_EQ(NameToId("123456789"), 0xCBF43926u); // the CRC-32 check value
    // Ids depend on case, so a page name must be spelled exactly as it was when its id was made.
    EXPECT_NE(NameToId("p_hud"), NameToId("P_Hud"));
}

TEST_F(UiObjectTest, WideAndNarrowTextConvertUnitByUnit)
{
    UiString Narrow;
    WideToNarrow(u"a\u00E9\u4E00", Narrow);
    ASSERT_EQ(Narrow.Length(), 3u);
    EXPECT_EQ(u8(Narrow.CStr()[1]), 0xE9);
    // 0x4E00 does not fit in a byte and is replaced by 127, while 0xE9 fits and is kept.
    EXPECT_EQ(u8(Narrow.CStr()[2]), 127);

    UiWideString Wide;
    NarrowToWide("\xE9z", Wide);
    // Two characters and the terminator; the capacity matches that exactly.
    ASSERT_EQ(Wide.GetUnits().Num(), 3u);
    EXPECT_EQ(Wide.CStr()[0], char16_t(0xE9)); // bytes are unsigned
    EXPECT_EQ(Wide.CStr()[2], char16_t(0));
    EXPECT_EQ(Wide.GetUnits().Max(), 3u);

    // The target still holds the previous text, so this also shows that it is replaced down to the
    // lone terminator.
    NarrowToWide("", Wide);
    ASSERT_EQ(Wide.GetUnits().Num(), 1u);
    EXPECT_EQ(Wide.CStr()[0], char16_t(0));
}

TEST_F(UiObjectTest, LineLengthCountsUnitsOfOneLine)
{
    const struct
    {
        const char16_t* Text;
        s32 Index;
        s32 Expected;
    } Cases[] = {
        {u"ab\nc", 0, 2}, {u"\nabc", 0, 0},  {u"ab\ncde", 1, 3}, {u"ab\tc", 0, 2},
        {u"ab", 1, 0},    {u"ab\nc", -1, 0}, {u"", 0, 0},
    };
    // A tab ends the count just as a line break does, so "ab\tc" gives 2. A line that does not
    // exist, before the first or after the last, has length 0.
    for (const auto& Case : Cases)
        EXPECT_EQ(LineLength(Case.Text, Case.Index), Case.Expected)
            << std::u16string(Case.Text).size() << " units, line " << Case.Index;
    EXPECT_EQ(UiStrLen16(u"abc"), 3u);
}

TEST_F(UiObjectTest, ScratchFormattingIsCutAt8191Bytes)
{
    const std::string Long(9000, 'x');
    // The result points into the shared buffer, so its length is checked before the next call
    // overwrites it.
    const char* Result = FormatScratch("%s", Long.c_str());
    EXPECT_EQ(std::strlen(Result), 8191u);
    EXPECT_STREQ(FormatScratch("%u_copy%d", 7u, 2), "7_copy2");
    EXPECT_EQ(FormatScratch("a"), Result); // one shared buffer
}

TEST_F(UiObjectTest, FileExtensionIsTheTextAfterTheLastDot)
{
    UiString Name;
    Name.Set("menu.big.pyb");
    EXPECT_STREQ(FileExtension(Name), "pyb");
    Name.Set("menu");
    EXPECT_STREQ(FileExtension(Name), "");
    Name.Set("menu.");
    EXPECT_STREQ(FileExtension(Name), "");
}

TEST_F(UiObjectTest, RectMoveKeepsItsSize)
{
    UiRect Rect{10, 30, 5, 25};
    // The width is 30 - 10 = 20, so the right edge becomes -4 + 20 = 16.
    Rect.MoveTo(-4, 100);
    EXPECT_EQ(Rect.Left, -4);
    EXPECT_EQ(Rect.Right, 16);
    EXPECT_EQ(Rect.Top, 100);
    EXPECT_EQ(Rect.Bottom, 120);
    // X fills the low 16 bits and Y the high ones: -2 is 0xFFFE and 3 is 0x0003. Unpacking has to
    // extend the sign, or X would come back as 65534.
    EXPECT_EQ(UiPoint::Unpack((UiPoint{-2, 3}).Pack()).X, -2);
    EXPECT_EQ((UiPoint{-2, 3}).Pack(), 0x0003FFFEu);
}

struct Counted : UiAllocated
{
    virtual ~Counted() { ++Destroyed; }
    // The creator holds the first reference.
    u32 RefCount = 1;
    static inline int Destroyed = 0;
};

TEST_F(UiObjectTest, ReleaseDestroysAtTheLastReference)
{
    // The counter is static and outlives a test, so it is cleared here.
    Counted::Destroyed = 0;
    Counted* Object = new Counted;
    ASSERT_NE(Object, nullptr);
    Counted* Holder = nullptr;
    UiAssignRef(Holder, Object); // 2
    // Gives up the creator's reference. Object may still be read afterwards only because Holder
    // keeps it alive.
    UiRelease(Object);           // 1
    EXPECT_EQ(Counted::Destroyed, 0);
    EXPECT_EQ(Object->RefCount, 1u);
    UiAssignRef(Holder, static_cast<Counted*>(nullptr)); // destroys without reaching 0
    EXPECT_EQ(Counted::Destroyed, 1);
    EXPECT_EQ(Holder, nullptr);
}

TEST_F(UiObjectTest, HeapObjectsAreNullWhenTheAllocationFails)
{
    Heap.FailAfter(0);
    // The failed allocation makes the new expression yield null instead of throwing, so the
    // constructor does not run.
    EXPECT_EQ(new Counted, nullptr);
    Heap.FailAfter(-1);
    delete new Counted;
    // The refused request is counted along with the one that succeeded.
    EXPECT_EQ(Heap.Allocations(), 2u);
}

TEST_F(UiObjectTest, VectorsGrowByTheirCountAndSurviveFailedGrowth)
{
    UiVector<u32> Vector;
    std::vector<u32> Capacities;
    for (u32 I = 0; I < 5; ++I)
    {
        ASSERT_TRUE(Vector.Add(I));
        Capacities.push_back(Vector.Max());
    }
    // The capacity doubles when full: the third element raises it to 4, the fourth fits, and the
    // fifth raises it to 8.
    EXPECT_EQ(Capacities, (std::vector<u32>{1, 2, 4, 4, 8}));

    Heap.FailAfter(0);
    for (u32 I = 5; I < 8; ++I)
        ASSERT_TRUE(Vector.Add(I)); // fits, no allocation
    // The ninth element needs a larger block. When that fails, the eight stored elements must
    // remain as they were.
    EXPECT_FALSE(Vector.Add(8));
    EXPECT_EQ(Vector.Num(), 8u);
    EXPECT_EQ(Vector[7], 7u);
    Heap.FailAfter(-1);

    UiVector<u16> Huge;
    EXPECT_FALSE(Huge.Reserve(0x80000000u)); // 4 GB of storage does not fit a 32-bit size
    // Four growths to 1, 2, 4 and 8 and the one refused growth make five, so the oversized Reserve
    // was turned down without asking the heap.
    EXPECT_EQ(Heap.Allocations(), 5u);

    UiVector<u32> Self;
    ASSERT_TRUE(Self.Add(41));
    ASSERT_TRUE(Self.Add(Self[0])); // grows while reading its own element
    EXPECT_EQ(Self[1], 41u);

    Vector.RemoveAt(0);
    EXPECT_EQ(Vector[0], 1u);
    // Removal closes the gap and keeps the order, so 7 moves from index 7 to 6.
    EXPECT_EQ(Vector.Find(7), 6);
    EXPECT_EQ(Vector.Find(0), -1);
}
} // namespace
