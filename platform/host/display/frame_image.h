// Frame images: a frame buffer in one of the console's four pixel formats
// turned into 8-bit RGBA, and RGBA images written to and read from PNG files
// (libpng). The screen's PNG frames, the window and the frame tests share
// these, so a picture means the same thing wherever it is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host
{
// An 8-bit RGBA image, rows top to bottom, 4 bytes a pixel, no padding.
struct RgbaImage
{
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;
};

// Width x Height pixels of a frame buffer at Pixels, BufferWidth pixels a
// row, in PSP_DISPLAY_PIXEL_FORMAT_* (565, 5551, 4444, 8888). 16-bit formats
// widen each channel by repeating its high bits; 565 has alpha 255.
RgbaImage FrameToRgba(const void* Pixels, int32_t BufferWidth, int32_t PixelFormat, int32_t Width,
                      int32_t Height);

// Writes Image to Path as an 8-bit RGBA PNG; false (with Error set) when the
// file cannot be written.
bool WritePng(const std::string& Path, const RgbaImage& Image, std::string* Error = nullptr);
// Reads a PNG of any colour type into RGBA; false (with Error set) for a file
// that is missing or is not a PNG libpng accepts.
bool ReadPng(const std::string& Path, RgbaImage& Image, std::string* Error = nullptr);
} // namespace host
