/*
 * Checks two compressed containers and the reader for downloaded files by comparing what goes in
 * with what comes out. The block file tests write through the memory file manager into
 * GBlockFileRegion, then either decode the header words and zlib streams by hand or read the bytes
 * back through a reader. A block file is complete once its writer is destroyed, so the writer has
 * to go before anything looks at the region. That region and the manager are shared between tests,
 * so a test that reads writes its own file first. The link-list tests run the chunk writer and
 * reader over archives backed by a vector, which lets them inspect and damage the stored bytes.
 */
#include "core/io/block_file.h"
#include "core/io/link_list.h"

#include "core/tests/support/fatal_check.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Builds the value from single bytes, lowest first, so P needs no alignment and the host's byte
// order does not matter: the bytes 00 02 00 00 give 512.
u32 Word(const u8* P)
{
    return u32(P[0]) | (u32(P[1]) << 8) | (u32(P[2]) << 16) | (u32(P[3]) << 24);
}

// Bytes that compress but are not all alike.
std::vector<u8> Pattern(size_t Size)
{
    std::vector<u8> Out(Size);
    // The low byte of i * 7 repeats after 256 bytes, and the i >> 9 term changes that run every
    // 512 bytes. Swapped blocks therefore show up: offset 0 holds 0, while offset 16384, the start
    // of block 1, holds 32.
    for (size_t i = 0; i < Size; i++)
        Out[i] = static_cast<u8>((i * 7) ^ (i >> 9));
    return Out;
}

// Writes gives the lengths of the first Serialize calls, and what is left of Data follows in one
// last call. For 40000 bytes with writes of 100, 20000, 3 and 16381, that last call carries 3516.
// The lengths must not add up to more than Data holds, since the source pointer simply moves on.
// The file is finished when the unique_ptr destroys the writer on return.
void WriteBlockFile(const std::vector<u8>& Data, const std::vector<size_t>& Writes = {})
{
    std::unique_ptr<FArchive> Writer(FMemFileManagerPSP::Get().CreateFileWriter("save", 0, nullptr));
    size_t Offset = 0;
    for (size_t Write : Writes)
    {
        Writer->Serialize(const_cast<u8*>(Data.data() + Offset), static_cast<s32>(Write));
        Offset += Write;
    }
    if (Offset < Data.size())
        Writer->Serialize(const_cast<u8*>(Data.data() + Offset), static_cast<s32>(Data.size() - Offset));
}

// Memory archives over a vector (owned by the test).
class VectorWriter final : public FArchive
{
public:
    explicit VectorWriter(std::vector<u8>& InBytes) : Bytes(InBytes) { Saving = 1; }
    void Serialize(void* Data, s32 Length) override
    {
        Bytes.insert(Bytes.end(), static_cast<u8*>(Data), static_cast<u8*>(Data) + Length);
    }
    // A reference, not a copy: the vector must outlive the archive, and the test sees the bytes as
    // soon as they are written.
    std::vector<u8>& Bytes;
};

class VectorReader final : public FArchive
{
public:
    explicit VectorReader(const std::vector<u8>& InBytes) : Bytes(InBytes) { Loading = 1; }
    // A read that does not fit is refused whole: with 6 bytes stored and Position at 4, a read of
    // 4 sets Error, zeroes the caller's buffer and leaves Position at 4. The bytes that were still
    // there are not delivered.
    void Serialize(void* Data, s32 Length) override
    {
        if (Position + Length > static_cast<s32>(Bytes.size()))
        {
            Error = 1;
            std::memset(Data, 0, static_cast<size_t>(Length));
            return;
        }
        std::memcpy(Data, Bytes.data() + Position, static_cast<size_t>(Length));
        Position += Length;
    }
    s32 Tell() override { return Position; }
    s32 TotalSize() override { return static_cast<s32>(Bytes.size()); }
    const std::vector<u8>& Bytes;
    s32 Position = 0;
};

