// Loading screens: the progress bar in video memory, the fade, the progress
// thread and the relaunch's loading image.
#include "platform/psp/launcher/loading_screen.h"

#include "core/io/archive.h"
#include "core/io/file_manager.h"
#include "core/tests/support/fatal_check.h"
#include "platform/host/kernel/host_memory.h"
#include "platform/host/display/psp_display.h"
#include "platform/host/kernel/psp_power.h"
#include "platform/psp/base/communication_structure.h"
#include "platform/psp/render/display_list_manager.h"
#include "platform/psp/tests/support/relaunch_fixture.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
u16* Screen()
{
    return reinterpret_cast<u16*>(host::kVideoMemoryBase);
}

u16 Pixel(s32 X, s32 Y)
{
    return Screen()[Y * 512 + X];
}

// I * 13 alone repeats every 256 bytes; adding I >> 12 raises the values by one in each further
// 4096 bytes, so a copy displaced by such a block fails the comparison. With Seed 3, byte 0 is 3
// and byte 4096 is 4.
std::vector<u8> Pattern(size_t Size, u8 Seed)
{
    std::vector<u8> Bytes(Size);
    for (size_t I = 0; I < Size; ++I)
        Bytes[I] = u8(I * 13 + Seed + (I >> 12));
    return Bytes;
}

// A reader over bytes in memory.
class FMemoryReader : public FArchive
{
public:
    explicit FMemoryReader(std::vector<u8> InBytes) : Bytes(std::move(InBytes)) {}
    void Serialize(void* Data, s32 Length) override
    {
        // A read beyond the end is cut to the bytes that remain and raises no error; the rest of
        // Data then keeps its old content.
        const size_t Count = std::min(size_t(Length), Bytes.size() - Offset);
        std::memcpy(Data, Bytes.data() + Offset, Count);
        Offset += Count;
    }

private:
    std::vector<u8> Bytes;
    size_t Offset = 0;
};

// One picture, under any name.
class FPictureFiles : public FFileManager
{
public:
    explicit FPictureFiles(std::vector<u8> InPicture) : Picture(std::move(InPicture)) {}
    FArchive* CreateFileReader(const char*, u32, FOutputDevice*) override
    {
        return new FMemoryReader(Picture);
    }
    FArchive* CreateFileWriter(const char*, u32, FOutputDevice*) override { return nullptr; }
    bool Delete(const char*, bool, bool) override { return false; }

private:
    std::vector<u8> Picture;
};

using LoadingScreen = RelaunchTest;

TEST_F(LoadingScreen, LargeProgressBar)
{
    PrepareProgressBarGradient(false);
    const u16* Gradient = reinterpret_cast<const u16*>(host::kVideoMemoryBase + kProgressGradientOffset);
    // Colours are packed 5-6-5 with red in the low bits: 72, 156 and 136 become 9, 39 and 17,
    // which give 0x8CE9.
    EXPECT_EQ(Gradient[0], (72 >> 3) | (156 >> 2) << 5 | (136 >> 3) << 11);
    EXPECT_EQ(Gradient[26], 0);
    EXPECT_EQ(Gradient[27], 0);
    EXPECT_NE(Gradient[28], 0);

    // The marker fills all 272 rows over the full stride of 512, so a pixel that the bar touches
    // by mistake shows up.
    std::fill_n(Screen(), 512 * 272, 0x1234);
    DrawProgressBar(0.0f);
    EXPECT_TRUE(std::all_of(Screen(), Screen() + 512 * 272, [](u16 P) { return P == 0x1234; }))
        << "fraction 0 copies nothing";
    DrawProgressBar(1.0f);
    // The full bar is one 420-pixel gradient row copied six times, to columns 31 to 450; the
    // pixels just outside, 30 and 451, must keep the marker.
    for (s32 Row = 260; Row <= 265; ++Row)
    {
        EXPECT_EQ(std::memcmp(Screen() + Row * 512 + 31, Gradient, 420 * 2), 0) << Row;
        EXPECT_EQ(Pixel(30, Row), 0x1234);
        EXPECT_EQ(Pixel(451, Row), 0x1234);
    }
    EXPECT_EQ(Pixel(31, 259), 0x1234);
    EXPECT_EQ(Pixel(31, 266), 0x1234);
}

TEST_F(LoadingScreen, SmallProgressBarGrowsUpwards)
{
    PrepareProgressBarGradient(true);
    const u16* Gradient = reinterpret_cast<const u16*>(host::kVideoMemoryBase + kProgressGradientOffset);
    EXPECT_EQ(Gradient[0], (168 >> 3) | (236 >> 2) << 5 | (216 >> 3) << 11);
    EXPECT_EQ(Gradient[10], 0);
    std::fill_n(Screen(), 512 * 272, 0x1234);
    DrawProgressBar(0.5f); // 126 pixels: rows 261 down to 136
    // The gradient runs from the bottom: row R shows entry 261 - R, so row 136 shows entry 125.
    EXPECT_EQ(Pixel(448, 261), Gradient[0]);
    EXPECT_EQ(Pixel(469, 136), Gradient[125]);
    EXPECT_EQ(Pixel(470, 200), 0x1234);
    EXPECT_EQ(Pixel(448, 135), 0x1234);
    EXPECT_EQ(GProgressBarSmallStyle, 1);
}

