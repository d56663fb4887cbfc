/*
 * Checks the file managers end to end: sizes, writers, copies, cached host readers, disc reads,
 * link-list recording and replay, and downloads. The fixture builds a temporary file root and
 * starts with the host device kind; tests put files there, go through FFileManagerPSP or the
 * redirecting manager around it, and compare bytes with generated patterns. Host readers share one
 * block cache, and several tests interleave two readers to show that neither gets the other's
 * bytes. The link-list switches, the list pointers and the device kind are globals that TearDown
 * puts back.
 */
#include "core/io/file_manager_psp.h"

#include "core/io/block_file.h"
#include "core/io/file_io.h"
#include "core/base/launcher_services.h"
#include "core/io/link_list.h"

#include "platform/host/test_support/test_support.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/files/psp_umd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace file_manager_test
{
std::vector<u8> Pattern(size_t Size, u8 Seed)
{
    std::vector<u8> Out(Size);
    // Two patterns with different seeds differ at the same offset throughout, so a byte taken from
    // the wrong file is noticed. The i >> 8 term keeps the 256-byte runs within a file from being
    // identical: offset 0 holds Seed and offset 16384 holds Seed + 64.
    for (size_t i = 0; i < Size; i++)
        Out[i] = static_cast<u8>(i * 13 + Seed + (i >> 8));
    return Out;
}

class FileManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(Root / "disc0/PSP_GAME/USRDIR/SYSTEM");
        fs::create_directories(Root / "host0");
        fs::create_directories(Root / "ms0");
        GRkioDiscActivated = 0;
        GRkioDeviceKind = RKIO_DEVICE_HOST;
        GUseLinkList = 0;
        GMakeLinkList = 0;
    }
    void TearDown() override
    {
        // The cache outlives a test, so it is emptied here to keep blocks of this test's files
        // away from the next one.
        FlushHostBlockCache();
        rkioFreeDirectoryTable(nullptr);
        rkioSetMemoryHooks(nullptr, nullptr);
        GRkioDeviceKind = RKIO_DEVICE_UMD;
        GUseLinkList = 0;
        GMakeLinkList = 0;
        // The pointers are cleared without deleting anything; the archives belong to the test that
        // opened them.
        GLinkListReader = GCommonLinkListReader = GLinkListRecorder = nullptr;
    }
    void Write(const std::string& Path, const std::vector<u8>& Content)
    {
        Files.Put(Path, Content.data(), Content.size());
    }
    // Goes straight to the host file, past the manager and its cache, so it shows what was really
    // stored.
    std::vector<u8> ReadBack(const std::string& Path)
    {
        std::ifstream In(Root / Path, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(In), {});
    }
    static std::vector<u8> ReadAll(FArchive& Ar, s32 Size)
    {
        std::vector<u8> Out(Size);
        Ar.Serialize(Out.data(), Size);
        return Out;
    }
    host::ScopedManualClock Clock;
    host::ScopedFileRoot Files;
    fs::path Root = Files.Path();
    FFileManagerPSP Psp;
};

struct Progress final : FCopyProgress
{
    bool Poll(float Fraction) override
    {
        Values.push_back(Fraction);
        return true;
    }
    std::vector<float> Values;
};
} // namespace file_manager_test
using namespace file_manager_test;

TEST_F(FileManagerTest, SizesWritersAndCopies)
{
    // Device names are upper-cased after the device, so new files get upper-case names.
    EXPECT_EQ(Psp.FileSize("missing.bin"), -1);
    // Asking for the size of a missing file must not create it.
    EXPECT_FALSE(fs::exists(Root / "host0/missing.bin"));

    std::vector<u8> Data = Pattern(10000, 1);
    Write("host0/src.bin", Data);
    EXPECT_EQ(Psp.FileSize("src.bin"), 10000);
    EXPECT_EQ(Psp.CreateFileWriter("src.bin", FILEWRITE_NoReplaceExisting, nullptr), nullptr);

    Progress P;
    // The destination comes first, then the source; the flag after them allows an existing
    // destination to be replaced.
    EXPECT_TRUE(Psp.Copy("dst.bin", "src.bin", true, false, false, &P));
    // Chunks of 4096, 4096 and 1808 bytes.
    EXPECT_EQ(P.Values, (std::vector<float>{0.0f, 0.0f, 0.4096f, 0.8192f, 1.0f}));
    EXPECT_EQ(ReadBack("host0/DST.BIN"), Data);
    EXPECT_FALSE(Psp.Copy("dst.bin", "src.bin", false, false, false, nullptr)); // exists already
    EXPECT_FALSE(Psp.Copy("x.bin", "nothing.bin", true, false, false, nullptr));

    FFileManagerNull Null;
    EXPECT_EQ(Null.FileSize("src.bin"), -1);
    EXPECT_EQ(Null.CreateFileReader("src.bin", 0, nullptr), nullptr);
}

