/*
 * Checks that the little and big endian readers decode the same values from opposite byte orders,
 * chain reads, and remember a short read. Each test loads bytes into one shared memory source
 * through Over and compares both the decoded values and, in places, the number of calls that
 * reached the source.
 */
#include "ui/pyrel/tests/support/ui_fakes.h"
#include "ui/pyrel/files/ui_typed_reader.h"

using namespace pyrel;
using pyrel::test::MemoryByteSource;
using pyrel::test::UiTest;

namespace
{
class UiTypedReaderTest : public UiTest
{
protected:
    // Readers point at the fixture's single Source, so a new call replaces the bytes under any
    // earlier reader. ReadCalls is not reset here; tests that count calls again zero it
    // themselves.
    template <class Reader> Reader Over(std::vector<u8> Bytes)
    {
        Source.Bytes = std::move(Bytes);
        Source.Position = 0;
        Reader Result;
        Result.Source = &Source;
        return Result;
    }

    MemoryByteSource Source;
};

TEST_F(UiTypedReaderTest, IntegersInBothOrders)
{
    u32 U = 0;
    Over<LittleEndianReader>({1, 0, 0, 0}).ReadU32(&U);
    EXPECT_EQ(U, 1u);
    Over<BigEndianReader>({0, 0, 0, 1}).ReadU32(&U);
    EXPECT_EQ(U, 1u);

    s16 S = 0;
    Over<LittleEndianReader>({0xFF, 0xFE}).ReadI16(&S);
    // The low byte comes first: FF FE is 0xFEFF, or -257, while big endian reads 0xFFFE, or -2.
    EXPECT_EQ(S, -257);
    Over<BigEndianReader>({0xFF, 0xFE}).ReadI16(&S);
    EXPECT_EQ(S, -2);

    s8 Byte = 0;
    u8 Flag = 0;
    Over<BigEndianReader>({0x80, 0x01}).ReadI8(&Byte).ReadBool(&Flag);
    EXPECT_EQ(Byte, -128);
    EXPECT_EQ(Flag, 1);
}

TEST_F(UiTypedReaderTest, ChainedReadsTakeTheirBytesInOrder)
{
    s16 S = 0;
    float F = 0;
    // 34 12 gives 0x1234, and 00 00 80 3F gives 0x3F800000, which is 1.0f.
    auto Reader = Over<LittleEndianReader>({0x34, 0x12, 0x00, 0x00, 0x80, 0x3F});
    Reader.ReadI16(&S).ReadF32(&F);
    EXPECT_EQ(S, 0x1234);
    EXPECT_EQ(F, 1.0f);
    EXPECT_EQ(Source.ReadCalls, 2u);
    EXPECT_FALSE(Reader.HasShortRead());

    auto Big = Over<BigEndianReader>({0x3F, 0x80, 0x00, 0x00});
    Big.ReadF32(&F);
    EXPECT_EQ(F, 1.0f);
}

TEST_F(UiTypedReaderTest, WideTextAndRawBytes)
{
    char16_t Units[3] = {};
    Over<BigEndianReader>({0, 0x41, 0, 0x42, 0, 0x43}).ReadWide(Units, 3);
    EXPECT_EQ(Units[0], 0x41);
    EXPECT_EQ(Units[1], 0x42);
    EXPECT_EQ(Units[2], 0x43);
    EXPECT_EQ(Source.ReadCalls, 3u); // one unit at a time

    Source.ReadCalls = 0;
    Over<LittleEndianReader>({0x41, 0, 0x42, 0}).ReadWide(Units, 2);
    EXPECT_EQ(Units[1], 0x42);
    // Little endian text arrives in one call for the whole run.
    EXPECT_EQ(Source.ReadCalls, 1u);

    Source.ReadCalls = 0;
    u8 Raw[2] = {9, 9};
    auto Reader = Over<LittleEndianReader>({1, 2});
    Reader.ReadBytes(Raw, 0);
    Reader.ReadWide(Units, 0);
    // Zero counts must not reach the source at all.
    EXPECT_EQ(Source.ReadCalls, 0u);
    Reader.ReadBytes(Raw, 2);
    EXPECT_EQ(Raw[1], 2);
}

// A value the source cannot deliver whole is not taken: the destination keeps
// its value and the reader stays marked short for the loader to see.
TEST_F(UiTypedReaderTest, ShortReadsAreRecorded)
{
    u32 U = 77;
    auto Reader = Over<LittleEndianReader>({1, 2, 3});
    Reader.ReadU32(&U);
    EXPECT_EQ(U, 77u);
    EXPECT_TRUE(Reader.HasShortRead());
    u8 B = 5;
    Reader.ReadU8(&B);
    EXPECT_EQ(B, 5);
    EXPECT_TRUE(Reader.HasShortRead());

    char16_t Units[2];
    auto Big = Over<BigEndianReader>({0, 0x41, 0});
    // Three bytes hold one whole unit and half of another: the first is kept and the second marks
    // the reader short.
    Big.ReadWide(Units, 2);
    EXPECT_EQ(Units[0], 0x41);
    EXPECT_TRUE(Big.HasShortRead());
}
} // namespace
