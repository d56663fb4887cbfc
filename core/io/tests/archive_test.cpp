/*
 * Checks how archives store and load packed indices, strings, names, bits and wide values, and how
 * they answer cut or corrupt input. A typical test writes into a byte array, compares it with
 * literal bytes, then reads those or hand-made bytes back through an FArrayReader and looks at the
 * value, the error flag and the position. The fixture puts its own allocator in GAllocator for the
 * length of a test, which lets a test look at the largest request made.
 */
#include "core/io/archive.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace
{
// Engine allocations on the C library; remembers the largest request so a
// test can tell that a corrupt length allocated nothing big.
class FTestAllocator final : public FAllocator
{
public:
    // Goes through Realloc so that the size is recorded in one place; a request for zero bytes
    // yields null.
    void* Malloc(u32 Size, const char*) override { return Realloc(nullptr, Size, nullptr); }
    void* Realloc(void* Ptr, u32 Size, const char*) override
    {
        Largest = Size > Largest ? Size : Largest;
        // The C library leaves realloc with size zero up to the implementation, so it is spelled
        // out here as a free.
        if (Size == 0)
        {
            std::free(Ptr);
            return nullptr;
        }
        return std::realloc(Ptr, Size);
    }
    void Free(void* Ptr) override { std::free(Ptr); }
    u32 Largest = 0;
};

class ArchiveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Saved = GAllocator;
        GAllocator = &Allocator;
    }
    // Locals of a test body are destroyed before this runs, so their memory goes back to the
    // allocator it came from.
    void TearDown() override { GAllocator = Saved; }

    static TArray<u8> Bytes(const std::vector<u8>& Values)
    {
        TArray<u8> Result;
        for (u8 V : Values)
            Result.AddItem(V);
        return Result;
    }
    static std::vector<u8> ToVector(const TArray<u8>& Array)
    {
        return std::vector<u8>(Array.begin(), Array.end());
    }

    FTestAllocator Allocator;
    FAllocator* Saved = nullptr;
};

// An archive that neither loads nor saves, and answers indices for the
// byte-counting archive.
class FIndexAnsweringArchive : public FArchive
{
public:
    s32 NameIndexOf(FName*) override { return 7; }
    s32 ObjectIndexOf(UObject*) override { return ObjectIndex; }
    // Set by a test to choose the index, and with it the packed length, without needing a real
    // object.
    s32 ObjectIndex = 0;
};

struct FPackedCase
{
    s32 Value;
    std::vector<u8> Stored;
};

TEST_F(ArchiveTest, PackedIndexStoresAndReadsBackEveryWidth)
{
    // In the first byte bit 7 is the sign, bit 6 says another byte follows and six bits hold the
    // value; later bytes hold seven bits, with bit 7 as the follow mark. So 100 gives 0x64 (its
    // low six bits, 0x24, plus 0x40) and then 100 >> 6 = 1. The pairs 63/64, 8191/8192 and
    // 134217727/134217728 sit on either side of a change in length.
    const FPackedCase Cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {63, {0x3F}},
        {64, {0x40, 0x01}},
        {100, {0x64, 0x01}},
        {-1, {0x81}},
        {-64, {0xC0, 0x01}},
        {8191, {0x7F, 0x7F}},
        {8192, {0x40, 0x80, 0x01}},
        {1048576, {0x40, 0x80, 0x80, 0x01}},
        {134217727, {0x7F, 0xFF, 0xFF, 0x7F}},
        {134217728, {0x40, 0x80, 0x80, 0x80, 0x01}},
        {INT_MAX, {0x7F, 0xFF, 0xFF, 0xFF, 0x0F}},
        {INT_MIN, {0xC0, 0x80, 0x80, 0x80, 0x10}},
    };
    for (const FPackedCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Value);
        TArray<u8> Stored;
        FArrayWriter Writer(Stored);
        FPackedIndex Index{Case.Value};
        Writer << Index;
        EXPECT_EQ(ToVector(Stored), Case.Stored);
        EXPECT_EQ(Index.Value, Case.Value); // rebuilt from the bytes written

        FArrayReader Reader(Stored);
        // 12345 is not among the cases, so a load that left the value alone would fail.
        FPackedIndex Loaded{12345};
        Reader << Loaded;
        EXPECT_EQ(Loaded.Value, Case.Value);
        EXPECT_TRUE(Reader.AtEnd());
        EXPECT_FALSE(Reader.GetError());
    }
}