std::vector<u8> Inflate(const u8* Stream, size_t Length)
{
    std::vector<u8> Out(kBlockSize);
    // uncompress takes this as the room available and overwrites it with the number of bytes
    // produced. A stream that unpacks to more than one block therefore fails the check, and an
    // empty stream gives an empty vector. Padding after the end of the zlib stream is ignored, so
    // callers can pass the whole gap between two offsets.
    uLongf OutLength = kBlockSize;
    EXPECT_EQ(uncompress(Out.data(), &OutLength, Stream, Length), Z_OK);
    Out.resize(OutLength);
    return Out;
}
} // namespace

// Pins the stored layout. Word 0 is the stored length and the words after it are the block
// offsets, starting with block 0. The streams begin at 512 with block 1, and block 0 comes last,
// running from its offset to the stored length. With 100 bytes everything fits in block 0, so
// block 1 is an empty stream.
TEST(BlockFile, SmallFileLayout)
{
    std::vector<u8> Data = Pattern(100);
    WriteBlockFile(Data);
    const u8* Base = GBlockFileRegion;
    u32 Stored = Word(Base);
    u32 Index0 = Word(Base + 4);
    EXPECT_EQ(Word(Base + 8), 512u); // block 1, empty, right after the header
    for (int i = 2; i < kBlockIndexCount; i++)
        EXPECT_EQ(Word(Base + 4 + 4 * i), 0u);
    EXPECT_EQ(Index0 % 16, 0u);
    EXPECT_EQ(Stored % 16, 0u);
    EXPECT_EQ(FMemFileManagerPSP::Get().StoredSize, static_cast<s32>(Stored));
    EXPECT_TRUE(Inflate(Base + 512, Index0 - 512).empty());
    std::vector<u8> Block0 = Inflate(Base + Index0, Stored - Index0);
    ASSERT_EQ(Block0.size(), size_t(kBlockSize)); // block 0 is always whole
    EXPECT_EQ(std::memcmp(Block0.data(), Data.data(), Data.size()), 0);

    std::unique_ptr<FArchive> Reader(FMemFileManagerPSP::Get().CreateFileReader("save", 0, nullptr));
    // TotalSize gives the stored length, not the 100 bytes written, so a caller cannot learn the
    // unpacked size from it.
    EXPECT_EQ(Reader->TotalSize(), static_cast<s32>(Stored));
    std::vector<u8> Back(100);
    Reader->Serialize(Back.data(), 100);
    EXPECT_EQ(Back, Data);
    EXPECT_FALSE(Reader->Error);
}

TEST(BlockFile, RoundTripsAcrossBlockBoundaries)
{
    struct Case
    {
        size_t Size;
        std::vector<size_t> Writes;
    };
    // 16384 fills block 0 exactly and 16385 puts one byte into block 1. 40000 ends 7232 bytes into
    // block 2, after writes that start and stop inside blocks. 81997 is five whole blocks and 77
    // bytes; its last write of 44229 bytes starts in block 2 and crosses several boundaries.
    const Case Cases[] = {
        {16384, {}}, {16385, {}}, {40000, {100, 20000, 3, 16381}}, {5 * 16384 + 77, {16384, 16384, 5000}}};
    for (const Case& C : Cases)
    {
        SCOPED_TRACE(C.Size);
        std::vector<u8> Data = Pattern(C.Size);
        WriteBlockFile(Data, C.Writes);
        std::unique_ptr<FArchive> Reader(FMemFileManagerPSP::Get().CreateFileReader("save", 0, nullptr));
        // Read in steps that straddle the 16 KB boundaries.
        std::vector<u8> Back(C.Size);
        size_t Offset = 0;
        while (Offset < C.Size)
        {
            // 10000 is less than a block, so a read crosses at most one boundary. The second one
            // covers 10000 to 20000 and passes 16384.
            size_t Step = std::min<size_t>(C.Size - Offset, 10000);
            Reader->Serialize(Back.data() + Offset, static_cast<s32>(Step));
            Offset += Step;
        }
        EXPECT_EQ(Back, Data);
        EXPECT_FALSE(Reader->Error);
    }
}

