// Pre-rendered subtitles: loading, the frame ranges, drawing.
#include "platform/psp/movie/subtitle_manager.h"

#include "core/base/launcher_services.h"
#include "platform/host/kernel/host_clock.h"
#include "platform/host/display/psp_gu.h"
#include "platform/host/test_support/test_support.h"
#include "tools/movie_fixtures/movie_builder.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using movie_fixtures::BuildSubtitles;
using movie_fixtures::FSubtitle;

// The members are built in the order they are declared and destroyed in reverse. Manager stands
// last because it keeps a pointer to Allocator and so has to go before it.
class Subtitles : public testing::Test
{
protected:
    void SetUp() override
    {
        qelVolatileRelease();
        Files.emplace();
        Manager.SetDevice(kMovieDeviceHost);
    }
    void TearDown() override
    {
        // The manager unloads first, so it holds no buffer by the time the volatile memory is
        // released.
        Manager.Unload();
        qelVolatileRelease();
    }
    bool Load(const std::vector<u8>& Bytes)
    {
        // Stored in upper case with forward slashes but opened below as MOVIES\test.ste, so a load
        // also depends on the path lookup bridging both differences.
        Files->Put("host0/MOVIES/TEST.STE", Bytes.data(), Bytes.size());
        return Manager.Initialize("MOVIES\\test.ste");
    }
    // GE words Draw writes into an open list.
    s32 DrawnBytes()
    {
        static u32* List = static_cast<u32*>(qelVolatileAllocAligned(4096, 64, 0));
        // GU_CALL records a list to be called from another one, so finishing it starts no drawing.
        // The growth between the two checks is what Draw added, and 0 means it drew nothing.
        sceGuStart(GU_CALL, List, 4096);
        const s32 Before = sceGuCheckList();
        Manager.Draw();
        const s32 After = sceGuCheckList();
        sceGuFinish();
        return After - Before;
    }

    host::ScopedManualClock Clock;
    std::optional<host::ScopedFileRoot> Files;
    FMovieVolatileAllocator Allocator;
    SubtitleManagerPreRendered Manager{&Allocator};
};

TEST_F(Subtitles, TouchingRangesHandOverOneUpdateLater)
{
    // The fields are start frame, end frame and fill value. Frame 20 ends the first range and
    // begins the second.
    ASSERT_TRUE(Load(BuildSubtitles({{10, 20, 3}, {20, 30, 5}}, 16, 16)));
    Manager.Update(9);
    EXPECT_EQ(Manager.m_hidden, 1) << "before the first subtitle's first frame";
    EXPECT_EQ(DrawnBytes(), 0);
    Manager.Update(10);
    EXPECT_EQ(Manager.m_hidden, 0);
    EXPECT_EQ(Manager.m_current, 0);
    EXPECT_GT(DrawnBytes(), 0);
    // The shared frame hides the first and moves the index on ...
    Manager.Update(20);
    EXPECT_EQ(Manager.m_hidden, 1);
    EXPECT_EQ(Manager.m_current, 1);
    EXPECT_EQ(DrawnBytes(), 0);
    // ... and the second shows at the next update.
    Manager.Update(21);
    EXPECT_EQ(Manager.m_hidden, 0);
    EXPECT_EQ(Manager.m_current, 1);
    // After the last one ends the index stays and nothing is drawn.
    for (s32 Frame : {30, 31, 200})
    {
        Manager.Update(Frame);
        EXPECT_EQ(Manager.m_current, 1);
        EXPECT_EQ(DrawnBytes(), 0) << Frame;
    }
}

TEST_F(Subtitles, BitmapsStartAfterTheTableOnTheNext64Bytes)
{
    // The cases fit a 10-byte header plus 4 bytes a subtitle, rounded up to 64: 13 subtitles need
    // 62 bytes and start at 64, 14 need 66 and start at 128, and 254 need 1026, just past 1024,
    // and start at 1088.
    struct FCase
    {
        s32 Count;
        u32 Start;
    } Cases[] = {{0, 64}, {1, 64}, {13, 64}, {14, 128}, {15, 128}, {254, 1088}, {300, 1216}};
    for (const FCase& Case : Cases)
    {
        EXPECT_EQ(SubtitleManagerPreRendered::BitmapStart(Case.Count), Case.Start) << Case.Count;
        EXPECT_EQ(movie_fixtures::SubtitleBitmapStart(Case.Count), Case.Start) << Case.Count;
    }
    std::vector<FSubtitle> Fifteen(15, FSubtitle{0, 1, 7});
    ASSERT_TRUE(Load(BuildSubtitles(Fifteen, 8, 8)));
    EXPECT_EQ(Manager.m_bitmaps - Manager.m_data, 128);
    // Two 4-bit pixels share a byte, so fill value 7 reads back as 0x77.
    EXPECT_EQ(Manager.m_bitmaps[0], 0x77);
}