TEST_F(ArchiveTest, PackedIndexLoadsOddForms)
{
    // Negative zero, and a fifth byte whose bits above 32 are dropped.
    const FPackedCase Cases[] = {
        {0, {0x80}},
        {static_cast<s32>(0xF8000000u), {0x40, 0x80, 0x80, 0x80, 0xFF}},
    };
    // In the second case the fifth byte lands 27 bits up: six from the first byte and seven from
    // each of the next three. Only its low five bits fit in 32, and 0x1F << 27 is 0xF8000000.
    for (const FPackedCase& Case : Cases)
    {
        TArray<u8> Stored = Bytes(Case.Stored);
        FArrayReader Reader(Stored);
        s32 Value = 99;
        SerializePackedIndex(Reader, Value);
        EXPECT_EQ(Value, Case.Value);
        EXPECT_FALSE(Reader.GetError());
    }
}

TEST_F(ArchiveTest, TruncatedPackedIndexSetsErrorAndStopsAtTheEnd)
{
    // Each non-empty cut ends on a byte whose follow mark is set, so the loader has to ask for a
    // byte that is not there. Value starts at 99, which shows that the failed load still
    // overwrites it, with 0.
    for (const std::vector<u8>& Cut : {std::vector<u8>{}, {0x40}, {0xC0, 0x80}, {0x40, 0x80, 0x80, 0x80}})
    {
        TArray<u8> Stored = Bytes(Cut);
        FArrayReader Reader(Stored);
        s32 Value = 99;
        SerializePackedIndex(Reader, Value);
        EXPECT_TRUE(Reader.GetError()) << Cut.size();
        EXPECT_FALSE(Reader.Close());
        EXPECT_EQ(Value, 0);
        EXPECT_EQ(Reader.Tell(), static_cast<s32>(Cut.size()));
    }
}

TEST_F(ArchiveTest, CountingArchivesMovePackedIndexAndNamesAsFourBytes)
{
    FIndexAnsweringArchive Counting;
    FByteCountArchive Count(Counting);
    s32 Value = 1;
    SerializePackedIndex(Count, Value);
    // The value 1 would pack into one byte, but an archive that is not saving counts the full
    // four.
    EXPECT_EQ(Count.Count, 4);
    FName Name = FName::FromNumber(3);
    Count << Name;
    EXPECT_EQ(Count.Count, 8);
    EXPECT_EQ(Name.GetIndex(), 3u);

    // For a saving archive an object reference counts its packed length.
    FIndexAnsweringArchive Saving;
    Saving.Saving = 1;
    Saving.Persistent = 1;
    FByteCountArchive Sized(Saving);
    EXPECT_TRUE(Sized.IsSaving());
    EXPECT_FALSE(Sized.IsLoading());
    EXPECT_TRUE(Sized.IsPersistent());
    // Null will do, since the wrapped archive ignores the pointer and answers ObjectIndex.
    UObject* Object = nullptr;
    for (s32 Index : {5, 100, 8192, INT_MIN})
    {
        Saving.ObjectIndex = Index;
        Sized.Count = 0;
        Sized << Object;
        EXPECT_EQ(Sized.Count, Index == 5 ? 1 : Index == 100 ? 2 : Index == 8192 ? 3 : 5);
    }
    Sized.Count = 0;
    Sized << Name;
    // A name counts four bytes even when saving, though the index 7 answered by the wrapped
    // archive would pack into one.
    EXPECT_EQ(Sized.Count, 4);
}