// No ShowLoadingScreen comes first, so the full fade is expected even without a progress thread to
// join.
TEST_F(LoadingScreen, StopAlwaysFades)
{
    // The exact comparison below needs the fixture's clock to move by the waits asked for and not
    // with real time: 100000 + 600000 = 700000 microseconds.
    const u64 Before = Clock->NowMicroseconds();
    StopLoadingScreen();
    // 100 ms after the join, then 60 fade steps of 10 ms.
    EXPECT_EQ(Clock->NowMicroseconds() - Before, 100000u + 60u * 10000u);
    EXPECT_EQ(PSPDisplayListManager::m_bDrawingStarted, 0) << "the fade leaves the list finished";
    EXPECT_EQ(GShowProgressEventId, 0);
}

TEST_F(LoadingScreen, PictureShowsAndTheThreadKeepsTheConsoleAwake)
{
    const std::vector<u8> Picture = Pattern(kLoadingPictureBytes, 3);
    FPictureFiles Manager(Picture);
    // Read before the thread exists, so that a tick that comes before the wait loop still ends it.
    const u32 Ticks = host::PowerTicks();
    ShowLoadingScreen(&Manager, "disc0:/PSP_GAME/USRDIR/SYSTEM/LoadingScreens/LoadingMenu.raw", true);
    EXPECT_EQ(std::memcmp(reinterpret_cast<u8*>(host::kVideoMemoryBase) + kFrameBufferBytes, Picture.data(),
                          Picture.size()),
              0);
    EXPECT_EQ(PSPDisplayListManager::m_bDrawingStarted, 1);
    EXPECT_GT(GShowProgressThreadId, 0);
    // No link list: the thread only keeps the console awake.
    while (host::PowerTicks() == Ticks)
        std::this_thread::yield();
    StopLoadingScreen();
    EXPECT_EQ(GShowProgressThreadId, 0);
    EXPECT_EQ(PSPDisplayListManager::m_bDrawingStarted, 0);
}

TEST_F(LoadingScreen, MissingPictureIsFatal)
{
    // While this object lives, a failed check throws, so the test can compare the text of the
    // failed condition; ADD_FAILURE is reached only if nothing is thrown.
    ScopedThrowingHalt Halt;
    try
    {
        ShowLoadingScreen(&GFileManagerNull, "disc0:/none.raw", false);
        ADD_FAILURE();
    }
    catch (const FFatalCheckFailed& Failed)
    {
        EXPECT_STREQ(Failed.what(), "FileReader != NULL");
    }
    // The first call broke off midway, so the flag is set by hand: drawing without a started list
    // must fail whatever state that call left.
    PSPDisplayListManager::m_bDrawingStarted = 0;
    try
    {
        DrawScreenRectangle(0, 0, 10, 10, 0xFF000000);
        ADD_FAILURE();
    }
    catch (const FFatalCheckFailed& Failed)
    {
        EXPECT_STREQ(Failed.what(), "m_bDrawingStarted");
    }
}

TEST_F(LoadingScreen, FrontBufferImageIsAtMostOneFrame)
{
    struct Case
    {
        size_t Size;
        u32 Shown;
    };
    // The first image is smaller than a frame and is copied whole; the second, of 327680 bytes, is
    // cut at kFrameBufferBytes.
    for (const Case& C : {Case{0x1000, 0x1000}, Case{0x50000, kFrameBufferBytes}})
    {
        // Without this, bytes from the earlier case could break the check for zeros past the
        // image.
        std::memset(reinterpret_cast<void*>(host::kVideoMemoryBase), 0, host::kVideoMemorySize);
        GLaunchDevice = 1;
        CommunicationStructurePtr->LanguageIndex = 2;
        const std::vector<u8> Image = Pattern(C.Size, 9);
        Files->Put("host0/LOADINGSCREENS/LOADINGIMAGEM2.RAW", Image.data(), Image.size());
        LoadFrontBufferImage();
        const u8* Video = reinterpret_cast<const u8*>(host::kVideoMemoryBase);
        EXPECT_EQ(std::memcmp(Video, Image.data(), C.Shown), 0);
        EXPECT_TRUE(std::all_of(Video + C.Shown, Video + 0x200000 - 0x400, [](u8 B) { return B == 0; }))
            << "nothing past one frame";
        void* Top = nullptr;
        s32 Width = 0, Format = 0;
        sceDisplayGetFrameBuf(&Top, &Width, &Format, PSP_DISPLAY_SETBUF_IMMEDIATE);
        // The display is expected right behind the copied bytes, so its address follows the
        // image's size: 0x1000 into video memory for the first case.
        EXPECT_EQ(Top, Video + C.Shown);
    }
}
} // namespace