TEST(BlockFile, LastBlockHoldsTheRest)
{
    WriteBlockFile(Pattern(16385));
    const u8* Base = GBlockFileRegion;
    u32 Index0 = Word(Base + 4);
    // Block 1 is the last block here and unpacks to the single byte beyond 16384. Unlike block 0,
    // it is not filled up to a whole block.
    EXPECT_EQ(Inflate(Base + 512, Index0 - 512).size(), 1u);
}

TEST(BlockFile, SeekBackAndReadAcrossOneBoundary)
{
    std::vector<u8> Data = Pattern(50000);
    WriteBlockFile(Data, {16384, 16384});
    std::unique_ptr<FArchive> Reader(FMemFileManagerPSP::Get().CreateFileReader("save", 0, nullptr));
    std::vector<u8> Back(20000);
    // 30000 to 40000 crosses from block 1 into block 2 at 32768. The seek to 0 afterwards makes
    // the reader return to a block it has already left behind.
    Reader->Seek(30000);
    Reader->Serialize(Back.data(), 10000);
    EXPECT_EQ(std::memcmp(Back.data(), Data.data() + 30000, 10000), 0);
    Reader->Seek(0);
    Reader->Serialize(Back.data(), 20000); // crosses into block 1
    EXPECT_EQ(std::memcmp(Back.data(), Data.data(), 20000), 0);
    EXPECT_EQ(Reader->Tell(), 20000);

    // From here a failed fatal check throws, so the test can observe it. A read of 40000 bytes
    // from block 0 would end in block 2, two boundaries away, and the reader refuses that.
    ScopedThrowingHalt Halt;
    std::vector<u8> Big(40000);
    Reader->Seek(0);
    EXPECT_THROW(Reader->Serialize(Big.data(), 40000), FFatalCheckFailed);
}

TEST(BlockFile, CorruptIndexSetsErrorInsteadOfOverrunning)
{
    WriteBlockFile(Pattern(40000), {20000});
    u8* Base = GBlockFileRegion;
    struct Case
    {
        // Index of the header word to overwrite. Word 0 is the stored length, so block n sits at
        // word n + 1: word 2 is the start of block 1.
        int Word;
        u32 Value;
    };
    // Block 1 starting inside the header; block 2 claiming 300 KB; past the
    // end; index words of 0x80000000 and up, which must not be taken as
    // negative numbers.
    const Case Cases[] = {{2, 8},          {3, 0x50000},    {1, 0x90000},
                          {1, 0x80000080}, {2, 0x80000000}, {3, 0xFFFFFFF0}};
    // The damage stays inside the 512-byte header, so putting these bytes back undoes the previous
    // case without writing the file again.
    std::vector<u8> Saved(Base, Base + 512);
    for (const Case& C : Cases)
    {
        std::memcpy(Base, Saved.data(), 512);
        u8* P = Base + 4 * C.Word;
        P[0] = u8(C.Value), P[1] = u8(C.Value >> 8), P[2] = u8(C.Value >> 16), P[3] = u8(C.Value >> 24);
        std::unique_ptr<FArchive> Reader(FMemFileManagerPSP::Get().CreateFileReader("save", 0, nullptr));
        std::vector<u8> Back(10000, 0xAA);
        // Four reads of 10000 cover the whole 40000 bytes, so the damaged block is reached
        // whichever one it is. Error is looked at after the last read, so it must still be set by
        // then.
        for (int i = 0; i < 4; i++)
            Reader->Serialize(Back.data(), 10000);
        EXPECT_TRUE(Reader->Error) << C.Word;
    }
    std::memcpy(Base, Saved.data(), 512);
}

