// The memory-image loader over images from the writer: chunking, early ends,
// refused chunks and headers, and the progress it reports.
#include "platform/psp/base/memory_image.h"

#include "core/base/address_word.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/files/psp_io.h"
#include "platform/host/test_support/test_support.h"
#include "platform/psp/base/launcher_command_line.h"
#include "platform/psp/base/video_memory.h"
#include "tools/memory_image_writer/memory_image_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Builds images from generated bytes, stores them under a scoped file root and loads them back,
// then compares the region memory, the result and the progress counters. An image is a header with
// the region sizes followed by chunks, each a four-byte length and a zlib stream; a length of 0
// ends a region early. The descriptor must list the same sizes as the header, so both come from
// kSizes. All tests share one block of region memory, which is filled with 0xAB beforehand so that
// bytes the loader did not write can be recognised.
constexpr u32 kBigRegion = 0x30000;
// The first region needs two chunks, the others fit in one each. The small ones add up to 100 + 16
// + 8 = 124 bytes.
const std::vector<u32> kSizes = {kBigRegion, 100, 16, 8};

u8* RegionMemory()
{
    // Carved on the first call and kept for the later tests. The regions use 124 of the extra 256
    // bytes, which leaves 132 to reveal a write past the end.
    static u8* Memory = static_cast<u8*>(host::CarveUserMemory(kBigRegion + 256, 16, "image regions"));
    return Memory;
}

u8* ReadBuffer()
{
    static u8* Buffer =
        static_cast<u8*>(host::CarveUserMemory(kMemoryImageReadBufferBytes, 16, "image read buffer"));
    return Buffer;
}

class MemoryImage : public testing::Test
{
protected:
    void SetUp() override
    {
        GDataSource = DATASOURCE_Host;
        PrepareProgressBarGradient(false);
        u32 Offset = 0;
        for (u32 Size : kSizes)
        {
            // The size shifts the pattern so that the regions differ, and I >> 9 varies it from
            // one 512-byte block to the next.
            std::vector<u8> Bytes(Size);
            for (u32 I = 0; I < Size; ++I)
                Bytes[I] = u8((I * 31 + Size) ^ (I >> 9));
            Source.push_back(Bytes);
            // The regions lie directly behind one another, so a region that ran over would damage
            // the start of the next.
            Regions.push_back(RegionMemory() + Offset);
            Offset += Size;
        }
        std::memset(RegionMemory(), 0xAB, kBigRegion + 256);
        std::memset(&Descriptor, 0, sizeof(Descriptor));
        std::snprintf(Descriptor.FileName, sizeof(Descriptor.FileName), "host0:Map.BIN");
        Descriptor.RegionCount = u32(kSizes.size());
        for (size_t I = 0; I < kSizes.size(); ++I)
            Descriptor.Regions[I] = {kSizes[I], appPointerToWord(Regions[I])};
        // The loader refuses a descriptor whose flag is 0, which a later test relies on.
        Descriptor.LoadFlag = 1;
    }

    std::vector<u8> Whole() const
    {
        std::vector<memory_image::Region> Parts;
        for (const auto& Bytes : Source)
            Parts.push_back({Bytes.data(), u32(Bytes.size())});
        return memory_image::Build(Parts);
    }
    void Put(const std::vector<u8>& Image) { Files.Put("host0/Map.BIN", Image.data(), Image.size()); }
    bool RegionLoaded(size_t I) const
    {
        return std::memcmp(Regions[I], Source[I].data(), Source[I].size()) == 0;
    }
    s32 Load() { return LoadMemoryImage(&Descriptor, ReadBuffer()); }
    // The large progress bar's length on screen, in pixels.
    s32 ProgressPixels() const
    {
        // The bar is read from row 260, starting at pixel 31, with 512 pixels of 16 bits to a row.
        const u16* Row = reinterpret_cast<const u16*>(host::kVideoMemoryBase) + 260 * 512 + 31;
        s32 Count = 0;
        // The first 0xFFFF pixel ends the bar, so the count means something only if the row was
        // filled with that value before the load.
        while (Count < kLargeProgressPixels && Row[Count] != 0xFFFF)
            ++Count;
        return Count;
    }

    host::ScopedManualClock Clock;
    host::ScopedFileRoot Files;
    std::vector<std::vector<u8>> Source;
    std::vector<u8*> Regions;
    FMemoryImageDescriptor Descriptor;
};