TEST_F(ArchiveTest, StringsSaveCountThenCharacters)
{
    // The stored count includes the terminator, so "abc" has count 4; the empty string is a lone
    // zero count with no terminator after it.
    struct
    {
        const char* Text;
        std::vector<u8> Stored;
    } Cases[] = {
        {"abc", {0x04, 'a', 'b', 'c', 0x00}},
        {"", {0x00}},
    };
    for (const auto& Case : Cases)
    {
        FString Text(Case.Text);
        TArray<u8> Stored;
        FArrayWriter Writer(Stored);
        Writer << Text;
        EXPECT_EQ(ToVector(Stored), Case.Stored);

        // Starts with text so that loading the empty string has to clear something.
        FString Loaded("previous contents");
        FArrayReader Reader(Stored);
        Reader << Loaded;
        EXPECT_STREQ(*Loaded, Case.Text);
        // Num includes the terminator too: "abc" is stored in five bytes, one of them the count,
        // and gives 4. The empty string gives 0.
        EXPECT_EQ(Loaded.Num(), Case.Stored.size() == 1 ? 0 : static_cast<s32>(Case.Stored.size()) - 1);
        EXPECT_TRUE(Reader.AtEnd());
    }
}

TEST_F(ArchiveTest, StringLoadSpecialForms)
{
    // A lone terminator is the empty string; 16-bit units keep their byte or
    // become 127; a count with no terminator is cut short.
    struct
    {
        std::vector<u8> Stored;
        const char* Text;
        s32 Num;
    } Cases[] = {
        {{0x01, 0x00}, "", 0},
        {{0x83, 0x41, 0x00, 0x3A, 0x26, 0x00, 0x00}, "A\x7F", 3},
        {{0x03, 'x', 'y', 'z'}, "xy", 3},
    };
    // A negative count marks 16-bit units: 0x83 is -3, so three units follow. 0x0041 fits a byte
    // and stays 'A', while 0x263A does not and becomes 0x7F. In the last case the terminator takes
    // the place of 'z', so Num stays 3 although the text is "xy".
    for (const auto& Case : Cases)
    {
        TArray<u8> Stored = Bytes(Case.Stored);
        FArrayReader Reader(Stored);
        FString Loaded;
        Reader << Loaded;
        EXPECT_STREQ(*Loaded, Case.Text);
        EXPECT_EQ(Loaded.Num(), Case.Num);
        EXPECT_EQ(Loaded.Max(), Case.Num);
        EXPECT_FALSE(Reader.GetError());
    }
}

TEST_F(ArchiveTest, CorruptStringLengthSetsErrorWithoutAllocating)
{
    const std::vector<u8> Corrupt[] = {
        {0x40, 0x80, 0x80, 0x01, 'a', 'b', 0x00}, // 1048576 characters announced
        {0xC0, 0x80, 0x80, 0x80, 0x10},           // INT_MIN wide characters
        {0x44, 0x01, 'a'},                        // 68 characters, 1 present
        {0x82, 0x41, 0x00},                       // two 16-bit units, one present
    };
    for (const std::vector<u8>& Case : Corrupt)
    {
        TArray<u8> Stored = Bytes(Case);
        FArrayReader Reader(Stored);
        FString Loaded("old");
        // Reset after "old" has been allocated, so that only requests made by the load are
        // measured.
        Allocator.Largest = 0;
        Reader << Loaded;
        EXPECT_TRUE(Reader.GetError());
        EXPECT_EQ(Loaded.Num(), 0);
        EXPECT_STREQ(*Loaded, "");
        EXPECT_LE(Allocator.Largest, 256u); // the first growth step, not the announced length
        EXPECT_LE(Reader.Tell(), static_cast<s32>(Case.size()));
    }
}