TEST_F(Subtitles, AFileWithThreeHundredSubtitlesLoads)
{
    std::vector<FSubtitle> Many;
    for (s16 I = 0; I < 300; ++I)
        Many.push_back({s16(I * 10), s16(I * 10 + 10), u8(I % 16)});
    ASSERT_TRUE(Load(BuildSubtitles(Many, 8, 8)));
    EXPECT_EQ(Manager.Count(), 300);
    // The last bitmap lies whole inside the buffer.
    const u8* Last = Manager.m_bitmaps + 299 * 8 * 256;
    // One bitmap takes 8 rows of 256 bytes, 2048 in all.
    EXPECT_LE(Last + 8 * 256, Manager.m_data + Manager.m_bufferSize);
    // 299 % 16 is 11, so the last byte is 0xBB.
    EXPECT_EQ(Last[8 * 256 - 1], u8(299 % 16 * 0x11));
    // These frames are the shared ones: frame 2990 ends subtitle 298 and moves the index to 299,
    // still hidden. The update at 2995 is what shows it.
    for (s32 Frame = 0; Frame <= 2990; Frame += 10)
        Manager.Update(Frame);
    EXPECT_EQ(Manager.m_current, 299);
    Manager.Update(2995);
    EXPECT_GT(DrawnBytes(), 0);
}

TEST_F(Subtitles, HeadersThatCannotBeShownAreRefused)
{
    auto Bytes = BuildSubtitles({{0, 5, 1}}, 8, 8);
    // Overwrites one little-endian s16 of a good header; -8 becomes F8 FF. A refusal must also
    // leave no buffer behind.
    auto Refused = [&](size_t At, s16 Value)
    {
        auto Copy = Bytes;
        Copy[At] = u8(Value);
        Copy[At + 1] = u8(u16(Value) >> 8);
        return !Load(Copy) && Manager.m_data == nullptr;
    };
    EXPECT_TRUE(Refused(4, -1)) << "negative count";
    EXPECT_TRUE(Refused(8, -8)) << "negative rows";
    EXPECT_TRUE(Refused(6, 9)) << "shown taller than stored";
    // 32000 rows of 256 bytes would make this single bitmap 8,192,000 bytes.
    EXPECT_TRUE(Refused(8, 32000)) << "larger than memory";
    // The stored row count fills bytes 8 and 9, so 9 bytes cut it in half.
    std::vector<u8> Short(9, 0);
    EXPECT_FALSE(Load(Short)) << "no whole header";
    EXPECT_FALSE(Manager.Initialize("MOVIES\\MISSING.STE"));
    EXPECT_EQ(DrawnBytes(), 0);
    // The unchanged bytes load, which shows that the patched values caused the refusals above.
    ASSERT_TRUE(Load(Bytes));
    Manager.Unload();
    EXPECT_EQ(Manager.m_data, nullptr);
}

TEST(SubtitlePalette, GreyLevelsAtAlphaF0AndATransparentZero)
{
    // Index N becomes grey N * 16 at alpha F0, so 8 gives 0x80 in each colour. Index 0 breaks the
    // rule, with alpha 0.
    EXPECT_EQ(SubtitleManagerPreRendered::PaletteEntry(0), 0x00000000u);
    EXPECT_EQ(SubtitleManagerPreRendered::PaletteEntry(1), 0xF0101010u);
    EXPECT_EQ(SubtitleManagerPreRendered::PaletteEntry(8), 0xF0808080u);
    EXPECT_EQ(SubtitleManagerPreRendered::PaletteEntry(15), 0xF0F0F0F0u);
}
} // namespace