TEST_F(MemoryImage, RegionsLoadInChunksWithoutATerminatingZero)
{
    const std::vector<u8> Image = Whole();
    // 0x30000 bytes are two chunks (0x20000 + 0x10000); the next region's
    // chunk follows at once.
    u32 Offset = kMemoryImageHeaderBytes;
    std::vector<uLongf> Inflated;
    std::vector<u8> Out(kMemoryImageChunkBytes);
    for (int I = 0; I < 5; ++I)
    {
        u32 Length;
        std::memcpy(&Length, Image.data() + Offset, 4);
        // uncompress takes the room in the buffer through Size and returns the inflated length in
        // it, so it has to be set anew for each chunk.
        uLongf Size = Out.size();
        EXPECT_EQ(uncompress(Out.data(), &Size, Image.data() + Offset + 4, Length), Z_OK);
        Inflated.push_back(Size);
        Offset += 4 + Length;
    }
    EXPECT_EQ(Inflated, (std::vector<uLongf>{0x20000, 0x10000, 100, 16, 8}));
    // Ending exactly at the image's size proves that no end marks follow the regions that are
    // full.
    EXPECT_EQ(Offset, Image.size()) << "five chunks, no zero lengths";
    Put(Image);
    // Gives the bar a background that ProgressPixels can tell from the pixels drawn over it.
    std::fill_n(reinterpret_cast<u16*>(host::kVideoMemoryBase) + 260 * 512, 512, 0xFFFF);

    EXPECT_EQ(Load(), 0);
    for (size_t I = 0; I < kSizes.size(); ++I)
        EXPECT_TRUE(RegionLoaded(I)) << "region " << I;
    // Offset kBigRegion + 124 is the first byte behind the 8-byte region.
    EXPECT_EQ(RegionMemory()[kBigRegion + 124], 0xAB) << "nothing written past the last region";
    EXPECT_EQ(Descriptor.TotalBytes, kBigRegion + 124);
    EXPECT_EQ(Descriptor.BytesDone, Descriptor.TotalBytes);
    // Even with all bytes done the load draws only nine tenths of the bar.
    EXPECT_EQ(ProgressPixels(), s32(0.9f * kLargeProgressPixels)) << "the bar reaches 0.9";
}

TEST_F(MemoryImage, ZeroLengthEndsARegionEarly)
{
    std::vector<u8> Image;
    memory_image::AppendHeader(Image, kSizes);
    memory_image::AppendChunk(Image, Source[0].data(), kMemoryImageChunkBytes);
    // The first region has 0x20000 of its 0x30000 bytes at this point; the mark closes it, and the
    // next length read belongs to the second region.
    memory_image::AppendEnd(Image);
    for (size_t I = 1; I < kSizes.size(); ++I)
        memory_image::AppendChunk(Image, Source[I].data(), kSizes[I]);
    Put(Image);

    // A region closed by an end mark counts as loaded, although it is not full.
    EXPECT_EQ(Load(), 0);
    EXPECT_EQ(std::memcmp(Regions[0], Source[0].data(), kMemoryImageChunkBytes), 0);
    EXPECT_TRUE(std::all_of(Regions[0] + kMemoryImageChunkBytes, Regions[0] + kBigRegion,
                            [](u8 Byte) { return Byte == 0xAB; }))
        << "the rest of the region stays as it was";
    for (size_t I = 1; I < kSizes.size(); ++I)
        EXPECT_TRUE(RegionLoaded(I)) << "region " << I;
}

TEST_F(MemoryImage, BadChunksFailTheirRegionAndTheLoad)
{
    struct Case
    {
        const char* What;
        // 0 means that Bytes already begins with its own length, as the chunk made by AppendChunk
        // does.
        u32 Length;
        std::vector<u8> Bytes;
    };
    std::vector<u8> Short;
    memory_image::AppendChunk(Short, Source[1].data(), 50); // inflates to 50 of 100 bytes
    const std::vector<Case> Cases = {
        {"longer than the read buffer", kMemoryImageReadBufferBytes + 1, std::vector<u8>(16, 0)},
        {"too short to hold a stream", 1, {0x78}},
        {"inflates to too few bytes", 0, std::vector<u8>(Short.begin(), Short.end())},
        {"cut off by the end of the file", 4000, std::vector<u8>(10, 0x78)},
    };
    for (const Case& C : Cases)
    {
        std::memset(RegionMemory(), 0xAB, kBigRegion + 256);
        std::vector<u8> Image;
        memory_image::AppendHeader(Image, kSizes);
        // The first region is complete, in steps of 0x20000 and 0x10000 bytes, so the load fails
        // at the second region and not before.
        for (u32 Offset = 0; Offset < kBigRegion; Offset += kMemoryImageChunkBytes)
            memory_image::AppendChunk(Image, Source[0].data() + Offset,
                                      std::min(kMemoryImageChunkBytes, kBigRegion - Offset));
        // Writes the length by hand, lowest byte first, because these cases need lengths that do
        // not fit the bytes after them. The last one promises 4000 bytes and supplies 10.
        if (C.Length)
            for (int Shift = 0; Shift < 32; Shift += 8)
                Image.push_back(u8(C.Length >> Shift));
        Image.insert(Image.end(), C.Bytes.begin(), C.Bytes.end());
        Put(Image);
        EXPECT_EQ(Load(), -1) << C.What;
        EXPECT_TRUE(RegionLoaded(0)) << C.What;
        // Byte 60 lies beyond the 50 bytes that the short chunk inflates to, so it stays untouched
        // in that case too.
        EXPECT_EQ(Regions[1][60], 0xAB) << C.What;
    }
}

