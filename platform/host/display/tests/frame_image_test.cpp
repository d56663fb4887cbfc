// Frame buffers in the four pixel formats as RGBA, and the PNG round trip.
#include "platform/host/display/frame_image.h"
#include "platform/host/display/psp_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
struct FormatCase
{
    int32_t Format;
    uint32_t Pixel; // one pixel, 16 or 32 bits
    uint8_t Rgba[4];
};

TEST(FrameImage, EachPixelFormatWidensToRgba)
{
    // Small channels fill a byte by repeating their high bits: 5-bit 16 gives 16 << 3 | 16 >> 2 =
    // 132, 6-bit 32 gives 32 << 2 | 32 >> 4 = 130, and 4-bit 7 gives 7 x 17 = 119. The single
    // alpha bit of 5551 becomes 0 or 255, and 565 has no alpha and reads as opaque.
    const FormatCase Cases[] = {
        {PSP_DISPLAY_PIXEL_FORMAT_565, 0xF800 | 0x07E0 | 0x001F, {255, 255, 255, 255}},
        {PSP_DISPLAY_PIXEL_FORMAT_565, 0x001F, {255, 0, 0, 255}}, // red in the low bits
        {PSP_DISPLAY_PIXEL_FORMAT_565, 0x0400, {0, 130, 0, 255}}, // green 32 of 63
        {PSP_DISPLAY_PIXEL_FORMAT_5551, 0x8000 | (0x1F << 10), {0, 0, 255, 255}},
        {PSP_DISPLAY_PIXEL_FORMAT_5551, 0x0010, {132, 0, 0, 0}},
        {PSP_DISPLAY_PIXEL_FORMAT_4444, 0xF00F, {255, 0, 0, 255}},
        {PSP_DISPLAY_PIXEL_FORMAT_4444, 0x0870, {0, 119, 136, 0}},
        {PSP_DISPLAY_PIXEL_FORMAT_8888, 0x80402010, {0x10, 0x20, 0x40, 0x80}},
    };
    for (const FormatCase& C : Cases)
    {
        // Two rows with a wider buffer: the second row's pixel is the one read.
        uint8_t Buffer[2 * 4 * 4] = {};
        const int Bytes = C.Format == PSP_DISPLAY_PIXEL_FORMAT_8888 ? 4 : 2;
        // Four pixels further on is the start of row two, as the buffer is four pixels wide while
        // the image is one. Copying the low bytes of Pixel relies on a little-endian host.
        std::memcpy(Buffer + 4 * Bytes, &C.Pixel, Bytes);
        const host::RgbaImage Image = host::FrameToRgba(Buffer, 4, C.Format, 1, 2);
        ASSERT_EQ(Image.Pixels.size(), 8u);
        for (int I = 0; I < 4; ++I)
            EXPECT_EQ(Image.Pixels[4 + I], C.Rgba[I]) << "format " << C.Format << " channel " << I;
    }
}

TEST(FrameImage, PngRoundTripAndRefusals)
{
    const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "halvorn_frame_image_test";
    std::filesystem::create_directories(Dir);
    host::RgbaImage Image;
    Image.Width = 3;
    Image.Height = 2;
    // 3 x 2 pixels of four bytes make 24, with values from 0 to 230. Alpha differs from pixel to
    // pixel, so a writer that dropped it would fail.
    for (int I = 0; I < 24; ++I)
        Image.Pixels.push_back(static_cast<uint8_t>(I * 10));
    const std::string Path = (Dir / "round.png").string();
    ASSERT_TRUE(host::WritePng(Path, Image));
    host::RgbaImage Back;
    ASSERT_TRUE(host::ReadPng(Path, Back));
    EXPECT_EQ(Back.Width, 3);
    EXPECT_EQ(Back.Height, 2);
    EXPECT_EQ(Back.Pixels, Image.Pixels);

    std::string Error;
    EXPECT_FALSE(host::ReadPng((Dir / "missing.png").string(), Back, &Error));
    EXPECT_FALSE(Error.empty());
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // ReadPng opens the file.
    std::ofstream((Dir / "bad.png").string()) << "not a picture";
    EXPECT_FALSE(host::ReadPng((Dir / "bad.png").string(), Back, &Error));
    // WritePng does not make missing folders.
    EXPECT_FALSE(host::WritePng((Dir / "no_such_folder" / "x.png").string(), Image, &Error));
    std::filesystem::remove_all(Dir);
}
} // namespace