TEST_F(FileManagerTest, HostWriterAppendsAndHonoursSuppression)
{
    std::unique_ptr<FArchive> W(Psp.CreateFileWriter("out.bin", 0, nullptr));
    ASSERT_NE(W, nullptr);
    std::vector<u8> A = Pattern(9000, 2); // more than the 8 KB buffer
    W->Serialize(A.data(), 9000);
    GSerializeSuppressed = 1;
    W->Serialize(A.data(), 100);
    GSerializeSuppressed = 0;
    EXPECT_TRUE(W->Close());
    // The new writer is opened before reset deletes the old one, so the Close above is needed: the
    // first 9000 bytes must be in the file before the append starts.
    W.reset(Psp.CreateFileWriter("out.bin", FILEWRITE_Append, nullptr));
    W->Serialize(A.data(), 10);
    // Ten bytes stay far below the buffer size, so they reach the file when the writer is
    // destroyed.
    W.reset();
    std::vector<u8> Expected = A;
    Expected.insert(Expected.end(), A.begin(), A.begin() + 10);
    EXPECT_EQ(ReadBack("host0/OUT.BIN"), Expected);
}

TEST_F(FileManagerTest, HostCacheKeepsFilesOfEqualSizeApart)
{
    std::vector<u8> A = Pattern(20000, 3), B = Pattern(20000, 4);
    Write("host0/a.bin", A);
    Write("host0/b.bin", B);
    std::unique_ptr<FArchive> Ra(Psp.CreateFileReader("a.bin", 0, nullptr));
    std::unique_ptr<FArchive> Rb(Psp.CreateFileReader("b.bin", 0, nullptr));
    std::vector<u8> Got(100);
    // 0 and 17000 fall in different 16 KB blocks, and 100 returns to the first. Both readers take
    // turns at the same offsets in files of the same size, so a cache that told files apart by
    // size would mix them up.
    for (s32 Offset : {0, 17000, 100})
    {
        Ra->Seek(Offset);
        Ra->Serialize(Got.data(), 100);
        EXPECT_TRUE(std::equal(Got.begin(), Got.end(), A.begin() + Offset));
        Rb->Seek(Offset);
        Rb->Serialize(Got.data(), 100);
        EXPECT_TRUE(std::equal(Got.begin(), Got.end(), B.begin() + Offset));
    }
    // 19990 is a valid position, but 100 bytes from there would end at 20090 in a file of 20000.
    Ra->Seek(19990);
    Ra->Serialize(Got.data(), 100); // past the end
    EXPECT_TRUE(Ra->Error);
}

// A reader's bytes are its own file's whatever other readers do in between:
// another reader's open empties the shared block cache (freeing this
// reader's block) and that reader's block may land at the freed address.
TEST_F(FileManagerTest, HostReadersKeepTheirOwnBytesAfterAnotherOpens)
{
    const struct
    {
        s32 Kind;
        const char* First;
        const char* Second;
    } Kinds[] = {
        {RKIO_DEVICE_HOST, "first.bin", "second.bin"},
        // The memory-stick kind opens names as given (64 KB blocks).
        {RKIO_DEVICE_MEMORY_STICK, "host0:/FIRST.BIN", "host0:/SECOND.BIN"},
    };
    for (const auto& K : Kinds)
    {
        GRkioDeviceKind = K.Kind;
        // Sizes differ; both hold at least one whole block of either kind.
        const std::vector<u8> A = Pattern(70000, 5), B = Pattern(80000, 6);
        Write("host0/FIRST.BIN", A);
        Write("host0/SECOND.BIN", B);
        std::vector<u8> Got(100);
        std::unique_ptr<FArchive> Ra(Psp.CreateFileReader(K.First, 0, nullptr));
        ASSERT_NE(Ra, nullptr) << K.First;
        Ra->Serialize(Got.data(), 100);
        EXPECT_TRUE(std::equal(Got.begin(), Got.end(), A.begin())) << K.First;
        // This has to happen after the first reader has loaded its block, because it is the second
        // open that drops that block from the cache.
        std::unique_ptr<FArchive> Rb(Psp.CreateFileReader(K.Second, 0, nullptr));
        ASSERT_NE(Rb, nullptr) << K.Second;
        Rb->Serialize(Got.data(), 100);
        EXPECT_TRUE(std::equal(Got.begin(), Got.end(), B.begin())) << K.Second;
        // The first reader goes on inside the block it read first.
        Ra->Serialize(Got.data(), 100);
        EXPECT_TRUE(std::equal(Got.begin(), Got.end(), A.begin() + 100)) << K.First << " after " << K.Second;
        EXPECT_FALSE(Ra->Error);
        Rb->Serialize(Got.data(), 100);
        EXPECT_TRUE(std::equal(Got.begin(), Got.end(), B.begin() + 100)) << K.Second;
        // Both readers must be gone before the next round writes the same two files again.
        Ra.reset();
        Rb.reset();
    }
}

