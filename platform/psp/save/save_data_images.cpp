/*
 * Builds the save-data dialog's three pictures as complete PNG files in memory. Each accessor asks
 * Keep for its size and colour on the first call and holds the result in a function static, so
 * later calls only return it. MakePng lays out the raw rows, deflates them with zlib and wraps
 * them in chunks.
 */
#include "platform/psp/save/save_data_images.h"

#include "platform/host/kernel/host_memory.h"

#include <vector>
#include <zlib.h>

namespace
{

void PutU32(std::vector<u8>& Out, u32 Value)
{
    for (s32 Shift = 24; Shift >= 0; Shift -= 8)
        Out.push_back(u8(Value >> Shift));
}

void PutChunk(std::vector<u8>& Out, const char Type[4], const std::vector<u8>& Body)
{
    // The length counts the body alone, while the checksum runs over type and body together; Start
    // is therefore taken after the length is written.
    PutU32(Out, u32(Body.size()));
    const size_t Start = Out.size();
    Out.insert(Out.end(), Type, Type + 4);
    Out.insert(Out.end(), Body.begin(), Body.end());
    PutU32(Out, u32(crc32(0, Out.data() + Start, uInt(Out.size() - Start))));
}

// A PNG of one colour with a lighter band across its middle.
std::vector<u8> MakePng(u32 Width, u32 Height, u8 R, u8 G, u8 B)
{
    std::vector<u8> Pixels;
    for (u32 y = 0; y < Height; y++)
    {
        Pixels.push_back(0); // no filter
        // For 80 rows the band covers rows 32 to 47. Halving and adding 128 lifts 40 to 148 and
        // cannot exceed 255.
        const bool Band = y >= Height * 2 / 5 && y < Height * 3 / 5;
        for (u32 x = 0; x < Width; x++)
        {
            Pixels.push_back(Band ? u8(R / 2 + 128) : R);
            Pixels.push_back(Band ? u8(G / 2 + 128) : G);
            Pixels.push_back(Band ? u8(B / 2 + 128) : B);
        }
    }
    uLongf Packed = compressBound(uLong(Pixels.size()));
    std::vector<u8> Data(Packed);
    compress2(Data.data(), &Packed, Pixels.data(), uLong(Pixels.size()), 9);
    // compress2 has put the true size into Packed, so the spare bytes of the worst-case buffer are
    // cut off.
    Data.resize(Packed);

    std::vector<u8> Png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<u8> Header;
    PutU32(Header, Width);
    PutU32(Header, Height);
    Header.insert(Header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    PutChunk(Png, "IHDR", Header);
    PutChunk(Png, "IDAT", Data);
    PutChunk(Png, "IEND", {});
    return Png;
}

// The images are made once for the program's life, in the C library's
// memory: a soft restart rebuilds the engine heap, and the program's end
// frees the store.
const FSaveDataImage& Keep(u32 Width, u32 Height, u8 R, u8 G, u8 B)
{
    host::SystemAllocationScope HostScope;
    const std::vector<u8> Png = MakePng(Width, Height, R, G, B);
    static std::vector<std::vector<u8>> Store;
    Store.reserve(3);
    Store.push_back(Png);
    static FSaveDataImage Images[3];
    FSaveDataImage& Image = Images[Store.size() - 1];
    // The picture points into Store's copy, because Png dies with this call. Store's size picks
    // the cell in Images, so three calls are the limit.
    Image = {Store.back().data(), u32(Store.back().size())};
    return Image;
}

} // namespace

const FSaveDataImage& SaveDataIcon()
{
    static const FSaveDataImage& Image = Keep(144, 80, 40, 60, 110);
    return Image;
}

const FSaveDataImage& SaveDataNewIcon()
{
    static const FSaveDataImage& Image = Keep(144, 80, 40, 110, 60);
    return Image;
}

const FSaveDataImage& SaveDataBackground()
{
    static const FSaveDataImage& Image = Keep(480, 272, 20, 24, 40);
    return Image;
}
