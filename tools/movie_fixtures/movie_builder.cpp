/*
 * Assembles two binary files in memory as byte vectors: a movie made of fixed-size packets, and a
 * subtitle file with a frame table followed by 4-bit bitmaps. Fields go in through little-endian
 * helpers that write at absolute offsets and never grow the buffer, so the space has to exist
 * first. The movie grows packet by packet, while the subtitle file is sized once up front.
 */
#include "tools/movie_fixtures/movie_builder.h"

#include "platform/host/media/psp_mpeg.h"

#include <algorithm>

namespace movie_fixtures
{
namespace
{
void PutU16(std::vector<uint8_t>& Bytes, size_t At, uint16_t Value)
{
    Bytes[At] = uint8_t(Value);
    Bytes[At + 1] = uint8_t(Value >> 8);
}

void PutU32(std::vector<uint8_t>& Bytes, size_t At, uint32_t Value)
{
    for (int I = 0; I < 4; ++I)
        Bytes[At + size_t(I)] = uint8_t(Value >> (8 * I));
}

void AddUnit(std::vector<uint8_t>& Bytes, uint8_t Kind, uint8_t Channel, int32_t Index, uint32_t Value,
             uint32_t Flags)
{
    // The old size is the new packet's offset, so it is read before the resize, which also zeroes
    // the bytes no field sets.
    const size_t At = Bytes.size();
    Bytes.resize(At + kMoviePacketBytes);
    Bytes[At] = Kind;
    Bytes[At + 1] = Channel;
    PutU32(Bytes, At + kMovieUnitIndex, uint32_t(Index));
    PutU32(Bytes, At + kMovieUnitValue, Value);
    PutU32(Bytes, At + kMovieUnitFlags, Flags);
}
} // namespace

uint32_t FrameColor(int32_t Frame)
{
    // Frame 0 gives 0xFF010203, frame 1 0xFF020406. Through frame 84 the low byte, 3 * (Frame +
    // 1), stays within 255 and nothing carries between bytes.
    return 0xFF000000u | uint32_t(Frame + 1) * 0x010203u;
}

std::vector<uint8_t> BuildMovie(const FMovieSpec& Spec)
{
    std::vector<uint8_t> Bytes(kMoviePacketBytes, 0);
    PutU32(Bytes, 0, kMovieHeaderMagic);
    PutU32(Bytes, 4, kMovieVersion);
    PutU32(Bytes, kMovieHeaderStreamOffset, kMoviePacketBytes * uint32_t(1 + Spec.Padding));
    PutU32(Bytes, kMovieHeaderFrames, uint32_t(Spec.Frames));
    PutU32(Bytes, kMovieHeaderWidth, 480);
    PutU32(Bytes, kMovieHeaderHeight, 272);
    for (int32_t I = 0; I < Spec.Padding; ++I)
        Bytes.resize(Bytes.size() + kMoviePacketBytes, 0xFF);
    // The longer count drives the loop: 4 frames with 6 audio units end in two audio-only rounds.
    const int32_t Units = std::max(Spec.Frames, Spec.AudioUnits);
    for (int32_t I = 0; I < Units; ++I)
    {
        if (I < Spec.Frames)
        {
            const bool Held =
                std::find(Spec.HeldFrames.begin(), Spec.HeldFrames.end(), I) != Spec.HeldFrames.end();
            AddUnit(Bytes, kMovieVideoPacket, 0, I, FrameColor(I), Held ? kMovieHoldPicture : 0);
        }
        // Values can coincide across channels: channel 0 unit 2 and channel 1 unit 0 both carry
        // 4096, and the channel byte tells them apart.
        if (I < Spec.AudioUnits)
            for (uint8_t Channel : Spec.AudioChannels)
                AddUnit(Bytes, kMovieAudioPacket, Channel, I, uint32_t(I) * 2048u + Channel * 0x1000u, 0);
    }
    // Written last because it counts the whole file, header and padding included.
    PutU32(Bytes, kMovieHeaderStreamSize, uint32_t(Bytes.size()));
    return Bytes;
}

uint32_t SubtitleBitmapStart(int32_t Count)
{
    // The 10 header bytes plus 4 per subtitle, moved up to the next multiple of 64: 13 subtitles
    // end at 62 and give 64, 14 end at 66 and give 128.
    return uint32_t((Count * 4 + 10) / 64) * 64 + 64;
}

std::vector<uint8_t> BuildSubtitles(const std::vector<FSubtitle>& Subtitles, int16_t Height, int16_t Rows,
                                    const std::vector<std::vector<uint8_t>>& Pictures)
{
    const int32_t Count = int32_t(Subtitles.size());
    const uint32_t Start = SubtitleBitmapStart(Count);
    const size_t BitmapBytes = size_t(Rows) * 256;
    // The zero fill matters: picture pixels are ORed in below, and those a short picture lacks
    // stay 0.
    std::vector<uint8_t> Bytes(Start + BitmapBytes * Subtitles.size(), 0);
    PutU16(Bytes, 4, uint16_t(Count));
    PutU16(Bytes, 6, uint16_t(Height));
    PutU16(Bytes, 8, uint16_t(Rows));
    for (int32_t I = 0; I < Count; ++I)
    {
        PutU16(Bytes, 10 + 4 * size_t(I), uint16_t(Subtitles[size_t(I)].First));
        PutU16(Bytes, 12 + 4 * size_t(I), uint16_t(Subtitles[size_t(I)].End));
        const FSubtitle& Subtitle = Subtitles[size_t(I)];
        uint8_t* Bitmap = Bytes.data() + Start + BitmapBytes * size_t(I);
        const std::vector<uint8_t>* Picture = size_t(I) < Pictures.size() ? &Pictures[size_t(I)] : nullptr;
        if (!Picture || Picture->empty())
        {
            const uint8_t Pixel = Subtitle.Pixel & 15;
            // The index fills both halves of each byte, so 5 becomes 0x55.
            std::fill_n(Bitmap, BitmapBytes, uint8_t(Pixel | Pixel << 4));
            continue;
        }
        // Two pixels a byte, the first in the low half.
        for (size_t P = 0; P < std::min(Picture->size(), BitmapBytes * 2); ++P)
            Bitmap[P / 2] |= uint8_t(((*Picture)[P] & 15) << (P % 2 ? 4 : 0));
    }
    return Bytes;
}
} // namespace movie_fixtures