// A reader's block pushed out of the shared cache by another reader's many
// blocks (the cache holds 128) is read again, not read from freed memory.
TEST_F(FileManagerTest, AHostReadersBlockEvictedByAnotherIsReadAgain)
{
    // Two blocks more than the cache can hold, so reading the large file from end to end pushes
    // out the small file's block.
    constexpr s32 kBlock = 16384, kBlocks = 130;
    const std::vector<u8> A = Pattern(2 * kBlock, 7), B = Pattern(size_t(kBlocks) * kBlock, 8);
    Write("host0/small.bin", A);
    Write("host0/large.bin", B);
    std::unique_ptr<FArchive> Ra(Psp.CreateFileReader("small.bin", 0, nullptr));
    // Both files are opened before the first read, so the emptying done by an open cannot be what
    // drops the block; it has to be evicted.
    std::unique_ptr<FArchive> Rb(Psp.CreateFileReader("large.bin", 0, nullptr));
    std::vector<u8> Got(100);
    Ra->Serialize(Got.data(), 100);
    ASSERT_TRUE(std::equal(Got.begin(), Got.end(), A.begin()));
    for (s32 Block = 0; Block < kBlocks; Block++)
    {
        // Bytes 50 to 150 lie inside one block, so a pass of the loop brings in exactly one new
        // block.
        Rb->Seek(Block * kBlock + 50);
        Rb->Serialize(Got.data(), 100);
        ASSERT_TRUE(std::equal(Got.begin(), Got.end(), B.begin() + Block * kBlock + 50)) << Block;
    }
    Ra->Serialize(Got.data(), 100);
    EXPECT_TRUE(std::equal(Got.begin(), Got.end(), A.begin() + 100));
    EXPECT_FALSE(Ra->Error);
}

TEST_F(FileManagerTest, DiscReaderSeeksBackAndStopsAtTheEnd)
{
    GRkioDeviceKind = RKIO_DEVICE_UMD;
    std::vector<u8> Data = Pattern(100000, 5);
    Write("disc0/PSP_GAME/USRDIR/SYSTEM/Maps/big.vnt", Data);
    std::unique_ptr<FArchive> R(Psp.CreateFileReader("Maps\\big.vnt", 0, nullptr));
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->TotalSize(), 100000);
    std::vector<u8> Got(100);
    // Jumps forward, back near the start, then to a read that passes the 64 KB mark at 65536, and
    // last to one that ends exactly at byte 100000, which must still succeed.
    for (s32 Offset : {70000, 100, 65500, 99900})
    {
        SCOPED_TRACE(Offset);
        R->Seek(Offset);
        R->Serialize(Got.data(), 100);
        EXPECT_TRUE(std::equal(Got.begin(), Got.end(), Data.begin() + Offset));
    }
    host::DiscDrive::FailReads(3); // read errors are ridden out
    R->Seek(1000);
    R->Serialize(Got.data(), 100);
    EXPECT_TRUE(std::equal(Got.begin(), Got.end(), Data.begin() + 1000));
    EXPECT_FALSE(R->Error);
    R->Serialize(Got.data(), 0);
    // Seeking to exactly the end is allowed; the read after it has no bytes to take and sets
    // Error, which Close then reports as false.
    R->Seek(100000);
    R->Serialize(Got.data(), 10);
    EXPECT_TRUE(R->Error);
    EXPECT_FALSE(R->Close());
    EXPECT_EQ(Psp.CreateFileReader("Maps\\none.vnt", 0, nullptr), nullptr);
}