TEST(BlockFile, WriterRefusesSeeksAndWritesFromBlock0PastBlock1)
{
    ScopedThrowingHalt Halt;
    std::unique_ptr<FArchive> Writer(FMemFileManagerPSP::Get().CreateFileWriter("save", 0, nullptr));
    EXPECT_THROW(Writer->Seek(5), FFatalCheckFailed);
    std::vector<u8> Data = Pattern(40000);
    // Starting in block 0, 40000 bytes would run through block 1 into block 2. The round-trip test
    // above shows that a long write is accepted once the writer is past block 0.
    EXPECT_THROW(Writer->Serialize(Data.data(), 40000), FFatalCheckFailed);
}

// The writer's block buffers begin as whatever memory held before it (the
// heap's old bytes): a file that fills block 0 only in part still reads back
// exactly and stores zeros after its bytes, whether the old bytes compress
// (a repeated byte) or not (noise, which no 16 KB block could hold).
TEST(BlockFile, WriterStoresNothingItWasNotGiven)
{
    std::vector<u8> Noise(sizeof(FBlockFileWriter));
    u32 Seed = 12345;
    for (u8& Byte : Noise)
    {
        // A fixed seed gives the same noise on each run. The byte is taken from bit 16 upwards
        // because the lowest bits of such a generator repeat after very few steps.
        Seed = Seed * 1103515245u + 12345u;
        Byte = u8(Seed >> 16);
    }
    const std::vector<u8> OldBytes[] = {std::vector<u8>(sizeof(FBlockFileWriter), 0xA5), Noise};
    for (const std::vector<u8>& Old : OldBytes)
        for (size_t Size : {size_t(100), size_t(16385)})
        {
            SCOPED_TRACE(testing::Message() << "old byte " << int(Old[64]) << ", size " << Size);
            const std::vector<u8> Data = Pattern(Size);
            alignas(FBlockFileWriter) static u8 Storage[sizeof(FBlockFileWriter)];
            std::memcpy(Storage, Old.data(), sizeof(Storage));
            // Placement new runs the constructor on the prepared bytes without clearing them, so a
            // buffer the constructor leaves alone still holds the old contents. The storage must
            // have the class's size and alignment, and the destructor has to be called by hand
            // because the object did not come from the heap.
            FBlockFileWriter* Writer = new (Storage) FBlockFileWriter(GBlockFileRegion);
            Writer->Serialize(const_cast<u8*>(Data.data()), static_cast<s32>(Size));
            Writer->~FBlockFileWriter(); // completes the file

            const u8* Base = GBlockFileRegion;
            const u32 Stored = Word(Base), Index0 = Word(Base + 4);
            // What block 0 must unpack to: the data, then zeros up to 16 KB. For size 100 that is
            // 16284 zeros; for 16385 the copy stops at 16384 and the last byte belongs to block 1.
            std::vector<u8> Expected(kBlockSize, 0);
            std::memcpy(Expected.data(), Data.data(), std::min<size_t>(Size, kBlockSize));
            EXPECT_TRUE(Inflate(Base + Index0, Stored - Index0) == Expected)
                << "block 0 holds bytes it was not given";

            std::unique_ptr<FArchive> Reader(FMemFileManagerPSP::Get().CreateFileReader("save", 0, nullptr));
            std::vector<u8> Back(Size);
            Reader->Serialize(Back.data(), static_cast<s32>(Size));
            EXPECT_EQ(Back, Data);
            EXPECT_FALSE(Reader->Error);
        }
}

TEST(BlockFile, FrameCounterTravelsWithTheFile)
{
    GFrameCounter = 1234;
    WriteBlockFile(Pattern(10));
    // A different value in between proves that 1234 comes out of the file. Opening the reader is
    // enough to restore it, since nothing is read before the reader is deleted.
    GFrameCounter = 99;
    delete FMemFileManagerPSP::Get().CreateFileReader("save", 0, nullptr);
    EXPECT_EQ(GFrameCounter, 1234u);
}

// ---------------------------------------------------------------------------
// Link-list chunk streams, over memory archives.