// Compressed streams (block files, link lists) report Tell and TotalSize as
// positions in their compressed file, which say nothing of the data left:
// values in the last chunk of such a stream still load whole.
TEST_F(ArchiveTest, PositionsOfACompressedFileDoNotCutValuesShort)
{
    // Reading still works through FArrayReader; only the reported positions differ. A loader that
    // took TotalSize minus Tell as the bytes left would get 0 and refuse the values below.
    class FCompressedStreamReader final : public FArrayReader
    {
    public:
        using FArrayReader::FArrayReader;
        s32 Tell() override { return 40; } // the whole compressed file has been read
        s32 TotalSize() override { return 40; }
    };
    TArray<u8> Stored = Bytes({0x40, 0x80, 0x01, 0x04, 'a', 'b', 'c', 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x0F});
    FCompressedStreamReader Reader(Stored);
    s32 Small = 0, Large = 0;
    FString Text;
    SerializePackedIndex(Reader, Small);
    Reader << Text;
    SerializePackedIndex(Reader, Large);
    EXPECT_FALSE(Reader.GetError());
    EXPECT_EQ(Small, 8192);
    EXPECT_STREQ(*Text, "abc");
    EXPECT_EQ(Large, INT_MAX);
}

TEST_F(ArchiveTest, ArrayWriterGrowsToCountPlusEightAndSeeksInside)
{
    TArray<u8> Stored;
    FArrayWriter Writer(Stored);
    u8 Three[3] = {1, 2, 3};
    Writer.Serialize(Three, 3);
    EXPECT_EQ(Stored.Num(), 3);
    // Three bytes needed plus eight spare make 11.
    EXPECT_EQ(Stored.Max(), 11);
    EXPECT_EQ(Writer.TotalSize(), 3);

    Writer.Seek(1);
    u8 Nine = 9;
    Writer << Nine;
    EXPECT_EQ(ToVector(Stored), (std::vector<u8>{1, 9, 3}));
    EXPECT_EQ(Writer.Tell(), 2);

    // Four bytes from position 2 end at 6, so the count grows from 3 to 6 while the room of 11
    // still suffices and Max does not move.
    Writer.Seek(2);
    u32 Word = 0x04030201;
    Writer << Word;
    EXPECT_EQ(ToVector(Stored), (std::vector<u8>{1, 9, 1, 2, 3, 4}));
    EXPECT_EQ(Stored.Max(), 11);
}

TEST_F(ArchiveTest, EndAndReadLimit)
{
    TArray<u8> Stored = Bytes({1, 2, 3, 4});
    FArrayReader Reader(Stored);
    EXPECT_FALSE(Reader.AtReadLimit()); // no limit
    Reader.SetReadLimit(2);
    u8 Byte = 0;
    Reader << Byte;
    EXPECT_FALSE(Reader.AtReadLimit());
    // The second byte brings the position to the limit of 2, two bytes short of the end, which
    // shows that the limit and the end are separate tests.
    Reader << Byte;
    EXPECT_TRUE(Reader.AtReadLimit());
    EXPECT_FALSE(Reader.AtEnd());
    Reader.Seek(4);
    EXPECT_TRUE(Reader.AtEnd());
    // Moving back from the end clears AtEnd, so it follows the position and does not stick.
    Reader.Seek(3);
    EXPECT_FALSE(Reader.AtEnd());

    // An archive with no position is never at its end or limit.
    FArchive Plain;
    Plain.SetReadLimit(0);
    EXPECT_FALSE(Plain.AtEnd());
    EXPECT_FALSE(Plain.AtReadLimit());
}