TEST_F(FileManagerTest, LinkListRecordedThenReplayed)
{
    std::vector<u8> A = Pattern(30000, 6), B = Pattern(5000, 7), Ini = {'[', 'x', ']'};
    Write("host0/a.u", A);
    Write("host0/b.u", B);
    Write("host0/game.ini", Ini);
    FFileManagerRedirect Redirect(&Psp, "Map.lin", "Map.lin");

    // Run 1: record.
    GMakeLinkList = 1;
    // While recording, opening the list's own name gives no reader. It creates the recorder behind
    // GLinkListRecorder instead, and the files opened next are recorded through it.
    EXPECT_EQ(Redirect.CreateFileReader("Map.lin", 0, nullptr), nullptr);
    ASSERT_NE(GLinkListRecorder, nullptr);
    for (const char* Name : {"a.u", "game.ini", "b.u"})
    {
        std::unique_ptr<FArchive> R(Redirect.CreateFileReader(Name, 0, nullptr));
        ASSERT_NE(R, nullptr);
        // The bytes enter the recording as they are read, so the files are read in full and in the
        // order in which the replay will ask for them.
        ReadAll(*R, R->TotalSize());
    }
    // Close writes out the last, partly filled chunk. The recorder is then deleted by hand and its
    // pointer cleared before the replay begins.
    EXPECT_TRUE(GLinkListRecorder->Close());
    delete GLinkListRecorder;
    GLinkListRecorder = nullptr;
    GMakeLinkList = 0;

    // Run 2: replay.
    GUseLinkList = 1;
    std::unique_ptr<FArchive> List(Redirect.CreateFileReader("Map.lin", 0, nullptr));
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(GLinkListReader, List.get());
    // The raw flag opens the same file without unpacking chunks, as the casts below show.
    std::unique_ptr<FArchive> Raw(Redirect.CreateFileReader("Map.lin", FILEREAD_Raw, nullptr));
    EXPECT_EQ(dynamic_cast<FLinkChunkReader*>(Raw.get()), nullptr);
    EXPECT_NE(dynamic_cast<FLinkChunkReader*>(List.get()), nullptr);
    Raw.reset();
    // Set again once Raw is gone, so the replay uses List whatever opening and deleting Raw did to
    // the global.
    GLinkListReader = List.get();

    // A replayed file is the list archive itself, already standing at that file's bytes. The
    // returned pointer must not be deleted, since List owns it.
    EXPECT_EQ(Redirect.CreateFileReader("a.u", 0, nullptr), List.get());
    EXPECT_EQ(ReadAll(*List, 30000), A);
    // Ini files get a reader of their own and are not part of the recording. The list therefore
    // does not move here, and the next 5000 bytes in it are those of b.u.
    std::unique_ptr<FArchive> OwnIni(Redirect.CreateFileReader("game.ini", 0, nullptr));
    ASSERT_NE(OwnIni, nullptr);
    EXPECT_NE(OwnIni.get(), List.get());
    EXPECT_EQ(Redirect.CreateFileReader("b.u", 0, nullptr), List.get());
    EXPECT_EQ(ReadAll(*List, 5000), B);
    EXPECT_FALSE(List->Error);
    EXPECT_EQ(Redirect.CreateFileReader("..\\Localization\\Core.xyz", 0, nullptr), nullptr);
    // A missing localisation file is not read from the link list either.
    EXPECT_EQ(Redirect.CreateFileReader("..\\Localization\\German\\HUD.deu", 0, nullptr), nullptr);
}

TEST_F(FileManagerTest, NetKindDownloadsThroughTheLink)
{
    struct Link final : FNetFileLink
    {
        u8* DownloadFile(const char*, s32* Size) override
        {
            *Size = 3;
            // The buffer passes to the caller, which has to free it with delete[].
            return new u8[3]{7, 8, 9};
        }
        s32 ConnectToHost(const char*, s32& Code) override { return Code = 0, 1; }
        s32 Listen(FFileManager*) override { return 0; }
        void ServeTick() override {}
    } Fake;
    GNetFileLink = &Fake;
    GRkioDeviceKind = RKIO_DEVICE_NET;
    std::unique_ptr<FArchive> R(Psp.CreateFileReader("x.u", 0, nullptr));
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(ReadAll(*R, 3), (std::vector<u8>{7, 8, 9}));
    GNetFileLink = nullptr;
    // With no link set, the net kind has nothing to download from and gives no reader.
    EXPECT_EQ(Psp.CreateFileReader("x.u", 0, nullptr), nullptr);
}