TEST_F(MemoryImage, ARegionDecompressesOnItsOwnAndChecksItsOwnCount)
{
    // A whole load first, so nothing of it is left for the calls below.
    Put(Whole());
    ASSERT_EQ(Load(), 0);
    struct Case
    {
        const char* What;
        u32 Produced;
        s32 Result;
    };
    for (const Case& C : {Case{"inflates to the region's size", 100, 0}, Case{"inflates short", 50, -1}})
    {
        std::memset(RegionMemory(), 0xAB, kBigRegion + 256);
        std::vector<u8> Chunks;
        // The file holds a bare chunk without an image header, as DecompressImageRegion starts
        // reading at the file's current position.
        memory_image::AppendChunk(Chunks, Source[1].data(), C.Produced);
        Files.Put("host0/Region.BIN", Chunks.data(), Chunks.size());
        const SceUID File = sceIoOpen("host0:Region.BIN", PSP_O_RDONLY, 0);
        ASSERT_GE(File, 0) << C.What;
        // LoadMemoryImage is not involved here, so the test sets the counters itself.
        Descriptor.TotalBytes = 100;
        Descriptor.BytesDone = 0;
        EXPECT_EQ(DecompressImageRegion(&Descriptor, Regions[1], 100, ReadBuffer(), File), C.Result)
            << C.What;
        sceIoClose(File);
        // The short chunk's 50 bytes do reach the region although the call fails, so a failure
        // does not leave the memory as it was.
        EXPECT_EQ(std::memcmp(Regions[1], Source[1].data(), C.Produced), 0) << C.What;
        // Progress is credited only when the region succeeds.
        EXPECT_EQ(Descriptor.BytesDone, C.Result == 0 ? 100u : 0u) << C.What;
    }
}

TEST_F(MemoryImage, ImagesOfOtherRegionsAreRefusedUnread)
{
    std::vector<u32> Other = kSizes;
    // One size is off by one, 17 for 16, while the chunks stay correct, so only the header can
    // cause the refusal.
    Other[2] = 17;
    std::vector<u8> Image;
    memory_image::AppendHeader(Image, Other);
    const std::vector<u8> Rest = Whole();
    Image.insert(Image.end(), Rest.begin() + kMemoryImageHeaderBytes, Rest.end());
    Put(Image);
    EXPECT_EQ(Load(), -1);
    // The source's first byte is 0, so 0xAB here means that not even the first chunk was unpacked.
    EXPECT_EQ(Regions[0][0], 0xAB);

    // This image is good, which leaves the cleared flag as the reason for the refusal.
    Put(Whole());
    Descriptor.LoadFlag = 0;
    EXPECT_EQ(Load(), -1);
    EXPECT_EQ(Regions[0][0], 0xAB);
    // The flag goes back on so that the missing file alone makes the last load fail.
    Descriptor.LoadFlag = 1;
    std::snprintf(Descriptor.FileName, sizeof(Descriptor.FileName), "host0:Missing.BIN");
    EXPECT_EQ(Load(), -1);
}

TEST(MemoryImagePath, DiscAndHost)
{
    char Path[160];
    // The last argument chooses between the disc folder and the host root; the map name gets
    // ".BIN" in both forms.
    MemoryImagePath(Path, sizeof(Path), "LvM03A_Ketrane", true);
    EXPECT_STREQ(Path, "disc0:/PSP_GAME/USRDIR/SYSTEM/LvM03A_Ketrane.BIN");
    MemoryImagePath(Path, sizeof(Path), "LvM03A_Ketrane", false);
    EXPECT_STREQ(Path, "host0:LvM03A_Ketrane.BIN");
}
} // namespace
