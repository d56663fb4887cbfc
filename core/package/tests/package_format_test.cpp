/*
 * Checks the stored forms of the package summary and the export entry, and the test that a
 * summary's maps fit the file. Some tests build the input by hand, appending words and bytes to
 * the fixture's shared buffer, and others write a structure and read it back. Loops over several
 * cases empty that buffer first, since the helpers append to whatever it holds. Names pass through
 * the two small archives as packed numbers.
 */
#include "core/package/package_format.h"

#include "core/tests/support/memory_file_manager.h"

#include <gtest/gtest.h>

namespace
{
// Names travel as their raw words, so no name table is needed.
class FWordNameWriter : public FArrayWriter
{
public:
    explicit FWordNameWriter(TArray<u8>& Bytes) : FArrayWriter(Bytes) { Saving = 1; }
    FArchive& SerializeName(FName& Name) override
    {
        s32 Word = s32(Name.GetIndex());
        return SerializePackedIndex(*this, Word);
    }
};
class FWordNameReader : public FArrayReader
{
public:
    explicit FWordNameReader(TArray<u8>& Bytes) : FArrayReader(Bytes) { Loading = 1; }
    FArchive& SerializeName(FName& Name) override
    {
        s32 Word = 0;
        SerializePackedIndex(*this, Word);
        Name = FName::FromNumber(Word);
        return *this;
    }
};

class PackageFormatTest : public testing::Test
{
protected:
    // Declared before Bytes so that it is constructed first and destroyed last, covering the
    // array's whole life.
    ScopedCLibraryAllocator Allocator;
    TArray<u8> Bytes;
    void Put(u32 Word)
    {
        FArrayWriter W(Bytes);
        W.Seek(Bytes.Num());
        W << Word;
    }
    void PutByte(u8 Byte)
    {
        FArrayWriter W(Bytes);
        W.Seek(Bytes.Num());
        W << Byte;
    }
    // Fields 1 to 9 with 3 exports and 5 names.
    void PutHead(u32 FileVersion)
    {
        // After the tag, the version and one more word come count and offset pairs: 5 names at
        // 100, 3 exports at 200, 2 imports at 300. That makes 36 bytes.
        for (u32 Word : {PACKAGE_FILE_TAG, FileVersion, 0x8u, 5u, 100u, 3u, 200u, 2u, 300u})
            Put(Word);
    }
};

TEST_F(PackageFormatTest, SummaryFormsFollowTheVersions)
{
    struct Case
    {
        u32 Secondary, Version;
    } Cases[] = {{11, 67}, {12, 67}, {11, 68}, {12, 68}};
    // The high half of the version word decides whether a stamp follows the head, the low half
    // whether heritage guids or a guid with generations come next, so the four cases cover each
    // pairing.
    for (const Case& C : Cases)
    {
        Bytes.Empty();
        PutHead(C.Version | (C.Secondary << 16));
        if (C.Secondary >= 12)
        {
            Put(0xDEADBEEF); // marker: any value
            PutByte(3);      // three stamp bytes
            PutByte(1), PutByte(2), PutByte(3);
        }
        s32 End;
        if (C.Version >= 68)
        {
            // The generations are pairs of export count and name count: (10, 4) and (20, 5).
            for (u32 Word : {9u, 8u, 7u, 6u, 2u, 10u, 4u, 20u, 5u})
                Put(Word); // guid, 2 generations
            End = Bytes.Num();
        }
        else
        {
            Put(2);                        // two heritage guids ...
            // In the 11/67 case this word sits at 40 and holds 48, with the filler at 44. The
            // reader must jump to 48, take the last guid and return to 44, which is End.
            Put(u32(Bytes.Num() + 4 + 4)); // ... behind one filler word
            End = Bytes.Num();
            Put(0xFFFFFFFF);
            for (u32 Word : {1u, 1u, 1u, 1u, 9u, 8u, 7u, 6u})
                Put(Word);
        }
        FWordNameReader Reader(Bytes);
        FPackageSummary S;
        Reader << S;
        SCOPED_TRACE(testing::Message() << C.Secondary << "/" << C.Version);
        ASSERT_FALSE(Reader.Error);
        EXPECT_EQ(Reader.Tell(), End);
        EXPECT_EQ(S.ExportCount, 3);
        EXPECT_EQ(S.ImportOffset, 300);
        EXPECT_EQ(S.Guid, (FGuid{9, 8, 7, 6}));
        if (C.Version >= 68)
        {
            ASSERT_EQ(S.Generations.Num(), 2);
            EXPECT_EQ(S.Generations[1].ExportCount, 20);
            EXPECT_EQ(S.Generations[1].NameCount, 5);
        }
        else
        {
            // The older form stores no generations, so the reader makes one from the summary's own
            // export and name counts.
            ASSERT_EQ(S.Generations.Num(), 1);
            EXPECT_EQ(S.Generations[0].ExportCount, 3);
            EXPECT_EQ(S.Generations[0].NameCount, 5);
        }
    }
}

TEST_F(PackageFormatTest, StoredLengthsBeyondTheDataFailWithoutReading)
{
    struct Case
    {
        const char* What;
        u32 Version;
        std::vector<u32> Tail;
    } Cases[] = {
        {"stamp", 69 | (12u << 16), {0, 0xFFFFFFFFu}},
        {"generations", 69, {0, 0, 0, 0, 0x10000000u}},
        {"heritage", 60, {2, 0x7FFFFFF0u}},
    };
    for (const Case& C : Cases)
    {
        Bytes.Empty();
        PutHead(C.Version);
        for (u32 Word : C.Tail)
            Put(Word);
        if (std::string(C.What) == "stamp")
        {
            // The stamp's length is stored packed, so the full word from Tail gives way to single
            // bytes.
            Bytes.Remove(Bytes.Num() - 4, 4);
            for (u8 B : {0x40, 0x7F, 0x7F, 0x7F, 0x07}) // packed 0x7FFFFFFF-ish: far too long
                PutByte(B);
        }
        FWordNameReader Reader(Bytes);
        FPackageSummary S;
        Reader << S;
        EXPECT_TRUE(Reader.Error) << C.What;
        // A refused summary must not gain a generation either, not even the one made up for the
        // older form.
        EXPECT_EQ(S.Generations.Num(), 0) << C.What;
    }
}

TEST_F(PackageFormatTest, SummaryRoundTripsInBothForms)
{
    for (u32 Version : {67u | (11u << 16), 69u | (12u << 16)})
    {
        FPackageSummary Out;
        Out.Tag = PACKAGE_FILE_TAG;
        Out.FileVersion = Version;
        Out.NameCount = 4;
        Out.ExportCount = 2;
        Out.Guid = FGuid{5, 6, 7, 8};
        // Equal to the export and name counts above, because the older form does not store it and
        // rebuilds it from them; other numbers would not survive that round trip.
        Out.Generations.AddItem(FPackageGeneration{2, 4});
        Bytes.Empty();
        FWordNameWriter Writer(Bytes);
        Writer << Out;
        FWordNameReader Reader(Bytes);
        FPackageSummary In;
        Reader << In;
        ASSERT_FALSE(Reader.Error) << Version;
        EXPECT_EQ(In.FileVersion, Version);
        EXPECT_EQ(In.Guid, Out.Guid) << Version;
        ASSERT_EQ(In.Generations.Num(), 1);
        EXPECT_EQ(In.Generations[0].ExportCount, 2);
    }
}

TEST_F(PackageFormatTest, ExportWithoutDataHasNoOffsetField)
{
    FExportEntry Empty;
    Empty.ClassIndex = -1;
    Empty.ObjectName = FName::FromNumber(3);
    Empty.SerialSize = 0;
    Empty.SerialOffset = 77; // not stored
    FExportEntry Full = Empty;
    Full.SerialSize = 10;
    Full.SerialOffset = 500;
    FWordNameWriter Writer(Bytes);
    Writer << Empty;
    const s32 EmptySize = Writer.Tell();
    Writer << Full;
    // Class and super take one packed byte each, the outer a word, the name one byte, then another
    // word and the one-byte size: 12 in all.
    EXPECT_EQ(EmptySize, 1 + 1 + 4 + 1 + 4 + 1);
    // Size 10 still packs into one byte, so the two extra bytes are the offset: 500 is 52 + 7 *
    // 64, which needs two.
    EXPECT_EQ(Writer.Tell() - EmptySize, EmptySize + 2);

    FWordNameReader Reader(Bytes);
    FExportEntry A, B;
    // Reading both in a row shows that the reader skips the absent offset too; otherwise B would
    // start at the wrong byte.
    Reader << A << B;
    EXPECT_EQ(A.SerialOffset, 0);
    EXPECT_EQ(B.SerialSize, 10);
    EXPECT_EQ(B.SerialOffset, 500);
    EXPECT_EQ(B.ClassIndex, -1);
    EXPECT_EQ(B.Object, nullptr);
    EXPECT_EQ(B.HashNext, -1);
}

TEST_F(PackageFormatTest, MapsMustFitTheFile)
{
    FPackageSummary S;
    S.NameCount = 2, S.NameOffset = 100;
    // Two names at offset 100 need at least 5 bytes each, so 110 is the smallest size that passes.
    EXPECT_TRUE(S.FitsFile(110));
    EXPECT_FALSE(S.FitsFile(109));
    // The names fit in 1000 bytes, so the refusal comes from the negative count.
    S.ExportCount = -1;
    EXPECT_FALSE(S.FitsFile(1000));
    S.ExportCount = 1, S.ExportOffset = 2000;
    EXPECT_FALSE(S.FitsFile(1000));
    // A count this large times the entry size exceeds 32 bits; the product must not wrap round to
    // something that seems to fit.
    S.ExportCount = 0x7FFFFFFF, S.ExportOffset = 0;
    EXPECT_FALSE(S.FitsFile(1000));
}
} // namespace