TEST(LinkList, ChunksRoundTripInOrder)
{
    std::vector<u8> File;
    std::vector<u8> Data = Pattern(40000);
    {
        FLinkChunkWriter Writer(new VectorWriter(File), nullptr);
        // 16384 is not a multiple of 1000, so the write from 16000 to 17000 has to be split
        // between two chunks.
        for (size_t Offset = 0; Offset < Data.size(); Offset += 1000)
            Writer.Serialize(Data.data() + Offset, 1000);
        EXPECT_TRUE(Writer.Close());
    }
    // Chunks of 16384, 16384 and 7232 bytes.
    const u8* P = &File[0];
    std::vector<u32> Sizes;
    for (s32 Offset = 0; Offset < static_cast<s32>(File.size());)
    {
        Sizes.push_back(Word(P + Offset));
        // Steps from chunk to chunk by the header: four bytes of unpacked size, four bytes of
        // packed size, then the packed stream. The packed size does not count the 8 header bytes,
        // so they are added here.
        Offset += 8 + static_cast<s32>(Word(P + Offset + 4));
    }
    EXPECT_EQ(Sizes, (std::vector<u32>{16384, 16384, 7232}));

    FLinkChunkReader Reader(new VectorReader(File), nullptr);
    std::vector<u8> Back(Data.size());
    // Ten bytes do not divide 16384 either: the read at 16380 takes four bytes from the first
    // chunk and six from the second.
    for (size_t Offset = 0; Offset < Data.size(); Offset += 10)
        Reader.Serialize(Back.data() + Offset, 10);
    EXPECT_EQ(Back, Data);
    EXPECT_FALSE(Reader.Error);
    // Tell counts position in the packed file, not unpacked bytes, so after the last read it
    // equals the file's size and not 40000.
    EXPECT_EQ(Reader.Tell(), static_cast<s32>(File.size()));
}

TEST(LinkList, IncompressibleChunksRoundTrip)
{
    // Noise deflates to more than 16 KB per chunk; the reader must take it.
    std::vector<u8> Data(20000);
    u32 Seed = 12345;
    for (u8& Byte : Data)
        Byte = static_cast<u8>((Seed = Seed * 1103515245u + 12345u) >> 24);
    std::vector<u8> File;
    {
        FLinkChunkWriter Writer(new VectorWriter(File), nullptr);
        Writer.Serialize(Data.data(), static_cast<s32>(Data.size()));
        EXPECT_TRUE(Writer.Close());
    }
    // Confirms the premise before reading: the first chunk's packed size really is larger than the
    // chunk itself. If the noise did compress, the test would prove nothing.
    ASSERT_GT(Word(&File[4]), static_cast<u32>(kLinkChunkSize));
    FLinkChunkReader Reader(new VectorReader(File), nullptr);
    std::vector<u8> Back(Data.size());
    Reader.Serialize(Back.data(), 10000);
    Reader.Serialize(Back.data() + 10000, 10000);
    EXPECT_FALSE(Reader.Error);
    EXPECT_EQ(Back, Data);
}

TEST(LinkList, CloseWritesTheBufferedTail)
{
    std::vector<u8> File;
    FLinkChunkWriter Writer(new VectorWriter(File), nullptr);
    u8 Five[5] = {1, 2, 3, 4, 5};
    Writer.Serialize(Five, 5);
    GSerializeSuppressed = 1;
    Writer.Serialize(Five, 5); // dropped
    // The flag is global, so it must be cleared before Close and before other tests run. The five
    // bytes written earlier are still in the writer's buffer, which is why the file is empty until
    // Close.
    GSerializeSuppressed = 0;
    EXPECT_EQ(static_cast<s32>(File.size()), 0);
    EXPECT_TRUE(Writer.Close());
    ASSERT_GE(static_cast<s32>(File.size()), 8);
    EXPECT_EQ(Word(&File[0]), 5u);
    EXPECT_EQ(Word(&File[4]), static_cast<u32>(static_cast<s32>(File.size()) - 8));
}