TEST_F(ArchiveTest, SerializeBitsMasksThePartialByteOnLoadOnly)
{
    struct
    {
        s32 Bits;
        u8 Second;
    } Cases[] = {{12, 0x0F}, {16, 0xFF}, {9, 0x01}};
    // 12 bits take two bytes, and the second keeps its low four bits, 0x0F; 9 bits keep one. 16
    // bits fill both bytes, so nothing is masked. The 0x55 in the third byte shows that the load
    // writes no further than it should.
    for (const auto& Case : Cases)
    {
        TArray<u8> Stored = Bytes({0xFF, 0xFF, 0xAA});
        FArrayReader Reader(Stored);
        u8 Out[3] = {0, 0, 0x55};
        Reader.SerializeBits(Out, Case.Bits);
        EXPECT_EQ(Reader.Tell(), 2);
        EXPECT_EQ(Out[0], 0xFF);
        EXPECT_EQ(Out[1], Case.Second);
        EXPECT_EQ(Out[2], 0x55);
    }
    TArray<u8> Written;
    FArrayWriter Writer(Written);
    u8 In[2] = {0xFF, 0xFF};
    // Saving sends the partial byte whole: its four unused bits go out as they stand, not cleared.
    Writer.SerializeBits(In, 12);
    EXPECT_EQ(ToVector(Written), (std::vector<u8>{0xFF, 0xFF}));
}

TEST_F(ArchiveTest, WideValuesAreLittleEndianAndSwapReversesThem)
{
    TArray<u8> Stored;
    FArrayWriter Writer(Stored);
    u16 Half = 0x0201;
    u64 Long = 0x0807060504030201ull;
    FGuid Guid{0x11, 0x22, 0x33, 0x44};
    Writer << Half << Long << Guid;
    std::vector<u8> Expected = {1, 2, 1, 2, 3, 4, 5, 6, 7, 8};
    // Each of the four GUID words is stored as its own little-endian u32, hence the three zeros
    // after each value.
    for (u8 Word : {0x11, 0x22, 0x33, 0x44})
        Expected.insert(Expected.end(), {Word, 0, 0, 0});
    EXPECT_EQ(ToVector(Stored), Expected);

    FArrayReader Reader(Stored);
    u16 Half2 = 0;
    s64 Long2 = 0;
    FGuid Guid2;
    Reader << Half2 << Long2 << Guid2;
    EXPECT_EQ(Half2, Half);
    EXPECT_EQ(static_cast<u64>(Long2), Long);
    EXPECT_EQ(Guid2, Guid);

    // This switch is global, so it goes back to 0 right after the write; left on, it would reverse
    // values in later tests of the same process.
    GSwapBytes = 1;
    TArray<u8> Swapped;
    FArrayWriter SwapWriter(Swapped);
    u32 Word = 0x04030201;
    SwapWriter << Word;
    GSwapBytes = 0;
    EXPECT_EQ(ToVector(Swapped), (std::vector<u8>{4, 3, 2, 1}));
}

TEST_F(ArchiveTest, BufferArchivesMoveRawBytes)
{
    u8 Buffer[8] = {};
    FBufferWriter Writer(Buffer, sizeof(Buffer));
    EXPECT_TRUE(Writer.IsSaving());
    FString Text("hi");
    s32 Number = -2;
    Writer << Text;
    SerializePackedIndex(Writer, Number);
    // "hi" takes four bytes (count, two characters, terminator) and -2 packs into one.
    EXPECT_EQ(Writer.Tell(), 5);
    // For the writer TotalSize is the size of the buffer it was given, not the bytes written so
    // far.
    EXPECT_EQ(Writer.TotalSize(), 8);

    FBufferReader Reader(Buffer);
    EXPECT_TRUE(Reader.IsLoading());
    EXPECT_TRUE(Reader.IsTransacting());
    // The reader is given a pointer and no length, so it reports its size as -1.
    EXPECT_EQ(Reader.TotalSize(), -1);
    FString Loaded;
    s32 Back = 0;
    Reader << Loaded;
    SerializePackedIndex(Reader, Back);
    EXPECT_STREQ(*Loaded, "hi");
    EXPECT_EQ(Back, -2);
}
} // namespace
