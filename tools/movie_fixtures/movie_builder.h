// Builds movie files in the host MPEG library's container (platform/host/
// psp_mpeg.h) and pre-rendered subtitle files, byte by byte.
#pragma once

#include <cstdint>
#include <vector>

namespace movie_fixtures
{
struct FMovieSpec
{
    int32_t Frames = 4;
    // Audio units per audio channel listed (none: a silent movie).
    int32_t AudioUnits = 0;
    std::vector<uint8_t> AudioChannels = {0};
    // Frames whose picture the decoder holds back (kMovieHoldPicture).
    std::vector<int32_t> HeldFrames;
    // Padding packets after the header.
    int32_t Padding = 0;
};

// Frame i's colour: 0xFF000000 | (i + 1) * 0x010203.
uint32_t FrameColor(int32_t Frame);

// Header, padding, then the units interleaved: a video frame, then one
// audio unit of each channel, while any remain.
std::vector<uint8_t> BuildMovie(const FMovieSpec& Spec);

struct FSubtitle
{
    int16_t First;
    int16_t End;
    uint8_t Pixel; // 4-bit palette index every pixel of its bitmap takes
};

// The subtitle file: header (count, shown height, rows), the frame table, the
// bitmaps at ((count * 4 + 10) / 64) * 64 + 64, rows x 256 bytes each.
// A non-empty Pictures[i] is subtitle i's bitmap instead of its one Pixel:
// one 4-bit index a pixel, 512 pixels a row, row after row (missing pixels
// are 0, nothing drawn).
std::vector<uint8_t> BuildSubtitles(const std::vector<FSubtitle>& Subtitles, int16_t Height, int16_t Rows,
                                    const std::vector<std::vector<uint8_t>>& Pictures = {});
// Where the bitmaps start for Count subtitles.
uint32_t SubtitleBitmapStart(int32_t Count);
} // namespace movie_fixtures