TEST(LinkList, CorruptChunksSetErrorInsteadOfOverrunning)
{
    std::vector<u8> Good;
    {
        FLinkChunkWriter Writer(new VectorWriter(Good), nullptr);
        std::vector<u8> Data = Pattern(3000);
        Writer.Serialize(Data.data(), 3000);
        Writer.Close();
    }
    struct Case
    {
        const char* What;
        int Offset;
        u32 Value;
    };
    // Offset 0 is the unpacked size, 4 the packed size, and 12 lies four bytes into the zlib
    // stream. The third case claims 4000 bytes for a stream that unpacks to 3000, so the sizes
    // look plausible and the mismatch appears when it is unpacked.
    const Case Cases[] = {{"uncompressed size over 16 KB", 0, 100000},
                          {"compressed size over 16 KB", 4, 70000},
                          {"stream that inflates short", 0, 4000},
                          {"damaged stream", 12, 0xFFFFFFFF}};
    for (const Case& C : Cases)
    {
        // Damages a fresh copy, so one case does not carry over into the next.
        std::vector<u8> File = Good;
        u8* P = &File[C.Offset];
        P[0] = u8(C.Value), P[1] = u8(C.Value >> 8), P[2] = u8(C.Value >> 16), P[3] = u8(C.Value >> 24);
        FLinkChunkReader Reader(new VectorReader(File), nullptr);
        std::vector<u8> Back(3000, 0xAA);
        Reader.Serialize(Back.data(), 3000);
        EXPECT_TRUE(Reader.Error) << C.What;
    }
    // Reading past the last chunk stops too.
    FLinkChunkReader Reader(new VectorReader(Good), nullptr);
    std::vector<u8> Back(4000);
    Reader.Serialize(Back.data(), 4000);
    EXPECT_TRUE(Reader.Error);
}

// ---------------------------------------------------------------------------

namespace
{
// Serves Content under whatever name is asked for and remembers that name. Empty Content plays the
// missing file: size 0 and a null pointer. Otherwise the caller gets a new[] buffer that it has to
// free, as the fake keeps no pointer to it.
class FakeLink final : public FNetFileLink
{
public:
    u8* DownloadFile(const char* Name, s32* Size) override
    {
        Requested = Name;
        *Size = static_cast<s32>(Content.size());
        if (Content.empty()) return nullptr;
        u8* Data = new u8[Content.size()];
        std::memcpy(Data, Content.data(), Content.size());
        return Data;
    }
    s32 ConnectToHost(const char*, s32& Code) override { return Code = 0, 1; }
    s32 Listen(FFileManager*) override { return 0; }
    void ServeTick() override {}
    std::string Requested;
    std::vector<u8> Content;
};
} // namespace

TEST(MemoryFileReader, ReadsTheDownloadedFile)
{
    FakeLink Link;
    GNetFileLink = &Link;
    Link.Content = {1, 2, 3, 4, 5, 6};
    FMemoryFileReader Reader(nullptr, "Maps/a.vnt");
    ASSERT_TRUE(Reader.Open());
    EXPECT_EQ(Link.Requested, "Maps/a.vnt");
    EXPECT_EQ(Reader.TotalSize(), 6);
    u8 Back[4] = {};
    // From offset 2 the four bytes are 3, 4, 5 and 6, which ends exactly at the end of the file.
    // The next read has nothing left, and Close then reports the earlier error by returning false.
    Reader.Seek(2);
    Reader.Serialize(Back, 4);
    EXPECT_EQ(Back[0], 3);
    EXPECT_EQ(Back[3], 6);
    Reader.Serialize(Back, 4); // past the end
    EXPECT_TRUE(Reader.Error);
    EXPECT_FALSE(Reader.Close());

    Link.Content.clear();
    FMemoryFileReader Empty(nullptr, "none");
    EXPECT_FALSE(Empty.Open());
    // Link is a local, so the global must not keep pointing at it after the test.
    GNetFileLink = nullptr;
}
